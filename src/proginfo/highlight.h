// highlight.h: syntax highlighting of source and disassembly text: small
// lexers that split a text into styled spans, the gap filler, the pre-pass
// that finds the lexer state at each line start, and comment masking.
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include "elf/parser/elf_query.h"
#include "foundation/types.h"

// A run of characters of a text.
struct SRCTXT_SPAN {
  int start;    // first character
  int length;   // number of characters
};
typedef QList<SRCTXT_SPAN> SRCTXT_SPANS;

enum SYNTAX_STYLES {
  SYNTAX_NONE = 0,        // gaps
  SYNTAX_COMMENT = 1,
  SYNTAX_STRING = 2,      // string and character literals, include file names
  SYNTAX_KEYWORD = 3,
  SYNTAX_DIRECTIVE = 4,   // preprocessor directives
  SYNTAX_WORD = 5,        // other words of C text
  SYNTAX_MNEMONIC = 6,    // words in the mnemonic column of disassembly text
  SYNTAX_LABEL = 7,       // symbol references and other disassembly words
  SYNTAX_IMMEDIATE = 8,
  SYNTAX_REGISTER = 9     // register names in operands
};
typedef QList<SYNTAX_STYLES> SRCTXT_STYLES;

// Highlighting modes: the source-language code of a document, or 4 for
// disassembly lines.
enum SRCTXT_MODES {
  SRCTXT_MODE_C = 1, SRCTXT_MODE_CPP = 2, SRCTXT_MODE_ASM = 3,
  SRCTXT_MODE_DISASSEMBLY = 4, SRCTXT_MODE_RUST = 5
};

// Lexer states carried from one call to the next.
enum SRCTXT_STATES {
  SRCTXT_STATE_NONE = 0,
  SRCTXT_STATE_BLOCK_COMMENT = 1, SRCTXT_STATE_LINE_COMMENT = 2, SRCTXT_STATE_SEMI_COMMENT = 3,
  SRCTXT_STATE_WORD = 4, SRCTXT_STATE_STRING = 5, SRCTXT_STATE_CHAR = 6,
  SRCTXT_STATE_INCLUDE = 7, SRCTXT_STATE_DIRECTIVE = 8,
  SRCTXT_STATE_IMMEDIATE = 9, SRCTXT_STATE_IDENTIFIER = 10, SRCTXT_STATE_SYMREF = 11,
  SRCTXT_STATE_RS_LINE_COMMENT = 12, SRCTXT_STATE_RS_BLOCK_COMMENT = 13
};

// What the highlighter needs of the core support and the register window.
// Their owners install the entries; until then the mnemonic column has no
// width and no word is a register name.
struct SRCTXT_HOST {
  // Maximum mnemonic length in characters (static core information).
  U32 (*maxMnemonicLength)();
  // Location of a register name as the main window's first register window
  // gives it; false when there is no register window.
  bool (*registerLocation)(const QString& name, ELF_SYM_LOC* location);
};
void SRCTXT_SetHost(const SRCTXT_HOST* host);

// Column at which the mnemonic starts in the disassembly text being
// highlighted; callers set it before each call.
extern int AsmMnemonicColumn;

void SRCTXT_HighlightCLine(int mode, const QString& text, SRCTXT_SPANS& spans,
                           SRCTXT_STYLES& styles, int& state);
void SRCTXT_HighlightComments(const QString& text, SRCTXT_SPANS& spans, SRCTXT_STYLES& styles,
                              int& state);
void SRCTXT_HighlightAsmLine(const QString& text, SRCTXT_SPANS& spans, SRCTXT_STYLES& styles,
                             int& state);
// Runs the lexer of a mode (no spans for an unknown mode).
void SRCTXT_Highlight(int mode, const QString& text, SRCTXT_SPANS& spans, SRCTXT_STYLES& styles,
                      int& state);
void SRCTXT_FillSpanGaps(SRCTXT_SPANS& spans, SRCTXT_STYLES& styles, int length);
bool SRCTXT_IsRegisterName(int column, const QString& word);
// The lexer state at each line start of a text; the first line starts in
// startState (a text cut out of a document at a line start).
QList<int> SRCTXT_GetLineStartStates(int mode, const QString& text, int startState = 0);
void SRCTXT_GetCommentSpans(const QString& text, SRCTXT_SPANS& spans);
void SRCTXT_MaskComments(QString& text, QChar fill);
const QStringList& SRCTXT_GetKeywords();
const QStringList& SRCTXT_GetDirectives();
