// wiring.cpp: fills and installs the service tables of the lower modules.
// Where a service's owner does not exist yet, the slot stays null ("none");
// the owner's arrival fills it here.
#include "app/wiring.h"

#include "app/plugin_wiring.h"
#include "app/search_wiring.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QVariantList>
#include <QString>
#include <QTabBar>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/devsnap.h"
#include "device/memmap.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbsession.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "commands/cmdparse.h"
#include "commands/cmdtable.h"
#include "core/callgraph.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "core/instwalk.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_services.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "expr/expression.h"
#include "foundation/data/progress.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/app/appvars.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/valuetext.h"
#include "proginfo/dataload.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "project/project.h"
#include "project/prjservices.h"
#include "project/session.h"
#include "project/snapshothost.h"
#include "project/sysvar.h"
#include "trace/memcache.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/scrservices.h"
#include "script/vxapi.h"
#include "script/vxconst.h"
#include "trace/services.h"
#include "device/devevt.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/dialogs_hooks.h"
#include "ui/dialogs/exceptiondialog.h"
#include "ui/dialogs/preferencesdialog.h"
#include "ui/dialogs/projectwizard.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/dialogs/sysvardialog.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/framework/framework.h"
#include "ui/mainwindow/cmd_calls.h"
#include "windows/search/search_hooks.h"
#include "ui/mainwindow/cmd_code.h"
#include "ui/mainwindow/cmd_documents.h"
#include "ui/mainwindow/cmd_export.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/cmd_snapshot.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "foundation/app/cmdids.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tablewidget.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/widgets_hooks.h"
#include "windows/breakpoints/bp_hooks.h"
#include "windows/breakpoints/bpops.h"
#include "windows/code/code_hooks.h"
#include "windows/code/dasmwindow.h"
#include "windows/code/sourcewindow.h"
#include "windows/profile/cpmodel.h"
#include "windows/profile/cprof.h"
#include "windows/profile/cpwindow.h"
#include "windows/code/srcfileswindow.h"
#include "windows/console/consolewindow.h"
#include "windows/console/semicfg.h"
#include "windows/console/semihost.h"
#include "windows/console/terminalwindow.h"
#include "windows/core/callgraphwindow.h"
#include "windows/memory/hexeditor.h"
#include "windows/memory/memusage.h"
#include "windows/memory/memwindow.h"
#include "windows/registers/regmodel.h"
#include "windows/registers/regnames.h"
#include "windows/registers/regwindow.h"
#include "windows/symbols/quickwatch.h"
#include "windows/symbols/symwindow.h"
#include "windows/symbols/watchwindow.h"
#include "windows/timeline/dsampstore.h"
#include "windows/timeline/dsampwindow.h"
#include "windows/timeline/powermodel.h"
#include "windows/timeline/powerwindow.h"
#include "windows/timeline/tlplot_hooks.h"
#include "windows/timeline/tlsources.h"
#include "windows/timeline/tltime.h"
#include "windows/timeline/tlwindow.h"
#include "windows/trace/trace_hooks.h"
#include "windows/trace/tracefind.h"
#include "windows/trace/tracesettings.h"
#include "windows/trace/tracewindow.h"


namespace {

// --- core support: facts taken from the core host ------------------------------

// The configured core's facts, copied from the host's static information
// after every (re)configuration. The readers run on any thread; each field
// is one word, and the whole record is rewritten only on the GUI thread.
struct _CoreFacts {
  std::atomic<bool> ready{false};      // a plug-in is initialised
  std::atomic<U32> instAlign{0};       // 0: no core
  std::atomic<I32> spIndex{13};
  std::atomic<I32> pcIndex{15};
  std::atomic<U32> addrSize{0};
  std::atomic<U32> maxInstLen{0};
  std::atomic<U32> regSize{0};
};
_CoreFacts _core;

void _TakeCoreFacts() {
  const bool ready = COREHOST_IsPluginInitialized() && COREHOST_IsCorePluginOK();
  // The register names follow the core (the register window's CPU set
  // first); the GDB back-end and the snapshots read them without a window.
  CRegisterWindow::PublishCoreRegisterNames();
  if (ready) {
    const CORE_STATIC_INFO* s = COREHOST_GetStaticInfo();
    _core.instAlign = s->InstAlign;
    _core.spIndex = (I32)s->SPIndex;
    _core.pcIndex = (I32)s->PCIndex;
    _core.addrSize = s->AddrSize;
    _core.maxInstLen = s->MaxInstLen;
    _core.regSize = s->RegSize;
    // A core with addresses above 4 GiB needs counters there too.
    CPROF_SetAddrWidth(s->AddrSize);
  } else {
    _core.instAlign = 0;
    _core.spIndex = 13;
    _core.pcIndex = 15;
    _core.addrSize = 0;
    _core.maxInstLen = 0;
    _core.regSize = 0;
  }
  _core.ready = ready;
}

bool _CoreReady() { return _core.ready; }
U32 _AddrSize() { return _core.addrSize; }
U32 _MaxInstLen() { return _core.maxInstLen; }

int _BaseTypeInfo(U32 context, U32 baseType, STR_BASE_TYPE_INFO* info) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->GetCTypeInfo) return -1;
  CORE_CTYPE_INFO t;
  memset(&t, 0, sizeof t);
  if (api->GetCTypeInfo(context, baseType, &t) != 0) return -1;
  info->size = t.Size;
  info->isSigned = (t.Flags & (CORE_CTYPE_FLAG_SIGNED | CORE_CTYPE_FLAG_FLOAT)) ? 1 : 0;
  return 0;
}

// The expression layer's data-type query: the same plug-in answer, with the
// information value the type descriptors keep.
int _ExprDataType(U32 elfClass, U32 baseType, EXPR_DATATYPE_INFO* out) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->GetCTypeInfo) return -1;
  CORE_CTYPE_INFO t;
  memset(&t, 0, sizeof t);
  if (api->GetCTypeInfo(elfClass, baseType, &t) != 0) return -1;
  out->size = t.Size;
  out->coreInfo = (U32)t.Align;
  out->isSigned = (t.Flags & (CORE_CTYPE_FLAG_SIGNED | CORE_CTYPE_FLAG_FLOAT)) ? 1 : 0;
  return 0;
}

// --- command table -> foundation and widgets ------------------------------------

int _ExecuteCommand(int id, const QVariantList& args) { return (int)CMD_Execute(id, args); }

