// plugin_wiring.h: the script plug-in manager's calls for the main window
// and the project commands. GUI thread only.
#pragma once

#include <QStringList>

struct CMDHOST_SERVICES;
struct MW_PEER_CALLS;

struct BP_RTOS_TASK;
struct MW_WINDOW_MAKERS;
template <typename T> class QList;

// The plug-in windows for the main window's window kinds.
const MW_WINDOW_MAKERS* APP_PluginWindowMakers();
// The RTOS window's answers for the lower layers: the task whose context is
// shown (0 none), back to the CPU's own context, and the task list.
int APP_RtosTaskContext();
// An RTOS awareness plug-in, script or native, is loaded.
bool APP_RtosPluginLoaded();
void APP_ResetRtosTask();
bool APP_RtosTasks(QList<BP_RTOS_TASK>* tasks, int* currentRow);
// The loaded disassembly plug-ins' paths, in the order they are asked.
QStringList APP_DasmPlugins();
// The disassembly plug-ins as the core support host's helpers.
void APP_InstallDasmProvider();

// The plug-ins' task-switch answers for the timeline.
struct TIMELINE_SERVICES;
const TIMELINE_SERVICES* APP_TimelineServices();

// Fills the plug-in slots of the main window's peer calls and of the
// project commands' hosts.
void APP_FillPluginPeerCalls(MW_PEER_CALLS* calls);
void APP_FillPluginHostCalls(CMDHOST_SERVICES* hosts);
