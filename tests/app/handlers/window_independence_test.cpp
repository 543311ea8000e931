// Commands in the real main window do not depend on whether a window was
// ever made: every command of the command table has the same enabled state
// in a session where no debug window was shown as after every window was
// shown, and the commands that change the profile, coverage and sampling
// state have the same effect either way; a project's AfterTargetConnect
// that calls Profile.Exclude works at connect; a window's own user-file
// values read back without a warning.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <cstring>
#include <functional>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/instcache.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "project/userfile.h"
#include "script/scrhost.h"
#include "state/dsampexprs.h"
#include "state/profilefilters.h"
#include "state/watchlists.h"
#include "trace/itrace.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/inputdialog.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"
#include "ui/windows/symbols/watchmodel.h"
#include "ui/windows/symbols/watchwindow.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"

namespace {

// The warnings Qt's message handler got while one lives.
QStringList* _WiWarnings = nullptr;
struct WI_WarningCapture {
  QStringList lines;
  QtMessageHandler previous;
  WI_WarningCapture() {
    _WiWarnings = &lines;
    previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      if (_WiWarnings) _WiWarnings->append(text);
    });
  }
  ~WI_WarningCapture() {
    qInstallMessageHandler(previous);
    _WiWarnings = nullptr;
  }
};

// The enabled state of every command of the table that a console line, a
// script or the socket can name, as a console line finds it (the markers
// refreshed from the session first). The records without a name are a
// window's own menu entries, which exist only with it.
std::vector<bool> _WiEnabledStates() {
  std::vector<bool> out(CMD_NUM_COMMANDS);
  for (I32 id = 0; id < CMD_NUM_COMMANDS; id++) out[id] = !CMD_GetName(id).isEmpty() && CMD_IsEnabledNow(id);
  return out;
}

// What a command line did: its console lines and result, and the profile
// and sampling state it left.
struct WI_EFFECT {
  QStringList lines;
  I64 result = 0;
  QStringList load, coverage, history, sampled;
  I64 syncWithCode = 0;
  bool operator==(const WI_EFFECT& o) const {
    return lines == o.lines && result == o.result && load == o.load && coverage == o.coverage &&
           history == o.history && sampled == o.sampled && syncWithCode == o.syncWithCode;
  }
};

QStringList _WiFilters(int kind) {
  QStringList out;
  for (const STATE_PROFILE_FILTER& f : CProfileFilterState::Instance()->Filters(kind))
    out << (f.include ? QStringLiteral("+") : QStringLiteral("-")) + f.pattern;
  return out;
}

// The state the commands change, emptied, so that each line starts alike.
void _WiClearState() {
  CProfileFilterState::Instance()->Clear();
  CDataSampler::Instance()->ClearExpressions();
}

WI_EFFECT _WiRun(const QString& line) {
  _WiClearState();
  WI_EFFECT e;
  const handlers::RUN r = handlers::Console(line);
  e.lines = r.lines;
  e.result = r.result;
  e.load = _WiFilters(STATE_FILTER_LOAD);
  e.coverage = _WiFilters(STATE_FILTER_COVERAGE);
  e.history = CProfileFilterState::Instance()->History();
  e.sampled = CDataSamplingExpressions::Instance()->Texts();
  e.syncWithCode = APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE);
  _WiClearState();
  return e;
}

const char* const _WiEffectLines[] = {
    "Profile.Exclude (\"__*\")",   "Profile.Include (\"main\")",  "Profile.Reset ()",
    "Coverage.Exclude (\"main\")", "Coverage.Include (\"main\")", "Coverage.ExcludeNOPs ()",
    "DataGraph.Add (\"g_accumulator\")", "Trace.SetSyncWithCode (0)",  "Trace.SetSyncWithCode (1)",
};

class WindowIndependence : public handlers::SimSession {
 protected:
  explicit WindowIndependence(const char* fixture = "demo_cm3_O0_dw5") : SimSession(fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    handlers::SetForceEnabled(false);
    for (QDockWidget* d : handlers::Window()->findChildren<QDockWidget*>())
      if (d->isVisible()) shown << d;
    layout = handlers::Window()->saveState();
  }
  void TearDown() override {
    handlers::SetForceEnabled(true);
    _WiClearState();
    // The docks this test showed go again, also those of windows it made:
    // the next test meets the main window as it was.
    for (QDockWidget* d : handlers::Window()->findChildren<QDockWidget*>())
      if (!shown.contains(d)) d->hide();
    handlers::Window()->restoreState(layout);
    SimSession::TearDown();
  }
  // Every window of a single-instance kind made and shown.
  static void ShowEveryWindow() {
    CMainWindow* w = handlers::Window();
    for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++)
      if (CWindow* made = w->EnsureWindow(kind)) w->ShowDebugWindow(made, false);
  }
  QList<QDockWidget*> shown;   // visible when the test began
  QByteArray layout;           // the docks' places and sizes then
};

