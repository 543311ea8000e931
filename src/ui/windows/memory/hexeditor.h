// hexeditor.h: CHexEditor, the self-painted hex view of target memory that
// a memory window hosts: lines of an address, items of 1 to 8 bytes and their
// characters; only the visible lines are held and asked for, changed bytes are
// marked over three reads, and typed bytes reach the target in merged writes.
// The editor knows nothing of the target: every access goes through its host
// table HEX_EDITOR_API.
// GUI thread only (the host delivers read answers on it too).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPair>
#include <QLineEdit>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <set>
#include <string>
#include <vector>

#include "foundation/types.h"

class CHexEditor;
class QAction;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
class QToolBar;
class QWheelEvent;

// One memory access the editor hands its host; zero-filled before use.
struct HEX_MEM_ACCESS {
  U64 Addr;           // first address
  U64 NumBytes;       // byte count
  U64 BytesPerLine;   // the editor's bytes per line
  U8 AccessWidth;     // 0 automatic, 1, 2, 4, 8
  U8 WidthChanged;    // 1 while the refresh after a width change is asked for
  char sZone[128];    // zone name, NUL-terminated; empty: the default zone
};

// How far a write that fell short came: filled by the host's write.
struct HEX_WRITE_RESULT {
  U64 Written;   // bytes written
  U64 FailedAt;  // the lowest address not written
};

// The host's entries; each may be null (the editor then falls back).
struct HEX_EDITOR_API {
  int (*pfReadMem)(const HEX_MEM_ACCESS* access, U8* data, U8* status);
  // 0: every byte written; -1: not, and *result says how far it came.
  int (*pfWriteMem)(const HEX_MEM_ACCESS* access, const U8* data, HEX_WRITE_RESULT* result);
  int (*pfGetMemZones)(char* buffer, U64 size);
  int (*pfPrintMessage)(QString text, int kind);
  int (*pfShowDisassembly)(U64 address);
  int (*pfShowSource)(U64 address);
  int (*pfHasSourceLine)(U64 address);
  void (*pfSaveSettings)(QString objectName, QStringList keys, QList<QVariant> values);
  void (*pfLoadSettings)(QString objectName, QStringList keys, QList<QVariant>* values);
  int (*pfParseAddress)(QString text, U64* address, I32* size);
  int (*pfRequestMem)(CHexEditor* editor, const HEX_MEM_ACCESS* access);
  int (*pfConfirmFileWrite)(QString path);
  QString (*pfExpandFilePath)(QString path);
  void (*pfStatusChanged)();
};

// The host table every editor copies when it is constructed (the memory
// window module defines it).
const HEX_EDITOR_API* HEX_GetHostApi();

// The bytes of the visible lines: data and a status per byte (0 read,
// 1 not readable, 3 not read yet).
struct CHexEditorBuffer {
  U64 start = 0;       // first shown address
  U64 size = 0;        // bytes held
  QByteArray data;
  QByteArray status;
  void Reset();
  // Moves the window by d bytes, keeping what stays inside it.
  void Scroll(I64 d);
  // Copies a to a + n - 1 into the line buffers; 0 when all of it was held.
  int CopyLine(U64 a, U64 n, U8* lineData, U8* lineStatus) const;
};

// A typed change not yet written.
struct HEX_PENDING_WRITE {
  U64 addr = 0;
  U64 count = 0;
  QByteArray data;
  QByteArray status;
};

// The one-line editor laid over the item being edited.
class CEditOverlay : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditOverlay(QWidget* parent);
  ~CEditOverlay() override;

  bool accepted = false;   // Return or Enter
  bool atEnd = false;      // the item's last digit was just typed
  bool closing = false;    // the overlay is closing: keys and slots do nothing
  QString savedText;       // the complete text when the last digit was typed
  QString overflowText;    // the text edited past the last digit
  U64 itemAddress = 0;     // first address of the item

 signals:
  void Closed();

 public slots:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnEditingFinished();
  void OnCursorPosChanged(int oldPos, int newPos);
  void OnTextChanged(const QString& text);
  void OnKeyPressed(QKeyEvent* event);

 protected:
  void showEvent(QShowEvent* event) override;
};

