// elf_frame.cpp: the parser's frame: the table of open files with the busy
// flags, messages to the log, symbol handles and the open sequence.

#include "elf/parser/elf_api.h"
#include "elf/parser/elf_dieindex.h"
#include "elf/parser/elf_model.h"
#include "elf/parser/elf_query.h"
#include "elf/dwarf/dwarf.h"
#include "foundation/app/log.h"
#include "foundation/os/alloc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>


struct PendingArgs {
  DwarfErrorArgs args;   // texts of the library's next report
  U64 extra;             // one further argument word
};

static std::atomic<ELF_FILE*> _files[ELF_MAX_FILES];  // open-file table (a prefetch lists a file)
static U8 _opening;                      // 1 while ELFAPI_Open runs
static U8 _closing;                      // 1 while a file is released
static ELF_FILE* _current;               // most recently opened file
static ELF_LOG_CALLBACK _logCallback;    // where every message goes
thread_local char ELFAPI_InfoText[2048];  // informational line being built
static PendingArgs _pending;             // argument record of the library

static const char* const _errorTexts[] = {
  "Invalid ELF file handle",
  "Recursion limit exceeded in ELF parser",
  "Symbol constant value data exceeds allocation size limit",
  "DW_OP_implicit_value with data size greater than 8 bytes is not supported",
  "DW_OP_entry_value opcode encountered that does not specify an entry location",
  "symbol location description contains more parts than can be stored",
  "byte-unaligned symbol data pieces not yet supported",
  "failed to parse location description element",
  "could not parse debug info for type unit",
  "could not parse debug info for compilation unit",
  "compilation unit with DWARF5 debug information detected - DWARF5 is not yet fully supported",
  "could not parse source file info for compilation unit",
  "could not parse source line info for compilation unit",
  "could not parse macro information",
  "could not parse call frame info for compilation unit",
  "could not initialize symbol name index",
  "evaluation of opcode 'DW_EXPR_EXPRESSION' not yet implemented",
  "evaluation of opcode 'DW_EXPR_VAL_EXPRESSION' not yet implemented",
  "unknown cfi register table value type",
  "a debug information entry (DIE) at a specific data section offset could not be parsed/generated",
  "file not tagged with ELF magic number",
  "not an executable ELF file",
  "file class is ELF_CLASS_NONE",
  "data encoding is ELF_DATA_NONE",
  "header version number is not EV_CURRENT",
  "unsupported file version number",
  "a maximum number of ELF files are already open",
  "file could not be opened for reading",
  "unexpected file size",
  "parser is out of memory",
  "error reading file data",
  "failed to initialize libdwarf library",
};

static const char* const _stdSections[] = {
  ".debug_info", ".debug_types", ".debug_loc", ".debug_str", ".debug_abbrev",
  ".debug_frame", ".debug_line", ".debug_macinfo", ".debug_macro", ".debug_ranges",
  ".debug_aranges", ".eh_frame", ".symtab", ".strtab", ".symtab_shndx", ".note",
  ".note.iar", ".debug_loclists", ".debug_rnglists", ".debug_line_str", ".debug_names",
  ".debug_addr", ".debug_str_offsets"};

/* ---- messages ------------------------------------------------------- */

void ELFAPI_SetLogCallback(ELF_LOG_CALLBACK cb) { _logCallback = cb; }
ELF_LOG_CALLBACK ELFAPI_GetLogCallback() { return _logCallback; }

const char* ELFAPI_GetErrorText(int code) {
  if (code < 43 || code > 74) return "";
  return _errorTexts[code - 43];
}

// A message of a thread working beside the loading one, held until the
// loading thread sends it. Texts are copied: those given may not outlive
// the report.
struct _HeldMessage {
  enum Kind { REPORT, INFO, LIBRARY } kind;
  int code;
  U32 flags;
  std::string text;              // an informational line
  std::string args[3];           // arguments given (present ones flagged)
  bool hasArg[3];
  DwarfDebug* dbg;               // a library report's handle, error and value
  DwarfError error;
  bool withArgs;
  U64 value;
  bool valueIsText;
};
struct ELF_HELD_MESSAGES {
  std::vector<_HeldMessage> list;
};
static thread_local ELF_HELD_MESSAGES* _held;   // set on such a thread

