// elf_model.cpp: the debug-information model: the DIE table indexed by
// section offset, per-DIE info records with their links, the per-kind lists
// and the name index, and DIEs loaded and registered on demand.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_internal.h"
#include "foundation/os/alloc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a DIE's section offset into a key, the key into a slot of the file's DIE index, and the
// slot into a record whose state says whether the DIE is unregistered, marked for reading on first
// use, or read and kept. Registration fills the records and links definitions with declarations.
// Lookups go through the same index, parse marked DIEs when they are asked for, and may first have
// deferred members read. Extras and handle lists come from a pool the model owns, so release must
// finish with the kept DIEs and the index before it frees the pool. The lookups also share the
// library's current-unit pointers, which some calls move and others leave alone.
U32 ELFAPI_ConfigFlags;

// A key is a 48-bit section offset with bit 48 telling .debug_info from .debug_types: info offset
// 0x2A gives 0x100000000002A, types offset 0x2A stays 0x2A.
static const U64 KEY_INFO = 1ULL << 48;
static const U64 OFFSET_MASK = 0xFFFFFFFFFFFFULL;

static ELF_MODEL* _models[ELF_MAX_FILES];  // one per open-file slot
static ELF_FILE* _programFile;             // recorded by the program-information model

void ELFAPI_SetProgramFile(ELF_FILE* file) { _programFile = file; }
ELF_FILE* ELFAPI_GetProgramFile() { return _programFile; }

// The model asked for last (nearly every call asks for it again). It is
// forgotten whenever its model goes, which its file's release makes go
// first: while it is set, its file is listed.
ELF_MODEL* ELFAPI_LastModel;

// Matches on the image as well as the file pointer, so a model made for another image of the same
// file object is not returned. Unlisted files are refused before the slots are searched.
ELF_MODEL* ELFAPI_FindModel(const ELF_FILE* file) {
  if (!file || !ELFAPI_IsListed(file)) return nullptr;
  for (ELF_MODEL* m : _models)
    if (m && m->file == file && m->image == file->image) return ELFAPI_LastModel = m;
  return nullptr;
}

ELF_MODEL* ELFAPI_DieModel(const DwarfDie* die) {
  if (!die || !die->dbg) return nullptr;
  return ELFAPI_GetModel(die->dbg->file);
}

// A report that is held goes no further. Otherwise the callback gets it with its arguments, or,
// when none is set, the plain reporters get the code alone and the arguments are dropped.
void ELFAPI_ReportArgs(int code, bool error, const char* a1, const char* a2) {
  if (ELFAPI_HoldReport(code, error ? ELF_MSG_ERROR : ELF_MSG_WARNING, a1, a2)) return;
  ELF_LOG_CALLBACK cb = ELFAPI_GetLogCallback();
  if (!cb) {
    if (error) ELFAPI_ReportError(code);
    else ELFAPI_ReportWarning(code);
    return;
  }
  ELF_MESSAGE m;
  memset(&m, 0, sizeof m);
  m.code = (U32)code;
  m.flags = error ? ELF_MSG_ERROR : ELF_MSG_WARNING;
  m.text = ELFAPI_GetErrorText(code);
  // Null arguments take no place: with only a2 given, it lands in args[0] and argCount is 1.
  if (a1) m.args[m.argCount++] = a1;
  if (a2) m.args[m.argCount++] = a2;
  cb(&m);
}

void ELFAPI_ReportDwarfError(DwarfDebug* dbg, int number, const char* function) {
  _dwarf_set_error(dbg, nullptr, number, 0, function, 0);
}

/* ---- the model's own pool -------------------------------------------- */

// Records of the model live in blocks owned by the model, not in the DWARF
// library's process-wide pool, so that releasing one file never frees
// another file's records.
void* ELFAPI_ModelCalloc(ELF_MODEL* m, U64 size) {
  // Returns zero-filled memory that is never freed piece by piece; it lives until the model is
  // released. Callers rely on the zeros, for instance for a new list's count and capacity.
  if (!m) return nullptr;
  // Rounds up to 8 bytes so the next piece stays aligned: 13 becomes 16.
  size = (size + 7) & ~7ULL;
  if (size > (16u << 10)) {
    // Large pieces get a block of their own, kept before the current one.
    U8* p = (U8*)calloc(1, size);
    if (!p) return nullptr;
    // The current block must stay last, because poolUsed and poolCap describe poolBlocks.back().
    m->poolBlocks.insert(m->poolBlocks.begin(), p);
    return p;
  }
  // What is left of the old block is given up. Pieces here are at most 16 KiB and the smallest
  // block is 64 KiB, so a new block has room for the request.
  if (m->poolBlocks.empty() || m->poolUsed + size > m->poolCap) {
    // Blocks grow from 64 KiB to 1 MiB: small programs stay small and
    // cheap to open, large ones need few blocks.
    U64 cap = m->poolCap ? m->poolCap * 2 : (64u << 10);
    if (cap > (1u << 20)) cap = 1u << 20;
    U8* blk = (U8*)calloc(1, cap);
    if (!blk) {
      ELFAPI_ReportError(ELFERR_NOMEM);
      return nullptr;
    }
    // The block fills up: its pages made present in one call, not one
    // fault each (two where a page is read before it is written, which
    // with the load's other threads running also costs every processor
    // its address cache). Advice only.
    SYS_MEM_Populate(blk, cap);
    m->poolBlocks.push_back(blk);
    m->poolCap = cap;
    m->poolUsed = 0;
  }
  void* p = m->poolBlocks.back() + m->poolUsed;
  m->poolUsed += size;
  return p;
}

