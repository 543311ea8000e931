// elf_api.h: the ELF parser: the table of open program files, symbol
// handles, messages, and the file structure normalised to 64-bit host order.
#pragma once

#include "foundation/types.h"
#include "foundation/app/msgcatalog.h"

#include <functional>
#include <thread>

struct DwarfDebug;
struct DwarfDie;
struct DwarfError;
struct DwarfErrorArgs;
struct DwarfSectionInfo;

/* ---- records -------------------------------------------------------- */

// File header in the 64-bit layout, host byte order.
struct ELF_HEADER {
  U8 ident[16];     // magic, class, data encoding, version, ...
  U16 type;
  U16 machine;
  U32 version;
  U64 entry;
  U64 phoff;        // program-header table offset
  U64 shoff;        // section-header table offset
  U32 flags;
  U16 ehsize;
  U16 phentsize;
  U16 phnum;
  U16 shentsize;
  U16 shnum;
  U16 shstrndx;
};

struct ELF_SECTION {
  U32 name;         // offset into the section-name string table
  U32 type;
  U64 flags;
  U64 addr;
  U64 offset;       // file offset
  U64 size;
  U32 link;
  U32 info;
  U64 addralign;
  U64 entsize;
  U8 released;      // 1: its bytes were read and the image no longer holds them
};

struct ELF_SEGMENT {
  U32 type;
  U32 flags;
  U64 offset;
  U64 vaddr;
  U64 paddr;
  U64 filesz;
  U64 memsz;
  U64 align;
};

struct ELF_SYM {
  U32 name;         // offset into the table's linked string section
  U8 info;          // type in the low 4 bits, binding in the high 4 bits
  U8 other;
  U16 shndx;
  U64 value;        // for a source-file symbol: its own index after loading
  U64 size;
};

// The entries of one symbol table, from index first up to the next table's.
struct ELF_SYM_TABLE {
  U32 first;
  U32 strtab;       // the string section its names live in
};

// One open program file.
struct ELF_FILE {
  U8 loaded;              // 1 once ELFAPI_Open has finished
  U8 readAhead;           // read by ELFAPI_Prefetch: its symbols and the load's figures wait for the open
  U32 symCount;           // ELF_SYM entries
  U32 funcSymCount;       // entries of the function-symbol list
  U32 fileSymCount;       // entries of the file-symbol list
  I32 strtabIndex;        // ".strtab", -1 when none
  I32 symtabIndex;        // ".symtab", -1 when none
  I32 shndxIndex;         // ".symtab_shndx", -1 when none
  I32 debugInfoIndex;     // ".debug_info", -1 when none
  I32 debugTypesIndex;    // ".debug_types", -1 when none
  U64 fileSize;           // bytes of the file
  U64 openClock;          // clock (ms) when the open started, later than every earlier open's
  U8* image;              // the whole file
  U64 imageMapped;        // bytes of the image's own mapping, 0 when it is in the heap
  ELF_HEADER* header;
  ELF_SECTION* sections;  // one per section header, file order
  ELF_SEGMENT* segments;  // one per program header, file order
  ELF_SYM* symbols;       // all symbol-table entries
  ELF_SYM** byAddr;       // all symbols sorted by aligned value
  ELF_SYM** funcSyms;     // function-symbol list, by aligned address
  ELF_SYM** fileSyms;     // file-symbol list, by index
  ELF_SYM_TABLE* symTables;  // the tables the symbols came from, in order
  U32 symTableCount;
  U32 sectionCount;       // section headers read
  U32 segmentCount;       // program headers read
  U64 symAddrLow;         // lowest address covered by ELF symbols
  U64 symAddrHigh;        // highest address + size covered by ELF symbols
  /* debugging information */
  DwarfDebug* dwarf;      // library context, null without debug information
  struct ELF_DIE_INDEX* dieIndex;  // DIEs and their records by slot, filled by the load
  U64 infoSize;           // capped size of ".debug_info"
  U64 typesSize;          // capped size of ".debug_types"
  U64 spaceSize;          // infoSize + typesSize
};

