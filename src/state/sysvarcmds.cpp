// sysvarcmds.cpp: the commands that set system variables and preferences
// and evaluate an expression, and the session's checks around them: the
// running-access memory zone, the defaults of the session variables and
// the timestamp format against the trace source.
#include "state/sysvarcmds.h"

#include <QTextStream>

#include "commands/cmdrun.h"
#include "core/core_plugin_api.h"
#include "device/device.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "script/vxconst.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {

// _SESSION_VARS bounds the reset to defaults: rows 0 to 47 are put back, later ones are left
// alone.
enum { _SESSION_VARS = 48, _TRACE_SOURCE_ETB = 2, _TIMESTAMP_INST_COUNT = 1 };

// 1 for the Cortex-M families, where instruction-based unwinding works; 2
// for RISC-V; 0 otherwise.
int _FamilyClass(U32 core) {
  const U32 family = CORE_FAMILY(core);
  if (family == 19) return 2;
  // Families outside these lists, 13 for instance, yield 0 and are treated as not supporting
  // instruction-based unwinding.
  if (family == 3 || (family >= 6 && family <= 12) || family == 14 || family == 15 || family == 20) return 1;
  return 0;
}

// The echo flag: true unless a recognised "false" word.
bool _EchoWanted(const QStringList& args, int index) {
  // A missing or misspelt flag counts as yes; only a clear "false" silences the echo.
  if (args.size() <= index) return true;
  bool recognised = false;
  const bool on = STR_ParseBool(args[index], &recognised);
  return !recognised || on;
}

// The also-saved flag: false unless a recognised "true" word.
bool _SaveWanted(const QStringList& args, int index) {
  // The opposite default to _EchoWanted: a missing or misspelt word must not cause a value to be
  // saved.
  if (args.size() <= index) return false;
  bool recognised = false;
  const bool on = STR_ParseBool(args[index], &recognised);
  return recognised && on;
}

void _SysVarEdited(int id, I64 value) {
  if (const auto edited = STATECMD_GetServices()->sysVarEdited) edited(id, value);
}

}  // namespace

// Takes a name, a value and an optional echo flag. The row's type picks one of three ways to set
// the value: as text, as a 64-bit value or named constant, or as a number checked against the
// row's limits. A refused value returns before the windows are told or the arguments rewritten.
void STATE_EditSysVar() {
  const I32 cmd = CMD_EDIT_SYSVAR;
  // A refusal a relaying command left on this command's record belongs to
  // that earlier run, not to this one.
  if (!CMD_GetError(cmd).isEmpty()) CMD_SetError(cmd, QString());
  const QStringList args = CMD_GetArgs(cmd);
  if (args.size() < 2) {
    CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
    return;
  }
  CMD_SetResult(cmd, 0);
  const SYSVAR_INFO* row = SYSVAR_Find(args[0]);
  if (!row) {
    CMDFRAME_Error(cmd, MSG_UNKNOWN_SYSVAR, STR_QuoteIfSpaces(args[0]));
    return;
  }
  const int index = SYSVAR_IndexOf(row);
  // Kept in a variable because the calls below receive a pointer into it; a temporary would be
  // gone too early.
  const QByteArray text = args[1].toUtf8();
  QString valueText = args[1];
  // Stays 0 for a text row, whose listeners get no number and have to read the text themselves.
  I64 reported = 0;
  if (SYSVAR_IsStringType(row)) {
    SYSVAR_SetValueText(row, text.constData(), false);
  } else {
    U64 value = 0;
    if (SYSVAR_IsU64OrStringListType(row)) {
      // The text is tried as a named value of the variable first, where 0 means found, and only
      // then as an integer.
      bool ok = SYSVAR_GetEnumValueU64ByName(row, args[1], &value) == 0;
      if (!ok) value = (U64)STR_ParseInteger(args[1], 0, &ok);
      if (!ok || SYSVAR_SetValue(row, value) < 0) {
        CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(args[1]));
        return;
      }
    } else {
      bool ok = false;
      value = (U64)SYSVAR_ParseValue(row, text.constData(), &ok);
      // A number outside the variable's limits is refused as an unreadable one.
      if (!ok || !SYSVAR_InRange(row, value)) {
        CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(args[1]));
        return;
      }
      // Only a warning: the setting is still applied when the core is not one of the Cortex-M
      // families.
      if (index == VAR_CALLSTACK_UNWIND_INFO_SRC && value == 2 && _FamilyClass(GetDevice()->GetCoreId()) != 1)
        LOG_GuiWarning(CMDFRAME_Message(MSG_NO_INST_UNWINDING));
      // The last argument is the save flag that STATE_EditPreference passes on from its caller;
      // here the value is set without being saved.
      SYSVAR_SetValueRaw(row, value, false);
      SYSVAR_MarkExplicitlySet(index, 1);
    }
    // Read back from the row, so the windows and the echo show the value as the variable holds it
    // and not as it was typed.
    reported = SYSVAR_GetValueByIndex(index);
    valueText = STR_QuoteIfSpaces(SYSVAR_GetValueText(row));
  }
  // Comes after the value is in place, since a listener may read the variable.
  _SysVarEdited(index, reported);
  if (_EchoWanted(args, 2))
    CMD_SetArgsFromVariants(cmd, {args[0], valueText});
  else
    CMD_Abort(cmd);
}

