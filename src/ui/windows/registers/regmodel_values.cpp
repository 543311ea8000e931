// regmodel_values.cpp: the model and the tree it shows; row update states,
// the reads that refresh rows and the completion of reads; writes of
// edited values under write constraints.
#include <QHeaderView>
#include <QPaintEvent>
#include <algorithm>
#include <cstring>

#include "device/device.h"
#include "device/devjob.h"
#include "foundation/data/ranges.h"
#include "foundation/data/regcache.h"
#include "foundation/uitypes.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regmodel.h"

namespace {

// The index lists of group reads; one list for every model.
U32 _indexBuffer[1000];

CDevice* _Device() { return CDevice::Instance(); }
bool _Connected() {
  const CDevice* d = _Device();
  return d && d->IsConnected();
}
bool _Halted() {
  const CDevice* d = _Device();
  return d && d->IsHalted();
}
bool _Background() {
  const CDevice* d = _Device();
  return d && d->GetHWCapability(HW_CAP_BMA) == 1;
}
U32 _ReadFlags() { return _Background() ? 18u : 26u; }

bool _IsCpuGroup(const CNode* n) {
  return n && (n->kind == NODE_KIND_CPU_GROUP || n->kind == NODE_KIND_CPU_SUBGROUP);
}

}  // namespace

CRegistersDataModel::CRegistersDataModel(QAbstractItemView* v)
    : CTableModel(v), m_tree(new CRegisterTreeState), m_ownsTree(true), m_changesTree(true) {
  setObjectName(QStringLiteral("RegistersDataModel"));
  SetUpReadTimers();
  ForgetPaintsOnReset();
  ShowTree(m_tree);
}

CRegistersDataModel::CRegistersDataModel(QAbstractItemView* v, CRegisterTreeState* tree)
    : CTableModel(v), m_tree(tree), m_ownsTree(false), m_changesTree(true) {
  setObjectName(QStringLiteral("RegistersDataModel"));
  SetUpReadTimers();
  ForgetPaintsOnReset();
  ShowTree(m_tree);
}

// Rows may be other nodes, or lie elsewhere, after any of these.
void CRegistersDataModel::ForgetPaintsOnReset() {
  const auto forget = [this] {
    m_paintedRows.clear();
    m_heldRows.clear();
    m_heldSet.clear();
  };
  connect(this, &QAbstractItemModel::modelReset, this, forget);
  connect(this, &QAbstractItemModel::layoutChanged, this, forget);
  connect(this, &QAbstractItemModel::rowsRemoved, this, forget);
  connect(this, &QAbstractItemModel::rowsInserted, this, forget);
}

CRegistersDataModel::CRegistersDataModel(QAbstractItemView* v, const CRegistersDataModel* source)
    : CTableModel(v), m_tree(source->m_tree), m_ownsTree(false), m_changesTree(false) {
  setObjectName(QStringLiteral("RegistersDataModel"));
  SetUpReadTimers();
  selectionMode = source->selectionMode;
  fieldDisplayFormat = source->fieldDisplayFormat;
  ForgetPaintsOnReset();
  ShowTree(m_tree);
}

// Every change of the tree resets the models that show it: their indexes
// point into its nodes. A tree that goes leaves its models an empty one of
// their own.
void CRegistersDataModel::ShowTree(CRegisterTreeState* tree) {
  connect(tree, &CRegisterTreeState::AboutToBeReset, this, [this] { CTableModel::BeginResetModel(); });
  connect(tree, &CRegisterTreeState::WasReset, this, [this] { CTableModel::EndResetModel(); });
  connect(tree, &CRegisterTreeState::Discarded, this, [this] {
    m_tree = new CRegisterTreeState;
    m_ownsTree = true;
    m_changesTree = true;
    ShowTree(m_tree);
    CTableModel::EndResetModel();
  });
}

CRegistersDataModel::~CRegistersDataModel() {
  if (m_ownsTree) {
    disconnect(m_tree, nullptr, this, nullptr);
    delete m_tree;
  }
}

void CRegistersDataModel::Clear() {
  if (m_changesTree) {
    m_tree->Clear();
    return;
  }
  CTableModel::BeginResetModel();
  CTableModel::EndResetModel();
}

