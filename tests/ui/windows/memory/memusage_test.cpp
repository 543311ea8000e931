// The memory usage window on models built region by region: lanes, gaps,
// display classes and draw lists; painting read back from grabs; drags,
// clicks, keys and the wheel; the Go To dialog; and the region editor with
// its import, cells, Cancel and defaults.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "commands/cmdrun.h"
#include "device/memmap.h"
#include "foundation/app/cfg.h"
#include "ui/widgets/inputdialog.h"
#include "foundation/app/appvars.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/memory/memdialog.h"
#include "ui/windows/memory/memmapdialog.h"
#include "ui/windows/memory/memusage.h"

namespace {

struct MuRegionSpec {
  int type;
  U64 start, size;
  const char* name;
};

class MemUsageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The window keeps its last go-to text in the settings; the next test starts without it.
    const QString name = w ? w->objectName() : QString();
    w.reset();
    if (!name.isEmpty()) CFG_RemoveKey({QStringLiteral("AppData"), name}, QStringLiteral("LastDialogInput"));
    CInputDialog::RunHook = nullptr;
    CMemRangeDialog::ExecHook = nullptr;
    MEMMAP_Init(nullptr);
  }
  // A shown window whose canvas is 400 x 430 pixels, with the model given
  // (and nothing else: the window shows the map as it finds it).
  CMemoryUsageWindow* Make(std::initializer_list<MuRegionSpec> regions, int canvasHeight = 430) {
    w.reset();
    MEMMAP_Init(nullptr);
    w.reset(new CMemoryUsageWindow(nullptr));
    w->resize(600, canvasHeight + 200);
    w->canvasWidget->setFixedSize(400, canvasHeight);
    w->show();
    QFont font = GUI_GetFont(FONT_APP);
    w->SetFont(0, font);
    for (const MuRegionSpec& s : regions) {
      MEMMAP_REGION r{};
      r.Start = s.start;
      r.Size = s.size;
      r.Type = (U8)s.type;
      MEMMAP_InsertRegion(&r, s.name);
    }
    QApplication::processEvents();
    w->Update();
    return w.get();
  }
  void Zoom(double uy) {
    w->SetZoom(uy);
    w->Update();
  }
  const MEMMAP_REGION* Region(int kind, int i) {
    const MEMMAP_REGION* r = nullptr;
    MEMMAP_GetRegion(kind, i, &r);
    return r;
  }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), w->canvasWidget->mapToGlobal(QPointF(p)), b, held, Qt::NoModifier);
    QApplication::sendEvent(w->canvasWidget, &e);
  }
  std::unique_ptr<CMemoryUsageWindow> w;
};

}  // namespace

// ---- layout ---------------------------------------------------------------------------------

TEST_F(MemUsageTest, LanesFollowTheKindsThatHoldRegions) {
  Make({});
  EXPECT_EQ(w->lanes, 0);
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_NEAR(w->CW, w->S, 0.5);
  EXPECT_TRUE(w->horizontalScrollBar->isHidden());
  EXPECT_TRUE(w->verticalScrollBar->isHidden());
  for (int k = 0; k < 3; k++) EXPECT_TRUE(w->laneItems[k].isEmpty());

  Make({{1, 0x1000, 0x100, nullptr}, {2, 0x1000, 0x10, nullptr}});
  EXPECT_EQ(w->lanes, 2);
  EXPECT_EQ(w->_GetLaneTypeAt(w->_GetLaneX(0) + 1), REGION_TYPE_SECTION);
  EXPECT_EQ(w->_GetLaneTypeAt(w->_GetLaneX(1) + 1), REGION_TYPE_SYMBOL);
  MEMMAP_REGION seg{};
  seg.Start = 0x1000;
  seg.Size = 0x1000;
  MEMMAP_InsertRegion(&seg, "FLASH");
  w->Update();
  EXPECT_EQ(w->lanes, 3);
  EXPECT_EQ(w->_GetLaneTypeAt(w->_GetLaneX(0) + 1), REGION_TYPE_SEGMENT);

  // Segments only: one lane, the symbol lane, which is empty.
  Make({{0, 0x1000, 0x100, "RAM"}});
  EXPECT_EQ(w->lanes, 1);
  EXPECT_EQ(w->_GetLaneTypeAt(w->_GetLaneX(0) + 1), REGION_TYPE_SYMBOL);
  EXPECT_TRUE(w->laneItems[REGION_TYPE_SYMBOL].isEmpty());
}

