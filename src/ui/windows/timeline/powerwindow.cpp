// powerwindow.cpp: the power sampling window: its form and toolbar, the
// power trace's start, stop and read cycle, and the table's selection and
// time look-ups.
#include "ui/windows/timeline/powerwindow.h"

#include <vector>

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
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
#include "ui/windows/timeline/tlsources.h"

QComboBox* PowerFreqComboBox = nullptr;
bool PowerReadingActive = false;
U64 PowerEmptyReads = 0;
U64 PowerSamplesLost = 0;

namespace {

CPowerSamplingWindow* _powerWindow = nullptr;
I64 _powerLastRepaintMs = 0;  // time of the last paced repaint
std::vector<U64> _powerHeldRecords;  // read while an export holds the tables still
bool _powerLossLogged = false;       // since the last resume or clear

enum { _POWER_CMD_TIMELINE_RESET = 83, _POWER_MSG_EXPORTING = 193 };

I64 _PowerSteadyMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

CDevice* _PowerDevice() { return CDevice::Instance(); }
bool _PowerConnected() {
  CDevice* d = _PowerDevice();
  return d && d->IsConnected();
}
bool _PowerHalted() {
  CDevice* d = _PowerDevice();
  return d && d->IsHalted();
}
bool _PowerTraceRuns() {
  CDevice* d = _PowerDevice();
  return d && d->IsPowerTraceStarted();
}
I64 _PowerSpeed() { return APPVAR_Get(VAR_POWER_SAMPLING_SPEED); }
bool _PowerStartupComplete() { return APPVAR_Get(VAR_STARTUP_COMPLETE) != 0; }
const SYSVAR_INFO* _PowerSpeedRow() { return SYSVAR_GetByIndex(VAR_POWER_SAMPLING_SPEED); }

}  // namespace

I64 (*CPowerSamplingWindow::ClockHook)() = _PowerSteadyMs;

CPowerSamplingWindow* CPowerSamplingWindow::Instance(QWidget* parent) {
  if (!_powerWindow) {
    _powerWindow = new CPowerSamplingWindow(parent);
    _powerWindow->Connect(_powerWindow->readTimer, SIGNAL(timeout()), _powerWindow, SLOT(OnReadTimerTimeout()));
    _powerWindow->Connect(_powerWindow->tableWidgetSamples, SIGNAL(RowSelected(U64)), _powerWindow,
                          SLOT(OnSampleListRowSelected(U64)));
    _powerWindow->Clear();
  }
  return _powerWindow;
}

CPowerSamplingWindow* CPowerSamplingWindow::Existing() { return _powerWindow; }

