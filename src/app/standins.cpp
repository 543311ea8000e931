// standins.cpp: the stand-ins of later subsystems (see the header). Each
// does the least its callers need and reports itself to the start-up trace.
#include "app/standins.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/sys.h"

#include "app/entry.h"

CDeviceDataManager* CDeviceDataManager::Instance() {
  static CDeviceDataManager cache;
  APP_TraceStartup("CDeviceDataManager::Instance");
  return &cache;
}

CAutomationTask* CAutomationTask::Instance() {
  static CAutomationTask* task = new CAutomationTask();
  APP_TraceStartup("CAutomationTask::Instance");
  return task;
}

void CAutomationTask::Init() { APP_TraceStartup("CAutomationTask::Init"); }
void CAutomationTask::Quit() { APP_TraceStartup("CAutomationTask::Quit"); }

static CMainWindow* _mainWindow = nullptr;

CMainWindow::CMainWindow() {
  APP_TraceStartup("CMainWindow::CMainWindow");
  qInstallMessageHandler(LOG_QtMessageHandler);
  CFG_Load();
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CMainWindow::OnAboutToQuit);
}

CMainWindow::~CMainWindow() {
  APP_TraceStartup("CMainWindow::~CMainWindow");
  // Closing the main window releases the system libraries.
  SYS_IP_Unload();
  SYS_TIME_Unload();
  if (_mainWindow == this) _mainWindow = nullptr;
}

// Without a window there is nothing to keep the event loop running; say so
// where the log goes (standard output with the debug option, the log file).
void CMainWindow::show() {
  APP_TraceStartup("CMainWindow::show");
  LOG_GuiInfo(APP_GetTitle(true, true, true) + QStringLiteral(" started; this build has no main window yet, so it ends at once"));
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

void CMainWindow::OnAboutToQuit() {
  APP_TraceStartup("CMainWindow::OnAboutToQuit");
  if (APP_GetLogFilePath()) {
    LOG_FlushFile();
    VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
  }
}

CMainWindow* GetMainWindow() {
  if (!_mainWindow) _mainWindow = new CMainWindow();
  return _mainWindow;
}

void DestroyMainWindow() { delete _mainWindow; }
