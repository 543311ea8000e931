// exprloc.cpp: location texts (address ranges, expressions, register names,
// numbers, source lines) turned into data locations and addresses, the
// qualification of an identifier at a source location, and the formatting
// of sampled values.
#include <QMutexLocker>
#include <cmath>
#include <cstring>
#include <limits>

#include "elf/dwarf/dwarf_const.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "expr/expression.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "foundation/text/valuetext.h"
#include "proginfo/proginfo.h"

// A single global match needs no prefix and comes back as given. With no match, a macro's
// qualified name is tried, and the identifier itself is the fallback.
QString EXPR_QualifyName(const QString& id, const CSrcLoc& loc) {
  ELF_SYM_HANDLES g = ELF_FindSymbolsByName(id, true, false, false, false, false);
  if (g.size() == 1) return id;
  if (g.isEmpty()) {
    const QString m = ELF_GetMacroQualifiedName(id, loc);
    return m.isEmpty() ? id : m;
  }
  // Several symbols share the name, so the one in the nearest scope enclosing the location comes
  // first and supplies the prefix.
  g = EXPR_OrderByScope(g, EXPR_GetScopeAtSrcLoc(loc));
  QString prefix;
  {
    // Locked only here, because the scope functions called above take this same mutex themselves.
    QMutexLocker lock(&ProgramInfoMutex);
    prefix = ELF_GetSymScopePrefix(g.first());
  }
  if (prefix.isEmpty() && loc.IsValid()) prefix = VxFile::GetFileName(ELF_GetFilePath(loc.fileNo));
  return prefix.isEmpty() ? id : prefix + QStringLiteral("::") + id;
}

// Tries the readings in a fixed order: address range, expression, register name, plain number,
// source line. The symbol is filled only when the expression reading wins; otherwise it stays
// reset.
bool EXPR_ResolveLocation(const QString& text, ELF_SYM_LOC& loc, I32& size, CSymbol* symbol) {
  size = 0;
  if (symbol) *symbol = CSymbol();
  loc = DATAMGR_ZeroLocation();
  if (text.isEmpty()) return false;
  U64 start = 0, end = 0;
  if (STR_ParseAddressRange(text, &start, &end)) {
    loc = DATAMGR_MemLocation(start);
    size = (I32)(end - start);
    return true;
  }
  bool isNumber = false;
  const I64 n = STR_ParseInteger(text, 16, &isNumber);
  CExpression e(text);
  // The return code is ignored on purpose of the location: a variable whose bytes can't be read
  // still has one in its result.
  e.Evaluate(CSrcLoc());
  const CSymbol s = e.GetResult();
  loc = s.GetDataLocation();
  if (loc.count > 0) {
    // A bare number evaluates to a constant, but here it means an address, so it falls through.
    // "100" is the constant 100 as an expression and becomes memory address 0x100 below.
    if (!(isNumber && loc.pieces[0].kind == LOC_CONST && !ELFAPI_IsMixedLocation(loc))) {
      if (symbol) *symbol = s;
      size = (I32)s.size;
      return true;
    }
  } else {
    const EXPR_SERVICES& sv = EXPR_Services();
    ELF_SYM_LOC r = DATAMGR_ZeroLocation();
    // Reached only when the expression has no location, so a program symbol wins over a register
    // of the same name.
    if (sv.registerLocation && sv.registerLocation(text, &r) && r.count > 0) {
      loc = r;
      DATAMGR_ZeroFill(loc);
      size = (I32)loc.pieces[0].size;
      return true;
    }
  }
  if (isNumber) {
    loc = DATAMGR_MemLocation((U64)n);
    size = 0;
    return true;
  }
  const CSrcLoc src = CSrcLoc::Resolve(text, true);
  if (src.IsValid() && ELF_IsCodeLine(src)) {
    loc = DATAMGR_MemLocation(ELF_GetSrcLineAddr(src));
    const U32 w = EXPR_GetAddrWidth();
    size = (I32)(w ? w : 4);
    return true;
  }
  loc = DATAMGR_ZeroLocation();
  size = 0;
  return false;
}

bool EXPR_IsAddressExpr(const QString& text) {
  if (text.isEmpty()) return false;
  ELF_SYM_LOC loc;
  I32 size;
  CSymbol s;
  if (!EXPR_ResolveLocation(text, loc, size, &s)) return false;
  // Ranges, registers, numbers and source lines leave the symbol reset and count as addresses; an
  // expression counts only if its type is a pointer.
  return !s.IsValid() || s.typeTag == DW_TAG_pointer_type;
}

