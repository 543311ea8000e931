/* sim_engine.cpp - the CPU emulator, loaded when the first simulated target
 * needs it. A real probe library carries no emulator, and the debugger loads
 * this one at start whether or not a session follows: linking the emulator
 * (some 20 MB of code to map and relocate) would put that on every start.
 *
 * The uc_* functions the machine calls are defined here, local to the
 * library (vexo_exports.map), and forward to the emulator's own once
 * SIM_LoadEngine has found it. Any thread; the load is done once.
 */
#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>

#include "sim_machine.h"

namespace {

// The emulator's entry points, filled from one dlopen.
struct ENGINE {
  void* Handle;
  uc_err (*Open)(uc_arch, uc_mode, uc_engine**);
  uc_err (*Close)(uc_engine*);
  const char* (*StrError)(uc_err);
  uc_err (*Ctl)(uc_engine*, uc_control_type, ...);
  uc_err (*EmuStart)(uc_engine*, uint64_t, uint64_t, uint64_t, size_t);
  uc_err (*EmuStop)(uc_engine*);
  uc_err (*HookAdd)(uc_engine*, uc_hook*, int, void*, void*, uint64_t, uint64_t, ...);
  uc_err (*HookDel)(uc_engine*, uc_hook);
  uc_err (*MemMap)(uc_engine*, uint64_t, size_t, uint32_t);
  uc_err (*MemRead)(uc_engine*, uint64_t, void*, size_t);
  uc_err (*MemWrite)(uc_engine*, uint64_t, const void*, size_t);
  uc_err (*MmioMap)(uc_engine*, uint64_t, size_t, uc_cb_mmio_read_t, void*, uc_cb_mmio_write_t, void*);
  uc_err (*RegRead)(uc_engine*, int, void*);
  uc_err (*RegWrite)(uc_engine*, int, const void*);
};

ENGINE _engine;
std::mutex _engineMu;

template <typename F>
bool _Resolve(void* h, const char* name, F& slot, std::string& missing) {
  slot = reinterpret_cast<F>(dlsym(h, name));
  if (!slot && missing.empty()) missing = name;
  return slot != nullptr;
}

}  // namespace

// The soname the emulator's packages install; VEXO_SIM_ENGINE names another
// file (a build of its own, or a missing one in the tests of this error).
bool SIM_LoadEngine(std::string& err) {
  std::lock_guard<std::mutex> g(_engineMu);
  if (_engine.Handle) return true;
  const char* env = getenv("VEXO_SIM_ENGINE");
  const char* file = env && *env ? env : "libunicorn.so.2";
  void* h = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    err = std::string("the CPU emulator library ") + file + " could not be loaded (" + (why ? why : "not found") +
          "); the simulated probe needs it to run a target";
    return false;
  }
  ENGINE e = {};
  std::string missing;
  _Resolve(h, "uc_open", e.Open, missing);
  _Resolve(h, "uc_close", e.Close, missing);
  _Resolve(h, "uc_strerror", e.StrError, missing);
  _Resolve(h, "uc_ctl", e.Ctl, missing);
  _Resolve(h, "uc_emu_start", e.EmuStart, missing);
  _Resolve(h, "uc_emu_stop", e.EmuStop, missing);
  _Resolve(h, "uc_hook_add", e.HookAdd, missing);
  _Resolve(h, "uc_hook_del", e.HookDel, missing);
  _Resolve(h, "uc_mem_map", e.MemMap, missing);
  _Resolve(h, "uc_mem_read", e.MemRead, missing);
  _Resolve(h, "uc_mem_write", e.MemWrite, missing);
  _Resolve(h, "uc_mmio_map", e.MmioMap, missing);
  _Resolve(h, "uc_reg_read", e.RegRead, missing);
  _Resolve(h, "uc_reg_write", e.RegWrite, missing);
  if (!missing.empty()) {
    dlclose(h);
    err = std::string("the CPU emulator library ") + file + " lacks " + missing +
          "; the simulated probe needs Unicorn 2";
    return false;
  }
  e.Handle = h;
  _engine = e;
  return true;
}

