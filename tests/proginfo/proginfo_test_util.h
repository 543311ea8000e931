// proginfo_test_util.h: firmware fixtures, external oracles and a scoped
// open of a program file for the program information tests.
#pragma once

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <map>
#include "common/services_guard.h"
#include "common/shell.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"

namespace pitest {

// A configured core support layer as the model sees it, for one scope:
// instruction alignment, whether the plug-in is ready, the core's address
// width, code labels (address -> data) and an optional data-address rule.
class CoreFake {
 public:
  explicit CoreFake(U32 align = 2)
      : m_elf(ELF_SetServices, ELF_GetServices), m_pi(PROGINFO_SetServices, PROGINFO_GetServices), m_prev(_Current()) {
    _Current() = this;
    m_elf->instAlignment = align == 4 ? _Align<4> : align == 2 ? _Align<2> : _Align<1>;
    m_pi->coreReady = [] { return _Current()->ready; };
    m_pi->addrSize = [] { return _Current()->addrSize; };
    m_pi->codeLabelAt = [](U64 addr, U64* start, bool* data, QString* text) {
      const std::map<U64, bool>& l = _Current()->labels;
      auto it = l.upper_bound(addr);
      if (it == l.begin()) return false;
      --it;
      *start = it->first;
      *data = it->second;
      text->clear();
      return true;
    };
    m_pi->isDataAddr = [](U64 addr) {
      if (_Current()->isData) return _Current()->isData(addr);
      bool data = false;
      U64 start;
      QString text;
      return _Current()->m_pi->codeLabelAt(addr, &start, &data, &text) && data;
    };
  }
  ~CoreFake() { _Current() = m_prev; }

  bool ready = false;                 // the plug-in is initialised
  U32 addrSize = 0;                   // 0: not known
  std::map<U64, bool> labels;         // code labels: start -> marks data
  bool (*isData)(U64 addr) = nullptr; // overrides the labels when set

 private:
  template <U32 A>
  static U32 _Align() { return A; }
  static CoreFake*& _Current() {
    static CoreFake* current = nullptr;
    return current;
  }
  TEST_ServicesGuard<ELF_SERVICES> m_elf;
  TEST_ServicesGuard<PROGINFO_SERVICES> m_pi;
  CoreFake* m_prev;
};

inline std::string Firmware(const std::string& name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"; }

inline bool Exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

using testcommon::Lines;
using testcommon::Shell;

// One nm line: address, size, type letter, name (symbols with a size only).
struct NmSym {
  U64 addr;
  U64 size;
  char type;
  std::string name;
};

inline std::vector<NmSym> Nm(const std::string& path) {
  std::vector<NmSym> v;
  for (const std::string& l : Lines(Shell("nm -S " + path + " 2>/dev/null"))) {
    // Lines of symbols without a size have three fields; their type letter
    // may look like a hex size ("d", "b").
    char addr[32] = {0}, size[32] = {0}, type[8] = {0}, name[512] = {0};
    if (sscanf(l.c_str(), "%31s %31s %7s %511s", addr, size, type, name) != 4 || type[1] != 0) continue;
    v.push_back({strtoull(addr, nullptr, 16), strtoull(size, nullptr, 16), type[0], name});
  }
  return v;
}

// Opens a program for one test and closes it again.
class ScopedProgram {
 public:
  explicit ScopedProgram(const std::string& path) { m_result = ELF_Open(QString::fromStdString(path)); }
  ~ScopedProgram() { ELF_Close(); }
  int Result() const { return m_result; }
 private:
  int m_result;
};

#define PI_REQUIRE_FIRMWARE(path) \
  if (!pitest::Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << (path)

}  // namespace pitest
