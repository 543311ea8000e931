// The target exception dialog of the real program: on excsim_cm3 halted in
// its HardFault handler it shows the core plug-in's report with exactly the
// named registers, their values those of the probe library, not editable;
// with the test plug-in's chosen reports, preference 118 and "Do not show
// again" keep the plug-in from being asked, until a reset, and unterminated
// fields are cut at their ends.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSet>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#include "app/wiring.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "project/sysvar.h"
#include "state/bpops.h"
#include "state/regnodes.h"
#include "ui/dialogs/exceptiondialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regproxy.h"

namespace {

const std::string kBrokenPlugin = ZELTA_BINARY_DIR "/tests/plugins/CorePluginBroken.so";

// The registers the dialog's tree shows: qualified name -> source index.
void _ShownRegisters(CTargetExceptionDialog* d, const QModelIndex& parent, QMap<QString, QModelIndex>* out) {
  QAbstractItemModel* shown = d->View()->model();
  for (int r = 0; r < shown->rowCount(parent); r++) {
    const QModelIndex i = shown->index(r, 0, parent);
    const CNode* n = CRegistersDataModel::NodeOf(d->Proxy()->mapToSource(i));
    if (n && n->kind == NODE_KIND_REGISTER) out->insert(i.data(ROLE_KEY_TEXT).toString(), d->Proxy()->mapToSource(i));
    else _ShownRegisters(d, i, out);
  }
}

class ExcSimSession : public handlers::SimSession {
 protected:
  ExcSimSession() : SimSession("excsim_cm3") {}
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    APP_EditPreference(PREF_DISABLE_TARGET_EXCEPTION_DLG, 0, false, false);
    if (CTargetExceptionDialog* d = CTargetExceptionDialog::Existing()) {
      d->checkBoxDoNotShowAgain->setChecked(false);
      d->hide();
    }
    SimSession::TearDown();
  }
};

TEST_F(ExcSimSession, HardFaultShowsTheReportAndItsRegisters) {
  StartAndReset();
  if (HasFatalFailure()) return;
  const U64 handler = Nm("hardfault_c");
  ASSERT_NE(handler, 0u);
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(handler & ~1ull, 0, 16)).result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] {
    CTargetExceptionDialog* d = CTargetExceptionDialog::Existing();
    return d && d->isVisible();
  }));
  CTargetExceptionDialog* d = CTargetExceptionDialog::Existing();
  // The plug-in's own report, asked for again at the same halt.
  QByteArray record(CORE_EXCEPTION_INFO_SIZE, '\0');
  COREHOST_GetPluginApi()->GetExceptionInfo(reinterpret_cast<CP_U8*>(record.data()), CORE_EXCEPTION_INFO_SIZE);
  const EXCDLG_REPORT report = EXCDLG_ParseReport(record);
  ASSERT_TRUE(report.show);
  EXPECT_EQ(report.title, "HardFault");
  EXPECT_EQ(d->windowTitle(), report.title);
  EXPECT_EQ(d->textEdit->toPlainText(), report.text);
  EXPECT_TRUE(report.text.contains("CFSR = 0x"));
  // Exactly the named registers (with their groups above them).
  QMap<QString, QModelIndex> shown;
  _ShownRegisters(d, QModelIndex(), &shown);
  EXPECT_EQ(QSet<QString>(shown.keyBegin(), shown.keyEnd()),
            QSet<QString>(report.registers.cbegin(), report.registers.cend()));
  EXPECT_TRUE(d->View()->isColumnHidden(1));
  // The fault registers' values are the probe library's reads.
  struct Fault {
    const char* name;
    U64 address;
  };
  const Fault faults[] = {{"CPU.Peripherals.SCB.CFSR", 0xE000ED28}, {"CPU.Peripherals.SCB.HFSR", 0xE000ED2C},
                          {"CPU.Peripherals.SCB.MMFAR", 0xE000ED34}, {"CPU.Peripherals.SCB.BFAR", 0xE000ED38}};
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(shown.contains(f.name));
    const QModelIndex i = shown.value(f.name);
    CRegister* reg = CRegistersDataModel::RegisterOf(CRegistersDataModel::NodeOf(i));
    ASSERT_NE(reg, nullptr);
    U32 probe = 0;
    ASSERT_EQ(CDeviceDataManager::Instance()->ReadMemValue(f.address, 4, DATAMGR_FLAG_BYPASS_CACHE, &probe), 4);
    bool valid = false;
    ASSERT_TRUE(handlers::WaitFor([&] {
      d->Model()->GetRegisterValue(reg, &valid);
      return valid;
    }));
    EXPECT_EQ(d->Model()->GetRegisterValue(reg, &valid), probe);
    // Not editable: the value cell offers no editor.
    EXPECT_FALSE(d->Model()->flags(i.siblingAtColumn(2)) & Qt::ItemIsEditable);
    // Every bit field of the register is shown below it.
    EXPECT_EQ(d->View()->model()->rowCount(d->Proxy()->mapFromSource(i)), d->Model()->rowCount(i));
  }
  // "Do not show again" holds until the next completed reset.
  d->checkBoxDoNotShowAgain->setChecked(true);
  d->hide();
  handlers::Window()->ShowTargetExceptionDialogIfRequired();
  EXPECT_FALSE(d->isVisible());
  ASSERT_EQ(handlers::Console("Debug.Reset ()").result, 0);
  EXPECT_TRUE(handlers::WaitFor([d] { return !d->checkBoxDoNotShowAgain->isChecked(); }));
}

