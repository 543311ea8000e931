// tablemodel.h: CTableModel, the base of every data model that a tree or
// table window shows: per-item state keyed by stable item ids (hashes of the
// item's texts), the common answers of data, flags and headerData, and the
// change notification that follows the view's proxy. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QPair>
#include <QPersistentModelIndex>
#include "foundation/records.h"
#include "foundation/types.h"
#include "foundation/uitypes.h"
#include "ui/framework/u32map.h"

class CSymbol;
class CTreeView;
class CWindow;
class QAbstractItemView;

// No meta-object of its own: lower layers recognise it by dynamic_cast.
class CTableModel : public QAbstractTableModel {
 public:
  explicit CTableModel(QAbstractItemView* view);
  ~CTableModel() override;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Siblings under the same parent: the table base's own answer would look
  // only at the top level.
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;

  // Row structure changes of derived models go through these, so that the
  // identity caches stay right.
  virtual void BeginInsertRows(const QModelIndex& parent, int first, int last);
  virtual void EndInsertRows();
  virtual void BeginResetModel();
  virtual void EndResetModel();
  virtual bool IsMemberDisplayLimited() const;
  // Whether the model is in the middle of a long change that lets events
  // run (a walk over its items): sums over its rows wait for the end.
  virtual bool IsChanging() const { return false; }
  // The first row from `row` on under a parent that may hold kept roles,
  // `rows` when none is left. Models that make their rows only when first
  // asked for skip the rows not made yet: those hold no roles, so a walk
  // that only clears roles need not make them.
  virtual int NextRowWithRoles(const QModelIndex& parent, int row, int rows) const;
  // The first row from `row` on under a parent that may have children,
  // `rows` when none is left. Models whose rows share a shape (the elements
  // of an array) answer without making the rows, so that walks looking for
  // expandable rows pass over long lists of leaves at once.
  virtual int NextRowWithChildren(const QModelIndex& parent, int row, int rows) const;
  // Whether a row's children are the elements of an array, which keep their
  // order (by element index) whatever the sort.
  virtual bool HasElementRows(const QModelIndex& parent) const;
  virtual void Clear();
  // Forgets every per-row cache (widths, rates, zones, values, ages, states,
  // formats, expansion, top-level ids); Clear's part besides the rows.
  void ClearRowState();
  // Room for `rows` more rows in the per-row tables that fill as rows are
  // shown and read (ids, update states, previous values, change ages), so
  // that scrolling through a long list never waits for a table to grow.
  void ReserveRowState(int rows);
  virtual void ResetUpdateStates();
  virtual void ResetUpdateState(const QModelIndex& index);
  virtual void UpdateItem(const QModelIndex& index);
  virtual bool IsItemUpdateRequired(const QModelIndex& index) const;
  virtual void OnItemDataReady(CWindow* window, const QModelIndex& index, QByteArray data);
  virtual void OnItemDataReady(CWindow* window, const QModelIndex& index, QByteArray data, QByteArray status);
  virtual uint CalcItemId(const QModelIndex& index) const;

  uint GetItemId(const QModelIndex& index) const;
  // Loads the cache entry GetItemId will read for a column-0 index; only a
  // hint, for walks that know their next rows ahead.
  void PrefetchItemId(const QModelIndex& index) const {
    if (index.column() == 0 && index.internalId() != 0) itemIdCache.Prefetch(U32(index.internalId()));
  }
  void SetItemRoleRecursive(const QModelIndex& index, int role, uint value, bool recurse, bool applyToItem);
  void ResetRefreshRates(const QModelIndex& index);
  void IncrementChangeAges();
  void RemoveItemRole(const QModelIndex& index, int role);
  void RemoveItemRoleValue(int role, uint value);
  void EmitDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void EmitRangeChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  // A view asks for data while it paints, and an update it starts then may
  // be answered at once (from the target-data cache). No change is
  // announced inside such a call: a re-sort or relayout of the proxy in the
  // middle of a paint works on rows that the paint still holds. Changes
  // found meanwhile are announced from the event loop, once.
  class CDataCall {
   public:
    explicit CDataCall(CTableModel* m) : model(m) { ++model->m_dataCalls; }
    ~CDataCall() { --model->m_dataCalls; }
    CDataCall(const CDataCall&) = delete;
    CDataCall& operator=(const CDataCall&) = delete;

