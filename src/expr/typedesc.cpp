// typedesc.cpp: type descriptors, their cache and the declaration parser.
#include "expr/typedesc.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QtDebug>
#include <vector>

#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_query.h"
#include "expr/expr_services.h"
#include "expr/exprtoken.h"
#include "foundation/os/invariants.h"

/* ---- cache --------------------------------------------------------------- */

// Keyed by the text itself (and by the code for base descriptors): a 32-bit
// hash alone would let two texts share one descriptor. The first descriptor
// built for a text serves later requests whatever their class or handle; a
// base descriptor is kept per class.
struct _TypeCache {
  QMutex mutex;
  U64 stamp = 0;  // program-file load stamp seen at the last look-up
  QHash<QString, CTypeDesc> byText;
  QHash<U64, CTypeDesc> byCode;  // by class and code: long's size differs by class
};

static _TypeCache& _Cache() {
  static _TypeCache cache;
  return cache;
}

// Caller holds the cache mutex.
static void _CheckStamp(_TypeCache& c) {
  ZELTA_ASSERT_LOCKED(c.mutex);
  const U64 stamp = ELFAPI_GetLoadStamp();
  if (stamp != c.stamp) {
    c.stamp = stamp;
    c.byText.clear();
    c.byCode.clear();
  }
}

void TYPEDESC_ClearCache() {
  _TypeCache& c = _Cache();
  QMutexLocker lock(&c.mutex);
  c.byText.clear();
  c.byCode.clear();
}

CTypeDesc::CTypeDesc(U32 cls, const QString& text, ELF_SYM_HANDLE handle) {
  _TypeCache& c = _Cache();
  {
    QMutexLocker lock(&c.mutex);
    _CheckStamp(c);
    auto it = c.byText.constFind(text);
    if (it != c.byText.constEnd()) {
      *this = it.value();
      return;
    }
  }
  typeHandle = handle;
  elfClass = cls;
  name = NormalizeTypeName(text);
  Parse(name, typeHandle);
  // "signed char" is its own type, signed where the core's plain char is not.
  static const QRegularExpression signedWord(QStringLiteral("\\bsigned\\b"));
  if (baseType == TB_CHAR && declarators.isEmpty() && text.contains(signedWord)) isSigned = 1;
  QMutexLocker lock(&c.mutex);
  c.byText.insert(text, *this);
}

CTypeDesc::CTypeDesc(U32 cls, U32 code) {
  _TypeCache& c = _Cache();
  {
    QMutexLocker lock(&c.mutex);
    _CheckStamp(c);
    auto it = c.byCode.constFind((U64(cls) << 32) | code);
    if (it != c.byCode.constEnd()) {
      *this = it.value();
      return;
    }
  }
  name = typeText = GetBaseTypeName(code, 1);
  baseType = code;
  elfClass = cls;
  EXPR_DATATYPE_INFO info;
  if (EXPR_QueryDataType(elfClass, baseType, &info) == 0) {
    size = info.size;
    coreInfo = info.coreInfo;
    isSigned = info.isSigned;
  }
  QMutexLocker lock(&c.mutex);
  c.byCode.insert((U64(cls) << 32) | code, *this);
}

/* ---- names and kinds ------------------------------------------------------ */

static const char* const _cNames[] = {"void", "char", "unsigned char", "short", "unsigned short",
                                      "int", "unsigned int", "long", "unsigned long", "long long",
                                      "unsigned long long", "float", "double", "long double", "bool"};
// int and unsigned int, the types of literals and of operator results, are
// 32 bits on every core: i32 and u32, so that no result goes unnamed.
static const char* const _rustNames[] = {"", "i8", "u8", "i16", "u16", "i32", "u32", "i32", "u32", "i64", "u64",
                                         "f32", "f64", "", "bool", "", "", "isize", "isize", "usize", "usize"};

QString CTypeDesc::GetBaseTypeName(U32 code, I32 language) {
  if (language == 5)
    return code < sizeof _rustNames / sizeof *_rustNames ? QString::fromLatin1(_rustNames[code]) : QString();
  return code < sizeof _cNames / sizeof *_cNames ? QString::fromLatin1(_cNames[code]) : QString();
}

QString CTypeDesc::GetName(I32 language) const {
  if (language == 5 && baseType != 0 && declarators.isEmpty()) return GetBaseTypeName(baseType, 5);
  return name;
}

