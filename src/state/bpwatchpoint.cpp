// bpwatchpoint.cpp: the data-breakpoint record's text forms.
#include "state/bpwatchpoint.h"

#include <cstring>

#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "state/bprecord.h"

const char* const WP_KeyNames[WP_KEY_COUNT] = {"DataBreakpoint", "AddrMask",   "AccessType", "AccessSize",
                                               "MatchValue",     "ValueMask",  "State"};

static QString _Hex(U64 v) { return QString::fromLatin1(STR_HexDigitsC(v, 0, true)); }

bool CWatchpoint::IsEmpty() const {
  static const char zero[sizeof(CWatchpoint)] = {};
  return memcmp(this, zero, sizeof zero) == 0;
}

void CWatchpoint::SetSymbolName(const QString& name) {
  memset(SymbolName, 0, sizeof SymbolName);
  QByteArray utf8 = name.toUtf8().left(255);
  memcpy(SymbolName, utf8.constData(), (size_t)utf8.size());
}

WP CWatchpoint::ToWP() const {
  WP wp;
  memcpy(&wp, this, sizeof wp);
  return wp;
}

CWatchpoint CWatchpoint::FromWP(const WP& wp) {
  CWatchpoint w;
  memcpy((void*)&w, &wp, sizeof w);
  return w;
}

// The symbol an expression stands for. Its address comes from the program:
// a value that cannot be read (no target, or a running one) does not take
// it away.
static CSymbol _Evaluate(const QString& text) {
  CExpression expr;
  if (expr.Parse(text) != 0) return CSymbol();
  expr.Evaluate(CSrcLoc());
  return expr.GetResult();
}

CWatchpoint CWatchpoint::FromExpression(const QString& text, I32 state, I32 accessType, I32 accessSize, U32 matchValue,
                                        U64 valueMask) {
  const CSymbol sym = _Evaluate(text);
  const U64 addr = sym.GetAddress();
  if (addr == ~0ull || (sym.handle && ELF_IsFunction(sym.handle))) return CWatchpoint();
  CWatchpoint w;
  w.Addr = addr;
  w.AddrMask = 0;
  w.State = state;
  w.AccessType = accessType;
  w.AccessSize = accessSize;
  w.MatchValue = matchValue;
  w.ValueMask = valueMask;
  w.ErrorCode = 0;
  w.InUse = 1;
  w.SetSymbolName(text);
  return w;
}

int CWatchpoint::ParseLocation(const QString& text, CWatchpoint* wp) {
  U64 v = 0;
  if (BP_ParseHex(text, &v)) {
    wp->Addr = v;
    return 0;
  }
  const U64 addr = _Evaluate(text).GetAddress();
  wp->Addr = addr;
  if (addr != ~0ull) {
    wp->SetSymbolName(text);
    return 1;
  }
  const CSrcLoc loc = CSrcLoc::Resolve(text, true);
  wp->Addr = loc.IsValid() ? ELF_GetSrcLineAddr(loc) : ~0ull;
  return wp->Addr == ~0ull ? -1 : 2;
}

QString CWatchpoint::GetFieldText(int key) const {
  switch (key) {
    case WP_KEY_LOCATION: return SymbolName[0] ? GetSymbolName() : BP_FormatAddr(Addr);
    case WP_KEY_ADDR_MASK:
      return QString::fromLatin1(STR_HexDigitsC(AddrMask, 0, false)).rightJustified(BP_AddrDigits(), QLatin1Char('0'));
    case WP_KEY_ACCESS_TYPE: return BP_ConstText(VXAPI::GetAccessTypeName(AccessType));
    case WP_KEY_ACCESS_SIZE: return BP_ConstText(VXAPI::GetAccessWidthName(AccessSize));
    case WP_KEY_MATCH_VALUE: return _Hex(MatchValue);
    case WP_KEY_VALUE_MASK: return _Hex(ValueMask);
    case WP_KEY_STATE: return BP_ConstText(VXAPI::GetBPStateName(State));
    default: return QString();
  }
}

