// cmdstate_wiring.h: the service tables of the command library below the
// windows (the command frame, the run control, the documents and the
// program commands). GUI thread only.
#pragma once

struct CMDFRAME_SERVICES;
struct STATECMD_SERVICES;

// The tables as APP_InstallServices installs them.
const CMDFRAME_SERVICES* APP_CmdFrameServices();
const STATECMD_SERVICES* APP_StateCommandServices();
