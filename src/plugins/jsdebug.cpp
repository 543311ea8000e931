// jsdebug.cpp: the Debug and TargetInterface script objects.
#include "plugins/jsdebug.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>
#include <new>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/coremodule.h"
#include "elf/parser/elf_query.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"
#include "plugins/jsdasm.h"
#include "plugins/jsmanager.h"
#include "proginfo/proginfo.h"
#include "script/vxapi.h"

namespace {

// Script calls into the Debug and TargetInterface objects are carried out here. Install publishes
// each object as a global and binds its functions to these ids, and Call switches on the id and
// writes the method's result over args[0]. Methods check their own arguments, report a wrong one
// against the calling script and still return a value. The two ranges, from 2000 and from 3000,
// keep the ids of the two objects apart.
enum {
  DBG_EVALUATE = 2000, DBG_GETFUNCTION, DBG_GETSYMBOL, DBG_ENABLEOVERRIDEINST,
  TI_PEEKWORD = 3000, TI_POKEWORD, TI_PEEKBYTES, TI_FINDBYTE, TI_FINDNOTBYTE, TI_MESSAGE, TI_GETREGISTER,
  TI_SETREGISTER
};

struct _DBG_METHOD {
  const char* name;
  const char* fullName;
  // Only handed to DefineFunction. The methods test argc themselves, so findByte, listed with 0,
  // still insists on three arguments.
  int argCount;
  int id;
};
const _DBG_METHOD kDebugMethods[] = {
    {"evaluate", "Debug.prototype.evaluate", 1, DBG_EVALUATE},
    {"getfunction", "Debug.prototype.getfunction", 1, DBG_GETFUNCTION},
    {"getSymbol", "Debug.prototype.getSymbol", 1, DBG_GETSYMBOL},
    {"enableOverrideInst", "Debug.prototype.enableOverrideInst", 1, DBG_ENABLEOVERRIDEINST},
};
const _DBG_METHOD kTargetMethods[] = {
    {"peekWord", "TargetInterface.prototype.peekWord", 0, TI_PEEKWORD},
    {"pokeWord", "TargetInterface.prototype.pokeWord", 0, TI_POKEWORD},
    {"peekBytes", "TargetInterface.prototype.peekBytes", 0, TI_PEEKBYTES},
    {"findByte", "TargetInterface.prototype.findByte", 0, TI_FINDBYTE},
    {"findNotByte", "TargetInterface.prototype.findNotByte", 0, TI_FINDNOTBYTE},
    {"message", "TargetInterface.prototype.message", 0, TI_MESSAGE},
    {"getRegister", "TargetInterface.prototype.getRegister", 0, TI_GETREGISTER},
    {"setRegister", "TargetInterface.prototype.setRegister", 0, TI_SETREGISTER},
};

// DWARF tags of the kinds a value is built from.
enum {
  DBG_TAG_ARRAY = 0x01, DBG_TAG_CLASS = 0x02, DBG_TAG_ENUM = 0x04, DBG_TAG_LABEL = 0x0a,
  DBG_TAG_POINTER = 0x0f, DBG_TAG_REFERENCE = 0x10, DBG_TAG_STRUCT = 0x13, DBG_TAG_UNION = 0x17,
  DBG_TAG_BASE = 0x24
};

// Levels of nesting BuildJavaScriptObjectRec goes down. An object met at depth 100 is still
// created and stored, but its members are not built.
const int kMaxDepth = 100;
// The largest positive int. Memory reads give their byte count as an int, so a longer request
// could not be answered, and up to this limit the cast of the count to U32 loses nothing.
const U64 kMaxCount = 0x7FFFFFFF;

// The context is what leads the manager to the plug-in, and so to the file name and line put
// before the message.
void _DbgReport(ESContext* cx, const QString& message) {
  CJavaScriptManager::Instance()->ReportScriptError(cx, message);
}

QString _DbgBadType(int position, const ESValue& v) {
  return QStringLiteral("function argument %1 has invalid type ").arg(position) + CJavaScriptClass::TypeName(v);
}

QString _DbgBadCount(I32 argc) { return QStringLiteral("Invalid number of function arguments: %1").arg(argc); }

U32 _TypeTag(const CSymbol& s) { return s.typeTag ? s.typeTag : s.type.GetTag(); }

// A single-level pointer to plain char.
bool _IsCharPointer(const CSymbol& s) {
  // The list must be exactly one "*", so char** does not match, and neither does a pointer to
  // TB_UCHAR. Those come out as addresses instead of text.
  return s.type.declarators == QStringList{QStringLiteral("*")} && s.type.baseType == TB_CHAR;
}

void _SetLength(ESContext* cx, ESObject* o, U32 n) {
  o->esClass->Put(cx, o, cx->Intern(QStringLiteral("length")), ES_Number(n));
}

// The access width of a word at an address: the program's address width
// when it is 1, 2 or 8 bytes, else 4.
U8 _WordWidth(U64 address) {
  const U32 w = Core::GetAddrSize(address);
  return (w == 1 || w == 2 || w == 8) ? (U8)w : (U8)4;
}

// The count is compared first, so the loop reads no slot beyond those the script passed.
bool _AllNumbers(I32 argc, const ESValue* args, I32 wanted) {
  if (argc != wanted) return false;
  for (I32 i = 0; i < argc; i++)
    if (args[i].kind != ESV_NUMBER) return false;
  return true;
}

// Requests of the device thread (a disassembly plug-in asked while it
// steps) cannot wait for device jobs: the methods that need one fail at once.
bool _OffGuiThread() {
  // Without an application object there is no GUI thread to compare with, and the answer is false.
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() != app->thread();
}

}  // namespace

