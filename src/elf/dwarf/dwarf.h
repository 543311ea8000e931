// dwarf.h: the DWARF library that reads the debugging information of one
// ELF program file through access operations of the ELF parser.
#pragma once

#include "foundation/types.h"

struct ELF_FILE;

/* ---- errors ---------------------------------------------------------- */

enum {
  DWE_NOMEM = 1, DWE_ELF = 2, DWE_NO_FRAME_ENTRIES = 3, DWE_DIE_END = 4,
  DWE_LOCLIST = 5, DWE_FORM = 6, DWE_NO_DEBUG = 7, DWE_UNIT_LENGTH = 8,
  DWE_UNIT_VERSION = 9, DWE_LOC_OP = 10, DWE_LOC_EXPR = 11, DWE_LINE_HEADER = 12,
  DWE_LINE_DIR = 14, DWE_FRAME_LENGTH = 15, DWE_CIE_ADDR_SIZE = 16,
  DWE_CIE_SEG_SIZE = 17, DWE_FDE_CIE = 18, DWE_FRAME_AUGMENT = 19,
  DWE_FRAME_INST = 20, DWE_CIE_VERSION = 21, DWE_MACRO_OP = 23,
  DWE_MACRO_TABLE = 24, DWE_RNGLISTS = 25, DWE_LOCLISTS = 26,
  DWE_GENERIC = 27, DWE_ARGUMENT = 28, DWE_NO_SECTION = 29, DWE_NO_MACRO = 30,
  DWE_NO_ABBREV = 31, DWE_NO_ATTR = 32, DWE_NO_DIE = 33, DWE_NO_FDE = 34,
  DWE_NO_ENTRY = 35, DWE_CU_NOT_CURRENT = 36, DWE_PRODUCER = 37,
  DWE_ADDR_SECTION = 38, DWE_NO_BASE = 39, DWE_DEFAULT_LOC = 40,
  DWE_SPLIT_DWARF = 41, DWE_UNKNOWN_SECTION = 42
};

// The error record, always copied whole.
struct DwarfError {
  I32 number;             // library error number (0 in the base-address notice)
  I32 elfNumber;          // 0 in every report of the library
  const char* function;   // reporting function
  I32 line;               // report site within that function
  char message[1024];     // empty in every report of the library
};

// Message arguments of the next report; count 0 means the record is free.
struct DwarfErrorArgs {
  U8 count;               // number of arguments set (0 to 3)
  const char* arg1;       // first message argument
  const char* arg2;       // second message argument
  U64 arg3;               // third argument: a number, or a text when arg3IsText
  U8 arg3IsText;          // keeps numbers out of the message texts
};

typedef void (*DwarfHandler)(DwarfError error, DwarfErrorArgs* args);

/* ---- sections and the debug handle ---------------------------------- */

enum DwarfSectionKind {
  DSK_INFO = 0, DSK_TYPES = 1, DSK_LOC = 2, DSK_STR = 3, DSK_ABBREV = 4,
  DSK_FRAME = 5, DSK_LINE = 6, DSK_MACINFO = 7, DSK_MACRO = 8, DSK_RANGES = 9,
  DSK_ARANGES = 10, DSK_EH_FRAME = 11, DSK_LOCLISTS = 17, DSK_RNGLISTS = 18,
  DSK_LINE_STR = 19, DSK_NAMES = 20, DSK_ADDR = 21, DSK_STR_OFFSETS = 22,
  DSK_COUNT = 23
};

enum DWARF_MODES { DWARF_MODE_READ = 1, DWARF_MODE_WRITE = 2 };

struct DwarfSection {
  const char* name;       // as the parser returns it
  const U8* data;         // into the parser's file image; null when none
  U64 address;            // load address
  U64 size;               // bytes readable at data
};

struct DwarfSectionInfo {
  U64 address;
  U64 size;
  const char* name;
};

struct DwarfObjAccessOps {
  int (*GetSectionInfo)(ELF_FILE* obj, U16 index, DwarfSectionInfo* info, I32* error);
  int (*GetByteOrder)(ELF_FILE* obj);
  U8 (*GetOffsetSize)(ELF_FILE* obj);
  U8 (*GetPointerSize)(ELF_FILE* obj);
  U64 (*GetSectionCount)(ELF_FILE* obj);
  int (*LoadSection)(ELF_FILE* obj, U16 index, const U8** data, I32* error);
};