bool CTypeDesc::IsPointer() const { return !declarators.isEmpty() && declarators.last() == QLatin1String("*"); }
bool CTypeDesc::IsReference() const { return !declarators.isEmpty() && declarators.last() == QLatin1String("&"); }
bool CTypeDesc::IsArray() const { return !declarators.isEmpty() && declarators.last() == QLatin1String("["); }
bool CTypeDesc::IsSinglePointer() const {
  return declarators.size() == 1 && declarators.first() == QLatin1String("*");
}
bool CTypeDesc::IsScalar() const { return (baseType != 0 && declarators.isEmpty()) || IsPointer(); }
bool CTypeDesc::IsIntegral() const {
  return IsPointer() || (baseType != 0 && declarators.isEmpty() && baseType != TB_FLOAT && baseType != TB_DOUBLE);
}
bool CTypeDesc::IsEnum() const {
  return baseType == TB_ENUM || (typeText.startsWith(QLatin1String("enum")) && declarators.isEmpty());
}

U32 CTypeDesc::GetTag() const {
  if (IsPointer()) return DW_TAG_pointer_type;
  if (IsReference()) return DW_TAG_reference_type;
  if (IsArray()) return DW_TAG_array_type;
  if (IsEnum()) return DW_TAG_enumeration_type;
  if (declarators.isEmpty()) {
    if (typeText.startsWith(QLatin1String("struct"))) return DW_TAG_structure_type;
    if (typeText.startsWith(QLatin1String("union"))) return DW_TAG_union_type;
    if (typeText.startsWith(QLatin1String("class"))) return DW_TAG_class_type;
    if (baseType != 0) return DW_TAG_base_type;
  }
  return 0;
}

// The position of the first "[" of the last run of dimensions outside
// parentheses ("[2]" of int*[2], "[3]" of int[3][4]): the outermost array
// of a type text. -1 when there is none.
static int _OuterDimsAt(const QString& name) {
  int depth = 0, first = -1, last = -1;
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == QLatin1Char('(')) depth++;
    else if (c == QLatin1Char(')')) depth = depth ? depth - 1 : 0;
    else if (depth == 0 && c == QLatin1Char('[')) {
      // A run goes on only when nothing but blanks lies since the last "]".
      if (first < 0 || name.mid(last + 1, i - last - 1).trimmed().size() != 0) first = i;
    } else if (depth == 0 && c == QLatin1Char(']')) last = i;
  }
  return last > first ? first : -1;
}

// The text without its outermost pointer or reference sign c: the last
// one, which may stand in a group as C's int (*)[3]; a group left empty
// goes with it (int [3]).
static QString _WithoutOuter(const QString& name, QChar c) {
  const int at = name.lastIndexOf(c);
  if (at < 0) return QString();
  const int open = name.lastIndexOf(QLatin1Char('('), at);
  const int close = name.indexOf(QLatin1Char(')'), at);
  const bool grouped = open >= 0 && close > at && name.lastIndexOf(QLatin1Char(')'), at) < open;
  if (!grouped) return name.left(at).trimmed();
  QString rest = name;
  rest.remove(at, 1);
  if (rest.mid(open + 1, close - open - 2).trimmed().isEmpty()) rest.remove(open, close - open);
  return rest.simplified();
}

CTypeDesc CTypeDesc::GetTargetType() const {
  if (IsPointer()) return CTypeDesc(elfClass, _WithoutOuter(name, QLatin1Char('*')), 0);
  if (IsArray()) {
    const int open = _OuterDimsAt(name);
    const int close = open < 0 ? -1 : name.indexOf(QLatin1Char(']'), open);
    if (open < 0 || close < open) return CTypeDesc();
    QString rest = name;
    rest.remove(open, close - open + 1);
    return CTypeDesc(elfClass, rest.trimmed(), typeHandle);
  }
  if (IsReference()) return CTypeDesc(elfClass, _WithoutOuter(name, QLatin1Char('&')), 0);
  return CTypeDesc();
}

I32 CTypeDesc::ComputeSize() const {
  if (name.isEmpty()) return 0;
  // A pointer to an enumeration is a pointer: 8 bytes on a 64-bit core.
  if (IsPointer()) return (I32)EXPR_GetTypeSize(elfClass, TB_DATAPTR);
  if (IsArray()) return arrayBytes ? (I32)(U32)arrayBytes : (I32)EXPR_GetTypeSize(elfClass, TB_DATAPTR);
  if (IsEnum()) return (I32)EXPR_GetTypeSize(elfClass, TB_ENUM);
  if (baseType != 0 && declarators.isEmpty()) return (I32)EXPR_GetTypeSize(elfClass, baseType);
  return 0;
}

/* ---- declaration parser --------------------------------------------------- */

struct _Synonym {
  const char* synonym;
  const char* canonical;
};

