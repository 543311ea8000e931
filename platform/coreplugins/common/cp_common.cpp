/* cp_common.cpp - host access, texts and tables shared by the core support
 * plug-ins. */
#include "cp_common.h"

#include <cstdio>
#include <cstring>

CP_STATE CP_State;

void CP_TextInit(CP_TEXT* t, char* buf, CP_U32 size) {
  t->Buf = buf;
  t->Size = size;
  t->Len = 0;
  if (buf && size) buf[0] = 0;
}

void CP_TextPutN(CP_TEXT* t, const char* s, size_t n) {
  if (!t->Buf || t->Size == 0) return;
  size_t room = t->Size - 1 - t->Len;
  if (n > room) n = room;
  memcpy(t->Buf + t->Len, s, n);
  t->Len += (CP_U32)n;
  t->Buf[t->Len] = 0;
}

void CP_TextPut(CP_TEXT* t, const char* s) { CP_TextPutN(t, s, strlen(s)); }

void CP_TextPutC(CP_TEXT* t, char c) { CP_TextPutN(t, &c, 1); }

void CP_TextPrintf(CP_TEXT* t, const char* fmt, ...) {
  char tmp[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  if (n > 0) CP_TextPutN(t, tmp, (size_t)n < sizeof tmp ? (size_t)n : sizeof tmp - 1);
}

void CP_TextHex(CP_TEXT* t, CP_U64 value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = hex[value & 0xF];
    value >>= 4;
  } while (value || n < digits);
  CP_TextPutN(t, "0x", 2);
  while (n) CP_TextPutC(t, tmp[--n]);
}

