// colsettings.cpp: CTableHeader's column settings: its line of the project
// user file and the list of column titles in the per-user settings store.
// Columns are named by their titles in both, so that settings survive a
// change of the column order in the program.
#include <QModelIndex>
#include <QSet>
#include <QTreeView>
#include <QWidget>
#include <cstring>
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/data/ranges.h"
#include "foundation/text/str.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tableheader.h"

// Widths Qt can hold without its section sums overflowing.
static const I64 kMaxColumnWidth = 16777215;
// A width below this many pixels is read as 27 (the models' default width).
static const I32 kMinColumnWidth = 28;

// Climbs the parent chain and returns the nearest CModelViewWindow, or null when the header sits
// in no such window. The header itself is not tested, and callers have to cope with null.
static CModelViewWindow* _OwnerWindow(const QWidget* header) {
  for (QWidget* w = header->parentWidget(); w; w = w->parentWidget())
    if (CModelViewWindow* window = qobject_cast<CModelViewWindow*>(w)) return window;
  return nullptr;
}

// With ownName set, or without an enclosing model view window, the header goes by its own object
// name. The result is written to the line, hashed to recognise that line, and used as a settings
// group, so a changed name no longer finds what was saved under the old one.
QString CTableHeader::GetOwnerName() const {
  CModelViewWindow* window = ownName ? nullptr : _OwnerWindow(this);
  return window ? window->GetName() : objectName();
}

// Without a model the result is a null string, which GetSettingValueStr writes as None for a sort
// column.
QString CTableHeader::GetColumnName(int logical) const {
  if (!model()) return QString();
  QString title = model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
  // The code profile renamed its first column; both titles are one column.
  if (title == QLatin1String("Function") && GetOwnerName() == QLatin1String("Code Profile"))
    title = QStringLiteral("File / Function");
  return title;
}

// Compares against GetColumnName rather than the model's raw title, so a title is found in the
// form it was written. If two columns share a title, the lower logical index is returned; an
// unknown title gives -1.
int CTableHeader::GetColumnIndex(const QString& title) const {
  for (int i = 0; i < count(); ++i)
    if (GetColumnName(i) == title) return i;
  return -1;
}

// ParseUserConfigStr recognises these keys by prefix in the order of its id table. A new key must
// therefore not begin with one that stands before it there, or its item would be taken for the
// other.
QString CTableHeader::GetSettingName(int id) {
  switch (id) {
    case THS_TABLE_HEADER: return QStringLiteral("TableHeader");
    case THS_SORT_COL: return QStringLiteral("SortCol");
    case THS_SORT_ORDER: return QStringLiteral("SortOrder");
    case THS_VISIBLE_COLS: return QStringLiteral("VisibleCols");
    case THS_COL_WIDTHS: return QStringLiteral("ColWidths");
    default: return QString();
  }
}

// Formats one item's value from n integers. The sort items look at values[0] alone and fall back
// to None and ASCENDING when n is 0; the list items use all n, so widths 120 and 80 become
// [120;80].
QString CTableHeader::GetSettingValueStr(int id, int n, const int* values) const {
  switch (id) {
    case THS_TABLE_HEADER: return STR_QuoteString(GetOwnerName());
    case THS_SORT_COL: {
      const int c = n > 0 ? values[0] : -1;
      const QString title = c == -1 ? QString() : GetColumnName(c);
      return STR_QuoteString(title.isNull() ? QStringLiteral("None") : title);
    }
    case THS_SORT_ORDER:
      return STR_QuoteString(n > 0 && values[0] == Qt::DescendingOrder ? QStringLiteral("DESCENDING")
                                                                       : QStringLiteral("ASCENDING"));
    case THS_VISIBLE_COLS: {
      QStringList titles;
      for (int i = 0; i < n; ++i) titles << STR_QuoteString(GetColumnName(values[i]));
      // List entries are joined by semicolons because ParseUserConfigStr splits the whole line at
      // commas before it looks at any value.
      return QLatin1Char('[') + titles.join(QLatin1Char(';')) + QLatin1Char(']');
    }
    case THS_COL_WIDTHS: {
      QStringList widths;
      for (int i = 0; i < n; ++i) widths << QString::number(values[i]);
      return QLatin1Char('[') + widths.join(QLatin1Char(';')) + QLatin1Char(']');
    }
    default: return QString();
  }
}

