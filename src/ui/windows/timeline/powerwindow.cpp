// powerwindow.cpp: the power sampling window: its form (the frame from
// powerwindow.ui, compiled by uic) and toolbar, the power trace's start,
// stop and read cycle, and the table's selection and time look-ups.
#include "ui/windows/timeline/powerwindow.h"

#include <vector>

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "foundation/text/units.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui_powerwindow.h"

QComboBox* PowerFreqComboBox = nullptr;
bool PowerReadingActive = false;
U64 PowerEmptyReads = 0;
U64 PowerSamplesLost = 0;

namespace {

// Set by Instance() once the constructor has returned, so Existing() still gives null while the
// first window is being built.
CPowerSamplingWindow* _powerWindow = nullptr;


// The clock starts at the first call, so a reading has meaning only as a difference from another.
I64 _PowerSteadyMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

I64 _PowerSpeed() { return APPVAR_Get(VAR_POWER_SAMPLING_SPEED); }
const SYSVAR_INFO* _PowerSpeedRow() { return SYSVAR_GetByIndex(VAR_POWER_SAMPLING_SPEED); }
CPowerRecorder* _Recorder() { return CPowerRecorder::Instance(); }

}  // namespace

I64 (*CPowerSamplingWindow::ClockHook)() = _PowerSteadyMs;

void (*CPowerSamplingWindow::MakeHook)() = nullptr;

CPowerSamplingWindow* CPowerSamplingWindow::Instance(QWidget* parent) {
  // The pointer is still null while the hook runs: a hook that itself calls Instance() must clear
  // MakeHook first, or it is entered again without end.
  if (!_powerWindow && MakeHook) MakeHook();  // the owner makes it in its place
  // Tested a second time because the hook may have made the window; if it made none, one is made
  // here with the caller's parent.
  if (!_powerWindow) {
    // The recording runs in the recorder (its read timer is the one the
    // window shows); a window made while it records shows what it has.
    _powerWindow = new CPowerSamplingWindow(parent);
    // Linked here and not in the constructor, so a window built directly through the public
    // constructor emits no TimeSelected when a row is picked.
    _powerWindow->Connect(_powerWindow->tableWidgetSamples, SIGNAL(RowSelected(U64)), _powerWindow,
                          SLOT(OnSampleListRowSelected(U64)));
    _powerWindow->Repaint();
  }
  return _powerWindow;
}

CPowerSamplingWindow* CPowerSamplingWindow::Existing() { return _powerWindow; }

QString CPowerSamplingWindow::GetChannelLabel(int channel) {
  if (!PowerSamplingModel) return QString();
  // Channels start at the model's third column: channel 0 takes the header of column 2, channel 1
  // that of column 3. The table and the legend so share one source for the names.
  return PowerSamplingModel->headerData(channel + 2, Qt::Horizontal, Qt::DisplayRole).toString() +
         QStringLiteral(" [mA]");
}

bool CPowerSamplingWindow::Export(QString path, QString&) {
  return tableWidgetSamples && tableWidgetSamples->ExportCSV(path);
}

QString CPowerSamplingWindow::GetDefaultExportFileName() { return POWER_GetDefaultExportFileName(); }

