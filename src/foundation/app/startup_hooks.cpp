// startup_hooks.cpp: the stand-ins for later subsystems (see the header).
// Each does the least its callers need and reports itself to the start-up
// trace; none keeps more state than a test has to set.
#include "foundation/app/startup_hooks.h"

#include <atomic>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/sys.h"

// Forwards traced start-up steps to one observer callback and gives early callers minimal services
// to talk to. The Instance functions hand out one shared object each. The main window carries most
// of the sequence: its constructor installs the log handler and loads the configuration, show
// queues the end of the event loop, the quit notification closes the log file, and the destructor
// unloads the system libraries. Project paths, one preference and the command table pointer are
// the state that callers can change.
static APP_STARTUP_OBSERVER _observer = nullptr;

void APP_SetStartupObserver(APP_STARTUP_OBSERVER observer) { _observer = observer; }

void APP_TraceStartup(const char* step) {
  if (_observer) _observer(step);
}

// --- subsystem 4 ----------------------------------------------------------------

CDeviceDataManager* CDeviceDataManager::Instance() {
  static CDeviceDataManager cache;
  // Reported on every call, not just the one that builds the object, so an observer sees a repeat
  // for each access.
  APP_TraceStartup("CDeviceDataManager::Instance");
  return &cache;
}

// --- subsystem 7 ----------------------------------------------------------------

CAutomationTask* CAutomationTask::Instance() {
  static CAutomationTask* task = new CAutomationTask();
  APP_TraceStartup("CAutomationTask::Instance");
  return task;
}

void CAutomationTask::Init() { APP_TraceStartup("CAutomationTask::Init"); }
void CAutomationTask::Quit() { APP_TraceStartup("CAutomationTask::Quit"); }

static std::atomic<const APP_COMMAND_SERVICES*> _commandServices{nullptr};

void APP_SetCommandServices(const APP_COMMAND_SERVICES* services) { _commandServices.store(services); }

int APP_ExecuteCommand(int id, const QVariantList& args) {
  // The pointer is read once, so the null tests and the call use the same table even if another
  // thread swaps it meanwhile. Only the pointer is kept, so the table must outlive its use here.
  const APP_COMMAND_SERVICES* s = _commandServices.load();
  return s && s->execute ? s->execute(id, args) : -1;
}

// --- subsystem 10 ---------------------------------------------------------------

void GUI_SetFont(int, const QFont&, bool) { APP_TraceStartup("GUI_SetFont"); }

QFont GUI_GetAppFont() {
  static QFont* font = nullptr;
  if (!font) {
    // The cast gives null for a missing or non-GUI application, and a default QFont is the base
    // then. The first call fixes the result: a later change of the application font is not picked
    // up.
    font = new QFont(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font()
                                                                                  : QFont());
    font->setPointSize(8);
    font->setStyleName(QStringLiteral("Normal"));
  }
  return *font;
}

CAppConsole* CAppConsole::Instance() {
  static CAppConsole* console = new CAppConsole();
  APP_TraceStartup("CAppConsole::Instance");
  return console;
}

void CAppConsole::Open() { APP_TraceStartup("CAppConsole::Open"); }
void CAppConsole::Detach() { APP_TraceStartup("CAppConsole::Detach"); }

// --- subsystem 12 ---------------------------------------------------------------

static CMainWindow* _mainWindow = nullptr;

CMainWindow::CMainWindow() {
  APP_TraceStartup("CMainWindow::CMainWindow");
  // Installed before the configuration is loaded, so Qt messages raised during the load already
  // reach the log.
  qInstallMessageHandler(LOG_QtMessageHandler);
  CFG_Load();
  // Without an application object there is no sender to connect, and the window then gets no quit
  // notification.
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
  // The zero timer delivers quit from inside the event loop. A direct call before the loop runs
  // would have no effect.
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

void CMainWindow::OnAboutToQuit() {
  APP_TraceStartup("CMainWindow::OnAboutToQuit");
  if (APP_GetLogFilePath()) {
    // Flush comes first, while the slot is still open to take the buffered lines.
    LOG_FlushFile();
    VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
  }
}

CMainWindow* GetMainWindow() {
  if (!_mainWindow) _mainWindow = new CMainWindow();
  return _mainWindow;
}

// Deleting null does nothing. The destructor clears the pointer, which is what lets GetMainWindow
// build a new window afterwards.
void DestroyMainWindow() { delete _mainWindow; }

// --- subsystem 19 ---------------------------------------------------------------

bool CConsoleWindow::Exists() { return false; }
void CConsoleWindow::Print(const QString&, int) {}

// --- subsystem 8 ----------------------------------------------------------------

const SCR_EVENT_INFO ScriptEventTable[SCR_EVENT_COUNT] = {
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"OnError", "void OnError (void);"}, {"", ""}, {"", ""},
};

bool SCR_HasEventFunction(int) { return false; }
int SCR_CallFunction(const QString&, U32, const QVariantList&, QVariant*) { return -1; }
bool SCR_IsInErrorState() { return false; }

// --- subsystem 9 ----------------------------------------------------------------

CProject* CProject::Instance() {
  static CProject project;
  return &project;
}

QString CProject::GetProjectDir() const {
  return m_projectFile.isEmpty() ? QString() : VxFile::GetDirPath(m_projectFile);
}

void CProject::Close() {
  m_projectFile.clear();
  m_programFile.clear();
  CFileFinder::Instance()->Reset();
}

bool CProject::ReportScriptError() { return false; }

const SYSVAR_ROW SYSVAR_Table[SYSVAR_COUNT] = {};

static I64 _prefAutoCreateDirPaths = 1;   // the one preference the foundation reads

QString SYSVAR_GetValueText(int, I64) { return QString(); }

I64 SYSVAR_GetValue(int id) { return id == PREF_AUTO_CREATE_DIR_PATHS ? _prefAutoCreateDirPaths : 0; }

void SYSVAR_SetValue(int id, I64 value) {
  if (id == PREF_AUTO_CREATE_DIR_PATHS) _prefAutoCreateDirPaths = value;
}

// --- subsystem 14 ---------------------------------------------------------------

const CSourceFileRecord& CSourceFilesDataModel::GetFile(int) const {
  // Static because a reference is returned: it stays valid after the call, and each file number
  // shares this empty record.
  static const CSourceFileRecord empty;
  return empty;
}

CSourceFilesWindow* CSourceFilesWindow::Instance() {
  static CSourceFilesWindow window;
  return &window;
}
