// fmtx.cpp: the buffer formatter. Prints every integer from 32 bits and lets
// conversion characters be bound to handlers at run time.
#include "foundation/text/fmtx.h"

#include <climits>
#include <cstring>
#include "foundation/text/fmtspec.h"

FMTX_CONVERSION* FMTX_Conversions = nullptr;

static const char _Digits[] = "0123456789ABCDEF";

void FMTX_PutChar(FMTX_BUFFER* out, FMTX_FLUSH* flush, int c) {
  if (out->length + 1 < out->capacity) {
    out->buffer[out->length] = (char)c;
    if (out->length < INT_MAX) out->length++;
    if (out->length + 1 == out->capacity && flush && flush->flush) flush->flush(flush);
    return;
  }
  if (out->length < INT_MAX) out->length++;
}

int FMTX_PrintUnsigned(FMTX_BUFFER* out, FMTX_FLUSH* flush, U32 value, int base, int flags,
                       int width, int precision) {
  if (base < 2 || base > 16) base = 10;
  char digits[33];
  int n = 0;
  do {
    digits[n++] = _Digits[value % (U32)base];
    value /= (U32)base;
  } while (value);

  char sign = 0;
  if (flags & FMTX_FLAG_NEGATIVE) sign = '-';
  else if (flags & FMTX_FLAG_PLUS) sign = '+';
  else if (flags & FMTX_FLAG_BLANK) sign = ' ';

  I64 w = (I64)width - (n - 1) - (sign ? 1 : 0);
  I64 p = (I64)precision - (n - 1);
  if ((flags & FMTX_FLAG_ZERO) && precision == -1) {
    // Zero padding becomes leading zeros.
    p = w;
    w = 0;
  }
  int produced = 0;
  if (!(flags & FMTX_FLAG_LEFT)) {
    char pad = (flags & FMTX_FLAG_ZERO) ? '0' : ' ';
    I64 floor = p > 1 ? p : 1;
    while (w > floor) {
      FMTX_PutChar(out, flush, pad);
      produced++;
      w--;
    }
  }
  if (sign) {
    FMTX_PutChar(out, flush, sign);
    produced++;
  }
  while (p > 1) {
    FMTX_PutChar(out, flush, '0');
    produced++;
    p--;
    w--;
  }
  while (n > 0) {
    FMTX_PutChar(out, flush, digits[--n]);
    produced++;
  }
  if (flags & FMTX_FLAG_LEFT) {
    while (w > 1) {
      FMTX_PutChar(out, flush, ' ');
      produced++;
      w--;
    }
  }
  return produced;
}

int FMTX_PrintSigned(FMTX_BUFFER* out, FMTX_FLUSH* flush, I32 value, int base, int flags,
                     int width, int precision) {
  U32 mag = (U32)value;
  if (value < 0) {
    mag = 0u - (U32)value;
    flags |= FMTX_FLAG_NEGATIVE;
  }
  return FMTX_PrintUnsigned(out, flush, mag, base, flags, width, precision);
}

void FMTX_AddConversion(FMTX_CONVERSION* node) {
  if (!node) return;
  for (FMTX_CONVERSION* c = FMTX_Conversions; c; c = c->next) {
    if (c->conversion == node->conversion) return;  // the first registration wins
  }
  node->next = FMTX_Conversions;
  FMTX_Conversions = node;
}

static const FMTX_PRIMITIVES _Primitives = {FMTX_PutChar, FMTX_PrintUnsigned, FMTX_PrintSigned};

static const FMT_FLAG_CHAR _Flags[] = {{'-', FMTX_FLAG_LEFT}, {'+', FMTX_FLAG_PLUS}, {' ', FMTX_FLAG_BLANK},
                                       {'#', FMTX_FLAG_ALT}, {'0', FMTX_FLAG_ZERO}, {0, 0}};

