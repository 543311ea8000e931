// dsamp_sim_test.cpp: data sampling in the real program on the simulated
// probe library: the timeline firmware's counter and square sampled at
// 1 kHz while it runs (the counter never goes back, the square follows it
// in every sample, the last samples after the halt are what the library
// reads), the frequency switched while sampling (stop, then start, samples
// kept; "max" gives the simulator's fastest spacing, "Off" stops), and the
// sample table exported through Export.DataGraphs and read back by
// python3's csv module.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "common/log_capture.h"
#include "common/shell.h"
#include "device/devevt.h"
#include "device/devsnap.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "project/sysvar.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"

namespace {

U32 LibraryReadU32(U64 address) {
  U32 v = 0xDEADBEEF;
  if (PROBEAPI_ReadMemZonedEx((U32)address, 4, &v, 4, nullptr) < 0) return 0xDEADBEEF;
  return v;
}

class DataSamplingSession : public handlers::SimSession {
 protected:
  DataSamplingSession() : SimSession("timeline_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    window = CDataSamplingWindow::Instance();
    ASSERT_NE(window, nullptr) << "the main window made the data sampling window";
    if (QDockWidget* dock = qobject_cast<QDockWidget*>(window->parentWidget())) {
      dock->setFloating(true);
      dock->show();
    }
    handlers::Console("Window.Clear (\"Data Sampling\")");
  }
  void TearDown() override {
    handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 0)");
    handlers::Console("Window.Clear (\"Data Sampling\")");
    if (limitChanged)
      APP_EditPreference(PREF_DATA_SAMPLING_DATA_LIMIT,
                         (I64)SYSVAR_GetDefault(SYSVAR_GetByIndex(PREF_DATA_SAMPLING_DATA_LIMIT)), false, false);
    SimSession::TearDown();
  }
  void Speed(const char* value) {
    EXPECT_EQ(handlers::Console(QStringLiteral("Edit.SysVar (VAR_HSS_SPEED, %1)").arg(value)).result, 0);
  }
  void Run() {
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  }
  void Halt() {
    handlers::Console("Debug.Halt ()");
    ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted() && GetDevice()->IsHaltHandled(); }));
  }
  static bool WaitSamples(U64 n, int ms = 20000) {
    return handlers::WaitFor([n] { return DSAMP_GetSampleCount() >= n; }, ms);
  }
  CDataSamplingWindow* window = nullptr;
  bool limitChanged = false;
};

TEST_F(DataSamplingSession, CounterAndSquareAtOneKilohertz) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  Speed("1000");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_square\")");
  ASSERT_EQ(window->GetExpressionTexts(), QStringList({"g_ds_counter", "g_ds_square"}));
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); })) << "the start job ran";
  Run();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitSamples(400)) << DSAMP_GetSampleCount() << " samples; sampling "
                                << (GetDevice()->IsHSSStarted() ? "on" : "off") << ", reading "
                                << (window->IsUpdating() ? "on" : "off");
  EXPECT_TRUE(window->IsUpdating());
  Halt();
  ASSERT_FALSE(HasFatalFailure());
  // The simulator keeps sampling while halted: once the samples taken
  // before the halt are read, the newest holds what the library reads.
  const U32 counter = LibraryReadU32(Nm("g_ds_counter")), square = LibraryReadU32(Nm("g_ds_square"));
  ASSERT_TRUE(handlers::WaitFor([counter] {
    const U64 k = DSAMP_GetSampleCount();
    return k && DSAMP_GetValue(0, k - 1) == (double)counter;
  })) << "a sample of the halted counter " << counter;

  const U64 n = DSAMP_GetSampleCount();
  double previous = -1;
  int bad = 0;
  QString firstBad;
  for (U64 i = 0; i < n; ++i) {
    const double counter = DSAMP_GetValue(0, i), square = DSAMP_GetValue(1, i);
    if (counter < previous || square != 100.0 * (((U64)counter / 64) % 2)) {
      if (!bad++)
        firstBad = QStringLiteral("sample %1: counter %2 (before %3), square %4").arg(i).arg(counter).arg(previous).arg(square);
    }
    previous = counter;
  }
  EXPECT_EQ(bad, 0) << "of " << n << " samples; first " << firstBad.toStdString();
  EXPECT_GT(DSAMP_GetValue(0, n - 1), DSAMP_GetValue(0, 0)) << "the counter moved";
  EXPECT_EQ(DSAMP_GetValue(1, n - 1), (double)square);
  // 1 kHz: the probe stamps every sample with its sampling tick, 1,000 us
  // apart; ticks the simulator's sampler missed on a busy host are gaps of
  // whole periods, never a stamp between ticks.
  int offTick = 0, onePeriod = 0;
  I64 firstOffTick = 0;
  for (U64 i = 1; i < n; ++i) {
    const I64 spacing = DSAMP_GetTimestamp(i) - DSAMP_GetTimestamp(i - 1);
    if (spacing <= 0 || spacing % 1000 != 0) {
      if (!offTick++) firstOffTick = spacing;
    }
    if (spacing == 1000) onePeriod++;
  }
  EXPECT_EQ(offTick, 0) << "first spacing off the ticks: " << firstOffTick << " us";
  EXPECT_GT(onePeriod, 0) << "samples one tick apart";

  // The tables show what the store holds.
  CDataSamplingModel* m = window->SampleModel();
  EXPECT_EQ((U64)m->rowCount(), DSAMP_GetSampleCount());
  EXPECT_EQ(m->data(m->index(m->rowCount() - 1, 2), 51).toString(), QString::number(counter));
  EXPECT_EQ(window->SetupModel()->data(window->SetupModel()->index(1, 2), ROLE_SORT_VALUE).toDouble(), (double)square);
  EXPECT_TRUE(window->GetStatusText().startsWith(QStringLiteral("Data Sampling: ")));

  // Selecting a row tells its time.
  // The receiver ends with the test: the window lives on for later tests.
  QList<I64> selected;
  QObject receiver;
  QObject::connect(window, &CWindow::TimeSelected, &receiver, [&](I64 t) { selected << t; });
  window->SampleTable()->SelectRow(3, true);
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0], DSAMP_GetSampleTime(3) + DSAMP_TimeOffset);
}

