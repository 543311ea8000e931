// The GDB client against table-driven fake servers: the capability exchange
// by server type and version, the target description with its includes,
// breakpoints and watchpoints by Z packets or monitor commands, the maker's
// extensions (probe information, exec, SWO, streaming trace, statistics),
// flash downloads with vFlash, reset fallbacks, halted access on servers
// that take no packet while the target runs, the QVT channel, and every
// fixed answer of the backend table.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbbp.h"
#include "device/gdb/gdbext.h"
#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "fake_maker_server.h"
#include "qemu_peer.h"
#include "common/services_guard.h"

namespace {

// The leading 'l' is the qXfer mark for the last chunk, so the document arrives in one read.
// Registers without a regnum count up from 0: r0 to r12, sp 13, lr 14, pc 15, which makes "pf" the
// request that reads the PC. xpsr would be 16 but names 25, so number and debugger index differ
// for it.
const char kTargetXml[] =
    "l<?xml version=\"1.0\"?><target><architecture>arm</architecture><feature name=\"core\">"
    "<reg name=\"r0\" bitsize=\"32\"/><reg name=\"r1\" bitsize=\"32\"/><reg name=\"r2\" bitsize=\"32\"/>"
    "<reg name=\"r3\" bitsize=\"32\"/><reg name=\"r4\" bitsize=\"32\"/><reg name=\"r5\" bitsize=\"32\"/>"
    "<reg name=\"r6\" bitsize=\"32\"/><reg name=\"r7\" bitsize=\"32\"/><reg name=\"r8\" bitsize=\"32\"/>"
    "<reg name=\"r9\" bitsize=\"32\"/><reg name=\"r10\" bitsize=\"32\"/><reg name=\"r11\" bitsize=\"32\"/>"
    "<reg name=\"r12\" bitsize=\"32\"/><reg name=\"sp\" bitsize=\"32\"/><reg name=\"lr\" bitsize=\"32\"/>"
    "<reg name=\"pc\" bitsize=\"32\"/><reg name=\"xpsr\" bitsize=\"32\" regnum=\"25\"/></feature></target>";

// Flash covers 0x10000 to 0x1FFFF in blocks of 0x800, RAM 0x20000000 to 0x20000FFF. The flash
// download test depends on these numbers: its write at 0x10100 lies inside the first block, not at
// its start.
const char kMemoryMap[] =
    "l<memory-map><memory type=\"flash\" start=\"0x10000\" length=\"0x10000\">"
    "<property name=\"blocksize\">0x800</property></memory>"
    "<memory type=\"ram\" start=\"0x20000000\" length=\"0x1000\"/></memory-map>";

// The maker's server of a version; "" makes a plain server that answers the
// maker's queries empty.
std::map<std::string, std::string> ServerTable(const std::string& version, bool memoryMap = false) {
  // Keys are whole request texts, so the blank after the comma in the qXfer requests belongs to
  // the key. Numbers in the packets are hexadecimal: PacketSize=1000 is 4096. The PC reply
  // "00080000" has the low byte first and reads as 0x800. The memory map is in the table in either
  // case, but only the memoryMap argument makes the server announce it.
  std::map<std::string, std::string> t = {
      {"qSupported:hwbreak+;vContSupported+",
       std::string("PacketSize=1000;qXfer:features:read+;QStartNoAckMode+") +
           (memoryMap ? ";qXfer:memory-map:read+" : "")},
      {"vMustReplyEmpty", ""},
      {"qMarvekVersion", version},
      {"qMarvekSTRACE:caps", version.empty() ? "" : "config;start;stop;read;GetInstStats"},
      {"qMarvekVEXO:GetProbeInfo", "ProdName=Vexo PRO;HWVer=10.10;SN=600123456"},
      {"QStartNoAckMode", "OK"},
      {"qXfer:features:read:target.xml:0, 1000", kTargetXml},
      {"qXfer:memory-map:read::0, 1000", kMemoryMap},
      {"pf", "00080000"},
      {"Hc-1", "OK"},
      {"D", "OK"},
  };
  return t;
}

// Filled by ExtensionWarn and emptied when a Client is built, not when it is destroyed. The list
// thus holds the warnings of the latest connection, those of its connect included.
std::vector<std::string> g_extensionWarnings;
// Each text is copied into a string, so an entry stays valid after the caller's buffer is gone.
void ExtensionWarn(const char* text) { g_extensionWarnings.push_back(text); }

// A client connected to a fake server; disconnects and restores the
// program-wide settings afterwards.
struct Client {
  // Being a member, the context is built before the constructor body connects and destroyed after
  // the destructor body has disconnected.
  FakeContext ctx{Arch::Arm};
  // nullptr after a successful connect, otherwise the text of the failure. The constructor does
  // not stop on a failure, so a test must check this before it uses the session.
  const char* error;
  // The order matters: the warning handler has to be in place before GDB_Connect, since some tests
  // look for warnings raised during the connect, and the server type and address are what the
  // connect works from. The replies a test needs for the connect must therefore be set on the
  // server before the Client is built.
  explicit Client(FakeMakerServer& server, I32 type = GDB_SERVER_TYPE_AUTO) {
    g_extensionWarnings.clear();
    GDB_WarnOutHandler = ExtensionWarn;
    GDB_ServerType = type;
    GDB_SetServerAddress(("127.0.0.1:" + std::to_string(server.Port())).c_str());
    error = GDB_Connect();
  }
  // Runs after a failed connect too. The handler stays installed until the disconnect is done, and
  // the server type goes back to automatic so that the next test does not inherit it.
  ~Client() {
    GDB_Disconnect();
    GDB_ServerType = GDB_SERVER_TYPE_AUTO;
    GDB_WarnOutHandler = nullptr;
  }
};

// Drops all occurrences of the listed texts and keeps the order and the duplicates of the rest.
// Tests use it to take out "c" and "pf" where the number of continues and PC reads is not what
// they check: {"Z1,800,2", "c", "pf"} without {"c", "pf"} leaves {"Z1,800,2"}.
std::vector<std::string> Without(std::vector<std::string> v, const std::vector<std::string>& drop) {
  std::vector<std::string> out;
  for (const std::string& s : v) {
    bool skip = false;
    for (const std::string& d : drop) skip = skip || s == d;
    if (!skip) out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(GdbSession, ServerAddressAndReplyTexts) {
  struct AddrCase {
    const char* text;
    int result;
    U32 ip;
    U16 port;
  } addrs[] = {
      {"localhost:3333", 0, 0x7f000001, 3333}, {"LOCALHOST", 0, 0x7f000001, 2331},
      {"192.168.0.10", 0, 0xc0a8000a, 2331},   {"myhost", -1, 0xc0a8000a, 2331},
      {"localhost:abc", -2, 0xc0a8000a, 2331}, {" 10.0.0.1 : 4444 ", 0, 0x0a000001, 4444},
  };
  for (const AddrCase& c : addrs) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GDB_SetServerAddress(c.text), c.result);
    U32 ip = 0;
    U16 port = 0;
    GDB_GetServerAddress(&ip, &port);
    EXPECT_EQ(ip, c.ip);
    EXPECT_EQ(port, c.port);
  }
  // The text is read as pairs of digits after an optional leading 'O', the mark of console output.
  // 48 65 6C 6C 6F 0A gives "Hello" plus a newline, which the drop flag removes; without the flag
  // "Hi" keeps its newline. An odd number of digits gives -1, a pair with a character that is no
  // digit -2, and an empty text is a valid empty result.
  struct DecodeCase {
    const char* in;
    bool drop;
    int result;
    const char* out;
  } decodes[] = {
      {"O48656C6C6F0A", true, 0, "Hello"}, {"48690a", false, 0, "Hi\n"}, {"123", false, -1, ""},
      {"4x", false, -2, ""},               {"", false, 0, ""},  {"4865x86C", false, -2, ""},
      {"O48x1", false, -2, ""},
  };
  for (const DecodeCase& c : decodes) {
    SCOPED_TRACE(c.in);
    std::string out;
    EXPECT_EQ(GDB_DecodeHexText(c.in, &out, c.drop), c.result);
    // The output is compared only on success; what a failed decode leaves in it is not laid down
    // here.
    if (c.result == 0) {
      EXPECT_EQ(out, c.out);
    }
  }
  EXPECT_EQ(GDB_EncodeHexText("reset"), "7265736574");
  // The tab and the byte 0xc3 are left out and only 'a' and 'b' are encoded, so the encoder skips
  // such characters and does not fail on them.
  EXPECT_EQ(GDB_EncodeHexText("a\tb\xc3"), "6162");
  // 0 is an empty reply (request not supported), 1 is 'E' with two hexadecimal digits, 2 is "E."
  // with a text, and -1 is anything that is no error. "E." with nothing after it, and "E0g" with a
  // bad digit, count as ordinary replies.
  struct ClassCase {
    const char* reply;
    int kind;
  } classes[] = {{"", 0}, {"E01", 1}, {"E.fail", 2}, {"Exy", -1}, {"E0g", -1}, {"OK", -1}, {"E.", -1}};
  for (const ClassCase& c : classes) EXPECT_EQ(GDB_ClassifyReply(c.reply), c.kind) << c.reply;
  // 'S' takes exactly two digits, so "S051" is refused, while 'T' may go on with further fields
  // after its two: "T0bthread:01;" is signal 0x0b, 11. "W00" reports an exit and is not a stop.
  struct StopCase {
    const char* reply;
    int result;
    I32 signal;
  } stops[] = {{"S05", 0, 5}, {"T0bthread:01;", 0, 11}, {"S051", -1, 0}, {"W00", -1, 0}, {"Txx", -1, 0},
               {"S0g", -1, 0}};
  for (const StopCase& c : stops) {
    I32 sig = -1;
    EXPECT_EQ(GDB_ParseStopReply(c.reply, &sig, nullptr), c.result) << c.reply;
    if (c.result == 0) {
      EXPECT_EQ(sig, c.signal) << c.reply;
    }
  }
  GDB_SetServerAddress("localhost");
}

TEST(GdbSession, CapabilitiesByServerTypeAndVersion) {
  // Feature values are 1 for present, 0 for absent and -1 for not settled yet; the reset test
  // further down ends with qRcmdReset at 0 once the monitor resets have failed. The versions 148E7
  // and 148E8 sit on both sides of the point from which breakpoints and watchpoints go by monitor
  // commands. The last row offers a maker's version on purpose: a server declared as "other" must
  // not be asked for it.
  struct Case {
    const char* name;
    I32 type;
    std::string version;
    std::map<std::string, I32> expected;
    bool asksVersion;
  } cases[] = {
      {"maker 148E7", GDB_SERVER_TYPE_AUTO, "148E7",
       {{"VexoGdbServer", 1}, {"qRcmdBreakpoint", 0}, {"qRcmdWatchpoint", 0}, {"Swo", 1}, {"Strace", 1},
        {"StraceInstStats", 1}, {"qRcmdReset", 0}, {"vFlash", 0}, {"PacketSize", 4096}},
       true},
      {"maker 148E8", GDB_SERVER_TYPE_VEXO, "148E8",
       {{"VexoGdbServer", 1}, {"qRcmdBreakpoint", 1}, {"qRcmdWatchpoint", 1}},
       true},
      {"automatic, empty version", GDB_SERVER_TYPE_AUTO, "",
       {{"VexoGdbServer", 0}, {"Strace", 0}, {"qRcmdReset", -1}},
       true},
      {"other", GDB_SERVER_TYPE_OTHER, "148E8", {{"VexoGdbServer", 0}, {"Strace", 0}, {"Swo", 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMakerServer server(ServerTable(c.version));
    Client client(server, c.type);
    ASSERT_EQ(client.error, nullptr);
    for (const auto& kv : c.expected) EXPECT_EQ(GDB_Feature(kv.first.c_str()), kv.second) << kv.first;
    EXPECT_EQ(server.Saw("qMarvekVersion"), c.asksVersion);
    // The trace capabilities are asked for together with the version, even when the version comes
    // back empty.
    EXPECT_EQ(server.Saw("qMarvekSTRACE:caps"), c.asksVersion);
    EXPECT_EQ(GDB_NoAckMode, 1);
    // Index 16 is the debugger's side, 25 the number that xpsr names in the target description.
    // Register requests carry the server's number, so the two must not be mixed up.
    EXPECT_EQ(GDB_RegNumByIndex[16], 25);
  }
  // Replies that break the exchange.
  struct Bad {
    const char* request;
    const char* reply;
    const char* error;
  } bad[] = {
      {"qSupported:hwbreak+;vContSupported+", "PacketSize=1000;", "Exchanging capabilities with GDB server failed"},
      {"qSupported:hwbreak+;vContSupported+", "", "Exchanging capabilities with GDB server failed"},
      {"QStartNoAckMode", "E01", "Disabling standard acknowledgment failed"},
      {"qSupported:hwbreak+;vContSupported+", "PacketSize=1000", "Obtaining target.xml failed"},
  };
  // Each row spoils one reply of a table that otherwise connects. "PacketSize=1000;" fails because
  // of the empty item after the semicolon. The same text without it parses, but announces no
  // qXfer:features:read+, so the connect gets past the exchange and fails at the target
  // description.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.reply);
    FakeMakerServer server(ServerTable("148E8"));
    // The reply has to be replaced before the Client is built, since the whole exchange runs in
    // its constructor.
    server.Set(b.request, b.reply);
    Client client(server);
    ASSERT_NE(client.error, nullptr);
    EXPECT_STREQ(client.error, b.error);
  }
}

TEST(GdbSession, TargetDescriptionIncludesNumberOnAndCyclesFailTheConnect) {
  FakeMakerServer server(ServerTable(""));
  // 'm' means that more follows, so the client asks again at the offset it has reached. The text
  // after the 'm' is 69 characters long, 8 for the target tag, 29 and 32 for the two includes,
  // which is the 45 in the next request. Changing this text means changing that offset as well.
  server.Set("qXfer:features:read:target.xml:0, 1000",
             "m<target><xi:include href=\"core.xml\"/><xi:include href=\"missing.xml\"/>");
  server.Set("qXfer:features:read:target.xml:45, 1000", "l<xi:include href=\"loop.xml\"/></target>");
  server.Set("qXfer:features:read:core.xml:0, 1000",
             "l<feature name=\"c\"><reg name=\"r0\" bitsize=\"32\"/><reg name=\"pc\" bitsize=\"32\" regnum=\"15\"/>"
             "</feature>");
  // An include that the server answers with an error is passed over: the connect still succeeds
  // and the register list has only the three registers of the other documents.
  server.Set("qXfer:features:read:missing.xml:0, 1000", "E00");
  server.Set("qXfer:features:read:loop.xml:0, 1000", "l<feature name=\"l\"><reg name=\"xpsr\" bitsize=\"32\"/></feature>");
  {
    // The inner block ends this connection before the second one starts, because session and
    // register list are program-wide.
    Client client(server, GDB_SERVER_TYPE_OTHER);
    ASSERT_EQ(client.error, nullptr);
    EXPECT_EQ(GDB_RegsByNum[0].name, "r0");
    EXPECT_EQ(GDB_RegsByNum[15].name, "pc");
    // The included document's register is numbered on from pc.
    ASSERT_TRUE(GDB_RegsByNum.count(16));
    EXPECT_EQ(GDB_RegsByNum[16].name, "xpsr");
    EXPECT_EQ(GDB_RegList.size(), 3u);
    // The target counts as halted right after a connect. GDB_ReadPC returns only a status; the
    // value lands in GDB_PcCache, here 0x800 from the table's "pf" reply.
    EXPECT_EQ(GDB_PollHalted(), 1);
    EXPECT_EQ(GDB_ReadPC(), 0);
    EXPECT_EQ(GDB_PcCache.value, 0x800u);
  }
  // A document that includes itself fails the connect, saying so.
  server.Set("qXfer:features:read:loop.xml:0, 1000",
             "l<feature name=\"l\"><reg name=\"xpsr\" bitsize=\"32\"/><xi:include href=\"loop.xml\"/></feature>");
  Client looping(server, GDB_SERVER_TYPE_OTHER);
  ASSERT_NE(looping.error, nullptr);
  EXPECT_STREQ(looping.error,
               "Obtaining target.xml failed: the target description includes itself (target.xml -> loop.xml -> loop.xml)");
  // A failed connect leaves no registers behind, not even r0 and pc, which were described before
  // the cycle was met.
  EXPECT_TRUE(GDB_RegList.empty());
}

TEST(GdbBreakpoints, ZPacketsOrMonitorCommandsByVersion) {
  // The same client calls have to come out in two dialects. Z packets are removed by repeating
  // type, address and length. Monitor breakpoints are removed by the number that the server gave
  // when it set them, hence "clrbp 3" and "clrbp 4", and a single "clrwp" takes away both
  // watchpoints.
  struct Case {
    std::string version;
    std::vector<std::string> insert, remove;
  } cases[] = {
      {"148E7", {"Z1,800,2", "Z0,900,4", "Z2,20000000,4", "Z4,20000010,1"},
       {"z1,800,2", "z0,900,4", "z2,20000000,4", "z4,20000010,1"}},
      {"148E8",
       {Rcmd("setbp 0x800 0x01"), Rcmd("setbp 0x900"), Rcmd("bd w 0x20000000,0x0,0xffffffff"),
        Rcmd("bdh r 0x20000010,0x1234,0xffff0000")},
       {Rcmd("clrbp 3"), Rcmd("clrbp 4"), Rcmd("clrwp")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    FakeMakerServer server(ServerTable(c.version));
    for (const std::string& s : c.insert) server.Set(s, "OK");
    for (const std::string& s : c.remove) server.Set(s, "OK");
    // These replace the plain "OK" that the loop above stored for the same commands, so they must
    // come after it. The numbers 3 and 4 differ from the client's handles 1 and 2 on purpose: a
    // removal that used the handle would show up as a wrong request. For 148E7 these entries are
    // not used.
    server.Set(Rcmd("setbp 0x800 0x01"), HexText("3"));
    server.Set(Rcmd("setbp 0x900"), HexText("4"));
    server.Set(Rcmd("bd w 0x20000000,0x0,0xffffffff"), HexText("1"));
    server.Set(Rcmd("bdh r 0x20000010,0x1234,0xffff0000"), HexText("2"));
    Client client(server);
    ASSERT_EQ(client.error, nullptr);
    // Drops the requests of the connect, so that the comparisons below see only breakpoint
    // traffic.
    server.ClearRequests();
    I32 h1 = 0, h2 = 0, h3 = 0, h4 = 0, again = 0;
    // Set while halted: nothing goes out.
    ASSERT_EQ(GDB_AddBreakpoint(0x800, 0xFFFFFF02, &h1), 0);
    ASSERT_EQ(GDB_AddBreakpoint(0x900, 0xF1, &h2), 0);
    // Same address and same type as the first call: the existing handle comes back and no new one
    // is used up. That is why the two watchpoints below get 3 and 4, from the numbering they share
    // with the breakpoints.
    ASSERT_EQ(GDB_AddBreakpoint(0x800, 0xFFFFFF02, &again), 0);
    EXPECT_EQ(again, h1);
    VEXO_DATA_EVENT w{};
    w.Type = 1;
    w.Addr = 0x20000000;
    w.DataMask = 0xFFFFFFFF;
    // 0x05 comes out as a write of four bytes: "Z2" with length 4, or "bd w". The full data mask
    // means that no value is compared, which the monitor form spells out as 0x0,0xffffffff.
    w.Access = 0x05;
    ASSERT_EQ(GDB_AddWatchpoint(&w, &h3), 0);
    VEXO_DATA_EVENT r{};
    r.Type = 1;
    r.Addr = 0x20000010;
    r.Data = 0x1234;
    // A Z packet has no place for a data value, so the 148E7 case masks out all data bits. The
    // monitor command can carry one, and the 148E8 case passes 0x1234 with the upper half masked.
    r.DataMask = c.version == "148E8" ? 0xffff0000 : 0xFFFFFFFF;
    r.Access = 0x02;
    // With the access left unmasked, 0x02 becomes a halfword read, "bdh r". With all three low
    // bits masked neither direction nor size counts, and the Z form falls back to "Z4", any
    // access, with length 1.
    r.AccessMask = c.version == "148E8" ? 0 : 0x07;  // Z form: access, any size
    ASSERT_EQ(GDB_AddWatchpoint(&r, &h4), 0);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(h4, 4);
    EXPECT_TRUE(server.Requests().empty());
    // The resume is the moment at which the collected breakpoints and watchpoints are sent, in the
    // order of their handles.
    ASSERT_EQ(GDB_Resume(), 0);
    // The halt removes them all again.
    server.Set("pf", "00090000");
    // The table has no stop reply for "c", so the test sets the flag that says one has been seen.
    // The poll then treats the target as halted and takes the points out again.
    GDB_StopSeen = 1;
    EXPECT_EQ(GDB_PollHalted(), 1);
    std::vector<std::string> got = Without(server.Requests(), {"c", "pf"});
    std::vector<std::string> want = c.insert;
    want.insert(want.end(), c.remove.begin(), c.remove.end());
    EXPECT_EQ(got, want);
    VEXO_BP_INFO info{};
    info.Handle = (U32)h1;
    // Index -1 looks the breakpoint up by the handle in the structure. The result 2 is the number
    // of breakpoints; the watchpoints are not counted. The entry is still there although the halt
    // took it out of the target: the list outlives each halt and serves the next resume.
    EXPECT_EQ(GDB_BackendOps.VxDebug_GetBPInfoEx(-1, &info), 2);
    EXPECT_EQ(info.Addr64, 0x800u);
    EXPECT_EQ(info.ImpFlags, 1u);
    EXPECT_EQ(GDB_BackendOps.VxDebug_FindBP(0x900), h2);
    // 0xFFFFFFFF clears all breakpoints but leaves the watchpoints, so h3 can still be removed
    // after it. Removing it a second time gives 1, unknown handle.
    EXPECT_EQ(GDB_BackendOps.VxDebug_ClrBPEx(0xFFFFFFFF), 0);
    EXPECT_EQ(GDB_BackendOps.VxDebug_ClrDataEvent((U32)h3), 0);
    EXPECT_EQ(GDB_BackendOps.VxDebug_ClrDataEvent((U32)h3), 1);
  }
}

TEST(GdbExtensions, ProbeInformationExecSwoTraceAndStatistics) {
  FakeMakerServer server(ServerTable("148E8"));
  server.Set(Rcmd("exec SetRTTAddr 0x20000000"), HexText("Executed SetRTTAddr"));
  // Only a reply that starts with "Executed" counts as done. The lower-case form makes the command
  // fail with -3 below, so the comparison minds the case.
  server.Set(Rcmd("exec lower"), HexText("executed lower"));
  server.Set(Rcmd("SWO EnableTarget 64000000 2000000 0xffffffff 0"), HexText("SWO enabled successfully.\n"));
  // Starts like a success message but is not the expected sentence, so the call below must return
  // -1.
  server.Set(Rcmd("SWO DisableTarget 0xffffffff"), HexText("SWO disabled, sort of."));
  server.Set("qMarvekSWO:GetNumBytes", "1388");  // 5000
  // Byte i is the letter 'a' + i % 26, sent as two hexadecimal digits. The pattern lets the test
  // see which of the 5000 bytes were kept.
  std::string swo;
  for (int i = 0; i < 5000; i++) swo += HexText(std::string(1, (char)('a' + i % 26)));
  server.Set("qMarvekSWO:read:1388", swo);
  server.Set("qMarvekSTRACE:start", "1f");
  server.Set("qMarvekSTRACE:config:PortWidth=4", "0");
  // The first word is the number of PCs, the rest the PCs themselves. Three are offered although
  // the request asks for two.
  server.Set("qMarvekSTRACE:read:2", "00000003" "00000800" "00000804" "00000808");
  // The statistics are binary: a count of 3, low byte first, then three items of 8 bytes, 24 in
  // all. The explicit length 4 is needed because a plain string literal would end at the first
  // zero byte.
  std::string raw("\x03\x00\x00\x00", 4);
  for (int i = 0; i < 24; i++) raw.push_back((char)i);
  server.SetRawStats(raw);
  Client client(server);
  ASSERT_EQ(client.error, nullptr);
  const PROBE_BACKEND& b = GDB_BackendOps;
  char fw[64] = {};
  b.VxDebug_GetFirmwareString(fw, sizeof fw);
  EXPECT_STREQ(fw, "Vexo PRO V10.10");
  // HWVer=10.10 becomes 10 * 100 + 10.
  EXPECT_EQ(b.VxDebug_GetHardwareVersion(), 1010u);
  EXPECT_EQ(b.VxDebug_GetSN(), 600123456);
  EXPECT_EQ(b.VxDebug_EMU_HasCapEx(23), 1);
  EXPECT_EQ(b.VxDebug_EMU_HasCapEx(22), 0);
  // The starting value 7 is neither of the expected results, so 32 and then 0 prove that the call
  // wrote the variable, also when it fails.
  U32 caps = 7;
  EXPECT_EQ(b.VxDebug_RAWTRACE_Control(4, &caps), 0);
  EXPECT_EQ(caps, 32u);
  EXPECT_EQ(b.VxDebug_RAWTRACE_Control(5, &caps), -1);
  EXPECT_EQ(caps, 0u);
  EXPECT_EQ(b.VxDebug_ExecCommand("SetRTTAddr 0x20000000", nullptr, 0), 0);
  EXPECT_EQ(GDB_ExecCommand("lower"), -3);
  // The command line has the port mask before the mode, the reverse of the order of the arguments
  // here.
  EXPECT_EQ(b.VxDebug_SWO_EnableTarget(64000000, 2000000, 0, 0xFFFFFFFF), 0);
  EXPECT_EQ(b.VxDebug_SWO_DisableTarget(0xFFFFFFFF), -1);
  // 5000 waiting bytes into 4000: all are fetched, 4000 kept.
  std::vector<U8> buf(4000);
  EXPECT_EQ(b.VxDebug_SWO_ReadStimulus(0, buf.data(), 4000), 4000);
  EXPECT_EQ(buf[0], 'a');
  // 3999 % 26 is 21, the letter 'v'. This shows that the first 4000 bytes are kept and the last
  // 1000 given up.
  EXPECT_EQ(buf[3999], (U8)('a' + 3999 % 26));
  server.Set("qMarvekSWO:GetNumBytes", "0");
  server.ClearRequests();
  EXPECT_EQ(b.VxDebug_SWO_Control(2, nullptr), 0);
  // With no bytes waiting the count query is the only request; no read follows it.
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"qMarvekSWO:GetNumBytes"});
  EXPECT_EQ(b.VxDebug_STRACE_Start(), 0x1f);
  EXPECT_EQ(b.VxDebug_STRACE_Config("PortWidth=4"), 0);
  U32 pcs[2] = {};
  EXPECT_EQ(b.VxDebug_STRACE_Read(pcs, 2), 2);  // three offered, two wanted
  EXPECT_EQ(pcs[0], 0x800u);
  EXPECT_EQ(pcs[1], 0x804u);
  U64 stats[3] = {};
  EXPECT_EQ(b.VxDebug_STRACE_GetInstStats(stats, 0x800, 10, 8, 8), -1);
  EXPECT_EQ(b.VxDebug_STRACE_GetInstStats(stats, 0x800, 3, 8, 9), 3);
  // The comparison starts 4 bytes in: the count is consumed and only the items reach the caller.
  EXPECT_EQ(memcmp(stats, raw.data() + 4, 24), 0);
  // The request carries its parameters as hexadecimal bytes, low byte first: the address 0x800 at
  // the front and the 9 in the last four bytes. The length 12 is given because the string contains
  // zero bytes.
  EXPECT_TRUE(server.Saw("GetInstStats:" + HexText(std::string("\x00\x08\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00", 12))));
  EXPECT_EQ(g_extensionWarnings.size(), 0u);
  // The maker's server takes packets while the target runs: no halt byte.
  server.Set("m20000000,4", "01000000");
  ASSERT_EQ(GDB_Resume(), 0);
  // The resume may return before the server has noted the "c". Clearing the list without waiting
  // could let it turn up afterwards and spoil the comparison below.
  ASSERT_TRUE(server.WaitFor("c"));
  server.ClearRequests();
  U32 word = 0;
  EXPECT_EQ(b.VxDebug_ReadMemU32(0x20000000, 1, &word, nullptr), 1);
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"m20000000,4"});
  EXPECT_EQ(GDB_Running, 1);
}

TEST(GdbExtensions, UnsupportedFeaturesReportedOncePerConnection) {
  FakeMakerServer server(ServerTable(""));
  // The second round shows that the memory of what has been reported belongs to the connection:
  // the same warnings must appear again after a reconnect.
  for (int round = 0; round < 2; round++) {
    Client client(server);
    ASSERT_EQ(client.error, nullptr);
    const PROBE_BACKEND& b = GDB_BackendOps;
    EXPECT_EQ(b.VxDebug_STRACE_Start(), -1);
    EXPECT_EQ(b.VxDebug_STRACE_Stop(), -1);
    U32 pcs[4];
    EXPECT_EQ(b.VxDebug_STRACE_Read(pcs, 4), -1);
    EXPECT_EQ(b.VxDebug_ExecCommand("x", nullptr, 0), -1);
    EXPECT_EQ(b.VxDebug_SWO_EnableTarget(1, 1, 0, 1), -1);
    EXPECT_EQ(b.VxDebug_MeasureCPUSpeedEx(0, 1, 1), 0);
    EXPECT_EQ(b.VxDebug_MeasureCPUSpeedEx(0, 1, 1), 0);
    // "GDB Server" needs 10 characters and a terminator, 11 bytes. A buffer of 10 is left as it
    // was, with no shortened text in it, and one of 11 just fits.
    char fw[11] = "untouched";
    b.VxDebug_GetFirmwareString(fw, 10);
    EXPECT_STREQ(fw, "untouched");
    b.VxDebug_GetFirmwareString(fw, 11);
    EXPECT_STREQ(fw, "GDB Server");
    EXPECT_EQ(b.VxDebug_GetSN(), -3);
    EXPECT_EQ(b.VxDebug_GetHardwareVersion(), 0u);
    // One warning covers the three trace calls, and each of the two speed measurements adds its
    // own. The exec command and the SWO start fail without a warning.
    ASSERT_EQ(g_extensionWarnings.size(), 3u);
    EXPECT_EQ(g_extensionWarnings[0], "Feature not supported by GDB server: Instruction trace. Please use a Vexo/Tirrel probe");
    EXPECT_EQ(g_extensionWarnings[1], g_extensionWarnings[2]);
    EXPECT_NE(g_extensionWarnings[1].find("CPU frequency measurement not possible"), std::string::npos);
  }
}

TEST(GdbFlash, DownloadWidensToFlashBlocks) {
  FakeMakerServer server(ServerTable("", true));
  server.Set("vFlashErase:10000,800", "OK");
  // The fill byte 0x5a is none of those that binary packets must escape, so the request text holds
  // the data unchanged. The same goes for the bytes 1 to 4 of the RAM write.
  std::string block(0x100, '\x5a');
  server.Set("vFlashWrite:10100:" + block, "OK");
  server.Set("vFlashDone", "OK");
  server.Set("X20000000,4:" + std::string("\x01\x02\x03\x04", 4), "OK");
  Client client(server, GDB_SERVER_TYPE_OTHER);
  ASSERT_EQ(client.error, nullptr);
  ASSERT_EQ(GDB_MemoryMap.size(), 2u);
  server.ClearRequests();
  const PROBE_BACKEND& b = GDB_BackendOps;
  // Between begin and end a write to flash is only collected, while a write to RAM goes out at
  // once. The RAM packet therefore comes first in the expected list although it is written second.
  // The erase covers the whole block 0x10000 to 0x107FF, the write just the 0x100 bytes given.
  EXPECT_EQ(b.VxDebug_BeginDownload(0), 0);
  EXPECT_EQ(b.VxDebug_WriteMemEx(0x10100, 0x100, block.data(), 1), 0x100);
  // The word goes out low byte first, so 0x04030201 is sent as the bytes 1, 2, 3, 4.
  EXPECT_EQ(b.VxDebug_WriteU32(0x20000000, 0x04030201), 1);
  EXPECT_EQ(b.VxDebug_EndDownload(), 0);
  std::vector<std::string> want = {"X20000000,4:" + std::string("\x01\x02\x03\x04", 4), "vFlashErase:10000,800",
                                   "vFlashWrite:10100:" + block, "vFlashDone"};
  EXPECT_EQ(server.Requests(), want);
  EXPECT_EQ(GDB_Feature("vFlash"), 1);
  // Block widening at both ends.
  U64 s = 0x10100, n = 0x700;
  GDB_AlignToFlashBlocks(&s, &n);
  EXPECT_EQ(s, 0x10000u);
  EXPECT_EQ(n, 0x800u);
}

TEST(GdbRunControl, ResetFallsBackAndHaltedAccessOnServersThatStopWhileRunning) {
  FakeMakerServer server(ServerTable(""));
  // "reset" is unknown: console output, then OK; "system_reset" works.
  server.Set(Rcmd("system_reset"), "OK");
  Client client(server, GDB_SERVER_TYPE_OTHER);
  ASSERT_EQ(client.error, nullptr);
  // The console line arrives ahead of the final OK, as QEMU sends it.
  server.Set(Rcmd("reset"), "O" + HexText("unknown command: 'reset'\n"));
  server.SetFollowUp(Rcmd("reset"), "OK");
  server.ClearRequests();
  // The final OK does not make "reset" a success: the console text before it marks the command as
  // unknown, and the client goes on to "system_reset". The PC reads are filtered out of the
  // comparison.
  EXPECT_EQ(GDB_Reset(), 0);
  EXPECT_EQ(Without(server.Requests(), {"pf"}), (std::vector<std::string>{Rcmd("reset"), Rcmd("system_reset")}));
  server.ClearRequests();
  // The form that worked is remembered, so the second reset does not try "reset" again.
  EXPECT_EQ(GDB_Reset(), 0);
  EXPECT_EQ(Without(server.Requests(), {"pf"}), std::vector<std::string>{Rcmd("system_reset")});
  // Without monitor resets R42 follows; an empty reply fails it.
  server.Set(Rcmd("system_reset"), "E01");
  server.Set("R42", "");
  EXPECT_EQ(GDB_Reset(), -1);
  EXPECT_EQ(GDB_Feature("qRcmdReset"), 0);

  // A read while running halts first; a halt for the read (signal 02) is
  // resumed, a breakpoint hit meanwhile is not.
  server.Set("m20000000,4", "78563412");
  ASSERT_EQ(GDB_Resume(), 0);
  ASSERT_TRUE(server.WaitFor("c"));
  server.ClearRequests();
  U32 v = 0;
  EXPECT_EQ(GDB_BackendOps.VxDebug_ReadMemU32(0x20000000, 1, &v, nullptr), 1);
  EXPECT_EQ(v, 0x12345678u);
  // The interrupt byte, the read and the continue, in this order. Waiting for three requests is
  // needed because the server may note the last one after the read has returned.
  EXPECT_EQ(server.WaitRequests(3), (std::vector<std::string>{"\x03", "m20000000,4", "c"}));
  EXPECT_EQ(GDB_PollHalted(), 0);

  // The stop reply of the halt byte arrives a moment later.
  auto haltedSoon = [] {
    int r = 0;
    for (int i = 0; i < 1000 && r == 0; i++) {
      r = GDB_PollHalted();
      if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return r;
  };
  // With a watchpoint set, a target the read stopped takes one step before
  // it runs on (a hit the halt byte overtook completes right after its
  // access). A step that stays on a branch to itself runs on; one that
  // stays on a breakpoint's address, or names the watchpoint, is a halt.
  EXPECT_EQ(GDB_Halt(), 0);
  EXPECT_EQ(haltedSoon(), 1);
  // The points are inserted at a resume and removed at a halt, so both directions need an answer.
  server.Set("Z2,20000000,4", "OK");
  server.Set("z2,20000000,4", "OK");
  server.Set("Z1,800,2", "OK");
  server.Set("z1,800,2", "OK");
  VEXO_DATA_EVENT ev{};
  ev.Type = 1;
  ev.Addr = 0x20000000;
  ev.DataMask = 0xFFFFFFFF;
  ev.Access = 0x05;
  I32 wp = 0;
  ASSERT_EQ(GDB_AddWatchpoint(&ev, &wp), 0);
  // The PC reply stays at 0x800 throughout, so each step looks like one that did not move. What
  // decides is the rest: nothing special runs on, a breakpoint at 0x800 halts, and a stop reply
  // naming the watched address halts without any breakpoint.
  struct StepCase {
    const char* stepReply;
    bool breakpoint;
    int halted;
  } steps[] = {{"T05thread:01;", false, 0}, {"T05thread:01;", true, 1}, {"T05thread:01;watch:20000000;", false, 1}};
  for (const StepCase& c : steps) {
    SCOPED_TRACE(std::string(c.stepReply) + (c.breakpoint ? " on a breakpoint" : ""));
    server.Set("s", c.stepReply);
    I32 bp = 0;
    if (c.breakpoint) {
      ASSERT_EQ(GDB_AddBreakpoint(0x800, 0xFFFFFF02u, &bp), 0);
    }
    server.ClearRequests();
    ASSERT_EQ(GDB_Resume(), 0);
    ASSERT_TRUE(server.WaitFor("c"));
    server.ClearRequests();
    EXPECT_EQ(GDB_BackendOps.VxDebug_ReadMemU32(0x20000000, 1, &v, nullptr), 1);
    // The two PC reads enclose the step, so that its start and end can be compared. No Z or z
    // packet appears in the list: the watchpoint stays in the target during the short stop. The
    // final "c" is sent only when the stop is not a real halt.
    std::vector<std::string> want = {"\x03", "m20000000,4", "pf", "s", "pf"};
    if (!c.halted) want.push_back("c");
    EXPECT_EQ(server.WaitRequests(want.size()), want);
    EXPECT_EQ(GDB_PollHalted(), c.halted);
    // A case that runs on has to be halted here, since the next one sets its breakpoint and
    // resumes from a halted target.
    if (!c.halted) {
      EXPECT_EQ(GDB_Halt(), 0);
      EXPECT_EQ(haltedSoon(), 1);
    }
    // The breakpoint must be gone before the next case, whose halt has to come from the watchpoint
    // alone at the same PC.
    if (c.breakpoint) {
      EXPECT_EQ(GDB_DeleteBreakpoint(bp), 0);
    }
  }
  EXPECT_EQ(GDB_DeleteWatchpoint(wp), 0);
}

TEST(GdbBackend, QvtChannelOnItsLocalPort) {
  // The port is left at 0 in the address, so the system picks a free one and getsockname tells
  // which. That avoids clashes with other programs.
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(l, (sockaddr*)&a, sizeof a), 0);
  listen(l, 1);
  socklen_t len = sizeof a;
  getsockname(l, (sockaddr*)&a, &len);
  GDB_SetQvtPortForTest(ntohs(a.sin_port));
  const PROBE_BACKEND& b = GDB_BackendOps;
  // Command 1 closes the channel and gives 1 when none is open; command 0 opens it, and opening it
  // twice is no error.
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(1, nullptr), 1);
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Read(0, nullptr, 0), -1);
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(0, nullptr), 0);
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(0, nullptr), 0);
  // The client's connect completes against the listen queue, before accept is called, so one
  // thread can play both sides.
  int c = accept(l, nullptr, nullptr);
  ASSERT_GE(c, 0);
  char buf[16] = {};
  // With nothing received the read returns 0 at once and does not wait. The loop below therefore
  // polls, for up to 200 * 5 ms, until the five bytes have come through.
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Read(0, buf, sizeof buf), 0);
  ASSERT_EQ(send(c, "hello", 5, 0), 5);
  int got = 0;
  for (int i = 0; i < 200 && got == 0; i++) {
    got = b.VxDebug_QVTERMINAL_Read(0, buf, sizeof buf);
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Write(0, "in", 2), 2);
  EXPECT_EQ(recv(c, buf, sizeof buf, 0), 2);
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(1, nullptr), 0);
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(1, nullptr), 1);
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(7, nullptr), -1);
  close(c);
  close(l);
  // The listener is closed before the same port is set again, so the open at the end has to fail
  // with -1. The port is then reset, so that later tests do not run into this one.
  GDB_SetQvtPortForTest(0);
  // Nothing listens on the port any more.
  GDB_SetQvtPortForTest(ntohs(a.sin_port));
  EXPECT_EQ(b.VxDebug_QVTERMINAL_Control(0, nullptr), -1);
  GDB_SetQvtPortForTest(0);
}