CPowerSamplingWindow::CPowerSamplingWindow(QWidget* parent)
    : CWindow(parent, QStringLiteral("PowerSampling")), readTimer(nullptr) {
  SetupUi();
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CONTENTS_MODIFIABLE, false);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);

  // Borrowed: the timer belongs to the recorder and outlives this window, so it must not be
  // deleted or given a new parent here.
  readTimer = _Recorder()->ReadTimer();

  // The toolbar: the frequency names of the system variable, the current one
  // chosen before the change signal is connected.
  samplingToolBar = new QToolBar(frameToolBar);
  samplingToolBar->setStyleSheet(QStringLiteral(GUI_TOOL_BAR_RULES "QToolBar{border: 0px}"));
  frameToolBar->layout()->addWidget(samplingToolBar);
  toolBar = samplingToolBar;
  labelSamplingFreq = new QLabel(QStringLiteral("Sampling Freq:  "), samplingToolBar);
  labelSamplingFreq->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  labelSamplingFreq->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  samplingToolBar->addWidget(labelSamplingFreq);
  auto* combo = new QComboBox(samplingToolBar);
  combo->setObjectName(QStringLiteral("comboBoxSamplFreq"));
  combo->setFrame(false);
  combo->setEditable(false);
  combo->addItems(SYSVAR_GetEnumNames(_PowerSpeedRow()));
  combo->setCurrentIndex(combo->findText(SYSVAR_GetValueText(_PowerSpeedRow())));
  samplingToolBar->addWidget(combo);
  PowerFreqComboBox = combo;
  connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(OnComboBoxSamplFreqIdxChanged(int)));

  tableWidgetSamples->model = PowerSamplingModel;
  tableWidgetSamples->ResetColumns();
  connect(PowerSamplingModel, SIGNAL(dataChanged(QModelIndex, QModelIndex)), tableWidgetSamples, SLOT(OnDataChanged()));
  connect(PowerSamplingModel, SIGNAL(modelReset()), tableWidgetSamples, SLOT(OnDataChanged()));
  tableWidgetSamples->setObjectName(QStringLiteral("Power Sampling"));
  tableWidgetSamples->table->horizontalHeader()->setObjectName(QStringLiteral("Power Sampling"));
  tableWidgetSamples->progressText = QString::fromUtf8(MSG_Format(MSG_EXPORTING_POWER_SAMPLES, nullptr, 0));
  // The window's own menu is shown instead.
  tableWidgetSamples->setContextMenuPolicy(Qt::NoContextMenu);
  const CDevice* d = CDevice::Instance();
  // A window made while the trace already runs has missed OnDeviceStartPowerTraceDone(), which
  // otherwise sets this height.
  if (d && d->IsPowerTraceStarted()) SetFallbackHeight();
}

CPowerSamplingWindow::~CPowerSamplingWindow() {
  // Only the registered window clears the pointer; the end of another one, built directly, leaves
  // Instance() as it was.
  if (_powerWindow == this) _powerWindow = nullptr;
  if (PowerFreqComboBox && PowerFreqComboBox->window() == this) PowerFreqComboBox = nullptr;
  // The recording is the recorder's, which listens itself again.
}

// The frame (tool bar frame and its layout, the table) is the designer
// file's; the tool bar, its frequency list and the table's model are set
// after it.
void CPowerSamplingWindow::SetupUi() {
  setObjectName(QStringLiteral("PowerSamplingWindow"));
  // The form object only carries pointers. setupUi() makes the widgets as descendants of this
  // window, so they stay valid after the form goes out of scope, and the members keep the ones
  // needed later.
  Ui::PowerSamplingWindow form;
  form.setupUi(this);
  centralwidget = form.centralwidget;
  verticalLayout = form.verticalLayout;
  frameToolBar = form.frameToolBar;
  tableWidgetSamples = form.tableWidgetSamples;
}

// ---- the recording (the recorder's) ---------------------------------------------------------

void CPowerSamplingWindow::StartPowerTrace() { _Recorder()->StartPowerTrace(); }
void CPowerSamplingWindow::StopPowerTrace() { _Recorder()->StopPowerTrace(); }
void CPowerSamplingWindow::EnableReading(bool on) { _Recorder()->EnableReading(on); }
void CPowerSamplingWindow::OnReadTimerTimeout() { _Recorder()->PostRead(); }

// ---- device events --------------------------------------------------------------------------

void CPowerSamplingWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  // The recorder ignores its own copy of a device event while a window exists, so a handler here
  // that failed to pass the event on would lose it for the recording.
  _Recorder()->ConnectDone(mode);
  CWindow::OnDeviceConnectDone(mode);
}

