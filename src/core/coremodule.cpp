/* coremodule.cpp - the core module: module life, the instruction store,
 * analysis, lengths and texts, mapping symbols, symbols, the vector table,
 * register index maps, frame register tables and stack use. */
#include "core/coremodule.h"

#include <QString>

#include "core/corehost.h"
#include "core/instcache.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/data/image.h"
#include "foundation/data/regcache.h"
#include "foundation/text/cutil.h"
#include "trace/instinfo.h"
#include "trace/memcache.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Null until CORE_SetServices hands in a table. The pointer itself is kept, not a copy of the
// table, so the table has to outlive its use here; ClipItemLength tests both the table and its
// dasmAnchor entry before calling.
const CORE_SERVICES* g_services = nullptr;

/* One cell of the frame register grid and the arrays it owns. */
struct FRAME_CELL {
  // Values, States and UnwindRules in Set point into the three vectors below, so resizing one of
  // these vectors or copying the cell would leave Set pointing at the wrong memory. RegCount 0
  // marks a cell whose arrays have not been made yet.
  FRAME_REG_SET Set;
  std::vector<U64> Values;
  std::vector<U8> States;
  std::vector<CORE_LOC> Rules;
};

struct MODULE_STATE {
  // Guards the store: lookups and writes answer -1 while it is false, and FreeCaches ends the
  // store only when it is true.
  bool StoreUp;                        /* the store's variant is started */
  std::atomic<bool> Bulk{false};       /* Core::AnalyzeAdd is running */
  std::atomic<U64> Total{0};           /* analysed bytes */
  std::vector<I32> RegMap;             /* core -> probe register */
  std::vector<I32> ProbeMap;           /* probe -> core register */
  ELF_FILE* File = nullptr;            /* bound program */
  U32 ByteOrder = 0;                   /* program byte order, 1 big */
  // One shared record, overwritten by GetInstLen and exposed through GetLastAnalysedInst; a caller
  // that needs it past the next GetInstLen must copy it.
  INST_INFO LastInst;                  /* last GetInstLen analysis */
  std::vector<CORE_MAPSYM> MapSyms;    /* sorted by address */
  // One slot per ELF symbol, -1 where the symbol is not a mapping symbol.
  std::vector<I32> MapIndex;           /* ELF index -> table position */
  U32 GridColumns = 0;
  U32 GridRegs = 0;
  std::vector<FRAME_CELL> Grid;        /* 2 x GridColumns, row major */
  // One buffer serves both rows, so asking for row 1 overwrites the view handed out for row 0.
  std::vector<FRAME_REG_SET> RowView;  /* a row as one array, for slot 5 */
};

MODULE_STATE g_mod;
// Merely a search hint. Threads may overwrite each other's value with relaxed ordering because
// FindMappingSymbol checks it against the table size and the address before relying on it.
std::atomic<U32> g_mapPos{0};   /* the mapping symbol found last */

const CORE_STATIC_INFO& _Info() { return *COREHOST_GetStaticInfo(); }
const CORE_PLUGIN_API& _Api() { return *COREHOST_GetPluginApi(); }
bool _Ready() { return COREHOST_IsPluginInitialized(); }

// With an alignment of 2, 0x8003 becomes 0x8002. The all-ones address means "no address"
// throughout this module and passes unchanged; an alignment of 0 or 1 also leaves the address
// alone, which keeps the modulo from dividing by zero.
U64 _AlignDown(U64 a) {
  U32 al = _Info().InstAlign;
  if (a == ~0ull || al <= 1) return a;
  return a - a % al;
}

void _Warn(const char* text) { COREHOST_Log(text, CORE_LOG_WARNING); }

ELF_FILE* _OpenProgram() {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  return f && ELFAPI_IsFileValid(f) ? f : nullptr;
}

// Without relocation ranges both conversions below return the address as it is, so the ELF layer
// is asked to convert only for a relocated program.
bool _Relocating() { return ELFAPI_GetRelocRangeCount() != 0; }
U64 _Reloc(U64 a) { return _Relocating() ? ELFAPI_RelocateAddr(a, 1, 0) : a; }
U64 _Unreloc(U64 a) { return _Relocating() ? ELFAPI_UnrelocateAddr(a, 0, 0) : a; }

/* The code range holding an address, searched from the last one found. */
std::atomic<U32> g_rangePos{0};
// Steps down or up from the hint, so neighbouring queries cost few steps; this relies on the
// ranges being sorted by address. An address in a gap between ranges gives null and leaves the
// hint as it was. The size test subtracts first because address + size could wrap at the top of
// the address space.
const ELF_SECTION_SPAN* _CodeRangeOf(U64 addr, U32* index) {
  U32 n = ELFAPI_GetCodeRangeCount();
  const ELF_SECTION_SPAN* r = ELFAPI_GetCodeRanges();
  if (!n || !r) return nullptr;
  U32 i = g_rangePos.load(std::memory_order_relaxed);
  if (i >= n) i = 0;
  if (addr < r[i].address)
    while (i > 0 && addr < r[i].address) i--;
  else
    while (i + 1 < n && r[i + 1].address <= addr) i++;
  if (addr < r[i].address || addr - r[i].address >= r[i].size) return nullptr;
  g_rangePos.store(i, std::memory_order_relaxed);
  if (index) *index = i;
  return &r[i];
}

bool _InDataRange(U64 addr) {
  U32 n = ELFAPI_GetDataRangeCount();
  const ELF_SECTION_SPAN* r = ELFAPI_GetDataRanges();
  for (U32 i = 0; r && i < n; i++)
    if (addr >= r[i].address && addr - r[i].address < r[i].size) return true;
  return false;
}

/* End of the region a mapping symbol starts: the next entry or the end of
   the program's code. */
U64 _MapSymEnd(U32 pos) {
  if (pos + 1 < g_mod.MapSyms.size()) return g_mod.MapSyms[pos + 1].Addr;
  return ELFAPI_CodeEnd();
}

const IMG_SEGMENT* _SegmentOf(U64 addr) {
  // The first segment that holds the address wins. Its fileClass and machine decide item sizes,
  // address sizes and the machine value passed to the plug-in.
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& s = IMG_State.segments[i];
    if (addr >= s.address && addr - s.address < s.size) return &s;
  }
  return nullptr;
}