// The resume is announced before the start job has run (sampling not yet
// active) and the start is done while the target is still halted: the
// reads begin when the resume is done.
TEST_F(DataSamplingSession, AResumeAnnouncedBeforeTheStartStillReads) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  Speed("0");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  ASSERT_FALSE(GetDevice()->IsHSSStarted());
  DEVEVT_NotifyAboutToResume(RESUME_MODES(0));
  EXPECT_FALSE(window->IsUpdating()) << "nothing to read yet";
  Speed("1000");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); }));
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_FALSE(window->IsUpdating()) << "the start was done while halted";
  DEVICE_JOB job{};
  job.JobType = JT_CONTINUE;
  ASSERT_GE(GetDevice()->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_CONTINUE)), 0);
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  EXPECT_TRUE(WaitSamples(50)) << DSAMP_GetSampleCount();
  Halt();
}

TEST_F(DataSamplingSession, FrequencyChangesRestartAndKeepTheSamples) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  Speed("1000");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  Run();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitSamples(100));
  const U64 before = DSAMP_GetSampleCount();
  const I64 firstStamp = DSAMP_GetTimestamp(0);
  // "max": the period of 1 us, which the simulator serves at its fastest.
  Speed("1000000");
  EXPECT_EQ(window->comboBoxSamplFreq->currentText(), "max");
  ASSERT_TRUE(WaitSamples(before + 3000));
  EXPECT_EQ(DSAMP_GetTimestamp(0), firstStamp) << "the samples stayed";
  // The simulator samples every 100 us at most; on a loaded host its
  // sampler wakes late and starts over from then (about 180 us apart at a
  // load of 30, over 500 us seen once on a machine running several
  // simulators): the median spacing of the newest thousand is below the
  // 1,000 us before, never below the simulator's 100 us.
  std::vector<I64> spacing;
  for (U64 i = DSAMP_GetSampleCount() - 1000; i < DSAMP_GetSampleCount(); ++i)
    spacing.push_back(DSAMP_GetTimestamp(i) - DSAMP_GetTimestamp(i - 1));
  std::nth_element(spacing.begin(), spacing.begin() + 500, spacing.end());
  EXPECT_GE(spacing[500], 95);
  EXPECT_LT(spacing[500], 900);
  // "Off" stops and starts nothing.
  Speed("0");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHSSStarted(); }));
  // The reads the device took before the stop have answered.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  const U64 stopped = DSAMP_GetSampleCount();
  // The window keeps reading until its reads come back empty; whatever the
  // device runs after the stop has answered by the next run through its
  // queue, and brings no sample.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_EQ(DSAMP_GetSampleCount(), stopped);
  EXPECT_FALSE(GetDevice()->IsHSSStarted());
  // The menu picks the combo item at its position.
  QMenu* menu = window->BuildFrequencyMenu();
  ASSERT_EQ(menu->actions().size(), 9);
  menu->actions()[4]->trigger();
  EXPECT_EQ(APPVAR_Get(VAR_HSS_SPEED), 1000);
  delete menu;
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); }));
  Halt();
}

