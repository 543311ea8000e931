// windowcmd_wiring.h: the service tables of the window, display, Show and
// plug-in commands below the windows. GUI thread only.
#pragma once

struct PLUGINCMD_SERVICES;
struct WINCMD_SERVICES;

// The tables as APP_InstallServices installs them.
const WINCMD_SERVICES* APP_WindowCommandServices();
const PLUGINCMD_SERVICES* APP_PluginCommandServices();