// The program's one monotonic clock in milliseconds, for every thread.
U64 _NowMs() {
  return (U64)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// --- the project -> foundation's path macros -----------------------------------------

QString _ProgramFilePath() { return CProject::Instance()->GetProgramFile(); }

// --- the tables ----------------------------------------------------------------------

const APP_SERVICES _appServices = {
    SCR_GetProjectFilePath,      // projectFilePath: the project script's file
    _ProgramFilePath,            // programFilePath: the project's program file
    _ExecuteCommand,             // executeCommand: the command table
};

const LOG_SERVICES _logServices = {
    CConsoleWindow::Print,   // consolePrint: the console window (none yet: dropped)
    SCR_OnLogError,   // scriptError: the project script's OnError
};

// The path under which the source files window lists a program file; the
// window is a widget, so only the GUI thread asks it.
QString _SourceWindowPath(int fileNo) {
  if (fileNo < 0 || !qApp || QThread::currentThread() != qApp->thread()) return QString();
  return CSourceFilesWindow::Instance()->GetModel()->GetFile((U32)fileNo).path;
}

const FINDER_SERVICES _finderServices = {
    _SourceWindowPath,   // sourceWindowPath: the source files window's record
};

// --- the first register window -> everyone who names registers --------------------------

// The register window's model answers every register question; none while
// the main window has made no register window.
CRegistersDataModel* _RegModel() {
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  return w ? w->Model() : nullptr;
}
CRegisterWindow* _RegWindowOf(CWindow* window) {
  CRegisterWindow* w = qobject_cast<CRegisterWindow*>(window);
  return w ? w : CRegisterWindow::GetRegisterWindow(0);
}
// The core register the register window lists under an identifier.
CRegister* _RegisterById(U32 id) {
  CRegistersDataModel* m = _RegModel();
  const QList<CRegister*> regs = m ? m->RegistersById(id) : QList<CRegister*>();
  return regs.isEmpty() ? nullptr : regs.last();
}
// The core register names in use (regnames.h), whether or not a register
// window exists; any thread.
QStringList _RegNames(U32 reg) {
  const std::shared_ptr<const CCoreRegisterNames> t = REGNAMES_Current();
  return t ? t->Names(reg) : QStringList();
}
QString _RegName(U32 reg) { return _RegNames(reg).value(0); }
// A single-part core register of the table by name or identifier.
bool _TableRegister(const QString& name, U32 id, REG_CORE_NAME* out) {
  const std::shared_ptr<const CCoreRegisterNames> t = REGNAMES_Current();
  const REG_CORE_NAME* r = !t ? nullptr : name.isNull() ? t->FindById(id) : t->Find(name.trimmed().toUtf8().constData());
  if (!r || r->indexCount != 1) return false;
  *out = *r;
  return true;
}
// Without a register window: a table register read through the target-data
// cache, written as the device's register job. 1 done, 0 not.
int _TableReadRegister(const REG_CORE_NAME& r, U64* value) {
  U8 state = CS_INVALID;
  U64 v = 0;
  if (CDeviceDataManager::Instance()->ReadRegs(1, &r.indexes[0], &v, &state) != 0 || state != CS_VALID) return 0;
  *value = v;
  return 1;
}
int _TableWriteRegister(const REG_CORE_NAME& r, U64 value) {
  U64 v = value;
  return CDeviceDataManager::Instance()->WriteRegs(1, &r.indexes[0], &v) == 0 ? 1 : 0;
}
bool _RegLocation(const QString& name, ELF_SYM_LOC* loc) {
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  if (!w || !loc) return false;
  *loc = w->GetRegisterLocation(name);
  return loc->count > 0;
}
I32 _ShownRegValue(U32 regId, U32 size, U8* buf) {
  CRegister* r = _RegisterById(regId);
  if (!r || !buf) return 1;
  bool valid = false;
  const U64 v = _RegModel()->GetRegisterValue(r, &valid);
  if (!valid) return 1;
  memcpy(buf, &v, size < 8 ? size : 8);
  return 0;
}
bool _ShowRegisterToolTip(const QString& name, int delayMs) {
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  return w && w->ShowRegisterToolTip(name, delayMs);
}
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

// The source-text highlighter: the mnemonic column's width from the core
// plug-in's static information, register names from the register window.
U32 _MaxMnemonicLength() { return COREHOST_GetStaticInfo()->MaxMnemonicLen; }
const SRCTXT_HOST _srcTextHost = {
    _MaxMnemonicLength,   // maxMnemonicLength
    _RegLocation,         // registerLocation: the first register window
};

const STR_VALUE_SERVICES _valueServices = {
    _BaseTypeInfo,   // baseTypeInfo
};

// --- call stack and device -> expressions ---------------------------------------------

// The expressions see the primary call stack as the unwinder last published
// it; frame -1 is the empty frame, which evaluates no register of its own.
int _ExprFrameCount() { return CCallStack::Instance()->Frames.size(); }

int _ExprSelectedFrame() {
  const CCallStack* cs = CCallStack::Instance();
  return cs->SelectedFrame >= 0 && cs->SelectedFrame < cs->Frames.size() ? cs->SelectedFrame : -1;
}

bool _ExprGetFrame(int index, EXPR_FRAME* out) {
  const CCallStack* cs = CCallStack::Instance();
  if (index < 0 || index >= cs->Frames.size()) return false;
  const CCallFrame& f = cs->Frames[index];
  out->pcValid = f.PCState == 0;
  out->pc = out->pcValid ? f.PC : (U64)-1;
  out->frameBaseUnsure = f.FrameBaseState != 0;
  out->func = f.Func;
  return true;
}

int _ExprFindFrame(ELF_SYM_HANDLE func) { return CCallStack::Instance()->FindFrameOfFunction(func); }

ELF_LOC_PIECE _ExprEvaluatePiece(int index, const ELF_LOC_PIECE& piece) {
  return CCallFrame::EvalLocation(CCallStack::GetFrame(CCallStack::Instance(), index, 0), piece);
}

bool _ExprExecStatePc(U64* pc) {
  const CDevice* d = CDevice::Instance();
  const U64 v = d ? d->GetCurrentPC() : ~0ull;
  if (v == ~0ull) return false;
  *pc = v;
  return true;
}

ELF_SYM_HANDLE _ExprExecStateFunc() {
  const CDevice* d = CDevice::Instance();
  return d && d->GetCurrentPC() != ~0ull ? (ELF_SYM_HANDLE)d->GetExecFunc() : 0;
}

bool _ExprBackgroundAccess() {
  const CDevice* d = CDevice::Instance();
  return d && d->GetHWCapability(HW_CAP_BMA) != 0;
}

// A script constant named in an expression, built-in or defined at run time.
bool _ExprScriptConst(const QString& name, U64* value) {
  const int i = VXAPI::FindConst(name, 0);
  const VXAPI::CONST_INFO* c = i < 0 ? nullptr : VXAPI::ConstAt(i);
  if (!c) return false;
  *value = (U64)c->value;
  return true;
}

// A register as the table of call-stack frame 0 holds it (a shown task's
// context); read from the table alone, never through the cache again.
int _DmFrame0Reg(U32 reg, U64* value) {
  const FRAME_REG_SET* t = Core::GetFrameRegSet(0, 0);
  if (!t || !t->Values || !t->States || reg >= t->RegCount || t->States[reg] != 0) return -1;
  U64 v = 0;
  memcpy(&v, t->Values + (size_t)reg * t->ValueWidth, t->ValueWidth < 8 ? t->ValueWidth : 8);
  *value = v;
  return 0;
}

// An enumeration's size where the program's types give none: the core
// plug-in's ABI size of an enumeration (type code 16); 0 without a core.
U32 _ExprEnumSize() {
  EXPR_DATATYPE_INFO info;
  return _ExprDataType(0, 16, &info) == 0 ? info.size : 0;
}
// The bytes of one core register value; the address width without a core.
U32 _ExprCoreRegSize() { return _core.regSize ? _core.regSize.load() : _core.addrSize.load(); }

// A value's tool tip still fits on the screen at the pointer.
bool _ExprToolTipFits(const QString& text) {
  if (!PROGINFO_IsGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  return CToolTip::Instance()->TextFits(QCursor::pos(), text);
}

const EXPR_SERVICES _exprServices = {
    _ExprDataType,   // queryDataType: the core support plug-in
    _AddrSize,       // addrWidth: the configured core
    Core::GetInstAlign,  // instAlignment: the core module's
    _ExprEnumSize,   // enumSize: the core plug-in's ABI
    _RegName,        // registerName: the first register window
    _ExprToolTipFits,  // toolTipFits: the program's tool tip
    _ExprFrameCount,      // frameCount: the core's call stack
    _ExprSelectedFrame,   // selectedFrame
    _ExprGetFrame,        // getFrame
    _ExprFindFrame,       // findFrameByFunction
    _ExprEvaluatePiece,   // evaluatePiece: the frame's registers and unwinding rules
    _ExprExecStateFunc,   // execStateFunc: the device's execution state
    _ExprBackgroundAccess,   // hasBackgroundAccess: the probe's capability
    _ExprExecStatePc,     // execStatePc: the device's execution state
    _ExprScriptConst,     // scriptConst: the command API's constants
    _RegLocation,    // registerLocation: the first register window
    _ExprCoreRegSize,  // coreRegSize: the configured core
};

const ELF_SERVICES _elfServices = {
    Core::GetInstAlign,   // instAlignment: the core module's
    Core::GetSPIndex,     // spRegIndex
    Core::GetPCIndex,     // pcRegIndex
};


bool _IsDataAddr(U64 addr) { return Core::IsDataAddr(addr); }
U32 _InstLen(U64 addr) { return _core.ready ? Core::GetInstLen(addr) : 0; }
int _SetProgramFile(ELF_FILE* file) { return Core::SetProgramFile(file) < 0 && file ? -1 : 0; }

// The core module's target memory: the target-data cache of the zone the
// data manager chooses, and the device's reads.
I32 _CoreCacheRead(U64 addr, U32 size, U8* buf) {
  const char* zone = CDeviceDataManager::GetAccessMemZone(nullptr);
  return MEMCACHE_Ops.read && MEMCACHE_Ops.read(zone, addr, size, buf, nullptr) == MEMCACHE_VALID ? 0 : -1;
}
void _CoreCacheWrite(U64 addr, U32 size, const U8* buf) {
  if (MEMCACHE_Ops.write) MEMCACHE_Ops.write(CDeviceDataManager::GetAccessMemZone(nullptr), addr, size, buf, nullptr);
}
// A read of a range with the device: the zone of a running program while the
// target is not known to have halted, the configured access width, flag word
// 19 with background access and 27 otherwise, where a running target is
// halted around the read.
I32 _CoreReadMem(U64 addr, U32 size, U8* buf, U8* status) {
  CDevice* dev = CDevice::Instance();
  if (!dev || !dev->IsConnected()) return -1;
  const bool halted = dev->IsHalted();
  const char* zone = halted ? nullptr : CDeviceDataManager::GetAccessMemZone(nullptr);
  const I8 width = (I8)APPVAR_Get(VAR_ACCESS_WIDTH);
  const bool background = dev->GetHWCapability(HW_CAP_BMA) == 1;
  const U32 flags = background ? 19 : 27;
  if (dev->ValidateMemoryAccessParams(true, addr, size, width, flags, buf, status) != 0) return -1;
  const bool haltAround = !background && !halted;
  if (haltAround) dev->HaltBeforeMemoryIO();
  const int n = dev->ReadMemSimple(addr, size, width, flags, zone, buf, status);
  if (haltAround) dev->ResumeAfterMemoryIO();
  return n;
}
bool _CoreCanAccessMemory() {
  CDevice* dev = CDevice::Instance();
  return dev && dev->CanAccessMemory(0);
}

// The disassembly window's decode anchor; no register window yet.
U64 _DasmAnchor() { return Core::DataSplitAddr; }

// The source window's text of a document; off the GUI thread the window is
// not reached and the text is empty.
const QString& _SourceDocumentText(const QString& path, bool load) {
  static const QString none;
  if (!PROGINFO_IsGuiThread()) return none;
  return CSourceWindow::Instance()->GetDocumentTextRef(path, load);
}

const CORE_SERVICES _coreServices = {
    _DasmAnchor,            // dasmAnchor: the disassembly window's last go-to
    _ShownRegValue,         // shownRegValue: the first register window
    _CoreCacheRead,         // cacheRead: the target-data cache
    _CoreCacheWrite,        // cacheWrite: the target-data cache
    _CoreReadMem,           // readMem: the device
    _CoreCanAccessMemory,   // canAccessMemory: the device
};

// The instruction cache analysed new code: the main window tells every
// window that follows it (source, disassembly, trace, functions, source
// files, call graph, timeline). Reads use the target-data cache's path.
void _InstCacheUpdated() {
  if (CMainWindow* w = FindMainWindow()) emit w->InstCacheUpdated();
}
void _InstCacheReadIntoTraceCache(U64 addr, U64 size) {
  CDevice* d = GetDevice();
  if (d && d->IsConnected()) d->ReadIntoTraceCache(addr, size);
}
const INSTCACHE_SERVICES _instCacheServices = {
    nullptr,                       // readMemAsync: the target-data cache
    _InstCacheReadIntoTraceCache,  // readIntoTraceCache: the probe, when its trace can use it
    _InstCacheUpdated,             // updated: the main window's InstCacheUpdated()
};

// The call stack's selected frame; the stack lives on the GUI thread, so
// another thread finds no frame (and its locations unchanged).
U64 _SelectedFramePc() {
  if (!PROGINFO_IsGuiThread()) return ~0ull;
  const CCallFrame& f = CCallStack::Instance()->GetSelectedFrame();
  return f.PCState == 0 ? f.PC : ~0ull;
}
ELF_SYM_LOC _EvaluateLocation(const ELF_SYM_LOC& loc) {
  if (!PROGINFO_IsGuiThread()) return loc;
  return CCallFrame::EvalLocations(CCallStack::Instance()->GetSelectedFrame(), loc);
}

const PROGINFO_SERVICES _proginfoServices = {
    _CoreReady,    // coreReady
    _SetProgramFile,   // setProgramFile: the core module binds it
    _AddrSize,     // addrSize
    _MaxInstLen,   // maxInstLen
    _InstLen,      // instLen: the core module's lengths
    _IsDataAddr,   // isDataAddr: the core module's mapping symbols
    Core::GetCodeLabelAt,  // codeLabelAt: the core module's mapping symbols
    _SelectedFramePc,    // selectedFramePc: the core's call stack
    _EvaluateLocation,   // evaluateLocation: the selected frame's registers
    _RegNames,     // coreRegisterNames: the first register window
    _SourceDocumentText,   // documentText: the source window
    EXPR_ExpressionSymbol,   // expressionSymbol: the expression evaluator
    INSTWALK_CountInstructions,          // countInstructions: the core's walks
    INSTWALK_CountInstructionsInRanges,  // countInstructionsInRanges
};

// --- target connection ------------------------------------------------------------

// Whether the device the program uses is connected; no device yet: no.
bool _IsConnected() {
  const CDevice* device = CDevice::Instance();
  return device && device->IsConnected();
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

// --- project script ------------------------------------------------------------------

U32 _ScriptAddrSize() { return _core.addrSize.load() == 8 ? 8 : 4; }

I32 _ScriptEventBody(U32 id, const void* paras, char* buf, U32 size) {
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!_core.ready || !api->GetEventFunctionBody) return -1;
  return api->GetEventFunctionBody(id, static_cast<const CORE_SCRIPT_FUNC_PARAS*>(paras), buf, size);
}

const char* _ScriptColorName(int id) { return id >= 0 && id < COLOR_COUNT ? ColorTable[id].name : nullptr; }

bool _AppClosing() { return GUI_ShuttingDown; }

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
I64 _DevWaitForJob(int type, bool processGuiEvents, int timeoutMs) {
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
int _SysVarKind(int id) {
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

// The instruction cache's code ranges as {start, size} pairs; the cache
// lives on the GUI thread, so another thread's save finds none.
U32 _TraceCodeRanges(U32 capacity, U64* pairs) {
  if (QThread::currentThreadId() != APP_GuiThreadId) return 0;
  const QAddrRanges& ranges = INSTCACHE_GetCodeRanges();
  U32 i = 0;
  for (const CAddrRange& r : ranges) {
    if (i >= capacity) break;
    pairs[2 * i] = r.start;
    pairs[2 * i + 1] = r.size;
    i++;
  }
  return (U32)ranges.size();
}

// The stores' failure texts become the session layer's last error.
const TRACE_SERVICES _traceServices = {
    SESSION_StoreError,  // setLastError
    _TraceCodeRanges,    // codeRanges: the instruction cache
};

const CMD_SERVICES _commandServices = {
    VXAPI_GetApiFunc,   // apiFunc: the script layer's implementation of each command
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

// The target-data cache reaches the device's memory, registers and jobs.
int _ProbeRegIndex(U32 reg) { return Core::GetProbeRegOfCoreReg(reg); }

bool _DeviceHalted() {
  const CDevice* device = CDevice::Instance();
  return device && device->IsConnected() && device->IsHaltHandled();
}

bool _DmBigEndian() {
  const CDevice* d = CDevice::Instance();
  return d && d->GetDataEndian() == ENDIAN_BIG;
}
bool _DmCanAccess(U32 flags) {
  CDevice* d = CDevice::Instance();
  return d && d->CanAccessMemory(flags);
}
int _DmValidate(bool write, U64 addr, U32 count, U32 width, U32 flags) {
  CDevice* d = CDevice::Instance();
  U8 dummy = 0;
  return d ? d->ValidateMemoryAccessParams(!write, addr, count, (I8)width, flags, &dummy, &dummy) : -1;
}
int _DmReadMemDirect(U64 addr, const char* zone, U32 count, U32 chunk, U32 width, U32 flags, U8* data, U8* states) {
  return CDevice::ReadMemDirect(CDevice::Instance(), addr, zone, count, chunk, (I8)width, flags, data, states);
}
int _DmReadMemSimple(U64 addr, U32 count, U32 width, U32 flags, const char* zone, U8* data, U8* states) {
  CDevice* d = CDevice::Instance();
  return d ? d->ReadMemSimple(addr, count, (I8)width, flags, zone, data, states) : -1;
}
void _DmHalt() {
  if (CDevice* d = CDevice::Instance()) d->HaltBeforeMemoryIO();
}
void _DmResume() {
  if (CDevice* d = CDevice::Instance()) d->ResumeAfterMemoryIO();
}
int _DmReadRegs(U32 count, const U32* indexes, U64* values, U8* states) {
  CDevice* d = CDevice::Instance();
  return d ? d->ReadRegs(count, const_cast<U32*>(indexes), values, states) : -1;
}
int _DmReadSysReg(const char* name, U64* value) {
  CDevice* d = CDevice::Instance();
  return d ? d->ReadSysReg(name, value) : -1;
}
int _DmScheduleReadMem(U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio) {
  CDevice* d = CDevice::Instance();
  return d && d->ScheduleReadMem(addr, count, chunk, (I8)width, flags, zone, prio) >= 0 ? 0 : -1;
}
int _DmScheduleReadRegs(U32 count, const U32* indexes) {
  CDevice* d = CDevice::Instance();
  return d && d->ScheduleReadRegs(count, indexes) >= 0 ? 0 : -1;
}
int _DmScheduleWriteMem(U64 addr, U32 count, const U8* data, int width, U32 flags, const char* zone) {
  CDevice* d = CDevice::Instance();
  return d && d->ScheduleWriteMem(addr, count, data, (I8)width, flags, zone) >= 0 ? 0 : -1;
}
int _DmScheduleWriteRegs(U32 count, const U32* indexes, const U64* values) {
  CDevice* d = CDevice::Instance();
  return d && d->ScheduleWriteRegs(count, indexes, values) >= 0 ? 0 : -1;
}
int _DmScheduleWriteMemMultiple(U32 n, const U64* ranges, U32 total, const U8* data, U32 chunk, U32 flags,
                                const char* zone) {
  CDevice* d = CDevice::Instance();
  return d && d->ScheduleWriteMemMultiple(n, ranges, total, data, chunk, flags, zone) >= 0 ? 0 : -1;
}

// Write jobs run in order on the device thread, one after another; a
// direct read on the GUI thread waits until the queued and running ones are
// done (each within its job time-out). Other threads never wait here.
void _DmWaitForWrites() {
  CDevice* d = CDevice::Instance();
  if (!d || QThread::currentThread() != qApp->thread()) return;
  for (int type : {JT_WRITE_MEM, JT_WRITE_MEM_MULTIPLE, JT_WRITE_REGS})
    for (int n = 0; n < DEVICE_RING_SIZE * DEVICE_RINGS; n++)
      if (d->WaitForJobCompletionOrTO(type, false, -1) <= 1) break;
}

U64 _DmExecGeneration() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetExecGeneration() : 0;
}

const DATAMGR_DEVICE_SERVICES _dataMgrServices = {
    _IsConnected,                  // isConnected
    _DeviceHalted,                 // isHalted: halt handling completed
    _DmBigEndian,                  // isBigEndian: the device's data byte order
    _DmCanAccess,                  // canAccessMemory
    _DmValidate,                   // validateMemAccess
    _DmReadMemDirect,              // readMemDirect
    _DmReadMemSimple,              // readMemSimple
    _DmHalt,                       // haltBeforeMemIO
    _DmResume,                     // resumeAfterMemIO
    _DmReadRegs,                   // readRegs
    _DmReadSysReg,                 // readSysReg
    _DmScheduleReadMem,            // scheduleReadMem
    _DmScheduleReadRegs,           // scheduleReadRegs
    _DmScheduleWriteMem,           // scheduleWriteMem
    _DmScheduleWriteRegs,          // scheduleWriteRegs
    _DmScheduleWriteMemMultiple,   // scheduleWriteMemMultiple
    _ProbeRegIndex,                // probeRegIndex: the core module's register map
    APP_RtosTaskContext,  // taskContext: the RTOS window's activated task
    _DmFrame0Reg,    // frame0Reg: frame 0 of the core's call stack
    _AddrSize,       // addrWidth: the configured core
    _DmWaitForWrites,  // waitForWrites: the device's write jobs
    _DmExecGeneration,  // execGeneration: the device's count of execution changes
};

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
// Snapshot register items hold the register window's identifiers.
// Without a register window, the core register the name table gives the id.
int _SnapReadReg(U32 id, U64* value) {
  if (_RegModel()) {
    CRegister* r = _RegisterById(id);
    return r && _RegModel()->ReadRegister(r, value) ? 0 : -1;
  }
  REG_CORE_NAME t;
  return _TableRegister(QString(), id, &t) && _TableReadRegister(t, value) ? 0 : -1;
}
int _SnapWriteReg(U32 id, U64 value) {
  if (_RegModel()) {
    CRegister* r = _RegisterById(id);
    return r && _RegModel()->WriteRegister(r, value) ? 0 : -1;
  }
  REG_CORE_NAME t;
  return _TableRegister(QString(), id, &t) && _TableWriteRegister(t, value) ? 0 : -1;
}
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
    CDataSamplingWindow* w = CDataSamplingWindow::Existing();
    return w ? w->GetExpressionTexts().join(QLatin1Char(';')).toStdString() : std::string();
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
  if (CDataSamplingWindow* w = CDataSamplingWindow::Existing(); w && which == DEVSNAP_SAMPLING) w->Clear();
}
void _SnapAddText(DEVSNAP_TEXTS which, const char* part) {
  if (which == DEVSNAP_TERMINAL && part) CTerminalWindow::Instance()->AddText(QString::fromUtf8(part));
  if (which == DEVSNAP_CONSOLE && part) CConsoleWindow::Print(QString::fromUtf8(part), CONSOLE_CLASS_STANDARD);
  if (which == DEVSNAP_SAMPLING && part && *part)
    CDataSamplingWindow::Instance(GUI_GetMainWindow())->AddExpressions({QString::fromUtf8(part)}, true);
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
// The main window reports the load once the execution state is restored.
void _SnapMarkLoaded() {
  if (CMainWindow* w = FindMainWindow()) w->snapshotLoadWaiting = true;
}

// A snapshot starts loading: the timeline's recorded data goes.
// All recorded data: through the timeline window where there is one (it
// also clears the trace and the code profile); a program without windows
// empties the sample stores.
void _ResetTimelineData() {
  if (CTimelineWindow* t = CTimelineWindow::Existing()) {
    t->ResetAllData();
    return;
  }
  DSAMP_Reset();
  POWER_Clear();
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
    _ResetTimelineData,     // resetTimeline: the timeline window
    _SnapUpdateInstCache,   // updateInstCache: the instruction cache
    APP_ResetRtosTask,      // resetRtosTask: the RTOS window
    _SnapMarkLoaded,        // markSnapshotLoaded: the main window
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

// The memory map model's messages reach the log where an output takes them.
void _MemMapMessage(const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); }

// --- call stack -> stepping ---------------------------------------------------------

// The innermost frame's return address, once the unwinder has read it, is
// where a step out runs to.
void _CallStackReturnAddress(U64 addr) {
  if (CDevice* d = CDevice::Instance()) d->SetRetAddr(addr, addr == ~0ull ? 1 : 0);
}

// The unwinder's reads go through the target-data cache.
int _CallStackReadAsync(CDeviceDataListener* listener, const ELF_SYM_LOC& loc, U32 length) {
  return CDeviceDataManager::Instance()->ReadSymDataAsync(listener, loc, length, 0, nullptr);
}
int _CallStackRead(const ELF_SYM_LOC& loc, U32 length, U64* value) {
  U64 v = 0;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, length, nullptr, &v) != 0) return -1;
  *value = v;
  return 0;
}
// The device's cached PC and SP; status 1 where unknown.
void _CallStackPcSp(U64* pc, U8* pcState, U64* sp, U8* spState) {
  const CDevice* d = CDevice::Instance();
  *pc = d ? d->GetCurrentPC() : ~0ull;
  *sp = d ? d->GetCurrentSP() : ~0ull;
  *pcState = *pc == ~0ull ? 1 : 0;
  *spState = *sp == ~0ull ? 1 : 0;
}
bool _CallStackTargetRunning() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHaltHandled();
}

const CALLSTACK_SERVICES _callStackServices = {
    _CallStackReadAsync,       // readSymDataAsync: the target-data cache
    _CallStackRead,            // readSymData: the target-data cache
    _CallStackPcSp,            // loadPcSp: the device's execution state
    _CallStackReturnAddress,   // setReturnAddress: the device's stepping
    _CallStackTargetRunning,   // targetRunning: the device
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

// --- breakpoint and code windows --------------------------------------------------

// Both code windows recompute their side bars after a breakpoint change;
// the source window joins when it exists.
void _BpRefreshSideBars() {
  if (CSourceWindow* s = CSourceWindow::Existing()) s->UpdateSidebar();
  if (CDisassemblyWindow* w = CDisassemblyWindow::Existing()) {
    w->UpdateSidebar();
    w->Repaint();
  }
}

// Edited or saved documents no longer match the program's line numbers.
bool _BpIsDocumentModified(U32 fileNo) {
  const CSourceWindow* w = CSourceWindow::Existing();
  return w && w->IsDocumentModified(fileNo);
}

// The console's text goes to the command layer's console; without one,
// to the log.
void _BpConsolePrint(const QString& text, int msgClass) {
  if (!CMD_Print(msgClass, text)) LOG_GuiInfo(text);
}

// A symbol shown in a symbol window, by its instance number.
bool _FindSymbolById(U64 id, CSymbol* out) {
  const CSymbol* s = CSymbolsWindow::FindSymbolById(id);
  if (!s) return false;
  if (out) *out = *s;
  return true;
}

void _BpShowMessage(const QString& title, const QString& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) CMessageBox::ShowInformation(title, text);
}

const BP_SERVICES _bpServices = {
    nullptr,              // srcLineText: the program information's document text
    _BpRefreshSideBars,   // refreshSideBars: the source and disassembly windows
    _FindSymbolById,      // findSymbolById: the symbol windows' rows
    _BpConsolePrint,      // consolePrint: the command layer's console
    _BpShowMessage,       // showMessage: the widgets' information box
    _BpIsDocumentModified,  // isDocumentModified: the source window's documents
    _AppClosing,          // appClosing: the main window accepted its close
    APP_RtosTasks,        // rtosTasks: the RTOS window
};

// The step commands' instruction steps are the disassembly window's (a step
// over a call runs to the next instruction).
void _CodeStepInstruction(int step) {
  CDisassemblyWindow* w = CDisassemblyWindow::Instance();
  if (step == CMDCODE_STEP_OVER) w->StepOverInstruction();
  else w->StepInstruction();
}

// Source-level steps are the source window's while it is the active code
// window.
bool _CodeSourceWindowActive() {
  const CSourceWindow* w = CSourceWindow::Existing();
  return w && w->IsActive();
}

void _CodeStepSource(int step) {
  CSourceWindow* w = CSourceWindow::Instance();
  if (step == CMDCODE_STEP_INTO) w->StepIntoAsync();
  else if (step == CMDCODE_STEP_OVER) w->StepOverAsync();
  else w->StepOutAsync();
}

void _CodeSetSourceWindowActive(bool active) {
  if (CSourceWindow* w = CSourceWindow::Existing()) w->SetActive(active);
}

const CMDCODE_SERVICES _cmdCodeServices = {
    _CodeSourceWindowActive,  // sourceWindowActive: the source window's activation
    _CodeStepSource,          // stepSource: the source window's steps
    _CodeStepInstruction,   // stepInstruction: the disassembly window
};

// The File commands' documents are the source window's.
CSourceWindow* _DocWindow(CWindow* source) { return qobject_cast<CSourceWindow*>(source); }
MWDOC_DOCUMENT _DocDocument(CWindow* source, const QString& path) {
  MWDOC_DOCUMENT doc;
  CSourceWindow* w = _DocWindow(source);
  if (!w) return doc;
  const CSourceFile f = w->GetFile(path);
  doc.fileNo = f.fileNo;
  doc.open = f.tabIndex != -1;
  doc.path = f.path;
  return doc;
}
QString _DocActivePath(CWindow* source) {
  CSourceWindow* w = _DocWindow(source);
  return w ? w->GetActiveFile().path : QString();
}
int _DocNotifyUserClose(CWindow* source, const QString& path) {
  CSourceWindow* w = _DocWindow(source);
  return w ? w->NotifyUserClose(path) : 2;
}
bool _DocHasUnsaved(CWindow* source) {
  CSourceWindow* w = _DocWindow(source);
  return w && w->HasDocumentWithUnsavedChanges();
}
int _DocNotifyUserCloseAll(CWindow* source) {
  CSourceWindow* w = _DocWindow(source);
  return w ? w->NotifyUserCloseAll() : 2;
}
int _DocSave(CWindow* source, U32 fileNo) {
  CSourceWindow* w = _DocWindow(source);
  return w ? w->Save(fileNo) : -1;
}
int _DocSaveAs(CWindow* source, U32 fileNo, const QString& newPath) {
  CSourceWindow* w = _DocWindow(source);
  return w ? w->SaveAs(fileNo, newPath) : -1;
}
int _DocSaveCopyAs(CWindow* source, U32 fileNo, const QString& newPath) {
  CSourceWindow* w = _DocWindow(source);
  return w ? w->SaveCopyAs(fileNo, newPath) : -1;
}
// Unsaved edits are not dropped without a question.
void _DocReopen(CWindow* source, const QString& path) {
  if (CSourceWindow* w = _DocWindow(source)) w->ReopenDocument(path, true);
}

QString _DocAskOpen(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return GUI_GetOpenFileName(parent, parent, caption, dir, filter);
}
QString _DocAskSave(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  return GUI_GetSaveFileName(parent, parent, caption, dir, filter, false);
}

// The wizard's Finished reaches the main window inside the modal run; the
// wizard is deleted afterwards, which also ends its interest in a device
// lookup still under way.
void _DocRunProjectWizard(QWidget* mainWindow) {
  CProjectWizard* wizard = new CProjectWizard(mainWindow);
  if (CMainWindow* w = qobject_cast<CMainWindow*>(mainWindow))
    QObject::connect(wizard, &CProjectWizard::Finished, w, &CMainWindow::OnProjectWizardFinished);
  wizard->exec();
  delete wizard;
}

const MWDOC_SERVICES _docServices = {
    _DocDocument,            // document: the source window
    _DocActivePath,          // activePath
    _DocNotifyUserClose,     // notifyUserClose
    _DocHasUnsaved,          // hasUnsavedChanges
    _DocNotifyUserCloseAll,  // notifyUserCloseAll
    _DocSave,                // save
    _DocSaveAs,              // saveAs
    _DocSaveCopyAs,          // saveCopyAs
    _DocReopen,              // reopen
    _DocAskOpen,             // askOpenFileName: the toolkit's dialog
    _DocAskSave,             // askSaveFileName: the toolkit's dialog
    APP_ShowInExplorer,      // showInExplorer: the foundation's
    _DocRunProjectWizard,    // runProjectWizard: the new project wizard
};

// The main window's calls on its central source window: document state,
// opening, closing, activating, selections, the close-all questions, Save
// All and the side bar. The rest of the table is the dialogs' and other
// windows' (none of them in this build).
void _PeerSourceState(CWindow* source, MW_SOURCE_STATE* out) {
  const CSourceWindow* w = _DocWindow(source);
  if (!w || !out) return;
  const CSourceFile f = w->GetActiveFile();
  out->documents = w->GetOpenDocs().size();
  out->anyModified = w->HasDocumentWithUnsavedChanges();
  out->pcLineValid = w->GetPcLoc().IsValid();
  if (f.tabIndex == -1) return;
  out->currentModified = f.unsavedEdits;
  out->currentFileNo = (int)f.fileNo;
  out->currentLineCount = f.lineCount;
  out->currentName = w->GetTabBar() ? w->GetTabBar()->tabText(f.tabIndex) : f.fileName;
  out->currentPath = f.path;
}
bool _PeerIsExpandedInstAddr(CWindow* source, U64 address) {
  const CSourceWindow* w = _DocWindow(source);
  if (!w || !w->GetTextEditor()) return false;
  const CSrcLoc loc = ELF_GetSrcLocAtAddr(address);
  return loc.IsValid() && w->GetTextEditor()->IsLineExpanded(loc);
}
// A line (from 1) is selected without the focus once the document is open.
void _PeerOpenDocument(CWindow* source, const QString& path, int mode, int line) {
  CSourceWindow* w = _DocWindow(source);
  if (!w || path.isEmpty()) return;
  w->Open(path, mode == 1 ? DOC_OPEN_BACKGROUND : mode == 2 ? DOC_OPEN_LOAD_ONLY : DOC_OPEN_SHOW);
  if (line > 0 && mode == 0) {
    const CSourceFile f = w->GetFile(path);
    if (f.tabIndex != -1) w->SelectSrcLoc(CSrcLoc(f.fileNo, (U32)line), 0, false);
  }
}
void _PeerCloseDocument(CWindow* source, const QString& path) {
  CSourceWindow* w = _DocWindow(source);
  if (w && w->GetFile(path).tabIndex != -1) w->Close(path);
}
bool _PeerActivateDocument(CWindow* source, const QString& name) {
  CSourceWindow* w = _DocWindow(source);
  if (!w) return false;
  const int tab = w->GetFile(name).tabIndex;
  if (tab == -1) return false;
  w->SetCurrentTab(tab);
  return true;
}
void _PeerSelectSrcLoc(CWindow* source, int fileNo, int line, int column) {
  if (CSourceWindow* w = _DocWindow(source)) w->SelectSrcLoc(CSrcLoc((U32)fileNo, (U32)line, (U32)column), 0, false);
}
void _PeerSelectPcLine(CWindow* source) {
  if (CSourceWindow* w = _DocWindow(source)) w->SelectPcLine();
}
int _PeerNotifyUserCloseAll(CWindow* source, bool butThis) {
  CSourceWindow* w = _DocWindow(source);
  if (!w) return 2;
  return butThis ? w->NotifyUserCloseAllButThis() : w->NotifyUserCloseAll();
}
void _PeerCloseAllUnedited(CWindow* source) {
  if (CSourceWindow* w = _DocWindow(source)) w->CloseAllUneditedDocuments();
}
void _PeerSaveAll(CWindow* source) {
  if (CSourceWindow* w = _DocWindow(source)) w->SaveAll();
}
void _PeerUpdateSourceSidebar(CWindow* source) {
  if (CSourceWindow* w = _DocWindow(source)) w->UpdateSidebar();
}

void _PeerPrintCommandHelp(CWindow* console) {
  if (auto* c = qobject_cast<CConsoleWindow*>(console)) c->PrintCommandHelp();
}
// Tools.TraceSettings: the trace settings dialog, modal over the main window.
int _PeerRunTraceSettings(QWidget* parent) {
  CTraceSettingsDialog dialog(parent);
  return dialog.exec();
}
int _PeerRunSemihostSettings(QWidget*) {
  CSemiHost::Instance()->ShowSettingsDialog();
  return 1;
}
void _PeerSetCaptureQVT(CWindow* terminal, bool on) {
  if (auto* t = qobject_cast<CTerminalWindow*>(terminal)) t->SetCaptureQVT(on);
}

// A program source found at another place: the source files window lists it there.
void _PeerSrcFileLocated(CWindow*, const QString& path, const QString& located) {
  if (CSourceFilesWindow* w = CSourceFilesWindow::Existing()) w->GetModel()->ReplaceFilePath(path, located);
}

void _PeerClearMemoryChangeMarks(CWindow* memory) {
  if (auto* w = qobject_cast<CMemoryWindow*>(memory)) w->GetEditor()->ClearChangeMarks();
}

// The target exception dialog: the user's "do not show again", and a
// report shown (the dialog first, so that it reads the new selection's
// values once visible).
bool _PeerExceptionDialogSuppressed(QWidget*) {
  return CTargetExceptionDialog::Instance()->checkBoxDoNotShowAgain->isChecked();
}
void _PeerShowException(QWidget*, const QByteArray& record) {
  CTargetExceptionDialog* d = CTargetExceptionDialog::Instance();
  d->show();
  d->ShowException(record);
}

// The time references the trace window and the timeline share.
void _PeerClearTimeReferences() {
  TL_ClearTimeRefs();
  if (CTimelineWindow* t = CTimelineWindow::Existing()) t->Repaint();
  if (CInstTraceWindow* w = CInstTraceWindow::Existing()) {
    emit w->TimeReferencesChanged();
    w->Repaint();
  }
}

int _PeerRunDebugSettings(QWidget* parent) {
  CDebugSettingsDialog* d = new CDebugSettingsDialog(parent);
  d->exec();
  const int result = d->GetResult();
  delete d;
  return result;
}

// Every trace and sampling record cleared without asking (a program file
// opened, the project closing).

MW_PEER_CALLS _PeerCalls() {
  MW_PEER_CALLS calls = {};
  calls.sourceState = _PeerSourceState;
  calls.isExpandedInstAddr = _PeerIsExpandedInstAddr;
  calls.openDocument = _PeerOpenDocument;
  calls.closeDocument = _PeerCloseDocument;
  calls.activateDocument = _PeerActivateDocument;
  calls.selectSrcLoc = _PeerSelectSrcLoc;
  calls.selectPcLine = _PeerSelectPcLine;
  calls.notifyUserCloseAll = _PeerNotifyUserCloseAll;
  calls.closeAllUnedited = _PeerCloseAllUnedited;
  calls.saveAll = _PeerSaveAll;
  calls.updateSourceSidebar = _PeerUpdateSourceSidebar;
  calls.printCommandHelp = _PeerPrintCommandHelp;
  calls.setCaptureQVT = _PeerSetCaptureQVT;
  calls.runSemihostSettings = _PeerRunSemihostSettings;
  calls.runPreferences = CPreferencesDialog::Run;
  calls.runSysVars = CSysVarsDialog::Run;
  calls.runDebugSettings = _PeerRunDebugSettings;
  calls.srcFileLocated = _PeerSrcFileLocated;
  calls.clearMemoryChangeMarks = _PeerClearMemoryChangeMarks;
  calls.exceptionDialogSuppressed = _PeerExceptionDialogSuppressed;
  calls.showException = _PeerShowException;
  calls.runWarnings = WARNDLG_RunPlain;
  APP_FillPluginPeerCalls(&calls);
  calls.runTraceSettings = _PeerRunTraceSettings;
  calls.clearTimeReferences = _PeerClearTimeReferences;
  calls.resetAllTraceData = _ResetTimelineData;
  APP_FillSearchPeerCalls(&calls);
  return calls;
}
const MW_PEER_CALLS _peerCalls = _PeerCalls();

int _DialogInitCorePlugin(U32 coreId, bool interactive) {
  CMainWindow* w = FindMainWindow();
  return w ? w->InitCorePlugin(coreId, interactive) : -1;
}
const DLGS_SERVICES _dialogServices = {_DialogInitCorePlugin};

void _CodeProgressStart(const QString& text, U32 maximum) { STATUSBAR_StartProgress(0, (int)maximum, text); }
void _CodeProgressValue(U32 value) { STATUSBAR_SetProgressValue((int)value); }
void _CodeProgressEnd() { STATUSBAR_EndProgress(); }

// The trace row the code windows follow: the cursor's instruction while a
// trace position is the backtrace selection.
bool _CodeTraceSelection(U64* addr) {
  const CInstTraceWindow* w = CInstTraceWindow::Existing();
  return w && w->IsBacktraceActive() && w->GetCursorInstAddr(addr);
}

const CODE_SERVICES _codeServices = {
    CPROF_GetTotalFetchCount,     // totalFetchCount: the code profile analysis
    CPROF_GetFetchCount,          // fetchCount
    CPROF_GetSkipCount,           // skipCount
    CPROF_GetFetchCountInRange,   // rangeFetchCount
    CPROF_GetSkipCountInRange,    // rangeSkipCount
    CPROF_GetInstCoveragePixmap,  // instCoverageBar
    CPROF_GetLineCoveragePixmap,  // rangeCoverageBar
    _ShowRegisterToolTip, // showRegisterToolTip: the first register window
    APP_DasmPlugins,      // dasmPlugins: the script plug-in manager
    _CodeTraceSelection,  // traceSelection: the trace window's cursor row
    _CodeSetSourceWindowActive,  // setSourceWindowActive: the source window
    _CodeProgressStart,   // progressStart: the status bar
    _CodeProgressValue,   // progressValue
    _CodeProgressEnd,     // progressEnd
    CP_SetOwnerCodeRanges,  // setOwnerCodeRanges: the code profile model
    APP_FindFromEditor,     // findFromEditor: the find dialog and the quick find
    CDataSamplingWindow::IsExpressionGraphable,  // isExpressionGraphable: the data sampling window
};

// --- the command handlers' window calls -------------------------------------------

// Registers by name: the register window's model (core, system and
// peripheral registers; names case aside).
CRegister* _CmdRegister(CWindow* registers, const QString& name) {
  CRegisterWindow* w = _RegWindowOf(registers);
  return w ? w->Model()->FindRegister(name.trimmed(), Qt::CaseInsensitive) : nullptr;
}
// Without a register window, the core registers of the name table.
bool _CmdHasRegister(CWindow* registers, const QString& name) {
  REG_CORE_NAME t;
  return _RegWindowOf(registers) ? _CmdRegister(registers, name) != nullptr : _TableRegister(name, 0, &t);
}
int _CmdReadRegister(CWindow* registers, const QString& name, U64* value) {
  REG_CORE_NAME t;
  if (!_RegWindowOf(registers)) return _TableRegister(name, 0, &t) ? _TableReadRegister(t, value) : 0;
  CRegister* r = _CmdRegister(registers, name);
  return r ? _RegWindowOf(registers)->Model()->ReadRegister(r, value) : 0;
}
int _CmdWriteRegister(CWindow* registers, const QString& name, U64 value) {
  REG_CORE_NAME t;
  if (!_RegWindowOf(registers)) return _TableRegister(name, 0, &t) ? _TableWriteRegister(t, value) : 0;
  CRegister* r = _CmdRegister(registers, name);
  return r ? _RegWindowOf(registers)->Model()->WriteRegister(r, value) : 0;
}
QList<MWCMD_ADDR_RANGE> _CmdRegisterAddrRanges(CWindow* registers, const QString& name) {
  QList<MWCMD_ADDR_RANGE> out;
  CRegisterWindow* w = _RegWindowOf(registers);
  if (!w) return out;
  for (const CAddrRange& r : w->GetRegisterAddrRanges(name)) out.append({r.start, r.size});
  return out;
}
bool _CmdSetRegisterRole(CWindow* registers, const QString& name, int role, const QVariant& value) {
  CRegisterWindow* w = _RegWindowOf(registers);
  CRegister* r = _CmdRegister(registers, name);
  if (!w || !r) return false;
  CRegistersDataModel* m = w->Model();
  const QModelIndex i = m->FindModelIndex(QModelIndex(), r, 0);
  if (!i.isValid()) return false;
  if (role == ROLE_DISPLAY_FORMAT) m->SetItemStateRecursive(i, role, value.toUInt(), false, true);
  else m->setData(i, value, role);
  w->Repaint();
  return true;
}

// The source window: a location's line as the window holds it, and the
// selection on it without taking the focus.
QString _CmdSourceLineText(CWindow* window, const CSrcLoc& loc) {
  CSourceWindow* w = qobject_cast<CSourceWindow*>(window);
  return w ? w->GetFileTextLine(loc) : QString();
}
void _CmdSelectSrcLoc(CWindow* window, const CSrcLoc& loc, int length) {
  if (CSourceWindow* w = qobject_cast<CSourceWindow*>(window)) w->SelectSrcLoc(loc, length, false);
}

// The main window's name and address texts of a symbol a symbol window
// selected.
bool _MainFindSymbol(U64 id, QString* name, QString* addressText) {
  CSymbol* s = CSymbolsWindow::FindSymbolById(id);
  if (!s) return false;
  if (name) *name = s->GetFullExpression();
  if (addressText) *addressText = s->GetLocationText(false, true);
  return true;
}

// Edit.RefreshRate on a watch window's row found by its expression.
bool _CmdSetWatchItemRefreshRate(CWindow* window, const QString& name, int rate) {
  CWatchWindow* w = qobject_cast<CWatchWindow*>(window);
  if (!w) return false;
  const QModelIndex item = w->FindItem(name, Qt::CaseSensitive);
  if (!item.isValid()) return false;
  w->SetItemRefreshRate(item, rate);
  return true;
}

// Show.Memory in a memory window: the view jumps there and selects the
// object's bytes when it has a size.
void _CmdShowMemory(CWindow* window, U64 address, U64 size) {
  CMemoryWindow* w = qobject_cast<CMemoryWindow*>(window);
  if (!w) return;
  w->GetEditor()->GotoAddress(address, true, true);
  w->GetEditor()->ClearDataRange();
  if (size) w->GetEditor()->SetDataRange(address, size);
}

// The call graph's tree changes under the call graph window's model; a
// function text is evaluated to its address as Show.CallGraph's argument.
void _CgBeginReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->BeginResetModel();
}
void _CgEndReset() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) w->GetModel()->EndResetModel();
}
void _CgContentChanged() {
  if (CCallGraphWindow* w = CCallGraphWindow::Existing()) emit w->ContentChanged();
}
bool _CgEvaluateAddress(const QString& text, U64* address) {
  U64 a = ~0ull;
  I32 size = 0;
  if (EXPR_EvaluateAddress(text, a, size) < 0 || a == ~0ull) return false;
  *address = a;
  return true;
}
const CallGraph::HOOKS _callGraphHooks = {_CgBeginReset, _CgEndReset, _CgContentChanged, _CgEvaluateAddress};