// Builds the line and stores the title list in the same call. The two belong together:
// GetNewColumns later tells a column the user hid from one that did not exist yet by that stored
// list.
void CTableHeader::GetUserConfigStr(QString& line) {
  QStringList items;
  const int sortColumn = sortIndicatorSection();
  const int sortOrder = sortIndicatorOrder();
  int visible[TABLE_HEADER_MAX_COLUMNS];
  const int nVisible = GetVisibleColumns(visible);
  int widths[TABLE_HEADER_MAX_COLUMNS];
  const int nWidths = qMin(count() - hiddenSectionCount(), (int)TABLE_HEADER_MAX_COLUMNS);
  // Widths carry no titles. ApplyUserConfig pairs them with the visible columns by position, so
  // entry j here has to belong to the j-th title of VisibleCols.
  for (int j = 0; j < nWidths; ++j) widths[j] = sectionSize(GetLogicalIndex(this, j));
  // The owner item has to come first, since ParseUserConfigStr decides from the first part alone
  // whether the line belongs to this header.
  items << GetSettingName(THS_TABLE_HEADER) + "=" + GetSettingValueStr(THS_TABLE_HEADER, 0, nullptr);
  items << GetSettingName(THS_SORT_COL) + "=" + GetSettingValueStr(THS_SORT_COL, 1, &sortColumn);
  items << GetSettingName(THS_SORT_ORDER) + "=" + GetSettingValueStr(THS_SORT_ORDER, 1, &sortOrder);
  items << GetSettingName(THS_VISIBLE_COLS) + "=" + GetSettingValueStr(THS_VISIBLE_COLS, nVisible, visible);
  items << GetSettingName(THS_COL_WIDTHS) + "=" + GetSettingValueStr(THS_COL_WIDTHS, qMax(0, nWidths), widths);
  line = items.join(QStringLiteral(", "));
  SaveColumnNames();
}

// The list items of a VisibleCols or ColWidths value, brackets removed.
static QStringList _ListItems(const QString& text) {
  QString t = text;
  t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  // Splitting keeps empty parts, so "[]" gives one empty item and not an empty list. As a width it
  // is dropped because it is no number.
  return t.split(QLatin1Char(';'));
}

// Titles that no column has, and columns marked in unavailableColumns, are skipped, so the count
// returned can be lower than the number of titles. max limits the parts looked at, which also
// keeps the writes inside out.
int CTableHeader::ParseVisibleCols(const QString& text, int max, int* out) const {
  const QStringList parts = _ListItems(text);
  int n = 0;
  for (int i = 0; i < parts.size() && i < max; ++i) {
    const int c = GetColumnIndex(STR_UnquoteString(parts[i]));
    if (c < 0 || unavailableColumns.value(c, false)) continue;
    out[n++] = c;
  }
  return n;
}

// Reads decimal widths and skips what is no number or out of range. For example
// "[0;12;300;99999999]" gives 0, 27 and 300: 12 lies below 28 and becomes 27, and 99999999 exceeds
// 16777215 and is dropped.
int CTableHeader::ParseColWidths(const QString& text, int max, int* out) const {
  const QStringList parts = _ListItems(text);
  int n = 0;
  for (int i = 0; i < parts.size() && i < max; ++i) {
    bool ok = false;
    const qint64 w = STR_UnquoteString(parts[i]).trimmed().toLongLong(&ok, 10);
    // Widths Qt cannot hold count as not a number.
    if (!ok || w > kMaxColumnWidth || w < INT_MIN) continue;
    // 0 means "no width saved" and is applied as the default width later.
    out[n++] = (w != 0 && w < kMinColumnWidth) ? kMinColumnWidth - 1 : (int)w;
  }
  return n;
}

// Returns how many integers were written to out. 0 means the item gave nothing usable, and
// ParseUserConfigStr then leaves the zeroed default in place.
int CTableHeader::ParseSettingValue(int id, const QString& value, int max, int* out) const {
  if (max <= 0 || !out) return 0;
  const QString text = STR_UnquoteString(value);
  switch (id) {
    // All results travel as int, so the owner's name is passed as its hash; the caller casts it
    // back to U32 before comparing.
    case THS_TABLE_HEADER: out[0] = (int)UTIL_HashString(text); return 1;
    case THS_SORT_COL: {
      // Column titles are tried before the keyword, so a column really titled "None" is found as a
      // column.
      const int c = GetColumnIndex(text);
      if (c >= 0) {
        out[0] = c;
        return 1;
      }
      if (text == QLatin1String("None")) {
        out[0] = -1;
        return 1;
      }
      // An unknown title writes nothing, so sortColumn keeps the 0 it was cleared to, not -1.
      return 0;
    }
    // "DESCENDING" contains "ESCENDING" but not "ASCENDING", so the substring test tells the two
    // apart. Any other text counts as descending.
    case THS_SORT_ORDER: out[0] = text.contains(QLatin1String("ASCENDING"), Qt::CaseInsensitive) ? 0 : 1; return 1;
    case THS_VISIBLE_COLS: return ParseVisibleCols(text, max, out);
    case THS_COL_WIDTHS: return ParseColWidths(text, max, out);
    default: return 0;
  }
}

