// tlwindow_update.cpp: the timeline window's 5 ms tick: new trace addresses
// into the engine, new data and power samples into the graphs' series,
// the graphs rebuilt when the sampled expressions or channels change, and
// the pacing of repaints, status texts and the power average labels; the
// cursor and the scroll position follow the recording.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMutexLocker>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "foundation/data/carr.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "foundation/text/units.h"
#include "project/session.h"
#include "trace/itrace.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/spinbox.h"
#include "state/dsampexprs.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tlhandler.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

// The largest batch the address buffer takes.
constexpr U64 _TLW_MAX_BATCH = 200000;

U64 _TlwMaxTraceRead() {
  QMutexLocker lock(&ProbeApiMutex);
  const PROBE_BACKEND* b = PROBEAPI_Backend();
  const int n = b && b->VxDebug_GetMaxTraceReadCnt ? b->VxDebug_GetMaxTraceReadCnt() : (int)_TLW_MAX_BATCH;
  return (U64)std::clamp<I64>(n, 1, (I64)_TLW_MAX_BATCH);
}

// Records a ring holds and has not handed on.
U64 _TlwHeldRecords(const FIFO_BUFFER& b) { return b.recordSize ? b.available / b.recordSize : 0; }
U64 _TlwTotalRecords(const FIFO_BUFFER& b) { return b.recordSize ? b.total / b.recordSize : 0; }

// Index of the oldest unconsumed record among the records the ring holds.
I64 _TlwFirstUnread(const FIFO_BUFFER& b) {
  if (!b.recordSize) return 0;
  I64 s = (I64)(b.readPos / b.recordSize);
  if (b.total / b.recordSize >= b.capacityRecords) s -= (I64)(b.writePos / b.recordSize);
  if (s < 0) s += (I64)b.capacityRecords;
  return s;
}

// Consumes k records. A ring without length (never sized: averaging off)
// holds nothing to consume.
void _TlwConsume(FIFO_BUFFER& b, U64 k) {
  if (!b.recordSize || b.capacity == 0) return;
  const U64 c = std::min(k * b.recordSize, b.available);
  b.available -= c;
  b.readPos = (b.readPos + c) % b.capacity;
}

// The remembered colours and check states of a graph's series, keyed by
// their names.
struct TLW_KEPT {
  QHash<QString, QColor> colors;
  QHash<QString, bool> shown;
};

TLW_KEPT _TlwRemember(I32 source, const QStringList& keys, QLayout* selection) {
  TLW_KEPT kept;
  for (I32 i = 0; i < GraphSeriesCount[source] && i < keys.size(); ++i) {
    const GRAPH_SERIES& s = GRAPH_GetSeries(source, i);
    kept.colors.insert(keys[i], s.SeriesColor == QColor(Qt::transparent) ? GRAPH_GetDefaultColor(i) : s.SeriesColor);
  }
  for (int j = 0; selection && j < selection->count() && j < keys.size(); ++j)
    if (QCheckBox* c = qobject_cast<QCheckBox*>(selection->itemAt(j)->widget())) kept.shown.insert(keys[j], c->isChecked());
  return kept;
}

void _TlwRestore(I32 source, const TLW_KEPT& kept) {
  for (I32 j = 0; j < GraphSeriesCount[source]; ++j) {
    GRAPH_SERIES& s = GRAPH_GetSeries(source, j);
    if (kept.colors.contains(s.SeriesName)) s.SeriesColor = kept.colors.value(s.SeriesName);
    if (kept.shown.contains(s.SeriesName)) s.Shown = kept.shown.value(s.SeriesName) ? 1 : 0;
  }
}

// The names the series of the last rebuild were keyed by.
QStringList _tlwDataKeys, _tlwPowerKeys;
// The power model the window asks when no power sampling window made one.
QPointer<CPowerSamplingModel> _tlwOwnPowerModel;

}  // namespace

