// tracewindow.h: CInstTraceWindow, the instruction trace window: reads the
// probe's trace after every halt into the trace store, keeps the view
// layout over it and paints it bottom-up (the halt row at the bottom), in
// view blocks and function sections, with timestamps and source lines.
// One per program. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QRect>

#include "trace/itrace.h"
#include "ui/framework/window.h"
#include "ui/windows/trace/itview.h"

class QScrollBar;
class QFrame;
class QPainter;
class QTimer;
class QKeyEvent;
class QMenu;
class QAction;
class QMouseEvent;
class QRegion;
class CSideBar;

// Trace.SetSyncWithCode's work, whether or not the window is made: the
// preference set from the command's argument (turned over without one), the
// command's check action following it.
void TRACEWIN_SetSyncWithCode(QAction* action);

class CInstTraceWindow : public CWindow {
  Q_OBJECT
 public:
  // The window, made on first use (without a parent when none is given).
  static CInstTraceWindow* Instance(QWidget* parent = nullptr);
  static CInstTraceWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown or needed): the first Instance()
  // has the owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  explicit CInstTraceWindow(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CInstTraceWindow() override;

  // Posts one trace read unless one is waiting.
  static void RequestTraceRead();
  // Whether the scheduler asks for another read after a halt: the first
  // read always, then while reads bring something, the newest block is
  // below the limit and fewer than three reads in a row came back empty.
  static bool WantsAnotherRead(I64 emptyReads, U64 newestBlockCount, U64 limit);
  // Rebuilds the layout from the store (a request during a rebuild, an
  // export or a search marks the layout stale instead of nesting).
  void ProcessTraceBuffer();
  void AppendInsts(I32 n, const U64* addresses, bool fresh, bool continuation, I32 kind, bool dropHaltRow);
  void AddTraceData(I32 n, const U64* addresses, bool fresh, bool continuation, I32 kind, bool dropHaltRow);

  // Text of one row as the window shows it.
  QString GetRowText(const TRIPLE& p) const;
  TRIPLE GetCursor() const { return cursor; }
  TRIPLE GetAnchor() const { return anchor; }
  I32 GetTimeColumnWidth() const { return timeColumnWidth; }
  TRIPLE GetSelectionTop() const;
  TRIPLE GetSelectionBottom() const;
  // The reading after a halt, for tests: empty reads in a row.
  I64 GetConsecutiveEmptyReads() const { return emptyReads; }
  bool IsRebuildStale() const { return layoutStale; }
  // While an export or a search walks the layout, reads are stored only and
  // the layout is rebuilt once afterwards.
  void BeginLayoutWalk();
  void EndLayoutWalk();

  // Geometry.
  int GetCanvasHeight() const;
  QRect GetSectionRect(I32 section) const;
  QRect GetRowRect(I32 section, I32 row) const;
  int CharWidth() const { return charWidth; }
  int LineHeight() const { return lineHeight; }
  QWidget* Canvas() const { return canvasWidget; }
  QScrollBar* VerticalBar() const { return verticalScrollBar; }
  bool NeedsRepaint();

  // Selection and navigation.
  void ExpandSection(I32 section, bool keepView);
  void CollapseSection(I32 section);
  void SelectInstIndex(I64 index);
  bool IsBacktraceActive() const { return backtraceActive; }
  bool AreNewSectionsCollapsed() const { return builder.newCollapsed; }
  // Whether the cursor is on an instruction row, and its address.
  bool GetCursorInstAddr(U64* addr) const;
  QRegion GetSelectionRegion() const;
  // The marker drawn before a row's text: the side bar's icon code (0 none)
  // and, for a tracepoint, the code of its start or stop overlay (0 none).
  void GetMarkerIcons(U64 addr, int* icon, int* overlay) const;
  CSideBar* MarkerIcons() const { return sideBar; }

  // Export of the shown rows (the Export.Trace command): at most the count
  // (0: every row); false when the path is invalid or the writer failed.
  bool ExportTrace(const QString& path, U64 maxCount);
  QMenu* CreateTimestampMenu(QMenu* parent);

  // The form's actions.
  QAction* actionITraceGotoBlockTop;
  QAction* actionITraceGotoBlockBottom;
  QAction* actionITraceGotoFuncTop;
  QAction* actionITraceGotoFuncBottom;
  QAction* actionITraceCollapseAll;
  QAction* actionITraceExpandAll;
  QAction* actionITraceShowInstEnc;
  QAction* actionITraceToggleTimeRef;
  QAction* actionITraceClearTimeRefs;
  QAction* actionITraceGotoTimeRef;
  QAction* actionITraceFindNext;
  QAction* actionITraceFindPrev;
  QAction* actionITraceFindNextUnderCursor;
  QAction* actionITraceSetSyncWithCode;

  // CWindow.
  void UpdateActions() override;
  void OnContextMenuRequested(QPoint point) override;
  void OnActionExportTriggered() override;
  void SelectAll() override;
  void UnselectAll() override;
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() const override;
  void ExpandAll() override;
  void CollapseAll() override;
  void OnBacktraceSelectionChanged(I64 index) override;
  void OnFocusChanged(bool focused) override;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  void Update(U64 pc, U8 pcStatus) override;
  bool IsUpdating() const override;
  void Clear() override;
  bool IsEmpty() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetEmptyWindowButtonText(DEBUG_STATES state) const override;
  void OnEmptyWindowButtonClicked() override;
  QString GetStatusText() const override;
  void OnVisibilityChanged(bool visible) override;
  void OnDebugSnapshotLoaded() override;
  void OnInstCacheUpdated() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  bool OnPaint(QWidget* widget) override;
  void OnSizeChanged(int width, int height) override;
  void ScrollBy(int dx, int dy) override;
  QString GetSelectedText() const override;
  QString GetWordUnderCursor() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Device events.
  void OnDeviceReadInstTraceDone(U32 asked, U64 read, U64 haltReason, U64 halted, void* addresses, void* samples,
                                 U64 sampleCount) override;
  void OnDeviceReadInstTraceFailed(U32 asked) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStartInstTraceFailed() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceHWCapabilityChanged(int index, int value) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U64 pc) override;

 public slots:
  void SelectItem(TRIPLE p, bool extend);
  void SelectItem(TRIPLE p) { SelectItem(p, false); }
  void SelectItemText(TRIPLE p, int length);
  void OnUpdateTimerTimeout();
  void OnCursorBlinkTimeout();
  void OnScrollBarActionTriggered(int action);
  void OnScrollBarValueChanged();
  void OnActionGotoFuncTopTriggered();
  void OnActionGotoFuncBottomTriggered();
  void OnActionGotoBlockTopTriggered();
  void OnActionGotoBlockBottomTriggered();
  void OnActionToggleTimeRefTriggered();
  void OnActionClearAllTimeRefs();
  void OnActionGotoTimeRefTriggered();
  void OnActionExpandAllTriggered();
  void OnActionCollapseAllTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionSetSyncWithCodeTriggered();
  void OnActionTimestampFormatTriggered(QAction* action);
  void OnActionFindNextTriggered();
  void OnActionFindPreviousTriggered();
  void OnActionFindNextUnderCursorTriggered();

 private:
  void CreateActions();
  bool OnKeyPress(QKeyEvent* event);
  bool OnMouseEvent(QMouseEvent* event);
  TRIPLE OlderPos(const TRIPLE& p) const;
  TRIPLE NewerPos(const TRIPLE& p, bool keepColumn) const;
  int RowTextLength(const TRIPLE& p) const;
  void AfterLayoutChange();
  void UpdateContentSize();
  void UpdateScrollBars();
  void EnsurePosVisible(const TRIPLE& p, int margin, int extra);
  TRIPLE GetPosAt(QPoint point, bool headerHit) const;
  I32 FindPinnedHeaderSection(int top) const;
  int DistanceToY(I64 d) const;
  void PaintSection(QPainter& p, I32 s, int pass, bool selected, int bandTop, int bandBottom);
  void PaintHeader(QPainter& p, I32 s, QRect r, int pass, bool selected, bool pinned);
  void PaintBlockHeaders(QPainter& p, bool frames, bool selected);
  void PaintRow(QPainter& p, I32 s, I32 row, QRect r, bool selected);
  void ColorsOf(I32 section, I32 row, bool selectedPass, QColor* back, QColor* text) const;
  void WriteTimestampLog(const INST_TRACE_SAMPLE* samples, U64 count);
  void Rebuild();

  QWidget* canvasWidget;
  QScrollBar* verticalScrollBar;
  QScrollBar* horizontalScrollBar;
  QFrame* spacerFrame;
  CSideBar* sideBar;            // hidden; only lends its marker icons
  QTimer* updateTimer;          // 5 ms while the trace is started
  QTimer* cursorBlinkTimer;     // 500 ms
  QFile timestampLog;           // the "logtimestamps" file, when named

  ITVIEW_BUILDER builder;       // the block reads go to, new-sections-collapsed
  I64 emptyReads = 0;           // reads in a row that stored nothing
  bool updating = false;        // from a halt until its reading ended
  bool rebuilding = false;      // ProcessTraceBuffer runs
  int walking = 0;              // exports and searches walking the layout
  bool layoutStale = false;     // reads were stored while the layout was walked
  bool missedReads = false;     // reads were stored while the window was hidden

  TRIPLE cursor;                // selection ends (none until selected)
  TRIPLE anchor;
  bool cursorShown = false;
  bool blockSelection = false;
  QPoint pagePoint;             // kept across page keys; null none
  bool backtraceActive = false; // a trace position is the backtrace selection

  int charWidth = 0;            // CW
  int lineHeight = 0;           // L
  int iconSize = 0;
  int twoThirds = 0;
  int headerFontHeight = 0;     // H
  QRect content;                // x2 + 1 content width, y2 + 1 height
  int verticalOffset = 0;
  I32 timeColumnWidth = 0;
  I32 maxColumn = 0;
  I32 pinnedHeader = -1;
  bool forceRepaint = true;
  QVector<I64> lastState;       // what NeedsRepaint compared last
};
