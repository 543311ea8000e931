// tablemodel_test.cpp: CTableModel: item ids against an independent oracle,
// the id cache, kept and inherited roles, flags, change ages and header
// answers.
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/data/ranges.h"
#include "testmodel.h"
#include "ui/framework/window.h"
#include "ui/widgets/treeview.h"

namespace {

// djb2 over UTF-8 with signed bytes, the item-id walk and the duplicate
// ordinal, written independently in Python.
const char* const _Oracle = R"PY(
import json, sys
def H(t):
    h = 5381
    for b in t.encode('utf-8'):
        if b >= 128: b -= 256
        h = (h * 33 + b) & 0xFFFFFFFF
    return h
items = json.load(open(sys.argv[1]))
tops = [i['path'][-1] for i in items if len(i['path']) == 1]
out = []
for i in items:
    p = i['path']
    if len(p) == 1:
        h = H(p[0])
        if i['distinct']:
            rows = [r for r, t in enumerate(tops) if H(t) == H(p[0])]
            d = 0 if len(rows) < 2 else rows.index(i['row'])
            h = (h * 31 + d) & 0xFFFFFFFF
    else:
        h = 23
        for t in p[:100]:
            h = (h * 31 + H(t)) & 0xFFFFFFFF
    out.append(h)
print(json.dumps(out))
)PY";

struct ITEM {
  QModelIndex index;
  QStringList path;  // own text first, top-level last
};

void _Collect(CTestModel& m, const QModelIndex& parent, QList<ITEM>& out) {
  for (int r = 0; r < m.rowCount(parent); ++r) {
    const QModelIndex i = m.index(r, 0, parent);
    QStringList path;
    for (QModelIndex up = i; up.isValid(); up = up.parent()) path << m.data(up).toString();
    out.append({i, path});
    _Collect(m, i, out);
  }
}

// A tree whose children's names come from a generator seeded with 23,
// with repeated top-level names, non-ASCII texts and one chain 120 deep.
void _BuildTree(TEST_NODE& root) {
  U32 seed = 23;
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
  const QStringList tops{"main", "g_counter", "main", "µ-Wert", "", "buffer[3]", "main"};
  for (const QString& t : tops) {
    TEST_NODE* top = root.Add({t});
    for (int c = 0; c < 4; ++c) {
      TEST_NODE* child = top->Add({QString("m%1").arg(next() % 7)});
      for (int g = 0; g < 2; ++g) child->Add({QString("[%1]").arg(next() % 3)});
    }
  }
  TEST_NODE* deep = root.Add({"deep"});
  for (int d = 0; d < 120; ++d) deep = deep->Add({QString("level%1").arg(d)});
}

