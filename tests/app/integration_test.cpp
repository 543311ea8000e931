// Integration tests: the real core host, ELF reader, program information
// model and widgets, joined by the application's wiring alone. No test sets
// a value any layer reads; what a layer sees comes through the tables that
// src/app installs.
#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QString>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "foundation/app/sysvar.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

std::string Firmware(const char* name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"; }

// DW_AT_low_pc of every subprogram with code, from the DWARF dumper.
std::multiset<U64> DwarfFunctionStarts(const std::string& path) {
  std::multiset<U64> starts;
  bool inSubprogram = false;
  for (const std::string& line : testcommon::Lines(testcommon::Shell("llvm-dwarfdump-14 --debug-info " + path))) {
    if (line.find("DW_TAG_") != std::string::npos) inSubprogram = line.find("DW_TAG_subprogram") != std::string::npos;
    const size_t at = line.find("DW_AT_low_pc");
    if (inSubprogram && at != std::string::npos) {
      const size_t open = line.find('(', at);
      if (open != std::string::npos) starts.insert(std::stoull(line.substr(open + 1), nullptr, 16));
    }
  }
  return starts;
}

class Integration : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("app_tests");
    APP_InstallServices();
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
  }
  void TearDown() override {
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  // Configures the core support plug-in of a core, as the main window does.
  void InitCore(U32 core) {
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(core, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  }
};

// With the core configured, the model lists each function once, at its
// DWARF start, never again at the Thumb-bit alias that its ELF symbol
// carries.
TEST_F(Integration, FunctionsListedAtTheirDwarfStartsOnce) {
  struct Case {
    const char* program;
    U32 core;
  } cases[] = {{"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3}, {"demo_rv32_O0_dw5", CORE_ID_RV32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = Firmware(c.program);
    const std::multiset<U64> dwarf = DwarfFunctionStarts(path);
    ASSERT_GT(dwarf.size(), 10u);
    InitCore(c.core);
    EXPECT_EQ(ELF_InstAlignment(), 2u);
    ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
    std::map<U64, QString> listed;
    for (ELF_SYM_HANDLE f : ELF_GetFuncList()) {
      const U64 start = ELF_GetSymAddrRange(f).start;
      const QString name = ELF_GetSymName(f);
      EXPECT_TRUE(listed.emplace(start, name).second)
          << name.toStdString() << " and " << listed[start].toStdString() << " both at " << std::hex << start;
    }
    // The compiled functions: at their even DWARF start, never again at the
    // Thumb-bit alias of their ELF symbol. (The toolchain's assembler helpers
    // carry the Thumb bit in their DWARF start; they are listed there.)
    for (U64 low : dwarf) {
      EXPECT_EQ(listed.count(low), 1u) << "no function at DW_AT_low_pc " << std::hex << low;
      if (low % 2 == 0) EXPECT_EQ(listed.count(low + 1), 0u) << "listed again at " << std::hex << low + 1;
    }
    // C functions start at even addresses.
    int even = 0;
    for (const auto& f : listed) even += f.first % 2 == 0;
    EXPECT_GT(even, 10);
    // Functions of assembler sources have no DWARF entry, so the list may
    // hold a few more; but never a DWARF function twice (the odd Thumb-bit
    // alias of an even start).
    EXPECT_GE(listed.size(), std::set<U64>(dwarf.begin(), dwarf.end()).size());
    ELF_Close();
    APP_DeinitCorePlugin();
    EXPECT_EQ(ELF_InstAlignment(), 1u);   // no core: the reader's default again
  }
}

// One store: a preference set there is what the widgets and the program
// information model read.
TEST_F(Integration, PreferencesComeFromOneStore) {
  struct Case {
    int id;
    I64 value;
  } cases[] = {{PREF_SHOW_TOOLTIPS, 0}, {PREF_MAX_SYMBOL_MEMBERS, 77}, {PREF_SHOW_FUNC_TYPE_SIGNATURES, 0},
               {PREF_HEX_BLOCK_SEPARATOR, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SYSVAR_Table[c.id].name);
    const I64 before = SYSVAR_GetValue(c.id);
    EXPECT_EQ(before, SYSVAR_Table[c.id].defaultValue);
    SYSVAR_SetValue(c.id, c.value);
    EXPECT_EQ(WIDGETS_GetPreference(c.id), c.value);
    EXPECT_EQ(PROGINFO_GetPref(c.id), c.value);
    SYSVAR_SetValue(c.id, before);
    EXPECT_EQ(WIDGETS_GetPreference(c.id), before);
    EXPECT_EQ(PROGINFO_GetPref(c.id), before);
  }
  EXPECT_EQ(WIDGETS_GetSysVarText(VAR_BREAK_AT_THIS_SYMBOL), QString("main"));
}

// The widgets colour source rows with the program information model's lexers.
TEST_F(Integration, SourceRowsColouredByTheModelsLexers) {
  ASSERT_TRUE(WIDGETS_HasSyntaxSpans());
  const QString line = "int x = 1; // one";
  QList<QPair<int, int>> spans;
  QList<int> styles;
  WIDGETS_SyntaxSpans(SRCTXT_MODE_C, line, &spans, &styles);
  ASSERT_EQ(spans.size(), styles.size());
  ASSERT_FALSE(spans.isEmpty());
  int covered = 0, comment = -1;
  for (int i = 0; i < spans.size(); i++) {
    EXPECT_EQ(spans[i].first, covered) << "spans run without gaps";
    covered += spans[i].second;
    if (line.mid(spans[i].first, spans[i].second) == "// one") comment = styles[i];
  }
  EXPECT_EQ(covered, line.size());
  EXPECT_EQ(comment, int(SYNTAX_COMMENT));
}

}  // namespace
