// gdbsession.cpp: connect and disconnect sequences, the capability exchange
// with its feature table, and the reply-text helpers of the GDB client.
#include "device/gdb/gdbsession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "device/gdb/gdbbp.h"
#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbrun.h"
#include "device/device.h"
#include "foundation/bytes/hexcursor.h"

I32 GDB_ServerType = GDB_SERVER_TYPE_AUTO;
std::map<std::string, I32> GDB_Features;
GDB_PROBE_INFO GDB_ProbeInfo;
GDB_WARN_HANDLER* GDB_WarnOutHandler = nullptr;

// Defined by the backend table: the QVT channel is reset by every connect.
void GDB_ResetQvtSocket(void);

namespace {

U32 _serverIp = 0x7f000001;
U16 _serverPort = 2331;
// GDB_Disconnect empties this list, so a text silenced in one session can be reported again in the
// next.
std::vector<size_t> _shownMessages;  // hashes of texts already reported
std::string _console;                // console output not yet taken
// Kept at file scope because _Open returns its c_str(): the pointer must outlive the call, and
// GDB_Disconnect leaves the string alone.
std::string _connectError;           // the text of a connect failure that says why
GDB_SERVICES _services{};
bool _closing = false;  // the session is being closed: a loss now is no news

// GDB_ParseSupported stores only these names. Other items of the reply must still parse, but their
// values are dropped.
const char* const kKnownFeatures[] = {"hwbreak", "PacketSize", "QStartNoAckMode", "qXfer:features:read",
                                      "qXfer:memory-map:read", "vContSupported"};

std::string _Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// With keepEmpty "a;;b" gives three parts and an empty string gives one empty part; without it
// they give two parts and none. Callers that must notice an empty item pass true.
std::vector<std::string> _Split(const std::string& s, char sep, bool keepEmpty) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    std::string part = s.substr(start, p == std::string::npos ? std::string::npos : p - start);
    if (keepEmpty || !part.empty()) parts.push_back(part);
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

// Whole text as a decimal number; false when empty, not one or too large.
bool _ParseDecimal(const std::string& s, U64* value) {
  if (s.empty()) return false;
  U64 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const U64 d = (U64)(c - '0');
    // Tested before multiplying, because the product could wrap. For the largest U64,
    // 18446744073709551615, the last digit 5 just passes; a last digit of 6 is refused.
    if (v > (~0ull - d) / 10) return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

// Whole text as a hexadecimal number; false when empty, not one or wider
// than 64 bits (leading zeros aside).
bool _ParseHexNumber(const std::string& s, U64* value) {
  // Stripping leading zeros keeps padded numbers within the 64-bit width, and stopping one short
  // of the end leaves "000" as "0" instead of nothing.
  size_t start = 0;
  while (start + 1 < s.size() && s[start] == '0') start++;
  HEX_CURSOR hex(s.data() + start, s.size() - start);
  const U64 v = hex.Digits(s.size() - start);
  if (hex.Finish() != HEX_OK) return false;
  *value = v;
  return true;
}

int _Exchange(const char* command, std::string* reply) { return GDB_Exchange(command, reply); }

}  // namespace

void GDB_SetServices(const GDB_SERVICES* services) { _services = services ? *services : GDB_SERVICES{}; }
const GDB_SERVICES* GDB_GetServices(void) { return &_services; }

// A key that was never stored has its own default: 4096 for PacketSize, -1 (not known yet) for
// vFlash and qRcmdReset, 0 for the rest. GDB_ResetTarget relies on that -1 to try the monitor
// commands. Looking up with find keeps a query from creating an entry.
I32 GDB_Feature(const char* key) {
  auto it = GDB_Features.find(key);
  if (it != GDB_Features.end()) return it->second;
  if (!strcmp(key, "PacketSize")) return 4096;
  if (!strcmp(key, "vFlash") || !strcmp(key, "qRcmdReset")) return -1;
  return 0;
}

I32 GDB_PacketSize(void) {
  // The floor also covers odd server values: "PacketSize=20" is hexadecimal, so 32, and
  // "PacketSize?" is stored as -1; both give 64.
  I32 n = GDB_Feature("PacketSize");
  return n < 64 ? 64 : n;
}

std::string GDB_Hex(U64 value) {
  char buf[24];
  snprintf(buf, sizeof buf, "%llx", (unsigned long long)value);
  return buf;
}

// --- address -----------------------------------------------------------------

int GDB_SetServerAddress(const char* text) {
  std::string s = text ? text : "";
  std::string host = s, port;
  size_t colon = s.find(':');
  if (colon != std::string::npos) {
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  host = _Trim(host);
  port = _Trim(port);
  U32 ip = 0x7f000001;
  U16 p = 2331;
  if (!host.empty()) {
    std::string lower;
    for (char c : host) lower.push_back((char)tolower((unsigned char)c));
    // "localhost" in any letter case is the one name accepted; no lookup is made, and any other
    // host needs four dot-separated parts.
    if (lower != "localhost") {
      std::vector<std::string> parts = _Split(host, '.', true);
      if (parts.size() != 4) return -1;
      ip = 0;
      for (int i = 0; i < 4; i++) {
        U64 v = 0;
        if (!_ParseDecimal(_Trim(parts[i]), &v)) v = 0;
        ip |= (U32)(v & 0xFF) << (8 * (3 - i));
      }
    }
  }
  if (!port.empty()) {
    U64 v = 0;
    if (!_ParseDecimal(port, &v)) return -2;
    p = (U16)v;
  }
  // The stored address changes only here, after both halves were accepted, so a result of -1
  // (host) or -2 (port) leaves the previous address in force.
  _serverIp = ip;
  _serverPort = p;
  return 0;
}

void GDB_GetServerAddress(U32* ip, U16* port) {
  if (ip) *ip = _serverIp;
  if (port) *port = _serverPort;
}

// --- connect and disconnect ------------------------------------------------------

namespace {

// Returns null on success, else the text of the first step that failed. It leaves whatever it
// opened in place; GDB_Connect does the clean-up.
const char* _Open(void) {
  if (GDB_Socket >= 0) GDB_PacketClose();  // a connect without a disconnect
  GDB_ResetRunState();
  GDB_DownloadActive = 0;
  GDB_NextHandle = 1;
  GDB_ResetQvtSocket();
  GDB_ResetMemoryState();
  GDB_LogLimit = 0;
  GDB_ConnectionLost = 0;
  GDB_OutOfBandHandler = nullptr;
  // What another server offered (a memory map) is not asked of this one.
  GDB_Features.clear();
  _console.clear();
  int sock = GDB_ConnectSocket(_serverIp, _serverPort);
  GDB_PacketAttach(sock);
  if (sock < 0) return "Establishing socket connection to GDB server failed";
  GDB_OpenLog();
  GDB_Log("Connection to GDB server established");
  // Installed before the first exchange, since a server may send console output or a stop reply
  // ahead of an answer. The handler writes to the log, which is open by now.
  GDB_OutOfBandHandler = GDB_HandleOutOfBand;
  // Capabilities come first because the later steps depend on the feature table: GDB_DisableAck,
  // for one, does nothing unless QStartNoAckMode was offered.
  if (GDB_ExchangeCapabilities() < 0) return "Exchanging capabilities with GDB server failed";
  if (GDB_DisableAck() < 0) return "Disabling standard acknowledgment failed";
  std::string xml;
  if (GDB_ReadTargetXml(&xml) < 0) return "Obtaining target.xml failed";
  if (GDB_ParseTargetXml(xml) < 0) {
    _connectError = std::string("Obtaining target.xml failed: ") + GDB_TargetXmlError();
    return _connectError.c_str();
  }
  GDB_PrintRegisterTable();
  std::string map;
  int r = GDB_ReadMemoryMap(&map);
  // A result of -1 is tolerated and the connect goes on without a map. Of the parse results, only
  // -3 ends the connect.
  if (r < -1) return "Obtaining target memory map failed";
  if (r == 0 && GDB_ParseMemoryMap(map) == -3) {
    _connectError = std::string("Obtaining target memory map failed: ") + GDB_MemoryMapError();
    return _connectError.c_str();
  }
  // Run control was reset to halted above, so this poll gives 1 unless the connection is gone, and
  // it reads the PC on the way through GDB_OnHalted. Failing either call is no connect error; the
  // log limit then stays 0.
  if (GDB_PollHalted() == 1 && GDB_SelectAllThreads() == 0) GDB_LogLimit = 200;
  return nullptr;
}

}  // namespace

const char* GDB_Connect(void) {
  const char* error = _Open();
  // A connect refused half way (a target description that cannot be read)
  // closes what it opened: the device does not close a connection that
  // never opened, and the next connect would begin in this one's
  // acknowledgement mode with its register list and features. The server
  // is not told: its answers are what failed.
  if (error) {
    // Marking the connection lost makes GDB_Disconnect skip the halt and the detach packet while
    // still releasing everything else. The flag is cleared afterwards because it reported no real
    // loss.
    GDB_ConnectionLost = 1;
    GDB_Disconnect();
    GDB_ConnectionLost = 0;
  }
  return error;
}

void GDB_Disconnect(void) {
  _closing = true;
  if (GDB_Socket >= 0 && !GDB_ConnectionLost) {
    // A detach never resumes a target this session stopped; a running one
    // is stopped first where the server takes no packets while it runs.
    GDB_StopForGood();
    GDB_NoAckMode = 1;
    if (GDB_SendCommand("D") == 0) {
      std::string reply;
      I32 saved = GDB_RecvTimeoutMs;
      // The wait for the detach answer is capped at one second, so 5000 becomes 1000 while 300
      // stays. The answer is not examined, and the caller's time-out is put back.
      if (GDB_RecvTimeoutMs > 1000) GDB_RecvTimeoutMs = 1000;
      GDB_ReceiveReply(&reply);
      GDB_RecvTimeoutMs = saved;
    }
  }
  // A GDB connection starts with acknowledgements on, so the mode must not carry over;
  // GDB_DisableAck sets it again once the next server agrees.
  GDB_NoAckMode = 0;
  GDB_PacketClose();
  GDB_CloseLog();
  GDB_ClearRegisterList();
  GDB_DeleteAllBreakpoints();
  GDB_DeleteAllWatchpoints();
  _shownMessages.clear();
  GDB_ClearMemoryMap();
  GDB_Features.clear();
  GDB_OutOfBandHandler = nullptr;
  GDB_ResetRunState();
  _closing = false;
}

// --- capabilities ------------------------------------------------------------------

int GDB_ParseFeature(const std::string& item, std::string* name, I32* value) {
  if (item.empty()) return -1;
  char last = item.back();
  // "name+", "name-" and "name?" give 1, 0 and -1. An item containing '=' takes the numeric path
  // below whatever its last character is.
  if (item.find('=') == std::string::npos && (last == '+' || last == '-' || last == '?')) {
    *name = item.substr(0, item.size() - 1);
    *value = last == '+' ? 1 : last == '-' ? 0 : -1;
    return name->empty() ? -1 : 0;
  }
  std::vector<std::string> parts = _Split(item, '=', true);
  if (parts.size() != 2 || parts[0].empty()) return -1;
  U64 v = 0;
  // The value is hexadecimal: "PacketSize=1000" gives 4096. The upper limit keeps the cast to I32
  // from producing a negative number, which would read as "name?".
  if (!_ParseHexNumber(parts[1], &v) || v > 0x7FFFFFFF) return -1;
  *name = parts[0];
  *value = (I32)v;
  return 0;
}

int GDB_ParseSupported(const std::string& reply) {
  int result = 0;
  // Empty items are kept and count as malformed, so an empty reply gives -1. A malformed item does
  // not stop the loop: the good ones after it are still stored.
  for (const std::string& item : _Split(reply, ';', true)) {
    std::string name;
    I32 value = 0;
    if (GDB_ParseFeature(item, &name, &value) < 0) {
      result = -1;
      continue;
    }
    for (const char* known : kKnownFeatures) {
      if (name == known) GDB_Features[name] = value;
    }
  }
  // Stores a definite 0 or 1 over the -1 default: flash support is taken to follow from an offered
  // memory map.
  GDB_Features["vFlash"] = GDB_Feature("qXfer:memory-map:read") == 1 ? 1 : 0;
  return result;
}

int GDB_ParseServerVersion(const std::string& reply) {
  U64 v = 0;
  // The reply counts as a version only if all of it is hexadecimal. The -1 for any other text is
  // no failure to GDB_ExchangeCapabilities, which ignores it.
  bool isVersion = _ParseHexNumber(reply, &v);
  GDB_Features["VexoGdbServer"] = isVersion;
  GDB_Features["qRcmdExec"] = isVersion;
  GDB_Features["Swo"] = isVersion;
  GDB_Features["qRcmdBreakpoint"] = isVersion && v >= 84200;
  GDB_Features["qRcmdWatchpoint"] = isVersion && v >= 84200;
  if (!isVersion) return -1;
  // These override what qSupported announced, so this must run after GDB_ParseSupported. With
  // vContSupported at 0 the "vCont?" query is skipped and plain "s" and "c" are used; with
  // qRcmdReset at 0 GDB_ResetTarget goes straight to "R42".
  GDB_Features["qRcmdReset"] = 0;
  GDB_Features["vContSupported"] = 0;
  GDB_Features["vFlash"] = 0;
  return 0;
}

int GDB_ParseStraceCaps(const std::string& reply) {
  GDB_Features["Strace"] = 0;
  GDB_Features["StraceInstStats"] = 0;
  int count = 0;
  for (const std::string& raw : _Split(reply, ';', true)) {
    std::string item = _Trim(raw);
    if (item == "config" || item == "start" || item == "stop" || item == "read") count++;
    if (item == "GetInstStats") GDB_Features["StraceInstStats"] = 1;
  }
  // "config;start;stop;read" counts four and enables the feature; a list without "read" stops at
  // three and leaves it 0.
  if (count >= 4) GDB_Features["Strace"] = 1;
  return 0;
}

int GDB_ParseProbeInfo(const std::string& reply) {
  for (const std::string& item : _Split(reply, ';', false)) {
    std::vector<std::string> kv = _Split(item, '=', false);
    // Empty parts are dropped by the split, so "SN=" yields one part and is skipped, leaving the
    // field as it was.
    if (kv.size() != 2) continue;
    if (kv[0] == "ProdName") GDB_ProbeInfo.prodName = kv[1];
    else if (kv[0] == "HWVer") GDB_ProbeInfo.hwVer = kv[1];
    else if (kv[0] == "SN") GDB_ProbeInfo.sn = kv[1];
  }
  return 0;
}

int GDB_ParseVContActions(const std::string& reply) {
  static const char* const keys[] = {"vContc", "vContC", "vConts", "vContS", "vContt", "vContr"};
  // Clearing all six first makes an action the server does not list read as 0. The leading "vCont"
  // of "vCont;c;s" is passed over below because it is longer than one character.
  for (const char* k : keys) GDB_Features[k] = 0;
  for (const std::string& raw : _Split(reply, ';', true)) {
    std::string item = _Trim(raw);
    if (item.size() == 1 && strchr("cCsStr", item[0])) GDB_Features[std::string("vCont") + item] = 1;
  }
  return 0;
}

int GDB_ExchangeCapabilities(void) {
  std::string reply;
  if (_Exchange("qSupported:hwbreak+;vContSupported+", &reply) < 0) return -1;
  if (GDB_ParseSupported(reply) < 0) return -1;
  // Done as soon as the size is known, before longer replies are requested; a server that names no
  // size gets the default of 4096.
  GDB_PacketReserve(GDB_Feature("PacketSize") + 10);
  // Only a failed exchange matters here; the content of the answer is not checked.
  if (_Exchange("vMustReplyEmpty", &reply) < 0) return -1;
  if (GDB_ServerType == GDB_SERVER_TYPE_AUTO || GDB_ServerType == GDB_SERVER_TYPE_VEXO) {
    if (_Exchange("qMarvekVersion", &reply) < 0) return -1;
    GDB_ParseServerVersion(reply);
    if (_Exchange("qMarvekSTRACE:caps", &reply) < 0) return -1;
    GDB_ParseStraceCaps(reply);
  } else {
    for (const char* k : {"VexoGdbServer", "qRcmdBreakpoint", "qRcmdWatchpoint", "qRcmdExec", "Swo", "Strace",
                          "StraceInstStats"})
      GDB_Features[k] = 0;
  }
  // Cleared on every connect, so a server that is not asked below does not show the previous
  // probe's data.
  GDB_ProbeInfo = GDB_PROBE_INFO{};
  if (GDB_Feature("VexoGdbServer") == 1) {
    if (_Exchange("qMarvekVEXO:GetProbeInfo", &reply) < 0) return -1;
    GDB_ParseProbeInfo(reply);
  }
  if (GDB_Feature("vContSupported") == 1) {
    if (_Exchange("vCont?", &reply) < 0) return -1;
    GDB_ParseVContActions(reply);
  }
  return 0;
}

int GDB_DisableAck(void) {
  // Not offered gives 1, which _Open accepts: the session simply goes on with acknowledgements.
  // The mode flag changes only after the "OK", so that exchange itself is still acknowledged.
  if (GDB_Feature("QStartNoAckMode") != 1) return 1;
  std::string reply;
  if (_Exchange("QStartNoAckMode", &reply) < 0 || reply != "OK") return -1;
  GDB_NoAckMode = 1;
  return 0;
}

int GDB_SelectAllThreads(void) {
  // Plain "c" and "s" packets name no thread, so "Hc-1" selects all of them beforehand. vCont
  // packets carry their own thread, and so any nonzero value, -1 included, returns here.
  if (GDB_Feature("vContSupported") != 0) return -1;
  std::string reply;
  if (_Exchange("Hc-1", &reply) < 0) return -1;
  return reply == "OK" ? 0 : -1;
}

// --- messages ----------------------------------------------------------------------

void GDB_WarnOut(const char* text) {
  if (GDB_WarnOutHandler && text) GDB_WarnOutHandler(text);
}

namespace {

// Hands a text to the warning handler once per connection.
void _WarnOnce(const std::string& text) {
  size_t h = std::hash<std::string>()(text);
  for (size_t seen : _shownMessages) {
    if (seen == h) return;
  }
  // Recorded whether or not a handler is installed: one set later in the session does not get the
  // text.
  _shownMessages.push_back(h);
  GDB_WarnOut(text.c_str());
}

}  // namespace

void GDB_ReportUnsupported(const char* text) { _WarnOnce(std::string(text ? text : "") + " Please use a Vexo/Tirrel probe"); }

// Logged once per connection; every refusal is also noted for the command
// whose request it failed.
void GDB_ReportProtocolError(const char* text) {
  _WarnOnce(text ? text : "");
  DEVICE_NoteBackendError(text);
}

void GDB_ReportConnectionLost(const char* why) {
  if (_closing) return;
  char text[160];
  snprintf(text, sizeof text, "Lost the connection to the GDB server at %u.%u.%u.%u:%u: %s", _serverIp >> 24,
           (_serverIp >> 16) & 255, (_serverIp >> 8) & 255, _serverIp & 255, (unsigned)_serverPort, why ? why : "");
  _WarnOnce(text);
}

// --- reply texts ---------------------------------------------------------------------

int GDB_DecodeHexText(const std::string& text, std::string* out, bool dropControl) {
  out->clear();
  size_t start = 0;
  // An odd length is valid only with the leading 'O' of console output: "O4F4B" and "4F4B" both
  // decode to "OK", while a lone "O" gives -1.
  if (text.size() % 2 == 1) {
    if (text.size() < 3 || text[0] != 'O') return -1;
    start = 1;
  }
  HEX_CURSOR hex(text.data() + start, text.size() - start);
  for (size_t n = (text.size() - start) / 2; n > 0; n--) {
    const U8 v = hex.Byte();
    // With dropControl bytes below 32 vanish, line breaks included, so GDB_MonitorReset can
    // compare whole texts.
    if (v >= 32 || !dropControl) out->push_back((char)v);
  }
  // Bad digits are checked for once, after the loop, so the text gathered so far is discarded and
  // no caller sees a partial result.
  if (hex.Finish() != HEX_OK) {
    out->clear();
    return -2;
  }
  return 0;
}

std::string GDB_EncodeHexText(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Characters outside 32 to 127 are left out, not refused: "reset" followed by a newline is
    // sent as 7265736574.
    if (c < 32 || c > 127) continue;
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Gives 0 for an empty reply, 1 for "E01", 2 for "E.text" and -1 for anything else, such as "OK"
// or data. The two digits are verified so that "E.1", also three characters long, still reaches
// the second form.
int GDB_ClassifyReply(const std::string& reply) {
  if (reply.empty()) return 0;
  if (reply.size() == 3 && reply[0] == 'E') {
    HEX_CURSOR code(reply.data() + 1, 2);
    (void)code.Byte();
    if (code.Finish() == HEX_OK) return 1;
  }
  if (reply.size() >= 3 && reply[0] == 'E' && reply[1] == '.') return 2;
  return -1;
}

int GDB_ParseStopReply(const std::string& reply, I32* signal, std::string* text) {
  // Both outputs are reset first, so a refused reply leaves signal 0 and no text.
  // "T05watch:20000000;" gives signal 5 and the text "watch:20000000;", whose pairs _NoteStopReply
  // searches; an S reply has no text.
  if (signal) *signal = 0;
  if (text) text->clear();
  bool isS = reply.size() == 3 && reply[0] == 'S';
  bool isT = reply.size() >= 3 && reply[0] == 'T';
  if (!isS && !isT) return -1;
  HEX_CURSOR hex(reply.data() + 1, 2);
  const U8 number = hex.Byte();
  if (hex.Finish() != HEX_OK) return -1;
  if (signal) *signal = number;
  if (isT && text) *text = reply.substr(3);
  return 0;
}

int GDB_ParseHexReply(const std::string& reply, U32* value) {
  if (reply.empty()) return -2;
  U64 v = 0;
  // Eight digits at most make the cast to U32 lossless. The limit counts leading zeros too, so
  // "000000001" gives -3 although its value would fit.
  if (reply.size() > 8 || !_ParseHexNumber(reply, &v)) return -3;
  *value = (U32)v;
  return 0;
}

int GDB_MonitorCommand(const std::string& command, std::string* reply) {
  GDB_LogExchange(0, command.c_str());
  return GDB_Exchange(("qRcmd," + GDB_EncodeHexText(command)).c_str(), reply);
}

std::string GDB_TakeConsoleOutput(void) {
  // The swap hands over the text and empties the store in one step. GDB_MonitorReset calls this
  // before a command to discard older output and again after it to get that command's own.
  std::string s;
  s.swap(_console);
  return s;
}

void GDB_AddConsoleOutput(const std::string& text) {
  // The size is tested before appending, so the last piece may carry the store past 65536 bytes;
  // later output is dropped until someone takes the text.
  if (_console.size() < 65536) _console += text;
}
