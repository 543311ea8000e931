// proginfo.h: the program information store and its ELF_ queries. The store
// is built from the ELF/DWARF reader when a program file opens (ELF_Open),
// discarded by ELF_Close, and guarded as a whole by ProgramInfoMutex.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <vector>
#include "elf/parser/elf_query.h"
#include "foundation/os/recmutex.h"
#include "foundation/types.h"
#include "foundation/records.h"
#include "proginfo/intervaltree.h"
#include "proginfo/srcloc.h"

typedef QList<ELF_SYM_HANDLE> ELF_SYM_HANDLES;
typedef QList<CSrcLoc> CSrcLocs;

struct MACRO_DEF {
  QString name;       // as written before the first blank, with a parameter list
  QString value;      // replacement text
  CSrcLoc location;   // primary file of the defining unit, definition line
};

// Guards every table below; recursive so that queries call each other.
extern CRecursiveMutex ProgramInfoMutex;

// Store globals read directly by other subsystems (hold ProgramInfoMutex).
extern ELF_FILE* CurElfFile;
extern QString ProgramFilePath;
extern bool ProgramInfoReady;
extern U32 ProgramSrcLanguage;
extern U64 LowestFuncSymAddr;
extern U64 HighestFuncSymAddr;
extern ELF_SYM_HANDLE LocalScopeFunc;
extern ELF_SYM_HANDLES FuncList;
extern ELF_SYM_HANDLES GlobalVarList;
extern QHash<ELF_SYM_HANDLE, CAddrRange> SymAddrRangeCache;
extern QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> EnclosingFuncCache;
extern QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> EnclosingScopeCache;
extern CIntervalTree FuncIntervalTree;
// Program path recorded with the program image (at most 2047 bytes).
extern char ProgramImagePath[2048];

/* ---- open and close ---------------------------------------------------- */
int ELF_Open(QString path);
void ELF_Close();
// Statistics of the last build.
U64 ELF_GetSkippedLineRowCount();
QStringList ELF_GetProducerList();
// Empties the per-line memo tables (core support reconfigured).
void ELF_ClearLineAnalysisCaches();

/* ---- build steps (run by ELF_Open) -------------------------------------- */
void ELF_LoadProgramSegments(const QString& path);
void ELF_SumSectionSizesBySegment(U64* code, U64* ro, U64* rw, U64* zi);
void ELF_AddSrcFile(const char* path);
void ELF_AddCompUnitSrcFiles();
// The symbol table's kept and function-like symbols with the lowest and
// highest function address; then the index of the kept ones by address.
void ELF_ScanElfSyms();
void ELF_IndexElfSyms();
void ELF_FillDieList(ELF_SYM_HANDLES& list, int listId);
void ELF_FillLocalSymList(ELF_SYM_HANDLES& list, ELF_SYM_HANDLE func);
void ELF_FindRemovedFuncs();
void ELF_BuildLineMap();
void ELF_BuildInlineExpansions();
void ELF_BuildFuncList();
void ELF_BuildFuncIntervalTree();
void ELF_BuildFileFuncMap();
void ELF_BuildFileAddrRanges();

/* ---- file numbers and program-file facts -------------------------------- */
U32 ELF_GetFileNoOfCStr(const char* path);
U32 ELF_GetFileNoOfPath(const QString& path);
bool ELF_IsKnownFileNo(U32 fileNo);
QString ELF_GetPathFileName(const QString& path);
U32 ELF_FindFileNoByName(const QString& name);
bool ELF_CompleteCompUnitPath(U32 unit, QString& path);
QString ELF_GetCompUnitPath(U32 unit);
int ELF_HasNoGhsProducer(QString* list);
int ELF_GetByteOrder();

