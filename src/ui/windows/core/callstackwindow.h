// callstackwindow.h: CCallStackWindow ("Call Stack"), the frames of the
// halted target's call stack as the core's unwinder finds them, with the
// frame selection that the locals, registers and expressions follow. The
// window drives the unwinding: after every halt, step or reset it restarts
// it (also while closed), and while open it asks for one frame after the
// other. GUI thread only.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"

class QAction;
class CTreeView;
struct CCallFrame;

enum CALLSTACK_COLUMNS {
  CALLSTACK_COL_FUNCTION = 0,
  CALLSTACK_COL_FRAME = 1,
  CALLSTACK_COL_SOURCE = 2,
  CALLSTACK_COL_PC = 3,
  CALLSTACK_COL_RETURN = 4,
  CALLSTACK_COL_USED = 5,
  CALLSTACK_COL_COUNT = 6
};

// The pictures of the Function column.
enum CALLSTACK_ICONS {
  CALLSTACK_ICON_PC = 0,             // frame 0 selected
  CALLSTACK_ICON_PC_OUTER = 1,       // an outer frame selected
  CALLSTACK_ICON_BP_PC = 2,          // frame 0 selected, on a breakpoint
  CALLSTACK_ICON_BP_PC_OUTER = 3,    // an outer frame selected, on a breakpoint
  CALLSTACK_ICON_BP = 4,             // a breakpoint
  CALLSTACK_ICON_COUNT = 5
};

class CCallStackDataModel : public CTableModel {
 public:
  explicit CCallStackDataModel(QAbstractItemView* view);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void Clear() override;

  // Rebuilds the parameter texts of every frame, or of frame 0 alone.
  void UpdateParamTexts(bool frame0Only);
  void NotifyAllChanged();

  // The parameter text of a parameter list under the three display options:
  // r is the count the locals window gave (-1 unknown, 0 none).
  static QString FormatParams(int r, const QStringList& types, const QStringList& names, const QStringList& values,
                              bool withNames, bool withValues, bool withTypes);
  // Cell texts of a frame (display: no "0x" prefix, grouped digits).
  static QString FunctionText(const CCallFrame& f, const QString& params);
  static QString StackFrameText(const CCallFrame& f, U32 maxFrameSize, bool display = true);
  static QString StackUsedText(I32 used, I32 total);
  static QString HexText(U64 value, bool display);
  // The Function column's picture of a frame row: its breakpoint, replaced
  // by an arrow on the selected frame.
  QVariant GetFrameIcon(int row) const;

  QPixmap icons[CALLSTACK_ICON_COUNT];  // set by the window, again on colour changes

  QStringList paramTexts;   // one per frame row; empty while all options are off
  U64 lastTopFunc;          // function of frame 0 at the last refresh
  I32 lastFrameCount;       // frames at the last refresh
  I32 lastTask;             // the RTOS task at the last refresh (none yet: 0)
};

class CCallStackWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  static CCallStackWindow* Instance(QWidget* parent = nullptr);
  static CCallStackWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown or needed): the first Instance()
  // has the owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  ~CCallStackWindow() override;

  CCallStackDataModel* GetModel() const { return m_model; }
  CTreeView* GetView() const { return m_view; }

  // Makes a frame the selected one and publishes its registers.
  void SelectFrame(int row);
  void SelectFrameRow(int row, bool updateView);
  void UpdateFrames();
  void ApplyLayoutOrder(int mode);
  // The first frame after row (towards the outermost) whose source file is
  // on disk; -1 when there is none.
  int FindOuterFrameWithSource(int row) const;
  void LoadIcons();
  // Puts the frame commands and the window's options on a widget, so that
  // their shortcuts work while it has the focus.
  void AddFrameActions(QWidget* widget);

  QAction* actionCallstackShowParamNames;
  QAction* actionCallstackShowParamValues;
  QAction* actionCallstackShowParamTypes;
  QAction* actionCallstackCurrFrameOnTop;

  void Update(U64 pc, U8 pcStatus) override;
  void SetPreference(int id, I64 value) override;
  void SetColor(int colorId, QColor& color) override;
  bool IsEmpty() const override;
  bool IsVisible() const override;
  void UpdateActions() override;
  QList<QAction*> GetWindowActions() override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceEvalBPCondition(U64 pc) override;
  void OnDeviceWriteAccess(bool done) override;

 signals:
  void CallStackChanged();

 public slots:
  void Clear() override;
  void OnProgramFileOpened(QString path) override;
  void OnSysVarChanged(int id, I64 value) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  void OnVertScrollBarRangeChanged(int min, int max);
  void OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) override;
  void OnCallFrameSelected(int row);
  void OnCallStackUnwinded() override;
  void OnCallFrameUnwinded();
  void OnBacktraceSelectionChanged(I64 position) override;
  void OnGuiInitComplete() override;
  void OnVisibilityChanged(bool visible) override;
  void OnFuncParamNamesToggled();
  void OnFuncParamValuesToggled();
  void OnFuncParamTypesToggled();
  void OnActionCurrFrameOnTopTriggered();

 private:
  explicit CCallStackWindow(QWidget* parent);
  QAction* _MakeAction(const char* name, const char* text, const char* tip);
  int _CurrentRow() const;

  CTreeView* m_view;
  CCallStackDataModel* m_model;
  CSortFilter* m_proxy;
};
