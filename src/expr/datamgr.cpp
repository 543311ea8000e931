// datamgr.cpp: the target-data cache (see the header).
#include "expr/datamgr.h"

#include <cstring>
#include <vector>

#include "foundation/app/log.h"
#include "foundation/app/appvars.h"
#include "foundation/data/regcache.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "trace/memcache.h"

// Answers reads of target memory, registers and values at symbol locations from a memory and a
// register cache, and turns to the device through _services when those cannot answer. Synchronous
// reads go straight to the device on a miss. Asynchronous ones put a request in m_pending and post
// a read job; the device's done or failed event later updates the cache, and
// _AnswerPendingRequests tries the waiting requests against it again. Posted writes and changes of
// the execution state mark cached data invalid. Reads that deliver data call _CheckExecState
// before they look at the cache.
static const DATAMGR_DEVICE_SERVICES* _services = nullptr;

// The table is kept by pointer, not copied, so it must stay alive while it is set. With a null
// table _Connected is false and reads are answered from the caches alone.
void DATAMGR_SetServices(const DATAMGR_DEVICE_SERVICES* services) { _services = services; }
const DATAMGR_DEVICE_SERVICES* DATAMGR_GetServices() { return _services; }

/* ---- device facts through the table ---------------------------------------------- */

static bool _Connected() { return _services && _services->isConnected && _services->isConnected(); }
static bool _Halted() { return _services && _services->isHalted && _services->isHalted(); }
static bool _BigEndian() { return _services && _services->isBigEndian && _services->isBigEndian(); }
static bool _CanAccess(U32 flags) {
  if (_services && _services->canAccessMemory) return _services->canAccessMemory(flags);
  return _Connected();
}
// Turns the register number of a data location into the index that the register cache and the
// device's register calls use. A negative result means there is no such index, and callers test
// for it before they touch the cache arrays.
static int _ProbeIndex(U32 reg) {
  if (!_services || !_services->probeRegIndex) return -1;
  return _services->probeRegIndex(reg);
}
static int _ReadMemDirect(U64 addr, const char* zone, U32 count, U32 chunk, U32 width, U32 flags, U8* data,
                          U8* states) {
  if (!_services || !_services->readMemDirect) return -1;
  return _services->readMemDirect(addr, zone, count, chunk, width, flags, data, states);
}
static int _PostReadMem(U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio) {
  if (!_services || !_services->scheduleReadMem || count == 0) return -1;
  return _services->scheduleReadMem(addr, count, chunk, width, flags, zone, prio);
}
// The key a read job's answer is matched to its post by: the same for the
// default zone however it is named.
static const char* _CacheZone(const char* zone);
// The key is 8 bytes of address, 4 of count, then the zone text. A null, empty or "Default" zone
// adds nothing, so those three give the same 12-byte key.
static QByteArray _MemReadKey(U64 addr, U32 count, const char* zone) {
  QByteArray key;
  key.append((const char*)&addr, 8);
  key.append((const char*)&count, 4);
  if (const char* z = _CacheZone(zone)) key.append(z);
  return key;
}
// The raw index array is the key, so an answer matches its post only with the same registers in
// the same order.
static QByteArray _RegsReadKey(U32 count, const U32* indexes) {
  return indexes && count ? QByteArray((const char*)indexes, (int)(count * 4)) : QByteArray();
}
// A device without a counter gives 0 at each post and at each answer, so the comparison of post
// and answer in _AnswerIsCurrent then finds no change.
static U64 _ExecGeneration() {
  return _services && _services->execGeneration ? _services->execGeneration() : 0;
}
static U32 _AccessWidth() { return (U32)(APPVAR_Get(VAR_ACCESS_WIDTH) & 0xFF); }

// Reverses values of 2, 4 or 8 bytes in place, so 11 22 33 44 becomes 44 33 22 11. Other lengths
// are left as they are, which lets callers pass odd-sized blocks without a test of their own.
static void _Swap(U8* b, U32 n) {
  if (n != 2 && n != 4 && n != 8) return;
  for (U32 i = 0; i < n / 2; i++) {
    U8 t = b[i];
    b[i] = b[n - 1 - i];
    b[n - 1 - i] = t;
  }
}

/* ---- locations ------------------------------------------------------------------- */

void DATAMGR_ZeroFill(ELF_SYM_LOC& loc) {
  ELF_SYM_LOC z;
  // Clears the padding bytes too. MakeSymDataRequest stores the raw bytes of the location and
  // AddPendingRequest compares them, so leftover padding would make two equal requests look
  // different.
  memset(&z, 0, sizeof z);
  z.count = loc.count;
  for (int i = 0; i < 2; i++) {
    const ELF_LOC_PIECE& s = loc.pieces[i];
    ELF_LOC_PIECE& d = z.pieces[i];
    d.kind = s.kind;
    d.address = s.address;
    d.size = s.size;
    d.reg = s.reg;
    d.offset = s.offset;
    d.value = s.value;
    d.innerKind = s.innerKind;
    d.innerAddress = s.innerAddress;
    d.innerReg = s.innerReg;
    d.innerOffset = s.innerOffset;
  }
  // A byte copy carries the zeroed padding over, which a struct assignment does not promise to do.
  memcpy(&loc, &z, sizeof z);
}

ELF_SYM_LOC DATAMGR_ZeroLocation() {
  ELF_SYM_LOC z;
  memset(&z, 0, sizeof z);
  return z;
}

ELF_SYM_LOC DATAMGR_ConstLocation(U64 value) {
  ELF_SYM_LOC l = DATAMGR_ZeroLocation();
  l.count = 1;
  l.pieces[0].kind = LOC_CONST;
  l.pieces[0].value = value;
  return l;
}

// The piece's size stays 0 here; _FixLength later sets it to the length of the access.
ELF_SYM_LOC DATAMGR_MemLocation(U64 address) {
  ELF_SYM_LOC l = DATAMGR_ZeroLocation();
  l.count = 1;
  l.pieces[0].kind = LOC_ADDR;
  l.pieces[0].address = address;
  return l;
}

// Clamps the count to 0 through 2, so loops over the pieces stay inside the two-element array even
// for a count of -1 or 3.
static int _PieceCount(const ELF_SYM_LOC& loc) { return loc.count < 0 ? 0 : loc.count > 2 ? 2 : loc.count; }
static bool _IsConst(const ELF_LOC_PIECE& p) { return p.kind == LOC_CONST; }
static bool _IsMem(const ELF_LOC_PIECE& p) {
  switch (p.kind) {
    case 2: case 3: case 6: case 10: case 11: case 12: case 15: case 16: return true;
    default: return false;
  }
}
static bool _IsReg(const ELF_LOC_PIECE& p) { return p.kind == LOC_REG || p.kind == LOC_REG_OFFSET; }
static bool _Evaluated(const ELF_SYM_LOC& loc) { return _PieceCount(loc) > 0 && ELFAPI_IsFrameIndependentLocation(loc); }
static bool _ConstLocation(const ELF_SYM_LOC& loc) {
  return _PieceCount(loc) > 0 && _IsConst(loc.pieces[0]) && !ELFAPI_IsMixedLocation(loc);
}
// Pieces in visiting order: first to last, or last to first for a
// big-endian program.
static std::vector<int> _PieceOrder(const ELF_SYM_LOC& loc) {
  std::vector<int> order;
  int n = _PieceCount(loc);
  // This is the byte order of the loaded program, which decides the order of pieces. The order of
  // bytes inside a piece goes by the device instead, through _BigEndian and _Swap.
  bool reverse = ELF_GetByteOrder() == 1;
  for (int i = 0; i < n; i++) order.push_back(reverse ? n - 1 - i : i);
  return order;
}
// A single piece takes the whole access length whatever size it came with. With zeroSizeToo the
// first of two pieces does so as well when its size is 0. Without this a piece of size 0 would end
// the loops over pieces before a byte is moved. It changes loc, which is why the callers take
// their location by value.
static void _FixLength(ELF_SYM_LOC& loc, U32 length, bool zeroSizeToo) {
  if (_PieceCount(loc) == 1 || (zeroSizeToo && _PieceCount(loc) > 0 && loc.pieces[0].size == 0))
    loc.pieces[0].size = length;
}

/* ---- listener -------------------------------------------------------------------- */

CDeviceDataListener::~CDeviceDataListener() {
  // m_pending holds plain listener pointers, so a listener has to leave the list before its memory
  // goes away.
  CDeviceDataManager::Instance()->RemovePendingRequests(this);
}

