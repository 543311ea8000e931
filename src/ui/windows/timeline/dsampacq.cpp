// dsampacq.cpp: the data sampler: the session's expression list changed
// with its checks, starting and stopping the probe's high-speed sampling,
// the 20 ms read cycle with its stop rule, the data limit and the reset of
// the stored samples.
#include "ui/windows/timeline/dsampler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstring>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "elf/dwarf/dwarf_const.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "state/dsampexprs.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/sampletablemodel.h"
#include "ui/windows/timeline/tlsources.h"

namespace {

enum { _DSA_READ_BYTES = 200000, _DSA_READ_PATIENCE_MS = 2000 };

struct DsampAcquisition {
  I32 emptyReads = 0;       // empty read results since the last check
  bool layoutPending = false;  // the layout changed since the last start: old-layout reads are dropped
  bool readPending = false;    // a read job of the sampler is out
  bool stopPosted = false;     // a stop went out after the last start
  qint64 readPostedAt = 0;
  std::vector<U8> held;  // read while an export holds the tables still
};

DsampAcquisition& _DsaState() {
  static DsampAcquisition s;
  return s;
}

CDataSampler* _dsaSampler = nullptr;

CDevice* _DsaDevice() { return CDevice::Instance(); }

CDataSamplingExpressions* _DsaRows() { return CDataSamplingExpressions::Instance(); }

bool _DsaConnected() {
  const CDevice* d = _DsaDevice();
  return d && d->IsConnected();
}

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

// The format a new row shows with: pointers, arrays (read as their
// address) and references in hex, other integers in decimal; floating
// point and rows the program does not name keep the table's.
void _DsaApplyDefaultFormat(int row) {
  const CSymbol& r = _DsaRows()->Result(row);
  if (r.type.baseType == TB_FLOAT || r.type.baseType == TB_DOUBLE) return;
  if (r.name.isEmpty() && r.type.name.isEmpty()) return;
  const U32 tag = r.typeTag;
  const bool hex = tag == DW_TAG_pointer_type || tag == DW_TAG_array_type || tag == DW_TAG_reference_type;
  _DsaRows()->SetDisplayFormat(row, hex ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC);
}

}  // namespace

CDataSampler* CDataSampler::Instance() {
  if (!_dsaSampler) _dsaSampler = new CDataSampler();
  return _dsaSampler;
}

CDataSampler::CDataSampler() : QObject(QCoreApplication::instance()) {
  setObjectName(QStringLiteral("DataSampler"));
  readTimer.setInterval(20);
  readTimer.setSingleShot(true);
  connect(&readTimer, &QTimer::timeout, this, &CDataSampler::OnReadTimerTimeout);
  CSampleTableModel::OnExportSnapshotEnd(this, [this] { StoreHeldSamples(); });
  // A project's expressions go with it.
  connect(CProject::Instance(), &CProject::Closed, this, [this] {
    if (_DsaRows()->Count()) ClearExpressions();
  });
  DEVEVT_AddListener(this);
}

CDataSampler::~CDataSampler() {
  readTimer.stop();
  if (_dsaSampler == this) _dsaSampler = nullptr;
}

I32 CDataSampler::EmptyReadCount() { return _DsaState().emptyReads; }

// ---- the expression list ---------------------------------------------------------------------

int CDataSampler::AddExpressions(const QStringList& texts, bool acceptedBefore) {
  CDataSamplingExpressions* rows = _DsaRows();
  const QStringList present = rows->Texts();
  QStringList fresh;
  for (const QString& t : texts)
    if (!present.contains(t)) fresh << t;
  if (fresh.isEmpty()) return 0;
  const CDevice* d = _DsaDevice();
  if (!d || d->GetHWCapability(HW_CAP_BMA) != 1) LOG_GuiInfo(QString::fromUtf8(MSG_Format(189, nullptr, 0)));
  const bool unchecked = acceptedBefore && !(d && d->IsConnected());
  const int before = rows->Count();
  emit ExpressionsAboutToChange();
  for (const QString& t : fresh) {
    QString message;
    if (unchecked && !t.trimmed().isEmpty() && !DSAMP_CheckExpression(t, &message)) {
      // Without a target only what the program tells is checked: a text
      // that does not parse or names nothing the program knows goes; one
      // that only needs the target's memory stays for the next session.
      CExpression e(t);
      const int code = e.Evaluate(CSrcLoc());
      if (code == EXPR_ERR_SYNTAX || code == EXPR_ERR_UNKNOWN_OPERAND) {
        LOG_GuiWarning(message);
        continue;
      }
      rows->Append(t, true);
    } else if (unchecked && !t.trimmed().isEmpty()) {
      rows->Append(t, true);
    } else if (DSAMP_CheckExpression(t, &message)) {
      rows->Append(t, false);
    } else {
      LOG_GuiWarning(message);
    }
  }
  // New rows take the format of their type; restored ones keep their line's.
  if (!acceptedBefore)
    for (int row = before; row < rows->Count(); ++row) _DsaApplyDefaultFormat(row);
  DSAMP_RebuildSampleLayout();
  emit ExpressionsChanged();
  const int added = rows->Count() - before;
  if (added <= 0) return 0;
  DSAMP_MarkLayoutChanged();
  PostStopHSS();
  ResetSampleData();
  StartSampling();
  return added;
}

