// dasmwindow.h: CDisassemblyWindow, the debug window that shows the
// program's machine code as label, source and instruction lines around any
// address, follows the program counter and steps by instruction; the line
// records it keeps and the decode anchor the instruction analysis reads.
// GUI thread only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include "foundation/types.h"
#include "proginfo/srcloc.h"
#include "ui/framework/window.h"

class CSideBar;
class QAction;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QMenu;
class QPainter;
class QScrollBar;
class QTimer;
class QWheelEvent;

// One line of the view.
struct DASM_LINE {
  QString text;         // label and source lines; a blank for instruction lines
  U32 textColor;        // 0..42 a colour-table row, else an RGB value
  U32 backgroundColor;  // as textColor; 0 = no own background
  U64 addr;             // the instruction the line belongs to
  CSrcLoc srcLoc;       // the location a source line shows
};

// A contiguous block of lines sorted by address; each address one group of
// label lines, source lines and its instruction line last.
struct DASM_LINE_BLOCK {
  U64 start = 0;
  U64 size = 0;
  QVector<DASM_LINE> lines;
};

// Command ids of the window's own actions and of the breakpoint actions it
// shows.
enum DASM_COMMANDS {
};

namespace Core {
// The aligned address of the last go-to; the instruction analysis cuts a data
// item so that one starts exactly there (read through CORE_SERVICES).
extern U64 DataSplitAddr;
}

// What the side bar shows for a code address, from the breakpoint store.
struct DASM_BP_MARK {
  U32 bpState;   // BP_STATES of the address breakpoint, 0 when none
  bool derived;  // the breakpoint belongs to a source-line breakpoint
  U32 tpState;   // state of the tracepoint at the address, 0 when none
  int tpOp;      // its operation (TP_OPS), -1 when none
};
DASM_BP_MARK DASM_GetBreakpointMark(U64 addr);

