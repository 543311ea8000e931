// recordingcmds.cpp: Timeline.Reset, Trace.Reset and
// OS.AddContextSwitchSymbol.
#include "state/recordingcmds.h"

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"
#include "trace/itrace.h"

// OS.AddContextSwitchSymbol appends its argument here as text, repeats included; neither reset
// command empties the list.
QStringList STATE_ContextSwitchSymbols;

// Anything but Yes, nobody to ask included, leaves the records and marks
// the command aborted.
void STATE_TimelineReset() {
  const I32 cmd = CMD_TIMELINE_RESET;
  if (!CMDFRAME_CheckArgs(cmd)) return;
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (!s->askResetRecordedData || s->askResetRecordedData() != 1) {
    CMD_Abort(cmd);
    return;
  }
  if (s->resetRecordedData) s->resetRecordedData();
}

// Works without a device too: the probe's buffer is flushed only on a live connection, while the
// stored trace is emptied either way.
void STATE_ClearInstTrace() {
  CDevice* device = CDevice::Instance();
  if (device && device->IsConnected()) {
    // Value-initialised, so the fields not set below go to the scheduler as zero.
    DEVICE_JOB job{};
    job.JobType = JT_FLUSH_STRACE_BUFFER;
    device->ScheduleJob(&job, 3);
  }
  ITRACE_Clear();
}

// A registered resetInstTrace runs instead of STATE_ClearInstTrace, not after it, so the clearing
// is then left to that service.
void STATE_TraceReset() {
  if (!CMD_CheckNumArgs(CMD_TRACE_RESET)) return;
  if (const auto reset = STATECMD_GetServices()->resetInstTrace) reset();
  else STATE_ClearInstTrace();
}

void STATE_OSAddContextSwitchSymbol() {
  const I32 cmd = CMD_OS_ADD_CONTEXT_SWITCH_SYMBOL;
  if (!CMD_CheckNumArgs(cmd)) return;
  STATE_ContextSwitchSymbols.append(CMD_GetSingleArg(cmd));
}
