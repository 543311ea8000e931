/* instcache.cpp - the instruction cache. */
#include "core/instcache.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <vector>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "foundation/data/ranges.h"
#include "trace/memcache.h"

namespace {

struct PENDING {
  U64 Addr;
  U64 Size;
  U32 Flags;   // bit 0: analyse as soon as it arrives
};

const INSTCACHE_SERVICES* g_svc = nullptr;
std::vector<PENDING> g_pending;   // sorted by address
QAddrRanges g_analysed, g_code, g_read;
U64 g_stamp = 0;
bool g_stampSet = false;

/* Code still to analyse, in pieces that each start at a known instruction
   start (a code region's or a function's), sorted by address. A large
   program's code is analysed a slice at a time while the event loop idles,
   and a lookup on the GUI thread analyses its piece first. */
std::vector<CAddrRange> g_due;
size_t g_dueNext = 0;   // first piece of g_due not analysed yet
std::vector<U8> g_dueDone;   // by piece: analysed on demand
std::atomic<bool> g_haveDue{false};
bool g_analysing = false;
QTimer* g_dueTimer = nullptr;
U64 g_dueStamp = 0;   // the program load the pieces belong to

/* Code up to this size is analysed at once; larger code in the background. */
const U64 kAtOnceBytes = 32 * 1024;
/* Bytes of code per piece, and the time of one idle slice. A slice ends
   after the piece that passed its time, so a piece is kept to a
   millisecond or two of analysis: work queued behind a slice (a command
   from the automation socket, a paint) waits no longer, and a lookup that
   analyses its piece first is as quick. */
const U64 kPieceBytes = 8 * 1024;
const qint64 kSliceNs = 2 * 1000 * 1000;

/* Answers of the target-data cache for the reads this cache requested. */
class CReadListener : public CDeviceDataListener {
 public:
  void OnDeviceReadMemDone(U64 addr, U32 count, const char*, const U8* data, const U8* states) override {
    bool ok = data != nullptr;
    for (U32 i = 0; ok && states && i < count; i++) ok = states[i] == 0;
    INSTCACHE_OnReadDone(addr, count, ok ? data : nullptr);
  }
};
CReadListener g_listener;

QString _Hex(U64 v) {
  const U32 digits = COREHOST_GetStaticInfo()->AddrSize * 2;
  return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified((int)digits, '0');
}

bool _Connected() { return APPVAR_Get(VAR_CONNECTED) != 0; }
bool _Connecting() { return _Connected() && !APPVAR_Get(VAR_STARTUP_COMPLETE); }

U64 _Reloc(U64 a) { return ELFAPI_GetRelocRangeCount() ? ELFAPI_RelocateAddr(a, 1, 0) : a; }

/* {relocated address, size} of every executable section. */
QAddrRanges _ExecSections(bool skipFromFile) {
  QAddrRanges out;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f) return out;
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    if (!(ELFAPI_GetSectionFlags(f, i) & ELF_SHF_EXECINSTR)) continue;
    if (skipFromFile && INSTCACHE_IsSectionFromFile(i)) continue;
    const U64 a = _Reloc(ELFAPI_GetSectionAddr(f, i));
    U64 n = ELFAPI_GetSectionSize(f, i);
    if (a + n < a) n = 0;
    out.append(CAddrRange(a, n));
  }
  return out;
}

bool _InImageWhole(U64 a, U64 n) { return n && IMG_GetHostPointer(a, n) != nullptr; }

/* The relocated starts of the program's functions, sorted: each is an
   instruction start that analysis can begin at. */
