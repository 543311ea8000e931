// appconsole.cpp: CAppConsole.
#include "ui/widgets/appconsole.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

CAppConsole* CAppConsole::Instance() {
  static CAppConsole* console = new CAppConsole();
  return console;
}

// A stream is usable when its descriptor is open; a closed one is skipped.
static bool _IsOpen(FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

void CAppConsole::Open() {
  for (FILE* stream : {stdout, stderr}) {
    if (!_IsOpen(stream)) continue;
    fflush(stream);
    // Debug output must show at once, also when the program then crashes.
    setvbuf(stream, nullptr, _IONBF, 0);
  }
}

void CAppConsole::Detach() {}
