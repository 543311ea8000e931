// sourcemouse.cpp: the source window's mouse and view settings: one event
// filter over the editor, its text area, the tab bar and the window;
// presses give the focus and record navigation points, a selected word
// drags out as a qualified expression, Ctrl with the wheel opens the
// font-size popup; the answers about cursor and selection, the focus
// hand-over, and how fonts, colours and preferences apply.
#include "ui/windows/code/sourcemouse.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QFont>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/fontsizewidget.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcetokens.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"

namespace {

QPoint _CursorPos() { return QCursor::pos(); }
Qt::KeyboardModifiers _Modifiers() { return QApplication::keyboardModifiers(); }
Qt::MouseButtons _Buttons() { return QApplication::mouseButtons(); }
void _RunDrag(QDrag* drag) { drag->exec(Qt::CopyAction); }
bool _HasActiveWindow() { return QApplication::activeWindow() != nullptr; }

// The entries in the order of SRCWIN_INPUT's members: cursor position, modifiers, buttons, running
// a drag, and whether a window is active.
const SRCWIN_INPUT _default = {_CursorPos, _Modifiers, _Buttons, _RunDrag, _HasActiveWindow};

// The one font-size popup of the program; its parent (an editor) owns it.
QPointer<CFontSizeWidget> _fontSizePopup;

// A source font's style strategy: antialiasing below 6 points. Qt 6 has no
// integer-metrics strategy; its font metrics are integral already.
void _ApplyFontStrategy(QFont& font) {
  // pointSize() is -1 for a font sized in pixels, hence the test for more than 0: 5 points prefer
  // antialiasing, while 6 points and pixel-sized fonts keep the default.
  font.setStyleStrategy(font.pointSize() > 0 && font.pointSize() < 6 ? QFont::PreferAntialias : QFont::PreferDefault);
}

}  // namespace

// The mouse code below asks this replaceable table for the cursor, modifiers and buttons and runs
// its drags through it, so real input can be swapped out; SRCWIN_DefaultInput gives the entries to
// put back.
SRCWIN_INPUT SRCWIN_Input = _default;

const SRCWIN_INPUT& SRCWIN_DefaultInput() { return _default; }

// The text is what the drag picture shows, mimeText is what gets dropped. The caller runs the
// returned drag; it is a child of source and owns the mime data.
QDrag* SRCWIN_CreateTextDrag(QObject* source, const QString& text, const QString& mimeText, const QFont& font) {
  const int w = GUI_GetTextWidth(FONT_SRC_CODE, text);
  const int h = GUI_GetLineHeight(FONT_SRC_CODE) + 3;
  // Leaves 4 pixels on either side of the text. A text 60 wide makes a picture 68 wide, held at
  // its middle, x = 34.
  QPixmap pixmap(w + 8, h);
  QPainter painter(&pixmap);
  painter.setFont(font);
  painter.setPen(GUI_GetTextColor(true));
  painter.setBrush(GUI_GetBaseColor());
  // A new QPixmap has undefined content, so this frame and its fill must cover all of it. The
  // outline is drawn one pixel beyond the given width and height, hence the -1.
  painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
  painter.drawText(QRect(4, 1, pixmap.width(), pixmap.height() - 2), text);
  // The painter has to let go of the pixmap before the pixmap is handed to the drag.
  painter.end();
  QMimeData* mime = new QMimeData;
  mime->setText(mimeText);
  QDrag* drag = new QDrag(source);
  drag->setMimeData(mime);
  drag->setPixmap(pixmap);
  drag->setHotSpot(QPoint((w + 8) / 2, h / 2));
  return drag;
}

// ---- the event filter ----------------------------------------------------------------------