void CRegistersDataModel::SetUpReadTimers() {
  m_flushTimer.setSingleShot(true);
  m_flushTimer.setInterval(0);
  connect(&m_flushTimer, &QTimer::timeout, this, &CRegistersDataModel::FlushQueuedReads);
  // Long enough for a slow probe's answers to a step, short enough that a
  // lost answer does not freeze the window.
  m_holdTimer.setSingleShot(true);
  m_holdTimer.setInterval(250);
  connect(&m_holdTimer, &QTimer::timeout, this, [this] { ReleaseRowChanges(false); });
}



I32 CRegistersDataModel::CollectRegisterIndexes(const QList<CRegister*>& regs) const {
  I32 n = 0;
  for (const CRegister* r : regs) {
    if (!IsCoreRegister(r) || r->indexCount == 0) continue;
    for (U32 i = 0; i < r->indexCount && i < 8; ++i) {
      _indexBuffer[n++] = r->indexes[i];
      if (n >= 999) return -1;
    }
  }
  return n;
}

// --- row states and reads ----------------------------------------------------------------

bool CRegistersDataModel::ViewReady() const {
  return view && view->isVisible() && !m_tree->TopLevelGroups().isEmpty();
}

QList<QModelIndex> CRegistersDataModel::ExpandedRows(int column) const {
  QList<QModelIndex> out;
  CTreeView* tv = treeView;
  if (!tv) return out;
  for (const QModelIndex& i : tv->GetExpandedRowIndexes(column)) out.append(MapToSource(i));
  return out;
}

void CRegistersDataModel::SetItemStateRecursive(const QModelIndex& index, int role, uint value, bool recurse,
                                                bool apply) {
  if (!index.isValid()) return;
  if (apply) {
    if (role == ROLE_EXPANDED) {
      setData(index, value, role);
    } else if (data(index, role).toUInt() != value) {
      setData(index, value, role);
      RowChanged(index);
    } else if (role == ROLE_UPDATE_STATE && value == 1) {
      RowChanged(index);
    }
  }
  if (!recurse || data(index, ROLE_EXPANDED).toInt() == 0) return;
  const QModelIndex first = index.siblingAtColumn(0);
  const int rows = rowCount(first);
  for (int i = 0; i < rows; ++i) {
    const QModelIndex c = this->index(i, index.column(), first);
    const CNode* n = NodeOf(c);
    if (!n) continue;
    if (n->kind == NODE_KIND_FIELD || IsMemoryMappedRegister(n) ||
        (n->kind == NODE_KIND_REGISTER && _IsCpuGroup(n->parent)))
      SetItemStateRecursive(c, role, value, true, true);
  }
}

void CRegistersDataModel::UpdateItem(const QModelIndex& index) {
  CNode* node = NodeOf(index);
  CRegister* reg = RegisterOf(node);
  if (!_Connected() || !reg) {
    SetItemStateRecursive(index, ROLE_UPDATE_STATE, 1, false, true);
    return;
  }
  if (!synchronousRead) HoldRowChanges();
  if (IsCoreRegister(reg)) SetItemStateRecursive(index.parent(), ROLE_UPDATE_STATE, 2, true, false);
  else SetItemStateRecursive(index, ROLE_UPDATE_STATE, 2, true, true);
  if (synchronousRead) {
    ReadRegisterNow(reg);
    return;
  }
  if (IsMemoryMappedRegister(reg) && reg->readAction == READ_ACTION_NONE) {
    const QModelIndex row = node == reg ? index.siblingAtColumn(0) : index.parent().siblingAtColumn(0);
    m_queued.append(QPersistentModelIndex(row));
  } else {
    RequestRegister(reg);
  }
  // The flush also shows the held changes when nothing was sent.
  if (!m_flushTimer.isActive()) m_flushTimer.start();
}

// --- reads of one event pass -------------------------------------------------------------

namespace {

// A register waiting for its block read.
struct QUEUED_READ {
  U64 addr;
  U32 bytes;
  const CNode* peripheral;   // the peripheral it belongs to
};

const CNode* _PeripheralOf(const CNode* n) {
  while (n && n->kind != NODE_KIND_PERIPHERAL) n = n->parent;
  return n;
}

bool _PlainSize(U32 bytes) { return bytes == 1 || bytes == 2 || bytes == 4 || bytes == 8; }

}  // namespace

