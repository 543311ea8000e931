// powerrecorder.cpp: the power trace's start, stop and read cycle, the
// records into the power store, and the store's size and clearing, whether
// or not the power sampling window exists.
#include "ui/windows/timeline/powerrecorder.h"

#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"
#include "foundation/text/units.h"
#include "project/sysvar.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

CPowerRecorder* _recorder = nullptr;
I64 _recLastRepaintMs = 0;         // time of the last paced repaint
std::vector<U64> _recHeldRecords;  // read while an export holds the tables still
bool _recLossLogged = false;       // since the last resume or clear
bool _recDropLogged = false;       // since the last clear: the full ring began to drop samples

CDevice* _RecDevice() { return CDevice::Instance(); }
bool _RecConnected() {
  CDevice* d = _RecDevice();
  return d && d->IsConnected();
}
bool _RecHalted() {
  CDevice* d = _RecDevice();
  return d && d->IsHalted();
}
bool _RecTraceRuns() {
  CDevice* d = _RecDevice();
  return d && d->IsPowerTraceStarted();
}
I64 _RecSpeed() { return APPVAR_Get(VAR_POWER_SAMPLING_SPEED); }
bool _RecStartupComplete() { return APPVAR_Get(VAR_STARTUP_COMPLETE) != 0; }

// The window's table shows the store as it now stands.
void _RecUpdateTable() {
  if (CPowerSamplingWindow* w = CPowerSamplingWindow::Existing()) w->Repaint();
}

}  // namespace

CPowerRecorder* CPowerRecorder::Instance() {
  if (!_recorder) _recorder = new CPowerRecorder();
  return _recorder;
}

CPowerRecorder::CPowerRecorder() : QObject(QCoreApplication::instance()) {
  setObjectName(QStringLiteral("PowerRecorder"));
  readTimer = new QTimer(this);
  readTimer->setInterval(POWERWIN_READ_PERIOD_MS);
  readTimer->setSingleShot(true);
  // Idle until a recording starts: reads arriving before then are not ours.
  readTimer->blockSignals(true);
  connect(readTimer, &QTimer::timeout, this, &CPowerRecorder::OnReadTimerTimeout);
  // The store's table model, which the window and the timeline's power
  // graph read.
  PowerSamplingModel = new CPowerSamplingModel(this);
  CSampleTableModel::OnExportSnapshotEnd(this, [this] {
    std::vector<U64> held;
    held.swap(_recHeldRecords);
    if (!held.empty()) StoreRecords(held.data(), (U32)held.size());
  });
  DEVEVT_AddListener(this);
}

CPowerRecorder::~CPowerRecorder() {
  if (_recorder == this) _recorder = nullptr;
  PowerReadingActive = false;
}

bool CPowerRecorder::WindowListens() { return CPowerSamplingWindow::Existing() != nullptr; }

// ---- jobs -----------------------------------------------------------------------------------

