// sourceeditor.cpp: the source editor's document, rows, line expansion and
// edit path through hidden plain-text buffers.
#include "ui/windows/code/sourceeditor.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/alloc.h"
#include "foundation/text/str.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"

// Keeps a source document as one string plus a list of rows that point into it, with instruction
// rows inserted under the lines that are expanded. Keys are not applied to the string directly:
// they go to a hidden plain-text buffer holding a window of the document's lines, and the change
// the buffer reports is carried back into text and rows. Line expansion takes two steps, a request
// that records lines and emits a signal, and a later call that inserts the rows. Addresses and
// statement flags are looked up on demand and kept in the rows until lines move or program
// information is refreshed.
static const U64 _noAddr = ~0ull;

// Lines an edit buffer holds on each side of the lines a key may touch:
// a key in them needs no new buffer, and filling one stays cheap in a
// file of any size.
static const I32 _editMargin = 1000;

// The text of an edit buffer as the document holds it: line breaks as
// "\n", every other character as typed (the plain-text export would also
// turn no-break spaces into blanks, changing lines nobody edited).
static QString _BufferText(const QPlainTextEdit* buffer) {
  // Characters are replaced one for one, so an offset in the returned string is also a position in
  // the buffer's document. The edit path relies on this when it compares and splices texts.
  QString text = buffer->document()->toRawText();
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1) c = QLatin1Char('\n');
  }
  return text;
}

// Stands in for a row that does not exist. A negative textStart is the mark the other methods test
// for; they then take columns and row numbers as they come instead of reading a text.
static const SRC_ROW& _emptyRow() {
  static SRC_ROW row = [] {
    SRC_ROW r;
    r.statement = 0;
    r.textStart = -1;
    r.indent = 0;
    r.addr = 0;
    return r;
  }();
  return row;
}

// The canvas and timer have to exist before Clear(), which reaches both through SetDocument. The
// flash time covers a full on and off cycle, so 1000 ms gives a timer of 500 ms. A tab setting
// outside 0 to 8 falls back to 2; a width of 0 is accepted and makes tabs take no column. The
// instruction text function fetches the disassembly window when it is called, not here.
CSourceEditor::CSourceEditor(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  _canvas = new QWidget(this);
  _canvas->setAttribute(Qt::WA_OpaquePaintEvent);
  _canvas->setMouseTracking(true);
  _canvas->setCursor(Qt::IBeamCursor);
  _canvas->installEventFilter(this);
  _blink = new QTimer(this);
  _blink->setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500);
  connect(_blink, &QTimer::timeout, this, &CSourceEditor::OnBlinkTimerTimeout);
  connect(this, &CSourceEditor::DocumentEdited, this, &CSourceEditor::OnDocumentEdited);
  const I64 tab = APPVAR_Get(PREF_TAB_SPACING);
  _tabWidth = tab >= 0 && tab <= 8 ? static_cast<int>(tab) : 2;
  _lineNumbers = APPVAR_Get(PREF_LINE_NUMBER_FREQ) != 0;
  _instText = [](U64 addr, bool enc) {
    return CDisassemblyWindow::Instance()->GetInstLineText(addr, enc, true, false);
  };
  Clear();
  CloseAllDocuments();
  _pcAddr = _noAddr;
}

// The edit buffers and the fallback buffer are created without a parent, so Qt's child deletion
// does not reach them and they are deleted here.
CSourceEditor::~CSourceEditor() {
  CloseAllDocuments();
  delete _fallback;
}

/* ---- documents ---------------------------------------------------------- */

void CSourceEditor::LoadText(const QString& text, const QString& path) {
  const U32 fileNo = CSourceWindow::GetFileNo(path);
  // The edited text of the document shown so far waits for its return.
  if (fileNo != _fileNo && !_path.isEmpty() && _buffers.contains(_fileNo)) _shelvedTexts.insert(_fileNo, _text);
  _instTexts.clear();
  _lineHighlights.clear();
  _path = path;
  _extension = VxFile::GetExtension(path);
  _fileNo = fileNo;
  _text = text;
  // The row pointers go first because they point into the block of _loadedRows that the swap below
  // frees. A plain clear() of the block would keep its capacity, which matters after a very large
  // file.
  _rows.clear();
  std::vector<SRC_ROW>().swap(_loadedRows);
  _docWidth = -1;
  if (!_text.isEmpty()) {
    const QStringView view(_text);
    const qsizetype n = view.size();
    const char16_t* data = view.utf16();
    // A text has one row more than it has line breaks: "ab\ncd\n" gives three rows, the last one
    // empty. An empty text gets no rows at all, although GetLineCount still answers 1 for it.
    const size_t count = static_cast<size_t>(view.count(u'\n')) + 1;
    // A large file has a hundred thousand rows: the block's pages are made
    // present at once before its rows are made in it.
    _loadedRows.reserve(count);
    SYS_MEM_Populate(_loadedRows.data(), count * sizeof(SRC_ROW));
    // The vector gets its final size before a pointer to any row is taken. Growing it later would
    // move the rows and leave the pointers in _rows dangling.
    _loadedRows.resize(count);
    _rows.reserve(count);
    qsizetype start = 0;
    for (size_t r = 0; r < count; r++) {
      qsizetype end = r + 1 < count ? view.indexOf(u'\n', start) : n;
      if (end < 0) end = n;
      SRC_ROW& row = _loadedRows[r];
      row.inBlock = 1;
      row.line = static_cast<I32>(r) + 1;
      row.textStart = static_cast<I32>(start);
      row.textLength = static_cast<I32>(end - start);
      row.text = &_text;
      row.textOffset = static_cast<I32>(start);
      // The OR of the characters stays below 128 exactly when each of them does, so one comparison
      // after the loop settles asciiOnly for the row.
      char16_t bits = 0;
      for (qsizetype k = start; k < end; k++) bits |= data[k];
      row.asciiOnly = bits < 128 ? 1 : 0;
      _rows.push_back(ROW_PTR(&row));
      start = end + 1;
    }
  }
  // The state in which a line starts depends on the text above it, so the states are computed over
  // the whole text at once. Rows for which no state comes back start in state 0.
  const QList<int> states =
      _rows.empty() ? QList<int>() : SRCTXT_GetLineStartStates(VxFile::GetSourceLanguage(_extension), _text);
  for (size_t i = 0; i < _rows.size(); i++)
    _rows[i]->lineStartState = i < static_cast<size_t>(states.size()) ? states[static_cast<int>(i)] : 0;
}

// Where the file has an edit buffer, the text passed in is ignored in favour of the edited one.
// That is _text if the file is already shown, else the copy LoadText shelved when another document
// replaced it. The shelved copy is taken out because _text holds it from then on. The string is
// fetched before LoadText runs, as that overwrites _text.
void CSourceEditor::SetDocument(const QString& text, const QString& path) {
  const U32 fileNo = CSourceWindow::GetFileNo(path);
  if (_buffers.contains(fileNo)) {
    // A document with unsaved edits shows them.
    const QString edited = fileNo == _fileNo && !_path.isEmpty() ? _text : _shelvedTexts.take(fileNo);
    LoadText(edited, path);
  } else {
    LoadText(text, path);
  }
  RestoreLineExpansions();
  if (!path.isEmpty() && _blink && hasFocus()) _blink->start();
  HideToolTip();
  UpdateScrollBars();
  _canvas->update();
}

// Discards the shown document's edit buffer, its unsaved edits included; buffers of other
// documents stay. The position (-1, -1) means no row, so later code clamps it before using it as a
// line.
void CSourceEditor::Clear() {
  if (_blink) _blink->stop();
  CloseDocument(_fileNo);
  SetDocument(QString(), QString());
  _caretOn = false;
  _cursor = QPoint(-1, -1);
  _sticky = 0;
  _blockSel = false;
  _selAnchor = _selEnd = QPoint(-1, -1);
}

