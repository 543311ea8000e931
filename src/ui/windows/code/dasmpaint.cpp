// dasmpaint.cpp: CDisassemblyWindow: instruction line texts and columns,
// canvas painting with syntax colours, line colours, selection and caret,
// side-bar marks, copy texts and the tool tips over operands.
#include "ui/windows/code/dasmwindow.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "proginfo/highlight.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmcore.h"
#include "ui/windows/code/sidebar.h"

// Turns the loaded block of lines into strings and pixels on a fixed character grid.
// GetInstLineText builds a line as one string while DrawInstruction paints it piece by piece; both
// start the instruction text at the same column, and selection, caret and tool tips turn columns
// into pixels through charWidth, so a change to one layout needs the same change in the other.
// Painting is driven by dirtyRows, a set of rows relative to topLine that OnPaint consumes and
// clears. OnPaint refreshes the call site flags before it asks for any line's colours, because the
// colour getters read those flags by row.
static int _PaintMaxInstLen() { return DASM_CoreInfo() ? int(DASM_CoreInfo()->MaxInstLen) : 4; }
// A missing core description or a zero field falls back to 8, so the tool tip code can still tell
// the mnemonic field from the operands.
static int _MaxMnemonicLen() { return DASM_CoreInfo() && DASM_CoreInfo()->MaxMnemonicLen ? int(DASM_CoreInfo()->MaxMnemonicLen) : 8; }
static int _PaintAddrSize() { return DASM_CoreInfo() && DASM_CoreInfo()->AddrSize ? int(DASM_CoreInfo()->AddrSize) : 4; }

// --- texts ------------------------------------------------------------------------------------------

QString CDisassemblyWindow::FormatAddress(U64 addr) const {
  // On 8-byte cores the digit count follows the value: 0x08000000 prints 8 digits, 0x100000000
  // prints 16. Callers pad or position by addrColumnWidth, so the instruction text does not move
  // with it.
  int digits = 2 * _PaintAddrSize();
  if (_PaintAddrSize() == 8) digits = addr >= 0x100000000ull ? 16 : 8;
  const I64 sep = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR);
  // Half-space grouping would shift the columns, so this text has none.
  if (sep <= 1) return STR_FormatHexGrouped(addr, digits, false, false, false);
  return STR_FormatHexGrouped(addr, digits, false, true, false);
}

void CDisassemblyWindow::UpdateAddrColumnWidth() {
  const I64 sep = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR);
  const int digits = 2 * _PaintAddrSize();
  // Measures formatted text instead of counting digits, so block separators are included. The 3
  // extra columns are the gap behind the address.
  addrColumnWidth = int(STR_FormatHexGrouped(~0ull, digits, false, sep > 1, false).length()) + 3;
}

QString CDisassemblyWindow::GetEncodingText(U64 addr) const {
  char buf[512] = {0};
  // A negative result means no encoding could be had. The empty string still works for
  // GetInstLineText, which fills the whole field with blanks.
  if (Core::GetInstText(addr, buf) < 0) return QString();
  return QString::fromLatin1(buf);
}

// Moves the comment to column 45 by inserting blanks before it. "//" is looked for first, ';' only
// if there is none. A comment found at column 11 gets 34 blanks and lands on 45; one at column 50
// gets the minimum of one blank and lands on 51. ShowToolTipAt relies on the same 45.
QString CDisassemblyWindow::AlignComment(const QString& text) {
  int a = int(text.indexOf("//"));
  if (a < 0) a = int(text.indexOf(';'));
  if (a < 0) return text;
  return text.left(a) + QString(qMax(1, 45 - a), ' ') + text.mid(a);
}

