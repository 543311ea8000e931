// osplugin.cpp: the native plug-in host and its service table.
#include "plugins/osplugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QMutexLocker>
#include <cstring>
#include <dlfcn.h>

#include "core/corehost.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "elf/parser/elf_model.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "proginfo/proginfo.h"
#include "plugins/rtoswindow.h"
#include "script/vxapi.h"

namespace {

// Room behind the last entry the host knows, zeroed before the library
// fills the table: a library built for a longer table writes there instead
// of into the host's memory, and is refused.
const int kSpareEntries = 64;
// The spare part must follow api directly, since that is where a longer table runs on. The table
// has entries 0 to 10, so a library that writes an entry 11 hits spare[0], and OSPLUGIN_Load finds
// it non-null.
struct _PLUGIN_TABLE {
  OSPLUGIN_PLUGIN_API api;
  void* spare[kSpareEntries];
};

// Reads and writes larger than this are refused as malformed.
const I32 kMaxTransfer = 16 << 20;

// A refused library leaves a record too, with its error text and perhaps its path, but with loaded
// false and handle null. The handle is set at the end of a successful load.
struct _RECORD {
  QString path, name, error;
  I32 version = 0;
  bool loaded = false;
  void* handle = nullptr;  // the loader's handle, kept until unload
};

QMap<int, _RECORD> _records;
_PLUGIN_TABLE _table;
// Keeps OnDebugStart to one call per session, however often OSPLUGIN_CallOnDebugStart is asked.
bool _sessionStarted = false;
int _busy = 0;  // a call into the library is running

void _Log(const QString& text) { LOG_GuiFileOnly(text); }

// One call into the library at a time: events run while a library call
// waits on the target, and a second call from one of them is refused.
struct _Call {
  // Tells the destructor whether this object raised _busy. A refused inner call must leave the
  // count alone: if it lowered 1 to 0, the library would look free while the outer call still
  // runs.
  bool ok;
  explicit _Call(const char* what) : ok(_busy == 0) {
    if (ok) ++_busy;
    else _Log(QStringLiteral("Native plugin call refused while another one runs: ") + QLatin1String(what));
  }
  ~_Call() {
    if (ok) --_busy;
  }
};

// Count is set beforehand, so a library that leaves the field alone passes the check in
// OSPLUGIN_Load and one that writes another number is refused. The zeroed entries make the hook
// wrappers treat the functions as lacking.
void _ClearTable() {
  memset(&_table, 0, sizeof _table);
  _table.api.Count = OSPLUGIN_PLUGIN_ENTRIES;
}

const OSPLUGIN_PLUGIN_API& _Api() { return _table.api; }

// ---- the host table -----------------------------------------------------------------------------

CRTOSWindow* _ListView(uint32_t handle, bool log) {
  CRTOSWindow* w = CRTOSWindow::s_instance;
  // A handle is the hash of the window's name, not a pointer. It is compared anew on each call, so
  // a handle kept by the library after the window has gone gives null here.
  if (w && w->GetNameHash() == handle) return w;
  if (log) _Log(QStringLiteral("Could not determine parent window of listview"));
  return nullptr;
}

// With a member, address receives the member's byte offset within the structure; without one, the
// symbol's own address. Both outputs are zeroed first, so a failure never leaves old values in
// them. A symbol that is not found gives -1 when a member was asked for, but 0 with address and
// size 0 when none was.
int32_t _GetSymInfo(const char* symbol, const char* member, int32_t* address, uint32_t* size) {
  if (address) *address = 0;
  if (size) *size = 0;
  if (!symbol) return -1;
  const QString sym = QString::fromUtf8(symbol);
  const QString mem = member ? QString::fromUtf8(member) : QString();
  _Log(QStringLiteral("GetSymInfo ") + sym + QLatin1Char('.') + mem);
  // Held until the function returns, because the symbol handles and the debug entry are in use up
  // to the last size query.
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLES found = ELF_FindSymbolsByName(sym, true, false, true, true, true);
  ELF_SYM_HANDLE h = found.isEmpty() ? 0 : found.first();
  if (h && member) {
    // A structure type found by its own name is its own underlying type.
    const ELF_SYM_HANDLE t = ELFAPI_GetSymResolvedType(h, false);
    // Uses the resolved type if there is one, else the symbol itself if it has members. Anything
    // else becomes 0 and ends as "member not found".
    h = t ? t : ELFAPI_GetSymMemberCount(h) ? h : 0;
  } else if (h && ELF_GetSymAddr(h) == (U64)-1) {
    // A symbol without an address is looked up a second time with other search options. If that
    // finds nothing, the first handle stays, so its size is still reported, with address 0.
    const ELF_SYM_HANDLES elf = ELF_FindSymbolsByName(sym, false, false, false, true, true);
    if (!elf.isEmpty()) h = elf.first();
  }
  _Log(QStringLiteral("plugin call to DEBUGGER_GetSymInfo: symbol %1 %2").arg(sym, h ? "found" : "not found"));
  U64 addr = 0, bytes = 0;
  if (member) {
    const ELF_SYM_HANDLE m = h ? ELFAPI_FindMemberByName(h, member, 0, nullptr, 0) : 0;
    if (!m) {
      _Log(QStringLiteral("plugin call to DEBUGGER_GetSymInfo: member %1 of symbol %2 not found").arg(mem, sym));
      return -1;
    }
    I64 offset = 0;
    if (DwarfDie* d = ELFAPI_HandleDie(m, nullptr)) {
      U8 has = 0;
      offset = ELFAPI_GetDieAttrValue(d, DW_AT_data_member_location, &has);
      // DWARF may leave the location out for a member at the start, as in a union, so a missing
      // attribute counts as offset 0. An offset of -1 is different: it could not be worked out and
      // is refused below.
      if (!has) offset = 0;
    }
    if (offset == -1) {
      LOG_GuiWarning(QStringLiteral("plugin call to DEBUGGER_GetSymInfo: byte offset of member %1 could not be determined").arg(mem));
      return -1;
    }
    addr = (U64)offset;
    bytes = ELF_GetSymSize(m);
  } else if (h) {
    addr = ELF_GetSymAddr(h);
    if (addr == (U64)-1) addr = 0;
    bytes = ELF_GetSymSize(h);
  }
  // Just the low 32 bits are handed over. An address such as 0x80000010 arrives as a negative
  // number with the same bits, so the library has to read it as unsigned.
  if (address) *address = (int32_t)addr;
  if (size) *size = (uint32_t)bytes;
  _Log(QStringLiteral("plugin call to DEBUGGER_GetSymInfo returns %1 bytes @ 0x%2").arg(bytes).arg(addr, 0, 16));
  return 0;
}

int32_t _ReadMem(uint32_t address, int32_t count, void* buffer) {
  if (!buffer || count <= 0 || count > kMaxTransfer) return -1;
  _Log(QStringLiteral("ReadMem %1 bytes @ 0x%2").arg(count).arg(address, 8, 16, QLatin1Char('0')));
  // The address is unsigned, so widening it to 64 bits does not extend a sign: 0x80000000 stays
  // 0x80000000. The result code goes back to the library unchanged.
  const int rc = VXAPI::ReadTargetMemory((I64)address, (U32)count, buffer, true);
  _Log(QStringLiteral("ReadMem returns %1").arg(rc));
  return rc;
}

// There is one list view, at index 0. Another index, or no window, gives 0.
uint32_t _GetListView(int32_t index) {
  CRTOSWindow* w = CRTOSWindow::s_instance;
  return index == 0 && w ? w->GetNameHash() : 0;
}

// Returns -5 for unusable arguments, otherwise the expression's own result code. The buffer is
// written when evaluation succeeds with a valid result; in other cases it keeps what the library
// had in it.
int32_t _GetVar(const char* expression, void* buffer, int32_t size) {
  const QString text = expression ? QString::fromUtf8(expression) : QString();
  _Log(QStringLiteral("Plugin call to DEBUGGER_GetVar %1 bytes from ").arg(size) + text);
  if (!buffer || !expression || size <= 0 || size > kMaxTransfer) return -5;
  CExpression e(text);
  // The constructor has already parsed the text, so a syntax error shows here, before anything is
  // evaluated.
  if (e.resultCode < 0) {
    LOG_GuiWarning(QStringLiteral("Plugin call to DEBUGGER_GetVar: invalid expression ") + text);
    return e.resultCode;
  }
  const int rc = e.Evaluate(CSrcLoc());
  CSymbol& r = e.GetResult();
  if (rc >= 0 && r.IsValid()) {
    // Zeroed because the value may be shorter than the buffer: the two bytes 34 12 in a buffer of
    // 4 become 34 12 00 00. A longer value is cut to its first size bytes.
    memset(buffer, 0, (size_t)size);
    // Bytes already held by the result are preferred, first value and then constValue; ReadValue
    // is called when both are empty.
    QByteArray bytes = r.value.isEmpty() ? r.constValue : r.value;
    if (bytes.isEmpty()) bytes = r.ReadValue();
    memcpy(buffer, bytes.constData(), (size_t)qMin<qsizetype>(bytes.size(), size));
  }
  _Log(QStringLiteral("Plugin call to DEBUGGER_GetVar returns %1").arg(rc));
  return rc;
}

// The list-view services share one pattern: check the handle, return -1 if it is not the window's,
// then act. Edits go to the window as named commands with unused arguments left empty, except for
// clearing, which calls the window directly. This is the one service that logs a wrong handle.
int32_t _AddColumn(uint32_t h, const char* header) {
  CRTOSWindow* w = _ListView(h, true);
  if (!w || !header) return -1;
  w->ExecCommand(QStringLiteral("AddColumn"), QString::fromUtf8(header), {}, {});
  return 0;
}
int32_t _AddRow(uint32_t h) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  w->ExecCommand(QStringLiteral("AddRow"), {}, {}, {});
  return 0;
}
int32_t _Clear(uint32_t h) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  w->Clear();
  return 0;
}
int32_t _RemoveColumn(uint32_t h, int32_t column) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  w->ExecCommand(QStringLiteral("RemoveColumn"), column, {}, {});
  return 0;
}
int32_t _RemoveRow(uint32_t h, int32_t row) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  w->ExecCommand(QStringLiteral("RemoveRow"), row, {}, {});
  return 0;
}
// Size counts bytes of UTF-8 including the closing zero: "Running" with size 4 gives "Run", and
// size 1 gives an empty string. A shortened text still returns 0.
int32_t _GetValue(uint32_t h, int32_t row, int32_t column, char* buffer, int32_t size) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  if (!buffer || size <= 0) return -1;
  const QByteArray text = w->GetValue(row, column).toUtf8();
  const int n = qMin<int>(text.size(), size - 1);
  memcpy(buffer, text.constData(), (size_t)n);
  buffer[n] = 0;
  return 0;
}
int32_t _GetColumnCount(uint32_t h) {
  CRTOSWindow* w = _ListView(h, false);
  return w ? w->GetColumnCount() : -1;
}
// A null header gives -1, the same answer as a wrong handle.
int32_t _GetColumnIndex(uint32_t h, const char* header) {
  CRTOSWindow* w = _ListView(h, false);
  return w && header ? w->GetColumnIndex(QString::fromUtf8(header)) : -1;
}
int32_t _GetRowCount(uint32_t h) {
  CRTOSWindow* w = _ListView(h, false);
  return w ? w->GetRowCount() : -1;
}
int32_t _SetValue(uint32_t h, int32_t row, int32_t column, const char* text) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w || !text) return -1;
  w->ExecCommand(QStringLiteral("SetValue"), row, column, QString::fromUtf8(text));
  return 0;
}
int32_t _SetIcon(uint32_t h, int32_t row, int32_t column, const char* icon) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w || !icon) return -1;
  w->ExecCommand(QStringLiteral("SetIcon"), row, column, QString::fromUtf8(icon));
  return 0;
}
int32_t _SetColumnWidth(uint32_t h, int32_t column, int32_t width) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  w->ExecCommand(QStringLiteral("SetColumnWidth"), column, width, {});
  return 0;
}
int32_t _SetSelectedRow(uint32_t h, int32_t row) {
  CRTOSWindow* w = _ListView(h, false);
  if (!w) return -1;
  w->ExecCommand(QStringLiteral("SetSelectedRow"), row, {}, {});
  return 0;
}

