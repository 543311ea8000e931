// A debug window following the simulated target: connect, reset, run, halt,
// steps, a quick resume and halt, disconnect. The window refreshes once for
// every program counter the target stops at, never for one already passed,
// turns inactive only after 500 ms of running, and its empty-window overlay
// says what the target is doing.
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTextEdit>

#include "sim_target.h"
#include "ui/framework/testhost.h"

namespace {

class WindowSim : public simtarget::SimTarget {};

QString Overlay(CTestWindow* w) {
  w->grab();  // the paint chooses the text
  return w->buttonFrame->isHidden() ? QString() : w->labelEmptyWindow->text();
}

TEST_F(WindowSim, UpdatesOncePerStopAndFollowsTheRunState) {
  CTestHost host;
  CTestWindow* w = host.AddWindow("Data Sampling", Qt::LeftDockWidgetArea);
  w->setCentralWidget(new QTextEdit(w));
  w->SetFlag(WF_FOLLOW_RUN_STATE, true);
  w->empty = true;
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  Pump();
  EXPECT_EQ(Overlay(w), "No target connection");
  w->updates.clear();

  ConnectAndReset();
  if (HasFatalFailure()) return;
  // Reset: one refresh, at the device's program counter.
  ASSERT_EQ(w->updates.size(), 1);
  EXPECT_EQ(w->updates[0].first, device->GetCurrentPC());
  EXPECT_EQ(w->updates[0].first, events.stops.back());
  EXPECT_EQ(Overlay(w), "No data");
  EXPECT_TRUE(w->IsActive());

  // Run: active until 500 ms after the resume, then inactive; the overlay
  // says the program runs.
  // The clock starts before the post, so a late delivery of the resume on a
  // loaded machine cannot shorten the measured time; coarse timers may fire
  // up to 5% early.
  QSignalSpy activation(w, &CWindow::ActivationChanged);
  QElapsedTimer running;
  running.start();
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return events.resumes == 1; }));
  EXPECT_EQ(Overlay(w), "Program running");
  ASSERT_TRUE(RunUntil([&] { return !w->IsActive(); }, 5000));
  EXPECT_GE(running.elapsed(), 475);
  ASSERT_EQ(activation.count(), 1);
  EXPECT_FALSE(activation[0].at(0).toBool());

  // Halt: active again, one refresh at the halted program counter.
  const int before = w->updates.size();
  Post(JT_HALT);
  ASSERT_TRUE(RunUntil([&] { return events.halts == 1; }));
  EXPECT_TRUE(w->IsActive());
  ASSERT_EQ(w->updates.size(), before + 1);
  EXPECT_EQ(w->updates.back().first, events.stops.back());
  EXPECT_EQ(w->updates.back().first, device->GetCurrentPC());
  EXPECT_EQ(Overlay(w), "No data");

  // Single steps: one refresh each at the new program counter.
  for (int i = 0; i < 3; ++i) {
    const int steps = events.steps;
    Post(JT_STEP_INST);
    ASSERT_TRUE(RunUntil([&] { return events.steps == steps + 1; })) << i;
    EXPECT_EQ(w->updates.back().first, events.stops.back()) << i;
  }
  EXPECT_EQ(w->updates.size(), before + 4);
  // Two steps processed before their events are delivered: the first one's
  // program counter is already passed, so only the second refreshes.
  {
    const int updates = w->updates.size();
    Post(JT_STEP_INST);
    Post(JT_STEP_INST);
    device->ProcessJobs();
    device->ProcessJobs();
    ASSERT_TRUE(RunUntil([&] { return w->updates.size() > updates; }));
    for (int i = 0; i < 20; ++i) Pump();
    ASSERT_EQ(w->updates.size(), updates + 1);
    EXPECT_EQ(w->updates.back().first, device->GetCurrentPC());
  }
  // Every refresh came for a different stop, in the order the target stopped.
  for (int i = 1; i < w->updates.size(); ++i)
    EXPECT_NE(w->updates[i].first, w->updates[i - 1].first) << i;

  // A resume and a halt well within 500 ms: the window stays active.
  activation.clear();
  const int resumes = events.resumes, halts = events.halts;
  Post(JT_CONTINUE, 0);
  ASSERT_TRUE(RunUntil([&] { return events.resumes == resumes + 1; }));
  QElapsedTimer quick;
  quick.start();
  Post(JT_HALT);
  ASSERT_TRUE(RunUntil([&] { return events.halts == halts + 1; }));
  if (quick.elapsed() < 400) {
    // The halt stopped the pending deactivation: none can come after it.
    EXPECT_FALSE(w->deactivateTimer->isActive());
    EXPECT_TRUE(w->IsActive());
    EXPECT_EQ(activation.count(), 0);
  }

  // Disconnect: the overlay says so.
  Post(JT_DISCONNECT);
  ASSERT_TRUE(RunUntil([&] { return events.disconnects == 1; }));
  EXPECT_EQ(Overlay(w), "No target connection");
}

}  // namespace