CPowerSamplingModel* CTimelineWindow::PowerModel() {
  if (PowerSamplingModel) return PowerSamplingModel;
  if (!_tlwOwnPowerModel) _tlwOwnPowerModel = new CPowerSamplingModel(this);
  return _tlwOwnPowerModel;
}

bool CTimelineWindow::IsTargetRunning() const {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHalted();
}

CPlotPainter* CTimelineWindow::GetActivePainter() const {
  if (ui.timelinePainter->isVisible()) return ui.timelinePainter;
  if (ui.graphPainterData->isVisible()) return ui.graphPainterData;
  if (ui.graphPainterPower->isVisible()) return ui.graphPainterPower;
  return ui.timelinePainter;
}

PLOT_INFO& CTimelineWindow::ActiveInfo() const { return *GetActivePainter()->PlotInfo; }

void CTimelineWindow::RequestRefresh() {
  WakeUpdate();
  QEvent e(QEvent::Enter);
  QCoreApplication::sendEvent(this, &e);
}

void CTimelineWindow::RepaintIfDue(TIMELINE_PANE_STATE& pane, bool force) {
  const I64 now = TLWIN_Now();
  if ((force || pane.repaintPending) && now - pane.lastRepaint > 20) {
    pane.lastRepaint = now;
    pane.repaintPending = false;
    Repaint();
  }
}

// While the target runs, every pane that fetched asks for a paint at its
// own pace, and each refresh and scroll to the end would paint all three
// panes again: held through the tick, what it asked for is one paint of the
// panes, at most every 20 ms.
void CTimelineWindow::PaintPanesIfDue() {
  if (!PlotUpdateOwed) return;
  TIMELINE_UPDATE_STATE& u = TimelineUpdate;
  const I64 now = TLWIN_Now();
  if (u.lastPanesPaint != 0 && now - u.lastPanesPaint <= 20) return;
  u.lastPanesPaint = now;
  PlotUpdateOwed = false;
  Repaint();
}

// True when the status update stops here: nothing owed and no painter
// newly focused.
bool CTimelineWindow::StatusFocusStops(TIMELINE_PANE_STATE& pane) {
  if (pane.statusPending) return false;
  QWidget* f = QApplication::focusWidget();
  if (!f || !qobject_cast<CPlotPainter*>(f) || f == pane.lastFocusedPainter) return true;
  pane.lastFocusedPainter = f;
  return false;
}

void CTimelineWindow::OnPeriodicUpdateTimeout() {
  PlotUpdatesHeld = IsTargetRunning();
  const bool data = OnPeriodicUpdateTimeoutData();
  const bool power = OnPeriodicUpdateTimeoutPower();
  const bool code = OnPeriodicUpdateTimeoutCode();
  TIMELINE_UPDATE_STATE& u = TimelineUpdate;
  if (data || power || code) {
    if (!IsTargetRunning()) {
      u.suppressBacktrace = true;
      const PLOT_INFO& a = ActiveInfo();
      const I64 t = a.DataRight - (I64)(5e11 / PLOT_ClockFrequency());
      for (CPlotInputHandler* h : {dataHandler, powerHandler, (CPlotInputHandler*)codeHandler}) h->GoToTime(t);
      const PLOT_INFO& b = ActiveInfo();
      // A view at the very end of the scroll area (where a recording that
      // shrank leaves it) shows no more than the data's last instant: it too
      // goes back to the end.
      if (u.scrollToEnd || b.DataRight <= b.ViewportLeft ||
          (double)(b.DataRight - b.ViewportRight) > -0.03 * (double)b.ViewportWidth) {
        ScrollToEnd();
        u.scrollToEnd = false;
      }
    } else if (APPVAR_Get(PREF_TIMELINE_AUTO_SCROLL) != 0) {
      ScrollToEnd();
    }
  }
  const PLOT_INFO& a = ActiveInfo();
  if (a.CursorTime != u.lastCursor) {
    OnCursorPosChanged();
    u.lastCursor = ActiveInfo().CursorTime;
  }
  if ((ActiveInfo().OffsetMode != 0) != ui.labelSetOffset->isVisible())
    ui.labelSetOffset->setVisible(ActiveInfo().OffsetMode != 0);
  PlotUpdatesHeld = false;
  PaintPanesIfDue();
  if (updateTimer && updateTimer->isActive() && !UpdateHasWork()) {
    updateTimer->stop();
    updateIdle = true;
  }
}

