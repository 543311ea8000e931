// sourcetips.cpp: the source window's tool tips: the value of the word or
// the selection under a resting mouse in the scope of its line, the
// disassembly window's tip over instruction rows, registers by name, and
// the warning over lines whose code has not been analysed yet.
#include <QScrollBar>
#include <QTimer>

#include "core/coremodule.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcemouse.h"
#include "ui/windows/code/sourcetokens.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

const int kMaxToolTipExpressionLength = 4096;

void _Hide() { CToolTip::Instance()->HideText(); }

// The row's token of a kind at a point of the editor.
QString _TokenAt(CSourceEditor* e, QPoint p, int kind) {
  const I32 row = e->GetRowAt(p.y());
  if (row < 0 || row >= e->GetRowCount()) return QString();
  const I32 column = e->GetColumnAt(p, false, true);
  if (column < 0) return QString();
  return SRCWIN_GetToken(e->GetRow(row).Text().toString(), e->GetTextIndexOfColumn(row, column), kind);
}

}  // namespace

// ---- timing -----------------------------------------------------------------------------------

void CSourceWindow::ShowTooltipDelayed(QPoint) {
  if (!toolTipDelayTimer || !textEditor) return;
  toolTipDelayTimer->setInterval(CToolTip::Instance()->isVisible() ? 50 : 200);
  const QPoint p = textEditor->mapFromGlobal(SRCWIN_Input.cursorPos());
  if (qMax(qAbs(p.x() - lastPressPos.x()), qAbs(p.y() - lastPressPos.y())) < 6) {
    toolTipDelayTimer->stop();
    return;
  }
  if (SRCWIN_Input.hasActiveWindow()) toolTipDelayTimer->start();
}

void CSourceWindow::HideTooltipWhenCursorOutsideEditor() {
  CToolTip* tip = CToolTip::Instance();
  if (!textEditor || tip->request.position == QPoint(0, 0)) return;
  if (!textEditor->rect().contains(textEditor->mapFromGlobal(tip->request.position))) tip->HideText();
}

void CSourceWindow::OnTooltipDelayTimerTimeout() {
  if (contextMenuShown || !textEditor) return;
  const QString selection = textEditor->GetSelectedText();
  const QPoint p = textEditor->mapFromGlobal(SRCWIN_Input.cursorPos());
  const I32 r = textEditor->GetRowAt(p.y());
  if (textEditor->rect().contains(p)) ShowToolTipAt(selection, p, r);
}

// ---- choosing the tip -------------------------------------------------------------------------

int CSourceWindow::GetIndicatorColumnX() const { return textEditor ? textEditor->GetLineNumberWidth() : 0; }

void CSourceWindow::ShowToolTipAt(const QString& selection, QPoint p, I32 r) {
  if (!textEditor) return;
  const bool source = r >= 0 && r < textEditor->GetRowCount() && textEditor->GetRow(r).kind == SRC_ROW_KIND_SOURCE;
  const int g = GetIndicatorColumnX();
  if (p.x() >= g && p.x() <= g + textEditor->GetLineHeight()) {
    ShowCodeWarningToolTip(r);
    return;
  }
  if (!selection.isEmpty()) {
    ShowSelectionToolTip(selection, p, source);
    return;
  }
  ShowExpressionToolTip(_TokenAt(textEditor, p, SRC_TOKEN_MEMBER_ACCESS), p, source, true);
}

void CSourceWindow::ShowCodeWarningToolTip(I32 r) {
  if (!textEditor || r < 0 || r >= textEditor->GetRowCount() || !textEditor->IsStatementRow(r)) {
    _Hide();
    return;
  }
  const U64 a = textEditor->GetRowAddr(r);
  INST_INFO info{};
  if (a != ~0ull && Core::StoreLookup(&info, a) <= 0 && ELF_GetFuncAtAddr(a) != 0) {
    char text[512];
    MSG_Format(170, text, static_cast<int>(sizeof text));
    CToolTip* tip = CToolTip::Instance();
    tip->Clear();
    tip->SetDescription(QString::fromUtf8(text));
    tip->ShowAt(SRCWIN_Input.cursorPos(), 0);
    return;
  }
  _Hide();
}

void CSourceWindow::ShowSelectionToolTip(const QString& selection, QPoint p, bool source) {
  if (selection.isEmpty() || !textEditor) return;
  if (SRCWIN_Input.buttons() == Qt::NoButton) {
    QPoint s, e;
    textEditor->GetOrderedSelection(&s, &e);
    const QPoint a = textEditor->GetWindowPos(s);
    const QPoint b = textEditor->GetWindowPos(e) + QPoint(0, textEditor->GetLineHeight());
    const QRect rect = QRect(a, b).normalized().adjusted(-8, -8, 8, 8);
    if (rect.contains(p)) {
      ShowExpressionToolTip(selection, p, source, false);
      return;
    }
  }
  _Hide();
}

void CSourceWindow::ShowExpressionToolTip(const QString& text, QPoint p, bool source, bool hideOutOfScope) {
  if (!source) {
    ShowInstructionToolTip(p);
    return;
  }
  if (!textEditor) return;
  CSrcLoc loc(0, 0, 0, 0);
  if (p != QPoint(0, 0)) {
    const I32 row = textEditor->GetRowAt(p.y());
    const I32 col = textEditor->GetColumnAt(p, false, false);
    loc = CSrcLoc(static_cast<U32>(activeFileNo), static_cast<U32>(row + 1), col > 0 ? static_cast<U32>(col) : 0, 0);
  }
  CSymbol sym;
  // A text far longer than any expression a user writes (a generated line,
  // a whole-file selection) is not evaluated: parsing it would stall the
  // GUI for seconds on every rest of the mouse.
  if (!text.trimmed().isEmpty() && text.size() <= kMaxToolTipExpressionLength) {
    // A value that cannot be read (no target, a running one without
    // background access) still leaves the symbol with its type and place.
    CExpression expr(text);
    expr.Evaluate(loc);
    sym = expr.GetResult();
  }
  if (hideOutOfScope && sym.GetLocationText(false, false) == QLatin1String("<outofscope>")) sym = CSymbol();
  if (!sym.IsValid()) {
    if (!text.isEmpty() && CODE_ShowRegisterToolTip(text, 0)) return;
    _Hide();
    return;
  }
  QVariant unused;
  EXPR_TOOLTIP contents;
  sym.GetToolTip(unused, true, &contents);
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->title = contents.title;
  tip->SetItems(contents.labels, contents.values);
  tip->ShowAt(SRCWIN_Input.cursorPos(), 0);
}

void CSourceWindow::ShowInstructionToolTip(QPoint p) {
  if (!textEditor) return;
  const I32 r = textEditor->GetRowAt(p.y());
  const int s = horizontalScrollBar && verticalScrollBar ? horizontalScrollBar->value() : 0;
  // The point relative to the start of the instruction text, as the
  // disassembly window measures it (its own margin after the numbers is 2).
  const int x = 2 + s + p.x() - textEditor->GetTextLeftMargin() - textEditor->GetCharWidth() * textEditor->GetRowIndent(r);
  const QString word = _TokenAt(textEditor, p, SRC_TOKEN_IDENTIFIER);
  const bool encodings = APPVAR_Get(PREF_SHOW_ENCODINGS_SRC) != 0;
  if (!CDisassemblyWindow::Instance(nullptr)->ShowWordToolTip(x, word, encodings, 0)) _Hide();
}
