// proginfo_wiring.cpp: the program information model, the ELF reader, the
// expressions and the target-data cache joined to the core, the call stack and the device.
#include "app/proginfo_wiring.h"

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <cstddef>
#include <cstring>
#include <memory>

#include "app/plugin_wiring.h"
#include "app/wiring_shared.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "device/devevt.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_services.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "expr/expression.h"
#include "proginfo/proginfo_hooks.h"
#include "script/vxconst.h"
#include "state/regnames.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sourcewindow.h"

using namespace Wiring;

namespace {

bool _CoreReady() { return _core.ready; }
U32 _AddrSize() { return _core.addrSize; }
U32 _MaxInstLen() { return _core.maxInstLen; }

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

// The core register names in use (regnames.h), whether or not a register
// window exists; any thread.
QStringList _RegNames(U32 reg) {
  const std::shared_ptr<const CCoreRegisterNames> t = REGNAMES_Current();
  return t ? t->Names(reg) : QStringList();
}
QString _RegName(U32 reg) { return _RegNames(reg).value(0); }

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
  out->pcValid = f.PCState == CF_VALID;
  out->pc = out->pcValid ? CCallFrame::GetPlacePc(f) : (U64)-1;
  out->frameBaseUnsure = f.FrameBaseState != CF_VALID;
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

int _SetProgramFile(ELF_FILE* file) { return Core::SetProgramFile(file) < 0 && file ? -1 : 0; }

// The source window's text of a document; off the GUI thread the window is
// not reached and the text is empty.
const QString& _SourceDocumentText(const QString& path, bool load) {
  static const QString none;
  if (!PROGINFO_IsGuiThread()) return none;
  return CSourceWindow::Instance()->GetDocumentTextRef(path, load);
}

// The call stack's selected frame; the stack lives on the GUI thread, so
// another thread finds no frame (and its locations unchanged).
U64 _SelectedFramePc() {
  if (!PROGINFO_IsGuiThread()) return ~0ull;
  return CCallFrame::GetPlacePc(CCallStack::Instance()->GetSelectedFrame());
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
    DEVEVT_DispatchedJobGeneration,  // answeredGeneration: the job whose report is handed out
};

}  // namespace

const ELF_SERVICES* APP_ElfServices() { return &_elfServices; }
const EXPR_SERVICES* APP_ExprServices() { return &_exprServices; }
const DATAMGR_DEVICE_SERVICES* APP_DataMgrServices() { return &_dataMgrServices; }
const PROGINFO_SERVICES* APP_ProgInfoServices() { return &_proginfoServices; }
