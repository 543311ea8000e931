// sidebar.cpp: CSideBar: icons, width, painting, row data, presses and the
// execution-profile tool tip.
#include "ui/windows/code/sidebar.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "device/devevt.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/framework/window.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/code_hooks.h"

// Draws a strip of marks and execution counts beside a code view, reports presses by row and shows
// a profile tool tip when the mouse rests. The owner pushes its data in through SetRowIcons and
// SetRowAddrRanges, keyed by visible row, and painting looks it up there. Counts are not stored:
// width, painting and tool tip ask the profile for them by address each time. Icons take two
// steps, LoadIcons and then SetIconSize, and painting uses the scaled set. While instruction trace
// runs, a timer repaints the strip when the profile total has changed.
enum { _CODE_MIN_MARKER = 1, _CODE_MAX_MARKER = 9, _CODE_CALL_SITE = 10, _CODE_PC = 11, _CODE_TRACE_START = 12,
       _CODE_TRACE_STOP = 13 };

// Indexed by code - 1, so the order must follow the codes: the first entry is code 1 and the last,
// stop-12.png, is code 13.
static const char* const _iconNames[] = {
    "breakpoint-11.png",        "breakpoint-clear-11.png",    "breakpoint-17.png",
    "breakpoint-disabled-17.png", "tracepoint-12.png",        "tracepoint-disabled-12.png",
    "tracepoint-17.png",        "tracepoint-disabled-16.png", "grey-dot-17.png",
    "arrow-pc-yellow-12.png",   "arrow-pc-12.png",            "play-12.png",
    "stop-12.png"};

CSideBar::CSideBar(QWidget* parent)
    : QWidget(parent),
      rowHeight(0),
      active(false),
      updateTimer(new QTimer(this)),
      toolTipDelayTimer(new QTimer(this)),
      owner(nullptr),
      digitWidth(0),
      width_(20),
      countersVisible(false),
      iconsVisible(true),
      coveredStart(0),
      coveredExtent(0),
      lastTotal(0),
      repaintCount(0) {
  DEVEVT_AddListener(this);
  owner = CWindow::FindParentWindow(this);
  // Qt no longer erases the background with this set, so paintEvent has to fill the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetFont(GUI_GetFont(FONT_APP_MONO));
  LoadIcons();
  setAttribute(Qt::WA_MouseTracking);
  updateTimer->setInterval(200);
  connect(updateTimer, SIGNAL(timeout()), this, SLOT(OnUpdateTimerTimeout()));
  toolTipDelayTimer->setInterval(250);
  toolTipDelayTimer->setSingleShot(true);
  connect(toolTipDelayTimer, SIGNAL(timeout()), this, SLOT(OnToolTipDelayTimerTimeout()));
}

CSideBar::~CSideBar() = default;

// --- icons and sizes -----------------------------------------------------------------------------

void CSideBar::LoadIcons() {
  // Replaces just the unscaled pixmaps, in the look for the current active flag. Call SetIconSize
  // afterwards, or painting keeps the previous scaled set.
  for (int code = 1; code <= _CODE_TRACE_STOP; ++code)
    icons[code] = GUI_GetPixmap(QString::fromLatin1(_iconNames[code - 1]), active);
}

