// window_test.cpp: the register window offscreen: refresh rates, display
// name, the FilteredItems line, the filter dialog, and the services.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>

#include "foundation/files/vxfile.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/windows/registers/reg_testenv.h"
#include "ui/windows/registers/regproxy.h"
#include "ui/windows/registers/regwindow.h"

using regtest::Device;
using regtest::VirtualSvd;

namespace {

// SP has no size element; the services test expects 4 bytes for it.
const QByteArray kCpu = R"(<?xml version="1.0"?>
<cpu><name>T</name><groups><group><name>Core</name><registers>
  <register><name>SP</name><aliasName>R13</aliasName><index>13</index></register>
</registers></group></groups></cpu>)";
// The layout matters to the range tests: CR covers bytes 0 to 3, SR with 16 bits covers 4 and 5,
// then bytes 6 and 7 are free before DR at 8. The two CFG registers lie at 0x20 and 0x30.
const QByteArray kBoard = Device(R"(<peripheral><name>UART0</name><baseAddress>0x40000000</baseAddress><registers>
   <register><name>CR</name><size>32</size></register><register><name>SR</name><size>16</size><addressOffset>4</addressOffset></register>
   <register><name>DR</name><size>32</size><addressOffset>8</addressOffset></register>
   <cluster><name>CH[%s]</name><dim>2</dim><dimIncrement>0x10</dimIncrement><addressOffset>0x20</addressOffset>
     <register><name>CFG</name></register></cluster></registers></peripheral>)");

struct WINDOW {
  QWidget dock;
  CRegisterWindow* w;
  WINDOW() {
    // Named before the window is created, as the window's display name is expected to start with
    // this text.
    dock.setObjectName(QStringLiteral("Registers 1"));
    // The window gets the dock as its parent and is not deleted here.
    w = new CRegisterWindow(&dock);
  }
  void Load() {
    w->Model()->LoadSvdFiles({VirtualSvd("wcpu.svd", kCpu), VirtualSvd("wboard.svd", kBoard)});
    // The files go straight into the model, so the signal that tells the window about new content
    // is sent by hand.
    emit w->ContentChanged();
  }
};

TEST(RegisterWindow, RefreshRates) {
  WINDOW win;
  EXPECT_EQ(win.w->RateBox()->currentText(), QStringLiteral(" 1 Hz"));
  EXPECT_EQ(win.w->GetRefreshRate(), 1);
  // 3 is not among the offered rates; the window falls back to Off and reports 0 instead of
  // choosing the nearest rate.
  win.w->SetRefreshRate(3);
  EXPECT_EQ(win.w->RateBox()->currentText(), QStringLiteral(" Off"));
  EXPECT_EQ(win.w->GetRefreshRate(), 0);
  win.w->SetRefreshRate(5);
  EXPECT_EQ(win.w->GetUserSettingValueStr(win.w->GetUserSetting(QStringLiteral("RefreshRate"))), QStringLiteral("5"));
  // The setting is passed as text, and the box has to follow it.
  EXPECT_TRUE(win.w->SetUserSetting(QStringLiteral("RefreshRate"), QStringLiteral("2")));
  EXPECT_EQ(win.w->RateBox()->currentText(), QStringLiteral(" 2 Hz"));
  QMenu* menu = win.w->CreateRefreshRateMenu();
  ASSERT_EQ(menu->actions().size(), 4);
  // Entry 2 is the current 2 Hz and entry 3, triggered next, is 5 Hz; the order of the entries is
  // part of the test.
  EXPECT_TRUE(menu->actions()[2]->isChecked());
  menu->actions()[3]->trigger();
  EXPECT_EQ(win.w->GetRefreshRate(), 5);
  // The menu belongs to the caller.
  delete menu;
}