// Checks and stores a line without touching the header's sections; ApplyUserConfig does that
// later. False means that the line belongs to another owner or leaves no column to show.
bool CTableHeader::ParseUserConfigStr(const QString& line) {
  static const int kIds[] = {THS_TABLE_HEADER, THS_SORT_COL, THS_SORT_ORDER, THS_VISIBLE_COLS, THS_COL_WIDTHS};
  // Text from "//" on is cut off as a trailing comment; "$$" is looked for only when there is no
  // "//".
  int cut = line.indexOf(QLatin1String("//"));
  if (cut < 0) cut = line.indexOf(QLatin1String("$$"));
  const QStringList parts = (cut < 0 ? line : line.left(cut)).split(QLatin1Char(','));
  struct PART {
    int id;
    QString value;
  };
  QList<PART> items;
  for (int i = 0; i < parts.size(); ++i) {
    const QString part = parts[i].trimmed();
    int id = -1;
    for (int k : kIds)
      if (part.startsWith(GetSettingName(k))) {
        id = k;
        break;
      }
    if (i == 0) {
      // The first part decides whether the line is this header's.
      int hash = 0;
      if (id >= 0) {
        const int eq = part.indexOf(QLatin1Char('='));
        ParseSettingValue(id, eq < 0 ? part : part.mid(eq + 1), 1, &hash);
      }
      // This return comes before pendingConfig is cleared, so another header's line leaves
      // settings already accepted as they were.
      if ((U32)hash != UTIL_HashString(STR_UnquoteString(GetOwnerName()))) return false;
    }
    // Items with an unknown key are ignored and do not make the line invalid.
    if (id < 0) continue;
    const int eq = part.indexOf(QLatin1Char('='));
    items.append(PART{id, eq < 0 ? part : part.mid(eq + 1)});
  }
  // Items the line lacks stay 0 from here: sort column 0, ascending, widths not given, and no
  // visible columns, which makes the line fail below.
  std::memset(&pendingConfig, 0, sizeof pendingConfig);
  for (const PART& p : items) {
    int out[TABLE_HEADER_MAX_COLUMNS];
    // At most TABLE_HEADER_MAX_COLUMNS entries come back, the size of the arrays in pendingConfig,
    // so the copies below fit. Entries of out from n on are uninitialised.
    const int n = ParseSettingValue(p.id, p.value, TABLE_HEADER_MAX_COLUMNS, out);
    if (n <= 0) continue;
    switch (p.id) {
      case THS_TABLE_HEADER: pendingConfig.ownerHash = (U32)out[0]; break;
      case THS_SORT_COL: pendingConfig.sortColumn = out[0]; break;
      case THS_SORT_ORDER: pendingConfig.sortOrder = out[0]; break;
      case THS_VISIBLE_COLS:
        if (visibilityTracked) {
          pendingConfig.visibleCount = n;
          std::memcpy(pendingConfig.visibleColumns, out, sizeof(int) * n);
        } else {
          // Without visibility tracking the titles in the line do not matter: all columns, up to
          // the array size, are taken as visible in logical order.
          pendingConfig.visibleCount = qMin(count(), (int)TABLE_HEADER_MAX_COLUMNS);
          for (int i = 0; i < pendingConfig.visibleCount; ++i) pendingConfig.visibleColumns[i] = i;
        }
        break;
      case THS_COL_WIDTHS: std::memcpy(pendingConfig.widths, out, sizeof(int) * n); break;
      default: break;
    }
  }
  bool valid = pendingConfig.visibleCount > 0;
  for (int i = 0; valid && i < pendingConfig.visibleCount; ++i)
    valid = pendingConfig.visibleColumns[i] >= 0 && pendingConfig.visibleColumns[i] < count();
  if (!valid) {
    // Clearing the record makes a later ApplyUserConfig return at its first check.
    std::memset(&pendingConfig, 0, sizeof pendingConfig);
    LOG_GuiWarning(QStringLiteral("Column settings of \"%1\" not restored: the line names no visible column")
                       .arg(GetOwnerName()));
    return false;
  }
  return true;
}