QString CPowerSamplingWindow::GetChannelLabel(int channel) {
  if (!PowerSamplingModel) return QString();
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

  readTimer = new QTimer(this);
  readTimer->setInterval(POWERWIN_READ_PERIOD_MS);
  readTimer->setSingleShot(true);
  // Idle until a recording starts: reads arriving before then are not ours.
  readTimer->blockSignals(true);

  // The toolbar: the frequency names of the system variable, the current one
  // chosen before the change signal is connected.
  auto* barLayout = new QHBoxLayout(frameToolBar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  samplingToolBar = new QToolBar(frameToolBar);
  samplingToolBar->setStyleSheet(QStringLiteral("QToolBar{border: 0px}"));
  barLayout->addWidget(samplingToolBar);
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

  PowerSamplingModel = new CPowerSamplingModel(this);
  CSampleTableModel::OnExportSnapshotEnd(this, [this] {
    std::vector<U64> held;
    held.swap(_powerHeldRecords);
    if (!held.empty()) StoreRecords(held.data(), (U32)held.size());
  });
  tableWidgetSamples->model = PowerSamplingModel;
  tableWidgetSamples->ResetColumns();
  connect(PowerSamplingModel, SIGNAL(dataChanged(QModelIndex, QModelIndex)), tableWidgetSamples, SLOT(OnDataChanged()));
  connect(PowerSamplingModel, SIGNAL(modelReset()), tableWidgetSamples, SLOT(OnDataChanged()));
  tableWidgetSamples->setObjectName(QStringLiteral("Power Sampling"));
  tableWidgetSamples->table->horizontalHeader()->setObjectName(QStringLiteral("Power Sampling"));
  tableWidgetSamples->progressText = QString::fromUtf8(MSG_Format(_POWER_MSG_EXPORTING, nullptr, 0));
  // The window's own menu is shown instead.
  tableWidgetSamples->setContextMenuPolicy(Qt::NoContextMenu);
}

CPowerSamplingWindow::~CPowerSamplingWindow() {
  if (_powerWindow == this) _powerWindow = nullptr;
  if (PowerFreqComboBox && PowerFreqComboBox->window() == this) PowerFreqComboBox = nullptr;
  PowerReadingActive = false;
}

void CPowerSamplingWindow::SetupUi() {
  setObjectName(QStringLiteral("PowerSamplingWindow"));
  resize(544, 435);
  setWindowTitle(QStringLiteral("Power Sampling"));
  centralwidget = new QWidget(this);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  verticalLayout = new QVBoxLayout(centralwidget);
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  frameToolBar = new QFrame(centralwidget);
  frameToolBar->setObjectName(QStringLiteral("frameToolBar"));
  frameToolBar->setFrameShape(QFrame::NoFrame);
  frameToolBar->setFrameShadow(QFrame::Plain);
  frameToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  verticalLayout->addWidget(frameToolBar);
  tableWidgetSamples = new CTableWidget(centralwidget);
  tableWidgetSamples->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  tableWidgetSamples->setFocusPolicy(Qt::NoFocus);
  verticalLayout->addWidget(tableWidgetSamples);
  setCentralWidget(centralwidget);
}

// ---- jobs -----------------------------------------------------------------------------------

void CPowerSamplingWindow::PostJob(int type, U64 p0, U64 p1, U64 p2, U64 p3, U32 bufferSize) {
  CDevice* d = _PowerDevice();
  if (!d) return;
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = p0;
  job.Param1 = p1;
  job.Param2 = p2;
  job.Param3 = p3;
  if (bufferSize > 0 && d->AllocJobParam(&job, 0, bufferSize) < 0) return;
  if (d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(type)) < 0) JOB_FreeDynParams(&job);
}

void CPowerSamplingWindow::PostStart() {
  PostJob(JT_START_POWER_TRACE, 1, (U64)_PowerSpeed(), 2, 1);
}

void CPowerSamplingWindow::StartPowerTrace() {
  if (_PowerHalted() || !_PowerStartupComplete() || _PowerSpeed() == 0 || _PowerTraceRuns()) return;
  PostStart();
}

void CPowerSamplingWindow::StopPowerTrace() {
  if (_PowerConnected()) PostJob(JT_STOP_POWER_TRACE);
}

void CPowerSamplingWindow::EnableReading(bool on) {
  if (on && _PowerConnected() && _PowerSpeed() > 0) {
    PowerReadingActive = true;
    readTimer->blockSignals(false);
    readTimer->start();
  } else {
    PowerReadingActive = false;
    readTimer->blockSignals(true);
    readTimer->stop();
  }
}

void CPowerSamplingWindow::OnReadTimerTimeout() {
  PostJob(JT_READ_POWER_TRACE, POWERWIN_READ_SAMPLES, 0, 0, 0, POWERWIN_READ_SAMPLES * 8);
}

// ---- device events --------------------------------------------------------------------------

void CPowerSamplingWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  Clear();
  if (mode == CM_ATTACH) {
    PowerTimeBasePending = true;
    StartPowerTrace();
  }
  CWindow::OnDeviceConnectDone(mode);
}

void CPowerSamplingWindow::OnDeviceAboutToResume(RESUME_MODES) {
  _powerLossLogged = false;
  PowerTimeBasePending = true;
  PowerEmptyReads = 0;
  // The target is about to run: a halt does not hold the start back here.
  if (_PowerStartupComplete() && _PowerSpeed() != 0 && !_PowerTraceRuns()) PostStart();
  EnableReading(true);
  if (TestFlag(WF_FOLLOW_RUN_STATE)) deactivateTimer->start(500);
  UpdateActions();
}

void CPowerSamplingWindow::OnDeviceStartPowerTraceDone(U32, U32, U32, U32) {
  if (CDevice* d = _PowerDevice()) PowerValueScale = d->GetPowerValueScale();
  if (!_PowerHalted()) EnableReading(true);
  tableWidgetSamples->fallbackHeight =
      contentsRect().height() - 1 - tableWidgetSamples->rowHeight - GUI_GetLineHeight(10) - 6;
}

void CPowerSamplingWindow::OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) { Clear(); }

