// project_wiring.cpp: the command table, the project script and the project
// with its sessions and settings hosts, joined to the device and the windows.
#include "app/project_wiring.h"

#include <QGuiApplication>
#include <QMutexLocker>
#include <QPointer>

#include "app/plugin_wiring.h"
#include "app/wiring_shared.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "proginfo/proginfo.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/session.h"
#include "project/sysvar.h"
#include "script/scrservices.h"
#include "script/vxapi.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/framework/modelview.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "state/bpops.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semicfg.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/powermodel.h"

using namespace Wiring;

namespace {

// --- project script ------------------------------------------------------------------

U32 _ScriptAddrSize() { return _core.addrSize.load() == 8 ? 8 : 4; }

I32 _ScriptEventBody(U32 id, const void* paras, char* buf, U32 size) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->GetEventFunctionBody) return -1;
  return api->GetEventFunctionBody(id, static_cast<const CORE_SCRIPT_FUNC_PARAS*>(paras), buf, size);
}

const char* _ScriptColorName(int id) { return id >= 0 && id < COLOR_COUNT ? ColorTable[id].name : nullptr; }

bool _BpJobsPending() { return PendingBreakpointJobs > 0; }

// The user answers in a message box; while another box is open the answer
// is "no", and the script is asked again a while later. Without a screen
// nobody could answer: the script is stopped where the question would come,
// and the log says which one and why.
bool _AskStopScript(const QString& what, U32 seconds) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen") && !CMessageBox::ExecHook) {
    LOG_GuiError(QStringLiteral("%1 ran for %2 seconds without returning and was stopped (there is no screen to ask "
                                "on)").arg(what).arg(seconds));
    return true;
  }
  const QString text =
      QStringLiteral("%1 has been running for %2 seconds without returning.\n\nStop it?").arg(what).arg(seconds);
  return CMessageBox::Show(QStringLiteral("Script Running"), text, 0, QStringLiteral("question-48.png"),
                           QDialogButtonBox::Yes | QDialogButtonBox::No, 1, nullptr) == 1;
}

// The project shows the failed script's error (once per failure).
void _ReportScriptError() { CProject::Instance()->ReportScriptError(); }

const SCR_SERVICES _scriptServices = {
    _AppClosing,        // appClosing: the main window accepted its close
    _NowMs,             // nowMs: the monotonic clock
    nullptr,            // waitForEvents: Qt events except user input
    _ReportScriptError,  // reportScriptError: the project
    _ScriptAddrSize,    // addrSize: the configured core
    _ScriptEventBody,   // eventBody: the core plug-in
    _ScriptColorName,   // colorName: the widgets' colour table
    _BpJobsPending,     // bpJobsPending: the breakpoint operations' count
    _AskStopScript,     // askStopScript: the widgets' message box
};

bool _DevThreadRunning() {
  const CDevice* d = CDevice::Instance();
  return d && d->isRunning();
}
bool _DevHalted() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsHaltHandled();
}
bool _DevBackgroundAccess() {
  const CDevice* d = CDevice::Instance();
  return d && d->GetHWCapability(HW_CAP_BMA) != 0;
}
bool _DevConnectQueued() {
  CDevice* d = CDevice::Instance();
  return d && d->FindQueuedJob(JT_CONNECT, 0, 0) >= 0;
}
I64 _DevWaitForJob(JOB_TYPES type, bool processGuiEvents, int timeoutMs) {
  CDevice* d = CDevice::Instance();
  return d ? d->WaitForJobCompletionOrTO(type, processGuiEvents, timeoutMs) : 1;
}
bool _DevDeliverEvent(I32* code, I64* jobId) {
  DEVEVT_EVENT e;
  DEVEVT_PopEvent(&e);
  if (e.code == 0) return false;
  *code = e.code;
  *jobId = (e.code == DEVEVT_JOB_PROCESSED && e.word1) ? (I64)reinterpret_cast<const DEVICE_JOB*>(e.word1)->JobId : 0;
  DEVEVT_DispatchEvent(&e);
  return true;
}

const SCR_DEVICE_SERVICES _scriptDeviceServices = {
    _DevThreadRunning,      // threadRunning
    _IsConnected,           // connected
    _DevHalted,             // halted
    _DevBackgroundAccess,   // backgroundAccess
    _DevConnectQueued,      // connectQueued
    _DevWaitForJob,         // waitForJob
    _DevDeliverEvent,       // deliverEvent
};

