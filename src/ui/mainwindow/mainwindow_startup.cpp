// mainwindow_startup.cpp: the start-up continuation that runs once the
// main window is on screen: start-up log lines, window state, the wiring of
// every window, the GUI-ready announcement and the choice of the first
// project.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/probelib.h"
#include "device/vexo_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "project/sysvar.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/startup_ask.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/style.h"

#include <QAction>
#include <algorithm>

// The action names no command record carries, without the main window's own
// dialog and folder actions (which run no command).
QStringList MW_UnlinkedActionNames(const QObject* mainWindow);

void (*CMainWindow::StartupChoiceHook)(const char* choice, const QString& argument) = nullptr;
bool MW_AskAtStartup = true;

namespace {

// Command ids the continuation runs.

// Information to standard output and the log file, only where one of them
// is switched on (the debug option, a log file).
constexpr U32 _FILE_AND_STDOUT = MSG_INFO | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_SRC_GUI;

QString _DesktopInfoText() {
  QString text = QStringLiteral("Desktop Screen Info:");
  const QList<QScreen*> screens = QGuiApplication::screens();
  const int primary = screens.indexOf(QGuiApplication::primaryScreen());
  const bool isVirtual = !screens.isEmpty() && screens.first()->virtualSiblings().size() > 1;
  text += QStringLiteral("\n  Primary screen: %1\n  Virtual desktop: %2").arg(primary).arg(isVirtual ? 1 : 0);
  for (int i = 0; i < screens.size(); i++) {
    const QRect g = screens[i]->geometry();
    text += QStringLiteral("\n  Screen %1: x=%2, y=%3, w=%4, h=%5").arg(i).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
  }
  return text;
}

}  // namespace

void CMainWindow::OnWindowShown() {
  // A window closed before its continuation ran is on its way out: showing
  // it again would cancel the quit that its close started.
  if (continuationDone || GUI_ShuttingDown) return;
  continuationDone = true;
  LogStartupInfo();
  RestoreWindowState(savedFullScreen, savedMaximized, true);
  EnsureFullyVisible();
  RestoreTableHeaderStates();
  ApplySeparatorStyle();
  if (isFullScreen())
    m_LastWindowState = 4;
  else if (isMaximized())
    m_LastWindowState = 2;
  else if (isMinimized())
    m_LastWindowState = 1;
  else if (m_LastWindowState != 32)
    m_LastWindowState = 0;
  LogProbeLibraryPath();
  LOG_GuiFileOnly(_DesktopInfoText());
  const QList<CWindow*> all = windows;
  for (CWindow* w : all) ConnectWindow(w, true);
  connect(this, SIGNAL(UserPreferenceEdited(int,I64)), this, SLOT(OnUserPreferenceChanged(int,I64)));
  GUI_InitComplete = true;
  emit InitComplete();
  if (const auto create = MW_GetWindowCalls().createSemihost) create(this);
  // On a platform without a screen nobody can answer a modal question.
  ChooseProject(APP_GetArguments(), APP_CmdLineOptions,
                MW_AskAtStartup && QGuiApplication::platformName() != QLatin1String("offscreen"));
  for (const QString& name : MW_UnlinkedActionNames(this))
    qWarning("Unknown GUI action could not be linked: %s", qPrintable(name));
}

// The main window's own dialog and folder actions run no command; any other
// action whose name no command record carries is reported, sorted.
QStringList MW_UnlinkedActionNames(const QObject* mainWindow) {
  QStringList names;
  for (const QString& name : CMD_UnboundActionNames())
    if (!mainWindow || !mainWindow->findChild<QAction*>(name, Qt::FindDirectChildrenOnly)) names.append(name);
  std::sort(names.begin(), names.end());
  return names;
}

void CMainWindow::LogStartupInfo() {
  LOG_GuiInfo(APP_GetTitle(true, true, true));
  const QString built = QStringLiteral("Build time: ") + APP_GetBuildDate() + ' ' + QStringLiteral(__TIME__);
  LOG_WriteIfRouted(built.toUtf8().constData(), _FILE_AND_STDOUT);
  const QStringList args = APP_GetArguments();
  if (!args.isEmpty()) {
    const QString line = QStringLiteral("CLI Parameters:") + ' ' + args.join(' ');
    LOG_WriteIfRouted(line.toUtf8().constData(), _FILE_AND_STDOUT);
  }
}

