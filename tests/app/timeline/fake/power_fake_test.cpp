// The power sampling window's read cycle over the scriptable fake probe
// library, through the program's real wiring: the library answers each read
// with a queued batch of samples (or none), so the reads, the stop and the
// starts can be counted exactly while the target halts, resets, disconnects,
// stops answering or refuses the start. The timeline window's power pane is
// fed from the same samples and keeps them when the recording ends; with
// nothing recorded its panes paint, its menus open, and Fit Width and Go To
// Time move nothing.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QMenu>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "common/fake_probe.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "trace/itrace.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

using namespace fakeprobe;

U64 FakeSetupFrequency() {
  unsigned long long a[4] = {0};
  FakeProc<int (*)(const char*, unsigned long long*, int)>("FAKEVEXO_GetLastArgs")("PowerSetup", a, 4);
  return a[0];
}

// Queues batches of samples {stamp 100 us apart, current in uA}, one batch
// answering one read.
U32 _nextStamp = 5000;
void QueueBatches(int batches, int perBatch, U32 microamps) {
  auto queue = FakeProc<void (*)(int, const void*, unsigned)>("FAKEVEXO_QueueSamples");
  for (int b = 0; b < batches; ++b) {
    std::vector<U64> s((size_t)perBatch);
    for (U64& v : s) {
      v = (U64)_nextStamp | ((U64)microamps << 32);
      _nextStamp += 100;
    }
    queue(1, s.data(), (unsigned)(s.size() * 8));
  }
}

// Enough batches that the queue outlasts the halt even on a loaded machine.
const int kReads = 100, kPerRead = 10;