// The system-variable store of the project layer; the script layer sees
// rows by id.
const char* _SysVarName(int id) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  return row ? row->name : nullptr;
}
SCR_SYSVAR_KIND _SysVarKind(int id) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  if (!row) return SCR_SYSVAR_NUMBER32;
  if (SYSVAR_IsStringType(row)) return SCR_SYSVAR_STRING;
  if (SYSVAR_IsU64OrStringListType(row)) return SCR_SYSVAR_LIST64;
  return SYSVAR_GetValueSize(row) == 8 ? SCR_SYSVAR_NUMBER64 : SCR_SYSVAR_NUMBER32;
}
bool _SysVarSetText(int id, const QString& text, bool persist) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  return row && SYSVAR_SetValueText(row, text.toUtf8().constData(), persist) == 0;
}
void _SysVarSetValue(int id, I64 value) { SYSVAR_SetValue(SYSVAR_GetByIndex(id), (U64)value); }
void _SysVarWriteRaw(int id, I64 value, int bytes) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  if (!row || SYSVAR_IsStringType(row)) return;
  APPVAR_Set(id, bytes == 8 ? value : (I64)(U32)value);
}
void _SysVarMark(int id, bool set) {
  if (set) SYSVAR_MarkExplicitlySet(id, 1);
}
QString _SysVarCurrentText(int id) { return SYSVAR_GetValueText(SYSVAR_GetByIndex(id)); }
I64 _SysVarCurrentValue(int id) { return APPVAR_Get(id); }

const SCR_SYSVAR_SERVICES _scriptSysVarServices = {
    _SysVarName,          // name
    _SysVarKind,          // kind
    _SysVarSetText,       // setValueText
    _SysVarSetValue,      // setValue
    _SysVarWriteRaw,      // writeRaw
    _SysVarMark,          // markExplicitlySet
    _SysVarCurrentText,   // currentText
    _SysVarCurrentValue,  // currentValue
    APP_EditPreference,   // editPreference
};

// The constant group that names a system variable's values; -1 when the
// name is no variable.
int _SysVarConstGroup(const QString& var) {
  const SYSVAR_INFO* row = SYSVAR_Find(var);
  return row ? (int)row->constGroup : -1;
}

// The main window keeps the enabled markers; before a command is refused
// they are recomputed from the device and project as they stand.
void _RefreshEnabledStates() {
  if (CMainWindow* main = FindMainWindow()) main->UpdateActions();
}

const CMD_SERVICES _commandServices = {
    VXAPI_GetApiFunc,       // apiFunc: the script layer's implementation of each command
    _RefreshEnabledStates,  // refreshEnabledStates: the main window's action rules
};

// The command layer prints into, and echoes through, the console window.
void _ConsolePrint(int consoleClass, const QString& text) { CConsoleWindow::Print(text, consoleClass); }
void _ConsoleDisabled(const QString& name) {
  if (CConsoleWindow* c = CConsoleWindow::Existing()) c->PrintCommandDisabled(name);
}
void _ConsoleTriggered(I32 id) {
  if (CConsoleWindow* c = CConsoleWindow::Existing()) c->CommandTriggered(id);
}
void _ConsolePerformed(I32 id) {
  if (CConsoleWindow* c = CConsoleWindow::Existing()) c->CommandPerformed(id);
}
const CMD_PRINT_SERVICES _cmdPrintServices = {_ConsolePrint};
const CMD_CONSOLE_SERVICES _cmdConsoleServices = {_ConsoleDisabled, _ConsoleTriggered, _ConsolePerformed};

const CMD_ECHO_SERVICES _echoServices = {
    VXAPI_EchoFindConst,        // findConst: the script constants
    VXAPI_EchoParseFrequency,   // parseFrequency: the frequency texts
    _SysVarConstGroup,          // sysVarConstGroup: the system-variable table
};

// --- project load checks: the device, the core plug-in and the program -------

// The open program's ELF header, under the program information's lock.
template <typename F>
int _WithElfHeader(F use) {
  QMutexLocker lock(&ProgramInfoMutex);
  const U8* header = CurElfFile && ELFAPI_IsFileValid(CurElfFile) ? ELFAPI_GetFileImage(CurElfFile) : nullptr;
  return header ? use(header) : -1;
}

