// device_wiring.cpp: the target connection's tables: the device, the probe
// library and API, the GDB back-end, the events, the core bridge and the snapshots.
#include "app/device_wiring.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/plugin_wiring.h"
#include "app/wiring.h"
#include "app/wiring_shared.h"
#include "commands/automation.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "device/devcore.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/devsnap.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "elf/parser/elf_api.h"
#include "expr/datamgr.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/session.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "state/dsampexprs.h"
#include "state/regnames.h"
#include "state/sessionstate.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/terminalwindow.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampwindow.h"

using namespace Wiring;

namespace {

// GDB servers name registers as the CPU register set does (floating-point
// and double views included); the register's core indexes map the parts.
// Runs on the device thread: only the published table is read.
int _FindGdbRegister(const char* name, I32* regId, I32* indexCount, I32 indexes[8]) {
  if (!name || !regId || !indexCount || !indexes) return -1;
  const std::shared_ptr<const CCoreRegisterNames> t = REGNAMES_Current();
  const REG_CORE_NAME* r = t ? t->Find(name) : nullptr;
  // GDB calls RISC-V's x8 by its frame-pointer name; the CPU set by s0.
  if (!r && t && strcmp(name, "fp") == 0) r = t->Find("s0");
  if (!r) return -1;
  *regId = I32(r->id);
  *indexCount = I32(r->indexCount);
  for (I32 i = 0; i < *indexCount; ++i) indexes[i] = I32(r->indexes[i]);
  return 0;
}

// The device's system variables, read from the one store.
I64 _DeviceSysVar(DEVICE_SYSVARS which) {
  switch (which) {
    case DSV_INITIAL_PROGRAM_OP_COMPLETE: return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE);
    case DSV_STARTUP_COMPLETION_PC: return APPVAR_Get(VAR_STARTUP_COMPLETION_PC);
    case DSV_BREAK_AT_THIS_PC: return APPVAR_Get(VAR_BREAK_AT_THIS_PC);
    case DSV_BREAKPOINT_TYPE: return APPVAR_Get(VAR_BREAKPOINT_TYPE);
    case DSV_TRACE_SOURCE: return APPVAR_Get(VAR_TRACE_SOURCE);
    case DSV_CONTEXT_AWARE_STEPPING: return APPVAR_Get(VAR_CONTEXT_AWARE_STEPPING);
    case DSV_TARGET_POWER_ON: return APPVAR_Get(VAR_TARGET_POWER_ON);
    case DSV_ACCESS_WIDTH: return APPVAR_Get(VAR_ACCESS_WIDTH);
    case DSV_CONNECTED: return APPVAR_Get(VAR_CONNECTED);
    case DSV_STARTUP_COMPLETE: return APPVAR_Get(VAR_STARTUP_COMPLETE);
    case DSV_TRACE_PORT_WIDTH: return APPVAR_Get(VAR_TRACE_PORT_WIDTH);
    case DSV_TRACE_PORT_DELAY_0: return APPVAR_Get(VAR_TRACE_PORT_DELAY_0);
    case DSV_TRACE_PORT_DELAY_1: return APPVAR_Get(VAR_TRACE_PORT_DELAY_1);
    case DSV_TRACE_PORT_DELAY_2: return APPVAR_Get(VAR_TRACE_PORT_DELAY_2);
    case DSV_TRACE_PORT_DELAY_3: return APPVAR_Get(VAR_TRACE_PORT_DELAY_3);
    case DSV_TRACE_TIMESTAMPS: return APPVAR_Get(VAR_TRACE_TIMESTAMPS_ENABLED);
    case DSV_QVT_ENABLED: return APPVAR_Get(VAR_QVT_ENABLED);
    case DSV_COUNT: break;
  }
  return 0;
}

I32 _DevicePcRegIndex() { return _core.ready ? _core.pcIndex.load() : -1; }

