// The timeline window: its user-file line written, read into a new window
// and written again; the 5 ms tick feeding the engine and the graphs with
// its pacing, restarts and holds; the clear events, Go To Time, the pane
// switches, the scroll bars and Escape.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/plothandler.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

I64 g_tlwNow = 1000;
I64 _TlwTestClock() { return g_tlwNow; }

// A shown window whose tick runs only when a test calls it, on the test's
// clock, with empty stores.
class TlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    TLWIN_SetClock(_TlwTestClock);
    g_tlwNow = 1000;
    ITRACE_Init();
    ITRACE_SetLimit(1000000);
    ITRACE_SetClock(100000000);
    if (!TL_TimeRefs.items) TL_CreateTimeRefs(4, true);
    TL_Free();
    TL_Init(nullptr, nullptr);
    DSAMP_Reset();
    w = CTimelineWindow::Instance();
    w->UpdateTimer()->stop();
    w->resize(1000, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    TimelineUpdate = TIMELINE_UPDATE_STATE{};
    w->ui.comboBoxPinCursor->setCurrentIndex(0);
    w->ui.comboBoxTimeScale->setCurrentIndex(0);
    for (QToolButton* b : {w->ui.buttonShowData, w->ui.buttonShowPower, w->ui.buttonShowCode}) b->setChecked(true);
  }
  void TearDown() override {
    // The next test, of this suite or another, starts without a window.
    delete w;
    w = nullptr;
    TLWIN_SetClock(nullptr);
    APPVAR_Set(PREF_TIMELINE_CLEAR_EVENT, 0);
  }
  // One tick, the clock moved on first.
  void Tick(I64 ms = 30) {
    g_tlwNow += ms;
    w->OnPeriodicUpdateTimeout();
  }
  // A trace of n instructions in one read (index 0 newest).
  static void Trace(U64 n, U64 base = 0x1000) {
    std::vector<U64> a(n);
    for (U64 i = 0; i < n; ++i) a[i] = base + 2 * (n - 1 - i);
    U64 dropped = 0;
    ITRACE_AddInsts(n, a.data(), 0, nullptr, true, false, 2, &dropped);
  }
  CTimelineWindow* w = nullptr;
};

// The window's whole line: every setting it lists, in its order.
QString _Line(const CTimelineWindow* w) {
  QStringList pairs;
  for (int id : w->GetUserSettings()) {
    const QString v = w->GetUserSettingValueStr(id);
    if (!v.isEmpty()) pairs << w->GetUserSettingName(id) + "=" + v;
  }
  return pairs.join(", ");
}

TEST_F(TlWindow, SettingsWrittenReadIntoANewWindowAndWrittenAgainAreTheSame) {
  w->ui.comboBoxPinCursor->setCurrentIndex(6);
  w->ui.comboBoxTimeScale->setCurrentIndex(19);  // "2 ms / Div"
  w->ui.comboBoxTimeStamps->setCurrentIndex(1);
  w->ui.buttonShowPower->setChecked(false);
  w->ui.checkBoxDrawPointsData->setChecked(true);
  w->ui.checkBoxShowNamesAtCursor->setChecked(true);
  w->ui.widgetPowerLegend->hide();
  w->ui.widgetCodeLegend->move(33, 44);
  w->ui.comboBoxAvgFilterTime->setCurrentIndex(4);
  w->ui.comboBoxAvgFilterLen->setCurrentIndex(2);
  w->ui.toolBar->hide();
  const QString first = _Line(w);
  // The window's part of the line, in order, after the base settings.
  const int at = first.indexOf("DataPaneShown");
  ASSERT_GT(at, 0);
  EXPECT_EQ(first.mid(at).toStdString(),
            "DataPaneShown=1, PowerPaneShown=0, CodePaneShown=1, PinCursor=\"Cursor at center\", "
            "TimePerDiv=\"2 ms / Div\", TimeStampFormat=\"Cycles\", DataGraphDrawAsPoints=1, DataGraphLegendShown=1, "
            "DataGraphUniformSampleSpacing=0, DataGraphLegendPosition=\"70;20\", DataGraphShowNamesAtCursor=1, "
            "PowerGraphDrawAsPoints=0, PowerGraphLegendShown=0, PowerGraphAvgFilterTime=10 ms, "
            "PowerGraphAvgFilterLen=100 Samples, PowerGraphUniformSampleSpacing=0, "
            "PowerGraphLegendPosition=\"70;20\", CodeGraphLegendShown=1, CodeGraphLegendPosition=\"33;44\"");
  EXPECT_TRUE(first.contains("ToolBarShown=0")) << first.toStdString();

  delete w;
  w = CTimelineWindow::Instance();
  w->UpdateTimer()->stop();
  w->resize(1000, 600);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_NE(_Line(w), first);
  w->SetUserSettings(first);
  w->OnButtonShowPaneToggled();
  // A stored legend position places the legend when it is next shown.
  EXPECT_EQ(w->ui.widgetCodeLegend->pendingPosition, QPoint(33, 44));
  w->ui.widgetCodeLegend->move(w->ui.widgetCodeLegend->pendingPosition);
  EXPECT_EQ(_Line(w), first);
  EXPECT_FALSE(w->ui.widgetPower->isVisibleTo(w));
}

