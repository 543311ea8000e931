// elf_model_load.cpp: the debug-information load: one depth-first walk over
// every unit that offers each DIE to the collectors, fills the per-kind
// lists and the name index, then gathers line rows, macros and call-frame
// tables and logs timings and counts.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"
#include "foundation/bytes/bytecursor.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <mutex>
#include <thread>
#include <unordered_set>

ELF_MODEL* _elf_model_create(ELF_FILE* file);

static const U64 KEY_INFO = 1ULL << 48;

// A main that was also inlined has an abstract entry without code; its
// code is the out-of-line copy that names that entry as its abstract
// origin, as the symbol table's main is. Without such a copy, the entry.
static DwarfDie* _main_with_code(ELF_FILE* file, ELF_MODEL* m, DwarfDie* main) {
  if (!main || ELFAPI_HasOwnAttr(main, DW_AT_low_pc) || ELFAPI_HasOwnAttr(main, DW_AT_ranges)) return main;
  const bool info = ELFAPI_DieIsInfo(main);
  for (U64 key : m->lists[4]) {
    if (!ELFAPI_KeyHasOwnAttr(file, key, DW_AT_abstract_origin)) continue;
    DwarfDie* d = ELFAPI_GetDieByHandle(file, key);
    if (!d || !(ELFAPI_HasOwnAttr(d, DW_AT_low_pc) || ELFAPI_HasOwnAttr(d, DW_AT_ranges))) continue;
    DwarfDie* origin = ELFAPI_GetDieAttrRef(d, DW_AT_abstract_origin);
    if (origin && origin->offset == main->offset && ELFAPI_DieIsInfo(origin) == info) return d;
  }
  return main;
}

static long _cpu_ms() { return (long)(std::clock() * 1000.0 / CLOCKS_PER_SEC); }

static std::vector<U64>& _list(ELF_MODEL* m, int id) {
  switch (id) {
    case ELF_LIST_TYPES: return m->lists[0];
    case ELF_LIST_UNITS: return m->lists[1];
    case ELF_LIST_INLINED: return m->lists[2];
    case ELF_LIST_NS_EXT: return m->lists[3];
    case ELF_LIST_FUNCS: return m->lists[4];
    case ELF_LIST_GLOBALS: return m->lists[5];
    default: return m->lists[6];
  }
}

static void _append(ELF_FILE* file, int id, DwarfDie* die) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (m) _list(m, id).push_back(ELFAPI_GetDieKey(die));
}

/* ---- collectors ----------------------------------------------------- */

static bool _decl(DwarfDie* d) { return ELFAPI_GetDieFlag(d, DW_AT_declaration) != 0; }
static bool _artificial(DwarfDie* d) { return ELFAPI_GetDieFlag(d, DW_AT_artificial) != 0; }

int ELFAPI_CollectGlobalVar(ELF_FILE* file, DwarfDie* die, U32 tag, bool, U64, U64 func, int) {
  if (tag != DW_TAG_variable || _decl(die) || _artificial(die)) return 0;
  if (func && !ELFAPI_HasStaticLocation(die)) return 0;
  _append(file, ELF_LIST_GLOBALS, die);
  return 1;
}

int ELFAPI_CollectFunc(ELF_FILE* file, DwarfDie* die, U32 tag, bool, U64, U64, int) {
  if (tag != DW_TAG_subprogram || _decl(die) || _artificial(die)) return 0;
  _append(file, ELF_LIST_FUNCS, die);
  return 1;
}

int ELFAPI_CollectInlined(ELF_FILE* file, DwarfDie* die, U32 tag, bool, U64, U64, int) {
  if (tag != DW_TAG_inlined_subroutine || _decl(die) || _artificial(die)) return 0;
  _append(file, ELF_LIST_INLINED, die);
  return 1;
}

static bool _is_aggregate(U32 tag) {
  return tag == DW_TAG_class_type || tag == DW_TAG_enumeration_type || tag == DW_TAG_structure_type ||
         tag == DW_TAG_union_type;
}

int ELFAPI_CollectType(ELF_FILE* file, DwarfDie* die, U32 tag, bool, U64, U64, int) {
  bool take = tag == DW_TAG_typedef || tag == DW_TAG_enumerator;
  if (!take && _is_aggregate(tag) && !_decl(die) && !_artificial(die)) {
    U8 found = 0;
    take = ELFAPI_GetDieAttrValue(die, DW_AT_byte_size, &found) != 0;
  }
  if (!take) return 0;
  _append(file, ELF_LIST_TYPES, die);
  return 1;
}

int ELFAPI_CollectNamespace(ELF_FILE* file, DwarfDie* die, U32 tag, bool, U64, U64, int) {
  if (tag != DW_TAG_namespace) return 0;
  _append(file, ELF_LIST_NAMESPACES, die);
  return 1;
}

int ELFAPI_CollectNamespaceExt(ELF_FILE* file, DwarfDie* die, U32 tag, bool, U64, U64, int) {
  if (tag != DW_TAG_namespace || !ELFAPI_HasOwnAttr(die, DW_AT_extension)) return 0;
  U8 found = 0;
  if (!ELFAPI_GetDieAttrValue(die, DW_AT_extension, &found)) return 0;
  _append(file, ELF_LIST_NS_EXT, die);
  return 1;
}

int ELFAPI_CollectMember(ELF_FILE* file, DwarfDie* die, U32 tag, bool isInfo, U64 parent, U64, int) {
  if (tag != DW_TAG_member && tag != DW_TAG_enumerator && tag != DW_TAG_subprogram) return 0;
  if (!parent) return 0;
  // The parent's record, walked before its children, gives its tag (a
  // parent without one has none).
  ELF_DIE_INFO* p = ELFAPI_FindDieInfo(file, (parent & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0));
  if (!p || !_is_aggregate(p->tag) || _artificial(die)) return 0;
  DwarfDie* def = ELFAPI_GetDieDefinition(die);
  if (!def) def = die;
  ELF_MODEL* m = ELFAPI_GetModel(file);
  ELF_DIE_EXTRA* x = ELFAPI_DieExtra(m, p);
  if (x && ELFAPI_HandleListAppend(m, &x->members, ELFAPI_GetDieKey(def)) == 0 && m) {
    m->memberCount++;
    if (x->members->count == 1) m->memberOwners.push_back(p);
  }
  return def == die ? 1 : 0;
}