// The test plug-in answers reports of the test's choosing and counts calls.
class ExcReportSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    lib = dlopen(kBrokenPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    setReport = (void (*)(const unsigned char*, unsigned))dlsym(lib, "BROKEN_SetExceptionReport");
    calls = (int (*)())dlsym(lib, "BROKEN_ExceptionInfoCalls");
    setFault = (void (*)(int))dlsym(lib, "BROKEN_SetFault");
    ASSERT_TRUE(setReport && calls && setFault);
    setFault(0);
  }
  void TearDown() override {
    APP_EditPreference(PREF_DISABLE_TARGET_EXCEPTION_DLG, 0, false, false);
    if (CTargetExceptionDialog* d = CTargetExceptionDialog::Existing()) {
      d->checkBoxDoNotShowAgain->setChecked(false);
      d->hide();
    }
    // The Cortex-M3 plug-in again for the tests that follow.
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c);
    APP_InitCorePlugin(&c);
    if (setReport) setReport(nullptr, 0);
    if (lib) dlclose(lib);
    SimSession::TearDown();
  }
  // The test plug-in loaded in the core plug-in's place with a report.
  void Load(const QByteArray& record) {
    setReport(reinterpret_cast<const unsigned char*>(record.constData()), (unsigned)record.size());
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    c.Core = CORE_ID_CORTEX_M3;
    snprintf(c.Path, sizeof c.Path, "%s", kBrokenPlugin.c_str());
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    ASSERT_NE(COREHOST_GetPluginApi()->GetExceptionInfo, nullptr);
  }
  void* lib = nullptr;
  void (*setReport)(const unsigned char*, unsigned) = nullptr;
  int (*calls)() = nullptr;
  void (*setFault)(int) = nullptr;
};

TEST_F(ExcReportSession, PreferenceAndDoNotShowAgainKeepThePluginUnasked) {
  QByteArray record(CORE_EXCEPTION_INFO_SIZE, '\0');
  record[0] = 1;
  // Every field full to its last byte, no NUL anywhere.
  memset(record.data() + 1, 'T', 100);
  memset(record.data() + 101, 'x', 2048);
  memset(record.data() + 2149, ',', 1024);
  Load(record);
  if (HasFatalFailure()) return;
  CMainWindow* mw = handlers::Window();
  APP_EditPreference(PREF_DISABLE_TARGET_EXCEPTION_DLG, 1, false, false);
  mw->ShowTargetExceptionDialogIfRequired();
  EXPECT_EQ(calls(), 0);
  APP_EditPreference(PREF_DISABLE_TARGET_EXCEPTION_DLG, 0, false, false);
  mw->ShowTargetExceptionDialogIfRequired();
  EXPECT_EQ(calls(), 1);
  CTargetExceptionDialog* d = CTargetExceptionDialog::Existing();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  // Cut at the fields' ends.
  EXPECT_EQ(d->windowTitle(), QString(100, 'T'));
  EXPECT_EQ(d->textEdit->toPlainText(), QString(2048, 'x'));
  EXPECT_EQ(d->View()->model()->rowCount(), 0);
  // "Do not show again" holds until a completed reset.
  d->checkBoxDoNotShowAgain->setChecked(true);
  d->hide();
  mw->ShowTargetExceptionDialogIfRequired();
  EXPECT_EQ(calls(), 1);
  EXPECT_FALSE(d->isVisible());
  d->OnDeviceResetDone(0, RESET_MODES(0));
  mw->ShowTargetExceptionDialogIfRequired();
  EXPECT_EQ(calls(), 2);
  EXPECT_TRUE(d->isVisible());
  // Nothing to report: nothing shown.
  d->hide();
  record[0] = 0;
  setReport(reinterpret_cast<const unsigned char*>(record.constData()), (unsigned)record.size());
  mw->ShowTargetExceptionDialogIfRequired();
  EXPECT_EQ(calls(), 1);
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
