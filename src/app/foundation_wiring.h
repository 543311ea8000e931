// foundation_wiring.h: the foundation's service tables and the source-text
// highlighter's host, as the wiring installs them. GUI thread only.
#pragma once

struct APP_SERVICES;
struct LOG_SERVICES;
struct FINDER_SERVICES;
struct STR_VALUE_SERVICES;
struct SRCTXT_HOST;

// The tables as APP_InstallServices installs them.
const APP_SERVICES* APP_AppServices();
const LOG_SERVICES* APP_LogServices();
const FINDER_SERVICES* APP_FinderServices();
const STR_VALUE_SERVICES* APP_ValueServices();
const SRCTXT_HOST* APP_SourceTextHost();