// Drops the buffer together with its undo history, its shelved text and its save mark. The rows on
// screen keep the text they have. A document that was not edited has no buffer, and the call then
// ends without a signal.
void CSourceEditor::CloseDocument(U32 fileNo) {
  QPlainTextEdit* buffer = _buffers.take(fileNo);
  if (!buffer) return;
  delete buffer;
  _bufferFirstLine.remove(fileNo);
  _shelvedTexts.remove(fileNo);
  _modified.remove(fileNo);
  // Emitted after the maps are cleaned up, so a receiver that asks back finds the document without
  // a buffer and unmodified.
  emit DocumentStateChanged(fileNo, false);
  _canvas->update();
}

// Emits no signal, unlike CloseDocument, so whoever calls it has to bring dependent displays up to
// date.
void CSourceEditor::CloseAllDocuments() {
  qDeleteAll(_buffers);
  _buffers.clear();
  _bufferFirstLine.clear();
  _shelvedTexts.clear();
  _modified.clear();
}

// Gives the caller a buffer even when the document has not been edited. The shared fallback is not
// entered in _buffers, so its content does not count as an edit of the document.
QPlainTextEdit* CSourceEditor::GetEditBuffer() {
  if (QPlainTextEdit* b = _buffers.value(_fileNo)) return b;
  if (!_fallback) _fallback = new QPlainTextEdit();
  return _fallback;
}

// The buffer itself may hold just a window of the document's lines, so the full text comes from
// _text or the shelf and not from the buffer.
QString CSourceEditor::GetBufferText(U32 fileNo) const {
  if (!_buffers.contains(fileNo)) return QString();
  // The shown document's text follows its buffer key by key.
  if (fileNo == _fileNo && !_path.isEmpty()) return _text;
  return _shelvedTexts.value(fileNo);
}

// A document without an entry counts as unmodified. Otherwise the edited flag decides first, then
// the undo count is compared with the one at the last save. Saved at 3 steps and then undone to
// none, the flag is 0 but 0 differs from 3, so the document is still modified. An undoAtSave of -1
// matches no count and keeps it modified until MarkSaved.
bool CSourceEditor::IsDocumentModified(U32 fileNo) const {
  auto it = _modified.constFind(fileNo);
  if (it == _modified.constEnd()) return false;
  if (it->edited) return true;
  QPlainTextEdit* b = _buffers.value(fileNo);
  const int undo = b ? b->document()->availableUndoSteps() : 0;
  return undo != it->undoAtSave;
}

// Makes the present place in the undo history the saved one. With no buffer both counts are 0,
// which reads as unmodified.
void CSourceEditor::MarkSaved(U32 fileNo) {
  QPlainTextEdit* b = _buffers.value(fileNo);
  _modified[fileNo] = MODIFIED_STATE{0, b ? b->document()->availableUndoSteps() : 0};
  emit DocumentStateChanged(fileNo, IsDocumentModified(fileNo));
}

// An index out of range gives the shared empty row instead of failing. The reference lasts only as
// long as the row does; use CopyRow to hold on to one across a change of rows.
const SRC_ROW& CSourceEditor::GetRow(I32 row) const {
  if (row < 0 || row >= GetRowCount()) return _emptyRow();
  return *_rows[static_cast<size_t>(row)];
}

SRC_ROW CSourceEditor::CopyRow(I32 row) const { return GetRow(row); }

QPoint CSourceEditor::GetTextPos(const CSrcLoc& loc) const {
  const I32 count = GetRowCount();
  const I32 line = static_cast<I32>(loc.line);
  const I32 s = std::max(line - 1, 0);
  I32 row;
  if (s >= count) {
    row = s;
  } else {
    auto first = _rows.begin() + s;
    auto it = std::lower_bound(first, _rows.end(), line,
                               [](const ROW_PTR& r, I32 l) { return r->line < l; });
    row = static_cast<I32>(it - _rows.begin());
  }
  if (loc.column == 0) return QPoint(0, row);
  const SRC_ROW& r = GetRow(row);
  const I32 c = static_cast<I32>(loc.column);
  if (r.textStart < 0 || c >= r.textLength) return QPoint(0, row);
  return QPoint(GetWidthOfPrefix(row, c), row);
}

I32 CSourceEditor::GetWidthOfPrefix(I32 row, I32 chars) const {
  const SRC_ROW& r = GetRow(row);
  if (r.textStart < 0) return chars;
  return STR_GetVisualColumn(r.Text().toString(), chars, _tabWidth);
}

// Finds the instruction row that shows an address. QPoint(0, 0) is the answer for a miss: no
// source line, another file, or a line that is not expanded and so has no instruction rows to
// search.
QPoint CSourceEditor::GetAddrTextPos(U64 addr) {
  if (addr == _noAddr) return QPoint(0, 0);
  const CSrcLoc loc = ELF_GetSrcLocAtAddr(addr);
  if (loc.line == 0 || loc.fileNo == 0 || loc.fileNo == 0xFFFFFFFFu) return QPoint(0, 0);
  // An address of another file has no row here, whatever its line number.
  if (loc.fileNo != _fileNo) return QPoint(0, 0);
  const I32 row = GetTextPos(CSrcLoc(_fileNo, loc.line)).y();
  if (row < 0 || row >= GetRowCount()) return QPoint(0, 0);
  SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  if (r.kind == SRC_ROW_KIND_INST) return r.addr == addr ? QPoint(0, row) : QPoint(0, 0);
  GetRowAddr(row);
  for (I32 k = 1; k <= r.instRowCount && row + k < GetRowCount(); k++) {
    if (_rows[static_cast<size_t>(row + k)]->addr == addr) return QPoint(0, row + k);
  }
  return QPoint(0, 0);
}

// An invalid colour clears everything. A valid one removes the highlights whose low 24 bits match,
// so entries that differ only in their upper bits go too. Nothing happens while no document is
// shown.
void CSourceEditor::ClearHighlights(const QColor& color) {
  if (_path.isEmpty()) return;
  if (!color.isValid()) {
    _instHighlights.clear();
    _lineHighlights.clear();
  } else {
    const U32 rgb = color.rgb() & 0xFFFFFFu;
    for (auto it = _instHighlights.begin(); it != _instHighlights.end();)
      it = (it.value() & 0xFFFFFFu) == rgb ? _instHighlights.erase(it) : std::next(it);
    for (auto it = _lineHighlights.begin(); it != _lineHighlights.end();)
      it = (it.value() & 0xFFFFFFu) == rgb ? _lineHighlights.erase(it) : std::next(it);
  }
  UpdateCanvas();
}

void CSourceEditor::SetPc(U64 addr, const CSrcLoc& loc) {
  _pcAddr = addr;
  _pcLoc = loc;
  UpdateCanvas();
}

// The address of a source row is looked up on first use and then kept, as addrKnown records. An
// edit that moves lines and RefreshCodeInfo reset the flag, since the lookup goes by line number.
// Instruction rows carry their address from the start.
U64 CSourceEditor::GetRowAddr(I32 row) {
  if (row < 0 || row >= GetRowCount()) return _noAddr;
  SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  if (r.kind == SRC_ROW_KIND_SOURCE && !r.addrKnown) {
    r.addr = ELF_GetSrcLineAddr(CSrcLoc(_fileNo, static_cast<U32>(r.line)));
    r.addrKnown = 1;
  }
  return r.addr;
}

U64 CSourceEditor::GetRowLastAddr(I32 row) {
  if (row < 0 || row >= GetRowCount()) return _noAddr;
  SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  if (r.kind == SRC_ROW_KIND_INST) return r.addr;
  if (!r.lastAddrKnown) {
    const QList<U64> addrs = ELF_GetSrcLineInstAddrs(CSrcLoc(_fileNo, static_cast<U32>(r.line)));
    // A line without instructions falls back to the row's own address.
    r.lastAddr = addrs.isEmpty() ? GetRowAddr(row) : addrs.last();
    r.lastAddrKnown = 1;
  }
  return r.lastAddr;
}

