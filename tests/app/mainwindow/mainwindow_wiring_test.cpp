// The wiring: every form action reaches its slot through the reporting
// connect (the three logging commands plainly), commands without their work
// report that instead of success, the split buttons act on press, and the
// selection mesh reaches every window once, later windows included.
#include <QApplication>
#include <QSignalSpy>
#include <QDialog>
#include <QAbstractEventDispatcher>
#include <QTest>
#include <QToolButton>
#include <QToolBar>
#include <gtest/gtest.h>

#include <QPushButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "mainwindow_env.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"

TEST(MainWindowWiring, NoConnectionRefused) {
  TEST_MainWindow();
  const QString log = TEST_StartupLog();
  EXPECT_FALSE(log.contains("No such slot")) << log.toStdString();
  EXPECT_FALSE(log.contains("No such signal")) << log.toStdString();
  EXPECT_FALSE(log.contains("form action")) << log.toStdString();
}

namespace {

// Every question a command asks is answered No (or its one button).
void _Decline(CMessageBox* box) {
  for (auto b : {QDialogButtonBox::No, QDialogButtonBox::Cancel, QDialogButtonBox::Ok, QDialogButtonBox::Close})
    if (QPushButton* button = box->buttonBox->button(b)) {
      button->click();
      return;
    }
}

// A project whose DebugStart does nothing: starting a session posts no
// connect to a probe library this test process has not loaded.
struct _NO_SESSION {
  _NO_SESSION() {
    CMessageBox::ExecHook = _Decline;
    GUI_OpenFileNameHook = [](const QString&, const QString&) { return QString(); };
    SCR_LoadScript("void DebugStart() { }\nvoid OnProjectLoad() { }\n");
  }
  ~_NO_SESSION() {
    CMessageBox::ExecHook = nullptr;
    GUI_OpenFileNameHook = nullptr;
    SCR_LoadScript("void OnProjectLoad() { }\n");
  }
};

}  // namespace

TEST(MainWindowWiring, EveryCommandActionReachesItsSlot) {
  CMainWindow* w = TEST_MainWindow();
  _NO_SESSION quiet;
  const I64 connectMode = SYSVAR_GetValueByIndex(VAR_CONNECT_MODE);
  const I64 resetMode = SYSVAR_GetValueByIndex(VAR_RESET_MODE);
  QSignalSpy triggered(w, &CWindow::ActionTriggered);
  QSignalSpy performed(w, &CWindow::ActionPerformed);
  const QSet<QString> plain = {"actionUtilLog", "actionUtilLogHex", "actionUtilError"};
  // Actions that ask for input get a cancelled dialog.
  int (*const runHook)(CInputDialog*) = CInputDialog::RunHook;
  CInputDialog::RunHook = [](CInputDialog*) { return 0; };
  // Other modal dialogs (About, the window dialogs) are closed as soon as
  // they wait for input, in their own event loop. Not earlier: a dialog may
  // run the event loop while it is shown (the debug settings dialog does,
  // to lay itself out), and a close delivered there comes before exec has
  // a loop to end: it hides the dialog and leaves exec waiting for good.
  // The loop that is about to wait after a modal dialog's show event is
  // exec's own.
  int modalShown = 0;
  const QMetaObject::Connection closer = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&modalShown] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modalShown == 0) return;
        modalShown--;
        QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
      });
  struct SHOWN_FILTER : QObject {
    int* count;
    explicit SHOWN_FILTER(int* c) : count(c) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() &&
          static_cast<QWidget*>(o)->isModal())
        ++*count;
      return false;
    }
  } shownFilter(&modalShown);
  qApp->installEventFilter(&shownFilter);
  int checked = 0;
  // The toggles (toolbars shown, options) and toolbars as they stand, put
  // back at the end for the next tests.
  QHash<QAction*, bool> toggles;
  for (QAction* a : w->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    if (a->isCheckable()) toggles.insert(a, a->isChecked());
  QHash<QToolBar*, bool> bars;
  for (QToolBar* b : w->findChildren<QToolBar*>()) bars.insert(b, b->isVisible());
  for (QAction* a : w->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
    const I32 id = CMD_GetActionId(a);
    // Submenu entries, actions without a command, the actions that open a
    // window's own dialogs, the base window's own actions and File.Exit
    // (which would end the run) are left out.
    const QString name = a->objectName();
    const bool base = name.startsWith("actionWin") && !name.startsWith("actionWindow");
    if (id < 0 || a->menu() || name.endsWith("Dlg") || base || name == "actionFileExit") continue;
    triggered.clear();
    performed.clear();
    CMD_ClearInvocation(id);
    // The form starts some actions disabled; the test runs them all.
    const bool enabled = a->isEnabled();
    a->setEnabled(true);
    a->trigger();
    a->setEnabled(enabled);
    // The quick find popups and the find dialog the Find commands open are
    // not modal: closed here, so that they take no later input.
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && qobject_cast<QDialog*>(top) && !top->isModal()) top->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A slot may run further commands (a View entry runs Window.Show); only
    // the reports of the triggered action count.
    auto count = [a](const QSignalSpy& spy) {
      int n = 0;
      for (const QList<QVariant>& args : spy) n += args.value(0).value<QAction*>() == a;
      return n;
    };
    const int expected = plain.contains(name) ? 0 : 1;
    EXPECT_EQ(count(triggered), expected) << name.toStdString();
    EXPECT_EQ(count(performed), expected) << name.toStdString();
    // A command still without its work says so and fails.
    if (CMD_GetError(id).endsWith(QLatin1String(": not available in this build"))) {
      EXPECT_EQ(CMD_GetResult(id), -1) << name.toStdString();
    }
    checked++;
  }
  CInputDialog::RunHook = runHook;
  qApp->removeEventFilter(&shownFilter);
  QObject::disconnect(closer);
  EXPECT_GT(checked, 200);
  for (auto it = toggles.cbegin(); it != toggles.cend(); ++it) {
    if (it.key()->isChecked() == it.value()) continue;
    const bool enabled = it.key()->isEnabled();
    it.key()->setEnabled(true);
    it.key()->trigger();
    it.key()->setEnabled(enabled);
  }
  for (auto it = bars.cbegin(); it != bars.cend(); ++it)
    if (it.key()->isVisible() != it.value()) it.key()->setVisible(it.value());
  for (CWindow* v : w->windows) w->CloseDebugWindow(v, false);
  while (w->memoryWindows.size() > 1) w->RemoveMemoryWindow(w->memoryWindows.last());
  while (w->registerWindows.size() > 1) w->RemoveRegisterWindow(w->registerWindows.last());
  while (w->watchWindows.size() > 1) w->RemoveWatchWindow(w->watchWindows.last());
  while (w->smartViewWindows.size() > 1) w->RemoveSmartViewWindow(w->smartViewWindows.last());
  // The modes the last mode entries chose and the document File.New opened
  // would be where the next tests start.
  w->OnSysVarConnectModeChanged(connectMode, 0);
  w->OnSysVarResetModeChanged(resetMode, 0);
  if (CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow)) source->CloseAll();
}