void CPowerSamplingWindow::OnDeviceAboutToResume(RESUME_MODES) {
  _Recorder()->AboutToResume();
  if (TestFlag(WF_FOLLOW_RUN_STATE)) deactivateTimer->start(500);
  UpdateActions();
}

void CPowerSamplingWindow::OnDeviceStartPowerTraceDone(U32, U32, U32, U32) {
  _Recorder()->StartTraceDone();
  SetFallbackHeight();
}

// Works from the contents height at the moment of the call, less one row, one text line and 7
// pixels: with a height of 300, rows of 20 and a line of 15 the result is 258. It is taken when a
// trace starts, or on construction if one is already running.
void CPowerSamplingWindow::SetFallbackHeight() {
  tableWidgetSamples->fallbackHeight =
      contentsRect().height() - 1 - tableWidgetSamples->rowHeight - GUI_GetLineHeight(10) - 6;
}

// Goes through Clear(), so a failed start also drops the samples recorded before it.
void CPowerSamplingWindow::OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) { Clear(); }

void CPowerSamplingWindow::OnDeviceReadPowerTraceDone(U32 maximum, U32 count, U8* data) {
  _Recorder()->ReadTraceDone(maximum, count, data);
}

void CPowerSamplingWindow::StoreRecords(const U64* records, U32 count) { _Recorder()->StoreRecords(records, count); }

// The stop is asked for at this event because after the disconnect there is no probe left to take
// it.
void CPowerSamplingWindow::OnDeviceAboutToDisconnect() { StopPowerTrace(); }

void CPowerSamplingWindow::OnDeviceDisconnectDone() {
  _Recorder()->DisconnectDone();
  CWindow::OnDeviceDisconnectDone();
}

// One failed read ends the read cycle instead of being retried; the trace itself is not stopped
// here.
void CPowerSamplingWindow::OnDeviceReadPowerTraceFailed(U32) { EnableReading(false); }

void CPowerSamplingWindow::OnDevicePowerSamplesLost(U64 count) { _Recorder()->SamplesLost(count); }

// ---- window operations ----------------------------------------------------------------------

void CPowerSamplingWindow::Clear() { _Recorder()->Clear(); }

void CPowerSamplingWindow::CancelOperation() { tableWidgetSamples->setFocus(); }

// update() only schedules a paint, and Qt merges several requests into one, so calling this often
// costs little.
void CPowerSamplingWindow::Repaint() { tableWidgetSamples->table->viewport()->update(); }

bool CPowerSamplingWindow::IsUpdating() const { return PowerReadingActive; }

// True while the focus is on a tool button, a combo box, an item view or a slider. With no focus
// widget each cast gives null and the answer is false.
bool CPowerSamplingWindow::IsEscapeKeyOpActive() const {
  QWidget* f = focusWidget();
  return qobject_cast<QToolButton*>(f) || qobject_cast<QComboBox*>(f) || qobject_cast<QAbstractItemView*>(f) ||
         qobject_cast<QAbstractSlider*>(f);
}

// The window keeps no rate of its own: this and GetRefreshRate() work on the sampling speed
// variable, so a change here changes the recording too.
void CPowerSamplingWindow::SetRefreshRate(int rate) { APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, rate, false); }

int CPowerSamplingWindow::GetRefreshRate() const { return (int)_PowerSpeed(); }

void CPowerSamplingWindow::SetPreference(int id, I64 value) {
  if (id != PREF_MAX_POWER_SAMPLES) return;
  // A window made after the recorder took the preference gets it once more
  // on being made: the samples recorded meanwhile stay.
  const bool catchUp = !preferenceTaken && value == _Recorder()->MaxSamplesApplied();
  // Set by the first call whatever its value, so only that call can be skipped. If the recorder
  // already applied 5000, a first 5000 leaves the store alone, while a second 5000 reaches
  // SetMaxSamples() and empties it.
  preferenceTaken = true;
  if (!catchUp) _Recorder()->SetMaxSamples(value);
}

QString CPowerSamplingWindow::GetStatusText() const { return CPowerRecorder::StatusText(); }

