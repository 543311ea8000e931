// A GDB server that refuses breakpoints and watchpoints (E01 to Z0 and Z2):
// the resume fails before the resume packet, each refused insertion gives
// one warning with its address and the server's answer, nothing stays on
// the target, the records are kept, and the next resume inserts them again
// once the server takes them. A watchpoint stop is stepped over before the
// halt is reported.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "device/gdb/gdbbp.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "fake_maker_server.h"
#include "qemu_peer.h"

namespace {

const char kTarget[] =
    "l<?xml version=\"1.0\"?><target><architecture>arm</architecture><feature name=\"core\">"
    "<reg name=\"r0\" bitsize=\"32\"/><reg name=\"r1\" bitsize=\"32\"/><reg name=\"r2\" bitsize=\"32\"/>"
    "<reg name=\"r3\" bitsize=\"32\"/><reg name=\"r4\" bitsize=\"32\"/><reg name=\"r5\" bitsize=\"32\"/>"
    "<reg name=\"r6\" bitsize=\"32\"/><reg name=\"r7\" bitsize=\"32\"/><reg name=\"r8\" bitsize=\"32\"/>"
    "<reg name=\"r9\" bitsize=\"32\"/><reg name=\"r10\" bitsize=\"32\"/><reg name=\"r11\" bitsize=\"32\"/>"
    "<reg name=\"r12\" bitsize=\"32\"/><reg name=\"sp\" bitsize=\"32\"/><reg name=\"lr\" bitsize=\"32\"/>"
    "<reg name=\"pc\" bitsize=\"32\"/></feature></target>";

std::vector<std::string> g_warnings;
void Warn(const char* text) { g_warnings.push_back(text); }

int _Count(const std::vector<std::string>& v, const std::string& s) {
  int n = 0;
  for (const std::string& x : v) n += x == s;
  return n;
}

TEST(GdbRefusal, RefusedInsertionsWarnWithAddressAndAnswerAndKeepTheRecords) {
  FakeMakerServer server({
      {"qSupported:hwbreak+;vContSupported+", "PacketSize=1000;qXfer:features:read+;QStartNoAckMode+"},
      {"vMustReplyEmpty", ""},
      {"QStartNoAckMode", "OK"},
      {"qXfer:features:read:target.xml:0, 1000", kTarget},
      {"pf", "00080000"},
      {"Hc-1", "OK"},
      {"D", "OK"},
      {"Z0,900,2", "E01"},
      {"Z1,a00,2", "OK"},
      {"Z2,20000000,4", "E01"},
      {"z1,a00,2", "OK"},
  });
  FakeContext ctx{Arch::Arm};
  g_warnings.clear();
  GDB_WarnOutHandler = Warn;
  GDB_SetServerAddress(("127.0.0.1:" + std::to_string(server.Port())).c_str());
  ASSERT_EQ(GDB_Connect(), nullptr);

  I32 sw = 0, hw = 0, wp = 0;
  ASSERT_EQ(GDB_AddBreakpoint(0x900, 0xF2, &sw), 0);
  ASSERT_EQ(GDB_AddBreakpoint(0xA00, 0xFFFFFF02, &hw), 0);
  VEXO_DATA_EVENT w{};
  w.Type = 1;
  w.Addr = 0x20000000;
  w.DataMask = 0xFFFFFFFF;
  w.Access = 0x05;
  ASSERT_EQ(GDB_AddWatchpoint(&w, &wp), 0);
  server.ClearRequests();

  // The software breakpoint is refused: no resume, the other one is taken
  // out again, one warning with the address and the answer.
  EXPECT_EQ(GDB_Resume(), -1);
  EXPECT_EQ(GDB_Running, 0);
  EXPECT_FALSE(server.Saw("c"));
  EXPECT_TRUE(server.Saw("z1,a00,2")) << "nothing stays on a target that counts as halted";
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], "Breakpoint @ 0x900 could not be inserted: the GDB server answered \"E01\"");
  EXPECT_EQ(GDB_Breakpoints.size(), 2u);

  // With the breakpoint gone, the data breakpoint is refused the same way.
  ASSERT_EQ(GDB_DeleteBreakpoint(sw), 0);
  g_warnings.clear();
  EXPECT_EQ(GDB_Resume(), -1);
  EXPECT_EQ(_Count(g_warnings, "Data breakpoint @ 0x20000000 could not be inserted: the GDB server answered \"E01\""),
            1);
  EXPECT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(GDB_Watchpoints.size(), 1u);

  // A second attempt warns again (one line per refusal), and once the server
  // takes the watchpoint the target resumes with both inserted.
  g_warnings.clear();
  EXPECT_EQ(GDB_Resume(), -1);
  EXPECT_EQ(g_warnings.size(), 1u);
  server.Set("Z2,20000000,4", "OK");
  server.Set("c", "");
  server.ClearRequests();
  g_warnings.clear();
  EXPECT_EQ(GDB_Resume(), 0);
  EXPECT_TRUE(g_warnings.empty());
  EXPECT_TRUE(server.Saw("Z1,a00,2"));
  EXPECT_TRUE(server.Saw("Z2,20000000,4"));

  GDB_Disconnect();
  GDB_DeleteAllBreakpoints();
  GDB_DeleteAllWatchpoints();
  GDB_WarnOutHandler = nullptr;
}

