// textpos.h: the program text under a text position: the C expression
// around a column of a source line, and the word around a column of a
// disassembly line.
#pragma once

#include <QString>

// Start and length of the expression around position (a variable, a member
// access chain, an array element); 0 and 0 when there is none.
void SRCTXT_GetExpressionAt(const QString& text, int position, int& start, int& length);
// Start and length of the symbol-like word around position; length 0 for a
// position outside the text.
void SRCTXT_GetWordAt(const QString& text, int position, int& start, int& length);
// True when position lies inside an unclosed "[" of the expression run
// before it.
bool SRCTXT_IsInBrackets(const QString& text, int position);
