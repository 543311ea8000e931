// modelview_bench.cpp: the model-view window beside plain Qt: building and
// restoring 30 windows, sizing a column of 100,000 rows, one stop with 50
// changed values, a viewport repaint with both bars, and the CSV export.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include "ui/framework/modelview.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/tableheader.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/treeview.h"

namespace {

// The benchmarks' main makes the application and starts the framework.
QApplication* _App() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// A flat list of rows: a name, a value that a stop may change, a type.
class ListModel : public CTableModel {
 public:
  ListModel(QAbstractItemView* view, int rows) : CTableModel(view), values(rows) {
    for (int i = 0; i < rows; ++i) values[i] = i;
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : values.size(); }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 3; }
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
    if (!index.isValid()) return QVariant();
    const int r = index.row();
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
        case 0: return names.isEmpty() ? QStringLiteral("variable_%1").arg(r) : names[r];
        case 1: return QString::number(values[r]);
        default: return QStringLiteral("unsigned int");
      }
    }
    if (role == ROLE_SORT_VALUE && index.column() == 1) return (qulonglong)values[r];
    if (role == ROLE_TOTAL_VALUE && index.column() == 1) return (double)values[r];
    if (role == ROLE_ITEM_ID) return (uint)(r + 1) * 2654435761u;
    return CTableModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return QStringList({"Name", "Value", "Type"}).value(section);
    return CTableModel::headerData(section, o, role);
  }
  void UpdateItem(const QModelIndex& index) override {
    ++requests;
    setData(index, ITEM_DATA_READY, ROLE_UPDATE_STATE);
  }
  // Names held as a symbol model holds them; empty: each is formatted when
  // asked for.
  void HoldNames() {
    names.resize(values.size());
    for (int i = 0; i < values.size(); ++i) names[i] = QStringLiteral("variable_%1").arg(i);
  }
  QVector<qint64> values;
  QVector<QString> names;
  int requests = 0;
};

struct Window {
  CModelViewWindow* w;
  CTreeView* tree;
  ListModel* model;
  Window(int rows, bool show) {
    w = new CModelViewWindow(nullptr, "Bench");
    tree = new CTreeView(w, true);
    model = new ListModel(tree, rows);
    w->SetView(tree, true);
    w->SetDataModel(model);
    w->resize(600, 500);
    if (show) w->show();
  }
  ~Window() { delete w; }
};

