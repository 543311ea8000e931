// The power sampling window in the real program on the simulated probe: the
// timeline firmware runs, sleeps in WFI one pass in 64 and is halted; the
// window records the supply current the simulator derives from the core's
// state through the real device jobs, exports it, and ties its rows to the
// shared time.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "common/log_capture.h"
#include "device/device.h"
#include "device/vexo_api.h"
#include "foundation/text/numformat.h"
#include "foundation/app/appvars.h"
#include "foundation/text/units.h"
#include "handlers_env.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/powerwindow.h"

namespace {

U32 StampAt(U64 i) { return (U32)(CPowerSamplingModel::GetSampleTime(i) / 1000000); }

class PowerSession : public handlers::SimSession {
 protected:
  PowerSession() : SimSession("timeline_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    window = CPowerSamplingWindow::Instance();
    ASSERT_NE(window, nullptr) << "the main window made the power sampling window";
    if (auto* dock = qobject_cast<QDockWidget*>(window->parentWidget())) {
      dock->setFloating(true);
      dock->show();
    }
    ASSERT_TRUE(handlers::WaitFor([this] { return window->isVisible(); }));
  }
  void TearDown() override {
    if (GetDevice()->IsConnected() && !GetDevice()->IsHalted()) handlers::Console("Debug.Halt ()");
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
    if (maxChanged) APP_EditPreference(PREF_MAX_POWER_SAMPLES, (I64)SYSVAR_GetDefault(SYSVAR_GetByIndex(PREF_MAX_POWER_SAMPLES)), false, false);
    if (probeBufferChanged)
      handlers::Console(QStringLiteral("Exec.Command (\"PowerTraceBufferSize = %1\")").arg(VEXO_SIM_POWER_BUFFER_SAMPLES));
    SimSession::TearDown();
  }
  // Starts the program halted at main with the given sampling speed.
  void StartAt(I64 hz) {
    Start(0);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, hz, false));
  }
  // Runs until the probe has delivered `samples` more samples, then halts
  // and waits for the halt's handling.
  void RunFor(U64 samples) {
    CDevice* d = GetDevice();
    const U64 before = PowerSampleRing.total / 8;
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([d] { return d->IsRunning() || !d->IsHalted(); }));
    ASSERT_TRUE(handlers::WaitFor([before, samples] { return PowerSampleRing.total / 8 >= before + samples; }, 60000))
        << PowerSampleRing.total / 8 - before << " of " << samples << " samples";
    handlers::Console("Debug.Halt ()");
    ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && d->IsHaltHandled(); }));
  }
  // Sampling off: the table holds still once the reads the device took
  // before the stop have answered (those after it bring nothing).
  void StopRecording() {
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
    ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsPowerTraceStarted(); }));
    ASSERT_TRUE(handlers::DeviceRoundTrip());
  }
  CPowerSamplingWindow* window = nullptr;
  bool maxChanged = false, probeBufferChanged = false;
};