void CPowerSamplingWindow::OnDeviceReadPowerTraceDone(U32 maximum, U32 count, U8* data) {
  if (readTimer->signalsBlocked()) return;
  // A probe that claims more than the buffer holds gets the buffer.
  count = std::min(count, maximum);
  if (count > 0 && data) {
    const U64* records = reinterpret_cast<const U64*>(data);
    if (CSampleTableModel::ExportSnapshotHeld())
      _powerHeldRecords.insert(_powerHeldRecords.end(), records, records + count);
    else
      StoreRecords(records, count);
    PowerEmptyReads = 0;
    EnableReading(true);
    return;
  }
  CDevice* d = _PowerDevice();
  const bool running = d && d->IsConnected() && !d->IsHalted();
  if (running || PowerEmptyReads < POWERWIN_EMPTY_READS_TO_STOP) {
    PowerEmptyReads++;
    EnableReading(true);
  } else {
    // The last batch may have come within the repaint pacing: show it.
    Repaint();
    emit StatusTextChanged();
    EnableReading(false);
    StopPowerTrace();
  }
}

void CPowerSamplingWindow::StoreRecords(const U64* records, U32 count) {
  CPowerSamplingModel::AppendSamples(records, count);
  TL_UpdateTimeAlignment();
  const I64 now = ClockHook();
  if (now - _powerLastRepaintMs > POWERWIN_REPAINT_PERIOD_MS) {
    Repaint();
    emit StatusTextChanged();
    _powerLastRepaintMs = now;
  }
  PowerTimeBasePending = false;
}

void CPowerSamplingWindow::OnDeviceAboutToDisconnect() { StopPowerTrace(); }

// A read job that never reports back (dropped with the connection) or
// failed leaves no read to restart the cycle: the window then no longer
// reads and says so.
void CPowerSamplingWindow::OnDeviceDisconnectDone() {
  EnableReading(false);
  CWindow::OnDeviceDisconnectDone();
}

void CPowerSamplingWindow::OnDeviceReadPowerTraceFailed(U32) { EnableReading(false); }

// The probe's buffer filled faster than the reads emptied it: the table has
// a gap there (the stamps go on). Logged once a run, counted in the status.
void CPowerSamplingWindow::OnDevicePowerSamplesLost(U64 count) {
  if (readTimer->signalsBlocked() || !count) return;
  PowerSamplesLost += count;
  if (!_powerLossLogged) {
    _powerLossLogged = true;
    LOG_GuiWarning(QStringLiteral("Power sampling: the probe's buffer overflowed, ") + STR_FormatUInt64(count, true) +
                   QStringLiteral(" samples lost. Lower the sampling frequency to keep all samples."));
  }
  emit StatusTextChanged();
}

// ---- window operations ----------------------------------------------------------------------

void CPowerSamplingWindow::Clear() {
  PostJob(JT_FLUSH_POWER_TRACE);
  _powerHeldRecords.clear();
  PowerSamplesLost = 0;
  _powerLossLogged = false;
  POWER_Clear();
  tableWidgetSamples->table->viewport()->update();
}

void CPowerSamplingWindow::CancelOperation() { tableWidgetSamples->setFocus(); }

void CPowerSamplingWindow::Repaint() { tableWidgetSamples->table->viewport()->update(); }

bool CPowerSamplingWindow::IsUpdating() const { return PowerReadingActive; }

bool CPowerSamplingWindow::IsEscapeKeyOpActive() const {
  QWidget* f = focusWidget();
  return qobject_cast<QToolButton*>(f) || qobject_cast<QComboBox*>(f) || qobject_cast<QAbstractItemView*>(f) ||
         qobject_cast<QAbstractSlider*>(f);
}

void CPowerSamplingWindow::SetRefreshRate(int rate) { APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, rate, false); }

int CPowerSamplingWindow::GetRefreshRate() const { return (int)_PowerSpeed(); }

void CPowerSamplingWindow::SetPreference(int id, I64 value) {
  if (id != PREF_MAX_POWER_SAMPLES) return;
  const U64 samples = value < 0 ? 0 : (U64)value;
  if (samples * 8 != PowerSampleRing.capacity) POWER_SetMaxSamples(samples);
  Clear();
}

