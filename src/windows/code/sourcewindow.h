// sourcewindow.h: the source window's file numbers, the key of every
// per-document table of the window and of its editor.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

class CSourceWindow {
 public:
  // The program information's number of the file; for a file the program
  // does not know, a hash of the path as given (paths are case-sensitive,
  // so "Main.c" and "main.c" are two documents).
  static U32 GetFileNo(const QString& path);
};
