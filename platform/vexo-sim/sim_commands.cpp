/* sim_commands.cpp - the command texts of VEXO_ExecCommand.
 *
 * Forms: "Name", "Name=Value", "Name = Value" or "Name Arguments". Names are
 * not case-sensitive. An unknown name or a bad value gives an error text. */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim_lib.h"

static std::string _Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

static std::string _Lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

static std::string _Unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Parses an unsigned number with C prefixes (0x, 0); the whole text must be
// used, apart from a unit K or M (times 1024) where units are allowed.
static bool _ParseU64(const std::string& s, uint64_t& v, bool allowUnit = false) {
  std::string t = _Trim(s);
  if (t.empty() || t[0] == '-') return false;
  uint64_t unit = 1;
  if (allowUnit && t.size() > 1 && !(t.size() > 2 && (t[1] == 'x' || t[1] == 'X'))) {
    char u = (char)std::toupper((unsigned char)t.back());
    if (u == 'K' || u == 'M') {
      unit = u == 'K' ? 1024 : 1024 * 1024;
      t.pop_back();
    }
  }
  errno = 0;
  char* end = nullptr;
  v = strtoull(t.c_str(), &end, 0);
  if (errno != 0 || !end || *end != 0 || v > ~0ull / unit) return false;
  v *= unit;
  return true;
}

static std::string _Hex(uint64_t v) {
  char t[24];
  snprintf(t, sizeof(t), "%llX", (unsigned long long)v);
  return t;
}

static bool _ParseBool(const std::string& s, bool& b) {
  uint64_t v;
  if (s.empty()) {
    b = true;  // a bare option switches it on
    return true;
  }
  if (!_ParseU64(s, v) || v > 1) return false;
  b = v != 0;
  return true;
}

static std::vector<std::string> _Split(const std::string& s, char sep) {
  std::vector<std::string> r;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    r.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return r;
}

static std::vector<std::string> _Words(const std::string& s) {
  std::vector<std::string> r;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) r.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) r.push_back(w);
  return r;
}

static int _Fail(std::string& err, const std::string& text) {
  err = text;
  return -1;
}

// Script files are read whole, from regular files of at most this size:
// a device or a pipe would never end, a huge file would fill the memory.
static const off_t SCRIPT_MAX_BYTES = 1 << 20;

static bool _ReadScript(const std::string& path, std::string& text, std::string& err) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = "Could not open script file \"" + path + "\": " + strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = false;
  if (fstat(fd, &st) != 0) {
    err = "Could not open script file \"" + path + "\": " + strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    err = "Script file \"" + path + "\" is not a regular file";
  } else if (st.st_size > SCRIPT_MAX_BYTES) {
    err = "Script file \"" + path + "\" is larger than 1 MiB";
  } else {
    // Read no more than the cap even if the file grows meanwhile.
    text.clear();
    char buf[65536];
    ok = true;
    for (;;) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = "Could not read script file \"" + path + "\": " + strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      text.append(buf, (size_t)n);
      if ((off_t)text.size() > SCRIPT_MAX_BYTES) {
        err = "Script file \"" + path + "\" is larger than 1 MiB";
        ok = false;
        break;
      }
    }
  }
  close(fd);
  return ok;
}

static int _RunScript(const std::string& path, std::string& err, int depth) {
  std::string text, e0;
  if (!_ReadScript(path, text, e0)) return _Fail(err, e0);
  std::istringstream f(text);
  std::string line;
  int no = 0;
  while (std::getline(f, line)) {
    no++;
    std::string t = _Trim(line);
    if (t.empty() || t[0] == '#' || t.compare(0, 2, "//") == 0) continue;
    if (depth > 4) return _Fail(err, "Script files nested too deeply");
    std::string e;
    if (CMD_Exec(t.c_str(), e) != 0) return _Fail(err, "Script \"" + path + "\" line " + std::to_string(no) + ": " + e);
  }
  return 0;
}

// Checks a loader selection against a device; the name becomes the
// device's own spelling.
static bool _CheckLoader(const SIM_DEVICE* d, uint64_t bankAddr, std::string& loader, std::string& err) {
  for (const SIM_BANK& b : d->Banks) {
    if (!b.Name || b.Addr != bankAddr) continue;
    for (int i = 0; i < 4 && b.Loaders[i]; i++) {
      if (_Lower(b.Loaders[i]) == _Lower(loader)) {
        loader = b.Loaders[i];
        return true;
      }
    }
    err = "Unknown flash loader \"" + loader + "\" for the bank at 0x" + _Hex(bankAddr);
    return false;
  }
  err = "No flash bank at 0x" + _Hex(bankAddr);
  return false;
}

