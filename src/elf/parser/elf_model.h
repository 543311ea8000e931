// elf_model.h: the parser's debug-information model over the DWARF
// library's entries: DIE and info tables, links, per-kind lists, the name
// index, and the attribute, scope, range and location helpers on DIEs.
#pragma once

#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_dieindex.h"
#include "elf/parser/elf_query.h"
#include "foundation/data/carr.h"
#include "foundation/os/alloc.h"

#include <unordered_map>
#include <vector>

struct DwarfDebug;
struct DwarfDie;
struct DwarfCu;
struct DwarfAttribute;
struct DwarfCie;
struct DwarfFde;
struct DwarfLineRow;
struct DwarfLineTable;

// Short names of the DWARF numbers, kept for the model's users; the values
// live in elf/dwarf/dwarf_const.h.
enum {
  TAG_array_type = DW_TAG_array_type, TAG_class_type = DW_TAG_class_type,
  TAG_enumeration_type = DW_TAG_enumeration_type, TAG_formal_parameter = DW_TAG_formal_parameter,
  TAG_lexical_block = DW_TAG_lexical_block, TAG_member = DW_TAG_member,
  TAG_pointer_type = DW_TAG_pointer_type, TAG_reference_type = DW_TAG_reference_type,
  TAG_compile_unit = DW_TAG_compile_unit, TAG_structure_type = DW_TAG_structure_type,
  TAG_subroutine_type = DW_TAG_subroutine_type, TAG_typedef = DW_TAG_typedef,
  TAG_union_type = DW_TAG_union_type, TAG_inheritance = DW_TAG_inheritance,
  TAG_inlined_subroutine = DW_TAG_inlined_subroutine,
  TAG_ptr_to_member_type = DW_TAG_ptr_to_member_type, TAG_subrange_type = DW_TAG_subrange_type,
  TAG_base_type = DW_TAG_base_type, TAG_const_type = DW_TAG_const_type,
  TAG_enumerator = DW_TAG_enumerator, TAG_subprogram = DW_TAG_subprogram,
  TAG_variable = DW_TAG_variable, TAG_volatile_type = DW_TAG_volatile_type,
  TAG_restrict_type = DW_TAG_restrict_type, TAG_namespace = DW_TAG_namespace,
  TAG_unspecified_type = DW_TAG_unspecified_type, TAG_constant = DW_TAG_constant,
  TAG_type_unit = DW_TAG_type_unit, TAG_rvalue_reference_type = DW_TAG_rvalue_reference_type,
  TAG_generic_subrange = DW_TAG_generic_subrange, AT_sibling = DW_AT_sibling,
  AT_location = DW_AT_location, AT_name = DW_AT_name, AT_byte_size = DW_AT_byte_size,
  AT_bit_offset = DW_AT_bit_offset, AT_bit_size = DW_AT_bit_size, AT_stmt_list = DW_AT_stmt_list,
  AT_low_pc = DW_AT_low_pc, AT_high_pc = DW_AT_high_pc, AT_language = DW_AT_language,
  AT_comp_dir = DW_AT_comp_dir, AT_const_value = DW_AT_const_value,
  AT_lower_bound = DW_AT_lower_bound, AT_producer = DW_AT_producer,
  AT_upper_bound = DW_AT_upper_bound, AT_abstract_origin = DW_AT_abstract_origin,
  AT_count = DW_AT_count, AT_data_member_location = DW_AT_data_member_location,
  AT_decl_file = DW_AT_decl_file, AT_decl_line = DW_AT_decl_line,
  AT_declaration = DW_AT_declaration, AT_external = DW_AT_external,
  AT_frame_base = DW_AT_frame_base, AT_specification = DW_AT_specification, AT_type = DW_AT_type,
  AT_virtuality = DW_AT_virtuality, AT_artificial = DW_AT_artificial,
  AT_extension = DW_AT_extension, AT_ranges = DW_AT_ranges, AT_call_file = DW_AT_call_file,
  AT_call_line = DW_AT_call_line, AT_decl_column = DW_AT_decl_column, AT_call_column = DW_AT_call_column,
  AT_object_pointer = DW_AT_object_pointer,
  AT_signature = DW_AT_signature, AT_main_subprogram = DW_AT_main_subprogram,
  AT_data_bit_offset = DW_AT_data_bit_offset, AT_rank = DW_AT_rank
};

