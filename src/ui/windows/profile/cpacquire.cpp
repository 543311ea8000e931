// cpacquire.cpp: the code profile window's live acquisition: trace reads and
// the probe's statistics counted into the live stores, the statistics
// requests, the run time and the paced view refresh.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QtDebug>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "project/project.h"
#include "trace/execcnt.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/profile/cpwindow.h"

static const U64 _CPA_ADDR_LIMIT = 0xFFFFFFF0ull;
static const U64 _CPA_MAX_COUNT = 10000000ull;

static I64 _CpaNow() { return QDateTime::currentMSecsSinceEpoch(); }
I64 (*CCodeProfileWindow::NowHook)() = _CpaNow;

static void _CpaSizeWarning() {
  LOG_GuiWarning(QStringLiteral("code profile analysis aborted prematurely: byte size limit exceeded"));
}

static bool _CpaProbeCounts(const CDevice* d) { return d && d->GetHWCapability(HW_CAP_STREAMING_TRACE) != 0; }

// The counts have one source at a time: the probe's own statistics with
// trace pins, the trace reads with any other source. Both at once would
// count a run twice whenever a read arrives after the statistics of it.
static bool _CpaStatsCount(const CDevice* d) { return _CpaProbeCounts(d) && APPVAR_Get(VAR_TRACE_SOURCE) == 1; }

// Each halt gets its own statistics requests: a run or step shorter than a
// timer tick is read after it halted, also when no halt update reached the
// window (it is not shown) since the last polls without news.
void CCodeProfileWindow::OnDeviceAboutToResume(RESUME_MODES mode) {
  CModelViewWindow::OnDeviceAboutToResume(mode);
  Acquisition().haltedPolls = 0;
}

void CCodeProfileWindow::OnDeviceAboutToStep() {
  CModelViewWindow::OnDeviceAboutToStep();
  Acquisition().haltedPolls = 0;
}

void CCodeProfileWindow::OnDeviceStartInstTraceDone() {
  Acquisition().haltedPolls = 0;
  profileTimer.start();
}
// No tick comes to clear the updating flag of the last request (a
// disconnect stops the trace with a request just posted).
void CCodeProfileWindow::OnDeviceStopInstTraceDone() {
  profileTimer.stop();
  Acquisition().updating = false;
}

void CCodeProfileWindow::OnDebugSnapshotLoaded() {
  CModelViewWindow::OnDebugSnapshotLoaded();
  CPROF_ClearCaches();
  Acquisition().lastTotal = 0;
  profileTimer.start();
}

static void _CpaPostStatsRequest(CCodeProfileDataModel* model) {
  CDevice* d = CDevice::Instance();
  if (!d || !model) return;
  const QAddrRanges& ranges = model->ProfiledRanges();
  std::vector<U64> pairs;
  pairs.reserve((size_t)ranges.size() * 2);
  for (const CAddrRange& r : ranges) {
    pairs.push_back(r.start);
    pairs.push_back(r.start + r.size < r.start ? ~0ull : r.start + r.size);
  }
  d->ScheduleReadInstStats((U32)(pairs.size() / 2), pairs.data());
}

// A tick's statistics request: at most one per 5 ms, while the trace runs
// with the probe's statistics as the source, and while halted only until
// two polls brought no news.
static void _CpaRequestTick(CCodeProfileDataModel* model, I64 now) {
  CP_ACQUISITION& a = CCodeProfileWindow::Acquisition();
  const CDevice* d = CDevice::Instance();
  if (now - a.lastRequest <= 5) return;
  a.updating = false;
  if (d && d->IsConnected() && d->IsTraceStarted() && _CpaStatsCount(d) && model &&
      !model->ProfiledRanges().isEmpty() && (!d->IsHalted() || a.haltedPolls <= 2)) {
    _CpaPostStatsRequest(model);
    a.updating = true;
  }
  a.lastRequest = now;
}

void CCodeProfileWindow::OnAcquisitionTimerTimeout() {
  CP_ACQUISITION& a = Acquisition();
  const I64 now = NowHook();
  const CDevice* d = CDevice::Instance();
  _CpaRequestTick(model, now);
  if (now - a.lastRefresh <= 100) return;
  if (CPROF_GetTotalFetchCount() != a.lastTotal && IsVisible()) {
    const bool halted = !d || !d->IsConnected() || d->IsHalted();
    if (a.runClock.isValid() && halted) {
      a.runTimeMs += (U64)a.runClock.elapsed();
      a.runClock.invalidate();
    }
    if (!a.runClock.isValid() && d && d->IsConnected() && !d->IsHalted()) a.runClock.start();
    RefreshView();
    a.lastTotal = CPROF_GetTotalFetchCount();
  }
  a.lastRefresh = now;
}

void CCodeProfileWindow::PostStatsRequest() { _CpaPostStatsRequest(model); }

