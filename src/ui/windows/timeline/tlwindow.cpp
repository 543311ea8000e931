// tlwindow.cpp: the timeline window's construction (combo boxes, scroll
// bars, the three panes' painters, handlers and controls, the update
// timer) and its user-file settings.
#include "ui/windows/timeline/tlwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLabel>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <limits>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "foundation/text/units.h"
#include "project/sysvar.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/spinbox.h"
#include "ui/widgets/style.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/graphpainter.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/tlhandler.h"
#include "ui/windows/timeline/tlpainter.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"

namespace {

// Builds the single timeline window, wires its three panes, and saves and restores its settings.
// Each pane is a painter and an input handler joined by a plot record and a control record, which
// live here as static data and are cleared whenever a window is constructed. The constructor fills
// the combo boxes, then the control records, then the panes, and last starts the timer behind the
// periodic update. Settings travel between user-file text and the widgets through a table of
// names. The destructor withdraws the pointers that were published to the painting and alignment
// code.
CTimelineWindow* _tlwInstance = nullptr;
// One plot record per pane. The painter and the input handler of a pane get the same address, so
// both work on one state, and static storage keeps that address valid however the window's members
// are destroyed.
PLOT_INFO _tlwDataInfo, _tlwPowerInfo, _tlwCodeInfo;
PLOT_CONTROLS _tlwDataControls, _tlwPowerControls, _tlwCodeControls;

const TLWINDOW_SERVICES _tlwNoServices = {};
// Never null: without a host table it points at the zeroed one, so callers of TLWIN_Services need
// to test only the entry they want to use.
const TLWINDOW_SERVICES* _tlwServices = &_tlwNoServices;

I64 _TlwMonotonicMs() {
  static QElapsedTimer t;
  if (!t.isValid()) t.start();
  // Never 0: a pane's last repaint of 0 means "never".
  return t.elapsed() + 1;
}
I64 (*_tlwClock)() = _TlwMonotonicMs;

// User-setting ids of the window.
enum {
  // These ids share one number space with those of CWindow, since an id not handled here is passed
  // on to the base class; a new one must not collide with a base id. The graph settings use 10000,
  // 20000 and 30000 blocks for data, power and code, with equal low digits for equal settings, as
  // in 10016, 20016 and 30016.
  _TLW_PIN_CURSOR = 22,
  _TLW_TIME_PER_DIV = 23,
  _TLW_TIME_STAMP_FORMAT = 24,
  _TLW_DATA_PANE = 25,
  _TLW_POWER_PANE = 26,
  _TLW_CODE_PANE = 27,
  _TLW_DATA_LEGEND_SHOWN = 10016,
  _TLW_DATA_POINTS = 10017,
  _TLW_DATA_UNIFORM = 10019,
  _TLW_DATA_LEGEND_POS = 10030,
  _TLW_DATA_NAMES = 10031,
  _TLW_POWER_LEGEND_SHOWN = 20016,
  _TLW_POWER_POINTS = 20017,
  _TLW_POWER_UNIFORM = 20019,
  _TLW_POWER_AVG_TIME = 20020,
  _TLW_POWER_AVG_LEN = 20021,
  _TLW_POWER_LEGEND_POS = 20030,
  _TLW_CODE_LEGEND_SHOWN = 30016,
  _TLW_CODE_LEGEND_POS = 30030,
};

// Maps a setting id to its name in the user file, and is searched in both directions by
// GetUserSetting and GetUserSettingName. A new setting needs an entry here, an id above, a place
// in GetUserSettings, and a case in both GetUserSettingValueStr and one of the two setters.
struct TLW_SETTING_NAME {
  int id;
  const char* name;
};
// In the order the names are looked up: the data, power and code graph
// settings, then the window's own.
const TLW_SETTING_NAME _tlwSettingNames[] = {
    {_TLW_DATA_LEGEND_SHOWN, "DataGraphLegendShown"},
    {_TLW_DATA_POINTS, "DataGraphDrawAsPoints"},
    {_TLW_DATA_UNIFORM, "DataGraphUniformSampleSpacing"},
    {_TLW_DATA_LEGEND_POS, "DataGraphLegendPosition"},
    {_TLW_DATA_NAMES, "DataGraphShowNamesAtCursor"},
    {_TLW_POWER_LEGEND_SHOWN, "PowerGraphLegendShown"},
    {_TLW_POWER_POINTS, "PowerGraphDrawAsPoints"},
    {_TLW_POWER_UNIFORM, "PowerGraphUniformSampleSpacing"},
    {_TLW_POWER_AVG_TIME, "PowerGraphAvgFilterTime"},
    {_TLW_POWER_AVG_LEN, "PowerGraphAvgFilterLen"},
    {_TLW_POWER_LEGEND_POS, "PowerGraphLegendPosition"},
    {_TLW_CODE_LEGEND_SHOWN, "CodeGraphLegendShown"},
    {_TLW_CODE_LEGEND_POS, "CodeGraphLegendPosition"},
    {_TLW_PIN_CURSOR, "PinCursor"},
    {_TLW_TIME_PER_DIV, "TimePerDiv"},
    {_TLW_DATA_PANE, "DataPaneShown"},
    {_TLW_POWER_PANE, "PowerPaneShown"},
    {_TLW_CODE_PANE, "CodePaneShown"},
    {_TLW_TIME_STAMP_FORMAT, "TimeStampFormat"},
};

// Fills a combo box anew; an empty text is skipped.
void _TlwFill(QComboBox* box, const QStringList& items) {
  box->clear();
  // Lifts any minimum width set earlier, so that the layout may make the box narrow.
  box->setMinimumWidth(0);
  for (const QString& s : items)
    if (!s.isEmpty()) box->addItem(s);
}

// The selection of the current value's text of a variable or preference.
QString _TlwValueText(int id) { return SYSVAR_GetValueText(SYSVAR_GetByIndex(id)); }

// A legend position: "x;y" in quotes. A legend of a hidden pane may not
// stand at its restored place yet: that place is what is kept.
QString _TlwLegendPos(const CDockableWidget* legend) {
  const QPoint p = legend->Position();
  // A legend at x 12 and y 40 is written as 12;40 inside quotes, the form that _TlwSetLegendPos
  // splits again.
  return STR_QuoteString(QString::number(p.x()) + QLatin1Char(';') + QString::number(p.y()));
}
void _TlwSetLegendPos(CDockableWidget* legend, const QString& value) {
  const QStringList parts = STR_UnquoteString(value).split(QLatin1Char(';'));
  // Missing or unreadable parts become 0, so the text 12 alone gives the point 12, 0. The position
  // is only noted as pending here; the legend is not moved by this line.
  legend->pendingPosition = QPoint(parts.value(0).toInt(), parts.value(1).toInt());
}

// The integer of a text tested against 0 (decimal; anything else is 0).
bool _TlwIntFlag(const QString& value) { return STR_UnquoteString(value).trimmed().toLongLong() != 0; }
bool _TlwBoolFlag(const QString& value) { return STR_ParseBool(STR_UnquoteString(value).trimmed()); }

// What the designer file leaves to the program: the icons, drawn by the
// program's icon set where its resources lack a picture, the fixed-pitch
// font of the average power and the tool bar's rules.
void _TlwFinishForm(Ui_GraphWindow& f) {
  const struct {
    QAction* action;
    const char* icon;
  } icons[] = {{f.actionGraphWindowGoToTime, "clock-frame.png"},
               {f.actionGraphWindowSetColor, "paint-brush.png"},
               {f.actionGraphWindowResetColors, "colors-reset.png"},
               {f.actionGraphWindowGotoFuncEnd, "arrow-right-small.png"},
               {f.actionGraphWindowGotoFuncStart, "arrow-left-small.png"},
               {f.actionGraphWindowGotoNextFunc, "arrow-right-small.png"},
               {f.actionGraphWindowGotoPrevFunc, "arrow-left-small.png"},
               {f.actionGraphWindowGotoNextExec, "arrow-right-small.png"},
               {f.actionGraphWindowGotoPrevExec, "arrow-left-small.png"}};
  // An action shows its icon wherever it appears, so setting it once here covers every menu and
  // button that uses the action.
  for (const auto& i : icons) i.action->setIcon(GUI_GetIcon(QLatin1String(i.icon)));
  f.buttonZoomOut->setIcon(GUI_GetIcon(QStringLiteral("minus-white.png")));
  f.buttonZoomIn->setIcon(GUI_GetIcon(QStringLiteral("plus-white.png")));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(10);
  f.labelAveragePowerValue->setFont(fixed);
  f.toolBar->setStyleSheet(QString::fromUtf8(GUI_TOOL_BAR_RULES "QToolBar{spacing:5px;}"));
}

}  // namespace

