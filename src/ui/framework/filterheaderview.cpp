// filterheaderview.cpp: CFilterHeaderView, the filter bar and the total-value
// bar under a tree's column header.
#include "ui/framework/filterheaderview.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "ui/framework/filterdialog.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/tablemodel.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/style.h"

// Takes over the header and the vertical scroll bar of a QTreeView, places them in its own grid
// and keeps two one-row tables aligned with the shown columns: one edits the filter texts of the
// tree's CSortFilter model, the other displays sums or averages of the rows. Bar columns count
// shown sections only, so they are translated to logical columns before they reach the model.
// Layout work is mostly deferred: slots set pass counters or flags and start one 10 ms timer,
// whose handler works them off. The bars are made on demand, so code that may run earlier tests
// their pointers or calls _EnsureBars.
static const QColor kTotalBackground(245, 245, 245);
static const QChar kLessEqual(0x2264);
static const QChar kGreaterEqual(0x2265);

static int _ExecDialog(CFilterHeaderDialog* dialog) { return dialog->exec(); }
// ShowFilterDialog runs its dialog through this pointer, so another function can stand in for the
// modal loop. The returned int is ignored there; the outcome is read from GetResult(), where 1
// means that the filter is applied.
int (*CFilterHeaderView::ExecDialogHook)(CFilterHeaderDialog* dialog) = _ExecDialog;

// With a width hint of 0 the tree reserves no strip for the scroll bar at its own right edge.
// SetTreeView moves the bar into a frame of this widget, where setFixedWidth gives it its real
// width.
QSize CFilterHeaderViewVerticalScrollBar::sizeHint() const { return QSize(0, QScrollBar::sizeHint().height()); }

CFilterHeaderView::CFilterHeaderView(QWidget* parent) : QWidget(parent) { _Init(); }

CFilterHeaderView::CFilterHeaderView(QWidget* parent, const QList<QAction*>& actions)
    : QWidget(parent), extraActions(actions) {
  _Init();
}

CFilterHeaderView::~CFilterHeaderView() = default;

// A bar of one row under the header: no own scrolling, selection or grid.
static void _SetUpBar(QTableWidget* bar, const char* name) {
  bar->setObjectName(name);
  bar->setRowCount(1);
  bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->setFocusPolicy(Qt::TabFocus);
  bar->setFrameShape(QFrame::NoFrame);
  bar->setLineWidth(0);
  bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  bar->setAutoScroll(false);
  bar->setAutoScrollMargin(100);
  // A change of the current cell is among these triggers, which is why EditFilterCell and
  // EditTotalValueCell look at editorOpen before they call editItem.
  bar->setEditTriggers(QAbstractItemView::AllEditTriggers);
  bar->setSelectionMode(QAbstractItemView::NoSelection);
  bar->setShowGrid(false);
  bar->setWordWrap(false);
  bar->setCornerButtonEnabled(false);
  bar->horizontalHeader()->setVisible(false);
  bar->verticalHeader()->setVisible(false);
  bar->setContextMenuPolicy(Qt::NoContextMenu);
  bar->setAttribute(Qt::WA_MacShowFocusRect, false);
  bar->horizontalHeader()->setStretchLastSection(true);
}

// Builds a grid with the tree's header in row 0 and the tree in row 2; column 1 holds the vertical
// scroll bar across all three rows. Row 1 stays empty until _EnsureBars puts the bars there, so
// the row numbers here and there belong together.
void CFilterHeaderView::_BuildForm() {
  if (objectName().isEmpty()) setObjectName("FilterHeaderView");
  resize(670, 485);
  gridLayout = new QGridLayout(this);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);

  frameTableHeader = new QFrame(this);
  frameTableHeader->setObjectName("frameTableHeader");
  frameTableHeader->setFrameShape(QFrame::NoFrame);
  frameTableHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  frameTableHeader->setMinimumHeight(20);
  QVBoxLayout* verticalLayout_4 = new QVBoxLayout(frameTableHeader);
  verticalLayout_4->setObjectName("verticalLayout_4");
  verticalLayout_4->setSpacing(0);
  verticalLayout_4->setContentsMargins(0, 0, 0, 0);
  layoutTableHeader = new QVBoxLayout();
  layoutTableHeader->setObjectName("layoutTableHeader");
  layoutTableHeader->setSpacing(0);
  layoutTableHeader->setSizeConstraint(QLayout::SetMaximumSize);
  verticalLayout_4->addLayout(layoutTableHeader);
  gridLayout->addWidget(frameTableHeader, 0, 0);

  frameTableView = new QFrame(this);
  frameTableView->setObjectName("frameTableView");
  QVBoxLayout* layout = new QVBoxLayout(frameTableView);
  layout->setObjectName("layout");
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layoutTableView = new QVBoxLayout();
  layoutTableView->setObjectName("layoutTableView");
  layoutTableView->setSpacing(0);
  layout->addLayout(layoutTableView);
  gridLayout->addWidget(frameTableView, 2, 0);

  frameVerticalScrollBar = new QFrame(this);
  frameVerticalScrollBar->setObjectName("frameVerticalScrollBar");
  frameVerticalScrollBar->setFrameShape(QFrame::NoFrame);
  frameVerticalScrollBar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  frameVerticalScrollBar->setMinimumWidth(20);
  verticalScrollBarLayout = new QVBoxLayout(frameVerticalScrollBar);
  verticalScrollBarLayout->setObjectName("verticalLayout");
  verticalScrollBarLayout->setSpacing(0);
  // The bottom margin is only a starting value: _CheckScrollBarFrame replaces it with the height
  // of the horizontal scroll bar, or with 0.
  verticalScrollBarLayout->setContentsMargins(0, 0, 0, 22);
  layoutVerticalScrollBar = new QHBoxLayout();
  layoutVerticalScrollBar->setObjectName("layoutVerticalScrollBar");
  layoutVerticalScrollBar->setSpacing(0);
  layoutVerticalScrollBar->setSizeConstraint(QLayout::SetMaximumSize);
  verticalScrollBarLayout->addLayout(layoutVerticalScrollBar);
  gridLayout->addWidget(frameVerticalScrollBar, 0, 1, 3, 1);

}