// Running, sleeping and halted give their currents; the stamps follow the
// rate; halted the probe keeps sampling and the window keeps reading.
TEST_F(PowerSession, TenKilohertzFollowsTheCoreThroughRunSleepAndHalt) {
  StartAt(10000);
  EXPECT_EQ(PowerFreqComboBox->currentText(), "10 kHz");
  EXPECT_FALSE(window->IsUpdating()) << "nothing starts while halted";
  RunFor(15000);  // 1.5 s at 10 kHz
  const U64 atHalt = CPowerSamplingModel::SampleCount();
  EXPECT_TRUE(window->IsUpdating());
  // Halted, the simulator samples on and the window reads on, and the core
  // draws 6 mA: wait for 2,000 samples at that current after the last
  // active one. Samples taken before the halt may still be on their way
  // when the halt has been handled, so the count at the halt is no bound.
  U64 n = 0, lastActive = 0;
  const auto lastActiveOf = [](U64 count) {
    U64 last = 0;
    for (U64 i = 0; i < count; ++i)
      if (CPowerSamplingModel::GetValue(0, i) != 6.0) last = i;
    return last;
  };
  ASSERT_TRUE(handlers::WaitFor([&] {
    n = CPowerSamplingModel::SampleCount();
    lastActive = lastActiveOf(n);
    return n > atHalt + 2000 && n - lastActive > 2000;
  })) << "halted, the samples stay at 6 mA";
  EXPECT_TRUE(window->IsUpdating());
  EXPECT_TRUE(GetDevice()->IsPowerTraceStarted());

  ASSERT_GT(atHalt, 1000u);
  U64 running = 0, sleeping = 0, other = 0;
  for (U64 i = 0; i < n; ++i) {
    if (i > 0) {
      ASSERT_EQ(StampAt(i) - StampAt(i - 1), 100u) << "sample " << i;
    }
    const double v = CPowerSamplingModel::GetValue(0, i);
    if (v >= 12.0 && v < 13.1) running++;
    else if (v == 1.5) sleeping++;
    else if (v != 6.0) other++;
  }
  EXPECT_EQ(other, 0u);
  EXPECT_GT(running, 0u) << "executing draws 12 to 13 mA";
  EXPECT_GT(sleeping, 0u) << "the WFI passes draw 1.5 mA";
  EXPECT_GT(lastActive, 0u) << "the run drew more than the halted current";
  for (U64 i = n - 100; i < n; ++i) EXPECT_EQ(CPowerSamplingModel::GetValue(0, i), 6.0);

  // The status line counts what is held and its span.
  const QString status = window->GetStatusText();
  EXPECT_TRUE(status.startsWith("Power Sampling: ")) << status.toStdString();
  EXPECT_TRUE(status.contains(" samples (")) << status.toStdString();
}

// The session without the window made: its dock stays hidden and empty.
class PowerBeforeItsWindow : public PowerSession {
 protected:
  void SetUp() override { handlers::SimSession::SetUp(); }
};

// The window is made when first shown, and the recording does not wait for
// it: the connect, the frequency and the run record as they did with the
// window made at start, in the store sized by the preference set before.
// The window made then shows every sample and the status, in the fonts of
// the windows made at start, and drives the next run's reads itself.
TEST_F(PowerBeforeItsWindow, RecordsFromTheConnectAndTheWindowMadeLaterShowsIt) {
  CMainWindow* mw = handlers::Window();
  if (CPowerSamplingWindow::Existing()) GTEST_SKIP() << "an earlier test of this process made the window";
  CDockWindow* dock = mw->findChild<CDockWindow*>(QStringLiteral("Power Sampling"));
  ASSERT_NE(dock, nullptr) << "the dock stands in its place";
  EXPECT_TRUE(dock->isHidden());
  EXPECT_EQ(mw->powerSamplingWindow, nullptr);
  maxChanged = true;
  APP_EditPreference(PREF_MAX_POWER_SAMPLES, 60000, false, false);
  EXPECT_EQ(POWER_GetCapacity(), 60000u) << "the preference reaches the store without the window";
  StartAt(10000);
  ASSERT_FALSE(HasFatalFailure());
  RunFor(3000);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(PowerReadingActive) << "halted, the probe samples on and the recorder reads on";
  StopRecording();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(CPowerSamplingWindow::Existing(), nullptr) << "a recording makes no hidden window";
  const U64 n = CPowerSamplingModel::SampleCount();
  ASSERT_GT(n, 2000u);
  for (U64 i = 1; i < n; ++i) ASSERT_EQ(StampAt(i) - StampAt(i - 1), 100u) << "sample " << i;

  ASSERT_EQ(handlers::Console("Window.Show (\"Power Sampling\")").result, 0);
  window = CPowerSamplingWindow::Existing();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(mw->powerSamplingWindow, window);
  EXPECT_EQ(CWindow::FindDockWindow(window), dock);
  EXPECT_TRUE(mw->windows.contains(window));
  EXPECT_NE(mw->viewActions.key(window), nullptr) << "its View entry shows it";
  ASSERT_TRUE(handlers::WaitFor([this] { return window->isVisible(); }));
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), n) << "made, the window keeps what was recorded";
  EXPECT_EQ(POWER_GetCapacity(), 60000u);
  EXPECT_EQ((U64)window->tableWidgetSamples->GetRowCount(), n);
  EXPECT_TRUE(window->GetStatusText().startsWith("Power Sampling: " + STR_FormatUInt64(n, true) + " samples ("))
      << window->GetStatusText().toStdString();
  EXPECT_EQ(PowerFreqComboBox->currentText(), "Off");
  const CDockWindow* functionsDock = CWindow::FindDockWindow(mw->functionsWindow);
  ASSERT_NE(functionsDock, nullptr);
  EXPECT_EQ(dock->font().family(), functionsDock->font().family());
  EXPECT_EQ(dock->font().pointSizeF(), functionsDock->font().pointSizeF());

  // The window passes the events on: the next run records through it once.
  ASSERT_TRUE(APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 10000, false));
  EXPECT_EQ(PowerFreqComboBox->currentText(), "10 kHz");
  RunFor(2000);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(window->IsUpdating());
  StopRecording();
  ASSERT_FALSE(HasFatalFailure());
  const U64 m = CPowerSamplingModel::SampleCount();
  ASSERT_GT(m, n + 1500);
  for (U64 i = n + 1; i < m; ++i) ASSERT_EQ(StampAt(i) - StampAt(i - 1), 100u) << "sample " << i << ": read once";
  dock->hide();
}