U32 _PrjCoreId() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetCoreId() : 0;
}
QString _PrjDeviceName() {
  const CDevice* d = CDevice::Instance();
  return d ? QString::fromLatin1(d->GetConfig().DeviceName) : QString();
}
bool _PrjCorePluginReady() { return COREHOST_IsPluginInitialized() && COREHOST_IsCorePluginOK(); }
// The plug-in's ELF test answers 0 for a program that suits the core.
int _PrjElfExecutable() {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->CheckElfHeader) return 0;
  return _WithElfHeader([api](const U8* h) { return api->CheckElfHeader(52, h) == 0 ? 1 : 0; }) == 1 ? 1 : 0;
}
// The plug-in reports one byte order, the one the program's values are
// stored in (its first output is not a byte order); code is taken to be
// stored the same way.
int _PrjElfByteOrder(U32* data, U32* inst) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->ReadElfHeaderInfo) return -1;
  CP_U32 flags = 0, order = 0;
  if (_WithElfHeader([&](const U8* h) { return api->ReadElfHeaderInfo(52, h, &flags, &order); }) != 0) return -1;
  *data = *inst = order ? ENDIAN_BIG : ENDIAN_LITTLE;
  return 0;
}
void _PrjTargetEndianness(U32* data, U32* inst) {
  const CDevice* d = CDevice::Instance();
  *data = d ? (U32)d->GetDataEndian() : 0;
  *inst = d ? (U32)d->GetInstEndian() : 0;
}
int _PrjHostInterface() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetConfig().HostIF : 0;
}
int _PrjTargetInterface() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetConfig().TargetIF : 0;
}
U32 _PrjInterfaceSpeed() {
  const CDevice* d = CDevice::Instance();
  return d ? (U32)d->GetConfig().TIFSpeed : 0;
}
U32 _PrjDeviceCoreId(const QString& device) {
  U64 core = 0;
  const QByteArray name = device.toLatin1();
  return CDevice::GetDeviceInfo(name.constData(), &core) == 0 ? (U32)core : 0;
}

const PROJECT_TARGET_SERVICES _projectTargetServices = {
    _PrjCoreId,                   // coreId: the device
    _PrjDeviceName,               // deviceName
    _PrjCorePluginReady,          // corePluginReady: the core host
    PROJECT_ProgramOpen,          // programOpen: the program information
    _PrjElfExecutable,            // elfExecutable: the plug-in's ELF test
    _PrjElfByteOrder,             // elfByteOrder: the plug-in's byte-order query
    _PrjTargetEndianness,         // targetEndianness: the device
    PROJECT_ProgramHasSymbol,     // hasSymbol
    PROJECT_ProgramGhsProducers,  // ghsProducers
    PROJECT_ProgramSegments,      // segments
    _PrjHostInterface,            // hostInterface
    _PrjTargetInterface,          // targetInterface
    _PrjInterfaceSpeed,           // interfaceSpeed
    _PrjDeviceCoreId,             // deviceCoreId: the probe library's device list
};

void _HostSetConsoleLogFile(const QString& path) {
  if (CConsoleWindow* console = CConsoleWindow::Existing()) console->SetLogFile(path);
}

// Semihosting and the terminal: the handler and the window are made on
// first use.
void _HostSemihostEnable(bool on) {
  if (on) CSemiHost::Instance()->Start();
  else CSemiHost::Instance()->Stop();
}
void _HostSemihostSetSettings(const QString& text) {
  SEMICFG_Parse(text);
  SEMICFG_Validate();
}
void _HostRestartSemihosting() { CTerminalWindow::Instance()->RestartSemihosting(); }
void _HostRestartSWO() { CTerminalWindow::Instance()->RestartSWO(); }
void _HostSetTerminalLogFile(const QString& path) { CTerminalWindow::Instance()->SetLogFile(path); }

// The project settings commands' hosts: the console, the terminal, the
// semihosting handler, the script plug-in manager and the native plug-in
// host.
CMDHOST_SERVICES _CmdHostServices() {
  CMDHOST_SERVICES s = {
      _HostSemihostEnable,       // semihostEnable: the semihosting handler
      _HostSemihostSetSettings,  // semihostSetSettings: the semihosting settings
      _HostRestartSemihosting,   // restartSemihosting: the terminal window
      _HostRestartSWO,           // restartSWO: the terminal window
      _HostSetTerminalLogFile,   // setTerminalLogFile: the terminal window
      _HostSetConsoleLogFile,    // setConsoleLogFile: the console window
      nullptr,                   // the plug-in slots: filled below
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
  };
  APP_FillPluginHostCalls(&s);
  return s;
}
const CMDHOST_SERVICES _cmdHostServices = _CmdHostServices();

// --- the project -> the debug windows and dialogs -----------------------------------

// A call on every debug window of the main window's list, in list order;
// the main window itself is left out. With `deferHidden`, a list window
// that is not shown only notes the call (its Init), run when it is first
// shown; within a project load that has opened its program, a shown one
// waits for the load's end, which fills it for the program
// (ProgramFileOpened).
// No main window yet: no debug windows.
void _PrjForEachDebugWindow(void (CWindow::*call)(), bool deferHidden) {
  CMainWindow* main = FindMainWindow();
  if (!main) return;
  QList<QPointer<CWindow>> windows;
  for (CWindow* w : main->windows)
    if (w && w != main) windows.append(w);
  // A window may change the list, or close another, from its call.
  for (const QPointer<CWindow>& w : windows) {
    if (!w) continue;
    CModelViewWindow* list = qobject_cast<CModelViewWindow*>(w.data());
    if (deferHidden && list && !qobject_cast<CRegisterWindow*>(w.data())) {
      if (!list->IsVisible()) {
        if (list->pendingInit == 0) list->pendingInit = 1;
        continue;
      }
      if (CSessionState* session = STATE_Session(); session->programOpenDue) {
        const QPointer<QObject> waiting(w.data());
        if (!session->programOpenInits.contains(waiting)) session->programOpenInits.append(waiting);
        continue;
      }
    }
    ((*w).*call)();
  }
}
// The register windows rebuild their trees from the project's description
// files in Init; Clear empties them. A file added (the core's register set
// at every project load) fills no hidden list window (the global data, the
// functions, the source files, the code profile): each fills when first
// shown.
void _PrjInitWindows() { _PrjForEachDebugWindow(&CWindow::Init, true); }
void _PrjClearWindows() { _PrjForEachDebugWindow(&CWindow::Clear, false); }