bool CTimelineWindow::UpdateHasWork() const {
  const CDevice* dev = CDevice::Instance();
  if ((dev && dev->IsConnected()) || SESSION_IsLoading()) return true;
  const TIMELINE_UPDATE_STATE& u = TimelineUpdate;
  if (u.resetRequest || u.setupChanged || PlotUpdateOwed) return true;
  for (const TIMELINE_PANE_STATE* p : {&u.data, &u.power, &u.code})
    if (p->repaintPending || p->statusPending) return true;
  if (_TlwHeldRecords(DSAMP_Store) > 0 || (PowerSampleRing.recordSize && _TlwHeldRecords(PowerSampleRing) > 0))
    return true;
  const U64 n = TL_GetReceivedTotal();
  const U64 fed = n ? n - 1 : 0;
  const U64 stored = ITRACE_GetInstCountToBlockEnd(0);
  if (stored < fed || (stored > fed && !u.snapshotHold && IsVisible())) return true;
  return ActiveInfo().CursorTime != u.lastCursor || (ActiveInfo().OffsetMode != 0) != ui.labelSetOffset->isVisible();
}

void CTimelineWindow::WakeUpdate() {
  if (!updateIdle || !updateTimer) return;
  updateIdle = false;
  updateTimer->start();
}

void CTimelineWindow::ScrollToEnd() {
  const PLOT_INFO& a = ActiveInfo();
  const PLOT_INFO& d = DataInfo();
  // In doubles: far-away times at fine scales overflow 64-bit differences.
  const double p = ((double)PLOT_ToI64((double)a.DataRight - 0.97 * (double)a.ViewportWidth) -
                    (double)d.ScrollAreaLeft) *
                   d.ScrollUnitsPerTime;
  ui.scrollBarX->SetValue64(p > 0 ? (U64)PLOT_ToI64(p) : 0);
}

// ---- code pane -----------------------------------------------------------------------------------

bool CTimelineWindow::OnPeriodicUpdateTimeoutCode() {
  TIMELINE_UPDATE_STATE& u = TimelineUpdate;
  TIMELINE_PANE_STATE& pane = u.code;
  const I64 now = TLWIN_Now();
  const U64 n = TL_GetReceivedTotal();
  const U64 b = n ? n - 1 : 0;
  const U64 d = ITRACE_GetInstCountToBlockEnd(0);
  if (SESSION_IsLoading()) u.snapshotHold = true;
  const bool stepQuiet = now - u.lastStep > 200;
  if ((u.resetRequest || d < b) && stepQuiet) {
    u.resetRequest = false;
    TL_Reset();
    CodeInfo().UserOffset = 0;
    RequestRefresh();
    emit BacktraceSelected(-1);
    pane.repaintPending = pane.statusPending = true;
  }
  bool fed = false;
  const U64 n2 = TL_GetReceivedTotal();
  const U64 b2 = n2 ? n2 - 1 : 0;
  if (d > b2 && IsVisible() && !u.snapshotHold && now - pane.lastFetch > 5 && stepQuiet) {
    const U64 k = std::min(d - b2, _TlwMaxTraceRead());
    if (k > 0) {
      // The batch: the halted PC before the newest addresses on the first
      // feed, else the addresses after those already fed. A store that no
      // longer holds the whole range (cleared or overrun meanwhile) gives
      // no batch: the next tick restarts from what it holds.
      std::vector<U64> batch;
      batch.resize(k + (n2 == 0 ? 1 : 0));
      U64* dst = batch.data();
      if (n2 == 0) {
        const CDevice* dev = CDevice::Instance();
        *dst++ = dev ? dev->GetCurrentPC() : ~0ull;
      }
      const U64 first = n2 == 0 ? 0 : b2;
      if (first + k <= ITRACE_InstCount() && CARR_ReadRange(&ITRACE_Store.insts, first, k, dst) == k) {
        TL_ProcessInstructions((U32)batch.size(), batch.data());
        u.fedBatches++;
        RequestRefresh();
        codeHandler->SelectedCall = TL_CALL{};
        codeHandler->CursorCall = TL_CALL{};
        pane.lastFetch = now;
        pane.repaintPending = pane.statusPending = true;
        fed = true;
        RepaintIfDue(pane, true);
      }
    }
  }
  if (!fed) RepaintIfDue(pane, false);
  if (!StatusFocusStops(pane) && now - pane.lastStatus > 200) {
    pane.lastStatus = now;
    pane.statusPending = false;
    emit StatusTextChanged();
  }
  return fed;
}