// The simulator's fastest rate is 100 kHz: asking 200 kHz logs the choice
// and the stamps come 10 us apart.
TEST_F(PowerSession, TwoHundredKilohertzSelectsTheSimulatorsHundred) {
  TEST_LogCapture log;
  StartAt(200000);
  RunFor(30000);  // 0.3 s at 100 kHz
  EXPECT_EQ(log.Count("The requested power sampling frequency (200 kHz) is not supported. Selecting 100 kHz"), 1)
      << log.Text();
  const U64 n = CPowerSamplingModel::SampleCount();
  ASSERT_GT(n, 3000u);
  for (U64 i = 1; i < n; ++i) ASSERT_EQ(StampAt(i) - StampAt(i - 1), 10u) << "sample " << i;
}

// Export.PowerGraphs writes what the model holds: python's csv reads the
// same index, time and current for every row.
TEST_F(PowerSession, ExportedCsvEqualsTheModel) {
  StartAt(10000);
  RunFor(4000);  // 0.4 s at 10 kHz
  StopRecording();
  const U64 n = CPowerSamplingModel::SampleCount();
  ASSERT_GT(n, 1000u);
  const QString out = handlers::TempDir() + "/power.csv";
  const handlers::RUN run = handlers::Console("Export.PowerGraphs \"" + out + "\"");
  ASSERT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  QProcess py;
  py.start("python3", {"-c",
                       "import csv,sys\n"
                       "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                       "print('|'.join(rows[0]))\n"
                       "for r in rows[1:]: print(r[0], r[1], r[2])",
                       out});
  ASSERT_TRUE(py.waitForFinished(-1));
  const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ((U64)lines.size(), n + 1);
  EXPECT_EQ(lines[0], "Index|Time|Ch 0 [mA]");
  for (U64 i = 0; i < n; ++i) {
    const QStringList f = lines[(int)i + 1].split(' ');
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[0].toULongLong(), i);
    const double seconds = (double)(CPowerSamplingModel::GetSampleTime(i) + PowerTimeOffset) / 1e12;
    EXPECT_NEAR(f[1].toDouble(), seconds, 1e-6) << "row " << i;
    EXPECT_NEAR(f[2].toDouble(), CPowerSamplingModel::GetValue(0, i), 5e-4) << "row " << i;
  }
}