TEST_F(TlWindow, SettingValuesAsTheyMayAppearInAUserFile) {
  const int w0 = GUI_GetTextWidth(0, "0");
  ASSERT_GT(w0, 0);
  struct CASE {
    const char* name;
    const char* value;
    bool taken;
  };
  // Quoted and bare combo texts; integers and boolean words; a time that is
  // no item; values out of range.
  const CASE cases[] = {
      {"PinCursor", "\"Cursor at center\"", true},
      {"PinCursor", "Cursor at center", true},
      {"DataPaneShown", "yes", true},
      {"DataGraphLegendShown", "yes", true},
      {"TimePerDiv", "\"2 ms / Div\"", true},
      {"NoSuchSetting", "1", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    w->ui.comboBoxPinCursor->setCurrentIndex(0);
    w->ui.buttonShowData->setChecked(true);
    w->ui.widgetDataLegend->hide();
    EXPECT_EQ(w->SetUserSetting(c.name, c.value), c.taken);
  }
  // Each case on its own.
  w->ui.comboBoxPinCursor->setCurrentIndex(0);
  w->SetUserSetting("PinCursor", "\"Cursor at center\"");
  EXPECT_EQ(w->ui.comboBoxPinCursor->currentIndex(), 6);
  w->ui.comboBoxPinCursor->setCurrentIndex(0);
  w->SetUserSetting("PinCursor", "Cursor at center");
  EXPECT_EQ(w->ui.comboBoxPinCursor->currentIndex(), 6);
  w->SetUserSetting("PinCursor", "\"cursor at center\"");  // case counts: unchanged
  EXPECT_EQ(w->ui.comboBoxPinCursor->currentIndex(), 6);

  w->ui.buttonShowData->setChecked(true);
  w->SetUserSetting("DataPaneShown", "yes");  // an integer setting: "yes" is 0
  EXPECT_FALSE(w->ui.buttonShowData->isChecked());
  w->ui.buttonShowData->setChecked(true);
  w->SetUserSetting("DataPaneShown", "0");
  w->OnButtonShowPaneToggled();
  EXPECT_FALSE(w->ui.widgetData->isVisibleTo(w));
  w->ui.buttonShowData->setChecked(true);

  w->ui.widgetDataLegend->hide();
  w->SetUserSetting("DataGraphLegendShown", "yes");
  EXPECT_TRUE(w->ui.widgetDataLegend->isVisibleTo(w));

  w->SetUserSetting("TimePerDiv", "\"2 ms / Div\"");
  EXPECT_EQ(w->ui.comboBoxTimeScale->currentText(), "2 ms / Div");
  w->SetUserSetting("TimePerDiv", "\"1.5 ms\"");
  EXPECT_EQ(w->ui.comboBoxTimeScale->currentText(), "Continuous");
  // While continuous, the written value is a time, not the item's text.
  EXPECT_FALSE(w->GetUserSettingValueStr(23).contains("Continuous"));
  EXPECT_TRUE(w->GetUserSettingValueStr(23).startsWith("\"")) << w->GetUserSettingValueStr(23).toStdString();
  // The slider spans the whole int range: its place reads back as the scale.
  EXPECT_NEAR(w->DataHandler()->GetScalePixelWidth(), 1500000000.0 / (18 * w0), 1.5e9 / (18 * w0) * 1e-6)
      << w->ui.sliderTimeScale->value();

  // The pixel width the scale sets, before the handlers recompute it.
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
  PlotHandlerBusy = true;  // keep the handlers from reacting to the combo
  w->SetUserSetting("TimePerDiv", "\"1.5 ms\"");
  PlotHandlerBusy = false;
  const double expect = (double)(1500000000ull / (U64)(18 * w0));
  EXPECT_EQ(w->DataInfo().PixelWidth, expect);
  EXPECT_EQ(w->PowerInfo().PixelWidth, expect);
  EXPECT_EQ(w->CodeInfo().PixelWidth, expect);

  // Outside input: negative and huge times and a three-part position.
  for (const char* t : {"\"-1 s\"", "\"1e30 s\"", "\"nonsense\""}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(w->SetUserSetting("TimePerDiv", t));
    EXPECT_GE(w->DataInfo().PixelWidth, 0);
  }
  w->SetUserSetting("DataGraphLegendPosition", "\"1;2;3\"");
  EXPECT_EQ(w->ui.widgetDataLegend->pendingPosition, QPoint(1, 2));
  w->SetUserSetting("DataGraphLegendPosition", "\"x;99999999999\"");
  EXPECT_EQ(w->ui.widgetDataLegend->pendingPosition, QPoint(0, 0));
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
}

// ---- the periodic update ----------------------------------------------------------------------------

TEST_F(TlWindow, FirstTickRebuildsTheGraphsAndFeedsNothing) {
  GraphSeriesCount[TL_SOURCE_POWER] = 0;
  PowerAvgLen = 0;
  Tick();
  EXPECT_EQ(TL_GetReceivedTotal(), 0u);
  EXPECT_EQ(TimelineUpdate.fedBatches, 0u);
  // The power graph has one series per channel of the model.
  EXPECT_EQ(GraphSeriesCount[TL_SOURCE_POWER], 1);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_POWER, 0).SeriesName, "Ch 0 [mA]");
  EXPECT_GT(TimelineUpdate.data.lastRepaint, 0);
}

TEST_F(TlWindow, TraceIsFedFromThePcOnAndOnlyWhenTheStoreHoldsTheWholeRange) {
  Tick();
  Trace(1000);
  // The store's array no longer holds the whole range: nothing is fed and
  // nothing advances (the batch is not handed over with stale content).
  const U64 capacity = ITRACE_Store.insts.capacity;
  ITRACE_Store.insts.capacity = 500;
  Tick();
  ITRACE_Store.insts.capacity = capacity;
  EXPECT_EQ(TL_GetReceivedTotal(), 0u);
  EXPECT_EQ(TimelineUpdate.fedBatches, 0u);
  Tick();
  // The first batch: the PC and the newest block.
  EXPECT_EQ(TL_GetReceivedTotal(), 1001u);
  EXPECT_EQ(TimelineUpdate.fedBatches, 1u);
  Tick();
  EXPECT_EQ(TimelineUpdate.fedBatches, 1u) << "nothing new";
  // More instructions: not within 5 ms of the last feed.
  TimelineUpdate.resetRequest = true;
  Tick();
  ASSERT_EQ(TL_GetReceivedTotal(), 1001u);
  ITRACE_Clear();
  Trace(1500);
  Tick(3);
  EXPECT_EQ(TL_GetReceivedTotal(), 1001u) << "the last feed was 3 ms ago";
  Tick(3);
  EXPECT_EQ(TL_GetReceivedTotal(), 1501u);
}

TEST_F(TlWindow, AShrinkingBlockRestartsOnly200MsAfterAStep) {
  Trace(1000);
  Tick();
  ASSERT_EQ(TL_GetReceivedTotal(), 1001u);
  QSignalSpy selected(w, SIGNAL(BacktraceSelected(I64)));
  ITRACE_Clear();
  Trace(100);
  TimelineUpdate.lastStep = g_tlwNow;
  Tick(50);
  EXPECT_EQ(TL_GetReceivedTotal(), 1001u) << "a step 50 ms ago holds the restart";
  EXPECT_EQ(selected.count(), 0);
  Tick(200);
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.first().first().toLongLong(), -1);
  EXPECT_EQ(TL_GetReceivedTotal(), 101u) << "restarted and fed again";
}

