// dsampacq.cpp: the data sampling window's acquisition: starting and
// stopping the probe's high-speed sampling, the 20 ms read cycle with its
// stop rule, the sampling frequency and the reset of the stored samples.
#include <QComboBox>
#include <QDateTime>
#include <QMenu>
#include <QWidget>
#include <cstring>
#include <vector>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/sampletablemodel.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

enum { _DSA_READ_BYTES = 200000, _DSA_READ_PATIENCE_MS = 2000 };

struct DsampAcquisition {
  I32 emptyReads = 0;       // empty read results since the last check
  bool layoutPending = false;  // the layout changed since the last start: old-layout reads are dropped
  bool readPending = false;    // a read job of the window is out
  bool stopPosted = false;     // a stop went out after the last start
  qint64 readPostedAt = 0;
  std::vector<U8> held;  // read while an export holds the tables still
};

DsampAcquisition& _DsaState() {
  static DsampAcquisition s;
  return s;
}

CDevice* _DsaDevice() { return CDevice::Instance(); }

// Appends a read to the store. The full ring drops its oldest samples from
// then on: said once a recording (the store emptied starts another); the
// times go on from the first sample.
void _DsaStore(const U8* data, U64 bytes) {
  const U64 droppedBefore = DSAMP_GetDroppedCount();
  DSAMP_StoreHSSData(data, bytes);
  if (droppedBefore == 0 && DSAMP_GetDroppedCount() > 0)
    LOG_GuiWarning(QStringLiteral("Data sampling: the recording holds at most ") +
                   STR_FormatUInt64(DSAMP_GetCapacity(), true) +
                   QStringLiteral(" samples; the oldest samples are dropped from now on."));
}

}  // namespace

// What was read while an export held the tables goes in after it.
void CDataSamplingWindow::StoreHeldSamples() {
  DsampAcquisition& a = _DsaState();
  std::vector<U8> held;
  held.swap(a.held);
  if (held.empty() || a.layoutPending) return;
  _DsaStore(held.data(), held.size());
  TL_UpdateTimeAlignment();
  emit SamplesStored();
}

namespace {

bool _DsaConnected() {
  const CDevice* d = _DsaDevice();
  return d && d->IsConnected();
}

bool _DsaPost(int type, U64 param0, U64 param1, U64 param2, const void* buffer, U32 bytes, U32 bufferSize) {
  CDevice* d = _DsaDevice();
  if (!d) return false;
  DEVICE_JOB job;
  memset(&job, 0, sizeof job);
  job.JobType = type;
  job.Param0 = param0;
  job.Param1 = param1;
  job.Param2 = param2;
  if (bufferSize) {
    if (d->AllocJobParam(&job, 0, bufferSize) < 0) return false;
    if (buffer && bytes) memcpy(job.DynParam0, buffer, bytes);
  }
  if (d->ScheduleJob(&job, 3) < 0) {
    d->ReleaseJob(&job);
    return false;
  }
  return true;
}

}  // namespace

I32 CDataSamplingWindow::EmptyReadCount() { return _DsaState().emptyReads; }

bool CDataSamplingWindow::IsUpdating() const { return updating; }

int CDataSamplingWindow::GetRefreshRate() const { return (int)APPVAR_Get(VAR_HSS_SPEED); }

void CDataSamplingWindow::SetRefreshRate(int rate) { APP_EditSysVar(VAR_HSS_SPEED, rate, false); }

