// Menu entries of the real main window that hand work to the desktop or
// write files: each does what it says, and where it cannot it says so
// rather than nothing, and never reports a failure after a success.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "common/log_capture.h"
#include "handlers_env.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"

namespace {

QString g_menuSavePath;  // what the save-file question answers

// Records the addresses the desktop was asked to open.
class MenuUrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

QAction* MenuAction(const char* name) {
  return handlers::Window()->findChild<QAction*>(QString::fromLatin1(name));
}

// Triggers an entry as a click does (enabled for the click) and returns
// what the console printed and the log wrote meanwhile.
QStringList MenuTrigger(const char* name) {
  QAction* a = MenuAction(name);
  EXPECT_NE(a, nullptr) << name;
  if (!a) return {};
  handlers::TakePrinted();
  TEST_LogCapture log;
  a->setEnabled(true);
  a->trigger();
  QCoreApplication::processEvents();
  return handlers::TakePrinted() + QString::fromStdString(log.Text()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class MenuOutcomes : public handlers::SimSession {
 protected:
  void TearDown() override {
    SimSession::TearDown();
    GUI_SaveFileNameHook = nullptr;
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    if (!savedPath_.isNull()) qputenv("PATH", savedPath_);
  }
  // No program on the search path: the desktop has nothing to open with.
  void WithoutDesktopOpener() {
    savedPath_ = qgetenv("PATH");
    qputenv("PATH", empty_.path().toLocal8Bit());
  }
  QByteArray savedPath_;
  QTemporaryDir empty_;
};

TEST_F(MenuOutcomes, SampleExportsWriteTheFileAndReportOnlyTheirOwnOutcome) {
  GUI_SaveFileNameHook = [](const QString&, const QString&) { return g_menuSavePath; };
  const struct {
    const char* action;
    const char* file;
  } cases[] = {{"actionExportDataGraphsDlg", "data_graphs.csv"}, {"actionExportPowerGraphsDlg", "power_graphs.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    g_menuSavePath = handlers::TempDir() + QLatin1Char('/') + QLatin1String(c.file);
    QFile::remove(g_menuSavePath);
    const QStringList printed = MenuTrigger(c.action);
    const QString all = printed.join(QLatin1Char('|'));
    EXPECT_FALSE(all.contains(QStringLiteral("not supported"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("rror"))) << all.toStdString();
    ASSERT_TRUE(QFileInfo(g_menuSavePath).isFile()) << all.toStdString();
    QFile f(g_menuSavePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readLine().trimmed().isEmpty()) << "the table's column titles";
  }
  // The power window's own export (its context menu) writes the same table.
  const QString own = handlers::TempDir() + QStringLiteral("/power_window.csv");
  QFile::remove(own);
  const handlers::RUN run = handlers::Console(QStringLiteral("Window.Export (\"Power Sampling\", \"%1\")").arg(own));
  EXPECT_EQ(run.result, 0) << run.lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(QFileInfo(own).isFile());
}

// A list window that is hidden fills itself for a newly opened program
// only when it is next shown. Its export is the list it would show then:
// the open program's rows, not nothing and not the earlier program's.
TEST_F(MenuOutcomes, HiddenListWindowsExportTheOpenProgramsRows) {
  const QString demo = QString::fromStdString(elf);
  const QString other = QString::fromStdString(handlers::Fixture("args_cm3", ".elf"));
  struct CASE {
    const char* window;
    const char* otherRow;  // a row of the other program only
    const char* demoRow;   // a row of the demo program only
  };
  const CASE cases[] = {
      {"Global Data", "g_arg_calls", "g_loop_counter"},
      {"Functions", "args_capture", "calc_factorial"},
      {"Code Profile", "args_capture", "calc_factorial"},
  };
  const QString dir = handlers::TempDir();
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.window);
    const QString name = QString::fromLatin1(c.window);
    const bool wasOpen = handlers::Window()->FindWindowByName(name, true) != nullptr;
    handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(demo));
    // Shown once with the demo program, so it holds the demo's rows.
    handlers::Console(QStringLiteral("Window.Show (\"%1\")").arg(name));
    QCoreApplication::processEvents();
    handlers::Console(QStringLiteral("Window.Close (\"%1\")").arg(name));
    ASSERT_EQ(handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(other)).result, 0);
    const QString path = dir + QStringLiteral("/hidden_") + QString(name).replace(' ', '_') + QStringLiteral(".csv");
    QFile::remove(path);
    const handlers::RUN run = handlers::Console(QStringLiteral("Window.Export (\"%1\", \"%2\")").arg(name, path));
    EXPECT_EQ(run.result, 0) << run.lines.join(QLatin1Char('|')).toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "no file written";
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains(c.otherRow)) << text.left(400).toStdString();
    EXPECT_FALSE(text.contains(c.demoRow)) << text.left(400).toStdString();
    // The layout as the test found it, for the next test of the process.
    if (wasOpen) handlers::Console(QStringLiteral("Window.Show (\"%1\")").arg(name));
  }
  handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(demo));
}