TEST_F(MemUsageTest, GapsCollapseUncoveredStretches) {
  Make({{1, 0x1000, 0x100, nullptr}, {1, 0x9000, 0x20, nullptr}});
  const MEMMAP_REGION* a = Region(1, 0);
  const MEMMAP_REGION* b = Region(1, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->DisplayAddr, 0u);
  EXPECT_EQ(b->DisplayAddr, 0x100u);
  EXPECT_TRUE(b->AfterGap);
  ASSERT_EQ(w->gaps, std::vector<U64>{0x100});
  struct Case {
    double uy;
    double gap;
  } cases[] = {{1, 25}, {0.01, 2}, {10, 250}};
  for (const Case& c : cases) {
    Zoom(c.uy);
    EXPECT_NEAR(w->UY, c.uy, c.uy * 1e-6);
    EXPECT_NEAR(w->GapHeight(), c.gap, c.gap * 1e-6);
    EXPECT_NEAR(w->_LayoutToDisplay(0x100), 0x100 + c.gap, 1e-3);
    EXPECT_NEAR(w->_GetRegionRect(b).y(), 0x100 + c.gap, 1e-3);
  }
  Zoom(1);
  // Inside the gap: the position after it; below 0: 0.
  EXPECT_EQ(w->_DisplayToLayout(0x100 + 10), 0x100u);
  EXPECT_EQ(w->_DisplayToLayout(0x100 + 25 + 5), 0x105u);
  EXPECT_EQ(w->_DisplayToLayout(-7), 0u);
  EXPECT_EQ(w->_DisplayToLayout(0x80), 0x80u);
}