void CPowerSamplingWindow::SetFont(int fontId, QFont& font) {
  if (fontId == 0) {
    // A widget's font is passed down to its children, so the header and the table are given theirs
    // after it; the column widths are reset because the header text may now need other room.
    setFont(font);
    CTableHeader::ApplyFont(tableWidgetSamples->table->horizontalHeader());
    tableWidgetSamples->ResetColumnWidths();
    tableWidgetSamples->SetFont(GUI_GetFont(FONT_ITEM_VALUE));
  } else if (fontId == FONT_ITEM_VALUE) {
    tableWidgetSamples->SetFont(font);
  } else if (fontId == 10) {
    CTableHeader::ApplyFont(tableWidgetSamples->table->horizontalHeader());
    tableWidgetSamples->ResetColumnWidths();
  }
  Repaint();
  // Done for every font id, since the height follows the window's font: a font 16 pixels high
  // gives a bar of 25.
  samplingToolBar->setFixedHeight(fontMetrics().height() + 9);
}

void CPowerSamplingWindow::OnActionShowToolbarTriggered() {
  frameToolBar->setVisible(actionWinShowToolbar->isChecked());
}

void CPowerSamplingWindow::OnTimeSelected(I64 time) {
  if (CPowerSamplingModel::SampleCount() == 0) return;
  // Selected times include PowerTimeOffset while the store's do not. With an offset of 200, time
  // 500 looks up 300; time 150 would give -50 and is raised to 0, the start of the recording.
  const I64 r = (I64)CPowerSamplingModel::FindSampleAtTime(std::max<I64>(time - PowerTimeOffset, 0));
  CTableWidget* t = tableWidgetSamples;
  // The scroll position plus the cursor's offset in the view is the row under the cursor: 120 and
  // 5 mean row 125. If that is the row found, selection and scrolling stay untouched.
  if (r == (I64)t->vScrollBar->value() + t->cursorOffset) return;
  t->SelectRow(r, false);
  t->ScrollToRow(r);
}

void CPowerSamplingWindow::OnSampleListRowSelected(U64 row) {
  // The reverse of the look-up in OnTimeSelected(): a sample at 300 with an offset of 200 is
  // announced as 500.
  emit TimeSelected(CPowerSamplingModel::GetSampleTime(row) + PowerTimeOffset);
}

QMenu* CPowerSamplingWindow::CreateSamplingFreqMenu() {
  // Made without a parent, so the caller owns it. Without a combo box it comes back empty but
  // never null.
  auto* menu = new QMenu(QStringLiteral("Sampling Fre&quency"));
  if (!PowerFreqComboBox) return menu;
  for (int i = 0; i < PowerFreqComboBox->count(); ++i) {
    QAction* a = menu->addAction(PowerFreqComboBox->itemText(i));
    a->setCheckable(true);
    a->setChecked(i == PowerFreqComboBox->currentIndex());
  }
  connect(menu, SIGNAL(triggered(QAction*)), this, SLOT(OnSamplingFreqMenuActionTriggered(QAction*)));
  return menu;
}

void CPowerSamplingWindow::OnSamplingFreqMenuActionTriggered(QAction* action) {
  QMenu* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
  // The menu holds one action for each combo box entry in the same order, so an action's position
  // is the combo box index; adding other actions to that menu would break this. A null action
  // gives -1, which clears the selection.
  const int at = menu ? (int)menu->actions().indexOf(action) : -1;
  if (PowerFreqComboBox) PowerFreqComboBox->setCurrentIndex(at);
}