int ELFAPI_CollectLocal(ELF_FILE* file, DwarfDie* die, U32 tag, bool isInfo, U64, U64 func, int) {
  if ((tag != DW_TAG_variable && tag != DW_TAG_formal_parameter) || !func || _decl(die)) return 0;
  ELF_DIE_INFO* f = ELFAPI_GetDieInfo(file, (func & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0));
  ELF_MODEL* m = ELFAPI_GetModel(file);
  ELF_DIE_EXTRA* x = ELFAPI_DieExtra(m, f);
  if (x && ELFAPI_HandleListAppend(m, &x->locals, ELFAPI_GetDieKey(die)) == 0 && m) m->localCount++;
  return 1;
}

int ELFAPI_CollectBaseClass(ELF_FILE* file, DwarfDie* die, U32 tag, bool isInfo, U64 parent, U64, int) {
  if (tag != DW_TAG_inheritance || !parent) return 0;
  U8 found = 0;
  if (ELFAPI_GetDieAttrValue(die, DW_AT_artificial, &found) != 0) return 0;
  ELF_DIE_INFO* p = ELFAPI_GetDieInfo(file, (parent & 0xFFFFFFFFFFFFULL) | (isInfo ? KEY_INFO : 0));
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (ELF_DIE_EXTRA* x = ELFAPI_DieExtra(m, p)) ELFAPI_HandleListAppend(m, &x->baseClasses, ELFAPI_GetDieKey(die));
  return 1;
}

/* ---- units read ahead ------------------------------------------------ */

// The DIEs of one unit after its root, in walk order with their depths,
// read on a worker thread with a reader of the unit's own; the walk then
// only offers them to the collectors. A unit the reader cannot read as
// the walk would (see _scan_unit) is walked the usual way.
struct ELF_SCAN_DIE {
  DwarfDie* die;
  int depth;
};
struct ELF_UNIT_SCAN {
  DwarfUnitReader* reader = nullptr;   // owns the DIEs
  U64 rootOffset = 0, rootEnd = 0;     // the root the walk starts from
  std::vector<ELF_SCAN_DIE> dies;
  ~ELF_UNIT_SCAN() { _dwarf_unit_reader_free(reader); }
};

static int _loadThreads;   // 0: chosen by the machine (see _scan_threads)

void ELFAPI_SetLoadThreads(int threads) { _loadThreads = threads < 0 ? 0 : threads; }

// Units larger than this are walked the usual way: their DIEs read ahead
// at once would take too much memory.
static const U64 SCAN_UNIT_MAX = 4u << 20;

// ELFAPI_NextDie over a reader. Sets *bail when the step cannot be taken
// as ELFAPI_NextDie takes it without the handle's shared state.
static DwarfDie* _scan_next(DwarfUnitReader* r, DwarfDie* die, int* depth, bool* bail) {
  DwarfCu* cu = die->cu;
  U64 cand = die->endOffset;
  if (die->abbrev && die->abbrev->children) {
    if (*depth > 64 && ELFAPI_HasOwnAttr(die, DW_AT_sibling)) {
      const DwarfAttrEntry* e = nullptr;
      for (U32 i = 0; i < die->attrCount && !e; i++)
        if (die->attrs[i].attr == DW_AT_sibling) e = &die->attrs[i];
      DwarfSection* sec = cu->isInfo ? die->dbg->infoSection : die->dbg->typesSection;
      BYTE_CURSOR c = BYTES_Cursor(sec->data, cu->endOffset < sec->size ? cu->endOffset : sec->size,
                                   dwarf_entry_value_offset(die, e), die->dbg->read == _dwarf_read_msb);
      U64 v = 0;
      if (c.pos > c.size) c.bad = 1;
      switch (e->form) {
        case DW_FORM_ref1: v = BYTES_U8(&c); break;
        case DW_FORM_ref2: v = BYTES_U(&c, 2); break;
        case DW_FORM_ref4: v = BYTES_U(&c, 4); break;
        case DW_FORM_ref8: v = BYTES_U(&c, 8); break;
        case DW_FORM_ref_udata: v = BYTES_Uleb(&c); break;
        default: *bail = true; return nullptr;
      }
      U64 target = cu->offset + (U32)v;
      if (BYTES_Ok(&c) && target > die->offset) cand = target;
    } else if (*depth <= 64) {
      (*depth)++;
    }
  }
  while (cand < cu->endOffset) {
    DwarfDie* next = nullptr;
    DwarfError err;
    int rc = _dwarf_unit_reader_die(r, cand, &next, &err);
    if (rc == 0) return next;
    if (rc != -1 || *depth <= 0) return nullptr;
    cand++;
    (*depth)--;
  }
  return nullptr;
}

// Reads a unit ahead; null when it is to be walked the usual way.
static ELF_UNIT_SCAN* _scan_unit(DwarfCu* cu, DwarfBlockPool* pool) {
  if (cu->endOffset - cu->firstEntry > SCAN_UNIT_MAX) return nullptr;
  ELF_UNIT_SCAN* s = new (std::nothrow) ELF_UNIT_SCAN;
  if (!s) return nullptr;
  s->reader = _dwarf_unit_reader_create(cu, pool);
  DwarfDie* root = nullptr;
  DwarfError err;
  if (!_dwarf_unit_reader_usable(s->reader) ||
      _dwarf_unit_reader_die(s->reader, cu->firstEntry, &root, &err) != 0) {
    delete s;
    return nullptr;
  }
  s->rootOffset = root->offset;
  s->rootEnd = root->endOffset;
  // About one DIE in twelve bytes of compiler output.
  s->dies.reserve((size_t)((cu->endOffset - cu->firstEntry) / 12 + 16));
  int depth = 0;
  bool bail = false;
  for (DwarfDie* die = root; die;) {
    DwarfDie* next = die->endOffset < cu->endOffset ? _scan_next(s->reader, die, &depth, &bail) : nullptr;
    if (bail) {
      delete s;
      return nullptr;
    }
    if (next) s->dies.push_back({next, depth});
    die = next;
  }
  return s;
}

