// sourcewindow.cpp: the source window's file numbers.
#include "windows/code/sourcewindow.h"

#include "foundation/data/ranges.h"
#include "proginfo/proginfo.h"

U32 CSourceWindow::GetFileNo(const QString& path) {
  const int no = ELF_GetFileNo(path);
  if (no != -1) return static_cast<U32>(no);
  return UTIL_HashString(path);
}
