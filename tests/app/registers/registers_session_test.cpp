// registers_session_test.cpp: the main window's first register window on
// the simulated Cortex-M3: the CPU register set the project loads, values
// as the probe reads them, the commands that read and write registers by
// name, and the GDB back-end's register names.
#include <gtest/gtest.h>

#include <QTreeView>

#include "device/device.h"
#include "device/devjob.h"
#include "expr/datamgr.h"
#include "project/project.h"
#include "device/probeapi.h"
#include "device/gdb/gdbsession.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regproxy.h"
#include "state/regtree.h"
#include "ui/windows/registers/regwindow.h"

namespace {

// The first register window once the session's device is known: the
// project names no description file, so the main window adds the core's
// default CPU register set, as it does for a project the program opens.
class RegisterSession : public handlers::SimSession {
 protected:
  static CRegisterWindow* Registers() {
    CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
    if (!w) return nullptr;
    handlers::WaitFor([w] { return w->HasCpuRegisterSet(); }, 5000);
    EXPECT_TRUE(w->HasCpuRegisterSet()) << "files " << CProject::Instance()->GetSvdFiles().join('|').toStdString();
    EXPECT_EQ(CProject::Instance()->GetSvdFiles(),
              QStringList(CRegisterWindow::GetDefaultCpuSvdFilePath(GetDevice()->GetCoreId())));
    return w->HasCpuRegisterSet() ? w : nullptr;
  }
};

TEST_F(RegisterSession, CoreRegistersAsTheProbeReadsThem) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  CRegistersDataModel* m = w->Model();
  EXPECT_TRUE(w->GetDisplayName().startsWith(QStringLiteral("Registers 1 (CPU"))) << w->GetDisplayName().toStdString();
  const char* names[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9",
                         "R10", "R11", "R12", "SP", "LR", "PC", "xPSR"};
  for (U32 i = 0; i < 17; ++i) {
    CRegister* r = m->FindRegister(QString::fromLatin1(names[i]), Qt::CaseInsensitive);
    ASSERT_NE(r, nullptr) << names[i];
    U64 mine = 0, probe = 0;
    ASSERT_EQ(m->ReadRegister(r, &mine), 1) << names[i];
    ASSERT_EQ(GetDevice()->ReadReg(i, &probe), 0) << names[i];
    EXPECT_EQ(mine, probe) << names[i];
  }
  // Written through the commands and read back by name (SP by its alias).
  EXPECT_EQ(handlers::Console("Target.SetReg (\"R13\", 0x20000400)").result, 0);
  handlers::DrainWrites();
  int status = -1;
  EXPECT_EQ((U32)handlers::Script("Target.GetReg(\"sp\")", &status), 0x20000400u);
  EXPECT_EQ(status, 0);
  // "PS" names no register here, though it hashes as R1 does: R1 stays.
  const I64 r1 = handlers::Console("Target.GetReg (\"R1\")").result;
  EXPECT_NE(handlers::Console("Target.SetReg (\"PS\", 5)").result, 0);
  handlers::DrainWrites();
  EXPECT_EQ(handlers::Console("Target.GetReg (\"R1\")").result, r1);
}

// The CPU register set's first row and its first group are expanded.
void ExpectCpuGroupOpen(CRegisterWindow* w) {
  const QModelIndex cpu = w->Proxy()->index(0, 0);
  ASSERT_TRUE(cpu.isValid());
  QTreeView* view = w->findChild<QTreeView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isExpanded(cpu));
  EXPECT_TRUE(view->isExpanded(w->Proxy()->index(0, 0, cpu)));
}

// The CPU register set opens with its first group expanded, also when the
// program's re-load backs up the view of a tree that was still empty.
TEST_F(RegisterSession, CpuGroupOpensExpandedAfterAReload) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  w->setVisible(true);
  const QString program = QStringLiteral("same.elf");
  w->OnProgramFileOpened(program);
  w->Clear();
  w->OnProgramFileOpened(program);
  w->ProcessPendingInit();
  ASSERT_TRUE(w->HasCpuRegisterSet());
  ExpectCpuGroupOpen(w);
}

