// The timeline window's menus and legends: the legend menus with and
// without a row under the pointer, scale factors, Show Only, Reset Colors and
// the colour dialog; which menu a right click opens; the mirror submenus;
// the zoom buttons; the code pane's trace window entry.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/input.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

I64 g_tlmNow = 1000;
I64 _TlmClock() { return g_tlmNow; }

class TlWindowMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    TLWIN_SetClock(_TlmClock);
    w = CTimelineWindow::Instance();
    w->UpdateTimer()->stop();
    w->resize(1000, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    TimelineUpdate = TIMELINE_UPDATE_STATE{};
    w->ui.comboBoxTimeScale->setCurrentIndex(0);
    w->ui.widgetDataLegend->show();
    w->SetDataExpressions({{"a", QColor(), 0, true}, {"b", QColor(), 0, true}, {"c", QColor(), 0, true}});
    Tick();
    QApplication::processEvents();
    // A legend takes its place a moment after its pane is first shown;
    // the tests aim the pointer at it, so it must stand still first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return w->ui.widgetDataLegend->pendingPosition == QPoint(-1, -1); }));
  }
  void TearDown() override {
    CPopupMenu::ExecHook = nullptr;
    GUI_ColorDialogHook = nullptr;
    w->SetDataExpressions({});
    Tick();
    // The next test, of this suite or another, starts without a window.
    delete w;
    w = nullptr;
    TLWIN_SetClock(nullptr);
  }
  void Tick() {
    g_tlmNow += 30;
    w->OnPeriodicUpdateTimeout();
  }
  // The global centre of a data legend row's colour button.
  QPoint RowPoint(int row) {
    QWidget* b = w->ui.layoutDataGraphNames->itemAtPosition(row, 0)->widget();
    return b->mapToGlobal(b->rect().center());
  }
  QCheckBox* Check(int row) {
    return qobject_cast<QCheckBox*>(w->ui.layoutDataGraphSelection->itemAt(row)->widget());
  }
  static QStringList Texts(const QMenu* m) {
    QStringList t;
    for (QAction* a : m->actions())
      if (!a->isSeparator() && a->isVisible()) t << a->text();
    return t;
  }
  static QMenu* Sub(const QMenu* m, const QString& title) {
    for (QAction* a : m->actions())
      if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
  }
  CTimelineWindow* w = nullptr;
};

TEST_F(TlWindowMenus, DataLegendMenuWithAndWithoutARow) {
  ASSERT_EQ(w->ui.layoutDataGraphSelection->count(), 3);
  w->contextMenuPos = RowPoint(1);
  QCursor::setPos(RowPoint(1));
  QMenu* m = w->BuildMenu(3);
  EXPECT_EQ(Texts(m), QStringList({"Show Only \"b\"", "Set Scale \"b\"", "&Show All", "&Hide All", "Set &Color...",
                                   "&Reset Colors"}));
  // "x 1" checked for a scale of 0.
  QMenu* scales = nullptr;
  for (QAction* a : m->actions())
    if (a->menu()) scales = a->menu();
  ASSERT_NE(scales, nullptr);
  ASSERT_EQ(scales->actions().size(), 24);
  for (QAction* a : scales->actions()) EXPECT_EQ(a->isChecked(), a->text() == "x 1") << a->text().toStdString();
  // "x 100 000 000 00": the scale and the label.
  scales->actions()[1]->trigger();
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 1).Scale, 1e10);
  QLabel* label = qobject_cast<QLabel*>(w->ui.layoutDataGraphNames->itemAtPosition(1, 1)->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "b * 1e+10");
  delete m;
  QApplication::processEvents();  // the rebuilt legend laid out

  // Below the last row: no row entries; the colour action does nothing.
  const QPoint below = w->ui.labelDrawPointsData->mapToGlobal(w->ui.labelDrawPointsData->rect().center());
  w->contextMenuPos = below;
  QCursor::setPos(below);
  m = w->BuildMenu(3);
  EXPECT_EQ(Texts(m), QStringList({"&Show All", "&Hide All", "Set &Color...", "&Reset Colors"}));
  delete m;
  int asked = 0;
  static int* askedPtr = &asked;
  GUI_ColorDialogHook = [](const QColor&) {
    ++*askedPtr;
    return QColor(Qt::red);
  };
  w->OnDataLegendMenuActionTriggered(w->ui.actionGraphWindowSetColor);
  EXPECT_EQ(asked, 0);
}

TEST_F(TlWindowMenus, ShowOnlyShowAllAndColours) {
  // Show Only on the third row: the others unchecked, the flags follow.
  w->contextMenuPos = RowPoint(2);
  w->OnDataLegendMenuActionTriggered(w->ui.actionGraphWindowShowGraph);
  EXPECT_FALSE(Check(0)->isChecked());
  EXPECT_FALSE(Check(1)->isChecked());
  EXPECT_TRUE(Check(2)->isChecked());
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 0).Shown, 0);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 2).Shown, 1);
  w->OnDataLegendMenuActionTriggered(w->ui.actionGraphWindowShowAll);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 0).Shown, 1);

  // The colour dialog: a chosen colour reaches the series and the button;
  // a cancelled one changes nothing.
  static QColor answer;
  GUI_ColorDialogHook = [](const QColor&) { return answer; };
  answer = QColor(10, 200, 30);
  w->contextMenuPos = RowPoint(0);
  w->OnDataLegendMenuActionTriggered(w->ui.actionGraphWindowSetColor);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 0).SeriesColor, QColor(10, 200, 30));
  QToolButton* b = qobject_cast<QToolButton*>(w->ui.layoutDataGraphNames->itemAtPosition(0, 0)->widget());
  const QImage icon = b->icon().pixmap(b->size()).toImage();
  EXPECT_EQ(QColor(icon.pixel(icon.width() / 2, icon.height() / 2)), QColor(10, 200, 30));
  answer = QColor();
  w->OnDataLegendMenuActionTriggered(w->ui.actionGraphWindowSetColor);
  EXPECT_EQ(GRAPH_GetSeries(TL_SOURCE_DATA, 0).SeriesColor, QColor(10, 200, 30));
  // Reset Colors: the defaults, and new buttons showing them.
  w->OnDataLegendMenuActionTriggered(w->ui.actionGraphWindowResetColors);
  const QColor kept = GRAPH_GetSeries(TL_SOURCE_DATA, 0).SeriesColor;
  EXPECT_TRUE(kept == QColor(Qt::transparent) || kept == GRAPH_GetDefaultColor(0)) << kept.name().toStdString();
  b = qobject_cast<QToolButton*>(w->ui.layoutDataGraphNames->itemAtPosition(0, 0)->widget());
  const QImage reset = b->icon().pixmap(b->size()).toImage();
  EXPECT_EQ(QColor(reset.pixel(reset.width() / 2, reset.height() / 2)), GRAPH_GetDefaultColor(0));
}

