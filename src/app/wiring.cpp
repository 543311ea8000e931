// wiring.cpp: installs the service tables of the lower modules, which the
// wiring files of src/app fill. Where a service's owner does not exist yet,
// the slot stays null ("none"); the owner's arrival fills it there.
//
// Which file fills which table:
//   foundation_wiring.cpp  APP_SERVICES, LOG_SERVICES, FINDER_SERVICES, STR_VALUE_SERVICES,
//                          SRCTXT_HOST
//   proginfo_wiring.cpp    ELF_SERVICES, EXPR_SERVICES, DATAMGR_DEVICE_SERVICES, PROGINFO_SERVICES
//   device_wiring.cpp      DEVICE_SERVICES, PROBELIB_SERVICES, PROBEAPI_SERVICES, GDB_SERVICES,
//                          DEVEVT_SERVICES, DEVSNAP_SERVICES, the slots of DEVCORE_SERVICES, the
//                          host interface's listener
//   core_wiring.cpp        CORE_SERVICES, CALLSTACK_SERVICES, INSTCACHE_SERVICES, CallGraph::HOOKS
//   project_wiring.cpp     SCR_SERVICES, SCR_DEVICE_SERVICES, SCR_SYSVAR_SERVICES, CMD_SERVICES,
//                          CMD_ECHO_SERVICES, CMD_PRINT_SERVICES, CMD_CONSOLE_SERVICES,
//                          SESSION_STORE_SERVICES (and the progress host's sampleBuffer),
//                          CMDHOST_SERVICES, PROJECT_SERVICES, PROJECT_TARGET_SERVICES
//   windows_wiring.cpp     TRACE_SERVICES, BP_SERVICES, CODE_SERVICES, CMDCODE_SERVICES,
//                          TRACEWIN_SERVICES, TLPLOT_SERVICES, TLWINDOW_SERVICES
//   mainwindow_wiring.cpp  DOCCMD_SERVICES, MW_PEER_CALLS (the plug-in calls), DLGS_SERVICES,
//                          MWSNAP_SERVICES, EXPORTCMD_SERVICES, CMainWindow::FindSymbolHook
//   search_wiring.cpp      SEARCH_SERVICES
//   plugin_wiring.cpp      MW_WINDOW_MAKERS, TIMELINE_SERVICES, the disassembly provider, the
//                          plug-in slots of MW_PEER_CALLS and CMDHOST_SERVICES
//   wiring.cpp             MW_CORE_SERVICES and the installed DEVCORE_SERVICES, which follow
//                          the core plug-in; WIDGETS_SERVICES (the window framework's
//                          answers and the sampling windows' export names); the single
//                          callbacks (the core plug-ins' and the ELF reader's log, the
//                          instruction trace store's reports, the timeline engine's log, the
//                          memory map's messages); the start-up steps that fill no table
//   cmdstate_wiring.cpp    CMDFRAME_SERVICES, STATECMD_SERVICES (the calls of the command
//                          functions below the windows up to the windows and dialogs)
//   windowcmd_wiring.cpp   WINCMD_SERVICES, PLUGINCMD_SERVICES (the window, display, Show
//                          and plug-in commands below the windows)
//   wiring_shared.cpp      no table: the core's facts and the helpers several files call
#include "app/wiring.h"

#include "app/cmdstate_wiring.h"
#include "app/core_wiring.h"
#include "app/device_wiring.h"
#include "app/foundation_wiring.h"
#include "app/mainwindow_wiring.h"
#include "app/plugin_wiring.h"
#include "app/proginfo_wiring.h"
#include "app/project_wiring.h"
#include "app/search_wiring.h"
#include "app/windowcmd_wiring.h"
#include "app/windows_wiring.h"
#include "app/wiring_shared.h"

#include <vector>

#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callgraph.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "device/devcore.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "device/memmap.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_services.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/data/progress.h"
#include "foundation/files/filefinder.h"
#include "foundation/text/valuetext.h"
#include "proginfo/dataload.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "project/prjservices.h"
#include "project/session.h"
#include "project/snapshothost.h"
#include "script/scrservices.h"
#include "state/cmdframe.h"
#include "state/documentcmds.h"
#include "state/regtree.h"
#include "state/statecmds.h"
#include "state/sessionstate.h"
#include "trace/itrace.h"
#include "trace/services.h"
#include "ui/dialogs/dialogs_hooks.h"
#include "ui/framework/framework.h"
#include "state/runcmds.h"
#include "state/exportcmds.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_snapshot.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/widgets_hooks.h"
#include "state/bpservices.h"
#include "state/bpstore.h"
#include "state/plugincmds.h"
#include "state/windowcmds.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/search/search_hooks.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/tl_engine.h"
#include "ui/windows/timeline/tlplot_hooks.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tltime.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/trace_hooks.h"