// Gives the record's extra part, creating it on first request, so DIEs without links, lists or a
// kept DIE need none. If the index cannot take the new part the result is null, and the piece
// stays in the pool until release.
ELF_DIE_EXTRA* ELFAPI_DieExtra(ELF_MODEL* m, ELF_DIE_INFO* info) {
  if (!info) return nullptr;
  ELF_DIE_INDEX* index = m && m->file ? m->file->dieIndex : nullptr;
  if (!index) return nullptr;
  if (info->extra) return ELFAPI_DieIndexExtra(index, info);
  ELF_DIE_EXTRA* x = (ELF_DIE_EXTRA*)ELFAPI_ModelCalloc(m, sizeof(ELF_DIE_EXTRA));
  return x && ELFAPI_DieIndexSetExtra(index, info, x) ? x : nullptr;
}

/* ---- keys and info records ------------------------------------------ */

bool ELFAPI_DieIsInfo(const DwarfDie* die) { return !die->cu || die->cu->isInfo; }

U64 ELFAPI_GetDieKey(const DwarfDie* die) {
  if (!die) return 0;
  return (die->offset & OFFSET_MASK) | (ELFAPI_DieIsInfo(die) ? KEY_INFO : 0);
}

static U64 _key(U64 offset, bool isInfo) { return (offset & OFFSET_MASK) | (isInfo ? KEY_INFO : 0); }

// Slot of a key in the offset space, or -1.
static I64 _slot(const ELF_FILE* file, U64 key) {
  U64 off = key & OFFSET_MASK;
  U64 slot;
  if (key & KEY_INFO) {
    // Without this check an info offset past the section's end would land on the slot of a types
    // DIE.
    if (off >= file->infoSize) return -1;
    slot = off;
  } else {
    slot = off + file->infoSize;
  }
  return slot < file->spaceSize ? (I64)slot : -1;
}

// A DIE without a record may be a member the load left for first use:
// true when its aggregate's members were read now.
static bool _read_deferred(const ELF_MODEL* m, const ELF_FILE* file, U64 key) {
  // Nothing deferred is read while m->walking is set, so lookups made during the walk see just
  // what is registered so far.
  return m->deferredLeft && !m->walking && ELFAPI_ReadDeferredAt(file, key);
}

// Looks a record up without creating one, unlike ELFAPI_GetDieInfo. A miss is tried once more
// after a deferred read, which may have entered the key.
ELF_DIE_INFO* ELFAPI_FindDieInfo(const ELF_FILE* file, U64 key) {
  ELF_MODEL* m = file && file->dieIndex ? ELFAPI_GetModel(file) : nullptr;
  if (!m) return nullptr;
  I64 s = _slot(file, key);
  ELF_DIE_SLOT* e = s < 0 ? nullptr : ELFAPI_DieIndexFind(file->dieIndex, (U64)s);
  if (!e && s >= 0 && _read_deferred(m, file, key)) e = ELFAPI_DieIndexFind(file->dieIndex, (U64)s);
  return ELFAPI_DieIndexRecord(file->dieIndex, e);
}

// Finds the record or adds an empty one, so a caller can note a parent or a definition for a DIE
// that is not registered yet.
ELF_DIE_INFO* ELFAPI_GetDieInfo(const ELF_FILE* file, U64 key) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !file->dieIndex) return nullptr;
  I64 s = _slot(file, key);
  if (s < 0) return nullptr;
  // The deferred read has to come before the add. It is triggered by a failed lookup, so an entry
  // added first would keep this key from triggering it again.
  if (m->deferredLeft && !m->walking && !ELFAPI_DieIndexFind(file->dieIndex, (U64)s))
    _read_deferred(m, file, key);
  return ELFAPI_DieIndexRecord(file->dieIndex, ELFAPI_DieIndexAdd(file->dieIndex, (U64)s));
}

// Returns 0xFFFF when the file has no model and 0 when the DIE has no record, so callers can tell
// the two apart.
U32 ELFAPI_GetDieTagAt(const ELF_FILE* file, U64 offset, bool isInfo) {
  if (!ELFAPI_GetModel(file)) return 0xFFFF;
  ELF_DIE_INFO* i = ELFAPI_FindDieInfo(file, _key(offset, isInfo));
  return i ? (U32)(i->tag & 0xFFFF) : 0;
}

// The parent is known once ELFAPI_GetFirstChild or ELFAPI_GetNextSibling has passed over the DIE,
// or other code has set it. The stored 32 bits are sign-extended, so 0xFFFFFFFF comes back as -1;
// 0 also stands for a missing record.
I64 ELFAPI_GetParentOffset(const ELF_FILE* file, U64 offset, bool isInfo) {
  ELF_DIE_INFO* i = ELFAPI_FindDieInfo(file, _key(offset, isInfo));
  return i ? (I64)(I32)i->parent : 0;
}

// The DIE of an index entry read where the load found it, in its own unit
// (the current unit of the library stays as it is); null when it cannot be
// read. The caller keeps or releases it.
static DwarfDie* _read_slot_die(const ELF_FILE* file, const ELF_DIE_SLOT* e) {
  DwarfDebug* dbg = file->dwarf;
  // Index keys are slot + 1. With infoSize 0x1000, key 0x1021 is slot 0x1020, which is offset 0x20
  // in .debug_types.
  U64 slot = (U64)e->key - 1;
  bool isInfo = slot < file->infoSize;
  U64 off = isInfo ? slot : slot - file->infoSize;
  DwarfCu* cu = dbg ? ELFAPI_FindUnit(dbg, off, isInfo) : nullptr;
  // Offsets before firstEntry lie in the unit's header, where no DIE can start.
  if (!cu || off < cu->firstEntry) return nullptr;
  DwarfDie* die = nullptr;
  DwarfError err;
  if (_dwarf_die_parse(dbg, isInfo ? dbg->infoSection : dbg->typesSection, cu, cu->offsetSize, off, cu->endOffset, &die,
                       0, &err) != 0)
    return nullptr;
  return die;
}

