// filterheaderview.h: the frame around a tree view of a debug window that
// adds a filter bar and a total-value bar under the tree's column header,
// with one shared vertical scroll bar, kept in step with the columns. The
// bars' widgets are made the first time a bar is to be seen or something
// asks for their content; until then the bar pointers are null.
// GUI thread only.
#pragma once

#include <QAbstractItemDelegate>
#include <QList>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

class CFilterHeaderItemDelegate;
class CFilterHeaderDialog;
class CSortFilter;
class QAction;
class QFrame;
class QGridLayout;
class QHeaderView;
class QKeyEvent;
class QScrollArea;
class QTableWidget;
class QTableWidgetItem;
class QTreeView;
class QVBoxLayout;
class QHBoxLayout;

// The tree's vertical scroll bar once it moves beside the header and bars:
// it asks for no width, the frame that holds it fixes one.
class CFilterHeaderViewVerticalScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit CFilterHeaderViewVerticalScrollBar(QWidget* parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}
  QSize sizeHint() const override;
};

class CFilterHeaderView : public QWidget {
  Q_OBJECT
 public:
  explicit CFilterHeaderView(QWidget* parent);
  CFilterHeaderView(QWidget* parent, const QList<QAction*>& extraActions);
  ~CFilterHeaderView() override;

  void SetTreeView(QTreeView* tree);
  QTreeView* GetTreeView() const { return treeView; }
  void SetFilterBarShown(bool shown);
  void SetTotalValueBarShown(bool shown);
  bool IsFilterBarShown() const { return filterBarShown; }
  bool IsTotalValueBarShown() const { return totalValueBarShown; }
  void UpdateTotalValueBarVisibility();
  void ClearAllFilters();
  void EditFilterCell(int column);
  void EditTotalValueCell(int column);
  void ApplyFonts();
  QString GetColumnFilterText(int column) const;
  QString GetTotalValueText(int column);
  void SetColumnFilter(int column, const QString& text);
  void RefillFilterBar();
  void UpdateTotals();
  void LayoutCells();
  void ShowFilterDialog();
  int GetDialogColumn() const { return dialogColumn; }
  bool IsTimerActive() const { return timer.isActive(); }

  virtual void LeaveFilterBar();
  virtual void LeaveTotalValueBar();

  // Runs the filter dialog modally and answers its result; tests replace it
  // (headless runs cannot answer a modal dialog).
  static int (*ExecDialogHook)(CFilterHeaderDialog* dialog);

  // the form; the filter bar's frame and everything in it stay null until
  // the bars are made
  QGridLayout* gridLayout;
  QFrame* frameTableHeader;
  QVBoxLayout* layoutTableHeader;
  QFrame* frameFilterBar;
  QScrollArea* scrollAreaFilterBar;
  QWidget* scrollAreaWidgetContents;
  QTableWidget* filterBarWidget;
  QTableWidget* totalValueBarWidget;
  QFrame* frameTableView;
  QVBoxLayout* layoutTableView;
  QFrame* frameVerticalScrollBar;
  QVBoxLayout* verticalScrollBarLayout;
  QHBoxLayout* layoutVerticalScrollBar;
  QAction* actionClearAllFilters;
  QAction* actionSetFilter;
  QAction* actionSeparator;

 signals:
  void FilterEdited(int logicalColumn);

 public slots:
  void OnSectionLayoutChanged();
  void OnSectionCountChanged();
  void OnSectionVisibilityChanged(int logicalIndex, bool visible);
  void OnHScrollBarValueChanged(int value);
  void OnHScrollBarRangeChanged();
  void OnVScrollBarRangeChanged();
  void OnFilterCellEditorClosed(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
  void OnFilterCellClicked(int row, int column);
  void OnTotalValueBarCellClicked(int row, int column);
  bool OnTreeViewKeyPressed(QKeyEvent* event);
  bool OnFilterBarKeyPressed(QKeyEvent* event);
  bool OnTotalValueBarKeyPressed(QKeyEvent* event);
  void OnFilterBarTextChanged(const QString& text);
  void OnFilterBarEditingFinished();
  void OnDataModelReset();
  void OnTimerTimeout();
  void OnActionClearAllFiltersTriggered();
  void OnActionSetFilterTriggered();
  void OnDataModelAssigned(QAbstractItemModel* model);
  void OnTableDataChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _Init();
  void _BuildForm();
  void _EnsureBars();
  void _ApplyBarFonts();
  void _StartTimer();
  void _UpdateColumnCount();
  void _CheckScrollBarFrame();
  void _UpdateFilterBarVisibility();
  int _LogicalColumn(int barColumn) const;
  CSortFilter* _Proxy() const;
  QHeaderView* _Header() const;
  bool _FilterEditorOpen() const;
  // The tree's model is in the middle of a change: the totals wait.
  bool _TotalsWait() const;

  QTimer timer;                                 // 10 ms single shot; runs the pending passes
  CFilterHeaderItemDelegate* filterBarDelegate; // row-0 delegate of the filter bar
  CFilterHeaderItemDelegate* totalBarDelegate;  // row-0 delegate of the total-value bar
  QTreeView* treeView;                          // the attached tree, or null
  int dialogColumn;         // header's logical index under the pointer when a bar got the focus
  bool filterBarShown;      // the owner wants the filter bar
  bool totalValueBarShown;  // the owner wants the total-value bar
  bool refilling;           // filter cells being rewritten; text changes are ours
  bool dialogPending;       // open the filter dialog on the next tick
  bool leaveAfterSubmit;    // give the focus back to the tree on the next tick
  bool leaveAfterRevert;    // the same after Escape
  bool totalsPending;       // recompute the totals on the next tick
  int relayoutPasses;       // ticks that still lay the cells out
  int scrollBarPasses;      // ticks that still check the scroll-bar frame
  QList<QAction*> extraActions;  // appended to the bar editors' menus; not owned
};
