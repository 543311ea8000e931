// bprecord.h: CBreakpoint, the session's record of one code breakpoint (an
// address or a source location, the permitted and actual implementation,
// state, the stop conditions and the extra actions), with its user-file
// line and its hit decision; and the helpers every breakpoint text shares.
// Thread rule: GUI thread only.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include "device/device.h"
#include "foundation/types.h"
#include "proginfo/srcloc.h"

// User-file keys of a breakpoint line, by index.
enum BP_KEYS {
  BP_KEY_LOCATION = 0,
  BP_KEY_PERMITTED_IMPL,
  BP_KEY_ACTUAL_IMPL,
  BP_KEY_STATE,
  BP_KEY_CONDITION,
  BP_KEY_TRIGGER_ON_CHANGE,
  BP_KEY_TASK_NAME,
  BP_KEY_SKIP_COUNT,
  BP_KEY_RELOAD_SKIP,
  BP_KEY_CONSOLE_MSG,
  BP_KEY_POPUP_MSG,
  BP_KEY_SCRIPT_CALLBACK,
  BP_KEY_SOURCE,
  BP_KEY_COUNT
};
extern const char* const BP_KeyNames[BP_KEY_COUNT];

class CBreakpoint {
 public:
  U64 Address = ~0ull;         // code address; -1 for a source-location breakpoint
  CSrcLoc SrcLoc;              // source location; present when valid
  U32 PermittedType = BP_TYPE_ANY;  // BP_TYPES the user permits
  U32 ActualType = BP_TYPE_HARD;    // BP_TYPES the device used
  U32 State = BP_STATE_OFF;    // BP_STATES
  U64 HitCount = 0;            // the device's hit count of the address
  U64 LastValue = ~0ull;       // condition value at its last evaluation; -1 none
  QString Condition;           // condition expression
  QString TaskName;            // RTOS task filter: a name or an identifier
  U8 TriggerOnChange = 0;      // stop on a change of the condition's value
  U8 ReloadSkip = 0;           // the skip count applies again after every stop
  U32 SkipCount = 0;           // hits to skip
  QString ConsoleMsg;          // extra action: console text
  QString PopupMsg;            // extra action: popup text
  QString ScriptCallback;      // extra action: project-script function
  QString SourceText;          // the code's text at the breakpoint, for display
  U8 IsDerived = 0;            // one address of a source-location breakpoint

  CBreakpoint();
  CBreakpoint(U64 address, BP_STATES state, BP_TYPES type);
  explicit CBreakpoint(const QString& line);

  bool HasLocation() const { return SrcLoc.IsValid() || Address != ~0ull; }
  // Non-empty when the stop conditions ask the device to hand hits over.
  bool HasCondition() const { return (I32)SkipCount > 0 || !TaskName.isEmpty() || !Condition.isEmpty(); }

  QString ToUserFileLine() const;
  QString GetPropertyText(int key) const;
  bool SetProperty(int key, const QString& value);
  bool ParseImplType(const QString& text);
  QString GetLocationText() const;
  void MergeDefaults(const CBreakpoint& other);
  bool ShouldHalt();
  bool EvalCondition();
  // SourceText from the source line's text, when the line has one.
  void UpdateSourceText();

  // The key index of a key name; -1 when it is none.
  static int FindKey(const QString& name);
};

Q_DECLARE_METATYPE(CBreakpoint)

// Breakpoint texts shared by the records.
int BP_AddrDigits();                       // two per byte of the core's address width
QString BP_FormatAddr(U64 address);        // "0x" and BP_AddrDigits digits
QString BP_FormatAddrDisplay(U64 address); // BP_AddrDigits digits, grouped by the preference
bool BP_IsHexGrouping();                   // the hexadecimal block separator is on
// An unsigned hexadecimal number with an optional "0x"; false when it is none
// or does not fit 64 bits.
bool BP_ParseHex(const QString& text, U64* value);
// The script constant's display text of a name ("" when none).
QString BP_ConstText(const char* name);
// Quotes a text that holds a blank or a comma, unless it is enclosed in
// double quotes already.
QString BP_QuoteValue(const QString& text);

// One "Key=Value" part of a user-file line.
struct BP_LINE_PART {
  QString Key;    // trimmed; the whole part when HasEq is false
  QString Value;  // trimmed
  bool HasEq;
};
// Splits a breakpoint line at its commas; a value whose first character
// after "=" is a double quote runs to the next double quote that is
// followed by a comma or the line end. Zero-length parts are dropped.
QList<BP_LINE_PART> BP_SplitLine(const QString& line);