class PowerFake : public ::testing::Test {
 protected:
  void SetUp() override {
    AnswerMessageBoxesWithTheFirstButton();
    w = GetMainWindow();
    d = GetDevice();
    ASSERT_TRUE(WaitFor([] { return PROBELIB_GetProc("FAKEVEXO_Set") != nullptr; }));
    window = CPowerSamplingWindow::Instance();
    ASSERT_NE(window, nullptr);
    FakeProc<void (*)()>("FAKEVEXO_Reset")();
    FakeSet("PowerFlags", 2);  // values in uA
    static bool chosen = false;
    if (!chosen) {
      COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
      ASSERT_TRUE(ChooseDevice(d, "VexoSim-CM3"));
      ASSERT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0);
      chosen = true;
    }
    if (CTimelineWindow* t = CTimelineWindow::Existing())
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(t->parentWidget())) {
        timelineFloating = dock->isFloating();
        timelineShown = dock->isVisible();
      }
    APPVAR_Set(VAR_CONNECT_MODE, CM_ATTACH);
    Connect();
    ASSERT_TRUE(APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 10000, false));
    EXPECT_EQ(CPowerSamplingModel::SampleCount(), 0u);
  }
  void TearDown() override {
    FakeSet("SlowMs", 0);
    if (d->IsConnected()) {
      FakeSet("IsHalted", 1);
      RunLine("Debug.Disconnect()");
      WaitFor([&] { return !d->IsConnected(); });
    }
    APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false);
    WaitFor([] { return !PowerReadingActive; }, 5000);
    // The timeline window docked or floating, shown or hidden, as it was.
    if (CTimelineWindow* t = CTimelineWindow::Existing())
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(t->parentWidget())) {
        dock->setFloating(timelineFloating);
        dock->setVisible(timelineShown);
      }
  }
  // Connects and returns once every window took up the connect (the power
  // window's connect clears the table and the probe's power buffer).
  void Connect() {
    CONNECTS_SEEN seen;
    ASSERT_EQ(RunLine("Debug.Connect()"), "");
    ASSERT_TRUE(WaitFor([&] { return seen.done > 0 && d->IsConnected() && d->IsHalted() && d->IsHaltHandled(); }));
  }
  void Run() {
    FakeSet("IsHalted", 0);
    ASSERT_EQ(RunLine("Debug.Continue()"), "");
    ASSERT_TRUE(WaitFor([&] { return !d->IsHalted(); }));
  }
  void Halt() {
    FakeSet("IsHalted", 1);
    ASSERT_EQ(RunLine("Debug.Halt()"), "");
    ASSERT_TRUE(WaitFor([&] { return d->IsHalted() && d->IsHaltHandled(); }));
  }
  // The window usable after the recording ended: status and export.
  void ExpectUsable(U64 samples) {
    EXPECT_TRUE(window->GetStatusText().startsWith("Power Sampling: ")) << window->GetStatusText().toStdString();
    QTemporaryDir dir;
    const QString out = dir.path() + "/p.csv";
    EXPECT_TRUE(window->tableWidgetSamples->ExportCSV(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ((U64)f.readAll().count('\n'), samples + 1);
  }
  // The timeline window shown beside the power sampling window, in a
  // floating dock that is the active window.
  CTimelineWindow* ShowTimeline() {
    CTimelineWindow* t = CTimelineWindow::Instance();
    if (!t) return nullptr;
    if (QDockWidget* dock = qobject_cast<QDockWidget*>(t->parentWidget())) {
      dock->setFloating(true);
      dock->resize(1000, 600);
      dock->show();
      dock->activateWindow();
      WaitFor([dock] { return QApplication::activeWindow() == dock; });
    }
    WaitFor([t] { return t->IsVisible(); });
    return t;
  }
  // The timeline window after the recording ended: its power graph holds
  // every sample kept and takes no more; its panes paint and its menus open.
  void ExpectTimelineKeeps(CTimelineWindow* t, U64 samples) {
    const I32 src = t->ui.graphPainterPower->SourceIndex;
    auto summarised = [src] {
      U64 n = 0;
      for (const SAMPLE_BLOCK* b : GRAPH_GetSeries(src, 0).Blocks) n += (U64)b->BlockCount;
      return n;
    };
    EXPECT_TRUE(WaitFor([&] { return summarised() == samples; })) << summarised() << " of " << samples;
    // Nothing more comes: no event marks what does not happen, so the
    // window's ticks are given a while to add any.
    QTest::qWait(100);
    EXPECT_EQ(summarised(), samples);
    for (QWidget* p : {(QWidget*)t->ui.graphPainterData, (QWidget*)t->ui.graphPainterPower,
                       (QWidget*)t->ui.timelinePainter})
      EXPECT_FALSE(p->grab().toImage().isNull());
    for (int kind = 0; kind < 5; ++kind) {
      QMenu* m = t->BuildMenu(kind);
      EXPECT_NE(m, nullptr) << "menu " << kind;
      EXPECT_FALSE(m && m->actions().isEmpty()) << "menu " << kind;
      delete m;
    }
  }
  CMainWindow* w = nullptr;
  CDevice* d = nullptr;
  CPowerSamplingWindow* window = nullptr;
  bool timelineFloating = false, timelineShown = false;
};

// While running every read is followed by the next; after a halt, reading
// goes on until three empty reads are counted, then one stop is posted.
// Resuming starts the trace and the reading again.
TEST_F(PowerFake, AHaltEndsReadingAfterThreeEmptyReadsWithOneStop) {
  CTimelineWindow* timeline = ShowTimeline();
  ASSERT_NE(timeline, nullptr);
  TEST_LogCapture log;
  QueueBatches(kReads, kPerRead, 12000);
  Run();
  ASSERT_TRUE(WaitFor([] { return CPowerSamplingModel::SampleCount() > 0; }));
  EXPECT_TRUE(window->IsUpdating());
  Halt();
  ASSERT_TRUE(WaitFor([&] { return !window->IsUpdating(); }));
  ASSERT_TRUE(WaitFor([&] { return log.Count("Stopping Power Trace") > 0; })) << log.Text();
  // No read and no second stop follow: a while for any to come.
  QTest::qWait(200);
  // Every batch, then the empty reads: the fourth finds three counted.
  EXPECT_EQ(FakeCalls("VEXO_POWERTRACE_Read"), kReads + 4);
  EXPECT_EQ(log.Count("Stopping Power Trace"), 1) << log.Text();
  EXPECT_FALSE(d->IsPowerTraceStarted());
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), (U64)kReads * kPerRead);
  for (U64 i = 0; i < CPowerSamplingModel::SampleCount(); ++i) {
    ASSERT_EQ(CPowerSamplingModel::GetSampleTime(i), (I64)i * 100 * 1000000) << i;
    ASSERT_EQ(CPowerSamplingModel::GetValue(0, i), 12.0) << i;
  }
  ExpectUsable((U64)kReads * kPerRead);
  ExpectTimelineKeeps(timeline, (U64)kReads * kPerRead);

  const int controls = FakeCalls("VEXO_POWERTRACE_Control");
  Run();
  EXPECT_TRUE(window->IsUpdating());
  EXPECT_TRUE(WaitFor([&] { return d->IsPowerTraceStarted(); }));
  EXPECT_GT(FakeCalls("VEXO_POWERTRACE_Control"), controls) << "the start reached the probe";
  const int reads = FakeCalls("VEXO_POWERTRACE_Read");
  EXPECT_TRUE(WaitFor([reads] { return FakeCalls("VEXO_POWERTRACE_Read") > reads + 5; }));
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), (U64)kReads * kPerRead) << "resuming keeps the samples";
}

