// sortfilter.cpp: CSortFilter: filter texts, the filter pass, matching and
// the sort rules.
#include "ui/framework/sortfilter.h"

#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/os/alloc.h"
#include "foundation/text/numparse.h"
#include "foundation/uitypes.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/style.h"
#include "ui/widgets/widgets_hooks.h"

enum { _FILTER_DELAY_MS = 500, _MAX_FILTER_DEPTH = 100 };
static const int _FLAGS_UNREAD = std::numeric_limits<int>::min();   // a column's flags not read yet
static const double _FLOAT_STEP = 1.1920928955078125e-7;    // 2^-23
static const double _FLOAT_TIE = 1.0000000036274937e-15;    // 1e-15 in single precision
static const I64 _I64_MIN = std::numeric_limits<I64>::min();
static const I64 _I64_MAX = std::numeric_limits<I64>::max();

CSortFilter::CSortFilter(QTreeView* v, CTableModel* m)
    : QSortFilterProxyModel(v), filterTimer(new QTimer(this)), view(v), model(m) {
  filterTimer->setSingleShot(true);
  connect(filterTimer, &QTimer::timeout, this, &CSortFilter::InvalidateFilter);
}

// --- column descriptions -----------------------------------------------------------

int CSortFilter::GetColumnFlags(int column) const {
  return model ? model->headerData(column, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt() : CF_NAME;
}

int CSortFilter::GetColumnRadix(int column) const {
  return model ? model->headerData(column, Qt::Horizontal, ROLE_DISPLAY_FORMAT).toInt() : 0;
}

bool CSortFilter::IsExtraRow(const QModelIndex& index) const {
  const QVariant v = index.data(ROLE_EXTRA_ROW);
  return v.isValid() && v.toBool();
}

COLUMN_FILTER CSortFilter::DefaultFilter(int column) const {
  COLUMN_FILTER f;
  f.columnFlags = GetColumnFlags(column);
  f.radix = GetColumnRadix(column);
  f.rangeValid = (f.columnFlags & CF_NUMERIC) ? 1 : 0;
  f.text = "*";
  return f;
}

// --- filter texts ---------------------------------------------------------------------

void CSortFilter::SetColumnFilter(int column, QString text) {
  if (text.isEmpty()) text = "*";
  auto it = filters.constFind(column);
  const QString current = it == filters.constEnd() ? QString() : it->text;
  if (text == current) return;
  if (text == "*") {
    filters.remove(column);
  } else {
    COLUMN_FILTER f;
    f.active = true;
    f.radix = GetColumnRadix(column);
    f.columnFlags = GetColumnFlags(column);
    f.text = text;
    bool ok = false;
    if (f.columnFlags & CF_FLOAT) ok = ParseFloatRange(text, f.lower, f.upper);
    else if (f.columnFlags & CF_NUMERIC) ok = ParseIntegerRange(text, f.radix, f.lower, f.upper);
    if (ok) f.rangeValid = 1;
    else f.lower = f.upper = 0;
    filters.insert(column, f);
  }
  filterTimer->start(_FILTER_DELAY_MS);
}

QString CSortFilter::GetColumnFilterText(int column) const {
  auto it = filters.constFind(column);
  return it == filters.constEnd() || it->text.isEmpty() ? QString("*") : it->text;
}

COLUMN_FILTER CSortFilter::GetColumnFilter(int column) const {
  auto it = filters.constFind(column);
  return it == filters.constEnd() ? DefaultFilter(column) : *it;
}

bool CSortFilter::GetColumnFilterRange(int column, double& lower, double& upper) const {
  auto it = filters.constFind(column);
  if (it == filters.constEnd() || !it->active || !it->rangeValid) return false;
  lower = it->lower;
  upper = it->upper;
  return true;
}

// The range operator of a filter text: the first of "-", "<=", ">=", ">",
// "<" that occurs. A "-" that starts the text or directly follows another
// operator is the sign of a number, so negative bounds can be typed.
int CSortFilter::FindRangeOperator(const QString& text, QString* op) {
  int start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  for (int i = start + 1; i < text.size(); ++i) {
    if (text[i] != '-') continue;
    int p = i - 1;
    while (p >= start && text[p].isSpace()) --p;
    if (p < start) continue;
    const QChar prev = text[p];
    if (prev == '<' || prev == '>' || prev == '=' || prev == '-') continue;
    if (op) *op = "-";
    return i;
  }
  static const char* const others[] = {"<=", ">=", ">", "<"};
  for (const char* o : others) {
    const int pos = int(text.indexOf(QLatin1String(o)));
    if (pos >= 0) {
      if (op) *op = QString::fromLatin1(o);
      return pos;
    }
  }
  if (op) op->clear();
  return -1;
}

static I64 _Saturate(I64 v, int delta) {
  if (delta > 0) return v == _I64_MAX ? v : v + 1;
  return v == _I64_MIN ? v : v - 1;
}

bool CSortFilter::ParseIntegerRange(const QString& text, int radix, double& lower, double& upper) {
  QString op;
  const int pos = FindRangeOperator(text, &op);
  const QString v = pos < 0 ? text.trimmed() : text.mid(pos + op.size()).trimmed();
  bool ok = false;
  const I64 value = STR_ParseInteger(v, radix, &ok);
  if (!ok) return false;
  if (op.isEmpty()) {
    lower = upper = double(value);
  } else if (op == "-") {
    const I64 a = STR_ParseInteger(text.left(pos).trimmed(), radix, &ok);
    if (!ok) return false;
    lower = double(a);
    upper = double(value);
  } else if (op == "<=") {
    lower = double(_I64_MIN);
    upper = double(value);
  } else if (op == ">=") {
    lower = double(value);
    upper = double(_I64_MAX);
  } else if (op == ">") {
    lower = double(_Saturate(value, 1));
    upper = double(_I64_MAX);
  } else {
    lower = double(_I64_MIN);
    upper = double(_Saturate(value, -1));
  }
  return true;
}

bool CSortFilter::ParseFloatRange(const QString& text, double& lower, double& upper) {
  QString op;
  const int pos = FindRangeOperator(text, &op);
  const QString v = pos < 0 ? text.trimmed() : text.mid(pos + op.size()).trimmed();
  bool ok = false;
  const double value = STR_ParseDouble(v, 1, &ok);
  if (!ok) return false;
  if (op.isEmpty()) {
    lower = upper = value;
  } else if (op == "-") {
    const double a = STR_ParseDouble(text.left(pos).trimmed(), 1, &ok);
    if (!ok) return false;
    lower = a;
    upper = value;
  } else if (op == "<=") {
    lower = -DBL_MAX;
    upper = value;
  } else if (op == ">=") {
    lower = value;
    upper = DBL_MAX;
  } else if (op == ">") {
    lower = value + _FLOAT_STEP;
    upper = DBL_MAX;
  } else {
    lower = -DBL_MAX;
    upper = value - _FLOAT_STEP;
  }
  return true;
}

// --- matching ------------------------------------------------------------------------------

int CSortFilter::MatchWildcard(const QString& text, const QString& pattern, int& length) {
  const bool lead = pattern.startsWith('*');
  const bool trail = pattern.size() > 1 && pattern.endsWith('*');
  const QString x = pattern.mid(lead ? 1 : 0, pattern.size() - (lead ? 1 : 0) - (trail ? 1 : 0));
  length = int(x.size());
  if (lead && !trail) {
    return text.endsWith(x, Qt::CaseInsensitive) ? int(text.size() - x.size()) : -1;
  }
  if (trail && !lead) return text.startsWith(x, Qt::CaseInsensitive) ? 0 : -1;
  return int(text.indexOf(x, 0, Qt::CaseInsensitive));
}

CSortFilter::PASS_COLUMN CSortFilter::MakePassColumn(int column, int flags, const QString& pattern) {
  PASS_COLUMN test{column, flags, pattern.startsWith('*'), pattern.size() > 1 && pattern.endsWith('*'), QString(), QByteArray()};
  test.needle = pattern.mid(test.lead ? 1 : 0, pattern.size() - (test.lead ? 1 : 0) - (test.trail ? 1 : 0));
  QByteArray folded;
  for (QChar c : test.needle) {
    const char16_t u = c.unicode();
    if (u >= 0x80) return test;
    folded += char(u >= 'A' && u <= 'Z' ? u | 0x20 : u);
  }
  test.folded = folded;
  return test;
}

bool CSortFilter::MatchText(const QModelIndex& cell) {
  return MatchTextCell(cell, MakePassColumn(cell.column(), 0, GetColumnFilterText(cell.column())));
}

// Letter case folded the way QString folds it, for ASCII only.
static inline char16_t _FoldAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c | 0x20) : c; }