// One coloured stretch of a line (change marks).
struct HEX_MARK_SPAN {
  I32 column;
  I32 length;
  U32 textColor;
  U32 backColor;
};

// The change marks: byte address -> age (1 the youngest), in one flat table
// with open addressing. A step over a screen of 64 KiB marks, ages and looks
// up every byte of it.
class HEX_CHANGE_MARKS {
 public:
  // 0 when the byte has no mark.
  U8 value(U64 addr) const {
    if (m_count == 0) return 0;
    for (size_t i = SlotOf(addr);; i = (i + 1) & (m_slots.size() - 1)) {
      const MARK_SLOT& s = m_slots[i];
      if (s.age == 0) return 0;
      if (s.addr == addr) return s.age;
    }
  }
  bool contains(U64 addr) const { return value(addr) != 0; }
  // age 0 removes nothing; use Update to drop marks.
  void insert(U64 addr, U8 age) {
    if (age == 0) return;
    if ((m_count + 1) * 2 > m_slots.size()) Rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
    for (size_t i = SlotOf(addr);; i = (i + 1) & (m_slots.size() - 1)) {
      MARK_SLOT& s = m_slots[i];
      if (s.age != 0 && s.addr != addr) continue;
      if (s.age == 0) ++m_count;
      s.addr = addr;
      s.age = age;
      return;
    }
  }
  void clear() {
    m_slots.clear();
    m_count = 0;
  }
  bool isEmpty() const { return m_count == 0; }
  size_t size() const { return m_count; }
  // f(addr, age) for every mark.
  template <class F>
  void ForEach(F f) const {
    for (const MARK_SLOT& s : m_slots)
      if (s.age != 0) f(s.addr, s.age);
  }
  // f(addr, age&) for every mark; marks it sets to age 0 are dropped.
  template <class F>
  void Update(F f) {
    size_t dropped = 0;
    for (MARK_SLOT& s : m_slots) {
      if (s.age == 0) continue;
      f(s.addr, s.age);
      if (s.age == 0) ++dropped;
    }
    if (dropped == 0) return;
    m_count -= dropped;
    // The survivors placed again: a dropped slot may lie inside a probe run.
    Rehash(m_slots.size());
  }

 private:
  struct MARK_SLOT {
    U64 addr = 0;
    U8 age = 0;   // 0: free
  };
  // Neighbouring addresses take neighbouring slots (a screen's marks are
  // written and read in address order); far apart blocks are folded in.
  size_t SlotOf(U64 addr) const { return size_t(addr ^ (addr >> 21) ^ (addr >> 42)) & (m_slots.size() - 1); }
  void Rehash(size_t slotCount) {
    std::vector<MARK_SLOT> old;
    old.swap(m_slots);
    m_slots.assign(slotCount, MARK_SLOT());
    for (const MARK_SLOT& s : old) {
      if (s.age == 0) continue;
      size_t i = SlotOf(s.addr);
      while (m_slots[i].age != 0) i = (i + 1) & (m_slots.size() - 1);
      m_slots[i] = s;
    }
  }
  std::vector<MARK_SLOT> m_slots;   // a power of two long, at most half full
  size_t m_count = 0;
};

class CHexEditor : public QMainWindow {
  Q_OBJECT
 public:
  CHexEditor(QWidget* parent, Qt::WindowFlags flags, const QString& name);
  ~CHexEditor() override;

  // Program-wide address size (bytes) and limit (the highest address).
  static int AddressSize();
  static U64 Limit();
  // Width W of the item area for B bytes per line, items of I bytes and
  // groups of G bytes.
  static I32 ItemAreaWidth(U32 b, U32 i, U32 g);
  // Whether the focus is in a toolbar (a tool button or a combo box).
  static bool FocusInToolbar();

  // Replaces this editor's host entries (tests install recording hosts).
  void SetHostApi(const HEX_EDITOR_API& api) { host = api; }
  const HEX_EDITOR_API& GetHostApi() const { return host; }

