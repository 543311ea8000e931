// pluginwindow.cpp: the plug-in window, its table model and its sorting
// proxy.
#include "plugins/pluginwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>

#include "foundation/app/appenv.h"
#include "foundation/data/ranges.h"
#include "foundation/text/str.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"

namespace {

// Builds plug-in tables from three layers: a CPluginDataModel holds the cells, a
// CPluginProxyDataModel sorts them, and a CPluginWindow stacks named tree views over both. The
// window's row and column calls go to the model of the current view, which AddView and SelectView
// choose, so a view has to be added first. Row numbers in those calls are the model's own, not
// positions on screen; code that reads or sets a view's current row translates them through the
// proxy. Views, models and view names are registered together under one name and dropped together
// by RemoveAllViews.
const int kPluginColumnWidth = 110;
// The bound is inclusive: a 27-pixel section is widened, a 28-pixel one keeps its width.
const int kNarrowColumn = 27;

}  // namespace

// ---- the model ------------------------------------------------------------------------------

int CPluginDataModel::s_rowHeight = 0;

// GetIcon returns a reference, so the null pixmap it hands out for a missing cell must outlive the
// call. A local static does, and it is built on first use rather than at program load, when no
// QApplication exists yet.
const QPixmap& CPluginDataModel::EmptyPixmap() {
  static const QPixmap empty;
  return empty;
}

// The view is also the QObject parent: deleting the view deletes the model, so nobody else may own
// it.
CPluginDataModel::CPluginDataModel(CTreeView* view) : QAbstractTableModel(view), m_view(view) {
  setObjectName(QStringLiteral("PLUGIN_DATA_MODEL"));
}

CPluginDataModel::~CPluginDataModel() {
  for (QList<PLUGIN_CELL*>& row : m_rows) qDeleteAll(row);
}

