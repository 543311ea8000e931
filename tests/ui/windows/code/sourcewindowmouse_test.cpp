// sourcewindowmouse_test.cpp: the source window's mouse, header bar, view
// settings and tool tips on the demo and C++ programs: the drag of a
// selected word, Ctrl with the wheel, navigation points, the header bar's
// hot zone and its choices, preference and font effects, and which tool tip
// a resting mouse gets.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include "code_fixture.h"
#include "ui/windows/code/sourceheaderbar.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "ui/widgets/fontsizewidget.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcemouse.h"
#include "ui/windows/code/sourcewindow.h"
#include "common/services_guard.h"

using namespace codetest;

namespace {

CSourceWindow* _MouseWindow() {
  CSourceWindow* w = CSourceWindow::Instance();
  if (!w->isVisible()) {
    w->resize(900, 600);
    w->show();
    QApplication::processEvents();
  }
  return w;
}

QString _PathEnding(const char* suffix) {
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith(suffix)) return p;
  return QString();
}

I32 _MouseRowWith(CSourceEditor* e, const QString& pattern) {
  for (I32 r = 0; r < e->GetRowCount(); ++r)
    if (e->GetRow(r).Text().toString().contains(pattern)) return r;
  return -1;
}

// The text position of a word in a row and the canvas point in its middle
// (the row scrolled into view first).
QPoint _PointOf(CSourceEditor* e, I32 row, const QString& word, QPoint* textPos = nullptr) {
  e->EnsureTextLineVisible(row, 1);
  const int col = static_cast<int>(e->GetRow(row).Text().toString().indexOf(word));
  if (textPos) *textPos = QPoint(col, row);
  const QPoint a = e->GetWindowPos(QPoint(col, row));
  return a + QPoint(e->GetCharWidth() * static_cast<int>(word.size()) / 2, e->GetLineHeight() / 2);
}

void _Send(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// The global mouse position, the buttons and the active window as the
// window reads them; the drags it runs are recorded.
struct FAKE_INPUT {
  static inline QPoint cursor;
  static inline Qt::MouseButtons buttons = Qt::NoButton;
  static inline Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  static inline bool activeWindow = true;
  static inline QStringList dragTexts;
  static inline QList<QSize> dragSizes;
  SRCWIN_INPUT saved = SRCWIN_Input;
  FAKE_INPUT() {
    cursor = QPoint();
    buttons = Qt::NoButton;
    modifiers = Qt::NoModifier;
    activeWindow = true;
    dragTexts.clear();
    dragSizes.clear();
    SRCWIN_Input.cursorPos = [] { return cursor; };
    SRCWIN_Input.buttons = [] { return buttons; };
    SRCWIN_Input.modifiers = [] { return modifiers; };
    SRCWIN_Input.hasActiveWindow = [] { return activeWindow; };
    SRCWIN_Input.runDrag = [](QDrag* d) {
      dragTexts << d->mimeData()->text();
      dragSizes << d->pixmap().size();
    };
  }
  ~FAKE_INPUT() { SRCWIN_Input = saved; }
};

}  // namespace

