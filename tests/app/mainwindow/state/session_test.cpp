// The session and run commands that act on the device directly: their
// refusals, and a halt whose post the full queue refuses.
#include <QMutexLocker>
#include <gtest/gtest.h>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"

namespace {
const I32 kHalt = 45;
}

TEST(MainWindowSession, RefusalsWhileDisconnected) {
  STATE_MainWindow();
  ASSERT_FALSE(GetDevice()->IsConnected());
  CMainWindow* w = STATE_MainWindow();
  struct {
    const char* command;
    void (CMainWindow::*slot)();
    const char* error;
  } cases[] = {
      {"Debug.Continue", &CMainWindow::OnActionDebugContinueTriggered, "Not connected"},
      {"Debug.Disconnect", &CMainWindow::OnActionDebugDisconnectTriggered, "Not connected"},
  };
  for (const auto& c : cases) {
    const I32 id = CMD_FindByName(c.command);
    CMD_ClearArgs(id);
    CMD_SetError(id, QString(), QString());
    (w->*c.slot)();
    EXPECT_TRUE(CMD_GetError(id).startsWith(c.error)) << c.command << ": " << CMD_GetError(id).toStdString();
    EXPECT_EQ(CMD_GetResult(id), -1) << c.command;
  }
  const I32 isHalted = CMD_FindByName("Debug.IsHalted");
  CMD_ClearArgs(isHalted);
  w->OnActionDebugIsHaltedTriggered();
  EXPECT_EQ(CMD_GetResult(isHalted), GetDevice()->IsHalted() ? 1 : 0);
}

// The device thread cannot take jobs while the job mutex is held here; the
// halt ring is filled until the queue refuses, then the halt command runs.
TEST(MainWindowSession, HaltRefusedByFullQueueClearsTheRequest) {
  CMainWindow* w = STATE_MainWindow();
  CDevice* device = GetDevice();
  {
    QMutexLocker hold(&DEVICE_JobMutex());
    int posted = 0;
    for (; posted <= DEVICE_RING_SIZE; posted++) {
      DEVICE_JOB job{};
      job.JobType = JT_HALT;
      if (device->ScheduleJob(&job, 3) < 0) break;
    }
    ASSERT_GT(posted, 0);
    ASSERT_LE(posted, DEVICE_RING_SIZE);
    device->SetUserHaltRequested(false);
    CMD_SetError(kHalt, QString(), QString());
    w->OnActionDebugHaltTriggered();
    EXPECT_TRUE(CMD_GetError(kHalt).startsWith("Scheduling job failed")) << CMD_GetError(kHalt).toStdString();
    EXPECT_FALSE(device->IsUserHaltRequested());
    device->PurgeAllJobs();
  }
  // Once the device thread has worked through the dropped slots the halt
  // is taken again.
  EXPECT_TRUE(STATE_WaitFor([&] {
    CMD_SetError(kHalt, QString(), QString());
    w->OnActionDebugHaltTriggered();
    return CMD_GetError(kHalt).isEmpty();
  }));
}