void CSideBar::SetIconSize(int n) {
  // Three sizes come from one: codes 5 to 8 use tp, codes 12 and 13 use badge, the others bp. For
  // n = 10 that gives bp 10, tp 11 and badge 12; for n = 14 it gives bp 12 with tp and badge 14.
  // Outside 9 to 16 all three equal n.
  int bp = n, tp = n, badge = n;
  if (n >= 9 && n <= 11) {
    tp = 11;
    badge = 12;
  } else if (n >= 12 && n <= 16) {
    bp = 12;
  }
  for (auto it = icons.constBegin(); it != icons.constEnd(); ++it) {
    const int code = it.key();
    const int size = (code >= 5 && code <= 8) ? tp : (code >= _CODE_TRACE_START ? badge : bp);
    const QPixmap& pm = it.value();
    if (pm.isNull() || size <= 0) {
      scaledIcons.remove(code);
      continue;
    }
    scaledIcons[code] = pm.width() == size
                            ? pm
                            : pm.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
}

void CSideBar::SetFont(const QFont& font) {
  QWidget::setFont(font);
  // Column width and number layout are computed from this value, so the font must be set through
  // this method and not through QWidget::setFont.
  digitWidth = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

void CSideBar::SetCountersVisible(bool show) {
  countersVisible = show;
  width_ = CalcWidth();
  setFixedWidth(width_);
  emit StateChanged();
}

void CSideBar::SetIconsVisible(bool show) {
  iconsVisible = show;
  width_ = CalcWidth();
  setFixedWidth(width_);
  emit StateChanged();
}

// The extra row covers one cut off at the bottom: height 100 with rows of 16 gives 6 + 1 = 7.
int CSideBar::GetVisibleRowCount() const { return rowHeight > 0 ? height() / rowHeight + 1 : 0; }

int CSideBar::GetIconColumnWidth() const { return iconsVisible ? rowHeight + 1 : 0; }

int CSideBar::CalcWidth() const {
  const int w = GetIconColumnWidth();
  if (!countersVisible) return w;
  int d = 1;
  if (rowHeight > 0) {
    const int last = height() / rowHeight;
    for (int r = 0; r <= last; ++r) {
      auto it = rowRanges.constFind(r);
      if (it == rowRanges.constEnd() || it->start == 0xFFFFFFFFull) continue;
      const U64 fetch = CODE_FetchCount(it->start);
      const U64 skip = CODE_SkipCount(it->start);
      // The test for fetch <= skip keeps the unsigned difference from wrapping and log10 from
      // seeing 0. A count of 12345 has a log10 of about 4.09, hence 5 digits.
      const int digits = fetch <= skip ? 1 : int(std::log10(float(fetch - skip))) + 1;
      d = qMax(d, digits);
    }
  }
  d = qBound(1, d, 17);
  // The half-digit gaps are one per thousands separator plus one at each edge. With an icon column
  // of 17, digitWidth 7 and d = 5 this is 17 + 35 + 3 * 3 = 61.
  return w + d * digitWidth + (digitWidth / 2) * ((d - 1) / 3 + 2);
}

QSize CSideBar::sizeHint() const { return QSize(width_, 1000000); }

bool CSideBar::IsUpdateTimerRunning() const { return updateTimer->isActive(); }

// --- row data --------------------------------------------------------------------------------------

void CSideBar::Clear() {
  rowRanges.clear();
  markerCodes.clear();
  coveredStart = coveredExtent = 0;
  update();
}

void CSideBar::SetRowIcons(const QList<int>& rows, const QList<int>& markers, const QList<int>& execs) {
  markerCodes.clear();
  execCodes.clear();
  if (rows.size() != markers.size() || rows.size() != execs.size()) return;
  for (int i = 0; i < rows.size(); ++i) {
    markerCodes[rows[i]] = markers[i];
    execCodes[rows[i]] = execs[i];
  }
  update();
}

void CSideBar::SetRowAddrRanges(const QList<int>& rows, const QList<U64>& starts, const QList<U64>& ends) {
  if (rows.size() != starts.size() || rows.size() != ends.size()) return;
  coveredStart = coveredExtent = 0;
  rowRanges.clear();
  rowRanges.reserve(qMax(1, int(rows.size() * 4 / 3)));
  bool first = true;
  U64 coveredEnd = 0;
  for (int i = 0; i < rows.size(); ++i) {
    const U64 start = starts[i];
    // An end at or below the start is stored as size 0, which PaintCounters and the tool tip treat
    // as a single instruction.
    const U64 size = ends[i] > start ? ends[i] - start : 0;
    if (start == ~0ull || (start == 0 && size == 0)) continue;
    rowRanges[rows[i]] = ROW_RANGE{start, size};
    const U64 end = start + size < start ? ~0ull : start + size;
    if (first) {
      coveredStart = start;
      coveredEnd = end;
      first = false;
    } else {
      coveredStart = qMin(coveredStart, start);
      coveredEnd = qMax(coveredEnd, end);
    }
  }
  // Rows at 0x100 to 0x104 and 0x200 to 0x202 give start 0x100 and extent 0x102; the gap between
  // them is included.
  coveredExtent = first ? 0 : coveredEnd - coveredStart;
  update();
}

// --- painting ------------------------------------------------------------------------------------

bool CSideBar::IsOwnerDisassembly() const { return owner && owner->objectName() == "DisassemblyWindow"; }

// Halves move away from zero: in a 16 pixel row an 11 pixel icon gets 2.5, so 3, and a 17 pixel
// one gets -0.5, so -1.
static int _RoundHalfAway(double v) { return int(std::lround(v)); }

void CSideBar::paintEvent(QPaintEvent*) {
  // Counts can gain digits between paints, so the width is recomputed before the fills below use
  // it.
  width_ = CalcWidth();
  setFixedWidth(width_);
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), GUI_GetBaseColor());
  const int iconWidth = GetIconColumnWidth();
  if (countersVisible) {
    painter.fillRect(QRect(iconWidth, 0, width() - iconWidth, height()), GUI_GetMidBackgroundColor().lighter(106));
    PaintCounters(painter);
  }
  if (iconsVisible) {
    painter.fillRect(QRect(0, 0, iconWidth, height()), GUI_GetMidBackgroundColor());
    PaintIcons(painter);
  }
}

