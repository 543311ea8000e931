// vxapi_frame.cpp: what the command implementations share: argument texts,
// the waits for device work, target access by command, system-variable
// editing, two-phase arguments and data-breakpoint arguments.
#include <QDebug>
#include <cstring>

#include "commands/cmdrun.h"
#include "device/devjob.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "script/scrhost.h"
#include "script/scrservices.h"
#include "script/vxapi.h"
#include "script/vxconst.h"

namespace {

enum {
  // Bounds one drain, so a target that keeps sending events cannot hold the caller in the loop.
  _EVENT_DRAIN_MAX = 100,
  _DEVEVT_JOB_PROCESSED = 1,
};

// The table is fetched anew on every use. A missing table or slot makes the tests below false, so
// without a device the target counts as neither connected nor halted.
const SCR_DEVICE_SERVICES* _Dev() { return SCR_GetDeviceServices(); }
bool _DevThreadRunning() { return _Dev() && _Dev()->threadRunning && _Dev()->threadRunning(); }
bool _DevConnected() { return _Dev() && _Dev()->connected && _Dev()->connected(); }
bool _DevHalted() { return _Dev() && _Dev()->halted && _Dev()->halted(); }
bool _DevBackground() { return _Dev() && _Dev()->backgroundAccess && _Dev()->backgroundAccess(); }
bool _DevConnectQueued() { return _Dev() && _Dev()->connectQueued && _Dev()->connectQueued(); }

// Without a store this gives 0, which the session waits below take as "initial program operation
// not complete".
I64 _SysVarValue(int id) {
  const SCR_SYSVAR_SERVICES* s = SCR_GetSysVarServices();
  return s && s->currentValue ? s->currentValue(id) : 0;
}

bool _BpJobsPending() {
  const SCR_SERVICES* s = SCR_GetServices();
  return s && s->bpJobsPending && s->bpJobsPending();
}

void _LogWait(const char* what, const char* name, int timeoutMs) {
  LOG_GuiFileOnly(QLatin1String(what) + QLatin1Char(' ') + QLatin1String(name) + QStringLiteral(", Timeout=") +
                  QString::number(timeoutMs));
}

// A null pointer becomes an empty text. Symbols, registers and zones go through Latin-1, while
// file paths use UTF-8.
QString _Latin1(const char* text) { return QString::fromLatin1(text ? text : ""); }
QString _Utf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The callers below treat a negative result as failure and skip their waits for device jobs or the
// breakpoint window then.
I64 _Run(I32 id, const CMD_VALUES& values = CMD_VALUES()) { return CMD_ExecuteFromScript(id, values); }

// A wait ends early when the program closes or the running script is stopped.
bool _Interrupted() { return SCR_AppClosing() || SCR_StopRequested(); }

}  // namespace

