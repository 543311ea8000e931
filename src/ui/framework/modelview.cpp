// modelview.cpp: CModelViewWindow: construction, installation of view,
// model, proxy and filter header, actions, menus and per-item formats.
#include "ui/framework/modelview.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/appvars.h"
#include "script/vxconst.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/tableheader.h"
#include "ui/framework/tablemodel.h"
#include <QTableWidget>
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/widgets/widgets_hooks.h"

// The bar's current column, as a logical column of the tree.
static int _BarColumn(CFilterHeaderView* header, QTableWidget* bar) {
  QTreeView* tree = header->GetTreeView();
  // The bar pointer stays null until the bars are made, and a header may have no tree; both cases
  // fall back to column 0.
  if (!bar || !tree || !tree->header()) return 0;
  // The bar counts its own columns, so its current one is translated through the tree's header. A
  // negative result is raised to 0, so the callers can pass the answer to index() unchecked.
  return qMax(0, CTableHeader::GetLogicalIndex(tree->header(), bar->currentColumn()));
}

// Before the base class gives up the bar, this makes row 0 of the view's model current, in the
// column the bar's cursor was on. The model is the one set on the view, so row 0 is the first row
// after sorting and filtering, not the first of the data. An empty model gives SelectItem an
// invalid index.
void CModelViewWindowFilterHeaderView::LeaveFilterBar() {
  if (owner && owner->view && owner->view->model())
    owner->SelectItem(owner->view->model()->index(0, _BarColumn(this, filterBarWidget)));
  CFilterHeaderView::LeaveFilterBar();
}

// The same steps as LeaveFilterBar, with the column taken from the total-value bar.
void CModelViewWindowFilterHeaderView::LeaveTotalValueBar() {
  if (owner && owner->view && owner->view->model())
    owner->SelectItem(owner->view->model()->index(0, _BarColumn(this, totalValueBarWidget)));
  CFilterHeaderView::LeaveTotalValueBar();
}

