// svdvalues.cpp: the SVD element value readers.
#include "windows/registers/svdvalues.h"

#include <strings.h>

#include "expr/typedesc.h"

namespace {

// Finds SVD elements by name, ignoring case, and turns their text into numbers, flags, codes and
// bit ranges for the register tree. The readers look up a direct child with SVD_Child, convert its
// text and write through the caller's pointer; SVD_ReadNodeProperties, SVD_ReadBitRange and
// SVD_ReadEnumeratedValues combine them to fill whole nodes and fields. A missing element mostly
// leaves the target as it was, so values set beforehand act as defaults, while malformed text may
// overwrite it with 0.
bool _NameIs(const char* n, size_t len, const char* want) {
  return strlen(want) == len && strncasecmp(n, want, len) == 0;
}

// No name or description needs more; a longer text (a hostile file's 50 MB
// element) is cut before it is converted, once per reader pass.
const size_t kMaxText = 64 * 1024;

QString _Text(XML_ELEMENT e) {
  if (e.IsNull()) return QString();
  const size_t n = e.node->value_size();
  return QString::fromUtf8(e.node->value(), int(n > kMaxText ? kMaxText : n));
}

// Digits of one base; false for an empty text, a stray character or overflow.
bool _ParseDigits(const QString& t, int base, U64* value) {
  if (t.isEmpty()) return false;
  U64 v = 0;
  for (QChar ch : t) {
    // A character outside Latin-1 becomes 0 here and is refused below as a stray one.
    const char c = ch.toLatin1();
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // The letters are mapped for every base, so this check refuses "8" in octal and "a" in
    // decimal.
    if (d >= base) return false;
    // Tested before the multiplication, which would wrap unnoticed. In base 10, v =
    // 1844674407370955161 still takes the digit 5, giving the largest 64-bit value, but not the
    // digit 6.
    if (v > (~0ull - U64(d)) / U64(base)) return false;
    v = v * U64(base) + U64(d);
  }
  *value = v;
  return true;
}

// C prefixes only: "0x" hexadecimal, a leading 0 octal, else decimal.
bool _ParsePrefixed(const QString& t, U64* value) {
  if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) return _ParseDigits(t.mid(2), 16, value);
  // The length test leaves a lone "0" to the decimal branch. "010" gives 8, and "08" is refused.
  if (t.size() > 1 && t.at(0) == QLatin1Char('0')) return _ParseDigits(t.mid(1), 8, value);
  return _ParseDigits(t, 10, value);
}

// Decimal number of a bit range; 0 when it is none.
U64 _Decimal(const QString& t) {
  U64 v = 0;
  return _ParseDigits(t.trimmed(), 10, &v) ? v : 0;
}

}  // namespace

// Searches direct children only and returns the first match. A null element gives a null result,
// so look-ups can be chained without a check between them.
XML_ELEMENT SVD_Child(XML_ELEMENT element, const char* name) {
  if (element.IsNull()) return XML_ELEMENT();
  for (auto* c = element.node->first_node(); c; c = c->next_sibling())
    if (_NameIs(c->name(), c->name_size(), name)) return XML_ELEMENT(c);
  return XML_ELEMENT();
}

// A null value pointer just asks whether the attribute is there; on false the target is untouched.
bool SVD_Attribute(XML_ELEMENT element, const char* name, QString* value) {
  if (element.IsNull()) return false;
  for (auto* a = element.node->first_attribute(); a; a = a->next_attribute()) {
    if (!_NameIs(a->name(), a->name_size(), name)) continue;
    if (value) *value = QString::fromUtf8(a->value(), int(a->value_size()));
    return true;
  }
  return false;
}

bool SVD_IsNamed(XML_ELEMENT element, const char* name) {
  return !element.IsNull() && _NameIs(element.node->name(), element.node->name_size(), name);
}

// Takes an optional decimal multiplier at the end and an optional "#" for binary at the start:
// "4K" is 4000, not 4096, and "#101" is 5. Blanks are not trimmed, so a text containing one is
// refused. The target is written only on success.
bool SVD_ParseNumber(const QString& input, U64* value) {
  QString t = input;
  t.remove(QLatin1Char('+'));
  if (t.isEmpty()) return false;
  U64 factor = 1;
  switch (t.at(t.size() - 1).toLatin1()) {
    case 'K': case 'k': factor = 1000ull; break;
    case 'M': case 'm': factor = 1000000ull; break;
    case 'G': case 'g': factor = 1000000000ull; break;
    case 'T': case 't': factor = 1000000000000ull; break;
    default: break;
  }
  if (factor != 1) t.chop(1);
  U64 v = 0;
  bool ok = false;
  if (t.startsWith(QLatin1Char('#'))) {
    t.remove(0, 1);
    ok = _ParseDigits(t, 2, &v);
  }
  // Also reached when the text after "#" is not binary; the "#" is gone by then, so "#12" reads as
  // decimal 12.
  if (!ok) ok = _ParsePrefixed(t, &v);
  if (!ok) return false;
  *value = v * factor;
  return true;
}