/* Installs the analysis record the store keeps, after the hook's turn. */
I32 _AnalyzeOne(U32 machine, U64 addr, INST_INFO* info, INST_INFO* stored) {
  // Two records come back: info is the core plug-in's own result, stored is what the caller may
  // put in the store. The caller writes stored only on a result of 0, so the other results need
  // not leave anything meaningful in it.
  memset(info, 0, sizeof *info);
  if (!_Api().AnalyzeInst || !Core::PassesGate(addr, 1)) return -1;
  I32 rc = _Api().AnalyzeInst(machine, addr, info);
  if (rc < 0) {
    memset(info, 0, sizeof *info);
    return -1;
  }
  *stored = *info;
  if (rc == 0) {
    info->Flags |= INST_FLAG_ANALYZED;
    *stored = *info;
    // Phase 1 lets a script plug-in replace a successful analysis. Its record goes to the store
    // exactly as filled in: the host does not add INST_FLAG_ANALYZED, which IsInstStart requires.
    INST_INFO alt;
    memset(&alt, 0, sizeof alt);
    if (COREHOST_DasmPluginAnalyze(addr, info->Length, info->Opcode, 1, &alt) == 0) *stored = alt;
    return 0;
  }
  // The core plug-in left the instruction unanalysed, so the scripts are asked again with phase 0.
  // If one answers, the result turns into 0 and AnalyzeAdd stores the script's record like any
  // other.
  if (rc == 1) {
    info->Flags &= ~INST_FLAG_ANALYZED;
    INST_INFO alt;
    memset(&alt, 0, sizeof alt);
    if (COREHOST_DasmPluginAnalyze(addr, info->Length, info->Opcode, 0, &alt) == 0) {
      *stored = alt;
      return 0;
    }
    return 1;
  }
  return 2;   // a result the host does not interpret: nothing is stored
}

}  // namespace

void CORE_SetServices(const CORE_SERVICES* services) { g_services = services; }
const CORE_SERVICES* CORE_GetServices() { return g_services; }

/* ---- module life ------------------------------------------------------- */

U32 Core::GetInstAlign() { return _Ready() ? _Info().InstAlign : 0; }
// While no plug-in is initialised the answers are 13 and 15, the numbers of SP and PC among the
// 32-bit ARM core registers.
I32 Core::GetSPIndex() { return _Ready() ? (I32)_Info().SPIndex : 13; }
I32 Core::GetPCIndex() { return _Ready() ? (I32)_Info().PCIndex : 15; }
bool Core::IsBulkAnalysisRunning() { return g_mod.Bulk.load(); }
U64 Core::GetAnalysedTotal() { return g_mod.Total.load(); }

// Binds the program, starts the instruction store, makes the frame grid, then sets up the register
// and memory caches. The static core information must be in place first, as the address size and
// register counts come from it. On -1 the store is already running and the program bound, while
// the two caches have not been touched; FreeCaches undoes the store and the binding.
I32 Core::InitModule() {
  const CORE_STATIC_INFO& s = _Info();
  if (g_mod.File) FreeProgramTables();
  if (ELF_FILE* f = _OpenProgram()) SetProgramFile(f);
  INSTINFO_Install(s.AddrSize);
  INSTINFO_Ops.start(0);
  g_mod.StoreUp = true;
  // The preference sets the number of grid columns, kept within 1 to 100000: 50 gives 50, 0 or a
  // negative value gives 1, and 200000 gives 100000.
  I64 depth = APPVAR_Get(PREF_CALLSTACK_DEPTH_LIMIT);
  if (CreateFrameRegSets(depth > 0 && depth < 100000 ? (U32)depth : (depth <= 0 ? 1 : 100000),
                         s.MaxUnwindRegIndex + 1) != 0)
    return -1;
  // The register cache: disabled while its arrays are set anew.
  REGCACHE_State.enabled = 0;
  memset(REGCACHE_State.values, 0, sizeof REGCACHE_State.values);
  memset(REGCACHE_State.status, 3, sizeof REGCACHE_State.status);
  REGCACHE_State.regCount = std::min<U32>(s.MaxProbeRegIndex, REGCACHE_MAX_REGS);
  // The name ring is emptied by its counts: a lookup reads only the entries
  // stored since.
  REGCACHE_State.writeIndex = 0;
  REGCACHE_State.entryCount = 0;
  // Set last, when values, status and ring counts are consistent again; enabling earlier would
  // expose half-reset arrays.
  REGCACHE_State.enabled = 1;
  MEMCACHE_Install(s.AddrSize);
  MEMCACHE_Ops.start(COREHOST_GetConfig()->DataEndian == 1 ? 1 : 0);
  return 0;
}

// Counterpart of InitModule. Frame tables and mapping symbols obtained earlier are dangling
// afterwards, and the register maps are emptied, so index queries answer -1 until BuildRegIndexMap
// runs again.
void Core::FreeCaches() {
  REGCACHE_State.enabled = 0;
  REGCACHE_State.regCount = 0;
  MEMCACHE_Ops.end();
  FreeFrameRegSets();
  if (g_mod.StoreUp) INSTINFO_Ops.end();
  g_mod.StoreUp = false;
  FreeProgramTables();
  g_mod.RegMap.clear();
  g_mod.ProbeMap.clear();
}

// Drops cached contents but keeps the module up: the program binding, mapping symbols, register
// maps and frame grid all stay.
void Core::ResetCaches() {
  MEMCACHE_Ops.invalidateAll();
  if (REGCACHE_State.enabled) {
    memset(REGCACHE_State.status, 3, sizeof REGCACHE_State.status);
    REGCACHE_State.writeIndex = 0;
    REGCACHE_State.entryCount = 0;
  }
  if (g_mod.StoreUp) INSTINFO_Ops.clear();
  g_mod.Total = 0;
}