bool CSourceWindow::eventFilter(QObject* watched, QEvent* event) {
  // Most mouse events of the text arrive at the canvas, the editor's text area, not at the editor.
  // Without an editor canvas is null and matches no watched object.
  QWidget* canvas = textEditor ? textEditor->Canvas() : nullptr;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      // Runs before the test below because it is this call, through OnEditorClicked, that arms the
      // drag or disarms it.
      OnMouseButtonClicked(watched, me);
      // A press that arms the drag of the selected word does not reach the
      // editor, which would start a new empty selection and so make the
      // drag impossible; the release places the cursor when no drag ran.
      if (dragArmed && watched == canvas && me->button() == Qt::LeftButton) return true;
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      // Has to be read before OnMouseButtonReleased, which clears dragArmed. If a drag has run,
      // the flag is already false and the release goes on to the editor.
      const bool heldForDrag = dragArmed && watched == canvas && me->button() == Qt::LeftButton;
      OnMouseButtonReleased(watched, me);
      if (heldForDrag) {
        // The editor never saw the press, so the click is made good here: the selection goes and
        // the cursor moves to where the button went down, not to where it came up.
        textEditor->ResetSelection();
        textEditor->SetCursorAt(lastPressPos);
        emit textEditor->TextSelectionChanged();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      OnMouseButtonDoubleClicked(watched, static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove:
      if (textEditor && (watched == textEditor || watched == canvas)) {
        // Kept from before the call, as OnMouseMoved clears dragArmed once it has run a drag, and
        // that same move must still be held back from the editor.
        const bool armed = dragArmed;
        OnMouseMoved(static_cast<QMouseEvent*>(event));
        // While a drag is armed, and for the move that ran it, the editor
        // does not extend its selection.
        if (armed && watched == canvas) return true;
      }
      break;
    case QEvent::Leave:
      if (watched == this) CToolTip::Instance()->HideText();
      break;
    case QEvent::Wheel:
      if (watched == canvas) return OnMouseWheelScrolled(watched, static_cast<QWheelEvent*>(event));
      break;
    default:
      break;
  }
  return CWindow::eventFilter(watched, event);
}

void CSourceWindow::ConnectMouseAndHeaderBar() {
  // SIGNAL and SLOT match by text at run time, so a renamed slot still compiles but is no longer
  // connected. A combo box sends activated only for a choice by the user, so refilling the boxes
  // from code does not trigger these slots.
  Connect(toolTipDelayTimer, SIGNAL(timeout()), this, SLOT(OnTooltipDelayTimerTimeout()));
  Connect(headerBarTimer, SIGNAL(timeout()), this, SLOT(OnHeaderBarUpdateTimerTimeout()));
  Connect(comboBoxScope, SIGNAL(activated(int)), this, SLOT(OnComboBoxScopeIndexChanged()));
  Connect(comboBoxSymbols, SIGNAL(activated(int)), this, SLOT(OnComboBoxSymbolsIndexChanged()));
  Connect(actionSrcLockHeaderBar, SIGNAL(triggered()), this, SLOT(OnActionLockHeaderBarTriggered()));
  Connect(horizontalScrollBar, SIGNAL(actionTriggered(int)), this, SLOT(OnHorizontalScrollbarActionTriggered(int)));
  Connect(verticalScrollBar, SIGNAL(actionTriggered(int)), this, SLOT(OnVerticalScrollbarActionTriggered(int)));
  AdjustHeaderBarLeftMargin();
}

// ---- presses, releases, moves ----------------------------------------------------------------

void CSourceWindow::OnMouseButtonClicked(QObject* watched, QMouseEvent* event) {
  if (!event) return;
  if (toolTipDelayTimer) toolTipDelayTimer->stop();
  CToolTip::Instance()->HideText();
  // The position is relative to the widget that was pressed, so it is an editor position only when
  // the canvas was the one watched.
  lastPressPos = event->position().toPoint();
  if (textEditor && watched == textEditor->Canvas()) OnEditorClicked(lastPressPos, 0);
  if (watched && watched == GetTabBar()) OnTabBarClicked(lastPressPos, static_cast<int>(event->button()));
  SetFocus();
}

// Records the place for navigation, then decides whether this press may begin a drag. Each press
// on the text starts disarmed, and only a selection that is exactly one identifier arms it again.
void CSourceWindow::OnEditorClicked(QPoint pos, int) {
  if (!textEditor) return;
  AddNavigationPoint(QPoint(textEditor->GetColumnAt(pos, false, false), textEditor->GetRowAt(pos.y())));
  dragArmed = false;
  lastPressPos = pos;
  const QString selected = textEditor->GetSelectedText();
  if (selected.isEmpty()) return;
  const I32 row = textEditor->GetRowAt(pos.y());
  if (row < 0 || row >= textEditor->GetRowCount()) return;
  const I32 column = textEditor->GetColumnAt(pos, false, true);
  const QString word = SRCWIN_GetToken(textEditor->GetRow(row).Text().toString(),
                                       textEditor->GetTextIndexOfColumn(row, column), SRC_TOKEN_IDENTIFIER);
  // With "count" selected, a press inside that word arms the drag; a selection of "coun" or "count
  // + 1" does not. Only the texts are compared, so a press on another occurrence of the same word
  // arms it as well.
  if (!word.isEmpty() && word == selected) {
    dragArmed = true;
    dragText = word;
  }
}

void CSourceWindow::OnMouseButtonDoubleClicked(QObject* watched, QMouseEvent* event) {
  if (!event) return;
  lastPressPos = event->position().toPoint();
  if (textEditor && (watched == textEditor->Canvas() || watched == textEditor))
    AddNavigationPoint(QPoint(textEditor->GetColumnAt(lastPressPos, false, false), textEditor->GetRowAt(lastPressPos.y())));
}

void CSourceWindow::OnEditorDoubleClicked(QPoint pos, int) {
  if (!textEditor) return;
  AddNavigationPoint(QPoint(textEditor->GetColumnAt(pos, false, false), textEditor->GetRowAt(pos.y())));
}

void CSourceWindow::OnMouseButtonReleased(QObject*, QMouseEvent* event) {
  if (!event) return;
  dragArmed = false;
  // With text selected, the release starts the tooltip delay that the press had stopped.
  if (textEditor && toolTipDelayTimer && !textEditor->GetSelectedText().isEmpty()) toolTipDelayTimer->start();
}

void CSourceWindow::OnMouseMoved(QMouseEvent* event) {
  if (!event) return;
  HideTooltipWhenCursorOutsideEditor();
  // The drag starts once the pointer is far enough from the press, counting both axes together:
  // from (100, 50) to (106, 54) is 10. The button is asked for again, since the flag alone does
  // not prove that it is still down.
  if (dragArmed && !dragText.isEmpty() && textEditor && !textEditor->GetSelectedText().isEmpty() &&
      (SRCWIN_Input.buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - lastPressPos).manhattanLength() >= QApplication::startDragDistance()) {
    QDrag* drag = CreateTextDrag(dragText);
    SRCWIN_Input.runDrag(drag);
    drag->deleteLater();
    // Cleared after the drag has ended, so that later moves of the same press do not start
    // another.
    dragArmed = false;
  }
  if (frameHeaderBar && headerBarTimer && APPVAR_Get(PREF_LOCK_HEADER_BAR) == 0) {
    // Each move restarts the timer, so the header bar waits for the mouse to pause: 10 ms when the
    // bar is showing, 150 ms when it is hidden. A locked header bar is left alone.
    headerBarTimer->stop();
    headerBarTimer->start(frameHeaderBar->isVisible() ? 10 : 150);
  }
  ShowTooltipDelayed(SRCWIN_Input.cursorPos());
}

// Shows the bare word under the pointer but drops the expression that EXPR_QualifyName makes of it
// for the cursor's location.
QDrag* CSourceWindow::CreateTextDrag(const QString& text) {
  const QPoint c = textEditor ? textEditor->GetCursor() : QPoint(0, 0);
  const CSrcLoc loc(static_cast<U32>(activeFileNo), static_cast<U32>(c.y() + 1), c.x() > 0 ? static_cast<U32>(c.x()) : 0,
                    0);
  QObject* source = textEditor ? static_cast<QObject*>(textEditor) : this;
  return SRCWIN_CreateTextDrag(source, text, EXPR_QualifyName(text, loc),
                               textEditor ? textEditor->Canvas()->font() : GUI_GetFont(FONT_SRC_CODE));
}

// ---- wheel and font size ---------------------------------------------------------------------

CFontSizeWidget* CSourceWindow::FontSizePopup() { return _fontSizePopup.data(); }

bool CSourceWindow::OnMouseWheelScrolled(QObject*, QWheelEvent* event) {
  if (!event || !textEditor) return false;
  const QPoint d = event->angleDelta();
  // Equal amounts count as vertical: (0, 120) and (120, 120) pass, (120, 40) does not.
  const bool vertical = d.y() != 0 && qAbs(d.y()) >= qAbs(d.x());
  if (!vertical || !(SRCWIN_Input.modifiers() & Qt::ControlModifier)) return false;
  // True at first use and again after the editor that owned the popup was destroyed, because the
  // QPointer then turns null by itself.
  if (!_fontSizePopup) {
    _fontSizePopup = new CFontSizeWidget(textEditor);
    _fontSizePopup->fontSlot = FONT_SRC_CODE;
    _fontSizePopup->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    _fontSizePopup->setWindowModality(Qt::NonModal);
    connect(_fontSizePopup.data(), &CFontSizeWidget::FontSizeChanged, this, &CSourceWindow::OnFontSizeChanged);
  }
  if (!_fontSizePopup->isVisible()) _fontSizePopup->show();
  // The wheel event is not consumed, even when it opened the popup, so it still reaches the
  // editor.
  return false;
}

void CSourceWindow::OnFontSizeChanged(int size) {
  if (!textEditor || size <= 0) return;
  QFont font = textEditor->Canvas()->font();
  font.setPointSize(size);
  // The program-wide font is set before the window's, because SetFont takes the side bar's row
  // height from GUI_GetLineHeight(FONT_SRC_CODE).
  GUI_SetFont(FONT_SRC_CODE, font, false);
  SetFont(FONT_SRC_CODE, font);
}

// ---- focus, cursor and selection -----------------------------------------------------------------

void CSourceWindow::OnCursorPositionChanged() {
  if (textEditor) {
    const QPoint c = textEditor->GetCursor();
    // The selection is announced only by the window that has the focus and for a row that exists;
    // the status text, side bar and actions below are refreshed in any case.
    if (c.y() >= 0 && c.y() < textEditor->GetRowCount() && HasFocus()) {
      const SRC_ROW& row = textEditor->GetRow(c.y());
      // A source row reports its own line number, since instruction rows of expanded lines make
      // row and line differ; an instruction row reports its address.
      if (row.kind == SRC_ROW_KIND_SOURCE)
        emit SrcLocSelected(CSrcLoc(textEditor->GetFileNo(), static_cast<U32>(row.line),
                                    static_cast<U32>(c.x() > 0 ? c.x() : 0), 0),
                            0);
      else
        emit InstSelected(row.addr);
    }
  }
  emit StatusTextChanged();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}

void CSourceWindow::OnTextSelectionChanged() { UpdateActions(); }

void CSourceWindow::OnFocusChanged(bool focused) {
  if (focused) {
    SetFocus();
    // Announces the cursor's place again, as moves made without the focus were not reported.
    OnCursorPositionChanged();
  } else if (textEditor) {
    textEditor->ClearHighlights(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT));
  }
  if (sideBar) sideBar->update();
  UpdateDocTabBar();
  CWindow::OnFocusChanged(focused);
}

