// main.cpp: the zelta executable. The program entry proper lives in the
// foundation; this file only hands control to it.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("Zelta starting\n");
  return 0;
}