// Reads units ahead of the walk on worker threads, a few units ahead of
// the one the walk takes, so that the DIEs read ahead take little memory.
class _UnitScanner {
 public:
  _UnitScanner(const std::vector<DwarfCu*>& units, int threads)
      : m_units(units), m_scans(units.size()), m_state(units.size(), kPending) {
    // Each worker reads one unit ahead of the walk at most: the walk is the
    // slower part, so the window is always full.
    m_window = (size_t)threads;
    m_pool = threads ? _dwarf_block_pool_create() : nullptr;
    for (int i = 0; i < threads; i++) {
      try {
        m_threads.emplace_back(&_UnitScanner::_Run, this);
      } catch (...) {
        break;   // fewer workers; with none every unit is walked the usual way
      }
    }
  }
  ~_UnitScanner() {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    for (std::thread& t : m_threads) t.join();
    for (ELF_UNIT_SCAN* s : m_scans) delete s;
    _dwarf_block_pool_free(m_pool);
  }
  // The scan of unit i (asked in unit order), or null: to be walked the
  // usual way. The caller deletes it.
  ELF_UNIT_SCAN* Take(size_t i) {
    std::unique_lock<std::mutex> l(m_mutex);
    if (m_threads.empty() || i >= m_units.size()) return nullptr;
    m_taken = i + 1;
    m_cv.notify_all();
    if (m_state[i] == kPending) {
      // Not started yet: the walk reads it itself.
      m_state[i] = kDone;
      if (m_next <= i) m_next = i + 1;
      return nullptr;
    }
    m_cv.wait(l, [&] { return m_state[i] == kDone; });
    ELF_UNIT_SCAN* s = m_scans[i];
    m_scans[i] = nullptr;
    return s;
  }

 private:
  enum { kPending, kRunning, kDone };
  void _Run() {
    std::unique_lock<std::mutex> l(m_mutex);
    for (;;) {
      m_cv.wait(l, [this] {
        return m_stop || (m_next < m_units.size() && m_next < m_taken + m_window);
      });
      if (m_stop) return;
      size_t i = m_next++;
      if (m_state[i] != kPending) continue;
      m_state[i] = kRunning;
      l.unlock();
      ELF_UNIT_SCAN* s = _scan_unit(m_units[i], m_pool);
      l.lock();
      m_scans[i] = s;
      m_state[i] = kDone;
      m_cv.notify_all();
    }
  }
  std::vector<DwarfCu*> m_units;
  DwarfBlockPool* m_pool = nullptr;      // storage of the scans' readers
  std::vector<ELF_UNIT_SCAN*> m_scans;
  std::vector<U8> m_state;
  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  size_t m_next = 0;     // next unit a worker takes
  size_t m_taken = 0;    // units the walk has asked for
  size_t m_window = 0;   // units read ahead of the walk at most
  bool m_stop = false;
};

static int _scan_threads(size_t units) {
  if (_loadThreads) return _loadThreads - 1;
  // One worker reading ahead takes the DIE parse (and a heap allocation per
  // DIE) off the walk: a program of 20,000 functions opened about a tenth
  // faster with it on an 8-processor machine with processors free, for
  // about a megabyte more; more workers gained nothing, as the walk's own
  // work (the collectors and the index) dominates. Where there is little
  // to spare, or few units to read ahead, the load reads on one thread.
  unsigned cores = std::thread::hardware_concurrency();
  return cores >= 4 && units >= 4 ? 1 : 0;
}

/* ---- the walk ------------------------------------------------------- */

// The first entry at or after cand that is no null entry, each null entry
// closing one level of depth; null at the unit's end or on an error.
static DwarfDie* _next_at(DwarfDebug* dbg, DwarfCu* cu, U64 cand, int* depth) {
  DwarfSection* sec = cu->isInfo ? dbg->infoSection : dbg->typesSection;
  while (cand < cu->endOffset) {
    DwarfDie* next = nullptr;
    DwarfError err;
    int rc = _dwarf_die_parse(dbg, sec, cu, cu->offsetSize, cand, cu->endOffset, &next, 0, &err);
    if (rc == 0) return next;
    if (rc != -1 || *depth <= 0) return nullptr;
    // A null entry closes one level.
    cand++;
    (*depth)--;
  }
  return nullptr;
}

DwarfDie* ELFAPI_NextDie(DwarfDie* die, int* depth) {
  if (!die || !die->cu || !depth) return nullptr;
  DwarfCu* cu = die->cu;
  U64 cand = die->endOffset;
  if (die->abbrev && die->abbrev->children) {
    if (*depth > 64 && ELFAPI_HasOwnAttr(die, DW_AT_sibling)) {
      U8 found = 0;
      DwarfAttribute* at = ELFAPI_GetOwnAttr(die, DW_AT_sibling, &found);
      I64 v = 0;
      if (at && ELFAPI_AttrValue(at, &v) && (U64)v > die->offset) cand = (U64)v;
      _dwarf_attr_free(at);
    } else if (*depth <= 64) {
      (*depth)++;
    }
  }
  return _next_at(die->dbg, cu, cand, depth);
}

static bool _indexed_tag(U32 tag) {
  switch (tag) {
    case DW_TAG_base_type: case DW_TAG_array_type: case DW_TAG_pointer_type: case DW_TAG_reference_type:
    case DW_TAG_subroutine_type: case DW_TAG_ptr_to_member_type: case DW_TAG_subprogram:
    case DW_TAG_unspecified_type: case DW_TAG_formal_parameter: case DW_TAG_member:
    case DW_TAG_inlined_subroutine: case DW_TAG_constant: case DW_TAG_variable:
      return true;
    default:
      return false;
  }
}

static void _index_name(ELF_FILE* file, DwarfDie* die, U32 tag) {
  const char* name = ELFAPI_GetOwnName(die);
  if (!name || !*name) return;
  if (!_indexed_tag(tag)) {
    if (!_is_aggregate(tag)) return;
    U8 found = 0;
    I64 size = ELFAPI_GetDieAttrValue(die, DW_AT_byte_size, &found);
    if (!found) size = ELFAPI_GetDieAttrValue(die, DW_AT_bit_size, &found) / 8;
    if (!size) return;
  }
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m) return;
  bool decl = _decl(die);
  U64 key = ELFAPI_NameKey(name, tag, decl);
  I32 head = ELFAPI_NameHead(m, key);
  // A later DIE of the same name, tag and kind replaces the earlier one.
  // Names held once in the string section come as the same text.
  for (I32 e = head; e >= 0; e = m->nameEntries[e].next) {
    ELF_NAME_ENTRY& n = m->nameEntries[e];
    if (n.tag == tag && n.decl == (decl ? 1 : 0) && (n.name == name || strcmp(n.name, name) == 0)) {
      // The walk meets DIEs in key order; members read later than the
      // walk keep the entry of a DIE after them.
      U64 k = ELFAPI_GetDieKey(die);
      if (k >= n.dieKey) n.dieKey = k;
      return;
    }
  }
  ELF_NAME_ENTRY n{name, (U16)tag, (U8)(decl ? 1 : 0), ELFAPI_GetDieKey(die), head};
  if (m->walking) m->nameEntriesAhead.Fill(m->nameEntries);
  m->nameEntries.push_back(n);
  if (!ELFAPI_SetNameHead(m, key, (I32)(m->nameEntries.size() - 1))) m->nameEntries.pop_back();
}

