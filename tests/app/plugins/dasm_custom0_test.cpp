// dasm_custom0_test.cpp: the shipped RISC-V custom-0 disassembly script
// (Plugins/Disassembly/riscv_custom0.js) loaded by the project command on
// the simulated RV32 core: the disassembly window shows its text for the
// .insn words of the custom0 fixture, where the core alone shows data, and
// the core's own text for the instructions around them.
#include <gtest/gtest.h>

#include <QFile>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/dasmwindow.h"

namespace {

const QString kCustom0Script = QStringLiteral(ZELTA_BIN_DIR "/Plugins/Disassembly/riscv_custom0.js");

class DasmCustom0 : public handlers::SimSession {
 protected:
  DasmCustom0() : SimSession("custom0_rv32_O0_dw5") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    handlers::Console("Project.SetDevice (\"VexoSim-RV32\")");
    handlers::ConfigChanges();
    Start(0);
  }
  void TearDown() override {
    handlers::Window()->UnloadAllScriptPlugins();
    SimSession::TearDown();
  }
  // The line the disassembly window shows for an address, after going there.
  static QString Shown(U64 addr) {
    CDisassemblyWindow* w = CDisassemblyWindow::Instance();
    w->GotoAddress(addr, false, false);
    const int line = w->GetLineOfAddr(addr);
    return line < 0 ? QStringLiteral("<no line>") : w->GetLineString(line).simplified();
  }
};

TEST_F(DasmCustom0, WindowShowsTheScriptsTextForCustomWords) {
  ASSERT_TRUE(QFile::exists(kCustom0Script)) << kCustom0Script.toStdString();
  const U64 words = Nm("custom0_words");
  ASSERT_NE(words, 0u);
  // The fixture's .insn r lines (funct3, funct7, rd, rs1, rs2) and the
  // words the assembler made of them.
  const struct {
    const char* word;  // the core's data text
    const char* text;  // the script's
  } cases[] = {
      {".word 0x00B5050B", "custom0 0, 0x0, a0, a0, a1"},
      {".word 0x00E6960B", "custom0 1, 0x0, a2, a3, a4"},
      {".word 0xFFF4F28B", "custom0 7, 0x7f, t0, s1, t6"},
      {".word 0x2A11200B", "custom0 2, 0x15, zero, sp, ra"},
  };
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_TRUE(Shown(words + 4 * i).contains(QLatin1String(cases[i].word), Qt::CaseInsensitive))
        << i << ": " << Shown(words + 4 * i).toStdString();

  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetDisassemblyPlugin (\"%1\")").arg(kCustom0Script)).result, 0);
  ASSERT_NE(CJavaScriptManager::Instance()->GetPlugin(kCustom0Script), nullptr);
  for (size_t i = 0; i < std::size(cases); i++) {
    const QString shown = Shown(words + 4 * i);
    EXPECT_TRUE(shown.contains(QLatin1String(cases[i].text), Qt::CaseInsensitive)) << i << ": " << shown.toStdString();
  }
  // The standard instruction after them keeps the core's text.
  const QString add = Shown(words + 16);
  EXPECT_TRUE(add.contains(QLatin1String("add a0, a0, a2"), Qt::CaseInsensitive)) << add.toStdString();
}

}  // namespace
