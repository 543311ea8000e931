// scripttext.h: reading a project script's text: the body of an event
// function, found on a copy whose comments and string literals are blanked,
// and the questions asked of it after a project was opened.
// GUI thread only.
#pragma once

#include <QString>

// The text with every comment and string or character literal overwritten
// by blanks, line ends kept: offsets stay the same.
QString PROJECT_MaskScriptText(const QString& text);

// Finds the body of event function id in text: the definition (the name as
// a whole word, then "(", ")" and "{", outside comments and strings), the
// body starting after the line end behind that brace and ending at the
// matching closing brace (braces in comments and strings do not count).
// 0 with *start and *end (the closing brace's index), or -1, logged to the
// log file.
int PROJECT_FindScriptFunctionBody(const QString& text, int id, int* start, int* end);