// The value ~0u forgets the lines of every file. This clears just the memory used to expand lines
// again; rows that are expanded now stay in place.
void CSourceEditor::ForgetLineExpansions(U32 fileNo) {
  if (fileNo == ~0u) _expandedLines.clear();
  else _expandedLines.remove(fileNo);
}

/* ---- line expansion ----------------------------------------------------- */

bool CSourceEditor::IsStatementRow(I32 row) {
  if (row < 0 || row >= GetRowCount()) return false;
  SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  if (r.statement < 0) r.statement = ELF_IsStatementLine(CSrcLoc(_fileNo, static_cast<U32>(r.line))) ? 1 : 0;
  return r.statement == 1;
}

void CSourceEditor::RequestLineExpansion(const CSrcLoc& loc) { RequestLineExpansions({loc}); }

// Inserts no rows itself: it records the lines and their instruction addresses and emits the
// signal, and ApplyLineExpansions does the insertion. A new request replaces the pending one, and
// an empty list just cancels it.
void CSourceEditor::RequestLineExpansions(const QList<CSrcLoc>& locs) {
  ClearPendingExpansions();
  if (locs.isEmpty()) return;
  for (const CSrcLoc& loc : locs) {
    _pendingLocs.append(loc);
    for (U64 a : ELF_GetSrcLineInstAddrs(loc)) _pendingAddrs.insert(a);
  }
  emit LineExpansionRequested();
}

void CSourceEditor::ClearPendingExpansions() {
  _pendingLocs.clear();
  _pendingAddrs.clear();
}

// Lines that are already expanded are skipped by ExpandLine, so applying a request twice adds
// nothing. The signal carries the line number for a single line and -1 for several.
void CSourceEditor::ApplyLineExpansions() {
  const QList<CSrcLoc> locs = _pendingLocs;
  for (const CSrcLoc& loc : locs) ExpandLine(loc);
  _docWidth = -1;
  GetDocumentWidth();
  if (_savedScroll.y() >= 0) SetVValue(_savedScroll.y());
  _canvas->update();
  UpdateScrollBars();
  if (locs.size() == 1)
    emit LineExpansionStateToggled(static_cast<int>(locs.first().line));
  else if (locs.size() > 1)
    emit LineExpansionStateToggled(-1);
  // The scroll position is set a second time because UpdateScrollBars and the receivers of the
  // signal may have moved the bar. A negative y means that no position is saved.
  if (_savedScroll.y() >= 0) SetVValue(_savedScroll.y());
  _savedScroll = QPoint(-1, -1);
}

void CSourceEditor::ExpandLine(const CSrcLoc& loc) {
  const I32 s = GetTextPos(CSrcLoc(_fileNo, loc.line)).y();
  if (s < 0 || s >= GetRowCount()) return;
  // This reference survives the insertion below, since _rows holds pointers and inserting moves
  // those, not the rows themselves.
  SRC_ROW& src = *_rows[static_cast<size_t>(s)];
  if (src.kind != SRC_ROW_KIND_SOURCE || src.statement == 0 || src.expanded) return;
  const QList<U64> addrs = ELF_GetSrcLineInstAddrs(loc);
  src.Cache().instAddrs = addrs;
  // Remembered by line number and file, so the line expands again when the document is reloaded or
  // shown later.
  _expandedLines[_fileNo].insert(static_cast<I32>(loc.line));
  const bool enc = APPVAR_Get(PREF_SHOW_ENCODINGS_SRC) != 0;
  const U64 maxLen = PROGINFO_MaxInstLen();
  I32 block = 0;
  std::vector<ROW_PTR> inserted;
  for (int k = 0; k < addrs.size(); k++) {
    const U64 a = addrs[k];
    // A gap wider than the longest instruction starts a new block. With a limit of 15, the
    // addresses 0x100, 0x104 and 0x200 give blocks 0, 0 and 1, because the last step is 252 bytes.
    // An address lower than the one before it does not start a block.
    if (k > 0 && a >= addrs[k - 1] && a - addrs[k - 1] > maxLen) block++;
    QString& text = _instTexts[a];
    text = _instText ? _instText(a, enc) : QString();
    auto row = NewRow();
    row->kind = SRC_ROW_KIND_INST;
    row->statement = 0;
    row->textStart = 0;
    row->textLength = static_cast<I32>(text.size());
    row->expansionIndex = k + 1;
    row->line = src.line;
    row->blockNo = block;
    row->addr = a;
    // The row points at the text in _instTexts instead of holding a copy, so that entry has to
    // stay as long as the row is used.
    row->text = &text;
    inserted.push_back(std::move(row));
  }
  const I32 n = static_cast<I32>(inserted.size());
  _rows.insert(_rows.begin() + s + 1, std::make_move_iterator(inserted.begin()),
               std::make_move_iterator(inserted.end()));
  src.instRowCount += n;
  // The cursor stays on its content: with the expanded line at row 10 and four rows inserted, a
  // cursor at row 20 moves to 24. A cursor on or above the line is left alone.
  if (_cursor.y() > s && n > 0) {
    _cursor.ry() += n;
    _cursor.rx() = std::max(0, std::min(_cursor.x(), GetRowDisplayLength(_cursor.y())));
  }
  src.expanded = 1;
}

// With forget false the line stays in the remembered set, so the next RestoreLineExpansions
// expands it again.
void CSourceEditor::CollapseLine(const CSrcLoc& loc, bool forget) {
  const I32 s = GetTextPos(CSrcLoc(_fileNo, loc.line)).y();
  if (!IsStatementRow(s)) return;
  SRC_ROW& src = *_rows[static_cast<size_t>(s)];
  if (src.kind != SRC_ROW_KIND_SOURCE || !src.expanded) return;
  if (forget) {
    auto it = _expandedLines.find(_fileNo);
    if (it != _expandedLines.end()) it->remove(static_cast<I32>(loc.line));
  }
  I32 removed = 0;
  for (int k = 0; k < src.InstAddrs().size() && src.instRowCount > 0; k++) {
    // The rows below move up after each removal, so the next one to go is again at s + 1. The loop
    // stops at the first source row even if more addresses are listed.
    if (s + 1 >= GetRowCount() || _rows[static_cast<size_t>(s + 1)]->kind != SRC_ROW_KIND_INST) break;
    _rows.erase(_rows.begin() + s + 1);
    src.instRowCount--;
    removed++;
  }
  if (_cursor.y() > s && removed > 0) {
    // With the line at row 10 and four rows removed, a cursor at 17 moves to 13, while one at 12
    // stood on a removed row and goes to the source row 10.
    if (_cursor.y() > s + removed)
      _cursor.ry() -= removed;
    else
      _cursor.ry() = s;
    _cursor.rx() = std::max(0, std::min(_cursor.x(), GetRowDisplayLength(_cursor.y())));
  }
  src.expanded = 0;
  _docWidth = -1;
}

// Collapsing removes rows below the current index only, so the forward loop neither skips nor
// repeats a source row.
void CSourceEditor::CollapseAllLines(bool forget) {
  for (I32 row = 0; row < GetRowCount(); row++) {
    const SRC_ROW& r = *_rows[static_cast<size_t>(row)];
    if (r.kind == SRC_ROW_KIND_SOURCE && r.expanded)
      CollapseLine(CSrcLoc(_fileNo, static_cast<U32>(r.line)), forget);
  }
  if (forget) _expandedLines.remove(_fileNo);
  _canvas->update();
  UpdateScrollBars();
  emit LineExpansionStateToggled(-1);
}

// Collapsing happens at once, while expanding goes through the request and takes effect when that
// is applied. Instruction rows are not statement rows, so toggling on one does nothing.
void CSourceEditor::ToggleLineExpansion(I32 row) {
  if (!IsStatementRow(row)) return;
  const SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  const CSrcLoc loc(_fileNo, static_cast<U32>(r.line));
  if (r.expanded) {
    CollapseLine(loc, true);
    _canvas->update();
    UpdateScrollBars();
    emit LineExpansionStateToggled(static_cast<int>(loc.line));
  } else {
    RequestLineExpansion(loc);
  }
}