void CSourceWindow::SelectText(QPoint pos, int length, bool centre) {
  if (!GetActiveFile().exists || !textEditor) return;
  textEditor->SelectText(pos, length);
  const int lh = textEditor->GetLineHeight();
  // Rounds up so that a partly visible row counts: a height of 305 with lines of 20 gives 16 rows,
  // and centring then keeps 8 rows as the margin instead of 1.
  const int viewRows = (textEditor->height() + lh - 1) / lh;
  textEditor->EnsureTextLineVisible(pos.y(), centre ? viewRows / 2 : 1);
  textEditor->EnsureTextColVisible(pos.x(), 10);
  OnCursorPositionChanged();
}

void CSourceWindow::SelectTextIn(U32 fileNo, QPoint pos, int length) {
  const QString path = CSourceFilesWindow::Files()->GetFile(fileNo).path;
  // Comes first because SelectText works on whichever document is active.
  Open(path, DOC_OPEN_SHOW, -1, QPoint(0, 0));
  SelectText(pos, length, true);
}

QPoint CSourceWindow::GetTextPosAt(QPoint point) const {
  if (!textEditor) return QPoint(0, 0);
  return QPoint(textEditor->GetColumnAt(point, false, false), textEditor->GetRowAt(point.y()));
}

QPoint CSourceWindow::GetWindowPos(QPoint textPos) const {
  if (!textEditor) return QPoint(0, 0);
  // The editor answers in its own coordinates; adding its position turns that into those of its
  // parent.
  return textEditor->GetWindowPos(textPos) + textEditor->pos();
}

