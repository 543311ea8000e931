// query_util.h: opening the built firmware fixtures with the debug model,
// and the command-line oracles the query tests compare against.
#pragma once

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"
#include "elf_test_util.h"

#include <map>
#include <string>
#include <vector>

namespace querytest {

// Takes the bare fixture name: "demo_rv32_O2_gc" becomes demo_rv32_O2_gc.elf under
// ZELTA_FIRMWARE_DIR. Existence is not checked here; a failed open shows as a null file in
// Program.
inline std::string FirmwarePath(const std::string& name) {
  return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf";
}

// An open program file with its debug model; closes it on destruction.
struct Program {
  elftest::CoreFake core;
  // Null after a failed open and again after Close, so tests assert it before any lookup: Find
  // hands it on unchecked.
  ELF_FILE* file = nullptr;
  explicit Program(const std::string& name, bool debug = true, U32 align = 2) : core(align) {
    // The log outlives this object, so entries from an earlier Program are dropped before this
    // open can add its own.
    elftest::Log().clear();
    ELFAPI_SetLogCallback(elftest::Record);
    file = ELFAPI_Open(FirmwarePath(name).c_str(), debug ? 1 : 0);
    if (file && debug) {
      ELFAPI_LoadDebugInfo(file);
      ELFAPI_OnFileLoaded(file);
    }
    if (file) ELFAPI_SetProgramFile(file);
  }
  // The destructor body runs before members are destroyed, so core is still alive while the file
  // closes.
  ~Program() { Close(); }
  void Close() {
    // Makes a second call harmless, as when a test closes early and the destructor follows.
    if (!file) return;
    ELFAPI_ReleaseDebugModel(file);
    ELFAPI_Close(file);
    file = nullptr;
  }
  // First DIE of a list whose name is name.
  ELF_SYM_HANDLE Find(U32 (*count)(const ELF_FILE*), ELF_SYM_HANDLE (*get)(const ELF_FILE*, U32),
                      const char* name) const {
    for (U32 i = 0; i < count(file); i++) {
      ELF_SYM_HANDLE h = get(file, i);
      const char* n = ELFAPI_GetSymName(h);
      // An unnamed DIE may give null, which std::string must not be built from. With duplicate
      // names the lowest index wins; 0 means no match.
      if (n && std::string(n) == name) return h;
    }
    return 0;
  }
  ELF_SYM_HANDLE Func(const char* name) const { return Find(ELFAPI_GetFuncCount, ELFAPI_GetFuncHandle, name); }
  ELF_SYM_HANDLE Global(const char* name) const {
    return Find(ELFAPI_GetGlobalVarCount, ELFAPI_GetGlobalVarHandle, name);
  }
  ELF_SYM_HANDLE Type(const char* name) const { return Find(ELFAPI_GetTypeCount, ELFAPI_GetTypeHandle, name); }
  ELF_SYM_HANDLE Local(ELF_SYM_HANDLE func, const char* name) const {
    for (U32 i = 0; i < ELFAPI_GetLocalSymCount(func); i++) {
      ELF_SYM_HANDLE h = ELFAPI_GetLocalSym(func, i);
      const char* n = ELFAPI_GetSymName(h);
      if (n && std::string(n) == name) return h;
    }
    return 0;
  }
  ELF_SYM_HANDLE Member(ELF_SYM_HANDLE type, const char* name) const {
    for (U32 i = 0; i < ELFAPI_GetSymMemberCount(type); i++) {
      ELF_SYM_HANDLE h = ELFAPI_GetSymMember(type, i);
      const char* n = ELFAPI_GetSymName(h);
      if (n && std::string(n) == name) return h;
    }
    return 0;
  }
};

// Runs a Python script with /usr/bin/python3 (which carries pyelftools).
inline std::string Python(const std::string& script, const std::string& args) {
  std::string path = std::string(ZELTA_BINARY_DIR) + "/tests/elf/tmp_query_oracle.py";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "";
  fputs(script.c_str(), f);
  // Closing flushes the buffered script to disk before the interpreter opens it.
  fclose(f);
  // Error output is discarded, so a failing script yields only what it had printed.
  return elftest::Shell("/usr/bin/python3 " + path + " " + args + " 2>/dev/null");
}

}  // namespace querytest