// Reads a marked DIE without keeping it: the record stays marked and each further call parses
// again. *own is true just when the caller has to release the result; a DIE already kept is
// returned with *own false.
DwarfDie* ELFAPI_SlotDieOnce(const ELF_FILE* file, ELF_DIE_SLOT* e, bool* own) {
  *own = false;
  if (!e || !file) return nullptr;
  ELF_DIE_INFO* r = ELFAPI_DieIndexRecord(file->dieIndex, e);
  if (r->state != ELF_DIE_MARKED) return ELFAPI_SlotDie(file, e);
  DwarfDie* die = _read_slot_die(file, e);
  *own = die != nullptr;
  return die;
}

// Reads a marked DIE, keeps it in the record's extra part and returns the same DIE on later calls.
// The index owns the result, so callers must not release it.
DwarfDie* ELFAPI_SlotDie(const ELF_FILE* file, ELF_DIE_SLOT* e) {
  if (!e || !file) return nullptr;
  ELF_DIE_INFO* r = ELFAPI_DieIndexRecord(file->dieIndex, e);
  if (r->state != ELF_DIE_MARKED) {
    ELF_DIE_EXTRA* x = r->state == ELF_DIE_READ ? ELFAPI_DieIndexExtra(file->dieIndex, r) : nullptr;
    return x ? x->die : nullptr;
  }
  // Cleared before the parse, so a DIE that cannot be read is not parsed again at each lookup; the
  // record then counts as unregistered.
  r->state = ELF_DIE_NONE;
  DwarfDie* die = _read_slot_die(file, e);
  if (!die) return nullptr;
  DwarfDebug* dbg = file->dwarf;
  ELF_DIE_EXTRA* x = ELFAPI_DieExtra(ELFAPI_GetModel(file), r);
  if (!x) {
    // With no place to keep it, the parsed DIE would have no owner.
    dwarf_release(dbg, die, DW_DLA_DIE);
    return nullptr;
  }
  x->die = die;
  r->state = ELF_DIE_READ;
  return die;
}

DwarfDie* ELFAPI_GetDieByHandle(const ELF_FILE* file, U64 handleOrKey) {
  if (!ELFAPI_IsListed(file) || !file->dieIndex) return nullptr;
  // Keeps the low 49 bits, the offset and the section bit, so a full handle and a bare key both
  // work.
  U64 key = handleOrKey & ((1ULL << 49) - 1);
  I64 s = _slot(file, key);
  ELF_DIE_SLOT* e = s < 0 ? nullptr : ELFAPI_DieIndexFind(file->dieIndex, (U64)s);
  // Only a miss inside the slot range is worth a deferred read; a negative slot can never have an
  // entry.
  if (!e && s >= 0) {
    ELF_MODEL* m = ELFAPI_GetModel(file);
    if (m && _read_deferred(m, file, key)) e = ELFAPI_DieIndexFind(file->dieIndex, (U64)s);
  }
  return ELFAPI_SlotDie(file, e);
}

// The DIE kept for a key as it stands: null when none has been read.
static DwarfDie* _kept_die(const ELF_FILE* file, U64 key) {
  // Never parses and never triggers a deferred read, so it can be used to ask whether a given DIE
  // object is the kept one.
  if (!ELFAPI_IsListed(file) || !file->dieIndex) return nullptr;
  I64 s = _slot(file, key);
  ELF_DIE_SLOT* e = s < 0 ? nullptr : ELFAPI_DieIndexFind(file->dieIndex, (U64)s);
  ELF_DIE_INFO* r = ELFAPI_DieIndexRecord(file->dieIndex, e);
  ELF_DIE_EXTRA* x = r && r->state == ELF_DIE_READ ? ELFAPI_DieIndexExtra(file->dieIndex, r) : nullptr;
  return x ? x->die : nullptr;
}

// Answers for a marked DIE from its abbreviation alone, so the DIE is neither built nor kept. A
// kept DIE is asked directly, and any other state goes through the usual lookup.
bool ELFAPI_KeyHasOwnAttr(const ELF_FILE* file, U64 handleOrKey, U16 attr) {
  U64 key = handleOrKey & ((1ULL << 49) - 1);
  if (DwarfDie* kept = _kept_die(file, key)) return ELFAPI_HasOwnAttr(kept, attr);
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(file, key);
  DwarfDebug* dbg = file ? file->dwarf : nullptr;
  // Read and not kept (or not registered): read it as usual.
  if (!info || info->state != ELF_DIE_MARKED || !dbg)
    return ELFAPI_HasOwnAttr(ELFAPI_GetDieByHandle(file, key), attr);
  bool isInfo = (key & KEY_INFO) != 0;
  U64 off = key & OFFSET_MASK;
  DwarfSection* sec = isInfo ? dbg->infoSection : dbg->typesSection;
  DwarfCu* cu = ELFAPI_FindUnit(dbg, off, isInfo);
  if (!sec || !cu || off < cu->firstEntry) return false;
  BYTE_CURSOR c = _dwarf_cursor_sec(dbg, sec, off);
  // Stops the read at the unit's end or the section's end, whichever comes first, so a damaged
  // code cannot run into the next unit.
  c.size = cu->endOffset < sec->size ? cu->endOffset : sec->size;
  // A DIE begins with its abbreviation code in ULEB128; code 0 is the null entry that ends a list
  // of siblings and has no attributes.
  U64 code = BYTES_Uleb(&c);
  DwarfAbbrev* ab = nullptr;
  DwarfError err;
  if (!BYTES_Ok(&c) || code == 0 || _dwarf_abbrev_find(cu, code, &ab, &err) != 0 || !ab) return false;
  // The abbreviation lists the attributes of the DIEs that use it, so no attribute value needs
  // decoding.
  for (const DwarfAttrDef* d = ab->head; d; d = d->next)
    if (d->attr == attr) return true;
  return false;
}