// The initialisers go by position and must follow the field order of OSPLUGIN_HOST_API; the 0
// fills Pad. Neighbours such as _RemoveColumn and _RemoveRow have the same signature, so swapping
// them would compile without complaint. The table is static because the library receives a pointer
// to it and may keep it.
const OSPLUGIN_HOST_API _hostApi = {
    OSPLUGIN_HOST_ENTRIES, 0,   _GetSymInfo, _ReadMem,        _GetListView,    _GetVar,
    _AddColumn,            _AddRow, _Clear,     _RemoveColumn, _RemoveRow,      _GetValue,
    _GetColumnCount,       _GetColumnIndex,     _GetRowCount,  _SetValue,       _SetIcon,
    _SetColumnWidth,       _SetSelectedRow,
};

// The record keeps the error text; the log names the library and why.
bool _Refuse(const char* error, const QString& path, const QString& detail) {
  // Creates the record if there is none, so OSPLUGIN_GetError has a text even when nothing was
  // ever loaded. The text stays until a load succeeds or the record is taken out by an unload.
  _records[OSPLUGIN_KIND_OS].error = QString::fromLatin1(error);
  LOG_GuiWarning(QString::fromLatin1(error));
  LOG_GuiWarning(path + QStringLiteral(": ") + detail);
  return false;
}

