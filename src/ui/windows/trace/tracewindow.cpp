// tracewindow.cpp: the instruction trace window: construction, the read
// scheduler after every halt, the reads into the store and the layout, the
// rebuild from the store, empty-window and status texts, row texts.
#include "ui/windows/trace/tracewindow.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "device/devjob.h"
#include "device/probeapi.h"
#include "device/vexo_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"
#include "trace/itrace.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/traceitem.h"

namespace {

CInstTraceWindow* _instance = nullptr;
I64 _lastReadCheckMs = 0;          // the scheduler's last device check
bool _startFailureReported = false;
constexpr I32 _MAX_READ = 200000;  // the largest read the buffer takes
U64 _addressBuffer[_MAX_READ + 1];  // a read with the halt row before it

I32 _MaxReadSize() {
  QMutexLocker lock(&ProbeApiMutex);
  const PROBE_BACKEND* b = PROBEAPI_Backend();
  const int n = b && b->VxDebug_GetMaxTraceReadCnt ? b->VxDebug_GetMaxTraceReadCnt() : _MAX_READ;
  return std::clamp(n, 1, _MAX_READ);
}

I64 _TraceSource() { return APPVAR_Get(VAR_TRACE_SOURCE); }

bool _SourceSupported() {
  const CDevice* d = CDevice::Instance();
  if (!d) return false;
  const I64 s = _TraceSource();
  if (s == 1) return d->GetHWCapability(HW_CAP_TRACE_PINS) != 0;
  if (s == 2) return d->GetHWCapability(HW_CAP_TRACE_BUFFER) != 0;
  return false;
}

}  // namespace

void (*CInstTraceWindow::MakeHook)() = nullptr;

CInstTraceWindow* CInstTraceWindow::Instance(QWidget* parent) {
  if (!_instance && MakeHook) MakeHook();  // the owner makes it in its place
  if (!_instance) _instance = new CInstTraceWindow(parent);
  return _instance;
}

CInstTraceWindow* CInstTraceWindow::Existing() { return _instance; }

CInstTraceWindow::CInstTraceWindow(QWidget* parent, Qt::WindowFlags flags)
    : CWindow(parent, QStringLiteral("Instruction Trace"), flags) {
  if (!_instance) _instance = this;
  qRegisterMetaType<TRIPLE>("TRIPLE");
  // The trace is read after every halt, shown or not.
  updatePolicy = 2;

  QWidget* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralWidget"));
  QGridLayout* grid = new QGridLayout(central);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  canvasWidget = new QWidget(central);
  canvasWidget->setObjectName(QStringLiteral("canvasWidget"));
  canvasWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  canvasWidget->setCursor(Qt::IBeamCursor);
  canvasWidget->setMouseTracking(true);
  canvasWidget->setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar = new QScrollBar(Qt::Vertical, central);
  verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  verticalScrollBar->setInvertedAppearance(true);
  horizontalScrollBar = new QScrollBar(Qt::Horizontal, central);
  horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  spacerFrame = new QFrame(central);
  spacerFrame->setObjectName(QStringLiteral("spacerFrame"));
  spacerFrame->setFrameShape(QFrame::NoFrame);
  spacerFrame->setAutoFillBackground(true);
  grid->addWidget(canvasWidget, 0, 0);
  grid->addWidget(verticalScrollBar, 0, 1);
  grid->addWidget(horizontalScrollBar, 1, 0);
  grid->addWidget(spacerFrame, 1, 1);
  setCentralWidget(central);
  setContextMenuPolicy(Qt::CustomContextMenu);

  updateTimer = new QTimer(this);
  updateTimer->setInterval(5);
  cursorBlinkTimer = new QTimer(this);
  cursorBlinkTimer->setInterval(500);
  horizontalScrollBar->hide();
  spacerFrame->hide();
  sideBar = new CSideBar(this);
  sideBar->setObjectName(QStringLiteral("sideBar"));
  sideBar->hide();
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);

  connect(updateTimer, &QTimer::timeout, this, &CInstTraceWindow::OnUpdateTimerTimeout);
  connect(cursorBlinkTimer, &QTimer::timeout, this, &CInstTraceWindow::OnCursorBlinkTimeout);
  connect(verticalScrollBar, &QScrollBar::actionTriggered, this, &CInstTraceWindow::OnScrollBarActionTriggered);
  connect(verticalScrollBar, &QScrollBar::valueChanged, this, &CInstTraceWindow::OnScrollBarValueChanged);
  connect(horizontalScrollBar, &QScrollBar::valueChanged, this, &CInstTraceWindow::OnScrollBarValueChanged);
  CreateActions();
  installEventFilter(this);
  canvasWidget->installEventFilter(this);

  const QString log = APP_CmdLineOptions.timestampLogFile;
  if (!log.isEmpty()) {
    timestampLog.setFileName(log);
    if (!timestampLog.open(QIODevice::WriteOnly | QIODevice::Truncate))
      LOG_GuiWarning(QStringLiteral("Cannot open the timestamp log %1: %2").arg(log, timestampLog.errorString()));
  }
  ITVIEW_Clear();
  content = QRect();
  pinnedHeader = -1;
  emit ContentChanged();
  // A trace started before the window existed is read from now on.
  if (CDevice* d = CDevice::Instance())
    if (d->IsTraceStarted()) updateTimer->start();
}

