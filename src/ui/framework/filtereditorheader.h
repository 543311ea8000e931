// filtereditorheader.h: a plain table's column header that carries a filter
// editor (line edit or editable drop-down box) under each of its first five
// columns, with a context menu that switches the editors and the columns.
// GUI thread only.
#pragma once

#include <QHeaderView>
#include <QPointer>
#include <QVariant>
#include <QVector>

class QAbstractItemView;
class QAction;
class QMenu;

class UtilFilterHeader : public QHeaderView {
  Q_OBJECT
 public:
  enum { EDITOR_COUNT = 5 };
  enum { EDITOR_LINE_EDIT = 0, EDITOR_COMBO_BOX = 1 };

  UtilFilterHeader(QAbstractItemView* owner, bool filtersShown = true, bool filterSwitchInMenu = true,
                   bool columnsInMenu = true, bool customContextMenu = true, bool liveFiltering = true);
  ~UtilFilterHeader() override;

  void Init();
  void CreateEditors();
  void SetComboEditor(int column, const QStringList& texts, const QString& currentText,
                      const QList<QIcon>& icons = QList<QIcon>(),
                      const QList<QVariant>& data = QList<QVariant>());

  QWidget* GetEditor(int column) const;
  int GetEditorType(int column) const;
  QVariant GetFilterValue(int column) const;

  bool AreFiltersShown() const { return filtersShown; }
  int GetVisibleColumnCount() const { return visibleColumns; }
  int GetLastVisible() const { return lastVisible; }
  int GetMargin() const { return margin; }
  QAction* GetFilterAction() const { return filterAction; }
  // The context menu as OnContextMenu shows it; the caller owns it.
  QMenu* BuildContextMenu();

  QSize sizeHint() const override;

 signals:
  void SignalFilterChanged();

 public slots:
  void updateGeometries() override;
  void OnEditorChanged();
  void OnSectionMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
  void AdjustPositions();
  void OnContextMenu(const QPoint& point);
  void OnToggleFilter(bool on);
  void OnToggleColumn(bool on);

 private:
  struct EDITOR {
    int type;                  // EDITOR_LINE_EDIT or EDITOR_COMBO_BOX
    QPointer<QWidget> widget;  // owned; a child of the owner view
  };
  int _FilterStripHeight() const;
  int _LastVisibleAtOrBelow(int visual) const;

  bool filtersShown;          // the editors are visible, the header is higher by their row
  bool filterSwitchInMenu;    // the context menu ends with the "Filter" switch
  bool columnsInMenu;         // the context menu lists the columns as check entries
  bool customContextMenu;     // the context-menu policy is custom
  bool liveFiltering;         // every text change of a line edit counts as a change
  int margin;                 // vertical room around the editor row, half of it above
  int editorCount;            // entries in the editor list
  int visibleColumns;         // sections not hidden, as the column switches count them
  int lastVisible;            // visual index of the last section not hidden; -1 none
  QAbstractItemView* ownerView;  // parent of the editors
  QAction* filterAction;      // the checkable "Filter" switch; owned
  QVector<EDITOR> editors;    // one per logical column 0..4
};