void _Close(void* handle) {
  if (handle) dlclose(handle);
}

}  // namespace

const OSPLUGIN_HOST_API* OSPLUGIN_HostApi() { return &_hostApi; }

// Order matters here: the previous library goes first, then the path, the exports, the name and
// the function table are checked in turn. Any refusal closes the new handle itself, because the
// record does not hold it yet. _Refuse returns false, which becomes the 0 of a failed load.
int OSPLUGIN_Load(const QString& given) {
  _Log(QStringLiteral("Unloading previous plugin"));
  // A path without a handle is left by a library that was opened but then refused. Unloading takes
  // that record out, so its name and version do not show up under the next library.
  if (!_records.value(OSPLUGIN_KIND_OS).path.isEmpty() || _records.value(OSPLUGIN_KIND_OS).handle)
    OSPLUGIN_Unload(OSPLUGIN_KIND_OS);
  _Log(QStringLiteral("Loading plugin from ") + given);
  // Only the file named: relative to the project's folders, an existing
  // regular file, opened by its absolute path so that the loader searches
  // nowhere.
  QString path = given;
  if (QFileInfo(path).isRelative()) path = CFileFinder::Instance()->ResolvePath(path, false);
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile())
    return _Refuse("Plugin libary was not found or could not be loaded", path, QStringLiteral("no such file"));
  path = info.absoluteFilePath();
  // RTLD_NOW resolves the library's symbols at once, so an undefined one fails the load here and
  // not during a later hook call. RTLD_LOCAL keeps its symbols from being used to resolve
  // libraries loaded afterwards.
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror reports the most recent failure and may return null, so it is read before any other
    // loader call and tested before use.
    const char* why = dlerror();
    return _Refuse("Plugin libary was not found or could not be loaded", path, QString::fromLocal8Bit(why ? why : ""));
  }
  auto getName = reinterpret_cast<OSPLUGIN_GET_NAME>(dlsym(handle, "PLUGIN_GetName"));
  auto getVersion = reinterpret_cast<OSPLUGIN_GET_VERSION>(dlsym(handle, "PLUGIN_GetVersion"));
  auto setApi = reinterpret_cast<OSPLUGIN_SET_API>(dlsym(handle, "PLUGIN_SetAPI"));
  auto getApi = reinterpret_cast<OSPLUGIN_GET_API>(dlsym(handle, "PLUGIN_GetAPI"));
  // All four exports are required. The missing ones are collected so that the log names them
  // together.
  if (!getName || !getVersion || !setApi || !getApi) {
    QStringList missing;
    if (!getName) missing << QStringLiteral("PLUGIN_GetName");
    if (!getVersion) missing << QStringLiteral("PLUGIN_GetVersion");
    if (!setApi) missing << QStringLiteral("PLUGIN_SetAPI");
    if (!getApi) missing << QStringLiteral("PLUGIN_GetAPI");
    _Close(handle);
    return _Refuse("Plugin does not provide all required functions", path,
                   QStringLiteral("missing exports: ") + missing.join(QStringLiteral(", ")));
  }
  _RECORD& r = _records[OSPLUGIN_KIND_OS];
  r.path = path;
  // The buffer is one byte longer than the size told to the library. A name that fills all 500
  // bytes without a closing zero is still ended by name[500].
  char name[OSPLUGIN_NAME_SIZE + 1] = {};
  if (getName(name, OSPLUGIN_NAME_SIZE) != 0) {
    r.name.clear();
    _Close(handle);
    return _Refuse("Plugin does not provide a valid name", path, QStringLiteral("PLUGIN_GetName gave none"));
  }
  name[OSPLUGIN_NAME_SIZE] = 0;
  r.name = QString::fromUtf8(name);
  int32_t version = 0;
  // A library that cannot tell its version is accepted with version 0.
  r.version = getVersion(&version) == 0 ? version : 0;
  // Handed over before PLUGIN_GetAPI, so the library already has the host's services when it is
  // asked for its functions.
  setApi(&_hostApi);
  _ClearTable();
  // The library writes straight into the host's table, which is why it is cleared just before. A
  // negative result is a refusal; 0 and positive results are accepted if the other two checks
  // pass.
  const int32_t rc = getApi(&_table.api, OSPLUGIN_PLUGIN_ENTRIES);
  bool overrun = false;
  for (void* p : _table.spare) overrun = overrun || p != nullptr;
  if (rc < 0 || overrun || _table.api.Count != OSPLUGIN_PLUGIN_ENTRIES) {
    // Cleared before the library is closed, so that no entry points into code that is no longer
    // mapped.
    _ClearTable();
    _Close(handle);
    return _Refuse("Plugin does not provide required API structure", path,
                   overrun ? QStringLiteral("the plugin wrote past its function table")
                           : QStringLiteral("PLUGIN_GetAPI returned %1").arg(rc));
  }
  // From here on the record owns the handle, and OSPLUGIN_Unload is what closes it.
  r.handle = handle;
  r.loaded = true;
  r.error.clear();
  return 1;
}