// ---- Debug ----------------------------------------------------------------------------------

ESObject* CJavaScriptDebugClass::Install(ESContext* cx) {
  ESObject* o = cx->NewPlainObject();
  cx->globalClass->Put(cx, cx->global, cx->Intern(QStringLiteral("Debug")), ES_Object(o));
  for (const _DBG_METHOD& m : kDebugMethods) cx->DefineFunction(o, m.name, m.fullName, m.argCount, m.id, this);
  return o;
}

// args[0] is both the first argument and the place of the result, so a method must be done with
// its arguments before the assignment here overwrites them.
void CJavaScriptDebugClass::Call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  const QString name = fn->value.kind == ESV_ATOM ? fn->value.atom->text : QString();
  if (!cx || !args) {
    CJavaScriptManager::Instance()->ReportError(QString(), QStringLiteral("script file not loaded"));
    return;
  }
  // Only these two are turned away on the device thread. getSymbol and enableOverrideInst go on to
  // the switch there too.
  if (_OffGuiThread() && (fn->nativeId == DBG_EVALUATE || fn->nativeId == DBG_GETFUNCTION)) {
    args[0] = ES_Undefined();
    return;
  }
  switch (fn->nativeId) {
    case DBG_EVALUATE: args[0] = Evaluate(cx, argc, args); break;
    case DBG_GETFUNCTION: args[0] = GetFunction(cx, argc, args); break;
    case DBG_GETSYMBOL: args[0] = GetSymbol(cx, argc, args); break;
    case DBG_ENABLEOVERRIDEINST: {
      // Patterns belong to the table of a disassembly plug-in, so other plug-in types get a
      // report, and args[0] keeps what the script passed.
      if (m_pluginType != PLUGINCMD_SCRIPT_DASM) {
        _DbgReport(cx, QStringLiteral("Illegal function invoked: ") + name);
        return;
      }
      // AddOverride is static and works on a plug-in, which is found here through the context the
      // call runs in.
      CJavaScript* p = CJavaScriptManager::Instance()->FindByContext(cx);
      args[0] = ES_Number(CJavaScriptDasmClass::AddOverride(p, argc, args));
      break;
    }
    default: _DbgReport(cx, QStringLiteral("Function not implemented ") + name); break;
  }
}