using namespace Wiring;

namespace {

// The session's register tree loads the project's SVD files.
const STATE_REG_SERVICES _stateRegServices = {_ProjectSvdFiles};

// The memory map model's messages reach the log where an output takes them.
void _MemMapMessage(const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); }

// The device's core services follow the plug-in loaded.
DEVCORE_SERVICES _deviceCore;
void _InstallDeviceCore() {
  _deviceCore = APP_MakeDeviceCoreServices();
  DEVCORE_SetServices(&_deviceCore);
}

// The main window chose, reconfigured or dropped the core plug-in.
void _CorePluginChanged() {
  _TakeCoreFacts();
  _InstallDeviceCore();
}
const MW_CORE_SERVICES _mwCoreServices = {_CorePluginChanged};

}  // namespace

void APP_InstallServices() {
  APP_SetServices(APP_AppServices());
  LOG_SetServices(APP_LogServices());
  FINDER_SetServices(APP_FinderServices());
  STR_SetValueServices(APP_ValueServices());
  _TakeCoreFacts();
  ELF_SetServices(APP_ElfServices());
  CORE_SetServices(APP_CoreServices());
  // The core plug-ins log only to outputs that are switched on.
  COREHOST_SetLogSink([](const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); });
  EXPR_SetServices(APP_ExprServices());
  DATAMGR_SetServices(APP_DataMgrServices());
  APP_DataCacheListener();
  DEVEVT_SetServices(APP_DevEvtServices());
  PROGINFO_SetServices(APP_ProgInfoServices());
  SRCTXT_SetHost(APP_SourceTextHost());
  FINDER_SetProgramInfoQueries(ELF_GetFileNo, ELF_GetFilePath);
  ELFAPI_SetLogCallback(LOG_ElfReaderCallback);
  {
    // The framework's answers; the sample tables' export proposes the
    // sampling windows' file names.
    static WIDGETS_SERVICES widgets = *FRAMEWORK_WidgetsServices();
    widgets.sampleExportName = [](bool power) { return power ? POWER_GetDefaultExportFileName() : DSAMP_GetExportFileName(); };
    WIDGETS_SetServices(&widgets);
  }
  SESSION_SetStoreServices(APP_SessionStoreServices());
  PROGRESS_Host.sampleBuffer = APP_SampleBufferSize;
  // The data-file loader reports its progress in the status bar.
  VxFile::CFileWorker::SetProgressSink(STATUSBAR_GetFileWorkerProgress());
  DEVICE_SetServices(APP_DeviceServices());
  PROBELIB_SetServices(APP_ProbeLibServices());
  PROBEAPI_SetServices(APP_ProbeApiServices());
  GDB_SetServices(APP_GdbServices());
  APP_AddHostIfListener();
  SCR_SetServices(APP_ScriptServices());
  SCR_SetDeviceServices(APP_ScriptDeviceServices());
  SCR_SetSysVarServices(APP_ScriptSysVarServices());
  CMD_SetServices(APP_CommandServices());
  CMD_SetEchoServices(APP_EchoServices());
  CMD_SetPrintServices(APP_CmdPrintServices());
  CMD_SetConsoleServices(APP_CmdConsoleServices());
  TRACE_SetServices(APP_TraceServices());
  _InstallDeviceCore();
  CALLSTACK_SetServices(APP_CallStackServices());
  INSTCACHE_SetServices(APP_InstCacheServices());
  CallGraph::SetHooks(APP_CallGraphHooks());
  DEVSNAP_SetServices(APP_SnapshotServices());
  BP_SetServices(APP_BpServices());
  // The session's breakpoint store joins the device's listeners before any
  // window does, so a window reads it once it has followed an event.
  CBreakpointState::Instance();
  // So does the session's state: what the device reports of the session
  // is there for the commands whether or not a window exists.
  STATE_Session();
  // The program's code profile model comes before any counter store: it
  // makes the profile's four stores, which snapshots find in slots 0 to 3.
  if (!CCodeProfileDataModel::ProgramModel()) new CCodeProfileDataModel(nullptr);
  CODE_SetServices(APP_CodeServices());
  CMDCODE_SetServices(APP_CmdCodeServices());
  CMDFRAME_SetServices(APP_CmdFrameServices());
  STATECMD_SetServices(APP_StateCommandServices());
  CMainWindow::FindSymbolHook = APP_MainFindSymbol;
  CMainWindow::SelectHeaderBarHook = APP_MainSelectHeaderBar;
  CMainWindow::InstructionAlignmentHook = APP_MainInstructionAlignment;
  MW_SetCoreServices(&_mwCoreServices);
  DOCCMD_SetServices(APP_DocServices());
  MW_SetPeerCalls(APP_PeerCalls());
  MW_SetWindowMakers(APP_PluginWindowMakers());
  APP_InstallDasmProvider();
  CRegisterTreeState::TaskContextHook = APP_RtosTaskContext;
  STATE_SetRegServices(&_stateRegServices);
  DLGS_SetServices(APP_DialogServices());
  MWSNAP_SetServices(APP_MwSnapServices());
  EXPORTCMD_SetServices(APP_MwExportServices());
  // The instruction trace store reports through the log and the timeline's
  // engine logs to the outputs switched on, whether or not their windows
  // were ever made.
  ITRACE_SetReportCallback(ITVIEW_ReportStoreMessage);
  TL_SetLogCallback([](const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); });
  TRACEWIN_SetServices(APP_TraceWinServices());
  TLPLOT_SetServices(APP_TlPlotServices());
  TLWINDOW_SetServices(APP_TlWindowServices());
  SEARCH_SetServices(APP_SearchServices());
  TIMELINE_SetServices(APP_TimelineServices());
  // The shared time references start with room for four, compared signed.
  if (!TL_TimeRefs.items) TL_CreateTimeRefs(4, true);
  CMDHOST_SetServices(APP_CmdHostServices());
  PROJECT_SetServices(APP_ProjectServices());
  SESSION_SetHost(SESSION_DeviceSnapshotHost());
  PROJECT_SetTargetServices(APP_ProjectTargetServices());
  WINCMD_SetServices(APP_WindowCommandServices());
  PLUGINCMD_SetServices(APP_PluginCommandServices());
  // The memory map model starts empty once; the memory usage window takes
  // it over when it is made.
  static bool memMapReady = false;
  if (!memMapReady) {
    MEMMAP_Init(_MemMapMessage);
    memMapReady = true;
  }
}

