/* fake_vexo.cpp - the scriptable fake probe library (see fake_vexo.h). */
#include "fake_vexo.h"

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <deque>
#include <map>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "vexo_api.h"

// Exports the probe library's entry points with no probe behind them: a call is recorded, then
// answered from values a test has scripted. Tests script and inspect through the FAKEVEXO_
// functions, which use the same single state as the entry points, reached through S() and guarded
// by one mutex. An entry point first goes through Rec, which notes name and arguments and can
// delay or hold the call, and only then works out its answer. Rec, Has and Num take the mutex
// themselves, so they must run before an entry point locks it.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeProbe {
  unsigned Serial, Connection, USBAddr;
  std::string Product, Firmware;
};
// VEXO_DEVICE_GetInfo hands out pointers into these strings and the block vector, so a bank must
// stay unchanged while a caller still uses an info record filled from it.
struct FakeBank {
  std::string Name;
  uint32_t Addr = 0;
  std::vector<VEXO_FLASH_BLOCK_INFO> Blocks;  // ends with a zero entry; empty: no block list
  std::vector<std::string> Loaders;
};
struct FakeDevice {
  std::string Name;
  unsigned Core = 0, RamAddr = 0, RamAreas = 0;
  bool HasManu = false;  // a device table file may give no manufacturer (null)
  std::string Manu;
  std::vector<FakeBank> Banks;
};