/* ---- singleton and zones ---------------------------------------------------------- */

CDeviceDataManager* CDeviceDataManager::Instance() {
  // The manager is created on first use and not deleted here, so listeners destroyed during
  // program exit can still reach it from their destructors.
  static CDeviceDataManager* manager = [] {
    CDeviceDataManager* m = new CDeviceDataManager();
    m->m_pending.clear();
    return m;
  }();
  return manager;
}

// An explicit zone name wins. Otherwise a running target uses the zone set in the application
// variable, and null stands for the default zone. The choice depends on the run state, so the same
// null argument can give different zones before and after a halt.
const char* CDeviceDataManager::GetAccessMemZone(const char* zone) {
  if (zone && *zone) return zone;
  if (_Connected() && !_Halted()) {
    // The returned pointer refers to this static buffer and holds only until a later call refills
    // it. IsSameMemZone copies both results for that reason.
    static QByteArray running;
    running = APPVAR_GetText(VAR_MEM_ZONE_RUNNING).toUtf8();
    if (!running.isEmpty() && running != "Default") return running.constData();
  }
  return nullptr;
}

bool CDeviceDataManager::IsSameMemZone(const char* a, const char* b) {
  // Both names are resolved first, so while the target runs a null zone is compared as the zone
  // set for running. An empty result and "Default" count as equal in either position.
  QByteArray za(GetAccessMemZone(a)), zb(GetAccessMemZone(b));
  if (za.isEmpty()) return zb.isEmpty() || zb == "Default";
  if (zb.isEmpty()) return za == "Default";
  return za == zb;
}

// The cache keeps "Default" and the default zone as one store.
static const char* _CacheZone(const char* zone) {
  if (!zone || !*zone || strcmp(zone, "Default") == 0) return nullptr;
  return zone;
}

/* ---- direct access ---------------------------------------------------------------- */

static bool _Bypass(U32 flags) {
  // Offline the cache is the sole source, so not even the bypass flag skips it. When connected, a
  // running target skips it at any time and a halted one only on request.
  if (!_Connected()) return false;
  if (flags & DATAMGR_FLAG_BYPASS_CACHE) return true;
  return !_Halted();
}

// Returns the number of bytes delivered or a value of 0 or below from the device. The cache is
// used for a halted or disconnected target; a miss while connected reads the whole range directly,
// not just the bytes that are absent.
int CDeviceDataManager::ReadMem(U64 addr, const char* zone, U32 count, U32 chunk, U8 width, U32 flags, U8* data,
                                U8* states) {
  _CheckExecState();
  if (!data || count == 0) return -1;
  bool bypass = _Bypass(flags);
  zone = GetAccessMemZone(zone);
  if (!bypass) {
    std::vector<U8> tmp;
    U8* st = states;
    if (!st) {
      // The cache read reports a state per byte, so a temporary array takes them when the caller
      // passes none.
      tmp.assign(count, CS_INVALID);
      st = tmp.data();
    }
    I32 state = MEMCACHE_Ops.read(_CacheZone(zone), addr, count, data, st);
    // States below 2 are final. The full count is returned even if some bytes are marked failed,
    // and offline even if they were not read before, so a caller who needs to tell them apart must
    // pass states.
    if (state < 2 || !_Connected()) return (int)count;
  }
  _AwaitPostedWrites();
  int n = _ReadMemDirect(addr, zone, count, chunk, width, flags, data, states);
  // Bytes read while the target runs are not kept, since they may change at any moment.
  if (!bypass && n > 0) MEMCACHE_Ops.write(_CacheZone(zone), addr, (U32)n, data, states);
  return n;
}

// Returns the size on a cache hit and the device's byte count on a direct read. 0 means nothing
// was delivered: an unsupported size, a cached failure, bytes unknown while offline or a refused
// access. A negative result means the read could not be made, for instance with a null value on a
// cache miss.
int CDeviceDataManager::ReadMemValue(U64 addr, U32 size, U32 flags, void* value) {
  _CheckExecState();
  if (size != 1 && size != 2 && size != 4 && size != 8) return 0;
  bool bypass = _Bypass(flags);
  const char* zone = GetAccessMemZone(nullptr);
  if (!bypass) {
    U64 v = 0;
    I32 state = MEMCACHE_Ops.readValue(_CacheZone(zone), addr, size, &v);
    // Only valid bytes answer; a cached failure, or bytes never read while
    // offline, give 0 (nothing delivered).
    if (state == CS_VALID) {
      if (value) memcpy(value, &v, size);
      return (int)size;
    }
    if (state == CS_FAILED || !_Connected()) return 0;
  }
  if (!value) return -1;
  if (_services && _services->validateMemAccess && _services->validateMemAccess(false, addr, size, 0, flags) != 0)
    return 0;
  if (!_services || !_services->readMemSimple) return -1;
  _AwaitPostedWrites();
  U8 buf[8] = {};
  U8 st[8];
  int n;
  // The halt is done here, around the read, so the flag is taken out of the flags handed on. The
  // target is resumed whether or not the read succeeded.
  if ((flags & DATAMGR_FLAG_HALT) && !_Halted()) {
    if (_services->haltBeforeMemIO) _services->haltBeforeMemIO();
    n = _services->readMemSimple(addr, size, 0, flags & ~(U32)DATAMGR_FLAG_HALT, zone, buf, st);
    if (_services->resumeAfterMemIO) _services->resumeAfterMemIO();
  } else {
    n = _services->readMemSimple(addr, size, 0, flags, zone, buf, st);
  }
  if (n <= 0) return n;
  // The swap comes before both the copy and the cache store, so a later cache hit gives the caller
  // the same number as this direct read.
  if (_BigEndian()) _Swap(buf, size);
  memcpy(value, buf, size);
  if (!bypass) MEMCACHE_Ops.writeValue(_CacheZone(zone), addr, size, buf);
  return n;
}

// The cache answers only if the combined state of the whole set is CS_VALID. One register that is
// invalid, failed or outside the cache sends the complete set to the device. Returns 0 or -1.
int CDeviceDataManager::ReadRegs(U32 count, const U32* indexes, U64* values, U8* states) {
  _CheckExecState();
  if (!indexes || !values) return -1;
  REGCACHE_STATE& rc = REGCACHE_State;
  if (rc.enabled && count > 0) {
    I32 group = CS_VALID;
    // The cached values go to temporaries first, so the caller's arrays are not filled with a mix
    // of usable and stale values when the set turns out incomplete.
    std::vector<U64> v(count);
    std::vector<U8> s(count);
    for (U32 i = 0; i < count; i++) {
      if (indexes[i] < rc.regCount && indexes[i] < (U32)REGCACHE_MAX_REGS) {
        v[i] = rc.values[indexes[i]];
        s[i] = rc.status[indexes[i]];
      } else {
        v[i] = 0;
        s[i] = CS_FAILED;
      }
      group = MEMCACHE_CombineStates(group, s[i]);
    }
    if (group == CS_VALID) {
      memcpy(values, v.data(), count * sizeof(U64));
      if (states) memcpy(states, s.data(), count);
      return 0;
    }
  }
  _AwaitPostedWrites();
  if (!_services || !_services->readRegs || _services->readRegs(count, indexes, values, states) != 0) {
    // The direct read reports failure for the set as a whole; the mark is put on the first state
    // alone.
    if (states && count) states[0] = 1;
    return -1;
  }
  REGCACHE_StoreByIndex(count, indexes, values);
  return 0;
}

int CDeviceDataManager::ReadSysReg(const char* name, U64* value) {
  _CheckExecState();
  if (!name || !value) return -1;
  U64 v = 0;
  // The cache by name is asked first in either run state, but a miss goes to the device only while
  // the target is halted.
  if (REGCACHE_LookupByName(name, &v) == REGCACHE_VALID) {
    *value = v;
    return 0;
  }
  if (!_Halted() || !_services || !_services->readSysReg) return -1;
  if (_services->readSysReg(name, &v) != 0) return -1;
  REGCACHE_StoreByName(name, v);
  *value = v;
  return 0;
}

// Connected, the bytes are posted to the device and the cached range is invalidated, so a later
// read fetches what the target really holds. Offline, the cached image itself is changed.
int CDeviceDataManager::WriteMem(U64 addr, U32 count, const U8* data, I8 width, U32 flags, const char* zone) {
  zone = GetAccessMemZone(zone);
  if (_Connected()) {
    if (!data || count == 0 || !_services || !_services->scheduleWriteMem) return -1;
    const int r = _services->scheduleWriteMem(addr, count, data, width, flags, zone);
    if (r == 0) _WriteMemPosted(addr, count, zone);
    return r;
  }
  if (!data || count == 0) return 0;
  return MEMCACHE_Ops.write(_CacheZone(zone), addr, count, data, nullptr);
}

