// msgcatalog.h: the catalogue of user-facing errors, warnings and notes,
// addressed by id, with its formatters and the map from ELF reader codes.
#pragma once

#include <QString>
#include "foundation/types.h"

enum { MSG_CATALOG_SIZE = 284, MSG_TEXT_SIZE = 256 };

// One catalogue entry.
struct MSG_ENTRY {
  I32 id;                    // equal to the entry's index
  U32 flags;                 // MSG_FLAGS: severity and outputs
  I32 placeholderCount;      // '%' characters in the template, set by MSG_Init
  char text[MSG_TEXT_SIZE];  // display form, built by MSG_Init (itself a format)
  const char* templ;         // message text with printf placeholders
  const char* description;   // what happened, or ""
  const char* cause;         // likely causes, or ""
  const char* remedy;        // what the user can do, or ""
};

extern MSG_ENTRY MSG_Catalog[MSG_CATALOG_SIZE];

// Record through which the ELF parser and the DWARF library report.
struct ELF_MESSAGE {
  U32 code;              // parser error code (43-74) or DWARF error number; 0 for info lines
  U32 flags;             // MSG_FLAGS
  U32 line;              // DWARF library source line, else 0
  U32 argCount;          // 0 to 4
  const char* args[4];   // argument texts
  const char* text;      // the message text, null for DWARF library errors
  const char* function;  // failing DWARF library function, else null
};

// Builds every entry's placeholder count and display text. Returns 0.
int MSG_Init();
// Formats the display text of entry id with the arguments. A null buffer or
// size 0 uses a per-thread 256-byte buffer. An unknown id gives "".
char* MSG_Format(int id, char* buffer, int size, ...);
// The same with the bare template; a null buffer writes nothing.
char* MSG_FormatText(int id, char* buffer, int size, ...);
// Maps an ELF reader code to its entry, formats it with the message's text
// arguments and fills *out. 0, or -1 when the code has no entry.
int MSG_FormatEvent(const ELF_MESSAGE* msg, MSG_ENTRY* out);
// Catalogue id of an ELF reader code, -1 when it has none.
int MSG_EventCodeToId(U32 code);
// Argument index (0 to 3) of msg: "?" for null, a path's file name only.
QString MSG_GetEventArg(const ELF_MESSAGE* msg, int index);
// The entry of an id, or null when the id names none.
const MSG_ENTRY* MSG_GetEntry(int id);
