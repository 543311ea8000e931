// tlkeeper.cpp: the run time and the clear events of the timeline, whether
// or not the timeline window exists.
#include "ui/windows/timeline/tlkeeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "device/devevt.h"
#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/powerrecorder.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"

namespace {

// Set by the first Instance() call and put back to null by the destructor. The application object
// is the keeper's parent and deletes it at the end.
CTimelineKeeper* _keeper = nullptr;

// Milliseconds since this function was first called, which starts the clock and returns about 0.
// Only differences between two readings mean anything.
I64 _KeeperElapsedMs() {
  static QElapsedTimer t;
  if (!t.isValid()) t.start();
  return t.elapsed();
}

}  // namespace

CTimelineKeeper* CTimelineKeeper::Instance() {
  if (!_keeper) _keeper = new CTimelineKeeper();
  return _keeper;
}

CTimelineKeeper* CTimelineKeeper::Existing() { return _keeper; }

CTimelineKeeper::CTimelineKeeper() : QObject(QCoreApplication::instance()) {
  setObjectName(QStringLiteral("TimelineKeeper"));
  DEVEVT_AddListener(this);
}

CTimelineKeeper::~CTimelineKeeper() {
  if (_keeper == this) _keeper = nullptr;
}

// Decides who handles a device event: the keeper's own listeners act only when this is false, so
// an event the window passes on isn't handled twice. A halt handled twice would add its run time
// twice.
bool CTimelineKeeper::WindowListens() { return CTimelineWindow::Existing() != nullptr; }

void CTimelineKeeper::ClearSampleStores() {
  CDataSampler::Instance()->ResetSampleData();
  CPowerRecorder::Instance()->Clear();
}

void CTimelineKeeper::ResetAllData() {
  // The window's reset replaces the direct clearing below, hence the early return.
  if (CTimelineWindow* t = CTimelineWindow::Existing()) {
    t->ResetAllData();
    return;
  }
  ClearSampleStores();
  ClearTraceAndProfile();
}

void CTimelineKeeper::ClearTraceAndProfile() {
  const TLWINDOW_SERVICES& s = TLWIN_Services();
  // With no hook installed, the trace and the time references are cleared together here.
  if (s.resetInstTrace) {
    s.resetInstTrace();
  } else {
    ITRACE_Clear();
    TL_ClearTimeRefs();
  }
  if (s.resetCodeProfile) s.resetCodeProfile();
}

// ---- the events ---------------------------------------------------------------------------------

void CTimelineKeeper::ConnectDone() { ResetAllData(); }

// The run time restarts at 0 whatever the preference says; only the clearing of data depends on
// it.
void CTimelineKeeper::ResetDone() {
  runTimeMs = 0;
  TL_SetRunTimeMs(0);
  if (APPVAR_Get(PREF_TIMELINE_CLEAR_EVENT) == 0) ResetAllData();
}

// The clock is read before any clearing, so time spent clearing counts as run time. Data is
// cleared only for preference 1 and resume mode 0.
void CTimelineKeeper::AboutToResume(RESUME_MODES mode) {
  resumeClock = _KeeperElapsedMs();
  TimelineUpdate.resumeClock = resumeClock;
  if (APPVAR_Get(PREF_TIMELINE_CLEAR_EVENT) == 1 && mode == 0) ResetAllData();
}

// Adds the span since the last resume to the total: resumed at 5000 and halted at 5300 adds 300,
// and a later run of 50 makes 350. Expects one call per resume, as resumeClock stays unchanged
// here.
void CTimelineKeeper::HaltDone() {
  const I64 ran = _KeeperElapsedMs() - resumeClock;
  if (ran > 0) runTimeMs += (U64)ran;
  TL_SetRunTimeMs(runTimeMs);
}

// Clears just the sample stores, for any preference but 2; the trace and code profile stay.
void CTimelineKeeper::RunToSymbolDone() {
  if (APPVAR_Get(PREF_TIMELINE_CLEAR_EVENT) != 2) {
    if (CTimelineWindow* t = CTimelineWindow::Existing())
      t->ClearSampleStores();
    else
      ClearSampleStores();
  }
}

// ---- heard while no window passes the events on ---------------------------------------------------

void CTimelineKeeper::OnDeviceConnectDone(CONNECT_MODES) {
  if (!WindowListens()) ConnectDone();
}
void CTimelineKeeper::OnDeviceResetDone(U64, RESET_MODES) {
  if (!WindowListens()) ResetDone();
}
void CTimelineKeeper::OnDeviceAboutToResume(RESUME_MODES mode) {
  if (!WindowListens()) AboutToResume(mode);
}
void CTimelineKeeper::OnDeviceHaltDone(U64, HALT_REASONS) {
  if (!WindowListens()) HaltDone();
}
void CTimelineKeeper::OnRunToSymbolDone(U64) {
  if (!WindowListens()) RunToSymbolDone();
}
