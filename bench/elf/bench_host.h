// bench_host.h: the host debugger binary as a program file for the reader
// benchmarks (shared by elf_bench and query_bench), and whole-file reads and
// writes (elf_walk as well).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bench_quick.h"

namespace elfbench {

// The whole file at path into d; false where it cannot be opened.
inline bool ReadWhole(const std::string& path, std::vector<unsigned char>* d) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) d->insert(d->end(), buf, buf + n);
  fclose(f);
  return true;
}

// d as the whole file at path; false where it cannot be created.
inline bool WriteWhole(const std::string& path, const std::vector<unsigned char>& d) {
  FILE* o = fopen(path.c_str(), "wb");
  if (!o) return false;
  fwrite(d.data(), 1, d.size(), o);
  fclose(o);
  return true;
}

// The host binary, made an executable in the header (the reader takes only
// executables; its debugging information is unchanged), written under name
// in the benchmark folder so that two benchmarks never share one copy.
// ZELTA_BENCH_HOST names another binary; the quick form (bench_quick.h)
// reads the simulated probe's library, a host program file a fortieth the
// size. Empty when none can be read.
inline std::string HostCopy(const char* name) {
  static std::string path;
  if (!path.empty()) return path;
  const char* src = getenv("ZELTA_BENCH_HOST");
  std::string from = src ? src
                         : std::string(ZELTA_BINARY_DIR) + benchquick::Pick<std::string>("/bin/zelta", "/bin/libVexo_x64.so");
  std::vector<unsigned char> d;
  if (!ReadWhole(from, &d)) return path;
  if (d.size() > 16 && d[16] == 3) d[16] = 2;
  path = std::string(ZELTA_BINARY_DIR) + "/bench/" + name;
  if (!WriteWhole(path, d)) return path = "";
  return path;
}

}  // namespace elfbench