TEST_F(DataSamplingSession, ExportedCsvReadsBackAsTheTable) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  Speed("10000");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_square\")");
  Run();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitSamples(500));
  Halt();
  Speed("0");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHSSStarted(); }));
  // The reads the device took before the stop have answered.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/data.csv");
  EXPECT_EQ(handlers::Console(QStringLiteral("Export.DataGraphs (\"%1\")").arg(path)).result, 0);
  const std::string out = testcommon::Shell(
      "python3 -c 'import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline=\"\")): print(\"|\".join(r))' " +
      path.toStdString());
  const QStringList rows = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
  CDataSamplingModel* m = window->SampleModel();
  ASSERT_EQ(rows.size(), m->rowCount() + 1);
  EXPECT_EQ(rows[0], "Index|Time|g_ds_counter|g_ds_square");
  int differ = 0;
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c) cells << m->data(m->index(r, c), 51).toString();
    if (rows[r + 1] != cells.join('|')) differ++;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(rows[1].section('|', 1, 1), "0.000000");
}

TEST_F(DataSamplingSession, DropsCommandsSnapshotTextAndWhatCanBeGraphed) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  // The symbol windows ask through the code services.
  EXPECT_TRUE(CODE_IsExpressionGraphable("g_ds_counter"));
  EXPECT_FALSE(CODE_IsExpressionGraphable("main"));
  EXPECT_FALSE(CODE_IsExpressionGraphable(""));
  // A dropped text and DataGraph.Add both add a row.
  QMimeData mime;
  mime.setText("g_ds_counter");
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  window->OnDragDrop(&drop);
  EXPECT_EQ(handlers::Console("DataGraph.Add (\"g_ds_square\")").result, 0);
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_ds_counter", "g_ds_square"}));
  // A debug snapshot keeps the expressions joined by ";" and puts them back.
  char text[256] = {};
  ASSERT_EQ(DEVSNAP_GetSamplingSetup(0, nullptr), 24u);
  DEVSNAP_GetSamplingSetup(sizeof text, text);
  EXPECT_STREQ(text, "g_ds_counter;g_ds_square");
  DEVSNAP_SetSamplingSetup(1, "g_ds_square;g_ds_counter");
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_ds_square", "g_ds_counter"}));
  // Typing into the entry row adds; editing a row's text replaces it.
  CDataSamplingSetupModel* setup = window->SetupModel();
  EXPECT_FALSE(setup->setData(setup->index(2, 0), "g_ticks", Qt::EditRole));
  setup->setData(setup->index(0, 0), "g_tick_work", Qt::EditRole);
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_ds_counter", "g_ticks", "g_tick_work"}));
  // With samples held the edit asks first; No leaves everything as it was.
  const std::vector<U32> raw(6, 0);
  DSAMP_StoreHSSData(reinterpret_cast<const U8*>(raw.data()), 24);
  ASSERT_EQ(DSAMP_GetSampleCount(), 1u);
  static int asked = 0;
  asked = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked++;
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::No));
  };
  setup->setData(setup->index(3, 0), "g_det_sink", Qt::EditRole);
  CMessageBox::ExecHook = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->GetExpressionTexts().size(), 3);
  EXPECT_EQ(DSAMP_GetSampleCount(), 1u);
  handlers::Console("Window.Clear (\"Data Sampling\")");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  // Window.Remove takes a row out; a text no row shows changes nothing.
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_square\")");
  handlers::Console("Window.Remove (\"Data Sampling\", \"g_ds_square\")");
  handlers::Console("Window.Remove (\"Data Sampling\", \"G_DS_COUNTER\")");
  EXPECT_EQ(window->GetExpressionTexts(), QStringList({"g_ds_counter"}));
}