// Case is ignored and the first match wins: with the headers "ID" and "id", both names give 0. The
// result is -1 when no header matches.
int CPluginDataModel::GetColumnIndex(const QString& name) const {
  for (int i = 0; i < m_headers.size(); i++)
    if (m_headers[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// A position outside the table gives an empty text. Callers rely on this when they pass on the -1
// of a failed GetColumnIndex, as CRTOSWindow::GetTaskInfo does.
QString CPluginDataModel::GetValue(int row, int column) const {
  if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size()) return QString();
  return m_rows[row][column]->text;
}

// The reference points into the cell itself, so it must not be kept after the cell's row or column
// is removed.
const QPixmap& CPluginDataModel::GetIcon(int row, int column) const {
  if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size()) return EmptyPixmap();
  return m_rows[row][column]->icon;
}

QFont CPluginDataModel::GetColumnFont(int column) const {
  return GUI_GetFont(IsValueColumn(column) ? FONT_ITEM_VALUE : FONT_ITEM_NAME);
}

QFont CPluginDataModel::GetHeaderFont() const { return GUI_GetFont(FONT_TABLE_HEADER); }

bool CPluginDataModel::IsValueColumn(int column) const { return m_valueColumns.value(column, false); }

// Stores the flag without a signal; the value font and the numeric order appear with the next
// repaint and sort.
void CPluginDataModel::SetValueColumn(int column, bool flag) { m_valueColumns[column] = flag; }

// Returns 0, not the number of the new row. A caller that needs the number reads rowCount() before
// the call, as _PutBackRows does. With three headers the row starts with three cells, each holding
// a single space and no icon.
int CPluginDataModel::AddRow() {
  const int row = m_rows.size();
  // The proxy keeps its own row mapping from these begin and end signals. m_rows may change only
  // between the two, or the mapping no longer fits the table.
  beginInsertRows(QModelIndex(), row, row);
  QList<PLUGIN_CELL*> cells;
  for (int i = 0; i < m_headers.size(); i++) cells.append(new PLUGIN_CELL{QStringLiteral(" "), QPixmap()});
  m_rows.append(cells);
  endInsertRows();
  return 0;
}

int CPluginDataModel::AddColumn(const QString& name) { return SetColumns(QStringList{name}); }

// Appends to the existing headers instead of replacing them. With two columns present, three more
// names give first = 2 and an announced range of 2 to 4. Each existing row gets an empty cell per
// name, which keeps its length equal to the header count.
int CPluginDataModel::SetColumns(const QStringList& names) {
  // An empty list would announce a range that ends before it starts, which Qt does not accept.
  if (names.isEmpty()) return 0;
  const int first = m_headers.size();
  beginInsertColumns(QModelIndex(), first, first + names.size() - 1);
  for (const QString& name : names) {
    m_headers.append(name);
    for (QList<PLUGIN_CELL*>& row : m_rows) row.append(new PLUGIN_CELL{QString(), QPixmap()});
  }
  endInsertColumns();
  return 0;
}

// Only the rows go; headers and value flags stay, so a plug-in can refill the table without
// defining its columns again. The reset also makes the view drop its current row and selection.
void CPluginDataModel::Clear() {
  beginResetModel();
  for (QList<PLUGIN_CELL*>& row : m_rows) qDeleteAll(row);
  m_rows.clear();
  endResetModel();
}

int CPluginDataModel::RemoveColumn(int column) {
  if (column < 0 || column >= m_headers.size()) return -1;
  beginRemoveColumns(QModelIndex(), column, column);
  m_headers.removeAt(column);
  m_valueColumns.remove(column);
  for (QList<PLUGIN_CELL*>& row : m_rows)
    if (column < row.size()) delete row.takeAt(column);
  endRemoveColumns();
  return 0;
}

// The rows and value flags go with the headers, so the next SetColumns starts at column 0 of an
// empty table.
int CPluginDataModel::RemoveAllColumns() {
  if (m_headers.isEmpty()) return 0;
  beginRemoveColumns(QModelIndex(), 0, m_headers.size() - 1);
  m_headers.clear();
  for (QList<PLUGIN_CELL*>& row : m_rows) qDeleteAll(row);
  m_rows.clear();
  m_valueColumns.clear();
  endRemoveColumns();
  return 0;
}

int CPluginDataModel::RemoveRow(int row) {
  if (row < 0 || row >= m_rows.size()) return -1;
  beginRemoveRows(QModelIndex(), row, row);
  qDeleteAll(m_rows.takeAt(row));
  endRemoveRows();
  return 0;
}

// Counts down so that a removal never shifts the rows still to be removed. Each row is announced
// separately, while Clear does it all in one reset.
int CPluginDataModel::RemoveAllRows() {
  for (int row = m_rows.size() - 1; row >= 0; row--) RemoveRow(row);
  return 0;
}

// The signal lets the proxy sort the row again, so it may move on screen while its number here
// stays the same.
int CPluginDataModel::SetValue(int row, int column, const QString& text) {
  if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_headers.size() || column >= m_rows[row].size())
    return -1;
  m_rows[row][column]->text = text;
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i);
  return 0;
}

// All or nothing: the number of texts must equal the number of columns, and this is checked before
// any cell is written. Four texts for a three-column table give -1 and change nothing. One signal
// covers the whole row, where separate SetValue calls would send one per cell.
int CPluginDataModel::SetRow(int row, const QStringList& texts) {
  if (row < 0 || row >= m_rows.size() || texts.size() != m_headers.size() || texts.size() != m_rows[row].size())
    return -1;
  for (int i = 0; i < texts.size(); i++) m_rows[row][i]->text = texts[i];
  if (!texts.isEmpty()) emit dataChanged(index(row, 0), index(row, texts.size() - 1));
  return 0;
}

int CPluginDataModel::SetIcon(int row, int column, const QString& name) {
  if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_headers.size() || column >= m_rows[row].size())
    return -1;
  m_rows[row][column]->icon = GUI_GetPixmap(name, true);
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i);
  return 0;
}

// Makes the views ask for every cell again although no text has changed. Colours, fonts and task
// icons depend on focus, the current row and the active task, which the model sends no signal for.
void CPluginDataModel::EmitDataChanged() {
  // An empty table has no corner cells to build the range from.
  if (m_rows.isEmpty() || m_headers.isEmpty()) return;
  emit dataChanged(index(0, 0), index(m_rows.size() - 1, m_headers.size() - 1));
}