ESValue CJavaScriptDebugClass::Evaluate(ESContext* cx, I32 argc, ESValue* args) {
  if (argc > 1) {
    _DbgReport(cx, QStringLiteral("invalid number of function argument(s)"));
    return ES_Undefined();
  }
  // A call without arguments evaluates the text "undefined", which is how a script converts a
  // missing argument to a string.
  const QString text = argc >= 1 ? cx->ToString(args[0], 10) : QStringLiteral("undefined");
  CExpression expression(text);
  expression.Evaluate(CSrcLoc());
  CSymbol result = expression.GetResult();
  // No parent and depth 0: the value is returned, not stored, and a char pointer at this level is
  // read as text. An undefined result goes to the log file only and raises no script error.
  ESValue v = BuildJavaScriptObjectRec(cx, nullptr, result, 0, 0);
  if (v.kind == ESV_UNDEFINED) LOG_GuiFileOnly(QStringLiteral("could not evaluate expression: ") + STR_QuoteString(text));
  return v;
}

ESValue CJavaScriptDebugClass::BuildJavaScriptObjectRec(ESContext* cx, ESObject* parent, CSymbol& symbol, U32 index,
                                                        int depth) {
  // Aggregates become objects whose children are built by recursion, and other kinds become single
  // values. Pointers are given as values and not followed, so a linked list ends at its first
  // node's next address.
  const U32 tag = _TypeTag(symbol);
  ESValue v = ES_Undefined();
  ESObject* o = nullptr;
  U32 n = 0;
  switch (tag) {
    case DBG_TAG_STRUCT:
    case DBG_TAG_CLASS:
    case DBG_TAG_UNION:
      o = cx->NewPlainObject();
      // The address is kept as the object's own value, apart from the properties that hold the
      // members.
      o->value = ES_Number((double)symbol.GetAddress());
      n = symbol.memberCount;
      v = ES_Object(o);
      break;
    case DBG_TAG_ARRAY: {
      o = cx->NewArray(0, nullptr);
      o->value = ES_Number((double)symbol.GetAddress());
      // A negative preference means no limit. With a limit of 256, an array of 1000 elements
      // yields 256 and its length says 256; structure members are not cut this way.
      const I64 limit = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
      // A multi-dimensional array gives its rows, as C indexes it.
      const bool rows = symbol.type.dimCount > 1 && symbol.type.dims[0] > 0;
      // For int a[3][4] this is 3, and each of the three children is a row that becomes an array
      // in turn.
      n = rows ? (U32)symbol.type.dims[0] : symbol.memberCount;
      if (limit >= 0 && (U64)n > (U64)limit) n = (U32)limit;
      v = ES_Object(o);
      break;
    }
    case DBG_TAG_ENUM:
    case DBG_TAG_POINTER:
    // Strings are read from the target only for the outermost value. A char pointer inside a
    // structure or array gives an empty string, which spares a memory read per element.
    case DBG_TAG_BASE: v = SymbolToJavaScriptValue(cx, &symbol, depth == 0); break;
    default:
      // These returns come before the store into the parent, so a child of such a kind leaves no
      // property there.
      if ((symbol.handle && ELF_IsFunction(symbol.handle)) || symbol.tag == DBG_TAG_LABEL)
        return ES_Number((double)symbol.GetAddress());
      return ES_Undefined();
  }
  // The value is stored before its own children are built, so whatever was finished stays
  // reachable when the depth limit or a stopped script ends the work early.
  if (parent) {
    // Arrays are told from structures by their prototype: array elements are stored by index,
    // members under their symbol's name.
    if (parent->prototype == cx->arrayPrototype) cx->PutIndexedProperty(parent, index, v);
    else parent->esClass->Put(cx, parent, cx->Intern(symbol.GetName()), v);
  }
  if (o && n > 0) {
    if (depth >= kMaxDepth) {
      LOG_GuiError(QStringLiteral("in function BuildJavaScriptObjectRec: recursion limit reached"));
      return v;
    }
    for (U32 i = 0; i < n; i++) {
      // A value as large as the heap ceiling stops here, as a script would.
      if (!cx->ContinueExecution()) return v;
      // The flag passed to GetChild is false just for arrays of two or more dimensions, the ones
      // counted in rows above.
      BuildJavaScriptObjectRec(cx, o, symbol.GetChild(i, tag != DBG_TAG_ARRAY || symbol.type.dimCount < 2), i,
                               depth + 1);
      // A built child's symbol is not asked again: without this a large
      // value keeps a symbol per element, far more than its script values.
      symbol.children.clear();
    }
    // Structures get a length as well, equal to their member count, so a script can use it for
    // both kinds.
    _SetLength(cx, o, n);
  }
  return v;
}