std::vector<U64> _FunctionStarts() {
  std::vector<U64> out;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f) return out;
  const U32 align = std::max<U32>(Core::GetInstAlign(), 1);
  const U32 n = ELFAPI_GetSymTabEntryCount(f);
  out.reserve(n / 4);
  for (U32 i = 0; i < n; i++) {
    const ELF_SYM* s = ELFAPI_GetSymTabEntry(f, i);
    if (!s || (s->info & 0xF) != ELF_STT_FUNC || !s->size) continue;
    out.push_back(_Reloc(s->value - s->value % align));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

/* Splits [s, e) at function starts into pieces of about kPieceBytes. */
void _AddDuePieces(U64 s, U64 e, const std::vector<U64>& starts) {
  auto it = std::upper_bound(starts.begin(), starts.end(), s);
  U64 pos = s;
  while (pos < e) {
    U64 cut = e;
    if (e - pos > kPieceBytes) {
      it = std::lower_bound(it, starts.end(), pos + kPieceBytes);
      if (it != starts.end() && *it < e) cut = *it;
    }
    g_due.push_back(CAddrRange(pos, cut - pos));
    pos = cut;
  }
}

void _AnalysePiece(size_t i) {
  if (g_dueDone[i]) return;
  g_dueDone[i] = 1;
  g_analysing = true;
  Core::AnalyzeAdd(g_due[i].start, g_due[i].End());
  g_analysing = false;
}

void _FinishDue() {
  g_due.clear();
  g_due.shrink_to_fit();
  g_dueDone.clear();
  g_dueDone.shrink_to_fit();
  g_dueNext = 0;
  g_haveDue = false;
  if (g_dueTimer) g_dueTimer->stop();
}

/* One idle slice of the background analysis; the cache's update is told
   once the last piece is done. */
void _AnalyseSlice() {
  if (ELFAPI_GetLoadStamp() != g_dueStamp || !COREHOST_IsPluginInitialized()) return _FinishDue();
  // A client's lines handed over to this thread run before the next slice:
  // its answer does not wait for background work.
  if (g_svc && g_svc->linesWaiting && g_svc->linesWaiting()) return;
  QElapsedTimer t;
  t.start();
  while (g_dueNext < g_due.size() && t.nsecsElapsed() < kSliceNs) _AnalysePiece(g_dueNext++);
  if (g_dueNext < g_due.size()) return;
  _FinishDue();
  if (g_svc && g_svc->updated) g_svc->updated();
}

void _StartBackground() {
  g_dueStamp = ELFAPI_GetLoadStamp();
  g_dueDone.assign(g_due.size(), 0);
  g_dueNext = 0;
  g_haveDue = !g_due.empty();
  if (!g_haveDue) return;
  if (!g_dueTimer) {
    g_dueTimer = new QTimer();
    g_dueTimer->setInterval(0);
    QObject::connect(g_dueTimer, &QTimer::timeout, &_AnalyseSlice);
  }
  g_dueTimer->start();
}

}  // namespace

bool INSTCACHE_AnalysisDue() { return g_haveDue.load(std::memory_order_relaxed); }

void INSTCACHE_AnalyseDueAt(U64 addr) {
  if (!g_haveDue || g_analysing || !APP_OnGuiThreadOrNone()) return;
  if (ELFAPI_GetLoadStamp() != g_dueStamp) return _FinishDue();
  auto it = std::upper_bound(g_due.begin(), g_due.end(), addr, [](U64 a, const CAddrRange& r) { return a < r.start; });
  if (it == g_due.begin()) return;
  --it;
  if (addr >= it->End()) return;
  _AnalysePiece((size_t)(it - g_due.begin()));
}

void INSTCACHE_AnalyseAllDue() {
  if (!g_haveDue || g_analysing) return;
  if (ELFAPI_GetLoadStamp() != g_dueStamp) return _FinishDue();
  for (; g_dueNext < g_due.size(); g_dueNext++) _AnalysePiece(g_dueNext);
  _FinishDue();
  if (g_svc && g_svc->updated) g_svc->updated();
}

void INSTCACHE_SetServices(const INSTCACHE_SERVICES* services) { g_svc = services; }
const QAddrRanges& INSTCACHE_GetCodeRanges() { return g_code; }

QAddrRanges INSTCACHE_CodeWithin(U64 start, U64 end) {
  QAddrRanges parts;
  auto clip = [&](const CAddrRange& c) {
    const U64 a = std::max(start, c.start), b = std::min(end, c.End());
    if (c.size && a < b) parts.append(CAddrRange(a, b - a));
  };
  for (const CAddrRange& c : g_code) clip(c);
  // The program's code sections too: the store holds what was analysed in
  // them also when no update of this cache did it.
  const ELF_SECTION_SPAN* spans = ELFAPI_GetCodeRanges();
  for (U32 i = 0, n = ELFAPI_GetCodeRangeCount(); spans && i < n; i++)
    clip(CAddrRange(spans[i].address, spans[i].size));
  UTIL_MergeAddressRanges(parts, 0);
  return parts;
}
U32 INSTCACHE_PendingReadCount() { return (U32)g_pending.size(); }