// A valid parent is a cell, and cells have no children. Returning the row count for it would make
// the tree view treat each cell as the root of another table.
int CPluginDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.size(); }

int CPluginDataModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_headers.size();
}

// Editing through the view is refused; texts change through SetValue and SetRow.
bool CPluginDataModel::setData(const QModelIndex&, const QVariant&, int) { return false; }

QVariant CPluginDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    switch (role) {
      case Qt::DisplayRole: return section >= 0 && section < m_headers.size() ? m_headers[section] : QString();
      case Qt::FontRole: return GetHeaderFont();
      case Qt::SizeHintRole: return QSize(0, GUI_GetLineHeight(FONT_ITEM_NAME) + 7);
      default: break;
    }
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

// The view's current index belongs to the proxy, the index passed in to this model, so the two
// compare only after mapping. If source row 4 is sorted to the top and is current, the view
// reports row 0 and mapToSource turns it back into 4. Columns are ignored, which highlights the
// whole row.
bool CPluginDataModel::IsCurrentRow(const QModelIndex& index) const {
  if (!m_view || !index.isValid()) return false;
  QModelIndex current = m_view->currentIndex();
  if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(m_view->model())) current = proxy->mapToSource(current);
  return current.isValid() && current.row() == index.row();
}

// An invalid variant leaves the cell's background to the view.
QVariant CPluginDataModel::GetBackgroundColor(const QModelIndex& index) const {
  if (!IsCurrentRow(index)) return QVariant();
  if (m_view->hasFocus()) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT);
  return QApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
}

QVariant CPluginDataModel::GetForegroundColor(const QModelIndex& index) const {
  if (IsCurrentRow(index)) {
    if (m_view->hasFocus()) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
    return QApplication::palette().color(QPalette::Inactive, QPalette::HighlightedText);
  }
  // Without a window above the view, the text gets the colour of an active window.
  const CWindow* w = m_view ? CWindow::FindParentWindow(m_view) : nullptr;
  return GUI_GetTextColor(w ? w->IsActive() : true);
}

// The proxy forwards its requests here with source indices. GetValue, GetIcon and GetColumnFont
// are virtual, so a derived model such as CTaskDataModel changes what is drawn by overriding them
// and can leave this switch alone.
QVariant CPluginDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model()) return QVariant();
  const int row = index.row(), column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole: return GetValue(row, column);
    case Qt::DecorationRole: {
      const QPixmap& p = GetIcon(row, column);
      // An invalid variant, unlike a null pixmap, tells the view that the cell has no decoration.
      return p.isNull() ? QVariant() : QVariant(p);
    }
    case Qt::FontRole: return GetColumnFont(column);
    case Qt::BackgroundRole: return GetBackgroundColor(index);
    case Qt::ForegroundRole: return GetForegroundColor(index);
    // Only the height matters here; widths are set on the header sections.
    case Qt::SizeHintRole: return QSize(0, s_rowHeight);
    default: return QVariant();
  }
}

// ---- the sorting proxy ----------------------------------------------------------------------

bool CPluginProxyDataModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Value columns are compared by the number before the first space: "9 ms" sorts before "100 ms",
  // while as plain text "100 ms" would come first. Other columns use Qt's text order.
  const auto* model = qobject_cast<const CPluginDataModel*>(sourceModel());
  if (!model || !model->IsValueColumn(left.column())) return QSortFilterProxyModel::lessThan(left, right);
  const QString l = left.data().toString().split(QLatin1Char(' ')).value(0);
  const QString r = right.data().toString().split(QLatin1Char(' ')).value(0);
  bool lok = false, rok = false;
  const double ld = l.toDouble(&lok), rd = r.toDouble(&rok);
  if (lok && rok) return ld < rd;
  const qulonglong lu = l.toULongLong(&lok, 10), ru = r.toULongLong(&rok, 10);
  if (lok && rok) return lu < ru;
  // Reached when either side is not a number, for instance a cell that still holds the single
  // space from AddRow: its first piece is empty and does not convert.
  return QSortFilterProxyModel::lessThan(left, right);
}