static const _Synonym _synonyms[] = {
    {"unsigned long long int", "unsigned long long"}, {"long long unsigned int", "unsigned long long"},
    {"long ulong", "unsigned long long"},             {"ullong", "unsigned long long"},
    {"unsigned long int", "unsigned long"},           {"long unsigned int", "unsigned long"},
    {"long uint", "unsigned long"},                   {"ulong", "unsigned long"},
    {"uint", "unsigned int"},                         {"unsigned short int", "unsigned short"},
    {"short unsigned int", "unsigned short"},         {"ushort", "unsigned short"},
    {"uchar", "unsigned char"},                       {"signed long long int", "long long"},
    {"long long int", "long long"},                   {"signed long long", "long long"},
    {"long long signed int", "long long"},            {"signed llong", "long long"},
    {"llong", "long long"},                           {"long int", "long"},
    {"signed long int", "long"},                      {"signed long", "long"},
    {"long signed int", "long"},                      {"signed int", "int"},
    {"signed short", "short"},                        {"short int", "short"},
    {"short signed int", "short"},                    {"signed short int", "short"},
    {"signed char", "char"},
};

QString CTypeDesc::NormalizeTypeName(const QString& text) {
  static const QList<QRegularExpression> patterns = [] {
    QList<QRegularExpression> list;
    for (const _Synonym& s : _synonyms)
      list.append(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(s.synonym)),
                                     QRegularExpression::CaseInsensitiveOption));
    return list;
  }();
  int row = 0;
  for (const _Synonym& s : _synonyms) {
    const QRegularExpression& re = patterns[row++];
    if (!text.contains(QLatin1String(s.synonym))) continue;
    if (!re.match(text).hasMatch()) continue;
    QString out = text;
    out.replace(re, QLatin1String(s.canonical));
    return out;
  }
  return text;
}

// Whether the "(" at i opens a group of declarators (C's int (*)[3]) rather
// than a parameter list; "`" stands for "*" in texts on their way to the
// tokenizer.
static bool _OpensGroup(const QString& text, int i) {
  int j = i + 1;
  while (j < text.size() && text[j].isSpace()) ++j;
  return j < text.size() && (text[j] == QLatin1Char('*') || text[j] == QLatin1Char('`') || text[j] == QLatin1Char('&'));
}

// The text up to its first declarator: template arguments and parameter
// lists are part of the name (RingBuffer<char*, 4>, long(const Shape*)).
QString CTypeDesc::StripDeclarators(const QString& text) {
  int angle = 0, inList = 0;
  std::vector<bool> lists;  // per open parenthesis: a parameter list
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('<')) {
      angle++;
    } else if (c == QLatin1Char('>')) {
      if (angle) angle--;
    } else if (angle) {
      continue;
    } else if (c == QLatin1Char('(')) {
      const bool list = !_OpensGroup(text, i);
      if (!list && !inList) return text.left(i).trimmed();
      lists.push_back(list);
      if (list) inList++;
    } else if (c == QLatin1Char(')')) {
      if (!lists.empty()) {
        if (lists.back()) inList--;
        lists.pop_back();
      }
    } else if (!inList && (c == QLatin1Char('*') || c == QLatin1Char('&') || c == QLatin1Char('[') ||
                           c == QLatin1Char(']'))) {
      return text.left(i).trimmed();
    }
  }
  return text.trimmed();
}

static bool _IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
         c == QLatin1Char('~') || c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QStringList CTypeDesc::TokenizeTypeText(const QString& text) {
  QStringList tokens;
  int i = 0;
  const int n = text.size();
  while (i < n) {
    if (_IsNameChar(text[i])) {
      // Template arguments belong to the name, commas and signs included.
      int j = i, angle = 0;
      for (; j < n && (angle > 0 || _IsNameChar(text[j])); ++j) {
        if (text[j] == QLatin1Char('<')) angle++;
        else if (text[j] == QLatin1Char('>') && angle > 0) angle--;
      }
      const QString run = text.mid(i, j - i).trimmed();
      if (!run.isEmpty()) tokens.append(run);
      i = j;
      continue;
    }
    if (i + 1 < n && EXPR_TOKEN::FromText(text.mid(i, 2)).opId != 0) {
      tokens.append(text.mid(i, 2));
      i += 2;
      continue;
    }
    if (EXPR_TOKEN::FromText(text.mid(i, 1)).opId != 0) {
      tokens.append(text.mid(i, 1));
      ++i;
      continue;
    }
    break;  // a character that starts no token ends the list
  }
  return tokens;
}