CInstTraceWindow::~CInstTraceWindow() {
  ITVIEW_Clear();
  if (timestampLog.isOpen()) timestampLog.close();
  if (_instance == this) _instance = nullptr;
}

// ---- reading ------------------------------------------------------------------------

void CInstTraceWindow::RequestTraceRead() {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  if (d->FindQueuedJob(JT_READ_SIMPLE_TRACE, CDevice::GetDefaultJobPrio(JT_READ_SIMPLE_TRACE), 0) >= 0) return;
  const I32 n = _MaxReadSize();
  DEVICE_JOB job;
  memset(&job, 0, sizeof job);
  job.JobType = JT_READ_SIMPLE_TRACE;
  job.Param0 = (U64)n;
  if (d->AllocJobParam(&job, 0, (U32)n * 8) < 0) return;
  if (APPVAR_Get(VAR_TRACE_TIMESTAMPS_ENABLED) != 0 && _TraceSource() == 1) d->AllocJobParam(&job, 1, (U32)n * 16);
  if (d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_READ_SIMPLE_TRACE)) < 0) d->ReleaseJob(&job);
}

bool CInstTraceWindow::WantsAnotherRead(I64 emptyReads, U64 newestBlockCount, U64 limit) {
  if (emptyReads == 0) return true;
  return newestBlockCount < limit && emptyReads < 3;
}

void CInstTraceWindow::OnUpdateTimerTimeout() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  // The 5 ms guard runs on a monotonic clock; wall-clock jumps do not stall it.
  const I64 mono = clock.elapsed();
  if (mono - _lastReadCheckMs > 5 || mono < _lastReadCheckMs) {
    CDevice* d = CDevice::Instance();
    if (d && d->IsConnected() && d->IsTraceStarted() && d->IsHalted()) {
      if (WantsAnotherRead(emptyReads, ITRACE_GetInstCountToBlockEnd(0), (U64)APPVAR_Get(VAR_TRACE_MAX_INST_CNT)))
        RequestTraceRead();
      else
        updating = false;
    } else {
      updating = false;
    }
    _lastReadCheckMs = mono;
  }
  if (NeedsRepaint()) Repaint();
  if (ITVIEW_GetInstCount() > 0) {
    if (!cursorBlinkTimer->isActive()) cursorBlinkTimer->start();
  } else {
    cursorBlinkTimer->stop();
  }
}

void CInstTraceWindow::WriteTimestampLog(const INST_TRACE_SAMPLE* samples, U64 count) {
  if (!timestampLog.isOpen() || count == 0) return;
  // Cut to whole 12-byte records so that the records after the cut stay aligned.
  if (timestampLog.size() > 16000000) timestampLog.resize(15996);
  timestampLog.seek(timestampLog.size());
  QByteArray out;
  out.reserve((int)(count * 12));
  for (U64 i = 0; i < count; ++i) {
    U8 rec[12];
    const U32 idx = samples[i].readIndex;
    const U64 ts = samples[i].timestamp;
    for (int b = 0; b < 4; ++b) rec[b] = (U8)(idx >> (8 * b));
    for (int b = 0; b < 8; ++b) rec[4 + b] = (U8)(ts >> (8 * b));
    out.append(reinterpret_cast<const char*>(rec), 12);
  }
  timestampLog.write(out);
  timestampLog.flush();
}

