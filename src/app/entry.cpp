// entry.cpp: the program entry. Start-up and shut-down run in a fixed order
// on the GUI thread; every step reports to the start-up trace.
#include "app/entry.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/automation.h"
#include "device/device.h"
#include "elf/parser/elf_api.h"
#include "expr/datamgr.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/crash.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/alloc.h"
#include "project/project.h"
#include "ui/widgets/appconsole.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"

#include "app/crashnotifier.h"
#include "app/wiring.h"

static APP_STARTUP_OBSERVER _observer = nullptr;

// Only regular files are looked into: a pipe named like a project or a
// program would hold the start-up until something writes to it.
static bool _IsRegularFile(const QString& path) {
  struct stat st {};
  return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The program the start-up opens, as far as it can be told before the
// project runs: the first File.Open with a literal path in the project the
// start-up opens (comments left out, a relative path from the project's
// folder), or else the program the command line names. Empty where
// neither names an ELF file.
QString APP_StartupProgramGuess(const QStringList& args, const CMDLINE_OPTIONS& options) {
  QString project = APP_FromStartupDir(APP_GetFileArgument(args));
  if (project.isEmpty() || !VxFile::MatchesFilter(project, QStringLiteral("*.vxdebug")))
    project = args.size() == 2 ? APP_FromStartupDir(options.projectFile) : QString();
  QString path;
  if (!project.isEmpty()) {
    if (!_IsRegularFile(project)) return QString();
    QFile file(project);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) return QString();
    QString text = QString::fromUtf8(file.readAll());
    // Comments go, string literals stay as they are.
    static const QRegularExpression comments(QStringLiteral(R"re(("(?:[^"\\\n]|\\.)*")|//[^\n]*|/\*[\s\S]*?\*/)re"));
    QString code;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = comments.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      code += QStringView(text).mid(at, m.capturedStart() - at);
      code += m.capturedLength(1) ? m.captured(1) : QStringLiteral(" ");
      at = m.capturedEnd();
    }
    code += QStringView(text).mid(at);
    // The first File.Open names the file itself, or nothing can be told
    // (a path made of macros, escapes or an expression).
    static const QRegularExpression open(QStringLiteral(R"re(\bFile\.Open\s*\(\s*(?:"([^"]*)"\s*\))?)re"));
    const QRegularExpressionMatch m = open.match(code);
    const QString named = m.captured(1);
    if (named.isEmpty() || named.contains(QLatin1Char('$')) || named.contains(QLatin1Char('\\'))) return QString();
    path = QDir(QFileInfo(project).absolutePath()).absoluteFilePath(named);
  } else {
    path = options.programFile;
  }
  if (path.isEmpty() || !_IsRegularFile(path) || !VxFile::IsElfFile(path)) return QString();
  return QDir::cleanPath(path);
}

void APP_SetStartupObserver(APP_STARTUP_OBSERVER observer) { _observer = observer; }

void APP_TraceStartup(const char* step) {
  if (_observer) _observer(step);
}

// While the application object is made, a fatal message is the window
// system's (no display, no platform plug-in that can run): a start that
// cannot go on, said so, and no crash with a report.
static void _PlatformStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  if (type != QtFatalMsg) return;
  fprintf(stderr,
          "Zelta cannot start: no window system could be used. Set DISPLAY to a running display, or "
          "QT_QPA_PLATFORM=offscreen to run without one.\n");
  fflush(stderr);
  _exit(1);
}

int APP_Main(int& argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], APP_CRASH_REPORT_OPTION) == 0) return APP_RunCrashNotifier(argc, argv);
  SYS_MEM_SetHeapPolicy();
  // A start fills 7 to 8 MiB of the heap before the window is usable, more
  // with a larger program: 6 MiB of it made present beside the start.
  SYS_MEM_StartHeapAhead(6u << 20);

  QCoreApplication::setOrganizationName(QStringLiteral("MARVEK"));
  QCoreApplication::setApplicationName(QStringLiteral("Zelta"));

  // Every service table is in place before anything can call through one,
  // and before any thread starts.
  APP_InstallServices();

  // 1. crash handler, before anything else can fail
  APP_InstallCrashHandler();
  APP_TraceStartup("APP_InstallCrashHandler");

  // 2. application object
  const QtMessageHandler messages = qInstallMessageHandler(_PlatformStartMessage);
  QApplication* app = new QApplication(argc, argv);
  qInstallMessageHandler(messages);
  QApplication::setStartDragDistance(30);
  QCoreApplication::setLibraryPaths(QStringList());
  // Without a screen nobody answers a question: message boxes take their
  // safe answers, other dialogs are cancelled.
  if (!GUI_HasScreen()) GUI_SetNoScreenRule(true);
  APP_TraceStartup("QApplication");

  // 3. GUI thread id
  APP_GuiThreadId = QThread::currentThreadId();
  APP_TraceStartup("APP_GuiThreadId");

  // 4. message catalogue
  MSG_Init();
  APP_TraceStartup("MSG_Init");

  // 5. start-up options
  APP_CmdLineOptions = ParseCommandLine();
  APP_TraceStartup("ParseCommandLine");

  // 6. start-up directory
  APP_StartupDir = QDir::currentPath();
  // The project, program and probe script files named on the command line,
  // from the folder the program was started in (the project then made or
  // updated names them wherever it lies).
  APP_CmdLineOptions.projectFile = APP_FromStartupDir(APP_CmdLineOptions.projectFile);
  APP_CmdLineOptions.programFile = APP_FromStartupDir(APP_CmdLineOptions.programFile);
  APP_CmdLineOptions.probeScriptFile = APP_FromStartupDir(APP_CmdLineOptions.probeScriptFile);
  for (QString& folder : APP_CmdLineOptions.trustedFolders) folder = APP_FromStartupDir(folder);
  APP_TraceStartup("APP_StartupDir");

  // 7. application log
  if (const char* logPath = APP_GetLogFilePath()) VxFile::OpenLogFile(VxFile::LOG_SLOT_APP, logPath);
  APP_TraceStartup("OpenLogFile");

  // 8. time-stamp log (read-write, truncate, text)
  if (const char* tsPath = APP_GetTimestampLogPath()) VxFile::OpenLogFile(VxFile::LOG_SLOT_TIMESTAMP, tsPath);
  APP_TraceStartup("OpenTimestampLog");

  // 9. application font
  GUI_SetFont(FONT_APP, GUI_GetAppDefaultFont(), false);
  APP_TraceStartup("GUI_SetFont");

  // 9a. the program the start-up project opens, read while the window is
  // made (after the fonts, which a read beside would slow more than it
  // gains); the project's open takes it, or drops it (another file, a file
  // changed since). What the start-up leaves is dropped once it is over.
  const QString program = APP_StartupProgramGuess(APP_GetArguments(), APP_CmdLineOptions);
  if (!program.isEmpty()) ELFAPI_Prefetch(QFile::encodeName(program).constData());
  APP_TraceStartup("ELFAPI_Prefetch");

  // 10. target-data cache
  CDeviceDataManager::Instance();
  APP_TraceStartup("CDeviceDataManager::Instance");

  // 11. automation task on a thread of its own
  CAutomationTask* task = CAutomationTask::Instance();
  APP_TraceStartup("CAutomationTask::Instance");
  // Lines that clients send while the program starts wait until the start-up
  // is over (below).
  task->HoldLines(true);
  QThread* taskThread = new QThread();
  task->moveToThread(taskThread);
  QObject::connect(taskThread, &QThread::started, task, &CAutomationTask::Init);
  QObject::connect(taskThread, &QThread::started, task, [] { APP_TraceStartup("CAutomationTask::Init"); });
  QObject::connect(app, &QCoreApplication::aboutToQuit, task, &CAutomationTask::Quit);
  QObject::connect(app, &QCoreApplication::aboutToQuit, task, [] { APP_TraceStartup("CAutomationTask::Quit"); });
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
    ELFAPI_DropPrefetch();
    SYS_MEM_EndHeapAhead();
  });
  QObject::connect(taskThread, &QThread::finished, taskThread, &QObject::deleteLater);
  taskThread->start(QThread::InheritPriority);

  // 12. main window and console
  CMainWindow* mainWindow = GetMainWindow();
  APP_TraceStartup("CMainWindow::CMainWindow");
  // The start-up is over once the shown window has chosen its project, the
  // project it opens has loaded, and the GUI thread waits for events: the
  // held lines run from then on, never in the middle of that load (whose
  // waits let events run). The task looks at them at once.
  QObject::connect(mainWindow, &CMainWindow::InitComplete, mainWindow, [task] {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    auto* once = new QMetaObject::Connection;
    *once = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [task, once] {
      const CProject* project = CProject::Instance();
      if (project->PendingOpenCount() > 0 || project->IsLoading()) return;
      QObject::disconnect(*once);
      delete once;
      ELFAPI_DropPrefetch();
      SYS_MEM_EndHeapAhead();
      task->HoldLines(false);
      QMetaObject::invokeMethod(task, &CAutomationTask::HandleStateMachine, Qt::QueuedConnection);
    });
  }, Qt::DirectConnection);
  // Connected after the main window's own quit sequence, so it reports
  // that sequence as done.
  QObject::connect(app, &QCoreApplication::aboutToQuit, mainWindow, [] { APP_TraceStartup("CMainWindow::OnAboutToQuit"); });
  CAppConsole* console = CAppConsole::Instance();
  APP_TraceStartup("CAppConsole::Instance");
  if (APP_CmdLineOptions.debug) {
    console->Open();
    APP_TraceStartup("CAppConsole::Open");
  } else {
    console->Detach();
    APP_TraceStartup("CAppConsole::Detach");
  }

  // 13. Qt messages into the log
  qInstallMessageHandler(LOG_QtMessageHandler);
  APP_TraceStartup("qInstallMessageHandler");

  // 14. show and run
  APP_TraceStartup("CMainWindow::show");
  mainWindow->show();
  APP_TraceStartup("exec");
  const int exitCode = app->exec();
  APP_TraceStartup("exec returned");

  // The task's Quit() was queued at about-to-quit; one more tick closes its
  // sockets, then its thread ends.
  QMetaObject::invokeMethod(task, [task, taskThread] {
    task->HandleStateMachine();
    taskThread->quit();
  }, Qt::QueuedConnection);
  taskThread->wait(5000);

  // Shut-down
  APP_TraceStartup("CMainWindow::~CMainWindow");
  DestroyMainWindow();
  CFG_Save();
  APP_TraceStartup("CFG_Save");
  // A device thread stuck in a probe call is left behind: the process ends
  // without tearing down what that thread may still touch.
  if (const CDevice* device = CDevice::Instance(); device && device->isRunning()) {
    APP_TraceStartup("device thread left running");
    fflush(nullptr);
    std::_Exit(exitCode);
  }
  qInstallMessageHandler(nullptr);
  APP_UninstallCrashHandler();
  APP_TraceStartup("APP_UninstallCrashHandler");
  delete app;
  APP_TraceStartup("QApplication destroyed");
  return exitCode;
}