static bool _EqualsFolded(const char16_t* text, const char* folded, qsizetype length) {
  for (qsizetype k = 0; k < length; ++k)
    if (_FoldAscii(text[k]) != char16_t(folded[k])) return false;
  return true;
}

// The case-insensitive match of a non-empty ASCII needle (folded to lower
// case) in a non-empty text, as QString's endsWith, startsWith or indexOf
// answers it. -2 when the text holds a character beyond ASCII: its case
// folding is left to QString.
static int _MatchFolded(const QString& text, const QByteArray& folded, bool lead, bool trail) {
  const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size(), m = folded.size();
  char16_t any = 0;
  for (qsizetype i = 0; i < n; ++i) any |= t[i];
  if (any >= 0x80) return -2;
  if (m > n) return -1;
  const char* f = folded.constData();
  if (lead && !trail) return _EqualsFolded(t + n - m, f, m) ? int(n - m) : -1;
  if (trail && !lead) return _EqualsFolded(t, f, m) ? 0 : -1;
  const char16_t first = char16_t(f[0]);
  for (qsizetype p = 0; p + m <= n; ++p)
    if (_FoldAscii(t[p]) == first && _EqualsFolded(t + p + 1, f + 1, m - 1)) return int(p);
  return -1;
}

bool CSortFilter::MatchTextCell(const QModelIndex& cell, const PASS_COLUMN& test) {
  // The display text is read in place when the model answers a string.
  const QVariant display = cell.data(Qt::DisplayRole);
  const bool isString = display.typeId() == QMetaType::QString;
  const QString converted = isString ? QString() : display.toString();
  const QString& text = isString ? *static_cast<const QString*>(display.constData()) : converted;
  const QString& x = test.needle;
  int pos = text.isEmpty() || test.folded.isEmpty() ? -2 : _MatchFolded(text, test.folded, test.lead, test.trail);
  if (pos == -2) {
    if (test.lead && !test.trail) pos = text.endsWith(x, Qt::CaseInsensitive) ? int(text.size() - x.size()) : -1;
    else if (test.trail && !test.lead) pos = text.startsWith(x, Qt::CaseInsensitive) ? 0 : -1;
    else pos = int(text.indexOf(x, 0, Qt::CaseInsensitive));
  }
  if (pos < 0) return false;
  const int length = int(x.size());
  if (CItemDelegate* d = view ? qobject_cast<CItemDelegate*>(view->itemDelegate()) : nullptr)
    d->AddTextRanges(cell, {TEXT_RANGE{pos, length, U32(GUI_GetColor(COLOR_MATCH_HIGHLIGHT).rgb())}});
  return true;
}