int CDeviceDataManager::WriteMemValue(U64 addr, U32 size, const void* value, U32 flags) {
  if ((size != 1 && size != 2 && size != 4 && size != 8) || !value) return -1;
  const char* zone = GetAccessMemZone(nullptr);
  // Offline the value enters the cache in the caller's byte order, the same order in which
  // ReadMemValue stores what it read and swapped.
  if (!_Connected()) return MEMCACHE_Ops.writeValue(_CacheZone(zone), addr, size, value) == 0 ? 0 : -1;
  // The caller's value stays as it was: the target's order goes into a copy.
  U8 copy[8];
  memcpy(copy, value, size);
  if (_BigEndian()) _Swap(copy, size);
  if (!_services || !_services->scheduleWriteMem) return -1;
  if (_services->scheduleWriteMem(addr, size, copy, 0, flags, zone) != 0) return -1;
  _WriteMemPosted(addr, size, zone);
  return 0;
}

// Sends the blocks as one job: their data end to end in one buffer, and a flat list with a start
// and an end address for each. A block of 16 bytes at 0x1000 adds 0x1000 and 0x1010. The order of
// both lists must match, as nothing else ties data to its range.
void CDeviceDataManager::WriteMemBlocks(const QMemBlocks& blocks, U32 chunk, U32 flags, const QString& zone) {
  if (blocks.isEmpty() || !_services || !_services->scheduleWriteMemMultiple) return;
  U64 total = 0;
  for (const CMemBlock& b : blocks) total += (U64)b.data.size();
  // The job takes its total as 32 bits, so a larger sum is turned away before the cast below could
  // cut it.
  if (total > 0xFFFFFFFFull) return;
  std::vector<U64> ranges;
  QByteArray buffer;
  buffer.reserve((qsizetype)total);
  bool virt = APPVAR_Get(VAR_DOWNLOAD_ADDR) != 0;
  for (const CMemBlock& b : blocks) {
    U64 start = virt ? b.virtAddress : b.address;
    U64 n = (U64)b.data.size();
    // A block that would run past the top of the address space gets the highest address as its end
    // instead of a small wrapped one.
    U64 end = start + n < start ? ~0ull : start + n;
    ranges.push_back(start);
    ranges.push_back(end);
    buffer.append(b.data);
  }
  QByteArray z = zone.toUtf8();
  // zz may point into z, which therefore has to live until the last use of the zone below.
  const char* zz = z.isEmpty() ? GetAccessMemZone(nullptr) : z.constData();
  if (_services->scheduleWriteMemMultiple((U32)blocks.size(), ranges.data(), (U32)total,
                                          (const U8*)buffer.constData(), chunk, flags, zz) != 0)
    return;
  for (size_t i = 0; i + 1 < ranges.size(); i += 2) _WriteMemPosted(ranges[i], ranges[i + 1] - ranges[i], zz);
}

int CDeviceDataManager::WriteRegs(U32 count, const U32* indexes, const U64* values) {
  if (count == 0 || !indexes || !values || !_Connected() || !_services || !_services->scheduleWriteRegs) return -1;
  if (_services->scheduleWriteRegs(count, indexes, values) != 0) return -1;
  // An index too large for an int becomes -1, for which _WriteRegPosted leaves the cache alone but
  // still notes that a write is queued.
  for (U32 i = 0; i < count; i++) _WriteRegPosted(indexes[i] > 0x7FFFFFFFu ? -1 : (int)indexes[i]);
  return 0;
}

/* ---- values along data locations -------------------------------------------------- */

int CDeviceDataManager::_GetConstSymData(const ELF_SYM_LOC& loc, U32 length, void* value,
                                         CDeviceDataListener* listener) {
  // A constant needs neither device nor cache: 0 means it was delivered and 1 tells the caller to
  // go on with the other sources.
  if (!_ConstLocation(loc)) return 1;
  U64 v = loc.pieces[0].value;
  if (value) memcpy(value, &v, length < 8 ? length : 8);
  // Read answers for symbol data reach the listener through OnDeviceWriteSymDataDone, despite its
  // name. Here it is called directly, before the read call returns.
  if (listener) listener->OnDeviceWriteSymDataDone(loc, length, nullptr, v);
  return 0;
}

// Returns the cache state. While connected, a state of 2 or more returns silently, so the caller
// can post a read and let the listener wait. Offline nothing more would arrive, so the listener
// gets a failure at once and value is set to 0.
int CDeviceDataManager::_GetCachedSymData(const ELF_SYM_LOC& loc, U32 length, const char* zone, void* value,
                                          CDeviceDataListener* listener) {
  _CheckExecState();
  if (length == 0 || length > 8) return 1;
  if (_GetConstSymData(loc, length, value, listener) == 0) return 0;
  U8 buf[8] = {};
  int state = _ReadSymDataFromCache(loc, length, zone, buf);
  if (_Connected() && state >= 2) return state;
  U64 v = 0;
  if (state == CS_VALID) memcpy(&v, buf, 8);
  if (value) memcpy(value, &v, length);
  if (listener) {
    if (state == CS_VALID)
      listener->OnDeviceWriteSymDataDone(loc, length, zone, v);
    else
      listener->OnDeviceWriteSymDataFailed(loc, length, zone);
  }
  return state;
}

int CDeviceDataManager::_ReadSymDataFromCache(ELF_SYM_LOC loc, U32 length, const char* zone, U8* value) {
  if (_PieceCount(loc) == 0) return 1;
  _FixLength(loc, length, true);
  int group = CS_INVALID;
  bool first = true;
  U32 offset = 0;
  // For an 8-byte value in two 4-byte pieces, piece 0 fills bytes 0 to 3 and piece 1 bytes 4 to 7.
  // A big-endian program visits piece 1 first, so it fills bytes 0 to 3.
  for (int i : _PieceOrder(loc)) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    if (p.size > 8) {
      LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::_ReadSymDataFromCache: data location pieces of size > 8 bytes are not yet supported."));
      return 1;
    }
    // The last piece is cut to what is still wanted: pieces of 4 and 4 bytes with a length of 6
    // give 4 and then 2.
    U32 n = (U32)p.size < length - offset ? (U32)p.size : length - offset;
    if (n < 1) break;
    U64 v = 0;
    int state;
    if (_Evaluated(loc) && ELFAPI_IsMemoryLocation(loc)) {
      // The whole piece is looked up even if fewer bytes are copied. A size other than 1, 2, 4 or
      // 8 counts as invalid, which sends a connected caller to the target.
      U32 sz = (U32)p.size;
      if (sz == 1 || sz == 2 || sz == 4 || sz == 8)
        state = MEMCACHE_Ops.readValue(_CacheZone(zone), p.address, sz, &v);
      else
        state = CS_INVALID;
    } else {
      bool regLoc = _IsReg(loc.pieces[0]) && !(_PieceCount(loc) == 2 && ELFAPI_IsMixedLocation(loc)) && _Evaluated(loc);
      if (!regLoc) {
        LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::_ReadSymDataFromCache: data location piece could not be evaluated."));
        return 1;
      }
      // With a nonzero task context the registers are asked of frame0Reg; the register cache is
      // not consulted.
      if (_services && _services->taskContext && _services->taskContext() != 0) {
        state = (_services->frame0Reg && _services->frame0Reg((U32)p.reg, &v) == 0) ? CS_VALID : CS_INVALID;
      } else {
        int idx = _ProbeIndex((U32)p.reg);
        REGCACHE_STATE& rc = REGCACHE_State;
        if (rc.enabled && idx >= 0 && (U32)idx < rc.regCount && idx < REGCACHE_MAX_REGS) {
          v = rc.values[idx];
          state = rc.status[idx];
        } else {
          state = CS_INVALID;
        }
      }
    }
    memcpy(value + offset, &v, n);
    offset += n;
    // The first state is taken as it is, because combining it with the starting CS_INVALID would
    // affect the result for the whole value.
    group = first ? state : MEMCACHE_CombineStates(group, state);
    first = false;
  }
  return group;
}