void CMD_CheckLoaderSelections(const SIM_DEVICE* d) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  for (auto it = L.LoaderSel.begin(); it != L.LoaderSel.end();) {
    std::string e;
    if (d && _CheckLoader(d, it->first, it->second, e)) {
      ++it;
    } else {
      SIMLIB_Log(1, "%s; the default loader is used", e.c_str());
      it = L.LoaderSel.erase(it);
    }
  }
}

std::string CMD_LoaderOfBank(uint64_t bankAddr) {
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);
  auto it = L.LoaderSel.find(bankAddr);
  if (it != L.LoaderSel.end()) return it->second;
  const SIM_DEVICE* d = DEVDB_Get(L.DeviceIndex);
  for (int i = 0; d && i < 2; i++) {
    if (d->Banks[i].Name && d->Banks[i].Addr == bankAddr) return d->Banks[i].Loaders[0];
  }
  return "Default";
}

static int _ScriptDepth = 0;

int CMD_Exec(const char* cmd, std::string& err) {
  err.clear();
  if (!cmd) return _Fail(err, "No command given");
  std::string text = _Trim(cmd);
  if (text.empty()) return _Fail(err, "No command given");
  if (text.size() > 4096) return _Fail(err, "Command too long");
  size_t nameEnd = text.find_first_of(" \t=");
  std::string name = _Lower(text.substr(0, nameEnd));
  std::string rest = nameEnd == std::string::npos ? std::string() : _Trim(text.substr(nameEnd));
  bool hasEq = !rest.empty() && rest[0] == '=';
  std::string value = hasEq ? _Trim(rest.substr(1)) : rest;
  SIM_LIB& L = SIMLIB_Get();
  std::lock_guard<std::recursive_mutex> g(L.Mu);

  if (name == "device") {
    std::string dev = _Unquote(value);
    int idx = DEVDB_Find(dev.c_str());
    if (idx < 0) return _Fail(err, "Unknown device \"" + dev + "\"");
    if (L.Connected && L.Machine && L.Machine->Device() != DEVDB_Get(idx)) {
      return _Fail(err, "Device cannot be changed while connected");
    }
    L.DeviceIndex = idx;
    SIMLIB_Log(0, "Device \"%s\" selected.", DEVDB_Get(idx)->Name);
    CMD_CheckLoaderSelections(DEVDB_Get(idx));
    return 0;
  }
  if (name == "scriptfile") {
    std::string path = _Unquote(value);
    if (path.empty()) return _Fail(err, "No script file given");
    _ScriptDepth++;
    int r = _RunScript(path, err, _ScriptDepth);
    _ScriptDepth--;
    return r;
  }
  // Options that only change how a real probe behaves on the host side.
  static const char* const flags[] = {"HideDeviceSelection", "DisableAutoUpdateFW", "SuppressControlPanel",
                                      "SuppressBGThread", "SuppressEmuUSBDialog", "SetSkipInitECCRAMOnConnect"};
  for (const char* f : flags) {
    if (name == _Lower(f)) {
      bool b;
      if (!_ParseBool(value, b)) return _Fail(err, "Invalid value \"" + value + "\" for " + name);
      return 0;
    }
  }
  if (name == "forceattachtarget") {
    bool b;
    if (!_ParseBool(value, b)) return _Fail(err, "Invalid value \"" + value + "\" for ForceAttachTarget");
    L.ForceAttach = b;
    return 0;
  }
  if (name == "supplypower") {
    bool b;
    if (!_ParseBool(value, b)) return _Fail(err, "Invalid value \"" + value + "\" for SupplyPower");
    L.SupplyPower = b;
    L.Capture.SetSupplyPower(b);
    return 0;
  }
  if (name == "powertracebuffersize") {
    // Samples the power buffer holds, 1 to the default; the smallest shows
    // within a few reads what a reader that falls behind loses.
    uint64_t v;
    if (!_ParseU64(value, v) || v == 0 || v > VEXO_SIM_POWER_BUFFER_SAMPLES)
      return _Fail(err, "Invalid value \"" + value + "\" for PowerTraceBufferSize");
    L.Capture.SetPowerCapacity(v);
    return 0;
  }
  if (name == "enablebma") {
    // Switches background memory access, so both access paths can be tried.
    bool b;
    if (!_ParseBool(value, b)) return _Fail(err, "Invalid value \"" + value + "\" for EnableBMA");
    L.Bma = b;
    return 0;
  }
  if (name == "selecttracesource" || name == "trace_setenabletimestamps" || name == "portwidth") {
    uint64_t v;
    if (!_ParseU64(value, v)) return _Fail(err, "Invalid value \"" + value + "\" for " + name);
    if (name == "selecttracesource") {
      if (v > 3) return _Fail(err, "Unknown trace source " + value);
      L.TraceSource = (int)v;
    } else if (name == "portwidth") {
      if (v != 1 && v != 2 && v != 4) return _Fail(err, "Invalid trace port width " + value);
      L.TracePortWidth = (int)v;
    } else {
      L.TraceTimestamps = v != 0;
    }
    return 0;
  }
  if (name == "tracesampleadjust") {
    // "TD = 2000" or "TD0 = 2000 TD1 = 1500 ...": delays in ps, kept as given.
    std::string r;
    for (char c : value) {
      if (c != '=') r += c;
      else r += ' ';
    }
    std::vector<std::string> w = _Words(r);
    if (w.empty() || w.size() % 2) return _Fail(err, "Invalid TraceSampleAdjust arguments");
    for (size_t i = 0; i < w.size(); i += 2) {
      std::string k = _Lower(w[i]);
      if (k != "td" && k != "td0" && k != "td1" && k != "td2" && k != "td3") {
        return _Fail(err, "Unknown trace data line \"" + w[i] + "\"");
      }
      char* end = nullptr;
      strtol(w[i + 1].c_str(), &end, 10);
      if (!end || *end) return _Fail(err, "Invalid delay \"" + w[i + 1] + "\"");
    }
    return 0;
  }
  if (name == "setqvtaddr") {
    uint64_t a;
    if (!_ParseU64(value, a)) return _Fail(err, "Invalid QVT control block address \"" + value + "\"");
    L.Capture.QvtSetAddr(a);
    return 0;
  }
  if (name == "setqvtsearchranges") {
    std::vector<SIM_RANGE> ranges;
    if (value.empty()) {  // no ranges: search the device's RAM again
      L.Capture.QvtSetRanges(ranges);
      return 0;
    }
    for (const std::string& part : _Split(value, ',')) {
      std::vector<std::string> w = _Words(part);
      uint64_t a, s;
      if (w.size() != 2 || !_ParseU64(w[0], a) || !_ParseU64(w[1], s) || s == 0) {
        return _Fail(err, "Invalid QVT search range \"" + _Trim(part) + "\"");
      }
      ranges.push_back({a, s});
    }
    L.Capture.QvtSetRanges(ranges);
    return 0;
  }
  if (name == "readintotracecache") {
    std::vector<std::string> w = _Words(value);
    uint64_t a, s;
    if (w.size() != 2 || !_ParseU64(w[0], a) || !_ParseU64(w[1], s)) {
      return _Fail(err, "Invalid ReadIntoTraceCache arguments");
    }
    return 0;  // code is read from target memory directly; nothing to cache
  }
  if (name == "device_selectloader") {
    // "DEVICE_SelectLoader BankAddr=0x0 Loader=Fast". The loader name is the
    // rest of the text, so it may hold blanks.
    std::string bank, loader;
    std::string lower = _Lower(value);
    size_t b = lower.find("bankaddr="), l = lower.find("loader=");
    if (b == std::string::npos || l == std::string::npos || l < b) {
      return _Fail(err, "Invalid DEVICE_SelectLoader arguments \"" + value + "\"");
    }
    bank = _Trim(value.substr(b + 9, l - b - 9));
    loader = _Unquote(_Trim(value.substr(l + 7)));
    uint64_t addr;
    if (!_ParseU64(bank, addr, true)) return _Fail(err, "Invalid flash bank address \"" + bank + "\"");
    if (loader.empty()) return _Fail(err, "No flash loader given");
    // The debugger selects loaders before it names the device, which may
    // still be the one of the last session: until the connection stands, a
    // selection is kept as given and checked when the device is chosen.
    if (L.Connected && L.Machine && !_CheckLoader(L.Machine->Device(), addr, loader, err)) return -1;
    L.LoaderSel[addr] = loader;
    return 0;
  }
  return _Fail(err, "Unknown command \"" + text.substr(0, nameEnd) + "\"");
}
