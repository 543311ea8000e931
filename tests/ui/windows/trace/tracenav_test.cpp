// tracenav_test.cpp: the trace window as a text view, driven by real key and
// mouse events: cursor and anchor positions per key and click (tables), the
// go-to actions over functions and trace blocks (continuation blocks
// included), time references with the timeline's service slots faked, the
// context menu per trace source, and the export dialog run from the menu.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <vector>

#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/trace_hooks.h"
#include "fakeprogram.h"
#include "ui/windows/trace/tracewindow.h"
#include "common/command_recorder.h"
#include "common/services_guard.h"

// Readable positions in failure messages.
inline void PrintTo(const TRIPLE& p, std::ostream* o) {
  *o << "(" << p.section << ", " << p.row << ", " << p.column << ")";
}

namespace {

class TraceNav : public ::testing::Test {
 protected:
  void SetUp() override {
    // A device whose probe offers the trace buffer, chosen as the source:
    // the window shows its rows instead of the empty-window text.
    device = new CDevice(false);
    device->UpdateHWCapabilityFlags();
    APPVAR_Set(VAR_TRACE_SOURCE, 2);
    ITRACE_Init();
    ITRACE_SetLimit(1000000);
    fakeprog::pc = 0x36;
    ITVIEW_SetProgram(&fakeprog::program);
    window = new CInstTraceWindow(nullptr);
    QFont app = GUI_GetFont(FONT_APP), code = GUI_GetFont(FONT_ASM_CODE);
    window->SetFont(FONT_APP, app);
    window->SetFont(FONT_ASM_CODE, code);
    window->resize(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
  }
  void TearDown() override {
    delete window;
    delete device;
    ITVIEW_SetProgram(nullptr);
    ITRACE_Clear();
    APPVAR_ResetAll();
  }
  // A read after a halt; one shorter than asked continues the newest block.
  void Read(std::vector<U64> addrs, U32 asked = 200000) {
    window->OnDeviceReadInstTraceDone(asked, addrs.size(), 2, 1, addrs.data(), nullptr, 0);
    QApplication::processEvents();
  }
  CDevice* device = nullptr;
  CInstTraceWindow* window = nullptr;
};

// Sections of the fixture (the read is newest first; f = 16-byte function):
//   0: the halt row 0x36 | 1: 0x10 0x12 0x14 | 2: 0x20 0x22 | 3: 0x30 0x32 0x34
// Row 0 is a section's newest row; a larger section lies higher (older).
TEST_F(TraceNav, KeysMoveCursorAndAnchor) {
  Read({0x10, 0x12, 0x14, 0x20, 0x22, 0x30, 0x32, 0x34});
  ASSERT_EQ(ITVIEW_GetSectionCount(), 4);
  window->Canvas()->repaint();  // the timestamp column's width, as shown
  const auto len = [this](I32 s, I32 r) { return (I32)window->GetRowText(TRIPLE{s, r, 0}).length(); };
  ASSERT_GT(len(1, 0), 5);
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
  struct Case {
    const char* what;
    TRIPLE from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    TRIPLE cursor, anchor;  // anchor none: equal to the cursor
  } cases[] = {
      {"up: one row older", {1, 0, 2}, Qt::Key_Up, none, {1, 1, 2}, {}},
      {"up from the oldest row: its header", {1, 2, 2}, Qt::Key_Up, none, {1, -1, 2}, {}},
      {"up from a header: the next section's newest row", {1, -1, 2}, Qt::Key_Up, none, {2, 0, 2}, {}},
      {"up at the oldest position stays", {3, -1, 0}, Qt::Key_Up, none, {3, -1, 0}, {}},
      {"down from a header: its oldest row", {1, -1, 2}, Qt::Key_Down, none, {1, 2, 2}, {}},
      {"down from row 0: the newer section's header", {1, 0, 2}, Qt::Key_Down, none, {0, -1, 2}, {}},
      {"down at the newest row stays", {0, 0, 1}, Qt::Key_Down, none, {0, 0, 1}, {}},
      {"left: one column", {1, 0, 3}, Qt::Key_Left, none, {1, 0, 2}, {}},
      {"left at column 0: the end of the row above", {1, 0, 0}, Qt::Key_Left, none, {1, 1, len(1, 1)}, {}},
      {"right: one column", {1, 0, 1}, Qt::Key_Right, none, {1, 0, 2}, {}},
      {"right at the end: the row below at column 0", {1, 0, len(1, 0)}, Qt::Key_Right, none, {0, -1, 0}, {}},
      {"home", {1, 0, 3}, Qt::Key_Home, none, {1, 0, 0}, {}},
      {"end", {1, 0, 3}, Qt::Key_End, none, {1, 0, len(1, 0)}, {}},
      {"shift+up extends", {1, 0, 2}, Qt::Key_Up, shift, {1, 1, 2}, {1, 0, 2}},
      {"shift+end extends", {1, 0, 3}, Qt::Key_End, shift, {1, 0, len(1, 0)}, {1, 0, 3}},
      {"shift+down from a header selects to its oldest row", {1, -1, 0}, Qt::Key_Down, shift, {1, 2, 0}, {1, -1, 0}},
      {"ctrl+home: the oldest row", {1, 0, 3}, Qt::Key_Home, ctrl, {3, 2, 0}, {}},
      {"ctrl+home ignores shift", {1, 0, 3}, Qt::Key_Home, ctrl | shift, {3, 2, 0}, {}},
      {"ctrl+end: the halt row", {3, 1, 3}, Qt::Key_End, ctrl, {0, 0, 0}, {}},
      {"ctrl+up scrolls without moving", {1, 0, 3}, Qt::Key_Up, ctrl, {1, 0, 3}, {}},
      {"ctrl+a selects everything", {1, 0, 3}, Qt::Key_A, ctrl, {0, 0, len(0, 0)}, {3, -1, 0}},
      {"minus collapses to the header", {2, 1, 3}, Qt::Key_Minus, none, {2, -1, 0}, {}},
      {"plus on an expanded section does nothing", {2, 1, 3}, Qt::Key_Plus, none, {2, 1, 3}, {}},
  };
  for (const Case& c : cases) {
    window->ExpandAll();
    window->SelectItem(c.from);
    QTest::keyClick(window, c.key, c.mods);
    EXPECT_EQ(window->GetCursor(), c.cursor) << c.what;
    EXPECT_EQ(window->GetAnchor(), c.anchor.IsNone() ? c.cursor : c.anchor) << c.what;
  }
  // Over a collapsed section the cursor takes its header only; plus opens
  // it at its oldest row.
  window->ExpandAll();
  window->SelectItem(TRIPLE{2, 1, 0});
  QTest::keyClick(window, Qt::Key_Minus);
  window->SelectItem(TRIPLE{1, -1, 0});
  QTest::keyClick(window, Qt::Key_Up);
  EXPECT_EQ(window->GetCursor(), (TRIPLE{2, -1, 0}));
  QTest::keyClick(window, Qt::Key_Up);
  EXPECT_EQ(window->GetCursor(), (TRIPLE{3, 0, 0}));
  window->SelectItem(TRIPLE{2, -1, 0});
  QTest::keyClick(window, Qt::Key_Plus);
  EXPECT_EQ(window->GetCursor(), (TRIPLE{2, 1, 0}));
  EXPECT_TRUE(ITVIEW_GetSection(2)->expanded);
}

TEST_F(TraceNav, PageKeysKeepTheCursorAtItsScreenHeight) {
  std::vector<U64> addrs;
  for (int i = 0; i < 2000; ++i) addrs.push_back(0x100 + 2 * (i % 8));  // one long section
  Read(addrs);
  window->SelectItem(TRIPLE{1, 10, 0});
  QScrollBar* bar = window->VerticalBar();
  ASSERT_GT(bar->maximum(), 3 * bar->pageStep());
  QTest::keyClick(window, Qt::Key_PageUp);
  const TRIPLE once = window->GetCursor();
  const int y = window->GetRowRect(once.section, once.row).center().y();
  const int v = bar->value();
  QTest::keyClick(window, Qt::Key_PageUp);
  const TRIPLE twice = window->GetCursor();
  EXPECT_GT(twice.row, once.row);
  EXPECT_EQ(bar->value(), v + bar->pageStep());
  EXPECT_NEAR(window->GetRowRect(twice.section, twice.row).center().y(), y, window->LineHeight());
  QTest::keyClick(window, Qt::Key_PageDown);
  EXPECT_EQ(window->GetCursor().row, once.row);
  // Ctrl+Page Up: the topmost fully visible row; the view stays.
  const int before = bar->value();
  QTest::keyClick(window, Qt::Key_PageUp, Qt::ControlModifier);
  const QRect top = window->GetRowRect(window->GetCursor().section, window->GetCursor().row);
  EXPECT_GE(top.top(), 0);
  EXPECT_LT(top.top(), 2 * window->LineHeight() + ITVIEW_HeaderRowHeight());
  EXPECT_EQ(bar->value(), before);
}

TEST_F(TraceNav, MouseSelectsTogglesAndExtends) {
  Read({0x10, 0x12, 0x14, 0x20, 0x22, 0x30, 0x32, 0x34});
  window->Canvas()->repaint();
  QWidget* canvas = window->Canvas();
  const int cw = window->CharWidth();
  const auto rowPoint = [&](I32 s, I32 r, int column) {
    const QRect rr = window->GetRowRect(s, r);
    return QPoint(2 + cw * column + cw / 2, rr.center().y());
  };
  // A left click puts cursor and anchor on the row and column.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, rowPoint(1, 1, 4));
  EXPECT_EQ(window->GetCursor(), (TRIPLE{1, 1, 4}));
  EXPECT_EQ(window->GetAnchor(), (TRIPLE{1, 1, 4}));
  // Dragging moves the cursor only.
  QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, rowPoint(1, 1, 4));
  QMouseEvent move(QEvent::MouseMove, rowPoint(2, 0, 6), canvas->mapToGlobal(rowPoint(2, 0, 6)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &move);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, rowPoint(2, 0, 6));
  EXPECT_EQ(window->GetCursor(), (TRIPLE{2, 0, 6}));
  EXPECT_EQ(window->GetAnchor(), (TRIPLE{1, 1, 4}));
  // A right click inside the selection keeps it.
  QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, rowPoint(1, 2, 1));
  EXPECT_EQ(window->GetAnchor(), (TRIPLE{1, 1, 4}));
  EXPECT_EQ(window->GetCursor(), (TRIPLE{2, 0, 6}));
  // Without a selection a right click moves the cursor.
  window->UnselectAll();
  QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, rowPoint(3, 1, 2));
  EXPECT_EQ(window->GetCursor(), (TRIPLE{3, 1, 2}));
  // The expand box of a header toggles its section; a click beside it only
  // selects the header; a double click toggles.
  const QRect h2 = window->GetRowRect(2, -1);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(h2.left() + 4, h2.center().y()));
  EXPECT_FALSE(ITVIEW_GetSection(2)->expanded);
  EXPECT_EQ(window->GetCursor().section, 2);
  EXPECT_EQ(window->GetCursor().row, -1);
  const QRect h2c = window->GetRowRect(2, -1);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(h2c.left() + 80, h2c.center().y()));
  EXPECT_FALSE(ITVIEW_GetSection(2)->expanded);
  QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(h2c.left() + 80, h2c.center().y()));
  EXPECT_TRUE(ITVIEW_GetSection(2)->expanded);
  // Below the content: the halt row; the header of the last section above it.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, canvas->height() - 1));
  EXPECT_EQ(window->GetCursor().section, 0);
  EXPECT_EQ(window->GetCursor().row, 0);
  if (window->GetSectionRect(3).top() > 3) {
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 1));
    EXPECT_EQ(window->GetCursor().section, 3);
    EXPECT_EQ(window->GetCursor().row, -1);
  }
}