// Reads one piece and returns 0 for success or 1 for failure. The output is zeroed before the
// source is asked, so a failed memory or register read leaves zeros rather than old bytes.
int CDeviceDataManager::_ReadSymDataPieceFromTarget(const ELF_LOC_PIECE& piece, U32 length, const char* zone,
                                                    U8* value) {
  if (length == 0) return 1;
  if (_IsReg(piece) && (piece.reg == ELF_REG_UNDEFINED || piece.reg == ELF_REG_SAME_VALUE)) return 1;
  if (!_IsReg(piece) && piece.kind != LOC_CONST && piece.kind != LOC_ADDR && piece.kind != LOC_ADDR_OFFSET) return 1;
  U8 local[8];
  U8* out = value ? value : local;
  // Without a caller's buffer the result goes into the 8 local bytes, so the output length is
  // capped to fit them.
  U32 outLen = value ? length : (length < 8 ? length : 8);
  memset(out, 0, outLen);
  if (piece.kind == LOC_CONST) {
    U64 v = piece.value;
    memcpy(out, &v, outLen < 8 ? outLen : 8);
    return 0;
  }
  if (piece.kind == LOC_ADDR || piece.kind == LOC_ADDR_OFFSET) {
    static U8 shared[5000];
    std::vector<U8> big;
    U8* st = shared;
    // Per-byte states need as much room as the data: up to 5000 bytes use the static buffer,
    // longer reads a vector.
    if (length > sizeof shared) {
      big.resize(length);
      st = big.data();
    }
    std::vector<U8> data(length);
    _AwaitPostedWrites();
    int n = _ReadMemDirect(piece.address, zone, length, 0, _AccessWidth(), 0, data.data(), st);
    // A short read counts as a failure of the whole piece, and none of its bytes are passed on.
    if (n < (int)length) {
      memset(out, 0, outLen);
      return 1;
    }
    if (_BigEndian()) _Swap(data.data(), length);
    memcpy(out, data.data(), outLen);
    return 0;
  }
  int idx = _ProbeIndex((U32)piece.reg);
  if (idx < 0) return 1;
  REGCACHE_STATE& rc = REGCACHE_State;
  U64 v = 0;
  bool inCache = rc.enabled && (U32)idx < rc.regCount && idx < REGCACHE_MAX_REGS;
  // A valid cached register saves the device call. Any other state, even failed, leads to a fresh
  // read, whose value is then stored for later callers.
  if (inCache && rc.status[idx] == CS_VALID) {
    v = rc.values[idx];
  } else {
    U32 i = (U32)idx;
    U8 st = 0;
    _AwaitPostedWrites();
    if (!_services || !_services->readRegs || _services->readRegs(1, &i, &v, &st) != 0 || st != 0) return 1;
    if (inCache) {
      rc.values[idx] = v;
      rc.status[idx] = CS_VALID;
    }
  }
  memcpy(out, &v, outLen < 8 ? outLen : 8);
  return 0;
}

int CDeviceDataManager::_ReadSymDataFromTarget(ELF_SYM_LOC loc, U32 length, const char* zone, U8* value) {
  int n = _PieceCount(loc);
  if (n == 0) return 1;
  // A single piece is read with the requested length, so its own size does not matter here.
  if (n == 1) return _ReadSymDataPieceFromTarget(loc.pieces[0], length, zone, value);
  int result = 0;
  U32 offset = 0;
  for (int i : _PieceOrder(loc)) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    if (p.size > 8) {
      LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::_ReadSymDataFromTarget: data location pieces of size > 8 bytes are not yet supported."));
      return 1;
    }
    U32 k = (U32)p.size < length - offset ? (U32)p.size : length - offset;
    if (k < 1) break;
    U8 v[8] = {};
    int r = _ReadSymDataPieceFromTarget(p, k, zone, v);
    memcpy(value + offset, v, k);
    offset += k;
    // The worst result is kept and the loop goes on, so the remaining pieces are still read after
    // one has failed.
    if (r > result) result = r;
  }
  return result;
}

// Stores the result of a direct read, splitting value in the same piece order in which it was put
// together. A nonzero failed marks the pieces CS_FAILED, and that applies to both even if just one
// could not be read.
void CDeviceDataManager::_UpdateCache(int failed, ELF_SYM_LOC loc, U32 length, const char* zone, const U8* value) {
  if (_PieceCount(loc) == 1) loc.pieces[0].size = length;
  if (!_Evaluated(loc)) {
    LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::_UpdateCache: not all data location parts have been evaluated"));
    return;
  }
  U32 offset = 0;
  for (int i : _PieceOrder(loc)) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    if (p.size > 8) {
      LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::_UpdateCache: data location pieces of size > 8 bytes are not yet supported."));
      return;
    }
    U32 n = (U32)p.size < length - offset ? (U32)p.size : length - offset;
    if (n < 1) return;
    if (_IsMem(p)) {
      if (failed)
        MEMCACHE_Ops.setStates(_CacheZone(zone), p.address, n, CS_FAILED);
      else if (n == 2 || n == 4 || n == 8)
        MEMCACHE_Ops.writeValue(_CacheZone(zone), p.address, n, value + offset);
      else
        MEMCACHE_Ops.write(_CacheZone(zone), p.address, n, value + offset, nullptr);
    } else if (_IsReg(p)) {
      int idx = _ProbeIndex((U32)p.reg);
      REGCACHE_STATE& rc = REGCACHE_State;
      if (rc.enabled && idx >= 0 && (U32)idx < rc.regCount && idx < REGCACHE_MAX_REGS) {
        if (failed) {
          rc.status[idx] = CS_FAILED;
        } else {
          // A piece narrower than 8 bytes is widened with zeros before it is stored in the 64-bit
          // cache slot.
          U64 v = 0;
          memcpy(&v, value + offset, n);
          rc.values[idx] = v;
          rc.status[idx] = CS_VALID;
        }
      }
    }
    offset += n;
  }
}

void CDeviceDataManager::_InvalidateCache(ELF_SYM_LOC loc, U32 length, const char* zone) {
  // A single piece covers the requested length, as it does in _UpdateCache. The pieces are then
  // taken in plain order, since no value bytes have to be lined up with them.
  if (_PieceCount(loc) == 1) loc.pieces[0].size = length;
  if (!_Evaluated(loc)) {
    LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::_InvalidateCache: not all data location parts have been evaluated"));
    return;
  }
  for (int i = 0; i < _PieceCount(loc); i++) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    if (_IsMem(p)) {
      MEMCACHE_Ops.setStates(_CacheZone(zone), p.address, (U32)p.size, CS_INVALID);
    } else if (_IsReg(p)) {
      int idx = _ProbeIndex((U32)p.reg);
      REGCACHE_STATE& rc = REGCACHE_State;
      if (rc.enabled && idx >= 0 && (U32)idx < rc.regCount && idx < REGCACHE_MAX_REGS) rc.status[idx] = CS_INVALID;
    }
  }
}

// Constants come first, then the cache, then the target. Offline the cache has the last word. A
// halted target is read when the cache has no valid value, even after a cached failure. Returns 0
// or -1; after a failed direct read the value is still filled, with zeros for what could not be
// read.
int CDeviceDataManager::ReadSymData(ELF_SYM_LOC loc, U32 length, const char* zone, void* value) {
  _CheckExecState();
  if (length == 0 || length > 8) return -1;
  zone = GetAccessMemZone(zone);
  if (_ConstLocation(loc)) {
    U64 v = loc.pieces[0].value;
    if (value) memcpy(value, &v, length);
    return 0;
  }
  if (!_Connected()) return _GetCachedSymData(loc, length, zone, value, nullptr) == 0 ? 0 : -1;
  if (_Halted()) {
    if (_GetCachedSymData(loc, length, zone, value, nullptr) == 0) return 0;
  } else {
    // While the target runs, cached memory cannot be relied on and is invalidated before the read.
    // Register locations go on to the direct read, and locations that are neither kind are
    // refused.
    if (ELFAPI_IsMemoryLocation(loc))
      _InvalidateCache(loc, length, zone);
    else if (!ELFAPI_IsRegisterLocation(loc))
      return -1;
  }
  U8 buf[8] = {};
  int r = _ReadSymDataFromTarget(loc, length, zone, buf);
  _UpdateCache(r, loc, length, zone, buf);
  if (value) memcpy(value, buf, length);
  return r == 0 ? 0 : -1;
}

