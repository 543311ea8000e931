// elf_query.h: the flat query interface of the ELF parser: file facts,
// symbol handles, source lines, locations, call frames, relocation, the
// static call graph and name lookups. Every function answers its stated
// failure value for an invalid file or handle and never throws.
#pragma once

#include "elf/parser/elf_api.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

struct DwarfDie;
struct DwarfCu;
struct DwarfLoc;
struct DwarfLocdesc;

/* ---- process-wide values supplied by other layers -------------------- */

// Parser configuration word written by Elf.SetConfig; bit 0 selects the
// alternative bit-offset rule.
extern U32 ELFAPI_ConfigFlags;

// The program file as the program-information model records it.
void ELFAPI_SetProgramFile(ELF_FILE* file);
ELF_FILE* ELFAPI_GetProgramFile();

/* ---- locations ------------------------------------------------------- */

// The reader makes none of LOC_ADDR_OFFSET, LOC_SP_OFFSET, LOC_BP_OFFSET and
// LOC_SP_MEM; they are kept so that stored or handed-in pieces of those kinds
// classify and print as before. LOC_PARENT_VALUE is the expression layer's:
// a pointer's or reference's target, the parent's value plus offset.
enum ELF_LOC_KIND {
  LOC_NONE = 0, LOC_CONST = 1, LOC_ADDR = 2, LOC_ADDR_OFFSET = 3, LOC_REG = 4, LOC_REG_OFFSET = 5,
  LOC_MEM_INNER = 6, LOC_SP_OFFSET = 7, LOC_BP_OFFSET = 8, LOC_CFA_VALUE = 9, LOC_SP_MEM = 10,
  LOC_FRAME_BASE = 11, LOC_CFA_MEM = 12, LOC_PARENT_VALUE = 13,
  LOC_MEMBER_OFFSET = 14, LOC_ENTRY_VALUE = 15, LOC_STACK_VALUE = 16,
  LOC_EXPR = 17,  // a DWARF expression computed in a frame: value holds its
                  // id (ELFAPI_GetInternedValueExpr)
  LOC_IMPLICIT_POINTER = 18  // a pointer the program does not keep to an object it
                             // describes: address holds the object's DIE offset,
                             // offset the bytes into it
};

// Register markers of the call-frame rules.
enum { ELF_REG_UNDEFINED = 1034, ELF_REG_SAME_VALUE = 1035 };

struct ELF_LOC_PIECE {
  I32 kind;          // ELF_LOC_KIND
  U64 address;       // memory address (LOC_ADDR)
  U64 size;          // bytes of this piece (0: whole object) or of an implicit value
  I32 reg;           // register (LOC_REG, LOC_REG_OFFSET)
  I64 offset;        // added to a register, frame base, CFA or member start
  U64 value;         // constant value; implicit values: their first bytes
  I32 innerKind;     // kind of the inner location of a LOC_MEM_INNER, LOC_ENTRY_VALUE
                     // or LOC_STACK_VALUE piece
  U64 innerAddress;
  U64 innerReg;
  I64 innerOffset;
};

struct ELF_SYM_LOC {
  I32 count;                 // pieces in use, 0 to 2
  ELF_LOC_PIECE pieces[2];   // in order of increasing address in the object
};
typedef QList<ELF_SYM_LOC> ELF_SYM_LOCS;
Q_DECLARE_METATYPE(ELF_SYM_LOC)

/* ---- records of the query interface --------------------------------- */

// One row of the merged source-line table.
struct ELF_SRC_LINE {
  U32 line;
  U32 column;
  U32 fileKey;        // unit offset + file number: equal keys, same file
  U64 address;
  U32 flags;          // bit 0 basic block, bit 1 is statement, bit 2 end of sequence
  const char* path;   // owned by the DWARF library until the file closes
};

// Shape of an array type; dimensions outermost first.
struct ELF_ARRAY_INFO {
  U64 totalSize;
  U64 elementSize;
  U64 elementCount;
  U64 dimCount;
  U64 dims[10];
};

struct ELF_ADDR_RANGE {
  U64 start;
  U64 end;            // exclusive
};