int CTypeDesc::ParseQualifiers(const QStringList& tokens, QStringList& out) {
  out.clear();
  for (const QString& t : tokens)
    if (t == QLatin1String("const") || t == QLatin1String("volatile") || t == QLatin1String("restrict") ||
        t == QLatin1String("_Atomic"))
      out.append(t);
  return 0;
}

int CTypeDesc::ParseStorageClass(const QStringList& tokens, QString& out) {
  out.clear();
  for (const QString& t : tokens)
    if (t == QLatin1String("static") || t == QLatin1String("register") || t == QLatin1String("auto") ||
        t == QLatin1String("extern") || t == QLatin1String("mutable")) {
      out = t;
      break;
    }
  return 0;
}

U32 CTypeDesc::BaseTypeFromCName(const QString& nameIn) {
  static const struct {
    const char* suffix;
    U32 code;
  } table[] = {{"bool", 14},         {"_Bool", 14},          {"unsigned char", 2}, {"char", 1},
               {"unsigned short", 4}, {"short", 3},          {"unsigned long long", 10},
               {"long long", 9},     {"unsigned int", 6},    {"unsigned long", 8}, {"int", 5},
               {"long", 7},          {"float", 11},          {"double", 12}};
  const QString name = NormalizeTypeName(nameIn.trimmed());
  // A base type name ends the text as a whole word: "Point" is no int.
  for (const auto& row : table) {
    const QLatin1String suffix(row.suffix);
    if (name.endsWith(suffix) && (name.size() == suffix.size() || name[name.size() - suffix.size() - 1] == QLatin1Char(' ')))
      return row.code;
  }
  // "unsigned" and "signed" alone are C's unsigned int and int.
  if (name == QLatin1String("unsigned")) return TB_UINT;
  if (name == QLatin1String("signed")) return TB_INT;
  return 0;
}

U32 CTypeDesc::BaseTypeFromRustName(const QString& nameIn) const {
  static const struct {
    const char* suffix;
    U32 code;
  } table[] = {{"u8", 2},   {"i8", 1},   {"u16", 4},  {"i16", 3},  {"u64", 10},  {"i64", 9},
               {"u32", 8},  {"i32", 7},  {"f32", 11}, {"f64", 12}, {"f128", 13}};
  const QString name = NormalizeTypeName(nameIn.trimmed());
  for (const auto& row : table)
    if (name.endsWith(QLatin1String(row.suffix))) return row.code;
  if (name.endsWith(QLatin1String("isize"))) return elfClass == 2 ? TB_ISIZE64 : TB_ISIZE32;
  if (name.endsWith(QLatin1String("usize"))) return elfClass == 2 ? TB_USIZE64 : TB_USIZE32;
  return 0;
}

// Removes whole words only: a typedef named enumerator_t or a structure
// named classroom keeps its name.
static QString _RemoveWords(QString text, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (!text.contains(QLatin1String(w))) continue;
    text.remove(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(w))));
  }
  return text.simplified();
}

// The text without the parameter lists of function types: int(int, char)*
// is a pointer to a function, and the words and commas of its parameters
// are none of its own. A group that starts with a pointer or reference
// sign, as C's int (*)[3], stays.
static QString _WithoutParameterLists(const QString& text) {
  QString out;
  out.reserve(text.size());
  std::vector<bool> lists;  // per open parenthesis: a parameter list
  int inList = 0;           // parameter lists open around the character
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('(')) {
      const bool group = _OpensGroup(text, i);
      lists.push_back(!group);
      if (!group) inList++;
      else if (!inList) out += c;
      continue;
    }
    if (c == QLatin1Char(')') && !lists.empty()) {
      const bool list = lists.back();
      lists.pop_back();
      if (list) inList--;
      else if (!inList) out += c;
      continue;
    }
    if (!inList) out += c;
  }
  return out;
}

// The declarators of the tokens, inner to outer, so that the last one is
// the outermost and decides the kind. Outside parentheses a text gives
// them inner to outer, as the program model names types (int*[3] is an
// array of three pointers, int[3]* a pointer to such an array) and as C
// reads int *[3]; the declarators of a group in parentheses (C's
// int (*)[3], a pointer to an array) are outer to those around it. Signs
// ahead of the name (Rust's &[u8], a reference to a slice) read outer to
// inner, and are outer to all others.
static QStringList _Declarators(const QStringList& tokens) {
  std::vector<QStringList> byDepth(1);
  QStringList prefix;
  size_t depth = 0;
  bool named = false;
  for (const QString& t : tokens) {
    if (t == QLatin1String("(")) {
      if (++depth == byDepth.size()) byDepth.emplace_back();
    } else if (t == QLatin1String(")")) {
      if (depth) --depth;
    } else if (t == QLatin1String("[") || t == QLatin1String("*") || t == QLatin1String("&")) {
      if (!named && depth == 0) prefix.prepend(t);
      else byDepth[depth].append(t);
    } else if (!t.isEmpty() && (t[0].isLetter() || t[0] == QLatin1Char('_'))) {
      named = true;
    }
  }
  QStringList out;
  for (const QStringList& d : byDepth) out += d;
  return out + prefix;
}