// Runs: registers of one peripheral and one size whose bytes touch or
// overlap, on the grid of that size from the run's start, up to
// MAX_RUN_BYTES. Gaps end a run: bytes no register describes are never
// read. A run of one register keeps the probe's own access width; a longer
// run reads with its registers' width, so no register is read in pieces or
// together with a neighbour.
void CRegistersDataModel::FlushQueuedReads() {
  m_flushTimer.stop();
  QList<QPersistentModelIndex> rows;
  rows.swap(m_queued);
  std::vector<QUEUED_READ> reads;
  reads.reserve(size_t(rows.size()));
  for (const QPersistentModelIndex& p : rows) {
    const CNode* n = p.isValid() ? NodeOf(p) : nullptr;
    if (!n || !IsMemoryMappedRegister(n)) continue;
    bool valid = false;
    const U64 addr = GetAddress(n, &valid);
    if (valid) reads.push_back({addr, U32(static_cast<const CRegister*>(n)->size / 8), _PeripheralOf(n)});
  }
  std::stable_sort(reads.begin(), reads.end(),
                   [](const QUEUED_READ& a, const QUEUED_READ& b) { return a.addr < b.addr; });
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  // Answers from the cache come while sending: the hold ends after the last.
  m_flushing = true;
  for (size_t i = 0; i < reads.size();) {
    const QUEUED_READ& first = reads[i];
    U64 end = first.addr + first.bytes;
    int count = 1;
    size_t j = i + 1;
    if (_PlainSize(first.bytes) && end > first.addr) {
      for (; j < reads.size(); ++j) {
        const QUEUED_READ& r = reads[j];
        if (r.peripheral != first.peripheral || r.bytes != first.bytes || r.addr > end ||
            (r.addr - first.addr) % first.bytes != 0)
          break;
        const U64 e = std::max(end, r.addr + r.bytes);
        if (e < end || e - first.addr > MAX_RUN_BYTES) break;
        end = e;
        count++;
      }
    }
    const U8 width = count > 1 ? U8(first.bytes) : 0;
    const U32 bytes = U32(end - first.addr);
    // A run like one still waiting shares its answer.
    if (dm->ReadMemAsync(this, first.addr, bytes, nullptr, 0, width, _ReadFlags(), 3) == 2 &&
        std::none_of(m_runs.begin(), m_runs.end(),
                     [&](const MEM_RUN& r) { return r.addr == first.addr && r.bytes == bytes; }))
      m_runs.push_back({first.addr, bytes});
    i = j;
  }
  m_flushing = false;
  ReleaseWhenAnswered();
}

void CRegistersDataModel::RowChanged(const QModelIndex& index) {
  if (m_holding) {
    const CNode* n = NodeOf(index);
    if (n && !m_heldSet.contains(n)) {
      m_heldSet.insert(n);
      m_heldRows.push_back(n);
    }
    return;
  }
  EmitDataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
}

void CRegistersDataModel::HoldRowChanges() {
  if (m_holding) return;
  m_holding = true;
  m_holdTimer.start();
}

// One pass of change notices for everything held: the view repaints once.
// Reads still out when the hold timer ends it are taken as lost.
void CRegistersDataModel::ReleaseRowChanges(bool answered) {
  m_holdTimer.stop();
  m_holding = false;
  m_runs.clear();
  m_groupReads.clear();
  std::vector<const CNode*> rows;
  rows.swap(m_heldRows);
  m_heldSet.clear();
  const int last = columnCount() - 1;
  if (!m_watchingPaints && treeView) {
    m_watchingPaints = true;
    treeView->viewport()->installEventFilter(this);
  }
  for (const CNode* n : rows) {
    const QModelIndex i = createIndex(n->row, 0, const_cast<CNode*>(n));
    if (ShownAsPainted(i)) continue;
    EmitDataChanged(i, i.siblingAtColumn(last));
  }
  emit RowChangesReleased(answered);
}

// --- rows as painted -------------------------------------------------------------------

// What a read can change in a row: the value cell's text (the value,
// whether it is known, its format; a CPU group's core mode), the change
// level it is drawn in and the connection (a row of an unknown value is
// read-only offline). Names, addresses, descriptions, check boxes and the
// current row's highlight change by what the view repaints on its own.
// Kept cheap: it is taken for every row a paint draws and every row a stop
// reads.
size_t CRegistersDataModel::RowSignature(const QModelIndex& index) const {
  const QModelIndex cell = index.siblingAtColumn(2);
  const CNode* n = NodeOf(cell);
  if (!n) return 0;
  size_t h = 0;
  if (const CRegister* reg = RegisterOf(n)) {
    bool valid = false;
    const U64 v = GetRegisterValue(reg, &valid);
    h = qHashMulti(h, valid, valid ? v : 0, data(cell, ROLE_DISPLAY_FORMAT).toInt(), fieldDisplayFormat);
  } else {
    h = qHash(GetValueText(cell, true));
  }
  const int level = data(cell, ROLE_CHANGE_AGE).toInt();
  return qHashMulti(h, _Connected(), level >= 1 && level <= 3 ? level : 0);
}