// A stop for a watchpoint (the stub stops before the access) is stepped
// over, the watchpoint out, before the halt is reported; a plain stop is
// reported as it is.
TEST(GdbWatchStop, TheAccessingInstructionIsSteppedOverBeforeTheHalt) {
  FakeMakerServer server({
      {"qSupported:hwbreak+;vContSupported+", "PacketSize=1000;qXfer:features:read+;QStartNoAckMode+"},
      {"vMustReplyEmpty", ""},
      {"QStartNoAckMode", "OK"},
      {"qXfer:features:read:target.xml:0, 1000", kTarget},
      {"pf", "00080000"},
      {"Hc-1", "OK"},
      {"D", "OK"},
      {"Z2,20000000,4", "OK"},
      {"z2,20000000,4", "OK"},
      {"c", "T05watch:20000000;"},
      {"s", "T05"},
  });
  FakeContext ctx{Arch::Arm};
  GDB_SetServerAddress(("127.0.0.1:" + std::to_string(server.Port())).c_str());
  ASSERT_EQ(GDB_Connect(), nullptr);
  I32 wp = 0;
  VEXO_DATA_EVENT w{};
  w.Type = 1;
  w.Addr = 0x20000000;
  w.DataMask = 0xFFFFFFFF;
  w.Access = 0x05;
  ASSERT_EQ(GDB_AddWatchpoint(&w, &wp), 0);
  struct Case {
    const char* stop;
    bool stepped;
  } cases[] = {{"T05watch:20000000;", true}, {"T05rwatch:20000000;", true}, {"T05awatch:20000000;", true},
               {"T0511:00100020;watch:20000000;", true}, {"T05", false}, {"T05swbreak:;", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    server.Set("c", c.stop);
    server.ClearRequests();
    ASSERT_EQ(GDB_Resume(), 0);
    int halted = 0;
    for (int i = 0; i < 500 && halted == 0; i++) {
      halted = GDB_PollHalted();
      if (!halted) usleep(2000);
    }
    ASSERT_EQ(halted, 1);
    const std::vector<std::string> requests = server.Requests();
    const auto removed = std::find(requests.begin(), requests.end(), "z2,20000000,4");
    const auto step = std::find(requests.begin(), requests.end(), "s");
    EXPECT_EQ(step != requests.end(), c.stepped);
    if (c.stepped) {
      EXPECT_LT(removed - requests.begin(), step - requests.begin()) << "the watchpoint is out for the step";
    }
  }
  GDB_Disconnect();
  GDB_DeleteAllWatchpoints();
}

}  // namespace
