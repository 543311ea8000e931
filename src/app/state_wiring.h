// state_wiring.h: the table of calls the state library's command functions
// make upward, to the main window, its debug windows and the dialogs.
// GUI thread only.
#pragma once

struct STATE_CMD_SERVICES;

// The table as APP_InstallServices installs it.
const STATE_CMD_SERVICES* APP_StateCallServices();