TEST_F(TraceNav, GotoFunctionWalksSectionBySection) {
  Read({0x10, 0x12, 0x14, 0x20, 0x22, 0x30, 0x32, 0x34});
  struct Step {
    bool top;  // First in Function, else Last in Function
    TRIPLE cursor;
  } steps[] = {
      {true, {1, 2, 0}},   // from (1, 0): its oldest row
      {true, {2, 1, 0}},   // then the older function's
      {true, {3, 2, 0}},
      {true, {3, 2, 0}},   // the oldest stays
      {false, {3, 0, 0}},  // its newest row
      {false, {2, 0, 0}},  // then the newer function's
      {false, {1, 0, 0}},
  };
  window->SelectItem(TRIPLE{1, 0, 5});
  int i = 0;
  for (const Step& s : steps) {
    (s.top ? window->actionITraceGotoFuncTop : window->actionITraceGotoFuncBottom)->trigger();
    EXPECT_EQ(window->GetCursor(), s.cursor) << "step " << i++;
  }
  // A collapsed section opens for the movement.
  window->CollapseAll();
  window->SelectItem(TRIPLE{2, -1, 0});
  window->OnActionGotoFuncTopTriggered();
  EXPECT_EQ(window->GetCursor(), (TRIPLE{2, 1, 0}));
  EXPECT_TRUE(ITVIEW_GetSection(2)->expanded);
}

