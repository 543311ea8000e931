// cmd_show.cpp: the Show commands: a symbol, address, source location or
// expression brought into view in the source, disassembly, memory, memory
// usage, register and call graph windows, and the symbol a pointer points to.
// A Show command that hands its work to another one calls that slot
// directly, so only the outer command is echoed.
#include <QApplication>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "core/corehost.h"
#include "device/memmap.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "proginfo/srcloc.h"
#include "ui/framework/modelview.h"
#include "ui/mainwindow/cmd_calls.h"
#include "ui/mainwindow/cmd_frame.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/windows/code/dasmwindow.h"

namespace {

enum {
  _MSG_NO_EXPR_LOCATION = 56,
  _MSG_NO_SYMBOL_LOCATION = 57,
  _MSG_NO_DATA_LOCATION = 58,
  _MSG_NOT_A_POINTER = 59,
  _MSG_READ_ERROR = 60,
  _MSG_NULL_POINTER = 61,
  _MSG_NO_SOURCE_INFO = 75,
  _MSG_NO_DEFINITION = 76,
  _MSG_NO_DECLARATION = 77,
  _MSG_NOT_IN_MAP = 85,
};

enum { _TAG_POINTER = 0x0f, _TAG_INLINED = 0x1d };

QString _Hex(U64 v) { return QStringLiteral("0x") + QString::number(v, 16).toUpper(); }

U32 _InstAlign() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  return (info && info->InstAlign) ? info->InstAlign : 2;
}

U32 _DefaultAddrSize() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  return (info && info->AddrSize) ? info->AddrSize : 4;
}

U64 _AlignDown(U64 addr) {
  if (addr == ~0ull) return addr;
  return addr - addr % _InstAlign();
}

// The symbol an expression text yields, 0 when none.
ELF_SYM_HANDLE _ExpressionSymbol(const QString& text) { return EXPR_ExpressionSymbol(text); }

// An address for a text: an expression first, then a location text.
U64 _EvaluateAddress(const QString& text, I32* size) {
  U64 address = ~0ull;
  I32 n = 0;
  if (EXPR_EvaluateAddress(text, address, n) >= 0 && address != ~0ull) {
    if (size) *size = n;
    return address;
  }
  QMutexLocker lock(&ProgramInfoMutex);
  I32 kind = -1;
  const CAddrRange range = ELF_ResolveLocationText(text, &kind);
  if (size) *size = 0;
  return kind < 0 ? ~0ull : range.start;
}

// Selects a location's line in the source window: the symbol's name on the
// line when it occurs there, else from the location's column.
void _SelectOnLine(CMainWindow* mw, CSrcLoc loc, const QString& name) {
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  if (!mw->sourceWindow) return;
  loc.GetDocumentText(true);
  const QString line = s->sourceLineText ? s->sourceLineText(mw->sourceWindow, loc) : QString();
  const int at = name.isEmpty() ? -1 : line.indexOf(name, 0, Qt::CaseSensitive);
  int length = name.size();
  if (at >= 0) {
    loc.column = (U32)at;
  } else if (loc.column != 0) {
    loc.column -= 1;
  } else {
    length = 0;
  }
  if (s->selectSrcLoc) s->selectSrcLoc(mw->sourceWindow, loc, length);
}

}  // namespace

// ---- pointers -------------------------------------------------------------------------

bool CMainWindow::ResolvePointerValue(I32 id, const QString& text, U64* value, ELF_SYM_HANDLE* symbol, U32* size) {
  *value = 0;
  *symbol = 0;
  *size = 0;
  if (text.trimmed().isEmpty()) {
    CMDFRAME_Error(id, _MSG_NOT_A_POINTER);
    return false;
  }
  ELF_SYM_LOC loc{};
  I32 n = 0;
  CSymbol sym;
  if (!EXPR_ResolveLocation(text, loc, n, &sym)) {
    CMDFRAME_Error(id, _MSG_NOT_A_POINTER);
    return false;
  }
  const bool plain = sym.GetName().isEmpty() && sym.type.name.isEmpty();
  if (!plain && sym.typeTag != _TAG_POINTER && !sym.type.IsPointer()) {
    CMDFRAME_Error(id, _MSG_NOT_A_POINTER);
    return false;
  }
  U32 length = n > 0 ? (U32)n : _DefaultAddrSize();
  if (length > 8) length = 8;
  U64 v = 0;
  if (CDeviceDataManager::Instance()->ReadSymData(loc, length, nullptr, &v) != 0) {
    CMDFRAME_Error(id, _MSG_READ_ERROR);
    return false;
  }
  if (v == 0) {
    CMDFRAME_Error(id, _MSG_NULL_POINTER);
    return false;
  }
  ELF_SYM_HANDLES found = ELF_FindSymbolsByAddr(v, true, true, true);
  if (found.isEmpty()) found = ELF_FindSymbolsByAddr(_AlignDown(v), true, true, true);
  *value = v;
  if (!found.isEmpty()) {
    *symbol = found.first();
    *size = (U32)ELF_GetSymSize(*symbol);
  }
  return true;
}