void CDataSamplingWindow::StartSampling() {
  CDevice* d = _DsaDevice();
  if (!d || !d->IsConnected()) return;
  // A stop of this window after its last start: the stop may already be
  // running on the device thread, out of the queue but with sampling still
  // marked active, and the start must follow it.
  DsampAcquisition& a = _DsaState();
  const bool stopWaiting = a.stopPosted || d->FindQueuedJob(JT_STOP_HSS, 0, 0) >= 0;
  const I64 speed = APPVAR_Get(VAR_HSS_SPEED);
  if (APPVAR_Get(VAR_STARTUP_COMPLETE) == 0 || speed <= 0 || setupModel->ExpressionCount() == 0) return;
  if (d->IsHSSStarted() && !stopWaiting) return;
  if (layoutWithoutTarget) {
    // The rows that came back unchecked read the target now: their results
    // (a computed expression's needs the target) and the layout.
    layoutWithoutTarget = false;
    setupModel->EvaluateResults();
    DSAMP_RebuildSampleLayout();
  }
  QVector<U64> pairs;
  pairs.reserve(DSAMP_RANGE_LIST.size() * 2);
  for (const CAddrRange& r : DSAMP_RANGE_LIST) {
    pairs << r.start;
    pairs << (r.start + r.size < r.start ? ~0ull : r.start + r.size);
  }
  if (pairs.isEmpty()) return;
  const I64 period = (I64)((1e12 / (double)speed) / 1e6);
  if (_DsaPost(JT_START_HSS, (U64)(pairs.size() / 2), (U64)period, 1, pairs.constData(), (U32)(pairs.size() * 8),
               (U32)(pairs.size() * 8)))
    a.stopPosted = false;
}

void CDataSamplingWindow::PostStopHSS() {
  if (_DsaConnected() && _DsaPost(JT_STOP_HSS, 0, 0, 0, nullptr, 0, 0)) _DsaState().stopPosted = true;
}

void CDataSamplingWindow::SetReadTimerActive(bool active) {
  const CDevice* d = _DsaDevice();
  if (active && d && d->IsConnected() && d->IsHSSStarted()) {
    updating = true;
    readTimer.start();
  } else {
    updating = false;
    readTimer.stop();
  }
}

void CDataSamplingWindow::OnReadTimerTimeout() {
  DsampAcquisition& a = _DsaState();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // A read the device dropped (a start purges queued reads) never answers.
  if (a.readPending && now - a.readPostedAt < _DSA_READ_PATIENCE_MS) return;
  if (_DsaPost(JT_READ_HSS, _DSA_READ_BYTES, 0, 0, nullptr, 0, _DSA_READ_BYTES)) {
    a.readPending = true;
    a.readPostedAt = now;
  } else if (updating) {
    readTimer.start();  // refused (queue full): try again with the next cycle
  }
}

void CDataSamplingWindow::OnDeviceReadHSSDone(U32 size, U32 bytes, U8* data) {
  DsampAcquisition& a = _DsaState();
  a.readPending = false;
  const U32 n = std::min(std::min(size, bytes), (U32)_DSA_READ_BYTES);
  if (n > 0 && data) {
    // Samples taken with the old layout are never read with the new one.
    if (!a.layoutPending && CSampleTableModel::ExportSnapshotHeld()) {
      a.held.insert(a.held.end(), data, data + n);
    } else if (!a.layoutPending) {
      _DsaStore(data, n);
      TL_UpdateTimeAlignment();
      emit SamplesStored();
    }
  } else {
    a.emptyReads++;
  }
  bool more = true;
  const CDevice* d = _DsaDevice();
  if (a.emptyReads > 3) {
    a.emptyReads = 0;
    more = d && !d->IsHalted();
  }
  SetReadTimerActive(more);
  if (d) {
    const U64 pc = d->GetCurrentPC();
    Update(pc, pc == ~0ull ? 1 : 0);
  }
}

void CDataSamplingWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CModelViewWindow::OnDeviceConnectDone(mode);
  // Rows restored without a target (a computed expression reads it) are
  // evaluated now that there is one.
  if (layoutWithoutTarget) setupModel->EvaluateResults();
  if (mode == CM_ATTACH) {
    ResetSampleData();
    StartSampling();
  }
  Repaint();
  UpdateActions();
}

void CDataSamplingWindow::OnDeviceStartHSSDone(U32, U64*, int, int) {
  DsampAcquisition& a = _DsaState();
  a.layoutPending = false;
  a.readPending = false;
  const CDevice* d = _DsaDevice();
  if (d && !d->IsHalted()) SetReadTimerActive(true);
  Update(0, 0);
}

