// modelview_testmodel.h: a tree model on CTableModel for the model-view
// window tests: a generated tree of a given shape, per-cell extra roles, a
// sort value (role 33) that tests change, and UpdateItem answered later by
// a posted event, as data from the target arrive.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>
#include "ui/framework/tablemodel.h"

// Serves a tree of nodes as an item model: each index carries a pointer to its node, and the
// hidden root stands for the invalid index. Lookups try the tables of extra roles first, then the
// node's texts or the titles, then CTableModel. Add and SetRole emit no signals, so after direct
// edits a test calls Reset to make views read the tree again. UpdateItem logs each request and,
// unless answerUpdates is off, answers it later from the event loop.
class TestTreeModel : public CTableModel {
 public:
  struct NODE {
    QString name;                  // column 0
    QStringList texts;             // columns 1..
    QHash<qint64, QVariant> roles; // (column << 16 | role) -> value
    NODE* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<NODE>> children;
  };

  explicit TestTreeModel(QAbstractItemView* view, const QStringList& titles = {"Name", "Value"})
      : CTableModel(view), titles(titles) {}

  // A tree of topLevel rows, each with childCount children, depth levels deep.
  void Generate(int topLevel, int childCount, int depth) {
    // Clearing the root frees every node that existing indexes point to, so the change has to lie
    // between the two reset calls.
    BeginResetModel();
    root.children.clear();
    for (int r = 0; r < topLevel; ++r) AddChildren(&root, r, childCount, depth);
    EndResetModel();
  }
  // A null parent adds a top-level row. The row number is read before the push and so equals the
  // node's position. The parent owns the node; the returned pointer is valid until the tree is
  // generated anew.
  NODE* Add(NODE* parent, const QString& name, const QStringList& texts) {
    NODE* p = parent ? parent : &root;
    auto n = std::make_unique<NODE>();
    n->name = name;
    n->texts = texts;
    n->parent = p;
    n->row = (int)p->children.size();
    NODE* raw = n.get();
    p->children.push_back(std::move(n));
    return raw;
  }
  void Reset() {
    BeginResetModel();
    EndResetModel();
  }
  NODE* Node(const QModelIndex& i) const { return i.isValid() ? static_cast<NODE*>(i.internalPointer()) : const_cast<NODE*>(&root); }
  QModelIndex IndexOf(NODE* n, int column = 0) const {
    return n == &root ? QModelIndex() : createIndex(n->row, column, n);
  }
  // Column 1 with role 33 gives the key 65536 + 33 = 65569. Roles must stay below 65536 to keep
  // clear of the column bits.
  void SetRole(NODE* n, int column, int role, const QVariant& v) { n->roles.insert(((qint64)column << 16) | role, v); }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    NODE* p = Node(parent);
    if (row < 0 || column < 0 || column >= titles.size() || row >= (int)p->children.size()) return QModelIndex();
    return createIndex(row, column, p->children[row].get());
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid()) return QModelIndex();
    NODE* p = Node(child)->parent;
    // A parent index is built in column 0 whichever column the child is in, so all cells of a row
    // agree on their parent.
    return p == &root || !p ? QModelIndex() : createIndex(p->row, 0, p);
  }
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override {
    return index(row, column, parent(idx));
  }
  bool hasChildren(const QModelIndex& parent) const override { return rowCount(parent) > 0; }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // Only column 0 has children, as is usual for Qt tree models.
    if (parent.isValid() && parent.column() != 0) return 0;
    return (int)Node(parent)->children.size();
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return titles.size(); }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (!index.isValid()) return QVariant();
    NODE* n = Node(index);
    auto it = n->roles.constFind(((qint64)index.column() << 16) | role);
    // An entry wins even if it holds an invalid QVariant, which lets a test blank out a role.
    if (it != n->roles.constEnd()) return *it;
    if (role == Qt::DisplayRole) {
      if (index.column() == 0) return n->name;
      // Column 1 reads texts[0]; a column without a text shows an empty string.
      return index.column() - 1 < n->texts.size() ? n->texts[index.column() - 1] : QString();
    }
    return CTableModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override {
    if (o == Qt::Horizontal && section >= 0 && section < titles.size()) {
      if (role == Qt::DisplayRole) return titles[section];
      auto it = headerRoles.constFind(((qint64)section << 16) | role);
      if (it != headerRoles.constEnd()) return *it;
    }
    return CTableModel::headerData(section, o, role);
  }
  void UpdateItem(const QModelIndex& index) override {
    updated << index;
    if (!answerUpdates) return;
    setData(index, ITEM_UPDATE_REQUESTED, ROLE_UPDATE_STATE);
    // The data arrive later, through the event loop, as from the target.
    QPersistentModelIndex p(index);
    // The model or the row may be gone before the queued call runs, so both are held by guarded
    // handles and checked there.
    QPointer<TestTreeModel> self(this);
    QMetaObject::invokeMethod(
        this->view,
        [self, p] {
          if (!self || !p.isValid()) return;
          self->setData(p, ITEM_DATA_READY, ROLE_UPDATE_STATE);
          self->EmitRangeChanged(p, p);
        },
        Qt::QueuedConnection);
  }

  QStringList titles;
  QHash<qint64, QVariant> headerRoles;  // (section << 16 | role) -> value
  QList<QPersistentModelIndex> updated; // UpdateItem calls
  bool answerUpdates = true;            // post the arrival of data
  NODE root;

 private:
  void AddChildren(NODE* parent, int row, int childCount, int depth) {
    // Row 1 becomes "item1" with the text "10", and its first child "item1.0" with the text "0".
    NODE* n = Add(parent, (parent == &root ? QString("item") : parent->name + ".") + QString::number(row),
                  {QString::number(row * 10)});
    // A depth of 1 ends the recursion, so Generate(3, 2, 2) makes 3 rows with 2 leaves each.
    if (depth > 1)
      for (int c = 0; c < childCount; ++c) AddChildren(n, c, childCount, depth - 1);
  }
};