void STATE_EditPreference() {
  const I32 cmd = CMD_EDIT_PREFERENCE;
  const QStringList args = CMD_GetArgs(cmd);
  if (args.size() < 2) {
    CMDFRAME_Error(cmd, MSG_WRONG_PARAM_COUNT);
    return;
  }
  // The flag positions differ from Edit.SysVar: save is the third argument here and echo the
  // fourth, whereas there echo is the third.
  const bool save = _SaveWanted(args, 2);
  const bool echo = _EchoWanted(args, 3);
  const int index = SYSVAR_FindIndex(args[0]);
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(index);
  if (index < 0 || !row) {
    CMDFRAME_Error(cmd, MSG_UNKNOWN_PREFERENCE, STR_QuoteIfSpaces(args[0]));
    return;
  }
  bool ok = false;
  const QByteArray text = args[1].toUtf8();
  const I64 value = SYSVAR_ParseValue(row, text.constData(), &ok);
  // A text row has no value to parse: refused like any unreadable value,
  // and so is a number outside the preference's limits.
  if (!ok || SYSVAR_IsStringType(row) || !SYSVAR_InRange(row, (U64)value)) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, STR_QuoteIfSpaces(args[1]));
    return;
  }
  // With save false the preference changes for now only; with save true the stored value follows.
  SYSVAR_SetValueRaw(row, (U64)value, save);
  if (const auto edited = STATECMD_GetServices()->preferenceEdited) edited(index, value);
  if (echo)
    CMD_SetArgsFromVariants(cmd, {QString::fromLatin1(row->name), SYSVAR_GetValueText(row)});
  else
    CMD_Abort(cmd);
}

