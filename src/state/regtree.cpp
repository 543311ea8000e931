// regtree.cpp: register kinds, addresses and identifiers; values
// from the target-data caches, the selected call frame or the target;
// writes under write constraints; the commands that read and write
// registers and fields of the session's tree by name.
#include <cstring>

#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "device/devjob.h"
#include "expr/datamgr.h"
#include "foundation/app/log.h"
#include "foundation/data/regcache.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "state/regnames.h"
#include "state/regtree.h"
#include "trace/memcache.h"

namespace {

CDevice* _Device() { return CDevice::Instance(); }
// A missing device instance counts as not connected, so callers may ask before any device exists.
bool _Connected() {
  const CDevice* d = _Device();
  return d && d->IsConnected();
}

int _NoTaskContext() { return 0; }

// The CPU root group (NODE_KIND_CPU) does not count: only its groups and sub-groups do.
bool _IsCpuGroup(const CNode* n) {
  return n && (n->kind == NODE_KIND_CPU_GROUP || n->kind == NODE_KIND_CPU_SUBGROUP);
}

// Value of a memory-mapped register in the memory cache: the state and,
// when 0 or 2, the value.
int _MemCacheValue(U64 addr, U32 bytes, U64* value) {
  // Other widths give state 3 and leave *value untouched, so the buffers below never have to hold
  // more than 8 bytes. Callers must look at the state before using the value.
  if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) return 3;
  const char* zone = CDeviceDataManager::GetAccessMemZone(nullptr);
  // An empty zone name and "Default" both become null, so the cache is asked without a named zone.
  if (zone && (!*zone || strcmp(zone, "Default") == 0)) zone = nullptr;
  U8 data[8] = {};
  U8 states[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  const int state = MEMCACHE_Ops.read(zone, addr, bytes, data, states);
  U64 v = 0;
  // The bytes are joined lowest address first: 78 56 34 12 gives 0x12345678.
  for (U32 i = 0; i < bytes; ++i) v |= U64(data[i]) << (8 * i);
  *value = v;
  return state;
}

}  // namespace

// The default hook reports context 0, so until another is installed only the selected call frame
// can make OtherContextShown true.
int (*CRegisterTreeState::TaskContextHook)() = _NoTaskContext;

bool CRegisterTreeState::OtherContextShown() {
  if (TaskContextHook && TaskContextHook() != 0) return true;
  return CCallStack::Instance()->SelectedFrame != 0;
}

// --- kinds, addresses, identifiers -----------------------------------------------------

bool CRegisterTreeState::IsMemoryMappedRegister(const CNode* node) {
  // The answer depends on where the register hangs, not on its own data: directly under a
  // peripheral, or under a cluster with a peripheral somewhere above it. A register not yet linked
  // to a parent is therefore not memory-mapped.
  if (!node || node->kind != NODE_KIND_REGISTER || !node->parent) return false;
  const CNode* p = node->parent;
  if (p->kind == NODE_KIND_PERIPHERAL) return true;
  if (p->kind != NODE_KIND_CLUSTER) return false;
  for (const CNode* a = p->parent; a; a = a->parent)
    if (a->kind == NODE_KIND_PERIPHERAL) return true;
  return false;
}

// The three kinds exclude each other: memory-mapped by position first, then system by a non-empty
// id, and core for the rest. An id on a memory-mapped register does not make it a system register.
bool CRegisterTreeState::IsSystemRegister(const CRegister* reg) {
  return reg && !IsMemoryMappedRegister(reg) && !reg->id.isEmpty();
}

// Null counts as a core register here, while IsSystemRegister answers false for it, so callers
// check for null before they use the pointer.
bool CRegisterTreeState::IsCoreRegister(const CRegister* reg) {
  return !reg || (!IsMemoryMappedRegister(reg) && reg->id.isEmpty());
}