// A data limit of 1 KB (63 samples of one expression) overrun many times
// at 1 kHz: the ring keeps the newest samples, their times go on from the
// recording's first sample (the oldest held lies as far after it as the
// dropped samples took), the drop is told once, and the table's times
// and the status span follow.
TEST_F(DataSamplingSession, ARingThatWrapsKeepsItsTimesAdvancing) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  limitChanged = true;
  ASSERT_TRUE(APP_EditPreference(PREF_DATA_SAMPLING_DATA_LIMIT, 1, false, false));
  TEST_LogCapture log;
  Speed("1000");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter\")");
  ASSERT_EQ(DSAMP_GetCapacity(), 63u);
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); }));
  Run();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(handlers::WaitFor([] { return DSAMP_Store.total / DSAMP_Store.recordSize > 5 * 63; }))
      << DSAMP_Store.total / DSAMP_Store.recordSize << " samples stored";
  Halt();
  ASSERT_FALSE(HasFatalFailure());
  const U64 n = DSAMP_GetSampleCount(), dropped = DSAMP_GetDroppedCount();
  ASSERT_EQ(n, 63u);
  EXPECT_EQ(dropped, DSAMP_Store.total / DSAMP_Store.recordSize - 63);
  const std::string told = "Data sampling: the recording holds at most 63 samples; the oldest samples are dropped "
                           "from now on.";
  EXPECT_EQ(log.Count(told), 1) << log.Text();
  // Samples are 1 ms apart or more.
  EXPECT_GE(DSAMP_GetSampleTime(0), (I64)dropped * 1000 * 1000000);
  for (U64 i = 1; i < n; ++i)
    ASSERT_EQ(DSAMP_GetSampleTime(i) - DSAMP_GetSampleTime(i - 1),
              (DSAMP_GetTimestamp(i) - DSAMP_GetTimestamp(i - 1)) * 1000000)
        << "sample " << i;
  CDataSamplingModel* m = window->SampleModel();
  const double firstShown = m->data(m->index(0, 1), 51).toString().toDouble();
  const double lastShown = m->data(m->index((int)n - 1, 1), 51).toString().toDouble();
  EXPECT_NEAR(lastShown - firstShown, (double)(DSAMP_GetSampleTime(n - 1) - DSAMP_GetSampleTime(0)) / 1e12, 1e-6);
  EXPECT_GE(lastShown - firstShown, 0.062);
  const QString span = STR_FormatUInt64((U64)DSAMP_GetDuration() / 1000000000ull, true);
  EXPECT_TRUE(window->GetStatusText().contains(QStringLiteral(" samples (") + span + QStringLiteral("ms)")))
      << window->GetStatusText().toStdString();
  EXPECT_GE((U64)DSAMP_GetDuration() / 1000000000ull, dropped) << "the span reaches back to the first sample";
}

// A computed expression accepted while connected goes to the user file
// and comes back from it with the project reopened unconnected; saved again
// it stays, and sampled after the next start it holds its values, with its
// C type's name, value and extremes in the setup table.
TEST_F(DataSamplingSession, ComputedExpressionsComeBackFromTheUserFile) {
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_counter == 5\")");
  handlers::Console("Window.Add (\"Data Sampling\", \"g_ds_square / 100\")");
  const QStringList accepted = {"g_ds_counter == 5", "g_ds_square / 100"};
  ASSERT_EQ(window->GetExpressionTexts(), accepted);
  const QString path = handlers::TempDir() + QStringLiteral("/computed.user");
  auto saved = [&path] {
    QStringList lines;
    EXPECT_GE(handlers::Window()->SaveUserFile(path), 0);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& l : f.readAll().split('\n'))
      if (l.contains("GraphedExpression")) lines << QString::fromUtf8(l);
    return lines;
  };
  const QStringList first = saved();
  ASSERT_EQ(first.size(), 2) << first.join('|').toStdString();
  Stop();
  handlers::Console("Window.Clear (\"Data Sampling\")");
  handlers::Window()->LoadUserFile(path);
  EXPECT_EQ(window->GetExpressionTexts(), accepted) << "restored unconnected";
  EXPECT_EQ(saved(), first) << "and stored again";
  StartAtMain();
  ASSERT_FALSE(HasFatalFailure());
  // The restored rows are evaluated now that a target answers.
  auto cell = [this](int row, int column) {
    return window->SetupModel()->data(window->SetupModel()->index(row, column), Qt::DisplayRole).toString();
  };
  // Each row's type is C's for the expression, as gdb names it.
  EXPECT_EQ(cell(0, 1), QStringLiteral("int"));
  EXPECT_EQ(cell(1, 1), QStringLiteral("unsigned int"));
  Speed("1000");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); }));
  Run();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitSamples(200));
  Halt();
  ASSERT_FALSE(HasFatalFailure());
  const U64 n = DSAMP_GetSampleCount();
  U64 ones = 0;
  for (U64 i = 0; i < n; ++i) {
    const double eq = DSAMP_GetValue(0, i), sq = DSAMP_GetValue(1, i);
    ASSERT_TRUE(eq == 0.0 || eq == 1.0) << "sample " << i << ": " << eq;
    ASSERT_TRUE(sq == 0.0 || sq == 1.0) << "sample " << i << ": " << sq;
    ones += eq == 1.0;
  }
  EXPECT_LE(ones, 1u) << "the counter passes 5 once";
  for (int row = 0; row < 2; ++row)
    for (int column : {1, 2, 3, 4})
      EXPECT_FALSE(cell(row, column).isEmpty()) << "row " << row << ", column " << column;
  // The value and its extremes are the 0 and 1 the rows take.
  for (int row = 0; row < 2; ++row) {
    for (int column : {2, 3, 4})
      EXPECT_TRUE(cell(row, column) == QLatin1String("0") || cell(row, column) == QLatin1String("1"))
          << "row " << row << ", column " << column << ": " << cell(row, column).toStdString();
    EXPECT_LE(cell(row, 3), cell(row, 4)) << "row " << row;
  }
}

