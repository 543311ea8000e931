// The call stack window over frames the test puts into the call stack, with
// no target and no program: row order of the two layouts, the stop reason
// drawn across its row, the selected frame's arrow, and what a click on a
// row emits with and without the focus.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/services_guard.h"
#include "core/callstack.h"
#include "frames.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/core/callstackwindow.h"

namespace {

CCallFrame Frame(U32 index, U64 pc, U64 sp) { return TestFrame(index, pc, sp, 8); }

class CallStackWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    APPVAR_Set(PREF_CALLSTACK_LAYOUT, 0);
    w = CCallStackWindow::Instance(nullptr);
    w->SetPreference(PREF_CALLSTACK_LAYOUT, 0);  // the one window of the run may show another layout
    w->resize(500, 300);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->size() == QSize(500, 300); }));  // a test may have resized it
    CCallStack* stack = CCallStack::Instance();
    stack->Frames = {Frame(0, 0x100, 0x20000FE0), Frame(1, 0x200, 0x20000FE8), Frame(2, 0x300, 0x20000FF0)};
    stack->MaxFrameSize = 8;
    // "return address out of range: 0x..." is wider than a narrow column.
    stack->StopReason = 1;
    stack->SelectedFrame = 0;
    w->UpdateFrames();
    ASSERT_EQ(w->GetView()->model()->rowCount(), 4);  // three frames and the stop reason
  }
  void TearDown() override {
    APPVAR_Set(PREF_CALLSTACK_LAYOUT, 0);
    w->SetPreference(PREF_CALLSTACK_LAYOUT, 0);
    w->GetView()->header()->setStretchLastSection(true);
    w->Clear();
    CCallStack::Instance()->StopReason = 0;
    w->focused = false;
  }
  // Source rows top to bottom as the view shows them.
  std::vector<int> ShownRows() const {
    std::vector<int> rows;
    QAbstractItemModel* shown = w->GetView()->model();
    for (int r = 0; r < shown->rowCount(); r++) rows.push_back(w->MapToSource(shown->index(r, 0)).row());
    return rows;
  }
  QModelIndex ShownIndex(int sourceRow, int column) const {
    return w->MapFromSource(w->GetModel()->index(sourceRow, column));
  }
  CCallStackWindow* w = nullptr;
};

TEST_F(CallStackWindowTest, LayoutsPutTheStopReasonLastOrFirst) {
  EXPECT_EQ(ShownRows(), (std::vector<int>{0, 1, 2, 3}));
  w->UpdateActions();
  EXPECT_TRUE(w->actionCallstackCurrFrameOnTop->isChecked());
  APPVAR_Set(PREF_CALLSTACK_LAYOUT, 1);
  w->SetPreference(PREF_CALLSTACK_LAYOUT, 1);
  EXPECT_EQ(ShownRows(), (std::vector<int>{3, 2, 1, 0}));
  w->UpdateActions();
  EXPECT_FALSE(w->actionCallstackCurrFrameOnTop->isChecked());
  // A deeper stack keeps layout 1 and the view at its bottom.
  w->resize(500, 120);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->height() == 120; }));
  CCallStack* stack = CCallStack::Instance();
  for (U32 i = 3; i < 40; i++) stack->Frames.append(Frame(i, 0x100 + i * 0x10, 0x20000FF0 + i * 8));
  w->UpdateFrames();
  EXPECT_EQ(ShownRows().front(), stack->Frames.size());
  EXPECT_EQ(ShownRows().back(), 0);
  QScrollBar* bar = w->GetView()->verticalScrollBar();
  (void)QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); });  // the view lays the rows out
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  APPVAR_Set(PREF_CALLSTACK_LAYOUT, 0);
  w->SetPreference(PREF_CALLSTACK_LAYOUT, 0);
  EXPECT_EQ(ShownRows().front(), 0);
  EXPECT_EQ(ShownRows().back(), stack->Frames.size());
}

TEST_F(CallStackWindowTest, StopReasonIsDrawnAcrossTheRow) {
  QHeaderView* header = w->GetView()->header();
  header->setStretchLastSection(false);
  header->resizeSection(CALLSTACK_COL_FUNCTION, 24);
  header->resizeSection(CALLSTACK_COL_FRAME, 300);
  // The grab paints the view as the resized sections place it.
  const QImage image = w->GetView()->viewport()->grab().toImage();
  // Pixels other than the background: text.
  auto inked = [&image](QRect r) {
    r &= image.rect();
    const QRgb background = image.pixel(r.right() - 1, r.center().y());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y++)
      for (int x = r.left(); x <= r.right(); x++) n += image.pixel(x, y) != background;
    return n;
  };
  const QRect reason = w->GetView()->visualRect(ShownIndex(3, CALLSTACK_COL_FRAME));
  ASSERT_TRUE(reason.isValid());
  // The cell itself is empty: what shows there is the reason's text.
  ASSERT_TRUE(w->GetModel()->data(w->GetModel()->index(3, CALLSTACK_COL_FRAME)).toString().isEmpty());
  EXPECT_GT(inked(reason.adjusted(0, 1, -4, -1)), 20);
}

