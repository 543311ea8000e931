// testmodel.h: a small tree model on CTableModel for the framework tests:
// nodes with one text per column, an optional sort value per column and
// column flags given per test. Each index carries its node, so the item-id
// cache is keyed by stable internal identifiers.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "ui/framework/tablemodel.h"

// Holds a tree in memory that tests edit directly and read back through Qt's model interface. An
// index carries its node as internal pointer, and an invalid index stands for the root, so the
// model methods reach their data through NodeOf. Values set on a node win in data; roles it does
// not handle go to the base class. Editing nodes sends no signal, so a test must announce the
// change itself or call Reset.
struct TEST_NODE {
  QStringList texts;            // one per column
  QList<QVariant> sortValues;   // role 33 per column; invalid: none
  QVariant extraRow;            // role 62
  QVariant descent;             // role 54; invalid: the base's answer
  QVariant head;                // role 69 of column 0; invalid: none
  mutable int textReads = 0;    // display texts read
  TEST_NODE* parent = nullptr;
  std::vector<std::unique_ptr<TEST_NODE>> children;

  TEST_NODE* Add(const QStringList& t, const QList<QVariant>& values = {}) {
    // Nodes are allocated one by one, so a growing vector moves only the pointers and existing
    // indexes still point at live nodes.
    children.push_back(std::make_unique<TEST_NODE>());
    TEST_NODE* n = children.back().get();
    n->texts = t;
    n->sortValues = values;
    n->parent = this;
    return n;
  }
  // Searched afresh on each call, so inserting or erasing siblings leaves no stale row number
  // behind. The root answers 0.
  int Row() const {
    if (!parent) return 0;
    for (size_t i = 0; i < parent->children.size(); ++i)
      if (parent->children[i].get() == this) return int(i);
    return -1;
  }
};

class CTestModel : public CTableModel {
 public:
  explicit CTestModel(QAbstractItemView* view, QList<int> columnFlags = {CF_NAME})
      : CTableModel(view), flagsOfColumns(columnFlags) {}

  TEST_NODE root;
  QList<int> flagsOfColumns;
  QStringList titles;

  TEST_NODE* NodeOf(const QModelIndex& i) const {
    return i.isValid() ? static_cast<TEST_NODE*>(i.internalPointer()) : const_cast<TEST_NODE*>(&root);
  }
  QModelIndex IndexOf(TEST_NODE* n, int column = 0) const {
    return n == &root ? QModelIndex() : createIndex(n->Row(), column, n);
  }
  // Meant to follow an edit of the nodes: it changes nothing itself, but makes views and the base
  // drop what they derived from the old tree.
  void Reset() {
    BeginResetModel();
    EndResetModel();
  }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    TEST_NODE* p = NodeOf(parent);
    if (row < 0 || column < 0 || row >= int(p->children.size()) || column >= columnCount()) return QModelIndex();
    return createIndex(row, column, p->children[size_t(row)].get());
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid()) return QModelIndex();
    TEST_NODE* p = NodeOf(child)->parent;
    // Parents are reported in column 0, the only column that has children in rowCount; a top-level
    // node's parent is the invalid index, never the root node.
    return p == &root || !p ? QModelIndex() : createIndex(p->Row(), 0, p);
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(NodeOf(parent)->children.size());
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return int(flagsOfColumns.size()); }
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return rowCount(parent) > 0; }

  QVariant data(const QModelIndex& i, int role = Qt::DisplayRole) const override {
    if (!i.isValid()) return CTableModel::data(i, role);
    TEST_NODE* n = NodeOf(i);
    if (role == Qt::DisplayRole) {
      // Counted so that tests can tell how often display texts are fetched.
      ++n->textReads;
      return n->texts.value(i.column());
    }
    if (role == ROLE_SORT_TEXT_HEAD && i.column() == 0 && n->head.isValid()) return n->head;
    // Unlike the roles around it, a missing sort value is returned as invalid and not passed to
    // the base.
    if (role == ROLE_SORT_VALUE) return n->sortValues.value(i.column());
    if (role == ROLE_EXTRA_ROW && n->extraRow.isValid()) return n->extraRow;
    if (role == ROLE_FILTER_DESCENT && n->descent.isValid()) return n->descent;
    return CTableModel::data(i, role);
  }
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override {
    // A section past the end of the list yields flags of 0.
    if (o == Qt::Horizontal && role == ROLE_COLUMN_FLAGS) return flagsOfColumns.value(section);
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return titles.value(section);
    return CTableModel::headerData(section, o, role);
  }
};