void CCodeProfileWindow::RefreshView() {
  QElapsedTimer clock;
  clock.start();
  const U64 n = model->GetDataFetchCount(model->root);
  if (n != Acquisition().lastDataFetches) qWarning().noquote() << "Code profile: data address(es) were fetched.";
  model->RefreshStats();
  const qint64 ns = clock.nsecsElapsed();
  qDebug().noquote() << QString::asprintf("Processed live trace data in %lld.%03lld ms", ns / 1000000,
                                          (ns / 1000) % 1000);
  Acquisition().lastDataFetches = n;
  // New counts change the statistics columns; the names in column 0 stay
  // (a view sorted by name need not sort again).
  const int rows = model->rowCount();
  if (rows > 0) model->EmitDataChanged(model->index(0, 1), model->index(rows - 1, model->columnCount() - 1));
  SortByCurrentColumn();
  emit StatusTextChanged();
}

static void _CpaCountTraceAddrs(const U64* addrs, U64 count);

static void _CpaTraceRead(U32 asked, U64 read, void* addresses) {
  const CDevice* d = CDevice::Instance();
  // The array holds what was asked for; a larger count reads no further.
  if (read > asked) read = asked;
  if (_CpaStatsCount(d)) return;
  if (read == 0) {
    if (d && d->IsHalted()) CCodeProfileWindow::Acquisition().haltedPolls++;
    return;
  }
  CCodeProfileWindow::Acquisition().haltedPolls = 0;
  _CpaCountTraceAddrs(static_cast<const U64*>(addresses), read);
}

void CCodeProfileWindow::OnDeviceReadInstTraceDone(U32 asked, U64 read, U64, U64, void* addresses, void*, U64) {
  _CpaTraceRead(asked, read, addresses);
}

void CCodeProfileWindow::ProcessTraceAddrs(const U64* addrs, U64 count) { _CpaCountTraceAddrs(addrs, count); }

static void _CpaCountTraceAddrs(const U64* addrs, U64 count) {
  if (!CPROF_State.liveFetch || !addrs || count == 0) return;
  if (count > _CPA_MAX_COUNT) return _CpaSizeWarning();
  U64 counted = 0;
  for (U64 i = 0; i < count; i++) {
    if (addrs[i] >= _CPA_ADDR_LIMIT) continue;
    EXECCNT_Ops.increment(CPROF_State.liveFetch, addrs[i]);
    counted++;
  }
  for (U64 i = 0; i < count; i++)
    if (addrs[i] < _CPA_ADDR_LIMIT) CPROF_InvalidateAddr(addrs[i]);
  EXECCNT_SetTotal(CPROF_State.liveFetch, EXECCNT_GetTotal(CPROF_State.liveFetch) + counted);
}

static void _CpaCountStats(U32 rangeCount, const U64* ranges, U64 entryCount, U64 statsTotal, U64 skipTotal,
                           const U64* fetchCounts, const U64* skipCounts);

static void _CpaStatsRead(U32 rangeCount, U32* ranges, U64 entryCount, U64 statsTotal, U64 skipTotal,
                          void* fetchCounts, void* skipCounts) {
  // Statistics asked for before the source changed count nothing now.
  if (!_CpaStatsCount(CDevice::Instance())) return;
  // The job's ranges are {U64 start, U64 end} pairs.
  _CpaCountStats(rangeCount, reinterpret_cast<const U64*>(ranges), entryCount, statsTotal, skipTotal,
                 static_cast<const U64*>(fetchCounts), static_cast<const U64*>(skipCounts));
}

void CCodeProfileWindow::OnDeviceReadInstStatsDone(U32 rangeCount, U32* ranges, U64 entryCount, U64 statsTotal,
                                                   U64 skipTotal, void* fetchCounts, void* skipCounts) {
  _CpaStatsRead(rangeCount, ranges, entryCount, statsTotal, skipTotal, fetchCounts, skipCounts);
}

void CCodeProfileWindow::ProcessInstStats(U32 rangeCount, const U64* ranges, U64 entryCount, U64 statsTotal,
                                          U64 skipTotal, const U64* fetchCounts, const U64* skipCounts) {
  _CpaCountStats(rangeCount, ranges, entryCount, statsTotal, skipTotal, fetchCounts, skipCounts);
}