// Ways a recording ends while samples arrive: reading stops, the samples
// read so far stay, the window still answers.
TEST_F(PowerFake, RecordingEndsCleanlyWhenTheTargetGoesAway) {
  enum { RESET, DISCONNECT, SILENT };
  struct Case {
    int event;
    const char* name;
  } cases[] = {
      {RESET, "reset"},
      {DISCONNECT, "disconnect"},
      {SILENT, "stops answering"},  // the user ends the session when asked
  };
  CTimelineWindow* timeline = ShowTimeline();
  ASSERT_NE(timeline, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!d->IsConnected()) {
      FakeProc<void (*)()>("FAKEVEXO_Reset")();
      FakeSet("PowerFlags", 2);
      Connect();
    }
    TEST_LogCapture log;
    QueueBatches(kReads, kPerRead, 9000);
    Run();
    ASSERT_TRUE(WaitFor([] { return CPowerSamplingModel::SampleCount() >= 2 * kPerRead; }));
    switch (c.event) {
      case RESET:
        FakeSet("IsHalted", 1);
        EXPECT_EQ(RunLine("Debug.Reset()"), "");
        break;
      case DISCONNECT:
        EXPECT_EQ(RunLine("Debug.Disconnect()"), "");
        break;
      case SILENT:
        FakeSet("IsHalted", -1);
        break;
    }
    EXPECT_TRUE(WaitFor([&] { return !window->IsUpdating(); })) << log.Text();
    EXPECT_TRUE(WaitFor([&] { return log.Count("Stopping Power Trace") > 0; })) << log.Text();
    const U64 kept = CPowerSamplingModel::SampleCount();
    EXPECT_GE(kept, 2u * kPerRead) << log.Text();
    const int reads = FakeCalls("VEXO_POWERTRACE_Read");
    // No read, sample or second stop follows: a while for any to come.
    QTest::qWait(150);
    EXPECT_EQ(FakeCalls("VEXO_POWERTRACE_Read"), reads) << "reading stopped";
    EXPECT_EQ(log.Count("Stopping Power Trace"), 1) << log.Text();
    EXPECT_EQ(CPowerSamplingModel::SampleCount(), kept);
    ExpectUsable(kept);
    ExpectTimelineKeeps(timeline, kept);
  }
}

