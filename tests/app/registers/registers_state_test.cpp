// registers_state_test.cpp: the session's register tree on the simulated
// Cortex-M3, reached with no register window: the tree loads the project's
// SVD files itself, reads and writes core and peripheral registers and
// fields, and the command handlers' register calls reach it without being
// handed a window; a register's display format and memory zone go to the
// register window's model.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "device/device.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "state/regtree.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/mainwindow_windowcalls.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

namespace {

class RegisterStateSim : public handlers::SimSession {
 protected:
  static U32 Word(U64 addr) {
    U8 bytes[4] = {}, states[4] = {};
    EXPECT_EQ(GetDevice()->ReadMem(addr, 4, 0, 4, 0, nullptr, bytes, states), 4);
    return U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
  }
  // An SVD file with one peripheral in free RAM below the stack, added to
  // the project; its base address.
  U64 AddRamPeripheral() {
    U64 sp = 0;
    EXPECT_EQ(GetDevice()->ReadReg(13, &sp), 0);
    const U64 base = (sp - 0x200) & ~0xFull;
    const QString path = QDir(handlers::TempDir()).filePath(QStringLiteral("state_ram.svd"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"(<?xml version="1.0"?>
<device><name>RAMDEV</name><size>32</size><access>read-write</access><peripherals>
 <peripheral><name>RAMP</name><baseAddress>0x%1</baseAddress><registers>
  <register><name>CTRL</name><addressOffset>0</addressOffset><fields>
   <field><name>EN</name><bitOffset>0</bitOffset><bitWidth>1</bitWidth></field>
   <field><name>MODE</name><bitRange>[5:4]</bitRange></field></fields></register>
  <register><name>DATA</name><addressOffset>4</addressOffset></register>
 </registers></peripheral></peripherals></device>)")
                .arg(base, 0, 16)
                .toUtf8());
    f.close();
    EXPECT_EQ(handlers::Console(QStringLiteral("Project.AddSvdFile (\"%1\")").arg(path)).result, 0);
    return base;
  }
};

TEST_F(RegisterStateSim, RegistersAndFieldsReadAndWriteWithNoRegisterWindow) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  const U64 base = AddRamPeripheral();
  ASSERT_FALSE(HasFatalFailure());

  // The register windows show the session's tree; emptied, it follows the
  // project's files again as soon as a command asks for a name.
  CRegisterTreeState* tree = CRegisterTreeState::Session();
  for (int i = 0; CRegisterWindow::GetRegisterWindow(i); i++)
    EXPECT_EQ(CRegisterWindow::GetRegisterWindow(i)->Model()->Tree(), tree) << i;
  tree->Clear();
  ASSERT_TRUE(tree->TopLevelGroups().isEmpty());
  QSignalSpy written(tree, &CRegisterTreeState::RegisterWritten);
  ASSERT_NE(STATE_FindRegister(QStringLiteral("Peripherals.RAMP.CTRL")), nullptr);
  ASSERT_NE(STATE_FindField(QStringLiteral("Peripherals.RAMP.CTRL.MODE")), nullptr);
  EXPECT_EQ(STATE_FindField(QStringLiteral("Peripherals.RAMP.CTRL")), nullptr);  // a register, no field
  EXPECT_EQ(STATE_FindRegister(QStringLiteral("Peripherals.RAMP.NONE")), nullptr);

  // A write reaches target memory; the fields read back out of the word.
  ASSERT_EQ(STATE_WriteRegister(QStringLiteral(" peripherals.ramp.ctrl "), 0x31), 1);
  handlers::DrainWrites();
  EXPECT_EQ(Word(base), 0x31u);
  EXPECT_EQ(written.count(), 1);
  struct Case {
    const char* field;
    U64 value;
  };
  for (const Case& c : {Case{"Peripherals.RAMP.CTRL.EN", 1}, Case{"Peripherals.RAMP.CTRL.MODE", 3}}) {
    U64 v = 99;
    EXPECT_EQ(STATE_ReadField(QString::fromLatin1(c.field), &v), 1) << c.field;
    EXPECT_EQ(v, c.value) << c.field;
  }
  U64 v = 0;
  EXPECT_EQ(STATE_ReadField(QStringLiteral("Peripherals.RAMP.CTRL.NONE"), &v), 0);

