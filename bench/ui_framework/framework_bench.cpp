// framework_bench.cpp: the window base and the data layer: 30 docked
// windows built, shown and painted beside plain Qt docks; their user-file
// lines written and read beside QMainWindow's state; outdated halts
// delivered to 30 windows; item ids, one filter pass and a numeric sort on
// a 100,000-row tree beside QSortFilterProxyModel.
#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QFile>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "device/device.h"
#include "project/userfile.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/tablemodel.h"
#include "ui/framework/window.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/treeview.h"

namespace {

// Compares the window classes and the sort and filter layer with plain Qt doing similar work. The
// dock benchmarks build the same arrangement of 30 docks, either anew in each iteration or once
// through DOCKED_30 when only user-file or state handling is timed. The tree benchmarks share
// CTreeModel, whose nodes are built once in its constructor and then only read, through
// CSortFilter or through QSortFilterProxyModel. Filter patterns and sort orders alternate between
// iterations, so that each pass has a change to work on.
const Qt::DockWidgetArea _Areas[] = {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea};

class CBenchWindow : public CWindow {
 public:
  CBenchWindow(QWidget* parent, const QString& name) : CWindow(parent, name) {}
  // Counts the calls instead of refreshing, so BM_OutdatedHalts can report how many halts got
  // through.
  void Update(U64, U8) override { ++updates; }
  int updates = 0;
};

// 30 windows in three areas, every second one a page of a tab group, each
// with a label as its contents; built, shown and painted. The argument 1
// holds them in plain QDockWidgets, which tells the docks' own share (their
// style sheets) from the windows'.
void BM_DockedWindows(benchmark::State& state) {
  const bool plainDocks = state.range(0) != 0;
  for (auto _ : state) {
    // Declared inside the loop, so tearing down the host with its docks and windows is timed as
    // well.
    CWindow host(nullptr, "MainWindow");
    host.setCentralWidget(new QWidget(&host));
    host.resize(1600, 1000);
    QList<QDockWidget*> docks;
    for (int i = 0; i < 30; ++i) {
      QDockWidget* dock = plainDocks ? new QDockWidget(&host) : new CDockWindow(&host);
      dock->setObjectName(QString("Window %1").arg(i));
      CWindow* w = new CWindow(dock, dock->objectName());
      w->setCentralWidget(new QLabel(dock->objectName(), w));
      dock->setWidget(w);
      host.addDockWidget(_Areas[i % 3], dock);
      // Dock i - 3 lies in the same area because areas repeat every three docks. Only odd docks
      // join an even one, which gives 14 pairs (0 with 3, 2 with 5, up to 26 with 29) and leaves
      // docks 1 and 28 on their own.
      if (i >= 3 && i % 2) host.tabifyDockWidget(docks[i - 3], dock);
      docks << dock;
    }
    host.show();
    // Renders the whole window into a pixmap, so painting is included even if the platform puts
    // nothing on screen.
    host.grab();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DockedWindows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DockedPlainQt(benchmark::State& state) {
  for (auto _ : state) {
    QMainWindow host;
    host.setCentralWidget(new QWidget(&host));
    host.resize(1600, 1000);
    QList<QDockWidget*> docks;
    for (int i = 0; i < 30; ++i) {
      QDockWidget* dock = new QDockWidget(&host);
      dock->setObjectName(QString("Window %1").arg(i));
      QMainWindow* page = new QMainWindow(dock);
      // A QMainWindow starts as a top-level window even when it has a parent; this flag turns it
      // into an embedded page of the dock.
      page->setWindowFlags(Qt::SubWindow);
      page->setCentralWidget(new QLabel(dock->objectName(), page));
      // Gives each page nine actions, so the plain side also pays for creating them.
      for (int a = 0; a < 9; ++a) page->addAction(new QAction(QString("Action %1").arg(a), page));
      // The same hidden overlay children as a debug window.
      QFrame* overlay = new QFrame(page);
      QGridLayout* grid = new QGridLayout(overlay);
      QFrame* outer = new QFrame(overlay);
      grid->addWidget(outer, 2, 1, 1, 3);
      QVBoxLayout* column = new QVBoxLayout(outer);
      QFrame* box = new QFrame(outer);
      box->setStyleSheet("QFrame#frameLabel{border:1px solid gray; border-radius:5px}");
      (new QVBoxLayout(box))->addWidget(new QLabel("TextLabel", box));
      column->addWidget(box);
      QFrame* row = new QFrame(outer);
      (new QHBoxLayout(row))->addWidget(new QPushButton("Text", row));
      column->addWidget(row);
      // Hidden explicitly before the host is shown; otherwise showing the host would show the
      // overlay too.
      overlay->hide();
      dock->setWidget(page);
      host.addDockWidget(_Areas[i % 3], dock);
      if (i >= 3 && i % 2) host.tabifyDockWidget(docks[i - 3], dock);
      docks << dock;
    }
    host.show();
    host.grab();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DockedPlainQt)->Unit(benchmark::kMillisecond);

// 30 docks in three areas with tab groups in a plain main window, shown:
// debug windows in CDockWindows, or labels in QDockWidgets.
struct DOCKED_30 {
  explicit DOCKED_30(bool debugWindows) {
    host.setObjectName("MainWindow");  // the docks find their main window by this name
    host.setCentralWidget(new QWidget(&host));
    host.resize(1600, 1000);
    for (int i = 0; i < 30; ++i) {
      QDockWidget* dock = debugWindows ? new CDockWindow(&host) : new QDockWidget(&host);
      // QMainWindow's saveState and restoreState recognise docks by object name, so each dock
      // needs a unique one.
      dock->setObjectName(QString("Window %1").arg(i));
      if (debugWindows) {
        CWindow* w = new CWindow(dock, dock->objectName());
        w->setCentralWidget(new QLabel(dock->objectName(), w));
        dock->setWidget(w);
        windows << w;
      } else {
        dock->setWidget(new QLabel(dock->objectName(), dock));
      }
      host.addDockWidget(_Areas[i % 3], dock);
      if (i >= 3 && i % 2) host.tabifyDockWidget(docks[i - 3], dock);
      docks << dock;
    }
    host.show();
    QApplication::processEvents();
  }
  // Owns the docks, which in turn own their contents. The two lists below only refer to them.
  QMainWindow host;
  QList<QDockWidget*> docks;
  // Stays empty when the docks hold plain labels.
  QList<CWindow*> windows;
};

// The main window's user-file loop for 30 windows: every window writes its
// line, then every window is reset and configured from a 500-line user file
// that holds those 30 lines among 470 lines of other kinds.
void BM_UserFileLines(benchmark::State& state) {
  DOCKED_30 d(true);
  QTemporaryDir dir;
  const QString path = dir.filePath("bench.user");
  {
    // Names a file that is never created, so the windows can produce their first lines before the
    // real user file exists.
    const CUserFile none(dir.filePath("none.user"));
    QStringList lines;
    for (int i = 0; i < 470; ++i)
      lines << QString("Breakpoint=0x%1, Enabled=1, Condition=\"\", Count=%2").arg(0x8000 + i * 4, 0, 16).arg(i);
    // The insert position follows the growing list, from index 313 at 470 lines to 332 at 499. The
    // 30 window lines therefore form one block at indexes 313 to 342, though not in window order.
    for (CWindow* w : d.windows) lines.insert(lines.size() * 2 / 3, w->GetUserConfigStr(none));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(lines.join('\n').toUtf8());
  }
  // Opened only after the block above has ended, because the end of the block closes the QFile and
  // flushes its buffered text to disk.
  const CUserFile file(path);
  int written = 0;
  for (auto _ : state) {
    // Adding up the lengths gives the written strings a use, so the work can't be optimized away.
    for (CWindow* w : d.windows) written += w->GetUserConfigStr(file).size();
    for (CWindow* w : d.windows) {
      w->ResetUserConfig();
      w->ConfigureUser(file);
    }
  }
  benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_UserFileLines)->Unit(benchmark::kMillisecond);

// QMainWindow's own state of the same docks, saved and restored.
void BM_UserFilePlainQtState(benchmark::State& state) {
  DOCKED_30 d(false);
  for (auto _ : state) {
    const QByteArray saved = d.host.saveState();
    d.host.restoreState(saved);
  }
}
BENCHMARK(BM_UserFilePlainQtState)->Unit(benchmark::kMillisecond);

// 1,000 outdated halts and one current one to 30 windows: one Update each.
void BM_OutdatedHalts(benchmark::State& state) {
  CDevice device(false);
  device.SetConnectedForTest(true);
  // The current halt below reports this same address. The outdated ones run from 0x1000 to 0x1F9C
  // and so never match it.
  device.SetPcForTest(0x8000, true, true, true);
  std::vector<std::unique_ptr<CBenchWindow>> windows;
  for (int i = 0; i < 30; ++i) {
    windows.push_back(std::make_unique<CBenchWindow>(nullptr, QString("W%1").arg(i)));
    windows.back()->updatePolicy = 2;
  }
  // Discards Qt messages while the loop runs, so that printing them doesn't distort the time. The
  // handler applies to the whole process; passing null afterwards restores the default one.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  for (auto _ : state) {
    for (U64 pc = 0; pc < 1000; ++pc)
      for (auto& w : windows) w->OnDeviceHaltDone(0x1000 + pc * 4, HALT_REASONS(0));
    for (auto& w : windows) w->OnDeviceHaltDone(0x8000, HALT_REASONS(0));
  }
  qInstallMessageHandler(nullptr);
  int updates = 0;
  for (auto& w : windows) updates += w->updates;
  // Expected to be 1: with 100 iterations, 30 windows make 3,000 updates, and 3,000 / 30 / 100 =
  // 1. A higher value would mean that outdated halts also cause updates.
  state.counters["updates_per_window_per_run"] = double(updates) / 30.0 / double(state.iterations());
}
BENCHMARK(BM_OutdatedHalts)->Unit(benchmark::kMillisecond);

// A tree of 100,000 rows: 1,000 top-level items with 99 children each.
struct NODE {
  QString name;
  qint64 value;
  NODE* parent;
  std::vector<std::unique_ptr<NODE>> children;
  int row;
};

class CTreeModel : public CTableModel {
 public:
  explicit CTreeModel(QAbstractItemView* view) : CTableModel(view) {
    for (int t = 0; t < 1000; ++t) {
      // Top-level values are deliberately out of order: rows 1, 2 and 13 get 7919, 15838 and 2947.
      root.children.push_back(std::make_unique<NODE>(NODE{QString("func_%1").arg(t), qint64(t * 7919 % 100000), &root, {}, t}));
      NODE* top = root.children.back().get();
      for (int c = 0; c < 99; ++c)
        top->children.push_back(std::make_unique<NODE>(
            NODE{QString("local_%1_%2").arg(t).arg(c), qint64((t * 100 + c) * 104729 % 1000003), top, {}, c}));
    }
  }
  NODE root{QString(), 0, nullptr, {}, 0};
  // An invalid index stands for the hidden root, which lets the other methods treat top-level rows
  // like any children. The cast is needed because the method is const while Qt's createIndex takes
  // a non-const pointer.
  NODE* Of(const QModelIndex& i) const { return i.isValid() ? static_cast<NODE*>(i.internalPointer()) : const_cast<NODE*>(&root); }
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    NODE* p = Of(parent);
    // Positions out of range give an invalid index, which keeps the child access below within
    // bounds.
    if (row < 0 || row >= int(p->children.size()) || column < 0 || column > 1) return QModelIndex();
    return createIndex(row, column, p->children[size_t(row)].get());
  }
  QModelIndex parent(const QModelIndex& child) const override {
    NODE* p = child.isValid() ? Of(child)->parent : nullptr;
    // The root is never exposed, so top-level items report an invalid parent. Parents are always
    // given in column 0, the only column that has children.
    return !p || p == &root ? QModelIndex() : createIndex(p->row, 0, p);
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // An invalid index has column -1, so it passes this test and yields the root's 1,000 rows.
    return parent.column() > 0 ? 0 : int(Of(parent)->children.size());
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return rowCount(parent) > 0; }
  // The value column is shown as text, but ROLE_SORT_VALUE returns the number itself. Sorted as
  // text, "15838" would come before "7919".
  QVariant data(const QModelIndex& i, int role = Qt::DisplayRole) const override {
    if (!i.isValid()) return QVariant();
    NODE* n = Of(i);
    if (role == Qt::DisplayRole) return i.column() == 0 ? QVariant(n->name) : QVariant(QString::number(n->value));
    if (role == ROLE_SORT_VALUE && i.column() == 1) return n->value;
    if (role == ROLE_ITEM_ID) return GetItemId(i);
    if (role == ROLE_FILTER_DESCENT) return i.column() == 0 ? 1 : 0;
    return QVariant();
  }
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override {
    // Marks the first column as the name and the second as a decimal number; other header requests
    // go to the base class.
    if (o == Qt::Horizontal && role == ROLE_COLUMN_FLAGS) return section == 0 ? int(CF_NAME) : int(CF_NUMERIC | CF_DEC);
    return CTableModel::headerData(section, o, role);
  }
};

void BM_ItemIdWarm(benchmark::State& state) {
  CTreeModel model(nullptr);
  QList<QModelIndex> all;
  for (int t = 0; t < 1000; ++t) {
    const QModelIndex top = model.index(t, 0);
    all << top;
    for (int c = 0; c < 99; ++c) all << model.index(c, 0, top);
  }
  // Requests each id once before timing, so the loop measures repeated lookups and not the first
  // one.
  for (const QModelIndex& i : all) model.GetItemId(i);
  // May wrap around, which is well defined for an unsigned type; the sum only keeps the calls
  // alive.
  U32 sum = 0;
  for (auto _ : state) {
    for (const QModelIndex& i : all) sum += model.GetItemId(i);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_ItemIdWarm)->Unit(benchmark::kMillisecond);

void BM_FilterPass(benchmark::State& state) {
  CTreeView view(nullptr, true);
  CTreeModel model(&view);
  CSortFilter proxy(&view, &model);
  proxy.setSourceModel(&model);
  view.setModel(&proxy);
  int i = 0;
  for (auto _ : state) {
    proxy.SetColumnFilter(0, (i++ % 2) ? "*_17*" : "*_42*");
    // A timer would fire only from the event loop, which doesn't run here. Stopping it and calling
    // InvalidateFilter directly puts exactly this pass inside the timed iteration.
    proxy.filterTimer->stop();
    proxy.InvalidateFilter();
  }
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

// The plain proxy with recursive filtering over the same tree.
void BM_FilterPlainProxy(benchmark::State& state) {
  QTreeView view;
  CTreeModel model(nullptr);
  QSortFilterProxyModel proxy;
  // Keeps a parent whose child matches: local_7_42 fits "*_42*", so func_7 stays. As each
  // top-level item has a child 17 and a child 42, all 1,000 remain under both patterns.
  proxy.setRecursiveFilteringEnabled(true);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  proxy.setSourceModel(&model);
  view.setModel(&proxy);
  int i = 0;
  for (auto _ : state) proxy.setFilterWildcard((i++ % 2) ? "*_17*" : "*_42*");
}
BENCHMARK(BM_FilterPlainProxy)->Unit(benchmark::kMillisecond);

void BM_NumericSort(benchmark::State& state) {
  CTreeView view(nullptr, true);
  CTreeModel model(&view);
  CSortFilter proxy(&view, &model);
  proxy.setSourceModel(&model);
  view.setModel(&proxy);
  int i = 0;
  // Starts descending, since i is 0 on the first pass, and then reverses the order each time.
  for (auto _ : state) proxy.sort(1, (i++ % 2) ? Qt::AscendingOrder : Qt::DescendingOrder);
}
BENCHMARK(BM_NumericSort)->Unit(benchmark::kMillisecond);

void BM_NumericSortPlainProxy(benchmark::State& state) {
  QTreeView view;
  view.setSortingEnabled(true);
  CTreeModel model(nullptr);
  QSortFilterProxyModel proxy;
  // Without this role the proxy would compare the display text instead of the numbers.
  proxy.setSortRole(ROLE_SORT_VALUE);
  proxy.setSourceModel(&model);
  view.setModel(&proxy);
  int i = 0;
  // The order has to change each time: QSortFilterProxyModel returns at once when asked for the
  // column and order it already has.
  for (auto _ : state) proxy.sort(1, (i++ % 2) ? Qt::AscendingOrder : Qt::DescendingOrder);
}
BENCHMARK(BM_NumericSortPlainProxy)->Unit(benchmark::kMillisecond);

}  // namespace