// Where a header's column titles are kept: under its owner's name. In a
// window with several tables (the breakpoint window's breakpoints and
// vector catches) a table named apart from its window keeps them below,
// under its own name, and a further unnamed one under its number: one list
// for all would make the columns one table lacks new columns of the other
// at the next load.
static CFG_GROUP_PATH _ColumnNamesGroups(const CTableHeader* header) {
  CFG_GROUP_PATH groups{QStringLiteral("AppData"), header->GetOwnerName()};
  const CModelViewWindow* window = header->ownName ? nullptr : _OwnerWindow(header);
  if (!window) return groups;
  const QList<CTableHeader*> tables = window->findChildren<CTableHeader*>();
  if (tables.size() < 2) return groups;
  auto apart = [&groups](const CTableHeader* h) {
    return !h->objectName().isEmpty() && h->objectName() != groups.last();
  };
  if (apart(header)) return groups << header->objectName();
  // Counts the tables without a group of their own that precede this one. The first keeps the
  // window's group, the second gets "Table 2". The number follows the order of findChildren, so a
  // table inserted earlier shifts the later ones to other groups.
  int unnamed = 0;
  for (const CTableHeader* h : tables) {
    if (h == header) break;
    if (!apart(h)) unnamed++;
  }
  if (unnamed > 0) groups << QStringLiteral("Table %1").arg(unnamed + 1);
  return groups;
}

QStringList CTableHeader::LoadColumnNames() const {
  return CFG_GetValue(_ColumnNamesGroups(this), QStringLiteral("ColNames"), QVariant()).toStringList();
}

// Hidden columns are stored too; left out, they would count as new at the next load and be shown
// again.
void CTableHeader::SaveColumnNames() const {
  QStringList titles;
  for (int i = 0; i < count(); ++i) titles << GetColumnName(i);
  CFG_SetValue(_ColumnNamesGroups(this), QStringLiteral("ColNames"), titles);
}

// A column is new when the stored list lacks its title. With no list stored, only a column titled
// "Auto" counts, as otherwise every column would be new.
QList<int> CTableHeader::GetNewColumns() const {
  const QStringList names = LoadColumnNames();
  QList<int> out;
  for (int i = 0; i < count(); ++i) {
    const QString title = GetColumnName(i);
    if (names.isEmpty() ? title == QLatin1String("Auto") : !names.contains(title)) out << i;
  }
  return out;
}

void CTableHeader::ApplyUserConfig() {
  const TABLE_HEADER_CONFIG& p = pendingConfig;
  if (p.visibleCount <= 0 || p.visibleCount > TABLE_HEADER_MAX_COLUMNS) return;
  // The indexes are checked again because the column count may have changed since the line was
  // parsed.
  for (int i = 0; i < p.visibleCount; ++i)
    if (p.visibleColumns[i] < 0 || p.visibleColumns[i] >= count()) return;
  const QList<int> fresh = GetNewColumns();
  for (int i = 0; i < count(); ++i) {
    setSectionHidden(i, true);
    emit SectionVisibilityChanged(i, false);
  }
  for (int i = 0; i < p.visibleCount; ++i) {
    setSectionHidden(p.visibleColumns[i], false);
    emit SectionVisibilityChanged(p.visibleColumns[i], true);
  }
  for (int c : fresh) {
    setSectionHidden(c, false);
    emit SectionVisibilityChanged(c, true);
  }
  setSectionsMovable(true);
  // A width of 0, as left by a line with fewer widths than columns, becomes 100 pixels.
  for (int j = 0; j < p.visibleCount; ++j) resizeSection(p.visibleColumns[j], p.widths[j] == 0 ? 100 : p.widths[j]);
  // Order by bounded neighbour exchanges; a column the line does not know
  // (position -1) moves left as far as they allow.
  auto savedPos = [&p](int column) {
    for (int i = 0; i < p.visibleCount; ++i)
      if (p.visibleColumns[i] == column) return i;
    return -1;
  };
  // Each round makes one exchange, at the first neighbours out of order. With saved order 2, 0, 1
  // and columns shown as 0, 1, 2, the rounds give 0, 2, 1 and then 2, 0, 1. The list of shown
  // columns is rebuilt each time because swapSections changes the visual indexes.
  for (int rep = 0; rep < p.visibleCount + 1; ++rep) {
    QList<int> shown;
    for (int v = 0; v < count(); ++v)
      if (!isSectionHidden(logicalIndex(v))) shown << logicalIndex(v);
    if (shown.size() < 2) break;
    int j = 0;
    while (j + 1 < shown.size() && savedPos(shown[j + 1]) >= savedPos(shown[j])) ++j;
    if (j + 1 >= shown.size()) break;
    swapSections(visualIndex(shown[j]), visualIndex(shown[j + 1]));
  }
  if (CModelViewWindow* window = _OwnerWindow(this))
    if (window->view) setSortIndicatorShown(window->view->isSortingEnabled());
  // The indicator's visibility was just set from the view, so the saved sort is applied only where
  // an indicator is shown.
  if (isSortIndicatorShown())
    setSortIndicator(p.sortColumn, p.sortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}