// Like ELFAPI_KeyHasOwnAttr, but without the fallback: a DIE that is neither kept nor marked gives
// null. The record stays marked, so asking for many names does not fill memory with DIEs.
const char* ELFAPI_KeyOwnName(const ELF_FILE* file, U64 handleOrKey) {
  U64 key = handleOrKey & ((1ULL << 49) - 1);
  if (DwarfDie* kept = _kept_die(file, key)) return ELFAPI_GetOwnName(kept);
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(file, key);
  DwarfDebug* dbg = file ? file->dwarf : nullptr;
  if (!info || info->state != ELF_DIE_MARKED || !dbg) return nullptr;
  bool isInfo = (key & KEY_INFO) != 0;
  U64 off = key & OFFSET_MASK;
  DwarfCu* cu = ELFAPI_FindUnit(dbg, off, isInfo);
  const char* name = nullptr;
  if (!cu || off < cu->firstEntry || _dwarf_die_own_name(cu, off, &name) != 0) return nullptr;
  return name;
}

U32 ELFAPI_DieTag(const DwarfDie* die) {
  return die && die->abbrev ? (U32)(die->abbrev->tag & 0xFFFF) : 0;
}

// Section offset that a reference attribute of the DIE names, or 0.
static U64 _own_ref(DwarfDie* die, U16 attr) {
  // Zero can mean "no reference" because offset 0 is a unit header and never a DIE.
  U8 found = 0;
  DwarfAttribute* at = ELFAPI_GetOwnAttr(die, attr, &found);
  if (!at) return 0;
  I64 v = 0;
  // DW_FORM_ref_sig8 holds a type signature, not an offset, and would send the link to a
  // meaningless place.
  bool ok = at->form != DW_FORM_ref_sig8 && ELFAPI_AttrValue(at, &v);
  _dwarf_attr_free(at);
  return ok ? (U64)v : 0;
}

// Registers a DIE: its record, its links, and in its slot the DIE itself
// (keep) or the mark that reads it on first use.
static int _register_at(ELF_FILE* file, ELF_MODEL* m, DwarfDie* die, ELF_DIE_INFO* info, bool keep);

// Returns 1 when the DIE was registered. On 0 nothing has taken the DIE over and the caller still
// has to release it.
static int _register(ELF_FILE* file, DwarfDie* die, bool keep) {
  if (!die || !ELFAPI_IsListed(file) || !file->dieIndex) return 0;
  ELF_MODEL* m = ELFAPI_GetModel(file);
  U64 key = ELFAPI_GetDieKey(die);
  I64 s = _slot(file, key);
  if (!m || s < 0) return 0;
  // The deferred read may register this very DIE. It runs first so that the state check in
  // _register_at sees that and refuses the second registration.
  if (m->deferredLeft && !m->walking && !ELFAPI_DieIndexFind(file->dieIndex, (U64)s))
    _read_deferred(m, file, key);
  ELF_DIE_INFO* info = ELFAPI_DieIndexRecord(file->dieIndex, ELFAPI_DieIndexAdd(file->dieIndex, (U64)s));
  return _register_at(file, m, die, info, keep);
}

static int _register_at(ELF_FILE* file, ELF_MODEL* m, DwarfDie* die, ELF_DIE_INFO* info, bool keep) {
  // A record is registered once; a duplicate returns 0 and changes neither the count nor the
  // links.
  if (!info || info->state != ELF_DIE_NONE) return 0;
  if (keep) {
    ELF_DIE_EXTRA* x = ELFAPI_DieExtra(m, info);
    if (!x) return 0;
    x->die = die;
    info->state = ELF_DIE_READ;
  } else {
    info->state = ELF_DIE_MARKED;
  }
  m->dieCount++;
  info->tag = (U16)ELFAPI_DieTag(die);
  // A definition outside its class or namespace names its declaration through DW_AT_specification,
  // and both records get the link. A definition at 0x500 naming 0x120 gives record 0x120 the
  // definition 0x500 and record 0x500 the declaration 0x120.
  if (ELFAPI_HasOwnAttr(die, DW_AT_specification)) {
    U64 spec = _own_ref(die, DW_AT_specification);
    bool isInfo = ELFAPI_DieIsInfo(die);
    // Creates the declaration's record if needed. Its state stays unregistered, so the declaration
    // can still be registered later and finds the link in place.
    ELF_DIE_INFO* target = spec ? ELFAPI_GetDieInfo(file, _key(spec, isInfo)) : nullptr;
    ELF_DIE_EXTRA* tx = target ? ELFAPI_DieExtra(m, target) : nullptr;
    // Both extras are obtained before either is written, so the link exists in both directions or
    // not at all.
    ELF_DIE_EXTRA* x = tx ? ELFAPI_DieExtra(m, info) : nullptr;
    if (x) {
      tx->definition = (U32)die->offset;
      x->declaration = (U32)spec;
    }
  }
  return 1;
}

// On success the index keeps the DIE and releases it with the model.
int ELFAPI_RegisterDie(ELF_FILE* file, DwarfDie* die) { return _register(file, die, true); }
// Stores just the mark; the DIE passed in remains the caller's to release.
int ELFAPI_MarkDie(ELF_FILE* file, DwarfDie* die) { return _register(file, die, false); }

// For callers that already hold the DIE's record, which saves the slot lookup. The record must
// belong to this DIE, as that is not checked.
int ELFAPI_MarkDieAt(ELF_FILE* file, DwarfDie* die, ELF_DIE_INFO* info) {
  ELF_MODEL* m = die ? ELFAPI_GetModel(file) : nullptr;
  return m && file->dieIndex ? _register_at(file, m, die, info, false) : 0;
}

/* ---- units and DIEs ------------------------------------------------- */

static DwarfSection* _unit_section(DwarfDebug* dbg, bool isInfo) {
  return isInfo ? dbg->infoSection : dbg->typesSection;
}