// The address is summed on the way up to the peripheral, which alone sets *valid. With a base of
// 0x40000000, a cluster offset of 0x100 and a register offset of 0x8 the result is 0x40000108.
// When no peripheral is reached the sum may still be nonzero, so *valid decides, not the returned
// number.
U64 CRegisterTreeState::GetAddress(const CNode* node, bool* valid) {
  *valid = false;
  if (!node) return 0;
  switch (node->kind) {
    case NODE_KIND_PERIPHERAL:
      *valid = true;
      return static_cast<const CPeripheral*>(node)->baseAddress;
    case NODE_KIND_CLUSTER: return GetAddress(node->parent, valid) + static_cast<const CCluster*>(node)->addressOffset;
    case NODE_KIND_REGISTER:
      if (!IsMemoryMappedRegister(node)) return 0;
      return GetAddress(node->parent, valid) + static_cast<const CRegister*>(node)->addressOffset;
    // A field has the address of its whole register; its bit position is not added.
    case NODE_KIND_FIELD: return GetAddress(node->parent, valid);
    default: return 0;
  }
}

// Identifiers come from a different source for each kind: the low 32 bits of the address, a hash
// of the system register's id, or the core register number. 0xFFFFFFFF means none.
U32 CRegisterTreeState::GetRegisterId(const CNode* node) {
  if (!node || node->kind != NODE_KIND_REGISTER) return 0xFFFFFFFFu;
  const CRegister* r = static_cast<const CRegister*>(node);
  U32 id = 0xFFFFFFFFu;
  if (IsMemoryMappedRegister(r)) {
    bool valid = false;
    return U32(GetAddress(r, &valid));
  }
  if (!r->id.isEmpty()) return UTIL_HashString(r->id);
  if (r->indexCount == 1) {
    const CORE_STATIC_INFO* s = COREHOST_IsCorePluginOK() ? COREHOST_GetStaticInfo() : nullptr;
    // The index is compared with the plug-in's limit before it is translated; without a plug-in or
    // a translation the sum below serves instead.
    if (s && r->indexes[0] <= s->MaxProbeRegIndex) {
      const I32 core = Core::GetCoreRegOfProbeReg(r->indexes[0]);
      id = core < 0 ? 0xFFFFFFFFu : U32(core);
    }
  }
  if (id != 0xFFFFFFFFu) return id;
  if (r->indexCount == 0) return 0xFFFFFFFFu;
  U32 sum = 0;
  // Weighting by position makes the order of the parts count: indexes 16 and 17 give 100016 +
  // 200017 = 300033, and a single untranslated index 5 gives 100005.
  for (U32 i = 0; i < r->indexCount && i < 8; ++i) sum += r->indexes[i] + (i + 1) * 100000u;
  return sum;
}

// The result follows the order of the children, depth first, and the search stops at registers, so
// fields are never visited. Without recurse only a CPU group or sub-group lists its direct
// registers; a peripheral or cluster then gives an empty list.
QList<CRegister*> CRegisterTreeState::CollectRegisters(CNode* node, bool recurse) {
  QList<CRegister*> out;
  if (!node) return out;
  if (node->kind == NODE_KIND_REGISTER) return {static_cast<CRegister*>(node)};
  if (!recurse && !_IsCpuGroup(node)) return out;
  for (CNode* c : node->children) {
    if (c->kind == NODE_KIND_REGISTER) out.append(static_cast<CRegister*>(c));
    else if (recurse) out += CollectRegisters(c, true);
  }
  return out;
}

CRegister* CRegisterTreeState::RegisterOf(const CNode* node) {
  if (!node) return nullptr;
  if (node->kind == NODE_KIND_REGISTER) return static_cast<CRegister*>(const_cast<CNode*>(node));
  if (node->kind == NODE_KIND_FIELD && node->parent && node->parent->kind == NODE_KIND_REGISTER)
    return static_cast<CRegister*>(node->parent);
  return nullptr;
}

U64 CRegisterTreeState::FieldValue(const CField* field, U64 regValue) {
  // The test keeps the shift below the width of U64, as a larger one is undefined in C++. With
  // mask 0xF0 and lsb 4, register value 0xAB gives 0xA.
  return field->lsb >= 64 ? 0 : (regValue & field->mask) >> field->lsb;
}

// --- values ----------------------------------------------------------------------------

