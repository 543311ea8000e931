// probelib.cpp: finding, loading and resolving the probe library
// (dlopen/dlsym), with its two failure texts reported once each.
#include "device/probelib.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/app/log.h"
#include "foundation/os/invariants.h"

namespace VexoLib {
// Finds the probe library on disk, loads it once and resolves its functions by name as they are
// first called. An entry object calls PROBELIB_Resolve, which answers from the object's cache or
// goes through PROBELIB_GetProc to PROBELIB_Load and dlsym. The mutex in BindingState guards the
// loading state and the list of filled caches, while cached calls take no lock. This macro defines
// one entry object per listed name, with the signature taken by decltype from the API header, so
// the program needs no link-time reference to the library.
#define PROBELIB_ENTRY(name) PROBELIB_ENTRY_T<decltype(::name)> name(#name);
#include "device/probelibentries.h"
#undef PROBELIB_ENTRY
}  // namespace VexoLib

namespace {

enum { PATH_SIZE = 4096 };
const char* const ERROR_TITLE = "Vexo Error";
// The second install-path key: the maker's production programmer beside the
// probe library under the same parent.
const char* const SECOND_PRODUCT_KEY = "Vexo Flash Programmer";

struct BindingState {
  std::mutex Mu;                           // guards everything below
  void* Handle = nullptr;                  // loaded library, never unloaded in the program
  std::vector<std::atomic<void*>*> Caches; // entry caches that hold an address
  std::set<std::string> Reported;          // names and the load failure already reported
  bool OwnDirSet = false;                  // test seam: stand-in for the program folder
  std::string OwnDir;
  PROBELIB_SERVICES Services{};
};

// Built on first use, so an entry point called from another file's static initialiser still finds
// a constructed state.
BindingState& _S() {
  static BindingState s;
  return s;
}

// Copy of BindingState::Handle that can be read without Mu; both are changed together while Mu is
// held.
std::atomic<void*> _handle{nullptr};

// Logs a text and hands it to the GUI box once per key. Caller holds Mu.
void _ReportOnce(const std::string& key, const char* text) {
  BindingState& s = _S();
  ZELTA_ASSERT_LOCKED(s.Mu);
  if (!s.Reported.insert(key).second) return;
  LOG_Write(text, MSG_SRC_VXO | MSG_TO_STDOUT | MSG_TO_LOGFILE | MSG_ERROR);
  // Runs with Mu held, so the callback must not load the library or resolve an uncached entry: the
  // mutex is not recursive.
  if (s.Services.showError) s.Services.showError(ERROR_TITLE, text);
}

void* _TryLoad(const char* referencePath) {
  char path[PATH_SIZE];
  PROBELIB_BuildLibPath(referencePath, path, sizeof path);
  // RTLD_NOW makes a library with unresolved symbols fail here, so the search moves on to the next
  // place. RTLD_LOCAL keeps its symbols out of global lookup.
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

std::string _OwnModulePath() {
  Dl_info info{};
  // Looks up the module that contains this very function, which may be a shared library rather
  // than the executable. Symbolic links are then resolved, so the search happens beside the real
  // file.
  if (dladdr(reinterpret_cast<void*>(&PROBELIB_Load), &info) && info.dli_fname && info.dli_fname[0]) {
    char real[PATH_MAX];
    if (realpath(info.dli_fname, real)) return real;
    return info.dli_fname;
  }
  return std::string();
}

std::string _ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator; the byte held back leaves room for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = 0;
  return buf;
}

std::string _InstallPath(QSettings::Scope scope) {
  for (const char* product : {"Vexo", SECOND_PRODUCT_KEY}) {
    QSettings settings(QSettings::NativeFormat, scope, "MARVEK", product);
    settings.setFallbacksEnabled(false);  // the user scope must not answer for the system
    if (settings.allKeys().isEmpty()) continue;  // the key does not exist
    // The first product with any settings decides, even when its InstallPath is absent and the
    // result is empty.
    return settings.value("InstallPath").toString().toStdString();
  }
  return std::string();
}

struct DlSearch {
  const char* FileName;
  std::string Path;
};

int _PhdrCallback(struct dl_phdr_info* info, size_t, void* data) {
  DlSearch* search = static_cast<DlSearch*>(data);
  // Entries without a name, such as the main program's, cannot match.
  if (!info->dlpi_name || !info->dlpi_name[0]) return 0;
  const char* base = strrchr(info->dlpi_name, '/');
  base = base ? base + 1 : info->dlpi_name;
  if (strcmp(base, search->FileName) != 0) return 0;
  search->Path = info->dlpi_name;
  // Nonzero ends the iteration, so the first match wins.
  return 1;
}

}  // namespace

void PROBELIB_SetServices(const PROBELIB_SERVICES* services) {
  std::lock_guard<std::mutex> g(_S().Mu);
  _S().Services = services ? *services : PROBELIB_SERVICES{};
}