// Posts each piece as a job of its own. A failure at the second piece returns -1 with the first
// one already queued, so -1 does not mean that the target is unchanged.
int CDeviceDataManager::WriteSymDataAsync(ELF_SYM_LOC loc, U32 length, const char* zone, U32 flags,
                                          const U8* value) {
  if (length == 0 || length > 8 || !value) return -1;
  zone = GetAccessMemZone(zone);
  _FixLength(loc, length, true);
  if (!_Evaluated(loc)) {
    LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::WriteSymDataAsync: not all data location parts have been evaluated"));
    return -1;
  }
  // The target's byte order goes into a copy; the caller's value stays.
  U8 copy[8] = {};
  memcpy(copy, value, length);
  U32 offset = 0;
  for (int i : _PieceOrder(loc)) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    if (p.size > 8) return -1;
    U32 n = (U32)p.size < length - offset ? (U32)p.size : length - offset;
    if (n < 1) break;
    if (_IsMem(p)) {
      // Only the bytes of this piece are swapped; the order of the pieces themselves is settled by
      // _PieceOrder.
      if (_BigEndian()) _Swap(copy + offset, n);
      if (!_services || !_services->scheduleWriteMem) return -1;
      if (_services->scheduleWriteMem(p.address, n, copy + offset, (int)_AccessWidth(), flags, zone) != 0) return -1;
      _WriteMemPosted(p.address, n, zone);
    } else if (_IsReg(p)) {
      U64 v = 0;
      memcpy(&v, copy + offset, n);
      int idx = _ProbeIndex((U32)p.reg);
      if (idx < 0 || !_services || !_services->scheduleWriteRegs) return -1;
      U32 i32 = (U32)idx;
      if (_services->scheduleWriteRegs(1, &i32, &v) != 0) return -1;
      _WriteRegPosted(idx);
    } else {
      return -1;
    }
    offset += n;
  }
  // Pieces that do not cover the value count as a failure: two 2-byte pieces and a length of 8
  // reach offset 4 and give -1, although both were posted.
  return offset == length ? 0 : -1;
}

/* ---- asynchronous requests -------------------------------------------------------- */

static bool _Final(int state) { return state < 2 || !_Connected(); }

// The payload is 8 bytes of address, 4 of count and the zone text, the layout that
// _MemRequestFields takes apart. It also serves as the identity of the request when
// AddPendingRequest looks for duplicates.
DATA_REQUEST CDeviceDataManager::MakeMemRequest(CDeviceDataListener* l, U64 addr, U32 count, const char* zone) {
  DATA_REQUEST r;
  r.kind = DATA_REQUEST_MEM;
  r.listener = l;
  r.data.append((const char*)&addr, 8);
  r.data.append((const char*)&count, 4);
  if (zone) r.data.append(zone);
  return r;
}

DATA_REQUEST CDeviceDataManager::MakeRegsRequest(CDeviceDataListener* l, U32 count, const U32* indexes) {
  DATA_REQUEST r;
  r.kind = DATA_REQUEST_REGS;
  r.listener = l;
  // The count is stored in one byte, so a request covers at most 255 registers. Three registers
  // give 1 + 4 * 3 = 13 bytes, the size that _AnswerRequest checks.
  U8 n = (U8)(count > 255 ? 255 : count);
  r.data.append((char)n);
  r.data.append((const char*)indexes, 4 * n);
  return r;
}

DATA_REQUEST CDeviceDataManager::MakeSysRegRequest(CDeviceDataListener* l, const char* name) {
  DATA_REQUEST r;
  r.kind = DATA_REQUEST_SYS_REG;
  r.listener = l;
  if (name) r.data.append(name);
  return r;
}

DATA_REQUEST CDeviceDataManager::MakeSymDataRequest(CDeviceDataListener* l, const ELF_SYM_LOC& loc, U32 length,
                                                   const char* zone) {
  DATA_REQUEST r;
  r.kind = DATA_REQUEST_SYM_DATA;
  r.listener = l;
  ELF_SYM_LOC z = loc;
  // The copy is normalized before its raw bytes become part of the payload, so equal locations
  // give equal requests.
  DATAMGR_ZeroFill(z);
  r.data.append((const char*)&length, 4);
  r.data.append((const char*)&z, sizeof z);
  if (zone) r.data.append(zone);
  return r;
}

static QByteArray _ZoneOf(const QByteArray& data, int from) { return data.mid(from); }

// The address, count and zone a memory request carries; false when its data
// is too short to hold them.
static bool _MemRequestFields(const QByteArray& data, U64* addr, U32* count, QByteArray* zone) {
  if (data.size() < 12) return false;
  char head[12];
  for (int i = 0; i < 12; i++) head[i] = data.at(i);
  memcpy(addr, head, 8);
  memcpy(count, head + 8, 4);
  *zone = _ZoneOf(data, 12);
  return true;
}

// Returns the combined state of the range and calls the listener only when that is final or the
// target is disconnected. The zone is used as given; ReadMemAsync resolves it before it goes into
// a request, so a replay asks for the same store.
int CDeviceDataManager::ReadMemFromCache(U64 addr, U32 count, const char* zone, CDeviceDataListener* listener) {
  _CheckExecState();
  if (count == 0) return 1;
  std::vector<U8> data(count, 0), states(count, CS_INVALID);
  int state = MEMCACHE_Ops.read(_CacheZone(zone), addr, count, data.data(), states.data());
  if (_Final(state) && listener) listener->OnDeviceReadMemDone(addr, count, zone, data.data(), states.data());
  return state;
}

int CDeviceDataManager::ReadRegsFromCache(U32 count, const U32* indexes, CDeviceDataListener* listener) {
  _CheckExecState();
  if (count == 0) return 1;
  REGCACHE_STATE& rc = REGCACHE_State;
  if (!rc.enabled || !indexes) {
    // Without a usable cache the request is finished with null arrays instead of being left to
    // wait, so listeners have to accept null values and states.
    if (listener) listener->OnDeviceReadRegsDone(count, indexes, nullptr, nullptr);
    return 1;
  }
  std::vector<U64> v(count);
  std::vector<U8> s(count);
  int group = CS_VALID;
  for (U32 i = 0; i < count; i++) {
    U32 idx = indexes[i];
    if (idx < rc.regCount && idx < (U32)REGCACHE_MAX_REGS) {
      v[i] = rc.values[idx];
      s[i] = rc.status[idx];
    } else {
      v[i] = 0;
      s[i] = CS_FAILED;
    }
    // The first state starts the group and the others are combined into it. A register outside the
    // cache counts as failed.
    group = i == 0 ? s[i] : MEMCACHE_CombineStates(group, s[i]);
  }
  if (_Final(group) && listener) listener->OnDeviceReadRegsDone(count, indexes, v.data(), s.data());
  return group;
}

int CDeviceDataManager::ReadSysRegFromCache(const char* name, CDeviceDataListener* listener) {
  _CheckExecState();
  U64 v = 0;
  int state = REGCACHE_LookupByName(name, &v);
  if (state != REGCACHE_VALID) v = 0;
  // While connected, a state above 1 keeps the listener waiting. In the other cases it is called,
  // with 0 if no valid value is cached.
  if (!(state > 1 && _Connected()) && listener) listener->OnDeviceReadSysRegDone(name, v);
  return state;
}

// A result of 2 means the listener will be called later. 0 and 1 can come from the cache, with the
// listener already called, but 1 is also returned without a call for bad arguments or refused
// access.
int CDeviceDataManager::ReadMemAsync(CDeviceDataListener* listener, U64 addr, U32 count, const char* zone, U32 chunk,
                                     U8 width, U32 flags, int prio) {
  _CheckExecState();
  if (!listener || count == 0) return 1;
  zone = GetAccessMemZone(zone);
  if (!_Connected()) return ReadMemFromCache(addr, count, zone, listener);
  int state;
  if (!_Halted() || (flags & DATAMGR_FLAG_BYPASS_CACHE)) {
    // Old bytes are dropped first, so the posting step below finds the complete range invalid and
    // reads it anew.
    MEMCACHE_Ops.setStates(_CacheZone(zone), addr, count, CS_INVALID);
    state = CS_INVALID;
  } else {
    state = ReadMemFromCache(addr, count, zone, listener);
    if (state < 2) return state;
  }
  if (!_CanAccess(flags)) return 1;
  // The request has to be listed before the read is posted: if the post is refused,
  // _AnswerPendingRequests must find it to report the failure. If the bytes are already pending,
  // nothing is posted and the answer to the earlier read serves this request too.
  AddPendingRequest(MakeMemRequest(listener, addr, count, zone));
  if (state == CS_INVALID && ReadInvalidatedMemAsync(addr, count, zone, chunk, width, flags, prio) > 0) {
    // A refused post left failed bytes: the waiting requests are answered now.
    _AnswerPendingRequests(DATA_REQUEST_MEM);
    _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
    return CS_FAILED;
  }
  return 2;
}