// A probe-library error, raised on any thread, shown on the GUI thread in a
// box that blocks nothing; without a GUI the device layer's log line stays.
void _ShowProbeError(const char* title, const char* text) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return;
  const QString t = QString::fromUtf8(title), m = QString::fromUtf8(text);
  QMetaObject::invokeMethod(app, [t, m] {
    auto* box = new QMessageBox(QMessageBox::Critical, t, m, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
  }, Qt::QueuedConnection);
}

const PROBELIB_SERVICES _probeLibServices = {
    _ShowProbeError,   // showError: a box on the GUI thread
};

const DEVICE_SERVICES _deviceServices = {
    _NowMs,              // nowMs: the monotonic clock
    _DeviceSysVar,       // sysVar: the system-variable store
    _DevicePcRegIndex,   // pcRegIndex: the configured core's PC
};

// --- target connection <-> core support ---------------------------------------------

bool _CoreModuleReady() { return _core.ready; }
I32 _ProbeIndexOf(U32 coreIndex) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->GetProbeRegIndex) return -1;
  const CP_I32 r = api->GetProbeRegIndex(coreIndex);
  return r < 0 ? -1 : r;
}
I32 _PcProbeIndex() { return _core.ready ? _ProbeIndexOf((U32)_core.pcIndex.load()) : -1; }
I32 _SpProbeIndex() { return _core.ready ? _ProbeIndexOf((U32)_core.spIndex.load()) : -1; }
U32 _CoreInstAlign() { return _core.instAlign ? _core.instAlign.load() : 2; }
U32 _CoreAddrSize() { return _core.addrSize; }
const U32* _RegIndexMap(U32* count) {
  const COREHOST_REG_ARRAYS* r = COREHOST_GetRegArrays();
  if (!r) return nullptr;
  *count = r->Count;
  return r->IndexMap;
}
I32 _CoreReadRegs(U32 n, const U32* regs, U32 size, U64* values, U8* status) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  return api->ReadRegs ? api->ReadRegs(n, regs, size, values, status) : -1;
}
I32 _CoreWriteRegs(U32 n, const U32* regs, U32 size, const U64* values, U8* status) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  return api->WriteRegs ? api->WriteRegs(n, regs, size, values, status) : -1;
}
I32 _CoreReadSysReg(const char* name, U32 size, U64* value) {
  return COREHOST_GetPluginApi()->ReadSysReg(name, size, value);
}
I32 _CoreWriteSysReg(const char* name, U32 size, U64* value) {
  return COREHOST_GetPluginApi()->WriteSysReg(name, size, value);
}
I32 _CoreAnalyzeInst(U64 addr, DEVCORE_INST* out) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->AnalyzeInst) return -1;
  INST_INFO info;
  memset(&info, 0, sizeof info);
  if (api->AnalyzeInst(0, addr, &info) != 0) return -1;
  out->Length = info.Length;
  out->Flags = info.Flags;
  out->StackDelta = info.StackDelta;
  return 0;
}
// The instruction cache's code ranges; the cache lives on the GUI thread,
// so another thread's question finds none.
bool _InCodeRange(U64 addr) {
  if (QThread::currentThreadId() != APP_GuiThreadId) return false;
  for (const CAddrRange& r : INSTCACHE_GetCodeRanges())
    if (addr >= r.start && addr < r.End()) return true;
  return false;
}
I32 _CoreBPImplFlags(U64 addr) { return COREHOST_GetPluginApi()->GetBPImplFlags(0, addr); }
I32 _CoreSetVectorCatch(U32 mask) { return COREHOST_GetPluginApi()->SetVectorCatch(mask); }

// Semihosting: the plug-in recognises the trap and stores the result.
I32 _CoreCheckSemihostingHalt(U64 pc, U64* op, U64* arg) {
  return COREHOST_GetPluginApi()->CheckSemihostingHalt(pc, op, arg);
}
I32 _CoreSemihostingDone(U64 result) { return COREHOST_GetPluginApi()->OnSemihostingDone(result); }

