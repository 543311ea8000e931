// exprtoken.cpp: the operator table and the text look-up with its name
// cache.
#include "expr/exprtoken.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

/* ---- data image ---------------------------------------------------------- */

static QList<ADDR_RANGE*> _CopyRanges(const QList<ADDR_RANGE*>& from) {
  QList<ADDR_RANGE*> out;
  out.reserve(from.size());
  for (const ADDR_RANGE* r : from) out.append(new ADDR_RANGE(*r));
  return out;
}

// The ranges are cloned, but the buffer pointer is shared: no code here frees it, so the captured
// bytes must outlive each copy that points to them.
EXPR_OPERAND::EXPR_OPERAND(const EXPR_OPERAND& other)
    : ranges(_CopyRanges(other.ranges)), text(other.text), bufferSize(other.bufferSize), buffer(other.buffer) {}

// The self-assignment test has to come first, since ClearRanges would otherwise delete the very
// ranges that are about to be cloned.
EXPR_OPERAND& EXPR_OPERAND::operator=(const EXPR_OPERAND& other) {
  if (this == &other) return *this;
  ClearRanges();
  ranges = _CopyRanges(other.ranges);
  text = other.text;
  bufferSize = other.bufferSize;
  buffer = other.buffer;
  return *this;
}

EXPR_OPERAND::~EXPR_OPERAND() { ClearRanges(); }

// qDeleteAll frees the objects but leaves their pointers in the list. Without the clear, a later
// call or the destructor would delete them a second time.
void EXPR_OPERAND::ClearRanges() {
  qDeleteAll(ranges);
  ranges.clear();
}

/* ---- tokens -------------------------------------------------------------- */

EXPR_TOKEN::EXPR_TOKEN(const EXPR_TOKEN& other)
    : opId(other.opId), isBinary(other.isBinary), leftAssoc(other.leftAssoc),
      precedence(other.precedence), text(other.text) {}

// Takes over the operator's identity and resets what belongs to one application: read ranges are
// freed, the data image is emptied, and the location flag and operand index return to 0.
EXPR_TOKEN& EXPR_TOKEN::operator=(const EXPR_TOKEN& other) {
  if (this == &other) return *this;
  opId = other.opId;
  isBinary = other.isBinary;
  leftAssoc = other.leftAssoc;
  precedence = other.precedence;
  text = other.text;
  staticLocation = 0;
  badOperand = 0;
  ClearReadRanges();
  operand = EXPR_OPERAND();
  return *this;
}

EXPR_TOKEN::~EXPR_TOKEN() { ClearReadRanges(); }

void EXPR_TOKEN::ClearReadRanges() {
  qDeleteAll(readRanges);
  readRanges.clear();
}

struct _OpRow {
  const char* text;
  U32 opId;
  U8 isBinary;
  U8 leftAssoc;
  U32 precedence;
};

// First row with a text wins: "++" and "--" are always the postfix forms.
// "@", "`", "#", "'" and "$" are the parser's own texts for address-of,
// dereference, unary plus, unary minus and cast.
static const _OpRow _rows[EXPR_OPERATOR_COUNT] = {
    {"::", 36, 1, 1, 1},     {"++", 1, 0, 1, 2},  {"--", 2, 0, 1, 2},  {"[", 28, 1, 1, 2},
    {"]", 29, 0, 0, 2},      {"[]", 27, 1, 1, 2}, {".", 33, 1, 1, 2},  {"->", 32, 1, 1, 2},
    {"(", 37, 0, 1, 2},      {")", 38, 0, 1, 2},  {"$", 34, 1, 1, 3},  {"@", 30, 0, 0, 3},
    {"++", 3, 0, 1, 4},      {"--", 4, 0, 1, 4},  {"~", 12, 0, 0, 4},  {"!", 20, 0, 0, 4},
    {"`", 31, 0, 0, 4},      {"sizeof", 35, 0, 0, 4}, {"#", 5, 0, 0, 4}, {"'", 6, 0, 0, 4},
    {"*", 9, 1, 1, 5},       {"/", 10, 1, 1, 5},  {"%", 11, 1, 1, 5},  {"+", 7, 1, 1, 6},
    {"-", 8, 1, 1, 6},       {"<<", 16, 1, 1, 7}, {">>", 17, 1, 1, 7}, {"<", 23, 1, 1, 8},
    {"<=", 25, 1, 1, 8},     {">", 24, 1, 1, 8},  {">=", 26, 1, 1, 8}, {"==", 21, 1, 1, 9},
    {"!=", 22, 1, 1, 9},     {"&", 13, 1, 1, 10}, {"^", 15, 1, 1, 11}, {"|", 14, 1, 1, 12},
    {"&&", 18, 1, 1, 13},    {"||", 19, 1, 1, 14},
};

// The function-local static is initialised once even when several threads arrive together. The
// array is never deleted, so row pointers handed out by EXPR_OperatorRow stay valid until the
// program ends.
static const EXPR_TOKEN* _Table() {
  static const EXPR_TOKEN* table = [] {
    EXPR_TOKEN* t = new EXPR_TOKEN[EXPR_OPERATOR_COUNT];
    for (int i = 0; i < EXPR_OPERATOR_COUNT; ++i) {
      t[i].opId = _rows[i].opId;
      t[i].isBinary = _rows[i].isBinary;
      t[i].leftAssoc = _rows[i].leftAssoc;
      t[i].precedence = _rows[i].precedence;
      t[i].text = QString::fromLatin1(_rows[i].text);
    }
    return t;
  }();
  return table;
}

const EXPR_TOKEN* EXPR_OperatorRow(int row) {
  if (row < 0 || row >= EXPR_OPERATOR_COUNT) return nullptr;
  return &_Table()[row];
}

// Parsing runs on several threads; a plain hash filled without a lock would
// be a data race, so the cache takes a small lock of its own.
static QMutex _nameCacheMutex;
// Only the creation of the hash is guarded by the language; callers must hold _nameCacheMutex
// while they search or insert.
static QHash<QString, int>& _NameCache() {
  static QHash<QString, int> cache;
  return cache;
}

// Looks in the cache first, then scans the table and remembers the row found. For "-" that is row
// 24, binary minus with id 8; unary minus is reached only through "'", row 19. Texts that are no
// operator are not cached, so operands cannot make the hash grow, at the price of a full scan each
// time.
EXPR_TOKEN EXPR_TOKEN::FromText(const QString& text) {
  int row = -1;
  {
    // The block releases the lock before the scan, which takes it again to insert; QMutex is not
    // recursive, so holding it throughout would deadlock. Two threads that miss together merely
    // store the same row twice.
    QMutexLocker lock(&_nameCacheMutex);
    auto it = _NameCache().constFind(text);
    if (it != _NameCache().constEnd() && it.value() < EXPR_OPERATOR_COUNT) row = it.value();
  }
  if (row < 0) {
    const EXPR_TOKEN* table = _Table();
    for (int i = 0; i < EXPR_OPERATOR_COUNT; ++i) {
      if (table[i].text == text) {
        row = i;
        QMutexLocker lock(&_nameCacheMutex);
        _NameCache().insert(text, i);
        break;
      }
    }
  }
  // The default token has opId 0, which the parser takes to mean an operand.
  if (row < 0) return EXPR_TOKEN();
  return EXPR_TOKEN(_Table()[row]);
}