/* ---- names, indexes, scopes --------------------------------------------- */
QString ELF_BuildSymName(ELF_SYM_HANDLE h);
QString ELF_BuildSymDisplayName(ELF_SYM_HANDLE h);
QString ELF_BuildSymDisplayNameHead(ELF_SYM_HANDLE h);
QString ELF_BuildSymDisplayNameHead(ELF_SYM_HANDLE h, const QString& name);
QString ELF_GetParamTypeList(ELF_SYM_HANDLE h);
QString ELF_BuildSymScopePrefix(ELF_SYM_HANDLE h);
QString ELF_GetSymScopePrefix(ELF_SYM_HANDLE h);
const char* ELF_GetDwarfRegName(U32 reg);
// Symbols by the hash of their name: every hit under its key, in the order
// of the list the index was built from, the keys in rising order (one
// array: a hash of lists would take a node and a list for each name).
struct ELF_NAME_HIT {
  U32 key;
  ELF_SYM_HANDLE h;
};
struct ELF_NAME_INDEX {
  std::vector<ELF_NAME_HIT> hits;
  bool isEmpty() const { return hits.empty(); }
  void clear() { std::vector<ELF_NAME_HIT>().swap(hits); }
};
typedef QHash<U64, ELF_SYM_HANDLE> ELF_ADDR_INDEX;
void ELF_BuildNameIndex(ELF_SYM_HANDLES list, ELF_NAME_INDEX& index);
void ELF_BuildAddrIndex(ELF_SYM_HANDLES list, ELF_ADDR_INDEX& index);
ELF_SYM_HANDLES ELF_FindLocalSymsByName(const QString& name);
ELF_SYM_HANDLE ELF_GetObjectPointerParam(ELF_SYM_HANDLE func);
ELF_SYM_HANDLE ELF_FindEnclosingScope(ELF_SYM_HANDLE h, int n, const U32* tags,
                                      QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& memo);
ELF_SYM_HANDLE ELF_GetFuncPointerTarget(ELF_SYM_HANDLE h);
void ELF_OrderSymbolList(ELF_SYM_HANDLES& list);

/* ---- source locations of symbols, declarations, macros ------------------ */
U64 ELF_GetSelectedFramePC();
void ELF_BuildMacroTable();
void ELF_BuildDeclLineIndex(ELF_SYM_HANDLES list);
ELF_SYM_HANDLES ELF_GetSymsDeclaredAtLine(const CSrcLoc& loc);
ELF_SYM_HANDLES ELF_GetSymsAtSrcLoc(const CSrcLoc& loc);
// The DIE's declaration (ELF_DIE_DECL) or, for an inlined call, its call
// site (ELF_DIE_CALL): file, line and column.
enum { ELF_DIE_DECL = 0, ELF_DIE_CALL = 1 };
CSrcLoc ELF_GetDieSrcLoc(ELF_SYM_HANDLE h, int kind);
CSrcLoc ELF_CalcFuncSrcLoc(ELF_SYM_HANDLE h);
CSrcLoc ELF_GetSymSrcLocInFunc(ELF_SYM_HANDLE h);
CSrcLocs ELF_GetSrcLocsNearAddr(U64 addr);

/* ---- code ranges and line runs ------------------------------------------ */
enum { ELF_RANGE_WALK_LIMIT = 10000000 };
CAddrRange ELF_ReadSymAddrRange(ELF_SYM_HANDLE h);
int ELF_ClassifyAddr(U64 addr);
QAddrRanges ELF_GetCodePieces(const CAddrRange& range);
QAddrRanges ELF_GetFuncLineRanges(const CAddrRange& range);
QAddrRanges ELF_GetLineRangesInRange(const CSrcLoc& loc, const CAddrRange& range);
U64 ELF_SumFileCodeRanges(U32 fileNo);

/* ---- function interval tree --------------------------------------------- */
ELF_SYM_HANDLES ELF_GetFuncsAtAddr(U64 addr);