TEST(RegisterWindow, NamesAndFilteredItems) {
  WINDOW win;
  EXPECT_EQ(win.w->GetDisplayName(), QStringLiteral("Registers 1"));
  win.Load();
  // The names of the top-level groups are added once files are loaded.
  EXPECT_EQ(win.w->GetDisplayName(), QStringLiteral("Registers 1 (CPU, Peripherals)"));
  struct Case {
    const char* line;
    QStringList items;
    const char* saved;
  };
  // Just the outer brackets enclose the list, so the [0] of an array element survives. Empty parts
  // between semicolons are dropped, which is why "[;;]" is saved as "[]".
  const Case cases[] = {
      {"[Peripherals.UART0.CH[0];CPU.Core]", {"Peripherals.UART0.CH[0]", "CPU.Core"},
       "[Peripherals.UART0.CH[0];CPU.Core]"},
      {"[]", {}, "[]"},
      {"[;;]", {}, "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(win.w->SetUserSetting(QStringLiteral("FilteredItems"), QString::fromLatin1(c.line)));
    EXPECT_EQ(win.w->Proxy()->ItemList(), c.items) << c.line;
    EXPECT_EQ(win.w->GetFilteredItemsText(), QString::fromLatin1(c.saved)) << c.line;
  }
  // A hidden array element disappears from the view, its sibling stays.
  win.w->SetFilteredItemsText(QStringLiteral("[Peripherals.UART0.CH[0]]"));
  // A row hidden by the filter has no valid index in the proxy. The check also holds if the source
  // item isn't found at all.
  EXPECT_FALSE(win.w->FindItem(QStringLiteral("Peripherals.UART0.CH[0]"), Qt::CaseSensitive).isValid() &&
               win.w->MapFromSource(win.w->FindItem(QStringLiteral("Peripherals.UART0.CH[0]"), Qt::CaseSensitive)).isValid());
  EXPECT_TRUE(win.w->MapFromSource(win.w->FindItem(QStringLiteral("Peripherals.UART0.CH[1]"), Qt::CaseSensitive)).isValid());
}

TEST(RegisterWindow, FilterDialogHidesUntickedRows) {
  WINDOW win;
  win.Load();
  // Stands in for the modal exec(), which would wait for a user. It works on the real dialog and
  // returns the result code that the window then acts on.
  CRegisterWindow::RunFilterDialogHook = [](QDialog* d) {
    auto* dialog = static_cast<CRegisterFilterDialog*>(d);
    QListWidget* list = dialog->List();
    // Texts are trimmed before comparing, so blanks around a row's name don't matter.
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().trimmed() == QLatin1String("UART0")) list->item(i)->setCheckState(Qt::Unchecked);
    dialog->accept();
    return int(QDialog::Accepted);
  };
  win.w->OnActionFilterDialogTriggered();
  // The hook is static and outlives this test, so it is set back to running the dialog.
  CRegisterWindow::RunFilterDialogHook = [](QDialog* d) { return d->exec(); };
  // The only peripheral unticked makes the root unticked: the top-most name is kept.
  EXPECT_EQ(win.w->GetFilteredItemsText(), QStringLiteral("[Peripherals]"));
}

TEST(RegisterWindow, Services) {
  WINDOW win;
  win.Load();
  // R13 is the alias of SP, so aliases work here too. Kind 4 is expected for a core register and
  // kind 2 for one in memory.
  const ELF_SYM_LOC core = win.w->GetRegisterLocation(QStringLiteral("R13"));
  ASSERT_EQ(core.count, 1);
  EXPECT_EQ(core.pieces[0].kind, 4);
  EXPECT_EQ(core.pieces[0].size, 4u);
  const ELF_SYM_LOC mem = win.w->GetRegisterLocation(QStringLiteral("Peripherals.UART0.SR"));
  ASSERT_EQ(mem.count, 1);
  EXPECT_EQ(mem.pieces[0].kind, 2);
  EXPECT_EQ(mem.pieces[0].address, 0x40000004u);
  // Sizes are in bytes here: the 16 bits of SR give 2.
  EXPECT_EQ(mem.pieces[0].size, 2u);
  EXPECT_EQ(win.w->GetRegisterLocation(QStringLiteral("none")).count, 0);
  const QAddrRanges ranges = win.w->GetRegisterAddrRanges(QStringLiteral("Peripherals.UART0"));
  // One range for each register, not merged even where they touch. The last is CH[1].CFG at 0x20 +
  // 1 * 0x10 = 0x30.
  ASSERT_EQ(ranges.size(), 5);
  EXPECT_EQ(ranges[1].start, 0x40000004u);
  EXPECT_EQ(ranges[4].start, 0x40000030u);
  // A core register has no memory address, so there are no ranges.
  EXPECT_TRUE(win.w->GetRegisterAddrRanges(QStringLiteral("SP")).isEmpty());
  const ELF_SYM_LOC whole = win.w->GetRegisterLocation(QStringLiteral("Peripherals.UART0"));
  EXPECT_EQ(whole.pieces[0].size, 6u);  // CR and SR merged; the gap before DR ends the range
}

TEST(RegisterWindow, SvdDisplayNames) {
  struct Case {
    QString path;
    const char* name;
  };
  // The last two rows give an empty name: in one the displayName comes after the groups, in the
  // other the file name doesn't end in .svd.
  const Case cases[] = {
      {QStringLiteral(ZELTA_CPU_SVD_DIR "/Cortex-M4F.svd"), "Cortex-M4F"},
      {QStringLiteral(ZELTA_CPU_SVD_DIR "/RV32.svd"), "RV32"},
      {VirtualSvd("late.svd", "<cpu><groups></groups><displayName>X</displayName></cpu>"), ""},
      {VirtualSvd("other.txt", "<cpu><displayName>X</displayName><groups></groups></cpu>"), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CRegisterWindow::GetSvdDisplayName(c.path), QString::fromLatin1(c.name)) << c.path.toStdString();
}

}  // namespace