static void _PutString(FMTX_BUFFER* out, const char* s, int flags, int width, int precision) {
  if (!s) s = "(null)";
  int n;
  if (precision >= 0) {
    const void* z = memchr(s, 0, (size_t)precision);
    n = z ? (int)((const char*)z - s) : precision;
  } else {
    size_t len = strlen(s);
    n = len > (size_t)INT_MAX ? INT_MAX : (int)len;
  }
  // Without a width the precision is the field width, so a short string is
  // padded up to the precision.
  int field = width >= 0 ? width : (precision >= 0 ? precision : n);
  int pad = field - n;
  if (!(flags & FMTX_FLAG_LEFT)) {
    for (int i = 0; i < pad; i++) FMTX_PutChar(out, nullptr, ' ');
  }
  for (int i = 0; i < n; i++) FMTX_PutChar(out, nullptr, s[i]);
  if (flags & FMTX_FLAG_LEFT) {
    for (int i = 0; i < pad; i++) FMTX_PutChar(out, nullptr, ' ');
  }
}

static bool _RunExtension(FMTX_BUFFER* out, char conv, va_list* ap, int flags, int width, int precision) {
  for (FMTX_CONVERSION* c = FMTX_Conversions; c; c = c->next) {
    if (c->conversion == conv) {
      if (c->handler) c->handler(out, nullptr, &_Primitives, ap, flags, width, precision);
      return true;
    }
  }
  return false;
}

int FMTX_Format(FMTX_BUFFER* out, const char* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  const char* f = format ? format : "";
  while (*f) {
    if (*f != '%') {
      FMTX_PutChar(out, nullptr, *f++);
      continue;
    }
    f++;
    int flags = FMT_ReadFlags(f, _Flags);
    int width = -1;
    if (*f == '*') {
      int w = va_arg(ap, int);
      if (w < 0) {
        flags |= FMTX_FLAG_LEFT;
        width = w == INT_MIN ? INT_MAX : -w;
      } else {
        width = w;
      }
      f++;
    } else if (*f >= '1' && *f <= '9') {
      width = FMT_ReadNumber(f);
    }
    int precision = -1;
    if (*f == '.') {
      f++;
      if (*f == '*') {
        precision = va_arg(ap, int);
        f++;
      } else {
        precision = FMT_ReadNumber(f);
      }
    }
    while (*f == 'h' || *f == 'l') f++;
    char conv = *f;
    if (!conv) break;  // the format ends inside a specification
    f++;
    switch (conv) {
    case '%':
      FMTX_PutChar(out, nullptr, '%');
      break;
    case 'c':
      FMTX_PutChar(out, nullptr, (char)va_arg(ap, int));
      break;
    case 'd':
    case 'i':  // a plain "%d": leaving the argument would shift every later one
      FMTX_PrintSigned(out, nullptr, va_arg(ap, int), 10, flags, width, precision);
      break;
    case 'u':
      FMTX_PrintUnsigned(out, nullptr, va_arg(ap, unsigned int), 10, flags, width, precision);
      break;
    case 'o':
      FMTX_PrintUnsigned(out, nullptr, va_arg(ap, unsigned int), 8, flags, width, precision);
      break;
    case 'x':
    case 'X':
      FMTX_PrintUnsigned(out, nullptr, va_arg(ap, unsigned int), 16, flags, width, precision);
      break;
    case 'p':
      FMTX_PrintUnsigned(out, nullptr, (U32)(uintptr_t)va_arg(ap, void*), 16, flags, -1, 8);
      break;
    case 's':
      _PutString(out, va_arg(ap, const char*), flags, width, precision);
      break;
    case '_':
      if (!*f) goto done;
      _RunExtension(out, *f++, &ap, flags, width, precision);
      break;
    default:
      _RunExtension(out, conv, &ap, flags, width, precision);
      break;
    }
  }
done:
  va_end(ap);
  if (out->capacity >= 1 && out->buffer) {
    int end = out->length < out->capacity - 1 ? out->length : out->capacity - 1;
    out->buffer[end] = 0;
  }
  return out->length;
}

int FMTX_Sprintf(char* buffer, int capacity, const char* format, ...) {
  FMTX_BUFFER out = {buffer, capacity, 0};
  va_list ap;
  va_start(ap, format);
  int n = FMTX_Format(&out, format, ap);
  va_end(ap);
  return n;
}