  // ---- view parameters
  void SetAddressSize(U8 size);
  void SetBytesPerItem(U32 bytes);
  void SetAccessWidth(U32 bytes);
  void SetEditorFont(const QFont& font);
  void EnableAutoRefresh(bool on);
  void SelectRefreshRate(const QString& text);
  void UpdateWindowTitle();
  void LoadSettings();
  void SaveSettings();
  static void NormalizeAddressText(QString& text);
  void AddAddressBoxItem(QString text);
  void SetAddressBoxItems(const QStringList& list);
  void HideEditOverlay();
  void ReportInfo(const QString& text);
  void ReportWarning(const QString& text);

  // ---- geometry
  U32 GetBytesPerLine() const;
  I32 GetLineCount() const;
  U32 GetVisibleBytes() const;
  I32 GetLineOf(U64 a) const;
  U64 AlignToItem(U64 a) const;
  I32 GetByteSlot(U64 a) const;
  I32 GetItemColumn(U64 a, U8 nibble) const;
  I32 GetTextColumn(U64 a) const;
  I32 GetTextAreaStart() const;
  U64 GetAddressAt(I32 line, I32 column) const;
  U8 GetNibbleAt(I32 column) const;
  // The cell (line, column) of a viewport point.
  void GetCellAt(const QPoint& p, I32* line, I32* column) const;

  // ---- visible data, marks, navigation
  void RefreshData();
  void UpdateData(U64 a, U64 n, const U8* data, const U8* status);
  I64 ReadMemory(U64 a, U64 n, U8* data, U8* status);
  // Writes n bytes at a through the host; the bytes written. A write that
  // falls short says so (how many, and the first address not written)
  // unless the caller takes that first address to report it itself.
  U64 WriteMemory(U64 a, U64 n, const U8* data, U64* failedAt = nullptr);
  U64 GetItemValue(U64 a, U8 size, bool* available) const;
  void InvalidateLines();
  // Asks the viewport to paint the stretch of the dirty lines (nothing when
  // none is dirty); the other lines keep their pixels.
  void UpdateDirtyLines();
  void RepaintAll();
  void ClearChangeMarks();
  void MarkChanged(U64 a, U64 n);
  void AgeChangeMarks();
  void GotoAddress(U64 a, bool setCursor, bool pushHistory);
  void ScrollLines(I32 n);
  void SetCursor(U64 a, U8 nibble);
  void SetCursorAt(const QPoint& p);
  void SetDataRange(U64 a, U64 n);
  void ClearDataRange();
  void NormalizeSelection();
  // A cell given as (0, 0) leaves its end of the selection as it is.
  void SetSelectionCells(I32 anchorLine, I32 anchorColumn, I32 endLine, I32 endColumn);
  void SetSelectionEndAt(const QPoint& p);
  void GetFillRange(U64* start, U64* count) const;
  void UpdateActions();
  static QList<HEX_PENDING_WRITE> MergePendingWrites(const QList<HEX_PENDING_WRITE>& writes);
  void ScrollToStart();
  void ScrollToEnd();
  void ExtendSelectionToCursor();
  QString AskGotoText();
  QString AskRefreshInterval();
  void AddMemZoneMenu(QMenu* menu);
  void BeginItemEdit(U64 x, int nibble, const QString& typed);

  // ---- clipboard, fill, load and save
  QString GetSelectionHexText();
  QString GetSelectionText();
  QByteArray GetSelectionBytes();
  void PasteMimeData(const QString& format);
  void SaveMemory(U64 a, U64 n, const QString& path);
  void WriteMemoryFile(U64 a, const QByteArray& data, const QString& path);
  void LoadMemory(U64 a, U64 n, const QString& path);