void CMainWindow::OnActionShowPtrValueSrcTriggered() {
  const I32 id = CMD_SHOW_VALUE_SOURCE;
  U64 value = 0;
  ELF_SYM_HANDLE symbol = 0;
  U32 size = 0;
  if (!ResolvePointerValue(id, CMD_GetSingleArg(id), &value, &symbol, &size)) return;
  const QString target = symbol ? ELF_GetSymQualifiedName(symbol, false) : _Hex(value);
  CMD_SetArgsFromVariants(CMD_SHOW_SOURCE, {target});
  OnActionShowSourceTriggered();
}

void CMainWindow::OnActionShowPtrValueDasmTriggered() {
  const I32 id = CMD_SHOW_VALUE_DISASSEMBLY;
  U64 value = 0;
  ELF_SYM_HANDLE symbol = 0;
  U32 size = 0;
  if (!ResolvePointerValue(id, CMD_GetSingleArg(id), &value, &symbol, &size)) return;
  CMD_SetArgsFromVariants(CMD_SHOW_DISASSEMBLY, {_Hex(_AlignDown(value))});
  OnActionShowDisassemblyTriggered();
}

void CMainWindow::OnActionShowPtrValueDataTriggered() {
  const I32 id = CMD_SHOW_VALUE_DATA;
  U64 value = 0;
  ELF_SYM_HANDLE symbol = 0;
  U32 size = 0;
  if (!ResolvePointerValue(id, CMD_GetSingleArg(id), &value, &symbol, &size)) return;
  CMD_SetArgsFromVariants(CMD_SHOW_MEMORY, {_Hex(value), _Hex(size)});
  OnActionShowMemoryTriggered();
}

// ---- data, memory and registers ----------------------------------------------------------

void CMainWindow::OnActionShowDataTriggered() {
  const I32 id = CMD_SHOW_DATA;
  const QStringList args = CMD_GetArgs(id);
  // The location and an optional size; a third argument is refused.
  if (args.size() > 2) return CMDFRAME_Error(id, CMDFRAME_MSG_WRONG_PARAM_COUNT);
  const QString text = args.value(0);
  ELF_SYM_LOC loc{};
  I32 size = 0;
  if (text.isEmpty() || !EXPR_ResolveLocation(text, loc, size, nullptr))
    return CMDFRAME_Error(id, _MSG_NO_DATA_LOCATION, STR_QuoteIfSpaces(text));
  if (size == 0) {
    bool ok = false;
    const I64 n = STR_ParseInteger(args.value(1), 16, &ok);
    size = ok && n > 0 && n < 0x7FFFFFFF ? (I32)n : 0;
  }
  CMD_SetArgsFromVariants(id, {text});
  if (ELFAPI_IsMemoryLocation(loc)) {
    CMD_SetArgsFromVariants(CMD_SHOW_MEMORY, {_Hex(loc.pieces[0].address), size ? _Hex((U64)size) : QString()});
    OnActionShowMemoryTriggered();
    return;
  }
  OnActionShowRegisterTriggered(text);
}

void CMainWindow::OnActionShowRegisterTriggered(QString name) {
  if (name.isEmpty()) return;
  CModelViewWindow* view = qobject_cast<CModelViewWindow*>(registerWindows.value(0));
  if (!view) return;
  const QModelIndex source = view->FindItem(name, Qt::CaseInsensitive);
  const QModelIndex index = view->MapFromSource(source);
  if (!index.isValid()) return;
  ShowDebugWindow(view, false);
  if (view->view) {
    view->view->expand(index);
    view->view->scrollTo(index);
  }
  view->SelectItem(index);
}