void CPowerRecorder::PostJob(int type, U64 p0, U64 p1, U64 p2, U64 p3, U32 bufferSize) {
  CDevice* d = _RecDevice();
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

void CPowerRecorder::PostStart() { PostJob(JT_START_POWER_TRACE, 1, (U64)_RecSpeed(), 2, 1); }

void CPowerRecorder::StartPowerTrace() {
  if (_RecHalted() || !_RecStartupComplete() || _RecSpeed() == 0 || _RecTraceRuns()) return;
  PostStart();
}

void CPowerRecorder::StopPowerTrace() {
  if (_RecConnected()) PostJob(JT_STOP_POWER_TRACE);
}

void CPowerRecorder::EnableReading(bool on) {
  if (on && _RecConnected() && _RecSpeed() > 0) {
    PowerReadingActive = true;
    readTimer->blockSignals(false);
    readTimer->start();
  } else {
    PowerReadingActive = false;
    readTimer->blockSignals(true);
    readTimer->stop();
  }
}

void CPowerRecorder::OnReadTimerTimeout() { PostRead(); }

void CPowerRecorder::PostRead() {
  PostJob(JT_READ_POWER_TRACE, POWERWIN_READ_SAMPLES, 0, 0, 0, POWERWIN_READ_SAMPLES * 8);
}

// ---- the recording --------------------------------------------------------------------------

void CPowerRecorder::ConnectDone(CONNECT_MODES mode) {
  Clear();
  if (mode == CM_ATTACH) {
    PowerTimeBasePending = true;
    StartPowerTrace();
  }
}

void CPowerRecorder::AboutToResume() {
  _recLossLogged = false;
  PowerTimeBasePending = true;
  PowerEmptyReads = 0;
  // The target is about to run: a halt does not hold the start back here.
  if (_RecStartupComplete() && _RecSpeed() != 0 && !_RecTraceRuns()) PostStart();
  EnableReading(true);
}

void CPowerRecorder::StartTraceDone() {
  if (CDevice* d = _RecDevice()) PowerValueScale = d->GetPowerValueScale();
  if (!_RecHalted()) EnableReading(true);
}

void CPowerRecorder::ReadTraceDone(U32 maximum, U32 count, U8* data) {
  if (readTimer->signalsBlocked()) return;
  // A probe that claims more than the buffer holds gets the buffer.
  count = std::min(count, maximum);
  if (count > 0 && data) {
    const U64* records = reinterpret_cast<const U64*>(data);
    if (CSampleTableModel::ExportSnapshotHeld())
      _recHeldRecords.insert(_recHeldRecords.end(), records, records + count);
    else
      StoreRecords(records, count);
    PowerEmptyReads = 0;
    EnableReading(true);
    return;
  }
  CDevice* d = _RecDevice();
  const bool running = d && d->IsConnected() && !d->IsHalted();
  if (running || PowerEmptyReads < POWERWIN_EMPTY_READS_TO_STOP) {
    PowerEmptyReads++;
    EnableReading(true);
  } else {
    // The last batch may have come within the repaint pacing: show it.
    if (CPowerSamplingWindow* w = CPowerSamplingWindow::Existing()) {
      w->Repaint();
      emit w->StatusTextChanged();
    }
    EnableReading(false);
    StopPowerTrace();
  }
}

void CPowerRecorder::StoreRecords(const U64* records, U32 count) {
  const U64 droppedBefore = CPowerSamplingModel::DroppedCount();
  CPowerSamplingModel::AppendSamples(records, count);
  // The full ring drops its oldest samples from now on: said once a
  // recording, counted in the status; the times go on from the first sample.
  if (droppedBefore == 0 && CPowerSamplingModel::DroppedCount() > 0 && !_recDropLogged) {
    _recDropLogged = true;
    LOG_GuiWarning(QStringLiteral("Power sampling: the recording holds at most ") +
                   STR_FormatUInt64(POWER_GetCapacity(), true) +
                   QStringLiteral(" samples; the oldest samples are dropped from now on."));
  }
  TL_UpdateTimeAlignment();
  const I64 now = CPowerSamplingWindow::ClockHook();
  if (now - _recLastRepaintMs > POWERWIN_REPAINT_PERIOD_MS) {
    if (CPowerSamplingWindow* w = CPowerSamplingWindow::Existing()) {
      w->Repaint();
      emit w->StatusTextChanged();
    }
    _recLastRepaintMs = now;
  }
  PowerTimeBasePending = false;
  emit SamplesStored();
}

// A read job that never reports back (dropped with the connection) or
// failed leaves no read to restart the cycle: the recording then stops.
void CPowerRecorder::DisconnectDone() { EnableReading(false); }

// The probe's buffer filled faster than the reads emptied it: the table has
// a gap there (the stamps go on). Logged once a run, counted in the status.
void CPowerRecorder::SamplesLost(U64 count) {
  if (readTimer->signalsBlocked() || !count) return;
  PowerSamplesLost += count;
  if (!_recLossLogged) {
    _recLossLogged = true;
    LOG_GuiWarning(QStringLiteral("Power sampling: the probe's buffer overflowed, ") + STR_FormatUInt64(count, true) +
                   QStringLiteral(" samples lost. Lower the sampling frequency to keep all samples."));
  }
  if (CPowerSamplingWindow* w = CPowerSamplingWindow::Existing()) emit w->StatusTextChanged();
}

void CPowerRecorder::SpeedChanged() {
  StopPowerTrace();
  // Gives the device thread a moment for the stop.
  for (int i = 0; i < 2; ++i) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::yieldCurrentThread();
  }
  // The device runs the jobs in order, so the start follows the stop even
  // when the device has not taken the stop yet: asking whether the trace
  // still runs would then skip the start and leave the recording stopped.
  if (!_RecHalted() && _RecStartupComplete() && _RecSpeed() != 0) PostStart();
}

