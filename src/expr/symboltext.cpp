// symboltext.cpp: CSymbol value texts, summaries of arrays and structures,
// the location text, the type name, tool-tip rows and the parsing of edited
// value texts (see symbol.h).
#include <QMutexLocker>
#include <cstring>

#include "elf/dwarf/dwarf_const.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "expr/symbol.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "foundation/text/valuetext.h"
#include "proginfo/proginfo.h"

namespace {

QString _Paren(const QString& t) { return t.isEmpty() ? t : QStringLiteral("(") + t + QStringLiteral(")"); }

QString _Latin1Quoted(const QByteArray& b) { return STR_QuoteString(QString::fromLatin1(b)); }

// Falls back to 4 when the service reports no width, so the digit counts taken from it (twice the
// width) come to 8 and not 0.
U32 _AddrWidth() {
  const U32 w = EXPR_GetAddrWidth();
  return w ? w : 4;
}

bool _Pref(int id) { return APPVAR_Get(id) != 0; }

// A symbol without a handle, such as one built from an expression alone, does not count as a
// function pointer here, whatever its type text says.
bool _IsFunctionPointer(ELF_SYM_HANDLE h) { return h && ELF_GetFuncPointerTarget(h) != 0; }

}  // namespace

// One instance is shared by all callers and is built at the first call. GetToolTip replaces it
// whole, so a reference kept from here shows the newest tip.
EXPR_TOOLTIP& EXPR_ToolTip() {
  static EXPR_TOOLTIP tip;
  return tip;
}

// The last declarator is the outermost one and decides first: int*[3] ends in "[" and formats as a
// data pointer. The enumeration test must come after it, or a pointer to an enumeration would be
// formatted as the enumeration. 0 means that no format is known, as for a structure.
U32 CSymbol::GetValueFormatType() const {
  if (!type.declarators.isEmpty()) {
    const QString& d = type.declarators.last();
    if (d == QLatin1String("*") || d == QLatin1String("&") || d == QLatin1String("[")) return TB_DATAPTR;
  }
  if (type.IsEnum()) return TB_ENUM;
  if (type.declarators.isEmpty() && type.baseType != 0 && type.baseType != TB_DATAPTR && type.baseType != TB_ENUM)
    return type.baseType;
  return 0;
}

// Only one level of pointer or array counts, since baseType names the innermost type: char* and
// char[8] follow the pointer preference and char the plain one, while char** shows no text. Other
// base types, floating ones among them, show none whatever the preferences.
bool CSymbol::ShowsTextValue() const {
  const bool singlePtr = type.declarators.size() == 1 && type.declarators.first() == QLatin1String("*");
  const bool singleArr = type.declarators.size() == 1 && type.declarators.first() == QLatin1String("[");
  const bool plain = type.baseType != 0 && type.declarators.isEmpty();
  int ptrPref, plainPref;
  switch (type.baseType) {
    case TB_CHAR: case TB_UCHAR:
      ptrPref = PREF_SHOW_CHAR_PTR_TEXT;
      plainPref = PREF_SHOW_CHAR_TEXT;
      break;
    case TB_SHORT: case TB_USHORT:
      ptrPref = PREF_SHOW_SHORT_PTR_TEXT;
      plainPref = PREF_SHOW_SHORT_TEXT;
      break;
    case TB_INT: case TB_UINT: case TB_LONG: case TB_ULONG:
      ptrPref = PREF_SHOW_INT_PTR_TEXT;
      plainPref = PREF_SHOW_INT_TEXT;
      break;
    default:
      return false;
  }
  if (singlePtr || singleArr) return _Pref(ptrPref);
  if (plain) return _Pref(plainPref);
  return false;
}

