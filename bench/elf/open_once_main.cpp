// open_once: opens one program file into the program information store, as
// the debugger does when a program is loaded, and prints the seconds the
// open took. The open benchmark runs it in a fresh process per sample.
// A second argument sets the threads that read the units. With --reader
// first, only the program reader opens the file (its own tables, no
// program information store).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QString>
#include "elf/parser/elf_model.h"
#include "foundation/os/alloc.h"
#include "proginfo/proginfo.h"

int main(int argc, char** argv) {
  bool readerOnly = argc > 1 && strcmp(argv[1], "--reader") == 0;
  if (readerOnly) {
    argc--;
    argv++;
  }
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: open_once [--reader] <program.elf> [threads]\n");
    return 2;
  }
  // The heap as the debugger sets it up.
  SYS_MEM_SetHeapPolicy();
  if (argc == 3) ELFAPI_SetLoadThreads(atoi(argv[2]));
  // Read as the core host configures a Cortex-M: Thumb bits off.
  static const ELF_SERVICES thumb = {[]() -> U32 { return 2; }, nullptr, nullptr};
  ELF_SetServices(&thumb);
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  if (readerOnly) {
    ELF_FILE* f = ELFAPI_Open(argv[1], 1);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf("%.6f %u\n", secs, f ? ELFAPI_GetListedDieCount(f, ELF_LIST_FUNCS) : 0u);
    return f && ELFAPI_GetModel(f) ? 0 : 1;
  }
  int rc = ELF_Open(QString::fromLocal8Bit(argv[1]));
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("%.6f %u\n", secs, (unsigned)FuncList.size());
  return rc == 0 ? 0 : 1;
}