void CMainWindow::OnActionShowMemoryTriggered() {
  const I32 id = CMD_SHOW_MEMORY;
  const QStringList args = CMD_GetArgs(id);
  // The location and an optional size; a third argument is refused.
  if (args.size() > 2) return CMDFRAME_Error(id, CMDFRAME_MSG_WRONG_PARAM_COUNT);
  const QString text = args.value(0);
  bool ok = false;
  U64 size = args.value(1).trimmed().toULongLong(&ok, 0);
  if (!ok) size = 0;
  U64 address = ~0ull;
  I32 evaluated = 0;
  if (text.isEmpty() || EXPR_EvaluateAddress(text, address, evaluated) < 0 || address == ~0ull)
    return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(text));
  if (m_CurMemoryWindowIndex < 0 || memoryWindows.isEmpty()) return;
  CWindow* window = memoryWindows.value(m_CurMemoryWindowIndex, memoryWindows.first());
  CMD_SetArgsFromVariants(id, {text});
  ShowDebugWindow(window, false);
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  if (s->showMemory) s->showMemory(window, address, size ? size : (U64)(evaluated > 0 ? evaluated : 0));
}

void CMainWindow::OnActionShowMemoryMapTriggered() {
  const I32 id = CMD_SHOW_MEMORY_MAP;
  const QStringList args = CMD_GetArgs(id);
  // The location and an optional size; a third argument is refused.
  if (args.size() > 2) return CMDFRAME_Error(id, CMDFRAME_MSG_WRONG_PARAM_COUNT);
  const QString text = args.value(0);
  U64 address = ~0ull;
  I32 n = 0;
  if (text.isEmpty() || EXPR_EvaluateAddress(text, address, n) < 0 || address == ~0ull)
    return CMDFRAME_Error(id, _MSG_NO_SYMBOL_LOCATION, text);
  U64 size = n > 0 ? (U64)n : 0;
  if (size == 0) {
    bool ok = false;
    const I64 v = STR_ParseInteger(args.value(1), 16, &ok);
    size = ok && v > 0 ? (U64)v : 0;
  }
  ShowDebugWindow(EnsureWindow(MWK_MEMORY_USAGE), false);
  CMD_SetArgsFromVariants(id, {text});
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  U64 low = 0, high = 0;
  if (!s->memoryUsageExtent || !s->memoryUsageExtent(memoryUsageWindow, &low, &high) || address < low ||
      address > high)
    return CMDFRAME_Error(id, _MSG_NOT_IN_MAP);
  // Eight sizes around the address, saturating at both ends of the space.
  const U64 below = size > ~0ull / 4 ? ~0ull : 4 * size;
  const U64 start = address > below ? address - below : 0;
  U64 span = size > ~0ull / 8 ? ~0ull : 8 * size;
  if (start == 0 && span <= ~0ull - address) span += address;
  if (s->memoryUsageScaleToFit) s->memoryUsageScaleToFit(memoryUsageWindow, start, span);
  for (U32 kind : {(U32)REGION_TYPE_SYMBOL, (U32)REGION_TYPE_SECTION, (U32)REGION_TYPE_SEGMENT}) {
    const I32 index = MEMMAP_FindRegion(kind, 0, address);
    if (index < 0) continue;
    const MEMMAP_REGION* region = nullptr;
    if (MEMMAP_GetRegion(kind, index, &region) == 0 && region && address >= region->Start &&
        s->memoryUsageSelectRegion)
      s->memoryUsageSelectRegion(memoryUsageWindow, region);
    break;
  }
}

// ---- source and disassembly ---------------------------------------------------------------