TIMELINE_UPDATE_STATE TimelineUpdate = {};

void TLWINDOW_SetServices(const TLWINDOW_SERVICES* services) {
  // Keeps the pointer rather than a copy, so the caller's table must stay alive until another one,
  // or null, is set.
  _tlwServices = services ? services : &_tlwNoServices;
}
const TLWINDOW_SERVICES& TLWIN_Services() { return *_tlwServices; }

I64 TLWIN_Now() { return _tlwClock(); }
// Replaces the time source behind TLWIN_Now; null brings back the built-in monotonic clock. A
// replacement should not return 0 either, as that value stands for a pane that was never
// repainted.
void TLWIN_SetClock(I64 (*now)()) { _tlwClock = now ? now : _TlwMonotonicMs; }

I32 TLWIN_AverageMsOfIndex(int index) {
  // Runs parallel to the texts that FillComboBoxes puts into the averaging-time box: index 4 is
  // the entry 10 ms and gives 10. Both lists must change together, along with the bound of 11
  // below. Off and an empty selection, index -1, both give 0.
  static const I32 ms[] = {0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  return index >= 0 && index < 11 ? ms[index] : 0;
}

void (*CTimelineWindow::MakeHook)() = nullptr;

CTimelineWindow* CTimelineWindow::Instance(QWidget* parent) {
  // The hook may construct the window itself, and the constructor stores the new object in
  // _tlwInstance. That is why the pointer is tested again afterwards, and why the result of new
  // below needs no assignment.
  if (!_tlwInstance && MakeHook) MakeHook();  // the owner makes it in its place
  if (!_tlwInstance) new CTimelineWindow(parent);
  return _tlwInstance;
}
CTimelineWindow* CTimelineWindow::Existing() { return _tlwInstance; }

PLOT_INFO& CTimelineWindow::DataInfo() { return _tlwDataInfo; }
PLOT_INFO& CTimelineWindow::PowerInfo() { return _tlwPowerInfo; }
PLOT_INFO& CTimelineWindow::CodeInfo() { return _tlwCodeInfo; }

CTimelineWindow::CTimelineWindow(QWidget* parent)
    : CWindow(parent, QString()),
      contextMenuPos(0, 0),
      corePluginState(0),
      dataHandler(nullptr),
      powerHandler(nullptr),
      codeHandler(nullptr),
      updateTimer(nullptr),
      updateIdle(false),
      fitHeightActions{},
      autoFitHeightActions{},
      codeLongRangeBar(nullptr) {
  // Published before anything else is built, so code reached during construction that asks for the
  // instance gets this window instead of starting a second one.
  _tlwInstance = this;
  // The records outlive a window, so one made after another was destroyed would otherwise start
  // with the old scales, offsets and control pointers.
  memset(&_tlwDataInfo, 0, sizeof _tlwDataInfo);
  memset(&_tlwPowerInfo, 0, sizeof _tlwPowerInfo);
  memset(&_tlwCodeInfo, 0, sizeof _tlwCodeInfo);
  _tlwDataControls = PLOT_CONTROLS{};
  _tlwPowerControls = PLOT_CONTROLS{};
  _tlwCodeControls = PLOT_CONTROLS{};
  TimelineUpdate = TIMELINE_UPDATE_STATE{};

  ui.setupUi(this);
  _TlwFinishForm(ui);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Focus given to the window goes to the data pane, so key presses arrive at a painter rather
  // than at the frame.
  setFocusProxy(ui.graphPainterData);
  SetFlag(WF_CONTENTS_MODIFIABLE, false);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);

  // The engine's state is not part of the window and may remain from an earlier one, so it is
  // released before being set up for the current program file and context-switch provider.
  TL_Free();
  TL_Init(ELFAPI_GetProgramFile(), TL_ContextSwitchProvider);

  // A shortcut works only through a widget that holds its action, so these are added to the window
  // itself and not just to its menus. The function and execution steps appear here but not in the
  // connections to OnMenuActionTriggered below; they are handed to the code pane through its
  // control record.
  for (QAction* a : {ui.actionGraphWindowAutoFitHeight, ui.actionGraphWindowFitHeight, ui.actionGraphWindowFitWidth,
                     ui.actionGraphWindowGoToCursor, ui.actionGraphWindowGoToTime, ui.actionGraphWindowToggleTimeRef,
                     ui.actionGraphWindowAutoScroll, ui.actionGraphWindowShowData, ui.actionGraphWindowShowPower,
                     ui.actionGraphWindowShowCode, ui.actionGraphWindowGotoFuncStart, ui.actionGraphWindowGotoFuncEnd,
                     ui.actionGraphWindowGotoNextExec, ui.actionGraphWindowGotoPrevExec,
                     ui.actionGraphWindowGotoNextFunc, ui.actionGraphWindowGotoPrevFunc})
    addAction(a);
  for (I32 id : {375, 376})
    if (QAction* a = CMD_GetAction(id)) addAction(a);

  ui.labelSetOffset->hide();
  // Done ahead of the connections below, so that filling the boxes and selecting the current
  // values does not run the change slots as if the user had chosen something.
  FillComboBoxes();
  // These three boxes are hidden but remain in use: their current texts are what the user file
  // stores for the pinned cursor and the two averaging settings, and restoring those settings
  // selects an entry in them.
  ui.comboBoxPinCursor->hide();
  ui.comboBoxAvgFilterTime->hide();
  ui.comboBoxAvgFilterLen->hide();
  for (QComboBox* c : {ui.comboBoxTimeScale, ui.comboBoxClearEvent, ui.comboBoxPinCursor}) c->setFrame(false);

  ui.toolBar->addWidget(ui.frameToolbar);
  const int w = ui.buttonShowPower->sizeHint().width();
  // The power button's preferred width is the minimum for the other two, so that none of the three
  // is narrower than it.
  ui.buttonShowData->setMinimumWidth(w);
  ui.buttonShowCode->setMinimumWidth(w);

  for (CLongRangeScrollBar* b : {ui.scrollBarX, ui.scrollBarDataY, ui.scrollBarPowerY, ui.scrollBarCodeY}) {
    b->ResetRange();
    b->SetValue64(0);
    // Keeps mouse events that a bar does not handle from travelling on to its parent widget.
    b->setAttribute(Qt::WA_NoMousePropagation);
  }

  // Connections written with SIGNAL and SLOT are matched by text at run time. Renaming a slot or
  // changing its parameters still compiles, but the connection then fails with no more than a
  // warning on the debug output.
  connect(ui.buttonShowData, SIGNAL(toggled(bool)), this, SLOT(OnButtonShowPaneToggled()));
  connect(ui.buttonShowPower, SIGNAL(toggled(bool)), this, SLOT(OnButtonShowPaneToggled()));
  connect(ui.buttonShowCode, SIGNAL(toggled(bool)), this, SLOT(OnButtonShowPaneToggled()));
  connect(ui.buttonZoomIn, SIGNAL(clicked()), this, SLOT(OnButtonZoomInClicked()));
  connect(ui.buttonZoomOut, SIGNAL(clicked()), this, SLOT(OnButtonZoomOutClicked()));
  connect(ui.comboBoxDataSamplingFreq, SIGNAL(currentIndexChanged(int)), this,
          SLOT(OnComboBoxSamplingFreqIdxChanged()));
  connect(ui.comboBoxPowerSamplingFreq, SIGNAL(currentIndexChanged(int)), this,
          SLOT(OnComboBoxSamplingFreqIdxChanged()));
  connect(ui.comboBoxTimeStamps, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComboBoxTimeStampsIdxChanged()));
  connect(ui.comboBoxClearEvent, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComboBoxClearEventIdxChanged()));
  connect(ui.comboBoxAvgFilterTime, SIGNAL(currentIndexChanged(int)), this,
          SLOT(OnComboBoxAvgFilterTimeIdxChanged()));
  connect(ui.comboBoxAvgFilterLen, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComboBoxAvgFilterLenIdxChanged()));
  connect(ui.checkBoxDrawPointsData, SIGNAL(toggled(bool)), this, SLOT(OnCheckBoxDrawPointsToggled()));
  connect(ui.checkBoxDrawPointsPower, SIGNAL(toggled(bool)), this, SLOT(OnCheckBoxDrawPointsToggled()));
  connect(ui.checkBoxShowNamesAtCursor, SIGNAL(toggled(bool)), this, SLOT(OnCheckBoxShowNamesAtCursorToggled()));
  // One slot serves all of these actions, so an action added to this list also needs its own
  // handling in OnMenuActionTriggered.
  for (QAction* a :
       {ui.actionGraphWindowAutoFitHeight, ui.actionGraphWindowDrawPoints, ui.actionGraphWindowShowNamesAtCursor,
        ui.actionGraphWindowFitHeight, ui.actionGraphWindowFitWidth, ui.actionGraphWindowGoToCursor,
        ui.actionGraphWindowGoToTime, ui.actionGraphWindowHideAll, ui.actionGraphWindowOpenSamplingWin,
        ui.actionGraphWindowResetColors, ui.actionGraphWindowSetColor, ui.actionGraphWindowSetOffsetToCode,
        ui.actionGraphWindowSetYAxisRange, ui.actionGraphWindowShowAll, ui.actionGraphWindowShowGraph,
        ui.actionGraphWindowShowLegend, ui.actionGraphWindowShowToolbar, ui.actionGraphWindowAutoScroll,
        ui.actionGraphWindowToggleTimeRef, ui.actionGraphWindowClearTimeRefs, ui.actionGraphWindowGotoTimeRef,
        ui.actionGraphWindowShowData, ui.actionGraphWindowShowPower, ui.actionGraphWindowShowCode,
        ui.actionGraphWindowUniformSampleSpacing})
    connect(a, SIGNAL(triggered()), this, SLOT(OnMenuActionTriggered()));
  for (CLongRangeScrollBar* b : {ui.scrollBarDataY, ui.scrollBarPowerY, ui.scrollBarCodeY})
    connect(b, SIGNAL(actionTriggered(int)), this, SLOT(OnVerticalScrollBarActionTriggered(int)));
  // The session's sampled expressions drive the data graph, with the data
  // sampling window's row settings once it is made.
  CDataSampler* sampler = CDataSampler::Instance();
  // Changed expressions clear the flag before the setup is taken over, whereas reset samples go to
  // the same method with the flag left as it is. Naming this window as the context object ends the
  // connection when the window is destroyed, so the lambda cannot run on a dead window.
  connect(sampler, &CDataSampler::ExpressionsChanged, this, [this] {
    dataExpressionsSet = false;
    OnDataSamplingSetupChanged();
  });
  connect(sampler, &CDataSampler::SamplesReset, this, &CTimelineWindow::OnDataSamplingSetupChanged);
  // Samples stored after the feeding found nothing more to do (a read that
  // answers after the target went) start it again.
  connect(sampler, &CDataSampler::SamplesStored, this, &CTimelineWindow::WakeUpdate);
  connect(CPowerRecorder::Instance(), &CPowerRecorder::SamplesStored, this, &CTimelineWindow::WakeUpdate);
  if (CDataSamplingWindow* d = CDataSamplingWindow::Existing()) FollowDataSampling(d);

  // Comes before BuildPanes, which passes the addresses of the filled control records to the input
  // handlers.
  BuildControls();
  BuildPanes();

  updateTimer = new QTimer(this);
  // With 5 ms between ticks, whatever the timeout slot does must stay short, because it runs on
  // the GUI thread along with drawing and input.
  updateTimer->setInterval(5);
  updateTimer->setSingleShot(false);
  connect(updateTimer, SIGNAL(timeout()), this, SLOT(OnPeriodicUpdateTimeout()));
  updateTimer->start();
  // What the user does in a pane (cursor, offset, zoom) is taken up by the
  // periodic update, which sleeps while there is nothing to do.
  for (QWidget* p : {(QWidget*)ui.graphPainterData, (QWidget*)ui.graphPainterPower, (QWidget*)ui.timelinePainter})
    p->installEventFilter(this);

  // Called by hand because no toggled signal has been delivered for the state in which the buttons
  // start; without it the panes would not follow the buttons until the first click.
  OnButtonShowPaneToggled();
  // A window made when first shown (the main window makes it then) missed
  // the halts: the core plug-in's exception handlers are marked as a halt
  // marks them.
  const CDevice* d = CDevice::Instance();
  if (d && d->IsConnected() && d->IsHalted()) RunCorePluginHook();
}