static _HeldMessage _held_message(_HeldMessage::Kind kind, const char* a1, const char* a2, const char* a3) {
  _HeldMessage m{};
  m.kind = kind;
  const char* given[3] = {a1, a2, a3};
  for (int i = 0; i < 3; i++) {
    m.hasArg[i] = given[i] != nullptr;
    if (given[i]) m.args[i] = given[i];
  }
  return m;
}

bool ELFAPI_HoldReport(int code, U32 flags, const char* a1, const char* a2) {
  if (!_held) return false;
  _HeldMessage m = _held_message(_HeldMessage::REPORT, a1, a2, nullptr);
  m.code = code;
  m.flags = flags;
  _held->list.push_back(std::move(m));
  return true;
}

bool ELFAPI_HoldLibraryReport(DwarfDebug* dbg, const DwarfError& e, bool withArgs, const char* t1,
                              const char* t2, U64 value, bool valueIsText) {
  if (!_held) return false;
  _HeldMessage m = _held_message(_HeldMessage::LIBRARY, t1, t2,
                                 valueIsText ? (const char*)(uintptr_t)value : nullptr);
  m.dbg = dbg;
  m.error = e;
  m.withArgs = withArgs;
  m.value = value;
  m.valueIsText = valueIsText;
  _held->list.push_back(std::move(m));
  return true;
}

ELF_HELD_MESSAGES* ELFAPI_HoldMessages() {
  ELF_HELD_MESSAGES* h = new (std::nothrow) ELF_HELD_MESSAGES;
  _held = h;
  return h;
}

void ELFAPI_StopHoldingMessages() { _held = nullptr; }

// This thread's list of held messages from now on; the list it held into.
static ELF_HELD_MESSAGES* _swap_held(ELF_HELD_MESSAGES* held) {
  ELF_HELD_MESSAGES* before = _held;
  _held = held;
  return before;
}

void ELFAPI_SendHeldMessages(ELF_HELD_MESSAGES* held) {
  if (!held) return;
  for (const _HeldMessage& m : held->list) {
    const char* a[3];
    for (int i = 0; i < 3; i++) a[i] = m.hasArg[i] ? m.args[i].c_str() : nullptr;
    switch (m.kind) {
      case _HeldMessage::INFO:
        snprintf(ELFAPI_InfoText, sizeof ELFAPI_InfoText, "%s", m.text.c_str());
        ELFAPI_LogInfo();
        break;
      case _HeldMessage::REPORT:
        if (a[0] || a[1]) ELFAPI_ReportArgs(m.code, m.flags == ELF_MSG_ERROR, a[0], a[1]);
        else if (m.flags == ELF_MSG_ERROR) ELFAPI_ReportError(m.code);
        else ELFAPI_ReportWarning(m.code);
        break;
      case _HeldMessage::LIBRARY:
        _dwarf_send_report(m.dbg, m.error, m.withArgs, a[0], a[1],
                           m.valueIsText ? (U64)(uintptr_t)a[2] : m.value, m.valueIsText);
        break;
    }
  }
  delete held;
}

void CElfBeside::Start(std::function<void()> work) {
  Wait();
  try {
    m_thread = std::thread([this, work]() {
      m_held = ELFAPI_HoldMessages();
      work();
      ELFAPI_StopHoldingMessages();
    });
  } catch (...) {
    work();   // no thread: done here
  }
}

void CElfBeside::Wait() {
  if (m_thread.joinable()) m_thread.join();
  ELFAPI_SendHeldMessages(m_held);
  m_held = nullptr;
}

void CElfBeside::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CElfBeside::Discard() {
  Join();
  delete m_held;
  m_held = nullptr;
}

static void _report(int code, U32 flags) {
  if (ELFAPI_HoldReport(code, flags, nullptr, nullptr)) return;
  if (!_logCallback) return;
  ELF_MESSAGE m;
  memset(&m, 0, sizeof m);
  m.code = (U32)code;
  m.flags = flags;
  m.text = ELFAPI_GetErrorText(code);
  _logCallback(&m);
}

void ELFAPI_ReportError(int code) { _report(code, ELF_MSG_ERROR); }
void ELFAPI_ReportWarning(int code) { _report(code, ELF_MSG_WARNING); }

