// mainwindow_devevents.cpp: the main window as a device-event listener.
// Every report that changes what the actions depend on (connection, run
// state, downloads) ends with the action state and the window title; the
// progress and status reports go to the status bar. The debug-session
// reactions themselves (connect, halt, reset sequences) build on these.
// Selections made in other windows prime the selection-dependent commands
// with arguments, so a following menu entry or shortcut acts on them.
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "commands/cmduser.h"
#include "core/coremodule.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/data/image.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "state/programcmds.h"
#include "state/sessioncmds.h"
#include "state/startupcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/messagebox.h"

namespace {

enum { _TAG_INLINED_SUBROUTINE = 0x1d };
enum { _DEFAULT_INST_LEN = 2 };

CStatusBar* _StatusBar() { return CStatusBar::Existing(); }

// The halt and step reports: the status text, the end of the progress.
void _ShowHalted() {
  if (CStatusBar* bar = _StatusBar()) {
    bar->SetStatusMessage(CMDFRAME_Message(MSG_CPU_HALTED));
    bar->EndProgress();
  }
}

// An address as the Show commands take it: "0x" and twice the address
// size in digits.
QString _AddrText(U64 addr) {
  const int digits = addr > 0xFFFFFFFFull ? 16 : 8;
  return QStringLiteral("0x") + QString::number(addr, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

void _Prime(I32 id, const QVariantList& args) { CMD_SetArgsFromVariants(id, args); }

}  // namespace

// Brings the actions and the title in line after a device report changed the
// connection or run state.
#define _AFTER_INPUT_CHANGE() \
  do {                        \
    if (GUI_ShuttingDown) break; \
    UpdateActions();          \
    UpdateWindowTitle();      \
  } while (0)

void CMainWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  STATE_SessionDisconnectDone();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectDone(mode);
  STATE_SessionConnectDone(mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectFailed(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectFailed(mode);
  STATE_SessionConnectFailed();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectCanceled(CONNECT_MODES mode) {
  CWindow::OnDeviceConnectCanceled(mode);
  STATE_SessionConnectCanceled();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceAboutToResume(RESUME_MODES mode) {
  CWindow::OnDeviceAboutToResume(mode);
  STATE_StartupAboutToResume(mode);
}

void CMainWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  CWindow::OnDeviceResumeDone(mode);
  if (CStatusBar* bar = _StatusBar()) {
    bar->SetStatusMessage(CMDFRAME_Message(MSG_CPU_RUNNING));
    if (APPVAR_Get(PREF_SHOW_PROGBAR_WHILE_RUNNING)) {
      bar->SetProgressMessage(CMDFRAME_Message(MSG_CPU_RUNNING));
      bar->StartProgress(0, 0);
    }
  }
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  CWindow::OnDeviceResetDone(pc, mode);
  STATE_StartupResetDone(mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::AfterDeviceResetDone(U64 pc, RESET_MODES mode) {
  CWindow::AfterDeviceResetDone(pc, mode);
  STATE_StartupAfterResetDone(mode);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  CWindow::OnDeviceHaltDone(pc, reason);
  _ShowHalted();
  ShowPCLocation(pc, reason == HALT_REASON_HALT || reason == HALT_REASON_RESET || reason == HALT_REASON_BP);
  if (!GUI_ShuttingDown) UpdateActions();
  STATE_StartupHaltDone(pc, reason);
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) {
  InvalidateWindowData();
  if (CSessionState* session = STATE_Session(); session->snapshotLoadWaiting) {
    session->snapshotLoadWaiting = false;
    emit DebugSnapshotLoaded();
  }
  CWindow::OnDeviceSetExecStateDone(pc, pcStatus, sp, spStatus);
  if (STATE_Session()->downloadStartupWaiting) STATE_ContinueAfterDownload();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceSetExecStateFailed(U64 pc, U8 pcStatus, U64 sp, U8 spStatus) {
  CWindow::OnDeviceSetExecStateFailed(pc, pcStatus, sp, spStatus);
  // The session goes on with the PC the device knows.
  if (STATE_Session()->downloadStartupWaiting) STATE_ContinueAfterDownload();
}

void CMainWindow::OnDeviceEndDownloadDone(const char* path, DOWNLOAD_MODES mode) {
  CWindow::OnDeviceEndDownloadDone(path, mode);
  STATE_DownloadDone(mode, QString::fromUtf8(path ? path : ""));
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceEndDownloadFailed(const char* path, DOWNLOAD_MODES mode, int error) {
  CWindow::OnDeviceEndDownloadFailed(path, mode, error);
  STATE_DownloadFailed(mode, error);
  _AFTER_INPUT_CHANGE();
}

// Reads of code go to the instruction cache; a failed byte fails the block.
void CMainWindow::OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, U8* data, U8* status) {
  CWindow::OnDeviceReadMemDone(addr, count, zone, data, status);
  bool failed = data == nullptr;
  for (U32 i = 0; status && !failed && i < count; i++) failed = status[i] == 1;
  INSTCACHE_OnReadDone(addr, count, failed ? nullptr : data);
}

// The main window does not react to a failed read.
void CMainWindow::OnDeviceReadMemFailed(U64, U32, const char*) {}

// The device's messages reach the outputs they name when one of those is on.
void CMainWindow::OnDeviceLogMsg(const char* text, U32 flags) { LOG_WriteIfRouted(text, flags); }

void CMainWindow::OnDeviceAboutToDisconnect() {
  CWindow::OnDeviceAboutToDisconnect();
  STATE_SessionDisconnectBegins();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceConnectionLost() {
  CWindow::OnDeviceConnectionLost();
  emit DeviceConnectionLostSignalled();
  _AFTER_INPUT_CHANGE();
}

void CMainWindow::OnDeviceStepped(U64 pc) {
  CWindow::OnDeviceStepped(pc);
  emit BacktraceSelected(-1);
  _ShowHalted();
  ShowPCLocation(pc, false);
  if (!GUI_ShuttingDown) UpdateActions();
  STATE_StartupStepped(pc);
  _AFTER_INPUT_CHANGE();
}

// Trace without any known code gives wrong instructions: the user is told
// how to fill the cache.
void CMainWindow::OnDeviceStartInstTraceDone() {
  CWindow::OnDeviceStartInstTraceDone();
  if (IMG_State.segmentCount != 0 || Core::StoreReady() || CMessageBox::BoxOpen) return;
  CMessageBox::Show(
      QStringLiteral("Instruction Cache not Initialized"),
      QStringLiteral("The Vexo firmware reports that its instruction cache is not initialized.\nThis is probably due to "
                     "the fact that no program file was specified.\n\nAn uninitialized cache will lead to inaccuarate "
                     "instruction trace data.\n\nPlease use command \"Debug.ReadIntoInstCache\" to initialize the "
                     "cache manually."),
      -1, QStringLiteral("warning-48.png"), QDialogButtonBox::Ok, 1, nullptr);
}

void CMainWindow::OnDeviceConfigParamChanged(int id, int value) {
  CWindow::OnDeviceConfigParamChanged(id, value);
  switch (id) {
    case DCP_TIF_SPEED: STATE_SessionShowConnectionInfo(); break;
    case DCP_ENDIAN: ReconfigureCorePlugin(); break;
    default: break;
  }
  _AFTER_INPUT_CHANGE();
}

// ---- selections in other windows prime the commands ------------------------------------

void CMainWindow::OnSrcLocSelected(CSrcLoc loc, int flags) {
  CWindow::OnSrcLocSelected(loc, flags);
  CMD_ClearInvocation(CMD_SHOW_SOURCE);
  CMD_ClearInvocation(CMD_SHOW_CALL_GRAPH);
  if (loc.IsValid()) {
    const QString text = loc.ToText();
    _Prime(CMD_SHOW_SOURCE, {text});
    QMutexLocker lock(&ProgramInfoMutex);
    if (ELF_IsCodeLine(loc) && flags == 0) {
      CMD_ClearInvocation(CMD_SHOW_DISASSEMBLY);
      _Prime(CMD_SHOW_DISASSEMBLY, {text});
    }
    const U32 tags[2] = {_TAG_SUBPROGRAM, _TAG_INLINED_SUBROUTINE};
    const ELF_SYM_HANDLES funcs = ELF_FilterSymbolsByTag(ELF_GetSymsAtSrcLoc(loc), 2, tags);
    if (!funcs.isEmpty()) {
      _Prime(CMD_SHOW_CALL_GRAPH, {ELF_GetSymQualifiedName(funcs.first(), false)});
      if (SelectHeaderBarHook && sourceWindow) SelectHeaderBarHook(sourceWindow, funcs.first());
    }
  }
  UpdateActions();
}

void CMainWindow::OnSrcLocSelected(CSrcLoc loc) { OnSrcLocSelected(loc, 0); }

void CMainWindow::OnSymbolSelected(U64 id) {
  CWindow::OnSymbolSelected(id);
  QString name, addrText;
  if (!(FindSymbolHook && FindSymbolHook(id, &name, &addrText))) {
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLES syms = ELF_FindSymbolsByAddr(id, true, true, true);
    if (syms.isEmpty()) {
      lock.unlock();
      UpdateActions();
      return;
    }
    name = ELF_GetSymQualifiedName(syms.first(), false);
    addrText = id ? _AddrText(id) : QString();
  }
  for (I32 c : {CMD_SHOW_DATA, CMD_SHOW_VALUE_SOURCE, CMD_SHOW_VALUE_DATA, CMD_SHOW_VALUE_DISASSEMBLY,
                CMD_SHOW_MEMORY_MAP, CMD_SHOW_SOURCE, CMD_SHOW_DISASSEMBLY, CMD_SHOW_CALL_GRAPH, CMD_SHOW_DEFINITION,
                CMD_SHOW_DECLARATION, CMD_WATCH_ADD, CMD_WATCH_QUICK, CMD_DATA_GRAPH_ADD}) {
    // A selection a running command makes (a watch row it added) leaves the
    // arguments alone: that command echoes them when it is done.
    if (!CMD_IsUserTriggered()) continue;
    CMD_ClearInvocation(c);
    if (c == CMD_SHOW_DATA || c == CMD_SHOW_MEMORY_MAP) _Prime(c, {name, addrText});
    else _Prime(c, {name});
  }
  UpdateActions();
}

void CMainWindow::OnFuncSelected(ELF_SYM_HANDLE func) {
  CWindow::OnFuncSelected(func);
  for (I32 c : {CMD_SHOW_SOURCE, CMD_SHOW_DISASSEMBLY, CMD_SHOW_CALL_GRAPH, CMD_SHOW_MEMORY_MAP})
    CMD_ClearInvocation(c);
  QString name, callSite;
  U64 addr = ~0ull;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    name = ELF_GetSymQualifiedName(func, false);
    if (ELF_GetSymTag(func) == _TAG_INLINED_SUBROUTINE) {
      const CSrcLoc site = ELF_GetInlineCallSrcLoc(func);
      if (site.IsValid()) callSite = site.ToText();
    }
    addr = ELF_GetSymAddr(func);
  }
  if (addr != ~0ull) _Prime(CMD_SHOW_DISASSEMBLY, {_AddrText(addr)});
  if (!name.isEmpty()) {
    _Prime(CMD_SHOW_CALL_GRAPH, {name});
    _Prime(CMD_SHOW_MEMORY_MAP, {name});
    _Prime(CMD_SHOW_SOURCE, {callSite.isEmpty() ? name : callSite});
  }
  UpdateActions();
}

void CMainWindow::OnInstSelected(U64 addr) {
  CWindow::OnInstSelected(addr);
  for (I32 c : {CMD_SHOW_DISASSEMBLY, CMD_SHOW_SOURCE, CMD_SHOW_DATA, CMD_SHOW_MEMORY_MAP, CMD_SHOW_CALL_GRAPH})
    CMD_ClearInvocation(c);
  if (addr != ~0ull) {
    const QString text = _AddrText(addr);
    U32 length = Core::GetInstLen(addr);
    if (length == 0) length = _DEFAULT_INST_LEN;
    const QString size = QString::number(length);
    _Prime(CMD_SHOW_DISASSEMBLY, {text});
    QMutexLocker lock(&ProgramInfoMutex);
    if (ELF_HasSrcLocAtAddr(addr)) _Prime(CMD_SHOW_SOURCE, {text});
    if (ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr)) _Prime(CMD_SHOW_CALL_GRAPH, {ELF_GetSymQualifiedName(f, false)});
    _Prime(CMD_SHOW_DATA, {text, size});
    _Prime(CMD_SHOW_MEMORY_MAP, {text, size});
  }
  UpdateActions();
}

// ---- progress and status texts: the status bar ----------------------------------------

void CMainWindow::OnDeviceStartProgress(int minimum, int maximum) {
  CWindow::OnDeviceStartProgress(minimum, maximum);
  if (CStatusBar* bar = _StatusBar()) bar->StartProgress(minimum, maximum);
}

void CMainWindow::OnDeviceEndProgress() {
  CWindow::OnDeviceEndProgress();
  if (CStatusBar* bar = _StatusBar()) bar->EndProgress();
}

void CMainWindow::OnDeviceSetProgressValue(int value) {
  CWindow::OnDeviceSetProgressValue(value);
  if (CStatusBar* bar = _StatusBar()) bar->SetProgressValue(value);
}

void CMainWindow::OnDeviceSetProgressMsg(const char* text) {
  CWindow::OnDeviceSetProgressMsg(text);
  if (CStatusBar* bar = _StatusBar()) bar->SetProgressMessage(QString::fromUtf8(text ? text : ""));
}

// The bar schedules nothing for a text equal to the one it holds.
void CMainWindow::OnDeviceSetStatusMsg(const char* text) {
  CWindow::OnDeviceSetStatusMsg(text);
  if (CStatusBar* bar = _StatusBar()) bar->SetStatusMessage(QString::fromUtf8(text ? text : ""));
}