void CPowerRecorder::Clear() {
  PostJob(JT_FLUSH_POWER_TRACE);
  _recHeldRecords.clear();
  PowerSamplesLost = 0;
  _recLossLogged = false;
  _recDropLogged = false;
  POWER_Clear();
  _RecUpdateTable();
}

void CPowerRecorder::SetMaxSamples(I64 value) {
  const U64 samples = value < 0 ? 0 : (U64)value;
  if (samples * 8 != PowerSampleRing.capacity) POWER_SetMaxSamples(samples);
  maxSamplesApplied = value;
  Clear();
}

QString CPowerRecorder::StatusText() {
  const U64 n = CPowerSamplingModel::SampleCount();
  const I64 ps = n ? CPowerSamplingModel::GetSampleTime(n - 1) : 0;
  const U64 ns = ps > 0 ? (U64)ps / 1000 : 0;
  QString text = QStringLiteral("Power Sampling: ") + STR_FormatUInt64(n, true) + QStringLiteral(" samples ") +
                 STR_Parenthesize(STR_FormatWithUnit(ns, -1, false, true, STR_UNIT_TIME));
  if (PowerSamplesLost) text += QStringLiteral(", ") + STR_FormatUInt64(PowerSamplesLost, true) + QStringLiteral(" lost");
  if (const U64 dropped = CPowerSamplingModel::DroppedCount())
    text += QStringLiteral(", ") + STR_FormatUInt64(dropped, true) + QStringLiteral(" oldest dropped");
  return text;
}

// ---- heard while no window passes the events on ---------------------------------------------

void CPowerRecorder::OnDeviceConnectDone(CONNECT_MODES mode) {
  if (!WindowListens()) ConnectDone(mode);
}
void CPowerRecorder::OnDeviceStartPowerTraceDone(U32, U32, U32, U32) {
  if (!WindowListens()) StartTraceDone();
}
void CPowerRecorder::OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) {
  if (!WindowListens()) Clear();
}
void CPowerRecorder::OnDeviceReadPowerTraceDone(U32 maximum, U32 count, U8* data) {
  if (!WindowListens()) ReadTraceDone(maximum, count, data);
}
void CPowerRecorder::OnDeviceAboutToDisconnect() {
  if (!WindowListens()) StopPowerTrace();
}
void CPowerRecorder::OnDeviceDisconnectDone() {
  if (!WindowListens()) DisconnectDone();
}
void CPowerRecorder::OnDeviceReadPowerTraceFailed(U32) {
  if (!WindowListens()) EnableReading(false);
}
void CPowerRecorder::OnDevicePowerSamplesLost(U64 count) {
  if (!WindowListens()) SamplesLost(count);
}
void CPowerRecorder::OnDeviceAboutToResume(RESUME_MODES) {
  if (!WindowListens()) AboutToResume();
}
void CPowerRecorder::OnStartupComplete(U64) {
  if (!WindowListens()) StartPowerTrace();
}
void CPowerRecorder::OnSysVarChanged(int id, I64) {
  if (id == VAR_POWER_SAMPLING_SPEED && !WindowListens()) SpeedChanged();
}
void CPowerRecorder::OnDebugSnapshotLoaded() {
  if (!WindowListens()) PostJob(JT_FLUSH_POWER_TRACE);
}
void CPowerRecorder::OnProjectFileClosed() {
  if (!WindowListens()) Clear();
}
