// svdvalues.cpp: the SVD element value readers.
#include "state/svdvalues.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "expr/typedesc.h"

namespace {

// want is ASCII; an element's name equals it when its bytes do, ASCII
// letters in either case.
bool _SameAsciiName(const char* n, const char* want, size_t len) {
  // Both pointers are read for exactly len bytes, so callers compare the lengths first; n need not
  // end in a zero byte.
  for (size_t i = 0; i < len; ++i) {
    char a = n[i], b = want[i];
    // Only the 26 ASCII letters fold: 'N' (78) becomes 'n' (110), while digits, punctuation and
    // bytes of longer UTF-8 sequences must match exactly.
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
  }
  return true;
}

// The length test comes first, so "name" matches "NAME" but not "names", and the byte comparison
// never runs past either text.
bool _NameIs(const char* n, size_t len, const char* want) {
  return strlen(want) == len && _SameAsciiName(n, want, len);
}

// No name or description needs more; a longer text (a hostile file's 50 MB
// element) is cut before it is converted, once per reader pass.
const size_t kMaxText = 64 * 1024;

// The element must not be null; callers test that before asking for the size.
size_t _TextSize(XML_ELEMENT e) {
  const size_t n = e.node->value_size();
  return n > kMaxText ? kMaxText : n;
}

QString _Text(XML_ELEMENT e) {
  if (e.IsNull()) return QString();
  return QString::fromUtf8(e.node->value(), int(_TextSize(e)));
}

// The number syntax of SVD_ParseNumber over the bytes of an element's text.
// Only ASCII can be a number: any other byte makes the text none.
bool _ParseNumberBytes(const char* p, size_t n, U64* value);

// Writes *value only on success, so a caller can try one base, fail and go on to another with its
// value intact.
bool _ParseDigitBytes(const char* p, size_t n, int base, U64* value) {
  if (n == 0) return false;
  U64 v = 0;
  for (size_t k = 0; k < n; ++k) {
    const char c = p[k];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Letters pass the test above in every base and are sorted out here, as is an 8 in an octal
    // text or a 2 in a binary one.
    if (d >= base) return false;
    // The limit is tested before the multiplication, which would otherwise wrap unnoticed. In base
    // 10, v = 1844674407370955161 accepts a final 5 (the largest U64) and refuses a 6.
    if (v > (~0ull - U64(d)) / U64(base)) return false;
    v = v * U64(base) + U64(d);
  }
  *value = v;
  return true;
}

// Digits of one base; false for an empty text, a stray character or overflow.
bool _ParseDigits(const QString& t, int base, U64* value) {
  const QByteArray bytes = t.toLatin1();
  return _ParseDigitBytes(bytes.constData(), size_t(bytes.size()), base, value);
}

// C prefixes only: "0x" hexadecimal, a leading 0 octal, else decimal.
bool _ParsePrefixed(const QString& t, U64* value) {
  // A bare "0x" leaves no digits and is refused.
  if (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))) return _ParseDigits(t.mid(2), 16, value);
  // A lone "0" must skip the octal case, where no digit would be left. "010" gives 8, and "09" is
  // refused rather than read as decimal.
  if (t.size() > 1 && t.at(0) == QLatin1Char('0')) return _ParseDigits(t.mid(1), 8, value);
  return _ParseDigits(t, 10, value);
}

// Decimal number of a bit range; 0 when it is none.
U64 _Decimal(const QString& t) {
  // Takes plain decimal digits only, with spaces around them: no prefix, factor letter or "+" as
  // in the general number syntax.
  U64 v = 0;
  return _ParseDigits(t.trimmed(), 10, &v) ? v : 0;
}