TEST_F(WindowIndependence, EveryCommandIsEnabledAndActsAlikeBeforeAndAfterEveryWindowWasShown) {
  const std::vector<bool> before = _WiEnabledStates();
  std::vector<WI_EFFECT> effectsBefore;
  for (const char* line : _WiEffectLines) effectsBefore.push_back(_WiRun(QString::fromLatin1(line)));
  // The profile and sampling commands run at all without their windows.
  for (size_t i = 0; i < effectsBefore.size(); i++)
    EXPECT_FALSE(effectsBefore[i].lines.join('\n').contains(QStringLiteral("Command disabled"))) << _WiEffectLines[i];
  EXPECT_EQ(effectsBefore[0].load, QStringList{"-__*"});
  EXPECT_EQ(effectsBefore[3].coverage, QStringList{"-main"});
  EXPECT_EQ(effectsBefore[6].sampled, QStringList{"g_accumulator"});
  EXPECT_EQ(effectsBefore[7].syncWithCode, 0);
  EXPECT_EQ(effectsBefore[8].syncWithCode, 1);

  ShowEveryWindow();

  const std::vector<bool> after = _WiEnabledStates();
  QStringList differ;
  for (I32 id = 0; id < CMD_NUM_COMMANDS; id++)
    if (before[id] != after[id])
      differ << CMD_GetName(id) + QString::fromLatin1(before[id] ? " (on, then off)" : " (off, then on)");
  EXPECT_TRUE(differ.isEmpty()) << differ.join(", ").toStdString();
  for (size_t i = 0; i < std::size(_WiEffectLines); i++) {
    const WI_EFFECT now = _WiRun(QString::fromLatin1(_WiEffectLines[i]));
    EXPECT_EQ(now.lines, effectsBefore[i].lines) << _WiEffectLines[i];
    EXPECT_TRUE(now == effectsBefore[i]) << _WiEffectLines[i];
  }
}

// The first window of the memory, watch and SmartView kinds is made when
// first shown or addressed: until then its dock stands, hidden and empty,
// under the window's name; the command that addresses it makes it, runs as
// with a window made at start, and the window shows its outcome, in its
// dock, named and listed as one made at start.
TEST_F(WindowIndependence, TheFirstWindowsOfTheMultiInstanceKindsAreMadeWhenAddressed) {
  struct Case {
    int kind;
    const char* name;
    const char* make;  // the command that addresses the window
    const char* echo;  // its first console line
    std::function<bool(CWindow*)> shows;
  };
  const Case cases[] = {
      {MWK_WATCH, "Watched Data 1", "Watch.Add (\"g_accumulator\")",
       "Window.Add (\"Watched Data 1\", \"g_accumulator\");",
       [](CWindow* w) {
         CWatchWindow* watch = qobject_cast<CWatchWindow*>(w);
         CWatchDataModel* m = watch ? watch->GetWatchModel() : nullptr;
         return m && m->expressions.size() == 1 && m->expressions.at(0).text == QLatin1String("g_accumulator");
       }},
      {MWK_MEMORY, "Memory 1", "Show.Memory (0x20000100)", "Show.Memory (0x20000100);",
       [](CWindow* w) {
         CMemoryWindow* memory = qobject_cast<CMemoryWindow*>(w);
         return memory && memory->GetEditor()->buffer.start <= 0x20000100 &&
                memory->GetDisplayName().startsWith(QLatin1String("Memory 1 @ "));
       }},
      {MWK_SMARTVIEW, "SmartView 1", "Window.Show (\"SmartView 1\")", "Window.Show (\"SmartView 1\");",
       [](CWindow* w) { return w->GetName() == QLatin1String("SmartView 1"); }},
  };
  CMainWindow* w = handlers::Window();
  Start(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<CWindow*>* list = w->GetKindList(c.kind);
    ASSERT_TRUE(list);
    CDockWindow* dock = w->GetKindDock(c.kind);
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->objectName(), QLatin1String(c.name));
    if (!list->isEmpty()) {
      // An earlier test of this process made it.
      EXPECT_EQ(CWindow::FindDockWindow(list->first()), dock);
      continue;
    }
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(qobject_cast<CWindow*>(dock->widget()));
    EXPECT_EQ(w->FindWindow(QLatin1String(c.name), true), nullptr) << "a look for shown windows makes none";
    EXPECT_TRUE(list->isEmpty());
    const handlers::RUN run = handlers::Console(QLatin1String(c.make));
    EXPECT_EQ(run.result, 0) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines.value(0), QLatin1String(c.echo));
    ASSERT_EQ(list->size(), 1);
    if (c.kind == MWK_WATCH) {
      EXPECT_EQ(CWatchListState::Instance()->List(QStringLiteral("Watched Data 1")).size(), 1);
      handlers::Console("Window.Show (\"Watched Data 1\")");
    }
    CWindow* made = list->first();
    EXPECT_EQ(dock->widget(), made);
    EXPECT_EQ(CWindow::FindDockWindow(made), dock);
    EXPECT_EQ(dock->objectName(), QLatin1String(c.name));
    EXPECT_FALSE(dock->isHidden());
    EXPECT_TRUE(w->windows.contains(made));
    EXPECT_EQ(w->FindWindow(QLatin1String(c.name), false), made);
    EXPECT_TRUE(c.shows(made));
    // A new window of the kind comes after it.
    CWindow* second = w->AddWindowForCommand(c.kind);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(list->at(0), made);
    EXPECT_EQ(second->GetName(), w->GetKindName(c.kind, 2));
    if (c.kind == MWK_WATCH) w->RemoveWatchWindow(second);
    else if (c.kind == MWK_MEMORY) w->RemoveMemoryWindow(second);
    else w->RemoveSmartViewWindow(second);
    EXPECT_EQ(list->size(), 1);
  }
  handlers::Console("Window.Clear (\"Watched Data 1\")");
  Stop();
}