bool OSPLUGIN_Unload(int kind) {
  // A library call still running (events run during its target waits)
  // returns first.
  while (_busy) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  // The function pointers go before dlclose, for they point into the library.
  if (kind == OSPLUGIN_KIND_OS) _ClearTable();
  // Taking an absent record gives an empty one, whose null handle skips dlclose. The result is
  // then false, as it is for the record of a refused library.
  const _RECORD r = _records.take(kind);
  const bool unloaded = r.handle && dlclose(r.handle) == 0;
  _Log(QStringLiteral("Plugin unloaded."));
  return unloaded;
}

// Also forgets the session, which OSPLUGIN_Unload alone does not, so the next
// OSPLUGIN_CallOnDebugStart runs the hook again.
int OSPLUGIN_UnloadAll() {
  OSPLUGIN_Unload(OSPLUGIN_KIND_OS);
  _records.clear();
  _sessionStarted = false;
  return 1;
}

// The lookups use value(), which returns an empty record for an unknown kind and adds nothing to
// the map: false, empty text or version 0.
bool OSPLUGIN_IsLoaded() { return _records.value(OSPLUGIN_KIND_OS).loaded; }
QString OSPLUGIN_GetError(int kind) { return _records.value(kind).error; }
QString OSPLUGIN_GetName(int kind) { return _records.value(kind).name; }
QString OSPLUGIN_GetPath(int kind) { return _records.value(kind).path; }
int OSPLUGIN_GetVersion(int kind) { return _records.value(kind).version; }

