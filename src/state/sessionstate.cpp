// sessionstate.cpp: the debug session's own state.
#include "state/sessionstate.h"

#include "device/devevt.h"
#include "project/project.h"
#include "state/recentfiles.h"
#include "state/sessioncmds.h"

// Allocated once and never deleted, so no destructor runs at program exit, when the project or
// device objects may already be gone.
CSessionState* CSessionState::Instance() {
  static CSessionState* state = new CSessionState();
  return state;
}

// Every project that opened is a recent project, noted before any window
// hears of the open.
CSessionState::CSessionState() {
  DEVEVT_AddListener(this);
  connect(CProject::Instance(), &CProject::Opened, this,
          [](const QString& path) { STATE_NoteRecentProject(QString(), path); });
}

// Assigns the fields directly and emits no signal, so a caller that needs the windows to follow
// must tell them itself. Waiting list windows are dropped unannounced; the listener registration
// and the project connection stay.
void CSessionState::Reset() {
  binaryLoadAddress = -1;
  operationStartTime = 0;
  programOpenDue = false;
  programOpenInits.clear();
  afterDisconnectAction = STATE_AFTER_DISCONNECT_NOTHING;
  pendingProjectPath.clear();
  downloadStartupWaiting = false;
  startupUnderWay = false;
  connectByScript = false;
  runToSymbolOwed = false;
  lastResumeMode = 0;
  currentCoreId = 0;
  snapshotLoadWaiting = false;
  defaultOpenDir.clear();
  openDirProject.clear();
  recentProjects.clear();
  recentPrograms.clear();
}

QList<QPointer<QObject>> CSessionState::TakeProgramOpenWaiters() {
  programOpenDue = false;
  QList<QPointer<QObject>> waiting;
  // The swap empties the record before the caller acts on the result, so a second call returns
  // nothing and no window is served twice.
  waiting.swap(programOpenInits);
  return waiting;
}

void CSessionState::OnDeviceResumeDone(RESUME_MODES mode) { lastResumeMode = mode; }

void CSessionState::OnDeviceConfigParamChanged(int id, int) {
  // The new value is ignored here; other configuration parameters do not concern the session.
  if (id == DCP_DEVICE_INDEX) STATE_SessionDeviceSelected();
}