void PROBELIB_BuildLibPath(const char* referencePath, char* out, int size) {
  if (!out || size <= 0) return;
  std::string ref = referencePath ? referencePath : "";
  size_t slash = ref.find_last_of("/\\");
  // Keeps everything up to the last separator, so a folder must end in one: "/opt/probe/" stays
  // whole, while "/opt/probe" yields "/opt/". A null or bare file name ends up as "/".
  std::string folder = slash == std::string::npos ? std::string() : ref.substr(0, slash + 1);
  if (folder.empty() || (folder[0] != '/' && folder[0] != '\\')) folder.insert(0, "/");
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  snprintf(out, (size_t)size, "%s%s", folder.c_str(), VEXO_LIB_FILE_NAME);
}

// Mu is held for the whole search, so threads arriving together load once and the later ones get
// 0. A failure is not remembered: the next call searches again.
int PROBELIB_Load(int fatal) {
  BindingState& s = _S();
  std::lock_guard<std::mutex> g(s.Mu);
  if (s.Handle) return 0;
  // The added slash makes PROBELIB_BuildLibPath keep the whole test folder instead of cutting its
  // last part.
  std::string own = s.OwnDirSet ? s.OwnDir + "/" : _OwnModulePath();
  std::string exe = s.OwnDirSet ? s.OwnDir + "/" : _ExecutablePath();
  struct Step {
    std::string Ref;
    int Result;
  } steps[] = {{own, 1}, {exe, 2}, {_InstallPath(QSettings::UserScope), 3}, {_InstallPath(QSettings::SystemScope), 4}};
  for (const Step& step : steps) {
    if (step.Ref.empty()) continue;
    if (void* h = _TryLoad(step.Ref.c_str())) {
      s.Handle = h;
      _handle.store(h);
      return step.Result;
    }
  }
  if (fatal) {
    // Reported, not fatal: a missing library must not end the program and
    // lose the user's unsaved work; every entry point then answers 0.
    char path[PATH_SIZE];
    PROBELIB_BuildLibPath(exe.c_str(), path, sizeof path);
    std::string text = std::string("Target DLL ") + path + " not found !";
    // The leading control character keeps this key apart from the entry names in the same set.
    _ReportOnce("\x01load", text.c_str());
  }
  return -1;
}

int PROBELIB_LoadOptional() { return PROBELIB_Load(0); }

void* PROBELIB_GetProc(const char* name) {
  if (!name) return nullptr;
  // Must run before Mu is taken below, since it locks Mu itself. When loading fails, only that is
  // reported, not the name.
  if (PROBELIB_Load(1) < 0) return nullptr;
  void* handle = _handle.load();
  void* p = handle ? dlsym(handle, name) : nullptr;
  if (!p) {
    char text[512];
    snprintf(text, sizeof text, "DLL function %s(...) not found !", name);
    std::lock_guard<std::mutex> g(_S().Mu);
    _ReportOnce(name, text);
  }
  return p;
}

std::atomic<PROBELIB_CALL_OBSERVER*> PROBELIB_CallObserver{nullptr};

void* PROBELIB_Resolve(const char* name, std::atomic<void*>* cache) {
  if (PROBELIB_CALL_OBSERVER* observe = PROBELIB_CallObserver.load(std::memory_order_relaxed)) observe(name);
  void* p = cache->load(std::memory_order_acquire);
  if (p) return p;
  p = PROBELIB_GetProc(name);
  if (p) {
    std::lock_guard<std::mutex> g(_S().Mu);
    // Only the thread that finds the cache empty registers it, so two racing first calls leave one
    // list entry. An unresolved name stays uncached and is looked up again next time.
    if (!cache->exchange(p)) _S().Caches.push_back(cache);
  }
  return p;
}

int PROBELIB_GetModulePath(const char* fileName, char* out, int size) {
  if (!fileName || !fileName[0]) return 0;
  DlSearch search{fileName, std::string()};
  dl_iterate_phdr(&_PhdrCallback, &search);
  std::string path = search.Path;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.size() > 2047) path.resize(2047);
  if (out && size > 0) snprintf(out, (size_t)size, "%s", path.c_str());
  // Returns the path's length, at most 2047, even if out was too small: a 60-character path with
  // size 16 writes 15 characters and returns 60.
  return (int)path.size();
}

void PROBELIB_ResetForTest(const char* ownDir) {
  BindingState& s = _S();
  std::lock_guard<std::mutex> g(s.Mu);
  // Caches are emptied before dlclose, so no entry object keeps an address into the unloaded
  // library. No library call may be running meanwhile.
  for (std::atomic<void*>* c : s.Caches) c->store(nullptr);
  s.Caches.clear();
  s.Reported.clear();
  if (s.Handle) dlclose(s.Handle);
  s.Handle = nullptr;
  _handle.store(nullptr);
  s.OwnDirSet = ownDir != nullptr;
  s.OwnDir = ownDir ? ownDir : "";
}

// Never triggers a load; null until one has succeeded.
void* PROBELIB_GetHandle() { return _handle.load(); }