// Report through the log callback; fields in this order.
// ELF_MESSAGE, the record of every report, is the catalogue's (msgcatalog.h).


typedef U64 ELF_SYM_HANDLE;
typedef void (*ELF_LOG_CALLBACK)(const ELF_MESSAGE* msg);

enum ELF_SRC_LANG { ELF_LANG_C = 1, ELF_LANG_CPP = 2, ELF_LANG_ASM = 4, ELF_LANG_RUST = 5 };

enum {
  ELFERR_INVALID_HANDLE = 43, ELFERR_RECURSION = 44, ELFERR_CONST_SIZE = 45,
  ELFERR_TYPE_UNIT = 51, ELFERR_COMP_UNIT = 52, ELFERR_LINE_INFO = 55,
  ELFERR_MACRO_INFO = 56, ELFERR_FRAME_INFO = 57, ELFERR_DIE_AT = 62,
  ELFERR_NO_MAGIC = 63, ELFERR_NOT_EXEC = 64, ELFERR_CLASS_NONE = 65,
  ELFERR_DATA_NONE = 66, ELFERR_HDR_VERSION = 67, ELFERR_FILE_VERSION = 68,
  ELFERR_TOO_MANY = 69, ELFERR_OPEN = 70, ELFERR_SIZE = 71, ELFERR_NOMEM = 72,
  ELFERR_READ = 73, ELFERR_DWARF_INIT = 74
};

enum { ELF_MSG_ERROR = 0x44, ELF_MSG_WARNING = 0x42, ELF_MSG_INFO = 0x19 };
enum { ELF_MAX_FILES = 2 };
enum { ELF_SHN_XINDEX = 0xffff, ELF_SHN_ABS = 0xfff1 };

// The target core's facts (instruction alignment, register numbers) come
// through the reader's service table.
#include "elf/parser/elf_services.h"

/* ---- frame ---------------------------------------------------------- */

ELF_FILE* ELFAPI_Open(const char* path, U8 loadDebugInfo);
// Reads a program file and its debug information on a thread of its own
// before it is opened, while no file is listed: the open of the same file
// with its debug information (the same path, and the file as it was read)
// takes what was read, and reads only the symbols. Until then the file
// takes a slot and is not valid. Any other open drops it first, as
// ELFAPI_DropPrefetch does, and no message of a dropped read is sent.
void ELFAPI_Prefetch(const char* path);
void ELFAPI_DropPrefetch();
// Whether the last open with debug information took a prefetched file.
bool ELFAPI_LastOpenPrefetched();
int ELFAPI_Close(ELF_FILE* file);
void ELFAPI_ReleaseFile(ELF_FILE* file);
U8 ELFAPI_IsFileValid(const ELF_FILE* file);
bool ELFAPI_IsListed(const ELF_FILE* file);
ELF_FILE* ELFAPI_GetCurrentFile();
void ELFAPI_SetCurrentFile(ELF_FILE* file);
void ELFAPI_SetLogCallback(ELF_LOG_CALLBACK cb);
ELF_LOG_CALLBACK ELFAPI_GetLogCallback();
const char* ELFAPI_GetErrorText(int code);
void ELFAPI_ReportError(int code);
void ELFAPI_ReportWarning(int code);
// Buffer for informational lines, one per thread; ELFAPI_LogInfo sends it.
extern thread_local char ELFAPI_InfoText[2048];
void ELFAPI_LogInfo();
void ELFAPI_OnDwarfError(DwarfError error, DwarfErrorArgs* userData);
// Messages of a thread working beside the loading one are held from
// ELFAPI_HoldMessages (on that thread) until ELFAPI_StopHoldingMessages,
// and sent, in their order, by ELFAPI_SendHeldMessages on the loading
// thread, which frees the list (null: nothing held).
struct ELF_HELD_MESSAGES;
ELF_HELD_MESSAGES* ELFAPI_HoldMessages();
void ELFAPI_StopHoldingMessages();
void ELFAPI_SendHeldMessages(ELF_HELD_MESSAGES* held);
// Work done on a thread of its own beside the loading thread, its reader
// messages held: Wait joins it and sends them. Where no thread can be
// started the work is done at Start.
class CElfBeside {
 public:
  CElfBeside() = default;
  CElfBeside(const CElfBeside&) = delete;
  CElfBeside& operator=(const CElfBeside&) = delete;
  ~CElfBeside() { Wait(); }
  void Start(std::function<void()> work);
  void Wait();
  // Joins the thread and keeps its messages for Wait, or drops them.
  void Join();
  void Discard();

