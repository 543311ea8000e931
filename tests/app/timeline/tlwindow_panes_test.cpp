// The timeline window's data and power panes in the real program on the
// simulated probe: the timeline firmware runs two seconds with its square
// sampled at 1 kHz, the supply current at 10 kHz and the trace on, then
// halts; the grabbed panes show the square only at 0 and 100 and on the
// steps between, and the current column by column as the samples give it:
// about 12 mA while the loop runs, down to 1.5 mA where it sleeps in WFI;
// the status text counts the instructions the code pane was fed. The
// window's settings go through the project's user file and come back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QToolButton>
#include <QImage>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "device/device.h"
#include "foundation/text/numformat.h"
#include "handlers_env.h"
#include "project/userfile.h"
#include "trace/itrace.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

class TimelinePanes : public handlers::SimSession {
 protected:
  TimelinePanes() : SimSession("timeline_cm3") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    timeline = CTimelineWindow::Instance();
    ASSERT_NE(timeline, nullptr);
    for (CWindow* w : {(CWindow*)CDataSamplingWindow::Instance(), (CWindow*)CInstTraceWindow::Instance(),
                       (CWindow*)timeline}) {
      ASSERT_NE(w, nullptr);
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget())) {
        dock->setFloating(true);
        dock->resize(1200, 900);
        dock->show();
      }
    }
    ASSERT_TRUE(handlers::WaitFor([this] { return timeline->IsVisible(); }));
    handlers::Console("Window.Clear (\"Data Sampling\")");
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 0)");
    handlers::Console("Edit.SysVar (VAR_POWER_SAMPLING_SPEED, 0)");
    handlers::Console("Project.SetTraceSource (\"None\")");
    handlers::Console("Window.Clear (\"Data Sampling\")");
    SimSession::TearDown();
  }
  // Halted at main: an expression sampled at 1 kHz, the current at 10 kHz,
  // the trace on; the data graph has its series.
  void StartRecording(const char* expression) {
    Start(0);
    if (HasFatalFailure()) return;
    handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 1000)");
    handlers::Console(QStringLiteral("Window.Add (\"Data Sampling\", \"%1\")").arg(QLatin1String(expression)));
    handlers::Console("Edit.SysVar (VAR_POWER_SAMPLING_SPEED, 10000)");
    EXPECT_EQ(handlers::Console("Project.SetTraceSource (\"Trace Buffer\")").result, 0);
    ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsTraceStarted(); }));
    const I32 src = timeline->ui.graphPainterData->SourceIndex;
    ASSERT_TRUE(handlers::WaitFor([src] { return GraphSeriesCount[src] == 1; }));
    ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHSSStarted(); }));
  }
  CTimelineWindow* timeline = nullptr;
};

// Rows of a column holding a colour, outside an excluded rectangle.
std::vector<int> Rows(const QImage& img, int x, QRgb color, const QRect& excluded) {
  std::vector<int> rows;
  for (int y = 0; y < img.height(); ++y)
    if (img.pixel(x, y) == color && !excluded.contains(x, y)) rows.push_back(y);
  return rows;
}

// The area a pane's legend covers (empty when hidden).
QRect LegendRect(const QWidget* legend) { return legend->isVisible() ? legend->geometry() : QRect(); }

// Samples the summaries of a source's first series cover.
U64 Summarised(I32 source) {
  U64 n = 0;
  for (const SAMPLE_BLOCK* b : GRAPH_GetSeries(source, 0).Blocks) n += (U64)b->BlockCount;
  return n;
}

// The timeline window's line of the user file the main window writes to a
// path (empty when it has none).
QString SavedTimelineLine(const QString& path) {
  QFile::remove(path);
  EXPECT_GE(handlers::Window()->SaveUserFile(path), 0);
  for (const QString& l : CUserFile(path).GetLines())
    if (l.startsWith(QStringLiteral("OpenWindow=\"Timeline\""))) return l;
  return QString();
}

// Waits, once the sampling has stopped or the target is disconnected, until
// the stores hold every sample they will get: the reads the device took
// before the stop have answered, and those after it bring nothing.
void WaitSamplesStored() { ASSERT_TRUE(handlers::DeviceRoundTrip()) << "the device's queue run through"; }