// Shared by both constructors. The pointers and counters get their values before anything that
// reads them, because ApplyFonts below already tests treeView and filterBarWidget; with both null
// it changes nothing yet.
void CFilterHeaderView::_Init() {
  dialogColumn = -1;
  filterBarShown = totalValueBarShown = false;
  refilling = dialogPending = leaveAfterSubmit = leaveAfterRevert = totalsPending = false;
  relayoutPasses = scrollBarPasses = 0;
  treeView = nullptr;
  frameFilterBar = nullptr;
  scrollAreaFilterBar = nullptr;
  scrollAreaWidgetContents = nullptr;
  filterBarWidget = totalValueBarWidget = nullptr;
  filterBarDelegate = totalBarDelegate = nullptr;
  _BuildForm();

  actionClearAllFilters = new QAction(tr("Clear &All Filters"), this);
  connect(actionClearAllFilters, &QAction::triggered, this, &CFilterHeaderView::OnActionClearAllFiltersTriggered);
  actionSetFilter = new QAction(tr("&Set Filter..."), this);
  connect(actionSetFilter, &QAction::triggered, this, &CFilterHeaderView::OnActionSetFilterTriggered);
  actionSeparator = new QAction(this);
  actionSeparator->setSeparator(true);

  ApplyFonts();
  setAcceptDrops(true);
  connect(&timer, &QTimer::timeout, this, &CFilterHeaderView::OnTimerTimeout);
  timer.setInterval(10);
  // A single shot fires once per start, so OnTimerTimeout has to start the timer again for as long
  // as passes or pending flags remain.
  timer.setSingleShot(true);
}

// Makes the two bars, both hidden, on their first use: most trees of hidden
// windows never show them. Their cells are filled at once, so that what is
// read from them right after matches the tree.
void CFilterHeaderView::_EnsureBars() {
  // filterBarWidget doubles as the sign that both bars exist, since they are made together here.
  // Other methods test this one pointer before they use either bar, so a bar must not be created
  // anywhere else on its own.
  if (filterBarWidget) return;
  frameFilterBar = new QFrame(this);
  frameFilterBar->setObjectName("frameFilterBar");
  frameFilterBar->setFrameShape(QFrame::NoFrame);
  frameFilterBar->setFrameShadow(QFrame::Sunken);
  frameFilterBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(frameFilterBar);
  verticalLayout_2->setObjectName("verticalLayout_2");
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  verticalLayout_2->setSizeConstraint(QLayout::SetMaximumSize);
  scrollAreaFilterBar = new QScrollArea(frameFilterBar);
  scrollAreaFilterBar->setObjectName("scrollAreaFilterBar");
  scrollAreaFilterBar->setFocusPolicy(Qt::NoFocus);
  scrollAreaFilterBar->setAutoFillBackground(true);
  scrollAreaFilterBar->setFrameShape(QFrame::NoFrame);
  scrollAreaFilterBar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollAreaFilterBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollAreaFilterBar->setWidgetResizable(true);
  scrollAreaFilterBar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scrollAreaFilterBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  scrollAreaWidgetContents = new QWidget();
  scrollAreaWidgetContents->setObjectName("scrollAreaWidgetContents");
  QVBoxLayout* verticalLayout_3 = new QVBoxLayout(scrollAreaWidgetContents);
  verticalLayout_3->setObjectName("verticalLayout_3");
  verticalLayout_3->setSpacing(0);
  verticalLayout_3->setContentsMargins(0, 0, 0, 0);
  verticalLayout_3->setSizeConstraint(QLayout::SetMaximumSize);
  filterBarWidget = new QTableWidget(scrollAreaWidgetContents);
  _SetUpBar(filterBarWidget, "filterBarWidget");
  totalValueBarWidget = new QTableWidget(scrollAreaWidgetContents);
  _SetUpBar(totalValueBarWidget, "totalValueBarWidget");
  verticalLayout_3->addWidget(filterBarWidget);
  verticalLayout_3->addWidget(totalValueBarWidget);
  scrollAreaFilterBar->setWidget(scrollAreaWidgetContents);
  verticalLayout_2->addWidget(scrollAreaFilterBar);
  gridLayout->addWidget(frameFilterBar, 1, 0);

  QWidget::setTabOrder(filterBarWidget, frameTableView);
  QWidget::setTabOrder(frameTableView, frameTableHeader);
  QWidget::setTabOrder(frameTableHeader, scrollAreaFilterBar);
  QWidget::setTabOrder(scrollAreaFilterBar, frameFilterBar);

  filterBarDelegate = new CFilterHeaderItemDelegate(filterBarWidget);
  filterBarDelegate->gridColor = QColor(60, 60, 60, 255);
  // Only the filter bar's delegate has its text signal connected. Typing in a cell of the total
  // bar therefore sets no filter, and the next UpdateTotals writes the cell's text anew.
  connect(filterBarDelegate, &CItemDelegate::editorTextChanged, this, &CFilterHeaderView::OnFilterBarTextChanged);
  // Slots run in the order of their connection, so this one comes before OnFilterCellEditorClosed:
  // an emptied cell has already become "*" when the other slot tests for empty text. Both are also
  // connected before setItemDelegateForRow links the delegate to the table, so they run while the
  // table has yet to close its editor.
  connect(filterBarDelegate, &QAbstractItemDelegate::closeEditor, this, &CFilterHeaderView::OnFilterBarEditingFinished);
  connect(filterBarDelegate, &QAbstractItemDelegate::closeEditor, this, &CFilterHeaderView::OnFilterCellEditorClosed);
  filterBarWidget->setItemDelegateForRow(0, filterBarDelegate);
  connect(filterBarWidget, &QTableWidget::cellPressed, this, &CFilterHeaderView::OnFilterCellClicked);
  filterBarDelegate->leadingMenuActions = {actionClearAllFilters, actionSetFilter, actionSeparator};
  filterBarDelegate->trailingMenuActions = extraActions;

  totalBarDelegate = new CFilterHeaderItemDelegate(totalValueBarWidget);
  totalBarDelegate->gridColor = QColor(60, 60, 60, 255);
  totalValueBarWidget->setItemDelegateForRow(0, totalBarDelegate);
  connect(totalValueBarWidget, &QTableWidget::cellPressed, this, &CFilterHeaderView::OnTotalValueBarCellClicked);
  totalBarDelegate->trailingMenuActions.append(extraActions);

  // Both bars start hidden; the visibility passes show the ones wanted.
  frameFilterBar->hide();
  filterBarWidget->hide();
  totalValueBarWidget->hide();
  filterBarWidget->viewport()->installEventFilter(this);
  filterBarWidget->installEventFilter(this);
  totalValueBarWidget->installEventFilter(this);

  // The order matters: the column count decides which cells exist, and the two fill calls create
  // and write the items of just those columns. At least one relayout pass is then requested, as
  // the column widths are set only in LayoutCells.
  _ApplyBarFonts();
  _UpdateColumnCount();
  RefillFilterBar();
  UpdateTotals();
  relayoutPasses = qMax(relayoutPasses, 1);
  _StartTimer();
}