bool CRegistersDataModel::ShownAsPainted(const QModelIndex& index) const {
  if (!m_watchingPaints) return false;
  const auto it = m_paintedRows.constFind(NodeOf(index));
  return it != m_paintedRows.constEnd() && it.value() == RowSignature(index.siblingAtColumn(0));
}

// The rows a paint of the view draws whole keep what they show now; rows it
// draws in part show what no one knows.
void CRegistersDataModel::NotePaintedRows(const QRegion& region) {
  QTreeView* tv = treeView;
  if (!tv || region.isEmpty()) return;
  const int right = std::min(tv->viewport()->width(), tv->header()->length() - tv->header()->offset());
  const bool one = region.rectCount() == 1;
  const QRect bounds = region.boundingRect();
  for (const QRect& r : region) {
    for (QModelIndex i = tv->indexAt(QPoint(0, r.top())); i.isValid(); i = tv->indexBelow(i)) {
      const QRect cell = tv->visualRect(i);
      if (cell.top() > r.bottom()) break;
      // The row's cells (the branch lines left of them show no data).
      QRect row = cell;
      for (int c = 0; c < columnCount(); ++c) row |= tv->visualRect(i.siblingAtColumn(c));
      row = row.intersected(QRect(0, row.top(), std::max(right, 0), row.height()));
      const QModelIndex source = MapToSource(i);
      const CNode* n = source.model() == this ? NodeOf(source) : nullptr;
      if (!n) continue;
      const bool whole =
          !row.isEmpty() && (one ? bounds.contains(row) : QRegion(row).subtracted(region).isEmpty());
      if (whole) m_paintedRows.insert(n, RowSignature(source.siblingAtColumn(0)));
      else m_paintedRows.remove(n);
    }
  }
}

bool CRegistersDataModel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && treeView && watched == treeView->viewport())
    NotePaintedRows(static_cast<QPaintEvent*>(event)->region());
  return CTableModel::eventFilter(watched, event);
}

void CRegistersDataModel::ReleaseWhenAnswered() {
  if (m_holding && !m_flushing && m_runs.empty() && m_groupReads.isEmpty() && m_queued.isEmpty() &&
      !m_flushTimer.isActive())
    ReleaseRowChanges();
}

// Pending answers were dropped: nothing will end the hold but this.
void CRegistersDataModel::DropOutstandingReads() {
  m_runs.clear();
  m_groupReads.clear();
  ReleaseWhenAnswered();
}

void CRegistersDataModel::ResetUpdateState(const QModelIndex& index) {
  if (!_Connected()) return;
  const CNode* node = NodeOf(index);
  if (!node) return;
  if (node->kind == NODE_KIND_FIELD) {
    if (treeView) {
      const QModelIndex shown = MapFromSource(index);
      const QModelIndex above = treeView->indexAbove(shown);
      if (above.isValid() && treeView->visualRect(above).intersects(treeView->viewport()->rect())) return;
    }
    ResetUpdateState(index.parent());
    return;
  }
  if (node->kind != NODE_KIND_REGISTER) return;
  CDeviceDataManager::Instance()->InvalidateAll();
  if (index.row() != 0) {
    // Pending answers would bring the old values back.
    CDeviceDataManager::Instance()->RemovePendingRequests(this);
    DropOutstandingReads();
  }
  CTableModel::ResetUpdateState(index);
}

bool CRegistersDataModel::GroupReadAllowed(const CNode* group) const {
  if (_Connected() && !_Halted()) return false;
  if (OtherContextShown()) return false;
  return _IsCpuGroup(group);
}