// Show.CallGraph: the path from a top-level function down to the function,
// expanded and made current.
void _CmdExpandCallGraphTo(CWindow* window, const QString& function) {
  CCallGraphWindow* w = qobject_cast<CCallGraphWindow*>(window);
  if (!w) return;
  w->ProcessPendingInit();
  w->ExpandPath(w->FindPathToFunction(function), true);
}

// Show.MemoryMap and the memory map commands on the memory usage window.
bool _CmdMemoryUsageExtent(CWindow* window, U64* low, U64* high) {
  CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(window);
  return w && w->GetLaidOutRange(low, high);
}
void _CmdMemoryUsageScaleToFit(CWindow* window, U64 start, U64 size) {
  if (CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(window)) w->ScaleToFit(start, size);
}
void _CmdMemoryUsageSelectRegion(CWindow* window, const MEMMAP_REGION* region) {
  if (CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(window)) w->SetSelectedRegion(region);
}
void _CmdUpdateMemoryUsage(CWindow* window) {
  if (CMemoryUsageWindow* w = qobject_cast<CMemoryUsageWindow*>(window)) w->Update();
}

// Find in files (0) and find in trace (1).
void _ShowFindDialog(QWidget* mainWindow, int dialog, const QString& text) {
  if (dialog == 1) CFindInTraceDialog::Instance()->ShowWithText(text);
  else APP_ShowFindInFiles(mainWindow, text);
}