  // The command handlers' register calls need no window.
  EXPECT_TRUE(MW_HasRegister(QStringLiteral("Peripherals.RAMP.DATA")));
  EXPECT_FALSE(MW_HasRegister(QStringLiteral("Peripherals.RAMP.NONE")));
  EXPECT_EQ(MW_WriteRegister(QStringLiteral("Peripherals.RAMP.DATA"), 0x55), 1);
  handlers::DrainWrites();
  EXPECT_EQ(MW_ReadRegister(QStringLiteral("Peripherals.RAMP.DATA"), &v), 1);
  EXPECT_EQ(v, 0x55u);
  const QAddrRanges ranges = MW_RegisterAddrRanges(QStringLiteral("Peripherals.RAMP"));
  ASSERT_EQ(ranges.size(), 2);
  EXPECT_EQ(ranges[0].start, base);
  EXPECT_EQ(ranges[1].start, base + 4);

  // The register commands reach the same tree: peripheral registers by
  // name, their addresses, and the core registers.
  EXPECT_EQ(handlers::Console(QStringLiteral("Target.SetReg (\"Peripherals.RAMP.DATA\", 0x1234)")).result, 0);
  handlers::DrainWrites();
  EXPECT_EQ(Word(base + 4), 0x1234u);
  EXPECT_EQ(handlers::Console(QStringLiteral("Target.GetReg (\"Peripherals.RAMP.CTRL\")")).result, 0x31);
  EXPECT_EQ(handlers::Console(QStringLiteral("Register.Addr (\"Peripherals.RAMP.DATA\")")).result, I64(base + 4));
  U64 r1 = 0;
  ASSERT_EQ(GetDevice()->ReadReg(1, &r1), 0);
  EXPECT_EQ(handlers::Console(QStringLiteral("Target.GetReg (\"R1\")")).result, I64(r1));
}

// Edit.DisplayFormat and Edit.MemZone on a register's name set the item of
// the first register window's model; a name no register has fails, and
// without a register window the register's zone fails too.
TEST_F(RegisterStateSim, DisplayFormatAndZoneOfARegisterReachTheRegisterWindowsModel) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  AddRamPeripheral();
  ASSERT_FALSE(HasFatalFailure());
  CMainWindow* w = handlers::Window();
  const bool hadWindow = !w->registerWindows.isEmpty();
  CRegisterWindow* window = qobject_cast<CRegisterWindow*>(hadWindow ? w->registerWindows.value(0) : w->AddWindowForCommand(MWK_REGISTERS));
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(w->registerWindows.value(0), window);
  CRegister* r = STATE_FindRegister(QStringLiteral("Peripherals.RAMP.DATA"));
  ASSERT_NE(r, nullptr);
  CRegistersDataModel* model = window->Model();
  const QModelIndex item = model->FindModelIndex(QModelIndex(), r, 0);
  ASSERT_TRUE(item.isValid());

  struct Case {
    const char* line;
    I64 result;
  };
  for (const Case& c : {Case{"Edit.DisplayFormat (\"Peripherals.RAMP.DATA\", 2)", 0},
                        Case{"Edit.MemZone (\"Peripherals.RAMP.DATA\", \"AHB-AP\")", 0},
                        Case{"Edit.DisplayFormat (\"Peripherals.RAMP.NONE\", 2)", -1},
                        Case{"Edit.MemZone (\"Peripherals.RAMP.NONE\", \"AHB-AP\")", -1}})
    EXPECT_EQ(handlers::Console(QString::fromLatin1(c.line)).result, c.result) << c.line;
  EXPECT_EQ(model->data(item, ROLE_DISPLAY_FORMAT).toUInt(), (uint)DISPLAY_FORMAT_BINARY);
  EXPECT_EQ(model->data(item, ROLE_MEMORY_ZONE).toString(), QStringLiteral("AHB-AP"));

  // The main window without its register windows: the register's zone has
  // nowhere to go.
  const QList<CWindow*> saved = w->registerWindows;
  w->registerWindows.clear();
  EXPECT_EQ(handlers::Console(QStringLiteral("Edit.MemZone (\"Peripherals.RAMP.DATA\", \"APB-AP\")")).result, -1);
  w->registerWindows = saved;
  EXPECT_EQ(model->data(item, ROLE_MEMORY_ZONE).toString(), QStringLiteral("AHB-AP"));

  // What this test set goes again.
  ASSERT_EQ(handlers::Console(QStringLiteral("Edit.DisplayFormat (\"Peripherals.RAMP.DATA\", 0)")).result, 0);
  model->setData(item, QVariant(QString()), ROLE_MEMORY_ZONE);
  if (!hadWindow) w->RemoveRegisterWindow(window);
}

}  // namespace
