// proginfo_wiring.h: the service tables of the program information, the ELF
// reader, the expressions and the target-data cache. GUI thread only.
#pragma once

struct ELF_SERVICES;
struct PROGINFO_SERVICES;
struct EXPR_SERVICES;
struct DATAMGR_DEVICE_SERVICES;

// The tables as APP_InstallServices installs them.
const ELF_SERVICES* APP_ElfServices();
const EXPR_SERVICES* APP_ExprServices();
const DATAMGR_DEVICE_SERVICES* APP_DataMgrServices();
const PROGINFO_SERVICES* APP_ProgInfoServices();