// What only some DIEs have (functions, aggregates, specification links,
// DIEs read again, types whose text was asked for); made on first use from
// the model's pool.
struct ELF_DIE_EXTRA {
  DwarfDie* die;                 // the DIE read from the image (record state ELF_DIE_READ)
  const char* typeText;          // cached type text
  ELF_HANDLE_LIST* locals;       // parameters and locals of a function
  ELF_HANDLE_LIST* members;      // members, enumerators, member functions
  ELF_HANDLE_LIST* baseClasses;  // inheritance entries
  U32 declaration;               // offset named by this DIE's DW_AT_specification
  U32 definition;                // offset of the DIE whose specification names this one
};

// Reads the members of an aggregate whose member list the load left for
// first use (record visited == ELF_VISITED_DEFERRED); nothing otherwise.
void ELFAPI_ReadDeferredMembers(const ELF_FILE* file, const ELF_DIE_INFO* info);
enum { ELF_VISITED_DEFERRED = 2 };

// The extra record of a DIE's record in a file, or null.
inline ELF_DIE_EXTRA* ELFAPI_InfoExtra(const ELF_FILE* file, const ELF_DIE_INFO* info) {
  return file && info && info->extra ? ELFAPI_DieIndexExtra(file->dieIndex, info) : nullptr;
}
// A list of a DIE's record, or null when it has none.
inline ELF_HANDLE_LIST* ELFAPI_InfoList(const ELF_FILE* file, const ELF_DIE_INFO* info,
                                        ELF_HANDLE_LIST* ELF_DIE_EXTRA::*which) {
  if (info && info->visited == ELF_VISITED_DEFERRED && which == &ELF_DIE_EXTRA::members)
    ELFAPI_ReadDeferredMembers(file, info);
  ELF_DIE_EXTRA* x = ELFAPI_InfoExtra(file, info);
  return x ? x->*which : nullptr;
}
// The specification links of a DIE's record, 0 when none.
inline U32 ELFAPI_InfoDeclaration(const ELF_FILE* file, const ELF_DIE_INFO* info) {
  ELF_DIE_EXTRA* x = ELFAPI_InfoExtra(file, info);
  return x ? x->declaration : 0;
}
inline U32 ELFAPI_InfoDefinition(const ELF_FILE* file, const ELF_DIE_INFO* info) {
  ELF_DIE_EXTRA* x = ELFAPI_InfoExtra(file, info);
  return x ? x->definition : 0;
}

// List ids: the tag numbers of their kind.
enum {
  ELF_LIST_TYPES = 16, ELF_LIST_UNITS = 17, ELF_LIST_INLINED = 29, ELF_LIST_NS_EXT = 30,
  ELF_LIST_FUNCS = 46, ELF_LIST_GLOBALS = 52, ELF_LIST_NAMESPACES = 57
};

// One entry of the name index. The key alone is a hash: lookups compare
// the name, the tag and the declaration flag as well.
struct ELF_NAME_ENTRY {
  const char* name;   // text in the file's string data
  U16 tag;
  U8 decl;
  U64 dieKey;
  I32 next;           // next entry with the same key, -1 at the end
};