// An export made while sampling runs is the table at one moment: the
// samples read meanwhile wait for its end, the rows are the model's at its
// start and the Time column rises throughout.
TEST_F(PowerSession, ExportWhileSamplingIsOneMoment) {
  StartAt(10000);
  CDevice* d = GetDevice();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return CPowerSamplingModel::SampleCount() > 5000; }));
  CTableWidget* table = window->tableWidgetSamples;
  const std::function<void(U32)> progress = table->setProgress;
  ASSERT_TRUE(progress) << "the main window shows the export's progress";
  U64 atStart = ~0ull, calls = 0, changed = 0;
  table->setProgress = [&](U32 value) {
    const U64 n = CPowerSamplingModel::SampleCount();
    if (atStart == ~0ull) atStart = n;
    changed += n != atStart;
    ++calls;
    progress(value);
  };
  const U64 readsBefore = PowerSampleRing.total;
  const QString out = handlers::TempDir() + "/power_live.csv";
  const handlers::RUN run = handlers::Console("Export.PowerGraphs \"" + out + "\"");
  table->setProgress = progress;
  ASSERT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  ASSERT_TRUE(handlers::WaitFor([readsBefore] { return PowerSampleRing.total > readsBefore; }))
      << "sampling went on";
  ASSERT_GT(calls, 0u);
  EXPECT_EQ(changed, 0u) << "the table held still while it was written";
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  U64 rows = 0;
  double prev = -1e300;
  for (int i = 1; i < lines.size(); ++i) {
    if (lines[i].isEmpty()) continue;
    const QList<QByteArray> cells = lines[i].split(',');
    ASSERT_GE(cells.size(), 2);
    const double t = QString::fromUtf8(cells[1]).remove('"').toDouble();
    ASSERT_GT(t, prev) << "row " << rows;
    prev = t;
    ++rows;
  }
  EXPECT_EQ(rows, atStart) << "the rows the model held";
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && d->IsHaltHandled(); }));
}

// A row clicked in the table announces its sample's aligned time; a time
// chosen elsewhere selects the sample at or before it.
TEST_F(PowerSession, RowsAndTimesSelectEachOther) {
  StartAt(10000);
  RunFor(3000);  // 0.3 s at 10 kHz
  StopRecording();
  CTableWidget* table = window->tableWidgetSamples;
  ASSERT_GT(table->GetVisibleRowCount(), 3);
  QSignalSpy spy(window, SIGNAL(TimeSelected(I64)));
  const int rowHeight = table->rowHeight;
  table->ScrollToRow(500);
  const I64 first = table->vScrollBar->value();
  QTest::mouseClick(table->table->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, rowHeight * 2 + rowHeight / 2));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<I64>(), CPowerSamplingModel::GetSampleTime((U64)first + 2) + PowerTimeOffset);

  // Samples are 100 us apart: 250 us after sample 1000 is sample 1002.
  const I64 t = CPowerSamplingModel::GetSampleTime(1000) + PowerTimeOffset + 250000000;
  window->OnTimeSelected(t);
  EXPECT_EQ(table->vScrollBar->value() + table->cursorOffset, 1002);
  EXPECT_EQ(spy.count(), 1) << "selecting from a time announces nothing";
}