TEST_F(TlWindow, ASnapshotLoadHoldsTheFeedUntilItIsLoaded) {
  Tick();
  Trace(500);
  TimelineUpdate.snapshotHold = true;
  Tick();
  EXPECT_EQ(TL_GetReceivedTotal(), 0u);
  w->OnDebugSnapshotLoaded();
  EXPECT_TRUE(TimelineUpdate.resetRequest);
  Tick();
  EXPECT_EQ(TL_GetReceivedTotal(), 501u);
}

// Data store records: stamp (us) and one value; stamps every millisecond by
// record count, or every stepUs from firstUs.
void _PutDataSamples(const std::vector<double>& values, I64 firstUs = -1, I64 stepUs = 1000) {
  FIFO_BUFFER& b = DSAMP_Store;
  for (size_t i = 0; i < values.size(); ++i) {
    U8 rec[16];
    const I64 stamp = firstUs < 0 ? (I64)(b.total / b.recordSize) * 1000 : firstUs + (I64)i * stepUs;
    memcpy(rec, &stamp, 8);
    memcpy(rec + 8, &values[i], 8);
    memcpy(b.block + b.writePos, rec, 16);
    b.writePos = (b.writePos + 16) % b.capacity;
    b.total += 16;
    b.available = std::min(b.available + 16, b.capacity);
  }
}

TEST_F(TlWindow, DataSamplesReachTheSeriesAndAClearedStoreEmptiesThemOnce) {
  DSAMP_Store.recordSize = 16;
  ASSERT_EQ(FIFO_Resize(&DSAMP_Store, 16 * 1000), 0);
  DSAMP_Store.total = DSAMP_Store.available = DSAMP_Store.readPos = DSAMP_Store.writePos = 0;
  w->SetDataExpressions({{"g_a", QColor(), 0, true}});
  Tick();
  ASSERT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 1);
  _PutDataSamples({1, 2, 3, 4});
  w->DataInfo().UserOffset = 77;
  Tick();
  EXPECT_EQ(w->ui.graphPainterData->GetSeriesStat(0, 0), 4);
  EXPECT_EQ(DSAMP_Store.available, 0u) << "consumed";
  // The store is cleared and refilled with fewer samples: the series
  // empties once, the offset goes back to 0.
  DSAMP_Store.total = DSAMP_Store.available = DSAMP_Store.readPos = DSAMP_Store.writePos = 0;
  _PutDataSamples({9, 9});
  Tick();
  EXPECT_EQ(w->DataInfo().UserOffset, 0);
  EXPECT_EQ(w->ui.graphPainterData->GetSeriesStat(0, 0), 2);
  _PutDataSamples({9});
  Tick();
  EXPECT_EQ(w->ui.graphPainterData->GetSeriesStat(0, 0), 3);
  DSAMP_Reset();
  w->SetDataExpressions({});
  Tick();
}

TEST_F(TlWindow, ColoursAndVisibilityChosenHereSurviveANewExpression) {
  w->SetDataExpressions({{"a", QColor(), 0, true}, {"b", QColor(Qt::red), 0, true}});
  Tick();
  ASSERT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 2);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 1).SeriesColor, QColor(Qt::red));
  GRAPH_GetSeries(TL_SOURCE_DATA, 0).SeriesColor = QColor(1, 2, 3);
  GRAPH_GetSeries(TL_SOURCE_DATA, 1).SeriesColor = QColor(4, 5, 6);
  // A new expression before the others: colours follow the texts.
  w->SetDataExpressions({{"c", QColor(), 0, false}, {"a", QColor(), 0, true}, {"b", QColor(Qt::red), 0, true}});
  Tick();
  ASSERT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 3);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 1).SeriesColor, QColor(1, 2, 3));
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 2).SeriesColor, QColor(4, 5, 6));
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 0).Shown, 0);
  w->SetDataExpressions({});
  Tick();
}

TEST_F(TlWindow, AHundredAndFirstExpressionGetsNoSeries) {
  QList<TLWIN_DATA_EXPRESSION> e;
  for (int k = 0; k < 101; ++k) e.append({QStringLiteral("x%1").arg(k), QColor(), 0, true});
  w->SetDataExpressions(e);
  Tick();
  EXPECT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 100);
  // Its legend row reads the spare record; nothing else changes.
  EXPECT_EQ(w->ui.layoutDataGraphSelection->count(), 101);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 99).SeriesName, "x99");
  w->SetDataExpressions({});
  Tick();
  EXPECT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 0);
}

TEST_F(TlWindow, PowerSamplesWithAveragingOffConsumeNothingFromTheAverageRing) {
  PowerAvgLen = 0;
  POWER_SetMaxSamples(100);
  PowerAverageRing.capacity = 0;  // averaging off: a ring of no length
  PowerAverageRing.capacityRecords = 0;
  ASSERT_EQ(PowerSampleRing.recordSize, 8u);
  Tick();
  std::vector<U64> recs;
  for (U32 i = 0; i < 10; ++i) recs.push_back(((U64)(12000 + i) << 32) | (i * 100));
  CPowerSamplingModel::AppendSamples(recs.data(), (U32)recs.size());
  ASSERT_GT(PowerSampleRing.available, 0u);
  Tick();
  EXPECT_EQ(PowerSampleRing.available, 0u);
  EXPECT_EQ(PowerAverageRing.available, 0u);
  EXPECT_EQ(PowerAverageRing.readPos, 0u);
  EXPECT_GT(w->ui.graphPainterPower->GetSeriesStat(0, 0), 0);
  POWER_Clear();
  Tick();
}