ESValue CJavaScriptDebugClass::SymbolToJavaScriptValue(ESContext* cx, CSymbol* symbol, bool readStrings) {
  if (!symbol || !cx) return ES_Undefined();
  // A function has no value to read, so its address stands for it.
  if (symbol->handle && ELF_IsFunction(symbol->handle)) return ES_Number((double)symbol->GetAddress());
  // The value is read anew and placed in the symbol first, because the typed getters below decode
  // what the symbol holds. When one of them fails, ok is false and the result is mostly 0.
  symbol->SetValue(symbol->ReadValue());
  bool ok = false;
  const U32 tag = _TypeTag(*symbol);
  if (tag == DBG_TAG_ENUM) {
    const U64 raw = symbol->GetValueU64(ok);
    if (!ok) return ES_Number(0);
    // Enumerators may be listed signed or unsigned, so both readings of the low 32 bits are tried.
    // Raw 0xFFFFFFFF is looked up as -1 and then as 4294967295; if neither has a name, the script
    // gets the number -1.
    const I32 key = (I32)(U32)raw;
    QString name = symbol->enumNames.value((I64)key);
    if (name.isEmpty()) name = symbol->enumNames.value((I64)(U32)key);
    if (!name.isEmpty()) return cx->NewString(name);
    return ES_Number(key);
  }
  if (tag == DBG_TAG_POINTER || tag == DBG_TAG_REFERENCE || tag == DBG_TAG_ARRAY) {
    const U64 p = symbol->GetValueU64(ok);
    // A char pointer gives a string in every case; null, an unreadable value or a failed read
    // leaves it empty.
    if (_IsCharPointer(*symbol)) {
      QByteArray text;
      if (readStrings && ok && p != 0) {
        char buffer[64] = {};
        const int got = VXAPI::ReadTargetMemoryInto((I64)p, sizeof buffer, buffer, sizeof buffer, true);
        // The text ends at the first zero byte or after 63 characters, whichever comes first, so a
        // longer string is cut.
        if (got > 0) text = QByteArray(buffer, (int)qstrnlen(buffer, (uint)qMin(got, 63)));
      }
      // Latin-1 maps each byte to one character, so bytes above 0x7F cannot make the conversion
      // fail.
      return cx->NewString(QString::fromLatin1(text));
    }
    return ok ? ES_Number((double)p) : ES_Number(0);
  }
  if (tag != DBG_TAG_BASE) return ES_Number(0);
  const U32 base = symbol->type.baseType;
  if (base == TB_VOID) return ES_Undefined();
  switch (base) {
    // The casts cut the value to the width of its type and set the sign: a byte 0xFF gives -1 as
    // TB_CHAR and 255 as TB_UCHAR.
    case TB_CHAR: { const I64 x = symbol->GetValueI64(ok); return ES_Number(ok ? (I8)x : 0); }
    case TB_SHORT: { const I64 x = symbol->GetValueI64(ok); return ES_Number(ok ? (I16)x : 0); }
    case TB_INT:
    // TB_LONG and TB_ULONG are taken as 32 bits wide, like TB_INT and TB_UINT.
    case TB_LONG: { const I64 x = symbol->GetValueI64(ok); return ES_Number(ok ? (I32)x : 0); }
    case TB_UCHAR: { const U64 x = symbol->GetValueU64(ok); return ES_Number(ok ? (U8)x : 0); }
    case TB_USHORT: { const U64 x = symbol->GetValueU64(ok); return ES_Number(ok ? (U16)x : 0); }
    case TB_UINT:
    case TB_ULONG: { const U64 x = symbol->GetValueU64(ok); return ES_Number(ok ? (U32)x : 0); }
    // A script number is a double, so 64-bit integers beyond 2^53 may be rounded.
    case TB_LLONG: { const I64 x = symbol->GetValueI64(ok); return ES_Number(ok ? (double)x : 0); }
    case TB_ULLONG: { const U64 x = symbol->GetValueU64(ok); return ES_Number(ok ? (double)x : 0); }
    case TB_FLOAT: { const double x = symbol->GetValueDouble(ok); return ES_Number(ok ? (double)(float)x : 0); }
    case TB_DOUBLE: { const double x = symbol->GetValueDouble(ok); return ES_Number(ok ? x : 0); }
    // A boolean that cannot be read gives the number 0, not false.
    case TB_BOOL: { const U64 x = symbol->GetValueU64(ok); return ok ? ES_Boolean(x != 0) : ES_Number(0); }
    default: return ES_Number(0);
  }
}