const MWCMD_SERVICES _mwCmdServices = {
    _CmdHasRegister,      // hasRegister: the first register window's model
    _CmdReadRegister,     // readRegister: the model's register read
    _CmdWriteRegister,    // writeRegister: the model's register write
    _CmdRegisterAddrRanges,  // registerAddrRanges: the register window
    _CmdSetRegisterRole,  // setRegisterRole: the register window's model
    _CmdSetWatchItemRefreshRate,  // setWatchItemRefreshRate: the watch windows
    CQuickWatchDialog::Run,  // runQuickWatch: the quick watch dialog
    _CmdSourceLineText,   // sourceLineText: the source window
    _CmdSelectSrcLoc,     // selectSrcLoc: the source window
    _CmdExpandCallGraphTo,  // expandCallGraphTo: the call graph window
    _ShowFindDialog,      // showFindDialog: the find dialog and find in trace
    _CmdShowMemory,       // showMemory: the memory windows
    _CmdMemoryUsageExtent,       // memoryUsageExtent: the memory usage window
    _CmdMemoryUsageScaleToFit,   // memoryUsageScaleToFit
    _CmdMemoryUsageSelectRegion,  // memoryUsageSelectRegion
    _CmdUpdateMemoryUsage,       // updateMemoryUsage
};