// Fills both directions from the plug-in's answers, with -1 for "no counterpart". The probe map
// has MaxProbeRegIndex + 1 entries because that index is itself valid. If core registers 3 and 5
// both name probe register 7, both map to 7, but the reverse entry holds 5, the later one.
I32 Core::BuildRegIndexMap() {
  const CORE_STATIC_INFO& s = _Info();
  g_mod.ProbeMap.assign((size_t)s.MaxProbeRegIndex + 1, -1);
  g_mod.RegMap.assign(s.NumRegs, -1);
  for (U32 i = 0; i < s.NumRegs; i++) {
    I32 p = _Api().GetProbeRegIndex ? _Api().GetProbeRegIndex(i) : -1;
    g_mod.RegMap[i] = p;
    // An index above MaxProbeRegIndex stays in RegMap but gets no reverse entry, which would lie
    // outside ProbeMap.
    if (p >= 0 && (U32)p <= s.MaxProbeRegIndex) g_mod.ProbeMap[(U32)p] = (I32)i;
  }
  // The core module's own copy is unsigned, so -1 becomes the all-ones "none" documented for
  // IndexMap. Without register arrays this step is skipped.
  if (const COREHOST_REG_ARRAYS* r = COREHOST_GetRegArrays())
    for (U32 i = 0; i < r->Count && i < s.NumRegs; i++) r->IndexMap[i] = (U32)g_mod.RegMap[i];
  return 0;
}

I32 Core::GetProbeRegOfCoreReg(U32 coreReg) {
  return coreReg < g_mod.RegMap.size() ? g_mod.RegMap[coreReg] : -1;
}
I32 Core::GetCoreRegOfProbeReg(U32 probeReg) {
  return probeReg < g_mod.ProbeMap.size() ? g_mod.ProbeMap[probeReg] : -1;
}

// The old tables go first, so a null file unbinds the program and returns -1. InitProgramTables
// has to run before the table is built, because it clears the entries and sizes MapIndex for the
// new file's symbols.
I32 Core::SetProgramFile(ELF_FILE* file) {
  FreeProgramTables();
  if (!file) return -1;
  g_mod.File = file;
  InitProgramTables();
  BuildMappingSymbolTable();
  return 0;
}

I32 Core::InitProgramTables() {
  ELF_FILE* f = g_mod.File;
  if (!f) return -1;
  g_mod.MapSyms.clear();
  g_mod.MapIndex.assign(ELFAPI_GetSymTabEntryCount(f), -1);
  g_mapPos = 0;
  g_mod.ByteOrder = 0;
  // The plug-in's header reader takes precedence, and the ELF layer is asked only when the plug-in
  // has none. If the plug-in's reader reports failure, the order stays 0, little-endian.
  if (ELFAPI_IsFileValid(f) && _Api().ReadElfHeaderInfo) {
    CP_U32 flags = 0, order = 0;
    if (_Api().ReadElfHeaderInfo(52, ELFAPI_GetFileImage(f), &flags, &order) == 0) g_mod.ByteOrder = order;
  } else if (ELFAPI_IsFileValid(f)) {
    g_mod.ByteOrder = ELFAPI_GetByteOrder(f) == 1 ? 1 : 0;
  }
  return 0;
}

// With File null, GetMappingSymbolIndex answers -1, so IsDataAddr treats every address inside a
// code range as code.
void Core::FreeProgramTables() {
  g_mod.MapSyms.clear();
  g_mod.MapSyms.shrink_to_fit();
  g_mod.MapIndex.clear();
  g_mod.MapIndex.shrink_to_fit();
  g_mapPos = 0;
  g_mod.File = nullptr;
}

// Collects the symbols that mark where code and data alternate inside executable sections, sorted
// by address for binary search. Returns the number of entries; 0 also covers a missing program, a
// plug-in without the two functions and a core without a prefix.
I32 Core::BuildMappingSymbolTable() {
  ELF_FILE* f = g_mod.File;
  if (!f || !_Api().GetMappingSymbolPrefix || !_Api().ClassifyMappingSymbol) return 0;
  char prefix[8] = {0};
  if (_Api().GetMappingSymbolPrefix(prefix, sizeof prefix) == 0) return 0;
  // Ends the text before strlen, in case the plug-in filled all 8 bytes.
  prefix[7] = 0;
  size_t plen = strlen(prefix);
  U32 count = ELFAPI_GetSymTabEntryCount(f);
  std::vector<CORE_MAPSYM> out;
  for (U32 i = 0; i < count; i++) {
    const ELF_SYM* s = ELFAPI_GetSymTabEntry(f, i);
    // In ELF the low four bits of info are the type and the high four the binding. 0x00 is a local
    // symbol without type and passes; 0x12, a global function, does not.
    if (!s || (s->info & 0xF) != ELF_STT_NOTYPE || (s->info >> 4) != ELF_STB_LOCAL) continue;
    I64 sec = ELFAPI_GetElfSymShndx(f, i);
    // Rejects symbols of ordinary sections without executable code. Index 0 and indexes beyond the
    // section table are not tested here and go on to the name check.
    if (sec > 0 && sec < (I64)ELFAPI_GetSectionCount(f) && !(ELFAPI_GetSectionFlags(f, (U32)sec) & ELF_SHF_EXECINSTR)) continue;
    const char* name = ELFAPI_GetElfSymName(f, i);
    if (!name || strncmp(name, prefix, plen) != 0) continue;
    CP_U8 kind = 0;
    if (_Api().ClassifyMappingSymbol(name, &kind, nullptr, 0) != 0) continue;
    U64 a = _Reloc(s->value);
    if (a == ~0ull) continue;
    // The entry keeps the name pointer, not a copy, so it is good only as long as the text
    // returned by ELFAPI_GetElfSymName.
    out.push_back(CORE_MAPSYM{a, i, (U8)(kind != 0), name});
  }
  // A stable sort keeps ELF order among equal addresses. FindMappingSymbol picks the last entry at
  // or before an address, so of symbols 4 and 9 at the same address, 9 decides.
  std::stable_sort(out.begin(), out.end(), [](const CORE_MAPSYM& a, const CORE_MAPSYM& b) { return a.Addr < b.Addr; });
  g_mod.MapSyms = std::move(out);
  for (size_t p = 0; p < g_mod.MapSyms.size(); p++)
    if (g_mod.MapSyms[p].ElfIndex < g_mod.MapIndex.size()) g_mod.MapIndex[g_mod.MapSyms[p].ElfIndex] = (I32)p;
  return (I32)g_mod.MapSyms.size();
}

/* ---- the store ---------------------------------------------------------- */

