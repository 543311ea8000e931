// tableheader.h: CTableHeader, the column header of the tree views of the
// tree and table windows: one look (table-header font, fixed height, movable
// sections, sort indicator), the columns its window made unavailable, and
// conversions between logical columns and positions among the visible ones.
// GUI thread only.
#pragma once

#include <QHeaderView>
#include <QMap>

class CTableHeader : public QHeaderView {
  Q_OBJECT
 public:
  enum { MAX_VISIBLE_COLUMNS = 32 };

  explicit CTableHeader(QWidget* parent = nullptr);

  static void ApplyFont(QWidget* header);
  static int GetLogicalIndex(QHeaderView* header, int visiblePos);
  static int GetVisibleIndex(QHeaderView* header, int logical);

  void SetName(const QString& name);
  void SetVisibilityTracked(bool tracked);
  int GetVisibleColumns(int* out) const;

  QMap<int, bool> unavailableColumns;  // logical column -> made unavailable by the window
  bool visibilityTracked;              // false: every column counts as visible
  bool ownName;                        // the header's object name names its settings

 signals:
  void SectionVisibilityChanged(int logicalIndex, bool visible);
};
