// showcmds.cpp: the Show commands, resolving their text with the program
// information and the expression evaluator and handing the result to the
// windows.
#include "state/showcmds.h"

#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/memmap.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "proginfo/srcloc.h"
#include "state/cmdframe.h"
#include "state/windowcmds.h"

namespace {


// DWARF tag values, compared with a symbol's type tag and used to filter the symbols found at a
// source line.
enum { _TAG_POINTER = 0x0f, _TAG_INLINED = 0x1d, _TAG_SUBPROGRAM = 0x2e };

// The table itself must be set before a command runs. Its entries may be empty, so callers test an
// entry before calling it.
const WINCMD_SERVICES& _S() { return *WINCMD_GetServices(); }

QString _Hex(U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper(); }

// Never returns 0, because _AlignDown divides by the result; 2 stands in while the core gives no
// alignment.
U32 _InstAlign() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  return (info && info->InstAlign) ? info->InstAlign : 2;
}

U32 _DefaultAddrSize() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  return (info && info->AddrSize) ? info->AddrSize : 4;
}

U64 _AlignDown(U64 addr) {
  // ~0 means "no address" throughout these commands and must not be rounded into a value that
  // looks like a real one. Otherwise, with an alignment of 2, 0x8001 becomes 0x8000.
  if (addr == ~0ull) return addr;
  return addr - addr % _InstAlign();
}

// The start of a location text's range; ~0 when the text is none.
U64 _LocationStart(const QString& text) {
  QMutexLocker lock(&ProgramInfoMutex);
  I32 kind = -1;
  const CAddrRange range = ELF_ResolveLocationText(text, &kind);
  return kind < 0 ? ~0ull : range.start;
}

// An address for a text: an expression first, then a location text.
U64 _EvaluateAddress(const QString& text) {
  // The expression comes first, so a text that is valid both ways means the expression. A failed
  // evaluation and a result of ~0 both fall through to the location text.
  U64 address = ~0ull;
  I32 n = 0;
  if (EXPR_EvaluateAddress(text, address, n) >= 0 && address != ~0ull) return address;
  return _LocationStart(text);
}

// Selects a location's line in the source window.
void _SelectOnLine(CSrcLoc loc, const QString& name) {
  QString line;
  if (!_S().sourceLineText || !_S().sourceLineText(loc, &line)) return;
  int length = 0;
  // loc is this function's own copy: its column goes in as the debug information's column and
  // comes back as the zero-based start of the selection, without changing the caller's location.
  STATE_LineSelection(line, name, loc.column, &loc.column, &length);
  if (_S().selectSourceLocation) _S().selectSourceLocation(loc, length);
}

// Show.ValueSource, Show.ValueDisassembly and Show.ValueData: the pointer
// resolved, the value's command given its arguments.
bool _ResolvePointerArg(I32 cmd, U64* value, ELF_SYM_HANDLE* symbol, U32* size) {
  return STATE_ResolvePointerValue(cmd, CMD_GetSingleArg(cmd), value, symbol, size);
}

void _ShowSymbolLine(I32 cmd, bool definition) {
  const QString text = CMD_GetSingleArg(cmd);
  const ELF_SYM_HANDLE symbol = EXPR_ExpressionSymbol(text);
  // Without a symbol the location stays default-constructed and fails the validity test below, so
  // an unknown name and a symbol without line information give the same error.
  const CSrcLoc loc = symbol ? (definition ? ELF_GetFuncSrcLoc(symbol) : ELF_GetSymDeclSrcLoc(symbol)) : CSrcLoc();
  if (!loc.IsValid())
    return CMDFRAME_Error(cmd, definition ? MSG_NO_DEFINITION : MSG_NO_DECLARATION, STR_QuoteIfSpaces(text));
  CMD_SetArgsFromVariants(cmd, {text});
  _SelectOnLine(loc, ELF_GetSymName(symbol));
}

// The function a Show.CallGraph text names: a function's expression, the
// function at a source location, or the function at an address.
ELF_SYM_HANDLE _FunctionOf(const QString& text) {
  if (const ELF_SYM_HANDLE function = EXPR_ExpressionSymbol(text)) return function;
  const CSrcLoc loc = CSrcLoc::Resolve(text, false);
  if (loc.IsValid()) {
    // The lock ends with this block, before _LocationStart below takes the same mutex.
    QMutexLocker lock(&ProgramInfoMutex);
    static const U32 tags[2] = {_TAG_SUBPROGRAM, _TAG_INLINED};
    const ELF_SYM_HANDLES found = ELF_FilterSymbolsByTag(ELF_GetSymsAtSrcLoc(loc), 2, tags);
    if (!found.isEmpty()) return found.first();
  }
  const U64 address = _LocationStart(text);
  return address != ~0ull ? ELF_GetFuncAtAddr(address) : 0;
}

}  // namespace