bool CSortFilter::MatchNumericRange(const QModelIndex& cell) const {
  const int f = GetColumnFlags(cell.column());
  const QVariant sortValue = cell.data(ROLE_SORT_VALUE);
  double value = 0;
  if (f & CF_FLOAT) {
    if (sortValue.isValid()) {
      value = sortValue.toDouble();
    } else {
      bool ok = false;
      value = STR_ParseDouble(cell.data(Qt::DisplayRole).toString(), 1, &ok);
      if (!ok) return false;
    }
  } else if (sortValue.isValid()) {
    value = double(sortValue.toLongLong());
  } else {
    bool ok = false;
    value = double(STR_ParseInteger(cell.data(Qt::DisplayRole).toString(), (f & CF_HEX) ? 16 : 10, &ok));
    if (!ok) return false;
  }
  double lower = 0, upper = 0;
  if (!GetColumnFilterRange(cell.column(), lower, upper)) return false;
  return lower <= value && value <= upper;
}

// The filtered columns in ascending order, each with its flags and its
// pattern taken apart once for the whole pass.
void CSortFilter::PreparePass() {
  m_pass.clear();
  for (auto it = filters.constBegin(); it != filters.constEnd(); ++it) {
    const QString pattern = GetColumnFilterText(it.key());
    if (pattern == "*") continue;
    m_pass.append(MakePassColumn(it.key(), GetColumnFlags(it.key()), pattern));
  }
}

bool CSortFilter::RowMatches(const QModelIndex& index, bool& numericMiss) {
  numericMiss = false;
  if (IsExtraRow(index)) return true;
  if (m_pass.isEmpty()) PreparePass();
  bool matches = true;
  for (const PASS_COLUMN& test : m_pass) {
    const QModelIndex cell = test.column == index.column() ? index : index.siblingAtColumn(test.column);
    bool ok = true;
    if (!model || (test.flags & CF_NAME)) ok = MatchTextCell(cell, test);
    else if (test.flags & CF_NUMERIC) ok = MatchNumericRange(cell);
    if (!ok) {
      matches = false;
      if (test.flags & CF_NUMERIC) numericMiss = true;
    }
  }
  return matches;
}

// --- the filter pass -----------------------------------------------------------------------------

// Role 38 of an index; read in place when it holds a uint, as models answer.
static U32 _ItemId(const QModelIndex& index) {
  const QVariant v = index.data(ROLE_ITEM_ID);
  return v.typeId() == QMetaType::UInt ? *static_cast<const uint*>(v.constData()) : v.toUInt();
}