ESValue CJavaScriptDebugClass::GetFunction(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1 || args[0].kind != ESV_NUMBER) {
    _DbgReport(cx, _DbgBadType(0, argc >= 1 ? args[0] : ES_Undefined()));
    return cx->NewString(QStringLiteral("?"));
  }
  const ELF_SYM_HANDLE h = ELF_GetFuncAtAddr(cx->ToUint64(args[0]));
  // An address outside any known function gives an empty string, while "?" marks a wrong argument.
  return cx->NewString(h ? ELF_GetSymName(h) : QString());
}

ESValue CJavaScriptDebugClass::GetSymbol(ESContext* cx, I32 argc, ESValue* args) {
  if (argc > 1) {
    _DbgReport(cx, QStringLiteral("invalid number of function arguments"));
    return ES_Number(-1);
  }
  if (argc < 1 || args[0].kind != ESV_NUMBER) {
    _DbgReport(cx, _DbgBadType(0, argc >= 1 ? args[0] : ES_Undefined()));
    return cx->NewString(QStringLiteral("?"));
  }
  const U64 address = cx->ToUint64(args[0]);
  ELF_FILE* file = ELFAPI_GetProgramFile();
  if (!file) return cx->NewString(QString());
  // The first kind with a symbol at the address decides. If its name is empty or starts with '$',
  // '.' or '?', the search ends with an empty string and the remaining kinds are not tried.
  for (I32 kind : {2, 1, 0}) {
    const I32 i = Core::FindSymbolAtAddr(address, 1, kind);
    if (i < 0) continue;
    const char* name = ELFAPI_GetSymDemangledName(ELFAPI_GetElfSymHandle(file, (U32)i));
    if (!name || !name[0] || name[0] == '$' || name[0] == '.' || name[0] == '?') break;
    return cx->NewString(QString::fromUtf8(name));
  }
  return cx->NewString(QString());
}

// ---- TargetInterface ------------------------------------------------------------------------

ESObject* CJavaScriptTargetInterfaceClass::Install(ESContext* cx) {
  ESObject* o = cx->NewPlainObject();
  cx->globalClass->Put(cx, cx->global, cx->Intern(QStringLiteral("TargetInterface")), ES_Object(o));
  for (const _DBG_METHOD& m : kTargetMethods) cx->DefineFunction(o, m.name, m.fullName, m.argCount, m.id, this);
  // Created once and refilled by each peekBytes call, so a script that keeps an earlier result
  // sees the newer bytes in it.
  m_peekData = cx->NewArray(0, nullptr);
  // The context keeps every cell it made until it goes: the array lives as
  // long as the plug-in.
  cx->globalClass->Put(cx, cx->global, cx->Intern(QStringLiteral("PeekBytesData")), ES_Boolean(true));
  return o;
}

