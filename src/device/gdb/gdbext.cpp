// gdbext.cpp: the maker's extension packets: probe commands, streaming
// trace control and reads, raw instruction statistics, and SWO.
#include "device/gdb/gdbext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbsession.h"
#include "foundation/bytes/hexcursor.h"

namespace {

// The result tells the failures apart: -1 when no exchange took place, -2 for an empty reply (how
// a GDB server answers a packet it does not support), -3 for text that is no hex number. *value is
// written on success only, and a null value just drops the number.
int _HexNumberExchange(const std::string& packet, U32* value) {
  std::string reply;
  if (GDB_Exchange(packet.c_str(), &reply) != 0) return -1;
  if (reply.empty()) return -2;
  U32 v = 0;
  if (GDB_ParseHexReply(reply, &v) != 0) return -3;
  if (value) *value = v;
  return 0;
}

// A monitor command whose decoded reply must equal the success text.
int _SwoMonitor(const std::string& command, const char* success) {
  // Only 1 passes: a feature whose state is still unknown (-1) is treated like an absent one, and
  // nothing is sent.
  if (GDB_Feature("Swo") != 1) return -1;
  std::string reply, text;
  if (GDB_MonitorCommand(command, &reply) != 0) return -1;
  if (GDB_DecodeHexText(reply, &text, true) < 0) return -1;
  GDB_LogExchange(1, text.c_str());
  return text == success ? 0 : -1;
}

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void _PutU32(U8* p, U32 v) {
  p[0] = (U8)v;
  p[1] = (U8)(v >> 8);
  p[2] = (U8)(v >> 16);
  p[3] = (U8)(v >> 24);
}

}  // namespace

int GDB_ExecCommand(const char* command) {
  std::string reply, text;
  if (GDB_MonitorCommand(std::string("exec ") + (command ? command : ""), &reply) != 0) return -1;
  if (reply.empty()) return -2;
  if (GDB_DecodeHexText(reply, &text, true) < 0) {
    printf("_ExecOnTargetqRcmdExec(), no hex string received\n");
    fflush(stdout);
    return -3;
  }
  GDB_LogExchange(1, text.c_str());
  // Only the first 8 characters count, so the server may add text after them; a shorter text
  // compares unequal and gives -3.
  return text.compare(0, 8, "Executed") == 0 ? 0 : -3;
}

int GDB_StraceConfig(const char* config, U32* value) {
  return _HexNumberExchange(std::string("qMarvekSTRACE:config:") + (config ? config : ""), value);
}
int GDB_StraceStart(U32* value) { return _HexNumberExchange("qMarvekSTRACE:start", value); }
int GDB_StraceStop(U32* value) { return _HexNumberExchange("qMarvekSTRACE:stop", value); }

// Words beyond room are still decoded, so a bad digit there fails the call too: 24 digits with
// room 2 check three words and store two.
int GDB_ParseHexWords(const std::string& text, U32* buffer, U32 room) {
  if (text.size() < 8 || text.size() % 8) return -1;
  // Decoded aside first: a reply with a character that is no digit stores
  // nothing, as one of the wrong length does.
  const size_t n = std::min<size_t>(text.size() / 8, room);
  std::vector<U32> words(n);
  HEX_CURSOR hex(text);
  for (size_t i = 0; i < text.size() / 8; i++) {
    const U32 v = (U32)hex.Digits(8);
    if (i < n) words[i] = v;
  }
  if (hex.Finish() != HEX_OK) return -1;
  std::copy(words.begin(), words.end(), buffer);
  return 0;
}

// The reply is an 8-digit count followed by 8 digits per PC. The result count is the smallest of
// that number, wanted and the words present: wanted 4, count field 6 and three words give 3. A
// reply under 8 characters is a success with no PCs.
int GDB_StraceRead(U32* pcs, U32 wanted, I32* count) {
  if (!pcs) return -1;
  if (count) *count = 0;
  // Computed in 64 bits so that a large wanted cannot wrap, and capped because GDB_PacketReserve
  // ignores requests above 1 << 22.
  GDB_PacketReserve((I32)std::min<U64>((U64)wanted * 8 + 18, 1u << 22));
  std::string reply;
  if (GDB_Exchange(("qMarvekSTRACE:read:" + GDB_Hex(wanted)).c_str(), &reply) != 0) return -1;
  if (reply.size() < 8) return 0;
  // A count or a PC that does not read as hexadecimal fails the read: no
  // value is made up for it.
  U32 n = 0;
  if (GDB_ParseHexReply(reply.substr(0, 8), &n) != 0) return -1;
  // Never more PCs than asked for: the buffer holds that many.
  n = std::min(n, wanted);
  if (reply.size() > 8) {
    const std::string rest = reply.substr(8);
    if (GDB_ParseHexWords(rest, pcs, n) != 0) return -1;
    n = std::min<U32>(n, (U32)(rest.size() / 8));
  } else {
    n = 0;
  }
  if (count) *count = (I32)n;
  return 0;
}