void CSortFilter::InvalidateFilter() {
  if (CItemDelegate* d = view ? qobject_cast<CItemDelegate*>(view->itemDelegate()) : nullptr) d->ClearTextRanges();
  // The table of the last pass keeps its room: this one will need about as
  // many entries.
  m_matches.clear();
  matchTable.reset();
  PreparePass();
  if (QAbstractItemModel* source = sourceModel()) {
    ++m_passLevel;
    WalkRows(source, QModelIndex(), source->rowCount(), 0, 0);
    if (--m_passLevel == 0) FlushMatches();
  }
  m_pass.clear();
  invalidateFilter();
  sort(sortColumn(), sortOrder());
}

void CSortFilter::BuildMatchTable(const QModelIndex& index, int depth) {
  ++m_passLevel;
  TestRow(index, depth);
  if (--m_passLevel == 0) FlushMatches();
}

void CSortFilter::TestRow(const QModelIndex& index, int depth) {
  if (depth > _MAX_FILTER_DEPTH) return;
  const U32 id = _ItemId(index);
  bool numericMiss = false;
  if (RowMatches(index, numericMiss)) {
    m_matches.push_back(MATCH{id, FILTER_MATCH});
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
      m_matches.push_back(MATCH{_ItemId(up.siblingAtColumn(index.column())), FILTER_MATCH});
    return;
  }
  m_matches.push_back(MATCH{id, FILTER_NO_MATCH});
  if (numericMiss) return;
  const int descent = index.data(ROLE_FILTER_DESCENT).toInt();
  if (descent != 1 && descent != 2) return;
  const QAbstractItemModel* source = index.model();
  const int rows = descent == 2 ? std::min(1, source->rowCount(index)) : source->rowCount(index);
  WalkRows(source, index, rows, index.column(), depth + 1);
}

// The states found so far go into the match table in the order they were
// found (a later state of an id replaces an earlier one). The table is far
// larger than the caches and ids are random: the entries a few states
// ahead are loaded meanwhile.
void CSortFilter::FlushMatches() {
  enum { _AHEAD = 16 };
  const size_t n = m_matches.size();
  for (size_t i = 0; i < n && i < _AHEAD; ++i) matchTable.Prefetch(m_matches[i].id);
  for (size_t i = 0; i < n; ++i) {
    if (i + _AHEAD < n) matchTable.Prefetch(m_matches[i + _AHEAD].id);
    matchTable.insert(m_matches[i].id, m_matches[i].state);
  }
  m_matches.clear();
}

// BuildMatchTable for the first rows of a parent, in order. Item ids are
// looked up in tree order, which is random order in the model's id cache:
// the cache entry of the row a few steps ahead is loaded meanwhile. That row
// is asked for again when its turn comes, in case the rows before it changed
// the model.
void CSortFilter::WalkRows(const QAbstractItemModel* source, const QModelIndex& parent, int rows, int column,
                           int depth) {
  enum { _AHEAD = 8 };
  const CTableModel* ids = source == model ? model : nullptr;
  if (ids)
    for (int i = 0; i < rows && i < _AHEAD; ++i) ids->PrefetchItemId(source->index(i, column, parent));
  for (int i = 0; i < rows; ++i) {
    if (ids && i + _AHEAD < rows) ids->PrefetchItemId(source->index(i + _AHEAD, column, parent));
    BuildMatchTable(source->index(i, column, parent), depth);
  }
}

bool CSortFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (filters.isEmpty()) return true;
  const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
  const U32 id = _ItemId(index);
  return matchTable.value(id, FILTER_NOT_TESTED) != FILTER_NO_MATCH;
}

QVariant CSortFilter::data(const QModelIndex& index, int role) const {
  if (role == Qt::BackgroundRole && index.isValid() && model) {
    const QModelIndex s = mapToSource(index);
    if (model->IsItemUpdateRequired(s)) {
      CTableModel::CDataCall call(model);
      model->UpdateItem(s);
    }
  }
  return QSortFilterProxyModel::data(index, role);
}

// --- sort keys: a row's inputs read once per sort ----------------------------------------------

static void _ReadSortValue(const QModelIndex& index, I8& valid, bool& isDouble, double& real, qint64& integer) {
  const QVariant v = index.data(ROLE_SORT_VALUE);
  valid = v.isValid() ? 1 : 0;
  if (!valid) return;
  isDouble = v.metaType().id() == QMetaType::Double;
  real = v.toDouble();
  integer = v.toLongLong();
}

