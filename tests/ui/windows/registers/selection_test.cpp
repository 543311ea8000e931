// selection_test.cpp: the snapshot register selection dialog over the first
// register window's tree: what OK, Save to Project and Cancel publish, the
// names the next showing ticks again, the default selection and a saved
// selection applied exactly.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>

#include "ui/widgets/treeview.h"
#include "ui/windows/registers/reg_testenv.h"
#include "ui/windows/registers/regselect.h"
#include "ui/windows/registers/regwindow.h"

using regtest::Device;
using regtest::VirtualSvd;

namespace {

// The Core registers carry an index, while mstatus carries an id instead; the default selection
// has to tell these two sorts apart.
const QByteArray kCpu = R"(<?xml version="1.0"?>
<cpu><name>T</name><groups><group><name>Core</name><registers>
  <register><name>R0</name><index>0</index></register>
  <register><name>SP</name><index>13</index></register>
  <register><name>PC</name><index>15</index></register>
</registers></group><group><name>Machine</name><registers>
  <register><name>mstatus</name><id>0x300</id></register>
</registers></group></groups></cpu>)";
// CR, SR and BITS are 32, 16 and 4 bits wide, which gives ranges of 4, 2 and 0 bytes. TOP starts
// two bytes below the end of the 64-bit address space, so its 4-byte register would run past it.
const QByteArray kBoard = Device(R"(<peripheral><name>UART0</name><baseAddress>0x40000000</baseAddress><registers>
   <register><name>CR</name><size>32</size></register>
   <register><name>SR</name><size>16</size><addressOffset>4</addressOffset></register>
   <register><name>BITS</name><size>4</size><addressOffset>6</addressOffset></register></registers></peripheral>
 <peripheral><name>TOP</name><baseAddress>0xFFFFFFFFFFFFFFFE</baseAddress><registers>
   <register><name>END</name><size>32</size></register></registers></peripheral>)");