QString CWatchpoint::ToUserFileText() const {
  const CWatchpoint def;
  QString text;
  for (int key = 0; key < WP_KEY_COUNT; key++) {
    const QString value = GetFieldText(key);
    if (value.isEmpty() || value == def.GetFieldText(key)) continue;
    if (!text.isEmpty()) text += QLatin1String(", ");
    text += QLatin1String(WP_KeyNames[key]) + QLatin1Char('=') + value;
  }
  return text;
}

// A script constant's value limited to a range, else the fallback and the warning.
static I32 _ParseLimited(const QString& value, int limit, I32 fallback, const char* what) {
  const I64 v = VXAPI::ParseValue(value);
  if ((v & 0xFF) < limit) return (I32)(v & 0xFF);
  LOG_GuiWarning(QStringLiteral("configuration error. not a valid ") + QLatin1String(what) + QLatin1Char(' ') + value);
  return fallback;
}

CWatchpoint CWatchpoint::FromUserFileText(const QString& text) {
  CWatchpoint w;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    const QStringList kv = piece.split(QLatin1Char('='));
    const QString key = kv.value(0).trimmed();
    const QString value = kv.value(1).trimmed();
    U64 v = 0;
    if (key == QLatin1String(WP_KeyNames[WP_KEY_LOCATION])) {
      ParseLocation(value, &w);
    } else if (key == QLatin1String(WP_KeyNames[WP_KEY_ADDR_MASK])) {
      if (BP_ParseHex(value, &v)) w.AddrMask = v;
    } else if (key == QLatin1String(WP_KeyNames[WP_KEY_MATCH_VALUE])) {
      if (BP_ParseHex(value, &v)) w.MatchValue = v;
    } else if (key == QLatin1String(WP_KeyNames[WP_KEY_VALUE_MASK])) {
      if (BP_ParseHex(value, &v)) w.ValueMask = v;
    } else if (key == QLatin1String(WP_KeyNames[WP_KEY_ACCESS_TYPE])) {
      w.AccessType = _ParseLimited(value, 4, AT_READ_WRITE, "access type");
    } else if (key == QLatin1String(WP_KeyNames[WP_KEY_ACCESS_SIZE])) {
      w.AccessSize = _ParseLimited(value, 5, AW_ANY, "access size");
    } else if (key == QLatin1String(WP_KeyNames[WP_KEY_STATE])) {
      w.State = _ParseLimited(value, 7, BP_STATE_OFF, "breakpoint state");
    }
  }
  return w;
}

QStringList CWatchpoint::ToArgList() const {
  const QString type = QString::fromLatin1(VXAPI::GetAccessTypeName(AccessType));
  const QString size = QString::fromLatin1(VXAPI::GetAccessWidthName(AccessSize));
  if (SymbolName[0]) return {GetSymbolName(), type, size, _Hex(MatchValue), _Hex(ValueMask)};
  return {_Hex(Addr), _Hex(AddrMask), type, size, _Hex(MatchValue), _Hex(ValueMask)};
}

// The positions of the optional fields after the location, by location kind.
namespace {
struct _ArgPos {
  int mask, type, size, value, valueMask;
};
}  // namespace
static _ArgPos _Positions(int kind) { return kind == 0 ? _ArgPos{1, 2, 3, 4, 5} : _ArgPos{-1, 1, 2, 3, 4}; }

static bool _Given(const QStringList& args, int pos) { return pos >= 0 && pos < args.size() && !args[pos].trimmed().isEmpty(); }