// Picks what to highlight on a source line. The first occurrence of the name wins: "bar" in "
// foo(bar);" gives at 6, length 3. If the name is not on the line, a one-based column 5 gives at 4
// with the name's length; with no column either, at and length are 0. Since column is passed by
// value, at may point to the variable it came from.
void STATE_LineSelection(const QString& line, const QString& name, U32 column, U32* at, int* length) {
  const int found = name.isEmpty() ? -1 : line.indexOf(name, 0, Qt::CaseSensitive);
  *length = name.size();
  *at = column;
  if (found >= 0)
    *at = (U32)found;
  else if (column != 0)
    *at = column - 1;
  else
    *length = 0;
}

// Centres a view of eight sizes on the address, four of them before it. Address 0x1000 with size
// 0x10 gives start 0xFC0 and span 0x80. A size of 0 gives an empty span at the address, unless the
// address is 0 too.
void STATE_MemoryMapView(U64 address, U64 size, U64* start, U64* span) {
  // Both products saturate at ~0 instead of wrapping, since a wrapped one would give a tiny view
  // for a huge object.
  const U64 below = size > ~0ull / 4 ? ~0ull : 4 * size;
  *start = address > below ? address - below : 0;
  *span = size > ~0ull / 8 ? ~0ull : 8 * size;
  // When the start is cut off at 0, the span grows by the address so that the room after it is not
  // lost: address 0x20 with size 0x10 gives start 0 and span 0xA0. The test skips the addition
  // where it would overflow.
  if (*start == 0 && *span <= ~0ull - address) *span += address;
}

// Reads the pointer that the text names from the target and looks up what it points to. On false
// the error is already set on cmd and the outputs are 0, so callers just return.
bool STATE_ResolvePointerValue(I32 cmd, const QString& text, U64* value, ELF_SYM_HANDLE* symbol, U32* size) {
  *value = 0;
  *symbol = 0;
  *size = 0;
  ELF_SYM_LOC loc{};
  I32 n = 0;
  CSymbol sym;
  if (text.trimmed().isEmpty() || !EXPR_ResolveLocation(text, loc, n, &sym)) {
    CMDFRAME_Error(cmd, MSG_NOT_A_POINTER);
    return false;
  }
  // A location with neither a symbol name nor a type name has no type to contradict its use as a
  // pointer, so it is accepted. Anything named must be a pointer by its tag or its type.
  const bool plain = sym.GetName().isEmpty() && sym.type.name.isEmpty();
  if (!plain && sym.typeTag != _TAG_POINTER && !sym.type.IsPointer()) {
    CMDFRAME_Error(cmd, MSG_NOT_A_POINTER);
    return false;
  }
  // The expression's own size decides how many bytes are read, the core's address size when it has
  // none. The cap of 8 keeps the read within the 64-bit v.
  U32 length = n > 0 ? (U32)n : _DefaultAddrSize();
  if (length > 8) length = 8;
  U64 v = 0;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, length, nullptr, &v) != 0) {
    CMDFRAME_Error(cmd, MSG_READ_ERROR);
    return false;
  }
  if (v == 0) {
    CMDFRAME_Error(cmd, MSG_NULL_POINTER);
    return false;
  }
  ELF_SYM_HANDLES found = ELF_FindSymbolsByAddr(v, true, true, true);
  // A code pointer may carry a flag in its low bit, as Thumb function pointers do: 0x8001 finds
  // nothing, then 0x8000 finds the function. The exact value goes first so that data at odd
  // addresses is still found.
  if (found.isEmpty()) found = ELF_FindSymbolsByAddr(_AlignDown(v), true, true, true);
  *value = v;
  if (!found.isEmpty()) {
    *symbol = found.first();
    *size = (U32)ELF_GetSymSize(*symbol);
  }
  // Success does not promise a symbol: for a pointer to unnamed memory, symbol and size stay 0 and
  // only the value is filled in.
  return true;
}

