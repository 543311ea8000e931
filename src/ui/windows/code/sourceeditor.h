// sourceeditor.h: CSourceEditor, the custom-painted editor of the source
// window: one document at a time cut into display rows, instruction rows
// under expanded lines, cursor and stream or block selection, edits through
// a hidden plain-text buffer per document with its undo history.
// GUI thread only.
#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QGlyphRun>
#include <QSet>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/types.h"
#include "proginfo/srcloc.h"

class QAbstractSlider;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QTimer;

// One applied edit: whether lines came or went, the first line and the
// line-count difference.
enum EDIT_EVENT_KINDS { EDIT_SAME_LINES = 0, EDIT_LINES_INSERTED = 1, EDIT_LINES_REMOVED = 2 };
struct EDIT_EVENT {
  I32 kind = EDIT_SAME_LINES;
  I32 firstLine = 0;
  I32 lineDiff = 0;
};

enum SRC_ROW_KINDS { SRC_ROW_KIND_INST = 0, SRC_ROW_KIND_SOURCE = 1 };

struct SRC_SPAN {
  U32 start;
  U32 length;
  U32 rgb;
};

// A span's text, tabs expanded and shaped once into glyphs, and its left
// edge from the row's text start.
struct SRC_PIECE {
  QList<QGlyphRun> glyphs;
  int x = 0;
};

// What a row needs only once it is painted or expanded; most rows of a
// large file never are.
struct SRC_ROW_CACHE : public QSharedData {
  QList<U64> instAddrs;    // source rows: the addresses of the expansion
  QList<SRC_SPAN> spans;   // syntax colours, filled on first coloured paint
  QList<SRC_PIECE> pieces; // the spans' texts laid out, filled on first coloured paint
};

struct SRC_ROW {
  U8 kind = SRC_ROW_KIND_SOURCE;
  U8 expanded = 0;         // source rows: instruction rows present
  U8 asciiOnly = 1;        // every character below 128
  U8 addrKnown = 0;        // source rows: addr looked up
  U8 lastAddrKnown = 0;    // source rows: lastAddr looked up
  U8 inBlock = 0;          // one of a load's rows, freed with all of them
  I32 statement = -1;      // -1 unknown, else whether the line is a statement line
  I32 lineStartState = 0;  // highlighter state at the line's start
  I32 textStart = 0;       // offset in the document text; -1 only in the empty row
  I32 textLength = 0;      // characters, line break excluded
  I32 indent = -1;         // -1 not computed, else columns
  I32 expansionIndex = 0;  // instruction rows: place below the source row, from 1
  I32 instRowCount = 0;    // source rows: instruction rows below
  I32 line = 0;            // source line (instruction rows: their source row's)
  I32 blockNo = 0;         // instruction rows: contiguous block counter
  I32 textOffset = 0;
  U64 addr = ~0ull;        // first code address / instruction address; ~0 none
  U64 lastAddr = ~0ull;    // source rows: the line's last instruction address
  const QString* text = nullptr;  // document text or instruction text
  QSharedDataPointer<SRC_ROW_CACHE> cache;  // made on first use

  QStringView Text() const {
    return text ? QStringView(*text).mid(textOffset, textLength) : QStringView();
  }
  const QList<U64>& InstAddrs() const {
    static const QList<U64> none;
    return cache ? cache->instAddrs : none;
  }
  const QList<SRC_SPAN>& Spans() const {
    static const QList<SRC_SPAN> none;
    return cache ? cache->spans : none;
  }
  const QList<SRC_PIECE>& Pieces() const {
    static const QList<SRC_PIECE> none;
    return cache ? cache->pieces : none;
  }
  SRC_ROW_CACHE& Cache() {
    if (!cache) cache = new SRC_ROW_CACHE;
    return *cache;
  }
  // Forgets the colours and their layout (the text or its state changed).
  void DropFormats() {
    if (cache) {
      cache->spans.clear();
      cache->pieces.clear();
    }
  }
  // Forgets the layout only (the font or the tab width changed).
  void DropPieces() {
    if (cache) cache->pieces.clear();
  }
};