// Growable list of 64-bit items (DIE keys, symbol indexes, addresses).
struct ELF_HANDLE_LIST {
  U64* items;
  U64 capacity;
  U64 count;
  U8 flag;
};

/* ---- file-level queries --------------------------------------------- */

U16 ELFAPI_GetMachine();
U64 ELFAPI_GetEntryPoint(const ELF_FILE* file);
const char* ELFAPI_GetProducer(const ELF_FILE* file, I32 unit);
U16 ELFAPI_GetProgramHeaderCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetMainFuncHandle();
// The current file's load stamp, never the same for two opens (0x10000
// while none is open): caches of program information keep their entries
// for one stamp.
U64 ELFAPI_GetLoadStamp();
U8 ELFAPI_GetElfClass(const ELF_FILE* file);
I32 ELFAPI_GetSourceLanguage(const ELF_FILE* file);

U32 ELFAPI_GetSectionFlags(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetSectionType(const ELF_FILE* file, U32 i);
// Whether an allocated executable section holds the address. Debugging
// information of code the linker removed sits at 0, so address 0 is
// program code only when this says so.
bool ELFAPI_IsExecAddr(const ELF_FILE* file, U64 addr);
const U8* ELFAPI_GetSectionBytes(const ELF_FILE* file, U32 i);
I32 ELFAPI_GetSectionSegment(const ELF_FILE* file, U32 i);

U32 ELFAPI_GetSegmentFlags(U32 i);
U64 ELFAPI_GetSegmentMemSize(const ELF_FILE* file, U32 i);
U64 ELFAPI_GetSegmentFileSize(const ELF_FILE* file, U32 i);
const U8* ELFAPI_GetSegmentFileData(const ELF_FILE* file, U32 i);

U32 ELFAPI_GetElfSymCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetElfSymHandle(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetFuncSymCount(const ELF_FILE* file);
U32 ELFAPI_GetFuncSymIndex(const ELF_FILE* file, U32 i);
// Table index of the symbol at place p in address order (by aligned value;
// symbols of one value in no set order), or ~0.
U32 ELFAPI_GetSymIndexByAddr(const ELF_FILE* file, U32 p);
U32 ELFAPI_FindFuncSymAtAddr(const ELF_FILE* file, U64 addr, bool exact);

U32 ELFAPI_GetCompUnitCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetCompUnitHandle(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetGlobalVarCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetGlobalVarHandle(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetTypeCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetTypeHandle(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetNamespaceCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetNamespaceHandle(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetFuncCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetFuncHandle(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetInlinedFuncCount(const ELF_FILE* file);
ELF_SYM_HANDLE ELFAPI_GetInlinedFuncHandle(const ELF_FILE* file, U32 i);

U32 ELFAPI_GetSrcLineCount();
I32 ELFAPI_GetSrcLine(const ELF_FILE* file, U32 i, ELF_SRC_LINE* out);
// Rows first, first + 1, ... of the one unit holding row first, at most
// room of them, each as ELFAPI_GetSrcLine gives it; the number given, 0
// when row first cannot be read.
U32 ELFAPI_GetSrcLines(const ELF_FILE* file, U32 first, ELF_SRC_LINE* out, U32 room);
// Gives back the decoded rows of the units whose rows all come before row
// number end, and the memory they held; a later ELFAPI_GetSrcLine decodes
// a unit's rows again (the same rows).
void ELFAPI_ReleaseSrcLines(const ELF_FILE* file, U32 end);
// Macro records of the define kinds of all units, in reading order
// (DwarfMacroEntry pointers); null without debug information.
struct CARR_ARRAY;
const CARR_ARRAY* ELFAPI_GetMacroList(const ELF_FILE* file);

/* ---- symbol-handle queries ------------------------------------------ */

U32 ELFAPI_GetLocalSymCount(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_GetLocalSym(ELF_SYM_HANDLE h, U32 i);
U32 ELFAPI_GetSymMemberCount(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_GetSymMember(ELF_SYM_HANDLE h, U32 i);
U32 ELFAPI_GetSymBaseClassCount(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_GetSymBaseClass(ELF_SYM_HANDLE h, U32 i);
ELF_SYM_HANDLE ELFAPI_GetSymParent(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_GetSymTypeHandle(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_GetSymResolvedType(ELF_SYM_HANDLE h, bool keep);
const char* ELFAPI_GetSymTypeName(ELF_SYM_HANDLE h);
const char* ELFAPI_GetSymDeclFile(ELF_SYM_HANDLE h);
U32 ELFAPI_GetSymDeclLine(ELF_SYM_HANDLE h);
I32 ELFAPI_GetSymCallLine(ELF_SYM_HANDLE h);
I64 ELFAPI_GetSymBitOffset(ELF_SYM_HANDLE h);
const U8* ELFAPI_GetSymConstValue(ELF_SYM_HANDLE h, U64* size);
U32 ELFAPI_GetSymScopes(ELF_SYM_HANDLE h, void* ignored, ELF_SYM_HANDLE* out);
ELF_ARRAY_INFO ELFAPI_GetSymArrayInfo(ELF_SYM_HANDLE h);
U64 ELFAPI_GetSymSize(ELF_SYM_HANDLE h);
I64 ELFAPI_GetSymSectionIndex(ELF_SYM_HANDLE h);
U64 ELFAPI_GetElfSymAddr(ELF_SYM_HANDLE h);
I32 ELFAPI_GetElfSymBinding(ELF_SYM_HANDLE h);
const char* ELFAPI_GetSymName(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_GetSymCompUnit(ELF_SYM_HANDLE h);
I32 ELFAPI_GetSymAddrRanges(ELF_SYM_HANDLE h, U32 max, ELF_ADDR_RANGE* out);
ELF_SYM_LOC ELFAPI_GetSymLocation(ELF_SYM_HANDLE h, U64 pc);
// The DIE at an offset of .debug_info in the file of another handle (the
// object an implicit pointer names); 0 when there is none.
ELF_SYM_HANDLE ELFAPI_GetDieHandleAt(ELF_SYM_HANDLE sameFile, U64 offset);
// Whether the symbol's location can depend on the address asked for (a
// location list, a frame base); symbols of the symbol table never do.
U8 ELFAPI_IsSymLocationByPc(ELF_SYM_HANDLE h);
// The DW_AT_producer text of the unit holding a DIE symbol; "" when none.
const char* ELFAPI_GetSymUnitProducer(ELF_SYM_HANDLE h);
// Whether a variable or parameter of the unit holding a DIE symbol has its
// place in a location list (the unit was built with optimisation).
U8 ELFAPI_IsSymUnitLocationListed(ELF_SYM_HANDLE h);

/* ---- call sites ------------------------------------------------------ */

// One operation of a DWARF expression that computes a value, decoded. An
// entry value's block is given by the register it names (entryReg; -1 for
// a block that is no register alone, nor one register's target in memory)
// and, for a target (DW_OP_bregN 0 and a read of memory), the bytes read
// in operand2 (0: the register itself). A branch (skip, bra) gives the index
// of the operation it goes to in operand2 (the count of operations: the
// end; ELF_VALUE_NO_TARGET: no operation starts there). A typed operation
// gives its base type in type (ELF_VALUE_TYPE; 0 the generic type).
struct ELF_VALUE_OP {
  U8 atom = 0;
  U64 operand1 = 0;
  U64 operand2 = 0;
  I32 entryReg = -1;
  U32 type = 0;
};
enum : U64 { ELF_VALUE_NO_TARGET = ~0ull };
// A base type as a typed operation names it: its size in bytes (1 to 8) and
// its DW_ATE encoding; ELF_VALUE_TYPE_UNKNOWN for a type that cannot be read
// or has no such size.
inline U32 ELF_VALUE_TYPE(U32 size, U32 encoding) { return 0x10000u | (encoding & 0xff) << 8 | (size & 0xff); }
enum : U32 { ELF_VALUE_TYPE_UNKNOWN = 0xffffffffu };
typedef QList<ELF_VALUE_OP> ELF_VALUE_EXPR;

// An expression kept for the life of the process under a number (never 0);
// equal expressions get the same number. False for a number never given.
U32 ELFAPI_InternValueExpr(const ELF_VALUE_EXPR& ops);
bool ELFAPI_GetInternedValueExpr(U32 id, ELF_VALUE_EXPR* out);

// What a DWARF expression is computed against: one frame's registers (by
// DWARF number), memory, frame base, canonical frame address and the
// values registers had on entry. A null slot, or false from one, fails the
// operation that needs it.
struct ELF_EXPR_ENV {
  void* user = nullptr;
  U32 addrSize = 4;        // bytes of an address: the stack's arithmetic width
  bool bigEndian = false;  // the target's byte order, for pieces and implicit values
  bool (*reg)(void* user, I32 reg, U64* value) = nullptr;
  bool (*readMem)(void* user, U64 address, U32 size, U64* value) = nullptr;
  bool (*frameBase)(void* user, U64* value) = nullptr;
  bool (*cfa)(void* user, U64* value) = nullptr;
  bool (*entryValue)(void* user, I32 reg, U64* value) = nullptr;
  // What the memory a register pointed at held on entry, `size` bytes of
  // it: the data value its caller's call site records for the parameter.
  bool (*entryDataValue)(void* user, I32 reg, U32 size, U64* value) = nullptr;
};

// What an expression gives: a value (read-only), a place in memory, a
// register of the frame, or a pointer the program does not keep (an
// implicit pointer: no value, its object's DIE and offset).
enum ELF_EXPR_RESULT_KIND {
  ELF_EXPR_NONE = 0, ELF_EXPR_VALUE = 1, ELF_EXPR_MEMORY = 2, ELF_EXPR_REGISTER = 4, ELF_EXPR_IMPLICIT_POINTER = 8
};
struct ELF_EXPR_RESULT {
  I32 kind = ELF_EXPR_NONE;
  const char* error = nullptr;  // ELF_EXPR_NONE: why nothing was computed (static text)
  U64 value = 0;    // ELF_EXPR_VALUE: the value, its bytes in the target's order read as a number
  U32 size = 0;     // ELF_EXPR_VALUE: bytes of the value
  U64 address = 0;  // ELF_EXPR_MEMORY; ELF_EXPR_IMPLICIT_POINTER: the object's DIE offset
  I64 offset = 0;   // ELF_EXPR_IMPLICIT_POINTER: bytes into the object
  I32 reg = -1;     // ELF_EXPR_REGISTER
};

// Computes a DWARF expression on a stack of address-sized values: literals
// and constants, registers and register-relative values, the frame base
// and canonical frame address, arithmetic, logic and comparisons, stack
// operations, branches (skip, bra), memory reads (deref, deref_size),
// typed values (const_type, regval_type, deref_type, convert, reinterpret
// and their GNU forms), values on entry, implicit values and stack values,
// and composites of any number of pieces and bit pieces (up to 8 bytes,
// given as one value); an implicit pointer as the whole place gives its
// object. 0 with the result; -1 with result.error when the
// expression is malformed (an unknown operation, too few operands on the
// stack, a division by zero, a read size over 8, a branch to no operation
// or one that runs without end) or an operation cannot be computed here.
I32 ELFAPI_EvalValueExpr(const ELF_VALUE_EXPR& ops, const ELF_EXPR_ENV& env, ELF_EXPR_RESULT* out);

// Composites (expressions of pieces and bit pieces with nothing after the
// last piece and no branch), read part by part: an object of any size whose
// members each lie in pieces of their own.
// The bytes its pieces hold; 0 for an expression that is no composite.
U64 ELFAPI_CompositeSize(const ELF_VALUE_EXPR& ops);
// Whether it is a composite none of whose pieces names a place (the whole
// object optimised out).
bool ELFAPI_IsCompositeKeptNowhere(const ELF_VALUE_EXPR& ops);
// The part holding bytes [offset, offset + size) of its value, as an
// expression of its own: the place of the one piece it lies in where that
// is memory, a register from its first bit, or an implicit pointer the
// part is wholly; else a composite of the parts of the pieces it overlaps,
// a piece of no place staying one (bits beyond the last piece are such
// bits). 0, or -1 when the expression is no composite or the size is 0.
I32 ELFAPI_SliceComposite(const ELF_VALUE_EXPR& ops, U64 offset, U64 size, ELF_VALUE_EXPR* out);

// What a call site records of its call.
struct ELF_CALL_SITE {
  U64 originAddr = ~0ull;   // first address of the function it calls, from its origin
  QByteArray originName;    // the origin's linkage name (else name) where it is a declaration
  ELF_VALUE_EXPR target;    // the address it calls, computed in the caller (an indirect call)
  bool hasParam = false;    // it passes a parameter in the register asked for
  ELF_VALUE_EXPR value;     // that parameter's value, computed in the caller
  bool hasDataValue = false;  // it records what the memory that parameter points at holds
  ELF_VALUE_EXPR dataValue;   // that, computed in the caller
};
// The call site of a function (a DIE handle of a subprogram, searched with
// its blocks and inline expansions) whose call returns to returnPc, with
// its parameter passed in DWARF register reg: 0, or -1 when there is none.
I32 ELFAPI_GetCallSite(ELF_SYM_HANDLE func, U64 returnPc, I32 reg, ELF_CALL_SITE* out);
// A call a function makes in return position (a tail call): the function
// branches to the one it calls, which returns to its caller.
struct ELF_TAIL_CALL {
  U64 returnPc = ~0ull;     // the address after the call
  U64 originAddr = ~0ull;   // first address of the function it calls, from its origin
  QByteArray originName;    // the origin's linkage name (else name) where it is a declaration
};
// The tail calls of a function (a DIE handle of a subprogram, searched with
// its blocks and inline expansions), in the order its debugging information
// lists them; a call whose target is computed (or not told) has neither
// origin. Only a function whose information says it records every call it
// makes (or every tail call) has a list; any other has none. 0, or -1 when
// the handle is no subprogram.
I32 ELFAPI_GetTailCalls(ELF_SYM_HANDLE func, QList<ELF_TAIL_CALL>* out);

U8 ELFAPI_IsRelativePath(const char* text);
U8 ELFAPI_IsBuiltinFileName(const char* text);
U8 ELFAPI_IsLocalLabelName(const char* text);

/* ---- location predicates and evaluation ----------------------------- */

U8 ELFAPI_IsFrameIndependentLocation(const ELF_SYM_LOC& loc);
U8 ELFAPI_IsMixedLocation(const ELF_SYM_LOC& loc);
U8 ELFAPI_IsMemoryLocation(const ELF_SYM_LOC& loc);
U8 ELFAPI_IsRegisterLocation(const ELF_SYM_LOC& loc);
U8 ELFAPI_IsPieceFrameIndependent(const ELF_LOC_PIECE* piece);
ELF_SYM_LOC ELFAPI_RelocateLocation(const ELF_SYM_LOC& loc);

ELF_SYM_LOC ELFAPI_EvalDieLocation(DwarfDie* die, U64 pc, U16 attribute);
I32 ELFAPI_SelectLocListEntry(DwarfCu* unit, DwarfDie* cu, I64 count, DwarfLocdesc** list,
                              U64 pc, U64 base, U16 attribute, ELF_SYM_LOC* out);
I32 ELFAPI_EvalLocDesc(DwarfCu* unit, DwarfDie* cu, U64 pc, U16 attribute, DwarfLocdesc* desc,
                       ELF_SYM_LOC* out);
I32 ELFAPI_EvalLocOp(DwarfCu* unit, DwarfDie* cu, U64 pc, U16 attribute, const DwarfLoc* op,
                     ELF_LOC_PIECE* piece);

/* ---- call frames ---------------------------------------------------- */

U32 ELFAPI_GetFrameRegRules(ELF_FILE* file, U64 pc, U32 count, ELF_SYM_LOC* out);
ELF_SYM_LOC ELFAPI_CfiRuleToPiece(U8 valueType, U8 offsetRelevant, I32 registerIndex,
                                  U32 ruleRegister, I64 offset);
ELF_SYM_LOC ELFAPI_GetCfaLocation(ELF_FILE* file, U64 pc);
I32 ELFAPI_GetFrameSize(ELF_FILE* file, U64 pc);
I32 ELFAPI_GetReturnAddrReg();

/* ---- relocation and segments ---------------------------------------- */

struct ELF_RELOC_RANGE {
  U64 start;          // first program address
  U64 end;            // first address after the span
  I64 offset;         // added on the way to the target
  char spec[65];      // the specification it was made from
};

struct ELF_LOADED_SEGMENT {
  U64 vaddr;
  U64 paddr;
  U64 fileSize;
  U64 memSize;
  U32 flags;
  U32 type;
  const U8* data;     // segment bytes in the file image, or null
};

// The process-wide relocation table (appended by Project.RelocateSymbols).
U32 ELFAPI_GetRelocRangeCount();
const ELF_RELOC_RANGE* ELFAPI_GetRelocRange(U32 i);
// Appends a range; spec may be null. 0 or -1 (no memory).
I32 ELFAPI_AddRelocRange(const char* spec, U64 start, U64 end, I64 offset);
void ELFAPI_ClearRelocRanges();
// Resolves every range that carries a specification text (file open).
void ELFAPI_ResolveRelocRanges();

U64 ELFAPI_RelocateAddr(U64 addr, U8 len, U8 before);
U64 ELFAPI_UnrelocateAddr(U64 addr, U8 ignored, U8 before);
I32 ELFAPI_ParseAddrRangeSpec(const char* spec, U64* start, U64* end);
I32 ELFAPI_GetRelocatedSymAddrRanges(ELF_SYM_HANDLE h, U32 n, ELF_ADDR_RANGE* out);
void ELFAPI_BuildSegmentTable();
U32 ELFAPI_GetLoadedSegmentCount();
const ELF_LOADED_SEGMENT* ELFAPI_GetLoadedSegment(U32 i);
U64 ELFAPI_GetSegmentFirstSectionOffset(U32 i);
const U8* ELFAPI_GetSegmentData(U64 start, U64 end);

/* ---- sections, relocation targets, names ---------------------------- */

struct ELF_SECTION_SPAN {
  U64 address;
  U64 size;
  U32 section;
};

I32 ELFAPI_BuildSectionLookup();
void ELFAPI_DropSectionLookup();
U64 ELFAPI_GetNextSectionStart(U64 addr, U64* offset);
// Executable and data section tables (sorted by address).
U32 ELFAPI_GetCodeRangeCount();
const ELF_SECTION_SPAN* ELFAPI_GetCodeRanges();
U32 ELFAPI_GetDataRangeCount();
const ELF_SECTION_SPAN* ELFAPI_GetDataRanges();
U64 ELFAPI_CodeEnd();
// Index of the section whose address range holds addr, -1 when none.
I32 ELFAPI_FindSectionOfAddr(U64 addr);
I32 ELFAPI_FindRelocAtAddr(U64 addr, U32* section, U32* entry);
I32 ELFAPI_GetRelocTargetName(U64 addr, U64 target, const char** name, U64* symAddr);
const char* ELFAPI_GetSymDemangledName(ELF_SYM_HANDLE h);
I32 ELFAPI_FindElfSymByName(const char* text);
// Whether the current file names a symbol so: a variable, constant,
// function or sized type of its debugging information (declared or
// defined), or a symbol of its symbol table by its own name. Asks the
// name index the load made; builds no index of its own.
bool ELFAPI_HasSymbolNamed(const char* name);
ELF_SYM_HANDLE ELFAPI_FindMemberByName(ELF_SYM_HANDLE type, const char* name, I32 maxPath,
                                       U32* path, I32 depth);
// Demangles a name with the C++ demangler (no options); a new text the
// caller frees, or null when the name is not mangled.
char* ELFAPI_Demangle(const char* name);

/* ---- static call graph ---------------------------------------------- */

struct ELF_CALL_NODE {
  U8 done;              // results computed
  U8 callsUnresolved;   // one callee entry is -1
  U8 recursive;         // met again on its own call path
  U8 root;              // nobody calls it
  I32 symbol;           // ELF symbol index
  U64 start;            // first address, aligned (0: unusable)
  U64 end;              // first address after, aligned
  I32 levelSpan;        // deepest level reached minus own level
  I32 ownStack;
  I32 totalStack;
  I32 knownStack;
  I32 uncertainStack;
  U64 pathCodeSize;
  U32 flags;            // bits 0-2 below, bits 3-5 on the uncertain maximum
  ELF_HANDLE_LIST callees;
  ELF_HANDLE_LIST callSites;
  ELF_HANDLE_LIST callers;
  ELF_HANDLE_LIST reachingRoots;
};

typedef I32 (*ELF_CG_DECODE_FN)(U64 address, U64* target);
typedef bool (*ELF_CG_IS_INST_FN)(U64 address);
typedef bool (*ELF_CG_IS_INDIRECT_FN)(U64 address);
typedef I32 (*ELF_CG_STACK_FN)(I32 symbol);
typedef I32 (*ELF_CG_TARGETS_FN)(U32 node, U32 entry, U32 room, U64* out);
typedef void (*ELF_CG_LOG_FN)(const char* text, I32 flags);

struct ELF_CALL_GRAPH {
  ELF_FILE* file;                    // analysed file
  ELF_CG_DECODE_FN decode;
  ELF_CG_IS_INST_FN isInstruction;   // may be null
  ELF_CG_IS_INDIRECT_FN isIndirectCall;
  ELF_CG_STACK_FN stackUsage;
  ELF_CG_TARGETS_FN indirectTargets; // may be null
  ELF_CG_LOG_FN log;                 // may be null
  U8 depthLimit;                     // 30 from the window
  U32 nodeCount;
  ELF_CALL_NODE* nodes;
  U32* symbolMap;                    // node index per ELF symbol
  U32 symbolMapCount;
  I32 lastRoot;                      // -1 after set-up
  U32 maxDepth;
  U32 rootCount;
};

extern ELF_CALL_GRAPH ELFAPI_CallGraph;
// Total stack of a node as the call graph window reports it (window hook).
extern I32 (*CALLGRAPH_GetTotalStack)(I32 node);

I32 ELFAPI_CallGraphInitNode(ELF_CALL_NODE* node, U32 symbol);
void ELFAPI_CallGraphScanCalls();
void ELFAPI_CallGraphAddEdge(U32 caller, U32 callee, U64 site);
void ELFAPI_CallGraphFinish();
I32 ELFAPI_CallGraphCollectRoots(U8 depth, U32 node, U8* onPath);
I32 ELFAPI_AnalyzeCallTree(I32 node);
I32 ELFAPI_CallGraphAnalyzeNode(U8 level, U32 node, U64* visits, U8* deepest, U8* onPath);
U32 ELFAPI_CallGraphGetCallees(U32 node, U64** out);
I32 ELFAPI_CallGraphFindPath(U32 from, U32 to, U8 depth, U32* counter, U32* path);
I32 ELFAPI_CallGraphDeepestPath(U32 node, U8 depth, U32* counter, I32* path);
I32 ELFAPI_CallGraphNodeOfSym(U32 symbol);
void ELFAPI_CallGraphFree();
// Builds the graph of the current file as the call graph window does.
I32 ELFAPI_CallGraphSetup(ELF_CG_DECODE_FN decode, ELF_CG_IS_INST_FN isInst,
                          ELF_CG_IS_INDIRECT_FN isIndirect, ELF_CG_STACK_FN stack);

/* ---- hooks of the open and close sequence --------------------------- */

// The debug-information load; 0, or -1 (see the log).
I32 ELFAPI_LoadDebugInfo(ELF_FILE* file);
// After the load: relocation ranges, segment table, section lookups.
void ELFAPI_OnFileLoaded(ELF_FILE* file);
// First step of releasing a listed file: drops the debug model and the
// address-lookup state that belongs to it.
void ELFAPI_ReleaseDebugModel(ELF_FILE* file);