/* ---- members read on first use -------------------------------------- */

static bool _deferMembers = true;

void ELFAPI_SetDeferMembers(bool defer) { _deferMembers = defer; }

// A child the walk may leave for later: a data member without children
// that declares nothing (a static member's declaration is looked up by
// name while the load runs).
static bool _plain_member(DwarfDie* d) {
  return d && d->abbrev && !d->abbrev->children && ELFAPI_DieTag(d) == DW_TAG_member &&
         !ELFAPI_HasOwnAttr(d, DW_AT_declaration);
}

static bool _declares(const DwarfAbbrev* ab) {
  U64 k = 0;
  for (const DwarfAttrDef* d = ab->head; d && k < ab->attrCount; d = d->next, k++)
    if (d->attr == DW_AT_declaration) return true;
  return false;
}

// Called for a structure or union with children at depth: when they are
// all plain members, notes the aggregate as deferred, passes over them
// and gives the DIE after them (next, depth; null at the unit's end):
// true. Otherwise false, and the walk reads the children as usual. Without
// a scan the children are stepped over in place, not read.
static bool _defer_members(ELF_FILE* file, DwarfDie* die, ELF_DIE_INFO* info, int depth, U64 unitEnd,
                           const ELF_UNIT_SCAN* scan, size_t* scanned, DwarfDie** next, int* nextDepth) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m) return false;
  U64 end = unitEnd;
  DwarfDie* after = nullptr;
  int afterDepth = 0;
  size_t kids = 0;
  if (scan) {
    size_t j = *scanned;
    for (; j < scan->dies.size() && scan->dies[j].depth > depth; j++, kids++)
      if (scan->dies[j].depth != depth + 1 || !_plain_member(scan->dies[j].die)) return false;
    if (!kids) return false;
    if (j < scan->dies.size()) {
      after = scan->dies[j].die;
      afterDepth = scan->dies[j].depth;
      end = after->offset;
      j++;
    }
    *scanned = j;
  } else {
    U64 at = die->endOffset;
    for (;;) {
      DwarfAbbrev* ab = nullptr;
      U64 following = 0;
      int rc = _dwarf_die_skip(die->cu, at, &ab, &following);
      if (rc == -1) break;   // the null entry closing the children
      if (rc != 0 || ab->tag != DW_TAG_member || ab->children || _declares(ab)) return false;
      kids++;
      at = following;
    }
    if (!kids) return false;
    // As the walk steps on from the last child.
    afterDepth = depth + 1;
    after = _next_at(die->dbg, die->cu, at, &afterDepth);
    if (after) end = after->offset;
  }
  m->deferred.push_back({ELFAPI_GetDieKey(die), end, info, false});
  m->deferredLeft++;
  m->memberCount += (U32)kids;
  info->visited = ELF_VISITED_DEFERRED;
  *next = after;
  *nextDepth = afterDepth;
  return true;
}

// Reads the members of deferred entry i as the walk would have: records,
// member list, kept DIEs and names.
static void _read_members(ELF_FILE* file, ELF_MODEL* m, size_t i) {
  ELF_MODEL::DeferredMembers& e = m->deferred[i];
  if (e.done) return;
  e.done = true;
  m->deferredLeft--;
  e.info->visited = 1;
  DwarfDebug* dbg = file->dwarf;
  if (!dbg) return;
  bool isInfo = (e.key & KEY_INFO) != 0;
  U64 offset = e.key & 0xFFFFFFFFFFFFULL;
  // The walk may be under way: the current units stay as they are.
  DwarfCu* infoCu = dbg->curInfoCu;
  DwarfCu* typesCu = dbg->curTypesCu;
  DwarfDie* agg = ELFAPI_LoadDie(dbg, offset, isInfo, false, nullptr);
  int depth = 0;
  DwarfDie* c = agg && agg->offset == offset && agg->endOffset < e.end ? ELFAPI_NextDie(agg, &depth) : nullptr;
  U32 counted = 0;
  while (c && depth == 1 && c->offset < e.end) {
    U32 tag = ELFAPI_DieTag(c);
    ELF_DIE_INFO* info = ELFAPI_GetDieInfo(file, ELFAPI_GetDieKey(c));
    if (info) info->parent = (U32)offset;
    int keep = 0;
    if (info && !info->visited) {
      info->tag = (U16)tag;
      U32 before = m->memberCount;
      keep = ELFAPI_CollectMember(file, c, tag, isInfo, offset, 0, 1);
      counted += m->memberCount - before;
      info->visited = 1;
    }
    _index_name(file, c, tag);
    DwarfDie* n = c->endOffset < e.end ? ELFAPI_NextDie(c, &depth) : nullptr;
    if (keep) ELFAPI_MarkDieAt(file, c, info);
    ELFAPI_ReleaseTempDieAt(c, info);
    c = n;
  }
  if (c) ELFAPI_ReleaseTempDie(c);
  if (agg) dwarf_release(dbg, agg, DW_DLA_DIE);
  // The load counted the children already.
  m->memberCount -= counted;
  if (!m->walking) std::vector<ELF_DIE_INFO*>().swap(m->memberOwners);
  dbg->curInfoCu = infoCu;
  dbg->curTypesCu = typesCu;
}

void ELFAPI_ReadDeferredMembers(const ELF_FILE* file, const ELF_DIE_INFO* info) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !info || info->visited != ELF_VISITED_DEFERRED) return;
  for (size_t i = 0; i < m->deferred.size(); i++)
    if (m->deferred[i].info == info) return _read_members(const_cast<ELF_FILE*>(file), m, i);
}