bool CDataSampler::RemoveExpression(const QString& text) {
  CDataSamplingExpressions* rows = _DsaRows();
  const int row = rows->IndexOf(text);
  if (row < 0) return false;
  emit ExpressionsAboutToChange();
  rows->Remove(row);
  DSAMP_RebuildSampleLayout();
  DSAMP_MarkLayoutChanged();
  emit ExpressionsChanged();
  PostStopHSS();
  ResetSampleData();
  StartSampling();
  return true;
}

void CDataSampler::ClearExpressions() {
  PostStopHSS();
  emit ExpressionsAboutToChange();
  _DsaRows()->Clear();
  DSAMP_SetExpressions(QStringList());
  DSAMP_MarkLayoutChanged();
  emit ExpressionsChanged();
  ResetSampleData();
}

// ---- acquisition -----------------------------------------------------------------------------

void CDataSampler::StoreHeldSamples() {
  DsampAcquisition& a = _DsaState();
  std::vector<U8> held;
  held.swap(a.held);
  if (held.empty() || a.layoutPending) return;
  _DsaStore(held.data(), held.size());
  TL_UpdateTimeAlignment();
  emit SamplesStored();
}

void CDataSampler::StartSampling() {
  CDevice* d = _DsaDevice();
  if (!d || !d->IsConnected()) return;
  // A stop of the sampler after its last start: the stop may already be
  // running on the device thread, out of the queue but with sampling still
  // marked active, and the start must follow it.
  DsampAcquisition& a = _DsaState();
  const bool stopWaiting = a.stopPosted || d->FindQueuedJob(JT_STOP_HSS, 0, 0) >= 0;
  const I64 speed = APPVAR_Get(VAR_HSS_SPEED);
  CDataSamplingExpressions* rows = _DsaRows();
  if (APPVAR_Get(VAR_STARTUP_COMPLETE) == 0 || speed <= 0 || rows->Count() == 0) return;
  if (d->IsHSSStarted() && !stopWaiting) return;
  if (rows->EvaluationPending()) {
    // The rows that came back unchecked read the target now: their results
    // (a computed expression's needs the target) and the layout.
    rows->EvaluatePending();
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

void CDataSampler::PostStopHSS() {
  if (_DsaConnected() && _DsaPost(JT_STOP_HSS, 0, 0, 0, nullptr, 0, 0)) _DsaState().stopPosted = true;
}

void CDataSampler::SetReadTimerActive(bool active) {
  const CDevice* d = _DsaDevice();
  if (active && d && d->IsConnected() && d->IsHSSStarted()) {
    updating = true;
    readTimer.start();
  } else {
    updating = false;
    readTimer.stop();
  }
}

void CDataSampler::OnReadTimerTimeout() {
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

void CDataSampler::OnDeviceReadHSSDone(U32 size, U32 bytes, U8* data) {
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
  emit ReadDone();
}

void CDataSampler::OnDeviceConnectDone(CONNECT_MODES mode) {
  // Rows restored without a target (a computed expression reads it) are
  // evaluated now that there is one.
  CDataSamplingExpressions* rows = _DsaRows();
  if (rows->EvaluationPending()) rows->EvaluateResults();
  if (mode == CM_ATTACH) {
    ResetSampleData();
    StartSampling();
  }
}

void CDataSampler::OnDeviceStartHSSDone(U32, U64*, int, int) {
  DsampAcquisition& a = _DsaState();
  a.layoutPending = false;
  a.readPending = false;
  const CDevice* d = _DsaDevice();
  if (d && !d->IsHalted()) SetReadTimerActive(true);
  emit SamplingStarted();
}

void CDataSampler::OnDeviceStartHSSFailed(U32, U64*, int, int) {
  PostStopHSS();
  LOG_GuiError(QString::fromUtf8(MSG_Format(84, nullptr, 0)));
}

void CDataSampler::OnDeviceAboutToResume(RESUME_MODES) { SetReadTimerActive(true); }

// A start queued before the resume finds the target still halted when it
// is done, and the resume was announced before the start had run: neither
// starts the reads. Whichever of the two finishes last sees both.
void CDataSampler::OnDeviceResumeDone(RESUME_MODES) {
  if (!updating) SetReadTimerActive(true);
}

void CDataSampler::OnDeviceAboutToDisconnect() { PostStopHSS(); }

void CDataSampler::OnDeviceResetDone(U64, RESET_MODES) { PostStopHSS(); }

void CDataSampler::OnStartupComplete(U64) { StartSampling(); }

void CDataSampler::OnSysVarChanged(int id, I64) {
  if (id != VAR_HSS_SPEED) return;
  PostStopHSS();
  StartSampling();
}

void CDataSampler::OnProgramFileOpened(const QString& path) {
  const QStringList texts = _DsaRows()->Texts();
  if (path == programFile && !texts.isEmpty()) {
    ClearExpressions();
    AddExpressions(texts, true);
  } else if (path != programFile && !programFile.isEmpty() && !texts.isEmpty()) {
    ClearExpressions();
  }
  programFile = path;
}

void CDataSampler::ResetSampleData() {
  DSAMP_Reset();
  emit SamplesReset();
}

void CDataSampler::SetDataLimit(I64 kb) {
  const U64 before = DSAMP_Store.capacity;
  DSAMP_SetDataLimit(kb > 0 ? (U64)kb : 0);
  // The same length keeps the samples.
  if (DSAMP_Store.capacity != before) ResetSampleData();
}

// Every change of the expression list changes the raw-sample layout: the
// reads still on their way were taken with the old one.
void DSAMP_MarkLayoutChanged() { _DsaState().layoutPending = true; }