// The read's time stamp records are the store's samples as they stand.
static_assert(sizeof(VEXO_STRACE_TIMESTAMP_INFO) == sizeof(INST_TRACE_SAMPLE) &&
                  offsetof(VEXO_STRACE_TIMESTAMP_INFO, Timestamp) == offsetof(INST_TRACE_SAMPLE, timestamp) &&
                  offsetof(VEXO_STRACE_TIMESTAMP_INFO, Index) == offsetof(INST_TRACE_SAMPLE, readIndex),
              "a trace read's time stamps have the layout of the store's samples");

void CInstTraceWindow::OnDeviceReadInstTraceDone(U32 asked, U64 read, U64 haltReason, U64 halted, void* addresses,
                                                 void* samples, U64 sampleCount) {
  const bool fresh = halted != 0;
  const bool shortRead = read > 0 && read < asked;
  if (read > asked) read = asked;
  auto* stamps = static_cast<INST_TRACE_SAMPLE*>(samples);
  if (!stamps) sampleCount = 0;
  // The log holds the samples as delivered, before the store rewrites them.
  WriteTimestampLog(stamps, sampleCount);
  // A short read continues the newest block, unless there is none yet: then
  // the store opens one, and so does the layout (as a rebuild would).
  const bool continuation = shortRead && ITRACE_BlockCount() > 0;
  U64 dropped = 0;
  const U64 stored = addresses ? ITRACE_AddInsts(read, static_cast<const U64*>(addresses), sampleCount, stamps,
                                                 fresh, shortRead, (U32)haltReason, &dropped)
                               : 0;
  if (stored > 0) {
    emptyReads = 0;
    TRACEWIN_CloseTraceResultTabs();
  } else {
    ++emptyReads;
  }
  if (stored > 0 && !IsVisible()) missedReads = true;  // shown again, the layout is rebuilt
  if (stored == 0 || !IsVisible()) return;
  if (rebuilding || walking > 0) {
    // The store's indexes moved under the walk: rebuild once it is done.
    layoutStale = true;
    return;
  }
  if (dropped > 0) ITVIEW_DropOldest((I64)dropped);
  const U64* a = static_cast<const U64*>(addresses);
  I32 n;
  if (fresh) {
    _addressBuffer[0] = ITVIEW_GetInstAddr(0);
    const U64 m = std::min<U64>(stored, _MAX_READ);
    memcpy(&_addressBuffer[1], a, m * 8);
    n = (I32)m + 1;
  } else {
    const U64 m = std::min<U64>(stored, _MAX_READ);
    memcpy(_addressBuffer, a, m * 8);
    n = (I32)m;
  }
  AddTraceData(n, _addressBuffer, fresh, continuation, (I32)haltReason, true);
}

void CInstTraceWindow::OnDeviceReadInstTraceFailed(U32) {
  // A failing probe counts as an empty read, so the reading after a halt ends.
  ++emptyReads;
}

void CInstTraceWindow::OnDeviceStartInstTraceDone() { updateTimer->start(); }

void CInstTraceWindow::OnDeviceStopInstTraceDone() {
  updateTimer->stop();
  updating = false;
}

void CInstTraceWindow::OnDeviceStartInstTraceFailed() {
  if (_startFailureReported) return;
  _startFailureReported = true;
  const CDevice* d = CDevice::Instance();
  const QString reason = d ? QString::fromStdString(d->GetErrorMsg(DEVICE_ERR_MSG_TRACE)) : QString();
  LOG_GuiError(QStringLiteral("Instruction trace could not be started: ") + reason);
}

void CInstTraceWindow::OnDeviceHWCapabilityChanged(int, int) { emit ContentChanged(); }

void CInstTraceWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  CWindow::OnDeviceHaltDone(pc, reason);
  Update(pc, 0);
}