  // ---- painting helpers
  QRect GetSelectionItemRect(I32 line) const;
  QRect GetSelectionTextRect(I32 line) const;
  static QColor GetHighlightColor(bool focus);
  static QColor GetHighlightedTextColor(bool focus);
  // Formats one line into the line text and mark spans (tests read them).
  void FormatLine(U64 s, U32 b);
  const QString& LineText() const { return lineText; }
  const QVector<HEX_MARK_SPAN>& MarkSpans() const { return spans; }
  // Whether the font's characters all sit on the cell grid (drawn as glyph
  // runs) or are drawn cell by cell.
  bool IsGridFont() const { return gridFont; }
  // Whether lines may be composed in memory (tests compare both ways), and
  // how many lines the last paint composed.
  bool composeLines = true;
  int composedLineCount = 0;

  // ---- state the window and the tests read
  U8 bytesPerItem = 1;
  I32 groupSize = 8;
  U8 accessWidth = 0;
  U8 widthChanged = 0;
  I32 bigEndian = 0;
  char zone[128] = {};
  QString lastInputText = QStringLiteral("0");
  I32 lastKey = 0;
  bool textColumn = false;
  bool addrBoxReady = true;
  bool autoRefreshAvailable = false;
  bool autoRefreshAllowed = false;
  I64 lastContextMenuTime = 0;
  I32 lineHeight = 1;
  I32 charWidth = 1;
  I32 margin = 2;
  CHexEditorBuffer buffer;
  U64 cursorAddr = 0;
  U8 cursorNibble = 0;
  U64 selAnchor = 0, selEnd = 0, selLength = 0, selFirstLine = 0, selLastLine = 0;
  bool selDrag = false;
  QPoint pressPoint;
  HEX_CHANGE_MARKS changeMarks;
  std::set<I32> dirtyLines;
  std::vector<U64> history;
  QList<HEX_PENDING_WRITE> pendingWrites;

  // ---- the form
  QWidget* pCentralWidget;
  QHBoxLayout* pHLayout;
  QPlainTextEdit* pTextEditor;
  QScrollBar* pScrollBar;
  QToolBar* pToolBar;
  QComboBox* addressBox = nullptr;
  QComboBox* refreshBox = nullptr;
  QAction* refreshLabel = nullptr;   // the toolbar entries of the refresh label and box
  QAction* refreshBoxAction = nullptr;
  CEditOverlay* overlay = nullptr;
  QTimer* autoUpdateTimer;
  QTimer* editUpdateTimer;
  QTimer* autoScrollTimer;
  QTimer* resizeTimer;
  QAction* pActionMemoryView1ByteItems;
  QAction* pActionMemoryView2ByteItems;
  QAction* pActionMemoryView4ByteItems;
  QAction* pActionMemoryView8ByteItems;
  QAction* pActionMemoryAccess1ByteItems;
  QAction* pActionMemoryAccess2ByteItems;
  QAction* pActionMemoryAccess4ByteItems;
  QAction* pActionMemoryAccess8ByteItems;
  QAction* pActionMemoryAccessWidthAuto;
  QAction* pActionMemoryFill;
  QAction* pActionMemoryLoad;
  QAction* pActionMemorySave;
  QAction* pActionMemoryGoto;
  QAction* pActionMemoryAutoRefresh;
  QAction* pActionMemoryShowToolbar;
  QAction* pActionMemoryCopy;
  QAction* pActionMemoryPaste;
  QAction* pActionMemoryCopyText;
  QAction* pActionMemoryCopyHex;
  QAction* pActionMemoryCopyBinary;
  QAction* pActionMemoryCopyIntList;
  QAction* pActionMemoryGoBack;
  QAction* pActionMemoryShowData;
  QAction* pActionMemoryShowDasm;
  QAction* pActionMemoryShowSrc;

  // The periodic refresh entries: text (shown after one blank) and interval.
  struct REFRESH_RATE {
    const char* text;
    int intervalMs;
  };
  static const REFRESH_RATE REFRESH_RATES[7];