bool OSPLUGIN_HasOnInit() { return OSPLUGIN_IsLoaded() && _Api().OnInit; }
int OSPLUGIN_CallOnInit() {
  if (!OSPLUGIN_HasOnInit()) return -1;
  _Call call("OnInit");
  return call.ok ? _Api().OnInit() : -1;
}

int OSPLUGIN_CallOnDebugStart() {
  if (_sessionStarted) return 0;
  // Set before the hook runs, so a request that arrives while it waits on the target returns 0 at
  // the test above. It is set even when there is no library or hook; one loaded later in the
  // session gets no OnDebugStart until the flag is cleared.
  _sessionStarted = true;
  if (!OSPLUGIN_IsLoaded() || !_Api().OnDebugStart) return -1;
  _Call call("OnDebugStart");
  const int rc = call.ok ? _Api().OnDebugStart() : -1;
  _Log(QStringLiteral("OnDebugStart returns %1").arg(rc));
  return rc;
}

int OSPLUGIN_CallOnDebugEnd() {
  // Cleared before the checks, so a session ends even without a library and the next one can
  // start.
  _sessionStarted = false;
  if (!OSPLUGIN_IsLoaded() || !_Api().OnDebugEnd) return -1;
  _Call call("OnDebugEnd");
  const int rc = call.ok ? _Api().OnDebugEnd() : -1;
  _Log(QStringLiteral("OnDebugEnd returns %1").arg(rc));
  return rc;
}

