// sessionstate.cpp: the debug session's own state.
#include "state/sessionstate.h"

CSessionState* CSessionState::Instance() {
  static CSessionState* state = new CSessionState();
  return state;
}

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
}

QList<QPointer<QObject>> CSessionState::TakeProgramOpenWaiters() {
  programOpenDue = false;
  QList<QPointer<QObject>> waiting;
  waiting.swap(programOpenInits);
  return waiting;
}