void ELFAPI_LogInfo() {
  ELFAPI_InfoText[sizeof ELFAPI_InfoText - 1] = 0;
  if (_held) {
    _HeldMessage m = _held_message(_HeldMessage::INFO, nullptr, nullptr, nullptr);
    m.text = ELFAPI_InfoText;
    _held->list.push_back(std::move(m));
    return;
  }
  if (!_logCallback) return;
  ELF_MESSAGE m;
  memset(&m, 0, sizeof m);
  m.flags = ELF_MSG_INFO;
  m.text = ELFAPI_InfoText;
  _logCallback(&m);
}

DwarfErrorArgs* ELFAPI_PendingArgs() { return &_pending.args; }

void ELFAPI_OnDwarfError(DwarfError error, DwarfErrorArgs* userData) {
  if (_logCallback) {
    ELF_MESSAGE m;
    memset(&m, 0, sizeof m);
    m.code = (U32)(error.number ? error.number : error.elfNumber);
    m.flags = ELF_MSG_ERROR;
    m.line = (U32)error.line;
    m.function = error.function;
    // Numbers among the arguments travel as text like the other arguments.
    static char numberText[2][32];
    if (userData == &_pending.args) {
      U64 words[4] = {(U64)(uintptr_t)_pending.args.arg1, (U64)(uintptr_t)_pending.args.arg2,
                      _pending.args.arg3, _pending.extra};
      for (int i = 0; i < 4 && words[i]; i++) {
        if (i < 2 || (i == 2 && _pending.args.arg3IsText)) {
          m.args[i] = (const char*)(uintptr_t)words[i];
        } else {
          snprintf(numberText[i - 2], sizeof numberText[0], "0x%llX", (unsigned long long)words[i]);
          m.args[i] = numberText[i - 2];
        }
        m.argCount = (U32)(i + 1);
      }
    }
    _logCallback(&m);
  }
  if (userData == &_pending.args) memset(&_pending, 0, sizeof _pending);
}

const char* ELFAPI_GetLanguageName(int lang) {
  switch (lang) {
    case 1: return "C";
    case 2: return "C++";
    case 4: return "Assembler";
    case 5: return "Rust";
    default: return "";
  }
}

const char* ELFAPI_GetStdSectionName(int index) {
  if (index < 0 || index >= (int)(sizeof _stdSections / sizeof *_stdSections)) return "";
  return _stdSections[index];
}

/* ---- file table ----------------------------------------------------- */

bool ELFAPI_IsListed(const ELF_FILE* file) {
  if (!file) return false;
  for (int i = 0; i < ELF_MAX_FILES; i++)
    if (_files[i] == file) return true;
  return false;
}

static int _slot_of(const ELF_FILE* file) {
  for (int i = 0; i < ELF_MAX_FILES; i++)
    if (file && _files[i] == file) return i;
  return -1;
}

U8 ELFAPI_IsFileValid(const ELF_FILE* file) {
  if (!ELFAPI_IsListed(file) || _opening || _closing) return 0;
  return file->loaded;
}

ELF_FILE* ELFAPI_GetCurrentFile() { return _current; }
// The log router's repeat filter starts afresh for every file the reader
// works on, so it is told whenever the current file changes.
static void _set_current(ELF_FILE* file) {
  _current = file;
  LOG_SetElfReaderFile(file);
}

void ELFAPI_SetCurrentFile(ELF_FILE* file) { _set_current(file); }

/* ---- handles -------------------------------------------------------- */

static const U64 HANDLE_TAG = 0xB23ULL << 52;
static const U64 HANDLE_ELF = 1ULL << 51;
static const U64 HANDLE_INFO = 1ULL << 48;

ELF_SYM_HANDLE ELFAPI_MakeDieHandle(const ELF_FILE* file, const DwarfDie* die) {
  int slot = _slot_of(file);
  if (!die || slot < 0) return 0;
  U64 info = (!die->cu || die->cu->isInfo) ? HANDLE_INFO : 0;
  return HANDLE_TAG | ((U64)slot << 49) | info | (die->offset & 0xFFFFFFFFFFFFULL);
}

ELF_SYM_HANDLE ELFAPI_MakeDieKeyHandle(const ELF_FILE* file, U64 key) {
  int slot = _slot_of(file);
  if (slot < 0) return 0;
  return HANDLE_TAG | ((U64)slot << 49) | (key & (HANDLE_INFO | 0xFFFFFFFFFFFFULL));
}

