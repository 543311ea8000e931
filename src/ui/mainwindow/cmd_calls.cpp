// cmd_calls.cpp: the table of calls the command handlers make on windows
// that live above the main window.
#include "ui/mainwindow/cmd_calls.h"

namespace {
const MWCMD_SERVICES _none = {};
const MWCMD_SERVICES* _services = &_none;
}  // namespace

void MWCMD_SetServices(const MWCMD_SERVICES* services) { _services = services ? services : &_none; }

const MWCMD_SERVICES* MWCMD_GetServices() { return _services; }
