// The GDB client against a scripted Python server that misbehaves: deeply
// nested documents, a target description that includes itself, replies
// whose run-length encoding expands without end, and a server that stops
// answering. Each connect or command fails with a message in bounded time
// and memory, and a well-behaved server is served again afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/script_gdb_server.h"
#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "qemu_peer.h"

namespace {

using testcommon::ScriptGdbServer;

std::vector<std::string> g_hostileWarnings;
void CollectWarning(const char* text) { g_hostileWarnings.push_back(text); }

long long Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// Resident memory of this process in MiB.
long ResidentMiB() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

struct Warnings {
  Warnings() {
    g_hostileWarnings.clear();
    GDB_WarnOutHandler = CollectWarning;
  }
  ~Warnings() { GDB_WarnOutHandler = nullptr; }
};

U64 ReadPc() {
  U64 v = 0;
  U8 valid = 0;
  return GDB_ReadReg(FakePcIndex(Arch::Arm), &v, &valid) == 0 && valid ? v : ~0ull;
}

}  // namespace

TEST(GdbHostileServer, RefusedDocumentsFailTheConnectWithTheReason) {
  struct Case {
    const char* scenario;
    const char* error;
  } const cases[] = {
      {"deep-target", "Obtaining target.xml failed: target.xml: elements nested too deeply at position "},
      {"deep-memmap", "Obtaining target memory map failed: elements nested too deeply at position "},
      {"include-cycle",
       "Obtaining target.xml failed: the target description includes itself (target.xml -> c1.xml -> c2.xml -> "
       "c3.xml -> c4.xml -> c5.xml -> c6.xml -> c7.xml -> c8.xml -> c9.xml -> c10.xml -> c11.xml -> c12.xml -> "
       "c1.xml)"},
      // Descriptions that cannot be used are refused with the reason: the
      // session would look connected with no register to read.
      {"malformed-target", "Obtaining target.xml failed: target.xml: not well-formed XML ("},
      {"binary-target", "Obtaining target.xml failed: target.xml: "},
      {"huge-target", "Obtaining target.xml failed: the target description lists more than 10000 registers"},
      {"empty-target", "Obtaining target.xml failed: the target description names no registers"},
  };
  FakeContext ctx(Arch::Arm);
  GDB_ServerType = GDB_SERVER_TYPE_OTHER;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    ScriptGdbServer server;
    ASSERT_TRUE(server.Start(c.scenario));
    const auto t0 = std::chrono::steady_clock::now();
    const char* r = ConnectTo(server.Port());
    ASSERT_NE(r, nullptr);
    const std::string error = r;
    EXPECT_EQ(error.compare(0, strlen(c.error), c.error), 0) << error;
    EXPECT_LT(Ms(t0), 90000);
    EXPECT_TRUE(GDB_RegList.empty());
    // The refused connect closed itself, as the device closes nothing that
    // did not open: no socket, and acknowledgements asked for again.
    EXPECT_EQ(GDB_Socket, -1);
    EXPECT_EQ(GDB_NoAckMode, 0);
    EXPECT_TRUE(GDB_Features.empty());
  }
  // A server that behaves is served as before.
  ScriptGdbServer plain;
  ASSERT_TRUE(plain.Start("plain"));
  ASSERT_EQ(ConnectTo(plain.Port()), nullptr);
  EXPECT_EQ(GDB_RegList.size(), 17u);
  EXPECT_EQ(ReadPc(), 0x10000u + 15 * 4);
  GDB_Disconnect();
  GDB_ServerType = GDB_SERVER_TYPE_AUTO;
}