bool Core::StoreReady() { return g_mod.StoreUp; }

I32 Core::StoreLookup(INST_INFO* out, U64 addr) {
  if (!out || !g_mod.StoreUp) return -1;
  // A lookup can itself trigger analysis: work still due is done for this address before the
  // record is read.
  if (INSTCACHE_AnalysisDue()) INSTCACHE_AnalyseDueAt(addr);
  return INSTINFO_Ops.read(out, addr);
}

I32 Core::StoreRecord(U64 addr, const INST_INFO* info) {
  if (!info || !g_mod.StoreUp) return -1;
  return INSTINFO_Ops.write(addr, info) < 0 ? -1 : 0;
}

/* ---- analysis ------------------------------------------------------------ */

bool Core::PassesGate(U64 addr, U64 len) {
  // During the start-up of a connection, only addresses whose bytes the loaded image holds are let
  // through. When not connected, or once start-up is complete, there is no restriction.
  if (!APPVAR_Get(VAR_CONNECTED) || APPVAR_Get(VAR_STARTUP_COMPLETE)) return true;
  return IMG_GetHostPointer(addr, len) != nullptr;
}

// Asks the core plug-in directly: the script hook has no part in it and the store is not written.
// On failure the record is zeroed, so callers can test Length. Result 0 sets INST_FLAG_ANALYZED, 1
// clears it, and other positive results pass through with the flags untouched.
I32 Core::AnalyzeInst(U32 machine, U64 addr, INST_INFO* info) {
  if (!info) return -1;
  if (!_Api().AnalyzeInst || !PassesGate(addr, 0)) {
    memset(info, 0, sizeof *info);
    return -1;
  }
  I32 rc = _Api().AnalyzeInst(machine, addr, info);
  if (rc < 0) {
    memset(info, 0, sizeof *info);
    return -1;
  }
  if (rc == 0) info->Flags |= INST_FLAG_ANALYZED;
  else if (rc == 1) info->Flags &= ~INST_FLAG_ANALYZED;
  return rc;
}

// Fills the store for start up to but excluding end, and returns the number of bytes analysed. An
// uninitialised module or an empty or reversed range logs a warning and returns 0.
U64 Core::AnalyzeAdd(U64 start, U64 end) {
  if (!_Ready()) {
    _Warn("Failed to analyze instruction byte stream: module not initialized");
    return 0;
  }
  if (start >= end) {
    _Warn("Invalid address range input to function Core::AnalyzeAdd");
    return 0;
  }
  g_mod.Bulk = true;
  const U32 align = std::max<U32>(_Info().InstAlign, 1);
  // Looked up once, so the whole range is analysed with the machine of its first address.
  U32 machine = GetMachineAt(start);
  U64 total = 0;
  INST_INFO info, stored;
  for (U64 a = _AlignDown(start); a < end;) {
    U32 len = 0;
    I32 rc = _AnalyzeOne(machine, a, &info, &stored);
    if (rc == 0) {
      StoreRecord(a, &stored);
      total += stored.Length;
      len = stored.Length;
    }
    // A stored instruction moves on by its length, anything else by one alignment step. With
    // alignment 2, a 4-byte instruction at 0x8000 leads to 0x8004, while a failure there leads to
    // 0x8002. The test below ends the loop if the address wraps past the top.
    U64 next = a + std::max<U32>(align, len);
    if (next <= a) break;
    a = next;
  }
  g_mod.Bulk = false;
  g_mod.Total += total;
  return total;
}

// The store is tried first; a miss is analysed on the spot but not written back, so a later call
// for the same address repeats the work. False means no usable length was found.
bool Core::GetInstInfo(U64 addr, INST_INFO* out) {
  if (StoreLookup(out, addr) > 0 && out->Length) return true;
  return AnalyzeInst(GetMachineAt(addr), addr, out) >= 0 && out->Length != 0;
}

const INST_INFO* Core::GetLastAnalysedInst() { return &g_mod.LastInst; }

U32 Core::GetInstLen(U64 addr) {
  if (addr == ~0ull) return 0;
  if (IsDataAddr(addr)) return GetDataItemSize(addr);
  INST_INFO tmp;
  // The first lookup goes into a local record, so LastInst keeps its previous content when the
  // store has nothing for this address. The analysis below covers a record that disappears between
  // the two lookups.
  if (_Ready() && StoreLookup(&tmp, addr) > 0 && tmp.Length) {
    if (StoreLookup(&g_mod.LastInst, addr) > 0 && g_mod.LastInst.Length) return g_mod.LastInst.Length;
    AnalyzeInst(GetMachineAt(addr), addr, &g_mod.LastInst);
    return g_mod.LastInst.Length;
  }
  U64 next = 0;
  const CORE_STATIC_INFO& s = _Info();
  // Without a record, the distance to the next known instruction start serves as the length. If
  // the next start after 0x100 is 0x104 and MaxInstLen is 4, the answer is 4; with no start in
  // reach it is MinInstLen.
  if (FindNextInstStart(addr, &next) == 0 && next > addr && next - addr <= s.MaxInstLen) return (U32)(next - addr);
  return s.MinInstLen;
}

I32 Core::IsInstStart(U64 addr) {
  INST_INFO r;
  return StoreLookup(&r, addr) > 0 && r.Length && (r.Flags & INST_FLAG_ANALYZED) ? 1 : 0;
}

// Tries aligned addresses after addr, up to MaxInstLen away. With alignment 2 and MaxInstLen 4,
// 0x8001 leads to 0x8002 and 0x8004; 0x8006 is 5 bytes away and ends the search. The test c > addr
// also stops it when the address wraps. Data addresses are passed over.
I32 Core::FindNextInstStart(U64 addr, U64* out) {
  const CORE_STATIC_INFO& s = _Info();
  const U32 align = std::max<U32>(s.InstAlign, 1);
  U64 c = _AlignDown(addr) + align;
  INST_INFO r;
  for (; c > addr && c - addr <= s.MaxInstLen; c += align) {
    if (IsDataAddr(c)) continue;
    if (StoreLookup(&r, c) >= 0 && r.Length) {
      if (out) *out = c;
      return 0;
    }
  }
  return -1;
}

/* ---- texts --------------------------------------------------------------- */