// Snapshot registers by name: the register window's identifiers.
I64 _SnapRegisterId(CWindow* registers, const QString& name) {
  REG_CORE_NAME t;
  if (!_RegWindowOf(registers)) return _TableRegister(name, 0, &t) && t.id != 0xFFFFFFFFu ? I64(t.id) : -1;
  CRegister* r = _CmdRegister(registers, name);
  const U32 id = r ? CRegistersDataModel::GetRegisterId(r) : 0xFFFFFFFFu;
  return id == 0xFFFFFFFFu ? -1 : I64(id);
}
bool _SnapWriteRegisterById(CWindow* registers, U32 id, U64 value) {
  CRegisterWindow* w = _RegWindowOf(registers);
  return w ? w->WriteRegisterByIndex(id, value) : _SnapWriteReg(id, value) == 0;
}

// The snapshot dialog in save or load mode, with the window font.
bool _SnapRunDialog(QWidget*, bool save, QString* path, U32* excludeFlags) {
  CSnapshotDialog* d = CSnapshotDialog::Instance();
  d->SetSaveMode(save);
  GUI_SetFontRecursive(d, GUI_GetFont(FONT_APP));
  if (d->Run() != 1) return false;
  *path = d->GetFilePath();
  if (save) *excludeFlags = d->GetFlags();
  return true;
}
void _MwSnapAddDiagnostic(const QString& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) CSnapshotDialog::Instance()->AddDiagnostic(text);
}