bool ELFAPI_ReadDeferredAt(const ELF_FILE* file, U64 key) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !m->deferredLeft) return false;
  // The last aggregate starting before key; its children lie after it, up
  // to its end, in the same section.
  auto it = std::upper_bound(m->deferred.begin(), m->deferred.end(), key,
                             [](U64 k, const ELF_MODEL::DeferredMembers& e) { return k < e.key; });
  if (it == m->deferred.begin()) return false;
  --it;
  if (it->done || key == it->key || (key & KEY_INFO) != (it->key & KEY_INFO) ||
      (key & 0xFFFFFFFFFFFFULL) >= it->end)
    return false;
  _read_members(const_cast<ELF_FILE*>(file), m, (size_t)(it - m->deferred.begin()));
  return true;
}

void ELFAPI_ReadAllDeferredMembers(const ELF_FILE* file) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  for (size_t i = 0; m && m->deferredLeft && i < m->deferred.size(); i++)
    _read_members(const_cast<ELF_FILE*>(file), m, i);
}

// The walk of one unit; with a scan, its DIEs and depths come from the scan
// (read ahead on another thread exactly as ELFAPI_NextDie reads them)
// instead of being read here.
// Whether every open parent is the unit, a namespace, a function, a block
// or an inline expansion: the scopes whose variables ELFAPI_IsUnitLocationListed
// asks about.
template <class ENTRY>
static bool _in_code_scope(const ENTRY* stack, int top) {
  for (int i = 0; i < top; i++) {
    switch (stack[i].tag) {
      case DW_TAG_compile_unit:
      case DW_TAG_partial_unit:
      case DW_TAG_namespace:
      case DW_TAG_subprogram:
      case DW_TAG_lexical_block:
      case DW_TAG_inlined_subroutine: break;
      default: return false;
    }
  }
  return true;
}

static int _walk_unit(ELF_FILE* file, DwarfDie* root, const ELF_COLLECTOR* collectors, int count,
                      const ELF_UNIT_SCAN* scan) {
  if (!file || !root || !root->cu) return -1;
  size_t scanned = 0;
  struct Entry { U64 offset; U32 tag; };
  Entry stack[64];   // open parents of the current DIE
  int top = 0;
  int depth = 0, prevDepth = 0;
  U64 prevOffset = 0;
  U32 prevTag = 0;
  bool isInfo = root->cu->isInfo != 0;
  U64 unitEnd = root->cu->endOffset;
  DwarfDie* die = root;
  while (die) {
    U32 tag = ELFAPI_DieTag(die);
    if (die != root && depth > prevDepth && top < 64) stack[top++] = {prevOffset, prevTag};
    if (top > depth) top = depth;
    U64 parent = top ? stack[top - 1].offset : 0;
    U64 func = 0;
    for (int i = top - 1; i >= 0; i--)
      if (stack[i].tag == DW_TAG_subprogram || stack[i].tag == DW_TAG_inlined_subroutine ||
          stack[i].tag == DW_TAG_subroutine_type) {
        func = stack[i].offset;
        break;
      }
    ELF_DIE_INFO* info = ELFAPI_GetDieInfo(file, ELFAPI_GetDieKey(die));
    if (info && parent) info->parent = (U32)parent;
    // Walked again: members left before are read first, as they were then.
    if (info && info->visited == ELF_VISITED_DEFERRED) ELFAPI_ReadDeferredMembers(file, info);
    int keep = 0;
    if (info && !info->visited) {
      info->tag = (U16)tag;
      for (int c = 0; c < count; c++) keep |= collectors[c](file, die, tag, isInfo, parent, func, depth);
      info->visited = 1;
    }
    if (isInfo && (tag == DW_TAG_variable || tag == DW_TAG_formal_parameter) && !root->cu->locationListed &&
        _in_code_scope(stack, top))
      ELFAPI_NoteLocationListed(die);
    _index_name(file, die, tag);
    prevDepth = depth;
    prevOffset = die->offset;
    prevTag = tag;
    DwarfDie* next = nullptr;
    bool nextKnown = false;
    if (_deferMembers && info && info->visited == 1 && (tag == DW_TAG_structure_type || tag == DW_TAG_union_type) &&
        die->abbrev && die->abbrev->children && depth < 60 && die != root)
      nextKnown = _defer_members(file, die, info, depth, unitEnd, scan, &scanned, &next, &depth);
    if (nextKnown) {
      // next and depth are those of the DIE after the children
    } else if (scan) {
      if (scanned < scan->dies.size()) {
        next = scan->dies[scanned].die;
        depth = scan->dies[scanned].depth;
        scanned++;
      }
    } else if (die->endOffset < unitEnd) {
      next = ELFAPI_NextDie(die, &depth);
    }
    // Kept DIEs are marked, not held: the image holds them, and only the
    // few a query asks for are read again. Scanned DIEs go with their scan.
    // The DIE's record is at hand: marking and releasing need no lookup.
    if (die != root) {
      if (keep) ELFAPI_MarkDieAt(file, die, info);
      if (!scan) ELFAPI_ReleaseTempDieAt(die, info);
    }
    die = next;
  }
  return 0;
}

int ELFAPI_WalkUnit(ELF_FILE* file, DwarfDie* root, const ELF_COLLECTOR* collectors, int count) {
  return _walk_unit(file, root, collectors, count, nullptr);
}

static int _parse_unit(ELF_FILE* file, DwarfDie* root, const ELF_UNIT_SCAN* scan) {
  if (!file || !root || !root->cu) return -1;
  static const ELF_COLLECTOR infoCollectors[] = {
      ELFAPI_CollectGlobalVar, ELFAPI_CollectFunc, ELFAPI_CollectInlined,
      ELFAPI_CollectType, ELFAPI_CollectNamespace, ELFAPI_CollectNamespaceExt,
      ELFAPI_CollectMember, ELFAPI_CollectLocal, ELFAPI_CollectBaseClass};
  static const ELF_COLLECTOR typeCollectors[] = {ELFAPI_CollectType, ELFAPI_CollectMember,
                                                 ELFAPI_CollectBaseClass};
  if (root->cu->isInfo) _walk_unit(file, root, infoCollectors, 9, scan);
  else _walk_unit(file, root, typeCollectors, 3, scan);
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m) return 0;
  U8 found = 0;
  I64 lang = ELFAPI_GetDieAttrValue(root, DW_AT_language, &found);
  if (found) {
    if (lang == 4 || lang == 25 || lang == 26 || lang == 33) m->language = ELF_LANG_CPP;
    else if (lang == 28) m->language = ELF_LANG_RUST;
  } else {
    const char* name = ELFAPI_GetOwnName(root);
    if (name && strstr(name, ".cpp")) m->language = ELF_LANG_CPP;
    else if (name && !strstr(name, ".c") && strstr(name, ".rs")) m->language = ELF_LANG_RUST;
  }
  return 0;
}

