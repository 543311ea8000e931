// A model-view window over globals of the demo firmware, read through the
// target-data cache from the simulated target: after every single step only
// the rows in the viewport are read, each once; a value that changed at a
// stop is marked 1, then 2 and 3 over the next steps; values that did not
// change stay plain; the export holds what a direct memory read returns.
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "expr/datamgr.h"
#include "sim_target.h"
#include "ui/framework/modelview_fixture.h"

namespace {

// Globals and members by address and size; values come from the target-data
// cache when the window asks for an item's update.
class GlobalsModel : public TestTreeModel, public CDeviceDataListener {
 public:
  struct VAR {
    QString name;
    U64 addr;
    U32 size;
    NODE* node;
    int reads;  // UpdateItem calls since the last ClearReads
  };
  explicit GlobalsModel(QAbstractItemView* view) : TestTreeModel(view) {}

  NODE* AddGroup(const QString& name) { return Add(nullptr, name, {QString()}); }
  void AddVar(NODE* parent, const QString& name, U64 addr, U32 size) {
    vars.push_back(VAR{name, addr, size, Add(parent, name, {QString()}), 0});
  }
  VAR* Find(NODE* n) {
    for (VAR& v : vars)
      if (v.node == n) return &v;
    return nullptr;
  }
  void ClearReads() {
    for (VAR& v : vars) v.reads = 0;
  }

  void UpdateItem(const QModelIndex& index) override {
    VAR* v = Find(Node(index));
    if (!v) {  // a group row shows no value of its own
      setData(index, ITEM_DATA_READY, ROLE_UPDATE_STATE);
      return;
    }
    ++v->reads;
    setData(index, ITEM_UPDATE_REQUESTED, ROLE_UPDATE_STATE);
    CDeviceDataManager* dm = CDeviceDataManager::Instance();
    if (synchronousRead) {
      U8 data[8] = {}, states[8] = {};
      dm->ReadMem(v->addr, nullptr, v->size, v->size, 0, 0, data, states);
      Take(*v, data, states);
    } else {
      dm->ReadMemAsync(this, v->addr, v->size, nullptr, 0, 0, 0, 3);
    }
  }
  void OnDeviceReadMemDone(U64 addr, U32 count, const char*, const U8* data, const U8* states) override {
    for (VAR& v : vars)
      if (v.addr == addr && v.size == count) Take(v, data, states);
  }

  std::vector<VAR> vars;

 private:
  void Take(VAR& v, const U8* data, const U8* states) {
    for (U32 i = 0; i < v.size; ++i)
      if (states && states[i] != CS_VALID) return;
    U64 value = 0;
    memcpy(&value, data, v.size);
    SetRole(v.node, 0, ROLE_SORT_VALUE, qulonglong(value));
    v.node->texts[0] = QString::number(value);
    const QModelIndex i = IndexOf(v.node);
    setData(i, ITEM_DATA_READY, ROLE_UPDATE_STATE);
    EmitRangeChanged(i, IndexOf(v.node, 1));
  }
};

class ModelViewSim : public simtarget::SimTarget {};

TEST_F(ModelViewSim, StepsMarkChangedGlobalsAndTheExportHoldsTheTargetValues) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  auto sym = [&](const char* name) {
    const U64 a = simtarget::Symbol(elf, name);
    EXPECT_NE(a, 0u) << name;
    return a;
  };

  MV_App();
  TestModelViewWindow* w = new TestModelViewWindow("Watched Data 1");
  std::unique_ptr<TestModelViewWindow> owner(w);
  CTreeView* tree = new CTreeView(w, true);
  GlobalsModel* model = new GlobalsModel(tree);
  // Layouts of demo.h under the Arm procedure call standard.
  model->AddVar(nullptr, "g_loop_counter", sym("g_loop_counter"), 4);
  model->AddVar(nullptr, "g_accumulator", sym("g_accumulator"), 4);
  model->AddVar(nullptr, "g_current_shape", sym("g_current_shape"), 4);
  model->AddVar(nullptr, "g_word", sym("g_word"), 4);
  TestTreeModel::NODE* sample = model->AddGroup("g_sample");
  model->AddVar(sample, "gain", sym("g_sample"), 4);
  model->AddVar(sample, "timestamp", sym("g_sample") + 16, 8);
  model->AddVar(sample, "trim", sym("g_sample") + 24, 1);
  TestTreeModel::NODE* origin = model->AddGroup("g_origin");
  model->AddVar(origin, "x", sym("g_origin"), 2);
  model->AddVar(origin, "y", sym("g_origin") + 2, 2);
  TestTreeModel::NODE* matrix = model->AddGroup("g_matrix[0]");
  for (int i = 0; i < 4; ++i) model->AddVar(matrix, QString("[%1]").arg(i), sym("g_matrix") + 2 * i, 2);
  for (int i = 0; i < 16; ++i) model->AddVar(nullptr, QString("g_zeroed[%1]").arg(i), sym("g_zeroed") + 4 * i, 4);
  w->SetView(tree, true);
  w->SetDataModel(model);
  model->Reset();
  tree->expandAll();
  // Room for about a dozen of the 32 rows.
  w->resize(400, 12 * tree->sizeHintForRow(0) + 60);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