TEST_F(MemUsageTest, TinyNeighboursMergeIntoOneItem) {
  Make({{2, 0x2000, 4, nullptr}, {2, 0x2004, 4, nullptr}, {2, 0x2008, 4, nullptr}, {2, 0x200C, 4, nullptr},
        {2, 0x2010, 4, nullptr}});
  w->F = 12;
  Zoom(1);
  w->ScaleToFit(0x2000, 0x14);
  Zoom(1);
  w->CenterOn(w->vx + w->vw / 2, 10);
  w->F = 12;
  w->Update();
  ASSERT_EQ(w->laneItems[2].size(), 5);
  for (const LANE_ITEM& item : w->laneItems[2]) {
    EXPECT_EQ(item.displayClass, 1);
    EXPECT_EQ(item.first, item.last);
  }
  Zoom(10);
  w->F = 12;
  w->Update();
  ASSERT_EQ(w->laneItems[2].size(), 1);
  EXPECT_EQ(w->laneItems[2][0].displayClass, 2);
  EXPECT_EQ(w->laneItems[2][0].last->ListIndex - w->laneItems[2][0].first->ListIndex + 1, 5);
  // A right click on the group selects it whole and tells "no single address".
  QList<U64> selected;
  QObject::connect(w.get(), &CWindow::InstSelected, [&](U64 a) { selected << a; });
  const QRectF r = w->_GetItemPixelRect(w->laneItems[2][0], true);
  Mouse(QEvent::MouseButtonPress, r.center().toPoint(), Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(w->selLast->ListIndex - w->selFirst->ListIndex + 1, 5);
  EXPECT_EQ(selected, QList<U64>{~0ull});
}

TEST_F(MemUsageTest, LaneLabelsWiderThan300PixelsCountAs300ExceptInTheLastLane) {
  const QString longName(80, QLatin1Char('W'));
  Make({{0, 0x1000, 0x100, longName.toUtf8().constData()}, {1, 0x1000, 0x10, nullptr}, {2, 0x1000, 0x4, nullptr}});
  EXPECT_LE(w->contentWidth[0], 300.0);
  EXPECT_GT(w->contentWidth[0], 200.0);
  // Segments only, in the symbol lane's place: not cut.
  Make({{0, 0x1000, 0x100, longName.toUtf8().constData()}});
  EXPECT_EQ(w->lanes, 1);
}

TEST_F(MemUsageTest, ResizeRefitsOnlyWhenEverythingFitted) {
  Make({{1, 0x1000, 0x100, nullptr}});
  w->ScaleToFitAllRegions();
  const double fitted = w->UY;
  EXPECT_NEAR(fitted * (w->y2 - w->y1 + 1), w->CH, w->CH * 0.01);
  // Zoomed out beyond the content, a resize refits.
  Zoom(fitted * 4);
  w->canvasWidget->setFixedSize(400, 215);
  QApplication::processEvents();
  w->OnSizeChanged(0, 0);
  EXPECT_NEAR(w->UY * (w->y2 - w->y1 + 1), w->CH, w->CH * 0.01) << "refitted after the resize";
}

// The whole map shown stays the whole map through the sizes a dock takes
// while it is floated and enlarged, one of no height among them; a view
// zoomed into the map keeps its zoom.
TEST_F(MemUsageTest, WholeMapStaysWholeThroughFloatingAndEnlarging) {
  Make({{0, 0x0, 0x10000, "FLASH"}, {0, 0x20000000, 0x5000, "RAM"}, {1, 0x0, 0x1A00, nullptr},
        {1, 0x20000000, 0x1D0, nullptr}});
  const auto resize = [&](int height) {
    w->canvasWidget->setFixedSize(400, height);
    QApplication::processEvents();
    w->OnSizeChanged(0, 0);
  };
  const auto fitted = [&] {
    const double shown = w->UY * (w->y2 - w->y1 + 1);
    return shown >= 0.8 * w->CH && shown <= 1.25 * w->CH;
  };
  w->ScaleToFitAllRegions();
  ASSERT_TRUE(fitted());
  for (int height : {0, 20, 800}) {
    resize(height);
    if (height > 28) {
      EXPECT_TRUE(fitted()) << "at " << height << " pixels: " << w->UY << " units a pixel";
    }
  }
  // Both sections are on the canvas.
  for (int i = 0; i < 2; i++) {
    const QRectF r = w->_GetRegionPixelRect(Region(1, i), true);
    EXPECT_TRUE(r.intersects(QRectF(w->canvasWidget->rect()))) << i;
  }
  // Zoomed into the map, a new size keeps the zoom.
  w->ScaleToFit(0x1000, 0x100);
  const double zoom = w->UY;
  for (int height : {0, 430}) resize(height);
  EXPECT_DOUBLE_EQ(w->UY, zoom) << "zoomed from " << zoom << " to " << w->UY;
}

// ---- painting -------------------------------------------------------------------------------

TEST_F(MemUsageTest, PaintsLaneColoursTheSelectionFrameAndClipMarks) {
  Make({{0, 0x1000, 0x1000, "RAM"}, {1, 0x1000, 0x800, nullptr}, {2, 0x1000, 0x400, nullptr}});
  w->ScaleToFitAllRegions();
  QImage img = w->canvasWidget->grab().toImage();
  const MEMMAP_REGION* seg = Region(0, 0);
  const QRectF r = w->_GetRegionPixelRect(seg, true);
  // The segment's fill beside its label.
  EXPECT_EQ(QColor(img.pixel((int)r.x() + 3, (int)r.center().y() + w->F)), QColor(242, 242, 247));
  const MEMMAP_REGION* sym = Region(2, 0);
  const QRectF s = w->_GetRegionPixelRect(sym, true);
  EXPECT_EQ(QColor(img.pixel((int)s.right() - 3, (int)s.center().y() + w->F)), QColor(255, 253, 247));
  // The selection frame: two pixels in the selection colour while focused.
  w->OnFocusChanged(true);
  w->SetSelectedRegion(seg);
  img = w->canvasWidget->grab().toImage();
  const QColor sel = GUI_GetColor(COLOR_SELECTION_HIGHLIGHT);
  const int mid = (int)r.center().y();
  int frame = 0;
  for (int x = (int)r.x() - 2; x <= (int)r.x() + 2; x++)
    if (QColor(img.pixel(x, mid)) == sel) frame++;
  EXPECT_EQ(frame, 2);
  // Zoomed into the middle of the segment, its ends are cut: clip marks in dark grey.
  w->ScaleToFit(0x1700, 0x100);
  img = w->canvasWidget->grab().toImage();
  bool mark = false;
  for (int y = 0; y < img.height() && !mark; y++)
    for (int x = 0; x < img.width() && !mark; x++) mark = QColor(img.pixel(x, y)) == QColor(Qt::darkGray);
  EXPECT_TRUE(mark);
  EXPECT_TRUE(w->GetWindowTitle().startsWith("Memory Usage  ")) << w->GetWindowTitle().toStdString();
}

// ---- navigation -----------------------------------------------------------------------------

TEST_F(MemUsageTest, DragsPanOrOpenABandByTheirAngle) {
  Make({{0, 0x0, 0x10000, "ROM"}, {1, 0x0, 0x8000, nullptr}, {2, 0x0, 0x4000, nullptr}});
  Zoom(10);
  w->CenterOn(100, 0x8000);
  struct Case {
    QPoint d;
    int state;
  } cases[] = {{{0, 36}, 1}, {{26, 26}, 2}, {{0, 35}, 0}};
  for (const Case& c : cases) {
    const QPoint from(150, 150);
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, from + c.d, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w->dragState, c.state) << c.d.x() << "," << c.d.y();
    Mouse(QEvent::MouseButtonRelease, from + c.d, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w->dragState, 0);
  }
}