ELF_SYM_HANDLE ELFAPI_MakeElfSymHandle(const ELF_FILE* file, U32 index) {
  int slot = _slot_of(file);
  if (slot < 0 || index >= file->symCount) return 0;
  return HANDLE_TAG | HANDLE_ELF | ((U64)slot << 49) | index;
}

// Index entry of a key, or null.
static ELF_DIE_SLOT* _key_slot(const ELF_FILE* file, U64 key) {
  if (!file || !file->dieIndex) return nullptr;
  U64 off = key & 0xFFFFFFFFFFFFULL;
  U64 slot = (key & HANDLE_INFO) ? off : off + file->infoSize;
  if ((key & HANDLE_INFO) && off >= file->infoSize) return nullptr;
  if (slot >= file->spaceSize) return nullptr;
  return ELFAPI_DieIndexFind(file->dieIndex, slot);
}

DwarfDie* ELFAPI_GetDieByKey(const ELF_FILE* file, U64 key) {
  ELF_DIE_SLOT* e = _key_slot(file, key);
  return e ? ELFAPI_SlotDie(file, e) : nullptr;
}

static bool _is_handle(ELF_SYM_HANDLE h) { return (h >> 52) == 0xB23 && !(h & (1ULL << 50)); }

int ELFAPI_DecodeDieHandle(ELF_SYM_HANDLE h, ELF_FILE** outFile, DwarfDie** outDie) {
  if ((h >> 52) != 0xB23) return 0;
  if (outFile) *outFile = nullptr;
  if (outDie) *outDie = nullptr;
  if ((h & HANDLE_ELF) || (h & (1ULL << 50))) return 0;
  ELF_FILE* f = _files[(h >> 49) & 1];
  DwarfDie* d = f ? ELFAPI_GetDieByKey(f, h & ((1ULL << 49) - 1)) : nullptr;
  if (outFile) *outFile = f;
  if (outDie) *outDie = d;
  return f && d && ELFAPI_IsFileValid(f) ? 1 : 0;
}

int ELFAPI_DecodeDieHandleOnce(ELF_SYM_HANDLE h, ELF_FILE** outFile, DwarfDie** outDie, bool* own) {
  *own = false;
  *outFile = nullptr;
  *outDie = nullptr;
  if ((h >> 52) != 0xB23 || (h & HANDLE_ELF) || (h & (1ULL << 50))) return 0;
  ELF_FILE* f = _files[(h >> 49) & 1];
  *outFile = f;
  if (!f || !ELFAPI_IsFileValid(f)) return 0;
  *outDie = ELFAPI_SlotDieOnce(f, _key_slot(f, h & ((1ULL << 49) - 1)), own);
  return *outDie ? 1 : 0;
}

bool ELFAPI_DecodeDiePlace(ELF_SYM_HANDLE h, ELF_FILE** outFile, U64* offset, bool* isInfo) {
  if ((h >> 52) != 0xB23 || (h & HANDLE_ELF) || (h & (1ULL << 50))) return false;
  ELF_FILE* f = _files[(h >> 49) & 1];
  if (!f || !ELFAPI_IsFileValid(f)) return false;
  const U64 key = h & ((1ULL << 49) - 1);
  ELF_DIE_SLOT* e = _key_slot(f, key);
  ELF_DIE_INFO* r = e ? ELFAPI_DieIndexRecord(f->dieIndex, e) : nullptr;
  ELF_DIE_EXTRA* x = r && r->state == ELF_DIE_READ ? ELFAPI_DieIndexExtra(f->dieIndex, r) : nullptr;
  if (!r || (r->state != ELF_DIE_MARKED && !(x && x->die))) return false;
  *outFile = f;
  *offset = key & 0xFFFFFFFFFFFFULL;
  *isInfo = (key & HANDLE_INFO) != 0;
  return true;
}