namespace {

// A one-byte buffer has room for the terminator alone and becomes the empty string.
void _Question(char* buf, U32 size) {
  if (!buf || !size) return;
  buf[0] = '?';
  if (size > 1) buf[1] = 0;
  else buf[0] = 0;
}

I32 _FormatData(U64 addr, U32 len, char* buf, U32 size, bool ex) {
  auto fn = ex ? _Api().FormatDataItemEx : _Api().FormatDataItem;
  if (!fn || !Core::PassesGate(addr, len)) return -1;
  return fn(addr, len, buf, size);
}

}  // namespace

I32 Core::FormatDataItemEx(U64 addr, U32 len, char* buf, U32 size) { return _FormatData(addr, len, buf, size, true); }

// Tries in turn the scripts with phase 1, the core plug-in with the script table, and the scripts
// with phase 0. A script result of 0 means "text written, use the length already known"; a
// positive result is the length itself. If nobody answers, the text is "?" and the known length is
// still returned, so a caller can step on to the next item.
I32 Core::DisassembleInstHooked(U64 addr, char* buf, U32 size) {
  if (!buf || !size) return -1;
  INST_INFO r;
  if (!GetInstInfo(addr, &r)) return -1;
  I32 rc = COREHOST_DasmPluginText(addr, r.Length, r.Opcode, 1, buf, size);
  if (rc >= 0) return rc == 0 ? (I32)r.Length : rc;
  U32 machine = GetMachineAt(addr);
  if (_Api().DisassembleInstEx && PassesGate(addr, r.Length)) {
    rc = _Api().DisassembleInstEx(machine, addr, (CP_U8)r.Length, buf, size, machine, COREHOST_GetDasmApi());
    if (rc >= 0) return rc;
  }
  rc = COREHOST_DasmPluginText(addr, r.Length, r.Opcode, 0, buf, size);
  if (rc >= 0) return rc == 0 ? (I32)r.Length : rc;
  _Question(buf, size);
  return (I32)r.Length;
}

// The plain variant without script plug-ins. The buffer must hold 512 bytes, since that size is
// passed on without being given by the caller.
I32 Core::GetInstText(U64 addr, char* buf) {
  if (!buf) return -1;
  buf[0] = 0;
  if (IsDataAddr(addr)) return _FormatData(addr, ClipItemLength(addr, GetDataItemSize(addr)), buf, 512, false);
  INST_INFO r;
  U32 len = GetInstInfo(addr, &r) ? r.Length : 0;
  U32 machine = GetMachineAt(addr);
  I32 rc = -1;
  if (_Api().DisassembleInst && PassesGate(addr, len))
    rc = _Api().DisassembleInst(machine, addr, (CP_U8)len, buf, 512, machine, len);
  // An instruction that would run into the next region or section is shown as data instead. With a
  // 4-byte instruction and a boundary 2 bytes ahead, clip is 2, so two bytes are formatted as a
  // data item.
  U32 clip = ClipItemLength(addr, (U32)rc);
  if (clip >= (U32)rc) return rc;
  return _FormatData(addr, clip, buf, 512, false);
}

// Same scheme as GetInstText, but with the script hooks, the extended data formatter and a buffer
// size chosen by the caller.
I32 Core::GetItemText(U64 addr, char* buf, U32 size) {
  if (!buf || !size) return -1;
  buf[0] = 0;
  U32 len;
  if (IsDataAddr(addr)) {
    len = ClipItemLength(addr, GetDataItemSize(addr));
  } else {
    I32 rc = DisassembleInstHooked(addr, buf, size);
    len = ClipItemLength(addr, (U32)rc);
    if (len >= (U32)rc) return rc;
  }
  return _FormatData(addr, len, buf, size, true);
}

/* ---- items and regions --------------------------------------------------- */

bool Core::IsDataAddr(U64 addr) {
  if (addr == ~0ull) return false;
  // Inside code ranges the mapping symbols decide, which finds data embedded between instructions;
  // an address before the first symbol counts as code. Elsewhere the program's data ranges decide.
  if (_CodeRangeOf(addr, nullptr)) {
    I32 p = GetMappingSymbolIndex(addr);
    return p >= 0 && g_mod.MapSyms[(U32)p].IsData;
  }
  return _InDataRange(addr);
}

bool Core::HasDataWithin(U64 start, U64 end) {
  // Looks at the data ranges alone, so data that mapping symbols mark inside a code range is not
  // reported. Empty ranges are skipped.
  const U32 n = ELFAPI_GetDataRangeCount();
  const ELF_SECTION_SPAN* r = ELFAPI_GetDataRanges();
  for (U32 i = 0; r && i < n; i++) {
    if (r[i].size && r[i].address < end && start < CAddrRange(r[i].address, r[i].size).End()) return true;
  }
  return false;
}

// Bytes from addr to the end of its mapping symbol region, whether code or data. 0 stands for "no
// usable span": no region, an end not beyond addr, or 4 GB and more.
U64 Core::GetDataItemSpan(U64 addr) {
  I32 p = GetMappingSymbolIndex(addr);
  if (p < 0) return 0;
  U64 end = _MapSymEnd((U32)p);
  if (end <= addr || end - addr >= 0x100000000ull) return 0;
  return end - addr;
}

U32 Core::GetDataItemSize(U64 addr) {
  if (!IsDataAddr(addr)) return 0;
  const IMG_SEGMENT* seg = _SegmentOf(addr);
  // Items are 4 bytes in a segment of a 32-bit file and 8 otherwise, also where no segment holds
  // the address. The span then cuts off the last item of a region: with 3 bytes left the size is
  // 3. A span of 0 means unknown and leaves the base size.
  U32 base = seg && seg->fileClass == 1 ? 4 : 8;
  U64 span = GetDataItemSpan(addr);
  return span ? (U32)std::min<U64>(base, span) : base;
}

