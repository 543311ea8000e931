// modelview_fixture.h: a model-view window over a TestTreeModel, shown as a
// top-level window, for the model-view tests.
#pragma once

#include <QHeaderView>
#include <QTest>
#include "ui/framework/modelview.h"
#include "ui/framework/modelview_testenv.h"
#include "ui/framework/modelview_testmodel.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/treeview.h"

// Records what the derived windows would be told.
// No meta-object of its own: it adds no signal or slot.
class TestModelViewWindow : public CModelViewWindow {
 public:
  TestModelViewWindow(const QString& name) : CModelViewWindow(nullptr, name) {}
  // Records first, then lets the base class act. Persistent indexes follow their item when rows
  // move.
  void OnItemClicked(const QModelIndex& index) override {
    clicked << QPersistentModelIndex(index);
    CModelViewWindow::OnItemClicked(index);
  }
  // Recorded only; the base class handling does not run.
  void OnItemActivated(const QModelIndex& index) override { activated << QPersistentModelIndex(index); }
  // An unset hook is skipped, since calling an empty std::function throws.
  void Init() override { ++inits; if (onInit) onInit(); }
  void Clear() override { ++clears; CModelViewWindow::Clear(); }
  bool IsPlainList() const override { return plainList; }
  void UpdateVisibleItems() override { ++visibleUpdates; CModelViewWindow::UpdateVisibleItems(); }
  void OnContextMenuRequested(QPoint point) override { itemMenus << point; }

  QList<QPersistentModelIndex> clicked;
  QList<QPersistentModelIndex> activated;
  QList<QPoint> itemMenus;
  int inits = 0;
  int clears = 0;
  int visibleUpdates = 0;
  bool plainList = false;
  std::function<void()> onInit;
};

struct MV_Fixture {
  TestModelViewWindow* w;
  CTreeView* tree;
  TestTreeModel* model;

  // A top of 0 gives an empty model for tests that add their own nodes.
  explicit MV_Fixture(int top = 5, int children = 3, int depth = 2, bool withFilterHeader = true,
                      const QStringList& titles = {"Name", "Value"}, const QString& name = "Test Window") {
    MV_App();
    w = new TestModelViewWindow(name);
    tree = new CTreeView(w, true);
    model = new TestTreeModel(tree, titles);
    w->SetView(tree, withFilterHeader);
    w->SetDataModel(model);
    // Rows are generated after the model is attached, so the window sees them arrive.
    model->Generate(top, children, depth);
    w->resize(500, 400);
    w->show();
    (void)QTest::qWaitForWindowExposed(w);
    // Keeps the event loop running a little longer, so queued work and short timers can finish
    // before the test body starts.
    QTest::qWait(30);
  }
  // Only the window is deleted here; tree and model must not be deleted by a test.
  ~MV_Fixture() { delete w; }
  // The index belongs to the view's model, in the view's sort order. An index of the test model
  // has to go through MapFromSource first.
  QModelIndex View(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const {
    return tree->model()->index(row, column, parent);
  }
};