// Every machine is made after a successful SIM_LoadEngine (SimMachine::Init),
// so the calls below find the table filled; uc_open and uc_strerror are also
// reached from Init's error paths and check.
extern "C" {

uc_err uc_open(uc_arch arch, uc_mode mode, uc_engine** uc) {
  if (!_engine.Open) return UC_ERR_HANDLE;
  return _engine.Open(arch, mode, uc);
}
uc_err uc_close(uc_engine* uc) { return _engine.Close(uc); }
const char* uc_strerror(uc_err code) {
  return _engine.StrError ? _engine.StrError(code) : "CPU emulator not loaded";
}

// The variadic control call takes the arguments each control reads, of the
// types the emulator reads them as; the machine uses these controls only.
uc_err uc_ctl(uc_engine* uc, uc_control_type control, ...) {
  va_list ap;
  va_start(ap, control);
  uc_err r = UC_ERR_ARG;
  switch ((uint32_t)control) {
    case (uint32_t)UC_CTL_WRITE(UC_CTL_UC_USE_EXITS, 1):
    case (uint32_t)UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1): {
      int v = va_arg(ap, int);
      r = _engine.Ctl(uc, control, v);
      break;
    }
    case (uint32_t)UC_CTL_WRITE(UC_CTL_UC_EXITS, 2): {
      uint64_t* exits = va_arg(ap, uint64_t*);
      size_t n = va_arg(ap, size_t);
      r = _engine.Ctl(uc, control, exits, n);
      break;
    }
    case (uint32_t)UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2): {
      uint64_t lo = va_arg(ap, uint64_t);
      uint64_t hi = va_arg(ap, uint64_t);
      r = _engine.Ctl(uc, control, lo, hi);
      break;
    }
    default:
      break;
  }
  va_end(ap);
  return r;
}

uc_err uc_emu_start(uc_engine* uc, uint64_t begin, uint64_t until, uint64_t timeout, size_t count) {
  return _engine.EmuStart(uc, begin, until, timeout, count);
}
uc_err uc_emu_stop(uc_engine* uc) { return _engine.EmuStop(uc); }
// No hook of the machine takes the instruction-hook extra argument.
uc_err uc_hook_add(uc_engine* uc, uc_hook* hh, int type, void* callback, void* user_data, uint64_t begin,
                   uint64_t end, ...) {
  return _engine.HookAdd(uc, hh, type, callback, user_data, begin, end);
}
uc_err uc_hook_del(uc_engine* uc, uc_hook hh) { return _engine.HookDel(uc, hh); }
uc_err uc_mem_map(uc_engine* uc, uint64_t address, size_t size, uint32_t perms) {
  return _engine.MemMap(uc, address, size, perms);
}
uc_err uc_mem_read(uc_engine* uc, uint64_t address, void* bytes, size_t size) {
  return _engine.MemRead(uc, address, bytes, size);
}
uc_err uc_mem_write(uc_engine* uc, uint64_t address, const void* bytes, size_t size) {
  return _engine.MemWrite(uc, address, bytes, size);
}
uc_err uc_mmio_map(uc_engine* uc, uint64_t address, size_t size, uc_cb_mmio_read_t read_cb, void* user_data_read,
                   uc_cb_mmio_write_t write_cb, void* user_data_write) {
  return _engine.MmioMap(uc, address, size, read_cb, user_data_read, write_cb, user_data_write);
}
uc_err uc_reg_read(uc_engine* uc, int regid, void* value) { return _engine.RegRead(uc, regid, value); }
uc_err uc_reg_write(uc_engine* uc, int regid, const void* value) { return _engine.RegWrite(uc, regid, value); }

}  // extern "C"