// The debug model of one open file. The parser's file record keeps only
// the library context and the DIE table; everything else lives here.
struct ELF_MODEL {
  ELF_FILE* file;                // owner (identity with image)
  const U8* image;
  U16 dwarfVersion;              // highest version of an info unit
  DwarfDie* mainSubprogram;
  I32 language;                  // ELF_SRC_LANG
  U32 returnAddrReg;             // of the first CIE
  U32 dieCount;                  // DIEs registered
  U32 fdeCount, cieCount;
  U32 memberCount, localCount;
  long typeTime, infoTime, lineTime, macroTime, frameTime;   // ms the load's parts took
  U64 cfaPc;                     // CFA cache: pc (-1 empty) and location
  ELF_SYM_LOC cfaLoc;
  U8 stackScale;                 // 1; 4 with a ".note.iar" section
  std::vector<U64> infoStarts;   // root offset of every info unit
  std::vector<DwarfCu*> infoUnits;
  std::vector<U64> typeStarts;
  std::vector<DwarfCu*> typeUnits;
  std::unordered_map<U64, DwarfCu*> typeSigs;  // type units by signature
  std::vector<U64> lists[7];     // per-kind lists of DIE keys
  // Line rows of all units, numbered in unit order: each unit's rows stay
  // in its table; the paths of its file numbers lie in linePaths.
  struct LineUnit {
    U32 firstRow;                // number of its first row
    U32 pathStart, pathCount;    // its paths in linePaths, by file number
    DwarfLineTable* table;
    U64 unitOffset;              // of the unit the table belongs to
    U32 fileStart, fileCount;    // its rows' file numbers in lineFiles
    U64 lowAddr, highAddr;       // lowest and highest row address
    U32 maxColumn;               // highest column of its rows
    bool anyStmt;                // a row is a statement row
    bool ascending;              // its rows' addresses never fall
  };
  std::vector<LineUnit> lineUnits;
  std::vector<const char*> linePaths;  // null where a number names no file
  std::vector<U32> lineFiles;    // file numbers of each unit's rows, in the order they first come
  U32 lineRowCount;
  CARR_ARRAY macros;             // DwarfMacroEntry pointers
  // The name index: open addressing from a name key to the newest entry
  // with that key (-1 marks an empty slot); entries chain to older ones.
  std::vector<U64> nameSlotKeys;
  std::vector<I32> nameSlotHeads;
  U64 nameSlotsUsed;
  std::vector<ELF_NAME_ENTRY> nameEntries;
  SYS_MEM_PagesAhead nameEntriesAhead;   // while the load's walk fills them
  std::vector<ELF_DIE_INFO*> memberOwners;  // records whose members list was appended to
  // Structures and unions whose children are all plain data members: the
  // load passes over the children and reads them when the member list, a
  // member's record or a member name is first asked for. In walk order.
  struct DeferredMembers {
    U64 key;                     // of the aggregate
    U64 end;                     // section offset just past its children
    ELF_DIE_INFO* info;          // its record
    bool done;                   // read
  };
  std::vector<DeferredMembers> deferred;
  size_t deferredLeft = 0;       // not read yet
  bool walking = false;          // the load's walk runs
  std::vector<U8*> poolBlocks;   // this file's own records (info, lists, texts)
  U64 poolUsed;                  // bytes used in the last block
  U64 poolCap;                   // size of the last block
  // Item arrays of handle lists that grew out of them, by size (4 << k
  // items), for the next lists to take; they live in the pool.
  U64* listFree[40] = {};
  DwarfCie** cies; I64 cieListCount;
  DwarfFde** fdes; I64 fdeListCount;
  bool framesReleased;           // the load checked the frame entries and gave them back
  // The entry list's index: address bounds, and for the span from each
  // bound to the next the first entry in list order that covers it (-1 none).
  std::vector<U64> fdeBounds;
  std::vector<I64> fdeOwner;
  DwarfFde** fdeIndexed = nullptr;  // the list the index was built for
  I64 fdeFirstBad = -1;             // first unusable entry; -1 none
};