TEST_F(TimelinePanes, TwoSecondsOfSquareCurrentAndTrace) {
  StartRecording("g_ds_square");
  ASSERT_FALSE(HasFatalFailure());
  CGraphPainter* data = timeline->ui.graphPainterData;
  CGraphPainter* power = timeline->ui.graphPainterPower;
  const I32 dataSrc = data->SourceIndex, powerSrc = power->SourceIndex;

  CDevice* d = GetDevice();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsHalted(); }));
  // About two seconds of target time: as many samples as those give, however
  // slowly a loaded machine runs the simulator.
  ASSERT_TRUE(handlers::WaitFor([] { return DSAMP_GetSampleCount() > 1000 && POWER_GetSampleCount() > 10000; }, 300000))
      << DSAMP_GetSampleCount() << " data and " << POWER_GetSampleCount() << " power samples";
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return d->IsHalted() && d->IsHaltHandled(); }));
  // Sampling off and settled: the simulator samples on while halted.
  handlers::Console("Edit.SysVar (VAR_HSS_SPEED, 0)");
  handlers::Console("Edit.SysVar (VAR_POWER_SAMPLING_SPEED, 0)");
  ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsHSSStarted() && !d->IsPowerTraceStarted(); }));
  WaitSamplesStored();
  ASSERT_TRUE(handlers::WaitFor([] { return !CInstTraceWindow::Instance()->IsUpdating(); }, 60000));
  ASSERT_TRUE(handlers::WaitFor([] { return TL_GetReceivedTotal() == ITRACE_GetInstCountToBlockEnd(0) + 1; }, 60000))
      << TL_GetReceivedTotal() << " of " << ITRACE_GetInstCountToBlockEnd(0) + 1;
  ASSERT_GT(DSAMP_GetSampleCount(), 1000u);
  ASSERT_GT(POWER_GetSampleCount(), 10000u);
  // Every sample reached the graphs' series.
  ASSERT_TRUE(handlers::WaitFor([dataSrc, powerSrc] {
    return Summarised(dataSrc) == DSAMP_GetSampleCount() && Summarised(powerSrc) == POWER_GetSampleCount();
  })) << Summarised(dataSrc) << " of " << DSAMP_GetSampleCount() << ", " << Summarised(powerSrc) << " of "
      << POWER_GetSampleCount();
  EXPECT_EQ(GRAPH_GetSeries(dataSrc, 0).MinValue, 0.0);
  EXPECT_EQ(GRAPH_GetSeries(dataSrc, 0).MaxValue, 100.0);

  // The code pane's status text counts the instructions placed, all but
  // the oldest few the engine keeps waiting for their context.
  timeline->ui.timelinePainter->setFocus();
  ASSERT_TRUE(handlers::WaitFor([this] { return timeline->ui.timelinePainter->hasFocus(); }));
  const U64 placed = TL_GetTotal();
  EXPECT_GT(placed, 100000u);
  EXPECT_LE(placed, TL_GetReceivedTotal());
  EXPECT_TRUE(timeline->GetStatusText().startsWith(QStringLiteral("Timeline: ") + STR_FormatUInt64(placed, true) +
                                                   QStringLiteral(" instructions (")))
      << timeline->GetStatusText().toStdString();

  // Zoomed so that data samples lie at least 4 pixels apart, the cursor
  // on the sleeping sample nearest the middle of the run.
  int scale = 0;
  for (int i = 0; i < TIME_SCALE_COUNT_OF_TABLE; ++i)
    if (1e9 / ((double)PLOT_GetTimePerDiv(i) / (18.0 * data->DigitWidth)) >= 4) scale = i;
  timeline->ui.comboBoxTimeScale->setCurrentIndex(scale);
  const U64 powerCount = CPowerSamplingModel::SampleCount();
  U64 sleep = powerCount;
  // (One next to a running sample: the simulator's sampler, starved on a
  // loaded machine, stamps a whole burst of samples with the one state it
  // sees, so a long stretch of WFI could fill the view.)
  auto runs = [powerCount](U64 i) { return i < powerCount && CPowerSamplingModel::GetValue(0, i) >= 12.0; };
  for (U64 i = 0; i < powerCount; ++i)
    if (CPowerSamplingModel::GetValue(0, i) == 1.5 && ((i > 0 && runs(i - 1)) || runs(i + 1)) &&
        (sleep == powerCount || std::llabs((I64)i - (I64)powerCount / 3) < std::llabs((I64)sleep - (I64)powerCount / 3)))
      sleep = i;
  ASSERT_LT(sleep, powerCount) << "a sample in WFI next to one running";
  // (A few milliseconds on: the cursor's line hides the series under it.)
  timeline->OnTimeSelected(CPowerSamplingModel::GetSampleTime(sleep) + PowerTimeOffset + 5000000000ll);
  QApplication::processEvents();

  // The data pane: the square's colour at the y of 0 or of 100, or as a
  // step from one to the other.
  {
    const QImage img = data->grab().toImage();
    const QRgb ink = GRAPH_GetSeries(dataSrc, 0).SeriesColor.rgb();
    const QRect legend = LegendRect(timeline->ui.widgetDataLegend);
    const int y0 = (int)data->MapToPixel(0, 0).y(), y100 = (int)data->MapToPixel(0, 100).y();
    ASSERT_LT(y100, y0);
    const QRect plot = data->GetPlotRect();
    int low = 0, high = 0, steps = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
      const std::vector<int> rows = Rows(img, x, ink, legend);
      if (rows.empty()) continue;
      if (rows == std::vector<int>{y0}) {
        ++low;
      } else if (rows == std::vector<int>{y100}) {
        ++high;
      } else {
        ++steps;
        ASSERT_EQ(rows.front(), y100) << "column " << x;
        ASSERT_EQ(rows.back(), y0) << "column " << x;
        ASSERT_EQ((int)rows.size(), y0 - y100 + 1) << "column " << x;
      }
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    EXPECT_GT(steps, 0);
  }

  // The power pane, column by column against the samples: the colour
  // spans the column's least to greatest current (joined to the sample
  // before), and the currents are the running, sleeping and halted ones.
  {
    const QImage img = power->grab().toImage();
    const QRgb ink = GRAPH_GetSeries(powerSrc, 0).SeriesColor.rgb();
    const QRect legend = LegendRect(timeline->ui.widgetPowerLegend);
    const QRect plot = power->GetPlotRect().adjusted(1, 0, -1, 0);
    auto yOf = [power](double v) { return power->MapToPixel(0, v).y(); };
    struct COLUMN {
      double lo = 1e300, hi = -1e300;  // the column's samples
      double before = NAN;             // the sample before the column
    };
    std::map<int, COLUMN> columns;
    const U64 n = CPowerSamplingModel::SampleCount();
    double previous = NAN;
    for (U64 i = 0; i < n; ++i) {
      const double v = CPowerSamplingModel::GetValue(0, i);
      const bool known = (v >= 12.0 && v < 13.1) || v == 1.5 || v == 6.0;
      ASSERT_TRUE(known) << "sample " << i << ": " << v << " mA";
      // A pixel column's samples are drawn on its right boundary: the next
      // pixel.
      const int x = (int)std::floor(power->MapToPixel((double)(CPowerSamplingModel::GetSampleTime(i) + PowerTimeOffset), 0).x()) + 1;
      if (x >= plot.left() && x <= plot.right()) {
        COLUMN& c = columns[x];
        if (c.lo > c.hi) c.before = previous;
        c.lo = std::min(c.lo, v);
        c.hi = std::max(c.hi, v);
      }
      previous = v;
    }
    ASSERT_GT(columns.size(), (size_t)plot.width() / 2) << "samples across the view";
    int running = 0, sleeping = 0;
    for (const auto& [x, c] : columns) {
      SCOPED_TRACE(testing::Message() << "column " << x << ": " << c.lo << " to " << c.hi << " mA");
      if (legend.contains(x, plot.center().y()) || std::abs(x - power->PlotInfo->CursorX) <= 2) continue;
      const std::vector<int> rows = Rows(img, x, ink, legend);
      ASSERT_FALSE(rows.empty());
      const double lo = std::isnan(c.before) ? c.lo : std::min(c.lo, c.before);
      const double hi = std::isnan(c.before) ? c.hi : std::max(c.hi, c.before);
      EXPECT_GE(rows.front(), yOf(hi) - 1.5);
      EXPECT_LE(rows.back(), yOf(lo) + 1.5);
      EXPECT_LE(rows.front(), yOf(c.hi) + 1.5) << "the column's greatest current";
      EXPECT_GE(rows.back(), yOf(c.lo) - 1.5) << "the column's least current";
      if (c.hi >= 12.0) ++running;
      if (c.lo == 1.5) ++sleeping;
    }
    EXPECT_GT(running, 0) << "about 12 mA while the loop runs";
    EXPECT_GT(sleeping, 0) << "1.5 mA where it sleeps in WFI";
  }
}