void CP_Copy(char* dst, CP_U32 size, const char* src) {
  if (!dst || size == 0) return;
  size_t n = strlen(src);
  if (n >= size) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

void CP_Log(CP_I32 type, const char* fmt, ...) {
  if (!CP_State.Host || !CP_State.Host->Log) return;
  char tmp[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  CP_State.Host->Log(tmp, type);
}

bool CP_ReadMem(CP_U64 addr, CP_U32 size, CP_U8* buf) {
  const CORE_HOST_API* h = CP_State.Host;
  if (!h || size == 0) return false;
  if (addr + size < addr) return false;
  // The program file is cheaper and works while disconnected; the host's
  // target read falls back to it too, but asking it first skips the locks.
  if (h->ReadProgramBytes && h->ReadProgramBytes(addr, size, buf) == (CP_I32)size) return true;
  return h->ReadTargetMem && h->ReadTargetMem(addr, size, buf) == 0;
}

CP_U32 CP_ReadMemUpTo(CP_U64 addr, CP_U32 size, CP_U32 step, CP_U8* buf) {
  if (CP_ReadMem(addr, size, buf)) return size;
  CP_U32 got = 0;
  while (got + step <= size && CP_ReadMem(addr + got, step, buf + got)) got += step;
  return got;
}

bool CP_ReadProbeRegs(CP_U32 count, const CP_U32* probeRegs, CP_U64* values, CP_U8* status) {
  const CORE_HOST_API* h = CP_State.Host;
  if (!h || !h->ReadRegs_64 || count == 0) return false;
  return h->ReadRegs_64(probeRegs, values, status, count) >= 0;
}

bool CP_WriteProbeRegs(CP_U32 count, const CP_U32* probeRegs, const CP_U64* values) {
  const CORE_HOST_API* h = CP_State.Host;
  if (!h || !h->WriteRegs_64 || count == 0) return false;
  return h->WriteRegs_64(probeRegs, values, nullptr, count) >= 0;
}

bool CP_ReadProbeReg(CP_U32 probeReg, CP_U64* value) {
  CP_U8 st = 1;
  if (!CP_ReadProbeRegs(1, &probeReg, value, &st)) return false;
  return st == 0;
}

bool CP_SymbolText(CP_U64 addr, CP_TEXT* t) {
  const CORE_HOST_API* h = CP_State.Host;
  if (!h || !h->GetSymbolAt) return false;
  const char* name = nullptr;
  CP_U64 off = 0;
  if (h->GetSymbolAt(addr, &name, &off) < 0 || !name || !name[0]) return false;
  CP_TextPut(t, name);
  if (off) {
    CP_TextPutC(t, '+');
    CP_TextHex(t, off, 1);
  }
  return true;
}

void CP_PutSymComment(CP_TEXT* t, CP_U64 target) {
  char tmp[256];
  CP_TEXT s;
  CP_TextInit(&s, tmp, sizeof tmp);
  if (CP_SymbolText(target, &s)) {
    CP_TextPut(t, " ; ");
    CP_TextPut(t, tmp);
  }
}

char CP_MappingSymbolAt(CP_U64 addr, CP_U64* end) {
  const CORE_HOST_API* h = CP_State.Host;
  const char* name = nullptr;
  CP_U64 start = 0, stop = 0;
  if (!h || !h->GetMappingSymbolAt || h->GetMappingSymbolAt(addr, &name, &start, &stop) != 0 || !name ||
      name[0] != '$')
    return 0;
  if (end) *end = stop;
  return name[1];
}

CP_I32 CP_FormatEncoding(CP_U64 addr, CP_U32 len, bool halfwords, char* buf, CP_U32 size) {
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  CP_U8 bytes[16];
  if (len == 0 || len > sizeof bytes || !CP_ReadMem(addr, len, bytes)) return -1;
  bool be = CP_State.Config.InstEndian == 1;
  CP_U32 unit = halfwords ? 2 : (len >= 4 ? 4 : 2);
  if (len % unit) unit = 1;
  // Every unit as exactly twice its size in upper-case hexadecimal digits,
  // blank-separated; exports print one of these per row, so no printf.
  static const char digits[] = "0123456789ABCDEF";
  char out[sizeof bytes * 3];
  size_t n = 0;
  for (CP_U32 i = 0; i < len; i += unit) {
    if (i) out[n++] = ' ';
    CP_U64 v = CP_Load(bytes + i, unit, be);
    for (int d = (int)unit * 2 - 1; d >= 0; d--) out[n++] = digits[(v >> (4 * d)) & 0xF];
  }
  CP_TextPutN(&t, out, n);
  return (CP_I32)len;
}

CP_I32 CP_FormatData(CP_U64 addr, CP_U32 len, const CP_DATA_DIRECTIVES* dirs, bool asValue,
                     char* buf, CP_U32 size) {
  CP_TEXT t;
  CP_TextInit(&t, buf, size);
  CP_U8 bytes[64];
  if (len == 0) return -1;
  if (len > sizeof bytes) len = sizeof bytes;
  if (!CP_ReadMem(addr, len, bytes)) {
    // A data item whose bytes cannot be read still has a length; show it
    // honestly rather than failing the line.
    if (asValue) CP_TextPut(&t, "??");
    else CP_TextPrintf(&t, "%s\t??", dirs->Byte);
    return (CP_I32)len;
  }
  bool be = CP_State.Config.DataEndian == 1;
  const char* dir = nullptr;
  CP_U32 unit = 1;
  switch (len) {
    case 2: dir = dirs->Half; unit = 2; break;
    case 4: dir = dirs->Word; unit = 4; break;
    case 8: dir = dirs->Dword; unit = 8; break;
    default: dir = dirs->Byte; unit = 1; break;
  }
  if (!asValue) {
    CP_TextPut(&t, dir);
    CP_TextPutC(&t, '\t');
  }
  for (CP_U32 i = 0; i + unit <= len; i += unit) {
    if (i) CP_TextPut(&t, asValue ? " " : ", ");
    if (asValue) CP_TextPrintf(&t, "%0*llX", (int)(unit * 2), (unsigned long long)CP_Load(bytes + i, unit, be));
    else CP_TextHex(&t, CP_Load(bytes + i, unit, be), (int)(unit * 2));
  }
  return (CP_I32)len;
}

CP_I32 CP_ClassifyMappingSymbol(const CP_MAPSYM_KIND* kinds, int count, const char* name,
                                CP_U8* kind, char* text, CP_U32 textSize) {
  if (!name || name[0] != '$' || !name[1]) return 1;
  // "$t", "$t.12" and, for RISC-V, "$xrv32i2p1..." carry the class in the
  // first letter; anything else with a "$" is an ordinary local symbol.
  char c = name[1];
  for (int i = 0; i < count; i++) {
    if (kinds[i].Letter != c) continue;
    char next = name[2];
    if (next != 0 && next != '.' && !(c == 'x' && next >= 'a' && next <= 'z')) return 1;
    if (kind) *kind = kinds[i].IsData;
    if (text && textSize) CP_Copy(text, textSize, kinds[i].Text);
    return 0;
  }
  return 1;
}

CP_I32 CP_CheckElfHeader(CP_U32 size, const void* header, CP_U32 machine, bool allow32, bool allow64) {
  if (!header || size < 52) return 1;
  const CP_U8* h = (const CP_U8*)header;
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return 1;
  if ((h[4] == 1 && !allow32) || (h[4] == 2 && !allow64) || (h[4] != 1 && h[4] != 2)) return 1;
  if (h[5] != 1 && h[5] != 2) return 1;
  CP_U32 m = (CP_U32)CP_Load(h + 18, 2, h[5] == 2);
  return m == machine ? 0 : 1;
}

CP_I32 CP_ReadElfHeaderInfo(CP_U32 size, const void* header, CP_U32* dataOrder, CP_U32* byteOrder) {
  if (!header || size < 52) return -1;
  const CP_U8* h = (const CP_U8*)header;
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || (h[5] != 1 && h[5] != 2)) return -1;
  // Values in the program file follow the header's byte order (also in
  // BE8 images, whose instructions alone are little-endian). The project
  // load diagnostics compare the first output with the target's data byte
  // order, so both outputs carry it.
  CP_U32 be = h[5] == 2 ? 1 : 0;
  if (dataOrder) *dataOrder = be;
  if (byteOrder) *byteOrder = be;
  return 0;
}

CP_I32 CP_GetCTypeInfo(const CP_CTYPE_ABI* abi, CP_U32 elfClass, CP_U32 code, CORE_CTYPE_INFO* info) {
  if (!info || elfClass > CORE_ELFCLASS_64) return -1;
  if (elfClass == CORE_ELFCLASS_UNKNOWN) elfClass = abi->DefaultClass;
  CP_U32 word = elfClass == CORE_ELFCLASS_64 ? 8 : 4;   // long and pointers
  const CP_U8 F = CORE_CTYPE_FLAG_FLOAT, S = CORE_CTYPE_FLAG_SIGNED;
  CP_U32 size;
  CP_U8 flags;
  switch (code) {
    case 0: size = 0; flags = 0; break;
    case 1: size = 1; flags = S; break;
    case 2: case 14: size = 1; flags = 0; break;
    case 3: size = 2; flags = S; break;
    case 4: size = 2; flags = 0; break;
    case 5: case 16: size = 4; flags = S; break;
    case 6: size = 4; flags = 0; break;
    case 7: size = word; flags = S; break;
    case 8: case 15: size = word; flags = 0; break;
    case 9: size = 8; flags = S; break;
    case 10: size = 8; flags = 0; break;
    case 11: size = 4; flags = F | S; break;
    case 12: size = 8; flags = F | S; break;
    case 13: size = abi->LongDouble; flags = F | S; break;
    case 17: size = 4; flags = S; break;
    case 18: size = 8; flags = S; break;
    case 19: size = 4; flags = 0; break;
    case 20: size = 8; flags = 0; break;
    default: return -1;
  }
  info->TypeCode = code;
  info->Size = size;
  info->Align = (CP_I32)(size > 8 ? 16 : (size ? size : 1));
  info->Flags = flags;
  return 0;
}

CP_I32 CP_SetAPI(const CORE_HOST_API* api, CP_U32 size) {
  if (!api || size < CORE_HOST_API_SIZE) return -1;
  CP_State.Host = api;
  return 0;
}
