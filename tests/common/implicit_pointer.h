// implicit_pointer.h: the first place in a program's inline expansions where
// a local (a parameter of the expansion) is an implicit pointer: a pointer
// the program keeps nowhere, to an object it keeps no address of.
#pragma once

#include "elf/parser/elf_query.h"

namespace testcommon {

struct IMPLICIT_POINTER_AT {
  U64 pc = 0;                 // 0: none found
  ELF_SYM_HANDLE func = 0;    // the inline expansion
  ELF_SYM_HANDLE local = 0;   // its local whose place it is
  ELF_EXPR_RESULT result;     // the object's DIE and the offset into it
};

// Walks every expansion's locals over its ranges (2-byte steps) and
// computes each one-operation place in `env`.
inline IMPLICIT_POINTER_AT FirstImplicitPointer(ELF_FILE* file, const ELF_EXPR_ENV& env) {
  IMPLICIT_POINTER_AT found;
  for (U32 i = 0; i < ELFAPI_GetInlinedFuncCount(file); i++) {
    const ELF_SYM_HANDLE f = ELFAPI_GetInlinedFuncHandle(file, i);
    ELF_ADDR_RANGE ranges[8];
    const I32 n = ELFAPI_GetSymAddrRanges(f, 8, ranges);
    for (U32 k = 0; k < ELFAPI_GetLocalSymCount(f); k++) {
      const ELF_SYM_HANDLE v = ELFAPI_GetLocalSym(f, k);
      for (I32 r = 0; r < n && r < 8; r++)
        for (U64 at = ranges[r].start; at < ranges[r].end; at += 2) {
          const ELF_SYM_LOC l = ELFAPI_GetSymLocation(v, at);
          ELF_VALUE_EXPR expr;
          if (l.count != 1 || l.pieces[0].kind != LOC_EXPR ||
              !ELFAPI_GetInternedValueExpr((U32)l.pieces[0].value, &expr) || expr.size() != 1)
            continue;
          ELF_EXPR_RESULT res;
          if (ELFAPI_EvalValueExpr(expr, env, &res) != 0 || res.kind != ELF_EXPR_IMPLICIT_POINTER) continue;
          found.pc = at;
          found.func = f;
          found.local = v;
          found.result = res;
          return found;
        }
    }
  }
  return found;
}

}  // namespace testcommon