void CSideBar::PaintIcons(QPainter& painter) {
  const int rows = GetVisibleRowCount();
  for (int r = 0; r < rows; ++r) {
    const int m = markerCodes.value(r, 0);
    if (m >= _CODE_MIN_MARKER && m <= _CODE_MAX_MARKER) {
      const QPixmap pm = scaledIcons.value(m);
      if (!pm.isNull())
        painter.drawPixmap(_RoundHalfAway((rowHeight - pm.width()) / 2.0),
                           r * rowHeight + _RoundHalfAway((rowHeight - pm.height()) / 2.0), pm);
    }
    const int e = execCodes.value(r, 0);
    if (e < _CODE_CALL_SITE || e > _CODE_TRACE_STOP) continue;
    const QPixmap pm = scaledIcons.value(e);
    if (pm.isNull()) continue;
    // Trace start and stop are centred in a square of 8/5 the row height, which moves them right
    // and down, so that a marker beneath stays partly visible. With rows of 15 and a 12 pixel
    // badge the offset is (24 - 12) / 2 = 6 instead of 2.
    const int side = e <= _CODE_PC ? rowHeight : int(rowHeight * 8 / 5.0);
    painter.drawPixmap(_RoundHalfAway((side - pm.width()) / 2.0),
                       r * rowHeight + _RoundHalfAway((side - pm.height()) / 2.0), pm);
  }
}

void CSideBar::PaintCounters(QPainter& painter) {
  if (coveredExtent == 0 || rowHeight == 0) return;
  const int iconWidth = GetIconColumnWidth();
  const int barWidth = (width() - 1) - iconWidth;
  const bool dasm = IsOwnerDisassembly();
  const int last = height() / rowHeight;
  for (int r = 0; r <= last; ++r) {
    auto it = rowRanges.constFind(r);
    const bool has = it != rowRanges.constEnd();
    // In the disassembly view an aggregate row is one without a range and is skipped, so the rows
    // drawn there use the plain pen. Elsewhere a row with a non-empty range is an aggregate and
    // gets a bold number in a lighter pen.
    const bool aggregate = dasm ? !has : (has && it->size != 0);
    if (dasm && aggregate) continue;
    if (!has) continue;
    const U64 start = it->start;
    const U64 end = start + it->size < start ? ~0ull : start + it->size;
    const QPixmap bar = U32(start) == U32(end) ? CODE_InstCoverageBar(start, barWidth, rowHeight)
                                               : CODE_RangeCoverageBar(start, end, barWidth, rowHeight);
    if (!bar.isNull()) painter.drawPixmap(iconWidth, r * rowHeight, bar);
    if (start == 0) continue;
    const U64 fetch = CODE_FetchCount(start);
    const U64 skip = CODE_SkipCount(start);
    const U64 count = skip > fetch ? 0 : fetch - skip;
    QColor pen = GUI_GetTextColor(false);
    if (aggregate) pen = pen.lighter(110);
    painter.setPen(pen);
    QFont f = font();
    f.setBold(aggregate);
    painter.setFont(f);
    // The half-digit inset on both sides is the edge space reserved in CalcWidth. QRect includes
    // both corner points, hence the - 1 on the right and bottom. In the example there, x runs from
    // 20 to 57: 38 pixels for five digits and one gap.
    const QRect box(QPoint(iconWidth + digitWidth / 2, r * rowHeight),
                    QPoint(width() - 1 - digitWidth / 2, r * rowHeight + rowHeight - 1));
    GUI_DrawGroupedNumber(count, &painter, box, digitWidth, aggregate);
  }
}

