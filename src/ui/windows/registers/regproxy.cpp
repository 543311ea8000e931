// regproxy.cpp: the register proxy model and the "Display Registers" dialog.
#include "ui/windows/registers/regproxy.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpacerItem>

#include "foundation/uitypes.h"
#include "ui/framework/tablemodel.h"
#include "ui/windows/registers/regmodel.h"

namespace {

// Hides or picks out rows of the register tree by qualified name, and lets the user choose the
// hidden ones through check boxes. The proxy keeps one name list whose meaning depends on the
// mode: names to hide or, in selection mode, names to show. The dialog's Init() copies the upper
// levels of the source tree into a flat list and unticks what the proxy hides. Ticks then spread
// down and up along the source tree, and accept() hands the unticked names back to the proxy.
// m_rows ties source rows to list rows, and m_quiet keeps the dialog's own changes out of
// OnItemChanged().
int _KindOf(const QModelIndex& i) { return i.data(ROLE_REG_NODE_KIND).toInt(); }

}  // namespace

CRegisterProxyModel::CRegisterProxyModel(QTreeView* v, CTableModel* m) : CSortFilter(v, m) {}

void CRegisterProxyModel::SetItemList(QStringList names, bool selectionMode) {
  names.removeDuplicates();
  m_items = names;
  m_selectionMode = selectionMode;
  if (selectionMode) {
    // A proxy row appears only when its parent does, so the ancestors of a listed row must pass
    // the filter too. "A.B.C" adds "A" and "A.B". They go after the given names, whose positions
    // lessThan() uses as sort keys.
    QSet<QString> have(m_items.cbegin(), m_items.cend());
    for (const QString& n : names) {
      const QStringList parts = n.split(QLatin1Char('.'));
      for (int k = 1; k < parts.size(); ++k) {
        const QString prefix = parts.mid(0, k).join(QLatin1Char('.'));
        if (!have.contains(prefix)) {
          have.insert(prefix);
          m_items.append(prefix);
        }
      }
    }
  }
  // Reruns both filter and sort, since the list drives the two of them.
  invalidate();
}

bool CRegisterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const QModelIndex i = sourceModel()->index(sourceRow, 0, sourceParent);
  const QString name = i.data(ROLE_KEY_TEXT).toString();
  // Fields pass without being listed, yet show only below a register that is. The base filter is
  // not asked in this mode.
  if (m_selectionMode) return _KindOf(i) == NODE_KIND_FIELD || m_items.contains(name);
  if (m_items.contains(name)) return false;
  return CSortFilter::filterAcceptsRow(sourceRow, sourceParent);
}

QVariant CRegisterProxyModel::data(const QModelIndex& index, int role) const {
  if (m_selectionMode) {
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && index.column() == 2) {
      // The index belongs to the proxy, while _KindOf() here reads the source row, hence the
      // mapping. lessThan() and filterAcceptsRow() work on source indexes already.
      const int k = _KindOf(mapToSource(index));
      if (k != NODE_KIND_REGISTER && k != NODE_KIND_FIELD) return QVariant();
    }
    if (role == ROLE_READ_ONLY) return false;
  }
  return CSortFilter::data(index, role);
}

bool CRegisterProxyModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the edit role is refused; other roles still reach the source model.
  if (m_selectionMode && role == Qt::EditRole) return false;
  return QSortFilterProxyModel::setData(index, value, role);
}

// Registers sort in the order of the item list: a strict order, ties go to
// the base order.
bool CRegisterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Matches the display text against the end of the qualified names. With the list "CPU.R1",
  // "CPU.R0", left R1 gets a = 0 and right R0 gets b = 1, so R1 comes first whatever the alphabet
  // says.
  if (m_selectionMode && left.isValid() && _KindOf(left) == NODE_KIND_REGISTER) {
    const QString l = left.data(Qt::DisplayRole).toString(), r = right.data(Qt::DisplayRole).toString();
    int a = -1, b = -1;
    for (int i = 0; i < m_items.size(); ++i) {
      const QString& e = m_items.at(i);
      if (e.endsWith(l)) a = i;
      else if (e.endsWith(r)) b = i;
    }
    if (a != b) return b > a;
  }
  return CSortFilter::lessThan(left, right);
}

// --- the dialog --------------------------------------------------------------------------