// 3 MB of "0*~" would expand to 98 MB: the reply is refused as a protocol
// error at the packet size limit, once reported, memory stays where it was,
// and the next exchange works.
TEST(GdbHostileServer, RunLengthFloodIsAProtocolError) {
  FakeContext ctx(Arch::Arm);
  Warnings warnings;
  ScriptGdbServer server;
  ASSERT_TRUE(server.Start("rle-flood"));
  ASSERT_EQ(ConnectTo(server.Port()), nullptr);
  server.Arm();
  const long before = ResidentMiB();
  for (int i = 0; i < 3; i++) EXPECT_EQ(ReadPc(), ~0ull);
  EXPECT_LT(ResidentMiB() - before, 50);
  EXPECT_EQ(GDB_ConnectionLost, 0);
  ASSERT_EQ(g_hostileWarnings.size(), 1u);
  EXPECT_EQ(g_hostileWarnings[0], "Protocol error: a reply of the GDB server expands beyond 4194304 bytes");
  std::string reply;
  EXPECT_EQ(GDB_Exchange("m20000000,4", &reply), 0);
  EXPECT_EQ(reply, "00000000");
  GDB_Disconnect();
}

// A server that stops answering costs one time-out: the connection then
// counts as lost, and every later exchange fails at once.
TEST(GdbHostileServer, SilentServerCostsOneTimeOut) {
  FakeContext ctx(Arch::Arm);
  ScriptGdbServer server;
  ASSERT_TRUE(server.Start("silent"));
  ASSERT_EQ(ConnectTo(server.Port()), nullptr);
  EXPECT_EQ(ReadPc(), 0x10000u + 15 * 4);
  GDB_PcCache.valid = 0;
  server.Arm();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<U32> idx(17), values(17);
  std::vector<U8> status(17);
  for (U32 i = 0; i < 17; i++) idx[i] = i;
  EXPECT_EQ(GDB_ReadRegs32(idx.data(), values.data(), status.data(), 17), 0);
  EXPECT_EQ(status, std::vector<U8>(17, 1));
  std::string reply;
  EXPECT_LT(GDB_Exchange("m20000000,4", &reply), 0);
  const long long ms = Ms(t0);
  EXPECT_GE(ms, GDB_RecvTimeoutMs - 100);
  EXPECT_LT(ms, GDB_RecvTimeoutMs + 2000);
  EXPECT_EQ(GDB_ConnectionLost, 1);
  EXPECT_EQ(GDB_PollHalted(), -1);
  GDB_Disconnect();
  // The next connect starts afresh.
  ScriptGdbServer plain;
  ASSERT_TRUE(plain.Start("plain"));
  ASSERT_EQ(ConnectTo(plain.Port()), nullptr);
  EXPECT_EQ(GDB_ConnectionLost, 0);
  EXPECT_EQ(ReadPc(), 0x10000u + 15 * 4);
  GDB_Disconnect();
}

// A server that rejects every write as damaged: each packet is sent a few
// times, X and then M, the write fails, and the download it belonged to
// fails naming the address.
TEST(GdbHostileServer, RejectedWritesFailTheDownloadNamingTheAddress) {
  FakeContext ctx(Arch::Arm);
  Warnings warnings;
  ScriptGdbServer server;
  ASSERT_TRUE(server.Start("refuse-writes"));
  ASSERT_EQ(ConnectTo(server.Port()), nullptr);
  const std::vector<U8> data(64, 0x2A);
  ASSERT_EQ(GDB_BackendOps.VxDebug_BeginDownload(0), 0);
  EXPECT_EQ(GDB_BackendOps.VxDebug_WriteMemEx(0x20000040, (U32)data.size(), data.data(), 1), -1);
  EXPECT_EQ(GDB_BackendOps.VxDebug_EndDownload(), -3);
  ASSERT_EQ(g_hostileWarnings.size(), 1u);
  EXPECT_EQ(g_hostileWarnings[0], "Download failed: writing 64 bytes at 0x20000040 failed");
  EXPECT_EQ(GDB_ConnectionLost, 0);
  // The next download starts clean.
  ASSERT_EQ(GDB_BackendOps.VxDebug_BeginDownload(0), 0);
  EXPECT_EQ(GDB_BackendOps.VxDebug_EndDownload(), 0);
  GDB_Disconnect();
}
