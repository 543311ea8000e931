// cmd_statecalls.cpp: the main window's command slots whose work is in the
// state library: each calls its command function, so a console line, a
// project script and the socket reach the same work whether or not a
// window was made. Beside them the tables of the semihosting handler and
// of the snapshot dialog, which src/app fills and the state library's
// calls upward reach, and the main window's reactions to a changed system
// variable.
#include "foundation/app/appvars.h"
#include "state/channelcmds.h"
#include "state/memcmds.h"
#include "state/programcmds.h"
#include "state/settingcmds.h"
#include "state/snapshotcmds.h"
#include "state/sysvarcmds.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_snapshot.h"
#include "ui/mainwindow/mainwindow.h"

// The table of the semihosting handler, the terminal window and the script
// plug-in manager that the commands reach.
namespace {
const CMDHOST_SERVICES _noHosts = {};
const CMDHOST_SERVICES* _hosts = &_noHosts;
}  // namespace

void CMDHOST_SetServices(const CMDHOST_SERVICES* services) { _hosts = services ? services : &_noHosts; }
const CMDHOST_SERVICES* CMDHOST_GetServices() { return _hosts; }

// The table of the snapshot dialog and the register window's identifiers.
namespace {
const MWSNAP_SERVICES _noSnapServices = {};
const MWSNAP_SERVICES* _snapServices = &_noSnapServices;
}  // namespace

void MWSNAP_SetServices(const MWSNAP_SERVICES* services) { _snapServices = services ? services : &_noSnapServices; }
const MWSNAP_SERVICES* MWSNAP_GetServices() { return _snapServices; }

// ---- target memory, registers and the memory map ----------------------------------

void CMainWindow::OnActionTargetReadXTriggered(U8 size) { STATE_TargetReadX(size); }
void CMainWindow::OnActionTargetWriteXTriggered(U8 size) { STATE_TargetWriteX(size); }
void CMainWindow::OnActionTargetReadU64Triggered() { STATE_TargetReadX(8); }
void CMainWindow::OnActionTargetReadU32Triggered() { STATE_TargetReadX(4); }
void CMainWindow::OnActionTargetReadU16Triggered() { STATE_TargetReadX(2); }
void CMainWindow::OnActionTargetReadU8Triggered() { STATE_TargetReadX(1); }
void CMainWindow::OnActionTargetWriteU64Triggered() { STATE_TargetWriteX(8); }
void CMainWindow::OnActionTargetWriteU32Triggered() { STATE_TargetWriteX(4); }
void CMainWindow::OnActionTargetWriteU16Triggered() { STATE_TargetWriteX(2); }
void CMainWindow::OnActionTargetWriteU8Triggered() { STATE_TargetWriteX(1); }
void CMainWindow::OnActionTargetReadMemoryTriggered() { STATE_TargetReadMemory(); }
void CMainWindow::OnActionTargetFillMemoryTriggered() { STATE_TargetFillMemory(); }
void CMainWindow::OnActionTargetFillMemoryExTriggered() { STATE_TargetFillMemoryEx(); }
void CMainWindow::OnActionTargetSaveMemoryTriggered() { STATE_TargetSaveMemory(); }
void CMainWindow::OnActionTargetLoadMemoryTriggered() { STATE_TargetLoadMemory(); }
void CMainWindow::OnActionSetAccessWidthTriggered() { STATE_SetAccessWidth(); }
void CMainWindow::OnActionTargetPowerTriggered() { STATE_TargetPower(); }
void CMainWindow::OnActionTargetSetEndianessTriggered() { STATE_TargetSetEndianess(); }
int CMainWindow::SetRegisterByName(const char* name, U64 value) { return STATE_SetRegisterByName(name, value); }
void CMainWindow::OnActionTargetSetRegTriggered() { STATE_TargetSetReg(); }
void CMainWindow::OnActionTargetGetRegTriggered() { STATE_TargetGetReg(); }
void CMainWindow::OnActionRegisterGetAddrTriggered() { STATE_RegisterGetAddr(); }
void CMainWindow::OnActionTargetLoadMemoryMapTriggered() { STATE_TargetLoadMemoryMap(); }
void CMainWindow::OnActionTargetAddMemorySegmentTriggered() { STATE_TargetAddMemorySegment(); }

// ---- the program ------------------------------------------------------------------

void CMainWindow::OnActionExecDownloadTriggered() { STATE_ExecDownload(); }
void CMainWindow::OnActionExecAddCommandOnOpenTriggered() { STATE_ExecAddCommandOnOpen(); }

// ---- how the target is reached ------------------------------------------------------

void CMainWindow::OnActionSetDeviceTriggered() { STATE_SetDevice(); }
void CMainWindow::OnActionSetFlashLoaderTriggered() { STATE_SetFlashLoader(); }
void CMainWindow::OnActionSetVexoScriptTriggered() { STATE_SetVexoScript(); }
void CMainWindow::OnActionSetVexoLogFileTriggered() { STATE_SetVexoLogFile(); }
void CMainWindow::OnActionSetHostIFTriggered() { STATE_SetHostIF(); }
void CMainWindow::OnActionSetTargetIFTriggered() { STATE_SetTargetIF(); }
void CMainWindow::OnActionSetTIFSpeedTriggered() { STATE_SetTIFSpeed(); }
void CMainWindow::OnActionSetJTAGConfigTriggered() { STATE_SetJTAGConfig(); }