// Keeps the bytes up to the first 0 as one line of escaped text. Bytes that begin with 0 give an
// empty text, which later tests cannot tell from having no bytes.
void CSymbol::SetTextValue(const QByteArray& b) {
  if (b.isEmpty()) {
    textValue.clear();
    return;
  }
  QString t;
  bool terminated = false;
  for (char ch : b) {
    // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 is 233 and becomes
    // \351.
    const U8 c = (U8)ch;
    if (c == 0) {
      terminated = true;
      break;
    }
    if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r')
      t += QChar(c);
    else
      t += QString::asprintf("\\%.3o", (unsigned)c);
  }
  // Line breaks pass the loop unescaped and become two visible characters here, so that the value
  // stays on one row. A tab is kept as it is.
  t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  t.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  // No 0 byte was met, so the string may go on past the bytes that were read: the two bytes "ab"
  // alone show as ab...
  if (!terminated) t += QStringLiteral("...");
  textValue = t.toUtf8();
}

// The text of a constant is its bytes only for an array (a constant string);
// a constant scalar's eight value bytes are no text.
QByteArray CSymbol::_TextBytes() const {
  if (!textValue.isEmpty() || typeTag != DW_TAG_array_type) return textValue;
  return constValue;
}

// Decides whether GetValueText and GetEditValueText have anything to format. An array counts by
// its text alone. Others need at least size bytes, so a short read shows nothing, and must fit in
// 64 bits unless they are a wide bit-field.
bool CSymbol::HasDisplayValue() const {
  if (GetDataLocation().count == 0 && !IsConstant()) return false;
  if (typeTag == DW_TAG_array_type) return !_TextBytes().isEmpty();
  const QByteArray b = _Bytes();
  return (U64)b.size() >= size && size >= 1 && (size <= 8 || IsWideBitField()) && typeTag != DW_TAG_class_type &&
         typeTag != DW_TAG_structure_type && typeTag != DW_TAG_union_type && typeTag != DW_TAG_subprogram;
}

// The bits a value shows: a signed bit-field's sign extends from its own
// width (not its storage unit's) through its type's, as the type's other
// values show in every base.
static U64 _ShownBits(const CSymbol& s, U64 v) {
  // Pointers and arrays keep their bits, and so do values that are no bit-field. Otherwise the
  // field is taken from bit 0 of v: a signed 3-bit field holding 101 (5) shows as -3.
  if (!s.bitSize || !s.type.declarators.isEmpty()) return v;
  return EXPR_BitFieldValue(v, 0, s.bitSize, s.type.isSigned != 0);
}

// A value's text in a base. A signed char is signed whatever the core says
// of its plain char, whose code it shares.
static QString _FormatValue(const CSymbol& s, U64 v, U32 ft, int base, int digits, bool prefix, bool grouping) {
  const U64 shown = _ShownBits(s, v);
  const bool decimal = base == 10 || (base == 0 && ft != 0 && ft != 15);
  // Narrowing to one byte and then reading it as signed turns 0xFF into -1. The prefix and
  // grouping flags have no effect on this path.
  if (decimal && ft == TB_CHAR && s.type.isSigned) return QString::number((int)(I8)(U8)shown);
  U8 bytes[8];
  memcpy(bytes, &shown, 8);
  return STR_FormatTargetValue(bytes, s.elfClass, ft, base, digits, prefix, grouping);
}

bool CSymbol::IsOptimizedOut() const {
  // A part of a variable optimised out, a part of one kept in pieces whose
  // own pieces are optimised out (its siblings may still have values), and
  // the object of a pointer the program keeps nowhere where that object is
  // optimised out.
  const bool member = location.count == 1 && location.pieces[0].kind == LOC_MEMBER_OFFSET;
  const bool target = location.count == 1 && location.pieces[0].kind == LOC_PARENT_VALUE;
  // A watched part marks itself the root of its row: its parent is the one
  // its place is a part of, held apart.
  const CSymbol* q = _LocationParent();
  if (q && (member || target) && IsLocal()) {
    // The recursion carries the state down: a member of a structure inside an optimised-out
    // variable is optimised out too.
    if (member && q->IsOptimizedOut()) return true;
    const ELF_SYM_LOC l = GetDataLocation();
    // A part past the bytes its variable's place holds.
    if (member && l.count == 1 && l.pieces[0].kind == LOC_NONE) return true;
    const ELF_SYM_LOC m = q->GetDataLocation();
    const I32 k = m.count == 1 ? m.pieces[0].kind : LOC_NONE;
    // A missing place means "optimised out" only in these two cases: a member whose parent is kept
    // by LOC_EXPR, or the target of an implicit pointer. For other parents the answer is no, so
    // GetLocationText and GetValueText do not blame the optimiser for them.
    if (member ? k != LOC_EXPR : k != LOC_IMPLICIT_POINTER) return false;
    return l.count <= 0 || l.pieces[0].kind == LOC_NONE;
  }
  // Variables (DW_TAG_variable) and parameters themselves.
  if (!handle || parent || (tag != DW_TAG_variable && tag != DW_TAG_formal_parameter) || !IsLocal() || IsConstant()) return false;
  const ELF_SYM_LOC l = GetDataLocation();
  if (l.count <= 0) return true;
  // One piece without a place is enough to make the whole variable count as optimised out, as its
  // value could not be put together. Only the first two pieces are looked at.
  for (int i = 0; i < l.count && i < 2; i++)
    if (l.pieces[i].kind == LOC_NONE) return true;
  return false;
}