U32 ELFAPI_GetSymTag(ELF_SYM_HANDLE h) {
  if (!h || !_is_handle(h)) return 0xFFFF;
  if (h & HANDLE_ELF) {
    ELF_FILE* f = _files[(h >> 49) & 1];
    if (!ELFAPI_IsFileValid(f)) return 0xFFFF;
    U64 idx = h & 0xFFFFFFFFULL;
    if (idx >= f->symCount) return 0xFFFF;
    return f->symbols[idx].info & 0xF;
  }
  // A registered DIE's record keeps its tag: asking for it reads no DIE
  // (and keeps none read for the question).
  ELF_FILE* file = _files[(h >> 49) & 1];
  if (!(h & (1ULL << 50)) && file && ELFAPI_IsFileValid(file)) {
    ELF_DIE_SLOT* e = _key_slot(file, h & ((1ULL << 49) - 1));
    ELF_DIE_INFO* r = e ? ELFAPI_DieIndexRecord(file->dieIndex, e) : nullptr;
    if (r && r->state == ELF_DIE_MARKED) return r->tag;
    ELF_DIE_EXTRA* x = r && r->state == ELF_DIE_READ ? ELFAPI_DieIndexExtra(file->dieIndex, r) : nullptr;
    if (x && x->die) return r->tag;
  }
  ELF_FILE* f = nullptr;
  DwarfDie* d = nullptr;
  if (!ELFAPI_DecodeDieHandle(h, &f, &d)) return 0xFFFF;
  return d->abbrev ? (U32)(d->abbrev->tag & 0xFFFF) : 0xFFFF;
}

ELF_SYM_HANDLE ELFAPI_MapDieHandle(DwarfDie* (*fn)(DwarfDie*, int), ELF_SYM_HANDLE h, int index) {
  ELF_FILE* f = nullptr;
  DwarfDie* d = nullptr;
  if (!fn || !ELFAPI_DecodeDieHandle(h, &f, &d)) return 0;
  return ELFAPI_MakeDieHandle(f, fn(d, index));
}

/* ---- DWARF context -------------------------------------------------- */

int ELFAPI_DwarfCreate(ELF_FILE* file) {
  if (!file) return -1;
  DwarfDebug* dbg = (DwarfDebug*)calloc(1, sizeof(DwarfDebug));
  if (!dbg) {
    _dwarf_set_error(nullptr, nullptr, DWE_NOMEM, 0, "_dwarf_alloc", __LINE__);
    ELFAPI_ReportError(ELFERR_DWARF_INIT);
    return -1;
  }
  dbg->mode = DWARF_MODE_READ;
  if (_dwarf_elf_init(dbg, file) != 0) {
    free(dbg);
    ELFAPI_ReportError(ELFERR_DWARF_INIT);
    return -1;
  }
  if (_dwarf_init(dbg) != 0) {
    _dwarf_elf_release(dbg);
    free(dbg);
    ELFAPI_ReportError(ELFERR_DWARF_INIT);
    return -1;
  }
  dbg->file = file;
  dbg->zeroIsCode = ELFAPI_IsExecAddr(file, 0) ? 1 : 0;
  file->dwarf = dbg;
  int info = file->debugInfoIndex, types = file->debugTypesIndex;
  file->infoSize = info >= 0 ? ELFAPI_GetSectionSpan(file, (U32)info) : 0;
  file->typesSize = types >= 0 ? ELFAPI_GetSectionSpan(file, (U32)types) : 0;
  file->spaceSize = file->infoSize + file->typesSize;
  return 0;
}

void ELFAPI_DwarfDestroy(ELF_FILE* file) {
  if (!file || !file->dwarf) return;
  _dwarf_teardown(file->dwarf);
  _dwarf_elf_release(file->dwarf);
  free(file->dwarf);
  file->dwarf = nullptr;
  // Records of another open file's context live in the same arena.
  for (ELF_FILE* other : _files)
    if (other && other != file && other->dwarf) return;
  _dwarf_arena_reset();
}

/* ---- open and release ----------------------------------------------- */