void STATE_ShowPtrValueSource() {
  U64 value = 0;
  ELF_SYM_HANDLE symbol = 0;
  U32 size = 0;
  if (!_ResolvePointerArg(CMD_SHOW_VALUE_SOURCE, &value, &symbol, &size)) return;
  // Show.Source reads its text from its own command's arguments, so they must be set before the
  // call. Without a symbol the address stands in for the name.
  CMD_SetArgsFromVariants(CMD_SHOW_SOURCE, {symbol ? ELF_GetSymQualifiedName(symbol, false) : _Hex(value)});
  STATE_ShowSource();
}

void STATE_ShowPtrValueDisassembly() {
  U64 value = 0;
  ELF_SYM_HANDLE symbol = 0;
  U32 size = 0;
  if (!_ResolvePointerArg(CMD_SHOW_VALUE_DISASSEMBLY, &value, &symbol, &size)) return;
  // Rounded down so that a flag in the low bit of a code pointer does not start the disassembly
  // inside an instruction.
  CMD_SetArgsFromVariants(CMD_SHOW_DISASSEMBLY, {_Hex(_AlignDown(value))});
  STATE_ShowDisassembly();
}

void STATE_ShowPtrValueData() {
  U64 value = 0;
  ELF_SYM_HANDLE symbol = 0;
  U32 size = 0;
  if (!_ResolvePointerArg(CMD_SHOW_VALUE_DATA, &value, &symbol, &size)) return;
  // An unknown size goes over as "0x0", which Show.Memory treats as no size given.
  CMD_SetArgsFromVariants(CMD_SHOW_MEMORY, {_Hex(value), _Hex(size)});
  STATE_ShowMemory();
}

void STATE_ShowData() {
  const I32 cmd = CMD_SHOW_DATA;
  const QStringList args = CMD_GetArgs(cmd);
  // The location and an optional size; a third argument is refused.
  if (args.size() > 2) return CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
  const QString text = args.value(0);
  ELF_SYM_LOC loc{};
  I32 size = 0;
  if (text.isEmpty() || !EXPR_ResolveLocation(text, loc, size, nullptr))
    return CMDFRAME_Error(cmd, MSG_NO_DATA_LOCATION, STR_QuoteIfSpaces(text));
  // The size argument counts only when the expression has no size of its own. A value that is
  // unreadable, not positive or too large for an I32 becomes 0, meaning unknown.
  if (size == 0) {
    bool ok = false;
    const I64 n = STR_ParseInteger(args.value(1), 16, &ok);
    size = ok && n > 0 && n < 0x7FFFFFFF ? (I32)n : 0;
  }
  CMD_SetArgsFromVariants(cmd, {text});
  if (ELFAPI_IsMemoryLocation(loc)) {
    // An empty second argument makes Show.Memory fall back to the size of the expression. Only the
    // first piece's address is used for a location in several pieces.
    CMD_SetArgsFromVariants(CMD_SHOW_MEMORY, {_Hex(loc.pieces[0].address), size ? _Hex((U64)size) : QString()});
    STATE_ShowMemory();
  } else if (!text.isEmpty() && _S().showRegister) {
    _S().showRegister(text);
  }
}

void STATE_ShowMemory() {
  const I32 cmd = CMD_SHOW_MEMORY;
  const QStringList args = CMD_GetArgs(cmd);
  // The location and an optional size; a third argument is refused.
  if (args.size() > 2) return CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
  const QString text = args.value(0);
  bool ok = false;
  // Base 0 follows the C prefixes: "0x20" is 32 and "010" is 8. Unreadable text counts as no size.
  U64 size = args.value(1).trimmed().toULongLong(&ok, 0);
  if (!ok) size = 0;
  U64 address = ~0ull;
  I32 evaluated = 0;
  if (text.isEmpty() || EXPR_EvaluateAddress(text, address, evaluated) < 0 || address == ~0ull)
    return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(text));
  // Unlike in Show.Data, a size given by the user takes precedence over the expression's.
  if (!size) size = (U64)(evaluated > 0 ? evaluated : 0);
  // The arguments are set only once the window has accepted the address.
  if (_S().showMemory && _S().showMemory(address, size)) CMD_SetArgsFromVariants(cmd, {text});
}

