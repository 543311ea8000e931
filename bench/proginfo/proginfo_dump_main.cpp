// proginfo_dump: opens a program as the debugger does and prints its whole
// program information (tests/proginfo/store_digest.h), for comparing the
// loads of two builds of the reader over the same files.
// A second argument sets the threads that read the units.

#include <cstdio>
#include <cstdlib>
#include <QString>
#include "elf/parser/elf_model.h"
#include "proginfo/proginfo.h"
#include "store_digest.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: proginfo_dump <program.elf> [threads]\n");
    return 2;
  }
  if (argc == 3) ELFAPI_SetLoadThreads(atoi(argv[2]));
  static const ELF_SERVICES thumb = {[]() -> U32 { return 2; }, nullptr, nullptr};
  ELF_SetServices(&thumb);
  if (ELF_Open(QString::fromLocal8Bit(argv[1])) != 0) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::string d = storedigest::Digest();
  fwrite(d.data(), 1, d.size(), stdout);
  ELF_Close();
  return 0;
}