// The Watch dialog (View's "Watch...") adds what is typed to the active
// watch window, also when that window was never shown nor made: the dialog
// makes it, as every other watch command does.
TEST_F(WindowIndependence, TheWatchDialogAddsToTheFirstWatchWindowMadeOrNot) {
  CMainWindow* w = handlers::Window();
  const bool madeBefore = !w->watchWindows.isEmpty();
  Start(0);
  int asked = 0;
  struct Hook {
    int (*saved)(CInputDialog*) = CInputDialog::RunHook;
    ~Hook() { CInputDialog::RunHook = saved; }
  } hook;
  static int* askedAt = nullptr;
  askedAt = &asked;
  CInputDialog::RunHook = [](CInputDialog* d) {
    ++*askedAt;
    d->lineEdit->setText(QStringLiteral("g_accumulator"));
    d->done(1);
    return 1;
  };
  QAction* dialog = w->findChild<QAction*>(QStringLiteral("actionWatchDialog"));
  ASSERT_TRUE(dialog);
  dialog->trigger();
  EXPECT_EQ(asked, 1) << (madeBefore ? "made by an earlier test" : "not made before");
  ASSERT_FALSE(w->watchWindows.isEmpty());
  EXPECT_EQ(CWatchListState::Instance()->List(QStringLiteral("Watched Data 1")).size(), 1);
  handlers::Console("Window.Clear (\"Watched Data 1\")");
  Stop();
}

// The session's state the windows show, as a whole.
struct WI_SESSION {
  QStringList load, coverage, history, sampled;
  U64 samples = 0;
  bool operator==(const WI_SESSION& o) const {
    return load == o.load && coverage == o.coverage && history == o.history && sampled == o.sampled &&
           samples == o.samples;
  }
  std::string Text() const {
    return (load.join(' ') + " | " + coverage.join(' ') + " | " + QString::number(history.size()) + " | " +
            sampled.join(' ') + " | " + QString::number(samples))
        .toStdString();
  }
};

WI_SESSION _WiSession() {
  WI_SESSION s;
  s.load = _WiFilters(STATE_FILTER_LOAD);
  s.coverage = _WiFilters(STATE_FILTER_COVERAGE);
  s.history = CProfileFilterState::Instance()->History();
  s.sampled = CDataSamplingExpressions::Instance()->Texts();
  s.samples = DSAMP_GetSampleCount();
  return s;
}

// On a program with trailing NOPs.
class WindowShowIndependence : public WindowIndependence {
 protected:
  WindowShowIndependence() : WindowIndependence("profile_cm3") {}
};