void STATE_ShowMemoryMap() {
  const I32 cmd = CMD_SHOW_MEMORY_MAP;
  const QStringList args = CMD_GetArgs(cmd);
  // The location and an optional size; a third argument is refused.
  if (args.size() > 2) return CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
  const QString text = args.value(0);
  U64 address = ~0ull;
  I32 n = 0;
  if (text.isEmpty() || EXPR_EvaluateAddress(text, address, n) < 0 || address == ~0ull)
    return CMDFRAME_Error(cmd, MSG_NO_SYMBOL_LOCATION, text);
  U64 size = n > 0 ? (U64)n : 0;
  if (size == 0) {
    bool ok = false;
    const I64 v = STR_ParseInteger(args.value(1), 16, &ok);
    size = ok && v > 0 ? (U64)v : 0;
  }
  U64 low = 0, high = 0;
  // The window supplies the address range it covers. Without the service there is no extent, and
  // the command ends with the not-in-map error below.
  const bool extent = _S().showMemoryUsage && _S().showMemoryUsage(&low, &high);
  CMD_SetArgsFromVariants(cmd, {text});
  if (!extent || address < low || address > high) return CMDFRAME_Error(cmd, MSG_NOT_IN_MAP);
  U64 start = 0, span = 0;
  STATE_MemoryMapView(address, size, &start, &span);
  if (_S().memoryUsageScaleToFit) _S().memoryUsageScaleToFit(start, span);
  // The innermost region that holds the address: a symbol's, a section's,
  // a segment's.
  for (U32 kind : {(U32)REGION_TYPE_SYMBOL, (U32)REGION_TYPE_SECTION, (U32)REGION_TYPE_SEGMENT}) {
    const I32 index = MEMMAP_FindRegion(kind, 0, address);
    if (index < 0) continue;
    // The size test below compares the offset into the region rather than its end address, so a
    // region reaching the top of the address space cannot overflow it.
    const MEMMAP_REGION* region = nullptr;
    // The region found is the nearest at or below the address; one that
    // ends before it leaves the choice to the next, wider kind.
    if (MEMMAP_GetRegion(kind, index, &region) != 0 || !region || address < region->Start ||
        address - region->Start >= region->Size)
      continue;
    if (_S().memoryUsageSelectRegion) _S().memoryUsageSelectRegion(region);
    break;
  }
}

void STATE_ShowSource() {
  const I32 cmd = CMD_SHOW_SOURCE;
  const QString text = CMD_GetSingleArg(cmd);
  const CSrcLoc loc = CSrcLoc::Resolve(text, true);
  const ELF_SYM_HANDLE symbol = EXPR_ExpressionSymbol(text);
  // Used only to highlight the name on the line; without a symbol it is empty and the selection
  // has no length.
  const QString name = symbol ? ELF_GetSymName(symbol) : QString();
  if (!loc.IsValid()) return CMDFRAME_Error(cmd, MSG_NO_SOURCE_INFO, STR_QuoteIfSpaces(text));
  // The debug information can name a source file that is not found, so a valid location alone is
  // not enough to show it.
  if (!ELF_FileExists(loc.fileNo)) {
    QString m = CMDFRAME_Message(MSG_FILE_NOT_FOUND);
    // The message's full stop is dropped so that the path can follow after a colon.
    if (m.endsWith('.')) m.chop(1);
    return CMD_SetError(cmd, m + QStringLiteral(": ") + ELF_GetFilePath(loc.fileNo));
  }
  CMD_SetArgsFromVariants(cmd, {text});
  _SelectOnLine(loc, name);
}

void STATE_ShowDefinition() { _ShowSymbolLine(CMD_SHOW_DEFINITION, true); }
void STATE_ShowDeclaration() { _ShowSymbolLine(CMD_SHOW_DECLARATION, false); }

void STATE_ShowDisassembly() {
  const I32 cmd = CMD_SHOW_DISASSEMBLY;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QString text = CMD_GetSingleArg(cmd);
  // Empty text is mapped to ~0 so that it ends in the same error as text that resolves to nothing.
  const U64 address = text.isEmpty() ? ~0ull : _EvaluateAddress(text);
  if (address == ~0ull) return CMDFRAME_Error(cmd, MSG_NO_EXPR_LOCATION, STR_QuoteIfSpaces(text));
  CMD_SetArgsFromVariants(cmd, {text});
  if (_S().showDisassembly) _S().showDisassembly(address);
}

void STATE_ShowCallGraph() {
  const I32 cmd = CMD_SHOW_CALL_GRAPH;
  if (!CMD_CheckNumArgs(cmd, -1)) return;
  const QString text = CMD_GetSingleArg(cmd);
  const ELF_SYM_HANDLE function = _FunctionOf(text);
  if (!function) return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
  // The window gets the resolved function's qualified name, while the command keeps the text as
  // given, which may be a source location or an address.
  const QString name = ELF_GetSymQualifiedName(function, false);
  CMD_SetArgsFromVariants(cmd, {text});
  if (_S().showCallGraph) _S().showCallGraph(name);
}