// Tries the current unit, then a binary search of the model's units, then the library's list. It
// never changes the current unit; ELFAPI_SelectUnit does that.
DwarfCu* ELFAPI_FindUnit(DwarfDebug* ctx, U64 offset, bool isInfo) {
  if (!ctx) return nullptr;
  DwarfCu* cur = isInfo ? ctx->curInfoCu : ctx->curTypesCu;
  if (cur && cur->offset <= offset && offset < cur->endOffset) return cur;
  ELF_MODEL* m = ELFAPI_GetModel(ctx->file);
  if (m) {
    const std::vector<U64>& starts = isInfo ? m->infoStarts : m->typeStarts;
    const std::vector<DwarfCu*>& units = isInfo ? m->infoUnits : m->typeUnits;
    // Unit starts are root-DIE offsets; compare with the header offsets.
    auto it = std::upper_bound(units.begin(), units.end(), offset,
                               [](U64 o, const DwarfCu* cu) { return o < cu->offset; });
    (void)starts;
    // The search gives the first unit that starts after the offset, so the one before it is the
    // only candidate. With units at 0x0 and 0x80, offset 0x90 picks the second. This needs the
    // unit vectors sorted by header offset.
    if (it != units.begin()) {
      DwarfCu* cu = *(it - 1);
      if (offset < cu->endOffset) return cu;
    }
  }
  // Units not yet walked: search the library's list.
  for (DwarfCu* cu = isInfo ? ctx->infoHead : ctx->typesHead; cu; cu = cu->next)
    if (cu->offset <= offset && offset < cu->endOffset) return cu;
  return nullptr;
}

// When no unit covers the offset, the current unit stays as it was.
void ELFAPI_SelectUnit(DwarfDebug* ctx, U64 offset, bool isInfo) {
  DwarfCu* cu = ELFAPI_FindUnit(ctx, offset, isInfo);
  if (!cu) return;
  if (isInfo) ctx->curInfoCu = cu;
  else ctx->curTypesCu = cu;
}

// Parses a DIE without touching the index, so a returned DIE belongs to the caller. *notFound is
// only ever set to 1 and must be cleared by the caller beforehand.
DwarfDie* ELFAPI_LoadDie(DwarfDebug* ctx, U64 offset, bool isInfo, bool select, U8* notFound) {
  if (!ctx) return nullptr;
  DwarfCu* began = isInfo ? ctx->curInfoCu : ctx->curTypesCu;
  if (select && offset) ELFAPI_SelectUnit(ctx, offset, isInfo);
  DwarfCu* cu = isInfo ? ctx->curInfoCu : ctx->curTypesCu;
  // Offset 0 asks for the root DIE of the current unit.
  if (offset == 0) {
    if (!cu) {
      ELFAPI_ReportDwarfError(ctx, DWE_CU_NOT_CURRENT, "dwarf_siblingof_b");
    } else {
      offset = cu->firstEntry;
    }
  }
  // Reached with an offset outside the current unit when select is false: the right unit is used
  // for this parse while the current one stays.
  if (cu && !(cu->firstEntry <= offset && offset < cu->endOffset)) cu = ELFAPI_FindUnit(ctx, offset, isInfo);
  DwarfDie* die = nullptr;
  DwarfError err;
  // Starting from "no entry" makes a missing unit or an offset inside a unit header end as not
  // found, with no warning about the DIE.
  int rc = DWE_NO_ENTRY;
  if (cu && offset >= cu->firstEntry)
    rc = _dwarf_die_parse(ctx, _unit_section(ctx, isInfo), cu, cu->offsetSize, offset,
                          cu->endOffset, &die, 0, &err);
  if (rc == 0) return die;
  if (rc == -1 || rc == DWE_NO_ENTRY) {
    if (notFound) *notFound = 1;
    return nullptr;
  }
  char at[32];
  snprintf(at, sizeof at, "0x%llX", (unsigned long long)(offset + (began ? began->offset : 0)));
  ELFAPI_ReportArgs(ELFERR_DIE_AT, false, at, isInfo ? "debug.info" : "debug.types");
  return nullptr;
}

// Returns the indexed DIE, or loads and registers one the index does not have. The index owns the
// result either way. A load also makes the DIE's unit the current one.
DwarfDie* ELFAPI_GetDieAt(ELF_FILE* file, U64 offset, bool isInfo) {
  if (!offset || !ELFAPI_IsListed(file) || !file->dwarf) return nullptr;
  DwarfDie* d = ELFAPI_GetDieByHandle(file, _key(offset, isInfo));
  if (d) return d;
  // An offset outside the slot range could not be registered, so parsing it would be wasted.
  if (_slot(file, _key(offset, isInfo)) < 0) return nullptr;
  d = ELFAPI_LoadDie(file->dwarf, offset, isInfo, true, nullptr);
  if (!d) return nullptr;
  if (d->offset == offset && ELFAPI_RegisterDie(file, d)) return d;
  dwarf_release(file->dwarf, d, DW_DLA_DIE);
  return nullptr;
}

// Can be called on any DIE got from a walk. The comparison is by pointer: a second copy of a kept
// DIE is released, the kept one itself is left alone.
void ELFAPI_ReleaseTempDie(DwarfDie* die) {
  if (!die) return;
  ELF_FILE* f = die->dbg ? die->dbg->file : nullptr;
  if (f && _kept_die(f, ELFAPI_GetDieKey(die)) == die) return;
  dwarf_release(die->dbg, die, DW_DLA_DIE);
}

// Does the same with the caller's record in place of an index search, and falls back to the search
// when there is no record.
void ELFAPI_ReleaseTempDieAt(DwarfDie* die, const ELF_DIE_INFO* info) {
  if (!die) return;
  ELF_FILE* f = die->dbg ? die->dbg->file : nullptr;
  if (f && ELFAPI_IsListed(f) && f->dieIndex && info) {
    const ELF_DIE_EXTRA* x = info->state == ELF_DIE_READ ? ELFAPI_DieIndexExtra(f->dieIndex, info) : nullptr;
    if (x && x->die == die) return;
    dwarf_release(die->dbg, die, DW_DLA_DIE);
    return;
  }
  ELFAPI_ReleaseTempDie(die);
}