/* ---- address and source-line queries ------------------------------------ */
CSrcLocs ELF_GetSrcLocsAtAddr(U64 addr);
CSrcLoc ELF_GetSrcLocAtAddr(U64 addr);
bool ELF_HasSrcLocAtAddr(U64 addr);
// A line-table row begins at the address and one of its locations begins a
// statement (every row does where the table marks none).
bool ELF_IsStatementRowAddr(U64 addr);
U32 ELF_GetFileNoAtAddr(U64 addr);
U64 ELF_GetPrevLineAddr(U64 addr);
U64 ELF_GetNextLineAddr(U64 addr);
// Where a function's body begins, as a step into it stops: past the
// prologue, at the function's second line-table row. The first address
// where the code keeps no prologue of its own (assembler code, no row or
// two rows there, one row over the whole function); ~0 for no function.
U64 ELF_GetPostPrologueAddr(ELF_SYM_HANDLE func);
// Where a breakpoint on the function goes: its second row by the same rule,
// assembler functions with debugging information included, except in
// optimised units whose variables are tracked from each function's first
// address, where it is that address.
U64 ELF_GetFuncBreakAddr(ELF_SYM_HANDLE func);
// Where a breakpoint on a source line stops whose code begins at addr: a
// line that begins where a function begins (its opening line) where a
// breakpoint on the function stops (ELF_GetFuncBreakAddr); any other line
// at addr.
U64 ELF_GetLineBreakAddr(U64 addr);
// The call site whose call returns to returnAddr, in the function that
// holds callPc (an address of the call), with the parameter it passes in
// DWARF register reg; the called function's address is resolved from its
// name where the site names a declaration. False when there is none.
bool ELF_GetCallSite(U64 returnAddr, U64 callPc, I32 reg, ELF_CALL_SITE* out);
// The tail calls of the function that begins at funcAddr, each origin
// named by a declaration resolved to its function's address (a call whose
// target is not known keeps none). False when no function with debugging
// information begins there.
bool ELF_GetTailCalls(U64 funcAddr, QList<ELF_TAIL_CALL>* out);
bool ELF_IsLineStartAddr(U64 addr);
QList<U64> ELF_GetSrcLineAddrs(const CSrcLoc& loc);
U64 ELF_GetSrcLineAddr(const CSrcLoc& loc);
bool ELF_IsCodeLine(const CSrcLoc& loc);
bool ELF_IsStatementLine(const CSrcLoc& loc);
CSrcLoc ELF_GetPrevCodeLine(const CSrcLoc& loc);
QList<U64> ELF_GetLineBlockInstAddrs(U64 addr);
// Addresses from start up to end (exclusive) that share one source location
// (invalid where there is none).
struct ELF_SRCLOC_RUN {
  U64 start;
  U64 end;
  CSrcLoc loc;
};
typedef std::vector<ELF_SRCLOC_RUN> ELF_SRCLOC_RUNS;
// The source location of every address of a range, as ELF_GetSrcLocAtAddr
// gives it, in one pass: adjoining runs in address order that cover the
// range, neighbours with different locations; none for an empty range.
ELF_SRCLOC_RUNS ELF_GetSrcLocRuns(U64 start, U64 end);
QList<U64> ELF_GetSrcLineInstAddrs(const CSrcLoc& loc);
QList<U64> ELF_GetSrcLineFirstBlockAddrs(const CSrcLoc& loc);
QString ELF_GetCodeLabel(U64 addr, bool exact);
ELF_SYM_HANDLE ELF_GetMainFunc();
U64 ELF_GetEntryPoint();
U64 ELF_GetLowestLoadAddr();

