// main.cpp: the zelta executable. The program entry proper lives in the
// foundation; this file only hands control to it.
#include "foundation/app/entry.h"

int main(int argc, char** argv) { return APP_Main(argc, argv); }