bool _ParsePrefixedBytes(const char* p, size_t n, U64* value) {
  // The byte form of _ParsePrefixed; a change to one belongs in the other, or the same text would
  // read differently by path.
  if (n >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return _ParseDigitBytes(p + 2, n - 2, 16, value);
  if (n > 1 && p[0] == '0') return _ParseDigitBytes(p + 1, n - 1, 8, value);
  return _ParseDigitBytes(p, n, 10, value);
}

// The byte counterpart of SVD_ParseNumber, sparing the conversion to QString; the two must accept
// the same texts. "+4k" is copied as "4k", the letter sets the factor to 1000 and is cut off, and
// the remaining "4" gives 4000.
bool _ParseNumberBytes(const char* p, size_t n, U64* value) {
  // The text without its "+" signs; a text this long is no number anyway
  // unless of leading zeros, so it takes the general path.
  char small[128];
  std::string large;
  char* t = small;
  // Dropping signs can only shorten the text, so a buffer of n bytes is enough; large owns the
  // memory t points into until the function returns.
  if (n > sizeof small) {
    large.resize(n);
    t = &large[0];
  }
  size_t len = 0;
  for (size_t k = 0; k < n; ++k) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass the comparison.
    if (U8(p[k]) >= 0x80) return false;
    if (p[k] != '+') t[len++] = p[k];
  }
  // A text of nothing but "+" ends here; the switch below would otherwise read the byte before the
  // buffer.
  if (len == 0) return false;
  U64 factor = 1;
  // Factors are powers of 1000, not 1024. None of the four letters is a hexadecimal digit, so a
  // prefixed number such as "0x1F" keeps its last digit.
  switch (t[len - 1]) {
    case 'K': case 'k': factor = 1000ull; break;
    case 'M': case 'm': factor = 1000000ull; break;
    case 'G': case 'g': factor = 1000000000ull; break;
    case 'T': case 't': factor = 1000000000000ull; break;
    default: break;
  }
  // A factor letter on its own leaves length 0, which the digit parser refuses.
  if (factor != 1) --len;
  U64 v = 0;
  bool ok = false;
  if (len > 0 && t[0] == '#') {
    ++t;
    --len;
    // A "#" text that is not binary gets a second chance below without its "#": "#101" is 5, while
    // "#12" fails on the 2 and then reads as decimal 12.
    ok = _ParseDigitBytes(t, len, 2, &v);
  }
  if (!ok) ok = _ParsePrefixedBytes(t, len, &v);
  if (!ok) return false;
  *value = v * factor;
  return true;
}

}  // namespace

// The first match in document order wins. A null element gives a null child, so lookups can be
// chained with a single test at the end.
XML_ELEMENT SVD_Child(XML_ELEMENT element, const char* name) {
  if (element.IsNull()) return XML_ELEMENT();
  const size_t len = strlen(name);
  for (auto* c = element.node->first_node(); c; c = c->next_sibling())
    if (c->name_size() == len && _SameAsciiName(c->name(), name, len)) return XML_ELEMENT(c);
  return XML_ELEMENT();
}

bool SVD_Attribute(XML_ELEMENT element, const char* name, QString* value) {
  if (element.IsNull()) return false;
  // value may be null when only the presence of the attribute matters; without a match it is left
  // untouched.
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

// The QString form of _ParseNumberBytes, with the same steps in the same order; *value is written
// only on success.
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
  if (!ok) ok = _ParsePrefixed(t, &v);
  if (!ok) return false;
  *value = v * factor;
  return true;
}

// A missing child returns false and leaves *out alone, so the caller's earlier value stands; a
// child that is present but empty returns true with an empty text.
bool SVD_ReadText(QString* out, XML_ELEMENT element, const char* name) {
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  // Runs of spaces shrink to one over several passes, since each pass replaces pairs: four spaces
  // become two, then one.
  QString t = _Text(c);
  // Decoding makes no space of other bytes: a text whose bytes hold no two
  // spaces in a row needs no pass.
  if (memmem(c.node->value(), _TextSize(c), "  ", 2))
    while (t.contains(QLatin1String("  "))) t.replace(QLatin1String("  "), QLatin1String(" "));
  *out = t;
  return true;
}

// Failure has two forms: a missing child, or one without text, leaves *out as it was, while a text
// that is no number sets it to 0.
bool SVD_ReadNumber(U64* out, XML_ELEMENT element, const char* name) {
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  const char* p = c.node->value();
  const size_t n = _TextSize(c);
  // all_of is true for an empty range, so an empty element takes this exit as well as one holding
  // only "+" signs.
  if (std::all_of(p, p + n, [](char ch) { return ch == '+'; })) return false;
  U64 v = 0;
  if (!_ParseNumberBytes(p, n, &v)) {
    *out = 0;
    return false;
  }
  *out = v;
  return true;
}