void CInstTraceWindow::OnDeviceStepped(U64 pc) {
  CWindow::OnDeviceStepped(pc);
  Update(pc, 0);
}

void CInstTraceWindow::Update(U64, U8) {
  emptyReads = 0;
  // Reading after a halt happens only while the trace runs; otherwise
  // there is nothing to wait for.
  updating = updateTimer->isActive();
}

bool CInstTraceWindow::IsUpdating() const { return updating; }

void CInstTraceWindow::AppendInsts(I32 n, const U64* addresses, bool fresh, bool continuation, I32 kind,
                                   bool dropHaltRow) {
  if (ITVIEW_AppendInsts(&builder, n, addresses, fresh, continuation, kind, dropHaltRow) == 1) {
    // These rows go behind rows the block took over: rebuild from the store.
    Clear();
    ProcessTraceBuffer();
  }
}

void CInstTraceWindow::AddTraceData(I32 n, const U64* addresses, bool fresh, bool continuation, I32 kind,
                                    bool dropHaltRow) {
  if (!IsVisible() || !IsEnabled()) return;
  const bool wasEmpty = ITVIEW_GetBlockCount() == 0;
  if (rebuilding) {
    // A rebuild sizes the content and tells the status once, at its end.
    AppendInsts(n, addresses, fresh, continuation, kind, dropHaltRow);
    if (wasEmpty) emit ContentChanged();
    return;
  }
  setUpdatesEnabled(false);
  AppendInsts(n, addresses, fresh, continuation, kind, dropHaltRow);
  anchor = cursor;
  if (wasEmpty) emit ContentChanged();
  UpdateContentSize();
  if (fresh) verticalScrollBar->setValue(0);
  emit StatusTextChanged();
  setUpdatesEnabled(true);
  if (NeedsRepaint()) canvasWidget->update();
}

void CInstTraceWindow::ProcessTraceBuffer() {
  if (rebuilding || walking > 0) {
    layoutStale = true;
    return;
  }
  rebuilding = true;
  do {
    layoutStale = false;
    Rebuild();
    if (layoutStale) {
      ITVIEW_Clear();
      builder = ITVIEW_BUILDER{builder.currentBlock, builder.newCollapsed};
    }
  } while (layoutStale && !QCoreApplication::closingDown());
  // The store puts a further part of the newest read right behind that
  // read's earlier parts; a rebuilt block 0 may hold older rows behind them
  // (a short read joins the block before it), so such a part rebuilds too.
  builder.mergedTail = true;
  rebuilding = false;
  UpdateContentSize();
  emit StatusTextChanged();
}

void CInstTraceWindow::Rebuild() {
  const I32 R = _MaxReadSize();
  std::vector<U64> sizes;
  U64 b = 0;
  for (;;) {
    const U64 s = ITRACE_GetInstCountToBlockEnd(b);
    if (s == 0) break;
    sizes.push_back(s);
    b += s;
    if (b > ITRACE_InstCount()) break;
  }
  LOG_Write("Entering CInstTraceWindow::ProcessTraceBuffer", MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_GUI);
  QElapsedTimer sinceYield;
  sinceYield.start();
  for (I64 i = (I64)sizes.size() - 1; i >= 0 && !layoutStale; --i) {
    U64 start = 0;
    for (I64 k = 0; k < i; ++k) start += sizes[k];
    U64 left = sizes[i];
    bool first = true;
    while (left > 0 && !layoutStale) {
      const U64 piece = std::min<U64>(left, (U64)R);
      if (i == 0 && first) {
        _addressBuffer[0] = ITVIEW_GetInstAddr(0);
        const U64 got = CARR_ReadRange(&ITRACE_Store.insts, start, piece, &_addressBuffer[1]);
        AddTraceData((I32)got + 1, _addressBuffer, true, false, (I32)ITRACE_GetBlockTag(0), false);
      } else {
        if (start + piece > ITRACE_InstCount()) break;
        const U64 got = CARR_ReadRange(&ITRACE_Store.insts, start, piece, _addressBuffer);
        AddTraceData((I32)got, _addressBuffer, first, false, (I32)ITRACE_GetBlockTag((U64)i), false);
      }
      start += piece;
      left -= piece;
      first = false;
      // Events are let in between pieces, a few times a second: device
      // events may add to the store meanwhile (then the layout is stale and
      // built again), and the program stays responsive.
      if (sinceYield.elapsed() >= 40) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        sinceYield.restart();
      }
    }
  }
  LOG_Write("Leaving CInstTraceWindow::ProcessTraceBuffer", MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_GUI);
}