int ELFAPI_ParseUnit(ELF_FILE* file, DwarfDie* root) { return _parse_unit(file, root, nullptr); }

int ELFAPI_CollectMacros(ELF_FILE* file) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !file->dwarf) return -1;
  if (!file->dwarf->macroVersion && _dwarf_macinfo_init(file->dwarf) != 0) return -1;
  I64 n = 0;
  DwarfMacroUnit** units = _dwarf_macinfo_units(&n);
  for (I64 i = 0; units && i < n; i++) {
    DwarfMacroUnit* u = units[i];
    for (I64 k = 0; u && k < u->count; k++) {
      DwarfMacroEntry* e = &u->entries[k];
      if (e->type != DW_MACRO_define && e->type != DW_MACRO_define_strp && e->type != DW_MACRO_define_sup &&
          e->type != DW_MACRO_define_strx)
        continue;
      e->unitIndex = i;
      if (CARR_Append(&m->macros, (U64)(uintptr_t)e) != 0) {
        ELFAPI_ReportError(ELFERR_NOMEM);
        return 0;
      }
    }
  }
  return 0;
}

static void _info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void _info(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(ELFAPI_InfoText, sizeof ELFAPI_InfoText, fmt, ap);
  va_end(ap);
  ELFAPI_LogInfo();
}

// What a unit keeps of its table's rows once they go back: the file
// numbers they name, each once, in the order the rows first name them
// (appended to out; pathCount numbers have paths), and the bounds of their
// addresses and columns.
static void _row_facts(const DwarfLineTable* lt, U32 pathCount, std::vector<U32>& out, ELF_MODEL::LineUnit& u) {
  std::vector<U8> seen((size_t)pathCount + 1, 0);
  std::unordered_set<U32> others;   // numbers past the file list (a malformed table)
  U32 last = 0;
  u.lowAddr = ~0ULL;
  u.highAddr = u.maxColumn = 0;
  u.anyStmt = false;
  u.ascending = true;
  for (U64 k = 0; k < lt->rowCount; k++) {
    const DwarfLineRow& r = lt->rowData[k];
    if (k && r.address < lt->rowData[k - 1].address) u.ascending = false;
    u.lowAddr = std::min(u.lowAddr, r.address);
    u.highAddr = std::max(u.highAddr, r.address);
    u.maxColumn = std::max(u.maxColumn, r.column);
    if (r.isStmt) u.anyStmt = true;
    U32 f = r.file;
    if (k && f == last) continue;
    last = f;
    if (f <= pathCount) {
      if (seen[f]) continue;
      seen[f] = 1;
    } else if (!others.insert(f).second) {
      continue;
    }
    out.push_back(f);
  }
}