bool SVD_ReadBool(U8* out, XML_ELEMENT element, const char* name) {
  *out = 0;
  // *out is already 0 here, so a missing flag reads as false, unlike the number and text readers,
  // which keep the caller's value.
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  // The mark is the default handed to the XML reader, so getting it back means the text gave no
  // number.
  const U64 v = XML_GetNodeValueU64(c, SVD_NO_NUMBER);
  if (v == SVD_NO_NUMBER) return false;
  *out = v != 0;
  return true;
}

bool SVD_ReadU32(U32* out, XML_ELEMENT element, const char* name) {
  const XML_ELEMENT c = SVD_Child(element, name);
  if (c.IsNull()) return false;
  const U64 v = XML_GetNodeValueU64(c, SVD_NO_NUMBER);
  // A value beyond 32 bits is refused instead of cut: 0x100000000 would otherwise be stored as 0
  // and reported as read. A missing child, in contrast, keeps the caller's value.
  if (v == SVD_NO_NUMBER || v > 0xFFFFFFFFull) {
    *out = 0;
    return false;
  }
  *out = U32(v);
  return true;
}

// The whole text must match one of the table's words. Any other word returns false and leaves the
// caller's access code in place.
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

// A missing element keeps the caller's code, but one with an unknown word resets it to
// READ_ACTION_NONE.
void SVD_ReadReadAction(U32* out, XML_ELEMENT element) {
  QString t;
  if (!SVD_ReadText(&t, element, "readAction")) return;
  static const char* const kTexts[] = {"set", "clear", "modify", "modifyexternal"};
  *out = READ_ACTION_NONE;
  // The code is the table position plus one, so "clear" at position 1 stores 2; reordering the
  // table changes the codes.
  for (U32 i = 0; i < 4; ++i)
    if (t.compare(QLatin1String(kTexts[i]), Qt::CaseInsensitive) == 0) *out = i + 1;
}

void SVD_ReadModifiedWriteValues(U32* out, XML_ELEMENT element) {
  QString t;
  if (!SVD_ReadText(&t, element, "modifiedWriteValues")) return;
  // An empty element means plain modify; an unknown word, further down, leaves the caller's value
  // unchanged.
  if (t.isEmpty()) {
    *out = MWV_MODIFY;
    return;
  }
  static const char* const kTexts[] = {"modify",      "oneToClear", "oneToSet", "oneToToggle", "zeroToClear",
                                       "zeroToSet",   "zeroToToggle", "clear",  "set"};
  // The position itself is the code, "oneToToggle" giving 3, so the order of the table is fixed
  // and the bound must equal its length.
  for (U32 i = 0; i < 9; ++i) {
    if (t.compare(QLatin1String(kTexts[i]), Qt::CaseInsensitive) == 0) {
      *out = i;
      return;
    }
  }
}

void SVD_ReadWriteConstraint(WRITE_CONSTRAINT* out, XML_ELEMENT element, U32 width) {
  *out = WRITE_CONSTRAINT();
  // The defaults are set before any early return, so a register without a constraint ends up with
  // the full range of its width.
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
  // v is shared by both reads. An unreadable maximum sets v to 0, but out->maximum is assigned
  // only on success and keeps the width's limit. A maximum counts only after a readable minimum.
  U64 v = 0;
  if (SVD_ReadNumber(&v, range, "minimum")) {
    out->minimum = v;
    if (SVD_ReadNumber(&v, range, "maximum")) out->maximum = v;
  }
}