// Collects the lines first and makes one request for them, since separate requests would replace
// one another.
void CSourceEditor::ExpandAllLines() {
  QList<CSrcLoc> locs;
  for (I32 row = 0; row < GetRowCount(); row++) {
    if (!IsStatementRow(row)) continue;
    const SRC_ROW& r = *_rows[static_cast<size_t>(row)];
    if (!r.expanded) locs.append(CSrcLoc(_fileNo, static_cast<U32>(r.line)));
  }
  RequestLineExpansions(locs);
}

// The remembered lines come from a set, so they are sorted to request them in file order. Lines
// that no longer exist are passed over by ExpandLine.
void CSourceEditor::RestoreLineExpansions() {
  auto it = _expandedLines.constFind(_fileNo);
  if (it == _expandedLines.constEnd() || it->isEmpty() || _rows.empty()) return;
  QList<I32> lines(it->begin(), it->end());
  std::sort(lines.begin(), lines.end());
  QList<CSrcLoc> locs;
  for (I32 l : lines) locs.append(CSrcLoc(_fileNo, static_cast<U32>(l)));
  RequestLineExpansions(locs);
}

// A position of the editor as its source line, its instruction row below
// that line (0: the source row itself) and its column: rows made or dropped
// around it leave it where it is. A position on no row (the cursor of a
// view without one) stays as it is.
struct _LINE_POS {
  I32 line = 0;      // 0: on no row
  I32 inst = 0;
  QPoint raw{-1, -1};
};

static _LINE_POS _LinePos(const CSourceEditor& editor, const QPoint& pos) {
  _LINE_POS p;
  p.raw = pos;
  if (pos.y() < 0 || pos.y() >= editor.GetRowCount()) return p;
  const SRC_ROW& r = editor.GetRow(pos.y());
  p.line = r.line;
  p.inst = r.kind == SRC_ROW_KIND_INST ? r.expansionIndex : 0;
  return p;
}

// The row of a line position now: its instruction row where the line has
// that many, else the source row; the column kept within the row.
static QPoint _RowPos(CSourceEditor& editor, const _LINE_POS& p, bool sourceRowOnly) {
  if (p.line <= 0) return p.raw;
  const I32 s = editor.GetTextPos(CSrcLoc(editor.GetFileNo(), static_cast<U32>(p.line))).y();
  if (s < 0 || s >= editor.GetRowCount()) return p.raw;
  const I32 n = editor.GetRow(s).instRowCount;
  // A position on the second instruction row of a line now at row 15 goes to row 17 if the line
  // has at least two such rows, and to row 15 if it has fewer.
  const I32 row = !sourceRowOnly && p.inst > 0 && p.inst <= n ? s + p.inst : s;
  const I32 column = p.raw.x() < 0 ? p.raw.x() : std::min(p.raw.x(), editor.GetRowDisplayLength(row));
  return QPoint(column, row);
}

// Keeps the text and throws away what was derived from program information: instruction rows,
// addresses and statement flags. Cursor, selection and top row are noted as line positions first,
// because their row numbers lose their meaning once the instruction rows are gone.
void CSourceEditor::RefreshCodeInfo() {
  const _LINE_POS cursor = _LinePos(*this, _cursor);
  const _LINE_POS anchor = _LinePos(*this, _selAnchor);
  const _LINE_POS end = _LinePos(*this, _selEnd);
  const _LINE_POS top = _LinePos(*this, QPoint(0, GetTopRow()));
  // The instruction rows go before their texts: they point into them.
  _rows.erase(std::remove_if(_rows.begin(), _rows.end(), [](const ROW_PTR& r) { return r->kind == SRC_ROW_KIND_INST; }),
              _rows.end());
  _instTexts.clear();
  for (ROW_PTR& r : _rows) {
    r->statement = -1;
    r->addr = r->lastAddr = _noAddr;
    r->addrKnown = r->lastAddrKnown = 0;
    r->expanded = 0;
    r->instRowCount = 0;
    if (r->cache) r->cache->instAddrs.clear();
  }
  _docWidth = -1;
  // On the source rows while the lines expand again, which moves what is
  // below an expanded line down with it.
  _cursor = _RowPos(*this, cursor, true);
  _selAnchor = _RowPos(*this, anchor, true);
  _selEnd = _RowPos(*this, end, true);
  RestoreLineExpansions();
  // Translated a second time because the lines may have their instruction rows back by now.
  // ExpandLine shifts _cursor but not the selection ends, so those depend on this step.
  _cursor = _RowPos(*this, cursor, false);
  _selAnchor = _RowPos(*this, anchor, false);
  _selEnd = _RowPos(*this, end, false);
  UpdateScrollBars();
  SetVValue(_RowPos(*this, top, false).y());
  _canvas->update();
}

// Answers from the remembered lines, not from the rows, so it also works for files that are not
// shown. It stays true for a line that was collapsed without being forgotten.
bool CSourceEditor::IsLineExpanded(const CSrcLoc& loc) const {
  auto it = _expandedLines.constFind(loc.fileNo);
  return it != _expandedLines.constEnd() && it->contains(static_cast<I32>(loc.line));
}

QStringList CSourceEditor::GetLineInstTexts(const CSrcLoc& loc) const {
  QStringList texts;
  const bool enc = APPVAR_Get(PREF_SHOW_ENCODINGS_SRC) != 0;
  for (U64 a : ELF_GetSrcLineInstAddrs(loc)) texts.append(_instText ? _instText(a, enc) : QString());
  return texts;
}

// Walks up to the nearest source row. An index past the end starts at the last row, and 0 is
// returned when nothing is found.
I32 CSourceEditor::GetSourceRowOf(I32 row) const {
  for (I32 r = std::min(row, GetRowCount() - 1); r >= 0; r--)
    if (_rows[static_cast<size_t>(r)]->kind == SRC_ROW_KIND_SOURCE) return r;
  return 0;
}

I32 CSourceEditor::GetRowIndent(I32 row) {
  if (row < 0 || row >= GetRowCount()) return 0;
  SRC_ROW& r = *_rows[static_cast<size_t>(row)];
  if (r.indent >= 0) return r.indent;
  if (r.kind == SRC_ROW_KIND_SOURCE || APPVAR_Get(PREF_INDENT_INLINE_ASSEMBLY) == 0) {
    r.indent = 0;
  } else {
    const I32 len = GetRow(GetSourceRowOf(row)).textLength;
    // The indent is at most 5 columns and stays short of the source line's length: a line of 3
    // characters gives 2, one of 40 gives 5, and an empty one gives 0.
    r.indent = std::max(0, std::min(len - 1, 5));
  }
  return r.indent;
}

/* ---- edit path ---------------------------------------------------------- */

I32 CSourceEditor::GetLineCount() const { return _rows.empty() ? 1 : _rows.back()->line; }

int CSourceEditor::GetLineStart(I32 line) const {
  if (line <= 0 || _rows.empty()) return 0;
  if (line >= GetLineCount()) return static_cast<int>(_text.size());
  return GetRow(GetTextPos(CSrcLoc(_fileNo, static_cast<U32>(line + 1))).y()).textStart;
}

int CSourceEditor::GetLineEnd(I32 line) const {
  if (_rows.empty() || line < 0) return 0;
  if (line >= GetLineCount() - 1) return static_cast<int>(_text.size());
  const SRC_ROW& r = GetRow(GetTextPos(CSrcLoc(_fileNo, static_cast<U32>(line + 1))).y());
  return r.textStart + r.textLength;
}

