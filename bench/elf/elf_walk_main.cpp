// elf_walk: opens program files and reads all their debugging information,
// printing counts and the time taken; the command-line side of the reader
// benchmark, run under a memory meter next to other tools.

#include "bench_host.h"
#include "elf_walk.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// A copy of a position-independent executable whose header says
// "executable": the reader takes only executables.
static std::string _as_executable(const char* path) {
  std::vector<unsigned char> d;
  if (!elfbench::ReadWhole(path, &d)) return path;
  if (d.size() < 18 || d[16] != 3) return path;
  d[16] = 2;
  std::string out = std::string("/tmp/elf_walk_exec_") + std::to_string(getpid());
  if (!elfbench::WriteWhole(out, d)) return path;
  return out;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: elf_walk [--pie] [--model] <program file>...\n");
    return 2;
  }
  bool pie = false;
  bool model = false;   // open with the debug-information model as well
  int rc = 0;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--pie") == 0) { pie = true; continue; }
    if (strcmp(argv[i], "--model") == 0) { model = true; continue; }
    std::string path = pie ? _as_executable(argv[i]) : argv[i];
    auto t0 = std::chrono::steady_clock::now();
    // The reader alone: the file structure, then the library context.
    ELF_FILE* f = ELFAPI_Open(path.c_str(), model ? 1 : 0);
    if (f && !model) ELFAPI_DwarfCreate(f);
    if (!f) {
      fprintf(stderr, "%s: cannot open\n", argv[i]);
      rc = 1;
      continue;
    }
    elfwalk::Stats st = elfwalk::WalkFile(f, false);
    ELFAPI_Close(f);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    printf("%s: %.1f ms, %llu DIEs, %llu attributes, %llu line rows, %llu lists, %llu frame rows, %llu macros\n",
           argv[i], ms, (unsigned long long)st.dies, (unsigned long long)st.attrs, (unsigned long long)st.lines,
           (unsigned long long)st.lists, (unsigned long long)st.frameRows, (unsigned long long)st.macros);
    if (path != argv[i]) remove(path.c_str());
  }
  return rc;
}