// ---- the window -----------------------------------------------------------------------------

CPluginWindow::CPluginWindow(QWidget* parent, const QString& name, Qt::WindowFlags flags)
    : CWindow(parent, name, flags), m_splitter(nullptr), m_userData(0) {
  SetFlag(WF_CLEAR_ON_HIDE, false);
  // CRTOSWindow tests this flag again to decide whether task handles and late rows go when the
  // target disconnects.
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_FOLLOW_RUN_STATE, true);
  SetActive(true);
  QWidget* central = new QWidget(this);
  QHBoxLayout* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  // AddView places its views in this splitter, one below the other, so it must exist before the
  // first view is added.
  m_splitter = new QSplitter(Qt::Vertical, central);
  layout->addWidget(m_splitter);
  setCentralWidget(central);
}

CPluginWindow::~CPluginWindow() = default;

// Registers the view and makes it current, so the AddColumn and AddRow calls that follow fill the
// new table. The view starts hidden and appears only through ShowView or ShowViews.
int CPluginWindow::AddView(const QString& name, CTreeView* view, CPluginDataModel* model) {
  if (!view || !model) return -1;
  // A name can be used once. A repeated name selects the existing view and returns -1, and the
  // view and model passed in are not taken over.
  if (m_views.contains(name)) {
    SelectView(name);
    return -1;
  }
  // setModel does not take ownership, so the proxy is made a child of the view and goes away with
  // it.
  CPluginProxyDataModel* proxy = new CPluginProxyDataModel(view);
  proxy->setSourceModel(model);
  m_viewNames.append(name);
  m_views.insert(name, view);
  m_models.insert(name, model);
  view->setModel(proxy);
  view->setObjectName(name);
  view->setIndentation(0);
  view->setAutoScroll(true);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->hide();
  if (QHeaderView* header = view->header()) {
    header->setObjectName(name);
    if (auto* table = qobject_cast<CTableHeader*>(header)) table->SetVisibilityTracked(false);
  }
  // Key presses reach the window through this filter and double clicks through the signal below;
  // both end in OnItemActivated.
  view->installEventFilter(this);
  connect(view, &QAbstractItemView::doubleClicked, this, &CPluginWindow::OnItemDoubleClicked);
  m_splitter->addWidget(view);
  // indexOf finds the view only after addWidget. Not being collapsible, the view cannot be dragged
  // down to nothing.
  m_splitter->setCollapsible(m_splitter->indexOf(view), false);
  m_currentView = name;
  return 0;
}

// The name is tested before anything is built, so a repeated name creates no stray view. The flag
// has no effect here; CRTOSWindow's version uses it to ask for default columns.
int CPluginWindow::AddView(const QString& name, bool) {
  if (!m_splitter) return -1;
  if (m_views.contains(name)) {
    SelectView(name);
    return -1;
  }
  CTreeView* view = new CTreeView(m_splitter, true);
  view->setSortingEnabled(true);
  CPluginDataModel* model = new CPluginDataModel(view);
  return AddView(name, view, model);
}

// A view owns its proxy and the model built for it, so deleting the view frees all three.
// m_currentView keeps its old name, but lookups give null until a view is added again.
void CPluginWindow::RemoveAllViews() {
  if (m_splitter) {
    // Deleting a view also deletes its splitter handle: hold guarded
    // pointers.
    QList<QPointer<QWidget>> children;
    for (QWidget* w : m_splitter->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) children.append(w);
    for (const QPointer<QWidget>& w : children) {
      if (!w || qobject_cast<QSplitterHandle*>(w.data())) continue;
      w->hide();
      w->setParent(nullptr);
      delete w.data();
    }
  }
  // These containers hold plain pointers to what was just deleted, so they are emptied before
  // anything can look a view up.
  m_viewNames.clear();
  m_views.clear();
  m_models.clear();
}

// Selecting does not show the view. An unknown name leaves no current view and removes the focus
// proxy.
void CPluginWindow::SelectView(const QString& name) {
  m_currentView = name;
  setFocusProxy(GetCurrentView());
}

void CPluginWindow::ShowView(const QString& name, bool show) {
  if (CTreeView* v = GetView(name)) v->setVisible(show);
}