int CTypeDesc::Parse(const QString& text, ELF_SYM_HANDLE handle) {
  // "*" goes through the tokenizer as the dereference text so that it is
  // never taken for a multiplication; it comes back as "*".
  QString work = text;
  work.replace(QLatin1Char('*'), QLatin1Char('`'));
  QStringList tokens = TokenizeTypeText(_WithoutParameterLists(work));
  for (QString& t : tokens) t.replace(QLatin1Char('`'), QLatin1Char('*'));

  ParseQualifiers(tokens, qualifiers);
  ParseStorageClass(tokens, storageClass);
  declarators = _Declarators(tokens);

  QString n = _RemoveWords(name, {"static", "register", "auto"});
  n = StripDeclarators(n);
  typeText = _RemoveWords(n, {"const", "volatile", "restrict", "_Atomic"});
  bareName = _RemoveWords(typeText, {"enum", "struct", "union", "class", "typedef"});

  baseType = BaseTypeFromCName(bareName);
  if (baseType == 0) baseType = BaseTypeFromRustName(bareName);
  if (typeText.contains(QLatin1String("enum"))) baseType = TB_ENUM;

  U64 elementSize = 0;
  if (handle != 0 && (typeText.contains(QLatin1String("struct")) || typeText.contains(QLatin1String("class")) ||
                      typeText.contains(QLatin1String("union"))))
    elementSize = ELFAPI_GetSymArrayInfo(handle).elementSize;
  if (elementSize == 0) elementSize = baseType == 0 ? EXPR_GetAddrWidth() : EXPR_GetTypeSize(elfClass, baseType);

  if (name.contains(QLatin1Char('['))) {
    arrayBytes = elemCount = dimCount = 0;
    std::fill(std::begin(dims), std::end(dims), 0);
    elemSize = elementSize;
    // An array's dimensions are those of its outermost run (int*[2][3]:
    // 2 and 3), and its elements what the text leaves without that run,
    // pointers among them (int*, the pointer size).
    int pos = 0, runEnd = name.size();
    if (IsArray()) {
      const int outer = _OuterDimsAt(name);
      if (outer >= 0) {
        pos = outer;
        runEnd = outer;
        while (runEnd < name.size()) {
          int next = runEnd;
          while (next < name.size() && name[next].isSpace()) ++next;
          if (next >= name.size() || name[next] != QLatin1Char('[')) break;
          const int close = name.indexOf(QLatin1Char(']'), next);
          if (close < 0) break;
          runEnd = close + 1;
        }
        QString element = name;
        element.remove(outer, runEnd - outer);
        element = element.trimmed();
        if (element.contains(QLatin1Char('*')) || element.contains(QLatin1Char('&'))) {
          const CTypeDesc e(elfClass, element, 0);
          if (!e.declarators.isEmpty()) elemSize = e.size;
        }
      }
    }
    bool overflow = false;
    for (;;) {
      const int open = name.indexOf(QLatin1Char('['), pos);
      if (open < 0 || open >= runEnd) break;
      const int close = name.indexOf(QLatin1Char(']'), open);
      if (close < 0) break;
      bool ok = false;
      const U32 dim = name.mid(open + 1, close - open - 1).toUInt(&ok, 10);
      if (!ok) break;
      if (dimCount == TYPEDESC_MAX_DIMS) {
        overflow = true;
        break;
      }
      elemCount = elemCount == 0 ? dim : elemCount * dim;
      dims[dimCount++] = dim;
      pos = close;
    }
    if (overflow) {
      arrayBytes = elemSize = elemCount = dimCount = 0;
      std::fill(std::begin(dims), std::end(dims), 0);
      qWarning().noquote() << "Error parsing array info: " + text;
    } else {
      arrayBytes = elemSize * elemCount;
    }
  }

  EXPR_DATATYPE_INFO info;
  if (baseType != 0 && declarators.isEmpty() && EXPR_QueryDataType(elfClass, baseType, &info) == 0) {
    size = info.size;
    coreInfo = info.coreInfo;
    isSigned = info.isSigned;
  } else {
    size = (U64)(U32)ComputeSize();
    coreInfo = 0;
    isSigned = 0;
  }
  return 0;
}