TEST_F(CallStackWindowTest, SelectedFrameCarriesTheArrow) {
  auto icon = [this](int row) {
    return w->GetModel()->data(w->GetModel()->index(row, CALLSTACK_COL_FUNCTION), Qt::DecorationRole);
  };
  const qint64 pc = GUI_GetPixmap(QStringLiteral("arrow-pc.png"), true).cacheKey();
  const qint64 outer = GUI_GetPixmap(QStringLiteral("arrow-pc-yellow.png"), true).cacheKey();
  EXPECT_EQ(icon(0).value<QPixmap>().cacheKey(), pc);
  EXPECT_FALSE(icon(1).isValid());
  w->SelectFrameRow(1, true);
  EXPECT_FALSE(icon(0).isValid());
  EXPECT_EQ(icon(1).value<QPixmap>().cacheKey(), outer);
  EXPECT_EQ(w->MapToSource(w->GetView()->currentIndex()).row(), 1);
  // Columns other than the function have none; the stop-reason row neither.
  EXPECT_FALSE(w->GetModel()->data(w->GetModel()->index(1, CALLSTACK_COL_PC), Qt::DecorationRole).isValid());
  EXPECT_FALSE(icon(3).isValid());
  // The stop-reason row cannot be selected.
  w->SelectFrameRow(4, true);
  EXPECT_EQ(CCallStack::Instance()->SelectedFrame, 1);
}

TEST_F(CallStackWindowTest, ClicksEmitALocationOnlyWithTheFocus) {
  QSignalSpy inst(w, &CWindow::InstSelected);
  QSignalSpy src(w, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
  w->focused = false;
  w->OnItemClicked(ShownIndex(1, CALLSTACK_COL_PC));
  EXPECT_EQ(inst.count() + src.count(), 0);
  w->focused = true;
  w->OnItemClicked(ShownIndex(1, CALLSTACK_COL_PC));
  // No program: no source location, the frame's address.
  ASSERT_EQ(inst.count(), 1);
  EXPECT_EQ(inst.takeFirst().at(0).toULongLong(), 0x200u);
  // The stop-reason row hands the current item back to the selected frame.
  CCallStack::Instance()->SelectedFrame = 2;
  w->OnItemClicked(ShownIndex(3, CALLSTACK_COL_PC));
  EXPECT_EQ(w->MapToSource(w->GetView()->currentIndex()), w->GetModel()->index(2, CALLSTACK_COL_PC));
  EXPECT_EQ(inst.count() + src.count(), 0);
}

// An export's Level field numbers the frames as the window lists them, in
// either layout; the stop reason's row has none.
TEST_F(CallStackWindowTest, ExportNumbersTheFrames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("stack.csv");
  const struct {
    int layout;
    QStringList levels;
  } cases[] = {{0, {"0", "1", "2", ""}}, {1, {"", "2", "1", "0"}}};
  for (const auto& c : cases) {
    APPVAR_Set(PREF_CALLSTACK_LAYOUT, c.layout);
    w->SetPreference(PREF_CALLSTACK_LAYOUT, c.layout);
    QString error;
    ASSERT_TRUE(w->Export(path, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList levels;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); i++) levels << lines[i].section(',', 0, 0);
    EXPECT_EQ(levels, c.levels) << "layout " << c.layout;
  }
}

// A halt's update that comes once the target runs again (a run has left
// that halt) unwinds nothing: the stack shown stays, and what an unwind
// still under way had found is neither continued nor shown as this stack.
TEST_F(CallStackWindowTest, AnUpdateWhileRunningLeavesTheStackAlone) {
  static const CALLSTACK_SERVICES running = {nullptr, nullptr, nullptr, nullptr, [] { return true; }};
  TEST_ServicesGuard<CALLSTACK_SERVICES> services(CALLSTACK_SetServices, running);
  CCallStack* stack = CCallStack::Instance();
  const QList<CCallFrame> shown = stack->Frames;
  CCallFrame partial = Frame(0, 0x400, 0x20000F00);
  partial.StackId = 1;
  stack->Secondary->Frames = {partial};
  QSignalSpy complete(stack, &CCallStack::UnwindComplete);
  w->Update(0x100, 0);
  // Nothing is read: an unwind would have completed within the call.
  EXPECT_EQ(complete.count(), 0);
  ASSERT_EQ(stack->Frames.size(), shown.size());
  for (int i = 0; i < shown.size(); i++) EXPECT_EQ(stack->Frames[i].PC, shown[i].PC) << "frame " << i;
  stack->Secondary->ClearFrames();
}

}  // namespace
