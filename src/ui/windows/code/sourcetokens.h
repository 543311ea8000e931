// sourcetokens.h: the words of a source line that the source window acts
// on: the identifier at a position, the member-access expression around it
// and the file name of an include directive.
// Any thread (pure text functions).
#pragma once

#include <QString>

enum SRC_TOKEN_KINDS {
  SRC_TOKEN_IDENTIFIER = 0,  // letters, digits, '_' and '#'
  SRC_TOKEN_MEMBER_ACCESS = 1,  // identifiers joined by "->", "." or "::"
  SRC_TOKEN_INCLUDE_FILE = 2    // the name between <> or "" of an include directive
};

// The token of a kind around a character index of a line (any index for an
// include directive); empty when there is none.
QString SRCWIN_GetToken(const QString& line, int index, int kind);
