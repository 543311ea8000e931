// bprecord.cpp: the code-breakpoint record: user-file line and hit decision.
#include "state/bprecord.h"

#include <QtDebug>

#include "core/corehost.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "state/bpservices.h"

// Converts a breakpoint record to and from one "Key=Value, Key=Value" line of the user file, and
// decides at a hit whether the record wants a halt. Reading goes from BP_SplitLine through FindKey
// to SetProperty; writing collects GetPropertyText for the keys that differ from a default record,
// so absent keys and default values mean the same. FindKey returns a position in this table, so
// the order of the names must match the BP_KEY_ values. ShouldHalt applies skip count, task and
// condition in turn and may change LastValue, which the caller has to keep for the next hit.
const char* const BP_KeyNames[BP_KEY_COUNT] = {
    "Breakpoint", "Permitted Impl.", "Actual Impl.", "State",     "Condition",      "TriggerOnChange", "TaskName",
    "SkipCount",  "ReloadSkip",      "ConsoleMsg",   "PopupMsg",  "ScriptCallback", "Source"};

// The order in which the keys of a line are written.
static const int _writeOrder[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// ---- Shared texts ----------------------------------------------------------------------

int BP_AddrDigits() {
  const CORE_STATIC_INFO* info = COREHOST_GetStaticInfo();
  U32 width = info ? info->AddrSize : 4;
  // A width outside 1 to 8 bytes falls back to 4, so the result lies between 2 and 16 digits.
  if (width == 0 || width > 8) width = 4;
  return (int)width * 2;
}

QString BP_FormatAddr(U64 address) {
  const int digits = BP_AddrDigits();
  // All ones is "no address": as many F as the width has. Any other value
  // that needs more digits keeps them, so nothing is lost.
  if (address == ~0ull) return QStringLiteral("0x") + QString(digits, QLatin1Char('F'));
  // With 8 digits, address 0x100 becomes 0x00000100.
  return QString::fromLatin1(STR_HexDigitsC(address, 0, false)).rightJustified(digits, QLatin1Char('0')).prepend("0x");
}

bool BP_IsHexGrouping() { return APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0; }

QString BP_FormatAddrDisplay(U64 address) {
  const int digits = BP_AddrDigits();
  // "No address" is cut to the display width: 8 digits give 0xFFFFFFFF. At 16 digits the value
  // already fits, and the test also avoids a shift by 64 bits, which C++ leaves undefined.
  const U64 shown = (address == ~0ull && digits < 16) ? ((1ull << (4 * digits)) - 1) : address;
  return STR_FormatHexGrouped(shown, digits, false, BP_IsHexGrouping(), false);
}

// The 0x prefix is optional, so a plain word such as "face" is read as a number. On failure *value
// is left unchanged.
bool BP_ParseHex(const QString& text, U64* value) {
  QString t = text.trimmed();
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  if (t.isEmpty()) return false;
  U64 v = 0;
  int significant = 0;
  for (QChar c : t) {
    const int d = QString(c).toInt(nullptr, 16);
    // toInt gives 0 for a character that is no digit, just as for '0', so the character itself has
    // to be checked.
    const bool isHex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                       (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    if (!isHex) return false;
    // Leading zeros do not count towards the 16 digits that fit into 64 bits; a longer text padded
    // with zeros is still accepted.
    if (significant || d) significant++;
    if (significant > 16) return false;
    v = (v << 4) | (U64)d;
  }
  *value = v;
  return true;
}

QString BP_ConstText(const char* name) { return QString::fromLatin1(VXAPI::GetConstText(name)); }

QString BP_QuoteValue(const QString& text) {
  if (text.isEmpty()) return text;
  const bool enclosed = text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
  const bool comma = text.contains(QLatin1Char(','));
  // An enclosed text loses its pair on reading, unless a comma inside needs
  // the quotes to stay one value.
  if (enclosed && !comma) return text;
  // A comma would end the value on reading, and a lone opening quote would be taken as the start
  // of a quoted value, so both force quoting.
  if (comma || text.contains(QLatin1Char(' ')) || text.startsWith(QLatin1Char('"'))) return STR_QuoteString(text);
  return text;
}

// True when a part "Key=" of a breakpoint line starts at `from`.
static bool _KeyFollows(const QString& line, int from) {
  // The whole text up to the next equals sign must be a known key. After a comma, " SkipCount=2"
  // qualifies but " y, SkipCount=2" does not.
  const int eq = line.indexOf(QLatin1Char('='), from);
  return eq >= 0 && CBreakpoint::FindKey(line.mid(from, eq - from).trimmed()) >= 0;
}

QList<BP_LINE_PART> BP_SplitLine(const QString& line) {
  QList<BP_LINE_PART> parts;
  const int n = line.size();
  int p = 0;
  // Each pass moves p beyond the separator it found, so the loop ends even on empty parts or a
  // trailing comma.
  while (p <= n) {
    int comma = line.indexOf(QLatin1Char(','), p);
    if (comma < 0) comma = n;
    const int eq = line.indexOf(QLatin1Char('='), p);
    // No equals sign before the next comma: the part is handed back marked as lacking one, so that
    // the caller can report it. Empty parts are dropped.
    if (eq < 0 || eq > comma) {
      if (comma > p) parts.append({line.mid(p, comma - p).trimmed(), QString(), false});
      p = comma + 1;
      continue;
    }
    int v = eq + 1;
    while (v < n && line[v].isSpace()) v++;
    int end = comma;
    if (v < n && line[v] == QLatin1Char('"')) {
      // A quoted value runs to a closing quote that only blanks separate
      // from the line end, or from a comma before the next key; without
      // such a quote, to the first quote followed by a comma.
      int firstComma = -1;
      int close = -1;
      // In ConsoleMsg="x", y", SkipCount=2 the quote after x is followed by a comma but not by a
      // key, so it is only remembered. The quote after y precedes a real key and closes the value,
      // which keeps its inner comma.
      for (int q = line.indexOf(QLatin1Char('"'), v + 1); q >= 0 && close < 0; q = line.indexOf(QLatin1Char('"'), q + 1)) {
        int r = q + 1;
        while (r < n && line[r].isSpace()) r++;
        if (r == n) close = r;
        else if (line[r] == QLatin1Char(',')) {
          if (firstComma < 0) firstComma = r;
          if (_KeyFollows(line, r + 1)) close = r;
        }
      }
      if (close < 0) close = firstComma;
      if (close >= 0) end = close;
    }
    parts.append({line.mid(p, eq - p).trimmed(), line.mid(eq + 1, end - eq - 1).trimmed(), true});
    p = end + 1;
  }
  return parts;
}

// ---- Record ----------------------------------------------------------------------------

CBreakpoint::CBreakpoint() = default;

CBreakpoint::CBreakpoint(U64 address, BP_STATES state, BP_TYPES type) : Address(address), PermittedType(type), State(state) {}

// Properties the line does not name keep their defaults. A part without an equals sign is logged
// and skipped, while an unknown key is ignored because SetProperty rejects index -1.
CBreakpoint::CBreakpoint(const QString& line) {
  for (const BP_LINE_PART& part : BP_SplitLine(line)) {
    if (!part.HasEq) {
      LOG_GuiInfo(QStringLiteral("Syntax error in user preference file (.vxdebug.user): ") + part.Key);
      continue;
    }
    SetProperty(FindKey(part.Key), part.Value);
  }
}

// The comparison is exact, including case and inner blanks; -1 means unknown.
int CBreakpoint::FindKey(const QString& name) {
  for (int i = 0; i < BP_KEY_COUNT; i++)
    if (name == QLatin1String(BP_KeyNames[i])) return i;
  return -1;
}

QString CBreakpoint::GetLocationText() const {
  return SrcLoc.IsValid() ? SrcLoc.ToFilePathText() : BP_FormatAddr(Address);
}

QString CBreakpoint::GetPropertyText(int key) const {
  switch (key) {
    case BP_KEY_LOCATION: return GetLocationText();
    case BP_KEY_PERMITTED_IMPL: return QString::fromLatin1(VXAPI::GetBPTypeName((int)PermittedType));
    case BP_KEY_ACTUAL_IMPL: return QString::fromLatin1(VXAPI::GetBPTypeName((int)ActualType));
    case BP_KEY_STATE: return QString::fromLatin1(VXAPI::GetBPStateName((int)State));
    case BP_KEY_CONDITION: return STR_QuoteString(Condition);
    case BP_KEY_TRIGGER_ON_CHANGE: return QString::number(TriggerOnChange);
    case BP_KEY_TASK_NAME: return BP_QuoteValue(TaskName);
    case BP_KEY_SKIP_COUNT: return QString::number(SkipCount);
    case BP_KEY_RELOAD_SKIP: return QString::number(ReloadSkip);
    case BP_KEY_CONSOLE_MSG: return BP_QuoteValue(ConsoleMsg);
    case BP_KEY_POPUP_MSG: return BP_QuoteValue(PopupMsg);
    case BP_KEY_SCRIPT_CALLBACK: return BP_QuoteValue(ScriptCallback);
    case BP_KEY_SOURCE: return STR_QuoteIfSpaces(SourceText.simplified());
    default: return QString();
  }
}

// Text that is not a decimal number, is negative or exceeds 32 bits counts as 0.
static U32 _ParseUDec(const QString& text) {
  bool ok = false;
  const U32 v = text.toUInt(&ok, 10);
  return ok ? v : 0;
}

bool CBreakpoint::SetProperty(int key, const QString& value) {
  switch (key) {
    case BP_KEY_LOCATION: {
      U64 a = 0;
      // Hexadecimal is tried first; only other text is resolved as a source location. Whichever
      // form is taken, the other one is reset, so that a record read from text has a single
      // location.
      if (BP_ParseHex(value, &a)) {
        Address = a;
        SrcLoc = CSrcLoc();
      } else {
        SrcLoc = CSrcLoc::Resolve(value, true);
        Address = ~0ull;
      }
      return true;
    }
    case BP_KEY_PERMITTED_IMPL:
    case BP_KEY_ACTUAL_IMPL: return ParseImplType(value);
    case BP_KEY_STATE: {
      const I64 v = VXAPI::ParseValue(value);
      // Only the low byte is examined. A value out of range is logged and leaves the state off,
      // not at its earlier value.
      if ((v & 0xFF) <= BP_STATE_UNKNOWN) {
        State = (U32)(v & 0xFF);
        return true;
      }
      State = BP_STATE_OFF;
      LOG_GuiWarning(QStringLiteral("configuration error. not a valid breakpoint state ") + value);
      return false;
    }
    case BP_KEY_CONDITION: Condition = STR_UnquoteString(value); return true;
    // Any nonzero number is stored as 1, so "5" and "1" give the same flag.
    case BP_KEY_TRIGGER_ON_CHANGE: TriggerOnChange = _ParseUDec(value) ? 1 : 0; return true;
    case BP_KEY_TASK_NAME: TaskName = STR_UnquoteString(value); return true;
    case BP_KEY_SKIP_COUNT: SkipCount = _ParseUDec(value); return true;
    case BP_KEY_RELOAD_SKIP: ReloadSkip = _ParseUDec(value) ? 1 : 0; return true;
    case BP_KEY_CONSOLE_MSG: ConsoleMsg = STR_UnquoteString(value); return true;
    case BP_KEY_POPUP_MSG: PopupMsg = STR_UnquoteString(value); return true;
    case BP_KEY_SCRIPT_CALLBACK: ScriptCallback = STR_UnquoteString(value); return true;
    default: return false;
  }
}

bool CBreakpoint::ParseImplType(const QString& text) {
  const I64 v = VXAPI::ParseValue(text);
  // The low byte selects the type: 0x102 is accepted as 2, while 7 is rejected and falls back to
  // BP_TYPE_ANY.
  if ((v & 0xFF) < 7) {
    PermittedType = (U32)(v & 0xFF);
    return true;
  }
  PermittedType = BP_TYPE_ANY;
  LOG_GuiWarning(QStringLiteral("configuration error. not a valid breakpoint type ") + text);
  return false;
}

QString CBreakpoint::ToUserFileLine() const {
  const CBreakpoint def;
  QString line;
  // The actual implementation and the source text are not in the write order, so they stay out of
  // the file. A record with nothing but defaults gives an empty line.
  for (int key : _writeOrder) {
    const QString text = GetPropertyText(key);
    if (text.isEmpty() || text == def.GetPropertyText(key)) continue;
    if (!line.isEmpty()) line += QLatin1String(", ");
    line += QLatin1String(BP_KeyNames[key]) + QLatin1Char('=') + text;
  }
  return line;
}

// Values set in this record win; fields still at their default are taken from the other one. A
// field deliberately set to its default cannot be told from an untouched one and is overwritten
// too. The source location is not merged.
void CBreakpoint::MergeDefaults(const CBreakpoint& o) {
  const CBreakpoint d;
  if (Address == d.Address) Address = o.Address;
  if (State == d.State) State = o.State;
  if (PermittedType == d.PermittedType) PermittedType = o.PermittedType;
  if (Condition == d.Condition) Condition = o.Condition;
  if (TriggerOnChange == d.TriggerOnChange) TriggerOnChange = o.TriggerOnChange;
  if (ReloadSkip == d.ReloadSkip) ReloadSkip = o.ReloadSkip;
  if (SkipCount == d.SkipCount) SkipCount = o.SkipCount;
  if (TaskName == d.TaskName) TaskName = o.TaskName;
  if (ConsoleMsg == d.ConsoleMsg) ConsoleMsg = o.ConsoleMsg;
  if (PopupMsg == d.PopupMsg) PopupMsg = o.PopupMsg;
  if (ScriptCallback == d.ScriptCallback) ScriptCallback = o.ScriptCallback;
}

void CBreakpoint::UpdateSourceText() {
  const QString text = BP_SrcLineText(SrcLoc).simplified();
  // An unreadable or blank source line leaves the text from the last successful read in place.
  if (!text.isEmpty()) SourceText = text;
}

// ---- Hit decision ----------------------------------------------------------------------

bool CBreakpoint::ShouldHalt() {
  // With SkipCount 2, hits 1 and 2 go on and hit 3 passes. With ReloadSkip the pattern repeats and
  // hits 6 and 9 pass next; without it, everything from hit 3 on passes. A count that is negative
  // as a signed number disables skipping.
  if ((I32)SkipCount > 0 && (ReloadSkip || HitCount <= SkipCount)) {
    // The addition is done in 64 bits so that it cannot wrap to a zero divisor.
    if (HitCount % ((U64)SkipCount + 1) != 0) return false;
  }
  if (!TaskName.isEmpty()) {
    QList<BP_RTOS_TASK> tasks;
    int currentRow = -1;
    // If no task list can be had, the task filter is not applied and the condition decides alone.
    if (BP_GetRtosTasks(&tasks, &currentRow)) {
      bool isNumber = false;
      // Base 0 accepts decimal and 0x forms. A task name that reads as a number is therefore
      // compared as a task id.
      U64 wanted = TaskName.toULongLong(&isNumber, 0);
      const U64 current = (currentRow >= 0 && currentRow < tasks.size()) ? tasks[currentRow].Id : ~0ull;
      if (!isNumber) {
        int row = 0;
        for (int i = 0; i < tasks.size(); i++)
          if (tasks[i].Name == TaskName) {
            row = i;
            break;
          }
        wanted = row < tasks.size() ? tasks[row].Id : ~0ull;
      }
      if (wanted != current) return false;
    }
  }
  // The condition comes last because evaluating it moves LastValue: hits that were skipped or
  // belong to another task leave the reference alone.
  return EvalCondition();
}

bool CBreakpoint::EvalCondition() {
  if (Condition.isEmpty()) return true;
  CExpression expr;
  // A condition that cannot be parsed stops the target, whereas one that parses but fails to
  // evaluate lets it run on.
  if (expr.Parse(Condition) != 0) return true;
  qDebug().noquote() << QStringLiteral("Evaluating BP condition: ") + Condition;
  CSrcLoc context;
  if (CDevice* device = CDevice::Instance()) {
    const U64 pc = device->GetCurrentPC();
    // The source location of the current PC is the context for evaluation; without a known PC the
    // context stays empty.
    if (pc != ~0ull) context = ELF_GetSrcLocAtAddr(pc);
  }
  if (expr.Evaluate(context) < 0) {
    qWarning().noquote() << QStringLiteral("error: ") + expr.errorText;
    return false;
  }
  const CSymbol& result = expr.GetResult();
  if (!result.IsValid()) return true;
  bool ok = false;
  // Only the low 32 bits are compared. This also keeps a real value distinct from the all-ones
  // 64-bit mark that means "no value yet".
  const U64 value = result.GetValueU64(ok) & 0xFFFFFFFFull;
  qDebug().noquote() << QStringLiteral("result: ") + QString::number(value);
  // An unreadable result stops the target and leaves LastValue as it was.
  if (!ok) return true;
  // For the values 5, 5 and 7 with TriggerOnChange set, the first two hits go on and the third
  // stops. LastValue is updated even without the flag, where any nonzero value stops.
  const U64 previous = LastValue;
  LastValue = value;
  if (!TriggerOnChange) return value != 0;
  // The first readable value only sets the reference.
  return previous != ~0ull && previous != value;
}