// Where a plug-in lacks an entry, the device's slot stays null ("missing").
DEVCORE_SERVICES _DeviceCoreServices() {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  DEVCORE_SERVICES s{};
  s.ready = _CoreModuleReady;
  s.instAlign = _CoreInstAlign;
  s.addrSize = _CoreAddrSize;
  s.pcProbeIndex = _PcProbeIndex;
  s.spProbeIndex = _SpProbeIndex;
  s.regIndexMap = _RegIndexMap;
  s.readRegs = api->ReadRegs ? _CoreReadRegs : nullptr;
  s.writeRegs = api->WriteRegs ? _CoreWriteRegs : nullptr;
  s.readSysReg = api->ReadSysReg ? _CoreReadSysReg : nullptr;
  s.writeSysReg = api->WriteSysReg ? _CoreWriteSysReg : nullptr;
  s.analyzeInst = _CoreAnalyzeInst;
  s.isDataAddr = nullptr;         // the analysis marks data itself
  s.inCodeRange = _InCodeRange;
  s.bpImplFlags = api->GetBPImplFlags ? _CoreBPImplFlags : nullptr;
  s.setVectorCatch = (api->GetVectorCatchInfo && api->SetVectorCatch) ? _CoreSetVectorCatch : nullptr;
  s.semihostingActive = CSemiHost::IsActive;
  s.checkSemihostingHalt = api->CheckSemihostingHalt ? _CoreCheckSemihostingHalt : nullptr;
  s.onSemihostingDone = api->OnSemihostingDone ? _CoreSemihostingDone : nullptr;
  return s;
}

// The target-data cache hears the device: the invalidation events through
// the listener list, and the results of its own read jobs as the event
// channel's one data listener.
class _DataCacheEvents : public CDeviceEventListener {
 public:
  void OnDeviceConnectDone(CONNECT_MODES mode) override { _Dm()->OnDeviceConnectDone((int)mode); }
  void OnDeviceDisconnectDone() override { _Dm()->OnDeviceDisconnectDone(); }
  void OnDeviceResumeDone(RESUME_MODES mode) override { _Dm()->OnDeviceResumeDone((int)mode); }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS reason) override { _Dm()->OnDeviceHaltDone(pc, (int)reason); }
  void OnDeviceResetDone(U64 pc, RESET_MODES mode) override { _Dm()->OnDeviceResetDone(pc, (int)mode); }
  void OnDeviceStepped(U64 pc) override { _Dm()->OnDeviceStepped(pc); }
  void OnDeviceResetExecStateDone() override { _Dm()->OnDeviceResetExecStateDone(); }
  void OnDeviceEvalBPCondition(U64 pc) override { _Dm()->OnDeviceEvalBPCondition(pc); }
  void OnDeviceEndianessChanged(int data, int inst) override { _Dm()->OnDeviceEndianessChanged(data, inst); }
  void OnDeviceWriteAccess(bool regs) override { _Dm()->OnDeviceWriteAccess(regs); }
  void OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, U8* data, U8* states) override {
    _Dm()->OnDeviceReadMemDone(addr, count, zone, data, states);
  }
  void OnDeviceReadMemFailed(U64 addr, U32 count, const char* zone) override {
    _Dm()->OnDeviceReadMemFailed(addr, count, zone);
  }
  void OnDeviceReadRegsDone(U32 count, U32* indexes, U64* values, U8* states) override {
    _Dm()->OnDeviceReadRegsDone(count, indexes, values, states);
  }
  void OnDeviceReadRegsFailed(U32 count, U32* indexes) override { _Dm()->OnDeviceReadRegsFailed(count, indexes); }
  void OnDeviceReadSysRegDone(const char* name, U64 value) override { _Dm()->OnDeviceReadSysRegDone(name, value); }
  void OnDeviceReadSysRegFailed(const char* name) override { _Dm()->OnDeviceReadSysRegFailed(name); }

 private:
  static CDeviceDataManager* _Dm() { return CDeviceDataManager::Instance(); }
};

CDeviceEventListener* _MainWindowListener() { return FindMainWindow(); }

