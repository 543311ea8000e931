// tableheader.h: CTableHeader, the column header of the tree views of the
// tree and table windows: one look (table-header font, fixed height, movable
// sections, sort indicator), the columns its window made unavailable, and
// conversions between logical columns and positions among the visible ones.
// GUI thread only.
#pragma once

#include <QHeaderView>
#include <QMap>
#include <QStringList>
#include "ui/framework/colsettings.h"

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


  // Column settings in the user file and the settings store (colsettings.cpp).
  void GetUserConfigStr(QString& line);
  bool ParseUserConfigStr(const QString& line);
  void ApplyUserConfig();
  QString GetOwnerName() const;
  QString GetColumnName(int logical) const;
  int GetColumnIndex(const QString& title) const;
  static QString GetSettingName(int id);
  QString GetSettingValueStr(int id, int count, const int* values) const;
  int ParseSettingValue(int id, const QString& text, int max, int* out) const;
  int ParseVisibleCols(const QString& text, int max, int* out) const;
  int ParseColWidths(const QString& text, int max, int* out) const;
  QStringList LoadColumnNames() const;
  void SaveColumnNames() const;
  QList<int> GetNewColumns() const;
  TABLE_HEADER_CONFIG pendingConfig = {};  // taken from an accepted line; applied by ApplyUserConfig

 signals:
  void SectionVisibilityChanged(int logicalIndex, bool visible);
};
