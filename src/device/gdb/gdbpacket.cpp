// gdbpacket.cpp: framing, acknowledgements and receive scanning of the GDB
// remote protocol, and the client log file.
#include "device/gdb/gdbpacket.h"

#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbwatch.h"
#include "foundation/bytes/hexcursor.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int GDB_Socket = -1;
I32 GDB_RecvTimeoutMs = 5000;
U8 GDB_ConnectionLost = 0;
U8 GDB_NoAckMode = 0;
I32 GDB_LogLimit = 0;
GDB_OOB_HANDLER GDB_OutOfBandHandler = nullptr;

namespace {

struct PacketState {
  std::vector<U8> send;      // one framed outgoing packet
  std::vector<U8> recv;      // bytes of the current receive
  I32 fill = 0;              // bytes held in recv
  bool heldValid = false;    // a packet read during an ack wait, for the next receive
  std::string held;
  FILE* log = nullptr;
  std::string logPath;
};
PacketState S;
bool _quiet = false;  // a receive time-out is expected, not a lost connection

const char kHex[] = "0123456789abcdef";
const I32 kInitialBuffer = 4096;
const long kLogCutSize = 16000000;
const long kLogKeepSize = 16000;
const size_t kMaxPacket = 1u << 22;  // far beyond any server's PacketSize
const int kResends = 3;              // a rejected packet goes out at most this many times more

U64 _NowMs(void) {
  using namespace std::chrono;
  return (U64)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

U64 _BaseMs(void) {
  static const U64 base = _NowMs();
  return base;
}

// Remaining milliseconds until the deadline, 0 when past.
int _Remaining(U64 deadline) {
  U64 now = _NowMs();
  return now >= deadline ? 0 : (int)(deadline - now);
}

// Waits until the socket is readable. 1 readable, 0 not within the time,
// -1 error.
int _WaitReadable(int ms) {
  if (GDB_Socket < 0) return -1;
  pollfd p = {GDB_Socket, POLLIN, 0};
  int r = poll(&p, 1, ms);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  return 1;  // POLLHUP/POLLERR show as a failing recv
}

// The socket itself tells a closed or reset connection at once; the
// watcher's flag may come later than the failed request that asks.
bool _SocketClosed(void) {
  if (GDB_Socket < 0) return false;
  char c;
  const ssize_t r = recv(GDB_Socket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return r == 0 || (r < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN));
}

void _MarkLost(void) {
  GDB_Log("Connection loss detected\n");
  if (!GDB_ConnectionLost)
    GDB_ReportConnectionLost(GDB_PeerClosed() || _SocketClosed() ? "the server closed the connection"
                                                                 : "the server stopped answering");
  GDB_ConnectionLost = 1;
}

// Sends every byte or fails; never raises SIGPIPE.
bool _SendAll(const U8* p, size_t n) {
  if (GDB_Socket < 0) return false;
  while (n > 0) {
    ssize_t r = send(GDB_Socket, p, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= (size_t)r;
  }
  return true;
}

void _SendAck(char c) {
  U8 b = (U8)c;
  _SendAll(&b, 1);  // a failed answer surfaces at the next send
  GDB_Log("> '%c'", c);
}

// Logs a payload, shortened to the log limit.
void _LogPayload(const char* prefix, const U8* p, I32 n, bool sent) {
  if (!S.log) return;
  I32 shown = n;
  bool cut = false;
  if (GDB_LogLimit > 0 && n > GDB_LogLimit) {
    shown = sent ? GDB_LogLimit - 4 : GDB_LogLimit;
    cut = true;
  }
  std::string text((const char*)p, (size_t)shown);
  GDB_Log("%s '%s%s'", prefix, text.c_str(), cut ? "..." : "");
}

void _OfferOrHold(const U8* p, I32 n) {
  U8 taken = 0;
  if (GDB_OutOfBandHandler) GDB_OutOfBandHandler(p, n, &taken);
  if (!taken) {
    S.held.assign((const char*)p, (size_t)n);
    S.heldValid = true;
  }
}

// Reads one byte with the deadline. 1 byte, 0 time-out, -1 error/closed.
int _ReadByte(U64 deadline, U8* b) {
  int w = _WaitReadable(_Remaining(deadline));
  if (w <= 0) return w;
  ssize_t r = recv(GDB_Socket, b, 1, 0);
  if (r == 1) return 1;
  if (r < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return -1;
}

void _EnsureRecv(I32 need) {
  if ((I32)S.recv.size() < need) S.recv.resize((size_t)need);
}

}  // namespace

int GDB_HexDigitValue(int c) { return HEX_CURSOR::DigitValue(c); }

int GDB_ExpandRunLength(const U8* payload, I32 len, std::string* out) {
  std::string r;
  r.reserve((size_t)len);
  for (I32 i = 0; i < len; i++) {
    if (payload[i] != '*') {
      r.push_back((char)payload[i]);
      continue;
    }
    // A run needs a character before it and a count character after it;
    // counts are printable and never '#' or '$' (35, 36).
    if (r.empty() || i + 1 >= len) return GDB_RLE_MALFORMED;
    int count = (int)payload[i + 1] - 29;
    if (count < 3 || payload[i + 1] > 126) return GDB_RLE_MALFORMED;
    // The expanded reply is held to the packet size limit like a received
    // one: a few bytes of runs must not grow into a huge reply.
    if (r.size() + (size_t)count > kMaxPacket) return GDB_RLE_TOO_LONG;
    r.append((size_t)count, r.back());
    i++;
  }
  *out = std::move(r);
  return GDB_RLE_OK;
}

int GDB_ConnectSocket(U32 ipAddr, U16 port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  int one = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags | O_NONBLOCK);
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ipAddr);
  int r = connect(s, (const sockaddr*)&a, sizeof a);
  if (r < 0 && errno != EINPROGRESS) {
    close(s);
    return -1;
  }
  if (r < 0) {
    // A refused connect shows as writable too: only SO_ERROR 0 counts.
    pollfd p = {s, POLLOUT, 0};
    U64 deadline = _NowMs() + 2000;
    int w;
    do {
      w = poll(&p, 1, _Remaining(deadline));
    } while (w < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    if (w <= 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(s);
      return -1;
    }
  }
  fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

void GDB_PacketAttach(int sock) {
  GDB_UnwatchSocket();
  GDB_Socket = sock;
  // From now on a server that closes the connection is noticed at once,
  // also while nothing is asked of it.
  if (sock >= 0) GDB_WatchSocket(sock, false);
  GDB_ConnectionLost = 0;
  GDB_NoAckMode = 0;
  S.send.assign((size_t)kInitialBuffer, 0);
  S.recv.assign((size_t)kInitialBuffer, 0);
  S.fill = 0;
  S.heldValid = false;
  S.held.clear();
}

void GDB_PacketReserve(I32 n) {
  if (n <= 0 || (size_t)n > kMaxPacket) return;
  if ((I32)S.send.size() < n) S.send.resize((size_t)n);
  _EnsureRecv(n);
}

void GDB_PacketClose(void) {
  GDB_UnwatchSocket();
  if (GDB_Socket >= 0) close(GDB_Socket);
  GDB_Socket = -1;
  std::vector<U8>().swap(S.send);
  std::vector<U8>().swap(S.recv);
  S.fill = 0;
  S.heldValid = false;
  S.held.clear();
}

// Waits for the acknowledgement of a sent packet: 0 '+', 1 '-' (the
// packet arrived damaged), -1 none within the time-out or the socket
// failed, which marks the connection lost.
static int _WaitAckOrNak(void) {
  U64 deadline = _NowMs() + (U64)(GDB_RecvTimeoutMs > 0 ? GDB_RecvTimeoutMs : 0);
  for (;;) {
    U8 b = 0;
    int r = _ReadByte(deadline, &b);
    if (r == 0 && _Remaining(deadline) > 0) continue;
    if (r == 0) {
      GDB_Log("< <timeout while receiving ACK/NAK>");
      GDB_Log("< Error receiving ACK/NACK");
      _MarkLost();
      return -1;
    }
    if (r < 0) {
      GDB_Log("< Error receiving ACK/NACK");
      _MarkLost();
      return -1;
    }
    if (b == '+' || b == '-') {
      GDB_Log("< '%c'", b);
      return b == '+' ? 0 : 1;
    }
    if (b != '$' && b != '%') continue;  // stray bytes before the answer
    // A packet (a stop reply of a running target) or a notification ahead of
    // the acknowledgement: read it whole, then keep waiting.
    std::string body;
    U8 sum = 0;
    int digits = -1;
    char checksum[2] = {0, 0};
    bool oversized = false;
    while (digits < 2) {
      U8 c = 0;
      int rr = _ReadByte(deadline, &c);
      if (rr == 0 && _Remaining(deadline) > 0) continue;
      if (rr <= 0) {
        GDB_Log("< Error receiving ACK/NACK");
        _MarkLost();
        return -1;
      }
      if (digits < 0) {
        if (c == '#') digits = 0;
        else if (body.size() < kMaxPacket) { body.push_back((char)c); sum = (U8)(sum + c); }
        else oversized = true;  // beyond any PacketSize: dropped
      } else {
        checksum[digits++] = (char)c;
      }
    }
    HEX_CURSOR check(checksum, sizeof checksum);
    const U8 given = check.Byte();
    const bool checked = check.Finish() == HEX_OK && !oversized && given == sum;
    if (b == '%') continue;  // notifications are not answered
    if (!checked) {
      if (!GDB_NoAckMode) _SendAck('-');
      continue;
    }
    _LogPayload("<", (const U8*)body.data(), (I32)body.size(), false);
    if (!GDB_NoAckMode) _SendAck('+');
    _OfferOrHold((const U8*)body.data(), (I32)body.size());
  }
}

int GDB_WaitAck(void) { return _WaitAckOrNak() == 0 ? 0 : -1; }

// Sends the framed packet held in the send buffer. A packet the server
// rejects ('-': it arrived damaged) is sent again a few times; a server that
// never acknowledges has been given its one time-out and counts as lost.
static int _SendFramed(I32 total, const std::string& logText, bool binaryLog) {
  if (GDB_ConnectionLost) return -1;
  for (int attempt = 0;; attempt++) {
    bool ok = total > 0 && _SendAll(S.send.data(), (size_t)total);
    if (binaryLog) GDB_Log("> '%s'", logText.c_str());
    else _LogPayload(">", (const U8*)logText.data(), (I32)logText.size(), true);
    if (!ok) {
      _MarkLost();
      return -1;
    }
    if (GDB_NoAckMode) return 0;
    const int r = _WaitAckOrNak();
    if (r <= 0) return r;
    if (attempt >= kResends) {
      GDB_Log("Packet rejected %d times", attempt + 1);
      return -1;
    }
  }
}

int GDB_WritePacket(const U8* payload, I32 n) {
  if (n < 0) return -1;
  // Only reads leave the registers of the last 'g' reply as they are.
  if (n == 0 || !payload[0] || !strchr("gpmx", payload[0])) {
    GDB_DropRegisterCache();
    GDB_ForgetUnreadableMemory();
  }
  if ((I32)S.send.size() < n + 5) S.send.resize((size_t)n + 5);
  U8* o = S.send.data();
  I32 k = 0;
  U8 sum = 0;
  o[k++] = '$';
  I32 i = 0;
  for (; i < n && payload[i]; i++) {
    o[k++] = payload[i];
    sum = (U8)(sum + payload[i]);
  }
  o[k++] = '#';
  o[k++] = (U8)kHex[sum >> 4];
  o[k++] = (U8)kHex[sum & 15];
  return _SendFramed(k, std::string((const char*)payload, (size_t)i), false);
}

int GDB_WriteBinaryPacket(const U8* header, I32 headerLen, const U8* data, I32 dataLen) {
  if (headerLen < 0 || dataLen < 1) return -1;
  GDB_DropRegisterCache();
  GDB_ForgetUnreadableMemory();
  size_t need = (size_t)headerLen + 2 * (size_t)dataLen + 5;
  if (S.send.size() < need) S.send.resize(need);
  U8* o = S.send.data();
  I32 k = 0;
  U8 sum = 0;
  o[k++] = '$';
  for (I32 i = 0; i < headerLen; i++) {
    o[k++] = header[i];
    sum = (U8)(sum + header[i]);
  }
  std::string logText((const char*)header, (size_t)headerLen);
  for (I32 i = 0; i < dataLen; i++) {
    U8 c = data[i];
    logText.push_back(kHex[c >> 4]);
    logText.push_back(kHex[c & 15]);
    // '*' too: the server's reader takes it for a run-length marker.
    if (c == '#' || c == '$' || c == '}' || c == '*') {
      o[k++] = '}';
      sum = (U8)(sum + '}');
      c ^= 0x20;
    }
    o[k++] = c;
    sum = (U8)(sum + c);
  }
  o[k++] = '#';
  o[k++] = (U8)kHex[sum >> 4];
  o[k++] = (U8)kHex[sum & 15];
  return _SendFramed(k, logText, true);
}

int GDB_SendCommand(const char* text) {
  return GDB_WritePacket((const U8*)text, (I32)strlen(text));
}

I32 GDB_ParseFrame(I32 pos, GDB_RECV_FRAME* f) {
  const U8* b = S.recv.data();
  const I32 fill = S.fill;
  f->first = pos;
  f->valid = 0;
  f->payload = b + pos;
  f->length = 0;
  if (b[pos] == '$') {
    U8 sum = 0;
    I32 i = pos + 1;
    while (i < fill && b[i] != '#' && b[i] != '$') sum = (U8)(sum + b[i++]);
    f->payload = b + pos + 1;
    if (i < fill && b[i] == '#') {
      f->length = i - pos - 1;
      if (i + 2 < fill) {
        HEX_CURSOR check((const char*)b + i + 1, 2);
        const U8 given = check.Byte();
        f->kind = GDB_FRAME_PACKET;
        f->last = i + 2;
        f->valid = check.Finish() == HEX_OK && given == sum;
      } else {
        // The checksum digits are still on their way.
        f->kind = GDB_FRAME_INCOMPLETE;
        f->last = fill - 1;
      }
    } else if (i < fill) {
      // A new '$' before the end: the bytes of this packet were lost.
      f->kind = GDB_FRAME_JUNK;
      f->last = i - 1;
      f->length = f->last - pos;
    } else {
      f->kind = GDB_FRAME_INCOMPLETE;
      f->last = fill - 1;
      f->length = f->last - pos;
    }
  } else if (b[pos] == '+' || b[pos] == '-') {
    f->kind = GDB_FRAME_ACK;
    f->valid = 1;
    f->last = pos;
    f->length = 1;
  } else {
    // Junk, or a notification ('%' frame): up to the next '$'.
    I32 i = pos + 1;
    while (i < fill && b[i] != '$') i++;
    f->kind = GDB_FRAME_JUNK;
    f->last = i - 1;
    f->length = f->last - pos + 1;
  }
  if (f->kind == GDB_FRAME_PACKET) {
    if (f->valid) _LogPayload("<", f->payload, f->length, false);
    if (!GDB_NoAckMode) _SendAck(f->valid ? '+' : '-');
  } else if (f->kind == GDB_FRAME_ACK) {
    GDB_Log("< '%c' (unexpected)", b[pos]);
  }
  return f->kind;
}

int GDB_ReceivePacket(const U8** payload, I32* len) {
  *payload = nullptr;
  *len = 0;
  if (S.heldValid) {
    S.heldValid = false;
    _EnsureRecv((I32)S.held.size() + 1);
    memcpy(S.recv.data(), S.held.data(), S.held.size());
    S.fill = 0;
    *payload = S.recv.data();
    *len = (I32)S.held.size();
    return 1;
  }
  // A server that let one receive run into its time-out is not waited for
  // again: one command never waits more than one time-out.
  if (GDB_ConnectionLost) return -1;
  const I32 timeout = GDB_RecvTimeoutMs > 0 ? GDB_RecvTimeoutMs : 0;
  const U64 deadline = _NowMs() + (U64)timeout;
  if (S.recv.empty()) _EnsureRecv(kInitialBuffer);
  S.fill = 0;
  I32 pos = 0;
  I32 scanned = 0;  // bytes before it hold no end of the packet at pos
  bool closed = false;
  U64 deadline2 = deadline;
  for (;;) {
    int w = _WaitReadable(_Remaining(deadline2));
    if (w > 0) {
      if (S.fill == (I32)S.recv.size()) {
        if (pos > 0) {
          memmove(S.recv.data(), S.recv.data() + pos, (size_t)(S.fill - pos));
          S.fill -= pos;
          scanned = std::max(0, scanned - pos);
          pos = 0;
        } else {
          S.recv.resize(S.recv.size() * 2);  // a packet beyond PacketSize: bounded below
        }
      }
      ssize_t r = recv(GDB_Socket, S.recv.data() + S.fill, S.recv.size() - (size_t)S.fill, 0);
      if (r > 0) S.fill += (I32)r;
      else if (r == 0 || (errno != EINTR && errno != EAGAIN)) closed = true;
    } else if (w < 0) {
      closed = true;
    }
    // Scan the new bytes; a packet still arriving stops the scan. Its bytes
    // are looked at once, not again with every read that adds to it.
    std::vector<std::pair<I32, I32>> packets;
    while (pos < S.fill) {
      if (S.recv[(size_t)pos] == '$') {
        const U8* b = S.recv.data();
        I32 i = std::max(pos + 1, scanned);
        while (i < S.fill && b[i] != '#' && b[i] != '$') i++;
        if (i == S.fill || (b[i] == '#' && i + 2 >= S.fill)) {
          scanned = i;
          break;
        }
      }
      GDB_RECV_FRAME f;
      GDB_ParseFrame(pos, &f);
      if (f.kind == GDB_FRAME_INCOMPLETE) break;
      if (f.kind == GDB_FRAME_PACKET && f.valid)
        packets.emplace_back((I32)(f.payload - S.recv.data()), f.length);
      pos = f.last + 1;
    }
    for (const auto& p : packets) {
      U8 taken = 0;
      if (GDB_OutOfBandHandler) GDB_OutOfBandHandler(S.recv.data() + p.first, p.second, &taken);
      if (!taken) {
        // Later packets of the same read are dropped.
        *payload = S.recv.data() + p.first;
        *len = p.second;
        return 1;
      }
    }
    if (pos == S.fill) {
      S.fill = 0;
      pos = 0;
      scanned = 0;
    }
    // Bound a packet that never ends: a server keeps to its PacketSize. The
    // reply is refused at once as a protocol error; what is left of the
    // packet is skipped as junk by the next receive.
    if (S.fill - pos > (I32)kMaxPacket) {
      S.fill = 0;
      char text[160];
      snprintf(text, sizeof text, "Protocol error: a packet of the GDB server exceeds %u bytes", (unsigned)kMaxPacket);
      GDB_Log("%s", text);
      GDB_ReportProtocolError(text);
      return -1;
    }
    if (closed) break;
    if (_Remaining(deadline2) == 0) {
      // A packet that has begun to arrive is waited for, also by the
      // zero-time halt poll: dropping its first part would lose it.
      if (pos < S.fill && deadline2 == deadline) {
        deadline2 = _NowMs() + 1000;
        continue;
      }
      break;
    }
  }
  S.fill = 0;
  if ((GDB_RecvTimeoutMs > 0 && !_quiet) || closed) _MarkLost();
  return -1;
}

int GDB_ReceiveReply(std::string* reply) {
  const U8* p = nullptr;
  I32 n = 0;
  int r = GDB_ReceivePacket(&p, &n);
  if (r < 0) return -1;
  const int e = GDB_ExpandRunLength(p, n, reply);
  if (e == GDB_RLE_MALFORMED) reply->assign((const char*)p, (size_t)n);
  if (e == GDB_RLE_TOO_LONG) {
    // A protocol error: the reply is refused, the next exchange starts clean.
    reply->clear();
    char text[160];
    snprintf(text, sizeof text, "Protocol error: a reply of the GDB server expands beyond %u bytes", (unsigned)kMaxPacket);
    GDB_Log("%s", text);
    GDB_ReportProtocolError(text);
    return -1;
  }
  return r;
}

int GDB_ReceiveReplyQuiet(std::string* reply, I32 ms) {
  const I32 saved = GDB_RecvTimeoutMs;
  GDB_RecvTimeoutMs = ms;
  _quiet = true;
  int r = GDB_ReceiveReply(reply);
  _quiet = false;
  GDB_RecvTimeoutMs = saved;
  return r;
}

int GDB_SendRaw(const U8* data, I32 n) {
  GDB_DropRegisterCache();
  GDB_ForgetUnreadableMemory();
  if (GDB_Socket < 0 || n <= 0 || GDB_ConnectionLost) return -1;
  pollfd p = {GDB_Socket, POLLOUT, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) return -1;
  ssize_t r = send(GDB_Socket, data, (size_t)n, MSG_NOSIGNAL | MSG_DONTWAIT);
  return r < 0 ? -1 : (int)r;
}

void GDB_MarkConnectionLost(void) { _MarkLost(); }

int GDB_Exchange(const char* command, std::string* reply) {
  reply->clear();
  if (GDB_SendCommand(command) < 0) return -1;
  return GDB_ReceiveReply(reply) < 0 ? -2 : 0;
}

int GDB_SendBinaryCommand(const char* header, const U8* data, I32 dataLen, std::string* reply) {
  reply->clear();
  if (GDB_WriteBinaryPacket((const U8*)header, (I32)strlen(header), data, dataLen) < 0) return -1;
  return GDB_ReceiveReply(reply) < 0 ? -2 : 0;
}

int GDB_ReceiveRaw(U8* dest, U32 n, U32* count) {
  *count = 0;
  if (n > (1u << 26) || GDB_ConnectionLost) return -1;
  const I32 need = (I32)n + 4;
  _EnsureRecv(need);
  const U64 deadline = _NowMs() + (U64)(GDB_RecvTimeoutMs > 0 ? GDB_RecvTimeoutMs : 0);
  I32 fill = 0;
  for (;;) {
    while (fill < need) {
      int w = _WaitReadable(_Remaining(deadline));
      if (w == 0 && _Remaining(deadline) > 0) continue;
      if (w <= 0) {
        _MarkLost();
        return -1;
      }
      ssize_t r = recv(GDB_Socket, S.recv.data() + fill, (size_t)(need - fill), 0);
      if (r > 0) fill += (I32)r;
      else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        _MarkLost();
        return -1;
      }
    }
    U8* b = S.recv.data();
    if (b[0] == '$' && GDB_OutOfBandHandler) {
      U8 taken = 0;
      GDB_OutOfBandHandler(b + 1, 3, &taken);
      if (taken) {
        I32 h = 1;
        while (h < fill && b[h] != '#') h++;
        I32 cut = h + 3;
        if (cut > fill) cut = fill;
        memmove(b, b + cut, (size_t)(fill - cut));
        fill -= cut;
        continue;
      }
    }
    break;
  }
  const U8* b = S.recv.data();
  *count = (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24;
  memcpy(dest, b + 4, n);
  return 0;
}

// --- log ---------------------------------------------------------------------

static void _LogCut(void) {
  if (fseek(S.log, 0, SEEK_END) == 0 && ftell(S.log) > kLogCutSize) {
    fflush(S.log);
    if (ftruncate(fileno(S.log), kLogKeepSize) == 0) fseek(S.log, 0, SEEK_END);
  }
}

void GDB_SetLogPath(const char* path) { S.logPath = path ? path : ""; }

int GDB_OpenLog(void) {
  if (S.log || S.logPath.empty()) return -1;
  S.log = fopen(S.logPath.c_str(), "w+");
  if (!S.log) return -1;
  _BaseMs();
  GDB_Log("Zelta GDB client log file opened");
  return 0;
}

void GDB_CloseLog(void) {
  if (!S.log) return;
  GDB_Log("Zelta GDB client log file closed");
  fclose(S.log);
  S.log = nullptr;
}

void GDB_Log(const char* format, ...) {
  if (!S.log) return;
  static char line[20000];
  U64 ms = _NowMs() - _BaseMs();
  int k = snprintf(line, sizeof line, "%.04llu:%.03llu  ", (unsigned long long)(ms / 1000),
                   (unsigned long long)(ms % 1000));
  va_list ap;
  va_start(ap, format);
  vsnprintf(line + k, sizeof line - (size_t)k, format, ap);
  va_end(ap);
  _LogCut();
  fputs(line, S.log);
  fflush(S.log);
  _LogCut();
  fputs("\n", S.log);
  fflush(S.log);
}

void GDB_LogExchange(int direction, const char* text) {
  if (direction == 0) GDB_Log(">> '%s'", text);
  else if (direction == 1) GDB_Log("<< '%s'", text);
  else GDB_Log("%s", text);
}