// The text in lower case when it is plain ASCII: such texts compare as
// QString's case-insensitive comparison does them, byte by byte.
static bool _FoldAscii(const QString& text, std::string& folded) {
  const qsizetype n = text.size();
  const QChar* p = text.constData();
  folded.resize(size_t(n));
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    if (c >= 0x80) {
      folded.clear();
      return false;
    }
    folded[size_t(i)] = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return true;
}

// The order of two folded texts, as memcmp gives it over their first n
// bytes.
static int _CompareFolded(const std::string& a, const std::string& b, size_t n) {
  return n ? std::memcmp(a.data(), b.data(), n) : 0;
}

// The entry of the index while sort runs, empty until filled, or emptied
// when it belonged to another index or to data since changed; null at any
// other time (the model may have changed since). Entries of a row stay in
// place until the vector grows for a larger row.
CSortFilter::SORT_KEY* CSortFilter::SortKey(const QModelIndex& index) const {
  if (!m_sortKeysOn || index.row() < 0) return nullptr;
  std::vector<SORT_KEY>& keys = m_sortKeys[index.column() == 0 ? 0 : 1];
  const size_t row = size_t(index.row());
  // Grown once for all rows of the parent, which a sort compares together;
  // the entries made write all of their pages, made present at once.
  if (row >= keys.size()) {
    const size_t count =
        std::max({row + 1, keys.size() * 2, size_t(std::max(0, index.model()->rowCount(index.parent())))});
    keys.reserve(count);
    SYS_MEM_Populate(keys.data(), count * sizeof(SORT_KEY));
    keys.resize(count);
  }
  SORT_KEY& key = keys[row];
  if (key.column != index.column() || key.id != index.internalId() || key.generation != m_keyGeneration) {
    key = SORT_KEY();
    key.id = index.internalId();
    key.column = index.column();
    key.generation = m_keyGeneration;
  }
  return &key;
}

// The filled entry of the index without growing or emptying any; null where
// there is none.
const CSortFilter::SORT_KEY* CSortFilter::KeyOf(const QModelIndex& index) const {
  if (!m_sortKeysOn || index.row() < 0) return nullptr;
  const std::vector<SORT_KEY>& keys = m_sortKeys[index.column() == 0 ? 0 : 1];
  const size_t row = size_t(index.row());
  if (row >= keys.size()) return nullptr;
  const SORT_KEY& key = keys[row];
  return key.column == index.column() && key.id == index.internalId() ? &key : nullptr;
}

bool CSortFilter::ExtraRowOf(const QModelIndex& index) const {
  SORT_KEY* key = SortKey(index);
  if (!key) return IsExtraRow(index);
  if (key->extra < 0) {
    const bool extra = IsExtraRow(index);
    if ((key = SortKey(index))) key->extra = extra ? 1 : 0;
    return extra;
  }
  return key->extra != 0;
}

bool CSortFilter::SortableOf(const QModelIndex& index) const {
  SORT_KEY* key = SortKey(index);
  if (!key) return index.data(ROLE_SORTABLE).toBool();
  if (key->sortable < 0) {
    const bool sortable = index.data(ROLE_SORTABLE).toBool();
    if ((key = SortKey(index))) key->sortable = sortable ? 1 : 0;
    return sortable;
  }
  return key->sortable != 0;
}

bool CSortFilter::ChildRowOf(const QModelIndex& index) const {
  SORT_KEY* key = SortKey(index);
  if (!key) return index.parent().isValid();
  if (key->child < 0) key->child = index.parent().isValid() ? 1 : 0;
  return key->child != 0;
}

CSortFilter::SORT_VALUE CSortFilter::SortValueOf(const QModelIndex& index) const {
  SORT_VALUE value;
  SORT_KEY* key = SortKey(index);
  if (key && key->valid >= 0) {
    value.valid = key->valid;
    value.isDouble = key->isDouble;
    value.real = key->real;
    value.integer = key->integer;
    return value;
  }
  _ReadSortValue(index, value.valid, value.isDouble, value.real, value.integer);
  if ((key = SortKey(index))) {
    key->valid = value.valid;
    key->isDouble = value.isDouble;
    key->real = value.real;
    key->integer = value.integer;
  }
  return value;
}

// --- sorting --------------------------------------------------------------------------------------

bool CSortFilter::Ascending() const { return sortOrder() == Qt::AscendingOrder; }

// While a sort runs, a row's head (role 69) and display text are read once
// each, and folded once where they are plain ASCII. A read lets the model
// run: the entry is looked up again before it is written.
bool CSortFilter::FillHead(const QModelIndex& index) const {
  SORT_KEY* key = SortKey(index);
  if (!key) return false;
  if (key->headRead) return true;
  QString head = index.data(ROLE_SORT_TEXT_HEAD).toString();
  if (!(key = SortKey(index))) return false;
  key->headAscii = _FoldAscii(head, key->headFolded);
  key->head = std::move(head);
  key->headRead = true;
  return true;
}