// A start the probe refuses logs its error once per attempt and leaves an
// empty table; no read reaches the probe.
TEST_F(PowerFake, ARefusedStartLogsOnceAndClears) {
  for (int code : {-2, -3, -4}) {
    SCOPED_TRACE(code);
    TEST_LogCapture log;
    FakeSet("PowerStartResult", code);
    Run();
    const QString text = QStringLiteral("Power sampling could not be started. Vexo error code: %1").arg(code);
    EXPECT_TRUE(WaitFor([&] { return log.Count(text.toStdString()) > 0; })) << log.Text();
    // The error is not logged again: a while for a second line to come.
    QTest::qWait(100);
    Halt();
    EXPECT_TRUE(WaitFor([&] { return !window->IsUpdating(); }));
    EXPECT_EQ(log.Count(text.toStdString()), 1) << log.Text();
    EXPECT_FALSE(d->IsPowerTraceStarted());
    EXPECT_EQ(FakeCalls("VEXO_POWERTRACE_Read"), 0);
    EXPECT_EQ(CPowerSamplingModel::SampleCount(), 0u);
    ExpectUsable(0);
  }
}

// A new frequency while recording stops the trace and starts it at the new
// rate, keeping the samples, also when the device is still inside the stop
// after the window's short wait; "Off" starts nothing.
TEST_F(PowerFake, AFrequencyChangeStopsThenStartsAndOffStartsNothing) {
  TEST_LogCapture log;
  QueueBatches(3, kPerRead, 12000);
  Run();
  ASSERT_TRUE(WaitFor([] { return CPowerSamplingModel::SampleCount() == 3u * kPerRead; }));
  EXPECT_EQ(FakeSetupFrequency(), 10000u);
  FakeSet("PowerStopMs", 150);
  const int controls = FakeCalls("VEXO_POWERTRACE_Control");
  PowerFreqComboBox->setCurrentText("20 kHz");
  EXPECT_EQ(APPVAR_Get(VAR_POWER_SAMPLING_SPEED), 20000);
  ASSERT_TRUE(WaitFor([] { return FakeSetupFrequency() == 20000u; }, 5000)) << log.Text();
  ASSERT_TRUE(WaitFor([&] { return d->IsPowerTraceStarted(); }, 5000));
  // Stop (2), then the start: capabilities (4), setup (0), capabilities, start (1).
  EXPECT_EQ(FakeCalls("VEXO_POWERTRACE_Control"), controls + 5);
  unsigned long long last[3] = {9, 0, 0};
  FakeProc<int (*)(const char*, unsigned long long*, int)>("FAKEVEXO_GetLastArgs")("VEXO_POWERTRACE_Control", last, 3);
  EXPECT_EQ(last[0], 1u);
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 3u * kPerRead);
  Halt();
  ASSERT_TRUE(WaitFor([&] { return !window->IsUpdating(); }));

  ASSERT_TRUE(APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, 0, false));
  EXPECT_EQ(PowerFreqComboBox->currentText(), "Off");
  const int starts = log.Count("Starting Power Trace");
  const int reads = FakeCalls("VEXO_POWERTRACE_Read");
  Run();
  // Nothing starts: a while for a start or a read to come.
  QTest::qWait(200);
  EXPECT_FALSE(window->IsUpdating());
  EXPECT_EQ(log.Count("Starting Power Trace"), starts);
  EXPECT_EQ(FakeCalls("VEXO_POWERTRACE_Read"), reads);
}