void BM_Build30Windows(benchmark::State& state) {
  _App();
  QString line;
  {
    Window one(1000, false);
    qobject_cast<CTableHeader*>(one.tree->header())->GetUserConfigStr(line);
  }
  for (auto _ : state) {
    QMainWindow main;
    for (int i = 0; i < 30; ++i) {
      QDockWidget* dock = new QDockWidget(QString::number(i), &main);
      Window* w = new Window(1000, false);
      w->w->setParent(dock);
      dock->setWidget(w->w);
      main.addDockWidget(Qt::LeftDockWidgetArea, dock);
      CTableHeader* header = qobject_cast<CTableHeader*>(w->tree->header());
      header->ParseUserConfigStr(line);
      header->ApplyUserConfig();
      w->w = nullptr;  // the dock owns it now
      delete w;
    }
    main.show();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_Build30Windows)->Unit(benchmark::kMillisecond);

void BM_Build30PlainQt(benchmark::State& state) {
  _App();
  QByteArray headerState;
  for (auto _ : state) {
    QMainWindow main;
    for (int i = 0; i < 30; ++i) {
      QDockWidget* dock = new QDockWidget(QString::number(i), &main);
      dock->setObjectName(QString::number(i));
      QMainWindow* page = new QMainWindow(dock);
      QTreeView* tree = new QTreeView(page);
      QStandardItemModel* model = new QStandardItemModel(1000, 3, tree);
      for (int r = 0; r < 1000; ++r) model->setItem(r, 0, new QStandardItem(QStringLiteral("variable_%1").arg(r)));
      QSortFilterProxyModel* proxy = new QSortFilterProxyModel(tree);
      proxy->setSourceModel(model);
      tree->setModel(proxy);
      page->setCentralWidget(tree);
      dock->setWidget(page);
      main.addDockWidget(Qt::LeftDockWidgetArea, dock);
      if (headerState.isEmpty()) headerState = tree->header()->saveState();
      tree->header()->restoreState(headerState);
    }
    main.show();
    QByteArray s = main.saveState();
    main.restoreState(s);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_Build30PlainQt)->Unit(benchmark::kMillisecond);

// Argument 0: the model formats each name when asked (a QString::arg per
// row, most of the time); 1: the model holds its names.
void BM_ResizeColumnToContents(benchmark::State& state) {
  _App();
  Window w(100000, true);
  if (state.range(0)) w.model->HoldNames();
  for (auto _ : state) w.w->ResizeColumnToContents(0);
}
BENCHMARK(BM_ResizeColumnToContents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// QTreeView::resizeColumnToContents over the window's own model. The model
// answers the size-hint role for every item (a fixed width of 27 and the
// row height), so the delegate returns that answer and no text is read or
// measured: this is the cost of one role per row, not of sizing to the
// contents.
void BM_QtResizeColumnToContents(benchmark::State& state) {
  _App();
  Window w(100000, true);
  // Every row measured, as the window's own sizing does.
  w.tree->header()->setResizeContentsPrecision(-1);
  for (auto _ : state) w.tree->resizeColumnToContents(0);
}
BENCHMARK(BM_QtResizeColumnToContents)->Unit(benchmark::kMillisecond);

// Plain Qt sizing the same texts: a QTreeView over a QSortFilterProxyModel
// over a QStandardItemModel (no size hint in the model, so the delegate
// lays out every row's text in the view's font).
void BM_QtPlainResizeColumnToContents(benchmark::State& state) {
  _App();
  QTreeView tree;
  QStandardItemModel* model = new QStandardItemModel(100000, 3, &tree);
  for (int r = 0; r < 100000; ++r) {
    model->setItem(r, 0, new QStandardItem(QStringLiteral("variable_%1").arg(r)));
    model->setItem(r, 1, new QStandardItem(QString::number(r)));
    model->setItem(r, 2, new QStandardItem(QStringLiteral("unsigned int")));
  }
  QSortFilterProxyModel* proxy = new QSortFilterProxyModel(&tree);
  proxy->setSourceModel(model);
  tree.setModel(proxy);
  tree.header()->setResizeContentsPrecision(-1);
  tree.resize(600, 500);
  tree.show();
  QCoreApplication::processEvents();
  for (auto _ : state) tree.resizeColumnToContents(0);
}
BENCHMARK(BM_QtPlainResizeColumnToContents)->Unit(benchmark::kMillisecond);

// One stop: update states dropped, the visible rows requested, 50 values
// changed and marked, the viewport repainted.
void BM_StopWith50Changes(benchmark::State& state) {
  _App();
  Window w(10000, true);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    w.w->OnDeviceStepped(0);
    for (int i = 0; i < 50; ++i) w.model->values[i * 7] += 1;
    w.w->UpdateVisibleItems();
    w.model->EmitDataChanged(w.model->index(0, 0), w.model->index(349, 2));
    w.tree->viewport()->repaint();
  }
}
BENCHMARK(BM_StopWith50Changes)->Unit(benchmark::kMillisecond);

// A change reported for the last child of a parent walks on to the last
// row shown; in a list of 10,000 rows that is the whole list. Measured apart
// from the stop above.
void BM_MarkingWalkToLastRow(benchmark::State& state) {
  _App();
  Window w(10000, true);
  for (auto _ : state) w.w->OnDataChanged(w.tree->model()->index(0, 0), w.tree->model()->index(9999, 2));
}
BENCHMARK(BM_MarkingWalkToLastRow)->Unit(benchmark::kMillisecond);

void BM_ViewportRepaintBothBars(benchmark::State& state) {
  _App();
  Window w(100000, true);
  w.w->SetFilterBarVisible(true);
  w.w->SetValueBarVisible(true);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  for (auto _ : state) {
    w.tree->viewport()->repaint();
    w.w->filterHeader->repaint();
  }
}
BENCHMARK(BM_ViewportRepaintBothBars)->Unit(benchmark::kMillisecond);

void BM_ExportCsv100k(benchmark::State& state) {
  _App();
  Window w(100000, true);
  QTemporaryDir dir;
  QString error;
  for (auto _ : state) w.w->Export(dir.filePath("out.csv"), error);
}
BENCHMARK(BM_ExportCsv100k)->Unit(benchmark::kMillisecond);

// python3's csv.writer writing the same rows (level, name, value, type,
// every field quoted as the export quotes them); the time is the writer's
// own, without the interpreter's start.
void BM_ExportCsv100kPythonWriter(benchmark::State& state) {
  QTemporaryDir dir;
  const QString script =
      "import csv, sys, time\n"
      "t = time.perf_counter()\n"
      "with open(sys.argv[1], 'w', newline='') as f:\n"
      "    w = csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator='\\n')\n"
      "    w.writerow(['Level', 'Name', 'Value', 'Type'])\n"
      "    for i in range(100000):\n"
      "        w.writerow(['0', 'variable_%d' % i, str(i), 'unsigned int'])\n"
      "print(time.perf_counter() - t)\n";
  for (auto _ : state) {
    QProcess p;
    p.start("python3", {"-c", script, dir.filePath("py.csv")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
      state.SkipWithError("python3 did not run");
      return;
    }
    state.SetIterationTime(p.readAllStandardOutput().trimmed().toDouble());
  }
}
BENCHMARK(BM_ExportCsv100kPythonWriter)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