class CSourceEditor : public QWidget {
  Q_OBJECT

 public:
  // Text of an instruction as the disassembly window prints it (address,
  // encoding when asked, padded, not indented).
  using INST_TEXT_FN = std::function<QString(U64 addr, bool withEncoding)>;

  explicit CSourceEditor(QWidget* parent = nullptr);
  ~CSourceEditor() override;

  // Documents
  void SetDocument(const QString& text, const QString& path);
  void LoadText(const QString& text, const QString& path);
  void Clear();
  void CloseDocument(U32 fileNo);
  void CloseAllDocuments();
  QPlainTextEdit* GetEditBuffer();
  bool HasEditBuffer(U32 fileNo) const { return _buffers.contains(fileNo); }
  QString GetBufferText(U32 fileNo) const;
  bool IsDocumentModified(U32 fileNo) const;
  // After a save: edited flag 0, undo steps at save = the buffer's count.
  void MarkSaved(U32 fileNo);
  U32 GetFileNo() const { return _fileNo; }
  const QString& GetPath() const { return _path; }
  const QString& GetText() const { return _text; }
  I32 GetRowCount() const { return static_cast<I32>(_rows.size()); }
  const SRC_ROW& GetRow(I32 row) const;
  SRC_ROW CopyRow(I32 row) const;
  QPoint GetTextPos(const CSrcLoc& loc) const;
  QPoint GetAddrTextPos(U64 addr);
  void ClearHighlights(const QColor& color);
  QMap<U64, U32>& InstHighlights() { return _instHighlights; }
  QMap<I32, U32>& LineHighlights() { return _lineHighlights; }
  void SetPc(U64 addr, const CSrcLoc& loc);
  U64 GetPcAddr() const { return _pcAddr; }
  const CSrcLoc& GetPcLoc() const { return _pcLoc; }
  // Forgets the expanded lines of a file (all ones: of every file).
  void ForgetLineExpansions(U32 fileNo);

  // Line expansion
  void SetInstTextProvider(INST_TEXT_FN fn) { _instText = std::move(fn); }
  void RequestLineExpansion(const CSrcLoc& loc);
  void RequestLineExpansions(const QList<CSrcLoc>& locs);
  void ApplyLineExpansions();
  void ClearPendingExpansions();
  const QSet<U64>& GetPendingAddrs() const { return _pendingAddrs; }
  void ExpandAllLines();
  void CollapseAllLines(bool forget);
  void CollapseLine(const CSrcLoc& loc, bool forget);
  void ToggleLineExpansion(I32 row);
  void RestoreLineExpansions();
  bool IsLineExpanded(const CSrcLoc& loc) const;
  // The program's code information changed: forgets what the rows looked
  // up in it (statement lines, addresses, instruction rows and their texts)
  // and asks for the expanded lines again. The text, its edits and undo
  // history, the cursor, the selection and the first row shown stay on
  // the lines (and instruction rows) they were on.
  void RefreshCodeInfo();
  QStringList GetLineInstTexts(const CSrcLoc& loc) const;
  I32 GetRowIndent(I32 row);
  I32 GetSourceRowOf(I32 row) const;
  bool IsStatementRow(I32 row);
  // A source row's first code address and its line's last instruction
  // address (looked up once per row); an instruction row's address.
  U64 GetRowAddr(I32 row);
  U64 GetRowLastAddr(I32 row);
  void SetSavedScrollPos(I32 h, I32 top) { _savedScroll = QPoint(h, top); }