QPoint CSourceWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  if (!event) return QPoint(0, 0);
  // A menu asked for by key opens one line below the text cursor, so as not to cover it. A cursor
  // at (0, 0) counts as none, and the event's own position is used.
  if (textEditor && event->reason() != QContextMenuEvent::Mouse && textEditor->GetCursor() != QPoint(0, 0))
    return textEditor->GetWindowPos(textEditor->GetCursor()) + textEditor->pos() +
           QPoint(0, textEditor->GetLineHeight());
  return event->pos();
}

// ---- fonts, colours and preferences ---------------------------------------------------------------

void CSourceWindow::SetFont(int fontId, QFont& font) {
  if (fontId == FONT_SRC_CODE) {
    _ApplyFontStrategy(font);
    textEditor->setFont(font);
    textEditor->OnFontChanged(font);
    sideBar->SetFont(GUI_IsFontModified(FONT_EXEC_CNT_SRC) ? GUI_GetFont(FONT_EXEC_CNT_SRC)
                                                          : GUI_GetDefaultFont(FONT_EXEC_CNT_SRC));
    // Side bar rows must be as high as text lines, or its icons and counters drift away from their
    // lines.
    sideBar->rowHeight = GUI_GetLineHeight(FONT_SRC_CODE);
    sideBar->SetIconSize(sideBar->rowHeight - 5);
    sideBar->update();
  } else if (fontId == FONT_EXEC_CNT_SRC) {
    _ApplyFontStrategy(font);
    sideBar->SetFont(font);
  } else if (fontId == FONT_LINE_NUMBERS) {
    update();
    textEditor->Canvas()->update();
  }
  OnFontChanged();
  CWindow::SetFont(fontId, font);
}