// A style that draws the dock separators invisibly gets a 1-pixel line in
// the palette's dark colour; the console dock is the sample widget.
void CMainWindow::ApplySeparatorStyle() {
  QWidget* sample = ui.dockWidgetConsole;
  if (!sample) return;
  QImage image(3, 3, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QStyleOptionFrame option;
    option.initFrom(sample);
    option.rect = image.rect();
    sample->style()->drawPrimitive(QStyle::PE_IndicatorDockWidgetResizeHandle, &option, &painter, sample);
  }
  const QRgb centre = image.pixel(1, 1);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++)
      if (image.pixel(x, y) != centre) return;
  const QColor colour = palette().color(QPalette::Dark).lighter(115);
  setStyleSheet(styleSheet() + '\n' + QStringLiteral("QMainWindow::separator:vertical {background: ") + colour.name() +
                QStringLiteral("; width: 1px; height: 1px;}"));
}

void CMainWindow::LogProbeLibraryPath() {
  if (!consoleWindow) return;
  PROBELIB_LoadOptional();
  char path[2048];
  if (PROBELIB_GetModulePath(VEXO_LIB_FILE_NAME, path, int(sizeof path)) > 0)
    LOG_GuiInfo(QStringLiteral("Vexo software found at: ") + QString::fromUtf8(path));
  else
    LOG_GuiInfo(QStringLiteral("Vexo software not found"));
}

// File.Open through the command table, as if the user had chosen it; a
// project that cannot be opened leaves the window as it is and says why.
static void _OpenProject(const QString& path) {
  if (CMainWindow::StartupChoiceHook) CMainWindow::StartupChoiceHook("File.Open", path);
  if (CMD_Execute(CMD_FILE_OPEN, {path}) >= 0) return;
  QString why = CMD_GetError(CMD_FILE_OPEN);
  if (why.isEmpty()) why = QStringLiteral("the command could not run");
  LOG_GuiWarning(QStringLiteral("The project %1 could not be opened: %2").arg(path, why));
}

void CMainWindow::ChooseProject(const QStringList& args, const CMDLINE_OPTIONS& options, bool askUser) {
  // Files named on the command line are the shell's: relative to the folder
  // the program started in, not to a project's search paths.
  const QString first = APP_FromStartupDir(APP_GetFileArgument(args));
  const QString projectFile = APP_FromStartupDir(options.projectFile);
  auto note = [](const char* choice) {
    if (StartupChoiceHook) StartupChoiceHook(choice, QString());
  };
  if (!first.isEmpty() && VxFile::MatchesFilter(first, QStringLiteral("*.vxdebug"))) {
    _OpenProject(first);
  } else if (args.size() == 2 && !projectFile.isEmpty()) {
    _OpenProject(projectFile);
  } else if (!projectFile.isEmpty() && VxFile::FileExists(projectFile)) {
    note("UpdateProjectFromCmdLine");
    UpdateProjectFromCmdLine();
  } else if (!options.device.isEmpty()) {
    note("CreateProjectFromCmdLine");
    CreateProjectFromCmdLine();
  } else if (STATE_Session()->recentProjects.isEmpty()) {
    note("NewProjectWizard");
    OnActionFileNewProjectTriggered();
    if (askUser) OnActionFileNewProjectWizardTriggered();
  } else if (SYSVAR_GetValueByIndex(PREF_START_WITH_MOST_RECENT_PROJ) != 0) {
    _OpenProject(STATE_Session()->recentProjects.first());
  } else {
    note("WelcomeScreen");
    QString path;
    int choice = -1;
    const auto run = MW_GetWindowCalls().runWelcomeScreen;
    if (run && askUser) choice = run(this, STATE_Session()->recentProjects, GUI_GetFont(FONT_APP), &path);
    switch (choice) {
      case 0: CMD_Execute(CMD_FILE_NEW_PROJECT); break;
      case 1:
        OnActionFileNewProjectTriggered();
        CMD_Execute(CMD_FILE_NEW_PROJECT_WIZARD);
        break;
      case 2: ShowOpenProjectDialog(); break;
      case 3: _OpenProject(path); break;
      default: break;  // closed without a choice
    }
  }
}