  // Cursor and selection; positions are (display column, row).
  QPoint GetCursor() const { return _cursor; }
  void SetCursor(const QPoint& pos, bool keepSticky = false);
  I32 GetStickyColumn() const { return _sticky; }
  void SetStickyColumn(I32 column) { _sticky = column; }
  bool HasSelection() const;
  bool IsBlockSelection() const { return _blockSel; }
  QPoint GetSelAnchor() const { return _selAnchor; }
  QPoint GetSelEnd() const { return _selEnd; }
  void SetSelection(const QPoint& anchor, const QPoint& end, bool block);
  void ResetSelection();
  // Start and end ordered; block mode: end row one past the last row.
  void GetOrderedSelection(QPoint* start, QPoint* end) const;
  void SelectAll();
  void SelectText(const QPoint& pos, I32 length);
  QString GetSelectedText();
  I32 GetRowDisplayLength(I32 row);
  I32 GetTextIndexOfColumn(I32 row, I32 column) const;
  void EnsureCursorVisible();
  void EnsureTextLineVisible(I32 row, I32 margin);
  void EnsureTextColVisible(I32 column, I32 margin);
  QPoint ScrollBy(I32 dx, I32 dy);
  void SetCursorAt(const QPoint& widgetPoint);

  // Layout
  void SetScrollBars(QAbstractSlider* h, QAbstractSlider* v);
  void SetTabWidth(int width) {
    _tabWidth = width;
    _docWidth = -1;
    for (auto& r : _rows) r->DropPieces();
  }
  int GetTabWidth() const { return _tabWidth; }
  void SetLineNumbersShown(bool shown) { _lineNumbers = shown; }
  void SetSyntaxColoring(bool on) { _syntax = on; }
  int GetCharWidth() const { return _charWidth; }
  int GetLineHeight() const { return _lineHeight > 0 ? _lineHeight : 1; }
  int GetDigits() const;
  int GetLineNumberWidth() const;
  int GetTextLeftMargin() const;
  QRect GetExpansionIndicatorRect(I32 row) const;
  bool IsInExpansionColumn(const QPoint& p) const;
  I32 GetRowAt(int y) const;
  I32 GetTopRow() const;
  int GetHValue() const;
  int GetVisibleRowCount() const;
  int GetTextX(const QPoint& p, bool half) const;
  I32 GetColumnAt(const QPoint& p, bool round, bool relativeToIndent);
  // Moves the selection's end to a point, for Shift+click and dragging.
  void ExtendSelectionTo(const QPoint& p);
  I32 GetColumnX(I32 row, I32 column) const;
  I32 GetColumnAtX(const QString& text, int x) const;
  QPoint GetWindowPos(const QPoint& pos) const;
  QRect GetRowRect(I32 row);
  I32 GetDocumentWidth();
  void UpdateScrollBars();
  U32 GetRowBackgroundColor(I32 row);
  U32 GetRowTextColor(I32 row) const;
  void HighlightRow(I32 row);
  // Drops every row's syntax colours, so that the next paint formats the
  // rows again (after a colour or tab-width change).
  void DropRowFormats();
  QWidget* Canvas() const { return _canvas; }
  // Asks for the canvas to be painted again. Between BeginRowUpdates and
  // EndRowUpdates (a move of the program counter, its highlights and the
  // cursor with it) the ask is held, and the end repaints only the rows on
  // screen that look different (their colours, the cursor's rows), or the
  // whole canvas when the document, its scroll position or the selection
  // changed meanwhile.
  void UpdateCanvas();
  void BeginRowUpdates();
  void EndRowUpdates();
  bool IsCaretOn() const { return _caretOn; }

  // Input: view-mode keys first, then the edit path.
  bool OnKeyPressedViewMode(QKeyEvent* event);
  void OnKeyPressedEditMode(QKeyEvent* event);
  // Key entry: navigation, or an edit when the restriction preference and
  // the confirmation allow it. True when the key was handled.
  bool OnKeyPressed(QKeyEvent* event);
  // A key press as if typed (cut and paste go through the edit path).
  void SendKey(int key, Qt::KeyboardModifiers modifiers);
  // Whether an edit of the shown document may go on while debugging.
  bool ConfirmEdit();
  bool HasFocus() const;
  bool IsBlinking() const;
  void RemoveCursor();
  // A document whose edits the window must refuse (set by the owner while
  // it shows a placeholder text).
  void SetReadOnly(bool on) { _readOnly = on; }
  bool IsReadOnly() const { return _readOnly; }