// A register window with both files loaded and a dialog over it. The dialog is created hidden; a
// test calls show() when it needs the rows.
struct DIALOG {
  QWidget dock;
  CRegisterWindow* w;
  CRegisterSelectionDialog* d;
  DIALOG() {
    dock.setObjectName(QStringLiteral("Registers 1"));
    w = new CRegisterWindow(&dock);
    w->Model()->LoadSvdFiles({VirtualSvd("scpu.svd", kCpu), VirtualSvd("sboard.svd", kBoard)});
    emit w->ContentChanged();
    // The published lists are static and survive a dialog. Without clearing them, the next showing
    // would tick the names left by an earlier test.
    CRegisterSelectionDialog::SelectedRegisterIds.clear();
    CRegisterSelectionDialog::SelectedAddressRanges.clear();
    CRegisterSelectionDialog::SelectedItemNames.clear();
    d = new CRegisterSelectionDialog(&dock);
    // The buttons are wired to the handlers here, so click() in a test runs the handler directly
    // and its results are ready on the next line.
    QObject::connect(d->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, d,
                     &CRegisterSelectionDialog::OnButtonOkClicked);
    QObject::connect(d->buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, d,
                     &CRegisterSelectionDialog::OnButtonSaveToProjectClicked);
    QObject::connect(d->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, d,
                     &CRegisterSelectionDialog::OnButtonCancelClicked);
  }
  // The destructor body runs before the members are destroyed, so the dialog goes while its dock
  // still exists.
  ~DIALOG() { delete d; }
  // Null while the dialog is not showing, because its model lives only for the time of a showing.
  // Row(), Tick() and State() therefore need a show() first.
  QAbstractItemModel* Shown() const { return d->view->model(); }
  QModelIndex Row(const QString& qualified) const {
    QAbstractItemModel* m = Shown();
    // The search starts at the first top-level row and descends into all children, stopping at the
    // first hit. Without a hit, value(0) returns an invalid index.
    const QModelIndexList hits =
        m->match(m->index(0, 0), ROLE_KEY_TEXT, qualified, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return hits.value(0);
  }
  // The ASSERT leaves only this helper; the calling test goes on after a name that was not found.
  void Tick(const QString& qualified) {
    const QModelIndex i = Row(qualified);
    ASSERT_TRUE(i.isValid()) << qualified.toStdString();
    Shown()->setData(i.siblingAtColumn(1), Qt::Checked, Qt::CheckStateRole);
  }
  int State(const QString& qualified) const {
    return Shown()->data(Row(qualified).siblingAtColumn(1), Qt::CheckStateRole).toInt();
  }
  // Asks the window's own model, so it also works after the dialog's temporary model is gone.
  U32 Id(const char* name) const { return CRegistersDataModel::GetRegisterId(w->Model()->FindRegister(name, Qt::CaseSensitive)); }
};

TEST(RegisterSelection, ButtonsPublishTheTickedRows) {
  struct Case {
    QStringList ticked;
    QDialogButtonBox::StandardButton button;
    QStringList ids;  // register names
    QList<CAddrRange> ranges;
    QStringList names;
  };
  // The lists are compared in order. TOP's range is expected before those of UART0, although UART0
  // is ticked first and comes first in the file. With both peripherals ticked nothing below
  // "Peripherals" is left out, so that one name stands for all.
  const Case cases[] = {
      {{"CPU.Core.SP"}, QDialogButtonBox::Ok, {"SP"}, {}, {"CPU.Core.SP"}},
      // A fully ticked group is named alone; its registers give identifiers.
      {{"CPU.Core"}, QDialogButtonBox::Save, {"R0", "SP", "PC"}, {}, {"CPU.Core"}},
      // A peripheral: one range per register, none for one narrower than a
      // byte, size 0 for a range past the end of the address space.
      {{"Peripherals.UART0", "Peripherals.TOP"},
       QDialogButtonBox::Ok,
       {},
       {CAddrRange(0xFFFFFFFFFFFFFFFEull, 0), CAddrRange(0x40000000, 4), CAddrRange(0x40000004, 2),
        CAddrRange(0x40000006, 0)},
       {"Peripherals"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticked.join(',').toStdString());
    // A new fixture for each case also empties the static lists, so no case sees the ticks of the
    // one before.
    DIALOG dlg;
    dlg.d->show();
    ASSERT_NE(dlg.Shown(), nullptr);
    EXPECT_TRUE(dlg.d->view->isColumnHidden(2));
    // Moving the section changes only where the column is drawn; its logical number stays 1, which
    // is what Tick() and State() use.
    EXPECT_EQ(dlg.d->view->header()->visualIndex(1), 0) << "the check boxes stand first";
    for (const QString& t : c.ticked) dlg.Tick(t);
    dlg.d->buttonBox->button(c.button)->click();
    EXPECT_EQ(dlg.d->ResultButton, int(c.button));
    EXPECT_FALSE(dlg.d->isVisible());
    EXPECT_EQ(dlg.Shown(), nullptr) << "the temporary model is gone";
    QList<U32> ids;
    for (const QString& n : c.ids) ids << dlg.Id(n.toLatin1().constData());
    EXPECT_EQ(CRegisterSelectionDialog::SelectedRegisterIds, ids);
    // Fatal, because the loop below indexes the published list by the expected size.
    ASSERT_EQ(CRegisterSelectionDialog::SelectedAddressRanges.size(), c.ranges.size());
    for (int i = 0; i < c.ranges.size(); ++i) {
      EXPECT_EQ(CRegisterSelectionDialog::SelectedAddressRanges[i].start, c.ranges[i].start) << i;
      EXPECT_EQ(CRegisterSelectionDialog::SelectedAddressRanges[i].size, c.ranges[i].size) << i;
    }
    EXPECT_EQ(CRegisterSelectionDialog::SelectedItemNames, c.names);
  }
}

// The next showing ticks the published names again; Cancel keeps the lists
// as they were and the showing after it starts from them.
TEST(RegisterSelection, ReopenAndCancel) {
  DIALOG dlg;
  dlg.d->show();
  dlg.Tick("CPU.Core.PC");
  dlg.Tick("Peripherals.UART0.CR");
  dlg.d->buttonBox->button(QDialogButtonBox::Ok)->click();
  const QStringList names = {"CPU.Core.PC", "Peripherals.UART0.CR"};
  ASSERT_EQ(CRegisterSelectionDialog::SelectedItemNames, names);

  dlg.d->show();
  // PC is fully checked (2) and SP unchecked (0). Core, with one of its three registers ticked, is
  // partially checked (1).
  EXPECT_EQ(dlg.State("CPU.Core.PC"), 2);
  EXPECT_EQ(dlg.State("CPU.Core.SP"), 0);
  EXPECT_EQ(dlg.State("CPU.Core"), 1);
  dlg.Tick("CPU.Core.SP");
  dlg.d->buttonBox->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(dlg.d->ResultButton, int(QDialogButtonBox::Cancel));
  EXPECT_EQ(CRegisterSelectionDialog::SelectedItemNames, names);
  // CR was ticked too, but a memory-mapped register is published as an address range, so only PC
  // has an identifier here.
  EXPECT_EQ(CRegisterSelectionDialog::SelectedRegisterIds, QList<U32>({dlg.Id("PC")}));

  dlg.d->show();
  EXPECT_EQ(dlg.State("CPU.Core.SP"), 0) << "the cancelled tick is gone";
  EXPECT_EQ(dlg.State("Peripherals.UART0.CR"), 2);
  // Neither action publishes anything; both change just the ticks of the current showing, down to
  // the rows and up to their groups.
  dlg.d->OnActionUnselectAllTriggered();
  EXPECT_EQ(dlg.State("CPU.Core"), 0);
  dlg.d->OnActionSelectAllTriggered();
  EXPECT_EQ(dlg.State("Peripherals"), 2);
  // The call goes through the base class but is virtual, so an override in the dialog would still
  // run. QDialog calls reject() for the Escape key.
  static_cast<QDialog*>(dlg.d)->reject();
  EXPECT_EQ(dlg.d->ResultButton, int(QDialogButtonBox::Cancel)) << "Escape keeps the last button";
}

// Without showing: the default selection is every plain core register of
// the CPU groups (no system register such as mstatus, no memory-mapped
// one), so the Core group is named whole; a saved selection ticks
// exactly its names, whatever the shared nodes held before.
TEST(RegisterSelection, ResetAndSetSelection) {
  DIALOG dlg;
  // A static call without any dialog argument: it works on the tree of the register window that
  // the fixture created, so the fixture has to exist first.
  CRegisterSelectionDialog::ResetSelection();
  EXPECT_EQ(CRegisterSelectionDialog::SelectedRegisterIds, QList<U32>({dlg.Id("R0"), dlg.Id("SP"), dlg.Id("PC")}));
  EXPECT_TRUE(CRegisterSelectionDialog::SelectedAddressRanges.isEmpty());
  EXPECT_EQ(CRegisterSelectionDialog::SelectedItemNames, QStringList({"CPU.Core"}));

  // A name that matches no row is dropped silently and does not appear among the published names.
  // SR sits at 0x40000000 plus offset 4, hence the start checked below.
  CRegisterSelectionDialog::SetSelection({"Peripherals.UART0.SR", "No.Such.Row"});
  EXPECT_TRUE(CRegisterSelectionDialog::SelectedRegisterIds.isEmpty()) << "the defaults are unticked first";
  ASSERT_EQ(CRegisterSelectionDialog::SelectedAddressRanges.size(), 1);
  EXPECT_EQ(CRegisterSelectionDialog::SelectedAddressRanges[0].start, 0x40000004u);
  EXPECT_EQ(CRegisterSelectionDialog::SelectedItemNames, QStringList({"Peripherals.UART0.SR"}));
  // Neither call opens the dialog or leaves a model in its view.
  EXPECT_EQ(dlg.Shown(), nullptr);
}

}  // namespace
