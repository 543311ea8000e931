// bp_target.h: the simulated target of the breakpoint window's end-to-end
// tests: the framework's simulated Cortex-M3 with the pending breakpoint-job
// count cleared around each test, and the waits the tests share.
// GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "../framework/sim_target.h"
#include "device/devevt.h"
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
  // A fresh session as the program runs it: the device replaced by one with
  // its own thread, whose events DeliverUntil hands out here.
  void StartThreadedSession() {
    device->Disconnect();
    Pump();
    device.reset();
    DEVEVT_ResetRing();
    device = std::make_unique<CDevice>(true);
    ASSERT_EQ(device->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  }
  // Delivers the threaded device's events and Qt's until done holds; false
  // after ten seconds.
  static bool DeliverUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      for (;;) {
        DEVEVT_EVENT e;
        DEVEVT_PopEvent(&e);
        if (!e.code) break;
        DEVEVT_DispatchEvent(&e);
      }
      QCoreApplication::processEvents();
      if (done()) return true;
      QTest::qWait(1);
    }
    return false;
  }
  // Continues the target and waits for the next halt the windows hear.
  bool RunToHalt() {
    const int halts = events.halts;
    Post(JT_CONTINUE, 0);
    return RunUntil([&] { return events.halts == halts + 1; });
  }
};

}  // namespace bptarget