// Runs of spaces shrink to one, but tabs and line breaks stay. An element that is present but
// empty still returns true, with an empty text.
bool SVD_ReadText(QString* out, XML_ELEMENT element, const char* name) {
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  QString t = _Text(c);
  while (t.contains(QLatin1String("  "))) t.replace(QLatin1String("  "), QLatin1String(" "));
  *out = t;
  return true;
}

// False has two meanings for the target: a missing or empty element leaves it alone, while a
// malformed number sets it to 0. Callers that must keep an earlier value read into a local first.
bool SVD_ReadNumber(U64* out, XML_ELEMENT element, const char* name) {
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  QString t = _Text(c);
  t.remove(QLatin1Char('+'));
  if (t.isEmpty()) return false;
  U64 v = 0;
  if (!SVD_ParseNumber(t, &v)) {
    *out = 0;
    return false;
  }
  *out = v;
  return true;
}

bool SVD_ReadBool(U8* out, XML_ELEMENT element, const char* name) {
  *out = 0;
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  const U64 v = XML_GetNodeValueU64(c, SVD_NO_NUMBER);
  if (v == SVD_NO_NUMBER) return false;
  *out = v != 0;
  return true;
}

// A missing element keeps the caller's value; an unreadable number or one above 32 bits sets it to
// 0.
bool SVD_ReadU32(U32* out, XML_ELEMENT element, const char* name) {
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  const U64 v = XML_GetNodeValueU64(c, SVD_NO_NUMBER);
  if (v == SVD_NO_NUMBER || v > 0xFFFFFFFFull) {
    *out = 0;
    return false;
  }
  *out = U32(v);
  return true;
}

// An unknown text returns false and leaves the access code unchanged, just as a missing element
// does.
bool SVD_ReadAccess(I32* out, XML_ELEMENT element) {
  QString t;
  if (!SVD_ReadText(&t, element, "access")) return false;
  static const struct { const char* text; I32 code; } kTexts[] = {
      {"read-only", ACCESS_READ_ONLY},   {"ro", ACCESS_READ_ONLY}, {"write-only", ACCESS_WRITE_ONLY},
      {"wo", ACCESS_WRITE_ONLY},         {"read-write", ACCESS_READ_WRITE}, {"rw", ACCESS_READ_WRITE}};
  for (const auto& k : kTexts) {
    if (t.compare(QLatin1String(k.text), Qt::CaseInsensitive) == 0) {
      *out = k.code;
      return true;
    }
  }
  return false;
}

void SVD_ReadReadAction(U32* out, XML_ELEMENT element) {
  QString t;
  if (!SVD_ReadText(&t, element, "readAction")) return;
  static const char* const kTexts[] = {"set", "clear", "modify", "modifyexternal"};
  *out = READ_ACTION_NONE;
  // The code is the position in the table plus one, so "clear" gives 2; the table's order must not
  // change. An unknown text keeps the value set above.
  for (U32 i = 0; i < 4; ++i)
    if (t.compare(QLatin1String(kTexts[i]), Qt::CaseInsensitive) == 0) *out = i + 1;
}

void SVD_ReadModifiedWriteValues(U32* out, XML_ELEMENT element) {
  QString t;
  if (!SVD_ReadText(&t, element, "modifiedWriteValues")) return;
  if (t.isEmpty()) {
    *out = MWV_MODIFY;
    return;
  }
  // The position itself is the code here, so "oneToClear" gives 1 and the order is fixed. An
  // unknown text leaves the target unchanged.
  static const char* const kTexts[] = {"modify",      "oneToClear", "oneToSet", "oneToToggle", "zeroToClear",
                                       "zeroToSet",   "zeroToToggle", "clear",  "set"};
  for (U32 i = 0; i < 9; ++i) {
    if (t.compare(QLatin1String(kTexts[i]), Qt::CaseInsensitive) == 0) {
      *out = i;
      return;
    }
  }
}

// Starts from a fresh constraint whose maximum is what the width can hold, then lets each readable
// part of the element override its own member.
void SVD_ReadWriteConstraint(WRITE_CONSTRAINT* out, XML_ELEMENT element, U32 width) {
  *out = WRITE_CONSTRAINT();
  out->maximum = REG_WidthMax(width);
  const XML_ELEMENT wc = SVD_Child(element, "writeConstraint");
  if (wc.IsNull()) return;
  const XML_ELEMENT war = SVD_Child(wc, "writeAsRead");
  if (!war.IsNull()) {
    const U64 v = XML_GetNodeValueU64(war, SVD_NO_NUMBER);
    if (v != SVD_NO_NUMBER) out->writeAsRead = v != 0;
  }
  const XML_ELEMENT uev = SVD_Child(wc, "useEnumeratedValues");
  if (!uev.IsNull()) {
    const U64 v = XML_GetNodeValueU64(uev, SVD_NO_NUMBER);
    if (v != SVD_NO_NUMBER) out->useEnumeratedValues = v != 0;
  }
  const XML_ELEMENT range = SVD_Child(wc, "range");
  if (range.IsNull()) return;
  U64 v = 0;
  // The maximum is looked at only after a readable minimum; without one, both limits keep their
  // defaults.
  if (SVD_ReadNumber(&v, range, "minimum")) {
    out->minimum = v;
    if (SVD_ReadNumber(&v, range, "maximum")) out->maximum = v;
  }
}