TEST_F(TlWindow, AveragingTimeIndexesOutsideTheListHideTheLabels) {
  EXPECT_EQ(TLWIN_AverageMsOfIndex(4), 10);
  EXPECT_EQ(TLWIN_AverageMsOfIndex(11), 0);
  EXPECT_EQ(TLWIN_AverageMsOfIndex(-1), 0);
  // The labels follow the combo box at the next update, at most every 200 ms.
  w->ui.comboBoxAvgFilterTime->setCurrentIndex(4);
  Tick(250);
  EXPECT_FALSE(w->ui.labelAveragePowerValue->isHidden());
  EXPECT_EQ(w->ui.labelAveragePower->text(), "10 ms Average");
  w->ui.comboBoxAvgFilterTime->setCurrentIndex(0);
  Tick(50);
  EXPECT_FALSE(w->ui.labelAveragePowerValue->isHidden()) << "not yet";
  Tick(250);
  EXPECT_TRUE(w->ui.labelAveragePowerValue->isHidden());
}

TEST_F(TlWindow, AfterAHaltTheViewScrollsToTheEndOnlyWhenTheEndIsNear) {
  w->ui.comboBoxTimeScale->setCurrentIndex(9);  // 1 us / Div
  Trace(20000);
  Tick();
  const PLOT_INFO& c = w->CodeInfo();
  ASSERT_GT(c.DataWidth, 0);
  // The end far right of the view: new instructions scroll it to 97 %.
  w->ui.scrollBarX->SetValue64(0);
  QApplication::processEvents();
  ASSERT_GT(c.DataRight, c.ViewportRight);
  ITRACE_Clear();
  Trace(20010);
  Tick();
  EXPECT_NEAR((double)(c.DataRight - c.ViewportLeft) / (double)c.ViewportWidth, 0.97, 0.01);
  // The end in the middle of the view: the view stays.
  const double p = (double)(c.DataRight - c.ViewportWidth / 2 - w->DataInfo().ScrollAreaLeft) *
                   w->DataInfo().ScrollUnitsPerTime;
  w->ui.scrollBarX->SetValue64((U64)p);
  QApplication::processEvents();
  ITRACE_Clear();
  Trace(20020);
  Tick();
  EXPECT_NEAR((double)(c.DataRight - c.ViewportLeft) / (double)c.ViewportWidth, 0.5, 0.05);
  // A run-to asks for the end whatever the view.
  TimelineUpdate.scrollToEnd = true;
  ITRACE_Clear();
  Trace(20030);
  Tick();
  EXPECT_NEAR((double)(c.DataRight - c.ViewportLeft) / (double)c.ViewportWidth, 0.97, 0.01);
  EXPECT_FALSE(TimelineUpdate.scrollToEnd);
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
}

// ---- events and navigation ----------------------------------------------------------------------------

TEST_F(TlWindow, ClearEventsAgainstResetResumeAndRunTo) {
  QSignalSpy cleared(w, SIGNAL(SamplesCleared()));
  struct CASE {
    int pref;
    int reset, userResume, runToResume, runToSymbol;
  };
  const CASE cases[] = {{0, 1, 0, 0, 1}, {1, 0, 1, 0, 1}, {2, 0, 0, 0, 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.pref);
    APPVAR_Set(PREF_TIMELINE_CLEAR_EVENT, c.pref);
    cleared.clear();
    w->OnDeviceResetDone(0, (RESET_MODES)0);
    EXPECT_EQ(cleared.count(), c.reset);
    cleared.clear();
    w->OnDeviceAboutToResume(0);
    EXPECT_EQ(cleared.count(), c.userResume);
    cleared.clear();
    w->OnDeviceAboutToResume(1);
    EXPECT_EQ(cleared.count(), c.runToResume);
    cleared.clear();
    w->OnRunToSymbolDone(0);
    EXPECT_EQ(cleared.count(), c.runToSymbol);
    EXPECT_TRUE(TimelineUpdate.scrollToEnd);
  }
}

TEST_F(TlWindow, ResetAllDataEmptiesTheStores) {
  Trace(100);
  TL_ToggleTimeRef(5, 0);
  PowerAvgLen = 0;
  POWER_SetMaxSamples(10);
  const U64 rec = (U64)1000 << 32;
  CPowerSamplingModel::AppendSamples(&rec, 1);
  QSignalSpy selected(w, SIGNAL(BacktraceSelected(I64)));
  w->ResetAllData();
  EXPECT_EQ(ITRACE_InstCount(), 0u);
  EXPECT_EQ(TL_TimeRefs.count, 0u);
  EXPECT_EQ(POWER_GetSampleCount(), 0u);
  EXPECT_EQ(DSAMP_GetSampleCount(), 0u);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.first().first().toLongLong(), -1);
}

TEST_F(TlWindow, GoToTimeTexts) {
  struct CASE {
    const char* text;
    I64 ps;
  };
  const CASE cases[] = {{"2.5", 2500000000000ll},
                        {"200.5ms", 200500000000ll},
                        {"105us", 105000000ll},
                        {"1e30", std::numeric_limits<I64>::max()},
                        {"-1e30", std::numeric_limits<I64>::min()}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    const QVariant v = CTimelineWindow::ParseGoToTime(c.text);
    ASSERT_TRUE(v.isValid());
    EXPECT_EQ(v.toLongLong(), c.ps);
  }
  // Through the dialog: a cancelled one gives an invalid value.
  static QString answer;
  CInputDialog::RunHook = [](CInputDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Go To Time");
    EXPECT_EQ(d->groupBox->title(), "Time:");
    if (answer.isEmpty()) {
      d->OnRejectButtonClicked();
      return 0;
    }
    d->lineEdit->setText(answer);
    d->OnAcceptButtonClicked();
    return 1;
  };
  answer = "200.5ms";
  EXPECT_EQ(CTimelineWindow::AskGoToTime(w, QIcon()).toLongLong(), 200500000000ll);
  answer.clear();
  EXPECT_FALSE(CTimelineWindow::AskGoToTime(w, QIcon()).isValid());
  CInputDialog::RunHook = nullptr;
}