// The debug model of a listed file, null when it has none. The model asked
// for last answers without a search: the load asks for it at every DIE.
extern ELF_MODEL* ELFAPI_LastModel;
ELF_MODEL* ELFAPI_FindModel(const ELF_FILE* file);
inline ELF_MODEL* ELFAPI_GetModel(const ELF_FILE* file) {
  ELF_MODEL* last = ELFAPI_LastModel;
  if (file && last && last->file == file && last->image == file->image) return last;
  return ELFAPI_FindModel(file);
}
// Zero-filled memory owned by the model until its file is released.
void* ELFAPI_ModelCalloc(ELF_MODEL* m, U64 size);
// The extra record of a DIE's record, made on first use; null when memory runs out.
ELF_DIE_EXTRA* ELFAPI_DieExtra(ELF_MODEL* m, ELF_DIE_INFO* info);
// Model of the file a DIE belongs to.
ELF_MODEL* ELFAPI_DieModel(const DwarfDie* die);
// Parser-side report with arguments (warning flags unless error is set).
void ELFAPI_ReportArgs(int code, bool error, const char* a1, const char* a2);
// Reports a library error through the process-wide library handler.
void ELFAPI_ReportDwarfError(DwarfDebug* dbg, int number, const char* function);

/* ---- model (DIE table, info records, lists) ------------------------- */

U64 ELFAPI_GetDieKey(const DwarfDie* die);
bool ELFAPI_DieIsInfo(const DwarfDie* die);
ELF_DIE_INFO* ELFAPI_GetDieInfo(const ELF_FILE* file, U64 key);
ELF_DIE_INFO* ELFAPI_FindDieInfo(const ELF_FILE* file, U64 key);
U32 ELFAPI_GetDieTagAt(const ELF_FILE* file, U64 offset, bool isInfo);
I64 ELFAPI_GetParentOffset(const ELF_FILE* file, U64 offset, bool isInfo);
DwarfDie* ELFAPI_GetDieByHandle(const ELF_FILE* file, U64 handleOrKey);
// Whether the DIE of a handle or key has an attribute of its own. A DIE
// registered and not read yet is not read for it (its abbreviation tells),
// so that a question asked of every DIE of a list keeps none of them.
bool ELFAPI_KeyHasOwnAttr(const ELF_FILE* file, U64 handleOrKey, U16 attr);
// The DIE's own DW_AT_name (ELFAPI_GetOwnName) where it can be read without
// reading the DIE, or kept; null otherwise (none, or the DIE is to be read).
const char* ELFAPI_KeyOwnName(const ELF_FILE* file, U64 handleOrKey);
// A name copied into the buffer ELFAPI_GetDieName answers in.
const char* ELFAPI_CopyName(const char* name);
int ELFAPI_RegisterDie(ELF_FILE* file, DwarfDie* die);
// Registers a DIE without keeping it: it is read again on first use.
int ELFAPI_MarkDie(ELF_FILE* file, DwarfDie* die);
// The decoded rows of the one unit holding row first, from that row to the
// unit's end, in place: their number (0 when row first cannot be read),
// and the paths of the unit's file numbers. A row whose number has no path
// there gets it as ELFAPI_GetSrcLine gives it. The rows stay until released.
U32 ELFAPI_GetSrcLineRows(const ELF_FILE* file, U32 first, const DwarfLineRow** rows,
                          const char* const** paths, U32* pathCount);