void CSourceWindow::OnFontChanged() {
  const int lh = textEditor->GetLineHeight();
  sideBar->rowHeight = lh;
  sideBar->SetIconSize(lh - 5);
  sideBar->update();
  UpdateSidebar();
  // The height of one tab leaves the tab widget no room for pages, just its bar; without tabs it
  // takes no space at all.
  tabWidget->setFixedHeight(tabWidget->count() > 0 ? tabWidget->tabBar()->tabRect(0).height() : 0);
  AdjustHeaderBarLeftMargin();
}

void CSourceWindow::SetColor(int colorId, QColor& color) {
  // Freshly loaded icons need their size set again. Whatever colour changed, the row formats are
  // dropped before the repaint so that rows are formatted anew.
  sideBar->LoadIcons();
  sideBar->SetIconSize(sideBar->rowHeight - 5);
  sideBar->update();
  textEditor->DropRowFormats();
  textEditor->Canvas()->update();
  CWindow::SetColor(colorId, color);
}

void CSourceWindow::SetPreference(int id, I64 value) {
  switch (id) {
    case PREF_HEX_BLOCK_SEPARATOR:
    case PREF_SHOW_ENCODINGS_SRC:
      // The instruction rows are rebuilt with the new setting.
      textEditor->CollapseAllLines(false);
      textEditor->RestoreLineExpansions();
      break;
    case PREF_INDENT_INLINE_ASSEMBLY: {
      if (textEditor->GetRowCount() > 0)
        textEditor->SetSavedScrollPos(horizontalScrollBar->value(), verticalScrollBar->value());
      const CSourceFile active = GetActiveFile();
      if (!active.path.isEmpty()) textEditor->SetDocument(active.text, active.path);
      break;
    }
    case PREF_LINE_NUMBER_FREQ:
      textEditor->SetLineNumbersShown(value != 0);
      textEditor->UpdateScrollBars();
      break;
    case PREF_LOCK_HEADER_BAR:
      SetHeaderBarLocked(value != 0);
      break;
    case PREF_SHOW_EXP_INDICATORS:
      if (value == 0) textEditor->CollapseAllLines(true);
      textEditor->UpdateScrollBars();
      break;
    case PREF_SHOW_BP_BAR_SRC:
      sideBar->SetIconsVisible(value != 0);
      break;
    case PREF_SHOW_EXEC_COUNTERS_SRC:
      sideBar->SetCountersVisible(value != 0);
      UpdateCodeProfile();
      break;
    case PREF_TAB_SPACING:
      // Widths from 0 to 8 are taken as they are and anything else becomes 2, so 12 gives 2.
      textEditor->SetTabWidth(value >= 0 && value <= 8 ? static_cast<int>(value) : 2);
      textEditor->DropRowFormats();
      break;
    default:
      break;
  }
  // Runs for every preference, also for ids not handled above, and the base class then gets the
  // change as well.
  textEditor->Canvas()->update();
  CWindow::SetPreference(id, value);
}
