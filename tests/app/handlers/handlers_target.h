// handlers_target.h: the simulated target of the handler tests that need
// one: the core plug-in a project would select and the device connected
// (attached and halted). The connection stays for the later tests.
// GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "app/wiring.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"

namespace handlers {

inline void ConnectTarget() {
  // The register path needs the core plug-in.
  if (!COREHOST_IsPluginInitialized()) {
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  }
  CDevice* d = GetDevice();
  if (d->IsConnected() && d->IsHalted()) return;
  if (!d->IsConnected()) {
    ASSERT_EQ(d->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
    DEVICE_JOB job{};
    job.JobType = JT_CONNECT;
    job.Param0 = CM_ATTACH_HALT;
    ASSERT_GE(d->ScheduleJob(&job, 3), 0);
  }
  ASSERT_TRUE(WaitFor([d] { return d->IsConnected() && d->IsHalted(); }));
  // The main window's connect reaction runs when the event arrives, after
  // the device counts as connected; it resets the start-up marks below.
  ASSERT_TRUE(WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 1; }));
  // The attach's halt reaches it after that and ends the attach (a test
  // that compares the system variables would see it change later).
  ASSERT_TRUE(WaitFor([] { return APPVAR_Get(VAR_FLAG_ATTACHED) == 0; })) << "the attach's halt is handled";
  // As after the session's start-up: the target's data may be read.
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
}

inline void DisconnectTarget() {
  CDevice* d = GetDevice();
  if (!d->IsConnected()) return;
  DEVICE_JOB job{};
  job.JobType = JT_DISCONNECT;
  ASSERT_GE(d->ScheduleJob(&job, 3), 0);
  ASSERT_TRUE(WaitFor([d] { return !d->IsConnected(); }));
  // And the main window's disconnect reaction, so that it cannot run after
  // a following connect (ConnectTarget waits for VAR_CONNECTED).
  ASSERT_TRUE(WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0; }));
}

// Waits until the device has run the memory and register writes posted so
// far (each wait is for the first queued one; 1 says none is left).
inline void DrainWrites() {
  for (int type : {JT_WRITE_MEM, JT_WRITE_REGS})
    for (int i = 0; i < 1000 && GetDevice()->WaitForJobCompletionOrTO(type, true, 20000) > 1; i++) {
    }
}

}  // namespace handlers