bool CRegisterTreeState::ReadCoreRegisterValue(const CRegister* reg, bool fromCache, U64* value) const {
  *value = 0;
  // A register may be spread over up to 8 core registers, each holding an equal share of its size.
  // One without indexes cannot be read.
  const U32 n = reg->indexCount > 8 ? 8 : reg->indexCount;
  if (n == 0) return false;
  U64 parts[8] = {};
  U8 states[8] = {};
  if (fromCache) {
    const REGCACHE_STATE& rc = REGCACHE_State;
    for (U32 i = 0; i < n; ++i) {
      const U32 idx = reg->indexes[i];
      // Parts the cache cannot supply get state 3, which makes the whole read fail in the loop
      // below.
      if (!rc.enabled || idx >= rc.regCount || idx >= U32(REGCACHE_MAX_REGS)) {
        states[i] = 3;
      } else {
        parts[i] = rc.values[idx];
        states[i] = rc.status[idx];
      }
    }
  } else {
    for (U32 i = 0; i < n; ++i) states[i] = 3;
    if (CDeviceDataManager::Instance()->ReadRegs(n, reg->indexes, parts, states) != 0) return false;
  }
  // Two indexes of a 64-bit register give w = 32, so part 0 fills bits 0 to 31 and part 1 bits 32
  // to 63. n is not zero here, as that case has returned above.
  const U32 w = U32(reg->size / n);
  U64 v = 0;
  for (U32 i = 0; i < n; ++i) {
    // One part in a state other than 0 or 2 fails the read, and *value keeps the 0 set at the
    // start, so no half-assembled value gets out.
    if (states[i] != 0 && states[i] != 2) return false;
    v |= parts[i] << ((i * w) % 64);
  }
  *value = v;
  return true;
}

// Never reaches for the target: values come from the memory cache or the register cache. For
// memory only state 0 counts as read, whereas GetKnownValue also takes state 2.
U8 CRegisterTreeState::GetCachedValue(const CRegister* reg, U64* value) const {
  *value = 0;
  if (IsMemoryMappedRegister(reg)) {
    bool valid = false;
    const U64 addr = GetAddress(reg, &valid);
    if (!valid) return 0;
    return _MemCacheValue(addr, U32(reg->size / 8), value) == 0;
  }
  if (IsSystemRegister(reg)) {
    U64 v = 0;
    if (REGCACHE_LookupByName(reg->id.toUtf8().constData(), &v) != REGCACHE_VALID) return 0;
    *value = v;
    return 1;
  }
  return ReadCoreRegisterValue(reg, true, value);
}

U64 CRegisterTreeState::GetRegisterValue(const CRegister* reg, bool* valid) const {
  *valid = false;
  if (!reg) return 0;
  // With the halted context shown, the caches hold the right values. Otherwise they would show the
  // wrong task's or frame's registers, so the value is taken from the selected frame.
  if (!OtherContextShown()) {
    U64 v = 0;
    *valid = GetCachedValue(reg, &v) != 0;
    return v;
  }
  // Call frames are asked for core registers only; memory-mapped and system registers are reported
  // invalid while another context is shown.
  if (!IsCoreRegister(reg) || reg->indexCount == 0) return 0;
  const CORE_STATIC_INFO* s = COREHOST_IsCorePluginOK() ? COREHOST_GetStaticInfo() : nullptr;
  if (!s || reg->indexes[0] > s->MaxProbeRegIndex) return 0;
  const I32 core = Core::GetCoreRegOfProbeReg(reg->indexes[0]);
  if (core < 0) return 0;
  const CCallStack* cs = CCallStack::Instance();
  // The frame is looked up by core register number, hence the translation from the probe's index
  // above.
  const CCallFrame& f = CCallStack::GetFrame(cs, cs->SelectedFrame, 0);
  U64 v = 0;
  U8 state = 3;
  if (CCallFrame::GetRegValue(f, U32(core), 8, reinterpret_cast<U8*>(&v), &state) < 0) return 0;
  *valid = state == 0;
  return v;
}