// Maps a list id to its place in m->lists; -1 makes the callers treat an unknown id as an empty
// list.
static int _list_index(int listId) {
  switch (listId) {
    case ELF_LIST_TYPES: return 0;
    case ELF_LIST_UNITS: return 1;
    case ELF_LIST_INLINED: return 2;
    case ELF_LIST_NS_EXT: return 3;
    case ELF_LIST_FUNCS: return 4;
    case ELF_LIST_GLOBALS: return 5;
    case ELF_LIST_NAMESPACES: return 6;
    default: return -1;
  }
}

U32 ELFAPI_GetListedDieCount(const ELF_FILE* file, int listId) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  int k = _list_index(listId);
  return m && k >= 0 ? (U32)m->lists[k].size() : 0;
}

// Lists hold keys, not DIEs, so the first request for an entry may parse it.
DwarfDie* ELFAPI_GetListedDie(ELF_FILE* file, int listId, U32 i) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  int k = _list_index(listId);
  if (!m || k < 0 || i >= m->lists[k].size()) return nullptr;
  return ELFAPI_GetDieByHandle(file, m->lists[k][i]);
}

// Makes the handle from the key without parsing a marked DIE. An entry whose record is
// unregistered, as after a failed read, gives 0.
ELF_SYM_HANDLE ELFAPI_GetListedDieHandle(ELF_FILE* file, int listId, U32 i) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  int k = _list_index(listId);
  if (!m || k < 0 || i >= m->lists[k].size() || !file->dieIndex) return 0;
  U64 key = m->lists[k][i];
  I64 s = _slot(file, key);
  ELF_DIE_INFO* r = s < 0 ? nullptr : ELFAPI_DieIndexRecord(file->dieIndex, ELFAPI_DieIndexFind(file->dieIndex, (U64)s));
  return r && r->state != ELF_DIE_NONE ? ELFAPI_MakeDieKeyHandle(file, key) : 0;
}

/* ---- name index ----------------------------------------------------- */

U64 ELFAPI_NameKey(const char* name, U32 tag, bool decl) {
  // The name must not be null. The I8 cast gives the same hash whether char is signed or not. For
  // "a", h is 5381 * 33 + 97 = 177670; with tag 52 and no declaration flag the key is 177670 * 961
  // + 1612 + 685193 = 171427675. Different names can share a key, so lookups must compare the name
  // too.
  U32 h = 5381;
  for (const char* p = name; *p; p++) h = h * 33 + (U32)(I32)(I8)*p;
  return (U64)h * 961 + (decl ? 1 : 0) + (U64)tag * 31 + 685193;
}

// The mask works as a remainder only while the table size is a power of two: 1024 slots give mask
// 0x3FF.
static U64 _name_slot(U64 key, U64 mask) { return (key * 0x9E3779B97F4A7C15ULL >> 32) & mask; }

// Returns the index in nameEntries of the first entry for the key, or -1. Linear probing ends
// because at least half of the slots are empty, and a negative head marks an empty slot.
I32 ELFAPI_NameHead(const ELF_MODEL* m, U64 key) {
  if (!m || m->nameSlotHeads.empty()) return -1;
  U64 mask = m->nameSlotHeads.size() - 1;
  for (U64 i = _name_slot(key, mask);; i = (i + 1) & mask) {
    I32 h = m->nameSlotHeads[i];
    if (h < 0) return -1;
    if (m->nameSlotKeys[i] == key) return h;
  }
}

// Replaces any earlier head of the key. To extend a chain, the caller has to fetch the old head
// with ELFAPI_NameHead and store it as the new entry's next, or the older entries can no longer be
// reached.
bool ELFAPI_SetNameHead(ELF_MODEL* m, U64 key, I32 entry) {
  if (!m) return false;
  // At most half full; the table doubles from 1024 slots.
  if ((m->nameSlotsUsed + 1) * 2 > m->nameSlotHeads.size()) {
    std::vector<U64> keys;
    std::vector<I32> heads;
    try {
      U64 n = m->nameSlotHeads.empty() ? 1024 : m->nameSlotHeads.size() * 2;
      keys.reserve(n);
      heads.reserve(n);
      // Every slot is written at once.
      SYS_MEM_Populate(keys.data(), n * sizeof(U64));
      SYS_MEM_Populate(heads.data(), n * sizeof(I32));
      keys.assign(n, 0);
      heads.assign(n, -1);
    } catch (...) {
      // The old table has not been touched yet, so after a failed allocation lookups still work.
      return false;
    }
    U64 mask = heads.size() - 1;
    // Places depend on the mask, so each used slot is probed anew in the larger table. Keys are
    // unique here, which is why the probe looks only for an empty slot.
    for (U64 k = 0; k < m->nameSlotHeads.size(); k++) {
      if (m->nameSlotHeads[k] < 0) continue;
      U64 i = _name_slot(m->nameSlotKeys[k], mask);
      while (heads[i] >= 0) i = (i + 1) & mask;
      keys[i] = m->nameSlotKeys[k];
      heads[i] = m->nameSlotHeads[k];
    }
    m->nameSlotKeys.swap(keys);
    m->nameSlotHeads.swap(heads);
  }
  U64 mask = m->nameSlotHeads.size() - 1;
  U64 i = _name_slot(key, mask);
  while (m->nameSlotHeads[i] >= 0 && m->nameSlotKeys[i] != key) i = (i + 1) & mask;
  // Counts new keys only; a changed head fills no further slot.
  if (m->nameSlotHeads[i] < 0) m->nameSlotsUsed++;
  m->nameSlotKeys[i] = key;
  m->nameSlotHeads[i] = entry;
  return true;
}

