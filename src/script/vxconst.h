// vxconst.h: the script constants (built-in and defined at run time), their
// lookup by name or display text, value parsing, frequency texts and the
// name tables of small enumerations.
// Thread rule: GUI thread only; the list and the frequency buffer have no locks.
#pragma once

#include <QString>

#include "foundation/types.h"

namespace VXAPI {

struct CONST_INFO {
  I64 value;         // the value
  const char* name;  // the name, as scripts write it
  const char* text;  // the display text
  U32 group;         // group number, 0 for none and for run-time constants
};

struct CONST_OLD_NAME {
  const char* oldName;
  const char* newName;
};
extern const CONST_OLD_NAME ConstOldNames[11];

enum { BUILTIN_CONST_COUNT = 154 };

void InitConstList();  // fills the list with the built-ins when it is empty
int ConstCount();
const CONST_INFO* ConstAt(int index);
void DefineConst(const char* name, const char* text, I64 value);
int FindConst(const QString& text, U32 group);  // list position or -1
const CONST_INFO* GetConst(const char* text, U32 group);
I64 ParseValue(const QString& text);
const char* GetConstText(const char* text);  // "" when none
const char* GetFrequencyText(I32 hz, bool withUnit);
I32 ParseFrequencyText(const char* text);

const char* GetAccessTypeName(int value);
const char* GetAccessWidthName(int value);
const char* GetBPStateName(int value);
const char* GetBPTypeName(int value);
const char* GetTargetIFName(int value);
const char* GetDisplayFormatName(int value);
const char* GetDataEventErrorText(I32 code);

}  // namespace VXAPI