TEST_F(TlWindow, VerticalScrollActionsMoveTheOtherWay) {
  // A bar of the window's kind, connected as the panes' bars are (their own
  // ranges follow the plots).
  CLongRangeScrollBar bar;
  CLongRangeScrollBar* b = &bar;
  QObject::connect(b, SIGNAL(actionTriggered(int)), w, SLOT(OnVerticalScrollBarActionTriggered(int)));
  b->setRange(0, 1000);
  b->setSingleStep(10);
  b->setPageStep(100);
  struct CASE {
    QAbstractSlider::SliderAction action;
    int expect;
  };
  const CASE cases[] = {{QAbstractSlider::SliderSingleStepAdd, 490}, {QAbstractSlider::SliderSingleStepSub, 510},
                        {QAbstractSlider::SliderPageStepAdd, 400},   {QAbstractSlider::SliderPageStepSub, 600},
                        {QAbstractSlider::SliderToMinimum, 1000},    {QAbstractSlider::SliderToMaximum, 0}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.action);
    b->setValue(500);
    b->triggerAction(c.action);
    EXPECT_EQ(b->value(), c.expect);
  }
}

TEST_F(TlWindow, EscapeLeavesAControlFirstThenSetOffsetMode) {
  QApplication::setActiveWindow(w);
  w->ui.timelinePainter->setFocus();
  w->ui.actionGraphWindowSetOffsetToCode->trigger();
  ASSERT_TRUE(w->ui.labelSetOffset->isVisible());
  ASSERT_TRUE(w->CodeInfo().OffsetMode);
  w->ui.comboBoxTimeScale->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), w->ui.comboBoxTimeScale);
  EXPECT_TRUE(w->IsEscapeKeyOpActive());
  w->CancelOperation();
  EXPECT_NE(QApplication::focusWidget(), w->ui.comboBoxTimeScale);
  EXPECT_TRUE(w->ui.labelSetOffset->isVisible()) << "the first Escape only leaves the control";
  EXPECT_TRUE(w->IsEscapeKeyOpActive());
  w->CancelOperation();
  EXPECT_FALSE(w->ui.labelSetOffset->isVisible());
  EXPECT_FALSE(w->CodeInfo().OffsetMode);
  EXPECT_FALSE(w->DataInfo().OffsetMode);
  EXPECT_FALSE(w->IsEscapeKeyOpActive());
}

TEST_F(TlWindow, PanesKnowTheirNeighbours) {
  w->ui.buttonShowPower->setChecked(false);
  EXPECT_FALSE(w->ui.widgetPower->isVisibleTo(w));
  EXPECT_TRUE(w->DataInfo().HasPaneBelow);
  EXPECT_FALSE(w->DataInfo().HasPaneAbove);
  EXPECT_TRUE(w->CodeInfo().HasPaneAbove);
  EXPECT_FALSE(w->CodeInfo().HasPaneBelow);
  EXPECT_TRUE(w->PowerInfo().HasPaneBelow);
  EXPECT_TRUE(w->PowerInfo().HasPaneAbove);
  EXPECT_EQ(w->ui.widgetData->minimumHeight(), 30);
  EXPECT_GT(w->ui.widgetCode->minimumHeight(), 30) << "the bottom pane holds the time axis";
  w->ui.buttonShowCode->setChecked(false);
  EXPECT_FALSE(w->PowerInfo().HasPaneBelow);
  EXPECT_GT(w->ui.widgetData->minimumHeight(), 30);
  w->ui.buttonShowPower->setChecked(true);
  w->ui.buttonShowCode->setChecked(true);
}

TEST_F(TlWindow, ABacktraceSelectionMovesAllThreeCursors) {
  Trace(5000);
  Tick();
  const I64 before = w->CodeInfo().CursorTime;
  w->OnBacktraceSelectionChanged(-1);
  EXPECT_EQ(w->CodeInfo().CursorTime, before) << "-1 moves nothing";
  w->OnBacktraceSelectionChanged(2000);
  const I64 t = TL_GetInstTimePs(nullptr, 1999.5);
  EXPECT_NE(w->CodeInfo().CursorTime, before);
  EXPECT_NEAR((double)w->CodeInfo().CursorTime, (double)t, 1e4);
  EXPECT_EQ(w->DataInfo().CursorTime, w->CodeInfo().CursorTime);
  EXPECT_EQ(w->PowerInfo().CursorTime, w->CodeInfo().CursorTime);
}

QPoint g_tlwPointer;
Qt::MouseButtons g_tlwButtons;
QPoint _TlwPointer() { return g_tlwPointer; }
Qt::MouseButtons _TlwButtons() { return g_tlwButtons; }

// Mouse input as the window system delivers it: to the pane under the
// pointer, whence presses the pane leaves pass to the window and every move
// becomes a hover move for the window's handlers (the window, a main
// window, takes hover events).
TEST_F(TlWindow, DraggingTheCursorInAPaneMovesIt) {
  Trace(5000);
  Tick();
  PLOT_SetPointerSource(_TlwPointer, _TlwButtons);
  QWidget* pane = w->ui.timelinePainter;
  const int y = pane->height() / 2;
  auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    g_tlwPointer = pane->mapToGlobal(QPoint(x, y));
    g_tlwButtons = buttons;
    QMouseEvent e(type, QPointF(x, y), QPointF(g_tlwPointer), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(pane, &e);
  };
  send(QEvent::MouseButtonPress, 300, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, 300, Qt::NoButton);
  w->ui.timelinePainter->repaint();
  const I64 clicked = w->CodeInfo().CursorTime;
  const int cx = (int)w->CodeInfo().CursorX;
  send(QEvent::MouseButtonPress, cx + 2, Qt::LeftButton);
  EXPECT_EQ(w->CodeInfo().CursorGrabbed, 1);
  send(QEvent::MouseMove, cx + 60, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, cx + 60, Qt::NoButton);
  PLOT_SetPointerSource(nullptr, nullptr);
  EXPECT_GT(w->CodeInfo().CursorTime, clicked) << "the cursor follows the drag";
  EXPECT_EQ(w->CodeInfo().CursorGrabbed, 0);
}

// ---- rings overrun ----------------------------------------------------------------------------------

