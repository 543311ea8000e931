// statecmds.cpp: the installed table of the calls the commands below the
// windows make upward.
#include "state/statecmds.h"

namespace {

const STATECMD_SERVICES _noStateCmdServices = {};
const STATECMD_SERVICES* _stateCmdServices = &_noStateCmdServices;

}  // namespace

void STATECMD_SetServices(const STATECMD_SERVICES* services) {
  _stateCmdServices = services ? services : &_noStateCmdServices;
}
const STATECMD_SERVICES* STATECMD_GetServices() { return _stateCmdServices; }

bool STATECMD_ShuttingDown() {
  const STATECMD_SERVICES* s = _stateCmdServices;
  return s->shuttingDown && s->shuttingDown();
}