// ---- data pane -----------------------------------------------------------------------------------

void CTimelineWindow::SetDataExpressions(const QList<TLWIN_DATA_EXPRESSION>& expressions) {
  dataExpressions = expressions;
  dataExpressionsSet = true;
  OnDataSamplingSetupChanged();
}

void CTimelineWindow::FollowDataSampling(CWindow* dataSampling) {
  connect(dataSampling, &CWindow::ContentChanged, this, &CTimelineWindow::OnDataSamplingSetupChanged,
          Qt::UniqueConnection);
  OnDataSamplingSetupChanged();
}

void CTimelineWindow::OnDataSamplingSetupChanged() {
  TimelineUpdate.setupChanged = true;
  WakeUpdate();
}

// The session's sampled expressions, each with the colour, scale and Show
// flag the session keeps for it (the user file's). Rows without settings
// (expressions added after the user file was read) keep the series'
// defaults, shown among them.
void CTimelineWindow::TakeDataSamplingSetup() {
  if (!CDataSamplingWindow::Existing() && dataExpressionsSet) return;
  QList<TLWIN_DATA_EXPRESSION> list;
  const CDataSamplingExpressions* rows = CDataSamplingExpressions::Instance();
  const QStringList texts = rows->Texts();
  for (int i = 0; i < texts.size(); ++i) {
    TLWIN_DATA_EXPRESSION e{texts[i], QColor(), 0.0, true};
    const DSEXPR_SETTINGS& s = rows->Settings(i);
    if (s.seriesSet) {
      e.color = QColor(s.colour);
      e.scale = s.scale;
      e.shown = s.shown;
    }
    list << e;
  }
  dataExpressions = list;
}

void CTimelineWindow::RebuildDataGraph() {
  CGraphPainter* g = ui.graphPainterData;
  const I32 src = g->SourceIndex;
  const TLW_KEPT kept = _TlwRemember(src, _tlwDataKeys, ui.layoutDataGraphSelection);
  GraphSeriesCount[src] = 0;
  TakeDataSamplingSetup();
  const QList<CExpression>& parsed = DSAMP_GetExpressions();
  _tlwDataKeys.clear();
  for (int j = 0; j < dataExpressions.size(); ++j) {
    const TLWIN_DATA_EXPRESSION& e = dataExpressions[j];
    CSymbol sym;
    if (j < parsed.size()) {
      CExpression x = parsed[j];
      sym = DSAMP_EvaluateExpression(x);
    }
    const I32 before = GraphSeriesCount[src];
    // The samples the store still holds unfed come with the next feed.
    g->AddSeries(e.text, (I32)sym.typeTag, (I32)sym.type.baseType, (I32)sym.size, sym.type.isSigned != 0, QString(),
                 _TlwFirstUnread(DSAMP_Store));
    _tlwDataKeys << e.text;
    if (GraphSeriesCount[src] == before) continue;  // a full graph takes no more
    GRAPH_SERIES& s = GRAPH_GetSeries(src, before);
    if (e.color.isValid()) s.SeriesColor = e.color;
    if (e.scale != 0) s.Scale = e.scale;
    if (!e.shown) s.Shown = 0;
  }
  _TlwRestore(src, kept);
  g->update();
  RebuildDataLegend();
}

