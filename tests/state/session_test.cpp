// The session's own state and the decisions over it, with no window and no
// target: a raw binary program file placed at an asked address, what a
// finished disconnect goes on with, and which halts end a start-up and are
// announced.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/services_guard.h"
#include "foundation/app/appvars.h"
#include "foundation/data/image.h"
#include "state/programcmds.h"
#include "state/sessioncmds.h"
#include "state/sessionstate.h"
#include "state/startupcmds.h"
#include "state/statecmds.h"

namespace {

// Drives the session's commands over the one shared session object, with small fakes standing in
// for the windows that would ask, close or show something. A test installs a service table holding
// just the fakes it needs, then for each row resets the session, sets the state the row starts
// from, calls one command and compares fields, signal counts and the fakes' call counters. The
// session, the application variables and the counters outlive a test, so rows set what they depend
// on.
int _askAnswer = 0;
I64 _askAddress = 0;
int _asks = 0;
// Writes an address only for answer 1 and -1 for the others; the return value is what tells a
// cancelled question (0) from nobody to ask (-1).
int _AskAddress(const QString&, I64* address) {
  ++_asks;
  *address = _askAnswer == 1 ? _askAddress : -1;
  return _askAnswer;
}

TEST(SessionState, RawBinaryProgramFileIsPlacedAtTheAskedAddress) {
  struct Case {
    const char* name;
    I64 preset;  // the session's load address before the open
    int answer;  // the question's answer: 1 address, 0 cancelled, -1 nobody to ask
    int asks;
    // A cancelled question is neither: the row expects no image, but no error text either.
    bool opened, failed;
    I64 addressAfter;
  };
  const Case cases[] = {
      {"asked, an address", -1, 1, 1, true, false, 0x2000},
      {"asked, cancelled", -1, 0, 1, false, false, -1},
      {"nobody to ask", -1, -1, 1, false, true, -1},
      {"an address already given", 0x3000, 0, 0, true, false, 0x3000},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("image.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(64, '\x5a'));
  file.close();
  STATECMD_SERVICES fake = {};
  fake.askBinaryLoadAddress = _AskAddress;
  TEST_ServicesGuard<STATECMD_SERVICES> guard(STATECMD_SetServices, STATECMD_GetServices, fake);
  const I64 started = APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE);
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  CSessionState* session = STATE_Session();
  for (const Case& c : cases) {
    session->Reset();
    // Comes before the preset and the spy, so that it can neither disturb the row's address nor be
    // counted as an announcement.
    STATE_OpenProgramFile(QString());
    session->binaryLoadAddress = c.preset;
    _askAnswer = c.answer;
    // Differs from the 0x3000 the last row presets, so an address wrongly taken from the question
    // would show.
    _askAddress = 0x2000;
    _asks = 0;
    QSignalSpy announced(session, &CSessionState::ProgramFileOpened);
    const QString failed = STATE_OpenProgramFile(path);
    EXPECT_EQ(_asks, c.asks) << c.name;
    EXPECT_EQ(IMG_State.segmentCount > 0, c.opened) << c.name;
    EXPECT_EQ(!failed.isEmpty(), c.failed) << c.name << ": " << failed.toStdString();
    EXPECT_EQ(announced.count(), c.opened ? 1 : 0) << c.name;
    EXPECT_EQ(session->binaryLoadAddress, c.addressAfter) << c.name;
  }
  // Leaves no image or load address of the last row to the tests that follow.
  session->Reset();
  STATE_OpenProgramFile(QString());
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, started);
}

int _closes = 0;
void _Close() { ++_closes; }
int _infos = 0;
void _Info(const QString&) { ++_infos; }

TEST(SessionState, FinishedDisconnectGoesOnWithWhatWaitedForIt) {
  struct Case {
    const char* name;
    I32 action;
    int closes;
  };
  const Case cases[] = {
      {"nothing waits", STATE_AFTER_DISCONNECT_NOTHING, 0},
      {"the main window's close", STATE_AFTER_DISCONNECT_CLOSE, 1},
  };
  STATECMD_SERVICES fake = {};
  fake.closeMainWindow = _Close;
  fake.setConnectionInfo = _Info;
  TEST_ServicesGuard<STATECMD_SERVICES> guard(STATECMD_SetServices, STATECMD_GetServices, fake);
  CSessionState* session = STATE_Session();
  for (const Case& c : cases) {
    session->Reset();
    session->afterDisconnectAction = c.action;
    _closes = 0;
    _infos = 0;
    // Starts at 1 so that the 0 checked below is the command's own doing.
    APPVAR_Set(VAR_CONNECTED, 1);
    QSignalSpy changed(session, &CSessionState::Changed);
    STATE_SessionDisconnectDone();
    EXPECT_EQ(_closes, c.closes) << c.name;
    // The waiting action is used up, so a later disconnect does not close the main window again.
    EXPECT_EQ(session->afterDisconnectAction, STATE_AFTER_DISCONNECT_NOTHING) << c.name;
    EXPECT_EQ(APPVAR_Get(VAR_CONNECTED), 0) << c.name;
    EXPECT_EQ(_infos, 1) << c.name << ": the connection text shown";
    EXPECT_GE(changed.count(), 1) << c.name;
  }
  // A disconnect about to begin ends a start-up and the download's wait.
  session->startupUnderWay = true;
  session->downloadStartupWaiting = true;
  QSignalSpy online(session, &CSessionState::OnlineChanged);
  STATE_SessionDisconnectBegins();
  EXPECT_FALSE(session->startupUnderWay);
  EXPECT_FALSE(session->downloadStartupWaiting);
  // Asserted, because the next line reads the first signal's first argument and at(0) needs a
  // signal to be there.
  ASSERT_EQ(online.count(), 1);
  EXPECT_FALSE(online.at(0).at(0).toBool());
  session->Reset();
}

int _exceptions = 0;
void _Exception() { ++_exceptions; }

TEST(SessionState, HaltsEndTheStartUpAndSettleUnlessHidden) {
  struct Case {
    const char* name;
    HALT_REASONS reason;
    // Picks the command: a step goes through STATE_StartupStepped, which takes no reason, the
    // other rows through STATE_StartupHaltDone.
    bool step;
    // Among these rows only a reset's halt leaves the start-up under way.
    bool underWayAfter;
    int settles;
  };
  const Case cases[] = {
      {"a reset's halt", HALT_REASON_RESET, false, true, 1},
      {"a user's halt", HALT_REASON_HALT, false, false, 1},
      {"a breakpoint", HALT_REASON_BP, false, false, 1},
      {"a hidden breakpoint", HALT_REASON_HIDDEN_BP, false, false, 0},
      {"a step", HALT_REASON_STEP_INST, true, false, 1},
  };
  STATECMD_SERVICES fake = {};
  fake.showTargetException = _Exception;
  TEST_ServicesGuard<STATECMD_SERVICES> guard(STATECMD_SetServices, STATECMD_GetServices, fake);
  // No start-up points, start-up already complete: nothing else follows.
  APPVAR_Set(VAR_RESET_MODE, RM_RESET_HALT);
  APPVAR_Set(VAR_FLAG_ATTACHED, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  APPVAR_Set(VAR_BREAK_AT_THIS_PC, -1);
  APPVAR_Set(VAR_STARTUP_COMPLETION_PC, -1);
  CSessionState* session = STATE_Session();
  for (const Case& c : cases) {
    session->Reset();
    session->startupUnderWay = true;
    _exceptions = 0;
    QSignalSpy settle(session, &CSessionState::HaltToSettle);
    QSignalSpy complete(session, &CSessionState::StartupComplete);
    if (c.step) STATE_StartupStepped(0x100);
    else EXPECT_FALSE(STATE_StartupHaltDone(0x100, c.reason)) << c.name;
    EXPECT_EQ(session->startupUnderWay, c.underWayAfter) << c.name;
    EXPECT_EQ(settle.count(), c.settles) << c.name;
    EXPECT_EQ(complete.count(), 0) << c.name;
    // The hidden breakpoint counts here too: hiding drops the settle signal but not this call.
    EXPECT_EQ(_exceptions, 1) << c.name;
  }
  // A failed or cancelled connect ends the start-up it began.
  for (void (*end)() : {STATE_SessionConnectFailed, STATE_SessionConnectCanceled}) {
    // Set again for both functions, since the first call has cleared it.
    session->startupUnderWay = true;
    QSignalSpy changed(session, &CSessionState::Changed);
    end();
    EXPECT_FALSE(session->startupUnderWay);
    EXPECT_EQ(changed.count(), 1);
  }
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  APPVAR_Set(VAR_RESET_MODE, 0);
  session->Reset();
}

}  // namespace