TEST_F(TraceNav, GotoBlockCrossesContinuationBlocks) {
  // Two halts, each run longer than the sections one block holds: every
  // run is split into a block with its header and continuation blocks.
  const auto run = [](int n, U64 a, U64 b) {
    std::vector<U64> v;
    for (int i = 0; i < n; ++i) v.push_back(i % 2 ? a : b);
    return v;
  };
  Read(run(25000, 0x10, 0x20), 25000);
  Read(run(15000, 0x40, 0x50), 15000);
  std::vector<I32> heads;  // per run, from the newest: the block with the header
  for (I32 b = 0; b < ITVIEW_GetBlockCount(); ++b)
    if (ITVIEW_GetBlock(b)->kind != ITVIEW_KIND_CONTINUATION) heads.push_back(b);
  ASSERT_EQ(heads.size(), 2u);
  ASSERT_GT(heads[0], 0) << "the newest run is split";
  ASSERT_GT(heads[1], heads[0] + 1) << "the older run is split";
  const auto oldestOf = [](I32 b) {
    const ITVIEW_BLOCK* blk = ITVIEW_GetBlock(b);
    const I32 s = blk->firstSection + (I32)blk->sections.size() - 1;
    return TRIPLE{s, ITVIEW_GetSectionInstCount(s) - 1, 0};
  };
  const auto newestOf = [](I32 b) { return TRIPLE{ITVIEW_GetBlock(b)->firstSection, 0, 0}; };
  window->SelectItem(TRIPLE{0, 0, 0});
  window->OnActionGotoBlockTopTriggered();
  EXPECT_EQ(window->GetCursor(), oldestOf(heads[0])) << "the top of the newest run, across its splits";
  window->OnActionGotoBlockTopTriggered();
  EXPECT_EQ(window->GetCursor(), oldestOf(heads[1])) << "then the older run's top";
  window->OnActionGotoBlockBottomTriggered();
  EXPECT_EQ(window->GetCursor(), newestOf(heads[0] + 1)) << "the older run's newest row";
  window->OnActionGotoBlockBottomTriggered();
  EXPECT_EQ(window->GetCursor(), newestOf(0)) << "then the halt row";
  // Collapsed sections are reached at their headers.
  window->CollapseAll();
  window->SelectItem(TRIPLE{0, -1, 0});
  window->OnActionGotoBlockTopTriggered();
  TRIPLE top = oldestOf(heads[0]);
  top.row = -1;
  EXPECT_EQ(window->GetCursor(), top);
}