static U64 _clock_ms() {
  return (U64)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An open's stamp: the clock's milliseconds when it started, and later than
// every stamp given before and than the stamp of no open file (0x10000).
// Two programs opened within one millisecond are two loads to the caches
// that keep their entries for one stamp.
static U64 _open_stamp() {
  static std::atomic<U64> last{0x10000};
  U64 before = last.load();
  U64 next = 0;
  do {
    next = std::max(_clock_ms(), before + 1);
  } while (!last.compare_exchange_weak(before, next));
  return next;
}

// The file image. One of a large page or more gets a mapping of its own,
// given back whole on close. It is a copy, not a mapping of the file, so
// that a file rewritten while it is open cannot take the image away.
static U8* _image_alloc(U64 size, U64* mapped) {
  *mapped = 0;
  if (size >= SYS_MEM_LARGE_PAGE && size <= SIZE_MAX) {
    // Placed on a large-page boundary and made present at once, in large
    // pages where they come fast: the read writes every byte.
    size_t bytes = 0;
    if (U8* at = (U8*)SYS_MEM_MapLarge((size_t)size, false, &bytes)) {
      SYS_MEM_Populate(at, bytes);
      *mapped = bytes;
      return at;
    }
  }
  return (U8*)malloc((size_t)size);
}

static void _image_free(U8* image, U64 mapped) {
  if (!image) return;
  if (mapped) munmap(image, mapped);
  else free(image);
}

// Reads size bytes at offset from; false when the file ends early or a
// read fails.
static bool _read_span(int fd, U8* to, U64 from, U64 size) {
  U64 done = 0;
  while (done < size) {
    ssize_t n = pread(fd, to + done, (size_t)std::min<U64>(size - done, 1u << 30), (off_t)(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += (U64)n;
  }
  return true;
}

// Reads the file's size bytes; false when it ends early or a read fails. A
// large file is read in a few pieces at once: the copy out of the system's
// cache is most of the time a read takes (a 19 MB program in 30 ms on one
// thread, 11 to 13 ms on four).
static bool _read_all(int fd, U8* to, U64 size) {
  static const U64 PIECE_MIN = 4u << 20;
  unsigned cores = std::thread::hardware_concurrency();
  U64 pieces = std::min<U64>({cores ? cores : 1, 4, size / PIECE_MIN});
  if (pieces < 2) return _read_span(fd, to, 0, size);
  U64 step = (size / pieces + 4095) & ~4095ULL;
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (U64 b = step; b < size; b += step) {
    U64 n = std::min(size - b, step);
    auto piece = [fd, to, b, n, &ok]() {
      if (!_read_span(fd, to + b, b, n)) ok = false;
    };
    try {
      threads.emplace_back(piece);
    } catch (...) {
      piece();   // no thread: read here
    }
  }
  if (!_read_span(fd, to, 0, std::min(size, step))) ok = false;
  for (std::thread& t : threads) t.join();
  return ok;
}

int _elf_read_headers(ELF_FILE* file);     // elf_structure.cpp
void _elf_release_symtab(ELF_FILE* file);  // elf_structure.cpp: its pages, once read

// The symbol table is read on a thread of its own while the debug
// information loads: the one writes nothing the other reads (the table's
// pages go back once the opening thread has waited for it). Its messages
// are sent, in their order, when the opening thread waits for it.
struct _SymbolRead {
  ELF_FILE* file = nullptr;
  CElfBeside beside;
  int result = 0;
};
static _SymbolRead _symbolRead;

static void _start_symbol_read(ELF_FILE* file) {
  _symbolRead.file = file;
  _symbolRead.result = 0;
  _symbolRead.beside.Start([file]() { _symbolRead.result = ELFAPI_ReadSymbols(file); });
}

int ELFAPI_AwaitSymbols(ELF_FILE* file) {
  if (!file || _symbolRead.file != file) return 0;
  _symbolRead.beside.Wait();
  _symbolRead.file = nullptr;
  if (_symbolRead.result == 0) _elf_release_symtab(file);
  return _symbolRead.result;
}

void ELFAPI_ReleaseFile(ELF_FILE* file) {
  int slot = _slot_of(file);
  if (slot < 0) return;
  U8 wasClosing = _closing;
  _closing = 1;
  ELFAPI_ReleaseDebugModel(file);
  ELFAPI_DwarfDestroy(file);
  ELFAPI_DieIndexFree(file->dieIndex);
  file->dieIndex = nullptr;
  ELFAPI_FreeSymbols(file);
  free(file->segments);
  free(file->sections);
  free(file->header);
  _image_free(file->image, file->imageMapped);
  free(file);
  _files[slot] = nullptr;
  _set_current(nullptr);
  _closing = wasClosing;
}

int ELFAPI_Close(ELF_FILE* file) {
  if (!ELFAPI_IsListed(file)) return -1;
  ELFAPI_ReleaseFile(file);
  return 0;
}

static ELF_FILE* _open_fail(int code) {
  if (code) ELFAPI_ReportError(code);
  _opening = 0;
  return nullptr;
}

// A program file's bytes in a new record, not yet listed; null with the
// error code of what failed. With `seen`, the file's identity as it was
// read. Only a regular file is read: a pipe or a device named like a
// program would block the open or never end.
static ELF_FILE* _read_file(const char* path, int* code, struct stat* seen) {
  int fd = path ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    *code = ELFERR_OPEN;
    return nullptr;
  }
  if (seen) *seen = st;
  off_t end = lseek(fd, 0, SEEK_END);
  long size = end < 0 ? -1 : (long)end;
  if (size <= 0 || size > 0x7fffffffL || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    *code = ELFERR_SIZE;
    return nullptr;
  }
  ELF_FILE* file = (ELF_FILE*)calloc(1, sizeof(ELF_FILE));
  U64 mapped = 0;
  U8* image = file ? _image_alloc((U64)size, &mapped) : nullptr;
  if (!file || !image) {
    close(fd);
    free(file);
    *code = ELFERR_NOMEM;
    return nullptr;
  }
  bool got = _read_all(fd, image, (U64)size);
  close(fd);
  if (!got) {
    _image_free(image, mapped);
    free(file);
    *code = ELFERR_READ;
    return nullptr;
  }
  file->imageMapped = mapped;
  file->fileSize = (U64)size;
  file->image = image;
  file->strtabIndex = file->symtabIndex = file->shndxIndex = -1;
  file->debugInfoIndex = file->debugTypesIndex = -1;
  return file;
}

// The program file read ahead of its open (ELFAPI_Prefetch): its headers
// and debug information, in slot 0, its messages held until the open that
// takes it sends them; and its symbols, sorted for the instruction
// alignment the core of its machine gives, their messages held apart: the
// open keeps them where its core aligns so, and reads them again where not.
struct _PrefetchRead {
  ~_PrefetchRead() {
    beside.Discard();
    delete symbolMessages;
  }
  bool started = false;
  struct stat seen {};       // the file as it was read
  ELF_FILE* file = nullptr;  // listed while the read goes on and after
  bool read = false;         // headers and debug information read
  U32 symbolAlignment = 0;   // the alignment the symbols were read for; 0: not read
  ELF_HELD_MESSAGES* symbolMessages = nullptr;
  std::string path;
  CElfBeside beside;
};
static _PrefetchRead _prefetch;
static bool _lastPrefetched;

static bool _same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void ELFAPI_Prefetch(const char* path) {
  if (!path || !*path || _prefetch.started || _opening || _closing) return;
  for (int i = 0; i < ELF_MAX_FILES; i++)
    if (_files[i]) return;
  _prefetch.started = true;
  _prefetch.read = false;
  _prefetch.symbolAlignment = 0;
  _prefetch.file = nullptr;
  _prefetch.path = path;
  SYS_MEM_ReconsiderLargePages();
  _prefetch.beside.Start([]() {
    int code = 0;
    ELF_FILE* f = _read_file(_prefetch.path.c_str(), &code, &_prefetch.seen);
    if (!f) return;
    f->readAhead = 1;
    f->openClock = _open_stamp();
    _files[0] = f;
    _prefetch.file = f;
    if (_elf_read_headers(f) != 0) return;
    ELFAPI_LoadDebugInfo(f);
    _prefetch.read = true;
    // The cores of ARM and RISC-V programs align instructions to two bytes.
    const U16 machine = f->header ? f->header->machine : 0;
    const U32 alignment = machine == ELF_EM_ARM || machine == ELF_EM_RISCV ? 2 : 0;
    ELF_HELD_MESSAGES* symbols = alignment ? new (std::nothrow) ELF_HELD_MESSAGES : nullptr;
    if (!symbols) return;
    ELF_HELD_MESSAGES* before = _swap_held(symbols);
    ELF_SetThreadInstAlignment(alignment);
    const bool got = ELFAPI_ReadSymbols(f) == 0;
    ELF_SetThreadInstAlignment(0);
    _swap_held(before);
    _prefetch.symbolMessages = symbols;
    _prefetch.symbolAlignment = got ? alignment : 0;
  });
}

// Releases a prefetched file; the current file stays what it was.
static void _release_prefetched(ELF_FILE* file) {
  if (!file) return;
  ELF_FILE* current = _current;
  ELFAPI_ReleaseFile(file);
  if (current != file) _set_current(current);
}

// The prefetched file when it is the file at `path` as it was read and its
// read went through: the current file, its messages sent. Otherwise null,
// the file released and its messages dropped. Either way the prefetch is
// over.
static ELF_FILE* _take_prefetch(const char* path, bool withDebugInfo) {
  if (!_prefetch.started) return nullptr;
  _prefetch.beside.Join();
  _prefetch.started = false;
  ELF_FILE* file = _prefetch.file;
  _prefetch.file = nullptr;
  struct stat now {};
  const bool same = withDebugInfo && file && _prefetch.read && path && stat(path, &now) == 0 &&
                    _same_file(now, _prefetch.seen);
  if (same) {
    _set_current(file);
    _prefetch.beside.Wait();
    return file;
  }
  _prefetch.beside.Discard();
  delete _prefetch.symbolMessages;
  _prefetch.symbolMessages = nullptr;
  _release_prefetched(file);
  return nullptr;
}

void ELFAPI_DropPrefetch() { _take_prefetch(nullptr, false); }

bool ELFAPI_LastOpenPrefetched() { return _lastPrefetched; }

ELF_FILE* ELFAPI_Open(const char* path, U8 loadDebugInfo) {
  _opening = 1;
  ELF_FILE* file = _take_prefetch(path, loadDebugInfo != 0);
  if (loadDebugInfo) _lastPrefetched = file != nullptr;
  if (file) {
    // Read ahead: the symbols stand as read where the core as configured
    // now aligns instructions as they were sorted for; otherwise they are
    // read again.
    file->readAhead = 0;
    int symbols = 0;
    ELF_HELD_MESSAGES* held = _prefetch.symbolMessages;
    _prefetch.symbolMessages = nullptr;
    if (_prefetch.symbolAlignment && _prefetch.symbolAlignment == ELF_InstAlignment()) {
      ELFAPI_SendHeldMessages(held);
    } else {
      delete held;
      ELFAPI_FreeSymbols(file);
      symbols = ELFAPI_ReadSymbols(file);
    }
    ELFAPI_ReportLoadFigures(file);
    if (symbols != 0) {
      ELFAPI_ReleaseFile(file);
      return _open_fail(0);
    }
    _elf_release_symtab(file);
  } else {
    int slot = -1;
    for (int i = 0; i < ELF_MAX_FILES && slot < 0; i++)
      if (!_files[i]) slot = i;
    if (slot < 0) return _open_fail(ELFERR_TOO_MANY);
    int code = 0;
    file = _read_file(path, &code, nullptr);
    if (!file) return _open_fail(code);
    _files[slot] = file;
    file->openClock = _open_stamp();
    _set_current(file);
    if (_elf_read_headers(file) != 0 || (!loadDebugInfo && ELFAPI_ReadSymbols(file) != 0)) {
      ELFAPI_ReleaseFile(file);
      return _open_fail(0);
    }
    if (!loadDebugInfo) {
      _elf_release_symtab(file);
      _opening = 0;
      file->loaded = 1;
      return file;
    }
    // The debug-information load reports its own failures; the file opens
    // anyway. The symbols are read beside it.
    _start_symbol_read(file);
    ELFAPI_LoadDebugInfo(file);
    if (ELFAPI_AwaitSymbols(file) != 0) {
      ELFAPI_ReleaseFile(file);
      return _open_fail(0);
    }
  }
  file->loaded = 1;
  _opening = 0;
  ELFAPI_OnFileLoaded(file);
  // Address range covered by ELF symbols, for the query interface, at the
  // addresses the symbol relocation ranges move them to.
  U64 low = ~0ULL, high = 0;
  for (U32 i = 0; i < file->symCount; i++) {
    U64 a = ELFAPI_RelocateAddr(ELFAPI_GetSymValueAligned(&file->symbols[i]), 1, 0);
    if (a < low) low = a;
    if (a != ~0ULL) {
      U64 e = a + file->symbols[i].size;
      if (e < a) e = ~0ULL;
      if (e > high) high = e;
    }
  }
  file->symAddrLow = file->symCount ? low : 0;
  file->symAddrHigh = high;
  return file;
}
