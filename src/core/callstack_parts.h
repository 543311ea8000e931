/* callstack_parts.h - what the call stack's files share: callstack.cpp
 * (frames and unwinding), callstack_loc.cpp (location evaluation and values
 * on entry) and callstack_tailcall.cpp (the search for tail calls between a
 * frame and its caller).
 *
 * Thread rule: GUI thread only, as callstack.h.
 */
#ifndef CORE_CALLSTACK_PARTS_H
#define CORE_CALLSTACK_PARTS_H

#include <QList>
#include <QString>

#include "core/callstack.h"
#include "core/corehost.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/log.h"
#include "foundation/types.h"

namespace callstack_parts {

const U64 kNone = ~0ull;

inline const CORE_STATIC_INFO& _Info() { return *COREHOST_GetStaticInfo(); }

inline U64 _AlignDown(U64 a) {
  const U32 al = _Info().InstAlign;
  return a == kNone || al <= 1 ? a : a - a % al;
}

inline bool _IsRegPiece(const ELF_LOC_PIECE& p) { return p.kind == CF_LOC_REG || p.kind == CF_LOC_REG_OFFSET; }

inline bool _Readable(const ELF_SYM_LOC& loc) { return ELFAPI_IsFrameIndependentLocation(loc) != 0; }

/* The base value of a single piece of these kinds is read; its offset is
   added by the reader of the value. */
inline I64 _PieceOffset(const ELF_SYM_LOC& loc) {
  if (loc.count != 1) return 0;
  const I32 k = loc.pieces[0].kind;
  return k == CF_LOC_MEM_OFFSET || k == CF_LOC_REG_OFFSET || k == CF_LOC_REG_INDIRECT ? loc.pieces[0].offset : 0;
}

inline void _LogFile(const QString& text) { LOG_Write(text.toUtf8().constData(), MSG_INFO | MSG_TO_LOGFILE | MSG_SRC_COR); }

// Reads a location now, through the services when installed (callstack.cpp).
int _ReadSync(const ELF_SYM_LOC& loc, U32 len, U64* v);

// The tail calls between frame f and its caller c (callstack_tailcall.cpp).
QList<U64> _TailCallsBetween(const CCallFrame& f, const CCallFrame& c);

}  // namespace callstack_parts

#endif