// Bit positions past bit 63 and ranges whose msb lies below the lsb are
// refused: their masks would shift by 64 or more.
bool SVD_ReadBitRange(CField* field, XML_ELEMENT element) {
  // Cleared first, so a refused range leaves a field with no bits instead of an earlier mask.
  field->mask = 0;
  field->bitWidth = 0;
  U64 a = 0, b = 0, lsb = 0, width = 0;
  // Three spellings are tried in turn, and a pair counts only when both halves are readable:
  // "bitOffset" without "bitWidth" falls through to "lsb" and "msb", then to "bitRange".
  if (SVD_ReadNumber(&a, element, "bitOffset") && SVD_ReadNumber(&b, element, "bitWidth")) {
    lsb = a;
    width = b;
  } else if (SVD_ReadNumber(&a, element, "lsb") && SVD_ReadNumber(&b, element, "msb")) {
    if (b < a) return false;
    lsb = a;
    // Both ends are included: lsb 4 and msb 7 give a width of 4.
    width = b - a + 1;
  } else {
    QString t;
    if (!SVD_ReadText(&t, element, "bitRange") || t.isEmpty()) return false;
    // "[7:4]" becomes "7:4", hence lsb 4 and width 4; "[5]" has no colon and means bit 5 alone.
    t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const int colon = t.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
      const U64 msb = _Decimal(t.left(colon));
      lsb = _Decimal(t.mid(colon + 1));
      if (msb < lsb) return false;
      width = msb + 1 - lsb;
    } else {
      lsb = _Decimal(t);
      width = 1;
    }
  }
  if (width > 64 || lsb > 63) return false;
  field->lsb = U8(lsb);
  field->bitWidth = U8(width);
  field->mask = REG_BitMask(U32(width), U32(lsb));
  return true;
}

// An "enumeratedValue" without "value" (a default marker) enters neither
// the map nor the list.
void SVD_ReadEnumeratedValues(CField* field, XML_ELEMENT element) {
  const XML_ELEMENT list = SVD_Child(element, "enumeratedValues");
  if (list.IsNull()) return;
  for (auto* c = list.node->first_node(); c; c = c->next_sibling()) {
    if (!_NameIs(c->name(), c->name_size(), "enumeratedValue")) continue;
    const XML_ELEMENT ev(c);
    ENUM_VALUE e;
    if (!SVD_ReadNumber(&e.value, ev, "value")) continue;
    SVD_ReadText(&e.name, ev, "name");
    SVD_ReadText(&e.description, ev, "description");
    field->enumValues.insert(e.value, e);
    // The value 2 described as "Fast" is listed as "2 (Fast)".
    QString text = QString::number(e.value) + QLatin1Char(' ');
    if (!e.description.isEmpty()) text += QLatin1Char('(') + e.description + QLatin1Char(')');
    field->enumValueTexts.append(text);
  }
}

void SVD_ReadNodeProperties(CNode* node, XML_ELEMENT element) {
  SVD_ReadText(&node->name, element, "name");
  SVD_ReadText(&node->description, element, "description");
  SVD_ReadAccess(&node->access, element);
  QString type;
  if (SVD_ReadText(&type, element, "type")) node->valueType = I32(CTypeDesc(0, type.trimmed(), 0).baseType);
  // Read into locals, as a malformed number writes 0; the node takes the two only when both are
  // readable.
  U64 dim = 0, inc = 0;
  if (SVD_ReadNumber(&dim, element, "dim") && SVD_ReadNumber(&inc, element, "dimIncrement")) {
    node->dim = dim;
    node->dimIncrement = inc;
  }
  QString index;
  if (SVD_ReadText(&index, element, "dimIndex")) SVD_ParseDimIndex(index, &node->dimIndexTexts);
  // Removes the tabs and line breaks that SVD_ReadText leaves in.
  node->description = node->description.simplified();
}

// A range longer than the largest array gives no list.
bool SVD_ParseDimIndex(const QString& text, QStringList* out) {
  // Cleared first, so a refused range leaves an empty list. "0-3" gives "0" to "3", and a text
  // without a dash is split at its commas.
  out->clear();
  if (text.contains(QLatin1Char('-'))) {
    const QStringList parts = text.split(QLatin1Char('-'));
    U64 first = 0, last = 0;
    if (!_ParsePrefixed(parts.value(0).trimmed(), &first) || !_ParsePrefixed(parts.value(1).trimmed(), &last) ||
        first > last)
      return false;
    // Compares the difference, since the count, one more, could overflow; "0-3" has the difference
    // 3 and four entries.
    if (last - first >= U64(REG_MAX_DIM)) return false;
    for (U64 i = first; i <= last; ++i) out->append(QString::number(i));
  } else {
    *out = text.split(QLatin1Char(','));
  }
  return !out->isEmpty();
}
