// memusage_paint.cpp: the memory usage window's canvas: lanes of region
// boxes (small ones rendered at three times their size and scaled down),
// groups of tiny regions, labels with breakpoint marks, visible address
// ranges with clip marks, the selection and the rubber band; the window
// title and the tool tips.
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/corehost.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "foundation/text/units.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/breakpoints/bpview.h"
#include "ui/windows/memory/memusage.h"

namespace {

QColor _MuFrameColor(int amount) { return GUI_ShiftColor(GUI_ShiftColor(GUI_GetTextColor(true), 30), amount); }
QColor _MuAddrTextColor() { return GUI_ShiftColor(GUI_GetTextColor(true), 30); }

int _MuAddrSize() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  return info && info->AddrSize ? (int)info->AddrSize : 4;
}

}  // namespace

QString CMemoryUsageWindow::FormatAddress(U64 a, bool grouped) const {
  return STR_FormatHexGrouped(a, 2 * _MuAddrSize(), false, grouped && APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false);
}

QColor CMemoryUsageWindow::_GetRegionFillColor(int kind) const {
  switch (kind) {
    case REGION_TYPE_SEGMENT: return QColor(242, 242, 247);
    case REGION_TYPE_SECTION: return GUI_GetBaseShade(0);
    case REGION_TYPE_SYMBOL: return QColor(255, 253, 247);
    default: return GUI_GetBaseColor();
  }
}

void CMemoryUsageWindow::_SetPainterFontSize(QPainter& p, int size) {
  QFont f = canvasFont;
  f.setStyleStrategy(QFont::PreferAntialias);
  if (size != F) f.setPixelSize(std::max(1, size));
  p.setFont(f);
}

void CMemoryUsageWindow::Repaint() {
  if (canvasWidget && canvasWidget->isVisible()) canvasWidget->update();
  else update();
}

bool CMemoryUsageWindow::OnPaint(QWidget* widget) {
  if (widget != canvasWidget) return false;
  QPainter p(canvasWidget);
  p.fillRect(canvasWidget->rect(), GUI_GetBaseColor());
  p.setFont(canvasFont);
  for (int i = 0; i < lanes; i++)
    for (const LANE_ITEM& item : laneItems[i + 3 - lanes]) _DrawLaneItem(p, item);
  _DrawSelection(p);
  if (bandStart != QPointF(0, 0) && bandEnd != QPointF(0, 0)) {
    const QRectF band = QRectF(ToPixel(bandStart), ToPixel(bandEnd)).normalized();
    const QRectF plot(x1, y1, x2 - x1, y2 - y1 + 1);
    const QRectF r = band.intersected(plot);
    if (r.width() > 0 && r.height() > 0) {
      p.setBrush(QColor(128, 128, 128, 80));
      p.setPen(QPen(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT), 1));
      p.drawRect(r);
    }
  }
  return true;
}

void CMemoryUsageWindow::_DrawLaneItem(QPainter& p, const LANE_ITEM& item) {
  if (!item.first || !item.last) return;
  if (item.displayClass == 0) return _DrawRegionTree(p, item.first, false);
  if (item.displayClass == 1 || item.first == item.last) return _DrawRegionTree(p, item.first, true);
  const QRectF r = _GetItemPixelRect(item, true);
  p.setBrush(_GetRegionFillColor(item.first->Type));
  p.setPen(QPen(_MuFrameColor(180), 1));
  p.drawRect(r);
  _SetPainterFontSize(p, r.height() >= F ? F : std::max(1, (int)(0.8 * r.height())));
  _DrawGroupLabel(p, item, r);
}

void CMemoryUsageWindow::_DrawRegionTree(QPainter& p, const MEMMAP_REGION* r, bool small) {
  const int m = MaxLevel(r->Type);
  std::vector<I32> indices(100);
  for (int level = r->Level; level <= m; level++) {
    I32 n = MEMMAP_GetRelatedRegions(r->Type, r->ListIndex, (U32)level, 100, indices.data());
    if (n >= 100) {
      indices.resize((size_t)n);
      n = MEMMAP_GetRelatedRegions(r->Type, r->ListIndex, (U32)level, (U32)n, indices.data());
    }
    for (I32 i = 0; i < n && i < (I32)indices.size(); i++) {
      const MEMMAP_REGION* q = nullptr;
      if (MEMMAP_GetRegion(r->Type, indices[(size_t)i], &q) != 0 || !q) continue;
      // A related region of another top-level parent is not ours.
      if (level > r->Level && (q->Start < r->Start || q->Start - r->Start >= r->Size)) continue;
      if (small) _DrawRegionSmall(p, q);
      else _DrawRegion(p, q);
    }
  }
}