const MWSNAP_SERVICES _mwSnapServices = {
    _SnapRunDialog,           // runDialog: the snapshot dialog
    _MwSnapAddDiagnostic,     // addDiagnostic: its diagnostics
    _SnapRegisterId,          // registerId: the register window's identifiers
    _SnapWriteRegisterById,   // writeRegisterById: the register window
};

// The exports without a dialog: the code profile, the instruction trace and
// the two sampling windows are not in this build, so their exports fail
// with the command's export error. The disassembly export needs no table.
// Export.Trace: the trace window writes what it shows.
bool _ExportTrace(const QString& path, U32 maxInstCount) {
  return CInstTraceWindow::Instance()->ExportTrace(path, maxInstCount);
}

// Export.CodeProfile: a dialog that is never shown writes the file.
bool _ExportCodeProfile(const QString& path, U32 options, const QStringList& items) {
  return CCodeProfileWindow::ExportToFile(GUI_GetMainWindow(), path, options, items.join(QLatin1Char(',')));
}

// The sampling windows' tables for Export.DataGraphs and Export.PowerGraphs.
CTableWidget* _SampleTable(int which) {
  if (which == MWEXPORT_DATA_SAMPLES) return CDataSamplingWindow::Instance(GUI_GetMainWindow())->SampleTable();
  if (which == MWEXPORT_POWER_SAMPLES) return CPowerSamplingWindow::Instance()->tableWidgetSamples;
  return nullptr;
}