// The blocks of a graph's first series cover the source's samples from
// index 0 on, each with the least and greatest of its samples.
void _ExpectBlocksFollowTheRing(I32 source, U64 count, double (*value)(U64)) {
  const GRAPH_SERIES& s = GRAPH_GetSeries(source, 0);
  ASSERT_FALSE(s.Blocks.isEmpty());
  EXPECT_EQ(s.Blocks.first()->BlockFirst, 0);
  I64 next = 0;
  for (const SAMPLE_BLOCK* b : s.Blocks) {
    ASSERT_EQ(b->BlockFirst, next);
    ASSERT_GE(b->BlockCount, 1);
    double lo = value((U64)next), hi = lo;
    for (I64 i = next; i < next + b->BlockCount; ++i) {
      lo = std::min(lo, value((U64)i));
      hi = std::max(hi, value((U64)i));
    }
    ASSERT_EQ(b->BlockMin, lo) << "block at " << next;
    ASSERT_EQ(b->BlockMax, hi) << "block at " << next;
    next += b->BlockCount;
  }
  EXPECT_EQ((U64)next, count);
}

// Empty stores for n samples each: data records of a stamp and one value,
// power samples without averaging, stamped as they come.
void _EmptyStores(U64 n) {
  DSAMP_Store.recordSize = 16;
  ASSERT_EQ(FIFO_Resize(&DSAMP_Store, 16 * n), 0);
  DSAMP_Store.total = DSAMP_Store.available = DSAMP_Store.readPos = DSAMP_Store.writePos = 0;
  PowerAvgLen = 0;
  PowerUniformSpacing = false;
  PowerTimeBasePending = false;
  POWER_SetMaxSamples(n);
}

double _OldDataValue(U64 k) { return 1000.0 + (double)(k % 13); }
double _NewDataValue(U64 k) { return (double)((k / 3) % 997); }
U32 _OldPowerValue(U64 k) { return 900000 + (U32)(k % 11) * 1000; }
U32 _NewPowerValue(U64 k) { return 100000 + (U32)((k / 5) % 503) * 1000; }
double _DataAt(U64 i) { return DSAMP_GetValue(0, i); }
double _PowerAt(U64 i) { return CPowerSamplingModel::GetValue(0, i); }

