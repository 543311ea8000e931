// msgcatalog.cpp: display forms, formatters and the ELF reader code map of
// the message catalogue (the entries are in msgcatalog_table.cpp).
#include "foundation/app/msgcatalog.h"

#include <cstdlib>
#include <cstring>
#include "foundation/text/fmt.h"

// Turns catalogue entries into display text. MSG_Init builds each entry's text and placeholder
// count, which MSG_Format and MSG_FormatEvent rely on, so it has to run before them;
// MSG_FormatText works from the bare template instead. A reader event goes from its code to an id,
// then to the entry, whose placeholders are filled from the event's text arguments into a copy,
// leaving the shared catalogue unchanged.
enum { _FLAG_INFO = 0x1, _FLAG_WARNING = 0x2, _FLAG_ERROR = 0x4 };

static bool _HasText(const char* s) { return s && *s; }

// An id is also the index of its slot. A slot that holds a different id counts as a gap and gives
// null.
const MSG_ENTRY* MSG_GetEntry(int id) {
  if (id < 0 || id >= MSG_CATALOG_SIZE) return nullptr;
  const MSG_ENTRY* e = &MSG_Catalog[id];
  return e->id == id ? e : nullptr;
}

int MSG_Init() {
  for (int i = 0; i < MSG_CATALOG_SIZE; i++) {
    MSG_ENTRY& e = MSG_Catalog[i];
    const char* templ = e.templ ? e.templ : "";
    int count = 0;
    // Counts '%' characters, not conversions: "%s at %d" gives 2, and "%%" adds 2 as well.
    for (const char* p = templ; *p; p++) count += *p == '%';
    e.placeholderCount = count;
    if (e.id != i) continue;
    bool explained = _HasText(e.description) || _HasText(e.cause) || _HasText(e.remedy);
    if (!(e.flags & _FLAG_INFO) && explained) {
      const char* level = (e.flags & _FLAG_WARNING) ? "warning" : (e.flags & _FLAG_ERROR) ? "error" : "";
      // The template goes in as an argument, so its conversions survive for later formatting: id
      // 115 with "Bad %s" as a warning becomes "warning (115): Bad %s."
      FMT_Print(e.text, MSG_TEXT_SIZE, "%s (%u): %s.", level, (unsigned)e.id, templ);
    } else {
      FMT_Print(e.text, MSG_TEXT_SIZE, "%s.", templ);
    }
  }
  return 0;
}

// The arguments must match the conversions in the entry's text. An unknown id gives a constant
// empty string that must not be written to; a text in the shared buffer lasts until the thread's
// next call that uses it.
char* MSG_Format(int id, char* buffer, int size, ...) {
  const MSG_ENTRY* e = MSG_GetEntry(id);
  if (!e) return (char*)"";
  if (!buffer || size == 0) {
    // Per thread, so that formatting off the GUI thread cannot overwrite a
    // text the GUI thread is still showing.
    thread_local char shared[MSG_TEXT_SIZE];
    buffer = shared;
    size = MSG_TEXT_SIZE;
  }
  FMT_OUTPUT out = {0, size, buffer, nullptr, nullptr};
  va_list ap;
  va_start(ap, size);
  FMT_FormatV(&out, e->text, ap);
  va_end(ap);
  return buffer;
}

// Leaves out the level, number and final full stop that MSG_Init adds. A null buffer gives null
// here, with no shared buffer to fall back on.
char* MSG_FormatText(int id, char* buffer, int size, ...) {
  const MSG_ENTRY* e = MSG_GetEntry(id);
  if (!e) return (char*)"";
  if (!buffer) return nullptr;
  FMT_OUTPUT out = {0, size, buffer, nullptr, nullptr};
  va_list ap;
  va_start(ap, size);
  FMT_FormatV(&out, e->templ ? e->templ : "", ap);
  va_end(ap);
  return buffer;
}

// The ranges fill ids 103 to 132, 253 to 283 and 0 to 11 without overlap: code 10 gives 109, 27
// gives 253 and 63 gives 0. Code 53 and those above 74 give -1, which MSG_GetEntry turns into
// null.
int MSG_EventCodeToId(U32 code) {
  if (code >= 1 && code <= 6) return (int)code + 102;
  if (code >= 7 && code <= 9) return (int)code + 103;
  if (code == 10) return 109;
  if (code == 11 || code == 12) return (int)code + 102;
  if (code == 13 || code == 14) return (int)code + 103;
  if (code == 15) return 115;
  if (code >= 16 && code <= 26) return (int)code + 102;
  if (code >= 27 && code <= 50) return (int)code + 226;
  if (code == 51 || code == 52) return (int)code + 79;
  if (code == 54) return 132;
  if (code >= 55 && code <= 61) return (int)code + 222;
  if (code == 62) return 129;
  if (code >= 63 && code <= 74) return (int)code - 63;
  return -1;
}