class CDisassemblyWindow : public CWindow {
  Q_OBJECT
 public:
  static CDisassemblyWindow* Instance(QWidget* parent = nullptr);
  // The window when it exists, without creating it.
  static CDisassemblyWindow* Existing();
  // The window, made by its owner in its place when it does not exist yet;
  // null where no owner places it (the window is never made standalone).
  static CDisassemblyWindow* Placed();
  // Set by the owner that makes the window in its place when first needed.
  static void (*MakeHook)();
  CDisassemblyWindow(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CDisassemblyWindow() override;

  void LoadSettings();
  void SaveSettings();
  void AddShortcutActions();

  // Line list, arrangement and go to address.
  void GotoAddress(U64 addr, bool useDecodeStart, bool pushHistory);
  void ArrangeRange(U64 start, U64 end);
  U64 AlignAddress(U64 addr, bool warn) const;
  DASM_LINE_BLOCK BuildLineBlock(U64 start, U64 end, bool withExtras);
  QVector<DASM_LINE> GetLineText(U64 addr);
  static DASM_LINE_BLOCK MergeLineBlocks(const DASM_LINE_BLOCK& first, const DASM_LINE_BLOCK& second);
  int GetLineOfAddr(U64 addr) const;
  U64 GetLineAddr(int line) const;
  U64 GetFirstAddr() const;
  bool IsExtraLine(int line) const;
  int FindExtraLineAbove(int line) const;
  int GetGroupStart(int line) const;
  void EnsureLineVisible(int line);
  void Rebuild();
  void UpdateVertScrollBar();
  void UpdateHorizScrollBar();
  int GetVisibleRowCount() const;
  int GetFullRowCount() const;
  static QColor ColorFromValue(U32 value);

  // Line text and painting.
  void MarkLineDirty(int line);
  int DrawInstruction(QPainter& painter, QRect rect, U64 addr, bool plain, bool showEncodings, bool alignComments,
                      int alpha);
  void DrawHighlightedText(QPainter& painter, const QString& text, int scroll, QRect rect, int alpha);
  QString FormatAddress(U64 addr) const;
  QString GetEncodingText(U64 addr) const;
  static QString AlignComment(const QString& text);
  QString GetInstLineText(U64 addr, bool withEncoding, bool alignComments, bool indent) const;
  QString GetLineString(int line) const;
  void UpdateSidebar();
  void UpdateAddrColumnWidth();
  QColor GetLineBackground(int line) const;
  QColor GetLineForeground(int line) const;
  bool ShowWordToolTip(int x, const QString& word, bool withEncoding, int delayMs);
  bool ShowToolTipAt(QPoint point, int xOffset, int w, bool withEncoding, bool commentMode, const QString& text);
  bool ShowSelectionToolTip(const QString& selection, QPoint point, bool withEncoding);
  void ShowToolTipOrHide(QPoint point, int xOffset, int w, bool withEncoding, bool commentMode, const QString& text);

  // Navigation, input and history.
  void SetCursorTextPos(QPoint pos, bool keepAnchor, bool useRememberedColumn);
  void ScrollToCursor();
  void Activate();
  bool PushHistory();
  U64 GetCursorAddr() const;
  CSrcLoc GetCursorSrcLoc() const;
  void StepInstruction();
  void StepOverInstruction();
  QString InputLocation();
  // The Show.Disassembly and Show.PC steps of the command handlers.
  void ShowLocation(U64 addr);
  void ShowPC();

  // Support plug-ins.
  void AddEditPluginMenu(QObject* receiver, QMenu* menu);
  void CheckDasmConfig();

  // State read by the export dialog, the command handlers and the tests.
  const DASM_LINE_BLOCK& GetBlock() const { return block; }
  int GetTopLine() const { return topLine; }
  void SetTopLine(int line) { topLine = line; }
  QPoint GetCursor() const { return cursor; }
  QPoint GetAnchor() const { return anchor; }
  bool IsBlockMode() const { return blockMode; }
  int GetLineHeight() const { return lineHeight; }
  int GetCharWidth() const { return charWidth; }
  int GetWidestText() const { return widestText; }
  int GetAddrColumnWidth() const { return addrColumnWidth; }
  int GetHistoryPos() const { return historyPos; }
  QList<QPair<U64, U64>> GetHistory() const { return history; }
  QString GetLastInputText() const { return lastInputText; }
  CSideBar* GetSideBar() const { return sideBar; }
  QWidget* GetCanvas() const { return canvasWidget; }
  QScrollBar* GetVertScrollBar() const { return scrollBar; }
  QScrollBar* GetHorizScrollBar() const { return scrollBarH; }
  QTimer* GetWorkTimer() const { return workTimer; }
  int GetDasmConfig() const { return dasmConfig; }
  bool IsShowingExtras() const;
  // Test hook: answers the location dialog without a user.
  static QString (*InputLocationHook)(const QString& proposal);

  // CWindow virtuals.
  void Clear() override;
  bool IsEmpty() const override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void Repaint() override;
  void SetActive(bool active) override;
  void SetFont(int slot, QFont& font) override;
  void SetColor(int colorId, QColor& color) override;
  void SetPreference(int id, I64 value) override;
  void OnSizeChanged(int width, int height) override;
  void OnVisibilityChanged(bool visible) override;
  void OnContentChanged() override;
  void OnFocusChanged(bool focused) override;
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnActionExportTriggered() override;
  bool OnPaint(QWidget* widget) override;
  QString GetSelectedText() const override;
  void SelectAll() override;
  void UnselectAll() override;
  bool IsEscapeKeyOpActive() const override;
  QString GetWordUnderCursor() const override;
  void ShowContextMenu(QPoint point) override;
  void OnContextMenuRequested(QPoint point) override;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  void Update(U64 pc, U8 flags) override;
  void OnBacktraceSelectionChanged(I64 row) override;
  void OnProgramFileOpened(QString path) override;
  void OnInstCacheUpdated() override;
  void OnGuiInitComplete() override;
  void UpdateActions() override;

  // Device events.
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceConfigParamChanged(int param, int value) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceWriteAccess(bool regAccess) override;

  // The form.
  QWidget* centralwidget;
  QGridLayout* gridLayout;
  QFrame* frame;
  QHBoxLayout* horizontalLayout_2;
  CSideBar* sideBar;
  QWidget* canvasWidget;
  QScrollBar* scrollBar;
  QFrame* frameHorizScrollBar;
  QHBoxLayout* horizontalLayout;
  QScrollBar* scrollBarH;
  QAction* actionAsmGotoPC;
  QAction* actionAsmGotoAddr;
  QAction* actionAsmShowTargetAddr;
  QAction* actionAsmGoBack;
  QAction* actionAsmGoForward;
  QAction* actionAsmSetNextPC;
  QAction* actionAsmRunToCursor;
  QAction* actionAsmShowSource;
  QAction* actionAsmShowCodeProfile;
  QAction* actionAsmResetCodeProfile;
  QAction* actionAsmLoadPlugin;
  QAction* actionAsmReloadPlugins;
  QAction* actionAsmShowLabels;
  QAction* actionAsmShowInstEncodings;
  QAction* actionAsmShowPseudoInsts;

 signals:
  void ResetExecCounters();

 public slots:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnDisassArangeDone(U64 start, U64 end);
  void OnDisassArangeFailed(U64 start, U64 end);
  void OnWorkTimerTimeout();
  void OnCursorBlinkTimeout();
  void OnSidebarStateChanged();
  void OnSidebarClicked(int row, int button);
  void OnEditorClicked(QPoint pos, int button);
  void OnEditorDoubleClicked(QPoint pos, int button);
  void OnEditorMouseMoved(QPoint pos, Qt::MouseButtons buttons);
  bool OnKeyPressed(QKeyEvent* event);
  bool OnSpaceBarPressed(QKeyEvent* event);
  bool OnArrowKeyPressed(QKeyEvent* event);
  bool OnPageKeyPressed(QKeyEvent* event);
  bool OnHomeEndKeyPressed(QKeyEvent* event);
  void OnReturnKeyPressed(QKeyEvent* event);
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnVertScrollbarActionTriggered(int action);
  void OnHorizScrollbarActionTriggered(int action);
  void OnActionShowPCTriggered();
  void OnActionGotoAddrTriggered();
  void OnActionShowTargetAddrTriggered();
  void OnActionGoBackTriggered();
  void OnActionGoForwardTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionRunToCursorTriggered();
  void OnActionShowSourceTriggered();
  void OnActionShowLabelsTriggered();
  void OnActionShowPseudoInstsTriggered();
  void OnActionShowCodeProfileTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionLoadPluginTriggered();
  void OnActionReloadPluginsTriggered();
  void OnActionEditPluginTriggered();

 private:
  void SetupForm();
  void RetranslateForm();
  void InitWidgets();
  void ConnectSignals();
  void SyncViewActions();
  void UpdateSymbolActions();
  void MarkCallSiteRows();
  void ClipToSelection(int line, QString& text, QRect& rect, int scroll) const;
  void PaintSelection(QPainter& painter);
  void RefreshView();
  void StartWorkTimer();
  QPoint PointToTextPos(QPoint pos) const;
  bool AnalyzeAt(U64 addr, struct INST_INFO* info) const;
  bool IsNotRunning() const;
  bool HasSelection() const { return cursor != anchor; }
  QString FormatCommandAddr(U64 addr) const;
  void GotoHistoryEntry(int pos);

  DASM_LINE_BLOCK block;           // the lines shown
  QVector<U64> addrBuffer;         // result of one arrangement request
  int topLine;                     // line in the first row; negative: lines missing above
  int arrangeMode;                 // 0 replace, negative prepend, positive append
  U64 savedAnchorAddr;             // kept across a replace
  U64 savedCursorAddr;
  int widestText;                  // pixels
  int lineHeight;                  // pixels
  int charWidth;                   // pixels
  int addrColumnWidth;             // characters
  QSet<int> dirtyRows;             // rows to repaint at the next paint
  bool cursorShown;                // caret phase
  QColor windowBackground;         // cached; invalid until first use
  QByteArray callSiteRows;         // per visible row, 1 for a return address
  int callSiteCount;
  QPoint cursor;                   // (column, line); (-1, -1) none
  QPoint anchor;                   // other end of the selection
  int rememberedColumn;
  bool blockMode;                  // rectangular selection
  QList<QPair<U64, U64>> history;  // {top-line address, cursor address}
  int historyPos;                  // == count: live
  QString lastInputText;           // proposal of the location dialog
  U64 previousPC;                  // aligned PC of the last update
  int dasmConfig;                  // last configuration number, -1 none
  bool rebuildAtHalt = false;      // a write came while the target ran
  QIcon editPluginIcon;            // loaded on first use
  QTimer* workTimer;               // 10 ms single shot: lazy extension
  QTimer* cursorBlinkTimer;        // 500 ms
};