bool CTimelineWindow::OnPeriodicUpdateTimeoutData() {
  TIMELINE_UPDATE_STATE& u = TimelineUpdate;
  TIMELINE_PANE_STATE& pane = u.data;
  const I64 now = TLWIN_Now();
  if (pane.lastRepaint == 0 || u.setupChanged) {
    RebuildDataGraph();
    u.setupChanged = false;
    pane.repaintPending = pane.statusPending = true;
  }
  FIFO_BUFFER& b = DSAMP_Store;
  if ((I64)_TlwTotalRecords(b) < pane.lastSampleTotal) {
    DataInfo().UserOffset = 0;
    ui.graphPainterData->ResetSeriesData();
    RequestRefresh();
    pane.repaintPending = pane.statusPending = true;
    pane.lastSampleTotal = 0;
  }
  bool fetched = false;
  const U64 p = _TlwHeldRecords(b);
  if (p > 0 && now - pane.lastFetch > 20) {
    const U64 k = std::min<U64>(p, 25000);
    const I64 s = _TlwFirstUnread(b);
    const I32 src = ui.graphPainterData->SourceIndex;
    for (int i = 0; i < dataExpressions.size() && i < GraphSeriesCount[src]; ++i)
      GRAPH_AddSamples(GRAPH_GetSeries(src, i), s, (I64)k);
    _TlwConsume(b, k);
    RequestRefresh();
    pane.lastFetch = now;
    pane.repaintPending = pane.statusPending = true;
    pane.lastSampleTotal = (I64)_TlwTotalRecords(b);
    fetched = true;
  }
  RepaintIfDue(pane, false);
  if (!StatusFocusStops(pane) && now - pane.lastStatus > 200) {
    pane.lastStatus = now;
    pane.statusPending = false;
    ui.widgetDataLegend->adjustSize();
    emit StatusTextChanged();
  }
  return fetched;
}

// ---- power pane ----------------------------------------------------------------------------------

void CTimelineWindow::RebuildPowerGraph() {
  CGraphPainter* g = ui.graphPainterPower;
  const I32 src = g->SourceIndex;
  const TLW_KEPT kept = _TlwRemember(src, _tlwPowerKeys, ui.layoutPowerGraphSelection);
  GraphSeriesCount[src] = 0;
  _tlwPowerKeys.clear();
  const CPowerSamplingModel* m = PowerModel();
  for (int i = 0; i + 2 < m->columnCount(); ++i) {
    const QString name = m->headerData(i + 2, Qt::Horizontal, Qt::DisplayRole).toString() + QStringLiteral(" [mA]");
    g->AddSeries(name, 0, 11, 0, false, QStringLiteral("mA"), _TlwFirstUnread(PowerSampleRing));
    _tlwPowerKeys << name;
  }
  _TlwRestore(src, kept);
  g->update();
  RebuildPowerLegend();
}

I64 CTimelineWindow::FetchPowerSamples() {
  const U64 p = _TlwHeldRecords(PowerSampleRing);
  if (p == 0) return 0;
  const U64 k = std::min<U64>(p, 10000);
  const I64 s = _TlwFirstUnread(PowerSampleRing);
  const I32 src = ui.graphPainterPower->SourceIndex;
  const int channels = PowerModel()->columnCount() - 2;
  for (int i = 0; i < channels && i < GraphSeriesCount[src]; ++i) GRAPH_AddSamples(GRAPH_GetSeries(src, i), s, (I64)k);
  _TlwConsume(PowerSampleRing, k);
  _TlwConsume(PowerAverageRing, k);
  return (I64)k;
}