// Leaves a running timer alone, so repeated requests do not push the next pass back. Callers that
// use timer.start() directly restart the 10 ms instead.
void CFilterHeaderView::_StartTimer() {
  if (!timer.isActive()) timer.start();
}

QHeaderView* CFilterHeaderView::_Header() const { return treeView ? treeView->header() : nullptr; }

CSortFilter* CFilterHeaderView::_Proxy() const {
  return treeView ? dynamic_cast<CSortFilter*>(treeView->model()) : nullptr;
}

// Tells whether the table behind the tree is in the middle of a change. It looks through one proxy
// level, so a CTableModel is found both directly and under a sort filter; any other model gives
// false and the totals are not held back.
bool CFilterHeaderView::_TotalsWait() const {
  QAbstractItemModel* model = treeView ? treeView->model() : nullptr;
  if (QAbstractProxyModel* proxy = qobject_cast<QAbstractProxyModel*>(model)) model = proxy->sourceModel();
  const CTableModel* table = dynamic_cast<const CTableModel*>(model);
  return table && table->IsChanging();
}

bool CFilterHeaderView::_FilterEditorOpen() const { return filterBarDelegate && filterBarDelegate->editorOpen; }

// Maps a bar column, the position among the shown sections, to the logical column that the model
// and the filters use. Without a header both numberings are taken as equal.
int CFilterHeaderView::_LogicalColumn(int barColumn) const {
  QHeaderView* h = _Header();
  return h ? CTableHeader::GetLogicalIndex(h, barColumn) : barColumn;
}

void CFilterHeaderView::SetTreeView(QTreeView* tree) {
  if (!tree) return;
  treeView = tree;
  // The width must be read before the replacement, because setVerticalScrollBar deletes the former
  // bar. Bar and frame get the same fixed width, so the column beside the tree is as wide as the
  // tree's own scroll bar would have been.
  if (QScrollBar* old = tree->verticalScrollBar()) {
    int w = old->sizeHint().width();
    CFilterHeaderViewVerticalScrollBar* bar = new CFilterHeaderViewVerticalScrollBar();
    bar->setFixedWidth(w);
    tree->setVerticalScrollBar(bar);
    frameVerticalScrollBar->setFixedWidth(w);
  }
  layoutTableView->addWidget(tree);
  QHeaderView* header = tree->header();
  if (header) {
    // Adding the header to this layout reparents it from the tree to the frame above the bars. The
    // tree still uses it as its header, so sizes, moves and sorting go on working through
    // treeView->header().
    layoutTableHeader->addWidget(header);
    frameTableHeader->setFixedHeight(header->height());
  }
  layoutVerticalScrollBar->addWidget(tree->verticalScrollBar());
  if (header) {
    connect(header, &QHeaderView::sectionResized, this, &CFilterHeaderView::OnSectionLayoutChanged);
    connect(header, &QHeaderView::sectionMoved, this, &CFilterHeaderView::OnSectionLayoutChanged);
    connect(header, &QHeaderView::sectionCountChanged, this, &CFilterHeaderView::OnSectionCountChanged);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &CFilterHeaderView::OnTableDataChanged);
    if (CTableHeader* th = qobject_cast<CTableHeader*>(header))
      connect(th, &CTableHeader::SectionVisibilityChanged, this, &CFilterHeaderView::OnSectionVisibilityChanged);
  }
  connect(tree->horizontalScrollBar(), &QScrollBar::valueChanged, this, &CFilterHeaderView::OnHScrollBarValueChanged);
  connect(tree->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnVScrollBarRangeChanged);
  connect(tree->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &CFilterHeaderView::OnHScrollBarRangeChanged);
  // A plain QTreeView has no signal for a newly set model. The signal is looked up by name, so
  // that trees which offer it are followed and others cause no failed connect.
  if (tree->metaObject()->indexOfSignal("ModelAssigned(QAbstractItemModel*)") >= 0)
    connect(tree, SIGNAL(ModelAssigned(QAbstractItemModel*)), this, SLOT(OnDataModelAssigned(QAbstractItemModel*)));
  tree->installEventFilter(this);
  // A tree that already has its model brings its columns along.
  if (tree->model()) OnDataModelAssigned(tree->model());
  _UpdateColumnCount();
  // Five passes, one per timer tick, repeat the layout over about 50 ms, so sizes that settle only
  // after further events are still picked up.
  relayoutPasses = 5;
  _StartTimer();
}