// The owner becomes the action's parent and deletes it. The action is not added to the owner here:
// its shortcut works only after SetupActions calls addAction.
static QAction* _MakeAction(QWidget* owner, const char* name, const QString& text, const QString& tip,
                            const char* shortcut, bool checkable, bool statusTip) {
  QAction* a = new QAction(owner);
  a->setObjectName(name);
  a->setText(text);
  a->setToolTip(tip);
  // Qt shows a status tip in the status bar on hover, so it is set just for the actions that ask
  // for one.
  if (statusTip) a->setStatusTip(tip);
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  a->setCheckable(checkable);
  // The shortcut fires only while the focus is in the owner or one of its children. Several
  // windows can thus each use plain keys such as "1" to "5" without Qt reporting them as
  // ambiguous.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

// Creates the actions without attaching or connecting them. It has to run before SetupActions and
// before the constructor's Connect calls, which use these pointers.
void CModelViewWindow::BuildForm() {
  // A name that was set earlier is kept; the generic one only fills a gap.
  if (objectName().isEmpty()) setObjectName("ModelViewWindow");
  resize(220, 245);
  setAutoFillBackground(true);
  actionExpandAll = _MakeAction(this, "actionExpandAll", tr("E&xpand All"), tr("Expand All"), "Alt++", false, false);
  actionExpandAll->setIcon(GUI_GetIcon("toggle-small-expand-all.png"));
  actionCollapseAll = _MakeAction(this, "actionCollapseAll", tr("C&ollapse All"), tr("Collapse All"), "Alt+-", false, false);
  actionCollapseAll->setIcon(GUI_GetIcon("toggle-small-all.png"));
  actionDisplayAsBinary = _MakeAction(this, "actionDisplayAsBinary", tr("&Binary"),
                                      tr("Show Value in Binary Representation"), "4", true, true);
  actionDisplayAsDec = _MakeAction(this, "actionDisplayAsDec", tr("&Decimal"),
                                   tr("Show Value in Decimal Representation"), "3", true, true);
  actionDisplayAsDefault = _MakeAction(this, "actionDisplayAsDefault", tr("&Default"),
                                       tr("Show Value in Default Representation"), "1", true, true);
  actionDisplayAsHex = _MakeAction(this, "actionDisplayAsHex", tr("&Hexadecimal"),
                                   tr("Show Value in Hexadecimal Representation"), "2", true, true);
  actionDisplayAsChar = _MakeAction(this, "actionDisplayAsChar", tr("&Character"),
                                    tr("Show Value in Charachter Representation"), "5", true, true);
  actionRefreshItem = _MakeAction(this, "actionRefreshItem", tr("&Refresh Item"), tr("Refresh Selected Item"),
                                  nullptr, false, true);
  actionRefreshAll = _MakeAction(this, "actionRefreshAll", tr("Refres&h All"), tr("Refresh All Items"), nullptr,
                                 false, true);
  actionToggleFilterBar = _MakeAction(this, "actionToggleFilterBar", tr("&Filter Bar"), tr("Show Filter Bar"),
                                      nullptr, true, false);
  // Without this, Qt would derive the icon text from the action's text and tool buttons would read
  // "Filter Bar".
  actionToggleFilterBar->setIconText(tr("Show Filter Bar"));
  actionToggleTotalValueBar = _MakeAction(this, "actionToggleTotalValueBar", tr("&Total Value Bar"),
                                          tr("Show Total Value Bar"), nullptr, true, false);
  actionToggleTotalValueBar->setIconText(tr("Show Total Value Bar"));
}

CModelViewWindow::CModelViewWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CWindow(parent, name, flags),
      filterHeader(nullptr),
      columnHeader(nullptr),
      view(nullptr),
      dataModel(nullptr),
      proxy(nullptr),
      updateTimer(this),
      watchdogTimer(this),
      separatorIndex(0),
      scrollHint(-1),
      pressPoint(0, 0),
      indentation(14),
      pendingInit(0) {
  // The taller of the two item fonts decides, plus 3 pixels: line heights of 14 and 16 give rows
  // of 19. SetFont repeats this formula, so change both together.
  rowHeight = qMax(GUI_GetLineHeight(FONT_ITEM_NAME), GUI_GetLineHeight(FONT_ITEM_VALUE)) + 3;
  BuildForm();
  setMinimumSize(0, 0);
  setMaximumSize(65535, 65535);
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetupActions();
  Connect(actionExpandAll, SIGNAL(triggered()), this, SLOT(OnActionExpandAllTriggered()));
  Connect(actionCollapseAll, SIGNAL(triggered()), this, SLOT(OnActionCollapseAllTriggered()));
  Connect(actionToggleFilterBar, SIGNAL(triggered()), this, SLOT(OnActionToggleFilterBarTriggered()));
  Connect(actionToggleTotalValueBar, SIGNAL(triggered()), this, SLOT(OnActionToggleValueBarTriggered()));
  // The five format actions share one slot, which finds out through sender() which of them was
  // chosen.
  for (QAction* a : {actionDisplayAsDefault, actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary,
                     actionDisplayAsChar})
    Connect(a, SIGNAL(triggered()), this, SLOT(OnItemDisplayFormatActTriggered()));
  Connect(actionRefreshItem, SIGNAL(triggered()), this, SLOT(OnActionRefreshItemTriggered()));
  Connect(actionRefreshAll, SIGNAL(triggered()), this, SLOT(OnActionRefreshAllTriggered()));
  Connect(&updateTimer, SIGNAL(timeout()), this, SLOT(OnUpdateTimerTimeout()));
  Connect(&watchdogTimer, SIGNAL(timeout()), this, SLOT(OnWatchdogTimerTimeout()));
  installEventFilter(this);
  SetActive(true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // Both timers are only configured here, not started. As single shots they time out once per
  // start, and starting one that is already running restarts its interval.
  updateTimer.setInterval(10);
  updateTimer.setSingleShot(true);
  watchdogTimer.setInterval(1000);
  watchdogTimer.setSingleShot(true);
}

CModelViewWindow::~CModelViewWindow() {
  // The view is a child that the base destructors hide and delete: what its
  // parts signal then no longer reaches the handlers of a window half gone.
  if (view) {
    // The list is built while the view is still alive, since the header, scroll bars and models
    // are reached through it. Models may be null, hence the test in the loop. disconnect(this)
    // also removes the lambda connections that name this window as context.
    const QObject* senders[] = {view, view->header(), view->horizontalScrollBar(), view->verticalScrollBar(),
                                view->model(), view->selectionModel()};
    for (const QObject* sender : senders)
      if (sender) sender->disconnect(this);
  }
  // The separators were created without a parent, so the pool is their only owner. Deleting a
  // QAction also takes it out of any menu that still shows it.
  qDeleteAll(separatorPool);
  separatorPool.clear();
  qDeleteAll(savedStates);
  savedStates.clear();
}

// Attaches the actions to the window, which their widget-bound shortcuts need in order to fire.
// Null actions are skipped.
void CModelViewWindow::SetupActions() {
  for (QAction* a : {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatBinary, actionWinSetDisplayFormatChar,
                     actionWinSetDisplayFormatDec, actionWinSetDisplayFormatHex})
    if (a) addAction(a);
  // Pairs each action with its display format number, which is then stored as the action's data.
  const QList<QPair<QAction*, int>> formats = {{actionDisplayAsDefault, DISPLAY_FORMAT_DEFAULT},
                                               {actionDisplayAsHex, DISPLAY_FORMAT_HEX},
                                               {actionDisplayAsDec, DISPLAY_FORMAT_DEC},
                                               {actionDisplayAsBinary, DISPLAY_FORMAT_BINARY},
                                               {actionDisplayAsChar, DISPLAY_FORMAT_CHAR}};
  for (const auto& f : formats) {
    if (!f.first) continue;
    f.first->setData(f.second);
    addAction(f.first);
  }
  for (QAction* a : {actionRefreshItem, actionRefreshAll, actionExpandAll, actionCollapseAll, actionToggleFilterBar,
                     actionToggleTotalValueBar})
    if (a) addAction(a);
}

// --- installation ------------------------------------------------------------

void CModelViewWindow::SetView(QTreeView* treeView, bool withFilterHeader) {
  // A null tree leaves the window as it was; an earlier view stays installed.
  if (!treeView) return;
  view = treeView;
  columnHeader = treeView->header();
  // Covers a model that was set before the view: SetDataModel could not give it the view then. The
  // second pointer is null if the tree is not a CTreeView.
  if (dataModel) {
    dataModel->view = treeView;
    dataModel->treeView = qobject_cast<CTreeView*>(treeView);
  }
  // Wraps the tree in a new filter header, which becomes the central widget. The window actions go
  // along as the extra entries of the bar editors' menus. With false no header is made, because
  // SetFilterHeaderView brings one that already holds the tree.
  if (withFilterHeader) {
    CModelViewWindowFilterHeaderView* header = new CModelViewWindowFilterHeaderView(this, GetWindowActions(), this);
    filterHeader = header;
    header->SetTreeView(treeView);
    header->installEventFilter(this);
    setCentralWidget(header);
  }
  // Focus given to the window goes on to the tree's viewport. OnContentChanged sets the same proxy
  // again.
  setFocusProxy(treeView->viewport());
  if (columnHeader) {
    // The lambda passes on just the column and drops the old and new widths.
    connect(columnHeader, &QHeaderView::sectionResized, this, [this](int column, int, int) { OnColumnResized(column); });
    connect(columnHeader, &QHeaderView::sortIndicatorChanged, this, &CModelViewWindow::OnSortIndicatorChanged);
    connect(columnHeader, &QHeaderView::sectionHandleDoubleClicked, this, &CModelViewWindow::OnTableHeaderColDivDblClick);
    // A header is a scroll area, so its mouse events arrive at the viewport and a filter on the
    // header itself would miss them.
    columnHeader->viewport()->installEventFilter(this);
  }
  // The data model's mark goes first: the handlers walk the rows it marks.
  connect(treeView, &QTreeView::collapsed, this, [this](const QModelIndex& i) { MarkExpansion(i, false); });
  connect(treeView, &QTreeView::expanded, this, [this](const QModelIndex& i) { MarkExpansion(i, true); });
  // Qt runs the slots of a signal in the order they were connected, so these two must stay below
  // the MarkExpansion lambdas.
  connect(treeView, &QTreeView::collapsed, this, &CModelViewWindow::OnItemCollapsed);
  connect(treeView, &QTreeView::expanded, this, &CModelViewWindow::OnItemExpanded);
  // These signals exist only in CTreeView; with a plain QTreeView the three handlers are not
  // called.
  if (CTreeView* tree = qobject_cast<CTreeView*>(treeView)) {
    connect(tree, &CTreeView::AboutToExpand, this, &CModelViewWindow::OnItemAboutToExpand);
    connect(tree, &CTreeView::AboutToCollapse, this, &CModelViewWindow::OnItemAboutToCollapse);
    connect(tree, &CTreeView::DropDownItemSelected, this, &CModelViewWindow::OnDropDownItemSelected);
  }
  connect(treeView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CModelViewWindow::OnScrollBarValueChanged);
  connect(treeView->verticalScrollBar(), &QScrollBar::valueChanged, this, &CModelViewWindow::OnScrollBarValueChanged);
  treeView->installEventFilter(this);
  // Tree and viewport receive different events, mouse events going to the viewport, so both need
  // the filter.
  treeView->viewport()->installEventFilter(this);
}

void CModelViewWindow::SetDataModel(CTableModel* model, CSortFilter* givenProxy) {
  dataModel = model;
  // Without a view only the pointer is kept. SetView later hands the view to the model but
  // installs no proxy, so call SetView first if the view is to show the data.
  if (!view) return;
  if (model) {
    model->view = view;
    model->treeView = qobject_cast<CTreeView*>(view);
  }
  // setModel gives the view a new selection model and does not delete the old one. The old one is
  // remembered here and deleted below, unless the view still uses it.
  QItemSelectionModel* oldSelection = view->selectionModel();
  if (!givenProxy) givenProxy = new CSortFilter(view, model);
  proxy = givenProxy;
  // The source is set before the view sees the proxy, so the view starts on a proxy that already
  // has its data.
  proxy->setSourceModel(model);
  view->setModel(proxy);
  if (oldSelection && oldSelection != view->selectionModel()) delete oldSelection;
  if (QItemSelectionModel* selection = view->selectionModel()) {
    // Drops earlier connections from this selection model, so that OnSelectionChanged runs once
    // per change even if the same model is still in use.
    disconnect(selection, nullptr, this, nullptr);
    connect(selection, &QItemSelectionModel::currentChanged, this, &CModelViewWindow::OnSelectionChanged);
  }
  // The signal comes from the view's model, so OnDataChanged receives proxy indexes; the list of
  // changed roles is dropped.
  connect(view->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& tl, const QModelIndex& br) { OnDataChanged(tl, br); });
}

// For a header that exists already. If it holds no tree, SetView returns at once and only the
// header pointer changes.
void CModelViewWindow::SetFilterHeaderView(CFilterHeaderView* header) {
  if (!header) return;
  filterHeader = header;
  SetView(header->GetTreeView(), false);
}

QModelIndex CModelViewWindow::MapToSource(const QModelIndex& index) const {
  return dataModel ? dataModel->MapToSource(index) : QModelIndex();
}

QModelIndex CModelViewWindow::MapFromSource(const QModelIndex& index) const {
  return dataModel ? dataModel->MapFromSource(index) : QModelIndex();
}

bool CModelViewWindow::IsPlainList() const { return false; }

// Counts top-level rows of the data model, so rows hidden by a filter are included. With all
// false, the entry row is left out: 5 rows under WF_ENTRY_ROW give 4.
I32 CModelViewWindow::GetRowCount(bool all) const {
  if (!dataModel) return 0;
  I32 n = dataModel->rowCount(QModelIndex());
  if (!all && TestFlag(WF_ENTRY_ROW)) --n;
  return n;
}

QVariant CModelViewWindow::GetItemDisplayFormat(const QModelIndex& index) const {
  return index.data(ROLE_DISPLAY_FORMAT);
}

// Returns the first match as a data model index, or an invalid one. The walk follows the view with
// indexBelow, so children of collapsed items and filtered rows are not found, and the sort order
// decides between duplicates.
QModelIndex CModelViewWindow::FindItem(const QString& text, Qt::CaseSensitivity cs) const {
  if (!view || !view->model()) return QModelIndex();
  for (QModelIndex i = view->model()->index(0, 0, QModelIndex()); i.isValid(); i = view->indexBelow(i)) {
    // Either the displayed text or the key text may match, but the whole string has to.
    if (i.data(Qt::DisplayRole).toString().compare(text, cs) == 0 ||
        i.data(ROLE_KEY_TEXT).toString().compare(text, cs) == 0)
      return MapToSource(i);
  }
  return QModelIndex();
}

void CModelViewWindow::UpdateView() {
  // A tree paints on its viewport, so that is what must be updated. This only schedules a repaint;
  // no data is fetched again.
  if (view) view->viewport()->update();
}

// Goes through the window flag, not straight to the header: OnFlagChanged also weighs the
// preference that disables filter bars.
void CModelViewWindow::SetFilterBarVisible(bool visible) { SetFlag(WF_FILTER_BAR, visible); }

void CModelViewWindow::SetValueBarVisible(bool visible) { SetFlag(WF_TOTAL_VALUE_BAR, visible); }

void CModelViewWindow::SetSyntaxHighlighting(bool on) {
  if (!view) return;
  // Only a CItemDelegate has this switch; with another delegate the call has no effect.
  if (CItemDelegate* d = qobject_cast<CItemDelegate*>(view->itemDelegate())) d->syntaxColoring = on;
}

void CModelViewWindow::SetGridLines(bool horizontal, bool vertical) {
  if (!view) return;
  if (CItemDelegate* d = qobject_cast<CItemDelegate*>(view->itemDelegate())) {
    d->horizontalGridLines = horizontal;
    d->verticalGridLines = vertical;
  }
}

void CModelViewWindow::AddItem(const QString&) {}
void CModelViewWindow::EditItem(const QModelIndex&, const QString&) {}
// The position is dropped, so this adds the text just as AddItem does.
void CModelViewWindow::InsertItem(const QString& text, I32) { AddItem(text); }
void CModelViewWindow::RemoveItem(const QString&) {}

// Top-level rows of the data model that have children, as the view marks them.
static void _ExpansionOfTopLevel(const CModelViewWindow* w, int* withChildren, int* expanded) {
  *withChildren = *expanded = 0;
  // Walks the data model but asks for the expansion with the mapped view index. With 4 rows, 3 of
  // them with children and 2 of those expanded, the result is 3 and 2. A row that maps to an
  // invalid index counts as having children but not as expanded.
  for (int r = 0; r < w->dataModel->rowCount(QModelIndex()); ++r) {
    QModelIndex m = w->dataModel->index(r, 0, QModelIndex());
    if (w->dataModel->rowCount(m) <= 0) continue;
    ++*withChildren;
    if (w->IsItemExpanded(w->MapFromSource(m))) ++*expanded;
  }
}

bool CModelViewWindow::AreAllItemsExpanded() const {
  if (!dataModel) return false;
  int withChildren, expanded;
  _ExpansionOfTopLevel(this, &withChildren, &expanded);
  // With no row that has children this is 0 == 0, so a flat list counts as fully expanded and also
  // as having nothing expanded.
  return expanded == withChildren;
}

bool CModelViewWindow::IsNoItemExpanded() const {
  if (!dataModel) return true;
  int withChildren, expanded;
  _ExpansionOfTopLevel(this, &withChildren, &expanded);
  return expanded == 0;
}

bool CModelViewWindow::IsItemExpanded(const QModelIndex& index) const {
  // Reads the mark from the item's data instead of asking the tree; an invalid index counts as
  // collapsed.
  return index.isValid() && index.data(ROLE_EXPANDED).toBool();
}

// --- actions and menus ---------------------------------------------------------

void CModelViewWindow::EnsureSeparatorAction() {
  // Grows the pool until separatorIndex is a valid position: index 1 with one entry appends one
  // more. Existing separators are reused, so repeated menu building creates no new ones.
  while (separatorPool.size() <= separatorIndex) {
    QAction* s = new QAction(nullptr);
    s->setSeparator(true);
    separatorPool.append(s);
  }
}

QList<QAction*> CModelViewWindow::GetWindowActions() {
  // Each list starts again at the first pooled separator. A menu can hold a given action only
  // once, so a second separator in the same list needs the next index.
  separatorIndex = 0;
  EnsureSeparatorAction();
  QList<QAction*> list;
  list << separatorPool[separatorIndex];
  // A disabled bar leaves a null entry in the list, so whoever walks the list must test each
  // action.
  list << (APPVAR_Get(PREF_FILTER_BARS_DISABLED) != 0 ? nullptr : actionToggleFilterBar);
  list << (APPVAR_Get(PREF_TOTAL_VALUE_BARS_DISABLED) != 0 ? nullptr : actionToggleTotalValueBar);
  return list;
}

QList<QAction*> CModelViewWindow::GetWindowActionsWithExport() {
  // The qualified call runs this class's version even if a derived class overrides it. It leaves
  // separatorIndex at 0, so the export entry gets separator 1.
  QList<QAction*> list = CModelViewWindow::GetWindowActions();
  separatorIndex++;
  EnsureSeparatorAction();
  list << separatorPool.value(separatorIndex) << actionWinExport;
  return list;
}

void CModelViewWindow::AddWindowActionsToMenu(QMenu* menu) {
  if (!menu) return;
  for (QAction* a : GetWindowActions())
    if (a) menu->addAction(a);
  CPopupMenu::SetCopyPasteIcons(menu);
}

void CModelViewWindow::AddDisplayFormatMenu(QMenu* menu) {
  if (!menu) return;
  // The submenu is a child of the menu and is deleted with it.
  QMenu* sub = new QMenu(tr("Displa&y As"), menu);
  for (QAction* a : {actionDisplayAsDefault, actionDisplayAsHex, actionDisplayAsDec, actionDisplayAsBinary,
                     actionDisplayAsChar})
    if (a) sub->addAction(a);
  menu->addMenu(sub);
  AddDisplayAllAsMenu(menu);
}

void CModelViewWindow::AddExpandCollapseActions(QMenu* menu) {
  if (!menu) return;
  // Expanding is offered only for small contents: 19 top-level rows, entry row included, still get
  // the action, 20 do not. A partly expanded tree can get both actions.
  if (!AreAllItemsExpanded() && !IsPlainList() && GetRowCount(true) < 20) menu->addAction(actionExpandAll);
  if (!IsNoItemExpanded() && !IsPlainList()) menu->addAction(actionCollapseAll);
}

// Runs the command with the window's name as argument instead of expanding the view directly.
void CModelViewWindow::OnActionExpandAllTriggered() { CMD_Execute(CMD_WINDOW_EXPAND_ALL, {GetName()}); }

void CModelViewWindow::OnActionCollapseAllTriggered() { CMD_Execute(CMD_WINDOW_COLLAPSE_ALL, {GetName()}); }

void CModelViewWindow::OnActionRefreshItemTriggered() {}

void CModelViewWindow::OnActionRefreshAllTriggered() {}

// Qt flips a checkable action before it emits triggered, so isChecked() is already the wanted
// state.
void CModelViewWindow::OnActionToggleFilterBarTriggered() { SetFilterBarVisible(actionToggleFilterBar->isChecked()); }

void CModelViewWindow::OnActionToggleValueBarTriggered() {
  SetValueBarVisible(actionToggleTotalValueBar->isChecked());
}

void CModelViewWindow::OnItemDisplayFormatActTriggered() {
  QAction* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  // The symbol is read from column 0, whichever column of the row is current.
  QModelIndex i = view ? view->currentIndex().siblingAtColumn(0) : QModelIndex();
  // Removes the mnemonic marker: "&Binary" becomes "Binary".
  QString t = action->text().remove(QLatin1Char('&'));
  I64 v = VXAPI::ParseValue(t);
  QString format;
  switch (v) {
    case DISPLAY_FORMAT_DEFAULT: format = "DISPLAY_FORMAT_DEFAULT"; break;
    case DISPLAY_FORMAT_BINARY: format = "DISPLAY_FORMAT_BINARY"; break;
    case DISPLAY_FORMAT_CHAR: format = "DISPLAY_FORMAT_CHAR"; break;
    case DISPLAY_FORMAT_DEC: format = "DISPLAY_FORMAT_DEC"; break;
    case DISPLAY_FORMAT_HEX: format = "DISPLAY_FORMAT_HEX"; break;
    default: break;
  }
  // The key text identifies the item where there is one; the displayed text is the fallback.
  QString symbol = i.data(ROLE_KEY_TEXT).toString();
  if (symbol.isEmpty()) symbol = i.data(Qt::DisplayRole).toString();
  // The arguments must be in place before the trigger on the next line, which passes none itself.
  CMD_SetArgsFromVariants(CMD_EDIT_DISPLAY_FORMAT, {symbol, format});
  CMD_Trigger(CMD_EDIT_DISPLAY_FORMAT);
  // The click has toggled the action's own check mark; this sets all five marks again from the
  // current item's format.
  UpdateActions();
}

// The default leaves the bool reference as the caller set it, here and in the collapse
// counterpart.
void CModelViewWindow::OnItemAboutToExpand(const QModelIndex&, bool&) {}

void CModelViewWindow::OnItemAboutToCollapse(const QModelIndex&, bool&) {}

void CModelViewWindow::OnSortIndicatorChanged(int, Qt::SortOrder) {}

void CModelViewWindow::OnDropDownItemSelected(const QModelIndex& index, int, const QString& text) {
  // The index comes from the view, so it is mapped to the data model before the text is written
  // there.
  if (dataModel) dataModel->setData(MapToSource(index), text, Qt::EditRole);
}

// --- CWindow overrides ---------------------------------------------------------

void CModelViewWindow::Clear() {
  if (dataModel) dataModel->Clear();
  // Sent even without a data model, so listeners hear of every Clear.
  emit ContentChanged();
}

bool CModelViewWindow::IsEmpty() const { return GetRowCount(true) == 0; }

void CModelViewWindow::UpdateActions() {
  // Without a view or a current item the index is invalid, the value is too, and the format counts
  // as 0.
  QVariant value = GetItemDisplayFormat(MapToSource(view ? view->currentIndex() : QModelIndex()));
  U32 f = value.isValid() ? value.toUInt() : 0;
  actionDisplayAsDefault->setChecked(f == DISPLAY_FORMAT_DEFAULT);
  actionDisplayAsHex->setChecked(f == DISPLAY_FORMAT_HEX);
  actionDisplayAsDec->setChecked(f == DISPLAY_FORMAT_DEC);
  actionDisplayAsBinary->setChecked(f == DISPLAY_FORMAT_BINARY);
  actionDisplayAsChar->setChecked(f == DISPLAY_FORMAT_CHAR);
  // setChecked does not emit triggered, the signal the toggle slots are connected to, so showing
  // the flags here does not set them again.
  actionToggleFilterBar->setChecked(TestFlag(WF_FILTER_BAR));
  actionToggleTotalValueBar->setChecked(TestFlag(WF_TOTAL_VALUE_BAR));
  CWindow::UpdateActions();
}

void CModelViewWindow::SetFont(int fontId, QFont& font) {
  if (view) {
    if (fontId == FONT_ITEM_NAME || fontId == FONT_ITEM_VALUE) {
      // The height is computed from the font ids, not from the font passed in. The data model
      // keeps its own copy, which must follow.
      rowHeight = qMax(GUI_GetLineHeight(FONT_ITEM_NAME), GUI_GetLineHeight(FONT_ITEM_VALUE)) + 3;
      if (dataModel) dataModel->rowHeight = rowHeight;
    } else if (fontId == FONT_APP || fontId == FONT_TABLE_HEADER) {
      if (filterHeader) filterHeader->ApplyFonts();
    }
    Repaint();
  }
  // Runs for every font id, and also when there is no view yet.
  CWindow::SetFont(fontId, font);
}

void CModelViewWindow::SetPreference(int id, I64 value) {
  switch (id) {
    // The flag keeps its value; what matters is OnFlagChanged, which reads the preference itself,
    // so the value argument is not used for the two bars.
    case PREF_FILTER_BARS_DISABLED: SetFlag(WF_FILTER_BAR, TestFlag(WF_FILTER_BAR)); break;
    case PREF_TOTAL_VALUE_BARS_DISABLED: SetFlag(WF_TOTAL_VALUE_BAR, TestFlag(WF_TOTAL_VALUE_BAR)); break;
    case PREF_RESIZE_COL_ON_EXPAND: SetFlag(WF_RESIZE_ON_EXPAND, value != 0); break;
    case PREF_RESIZE_COL_ON_COLLAPSE: SetFlag(WF_RESIZE_ON_COLLAPSE, value != 0); break;
    default: break;
  }
}

void CModelViewWindow::OnDisplayFormatChanged(int format) {
  displayFormat = format;
  UpdateActions();
  if (dataModel) {
    // The formats set for single items are dropped, so they do not outlast the new window-wide
    // format.
    dataModel->displayFormats.clear();
    dataModel->defaultDisplayFormat = format;
  }
  Repaint();
}

void CModelViewWindow::OnFlagChanged(WINDOW_FLAGS flag, bool on) {
  switch (flag) {
    case WF_FILTER_BAR:
      // The bar shows only if the flag is on and the preference does not disable it. The flag may
      // therefore be set while the bar is hidden, and the toggle action follows the flag.
      if (filterHeader) filterHeader->SetFilterBarShown(on && APPVAR_Get(PREF_FILTER_BARS_DISABLED) == 0);
      break;
    case WF_TOTAL_VALUE_BAR:
      if (filterHeader)
        filterHeader->SetTotalValueBarShown(on && APPVAR_Get(PREF_TOTAL_VALUE_BARS_DISABLED) == 0);
      break;
    case WF_TOOL_BAR: actionWinShowToolbar->setChecked(on); break;
    case WF_DISTINCT_TOP_LEVEL_IDS:
      if (dataModel) dataModel->distinctTopLevelIds = on;
      break;
    default: break;
  }
}

void CModelViewWindow::OnContentChanged() {
  // Without a view the focus proxy is removed.
  setFocusProxy(view ? view->viewport() : nullptr);
  // A plain list has no levels, so its indentation goes to 0; otherwise the stored value applies,
  // 14 from the constructor on.
  if (view) view->setIndentation(IsPlainList() ? 0 : indentation);
  if (IsOpen()) {
    ClearCurrentItem();
    if (CTreeView* tree = qobject_cast<CTreeView*>(view)) tree->SortByColumn(-1, -1);
  }
  CWindow::OnContentChanged();
  // Columns are fitted last, after the base class has handled the new content.
  FitColumns();
}

void CModelViewWindow::OnVisibilityChanged(bool visible) {
  // Postponed set-up runs before the columns are fitted, so that the fit works on the finished
  // view.
  if (visible) ProcessPendingInit();
  FitColumns();
  CWindow::OnVisibilityChanged(visible);
}

// The language itself is not used; an open window with a CTreeView only has its sort call
// repeated, as after a content change.
void CModelViewWindow::SetSrcLanguage(ELF_SRC_LANG) {
  if (!IsOpen()) return;
  if (CTreeView* tree = qobject_cast<CTreeView*>(view)) tree->SortByColumn(-1, -1);
}

void CModelViewWindow::SetEnabled(bool on) {
  // The comparison has to come before the base call, after which the old state could no longer be
  // told from the new one.
  if (on != IsEnabled()) Repaint();
  CWindow::SetEnabled(on);
}

void CModelViewWindow::SetActive(bool on) { CWindow::SetActive(on); }