// Only shows: views that are not in the list keep their state.
void CPluginWindow::ShowViews(const QStringList& names) {
  for (const QString& n : names) ShowView(n, true);
}

CTreeView* CPluginWindow::GetView(const QString& name) const { return m_views.value(name, nullptr); }
CTreeView* CPluginWindow::GetCurrentView() const { return GetView(m_currentView); }
CTreeView* CPluginWindow::GetFirstView() const {
  return m_viewNames.isEmpty() ? nullptr : GetView(m_viewNames.first());
}
int CPluginWindow::GetViewCount() const { return m_views.size(); }

// QWidget::isVisible is also false while a parent is hidden, so in a hidden window no view counts
// as visible.
bool CPluginWindow::IsViewVisible(const QString& name) const {
  const CTreeView* v = GetView(name);
  return v && v->isVisible();
}

// The names come in the order the views were added, not in the sorted order of m_views.
QStringList CPluginWindow::GetVisibleViewNames() const {
  QStringList names;
  for (const QString& n : m_viewNames)
    if (IsViewVisible(n)) names.append(n);
  return names;
}

int CPluginWindow::GetUserData() const { return m_userData; }
void CPluginWindow::SetUserData(int value) { m_userData = value; }
U32 CPluginWindow::GetNameHash() const { return UTIL_HashString(GetName()); }

// This and the following calls forward to the current view's model. With no current view, readers
// give an empty pixmap, an empty text, -1 for a column index or 0 for a count, and edits return
// -1.
const QPixmap& CPluginWindow::GetIcon(int row, int column) const {
  const CPluginDataModel* m = GetCurrentModel();
  return m ? m->GetIcon(row, column) : CPluginDataModel::EmptyPixmap();
}
QString CPluginWindow::GetValue(int row, int column) const {
  const CPluginDataModel* m = GetCurrentModel();
  return m ? m->GetValue(row, column) : QString();
}
int CPluginWindow::GetColumnIndex(const QString& name) const {
  const CPluginDataModel* m = GetCurrentModel();
  return m ? m->GetColumnIndex(name) : -1;
}
int CPluginWindow::GetColumnCount() const {
  const CPluginDataModel* m = GetCurrentModel();
  return m ? m->columnCount() : 0;
}
int CPluginWindow::GetRowCount() const {
  const CPluginDataModel* m = GetCurrentModel();
  return m ? m->rowCount() : 0;
}

int CPluginWindow::SetValue(int row, int column, const QString& text) {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->SetValue(row, column, text) : -1;
}
int CPluginWindow::SetRow(int row, const QStringList& texts) {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->SetRow(row, texts) : -1;
}
int CPluginWindow::SetIcon(int row, int column, const QString& name) {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->SetIcon(row, column, name) : -1;
}
int CPluginWindow::RemoveColumn(int column) {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->RemoveColumn(column) : -1;
}
int CPluginWindow::RemoveRow(int row) {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->RemoveRow(row) : -1;
}
int CPluginWindow::RemoveAllColumns() {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->RemoveAllColumns() : -1;
}
int CPluginWindow::RemoveAllRows() {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->RemoveAllRows() : -1;
}
int CPluginWindow::AddRow() {
  CPluginDataModel* m = GetCurrentModel();
  return m ? m->AddRow() : -1;
}

// Sets every section, so adding one column also puts the existing ones back to 110 pixels.
void CPluginWindow::ResizeCurrentColumns() {
  CTreeView* v = GetCurrentView();
  if (!v || !v->header()) return;
  for (int i = 0; i < v->header()->count(); i++) v->header()->resizeSection(i, kPluginColumnWidth);
}

int CPluginWindow::AddColumn(const QString& name) {
  CPluginDataModel* m = GetCurrentModel();
  if (!m) return -1;
  const int rc = m->AddColumn(name);
  ResizeCurrentColumns();
  return rc;
}

int CPluginWindow::SetColumns(const QStringList& names) {
  CPluginDataModel* m = GetCurrentModel();
  if (!m) return -1;
  const int rc = m->SetColumns(names);
  // The header has sections for the new columns only once the model has announced them, so the
  // widths come last.
  ResizeCurrentColumns();
  return rc;
}