// Bit positions past bit 63 and ranges whose msb lies below the lsb are
// refused: their masks would shift by 64 or more.
bool SVD_ReadBitRange(CField* field, XML_ELEMENT element) {
  // Cleared first, so every refusal below leaves a field with no bits; field->lsb keeps its former
  // value then.
  field->mask = 0;
  field->bitWidth = 0;
  U64 a = 0, b = 0, lsb = 0, width = 0;
  // Three notations are tried in turn, and the first complete one wins: offset and width, lsb and
  // msb, then the bitRange text. Half a pair falls through, and the next pair overwrites a and b.
  if (SVD_ReadNumber(&a, element, "bitOffset") && SVD_ReadNumber(&b, element, "bitWidth")) {
    lsb = a;
    width = b;
  } else if (SVD_ReadNumber(&a, element, "lsb") && SVD_ReadNumber(&b, element, "msb")) {
    // Tested before the subtraction, which is unsigned and would wrap to a huge width. lsb 4 with
    // msb 7 gives 7 - 4 + 1 = 4 bits.
    if (b < a) return false;
    lsb = a;
    width = b - a + 1;
  } else {
    QString t;
    if (!SVD_ReadText(&t, element, "bitRange") || t.isEmpty()) return false;
    // "[7:4]" becomes "7:4", so msb is 7, lsb is 4 and the width is 4; without a colon, "[5]" is
    // the single bit 5.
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
  // This has to precede the narrowing to U8, where an lsb of 256 would turn into 0.
  if (width > 64 || lsb > 63) return false;
  field->lsb = U8(lsb);
  field->bitWidth = U8(width);
  field->mask = REG_BitMask(U32(width), U32(lsb));
  return true;
}

// An "enumeratedValue" without "value" (a default marker) enters neither
// the map nor the list.
void SVD_ReadEnumeratedValues(CField* field, XML_ELEMENT element) {
  // Only the first enumeratedValues list of the field is read.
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
    // Value 3 described as "Fast" becomes "3 (Fast)"; without a description the text is "3" and
    // its trailing space.
    QString text = QString::number(e.value) + QLatin1Char(' ');
    if (!e.description.isEmpty()) text += QLatin1Char('(') + e.description + QLatin1Char(')');
    field->enumValueTexts.append(text);
  }
}

namespace {

// Whether QString::simplified would change the text.
bool _NeedsSimplifying(const QString& t) {
  const int n = int(t.size());
  for (int i = 0; i < n; ++i) {
    // A space is a reason only at either end or after another space; any other white space always
    // is, since simplified turns even a single tab or newline into a space.
    const QChar ch = t.at(i);
    if (ch == QLatin1Char(' ')) {
      if (i == 0 || i == n - 1 || t.at(i - 1) == QLatin1Char(' ')) return true;
    } else if (ch.isSpace()) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Properties missing from the element leave the node's fields as they are, so values put there
// beforehand survive.
void SVD_ReadNodeProperties(CNode* node, XML_ELEMENT element) {
  SVD_ReadText(&node->name, element, "name");
  SVD_ReadText(&node->description, element, "description");
  SVD_ReadAccess(&node->access, element);
  QString type;
  if (SVD_ReadText(&type, element, "type")) node->valueType = I32(CTypeDesc(0, type.trimmed(), 0).baseType);
  U64 dim = 0, inc = 0;
  // Both values are stored or neither: a count without a readable increment does not make the node
  // an array.
  if (SVD_ReadNumber(&dim, element, "dim") && SVD_ReadNumber(&inc, element, "dimIncrement")) {
    node->dim = dim;
    node->dimIncrement = inc;
  }
  QString index;
  if (SVD_ReadText(&index, element, "dimIndex")) SVD_ParseDimIndex(index, &node->dimIndexTexts);
  // SVD_ReadText has already joined repeated spaces; this handles line breaks, tabs and white
  // space at the ends. The test spares clean descriptions the rebuilding.
  if (_NeedsSimplifying(node->description)) node->description = node->description.simplified();
}

// A range longer than the largest array gives no list.
bool SVD_ParseDimIndex(const QString& text, QStringList* out) {
  // "0-3" yields the texts 0, 1, 2 and 3, and "A,B" yields A and B. A dash makes the text a
  // numeric range, so "A-C" is refused and the list stays empty.
  out->clear();
  if (text.contains(QLatin1Char('-'))) {
    const QStringList parts = text.split(QLatin1Char('-'));
    U64 first = 0, last = 0;
    if (!_ParsePrefixed(parts.value(0).trimmed(), &first) || !_ParsePrefixed(parts.value(1).trimmed(), &last) ||
        first > last)
      return false;
    // The difference is one less than the number of entries, hence >=: a range from 0 to
    // REG_MAX_DIM is one entry too long.
    if (last - first >= U64(REG_MAX_DIM)) return false;
    for (U64 i = first; i <= last; ++i) out->append(QString::number(i));
  } else {
    *out = text.split(QLatin1Char(','));
  }
  return !out->isEmpty();
}