struct DwarfObjAccess {
  ELF_FILE* object;             // the parser's file
  DwarfObjAccessOps* methods;   // its six operations
};

struct DwarfCu;
struct DwarfAbbrevTable;
struct DwarfDie;
struct DwarfFrameSec;
struct DwarfRegTable;
struct DwarfLineTable;

struct DwarfDebug {
  DwarfObjAccess* access;       // file object and access operations
  DwarfSection* sections;       // one record per ELF section
  DwarfSection* infoSection;    // ".debug_info"
  I32 nextInfoOffset;           // where loading of info unit headers continues
  DwarfSection* typesSection;   // ".debug_types" or null
  I32 nextTypesOffset;          // same for type units
  U64 sectionCount;             // records in sections
  I64 kindMap[DSK_COUNT];       // ELF section index per section kind, -1 absent
  I32 mode;                     // DWARF_MODES
  U32 pointerSize;              // 4 or 8, from the access operations
  U32 offsetSize;               // 4 or 8; units use their own (see DwarfCu)
  I32 infoLoaded, typesLoaded;  // whole section's unit headers read
  I32 macroVersion;             // 0 unread, 4 or 5
  DwarfHandler handler;         // error handler
  DwarfErrorArgs* handlerArgs;  // its argument record
  DwarfCu* infoHead; DwarfCu* infoTail;
  DwarfCu* typesHead; DwarfCu* typesTail;
  DwarfCu* curInfoCu;           // current unit of ".debug_info"
  DwarfCu* curTypesCu;          // current unit of ".debug_types"
  DwarfFrameSec* frame;         // ".debug_frame", parsed on first demand
  U8* strtab; U64 strtabSize; U64 strtabLength;  // string table
  U64 (*read)(const U8* data, U64* offset, int width);
  void (*write)(U8* buf, U64* offset, U64 value, int width);
  int (*writeAlloc)(U8** buf, U64* size, U64* offset, U64 value, int width, DwarfError* err);
  U64 (*decode)(const U8** cursor, int width);
  U16 frameRuleTableSize;       // 515
  U16 frameRuleInitial;         // 1035
  U16 frameCfa;                 // 1436
  U16 frameSameValue;           // 1035
  U16 frameUndefined;           // 1034
  DwarfRegTable* regTable;      // internal rule table of the frame queries
  ELF_FILE* file;               // set by the parser after initialisation
  U8 zeroIsCode;                // set by the parser: address 0 holds code, so
                                // line sequences set to 0 are kept
  struct DwarfRowRegion* rowRegion;  // room for the rows of large line tables
};

/* ---- units, entries, attributes ------------------------------------- */

// Whether a unit's base attribute has been read, and found.
enum { DWARF_BASE_UNREAD = 0, DWARF_BASE_PRESENT = 1, DWARF_BASE_ABSENT = 2 };

struct DwarfCu {
  DwarfDebug* dbg;              // owner
  U64 offset;                   // section offset of the unit header
  U64 length;                   // unit length
  U16 lengthSize;               // 4, or 12 for the 64-bit format
  U16 version;                  // 2 to 5
  U8 unitType;                  // DWARF 5 unit type, 0 before
  U8 addressSize;               // from the header
  U8 offsetSize;                // 4 or 8, this unit's own format
  U64 abbrevOffset;             // into ".debug_abbrev"
  U64 unitId;                   // DWARF 5 skeleton and split units
  U8 typeSignature[8];          // type units
  U64 typeOffset;               // type units
  U64 endOffset;                // just past the unit
  U64 firstEntry;               // just past the header
  DwarfLineTable* lines;        // built on first demand
  U32 isInfo;                   // 1 ".debug_info", 0 ".debug_types"
  DwarfCu* next;
  // The unit's base attributes (low pc and the section bases) as its root
  // gives them, kept once read cleanly (DWARF_BASE_*).
  U8 baseState[5];
  U64 baseValue[5];
  // The unit's abbreviation table, found while abbrevGeneration lasts.
  DwarfAbbrevTable* abbrevTable;
  U64 abbrevGeneration;
  // A variable or parameter of its functions was seen with its place in a
  // location list (set by the program's load; 0 says nothing).
  U8 locationListed;
};