CTimelineWindow::~CTimelineWindow() {
  // Teardown runs from the outside in. First the timer stops, then the shared tables lose their
  // pointers to the handlers, records and painters, and only then are the handlers deleted. The
  // painters are child widgets and still exist at this point, as they go with the base class
  // destructor after this body.
  if (updateTimer) updateTimer->stop();
  PLOT_PaneHandlers = PLOT_PANE_HANDLERS{nullptr, nullptr, nullptr};
  TL_AlignPanes = TL_ALIGN_PANES{nullptr, nullptr, nullptr, nullptr};
  // Cleared only if it still names this window's painter, so that a painter registered by another
  // window is left in place.
  if (TimelinePaintState.codePainter == ui.timelinePainter) TimelinePaintState.codePainter = nullptr;
  delete dataHandler;
  delete powerHandler;
  delete codeHandler;
  // This bar was created without a parent, so Qt does not delete it along with the window.
  delete codeLongRangeBar;
  if (_tlwInstance == this) _tlwInstance = nullptr;
}

void CTimelineWindow::FillComboBoxes() {
  QStringList scales;
  // The entries come from the plot code's own name tables, so an index in the box is also an index
  // in the table as long as no name there is empty; _TlwFill would drop an empty one and shift the
  // rest.
  for (const char* n : PLOT_TimeScaleNames) scales << QLatin1String(n);
  _TlwFill(ui.comboBoxTimeScale, scales);
  QStringList pins;
  for (const char* n : PLOT_PinCursorNames) pins << QLatin1String(n);
  _TlwFill(ui.comboBoxPinCursor, pins);
  _TlwFill(ui.comboBoxTimeStamps, {QStringLiteral("Time"), QStringLiteral("Cycles")});
  _TlwFill(ui.comboBoxAvgFilterTime,
           {QStringLiteral("Off"), QStringLiteral("1 ms"), QStringLiteral("2 ms"), QStringLiteral("5 ms"),
            QStringLiteral("10 ms"), QStringLiteral("20 ms"), QStringLiteral("50 ms"), QStringLiteral("100 ms"),
            QStringLiteral("200 ms"), QStringLiteral("500 ms"), QStringLiteral("1 s")});
  _TlwFill(ui.comboBoxAvgFilterLen, {QStringLiteral("Off"), QStringLiteral("10 Samples"),
                                     QStringLiteral("100 Samples"), QStringLiteral("1000 Samples")});
  _TlwFill(ui.comboBoxDataSamplingFreq,
           {QStringLiteral("Off"), QStringLiteral("100 Hz"), QStringLiteral("200 Hz"), QStringLiteral("500 Hz"),
            QStringLiteral("1 kHz"), QStringLiteral("2 kHz"), QStringLiteral("5 kHz"), QStringLiteral("10 kHz"),
            QStringLiteral("max")});
  // The box holds fixed texts, and the variable's value must match one of them letter for letter.
  // Otherwise the box stays on its first entry, Off, which Qt selects when items are added to an
  // empty box.
  SelectComboText(ui.comboBoxDataSamplingFreq, _TlwValueText(VAR_HSS_SPEED));
  // Here the entries are the variable's own value names, so the box follows its definition without
  // a second list to maintain.
  _TlwFill(ui.comboBoxPowerSamplingFreq, SYSVAR_GetEnumNames(SYSVAR_GetByIndex(VAR_POWER_SAMPLING_SPEED)));
  SelectComboText(ui.comboBoxPowerSamplingFreq, _TlwValueText(VAR_POWER_SAMPLING_SPEED));
  _TlwFill(ui.comboBoxClearEvent, SYSVAR_GetEnumNames(SYSVAR_GetByIndex(PREF_TIMELINE_CLEAR_EVENT)));
  SelectComboText(ui.comboBoxClearEvent, _TlwValueText(PREF_TIMELINE_CLEAR_EVENT));
}