bool CTimelineWindow::OnPeriodicUpdateTimeoutPower() {
  TIMELINE_UPDATE_STATE& u = TimelineUpdate;
  TIMELINE_PANE_STATE& pane = u.power;
  const I64 now = TLWIN_Now();
  if (pane.lastRepaint == 0 || PowerModel()->columnCount() != GraphSeriesCount[ui.graphPainterPower->SourceIndex] + 2) {
    RebuildPowerGraph();
    pane.repaintPending = pane.statusPending = true;
  }
  FIFO_BUFFER& b = PowerSampleRing;
  if ((I64)_TlwTotalRecords(b) < pane.lastSampleTotal) {
    PowerInfo().UserOffset = 0;
    ui.graphPainterPower->ResetSeriesData();
    RequestRefresh();
    pane.repaintPending = pane.statusPending = true;
    pane.lastSampleTotal = 0;
  }
  bool fetched = false;
  if (b.recordSize && _TlwHeldRecords(b) >= 1 && now - pane.lastFetch > 10) {
    FetchPowerSamples();
    RequestRefresh();
    pane.repaintPending = pane.statusPending = true;
    pane.lastFetch = now;
    pane.lastSampleTotal = (I64)_TlwTotalRecords(b);
    fetched = true;
  }
  RepaintIfDue(pane, false);
  if (StatusFocusStops(pane)) {
    if (now - u.lastAverageLabel > 200) {
      UpdatePowerAverageLabels();
      u.lastAverageLabel = now;
    }
  } else if (now - pane.lastStatus > 200) {
    emit StatusTextChanged();
    UpdatePowerAverageLabels();
    ui.widgetPowerLegend->adjustSize();
    pane.statusPending = false;
    pane.lastStatus = now;
    if (now - u.lastAverageLabel > 200) {
      UpdatePowerAverageLabels();
      u.lastAverageLabel = now;
    }
  }
  return fetched;
}

void CTimelineWindow::UpdatePowerAverageLabels() {
  const I32 a = TLWIN_AverageMsOfIndex(ui.comboBoxAvgFilterTime->currentIndex());
  // The labels' state is their own (hidden while the window is), so the
  // comparison reads the explicit flag rather than the visibility.
  if ((a != 0) != !ui.labelAveragePowerValue->isHidden()) {
    ui.labelAveragePowerValue->setVisible(a != 0);
    ui.labelAveragePower->setVisible(a != 0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
    ui.widgetPowerLegend->adjustSize();
  }
  if (a == 0) return;
  const PLOT_INFO& v = PowerInfo();
  I64 c = v.DataRight;
  if (!IsTargetRunning() && v.MouseTime >= 1) c = v.MouseTime;
  const I64 t = c - v.TimeOffset - v.DataLeft;
  const I64 g = (I64)CPowerSamplingModel::FindSampleAtPlotTime(t);
  const I64 h = (I64)CPowerSamplingModel::FindSampleAtPlotTime(std::max<I64>(t - (I64)a * 1000000000ll, 0));
  if (g >= h && PowerAverageRing.recordSize && PowerAverageRing.capacityRecords)
    ui.labelAveragePowerValue->setText(QString::number(CPowerSamplingModel::GetValue(1, (U64)g), 'f', 3));
  ui.labelAveragePower->setText(STR_FormatWithUnit((U64)a * 1000000ull, -1, false, true, STR_UNIT_TIME) +
                                QStringLiteral(" Average"));
}

// ---- status ----------------------------------------------------------------------------------------

QString CTimelineWindow::GetTimelineStatusText() const {
  const U64 n = TL_GetTotal();
  double t0 = 0, t1 = 0;
  bool est = false;
  if (n > 0) {
    ITRACE_GetTimestampAtInst(&t0, &est, 0);
    ITRACE_GetTimestampAtInst(&t1, &est, (double)(n - 1));
  }
  const double clock = (double)std::max<U64>(ITRACE_GetClock(), 1);
  const I64 span = PLOT_ToI64(std::fabs(t0 - t1) * 1e12 / clock / 1000);
  return QStringLiteral("Timeline: ") + STR_FormatUInt64(n, true) + QStringLiteral(" instructions ") +
         STR_Parenthesize(STR_FormatWithUnit((U64)span, 1, false, true, STR_UNIT_TIME));
}