 signals:
  void DocumentEdited(const EDIT_EVENT& event);
  void DocumentStateChanged(U32 fileNo, bool modified);
  void LineExpansionRequested();
  void LineExpansionStateToggled(int line);
  void CursorPositionChanged();
  void TextSelectionChanged();
  void CustomContextMenuRequestedAt(const QPoint& point);

 public slots:
  void OnFontChanged(const QFont& font);
  void OnDocumentEdited(const EDIT_EVENT& event);
  void OnActionExpandAllTriggered() { ExpandAllLines(); }
  void OnActionCollapseAllTriggered() { CollapseAllLines(true); }
  void OnActionSelectAllTriggered() { SelectAll(); }
  void OnBlinkTimerTimeout();
  void OnActionCopyTriggered();
  void OnHScrollBarValueChanged(int);
  void OnVScrollBarValueChanged(int);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct MODIFIED_STATE {
    I32 edited = 0;
    I32 undoAtSave = 0;
  };

  void ExpandLine(const CSrcLoc& loc);
  // Paints the rows that meet `exposed` (the whole canvas when empty).
  void Paint(QPainter& painter, const QRect& exposed = QRect());
  void LayOutPieces(SRC_ROW& r);
  void PaintRowText(QPainter& painter, I32 row, U32 rgb, int clipFrom, int clipTo);
  void MoveCursor(QKeyEvent* event, const std::function<void()>& move);
  bool IsFreeMove(const QKeyEvent* event) const;
  void MoveWord(bool forward);
  I32 GetWidthOfPrefix(I32 row, I32 chars) const;
  void SyncCursorToEditBuffer(QPlainTextEdit* buffer);
  void SyncCursorFromEditBuffer(QPlainTextEdit* buffer);
  QPoint PosFromBufferPosition(QPlainTextEdit* buffer, int position);
  void ApplyKeyToBlock(QPlainTextEdit* buffer, QKeyEvent* event);
  // The buffer as it stood before a key: its first line in the document
  // (from 0), the text offset of that line, its length and line count.
  struct BUFFER_SPAN {
    I32 firstLine = 0;
    int textStart = 0;
    int length = 0;
    int lines = 0;
  };
  // Replaces the rows of the lines an edit of the buffer changed (buffer
  // text from position `from` to the unchanged tail of `tail` characters);
  // false when the change cannot be matched to the rows and the document
  // must be loaded again. Nothing is changed then.
  bool UpdateRowsFromBuffer(QPlainTextEdit* buffer, const BUFFER_SPAN& span, int from, int tail);
  // Lines of the document (a text without rows counts as one empty line);
  // the text offsets where a line (from 0) starts and where it ends.
  I32 GetLineCount() const;
  int GetLineStart(I32 line) const;
  int GetLineEnd(I32 line) const;
  I32 GetLineOfPos(const QPoint& pos) const;
  // The edit buffer of the shown document, holding the lines a key may
  // touch (made or moved as needed; its undo history kept).
  QPlainTextEdit* PrepareEditBuffer(QKeyEvent* event);
  // Fills a buffer with the document lines first to last (from 0) and no
  // undo history; false when the buffer read some characters as line
  // breaks, in which case the document has been made to follow it.
  bool SeedEditBuffer(QPlainTextEdit* buffer, I32 first, I32 last);
  // A buffer over the lines first to last that holds the same undo and
  // redo steps as `buffer`, whose lines it must include; null when the
  // history could not be carried over.
  QPlainTextEdit* GrowEditBuffer(QPlainTextEdit* buffer, I32 first, I32 last);
  // Shows the current document again with another text (same path).
  void ReloadText(const QString& text);
  // Line-start states from the source row `row` (line `line`, from 0,
  // starting in `state`) on, at least through line `lastChanged`, then
  // until they meet the states the rows already hold.
  void UpdateLineStartStates(I32 row, I32 line, int state, I32 lastChanged);
  void RestartCaret();
  void HideToolTip();
  void SetVValue(int v);
  int VPageStep() const;
  QString RowTextExpanded(I32 row);