namespace VXAPI {

QString AddressText(U64 address) {
  const SCR_SERVICES* s = SCR_GetServices();
  const U32 width = s && s->addrSize && s->addrSize() == 8 ? 8 : 4;
  // never cut an address: a value wider than the target's width keeps its digits
  int digits = (int)width * 2;
  // The digit count is tested first because shifting a 64-bit value by 64 is undefined. With a
  // 4-byte target 0x1000 gets 8 digits, while 0x100000000 has bits above the eighth digit and gets
  // 16.
  if (digits < 16 && (address >> (digits * 4)) != 0) digits = 16;
  return STR_FormatHexGrouped(address, digits, true, false, false);
}

QString HexText(U64 value) { return STR_FormatHexGrouped(value, 0, true, false, false); }
QString Hex8Text(U32 value) { return STR_FormatHexGrouped(value, 8, true, false, false); }

// Works in two steps: it waits for the job, then delivers target events until that job's own
// finished event has been handed over. Callers read the command's result data after this, so both
// steps must come first. There is no return value, so a time-out stays unnoticed here.
void WaitForJob(JOB_TYPES jobType, bool processGuiEvents) {
  const SCR_DEVICE_SERVICES* d = _Dev();
  const I64 id = d && d->waitForJob ? d->waitForJob(jobType, processGuiEvents, -1) : 1;
  if (!d || !d->deliverEvent) return;
  for (int i = 0; i < _EVENT_DRAIN_MAX; i++) {
    I32 code = 0;
    I64 jobId = 0;
    // An empty ring ends the drain as well, which covers a wait that timed out or found no job.
    if (!d->deliverEvent(&code, &jobId)) break;
    if (code == _DEVEVT_JOB_PROCESSED && jobId == id) break;
  }
}

// Returns 1 when the target is halted or not connected, and 0 on time-out or interruption. The
// state is tested before the first wait, so a target already halted costs no delay.
int WaitForTargetHaltedOrTO() {
  const int timeout = 100;
  _LogWait("Entering", "_WaitForTargetHaltedOrTO", timeout);
  const U64 start = SCR_NowMs();
  int result = 0;
  for (;;) {
    if (!_DevConnected() || _DevHalted()) {
      result = 1;
      break;
    }
    SCR_WaitForEvents(1);
    // The limit is checked after a polling pass, so the wait can run somewhat longer than 100 ms.
    // With a start at 1000 it goes on at 1100 and ends from 1101.
    if (SCR_NowMs() - start > (U64)timeout || _Interrupted()) break;
  }
  _LogWait("Leaving", "_WaitForTargetHaltedOrTO", timeout);
  return result;
}

// Returns 1 once no breakpoint jobs are pending, at once if there were none, and 0 after 5 seconds
// or an interruption.
int WaitForBpWinUpdateComplete() {
  const int timeout = 5000;
  const U64 start = SCR_NowMs();
  _LogWait("Entering", "_WaitForBpWinUpdateComplete", timeout);
  int result = 1;
  while (_BpJobsPending()) {
    SCR_WaitForEvents(1);
    if (SCR_NowMs() - start > (U64)timeout || _Interrupted()) {
      result = 0;
      break;
    }
  }
  _LogWait("Leaving", "_WaitForBpWinUpdateComplete", timeout);
  return result;
}

bool IsDebugSessionStarting() {
  if (!_DevThreadRunning() || SCR_AppClosing()) return false;
  const bool queued = _DevConnectQueued();
  // Amounts to "a connect job is queued, or the target is connected and its initial program
  // operation is not complete". A queued connect counts even if the variable still holds a nonzero
  // value.
  return (_DevConnected() || queued) && (_SysVarValue(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 0 || queued);
}

// Returns 0 when no session is starting or the start has finished, and -1 after two minutes or a
// stop of the script.
int WaitForDebugSessionStartupCompletion() {
  const int timeout = 120000;
  _LogWait("Entering", "_WaitForDebugSessionStartupCompletion", timeout);
  const U64 start = SCR_NowMs();
  int result = 0;
  for (;;) {
    // This test comes before the interruption test and is false while the program closes, so a
    // close noticed here ends the wait with 0 instead of -1.
    if (!IsDebugSessionStarting()) break;
    if (SCR_NowMs() - start > (U64)timeout || _Interrupted()) {
      result = -1;
      break;
    }
    SCR_WaitForEvents(1);
  }
  _LogWait("Leaving", "_WaitForDebugSessionStartupCompletion", timeout);
  return result;
}

bool CanAccessTargetMemory() {
  // Refuses without a warning, since there is no device thread to work with or the program is
  // going down.
  if (SCR_AppClosing() || !_DevThreadRunning()) return false;
  // A target that is not connected passes this test. The warning below is therefore left for a
  // connected target that runs without background access.
  if (!_DevConnected() || _DevHalted() || _DevBackground()) return true;
  LOG_GuiWarning(QStringLiteral(
      "Invalid command usage: cannot access target memory: target not halted and background memory access not "
      "supported"));
  return false;
}

// Runs the reset, then waits until the initial program operation is marked complete. The command's
// own result is returned unless the wait times out or is interrupted, which gives -1.
int DebugReset() {
  const int timeout = 60000;
  I64 result = _Run(CMD_DEBUG_RESET);
  // The clock starts after the command has returned, so the command's own running time does not
  // count towards the 60 seconds.
  const U64 start = SCR_NowMs();
  _LogWait("Entering", "DebugReset", timeout);
  if (_SysVarValue(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 0) {
    for (;;) {
      if (SCR_NowMs() - start >= (U64)timeout || _Interrupted()) {
        result = -1;
        break;
      }
      SCR_WaitForEvents(1);
      if (_SysVarValue(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0) break;
    }
  }
  _LogWait("Leaving", "DebugReset", timeout);
  return (int)result;
}

// The value has two meanings: the address of a text in the script heap, or a plain number. The
// store is changed first, then the edit command runs with the text read back from it.
int EditSysVar(int varId, I64 value) {
  // The unsigned comparison also rejects negative ids, as -1 becomes the largest 32-bit value.
  if ((U32)varId >= (U32)CMD_NUM_SYSVARS) return -1;
  const SCR_SYSVAR_SERVICES* s = SCR_GetSysVarServices();
  const char* name = s && s->name ? s->name(varId) : nullptr;
  // Reporting is off because a value that is no text address is an ordinary number here, not an
  // error.
  if (SCR_CheckStringArg((U64)value, "VXAPI::EditSysVar", false)) {
    if (s && s->setValueText)
      s->setValueText(varId, QString::fromLatin1((const char*)(uintptr_t)value), false);
  } else {
    // Numbers for a list variable go through the store's checked setter. Plain numeric kinds are
    // written raw with 4 or 8 bytes and marked as set. A text variable ignores the number, but the
    // command below still runs with its current text.
    const int kind = s && s->kind ? s->kind(varId) : SCR_SYSVAR_NUMBER32;
    if (kind == SCR_SYSVAR_LIST64) {
      if (s && s->setValue) s->setValue(varId, value);
    } else if (kind != SCR_SYSVAR_STRING) {
      if (s && s->writeRaw) s->writeRaw(varId, value, kind == SCR_SYSVAR_NUMBER64 ? 8 : 4);
      if (s && s->markExplicitlySet) s->markExplicitlySet(varId, true);
    }
  }
  const QString text = s && s->currentText ? s->currentText(varId) : QString();
  const I64 result = _Run(CMD_EDIT_SYSVAR, {_Latin1(name), text});
  // GUI events are processed during this wait, unlike in the memory and register helpers below,
  // which pass false.
  if (result >= 0) WaitForJob(JT_SET_CONFIG_PARAM, true);
  return (int)result;
}

// The arguments are stored for the command first and the run then gets an empty list, so the two
// calls must stay together and in this order. EditMemZone works the same way.
int EditRefreshRate(const char* symbol, int freqHz) {
  CMD_SetArgsFromVariants(CMD_EDIT_REFRESH_RATE, {_Latin1(symbol), QString::number(freqHz)});
  return (int)_Run(CMD_EDIT_REFRESH_RATE);
}

int EditMemZone(const char* symbol, const char* zone) {
  CMD_SetArgsFromVariants(CMD_EDIT_MEM_ZONE, {_Latin1(symbol), _Latin1(zone)});
  return (int)_Run(CMD_EDIT_MEM_ZONE);
}

int ReadTargetValue(I64 address, U8 width, void* destination, bool quiet) {
  if (!CanAccessTargetMemory()) return -1;
  I32 id;
  // Relies on the four read commands having consecutive ids from the widest to the narrowest:
  // width 4 gives the U64 id plus 1, width 1 gives it plus 3. Reordering the ids would select the
  // wrong width.
  switch (width) {
    case 1: id = CMD_TARGET_READ_U64 + 3; break;
    case 2: id = CMD_TARGET_READ_U64 + 2; break;
    case 4: id = CMD_TARGET_READ_U64 + 1; break;
    case 8: id = CMD_TARGET_READ_U64; break;
    default: qWarning("Unsupported read size"); return -1;
  }
  const I64 result = _Run(id, {AddressText((U64)address), quiet ? QStringLiteral("true") : QStringLiteral("false")});
  // Success is a result equal to the width. With other results the destination is left untouched,
  // so callers must check the return value before using it.
  if (result == width) {
    WaitForJob(JT_READ_MEM, false);
    const QByteArray data = CMD_GetResultData(id);
    // Copies no more than the width even if the command left more data. With less data the
    // remaining bytes of the destination keep their old content.
    memcpy(destination, data.constData(), (size_t)qMin((int)width, (int)data.size()));
  }
  return (int)result;
}

int WriteTargetValue(I64 address, U8 width, I64 value, bool quiet) {
  if (!CanAccessTargetMemory()) return -1;
  I32 id;
  // The same id layout as in ReadTargetValue: the U64 write command is followed by the ones for 4,
  // 2 and 1 bytes.
  switch (width) {
    case 1: id = CMD_TARGET_WRITE_U64 + 3; break;
    case 2: id = CMD_TARGET_WRITE_U64 + 2; break;
    case 4: id = CMD_TARGET_WRITE_U64 + 1; break;
    case 8: id = CMD_TARGET_WRITE_U64; break;
    default: qWarning("Unsupported write size"); return -1;
  }
  const I64 result = _Run(id, {AddressText((U64)address), HexText((U64)value),
                               quiet ? QStringLiteral("true") : QStringLiteral("false")});
  if (result >= 0) {
    // A write is bracketed by a begin and an end job, so the waits follow that order. Returning
    // earlier would let the script go on while the write is still under way.
    WaitForJob(JT_BEGIN_DOWNLOAD, false);
    WaitForJob(JT_WRITE_MEM, false);
    WaitForJob(JT_END_DOWNLOAD, false);
  }
  return (int)result;
}

int ReadTargetMemory(I64 address, U32 size, void* destination, bool quiet) {
  // The caller vouches that the destination holds size bytes, as the size also serves as the
  // capacity.
  return ReadTargetMemoryInto(address, size, destination, size, quiet);
}

int ReadTargetMemoryInto(I64 address, U32 size, void* destination, U32 capacity, bool quiet) {
  const I64 result = _Run(CMD_TARGET_READ_MEMORY, {HexText((U64)address), HexText(size),
                                                    quiet ? QStringLiteral("true") : QStringLiteral("false")});
  if (result >= 0) {
    WaitForJob(JT_READ_MEM, false);
    const QByteArray data = CMD_GetResultData(CMD_TARGET_READ_MEMORY);
    // The smallest of the three wins: size 64, capacity 16 and 64 bytes of data copy 16. The
    // return value is the command's result, so it does not tell the caller that the copy was
    // shortened.
    const qint64 n = qMin(qMin((qint64)size, (qint64)capacity), (qint64)data.size());
    memcpy(destination, data.constData(), (size_t)n);
  }
  return (int)result;
}

// Returns -1 without running the command when the target memory cannot be accessed. Otherwise it
// waits for the same three jobs as WriteTargetValue.
int FillTargetMemory(I64 address, U32 size, U8 value) {
  if (!CanAccessTargetMemory()) return -1;
  const I64 result = _Run(CMD_TARGET_FILL_MEMORY, {AddressText((U64)address), HexText(size), HexText(value)});
  if (result >= 0) {
    WaitForJob(JT_BEGIN_DOWNLOAD, false);
    WaitForJob(JT_WRITE_MEM, false);
    WaitForJob(JT_END_DOWNLOAD, false);
  }
  return (int)result;
}

int FillTargetMemoryEx(I64 address, U32 size, U8 width, I64 value) {
  if (!CanAccessTargetMemory()) return -1;
  // The width is handed on as text without a check here, unlike in ReadTargetValue and
  // WriteTargetValue, which refuse widths other than 1, 2, 4 and 8.
  const I64 result = _Run(CMD_TARGET_FILL_MEMORY_EX,
                          {AddressText((U64)address), HexText(size), HexText(width), HexText((U64)value)});
  if (result >= 0) {
    WaitForJob(JT_BEGIN_DOWNLOAD, false);
    WaitForJob(JT_WRITE_MEM, false);
    WaitForJob(JT_END_DOWNLOAD, false);
  }
  return (int)result;
}

int SaveTargetMemory(const char* path, I64 address, U32 size) {
  const QString file = _Utf8(path);
  if (!CanAccessTargetMemory()) return -1;
  const I64 result = _Run(CMD_TARGET_SAVE_MEMORY, {file, AddressText((U64)address), HexText(size)});
  if (result >= 0) {
    // Saving reads the target, hence the wait for a read job. The polling pass with 0 ms after it
    // lets pending events run before the script continues.
    WaitForJob(JT_READ_MEM, false);
    SCR_WaitForEvents(0);
  }
  return (int)result;
}

int SetTargetReg(const char* reg, I64 value, bool quiet) {
  const I64 result = _Run(CMD_TARGET_SET_REG, {_Latin1(reg), HexText((U64)value),
                                                quiet ? QStringLiteral("true") : QStringLiteral("false")});
  if (result >= 0) {
    // Waits for three kinds of write job in turn. The wait service returns at once for a kind that
    // has no job, so the ones that do not apply cost no time.
    WaitForJob(JT_WRITE_REGS, false);
    WaitForJob(JT_WRITE_MEM, false);
    WaitForJob(JT_WRITE_SYS_REG, false);
  }
  return (int)result;
}

I64 GetTargetReg(const char* reg, bool quiet) {
  // A command that cannot run leaves an earlier run's value behind: not ours.
  if (!CMD_IsEnabledNow(CMD_TARGET_GET_REG)) return -1;
  // The run's return value is dropped; the register value is fetched separately as the command's
  // stored result. A register that holds all ones also reads as -1, so -1 alone does not prove a
  // failure.
  _Run(CMD_TARGET_GET_REG, {_Latin1(reg), quiet ? QStringLiteral("true") : QStringLiteral("false")});
  return CMD_GetResult(CMD_TARGET_GET_REG);
}

int SetJTAGConfig(int drPre, int irLen) {
  // Both numbers are passed as decimal text, unlike the hexadecimal texts of the memory commands.
  const I64 result = _Run(CMD_PROJECT_SET_JTAGCONFIG, {QString::number(drPre), QString::number(irLen)});
  if (result >= 0) WaitForJob(JT_SET_CONFIG_PARAM, false);
  return (int)result;
}

int SetDataBreakOnSymbol(int commandId, const char* symbol, U8 accessType, U8 accessWidth, U32 matchValue,
                         U32 valueMask) {
  // The command takes access type and width by name, so the codes are translated first; a code
  // without a name would reach it as an empty text.
  const I64 result = _Run(commandId, {_Latin1(symbol), _Latin1(GetAccessTypeName(accessType)),
                                      _Latin1(GetAccessWidthName(accessWidth)), HexText(matchValue),
                                      AddressText(valueMask)});
  // Waits until the breakpoint window has no unfinished jobs, so a following script command meets
  // the updated breakpoint. The outcome of the wait is ignored; the command's result is returned
  // even after a time-out.
  if (result >= 0) WaitForBpWinUpdateComplete();
  return (int)result;
}

int SetDataBreakOnAddr(int commandId, I64 address, I64 addressMask, U8 accessType, U8 accessWidth, U32 matchValue,
                       U32 valueMask) {
  // Address and mask go through the same formatter, but each is widened on its own: with a 4-byte
  // target a mask of 0xFF has 8 digits, while a mask with bits above 32 gets 16.
  const I64 result = _Run(commandId, {AddressText((U64)address), AddressText((U64)addressMask),
                                      _Latin1(GetAccessTypeName(accessType)), _Latin1(GetAccessWidthName(accessWidth)),
                                      HexText(matchValue), Hex8Text(valueMask)});
  if (result >= 0) WaitForBpWinUpdateComplete();
  return (int)result;
}

int EditDataBreakOnAddr(I64 address, I64 addressMask, U8 accessType, U8 accessWidth, U32 matchValue, U32 valueMask) {
  return SetDataBreakOnAddr(CMD_BREAK_EDIT_ON_DATA, address, addressMask, accessType, accessWidth, matchValue,
                            valueMask);
}

int EditDataBreakOnSymbol(const char* symbol, U8 accessType, U8 accessWidth, U32 matchValue, U32 valueMask) {
  const I64 result = _Run(CMD_BREAK_EDIT_ON_SYMBOL,
                          {_Latin1(symbol), _Latin1(GetAccessTypeName(accessType)),
                           _Latin1(GetAccessWidthName(accessWidth)), HexText(matchValue), Hex8Text(valueMask)});
  if (result >= 0) WaitForBpWinUpdateComplete();
  return (int)result;
}

}  // namespace VXAPI

bool VXAPI_EchoFindConst(const QString& text, int group, QString* name) {
  // A negative group is passed on as 0. When nothing is found, the name is left unchanged; the
  // caller may also pass null to ask just whether the constant exists.
  const int i = VXAPI::FindConst(text, group < 0 ? 0 : (U32)group);
  if (i < 0) return false;
  if (name) *name = QString::fromLatin1(VXAPI::ConstAt(i)->name);
  return true;
}

I64 VXAPI_EchoParseFrequency(const QString& text) {
  // The byte array needs a name of its own so that its buffer stays valid while the parser reads
  // from the pointer.
  const QByteArray bytes = text.toUtf8();
  return VXAPI::ParseFrequencyText(bytes.constData());
}