// What every row of the line tables stays within, read once at the open:
// the lowest and highest address, the highest column, whether any row is a
// statement row, and whether the rows in their numbered order never fall
// in address. False when there are no rows.
struct ELF_SRC_LINE_BOUNDS {
  U64 lowAddr, highAddr;
  U32 maxColumn;
  bool anyStmt, ascending;
};
bool ELFAPI_GetSrcLineBounds(const ELF_FILE* file, ELF_SRC_LINE_BOUNDS* out);
// The rows a pass over the line tables takes at the least before it gives
// them back; the load keeps the rows of the units within the first of
// them, which such a pass would read again at once.
enum { ELF_SRC_LINE_FIRST_ROWS = 1u << 15 };
// Reads the rows of the units holding rows first to end - 1 that are not
// read, on a few threads at once; rows the reader cannot read quietly
// there are left to be read (and reported) on first use. Caller holds the
// reader for itself while it runs.
void ELFAPI_ReadSrcLines(const ELF_FILE* file, U32 first, U32 end);
// ELFAPI_ReadSrcLines for the units that start at row first or later and
// before end, on the calling thread alone, meant to be one of its own:
// meanwhile the caller may read and release the rows before first
// (ELFAPI_GetSrcLineRows, ELFAPI_GetSrcLine, ELFAPI_ReleaseSrcLines), and
// nothing else.
void ELFAPI_ReadSrcLinesAhead(const ELF_FILE* file, U32 first, U32 end);
// For a pass over the rows in turn that releases them as it goes
// (ELFAPI_ReleaseSrcLines): with rows set, the rows read meanwhile take room
// in a pool of that many rows whose pages are used again as rows come and
// go, instead of pages made present and given back each time; 0 ends it.
void ELFAPI_RecycleSrcLineRows(const ELF_FILE* file, U32 rows);
// The file numbers the rows of the one unit holding row first name, each
// once, in the order the rows first name them (its rows are not read for
// it): the unit's rows from row first to its end (0 when no unit holds
// it), and the paths of its file numbers as ELFAPI_GetSrcLineRows gives
// them.
U32 ELFAPI_GetSrcLineFiles(const ELF_FILE* file, U32 first, const U32** numbers, U32* numberCount,
                           const char* const** paths, U32* pathCount);
// Section offset of the unit whose line table holds row i; all ones when
// the row cannot be read.
U64 ELFAPI_GetSrcLineUnitOffset(const ELF_FILE* file, U32 i);
// ELFAPI_MarkDie with the DIE's record already at hand.
int ELFAPI_MarkDieAt(ELF_FILE* file, DwarfDie* die, ELF_DIE_INFO* info);
// The DIE of an index entry, read on first use; null when none.
DwarfDie* ELFAPI_SlotDie(const ELF_FILE* file, ELF_DIE_SLOT* e);
// The same for one question: a DIE registered and not read yet is read
// without being kept, *own set (the caller releases it with dwarf_release).
DwarfDie* ELFAPI_SlotDieOnce(const ELF_FILE* file, ELF_DIE_SLOT* e, bool* own);
DwarfDie* ELFAPI_LoadDie(DwarfDebug* ctx, U64 offset, bool isInfo, bool select, U8* notFound);
void ELFAPI_SelectUnit(DwarfDebug* ctx, U64 offset, bool isInfo);
DwarfCu* ELFAPI_FindUnit(DwarfDebug* ctx, U64 offset, bool isInfo);
DwarfDie* ELFAPI_GetDieAt(ELF_FILE* file, U64 offset, bool isInfo);
U32 ELFAPI_GetListedDieCount(const ELF_FILE* file, int listId);
DwarfDie* ELFAPI_GetListedDie(ELF_FILE* file, int listId, U32 i);
// Handle of a listed DIE without reading it; 0 when it is not registered.
ELF_SYM_HANDLE ELFAPI_GetListedDieHandle(ELF_FILE* file, int listId, U32 i);
U64 ELFAPI_NameKey(const char* name, U32 tag, bool decl);
// Newest name-index entry with a key, or -1; sets the newest one (false
// when memory runs out).
I32 ELFAPI_NameHead(const ELF_MODEL* m, U64 key);
bool ELFAPI_SetNameHead(ELF_MODEL* m, U64 key, I32 entry);
DwarfDie* ELFAPI_FindDieByNameIndex(DwarfDie* die);
DwarfDie* ELFAPI_FindDieByName(ELF_FILE* file, const char* name, U32 tag, bool decl);
DwarfDie* ELFAPI_GetDieDefinition(DwarfDie* die);
DwarfDie* ELFAPI_GetDieDeclaration(DwarfDie* die);
DwarfDie* ELFAPI_GetFirstChild(DwarfDie* die);
DwarfDie* ELFAPI_GetNextSibling(DwarfDie* die, bool isInfo);
// Releases a DIE unless it is the one kept in its slot.
void ELFAPI_ReleaseTempDie(DwarfDie* die);
// ELFAPI_ReleaseTempDie with the DIE's record (or null) already at hand.
void ELFAPI_ReleaseTempDieAt(DwarfDie* die, const ELF_DIE_INFO* info);
U32 ELFAPI_DieTag(const DwarfDie* die);