TEST_F(TlWindowMenus, ARightClickChoosesTheMenu) {
  static QStringList seen;
  CPopupMenu::ExecHook = [](QMenu* m, const QPoint&) -> QAction* {
    seen = Texts(m);
    return nullptr;
  };
  QApplication::setActiveWindow(w);
  // Over the data legend while the code painter has the focus.
  w->ui.timelinePainter->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([this] { return w->ui.timelinePainter->hasFocus(); }));
  QCursor::setPos(RowPoint(0));
  seen.clear();
  w->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(seen.contains("Show Only \"a\"")) << seen.join("|").toStdString();
  // Away from the legends: the focused pane's menu.
  QCursor::setPos(w->ui.timelinePainter->mapToGlobal(QPoint(900, 50)));
  seen.clear();
  w->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(seen.contains("Open Instruction Trace &Window")) << seen.join("|").toStdString();
  EXPECT_TRUE(seen.contains("Timestam&ps"));
  w->ui.graphPainterData->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([this] { return w->ui.graphPainterData->hasFocus(); }));
  // Left of the data legend, which stands at the pane's top right.
  QCursor::setPos(w->ui.graphPainterData->mapToGlobal(QPoint(100, w->ui.graphPainterData->height() - 10)));
  seen.clear();
  w->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(seen.contains("Open Sampling &Window")) << seen.join("|").toStdString();
  EXPECT_TRUE(seen.contains("Sampling Fre&quency"));
  EXPECT_FALSE(seen.contains("Timestam&ps"));
  // No painter focused and no legend under the pointer: no menu.
  w->ui.comboBoxTimeScale->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([this] { return w->ui.comboBoxTimeScale->hasFocus(); }));
  seen.clear();
  w->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(seen.isEmpty());
}

TEST_F(TlWindowMenus, MirrorSubmenusSetTheirComboBoxes) {
  QMenu* m = w->BuildMenu(1);
  struct CASE {
    const char* title;
    QComboBox* box;
    int pick;
  };
  const CASE cases[] = {{"Ti&me Scale", w->ui.comboBoxTimeScale, 5},
                        {"&Cursor", w->ui.comboBoxPinCursor, 3},
                        {"Show Time A&verage", w->ui.comboBoxAvgFilterTime, 2}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.title);
    QMenu* sub = Sub(m, c.title);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), c.box->count());
    EXPECT_TRUE(sub->actions()[c.box->currentIndex()]->isChecked());
    sub->actions()[c.pick]->trigger();
    EXPECT_EQ(c.box->currentIndex(), c.pick);
  }
  // "1000 Samples": the averaging length, the power graph rebuilt next tick.
  QMenu* avg = Sub(m, "Show &Average");
  ASSERT_NE(avg, nullptr);
  avg->actions()[3]->trigger();
  EXPECT_EQ(PowerAvgLen, 1000);
  EXPECT_EQ(GraphSeriesCount[TL_SOURCE_POWER], 0);
  Tick();
  EXPECT_EQ(GraphSeriesCount[TL_SOURCE_POWER], w->PowerModel()->columnCount() - 2);
  EXPECT_EQ(w->ui.layoutPowerGraphSelection->count(), GraphSeriesCount[TL_SOURCE_POWER]);
  delete m;
  w->ui.comboBoxAvgFilterLen->setCurrentIndex(0);
  w->ui.comboBoxAvgFilterTime->setCurrentIndex(0);
  w->ui.comboBoxPinCursor->setCurrentIndex(0);
}

TEST_F(TlWindowMenus, ZoomButtons) {
  QComboBox* c = w->ui.comboBoxTimeScale;
  struct CASE {
    int from;
    bool in;
    int to;
  };
  const CASE cases[] = {{33, false, 33}, {34, false, 33}, {0, true, 0}, {10, true, 9}, {10, false, 11}};
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.from);
    c->setCurrentIndex(k.from);
    k.in ? w->OnButtonZoomInClicked() : w->OnButtonZoomOutClicked();
    EXPECT_EQ(c->currentIndex(), k.to);
  }
  // Continuous: one slider step, the combo box stays.
  c->setCurrentIndex(TIME_SCALE_CONTINUOUS);
  const int before = w->ui.sliderTimeScale->value();
  w->OnButtonZoomOutClicked();
  EXPECT_EQ(c->currentIndex(), TIME_SCALE_CONTINUOUS);
  EXPECT_EQ(std::abs(w->ui.sliderTimeScale->value() - before), w->ui.sliderTimeScale->singleStep());
  c->setCurrentIndex(0);
}

}  // namespace