QString CPowerSamplingWindow::GetStatusText() const {
  const U64 n = CPowerSamplingModel::SampleCount();
  const I64 ps = n ? CPowerSamplingModel::GetSampleTime(n - 1) : 0;
  const U64 ns = ps > 0 ? (U64)ps / 1000 : 0;
  QString text = QStringLiteral("Power Sampling: ") + STR_FormatUInt64(n, true) + QStringLiteral(" samples ") +
                 STR_Parenthesize(STR_FormatWithUnit(ns, -1, false, true, STR_UNIT_TIME));
  if (PowerSamplesLost) text += QStringLiteral(", ") + STR_FormatUInt64(PowerSamplesLost, true) + QStringLiteral(" lost");
  return text;
}

void CPowerSamplingWindow::SetFont(int fontId, QFont& font) {
  if (fontId == 0) {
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
  samplingToolBar->setFixedHeight(fontMetrics().height() + 9);
}

void CPowerSamplingWindow::OnActionShowToolbarTriggered() {
  frameToolBar->setVisible(actionWinShowToolbar->isChecked());
}

void CPowerSamplingWindow::OnTimeSelected(I64 time) {
  if (CPowerSamplingModel::SampleCount() == 0) return;
  const I64 r = (I64)CPowerSamplingModel::FindSampleAtTime(std::max<I64>(time - PowerTimeOffset, 0));
  CTableWidget* t = tableWidgetSamples;
  if (r == (I64)t->vScrollBar->value() + t->cursorOffset) return;
  t->SelectRow(r, false);
  t->ScrollToRow(r);
}

void CPowerSamplingWindow::OnSampleListRowSelected(U64 row) {
  emit TimeSelected(CPowerSamplingModel::GetSampleTime(row) + PowerTimeOffset);
}

QMenu* CPowerSamplingWindow::CreateSamplingFreqMenu() {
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
  const int at = menu ? (int)menu->actions().indexOf(action) : -1;
  if (PowerFreqComboBox) PowerFreqComboBox->setCurrentIndex(at);
}

void CPowerSamplingWindow::OnComboBoxSamplFreqIdxChanged(int) {
  if (!PowerFreqComboBox) return;
  const QByteArray text = PowerFreqComboBox->currentText().toUtf8();
  bool ok = false;
  I64 v = SYSVAR_ParseValue(_PowerSpeedRow(), text.constData(), &ok);
  if (!ok) v = -1;
  if (v == _PowerSpeed()) return;
  if (CProject* p = CProject::Instance()) p->SaveSysVar(VAR_POWER_SAMPLING_SPEED, (U64)v);
  APP_EditSysVar(VAR_POWER_SAMPLING_SPEED, v, true);
}

void CPowerSamplingWindow::OnSysVarChanged(int id, I64 value) {
  if (id == VAR_POWER_SAMPLING_SPEED) {
    if (PowerFreqComboBox) {
      const int at = PowerFreqComboBox->findText(SYSVAR_GetValueText(_PowerSpeedRow(), value), Qt::MatchExactly |
                                                                                             Qt::MatchCaseSensitive);
      // The combo box's own change handler then finds the value current.
      if (at >= 0 && at != PowerFreqComboBox->currentIndex()) PowerFreqComboBox->setCurrentIndex(at);
    }
    StopPowerTrace();
    // Gives the device thread a moment for the stop.
    for (int i = 0; i < 2; ++i) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
      QThread::yieldCurrentThread();
    }
    // The device runs the jobs in order, so the start follows the stop even
    // when the device has not taken the stop yet: asking whether the trace
    // still runs would then skip the start and leave the recording stopped.
    if (!_PowerHalted() && _PowerStartupComplete() && _PowerSpeed() != 0) PostStart();
  }
  Repaint();
}

void CPowerSamplingWindow::OnDebugSnapshotLoaded() { PostJob(JT_FLUSH_POWER_TRACE); }

void CPowerSamplingWindow::OnStartupComplete(U64) { StartPowerTrace(); }

void CPowerSamplingWindow::OnContextMenuRequested(QPoint pos) {
  UpdateActions();
  if (!isVisible()) return;
  auto* menu = new QMenu(this);
  QMenu* freq = CreateSamplingFreqMenu();
  freq->setParent(menu, freq->windowFlags());
  menu->addMenu(freq);
  menu->addActions(tableWidgetSamples->actions());
  if (QAction* reset = CMD_GetAction(_POWER_CMD_TIMELINE_RESET)) menu->addAction(reset);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionWinShowToolbar);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, mapToGlobal(pos));
  delete menu;
}

// ---- user file ------------------------------------------------------------------------------

QList<int> CPowerSamplingWindow::GetUserSettings() const {
  QList<int> ids = CWindow::GetUserSettings();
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