// Reads the line table of the unit being walked on a second thread: the
// walk of a unit and its line program take times of the same order. A
// table that cannot be read there quietly is read again the usual way.
class _SideLines {
 public:
  ~_SideLines() {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_result) _dwarf_lineno_free(m_result);
  }
  void Start(DwarfCu* cu, U64 offset, const char* compDir) {
    if (m_cu) _dwarf_lineno_free(Finish(m_cu));
    std::lock_guard<std::mutex> l(m_mutex);
    if (!m_thread.joinable()) {
      try {
        m_thread = std::thread(&_SideLines::_Run, this);
      } catch (...) {
        return;   // no thread: every table is read on the loading thread
      }
    }
    m_cu = cu;
    m_offset = offset;
    m_compDir = compDir;
    m_state = kQueued;
    m_cv.notify_all();
  }
  // The table of cu read on the side, or null: not started yet (taken
  // back), not given to the side, or not readable there.
  DwarfLineTable* Finish(DwarfCu* cu) {
    std::unique_lock<std::mutex> l(m_mutex);
    if (!m_cu || m_cu != cu) return nullptr;
    if (m_state == kQueued) {
      m_state = kIdle;
      m_cu = nullptr;
      return nullptr;
    }
    m_cv.wait(l, [this] { return m_state == kDone; });
    DwarfLineTable* r = m_result;
    m_result = nullptr;
    m_state = kIdle;
    m_cu = nullptr;
    return r;
  }

 private:
  enum State { kIdle, kQueued, kRunning, kDone };
  void _Run() {
    std::unique_lock<std::mutex> l(m_mutex);
    for (;;) {
      m_cv.wait(l, [this] { return m_stop || m_state == kQueued; });
      if (m_stop) return;
      m_state = kRunning;
      DwarfCu* cu = m_cu;
      U64 offset = m_offset;
      const char* compDir = m_compDir;
      l.unlock();
      DwarfLineTable* lt = _dwarf_lineno_decode_quiet(cu, offset, compDir);
      l.lock();
      m_result = lt;
      m_state = kDone;
      m_cv.notify_all();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::thread m_thread;
  bool m_stop = false;
  State m_state = kIdle;
  DwarfCu* m_cu = nullptr;
  U64 m_offset = 0;
  const char* m_compDir = nullptr;
  DwarfLineTable* m_result = nullptr;
};

// Walks every unit of one section; returns the processor time spent.
static long _walk_units(ELF_FILE* file, ELF_MODEL* m, bool isInfo, long* lineTime) {
  DwarfDebug* dbg = file->dwarf;
  long time = 0;
  DwarfSection* sec = isInfo ? dbg->infoSection : dbg->typesSection;
  if (!sec) return 0;
  _dwarf_info_load(dbg, 1, isInfo);
  _SideLines side;
  std::vector<DwarfCu*> units;
  for (DwarfCu* cu = isInfo ? dbg->infoHead : dbg->typesHead; cu; cu = cu->next) units.push_back(cu);
  _UnitScanner scanner(units, _scan_threads(units.size()));
  // Line tables whose rows are to go back, and how many rows they hold.
  static const U64 RELEASE_ROWS = 1u << 16;
  std::vector<DwarfLineTable*> toRelease;
  U64 rowsToRelease = 0;
  // The tables' rows go back in turn: their pages are used again.
  if (isInfo) _dwarf_lineno_recycle_rows(dbg, ~0ULL);
  auto releaseRows = [&]() {
    _dwarf_lineno_release_rows_many(toRelease.data(), toRelease.size());
    toRelease.clear();
    rowsToRelease = 0;
  };
  for (size_t unit = 0; unit < units.size(); unit++) {
    DwarfCu* cu = units[unit];
    std::unique_ptr<ELF_UNIT_SCAN> scan(scanner.Take(unit));
    long t0 = _cpu_ms();
    if (isInfo) dbg->curInfoCu = cu;
    else dbg->curTypesCu = cu;
    (isInfo ? m->infoUnits : m->typeUnits).push_back(cu);
    (isInfo ? m->infoStarts : m->typeStarts).push_back(cu->firstEntry);
    if (!isInfo) {
      U64 sig;
      memcpy(&sig, cu->typeSignature, 8);
      m->typeSigs.emplace(sig, cu);
    }
    if (isInfo && cu->version > m->dwarfVersion) m->dwarfVersion = cu->version;
    DwarfDie* root = ELFAPI_LoadDie(dbg, 0, isInfo, false, nullptr);
    bool ok = root != nullptr;
    if (root) {
      if (!ELFAPI_RegisterDie(file, root)) {
        dwarf_release(dbg, root, DW_DLA_DIE);
        root = ELFAPI_GetDieByHandle(file, cu->firstEntry | (isInfo ? KEY_INFO : 0));
      }
      if (isInfo && root) m->lists[1].push_back(ELFAPI_GetDieKey(root));
      U64 lineOffset = 0;
      const char* compDir = nullptr;
      if (isInfo && root && _dwarf_unit_line_source(root, &lineOffset, &compDir) == 0)
        side.Start(cu, lineOffset, compDir);
      // The scan started from the same root (the one kept may be another
      // read of it).
      if (scan && root && (scan->rootOffset != root->offset || scan->rootEnd != root->endOffset))
        scan.reset();
      ok = root && _parse_unit(file, root, scan.get()) == 0;
    }
    if (!ok) {
      char at[32];
      snprintf(at, sizeof at, "0x%llX", (unsigned long long)cu->offset);
      ELFAPI_ReportArgs(isInfo ? ELFERR_COMP_UNIT : ELFERR_TYPE_UNIT, false, at, nullptr);
    }
    long t1 = _cpu_ms();
    time += t1 - t0;
    if (DwarfLineTable* read = side.Finish(cu)) {
      if (!cu->lines) cu->lines = read;
      else _dwarf_lineno_free(read);
    }
    if (isInfo && root && ELFAPI_HasOwnAttr(root, DW_AT_stmt_list)) {
      DwarfLineTable* lt = nullptr;
      DwarfError err;
      int rc = dwarf_srclines_table(root, &lt, &err);
      if (rc == 1) {
        ELFAPI_ReportWarning(ELFERR_LINE_INFO);
      } else if (rc == 0 && lt && lt->rowCount <= 0xFFFFFFFFULL - m->lineRowCount) {
        // Paths of the table's file entries, by file number (numbers count
        // from 1 in line tables before version 5).
        ELF_MODEL::LineUnit u{m->lineRowCount, (U32)m->linePaths.size(), 0, lt, cu->offset, 0, 0, 0, 0, 0, false, true};
        if (lt->version < 5) m->linePaths.push_back(nullptr);
        for (DwarfFileEntry* e = lt->fileHead; e; e = e->next)
          m->linePaths.push_back(e->fullPath ? e->fullPath : (e->name ? e->name : ""));
        u.pathCount = (U32)(m->linePaths.size() - u.pathStart);
        u.fileStart = (U32)m->lineFiles.size();
        _row_facts(lt, u.pathCount, m->lineFiles, u);
        u.fileCount = (U32)(m->lineFiles.size() - u.fileStart);
        m->lineUnits.push_back(u);
        m->lineRowCount += (U32)lt->rowCount;
        // The rows go back until they are asked for (read again then, the
        // same): held for every unit, they would be the largest part of
        // the open program's memory. They go back a few units at a time:
        // each giving back makes every processor running the load drop
        // its view of the pages.
        // The first units' rows, as many as the line map takes in its first
        // step, stay as they are: the map would read them again at once.
        if (m->lineRowCount > ELF_SRC_LINE_FIRST_ROWS) {
          toRelease.push_back(lt);
          rowsToRelease += lt->rowCount;
          if (rowsToRelease >= RELEASE_ROWS) releaseRows();
        }
      }
      *lineTime += _cpu_ms() - t1;
    }
  }
  releaseRows();
  if (isInfo) _dwarf_lineno_recycle_rows(dbg, 0);
  return time;
}

I32 ELFAPI_LoadDebugInfo(ELF_FILE* file) {
  if (!ELFAPI_IsListed(file)) return -1;
  if (ELFAPI_GetModel(file)) return 0;
  DwarfErrorArgs* pending = ELFAPI_PendingArgs();
  if (pending) memset(pending, 0, sizeof *pending);
  if (!file->dwarf && ELFAPI_DwarfCreate(file) != 0) return -1;
  ELF_MODEL* m = _elf_model_create(file);
  if (!m) {
    ELFAPI_ReportError(ELFERR_NOMEM);
    return -1;
  }
  int info = file->debugInfoIndex, types = file->debugTypesIndex;
  file->infoSize = info >= 0 ? ELFAPI_GetSectionSpan(file, (U32)info) : 0;
  file->typesSize = types >= 0 ? ELFAPI_GetSectionSpan(file, (U32)types) : 0;
  file->spaceSize = file->infoSize + file->typesSize;
  if (file->spaceSize) {
    ELFAPI_DieIndexFree(file->dieIndex);
    // About one entry in twelve bytes of typical compiler output; the index
    // grows when a file packs its entries tighter.
    file->dieIndex = ELFAPI_DieIndexCreate(file->spaceSize / 12, file->spaceSize);
    if (!file->dieIndex) {
      file->spaceSize = file->infoSize = file->typesSize = 0;
      ELFAPI_ReportError(ELFERR_NOMEM);
      return -1;
    }
    // Room for the names and the structures whose members wait, from what
    // a program of many units gives (about one name in 200 bytes of
    // entries, a waiting structure in 400): growing them as the walk goes
    // copies them whole each time. Room not filled takes no memory.
    try {
      m->nameEntries.reserve((size_t)(file->spaceSize / 192));
      m->deferred.reserve((size_t)(file->spaceSize / 384));
    } catch (...) {
      // they grow as they fill
    }
  }

  long lineTime = 0;
  m->walking = true;
  long typeTime = _walk_units(file, m, false, &lineTime);
  long infoTime = _walk_units(file, m, true, &lineTime);
  m->walking = false;
  m->nameEntriesAhead.Done(m->nameEntries);

  // Member functions defined outside their class come later in the unit
  // than the class: once every unit is walked, the member lists name the
  // definitions instead of the declarations.
  for (ELF_DIE_INFO* owner : m->memberOwners) {
    ELF_HANDLE_LIST* l = ELFAPI_InfoList(file, owner, &ELF_DIE_EXTRA::members);
    for (U64 k = 0; l && k < l->count; k++) {
      ELF_DIE_INFO* mi = ELFAPI_FindDieInfo(file, l->items[k]);
      U32 def = ELFAPI_InfoDefinition(file, mi);
      if (!def || def == (U32)(l->items[k] & 0xFFFFFFFFFFFFULL)) continue;
      U64 defKey = (l->items[k] & KEY_INFO) | def;
      if (ELFAPI_GetDieByHandle(file, defKey)) l->items[k] = defKey;
    }
  }
  std::vector<ELF_DIE_INFO*>().swap(m->memberOwners);
  // Every unit is walked: the index keeps its entries in a table of their
  // size (the load's estimate leaves about a third free). Without memory
  // for it the index stays as it is. The members left for first use, and
  // whatever else is entered later, go into a table of their own, sized
  // for what is read.
  ELFAPI_DieIndexFit(file->dieIndex);

  // Asked of every function: their DIEs are not read (and kept) for it.
  for (U64 key : m->lists[4]) {
    if (!ELFAPI_KeyHasOwnAttr(file, key, DW_AT_main_subprogram)) continue;
    m->mainSubprogram = ELFAPI_GetDieByHandle(file, key);
    if (m->mainSubprogram) break;
  }
  // Names that can be read in place are: the functions before main are
  // not read (and kept) for it.
  for (size_t i = 0; !m->mainSubprogram && i < m->lists[4].size(); i++) {
    const char* n = ELFAPI_KeyOwnName(file, m->lists[4][i]);
    if (n && strcmp(n, "main") != 0) continue;
    DwarfDie* d = ELFAPI_GetDieByHandle(file, m->lists[4][i]);
    if (!n) n = ELFAPI_GetOwnName(d);
    if (n && strcmp(n, "main") == 0) m->mainSubprogram = d;
  }
  m->mainSubprogram = _main_with_code(file, m, m->mainSubprogram);

  long t0 = _cpu_ms();
  if (ELFAPI_CollectMacros(file) < 0) ELFAPI_ReportWarning(ELFERR_MACRO_INFO);
  long macroTime = _cpu_ms() - t0;

  t0 = _cpu_ms();
  I32 result = 0;
  if (ELFAPI_FindSection(file, ".note.iar") >= 0) m->stackScale = 4;
  DwarfError err;
  // Checked and counted; the entries themselves are parsed when the first
  // frame question comes, so that they take no room (nor time) while the
  // program information is built.
  U64 raReg = 0;
  int rc = dwarf_count_fde_list(file->dwarf, &m->cieListCount, &m->fdeListCount, &raReg, &err);
  if (rc == 1) {
    ELFAPI_ReportWarning(ELFERR_FRAME_INFO);
    m->cies = nullptr;
    m->fdes = nullptr;
    m->cieListCount = m->fdeListCount = 0;
    result = -1;
  } else if (rc == 0) {
    m->returnAddrReg = (U32)raReg;
    m->cieCount = (U32)m->cieListCount;
    m->fdeCount = (U32)m->fdeListCount;
    m->cies = nullptr;
    m->fdes = nullptr;
    m->framesReleased = true;
  } else {
    m->cies = nullptr;
    m->fdes = nullptr;
    m->cieListCount = m->fdeListCount = 0;
  }
  long frameTime = _cpu_ms() - t0;

  m->typeTime = typeTime;
  m->infoTime = infoTime;
  m->lineTime = lineTime;
  m->macroTime = macroTime;
  m->frameTime = frameTime;
  // The figures count the symbols too: a file read ahead reads them when
  // it is opened, and reports the figures then.
  if (!file->readAhead) {
    ELFAPI_AwaitSymbols(file);
    ELFAPI_ReportLoadFigures(file);
  }
  return result;
}

void ELFAPI_ReportLoadFigures(ELF_FILE* file) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m) return;
  int order = ELFAPI_GetByteOrder(file);
  _info("parsed debug types section in ms: %ld", m->typeTime);
  _info("parsed debug info section in ms: %ld", m->infoTime);
  _info("parsed source line info in ms: %ld", m->lineTime);
  _info("parsed macro info in ms: %ld", m->macroTime);
  _info("parsed call frame info in ms: %ld", m->frameTime);
  _info("File Size: %llu", (unsigned long long)file->fileSize);
  _info("debug_info size: %llu", (unsigned long long)file->infoSize);
  _info("debug_types size: %llu", (unsigned long long)file->typesSize);
  _info("DWARF Version: %d", m->dwarfVersion);
  _info("Data Encoding: %s", order == 0 ? "Little Endian" : order == 1 ? "Big Endian" : "Unknown data encoding");
  _info("Source Language: %s", ELFAPI_GetLanguageName(m->language));
  _info("%8u ELF symbols", file->symCount);
  _info("%8u DWARF symbols", m->dieCount);
  _info("%8lld Funcs", (long long)m->lists[4].size());
  _info("%8lld InlineFuncs", (long long)m->lists[2].size());
  _info("%8lld Global variables", (long long)m->lists[5].size());
  _info("%8lld Types", (long long)m->lists[0].size());
  _info("%8u Members", m->memberCount);
  _info("%8u Local variables", m->localCount);
  _info("%8lld Compilation units", (long long)m->lists[1].size());
  _info("%8lld SrcLines", (long long)m->lineRowCount);
  _info("%8lld Namespaces", (long long)m->lists[6].size());
  _info("%8lld Namespace extensions", (long long)m->lists[3].size());
  _info("%8lld Macros", (long long)m->macros.count);
  _info("%8u FDEs", m->fdeCount);
  _info("%8u CIEs", m->cieCount);
  _info("Total init time: %ld ms", m->typeTime + m->infoTime + m->lineTime + m->macroTime + m->frameTime);
}
