// sortfilter.h: CSortFilter, the proxy between a CTableModel and its tree
// view: per-column wildcard and numeric range filters evaluated in one pass
// into a match table keyed by item id, match highlights for the delegate,
// and the sort rules of the program's models. GUI thread only.
#pragma once

#include <QHash>
#include <QMap>
#include <QSortFilterProxyModel>
#include <string>
#include <vector>
#include "foundation/types.h"
#include "ui/framework/u32map.h"

class CTableModel;
class QTimer;
class QTreeView;

// One column's filter.
struct COLUMN_FILTER {
  bool active = false;     // true for every stored filter
  I32 rangeValid = 0;      // 1: the text reads as a numeric range
  I32 radix = 0;           // column's display format when the filter was set
  I32 columnFlags = 0;     // column's COLUMN_FLAGS when the filter was set
  double upper = 0;        // inclusive bounds
  double lower = 0;
  QString text;            // as typed
};

// Match states of the match table.
enum FILTER_MATCH_STATES : I8 { FILTER_NOT_TESTED = 0, FILTER_MATCH = 1, FILTER_NO_MATCH = 2 };

class CSortFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  CSortFilter(QTreeView* view, CTableModel* model);

  void SetColumnFilter(int column, QString text);
  QString GetColumnFilterText(int column) const;
  COLUMN_FILTER GetColumnFilter(int column) const;
  bool GetColumnFilterRange(int column, double& lower, double& upper) const;
  int GetColumnFlags(int column) const;
  int GetColumnFlags(const QModelIndex& index) const { return GetColumnFlags(index.column()); }
  int GetColumnRadix(int column) const;
  bool IsExtraRow(const QModelIndex& index) const;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  virtual void BuildMatchTable(const QModelIndex& sourceIndex, int depth);

  // Matching used by the pass.
  static int MatchWildcard(const QString& text, const QString& pattern, int& length);
  bool MatchText(const QModelIndex& cell);
  bool MatchNumericRange(const QModelIndex& cell) const;
  bool RowMatches(const QModelIndex& index, bool& numericMiss);
  // Range reading: the operator and its position; the ranges of a text.
  static int FindRangeOperator(const QString& text, QString* op);
  static bool ParseIntegerRange(const QString& text, int radix, double& lower, double& upper);
  static bool ParseFloatRange(const QString& text, double& lower, double& upper);

  // Comparisons used by lessThan.
  bool TextLessThan(const QModelIndex& left, const QModelIndex& right) const;
  int KeptTextOrder(const QModelIndex& left, const QModelIndex& right) const;
  bool NumericLessThan(const QModelIndex& left, const QModelIndex& right, bool symbolsTie) const;
  bool SymbolsLessThan(const QModelIndex& left, const QModelIndex& right) const;
  bool SrcFilesLessThan(const QModelIndex& left, const QModelIndex& right) const;
  bool CodeProfileLessThan(const QModelIndex& left, const QModelIndex& right) const;

  QMap<int, COLUMN_FILTER> filters;   // source column -> filter; read and written by the filter bar
  CU32Map<I8> matchTable;             // item id -> FILTER_MATCH_STATES of the last pass
  QTimer* filterTimer;                // 500 ms after the last filter change
  QTreeView* view;                    // the view; also the Qt parent
  CTableModel* model;                 // the data model; column descriptions

 public slots:
  void InvalidateFilter();

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  // One filtered column as the pass tests it, read once per pass.
  struct PASS_COLUMN {
    int column;         // source column
    int flags;          // its COLUMN_FLAGS
    bool lead;          // the pattern starts with a star
    bool trail;         // the pattern ends with a star
    QString needle;     // the pattern without its stars
    QByteArray folded;  // the needle in lower case when it is plain ASCII and not empty, else empty
  };
  // A row's sort inputs, read once per sort instead of at each of its
  // comparisons. An entry belongs to the index with its row, column and
  // internal id (the identity of a model index) and to the source's data
  // as it was when the entry was filled (the generation).
  struct SORT_KEY {
    quintptr id = 0;
    int column = -1;          // -1: the entry is empty
    U32 generation = 0;       // m_keyGeneration when filled
    I8 extra = -1;            // IsExtraRow; -1 not read yet
    I8 valid = -1;            // role 33 is valid; -1 not read yet
    I8 sortable = -1;         // role 37; -1 not read yet
    I8 child = -1;            // the row has a parent; -1 not read yet
    bool isDouble = false;    // role 33 holds a double
    bool headRead = false;    // head read
    bool textRead = false;    // text read
    bool headAscii = false;   // the head is plain ASCII: headFolded holds it in lower case
    bool textAscii = false;   // the text is plain ASCII: textFolded holds it in lower case
    double real = 0;          // role 33 as double
    qint64 integer = 0;       // role 33 as qint64
    QString text;             // the display text
    QString head;             // role 69; empty where the model gives none
    std::string textFolded;   // see textAscii
    std::string headFolded;   // see headAscii
  };
  // A row's sort value (role 33).
  struct SORT_VALUE {
    I8 valid = 0;           // role 33 is valid
    bool isDouble = false;  // it holds a double
    double real = 0;        // as double
    qint64 integer = 0;     // as qint64
  };
  // Which comparison lessThan uses, chosen by the model's object name.
  enum SORT_RULE { SR_DEFAULT, SR_SYMBOLS, SR_FUNCTIONS, SR_SRC_FILES, SR_CODE_PROFILE, SR_CALL_STACK };

  COLUMN_FILTER DefaultFilter(int column) const;
  static PASS_COLUMN MakePassColumn(int column, int flags, const QString& pattern);
  void WalkRows(const QAbstractItemModel* source, const QModelIndex& parent, int rows, int column, int depth);
  void TestRow(const QModelIndex& index, int depth);
  void FlushMatches();
  SORT_KEY* SortKey(const QModelIndex& index) const;
  bool ExtraRowOf(const QModelIndex& index) const;
  bool SortableOf(const QModelIndex& index) const;
  bool ChildRowOf(const QModelIndex& index) const;
  const SORT_KEY* KeyOf(const QModelIndex& index) const;
  SORT_VALUE SortValueOf(const QModelIndex& index) const;
  bool FillHead(const QModelIndex& index) const;
  bool FillText(const QModelIndex& index) const;
  const QString& SortTextOf(const QModelIndex& index, QString& scratch) const;
  bool Ascending() const;
  bool MatchTextCell(const QModelIndex& cell, const PASS_COLUMN& test);
  void PreparePass();
  void PrepareSort();
  int CachedFlags(int column) const;
  void ClearSortKeys();
  void ReleaseSortKeys();

  QList<PASS_COLUMN> m_pass;        // the filtered columns of the running pass
  SORT_RULE m_rule = SR_DEFAULT;    // set by PrepareSort
  mutable std::vector<int> m_sortFlags;  // while sort runs: the column flags read, by column (CachedFlags)
  // A state the filter pass found for an item id, on its way to the match
  // table.
  struct MATCH {
    U32 id;
    I8 state;
  };
  std::vector<MATCH> m_matches;     // found by the running pass, in order, not yet in the match table
  int m_passLevel = 0;              // pass walks running (BuildMatchTable calls nest)
  // While sort runs: the entries of column 0 and of the other columns, by
  // source row (a tie in the sort column is broken by column 0). Entries
  // are reset in place, never dropped, while the sort runs: a comparison
  // holds on to them.
  mutable std::vector<SORT_KEY> m_sortKeys[2];
  U32 m_keyGeneration = 1;          // counts the source's data changes
  bool m_sortKeysOn = false;        // sort is running: lessThan may use m_sortKeys
  bool m_resetKeys = false;         // the keys are on for the re-sort after a source reset
  bool m_changeKeys = false;        // the keys are on for the re-sort after a change of data
  QList<QMetaObject::Connection> m_resetConnections;  // to the source's reset signals

 public:
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  void setSourceModel(QAbstractItemModel* source) override;
};