// Made once and never destroyed: the device may deliver up to the end.
CDeviceEventListener* _DataCacheListener() {
  static _DataCacheEvents* listener = [] {
    auto* l = new _DataCacheEvents;
    DEVEVT_AddListener(l);
    return l;
  }();
  return listener;
}

const DEVEVT_SERVICES _devEvtServices = {
    _DataCacheListener,   // dataCache: the target-data cache's own read jobs
    _MainWindowListener,  // mainWindow: the main window, once it exists
    nullptr,              // dropRequests: a data listener drops its own requests when destroyed
    AUTOMATION_LinesWaiting,  // linesWaiting: the automation server's lines on the GUI thread
};

// --- target connection -> snapshots ------------------------------------------------

// Memory through the target-data cache in the default zone; registers by
// their probe index through the same cache, writes queued as device jobs.
int _SnapReadMem(U64 addr, U32 count, I8 width, U32 flags, U8* data, U8* status) {
  return CDeviceDataManager::Instance()->ReadMem(addr, nullptr, count, 0, (U8)width, flags, data, status);
}
int _SnapWriteMem(U64 addr, U32 count, const U8* data, I8 width, U32 flags) {
  return CDeviceDataManager::Instance()->WriteMem(addr, count, data, width, flags, nullptr);
}
void _SnapForget() { CDeviceDataManager::Instance()->InvalidateAll(); }

std::string _SnapProgramFile() { return ProgramFilePath.toStdString(); }
std::string _SnapProjectFile() { return VxFile::GetFileName(SCR_GetProjectFilePath()).toStdString(); }
// The project script's event function, when it has one; a script in error
// after it is reported once, and the report's answer becomes the result.
I32 _SnapScriptEvent(int event) {
  if (!SCR_HasEventFunction(event)) return 0;
  const I32 result = SCR_CallEventFunction(event);
  if (SCR_IsInErrorState()) return CProject::Instance()->ReportScriptError() ? 1 : 0;
  return result;
}
std::string _SnapLastFileError() { return SESSION_GetLastError(); }
void _SnapUpdateInstCache() { INSTCACHE_Update(0); }

// A snapshot's texts: the console's, the terminal's and the data sampling
// window's expressions joined by ";".
std::string _SnapGetText(DEVSNAP_TEXTS which) {
  if (which == DEVSNAP_SAMPLING) {
    return CDataSamplingExpressions::Instance()->Texts().join(QLatin1Char(';')).toStdString();
  }
  if (which == DEVSNAP_TERMINAL) {
    CTerminalWindow* terminal = CTerminalWindow::Existing();
    return terminal ? terminal->GetText().toStdString() : std::string();
  }
  CConsoleWindow* console = CConsoleWindow::Existing();
  return which == DEVSNAP_CONSOLE && console ? console->GetText().toStdString() : std::string();
}
void _SnapClearText(DEVSNAP_TEXTS which) {
  if (CTerminalWindow* terminal = CTerminalWindow::Existing(); terminal && which == DEVSNAP_TERMINAL) terminal->Clear();
  if (CConsoleWindow* console = CConsoleWindow::Existing(); console && which == DEVSNAP_CONSOLE) console->Clear();
  if (which == DEVSNAP_SAMPLING) CDataSampler::Instance()->ClearExpressions();
}
void _SnapAddText(DEVSNAP_TEXTS which, const char* part) {
  if (which == DEVSNAP_TERMINAL && part) CTerminalWindow::Instance()->AddText(QString::fromUtf8(part));
  // The saved console text is shown again, not sent to automation clients
  // as if its commands ran now.
  if (which == DEVSNAP_CONSOLE && part) {
    CConsoleWindow* console = CConsoleWindow::Existing();
    if (console && APP_IsGuiThread()) console->AddRestoredText(QString::fromUtf8(part), CONSOLE_CLASS_STANDARD);
    else CConsoleWindow::Print(QString::fromUtf8(part), CONSOLE_CLASS_STANDARD);
  }
  if (which == DEVSNAP_SAMPLING && part && *part) CDataSampler::Instance()->AddExpressions({QString::fromUtf8(part)});
}