QString CDisassemblyWindow::GetInstLineText(U64 addr, bool withEncoding, bool alignComments, bool indent) const {
  // ~0 stands for "no address", and a zero charWidth means the grid has no size yet; both give an
  // empty text.
  if (addr == ~0ull || charWidth == 0) return QString();
  const bool extras = indent && IsShowingExtras();
  QString t;
  if (extras) t += ' ';
  t += FormatAddress(addr);
  int c = addrColumnWidth;
  if (withEncoding) {
    const QString enc = GetEncodingText(addr);
    t += "   " + enc;
    // With MaxInstLen 4 the field is 9 characters, so a 4-digit encoding gets 5 blanks. The qMax
    // keeps a longer encoding from asking for a negative count.
    t += QString(qMax(0, 2 * _PaintMaxInstLen() + 1 - int(enc.length())), ' ');
    c = addrColumnWidth + 2 * _PaintMaxInstLen() + 4;
  }
  // Done before the instruction is appended, so only address and encoding become upper case and
  // the disassembly keeps its own case.
  t = t.toUpper();
  const int target = (extras ? 1 : 0) + c;
  // Pads to the column where DrawInstruction puts the instruction. With addrColumnWidth 11,
  // MaxInstLen 4 and encodings shown that is 11 + 8 + 4 = 23, or 24 with the leading blank for
  // extras.
  if (t.length() < target) t += QString(target - t.length(), ' ');
  const QString dasm = INSTWALK_GetCachedText(addr);
  t += alignComments ? AlignComment(dasm) : dasm;
  return t;
}

QString CDisassemblyWindow::GetLineString(int line) const {
  if (line < 0 || line >= block.lines.size()) return QString();
  if (IsExtraLine(line)) return block.lines[line].text;
  return GetInstLineText(block.lines[line].addr, APPVAR_Get(PREF_SHOW_ENCODINGS_ASM) != 0, true, true);
}

// --- colours ---------------------------------------------------------------------------------------

static bool _BacktraceActive() {
  U64 a = 0;
  return APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0 && CODE_TraceSelection(&a);
}

// The first match wins: trace selection on the cursor line, PC line, call site, cursor line
// without a selection, the line's own colour, then the window background. GetLineForeground tests
// its cases in a matching order, so keep the two in step or text may get a colour meant for
// another background. Any line outside the block, such as -1, asks for the window background.
QColor CDisassemblyWindow::GetLineBackground(int line) const {
  if (line < 0 || line >= block.lines.size()) {
    // Computed on first use and kept while valid, hence the const_cast in a const getter. A
    // changed colour scheme shows only after windowBackground has been made invalid again. A dark
    // base colour, value 100 or less, is used directly.
    if (!windowBackground.isValid()) {
      const QColor base = GUI_GetBaseColor();
      const_cast<CDisassemblyWindow*>(this)->windowBackground =
          base.value() <= 100 ? base : GUI_GetColor(COLOR_ASM_BACKG);
    }
    return windowBackground;
  }
  const bool notRunning = IsNotRunning();
  if (line == cursor.y() && _BacktraceActive()) return GUI_GetColor(COLOR_PC_BACKTRACE);
  if (notRunning && line == GetLineOfAddr(DASM_DevicePC()) && line >= 0) return GUI_GetPCLineColor(IsActive());
  const int row = line - topLine;
  // callSiteRows is indexed by visible row, not by block line, so its flags hold only for the
  // topLine they were marked with. The 10000 limit matches the cap in MarkCallSiteRows.
  if (notRunning && row >= 0 && row < 10000 && row < callSiteRows.size() && callSiteRows[row])
    return GUI_GetCallSiteColor(IsActive());
  if (line == cursor.y() && !HasSelection() && line >= 0) return GUI_GetSelectionColor(HasFocus());
  if (block.lines[line].backgroundColor != 0) return ColorFromValue(block.lines[line].backgroundColor);
  return GetLineBackground(-1);
}

QColor CDisassemblyWindow::GetLineForeground(int line) const {
  const bool notRunning = IsNotRunning();
  if (line == cursor.y() && _BacktraceActive()) return Qt::black;
  const int row = line - topLine;
  const bool callSite = row >= 0 && row < callSiteRows.size() && callSiteRows[row];
  if (notRunning && line >= 0 && (line == GetLineOfAddr(DASM_DevicePC()) || callSite)) return GUI_GetTextColor(true);
  if (line == cursor.y() && !HasSelection() && line >= 0) return GUI_GetSelectionTextColor(HasFocus());
  if (IsExtraLine(line)) return ColorFromValue(block.lines[line].textColor);
  return GUI_GetTextColor(true);
}

// --- painting ------------------------------------------------------------------------------------------

void CDisassemblyWindow::MarkLineDirty(int line) {
  const int row = line - topLine;
  if (row >= 0 && row < GetVisibleRowCount() - 1) dirtyRows.insert(row);
}

