// tlwindow.h: CTimelineWindow, the timeline window: the data graphs, the
// power graphs and the code timeline stacked on one time axis with a shared
// cursor, zoom and scrolling; fed every 5 ms from the trace store and the
// sample stores; its user-file settings; its reactions to the device, the
// preferences and the other windows; Go To Time, the pane switches and the
// clearing of all recorded data. One per program, made when first shown or
// reached; the run time and the clear events are kept by the timeline
// keeper until then. GUI thread only.
#pragma once

#include <QPoint>
#include <QVariant>

#include "proginfo/srcloc.h"
#include "ui/framework/window.h"
#include "ui/windows/timeline/plotinfo.h"
// The form: tlwindow.ui, compiled by uic.
#include "ui_tlwindow.h"

class QTimer;
class QIcon;
class CPlotInputHandler;
class CPlotPainter;
class CPowerSamplingModel;
class QComboBox;
class QFrame;
class QGridLayout;
class QMenu;
class CTimelineInputHandler;

// What the window needs from the subsystems above it; a null table or slot
// gives the answer named beside it.
struct TLWINDOW_SERVICES {
  // The main window's clearing of the instruction trace (flushes the probe's
  // buffer while connected, empties the store and the time references,
  // clears the trace window). Null: the store is emptied here.
  void (*resetInstTrace)();
  // The main window's current backtrace selection (-1 none). Null: -1.
  I64 (*backtraceSelection)();
  // Zeroes the code profile's counters and its acquisition state. Null:
  // nothing.
  void (*resetCodeProfile)();
  // Whether the instruction trace window is reading. Null: false.
  bool (*traceUpdating)();
};
void TLWINDOW_SetServices(const TLWINDOW_SERVICES* services);
const TLWINDOW_SERVICES& TLWIN_Services();

// One pane's pacing state of the periodic update; times in milliseconds of
// the window's clock, 0 never.
struct TIMELINE_PANE_STATE {
  I64 lastFetch;
  I64 lastRepaint;
  I64 lastStatus;
  bool repaintPending;
  bool statusPending;
  QObject* lastFocusedPainter;
  I64 lastSampleTotal;
};

// The update state shared by the periodic update and the event handlers.
struct TIMELINE_UPDATE_STATE {
  TIMELINE_PANE_STATE data, power, code;
  I64 lastStep;            // last single step
  bool snapshotHold;       // a snapshot is loading: feed nothing
  bool resetRequest;       // rebuild the timeline from the store
  bool setupChanged;       // the sampled expressions changed
  I64 lastAverageLabel;    // last power average label update
  I64 lastCursor;          // last cursor position seen by the tick
  bool suppressBacktrace;  // the next cursor move is the halt's, not the user's
  bool scrollToEnd;        // a run-to finished: scroll to the end
  U64 fedBatches;          // batches handed to the engine (for the status and tests)
  I64 resumeClock;         // elapsed milliseconds at the last resume
  I64 lastPanesPaint;      // running: last paint of the panes (0 never)
};
extern TIMELINE_UPDATE_STATE TimelineUpdate;

// The millisecond clock of the pacing (monotonic); tests install their own.
I64 TLWIN_Now();
void TLWIN_SetClock(I64 (*now)());

// The data pane's sampled expressions, as the data sampling window's setup
// gives them: text, colour (invalid: none), scale (0: none), shown.
struct TLWIN_DATA_EXPRESSION {
  QString text;
  QColor color;
  double scale;
  bool shown;
};