static QString _OptimizedOutText() { return QStringLiteral("<optimized out>"); }

// A variable or parameter that is a pointer the program does not keep (to
// an object the debugging information describes): it has no value to show.
static bool _IsSyntheticPointer(const CSymbol& s) {
  if (!s.handle || s.parent || (s.tag != DW_TAG_variable && s.tag != DW_TAG_formal_parameter) || !s.IsLocal()) return false;
  const ELF_SYM_LOC l = s.GetDataLocation();
  return l.count == 1 && l.pieces[0].kind == LOC_IMPLICIT_POINTER;
}

// f is the base: 0 leaves it to the type and 8 asks for the text. p adds the base prefix, a
// appends the text of character data, g groups digits and r looks the value up among the program's
// symbols. A symbol or enumerator name comes first, with the number in parentheses behind it.
QString CSymbol::GetValueText(U32 f, bool p, bool a, bool g, bool r) const {
  if (!HasDisplayValue()) {
    if (IsOptimizedOut()) return _OptimizedOutText();
    return _IsSyntheticPointer(*this) ? QStringLiteral("<synthetic pointer>") : QString();
  }
  if (typeTag == DW_TAG_array_type) {
    const QByteArray t = _TextBytes();
    return (!t.isEmpty() && ShowsTextValue()) ? _Latin1Quoted(t) : QString();
  }
  bool ok = false;
  U64 v = GetValueU64(ok);
  if (!ok) return IsOptimizedOut() ? _OptimizedOutText() : QString();
  const U32 ft = GetValueFormatType();
  auto fmt = [&](int base, int digits, bool prefix) { return _FormatValue(*this, v, ft, base, digits, prefix, g); };
  const int addrDigits = (int)(2 * _AddrWidth());
  bool skipEnum = false;
  if (r) {
    if (_IsFunctionPointer(handle)) {
      U64 m = EXPR_GetInstAlignment();
      // Guards the remainder below against a division by zero.
      if (m == 0) m = 1;
      if (v == (U64)-1 || v >= m) {
        // Low bits that are no part of the address are dropped before the look-up: with an
        // alignment of 2, 0x8001 finds the function at 0x8000. Values below the alignment, null
        // among them, are not looked up, and all ones is looked up unrounded.
        const U64 at = v == (U64)-1 ? v : v - v % m;
        const ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(at, false);
        if (fn) return QString::fromLatin1(ELFAPI_GetSymName(fn)) + QStringLiteral(" ") + _Paren(fmt((int)f, addrDigits, p));
      }
    } else if (typeTag == DW_TAG_pointer_type && v != 0) {
      const ELF_SYM_HANDLES hits = ELF_FindSymbolsByAddr(v, true, true, true);
      if (!hits.isEmpty()) {
        const char* n = ELFAPI_GetSymName(hits.first());
        // Only the first hit is considered. When its name is missing, empty or starts with one of
        // these signs, the value goes on to be shown as a plain number.
        if (n && *n && *n != '.' && *n != '$' && *n != '?') {
          QString out = QString::fromLatin1(n) + QStringLiteral(" ") + _Paren(fmt((int)f, addrDigits, p));
          skipEnum = true;
          if (ShowsTextValue() && a && f != 8) {
            const QByteArray t = _TextBytes();
            if (!t.isEmpty()) out += QStringLiteral(" ") + _Latin1Quoted(t);
          }
          return out;
        }
      }
    }
  }
  QString text;
  if (f == 8) {
    const QByteArray t = _TextBytes();
    text = !t.isEmpty() ? _Latin1Quoted(t) : fmt(8, 3, false);
  } else {
    // 0 leaves the digit count to the formatter. An unsigned 5-bit field gets (5 + 3) / 4 = 2 hex
    // digits. A negative field differs from its raw bits once extended, so it keeps 0 and shows
    // the full width of its type.
    int d = 0;
    // A field's own digits, unless its sign extends through its type's.
    if (tag == DW_TAG_member && bitSize != 0 && _ShownBits(*this, v) == v && (f == 16 || (f == 0 && (ft == 15 || ft == 0))))
      d = (int)((bitSize + 3) / 4);
    text = fmt((int)f, d, p);
  }
  if (!skipEnum) {
    bool iok = false;
    // Enumerators are keyed by signed value. A signed 2-bit field holding the bits 11 has to look
    // for -1, not for 3.
    const I64 key = (bitSize && type.isSigned) ? GetValueI64(iok) : (I64)v;
    auto it = enumNames.find(key);
    if (it != enumNames.end()) return it.value() + QStringLiteral(" ") + _Paren(text);
  }
  // Enumerators have returned by now, so they carry no text. Base 8 is left out because the text
  // is already the value itself. Without a text, a value that is no bit-field gets its octal code
  // instead.
  if (ShowsTextValue() && a && f != 8) {
    const QByteArray t = _TextBytes();
    if (!t.isEmpty())
      text += QStringLiteral(" ") + _Latin1Quoted(t);
    else if (bitSize == 0)
      text += QStringLiteral(" (") + fmt(8, 3, false) + QStringLiteral(")");
  }
  return text;
}

