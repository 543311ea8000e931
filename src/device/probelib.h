// probelib.h: the binding of the probe library, loaded at run time by file
// name and resolved entry point by entry point on first use.
// Thread rule: any thread; loading is serialised inside, calls are not (the
// probe access layer holds ProbeApiMutex around each backend call).
#pragma once

#include <atomic>
#include <type_traits>

#include "device/vexo_api.h"
#include "foundation/types.h"

/* Services the binding needs from above; a null slot means "none". */
struct PROBELIB_SERVICES {
  void (*showError)(const char* title, const char* text);  // null: the text is only logged
};
void PROBELIB_SetServices(const PROBELIB_SERVICES* services);

// 0 already loaded; 1 found beside the program's code, 2 beside the
// executable, 3 through the user's "InstallPath", 4 through the system's;
// -1 not found. With fatal set, a failure is also reported (once) as
// "Target DLL ... not found !"; the program goes on either way.
int PROBELIB_Load(int fatal);
int PROBELIB_LoadOptional();
// Address of an exported name, or null (reported once per name).
void* PROBELIB_GetProc(const char* name);
// The library path that the given reference path leads to: its folder part
// followed by the library's file name.
void PROBELIB_BuildLibPath(const char* referencePath, char* out, int size);
// Full path of a loaded module with the given file name (forward slashes);
// the length of the path, 0 when no such module is loaded. Null out: length only.
int PROBELIB_GetModulePath(const char* fileName, char* out, int size);

// Resolves one entry point through its cache (used by the entry objects).
void* PROBELIB_Resolve(const char* name, std::atomic<void*>* cache);

// Test seams: forget the library, every cached address and the reported
// names; ownDir (null: the real folders) stands for the program's folder.
void PROBELIB_ResetForTest(const char* ownDir);
void* PROBELIB_GetHandle();
// Test seam: when set, called on the calling thread with the entry point's
// name before every call through the entry objects (null, the default: one
// relaxed load per call and nothing else).
typedef void PROBELIB_CALL_OBSERVER(const char* name);
extern std::atomic<PROBELIB_CALL_OBSERVER*> PROBELIB_CallObserver;

// One callable object per entry point, named as the entry point: calls the
// resolved address, or returns 0 (nothing) when the name cannot be resolved.
template <typename F>
class PROBELIB_ENTRY_T;
template <typename R, typename... A>
class PROBELIB_ENTRY_T<R(A...)> {
 public:
  constexpr explicit PROBELIB_ENTRY_T(const char* name) : m_name(name), m_cache(nullptr) {}
  R operator()(A... args) const {
    auto fn = reinterpret_cast<R (*)(A...)>(PROBELIB_Resolve(m_name, &m_cache));
    if (!fn) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R();
    }
    return fn(args...);
  }

 private:
  const char* m_name;
  mutable std::atomic<void*> m_cache;
};

namespace VexoLib {
#define PROBELIB_ENTRY(name) extern PROBELIB_ENTRY_T<decltype(::name)> name;
#include "device/probelibentries.h"
#undef PROBELIB_ENTRY
}  // namespace VexoLib
