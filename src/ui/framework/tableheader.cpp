// tableheader.cpp: CTableHeader.
#include "ui/framework/tableheader.h"

#include <algorithm>
#include "ui/widgets/style.h"

CTableHeader::CTableHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), visibilityTracked(true), ownName(false) {
  setSectionsMovable(true);
  ApplyFont(this);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setDefaultSectionSize(26);
  setSortIndicatorShown(true);
  setSortIndicator(0, Qt::AscendingOrder);
  setStretchLastSection(true);
}

void CTableHeader::ApplyFont(QWidget* header) {
  if (!header) return;
  header->setFont(GUI_GetFont(FONT_TABLE_HEADER));
  header->setFixedHeight(GUI_GetLineHeight(FONT_TABLE_HEADER) + 7);
}

int CTableHeader::GetLogicalIndex(QHeaderView* header, int visiblePos) {
  if (!header) return -1;
  const int count = header->count();
  int hidden = 0, shown = 0;
  for (int v = 0; v < count; ++v) {
    if (header->isSectionHidden(header->logicalIndex(v))) {
      ++hidden;
      continue;
    }
    if (++shown == visiblePos + 1) break;
  }
  return header->logicalIndex(visiblePos + hidden);
}

int CTableHeader::GetVisibleIndex(QHeaderView* header, int logical) {
  if (!header) return -1;
  const int v = header->visualIndex(logical);
  const int last = v < 0 ? header->count() - 1 : v;
  int hidden = 0;
  for (int p = 0; p <= last; ++p)
    if (header->isSectionHidden(header->logicalIndex(p))) ++hidden;
  return v - hidden;
}

void CTableHeader::SetName(const QString& name) {
  setObjectName(name);
  ownName = !name.isEmpty();
}

void CTableHeader::SetVisibilityTracked(bool tracked) { visibilityTracked = tracked; }

int CTableHeader::GetVisibleColumns(int* out) const {
  QHeaderView* self = const_cast<CTableHeader*>(this);
  if (!visibilityTracked) {
    const int n = std::min<int>(count(), MAX_VISIBLE_COLUMNS);
    for (int i = 0; i < n; ++i) out[i] = i;
    return n;
  }
  const int n = std::min<int>(count() - hiddenSectionCount(), MAX_VISIBLE_COLUMNS);
  for (int i = 0; i < n; ++i) out[i] = GetLogicalIndex(self, i);
  return n;
}