void CJavaScriptTargetInterfaceClass::Call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  const QString name = fn->value.kind == ESV_ATOM ? fn->value.atom->text : QString();
  if (!cx || (!args && argc > 0)) {
    CJavaScriptManager::Instance()->ReportError(QString(), QStringLiteral("script file not loaded"));
    return;
  }
  ESValue r;
  if (_OffGuiThread()) {
    // The find methods answer -1 here, the same as for a byte that is not found. The others give
    // undefined, and message prints nothing.
    const bool find = fn->nativeId == TI_FINDBYTE || fn->nativeId == TI_FINDNOTBYTE;
    if (args) args[0] = find ? ES_Number(-1) : ES_Undefined();
    return;
  }
  switch (fn->nativeId) {
    case TI_PEEKWORD: r = PeekWord(cx, argc, args); break;
    case TI_POKEWORD: r = PokeWord(cx, argc, args); break;
    case TI_PEEKBYTES: r = PeekBytes(cx, argc, args); break;
    case TI_FINDBYTE: r = FindByte(cx, argc, args, true); break;
    case TI_FINDNOTBYTE: r = FindByte(cx, argc, args, false); break;
    case TI_MESSAGE: r = Message(cx, argc, args); break;
    case TI_GETREGISTER: r = GetRegister(cx, argc, args); break;
    case TI_SETREGISTER: r = SetRegister(cx, argc, args); break;
    default: _DbgReport(cx, QStringLiteral("Function not implemented ") + name); return;
  }
  // The result takes the first argument's slot; a call without arguments
  // still has that slot.
  if (args) args[0] = r;
}

ESValue CJavaScriptTargetInterfaceClass::PeekWord(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1) {
    _DbgReport(cx, _DbgBadCount(argc));
    return ES_Undefined();
  }
  if (args[0].kind != ESV_NUMBER) {
    _DbgReport(cx, _DbgBadType(0, args[0]));
    return ES_Undefined();
  }
  const U64 address = cx->ToUint64(args[0]);
  const U32 w = Core::GetAddrSize(address);
  U64 value = 0;
  const int rc = VXAPI::ReadTargetValue((I64)address, _WordWidth(address), &value, true);
  // A short read gives undefined, so a partly filled value never reaches the script.
  if (rc != (int)w) return ES_Undefined();
  return ES_Number((double)value);
}

ESValue CJavaScriptTargetInterfaceClass::PokeWord(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 2) {
    _DbgReport(cx, _DbgBadCount(argc));
    return ES_Undefined();
  }
  for (int i = 0; i < 2; i++) {
    if (args[i].kind != ESV_NUMBER) {
      _DbgReport(cx, _DbgBadType(i, args[i]));
      return ES_Undefined();
    }
  }
  const U64 address = cx->ToUint64(args[0]);
  const U8 width = _WordWidth(address);
  U64 value = cx->ToUint64(args[1]);
  // Keeps the bytes that fit the word: at width 2 the mask is 0xFFFF and 0x12345 becomes 0x2345.
  // Width 8 is left out because shifting a 64-bit value by 64 is undefined in C++.
  if (width < 8) value &= (U64(1) << (8 * width)) - 1;
  if (VXAPI::WriteTargetValue((I64)address, width, (I64)value, true) < 0) return ES_Undefined();
  // The script gets back the number it passed, not the masked one.
  return args[1];
}

ESValue CJavaScriptTargetInterfaceClass::PeekBytes(ESContext* cx, I32 argc, ESValue* args) {
  if (!_AllNumbers(argc, args, 2)) {
    _DbgReport(cx, QStringLiteral("invalid function argument(s). All arguments must have numeric type"));
    return ES_Undefined();
  }
  const U64 count = cx->ToUint64(args[1]);
  // Positions in messages count from 0, so position 1 is the byte count, the second argument.
  if (count == 0 || count > kMaxCount) {
    _DbgReport(cx, QStringLiteral("expected a function argument at position 1 in range [1..0x7FFFFFFF]"));
    return ES_Undefined();
  }
  std::vector<U8> buffer;
  try {
    // The count comes from the script and may ask for nearly 2 GB. A failed allocation is caught
    // here and reported, so the exception does not pass through the interpreter.
    buffer.assign((size_t)count, 0);
  } catch (const std::bad_alloc&) {
    _DbgReport(cx, QStringLiteral("out of memory"));
    return ES_Undefined();
  }
  const int n = VXAPI::ReadTargetMemoryInto((I64)cx->ToUint64(args[0]), (U32)count, buffer.data(), (U32)count, true);
  // On a failed or empty read the shared array keeps its earlier contents.
  if (n < 1 || !m_peekData) return ES_Undefined();
  for (int i = 0; i < n; i++) {
    // Asked at elements 0, 4096, 8192 and so on, so a long fill can be stopped without paying for
    // the check on each byte.
    if ((i & 0xFFF) == 0 && !cx->ContinueExecution()) break;
    cx->PutIndexedProperty(m_peekData, (U32)i, ES_Number(buffer[(size_t)i]));
  }
  _SetLength(cx, m_peekData, (U32)n);
  return ES_Object(m_peekData);
}