// Posts reads for the invalid stretches of the range and leaves valid, pending and failed bytes
// alone. Returns how many posts the device refused, so 0 also covers the case where there was
// nothing to read.
int CDeviceDataManager::ReadInvalidatedMemAsync(U64 addr, U32 count, const char* zone, U32 chunk, U8 width, U32 flags,
                                                int prio) {
  // A window's read-ahead asks while the halt flag still stands: a read
  // posted behind a queued resume would run with the target running.
  if (!_CanAccess(flags)) return 0;
  const char* cz = _CacheZone(zone);
  U64 end = addr + count;
  U64 cur = addr;
  int gaps = 0, refused = 0;
  auto post = [&](U64 a, U64 n) {
    // Pending is set before the post, so the same bytes are not asked for twice while the job is
    // under way.
    MEMCACHE_Ops.setStates(cz, a, (U32)n, CS_PENDING);
    if (_PostReadMem(a, (U32)n, chunk, width, flags, zone, prio) != 0) {
      // Nothing will answer a refused post: mark its bytes failed.
      MEMCACHE_Ops.setStates(cz, a, (U32)n, CS_FAILED);
      refused++;
    } else {
      _ReadPosted(DATA_REQUEST_MEM, _MemReadKey(a, (U32)n, zone), chunk, width, flags, prio);
    }
  };
  while (cur < end) {
    U64 found = ~0ull;
    if (MEMCACHE_Ops.findState(cz, cur, (U32)(end - cur), CS_INVALID, &found) != 0 || found == ~0ull) break;
    // Up to five separate gaps get a read each. A sixth ends the search with one read over the
    // complete range, including the parts already posted.
    if (gaps == 5) {
      post(addr, count);
      break;
    }
    U64 gapEnd = ~0ull;
    U64 after = found + 1;
    if (after < end) {
      // The gap runs to the next valid byte. Only if there is none does a pending byte end it,
      // then a failed one, and finally the end of the range.
      const int order[3] = {CS_VALID, CS_PENDING, CS_FAILED};
      for (int s : order) {
        U64 f = ~0ull;
        if (MEMCACHE_Ops.findState(cz, after, (U32)(end - after), s, &f) == 0 && f != ~0ull) {
          gapEnd = f;
          break;
        }
      }
    }
    if (gapEnd == ~0ull) gapEnd = end;
    U64 start = found;
    U64 len = gapEnd - start;
    // A gap with the size of a machine value is moved down to an aligned start. A gap of 4 at
    // 0x1002 becomes 6 bytes from 0x1000. A gap of 2 at 0x1001 would become 3 bytes, so its end
    // moves up by one and 4 bytes are read. The read can thus reach past the requested range.
    if ((len == 2 || len == 4 || len == 8) && start % len != 0) {
      U64 aligned = start - start % len;
      U64 newLen = gapEnd - aligned;
      if (newLen % 2) gapEnd++;
      start = aligned;
    }
    post(start, gapEnd - start);
    gaps++;
    cur = gapEnd;
  }
  return refused;
}

void CDeviceDataManager::ForgetMem(U64 addr, U32 count, const char* zone) {
  if (count) MEMCACHE_Ops.setStates(_CacheZone(GetAccessMemZone(zone)), addr, count, CS_INVALID);
}

// Posts one job for the registers that still need reading and returns their number, or 0 if none
// do. -1 means more registers were asked for than exist, -2 that the device refused the job.
int CDeviceDataManager::ReadInvalidatedRegsAsync(U32 count, const U32* indexes) {
  REGCACHE_STATE& rc = REGCACHE_State;
  if (rc.enabled && count > rc.regCount) return -1;
  std::vector<U32> selected;
  for (U32 i = 0; i < count; i++) {
    U32 idx = indexes[i];
    bool inRange = rc.enabled && idx < rc.regCount && idx < (U32)REGCACHE_MAX_REGS;
    // Registers outside the cache have no state to consult and are posted on each call. Those
    // inside become pending, so a second call does not post them again.
    if (!inRange || rc.status[idx] == CS_INVALID) {
      selected.push_back(idx);
      if (inRange) rc.status[idx] = CS_PENDING;
    }
  }
  if (selected.empty()) return 0;
  if (!_services || !_services->scheduleReadRegs ||
      _services->scheduleReadRegs((U32)selected.size(), selected.data()) != 0) {
    // A refused post: the registers are failed until the next invalidation.
    for (U32 idx : selected)
      if (rc.enabled && idx < rc.regCount && idx < (U32)REGCACHE_MAX_REGS) rc.status[idx] = CS_FAILED;
    return -2;
  }
  // The record is keyed by the selected registers, not the requested ones, because the selected
  // list is what the job carries.
  _ReadPosted(DATA_REQUEST_REGS, _RegsReadKey((U32)selected.size(), selected.data()), 0, 0, 0, 0);
  return (int)selected.size();
}

// Posts reads for the invalid parts of both pieces, with registers collected into one job. Returns
// 0 if the posts were accepted, 1 if at least one was refused and -1 if the location cannot be
// read this way.
int CDeviceDataManager::ReadInvalidatedSymDataAsync(ELF_SYM_LOC loc, U32 length, const char* zone, U32 flags) {
  _FixLength(loc, length, true);
  if (!_Evaluated(loc)) return -1;
  std::vector<U32> regs;
  int refused = 0;
  for (int i = 0; i < _PieceCount(loc); i++) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    if (_IsMem(p)) {
      refused += ReadInvalidatedMemAsync(p.address, (U32)p.size, zone, 0, (U8)_AccessWidth(), flags, 3);
    } else if (_IsReg(p)) {
      regs.push_back((U32)_ProbeIndex((U32)p.reg));
    } else if (!_IsConst(p)) {
      LOG_GuiFileOnly(QStringLiteral("CDeviceDataManager::ReadInvalidatedSymDataAsync: unsupported data piece encountered"));
      return -1;
    }
  }
  // Only a refused job counts here, because that is the case that leaves failed registers for
  // waiting requests to be told about.
  if (!regs.empty() && ReadInvalidatedRegsAsync((U32)regs.size(), regs.data()) == -2) refused++;
  return refused > 0 ? 1 : 0;
}

// Works like ReadMemAsync for a value at a location, with the same results: 2 for a later answer,
// lower values for a finished call. The value itself reaches the caller only through the listener.
// A running target is asked for memory locations alone.
int CDeviceDataManager::ReadSymDataAsync(CDeviceDataListener* listener, const ELF_SYM_LOC& loc, U32 length, U32 flags,
                                         const char* zone) {
  _CheckExecState();
  if (length == 0 || length > 8 || !listener) return 1;
  if (!_Evaluated(loc)) return 1;
  zone = GetAccessMemZone(zone);
  if (_GetConstSymData(loc, length, nullptr, listener) == 0) return 0;
  int state;
  if (!_Connected()) return _GetCachedSymData(loc, length, zone, nullptr, listener);
  if (_Halted()) {
    state = _GetCachedSymData(loc, length, zone, nullptr, listener);
    if (state < 2) return state;
  } else {
    if (!ELFAPI_IsMemoryLocation(loc)) return 1;
    state = CS_INVALID;
  }
  if (!_CanAccess(flags) && ELFAPI_IsMemoryLocation(loc)) return 1;
  AddPendingRequest(MakeSymDataRequest(listener, loc, length, zone));
  if (state == CS_INVALID) {
    // The whole location is marked invalid, so a piece that was still valid is read again together
    // with the other.
    _InvalidateCache(loc, length, zone);
    if (ReadInvalidatedSymDataAsync(loc, length, zone, flags) > 0) {
      _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
      return CS_FAILED;
    }
  }
  return 2;
}

// Keeps one entry per listener, kind and payload and returns 0 for a repeat, so a window that asks
// twice while waiting is answered once.
int CDeviceDataManager::AddPendingRequest(const DATA_REQUEST& request) {
  for (const DATA_REQUEST& r : m_pending)
    if (r.listener == request.listener && r.kind == request.kind && r.data == request.data) return 0;
  m_pending.append(request);
  return 1;
}