 public slots:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool OnPaint(QWidget* widget);
  void OnShow();
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseButtonReleased(QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  void OnKeyPressed(QKeyEvent* event);
  void OnKeyReleased(QKeyEvent* event);
  void OnKeyUpPressed(QKeyEvent* event);
  void OnKeyDownPressed(QKeyEvent* event);
  void OnKeyRightPressed(QKeyEvent* event);
  void OnKeyLeftPressed(QKeyEvent* event);
  void OnKeyPageUpPressed(QKeyEvent* event);
  void OnKeyPageDownPressed(QKeyEvent* event);
  void OnHomeKeyPressed(QKeyEvent* event);
  void OnEndKeyPressed(QKeyEvent* event);
  void OnKeyPastePressed(QKeyEvent* event);
  void OnEscapeKeyPressed(QKeyEvent* event);
  void OnKeyOtherPressed(QKeyEvent* event);
  void OnKeyPageUpReleased();
  void OnKeyPageDownReleased();
  void OnAddrBoxEditingFinished();
  void OnComboBoxRefreshRateIndexChanged();
  void OnItemFormatChanged();
  void OnItemEditingFinished();
  void OnSizeChanged(int width, int height);
  void OnScrollbarActionTriggered(int action);
  void OnActionPasteTriggered();
  void OnActionCopyTriggered();
  void OnActionCopyTextTriggered();
  void OnActionCopyHexTriggered();
  void OnActionCopyBinaryTriggered();
  void OnActionCopyIntListTriggered();
  void OnActionFillTriggered();
  void OnActionLoadTriggered();
  void OnActionSaveTriggered();
  void OnActionDisplayFormatTriggered();
  void OnActionAccessWidthTriggered();
  void OnActionAutoRefreshTriggered();
  void OnActionShowToolbarTriggered();
  void OnActionShowDataTriggered();
  void OnActionShowDasmTriggered();
  void OnActionShowSrcTriggered();
  void OnActionGotoTriggered();
  void OnActionGoBackTriggered();
  void OnAutoUpdateTimerTimeout();
  void OnEditUpdateTimerTimeout();
  void OnAutoScrollSelectionTimerTimeout();
  void OnResizeTimerTimeout();
  void OnScrollbarReleased();
  void OnToolbarChevronClicked();
  void OnContextMenuRequested(int reason, QPoint pos);
  void OnMemZoneMenuActionTriggered(QAction* action);
  void OnDragEnter(QDragEnterEvent* event);
  void OnDragDrop(QDropEvent* event);

 private:
  void SetupWidgets();
  void ConnectSignals();
  void BuildForm();
  void CreateAddressBox();
  void CreateRefreshBox();
  void SetToolbarTabOrder();
  QAction* MakeAction(const char* name, const char* text, const char* tip, const char* shortcut,
                      const char* icon, bool checkable, bool checked, const char* slot);
  bool IsEditorEnabled() const;
  bool EditorVisible() const;
  // Moves the view to a (cut to L + 1), resets the buffer and reads it.
  void ShowFrom(U64 a);
  void FormatItems(U64 s, U32 b, int column);
  void FormatText(U64 s, U32 b, int column);
  void AddItemMark(U64 a, int column);
  void PaintSelection(QPainter& p, I32 line);
  void PaintLineText(QPainter& p, U64 start, I32 line, const QRect& rect, U32 b);
  void PaintMarks(QPainter& p, I32 line);
  void PaintCursor(QPainter& p, I32 line);
  // Draws columns [from, to) of the line text at their grid cells.
  void DrawCells(QPainter& p, I32 line, int from, int to, const QColor& color);
  void MarkDifferingLinesDirty(U64 a, U64 n, const U8* data, const U8* status);
  void FillAccess(HEX_MEM_ACCESS* access, U64 a, U64 n) const;
  int ItemDigitsFormat(U64 value, char* out) const;
  void MoveCursorRightText();
  void MoveCursorLeftText();
  void EvaluateAddressText(const QString& text);
  U64 CursorItemValue(bool* available) const;
  bool HasFocus() const;

  HEX_EDITOR_API host;
  std::vector<U8> lineData;     // the line scratch: B bytes of data and status
  std::vector<U8> lineStatus;
  QString lineText;             // the line being drawn
  std::string lineChars;        // its Latin-1 bytes while it is formatted
  QVector<HEX_MARK_SPAN> spans;
  U32 lineBase = 0;             // the base colour, the marks' background, of the line being formatted
  // The painting font puts every character on the grid by itself, so runs
  // of cells draw in one call.
  bool gridFont = false;
  // Glyphs of the painting font for the characters 0 to 255 (0: the font
  // has none, the text path draws it); built on the first paint with a
  // font, so lines draw as glyph runs at their grid cells without shaping.
  // Appends the glyphs of columns [from, to) of the line text at their
  // cells; false, adding nothing, when one has no glyph of the font.
  // Positions are relative to the line's top left: a cell's x and the
  // font's ascent, laid out once per font and grid.
  bool AppendGlyphs(int from, int to, QVector<quint32>& glyphs, QVector<QPointF>& positions);
  void DrawGlyphs(QPainter& p, I32 line, const QVector<quint32>& glyphs, const QVector<QPointF>& positions,
                  const QColor& color);
  // Readies the glyph table and the cell positions for the painter's font
  // and `columns` cells.
  void PrepareGlyphs(const QPainter& p, int columns);
  bool GlyphInCell(ushort ch);
  U8 InkInCell(ushort ch);
  // A line's text as one glyph run per colour: cells under change marks are
  // left to the marks, the selection's cells take its text colour; false
  // (nothing drawn) when a character has no glyph of the font.
  bool DrawLineRuns(QPainter& p, I32 line, const QRect& itemSel, const QRect& textSel, const QColor& normal);
  // A whole line composed in memory from cells drawn once per character
  // and colours, then copied to the viewport in one step: what the steps
  // above draw, pixel for pixel, without a glyph blend per cell. False
  // (nothing drawn) where it cannot be the same: a font off the grid, a
  // glyph whose ink leaves its cell, a device that is not a plain image or
  // is scaled. The line is formatted either way.
  bool PaintLineComposed(QPainter& p, U64 start, I32 line, U32 b, int width);
  const QImage& ComposedCell(const QPainter& p, ushort ch, int pair);
  void DrawInkOutsideLine(QPainter& p, I32 line, int width);
  QImage composedLine;                             // the line being composed
  QImage::Format composedFormat = QImage::Format_Invalid;  // the format of the cells
  std::vector<const uchar*> cellSources;           // the pixels of each cell of the line
  std::vector<const uchar*> composedBits;          // per colour pair, 256 cells' pixels (null: not drawn yet)
  qsizetype composedStride = 0;                    // bytes per row of a cell
  std::vector<U32> composedRow;                    // a row composed before it is stored
  std::vector<std::vector<QImage>> composedCells;  // per colour pair, 256 cells (null: not drawn yet)
  QVector<QPair<U32, U32>> composedPairs;          // text and background colour of each pair
  std::vector<U32> cellFg, cellBg;         // each cell's colours
  // Where each glyph's ink falls when drawn at a cell: bit 0 inside the
  // cell's columns, bit 1 inside the line's rows, bit 2 measured (InkInCell).
  U8 inkInCell[256] = {};
  QPainter::RenderHints inkHints;  // the hints the glyphs' ink is measured with
  std::vector<QPointF> cellPositions;
  int cellGrid[4] = {-1, -1, -1, -1};  // charWidth, margin, ascent and lineHeight of the positions
  // Whether each glyph's box stays inside its cell: 0 not measured yet,
  // 1 no, 2 yes (GlyphInCell).
  U8 glyphInCell[256] = {};
  QVector<quint32> selGlyphs;      // scratch of the selection's run
  QVector<QPointF> selPositions;
  std::vector<U8> cellUnderMark;
  QFont glyphFont;
  QRawFont rawFont;
  quint32 glyphOf[256] = {};
  bool glyphsReady = false;
  QVector<quint32> runGlyphs;     // scratch of one glyph run
  QVector<QPointF> runPositions;
  // The change marks of the held bytes by offset, laid out while a paint
  // formats many lines (empty otherwise: the marks are looked up).
  U8 MarkAge(U64 a) const;
  std::vector<U8> markAges;
};
