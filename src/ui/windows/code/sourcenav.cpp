// sourcenav.cpp: CSourceWindow: selecting a source location, placing the
// text cursor, the focus hand-over between the code windows, the program
// counter's line and the navigation history.
#include <QScrollBar>

#include "proginfo/proginfo.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"

// Moves the source window to a location and keeps the state that goes with it. SelectSrcLoc is the
// centre: it opens the file, scrolls, records a history point on request and selects the text,
// while SelectPcLine, ViewPC and the two history steps call it with different flags.
// AddNavigationPoint writes navHistory and navIndex, which SelectNextObsvPoint and
// SelectPrevObsvPoint then walk. The document has to be open before a row is asked for, because
// rows belong to the text shown.
void CSourceWindow::SelectSrcLoc(const CSrcLoc& loc, int length, bool giveFocus, bool addNavigationPoint) {
  if (loc.line == 0 || loc.fileNo == 0 || loc.fileNo == ~0u) return;
  if (giveFocus) SetFocus();
  Open(ELF_GetFilePath(loc.fileNo), DOC_OPEN_SHOW, -1, QPoint(0, 0));
  const QPoint p = textEditor->GetTextPos(CSrcLoc(loc.fileNo, loc.line));
  textEditor->EnsureTextLineVisible(p.y(), GetViewRows() / 2);
  if (addNavigationPoint) AddNavigationPoint(QPoint(static_cast<int>(loc.column), static_cast<int>(loc.line) - 1));
  textEditor->SelectText(QPoint(static_cast<int>(loc.column), p.y()), length);
  // The header bar names the function of the shown line.
  const CSrcLoc line(loc.fileNo, loc.line);
  if (ELF_IsCodeLine(line)) SetHeaderBarSelection(ELF_GetFuncAtAddr(ELF_GetSrcLineAddr(line)));
  // The cursor moved: the status bar and the actions follow it.
  OnCursorPositionChanged();
}

void CSourceWindow::SelectPcLine() {
  const CSrcLoc loc = ELF_GetSrcLocAtAddr(pcAddr);
  if (loc.line != 0 && loc.fileNo != 0 && loc.fileNo != ~0u) {
    SelectSrcLoc(loc, 0, false, true);
    return;
  }
  if (pcLoc.line != 0 && pcLoc.fileNo != 0 && pcLoc.fileNo != ~0u) SelectSrcLoc(pcLoc, 0, false, true);
}

void CSourceWindow::ViewPC() { SelectSrcLoc(pcLoc, 0, true, true); }

void CSourceWindow::SetFocus() {
  if (CDisassemblyWindow* dasm = CDisassemblyWindow::Existing()) dasm->SetActive(false);
  SetActive(true);
  if (textEditor) textEditor->setFocus(Qt::OtherFocusReason);
  else setFocus(Qt::OtherFocusReason);
}

void CSourceWindow::SetCursorTextPos(QPoint pos) {
  const int c = pos.x();
  const int r = pos.y();
  // A move that keeps the column keeps the sticky column too: with sticky 40 and the cursor at 12
  // on a short row, passing 12 leaves 40 in force.
  const bool keepSticky = c == textEditor->GetCursor().x();
  const int length = textEditor->GetRowDisplayLength(r);
  const int sticky = keepSticky ? textEditor->GetStickyColumn() : c;
  textEditor->SetCursor(QPoint(std::max(0, std::min(c, length)), r), true);
  textEditor->SetStickyColumn(sticky);
  textEditor->EnsureTextColVisible(textEditor->GetCursor().x(), 10);
  textEditor->UpdateCanvas();
}

void CSourceWindow::AddNavigationPoint(QPoint textPos) {
  SRC_NAV_POINT p;
  p.loc = CSrcLoc(static_cast<U32>(activeFileNo), static_cast<U32>(textPos.y() + 1),
                  static_cast<U32>(textPos.x() > 0 ? textPos.x() : 0), 0);
  p.hValue = horizontalScrollBar->value();
  p.vValue = verticalScrollBar->value();
  // A repeat of the newest line adds no entry, yet navIndex still jumps to the end of the list.
  if (navHistory.isEmpty() || !navHistory.last().loc.SameLine(p.loc)) navHistory.append(p);
  navIndex = static_cast<I32>(navHistory.size()) - 1;
}

void CSourceWindow::SelectNextObsvPoint() {
  if (navIndex >= static_cast<I32>(navHistory.size()) - 1) return;
  navIndex++;
  const SRC_NAV_POINT entry = navHistory[navIndex];
  // The last argument is false so that walking the history does not extend it. The scroll values
  // are restored afterwards, as SelectSrcLoc scrolls by itself.
  SelectSrcLoc(entry.loc, 0, true, false);
  horizontalScrollBar->setValue(entry.hValue);
  verticalScrollBar->setValue(entry.vValue);
}

void CSourceWindow::SelectPrevObsvPoint() {
  if (navIndex <= 0 || navHistory.isEmpty()) return;
  navIndex--;
  const SRC_NAV_POINT entry = navHistory[navIndex];
  SelectSrcLoc(entry.loc, 0, true, false);
  horizontalScrollBar->setValue(entry.hValue);
  verticalScrollBar->setValue(entry.vValue);
}

bool CSourceWindow::ResolveSrcLineColumn(CSrcLoc& loc, const QString& text) {
  loc.GetDocumentText(true);
  const QString line = GetFileTextLine(loc);
  const int i = static_cast<int>(line.indexOf(text, 0, Qt::CaseSensitive));
  if (i >= 0) {
    loc.column = static_cast<U32>(i);
    return true;
  }
  // Without a match the given column is taken as one-based: 9 becomes 8, and 0 means there was
  // none.
  if (loc.column == 0) return false;
  loc.column--;
  return true;
}
