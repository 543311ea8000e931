// modelview.h: CModelViewWindow, the base of every debug window that shows a
// tree or a table: view, data model, proxy and filter header wired together,
// the common actions and menus, saved view state, the lazy item update cycle
// with value-change marks, keys, mouse and drag, columns and the header
// menu, and the CSV export. GUI thread only.
#pragma once

#include <QAbstractItemView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QTimer>
#include <QTreeView>
#include "ui/framework/filterheaderview.h"
#include "ui/framework/window.h"

class CSortFilter;
class CTableModel;
class QDrag;
class QFile;
class QHeaderView;
class QKeyEvent;
class QMouseEvent;

// One saved view state of a model-view window.
struct VIEW_STATE {
  QHash<U32, bool> expandedItems;  // ids of expanded items (only true is stored)
  I32 horizontalScroll = 0;        // horizontal scroll value, -1 when not saved
  I32 verticalScroll = 0;          // vertical scroll value, -1 when not saved
  QList<I32> columnWidths;         // section widths by logical column; empty: not saved
  QList<I32> currentItemPath;      // rows from the top level down to the current item
  I32 currentColumn = 0;           // column of the current item, -1 when none
  I32 sortColumn = 0;              // the header's sort-indicator column
  I32 sortOrder = 0;               // 1 ascending, 0 descending
};

class CModelViewWindow;

// The filter header of the model-view windows: leaving a bar also makes the
// tree's first row current.
class CModelViewWindowFilterHeaderView : public CFilterHeaderView {
  Q_OBJECT
 public:
  CModelViewWindowFilterHeaderView(QWidget* parent, const QList<QAction*>& actions, CModelViewWindow* owner)
      : CFilterHeaderView(parent, actions), owner(owner) {}
  void LeaveFilterBar() override;
  void LeaveTotalValueBar() override;

  CModelViewWindow* owner;  // the window whose central widget this is
};

class CModelViewWindow : public CWindow {
  Q_OBJECT
 public:
  CModelViewWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CModelViewWindow() override;

  // Installation and mapping.
  virtual void SetupActions();
  virtual void SetView(QTreeView* view, bool withFilterHeader);
  virtual void SetDataModel(CTableModel* model, CSortFilter* proxy = nullptr);
  virtual void SetFilterHeaderView(CFilterHeaderView* header);
  virtual QModelIndex MapToSource(const QModelIndex& index) const;
  virtual QModelIndex MapFromSource(const QModelIndex& index) const;
  virtual bool IsPlainList() const;
  virtual I32 GetRowCount(bool all) const;
  virtual QVariant GetItemDisplayFormat(const QModelIndex& index) const;
  virtual QModelIndex FindItem(const QString& text, Qt::CaseSensitivity cs) const;
  virtual void UpdateView();
  virtual void SetFilterBarVisible(bool visible);
  virtual void SetValueBarVisible(bool visible);
  virtual void SetSyntaxHighlighting(bool on);
  virtual void SetGridLines(bool horizontal, bool vertical);
  virtual void AddItem(const QString& text);
  virtual void EditItem(const QModelIndex& index, const QString& text);
  virtual void InsertItem(const QString& text, I32 row);
  virtual void RemoveItem(const QString& text);
  bool AreAllItemsExpanded() const;
  bool IsNoItemExpanded() const;
  bool IsItemExpanded(const QModelIndex& index) const;

  // Action lists and menus.
  virtual QList<QAction*> GetWindowActions();
  // The base list, a separator and the Export action: the list of the
  // windows whose contents can be exported.
  QList<QAction*> GetWindowActionsWithExport();
  void EnsureSeparatorAction();
  void AddWindowActionsToMenu(QMenu* menu);
  virtual void AddDisplayFormatMenu(QMenu* menu);
  void AddExpandCollapseActions(QMenu* menu);

