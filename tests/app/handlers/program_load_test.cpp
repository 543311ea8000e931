// A program opened from its file while no target is connected has its code
// analysed on a worker of the core module; the windows read the store only
// once it is handed over whole. A disassembly window opened right after the
// load lays out objdump's instructions, the same lines it shows once the
// hand-over has told the windows; the Functions window then counts each
// function's instructions as objdump lists them; a program opened again
// while its code is analysed ends with the same lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <string>

#include "../breakpoints/dasm_peers.h"
#include "common/firmware.h"
#include "common/objdump.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/symbols/funcwindow.h"

namespace {

// Every line of the window's block: its address and its text.
std::map<U64, QString> Lines(CDisassemblyWindow& w) {
  std::map<U64, QString> out;
  for (int i = 0; i < w.GetBlock().lines.size(); i++)
    if (!w.IsExtraLine(i)) out[w.GetLineAddr(i)] = w.GetLineString(i);
  return out;
}

QString OpenLine(const std::string& elf) {
  return QStringLiteral("File.Open (\"%1\")").arg(QString::fromStdString(elf));
}

// The simulated Cortex-M3's core plug-in selected, not connected.
class ProgramLoad : public handlers::SimSession {};

TEST_F(ProgramLoad, WindowsOpenedAfterTheLoadShowTheCodeAnalysedApart) {
  ASSERT_FALSE(GetDevice()->IsConnected());
  const std::string elf = handlers::Fixture("demo_cm3_O0_dw5", ".elf");
  const auto dump = dasmpeers::Objdump(elf);
  ASSERT_FALSE(dump.empty());
  CMainWindow* mw = handlers::Window();
  mw->resize(1600, 1000);
  std::map<U64, QString> first;
  for (int run = 0; run < 2; run++) {
    SCOPED_TRACE(run);
    EXPECT_EQ(handlers::Console(OpenLine(elf)).result, 0);
    // The second run opens the program again while its code is analysed.
    if (run == 1) {
      EXPECT_EQ(handlers::Console(OpenLine(elf)).result, 0);
    }
    EXPECT_EQ(handlers::Console("Show.Disassembly (\"demo_loop_step\")").lines,
              QStringList({"Show.Disassembly (\"demo_loop_step\");"}));
    CDisassemblyWindow* w = CDisassemblyWindow::Existing();
    ASSERT_NE(w, nullptr);
    const U64 step = testcommon::NmSymbol(elf, "demo_loop_step");
    ASSERT_TRUE(handlers::WaitFor([&] { return w->isVisible() && dasmpeers::RowOf(*w, step) >= 0; }));
    dasmpeers::ExpectVisibleAsObjdump(*w, dump, "after the load");
    const std::map<U64, QString> shown = Lines(*w);
    ASSERT_FALSE(shown.empty());
    // The hand-over tells the windows; the lines stay.
    ASSERT_TRUE(handlers::WaitFor([] { return !Core::IsBackgroundAnalysisPending(); }));
    ASSERT_TRUE(handlers::WaitFor([&] { return !w->GetWorkTimer()->isActive(); }));
    QApplication::processEvents();
    const std::map<U64, QString> later = Lines(*w);
    for (const auto& [addr, text] : shown) {
      const auto it = later.find(addr);
      ASSERT_NE(it, later.end()) << std::hex << addr;
      EXPECT_EQ(it->second, text) << std::hex << addr;
    }
    // The program opened again shows the same lines (the block extends as
    // the window idles, so it may hold more or fewer of them).
    if (run == 0) {
      first = shown;
    } else {
      int same = 0;
      for (const auto& [addr, text] : shown) {
        const auto it = first.find(addr);
        if (it == first.end()) continue;
        EXPECT_EQ(it->second, text) << std::hex << addr;
        same++;
      }
      EXPECT_GT(same, 10);
    }
  }
  CFunctionsWindow* f = CFunctionsWindow::Existing();
  ASSERT_NE(f, nullptr);
  int compared = 0;
  for (const FUNC_ITEM* item : f->GetModel()->TopLevelRows()) {
    if (!item->size || !item->children.isEmpty()) continue;
    int count = 0;
    for (auto it = dump.lower_bound(item->start); it != dump.end() && it->first < item->start + item->size; ++it)
      if (it->second.mnemonic.rfind(".", 0) != 0) count++;
    EXPECT_EQ(item->instCount, count) << ELF_GetSymName(item->handle).toStdString();
    compared++;
  }
  EXPECT_GT(compared, 5);
}

}  // namespace