// The bar is wanted only while this widget is itself visible. isHidden() is compared rather than
// isVisible(), as it gives the bar's own state even when a parent is hidden. Both transitions
// clear the filters, so none stays in force behind a hidden bar, and filters set before the bar
// first appears are dropped.
void CFilterHeaderView::_UpdateFilterBarVisibility() {
  bool shown = filterBarShown && isVisible();
  if (shown) _EnsureBars();
  if (filterBarWidget && shown != !filterBarWidget->isHidden()) {
    ClearAllFilters();
    filterBarWidget->setVisible(shown);
    relayoutPasses = qMax(relayoutPasses, 1);
  }
}

void CFilterHeaderView::SetFilterBarShown(bool shown) {
  filterBarShown = shown;
  _UpdateFilterBarVisibility();
  _StartTimer();
}

void CFilterHeaderView::SetTotalValueBarShown(bool shown) {
  totalValueBarShown = shown;
  UpdateTotalValueBarVisibility();
}

// Works like the filter bar's counterpart, but leaves the filters alone, since the totals hold no
// state of their own. Hiding one bar alters the strip's height, hence the relayout pass.
void CFilterHeaderView::UpdateTotalValueBarVisibility() {
  bool shown = totalValueBarShown && isVisible();
  if (shown) _EnsureBars();
  if (totalValueBarWidget && shown != !totalValueBarWidget->isHidden()) {
    scrollBarPasses = 2;
    _StartTimer();
    totalValueBarWidget->setVisible(shown);
    relayoutPasses = qMax(relayoutPasses, 1);
  }
}

// Without a CSortFilter there is nothing to clear, yet the bars are still rewritten. The proxy's
// filters are emptied before the refill, because RefillFilterBar reads the texts back from the
// proxy.
void CFilterHeaderView::ClearAllFilters() {
  if (CSortFilter* proxy = _Proxy()) {
    proxy->filters.clear();
    proxy->InvalidateFilter();
  }
  RefillFilterBar();
  UpdateTotals();
  scrollBarPasses = 2;
  _StartTimer();
}

// Opens the editor in the given bar column. A negative column means the first one with a filter:
// with the texts "*", ">5", "*" that is column 1, and with "*" everywhere it is column 0. A column
// without an item, as in a bar of no columns, is ignored.
void CFilterHeaderView::EditFilterCell(int column) {
  _EnsureBars();
  int c = column;
  if (c < 0) {
    c = 0;
    for (int i = 0; i < filterBarWidget->columnCount(); ++i)
      if (GetColumnFilterText(i) != QLatin1String("*")) {
        c = i;
        break;
      }
  }
  QTableWidgetItem* item = filterBarWidget->item(0, c);
  if (!item) return;
  filterBarWidget->setFocus();
  filterBarWidget->setCurrentCell(0, c);
  // Moving the current cell opens the editor already (all edit triggers).
  if (!filterBarDelegate->editorOpen) filterBarWidget->editItem(item);
}

void CFilterHeaderView::EditTotalValueCell(int column) {
  _EnsureBars();
  int c = column < 0 ? 0 : column;
  QTableWidgetItem* item = totalValueBarWidget->item(0, c);
  if (!item) return;
  totalValueBarWidget->setFocus();
  totalValueBarWidget->setCurrentCell(0, c);
  if (!totalBarDelegate->editorOpen) totalValueBarWidget->editItem(item);
}

void CFilterHeaderView::ApplyFonts() {
  if (QHeaderView* header = _Header()) {
    CTableHeader::ApplyFont(header);
    frameTableHeader->setFixedHeight(header->height());
  }
  _ApplyBarFonts();
}

// The bars' fonts alone: the tree's header keeps its own, which a change
// would make the tree measure its columns anew.
void CFilterHeaderView::_ApplyBarFonts() {
  // The total bar needs no test of its own, as it is made together with the filter bar.
  if (!filterBarWidget) return;
  filterBarWidget->setFont(GUI_GetFont(FONT_ITEM_NAME));
  int fh = GUI_GetLineHeight(FONT_ITEM_NAME) + 6;
  filterBarWidget->verticalHeader()->setDefaultSectionSize(fh);
  filterBarWidget->setRowHeight(0, fh);
  filterBarWidget->setFixedHeight(fh);
  totalValueBarWidget->setFont(GUI_GetFont(FONT_ITEM_VALUE));
  int th = GUI_GetLineHeight(FONT_ITEM_VALUE) + 3;
  totalValueBarWidget->verticalHeader()->setDefaultSectionSize(th);
  totalValueBarWidget->setRowHeight(0, th);
  totalValueBarWidget->setFixedHeight(th);
  // Only the wanted bars count towards the height. With line heights of 15 for both fonts the rows
  // are 21 and 18 high, so the strip measures 39 with both bars and 18 with the totals alone.
  int h = (filterBarShown ? fh : 0) + (totalValueBarShown ? th : 0);
  frameFilterBar->setFixedHeight(h);
  scrollAreaFilterBar->setFixedHeight(h);
  scrollAreaFilterBar->verticalScrollBar()->setRange(0, 0);
}