struct DwarfAttrDef {
  U16 attr;
  U32 form;
  I64 implicitConst;            // DW_FORM_implicit_const value
  DwarfAttrDef* next;
};

// An abbreviation; units whose tables have equal bytes share theirs.
struct DwarfAbbrev {
  U64 code;
  U64 tag;
  DwarfAttrDef* head;           // attrCount definitions
  U32 attrCount;
  U8 children;
};

// One attribute of a DIE, packed: the i-th entry belongs to the i-th
// definition of the DIE's abbreviation (where an implicit constant lives).
struct DwarfAttrEntry {
  U16 attr;
  U16 form;                     // indirect already resolved
  U32 valueDelta;               // offset of the value from the DIE's own offset
};

struct DwarfDie {
  U64 offset;                   // section offset
  U64 endOffset;                // just past its attributes
  DwarfAbbrev* abbrev;
  DwarfDebug* dbg;
  DwarfCu* cu;
  const char* name;             // cached DW_AT_name text or null
  U32 code;                     // abbreviation code (modulo 2^32; abbrev is the one read)
  U32 attrCount;
  DwarfAttrEntry* attrs;        // attrCount entries, in abbreviation order
};

// Section offset of an entry's value.
inline U64 dwarf_entry_value_offset(const DwarfDie* die, const DwarfAttrEntry* e) {
  return die->offset + e->valueDelta;
}
// The DW_FORM_implicit_const value of an entry (0 for other forms).
I64 dwarf_entry_implicit_const(const DwarfDie* die, const DwarfAttrEntry* e);

struct DwarfLocdesc;

struct DwarfAttribute {
  DwarfDie* die;
  U16 attr;
  U32 form;
  U64 value1;
  U64 value2;
  U64 blockLength;
  const U8* blockData;
  DwarfLocdesc* locdesc;        // made by dwarf_loclist_n
};

/* ---- line tables ---------------------------------------------------- */

struct DwarfFileEntry {
  const char* name;             // may be null in DWARF 5
  char* fullPath;               // allocated, or null
  U64 dirIndex;
  U64 mtime;
  U64 size;
  DwarfFileEntry* next;
};

// One row of a line table; the rows of a table lie in one array.
struct DwarfLineRow {
  U64 address;
  U32 file;                     // file register as set (saturated at 0xffffffff)
  U32 line;                     // line register, modulo 2^32
  U32 column;                   // column register (saturated)
  U8 basicBlock;
  U8 isStmt;
  U8 endSequence;               // always 0
  U8 atZero : 1;                // of a sequence set to start at address 0, where
                                // linkers move the rows of code they removed
  U8 empty : 1;                 // at its sequence's end address: covers no code
};
static_assert(sizeof(DwarfLineRow) == 24, "line rows stay small");

struct DwarfLineTable {
  U64 unitLength;
  U16 version;
  U8 addressSize;
  U8 segSelSize;
  U64 headerLength;
  U8 minInstLength;
  U8 defaultIsStmt;
  I8 lineBase;
  U8 lineRange;
  U8 opcodeBase;
  U8 maxOpsPerInst;
  U8* stdOpcodeLengths;         // opcodeBase entries
  const char** dirs;
  U64 dirCount;
  U16* dirLengths;
  const char** fileNames;       // made by dwarf_srcfiles
  U64 fileCount;
  U8 dirFormatCount;
  U64* dirFormatType; U64* dirFormatForm;
  U8 fileFormatCount;
  U64* fileFormatType; U64* fileFormatForm;
  DwarfFileEntry* fileHead; DwarfFileEntry* fileTail;
  DwarfLineRow** rows;          // made by dwarf_srclines, into rowData
  U64 rowCount;
  DwarfLineRow* rowData;        // rowCount rows (room for rowCap)
  U64 rowCap;
  DwarfCu* unit;                // the unit the table belongs to
  U64 programStart, programEnd; // the line program in ".debug_line"
  U8 released;                  // rows given back, made again on next use
  U8 rowsInPages;               // rowData is paged memory: 1 a mapping of its own, 2 in
                                // the handle's row region, 3 in its row pool (see dwarf_line.cpp)
  U64 rowsMapped;               // rows that mapping holds
  U64 rowsBefore;               // rows it had when they were given back
};