// The optimised demo program halted in _op_add: expressions the data
// sampling window refuses, each with its message in the console.
class DataSamplingRefusals : public handlers::SimSession {
 protected:
  DataSamplingRefusals() : SimSession("demo_cm3_O2_dw4") {}
  explicit DataSamplingRefusals(const char* fixture) : SimSession(fixture) {}
  // Runs to the first instruction of _op_add.
  void HaltInOpAdd() {
    const U64 at = Nm("_op_add") & ~1ull;
    ASSERT_NE(at, 0u);
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(at, 0, 16)).result, 0);
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([at] {
      return GetDevice()->IsHalted() && GetDevice()->IsHaltHandled() && (GetDevice()->GetCurrentPC() & ~1ull) == at;
    }));
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    handlers::Console("Window.Clear (\"Data Sampling\")");
    SimSession::TearDown();
  }
  // The message id whose text the console shows for an added text; 0 none.
  static int Refusal(const QString& text) {
    CConsoleWindow* console = CConsoleWindow::Existing();
    const int before = console ? console->GetText().size() : 0;
    handlers::Console(QStringLiteral("Window.Add (\"Data Sampling\", \"%1\")").arg(text));
    const QString added = console ? console->GetText().mid(before) : QString();
    const struct { int id; const char* tail; } ids[] = {
        {141, "does not evaluate to a base type"}, {142, "contains register variables"},
        {143, "unknown data location"}, {144, "PC-dependent data location"}};
    for (const auto& m : ids)
      if (added.contains(QLatin1String(m.tail)) && added.contains(text)) return m.id;
    return 0;
  }
};

TEST_F(DataSamplingRefusals, EachRefusalHasItsMessage) {
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  HaltInOpAdd();
  ASSERT_FALSE(HasFatalFailure());
  const struct { const char* text; int id; } cases[] = {
      {"g_shapes", 141}, {"apply_op", 141}, {"*g_pointer", 143}, {"g_table[g_byte]", 144},
      {"g_initialised", 0}};
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.text), c.id) << c.text;
  EXPECT_EQ(CDataSamplingWindow::Existing()->GetExpressionTexts(), QStringList({"g_initialised"}));
}

// clang keeps _op_add's first parameter in a register for the whole
// function (one location, not a list): an expression reading it is
// refused with message 142; one reading memory beside it is taken.
class DataSamplingRegisterRefusal : public DataSamplingRefusals {
 protected:
  DataSamplingRegisterRefusal() : DataSamplingRefusals("demo_cm3_clang_O2_dw5") {}
};

TEST_F(DataSamplingRegisterRefusal, ARegisterVariableHasMessage142) {
  Start(0);
  ASSERT_FALSE(HasFatalFailure());
  HaltInOpAdd();
  ASSERT_FALSE(HasFatalFailure());
  // The frame's locals are known once the call stack is read after the halt.
  ASSERT_TRUE(handlers::WaitFor(
      [] { return !ELF_FindSymbolsByName(QStringLiteral("a"), false, true, false, false, false).isEmpty(); }));
  EXPECT_EQ(Refusal("a"), 142);
  EXPECT_EQ(Refusal("a + g_initialised"), 142);
  EXPECT_EQ(Refusal("g_initialised"), 0);
  EXPECT_EQ(CDataSamplingWindow::Existing()->GetExpressionTexts(), QStringList({"g_initialised"}));
}

}  // namespace