// A first session: the start-up's empty announcement backs up the window's
// view of a tree still empty, and a command reads the session's tree before
// the window loads it. The CPU register set still opens with its default
// rows, as it does in every later session.
TEST_F(RegisterSession, CpuGroupOpensExpandedWhenACommandReadTheTreeFirst) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  w->setVisible(true);
  w->Clear();
  w->ClearStateBackup();
  w->BackupState();
  EXPECT_FALSE(w->HasSavedState()) << "an empty tree's view is no state the user chose";
  ASSERT_NE(STATE_FindRegister(QStringLiteral("R0")), nullptr);
  w->Init();
  ExpectCpuGroupOpen(w);
}

// The probe commands that set up the probe's trace or pre-read code into its
// trace cache (the instruction cache asks for the pre-read once the start-up
// halted) leave the target's execution alone: the registers the window read
// at the halt stay known, though the halted target reports no stop after
// them that would read them again.
TEST_F(RegisterSession, RegistersReadAtTheHaltStayKnownAfterTraceSetupCommands) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  FailOnMessageBoxes();
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  w->setVisible(true);
  w->ExpandDefaultItems();
  CRegistersDataModel* m = w->Model();
  CRegister* r0 = m->FindRegister(QStringLiteral("R0"), Qt::CaseInsensitive);
  ASSERT_NE(r0, nullptr);
  const auto known = [m, r0] {
    bool valid = false;
    m->GetRegisterValue(r0, &valid);
    return valid;
  };
  w->Update(GetDevice()->GetCurrentPC(), 0);
  ASSERT_TRUE(handlers::WaitFor(known)) << "the halt's read";
  for (const char* command : {"ReadIntoTraceCache 0x00000000 0x100", "SetQVTAddr 0x20000000", "SelectTraceSource 1"}) {
    SCOPED_TRACE(command);
    const U64 before = GetDevice()->GetExecGeneration();
    ASSERT_GE(GetDevice()->ScheduleExecVexoCmd(command, 1), 0);
    GetDevice()->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
    ASSERT_FALSE(GetDevice()->IsMaxJobCntReached(JT_EXEC_VEXO_CMD, 1)) << "the command ran";
    EXPECT_EQ(GetDevice()->GetExecGeneration(), before);
    // The cache's next look, as the next paint's.
    CDeviceDataManager::Instance()->ReadRegsFromCache(r0->indexCount, r0->indexes, nullptr);
    EXPECT_TRUE(known());
  }
}

// The SCB of the CPU file is memory-mapped: the register window reads it
// from target memory and lists its range.
TEST_F(RegisterSession, PeripheralRegistersOfTheCpuFile) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  CRegister* cfsr = w->Model()->FindRegister(QStringLiteral("CFSR"), Qt::CaseInsensitive);
  ASSERT_NE(cfsr, nullptr);
  bool valid = false;
  EXPECT_EQ(CRegistersDataModel::GetAddress(cfsr, &valid), 0xE000ED28u);
  U64 value = 0;
  EXPECT_EQ(w->Model()->ReadRegister(cfsr, &value), 1);
  const ELF_SYM_LOC loc = w->GetRegisterLocation(QStringLiteral("CFSR"));
  ASSERT_EQ(loc.count, 1);
  EXPECT_EQ(loc.pieces[0].kind, 2);
  EXPECT_EQ(loc.pieces[0].address, 0xE000ED28u);
  const ELF_SYM_LOC r13 = w->GetRegisterLocation(QStringLiteral("R13"));
  ASSERT_EQ(r13.count, 1);
  EXPECT_EQ(r13.pieces[0].kind, 4);
  EXPECT_EQ(r13.pieces[0].size, 4u);
}

// The GDB back-end names registers through the register window's model.
TEST_F(RegisterSession, GdbNamesThroughTheModel) {
  handlers::ConnectTarget();
  CRegisterWindow* w = Registers();
  ASSERT_NE(w, nullptr);
  const GDB_SERVICES* s = GDB_GetServices();
  ASSERT_TRUE(s && s->findRegister);
  struct Case {
    const char* name;
    I32 index;  // -1: unknown
  };
  const Case cases[] = {{"r0", 0}, {"sp", 13}, {"pc", 15}, {"xpsr", 16}, {"control", 22}, {"x8", -1}, {"", -1}};
  for (const Case& c : cases) {
    I32 id = -1, count = 0, idx[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    const int r = s->findRegister(c.name, &id, &count, idx);
    if (c.index < 0) {
      EXPECT_EQ(r, -1) << c.name;
      continue;
    }
    ASSERT_EQ(r, 0) << c.name;
    EXPECT_EQ(count, 1) << c.name;
    EXPECT_EQ(idx[0], c.index) << c.name;
  }
}

}  // namespace
