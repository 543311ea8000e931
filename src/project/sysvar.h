// sysvar.h: the table of system variables and preferences with their value
// types, and the store operations on it: lookup, text conversion, checked
// and unchecked sets, defaults, explicit-set marks, reset and persistence.
// GUI thread only; other threads read current values through appvars.h.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/app/appvars.h"
#include "foundation/types.h"

struct SYSVAR_INFO;

/* A value type: how a row's value is shown and read as text. */
struct SYSVAR_TYPE {
  // Display text of the current value into buf (cut, always terminated);
  // 0, or a negative code when there is no text. reserved is unused.
  int (*Format)(const SYSVAR_INFO* row, I64 reserved, char* buf, U32 size);
  // Sets the current value from text; persist > 0 writes the stored value too.
  int (*Parse)(const SYSVAR_INFO* row, int persist, const char* text);
  int (*Reserved)();  // always 0
  const char* (*GetName)();
};
extern const SYSVAR_TYPE SYSVAR_TYPE_U64;        // "unsigned long long"
extern const SYSVAR_TYPE SYSVAR_TYPE_U32;        // "unsigned int"
extern const SYSVAR_TYPE SYSVAR_TYPE_SELECTION;  // "string selection"
extern const SYSVAR_TYPE SYSVAR_TYPE_I32;        // "signed int"
extern const SYSVAR_TYPE SYSVAR_TYPE_FREQ;       // "unsigned int", frequency texts
extern const SYSVAR_TYPE SYSVAR_TYPE_STRING;     // "string"
extern const SYSVAR_TYPE SYSVAR_TYPE_U64_LIST;   // "U64 and string list"

/* One row; the index equals the id. Current values live in appvars.h
   (rows 22-24 in the device once bound); defaults are appvars.h's. */
struct SYSVAR_INFO {
  I64 id;                    // equals the row's index
  const char* name;          // VAR_ or PREF_ name
  const char* description;   // description text
  const SYSVAR_TYPE* type;   // value type
  U32 constGroup;            // script-constant group naming its values, 0 none
  U32 projectSetting;        // 1: one of the project settings
  const char* label;         // short text ("Display Name")
  const char* rangeText;     // "SysVarMin=..,SysVarMax=.." and/or "name=value" items
};
extern const SYSVAR_INFO SYSVAR_Table[APPVAR_COUNT];

// Result codes of the type operations.
enum {
  SYSVAR_OK = 0,
  SYSVAR_ERR_CALL = -1,     // bad call, not a number, no such item, text too long
  SYSVAR_ERR_NONE = -2,     // no item has the value, or a negative unsigned text
  SYSVAR_ERR_RANGE = -3,    // outside SysVarMin..SysVarMax
  SYSVAR_ERR_UNREADABLE = -4  // range or list unreadable, or no number
};

enum { SYSVAR_FIRST_PERSISTED = 49, SYSVAR_LAST = APPVAR_COUNT - 1 };

// Variables set explicitly since the last SYSVAR_ResetAll (index -> flag).
extern QHash<I32, U8> ExplicitlySetVars;

/* Where rows 22-24 (interface speed, scan-chain position and length) keep
   their current values: the device. A null table or slot keeps them in
   appvars.h. */
struct SYSVAR_DEVICE_SERVICES {
  bool (*hasField)(int id);            // the device holds this row's value
  U32 (*getField)(int id);
  void (*setField)(int id, U32 value);
};
void SYSVAR_SetDeviceServices(const SYSVAR_DEVICE_SERVICES* services);
const SYSVAR_DEVICE_SERVICES* SYSVAR_GetDeviceServices();

// Lookup.
const SYSVAR_INFO* SYSVAR_GetByIndex(int index);
int SYSVAR_IndexOf(const SYSVAR_INFO* row);
const SYSVAR_INFO* SYSVAR_Find(const QString& text);
int SYSVAR_FindIndex(const QString& text);

// Types and named values.
bool SYSVAR_IsStringType(const SYSVAR_INFO* row);
bool SYSVAR_IsSelectionType(const SYSVAR_INFO* row);
bool SYSVAR_IsU64OrStringListType(const SYSVAR_INFO* row);
int SYSVAR_GetValueSize(const SYSVAR_INFO* row);
QStringList SYSVAR_GetEnumNames(const SYSVAR_INFO* row);
QList<I64> SYSVAR_GetEnumValues(const SYSVAR_INFO* row);
QList<U64> SYSVAR_GetEnumValuesU64(const SYSVAR_INFO* row);
int SYSVAR_GetEnumValueByName(const SYSVAR_INFO* row, const QString& text, I64* value);
int SYSVAR_GetEnumValueU64ByName(const SYSVAR_INFO* row, const QString& text, U64* value);
QString SYSVAR_GetRangeText(const SYSVAR_INFO* row);
// The row's SysVarMin..SysVarMax limits; false when its range text names
// none (lists, texts, the 64-bit type, which ignores its range).
bool SYSVAR_GetRange(const SYSVAR_INFO* row, U64* min, U64* max);
// Whether a value lies within the row's limits, compared as the row's type
// reads its texts (4-byte rows on their low 32 bits, the signed type
// signed; a list's named values count); true for a row without limits.
bool SYSVAR_InRange(const SYSVAR_INFO* row, U64 value);

// Values.
I64 SYSVAR_ParseValue(const SYSVAR_INFO* row, const char* text, bool* ok);
int SYSVAR_SetValue(const SYSVAR_INFO* row, U64 value);
int SYSVAR_SetValueRaw(const SYSVAR_INFO* row, U64 value, bool persist);
int SYSVAR_SetValueText(const SYSVAR_INFO* row, const char* text, bool persist);
// Display text of the current value (value -1) or of the given value; the
// given value is formatted from a copy, the variable is not touched.
QString SYSVAR_GetValueText(const SYSVAR_INFO* row, I64 value = -1);
// Display text of exactly this value (no -1 convention), as the commands
// that set a variable from code show it.
QString SYSVAR_FormatValue(const SYSVAR_INFO* row, U64 value);
U64 SYSVAR_GetDefault(const SYSVAR_INFO* row);
bool SYSVAR_DiffersFromDefault(const SYSVAR_INFO* row);
I64 SYSVAR_GetValueByIndex(int index);
U64 SYSVAR_GetStoredValue(const SYSVAR_INFO* row);
QString SYSVAR_GetText(const SYSVAR_INFO* row);  // current text of a string row
void SYSVAR_MarkExplicitlySet(int index, U8 flag);

// Life cycle.
void SYSVAR_ResetAll();
void SYSVAR_SavePreferences();
void SYSVAR_LoadPreferences();

// Runs Edit.Preference / Edit.SysVar for a variable by id through the
// command path; false for an id outside the table.
bool APP_EditPreference(int id, I64 value, bool persist, bool echo);
bool APP_EditSysVar(int id, I64 value, bool echo);