const MWEXPORT_SERVICES _mwExportServices = {
    _ExportCodeProfile,  // exportCodeProfile: the code profile window
    _ExportTrace,  // exportTrace: the instruction trace window
    _SampleTable,  // sampleTable: the data and power sampling windows' tables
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
// the main window itself is left out. No main window yet: no debug windows.
void _PrjForEachDebugWindow(void (CWindow::*call)()) {
  CMainWindow* main = FindMainWindow();
  if (!main) return;
  QList<QPointer<CWindow>> windows;
  for (CWindow* w : main->windows)
    if (w && w != main) windows.append(w);
  // A window may change the list, or close another, from its call.
  for (const QPointer<CWindow>& w : windows)
    if (w) ((*w).*call)();
}
// The register windows rebuild their trees from the project's description
// files in Init; Clear empties them.
void _PrjInitWindows() { _PrjForEachDebugWindow(&CWindow::Init); }
void _PrjClearWindows() { _PrjForEachDebugWindow(&CWindow::Clear); }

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
    _PrjInitWindows,      // initWindows: every debug window's Init
    _PrjClearWindows,     // clearWindows: every debug window's Clear
    _PrjAskSaveFilePath,  // askSaveFilePath: the save dialog
    _PrjShowWarning,      // showWarning: the program's message box
    _PrjHasCpuRegisterSet,  // hasCpuRegisterSet: the first register window
    CRegisterWindow::GetDefaultCpuSvdFilePath,  // defaultCpuSvdFilePath: the core plug-in's file
    APP_RtosPluginLoaded, // rtosPluginLoaded: the script manager and the native host
    WARNDLG_RunProjectDiagnostics,  // runDiagnosticsDialog: the diagnostics dialog
};

// The trace window's time base and time references are the timeline's.
I64 _TraceTimeRef(I32 index) {
  return index >= 0 && (U64)index < TL_TimeRefs.count ? TL_TimeRefs.items[index] : 0;
}
I32 _TraceTimeRefCount() { return (I32)TL_TimeRefs.count; }
void _TraceToggleTimeRef(I64 time, I64 tolerance) { TL_ToggleTimeRef(time, tolerance); }

void _TraceStatusMessage(const QString& text) { CStatusBar::Instance()->showMessage(text, 0); }
void _TraceProgressStart(const QString& text, I32 maximum) { STATUSBAR_StartProgress(0, maximum, text); }
void _TraceProgressValue(I32 value) { STATUSBAR_SetProgressValue(value); }

const TRACEWIN_SERVICES _traceWinServices = {
    TL_GetInstTimePs,          // instTimePs: the timeline's time base
    TL_GetInstAtTimePs,        // instAtTimePs
    TL_FindTimeRefAtOrBefore,  // findTimeRefAtOrBefore: the shared references
    _TraceTimeRef,             // timeRef
    _TraceTimeRefCount,        // timeRefCount
    _TraceToggleTimeRef,       // toggleTimeRef
    TL_ClearTimeRefs,          // clearTimeRefs
    APP_AddTraceResultsTab,    // addResultsTab: the find results window
    APP_AddTraceResult,        // addTraceResult
    APP_AddTraceResultNoLabel,  // addTraceResultNoLabel
    APP_FinishTraceResults,    // finishResults
    APP_CloseTraceResultTabs,  // closeTraceResultTabs
    _TraceStatusMessage,       // statusMessage: the status bar
    _TraceProgressStart,       // progressStart
    _TraceProgressValue,       // progressValue
    STATUSBAR_EndProgress,     // progressEnd
};

// The timeline's code pane highlights the call at the cursor while the
// main window holds a backtrace selection.
bool _TimelineBacktraceActive() {
  const CMainWindow* m = qobject_cast<CMainWindow*>(GUI_GetMainWindow());
  return m && m->backtraceSelected;
}

const TLPLOT_SERVICES _tlPlotServices = {
    _TimelineBacktraceActive,  // backtraceSelectionActive: the main window's flag
};

// The timeline window's clearing of the trace and the code profile.
void _TimelineResetInstTrace() {
  if (CMainWindow* m = FindMainWindow()) {
    m->ResetInstTrace();
  } else {
    ITRACE_Clear();
    _PeerClearTimeReferences();
  }
}
void _TimelineResetCodeProfile() {
  if (CCodeProfileDataModel* m = CCodeProfileDataModel::ProgramModel()) m->ResetProfileData();
  CCodeProfileWindow::ResetAcquisition();
}
bool _TimelineTraceUpdating() {
  const CInstTraceWindow* w = CInstTraceWindow::Existing();
  return w && w->IsUpdating();
}

