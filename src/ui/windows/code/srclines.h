// srclines.h: the text of one source line for the code windows, from the
// document text the program information hands out, each document split into
// lines once (the disassembly lines and the CSV export ask line by line).
// GUI thread only.
#pragma once

#include <QString>
#include "proginfo/srcloc.h"

// The line's text (untrimmed); empty for a line outside the document. With
// load, a document not read yet is read first.
QString CODE_GetSourceLine(const CSrcLoc& loc, bool load);
// Forgets the split documents (a program file was opened or closed).
void CODE_ClearSourceLines();