// A missing file through the command table, as a console line or a script
// would run it, fails.
TEST(MainWindowWiring, OpeningAMissingFileFails) {
  TEST_MainWindow();
  const I32 open = CMD_FindByName("File.Open");
  EXPECT_EQ(CMD_Execute(open, {QString("/nowhere/x.vxdebug")}), -1);
}

TEST(MainWindowWiring, SplitButtonsActOnPress) {
  CMainWindow* w = TEST_MainWindow();
  _NO_SESSION quiet;
  const I32 reset = CMD_FindByName("Debug.Reset");
  const I32 start = CMD_FindByName("Debug.Start");
  CMD_ClearInvocation(reset);
  CMD_ClearInvocation(start);
  ASSERT_FALSE(w->connectPanel.buttonConnect == nullptr);
  // Without a core the buttons are greyed; enable them so the press reaches the slots.
  w->resetPanel.buttonReset->setEnabled(true);
  w->connectPanel.buttonConnect->setEnabled(true);
  w->ui.menuConnect->menuAction()->setEnabled(true);
  // Without a connection the reset refuses: its slot ran on the press.
  QTest::mousePress(w->resetPanel.buttonReset, Qt::LeftButton);
  EXPECT_EQ(CMD_GetError(reset), "Not connected.");
  QTest::mouseRelease(w->resetPanel.buttonReset, Qt::LeftButton);
  QSignalSpy triggered(w, &CWindow::ActionTriggered);
  QTest::mousePress(w->connectPanel.buttonConnect, Qt::LeftButton);
  int starts = 0;
  for (const QList<QVariant>& args : triggered) starts += CMD_GetActionId(args.value(0).value<QAction*>()) == start;
  EXPECT_GE(starts, 1);
  QTest::mouseRelease(w->connectPanel.buttonConnect, Qt::LeftButton);
  // Every mode entry of the Reset menu runs the same slot.
  CMD_ClearInvocation(reset);
  w->ui.actionDebugResetHalt->setEnabled(true);
  w->ui.actionDebugResetHalt->trigger();
  EXPECT_EQ(CMD_GetError(reset), "Not connected.");
}

TEST(MainWindowWiring, SelectionsReachEveryWindowOnce) {
  CMainWindow* w = TEST_MainWindow();
  const char* const signal = SIGNAL(InstSelected(U64));
  for (CWindow* v : w->windows) EXPECT_EQ(TEST_Receivers(v, signal), w->windows.size()) << v->GetName().toStdString();
  // A memory window added now joins the mesh both ways.
  w->AddMemoryWindow();
  CWindow* added = w->memoryWindows.last();
  for (CWindow* v : w->windows) EXPECT_EQ(TEST_Receivers(v, signal), w->windows.size()) << v->GetName().toStdString();
  EXPECT_EQ(TEST_Receivers(added, SIGNAL(TimeReferencesChanged())), w->windows.size());
  w->RemoveMemoryWindow(added);
  for (CWindow* v : w->windows) EXPECT_EQ(TEST_Receivers(v, signal), w->windows.size()) << v->GetName().toStdString();
}