// The timeline's slots for the references: layout index k is at
// (100 - k) ns, so older rows are earlier.
std::vector<I64> g_refs;
I64 _FakeTime(bool* estimated, double storeIndex) {
  if (estimated) *estimated = false;
  return (I64)((99.0 - storeIndex) * 1000);
}
double _FakeIndex(I64 t) { return 99.0 - t / 1000.0; }
I32 _FakeAtOrBefore(I64 t) {
  I32 found = -1;
  for (size_t i = 0; i < g_refs.size(); ++i)
    if (g_refs[i] <= t) found = (I32)i;
  return found;
}
I64 _FakeRef(I32 i) { return g_refs.at((size_t)i); }
I32 _FakeRefCount() { return (I32)g_refs.size(); }
void _FakeToggle(I64 t, I64 tolerance) {
  for (size_t i = 0; i < g_refs.size(); ++i)
    if (std::llabs(g_refs[i] - t) <= tolerance) {
      g_refs.erase(g_refs.begin() + (long)i);
      return;
    }
  g_refs.push_back(t);
  std::sort(g_refs.begin(), g_refs.end());
}
void _FakeClear() { g_refs.clear(); }

TEST_F(TraceNav, TimeReferencesToggleJumpAndClear) {
  TRACEWIN_SERVICES services{};
  services.instTimePs = _FakeTime;
  services.instAtTimePs = _FakeIndex;
  services.findTimeRefAtOrBefore = _FakeAtOrBefore;
  services.timeRef = _FakeRef;
  services.timeRefCount = _FakeRefCount;
  services.toggleTimeRef = _FakeToggle;
  services.clearTimeRefs = _FakeClear;
  TEST_ServicesGuard<TRACEWIN_SERVICES> guard(TRACEWIN_SetServices, TRACEWIN_GetServices, services);
  g_refs.clear();
  Read({0x10, 0x12, 0x14, 0x20, 0x22, 0x30, 0x32, 0x34});
  int changed = 0;
  QObject::connect(window, &CWindow::TimeReferencesChanged, [&changed] { ++changed; });
  window->UpdateActions();
  EXPECT_FALSE(window->actionITraceClearTimeRefs->isVisible());
  EXPECT_FALSE(window->actionITraceGotoTimeRef->isVisible());
  // A reference on (3, 1): layout index 7, 93 ns.
  window->SelectItem(TRIPLE{3, 1, 0});
  window->actionITraceToggleTimeRef->trigger();
  ASSERT_EQ(g_refs, std::vector<I64>({93000}));
  EXPECT_GE(changed, 1);
  window->Canvas()->repaint();
  EXPECT_TRUE(window->GetRowText(TRIPLE{3, 1, 0}).contains(QStringLiteral("** REF **")));
  window->UpdateActions();
  EXPECT_TRUE(window->actionITraceClearTimeRefs->isVisible());
  EXPECT_TRUE(window->actionITraceGotoTimeRef->isVisible());
  // Go to: from a newer row the reference above it.
  window->SelectItem(TRIPLE{1, 0, 4});
  window->OnActionGotoTimeRefTriggered();
  EXPECT_EQ(window->GetCursor(), (TRIPLE{3, 1, 0}));
  // From an older row there is none at or before it: nothing moves.
  window->SelectItem(TRIPLE{3, 2, 0});
  window->OnActionGotoTimeRefTriggered();
  EXPECT_EQ(window->GetCursor(), (TRIPLE{3, 2, 0}));
  // Toggling the same row again removes it; a header toggles nothing.
  window->SelectItem(TRIPLE{3, 1, 0});
  window->OnActionToggleTimeRefTriggered();
  EXPECT_TRUE(g_refs.empty());
  window->SelectItem(TRIPLE{2, -1, 0});
  window->OnActionToggleTimeRefTriggered();
  EXPECT_TRUE(g_refs.empty());
  window->SelectItem(TRIPLE{2, 0, 0});
  window->OnActionToggleTimeRefTriggered();
  window->SelectItem(TRIPLE{1, 1, 0});
  window->OnActionToggleTimeRefTriggered();
  EXPECT_EQ(g_refs.size(), 2u);
  const int before = changed;
  window->OnActionClearAllTimeRefs();
  EXPECT_TRUE(g_refs.empty());
  EXPECT_EQ(changed, before + 1);
  window->UpdateActions();
  EXPECT_FALSE(window->actionITraceGotoTimeRef->isVisible());
}