// Returns the first entry of the chain that matches in tag, declaration flag and name. If that DIE
// cannot be read the result is null and the rest of the chain is not tried.
DwarfDie* ELFAPI_FindDieByName(ELF_FILE* file, const char* name, U32 tag, bool decl) {
  ELF_MODEL* m = ELFAPI_GetModel(file);
  if (!m || !name || !*name) return nullptr;
  // Member names of the aggregates whose members are still unread join
  // the index first, as the load would have entered them.
  if (tag == DW_TAG_member && m->deferredLeft) ELFAPI_ReadAllDeferredMembers(file);
  I32 head = ELFAPI_NameHead(m, ELFAPI_NameKey(name, tag, decl));
  for (I32 e = head; e >= 0; e = m->nameEntries[e].next) {
    const ELF_NAME_ENTRY& n = m->nameEntries[e];
    if (n.tag == tag && n.decl == (decl ? 1 : 0) && strcmp(n.name, name) == 0) {
      bool isInfo = (n.dieKey & KEY_INFO) != 0;
      return ELFAPI_GetDieAt(file, n.dieKey & OFFSET_MASK, isInfo);
    }
  }
  return nullptr;
}

// Looks for a non-declaration with the same name and tag; an unnamed DIE finds nothing.
DwarfDie* ELFAPI_FindDieByNameIndex(DwarfDie* die) {
  if (!die || !die->dbg) return nullptr;
  return ELFAPI_FindDieByName(die->dbg->file, ELFAPI_GetOwnName(die), ELFAPI_DieTag(die), false);
}

// Tries the type signature, then the link left by registration, then the name index. A DIE that is
// no declaration and has no recorded definition gives null.
DwarfDie* ELFAPI_GetDieDefinition(DwarfDie* die) {
  if (!die || !die->dbg) return nullptr;
  // A declaration that names another type unit's type by its signature
  // (DW_AT_signature) is defined in that unit.
  if (ELFAPI_HasOwnAttr(die, DW_AT_signature)) {
    if (DwarfDie* full = ELFAPI_GetDieAttrRef(die, DW_AT_signature)) return full;
  }
  ELF_FILE* f = die->dbg->file;
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(f, ELFAPI_GetDieKey(die));
  bool isDecl = ELFAPI_HasOwnAttr(die, DW_AT_declaration);
  U32 def = ELFAPI_InfoDefinition(f, info);
  if (!isDecl && !def) return nullptr;
  if (def) {
    if (def == (U32)die->offset) return die;
    // When the linked DIE cannot be loaded, the search by name below still gets its chance.
    DwarfDie* d = ELFAPI_GetDieAt(f, def, ELFAPI_DieIsInfo(die));
    if (d) return d;
  }
  return ELFAPI_FindDieByNameIndex(die);
}

// Uses the link written by registration and otherwise searches for a declaration of the same name
// and tag, whether or not this DIE is itself a definition.
DwarfDie* ELFAPI_GetDieDeclaration(DwarfDie* die) {
  if (!die || !die->dbg) return nullptr;
  ELF_FILE* f = die->dbg->file;
  ELF_DIE_INFO* info = ELFAPI_FindDieInfo(f, ELFAPI_GetDieKey(die));
  U32 decl = ELFAPI_InfoDeclaration(f, info);
  if (decl) {
    if (decl == (U32)die->offset) return die;
    DwarfDie* d = ELFAPI_GetDieAt(f, decl, ELFAPI_DieIsInfo(die));
    if (d) return d;
  }
  return ELFAPI_FindDieByName(f, ELFAPI_GetOwnName(die), ELFAPI_DieTag(die), true);
}

// Records the parent as it steps down, even for a child not registered yet. The child is the
// caller's: pass it to ELFAPI_GetNextSibling or ELFAPI_ReleaseTempDie when done.
DwarfDie* ELFAPI_GetFirstChild(DwarfDie* die) {
  if (!die || !die->cu) return nullptr;
  DwarfDie* child = nullptr;
  DwarfError err;
  if (dwarf_child_b(die, &child, die->cu->isInfo, &err) != 0 || !child) return nullptr;
  ELF_DIE_INFO* info = ELFAPI_GetDieInfo(die->dbg->file, ELFAPI_GetDieKey(child));
  if (info) info->parent = (U32)die->offset;
  return child;
}

// Consumes the DIE passed in: unless it is the kept one it is released, also when there is no
// sibling, so the caller must go on with the result only. The DIE's unit is left as the current
// unit.
DwarfDie* ELFAPI_GetNextSibling(DwarfDie* die, bool isInfo) {
  if (!die || !die->dbg || !die->cu) return nullptr;
  DwarfDebug* dbg = die->dbg;
  if (isInfo) dbg->curInfoCu = die->cu;
  else dbg->curTypesCu = die->cu;
  DwarfDie* sib = nullptr;
  DwarfError err;
  int rc = dwarf_siblingof_b(dbg, die, &sib, isInfo, &err);
  ELF_FILE* f = dbg->file;
  if (rc == 0 && sib) {
    ELF_DIE_INFO* from = ELFAPI_FindDieInfo(f, ELFAPI_GetDieKey(die));
    ELF_DIE_INFO* to = ELFAPI_GetDieInfo(f, ELFAPI_GetDieKey(sib));
    // Siblings share a parent, so the offset set on the first child is handed along the whole
    // chain.
    if (from && to) to->parent = from->parent;
  } else {
    sib = nullptr;
  }
  ELFAPI_ReleaseTempDie(die);
  return sib;
}

/* ---- handle lists --------------------------------------------------- */