void CTimelineWindow::SelectComboText(QComboBox* box, const QString& text) {
  const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A text that is not in the box leaves the selection alone, so an unknown value in a user file
  // is ignored. The match is case-sensitive: 1 MS does not select 1 ms.
  if (i >= 0 && i != box->currentIndex()) box->setCurrentIndex(i);
}

// Sets up the one time-scale slider that all three control records share. BuildControls calls it
// several times, which is harmless because each call sets the same values; note that it also puts
// the slider back to 0 and hides it.
void CTimelineWindow::ConfigureSlider() {
  QSlider* s = ui.sliderTimeScale;
  s->setOrientation(Qt::Horizontal);
  s->setInvertedAppearance(true);
  s->setMinimumWidth(10);
  s->setMaximumWidth(200);
  // The range is symmetric around 0 and spans 4294967294 positions. The step of 85899345 is a
  // fiftieth of that, so about 50 steps cross the whole slider. The inverted appearance places the
  // larger values on the left.
  s->setRange(-2147483647, 2147483647);
  s->setValue(0);
  s->setSingleStep(85899345);
  s->setPageStep(85899345);
  s->hide();
  s->setRange(-2147483647, 2147483647);
  s->setAttribute(Qt::WA_NoMousePropagation);
}

void CTimelineWindow::BuildControls() {
  PLOT_CONTROLS* records[3] = {&_tlwDataControls, &_tlwPowerControls, &_tlwCodeControls};
  // There is no separate points box for the code pane, so its record refers to the data pane's.
  QCheckBox* points[3] = {ui.checkBoxDrawPointsData, ui.checkBoxDrawPointsPower, ui.checkBoxDrawPointsData};
  CLongRangeScrollBar* bars[3] = {ui.scrollBarDataY, ui.scrollBarPowerY, ui.scrollBarCodeY};
  for (int k = 0; k < 3; ++k) {
    PLOT_CONTROLS& c = *records[k];
    // The time-scale box, slider and horizontal bar are the same objects in all three records,
    // which is what ties the panes to one time axis. The vertical bar and the two height actions
    // differ per pane, so each pane scales its values independently.
    c.TimeScaleBox = ui.comboBoxTimeScale;
    c.TimeStampBox = ui.comboBoxTimeStamps;
    c.PinCursorBox = ui.comboBoxPinCursor;
    c.DrawPointsBox = points[k];
    c.TimeScaleSlider = ui.sliderTimeScale;
    c.HorizontalBar = ui.scrollBarX;
    c.VerticalBar = bars[k];
    c.PanesSplitter = ui.splitter;
    c.FitWidthAction = ui.actionGraphWindowFitWidth;
    // Each pane gets its own checkable action, separate from the menu's single one, so that the
    // height state of one pane does not change the others. The window is the parent and deletes
    // them.
    fitHeightActions[k] = new QAction(this);
    fitHeightActions[k]->setCheckable(true);
    c.FitHeightAction = fitHeightActions[k];
    c.GoToCursorAction = ui.actionGraphWindowGoToCursor;
    c.GoToTimeAction = ui.actionGraphWindowGoToTime;
    autoFitHeightActions[k] = new QAction(this);
    autoFitHeightActions[k]->setCheckable(true);
    c.AutoFitHeightAction = autoFitHeightActions[k];
    c.Reserved = nullptr;
    c.SetOffsetAction = ui.actionGraphWindowSetOffsetToCode;
    c.SetYAxisRangeAction = ui.actionGraphWindowSetYAxisRange;
    if (k < 2) ConfigureSlider();
  }
  ConfigureSlider();
  PLOT_CONTROLS& c = _tlwCodeControls;
  // Only the code record has this additional bar. It has no parent and is put into no layout here,
  // so the window keeps the pointer and deletes it in the destructor.
  codeLongRangeBar = new CLongRangeScrollBar(nullptr);
  codeLongRangeBar->ResetRange();
  codeLongRangeBar->SetValue64(0);
  codeLongRangeBar->setAttribute(Qt::WA_NoMousePropagation);
  c.LongRangeBar = codeLongRangeBar;
  c.GotoFuncStartAction = ui.actionGraphWindowGotoFuncStart;
  c.GotoFuncEndAction = ui.actionGraphWindowGotoFuncEnd;
  c.GotoNextFuncAction = ui.actionGraphWindowGotoNextFunc;
  c.GotoPrevFuncAction = ui.actionGraphWindowGotoPrevFunc;
  c.GotoNextExecAction = ui.actionGraphWindowGotoNextExec;
  c.GotoPrevExecAction = ui.actionGraphWindowGotoPrevExec;
  c.FunctionInfoLabel = ui.labelFunctionInfo;
  c.FunctionInfoTextLabel = ui.labelFunctionInfoText;
}

