/* cp_common.h - what both core support plug-ins share: the host table they
 * were given, register and memory access through it, bounded text output,
 * data item and encoding texts, mapping symbols, ELF header checks and the
 * C type table.
 *
 * Stand-in for the maker's target support libraries. Every access to the
 * target goes through the host table (CORE_HOST_API); the plug-ins keep no
 * target state of their own beyond the configuration.
 */
#ifndef CP_COMMON_H
#define CP_COMMON_H

#include "core_plugin_api.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define CP_EXPORT extern "C" __attribute__((visibility("default")))

/* State shared by the slots of one plug-in library. */
struct CP_STATE {
  const CORE_HOST_API* Host;     /* host table from CORE_PLUGIN_SetAPI, null before */
  CORE_PLUGIN_CONFIG Config;     /* configuration of the last Init/Reconfigure */
  bool Initialized;              /* Init succeeded and Deinit not yet called */
  bool SemihostingActive;        /* InitSemihosting answered 0 */
  CP_U32 SemihostingModeBKPT;    /* ModeBKPT of the settings: 0 serve, 1 skip and continue, 2 halt */
  CP_U64 SemihostingResumePC;    /* where the served trap instruction ends; all ones: stay (trap address) */
  CP_U32 DasmContext;            /* changes whenever texts of the same bytes would change */
};
extern CP_STATE CP_State;

/* Bounded text builder: writes never pass Size-1, the text stays terminated. */
struct CP_TEXT {
  char* Buf;
  CP_U32 Size;
  CP_U32 Len;
};
void CP_TextInit(CP_TEXT* t, char* buf, CP_U32 size);
void CP_TextPut(CP_TEXT* t, const char* s);
void CP_TextPutN(CP_TEXT* t, const char* s, size_t n);
void CP_TextPutC(CP_TEXT* t, char c);
void CP_TextPrintf(CP_TEXT* t, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void CP_TextHex(CP_TEXT* t, CP_U64 value, int digits);   /* "0x" and upper-case digits */
void CP_Copy(char* dst, CP_U32 size, const char* src);

void CP_Log(CP_I32 type, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/* Memory: program file first, then the target (the host decides which). */
bool CP_ReadMem(CP_U64 addr, CP_U32 size, CP_U8* buf);
/* Reads up to size bytes, stopping at the first unreadable granule of
   `step` bytes; returns the count read. */
CP_U32 CP_ReadMemUpTo(CP_U64 addr, CP_U32 size, CP_U32 step, CP_U8* buf);
/* A value of `size` bytes in the given byte order. Inline: the decoders
   load every halfword through it. */
inline CP_U64 CP_Load(const CP_U8* p, CP_U32 size, bool bigEndian) {
  CP_U64 v = 0;
  for (CP_U32 i = 0; i < size; i++) {
    CP_U32 k = bigEndian ? i : size - 1 - i;
    v = (v << 8) | p[k];
  }
  return v;
}

/* Core registers by probe number, through the host table. */
bool CP_ReadProbeRegs(CP_U32 count, const CP_U32* probeRegs, CP_U64* values, CP_U8* status);
bool CP_WriteProbeRegs(CP_U32 count, const CP_U32* probeRegs, const CP_U64* values);
bool CP_ReadProbeReg(CP_U32 probeReg, CP_U64* value);

/* Symbol text of an address for comments: "name" or "name+0x10"; false when none. */
bool CP_SymbolText(CP_U64 addr, CP_TEXT* t);
/* Appends " ; " and the symbol text of a branch target, when there is one. */
void CP_PutSymComment(CP_TEXT* t, CP_U64 target);

/* The letter after "$" of the mapping symbol governing addr (0 when none
   governs it), and the end of its region. */
char CP_MappingSymbolAt(CP_U64 addr, CP_U64* end);

/* Encoding text of instruction bytes: halfwords or words in upper-case hex. */
CP_I32 CP_FormatEncoding(CP_U64 addr, CP_U32 len, bool halfwords, char* buf, CP_U32 size);
/* Data item text: directive, tab, value(s). `dirs` names the 1/2/4/8-byte directives. */
struct CP_DATA_DIRECTIVES {
  const char* Byte;
  const char* Half;
  const char* Word;
  const char* Dword;
};
CP_I32 CP_FormatData(CP_U64 addr, CP_U32 len, const CP_DATA_DIRECTIVES* dirs, bool asValue,
                     char* buf, CP_U32 size);

/* Mapping symbols "$x", "$x.n", "$xfoo": letter after the prefix decides. */
struct CP_MAPSYM_KIND {
  char Letter;            /* letter after "$" */
  CP_U8 IsData;
  const char* Text;       /* class text */
};
CP_I32 CP_ClassifyMappingSymbol(const CP_MAPSYM_KIND* kinds, int count, const char* name,
                                CP_U8* kind, char* text, CP_U32 textSize);

/* ELF header (first 52 bytes suffice): machine and class checks. */
CP_I32 CP_CheckElfHeader(CP_U32 size, const void* header, CP_U32 machine, bool allow32, bool allow64);
/* ReadElfHeaderInfo: the program's byte order (1 big-endian) in both outputs. */
CP_I32 CP_ReadElfHeaderInfo(CP_U32 size, const void* header, CP_U32* dataOrder, CP_U32* byteOrder);

/* C base type sizes: long and pointers follow the program's ELF class
   (ILP32 or LP64), long double is the architecture's. */
struct CP_CTYPE_ABI {
  CP_U32 LongDouble;      /* bytes */
  CP_U32 DefaultClass;    /* CORE_ELFCLASS_ taken for an unknown class */
};
CP_I32 CP_GetCTypeInfo(const CP_CTYPE_ABI* abi, CP_U32 elfClass, CP_U32 code, CORE_CTYPE_INFO* info);

/* Common export bodies */
CP_I32 CP_SetAPI(const CORE_HOST_API* api, CP_U32 size);

#endif