// The window's settings go to the project's user file and come back from
// it through the main window's reading of the file: the panes shown, the
// time scale, the cursor pin, the legends shown and where they stand.
TEST_F(TimelinePanes, TheUserFileRestoresPanesScalePinAndLegends) {
  Ui_GraphWindow& ui = timeline->ui;
  // What this test changes, put back when it ends: the panes, scale, pin,
  // legends and names it leaves would be the next test's.
  struct PUT_BACK {
    Ui_GraphWindow& ui;
    int scale = ui.comboBoxTimeScale->currentIndex(), pin = ui.comboBoxPinCursor->currentIndex();
    bool data = ui.buttonShowData->isChecked(), power = ui.buttonShowPower->isChecked();
    bool code = ui.buttonShowCode->isChecked(), names = ui.checkBoxShowNamesAtCursor->isChecked();
    bool legends[3] = {ui.widgetDataLegend->isHidden(), ui.widgetPowerLegend->isHidden(), ui.widgetCodeLegend->isHidden()};
    QPoint places[3] = {ui.widgetDataLegend->pos(), ui.widgetPowerLegend->pos(), ui.widgetCodeLegend->pos()};
    ~PUT_BACK() {
      CTimelineWindow* w = CTimelineWindow::Existing();
      if (!w) return;
      ui.comboBoxTimeScale->setCurrentIndex(scale);
      ui.comboBoxPinCursor->setCurrentIndex(pin);
      ui.buttonShowData->setChecked(data);
      ui.buttonShowPower->setChecked(power);
      ui.buttonShowCode->setChecked(code);
      w->OnButtonShowPaneToggled();
      ui.checkBoxShowNamesAtCursor->setChecked(names);
      ui.widgetDataLegend->setVisible(!legends[0]);
      ui.widgetPowerLegend->setVisible(!legends[1]);
      ui.widgetCodeLegend->setVisible(!legends[2]);
      ui.widgetDataLegend->MoveTo(places[0]);
      ui.widgetPowerLegend->MoveTo(places[1]);
      ui.widgetCodeLegend->MoveTo(places[2]);
    }
  } putBack{ui};
  struct SETTING {
    QComboBox* Ui_GraphWindow::*box;
    const char* saved;
    const char* other;
  };
  const SETTING combos[] = {{&Ui_GraphWindow::comboBoxTimeScale, "2 ms / Div", "1 s / Div"},
                            {&Ui_GraphWindow::comboBoxPinCursor, "Cursor at center", "Cursor Movable"}};
  auto select = [](QComboBox* box, const char* text) {
    const int i = box->findText(QString::fromLatin1(text));
    ASSERT_GE(i, 0) << text;
    box->setCurrentIndex(i);
  };
  for (const SETTING& s : combos) select(ui.*s.box, s.saved);
  ui.buttonShowPower->setChecked(false);
  timeline->OnButtonShowPaneToggled();
  ui.widgetDataLegend->MoveTo(QPoint(40, 30));
  ui.widgetDataLegend->hide();
  ui.widgetPowerLegend->MoveTo(QPoint(50, 25));
  ui.widgetCodeLegend->MoveTo(QPoint(33, 44));
  ui.checkBoxShowNamesAtCursor->setChecked(true);
  const QString path = handlers::TempDir() + QStringLiteral("/timeline.user");
  const QString line = SavedTimelineLine(path);
  for (const char* part : {"DataPaneShown=1", "PowerPaneShown=0", "CodePaneShown=1", "PinCursor=\"Cursor at center\"",
                           "TimePerDiv=\"2 ms / Div\"", "DataGraphLegendShown=0", "DataGraphLegendPosition=\"40;30\"",
                           "DataGraphShowNamesAtCursor=1", "PowerGraphLegendShown=1",
                           "PowerGraphLegendPosition=\"50;25\"", "CodeGraphLegendShown=1",
                           "CodeGraphLegendPosition=\"33;44\""})
    EXPECT_TRUE(line.contains(QLatin1String(part))) << part << " in " << line.toStdString();

  // Changed meanwhile, then the file read again.
  for (const SETTING& s : combos) select(ui.*s.box, s.other);
  ui.buttonShowPower->setChecked(true);
  timeline->OnButtonShowPaneToggled();
  ui.widgetDataLegend->show();
  ui.widgetDataLegend->MoveTo(QPoint(90, 60));
  ui.widgetPowerLegend->MoveTo(QPoint(120, 40));
  ui.widgetCodeLegend->MoveTo(QPoint(90, 10));
  ui.checkBoxShowNamesAtCursor->setChecked(false);
  handlers::Window()->LoadUserFile(path);
  CTimelineWindow* w = CTimelineWindow::Existing();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(handlers::WaitFor([w] { return w->IsVisible(); }));
  for (const SETTING& s : combos) EXPECT_EQ((w->ui.*s.box)->currentText().toStdString(), s.saved);
  EXPECT_TRUE(w->ui.buttonShowData->isChecked());
  EXPECT_FALSE(w->ui.buttonShowPower->isChecked());
  EXPECT_TRUE(w->ui.buttonShowCode->isChecked());
  EXPECT_TRUE(w->ui.widgetData->isVisibleTo(w));
  EXPECT_FALSE(w->ui.widgetPower->isVisibleTo(w));
  EXPECT_TRUE(w->ui.widgetCode->isVisibleTo(w));
  EXPECT_TRUE(w->ui.widgetDataLegend->isHidden());
  EXPECT_FALSE(w->ui.widgetCodeLegend->isHidden());
  EXPECT_TRUE(w->ui.checkBoxShowNamesAtCursor->isChecked());
  // The stored positions place the legends, in panes shown all along too.
  EXPECT_TRUE(handlers::WaitFor([w] {
    return w->ui.widgetCodeLegend->pos() == QPoint(33, 44) && w->ui.widgetDataLegend->pos() == QPoint(40, 30);
  })) << w->ui.widgetCodeLegend->pos().x() << ";" << w->ui.widgetCodeLegend->pos().y() << " and "
      << w->ui.widgetDataLegend->pos().x() << ";" << w->ui.widgetDataLegend->pos().y();
  // Written again, the window's settings are the ones read.
  const QString again = SavedTimelineLine(handlers::TempDir() + QStringLiteral("/timeline2.user"));
  EXPECT_EQ(again.mid(again.indexOf(QStringLiteral("DataPaneShown"))).toStdString(),
            line.mid(line.indexOf(QStringLiteral("DataPaneShown"))).toStdString());
}