static bool _SymRequestParts(const QByteArray& d, U32* length, ELF_SYM_LOC* loc, QByteArray* zone) {
  if ((size_t)d.size() < 4 + sizeof(ELF_SYM_LOC)) return false;
  memcpy(length, d.constData(), 4);
  memcpy(loc, d.constData() + 4, sizeof(ELF_SYM_LOC));
  *zone = d.mid(4 + (int)sizeof(ELF_SYM_LOC));
  return true;
}

// Replays the request through the same cache reads that serve new calls, and these call the
// listener. True means the request is finished and can go; false keeps it waiting for a later
// answer.
bool CDeviceDataManager::_AnswerRequest(const DATA_REQUEST& r) {
  int state = CS_INVALID;
  switch (r.kind) {
    case DATA_REQUEST_MEM: {
      U64 addr;
      U32 count;
      QByteArray zone;
      if (!_MemRequestFields(r.data, &addr, &count, &zone)) return false;
      state = ReadMemFromCache(addr, count, zone.isEmpty() ? nullptr : zone.constData(), r.listener);
      break;
    }
    case DATA_REQUEST_REGS: {
      if (r.data.isEmpty()) return false;
      // The cast matters for counts above 127, which would come out negative from a signed char.
      U8 n = (U8)r.data[0];
      if (r.data.size() != 4 * n + 1) return false;
      std::vector<U32> idx(n);
      memcpy(idx.data(), r.data.constData() + 1, 4 * n);
      state = ReadRegsFromCache(n, idx.data(), r.listener);
      break;
    }
    case DATA_REQUEST_SYS_REG:
      state = ReadSysRegFromCache(r.data.constData(), r.listener);
      break;
    case DATA_REQUEST_SYM_DATA: {
      U32 length;
      ELF_SYM_LOC loc;
      QByteArray zone;
      if (!_SymRequestParts(r.data, &length, &loc, &zone)) return false;
      state = _GetCachedSymData(loc, length, zone.isEmpty() ? nullptr : zone.constData(), nullptr, r.listener);
      break;
    }
    default:
      return false;
  }
  return state < 2 || !_Connected();
}

void CDeviceDataManager::_AnswerPendingRequests(U32 kind) {
  // Answers may add or drop requests: walk a snapshot, then merge.
  QList<DATA_REQUEST> snapshot = m_pending;
  m_pending.clear();
  QList<DATA_REQUEST> remain;
  for (const DATA_REQUEST& r : snapshot) {
    // Requests entered for the manager itself are dropped here without an answer.
    if (r.listener == this) continue;
    if (r.kind == kind) {
      if (!_AnswerRequest(r)) remain.append(r);
    } else {
      remain.append(r);
    }
  }
  // Requests added while answering stay after the remaining ones.
  remain.append(m_pending);
  m_pending = remain;
}

// Besides dropping the listener's requests, this sets the memory and registers they covered back
// to invalid. Data left pending would otherwise keep a later read from posting a job of its own.
void CDeviceDataManager::RemovePendingRequests(CDeviceDataListener* listener) {
  QList<DATA_REQUEST> keep;
  for (const DATA_REQUEST& r : m_pending) {
    if (r.listener != listener) {
      keep.append(r);
      continue;
    }
    U64 addr;
    U32 count;
    QByteArray zone;
    if (r.kind == DATA_REQUEST_MEM && _MemRequestFields(r.data, &addr, &count, &zone)) {
      MEMCACHE_Ops.setStates(_CacheZone(zone.isEmpty() ? nullptr : zone.constData()), addr, count, CS_INVALID);
    } else if (r.kind == DATA_REQUEST_SYM_DATA) {
      U32 length;
      ELF_SYM_LOC loc;
      QByteArray zone;
      if (_SymRequestParts(r.data, &length, &loc, &zone))
        _InvalidateCache(loc, length, zone.isEmpty() ? nullptr : zone.constData());
    } else if (r.kind == DATA_REQUEST_REGS && !r.data.isEmpty() && r.data.size() == 4 * (U8)r.data[0] + 1) {
      REGCACHE_STATE& rc = REGCACHE_State;
      for (int i = 0; i < (U8)r.data[0]; i++) {
        U32 idx;
        memcpy(&idx, r.data.constData() + 1 + 4 * i, 4);
        if (rc.enabled && idx < rc.regCount && idx < (U32)REGCACHE_MAX_REGS) rc.status[idx] = CS_INVALID;
      }
    }
  }
  m_pending = keep;
}

/* ---- the debugger's own writes ------------------------------------------------------ */

// The device reports a write done only later, on the GUI thread: until then
// the cache would answer with what the target held before the write.
void CDeviceDataManager::_WriteMemPosted(U64 addr, U64 count, const char* zone) {
  m_writesPosted = true;
  const char* cz = _CacheZone(zone);
  while (count > 0) {
    // The cache takes a 32-bit count, so a long range is marked in steps of at most 0x80000000
    // bytes: 0x140000000 bytes take two full steps and one of 0x40000000.
    const U32 n = count > 0x80000000ull ? 0x80000000u : (U32)count;
    MEMCACHE_Ops.setStates(cz, addr, n, CS_INVALID);
    count -= n;
    // Stops at the top of the address space, so that the marking does not go on from address 0.
    if (addr + n < addr) break;
    addr += n;
  }
}

void CDeviceDataManager::_WriteRegPosted(int probeIndex) {
  m_writesPosted = true;
  REGCACHE_STATE& rc = REGCACHE_State;
  if (rc.enabled && probeIndex >= 0 && (U32)probeIndex < rc.regCount && probeIndex < REGCACHE_MAX_REGS)
    rc.status[probeIndex] = CS_INVALID;
}

// The device carries out its jobs in order, but a direct read goes to the
// probe at once: it waits for the posted writes, so it reads what they wrote.
void CDeviceDataManager::_AwaitPostedWrites() {
  if (!m_writesPosted) return;
  // Cleared before the wait, so a write posted in the meantime sets the flag again and the next
  // direct read waits for it.
  m_writesPosted = false;
  if (_services && _services->waitForWrites) _services->waitForWrites();
}

// The events invalidate too, but they reach the GUI thread only when its
// event loop turns; the device's count tells of a change at once. A connect
// is left to its event, which starts the caches afresh (until then the
// image kept while disconnected answers, as it did before the connect).
void CDeviceDataManager::_CheckExecState() {
  if (!_services || !_services->execGeneration) return;
  const bool connected = _Connected();
  // Offline the last seen generation is kept, as there is no current one to compare with.
  const U64 generation = connected ? _services->execGeneration() : m_seenGeneration;
  const bool halted = connected && _Halted();
  // The generation catches a step that starts and ends halted: going from 7 to 8 invalidates the
  // caches although the halt flag looks the same. Both this check and the previous one must have
  // seen a connection.
  const bool changed = connected && m_seenConnected && (generation != m_seenGeneration || halted != m_seenHalted);
  m_seenConnected = connected;
  m_seenGeneration = generation;
  m_seenHalted = halted;
  if (changed) InvalidateAll();
}

/* ---- events ------------------------------------------------------------------------ */

void CDeviceDataManager::InvalidateAll() {
  // Cached data alone is affected. Waiting requests and the records of posted reads stay, so a
  // read that is still under way can be matched to its post when it is answered.
  MEMCACHE_Ops.invalidateAll();
  if (REGCACHE_State.enabled) REGCACHE_Invalidate();
}

// Goes further than InvalidateAll: waiting requests are dropped without a call to their listeners,
// and the records of posted reads and writes are forgotten.
void CDeviceDataManager::ResetAll() {
  InvalidateAll();
  m_pending.clear();
  m_postedReads.clear();
  m_writesPosted = false;
}

void CDeviceDataManager::_ReadPosted(U32 kind, const QByteArray& key, U32 chunk, U8 width, U32 flags, int prio) {
  // Jobs the device drops answer nothing: the oldest records go first.
  if (m_postedReads.size() >= 1024) m_postedReads.removeFirst();
  POSTED_READ r;
  r.kind = kind;
  r.key = key;
  // The generation at the time of the post is what a late answer is compared with when the device
  // does not tell the state the job ended in.
  r.generation = _ExecGeneration();
  r.chunk = chunk;
  r.width = width;
  r.flags = flags;
  r.prio = prio;
  m_postedReads.append(r);
}