// The program's opening excludes its trailing NOPs from the coverage, in
// the session's filters, with no window made.
TEST_F(WindowShowIndependence, TheProgramsOpeningExcludesItsTrailingNops) {
  _WiClearState();
  const QString program = CProject::Instance()->GetProgramFile();
  handlers::Console(QStringLiteral("File.Open (\"") + program + QStringLiteral("\")"));
  ASSERT_TRUE(handlers::WaitFor([] { return !_WiFilters(STATE_FILTER_COVERAGE).isEmpty(); }))
      << "the trailing NOPs excluded at the program's opening";
  for (const QString& f : _WiFilters(STATE_FILTER_COVERAGE))
    EXPECT_TRUE(f.startsWith(QStringLiteral("-0x"))) << f.toStdString();
}

// The trailing NOPs of a program whose analysis is over leave the coverage
// once every window has taken the program: the exclusion's filter walk lets
// events run, and a paint then would show windows that do not show the
// program yet.
TEST_F(WindowShowIndependence, TheNopsAreExcludedOnceEveryWindowHasTheProgram) {
  const QString open = QStringLiteral("File.Open (\"") + CProject::Instance()->GetProgramFile() + QStringLiteral("\")");
  handlers::Console(open);
  ASSERT_TRUE(handlers::WaitFor([] { return !INSTCACHE_AnalysisDue(); }));
  _WiClearState();
  // Connected after every window's slot: it runs once they all have the
  // program.
  bool analysisDue = true, excludedThen = true;
  const QMetaObject::Connection probe =
      QObject::connect(handlers::Window(), &CMainWindow::ProgramFileOpened, handlers::Window(), [&] {
        analysisDue = INSTCACHE_AnalysisDue();
        excludedThen = !_WiFilters(STATE_FILTER_COVERAGE).isEmpty();
      });
  handlers::Console(open);
  QObject::disconnect(probe);
  ASSERT_FALSE(analysisDue) << "the program's code was analysed before";
  EXPECT_FALSE(excludedThen);
  EXPECT_FALSE(_WiFilters(STATE_FILTER_COVERAGE).isEmpty()) << "excluded within the opening";
  _WiClearState();
}

// The trailing NOPs are left out once the background analysis of the code
// is over; a later update of the instruction information (new code read)
// adds them no second time.
TEST_F(WindowShowIndependence, TheNopsAreExcludedOnceAfterTheAnalysis) {
  _WiClearState();
  handlers::Console(QStringLiteral("File.Open (\"") + CProject::Instance()->GetProgramFile() + QStringLiteral("\")"));
  const auto excluded = [] { return !INSTCACHE_AnalysisDue() && !_WiFilters(STATE_FILTER_COVERAGE).isEmpty(); };
  ASSERT_TRUE(handlers::WaitFor(excluded));
  const QStringList once = _WiFilters(STATE_FILTER_COVERAGE);
  const QStringList history = CProfileFilterState::Instance()->History();
  emit handlers::Window()->InstCacheUpdated();
  QCoreApplication::processEvents();
  EXPECT_EQ(_WiFilters(STATE_FILTER_COVERAGE), once);
  EXPECT_EQ(CProfileFilterState::Instance()->History(), history);
  _WiClearState();
}

// The same program opened again, and the command run again by hand, leave
// the one set of trailing-NOP exclusions and history entries of the first
// opening; an inclusion given since is undone by the next exclusion, which
// then adds the addresses again, once.
TEST_F(WindowShowIndependence, AProgramOpenedAgainExcludesItsNopsOnce) {
  _WiClearState();
  const QString open = QStringLiteral("File.Open (\"") + CProject::Instance()->GetProgramFile() + QStringLiteral("\")");
  const auto analysed = [] { return !INSTCACHE_AnalysisDue() && !_WiFilters(STATE_FILTER_COVERAGE).isEmpty(); };
  handlers::Console(open);
  ASSERT_TRUE(handlers::WaitFor(analysed));
  const QStringList once = _WiFilters(STATE_FILTER_COVERAGE);
  const QStringList history = CProfileFilterState::Instance()->History();
  ASSERT_EQ(history.size(), once.size()) << "one entry per address";
  for (int i = 0; i < 2; i++) {
    handlers::Console(open);
    ASSERT_TRUE(handlers::WaitFor([] { return !INSTCACHE_AnalysisDue(); }));
    // The analysis' last update ends the wait for it: the exclusion is run.
    emit handlers::Window()->InstCacheUpdated();
    QCoreApplication::processEvents();
    EXPECT_EQ(_WiFilters(STATE_FILTER_COVERAGE), once) << "opening " << i + 2;
    EXPECT_EQ(CProfileFilterState::Instance()->History(), history) << "opening " << i + 2;
  }
  handlers::Console("Coverage.ExcludeNOPs ()");
  EXPECT_EQ(_WiFilters(STATE_FILTER_COVERAGE), once);
  EXPECT_EQ(CProfileFilterState::Instance()->History(), history);

  handlers::Console("Coverage.Include (\"*\")");
  handlers::Console("Coverage.ExcludeNOPs ()");
  QStringList expected = QStringList{"+*"} + once;
  EXPECT_EQ(_WiFilters(STATE_FILTER_COVERAGE), expected);
  EXPECT_EQ(CProfileFilterState::Instance()->History().size(), history.size() * 2 + 1);
  _WiClearState();
}