bool CSortFilter::FillText(const QModelIndex& index) const {
  SORT_KEY* key = SortKey(index);
  if (!key) return false;
  if (key->textRead) return true;
  QString text = index.data(Qt::DisplayRole).toString();
  if (!(key = SortKey(index))) return false;
  key->textAscii = _FoldAscii(text, key->textFolded);
  key->text = std::move(text);
  key->textRead = true;
  return true;
}

// The display text of the index: its entry's, or scratch read where there
// is none.
const QString& CSortFilter::SortTextOf(const QModelIndex& index, QString& scratch) const {
  if (FillText(index))
    if (const SORT_KEY* key = KeyOf(index))
      if (key->textRead) return key->text;
  scratch = index.data(Qt::DisplayRole).toString();
  return scratch;
}

// Heads that differ within the shorter one order two rows as their whole
// texts would: a model gives one where the whole text is dear to make (a
// function's parameter list), and most comparisons end there. A head cut
// inside a surrogate pair decides nothing. Texts compare without letter
// case; plain ASCII ones as their folded bytes, which give the same order.
bool CSortFilter::TextLessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (FillHead(left) && FillHead(right)) {
    const SORT_KEY* a = KeyOf(left);
    const SORT_KEY* b = KeyOf(right);
    if (a && b && a->headRead && b->headRead) {
      const QString& l = a->head;
      const QString& r = b->head;
      const qsizetype n = qMin(l.size(), r.size());
      if (a->headAscii && b->headAscii) {
        const int c = _CompareFolded(a->headFolded, b->headFolded, size_t(n));
        if (c != 0) return c < 0;
      } else if (n > 0 && !l.at(n - 1).isHighSurrogate() && !r.at(n - 1).isHighSurrogate()) {
        const int c = QStringView(r).left(n).compare(QStringView(l).left(n), Qt::CaseInsensitive);
        if (c != 0) return c > 0;
      }
    }
  }
  if (FillText(left) && FillText(right)) {
    const SORT_KEY* a = KeyOf(left);
    const SORT_KEY* b = KeyOf(right);
    if (a && b && a->textRead && b->textRead) {
      if (a->textAscii && b->textAscii) {
        const size_t n = std::min(a->textFolded.size(), b->textFolded.size());
        const int c = _CompareFolded(a->textFolded, b->textFolded, n);
        return c != 0 ? c < 0 : a->textFolded.size() < b->textFolded.size();
      }
      return b->text.compare(a->text, Qt::CaseInsensitive) > 0;
    }
  }
  QString l, r;
  const QString t = SortTextOf(left, l);
  const QString u = SortTextOf(right, r);
  return u.compare(t, Qt::CaseInsensitive) > 0;
}

bool CSortFilter::NumericLessThan(const QModelIndex& left, const QModelIndex& right, bool symbolsTie) const {
  const SORT_VALUE a = SortValueOf(left);
  const SORT_VALUE b = SortValueOf(right);
  if (a.valid > 0 && b.valid > 0) {
    bool tie = false;
    if (a.isDouble) {
      const double d = a.real, e = b.real;
      if (std::fabs(d - e) < _FLOAT_TIE) {
        const QVariant g = left.data(ROLE_SORT_VALUE_2), h = right.data(ROLE_SORT_VALUE_2);
        if (g.isValid() && h.isValid() && std::fabs(g.toDouble() - h.toDouble()) > _FLOAT_TIE)
          return g.toDouble() < h.toDouble();
        tie = true;
      } else {
        return d < e;
      }
    } else {
      const qint64 d = a.integer, e = b.integer;
      if (d != e) return d < e;
      tie = true;
    }
    if (tie) {
      const QModelIndex l0 = left.siblingAtColumn(0), r0 = right.siblingAtColumn(0);
      return symbolsTie && left.column() != 0 ? SymbolsLessThan(l0, r0) : TextLessThan(l0, r0);
    }
  }
  QString ls, rs;
  const QString s = SortTextOf(left, ls), t = SortTextOf(right, rs);
  if (s.isEmpty() && t.isEmpty()) return false;
  bool ok1 = false, ok2 = false;
  const I64 i = STR_ParseInteger(s, 0, &ok1), j = STR_ParseInteger(t, 0, &ok2);
  if (ok1 && ok2) return i < j;
  const double x = STR_ParseDouble(s, 1, &ok1), y = STR_ParseDouble(t, 1, &ok2);
  if (ok1 && ok2) return x < y;
  const qint64 m = left.data(Qt::CheckStateRole).toLongLong(&ok1), n = right.data(Qt::CheckStateRole).toLongLong(&ok2);
  if (ok1 && ok2) return m < n;
  return TextLessThan(left, right);
}