// Evaluates one expression, writes a detailed report to the log file and gives the integer value
// as the command's result. The sign of size separates the outcomes: negative fails the command,
// zero adds the error lines to the report but still returns the value, positive is the byte size.
void STATE_ElfGetExprValue() {
  const I32 cmd = CMD_ELF_GET_EXPR_VALUE;
  QString expr;
  if (!CMD_CheckNumArgs(cmd) || !CMDFRAME_SingleArg(cmd, &expr)) return;
  CExpression expression(expr);
  const int size = expression.Evaluate(CSrcLoc());
  const CSymbol& result = expression.GetResult();
  // Without a valid result there is nothing to describe, so the command ends before any report is
  // written.
  if (!result.IsValid()) {
    CMD_SetError(cmd, QStringLiteral("Error parsing expression"));
    return;
  }
  const QString rule(112, QLatin1Char('-'));
  QString report;
  QTextStream out(&report);
  bool ok = false;
  const I64 value = result.GetValueI64(ok);
  out << rule << '\n' << expr << '\n' << rule << '\n';
  out << "value as double: " << result.GetValueDouble(ok) << '\n';
  out << "value as dec int: " << value << '\n';
  out << "value as hex int: " << Qt::hex << value << '\n';
  QStringList bytes;
  // The cast to U8 keeps each byte at two digits; a negative char such as 0xF0 would be widened
  // and print as FFFFFFF0.
  for (char b : result.ReadValue()) bytes.append(QString::asprintf("%02X", (U8)b));
  out << "value bytes: " << bytes.join(QLatin1Char(' ')) << '\n';
  out << "data location: " << result.GetLocationText(false, false) << '\n';
  out << "data type: " << result.GetTypeName((I32)ProgramSrcLanguage) << '\n';
  if (size <= 0)
    out << "error code: " << size << '\n' << "error: " << expression.errorText << '\n';
  else
    out << "byte size: " << size << '\n';
  out << rule;
  // Everything must have reached the string before it is handed to the log.
  out.flush();
  LOG_GuiFileOnly(report);
  // Tested after logging, so a failed evaluation leaves its report in the log file too.
  if (size < 0) {
    CMD_SetError(cmd, QStringLiteral("Error evaluating expression. ") + expression.errorText);
    return;
  }
  CMD_SetResult(cmd, value);
}

