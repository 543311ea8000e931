// fakeprogram.h: a program for the layout without an ELF file: functions of
// 16 bytes below 0x1000 (function f holds [16 (f - 1), 16 f)), nothing
// above; the halt row's address is settable.
#pragma once

#include <QString>
#include "ui/windows/trace/itview.h"

namespace fakeprog {

inline U64 pc = 0x100;
inline ITVIEW_FUNC FuncAt(U64 a) { return a < 0x1000 ? a / 16 + 1 : 0; }
inline void FuncRange(ITVIEW_FUNC f, U64* start, U64* size) {
  *start = f ? (f - 1) * 16 : 0;
  *size = f ? 16 : 0;
}
inline QString FuncName(ITVIEW_FUNC f) { return QStringLiteral("f%1").arg(f); }
inline U64 PC() { return pc; }
inline const ITVIEW_PROGRAM program = {FuncAt, FuncRange, FuncName, PC};

}  // namespace fakeprog