bool CSortFilter::SymbolsLessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int f = CachedFlags(left.column());
  const bool a = SortableOf(left), b = SortableOf(right);
  if (a && !b) return Ascending();
  if (b && !a) return !Ascending();
  if (!a && !b) return TextLessThan(left, right);
  if (f & CF_NAME) {
    // A child row's internal pointer is the model's own bookkeeping, not a
    // symbol: the model tells which symbol a row shows.
    const CSymbol* l = model ? model->SymbolAt(left) : nullptr;
    const CSymbol* r = l ? model->SymbolAt(right) : nullptr;
    const CSymbol* parent = l && r ? l->GetParent(false) : nullptr;
    if (parent && (parent->type.IsArray() || sortColumn() != 0))
      return Ascending() ? l->index < r->index : r->index < l->index;
    return TextLessThan(left, right);
  }
  if (f & CF_NUMERIC) return NumericLessThan(left, right, true);
  return TextLessThan(left, right);
}

bool CSortFilter::SrcFilesLessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int f = CachedFlags(left.column());
  if (!model || (f & CF_NAME)) {
    const bool a = SortableOf(left), b = SortableOf(right);
    if (a != b) return Ascending() ? a : b;
    return TextLessThan(left, right);
  }
  if (f & CF_NUMERIC) return NumericLessThan(left, right, false);
  return TextLessThan(left, right);
}

bool CSortFilter::CodeProfileLessThan(const QModelIndex& left, const QModelIndex& right) const {
  const int f = CachedFlags(left.column());
  const bool a = SortableOf(left), b = SortableOf(right);
  if (a && !b) return Ascending();
  if (b && !a) return !Ascending();
  if (a && b) {
    const bool n = left.data(ROLE_SORT_VALUE).isValid() && right.data(ROLE_SORT_VALUE).isValid();
    if (n || (!(f & CF_NAME) && (f & CF_NUMERIC))) return NumericLessThan(left, right, false);
  }
  return TextLessThan(left, right);
}

// The rule is read once per sort instead of once per comparison.
void CSortFilter::PrepareSort() {
  const QString name = model ? model->objectName() : (sourceModel() ? sourceModel()->objectName() : QString());
  m_rule = name == "SymbolsDataModel"       ? SR_SYMBOLS
           : name == "FunctionsDataModel"   ? SR_FUNCTIONS
           : name == "SrcFilesDataModel"    ? SR_SRC_FILES
           : name == "CodeProfileDataModel" ? SR_CODE_PROFILE
           : name == "CallStackDataModel"   ? SR_CALL_STACK
                                            : SR_DEFAULT;
}

void CSortFilter::ClearSortKeys() {
  for (std::vector<SORT_KEY>& keys : m_sortKeys) keys.clear();
  m_sortFlags.clear();
}

void CSortFilter::ReleaseSortKeys() {
  for (std::vector<SORT_KEY>& keys : m_sortKeys) std::vector<SORT_KEY>().swap(keys);
  m_sortFlags.clear();
}

void CSortFilter::sort(int column, Qt::SortOrder order) {
  PrepareSort();
  // The platform compares each row about log n times; its sort inputs are
  // read once. Should the model change while the sort runs, they are read
  // again (the source's dataChanged moves the generation on).
  ClearSortKeys();
  m_sortKeysOn = true;
  QSortFilterProxyModel::sort(column, order);
  m_sortKeysOn = false;
  ReleaseSortKeys();
}

// The platform sorts again after the source was reset, between the two
// signals of the reset (its own handlers run before these): that sort reads
// each row's inputs once as well.
void CSortFilter::setSourceModel(QAbstractItemModel* source) {
  for (const QMetaObject::Connection& c : std::as_const(m_resetConnections)) disconnect(c);
  m_resetConnections.clear();
  // A change of data moves the generation on. Outside a sort, the platform
  // sorts the changed rows again in its own handler, which runs between
  // these two: that sort reads each row's inputs once as well.
  if (source)
    m_resetConnections << connect(source, &QAbstractItemModel::dataChanged, this, [this] {
      ++m_keyGeneration;
      if (m_sortKeysOn) return;
      ClearSortKeys();
      m_sortKeysOn = m_changeKeys = true;
    });
  QSortFilterProxyModel::setSourceModel(source);
  if (!source) return;
  m_resetConnections << connect(source, &QAbstractItemModel::dataChanged, this, [this] {
    if (!m_changeKeys) return;
    m_sortKeysOn = m_changeKeys = false;
    ReleaseSortKeys();
  });
  m_resetConnections << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    if (m_sortKeysOn) return;
    ClearSortKeys();
    m_sortKeysOn = m_resetKeys = true;
  });
  m_resetConnections << connect(source, &QAbstractItemModel::modelReset, this, [this] {
    if (!m_resetKeys) return;
    m_sortKeysOn = m_resetKeys = false;
    ReleaseSortKeys();
  });
}