   private:
    CTableModel* model;
  };
  bool IsInDataCall() const { return m_dataCalls > 0; }
  // The variable a row shows, for the sort rules of symbol trees; null for
  // models of other rows.
  virtual const CSymbol* SymbolAt(const QModelIndex& index) const;
  bool IsLastTopLevelRow(const QModelIndex& index) const;
  QModelIndex MapToSource(const QModelIndex& index) const;
  QModelIndex MapFromSource(const QModelIndex& index) const;
  QVariant GetRowToolTip(const QModelIndex& index) const;
  QVariant GetRowBackground(const QModelIndex& index) const;
  QFont GetColumnFont(int column) const;
  bool IsValueColumn(int column) const;
  int GetColumnFlags(int column) const;

  // Position of a row among its siblings whose key texts (ROLE_KEY_TEXT)
  // hash alike: 0 when it shares its hash with no other row, -1 when it is
  // not in the cache. An empty cache is filled from the index's level first;
  // the model empties its own cache (topLevelNames) whenever top-level rows
  // are inserted, removed, moved or renamed and on reset.
  static int CalcTopLevelRowId(QMultiHash<U32, I32>& cache, const QModelIndex& index);

  QAbstractItemView* view;             // shows the model; also its Qt parent
  CTreeView* treeView;                 // view when it is a CTreeView, else null
  I32 defaultDisplayFormat;            // DISPLAY_FORMAT_ of items and columns without their own
  bool distinctTopLevelIds;            // top-level rows hashing alike get distinct ids
  I32 rowHeight;                       // height of every row
  I32 synchronousRead;                 // derived models read at once while set
  QMap<int, bool> editableColumns;     // column -> editable
  QMap<int, int> columnWidthHints;     // column -> width hint
  QHash<U32, I32> refreshRates;        // ROLE_REFRESH_RATE
  QHash<U32, QString> memoryZones;     // ROLE_MEMORY_ZONE
  QHash<U32, U8> displayFormats;       // ROLE_DISPLAY_FORMAT
  mutable CU32Map<U32> itemIdCache;   // row key -> item id
  mutable QMultiHash<U32, I32> topLevelNames;  // key-text hash -> top-level row
  QHash<U32, U8> updateStates;         // ROLE_UPDATE_STATE
  QHash<U32, U64> prevValues;          // ROLE_PREV_VALUE
  // ROLE_CHANGE_AGE: the age an item was given and the count of stops
  // then; its age now adds the stops since (IncrementChangeAges counts one
  // for every item at once).
  struct CHANGE_AGE {
    U8 age;
    U32 stop;
  };
  QHash<U32, CHANGE_AGE> changeAges;
  U32 changeStops = 0;
  U8 ChangeAgeNow(const CHANGE_AGE& a) const;
  QHash<U32, U8> expansion;            // ROLE_EXPANDED
  QHash<U32, I32> savedRefreshRates;   // copies kept by the window's state backup
  QHash<U32, U8> savedDisplayFormats;
  QHash<U32, QString> savedMemoryZones;

 private:
  CWindow* OwningWindow() const;
  void _WatchTopLevelRows();
  void _FlushDeferredChanges();

  int m_dataCalls = 0;  // CDataCall scopes open
  // Changes announced inside a data call, waiting for the event loop.
  QList<QPair<QPersistentModelIndex, QPersistentModelIndex>> m_deferredChanges;
};

// Key of a row that stands for a list of address ranges.
uint HashAddrRanges(const QAddrRanges& ranges);