  // View state.
  bool HasSavedState() const;
  void BackupExpansion(const QModelIndex& index, VIEW_STATE* state, I32 depth);
  void BackupCurrentItem(VIEW_STATE* state);
  void RestoreExpansion(const QModelIndex& index, VIEW_STATE* state, I32 depth);
  // The first row from `row` on under a data-model parent that may be
  // expanded (with `madeOnly`, also already made by the model), `rows` when
  // none is left.
  int ChildrenThatMayExpand(const QModelIndex& parent, int row, int rows, bool madeOnly) const;
  QModelIndex FindItemByPath(I32 column, const QList<I32>& path) const;
  void ProcessPendingInit();
  virtual void RestoreItemStates();

  // Item updates and change marks.
  virtual void ResetUpdateStates();
  virtual void ClearChangeHistory();
  virtual void UpdateVisibleItems();
  virtual void UpdateAllItems();

  // Keys, mouse, selection and drag.
  virtual void ClearCurrentItem();
  virtual void ScrollToItem(const QModelIndex& index, QAbstractItemView::ScrollHint hint);
  virtual QDrag* CreateItemDrag(const QModelIndex& index);
  virtual void ExpandItem(const QModelIndex& index);
  virtual void ExpandTopLevelItems();
  virtual void SelectRow(I32 row);
  virtual void SelectItem(const QModelIndex& index);
  virtual void OnViewKeyPressEvent(QKeyEvent* event);
  virtual void ExpandCurrentItem();
  virtual void CollapseCurrentItem();
  virtual void OnViewMouseMoveEvent(QMouseEvent* event);
  virtual void OnViewMousePressEvent(QMouseEvent* event);
  virtual void OnViewMouseDoubleClickEvent(QMouseEvent* event);
  virtual void OnItemClicked(const QModelIndex& index);
  virtual void OnItemDoubleClicked(const QModelIndex& index);
  virtual void OnItemActivated(const QModelIndex& index);
  I32 GetRowsPerPage() const;
  QRect GetViewportRect() const;
  QRect GetHeaderRect() const;
  // Runs a drag object (modal until drop or cancel); tests replace it, since
  // a drag cannot run without a user.
  static void (*RunDragHook)(QDrag* drag);

  // Columns.
  virtual I32 GetColumnCount() const;
  I32 GetVisibleColumnCount() const;
  static QList<I32> GetVisibleColumns(QHeaderView* header);
  I32 GetLastVisibleColumn() const;
  virtual void ResizeColumnToContents(I32 column);
  static I32 GetItemDecorationWidth(const QModelIndex& index, QAbstractItemView* view);
  virtual void FitColumns();
  virtual void SetColumnVisible(I32 column, bool visible, bool resize);
  virtual void SetColumnHideable(I32 column, bool hideable);
  virtual void SetColumnEditable(I32 column, bool editable);
  virtual bool RestoreHeaderState(const QByteArray& state);
  virtual void EditColumnFilter(I32 column);
  // The header menu as OnHeaderContextMenuRequested shows it; the caller
  // owns it. Null when it would be empty.
  QMenu* BuildHeaderMenu(const QList<QAction*>& actions);
  // Runs a popup menu at a global point; tests replace it.
  static void (*ExecMenuHook)(QMenu* menu, const QPoint& globalPos);

  // CSV export.
  void ExportCsvRow(const QModelIndex& index, QFile& file);