// Returns 1 with the address, or 0 with it untouched, though size may have changed. Memory gives
// its own address, not its contents; a register gives its contents, a constant its value.
int EXPR_EvaluateAddress(const QString& text, U64& address, I32& size) {
  ELF_SYM_LOC loc;
  if (!EXPR_ResolveLocation(text, loc, size, nullptr)) return 0;
  if (ELFAPI_IsMemoryLocation(loc)) {
    address = loc.pieces[0].address;
    return 1;
  }
  if (ELFAPI_IsRegisterLocation(loc)) {
    if (loc.pieces[0].reg == -1) return 0;
    const EXPR_SERVICES& s = EXPR_Services();
    U32 n = s.coreRegSize ? s.coreRegSize() : EXPR_GetAddrWidth();
    // The read goes into the 8 bytes of v, so a larger size must not pass.
    if (n == 0 || n > 8) n = 4;
    U64 v = 0;
    if (CDeviceDataManager::Instance()->ReadSymData(loc, n, nullptr, &v) != 0) return 0;
    address = v;
    return 1;
  }
  if (loc.count > 0 && loc.pieces[0].kind == LOC_CONST && !ELFAPI_IsMixedLocation(loc)) {
    address = loc.pieces[0].value;
    return 1;
  }
  return 0;
}

// The last base type of that size and sign, asked each time: the answer
// follows the core support loaded now (none before a core is ready).
static U32 _ExprIntegerType(I32 size, bool isSigned) {
  U32 type = 0;
  const STR_VALUE_SERVICES* sv = STR_GetValueServices();
  for (U32 code = 1; code <= 10 && size > 0 && size < 16 && sv && sv->baseTypeInfo; code++) {
    STR_BASE_TYPE_INFO info;
    memset(&info, 0, sizeof info);
    if (sv->baseTypeInfo(0, code, &info) == 0 && info.size == (U32)size && (info.isSigned != 0) == isSigned)
      type = code;
  }
  return type;
}

QString EXPR_FormatIntegerValue(U32 type, I32 size, bool isSigned, U32 context, int base, bool grouped, U64 value) {
  U8 bytes[8];
  memcpy(bytes, &value, 8);
  // The bits are an integer's, so a floating type would misread them.
  if (type == 0 || type == TB_FLOAT || type == TB_DOUBLE) type = _ExprIntegerType(size, isSigned);
  return STR_FormatTargetValue(bytes, context, type, base, 0, true, grouped);
}

QString EXPR_FormatNumericValue(U32 type, I32 size, bool isSigned, U32 context, int base, bool grouped,
                                double value) {
  U8 bytes[8] = {};
  // Clamps first, since casting an out-of-range double is undefined in C++: -5.0 gives 0, 1e20
  // gives all ones. The limit literal rounds to 2^64.
  auto toU64 = [](double d) -> U64 {
    if (std::isnan(d) || d <= 0) return 0;
    if (d >= 18446744073709551615.0) return ~0ull;
    return (U64)d;
  };
  auto toI64 = [](double d) -> I64 {
    if (std::isnan(d)) return 0;
    if (d <= -9223372036854775808.0) return std::numeric_limits<I64>::min();
    if (d >= 9223372036854775807.0) return std::numeric_limits<I64>::max();
    return (I64)d;
  };
  if (type == TB_FLOAT) {
    const float f = (float)value;
    memcpy(bytes, &f, 4);
  } else if (type == TB_DOUBLE) {
    memcpy(bytes, &value, 8);
  } else if (type == 0) {
    type = _ExprIntegerType(size, isSigned);
    // A signed value keeps its sign (an unsigned conversion would make
    // every negative sample 0).
    if (isSigned) {
      const I64 v = toI64(value);
      memcpy(bytes, &v, 8);
    } else {
      const U64 v = toU64(value);
      memcpy(bytes, &v, 8);
    }
  } else if (type == TB_ULLONG) {
    const U64 v = toU64(value);
    memcpy(bytes, &v, 8);
  } else {
    // Going through I64 also suits narrower unsigned types: 4000000000 fits, and its low four
    // bytes are 0xEE6B2800. Only 64-bit unsigned needs the branch above.
    const I64 v = toI64(value);
    memcpy(bytes, &v, 8);
  }
  return STR_FormatTargetValue(bytes, context, type, base, 0, true, grouped);
}