bool INSTCACHE_IsSectionFromFile(U32 sec) {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f || sec >= ELFAPI_GetSectionCount(f)) return false;
  const U64 a = ELFAPI_GetSectionAddr(f, sec), n = ELFAPI_GetSectionSize(f, sec);
  if (a + n < a || !ELFAPI_GetSegmentData(a, a + n)) return false;
  const I32 seg = ELFAPI_GetSectionSegment(f, sec);
  if (seg < 0) return true;
  const ELF_SEGMENT* ph = ELFAPI_GetProgramHeader(f, (U32)seg);
  return !ph || ph->filesz == ph->memsz;
}

void INSTCACHE_Clear() {
  _FinishDue();
  g_pending.clear();
  g_pending.shrink_to_fit();
  g_stampSet = false;
  g_analysed.clear();
  g_code.clear();
  g_read.clear();
  if (COREHOST_IsPluginInitialized()) Core::ResetCaches();
}

I32 INSTCACHE_FindPendingRead(U64 addr, U64 size) {
  auto it = std::lower_bound(g_pending.begin(), g_pending.end(), addr,
                             [](const PENDING& p, U64 a) { return p.Addr < a; });
  for (; it != g_pending.end() && it->Addr == addr; ++it)
    if (it->Size == size) return (I32)(it - g_pending.begin());
  return -1;
}

void INSTCACHE_RequestRead(U64 addr, U64 size, U32 flags) {
  if (INSTCACHE_FindPendingRead(addr, size) >= 0) return;
  auto it = std::upper_bound(g_pending.begin(), g_pending.end(), addr,
                             [](U64 a, const PENDING& p) { return a < p.Addr; });
  g_pending.insert(it, PENDING{addr, size, flags});
  if (g_svc && g_svc->readMemAsync) {
    g_svc->readMemAsync(addr, size, flags);
    return;
  }
  // Flag word 27: the probe's background access is not known here.
  CDeviceDataManager::Instance()->ReadMemAsync(&g_listener, addr, (U32)size, nullptr, 0, 0, 27, 1);
}

void INSTCACHE_OnReadDone(U64 addr, U64 size, const U8* bytes) {
  if (!bytes) {
    LOG_GuiError(QStringLiteral("Debug.ReadIntoInstCache: failed to read target memory block ") + _Hex(addr) +
                 QStringLiteral("-") + _Hex(addr + size));
    return;
  }
  const I32 i = INSTCACHE_FindPendingRead(addr, size);
  if (i < 0) return;
  const U32 flags = g_pending[(size_t)i].Flags;
  g_read.append(CAddrRange(addr, size));
  g_pending.erase(g_pending.begin() + i);
  IMG_WriteData(addr, size, bytes);
  if (flags & 1) {
    Core::AnalyzeAdd(addr, addr + size);
    g_analysed.append(CAddrRange(addr, size));
    g_code = g_analysed;
    UTIL_MergeAddressRanges(g_code, 0);
  } else if (g_pending.empty()) {
    INSTCACHE_Update(0);
  }
}

I32 INSTCACHE_RequestCodeRanges() {
  if (_Connecting()) return 0;
  QAddrRanges want = _ExecSections(true);
  UTIL_MergeAddressRanges(want, 0);
  I32 n = 0;
  if (_Connected()) {
    for (const CAddrRange& r : want) {
      if (!r.size || g_read.contains(r)) continue;
      INSTCACHE_RequestRead(r.start, r.size, 0);
      n++;
    }
    return n;
  }
  // Disconnected: what the target-memory cache holds completely.
  for (const CAddrRange& r : want) {
    if (!r.size || r.size > 0xFFFFFFFFull) continue;
    std::vector<U8> buf((size_t)r.size);
    if (MEMCACHE_Ops.read(nullptr, r.start, (U32)r.size, buf.data(), nullptr) == MEMCACHE_VALID)
      IMG_WriteData(r.start, r.size, buf.data());
  }
  return 0;
}