// Can only shorten len, so that one item never covers the next mapping symbol, the next section or
// the disassembly anchor. For 8 bytes at 0x100, a symbol at 0x106 cuts to 6, and a section
// starting at 0x104 then cuts to 4.
U32 Core::ClipItemLength(U64 addr, U32 len) {
  I32 p = GetMappingSymbolIndex(addr);
  if (p >= 0 && (U32)p + 1 < g_mod.MapSyms.size()) {
    U64 next = g_mod.MapSyms[(U32)p + 1].Addr;
    if (next > addr && next - addr < 0x100000000ull && next - addr < len) len = (U32)(next - addr);
  }
  U64 off = 0;
  U64 boundary = ELFAPI_GetNextSectionStart(addr, &off);
  if (boundary != ~0ull && boundary > addr && boundary - addr < len) len = (U32)(boundary - addr);
  if (g_services && g_services->dasmAnchor) {
    U64 anchor = g_services->dasmAnchor();
    if (anchor != ~0ull && anchor > addr && anchor - addr < len) len = (U32)(anchor - addr);
  }
  return len;
}

// The last entry at or before addr. Walks over the code ask for addresses
// in order: the region found last is tried before the table is searched.
I32 Core::FindMappingSymbol(U64 addr) {
  const std::vector<CORE_MAPSYM>& syms = g_mod.MapSyms;
  // Outside the code ranges there is no answer, even when an earlier symbol exists; otherwise the
  // last symbol would extend over everything behind it.
  if (!_CodeRangeOf(addr, nullptr) || syms.empty()) return -1;
  const U32 last = g_mapPos.load(std::memory_order_relaxed);
  if (last < syms.size() && syms[last].Addr <= addr && (last + 1 == syms.size() || addr < syms[last + 1].Addr))
    return (I32)last;
  // upper_bound finds the first entry beyond addr, so the one before it is wanted. For entries at
  // 0x100, 0x120 and 0x140, address 0x130 finds position 2 and yields 1.
  auto it = std::upper_bound(syms.begin(), syms.end(), addr, [](U64 a, const CORE_MAPSYM& m) { return a < m.Addr; });
  if (it == syms.begin()) return -1;
  const U32 pos = (U32)(it - syms.begin() - 1);
  g_mapPos.store(pos, std::memory_order_relaxed);
  return (I32)pos;
}

I32 Core::GetMappingSymbolIndex(U64 addr) {
  if (addr == ~0ull || !g_mod.File) return -1;
  return FindMappingSymbol(_Unreloc(addr));
}

U32 Core::GetMappingSymbolCount() { return (U32)g_mod.MapSyms.size(); }
// The pointer leads into the table and is invalid once the program tables are freed or rebuilt.
const CORE_MAPSYM* Core::GetMappingSymbol(U32 pos) {
  return pos < g_mod.MapSyms.size() ? &g_mod.MapSyms[pos] : nullptr;
}

// Each output may be null. A classText buffer must hold 64 bytes: that size is promised to the
// plug-in, and the last byte is overwritten with a terminator whatever the plug-in wrote.
I32 Core::GetMappingSymbolInfo(I32 pos, const char** name, char* classText, U64* start, U64* end, U8* isData) {
  if (pos < 0 || (U32)pos >= g_mod.MapSyms.size()) return -1;
  const CORE_MAPSYM& m = g_mod.MapSyms[(U32)pos];
  if (name) *name = m.Name;
  if (classText) {
    classText[0] = 0;
    if (_Api().ClassifyMappingSymbol) _Api().ClassifyMappingSymbol(m.Name, nullptr, classText, 64);
    classText[63] = 0;
  }
  if (start) *start = m.Addr;
  if (end) *end = _MapSymEnd((U32)pos);
  if (isData) *isData = m.IsData;
  return 0;
}

// Succeeds for any address inside a region, not just its first, so a caller that wants the label
// at its own place compares addr with start. The text is the plug-in's class text, or the symbol
// name if that is empty.
bool Core::GetCodeLabelAt(U64 addr, U64* start, bool* data, QString* text) {
  const I32 p = GetMappingSymbolIndex(addr);
  if (p < 0) return false;
  const char* name = nullptr;
  char cls[64];
  U64 s = 0, e = 0;
  U8 isData = 0;
  if (GetMappingSymbolInfo(p, &name, cls, &s, &e, &isData) != 0) return false;
  if (start) *start = s;
  if (data) *data = isData != 0;
  if (text) *text = QString::fromUtf8(cls[0] ? cls : (name ? name : ""));
  return true;
}

I32 Core::GetMappingSymbolElfIndex(U64 addr) {
  I32 p = GetMappingSymbolIndex(addr);
  return p < 0 ? -1 : (I32)g_mod.MapSyms[(U32)p].ElfIndex;
}

I32 Core::FindSymbolAtAddr(U64 addr, U8 exact, I32 type) {
  ELF_FILE* f = g_mod.File ? g_mod.File : _OpenProgram();
  if (!f || addr == ~0ull) return -1;
  // Function lookups work on aligned addresses, so with an alignment of 2 the odd address of a
  // Thumb function finds the same symbol as the even one. For an exact match both sides are
  // aligned before the comparison; other symbol types below must match to the byte.
  if (type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC) {
    U64 a = _Unreloc(_AlignDown(addr));
    U32 i = ELFAPI_FindFuncSymAtAddr(f, a, false);
    if (i == ~0u) return -1;
    if (exact) {
      U64 sa = _Reloc(ELFAPI_GetSymValueAligned(ELFAPI_GetSymTabEntry(f, i)));
      if (_AlignDown(sa) != _AlignDown(addr)) return -1;
    }
    return (I32)i;
  }
  I64 i = ELFAPI_FindElfSymAtAddr(f, _Unreloc(addr), exact, type);
  if (i < 0) return -1;
  if (exact && _Reloc(ELFAPI_GetSymTabEntry(f, (U32)i)->value) != addr) return -1;
  return (I32)i;
}

I32 Core::ReadProgramValue(U64 addr, U32 len, U64* out) {
  // Accepts only 1, 2, 4 and 8 bytes. The last test refuses a range whose end wraps, including one
  // that ends exactly at the top of the address space.
  if (!out || (len != 1 && len != 2 && len != 4 && len != 8) || addr + len < addr) return -1;
  const U8* p = ELFAPI_GetSegmentData(addr, addr + len);
  if (!p) return -1;
  const bool be = g_mod.ByteOrder == 1;
  U64 v = 0;
  if (len == 8) {
    v = CUTIL_ReadU64(p, be ? 1 : 0);
  } else {
    // Takes the bytes from most to least significant in the program's order. Bytes 12 34 give
    // 0x1234 for a big-endian program and 0x3412 for a little-endian one, independent of the host.
    for (U32 i = 0; i < len; i++) v |= (U64)p[be ? i : len - 1 - i] << (8 * (len - 1 - i));
  }
  *out = v;
  return 0;
}