// The target disconnected while the panes are fed: the feeding stops, the
// samples recorded stay in the panes, and the window still paints, opens
// its menus and fits the recording into the view.
TEST_F(TimelinePanes, ADisconnectWhileFedKeepsTheRecording) {
  StartRecording("g_ds_counter");
  ASSERT_FALSE(HasFatalFailure());
  const I32 dataSrc = timeline->ui.graphPainterData->SourceIndex;
  const I32 powerSrc = timeline->ui.graphPainterPower->SourceIndex;
  CDevice* d = GetDevice();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsHalted(); }));
  ASSERT_TRUE(handlers::WaitFor(
      [dataSrc, powerSrc] { return Summarised(dataSrc) > 100 && Summarised(powerSrc) > 1000; }));
  handlers::Console("Debug.Disconnect ()");
  ASSERT_TRUE(handlers::WaitFor([d] { return !d->IsConnected(); }));
  WaitSamplesStored();
  ASSERT_TRUE(handlers::WaitFor([dataSrc, powerSrc] {
    return Summarised(dataSrc) == DSAMP_GetSampleCount() && Summarised(powerSrc) == POWER_GetSampleCount();
  }));
  const U64 fed = TimelineUpdate.fedBatches, placed = TL_GetTotal();
  const U64 samples = DSAMP_GetSampleCount(), currents = POWER_GetSampleCount();
  // The window's update timer stops itself once it finds nothing more to
  // feed; a batch fed after the disconnect would have come before that.
  EXPECT_TRUE(handlers::WaitFor([this] { return !timeline->UpdateTimer()->isActive(); })) << "the feeding stops";
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_EQ(TimelineUpdate.fedBatches, fed);
  EXPECT_EQ(TL_GetTotal(), placed);
  EXPECT_EQ(DSAMP_GetSampleCount(), samples);
  EXPECT_EQ(POWER_GetSampleCount(), currents);
  EXPECT_EQ(Summarised(dataSrc), samples);
  EXPECT_EQ(Summarised(powerSrc), currents);
  EXPECT_GT(samples, 100u);
  EXPECT_GT(currents, 1000u);

  for (QWidget* p : {(QWidget*)timeline->ui.graphPainterData, (QWidget*)timeline->ui.graphPainterPower,
                     (QWidget*)timeline->ui.timelinePainter})
    EXPECT_FALSE(p->grab().toImage().isNull());
  for (int kind = 0; kind < 5; ++kind) {
    QMenu* m = timeline->BuildMenu(kind);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->actions().isEmpty()) << "menu " << kind;
    delete m;
  }
  // Fit Width from the data pane's menu: the whole recording in view.
  timeline->ui.graphPainterData->setFocus();
  ASSERT_TRUE(handlers::WaitFor([this] { return timeline->ui.graphPainterData->hasFocus(); }));
  QMenu* m = timeline->BuildMenu(0);
  timeline->ui.actionGraphWindowFitWidth->trigger();
  delete m;
  QApplication::processEvents();
  const PLOT_INFO& v = timeline->DataInfo();
  const I64 left = v.DataLeft + v.TimeOffset, pixel = (I64)std::ceil(v.PixelWidth);
  EXPECT_LE(v.ViewportLeft, left + pixel);
  EXPECT_GE(v.ViewportRight, v.DataRight - pixel);
  EXPECT_LE(v.ViewportWidth, 2 * (v.DataRight - left) + pixel);

  // A read of either kind that answers once the feeding has stopped (its
  // answer was on its way when the target went): the feeding starts again
  // and the panes take its samples.
  ASSERT_TRUE(handlers::WaitFor([this] { return !timeline->UpdateTimer()->isActive(); }));
  const U32 stride = DSAMP_GetBytesPerSample() + 4;
  std::vector<U8> late(3 * (size_t)stride, 0);
  for (U32 i = 0; i < 3; ++i) {
    const U32 stamp = (U32)DSAMP_GetSampleTime(samples - 1) + 1000 * (i + 1);
    memcpy(late.data() + (size_t)i * stride, &stamp, 4);
  }
  CDataSampler::Instance()->OnDeviceReadHSSDone((U32)late.size(), (U32)late.size(), late.data());
  ASSERT_GT(DSAMP_GetSampleCount(), samples);
  EXPECT_TRUE(timeline->UpdateTimer()->isActive()) << "a late data read wakes the feeding";
  EXPECT_TRUE(handlers::WaitFor([dataSrc] { return Summarised(dataSrc) == DSAMP_GetSampleCount(); }))
      << Summarised(dataSrc) << " of " << DSAMP_GetSampleCount();

  ASSERT_TRUE(handlers::WaitFor([this] { return !timeline->UpdateTimer()->isActive(); }));
  const U32 lastStamp = (U32)CPowerSamplingModel::GetSampleTime(currents - 1);
  std::vector<U64> records;
  for (U32 i = 0; i < 4; ++i) records.push_back((U64(500) << 32) | (U32)(lastStamp + 100 * (i + 1)));
  CPowerRecorder::Instance()->StoreRecords(records.data(), (U32)records.size());
  ASSERT_GT(POWER_GetSampleCount(), currents);
  EXPECT_TRUE(timeline->UpdateTimer()->isActive()) << "a late power read wakes the feeding";
  EXPECT_TRUE(handlers::WaitFor([powerSrc] { return Summarised(powerSrc) == POWER_GetSampleCount(); }))
      << Summarised(powerSrc) << " of " << POWER_GetSampleCount();
}

}  // namespace