void CRegistersDataModel::RequestRegister(CRegister* reg) {
  if (!reg || reg->readAction != READ_ACTION_NONE) return;
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  if (IsMemoryMappedRegister(reg)) {
    bool valid = false;
    const U64 addr = GetAddress(reg, &valid);
    if (valid) dm->ReadMemAsync(this, addr, U32(reg->size / 8), nullptr, 0, 0, _ReadFlags(), 3);
    return;
  }
  if (IsSystemRegister(reg)) {
    const QByteArray id = reg->id.toUtf8();
    if (!_Connected()) {
      dm->ReadSysRegFromCache(id.constData(), this);
      return;
    }
    if (!_Halted()) return;
    const int state = dm->ReadSysRegFromCache(id.constData(), this);
    if (state == CS_PENDING) {
      dm->AddPendingRequest(CDeviceDataManager::MakeSysRegRequest(this, id.constData()));
    } else if (state == CS_INVALID) {
      dm->AddPendingRequest(CDeviceDataManager::MakeSysRegRequest(this, id.constData()));
      DEVICE_JOB job{};
      job.JobType = JT_READ_SYS_REG;
      CDevice* d = _Device();
      if (d->AllocJobParam(&job, 0, U32(id.size() + 1)) == 0 && job.DynParam0) {
        memcpy(job.DynParam0, id.constData(), size_t(id.size()) + 1);
        d->ScheduleJob(&job, 3);
      }
    }
    return;
  }
  RequestGroupRegisters(reg->parent);
}

void CRegistersDataModel::RequestGroupRegisters(CNode* group) {
  if (!GroupReadAllowed(group)) return;
  const I32 n = CollectRegisterIndexes(CollectRegisters(group, false));
  if (n <= 0) return;
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  if (!_Connected()) {
    dm->ReadRegsFromCache(U32(n), _indexBuffer, this);
    return;
  }
  const int state = dm->ReadRegsFromCache(U32(n), _indexBuffer, this);
  if (state != CS_PENDING && state != CS_INVALID) return;
  // A request like one already waiting is answered once, with that one.
  if (dm->AddPendingRequest(CDeviceDataManager::MakeRegsRequest(this, U32(n), _indexBuffer)) == 1)
    m_groupReads.append(QByteArray(reinterpret_cast<const char*>(_indexBuffer), n * 4));
  if (state == CS_INVALID) dm->ReadInvalidatedRegsAsync(U32(n), _indexBuffer);
}

void CRegistersDataModel::ReadRegisterNow(CRegister* reg) {
  if (!reg || reg->readAction != READ_ACTION_NONE) return;
  if (IsMemoryMappedRegister(reg)) {
    bool valid = false;
    const U64 addr = GetAddress(reg, &valid);
    const U32 bytes = U32(reg->size / 8);
    if (!valid || bytes == 0 || bytes > 4096) return;
    QByteArray data(int(bytes), 0), states(int(bytes), 3);
    CDeviceDataManager::Instance()->ReadMem(addr, nullptr, bytes, bytes, 0, _ReadFlags(),
                                            reinterpret_cast<U8*>(data.data()), reinterpret_cast<U8*>(states.data()));
    OnDeviceReadMemDone(addr, bytes, nullptr, reinterpret_cast<const U8*>(data.constData()),
                        reinterpret_cast<const U8*>(states.constData()));
    return;
  }
  if (IsSystemRegister(reg)) {
    const QByteArray id = reg->id.toUtf8();
    U64 v = 0;
    bool found = REGCACHE_LookupByName(id.constData(), &v) == REGCACHE_VALID;
    if (!found && _Halted() && _Device()->ReadSysReg(id.constData(), &v) == 0) {
      REGCACHE_StoreByName(id.constData(), v);
      found = true;
    }
    OnDeviceReadSysRegDone(id.constData(), found ? v : ~0ull);
    return;
  }
  ReadGroupRegisters(reg->parent);
}

void CRegistersDataModel::ReadGroupRegisters(CNode* group) {
  if (!GroupReadAllowed(group)) return;
  const I32 n = CollectRegisterIndexes(CollectRegisters(group, false));
  if (n <= 0) return;
  U64 values[1000] = {};
  U8 states[1000];
  memset(states, 0, sizeof states);
  const bool ok = CDeviceDataManager::Instance()->ReadRegs(U32(n), _indexBuffer, values, states) == 0;
  REGCACHE_STATE& rc = REGCACHE_State;
  for (I32 i = 0; i < n; ++i) {
    const U32 idx = _indexBuffer[i];
    if (!ok) states[i] = 1;
    if (!rc.enabled || idx >= rc.regCount || idx >= U32(REGCACHE_MAX_REGS)) continue;
    if (states[i] != 0) {
      rc.status[idx] = 1;
    } else {
      rc.values[idx] = values[i];
      rc.status[idx] = 0;
    }
  }
  OnDeviceReadRegsDone(U32(n), _indexBuffer, values, states);
}