// Marks every visible row dirty. It also serves as the general "repaint all", called by the caret
// timer and by OnPaint when no row was marked.
void CDisassemblyWindow::OnSidebarStateChanged() {
  dirtyRows.clear();
  for (int r = 0; r < GetVisibleRowCount(); ++r) dirtyRows.insert(r);
}

void CDisassemblyWindow::OnCursorBlinkTimeout() {
  cursorShown = !cursorShown;
  OnSidebarStateChanged();
  canvasWidget->update();
}

// Needs callSiteRows to hold at least as many entries as rows. While the target runs the old flags
// stay in place, which does no harm because both colour getters check IsNotRunning() before using
// them.
void CDisassemblyWindow::MarkCallSiteRows() {
  if (!IsNotRunning()) return;
  const int rows = qMin(GetVisibleRowCount(), 10000);
  // Clearing is skipped when the last pass had no call sites. callSiteCount counts off-screen
  // sites too, so it may clear flags that were never set, but does not miss set ones.
  if (callSiteCount) memset(callSiteRows.data(), 0, size_t(rows));
  const QList<U64>& sites = CCallStack::Instance()->CallSiteAddrs;
  for (U64 a : sites) {
    const int line = GetLineOfAddr(a);
    if (line < 0) continue;
    const int row = line - topLine;
    if (row >= 0 && row < rows) callSiteRows[row] = 1;
  }
  callSiteCount = int(sites.size());
}

bool CDisassemblyWindow::OnPaint(QWidget* widget) {
  if (widget != canvasWidget) return false;
  const int rows = GetVisibleRowCount();
  // An empty set means the paint request did not come from marked rows, for example when the
  // window was uncovered, so everything is drawn.
  if (dirtyRows.isEmpty()) OnSidebarStateChanged();
  QPainter painter(canvasWidget);
  painter.setFont(canvasWidget->font());
  if (dirtyRows.isEmpty() || dirtyRows.size() >= rows) painter.fillRect(canvasWidget->rect(), GetLineBackground(-1));
  if (!IsEmpty()) {
    const int s = scrollBarH->value();
    MarkCallSiteRows();
    // All backgrounds are filled before any text, so the fill of one row cannot cut glyphs
    // reaching over from its neighbour. QRect includes both corner points, hence the - 1: with
    // lineHeight 16, row 2 covers y 32 to 47.
    for (int r : dirtyRows) {
      if (r >= rows) continue;
      painter.fillRect(QRect(QPoint(-s, r * lineHeight), QPoint(9999 - s, r * lineHeight + lineHeight - 1)),
                       GetLineBackground(topLine + r));
    }
    const bool showEncodings = APPVAR_Get(PREF_SHOW_ENCODINGS_ASM) != 0;
    const QColor selectionBg = HasFocus() ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT)
                                          : QApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
    for (int r : dirtyRows) {
      const int a = topLine + r;
      if (r >= rows || a < 0 || a >= block.lines.size()) continue;
      QRect rect(QPoint(-s, r * lineHeight), QPoint(9999 - s, r * lineHeight + lineHeight - 1));
      painter.setPen(GetLineForeground(a));
      const bool last = a == block.lines.size() - 1;
      // Extra lines, and a last line without an address, have nothing to disassemble; their stored
      // text is drawn as it is.
      if (IsExtraLine(a) || (last && block.lines[a].addr == ~0ull)) {
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, block.lines[a].text);
        widestText = qMax(widestText, int(block.lines[a].text.length()) * charWidth);
      } else {
        // Matches the leading blank that GetInstLineText adds when extras are shown; without it
        // the selection would be one column off.
        if (IsShowingExtras()) rect.translate(charWidth, 0);
        // On a background equal to the selection colour, syntax colours could be unreadable, so
        // the instruction is drawn with the line's foreground pen.
        const bool plain = GetLineBackground(a) == selectionBg;
        DrawInstruction(painter, rect, block.lines[a].addr, plain, showEncodings, true, 255);
      }
    }
    // The selection paints over finished rows and the caret goes on top of it. The scroll bar
    // comes last because drawing the rows may have raised widestText.
    if (HasSelection()) PaintSelection(painter);
    if (cursorShown && cursor.y() >= 0)
      painter.fillRect(QRect(cursor.x() * charWidth - s, (cursor.y() - topLine) * lineHeight, 2, lineHeight),
                       palette().color(QPalette::HighlightedText));
    UpdateHorizScrollBar();
  }
  dirtyRows.clear();
  return true;
}