// Returns the filter text of a bar column as the proxy holds it, with "<=" and ">=" in plain
// characters. Without a tree the text is empty; with a tree whose model is no CSortFilter it is
// "*", the text that stands for no filter.
QString CFilterHeaderView::GetColumnFilterText(int column) const {
  if (!treeView) return QString();
  CSortFilter* proxy = _Proxy();
  if (!proxy) return QStringLiteral("*");
  return proxy->GetColumnFilterText(_LogicalColumn(column));
}

// Creates the bars if need be, so the text can be read even when the total bar was never shown. A
// column outside the bar gives an empty string.
QString CFilterHeaderView::GetTotalValueText(int column) {
  _EnsureBars();
  QTableWidgetItem* item = totalValueBarWidget->item(0, column);
  return item ? item->text() : QString();
}

void CFilterHeaderView::LayoutCells() {
  QHeaderView* header = _Header();
  if (!header || !filterBarWidget) return;
  _UpdateColumnCount();
  // Hidden sections get no bar column. Logical sections of 80, 50 (hidden) and 120 pixels give two
  // bar columns of 80 and 120 and a bar width of 200, which the scroll area then moves along with
  // the tree.
  int n = header->count() - header->hiddenSectionCount();
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    int size = header->sectionSize(CTableHeader::GetLogicalIndex(header, i));
    filterBarWidget->setColumnWidth(i, size);
    totalValueBarWidget->setColumnWidth(i, size);
    sum += size;
  }
  filterBarWidget->setFixedWidth(sum);
  totalValueBarWidget->setFixedWidth(sum);
  int h = (filterBarShown ? filterBarWidget->rowHeight(0) : 0) +
          (totalValueBarShown ? totalValueBarWidget->rowHeight(0) : 0);
  // The surrounding frame must be shown here: the visibility methods switch only the tables inside
  // it, and _EnsureBars leaves the frame hidden.
  frameFilterBar->setVisible(h > 0);
  scrollAreaFilterBar->setFixedHeight(h);
  frameFilterBar->setFixedHeight(h);
  // The bars follow the tree's horizontal scroll position after a relayout.
  if (treeView) scrollAreaFilterBar->horizontalScrollBar()->setValue(treeView->horizontalScrollBar()->value());
}

// Brings both bars to the number of shown sections. Shrinking a table deletes the items of the
// dropped columns, and new columns start without items, which RefillFilterBar and UpdateTotals
// then create.
void CFilterHeaderView::_UpdateColumnCount() {
  QHeaderView* header = _Header();
  if (!header || !filterBarWidget) return;
  int n = qMax(0, header->count() - header->hiddenSectionCount());
  if (filterBarWidget->columnCount() != n) filterBarWidget->setColumnCount(n);
  if (totalValueBarWidget->columnCount() != n) totalValueBarWidget->setColumnCount(n);
}

void CFilterHeaderView::_CheckScrollBarFrame() {
  if (!treeView) return;
  QScrollBar* v = treeView->verticalScrollBar();
  QScrollBar* h = treeView->horizontalScrollBar();
  // The frame is switched first, because the scroll bar lies inside it and v->isVisible() below
  // depends on the frame. An empty range, with maximum equal to minimum, hides it.
  frameVerticalScrollBar->setVisible(v && v->maximum() > v->minimum());
  // With both scroll bars visible, the vertical one has to end above the horizontal one: a
  // horizontal bar 17 pixels high gives a bottom margin of 17.
  int bottom = (v && h && v->isVisible() && h->isVisible()) ? h->height() : 0;
  verticalScrollBarLayout->setContentsMargins(0, 0, 0, bottom);
}

// Takes a bar column and the text as the bar shows it. The single-character signs are turned back
// into the proxy's spelling, so U+2264 followed by 5 is passed on as "<=5". FilterEdited carries
// the logical column and is emitted before the proxy changes, so its receivers still find the old
// filter.
void CFilterHeaderView::SetColumnFilter(int column, const QString& text) {
  if (CSortFilter* proxy = _Proxy()) {
    int logical = _LogicalColumn(column);
    QString t = text;
    t.replace(kLessEqual, QLatin1String("<="));
    t.replace(kGreaterEqual, QLatin1String(">="));
    emit FilterEdited(logical);
    proxy->SetColumnFilter(logical, t);
  }
  if (treeView) {
    QModelIndex current = treeView->currentIndex();
    // Filtering may remove the current row or move it out of view. Then the item at the top left
    // becomes current; an invalid current index has an empty rectangle and takes the same way. In
    // an empty tree indexAt returns an invalid index, which leaves no current item.
    if (!treeView->visualRect(current).intersects(treeView->viewport()->rect()))
      treeView->setCurrentIndex(treeView->indexAt(QPoint(0, 0)));
  }
  scrollBarPasses = 2;
  _StartTimer();
}

void CFilterHeaderView::RefillFilterBar() {
  if (!filterBarWidget) return;
  // Rewriting a cell can reach an open editor and make it report a text change. The flag makes the
  // text and editing-finished handlers return at once, so a refill does not set filters again.
  refilling = true;
  for (int c = 0; c < filterBarWidget->columnCount(); ++c) {
    QString text = GetColumnFilterText(c);
    text.replace(QLatin1String("<="), QString(kLessEqual));
    text.replace(QLatin1String(">="), QString(kGreaterEqual));
    QTableWidgetItem* item = filterBarWidget->item(0, c);
    if (!item) {
      item = new QTableWidgetItem(text);
      filterBarWidget->setItem(0, c, item);
    } else {
      item->setText(text);
    }
    // Without the selectable flag the cells can be edited but not selected.
    item->setFlags(Qt::ItemIsEditable | Qt::ItemIsEnabled);
  }
  refilling = false;
}