I32 INSTCACHE_ReadIntoTraceCache(U8 skipFromFile) {
  if (!_Connected() || !APPVAR_Get(VAR_STARTUP_COMPLETE)) return 0;
  QAddrRanges r = _ExecSections(skipFromFile != 0);
  UTIL_MergeAddressRanges(r, 8);
  for (const CAddrRange& x : r)
    if (g_svc && g_svc->readIntoTraceCache) g_svc->readIntoTraceCache(x.start, x.size);
  return (I32)r.size();
}

I32 INSTCACHE_UpdateInstInfo() {
  QAddrRanges mine;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f) return 0;
  // What an earlier update left to analyse is done first: pieces keep their
  // order and nothing is analysed twice.
  INSTCACHE_AnalyseAllDue();
  QAddrRanges code;
  for (U32 s = 0; s < ELFAPI_GetSectionCount(f); s++) {
    if (!(ELFAPI_GetSectionFlags(f, s) & ELF_SHF_EXECINSTR)) continue;
    const U64 a = _Reloc(ELFAPI_GetSectionAddr(f, s));
    U64 n = ELFAPI_GetSectionSize(f, s);
    if (a + n < a) n = ~0ull - a;
    const CAddrRange r(a, n);
    if (!n || g_analysed.contains(r) || !_InImageWhole(a, n)) continue;
    g_analysed.append(r);
    mine.append(r);
    // Region by region between mapping symbols: code analysed, data skipped.
    I32 last = -2;
    for (U64 pos = a; pos < a + n;) {
      const I32 p = Core::GetMappingSymbolIndex(pos);
      if (p >= 0 && p == last) break;
      last = p;
      U64 s0 = pos, e0 = a + n;
      U8 data = 0;
      if (p >= 0) {
        Core::GetMappingSymbolInfo(p, nullptr, nullptr, &s0, &e0, &data);
        if (e0 > a + n || e0 <= pos) e0 = a + n;
      }
      if (!data) {
        code.append(CAddrRange(pos, e0 - pos));
        mine.append(CAddrRange(pos, e0 - pos));
      }
      pos = e0;
    }
  }
  U64 bytes = 0;
  for (const CAddrRange& r : code) bytes += r.size;
  if (bytes <= kAtOnceBytes) {
    for (const CAddrRange& r : code) Core::AnalyzeAdd(r.start, r.End());
  } else {
    const std::vector<U64> starts = _FunctionStarts();
    for (const CAddrRange& r : code) _AddDuePieces(r.start, r.End(), starts);
  }
  UTIL_MergeAddressRanges(mine, 0);
  if (!mine.isEmpty())
    LOG_GuiInfo(QStringLiteral("Debug.ReadIntoInstCache: updated instruction information within %1 code ranges (")
                    .arg(mine.size()) +
                _Hex(mine.first().start) + QStringLiteral("-") + _Hex(mine.last().End()) + QStringLiteral(")"));
  g_code = g_analysed;
  UTIL_MergeAddressRanges(g_code, 0);
  if (!g_due.empty()) _StartBackground();
  return (I32)mine.size();
}

/* Without an ELF program object there are no program headers to choose
   executable segments by: nothing is analysed. */
I32 INSTCACHE_UpdateInstInfoFromSegments() { return 0; }

I32 INSTCACHE_Update(U8 preRead) {
  const U64 stamp = ELFAPI_GetLoadStamp();
  if (g_stampSet && stamp != g_stamp) INSTCACHE_Clear();
  g_stamp = stamp;
  g_stampSet = true;
  I32 n = 0;
  if (ELFAPI_GetProgramFile()) {
    if (preRead) INSTCACHE_ReadIntoTraceCache(APPVAR_Get(VAR_CONNECT_MODE) == 0 ? 1 : 0);
    if (INSTCACHE_RequestCodeRanges() > 0) return 0;
    n = INSTCACHE_UpdateInstInfo();
  } else {
    n = INSTCACHE_UpdateInstInfoFromSegments();
  }
  // Analysis left to the background tells of the update once it is done.
  if (n > 0 && !g_haveDue && g_svc && g_svc->updated) g_svc->updated();
  return n;
}