void CTimelineWindow::BuildPanes() {
  // The index selects the row of the sample-source table from which a graph reads, data 0 and
  // power 1; the bind call below fills those two rows. The code painter has no such index.
  ui.graphPainterData->SourceIndex = TL_SOURCE_DATA;
  ui.graphPainterPower->SourceIndex = TL_SOURCE_POWER;
  TL_BindSampleSources();
  // The range callbacks in the table below take user offsets from these pointers, so they are set
  // before any handler receives a callback.
  TL_AlignPanes = TL_ALIGN_PANES{&_tlwDataInfo, &_tlwPowerInfo, ui.graphPainterData, ui.graphPainterPower};
  TimelinePaintState.codePainter = ui.timelinePainter;
  const QFont& font = GUI_GetFont(0);
  struct PANE {
    CPlotPainter* painter;
    PLOT_INFO* info;
    PLOT_CONTROLS* controls;
    PlotDataRangeCallback range;
  };
  // The order data, power, code matters: the loop recognises a pane by its index when it chooses
  // the handler class and stores the handler.
  const PANE panes[3] = {{ui.graphPainterData, &_tlwDataInfo, &_tlwDataControls, TL_GetDataPlotRange},
                         {ui.graphPainterPower, &_tlwPowerInfo, &_tlwPowerControls, TL_GetPowerPlotRange},
                         {ui.timelinePainter, &_tlwCodeInfo, &_tlwCodeControls, TL_GetCodePlotRange}};
  for (int k = 0; k < 3; ++k) {
    const PANE& p = panes[k];
    p.painter->SetPlotInfo(p.info);
    p.painter->SetFont(font);
    p.painter->setAcceptDrops(true);
    CPlotInputHandler* h;
    if (k < 2) {
      h = new CPlotInputHandler(this);
    } else {
      // The code pane needs the derived handler, which takes a tooltip timer and emits the
      // selection signals. The typed pointer is kept for these, while the common setup below works
      // through the base pointer h.
      codeHandler = new CTimelineInputHandler(this);
      QTimer* tip = new QTimer(this);
      tip->setSingleShot(true);
      codeHandler->SetTooltipTimer(tip);
      h = codeHandler;
    }
    // The handler receives its records and callback before its painter, so it is already complete
    // when the two are joined.
    h->SetPlotInfo(p.info);
    h->SetControls(p.controls);
    h->DataRangeCallback = p.range;
    h->SetPainter(p.painter);
    if (k == 0) dataHandler = h;
    if (k == 1) powerHandler = h;
  }
  // Signal-to-signal connections: a selection in the code pane is emitted again by the window, so
  // listeners need to know only the window and not its handler. They come after the loop because
  // codeHandler is set in its last round.
  connect(codeHandler, SIGNAL(InstSelected(U64)), this, SIGNAL(InstSelected(U64)));
  connect(codeHandler, SIGNAL(SrcLocSelected(CSrcLoc, int)), this, SIGNAL(SrcLocSelected(CSrcLoc, int)));
  PLOT_PaneHandlers = PLOT_PANE_HANDLERS{dataHandler, powerHandler, codeHandler};
}