// Returns the column behind the last character, counted from the left edge of rect. Address and
// encoding use the pen set by the caller; only the instruction gets syntax colours.
int CDisassemblyWindow::DrawInstruction(QPainter& painter, QRect rect, U64 addr, bool plain, bool showEncodings,
                                        bool alignComments, int alpha) {
  const int flags = Qt::AlignLeft | Qt::AlignVCenter;
  const int x0 = rect.left();
  painter.drawText(rect, flags, FormatAddress(addr));
  int c = addrColumnWidth;
  if (showEncodings) {
    rect.moveLeft(x0 + charWidth * addrColumnWidth);
    painter.drawText(rect, flags, GetEncodingText(addr));
    c = addrColumnWidth + 2 * _PaintMaxInstLen() + 4;
  }
  rect.moveLeft(x0 + c * charWidth);
  QString t = INSTWALK_GetCachedText(addr);
  if (alignComments) t = AlignComment(t);
  if (plain) painter.drawText(rect, flags, t);
  else DrawHighlightedText(painter, t, scrollBarH->value(), rect, alpha);
  return c + int(t.length());
}

void CDisassemblyWindow::DrawHighlightedText(QPainter& painter, const QString& t, int s, QRect rect, int alpha) {
  SRCTXT_SPANS spans;
  SRCTXT_STYLES styles;
  int state = 0;
  AsmMnemonicColumn = 0;
  SRCTXT_HighlightAsmLine(t, spans, styles, state);
  // Only spans are drawn, so text the highlighter left uncovered would vanish without this step.
  SRCTXT_FillSpanGaps(spans, styles, int(t.length()));
  const QColor text = GUI_GetTextColor(true);
  for (int i = 0; i < spans.size(); ++i) {
    const SRCTXT_SPAN& span = spans[i];
    const int style = i < styles.size() ? int(styles[i]) : 0;
    QRect r = rect;
    r.setLeft(rect.left() + charWidth * span.start);
    // One character wider than the span, so the last glyph is not clipped. With charWidth 8 a span
    // of 3 characters gets 32 pixels.
    r.setRight(r.left() + charWidth * (span.length + 1) - 1);
    QColor color = GUI_GetSyntaxColor(style);
    // Transparency applies only to spans in the normal text colour; other syntax colours stay
    // opaque.
    if (alpha != 255 && color == text) color.setAlpha(alpha);
    if (painter.pen().color().rgba() != color.rgba()) painter.setPen(color);
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, t.mid(span.start, span.length));
    // r.left() already has the scroll offset subtracted; adding s back gives a width that does not
    // depend on scrolling.
    widestText = qMax(widestText, r.left() + charWidth * span.length + s);
  }
}

// --- selection -----------------------------------------------------------------------------------------

void CDisassemblyWindow::ClipToSelection(int line, QString& text, QRect& rect, int s) const {
  if (blockMode) {
    const int lo = qMin(cursor.x(), anchor.x()), hi = qMax(cursor.x(), anchor.x());
    text = text.mid(lo, hi - lo);
    rect.setLeft(lo * charWidth - s);
    rect.setRight(hi * charWidth - s);
    return;
  }
  QPoint start = anchor, end = cursor;
  // The cursor may lie before the anchor, so the ends are put in text order first.
  if (start.y() > end.y() || (start.y() == end.y() && start.x() > end.x())) std::swap(start, end);
  rect.setRight(int(text.length()) * charWidth - s);
  if (line == start.y() && line == end.y()) {
    text = text.mid(start.x(), end.x() - start.x());
    rect.setLeft(start.x() * charWidth - s);
    rect.setRight(end.x() * charWidth - s);
  } else if (line == start.y()) {
    text = text.mid(start.x());
    rect.setLeft(start.x() * charWidth - s);
  } else if (line == end.y()) {
    text = text.left(end.x());
    rect.setRight(end.x() * charWidth - s);
  }
}