void CMemoryUsageWindow::_DrawRegion(QPainter& p, const MEMMAP_REGION* r) {
  const QRectF R = ToPixel(_GetRegionRect(r));
  // Rectangles reaching far outside are drawn cut to the canvas.
  const QRectF bounds(-100, -100, canvasWidget->width() + 200, canvasWidget->height() + 200);
  p.setBrush(_GetRegionFillColor(r->Type));
  p.setPen(QPen(_MuFrameColor(150), 1));
  p.drawRect(R.intersected(bounds));
  _SetPainterFontSize(p, R.height() >= F ? F : std::max(1, (int)(0.8 * R.height())));
  if (R.height() > 5 * F) _DrawAddrLabels(p, r);
  _DrawRegionLabel(p, r);
}

void CMemoryUsageWindow::_Cuts(const MEMMAP_REGION* r, bool* topCut, bool* bottomCut) const {
  const QRectF R = _GetRegionPixelRect(r, false);
  *topCut = R.y() < 0;
  *bottomCut = R.y() + R.height() - y2 - 1 > 0.5;
}

QRectF CMemoryUsageWindow::_GetLabelRect(const MEMMAP_REGION* r, bool topCut, bool bottomCut) const {
  const QRectF c = _GetRegionPixelRect(r, true);
  QRectF T(c.x() + S, c.y(), c.width() + 1 - 2 * S, c.height());
  if (r->Type != REGION_TYPE_SYMBOL && T.height() > 4 * F) {
    double top = F / 2.0, bottom = F / 2.0;
    if (topCut) top = 14 - F / 2.0 + (UY > 0 ? (vh - std::trunc(vh)) / UY : 0);
    if (bottomCut) bottom = 14 - F / 2.0;
    T.setY(T.y() + top);
    T.setHeight(T.height() - bottom);
  }
  if (r->Height > 0 || r->Level > 0) _GetRegionBand(r, T, 1);
  return T;
}

