// bp_target.h: the simulated target of the breakpoint window's end-to-end
// tests: the framework's simulated Cortex-M3 with the pending breakpoint-job
// count cleared around each test, and the waits the tests share.
// GUI thread only.
#pragma once

#include "../framework/sim_target.h"
#include "state/bpops.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace bptarget {

class BpTarget : public simtarget::SimTarget {
 protected:
  void SetUp() override {
    SimTarget::SetUp();
    PendingBreakpointJobs = 0;
  }
  void TearDown() override {
    PendingBreakpointJobs = 0;
    SimTarget::TearDown();
  }
  // Runs the device until every posted breakpoint job is done, then
  // refreshes the window; false on the deadline.
  bool Settle(CBreakpointWindow& w) {
    const bool done = RunUntil([&] { return PendingBreakpointJobs == 0; });
    w.Refresh();
    return done;
  }
  // Continues the target and waits for the next halt the windows hear.
  bool RunToHalt() {
    const int halts = events.halts;
    Post(JT_CONTINUE, 0);
    return RunUntil([&] { return events.halts == halts + 1; });
  }
};

}  // namespace bptarget
