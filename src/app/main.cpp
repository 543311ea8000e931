// main.cpp: the zelta executable; the program entry proper is APP_Main.
#include "app/entry.h"

int main(int argc, char** argv) { return APP_Main(argc, argv); }