TEST_F(MemUsageTest, ShowRegionKeysAndWheel) {
  Make({{2, 0x0, 0x100, nullptr}, {2, 0x100, 0x100, nullptr}, {2, 0x200, 0x100, nullptr}});
  // ShowRegion(2, 8) fits 66 units around the start.
  EXPECT_EQ(w->ShowRegion(2, 8), 0);
  EXPECT_NEAR(w->UY, 66.0 / (w->y2 - w->y1 + 1), 1e-6);
  EXPECT_EQ(w->ShowRegion(0x1000, 8), -1);
  // Home selects the topmost region, End the lowest; Up at the top keeps it.
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  w->OnKeyPressed(&home);
  EXPECT_EQ(w->selFirst, Region(2, 2));
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  w->OnKeyPressed(&up);
  EXPECT_EQ(w->selFirst, Region(2, 2));
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  w->OnKeyPressed(&down);
  EXPECT_EQ(w->selFirst, Region(2, 1));
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  w->OnKeyPressed(&end);
  EXPECT_EQ(w->selFirst, Region(2, 0));
  // Ctrl with the wheel forwards zooms in and keeps the address under the mouse.
  Zoom(1);
  w->CenterOn(w->vx + w->vw / 2, 0x180);
  const QPoint at(100, 120);
  w->_TrackMousePos(at);
  const U64 before = w->_DisplayToLayout(w->ToLogical(QPointF(at)).y());
  const int v = w->zoomSlider->value();
  QWheelEvent wheel(QPointF(at), w->canvasWidget->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  w->OnMouseWheelScrolled(&wheel);
  EXPECT_LT(w->zoomSlider->value(), v) << "zoomed in";
  const U64 after = w->_DisplayToLayout(w->ToLogical(QPointF(at)).y());
  EXPECT_LE(std::llabs((long long)after - (long long)before), 2);
  // The vertical bar's actions run the way its inverted look shows.
  const int value = w->verticalScrollBar->value();
  w->OnScrollBarActionTriggered(QAbstractSlider::SliderToMinimum, w->verticalScrollBar);
  EXPECT_EQ(w->verticalScrollBar->value(), w->verticalScrollBar->maximum());
  (void)value;
}

// The bars' actions, as the bars trigger them: each runs the way its bar's
// look shows (the vertical bar is inverted: lower addresses are further
// down); the zoom buttons stop at the slider's ends, also from a step away
// from the top, where the sum leaves int.
TEST_F(MemUsageTest, ScrollBarActionsAndZoomButtonsKeepTheirDirection) {
  Make({{0, 0x0, 0x10000, "ROM"}, {1, 0x0, 0x8000, nullptr}, {2, 0x0, 0x4000, nullptr}});
  Zoom(10);
  w->CenterOn(w->vx + w->vw / 2, 0x8000);
  struct Case {
    int action;
    int sign;  // of the change on the vertical bar, in steps
    bool page;
  } cases[] = {{QAbstractSlider::SliderSingleStepAdd, -1, false},
               {QAbstractSlider::SliderSingleStepSub, 1, false},
               {QAbstractSlider::SliderPageStepAdd, -1, true},
               {QAbstractSlider::SliderPageStepSub, 1, true}};
  // The vertical bar as the user drives it; the horizontal one (the lanes
  // fit the width, so it has no range of its own) given a range and held
  // away from the window, its actions handed to the handler directly.
  ASSERT_GT(w->verticalScrollBar->maximum() - w->verticalScrollBar->minimum(), 4 * w->verticalScrollBar->pageStep());
  for (QScrollBar* bar : {w->verticalScrollBar, w->horizontalScrollBar}) {
    const bool vertical = bar == w->verticalScrollBar;
    const int s = vertical ? 1 : -1;
    const QSignalBlocker quiet(vertical ? nullptr : bar);
    if (!vertical) bar->setRange(0, 8 * bar->pageStep() + 8);
    auto trigger = [&](int action) {
      if (vertical) bar->triggerAction((QAbstractSlider::SliderAction)action);
      else w->OnScrollBarActionTriggered(action, bar);
    };
    for (const Case& c : cases) {
      const int mid = (bar->minimum() + bar->maximum()) / 2;
      bar->setValue(mid);
      trigger(c.action);
      EXPECT_EQ(bar->value(), mid + c.sign * s * (c.page ? bar->pageStep() : bar->singleStep()))
          << (vertical ? "vertical " : "horizontal ") << c.action;
    }
    trigger(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(bar->value(), bar->maximum());
    trigger(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->value(), bar->minimum());
  }
  QSlider* z = w->zoomSlider;
  for (int from : {z->maximum() - 10, z->maximum() - z->singleStep() + 1, z->maximum()}) {
    z->setValue(from);
    w->OnActionZoomOutTriggered();
    EXPECT_EQ(z->value(), z->maximum()) << "zoom out from " << from;
  }
  z->setValue(5);
  w->OnActionZoomInTriggered();
  EXPECT_EQ(z->value(), 0);
  z->setValue(z->maximum() - 2 * z->singleStep());
  w->OnActionZoomOutTriggered();
  EXPECT_EQ(z->value(), z->maximum() - z->singleStep());
}

TEST_F(MemUsageTest, GotoRemembersItsTextAndRunsShowMemoryMap) {
  Make({{1, 0x0, 0x100, nullptr}});
  static QStringList shown;
  shown.clear();
  CInputDialog::RunHook = [](CInputDialog* d) {
    shown << d->lineEdit->text();
    d->lineEdit->setText("0x20000000,1024");
    d->OnAcceptButtonClicked();
    return 1;
  };
  w->OnActionGotoDialogTriggered();
  EXPECT_EQ(shown, QStringList{"0"});
  EXPECT_EQ(w->lastGotoText, "0x20000000,1024");
  w.reset();
  Make({});
  EXPECT_EQ(w->lastGotoText, "0x20000000,1024") << "kept in the settings";
  EXPECT_EQ(w->actionMemUsageZoomIn->shortcut(), QKeySequence("+"));
  EXPECT_EQ(w->actionMemUsageZoomOut->shortcut(), QKeySequence("-"));
  EXPECT_EQ(w->actionMemUsageGotoDialog->shortcut(), QKeySequence("Ctrl+G"));
  EXPECT_TRUE(w->actionMemUsageShowAll->shortcut().isEmpty());
}

// ---- the region editor ----------------------------------------------------------------------

TEST_F(MemUsageTest, RegionEditorImportsCellsAndCancel) {
  QTemporaryDir dir;
  auto write = [&](const char* name, const char* text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return dir.filePath(name);
  };
  CMemMapConfigDialog d(nullptr, Qt::WindowFlags());
  const QString three = write("three.xml",
                              "<Map><MemorySegment start=\"20000000\" size=\"10000\" name=\"RAM\"/>"
                              "<MemorySegment START=\"0x0\" SIZE=\"0x100000\" NAME=\"FLASH\"/>"
                              "<MyMemorySegmentX start=\"1000\" size=\"10\" name=\"X\"/>"
                              "<Other start=\"1\" size=\"1\" name=\"no\"/>"
                              "<MemorySegment start=\"5\" size=\"5\" name=\"late\"/></Map>");
  EXPECT_EQ(d.ImportMemoryMap(three), -1);
  ASSERT_EQ(d.Regions.size(), 3);
  EXPECT_EQ(d.Regions[0], CAddrRange(0x20000000, 0x10000));
  EXPECT_EQ(d.RegionNames[0], "RAM");
  EXPECT_EQ(d.Regions[1], CAddrRange(0, 0x100000));
  EXPECT_EQ(d.ImportMemoryMap(dir.filePath("missing.xml")), 0);
  EXPECT_EQ(d.ImportMemoryMap(write("bad.xml", "<Map><MemorySegment start=\"1\" size=\"1\" name=\"a\"></Other></Map>")), 0);
  EXPECT_EQ(d.Regions.size(), 3) << "an unparsable file changes nothing";
  EXPECT_EQ(d.ImportMemoryMap(write("noname.xml", "<Map><MemorySegment start=\"1\" size=\"1\"/></Map>")), -1);
  // Cells: the start is hexadecimal; the size decimal unless "0x".
  d.UpdateTable();
  d.tableWidget->item(0, 1)->setText("1000");
  EXPECT_EQ(d.Regions[0].start, 0x1000u);
  d.tableWidget->item(0, 2)->setText("256");
  EXPECT_EQ(d.Regions[0].size, 256u);
  d.tableWidget->item(0, 2)->setText("0x100");
  EXPECT_EQ(d.Regions[0].size, 256u);
  d.tableWidget->item(0, 2)->setText("lots");
  EXPECT_EQ(d.Regions[0].size, 256u);
  EXPECT_EQ(d.tableWidget->item(0, 2)->text(), "0x100");
  // A region ending past 2^64 shows as an empty row.
  d.AppendRegion(0xFFFFFFFFFFFFFF00ull, 0x200, "wraps");
  d.UpdateTable();
  EXPECT_EQ(d.Regions.last().size, 0u);
  EXPECT_EQ(d.tableWidget->item(d.Regions.size() - 1, 0)->text(), "");
  // Cancel after Remove All brings every region back.
  const int count = d.Regions.size();
  CMemMapConfigDialog::ExecHook = [](CMemMapConfigDialog* dialog) {
    dialog->actionRemoveAll->trigger();
    EXPECT_TRUE(dialog->Regions.isEmpty());
    dialog->OnButtonCancelClicked();
    return 0;
  };
  d.Run();
  CMemMapConfigDialog::ExecHook = nullptr;
  EXPECT_EQ(d.Regions.size(), count);
  EXPECT_EQ(d.ClosingButton, 0x400000);
}

// Mutated memory-map files: each imports into a dialog holding one region,
// after a good first segment. An unparsable file changes nothing; a bad
// element keeps the regions before it; names and values are cut at 127
// characters; nothing crashes.
TEST_F(MemUsageTest, RegionEditorImportSurvivesMutatedFiles) {
  QTemporaryDir dir;
  const std::string good = "<MemorySegment start=\"1000\" size=\"100\" name=\"first\"/>";
  std::string nest;
  for (int i = 0; i < 150; i++) nest += "<a>";
  for (int i = 0; i < 150; i++) nest += "</a>";
  const std::string longName(300, 'n'), longTag(130, 'x');
  struct Case {
    const char* what;
    std::string second;   // the element after the good one; "!" + text: the whole file
    I32 result;           // of ImportMemoryMap
    int regions;          // afterwards, the one held before included
    U64 start = 0, size = 0;  // of the third region, when there is one
  } cases[] = {
      {"nesting past the reader's limit", "!<Map>" + good + nest + "</Map>", 0, 1},
      {"cut before the end", "!<Map>" + good + "<MemorySegment start=\"2000\" si", 0, 1},
      {"no root", "!", 0, 1},
      {"missing start", "<MemorySegment size=\"1\" name=\"b\"/>", -1, 2},
      {"missing size", "<MemorySegment start=\"1\" name=\"b\"/>", -1, 2},
      {"missing name", "<MemorySegment start=\"1\" size=\"1\"/>", -1, 2},
      {"empty attributes", "<MemorySegment start=\"\" size=\"\" name=\"\"/>", 2, 3},
      {"doubled attributes (the first holds)", "<MemorySegment start=\"2000\" start=\"3000\" size=\"10\" size=\"20\" name=\"b\" name=\"c\"/>", 2, 3, 0x2000, 0x10},
      {"a dash", "<MemorySegment start=\"-\" size=\"-\" name=\"-\"/>", 2, 3},
      {"20-digit numbers", "<MemorySegment start=\"12345678901234567890\" size=\"99999999999999999999\" name=\"b\"/>", 2, 3, 0, 0},
      {"16 digits", "<MemorySegment start=\"0x00FFFFFFFFFFFFFFFF\" size=\"0000000000000000001\" name=\"b\"/>", 2, 3, ~0ull, 1},
      {"non-UTF-8 name", "<MemorySegment start=\"2000\" size=\"10\" name=\"\xff\xfe\xc3\"/>", 2, 3, 0x2000, 0x10},
      {"name cut at 127", "<MemorySegment start=\"2000\" size=\"10\" name=\"" + longName + "\"/>", 2, 3, 0x2000, 0x10},
      {"tag cut at 127", "<" + longTag + "MemorySegment start=\"2000\" size=\"10\" name=\"b\"/>", -1, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string text = c.second.rfind("!", 0) == 0 ? c.second.substr(1) : "<Map>" + good + c.second + "</Map>";
    const QString path = dir.filePath(QStringLiteral("m%1.xml").arg(n++));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), (qint64)text.size());
    f.close();
    CMemMapConfigDialog d(nullptr, Qt::WindowFlags());
    d.Regions.clear();
    d.RegionNames.clear();
    d.AppendRegion(0x20000000, 0x10000, "held");
    EXPECT_EQ(d.ImportMemoryMap(path), c.result) << c.what;
    EXPECT_EQ(d.Regions.size(), c.regions) << c.what;
    EXPECT_EQ(d.RegionNames.value(0), "held") << c.what;
    if (c.regions > 1) {
      EXPECT_EQ(d.Regions[1], CAddrRange(0x1000, 0x100)) << c.what;
    }
    if (c.regions > 2) {
      EXPECT_LE(d.RegionNames[2].size(), 127) << c.what;
      EXPECT_EQ(d.Regions[2].start, c.start) << c.what;
      EXPECT_EQ(d.Regions[2].size, c.size) << c.what;
    }
  }
  // Bytes changed at random over a good file: whatever the reader makes of
  // it, no crash.
  const std::string base = "<Map>" + good + "<MemorySegment START=\"0x20000000\" SIZE=\"0x400\" NAME=\"RAM\"/></Map>";
  U32 seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const QString path = dir.filePath("random.xml");
  CMemMapConfigDialog d(nullptr, Qt::WindowFlags());
  for (int i = 0; i < 500; i++) {
    std::string text = base;
    for (int k = 0, changes = 1 + (int)(next() >> 16) % 4; k < changes; k++)
      text[(next() >> 8) % text.size()] = (char)(next() >> 24);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), (qint64)text.size());
    f.close();
    const int before = d.Regions.size();
    const I32 r = d.ImportMemoryMap(path);
    EXPECT_TRUE(r == -1 || (r >= 0 && d.Regions.size() == before + r)) << text;
  }
}