void CInstTraceWindow::BeginLayoutWalk() { ++walking; }

void CInstTraceWindow::EndLayoutWalk() {
  if (walking > 0) --walking;
  if (walking == 0 && layoutStale) {
    Clear();
    ProcessTraceBuffer();
  }
}

void CInstTraceWindow::OnVisibilityChanged(bool visible) {
  CWindow::OnVisibilityChanged(visible);
  // Reads stored while hidden may have dropped old rows as well as added new
  // ones: the counts alone cannot tell the layout is stale.
  if (visible && (missedReads || (U64)ITVIEW_GetInstCount() < ITRACE_InstCount() + 1)) {
    missedReads = false;
    Clear();
    ProcessTraceBuffer();
  }
}

void CInstTraceWindow::OnDebugSnapshotLoaded() {
  Clear();
  ProcessTraceBuffer();
}

void CInstTraceWindow::OnInstCacheUpdated() {
  Clear();
  ProcessTraceBuffer();
}

void CInstTraceWindow::Clear() {
  ITVIEW_Clear();
  builder.currentBlock = 0;
  pinnedHeader = -1;
  content = QRect();
  UpdateContentSize();
  forceRepaint = true;
  emit ContentChanged();
}

bool CInstTraceWindow::IsEmpty() const { return !_SourceSupported() || ITVIEW_GetBlockCount() == 0; }

QString CInstTraceWindow::GetEmptyWindowText(DEBUG_STATES) const {
  const I64 s = _TraceSource();
  if (s == 1 || s == 2) {
    if (_SourceSupported()) return QStringLiteral("No data");
    return QStringLiteral("Instruction trace disabled\nConfigured trace source not supported");
  }
  return QStringLiteral("Instruction trace disabled");
}

QString CInstTraceWindow::GetEmptyWindowButtonText(DEBUG_STATES) const {
  const I64 s = _TraceSource();
  if ((s == 1 || s == 2) && _SourceSupported()) return QString();
  return QStringLiteral("Configure Trace");
}

void CInstTraceWindow::OnEmptyWindowButtonClicked() { CMD_Execute(CMD_TOOLS_TRACE_SETTINGS); }

QString CInstTraceWindow::GetStatusText() const {
  return QStringLiteral("Instruction trace: ") + STR_FormatInt32(ITVIEW_GetInstCount(), true, true) +
         QStringLiteral(" instructions");
}

// ---- texts --------------------------------------------------------------------------

QString CInstTraceWindow::GetRowText(const TRIPLE& p) const {
  if (p.IsNone()) return QString();
  if (p.row == -1) return QStringLiteral("  ") + ITVIEW_GetSectionHeaderText(p.section);
  const I64 k = (I64)ITVIEW_GetSectionFirstInst(p.section) + std::max(p.row, 0);
  const U64 a = ITVIEW_GetInstAddr(k);
  QString t;
  if (a < TRACEITEM_FIRST_MARKER) {
    int icon = 0, overlay = 0;
    GetMarkerIcons(a, &icon, &overlay);
    if (icon) t += QStringLiteral("  ");
  }
  if (timeColumnWidth != 0) t += ITVIEW_GetTimestampText(k - 1, true, nullptr).leftJustified(timeColumnWidth, ' ');
  t += TRACEITEM_GetItemText(a);
  return t;
}

// Sidebar icon codes: breakpoint set, disabled, and their variants for
// breakpoints derived from a source line; tracepoint set and disabled;
// the start and stop overlays.
enum { _TW_BP_ON = 1, _TW_BP_OFF = 2, _TW_BP_ON_DERIVED = 3, _TW_BP_OFF_DERIVED = 4, _TW_TP_ON = 5, _TW_TP_OFF = 6,
       _TW_TP_START = 12, _TW_TP_STOP = 13 };