// Gives the document line counted from 0, clamped to the existing lines. A position on an
// instruction row yields the source line it belongs to.
I32 CSourceEditor::GetLineOfPos(const QPoint& pos) const {
  const SRC_ROW& r = GetRow(pos.y());
  const I32 line = r.textStart < 0 ? pos.y() : r.line - 1;
  return std::max(0, std::min(line, GetLineCount() - 1));
}

// Fills the buffer with a range of lines, which also empties its undo history. The result is true
// if the buffer took the text unchanged, and false if the document had to adopt the buffer's line
// breaks.
bool CSourceEditor::SeedEditBuffer(QPlainTextEdit* buffer, I32 first, I32 last) {
  first = std::max(0, first);
  last = std::max(first, std::min(last, GetLineCount() - 1));
  const int start = GetLineStart(first);
  const QString text = _text.mid(start, GetLineEnd(last) - start);
  buffer->setPlainText(text);
  buffer->document()->setMetaInformation(QTextDocument::DocumentUrl, _path);
  _bufferFirstLine.insert(_fileNo, first);
  const QString seeded = _BufferText(buffer);
  if (buffer->document()->blockCount() == last - first + 1 && seeded == text) return true;
  // A carriage return or a paragraph mark is a line break to the buffer:
  // the document takes the buffer's lines, as an edit would give them, and
  // the cursor and the selection stay at their characters.
  auto offsetOf = [&](const QPoint& p) {
    const SRC_ROW& r = GetRow(p.y());
    if (p.y() < 0 || r.textStart < 0 || r.kind != SRC_ROW_KIND_SOURCE) return -1;
    return r.textStart + GetTextIndexOfColumn(p.y(), p.x());
  };
  auto carry = [&](int offset) {
    if (offset < start) return offset;
    if (offset >= start + text.size()) return static_cast<int>(offset + seeded.size() - text.size());
    int j = start;
    for (int i = start; i < offset; i++, j++)
      if (_text[i] == QLatin1Char('\r') && i + 1 < offset && _text[i + 1] == QLatin1Char('\n')) i++;
    return j;
  };
  // The offsets have to be carried over before ReloadText, because they are computed from the old
  // text and rows. In "a\r\nb" the "b" at offset 3 moves to 2, since the pair becomes a single
  // break. An offset of -1, for a position not on a source row, passes through and leaves that
  // position alone.
  const int cursor = carry(offsetOf(_cursor));
  const int anchor = HasSelection() ? carry(offsetOf(_selAnchor)) : -1;
  const int end = HasSelection() ? carry(offsetOf(_selEnd)) : -1;
  ReloadText(_text.left(start) + seeded + _text.mid(start + text.size()));
  auto posOf = [&](int offset) {
    const I32 line = static_cast<I32>(QStringView(_text).left(offset).count(u'\n'));
    const I32 row = GetTextPos(CSrcLoc(_fileNo, static_cast<U32>(line + 1))).y();
    return QPoint(GetWidthOfPrefix(row, offset - GetLineStart(line)), row);
  };
  if (cursor >= 0) _cursor = posOf(cursor);
  if (anchor >= 0 && end >= 0) {
    _selAnchor = posOf(anchor);
    _selEnd = posOf(end);
  }
  return false;
}

// Builds a wider buffer that has the same undo and redo history, by reading the old steps and
// replaying them. On success the caller replaces and deletes the old buffer. On null the old
// buffer may be left part way through its history, so the caller has to fill it anew.
QPlainTextEdit* CSourceEditor::GrowEditBuffer(QPlainTextEdit* buffer, I32 first, I32 last) {
  QTextDocument* old = buffer->document();
  const I32 oldFirst = _bufferFirstLine.value(_fileNo);
  const I32 oldLast = oldFirst + old->blockCount() - 1;
  first = std::max(0, std::min(first, oldFirst));
  last = std::min(GetLineCount() - 1, std::max(last, oldLast));
  // The document's lines around the buffer's, line breaks included.
  const int start = GetLineStart(first);
  const QString before = _text.mid(start, GetLineStart(oldFirst) - start);
  const int afterStart = GetLineEnd(oldLast);
  const QString after = _text.mid(afterStart, GetLineEnd(last) - afterStart);
  const QString now = _text.mid(start, GetLineEnd(last) - start);

  // Every step of the history as the replacement it makes (at `from`,
  // `length` characters become `text`) and where undoing it leaves the
  // cursor, oldest first, read by undoing the steps one by one; the redo
  // steps are redone first and undone in the new buffer at the end.
  struct STEP {
    int from;
    int length;
    QString text;
    int cursor;
  };
  int redone = 0;
  for (int n = old->availableRedoSteps(); n > 0; n = old->availableRedoSteps()) {
    old->redo();
    redone++;
    // A redo that does not lower the count would keep this loop running for ever, so growing is
    // given up.
    if (old->availableRedoSteps() >= n) return nullptr;
  }
  QList<int> oldCounts{old->availableUndoSteps()};  // the undo count after each step, newest first
  QList<STEP> steps;
  int from = -1, tail = 0;
  bool watching = false;
  const QMetaObject::Connection watch =
      connect(old, &QTextDocument::contentsChange, this, [&](int position, int, int added) {
        if (!watching) return;
        // Start and tail are merged over the changes of one undo step: the smallest start and the
        // shortest unchanged tail enclose whatever the step touched.
        const int t = old->characterCount() - (position + added);
        tail = from < 0 ? t : std::min(tail, t);
        from = from < 0 ? position : std::min(from, position);
      });
  bool ok = true;
  for (int n = old->availableUndoSteps(); n > 0 && ok; n = old->availableUndoSteps()) {
    from = -1;
    watching = true;
    QTextCursor undone(old);
    old->undo(&undone);
    watching = false;
    const int undoneAt = undone.position();
    if (old->availableUndoSteps() >= n || from < 0) {
      ok = false;
      break;
    }
    const int end = std::min(std::max(from, old->characterCount() - tail), old->characterCount() - 1);
    // The step is redone to read the text it puts in, then undone again to reach the one before
    // it. If "x" was typed into "abc" to give "abxc", the undo reports start 2 and tail 2, closing
    // separator included, so the step is recorded as replacing 0 characters at 2 with "x".
    old->redo();
    QTextCursor c(old);
    c.setPosition(std::min(from, old->characterCount() - 1));
    c.setPosition(std::min(std::max(from, old->characterCount() - tail), old->characterCount() - 1),
                  QTextCursor::KeepAnchor);
    steps.prepend(STEP{from, end - from, c.selectedText(), undoneAt});
    old->undo();
    oldCounts.append(old->availableUndoSteps());
  }
  // The connected function refers to local variables, so the connection must end before this
  // method returns.
  disconnect(watch);

  if (!ok) return nullptr;
  // The steps again, each in one edit block so that it stays one step and
  // its undo leaves the cursor where the block began; then the redo steps
  // undone.
  auto* grown = new QPlainTextEdit();
  QTextDocument* doc = grown->document();
  // The old buffer stands at its oldest state now, so this is the base text onto which the
  // recorded steps fit. Their positions shift by the length of the lines put in front.
  grown->setPlainText(before + _BufferText(buffer) + after);
  const int shift = static_cast<int>(before.size());
  QList<int> newCounts{doc->availableUndoSteps()};  // the undo count after each step, oldest first
  for (const STEP& step : steps) {
    QTextCursor c(doc);
    c.setPosition(shift + step.cursor);
    c.beginEditBlock();
    c.setPosition(shift + step.from);
    c.setPosition(shift + step.from + step.length, QTextCursor::KeepAnchor);
    if (c.hasSelection()) c.removeSelectedText();
    if (!step.text.isEmpty()) c.insertText(step.text);
    c.endEditBlock();
    newCounts.append(doc->availableUndoSteps());
  }
  for (int i = 0; i < redone; i++) doc->undo();
  // The replay counts only if it ends at exactly the text the document has now. Otherwise later
  // keys would be spliced into the wrong place.
  if (_BufferText(grown) != now || newCounts.size() != oldCounts.size()) {
    delete grown;
    return nullptr;
  }
  // A save mark moves with its place in the history; a mark no longer in
  // it stays out of reach.
  auto mark = _modified.find(_fileNo);
  if (mark != _modified.end()) {
    // The two buffers may count the same step differently, so the mark is moved by its place in
    // the lists, which run in opposite directions. With old counts 4, 2, 0 and new counts 0, 1, 3,
    // a mark at 2 has index 1 and becomes 1.
    const int k = static_cast<int>(oldCounts.indexOf(mark->undoAtSave));
    mark->undoAtSave = k >= 0 ? newCounts[newCounts.size() - 1 - k] : -1;
  }
  doc->setMetaInformation(QTextDocument::DocumentUrl, _path);
  _bufferFirstLine.insert(_fileNo, first);
  return grown;
}

