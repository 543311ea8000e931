// Packet layer of the GDB client against the scripted loopback server:
// framing, acknowledgements, split and joined segments, unasked packets,
// malformed input, time-outs and the client log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/gdb/gdbpacket.h"
#include "fake_gdb_server.h"

namespace {

// Checks the client's packet functions byte by byte: a FakeGdbServer plays a script, a Session
// connects the client to it, and the test compares results, replies, the bytes the server received
// and the packets the handler took. The client keeps its settings in globals, which Session sets
// and puts back. A session must end before Finish is called or its server is destroyed, since the
// server's thread collects until the client closes.
std::vector<std::string> g_taken;  // packets the out-of-band handler kept

// Takes stop replies ('T'), as run control does.
void TakeStopReplies(const U8* p, I32 n, U8* taken) {
  // Other packets leave *taken alone and so stay ordinary replies; n is checked first because a
  // payload can be empty.
  if (n > 0 && p[0] == 'T') {
    g_taken.emplace_back((const char*)p, (size_t)n);
    *taken = 1;
  }
}

std::string TempPath(const char* name) {
  return std::string(::testing::TempDir()) + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Connects the packet layer to a fake server and restores the program-wide
// state afterwards.
struct Session {
  explicit Session(FakeGdbServer& server, int timeoutMs = 2000) {
    // Cleared here and not in the destructor, so a test can still compare it after the session has
    // ended.
    g_taken.clear();
    GDB_RecvTimeoutMs = timeoutMs;
    GDB_LogLimit = 0;
    GDB_OutOfBandHandler = TakeStopReplies;
    int s = GDB_ConnectSocket(0x7f000001, server.Port());
    EXPECT_GE(s, 0);
    GDB_PacketAttach(s);
  }
  ~Session() {
    GDB_PacketClose();
    GDB_CloseLog();
    GDB_RecvTimeoutMs = 5000;
    GDB_OutOfBandHandler = nullptr;
    GDB_LogLimit = 0;
  }
};

const std::string kCmd = Frame("qSupported");

}  // namespace

// Checks the helper that the other tests build on. The characters of qSupported add up to 0x437,
// of which the low byte 37 is kept; 'O' and 'K' give 0x4f + 0x4b = 0x9a.
TEST(GdbPacket, FramesWithLowerCaseChecksum) {
  EXPECT_EQ(kCmd, "$qSupported#37");
  EXPECT_EQ(Frame("OK"), "$OK#9a");
}

TEST(GdbPacket, ExchangeTable) {
  struct Case {
    const char* name;
    std::vector<FakeStep> script;
    int timeoutMs;
    // 0 with a reply, -1 when the command was not acknowledged, -2 when it was but no complete
    // reply came.
    int result;             // of GDB_Exchange("qSupported")
    std::string reply;
    // Commands and answers run together: kCmd + "-+" is the command, one rejection and one
    // acknowledgement.
    std::string sent;       // every byte the server got
    std::vector<std::string> taken;
    // Time-outs and closes set it; four refusals in a row do not.
    bool lost;
  };
  const std::string T02 = Frame("T02thread:01;");
  // An Expect("-") between two sends holds the good packet back until the client has rejected the
  // bad one, and a Pause splits a reply over two reads. In the run-length row the space after '*'
  // has code 32, and 32 - 29 = 3 further zeros make 0000 before the 1. The row refused four times
  // allows one send and three repeats. Where two replies arrive, both are acknowledged but only
  // the first is returned.
  const Case cases[] = {
    {"plain", {Expect(kCmd), Send("+" + Frame("PacketSize=1000"))}, 2000, 0, "PacketSize=1000",
     kCmd + "+", {}, false},
    {"upper-case checksum", {Expect(kCmd), Send("+$OK#9A")}, 2000, 0, "OK", kCmd + "+", {}, false},
    {"ack and reply in two segments", {Expect(kCmd), Send("+"), Pause(50), Send("$OK#9a")}, 2000, 0,
     "OK", kCmd + "+", {}, false},
    {"reply split in the payload answered once",
     {Expect(kCmd), Send("+$O"), Pause(100), Send("K#9a")}, 2000, 0, "OK", kCmd + "+", {}, false},
    {"reply split in the checksum answered once",
     {Expect(kCmd), Send("+$OK#9"), Pause(100), Send("a")}, 2000, 0, "OK", kCmd + "+", {}, false},
    {"reply split after the hash", {Expect(kCmd), Send("+$OK#"), Pause(100), Send("9a")}, 2000, 0,
     "OK", kCmd + "+", {}, false},
    {"stop reply taken, reply after it", {Expect(kCmd), Send("+" + Frame("T05") + "$OK#9a")}, 2000, 0,
     "OK", kCmd + "++", {"T05"}, false},
    {"two replies, the second lost", {Expect(kCmd), Send("+" + Frame("E01") + "$OK#9a")}, 2000, 0,
     "E01", kCmd + "++", {}, false},
    {"notification skipped unanswered",
     {Expect(kCmd), Send("+%Stop:T05;#00" + Frame("OK"))}, 2000, 0, "OK", kCmd + "+", {}, false},
    {"junk skipped unanswered", {Expect(kCmd), Send("+xyz\r\n$OK#9a")}, 2000, 0, "OK", kCmd + "+", {},
     false},
    {"bad checksum rejected, resend accepted",
     {Expect(kCmd), Send("+$OK#00"), Expect("-"), Send("$OK#9a")}, 2000, 0, "OK", kCmd + "-+", {},
     false},
    {"non-hex checksum rejected", {Expect(kCmd), Send("+$OK#zz"), Expect("-"), Send("$OK#9a")}, 2000,
     0, "OK", kCmd + "-+", {}, false},
    {"checksum with one non-hex digit rejected", {Expect(kCmd), Send("+$OK#9g"), Expect("-"), Send("$OK#9a")},
     2000, 0, "OK", kCmd + "-+", {}, false},
    {"stop reply ahead of the ack with a non-hex checksum refused",
     {Expect(kCmd), Send("$T05#0g"), Expect("-"), Send("+$OK#9a")}, 2000, 0, "OK", kCmd + "-+", {}, false},
    {"stop reply ahead of the ack with a wrong checksum refused",
     {Expect(kCmd), Send("$T05#00"), Expect("-"), Send("+$OK#9a")}, 2000, 0, "OK", kCmd + "-+", {}, false},
    {"truncated packet before a new one skipped", {Expect(kCmd), Send("+$OK$OK#9a")}, 2000, 0, "OK",
     kCmd + "+", {}, false},
    {"stop reply ahead of the ack", {Expect(kCmd), Send(T02), Expect("+"), Send("+$OK#9a")}, 2000, 0,
     "OK", kCmd + "++", {"T02thread:01;"}, false},
    {"notification ahead of the ack", {Expect(kCmd), Send("%Stop:T05#00+$OK#9a")}, 2000, 0, "OK",
     kCmd + "+", {}, false},
    {"run-length reply expanded", {Expect(kCmd), Send("+" + Frame("0* 1"))}, 2000, 0, "00001",
     kCmd + "+", {}, false},
    {"malformed run kept as sent", {Expect(kCmd), Send("+" + Frame("*!"))}, 2000, 0, "*!", kCmd + "+",
     {}, false},
    {"refused command sent again", {Expect(kCmd), Send("-"), Expect(kCmd), Send("+$OK#9a")}, 2000, 0, "OK",
     kCmd + kCmd + "+", {}, false},
    {"command refused four times",
     {Expect(kCmd), Send("-"), Expect(kCmd), Send("-"), Expect(kCmd), Send("-"), Expect(kCmd), Send("-")}, 2000, -1,
     "", kCmd + kCmd + kCmd + kCmd, {}, false},
    {"no ack", {Expect(kCmd)}, 300, -1, "", kCmd, {}, true},
    {"no reply", {Expect(kCmd), Send("+")}, 300, -2, "", kCmd, {}, true},
    {"close mid-packet", {Expect(kCmd), Send("+$O"), CloseConn()}, 2000, -2, "", kCmd, {}, true},
    {"close before the ack", {Expect(kCmd), CloseConn()}, 2000, -1, "", kCmd, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGdbServer server(c.script);
    // Not empty, so the failing rows show that the client clears the reply.
    std::string reply = "stale";
    int r;
    {
      Session s(server, c.timeoutMs);
      auto t0 = std::chrono::steady_clock::now();
      r = GDB_Exchange("qSupported", &reply);
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - t0).count();
      EXPECT_LE(ms, c.timeoutMs + 1000);
      EXPECT_EQ(GDB_ConnectionLost != 0, c.lost);
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(reply, c.reply);
    // Finish joins the server thread, so it has to come before error is read.
    EXPECT_EQ(server.Finish(), c.sent);
    EXPECT_EQ(server.error, "");
    EXPECT_EQ(g_taken, c.taken);
  }
}

TEST(GdbPacket, PacketLeftDuringAckWaitIsTheNextReply) {
  // Without a handler that takes it, a packet that came ahead of the
  // acknowledgement is delivered by the next receive, not lost.
  FakeGdbServer server({Expect(kCmd), Send(Frame("S05")), Expect("+"), Send("+")});
  // Declared after the server and so destroyed first, which closes the connection before the
  // server's destructor joins its thread.
  Session s(server);
  // Has to follow the Session, whose constructor installs the handler.
  GDB_OutOfBandHandler = nullptr;
  std::string reply;
  EXPECT_EQ(GDB_Exchange("qSupported", &reply), 0);
  EXPECT_EQ(reply, "S05");
}

TEST(GdbPacket, NoAckModeNeitherWaitsNorAnswers) {
  // The first packet carries checksum 00 where 9a is right, yet the server must receive only the
  // command, neither '-' nor '+'.
  FakeGdbServer server({Expect(kCmd), Send("$OK#00$OK#9a")});
  std::string reply;
  {
    Session s(server);
    GDB_NoAckMode = 1;
    EXPECT_EQ(GDB_Exchange("qSupported", &reply), 0);
    GDB_NoAckMode = 0;
  }
  EXPECT_EQ(reply, "OK");
  EXPECT_EQ(server.Finish(), kCmd);
}

// '*' too: a server's reader takes it for the start of a run.
TEST(GdbPacket, BinaryPacketEscapesFramingAndRunBytes) {
  const U8 data[] = {'#', '$', '}', '*', 0};
  // Each reserved byte becomes '}' and the byte ^ 0x20: 0x23 gives 0x03, 0x2a gives 0x0a. The zero
  // goes unescaped and is appended by length, as a literal would end at it.
  std::string body = std::string("X0,5:") + "}\x03}\x04}\x5d}\x0a" + std::string(1, '\0');
  std::string frame = Frame(body);
  FakeGdbServer server({Expect(frame), Send("+$OK#9a")});
  std::string reply;
  {
    Session s(server);
    GDB_SetLogPath(TempPath("gdb_bin.log").c_str());
    ASSERT_EQ(GDB_OpenLog(), 0);
    EXPECT_EQ(GDB_SendBinaryCommand("X0,5:", data, 5, &reply), 0);
  }
  EXPECT_EQ(reply, "OK");
  EXPECT_EQ(server.Finish(), frame + "+");
  EXPECT_EQ(server.error, "");
  EXPECT_NE(ReadFile(TempPath("gdb_bin.log")).find("> 'X0,5:23247d2a00'"), std::string::npos);
}

TEST(GdbPacket, HaltPollWithZeroTimeOutIsQuiet) {
  // The pause keeps the connection open but silent, so the receive finds nothing rather than a
  // close.
  FakeGdbServer server({Pause(300)});
  Session s(server, 0);
  const U8* p = nullptr;
  I32 n = 7;
  EXPECT_EQ(GDB_ReceivePacket(&p, &n), -1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(n, 0);
  // Unlike the time-outs in the exchange table, finding nothing with a time-out of 0 does not
  // count as a loss.
  EXPECT_EQ(GDB_ConnectionLost, 0);
}

TEST(GdbPacket, RawReplyAfterStopReply) {
  // A raw reply is a four-byte count, low byte first, here 3, and then that many bytes without a
  // frame. The explicit length 4 keeps the zeros in the string.
  std::string raw = std::string("\x03\x00\x00\x00", 4) + "abc";
  FakeGdbServer server({Send(Frame("T05") + raw)});
  Session s(server);
  U8 dest[3] = {};
  U32 count = 0;
  ASSERT_EQ(GDB_ReceiveRaw(dest, 3, &count), 0);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string((const char*)dest, 3), "abc");
  EXPECT_EQ(g_taken, std::vector<std::string>{"T05"});
}

TEST(GdbPacket, RawReplyCutShortFails) {
  FakeGdbServer server({Send("\x08\x00"), CloseConn()});
  Session s(server);
  U8 dest[8];
  U32 count = 0;
  EXPECT_EQ(GDB_ReceiveRaw(dest, 8, &count), -1);
  EXPECT_EQ(GDB_ConnectionLost, 1);
}

TEST(GdbPacket, SendWhileNotConnectedFails) {
  GDB_PacketClose();
  // Zeroed so that the 1 below can only come from the failed send.
  GDB_ConnectionLost = 0;
  EXPECT_EQ(GDB_SendCommand("g"), -1);
  EXPECT_EQ(GDB_ConnectionLost, 1);
  GDB_ConnectionLost = 0;
}

TEST(GdbPacket, ConnectRefusedFails) {
  int port;
  {
    FakeGdbServer probe({CloseConn()});
    port = probe.Port();
    // The probe's thread waits up to 10 s for a client; connecting lets it run its script and end
    // at once.
    int s = GDB_ConnectSocket(0x7f000001, (U16)port);
    ASSERT_GE(s, 0);
    GDB_PacketAttach(s);
    GDB_PacketClose();
  }
  // The listening socket is gone now.
  EXPECT_EQ(GDB_ConnectSocket(0x7f000001, (U16)port), -1);
}

TEST(GdbPacket, LogShortensPayloadsAndMarksLoss) {
  const std::string path = TempPath("gdb_short.log");
  std::string big(300, 'a');
  std::string bigReply(300, 'b');
  FakeGdbServer server({Expect(Frame(big)), Send("+" + Frame(bigReply)), Expect("+")});
  {
    Session s(server, 300);
    GDB_SetLogPath(path.c_str());
    ASSERT_EQ(GDB_OpenLog(), 0);
    EXPECT_EQ(GDB_OpenLog(), -1);
    // Has to follow the Session, whose constructor sets the limit to 0.
    GDB_LogLimit = 200;
    std::string reply;
    EXPECT_EQ(GDB_Exchange(big.c_str(), &reply), 0);
    EXPECT_EQ(reply, bigReply);
    const U8* p;
    I32 n;
    // Nothing is left to read, so this runs into the 300 ms time-out and puts the loss line in the
    // log.
    EXPECT_EQ(GDB_ReceivePacket(&p, &n), -1);
    // The %s has to reach the log as text and not be taken as a format.
    GDB_LogExchange(0, "100%s");
  }
  std::string log = ReadFile(path);
  EXPECT_NE(log.find("Zelta GDB client log file opened"), std::string::npos);
  // With a limit of 200 the sent payload keeps 196 characters and the received one 200, each
  // followed by three dots.
  EXPECT_NE(log.find("> '" + std::string(196, 'a') + "...'"), std::string::npos);
  EXPECT_EQ(log.find(std::string(197, 'a')), std::string::npos);
  EXPECT_NE(log.find("< '" + std::string(200, 'b') + "...'"), std::string::npos);
  EXPECT_NE(log.find("> '+'"), std::string::npos);
  EXPECT_NE(log.find("Connection loss detected\n\n"), std::string::npos);
  EXPECT_NE(log.find(">> '100%s'"), std::string::npos);
  EXPECT_NE(log.find("Zelta GDB client log file closed"), std::string::npos);
}

TEST(GdbPacket, OpenLogNeedsAPath) {
  GDB_SetLogPath("");
  EXPECT_EQ(GDB_OpenLog(), -1);
}

TEST(GdbPacket, OversizedLogIsCutBack) {
  const std::string path = TempPath("gdb_cut.log");
  GDB_SetLogPath(path.c_str());
  ASSERT_EQ(GDB_OpenLog(), 0);
  std::string chunk(19000, 'x');
  // 16000000 / 19000 is 842, so 844 chunks write 16,036,000 bytes, just past 16,000,000.
  for (int i = 0; i < 16000000 / 19000 + 2; i++) GDB_Log("%s", chunk.c_str());
  GDB_Log("last line");
  GDB_CloseLog();
  std::string log = ReadFile(path);
  EXPECT_LT(log.size(), 16000u + 3 * 20000u);
  EXPECT_NE(log.find("last line"), std::string::npos);
}

TEST(GdbPacket, HexDigitsAndRunLength) {
  EXPECT_EQ(GDB_HexDigitValue('0'), 0);
  EXPECT_EQ(GDB_HexDigitValue('f'), 15);
  EXPECT_EQ(GDB_HexDigitValue('F'), 15);
  EXPECT_EQ(GDB_HexDigitValue('g'), -1);
  // The code of the byte after '*' less 29 is the number of further copies: '"' is 34, so one b
  // becomes 1 + 5 = 6. A run is malformed with nothing before the '*', no count byte, or a count
  // byte below the space.
  struct Case { const char* in; int result; const char* out; } cases[] = {
    {"0* ", GDB_RLE_OK, "0000"}, {"ab*\"c", GDB_RLE_OK, "abbbbbbc"}, {"", GDB_RLE_OK, ""},
    {"*!", GDB_RLE_MALFORMED, ""}, {"a*", GDB_RLE_MALFORMED, ""}, {"a*\x1f", GDB_RLE_MALFORMED, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    SCOPED_TRACE(c.in);
    EXPECT_EQ(GDB_ExpandRunLength((const U8*)c.in, (I32)strlen(c.in), &out), c.result);
    if (c.result == GDB_RLE_OK) {
      EXPECT_EQ(out, c.out);
    }
  }
  // The expansion is held to the packet size limit (4 MiB): 42,799 runs of
  // 98 bytes fit, one run more does not.
  std::string runs;
  for (int i = 0; i < 42799; i++) runs += "0*~";
  std::string out;
  EXPECT_EQ(GDB_ExpandRunLength((const U8*)runs.data(), (I32)runs.size(), &out), GDB_RLE_OK);
  // '~' is 126, so each run gives 1 + 97 = 98 bytes; 42,799 of them make 4,194,302, two short of
  // the limit of 4,194,304.
  EXPECT_EQ(out.size(), 42799u * 98);
  runs += "0*~";
  // A refused expansion has to leave the output as it was.
  out = "kept";
  EXPECT_EQ(GDB_ExpandRunLength((const U8*)runs.data(), (I32)runs.size(), &out), GDB_RLE_TOO_LONG);
  EXPECT_EQ(out, "kept");
}

TEST(GdbPacket, RandomRepliesEndWithinTheTimeOut) {
  // Random, truncated and oversized bytes from a server that then closes:
  // a result within the time-out, never a crash or a hang.
  unsigned seed = 12345;
  // Yields 15 bits a call; with the fixed seed every run of the test sends the same junk.
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7fff; };
  const char alphabet[] = "$#+-%}*0123456789abcdefOKT\x00\xff";
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    std::string junk;
    // Rounds 9, 19, 29 and 39 send 20,000 bytes, the others 0 to 63.
    size_t len = round % 10 == 9 ? 20000 : next() % 64;
    // The minus 1 leaves out the terminating zero but keeps the zero byte inside the alphabet.
    for (size_t i = 0; i < len; i++) junk.push_back(alphabet[next() % (sizeof alphabet - 1)]);
    FakeGdbServer server({Expect(kCmd), Send(junk), CloseConn()});
    Session s(server, 1000);
    std::string reply;
    auto t0 = std::chrono::steady_clock::now();
    int r = GDB_Exchange("qSupported", &reply);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(r, -2);
    EXPECT_LE(r, 0);
    EXPECT_LE(ms, 2000);
  }
}