TEST(TableModel, ItemIdsMatchTheOracle) {
  for (bool distinct : {false, true}) {
    CTestModel m(nullptr);
    _BuildTree(m.root);
    m.distinctTopLevelIds = distinct;
    QList<ITEM> items;
    _Collect(m, QModelIndex(), items);
    QJsonArray json;
    for (const ITEM& i : items) {
      QJsonObject o;
      o["path"] = QJsonArray::fromStringList(i.path);
      o["row"] = i.index.row();
      o["distinct"] = distinct;
      json.append(o);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("items.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(json).toJson());
    f.close();
    QFile script(dir.filePath("oracle.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(_Oracle);
    script.close();
    QProcess py;
    py.start("python3", {script.fileName(), f.fileName()});
    ASSERT_TRUE(py.waitForFinished(-1));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    ASSERT_EQ(expected.size(), items.size());
    for (int k = 0; k < items.size(); ++k) {
      const uint want = uint(expected[k].toDouble());
      EXPECT_EQ(m.GetItemId(items[k].index), want) << items[k].path.join("/").toStdString() << " distinct " << distinct;
      EXPECT_EQ(m.data(items[k].index, ROLE_ITEM_ID).toUInt(), want);
    }
  }
}

TEST(TableModel, DuplicateOrdinalsAndCache) {
  CTestModel m(nullptr, {CF_NAME, CF_NUMERIC | CF_HEX});
  for (const char* t : {"a", "b", "a", "a"}) m.root.Add({t, "0x10"});
  m.distinctTopLevelIds = true;
  const U32 h = UTIL_HashString("a");
  EXPECT_EQ(CTableModel::CalcTopLevelRowId(m.topLevelNames, m.index(0, 0)), 0);
  EXPECT_EQ(CTableModel::CalcTopLevelRowId(m.topLevelNames, m.index(2, 0)), 1);
  EXPECT_EQ(CTableModel::CalcTopLevelRowId(m.topLevelNames, m.index(3, 0)), 2);
  EXPECT_EQ(m.GetItemId(m.index(3, 0)), h * 31u + 2u);
  EXPECT_EQ(m.GetItemId(m.index(1, 0)), UTIL_HashString("b") * 31u);  // unique text: h·31
  EXPECT_EQ(m.GetItemId(m.index(3, 1)), m.GetItemId(m.index(3, 0)));  // any column: the row's id
  EXPECT_EQ(m.GetItemId(QModelIndex()), 0u);
  // Rows inserted in front keep their cached ids (keyed by node, not row).
  const uint before = m.GetItemId(m.index(1, 0));
  m.BeginInsertRows(QModelIndex(), 0, 0);
  m.root.children.insert(m.root.children.begin(), std::make_unique<TEST_NODE>());
  m.root.children.front()->texts = QStringList{"z", "1"};
  m.root.children.front()->parent = &m.root;
  m.EndInsertRows();
  EXPECT_EQ(m.GetItemId(m.index(2, 0)), before);
}

// A model whose test may take top-level rows away.
class CRemovableModel : public CTestModel {
 public:
  using CTestModel::CTestModel;
  void RemoveTopLevelRow(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    root.children.erase(root.children.begin() + row);
    endRemoveRows();
  }
};

TEST(TableModel, TopLevelRowIdNumbersRowsOfOneName) {
  CRemovableModel m(nullptr, {CF_NAME});
  // "Ez" and "FY" hash alike (69 * 33 + 122 == 70 * 33 + 89).
  for (const char* t : {"u", "b", "a", "c", "d", "a", "e", "f", "g", "a", "Ez", "FY"}) m.root.Add({t});
  auto id = [&m](int row) { return CTableModel::CalcTopLevelRowId(m.topLevelNames, m.index(row, 0)); };
  const struct {
    int row, expected;
  } cases[] = {{0, 0}, {2, 0}, {5, 1}, {9, 2}, {10, 0}, {11, 1}};
  for (const auto& c : cases) EXPECT_EQ(id(c.row), c.expected) << c.row;
  EXPECT_EQ(m.topLevelNames.size(), 12);

  // A cache that does not know the row.
  QMultiHash<U32, I32> stale;
  stale.insert(UTIL_HashString("a"), 2);
  stale.insert(UTIL_HashString("a"), 5);
  EXPECT_EQ(CTableModel::CalcTopLevelRowId(stale, m.index(9, 0)), -1);

  // Every change of the rows or their names renumbers them.
  m.RemoveTopLevelRow(2);  // the a's now stand at 4 and 8
  EXPECT_TRUE(m.topLevelNames.isEmpty());
  EXPECT_EQ(id(8), 1);
  m.root.children[4]->texts = QStringList{"z"};
  m.EmitDataChanged(m.index(4, 0), m.index(4, 0));
  EXPECT_EQ(id(8), 0);
  m.BeginInsertRows(QModelIndex(), 0, 0);
  m.root.children.insert(m.root.children.begin(), std::make_unique<TEST_NODE>());
  m.root.children.front()->texts = QStringList{"a"};
  m.root.children.front()->parent = &m.root;
  m.EndInsertRows();
  EXPECT_EQ(id(9), 1);
  m.root.children.front()->texts = QStringList{"y"};
  m.Reset();
  EXPECT_EQ(id(9), 0);
  // Child rows' changes leave the top level's numbers alone.
  m.root.children[1]->Add({"child"});
  id(9);
  m.EmitDataChanged(m.index(0, 0, m.index(1, 0)), m.index(0, 0, m.index(1, 0)));
  EXPECT_FALSE(m.topLevelNames.isEmpty());
}

TEST(TableModel, HashAddrRanges) {
  EXPECT_EQ(HashAddrRanges({}), 23u);
  EXPECT_EQ(HashAddrRanges({CAddrRange(0x10, 0x10)}), 22631u);
  // The end of a range that overflows 64 bits is all ones.
  EXPECT_EQ(HashAddrRanges({CAddrRange(~U64(0) - 1, 4)}), (23u * 31u + 0xFFFFFFFEu) * 31u + 0xFFFFFFFFu);
}

TEST(TableModel, KeptRolesAndInheritance) {
  CTestModel m(nullptr);
  TEST_NODE* top = m.root.Add({"top"});
  TEST_NODE* child = top->Add({"child"});
  child->Add({"grandchild"});
  const QModelIndex t = m.index(0, 0), c = m.index(0, 0, t), g = m.index(0, 0, c);
  // No entry is a state of its own: invalid, also through the inheritance.
  for (int role : {ROLE_PREV_VALUE, ROLE_CHANGE_AGE, ROLE_UPDATE_STATE, ROLE_EXPANDED, ROLE_REFRESH_RATE,
                   ROLE_MEMORY_ZONE, ROLE_DISPLAY_FORMAT})
    EXPECT_FALSE(m.data(g, role).isValid()) << role;
  EXPECT_FALSE(m.setData(t, 250, ROLE_REFRESH_RATE));  // kept roles answer false although stored
  EXPECT_FALSE(m.setData(t, "RAM", ROLE_MEMORY_ZONE));
  EXPECT_EQ(m.data(g, ROLE_REFRESH_RATE).toInt(), 250);
  EXPECT_EQ(m.data(g, ROLE_MEMORY_ZONE).toString(), "RAM");
  m.setData(c, 10, ROLE_REFRESH_RATE);
  EXPECT_EQ(m.data(g, ROLE_REFRESH_RATE).toInt(), 10);
  m.setData(t, 1, ROLE_EXPANDED);
  m.setData(c, 1, ROLE_EXPANDED);
  m.ResetRefreshRates(t);
  EXPECT_FALSE(m.data(g, ROLE_REFRESH_RATE).isValid());
  m.defaultDisplayFormat = DISPLAY_FORMAT_HEX;
  EXPECT_EQ(m.data(g, ROLE_DISPLAY_FORMAT).toInt(), 16);
  m.setData(g, 0x12345, ROLE_PREV_VALUE);
  EXPECT_EQ(m.data(g, ROLE_PREV_VALUE).toULongLong(), 0x12345u);
  EXPECT_FALSE(m.setHeaderData(0, Qt::Vertical, 1, Qt::EditRole));
  EXPECT_TRUE(m.editableColumns.isEmpty());
  m.RemoveItemRoleValue(ROLE_PREV_VALUE, 0x12345);
  EXPECT_FALSE(m.data(g, ROLE_PREV_VALUE).isValid());
  m.Clear();
  EXPECT_TRUE(m.refreshRates.isEmpty());
}

// An unchanged value must not come back to the change colours however
// many runs pass.
TEST(TableModel, ChangeAgesStopAt255) {
  CTestModel m(nullptr);
  m.root.Add({"x"});
  m.setData(m.index(0, 0), 1, ROLE_CHANGE_AGE);
  for (int run = 0; run < 300; ++run)
    for (int k = 0; k < 3; ++k) m.IncrementChangeAges();
  EXPECT_EQ(m.data(m.index(0, 0), ROLE_CHANGE_AGE).toInt(), 255);
}

TEST(TableModel, FlagsFollowTheWindow) {
  CWindow window(nullptr, "Watched Data 1");
  CTreeView* view = new CTreeView(&window);
  CTestModel m(view, {CF_NAME, CF_NUMERIC | CF_HEX | CF_VALUE_FONT});
  m.root.Add({"a", "1"})->Add({"child", "2"});
  m.root.Add({"<new>", ""});
  const QModelIndex last = m.index(1, 1), child = m.index(0, 0, m.index(0, 0));
  EXPECT_EQ(int(m.flags(last)), 0x428);  // inactive, not live
  EXPECT_EQ(m.data(last, ROLE_READ_ONLY).toInt(), 1);
  window.SetFlag(WF_LIVE, true);
  EXPECT_EQ(int(m.flags(last)), 32);
  window.SetFlag(WF_LIVE, false);
  window.SetActive(true);
  window.SetFlag(WF_ENTRY_ROW, true);
  EXPECT_EQ(int(m.flags(last)), 34);
  EXPECT_EQ(int(m.flags(child)), 32);  // only the last top-level row
  EXPECT_EQ(m.data(last, ROLE_READ_ONLY).toInt(), 0);
  EXPECT_EQ(int(m.flags(QModelIndex())), 32);
  m.setHeaderData(0, Qt::Horizontal, 1, Qt::EditRole);
  EXPECT_EQ(int(m.flags(child)), 34);
  // Header answers from the column flags.
  EXPECT_EQ(m.headerData(1, Qt::Horizontal, ROLE_DISPLAY_FORMAT).toInt(), 16);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal, ROLE_DISPLAY_FORMAT).toInt(), 0);
  EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 130);
  EXPECT_TRUE(m.headerData(1, Qt::Horizontal, ROLE_VALUE_COLUMN).toBool());
  EXPECT_FALSE(m.headerData(0, Qt::Horizontal, ROLE_VALUE_COLUMN).toBool());
  EXPECT_EQ(m.data(m.index(0, 1), ROLE_FILTER_DESCENT).toInt(), 0);
  EXPECT_EQ(m.data(m.index(0, 0), ROLE_FILTER_DESCENT).toInt(), 1);
}

}  // namespace