void CInstTraceWindow::GetMarkerIcons(U64 a, int* icon, int* overlay) const {
  *icon = 0;
  *overlay = 0;
  if (a >= TRACEITEM_FIRST_MARKER) return;
  const DASM_BP_MARK m = DASM_GetBreakpointMark(a);
  if (m.bpState == BP_STATE_ON || m.bpState == BP_STATE_DISABLED) {
    const bool on = m.bpState == BP_STATE_ON;
    *icon = m.derived ? (on ? _TW_BP_ON_DERIVED : _TW_BP_OFF_DERIVED) : (on ? _TW_BP_ON : _TW_BP_OFF);
    return;
  }
  const CDevice* d = CDevice::Instance();
  if (!d) return;
  const TP tp = d->FindTracepointByAddr(a);
  if (!tp.InUse || tp.Addr != a || (tp.State != BP_STATE_ON && tp.State != BP_STATE_DISABLED)) return;
  *icon = tp.State == BP_STATE_ON ? _TW_TP_ON : _TW_TP_OFF;
  *overlay = tp.Op == 0 ? _TW_TP_START : _TW_TP_STOP;
}

namespace {

// Screen order: a larger section lies higher; within one the header lies
// highest, then larger rows; within a row the smaller column comes first.
bool _Above(const TRIPLE& a, const TRIPLE& b) {
  if (a.section != b.section) return a.section > b.section;
  const I64 ra = a.row == -1 ? 0x7FFFFFFFll : a.row, rb = b.row == -1 ? 0x7FFFFFFFll : b.row;
  if (ra != rb) return ra > rb;
  return a.column < b.column;
}

// The next row down in screen order, none below section 0.
TRIPLE _RowBelow(const TRIPLE& p) {
  TRIPLE n;
  if (p.row > 0) return TRIPLE{p.section, p.row - 1, 0};
  if (p.row == -1) {
    const ITVIEW_SECTION* s = ITVIEW_GetSection(p.section);
    const I32 rows = ITVIEW_GetSectionInstCount(p.section);
    if (s && s->expanded && rows > 0) return TRIPLE{p.section, rows - 1, 0};
  }
  if (p.section - 1 < 0 || ITVIEW_GetSectionCount() == 0) return n;
  return TRIPLE{p.section - 1, -1, 0};
}

}  // namespace

TRIPLE CInstTraceWindow::GetSelectionTop() const { return _Above(anchor, cursor) ? anchor : cursor; }
TRIPLE CInstTraceWindow::GetSelectionBottom() const { return _Above(anchor, cursor) ? cursor : anchor; }

QString CInstTraceWindow::GetSelectedText() const {
  if (cursor == anchor) return QString();
  const TRIPLE top = GetSelectionTop(), bottom = GetSelectionBottom();
  QStringList rows;
  const int c1 = std::min(top.column, bottom.column), c2 = std::max(top.column, bottom.column);
  TRIPLE p = top;
  for (;;) {
    const QString text = GetRowText(p);
    const bool first = p.section == top.section && p.row == top.row;
    const bool last = p.section == bottom.section && p.row == bottom.row;
    if (blockSelection) rows.append(text.mid(c1, c2 - c1));
    else if (first && last) rows.append(text.mid(top.column, bottom.column - top.column));
    else if (first) rows.append(text.mid(top.column));
    else if (last) rows.append(text.left(bottom.column));
    else rows.append(text);
    if (last) break;
    p = _RowBelow(p);
    if (p.IsNone()) break;
  }
  return rows.join(QLatin1Char('\n'));
}

QString CInstTraceWindow::GetWordUnderCursor() const {
  if (cursor.IsNone()) return QString();
  const QString text = GetRowText(cursor);
  static const QRegularExpression boundary(QStringLiteral("(\\b)|(\\n)|(\\r)"));
  const int c = std::clamp(cursor.column, 0, (int)text.length());
  int e = -1, s = -1;
  QRegularExpressionMatchIterator it = boundary.globalMatch(text);
  while (it.hasNext()) {
    const int at = (int)it.next().capturedStart();
    if (at <= c) s = at;
    if (at >= c && e < 0) e = at;
  }
  if (s < 0 || e < 0 || s >= e) return QString();
  return text.mid(s, e - s).trimmed();
}