ESValue CJavaScriptTargetInterfaceClass::FindByte(ESContext* cx, I32 argc, ESValue* args, bool equal) {
  if (!_AllNumbers(argc, args, 3)) {
    _DbgReport(cx, QStringLiteral("invalid function argument(s). All arguments must have numeric type"));
    return ES_Number(-1);
  }
  const U64 count = cx->ToUint64(args[1]);
  if (count == 0 || count > kMaxCount) {
    _DbgReport(cx, QStringLiteral("expected a function argument at position 1 in range [1..0x7FFFFFFF]"));
    return ES_Number(-1);
  }
  std::vector<U8> buffer;
  try {
    buffer.assign((size_t)count, 0);
  } catch (const std::bad_alloc&) {
    _DbgReport(cx, QStringLiteral("out of memory"));
    return ES_Number(-1);
  }
  // Only the low 8 bits count: 0x1FF searches for 0xFF.
  const U8 value = (U8)cx->ToUint32(args[2]);
  const int n = VXAPI::ReadTargetMemoryInto((I64)cx->ToUint64(args[0]), (U32)count, buffer.data(), (U32)count, true);
  // The result is an offset from the start address. For bytes 00 00 5A and value 0, findByte gives
  // 0 and findNotByte gives 2. Only the n bytes actually read are searched, and a negative n skips
  // the loop and gives -1.
  for (int i = 0; i < n; i++)
    if ((buffer[(size_t)i] == value) == equal) return ES_Number(i);
  return ES_Number(-1);
}

ESValue CJavaScriptTargetInterfaceClass::Message(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1 || !ES_IsString(args[0])) {
    _DbgReport(cx, _DbgBadType(0, argc >= 1 ? args[0] : ES_Undefined()));
    return ES_Number(0);
  }
  // Util.Log reads escape sequences in its argument; the script's text is
  // final, so its backslashes are handed over as such.
  QString text = cx->ToString(args[0], 10);
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  CMD_Execute(CMD_UTIL_LOG, {text});
  return args[0];
}

ESValue CJavaScriptTargetInterfaceClass::GetRegister(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1) {
    _DbgReport(cx, _DbgBadCount(argc));
    return ES_Undefined();
  }
  if (!ES_IsString(args[0])) {
    _DbgReport(cx, _DbgBadType(0, args[0]));
    return ES_Undefined();
  }
  // A read that cannot run or fails (no connection, running target, no
  // such register) gives 0, not the -1 the register call answers then.
  if (!CMD_IsEnabledNow(CMD_TARGET_GET_REG)) return ES_Number(0);
  // The UTF-8 bytes stay in a local because constData points into them during the call.
  const QByteArray name = cx->ToString(args[0], 10).toUtf8();
  const I64 value = VXAPI::GetTargetReg(name.constData(), true);
  // -1 is the failed read (a script number cannot tell a 64-bit all-ones
  // register from it anyway).
  if (value == -1) return ES_Number(0);
  // The cast through U64 keeps a register with its top bit set positive: 0x8000000000000000 gives
  // 9223372036854775808.
  return ES_Number((double)(U64)value);
}

ESValue CJavaScriptTargetInterfaceClass::SetRegister(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 2) {
    _DbgReport(cx, _DbgBadCount(argc));
    return ES_Undefined();
  }
  if (!ES_IsString(args[0])) {
    _DbgReport(cx, _DbgBadType(0, args[0]));
    return ES_Undefined();
  }
  if (args[1].kind != ESV_NUMBER) {
    _DbgReport(cx, _DbgBadType(1, args[1]));
    return ES_Undefined();
  }
  const QByteArray name = cx->ToString(args[0], 10).toUtf8();
  const U64 value = cx->ToUint64(args[1]);
  VXAPI::SetTargetReg(name.constData(), (I64)value, true);
  // This echoes the requested value and does not confirm that the register took it.
  return ES_Number((double)value);
}