// Showing a window, the first time (the window is made) or again, changes
// nothing of the session's state: the code profile's first show adds no
// filter of its own (the program has trailing NOPs), the data sampling
// window's first show keeps the sampled rows and samples and shows them.
// (A window an earlier test of the process showed is shown again.)
TEST_F(WindowShowIndependence, ShowingAWindowLeavesTheSessionAsItWas) {
  handlers::Console("Profile.Exclude (\"__*\")");
  handlers::Console("Coverage.Include (\"main\")");
  // A row as a snapshot's load gives it, and samples in the store.
  ASSERT_EQ(CDataSampler::Instance()->AddExpressions({"*(unsigned int*)0x20000000"}, true), 1);
  const U32 stride = 4 + DSAMP_GetBytesPerSample();
  std::vector<U8> raw(5 * stride, 0);
  for (U32 i = 0; i < 5; i++) {
    const U32 stamp = 1000 + 10 * i;
    memcpy(raw.data() + i * stride, &stamp, 4);
  }
  DSAMP_StoreHSSData(raw.data(), raw.size());
  ASSERT_EQ(DSAMP_GetSampleCount(), 5u);
  CMainWindow* w = handlers::Window();
  for (int kind = 0; kind < MWK_SINGLE_COUNT; kind++) {
    const WI_SESSION before = _WiSession();
    CWindow* made = w->EnsureWindow(kind);
    if (!made) continue;
    w->ShowDebugWindow(made, false);
    QCoreApplication::processEvents();
    const WI_SESSION after = _WiSession();
    EXPECT_TRUE(after == before) << MW_GetWindowKind(kind).name << ": " << before.Text() << " before, "
                                 << after.Text() << " after";
  }
  CDataSamplingWindow* d = CDataSamplingWindow::Existing();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetExpressionTexts(), QStringList{"*(unsigned int*)0x20000000"});
  EXPECT_EQ(d->SampleModel()->rowCount(), 5);
  EXPECT_EQ(d->SetupModel()->data(d->SetupModel()->index(0, 0), Qt::DisplayRole).toString(),
            QStringLiteral("*(unsigned int*)0x20000000"));
}