U64 CRegisterTreeState::GetKnownValue(const CNode* node, bool* valid) const {
  *valid = false;
  if (!node || node->kind != NODE_KIND_REGISTER) return 0;
  const CRegister* r = static_cast<const CRegister*>(node);
  // The parent decides the route: below a CPU group come core registers, which follow the selected
  // frame, and system registers, which are looked up by id in the register cache whatever frame is
  // shown. Everything else must be memory-mapped.
  if (_IsCpuGroup(r->parent)) {
    if (IsCoreRegister(r)) return GetRegisterValue(r, valid);
    if (IsSystemRegister(r)) {
      U64 v = 0;
      const int s = REGCACHE_LookupByName(r->id.toUtf8().constData(), &v);
      *valid = s == 0 || s == 2;
      return *valid ? v : 0;
    }
    return 0;
  }
  if (IsMemoryMappedRegister(r)) {
    bool ok = false;
    const U64 addr = GetAddress(r, &ok);
    if (!ok) return 0;
    U64 v = 0;
    const int s = _MemCacheValue(addr, U32(r->size / 8), &v);
    *valid = s == 0 || s == 2;
    // The value is handed out only together with *valid; in other states the caller gets 0.
    return *valid ? v : 0;
  }
  return 0;
}

U8 CRegisterTreeState::ReadRegister(CRegister* reg, U64* value) {
  if (!reg) return 0;
  // This comes before the read-action test because a cache look-up does not touch the target and
  // so cannot trigger the action.
  if (!_Connected()) return GetCachedValue(reg, value);
  // Reading such a register would change it on the target, so the read is refused with value 0.
  if (reg->readAction != READ_ACTION_NONE) {
    *value = 0;
    return 0;
  }
  if (IsMemoryMappedRegister(reg)) {
    bool valid = false;
    const U64 addr = GetAddress(reg, &valid);
    if (!valid) return 0;
    // The read goes into a local, so a failed one leaves the caller's *value as it was.
    U64 v = 0;
    const int n = CDeviceDataManager::Instance()->ReadMemValue(addr, U32(reg->size / 8),
                                                               _Device()->GetMemReadFlags(), &v);
    if (n <= 0) return 0;
    *value = v;
    return 1;
  }
  if (IsCoreRegister(reg)) return ReadCoreRegisterValue(reg, false, value) ? 1 : 0;
  const QByteArray id = reg->id.toUtf8();
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  U64 dummy = 0;
  // Where the core service is present it must accept the id first; its value is discarded, and a
  // nonzero result ends the read. Without the service this step is skipped.
  if (core.readSysReg && core.readSysReg(id.constData(), 0, &dummy) != 0) return 0;
  U64 v = 0;
  if (CDeviceDataManager::Instance()->ReadSysReg(id.constData(), &v) != 0) return 0;
  *value = v;
  return 1;
}


// --- writes ----------------------------------------------------------------------------

bool CRegisterTreeState::CheckWriteConstraint(const CRegister* reg, U64 value, U64 current) const {
  const WRITE_CONSTRAINT& c = reg->writeConstraint;
  // Both limits are inclusive, and `current` matters only with writeAsRead set. The default
  // limits, 0 and all ones, let every value pass. With minimum 1 and maximum 4, a 5 is refused
  // with a warning.
  if ((!c.writeAsRead || value == current) && c.minimum <= value && value <= c.maximum) return true;
  LOG_GuiWarning(QStringLiteral("Cannot write register ") + STR_QuoteString(reg->name) + QStringLiteral(": value ") +
                 STR_FormatHexGrouped(value, 0, true, false, false) +
                 QStringLiteral(" does not fulfill write constraint."));
  return false;
}

U8 CRegisterTreeState::WriteRegister(CRegister* reg, U64 value) {
  if (!reg) return 0;
  const U8 written = WriteTargetRegister(reg, value);
  // The signal is sent from this one place, after success only, so listeners hear of core, system
  // and memory writes alike.
  if (written) emit RegisterWritten(reg);
  return written;
}

