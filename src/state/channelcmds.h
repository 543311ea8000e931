// channelcmds.h: the commands that configure what the target sends back
// through the probe (semihosting, the QVT channels and their search
// ranges, SWO and its speeds) and how instruction trace is taken (source,
// data-line delays, trace file), each over the command's current
// invocation; three of them hand their value to Edit.SysVar. The
// semihosting handler and the terminal window are reached through
// STATECMD_SERVICES.
// GUI thread only.
#pragma once

void STATE_SetSemihosting();
void STATE_ConfigSemihosting();
void STATE_SetQVT();
void STATE_AddQVTSearchRange();
void STATE_ProjectConfigSWO();
void STATE_ProjectSetSWO();
void STATE_ProjectSetTraceSource();
void STATE_ProjectSetMemZoneRunning();
void STATE_ProjectConfigDasm();
void STATE_ProjectSetTraceTiming();
void STATE_ProjectSetTraceFile();