CRegisterFilterDialog::CRegisterFilterDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RegisterFilterDialog"));
  resize(314, 364);
  setWindowTitle(QStringLiteral("Display Registers"));
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  auto* label = new QLabel(QStringLiteral("Select registers to display:"), this);
  label->setObjectName(QStringLiteral("label"));
  grid->addWidget(label, 0, 0, 1, 1);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("listWidget"));
  // The check boxes carry the choice, so rows need no selection of their own.
  m_list->setSelectionMode(QAbstractItemView::NoSelection);
  m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_list->setWrapping(true);
  m_list->setResizeMode(QListView::Adjust);
  grid->addWidget(m_list, 1, 0, 1, 2);
  grid->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 2);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  box->setObjectName(QStringLiteral("buttonBox"));
  grid->addWidget(box, 3, 1, 1, 1);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemChanged, this, &CRegisterFilterDialog::OnItemChanged);
}

void CRegisterFilterDialog::Init(CRegisterProxyModel* proxy) {
  m_proxy = proxy;
  // Filling the list must not count as user clicks, so OnItemChanged() stays muted until the items
  // and m_rows are complete.
  m_quiet = true;
  int counter = 0;
  if (proxy && proxy->sourceModel()) AddItems(QModelIndex(), 0, counter);
  int widest = 0;
  QSize size(0, 0);
  for (int i = 0; i < m_list->count(); ++i) {
    const QRect r = m_list->fontMetrics().boundingRect(m_list->item(i)->text());
    if (r.width() > widest) {
      widest = r.width();
      size = r.size();
    }
  }
  // One cell size for the whole list, taken from the widest text, keeps the wrapped columns
  // aligned. A widest text of 120 by 15 pixels gives cells of 176 by 19.
  m_list->setGridSize(QSize(size.width() + 56, size.height() + 4));
  m_quiet = false;
  // Items start out ticked. A hidden name unticks its row with everything below it, and the one
  // pass afterwards brings the parents in line.
  if (proxy && !proxy->ItemList().isEmpty()) {
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
      QListWidgetItem* item = m_list->item(it.value());
      if (item && proxy->ItemList().contains(item->data(ROLE_KEY_TEXT).toString()))
        SetCheckStateRecursive(it.key(), Qt::Unchecked);
    }
    UpdateCheckStates(QModelIndex());
  }
}

// Adds the listed rows in tree order, parents before children. counter is the list row the next
// item will get, so it must grow exactly once per added item or m_rows would point at the wrong
// items.
void CRegisterFilterDialog::AddItems(const QModelIndex& index, int depth, int& counter) {
  QAbstractItemModel* src = m_proxy->sourceModel();
  if (depth > 100) return;
  // 0 means that the row gets no item; the other codes mark the node kinds the dialog lists.
  int code = 0;
  if (index.isValid()) {
    switch (_KindOf(index)) {
      case NODE_KIND_CPU: code = 2; break;
      case NODE_KIND_CPU_GROUP: code = 3; break;
      case NODE_KIND_CPU_SUBGROUP: code = 4; break;
      case NODE_KIND_PERIPHERALS: code = 5; break;
      case NODE_KIND_PERIPHERAL_GROUP: code = 6; break;
      case NODE_KIND_PERIPHERAL: code = 7; break;
      default: code = 0; break;
    }
    if (code != 0) {
      // The list is flat, so leading blanks show the level: a row at depth 2 is indented by 8.
      auto* item = new QListWidgetItem(QString(4 * depth, QLatin1Char(' ')) + index.data(Qt::DisplayRole).toString());
      item->setData(ROLE_KEY_TEXT, index.data(ROLE_KEY_TEXT));
      item->setData(ROLE_REG_NODE_KIND, code);
      item->setIcon(index.data(Qt::DecorationRole).value<QIcon>());
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      item->setCheckState(Qt::Checked);
      m_list->addItem(item);
      // A persistent index follows its source row when rows are inserted or moved; a plain
      // QModelIndex could not serve as a lasting key.
      m_rows.insert(QPersistentModelIndex(index), counter);
      ++counter;
    }
  }
  // Subgroups (4) and peripherals (7) are the finest choice offered, so the walk ends there. Rows
  // without an item are still searched for listed rows below them.
  if (index.isValid() && code != 0 && code != 2 && code != 3 && code != 5 && code != 6) return;
  const int rows = src->rowCount(index);
  for (int r = 0; r < rows; ++r) AddItems(src->index(r, 0, index), index.isValid() ? depth + 1 : 0, counter);
}

// Gives null for a source row that has no item, such as a register; callers rely on this to pass
// over such rows.
QListWidgetItem* CRegisterFilterDialog::ItemOf(const QModelIndex& index) const {
  auto it = m_rows.constFind(QPersistentModelIndex(index));
  return it == m_rows.constEnd() ? nullptr : m_list->item(it.value());
}

