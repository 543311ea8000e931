// main.cpp: the zelta executable. The program entry proper lives in the
// foundation; this file installs the services and hands control to it.
#include "app/wiring.h"
#include "foundation/app/entry.h"

int main(int argc, char** argv) {
  APP_InstallServices();
  return APP_Main(argc, argv);
}