// Gives the text an edit starts from, in a form fit for ParseValueText: no quotes, no digit
// grouping and no symbol name beside the number. A function pointer gives just the function's
// name.
QString CSymbol::GetEditValueText(U32 f) const {
  if (!HasDisplayValue()) return QString();
  const QByteArray t = _TextBytes();
  if (typeTag == DW_TAG_array_type) return (!t.isEmpty() && ShowsTextValue()) ? QString::fromLatin1(t) : QString();
  bool ok = false;
  U64 v = GetValueU64(ok);
  if (!ok) return QString();
  const U32 ft = GetValueFormatType();
  auto fmt = [&](int base, int digits, bool prefix) { return _FormatValue(*this, v, ft, base, digits, prefix, false); };
  if (_IsFunctionPointer(handle)) {
    const U64 m = EXPR_GetInstAlignment();
    // A null pointer, or another value below the alignment, starts the edit empty. No division
    // follows here, so an alignment of 0 needs no guard.
    if (v != (U64)-1 && v < m) return QString();
    const ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(v, false);
    return fn ? QString::fromLatin1(ELFAPI_GetSymName(fn)) : QString();
  }
  if (typeTag == DW_TAG_pointer_type) {
    if (ShowsTextValue() && !t.isEmpty()) return QString::fromLatin1(t);
    return fmt((int)f, (int)(2 * _AddrWidth()), false);
  }
  if (f == 8) return !t.isEmpty() ? QString::fromLatin1(t) : fmt(8, 3, false);
  return fmt((int)f, 0, true);
}