// Both rings overrun five times over, batch by batch through the tick, after
// a recording that paused for 100 s and went on ten times faster: once the
// old part is overwritten the span shrinks from 20 s to 1 s (data) and
// 0.5 s (power). A cursor and a selection placed near the old start stay
// within the data, the series' blocks shift with the rings, and each graph
// paints what a series built afresh over the same ring paints.
TEST_F(TlWindow, RingsOverrunWithTheWindowOpen) {
  constexpr U64 kCapacity = 100000, kBatch = 7919, kOld = 20000, kNew = 5 * kCapacity + 4321;
  const QColor dataInk(200, 30, 30), powerInk(30, 30, 200);
  struct CASE {
    const char* name;
    bool running;  // halted, each feed puts the cursor at the end
    int origin;    // 0: time 0 at the halt, the recordings end there
  };
  const CASE cases[] = {{"halted, from program start", false, 1},
                        {"running, from the halt", true, 0},
                        {"running, from program start", true, 1}};
  const I64 origin = APPVAR_Get(PREF_TIMELINE_TIME_ORIGIN);
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, c.origin);
    std::unique_ptr<CDevice> device;
    if (c.running) {
      device = std::make_unique<CDevice>(false);
      device->SetConnectedForTest(true);
      device->SetPcForTest(0x100, true, false, true);
    }
    ASSERT_EQ(CDevice::Instance(), device.get());
    _EmptyStores(kCapacity);
    ASSERT_FALSE(HasFatalFailure());
    w->SetDataExpressions({{"g_a", dataInk, 0, true}});
    w->ui.comboBoxTimeScale->setCurrentIndex(TIME_SCALE_FIT_WIDTH);
    Tick();
    ASSERT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 1);
    ASSERT_EQ(GraphSeriesCount[TL_SOURCE_POWER], 1);
    GRAPH_GetSeries(TL_SOURCE_POWER, 0).SeriesColor = powerInk;

    // Samples k of the old part every millisecond from 0, of the new part
    // from 120 s every 10 us (data) and 5 us (power).
    auto feed = [&](U64 from, U64 n, bool old) {
      std::vector<double> d(n);
      std::vector<U64> p(n);
      for (U64 i = 0; i < n; ++i) {
        const U64 k = from + i;
        d[i] = old ? _OldDataValue(k) : _NewDataValue(k);
        const U64 us = old ? k * 1000 : 120000000 + k * 5;
        p[i] = (U64)(old ? _OldPowerValue(k) : _NewPowerValue(k)) << 32 | (U32)us;
      }
      _PutDataSamples(d, old ? (I64)(from * 1000) : (I64)(120000000 + from * 10), old ? 1000 : 10);
      CPowerSamplingModel::AppendSamples(p.data(), (U32)n);
      Tick();
    };
    for (U64 k = 0; k < kOld; k += kBatch) feed(k, std::min(kBatch, kOld - k), true);
    ASSERT_EQ(w->ui.graphPainterData->GetSeriesStat(0, 0), (double)kOld);
    ASSERT_EQ(w->ui.graphPainterPower->GetSeriesStat(0, 0), (double)kOld);

    // The cursor 2 % into the data, a selection from 3 % to 10 % dragged
    // with the right button in the data pane.
    const PLOT_INFO& d = w->DataInfo();
    ASSERT_GT(d.DataWidth, 19000000000000ll);
    const I64 left = d.DataLeft;
    for (CPlotInputHandler* h : {w->DataHandler(), w->PowerHandler(), (CPlotInputHandler*)w->CodeHandler()})
      h->GoToTime(left + d.DataWidth / 50);
    CPlotPainter* pane = w->ui.graphPainterData;
    auto xOf = [&](I64 t) { return (int)((double)(t - d.ViewportLeft) / d.PixelWidth) + pane->PlotLeft(); };
    const int x1 = xOf(left + d.DataWidth * 3 / 100), x2 = xOf(left + d.DataWidth / 10);
    ASSERT_GT(x1, pane->PlotLeft());
    PLOT_SetPointerSource(_TlwPointer, _TlwButtons);
    const int y = pane->height() / 2;
    for (const auto& [type, x, buttons] : {std::tuple{QEvent::MouseButtonPress, x1, Qt::MouseButtons(Qt::RightButton)},
                                           std::tuple{QEvent::MouseMove, x2, Qt::MouseButtons(Qt::RightButton)},
                                           std::tuple{QEvent::MouseButtonRelease, x2, Qt::MouseButtons()}}) {
      g_tlwPointer = pane->mapToGlobal(QPoint(x, y));
      g_tlwButtons = buttons;
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton;
      QMouseEvent e(type, QPointF(x, y), QPointF(g_tlwPointer), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(pane, &e);
    }
    PLOT_SetPointerSource(nullptr, nullptr);
    for (const PLOT_INFO* i : {&w->DataInfo(), &w->PowerInfo(), &w->CodeInfo()}) {
      ASSERT_NEAR((double)i->CursorTime, (double)(left + d.DataWidth / 50), 1e-3 * (double)d.DataWidth);
      ASSERT_GT(i->SelectionWidth, d.DataWidth / 20);
      ASSERT_LT(i->SelectionLeft, left + d.DataWidth / 10);
    }

    // Within the data after every feed, in all three panes.
    auto within = [](const PLOT_INFO& i) {
      const bool selection = i.SelectionWidthX == 0 ||
                             (i.SelectionLeft >= i.DataLeft && i.SelectionRight <= i.DataRight && i.SelectionWidth > 0);
      return i.CursorTime >= i.DataLeft && i.CursorTime <= i.DataRight && selection;
    };
    for (U64 k = 0; k < kNew; k += kBatch) {
      feed(k, std::min(kBatch, kNew - k), false);
      for (const PLOT_INFO* i : {&w->DataInfo(), &w->PowerInfo(), &w->CodeInfo()})
        ASSERT_TRUE(within(*i)) << "after " << k << ": cursor " << i->CursorTime << ", selection "
                                << i->SelectionLeft << ".." << i->SelectionRight << ", data " << i->DataLeft
                                << ".." << i->DataRight;
    }
    ASSERT_EQ(DSAMP_Store.available, 0u) << "all consumed";
    ASSERT_EQ(PowerSampleRing.available, 0u);

    // Index 0 the oldest sample the rings hold.
    ASSERT_EQ(DSAMP_GetSampleCount(), kCapacity);
    ASSERT_EQ(POWER_GetSampleCount(), kCapacity);
    EXPECT_EQ(DSAMP_GetValue(0, 0), _NewDataValue(kNew - kCapacity));
    // Power times count from the recording's first sample, dropped ones
    // included: the newest is 120 s plus the new part's span.
    EXPECT_EQ(CPowerSamplingModel::GetSampleTime(kCapacity - 1), (I64)(120000000 + (kNew - 1) * 5) * 1000000);
    EXPECT_EQ(CPowerSamplingModel::GetSampleTime(kCapacity - 1) - CPowerSamplingModel::GetSampleTime(0),
              (I64)(kCapacity - 1) * 5000000);
    _ExpectBlocksFollowTheRing(TL_SOURCE_DATA, kCapacity, _DataAt);
    _ExpectBlocksFollowTheRing(TL_SOURCE_POWER, kCapacity, _PowerAt);

    // A halted target's view went back to the end; a running one's stays
    // where the shrink left it, so the user scrolls to the start.
    const PLOT_INFO& a = w->CodeInfo();
    if (c.running)
      w->DataHandler()->ScrollTo(a.DataLeft, w->DataInfo().ViewportBottom);
    else
      EXPECT_NEAR((double)(a.DataRight - a.ViewportLeft) / (double)a.ViewportWidth, 0.97, 0.01);

    // The paint: no series pixels before the oldest sample (the power
    // recording starts in the middle of the view), and the same image and
    // value range as over series built afresh.
    struct GRAPH {
      CGraphPainter* painter;
      CPlotInputHandler* handler;
      const PLOT_INFO* info;
      I32 source;
      QRgb ink;
    };
    const GRAPH graphs[] = {
        {w->ui.graphPainterData, w->DataHandler(), &w->DataInfo(), TL_SOURCE_DATA, dataInk.rgb()},
        {w->ui.graphPainterPower, w->PowerHandler(), &w->PowerInfo(), TL_SOURCE_POWER, powerInk.rgb()}};
    for (const GRAPH& g : graphs) {
      SCOPED_TRACE(g.source);
      g.handler->UpdatePlotInfo();
      const PLOT_INFO& i = *g.info;
      const QImage shifted = g.painter->grab().toImage();
      const QRect plot = g.painter->GetPlotRect();
      const int x0 = (int)((double)(i.DataLeft + i.TimeOffset - i.ViewportLeft) / i.PixelWidth) + g.painter->PlotLeft();
      if (g.source == TL_SOURCE_POWER) {
        EXPECT_GT(x0, plot.left() + plot.width() / 3);
      }
      int inked = 0, before = 0;
      for (int x = plot.left(); x <= plot.right(); ++x)
        for (int yy = plot.top(); yy <= plot.bottom(); ++yy)
          if (shifted.pixel(x, yy) == g.ink) ++(x < x0 - 1 ? before : inked);
      EXPECT_GT(inked, plot.width());
      EXPECT_EQ(before, 0);
      const double top = i.DataTop, bottom = i.DataBottom;
      g.painter->ResetSeriesData();
      GRAPH_AddSamples(GRAPH_GetSeries(g.source, 0), 0, (I64)kCapacity);
      g.handler->UpdatePlotInfo();
      EXPECT_EQ(i.DataTop, top);
      EXPECT_EQ(i.DataBottom, bottom);
      EXPECT_TRUE(g.painter->grab().toImage() == shifted) << "stale strokes";
    }
    DSAMP_Reset();
    POWER_Clear();
    w->SetDataExpressions({});
    Tick();
  }
  APPVAR_Set(PREF_TIMELINE_TIME_ORIGIN, origin);
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
}