int CWatchpoint::FromArgList(const QStringList& args, CWatchpoint* out) {
  CWatchpoint loc;
  const int kind = args.isEmpty() ? -1 : ParseLocation(args[0], &loc);
  if (kind < 0) return -1;
  const _ArgPos p = _Positions(kind);
  U64 addrMask = 0, valueMask = ~0ull;
  U32 value = 0;
  I32 type = AT_WRITE_ONLY, size = AW_ANY;
  bool ok = true;
  if (_Given(args, p.mask)) {
    addrMask = (U64)STR_ParseInteger(args[p.mask], 16, &ok);
    if (!ok) return -(1 + p.mask);
  }
  if (_Given(args, p.type)) {
    const I64 v = VXAPI::ParseValue(args[p.type]);
    if (v < 0) return -(1 + p.type);
    type = (I32)v;
  }
  if (_Given(args, p.size)) {
    const I64 v = VXAPI::ParseValue(args[p.size]);
    if (v < 0) return -(1 + p.size);
    size = (I32)v;
  }
  if (_Given(args, p.value)) {
    value = (U32)STR_ParseInteger(args[p.value], 16, &ok);
    if (!ok) return -(1 + p.value);
  }
  if (_Given(args, p.valueMask)) {
    valueMask = (U64)STR_ParseInteger(args[p.valueMask], 16, &ok);
    if (!ok) return -(1 + p.valueMask);
  }
  if (kind == 1) {
    *out = FromExpression(args[0], BP_STATE_UNKNOWN, type, size, value, valueMask);
    return kind;
  }
  CWatchpoint w;
  w.Addr = loc.Addr;
  w.AddrMask = addrMask;
  w.AccessType = type;
  w.AccessSize = size;
  w.MatchValue = value;
  w.ValueMask = valueMask;
  w.State = BP_STATE_UNKNOWN;
  w.InUse = 1;
  w.ErrorCode = 0;
  *out = w;
  return kind;
}

bool CWatchpoint::MatchesArgList(const QStringList& args) const {
  CWatchpoint o;
  const int kind = FromArgList(args, &o);
  if (kind < 0) return false;
  if (kind == 1) {
    if (GetSymbolName() != o.GetSymbolName()) return false;
  } else if (Addr != o.Addr) {
    return false;
  }
  const _ArgPos p = _Positions(kind);
  if (_Given(args, p.mask) && AddrMask != o.AddrMask) return false;
  if (_Given(args, p.type) && AccessType != o.AccessType) return false;
  if (_Given(args, p.size) && AccessSize != o.AccessSize) return false;
  if (_Given(args, p.value) && MatchValue != o.MatchValue) return false;
  if (_Given(args, p.valueMask) && ValueMask != o.ValueMask) return false;
  return true;
}

// "X & M = V": M the compared bits with as many digits as the value has.
static QString _MaskedEquation(const char* what, U64 value, U64 ignored) {
  const QString digits = QString::fromLatin1(STR_HexDigitsC(value, 0, false));
  const QString mask = QString::fromLatin1(STR_HexDigitsC(~ignored, 16, false)).right(digits.size());
  return QLatin1String(what) + QStringLiteral(" & 0x") + mask + QStringLiteral(" = ") + _Hex(value & ~ignored);
}

QString CWatchpoint::GetDescription() const {
  QStringList parts;
  parts << BP_ConstText(VXAPI::GetAccessTypeName(AccessType)) << BP_ConstText(VXAPI::GetAccessWidthName(AccessSize));
  if (AddrMask != 0 && STR_FormatMaskedHex(Addr, ~AddrMask, true, false).isEmpty())
    parts << _MaskedEquation("Addr", Addr, AddrMask);
  if (ValueMask != ~0ull) {
    const QString masked = STR_FormatMaskedHex(MatchValue, ~ValueMask, true, false);
    parts << (masked.isEmpty() ? _MaskedEquation("Value", MatchValue, ValueMask) : QStringLiteral("Value = ") + masked);
  }
  return parts.join(QLatin1String(", "));
}

QString CWatchpoint::GetLocationText(const QString& name, U64 addr, U64 addrMask, bool display) {
  if (!name.isEmpty()) return name;
  if (display) {
    const QString masked = STR_FormatMaskedHex(addr, ~addrMask, false, BP_IsHexGrouping());
    if (!masked.isEmpty()) return masked;
    return STR_FormatHexGrouped(addr, BP_AddrDigits(), false, BP_IsHexGrouping(), false);
  }
  return BP_FormatAddr(addr);
}