// Computes each total from the model's top-level rows; with a proxy as the tree's model these are
// the rows left by the filter. The kind of a column is read from its row 0. In an empty model that
// index is invalid, its roles read as false or 0, and the cell gets no number.
void CFilterHeaderView::UpdateTotals() {
  if (!treeView || !totalValueBarWidget) return;
  QAbstractItemModel* model = treeView->model();
  if (!model) return;
  const int rows = model->rowCount();
  for (int n = 0; n < totalValueBarWidget->columnCount(); ++n) {
    const int c = _LogicalColumn(n);
    const QModelIndex first = model->index(0, c);
    const bool iconColumn = first.data(ROLE_TOTAL_ICON).toBool();
    double sum = 0;
    int count = 0;
    bool plus = false;
    QIcon icon;
    QString toolTip;
    bool iconFound = false;
    for (int r = 0; r < rows; ++r) {
      const QModelIndex i = model->index(r, c);
      // The partial mark and the icon are looked for before extra rows are skipped. An extra row
      // can therefore add the "+" or supply the icon, while its value stays out of the sum and the
      // average.
      if (i.data(ROLE_TOTAL_PARTIAL).toBool()) plus = true;
      if (iconColumn && !iconFound) {
        QVariant deco = i.data(Qt::DecorationRole);
        if (deco.isValid()) {
          icon = deco.value<QIcon>();
          toolTip = i.data(Qt::ToolTipRole).toString();
          iconFound = true;
        }
      }
      if (i.data(ROLE_EXTRA_ROW).toBool()) continue;
      QVariant v = i.data(ROLE_TOTAL_VALUE);
      if (v.isValid()) {
        sum += v.toDouble();
        ++count;
      }
    }
    // Values 2 and 4 average to 3. A column marked as average without a single value gets count 1
    // and shows 0, whereas a summed column without values stays blank.
    if (first.data(ROLE_TOTAL_AVERAGE).toBool()) {
      if (count > 0)
        sum /= count;
      else
        count = 1;
    }
    QTableWidgetItem* item = totalValueBarWidget->item(0, n);
    if (!item) {
      item = new QTableWidgetItem();
      item->setBackground(kTotalBackground);
      totalValueBarWidget->setItem(0, n, item);
    }
    QString text;
    item->setTextAlignment(Qt::Alignment(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) |
                           Qt::AlignVCenter);
    if (count > 0) {
      // Truncation to 64 bits is defined only inside the range.
      if (std::isfinite(sum) && std::fabs(sum) < 9.223372036854775808e18 &&
          std::fabs(sum - (double)(I64)sum) < 1.0000000036274937e-15)
        text = STR_FormatInt64((I64)sum, true);
      else
        text = QString::number(sum, 'g', 6);
    }
    // The first bar column carries the caption: "Total" when it has no number, otherwise for
    // example "Total: 12". The "+" comes last, after the caption.
    if (n == 0) text = text.isEmpty() ? tr("Total") : tr("Total") + ": " + text;
    if (plus) text += "+";
    item->setText(text);
    item->setIcon(iconColumn ? icon : QIcon());
    item->setToolTip(iconColumn ? toolTip : QString());
    item->setData(ROLE_DECORATION_POS, first.data(ROLE_DECORATION_POS).toInt());
  }
  totalValueBarWidget->viewport()->update();
}

// The focus goes to the tree first, then the cells are rewritten from the proxy, so text that
// never became a filter disappears from the bar.
void CFilterHeaderView::LeaveFilterBar() {
  if (treeView) treeView->setFocus();
  RefillFilterBar();
  UpdateTotals();
  scrollBarPasses = 2;
  _StartTimer();
}

void CFilterHeaderView::LeaveTotalValueBar() { CFilterHeaderView::LeaveFilterBar(); }

void CFilterHeaderView::ShowFilterDialog() {
  _EnsureBars();
  CFilterHeaderDialog* dialog = new CFilterHeaderDialog(this);
  QHeaderView* header = _Header();
  // Before any bar had the focus the dialog edits the first bar column.
  int v = 0;
  // dialogColumn is a logical column, while the bar calls below need a bar column. qMax catches a
  // negative result and falls back to the first bar column.
  if (header && dialogColumn >= 0) v = qMax(0, CTableHeader::GetVisibleIndex(header, dialogColumn));
  CSortFilter* proxy = _Proxy();
  COLUMN_FILTER record = proxy ? proxy->GetColumnFilter(_LogicalColumn(v)) : COLUMN_FILTER();
  dialog->setWindowTitle(tr("Set Filter"));
  dialog->setWindowIcon(GUI_GetIcon("funnel-small.png"));
  dialog->SetFilter(record);
  ExecDialogHook(dialog);
  if (dialog->GetResult() == 1) {
    record = dialog->GetFilter();
    if (treeView) {
      if (proxy) {
        int logical = _LogicalColumn(v);
        emit FilterEdited(logical);
        // An inactive record is removed rather than stored. The filters are changed directly here,
        // so InvalidateFilter must follow for the rows to be filtered anew.
        if (record.active)
          proxy->filters.insert(logical, record);
        else
          proxy->filters.remove(logical);
        proxy->InvalidateFilter();
        scrollBarPasses = 2;
        _StartTimer();
      }
    }
    RefillFilterBar();
    UpdateTotals();
    scrollBarPasses = 2;
    _StartTimer();
  }
  delete dialog;
  filterBarWidget->setCurrentCell(0, v);
  filterBarWidget->setFocus();
}

