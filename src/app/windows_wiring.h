// windows_wiring.h: the service tables of the breakpoint, code, trace and
// timeline windows, the step commands and the trace stores. GUI thread only.
#pragma once

struct BP_SERVICES;
struct CODE_SERVICES;
struct CMDCODE_SERVICES;
struct TRACE_SERVICES;
struct TRACEWIN_SERVICES;
struct TLPLOT_SERVICES;
struct TLWINDOW_SERVICES;

// The tables as APP_InstallServices installs them.
const TRACE_SERVICES* APP_TraceServices();
const BP_SERVICES* APP_BpServices();
const CODE_SERVICES* APP_CodeServices();
const CMDCODE_SERVICES* APP_CmdCodeServices();
const TRACEWIN_SERVICES* APP_TraceWinServices();
const TLPLOT_SERVICES* APP_TlPlotServices();
const TLWINDOW_SERVICES* APP_TlWindowServices();