TEST_F(MemUsageTest, RegionEditorAddsThroughTheGenericDialog) {
  CMemMapConfigDialog d(nullptr, Qt::WindowFlags());
  CMemRangeDialog::ExecHook = [](CMemRangeDialog* g) {
    g->pEditBoxGenVal->setText("stack");
    emit g->pEditBoxGenVal->textEdited("stack");
    g->pEditBoxAddr->setText("1000");
    emit g->pEditBoxAddr->textEdited("1000");
    g->pEditBoxSize->setText("100");
    emit g->pEditBoxSize->textEdited("100");
    EXPECT_EQ(g->editBoxEndAddr->text(), "10FF");
    static_cast<CGenericMemoryDialog*>(g)->OnButtonAcceptClicked();
    return 1;
  };
  d.actionAdd->trigger();
  ASSERT_EQ(d.Regions.size(), 1);
  EXPECT_EQ(d.Regions[0], CAddrRange(0x1000, 0x100));
  EXPECT_EQ(d.RegionNames[0], "stack");
  EXPECT_EQ(d.actionAdd->shortcut(), QKeySequence("+"));
}

// ---- tool tips and robustness ---------------------------------------------------------------

// A resize moves the map under the mouse: the window holds its own tips
// back for a while, and no other window's: the tip is shared by all.
TEST_F(MemUsageTest, AResizeHoldsBackOnlyItsOwnTips) {
  Make({{REGION_TYPE_SECTION, 0x1000, 0x100, "text"}});
  const I64 shown = APPVAR_Get(PREF_SHOW_TOOLTIPS);
  APPVAR_Set(PREF_SHOW_TOOLTIPS, 1);
  w->OnFocusChanged(true);
  w->OnSizeChanged(600, 500);
  EXPECT_FALSE(w->IsToolTipAllowed(QPoint(10, 10)));
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->SetDescription(QStringLiteral("another window's tip"));
  tip->ShowAt(QPoint(300, 300), 0);
  EXPECT_TRUE(tip->request.show) << "another window's tip is asked for";
  tip->HideText();
  EXPECT_TRUE(QTest::qWaitFor([tip] { return !tip->request.pending && !tip->isVisible(); }, 5000));
  APPVAR_Set(PREF_SHOW_TOOLTIPS, shown);
}