// ---- user-file settings -------------------------------------------------------------------------

QList<int> CTimelineWindow::GetUserSettings() const {
  QList<int> ids = CWindow::GetUserSettings();
  // Appended to the base class ids, so settings common to all windows are kept as well. An id left
  // out of this list has a name and a value but is not reported as a setting of the window.
  ids << _TLW_DATA_PANE << _TLW_POWER_PANE << _TLW_CODE_PANE << _TLW_PIN_CURSOR << _TLW_TIME_PER_DIV
      << _TLW_TIME_STAMP_FORMAT << _TLW_DATA_POINTS << _TLW_DATA_LEGEND_SHOWN << _TLW_DATA_UNIFORM
      << _TLW_DATA_LEGEND_POS << _TLW_DATA_NAMES << _TLW_POWER_POINTS << _TLW_POWER_LEGEND_SHOWN
      << _TLW_POWER_AVG_TIME << _TLW_POWER_AVG_LEN << _TLW_POWER_UNIFORM << _TLW_POWER_LEGEND_POS
      << _TLW_CODE_LEGEND_SHOWN << _TLW_CODE_LEGEND_POS;
  return ids;
}

int CTimelineWindow::GetUserSetting(QString name) const {
  for (const TLW_SETTING_NAME& s : _tlwSettingNames)
    if (name == QLatin1String(s.name)) return s.id;
  return CWindow::GetUserSetting(name);
}