  QWidget* _canvas = nullptr;
  QAbstractSlider* _hBar = nullptr;
  QAbstractSlider* _vBar = nullptr;
  QTimer* _blink = nullptr;
  bool _caretOn = false;

  // The current document
  U32 _fileNo = 0;
  QString _path;
  QString _extension;
  QString _text;
  I32 _docWidth = -1;
  // Span texts shaped into glyphs with their widths in the editor's font:
  // rows are made anew with every document shown, their texts mostly not.
  struct SHAPED {
    QList<QGlyphRun> glyphs;
    int width = 0;
  };
  QHash<QString, SHAPED> _shaped;
  // The rows of a load live in one block, freed when the next load
  // replaces them; rows made later (instruction rows, edited lines) are
  // owned one by one.
  struct ROW_DELETER {
    void operator()(SRC_ROW* row) const {
      if (!row->inBlock) delete row;
    }
  };
  using ROW_PTR = std::unique_ptr<SRC_ROW, ROW_DELETER>;
  static ROW_PTR NewRow() { return ROW_PTR(new SRC_ROW()); }
  // Sized once per load, never grown: the row list points into it.
  std::vector<SRC_ROW> _loadedRows;  // before the row list: it outlives it
  std::vector<ROW_PTR> _rows;
  std::unordered_map<U64, QString> _instTexts;  // node-based: rows point into it
  QMap<U64, U32> _instHighlights;
  QMap<I32, U32> _lineHighlights;
  U64 _pcAddr = ~0ull;
  CSrcLoc _pcLoc;
  // What the rows on screen looked like at BeginRowUpdates.
  struct ROW_LOOKS {
    const void* document;  // the first row, standing for the rows shown
    I32 rows, top;
    int h, width, height;
    QPoint cursor, selAnchor, selEnd;
    std::vector<U32> backgrounds;  // of the rows from top on
  };
  ROW_LOOKS _looksBefore{};
  int _rowBatch = 0;       // BeginRowUpdates calls not ended
  bool _batchAsked = false;  // an update was asked for meanwhile
  ROW_LOOKS RowLooksNow();

  // Per document
  // An edit buffer holds a stretch of its document's lines, starting at
  // the line kept here (from 0); the document's rows stay the truth. The
  // edited text of a document with a buffer that is not shown is kept
  // aside until it is shown again.
  QHash<U32, QPlainTextEdit*> _buffers;
  QHash<U32, I32> _bufferFirstLine;
  QHash<U32, QString> _shelvedTexts;
  QPlainTextEdit* _fallback = nullptr;
  QHash<U32, MODIFIED_STATE> _modified;
  QHash<U32, QSet<I32>> _expandedLines;
  QHash<U32, int> _confirmed;  // files whose edit while debugging was confirmed
  bool _readOnly = false;

  // Expansion requests
  QList<CSrcLoc> _pendingLocs;
  QSet<U64> _pendingAddrs;
  QPoint _savedScroll{-1, -1};
  INST_TEXT_FN _instText;

  // Cursor and selection
  QPoint _cursor{-1, -1};
  I32 _sticky = 0;
  QPoint _selAnchor{-1, -1};
  QPoint _selEnd{-1, -1};
  bool _blockSel = false;

  // Layout
  std::unique_ptr<QFontMetrics> _fm;
  int _charWidth = 0;
  int _lineHeight = 0;
  int _penWidth = 1;
  int _digitWidth = 0;
  int _tabWidth = 2;
  bool _lineNumbers = true;
  bool _syntax = true;
};

// Holds an editor's canvas updates for a scope (BeginRowUpdates to
// EndRowUpdates).
class CSourceRowUpdates {
 public:
  explicit CSourceRowUpdates(CSourceEditor* editor) : editor(editor) {
    if (editor) editor->BeginRowUpdates();
  }
  ~CSourceRowUpdates() {
    if (editor) editor->EndRowUpdates();
  }
  CSourceRowUpdates(const CSourceRowUpdates&) = delete;
  CSourceRowUpdates& operator=(const CSourceRowUpdates&) = delete;

 private:
  CSourceEditor* editor;
};