// Reads the values from the target as it goes, so s and its children change. f is the base and n
// the greatest number of elements or members. An empty result means there is nothing to show, and
// brackets are put only around a text that is not empty.
QString CSymbol::GetAggregateValueText(CSymbol& s, U32 f, U32 n) {
  const EXPR_SERVICES& sv = EXPR_Services();
  // Without a toolTipFits service every text fits, and n alone limits the summary.
  auto fits = [&](const QString& t) { return !sv.toolTipFits || sv.toolTipFits(t); };
  QString result;
  if (s.typeTag == DW_TAG_array_type) {
    // The first element stands for all: when it is larger than 8 bytes the array gets no summary,
    // since its elements could not be shown as single values.
    CSymbol& first = s.GetChild(0, true);
    if (first.size > 8) return QString();
    const U32 count = s.memberCount + s.baseCount;
    for (U32 i = 0; i < count; i++) {
      CSymbol& c = s.GetChild(i, true);
      if (!c.IsValid()) continue;
      // GetValueText formats only what the symbol already holds, so each element must be read
      // first.
      c.SetValue(c.ReadValue());
      const QString t = c.GetValueText(f, false, false, false, false);
      if (t.isEmpty()) continue;
      if (!result.isEmpty()) result += QStringLiteral(", ");
      // The separator is already in place when the limits are tested. With n = 4, the fifth
      // element ends the text as [1, 2, 3, 4, ...].
      if (i < n && fits(result)) {
        result += t;
      } else {
        result += QStringLiteral("...");
        break;
      }
    }
    return result.isEmpty() ? result : QStringLiteral("[") + result + QStringLiteral("]");
  }
  if (s.typeTag == DW_TAG_structure_type) {
    s.SetValue(s.ReadValue());
    const U32 count = s.memberCount + s.baseCount;
    for (U32 i = 0; i < count && i < n; i++) {
      CSymbol& c = s.GetChild(i, true);
      if (!c.IsValid()) continue;
      // A nested structure is only named and a nested array is cut to 4 elements, so the recursion
      // goes one level deep and a structure that links to others cannot run on.
      const QString t = c.typeTag == DW_TAG_structure_type ? QStringLiteral("{struct}") : GetAggregateValueText(c, f, 4);
      if (!result.isEmpty()) result += QStringLiteral(", ");
      // This measures the text before the new member is added, so the last member shown may still
      // reach past the limit.
      if (!fits(result)) {
        result += QStringLiteral("...");
        break;
      }
      // A member without a value text, such as one of class type, still appears, with "?" as its
      // value.
      result += c.GetName() + QStringLiteral(" = ") + (t.isEmpty() ? QStringLiteral("?") : t);
    }
    return result.isEmpty() ? result : QStringLiteral("{") + result + QStringLiteral("}");
  }
  s.SetValue(s.ReadValue());
  return s.GetValueText(f, false, false, false, false);
}

/* ---- location text, type name, tool tip -------------------------------------------------- */