// The name is looked up at the time of the call, so the column must have been added before.
void CPluginWindow::SetValueColumn(const QString& name, bool flag) {
  if (CPluginDataModel* m = GetCurrentModel()) m->SetValueColumn(GetColumnIndex(name), flag);
}

// The row is a source row and is mapped to where the proxy currently shows it. A row outside the
// table gives an invalid index, which leaves the view with no current row.
void CPluginWindow::SetSelectedRow(int row) {
  CTreeView* v = m_views.isEmpty() ? nullptr : GetCurrentView();
  CPluginDataModel* m = GetCurrentModel();
  if (!v || !m) return;
  QModelIndex i = m->index(row, 0);
  if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model())) i = proxy->mapFromSource(i);
  v->setCurrentIndex(i);
}

int CPluginWindow::SetColumnWidth(int column, int width) {
  CTreeView* v = m_views.isEmpty() ? nullptr : GetCurrentView();
  if (!v) return -1;
  if (!v->header()) return 0;
  // resizeSection takes the logical index, so the number stays the model's column even after the
  // user has moved sections.
  v->header()->resizeSection(column, width);
  return 0;
}

void CPluginWindow::ExecCommand(const QString& command, const QVariant& first, const QVariant& second,
                                const QVariant& third) {
  // The GUI thread is the one recorded at start-up (the application's own
  // thread where nothing was recorded).
  const bool gui = APP_GuiThreadId ? APP_IsGuiThread() : (qApp && QThread::currentThread() == qApp->thread());
  // Widgets and models may be used on the GUI thread only; a call from another thread is dropped
  // without a result.
  if (!gui) return;
  auto is = [&command](const char* keyword) {
    return command.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
  };
  // Keywords ignore case and an unknown one does nothing. A parameter that does not convert counts
  // as 0 or as an empty text. For example, "setvalue" with 2, 1 and "x" writes "x" into row 2,
  // column 1.
  if (is("SetValue")) SetValue(first.toInt(), second.toInt(), third.toString());
  else if (is("SetIcon")) SetIcon(first.toInt(), second.toInt(), third.toString());
  else if (is("AddColumn")) AddColumn(first.toString());
  else if (is("RemoveColumn")) RemoveColumn(first.toInt());
  else if (is("SetColumnWidth")) SetColumnWidth(first.toInt(), second.toInt());
  else if (is("SetSelectedRow")) SetSelectedRow(first.toInt());
  else if (is("AddRow")) AddRow();
  else if (is("RemoveRow")) RemoveRow(first.toInt());
}

// Fetches no data: it applies the sort shown in the header again. CRTOSWindow overrides it to run
// the plug-in first and then calls this version.
void CPluginWindow::Refresh(bool force) {
  if (!force && !IsVisible()) return;
  CTreeView* v = GetCurrentView();
  if (!v || !v->header()) return;
  const QHeaderView* h = v->header();
  if (h->sortIndicatorSection() >= 0) v->sortByColumn(h->sortIndicatorSection(), h->sortIndicatorOrder());
}

void CPluginWindow::WidenNarrowColumns() {
  for (CTreeView* v : m_views) {
    QHeaderView* h = v->header();
    const CPluginDataModel* m = m_models.value(m_views.key(v), nullptr);
    if (!h || !m) continue;
    // Stops at the shorter of the two counts, so a section without a model column is left alone.
    for (int i = 0; i < m->columnCount() && i < h->count(); i++)
      if (h->sectionSize(i) <= kNarrowColumn) h->resizeSection(i, kPluginColumnWidth);
  }
}

bool CPluginWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    OnKeyPressed(watched, static_cast<QKeyEvent*>(event));
    // False lets the view handle the key as well, so moving with the arrow keys keeps working.
    return false;
  }
  return CWindow::eventFilter(watched, event);
}

void CPluginWindow::OnKeyPressed(QObject* view, QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
  if (auto* v = qobject_cast<QAbstractItemView*>(view)) OnItemActivated(view, v->currentIndex());
}