// The request is 28 characters of text and three binary words, 40 bytes without '#' or checksum,
// so it bypasses the packet framing and its acknowledgement. The buffer must hold itemCount *
// itemSize bytes: GDB_ReceiveRaw fills them all, whatever count the server puts in front. That
// count is the result.
int GDB_StraceGetInstStats(void* buffer, U32 startAddr, U32 itemCount, U32 itemSize, I32 kind) {
  if (!buffer || kind != 9) return -1;
  U8 req[40];
  memcpy(req, "$qMarvekSTRACE:GetInstStats:", 28);
  _PutU32(req + 28, startAddr);
  _PutU32(req + 32, itemCount / 2 - 1);
  _PutU32(req + 36, (U32)kind);
  char text[128];
  snprintf(text, sizeof text, "qMarvekSTRACE:GetInstStats:<0x%x><%u><%d>", startAddr, itemCount, kind);
  GDB_LogExchange(0, text);
  // GDB_SendRaw does not wait and may send only a part; after a partial request the two sides no
  // longer agree on where a packet starts, so the connection is given up.
  if (GDB_SendRaw(req, 40) != 40) {
    GDB_MarkConnectionLost();
    return -1;
  }
  U64 bytes = (U64)itemCount * itemSize;
  if (bytes > (1u << 26)) return -1;
  U32 got = 0;
  if (GDB_ReceiveRaw((U8*)buffer, (U32)bytes, &got) != 0) return -1;
  snprintf(text, sizeof text, "<%u items of inst stats>", got);
  GDB_LogExchange(1, text);
  return (int)got;
}

int GDB_SwoEnableTarget(U32 cpuHz, U32 swoHz, I32 mode, U32 portMask) {
  char cmd[128];
  // The command text takes the port mask before the mode, the reverse of the parameter order.
  snprintf(cmd, sizeof cmd, "SWO EnableTarget %u %u 0x%x %d", cpuHz, swoHz, portMask, mode);
  return _SwoMonitor(cmd, "SWO enabled successfully.");
}

int GDB_SwoDisableTarget(U32 portMask) {
  char cmd[64];
  snprintf(cmd, sizeof cmd, "SWO DisableTarget 0x%x", portMask);
  return _SwoMonitor(cmd, "SWO disabled successfully.");
}

int GDB_SwoGetNumBytes(void) {
  if (GDB_Feature("Swo") != 1) return -1;
  std::string reply;
  if (GDB_Exchange("qMarvekSWO:GetNumBytes", &reply) != 0) return -1;
  U32 v = 0;
  // The count is returned as an int whose negative values mean failure, so larger numbers are
  // refused.
  if (GDB_ParseHexReply(reply, &v) != 0 || v > 0x7FFFFFFF) return -1;
  return (int)v;
}

int GDB_SwoRead(U8* buffer, U32 size) {
  if (GDB_Feature("Swo") != 1 || !buffer) return -1;
  int n = GDB_SwoGetNumBytes();
  // 0 (nothing waiting) and -1 (failure) both pass straight to the caller.
  if (n <= 0) return n;
  if ((U64)n > (1u << 24)) return -1;
  // All n waiting bytes come in one reply: room for them, not only for
  // the caller's buffer.
  GDB_PacketReserve(n * 2 + 10);
  std::string reply;
  if (GDB_Exchange(("qMarvekSWO:read:" + GDB_Hex((U64)n)).c_str(), &reply) != 0) return -1;
  if (reply.size() < 2 * (size_t)n) return -1;
  std::string text;
  // This text serves the log only; the data bytes are decoded separately below.
  GDB_DecodeHexText(reply, &text, false);
  GDB_LogExchange(1, text.c_str());
  const U32 keep = std::min<U32>((U32)n, size);
  std::vector<U8> all((size_t)n);
  // Decoding all n bytes aside means a bad digit anywhere, even past the part the caller gets,
  // fails the read with the buffer untouched.
  if (GDB_HexToItems(reply, 1, (U32)n, all.data(), nullptr) < (int)n) return -1;
  memcpy(buffer, all.data(), keep);
  return (int)keep;
}

// Command 2 empties the server's SWO data by reading and discarding it. The result is 0 once
// nothing is waiting, -1 on a failure, and positive when the round limit stops a stream that keeps
// refilling.
int GDB_SwoControl(I32 command, void*) {
  if (GDB_Feature("Swo") != 1 || command != 2) return -1;
  U8 scratch[1000];
  int r;
  int rounds = 0;
  do {
    r = GDB_SwoRead(scratch, sizeof scratch);
  } while (r > 0 && ++rounds < 100000);
  return r;
}