void CDisassemblyWindow::PaintSelection(QPainter& painter) {
  const int s = scrollBarH->value();
  const bool focused = HasFocus();
  const QPalette& pal = QApplication::palette();
  painter.setPen(focused ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT)
                         : pal.color(QPalette::Inactive, QPalette::HighlightedText));
  const QColor bg = focused ? GUI_GetColor(COLOR_SELECTION_HIGHLIGHT) : pal.color(QPalette::Inactive, QPalette::Highlight);
  const int rows = GetVisibleRowCount();
  const int from = qMax(qMin(cursor.y(), anchor.y()), topLine);
  const int to = qMin(qMax(cursor.y(), anchor.y()), topLine + rows);
  for (int line = from; line <= to; ++line) {
    QRect rect(QPoint(-s, (line - topLine) * lineHeight), QPoint(9999 - s, (line - topLine) * lineHeight + lineHeight - 1));
    // The selected part is redrawn from the line string in a single colour, over the coloured text
    // already there.
    QString text = GetLineString(line);
    ClipToSelection(line, text, rect, s);
    painter.fillRect(rect, bg);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

QString CDisassemblyWindow::GetSelectedText() const {
  if (!HasSelection()) return QString();
  QStringList parts;
  const int from = qMin(cursor.y(), anchor.y()), to = qMax(cursor.y(), anchor.y());
  for (int line = from; line <= to; ++line) {
    QString text = GetLineString(line);
    QRect rect;
    ClipToSelection(line, text, rect, 0);
    parts += text;
  }
  QString out = parts.join("\n");
  // Characters from 128 up are dropped without a replacement, so the copied text is plain ASCII.
  out.removeIf([](QChar c) { return c.unicode() >= 128; });
  return out;
}

// --- side-bar marks --------------------------------------------------------------------------------

void CDisassemblyWindow::UpdateSidebar() {
  const int rows = GetVisibleRowCount();
  // Without a full page of lines the side bar keeps its present marks.
  if (topLine < 0 || topLine + rows > block.lines.size()) return;
  const U64 pc = DASM_DevicePC();
  const bool notRunning = IsNotRunning();
  const CCallStack* stack = CCallStack::Instance();
  const int frameIndex = stack->SelectedFrame;
  // ~0 marks "no caller frame selected" and is excluded below, so it cannot match a line.
  const U64 framePc = frameIndex > 0 ? CCallFrame::GetAddr(stack->GetSelectedFrame()) : ~0ull;
  QList<int> markRows, markers, execs;
  QList<int> rangeRows;
  QList<U64> starts;
  for (int i = 0; i < rows; ++i) {
    const int line = topLine + i;
    if (line >= block.lines.size() || IsExtraLine(line)) continue;
    const U64 a = block.lines[line].addr;
    rangeRows += i;
    starts += a;
    const DASM_BP_MARK m = DASM_GetBreakpointMark(a);
    int marker = 0;
    // A breakpoint hides a tracepoint at the same address, and the exec mark is chosen
    // independently. A disabled derived breakpoint on the PC line, with frame 0 selected and the
    // target halted, gives marker 4 and exec 11.
    if (m.bpState == BP_STATE_ON) marker = m.derived ? 3 : 1;
    else if (m.bpState == BP_STATE_DISABLED) marker = m.derived ? 4 : 2;
    else if (m.tpState == BP_STATE_ON) marker = 5;
    else if (m.tpState == BP_STATE_DISABLED) marker = 6;
    int exec = 0;
    if (notRunning && a == pc && frameIndex == 0) exec = 11;
    else if (notRunning && frameIndex > 0 && framePc != ~0ull && framePc == a) exec = 10;
    else if (m.tpOp == 0) exec = 12;
    else if (m.tpOp == 1) exec = 13;
    if (marker || exec) {
      markRows += i;
      markers += marker;
      execs += exec;
    }
  }
  sideBar->SetRowIcons(markRows, markers, execs);
  // The same list is passed for both bounds, so each row stands for a single address. Extra lines
  // are left out.
  sideBar->SetRowAddrRanges(rangeRows, starts, starts);
}

// --- tool tips -----------------------------------------------------------------------------------------

static QString _IdentifierAt(const QString& text, int col) {
  auto isId = [](QChar c) { return c.isLetterOrNumber() || c == '_' || c == ':'; };
  if (col < 0 || col >= text.length() || !isId(text[col])) return QString();
  int a = col, b = col;
  while (a > 0 && isId(text[a - 1])) --a;
  while (b + 1 < text.length() && isId(text[b + 1])) ++b;
  return text.mid(a, b - a + 1);
}

bool CDisassemblyWindow::ShowWordToolTip(int x, const QString& word, bool withEncoding, int delayMs) {
  if (word.isEmpty()) return false;
  // Registers are tried first and need no position check; any other word must lie behind the
  // mnemonic field, so that a mnemonic is not evaluated as a symbol.
  if (CODE_ShowRegisterToolTip(word, delayMs)) return true;
  const int textColumn = addrColumnWidth + (withEncoding ? 2 * _PaintMaxInstLen() + 4 : 0);
  if (x < (textColumn + _MaxMnemonicLen()) * charWidth) return false;
  CExpression expr(word);
  if (expr.Evaluate(CSrcLoc()) < 0) return false;
  CSymbol& result = expr.GetResult();
  if (result.GetValueText(0, true, false, false, true).isEmpty() && result.GetTypeName(0).isEmpty()) return false;
  QVariant unused;
  // The title and items are read from EXPR_ToolTip() after this call, so the order matters.
  result.GetToolTip(unused, false);
  const EXPR_TOOLTIP& t = EXPR_ToolTip();
  CToolTip* tip = CToolTip::Instance();
  tip->title = t.title;
  tip->SetItems(t.labels, t.values);
  tip->ShowAt(QCursor::pos(), delayMs);
  return true;
}

bool CDisassemblyWindow::ShowSelectionToolTip(const QString& selection, QPoint point, bool withEncoding) {
  // No tip while a button is held, as during a drag. The pointer must be within 8 pixels of the
  // box around the selection: columns 10 to 14 at charWidth 8, unscrolled, span x 80 to 112 and
  // accept 72 to 120.
  if (QApplication::mouseButtons() == Qt::NoButton && !selection.isEmpty()) {
    const int s = scrollBarH->value();
    const int l0 = qMin(cursor.y(), anchor.y()) - topLine, l1 = qMax(cursor.y(), anchor.y()) - topLine;
    const int c0 = qMin(cursor.x(), anchor.x()), c1 = qMax(cursor.x(), anchor.x());
    QRect r(QPoint(c0 * charWidth - s, l0 * lineHeight), QPoint(c1 * charWidth - s, (l1 + 1) * lineHeight));
    r.adjust(-8, -8, 8, 8);
    if (r.contains(point)) return ShowWordToolTip(point.x(), selection, withEncoding, 450);
  }
  CToolTip::Instance()->Clear();
  CToolTip::Instance()->HideText();
  return false;
}

bool CDisassemblyWindow::ShowToolTipAt(QPoint point, int xOffset, int w, bool withEncoding, bool commentMode,
                                       const QString& text) {
  // w is the divisor for the column arithmetic below, so zero must not get past here.
  if (w <= 0) return false;
  const int textColumn = addrColumnWidth + (withEncoding ? 2 * _PaintMaxInstLen() + 4 : 0);
  // Column within the instruction text. With addrColumnWidth 11, no encodings, w 8 and no offset,
  // x 160 gives (160 - 88) / 8 = 9. Points over address or mnemonic fall below the limit and show
  // nothing.
  const int col = (point.x() - (textColumn * charWidth + xOffset)) / w;
  if (col < _MaxMnemonicLen()) return false;
  const QString selection = GetSelectedText();
  if (!selection.isEmpty()) return ShowSelectionToolTip(selection, point, withEncoding);
  QString t = text;
  if (commentMode && t.contains(';')) {
    const int r = point.x() / w - textColumn - 45;
    if (r >= 0) {
      ShowWordToolTip(point.x(), _IdentifierAt(t.mid(t.indexOf(';') + 1), r), withEncoding, 450);
      return true;
    }
    // The pointer is left of the comment column, so only instruction words may match.
    t = t.left(t.indexOf(';'));
  }
  return ShowWordToolTip(point.x(), _IdentifierAt(t, col), withEncoding, 450);
}

void CDisassemblyWindow::ShowToolTipOrHide(QPoint point, int xOffset, int w, bool withEncoding, bool commentMode,
                                           const QString& text) {
  // A false result also covers words that failed to evaluate; hiding keeps the tip of an earlier
  // word from staying up.
  if (ShowToolTipAt(point, xOffset, w, withEncoding, commentMode, text)) return;
  CToolTip::Instance()->Clear();
  CToolTip::Instance()->HideText();
}