 private:
  std::thread m_thread;
  ELF_HELD_MESSAGES* m_held = nullptr;
};
// Holds a report made on a thread that holds its messages; false elsewhere.
bool ELFAPI_HoldReport(int code, U32 flags, const char* a1, const char* a2);
bool ELFAPI_HoldLibraryReport(DwarfDebug* dbg, const DwarfError& e, bool withArgs, const char* t1,
                              const char* t2, U64 value, bool valueIsText);
DwarfErrorArgs* ELFAPI_PendingArgs();
const char* ELFAPI_GetLanguageName(int lang);
const char* ELFAPI_GetStdSectionName(int index);

ELF_SYM_HANDLE ELFAPI_MakeDieHandle(const ELF_FILE* file, const DwarfDie* die);
// Handle of a DIE by its key (section offset, info flag), read or not.
ELF_SYM_HANDLE ELFAPI_MakeDieKeyHandle(const ELF_FILE* file, U64 key);
ELF_SYM_HANDLE ELFAPI_MakeElfSymHandle(const ELF_FILE* file, U32 index);
int ELFAPI_DecodeDieHandle(ELF_SYM_HANDLE h, ELF_FILE** outFile, DwarfDie** outDie);
// ELFAPI_DecodeDieHandle for one question: a DIE not read yet is read
// without being kept, *own set (the caller releases it with dwarf_release).
int ELFAPI_DecodeDieHandleOnce(ELF_SYM_HANDLE h, ELF_FILE** outFile, DwarfDie** outDie, bool* own);
// Where a DIE handle's DIE lies, without reading it: true when the handle
// names a registered DIE of a valid file (one ELFAPI_DecodeDieHandle reads).
bool ELFAPI_DecodeDiePlace(ELF_SYM_HANDLE h, ELF_FILE** outFile, U64* offset, bool* isInfo);
U32 ELFAPI_GetSymTag(ELF_SYM_HANDLE h);
ELF_SYM_HANDLE ELFAPI_MapDieHandle(DwarfDie* (*fn)(DwarfDie*, int), ELF_SYM_HANDLE h, int index);
// DIE registered for a key (offset with bit 48 for ".debug_info"), or null.
DwarfDie* ELFAPI_GetDieByKey(const ELF_FILE* file, U64 key);

/* ---- structure ------------------------------------------------------ */

U8 ELFAPI_GetHeaderClass(const ELF_FILE* file);
U8 ELFAPI_GetFileClass(const ELF_FILE* file);
U8* ELFAPI_GetFileImage(const ELF_FILE* file);
int ELFAPI_GetByteOrder(const ELF_FILE* file);
U32 ELFAPI_GetSectionCount(const ELF_FILE* file);
U64 ELFAPI_GetSectionSpan(const ELF_FILE* file, U32 i);
U64 ELFAPI_GetSectionAddr(const ELF_FILE* file, U32 i);
U64 ELFAPI_GetSectionSize(const ELF_FILE* file, U32 i);
// Bytes of section i present in the image (0 for sections without data).
U64 ELFAPI_GetSectionFileSize(const ELF_FILE* file, U32 i);
const U8* ELFAPI_GetSectionData(const ELF_FILE* file, U32 i);
const char* ELFAPI_GetSectionName(const ELF_FILE* file, U32 i);
int ELFAPI_FindSection(const ELF_FILE* file, const char* name);
U16 ELFAPI_GetHeaderPhnum(const ELF_FILE* file);
const ELF_SEGMENT* ELFAPI_GetProgramHeader(const ELF_FILE* file, U32 i);
U32 ELFAPI_GetSymTabEntryCount(const ELF_FILE* file);
const ELF_SYM* ELFAPI_GetSymTabEntry(const ELF_FILE* file, U32 i);
// Name of a symbol in ".strtab", or null when it does not end inside it.
const char* ELFAPI_GetElfSymName(const ELF_FILE* file, U32 i);
// Whether a symbol of the file's symbol tables has the name as its own
// (what ELFAPI_GetElfSymName gives): one pass over the symbols, each table's
// string section looked up once.
bool ELFAPI_HasElfSymNamed(const ELF_FILE* file, const char* name);
I64 ELFAPI_GetElfSymShndx(const ELF_FILE* file, U32 i);
U64 ELFAPI_GetSymValueAligned(const ELF_SYM* sym);
U64 ELFAPI_GetElfSymValue(const ELF_FILE* file, U32 i);
int ELFAPI_CompareSymAddr(const ELF_SYM* a, const ELF_SYM* b);