U8 CRegisterTreeState::WriteTargetRegister(CRegister* reg, U64 value) {
  if (IsMemoryMappedRegister(reg)) {
    bool valid = false;
    const U64 addr = GetAddress(reg, &valid);
    if (!valid) return 0;
    U32 bytes = U32(reg->size / 8);
    // Registers wider than 64 bits are written with the 8 bytes that `value` holds; sizes such as
    // 24 bits (3 bytes) are refused by the next test.
    if (bytes > 8) bytes = 8;
    if (bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) return 0;
    const U32 flags = _Device() ? _Device()->GetMemFlagsAt(addr) : 0;
    return CDeviceDataManager::Instance()->WriteMemValue(addr, bytes, &value, flags) < 0 ? 0 : 1;
  }
  if (!reg->id.isEmpty()) return WriteSystemRegister(reg, value);
  return WriteCoreRegister(reg, value);
}

// The inverse of ReadCoreRegisterValue: the value is cut into equal shares, lowest first. For a
// 64-bit register with two indexes, 0x1122334455667788 becomes 0x55667788 and 0x11223344.
U8 CRegisterTreeState::WriteCoreRegister(CRegister* reg, U64 value) {
  const U32 n = reg->indexCount > 8 ? 8 : reg->indexCount;
  if (n == 0) return 0;
  U64 parts[8] = {};
  const U32 w = U32(reg->size / n);
  for (U32 i = 0; i < n; ++i) {
    const U32 shift = i * w;
    parts[i] = shift >= 64 ? 0 : (value >> shift);
    // A part keeps only its own w bits, or the bits of the higher parts would go along with it.
    // The width test avoids a shift by 64.
    if (n > 1 && w < 64) parts[i] &= (1ull << w) - 1;
  }
  if (_Connected()) {
    if (CDeviceDataManager::Instance()->WriteRegs(n, reg->indexes, parts) != 0) return 0;
  } else {
    // Without a connection the value goes into the register cache, where GetCachedValue finds it
    // again.
    REGCACHE_StoreByIndex(n, reg->indexes, parts);
  }
  return 1;
}

U8 CRegisterTreeState::WriteSystemRegister(CRegister* reg, U64 value) {
  const QByteArray id = reg->id.toUtf8();
  const DEVCORE_SERVICES& core = DEVCORE_Get();
  U64 dummy = 0;
  if (core.readSysReg && core.readSysReg(id.constData(), 0, &dummy) != 0) return 0;
  CDevice* d = _Device();
  if (!d) return 0;
  // The write is queued, not awaited: the 1 returned below means that the job was scheduled, and
  // the result of the write is not known here.
  DEVICE_JOB job{};
  job.JobType = JT_WRITE_SYS_REG;
  job.Param0 = value;
  // The job gets its own copy of the id, because `id` is gone when this method returns. The extra
  // byte holds the terminating zero: a 3-character id takes 4 bytes.
  if (d->AllocJobParam(&job, 0, U32(id.size() + 1)) != 0 || !job.DynParam0) return 0;
  memcpy(job.DynParam0, id.constData(), size_t(id.size()) + 1);
  d->ScheduleJob(&job, 3);
  return 1;
}

// --- the session's tree and its commands --------------------------------------------------

namespace {

const STATE_REG_SERVICES* _services = nullptr;

}  // namespace

// Only the pointer is kept, so the caller's structure must stay alive until another one or null is
// set.
void STATE_SetRegServices(const STATE_REG_SERVICES* services) { _services = services; }
const STATE_REG_SERVICES* STATE_GetRegServices() { return _services; }

CRegisterTreeState* CRegisterTreeState::Session() {
  // Made at the first call and never deleted here, so pointers to the tree stay good until the
  // process ends.
  static CRegisterTreeState* tree = new CRegisterTreeState();
  return tree;
}

bool CRegisterTreeState::LoadProjectFiles() {
  QStringList files;
  if (!_services || !_services->projectSvdFiles || !_services->projectSvdFiles(&files)) return false;
  // The lists are compared in order, so a mere reordering loads again too. An unchanged list costs
  // only the comparison, which lets every command call this first.
  if (files != m_files) LoadSvdFiles(files);
  return true;
}

