// mainwindow_close.cpp: the end of a run in two steps: the main window's
// close (refused while connected), then the quit sequence at the
// application's about-to-quit, which drains the device thread and releases
// the program-wide stores.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTimer>

#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/sys.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/session.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "state/documentcmds.h"
#include "state/documents.h"
#include "state/sessionstate.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"

// How long the quit sequence waits for a device thread that does not end
// (a probe call that never returns) before the program ends without it.
int CMainWindow::DeviceStopTimeoutMs = 10000;

void CMainWindow::OnWindowClosed(QCloseEvent* event) {
  // The closing of all top-level windows sends this window a second close:
  // everything has been asked and saved by then.
  if (GUI_ShuttingDown) {
    event->accept();
    return;
  }
  LOG_GuiFileOnly(QStringLiteral("Main window close requested (%1)")
                      .arg(event->spontaneous() ? QStringLiteral("by the window system") : QStringLiteral("by the program")));
  const CDevice* device = CDevice::Instance();
  if (device && device->IsConnected()) {
    // On Yes the session ends first; its disconnect closes the window again,
    // so one Exit ends the program.
    if (CMessageBox::AskStopDebugging() == 1) {
      STATE_Session()->afterDisconnectAction = STATE_AFTER_DISCONNECT_CLOSE;
      OnActionDebugStopTriggered();
    }
    event->ignore();
    return;
  }
  STATE_Session()->afterDisconnectAction = STATE_AFTER_DISCONNECT_NOTHING;
  // Unsaved project changes and edited documents are not dropped unasked.
  if (QuerySaveProjectChanges() == 2) {
    event->ignore();
    return;
  }
  const DOCCMD_SERVICES* docs = DOCCMD_GetServices();
  if (sourceWindow && CDocumentList::Instance()->HasUnsavedChanges() && docs->notifyUserCloseAll &&
      docs->notifyUserCloseAll() == 2) {
    event->ignore();
    return;
  }
  // A choice made for ever survives the run; timed ones that ran out go.
  CMessageBox::DropExpiredTimeouts();
  SaveAppSettings();
  SavePerspective();
  const QString project = SCR_GetProjectFilePath();
  if (!project.isEmpty()) SaveUserFile(CProject::GetUserFilePath(project));
  GUI_ShuttingDown = true;
  QMainWindow::closeEvent(event);
  QApplication::closeAllWindows();
  // The last window's close quits only while no window shows up before the
  // quit is handled: a box already queued (a probe-library error from
  // another thread) would cancel it and leave the program running without
  // its main window. The quit is asked for outright, and it closes such a
  // box on its way.
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  SYS_IP_Unload();
  SYS_TIME_Unload();
  event->accept();
}

void CMainWindow::OnAppAboutToQuit() {
  for (QTimer* t : findChildren<QTimer*>()) t->stop();

  CDevice* device = CDevice::Instance();
  // Dropped under the queue lock, so the device thread never takes a job
  // whose slot is being changed.
  if (device) device->PurgeAllJobs();
  LOG_GuiFileOnly(QStringLiteral("Waiting for scheduler to terminate..."));
  bool ended = true;
  if (device) {
    device->disconnect();
    QElapsedTimer waited;
    waited.start();
    while (device->isRunning()) {
      device->RequestStop();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      device->wait(10);
      if (device->isRunning() && waited.elapsed() >= DeviceStopTimeoutMs) {
        ended = false;
        break;
      }
    }
  }
  if (ended)
    LOG_GuiFileOnly(QStringLiteral("Scheduler terminated."));
  else
    LOG_GuiWarning(QStringLiteral("The device thread did not end within %1 s; quitting without it")
                       .arg(DeviceStopTimeoutMs / 1000));

  GUI_SaveStyleSettings();
  GUI_ReleaseFonts();
  SYSVAR_SavePreferences();
  SYSVAR_ResetAll();
  ELF_Close();
  COREHOST_DeinitPlugin();
  ITRACE_Clear();
  ITRACE_Store.clock = 0;
  ITRACE_Store.limit = 0;
  if (APP_GetLogFilePath()) {
    LOG_FlushFile();
    VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
  }
}