  const QModelIndexList shown = tree->GetViewportRowIndexes(-1);
  ASSERT_GT(shown.size(), 8);
  ASSERT_LT(shown.size(), 28);
  std::map<GlobalsModel::VAR*, bool> inView;
  for (const QModelIndex& i : shown)
    if (GlobalsModel::VAR* v = model->Find(model->Node(w->MapToSource(i)))) inView[v] = true;
  ASSERT_GT(inView.size(), 6u);

  auto settled = [&] {
    for (auto& [v, _] : inView)
      if (model->IndexOf(v->node).data(ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY) return false;
    return true;
  };
  // The values the window saw at the reset, then at the first stop in the
  // loop body (a run-to leaves the marks' ages as they are): the start-up
  // code has filled .data meanwhile.
  std::map<GlobalsModel::VAR*, std::vector<U64>> history;
  ASSERT_TRUE(RunUntil(settled));
  for (auto& [v, _] : inView) history[v].push_back(model->IndexOf(v->node).data(ROLE_SORT_VALUE).toULongLong());
  model->ClearReads();
  const int halts = events.halts;
  Post(JT_RUN_TO, sym("demo_loop_step"), ~0ull);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1 && settled(); }));
  int changes = 0;
  // Expected age at stop k: 1 when the value changed at k, 2 and 3 when it
  // changed one or two stops before and not since; plain otherwise.
  auto check = [&](int k) {
    for (GlobalsModel::VAR& v : model->vars) {
      if (!inView.count(&v)) {
        EXPECT_EQ(v.reads, 0) << v.name.toStdString() << " stop " << k;
        continue;
      }
      EXPECT_EQ(v.reads, 1) << v.name.toStdString() << " stop " << k;
      std::vector<U64>& h = history[&v];
      h.push_back(ReadDirect(v.addr, v.size));
      const QModelIndex i = model->IndexOf(v.node);
      EXPECT_EQ(i.data(ROLE_SORT_VALUE).toULongLong(), h.back()) << v.name.toStdString() << " stop " << k;
      int expected = 0;
      for (int j = k; j >= 1 && j > k - 3; --j)
        if (h[j] != h[j - 1]) {
          expected = k - j + 1;
          break;
        }
      if (expected == 1) ++changes;
      const int age = i.data(ROLE_CHANGE_AGE).toInt();
      if (expected)
        EXPECT_EQ(age, expected) << v.name.toStdString() << " stop " << k;
      else
        EXPECT_TRUE(age < 1 || age > 3) << v.name.toStdString() << " stop " << k << " age " << age;
    }
  };
  check(1);
  // Source-level steps through the loop body and back into main: each line
  // writes another global.
  for (int k = 2; k <= 24; ++k) {
    model->ClearReads();
    const int steps = events.steps;
    Post(JT_STEP_OVER);
    ASSERT_TRUE(RunUntil([&] { return events.steps == steps + 1 && settled(); })) << "stop " << k;
    for (int i = 0; i < 5; ++i) Pump();  // nothing more comes
    check(k);
  }
  EXPECT_GE(changes, 3);  // the loop body writes several of the globals shown

  // The export reads every row and writes what the target holds.
  QTemporaryDir dir;
  const QString path = dir.filePath("globals.csv");
  QString error;
  ASSERT_TRUE(w->Export(path, error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  std::map<QString, QString> exported;
  for (const QByteArray& line : f.readAll().split('\n')) {
    QStringList fields = QString::fromUtf8(line).split(QLatin1Char(','));
    if (fields.size() == 3) exported[fields[1].remove('"')] = fields[2].remove('"');
  }
  for (GlobalsModel::VAR& v : model->vars)
    EXPECT_EQ(exported[v.name], QString::number(ReadDirect(v.addr, v.size))) << v.name.toStdString();
  EXPECT_EQ(exported["g_zeroed[0]"], "3628800");  // 10!, written before the loop
}

}  // namespace
