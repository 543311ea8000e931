/* sim_commands.cpp - the command texts of VEXO_ExecCommand.
 *
 * Forms: "Name", "Name=Value", "Name = Value" or "Name Arguments". Names are
 * not case-sensitive. An unknown name or a bad value gives an error text. */
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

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

// Parses an unsigned number with C prefixes (0x, 0); the whole text must be used.
static bool _ParseU64(const std::string& s, uint64_t& v) {
  std::string t = _Trim(s);
  if (t.empty() || t[0] == '-') return false;
  errno = 0;
  char* end = nullptr;
  v = strtoull(t.c_str(), &end, 0);
  return errno == 0 && end && *end == 0;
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

static int _RunScript(const std::string& path, std::string& err, int depth) {
  std::ifstream f(path);
  if (!f) return _Fail(err, "Could not open script file \"" + path + "\"");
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
    // "DEVICE_SelectLoader BankAddr=0x0 Loader=Fast"
    std::string bank, loader;
    for (const std::string& w : _Words(value)) {
      size_t eq = w.find('=');
      std::string k = _Lower(w.substr(0, eq));
      std::string v = eq == std::string::npos ? std::string() : _Unquote(w.substr(eq + 1));
      if (k == "bankaddr") bank = v;
      else if (k == "loader") loader = v;
      else return _Fail(err, "Unknown DEVICE_SelectLoader argument \"" + w + "\"");
    }
    uint64_t addr;
    if (!_ParseU64(bank, addr)) return _Fail(err, "Invalid flash bank address \"" + bank + "\"");
    int dev = L.DeviceIndex;
    if (dev < 0) return _Fail(err, "No device selected");
    const SIM_DEVICE* d = DEVDB_Get(dev);
    for (int b = 0; b < 2; b++) {
      if (!d->Banks[b].Name || d->Banks[b].Addr != addr) continue;
      for (int i = 0; i < 4 && d->Banks[b].Loaders[i]; i++) {
        if (_Lower(d->Banks[b].Loaders[i]) == _Lower(loader)) {
          L.LoaderSel[b] = d->Banks[b].Loaders[i];
          return 0;
        }
      }
      return _Fail(err, "Unknown flash loader \"" + loader + "\"");
    }
    return _Fail(err, "No flash bank at " + bank);
  }
  return _Fail(err, "Unknown command \"" + text.substr(0, nameEnd) + "\"");
}