// Until the snapshot dialog lets the user choose, a save takes every core
// register the probe reaches and the device's flash and RAM areas with the
// program's load segments (overlaps merged).
void _SnapDefaultSelection(std::vector<U32>* coreRegs, std::vector<DEV_ADDR_RANGE>*,
                           std::vector<DEV_ADDR_RANGE>* memRegions) {
  if (const COREHOST_REG_ARRAYS* r = _core.ready ? COREHOST_GetRegArrays() : nullptr)
    for (U32 i = 0; i < r->Count; i++)
      if (r->IndexMap && r->IndexMap[i] != ~0u) coreRegs->push_back(i);
  std::vector<DEV_ADDR_RANGE> all;
  if (const CDevice* d = CDevice::Instance()) {
    for (const DEV_ADDR_RANGE& a : d->GetFlashAreas()) all.push_back(a);
    for (const DEV_ADDR_RANGE& a : d->GetRamAreas()) all.push_back(a);
  }
  {
    QMutexLocker lock(&ProgramInfoMutex);
    const U16 n = CurElfFile ? ELFAPI_GetHeaderPhnum(CurElfFile) : 0;
    for (U32 i = 0; i < n; i++) {
      const ELF_SEGMENT* seg = ELFAPI_GetProgramHeader(CurElfFile, i);
      if (seg && seg->type == 1 && seg->memsz != 0) all.push_back({seg->vaddr, seg->memsz});
    }
  }
  std::sort(all.begin(), all.end(), [](const DEV_ADDR_RANGE& a, const DEV_ADDR_RANGE& b) { return a.Start < b.Start; });
  for (const DEV_ADDR_RANGE& a : all) {
    if (a.Size == 0) continue;
    if (!memRegions->empty()) {
      DEV_ADDR_RANGE& last = memRegions->back();
      if (a.Start <= last.Start + last.Size) {
        last.Size = std::max(last.Start + last.Size, a.Start + a.Size) - last.Start;
        continue;
      }
    }
    memRegions->push_back(a);
  }
}

// A save takes the snapshot dialog's selections; a part the selections
// leave empty (no register window, a device without areas) takes the
// default above.
void _SnapSelection(std::vector<U32>* coreRegs, std::vector<DEV_ADDR_RANGE>* periphRegs,
                    std::vector<DEV_ADDR_RANGE>* memRegions) {
  // A program without widgets (a command-line run) has no dialog.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    return _SnapDefaultSelection(coreRegs, periphRegs, memRegions);
  QList<U32> cores;
  QAddrRanges periph;
  QList<CAddrRange> regions;
  CSnapshotDialog::Instance()->GetSelection(&cores, &periph, &regions);
  std::vector<U32> defaultCores;
  std::vector<DEV_ADDR_RANGE> defaultRegions;
  if (cores.isEmpty() || regions.isEmpty()) _SnapDefaultSelection(&defaultCores, nullptr, &defaultRegions);
  if (cores.isEmpty()) *coreRegs = defaultCores;
  for (U32 id : cores) coreRegs->push_back(id);
  for (const CAddrRange& r : periph)
    if (r.size != 0) periphRegs->push_back({r.start, r.size});
  if (regions.isEmpty()) *memRegions = defaultRegions;
  for (const CAddrRange& r : regions)
    if (r.size != 0) memRegions->push_back({r.start, r.size});
}
void _SnapAddDiagnostic(const char* text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    CSnapshotDialog::Instance()->AddDiagnostic(QString::fromUtf8(text));
}
void _SnapShowDiagnostics() {
  if (CSnapshotDialog* d = CSnapshotDialog::Existing()) d->ShowLoadDiagnostics();
}

