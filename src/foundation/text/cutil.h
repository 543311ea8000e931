// cutil.h: procedural helpers on NUL-terminated 8-bit strings and raw bytes:
// endian reads, bounded copies, in-buffer replace, number parsing and the
// texts of durations, frequencies, byte sizes, dates and grouped numbers.
#pragma once

#include "foundation/types.h"

struct CUTIL_DATETIME {
  U16 year;
  U16 month;        // 1 to 12
  U16 day;
  U16 hour;
  U16 minute;
  U16 second;
  U16 millisecond;
};

U32 CUTIL_ReadU32(const U8* bytes, int bigEndian);
U64 CUTIL_ReadU64(const U8* bytes, int bigEndian);

char* CUTIL_StrCopy(char* dst, const char* src, U32 size);
int CUTIL_StrCopy255(char* dst, const char* src);
void CUTIL_StrCat(char* buf, const char* src, U32 size);
void CUTIL_StrNCat(char* buf, const char* src, U32 n, U32 size);
char* CUTIL_StrDup(const char* src);
int CUTIL_QuoteInPlace(void* reserved, char* text);
const char* CUTIL_FileNameFromPath(const char* path);
const char* CUTIL_GetSpaces(int n);
const char* CUTIL_GetDashes(int n);

int CUTIL_ReplaceFirst(U32 capacity, char* text, const char* pattern, const char* replacement);
int CUTIL_ReplaceAll(U32 capacity, char* text, const char* pattern, const char* replacement);

int CUTIL_ParseNumber(const char* text, U32* out);
int CUTIL_ParseNumberAdvance(const char** cursor, I64* out, int hexDefault);
int CUTIL_ParseHexInText(const char* text, void* reserved, I64* out);

const char* CUTIL_FormatTime(U64 value, bool withUnit, bool nanoseconds, bool grouped);
int CUTIL_GetTimeTextWidth(U64 nanoseconds);
int CUTIL_CountHexDigits(U64 value);
const char* CUTIL_FormatFrequency(U32 hz, void* reserved, char* buffer);
char* CUTIL_FormatByteSize(U64 bytes, char* buffer);
char* CUTIL_FormatDecimalGrouped(U64 value, int width, void* reserved, char* buffer);
int CUTIL_FormatDateTime(char* buffer, int size, CUTIL_DATETIME* date);