TEST(SourceWindowMouse, DragOfTheSelectedWord) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _MouseWindow();
  w->CloseAll();
  w->Open(_PathEnding("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  QWidget* canvas = e->Canvas();
  const I32 row = _MouseRowWith(e, "g_loop_counter");
  ASSERT_GE(row, 0);
  FAKE_INPUT input;
  QPoint tp;
  const QPoint at = _PointOf(e, row, "g_loop_counter", &tp);
  const int distance = QApplication::startDragDistance();

  struct Case {
    const char* name;
    int selectFrom;   // columns from the word's start; -1: no selection
    int selectCount;
    bool armed;
  } cases[] = {
      {"the word is the whole selection", 0, 14, true},
      {"the word is part of the selection", 0, 16, false},
      {"part of the word is selected", 0, 4, false},
      {"nothing selected", -1, 0, false},
  };
  for (const Case& c : cases) {
    e->ResetSelection();
    if (c.selectFrom >= 0) e->SelectText(QPoint(tp.x() + c.selectFrom, tp.y()), c.selectCount);
    _Send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(w->dragArmed, c.armed) << c.name;
    FAKE_INPUT::buttons = Qt::LeftButton;
    // Short of the platform's drag distance: nothing runs.
    _Send(canvas, QEvent::MouseMove, at + QPoint(distance - 1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(FAKE_INPUT::dragTexts.isEmpty()) << c.name;
    _Send(canvas, QEvent::MouseMove, at + QPoint(distance, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(FAKE_INPUT::dragTexts.size(), c.armed ? 1 : 0) << c.name;
    EXPECT_FALSE(w->dragArmed) << c.name;
    if (c.armed) {
      // The selection survived the press, the mime text is qualified for
      // the cursor's location, the pixmap shows the plain word.
      EXPECT_EQ(e->GetSelectedText(), "g_loop_counter");
      EXPECT_TRUE(FAKE_INPUT::dragTexts[0].endsWith("g_loop_counter")) << FAKE_INPUT::dragTexts[0].toStdString();
      EXPECT_EQ(FAKE_INPUT::dragSizes[0], QSize(GUI_GetTextWidth(FONT_SRC_CODE, "g_loop_counter") + 8,
                                                GUI_GetLineHeight(FONT_SRC_CODE) + 3));
    }
    FAKE_INPUT::buttons = Qt::NoButton;
    _Send(canvas, QEvent::MouseButtonRelease, at + QPoint(distance, 0), Qt::LeftButton, Qt::NoButton);
    FAKE_INPUT::dragTexts.clear();
    FAKE_INPUT::dragSizes.clear();
  }

  // A release before the drag distance disarms, and the click then places
  // the cursor where it was pressed with the selection gone.
  e->SelectText(tp, 14);
  _Send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(w->dragArmed);
  _Send(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(w->dragArmed);
  EXPECT_TRUE(e->GetSelectedText().isEmpty());
  EXPECT_EQ(e->GetCursor().y(), row);
  FAKE_INPUT::buttons = Qt::LeftButton;
  _Send(canvas, QEvent::MouseMove, at + QPoint(distance + 5, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(FAKE_INPUT::dragTexts.isEmpty());
  FAKE_INPUT::buttons = Qt::NoButton;
  _Send(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  w->CloseAll();
}

TEST(SourceWindowMouse, WheelNavigationPointsAndCursorTexts) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _MouseWindow();
  w->CloseAll();
  w->Open(_PathEnding("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  QWidget* canvas = e->Canvas();
  FAKE_INPUT input;
  // The popup takes the Ctrl+wheel that opened it as a step of the source
  // font, which every later editor of the process would draw with.
  struct FontBack {
    CSourceWindow* w;
    QFont font = GUI_GetFont(FONT_SRC_CODE);
    ~FontBack() {
      GUI_SetFont(FONT_SRC_CODE, font, false);
      w->SetFont(FONT_SRC_CODE, font);
    }
  } fontBack{w};

  // The wheel: only vertical with Ctrl opens the popup; the text area gets
  // the wheel in every case (its scroll bar moves).
  struct Case {
    const char* name;
    QPoint delta;
    Qt::KeyboardModifiers modifiers;
    bool popup;
  } cases[] = {
      {"vertical without Ctrl", QPoint(0, -120), Qt::NoModifier, false},
      {"horizontal with Ctrl", QPoint(-120, 0), Qt::ControlModifier, false},
      {"vertical with Ctrl", QPoint(0, -120), Qt::ControlModifier, true},
  };
  for (const Case& c : cases) {
    if (CSourceWindow::FontSizePopup()) CSourceWindow::FontSizePopup()->hide();
    FAKE_INPUT::modifiers = c.modifiers;
      const QPoint p(canvas->width() / 2, canvas->height() / 2);
    QWheelEvent wheel(QPointF(p), QPointF(canvas->mapToGlobal(p)), QPoint(), c.delta, Qt::NoButton, c.modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    const bool shown = CSourceWindow::FontSizePopup() && CSourceWindow::FontSizePopup()->isVisible();
    EXPECT_EQ(shown, c.popup) << c.name;
    // The filter lets the wheel through to the text area in every case.
    QWheelEvent again(QPointF(p), QPointF(canvas->mapToGlobal(p)), QPoint(), c.delta, Qt::NoButton, c.modifiers,
                      Qt::NoScrollPhase, false);
    EXPECT_FALSE(w->eventFilter(canvas, &again)) << c.name;
  }
  ASSERT_NE(CSourceWindow::FontSizePopup(), nullptr);
  EXPECT_EQ(CSourceWindow::FontSizePopup()->parent(), e);
  CSourceWindow::FontSizePopup()->hide();

  // A second click on the same line adds no navigation point, but the
  // current index moves to the last entry.
  const I32 row = _MouseRowWith(e, "g_loop_counter");
  const QPoint at = _PointOf(e, row, "g_loop_counter");
  w->navHistory.clear();
  w->navIndex = 0;
  _Send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  _Send(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(w->navHistory.size(), 1);
  EXPECT_EQ(w->navHistory[0].loc.line, static_cast<U32>(row + 1));
  w->navIndex = 0;
  w->navHistory.prepend(SRC_NAV_POINT());
  _Send(canvas, QEvent::MouseButtonPress, at + QPoint(3, 0), Qt::LeftButton, Qt::LeftButton);
  _Send(canvas, QEvent::MouseButtonRelease, at + QPoint(3, 0), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(w->navHistory.size(), 2);
  EXPECT_EQ(w->navIndex, 1);
  EXPECT_EQ(w->lastPressPos, at + QPoint(3, 0));

  // Cursor texts and positions.
  EXPECT_EQ(w->GetCursorInfoStr(QPoint(0, 9)), "Ln 10  Ch 1");
  QPoint tp;
  const QPoint p = _PointOf(e, row, "g_loop_counter", &tp);
  EXPECT_EQ(w->GetTextPosAt(p).y(), row);
  EXPECT_EQ(w->GetWindowPos(tp), e->GetWindowPos(tp) + e->pos());

  // The context menu's position: below the cursor for the keyboard, at the
  // mouse for the mouse.
  e->SetCursor(tp);
  QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
  EXPECT_EQ(w->GetContextMenuPos(&keyboard), e->GetWindowPos(tp) + e->pos() + QPoint(0, e->GetLineHeight()));
  QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(7, 9), w->mapToGlobal(QPoint(7, 9)));
  EXPECT_EQ(w->GetContextMenuPos(&mouse), QPoint(7, 9));
  w->CloseAll();
}

TEST(SourceWindowMouse, PreferencesAndFonts) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _MouseWindow();
  w->CloseAll();

  // No tab: the tab widget is flat.
  w->OnFontChanged();
  EXPECT_EQ(w->tabWidget->height(), 0);

  w->Open(_PathEnding("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  const I64 lock = APPVAR_Get(PREF_LOCK_HEADER_BAR);
  const I64 indicators = APPVAR_Get(PREF_SHOW_EXP_INDICATORS);

  // The lock: the spacer's width and the header bar.
  APPVAR_Set(PREF_LOCK_HEADER_BAR, 1);
  w->SetPreference(PREF_LOCK_HEADER_BAR, 1);
  EXPECT_EQ(w->spacerWidget->width(), 0);
  EXPECT_FALSE(w->frameHeaderBar->isHidden());
  APPVAR_Set(PREF_LOCK_HEADER_BAR, 0);
  w->SetPreference(PREF_LOCK_HEADER_BAR, 0);
  EXPECT_EQ(w->spacerWidget->width(), e->GetLineHeight() + 1);
  EXPECT_TRUE(w->frameHeaderBar->isHidden());

  // Expansion indicators off: every line collapses, announced with -1.
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 1);
  const I32 row = _MouseRowWith(e, "tick = g_loop_counter");
  ASSERT_GE(row, 0);
  e->ToggleLineExpansion(row);
  QApplication::processEvents();
  ASSERT_TRUE(e->GetRow(row).expanded);
  QSignalSpy toggled(e, &CSourceEditor::LineExpansionStateToggled);
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, 0);
  w->SetPreference(PREF_SHOW_EXP_INDICATORS, 0);
  EXPECT_FALSE(e->GetRow(_MouseRowWith(e, "tick = g_loop_counter")).expanded);
  ASSERT_FALSE(toggled.isEmpty());
  EXPECT_EQ(toggled.last().at(0).toInt(), -1);

  // A source font below 6 points prefers antialiasing; the side bar's row
  // height follows the editor's.
  const QFont saved = GUI_GetFont(FONT_SRC_CODE);
  for (int points : {5, 11}) {
    QFont f = saved;
    f.setPointSize(points);
    w->SetFont(FONT_SRC_CODE, f);
    EXPECT_EQ(f.styleStrategy() & QFont::PreferAntialias, points < 6 ? QFont::PreferAntialias : 0) << points;
    EXPECT_EQ(w->GetSideBar()->rowHeight, e->GetLineHeight()) << points;
  }
  QFont restore = saved;
  w->SetFont(FONT_SRC_CODE, restore);
  APPVAR_Set(PREF_LOCK_HEADER_BAR, lock);
  APPVAR_Set(PREF_SHOW_EXP_INDICATORS, indicators);
  w->CloseAll();
}

TEST(SourceWindowMouse, HeaderBar) {
  PROGRAM program("cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _MouseWindow();
  w->CloseAll();
  const I64 lock = APPVAR_Get(PREF_LOCK_HEADER_BAR);
  APPVAR_Set(PREF_LOCK_HEADER_BAR, 0);
  w->SetPreference(PREF_LOCK_HEADER_BAR, 0);
  // The pointer is the test's from the start: the bar's timer, started by
  // the open, must not find the real pointer in its zone.
  FAKE_INPUT input;
  const QString shapes = _PathEnding("/cxx/shapes.cpp");
  ASSERT_FALSE(shapes.isEmpty());
  w->Open(shapes);
  QApplication::processEvents();
  w->focused = true;

  // Filled for the file once the bar shows, with the function selected
  // while it was hidden: "File Scope" first, the scopes, and the symbols.
  ASSERT_TRUE(w->frameHeaderBar->isHidden());
  EXPECT_EQ(w->comboBoxSymbols->count(), 0);
  ELF_SYM_HANDLE area = 0;
  for (ELF_SYM_HANDLE f : SRCWIN_GetScopeFunctions(w->GetActiveFile().fileNo, 0))
    if (ELF_GetSymName(f) == "area") area = f;
  ASSERT_NE(area, 0u);
  w->SetHeaderBarSelection(area);
  w->SetHeaderBarVisible(true);
  EXPECT_EQ(w->comboBoxSymbols->currentText(), "area");
  w->SetHeaderBarVisible(false);
  ASSERT_GT(w->comboBoxScope->count(), 1);
  EXPECT_EQ(w->comboBoxScope->itemText(0), "File Scope");
  EXPECT_TRUE(w->comboBoxScope->isEnabled());
  ASSERT_GT(w->comboBoxSymbols->count(), 0);

  // The hot zone, in the central widget's coordinates.
  const int zoneBottom = w->tabWidget->height() + w->frameHeaderBar->height();
  struct Case {
    const char* name;
    QPoint point;
    bool shown;
  } cases[] = {
      {"left end", QPoint(-2, 2), true},
      {"inside", QPoint(100, zoneBottom / 2 + 2), true},
      {"bottom edge", QPoint(100, zoneBottom), true},
      {"below", QPoint(100, zoneBottom + 40), false},
      {"right end", QPoint(w->width() - 49, 5), true},
      {"rightmost 49 pixels", QPoint(w->width() - 48, 5), false},
      {"above", QPoint(100, 1), false},
  };
  for (const Case& c : cases) {
    FAKE_INPUT::cursor = w->centralwidget->mapToGlobal(c.point);
    w->OnHeaderBarUpdateTimerTimeout();
    EXPECT_EQ(!w->frameHeaderBar->isHidden(), c.shown) << c.name;
  }
  // Locked, it stays.
  FAKE_INPUT::cursor = w->centralwidget->mapToGlobal(QPoint(100, 400));
  APPVAR_Set(PREF_LOCK_HEADER_BAR, 1);
  w->OnHeaderBarUpdateTimerTimeout();
  EXPECT_FALSE(w->frameHeaderBar->isHidden());

  // Choosing a function selects its declaration line and remembers it.
  int move = -1;
  for (int i = 0; i < w->comboBoxSymbols->count(); ++i)
    if (w->comboBoxSymbols->itemText(i) == "area") move = i;
  if (move < 0) move = 0;
  w->comboBoxSymbols->setCurrentIndex(move);
  const ELF_SYM_HANDLE h = w->comboBoxSymbols->currentData(Qt::UserRole).toULongLong();
  const CSrcLoc decl = ELF_GetFuncSrcLoc(h);
  w->OnComboBoxSymbolsIndexChanged();
  if (decl.line != 0 && decl.fileNo == w->GetActiveFile().fileNo) {
    EXPECT_EQ(w->GetTextEditor()->GetCursor().y(), static_cast<int>(decl.line) - 1);
  }
  EXPECT_EQ(w->GetActiveFile().symbolText, w->comboBoxSymbols->currentText());
  // The selection by handle does not run the handlers.
  w->comboBoxSymbols->setCurrentIndex(0);
  w->SetHeaderBarSelection(h);
  EXPECT_EQ(w->comboBoxSymbols->currentIndex(), move);

  // A document outside the program hides the bar, locked or not.
  QTemporaryDir dir;
  const QString outside = dir.filePath("notes.txt");
  QFile f(outside);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("hello\n");
  f.close();
  w->Open(outside);
  w->OnHeaderBarUpdateTimerTimeout();
  EXPECT_TRUE(w->frameHeaderBar->isHidden());

  APPVAR_Set(PREF_LOCK_HEADER_BAR, lock);
  w->SetPreference(PREF_LOCK_HEADER_BAR, lock);
  w->focused = false;
  w->CloseAll();
}

TEST(SourceWindowMouse, ToolTipTimingAndChoice) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CSourceWindow* w = _MouseWindow();
  w->CloseAll();
  w->Open(_PathEnding("/demo/main.c"));
  CSourceEditor* e = w->GetTextEditor();
  FAKE_INPUT input;
  CToolTip* tip = CToolTip::Instance();
  tip->HideText();
  QApplication::processEvents();

  // The delay, and the 5-pixel rest near the last press.
  w->lastPressPos = QPoint(100, 100);
  struct Case {
    const char* name;
    QPoint point;
    bool active;
    bool running;
  } cases[] = {
      {"at the press", QPoint(100, 100), true, false},
      {"5 pixels right", QPoint(105, 100), true, false},
      {"5 pixels up and left", QPoint(95, 95), true, false},
      {"6 pixels right", QPoint(106, 100), true, true},
      {"6 pixels down", QPoint(100, 106), true, true},
      {"no active window", QPoint(150, 150), false, false},
  };
  for (const Case& c : cases) {
    w->toolTipDelayTimer->stop();
    FAKE_INPUT::activeWindow = c.active;
    FAKE_INPUT::cursor = e->mapToGlobal(c.point);
    w->ShowTooltipDelayed(QPoint());
    EXPECT_EQ(w->toolTipDelayTimer->isActive(), c.running) << c.name;
    EXPECT_EQ(w->toolTipDelayTimer->interval(), 200) << c.name;
  }
  w->toolTipDelayTimer->stop();

  // Over a global of the line's scope: its tool tip.
  const I32 row = _MouseRowWith(e, "tick = g_loop_counter");
  ASSERT_GE(row, 0);
  const QPoint onCounter = _PointOf(e, row, "g_loop_counter");
  FAKE_INPUT::cursor = e->Canvas()->mapToGlobal(onCounter);
  w->ShowToolTipAt(QString(), onCounter, e->GetRowAt(onCounter.y()));
  EXPECT_TRUE(tip->request.show);
  EXPECT_TRUE(tip->title.contains("g_loop_counter")) << tip->title.toStdString();
  QApplication::processEvents();
  // While one shows, the delay is 50 ms.
  if (tip->isVisible()) {
    FAKE_INPUT::cursor = e->mapToGlobal(QPoint(300, 300));
    w->ShowTooltipDelayed(QPoint());
    EXPECT_EQ(w->toolTipDelayTimer->interval(), 50);
    w->toolTipDelayTimer->stop();
  }

  // While a context menu is open, an expiring timer shows nothing.
  tip->HideText();
  w->contextMenuShown = true;
  w->OnTooltipDelayTimerTimeout();
  EXPECT_FALSE(tip->request.show);
  w->contextMenuShown = false;

  // A word that is not in scope at the line: nothing, unless a register
  // has that name; a selection keeps an out-of-scope result.
  static QStringList registerTips;
  registerTips.clear();
  CODE_SERVICES services{};
  services.showRegisterToolTip = [](const QString& name, int) {
    registerTips << name;
    return name == "tick";
  };
  TEST_ServicesGuard<CODE_SERVICES> savedServicesGuard(CODE_SetServices, CODE_GetServices, services);
  const I32 outside = _MouseRowWith(e, "volatile uint32_t g_loop_counter");
  ASSERT_GE(outside, 0);
  const QPoint onDefinition = _PointOf(e, outside, "g_loop_counter");
  struct Word {
    const char* text;
    bool registerAsked;
    bool shown;
  } words[] = {
      {"tick", true, true},                 // a local elsewhere, and a register
      {"no_such_thing_here", true, false},  // neither
      {"g_ratio", false, true},             // a global
  };
  for (const Word& c : words) {
    tip->HideText();
    registerTips.clear();
    w->ShowExpressionToolTip(c.text, onDefinition, true, true);
    EXPECT_EQ(registerTips.contains(c.text), c.registerAsked) << c.text;
    EXPECT_EQ(tip->request.show || registerTips.contains("tick"), c.shown) << c.text;
  }
  savedServicesGuard.Restore();

  // A selected expression shows its value while the mouse rests over the
  // selection and no button is held; elsewhere the tip is hidden.
  QPoint tp;
  _PointOf(e, row, "g_loop_counter", &tp);
  e->SelectText(tp, 14);
  w->ShowSelectionToolTip(e->GetSelectedText(), onCounter, true);
  EXPECT_TRUE(tip->request.show);
  FAKE_INPUT::buttons = Qt::LeftButton;
  w->ShowSelectionToolTip(e->GetSelectedText(), onCounter, true);
  EXPECT_FALSE(tip->request.show);
  FAKE_INPUT::buttons = Qt::NoButton;
  w->ShowSelectionToolTip(e->GetSelectedText(), onCounter + QPoint(0, 5 * e->GetLineHeight()), true);
  EXPECT_FALSE(tip->request.show);
  e->ResetSelection();

  // The indicator column: message 170 over a statement line whose code is
  // not analysed yet; nothing once it is; nothing on a line without code.
  I32 statement = -1, plain = -1;
  for (I32 r = 0; r < e->GetRowCount() && (statement < 0 || plain < 0); ++r) {
    if (e->IsStatementRow(r) && e->GetRowAddr(r) != ~0ull && ELF_GetFuncAtAddr(e->GetRowAddr(r)) != 0) {
      if (statement < 0) statement = r;
    } else if (plain < 0 && !e->IsStatementRow(r)) {
      plain = r;
    }
  }
  ASSERT_GE(statement, 0);
  ASSERT_GE(plain, 0);
  const int g = w->GetIndicatorColumnX();
  INSTCACHE_Clear();
  e->EnsureTextLineVisible(statement, 1);
  const QPoint indicator(g + 1, (statement - e->GetTopRow()) * e->GetLineHeight() + 1);
  w->ShowToolTipAt(QString(), indicator, statement);
  char message[512];
  MSG_Format(170, message, static_cast<int>(sizeof message));
  EXPECT_TRUE(tip->request.show);
  EXPECT_EQ(tip->description, CToolTip::WordWrap(QString::fromUtf8(message)).join("\n"));
  INSTCACHE_Update(0);
  w->ShowToolTipAt(QString(), indicator, statement);
  EXPECT_FALSE(tip->request.show);
  w->ShowCodeWarningToolTip(plain);
  EXPECT_FALSE(tip->request.show);
  tip->HideText();
  QApplication::processEvents();
  w->CloseAll();
}

// Tool tips over rows no evaluation can make sense of: a 1 MB member-access
// chain, a 1 MB line of one identifier, binary bytes; with and without a
// selection of the whole row. Nothing crashes or hangs (a hang ends at the
// test's time limit; how long the rows take depends on the machine's load).
TEST(SourceWindowMouse, ToolTipsOverOddRows) {
  CSourceWindow* w = _MouseWindow();
  w->CloseAll();
  QTemporaryDir dir;
  const QString path = dir.filePath("odd.c");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray("a.").repeated(512 * 1024) + "b\n");
  f.write(QByteArray(1024 * 1024, 'x') + "\n");
  QByteArray binary;
  for (int i = 1; i < 256; ++i)
    if (i != '\n' && i != '\r') binary.append(static_cast<char>(i));
  f.write(binary + "\n");
  f.write("int y;\n");
  f.close();
  w->Open(path);
  CSourceEditor* e = w->GetTextEditor();
  ASSERT_GE(e->GetRowCount(), 4);
  FAKE_INPUT input;
  CToolTip* tip = CToolTip::Instance();
  const int width = e->Canvas()->width();
  for (I32 row = 0; row < 4; ++row) {
    e->EnsureTextLineVisible(row, 0);
    const int y = (row - e->GetTopRow()) * e->GetLineHeight() + 1;
    for (int x : {0, w->GetIndicatorColumnX() + 1, 60, 200, width - 2}) {
      FAKE_INPUT::cursor = e->Canvas()->mapToGlobal(QPoint(x, y));
      w->ShowToolTipAt(QString(), QPoint(x, y), row);
      e->SelectText(QPoint(0, row), 1 << 20);
      w->ShowToolTipAt(e->GetSelectedText(), QPoint(x, y), row);
      e->ResetSelection();
    }
  }
  tip->HideText();
  QApplication::processEvents();
  w->CloseAll();
}