// A graph rebuilt while its store holds samples not yet fed (the first tick
// of a recording already under way, a new averaging length): the rebuilt
// series start with the samples fed before, and the feed that follows adds
// the rest, so each sample is in the series' summaries once, at its index.
TEST_F(TlWindow, SamplesHeldWhenAGraphIsRebuiltEnterItsSeriesOnce) {
  _EmptyStores(10000);
  ASSERT_FALSE(HasFatalFailure());
  auto put = [](U64 from, U64 n) {
    std::vector<double> d(n);
    std::vector<U64> p(n);
    for (U64 i = 0; i < n; ++i) {
      d[i] = _NewDataValue(from + i);
      p[i] = (U64)_NewPowerValue(from + i) << 32 | (U32)((from + i) * 5);
    }
    _PutDataSamples(d, (I64)(from * 10), 10);
    CPowerSamplingModel::AppendSamples(p.data(), (U32)n);
  };
  Tick();
  // Samples recorded before the graphs' first series (an expression added,
  // the power channel's first appearance).
  // Both graphs rebuilt at the next tick (the data graph for a changed
  // setup, the power graph as a new averaging length asks: its series count
  // set to 0); then the series' blocks against the stores.
  auto rebuild = [this](const QColor& color, U64 count) {
    w->SetDataExpressions({{"g_a", color, 0, true}});
    GraphSeriesCount[TL_SOURCE_POWER] = 0;
    Tick();
    ASSERT_EQ(GraphSeriesCount[TL_SOURCE_DATA], 1);
    ASSERT_EQ(GraphSeriesCount[TL_SOURCE_POWER], 1);
    for (const auto& [source, at] : {std::pair{TL_SOURCE_DATA, _DataAt}, std::pair{TL_SOURCE_POWER, _PowerAt}}) {
      SCOPED_TRACE(source);
      _ExpectBlocksFollowTheRing(source, count, at);
    }
  };
  put(0, 250);
  rebuild(QColor(), 250);
  ASSERT_FALSE(HasFatalFailure());
  // Fed in part, then rebuilt with samples held.
  put(250, 120);
  Tick();
  put(370, 55);
  rebuild(QColor(1, 2, 3), 425);
  DSAMP_Reset();
  POWER_Clear();
  w->SetDataExpressions({});
  Tick();
}

// While the target runs, the panes fetch at their own paces (data every
// 20 ms, power every 10 ms) and the view follows the recording's end; all
// three panes are still painted together, at most once in every 20 ms, and
// the view stands at the end after the next paint.
TEST_F(TlWindow, WhileRunningThePanesPaintTogetherAtMostEvery20Ms) {
  auto device = std::make_unique<CDevice>(false);
  device->SetConnectedForTest(true);
  device->SetPcForTest(0x100, true, false, true);
  const I64 autoScroll = APPVAR_Get(PREF_TIMELINE_AUTO_SCROLL);
  APPVAR_Set(PREF_TIMELINE_AUTO_SCROLL, 1);
  _EmptyStores(100000);
  ASSERT_FALSE(HasFatalFailure());
  w->SetDataExpressions({{"g_a", QColor(200, 30, 30), 0, true}});
  w->ui.comboBoxTimeScale->setCurrentIndex(9);  // 1 us / Div: the data runs off the view
  Tick();
  QApplication::processEvents();
  struct Paints : QObject {
    int count[3] = {0, 0, 0};
    QWidget* panes[3] = {};
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint)
        for (int i = 0; i < 3; ++i) count[i] += o == panes[i];
      return false;
    }
  } paints;
  paints.panes[0] = w->ui.graphPainterData;
  paints.panes[1] = w->ui.graphPainterPower;
  paints.panes[2] = w->ui.timelinePainter;
  for (QWidget* p : paints.panes) p->installEventFilter(&paints);
  constexpr int kTicks = 100;  // 500 ms at 5 ms
  U64 us = 0;
  for (int t = 0; t < kTicks; ++t) {
    std::vector<double> d(5, (double)(t % 7));
    _PutDataSamples(d, (I64)us, 1);
    std::vector<U64> p(5);
    for (U64 i = 0; i < 5; ++i) p[i] = (U64)(100000 + t * 10) << 32 | (U32)(us + i);
    CPowerSamplingModel::AppendSamples(p.data(), 5);
    us += 5;
    Tick(5);
    QApplication::processEvents();
  }
  for (QWidget* p : paints.panes) p->removeEventFilter(&paints);
  // One paint in every period of more than 20 ms: at most 500 / 25 (+1 for
  // the first).
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(paints.count[i], kTicks * 5 / 25 + 1);
    EXPECT_GE(paints.count[i], kTicks * 5 / 25 - 2) << "the panes were painted as the data came";
  }
  // New samples, a tick after the period: the view is at the end.
  _PutDataSamples(std::vector<double>(5, 1.0), (I64)us, 1);
  Tick(30);
  const PLOT_INFO& a = w->DataInfo();
  EXPECT_NEAR((double)(a.DataRight - a.ViewportLeft) / (double)a.ViewportWidth, 0.97, 0.01);
  DSAMP_Reset();
  POWER_Clear();
  w->SetDataExpressions({});
  device.reset();
  Tick();
  APPVAR_Set(PREF_TIMELINE_AUTO_SCROLL, autoScroll);
  w->ui.comboBoxTimeScale->setCurrentIndex(0);
}

}  // namespace

// A time another window selects (a row of the Samples table) is passed on
// as selected: with the cursor pinned the view can only scroll in its steps
// and the cursor may stand a picosecond before the time, which would select
// the sample before the one the user chose.
TEST_F(TlWindow, ATimeSelectedElsewhereIsPassedOnAsSelected) {
  Trace(50000);
  Tick();
  w->ui.comboBoxPinCursor->setCurrentIndex(6);  // 50 %
  Tick();
  QSignalSpy passed(w, &CTimelineWindow::TimeSelected);
  const I64 left = w->CodeInfo().DataLeft, width = w->CodeInfo().DataRight - left;
  int wrong = 0, seen = 0;
  for (int scale = 1; scale < w->ui.comboBoxTimeScale->count(); scale++) {
    w->ui.comboBoxTimeScale->setCurrentIndex(scale);
    Tick();
    for (I64 k = 1; k < 40; k++) {
      const I64 t = left + width / 40 * k + 7 * k;
      passed.clear();
      w->OnTimeSelected(t);
      Tick();
      for (const QList<QVariant>& args : passed) {
        seen++;
        if (args.value(0).toLongLong() != t) wrong++;
      }
    }
  }
  EXPECT_GT(seen, 0);
  EXPECT_EQ(wrong, 0) << "of " << seen;
}