QAddrRanges CRegisterTreeState::AddrRanges(const QString& name) const {
  QAddrRanges out;
  CNode* n = FindNodeByName(name, Qt::CaseInsensitive);
  if (!n) return out;
  for (const CRegister* r : CollectRegisters(n, true)) {
    if (!IsMemoryMappedRegister(r)) continue;
    bool valid = false;
    const U64 addr = GetAddress(r, &valid);
    U64 size = r->size / 8;
    // A range that would run past the top of the address space gets size 0 but stays in the list:
    // at 0xFFFFFFFFFFFFFFFE with 4 bytes the sum wraps to 2.
    if (size == 0 || addr + size < addr) size = 0;
    out.append(CAddrRange(addr, size));
  }
  return out;
}

ELF_SYM_LOC CRegisterTreeState::Location(const QString& name) const {
  ELF_SYM_LOC loc;
  // The zeroed location has count 0, which is what a name that finds nothing returns.
  memset(&loc, 0, sizeof loc);
  const CRegister* r = FindRegister(name, Qt::CaseInsensitive);
  if (r && r->indexes[0] != 0xFFFFFFFFu) {
    const CORE_STATIC_INFO* s = COREHOST_IsCorePluginOK() ? COREHOST_GetStaticInfo() : nullptr;
    loc.count = 1;
    loc.pieces[0].kind = LOC_REG;
    // Without a core plug-in the size falls back to 4 bytes.
    loc.pieces[0].size = s ? s->RegSize : 4;
    loc.pieces[0].reg = I32(GetRegisterId(r));
    return loc;
  }
  QAddrRanges ranges = AddrRanges(name);
  if (ranges.isEmpty()) return loc;
  UTIL_MergeAddressRanges(ranges, 0);
  loc.count = 1;
  loc.pieces[0].kind = LOC_ADDR;
  // Only the first range is reported, so for a group or peripheral with several separate ranges
  // this is not its full extent; AddrRanges gives them all.
  loc.pieces[0].address = ranges.first().start;
  loc.pieces[0].size = ranges.first().size;
  return loc;
}

CRegister* STATE_FindRegister(const QString& name) {
  CRegisterTreeState* tree = CRegisterTreeState::Session();
  tree->LoadProjectFiles();
  return tree->FindRegister(name.trimmed(), Qt::CaseInsensitive);
}

bool STATE_HasRegister(const QString& name) {
  REG_CORE_NAME t;
  return STATE_FindRegister(name) || REGNAMES_Find(name, 0, &t);
}

int STATE_ReadRegister(const QString& name, U64* value) {
  // A register of the tree takes precedence, and when its read fails the failure is returned: the
  // core name table is consulted only for names the tree lacks.
  if (CRegister* r = STATE_FindRegister(name)) return CRegisterTreeState::Session()->ReadRegister(r, value);
  REG_CORE_NAME t;
  return REGNAMES_Find(name, 0, &t) ? REGNAMES_Read(t, value) : 0;
}

int STATE_WriteRegister(const QString& name, U64 value) {
  if (CRegister* r = STATE_FindRegister(name)) return CRegisterTreeState::Session()->WriteRegister(r, value);
  REG_CORE_NAME t;
  return REGNAMES_Find(name, 0, &t) ? REGNAMES_Write(t, value) : 0;
}

QAddrRanges STATE_RegisterAddrRanges(const QString& name) {
  CRegisterTreeState* tree = CRegisterTreeState::Session();
  tree->LoadProjectFiles();
  return tree->AddrRanges(name);
}

CField* STATE_FindField(const QString& name) {
  CRegisterTreeState* tree = CRegisterTreeState::Session();
  tree->LoadProjectFiles();
  CNode* n = tree->FindNodeByName(name.trimmed(), Qt::CaseInsensitive);
  // A name may also find a group or register; these give null, so a field returned here has a
  // register that can be read.
  if (!n || n->kind != NODE_KIND_FIELD || !CRegisterTreeState::RegisterOf(n)) return nullptr;
  return static_cast<CField*>(n);
}

int STATE_ReadField(const QString& name, U64* value) {
  CField* f = STATE_FindField(name);
  U64 v = 0;
  // The whole register is read and the field cut out of it, so a field of a register with a read
  // action fails while connected. *value is set only on success.
  if (!f || !CRegisterTreeState::Session()->ReadRegister(CRegisterTreeState::RegisterOf(f), &v)) return 0;
  *value = CRegisterTreeState::FieldValue(f, v);
  return 1;
}