void CDataSamplingWindow::OnDeviceStartHSSFailed(U32, U64*, int, int) {
  PostStopHSS();
  LOG_GuiError(QString::fromUtf8(MSG_Format(84, nullptr, 0)));
}

void CDataSamplingWindow::OnDeviceAboutToResume(RESUME_MODES mode) {
  CModelViewWindow::OnDeviceAboutToResume(mode);
  SetReadTimerActive(true);
}

// A start queued before the resume finds the target still halted when it
// is done, and the resume was announced before the start had run: neither
// starts the reads. Whichever of the two finishes last sees both.
void CDataSamplingWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  CModelViewWindow::OnDeviceResumeDone(mode);
  if (!updating) SetReadTimerActive(true);
}

void CDataSamplingWindow::OnDeviceAboutToDisconnect() {
  CModelViewWindow::OnDeviceAboutToDisconnect();
  PostStopHSS();
}

void CDataSamplingWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  PostStopHSS();
  ResetUpdateStates();
  ClearChangeHistory();
  CModelViewWindow::OnDeviceResetDone(pc, mode);
}

void CDataSamplingWindow::OnStartupComplete(U64 addr) {
  CModelViewWindow::OnStartupComplete(addr);
  StartSampling();
}

void CDataSamplingWindow::OnComboBoxSamplFreqIdxChanged(int) {
  if (!comboBoxSamplFreq) return;
  bool ok = false;
  const QByteArray text = comboBoxSamplFreq->currentText().toUtf8();
  const I64 value = SYSVAR_ParseValue(SYSVAR_GetByIndex(VAR_HSS_SPEED), text.constData(), &ok);
  if (!ok || value == APPVAR_Get(VAR_HSS_SPEED)) return;
  if (CProject* p = CProject::Instance()) p->SaveSysVar(VAR_HSS_SPEED, (U64)value);
  APP_EditSysVar(VAR_HSS_SPEED, value, true);
}

void CDataSamplingWindow::OnSysVarChanged(int id, I64 value) {
  CModelViewWindow::OnSysVarChanged(id, value);
  if (id == VAR_HSS_SPEED) {
    SelectFrequencyItem(value);
    PostStopHSS();
    StartSampling();
  }
  Repaint();
}

QMenu* CDataSamplingWindow::BuildFrequencyMenu() {
  QMenu* menu = new QMenu(tr("Sampling Fre&quency"), this);
  const int current = comboBoxSamplFreq ? comboBoxSamplFreq->currentIndex() : -1;
  for (int i = 0; comboBoxSamplFreq && i < comboBoxSamplFreq->count(); ++i) {
    QAction* a = menu->addAction(comboBoxSamplFreq->itemText(i));
    a->setCheckable(true);
    a->setChecked(i == current);
  }
  connect(menu, &QMenu::triggered, this, &CDataSamplingWindow::OnSamplingFreqMenuActionTriggered);
  return menu;
}

void CDataSamplingWindow::OnSamplingFreqMenuActionTriggered(QAction* action) {
  QMenu* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
  const int i = menu ? menu->actions().indexOf(action) : -1;
  if (comboBoxSamplFreq) comboBoxSamplFreq->setCurrentIndex(i);
}

void CDataSamplingWindow::ResetSampleData() {
  DSAMP_Reset();
  if (sampleModel) sampleModel->Reset();
  if (setupModel) {
    const int rows = setupModel->rowCount();
    setupModel->EmitDataChanged(setupModel->index(0, 0), setupModel->index(rows - 1, 8));
  }
  UpdateActions();
}

void CDataSamplingWindow::SetPreference(int id, I64 value) {
  if (id == PREF_DATA_SAMPLING_DATA_LIMIT) {
    DSAMP_SetDataLimit(value > 0 ? (U64)value : 0);
    ResetSampleData();
  }
  CModelViewWindow::SetPreference(id, value);
}

// Every change of the expression list changes the raw-sample layout: the
// reads still on their way were taken with the old one.
void DSAMP_MarkLayoutChanged() { _DsaState().layoutPending = true; }