// ---- what the target sends back and how trace is taken ------------------------------

void CMainWindow::OnActionSetSemihostingTriggered() { STATE_SetSemihosting(); }
void CMainWindow::OnActionConfigSemihostingTriggered() { STATE_ConfigSemihosting(); }
void CMainWindow::OnActionSetQVTTriggered() { STATE_SetQVT(); }
void CMainWindow::OnActionAddQVTSearchRangeTriggered() { STATE_AddQVTSearchRange(); }
void CMainWindow::OnActionProjectConfigSWOTriggered() { STATE_ProjectConfigSWO(); }
void CMainWindow::OnActionProjectSetSWOTriggered() { STATE_ProjectSetSWO(); }
void CMainWindow::OnActionProjectSetTraceSourceTriggered() { STATE_ProjectSetTraceSource(); }
void CMainWindow::OnActionProjectSetMemZoneRunningTriggered() { STATE_ProjectSetMemZoneRunning(); }
void CMainWindow::OnActionProjectConfigDasmTriggered() { STATE_ProjectConfigDasm(); }
void CMainWindow::OnActionProjectSetTraceTimingTriggered() { STATE_ProjectSetTraceTiming(); }
void CMainWindow::OnActionProjectSetTraceFileTriggered() { STATE_ProjectSetTraceFile(); }

// ---- debug snapshots -----------------------------------------------------------------

void CMainWindow::OnActionDebugLoadSnapshotTriggered() { STATE_DebugLoadSnapshot(); }
void CMainWindow::OnActionDebugSaveSnapshotTriggered() { STATE_DebugSaveSnapshot(); }
bool CMainWindow::LookupSnapshotU32(I32 cmd, U64* address, U32* value) {
  return STATE_LookupSnapshotU32(cmd, address, value);
}
void CMainWindow::OnActionSnapshotSaveRegTriggered() { STATE_SnapshotSaveReg(); }
void CMainWindow::OnActionSnapshotSaveU32Triggered() { STATE_SnapshotSaveU32(); }
void CMainWindow::OnActionSnapshotReadRegTriggered() { STATE_SnapshotReadReg(); }
void CMainWindow::OnActionSnapshotReadU32Triggered() { STATE_SnapshotReadU32(); }
void CMainWindow::OnActionSnapshotLoadRegTriggered() { STATE_SnapshotLoadReg(); }
void CMainWindow::OnActionSnapshotLoadU32Triggered() { STATE_SnapshotLoadU32(); }

// ---- system variables and preferences ----------------------------------------------

void CMainWindow::OnActionEditSysVarTriggered() { STATE_EditSysVar(); }
void CMainWindow::OnActionEditPreferenceTriggered() { STATE_EditPreference(); }
void CMainWindow::OnActionElfGetExprValueTriggered() { STATE_ElfGetExprValue(); }
QString CMainWindow::GetUnknownMemZoneText(bool plain) { return STATE_UnknownMemZoneText(plain); }
void CMainWindow::CheckMemZoneRunning(bool recordAsError) { STATE_CheckMemZoneRunning(recordAsError); }
void CMainWindow::ResetSysVarsToDefaults() { STATE_ResetSysVarsToDefaults(); }
void CMainWindow::CheckTimestampFormatForTraceSource() { STATE_CheckTimestampFormatForTraceSource(); }

// The main window's reactions to a changed system variable; the other
// variables need nothing beyond their stored value here.
void CMainWindow::OnSysVarChanged(int id, I64 value) {
  CWindow::OnSysVarChanged(id, value);
  switch (id) {
    case VAR_ALLOW_BMA_EMULATION: OnSysVarBmaEmulationChanged(id, value); break;
    case VAR_BREAK_AT_THIS_SYMBOL: OnSysVarBreakAtThisSymbolChanged(id, value); break;
    case VAR_STARTUP_COMPLETION_POINT: OnSysVarStartupCompletionPointChanged(id, value); break;
    case VAR_MEM_ZONE_RUNNING: OnSysVarMemZoneRunningChanged(id, value); break;
    case VAR_RESET_MODE: OnSysVarResetModeChanged(int(value)); break;
    case VAR_TRACE_SOURCE: OnSysVarTraceSourceChanged(id, value); break;
    case VAR_TRACE_PORT_WIDTH: OnSysVarTracePortWidthChanged(id, value); break;
    case VAR_TRACE_PORT_DELAY_0:
    case VAR_TRACE_PORT_DELAY_1:
    case VAR_TRACE_PORT_DELAY_2:
    case VAR_TRACE_PORT_DELAY_3: OnSysVarTracePortDelayChanged(id, value); break;
    case VAR_TRACE_CORE_CLOCK: OnSysVarTraceCoreClockChanged(id, value); break;
    case VAR_TRACE_TIMESTAMPS_ENABLED: OnSysVarTraceTimestampsChanged(id, value); break;
    case VAR_TRACE_MAX_INST_CNT: OnSysVarTraceMaxInstCntChanged(id, value); break;
    case VAR_DASM_FLAGS: OnSysVarDasmFlagsChanged(id, value); break;
    case VAR_GDB_SERVER_TYPE: OnSysVarGdbServerTypeChanged(id, value); break;
    default: break;
  }
}
