// cmd_run.cpp: the run-control commands: steps by source line or by
// instruction.
#include <QMutexLocker>
#include <atomic>

#include "commands/cmdrun.h"
#include "device/devevt.h"
#include "device/device.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/cmd_code.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

enum { _CMD_STEP_INTO = 47, _CMD_STEP_OVER = 48, _CMD_STEP_OUT = 49 };

const CMDCODE_SERVICES _none = {nullptr, nullptr, nullptr};
std::atomic<const CMDCODE_SERVICES*> _code{&_none};

// A step is source-level when the source window is the active code window
// and the PC has a source line.
bool _SourceStep() {
  const CMDCODE_SERVICES* s = CMDCODE_GetServices();
  if (!s->stepSource || !s->sourceWindowActive || !s->sourceWindowActive()) return false;
  const U64 pc = GetDevice()->GetCurrentPC();
  if (pc == ~0ull) return false;
  QMutexLocker lock(&ProgramInfoMutex);
  return ELF_HasSrcLocAtAddr(pc);
}

void _Step(I32 cmd, int step) {
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_GuardStep(cmd)) return;
  const CMDCODE_SERVICES* s = CMDCODE_GetServices();
  if (_SourceStep()) {
    s->stepSource(step);
    return;
  }
  if (s->stepInstruction) {
    s->stepInstruction(step);
    return;
  }
  DEVEVT_NotifyAboutToStep();
  CMDFRAME_Post(cmd, step == CMDCODE_STEP_INTO ? JT_STEP_INST : JT_STEP_OVER);
}

}  // namespace

void CMDCODE_SetServices(const CMDCODE_SERVICES* services) { _code.store(services ? services : &_none); }
const CMDCODE_SERVICES* CMDCODE_GetServices() { return _code.load(); }

void CMainWindow::OnActionDebugStepIntoTriggered() { _Step(_CMD_STEP_INTO, CMDCODE_STEP_INTO); }

void CMainWindow::OnActionDebugStepOverTriggered() { _Step(_CMD_STEP_OVER, CMDCODE_STEP_OVER); }

void CMainWindow::OnActionDebugStepOutTriggered() {
  const I32 cmd = _CMD_STEP_OUT;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_Guard(cmd, CMDFRAME_NEEDS_CONNECTION | CMDFRAME_NEEDS_HALT)) return;
  if (_SourceStep()) {
    CMDCODE_GetServices()->stepSource(CMDCODE_STEP_OUT);
    return;
  }
  DEVEVT_NotifyAboutToStep();
  CMDFRAME_Post(cmd, JT_STEP_OUT);
}