QString CTimelineWindow::GetUserSettingName(int id) const {
  for (const TLW_SETTING_NAME& s : _tlwSettingNames)
    if (s.id == id) return QString::fromLatin1(s.name);
  return CWindow::GetUserSettingName(id);
}

QString CTimelineWindow::GetUserSettingValueStr(int id) const {
  auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  switch (id) {
    // Tests isHidden rather than isVisible: a bar that was not hidden itself still counts as shown
    // while the whole window is closed. With isVisible, saving from a closed window would store
    // every bar and legend as switched off.
    case WUS_TOOL_BAR_SHOWN: return flag(!ui.toolBar->isHidden());
    case _TLW_PIN_CURSOR: return STR_QuoteString(ui.comboBoxPinCursor->currentText());
    case _TLW_TIME_PER_DIV:
      if (ui.comboBoxTimeScale->currentText().contains(QLatin1String("Continuous"))) {
        // For a free scale the time itself is stored, as the entry's name would not say which
        // scale was in use. Picoseconds become nanoseconds, so a TimeStep of 2500000 gives 2500.
        // The data pane stands for all three, and max keeps a negative step from turning huge in
        // the unsigned cast.
        const I64 ns = _tlwDataInfo.TimeStep / 1000;
        return STR_QuoteString(STR_FormatWithUnit((U64)std::max<I64>(ns, 0), -1, false, true, STR_UNIT_TIME));
      }
      return STR_QuoteString(ui.comboBoxTimeScale->currentText());
    case _TLW_TIME_STAMP_FORMAT: return STR_QuoteString(ui.comboBoxTimeStamps->currentText());
    case _TLW_DATA_PANE: return flag(ui.buttonShowData->isChecked());
    case _TLW_POWER_PANE: return flag(ui.buttonShowPower->isChecked());
    case _TLW_CODE_PANE: return flag(ui.buttonShowCode->isChecked());
    case _TLW_DATA_LEGEND_SHOWN: return flag(!ui.widgetDataLegend->isHidden());
    case _TLW_DATA_POINTS: return flag(ui.checkBoxDrawPointsData->isChecked());
    case _TLW_DATA_UNIFORM: return QString::number(DSAMP_UniformSampleSpacing ? 1 : 0);
    case _TLW_DATA_LEGEND_POS: return _TlwLegendPos(ui.widgetDataLegend);
    case _TLW_DATA_NAMES: return flag(ui.checkBoxShowNamesAtCursor->isChecked());
    case _TLW_POWER_LEGEND_SHOWN: return flag(!ui.widgetPowerLegend->isHidden());
    case _TLW_POWER_POINTS: return flag(ui.checkBoxDrawPointsPower->isChecked());
    case _TLW_POWER_UNIFORM: return QString::number(PowerUniformSpacing ? 1 : 0);
    case _TLW_POWER_AVG_TIME: return ui.comboBoxAvgFilterTime->currentText();
    case _TLW_POWER_AVG_LEN: return ui.comboBoxAvgFilterLen->currentText();
    case _TLW_POWER_LEGEND_POS: return _TlwLegendPos(ui.widgetPowerLegend);
    case _TLW_CODE_LEGEND_SHOWN: return flag(!ui.widgetCodeLegend->isHidden());
    case _TLW_CODE_LEGEND_POS: return _TlwLegendPos(ui.widgetCodeLegend);
    default: return CWindow::GetUserSettingValueStr(id);
  }
}