// While sort runs, a column's flags are read from the model once (the
// header's data is a variant made at each read); at any other time at each
// call.
int CSortFilter::CachedFlags(int column) const {
  if (!m_sortKeysOn || column < 0 || column > 255) return GetColumnFlags(column);
  if (size_t(column) >= m_sortFlags.size()) m_sortFlags.resize(size_t(column) + 1, _FLAGS_UNREAD);
  int& flags = m_sortFlags[size_t(column)];
  if (flags == _FLAGS_UNREAD) flags = GetColumnFlags(column);
  return flags;
}

// The order of two rows that their kept entries decide alone, by the rule
// below, on a column compared as text: -1 or 1; 0 where the entries do not
// decide it (one not filled yet, heads equal within the shorter one, not
// plain ASCII, or two rows under functions). Most comparisons of a sort end
// here once each row's entry was filled, without a look-up per question.
int CSortFilter::KeptTextOrder(const QModelIndex& left, const QModelIndex& right) const {
  const SORT_KEY* a = KeyOf(left);
  const SORT_KEY* b = KeyOf(right);
  if (!a || !b || a->generation != m_keyGeneration || b->generation != m_keyGeneration) return 0;
  if (a->extra < 0 || b->extra < 0) return 0;
  if (a->extra != b->extra) return ((a->extra && !Ascending()) || (b->extra && Ascending())) ? -1 : 1;
  if (m_rule == SR_FUNCTIONS) {
    // The comparison below reads no data: the entries stay where they are.
    if (a->child < 0) ChildRowOf(left);
    if (b->child < 0) ChildRowOf(right);
    if (a->child < 0 || b->child < 0 || (a->child && b->child)) return 0;
  }
  if (!a->headRead || !b->headRead || !a->headAscii || !b->headAscii) return 0;
  const size_t n = std::min(a->headFolded.size(), b->headFolded.size());
  const int c = _CompareFolded(a->headFolded, b->headFolded, n);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool CSortFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  if (!view) return QSortFilterProxyModel::lessThan(left, right);
  if (!view->isSortingEnabled()) return left.row() < right.row();
  const int f = CachedFlags(left.column());
  // An array's elements keep the order of their index on a name column
  // either way, the member limit's own row (the one past them) last: that
  // is their row order, and compared by row none of them is made for the
  // sort.
  if (m_rule == SR_SYMBOLS && (f & CF_NAME) && model) {
    const QModelIndex parent = left.parent();
    if (parent.isValid() && right.parent() == parent && model->HasElementRows(parent))
      return Ascending() ? left.row() < right.row() : right.row() < left.row();
  }
  if (m_sortKeysOn && ((m_rule == SR_FUNCTIONS && (f & CF_NAME)) ||
                       (m_rule == SR_DEFAULT && ((f & CF_NAME) || !(f & CF_NUMERIC)))))
    if (const int kept = KeptTextOrder(left, right)) return kept < 0;
  const bool el = ExtraRowOf(left), er = ExtraRowOf(right);
  if (el != er) return (el && !Ascending()) || (er && Ascending());
  if (m_rule == SR_SYMBOLS) return SymbolsLessThan(left, right);
  if (m_rule == SR_FUNCTIONS) {
    if (f & CF_NAME) {
      // Two inline expansions (rows under a function) go by start address,
      // the sort value of the Address column.
      if (ChildRowOf(left) && ChildRowOf(right))
        return left.siblingAtColumn(1).data(ROLE_SORT_VALUE).toULongLong() <
               right.siblingAtColumn(1).data(ROLE_SORT_VALUE).toULongLong();
      return TextLessThan(left, right);
    }
    if (f & CF_NUMERIC) return NumericLessThan(left, right, false);
    return TextLessThan(left, right);
  }
  if (m_rule == SR_SRC_FILES) return SrcFilesLessThan(left, right);
  if (m_rule == SR_CODE_PROFILE) return CodeProfileLessThan(left, right);
  // The header's order alone gives the direction; the call stack window
  // sorts descending for its bottom layout.
  if (m_rule == SR_CALL_STACK) return left.row() < right.row();
  if ((f & CF_NAME) || !(f & CF_NUMERIC)) return TextLessThan(left, right);
  return NumericLessThan(left, right, false);
}