// The context menu as built, its entries' texts in order ("-" a separator,
// "name >" a submenu followed by its entries, indented).
QStringList g_menuShown;
QString g_menuPick;  // an entry of the timestamp submenu to trigger
void _ListMenu(QMenu* menu, const QString& indent) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      g_menuShown << indent + "-";
    } else if (a->menu()) {
      g_menuShown << indent + a->text() + " >";
      _ListMenu(a->menu(), indent + "  ");
      if (!g_menuPick.isEmpty())
        for (QAction* sub : a->menu()->actions())
          if (sub->text() == g_menuPick) emit a->menu()->triggered(sub);  // as a click on it
    } else if (a->isVisible()) {
      g_menuShown << indent + a->text() + (a->isCheckable() && a->isChecked() ? " [x]" : "");
    }
  }
}
QAction* _RecordMenu(QMenu* menu, const QPoint&) {
  _ListMenu(menu, QString());
  return nullptr;
}

TEST_F(TraceNav, ContextMenuFollowsTheTraceSourceAndSelection) {
  Read({0x10, 0x12, 0x14, 0x20, 0x22});
  CPopupMenu::ExecHook = _RecordMenu;
  APPVAR_Set(PREF_TIMESTAMP_FORMAT, 1);
  const QStringList common = {"Toggle Re&ference", "-", "First in Func&tion", "Last in Fu&nction",
                              "First in Trace Blo&ck", "Last in Trace Bloc&k", "-", "E&xpand All", "C&ollapse All", "-",
                              "&Instruction Encodings", "Sync With Code [x]"};
  // The trace buffer counts instructions only: no timestamp submenu.
  g_menuShown.clear();
  window->SelectItem(TRIPLE{1, 0, 0});
  window->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_EQ(g_menuShown.mid(0, common.size()), common) << g_menuShown.join(" | ").toStdString();
  EXPECT_FALSE(g_menuShown.contains(QStringLiteral("Ti&mestamps >")));
  // Trace pins: the three formats, the current one checked; a pick sets the
  // preference.
  APPVAR_Set(VAR_TRACE_SOURCE, 1);
  g_menuShown.clear();
  window->OnContextMenuRequested(QPoint(10, 10));
  const int at = (int)g_menuShown.indexOf(QStringLiteral("Ti&mestamps >"));
  ASSERT_GE(at, 0) << g_menuShown.join(" | ").toStdString();
  EXPECT_EQ(g_menuShown.mid(at + 1, 3),
            QStringList({"  Instruction Count [x]", "  Cycles", "  Time"}));
  // The pick edits the preference as a command (the console echoes it).
  {
    TEST_CommandRecorder commands({CMD_EDIT_PREFERENCE});
    g_menuPick = QStringLiteral("Time");
    window->OnContextMenuRequested(QPoint(10, 10));
    g_menuPick.clear();
    ASSERT_EQ(commands.runs.size(), 1);
    EXPECT_EQ(commands.runs[0].id, (int)CMD_EDIT_PREFERENCE);
    EXPECT_EQ(commands.runs[0].args.value(1), QStringLiteral("Time"));
  }
  // A selection puts Copy first when the command exists; the reference
  // actions show once a reference exists (not here: no timeline).
  window->SelectItem(TRIPLE{1, 2, 3}, true);
  g_menuShown.clear();
  window->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_FALSE(g_menuShown.contains(QStringLiteral("Clear &All References")));
  // An empty window offers no menu.
  APPVAR_Set(VAR_TRACE_SOURCE, 3);
  g_menuShown.clear();
  window->OnContextMenuRequested(QPoint(10, 10));
  EXPECT_TRUE(g_menuShown.isEmpty());
  CPopupMenu::ExecHook = nullptr;
  // Without a window menu to hang it on, the submenu follows the source too.
  QMenu parent;
  for (I64 source : {0, 1, 3}) {
    APPVAR_Set(VAR_TRACE_SOURCE, source);
    EXPECT_NE(window->CreateTimestampMenu(&parent), nullptr) << source;
  }
  APPVAR_Set(VAR_TRACE_SOURCE, 2);
  EXPECT_EQ(window->CreateTimestampMenu(&parent), nullptr);
}

}  // namespace
