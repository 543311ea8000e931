// The start-up continuation: the choice of the first project, the start-up
// log lines with the probe library, and the dock separator style.
#include <QFile>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QMessageBox>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "common/log_capture.h"
#include "device/probelib.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "mainwindow_env.h"
#include "project/sysvar.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"

namespace {

QStringList _choices;

void _Record(const char* choice, const QString& argument) {
  _choices << (argument.isEmpty() ? QString(choice) : QString(choice) + ' ' + argument);
}

// A style whose dock separator leaves the image untouched, or paints it.
class TestStyle : public QProxyStyle {
 public:
  explicit TestStyle(bool draws) : QProxyStyle(QStyleFactory::create("Fusion")), m_draws(draws) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorDockWidgetResizeHandle) {
      if (m_draws) painter->fillRect(QRect(0, 0, 1, 3), Qt::black);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  bool m_draws;
};

}  // namespace

TEST(MainWindowStartup, FirstProjectChoice) {
  CMainWindow* w = TEST_MainWindow();
  QTemporaryDir dir;
  const QString existing = dir.filePath("there.vxdebug");
  QFile f(existing);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  struct Case {
    const char* what;
    QStringList args;
    QString project;
    QString device;
    QStringList recent;
    int startWithRecent;
    QString expected;
  } cases[] = {
      {"project file in capitals", {"/p/Demo.VXDEBUG"}, "", "", {}, 0, "File.Open /p/Demo.VXDEBUG"},
      // Options and the file in any order; an option's value is never the file.
      {"options before the file", {"-port", "19300", "-logfile", "z.log", "/p/d.vxdebug"}, "", "", {}, 0,
       "File.Open /p/d.vxdebug"},
      {"options around the file", {"-if", "SWD", "/p/d.vxdebug", "-port", "19300"}, "", "", {}, 0,
       "File.Open /p/d.vxdebug"},
      {"after an option without value", {"-debug", "/p/d.vxdebug", "-loginterval", "0"}, "", "", {}, 0,
       "File.Open /p/d.vxdebug"},
      {"file first", {"/p/d.vxdebug", "-port", "19300"}, "", "", {}, 0, "File.Open /p/d.vxdebug"},
      {"a value that looks like a project", {"-logfile", "/p/log.vxdebug"}, "", "", {}, 0, "NewProjectWizard"},
      {"project option alone", {"-project", "/p/x.vxdebug"}, "/p/x.vxdebug", "", {}, 0, "File.Open /p/x.vxdebug"},
      // Relative names are the shell's: from the folder the program started in.
      {"a relative file", {"sub/../d.vxdebug"}, "", "", {}, 0, "File.Open /start/d.vxdebug"},
      {"a relative project option", {"-project", "p/x.vxdebug"}, "p/x.vxdebug", "", {}, 0,
       "File.Open /start/p/x.vxdebug"},
      {"options with the file", {"-project", existing, "-device", "D"}, existing, "D", {}, 0,
       "UpdateProjectFromCmdLine"},
      {"options without the file", {"-project", "/no/y.vxdebug", "-device", "D"}, "/no/y.vxdebug", "D", {}, 0,
       "CreateProjectFromCmdLine"},
      {"a device", {"-device", "D"}, "", "D", {"/r/a.vxdebug"}, 1, "CreateProjectFromCmdLine"},
      {"no recents", {}, "", "", {}, 1, "NewProjectWizard"},
      {"recents and the preference", {}, "", "", {"/r/a.vxdebug", "/r/b.vxdebug"}, 1, "File.Open /r/a.vxdebug"},
      {"recents without it", {}, "", "", {"/r/a.vxdebug"}, 0, "WelcomeScreen"},
  };
  const QStringList recent = STATE_Session()->recentProjects;
  const I64 pref = SYSVAR_GetValueByIndex(PREF_START_WITH_MOST_RECENT_PROJ);
  const QList<QWidget*> shownBefore = QApplication::topLevelWidgets();
  CMainWindow::StartupChoiceHook = _Record;
  const QString startDir = APP_StartupDir;
  APP_StartupDir = "/start";
  for (const Case& c : cases) {
    _choices.clear();
    CMDLINE_OPTIONS options;
    options.projectFile = c.project;
    options.device = c.device;
    STATE_Session()->recentProjects = c.recent;
    SYSVAR_SetValue(SYSVAR_GetByIndex(PREF_START_WITH_MOST_RECENT_PROJ), (U64)c.startWithRecent);
    w->ChooseProject(c.args, options, false);  // the choice only: nobody answers a wizard here
    EXPECT_EQ(_choices, QStringList{c.expected}) << c.what;
  }
  CMainWindow::StartupChoiceHook = nullptr;
  APP_StartupDir = startDir;
  STATE_Session()->recentProjects = recent;
  SYSVAR_SetValue(SYSVAR_GetByIndex(PREF_START_WITH_MOST_RECENT_PROJ), (U64)pref);
  // The device lookups of the command-line projects load the probe
  // library; the box that reports its failure (once, from the event loop)
  // is closed here, not left open over the later tests.
  QCoreApplication::sendPostedEvents();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!shownBefore.contains(top) && top->isVisible() && qobject_cast<QMessageBox*>(top)) top->close();
}