// Reads the zone name from VAR_MEM_ZONE_RUNNING, so it has to be called while the unknown name is
// still set. plain selects the other formatter, which STATE_CheckMemZoneRunning uses for text
// recorded as a command error.
QString STATE_UnknownMemZoneText(bool plain) {
  char buffer[512];
  const QByteArray zone = APPVAR_GetText(VAR_MEM_ZONE_RUNNING).toUtf8();
  QString text = QString::fromUtf8(plain ? MSG_FormatText(MSG_UNKNOWN_MEM_ZONE, buffer, int(sizeof buffer), zone.constData())
                                         : MSG_Format(MSG_UNKNOWN_MEM_ZONE, buffer, int(sizeof buffer), zone.constData()));
  const std::vector<std::string> zones = GetDevice()->GetMemZoneNames();
  if (zones.empty()) return text;
  // The final full stop goes because the appended part starts with one: "Unknown zone." with zones
  // A and B ends as "Unknown zone. Available memory zones: A, B."
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  QStringList names;
  for (const std::string& z : zones) names.append(QString::fromStdString(z));
  return text + QStringLiteral(". Available memory zones: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

void STATE_CheckMemZoneRunning(bool recordAsError) {
  const QString zone = APPVAR_GetText(VAR_MEM_ZONE_RUNNING);
  // No zone and "Default" are always acceptable, whatever the device lists; other names must match
  // a listed one exactly, including case.
  if (zone.isEmpty() || zone == QLatin1String("Default")) return;
  for (const std::string& z : GetDevice()->GetMemZoneNames())
    if (zone == QString::fromStdString(z)) return;
  // The text is built before the variable is cleared at the end, or the message would lack the
  // name it complains about.
  const QString text = STATE_UnknownMemZoneText(recordAsError);
  if (recordAsError)
    CMD_SetError(CMD_EDIT_SYSVAR, text);
  else
    LOG_GuiError(text);
  APPVAR_SetText(VAR_MEM_ZONE_RUNNING, QString());
}

void STATE_ResetSysVarsToDefaults() {
  QList<int> changed;
  for (int i = 0; i < _SESSION_VARS; i++) {
    const SYSVAR_INFO* row = SYSVAR_GetByIndex(i);
    if (!row || !row->name) continue;
    if (SYSVAR_IsStringType(row)) {
      // Compared before the write below, which would hide the difference.
      if (APPVAR_GetText(i) != QString::fromUtf8(APPVAR_Rows[i].defaultText)) changed.append(i);
      APPVAR_SetText(i, QString::fromUtf8(APPVAR_Rows[i].defaultText));
      continue;
    }
    const U64 def = SYSVAR_GetDefault(row);
    // The current and the stored value can differ, so either one being off triggers the write.
    // Only a change of the current value is announced: if just the stored one was off, nothing
    // changes for the windows.
    if ((U64)SYSVAR_GetValueByIndex(i) != def || SYSVAR_GetStoredValue(row) != def) {
      if ((U64)SYSVAR_GetValueByIndex(i) != def) changed.append(i);
      SYSVAR_SetValueRaw(row, def, true);
    }
  }
  // Announced only once all rows are reset, so a listener reading other variables does not see a
  // mix of old and default values.
  for (int i : changed) _SysVarEdited(i, SYSVAR_GetValueByIndex(i));
}

void STATE_CheckTimestampFormatForTraceSource() {
  const I64 format = APPVAR_Get(PREF_TIMESTAMP_FORMAT);
  // Acts only for formats 2 and 3 with this trace source. The format set below is 1, so a second
  // call finds nothing to do.
  if (APPVAR_Get(VAR_TRACE_SOURCE) != _TRACE_SOURCE_ETB || (format != 2 && format != 3)) return;
  char buffer[512];
  // Fetched before the preference is edited, so the message names the format being replaced.
  const QByteArray name = SYSVAR_GetValueText(SYSVAR_GetByIndex(PREF_TIMESTAMP_FORMAT)).toUtf8();
  LOG_GuiInfo(QString::fromUtf8(MSG_Format(MSG_TIMESTAMP_FORMAT_FOR_SOURCE, buffer, int(sizeof buffer),
                                           name.constData(), "TRACE_SOURCE_ETB")));
  APP_EditPreference(PREF_TIMESTAMP_FORMAT, _TIMESTAMP_INST_COUNT, false, false);
}

void STATE_ProjectSetBPType() {
  const I32 id = CMD_PROJECT_SET_BPTYPE;
  if (!CMD_CheckNumArgs(id)) return;
  const I64 value = VXAPI::ParseValue(CMD_GetSingleArg(id));
  // A negative value is refused here and the breakpoint type stays as it was.
  if (value < 0) {
    CMD_SetError(id, CMDFRAME_Message(MSG_INVALID_PARAMETER));
    return;
  }
  APPVAR_Set(VAR_BREAKPOINT_TYPE, (I32)value);
}

void STATE_ProjectDisableSessionSave() {
  const I32 id = CMD_PROJECT_DISABLE_SESSION_SAVE;
  if (!CMD_CheckNumArgs(id)) return;
  const U32 flags = (U32)VXAPI::ParseValue(CMD_GetSingleArg(id));
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(PREF_SESSION_SAVE_FLAGS);
  if (!row || SYSVAR_IsStringType(row)) return;
  // Set without saving: the project's choice applies now but does not replace the user's stored
  // preference.
  SYSVAR_SetValueRaw(row, flags, false);
  SYSVAR_MarkExplicitlySet(PREF_SESSION_SAVE_FLAGS, 1);
}

// Relays to Edit.SysVar by filling in that command's arguments and running it directly, then
// copies error and result back to its own record. Arguments left on Edit.SysVar from an earlier
// run are overwritten.
void STATE_ProjectSetTracePortWidth() {
  const I32 id = CMD_PROJECT_SET_TRACE_PORT_WIDTH;
  if (!CMD_CheckNumArgs(id)) return;
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(VAR_TRACE_PORT_WIDTH);
  const QString name = row ? QString::fromUtf8(row->name) : QStringLiteral("VAR_TRACE_PORT_WIDTH");
  CMD_SetArgsFromVariants(CMD_EDIT_SYSVAR, {name, CMD_GetSingleArg(id)});
  // An error left from an earlier run would otherwise be taken below for a refusal of this width.
  CMD_SetError(CMD_EDIT_SYSVAR, QString(), QString());
  STATE_EditSysVar();
  // Edit.SysVar records a refused width on itself; the caller of this
  // command must see it too, not a success.
  const QString error = CMD_GetError(CMD_EDIT_SYSVAR);
  if (!error.isEmpty()) CMD_SetError(id, error);
  CMD_SetResult(id, CMD_GetResult(CMD_EDIT_SYSVAR));
}