// The status bar and the busy cursor around a snapshot's save or load.
void _SnapBusy(const char* statusText) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (statusText) {
    STATUSBAR_StartProgress(0, 100, QString::fromUtf8(statusText));
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    STATUSBAR_EndProgress();
    QApplication::restoreOverrideCursor();
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
void _SnapProgress(U32 percent) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  STATUSBAR_SetProgressValue((int)percent);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
// The load is reported once the execution state is restored. The windows
// a session fills are made first: the snapshot's state reaches them as a
// session's would.
void _SnapMarkLoaded() {
  if (CMainWindow* w = FindMainWindow()) w->EnsureSessionWindows();
  STATE_Session()->snapshotLoadWaiting = true;
}

const DEVSNAP_SERVICES _snapServices = {
    _SnapReadMem,           // readMem: the target-data cache
    _SnapWriteMem,          // writeMem: the target-data cache
    _SnapForget,            // forgetTargetData: the target-data cache
    _SnapReadReg,           // readReg: the first register window's model
    _SnapWriteReg,          // writeReg: the first register window's model
    _SnapGetText,           // getText: the console and terminal windows
    _SnapClearText,         // clearText
    _SnapAddText,           // addText
    _SnapProgramFile,       // programFilePath: the program information
    _SnapProjectFile,       // projectFileName: the project script's file
    _SnapSelection,         // selection: the snapshot dialog's selections
    _SnapBusy,              // busy: the status bar and cursor
    _SnapProgress,          // progress: the status bar
    _SnapScriptEvent,       // scriptEvent: the project script
    _SnapAddDiagnostic,     // addDiagnostic: the snapshot dialog's diagnostics
    _SnapShowDiagnostics,   // showDiagnostics
    _SnapLastFileError,     // lastFileError: the session file layer
    MW_ResetAllTraceData,   // resetTimeline: the timeline window
    _SnapUpdateInstCache,   // updateInstCache: the instruction cache
    APP_ResetRtosTask,      // resetRtosTask: the RTOS window
    _SnapMarkLoaded,        // markSnapshotLoaded: the session state
};

// --- target connection: the GDB back-end ---------------------------------------------

I32 _DeviceDataEndian() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetDataEndian() : 0;
}

const GDB_SERVICES _gdbServices = {
    _FindGdbRegister,    // findRegister: the first register window's model
    _DevicePcRegIndex,   // pcRegIndex: the configured core's PC
    _InstLen,            // instLen: the core module's lengths
    _DeviceDataEndian,   // dataEndian: the device's data byte order
};

const PROBEAPI_SERVICES _probeApiServices = {
    &GDB_BackendOps,     // gdbBackend
    GDB_FeatureValue,    // gdbFeatureValue: the GDB session's feature table
};

// Follows the connection settings: the host interface picks the backend
// table, the GDB server's address and type go to the GDB client. Never
// switches under an open connection; the disconnect applies a change made
// meanwhile.
class _HostIfListener : public CDeviceEventListener {
 public:
  void OnDeviceConfigParamChanged(int id, int) override {
    if (id == DCP_HOST_IF || id == DCP_GDB_SERVER_HOST_NAME) APP_SelectProbeBackend();
  }
  void OnDeviceDisconnectDone() override { APP_SelectProbeBackend(); }
};

}  // namespace

const DEVICE_SERVICES* APP_DeviceServices() { return &_deviceServices; }
const PROBELIB_SERVICES* APP_ProbeLibServices() { return &_probeLibServices; }
const PROBEAPI_SERVICES* APP_ProbeApiServices() { return &_probeApiServices; }
const GDB_SERVICES* APP_GdbServices() { return &_gdbServices; }
const DEVEVT_SERVICES* APP_DevEvtServices() { return &_devEvtServices; }
const DEVSNAP_SERVICES* APP_SnapshotServices() { return &_snapServices; }

DEVCORE_SERVICES APP_MakeDeviceCoreServices() { return _DeviceCoreServices(); }
CDeviceEventListener* APP_DataCacheListener() { return _DataCacheListener(); }

void APP_AddHostIfListener() {
  // Never deleted: it outlives the event channel's own statics at exit.
  static _HostIfListener* hostIfListener = nullptr;
  if (!hostIfListener) {
    hostIfListener = new _HostIfListener;
    DEVEVT_AddListener(hostIfListener);
  }
}