// Size class of an item array of cap items (4 << k), or -1.
static int _list_class(U64 cap) {
  // 4, 8 and 16 give 0, 1 and 2; a capacity such as 6, which is no size of the series, gives -1.
  int k = 0;
  while (k < 40 && (4ULL << k) < cap) k++;
  return k < 40 && (4ULL << k) == cap ? k : -1;
}

// Room for cap items in the model's pool: an array a list grew out of,
// else new.
static U64* _list_items(ELF_MODEL* m, U64 cap) {
  int k = _list_class(cap);
  if (k >= 0 && m->listFree[k]) {
    U64* items = m->listFree[k];
    // A free array holds the address of the next free one in its first item. The other items keep
    // old values, so a reused array is not zeroed.
    m->listFree[k] = (U64*)(uintptr_t)items[0];
    return items;
  }
  return (U64*)ELFAPI_ModelCalloc(m, cap * sizeof(U64));
}

// Lists grow in the model's pool, which takes their arrays with it when
// the file is released; an array a list grows out of serves the next.
int ELFAPI_HandleListAppend(ELF_MODEL* m, ELF_HANDLE_LIST** list, U64 item) {
  // Returns 0, or -1 when the item was not added. The list object itself is made on the first
  // append, so an empty list costs just a null pointer.
  if (!m) return -1;
  if (!*list) {
    *list = (ELF_HANDLE_LIST*)ELFAPI_ModelCalloc(m, sizeof(ELF_HANDLE_LIST));
    if (!*list) {
      ELFAPI_ReportError(ELFERR_NOMEM);
      return -1;
    }
  }
  ELF_HANDLE_LIST* l = *list;
  if (l->count == l->capacity) {
    // Keeps the doubling and the later multiplication by 8 within 64 bits.
    if (l->capacity > (~0ULL >> 5)) return -1;
    U64 cap = l->capacity ? l->capacity * 2 : 4;
    U64* items = _list_items(m, cap);
    // The list still has its old array here, so a failed growth loses no items.
    if (!items) return -1;
    if (l->count) memcpy(items, l->items, l->count * sizeof(U64));
    int k = l->items ? _list_class(l->capacity) : -1;
    if (k >= 0) {
      // This overwrites the first item, so it must follow the copy. On the fifth append the 4-item
      // array goes to free list 0 and the list moves to 8 items.
      l->items[0] = (U64)(uintptr_t)m->listFree[k];
      m->listFree[k] = l->items;
    }
    l->items = items;
    l->capacity = cap;
  }
  l->items[l->count++] = item;
  return 0;
}

// The items belong to the model's pool: the list only forgets them.
void ELFAPI_HandleListFree(ELF_HANDLE_LIST* list) {
  // The list object stays valid: a later append starts again with capacity 4.
  if (!list) return;
  list->items = nullptr;
  list->count = list->capacity = 0;
}

/* ---- model lifetime ------------------------------------------------- */

ELF_MODEL* _elf_model_create(ELF_FILE* file);

// Takes the first slot that is empty, holds a model whose file is no longer listed, or holds a
// model of this same file. Returns null when no slot qualifies.
ELF_MODEL* _elf_model_create(ELF_FILE* file) {
  int slot = -1;
  for (int i = 0; i < ELF_MAX_FILES; i++)
    if (!_models[i] || !ELFAPI_IsListed(_models[i]->file) || _models[i]->file == file) {
      slot = i;
      break;
    }
  if (slot < 0) return nullptr;
  if (_models[slot]) {
    // A model whose file went away without the release hook: forget it.
    if (ELFAPI_LastModel == _models[slot]) ELFAPI_LastModel = nullptr;
    delete _models[slot];
    _models[slot] = nullptr;
  }
  ELF_MODEL* m = new ELF_MODEL();
  m->file = file;
  // ELFAPI_FindModel compares this with the file's image, so the model stops matching if the image
  // changes.
  m->image = file->image;
  m->language = ELF_LANG_C;
  m->stackScale = 1;
  m->cfaPc = ~0ULL;
  m->macros.chunkSize = 1000000;
  m->macros.elementSize = 8;
  _models[slot] = m;
  return m;
}

void ELFAPI_ReleaseDebugModel(ELF_FILE* file) {
  for (int i = 0; i < ELF_MAX_FILES; i++) {
    ELF_MODEL* m = _models[i];
    if (!m || m->file != file) continue;
    // The extras read in this loop live in the model's pool, so it has to run before the blocks
    // are freed. It also needs file->dwarf still open, to release the DIEs.
    if (ELF_DIE_INDEX* index = file->dieIndex) {
      for (U64 n = 0; n < index->count; n++) {
        ELF_DIE_INFO* info = ELFAPI_DieIndexRecordAt(index, n);
        if (ELF_DIE_EXTRA* x = ELFAPI_DieIndexExtra(index, info)) {
          // Only records in the read state own a DIE; marked ones have nothing to release.
          if (info->state == ELF_DIE_READ && x->die) dwarf_release(file->dwarf, x->die, DW_DLA_DIE);
          ELFAPI_HandleListFree(x->locals);
          ELFAPI_HandleListFree(x->members);
          ELFAPI_HandleListFree(x->baseClasses);
        }
      }
      ELFAPI_DieIndexFree(index);
      // Lookups test this pointer first, so from here on they return null and do not reach the
      // freed index.
      file->dieIndex = nullptr;
    }
    CARR_Destroy(&m->macros);
    for (U8* b : m->poolBlocks) free(b);
    // Cleared before the delete so that the remembered model never points at freed memory.
    if (ELFAPI_LastModel == m) ELFAPI_LastModel = nullptr;
    delete m;
    _models[i] = nullptr;
  }
  // From here on the cleanup is done even for a file that never had a model.
  if (_programFile == file) _programFile = nullptr;
  void _elf_names_forget(const ELF_FILE* file);
  _elf_names_forget(file);
  void _elf_drop_lookup_state(ELF_FILE* file);
  _elf_drop_lookup_state(file);
}
