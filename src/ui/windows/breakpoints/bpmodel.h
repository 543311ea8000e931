// bpmodel.h: CBreakpointsDataModel, the breakpoint window's tree model: it
// shows the session's breakpoint store (state/bpstore.h) and follows its
// signals; its row records CBreakpointItem; CVectorCatchDataModel, the table
// of the core's vector catches; and the check-box commands.
// Thread rule: GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QStringList>

#include "core/core_plugin_api.h"
#include "ui/framework/tablemodel.h"
#include "state/bpedit.h"
#include "state/bprecord.h"
#include "state/bpstore.h"
#include "ui/windows/breakpoints/bpview.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

enum BP_ITEM_KINDS : U32 {
  BP_ITEM_NONE = 0,
  BP_ITEM_SRC = 1,
  BP_ITEM_ADDR = 2,
  BP_ITEM_DATA = 3,
  BP_ITEM_TRACE_START = 4,
  BP_ITEM_TRACE_STOP = 5
};

// One row of the breakpoint tree.
class CItemDelegate;

class CBreakpointItem {
 public:
  U64 Key = 0;       // exact identity within the kind: address, (file << 32 | line), Addr
  U64 Key2 = 0;      // second half of the identity: AddrMask of data, operation of trace
  U64 ItemId = 0;    // BP_PairKey of the pair (the address for address rows): role 38
  U32 Kind = BP_ITEM_NONE;  // BP_ITEM_KINDS
  U32 State = 0;     // BP_STATES of the record
  QIcon Icon;
  QString LocationText;
  QString ExportLocationText;
  QString KindText;
  QString ExtrasText;
  TEXT_COLOR_RANGES ColorRanges;  // coloured stretches of ExtrasText
  int Row = 0;                     // position in the parent's Children or the top level
  QList<CBreakpointItem> Children; // derived address rows of a source-line row
  CBreakpointItem* Parent = nullptr;  // not owned

  CBreakpointItem() = default;
  explicit CBreakpointItem(const CBreakpoint& bp);
  explicit CBreakpointItem(const CWatchpoint& wp);
  explicit CBreakpointItem(const TP& tp);
  bool SameKey(const CBreakpointItem& o) const { return Kind == o.Kind && Key == o.Key && Key2 == o.Key2; }
};
typedef QList<CBreakpointItem> CBreakpointItems;

// Keeps rows in place: the surviving rows of `current` in their order, new
// rows after them; then code, data, trace.
CBreakpointItems BP_MergeItems(const CBreakpointItems& fresh, const CBreakpointItems& current);
int BP_IndexOfItem(const CBreakpointItems& items, const CBreakpointItem& item);

class CBreakpointsDataModel : public CTableModel {
 public:
  explicit CBreakpointsDataModel(QAbstractItemView* view);
  ~CBreakpointsDataModel() override;

  // ---- Store ---------------------------------------------------------------------------
  // The session's store the model shows; the edits and look-ups below are
  // the store's.
  CBreakpointState* Store() const { return CBreakpointState::Instance(); }
  void Refresh() { Store()->Refresh(); }
  void Clear() override { Store()->Clear(); }
  void SetSrcLocState(const CSrcLoc& loc, BP_STATES state, BP_TYPES type) { Store()->SetSrcLocState(loc, state, type); }
  void RemoveSrcLoc(const CSrcLoc& loc) { Store()->RemoveSrcLoc(loc); }
  void ClearSrcLocBreakpoints() { Store()->ClearSrcLocBreakpoints(); }
  void UpdateBySrcLoc(const CBreakpoint& bp) { Store()->UpdateBySrcLoc(bp); }
  void UpdateByAddr(const CBreakpoint& bp) { Store()->UpdateByAddr(bp); }
  QList<CBreakpoint> GetBreakpoints() const { return Store()->GetBreakpoints(); }
  QList<CBreakpoint> GetDerivedBreakpoints(const CBreakpoint& bp) const { return Store()->GetDerivedBreakpoints(bp); }
  CBreakpoint FindBreakpoint(const QString& text) const { return Store()->FindBreakpoint(text); }
  TP FindTracepoint(const QString& text) const { return Store()->FindTracepoint(text); }
  CBreakpoint GetAddrBreakpoint(U64 address) const { return Store()->GetAddrBreakpoint(address); }
  CBreakpoint GetSrcLocBreakpoint(const CSrcLoc& loc) const { return Store()->GetSrcLocBreakpoint(loc); }
  void StoreLastValue(U64 address, U64 value) { Store()->StoreLastValue(address, value); }
  void PutSrcLocRecord(const CBreakpoint& bp) { Store()->PutSrcLocRecord(bp); }
  const QMap<U64, CBreakpoint>& AddrBreakpoints() const { return Store()->AddrBreakpoints(); }
  const QMap<BP_LINE_KEY, CBreakpoint>& SrcLocBreakpoints() const { return Store()->SrcLocBreakpoints(); }
  const QWatchpoints& Watchpoints() const { return Store()->Watchpoints(); }
  const QTracepoints& Tracepoints() const { return Store()->Tracepoints(); }
  const BP* DeviceBreakpoints() const { return Store()->DeviceBreakpoints(); }
  // The records of a row (a default record for a row of another kind).
  CBreakpoint GetBreakpointAt(const QModelIndex& index) const;
  CWatchpoint GetWatchpointAt(const QModelIndex& index) const;
  TP GetTracepointAt(const QModelIndex& index) const;

  // ---- Tree ----------------------------------------------------------------------------
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void RebuildItems();
  const CBreakpointItems& Items() const { return m_items; }
  const CBreakpointItem* ItemAt(const QModelIndex& index) const;

 private:
  void _SetItemRows();
  void _RegisterColorRanges(CItemDelegate* delegate, const QModelIndex& at);

  CBreakpointItems m_items;  // the tree's top level
};

// The vector-catch table: one row per entry of the core support's query.
class CVectorCatchDataModel : public CTableModel {
 public:
  explicit CVectorCatchDataModel(QAbstractItemView* view);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QColor GetRowColor(int row, bool background) const;
  // Reads the entry count again; a changed count resets the model.
  void UpdateCount();

  int VectorCatchCount = 0;
};

// Posts the vector-catch mask; the table follows the store's signal.
int BP_PostWriteVectorCatch(CVectorCatchDataModel* model, U32 mask);

// Check-box commands.
void BP_ToggleBreakpoint(const CBreakpoint& bp, bool enable);
void BP_ToggleWatchpoint(const CWatchpoint& wp, bool enable);
void BP_ToggleTracepoint(const TP& tp, bool enable);
// Data breakpoints of a store matching a data-breakpoint command's arguments.
inline QWatchpoints BP_GetStoreItems(const CBreakpointsDataModel*, const QStringList& args) {
  return BP_GetStoreItems(args);
}