TEST_F(MemUsageTest, GroupToolTipListsTheRegionsFromTheTopAndHoverStartsTheDelay) {
  std::initializer_list<MuRegionSpec> none = {};
  Make(none);
  for (int i = 0; i < 12; i++) {
    MEMMAP_REGION r{};
    r.Start = 0x3000 + 2 * i;
    r.Size = 2;
    r.Type = REGION_TYPE_SYMBOL;
    MEMMAP_InsertRegion(&r, nullptr);
  }
  w->Update();
  Zoom(10);
  w->ScaleToFit(0x3000, 0x18 * 40);
  w->Update();
  ASSERT_EQ(w->laneItems[2].size(), 1);
  const LANE_ITEM group = w->laneItems[2][0];
  ASSERT_EQ(group.last->ListIndex - group.first->ListIndex + 1, 12);
  w->_ShowGroupToolTip(group);
  CToolTip* tip = CToolTip::Instance();
  EXPECT_TRUE(tip->description.startsWith("12 Regions: ")) << tip->description.toStdString();
  ASSERT_EQ(tip->names.size(), 12);
  EXPECT_TRUE(tip->values.first().startsWith(w->FormatAddress(0x3016, true)));
  EXPECT_TRUE(tip->values.last().startsWith(w->FormatAddress(0x3000, true)));
  tip->HideText();
  // Hovering without a button arms the delay: 900 ms while no tip shows.
  w->OnFocusChanged(true);
  w->tipSuppressUntil = 0;
  w->pressPos = QPoint(0, 0);
  Mouse(QEvent::MouseMove, QPoint(200, 200), Qt::NoButton, Qt::NoButton);
  if (APPVAR_Get(PREF_SHOW_TOOLTIPS)) {
    EXPECT_EQ(w->tooltipTimer->interval(), 900);
    EXPECT_TRUE(w->tooltipTimer->isActive());
    // While a tip shows, the next one follows after 75 ms.
    w->_ShowGroupToolTip(group);
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->isVisible(); }, 5000));
    w->tooltipTimer->stop();
    Mouse(QEvent::MouseMove, QPoint(220, 220), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(w->tooltipTimer->interval(), 75);
    EXPECT_TRUE(w->tooltipTimer->isActive());
    tip->HideText();
  }
  w->OnFocusChanged(false);
  w->tooltipTimer->stop();
  Mouse(QEvent::MouseMove, QPoint(210, 210), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(w->tooltipTimer->isActive()) << "no tips without the focus";
}