TEST(GdbBackend, FixedAnswers) {
  const PROBE_BACKEND& b = GDB_BackendOps;
  U32 u = 0;
  U64 q = 0;
  U16 h = 0;
  U8 s = 0;
  char c[8];
  // All calls are made while the array is filled, in the order of the rows and with no connection
  // open; the last two rows depend on that. The variables u, q, h, s and c are only places to
  // write to and are not checked here.
  struct Case {
    const char* name;
    // Wide enough for both signed results and unsigned ones: the 0xFFFFFFFF of ReadICEReg stays
    // apart from the -1 of other rows.
    long long got, want;
  } cases[] = {
      {"GetBMACapability", b.VxDebug_GetBMACapability(), 1},
      {"ConfigJTAG", b.VxDebug_ConfigJTAG(1, 2), 0},
      {"Connect", b.VxDebug_Connect(), 0},
      {"CP15_ReadEx", b.VxDebug_CP15_ReadEx(0, 0, 0, 0, &u), -1},
      {"CP15_WriteEx", b.VxDebug_CP15_WriteEx(0, 0, 0, 0, 0), -1},
      {"EraseChip", b.VxDebug_EraseChip(), -1},
      {"GetWebServerInfo", b.VxDebug_GetWebServerInfo(c), -1},
      {"GetEndian", b.VxDebug_GetEndian(), 0},
      {"GetDebugInfo", b.VxDebug_GetDebugInfo(0, &u), -1},
      {"GetMemZones", b.VxDebug_GetMemZones(nullptr, 0), 0},
      {"GetSpeed", b.VxDebug_GetSpeed(), 0},
      {"GetMaxTraceReadCnt", b.VxDebug_GetMaxTraceReadCnt(), 200000},
      {"HSS_Read", b.VxDebug_HSS_Read(c, 1), -1},
      {"HSS_Start", b.VxDebug_HSS_Start(nullptr, 0, 0, 0), -4},
      {"HSS_Stop", b.VxDebug_HSS_Stop(), -1},
      {"POWERTRACE_Control", b.VxDebug_POWERTRACE_Control(0, nullptr, nullptr), -1},
      {"POWERTRACE_Read", b.VxDebug_POWERTRACE_Read(c, 1), -1},
      {"RAWTRACE_Control null", b.VxDebug_RAWTRACE_Control(4, nullptr), -1},
      {"ExtFunc37", b.VxDebug_ExtFunc37(0, nullptr, 0), -1},
      {"ReadICEReg", b.VxDebug_ReadICEReg(0), 0xFFFFFFFFll},
      {"ReadMemZonedEx", b.VxDebug_ReadMemZonedEx(0, 1, c, 1, "z"), -5},
      {"ReadMemZonedU16", b.VxDebug_ReadMemZonedU16(0, 1, &h, &s, "z"), -5},
      {"ReadMemZonedU32", b.VxDebug_ReadMemZonedU32(0, 1, &u, &s, "z"), -5},
      {"ReadMemZonedEx_64", b.VxDebug_ReadMemZonedEx_64(0, 1, c, 1, "z"), -5},
      {"ReadMemZonedU16_64", b.VxDebug_ReadMemZonedU16_64(0, 1, &h, &s, "z"), -5},
      {"ReadMemZonedU32_64", b.VxDebug_ReadMemZonedU32_64(0, 1, &u, &s, "z"), -5},
      {"ReadSystemReg", b.VxDebug_ReadSystemReg(0, &q), -1},
      {"SetEndian", b.VxDebug_SetEndian(1), -1},
      {"STRACE_Control", b.VxDebug_STRACE_Control(0, nullptr), -1},
      {"SWO_GetCompatibleSpeeds", b.VxDebug_SWO_GetCompatibleSpeeds(1, 1, &u, 1), -1},
      {"TIF_Select", b.VxDebug_TIF_Select(1), -1},
      {"ExtFunc38", b.VxDebug_ExtFunc38(0, nullptr, 0), -1},
      {"WriteMemZonedEx", b.VxDebug_WriteMemZonedEx(0, 1, c, 1, "z"), -5},
      {"WriteMemZonedEx_64", b.VxDebug_WriteMemZonedEx_64(0, 1, c, 1, "z"), -5},
      {"WriteSystemReg", b.VxDebug_WriteSystemReg(0, 0), -1},
      {"WriteVectorCatch", b.VxDebug_WriteVectorCatch(1), -1},
      {"WriteZonedU16", b.VxDebug_WriteZonedU16(0, 0, "z"), -1},
      {"WriteZonedU32", b.VxDebug_WriteZonedU32(0, 0, "z"), -1},
      {"WriteZonedU16_64", b.VxDebug_WriteZonedU16_64(0, 0, "z"), -1},
      {"WriteZonedU32_64", b.VxDebug_WriteZonedU32_64(0, 0, "z"), -1},
      {"IsConnected (none)", b.VxDebug_IsConnected(), 0},
      {"IsOpen (none)", b.VxDebug_IsOpen(), 0},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.name;
  // Starts at 5 to show that the call sets it to 0 even though it delivers no PCs.
  int ts = 5;
  EXPECT_EQ(b.VxDebug_STRACE_ReadEx(&u, 1, nullptr, &ts, 0), 0);
  EXPECT_EQ(ts, 0);
}

TEST(GdbRobustness, MalformedRepliesFailWithinTheTimeOut) {
  // Every request answered with the same kind of rubbish: the client
  // reports failures, never crashes or hangs.
  const char* const rubbish[] = {"", "zz", "E01", "1234567890abcdefg", "}}}}", "l", "m", "T", "OK"};
  // The version 148E8 switches on the maker's extensions, so that trace, SWO, exec and monitor
  // breakpoints really send requests and meet the bad replies.
  FakeMakerServer server(ServerTable("148E8"));
  Client client(server);
  ASSERT_EQ(client.error, nullptr);
  // Shortened after the connect, because some replies leave the client waiting for more and each
  // such wait would otherwise take the full time.
  GDB_RecvTimeoutMs = 300;
  // The fixed seed gives the same sequence of replies in each run, so a failing round can be
  // repeated.
  std::mt19937 rng(7);
  const PROBE_BACKEND& b = GDB_BackendOps;
  const std::vector<std::string> requests = {
      "m20000000,4", "m0,100", "pf", "p0", "Pf=00080000", "s", "qMarvekSWO:GetNumBytes", "qMarvekSTRACE:read:4",
      "qMarvekSTRACE:start", Rcmd("exec x"), Rcmd("setbp 0x800"), "Z0,800,2"};
  for (int round = 0; round < 30; round++) {
    for (const std::string& r : requests) server.Set(r, rubbish[rng() % (sizeof rubbish / sizeof *rubbish)]);
    auto t0 = std::chrono::steady_clock::now();
    U8 buf[256];
    U8 st[64];
    U32 pcs[4];
    // The results are ignored on purpose, since some of the replies are valid for some requests.
    // What counts is that the calls return, and in time.
    b.VxDebug_ReadMemU32(0x20000000, 1, (U32*)buf, st);
    b.VxDebug_ReadMemEx(0, 256, buf, 1);
    b.VxDebug_ReadReg(15);
    b.VxDebug_ReadReg(0);
    U32 idx = 15, val = 0x800;
    b.VxDebug_WriteRegs(&idx, &val, st, 1);
    b.VxDebug_Step();
    b.VxDebug_SWO_ReadStimulus(0, buf, sizeof buf);
    b.VxDebug_STRACE_Read(pcs, 4);
    b.VxDebug_STRACE_Start();
    b.VxDebug_ExecCommand("x", nullptr, 0);
    // The handle may be an error value here; passing it on to the clear call is part of the test.
    int h = b.VxDebug_SetBPEx_64(0x800, 0xF0);
    b.VxDebug_ClrBPEx((U32)h);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Twelve calls with one time-out of 300 ms each, plus 2000 ms to spare, 5600 ms in all.
    EXPECT_LT(ms, 12 * 300 + 2000);
  }
  // Back to five seconds, so the short limit does not reach later tests.
  GDB_RecvTimeoutMs = 5000;
}

namespace {

// A register model with a 64-bit register that carries two debugger
// registers (indexes 40 and 41), beside the PC at 15.
int PairFind(const char* name, I32* id, I32* count, I32 idx[8]) {
  // For a known name the function fills in the id, the number of indexes and the indexes, and
  // returns 0. Otherwise it returns -1 and leaves the outputs alone.
  if (!strcmp(name, "pc")) {
    *id = 15;
    *count = 1;
    idx[0] = 15;
    return 0;
  }
  if (!strcmp(name, "d0")) {
    *id = 100;
    *count = 2;
    // The order of the indexes gives the parts: 40 is the low word of the 64-bit register, 41 the
    // high one.
    idx[0] = 40;
    idx[1] = 41;
    return 0;
  }
  // The register "h" in the test below ends up here, so it is known by its number but has no
  // index.
  return -1;
}
I32 PairPc() { return 15; }
const GDB_SERVICES kPairServices = {PairFind, PairPc, nullptr, nullptr};

}  // namespace

TEST(GdbRegisters, WideRegisterPartsAndByteOrder) {
  FakeMakerServer server(ServerTable(""));
  server.Set("qXfer:features:read:target.xml:0, 1000",
             "l<target><feature name=\"f\"><reg name=\"pc\" bitsize=\"32\" regnum=\"15\"/>"
             "<reg name=\"d0\" bitsize=\"64\" regnum=\"0x20\"/><reg name=\"h\" bitsize=\"16\"/></feature></target>");
  // Eight bytes, low byte first, so the value is 0x1122334455667788. Index 40 is 0x55667788 and
  // index 41 is 0x11223344.
  server.Set("p20", "8877665544332211");
  // Writing one half needs the whole register: the new low word 0xAABBCCDD is joined with the high
  // word read before, and 0x11223344AABBCCDD goes out low byte first.
  server.Set("P20=ddccbbaa44332211", "OK");
  server.Set("p21", "E01");
  Client client(server, GDB_SERVER_TYPE_OTHER);
  // Swapped in only after the connect and declared after the client, so it is destroyed first and
  // the client disconnects without this register model.
  TEST_ServicesGuard<GDB_SERVICES> gdbGuard(GDB_SetServices, GDB_GetServices, kPairServices);
  ASSERT_EQ(client.error, nullptr);
  // The connect mapped the registers through the services in force at that time. The list is
  // cleared, fetched and parsed again so that it is built with PairFind.
  GDB_ClearRegisterList();
  std::string xml;
  ASSERT_EQ(GDB_ReadTargetXml(&xml), 0);
  GDB_ParseTargetXml(xml);
  EXPECT_EQ(GDB_PartByIndex[41], 1);
  U64 v = 0;
  U8 valid = 0;
  EXPECT_EQ(GDB_ReadReg(41, &v, &valid), 0);
  EXPECT_EQ(v, 0x11223344u);
  U32 idx = 40, val = 0xAABBCCDD;
  U8 st = 9;
  EXPECT_EQ(GDB_WriteRegs32(&idx, &val, &st, 1), 0);
  EXPECT_EQ(st, 0);
  EXPECT_TRUE(server.Saw("P20=ddccbbaa44332211"));
  // A register the model does not know has no index; an error reply fails.
  EXPECT_EQ(GDB_RegsByNum[0x21].indexCount, 0);
  U64 h = 0;
  EXPECT_EQ(GDB_ReadRegByNum(0x21, &h, &valid), -1);
  EXPECT_EQ(valid, 0);
}

// A register reply is read by the register's size in digits: too short or
// with a character that is no digit it is a protocol error, named once per
// connection (the connect reads the PC already);
// 'x' digits (the server cannot read the register) and error replies fail
// quietly; characters after the digits are not looked at.
TEST(GdbRegisters, MalformedRegisterReplies) {
  // The first character that is no digit decides: "0008x00g" meets the 'x' first and fails
  // quietly, "0008g00x" meets the 'g' first and is reported. Eight digits are needed for 32 bits,
  // and a sign is not accepted in their place.
  struct Case {
    const char* reply;
    int result;
    U64 value;
    bool reported;
  } cases[] = {
      {"00080000", 0, 0x800, false},
      {"00080000ff", 0, 0x800, false},
      {"0008", -1, 0, true},
      {"0008000g", -1, 0, true},
      {"-0080000", -1, 0, true},
      {"xxxxxxxx", -1, 0, false},
      {"0008x00g", -1, 0, false},
      {"0008g00x", -1, 0, true},
      {"E01", -1, 0, false},
  };
  const std::string kReported = "Protocol error: the GDB server's reply to reading register 15 is malformed";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("reply \"") + c.reply + "\"");
    FakeMakerServer server(ServerTable(""));
    server.Set("qXfer:features:read:target.xml:0, 1000",
               "l<target><feature name=\"f\"><reg name=\"pc\" bitsize=\"32\" regnum=\"15\"/></feature></target>");
    server.Set("pf", c.reply);
    Client client(server, GDB_SERVER_TYPE_OTHER);
    TEST_ServicesGuard<GDB_SERVICES> gdbGuard(GDB_SetServices, GDB_GetServices, kPairServices);
    // A bad PC reply does not fail the connect, so the connect must succeed in all rows, the
    // malformed ones too.
    ASSERT_EQ(client.error, nullptr);
    GDB_ClearRegisterList();
    std::string xml;
    ASSERT_EQ(GDB_ReadTargetXml(&xml), 0);
    GDB_ParseTargetXml(xml);
    // Without this the read below could be answered from a value kept earlier and not from the
    // reply under test.
    GDB_DropRegisterCache();
    U64 v = 0;
    // Starts at 9, so that both 0 and 1 prove a write.
    U8 valid = 9;
    EXPECT_EQ(GDB_ReadRegByNum(15, &v, &valid), c.result);
    EXPECT_EQ(valid, c.result == 0 ? 1 : 0);
    if (c.result == 0) {
      EXPECT_EQ(v, c.value);
    }
    // The whole list since the start of the connect is searched. As the error is named once per
    // connection, the warning may already come from the connect's own PC read and not from the
    // read above.
    const bool reported =
        std::find(g_extensionWarnings.begin(), g_extensionWarnings.end(), kReported) != g_extensionWarnings.end();
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(GdbBackend, LogFileWhileConnected) {
  FakeMakerServer server(ServerTable(""));
  const std::string first = ::testing::TempDir() + "gdb_setlog_a.log";
  const std::string second = ::testing::TempDir() + "gdb_setlog_b.log";
  // Files left by an earlier run would add to the lines that are looked for below.
  remove(first.c_str());
  remove(second.c_str());
  GDB_SetLogFile("");
  {
    Client client(server, GDB_SERVER_TYPE_OTHER);
    ASSERT_EQ(client.error, nullptr);
    // The log is switched on only after the connect, so the notice about earlier communication has
    // to be written. With three calls in a row the text gathers in the first file, where the
    // notice stands at least twice, and the second stays empty.
    GDB_BackendOps.VxDebug_SetLogFile(first.c_str());
    GDB_BackendOps.VxDebug_SetLogFile(second.c_str());
    GDB_BackendOps.VxDebug_SetLogFile(first.c_str());
  }
  const char kLine[] = "Connection to GDB server already established - earlier communication not visible in this log";
  // Read only after the block above has ended the connection, so the closing line can be expected
  // in the text.
  std::string text = ReadFileBytes(first);
  size_t a = text.find(kLine);
  ASSERT_NE(a, std::string::npos);
  EXPECT_NE(text.find(kLine, a + 1), std::string::npos);
  EXPECT_NE(text.find("Zelta GDB client log file closed"), std::string::npos);
  EXPECT_TRUE(ReadFileBytes(second).empty());
  GDB_SetLogFile("");
}

TEST(GdbMemory, HexRepliesToItems) {
  // The result counts the good items before the first bad one. In the first row "zz" gives a 0
  // byte with status 1, and the 0x43 after it is stored but also marked 1, so the result is 2. In
  // the second row the reply ends inside the second item: its two bytes are stored, its status is
  // not touched, and 1 is returned.
  struct Case {
    const char* hex;
    U32 itemSize, count;
    int result;
    std::vector<U8> bytes, status;
  } cases[] = {
      {"4142zz43", 1, 4, 2, {0x41, 0x42, 0, 0x43}, {0, 0, 1, 1}},
      {"78563412aabb", 4, 2, 1, {0x78, 0x56, 0x34, 0x12, 0xaa, 0xbb, 0xee, 0xee}, {0, 0xee}},
      {"", 2, 1, 0, {0xee, 0xee}, {0xee}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // 0xee marks what the call did not write; the expected rows contain it for that reason.
    std::vector<U8> bytes(c.itemSize * c.count, 0xee), status(c.count, 0xee);
    EXPECT_EQ(GDB_HexToItems(c.hex, c.itemSize, c.count, bytes.data(), status.data()), c.result);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(status, c.status);
  }
}

// Replies of hexadecimal numbers and words: a character that is no digit,
// a count that does not fit, or a length that is no whole number of words
// is an error, never a value.
TEST(GdbReplies, MalformedHexNumbersAndWordsAreErrors) {
  // Words are written with the high digit first, so "00000800" is 0x800, unlike memory and
  // register replies. The whole text is checked before the first word is stored: in "00000800
  // 0000804" the first word is good, yet the buffer stays untouched.
  struct WordsCase {
    const char* text;
    U32 room;
    int result;
    std::vector<U32> stored;   // the buffer afterwards (four words, 0xEEEEEEEE untouched)
  } words[] = {
      {"00000800", 4, 0, {0x800, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"DEADbeef0000ffff", 4, 0, {0xDEADBEEF, 0xFFFF, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"000008000000080400000808", 2, 0, {0x800, 0x804, 0xEEEEEEEE, 0xEEEEEEEE}},  // room bounds the store
      {"0000080g", 4, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"00000800 0000804", 4, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"0000080000000x04", 4, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"00000800zzzzzzzz", 1, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},  // past room still checked
      {"-0000800", 4, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"0000800", 4, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
      {"", 4, -1, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}},
  };
  for (const WordsCase& c : words) {
    SCOPED_TRACE(c.text);
    // Four words regardless of the room passed, so a store beyond the room would be seen.
    std::vector<U32> buffer(4, 0xEEEEEEEE);
    EXPECT_EQ(GDB_ParseHexWords(c.text, buffer.data(), c.room), c.result);
    EXPECT_EQ(buffer, c.stored);
  }
  // An empty reply gives -2; a bad character or a number beyond 32 bits gives -3. "FFFFFFFF" is
  // the largest accepted, nine digits are too many, and neither a blank nor a 0x prefix is
  // skipped. The value stays 0 on failure.
  struct NumberCase {
    const char* reply;
    int result;
    U32 value;
  } numbers[] = {
      {"1f", 0, 0x1f}, {"FFFFFFFF", 0, 0xFFFFFFFF}, {"0", 0, 0}, {"", -2, 0},
      {"1g", -3, 0},   {"123456789", -3, 0},          {" 1", -3, 0}, {"0x10", -3, 0},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.reply);
    U32 v = 0;
    EXPECT_EQ(GDB_ParseHexReply(c.reply, &v), c.result);
    EXPECT_EQ(v, c.value);
  }
  // The limit is on the value, not on the number of digits: leading zeros are fine, but 80000000
  // no longer fits the signed 32-bit result and is refused, not turned negative. An equals sign
  // with nothing after it is an error as well.
  struct FeatureCase {
    const char* item;
    int result;
    I32 value;
  } features[] = {
      {"PacketSize=1000", 0, 0x1000}, {"PacketSize=0000000000000000001f", 0, 0x1f},
      {"PacketSize=10x0", -1, 0},     {"PacketSize=80000000", -1, 0},
      {"PacketSize=", -1, 0},         {"PacketSize=11111111111111111", -1, 0},
  };
  for (const FeatureCase& c : features) {
    SCOPED_TRACE(c.item);
    std::string name;
    I32 v = 0;
    EXPECT_EQ(GDB_ParseFeature(c.item, &name, &v), c.result);
    EXPECT_EQ(v, c.value);
  }
}

// A trace read whose count or PCs do not read as hexadecimal fails, with no
// PCs delivered; a good one after it reads as usual.
TEST(GdbExtensions, MalformedTraceReadsFail) {
  FakeMakerServer server(ServerTable("148E8"));
  Client client(server);
  ASSERT_EQ(client.error, nullptr);
  const PROBE_BACKEND& b = GDB_BackendOps;
  // The first word is the count, here in turn good, with a bad digit, good before a bad PC, good
  // before a PC cut short, and zero. A good first PC is not handed out when the second is bad. A
  // count of zero is a valid empty result, not an error.
  struct Case {
    const char* reply;
    int result;
    std::vector<U32> pcs;
  } cases[] = {
      {"00000002" "00000800" "00000804", 2, {0x800, 0x804}},
      {"0000000g" "00000800" "00000804", -1, {0, 0}},
      {"00000002" "00000800" "0000080?", -1, {0, 0}},
      {"00000002" "00000800" "000008", -1, {0, 0}},
      {"00000000", 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Changed on the open connection: a malformed reply fails one read but does not end the
    // session.
    server.Set("qMarvekSTRACE:read:2", c.reply);
    U32 pcs[2] = {};
    EXPECT_EQ(b.VxDebug_STRACE_Read(pcs, 2), c.result);
    EXPECT_EQ(std::vector<U32>(pcs, pcs + 2), c.pcs);
  }
}

TEST(GdbRobustness, ServerGoneMidSessionFailsFast) {
  // Held by pointer so that the server can be destroyed while the client lives on.
  auto server = std::make_unique<FakeMakerServer>(ServerTable(""));
  Client client(*server, GDB_SERVER_TYPE_OTHER);
  ASSERT_EQ(client.error, nullptr);
  server.reset();  // the server closes the connection
  const PROBE_BACKEND& b = GDB_BackendOps;
  auto t0 = std::chrono::steady_clock::now();
  U32 v = 0;
  // The failure value depends on the function: -1 for most, 1 for step and halt, and 0xFFFFFFFF
  // for a register read, whose result is the value itself.
  EXPECT_EQ(b.VxDebug_ReadMemU32(0x20000000, 1, &v, nullptr), -1);
  EXPECT_EQ(b.VxDebug_ReadReg(15), 0xFFFFFFFFu);
  EXPECT_EQ(b.VxDebug_Step(), 1);
  EXPECT_EQ(b.VxDebug_WriteU32(0x20000000, 1), -1);
  EXPECT_EQ(b.VxDebug_IsHalted(), -1);
  EXPECT_EQ(b.VxDebug_Halt(), 1);
  EXPECT_EQ(b.VxDebug_Reset(), -1);
  EXPECT_EQ(GDB_ConnectionLost, 1);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // All seven calls together must take less than the five seconds the other test puts back as
  // receive time-out. None of them may sit waiting for a reply on the closed connection.
  EXPECT_LT(ms, 5000);
}