QString CSymbol::GetLocationText(bool g, bool p) const {
  // The tests run from the special to the general: a constant has no place but is not out of
  // scope, and the target of a null pointer gets its own text. After them at least one piece
  // exists, so pieces[0] may be read.
  const ELF_SYM_LOC l = GetDataLocation();
  const bool grouped = g && APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0;
  auto hex = [&](U64 a) {
    // All ones stands for "no address" and gives an empty text, for which GetToolTip leaves out
    // the Location row.
    return a == (U64)-1 ? QString() : STR_FormatHexGrouped(a, (int)(2 * _AddrWidth()), p, grouped, false);
  };
  if (!constValue.isEmpty() && l.count == 0) return QStringLiteral("const");
  if (IsBehindPointer() && l.count == 0) return QStringLiteral("<null>");
  if (l.count == 0) return QStringLiteral("<outofscope>");
  if (handle && ELF_IsFunction(handle)) return hex(GetAddress());
  const ELF_LOC_PIECE& pc = l.pieces[0];
  const EXPR_SERVICES& s = EXPR_Services();
  auto reg = [&](I32 r) { return s.registerName ? s.registerName((U32)r) : QString(); };
  auto signedOff = [](I64 o) {
    // Negating as unsigned is defined even for the smallest I64, where -o would overflow. An
    // offset of -16 shows as -10, in hex.
    const U64 a = o < 0 ? (U64)0 - (U64)o : (U64)o;
    return QString(o < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(a, 16);
  };
  switch (pc.kind) {
    case 1: case 7: case 8: case 9: return QStringLiteral("const");
    case 2: case 3: return hex(pc.address);
    case 4: return reg(pc.reg);
    case 5: return reg(pc.reg) + signedOff(pc.offset);
    case 6: return QStringLiteral("[") + reg(pc.reg) + QStringLiteral("]") + signedOff(pc.offset);
    default: return QStringLiteral("<outofscope>");
  }
}

// A bit-field adds its highest and lowest bit: offset 4 and size 3 give [6:4].
QString CSymbol::GetTypeName(I32 language) const {
  const QString n = type.GetName(language);
  if (bitSize == 0) return n;
  return n + QStringLiteral("[") + QString::number(bitOffset + bitSize - 1) + QStringLiteral(":") +
         QString::number(bitOffset) + QStringLiteral("]");
}

// Fills the rows in the order they are shown. The values are read from the target anew by
// GetAggregateValueText, which must run before the Character row formats the value held.
void CSymbol::GetToolTip(QVariant& out, bool scope, EXPR_TOOLTIP* tipOut) {
  const QString expr = GetExpression();
  EXPR_TOOLTIP tip;
  tip.title = expr.size() <= 40 ? expr : GetName();
  // Rows without a value are dropped here, which keeps labels and values the same length and in
  // step.
  auto add = [&](const QString& label, const QString& value) {
    if (value.isEmpty()) return;
    tip.labels.append(label);
    tip.values.append(value);
  };
  if (typeTag == DW_TAG_array_type || typeTag == DW_TAG_enumeration_type || typeTag == DW_TAG_structure_type) {
    add(QStringLiteral("Value"), GetAggregateValueText(*this, 0, 2147483647u));
  } else {
    add(QStringLiteral("Dec"), GetAggregateValueText(*this, 10, 2147483647u));
    add(QStringLiteral("Hex"), GetAggregateValueText(*this, 16, 2147483647u));
  }
  if (ShowsTextValue()) {
    if (typeTag == DW_TAG_base_type) {
      add(QStringLiteral("Character"), STR_StripNonPrintable(GetValueText(8, true, true, true, true)));
    } else if (typeTag == DW_TAG_pointer_type || typeTag == DW_TAG_array_type) {
      QByteArray t = textValue;
      if (t.isEmpty()) {
        // A scratch symbol lends its escaping and "..." mark to the string that was read, and this
        // symbol's own textValue stays unchanged.
        CSymbol scratch;
        scratch.SetTextValue(ReadTargetString());
        t = scratch.textValue;
      }
      // The row is there even when the string cannot be read.
      tip.labels.append(QStringLiteral("Text"));
      tip.values.append(STR_QuoteString(QString::fromUtf8(t)));
    }
  }
  add(QStringLiteral("Location"), GetLocationText(true, false));
  if (bitSize)
    add(QStringLiteral("Size"), QString::number(bitSize) + QStringLiteral(" Bit"));
  else
    add(QStringLiteral("Size"), STR_FormatUInt64(size, true) + QStringLiteral(" Bytes"));
  add(QStringLiteral("Type"), GetTypeName((I32)ProgramSrcLanguage));
  if (scope && handle) {
    QString prefix;
    {
      // The lock covers only the scope look-up and is released before the tip is stored.
      QMutexLocker lock(&ProgramInfoMutex);
      prefix = ELF_GetSymScopePrefix(handle);
    }
    add(QStringLiteral("Scope"), prefix);
  }
  EXPR_ToolTip() = tip;
  if (tipOut) *tipOut = tip;
  // The variant gets an empty string on purpose: the content travels through the shared tip and
  // tipOut.
  out = QVariant(QString());
}

/* ---- editing ------------------------------------------------------------------------------- */

QByteArray CSymbol::ParseValueText(const QString& t, U32 f, bool& isText) const {
  // An empty result means there is nothing to write. isText is set only where the bytes are
  // characters of a string and not a value.
  isText = false;
  if (IsWideBitField()) {
    // The unit with the field's bits replaced, in the order ReadValue gives.
    const QByteArray b = _Bytes();
    bool parsed = false;
    const I64 n = STR_ParseInteger(t, 0, &parsed);
    if (!parsed || (U64)b.size() < size) return QByteArray();
    U64 lo = 0, hi = 0;
    memcpy(&lo, b.constData(), 8);
    // The first 8 bytes go to lo and the rest to hi, which relies on a unit of 8 to 16 bytes. A
    // 12-byte unit puts 4 bytes in hi, and the 16 bytes built below are cut back to 12.
    memcpy(&hi, b.constData() + 8, (size_t)size - 8);
    EXPR_BitFieldInsertWide(&lo, &hi, bitOffset, bitSize, (U64)n);
    QByteArray out((const char*)&lo, 8);
    out.append((const char*)&hi, 8);
    out.truncate((qsizetype)size);
    return out;
  }
  if (bitSize != 0) {
    bool ok = false;
    // The whole storage unit is needed, because the neighbouring fields in it must keep their bits
    // when the new value is put in.
    const U64 unit = _UnitBits(ok);
    if (ok) {
      bool parsed = false;
      const I64 n = STR_ParseInteger(t, 0, &parsed);
      // A text that is no number changes nothing.
      if (!parsed) return QByteArray();
      const U64 r = EXPR_BitFieldInsert(unit, bitOffset, bitSize, (U64)n);
      return QByteArray((const char*)&r, 8);
    }
  }
  // This must come before the plain parse, as a function pointer also takes a function's name.
  if (_IsFunctionPointer(handle)) return ParseFunctionPointerText(t);
  // A number wins over a text: what parses as a value for a char* is taken as the pointer's new
  // value, and only the rest can become characters.
  QByteArray b = STR_ParseTargetValue(t, elfClass, GetValueFormatType(), (int)f);
  if (!b.isEmpty()) return b;
  // Only a character array or a character pointer takes a text as its bytes.
  const bool charType = type.baseType == TB_CHAR || type.baseType == TB_UCHAR;
  const bool oneLevel = type.declarators.size() == 1 &&
                        (type.declarators.first() == QLatin1String("*") || type.declarators.first() == QLatin1String("["));
  if (charType && oneLevel) {
    isText = true;
    // The bytes are the typed characters alone; no closing 0 is added here.
    return t.toLatin1();
  }
  return QByteArray();
}

// Takes a hex number or a function name. Among several functions of one name, the one whose
// signature fits the pointer is chosen.
QByteArray CSymbol::ParseFunctionPointerText(const QString& t) const {
  QByteArray b = STR_ParseTargetValue(t, elfClass, GetValueFormatType(), 16);
  ELF_SYM_HANDLES candidates;
  if (!b.isEmpty()) {
    U64 v = 0;
    // v starts at 0, so a value shorter than 8 bytes is filled up with zeros.
    memcpy(&v, b.constData(), b.size() < 8 ? (size_t)b.size() : 8);
    const ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(v, true);
    if (fn) candidates.append(fn);
  } else {
    candidates = ELF_FindSymbolsByName(t, true, false, false, false, false);
    if (candidates.isEmpty()) {
      char buf[512];
      MSG_Format(173, buf, (int)sizeof buf, GetName().toUtf8().constData(), t.toUtf8().constData());
      LOG_GuiWarning(QString::fromUtf8(buf));
      // b is empty on this path, so an unknown name changes nothing beyond the warning.
      return b;
    }
  }
  // The pointer's expected signature.
  const ELF_SYM_HANDLE sig = ELFAPI_GetSymResolvedType(ELFAPI_GetSymResolvedType(handle, true), false);
  const QString params = ELF_GetParamTypeList(sig);
  const QString ret = ELF_GetSymName(ELFAPI_GetSymTypeHandle(sig));
  for (ELF_SYM_HANDLE c : candidates) {
    if (!ELF_IsFunction(c) || ((c >> 51) & 1)) continue;
    // Signatures are compared as texts, and both the parameter list and the name of the return
    // type must agree.
    if (ELF_GetParamTypeList(c) == params && ELF_GetSymName(ELFAPI_GetSymTypeHandle(c)) == ret) {
      const U64 a = ELF_GetSymAddr(c);
      b.append((const char*)&a, 8);
      return b;
    }
  }
  // For a name whose functions all differ from the expected signature, the first candidate's
  // address is still used, and the warning below tells the user.
  if (!candidates.isEmpty()) {
    const U64 a = ELF_GetSymAddr(candidates.first());
    b.append((const char*)&a, 8);
  }
  char buf[512];
  MSG_Format(174, buf, (int)sizeof buf, GetName().toUtf8().constData());
  LOG_GuiWarning(QString::fromUtf8(buf));
  return b;
}