static void _CpaCountStats(U32 rangeCount, const U64* ranges, U64 entryCount, U64 statsTotal, U64 skipTotal,
                           const U64* fetchCounts, const U64* skipCounts) {
  CP_ACQUISITION& a = CCodeProfileWindow::Acquisition();
  if (!rangeCount || !ranges || !fetchCounts || !skipCounts) return;
  if (statsTotal == a.lastStatsId) {
    const CDevice* d = CDevice::Instance();
    if (d && d->IsHalted()) a.haltedPolls++;
    return;
  }
  a.haltedPolls = 0;
  a.lastStatsId = statsTotal;
  if (!CPROF_State.liveFetch || !CPROF_State.liveSkip) return;
  U64 offset = 0;
  for (U32 r = 0; r < rangeCount; r++) {
    const U64 start = ranges[2 * r], end = ranges[2 * r + 1];
    const U64 n = end > start ? (U64)(U32)((end - start) / 2) : 0;
    if (offset + n > entryCount) {
      qWarning().noquote() << "array index out of bounds";
      return;
    }
    if (start != ~0ull && n != 0) {
      if (n > _CPA_MAX_COUNT) {
        _CpaSizeWarning();
      } else {
        EXECCNT_SetTotal(CPROF_State.liveFetch, statsTotal);
        EXECCNT_SetTotal(CPROF_State.liveSkip, skipTotal);
        // The probe counts per halfword: entry k stands for start + 2k,
        // whatever the core's instruction alignment.
        for (U64 k = 0; k < n; k++) {
          const U64 addr = start + 2 * k;
          const U64 f = fetchCounts[offset + k], s = skipCounts[offset + k];
          const bool fetchChanged = f != EXECCNT_Ops.get(CPROF_State.liveFetch, addr);
          if (fetchChanged) EXECCNT_Ops.set(CPROF_State.liveFetch, addr, f);
          if (s != EXECCNT_Ops.get(CPROF_State.liveSkip, addr)) {
            EXECCNT_Ops.set(CPROF_State.liveSkip, addr, s);
            CPROF_InvalidateAddr(addr);
          } else if (fetchChanged) {
            CPROF_InvalidateAddr(addr);
          }
        }
      }
    }
    offset += n;
  }
}

// ---- the acquisition without the window ----

CCodeProfileAcquirer* CCodeProfileAcquirer::Instance(bool make) {
  static CCodeProfileAcquirer* acquirer = nullptr;
  if (!acquirer && make) acquirer = new CCodeProfileAcquirer;
  return acquirer;
}

CCodeProfileAcquirer::CCodeProfileAcquirer() {
  setParent(qApp);
  timer.setInterval(100);
  connect(&timer, &QTimer::timeout, this, &CCodeProfileAcquirer::OnTimerTimeout);
  // Another project's filters go, as the window's do.
  connect(CProject::Instance(), &CProject::Opened, this, [](const QString& path) {
    if (!CCodeProfileWindow::Existing() && CCodeProfileWindow::TakeProjectPath(path))
      CCodeProfileWindow::RemoveAllFiltersOf(CCodeProfileDataModel::ProgramModel());
  });
  DEVEVT_AddListener(this);
}

CCodeProfileAcquirer::~CCodeProfileAcquirer() { timer.stop(); }

// Each step only while there is no window: a window counts for itself.
void CCodeProfileAcquirer::OnDeviceAboutToResume(RESUME_MODES) {
  if (!CCodeProfileWindow::Existing()) CCodeProfileWindow::Acquisition().haltedPolls = 0;
}

void CCodeProfileAcquirer::OnDeviceAboutToStep() {
  if (!CCodeProfileWindow::Existing()) CCodeProfileWindow::Acquisition().haltedPolls = 0;
}

void CCodeProfileAcquirer::OnDeviceStartInstTraceDone() {
  if (CCodeProfileWindow::Existing()) return;
  CCodeProfileWindow::Acquisition().haltedPolls = 0;
  timer.start();
}

void CCodeProfileAcquirer::OnDeviceStopInstTraceDone() {
  timer.stop();
  if (!CCodeProfileWindow::Existing()) CCodeProfileWindow::Acquisition().updating = false;
}

void CCodeProfileAcquirer::OnDeviceReadInstTraceDone(U32 asked, U64 read, U64, U64, void* addresses, void*, U64) {
  if (!CCodeProfileWindow::Existing()) _CpaTraceRead(asked, read, addresses);
}

void CCodeProfileAcquirer::OnDeviceReadInstStatsDone(U32 rangeCount, U32* ranges, U64 entryCount, U64 statsTotal,
                                                     U64 skipTotal, void* fetchCounts, void* skipCounts) {
  if (!CCodeProfileWindow::Existing())
    _CpaStatsRead(rangeCount, ranges, entryCount, statsTotal, skipTotal, fetchCounts, skipCounts);
}

// Without a view there is nothing to refresh: the window made later shows
// the counts.
void CCodeProfileAcquirer::OnTimerTimeout() {
  if (CCodeProfileWindow::Existing()) {
    timer.stop();
    return;
  }
  _CpaRequestTick(CCodeProfileDataModel::ProgramModel(), CCodeProfileWindow::NowHook());
}

void CCodeProfileAcquirer::OnDebugSnapshotLoaded() {
  if (CCodeProfileWindow::Existing()) return;
  CPROF_ClearCaches();
  CCodeProfileWindow::Acquisition().lastTotal = 0;
  timer.start();
}

void CCodeProfileAcquirer::ResetExecCounters() {
  if (CCodeProfileWindow* w = CCodeProfileWindow::Existing()) return w->ClearDataWithNotification();
  if (!CCodeProfileWindow::AskToReset()) return;
  if (CCodeProfileDataModel* m = CCodeProfileDataModel::ProgramModel()) m->ResetProfileData();
  CCodeProfileWindow::ResetAcquisition();
}

void CCodeProfileAcquirer::OnPreferenceEdited(int id, I64) {
  if (id == PREF_EXEC_PROFILE_RESPECTS_FILTERS && !CCodeProfileWindow::Existing()) CPROF_ClearCaches();
}