  // CWindow operations overridden here.
  bool eventFilter(QObject* watched, QEvent* event) override;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  bool IsEmpty() const override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) override;
  void OnDeviceWriteAccess(bool regAccess) override;

  // The form.
  QAction* actionExpandAll;
  QAction* actionCollapseAll;
  QAction* actionDisplayAsBinary;
  QAction* actionDisplayAsDec;
  QAction* actionDisplayAsDefault;
  QAction* actionDisplayAsHex;
  QAction* actionDisplayAsChar;
  QAction* actionRefreshItem;
  QAction* actionRefreshAll;
  QAction* actionToggleFilterBar;
  QAction* actionToggleTotalValueBar;

  CFilterHeaderView* filterHeader;  // the bars; the central widget when there is one
  QHeaderView* columnHeader;        // the view's header
  QTreeView* view;                  // the installed view; owned by its Qt parent
  CTableModel* dataModel;           // the installed model; owned by the derived window
  CSortFilter* proxy;               // between model and view
  QTimer updateTimer;               // 10 ms after the last Update
  QTimer watchdogTimer;             // 1 s after the last scroll movement
  I32 separatorIndex;               // position in the separator pool
  QList<QAction*> separatorPool;    // separators without Qt parent; owned
  QMap<I32, VIEW_STATE*> savedStates;  // only key 0 is used; owned
  I32 scrollHint;                   // -1 none, 0 ensure visible, 1 position at top
  QPoint pressPoint;                // last press on the viewport
  I32 rowHeight;                    // pixels of one row
  I32 indentation;                  // tree indentation unless a plain list
  I32 pendingInit;                  // 0 none, 1 first program, 2 another, 3 the same again

 public slots:
  virtual void OnActionExpandAllTriggered();
  virtual void OnActionCollapseAllTriggered();
  virtual void OnActionRefreshItemTriggered();
  virtual void OnActionRefreshAllTriggered();
  virtual void OnActionToggleFilterBarTriggered();
  virtual void OnActionToggleValueBarTriggered();
  virtual void OnItemDisplayFormatActTriggered();
  virtual void OnWatchdogTimerTimeout();
  virtual void OnUpdateTimerTimeout();
  virtual void OnItemAboutToExpand(const QModelIndex& index, bool& allow);
  virtual void OnItemAboutToCollapse(const QModelIndex& index, bool& allow);
  virtual void OnItemExpanded(const QModelIndex& index);
  virtual void OnItemCollapsed(const QModelIndex& index);
  virtual void OnScrollBarValueChanged();
  virtual void OnSortIndicatorChanged(int column, Qt::SortOrder order);
  virtual void OnColumnResized(int column);
  virtual void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  virtual void OnSelectionChanged(const QModelIndex& current, const QModelIndex& previous);
  virtual void OnTableHeaderColDivDblClick(int column);
  virtual void OnHeaderMenuActionTriggered();
  virtual void OnHeaderContextMenuRequested(const QPoint& point);
  virtual void OnHeaderContextMenuRequested(const QPoint& point, const QList<QAction*>& actions);
  virtual void OnDropDownItemSelected(const QModelIndex& index, int choice, const QString& text);

  // CWindow slots overridden here.
  void ApplyEditFocus() override;
  void BackupState() override;
  void Clear() override;
  void ClearStateBackup() override;
  void CollapseAll() override;
  bool Export(QString path, QString& error) override;
  void ExpandAll() override;
  void Repaint() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS flags) override;
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  void ShowContextMenu(QPoint point) override;
  void SetSrcLanguage(ELF_SRC_LANG language) override;
  void SetEnabled(bool enabled) override;
  void SetActive(bool active) override;
  void ScrollToTop() override;
  void ScrollToBottom() override;
  void ScrollBy(int dx, int dy) override;
  void UnselectAll() override;
  void Update(U64 pc, U8 pcStatus) override;
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnPluginReconfigured(QString name, PLUGIN_TYPES type) override;
  void OnProgramFileOpened(QString path) override;
  void OnFocusChanged(bool focused) override;
  void OnDisplayFormatChanged(int format) override;
  void OnFlagChanged(WINDOW_FLAGS flags, bool set) override;
  void OnVisibilityChanged(bool visible) override;
  void OnContentChanged() override;
  void UpdateActions() override;

 public:
  using CWindow::OnFocusChanged;
  using CWindow::RestoreState;

 private:
  void BuildForm();
  U32 ItemIdOf(const QModelIndex& viewIndex) const;
  void MarkExpansion(const QModelIndex& viewIndex, bool expanded);
  bool IsStepQueued() const;
};