// Returns a buffer that covers the lines this key can affect, with _bufferFirstLine set to match.
// An existing buffer is kept if it covers them, refilled if it has no history to lose, and grown
// otherwise.
QPlainTextEdit* CSourceEditor::PrepareEditBuffer(QKeyEvent* event) {
  // The lines the key may touch: the cursor's and the selection's, and
  // one on each side, where a deletion joins lines.
  I32 lo = GetLineOfPos(QPoint(std::max(0, _cursor.x()), std::max(0, _cursor.y())));
  I32 hi = lo;
  if (HasSelection()) {
    for (const QPoint& p : {_selAnchor, _selEnd}) {
      lo = std::min(lo, GetLineOfPos(p));
      hi = std::max(hi, GetLineOfPos(p));
    }
  }
  lo = std::max(0, lo - 1);
  hi = std::min(GetLineCount() - 1, hi + 1);
  QPlainTextEdit* buffer = _buffers.value(_fileNo);
  if (!buffer) {
    buffer = new QPlainTextEdit();
    _buffers.insert(_fileNo, buffer);
    SeedEditBuffer(buffer, lo - _editMargin, hi + _editMargin);
    return buffer;
  }
  // Undo and redo act where the history says, wherever the cursor is.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return buffer;
  QTextDocument* doc = buffer->document();
  const I32 first = _bufferFirstLine.value(_fileNo);
  const I32 last = first + doc->blockCount() - 1;
  if (lo >= first && hi <= last) return buffer;
  if (doc->availableUndoSteps() == 0 && doc->availableRedoSteps() == 0) {
    SeedEditBuffer(buffer, lo - _editMargin, hi + _editMargin);
    return buffer;
  }
  // The history holds positions in the buffer: a buffer that also holds
  // the new lines takes it over.
  QPlainTextEdit* grown = GrowEditBuffer(buffer, lo - _editMargin, hi + _editMargin);
  if (!grown) {
    LOG_GuiWarning("The undo history of " + _path + " could not be kept for an edit far from the earlier ones");
    // Without its history the document no longer returns to the saved
    // undo count: it stays modified until it is saved again.
    auto mark = _modified.find(_fileNo);
    if (mark != _modified.end()) mark->undoAtSave = -1;
    SeedEditBuffer(buffer, lo - _editMargin, hi + _editMargin);
    return buffer;
  }
  // The new buffer takes the map entry before the old one is deleted, so the map does not hold a
  // dead pointer.
  _buffers.insert(_fileNo, grown);
  delete buffer;
  return grown;
}

// Takes the given text even though the document has an edit buffer; SetDocument would put the
// edited text in its place.
void CSourceEditor::ReloadText(const QString& text) {
  LoadText(text, _path);
  RestoreLineExpansions();
  if (!_path.isEmpty() && _blink && hasFocus()) _blink->start();
  HideToolTip();
  UpdateScrollBars();
  _canvas->update();
}

// The reverse of GetWidthOfPrefix: the number of characters needed to reach a display column. With
// tabs of 4 and the text "\tab", column 2 lies inside the tab and gives 1, and column 5 gives 2. A
// column past the end gives the text's length.
I32 CSourceEditor::GetTextIndexOfColumn(I32 row, I32 column) const {
  const SRC_ROW& r = GetRow(row);
  if (r.textStart < 0) return column;
  if (column < 1) return 0;
  const QStringView text = r.Text();
  I32 sum = 0;
  I32 i = 0;
  for (; i < text.size(); i++) {
    if (text[i] == QLatin1Char('\t'))
      sum = _tabWidth > 0 ? (sum / _tabWidth + 1) * _tabWidth : sum;
    else
      sum++;
    if (sum >= column) return i + 1;
  }
  return i;
}

// Places the cursor by block and offset: moving by lines and characters
// would lay out the text (slow on long lines, and by visual lines).
static void _moveBufferCursor(QTextCursor& c, int line, int index, QTextCursor::MoveMode mode) {
  QTextDocument* doc = c.document();
  QTextBlock block = doc->findBlockByNumber(line);
  if (!block.isValid()) block = doc->lastBlock();
  // A block's length counts its closing separator, so the last valid offset is one less. A line
  // past the end has already been moved to the last block.
  const int offset = std::max(0, std::min(index, block.length() - 1));
  c.setPosition(block.position() + offset, mode);
}

void CSourceEditor::SyncCursorToEditBuffer(QPlainTextEdit* buffer) {
  QTextCursor c(buffer->document());
  const I32 first = _bufferFirstLine.value(_fileNo);
  auto place = [&](const QPoint& pos, QTextCursor::MoveMode mode) {
    const SRC_ROW& r = GetRow(pos.y());
    const int line = std::max(0, (r.textStart < 0 ? pos.y() : r.line - 1) - first);
    // An instruction row has no text in the buffer, so a position on it becomes the start of its
    // source line.
    const int index = r.kind == SRC_ROW_KIND_INST ? 0 : GetTextIndexOfColumn(pos.y(), pos.x());
    _moveBufferCursor(c, line, index, mode);
  };
  if (HasSelection()) {
    place(_selAnchor, QTextCursor::MoveAnchor);
    // The anchor stays where the first walk left it.
    const int anchor = c.position();
    place(_selEnd, QTextCursor::MoveAnchor);
    const int end = c.position();
    c.setPosition(anchor);
    c.setPosition(end, QTextCursor::KeepAnchor);
  } else {
    place(QPoint(std::max(0, _cursor.x()), std::max(0, _cursor.y())), QTextCursor::MoveAnchor);
  }
  buffer->setTextCursor(c);
}

// Turns a buffer position into a row and display column. The rows must already match the buffer's
// text, so this runs after the key's change has been carried over.
QPoint CSourceEditor::PosFromBufferPosition(QPlainTextEdit* buffer, int position) {
  const QTextBlock block = buffer->document()->findBlock(position);
  const I32 line = _bufferFirstLine.value(_fileNo) + block.blockNumber() + 1;
  const I32 row = GetTextPos(CSrcLoc(_fileNo, static_cast<U32>(line))).y();
  const I32 col = GetWidthOfPrefix(row, position - block.position());
  return QPoint(std::max(0, std::min(col, GetRowDisplayLength(row))), row);
}

void CSourceEditor::SyncCursorFromEditBuffer(QPlainTextEdit* buffer) {
  const QTextCursor c = buffer->textCursor();
  const QPoint pos = PosFromBufferPosition(buffer, c.position());
  if (pos.x() != _cursor.x()) _sticky = pos.x();
  _cursor = pos;
  if (c.hasSelection()) {
    _selAnchor = PosFromBufferPosition(buffer, c.anchor());
    _selEnd = pos;
  } else {
    // An empty selection is kept as two equal ends at the cursor.
    _selAnchor = _selEnd = pos;
  }
}