U32 Core::SwapBytes(U32 size, void* dst, const void* src) {
  if (!dst || !src || (size != 2 && size != 4 && size != 8)) return size;
  // The detour through tmp allows dst and src to be the same buffer. Sizes other than 2, 4 and 8
  // leave dst untouched, yet size is still returned.
  U8 tmp[8];
  memcpy(tmp, src, size);
  U8* d = static_cast<U8*>(dst);
  for (U32 i = 0; i < size; i++) d[i] = tmp[size - 1 - i];
  return size;
}

// Answers whether a section may hold the table. Any executable PROGBITS section qualifies; an
// allocated one without code needs a hint in the symbol at its start or in its own name, compared
// in lower case, as with ".isr_vector".
bool Core::IsVectorTableSection(U32 sec) {
  ELF_FILE* f = g_mod.File;
  if (!f || sec >= ELFAPI_GetSectionCount(f) || ELFAPI_GetSectionType(f, sec) != ELF_SHT_PROGBITS) return false;
  U32 flags = ELFAPI_GetSectionFlags(f, sec);
  if (flags & ELF_SHF_EXECINSTR) return true;
  if (!(flags & ELF_SHF_ALLOC)) return false;
  auto lower = [](const char* s) {
    std::string t(s ? s : "");
    for (char& c : t) c = (char)tolower((unsigned char)c);
    return t;
  };
  U64 a = _Reloc(ELFAPI_GetSectionAddr(f, sec));
  I64 sym = ELFAPI_FindElfSymAtAddr(f, _Unreloc(a), 1, ELF_STT_ANY);
  if (sym >= 0 && lower(ELFAPI_GetElfSymName(f, (U32)sym)).find("vect") != std::string::npos) return true;
  std::string n = lower(ELFAPI_GetSectionName(f, sec));
  return n.find("vector") != std::string::npos || n.find(".interrupts") != std::string::npos;
}

// Narrows an estimate step by step: lowest candidate section, plug-in limits, symbol size, mapping
// symbol region, and finally the user's variables. Without a candidate the start is the image's
// lowest address. The result is 0 in all cases, so callers judge by the size, which may be 0.
I32 Core::GetVectorTableRange(U64* addrOut, U64* sizeOut) {
  ELF_FILE* f = g_mod.File;
  U64 low = IMG_State.segmentCount ? IMG_State.low : 0;
  U64 start = ~0ull, size = 0;
  bool found = false;
  if (f) {
    for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
      if (!IsVectorTableSection(i)) continue;
      U64 a = _Reloc(ELFAPI_GetSectionAddr(f, i));
      if (a < low || (found && a >= start)) continue;
      start = a;
      size = ELFAPI_GetSectionSize(f, i);
      found = true;
    }
  }
  CP_U32 minSize = 0, maxSize = 0;
  if (_Api().GetVectorTableLimits && _Api().GetVectorTableLimits(&minSize, &maxSize) == 0) {
    // The section size is capped, since a candidate may be the whole program code: 0x2000 with a
    // maximum of 0x400 becomes 0x400. Without a section the maximum itself is the estimate.
    if (!found || size > maxSize) size = maxSize;
  }
  if (!found) start = low;
  if (f) {
    I64 sym = ELFAPI_FindElfSymAtAddr(f, _Unreloc(start), 1, ELF_STT_ANY);
    if (sym >= 0) {
      std::string n(ELFAPI_GetElfSymName(f, (U32)sym) ? ELFAPI_GetElfSymName(f, (U32)sym) : "");
      for (char& c : n) c = (char)tolower((unsigned char)c);
      U64 ssz = ELFAPI_GetSymTabEntry(f, (U32)sym)->size;
      // The symbol's size may replace an unknown size or reduce a larger one, never enlarge it,
      // and must exceed the plug-in's minimum. With a minimum of 8 and an estimate of 0x400, a
      // symbol of 0x1C0 bytes gives 0x1C0.
      if (n.find("vect") != std::string::npos && ssz > minSize && !(size && size < ssz)) size = ssz;
    }
  }
  I32 p = GetMappingSymbolIndex(start);
  if (p >= 0 && (U32)p + 1 < g_mod.MapSyms.size()) {
    U64 next = g_mod.MapSyms[(U32)p + 1].Addr;
    if (next > start && (size == 0 || next - start < size)) size = next - start;
  }
  I64 va = APPVAR_Get(VAR_VECTORTABLE_ADDR);
  I64 vs = APPVAR_Get(VAR_VECTORTABLE_SIZE);
  // Address and size are overridden independently, last of all so that nothing above changes them;
  // -1 and 0 are the values for "not set".
  if (va != -1) start = (U64)va;
  if (vs != 0) size = (U64)vs;
  if (addrOut) *addrOut = start;
  if (sizeOut) *sizeOut = size;
  return 0;
}

U32 Core::GetAddrSize(U64 addr) {
  const IMG_SEGMENT* s = _SegmentOf(addr);
  if (s && s->fileClass == 1) return 4;
  if (s && s->fileClass == 2) return 8;
  return _Info().DefAddrSize;
}

U32 Core::GetMachineAt(U64 addr) {
  const IMG_SEGMENT* s = _SegmentOf(addr);
  return s ? s->machine : 0;
}

I32 Core::QueryElfHeader(CP_U32* flags, CP_U32* byteOrder) {
  ELF_FILE* f = g_mod.File;
  if (!f || !ELFAPI_IsFileValid(f) || !_Api().ReadElfHeaderInfo) return -1;
  CP_U32 a = 0, b = 0;
  I32 rc = _Api().ReadElfHeaderInfo(52, ELFAPI_GetFileImage(f), &a, &b);
  if (flags) *flags = a;
  if (byteOrder) *byteOrder = b;
  return rc;
}

U32 Core::GetCTypeSize(U32 typeSet, U32 typeCode) {
  if (!_Ready() || !_Api().GetCTypeInfo) return 0;
  CORE_CTYPE_INFO t;
  memset(&t, 0, sizeof t);
  return _Api().GetCTypeInfo(typeSet, typeCode, &t) == 0 ? t.Size : 0;
}

