// project_wiring.h: the service tables of the commands, the script layer,
// the project, its session stores and the settings commands' hosts. GUI thread only.
#pragma once

#include "foundation/types.h"

struct SCR_SERVICES;
struct SCR_DEVICE_SERVICES;
struct SCR_SYSVAR_SERVICES;
struct CMD_SERVICES;
struct CMD_ECHO_SERVICES;
struct CMD_PRINT_SERVICES;
struct CMD_CONSOLE_SERVICES;
struct PROJECT_SERVICES;
struct PROJECT_TARGET_SERVICES;
struct SESSION_STORE_SERVICES;
struct CMDHOST_SERVICES;

// The tables as APP_InstallServices installs them.
const SCR_SERVICES* APP_ScriptServices();
const SCR_DEVICE_SERVICES* APP_ScriptDeviceServices();
const SCR_SYSVAR_SERVICES* APP_ScriptSysVarServices();
const CMD_SERVICES* APP_CommandServices();
const CMD_ECHO_SERVICES* APP_EchoServices();
const CMD_PRINT_SERVICES* APP_CmdPrintServices();
const CMD_CONSOLE_SERVICES* APP_CmdConsoleServices();
const SESSION_STORE_SERVICES* APP_SessionStoreServices();
const CMDHOST_SERVICES* APP_CmdHostServices();
const PROJECT_SERVICES* APP_ProjectServices();
const PROJECT_TARGET_SERVICES* APP_ProjectTargetServices();

// The fill and capacity of a sampling ring (0 power, 1 data) as a snapshot
// saves it; the progress host's sampleBuffer.
void APP_SampleBufferSize(int which, U64* fill, U64* capacity);
