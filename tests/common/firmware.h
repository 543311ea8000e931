// firmware.h: the firmware fixtures the build makes, as tests and
// benchmarks read them: a fixture's path, a file's bytes, and a symbol's
// address as the cross toolchain's nm reports it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace testcommon {

#ifdef ZELTA_FIRMWARE_DIR
// Path of a fixture by base name and extension ("demo_cm3_O0_dw5", ".elf").
inline std::string FirmwareFile(const char* name, const char* ext) {
  return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ext;
}
#endif

// The whole file, or nothing when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// A symbol's address with the Thumb bit cleared, or 0 when nm does not list it.
inline uint64_t NmSymbol(const std::string& elf, const char* name, const char* nm = "arm-none-eabi-nm") {
  const std::string cmd = std::string(nm) + " " + elf + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  uint64_t v = 0;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    unsigned long long a;
    char t, n[400];
    if (sscanf(line, "%llx %c %399s", &a, &t, n) == 3 && strcmp(n, name) == 0) v = a & ~1ull;
  }
  if (p) pclose(p);
  return v;
}

// Where gdb-multiarch puts a breakpoint on a function (`break NAME`, past
// its prologue), or 0 when gdb is missing or does not know the name.
inline uint64_t GdbBreakAddress(const std::string& elf, const char* func) {
  const std::string cmd = std::string("gdb-multiarch -batch -nx -ex 'break ") + func + "' " + elf + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  uint64_t v = 0;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    unsigned n;
    unsigned long long a;
    if (sscanf(line, "Breakpoint %u at 0x%llx", &n, &a) == 2) v = a;
  }
  if (p) pclose(p);
  return v;
}

}  // namespace testcommon
