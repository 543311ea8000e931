// libFuzzer target for the open-and-walk path of the reader: every input is
// taken as a program file, opened with debugging information and read
// completely. Built with -DZELTA_FUZZ=ON by clang-14; run by hand, e.g.
//   elf_fuzz -max_total_time=600 corpus/ <fixture folder>

#include "elf_walk.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser reads files; each fuzzing process keeps its own.
  static std::string path = "/dev/shm/zelta_fuzz_" + std::to_string(getpid()) + ".elf";
  static bool cleanup = atexit([] { remove(path.c_str()); }) == 0;
  (void)cleanup;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  ELF_FILE* file = ELFAPI_Open(path.c_str(), 1);
  if (file) {
    elfwalk::WalkFile(file);
    ELFAPI_Close(file);
  }
  return 0;
}
