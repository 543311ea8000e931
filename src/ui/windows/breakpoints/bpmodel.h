// bpmodel.h: CBreakpointsDataModel, the breakpoint window's tree model and
// the GUI side's breakpoint store (code breakpoints by address and by source
// line, data breakpoints, tracepoints) that follows the device's lists; its
// row records CBreakpointItem; CVectorCatchDataModel, the table of the core's
// vector catches; and the check-box commands.
// Thread rule: GUI thread only; the device's lists are read as copies.
#pragma once

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include "core/core_plugin_api.h"
#include "ui/framework/tablemodel.h"
#include "state/bprecord.h"
#include "ui/windows/breakpoints/bpview.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

// The key of a pair of numbers: ((23 x 31 + a) x 31 + b) modulo 2^32. It is
// the item id of a row; look-ups compare the exact pair besides.
U64 BP_PairKey(U64 a, U64 b);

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
QList<CBreakpoint> BP_FilterNonDerived(const QList<CBreakpoint>& list);

// The exact key of a source line in the store.
typedef QPair<U32, U32> BP_LINE_KEY;
inline BP_LINE_KEY BP_LineKey(const CSrcLoc& loc) { return BP_LINE_KEY(loc.fileNo, loc.line); }

class CBreakpointsDataModel : public CTableModel {
 public:
  explicit CBreakpointsDataModel(QAbstractItemView* view);
  ~CBreakpointsDataModel() override;

  // ---- Store ---------------------------------------------------------------------------
  void Refresh();
  void Clear() override;
  void SetSrcLocState(const CSrcLoc& loc, BP_STATES state, BP_TYPES type);
  void RemoveSrcLoc(const CSrcLoc& loc);
  void ClearSrcLocBreakpoints();
  void UpdateBySrcLoc(const CBreakpoint& bp);
  void UpdateByAddr(const CBreakpoint& bp);
  QList<CBreakpoint> GetBreakpoints() const;
  QList<CBreakpoint> GetDerivedBreakpoints(const CBreakpoint& bp) const;
  CBreakpoint GetBreakpointAt(const QModelIndex& index) const;
  CWatchpoint GetWatchpointAt(const QModelIndex& index) const;
  TP GetTracepointAt(const QModelIndex& index) const;
  CBreakpoint FindBreakpoint(const QString& text) const;
  TP FindTracepoint(const QString& text) const;
  // The address record of an address; a default record when there is none.
  CBreakpoint GetAddrBreakpoint(U64 address) const;
  // The source-line record of a location's line; a default record when none.
  CBreakpoint GetSrcLocBreakpoint(const CSrcLoc& loc) const;
  // Stores the last condition value of a hit decision in the address record
  // and its source-line record.
  void StoreLastValue(U64 address, U64 value);
  // Puts a user-file record back after a program was rebuilt: its
  // properties (and state) stay for the line even without code.
  void PutSrcLocRecord(const CBreakpoint& bp);

  const QMap<U64, CBreakpoint>& AddrBreakpoints() const { return m_addrBreakpoints; }
  const QMap<BP_LINE_KEY, CBreakpoint>& SrcLocBreakpoints() const { return m_srcLocBreakpoints; }
  const QWatchpoints& Watchpoints() const { return m_watchpoints; }
  const QTracepoints& Tracepoints() const { return m_tracepoints; }
  // The device's breakpoint entries as the last refresh read them.
  const BP* DeviceBreakpoints() const { return m_devBps; }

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
  void _ReadDevice();
  void _SyncAddressMap();
  void _ReadDeviceState(CBreakpoint* bp) const;
  void _CacheInstructionTexts();
  void _SyncSrcLocMap();
  CBreakpoint _AggregateSrcLoc(const CBreakpoint& bp);
  void _SyncWatchpoints();
  void _SyncTracepoints();
  int _FindDeviceEntry(U64 address) const;
  void _SetItemRows();
  void _RegisterColorRanges(CItemDelegate* delegate, const QModelIndex& at);

  QMap<U64, CBreakpoint> m_addrBreakpoints;          // by address
  QMap<BP_LINE_KEY, CBreakpoint> m_srcLocBreakpoints; // by (file, line)
  QWatchpoints m_watchpoints;                        // the device's data breakpoints
  QTracepoints m_tracepoints;                        // the device's tracepoints
  CBreakpointItems m_items;                          // the tree's top level
  BP m_devBps[DEVICE_BP_MAX];                        // copies of the device's lists
  WP m_devWps[DEVICE_BP_MAX];
  TP m_devTps[DEVICE_BP_MAX];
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

// The core support's vector-catch query: the entry count for a null record,
// else the entry (mask, name, description). Negative: none.
I32 BP_QueryVectorCatch(U32 index, CORE_VECTOR_CATCH_INFO* info);
U32 BP_GetVectorCatchMask();
int BP_PostWriteVectorCatch(CVectorCatchDataModel* model, U32 mask);

// Check-box commands.
void BP_ToggleBreakpoint(const CBreakpoint& bp, bool enable);
void BP_ToggleWatchpoint(const CWatchpoint& wp, bool enable);
void BP_ToggleTracepoint(const TP& tp, bool enable);
// Data breakpoints of a store matching a data-breakpoint command's arguments.
QWatchpoints BP_GetStoreItems(const CBreakpointsDataModel* model, const QStringList& args);