// Handles the settings that belong to a single graph and returns false for any other name,
// including unknown ones, so that SetUserSetting can go on with the window's own settings.
bool CTimelineWindow::ApplyGraphSetting(const QString& name, const QString& value) {
  const int id = GetUserSetting(name);
  switch (id) {
    case _TLW_DATA_LEGEND_SHOWN: ui.widgetDataLegend->setVisible(_TlwBoolFlag(value)); return true;
    case _TLW_DATA_POINTS: ui.checkBoxDrawPointsData->setChecked(_TlwBoolFlag(value)); return true;
    case _TLW_DATA_UNIFORM:
      // The flag alone changes nothing on screen: the store is updated for the new spacing first,
      // and the repaint then draws from it. The power case below follows the same order.
      DSAMP_UniformSampleSpacing = _TlwBoolFlag(value);
      DSAMP_UpdateUniformSpacing();
      Repaint();
      return true;
    case _TLW_DATA_LEGEND_POS: _TlwSetLegendPos(ui.widgetDataLegend, value); return true;
    case _TLW_DATA_NAMES: ui.checkBoxShowNamesAtCursor->setChecked(_TlwBoolFlag(value)); return true;
    case _TLW_POWER_LEGEND_SHOWN: ui.widgetPowerLegend->setVisible(_TlwBoolFlag(value)); return true;
    case _TLW_POWER_POINTS: ui.checkBoxDrawPointsPower->setChecked(_TlwBoolFlag(value)); return true;
    case _TLW_POWER_UNIFORM:
      PowerUniformSpacing = _TlwBoolFlag(value);
      CPowerSamplingModel::UpdateUniformSpacing();
      Repaint();
      return true;
    case _TLW_POWER_AVG_TIME: SelectComboText(ui.comboBoxAvgFilterTime, STR_UnquoteString(value)); return true;
    case _TLW_POWER_AVG_LEN: SelectComboText(ui.comboBoxAvgFilterLen, STR_UnquoteString(value)); return true;
    case _TLW_POWER_LEGEND_POS: _TlwSetLegendPos(ui.widgetPowerLegend, value); return true;
    case _TLW_CODE_LEGEND_SHOWN: ui.widgetCodeLegend->setVisible(_TlwBoolFlag(value)); return true;
    case _TLW_CODE_LEGEND_POS: _TlwSetLegendPos(ui.widgetCodeLegend, value); return true;
    default: return false;
  }
}

bool CTimelineWindow::SetUserSetting(QString name, QString value) {
  // Graph settings are tried first. Names that neither this method nor the helper knows end in the
  // base class, whose result is returned.
  if (ApplyGraphSetting(name, value)) return true;
  const int id = GetUserSetting(name);
  switch (id) {
    case WUS_TOOL_BAR_SHOWN: ui.toolBar->setVisible(_TlwIntFlag(value)); return true;
    case _TLW_PIN_CURSOR: SelectComboText(ui.comboBoxPinCursor, STR_UnquoteString(value)); return true;
    case _TLW_TIME_STAMP_FORMAT: SelectComboText(ui.comboBoxTimeStamps, STR_UnquoteString(value)); return true;
    // Checking a button emits toggled only if its state changes, and through that signal the pane
    // is shown or hidden.
    case _TLW_DATA_PANE: ui.buttonShowData->setChecked(_TlwIntFlag(value)); return true;
    case _TLW_POWER_PANE: ui.buttonShowPower->setChecked(_TlwIntFlag(value)); return true;
    case _TLW_CODE_PANE: ui.buttonShowCode->setChecked(_TlwIntFlag(value)); return true;
    case _TLW_TIME_PER_DIV: {
      const QString text = STR_UnquoteString(value);
      // A text that names an entry is taken as that entry. Only other texts, such as the time
      // saved for a continuous scale, are parsed as a number further down.
      const int item = ui.comboBoxTimeScale->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (item >= 0) {
        if (item != ui.comboBoxTimeScale->currentIndex()) ui.comboBoxTimeScale->setCurrentIndex(item);
        return true;
      }
      const int w = GUI_GetTextWidth(0, QStringLiteral("0"));
      // Without a usable character width there is nothing to divide by. The setting is dropped,
      // yet reported as handled so that the base class does not try it.
      if (w <= 0) return true;
      // A time in nanoseconds; a negative, unreadable or huge one is clamped
      // so that the picosecond product stays within 64 bits.
      const double ns = STR_ParseDouble(text, STR_UNIT_TIME);
      const double limit = (double)(std::numeric_limits<U64>::max() / 1000);
      const U64 t = !(ns > 0) ? 0 : ns >= limit ? (U64)limit : (U64)ns;
      // The time per division becomes picoseconds per pixel, with one division taken as 18 digit
      // widths. For 1 ms and a digit 7 pixels wide, 1000000 ns times 1000 over 126 gives 7936507;
      // the division is done on integers, so the fraction is lost.
      const double pixel = (double)((t * 1000) / ((U64)w * 18));
      // All three panes get the same value, since differing pixel widths would pull their time
      // axes apart. It is stored before the box switches to Continuous, so anything that reacts to
      // the switch already finds the new width.
      _tlwDataInfo.PixelWidth = _tlwPowerInfo.PixelWidth = _tlwCodeInfo.PixelWidth = pixel;
      SelectComboText(ui.comboBoxTimeScale, QStringLiteral("Continuous"));
      return true;
    }
    default: return CWindow::SetUserSetting(name, value);
  }
}

void CTimelineWindow::ConfigureUser(const CUserFile& file) {
  CWindow::ConfigureUser(file);
  // Repeated after the base class has taken the file, because restoring a button to the state it
  // already had emits no signal; this brings the panes in line with the buttons in either case.
  OnButtonShowPaneToggled();
}