void CRegisterFilterDialog::SetItemCheckState(const QModelIndex& index, Qt::CheckState state) {
  QListWidgetItem* item = ItemOf(index);
  if (!item || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  // Restores the former value instead of clearing the flag, so a call made while the dialog is
  // already muted does not unmute it.
  const bool quiet = m_quiet;
  m_quiet = true;
  item->setCheckState(state);
  m_quiet = quiet;
}

// Follows the source tree, not the flat list, because only the tree knows what lies below a row.
// Rows without an item are passed through unchanged.
void CRegisterFilterDialog::SetCheckStateRecursive(const QModelIndex& index, Qt::CheckState state) {
  SetItemCheckState(index, state);
  QAbstractItemModel* src = m_proxy->sourceModel();
  const int rows = src->rowCount(index);
  for (int r = 0; r < rows; ++r) SetCheckStateRecursive(src->index(r, 0, index), state);
}

// Works from the bottom up: children are settled first, then the row takes their common state, or
// partial when they differ. Checked, unchecked, checked gives partial at the second child, and the
// third cannot undo it. A row with no listed children keeps its own state.
Qt::CheckState CRegisterFilterDialog::UpdateCheckStates(const QModelIndex& index) {
  QListWidgetItem* item = index.isValid() ? ItemOf(index) : nullptr;
  Qt::CheckState state = item ? item->checkState() : Qt::Checked;
  QAbstractItemModel* src = m_proxy->sourceModel();
  const int rows = src->rowCount(index);
  for (int r = 0; r < rows; ++r) {
    const QModelIndex c = src->index(r, 0, index);
    if (!m_rows.contains(QPersistentModelIndex(c))) continue;
    const Qt::CheckState s = UpdateCheckStates(c);
    if (r == 0) state = s;
    else if (s != state) state = Qt::PartiallyChecked;
  }
  if (item) SetItemCheckState(index, state);
  return state;
}

void CRegisterFilterDialog::OnItemChanged(QListWidgetItem* item) {
  if (m_quiet || !item || !(item->flags() & Qt::ItemIsUserCheckable) || !m_proxy) return;
  const int row = m_list->row(item);
  QModelIndex index;
  // m_rows maps source to list, so the way back is a search by value.
  for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
    if (it.value() == row) {
      index = it.key();
      break;
    }
  // A row passes on only a full state: anything but unchecked ticks the whole branch. The update
  // from the root then corrects the ancestors.
  SetCheckStateRecursive(index, item->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked);
  UpdateCheckStates(QModelIndex());
}

void CRegisterFilterDialog::OnActionSelectAllTriggered() {
  // Muted because each change would otherwise start a walk of the tree. No parent update is
  // needed, as the items all end in the same state.
  m_quiet = true;
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->flags() & Qt::ItemIsUserCheckable) m_list->item(i)->setCheckState(Qt::Checked);
  m_quiet = false;
}

void CRegisterFilterDialog::OnActionUnselectAllTriggered() {
  m_quiet = true;
  for (int i = 0; i < m_list->count(); ++i)
    if (m_list->item(i)->flags() & Qt::ItemIsUserCheckable) m_list->item(i)->setCheckState(Qt::Unchecked);
  m_quiet = false;
}

void CRegisterFilterDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  connect(menu.addAction(QStringLiteral("&Select All")), &QAction::triggered, this,
          &CRegisterFilterDialog::OnActionSelectAllTriggered);
  connect(menu.addAction(QStringLiteral("&Unselect All")), &QAction::triggered, this,
          &CRegisterFilterDialog::OnActionUnselectAllTriggered);
  // exec() returns only after the menu closes, so the menu can live on the stack and the slots run
  // before it goes.
  menu.exec(event->globalPos());
}

// Gathers the shortest list that describes the choice: an unticked row stands for its whole
// branch, a ticked one has nothing to report, and only partial rows or rows without an item are
// searched further. If one of two peripherals in a group is off, just that peripheral's name is
// added.
void CRegisterFilterDialog::CollectUncheckedItems(const QModelIndex& index, QStringList& names) {
  if (QListWidgetItem* item = index.isValid() ? ItemOf(index) : nullptr) {
    if (item->checkState() == Qt::Unchecked) {
      names.append(item->data(ROLE_KEY_TEXT).toString());
      return;
    }
    if (item->checkState() == Qt::Checked) return;
  }
  QAbstractItemModel* src = m_proxy->sourceModel();
  const int rows = src->rowCount(index);
  for (int r = 0; r < rows; ++r) CollectUncheckedItems(src->index(r, 0, index), names);
}

void CRegisterFilterDialog::accept() {
  if (m_proxy) {
    QStringList names;
    CollectUncheckedItems(QModelIndex(), names);
    // The proxy changes only here, so Cancel leaves the shown rows as they were. An empty list
    // hides nothing by name.
    m_proxy->SetItemList(names, false);
  }
  QDialog::accept();
}