// A maximum of 1,000 samples overrun many times keeps the newest 1,000 in
// order, the oldest at index 0, their times counted from the recording's
// first sample; the drop is told once and counted in the status.
TEST_F(PowerSession, ThousandSampleMaximumOverrunKeepsTheNewest) {
  maxChanged = true;
  ASSERT_TRUE(APP_EditPreference(PREF_MAX_POWER_SAMPLES, 1000, false, false));
  EXPECT_EQ(POWER_GetCapacity(), 1000u);
  TEST_LogCapture log;
  StartAt(10000);
  RunFor(6000);  // 0.6 s at 10 kHz
  EXPECT_GT(PowerSampleRing.total / 8, 5000u) << "overrun several times";
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 1000u);
  const U64 dropped = CPowerSamplingModel::DroppedCount();
  EXPECT_EQ(dropped, PowerSampleRing.total / 8 - 1000);
  const QString told = "Power sampling: the recording holds at most 1" + QString(STR_DecBlockSeparator) +
                       "000 samples; the oldest samples are dropped from now on.";
  EXPECT_EQ(log.Count(told.toStdString()), 1) << log.Text();
  for (U64 i = 1; i < 1000; ++i) ASSERT_EQ(StampAt(i) - StampAt(i - 1), 100u) << "sample " << i;
  const I64 first = CPowerSamplingModel::GetSampleTime(0);
  EXPECT_GE(first, (I64)dropped * 100 * 1000000) << "the dropped samples' time has passed";
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(999) - first, 999ll * 100 * 1000000);
  CTableWidget* table = window->tableWidgetSamples;
  EXPECT_EQ(table->GetRowCount(), 1000);
  // Go To Time lands on the held sample at or before the time.
  StopRecording();
  // A time 50.05 ms after the oldest held sample, as the user types it.
  static QString typed;
  const I64 wanted = CPowerSamplingModel::GetSampleTime(0) + PowerTimeOffset + 50050000000ll;
  typed = QString::asprintf("%.5fms", (double)wanted / 1e9);
  CInputDialog::RunHook = [](CInputDialog* dialog) {
    dialog->lineEdit->setText(typed);
    dialog->OnAcceptButtonClicked();
    return dialog->GetResult();
  };
  table->OnActionGotoTimeTriggered();
  CInputDialog::RunHook = nullptr;
  const U64 expected = CPowerSamplingModel::FindSampleAtTime(std::max<I64>(wanted - PowerTimeOffset, 0));
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(table->vScrollBar->value() + table->cursorOffset, (I64)expected);
  // The export holds the 1,000 rows.
  const QString out = handlers::TempDir() + "/power1000.csv";
  ASSERT_TRUE(table->ExportCSV(out));
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().count('\n'), 1001);
  const QString duration =
      STR_FormatWithUnit((U64)CPowerSamplingModel::GetSampleTime(999) / 1000, -1, false, true, STR_UNIT_TIME);
  const U64 droppedNow = CPowerSamplingModel::DroppedCount();
  EXPECT_EQ(window->GetStatusText().toStdString(),
            ("Power Sampling: 1" + QString(STR_DecBlockSeparator) + "000 samples (" + duration + "), " +
             STR_FormatUInt64(droppedNow, true) + " oldest dropped")
                .toStdString());
}