class CTimelineWindow : public CWindow {
  Q_OBJECT
 public:
  static CTimelineWindow* Instance(QWidget* parent = nullptr);
  static CTimelineWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown): the first Instance() has the
  // owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  ~CTimelineWindow() override;

  Ui_GraphWindow ui;
  QPoint contextMenuPos;
  U64 corePluginState;

  CPlotInputHandler* DataHandler() const { return dataHandler; }
  CPlotInputHandler* PowerHandler() const { return powerHandler; }
  CTimelineInputHandler* CodeHandler() const { return codeHandler; }
  PLOT_INFO& DataInfo();
  PLOT_INFO& PowerInfo();
  PLOT_INFO& CodeInfo();
  QTimer* UpdateTimer() const { return updateTimer; }
  // Restarts the periodic update that stopped for want of work (something
  // may have arrived); an update timer stopped by others stays stopped.
  void WakeUpdate();
  // Whether the periodic update has anything to do: a target is connected,
  // a snapshot loads, samples or trace wait to be fed, or a repaint, status
  // or rebuild is owed.
  bool UpdateHasWork() const;

  // The painter keyboard commands and the cursor logic act on.
  CPlotPainter* GetActivePainter() const;
  PLOT_INFO& ActiveInfo() const;

  // Periodic update.
  void ScrollToEnd();
  void RebuildDataGraph();
  void RebuildPowerGraph();
  I64 FetchPowerSamples();
  void UpdatePowerAverageLabels();
  QString GetTimelineStatusText() const;

  // The data sampling setup: the sampled expressions in row order. The data
  // sampling window sets them (and emits ContentChanged, which reaches
  // OnDataSamplingSetupChanged).
  void SetDataExpressions(const QList<TLWIN_DATA_EXPRESSION>& expressions);
  // Takes the expressions from the data sampling window's setup, when there
  // is one (a rebuild of the data graph does).
  void TakeDataSamplingSetup();
  // The data graph follows the data sampling window's setup from now on
  // (the timeline's start links the window made before it; a window made
  // later, when first shown, links itself).
  void FollowDataSampling(CWindow* dataSampling);
  const QList<TLWIN_DATA_EXPRESSION>& DataExpressions() const { return dataExpressions; }

  // Events and navigation.
  void ResetAllData();
  static QVariant AskGoToTime(QWidget* parent, const QIcon& icon);
  // The Go To Time answer of a text: picoseconds, or invalid.
  static QVariant ParseGoToTime(const QString& text);

  // Menus and legends.
  void FitWidth(const PLOT_INFO& pane);
  // The offset prompt, time references and Go To Time; false for others.
  bool RunNavigationAction(QAction* action);
  // The context menu of a pane (0 data, 1 power, 2 code) or of a legend
  // (3 data, 4 power), built anew; the caller deletes it.
  QMenu* BuildMenu(int kind);
  QAction* CreateScaleMenuAction(QMenu* menu, int row);
  QMenu* AddMirrorMenu(QMenu* menu, const QString& title, QComboBox* box, const char* slot);
  // The legend row at a global point; with clamp, rows outside the legend
  // give -1.
  int LegendRowAt(const QPoint& global, QFrame* frame, QGridLayout* grid, bool clamp) const;
  void RebuildDataLegend();
  void RebuildPowerLegend();
  CPowerSamplingModel* PowerModel();

  // CWindow.
  void OnContextMenuRequested(QPoint point) override;
  void Clear() override;
  void CancelOperation() override;
  void Repaint() override;
  void SetFont(int fontId, QFont& font) override;
  void SetPreference(int id, I64 value) override;
  QString GetStatusText() const override;
  bool IsUpdating() const override;
  bool IsEscapeKeyOpActive() const override;
  void ConfigureUser(const CUserFile& file) override;
  QList<int> GetUserSettings() const override;
  int GetUserSetting(QString name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(QString name, QString value) override;
  void OnSysVarChanged(int id, I64 value) override;
  void OnDebugSnapshotLoaded() override;
  void OnInstCacheUpdated() override;
  void OnRunToSymbolDone(U64 addr) override;
  void OnFocusChanged(QWidget* old, QWidget* now) override;
  void OnDragEnter(QDragEnterEvent* event) override;
  void OnDragDrop(QDropEvent* event) override;
  void OnVisibilityChanged(bool visible) override;
  void OnBacktraceSelectionChanged(I64 index) override;
  void OnTimeSelected(I64 time) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Device events.
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U64 pc) override;
  void OnDeviceReadInstTraceDone(U32 asked, U64 read, U64 haltReason, U64 halted, void* addresses, void* samples,
                                 U64 sampleCount) override;
  void OnDeviceAboutToResume(RESUME_MODES mode) override;

 signals:
  // The window cleared the data and power sample stores (ResetAllData, a
  // run-to): the sampling windows flush the probe's buffers and refresh.
  void SamplesCleared();
  // A data expression text dropped on the window: the data sampling window
  // adds it as a sampled expression.
  void DataExpressionDropped(QString text);

 public slots:
  void OnMenuActionTriggered();
  void OnComboBoxSamplingFreqIdxChanged();
  void OnComboBoxTimeStampsIdxChanged();
  void OnComboBoxClearEventIdxChanged();
  void OnComboBoxAvgFilterTimeIdxChanged();
  void OnComboBoxAvgFilterLenIdxChanged();
  void OnButtonShowPaneToggled();
  void OnButtonZoomInClicked();
  void OnButtonZoomOutClicked();
  void OnCheckBoxDrawPointsToggled();
  void OnCheckBoxShowNamesAtCursorToggled();
  void OnVerticalScrollBarActionTriggered(int action);
  void OnDataSamplingSetupChanged();
  void OnPeriodicUpdateTimeout();
  bool OnPeriodicUpdateTimeoutData();
  bool OnPeriodicUpdateTimeoutPower();
  bool OnPeriodicUpdateTimeoutCode();
  void OnCursorPosChanged();
  void OnDataMenuActionTriggered(QAction* action);
  void OnPowerMenuActionTriggered(QAction* action);
  void OnCodeMenuActionTriggered(QAction* action);
  void OnDataLegendMenuActionTriggered(QAction* action);
  void OnPowerLegendMenuActionTriggered(QAction* action);
  void OnCodeLegendMenuActionTriggered(QAction* action);
  void OnClearEventMenuActionTriggered(QAction* action);
  void OnTimeScaleMenuActionTriggered(QAction* action);
  void OnTimeStampMenuActionTriggered(QAction* action);
  void OnAvgFilterTimeMenuActionTriggered(QAction* action);
  void OnAvgFilterLenMenuActionTriggered(QAction* action);
  void OnCursorMenuActionTriggered(QAction* action);
  void OnSamplingFreqMenuActionTriggered(QAction* action);
  void OnDataLegendColorButtonClicked();
  void OnDataLegendSelectionChanged();
  void OnPowerLegendColorButtonClicked();
  void OnPowerLegendSelectionChanged();

 private:
  explicit CTimelineWindow(QWidget* parent);
  void FillComboBoxes();
  void ConfigureSlider();
  void BuildControls();
  void BuildPanes();
  bool ApplyGraphSetting(const QString& name, const QString& value);
  void SelectComboText(QComboBox* box, const QString& text);
  void RequestRefresh();
  void RepaintIfDue(TIMELINE_PANE_STATE& pane, bool force);
  void PaintPanesIfDue();
  bool StatusFocusStops(TIMELINE_PANE_STATE& pane);
  void ClearSampleStores();
  friend class CTimelineKeeper;
  void RunCorePluginHook();
  bool IsTargetRunning() const;
  void MoveCursorsTo(I64 time, bool showActive);

  CPlotInputHandler* dataHandler;
  CPlotInputHandler* powerHandler;
  CTimelineInputHandler* codeHandler;
  QTimer* updateTimer;
  bool updateIdle;  // the update timer stopped itself: nothing to do
  QAction* fitHeightActions[3];
  QAction* autoFitHeightActions[3];
  CLongRangeScrollBar* codeLongRangeBar;
  QList<TLWIN_DATA_EXPRESSION> dataExpressions;
  // Set by SetDataExpressions: the list stands until the session's expressions
  // change (without a data sampling window to take row settings from).
  bool dataExpressionsSet = false;
  QList<U64> addressBuffer;
  // The time another window selected and the cursor time it gave the active
  // pane: while the cursor stands there, that time is the one passed on.
  bool selectedTimeHeld = false;
  I64 selectedTime = 0;
  I64 selectedCursorTime = 0;
};

// Averaging time in milliseconds of an index of the averaging-time combo
// box; 0 (off) for any index outside it.
I32 TLWIN_AverageMsOfIndex(int index);