/* ---- ranges --------------------------------------------------------- */

enum DWARF_RANGE_KINDS { RANGE_PAIR = 0, RANGE_ABSOLUTE = 1, RANGE_BASE = 2, RANGE_END = 3 };

struct DwarfRangeEntry {
  U64 first;
  U64 second;
  I32 kind;                     // DWARF_RANGE_KINDS
};

struct DwarfRangeList {
  U64 offset;
  DwarfRangeEntry* entries;
  U64 count;                    // end entry included
};

/* ---- locations ------------------------------------------------------ */

struct DwarfLoc {
  U8 atom;
  U64 operand1;
  U64 operand2;
  U64 offset;                   // position of the operation in its expression
  U64 operand3;                 // DW_OP_const_type: its type's offset in the unit
};

struct DwarfLocdesc {
  U64 lowPc;
  U64 highPc;
  U16 opCount;
  DwarfLoc* ops;
};

struct DwarfLocList {
  DwarfLocdesc** descs;
  U32 count;
  U64 offset;
  U64 length;                   // summed for ".debug_loc", 0 for ".debug_loclists"
};

/* ---- macros --------------------------------------------------------- */

struct DwarfMacroEntry {
  U32 offset;
  U8 type;
  U64 line;
  U64 file;
  I64 unitIndex;
  const char* text;
};

struct DwarfMacroUnit {
  DwarfMacroEntry* entries;
  I64 count;
};

/* ---- call frames ---------------------------------------------------- */

struct DwarfRegRule {
  U8 offsetRelevant;
  U8 valueType;                 // 0 offset, 1 value offset, 2 expression, 3 value expression
  U16 reg;
  I64 offsetOrBlockLen;
  const U8* block;
};

struct DwarfRegTable {
  DwarfRegRule cfa;
  U16 ruleCount;
  DwarfRegRule* rules;
};

struct DwarfCie {
  DwarfDebug* dbg;
  U64 index;
  U64 offset;
  U64 length;
  U16 version;
  const char* augmentation;
  U64 ehData;
  U64 caf;
  I64 daf;
  U64 raReg;
  U64 augLength;
  const U8* augData;
  U8 fdeEncoding;
  const U8* initInst;
  U64 initInstLength;
  DwarfCie* next;
};

struct DwarfFde {
  DwarfDebug* dbg;
  DwarfCie* cie;
  DwarfFrameSec* frameSec;
  const U8* start;
  U64 offset;
  U64 length;
  U64 cieOffset;
  U64 initialLocation;
  U64 addressRange;
  const U8* inst;
  U64 instLength;
  DwarfFde* next;
};

struct DwarfFrameSec {
  DwarfCie* cieHead; DwarfCie* cieTail;
  DwarfFde* fdeHead; DwarfFde* fdeTail;
  DwarfCie** cies; U64 cieCount;
  DwarfFde** fdes; U64 fdeCount;
};

/* ---- foundations (errors, arena, byte readers) ---------------------- */

// Sends a report as the library sends it (also one held on the thread
// that made it, by the thread that sends it).
void _dwarf_send_report(DwarfDebug* dbg, const DwarfError& e, bool hasArgs, const char* t1, const char* t2,
                        U64 value, bool valueIsText);
void _dwarf_set_error(DwarfDebug* dbg, DwarfError* out, int number, int elfNumber,
                      const char* function, int line);
void _dwarf_set_error_args(DwarfDebug* dbg, DwarfError* out, int number, int elfNumber,
                           const char* function, int line, const char* text1,
                           const char* text2, U64 value);
// As above with a text as the third argument.
void _dwarf_set_error_args_text(DwarfDebug* dbg, DwarfError* out, int number,
                                const char* function, int line, const char* text1,
                                const char* text2, const char* text3);