void CMainWindow::OnActionShowSourceTriggered() {
  const I32 id = CMD_SHOW_SOURCE;
  const QString text = CMD_GetSingleArg(id);
  const CSrcLoc loc = CSrcLoc::Resolve(text, true);
  const ELF_SYM_HANDLE symbol = _ExpressionSymbol(text);
  const QString name = symbol ? ELF_GetSymName(symbol) : QString();
  if (!loc.IsValid()) return CMDFRAME_Error(id, _MSG_NO_SOURCE_INFO, STR_QuoteIfSpaces(text));
  if (!ELF_FileExists(loc.fileNo)) {
    QString m = CMDFRAME_Message(_MSG_FILE_NOT_FOUND);
    if (m.endsWith('.')) m.chop(1);
    CMD_SetError(id, m + QStringLiteral(": ") + ELF_GetFilePath(loc.fileNo));
    return;
  }
  CMD_SetArgsFromVariants(id, {text});
  _SelectOnLine(this, loc, name);
}

namespace {

void _ShowSymbolLine(CMainWindow* mw, I32 id, bool definition) {
  const QString text = CMD_GetSingleArg(id);
  const ELF_SYM_HANDLE symbol = _ExpressionSymbol(text);
  const CSrcLoc loc = symbol ? (definition ? ELF_GetFuncSrcLoc(symbol) : ELF_GetSymDeclSrcLoc(symbol)) : CSrcLoc();
  if (!loc.IsValid())
    return CMDFRAME_Error(id, definition ? _MSG_NO_DEFINITION : _MSG_NO_DECLARATION, STR_QuoteIfSpaces(text));
  CMD_SetArgsFromVariants(id, {text});
  _SelectOnLine(mw, loc, ELF_GetSymName(symbol));
}

}  // namespace

void CMainWindow::OnActionShowDefinitionTriggered() { _ShowSymbolLine(this, CMD_SHOW_DEFINITION, true); }
void CMainWindow::OnActionShowDeclarationTriggered() { _ShowSymbolLine(this, CMD_SHOW_DECLARATION, false); }

void CMainWindow::OnActionShowDisassemblyTriggered() {
  const I32 id = CMD_SHOW_DISASSEMBLY;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString text = CMD_GetSingleArg(id);
  const U64 address = text.isEmpty() ? ~0ull : _EvaluateAddress(text, nullptr);
  if (address == ~0ull) return CMDFRAME_Error(id, _MSG_NO_EXPR_LOCATION, STR_QuoteIfSpaces(text));
  CMD_SetArgsFromVariants(id, {text});
  ShowDebugWindow(EnsureWindow(MWK_DISASSEMBLY), false);
  // Decoding starts an item at the address, so that the alignment keeps it
  // when it is the start of an instruction the program's data hides.
  Core::DataSplitAddr = address;
  if (CDisassemblyWindow* dasm = qobject_cast<CDisassemblyWindow*>(disassemblyWindow)) dasm->ShowLocation(address);
}

void CMainWindow::OnActionShowCallGraphTriggered() {
  const I32 id = CMD_SHOW_CALL_GRAPH;
  if (!CMD_CheckNumArgs(id, -1)) return;
  const QString text = CMD_GetSingleArg(id);
  ELF_SYM_HANDLE function = _ExpressionSymbol(text);
  if (!function) {
    const CSrcLoc loc = CSrcLoc::Resolve(text, false);
    if (loc.IsValid()) {
      QMutexLocker lock(&ProgramInfoMutex);
      static const U32 tags[2] = {_TAG_SUBPROGRAM, _TAG_INLINED};
      const ELF_SYM_HANDLES found = ELF_FilterSymbolsByTag(ELF_GetSymsAtSrcLoc(loc), 2, tags);
      if (!found.isEmpty()) function = found.first();
    }
  }
  if (!function) {
    U64 address = ~0ull;
    {
      QMutexLocker lock(&ProgramInfoMutex);
      I32 kind = -1;
      const CAddrRange range = ELF_ResolveLocationText(text, &kind);
      if (kind >= 0) address = range.start;
    }
    if (address != ~0ull) function = ELF_GetFuncAtAddr(address);
  }
  if (!function) return CMDFRAME_Error(id, _MSG_INVALID_PARAMETER);
  const QString name = ELF_GetSymQualifiedName(function, false);
  CMD_SetArgsFromVariants(id, {text});
  ShowDebugWindow(EnsureWindow(MWK_CALL_GRAPH), false);
  const MWCMD_SERVICES* s = MWCMD_GetServices();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (s->expandCallGraphTo) s->expandCallGraphTo(callGraphWindow, name);
  QApplication::restoreOverrideCursor();
}
