// session.cpp: writing and reading session files: the file header, the
// sections of the stores, the logs, the data-sampling setup and the target
// data, with bounded reads and a save that replaces the old file only once
// the new one is complete.
#include "project/session.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/compress/lzf.h"
#include "foundation/data/progress.h"
#include "foundation/files/vxfile.h"
#include "trace/execcnt.h"
#include "trace/fifo.h"
#include "trace/itrace.h"
#include "trace/services.h"

namespace {

const SESSION_HOST_CALLBACKS* _host = nullptr;
const SESSION_STORE_SERVICES* _stores = nullptr;
U32 _version = 0;
char _lastError[SESSION_ERROR_SIZE];
bool _loading = false;
U64 _declared = 0;   // decompressed bytes the stream being read declares
FIFO_BUFFER _scratch[2];  // sample buffers when no store is installed

// Reads are taken in pieces of this size, so a buffer grows only as data
// actually arrives.
const U64 kReadPiece = 1u << 20;

void _SetError(const char* text) {
  snprintf(_lastError, sizeof _lastError, "%s", text ? text : "");
}

FIFO_BUFFER* _Fifo(int which) {
  FIFO_BUFFER* b = _stores && _stores->sampleBuffer ? _stores->sampleBuffer(which) : nullptr;
  return b ? b : &_scratch[which];
}

bool _Write(SYS_FILE_HANDLE h, const void* data, U64 n) { return LZF_Write(h, data, n) >= 0; }
bool _WriteU32(SYS_FILE_HANDLE h, U32 v) { return _Write(h, &v, 4); }
bool _WriteU64(SYS_FILE_HANDLE h, U64 v) { return _Write(h, &v, 8); }
bool _ReadU32(SYS_FILE_HANDLE h, U32* v) { return LZF_Read(h, v, 4) >= 0; }
bool _ReadU64(SYS_FILE_HANDLE h, U64* v) { return LZF_Read(h, v, 8) >= 0; }

// n bytes into out, which grows piece by piece; false on a short stream, a
// size beyond what the stream declares, or no memory.
bool _ReadBytes(SYS_FILE_HANDLE h, U64 n, std::string* out) {
  out->clear();
  if (n > _declared) return false;
  try {
    while (out->size() < n) {
      const U64 piece = n - out->size() < kReadPiece ? n - out->size() : kReadPiece;
      const size_t at = out->size();
      out->resize(at + piece);
      if (LZF_Read(h, &(*out)[at], piece) < 0) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The decompressed size the stream's header declares.
U64 _DeclaredSize(SYS_FILE_HANDLE h) {
  for (const LZF_SLOT& s : LZF_SlotTable)
    if (s.inUse && s.handle == h) return s.byteCount;
  return 0;
}

void _CloseFailed(SYS_FILE_HANDLE h) {
  for (int i = 0; i < LZF_MAX_STREAMS; i++)
    if (LZF_SlotTable[i].inUse && LZF_SlotTable[i].handle == h) LZF_CloseSlot(i);
}

// The last error of a failed save or load: the step's text, or the general
// one, then the stream layer's reason.
void _Finish(const char* general) {
  if (!_lastError[0]) _SetError(general);
  if (LZF_LastError != 0) {
    char reason[LZF_ERROR_TEXT_SIZE] = "";
    LZF_GetErrorText(LZF_LastError, 0, reason);
    const size_t used = strlen(_lastError);
    snprintf(_lastError + used, sizeof _lastError - used, ": %s", reason);
  }
}

U32 _Text(U32 (*get)(U32, char*), U32 size, char* buffer) {
  buffer[0] = 0;
  if (!get) return 0;
  get(size, buffer);
  buffer[size - 1] = 0;
  return (U32)strlen(buffer);
}

int _Advance(U64 bytes) { return PROGRESS_Advance(bytes); }

void _Report(U32 percent) {
  if (_host && _host->ReportProgress) _host->ReportProgress(percent);
}

void _ProgressHost() {
  PROGRESS_Host.progress = _Report;
}

}  // namespace

void SESSION_SetHost(const SESSION_HOST_CALLBACKS* host) { _host = host; }
const SESSION_HOST_CALLBACKS* SESSION_GetHost() { return _host; }
void SESSION_SetStoreServices(const SESSION_STORE_SERVICES* services) { _stores = services; }
void SESSION_SetVersion(U32 version) { _version = version; }
const char* SESSION_GetLastError() { return _lastError; }
void SESSION_StoreError(const char* text) { _SetError(text); }
bool SESSION_IsLoading() { return _loading; }

static char _copiedError[256];

I32 SESSION_CopyLastError() {
  snprintf(_copiedError, sizeof _copiedError, "%.255s", _lastError);
  return 0;
}

const char* SESSION_GetCopiedError() { return _copiedError; }

I32 SESSION_FormatHeader(U32 size, char* text) {
  if (!text || size == 0) return 0;
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDateTime now = QDateTime::currentDateTime();
  char created[64];
  snprintf(created, sizeof created, "%d. %s %d %.02d:%.02d", now.date().day(), months[now.date().month() - 1],
           now.date().year(), now.time().hour(), now.time().minute());
  const U32 rev = _version % 100;
  char producer[64];
  snprintf(producer, sizeof producer, "Zelta V%u.%u%c", _version / 10000, (_version % 10000) / 100,
           rev ? (char)('a' + rev - 1) : ' ');
  char device[128], cpu[128], emu[128], program[128], project[128], order[128];
  const SESSION_HOST_CALLBACKS* h = _host;
  _Text(h ? h->GetTargetDevice : nullptr, sizeof device, device);
  _Text(h ? h->GetCPUModel : nullptr, sizeof cpu, cpu);
  _Text(h ? h->GetEmulatorModel : nullptr, sizeof emu, emu);
  _Text(h ? h->GetProgramFile : nullptr, sizeof program, program);
  _Text(h ? h->GetProjectFile : nullptr, sizeof project, project);
  _Text(h ? h->GetByteOrder : nullptr, sizeof order, order);
  U64 kb = PROGRESS_State.total / 1000;
  if (kb < 1) kb = 1;
  char dataSize[32];
  snprintf(dataSize, sizeof dataSize, "%llu KB", (unsigned long long)kb);
  snprintf(text, size,
           "Producer:       \t%s\nCreated:        \t%s\nTarget device:  \t%s\nCPU model:      \t%s\n"
           "Emulator model: \t%s\nProgram file:   \t%s\nProject file:   \t%s\nByte order:     \t%s\n"
           "Data size:      \t%s",
           producer, created, device, cpu, emu, program, project, order, dataSize);
  return 0;
}

// --- sections -----------------------------------------------------------------

I32 SESSION_SaveExecCounters(SYS_FILE_HANDLE stream) {
  EXECCNT_STORE temp = EXECCNT_CreateStore(4);
  if (!temp) temp = EXECCNT_CreateStore(8);
  if (!temp) return -1;
  auto storeAt = [](U32 i) { return i < EXECCNT_RegistryCount ? EXECCNT_Registry[i].store : nullptr; };
  int result = 0;
  for (U32 pair = 0; pair < 2 && result == 0; pair++) {
    if (pair) EXECCNT_Ops.clear(temp);
    EXECCNT_STORE live = storeAt(pair), snap = storeAt(pair + 2);
    EXECCNT_Merge(temp, live);
    EXECCNT_Merge(temp, snap);
    EXECCNT_SetTotal(temp, (live ? EXECCNT_GetTotal(live) : 0) + (snap ? EXECCNT_GetTotal(snap) : 0));
    result = EXECCNT_Save(temp, stream);
  }
  EXECCNT_DestroyStore(temp);
  return result < 0 ? -1 : 0;
}

I32 SESSION_SaveLog(SYS_FILE_HANDLE stream, int which) {
  U32 (*get)(U32, char*) = nullptr;
  if (_host)
    get = which == SESSION_CONSOLE_LOG    ? _host->GetConsoleLog
          : which == SESSION_TERMINAL_LOG ? _host->GetTerminalLog
                                          : nullptr;
  const U32 n = get ? get(0, nullptr) : 0;
  std::string text;
  if (n) {
    text.assign((size_t)n + 1, '\0');
    get(n + 1, &text[0]);
  }
  if (!_WriteU64(stream, SESSION_TAG_LOG) || !_WriteU32(stream, n) || (n && !_Write(stream, text.data(), n))) {
    _SetError("failed to save log to session file");
    return -1;
  }
  return 0;
}

I32 SESSION_LoadLog(SYS_FILE_HANDLE stream, int which) {
  const int tag = LZF_ExpectTag(stream, SESSION_TAG_LOG);
  if (tag != 0) return tag;
  U32 n = 0;
  if (!_ReadU32(stream, &n)) return -1;
  if (n == 0) return 0;
  if (n > SESSION_MAX_LOG) {
    _SetError("the log data stored within the session file exceeds the size limit");
    return -1;
  }
  std::string text;
  if (!_ReadBytes(stream, n, &text)) {
    _SetError("failed to read log from session file");
    return -1;
  }
  void (*set)(U32, const char*) = nullptr;
  if (_host) set = which == SESSION_CONSOLE_LOG ? _host->SetConsoleLog : _host->SetTerminalLog;
  if (set) set(n, text.c_str());
  return 0;
}

I32 SESSION_SaveTargetData(SYS_FILE_HANDLE stream) {
  const char* reason = nullptr;
  std::vector<SNAPSHOT_ITEM> items;
  U32 n = _host && _host->GetItems ? _host->GetItems(0, nullptr) : 0;
  if (n) {
    items.resize(n);
    n = _host->GetItems(n, items.data());
    if (n < items.size()) items.resize(n);
  }
  U64 total = 4;
  for (const SNAPSHOT_ITEM& it : items) total += 24 + it.size;
  if (!_WriteU64(stream, SESSION_TAG_TARGET_DATA)) reason = "failed to write magic byte";
  else if (!_WriteU64(stream, total)) reason = "failed to write total size";
  else if (!_WriteU32(stream, (U32)items.size())) reason = "failed to write NumItems";
  for (size_t i = 0; !reason && i < items.size(); i++) {
    const SNAPSHOT_ITEM& it = items[i];
    std::vector<U8> data, status;
    try {
      data.resize(it.size);
      status.resize(it.size);
    } catch (const std::bad_alloc&) {
      reason = "failed to allocate data buffer";
      break;
    }
    if (!_host->ReadItem || _host->ReadItem(&it, data.data(), status.data(), _Advance) < 0)
      reason = "failed to read target data item";
    else if (!_WriteU64(stream, it.flags)) reason = "failed to write target data item flags";
    else if (!_WriteU64(stream, it.address)) reason = "failed to write target data item address";
    else if (!_WriteU64(stream, it.size)) reason = "failed to write target data item size";
    else if (it.size && !_Write(stream, data.data(), it.size)) reason = "failed to write target data";
  }
  if (!reason) return 0;
  char text[SESSION_ERROR_SIZE];
  snprintf(text, sizeof text, "failed to store target data to session file %s", reason);
  _SetError(text);
  return -1;
}

I32 SESSION_LoadTargetData(SYS_FILE_HANDLE stream) {
  const int tag = LZF_ExpectTag(stream, SESSION_TAG_TARGET_DATA);
  if (tag != 0) return tag;
  const char* reason = nullptr;
  U64 total = 0;
  U32 count = 0;
  if (!_ReadU64(stream, &total)) reason = "failed to read total size";
  else if (!_ReadU32(stream, &count)) reason = "failed to read number of items";
  else if (count > SESSION_MAX_ITEMS) reason = "invalidate number of items";
  std::string data;
  for (U32 i = 0; !reason && i < count; i++) {
    SNAPSHOT_ITEM it;
    if (!_ReadU64(stream, &it.flags)) reason = "failed to read item flags";
    else if (!_ReadU64(stream, &it.address)) reason = "failed to read item address";
    else if (!_ReadU64(stream, &it.size)) reason = "failed to read item size";
    else if (it.size == 0 || it.size > SESSION_MAX_ITEM_SIZE) reason = "invalid item size";
    else if (!_ReadBytes(stream, it.size, &data)) reason = LZF_LastError == LZF_ERR_EOF || it.size > _declared
                                                              ? "failed to read data"
                                                              : "failed to allocate data buffer";
    else if (_host && _host->WriteItem &&
             _host->WriteItem(&it, reinterpret_cast<const U8*>(data.data()), _Advance) == -1)
      reason = "failed to write data to target";
  }
  if (!reason) return 0;
  char text[SESSION_ERROR_SIZE];
  snprintf(text, sizeof text, "failed to load target data from session file: %s", reason);
  _SetError(text);
  return -1;
}

// --- save ---------------------------------------------------------------------

static I32 _SaveBody(SYS_FILE_HANDLE h, U32 flags) {
  char header[1000];
  SESSION_FormatHeader(sizeof header, header);
  const U32 n = (U32)strlen(header);
  if (!_WriteU64(h, SESSION_TAG_FILE) || !_WriteU32(h, n) || !_Write(h, header, n)) return -1;
  if (!(flags & SESSION_SKIP_TRACE)) {
    if (ITRACE_Save(h) < 0 || SESSION_SaveExecCounters(h) < 0) return -1;
    PROGRESS_Advance(PROGRESS_State.recordedCounts);
  }
  if (!(flags & SESSION_SKIP_POWER_TRACE) && FIFO_Save(_Fifo(SESSION_POWER_SAMPLES), h) < 0) return -1;
  if (!(flags & SESSION_SKIP_HSS)) {
    U32 (*get)(U32, char*) = _host ? _host->GetDataSamplingSetup : nullptr;
    const U32 len = get ? get(0, nullptr) : 0;
    std::string setup;
    if (len) {
      setup.assign((size_t)len + 1, '\0');
      get(len + 1, &setup[0]);
    }
    if (!_WriteU64(h, SESSION_TAG_DS_SETUP) || !_WriteU64(h, len) || !_WriteU32(h, len) ||
        (len && !_Write(h, setup.data(), len))) {
      _SetError("failed to save data sampling setup to session file");
      return -1;
    }
    if (FIFO_Save(_Fifo(SESSION_DATA_SAMPLES), h) < 0) return -1;
  }
  const bool console = !(flags & SESSION_SKIP_CONSOLE), terminal = !(flags & SESSION_SKIP_TERMINAL);
  if (console) {
    if (SESSION_SaveLog(h, SESSION_CONSOLE_LOG) < 0) return -1;
    PROGRESS_Advance(PROGRESS_State.firstLog);
  } else if (terminal) {
    // Readers take the first log section for the console's: an empty one
    // keeps the terminal's text out of the console.
    if (!_WriteU64(h, SESSION_TAG_LOG) || !_WriteU32(h, 0)) {
      _SetError("failed to save log to session file");
      return -1;
    }
  }
  if (terminal) {
    if (SESSION_SaveLog(h, SESSION_TERMINAL_LOG) < 0) return -1;
    PROGRESS_Advance(PROGRESS_State.secondLog);
  }
  if (SESSION_SaveTargetData(h) < 0) return -1;
  if (!_WriteU64(h, 0)) return -1;
  const U32 crc = LZF_Crc(h);
  if (!_WriteU64(h, SESSION_TAG_CHECK) || !_WriteU32(h, crc)) return -1;
  return 0;
}

// Removes what saves of this file left behind when their process died:
// the temporary files "<file>.part<process id>" of processes that no
// longer run.
static void _RemoveStaleParts(const char* path) {
  const QFileInfo target(QString::fromUtf8(path));
  const QString prefix = target.fileName() + QStringLiteral(".part");
  const QDir dir = target.absoluteDir();
  for (const QString& name : dir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
    bool digits = false;
    const long pid = name.mid(prefix.size()).toLong(&digits);
    if (!digits || pid <= 0) continue;
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    QFile::remove(dir.filePath(name));
  }
}

I32 SESSION_Save(const char* path, U32 flags) {
  _lastError[0] = 0;
  _ProgressHost();
  // The replacing writer puts the new file beside the old one, flushes it
  // to disk and renames it over the old one only when complete, so a failed
  // save or a crash leaves the previous snapshot intact.
  std::unique_ptr<VxFile::CReplacingWriter> file;
  SYS_FILE_HANDLE h = LZF_NO_HANDLE;
  LZF_LastError = 0;
  if (path && *path) {
    _RemoveStaleParts(path);
    file.reset(new VxFile::CReplacingWriter(QString::fromUtf8(path)));
    if (file->Open()) h = LZF_OpenWriteOn(file->Handle(), path);
    else LZF_LastError = LZF_ERR_OPEN;
  } else {
    LZF_LastError = LZF_ERR_OPEN;
  }
  if (_host && _host->OnSaveBegin) _host->OnSaveBegin(flags);
  I32 result = -1;
  if (h == LZF_NO_HANDLE) {
    _SetError("could not open session file");
  } else {
    PROGRESS_Begin(flags, nullptr);
    result = _SaveBody(h, flags);
    if (result == 0) {
      result = LZF_Close(h) < 0 ? -1 : 0;
      if (result == 0 && !file->Commit()) {
        LZF_LastError = LZF_ERR_WRITE;
        result = -1;
      }
    } else {
      _CloseFailed(h);
    }
    if (result != 0) file->Cancel();
  }
  if (result != 0) _Finish("failed to save debug snapshot");
  if (_host && _host->OnSaveEnd) _host->OnSaveEnd(result);
  if (result == 0) _Report(100);
  return result;
}

// --- load ---------------------------------------------------------------------

// Loads a counter section into the registered store of that index (the
// code profile's snapshot stores); without one the counters are read into
// a store of their own and dropped, so the rest of the file still loads.
static int _LoadExecCounters(SYS_FILE_HANDLE h, U32 index, bool verify) {
  EXECCNT_STORE store = !verify && index < EXECCNT_RegistryCount ? EXECCNT_Registry[index].store : nullptr;
  EXECCNT_STORE temp = nullptr;
  if (!store) {
    temp = EXECCNT_CreateStore(4);
    if (!temp) temp = EXECCNT_CreateStore(8);
    if (!temp) return -1;
    store = temp;
  }
  const int r = EXECCNT_Load(store, h);
  if (temp) EXECCNT_DestroyStore(temp);
  return r;
}

// The file's header text: read before the session's stores are emptied,
// so that a file that is no snapshot at all leaves them alone.
static bool _LoadHeader(SYS_FILE_HANDLE h) {
  U32 n = 0;
  std::string bytes;
  return _ReadU32(h, &n) && n <= SESSION_MAX_HEADER && _ReadBytes(h, n, &bytes);
}

// A ring of the same layout as a store's, with nothing allocated yet.
static FIFO_BUFFER _EmptyLike(const FIFO_BUFFER* b) {
  FIFO_BUFFER e{};
  e.recordSize = b->recordSize;
  e.keyOffset = b->keyOffset;
  e.keySize = b->keySize;
  return e;
}

// The end of the sections: the end mark where the file's size says, or the
// mark, the check tag and the CRC-32 of every byte before the tag. Every
// section is optional, so a file damaged inside may still read as a run of
// missing sections: only the end tells it from a sound one.
static bool _LoadEnd(SYS_FILE_HANDLE h) {
  U64 mark = 1;
  if (LZF_Position(h) + 8 > _declared || !_ReadU64(h, &mark) || mark != 0) {
    _SetError("the session file is damaged: its sections do not end where the file ends");
    return false;
  }
  if (LZF_Position(h) == _declared) return true;
  const U32 want = LZF_Crc(h);
  U32 got = 0;
  if (LZF_ExpectTag(h, SESSION_TAG_CHECK) != 0 || !_ReadU32(h, &got) || LZF_Position(h) != _declared) {
    _SetError("the session file is damaged: unknown bytes after its sections");
    return false;
  }
  if (got != want) {
    _SetError("the session file is damaged: its check sum does not match its content");
    return false;
  }
  return true;
}

// Reads the sections after the header into the session's stores, or, when
// verifying, into stores of its own that are dropped, with no host: the
// live session stays as it is.
static I32 _LoadBody(SYS_FILE_HANDLE h, bool verify) {
  U32 n = 0;
  std::string bytes;
  FIFO_BUFFER own[2] = {_EmptyLike(_Fifo(0)), _EmptyLike(_Fifo(1))};
  struct OWN_RINGS {
    FIFO_BUFFER* rings;
    ~OWN_RINGS() {
      FIFO_Resize(&rings[0], 0);
      FIFO_Resize(&rings[1], 0);
    }
  } ownRings{own};
  auto ring = [&](int which) { return verify ? &own[which] : _Fifo(which); };
  int r = verify ? ITRACE_Verify(h) : ITRACE_Load(h);
  if (r == -1) return -1;
  r = _LoadExecCounters(h, 2, verify);
  if (r == -1) return -1;
  if (r == 0 && _LoadExecCounters(h, 3, verify) == -1) return -1;
  if (FIFO_Load(ring(SESSION_POWER_SAMPLES), h) == -1) return -1;
  r = LZF_ExpectTag(h, SESSION_TAG_DS_SETUP);
  if (r == -1) return -1;
  if (r == 0) {
    U64 unused = 0;
    if (!_ReadU64(h, &unused)) {
      _SetError("failed to read data sampling setup from session file");
      return -1;
    }
    if (!_ReadU32(h, &n)) return -1;
    if (n > SESSION_MAX_SETUP) {
      _SetError("the data sampling setup stored within the session file exceeds the size limit");
      return -1;
    }
    if (n) {
      if (!_ReadBytes(h, n, &bytes)) {
        _SetError("failed to read data sampling setup from session file");
        return -1;
      }
      if (_host && _host->SetDataSamplingSetup) _host->SetDataSamplingSetup(n, bytes.c_str());
    }
  }
  if (FIFO_Load(ring(SESSION_DATA_SAMPLES), h) == -1) return -1;
  if (SESSION_LoadLog(h, SESSION_CONSOLE_LOG) == -1 || SESSION_LoadLog(h, SESSION_TERMINAL_LOG) == -1) return -1;
  if (SESSION_LoadTargetData(h) == -1) return -1;
  return _LoadEnd(h) ? 0 : -1;
}

// Reads the rest of the file without touching the session (a file that
// passes its header and fails later leaves the session as it was); the
// stream is closed. True when every section read well.
static bool _VerifyBody(SYS_FILE_HANDLE h) {
  const SESSION_HOST_CALLBACKS* host = _host;
  _host = nullptr;
  const I32 r = _LoadBody(h, true);
  _host = host;
  const bool ok = r == 0 && LZF_Close(h) >= 0;
  if (r != 0) _CloseFailed(h);
  // The progress counts the load that follows.
  const U64 total = PROGRESS_State.total;
  PROGRESS_State = PROGRESS_STATE();
  PROGRESS_State.total = total;
  return ok;
}

I32 SESSION_Load(const char* path) {
  PROGRESS_State = PROGRESS_STATE();
  _ProgressHost();
  _lastError[0] = 0;
  LZF_LastError = 0;
  _loading = true;
  // The file is opened and its tag and size checked before the host empties
  // the session's stores: a wrong path leaves the live data alone.
  SYS_FILE_HANDLE h = path && *path ? LZF_Open(path, LZF_OPEN_READ) : LZF_NO_HANDLE;
  I32 result = -1;
  bool begun = false;
  if (h == LZF_NO_HANDLE) {
    if (!path || !*path) LZF_LastError = LZF_ERR_OPEN;
    _SetError("failed to open session file");
  } else if (LZF_ExpectTag(h, SESSION_TAG_FILE) == 0) {
    _declared = _DeclaredSize(h);
    PROGRESS_State.total = _declared;
    if (_declared == 0) {
      _SetError("empty session file");
    } else if (!_LoadHeader(h)) {
      // the general error: no snapshot file
    } else if (_VerifyBody(h)) {
      // The whole file read well: now it replaces the session's data.
      h = LZF_Open(path, LZF_OPEN_READ);
      if (h == LZF_NO_HANDLE || LZF_ExpectTag(h, SESSION_TAG_FILE) != 0 ||
          (_declared = _DeclaredSize(h)) == 0 || !_LoadHeader(h)) {
        _SetError("failed to open session file");
      } else {
        begun = true;
        if (_host && _host->OnLoadBegin) _host->OnLoadBegin(0);
        result = _LoadBody(h, false);
      }
    } else {
      h = LZF_NO_HANDLE;  // closed by the check
    }
  }
  if (h != LZF_NO_HANDLE) {
    if (result == 0) result = LZF_Close(h) < 0 ? -1 : 0;
    else _CloseFailed(h);
  }
  if (result != 0) _Finish("failed to load debug snapshot");
  if (begun && _host && _host->OnLoadEnd) _host->OnLoadEnd(result);
  if (result == 0) _Report(100);
  _loading = false;
  _declared = 0;
  return result;
}

I32 SESSION_ReadHeader(const char* path, char* text) {
  _lastError[0] = 0;
  if (!text) return -1;
  text[0] = 0;
  SYS_FILE_HANDLE h = path && *path ? LZF_Open(path, LZF_OPEN_READ) : LZF_NO_HANDLE;
  if (h == LZF_NO_HANDLE) {
    _SetError("failed to open session file");
    return -1;
  }
  const I64 onDisk = QFileInfo(QString::fromUtf8(path)).size();
  U32 n = 0;
  I32 result = -1;
  std::string bytes;
  if (onDisk <= 0) _SetError("empty session file");
  else if (LZF_ExpectTag(h, SESSION_TAG_FILE) == 0 && (_declared = _DeclaredSize(h)) != 0 && _ReadU32(h, &n) &&
           n < SESSION_HEADER_READ_SIZE && _ReadBytes(h, n, &bytes))
    result = 0;
  _declared = 0;
  _CloseFailed(h);
  if (result != 0) return -1;
  U64 kb = (U64)onDisk / 1000;
  if (kb < 1) kb = 1;
  snprintf(text, SESSION_HEADER_READ_SIZE, "%s\nFile size: \t%llu KB", bytes.c_str(), (unsigned long long)kb);
  return 0;
}