// Sends the key once for every row of a block selection, inside one edit block so that a single
// undo takes the whole change back. The end row is exclusive.
void CSourceEditor::ApplyKeyToBlock(QPlainTextEdit* buffer, QKeyEvent* event) {
  QPoint start, end;
  GetOrderedSelection(&start, &end);
  QTextCursor c = buffer->textCursor();
  c.beginEditBlock();
  const SRC_ROW& top = GetRow(start.y());
  const int topLine = (top.textStart < 0 ? start.y() : top.line - 1) - _bufferFirstLine.value(_fileNo);
  _moveBufferCursor(c, std::max(0, topLine), 0, QTextCursor::MoveAnchor);
  int lastColumn = 0;
  for (I32 row = start.y(); row < end.y(); row++) {
    const int blockLen = c.block().length() - 1;
    // The columns are converted per row because tabs can place the same column at different
    // characters. A line shorter than the block is cut to its length. The editor's rows still hold
    // the text from before the key here.
    const int left = std::min(GetTextIndexOfColumn(row, start.x()), blockLen);
    const int right = std::min(GetTextIndexOfColumn(row, end.x()), blockLen);
    const int base = c.block().position();
    c.setPosition(base + left);
    c.setPosition(base + right, QTextCursor::KeepAnchor);
    buffer->setTextCursor(c);
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<ushort>(event->count()));
    QApplication::sendEvent(buffer, &copy);
    // The buffer's cursor replaces c while the edit block is open. That works because the block
    // belongs to the document, so endEditBlock on the new cursor closes it.
    c = buffer->textCursor();
    lastColumn = c.positionInBlock();
    // Down by a line, not by a visual line: the hidden buffer wraps long
    // lines at its own width.
    if (row + 1 < end.y() && c.block().next().isValid()) c.setPosition(c.block().next().position());
  }
  c.endEditBlock();
  // The block's lines at the column where the key left the cursor on the
  // last one; the anchor on the side of the selection's anchor.
  const int lastLine = c.blockNumber();
  // For rows 10 up to but excluding 14 the block has four lines, so a last line of 13 gives a
  // first line of 10.
  const int firstLine = std::max(0, lastLine - (end.y() - start.y() - 1));
  auto at = [&](int line) {
    const QTextBlock b = buffer->document()->findBlockByNumber(line);
    return b.position() + std::min(lastColumn, b.length() - 1);
  };
  if (_selAnchor.y() < _selEnd.y()) {
    c.setPosition(at(firstLine));
    c.setPosition(at(lastLine), QTextCursor::KeepAnchor);
  } else {
    c.setPosition(at(lastLine));
    c.setPosition(at(firstLine), QTextCursor::KeepAnchor);
  }
  buffer->setTextCursor(c);
}

// Runs one key through the hidden buffer: prepare the buffer, place its cursor, send the key while
// recording what changes, carry the change into text and rows, then read the cursor back. The
// order matters, since each step assumes that buffer and document agree except for the change
// being carried.
void CSourceEditor::OnKeyPressedEditMode(QKeyEvent* event) {
  QPlainTextEdit* buffer = PrepareEditBuffer(event);
  const I32 oldCount = GetRowCount();
  const int h = _hBar ? _hBar->value() : 0;
  const int v = _vBar ? _vBar->value() : 0;
  BUFFER_SPAN span;
  // The span describes the buffer's part of the document before the key. It cannot be measured
  // afterwards, when the buffer's length and line count have changed.
  span.firstLine = _bufferFirstLine.value(_fileNo);
  span.textStart = GetLineStart(span.firstLine);
  span.length = buffer->document()->characterCount() - 1;
  span.lines = buffer->document()->blockCount();
  // Undo and redo may come with the cursor outside the buffer's lines.
  const I32 cursorLine = GetLineOfPos(QPoint(0, std::max(0, _cursor.y())));
  const bool cursorInside = cursorLine >= span.firstLine && cursorLine < span.firstLine + span.lines;
  SyncCursorToEditBuffer(buffer);
  // The stretch the key changes: the first position touched and the length
  // of the unchanged tail (with the document's closing separator), merged
  // over every change the key makes.
  QTextDocument* doc = buffer->document();
  int changeFrom = -1;
  int changeTail = 0;
  const QMetaObject::Connection watch =
      connect(doc, &QTextDocument::contentsChange, this, [&](int position, int, int added) {
        const int tail = doc->characterCount() - (position + added);
        changeTail = changeFrom < 0 ? tail : std::min(changeTail, tail);
        changeFrom = changeFrom < 0 ? position : std::min(changeFrom, position);
      });
  if (_blockSel && HasSelection()) {
    ApplyKeyToBlock(buffer, event);
  } else {
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<ushort>(event->count()));
    QApplication::sendEvent(buffer, &copy);
  }
  disconnect(watch);
  // The recorded tail includes the document's closing separator, which the text does not have,
  // hence the 1 taken off. A changeFrom still below 0 means the key changed no text, for example a
  // cursor key.
  if (changeFrom >= 0 && !UpdateRowsFromBuffer(buffer, span, changeFrom, changeTail - 1)) {
    // The buffer's lines replace the ones it was filled with.
    ReloadText(_text.left(span.textStart) + _BufferText(buffer) + _text.mid(span.textStart + span.length));
  } else {
    if (!_path.isEmpty() && _blink && hasFocus()) _blink->start();
    UpdateScrollBars();
    _canvas->update();
  }
  // If nothing changed and the cursor was outside the buffer's lines, the buffer's cursor stands
  // at a clamped place, and reading it back would make the editor's cursor jump.
  if (changeFrom >= 0 || cursorInside) SyncCursorFromEditBuffer(buffer);
  // The bars return to where they were before the key, so that EnsureCursorVisible starts from the
  // view the user had.
  if (_hBar) _hBar->setValue(h);
  if (_vBar) _vBar->setValue(v);
  HideToolTip();
  EnsureCursorVisible();
  EDIT_EVENT e;
  const I32 d = GetRowCount() - oldCount;
  e.kind = d > 0 ? EDIT_LINES_INSERTED : d < 0 ? EDIT_LINES_REMOVED : EDIT_SAME_LINES;
  e.lineDiff = d;
  // Return pressed on row 10 leaves the cursor on row 11 with d = 1, which gives 10. Joining row
  // 10 to the one above leaves it on row 9 with d = -1, which also gives 10.
  e.firstLine = _cursor.y() - d;
  emit DocumentEdited(e);
  if (buffer->document()) emit DocumentStateChanged(_fileNo, IsDocumentModified(_fileNo));
}