// A second session on a project whose user file holds sampled expressions:
// the rows come back with their formats, zones and graph settings and get
// their values at connect although the data sampling window was never made
// (the session is window-less when this runs before any test that shows
// it), and a save writes the same lines again. A row added by DataGraph.Add
// before the window exists reads as a pointer in hex.
TEST_F(WindowIndependence, SampledExpressionsComeBackAndSaveWithoutTheirWindow) {
  _WiClearState();
  const bool windowless = !CDataSamplingWindow::Existing();
  const QStringList written = {
      "GraphedExpression=\"g_accumulator\", DisplayFormat=DISPLAY_FORMAT_HEX, Color=#ff0000, YScale=2.5, Show=0",
      "GraphedExpression=\"g_accumulator + 1\", DisplayFormat=DISPLAY_FORMAT_DEC, MemoryZone=\"RAM\", Color=#00ff00",
  };
  const QString path = handlers::TempDir() + QStringLiteral("/sampled.user");
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(written.join('\n').toUtf8() + '\n');
  out.close();
  CMainWindow* w = handlers::Window();
  w->LoadUserFile(path);
  CDataSamplingExpressions* rows = CDataSamplingExpressions::Instance();
  ASSERT_EQ(rows->Texts(), QStringList({"g_accumulator", "g_accumulator + 1"}));
  EXPECT_EQ(windowless, !CDataSamplingWindow::Existing()) << "the load made no window";
  EXPECT_EQ(rows->Settings(0).displayFormat, 16);
  EXPECT_EQ(rows->Settings(1).zone, "RAM");
  EXPECT_EQ(rows->Settings(0).colour, "#ff0000");
  EXPECT_FALSE(rows->Settings(0).shown);
  Start(0);
  for (int row = 0; row < 2; row++) EXPECT_TRUE(rows->Result(row).IsValid()) << row;
  EXPECT_FALSE(rows->Result(0).GetTypeName(0).isEmpty());
  EXPECT_EQ(rows->Result(1).GetTypeName(0), QStringLiteral("int")) << "the computed row has C's type";
  Stop();
  // The same lines go out again (the file sorts them).
  QStringList saved = w->CollectUserFileLines(CUserFile(path)).filter(QRegularExpression("^GraphedExpression"));
  QStringList expected = written;
  saved.sort();
  expected.sort();
  EXPECT_EQ(saved, expected);

  _WiClearState();
  handlers::Console("DataGraph.Add (\"g_pointer\")");
  ASSERT_EQ(rows->Texts(), QStringList{"g_pointer"});
  EXPECT_EQ(rows->Settings(0).displayFormat, 16) << "a pointer reads in hex";
  handlers::Console("DataGraph.Add (\"g_accumulator\")");
  EXPECT_EQ(rows->Settings(1).displayFormat, 10);
  EXPECT_EQ(DSAMP_GetRowDisplayFormat(0), 16);
}

// A project whose AfterTargetConnect excludes from the profile: the filter
// is set at connect, whether or not the profile window exists.
TEST_F(WindowIndependence, AfterTargetConnectExcludesFromTheProfile) {
  ASSERT_EQ(SCR_LoadScript("void AfterTargetConnect() { Profile.Exclude (\"__*\"); }\n"), 0);
  _WiClearState();
  handlers::TakePrinted();
  Start(0);
  EXPECT_EQ(_WiFilters(STATE_FILTER_LOAD), QStringList{"-__*"});
  EXPECT_FALSE(handlers::TakePrinted().join('\n').contains(QStringLiteral("Command disabled")));
  Stop();
  SCR_LoadScript("");
}

// With the trace buffer as the source, the instructions a run executes are
// read into the trace store while the instruction trace window is hidden:
// the timeline that shows them needs no other window.
TEST_F(WindowIndependence, TheTraceIsReadWhileItsWindowIsHidden) {
  Start(0);
  CWindow* trace = handlers::Window()->EnsureWindow(MWK_INST_TRACE);
  ASSERT_NE(trace, nullptr);
  if (QDockWidget* dock = qobject_cast<QDockWidget*>(trace->parentWidget())) dock->hide();
  ASSERT_FALSE(trace->isVisible());
  EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); })) << "the probe's trace runs";
  const U64 before = ITRACE_InstCount();
  for (int i = 0; i < 3; i++) ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.StepInto ()")));
  EXPECT_TRUE(handlers::WaitFor([before] { return ITRACE_InstCount() > before; })) << ITRACE_InstCount();
  EXPECT_FALSE(trace->isVisible());
  handlers::Console("Project.SetTraceSource (\"None\")");
}

// Every window writes its user-file line and reads it back without calling
// any of its own values unreadable.
TEST_F(WindowIndependence, EveryWindowReadsItsOwnUserFileLineBack) {
  CMainWindow* w = handlers::Window();
  ShowEveryWindow();
  const QString path = handlers::TempDir() + QStringLiteral("/own_lines.user");
  QStringList lines;
  {
    const CUserFile none(path + QStringLiteral(".none"));
    for (CWindow* win : w->findChildren<CWindow*>()) {
      if (!win->IsOpen()) continue;
      const QString line = win->GetUserConfigStr(none);
      if (!line.isEmpty()) lines << line;
    }
  }
  ASSERT_GT(lines.size(), 3);
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(lines.join('\n').toUtf8() + '\n');
  out.close();
  const CUserFile file(path);
  WI_WarningCapture warnings;
  for (CWindow* win : w->findChildren<CWindow*>())
    if (win->IsOpen()) win->ConfigureUser(file);
  EXPECT_EQ(warnings.lines.filter(QStringLiteral("unreadable user-file values")), QStringList());
}

}  // namespace