std::vector<APP_SERVICE_TABLE> APP_InstalledServiceTables() {
#define APP_TABLE(TYPE, OBJECT) APP_SERVICE_TABLE{#TYPE, &(OBJECT), sizeof(TYPE)}
  return {
      APP_TABLE(APP_SERVICES, *APP_AppServices()),
      APP_TABLE(LOG_SERVICES, *APP_LogServices()),
      APP_TABLE(FINDER_SERVICES, *APP_FinderServices()),
      APP_TABLE(STR_VALUE_SERVICES, *APP_ValueServices()),
      APP_TABLE(SRCTXT_HOST, *APP_SourceTextHost()),
      APP_TABLE(ELF_SERVICES, *APP_ElfServices()),
      APP_TABLE(CORE_SERVICES, *APP_CoreServices()),
      APP_TABLE(EXPR_SERVICES, *APP_ExprServices()),
      APP_TABLE(DATAMGR_DEVICE_SERVICES, *APP_DataMgrServices()),
      APP_TABLE(DEVEVT_SERVICES, *APP_DevEvtServices()),
      APP_TABLE(PROGINFO_SERVICES, *APP_ProgInfoServices()),
      APP_TABLE(DEVICE_SERVICES, *APP_DeviceServices()),
      APP_TABLE(PROBELIB_SERVICES, *APP_ProbeLibServices()),
      APP_TABLE(PROBEAPI_SERVICES, *APP_ProbeApiServices()),
      APP_TABLE(GDB_SERVICES, *APP_GdbServices()),
      APP_TABLE(SCR_SERVICES, *APP_ScriptServices()),
      APP_TABLE(SCR_DEVICE_SERVICES, *APP_ScriptDeviceServices()),
      APP_TABLE(SCR_SYSVAR_SERVICES, *APP_ScriptSysVarServices()),
      APP_TABLE(CMD_SERVICES, *APP_CommandServices()),
      APP_TABLE(CMD_ECHO_SERVICES, *APP_EchoServices()),
      APP_TABLE(TRACE_SERVICES, *APP_TraceServices()),
      APP_TABLE(DEVCORE_SERVICES, _deviceCore),
      APP_TABLE(CALLSTACK_SERVICES, *APP_CallStackServices()),
      APP_TABLE(DEVSNAP_SERVICES, *APP_SnapshotServices()),
      APP_TABLE(BP_SERVICES, *APP_BpServices()),
      APP_TABLE(CODE_SERVICES, *APP_CodeServices()),
      APP_TABLE(CMDCODE_SERVICES, *APP_CmdCodeServices()),
      APP_TABLE(CMDFRAME_SERVICES, *APP_CmdFrameServices()),
      APP_TABLE(STATECMD_SERVICES, *APP_StateCommandServices()),
      APP_TABLE(MW_CORE_SERVICES, _mwCoreServices),
      APP_TABLE(DOCCMD_SERVICES, *APP_DocServices()),
      APP_TABLE(MW_PEER_CALLS, MW_GetPeerCalls()),
      APP_TABLE(DLGS_SERVICES, *DLGS_GetServices()),
      APP_TABLE(MWSNAP_SERVICES, *APP_MwSnapServices()),
      APP_TABLE(EXPORTCMD_SERVICES, *APP_MwExportServices()),
      APP_TABLE(TRACEWIN_SERVICES, *APP_TraceWinServices()),
      APP_TABLE(TLPLOT_SERVICES, *APP_TlPlotServices()),
      APP_TABLE(TLWINDOW_SERVICES, *APP_TlWindowServices()),
      APP_TABLE(SEARCH_SERVICES, *APP_SearchServices()),
      APP_TABLE(TIMELINE_SERVICES, *APP_TimelineServices()),
      APP_TABLE(CMDHOST_SERVICES, *APP_CmdHostServices()),
      APP_TABLE(PROJECT_SERVICES, *APP_ProjectServices()),
      APP_TABLE(PROJECT_TARGET_SERVICES, *APP_ProjectTargetServices()),
      APP_TABLE(SESSION_HOST_CALLBACKS, *SESSION_DeviceSnapshotHost()),
      APP_TABLE(MW_WINDOW_CALLS, MW_GetWindowCalls()),
      APP_TABLE(MW_WINDOW_MAKERS, MW_GetWindowMakers()),
      APP_TABLE(WIDGETS_SERVICES, *WIDGETS_GetServices()),
      APP_TABLE(SESSION_STORE_SERVICES, *APP_SessionStoreServices()),
      APP_TABLE(INSTCACHE_SERVICES, *APP_InstCacheServices()),
      APP_TABLE(CMD_PRINT_SERVICES, *APP_CmdPrintServices()),
      APP_TABLE(CMD_CONSOLE_SERVICES, *APP_CmdConsoleServices()),
      APP_SERVICE_TABLE{"HOOKS", APP_CallGraphHooks(), sizeof(CallGraph::HOOKS)},
      APP_TABLE(WINCMD_SERVICES, *APP_WindowCommandServices()),
      APP_TABLE(PLUGINCMD_SERVICES, *APP_PluginCommandServices()),
  };
#undef APP_TABLE
}

void APP_SelectProbeBackend() {
  const CDevice* d = CDevice::Instance();
  if (!d || d->IsConnected()) return;
  const DEV_CONFIG c = d->GetConfig();
  GDB_ServerType = (I32)APPVAR_Get(VAR_GDB_SERVER_TYPE);
  if (c.HostIF == HOST_IF_GDB_SERVER) {
    GDB_SetServerAddress(c.GdbServerHostName);
    ActiveProbeBackend.store(&GDB_BackendOps);
  } else {
    ActiveProbeBackend.store(&VexoProbeBackend);
  }
}

I32 APP_InitCorePlugin(const CORE_PLUGIN_CONFIG* config) {
  const I32 rc = COREHOST_InitPlugin(config);
  _TakeCoreFacts();
  _InstallDeviceCore();
  return rc;
}

I32 APP_ReconfigureCorePlugin() {
  const I32 rc = COREHOST_ReconfigurePlugin();
  _TakeCoreFacts();
  _InstallDeviceCore();
  return rc;
}

I32 APP_DeinitCorePlugin() {
  const I32 rc = COREHOST_DeinitPlugin();
  _TakeCoreFacts();
  _InstallDeviceCore();
  return rc;
}