/* ---- frame register tables ----------------------------------------------- */

I32 Core::CreateFrameRegSets(U32 columns, U32 regs) {
  FreeFrameRegSets();
  if (!columns) columns = 1;
  if (!regs) regs = 1;
  try {
    g_mod.Grid.resize((size_t)columns * 2);
  } catch (const std::bad_alloc&) {
    g_mod.Grid.clear();
    return -1;
  }
  g_mod.GridColumns = columns;
  g_mod.GridRegs = regs;
  return 0;
}

void Core::FreeFrameRegSets() {
  g_mod.Grid.clear();
  g_mod.Grid.shrink_to_fit();
  g_mod.RowView.clear();
  g_mod.GridColumns = 0;
  g_mod.GridRegs = 0;
}

FRAME_REG_SET* Core::GetFrameRegSet(U32 row, U32 column) {
  if (row > 1 || column >= g_mod.GridColumns) return nullptr;
  // Row major: with 50 columns, row 1 column 3 is cell 53.
  FRAME_CELL& c = g_mod.Grid[(size_t)row * g_mod.GridColumns + column];
  if (c.Set.RegCount == 0) {
    c.Values.assign(g_mod.GridRegs, 0);
    // Registers start as invalid, in the state coding of the core module's register arrays, until
    // SetFrameReg or a copy gives them another state.
    c.States.assign(g_mod.GridRegs, 1);
    c.Rules.assign(g_mod.GridRegs, CORE_LOC());
    memset(&c.Set, 0, sizeof c.Set);
    c.Set.FrameIndex = column;
    c.Set.RegCount = g_mod.GridRegs;
    c.Set.ValueWidth = 8;
    c.Set.Values = (CP_U8*)c.Values.data();
    c.Set.States = c.States.data();
    c.Set.UnwindRules = c.Rules.data();
  }
  return &c.Set;
}

FRAME_REG_SET* Core::GetFrameRegSetRow(U32 row, U32* columns) {
  if (row > 1 || !g_mod.GridColumns) return nullptr;
  // The plug-in walks the row as an array of tables; cells are made first.
  g_mod.RowView.resize(g_mod.GridColumns);
  // The view copies each table's header, but the array pointers still lead to the cells. Register
  // values written through the view therefore reach the grid, whereas changes to fields such as
  // FuncStart stay in the view and are lost at the next call.
  for (U32 c = 0; c < g_mod.GridColumns; c++) g_mod.RowView[c] = *GetFrameRegSet(row, c);
  if (columns) *columns = g_mod.GridColumns;
  return g_mod.RowView.data();
}

I32 Core::CopyFrameRegSet(FRAME_REG_SET* dst, const FRAME_REG_SET* src) {
  if (!dst || !src) return -1;
  // Only registers both tables have are copied; states and rules of further ones in dst keep their
  // content. No common register gives -1.
  U32 n = std::min(dst->RegCount, src->RegCount);
  if (!n) return -1;
  memcpy(dst->States, src->States, n);
  memcpy(dst->UnwindRules, src->UnwindRules, sizeof(CORE_LOC) * n);
  if ((U64)dst->RegCount * dst->ValueWidth == (U64)src->RegCount * src->ValueWidth) {
    memcpy(dst->Values, src->Values, (size_t)dst->RegCount * dst->ValueWidth);
  } else {
    // Layouts differ: dst is cleared, then each register gets the bytes both widths share. On a
    // little-endian host, copying 8-byte values into 4-byte slots keeps the low 32 bits.
    memset(dst->Values, 0, (size_t)dst->RegCount * dst->ValueWidth);
    U32 w = std::min(dst->ValueWidth, src->ValueWidth);
    for (U32 i = 0; i < n; i++) memcpy(dst->Values + (size_t)i * dst->ValueWidth, src->Values + (size_t)i * src->ValueWidth, w);
  }
  dst->FrameIndex = src->FrameIndex;
  dst->FuncStart = src->FuncStart;
  dst->FuncEnd = src->FuncEnd;
  return 0;
}

I32 Core::SetFrameReg(U32 row, U32 column, U32 reg, U64 value, U8 status) {
  FRAME_REG_SET* s = GetFrameRegSet(row, column);
  if (!s || reg >= s->RegCount) return -1;
  U8* slot = s->Values + (size_t)reg * s->ValueWidth;
  // Clearing first zeroes the upper bytes of a slot wider than the 8 bytes copied below.
  memset(slot, 0, s->ValueWidth);
  memcpy(slot, &value, std::min<U32>(s->ValueWidth, 8));
  s->States[reg] = status;
  return 0;
}

/* ---- stack use ------------------------------------------------------------ */

I32 Core::GetMaxStackUsage(U32 symIndex) {
  // Walks the function's stored instructions in address order and returns the deepest stack use
  // seen. Branches are not followed and the stack of called functions is not added. An unknown
  // symbol or program gives 0.
  ELF_FILE* f = g_mod.File ? g_mod.File : _OpenProgram();
  if (!f) return 0;
  const ELF_SYM* s = ELFAPI_GetSymTabEntry(f, symIndex);
  if (!s) return 0;
  const U32 align = std::max<U32>(_Info().InstAlign, 1);
  U64 start = _AlignDown(_Reloc(s->value));
  U64 end = start + s->size;
  // A symbol size that runs past the top of the address space is cut there rather than wrapping to
  // an empty range.
  if (end < start) end = ~0ull;
  I64 sum = 0, best = 0;
  INST_INFO r;
  INSTCACHE_ForEachCodeAddr(start, end, align, [&](U64 a) {
    if (IsDataAddr(a) || !IsInstStart(a)) return;
    if (StoreLookup(&r, a) <= 0 || !r.Length) AnalyzeInst(GetMachineAt(a), a, &r);
    if (r.StackDelta) {
      // StackDelta is negative when the stack grows, hence the subtraction. Deltas of -16, -8 and
      // +24 take sum to 16, 24 and 0, and best stays at 24.
      sum -= r.StackDelta;
      best = std::max(best, sum);
    }
  });
  return (I32)std::min<I64>(best, 0x7FFFFFFF);
}