/* ---- attributes, scopes, names -------------------------------------- */

U8 ELFAPI_IsAddressForm(const DwarfAttribute* at);
U8 ELFAPI_IsConstantForm(const DwarfAttribute* at);
bool ELFAPI_HasOwnAttr(const DwarfDie* die, U16 attr);
DwarfAttribute* ELFAPI_GetOwnAttr(DwarfDie* die, U16 attr, U8* found);
DwarfAttribute* ELFAPI_FindAttr(DwarfDie* die, U16 attr, U8* found, int depth);
U8 ELFAPI_GetDieFlag(DwarfDie* die, U16 attr);
I64 ELFAPI_GetDieAttrValue(DwarfDie* die, U16 attr, U8* found);
// Value of the attribute record itself (no lookup).
bool ELFAPI_AttrValue(DwarfAttribute* at, I64* value);
DwarfDie* ELFAPI_GetDieAttrRef(DwarfDie* die, U16 attr);
int ELFAPI_FindTypeUnit(DwarfDebug* ctx, const U8* signature);
U64 ELFAPI_FindEnclosingDie(ELF_FILE* file, U64 offset, bool isInfo, int depth, int count,
                            const U32* tags);
U64 ELFAPI_FindEnclosingTag(DwarfDie* die, U32 tag);
DwarfDie* ELFAPI_GetDieParent(DwarfDie* die);
DwarfDie* ELFAPI_GetDieCompUnit(DwarfDie* die);
U64 ELFAPI_GetUnitBaseAddr(DwarfDie* die);
U32 ELFAPI_GetSubrangeCount(DwarfDie* die);
const char* ELFAPI_GetDieName(DwarfDie* die, int depth);
// The DIE's own DW_AT_name, cached in the DIE; null when none.
const char* ELFAPI_GetOwnName(DwarfDie* die);
U8 ELFAPI_IsInFunction(DwarfDie* die);
U8 ELFAPI_IsStaticSym(DwarfDie* die);
U32 ELFAPI_ScopeDepth(ELF_FILE* file, U64 offset, bool isInfo, U64* path, U32 pathRoom);
U32 ELFAPI_GetDieLocalCount(DwarfDie* die);
DwarfDie* ELFAPI_GetDieLocalAt(DwarfDie* die, int i);

/* ---- ranges, sizes, locations --------------------------------------- */

U8 ELFAPI_HasStaticLocation(DwarfDie* die);
ELF_SYM_LOC ELFAPI_GetDieLocation(DwarfDie* die, U64 pc);
U8 ELFAPI_IsDieLocationByPc(DwarfDie* die);
// Whether a variable or parameter of the unit's functions, blocks and
// inline expansions has its place in a location list. The load notes the
// ones it meets (ELFAPI_NoteLocationListed) so that the answer is at hand;
// otherwise the unit is searched.
U8 ELFAPI_IsUnitLocationListed(DwarfDie* unit);
void ELFAPI_NoteLocationListed(DwarfDie* die);
int ELFAPI_GetDiePcRange(DwarfDie* die, bool store, ELF_ADDR_RANGE* out);
U32 ELFAPI_GetDieRanges(DwarfDie* die, U32 max, ELF_ADDR_RANGE* out);
U64 ELFAPI_GetDieDeclaredSize(DwarfDie* die);
U64 ELFAPI_GetDieByteSize(DwarfDie* die);
U64 ELFAPI_GetDieSize(DwarfDie* die);