void CPowerSamplingWindow::OnComboBoxSamplFreqIdxChanged(int) {
  if (!PowerFreqComboBox) return;
  // The value is parsed from the shown text, through the same variable that supplied the names, so
  // a name's position in the list need not equal its value.
  const QByteArray text = PowerFreqComboBox->currentText().toUtf8();
  bool ok = false;
  I64 v = SYSVAR_ParseValue(_PowerSpeedRow(), text.constData(), &ok);
  if (!ok) v = -1;
  // Ends the round trip with OnSysVarChanged(), which moves the combo box only after the variable
  // has changed.
  if (v == _PowerSpeed()) return;
  // The choice is kept in the project only if one exists; the variable is changed either way.
  if (CProject* p = CProject::Instance()) p->SaveSysVar(VAR_POWER_SAMPLING_SPEED, (U64)v);
  APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, v, true);
}

void CPowerSamplingWindow::OnSysVarChanged(int id, I64 value) {
  if (id == VAR_POWER_SAMPLING_SPEED) {
    if (PowerFreqComboBox) {
      // The combo box holds names, so the value is turned into its name and matched exactly. A
      // value without an entry leaves the selection as it is.
      const int at = PowerFreqComboBox->findText(SYSVAR_GetValueText(_PowerSpeedRow(), value), Qt::MatchExactly |
                                                                                             Qt::MatchCaseSensitive);
      // The combo box's own change handler then finds the value current.
      if (at >= 0 && at != PowerFreqComboBox->currentIndex()) PowerFreqComboBox->setCurrentIndex(at);
    }
    // Outside the combo box test, so the recording follows the new speed even when there is no
    // list to update.
    _Recorder()->SpeedChanged();
  }
  Repaint();
}

void CPowerSamplingWindow::OnDebugSnapshotLoaded() { _Recorder()->PostJob(JT_FLUSH_POWER_TRACE); }

void CPowerSamplingWindow::OnStartupComplete(U64) { StartPowerTrace(); }

void CPowerSamplingWindow::OnContextMenuRequested(QPoint pos) {
  UpdateActions();
  if (!isVisible()) return;
  auto* menu = new QMenu(this);
  QMenu* freq = CreateSamplingFreqMenu();
  // The window flags are passed along because setParent() with a parent alone resets them, and the
  // submenu would stop being a popup. The new parent also takes over its deletion.
  freq->setParent(menu, freq->windowFlags());
  menu->addMenu(freq);
  menu->addActions(tableWidgetSamples->actions());
  if (QAction* reset = CMD_GetAction(CMD_TIMELINE_RESET)) menu->addAction(reset);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionWinShowToolbar);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, mapToGlobal(pos));
  // Takes the frequency submenu with it. The table's, the reset and the toolbar actions were only
  // added, not handed over, so they survive.
  delete menu;
}

// ---- user file ------------------------------------------------------------------------------

QList<int> CPowerSamplingWindow::GetUserSettings() const {
  QList<int> ids = CWindow::GetUserSettings();
  // An id listed here also needs its branch in the name, value and set functions below, or it
  // falls through to the base class.
  ids << POWERWIN_USER_UNIFORM_SPACING;
  return ids;
}

int CPowerSamplingWindow::GetUserSetting(QString name) const {
  if (name == QLatin1String("PowerUniformSpacing")) return POWERWIN_USER_UNIFORM_SPACING;
  return CWindow::GetUserSetting(name);
}

QString CPowerSamplingWindow::GetUserSettingName(int id) const {
  if (id == POWERWIN_USER_UNIFORM_SPACING) return QStringLiteral("PowerUniformSpacing");
  return CWindow::GetUserSettingName(id);
}

QString CPowerSamplingWindow::GetUserSettingValueStr(int id) const {
  // Written as 1 or 0. The flag is a global and not a member, so it holds its value without this
  // window.
  if (id == POWERWIN_USER_UNIFORM_SPACING) return QString::number(PowerUniformSpacing ? 1 : 0);
  return CWindow::GetUserSettingValueStr(id);
}

bool CPowerSamplingWindow::SetUserSetting(QString name, QString value) {
  if (GetUserSetting(name) == POWERWIN_USER_UNIFORM_SPACING) {
    PowerUniformSpacing = STR_ParseBool(value);
    Repaint();
    return true;
  }
  return CWindow::SetUserSetting(name, value);
}
