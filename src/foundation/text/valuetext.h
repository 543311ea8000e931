// valuetext.h: texts of target values (raw little-endian bytes of a C base
// type whose size the core support plug-in reports) and their parsing back.
#pragma once

#include <QByteArray>
#include <QString>
#include "foundation/types.h"

// Type information record filled by the core support plug-in.
struct STR_BASE_TYPE_INFO {
  U32 reserved0;  // not used here
  U32 size;       // size in bytes of the base type
  U32 reserved1;  // not used here
  U8 isSigned;    // non-zero for a signed type
  U8 pad[3];      // zero
};
static_assert(sizeof(STR_BASE_TYPE_INFO) == 16, "plug-in record is 16 bytes");

// Services the value texts need from the core support layer; src/app
// installs them. A null table or slot means "none".
struct STR_VALUE_SERVICES {
  // Size and signedness of a C base type in a context, 0 on success; null:
  // no plug-in, every size is 0 and no value has a text.
  int (*baseTypeInfo)(U32 context, U32 baseType, STR_BASE_TYPE_INFO* info);
};
void STR_SetValueServices(const STR_VALUE_SERVICES* services);
const STR_VALUE_SERVICES* STR_GetValueServices();

enum STR_BASE_TYPES {
  STR_BT_CHAR = 1,
  STR_BT_UCHAR = 2,
  STR_BT_INT = 6,      // asked for as the fallback integer type
  STR_BT_FLOAT = 11,
  STR_BT_DOUBLE = 12,
  STR_BT_BOOL = 14,
};

// Output record of the floating-point bit-field texts.
struct FMT_BITS_OUTPUT {
  char* buffer;  // destination
  I32 capacity;  // size of the destination
  I32 length;    // characters stored so far
  I32 limit;     // at most this many characters
};
int FMT_FormatDoubleBits(FMT_BITS_OUTPUT* out, U32 sign, U32 exponent, U64 mantissa);
int FMT_FormatFloatBits(FMT_BITS_OUTPUT* out, U32 sign, U32 exponent, U32 mantissa);

// base: 16, 10, 8 (character literal), 2, or 0 for the type's default.
QString STR_FormatTargetValue(const U8* bytes, U32 context, U32 baseType, int base,
                              int digits, bool prefix, bool grouping);
QByteArray STR_ParseTargetValue(QString text, U32 context, U32 baseType, int base);