QString _PrjAskSaveFilePath(const QString& title, const QString& dir, const QString& filter) {
  CMainWindow* main = FindMainWindow();
  return GUI_GetSaveFileName(main, main, title, dir, filter, false);
}

// The settings warning, unless another box is open; notifications that
// arrive meanwhile are delivered when it closes.
void _PrjShowWarning(const QString& title, const QString& text) {
  if (CMessageBox::BoxOpen) return;
  CMessageBox::Show(title, text, 0, QStringLiteral("document--exclamation.png"), QDialogButtonBox::Ok, 1, nullptr);
}

// The first register window's CPU group; a window that has not read the
// project's description files yet (they are read once the device is known)
// reads them first, so that a listed CPU file is not added twice.
bool _PrjHasCpuRegisterSet() {
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  if (!w) return true;
  if (w->Model()->TopLevelGroups().isEmpty() && !CRegisterWindow::GetProjectSvdFiles().isEmpty()) w->Init();
  return w->HasCpuRegisterSet();
}

const PROJECT_SERVICES _projectServices = {
    _PrjInitWindows,      // initWindows: the register windows' Init
    _PrjClearWindows,     // clearWindows: every debug window's Clear
    _PrjAskSaveFilePath,  // askSaveFilePath: the save dialog
    _PrjShowWarning,      // showWarning: the program's message box
    _PrjHasCpuRegisterSet,  // hasCpuRegisterSet: the first register window
    CRegisterWindow::GetDefaultCpuSvdFilePath,  // defaultCpuSvdFilePath: the core plug-in's file
    APP_RtosPluginLoaded, // rtosPluginLoaded: the script manager and the native host
    WARNDLG_RunProjectDiagnostics,  // runDiagnosticsDialog: the diagnostics dialog
};

// Debug snapshots save and load the sampling rings: 0 power, 1 data.
// A ring never sized saves as an unused buffer (no record size), which a
// load accepts; loads always go into the rings.
FIFO_BUFFER* _SampleFifo(int which) {
  FIFO_BUFFER* b = which == SESSION_POWER_SAMPLES ? &PowerSampleRing
                  : which == SESSION_DATA_SAMPLES ? &DSAMP_Store
                                                  : nullptr;
  static FIFO_BUFFER unused = {};
  if (b && !b->block && !SESSION_IsLoading()) {
    unused = FIFO_BUFFER{};
    return &unused;
  }
  return b;
}
const SESSION_STORE_SERVICES _sessionStores = {_SampleFifo};

void _SampleBufferSize(int which, U64* fill, U64* capacity) {
  const FIFO_BUFFER* b = _SampleFifo(which);
  if (fill) *fill = b ? b->total : 0;
  if (capacity) *capacity = b && b->block ? b->capacity : 0;
}

}  // namespace

const SCR_SERVICES* APP_ScriptServices() { return &_scriptServices; }
const SCR_DEVICE_SERVICES* APP_ScriptDeviceServices() { return &_scriptDeviceServices; }
const SCR_SYSVAR_SERVICES* APP_ScriptSysVarServices() { return &_scriptSysVarServices; }
const CMD_SERVICES* APP_CommandServices() { return &_commandServices; }
const CMD_ECHO_SERVICES* APP_EchoServices() { return &_echoServices; }
const CMD_PRINT_SERVICES* APP_CmdPrintServices() { return &_cmdPrintServices; }
const CMD_CONSOLE_SERVICES* APP_CmdConsoleServices() { return &_cmdConsoleServices; }
const SESSION_STORE_SERVICES* APP_SessionStoreServices() { return &_sessionStores; }
const CMDHOST_SERVICES* APP_CmdHostServices() { return &_cmdHostServices; }
const PROJECT_SERVICES* APP_ProjectServices() { return &_projectServices; }
const PROJECT_TARGET_SERVICES* APP_ProjectTargetServices() { return &_projectTargetServices; }

void APP_SampleBufferSize(int which, U64* fill, U64* capacity) { _SampleBufferSize(which, fill, capacity); }