QString MSG_GetEventArg(const ELF_MESSAGE* msg, int index) {
  if (!msg || index < 0 || index > 3) return QString();
  const char* arg = index < (int)msg->argCount ? msg->args[index] : nullptr;
  if (!arg) return QStringLiteral("?");
  QString text = QString::fromUtf8(arg);
  // Keeps what follows the last separator of either kind, so "C:\out/a.elf" becomes "a.elf".
  int cut = qMax(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
  return cut >= 0 ? text.mid(cut + 1) : text;
}

// The reader hands over texts only, while some templates carry numeric
// conversions: each conversion takes the next text, numeric ones read it as
// a number first and show the text itself when it is none. Never lets a
// text be read as a pointer or an integer of the wrong size.
static void _FormatWithTextArgs(char* dst, int size, const char* format, const QByteArray* args, int nargs) {
  FMT_OUTPUT out = {0, size, dst, nullptr, nullptr};
  int next = 0;
  char piece[MSG_TEXT_SIZE];
  char spec[32];
  const char* f = format;
  while (*f) {
    if (*f != '%') {
      FMT_PutChar(&out, *f++);
      continue;
    }
    const char* start = f++;
    while (*f && strchr("-+ #0'^", *f)) f++;
    while (*f >= '0' && *f <= '9') f++;
    if (*f == '.') {
      f++;
      while (*f >= '0' && *f <= '9') f++;
    }
    // Measured before the length modifiers, which are thus dropped: "%08lx" keeps "%08" and gets
    // "llx" to match the long long passed below.
    int flagsAndWidth = (int)(f - start);
    while (*f && strchr("hlLjzt", *f)) f++;
    char conv = *f;
    if (!conv) break;
    f++;
    if (conv == '%') {
      FMT_PutChar(&out, '%');
      continue;
    }
    const char* text = next < nargs ? args[next].constData() : "?";
    next++;
    // At most 27 bytes are kept, so "ll", the conversion and the terminator still fit in spec; a
    // longer prefix shrinks to the bare '%'.
    if (flagsAndWidth >= (int)sizeof(spec) - 4) flagsAndWidth = 1;
    memcpy(spec, start, (size_t)flagsAndWidth);
    char* end = nullptr;
    bool numeric = strchr("diuoxXc", conv) != nullptr;
    bool floating = strchr("eEfFgG", conv) != nullptr;
    if (numeric && *text) {
      // Base 0 reads "0x1F" as 31 and "010" as 8. The whole text must be a number, so "12ab" is
      // shown as text.
      long long sv = strtoll(text, &end, 0);
      if (end && *end == 0) {
        spec[flagsAndWidth] = 'l';
        spec[flagsAndWidth + 1] = 'l';
        spec[flagsAndWidth + 2] = conv == 'c' ? 'd' : conv;
        spec[flagsAndWidth + 3] = 0;
        if (conv == 'c') FMT_Print(piece, sizeof(piece), "%c", (int)sv);
        else FMT_Print(piece, sizeof(piece), spec, sv);
      } else {
        numeric = false;
      }
    } else if (floating && *text) {
      double dv = strtod(text, &end);
      if (end && *end == 0) {
        spec[flagsAndWidth] = conv;
        spec[flagsAndWidth + 1] = 0;
        FMT_Print(piece, sizeof(piece), spec, dv);
        // Marks the piece as done, so the text fallback below does not overwrite it.
        numeric = true;
      }
    }
    if (!numeric) {
      spec[flagsAndWidth] = 's';
      spec[flagsAndWidth + 1] = 0;
      FMT_Print(piece, sizeof(piece), spec, text);
    }
    for (const char* p = piece; *p; p++) FMT_PutChar(&out, *p);
  }
  if (out.length < size) dst[out.length] = 0;
  else if (size > 0) dst[size - 1] = 0;
}

// Returns -1 with out untouched when the code has no entry or the count is above 4, the number of
// arguments an event can supply; LOG_ElfReaderCallback then keeps the reader's own text.
int MSG_FormatEvent(const ELF_MESSAGE* msg, MSG_ENTRY* out) {
  if (!msg || !out) return -1;
  const MSG_ENTRY* e = MSG_GetEntry(MSG_EventCodeToId(msg->code));
  if (!e) return -1;
  char text[MSG_TEXT_SIZE];
  if (e->placeholderCount == 0) {
    FMT_Print(text, sizeof(text), "%s", e->text);
  } else if (e->placeholderCount <= 4) {
    QByteArray args[4];
    for (int i = 0; i < 4; i++) args[i] = MSG_GetEventArg(msg, i).toUtf8();
    _FormatWithTextArgs(text, sizeof(text), e->text, args, e->placeholderCount);
  } else {
    return -1;
  }
  *out = *e;
  memcpy(out->text, text, sizeof(text));
  out->text[MSG_TEXT_SIZE - 1] = 0;
  out->placeholderCount = 0;
  return 0;
}