void _dwarf_set_default_handler(DwarfHandler handler, DwarfErrorArgs* args);

void* _dwarf_calloc_mem(U64 size);
void _dwarf_arena_reset();

U64 _dwarf_read_lsb(const U8* data, U64* offset, int width);
U64 _dwarf_read_msb(const U8* data, U64* offset, int width);
U64 _dwarf_decode_lsb(const U8** cursor, int width);
U64 _dwarf_decode_msb(const U8** cursor, int width);
void _dwarf_write_lsb(U8* buf, U64* offset, U64 value, int width);
void _dwarf_write_msb(U8* buf, U64* offset, U64 value, int width);
int _dwarf_write_msb_alloc(U8** buf, U64* size, U64* offset, U64 value, int width, DwarfError* err);
// LEB128 bounded by size; *overrun is set when the value runs past it.
U64 _dwarf_read_uleb(const U8* data, U64 size, U64* offset, int* overrun);
I64 _dwarf_read_sleb(const U8* data, U64 size, U64* offset, int* overrun);

DwarfSection* _dwarf_find_section(DwarfDebug* dbg, int kind);
int _dwarf_read_value_from_section(DwarfCu* cu, int kind, U64 offset, int width,
                                   U64* value, DwarfError* err);
int _dwarf_read_string_from_section(DwarfDebug* dbg, int kind, U64 offset,
                                    const char** text, DwarfError* err);
const char* _dwarf_attr_text(U64 attr);
const char* _dwarf_form_text(U64 form);
const char* _dwarf_op_text(U64 op);
const char* _dwarf_kind_name(int kind);

/* ---- initialisation (section access) -------------------------------- */

int _dwarf_elf_init(DwarfDebug* dbg, ELF_FILE* file);
void _dwarf_elf_release(DwarfDebug* dbg);
int _dwarf_init(DwarfDebug* dbg);
int _dwarf_consumer_init(DwarfDebug* dbg);
int _dwarf_producer_init(DwarfDebug* dbg);
int _dwarf_strtab_init(DwarfDebug* dbg);
int dwarf_get_str(DwarfDebug* dbg, I32 offset, const char** text, I64* length);
void _dwarf_teardown(DwarfDebug* dbg);

/* ---- abbreviations and names ---------------------------------------- */

int _dwarf_abbrev_find(DwarfCu* cu, U64 code, DwarfAbbrev** out, DwarfError* err);
// The process-wide tables below serve one debug handle at a time: a handle
// that finds them filled for another one starts them afresh, and only the
// owner's teardown releases them.
void _dwarf_abbrev_free(DwarfDebug* dbg);
int _dwarf_attr_name(U64 code, const char** name);
int _dwarf_form_name(U64 code, const char** name);
int _dwarf_op_name(U64 code, const char** name);

/* ---- units and entries ---------------------------------------------- */

int _dwarf_info_load(DwarfDebug* dbg, int all, int isInfo);
int _dwarf_info_cleanup(DwarfDebug* dbg);
int _dwarf_die_parse(DwarfDebug* dbg, DwarfSection* sec, DwarfCu* cu, int offsetSize,
                     U64 offset, U64 endOffset, DwarfDie** out, int searchSibling,
                     DwarfError* err);