// The device carries out a read job at some time after its post. When the
// target ran or changed its state in between, the job may have read before
// the change. Where the device tells the state the job ended in, that
// decides: a job posted for an earlier halt and dropped unanswered (a run
// purges the reads queued before it) leaves its record behind, and the
// answer to a later read of the same range is that later read's, not the
// dropped one's. Its record is the one taken; without the device's word,
// the oldest record and the generation of its post decide. A read posted
// by someone else is taken as it comes.
bool CDeviceDataManager::_AnswerIsCurrent(U32 kind, const QByteArray& key, POSTED_READ* posted) {
  const U64 ended =
      _services && _services->answeredGeneration ? _services->answeredGeneration() : ~0ull;
  int found = -1;
  // Suppose one range was posted in generations 5 and 7 and the first job was dropped. An answer
  // that ended in 7 takes the second record, while without that information the first would be
  // taken. If no record has the ended generation, the oldest match is used up, but the ended
  // generation still decides.
  for (int i = 0; i < m_postedReads.size(); i++) {
    const POSTED_READ& r = m_postedReads[i];
    if (r.kind != kind || r.key != key) continue;
    if (found < 0) found = i;
    if (ended == ~0ull) break;
    if (r.generation == ended) {
      found = i;
      break;
    }
  }
  if (found < 0) return true;
  *posted = m_postedReads.takeAt(found);
  return (ended != ~0ull ? ended : posted->generation) == _ExecGeneration();
}

void CDeviceDataManager::OnDeviceConnectDone(int) { ResetAll(); }
void CDeviceDataManager::OnDeviceDisconnectDone() { ResetAll(); }
void CDeviceDataManager::OnDeviceResetExecStateDone() { ResetAll(); }
void CDeviceDataManager::OnDeviceEndianessChanged(int, int) { ResetAll(); }
// This and the events below keep m_pending, so requests made before a run or a halt can still be
// answered by a later read. The four events above clear it.
void CDeviceDataManager::OnDeviceResumeDone(int) { InvalidateAll(); }
void CDeviceDataManager::OnDeviceHaltDone(U64, int) { InvalidateAll(); }
void CDeviceDataManager::OnDeviceResetDone(U64, int) { InvalidateAll(); }
void CDeviceDataManager::OnDeviceStepped(U64) { InvalidateAll(); }
void CDeviceDataManager::OnDeviceEvalBPCondition(U64) { InvalidateAll(); }
void CDeviceDataManager::OnDeviceWriteAccess(bool) { InvalidateAll(); }

// A read answered after the target ran since its post is not kept: what is
// still wanted of its range is read again (the waiting requests are
// answered by that read).
void CDeviceDataManager::_ReadAgain(U64 addr, U32 count, const char* zone, const POSTED_READ& posted) {
  // The new read uses the chunk, width, flags and priority of the original post. It covers just
  // the bytes that are still invalid, so data fetched in the meantime is kept.
  if (_Connected()) ReadInvalidatedMemAsync(addr, count, zone, posted.chunk, posted.width, posted.flags, posted.prio);
  _AnswerPendingRequests(DATA_REQUEST_MEM);
  _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data,
                                             const U8* states) {
  _CheckExecState();
  POSTED_READ posted;
  // The record is looked up with the zone as the device reports it, before GetAccessMemZone can
  // replace a null zone. It is also taken off the list when the target is disconnected by now.
  const bool current = _AnswerIsCurrent(DATA_REQUEST_MEM, _MemReadKey(addr, count, zone), &posted);
  if (!_Connected()) return;
  if (!current) {
    _ReadAgain(addr, count, zone, posted);
    return;
  }
  zone = GetAccessMemZone(zone);
  // The bytes go into the cache first, since the waiting requests are answered from there. Symbol
  // data is tried as well, because its pieces may lie in this range.
  if (data && count) MEMCACHE_Ops.write(_CacheZone(zone), addr, count, data, states);
  _AnswerPendingRequests(DATA_REQUEST_MEM);
  _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadMemFailed(U64 addr, U32 count, const char* zone) {
  _CheckExecState();
  POSTED_READ posted;
  const bool current = _AnswerIsCurrent(DATA_REQUEST_MEM, _MemReadKey(addr, count, zone), &posted);
  if (!_Connected()) return;
  if (!current) {
    _ReadAgain(addr, count, zone, posted);
    return;
  }
  zone = GetAccessMemZone(zone);
  // The address is logged with two hex digits per byte of its width, so the default of 4 bytes
  // gives 8 digits.
  U32 w = _services && _services->addrWidth ? _services->addrWidth() : 4;
  LOG_GuiFileOnly(QStringLiteral("Target memory readout of ") + QString::number(count) + QStringLiteral(" bytes @ ") +
                  STR_FormatHexGrouped(addr, (int)(2 * w), true, false, false) +
                  QStringLiteral(" failed or not possible."));
  // Failed is a final state, so requests for these bytes are answered now instead of waiting, and
  // they are not read again until something invalidates them.
  MEMCACHE_Ops.setStates(_CacheZone(zone), addr, count, CS_FAILED);
  _AnswerPendingRequests(DATA_REQUEST_MEM);
  _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
}

// Registers read before the target last ran are read again.
bool CDeviceDataManager::_RegsReadAgain(U32 count, const U32* indexes) {
  POSTED_READ posted;
  // False means the answer can be used and the caller goes on to store it. True means it was out
  // of date and has been dealt with here; a new read is posted only while the target is halted.
  if (_AnswerIsCurrent(DATA_REQUEST_REGS, _RegsReadKey(count, indexes), &posted)) return false;
  if (_Connected() && _Halted() && indexes) ReadInvalidatedRegsAsync(count, indexes);
  _AnswerPendingRequests(DATA_REQUEST_REGS);
  _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
  return true;
}

void CDeviceDataManager::OnDeviceReadRegsDone(U32 count, const U32* indexes, const U64* values, const U8* states) {
  _CheckExecState();
  if (_RegsReadAgain(count, indexes)) return;
  // Register values that arrive while the target runs are out of date already. They are not
  // stored, and the requests stay in the list.
  if (_Connected() && !_Halted()) return;
  REGCACHE_STATE& rc = REGCACHE_State;
  for (U32 i = 0; indexes && i < count; i++) {
    U32 idx = indexes[i];
    if (!rc.enabled || idx >= rc.regCount || idx >= (U32)REGCACHE_MAX_REGS) continue;
    // A nonzero state marks just this register as failed; the others in the same answer are still
    // stored.
    if (states && states[i] != 0) {
      rc.status[idx] = CS_FAILED;
    } else if (values) {
      rc.values[idx] = values[i];
      rc.status[idx] = CS_VALID;
    }
  }
  _AnswerPendingRequests(DATA_REQUEST_REGS);
  _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadRegsFailed(U32 count, const U32* indexes) {
  _CheckExecState();
  if (_RegsReadAgain(count, indexes)) return;
  if (_Connected() && !_Halted()) return;
  REGCACHE_STATE& rc = REGCACHE_State;
  // The device names no single culprit, so the whole set is marked failed and its requests can
  // finish.
  for (U32 i = 0; indexes && i < count; i++)
    if (rc.enabled && indexes[i] < rc.regCount && indexes[i] < (U32)REGCACHE_MAX_REGS) rc.status[indexes[i]] = CS_FAILED;
  _AnswerPendingRequests(DATA_REQUEST_REGS);
  _AnswerPendingRequests(DATA_REQUEST_SYM_DATA);
}

void CDeviceDataManager::OnDeviceReadSysRegDone(const char* name, U64 value) {
  _CheckExecState();
  // System register reads have no posted record to compare generations with, so the run state
  // alone decides whether the value is kept.
  if (_Connected() && !_Halted()) return;
  REGCACHE_StoreByName(name, value);
  _AnswerPendingRequests(DATA_REQUEST_SYS_REG);
}

// A failed system register is recorded as failed (state 1), so that its
// requests are answered instead of waiting for a reset.
void CDeviceDataManager::OnDeviceReadSysRegFailed(const char* name) {
  _CheckExecState();
  if (_Connected() && !_Halted()) return;
  if (REGCACHE_StoreByName(name, 0) == 0) {
    REGCACHE_STATE& s = REGCACHE_State;
    // The entry just stored lies one place before writeIndex. Adding the ring size first keeps the
    // subtraction from going below zero, so a writeIndex of 0 leads to the last slot.
    U32 last = (s.writeIndex + REGCACHE_RING_SIZE - 1) % REGCACHE_RING_SIZE;
    s.ring[last].status = CS_FAILED;
  }
  _AnswerPendingRequests(DATA_REQUEST_SYS_REG);
}