const TLWINDOW_SERVICES _tlWindowServices = {
    _TimelineResetInstTrace,              // resetInstTrace: the main window
    CMainWindow::GetBacktraceSelection,   // backtraceSelection: the main window
    _TimelineResetCodeProfile,            // resetCodeProfile: the code profile
    _TimelineTraceUpdating,               // traceUpdating: the instruction trace window
};

// The device's core services follow the plug-in loaded.
DEVCORE_SERVICES _deviceCore;
void _InstallDeviceCore() {
  _deviceCore = _DeviceCoreServices();
  DEVCORE_SetServices(&_deviceCore);
}

// The main window chose, reconfigured or dropped the core plug-in.
void _CorePluginChanged() {
  _TakeCoreFacts();
  _InstallDeviceCore();
}
const MW_CORE_SERVICES _mwCoreServices = {_CorePluginChanged};

// Debug snapshots save and load the sampling rings: 0 power, 1 data.
// A ring never sized saves as an unused buffer (no record size), which a
// load accepts; loads always go into the rings.
FIFO_BUFFER* _SampleFifo(int which) {
  FIFO_BUFFER* b = which == 0 ? &PowerSampleRing : which == 1 ? &DSAMP_Store : nullptr;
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

void APP_InstallServices() {
  APP_SetServices(&_appServices);
  LOG_SetServices(&_logServices);
  FINDER_SetServices(&_finderServices);
  STR_SetValueServices(&_valueServices);
  _TakeCoreFacts();
  ELF_SetServices(&_elfServices);
  CORE_SetServices(&_coreServices);
  EXPR_SetServices(&_exprServices);
  DATAMGR_SetServices(&_dataMgrServices);
  _DataCacheListener();
  DEVEVT_SetServices(&_devEvtServices);
  PROGINFO_SetServices(&_proginfoServices);
  SRCTXT_SetHost(&_srcTextHost);
  FINDER_SetProgramInfoQueries(ELF_GetFileNo, ELF_GetFilePath);
  ELFAPI_SetLogCallback(LOG_ElfReaderCallback);
  FRAMEWORK_Init();
  {
    // The sample tables' export proposes the sampling windows' file names.
    static WIDGETS_SERVICES widgets = WIDGETS_GetServices() ? *WIDGETS_GetServices() : WIDGETS_SERVICES{};
    widgets.sampleExportName = [](bool power) { return power ? POWER_GetDefaultExportFileName() : DSAMP_GetExportFileName(); };
    WIDGETS_SetServices(&widgets);
  }
  SESSION_SetStoreServices(&_sessionStores);
  PROGRESS_Host.sampleBuffer = _SampleBufferSize;
  // The data-file loader reports its progress in the status bar.
  VxFile::CFileWorker::SetProgressSink(STATUSBAR_GetFileWorkerProgress());
  DEVICE_SetServices(&_deviceServices);
  PROBELIB_SetServices(&_probeLibServices);
  PROBEAPI_SetServices(&_probeApiServices);
  GDB_SetServices(&_gdbServices);
  // Never deleted: it outlives the event channel's own statics at exit.
  static _HostIfListener* hostIfListener = nullptr;
  if (!hostIfListener) {
    hostIfListener = new _HostIfListener;
    DEVEVT_AddListener(hostIfListener);
  }
  SCR_SetServices(&_scriptServices);
  SCR_SetDeviceServices(&_scriptDeviceServices);
  SCR_SetSysVarServices(&_scriptSysVarServices);
  CMD_SetServices(&_commandServices);
  CMD_SetEchoServices(&_echoServices);
  CMD_SetPrintServices(&_cmdPrintServices);
  CMD_SetConsoleServices(&_cmdConsoleServices);
  TRACE_SetServices(&_traceServices);
  _InstallDeviceCore();
  CALLSTACK_SetServices(&_callStackServices);
  INSTCACHE_SetServices(&_instCacheServices);
  CallGraph::SetHooks(&_callGraphHooks);
  DEVSNAP_SetServices(&_snapServices);
  BP_SetServices(&_bpServices);
  // The program's code profile model comes before any counter store: it
  // makes the profile's four stores, which snapshots find in slots 0 to 3.
  if (!CCodeProfileDataModel::ProgramModel()) new CCodeProfileDataModel(nullptr);
  CODE_SetServices(&_codeServices);
  CMDCODE_SetServices(&_cmdCodeServices);
  MWCMD_SetServices(&_mwCmdServices);
  CMainWindow::FindSymbolHook = _MainFindSymbol;
  MW_SetCoreServices(&_mwCoreServices);
  MWDOC_SetServices(&_docServices);
  MW_SetPeerCalls(&_peerCalls);
  MW_SetWindowMakers(APP_PluginWindowMakers());
  APP_InstallDasmProvider();
  CRegistersDataModel::TaskContextHook = APP_RtosTaskContext;
  DLGS_SetServices(&_dialogServices);
  MWSNAP_SetServices(&_mwSnapServices);
  MWEXPORT_SetServices(&_mwExportServices);
  TRACEWIN_SetServices(&_traceWinServices);
  TLPLOT_SetServices(&_tlPlotServices);
  TLWINDOW_SetServices(&_tlWindowServices);
  SEARCH_SetServices(APP_SearchServices());
  TIMELINE_SetServices(APP_TimelineServices());
  // The shared time references start with room for four, compared signed.
  if (!TL_TimeRefs.items) TL_CreateTimeRefs(4, true);
  CMDHOST_SetServices(&_cmdHostServices);
  PROJECT_SetServices(&_projectServices);
  SESSION_SetHost(SESSION_DeviceSnapshotHost());
  PROJECT_SetTargetServices(&_projectTargetServices);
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
      APP_TABLE(APP_SERVICES, _appServices),
      APP_TABLE(LOG_SERVICES, _logServices),
      APP_TABLE(FINDER_SERVICES, _finderServices),
      APP_TABLE(STR_VALUE_SERVICES, _valueServices),
      APP_TABLE(SRCTXT_HOST, _srcTextHost),
      APP_TABLE(ELF_SERVICES, _elfServices),
      APP_TABLE(CORE_SERVICES, _coreServices),
      APP_TABLE(EXPR_SERVICES, _exprServices),
      APP_TABLE(DATAMGR_DEVICE_SERVICES, _dataMgrServices),
      APP_TABLE(DEVEVT_SERVICES, _devEvtServices),
      APP_TABLE(PROGINFO_SERVICES, _proginfoServices),
      APP_TABLE(DEVICE_SERVICES, _deviceServices),
      APP_TABLE(PROBELIB_SERVICES, _probeLibServices),
      APP_TABLE(PROBEAPI_SERVICES, _probeApiServices),
      APP_TABLE(GDB_SERVICES, _gdbServices),
      APP_TABLE(SCR_SERVICES, _scriptServices),
      APP_TABLE(SCR_DEVICE_SERVICES, _scriptDeviceServices),
      APP_TABLE(SCR_SYSVAR_SERVICES, _scriptSysVarServices),
      APP_TABLE(CMD_SERVICES, _commandServices),
      APP_TABLE(CMD_ECHO_SERVICES, _echoServices),
      APP_TABLE(TRACE_SERVICES, _traceServices),
      APP_TABLE(DEVCORE_SERVICES, _deviceCore),
      APP_TABLE(CALLSTACK_SERVICES, _callStackServices),
      APP_TABLE(DEVSNAP_SERVICES, _snapServices),
      APP_TABLE(BP_SERVICES, _bpServices),
      APP_TABLE(CODE_SERVICES, _codeServices),
      APP_TABLE(CMDCODE_SERVICES, _cmdCodeServices),
      APP_TABLE(MWCMD_SERVICES, _mwCmdServices),
      APP_TABLE(MW_CORE_SERVICES, _mwCoreServices),
      APP_TABLE(MWDOC_SERVICES, _docServices),
      APP_TABLE(MW_PEER_CALLS, MW_GetPeerCalls()),
      APP_TABLE(DLGS_SERVICES, *DLGS_GetServices()),
      APP_TABLE(MWSNAP_SERVICES, _mwSnapServices),
      APP_TABLE(MWEXPORT_SERVICES, _mwExportServices),
      APP_TABLE(TRACEWIN_SERVICES, _traceWinServices),
      APP_TABLE(TLPLOT_SERVICES, _tlPlotServices),
      APP_TABLE(TLWINDOW_SERVICES, _tlWindowServices),
      APP_TABLE(SEARCH_SERVICES, *APP_SearchServices()),
      APP_TABLE(TIMELINE_SERVICES, *APP_TimelineServices()),
      APP_TABLE(CMDHOST_SERVICES, _cmdHostServices),
      APP_TABLE(PROJECT_SERVICES, _projectServices),
      APP_TABLE(PROJECT_TARGET_SERVICES, _projectTargetServices),
      APP_TABLE(SESSION_HOST_CALLBACKS, *SESSION_DeviceSnapshotHost()),
      APP_TABLE(MW_WINDOW_CALLS, MW_GetWindowCalls()),
      APP_TABLE(MW_WINDOW_MAKERS, MW_GetWindowMakers()),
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