struct ELF_RELOCATION {
  U32 type;
  U32 symbol;
  U64 offset;
  U64 addend;
};
int ELFAPI_GetRelocation(const ELF_FILE* file, U32 section, U64 i, ELF_RELOCATION* out);
// The ELF numbers the reader and its users compare: the file type of a
// program, the loadable segment, the section types and flags, the symbol
// types (also the tag of an ELF symbol's handle) and the bindings read.
enum { ELF_ET_EXEC = 2 };
enum { ELF_EM_ARM = 40, ELF_EM_RISCV = 243 };
enum { ELF_PT_LOAD = 1 };
enum {
  ELF_SHT_PROGBITS = 1, ELF_SHT_SYMTAB = 2, ELF_SHT_STRTAB = 3, ELF_SHT_RELA = 4, ELF_SHT_NOBITS = 8, ELF_SHT_REL = 9,
  ELF_SHT_DYNSYM = 11
};
enum { ELF_STT_NOTYPE = 0, ELF_STT_OBJECT = 1, ELF_STT_FUNC = 2, ELF_STT_FILE = 4, ELF_STT_ARM_TFUNC = 13 };
enum { ELF_SHF_WRITE = 0x1, ELF_SHF_ALLOC = 0x2, ELF_SHF_EXECINSTR = 0x4 };
enum { ELF_STB_LOCAL = 0, ELF_STB_WEAK = 2 };

// The symbol of the given ELF type at an address (exact, or else the nearest
// below); ELF_STT_ANY takes the first symbol of any type there.
enum { ELF_STT_ANY = 16 };
I64 ELFAPI_FindElfSymAtAddr(const ELF_FILE* file, U64 addr, int exact, int type);

int ELFAPI_ReadSymbols(ELF_FILE* file);
// Frees what ELFAPI_ReadSymbols made, so that the symbols can be read again.
void ELFAPI_FreeSymbols(ELF_FILE* file);
// The figures of a file's debug-information load (the parts' times and the
// counts, the symbols' among them), reported once its symbols are read.
void ELFAPI_ReportLoadFigures(ELF_FILE* file);
// Waits for the symbol table an open reads beside the debug information
// and sends its messages; 0, or -1 when it could not be read.
int ELFAPI_AwaitSymbols(ELF_FILE* file);
void ELFAPI_SizeDataSyms(ELF_FILE* file);
void ELFAPI_SizeFuncSyms(ELF_FILE* file);
int ELFAPI_BuildFuncSymList(ELF_FILE* file);
int ELFAPI_BuildFileSymList(ELF_FILE* file);

/* ---- DWARF library access ------------------------------------------- */

int ELFAPI_DwarfGetSectionInfo(ELF_FILE* obj, U16 index, DwarfSectionInfo* info, I32* error);
int ELFAPI_DwarfGetByteOrder(ELF_FILE* obj);
U8 ELFAPI_DwarfGetSize(ELF_FILE* obj);
U64 ELFAPI_DwarfGetSectionCount(ELF_FILE* obj);
int ELFAPI_DwarfLoadSection(ELF_FILE* obj, U16 index, const U8** data, I32* error);
// Builds the library context of a listed file (report 74 on failure).
int ELFAPI_DwarfCreate(ELF_FILE* file);
void ELFAPI_DwarfDestroy(ELF_FILE* file);