void CMemoryUsageWindow::_DrawRegionLabel(QPainter& p, const MEMMAP_REGION* r) {
  const QVariant icon = BPVIEW_IconAtAddr(r->Start, true);
  bool topCut = false, bottomCut = false;
  _Cuts(r, &topCut, &bottomCut);
  QRectF T = _GetLabelRect(r, topCut, bottomCut);
  if (icon.isValid()) {
    const QPixmap pm = icon.value<QPixmap>();
    if (!pm.isNull()) {
      p.drawPixmap((int)T.x(), (int)(T.y() + T.height() / 2 - pm.height() / 2), pm);
      T.setLeft(T.left() + pm.width() + 4);
    }
  }
  p.setPen(QPen(GUI_GetTextColor(true), 1));
  QTextOption o = textOption;
  o.setAlignment(r->Type == REGION_TYPE_SYMBOL ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
  p.drawText(T, _GetRegionLabel(r), o);
}

bool CMemoryUsageWindow::_GetVisibleAddrRange(const MEMMAP_REGION* r, U64* lo, U64* hi) const {
  if (!r) return false;
  const QRectF l = _GetRegionRect(r);
  bool topCut = false, bottomCut = false;
  _Cuts(r, &topCut, &bottomCut);
  const double start = (double)r->Start;
  if (!topCut && !bottomCut) {
    *lo = r->Start;
    *hi = r->Start + r->Size - 1;
  } else if (!topCut) {
    *lo = (U64)std::max(0.0, start + (vy - l.y()));
    *hi = r->Start + r->Size - 1;
  } else if (!bottomCut) {
    *lo = r->Start;
    *hi = (U64)std::max(0.0, start + (vy + vh - l.y()));
  } else {
    *lo = (U64)std::max(0.0, start + (vy - l.y()));
    *hi = *lo + (U64)std::max(0.0, vh);
  }
  return true;
}

void CMemoryUsageWindow::_DrawAddrLabels(QPainter& p, const MEMMAP_REGION* r) {
  if (r->Type == REGION_TYPE_SYMBOL) return;
  U64 lo = 0, hi = 0;
  if (!_GetVisibleAddrRange(r, &lo, &hi)) return;
  bool topCut = false, bottomCut = false;
  _Cuts(r, &topCut, &bottomCut);
  const QRectF T = _GetLabelRect(r, topCut, bottomCut);
  p.setPen(QPen(_MuAddrTextColor(), 1));
  if (T.height() <= 4 * F) return;
  QTextOption bottom = textOption, top = textOption;
  bottom.setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  top.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  p.drawText(T, FormatAddress(lo, true), bottom);
  p.drawText(T, FormatAddress(hi, true), top);
  if (topCut) _DrawClipMarker(p, T.x() + T.width(), T.y(), true);
  if (bottomCut) _DrawClipMarker(p, T.x() + T.width(), T.y() + T.height(), false);
}

void CMemoryUsageWindow::_DrawClipMarker(QPainter& p, double x, double y, bool top) {
  const double yy = top ? y + F / 2.0 : y - F / 2.0;
  p.save();
  p.setPen(QPen(QColor(Qt::darkGray), 1));
  p.drawLine(QPointF(x, yy), QPointF(x + std::trunc(S - 1.0), yy));
  p.restore();
}

void CMemoryUsageWindow::_DrawRegionSmall(QPainter& p, const MEMMAP_REGION* r) {
  const QRectF R = _GetRegionPixelRect(r, true);
  const int w = (int)std::trunc(3 * R.width()), h = (int)std::trunc(3 * R.height());
  if (h <= 0 || w <= 0) return;
  QPixmap pm(w, h);
  pm.fill(GUI_GetBaseColor());
  {
    QPainter q(&pm);
    q.setRenderHint(QPainter::Antialiasing, true);
    q.setBrush(_GetRegionFillColor(r->Type));
    q.setPen(QPen(_MuFrameColor(150), r->Type == REGION_TYPE_SYMBOL ? 2 : 5));
    q.drawRect(QRectF(0, 0, 3 * R.width(), 3 * R.height()));
    const int k = r->AliasIndex ? 2 : 1;
    QFont f = canvasFont;
    f.setPixelSize(std::max(1, (int)std::trunc(3 * R.height() * 0.698 / k)));
    q.setFont(f);
    q.setPen(QPen(_MuAddrTextColor(), 1));
    QRectF T(0, 0, w, h);
    QTextOption o = textOption;
    if (r->Type == REGION_TYPE_SYMBOL) {
      T.setX(T.x() + 3 * S);
      _GetRegionBand(r, T, 3);
      o.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    } else {
      o.setAlignment(Qt::AlignCenter);
    }
    q.drawText(T, _GetRegionLabel(r), o);
  }
  const QPixmap scaled =
      pm.scaled(std::max(1, (int)R.width() + 1), std::max(1, (int)R.height()), Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.drawPixmap(R.topLeft(), scaled);
  p.setRenderHint(QPainter::Antialiasing, false);
}

void CMemoryUsageWindow::_DrawGroupLabel(QPainter& p, const LANE_ITEM& item, const QRectF& rect) {
  p.setPen(QPen(_MuAddrTextColor(), 1));
  QRectF T = rect;
  T.setX(T.x() + S);
  QTextOption o = textOption;
  o.setAlignment(item.first->Type == REGION_TYPE_SYMBOL ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
  p.drawText(T, QString::number(item.last->ListIndex - item.first->ListIndex + 1) + QStringLiteral(" regions"), o);
}

void CMemoryUsageWindow::_DrawSelection(QPainter& p) {
  if (!selFirst || !selLast) return;
  LANE_ITEM sel{selFirst, selLast, selClass};
  const QRectF r = _GetItemPixelRect(sel, false);
  const QRectF bounds(-100, -100, canvasWidget->width() + 200, canvasWidget->height() + 200);
  const QColor c = hasFocusFlag ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)
                                : palette().color(QPalette::Inactive, QPalette::Highlight).darker(200);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(c, 2));
  p.drawRect(r.intersected(bounds));
  p.setPen(QPen(c, 1));
}

// ---- title ----------------------------------------------------------------------------------

void CMemoryUsageWindow::UpdateWindowTitle() {
  const double x = _GetLaneX(0) + laneWidth[0] / 2;
  // A probe that finds nothing takes the lowest or highest region start.
  U64 lo = cached.NumRegions ? cached.LowestStart : 0, hi = cached.NumRegions ? cached.HighestStart : 0;
  const MEMMAP_REGION* r = nullptr;
  U64 a = 0, b = 0;
  int found = _GetRegionAt(QPointF(x, vy + vh + 14 * UY), true, &r);
  if ((found == 0 || found == 1) && _GetVisibleAddrRange(r, &a, &b)) hi = b;
  found = _GetRegionAt(QPointF(x, vy - 14 * UY), false, &r);
  if ((found == 0 || found == 1) && _GetVisibleAddrRange(r, &a, &b)) lo = a;
  QString title = QStringLiteral("Memory Usage  ");
  if (lo != hi) title += FormatAddress(lo, false) + QLatin1Char('-') + FormatAddress(hi, false);
  SetWindowTitle(title);
}

// ---- tool tips ------------------------------------------------------------------------------

bool CMemoryUsageWindow::IsToolTipAllowed(const QPoint& p) {
  CToolTip* tip = CToolTip::Instance();
  const bool allowed = canvasWidget->rect().contains(p) && !contextMenuOpen && APPVAR_Get(PREF_SHOW_TOOLTIPS) != 0 &&
                       QDateTime::currentMSecsSinceEpoch() >= tipSuppressUntil && hasFocusFlag;
  if (!allowed) tip->HideText();
  return allowed;
}

void CMemoryUsageWindow::OnTooltipDelayTimeout() {
  const QPoint p = canvasWidget->mapFromGlobal(QCursor::pos());
  if (!IsToolTipAllowed(p) || QApplication::mouseButtons() != Qt::NoButton || !QApplication::activeWindow()) return;
  const QPointF P = ToLogical(QPointF(p));
  LANE_ITEM item;
  if (_FindLaneItem(_GetLaneTypeAt(P.x()), _DisplayToLayout(P.y()), 1, &item) == 0 && item.first != item.last)
    return _ShowGroupToolTip(item);
  const MEMMAP_REGION* r = nullptr;
  if (_GetRegionAt(P, false, &r) == 0 && r) _ShowRegionToolTip(r);
  else CToolTip::Instance()->HideText();
}

static QString _MuSizeText(U64 size, bool isSigned) {
  return STR_FormatWithUnit(size, 1, isSigned, false, 0) + QStringLiteral(" Byte");
}

void CMemoryUsageWindow::_ShowRegionToolTip(const MEMMAP_REGION* r) {
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->SetDescription(_GetRegionLabel(r) + QStringLiteral(": ") + FormatAddress(r->Start, true) + QStringLiteral(", ") +
                      _MuSizeText(r->Size, false));
  tip->ShowAt(QCursor::pos(), 0);
}

void CMemoryUsageWindow::_ShowGroupToolTip(const LANE_ITEM& item) {
  const I32 n = item.last->ListIndex - item.first->ListIndex + 1;
  const U64 span = item.last->DisplayAddr + item.last->Size - item.first->DisplayAddr;
  QStringList names, values;
  for (I32 i = item.first->ListIndex + n - 1; i >= item.first->ListIndex; i--) {
    const MEMMAP_REGION* r = nullptr;
    if (MEMMAP_GetRegion(item.first->Type, i, &r) != 0 || !r) continue;
    names << _GetRegionLabel(r).trimmed();
    values << FormatAddress(r->Start, true) + QStringLiteral(", ") + _MuSizeText(r->Size, false);
  }
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->SetItems(names, values);
  tip->SetDescription(QString::number(n) + QStringLiteral(" Regions: ") + FormatAddress(item.first->Start, true) +
                      QStringLiteral(", ") + _MuSizeText(span, true));
  tip->ShowAt(QCursor::pos(), 0);
}