// Replaces just the rows of the changed lines. Each return of false comes before text or rows are
// altered, so the caller can still rebuild the document from the buffer.
bool CSourceEditor::UpdateRowsFromBuffer(QPlainTextEdit* buffer, const BUFFER_SPAN& span, int from, int tail) {
  QTextDocument* doc = buffer->document();
  const int oldLen = static_cast<int>(_text.size());
  const int bufferLen = doc->characterCount() - 1;
  const int newLen = oldLen + bufferLen - span.length;
  const I32 count = GetRowCount();
  // An empty document has no rows but one buffer line: load it instead.
  if (count == 0 || newLen <= 0 || span.textStart + span.length > oldLen) return false;
  const I32 oldLines = _rows.back()->line;
  const I32 newLines = oldLines + doc->blockCount() - span.lines;
  from = std::max(0, std::min(from, std::min(span.length, bufferLen)));
  // The tail is limited to what remains after the start in the shorter of the two texts, so the
  // unchanged front and tail cannot overlap.
  tail = std::max(0, std::min(tail, std::min(span.length, bufferLen) - from));
  const QTextBlock first = doc->findBlock(from);
  const QTextBlock last = doc->findBlock(bufferLen - tail);
  if (!first.isValid() || !last.isValid()) return false;
  // Lines a to bOld of the old text became lines a to bNew (from 0): the
  // unchanged tail holds as many line breaks before as after.
  const I32 a = span.firstLine + first.blockNumber();
  const I32 bNew = span.firstLine + last.blockNumber();
  const I32 d = newLines - oldLines;
  const I32 bOld = bNew - d;
  if (bOld < a || bOld >= oldLines) return false;
  const I32 rowA = GetTextPos(CSrcLoc(_fileNo, static_cast<U32>(a + 1))).y();
  // The row of the line after the last changed one, so the range also takes in the instruction
  // rows below that line. For the document's last line it is the row count.
  const I32 rowEnd = GetTextPos(CSrcLoc(_fileNo, static_cast<U32>(bOld + 2))).y();
  if (rowA < 0 || rowA >= rowEnd || rowEnd > count) return false;
  const SRC_ROW& firstOld = *_rows[static_cast<size_t>(rowA)];
  const SRC_ROW& lastOld = *_rows[static_cast<size_t>(GetSourceRowOf(rowEnd - 1))];
  if (firstOld.kind != SRC_ROW_KIND_SOURCE || firstOld.line != a + 1 || lastOld.line != bOld + 1) return false;
  const int charFrom = firstOld.textStart;
  const int charTo = lastOld.textStart + lastOld.textLength;
  // The buffer's first changed line must start where the row does.
  if (charFrom != span.textStart + first.position()) return false;

  QString segment;
  std::vector<ROW_PTR> fresh;
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    const QString t = b.text();
    auto row = NewRow();
    row->line = span.firstLine + b.blockNumber() + 1;
    row->textStart = charFrom + static_cast<I32>(segment.size());
    row->textLength = static_cast<I32>(t.size());
    row->text = &_text;
    row->textOffset = row->textStart;
    for (QChar c : t) {
      const char16_t u = c.unicode();
      // A break inside a line would make the rows differ from the lines.
      if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xFDD0 || u == 0xFDD1) return false;
      if (u >= 128) row->asciiOnly = 0;
    }
    segment += t;
    fresh.push_back(std::move(row));
    if (b == last) break;
    segment += QLatin1Char('\n');
  }
  if (fresh.empty() || static_cast<I32>(fresh.back()->line) != bNew + 1 ||
      charFrom + segment.size() + (oldLen - charTo) != newLen)
    return false;

  // Widths: the document width stays known unless its widest row went.
  I32 oldWidth = 0;
  if (_docWidth >= 0)
    for (I32 r = rowA; r < rowEnd; r++) oldWidth = std::max(oldWidth, GetRowDisplayLength(r));
  // What comes before the first changed line is untouched, so the state in which that line starts
  // is still right and serves as the starting point for the new states.
  const int startState = firstOld.lineStartState;
  const I32 delta = static_cast<I32>(segment.size()) - (charTo - charFrom);
  const I32 n = static_cast<I32>(fresh.size());
  // The rows read their characters from _text, so the old widths had to be measured before this
  // replacement. The string object stays the same, which keeps the rows' pointers to it valid.
  _text.replace(charFrom, charTo - charFrom, segment);
  _lineHighlights.clear();
  _rows.erase(_rows.begin() + rowA, _rows.begin() + rowEnd);
  _rows.insert(_rows.begin() + rowA, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  if (_docWidth >= 0) {
    I32 newWidth = 0;
    for (I32 r = rowA; r < rowA + n; r++) newWidth = std::max(newWidth, GetRowDisplayLength(r));
    // A new row at least as wide as the document sets its width. If instead one of the widest rows
    // was replaced by narrower ones, the width becomes unknown and -1 has it measured again.
    if (newWidth >= _docWidth) _docWidth = newWidth;
    else if (oldWidth >= _docWidth) _docWidth = -1;
  }

  // The rows below: shifted text, and with moved lines, line numbers and
  // whatever was looked up by line. Expansions belong to line numbers, so
  // moved ones are dropped and the remembered lines requested again.
  bool expandedBelow = false;
  for (size_t r = static_cast<size_t>(rowA + n); r < _rows.size(); r++) {
    SRC_ROW& row = *_rows[r];
    // Instruction rows point at texts of their own, so a shift of the document's characters does
    // not concern them.
    if (row.kind != SRC_ROW_KIND_SOURCE) continue;
    row.textStart += delta;
    row.textOffset += delta;
    if (d == 0) continue;
    row.line += d;
    row.statement = -1;
    row.addr = row.lastAddr = _noAddr;
    row.addrKnown = row.lastAddrKnown = 0;
    expandedBelow = expandedBelow || row.expanded;
  }
  if (expandedBelow) {
    auto keep = std::remove_if(_rows.begin() + rowA + n, _rows.end(),
                               [](const ROW_PTR& r) { return r->kind == SRC_ROW_KIND_INST; });
    _rows.erase(keep, _rows.end());
    for (size_t r = static_cast<size_t>(rowA + n); r < _rows.size(); r++) {
      SRC_ROW& row = *_rows[r];
      row.expanded = 0;
      row.instRowCount = 0;
      if (row.cache) row.cache->instAddrs.clear();
    }
    _docWidth = -1;
  }
  // Runs once the rows have their final text positions, since it cuts the text to scan by them.
  UpdateLineStartStates(rowA, a, startState, bNew);

  bool request = expandedBelow;
  auto it = _expandedLines.constFind(_fileNo);
  if (it != _expandedLines.constEnd())
    for (I32 line : *it) request = request || (line >= a + 1 && line <= bNew + 1);
  if (request) RestoreLineExpansions();
  return true;
}

// Recomputes line start states from the changed lines downward. Past the last changed line it
// stops at the first line whose new state equals the stored one, because the text from there on is
// unchanged. Opening a block comment can therefore reach far down, while ordinary typing ends
// soon.
void CSourceEditor::UpdateLineStartStates(I32 row, I32 line, int state, I32 lastChanged) {
  const int mode = VxFile::GetSourceLanguage(_extension);
  const I32 count = GetRowCount();
  _rows[static_cast<size_t>(row)]->lineStartState = state;
  // A change within one line scans 64 lines at first. The amount doubles with every round, so a
  // change that reaches far needs few rounds.
  I32 chunk = std::max<I32>(64, lastChanged - line + 2);
  for (;;) {
    // Source rows of the lines from `line` on; the last one's break is
    // read too, so that the state after it is known.
    std::vector<I32> rows;
    for (I32 r = row; r < count && static_cast<I32>(rows.size()) <= chunk; r++)
      if (_rows[static_cast<size_t>(r)]->kind == SRC_ROW_KIND_SOURCE) rows.push_back(r);
    if (rows.size() < 2) return;
    const SRC_ROW& lastRow = *_rows[static_cast<size_t>(rows.back())];
    const int start = _rows[static_cast<size_t>(row)]->textStart;
    const int end = lastRow.textStart + lastRow.textLength;
    const QList<int> states = SRCTXT_GetLineStartStates(mode, _text.mid(start, end - start), state);
    for (size_t i = 1; i < rows.size() && i < static_cast<size_t>(states.size()); i++) {
      SRC_ROW& r = *_rows[static_cast<size_t>(rows[i])];
      const int s = states[static_cast<int>(i)];
      if (line + static_cast<I32>(i) > lastChanged && r.lineStartState == s) return;
      // Formats kept for a row were made for its old start state, so they are dropped when that
      // state changes.
      if (r.lineStartState != s) r.DropFormats();
      r.lineStartState = s;
    }
    line += static_cast<I32>(rows.size()) - 1;
    // The last row of this round is the first of the next; its start state has just been set and
    // carries the scan on.
    row = rows.back();
    state = _rows[static_cast<size_t>(row)]->lineStartState;
    chunk *= 2;
  }
}

void CSourceEditor::OnDocumentEdited(const EDIT_EVENT&) {
  QPlainTextEdit* buffer = _buffers.value(_fileNo);
  MODIFIED_STATE& state = _modified[_fileNo];
  // Undoing back to no steps clears the flag. IsDocumentModified then compares the count with the
  // one at the last save.
  state.edited = buffer && buffer->document()->availableUndoSteps() > 0 ? 1 : 0;
  emit DocumentStateChanged(_fileNo, IsDocumentModified(_fileNo));
}

void CSourceEditor::HideToolTip() { QToolTip::hideText(); }