void CRegistersDataModel::OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8*) {
  for (size_t i = 0; i < m_runs.size(); ++i) {
    if (m_runs[i].addr == addr && m_runs[i].bytes == count) {
      m_runs.erase(m_runs.begin() + long(i));
      break;
    }
  }
  if (ViewReady() && CDeviceDataManager::IsSameMemZone(zone, nullptr)) MarkRowsAtAddress(addr, count, data);
  ReleaseWhenAnswered();
}

// Every shown register of plain size whose bytes lie in the answer.
void CRegistersDataModel::MarkRowsAtAddress(U64 addr, U32 size, const U8* data) {
  if (!data || size == 0) return;
  const U64 end = addr + size < addr ? ~0ull : addr + size;
  for (const QModelIndex& i : ExpandedRows(0)) {
    const CRegister* r = RegisterOf(NodeOf(i));
    if (!r || !IsMemoryMappedRegister(r)) continue;
    const U32 bytes = U32(r->size / 8);
    if (!_PlainSize(bytes)) continue;
    bool valid = false;
    const U64 a = GetAddress(r, &valid);
    if (valid && a >= addr && a < end && end - a >= bytes) SetItemStateRecursive(i, ROLE_UPDATE_STATE, 1, true, true);
  }
}

void CRegistersDataModel::OnDeviceReadRegsDone(U32 count, const U32* indexes, const U64*, const U8*) {
  if (indexes && count > 0 && count < 1000)
    m_groupReads.removeOne(QByteArray(reinterpret_cast<const char*>(indexes), int(count * 4)));
  if (ViewReady() && !OtherContextShown()) MarkGroupRowsRead(count, indexes);
  ReleaseWhenAnswered();
}

void CRegistersDataModel::MarkGroupRowsRead(U32 count, const U32* indexes) {
  if (count == 0 || !indexes) return;
  for (const QModelIndex& i : ExpandedRows(2)) {
    if (OtherContextShown()) {
      SetItemStateRecursive(i, ROLE_UPDATE_STATE, 1, false, true);
      continue;
    }
    CNode* g = NodeOf(i);
    if (!g || g->kind != NODE_KIND_CPU_GROUP) continue;
    // The sub-groups' registers are read with their own list.
    QList<U32> list;
    for (const CNode* c : g->children) {
      if (c->kind != NODE_KIND_REGISTER) continue;
      const CRegister* r = static_cast<const CRegister*>(c);
      for (U32 k = 0; k < r->indexCount && k < 8; ++k) list.append(r->indexes[k]);
    }
    if (list.size() != int(count)) continue;
    bool same = true;
    for (U32 k = 0; k < count && same; ++k) same = list[int(k)] == indexes[k];
    if (same) SetItemStateRecursive(i, ROLE_UPDATE_STATE, 1, true, true);
  }
}

// Reads go by id text (such as "0x300"): rows are matched by id as well as
// by name.
void CRegistersDataModel::OnDeviceReadSysRegDone(const char* name, U64) {
  if (!ViewReady() || !name) return;
  const QString n = QString::fromUtf8(name);
  for (const QModelIndex& i : ExpandedRows(2)) {
    const CNode* node = NodeOf(i);
    if (!node || node->kind != NODE_KIND_REGISTER) continue;
    const CRegister* r = static_cast<const CRegister*>(node);
    if (r->name == n || r->id == n) SetItemStateRecursive(i, ROLE_UPDATE_STATE, 1, true, true);
  }
}


U8 CRegistersDataModel::WriteMasked(const QModelIndex& regIndex, U64 value, U64 mask, U32 lsb, U64 current) {
  CNode* node = NodeOf(regIndex);
  if (!node || node->kind != NODE_KIND_REGISTER) return 0;
  CRegister* reg = static_cast<CRegister*>(node);
  if (!CheckWriteConstraint(reg, value, lsb >= 64 ? 0 : (mask & current) >> lsb)) return 0;
  U64 merged = mask & (value << (lsb % 64));
  switch (reg->modifiedWriteValues) {
    case MWV_ONE_TO_CLEAR:
    case MWV_ONE_TO_SET:
    case MWV_ONE_TO_TOGGLE: break;
    case MWV_ZERO_TO_CLEAR:
    case MWV_ZERO_TO_SET:
    case MWV_ZERO_TO_TOGGLE: merged |= ~mask; break;
    default: merged |= current & ~mask; break;
  }
  SetItemStateRecursive(regIndex.parent(), ROLE_UPDATE_STATE, 2, true, true);
  return WriteRegister(reg, merged);
}