// --- mouse and tool tip ----------------------------------------------------------------------------

void CSideBar::mousePressEvent(QMouseEvent* event) {
  if (rowHeight <= 0) return;
  const int y = int(event->position().y());
  // The row is not checked against the stored ranges, so receivers of MouseClicked must expect
  // rows without data. With rows of 16, y = 37 gives row 2.
  const int row = int(U32(y) / U32(rowHeight));
  emit MouseClicked(row, int(event->button()));
}

void CSideBar::mouseMoveEvent(QMouseEvent*) { toolTipDelayTimer->start(); }

void CSideBar::leaveEvent(QEvent*) { CToolTip::Instance()->HideText(); }

static QString _Percent(float value) { return QString::number(double(value), 'f', 1) + "%"; }

void CSideBar::ShowProfileToolTip(const QPoint& point) {
  CToolTip* tip = CToolTip::Instance();
  const int row = rowHeight > 0 ? point.y() / rowHeight : -1;
  auto it = rowRanges.constFind(row);
  if (it == rowRanges.constEnd() || it->start == ~0ull) {
    tip->HideText();
    return;
  }
  const U64 endFull = it->start + it->size < it->start ? ~0ull : it->start + it->size;
  const U32 s = U32(it->start), t = U32(endFull);
  if (s == 0 && t == 0) {
    tip->HideText();
    return;
  }
  const U64 fetched = CODE_RangeFetchCount(s, s);
  const U64 skipped = CODE_RangeSkipCount(s, s);
  const U64 executed = fetched - skipped;
  const U64 total = CODE_TotalFetchCount();
  float execPct = 0, skipPct = 0, loadPct = 0;
  // Avoids dividing by zero; an unfetched row shows 0.0% throughout. With 200 fetched, 50 skipped
  // and a total of 1000, the tip shows 75.0% executed, 25.0% not executed and a load of 20.0%.
  if (fetched != 0) {
    execPct = float(executed * 100 / float(fetched));
    skipPct = float(skipped * 100 / float(fetched));
    loadPct = total ? float(fetched * 100 / float(total)) : 0.0f;
  }
  const QStringList names = {"Fetched", "Executed", "Not-Executed", "Load"};
  const QStringList values = {STR_FormatUInt64(fetched, true),
                              STR_FormatUInt64(executed, true) + " (" + _Percent(execPct) + ")",
                              STR_FormatUInt64(skipped, true) + " (" + _Percent(skipPct) + ")",
                              _Percent(loadPct)};
  QString where;
  if (t == s) {
    const int digits = 2 * int(PROGINFO_AddrSize(it->start));
    where = STR_FormatHexGrouped(it->start, digits, false, APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, true);
  } else {
    where = ELF_GetSrcLocAtAddr(it->start).ToFileNameText();
  }
  tip->title = "Execution Profile for\n " + where;
  tip->SetItems(names, values);
  tip->ShowAt(mapToGlobal(point), 0);
}

void CSideBar::OnToolTipDelayTimerTimeout() {
  // The mouse may have left during the delay, and leaveEvent does not stop the timer, so the
  // position is read anew and tested.
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (rect().contains(p)) {
    if (CODE_TotalFetchCount() != 0) ShowProfileToolTip(p);
  } else {
    CToolTip::Instance()->HideText();
  }
}

void CSideBar::OnUpdateTimerTimeout() {
  // Each side bar keeps the total it was drawn with, so that every bar in
  // view follows the profile while trace runs.
  const U64 total = CODE_TotalFetchCount();
  if (total != lastTotal) {
    ++repaintCount;
    update();
    QApplication::processEvents();
  }
  // Stores the value read at the top and not a fresh one, so counts added during processEvents
  // lead to another repaint at the next tick.
  lastTotal = total;
}

void CSideBar::OnDeviceStartInstTraceDone() { updateTimer->start(); }
void CSideBar::OnDeviceStopInstTraceDone() { updateTimer->stop(); }