// A probe buffer that fills between two reads drops the samples that find
// no room: the window logs the loss once for the run and counts every lost
// sample in its status line; the samples kept hold the probe's stamps, so
// the loss is a gap in time.
TEST_F(PowerSession, SamplesTheProbeDropsAreToldAndCounted) {
  StartAt(100000);
  TEST_LogCapture log;
  probeBufferChanged = true;
  EXPECT_EQ(handlers::Console("Exec.Command (\"PowerTraceBufferSize = 50\")").result, 0);
  ASSERT_TRUE(handlers::WaitFor(
      [&log] { return log.Count("Executed Vexo command \"PowerTraceBufferSize = 50\"") == 1; }))
      << log.Text();
  RunFor(500);  // delivered; most are lost
  StopRecording();
  const U64 n = CPowerSamplingModel::SampleCount(), lost = PowerSamplesLost;
  ASSERT_GT(n, 100u);
  EXPECT_GT(lost, n) << "a 50-sample buffer read every 10 ms at 100 kHz loses most";
  EXPECT_EQ(log.Count("Power sampling: the probe's buffer overflowed, "), 1) << log.Text();
  for (U64 i = 1; i < n; ++i) ASSERT_GE(StampAt(i) - StampAt(i - 1), 10u) << "sample " << i;
  // The probe keeps the oldest samples it holds: a read's loss lies after
  // its samples, and that of the last read after the span.
  const U64 missing = (U64)(StampAt(n - 1) - StampAt(0)) / 10 + 1 - n;
  EXPECT_GT(missing, 0u) << "the loss is a gap in time";
  EXPECT_LE(missing, lost) << "every sample missing from the span was counted";
  EXPECT_TRUE(window->GetStatusText().endsWith(", " + STR_FormatUInt64(lost, true) + " lost"))
      << window->GetStatusText().toStdString();
  // A clear starts the count again.
  window->Clear();
  EXPECT_EQ(PowerSamplesLost, 0u);
  EXPECT_FALSE(window->GetStatusText().contains("lost")) << window->GetStatusText().toStdString();
  // A buffer of no samples is refused.
  handlers::Console("Exec.Command (\"PowerTraceBufferSize = 0\")");
  const std::string refused =
      "Error executing Vexo command \"PowerTraceBufferSize = 0\": Invalid value \"0\" for PowerTraceBufferSize";
  EXPECT_TRUE(handlers::WaitFor([&log, &refused] { return log.Count(refused) == 1; })) << log.Text();
}

// An 80-minute recording at 1 kHz, fed as the probe delivers it (32-bit
// microsecond stamps that wrap after 71.6 minutes) through the window's
// storing of the probe's reads: every time stays on one 64-bit line,
// look-ups and the table's Time column included.
TEST_F(PowerSession, EightyMinuteRecordingKeepsItsTimes) {
  const U64 total = 80ull * 60 * 1000;
  maxChanged = true;
  ASSERT_TRUE(APP_EditPreference(PREF_MAX_POWER_SAMPLES, (I64)total, false, false));
  ASSERT_EQ(POWER_GetCapacity(), total);
  const U32 startUs = 0xF0000000u;  // the probe's clock wraps early in the recording
  std::vector<U64> batch;
  for (U64 at = 0; at < total;) {
    batch.clear();
    for (U64 i = at; i < total && batch.size() < 60000; ++i)
      batch.push_back((U64)(U32)(1000 + i % 7) << 32 | (U32)(startUs + (U32)(i * 1000)));
    window->StoreRecords(batch.data(), (U32)batch.size());
    at += batch.size();
  }
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), total);
  EXPECT_EQ(CPowerSamplingModel::GetSampleTime(total - 1), (I64)(total - 1) * 1000 * 1000000);
  for (U64 i : {1ull, 4294967ull, 4294968ull, 4500000ull})
    EXPECT_EQ(CPowerSamplingModel::GetSampleTime(i), (I64)i * 1000 * 1000000) << "sample " << i;
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(4500ll * 1000000000000ll), 4500000u);
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(4500ll * 1000000000000ll + 999999999), 4500000u);
  EXPECT_EQ(CPowerSamplingModel::FindSampleAtTime(100ll * 1000000000000ll), 100000u);
  QAbstractItemModel* model = window->tableWidgetSamples->model;
  const double last = model->data(model->index((int)total - 1, 1), 51).toString().toDouble();
  EXPECT_NEAR(last, (double)(total - 1) / 1000.0 + (double)PowerTimeOffset / 1e12, 1e-6);
  double prev = -1;
  for (U64 i = 0; i < total; i += 997) {
    const double t = model->data(model->index((int)i, 1), 51).toString().toDouble();
    ASSERT_GT(t, prev) << "row " << i;
    prev = t;
  }
  const QString sep = QString(STR_DecBlockSeparator);
  EXPECT_EQ(window->GetStatusText().toStdString(),
            ("Power Sampling: 4" + sep + "800" + sep + "000 samples (4.799999 kSec)").toStdString());
}

}  // namespace