// Steps over the entry at offset of a unit without making it: 0 with its
// abbreviation and the offset after it, -1 for a null entry (next set),
// else an error number; nothing is reported.
int _dwarf_die_skip(DwarfCu* cu, U64 offset, DwarfAbbrev** abbrev, U64* next);
// The DW_AT_name text of the entry at offset of a unit, read in place
// without making the entry: 0 with *name set (the text the entry's parse
// gives), 1 when its abbreviation has no name, -1 when it cannot tell here
// (a name of another form, or an entry that does not read); nothing is
// reported.
int _dwarf_die_own_name(DwarfCu* cu, U64 offset, const char** name);
int _dwarf_search_die_within_cu(DwarfDebug* dbg, DwarfCu* cu, U64 offset, DwarfDie** out);
// Reads the entries of one unit apart from the handle's shared state, so
// that units can be read on several threads at once: the reader has the
// unit's abbreviation table of its own, and its entries live in its own
// storage (they are not released one by one, and none outlives it).
// Nothing it does is reported: errors come back in the error record.
struct DwarfUnitReader;
// Storage blocks that readers hand on to the next reader (null: each
// reader has its own).
struct DwarfBlockPool;
DwarfBlockPool* _dwarf_block_pool_create();
void _dwarf_block_pool_free(DwarfBlockPool* pool);
DwarfUnitReader* _dwarf_unit_reader_create(DwarfCu* cu, DwarfBlockPool* pool);
void _dwarf_unit_reader_free(DwarfUnitReader* r);
// False when the unit's table defines a code twice: the shared table then
// answers by the order of earlier lookups, which the reader cannot follow.
bool _dwarf_unit_reader_usable(const DwarfUnitReader* r);
DwarfCu* _dwarf_unit_reader_unit(const DwarfUnitReader* r);
DwarfAbbrev* _dwarf_unit_reader_abbrev(const DwarfUnitReader* r, U64 code);
// Zero-filled memory of the reader; null when memory runs out.
void* _dwarf_unit_reader_alloc(DwarfUnitReader* r, U64 size);
// The entry at an offset of the reader's unit, as _dwarf_die_parse reads it
// without searching siblings.
int _dwarf_unit_reader_die(DwarfUnitReader* r, U64 offset, DwarfDie** out, DwarfError* err);
DwarfAttribute* _dwarf_attr_create(DwarfDebug* dbg, DwarfSection* sec, U64 offset, int offsetSize,
                                   DwarfCu* cu, DwarfDie* die, const DwarfAttrEntry* entry,
                                   U32 form, DwarfError* err);
DwarfAttribute* _dwarf_attr_find(DwarfDie* die, U16 attr);
void _dwarf_attr_free(DwarfAttribute* at);
int _dwarf_cu_attrval(DwarfCu* cu, U16 attr, U64* value, DwarfError* err);
int _dwarf_read_addridx_dot_debug_addr(DwarfDebug* dbg, DwarfCu* cu, U64 index, U64* address);
int _dwarf_read_strx_uleb(DwarfDebug* dbg, const U8* data, U64 size, U64* offset, DwarfCu* cu,
                          U64* index, const char** text, DwarfError* err);
int _dwarf_read_strx_fixed(DwarfDebug* dbg, const U8* data, U64 size, U64* offset, int width,
                           DwarfCu* cu, U64* index, const char** text, DwarfError* err);
DwarfSection* _dwarf_unit_section(DwarfCu* cu);
void dwarf_release(DwarfDebug* dbg, void* object, int kind);
enum { DW_DLA_LIST = 3, DW_DLA_DIE = 8 };

int dwarf_child_b(DwarfDie* die, DwarfDie** child, int isInfo, DwarfError* err);
int dwarf_siblingof_b(DwarfDebug* dbg, DwarfDie* die, DwarfDie** sibling, int isInfo, DwarfError* err);
int dwarf_offdie_b(DwarfDebug* dbg, I64 offset, int isInfo, DwarfDie** out, DwarfError* err);
int dwarf_hasattr(DwarfDie* die, U16 attr, int* present, DwarfError* err);
int dwarf_attr_create(DwarfDie* die, U16 attr, DwarfAttribute** out, DwarfError* err);
int dwarf_attrval_string(DwarfDie* die, U16 attr, const char** text, DwarfError* err);
int dwarf_attrval_signed(DwarfDie* die, U16 attr, I64* value, DwarfError* err);
int dwarf_attrval_unsigned(DwarfDie* die, U16 attr, U64* value, DwarfError* err);
int dwarf_formaddr(DwarfAttribute* at, U64* address, DwarfError* err);
int dwarf_formudata(DwarfAttribute* at, U64* value, DwarfError* err);
int dwarf_srclines(DwarfDie* die, DwarfLineRow*** lines, I64* count, DwarfError* err);
// The unit's line table itself, its rows in one array (no pointer list is
// made); results as dwarf_srclines.
int dwarf_srclines_table(DwarfDie* die, DwarfLineTable** table, DwarfError* err);
int dwarf_srcfiles(DwarfDie* die, const char*** files, I64* count, DwarfError* err);
int _dwarf_get_ranges(DwarfDebug* dbg, DwarfCu* cu, U64 offset, U32 form,
                      DwarfRangeEntry** ranges, U64* count, U64* byteCount);