/* ---- symbol queries ----------------------------------------------------- */
QString ELF_GetSymName(ELF_SYM_HANDLE h);
QString ELF_GetSymDisplayName(ELF_SYM_HANDLE h);
// The start of ELF_GetSymDisplayName that needs no parameter list: all of
// it up to and with the "(" that opens the list, or all of it when the name
// shows none.
QString ELF_GetSymDisplayNameHead(ELF_SYM_HANDLE h);
// The same for a symbol whose name (ELF_GetSymName) the caller holds.
QString ELF_GetSymDisplayNameHead(ELF_SYM_HANDLE h, const QString& name);
QString ELF_GetSymQualifiedName(ELF_SYM_HANDLE h, bool force);
QString ELF_GetBaseClassNames(ELF_SYM_HANDLE h);
U32 ELF_GetSymAccess(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELF_GetEnclosingFunc(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELF_GetEnclosingTypeScope(ELF_SYM_HANDLE h);
QString ELF_GetElfSymFileName(ELF_SYM_HANDLE h);
U32 ELF_GetSymTag(ELF_SYM_HANDLE h);
U64 ELF_GetSymSize(ELF_SYM_HANDLE h);
int ELF_GetSymMemberCount(ELF_SYM_HANDLE h);
bool ELF_IsLocalSymbol(ELF_SYM_HANDLE h);
bool ELF_IsFunction(ELF_SYM_HANDLE h);
bool ELF_IsVariableLike(ELF_SYM_HANDLE h);
ELF_SYM_LOC ELF_GetSymLocation(ELF_SYM_HANDLE h, U64 pc);
CSrcLoc ELF_GetSymDeclSrcLoc(ELF_SYM_HANDLE h);
CSrcLoc ELF_GetFuncSrcLoc(ELF_SYM_HANDLE h);
CSrcLoc ELF_GetInlineCallSrcLoc(ELF_SYM_HANDLE h);
CSrcLoc ELF_GetSymSrcLoc(ELF_SYM_HANDLE h);
U64 ELF_GetSymAddr(ELF_SYM_HANDLE h, bool noFrame = false);
CAddrRange ELF_GetSymAddrRange(ELF_SYM_HANDLE h);
bool ELF_IsDieHandle(ELF_SYM_HANDLE h);
bool ELF_IsElfSymHandle(ELF_SYM_HANDLE h);

/* ---- source-file queries ------------------------------------------------ */
QString ELF_GetFilePath(U32 fileNo);
QStringList ELF_GetFilePaths();
bool ELF_FileExists(U32 fileNo);
CAddrRange ELF_GetFileAddrRange(U32 fileNo);
QAddrRanges ELF_GetFileAddrRanges(U32 fileNo);
U64 ELF_GetFileCodeSize(U32 fileNo);
U64 ELF_GetFileInstCount(U32 fileNo);
QAddrRanges ELF_GetFileFuncRanges(U32 fileNo);
// The code of a file that lies in no function; file 0xFFFFFFFF: every code
// range of the program outside the functions. Cached per file.
QAddrRanges ELF_GetFileNoFuncRanges(U32 fileNo);
// The numbers of the source files with known code ranges (no defined
// order). The caller holds ProgramInfoMutex when it needs a stable list.
QList<U32> ELF_GetCodeFileNumbers();

/* ---- macros ------------------------------------------------------------- */
MACRO_DEF ELF_GetMacroDef(const QString& name, const CSrcLoc& loc, bool* found, int* count);
QString ELF_GetMacroValue(const QString& name, const CSrcLoc& loc);
QString ELF_GetMacroQualifiedName(const QString& name, const CSrcLoc& loc);

/* ---- symbol search, lists and the local scope --------------------------- */
ELF_SYM_HANDLES ELF_FindSymbolsByName(const QString& name, bool globals, bool locals, bool types,
                                      bool elfSyms, bool order);
ELF_SYM_HANDLES ELF_FindSymbolsByAddr(U64 addr, bool globals, bool locals, bool elfSyms);
ELF_SYM_HANDLE ELF_GetElfSymAtAddr(U64 addr);
ELF_SYM_HANDLE ELF_GetFuncAtAddr(U64 addr, bool outermost = false);
// The same answer without keeping it for the next question: for walks over
// every address of a program, which would fill the kept answers.
ELF_SYM_HANDLE ELF_GetFuncAtAddrUnkept(U64 addr, bool outermost = false);
ELF_SYM_HANDLE ELF_GetFuncAtSrcLoc(const CSrcLoc& loc);
// The functions active at an address, innermost first: the inline expansions
// nested around it, each the parent scope of the one before, then the
// function that holds them. Empty when no function holds the address.
ELF_SYM_HANDLES ELF_GetInlineChainAtAddr(U64 addr);
ELF_SYM_HANDLES ELF_GetInlineExpansions(ELF_SYM_HANDLE func);
// The inline expansions of a function given its out-of-line code's entry
// (whose abstract origin the expansions name) or its own entry.
ELF_SYM_HANDLES ELF_GetInlineCopies(ELF_SYM_HANDLE func);
ELF_SYM_HANDLES ELF_GetLocalSymbols(bool all);
void ELF_SetLocalScopeAddr(U64 addr);
// The local scope at an address is that of one function of its inline
// chain (a selected inline caller frame) until another is chosen; func 0:
// the innermost again.
void ELF_SetLocalScope(U64 addr, ELF_SYM_HANDLE func);
ELF_SYM_HANDLES ELF_GetSymAllScopes(ELF_SYM_HANDLE h);
ELF_SYM_HANDLES ELF_GetSymScopes(ELF_SYM_HANDLE h);
// Length of the symbol's whole scope chain (ELF_GetSymAllScopes), without
// making it: 1 for a symbol whose only scope is its unit.
U32 ELF_GetSymScopeCount(ELF_SYM_HANDLE h);
ELF_SYM_HANDLES ELF_FilterSymbolsByTag(const ELF_SYM_HANDLES& list, int n, const U32* tags);
ELF_SYM_HANDLES ELF_FilterSymbolsByScope(const ELF_SYM_HANDLES& list, ELF_SYM_HANDLE scope);
ELF_SYM_HANDLES ELF_GetFuncList();
ELF_SYM_HANDLES ELF_GetFuncsWithoutLineInfo();

/* ---- file numbers, location texts, per-line code ------------------------ */
// -1 for an empty path or an unknown file. ELF_GetFileNo is the same lookup
// under the name the file finder and the expression layer call.
int ELF_LookupFileNo(const QString& path);
int ELF_GetFileNo(const QString& path);
void ELF_SetFileAlias(const QString& programPath, const QString& locatedPath);
ELF_SYM_HANDLES ELF_GetFileFuncs(U32 fileNo);
I64 ELF_GetFileCodeLineCount(U32 fileNo);
int ELF_GetFileNameCount(const QString& name);
void ELF_GetFuncSrcRange(ELF_SYM_HANDLE h, CSrcLoc* first, CSrcLoc* last);
// What a location text named (ELF_ResolveLocationText's kind).
enum {
  ELF_LOCTEXT_NONE = -1, ELF_LOCTEXT_ADDRESS = 0, ELF_LOCTEXT_SRCLOC = 1, ELF_LOCTEXT_SYMBOL = 2,
  ELF_LOCTEXT_DECL_LINE = 3
};
CAddrRange ELF_ResolveLocationText(const QString& text, I32* kind);
U64 ELF_GetLocationTextAddr(const QString& text);
// Where a breakpoint or a run to a location text stops, given the address
// the text resolved to: a text that names a function whose first address
// that is stands for ELF_GetFuncBreakAddr of it, a source line for
// ELF_GetLineBreakAddr; anything else (an address, an expression) for the
// address itself.
U64 ELF_GetNamedFuncBreakAddr(const QString& text, U64 address);
QAddrRanges ELF_GetRangeCodeLines(const CAddrRange& range);
QAddrRanges ELF_GetRangesCodeLines(const QAddrRanges& ranges);
I64 ELF_GetRangeCodeLineCount(const CAddrRange& range);
I64 ELF_GetRangesCodeLineCount(const QAddrRanges& ranges);
QAddrRanges ELF_GetSrcLineAddrRanges(const CSrcLoc& loc, const CAddrRange& range);
QAddrRanges ELF_GetDataRanges(const CAddrRange& range);
U64 ELF_GetFuncInstCount(ELF_SYM_HANDLE h);

/* ---- location description and reports ----------------------------------- */
QString FormatLocationDescription(const ELF_SYM_LOC& loc, bool compact);
void PrintProgramSegments();
void PrintDataSections(bool sortByName);