TEST(MainWindowStartup, ProjectThatCannotOpenIsReported) {
  CMainWindow* w = TEST_MainWindow();
  TEST_LogCapture log;
  w->ChooseProject({"/p/missing.vxdebug"}, CMDLINE_OPTIONS());
  EXPECT_EQ(log.Count("The project /p/missing.vxdebug could not be opened: File not found."), 1)
      << log.Text();
  EXPECT_TRUE(w->isVisible());
}

TEST(MainWindowStartup, StartupLinesNameTheProbeLibrary) {
  CMainWindow* w = TEST_MainWindow();
  {
    TEST_LogCapture log;
    w->LogStartupInfo();
    EXPECT_EQ(log.Count("MARVEK Zelta - The Vexo Debugger V3.40d"), 1) << log.Text();
    EXPECT_EQ(log.Count("Build time: "), 1) << log.Text();
  }
  PROBELIB_ResetForTest(ZELTA_BIN_DIR);
  // The binding found as the program finds it again at the end: the later
  // tests of the process load the library where the process would.
  struct REBIND {
    ~REBIND() { PROBELIB_ResetForTest(nullptr); }
  } rebind;
  TEST_LogCapture log;
  w->LogProbeLibraryPath();
  char path[2048];
  ASSERT_GT(PROBELIB_GetModulePath("libVexo_x64.so", path, int(sizeof path)), 0);
  EXPECT_EQ(log.Count(std::string("Vexo software found at: ") + path + "\n"), 1) << log.Text();
  EXPECT_TRUE(QFile::exists(QString::fromUtf8(path)));
}

TEST(MainWindowStartup, SeparatorLineOnlyWhereTheStyleDrawsNone) {
  CMainWindow* w = TEST_MainWindow();
  const QString sheet = w->styleSheet();
  QWidget* sample = w->ui.dockWidgetConsole;
  QStyle* old = sample->style();
  // The dock's children may keep the style after it is restored: the test
  // styles live as long as the process.
  static TestStyle* drawing = new TestStyle(true);
  static TestStyle* invisible = new TestStyle(false);
  sample->setStyle(drawing);
  w->ApplySeparatorStyle();
  EXPECT_EQ(w->styleSheet(), sheet);
  sample->setStyle(invisible);
  w->ApplySeparatorStyle();
  const QString added = w->styleSheet().mid(sheet.size());
  EXPECT_TRUE(added.startsWith("\nQMainWindow::separator:vertical {background: #")) << added.toStdString();
  EXPECT_TRUE(added.endsWith("; width: 1px; height: 1px;}")) << added.toStdString();
  sample->setStyle(old);
  w->setStyleSheet(sheet);
}

// The first start lays the window out and paints it once, at the size it
// keeps: a window larger than the screen (the form's size is larger than
// the offscreen screen) comes within the screen's free area before it is
// shown, not after its first paint.
TEST(MainWindowStartup, FirstPaintIsAtTheSizeTheWindowKeeps) {
  const TEST_FIRST_START& first = TEST_FirstStart();
  ASSERT_FALSE(first.paintedSize.isEmpty());
  EXPECT_TRUE(first.availableArea.contains(first.keptFrame))
      << first.keptFrame.width() << "x" << first.keptFrame.height() << " on " << first.availableArea.width() << "x"
      << first.availableArea.height();
  EXPECT_EQ(first.paintedSize, first.keptSize);
}
