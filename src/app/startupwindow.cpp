// startupwindow.cpp: the window step of start-up (see the header).
#include "app/startupwindow.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/sys.h"

#include "app/entry.h"
#include "project/sysvar.h"

static CStartupMainWindow* _mainWindow = nullptr;

CStartupMainWindow::CStartupMainWindow() {
  APP_TraceStartup("CMainWindow::CMainWindow");
  qInstallMessageHandler(LOG_QtMessageHandler);
  CFG_Load();
  // Every variable at its default, then the user's preferences, before any
  // window reads one.
  SYSVAR_ResetAll();
  SYSVAR_LoadPreferences();
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &CStartupMainWindow::OnAboutToQuit);
}

CStartupMainWindow::~CStartupMainWindow() {
  APP_TraceStartup("CMainWindow::~CMainWindow");
  SYSVAR_SavePreferences();
  SYSVAR_ResetAll();
  // Closing the main window releases the system libraries.
  SYS_IP_Unload();
  SYS_TIME_Unload();
  if (_mainWindow == this) _mainWindow = nullptr;
}

// Without a window there is nothing to keep the event loop running; say so
// where the log goes (standard output with the debug option, the log file).
void CStartupMainWindow::show() {
  APP_TraceStartup("CMainWindow::show");
  LOG_GuiInfo(APP_GetTitle(true, true, true) + QStringLiteral(" started; this build has no main window yet, so it ends at once"));
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

void CStartupMainWindow::OnAboutToQuit() {
  APP_TraceStartup("CMainWindow::OnAboutToQuit");
  if (APP_GetLogFilePath()) {
    LOG_FlushFile();
    VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
  }
}

CStartupMainWindow* APP_StartupMainWindow() {
  if (!_mainWindow) _mainWindow = new CStartupMainWindow();
  return _mainWindow;
}

void APP_DestroyStartupMainWindow() { delete _mainWindow; }