void OSPLUGIN_ClearSessionStarted() { _sessionStarted = false; }

bool OSPLUGIN_HasOnUpdate() { return OSPLUGIN_IsLoaded() && _Api().OnUpdate; }

int OSPLUGIN_CallOnUpdate(int userData) {
  if (!OSPLUGIN_HasOnUpdate()) return -1;
  _Call call("OnUpdate");
  return call.ok ? _Api().OnUpdate(userData) : -1;
}

// The library fills the core's shared register set in place, so the caller reads the registers
// from there and takes just success or failure from the return value.
int OSPLUGIN_GetTaskRegs(U32 taskId) {
  if (!OSPLUGIN_IsLoaded() || !COREHOST_IsPluginInitialized()) return -1;
  const COREHOST_REG_ARRAYS* a = COREHOST_GetRegArrays();
  if (!a) return -1;
  CRTOSWindow* w = CRTOSWindow::s_instance;
  const QStringList names = w ? w->GetCoreRegNames() : QStringList();
  FRAME_REG_SET* set = const_cast<FRAME_REG_SET*>(&a->CpuRegs);
  // The library may fill no more registers than the set has room for: 20 names with a RegCount of
  // 17 give a count of 17.
  const int count = qMin<int>(names.size(), (int)set->RegCount);
  memset(set->Values, 0, (size_t)set->RegCount * set->ValueWidth);
  // State 3 means not read. A register the library passes over keeps it and is not mistaken for a
  // valid 0.
  memset(set->States, 3, set->RegCount);
  memset(set->UnwindRules, 0, sizeof(CORE_LOC) * set->RegCount);
  char coreText[64] = {};
  const QByteArray joined = names.join(QLatin1Char(',')).toUtf8();
  _Call call("GetTaskRegs");
  if (!call.ok) return -1;
  int rc = -1;
  // GetTaskRegsV2 is tried first; GetTaskRegs is the fallback when it is lacking or does not
  // answer 0. With neither present, rc keeps its -1 and the call fails.
  if (_Api().GetTaskRegsV2) {
    rc = _Api().GetTaskRegsV2(taskId, coreText, reinterpret_cast<uint64_t*>(set->Values), set->States,
                              joined.constData(), count);
    _Log(QStringLiteral("GetTaskRegsV2 returns %1").arg(rc));
  }
  if (rc != 0 && _Api().GetTaskRegs) {
    rc = _Api().GetTaskRegs(taskId, coreText, reinterpret_cast<uint64_t*>(set->Values), set->States,
                            joined.constData(), count);
    _Log(QStringLiteral("GetTaskRegs returns %1").arg(rc));
  }
  if (rc != 0) return -1;
  // A success that left the PC unread (the library knows none of the names
  // in the core's list, or not the PC's) gives no frame to show: the CPU's
  // context stays.
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  // State 0 means valid, so a PC still at 3 ends here even though the library reported success.
  // Without static core information, or with a PCIndex outside the set, the check is skipped.
  if (info && info->PCIndex < set->RegCount && set->States[info->PCIndex] != 0) {
    _Log(QStringLiteral("GetTaskRegs handed over no PC"));
    return -1;
  }
  return 0;
}

int OSPLUGIN_GetContextSwitchAddrs(QList<U64>* addrs) {
  // Emptied first, so that a failure leaves no addresses of an earlier call in the caller's list.
  addrs->clear();
  if (!OSPLUGIN_IsLoaded() || !_Api().pfGetContextSwitchInfo) return -1;
  _Call call("pfGetContextSwitchInfo");
  if (!call.ok) return -1;
  OSPLUGIN_SWITCH_INFO info;
  // Zeroed so that a library which returns 0 without filling the block yields Count 0 and an empty
  // list.
  memset(&info, 0, sizeof info);
  const int rc = _Api().pfGetContextSwitchInfo(&info);
  _Log(QStringLiteral("pfGetContextSwitchInfo returns %1").arg(rc));
  if (rc != 0) return -1;
  // Count comes from the library and may exceed the array: a Count of 300 gives the 256 addresses
  // the block can hold. The 32-bit addresses are widened to U64 without a sign.
  for (U32 i = 0; i < info.Count && i < OSPLUGIN_MAX_SWITCH_ADDRS; i++) addrs->append(info.Addrs[i]);
  return 0;
}