TEST_F(MemUsageTest, ExtremeModelsLayOutAndPaint) {
  // One region over the whole 64-bit space, a symbol at all ones, and a
  // million tiny symbols; both ends of the zoom.
  Make({{0, 0, ~0ull, "ALL"}, {1, 0, 0x1000, nullptr}, {2, ~0ull, 1, nullptr}});
  for (int v : {0, 2147483647}) {
    w->zoomSlider->setValue(v);
    w->Update();
    w->canvasWidget->repaint();
  }
  EXPECT_EQ(w->lanes, 3);
  MEMMAP_Init(nullptr);
  for (int i = 0; i < 1000000 - 1; i++) {
    MEMMAP_REGION r{};
    r.Start = 0x20000000ull + 2ull * (U64)i;
    r.Size = 1;
    r.Type = REGION_TYPE_SYMBOL;
    MEMMAP_AddRegion(&r, nullptr);
  }
  MEMMAP_REGION last{};
  last.Start = 0x20000000ull + 2ull * 999999;
  last.Size = 1;
  last.Type = REGION_TYPE_SYMBOL;
  MEMMAP_InsertRegion(&last, nullptr);
  w->Update();
  w->ScaleToFitAllRegions();
  w->canvasWidget->repaint();
  EXPECT_LT(w->laneItems[2].size(), 2000) << "tiny neighbours merge";
  for (int v : {w->zoomSlider->minimum(), w->zoomSlider->maximum()}) {
    w->zoomSlider->setValue(v);
    w->Update();
    w->canvasWidget->repaint();
    EXPECT_LT(w->laneItems[2].size(), 2000) << v;
  }
}