/* ---- line programs -------------------------------------------------- */

int _dwarf_lineno_init(DwarfDie* root, U64 offset, DwarfError* err);
// The line program of one unit read on a thread of its own while the
// loading thread walks the unit: nothing is reported and nothing of the
// unit is changed. Null when anything is amiss (the unit is then read by
// _dwarf_lineno_init, which reports it) or it yields no table.
DwarfLineTable* _dwarf_lineno_decode_quiet(DwarfCu* cu, U64 offset, const char* compDir);
// The line-table offset and compilation directory of a unit's root, read
// as _dwarf_lineno_init reads them; -1 (nothing reported) when either is
// missing or unreadable or the unit's table is read already.
int _dwarf_unit_line_source(DwarfDie* root, U64* offset, const char** compDir);
// Where a reading thread counts its reports instead of handling them
// (null: handled as usual).
void _dwarf_set_quiet_reports(U64* counter);
int _dwarf_lineno_run_program(DwarfCu* cu, DwarfLineTable* lt, const U8* data, U64 start,
                              U64 end, const char* compDir, U64 compDirLen);
void _dwarf_lineno_free(DwarfLineTable* lt);
// Gives back the rows of a table (and the pointer list made for them);
// _dwarf_lineno_rows makes them again, the same, on next use.
void _dwarf_lineno_release_rows(DwarfLineTable* lt);
// The same for several tables at once, their pages given back to the
// system together.
void _dwarf_lineno_release_rows_many(DwarfLineTable* const* tables, U64 count);
// Gives back the row region of a handle (its tables are freed already).
void _dwarf_lineno_region_free(DwarfDebug* dbg);
// For a pass that reads tables' rows one table after another and gives
// each table's rows back once past them: with rows set, the rows read
// meanwhile (again or for the first time) take room in a pool of that
// many rows (at most as many as the section's programs can make), whose
// pages stay present as tables come and go (a table that finds no room
// there reads as usual); 0 ends it (its pages go back once no table holds
// rows there).
void _dwarf_lineno_recycle_rows(DwarfDebug* dbg, U64 rows);
// Rows of a table whose rows were given back: the program runs again as at
// the first read, except that the file entries it defines are already
// listed. 0, or the library's error number.
int _dwarf_lineno_rows(DwarfLineTable* lt);
// The same on a thread other than the loading one: reports are counted,
// not handled, and a table whose program reports anything is left with
// its rows given back (read again the usual way, which reports). Tables
// read at once must be distinct. 0 when the rows are there.
int _dwarf_lineno_rows_quiet(DwarfLineTable* lt);
int _dwarf_path_is_relative(const char* text, I64 length);
int _dwarf_path_join(const char* first, I64 firstLen, const char* second, I64 secondLen,
                     const char* name, I64 nameLen, char** result);
int _dwarf_form_skip(DwarfDebug* dbg, DwarfSection* sec, U64* offset, U64 end, int size, U64 form);

/* ---- range lists ---------------------------------------------------- */

int _dwarf_ranges_add(DwarfDebug* dbg, DwarfCu* cu, U64 offset, U32 form, DwarfRangeList** out);
int _dwarf_ranges_parse_dwarf4(DwarfDebug* dbg, DwarfCu* cu, DwarfSection* sec, U64 offset,
                               DwarfRangeEntry* entries, U64* count);
int _dwarf_ranges_parse_dwarf5(DwarfDebug* dbg, DwarfCu* cu, DwarfSection* sec, U64 offset,
                               int viaTable, DwarfRangeEntry* entries, U64* count);
void _dwarf_ranges_free(DwarfDebug* dbg);

/* ---- location descriptions ------------------------------------------ */

int _dwarf_loc_fill_loc(DwarfDebug* dbg, DwarfCu* cu, DwarfLocdesc* desc, int addrSize,
                        const U8* expr, U64 length);
int _dwarf_loc_fill_locdesc(DwarfDebug* dbg, DwarfCu* cu, DwarfLocdesc* desc, const U8* expr,
                            U64 length, int addrSize);