// Splits at every separator (empty fields kept).
std::vector<std::string> Split(const std::string& text, char separator) {
  // The result has at least one field, even for an empty text. "a;;b" split at ';' gives "a", ""
  // and "b", so callers can check for an exact field count.
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// Everything here is read and written with Mu held, apart from the constructor's own setup. The
// texts are handed to callers as plain pointers, so such a pointer holds only until the state
// behind it is changed or reset.
struct FakeState {
  std::mutex Mu;
  // Whether a key is present matters as well as its value: Has tells a scripted 0 from no script
  // at all. Indexing with [] adds a missing key as 0, so lookups of keys that Has is asked about
  // use find or count.
  std::map<std::string, long long> Num;
  std::map<std::string, std::string> Text;
  std::map<std::string, int> Calls;
  // Holds the arguments of the latest call under a name; earlier ones are overwritten.
  std::map<std::string, std::vector<unsigned long long>> Args;
  std::vector<std::string> Order;
  std::string LastCommand;
  std::vector<std::string> Commands;
  std::map<uint32_t, uint64_t> Bps;     // handle -> address
  std::map<uint32_t, VEXO_DATA_EVENT> Events;  // data events by handle
  std::map<int, uint64_t> TraceEvents;           // trace events by handle
  // One counter serves breakpoints, data events and trace events. It starts at 1 because
  // VEXO_FindBP answers 0 for "none". After a reset, a breakpoint, a data event and a trace event
  // set in that order get 1, 0x10002 and 0x20003.
  uint32_t NextHandle = 1;
  std::map<int, FakeProbe> Probes;
  std::map<int, FakeDevice> Devices;
  std::vector<std::string> ZoneNames;
  // Scripted answers of the sample reads, one read each: 0 HSS, 1 power.
  std::deque<std::vector<uint8_t>> Samples[2];
  bool Open = false;
  bool Connected = false;
  // Counts calls that are inside Rec, not calls still working out their answer.
  int InCall = 0;
  int Overlaps = 0;
  int Stalled = 0;  // calls held by "Stall" right now
  std::condition_variable Released;
  void Defaults() {
    // Only these keys exist after a reset. Another key reads as 0 through Num and as absent
    // through Has, which is how entry points with a built-in default notice that nothing was
    // scripted.
    Num = {{"IsHalted", 1}, {"ConnectFailures", 0}, {"Version", 79001}, {"Bma", 1},
           {"Endian", 0},   {"Halt", 0},            {"Step", 0},        {"WebResult", 0}};
    Text.clear();
    Calls.clear();
    Args.clear();
    Order.clear();
    LastCommand.clear();
    Commands.clear();
    Bps.clear();
    Events.clear();
    TraceEvents.clear();
    NextHandle = 1;
    Probes.clear();
    Devices.clear();
    ZoneNames.clear();
    Samples[0].clear();
    Samples[1].clear();
    Open = Connected = false;
    InCall = Overlaps = Stalled = 0;
  }
  // Gives a test that makes no reset first the same starting state as one that does.
  FakeState() { Defaults(); }
};

// The local static is built on first use, once even when several threads arrive together.
FakeState& S() {
  static FakeState s;
  return s;
}

// Declared ahead because ReadCount and ReadValue use Num before its definition.
bool Has(const char* key);
long long Num(const char* key);
// True for a key set to 0 as well. The mutex is not recursive, so calling this with Mu held would
// deadlock; the same goes for Num.
bool Has(const char* key) {
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Num.count(key) != 0;
}

// The counting byte pattern of memory reads, in target memory order.
void Pattern(uint64_t addr, uint32_t n, uint8_t* out) {
  // A byte is the low 8 bits of its own address, so a test can tell from the data which address
  // was read. Four bytes from 0x200000FE are FE FF 00 01.
  for (uint32_t i = 0; i < n; i++) out[i] = (uint8_t)(addr + i);
}

// Bytes a block read returns: all, or "ReadLimit" when set.
int ReadCount(uint32_t n) {
  // With "ReadLimit" at 10, a read of 64 bytes returns 10 and a read of 4 still returns 4.
  if (!Has("ReadLimit")) return (int)n;
  long long lim = Num("ReadLimit");
  return lim < (long long)n ? (int)lim : (int)n;
}

// A value read of one item: the pattern in the byte order "ValueEndian" names
// (0 little, 1 big); the result is "ValueResult" when set, else 1.
template <typename T>
int ReadValue(uint64_t addr, T* out) {
  // A 32-bit read at 0x1000 builds the bytes 00 01 02 03, which a little-endian host takes as
  // 0x03020100. With "ValueEndian" at 1 they are reversed first and give 0x00010203. A null out
  // skips only the store; the result is the same.
  uint8_t b[sizeof(T)];
  Pattern(addr, sizeof(T), b);
  if (Num("ValueEndian") == 1) std::reverse(b, b + sizeof(T));
  if (out) memcpy(out, b, sizeof(T));
  return Has("ValueResult") ? (int)Num("ValueResult") : 1;
}

// Uses find so that asking for a key does not create it, which would make Has report it as
// scripted.
long long Num(const char* key) {
  std::lock_guard<std::mutex> g(S().Mu);
  auto it = S().Num.find(key);
  return it == S().Num.end() ? 0 : it->second;
}

template <typename T>
unsigned long long ToU64(T v) {
  // The argument list is brace-initialised, which rejects pointers and narrowing from signed
  // integers, so both are converted here first. A signed value is sign-extended: -1 is recorded as
  // 0xFFFFFFFFFFFFFFFF. The constexpr branch keeps the pointer casts from being compiled for
  // integers.
  if constexpr (std::is_pointer_v<T>)
    return (unsigned long long)(uintptr_t)(const void*)v;
  else
    return (unsigned long long)v;
}

// Records a call; with "SlowMs" set every call takes that long, with
// "Stall" set every call is held until it is cleared, and calls that
// overlap in time are counted.
void Rec(const char* name, std::initializer_list<unsigned long long> args) {
  long long slow;
  {
    // The lock covers only the bookkeeping. Holding it through the delay below would keep a second
    // call out of Rec, and the overlap could not be counted.
    std::lock_guard<std::mutex> g(S().Mu);
    S().Calls[name]++;
    S().Args[name] = std::vector<unsigned long long>(args);
    S().Order.push_back(name);
    // A call counts as an overlap when it enters while another is still in Rec, so three calls
    // held together give 2. "SlowMs" and "Stall" widen that window and make overlaps likely enough
    // to test.
    if (++S().InCall > 1) S().Overlaps++;
    auto it = S().Num.find("SlowMs");
    slow = it == S().Num.end() ? 0 : it->second;
  }
  if (slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
  // A unique_lock is needed because the wait gives the mutex up while it sleeps; otherwise
  // FAKEVEXO_Set could not get in to clear "Stall".
  std::unique_lock<std::mutex> g(S().Mu);
  if (S().Num.count("Stall") && S().Num["Stall"]) {
    S().Stalled++;
    // The condition is tested again after each wake-up, since FAKEVEXO_Set notifies on a change of
    // any key, not just of "Stall".
    S().Released.wait(g, [] { return !S().Num["Stall"]; });
    S().Stalled--;
  }
  S().InCall--;
}

// With no arguments the list is empty, yet still stored, so FAKEVEXO_GetLastArgs answers 0 for
// such a call and -1 for a name that was not recorded.
#define REC(name, ...) Rec(name, {__VA_ARGS__})

#ifndef FAKE_VEXO_MINIMAL
// This and the other Ext functions are not exported; a caller reaches them through the pointers
// VEXO_GetpFunc returns. They are recorded under the index used there, here as "EXT10".
int ExtBma() {
  REC("EXT10");
  return (int)Num("Bma");
}
int ExtEndian() {
  REC("EXT12");
  return (int)Num("Endian");
}
int ExtWebServer(void* record) {
  REC("EXT33", ToU64(record));
  // The port is cut to 16 bits and written at byte 4 of the caller's record. memcpy is used
  // because the record comes as an untyped pointer with no known alignment.
  uint16_t port = (uint16_t)Num("WebPort");
  if (record) memcpy((char*)record + 4, &port, sizeof port);
  return (int)Num("WebResult");
}
// Returns its own index, so a caller can see that the pointer it fetched leads to the right
// function. Ext38 does the same.
int Ext37(uint32_t a, void* p, uint32_t b) {
  REC("EXT37", a, ToU64(p), b);
  return 37;
}
int Ext38(uint32_t a, void* p, uint32_t b) {
  REC("EXT38", a, ToU64(p), b);
  return 38;
}
#endif

// Copies at most size - 1 characters and ends the text with a zero: "Core00000001" into 5 bytes
// becomes "Core". A null buffer or a size of 0 is left alone, which also keeps size - 1 from
// wrapping.
void CopyText(char* dst, size_t size, const std::string& text) {
  if (!dst || size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(dst, text.data(), n);
  dst[n] = 0;
}

}  // namespace

// Also drops scripted devices, commands and texts, so pointers obtained from them earlier must not
// be used afterwards.
EXPORT void FAKEVEXO_Reset(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  S().Defaults();
}
// Setting "Stall" to 0 lets the held calls go on. A null key stores nothing but still wakes the
// waiters, which then test their condition again.
EXPORT void FAKEVEXO_Set(const char* key, long long value) {
  std::lock_guard<std::mutex> g(S().Mu);
  if (key) S().Num[key] = value;
  S().Released.notify_all();
}
// Lets a test wait until a call on another thread is really held. Like the other FAKEVEXO_
// functions it does not pass through Rec, so it is neither recorded nor stalled itself.
EXPORT int FAKEVEXO_GetStalled(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Stalled;
}
// A null text is stored as an empty one, which "OpenError" and "CommandAnswer" treat as no error.
EXPORT void FAKEVEXO_SetText(const char* key, const char* text) {
  std::lock_guard<std::mutex> g(S().Mu);
  if (key) S().Text[key] = text ? text : "";
}
EXPORT int FAKEVEXO_GetCallCount(const char* entryPoint) {
  std::lock_guard<std::mutex> g(S().Mu);
  auto it = S().Calls.find(entryPoint ? entryPoint : "");
  return it == S().Calls.end() ? 0 : it->second;
}
// The pointer leads into the shared state and the next command changes the text, so compare or
// copy it before issuing another.
EXPORT const char* FAKEVEXO_GetLastCommand(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return S().LastCommand.c_str();
}
// Returns how many arguments were recorded, even if fewer fit: a call with 4 arguments and max 2
// fills two and returns 4. With max 0 out is not touched and may be null.
EXPORT int FAKEVEXO_GetLastArgs(const char* entryPoint, unsigned long long* out, int max) {
  std::lock_guard<std::mutex> g(S().Mu);
  auto it = S().Args.find(entryPoint ? entryPoint : "");
  if (it == S().Args.end()) return -1;
  int n = (int)it->second.size();
  for (int i = 0; i < n && i < max; i++) out[i] = it->second[i];
  return n;
}
EXPORT int FAKEVEXO_GetOverlaps(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Overlaps;
}
// Counts recorded names rather than calls from outside: a power trace setup is recorded both as
// the control call and as "PowerSetup", and so adds 2.
EXPORT int FAKEVEXO_GetTotalCalls(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return (int)S().Order.size();
}
// Scripts the record at a list position but does not lengthen the list; "ProbeCount" must be set
// as well for the probe to be reported.
EXPORT void FAKEVEXO_SetProbe(int index, unsigned serial, unsigned connection, unsigned usbAddr, const char* product,
                              const char* firmware) {
  std::lock_guard<std::mutex> g(S().Mu);
  S().Probes[index] = FakeProbe{serial, connection, usbAddr, product ? product : "", firmware ? firmware : ""};
}
// Replaces the whole entry at this index, so banks and manufacturer from a loaded table are gone
// for it.
EXPORT void FAKEVEXO_SetDevice(int index, const char* name, unsigned core, unsigned ramAddr, unsigned ramAreas) {
  std::lock_guard<std::mutex> g(S().Mu);
  FakeDevice d;
  d.Name = name ? name : "";
  d.Core = core;
  d.RamAddr = ramAddr;
  d.RamAreas = ramAreas;
  S().Devices[index] = d;
}
// Reads one device per line as four tab-separated fields: name, manufacturer, core and banks. The
// table is built in a local map and swapped in only at the end, so a file that cannot be opened or
// is malformed returns -1 and leaves the current devices as they were.
EXPORT int FAKEVEXO_LoadDevices(const char* path) {
  FILE* f = path ? fopen(path, "r") : nullptr;
  if (!f) return -1;
  std::map<int, FakeDevice> devices;
  std::string line;
  int c;
  bool bad = false;
  for (;;) {
    c = fgetc(f);
    // End of file closes a line just as a newline does, so a last line without a newline still
    // counts.
    if (c != EOF && c != '\n') {
      line += (char)c;
      continue;
    }
    // Blank lines and lines starting with '#' are skipped and use up no device index.
    if (!line.empty() && line[0] != '#') {
      const std::vector<std::string> fields = Split(line, '\t');
      if (fields.size() != 4) {
        bad = true;
        break;
      }
      FakeDevice d;
      d.Name = fields[0];
      d.Core = (unsigned)strtoul(fields[2].c_str(), nullptr, 0);
      d.RamAddr = 0x20000000u;
      d.RamAreas = 1;
      // A "-" makes VEXO_DEVICE_GetInfo report a null manufacturer, while an empty field gives an
      // empty string.
      d.HasManu = fields[1] != "-";
      if (d.HasManu) d.Manu = fields[1];
      if (fields[3] != "-" && !fields[3].empty()) {
        // A bank reads name=address=blocks=loaders. In "Main=0x08000000=4*0x4000+1*0x10000=A,B"
        // the block list has two runs and the loaders are A and B. A "-" in place of the blocks
        // means that the bank has no block list.
        for (const std::string& entry : Split(fields[3], ';')) {
          const std::vector<std::string> parts = Split(entry, '=');
          if (parts.size() != 4) {
            bad = true;
            // Leaves only the bank loop. The device is still added to the local map, but the check
            // at the end of the outer loop stops reading and the map is discarded.
            break;
          }
          FakeBank b;
          b.Name = parts[0];
          b.Addr = (uint32_t)strtoul(parts[1].c_str(), nullptr, 0);
          if (parts[2] != "-") {
            for (const std::string& run : Split(parts[2], '+')) {
              const std::vector<std::string> ns = Split(run, '*');
              if (ns.size() == 2) b.Blocks.push_back({(uint32_t)strtoul(ns[0].c_str(), nullptr, 0),
                                                      (uint32_t)strtoul(ns[1].c_str(), nullptr, 0), 0});
            }
            // The closing zero entry lets a reader walk the list without a count. It is added only
            // where a list was given, so a bank with "-" keeps an empty vector and is reported
            // with a null block pointer.
            b.Blocks.push_back({0, 0, 0});
          }
          if (!parts[3].empty()) b.Loaders = Split(parts[3], ',');
          // Keeps the first 16 banks, the same bound VEXO_DEVICE_GetInfo uses when it fills the
          // caller's array.
          if (d.Banks.size() < 16) d.Banks.push_back(b);
        }
      }
      // Devices are numbered from 0 in file order.
      const int index = (int)devices.size();
      devices[index] = d;
    }
    line.clear();
    if (c == EOF || bad) break;
  }
  fclose(f);
  if (bad) return -1;
  std::lock_guard<std::mutex> g(S().Mu);
  S().Devices.swap(devices);
  // Drops a device count scripted earlier, so that the count reported matches the loaded table.
  S().Num.erase("DeviceCount");
  return (int)S().Devices.size();
}
// A count of 0 or less clears the list. The names are copied, so the caller's array need not
// outlive the call, but the first count entries must be real strings.
EXPORT void FAKEVEXO_SetZones(int count, const char* const* names) {
  std::lock_guard<std::mutex> g(S().Mu);
  S().ZoneNames.assign(names, names + (count > 0 ? count : 0));
}

// ---- Entry points with behaviour ------------------------------------------------

EXPORT const char* VEXO_Open(void) {
  // Recorded before the lock is taken, because Rec locks the same mutex. The other entry points
  // keep this order too.
  REC("VEXO_Open");
  std::lock_guard<std::mutex> g(S().Mu);
  const std::string& e = S().Text["OpenError"];
  // The error text is returned as a pointer into the state, and null means success. A scripted
  // failure leaves Open as it was.
  if (!e.empty()) return e.c_str();
  S().Open = true;
  return nullptr;
}
EXPORT const char* VEXOARM_Open(void) {
  REC("VEXOARM_Open");
  std::lock_guard<std::mutex> g(S().Mu);
  const std::string& e = S().Text["OpenError"];
  if (!e.empty()) return e.c_str();
  S().Open = true;
  return nullptr;
}
EXPORT void VEXO_Close(void) {
  REC("VEXO_Close");
  std::lock_guard<std::mutex> g(S().Mu);
  // Closing ends the connection too, so a later VEXO_Connect fails until the library is opened
  // again.
  S().Open = S().Connected = false;
}
EXPORT void VEXOARM_Close(void) {
  REC("VEXOARM_Close");
  std::lock_guard<std::mutex> g(S().Mu);
  S().Open = S().Connected = false;
}
EXPORT int VEXO_IsOpen(void) {
  REC("VEXO_IsOpen");
  std::lock_guard<std::mutex> g(S().Mu);
  auto it = S().Num.find("IsOpen");
  if (it != S().Num.end()) return (int)it->second;
  return S().Open ? 1 : 0;
}
EXPORT int VEXO_Connect(void) {
  REC("VEXO_Connect");
  std::lock_guard<std::mutex> g(S().Mu);
  if (!S().Open) return -1;
  // With "ConnectFailures" at 2 the first two connects fail and the third succeeds. An attempt
  // while closed returns earlier and does not use one up.
  if (S().Num["ConnectFailures"] > 0) {
    S().Num["ConnectFailures"]--;
    return -1;
  }
  S().Connected = true;
  return 0;
}
EXPORT int VEXO_IsConnected(void) {
  REC("VEXO_IsConnected");
  std::lock_guard<std::mutex> g(S().Mu);
  return S().Connected ? 1 : 0;
}
// Read as a low byte: -1 comes back as 0xFF in the low byte, 0x1FF shows
// that only the low byte counts.
EXPORT int VEXO_IsHalted(void) {
  REC("VEXO_IsHalted");
  long long v = Num("IsHalted");
  return v < 0 ? (int)0xFFFFFFFF : (int)v;
}
EXPORT int VEXO_Halt(void) {
  REC("VEXO_Halt");
  return (int)Num("Halt");
}
EXPORT int VEXO_Step(void) {
  REC("VEXO_Step");
  return (int)Num("Step");
}
EXPORT void VEXO_GoEx(uint32_t a, uint32_t b) { REC("VEXO_GoEx", a, b); }
EXPORT int VEXO_ExecCommand(const char* sIn, char* sError, int BufferSize) {
  REC("VEXO_ExecCommand", ToU64(sIn), ToU64(sError), ToU64(BufferSize));
  std::lock_guard<std::mutex> g(S().Mu);
  S().LastCommand = sIn ? sIn : "";
  S().Commands.push_back(S().LastCommand);
  const std::string& a = S().Text["CommandAnswer"];
  if (sError && BufferSize > 0) CopyText(sError, (size_t)BufferSize, a);
  // Any scripted answer text counts as an error, even when the buffer was missing or too short for
  // it. With no answer scripted the buffer receives an empty string.
  return a.empty() ? 0 : -1;
}
// Updates the last command but not the command list, so FAKEVEXO_GetCommandCount does not count
// it, and "CommandAnswer" has no effect here.
EXPORT int VEXOARM_ExecCommand(const char* sIn, char* sError, int BufferSize) {
  REC("VEXOARM_ExecCommand", ToU64(sIn), ToU64(sError), ToU64(BufferSize));
  std::lock_guard<std::mutex> g(S().Mu);
  S().LastCommand = sIn ? sIn : "";
  if (sError && BufferSize > 0) sError[0] = 0;
  return 0;
}
EXPORT uint32_t VEXO_GetDLLVersion(void) {
  REC("VEXO_GetDLLVersion");
  return (uint32_t)Num("Version");
}
EXPORT void* VEXO_GetpFunc(int index) {
  REC("VEXO_GetpFunc", ToU64(index));
#ifdef FAKE_VEXO_MINIMAL
  (void)index;
  return nullptr;
#else
  // Callers must be ready for null: an index not listed here has no function, and the minimal
  // build has none at all.
  if (index == 10) return (void*)&ExtBma;
  if (index == 12) return (void*)&ExtEndian;
  if (index == 33) return (void*)&ExtWebServer;
  if (index == 37) return (void*)&Ext37;
  if (index == 38) return (void*)&Ext38;
  return nullptr;
#endif
}
EXPORT int VEXO_GetSN(void) {
  REC("VEXO_GetSN");
  return 1234;
}
EXPORT uint32_t VEXO_GetSpeed(void) {
  REC("VEXO_GetSpeed");
  return 0x12345678;  // only the low 16 bits are the speed
}
EXPORT int VEXO_ReadMemEx(uint32_t addr, uint32_t n, void* data, uint32_t flags) {
  REC("VEXO_ReadMemEx", addr, n, ToU64(data), flags);
  if (!data) return -1;
  const int got = ReadCount(n);
  Pattern(addr, (uint32_t)got, (uint8_t*)data);
  return got;
}
EXPORT int VEXO_ReadMemU16(uint32_t a, uint32_t n, uint16_t* v, uint8_t* st) {
  REC("VEXO_ReadMemU16", a, n, ToU64(v), ToU64(st));
  return ReadValue(a, v);
}
EXPORT int VEXO_ReadMemU32(uint32_t a, uint32_t n, uint32_t* v, uint8_t* st) {
  REC("VEXO_ReadMemU32", a, n, ToU64(v), ToU64(st));
  return ReadValue(a, v);
}
EXPORT int VEXO_ReadMemU64(uint32_t a, uint32_t n, uint64_t* v, uint8_t* st) {
  REC("VEXO_ReadMemU64", a, n, ToU64(v), ToU64(st));
  return ReadValue(a, v);
}
EXPORT int VEXO_ReadMemU8(uint32_t a, uint32_t n, uint8_t* v, uint8_t* st) {
  REC("VEXO_ReadMemU8", a, n, ToU64(v), ToU64(st));
  return ReadValue(a, v);
}
EXPORT int FAKEVEXO_GetCommandCount(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return (int)S().Commands.size();
}
EXPORT const char* FAKEVEXO_GetCommand(int i) {
  std::lock_guard<std::mutex> g(S().Mu);
  return i >= 0 && i < (int)S().Commands.size() ? S().Commands[(size_t)i].c_str() : nullptr;
}
EXPORT int FAKEVEXO_GetBPCount(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return (int)S().Bps.size();
}
EXPORT int FAKEVEXO_GetDataEventCount(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return (int)S().Events.size();
}
// Breakpoints: "VEXO_SetBPEx_64" when set is the answer of every set (0
// refuses); otherwise each set gets a new handle.
EXPORT int VEXO_FindBP(uint32_t a) {
  REC("VEXO_FindBP", a);
  std::lock_guard<std::mutex> g(S().Mu);
  // Compares only the low 32 bits of the stored address and returns the lowest matching handle. 0
  // means none, since handles start at 1.
  for (const auto& b : S().Bps)
    if ((uint32_t)b.second == a) return (int)b.first;
  return 0;
}
EXPORT int VEXO_ClrBPEx(uint32_t h) {
  REC("VEXO_ClrBPEx", h);
  // A scripted answer returns before anything is removed, so the breakpoint stays in the count, as
  // after a refused clear.
  if (Has("VEXO_ClrBPEx")) return (int)Num("VEXO_ClrBPEx");
  std::lock_guard<std::mutex> g(S().Mu);
  if (h == 0xFFFFFFFFu)
    S().Bps.clear();
  else
    S().Bps.erase(h);
  return 0;
}
// The implementation flags come from "BPImpFlags".
EXPORT int VEXO_GetBPInfoEx(int index, VEXO_BP_INFO* info) {
  REC("VEXO_GetBPInfoEx", ToU64(index), ToU64(info));
  // Fetched before the lock, because Num takes the same mutex.
  const long long f = Num("BPImpFlags");
  std::lock_guard<std::mutex> g(S().Mu);
  // With index -1 the caller names the breakpoint through info->Handle. An unknown handle leaves
  // the record untouched; the return value is the number of breakpoints either way.
  if (info && index == -1 && S().Bps.count(info->Handle)) {
    info->ImpFlags = (uint32_t)f;
    info->Addr = (uint32_t)S().Bps[info->Handle];
  }
  return (int)S().Bps.size();
}
// Data events: "SetDataEventResult" when set refuses (its value is returned).
EXPORT int VEXO_SetDataEvent(VEXO_DATA_EVENT* e, uint32_t* handle) {
  REC("VEXO_SetDataEvent", ToU64(e), ToU64(handle));
  if (Has("SetDataEventResult")) return (int)Num("SetDataEventResult");
  std::lock_guard<std::mutex> g(S().Mu);
  // The offset keeps data event handles apart from breakpoint handles, so one passed to the wrong
  // clear function matches nothing unless a great many have been handed out.
  const uint32_t h = 0x10000 + S().NextHandle++;
  S().Events[h] = e ? *e : VEXO_DATA_EVENT{};
  if (handle) *handle = h;
  return 0;
}
// Index -1: the number of data events; index i: event i as a probe reports
// it, the address mask widened to the access size.
EXPORT int VEXO_GetWPInfoEx(int index, VEXO_WP_INFO* info) {
  REC("VEXO_GetWPInfoEx", ToU64(index), ToU64(info));
  std::lock_guard<std::mutex> g(S().Mu);
  if (index < 0) return (int)S().Events.size();
  if (!info || index >= (int)S().Events.size()) return -1;
  auto it = S().Events.begin();
  // The map is ordered by handle and handles only grow between resets, so index 0 is the oldest
  // event still set. Clearing an event moves the later ones down by one.
  std::advance(it, index);
  const VEXO_DATA_EVENT& e = it->second;
  info->Handle = it->first;
  info->Addr = e.Addr;
  const uint32_t size = e.Access & VEXO_DE_ACC_SIZE_MASK;
  // A size value of 2 sets address bit 0 and 4 sets bits 0 and 1: an event set with AddrMask 0x0C
  // and size value 4 is reported with 0x0F. Code that compares masks must expect this wider one.
  info->AddrMask = e.AddrMask | (size == 2 ? 1u : size == 4 ? 3u : 0u);
  info->Data = e.Data;
  info->DataMask = e.DataMask;
  info->Access = e.Access;
  info->AccessMask = e.AccessMask;
  return 0;
}
// Trace events: command 0 sets one ("STRACE_SetResult" when set is the
// answer), 1 clears the one whose handle the argument points to, 2 all.
EXPORT int VEXO_STRACE_Control(uint32_t cmd, void* p) {
  REC("VEXO_STRACE_Control", cmd, ToU64(p));
  // Checked before the general script, so with both set command 0 answers "STRACE_SetResult" and
  // the other commands the general value. Neither path changes the stored events.
  if (cmd == 0 && Has("STRACE_SetResult")) return (int)Num("STRACE_SetResult");
  if (Has("VEXO_STRACE_Control")) return (int)Num("VEXO_STRACE_Control");
  std::lock_guard<std::mutex> g(S().Mu);
  if (cmd == 0) {
    const int h = (int)(0x20000 + S().NextHandle++);
    uint64_t a = 0;
    // The event's address is taken from the 8 bytes at offset 8 of the argument; a null argument
    // stores address 0.
    if (p) memcpy(&a, (const char*)p + 8, 8);
    S().TraceEvents[h] = a;
    return h;
  }
  if (cmd == 1) {
    int h = 0;
    if (p) memcpy(&h, p, sizeof h);
    // Clearing an unknown handle gives -1, unlike VEXO_ClrDataEvent, which returns 0 for it.
    return S().TraceEvents.erase(h) ? 0 : -1;
  }
  if (cmd == 2) S().TraceEvents.clear();
  return 0;
}
EXPORT int FAKEVEXO_GetTraceEventCount(void) {
  std::lock_guard<std::mutex> g(S().Mu);
  return (int)S().TraceEvents.size();
}
EXPORT int VEXO_ClrDataEvent(uint32_t h) {
  REC("VEXO_ClrDataEvent", h);
  std::lock_guard<std::mutex> g(S().Mu);
  if (h == 0xFFFFFFFFu)
    S().Events.clear();
  else
    S().Events.erase(h);
  return 0;
}
#ifndef FAKE_VEXO_MINIMAL
EXPORT int VEXO_ReadMemZonedEx(uint32_t addr, uint32_t n, void* data, uint32_t flags, const char* zone) {
  REC("VEXO_ReadMemZonedEx", addr, n, ToU64(data), flags, ToU64(zone));
  if (!data) return -1;
  for (uint32_t i = 0; i < n && i < 65536; i++) ((uint8_t*)data)[i] = (uint8_t)(addr + i);
  return (int)n;
}
EXPORT int VEXO_SetBPEx_64(uint64_t a0, uint32_t a1) {
  REC("VEXO_SetBPEx_64", a0, a1);
  // A scripted answer stores no breakpoint, so FAKEVEXO_GetBPCount does not rise even when the
  // answer looks like a handle.
  if (Has("VEXO_SetBPEx_64")) return (int)Num("VEXO_SetBPEx_64");
  std::lock_guard<std::mutex> g(S().Mu);
  const uint32_t h = S().NextHandle++;
  S().Bps[h] = a0;
  return (int)h;
}
#endif
EXPORT void VEXOARM_Core2CoreName(uint32_t core, char* buf, uint32_t size) {
  REC("VEXOARM_Core2CoreName", core, ToU64(buf), size);
  char name[32];
  snprintf(name, sizeof name, "Core%08X", core);
  CopyText(buf, size, name);
}
EXPORT void VEXO_GetFirmwareString(char* buf, int size) {
  REC("VEXO_GetFirmwareString", ToU64(buf), ToU64(size));
  std::string fw;
  {
    std::lock_guard<std::mutex> g(S().Mu);
    fw = S().Text["Firmware"];
  }
  // The size is checked as a signed number first, as a negative one would turn into a huge size_t
  // in the cast.
  if (size > 0) CopyText(buf, (size_t)size, fw);
}
EXPORT uint32_t VEXO_GetHardwareVersion(void) {
  REC("VEXO_GetHardwareVersion");
  return (uint32_t)Num("HWVersion");
}
EXPORT int VEXO_RAWTRACE_Control(uint32_t cmd, void* p) {
  REC("VEXO_RAWTRACE_Control", cmd, ToU64(p));
  if (cmd == 4 && p) *(uint32_t*)p = (uint32_t)Num("RawCaps");
  return 0;
}
EXPORT int VEXOARM_EMU_GetList(int hostIfs, VEXOARM_EMU_CONNECT_INFO* info, int max) {
  REC("VEXOARM_EMU_GetList", ToU64(hostIfs), ToU64(info), ToU64(max));
  std::lock_guard<std::mutex> g(S().Mu);
  // The full count is returned even if max is smaller or info is null, so a caller can ask for the
  // number first and then pass a large enough array.
  int count = (int)S().Num["ProbeCount"];
  for (int i = 0; info && i < count && i < max; i++) {
    auto it = S().Probes.find(i);
    VEXOARM_EMU_CONNECT_INFO& r = info[i];
    memset(&r, 'x', sizeof r);  // unterminated texts unless a probe is scripted
    if (it == S().Probes.end()) continue;
    r.SerialNumber = it->second.Serial;
    r.Connection = it->second.Connection;
    r.USBAddr = it->second.USBAddr;
    r.HWVersion = 0;
    CopyText(r.acProduct, sizeof r.acProduct, it->second.Product);
    CopyText(r.acFWString, sizeof r.acFWString, it->second.Firmware);
  }
  return count;
}
EXPORT int VEXOARM_EMU_SelectByUSBSN(uint32_t serial) {
  REC("VEXOARM_EMU_SelectByUSBSN", serial);
  return 0;
}
EXPORT int VEXOARM_SelectUSB(int port) {
  REC("VEXOARM_SelectUSB", ToU64(port));
  return (int)Num("SelectUSB");
}
EXPORT int VEXO_GetMemZones(VEXO_MEM_ZONE_INFO* zones, int max) {
  REC("VEXO_GetMemZones", ToU64(zones), ToU64(max));
  std::lock_guard<std::mutex> g(S().Mu);
  // The zone records point at these strings, so the copy has to outlive the call. It survives a
  // reset, but the next call replaces it.
  static std::vector<std::string> kept;
  kept = S().ZoneNames;
  for (int i = 0; zones && i < (int)kept.size() && i < max; i++) {
    memset(&zones[i], 0, sizeof zones[i]);
    zones[i].sName = kept[i].c_str();
  }
  // "ZoneCount" can claim a number other than the names held; the records filled still follow the
  // names and max.
  auto it = S().Num.find("ZoneCount");
  return it != S().Num.end() ? (int)it->second : (int)kept.size();
}
EXPORT int VEXO_DEVICE_GetIndex(const char* name) {
  REC("VEXO_DEVICE_GetIndex", ToU64(name));
  std::lock_guard<std::mutex> g(S().Mu);
  for (auto& d : S().Devices)
    if (name && d.second.Name == name) return d.first;
  return -1;
}
EXPORT int VEXO_DEVICE_GetInfo(int index, VEXOARM_DEVICE_INFO* info) {
  REC("VEXO_DEVICE_GetInfo", ToU64(index), ToU64(info));
  std::lock_guard<std::mutex> g(S().Mu);
  // Index -1 without a record asks for the number of devices. The same index with a record is an
  // ordinary lookup.
  if (index == -1 && !info) {
    auto it = S().Num.find("DeviceCount");
    return it != S().Num.end() ? (int)it->second : (int)S().Devices.size();
  }
  auto it = S().Devices.find(index);
  if (!info || it == S().Devices.end()) return -1;
  info->sName = it->second.Name.c_str();
  info->sManu = it->second.HasManu ? it->second.Manu.c_str() : nullptr;
  // Only banks that exist are written. The rest of the caller's record keeps what it held, so the
  // caller should clear it beforehand.
  for (size_t b = 0; b < it->second.Banks.size() && b < 16; b++) {
    const FakeBank& bank = it->second.Banks[b];
    VEXO_FLASH_BANK_INFO& out = info->aFlashBank[b];
    out.sBankName = bank.Name.c_str();
    out.sLoaderName = bank.Loaders.empty() ? nullptr : bank.Loaders[0].c_str();
    out.BaseAddr = bank.Addr;
    out.paBlocks = bank.Blocks.empty() ? nullptr : bank.Blocks.data();
    out.Size = 0;
    // Adds up the runs: 4 blocks of 0x4000 and 1 of 0x10000 give 0x20000. The closing zero entry
    // adds nothing, and a bank without a block list has size 0.
    for (const VEXO_FLASH_BLOCK_INFO& r : bank.Blocks) out.Size += r.NumBlocks * r.BlockSize;
  }
  info->Core = it->second.Core;
  info->RAMAddr = it->second.RamAddr;
  // The areas lie back to back, 0x1000 bytes each, so the third starts at 0x20002000. They do not
  // follow the RAMAddr reported above.
  for (unsigned k = 0; k < it->second.RamAreas && k < 32; k++) info->aRAMArea[k] = {0x20000000u + k * 0x1000u, 0x1000u};
  info->aFlashArea[0] = {0x08000000u, 0x10000u};
  return 0;
}
EXPORT const char* VEXO_DEVICE_GetLoaderName(int index, uint32_t bank, int loader) {
  REC("VEXO_DEVICE_GetLoaderName", ToU64(index), bank, ToU64(loader));
  std::lock_guard<std::mutex> g(S().Mu);
  auto it = S().Devices.find(index);
  if (it == S().Devices.end() || loader < 0) return nullptr;
  // The first bank at this base address decides; if it has too few loaders the answer is null and
  // no later bank is tried. That null is how a caller counting loaders up from 0 finds the end.
  for (const FakeBank& b : it->second.Banks)
    if (b.Addr == bank) return (size_t)loader < b.Loaders.size() ? b.Loaders[(size_t)loader].c_str() : nullptr;
  return nullptr;
}
EXPORT int VEXO_EMU_HasCapEx(int cap) {
  REC("VEXO_EMU_HasCapEx", ToU64(cap));
  return (int)Num("HasCap");
}
EXPORT int VEXO_POWERTRACE_Control(uint32_t cmd, void* in, void* out) {
  if (cmd == 5) {  // samples lost, asked after each read: kept apart from the control calls
    REC("PowerLostQuery", ToU64(out));
    if (!out) return -1;
    const uint64_t n = Has("PowerLost") ? (uint64_t)Num("PowerLost") : 0;
    memcpy(out, &n, sizeof n);
    return 0;
  }
  REC("VEXO_POWERTRACE_Control", cmd, ToU64(in), ToU64(out));
  if (cmd == 4 && out) {  // capabilities: record size, channel mask, flags
    uint32_t* caps = (uint32_t*)out;
    // The first word is left as the caller had it. The function then goes on to the last line, so
    // the return value is "PowerResult".
    caps[1] = Has("PowerChannels") ? (uint32_t)Num("PowerChannels") : 1u;
    caps[2] = (uint32_t)Num("PowerFlags");
  }
  if (cmd == 0 && in) {   // setup: the frequency at offset 8
    uint32_t freq;
    memcpy(&freq, (const uint8_t*)in + 8, 4);
    // Recorded again under a name of its own, so a test can read the frequency, which the recorded
    // pointers of the control call do not show. Unless "PowerSelect" is scripted, the frequency
    // asked for is echoed as the one selected.
    REC("PowerSetup", freq);
    return Has("PowerSelect") ? (int)Num("PowerSelect") : (int)freq;
  }
  if (cmd == 2) {
    // Sleeps without the mutex, so other threads can keep calling while a stop takes its time.
    if (Has("PowerStopMs")) std::this_thread::sleep_for(std::chrono::milliseconds(Num("PowerStopMs")));
    return (int)Num("PowerHeld");
  }
  if (cmd == 1 && Has("PowerStartResult")) return (int)Num("PowerStartResult");
  return (int)Num("PowerResult");
}

// ---- Recording entry points: they answer the number scripted under their
// own name (0 when none) ------------------------------------------------------------

#define FAKE_R(Ret, Name, Params, ...)    \
  EXPORT Ret Name Params {                \
    REC(#Name, __VA_ARGS__);              \
    return (Ret)Num(#Name);               \
  }
// Params is written with its own parentheses, so the commas inside it do not split the macro's
// arguments.
#define FAKE_V(Name, Params, ...) \
  EXPORT void Name Params { REC(#Name, __VA_ARGS__); }

// In this table signed integers and pointers go through ToU64 and unsigned ones are passed as they
// are. An empty last argument records an empty list. The bodies write nothing through their
// pointer parameters: a register read scripted as successful leaves the caller's buffers
// unchanged.
FAKE_V(VEXOARM_SetCoreIndex, (uint32_t a), a)
FAKE_R(int, VEXOARM_SWO_DisableTarget, (uint32_t a), a)
FAKE_R(int, VEXOARM_SWO_EnableTarget, (uint32_t a, uint32_t b, int c, uint32_t d), a, b, ToU64(c), d)
// "SpeedsAnswer": the number of speeds claimed (at most the buffer is filled).
EXPORT int VEXOARM_SWO_GetCompatibleSpeeds(uint32_t a, uint32_t b, uint32_t* c, uint32_t d) {
  REC("VEXOARM_SWO_GetCompatibleSpeeds", a, b, ToU64(c), d);
  const long long n = Num("SpeedsAnswer");
  // The speeds are a divided by 2, 3, 4 and so on: 72000000 gives 36000000, 24000000 and 18000000.
  for (uint32_t i = 0; c && i < d && i < (uint32_t)n; i++) c[i] = a / (i + 2);
  return (int)n;
}
// "SWOAnswer": the byte count claimed (at most the buffer is filled).
EXPORT int VEXOARM_SWO_ReadStimulus(int a, uint8_t* b, uint32_t c) {
  REC("VEXOARM_SWO_ReadStimulus", ToU64(a), ToU64(b), c);
  const long long n = Num("SWOAnswer");
  // Fills in the letters A to Z over and over, so byte 26 is 'A' again and a gap or a shift in the
  // data shows.
  for (uint32_t i = 0; b && i < c && i < (uint32_t)n; i++) b[i] = (uint8_t)('A' + i % 26);
  return (int)n;
}
FAKE_R(int, VEXO_SelectIP, (const char* a, int b), ToU64(a), ToU64(b))
FAKE_R(int, VEXO_TIF_Select, (int a), ToU64(a))
FAKE_V(VEXO_SetSpeed, (uint32_t a), a)
FAKE_R(int, VEXO_ConfigJTAG, (int a, int b), ToU64(a), ToU64(b))
FAKE_R(int, VEXO_SetEndian, (int a), ToU64(a))
FAKE_R(int, VEXO_GetDebugInfo, (uint32_t a, uint32_t* b), a, ToU64(b))
FAKE_R(int, VEXO_MeasureCPUSpeedEx, (uint32_t a, int b, int c), a, ToU64(b), ToU64(c))
FAKE_V(VEXO_EnableLog, (VEXO_LOG_FUNC * a), ToU64(a))
FAKE_V(VEXO_SetLogFile, (const char* a), ToU64(a))
FAKE_V(VEXO_SetErrorOutHandler, (VEXO_LOG_FUNC * a), ToU64(a))
FAKE_V(VEXO_SetWarnOutHandler, (VEXO_LOG_FUNC * a), ToU64(a))
FAKE_R(int, VEXO_Reset, (void), )
FAKE_V(VEXO_EnableSoftBPs, (char a), ToU64(a))
FAKE_R(int, VEXO_WriteVectorCatch, (uint32_t a), a)
FAKE_R(uint32_t, VEXO_ReadReg, (uint32_t a), a)
FAKE_R(int, VEXO_ReadRegs, (const uint32_t* a, uint32_t* b, uint8_t* c, uint32_t d), ToU64(a), ToU64(b), ToU64(c), d)
FAKE_R(int, VEXO_ReadRegs_64, (const uint32_t* a, uint64_t* b, uint8_t* c, uint32_t d), ToU64(a), ToU64(b), ToU64(c), d)
FAKE_R(int, VEXO_WriteRegs, (const uint32_t* a, const uint32_t* b, uint8_t* c, uint32_t d), ToU64(a), ToU64(b), ToU64(c), d)
FAKE_R(int, VEXO_WriteRegs_64, (const uint32_t* a, const uint64_t* b, uint8_t* c, uint32_t d), ToU64(a), ToU64(b), ToU64(c), d)
FAKE_R(int, VEXO_ReadSystemReg, (uint32_t a, uint64_t* b), a, ToU64(b))
FAKE_R(int, VEXO_WriteSystemReg, (uint32_t a, uint64_t b), a, b)
FAKE_R(uint32_t, VEXO_ReadICEReg, (int a), ToU64(a))
FAKE_V(VEXO_WriteICEReg, (int a, uint32_t b, int c), ToU64(a), b, ToU64(c))
FAKE_R(int, VEXO_CP15_ReadEx, (uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint32_t* e), a, b, c, d, ToU64(e))
FAKE_R(int, VEXO_CP15_WriteEx, (uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint32_t e), a, b, c, d, e)
FAKE_R(int, VEXO_ReadMemEx_64, (uint64_t a, uint32_t b, void* c, uint32_t d), a, b, ToU64(c), d)
FAKE_R(int, VEXO_ReadMemU8_64, (uint64_t a, uint32_t b, uint8_t* c, uint8_t* d), a, b, ToU64(c), ToU64(d))
FAKE_R(int, VEXO_ReadMemU16_64, (uint64_t a, uint32_t b, uint16_t* c, uint8_t* d), a, b, ToU64(c), ToU64(d))
FAKE_R(int, VEXO_ReadMemU32_64, (uint64_t a, uint32_t b, uint32_t* c, uint8_t* d), a, b, ToU64(c), ToU64(d))
FAKE_R(int, VEXO_ReadMemU64_64, (uint64_t a, uint32_t b, uint64_t* c, uint8_t* d), a, b, ToU64(c), ToU64(d))
FAKE_R(int, VEXO_ReadMemZonedEx_64, (uint64_t a, uint32_t b, void* c, uint32_t d, const char* e), a, b, ToU64(c), d, ToU64(e))
FAKE_R(int, VEXO_ReadMemZonedU16, (uint32_t a, uint32_t b, uint16_t* c, uint8_t* d, const char* e), a, b, ToU64(c), ToU64(d), ToU64(e))
FAKE_R(int, VEXO_ReadMemZonedU16_64, (uint64_t a, uint32_t b, uint16_t* c, uint8_t* d, const char* e), a, b, ToU64(c), ToU64(d), ToU64(e))
FAKE_R(int, VEXO_ReadMemZonedU32, (uint32_t a, uint32_t b, uint32_t* c, uint8_t* d, const char* e), a, b, ToU64(c), ToU64(d), ToU64(e))
FAKE_R(int, VEXO_ReadMemZonedU32_64, (uint64_t a, uint32_t b, uint32_t* c, uint8_t* d, const char* e), a, b, ToU64(c), ToU64(d), ToU64(e))
// Block writes take every byte unless "VEXO_WriteMemEx" scripts the answer.
EXPORT int VEXO_WriteMemEx(uint32_t a, uint32_t b, const void* c, uint32_t d) {
  REC("VEXO_WriteMemEx", a, b, ToU64(c), d);
  return Has("VEXO_WriteMemEx") ? (int)Num("VEXO_WriteMemEx") : (int)b;
}
// These variants answer 0 unless scripted, not the byte count that VEXO_WriteMemEx gives by
// default.
FAKE_R(int, VEXO_WriteMemEx_64, (uint64_t a, uint32_t b, const void* c, uint32_t d), a, b, ToU64(c), d)
FAKE_R(int, VEXO_WriteMemZonedEx, (uint32_t a, uint32_t b, const void* c, uint32_t d, const char* e), a, b, ToU64(c), d, ToU64(e))
FAKE_R(int, VEXO_WriteMemZonedEx_64, (uint64_t a, uint32_t b, const void* c, uint32_t d, const char* e), a, b, ToU64(c), d, ToU64(e))
FAKE_R(int, VEXO_WriteU8, (uint32_t a, uint8_t b), a, b)
FAKE_R(int, VEXO_WriteU8_64, (uint64_t a, uint8_t b), a, b)
FAKE_R(int, VEXO_WriteU16, (uint32_t a, uint16_t b), a, b)
FAKE_R(int, VEXO_WriteU16_64, (uint64_t a, uint16_t b), a, b)
FAKE_R(int, VEXO_WriteU32, (uint32_t a, uint32_t b), a, b)
FAKE_R(int, VEXO_WriteU32_64, (uint64_t a, uint32_t b), a, b)
FAKE_R(int, VEXO_WriteU64, (uint32_t a, uint64_t b), a, b)
FAKE_R(int, VEXO_WriteU64_64, (uint64_t a, uint64_t b), a, b)
FAKE_R(int, VEXO_WriteZonedU16, (uint32_t a, uint16_t b, const char* c), a, b, ToU64(c))
FAKE_R(int, VEXO_WriteZonedU16_64, (uint64_t a, uint16_t b, const char* c), a, b, ToU64(c))
FAKE_R(int, VEXO_WriteZonedU32, (uint32_t a, uint32_t b, const char* c), a, b, ToU64(c))
FAKE_R(int, VEXO_WriteZonedU32_64, (uint64_t a, uint32_t b, const char* c), a, b, ToU64(c))
FAKE_R(int, VEXO_BeginDownload, (uint32_t a), a)
FAKE_R(int, VEXO_EndDownload, (void), )
FAKE_R(int, VEXO_EraseChip, (void), )
FAKE_R(int, VEXO_STRACE_Config, (const char* a), ToU64(a))
FAKE_R(int, VEXO_STRACE_Start, (void), )
FAKE_R(int, VEXO_STRACE_Stop, (void), )
FAKE_R(int, VEXO_STRACE_Read, (uint32_t* a, uint32_t b), ToU64(a), b)
FAKE_R(int, VEXO_STRACE_ReadEx, (uint32_t* a, uint32_t b, VEXO_STRACE_TIMESTAMP_INFO* c, int* d, uint32_t e), ToU64(a), b, ToU64(c), ToU64(d), e)
// Every item asked for, numbered from 1.
EXPORT int VEXO_STRACE_GetInstStats(void* a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  REC("VEXO_STRACE_GetInstStats", ToU64(a), b, c, d, e);
  if (Has("VEXO_STRACE_GetInstStats")) return (int)Num("VEXO_STRACE_GetInstStats");
  // The buffer is filled as 64-bit items, so it needs 8 bytes for each of the c items: with c at 3
  // it holds 1, 2 and 3.
  for (uint32_t i = 0; a && i < c; i++) ((uint64_t*)a)[i] = i + 1;
  return (int)c;
}
FAKE_R(int, VEXO_SWO_Control, (uint32_t a, void* b), a, ToU64(b))
FAKE_R(int, VEXO_HSS_Start, (VEXO_HSS_MEM_BLOCK_DESC * a, int b, int c, int d), ToU64(a), ToU64(b), ToU64(c), ToU64(d))
FAKE_R(int, VEXO_HSS_Stop, (void), )
// A queued answer fills the buffer (cut to its size) and returns what it
// holds; without one the read returns its "VEXO_HSS_Read" count.
static int _FakeSampleRead(int which, void* a, uint32_t bytes) {
  std::vector<uint8_t> next;
  {
    std::lock_guard<std::mutex> g(S().Mu);
    // This value marks an empty queue. It has to differ from 0, which is a valid result when an
    // empty answer was queued.
    if (S().Samples[which].empty()) return -0x7FFFFFFF;
    // The answer is taken off the queue whole. What does not fit the caller's buffer is dropped,
    // not kept for the next read.
    next = std::move(S().Samples[which].front());
    S().Samples[which].pop_front();
  }
  const uint32_t n = (uint32_t)std::min<size_t>(next.size(), bytes);
  if (a && n) memcpy(a, next.data(), n);
  return (int)n;
}
EXPORT int VEXO_HSS_Read(void* a, uint32_t b) {
  REC("VEXO_HSS_Read", ToU64(a), b);
  const int r = _FakeSampleRead(0, a, b);
  return r != -0x7FFFFFFF ? r : (int)Num("VEXO_HSS_Read");
}
EXPORT int VEXO_POWERTRACE_Read(void* a, uint32_t b) {
  REC("VEXO_POWERTRACE_Read", ToU64(a), b);
  // Here b counts items of 8 bytes. Above 0x1FFFFFFF the product would overflow 32 bits, so it is
  // held at 0xFFFFFFF8, the largest multiple of 8. The result is turned back into whole items: 20
  // queued bytes count as 2.
  const int r = _FakeSampleRead(1, a, b > 0x1FFFFFFFu ? 0xFFFFFFF8u : b * 8);
  return r != -0x7FFFFFFF ? r / 8 : (int)Num("VEXO_POWERTRACE_Read");
}
FAKE_R(int, VEXO_QVTERMINAL_Control, (uint32_t a, void* b), a, ToU64(b))
FAKE_R(int, VEXO_QVTERMINAL_Read, (uint32_t a, char* b, uint32_t c), a, ToU64(b), c)
FAKE_R(int, VEXO_QVTERMINAL_Write, (uint32_t a, const char* b, uint32_t c), a, ToU64(b), c)

EXPORT void FAKEVEXO_QueueSamples(int which, const void* data, unsigned bytes) {
  if (which != 0 && which != 1) return;
  std::lock_guard<std::mutex> g(S().Mu);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller may reuse its buffer. Null data queues an empty answer,
  // which makes one read return 0 instead of its scripted count.
  S().Samples[which].emplace_back(p, p + (p ? bytes : 0));
}