// Attaching to a target that already runs starts the recording at once.
TEST_F(PowerFake, AttachingToARunningTargetRecordsAtOnce) {
  FakeSet("IsHalted", 1);
  ASSERT_EQ(RunLine("Debug.Disconnect()"), "");
  ASSERT_TRUE(WaitFor([&] { return !d->IsConnected(); }));
  FakeProc<void (*)()>("FAKEVEXO_Reset")();
  FakeSet("PowerFlags", 2);
  FakeSet("IsHalted", 0);
  QueueBatches(2, kPerRead, 4000);
  CONNECTS_SEEN seen;
  ASSERT_EQ(RunLine("Debug.Connect()"), "");
  ASSERT_TRUE(WaitFor([&] { return seen.done > 0 && d->IsConnected() && !d->IsHalted(); }));
  EXPECT_TRUE(WaitFor([] { return CPowerSamplingModel::SampleCount() == 2u * kPerRead; }, 5000));
  EXPECT_TRUE(window->IsUpdating());
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 0), 4.0);
}

// With nothing recorded (no program, no trace, and the samples of a run
// emptied by Timeline.Reset) the timeline window paints its panes and opens
// its menus; Fit Width and Go To Time from each pane's menu leave every
// pane's view and cursor where they were.
TEST_F(PowerFake, WithNothingRecordedFitWidthAndGoToTimeMoveNothing) {
  CTimelineWindow* t = ShowTimeline();
  ASSERT_NE(t, nullptr);
  QueueBatches(20, kPerRead, 12000);
  Run();
  ASSERT_TRUE(WaitFor([] { return CPowerSamplingModel::SampleCount() == 20u * kPerRead; }));
  Halt();
  ASSERT_TRUE(WaitFor([&] { return !window->IsUpdating(); }));
  t->OnTimeSelected(CPowerSamplingModel::GetSampleTime(150) + PowerTimeOffset);
  CMessageBox::ExecHook = [](CMessageBox* box) { box->buttonBox->button(QDialogButtonBox::Yes)->click(); };
  EXPECT_EQ(RunLine("Timeline.Reset()"), "");
  ASSERT_EQ(ELFAPI_GetProgramFile(), nullptr);
  ASSERT_EQ(ITRACE_InstCount(), 0u);
  ASSERT_EQ(DSAMP_GetSampleCount(), 0u);
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 0u);
  ASSERT_TRUE(WaitFor([t] { return t->PowerInfo().DataWidth == 0; })) << "the tick took up the emptied stores";
  auto views = [t] {
    std::vector<double> v;
    for (const PLOT_INFO* i : {&t->DataInfo(), &t->PowerInfo(), &t->CodeInfo()})
      v.insert(v.end(), {(double)i->ViewportLeft, i->PixelWidth, (double)i->CursorTime, (double)i->ViewportBottom});
    return v;
  };
  const std::vector<double> before = views();
  CInputDialog::RunHook = [](CInputDialog* dialog) {
    dialog->lineEdit->setText(QStringLiteral("2.5ms"));
    dialog->OnAcceptButtonClicked();
    return dialog->GetResult();
  };
  QWidget* panes[3] = {t->ui.graphPainterData, t->ui.graphPainterPower, t->ui.timelinePainter};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // The pane's menu, as a right click on the focused pane opens it.
    panes[kind]->setFocus();
    ASSERT_TRUE(WaitFor([&] { return panes[kind]->hasFocus(); }));
    for (QAction* a : {t->ui.actionGraphWindowFitWidth, t->ui.actionGraphWindowGoToTime}) {
      QMenu* m = t->BuildMenu(kind);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(m->actions().contains(a)) << a->text().toStdString();
      a->trigger();
      delete m;
      // The views stay: a while for the window's ticks to move any.
      QTest::qWait(50);
      EXPECT_EQ(views(), before) << a->text().toStdString();
    }
  }
  CInputDialog::RunHook = nullptr;
  // The panes still paint: at least their axes.
  for (QWidget* p : panes) {
    const QImage img = p->grab().toImage();
    ASSERT_FALSE(img.isNull());
    int other = 0;
    for (int y = 0; y < img.height(); y += 2)
      if (img.pixel(img.width() / 2, y) != img.pixel(img.width() / 2, 0)) ++other;
    EXPECT_GT(other, 0) << "more than a background";
  }
}

}  // namespace