// The folder entries, the release notes and the probe's control panel hand
// their place to the desktop: the right one, or a line saying why not.
TEST_F(MenuOutcomes, DesktopEntriesOpenTheirPlaceOrSayWhyNot) {
  MenuUrlRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
  const QString program = CProject::Instance()->GetProgramFile();
  ASSERT_FALSE(program.isEmpty());
  struct FOLDER {
    const char* action;
    QString folder;
  };
  const QList<FOLDER> folders = {
      {"actionFileOpenProgramFolder", QFileInfo(program).absolutePath()},
      {"actionFileOpenZeltaFolder", QDir(QCoreApplication::applicationDirPath()).canonicalPath()},
  };
  // A project not yet saved has no folder: the entry says so.
  const QString project = SCR_GetProjectFilePath();
  if (project.isEmpty()) {
    const QString said = MenuTrigger("actionFileOpenProjectFolder").join(QLatin1Char('|'));
    EXPECT_TRUE(said.contains(QStringLiteral("There is no project folder to open"))) << said.toStdString();
  }
  for (const FOLDER& c : folders) {
    recorder.urls.clear();
    const QStringList printed = MenuTrigger(c.action);
    ASSERT_EQ(recorder.urls.size(), 1) << c.action << " " << printed.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(recorder.urls[0].toLocalFile(), c.folder) << c.action;
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

  WithoutDesktopOpener();
  for (const FOLDER& c : folders) {
    const QString said = MenuTrigger(c.action).join(QLatin1Char('|'));
    EXPECT_TRUE(said.contains(QStringLiteral("no program to open it with"))) << c.action << ": " << said.toStdString();
    EXPECT_TRUE(said.contains(c.folder)) << said.toStdString();
  }
  // The release notes: opened, or "file not found" where the installation
  // has none; never nothing.
  const QString notes = MenuTrigger("actionHelpReleaseNotes").join(QLatin1Char('|'));
  EXPECT_TRUE(notes.contains(QStringLiteral("no program to open it with")) ||
              notes.contains(QStringLiteral("file not found")))
      << notes.toStdString();
  // The probe's web control panel: an error naming it, not silence.
  const handlers::RUN panel = handlers::Console(QStringLiteral("Window.Show (\"Vexo Control Panel\")"));
  const QString panelSaid = panel.lines.join(QLatin1Char('|'));
  EXPECT_NE(panel.result, 0);
  EXPECT_TRUE(panelSaid.contains(QStringLiteral("Could not open the Vexo Control Panel http://")) ||
              panelSaid.contains(QStringLiteral("Vexo Control Panel is not available")))
      << panelSaid.toStdString();
}

// Qt's warnings while a piece of work runs.
QStringList g_qtWarnings;
void MenuRecordQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_qtWarnings << text; }

// What a project load did at start-up and does at each load without a
// target: the split buttons draw without asking for a nameless file, and
// the vector catch, which only a connected target takes, logs no failure.
TEST(LoadLogs, NoFailureLinesWithoutATarget) {
  ASSERT_FALSE(GetDevice()->IsConnected());
  g_qtWarnings.clear();
  QtMessageHandler previous = qInstallMessageHandler(MenuRecordQtMessage);
  int buttons = 0;
  for (QToolButton* b : handlers::Window()->findChildren<QToolButton*>())
    if (b->objectName().endsWith(QLatin1String("Menu")) && b->popupMode() == QToolButton::InstantPopup) {
      b->setStyleSheet(b->styleSheet());  // a fresh look, as a first paint has it
      b->grab();
      buttons++;
    }
  qInstallMessageHandler(previous);
  EXPECT_GE(buttons, 2) << "the reset and connect split buttons";
  EXPECT_FALSE(g_qtWarnings.join(QLatin1Char('|')).contains(QStringLiteral("No file name specified")))
      << g_qtWarnings.join(QLatin1Char('|')).toStdString();

  TEST_LogCapture log;
  handlers::Console(QStringLiteral("Break.SetVectorCatch (0x1)"));
  handlers::ConfigChanges();  // every posted device job has run
  EXPECT_EQ(log.Count("CORE API call failed"), 0) << log.Text();
  handlers::Console(QStringLiteral("Break.SetVectorCatch (0)"));
  handlers::ConfigChanges();
}

// The load diagnostics name the file that was loaded, not what the load
// dialog's path box last held when a user cancelled it.
QString g_shownDiagnostics;
class SnapshotDiagnostics : public handlers::SimSession {
 protected:
  void TearDown() override {
    CSnapshotDialog::ExecHook = nullptr;
    CWarningsDialog::ExecHook = nullptr;
    SimSession::TearDown();
  }
};

TEST_F(SnapshotDiagnostics, NameTheLoadedFile) {
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  const QString whole = handlers::TempDir() + QStringLiteral("/diagnosed.vxsnap");
  QFile::remove(whole);
  // Flash that no longer holds the program: the load lists a diagnostic.
  const U64 at = Nm("main") & ~3ull;
  handlers::Console(QStringLiteral("Target.WriteU32 (0x%1, 0x12345678)").arg(at, 0, 16));
  const handlers::RUN saved = handlers::Console(QStringLiteral("Debug.SaveSnapshot (\"%1\")").arg(whole));
  ASSERT_EQ(saved.result, 1) << saved.lines.join(QLatin1Char('|')).toStdString();
  Stop();

  // A path typed into the dialog, then cancelled.
  CSnapshotDialog::ExecHook = [](CSnapshotDialog* d) {
    d->editBoxFile->setText(QStringLiteral("/typed/and/cancelled.vxsnap"));
    return 0;
  };
  handlers::Console(QStringLiteral("Debug.LoadSnapshot ()"));
  g_shownDiagnostics.clear();
  CWarningsDialog::ExecHook = [](CWarningsDialog* d) {
    g_shownDiagnostics = d->labelWarnings->text();
    return 0;
  };
  handlers::Console(QStringLiteral("Debug.LoadSnapshot \"%1\"").arg(whole));
  EXPECT_TRUE(g_shownDiagnostics.contains(whole)) << g_shownDiagnostics.toStdString();
  EXPECT_FALSE(g_shownDiagnostics.contains(QStringLiteral("cancelled"))) << g_shownDiagnostics.toStdString();
}

}  // namespace

#include "menu_outcomes_test.moc"