int _dwarf_loc_fill_locexpr(DwarfDebug* dbg, DwarfCu* cu, DwarfLocdesc** out, const U8* expr,
                            U64 length, int addrSize);
void _dwarf_locdesc_free(DwarfLocdesc* desc);
int _dwarf_loc_add(DwarfDie* die, DwarfAttribute* at);
int _dwarf_loclist_add(DwarfDebug* dbg, DwarfCu* cu, U64 offset, DwarfLocList** out);
int _dwarf_loclists_add(DwarfDebug* dbg, DwarfCu* cu, U64 offset, int viaTable, DwarfLocList** out);
int dwarf_loclist_n(DwarfAttribute* at, DwarfLocdesc*** descs, I64* count, DwarfError* err);
// The first entry of a location list (or the expression) that has
// operations, as a description the caller frees with _dwarf_locdesc_free;
// null when there is none. Reads the list without keeping it.
int dwarf_loclist_first(DwarfAttribute* at, DwarfLocdesc** first, DwarfError* err);
// dwarf_loclist_first that reads no further than the entry it gives: the
// entries after it are neither checked nor reported on.
int dwarf_loclist_first_entry(DwarfAttribute* at, DwarfLocdesc** first, DwarfError* err);
// The bytes of the expression dwarf_loclist_first_entry would decode (of
// the first entry with any, or the attribute's own block), neither decoded
// nor checked; null when there is none. They lie in the section.
int dwarf_loclist_first_bytes(DwarfAttribute* at, const U8** bytes, U64* length, DwarfError* err);
void _dwarf_loclist_free(DwarfDebug* dbg);

/* ---- call frames ---------------------------------------------------- */

int _dwarf_frame_interal_table_init(DwarfDebug* dbg);
// Reads every entry of the section; without keepFdes the FDEs are checked
// and counted but not kept (the section's list of them is empty).
int _dwarf_frame_section_init(DwarfDebug* dbg, DwarfFrameSec** out, DwarfSection* sec, bool keepFdes);
void _dwarf_frame_section_free(DwarfFrameSec* fs);
// Gives back the parsed frame entries; the next dwarf_get_fde_list parses
// the section again. Lists it handed out before are no longer valid.
void dwarf_release_fde_list(DwarfDebug* dbg);
int dwarf_get_fde_list(DwarfDebug* dbg, DwarfCie*** cies, I64* cieCount, DwarfFde*** fdes,
                       I64* fdeCount, DwarfError* err);
// What dwarf_get_fde_list answers followed by dwarf_release_fde_list, the
// entries checked the same way, without keeping them: the counts and the
// return-address register of the first CIE. Same return values.
int dwarf_count_fde_list(DwarfDebug* dbg, I64* cieCount, I64* fdeCount, U64* raReg, DwarfError* err);
int dwarf_get_fde_at_pc(DwarfFde** fdes, I64 fdeCount, U64 pc, DwarfFde** out, U64* low,
                        U64* high, DwarfError* err);
int _dwarf_frame_get_internal_table(DwarfFde* fde, U64 pc, DwarfRegTable** table, U64* rowPc,
                                    DwarfError* err);
int _dwarf_frame_run_inst(DwarfDebug* dbg, DwarfRegTable* rt, const U8* insts, U64 len, U64 caf,
                          I64 daf, U64 loc, U64 pc, U64* rowPc, int isCie, DwarfError* err);
int _dwarf_frame_regtable_copy(DwarfDebug* dbg, DwarfRegTable** dest, DwarfRegTable* src,
                               DwarfError* err);
void _dwarf_frame_regtable_free(DwarfRegTable* rt);

/* ---- macros --------------------------------------------------------- */

int _dwarf_macinfo_init(DwarfDebug* dbg);
void _dwarf_macinfo_free(DwarfDebug* dbg);
// The process-wide macro unit list read by _dwarf_macinfo_init.
DwarfMacroUnit** _dwarf_macinfo_units(I64* count);
// The same for a handle: the list is read again when it holds another's.
DwarfMacroUnit** _dwarf_macinfo_units(DwarfDebug* dbg, I64* count);