/* ---- symbol-handle helpers ------------------------------------------ */

U32 ELFAPI_GetDieMemberCount(DwarfDie* die, int depth);
const char* ELFAPI_GetDieFilePath(DwarfDie* die, U16 attr);
DwarfDie* ELFAPI_ResolveDieType(DwarfDie* die, bool keep);
ELF_ARRAY_INFO ELFAPI_GetDieArrayInfo(DwarfDie* die);
I64 ELFAPI_GetDieBitOffsetAlt(DwarfDie* die);
bool ELFAPI_IsRealTypeTag(U32 tag);

/* ---- type texts ----------------------------------------------------- */

const char* ELFAPI_GetDieTypeName(DwarfDie* die);
int ELFAPI_ComposeTypeText(DwarfDie* die, char* out, int size);
const char* ELFAPI_GetTypeKeyword(DwarfDie* die);

/* ---- load ----------------------------------------------------------- */

typedef int (*ELF_COLLECTOR)(ELF_FILE* file, DwarfDie* die, U32 tag, bool isInfo, U64 parent,
                             U64 funcContext, int depth);
DwarfDie* ELFAPI_NextDie(DwarfDie* die, int* depth);
int ELFAPI_WalkUnit(ELF_FILE* file, DwarfDie* root, const ELF_COLLECTOR* collectors, int count);
int ELFAPI_ParseUnit(ELF_FILE* file, DwarfDie* root);
// Threads that read the DIEs of a program's units while it loads (the
// loading one included); 1 reads on the loading thread only, 0 (the
// default) lets the machine choose (two where it has processors to spare).
// The load's results are the same either way.
void ELFAPI_SetLoadThreads(int threads);
// Whether the load leaves the children of plain structures and unions for
// first use (the default) or reads every DIE at once. The program
// information is the same either way.
void ELFAPI_SetDeferMembers(bool defer);
// Reads the deferred members whose aggregate holds the DIE of key, or,
// with all set, every one not read yet (in walk order); false when none.
bool ELFAPI_ReadDeferredAt(const ELF_FILE* file, U64 key);
void ELFAPI_ReadAllDeferredMembers(const ELF_FILE* file);
int ELFAPI_CollectMacros(ELF_FILE* file);
int ELFAPI_CollectGlobalVar(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectFunc(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectInlined(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectType(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectNamespace(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectNamespaceExt(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectMember(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectLocal(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_CollectBaseClass(ELF_FILE*, DwarfDie*, U32, bool, U64, U64, int);
int ELFAPI_HandleListAppend(ELF_MODEL* m, ELF_HANDLE_LIST** list, U64 item);
void ELFAPI_HandleListFree(ELF_HANDLE_LIST* list);

/* ---- shared small helpers ------------------------------------------- */

// A decoded location description as value operations: an entry value's
// block named by its register, an implicit value's or typed constant's
// bytes (up to 8) kept in operand2, branches by the index they go to,
// base types read from the unit (null: unknown) and DW_OP_addr moved as
// the program was relocated.
void ELFAPI_ToValueOps(const DwarfLocdesc* desc, ELF_VALUE_EXPR* out, DwarfCu* unit = nullptr);
// The register an entry value's block names alone (DW_OP_regN, DW_OP_regx,
// DW_OP_regval_type); -1 for any other block.
I32 ELFAPI_EntryValueRegister(const U8* block, U64 length);
U64 ELFAPI_AlignDown(U64 v);
bool ELFAPI_IsFuncType(U32 type);
ELF_FILE* ELFAPI_FileOfHandle(ELF_SYM_HANDLE h);
// Decodes an ELF-symbol handle of a valid file; index or -1.
I64 ELFAPI_DecodeElfSymHandle(ELF_SYM_HANDLE h, ELF_FILE** file);
// DIE of a valid DIE handle, or null.
DwarfDie* ELFAPI_HandleDie(ELF_SYM_HANDLE h, ELF_FILE** file);