// sender() names the clicked view only while this runs as a slot of its signal.
void CPluginWindow::OnItemDoubleClicked(const QModelIndex& index) { OnItemActivated(sender(), index); }

// Hook for derived windows. The index comes from the view and so belongs to the proxy: map it to
// the source before using its row.
void CPluginWindow::OnItemActivated(QObject*, const QModelIndex&) {}

// Empties the tables of all views, not just the current one; their columns stay.
void CPluginWindow::Clear() {
  for (CPluginDataModel* m : m_models) m->Clear();
  emit ContentChanged();
}

void CPluginWindow::Repaint() {
  for (auto it = m_models.cbegin(); it != m_models.cend(); ++it)
    if (IsViewVisible(it.key())) it.value()->EmitDataChanged();
}

// The sizes are read through the GUI_ functions, not from the argument, so those must already know
// the new font. The row height is shared by all plug-in models and follows the taller item font:
// line heights of 13 and 15 give 18.
void CPluginWindow::SetFont(int fontId, QFont& font) {
  if (fontId == FONT_ITEM_NAME || fontId == FONT_ITEM_VALUE) {
    CPluginDataModel::s_rowHeight =
        qMax(GUI_GetLineHeight(FONT_ITEM_VALUE), GUI_GetLineHeight(FONT_ITEM_NAME)) + 3;
  } else if (fontId == FONT_TABLE_HEADER) {
    for (CTreeView* v : m_views)
      if (v->header()) CTableHeader::ApplyFont(v->header());
  }
  (void)font;
  if (toolBar) toolBar->setFixedHeight(fontMetrics().height() + 9);
  Repaint();
}

void CPluginWindow::ShowContextMenu(QPoint point) {
  // childAt expects the point in this window's coordinates. A click on a scroll bar opens no
  // plug-in menu.
  const QWidget* under = childAt(point);
  if (qobject_cast<const QScrollBar*>(under)) return;
  OnContextMenuRequested(point);
}

void CPluginWindow::OnContextMenuRequested(QPoint) {}

bool CPluginWindow::IsVisible() const { return CWindow::IsVisible(); }

// The settings overrides add one entry to those of the base class. The name "Showing" and its id
// must agree in all of them, because SetUserSetting finds the id through the name.
QList<int> CPluginWindow::GetUserSettings() const {
  QList<int> ids = CWindow::GetUserSettings();
  ids.append(USER_SETTING_SHOWING);
  return ids;
}

int CPluginWindow::GetUserSetting(QString name) const {
  if (name == QLatin1String("Showing")) return USER_SETTING_SHOWING;
  return CWindow::GetUserSetting(name);
}

QString CPluginWindow::GetUserSettingName(int id) const {
  if (id == USER_SETTING_SHOWING) return QStringLiteral("Showing");
  return CWindow::GetUserSettingName(id);
}

QString CPluginWindow::GetUserSettingValueStr(int id) const {
  // With views A and B visible the value is the quoted text A;B, which SetUserSetting unquotes and
  // splits at the same character.
  if (id == USER_SETTING_SHOWING) return STR_QuoteString(GetVisibleViewNames().join(QLatin1Char(';')));
  return CWindow::GetUserSettingValueStr(id);
}

// Names without a matching view are skipped by ShowView, so the views must be added before the
// setting is read for it to take effect.
bool CPluginWindow::SetUserSetting(QString name, QString value) {
  if (GetUserSetting(name) != USER_SETTING_SHOWING) return CWindow::SetUserSetting(name, value);
  const QString text = STR_UnquoteString(value);
  // An empty list shows nothing (a split of "" would name the view "").
  if (!text.isEmpty()) ShowViews(text.split(QLatin1Char(';'), Qt::KeepEmptyParts));
  return true;
}

void CPluginWindow::OnDebugSnapshotLoaded() { Refresh(false); }

void CPluginWindow::OnVisibilityChanged(bool visible) {
  if (visible) {
    WidenNarrowColumns();
    // Refresh is virtual: showing the RTOS window runs its plug-in update here.
    Refresh(false);
  }
  CWindow::OnVisibilityChanged(visible);
}
