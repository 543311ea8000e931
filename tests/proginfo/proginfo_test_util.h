// proginfo_test_util.h: firmware fixtures, external oracles and a scoped
// open of a program file for the program information tests.
#pragma once

#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "common/shell.h"
#include "proginfo/proginfo.h"

namespace pitest {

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
    unsigned long long a = 0, s = 0;
    char t = 0;
    char name[512] = {0};
    if (sscanf(l.c_str(), "%llx %llx %c %511s", &a, &s, &t, name) == 4) v.push_back({a, s, t, name});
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