void CFilterHeaderView::OnSectionLayoutChanged() {
  // A relayout pass refills the filter bar from the proxy and would rewrite the cell being edited,
  // so section changes ask for no pass while its editor is open.
  if (_FilterEditorOpen()) return;
  relayoutPasses = 5;
  _StartTimer();
}

void CFilterHeaderView::OnSectionCountChanged() {
  // The column count is matched even while an editor is open; only the relayout is skipped then.
  _UpdateColumnCount();
  if (_FilterEditorOpen()) return;
  relayoutPasses = 5;
  _StartTimer();
}

void CFilterHeaderView::OnSectionVisibilityChanged(int, bool) { OnSectionCountChanged(); }

void CFilterHeaderView::OnHScrollBarValueChanged(int value) {
  if (scrollAreaFilterBar) scrollAreaFilterBar->horizontalScrollBar()->setValue(value);
}

void CFilterHeaderView::OnHScrollBarRangeChanged() {
  scrollBarPasses = 2;
  _StartTimer();
}

void CFilterHeaderView::OnVScrollBarRangeChanged() {
  scrollBarPasses = 2;
  _StartTimer();
}

// Sorts out how the editor was closed. In Qt's delegates Enter gives SubmitModelCache and Escape
// RevertModelCache; both lead back to the tree, while other hints, such as the one for moving to
// the next cell, leave the focus in the bar. Only a flag is set here, because the table is still
// closing the editor; OnTimerTimeout then calls LeaveFilterBar.
void CFilterHeaderView::OnFilterCellEditorClosed(QWidget*, QAbstractItemDelegate::EndEditHint hint) {
  if (hint == QAbstractItemDelegate::SubmitModelCache) {
    QTableWidgetItem* item = filterBarWidget->item(0, filterBarWidget->currentColumn());
    leaveAfterSubmit = item && !item->text().isEmpty();
  } else if (hint == QAbstractItemDelegate::RevertModelCache) {
    leaveAfterRevert = true;
  } else {
    return;
  }
  timer.start();
}

void CFilterHeaderView::OnFilterCellClicked(int row, int column) {
  if (row == filterBarWidget->currentRow() && column == filterBarWidget->currentColumn()) EditFilterCell(column);
}

void CFilterHeaderView::OnTotalValueBarCellClicked(int row, int column) {
  if (row == totalValueBarWidget->currentRow() && column == totalValueBarWidget->currentColumn())
    EditTotalValueCell(column);
}

// Moves from the tree into a bar; true means that the tree does not get the key. The filter bar is
// preferred and the total bar serves when the filter bar is not visible. With neither visible the
// key goes on to the tree.
bool CFilterHeaderView::OnTreeViewKeyPressed(QKeyEvent* event) {
  if (!treeView) return false;
  QHeaderView* header = _Header();
  QModelIndex current = treeView->currentIndex();
  int v = header ? CTableHeader::GetVisibleIndex(header, current.column()) : current.column();
  switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (filterBarWidget && filterBarWidget->isVisible()) {
        EditFilterCell(v);
        return true;
      }
      if (totalValueBarWidget && totalValueBarWidget->isVisible()) {
        EditTotalValueCell(v);
        return true;
      }
      return false;
    case Qt::Key_Up:
      if (!header) return false;
      // Up leaves the tree only from its first top-level row, or when there is no current item.
      // Row 0 below a parent still has a row above it, so the tree handles that key.
      if (current.isValid() && (current.row() != 0 || current.parent().isValid())) return false;
      if (filterBarWidget && filterBarWidget->isVisible() && !filterBarWidget->hasFocus()) {
        EditFilterCell(v);
        return true;
      }
      if (totalValueBarWidget && totalValueBarWidget->isVisible() && !totalValueBarWidget->hasFocus()) {
        EditTotalValueCell(v);
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool CFilterHeaderView::OnFilterBarKeyPressed(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down) {
    LeaveFilterBar();
    return true;
  }
  // Up is swallowed, as there is no bar above to go to.
  return event->key() == Qt::Key_Up;
}

bool CFilterHeaderView::OnTotalValueBarKeyPressed(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
      LeaveTotalValueBar();
      return true;
    case Qt::Key_Up:
      return true;
    default:
      return false;
  }
}

// Runs on every change of the editor's text, so the tree filters while the user types: entering
// ">5" sets ">" first and then ">5". The bar is not refilled here, which leaves the text under the
// cursor alone; only the totals follow the new rows.
void CFilterHeaderView::OnFilterBarTextChanged(const QString& text) {
  if (refilling) return;
  SetColumnFilter(filterBarWidget->currentColumn(), text);
  UpdateTotals();
}

void CFilterHeaderView::OnFilterBarEditingFinished() {
  if (refilling) return;
  int c = filterBarWidget->currentColumn();
  QTableWidgetItem* item = filterBarWidget->item(0, c);
  // An emptied cell means no filter, so "*" is set and shown in its place. This waits for the end
  // of editing, so the user can clear the cell and go on typing.
  if (item && item->text().isEmpty()) {
    SetColumnFilter(c, QStringLiteral("*"));
    RefillFilterBar();
    UpdateTotals();
  }
}

void CFilterHeaderView::OnDataModelReset() {
  _UpdateFilterBarVisibility();
  totalsPending = true;
  _StartTimer();
}

// Does one step of the deferred work per tick. Relayout passes come before scroll bar passes and
// include the scroll bar check, so they reset that counter. Five requested passes thus take five
// ticks, and a further tick without work stops the timer.
void CFilterHeaderView::OnTimerTimeout() {
  _UpdateFilterBarVisibility();
  UpdateTotalValueBarVisibility();
  bool idle = true;
  if (relayoutPasses > 0) {
    --relayoutPasses;
    LayoutCells();
    RefillFilterBar();
    // While the table is changing, the totals are only marked as pending and the timer keeps
    // asking every 10 ms. Direct calls of UpdateTotals from other methods do not wait.
    if (_TotalsWait())
      totalsPending = true;
    else
      UpdateTotals();
    scrollBarPasses = 0;
    _CheckScrollBarFrame();
    idle = false;
  } else if (scrollBarPasses > 0) {
    --scrollBarPasses;
    _CheckScrollBarFrame();
    idle = false;
  }
  if (dialogPending) {
    // Cleared before the call, because the modal dialog runs its own event loop: a tick that
    // arrives during it would otherwise open a second dialog.
    dialogPending = false;
    ShowFilterDialog();
    idle = false;
  }
  if (totalsPending && _TotalsWait()) {
    // Summed once the change has ended, not at every pass meanwhile.
    idle = false;
  } else if (totalsPending) {
    totalsPending = false;
    UpdateTotals();
  }
  if (leaveAfterSubmit || leaveAfterRevert) {
    LeaveFilterBar();
    leaveAfterSubmit = leaveAfterRevert = false;
  }
  if (idle)
    timer.stop();
  else
    timer.start();
}

void CFilterHeaderView::OnActionClearAllFiltersTriggered() {
  ClearAllFilters();
  if (treeView) {
    treeView->setCurrentIndex(treeView->indexAt(QPoint(0, 0)));
    treeView->setFocus();
  }
}

// The dialog is opened from the timer instead of here, so the menu that triggered the action can
// finish first.
void CFilterHeaderView::OnActionSetFilterTriggered() {
  dialogPending = true;
  _StartTimer();
}

void CFilterHeaderView::OnDataModelAssigned(QAbstractItemModel* model) {
  if (!model) return;
  // A model may be announced more than once, for instance by SetTreeView and by the tree's own
  // signal. Unique connections keep each slot from running twice per change.
  connect(model, &QAbstractItemModel::dataChanged, this, &CFilterHeaderView::OnTableDataChanged, Qt::UniqueConnection);
  connect(model, &QAbstractItemModel::modelReset, this, &CFilterHeaderView::OnDataModelReset, Qt::UniqueConnection);
  // Rows that come and go (filtering, reloads) change the totals as well.
  connect(model, &QAbstractItemModel::rowsInserted, this, &CFilterHeaderView::OnTableDataChanged, Qt::UniqueConnection);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &CFilterHeaderView::OnTableDataChanged, Qt::UniqueConnection);
  connect(model, &QAbstractItemModel::layoutChanged, this, &CFilterHeaderView::OnTableDataChanged, Qt::UniqueConnection);
}

void CFilterHeaderView::OnTableDataChanged() {
  // Without a visible total bar nothing is summed, which spares walking over all rows.
  // timer.start() restarts the 10 ms, so a burst of changes ends in one calculation.
  if (totalValueBarShown && isVisible()) {
    totalsPending = true;
    timer.start();
  }
}

// Watches the tree, both bars and the filter bar's viewport. Returning true ends the handling of
// the event; events that leave the switch go on to the watched widget.
bool CFilterHeaderView::eventFilter(QObject* watched, QEvent* event) {
  const bool onFilterBar = filterBarWidget && (watched == filterBarWidget || watched == filterBarWidget->viewport());
  const bool onTotalBar = totalValueBarWidget && watched == totalValueBarWidget;
  switch (event->type()) {
    case QEvent::KeyPress: {
      QKeyEvent* key = static_cast<QKeyEvent*>(event);
      if (treeView && watched == treeView) return OnTreeViewKeyPressed(key);
      if (onFilterBar && watched == filterBarWidget) return OnFilterBarKeyPressed(key);
      if (onTotalBar) return OnTotalValueBarKeyPressed(key);
      break;
    }
    case QEvent::FocusIn:
      if (onFilterBar || onTotalBar) {
        QTableWidget* bar = onTotalBar ? totalValueBarWidget : filterBarWidget;
        int b = bar->columnAt(bar->viewport()->mapFromGlobal(QCursor::pos()).x());
        QHeaderView* header = _Header();
        dialogColumn = header ? header->logicalIndex(b) : b;
      }
      break;
    case QEvent::Wheel:
      // Turning the wheel over the filter bar scrolls the tree's rows, because the event is also
      // sent to the tree's viewport.
      if (treeView && onFilterBar && watched == filterBarWidget->viewport()) QApplication::sendEvent(treeView->viewport(), event);
      break;
    case QEvent::ContextMenu:
      if (onFilterBar || onTotalBar) {
        CFilterHeaderItemDelegate* d = onTotalBar ? totalBarDelegate : filterBarDelegate;
        QContextMenuEvent* menu = static_cast<QContextMenuEvent*>(event);
        // A menu appears only for an open editor. The qualified name calls the version of
        // CItemDelegate itself, without virtual dispatch. The event is consumed in either case, so
        // no other context menu opens over the bars.
        if (d->editorOpen && d->editor) d->CItemDelegate::ShowEditorContextMenu(d->editor->mapFromGlobal(menu->globalPos()));
        event->accept();
        return true;
      }
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void CFilterHeaderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayoutPasses = 5;
  _StartTimer();
}
