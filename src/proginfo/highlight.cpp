// highlight.cpp: the C, comment-only and disassembly lexers, the gap filler,
// the line-start pre-pass and comment masking. Every lexer works on the text
// as 8-bit characters, one byte per character, so positions stay the
// caller's character positions.
#include "proginfo/highlight.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

// Splits source and disassembly text into spans with a parallel list of styles, and works out the
// state in which each line of a longer text begins. SRCTXT_Highlight picks the lexer for a mode;
// that lexer clears both lists, starts from the state the line before left, and leaves the state
// for the next line. Lines must therefore be lexed in order, or be started from the states
// SRCTXT_GetLineStartStates returns. That pre-pass repeats the lexers' start and end rules without
// emitting spans, so a rule changed in one must change in the other. Unstyled stretches get no
// span until SRCTXT_FillSpanGaps adds them.
int AsmMnemonicColumn = 0;

static const SRCTXT_HOST* _host = nullptr;   // core support and register window

// Keeps the pointer, not a copy, so the host must outlive its use here. Null is allowed: the
// readers of _host test it and its callbacks before calling.
void SRCTXT_SetHost(const SRCTXT_HOST* host) { _host = host; }

// The width in columns of the mnemonic field. 0 without a host or callback, which leaves that
// field empty, so no word is then styled as a mnemonic.
static int _MaxMnemonicLength() {
  return _host && _host->maxMnemonicLength ? (int)_host->maxMnemonicLength() : 0;
}

/* ---- word lists and character classes -------------------------------- */

const QStringList& SRCTXT_GetKeywords() {
  static const QStringList words = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char16_t", "char32_t", "class", "compl", "const", "constexpr",
    "const_cast", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "return", "short", "signed", "sizeof", "static", "static_assert",
    "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
    "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "uchar", "uint",
    "ulong", "ushort", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
    "override", "final", "null", "restrict"};
  return words;
}

const QStringList& SRCTXT_GetDirectives() {
  static const QStringList words = {
    "#include", "#define", "#undef", "#if", "#ifdef", "#ifndef", "#error", "#pragma", "#else",
    "#elif", "#endif", "#if defined", "#warning", "#elif defined"};
  return words;
}

// Digits may continue a word but not start one, which is the difference from _IsWordStart. Letters
// beyond ASCII are in neither class and end a word.
static bool _IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

static bool _IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

// Decides both ends of a C word: one starts at the text's beginning or after a separator, and is a
// keyword in mid-line when a separator follows. "." is not in the set, so in "obj.name" the part
// after the dot starts no word and stays without a span.
static bool _IsSeparator(char c) {
  switch (c) {
    case '\t': case ' ': case '(': case ')': case '*': case ',': case ':': case ';':
    case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// With "." and ":" included, "b.n" and "loop:" are one token each.
static bool _IsAsmIdentChar(char c) { return c == '.' || c == ':' || _IsWordChar(c); }

// What may stand directly before an identifier. Digits are missing, so the "x" of "0x1F" starts
// none; "-" is there so that both names in "{r4-r7}" are found.
static bool _IsAsmIdentPredecessor(char c) {
  switch (c) {
    case ' ': case '(': case ',': case '-': case '.': case '=': case '[': case '{':
      return true;
    default:
      return false;
  }
}

// "," belongs to the set, so the span for "#0x10, r2" is "#0x10," with its comma and ends at the
// blank.
static bool _IsImmediateChar(char c) {
  return c == '+' || c == ',' || c == '-' || c == '.' || c == 'X' || c == 'x' ||
         (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A quote is escaped by an odd number of backslashes directly before it.
template <typename C>
static bool _IsEscaped(const C* b, int i) {
  // The run is counted back from i: in \\" there are two backslashes, an even number, so the quote
  // is live; in \" there is one and it is escaped.
  int n = 0;
  while (i - 1 - n >= 0 && b[i - 1 - n] == '\\') n++;
  return n & 1;
}

// "*/" ending at i closes a block comment; the "*" of the opening "/*"
// (which starts at open, -1 when the comment began in an earlier text) does
// not count, so "/*/" stays open.
template <typename C>
static bool _ClosesBlock(const C* b, int i, int open) {
  return i > 0 && b[i - 1] == '*' && b[i] == '/' && (open < 0 || i - 1 >= open + 2);
}

static QByteArray _Bytes(const QString& text) { return text.toLatin1(); }

static QString _Slice(const QByteArray& b, int from, int to) {
  return QString::fromLatin1(b.constData() + from, to - from);
}

/* ---- C lexer ----------------------------------------------------------- */

namespace {

// Appends to both lists together, so that styles[k] belongs to spans[k]. It holds references to
// the caller's lists and must not outlive them.
struct Emitter {
  SRCTXT_SPANS& spans;
  SRCTXT_STYLES& styles;
  void operator()(int from, int to, SYNTAX_STYLES style) {
    // An empty line inside a block comment arrives here as put(0, 0) and must add no span.
    if (to <= from) return;
    spans.append({from, to - from});
    styles.append(style);
  }
};

// An emitter for a new line: what the last line left in the lists goes.
static Emitter _Begin(SRCTXT_SPANS& spans, SRCTXT_STYLES& styles) {
  spans.clear();
  styles.clear();
  return {spans, styles};
}

}  // namespace

// Walks the text once. The switch ends the token that is open, then the block after it may start a
// new one at the same character. On entry state may name a token left open by the text before, and
// on return it names the one left open by this text. Mode decides two things: keywords are looked
// up in C and C++, and ";" starts a comment in assembler.
void SRCTXT_HighlightCLine(int mode, const QString& text, SRCTXT_SPANS& spans,
                           SRCTXT_STYLES& styles, int& state) {
  Emitter put = _Begin(spans, styles);
  const QByteArray bytes = _Bytes(text);
  const char* b = bytes.constData();
  const int n = bytes.size();
  const bool keywords = mode == SRCTXT_MODE_C || mode == SRCTXT_MODE_CPP;
  // Starting at 0 matters for a carried-over token, whose span in this text begins at the first
  // character.
  int e = 0;        // start of the open token
  int open = -1;    // start of a block comment opened in this text
  // Lives for the rest of one character's pass. It keeps a closing quote from opening a new string
  // at once, and lets "<" open an include name when it stands directly after a directive.
  int prev = SRCTXT_STATE_NONE;     // kind of the token that ended at this character
  for (int i = 0; i < n; i++) {
    const char c = b[i];
    switch (state) {
      case SRCTXT_STATE_BLOCK_COMMENT:
        if (_ClosesBlock(b, i, open)) {
          put(e, i + 1, SYNTAX_COMMENT);
          state = SRCTXT_STATE_NONE;
          prev = SRCTXT_STATE_NONE;
          continue;   // the "/" may not start anything
        }
        break;
      case SRCTXT_STATE_LINE_COMMENT:
      case SRCTXT_STATE_SEMI_COMMENT:
        if (c == '\n') {
          // The line break is part of the comment's span, so a text of several lines gives line
          // comments that include their "\n".
          put(e, i + 1, SYNTAX_COMMENT);
          state = SRCTXT_STATE_NONE;
        }
        break;
      case SRCTXT_STATE_WORD:
        if (!_IsWordChar(c)) {
          QString word = _Slice(bytes, e, i);
          bool keyword = keywords && _IsSeparator(c) && word.length() <= 13 &&
                         SRCTXT_GetKeywords().contains(word);
          // The character at i is not in the word; it is examined again below, so in "x//y" the
          // first "/" both ends "x" and starts the comment.
          put(e, i, keyword ? SYNTAX_KEYWORD : SYNTAX_WORD);
          state = SRCTXT_STATE_NONE;
        }
        break;
      case SRCTXT_STATE_STRING:
      case SRCTXT_STATE_CHAR:
        if (c == (state == SRCTXT_STATE_STRING ? '"' : '\'') && !_IsEscaped(b, i)) {
          put(e, i + 1, SYNTAX_STRING);
          prev = state;
          state = SRCTXT_STATE_NONE;
        }
        break;
      case SRCTXT_STATE_INCLUDE:
        if (c == '>') {
          put(e, i + 1, SYNTAX_STRING);
          prev = SRCTXT_STATE_INCLUDE;
          state = SRCTXT_STATE_NONE;
        }
        break;
      case SRCTXT_STATE_DIRECTIVE:
        if (!_IsWordStart(c)) {
          state = SRCTXT_STATE_NONE;
          QString directive = _Slice(bytes, e, i);
          // The list is compared with the "#" included. A "#" name that is not listed gets no span
          // and does not set prev, so a "<" after it opens no include name.
          if (directive.length() <= 9 && SRCTXT_GetDirectives().contains(directive)) {
            put(e, i, SYNTAX_DIRECTIVE);
            prev = SRCTXT_STATE_DIRECTIVE;
          }
        }
        break;
      default:
        break;
    }
    // Reached with the same character that has just ended a token, as well as with characters
    // outside any token. An apostrophe after a word character starts no literal, so the one in
    // 1'000 does not turn the rest of the line into a string.
    if (state == SRCTXT_STATE_NONE) {
      const char next = i + 1 < n ? b[i + 1] : 0;
      const char before = i > 0 ? b[i - 1] : 0;
      int start = SRCTXT_STATE_NONE;
      if (c == '/' && next == '/') start = SRCTXT_STATE_LINE_COMMENT;
      else if (c == '/' && next == '*') start = SRCTXT_STATE_BLOCK_COMMENT;
      else if (c == ';' && mode == SRCTXT_MODE_ASM) start = SRCTXT_STATE_SEMI_COMMENT;
      else if (c == '\'' && prev != SRCTXT_STATE_CHAR && !(i > 0 && _IsWordChar(before))) start = SRCTXT_STATE_CHAR;
      else if (c == '"' && prev != SRCTXT_STATE_STRING && !_IsEscaped(b, i)) start = SRCTXT_STATE_STRING;
      else if (c == '<' && prev == SRCTXT_STATE_DIRECTIVE) start = SRCTXT_STATE_INCLUDE;
      else if (_IsWordStart(c) && (i == 0 || _IsSeparator(before))) start = SRCTXT_STATE_WORD;
      else if (c == '#') start = SRCTXT_STATE_DIRECTIVE;
      if (start) {
        state = start;
        e = i;
        if (start == SRCTXT_STATE_BLOCK_COMMENT) open = i;
      }
    }
    if (state == SRCTXT_STATE_NONE) prev = SRCTXT_STATE_NONE;
  }
  // The end of the text ends words, directives and line comments. Block comments, strings,
  // character literals and include names get a span up to the end but keep their state, so the
  // next text continues them from its first character.
  switch (state) {
    case SRCTXT_STATE_BLOCK_COMMENT:
      put(e, n, SYNTAX_COMMENT);
      break;
    case SRCTXT_STATE_LINE_COMMENT:
    case SRCTXT_STATE_SEMI_COMMENT:
      put(e, n, SYNTAX_COMMENT);
      state = SRCTXT_STATE_NONE;
      break;
    case SRCTXT_STATE_STRING:
    case SRCTXT_STATE_CHAR:
    case SRCTXT_STATE_INCLUDE:
      put(e, n, SYNTAX_STRING);
      break;
    case SRCTXT_STATE_WORD: {
      // The end of the text serves as the separator here, so a line that is just "return" still
      // gives a keyword.
      bool keyword = keywords && SRCTXT_GetKeywords().contains(_Slice(bytes, e, n));
      put(e, n, keyword ? SYNTAX_KEYWORD : SYNTAX_WORD);
      state = SRCTXT_STATE_NONE;
      break;
    }
    case SRCTXT_STATE_DIRECTIVE:
      if (SRCTXT_GetDirectives().contains(_Slice(bytes, e, n))) put(e, n, SYNTAX_DIRECTIVE);
      state = SRCTXT_STATE_NONE;
      break;
    default:
      break;
  }
}

/* ---- comment-only lexer ----------------------------------------------- */

void SRCTXT_HighlightComments(const QString& text, SRCTXT_SPANS& spans, SRCTXT_STYLES& styles,
                              int& state) {
  Emitter put = _Begin(spans, styles);
  const QByteArray bytes = _Bytes(text);
  const char* b = bytes.constData();
  const int n = bytes.size();
  int e = 0, open = -1;
  for (int i = 0; i < n; i++) {
    if (state == SRCTXT_STATE_RS_BLOCK_COMMENT) {
      if (_ClosesBlock(b, i, open)) {
        put(e, i + 1, SYNTAX_COMMENT);
        state = SRCTXT_STATE_NONE;
      }
      // The "/" that closes a comment is skipped here, so it cannot join a following "/" to start
      // another.
      continue;
    }
    if (state == SRCTXT_STATE_RS_LINE_COMMENT) {
      if (b[i] == '\n') {
        put(e, i + 1, SYNTAX_COMMENT);
        state = SRCTXT_STATE_NONE;
      }
      continue;
    }
    if (b[i] == '/' && i + 1 < n && (b[i + 1] == '/' || b[i + 1] == '*')) {
      state = b[i + 1] == '/' ? SRCTXT_STATE_RS_LINE_COMMENT : SRCTXT_STATE_RS_BLOCK_COMMENT;
      e = i;
      if (state == SRCTXT_STATE_RS_BLOCK_COMMENT) open = i;
    }
  }
  if (state == SRCTXT_STATE_RS_BLOCK_COMMENT || state == SRCTXT_STATE_RS_LINE_COMMENT) put(e, n, SYNTAX_COMMENT);
  if (state == SRCTXT_STATE_RS_LINE_COMMENT) state = SRCTXT_STATE_NONE;
}

/* ---- disassembly lexer ------------------------------------------------- */

static SYNTAX_STYLES _AsmWordStyle(int column, const QString& word) {
  // Registers can come first because SRCTXT_IsRegisterName rejects columns before the end of the
  // mnemonic field. With AsmMnemonicColumn 20 and a longest mnemonic of 8, a word starting at 20
  // to 27 is a mnemonic, and one from 28 on is a register or a label, as is decided by the host;
  // one before 20 is a label.
  if (SRCTXT_IsRegisterName(column, word)) return SYNTAX_REGISTER;
  if (column >= AsmMnemonicColumn && column < AsmMnemonicColumn + _MaxMnemonicLength())
    return SYNTAX_MNEMONIC;
  return SYNTAX_LABEL;
}

// Words are styled by the column where they start, so the text must be the whole line with its
// columns in place; a cut-out piece would shift the mnemonic field.
void SRCTXT_HighlightAsmLine(const QString& text, SRCTXT_SPANS& spans, SRCTXT_STYLES& styles,
                             int& state) {
  Emitter put = _Begin(spans, styles);
  const QByteArray bytes = _Bytes(text);
  const char* b = bytes.constData();
  const int n = bytes.size();
  int start = SRCTXT_STATE_NONE;   // start of the current token
  for (int i = 0; i < n; i++) {
    const char c = b[i];
    if (state == SRCTXT_STATE_SYMREF && c == '>') {
      put(start, i + 1, SYNTAX_LABEL);
      state = SRCTXT_STATE_NONE;
    } else if (state == SRCTXT_STATE_IMMEDIATE && !_IsImmediateChar(c)) {
      put(start, i, SYNTAX_IMMEDIATE);
      state = SRCTXT_STATE_NONE;
    } else if (state == SRCTXT_STATE_IDENTIFIER && !_IsAsmIdentChar(c)) {
      put(start, i, _AsmWordStyle(start, _Slice(bytes, start, i)));
      state = SRCTXT_STATE_NONE;
    }
    // A token that ended above leaves the state clear, so its end character may start the next: in
    // "#1#2" the second "#" ends one immediate and begins another.
    if (state != SRCTXT_STATE_NONE) continue;
    if (c == '<') state = SRCTXT_STATE_SYMREF;
    else if (c == '#') state = SRCTXT_STATE_IMMEDIATE;
    else if (_IsWordStart(c) && (i == 0 || _IsAsmIdentPredecessor(b[i - 1]))) state = SRCTXT_STATE_IDENTIFIER;
    if (state != SRCTXT_STATE_NONE) start = i;
  }
  // A "<" without its ">" keeps its state, and the next text goes on as a label until a ">" comes.
  // Immediates and identifiers end with the text.
  if (state == SRCTXT_STATE_SYMREF) {
    put(start, n, SYNTAX_LABEL);
  } else if (state == SRCTXT_STATE_IMMEDIATE) {
    put(start, n, SYNTAX_IMMEDIATE);
    state = SRCTXT_STATE_NONE;
  } else if (state == SRCTXT_STATE_IDENTIFIER) {
    put(start, n, _AsmWordStyle(start, _Slice(bytes, start, n)));
    state = SRCTXT_STATE_NONE;
  }
}

// The column test comes first, so the host is not asked about words in the address or mnemonic
// fields. Without a host or its lookup nothing is a register.
bool SRCTXT_IsRegisterName(int column, const QString& word) {
  if (column < AsmMnemonicColumn + _MaxMnemonicLength()) return false;
  if (!_host || !_host->registerLocation) return false;
  ELF_SYM_LOC loc = {};
  if (!_host->registerLocation(word, &loc)) return false;
  return ELFAPI_IsRegisterLocation(loc) != 0;
}

void SRCTXT_Highlight(int mode, const QString& text, SRCTXT_SPANS& spans, SRCTXT_STYLES& styles,
                      int& state) {
  switch (mode) {
    case SRCTXT_MODE_C:
    case SRCTXT_MODE_CPP:
    case SRCTXT_MODE_ASM:
      SRCTXT_HighlightCLine(mode, text, spans, styles, state);
      break;
    case SRCTXT_MODE_DISASSEMBLY:
      SRCTXT_HighlightAsmLine(text, spans, styles, state);
      break;
    case SRCTXT_MODE_RUST:
      SRCTXT_HighlightComments(text, spans, styles, state);
      break;
    default:
      // An unknown mode must still empty the lists, or the caller would paint the previous line's
      // spans; state is left as it was.
      spans.clear();
      styles.clear();
      break;
  }
}

/* ---- gaps, line starts, comments --------------------------------------- */

void SRCTXT_FillSpanGaps(SRCTXT_SPANS& spans, SRCTXT_STYLES& styles, int length) {
  // Expects spans in ascending order without overlap. With length 10 and the single span {2, 3}
  // the result is {0, 2}, {2, 3}, {5, 5}, which covers the text without a hole. For no spans the
  // styles list must be empty too, since the one entry is appended to it; a length of 0 then gives
  // one empty span.
  if (spans.isEmpty()) {
    spans.append({0, length});
    styles.append(SYNTAX_NONE);
    return;
  }
  SRCTXT_SPANS outSpans;
  SRCTXT_STYLES outStyles;
  if (spans.first().start > 0) {
    outSpans.append({0, spans.first().start});
    outStyles.append(SYNTAX_NONE);
  }
  for (int k = 0; k < spans.size(); k++) {
    if (k > 0) {
      int end = spans[k - 1].start + spans[k - 1].length;
      if (end < spans[k].start) {
        outSpans.append({end, spans[k].start - end});
        outStyles.append(SYNTAX_NONE);
      }
    }
    outSpans.append(spans[k]);
    // A styles list that is too short is filled up with SYNTAX_NONE, so both lists come out
    // equally long.
    outStyles.append(k < styles.size() ? styles[k] : SYNTAX_NONE);
  }
  int end = spans.last().start + spans.last().length;
  if (end < length) {
    outSpans.append({end, length - end});
    outStyles.append(SYNTAX_NONE);
  }
  spans = outSpans;
  styles = outStyles;
}

// The characters that may change state 0, by character code below 256:
// bit 0 in every mode, bit 1 in mode 3 alone (";").
struct _STOP_TABLE {
  unsigned char bits[256] = {};
  _STOP_TABLE() {
    for (unsigned char c : {'/', '"', '\'', '\n', '<'}) bits[c] = 3;
    bits[(unsigned char)';'] = 2;
  }
};
static const _STOP_TABLE _stops;

// The first character at or after i that can change the C scanner's state
// or ends a line; n when none does. In state 0 that is a comment, quote or
// include-name start, and ";" in mode 3.
static int _NextStateChar(const char16_t* b, int i, int n, int state, bool semi) {
  switch (state) {
    case SRCTXT_STATE_NONE: {
      // One bit is tested per scan. The five common characters carry both bits and stop either
      // mask; ";" carries bit 1 alone, so mask 1 passes over it.
      const unsigned char mask = semi ? 2 : 1;
      while (i < n && !(b[i] < 256 && (_stops.bits[b[i]] & mask))) i++;
      return i;
    }
    case SRCTXT_STATE_LINE_COMMENT:
    case SRCTXT_STATE_SEMI_COMMENT: {
      const qsizetype z = QStringView(b, n).indexOf(u'\n', i);
      return z < 0 ? n : int(z);
    }
    // Stopping at "/" is enough, as _ClosesBlock looks back for the "*". The line break is a stop
    // in each state listed here because the caller records a state there.
    case SRCTXT_STATE_BLOCK_COMMENT:
      while (i < n && b[i] != '/' && b[i] != '\n') i++;
      return i;
    case SRCTXT_STATE_STRING:
    case SRCTXT_STATE_CHAR: {
      // An escaped quote stops the scan as well; the caller tests for the escape and goes on.
      const char quote = state == SRCTXT_STATE_STRING ? '"' : '\'';
      while (i < n && b[i] != quote && b[i] != '\n') i++;
      return i;
    }
    case SRCTXT_STATE_INCLUDE:
      while (i < n && b[i] != '>' && b[i] != '\n') i++;
      return i;
    default:
      return i;
  }
}

// A "<" at i directly after a directive of the list ("#include<"), which
// the line lexer takes as the start of an include name.
static bool _FollowsDirective(const char16_t* b, int i) {
  // Reads backwards because the pre-pass keeps no directive state. For "#include<" i is 8, j falls
  // to 1 and the "#" is at 0, which gives the 8 characters to look up. The test below 128 must
  // precede the narrowing to char: 0x0141 would otherwise turn into "A".
  int j = i;
  while (j > 0 && b[j - 1] < 128 && _IsWordStart(char(b[j - 1]))) j--;
  if (j == i || j == 0 || b[j - 1] != '#' || i - (j - 1) > 9) return false;
  return SRCTXT_GetDirectives().contains(QString(reinterpret_cast<const QChar*>(b + j - 1), i - (j - 1)));
}

// The states follow the line lexer (SRCTXT_HighlightCLine) run line after
// line: comments, strings and character literals with its start and end
// rules, ";" comments in mode 3 and include names; words and directives
// end with their line and carry nothing over.
QList<int> SRCTXT_GetLineStartStates(int mode, const QString& text, int startState) {
  QList<int> states;
  // Read in place: a character past Latin-1 is no lexer's, as the "?" the
  // line lexer reads for it.
  const char16_t* b = reinterpret_cast<const char16_t*>(text.utf16());
  const int n = int(text.size());
  if (n == 0) return states;
  states.append(startState);
  int state = startState, open = -1, prev = SRCTXT_STATE_NONE;
  const bool rust = mode == SRCTXT_MODE_RUST;
  const bool semi = mode == SRCTXT_MODE_ASM;
  for (int i = 0; i < n; i++) {
    // Characters that change no state are passed over at once.
    if (!rust && (i = _NextStateChar(b, i, n, state, semi)) >= n) break;
    const char16_t c = b[i];
    if (rust) {
      if (state == SRCTXT_STATE_RS_BLOCK_COMMENT) {
        if (_ClosesBlock(b, i, open)) state = SRCTXT_STATE_NONE;
      } else if (state == SRCTXT_STATE_RS_LINE_COMMENT) {
        if (c == '\n') state = SRCTXT_STATE_NONE;
      } else if (c == '/' && i + 1 < n && (b[i + 1] == '/' || b[i + 1] == '*')) {
        state = b[i + 1] == '/' ? SRCTXT_STATE_RS_LINE_COMMENT : SRCTXT_STATE_RS_BLOCK_COMMENT;
        open = i;
      }
    } else {
      // Cleared at each stop, so it is set below just when a token ends at this very character;
      // the quote that closed a string then fails the test on prev and opens no new one.
      prev = SRCTXT_STATE_NONE;
      if (state == SRCTXT_STATE_BLOCK_COMMENT) {
        // The "/" that closes a comment starts nothing.
        if (_ClosesBlock(b, i, open)) {
          state = SRCTXT_STATE_NONE;
          // Skips the append at the loop's end too, which loses nothing, since the character here
          // is "/" and not a line break.
          continue;
        }
      } else if (state == SRCTXT_STATE_LINE_COMMENT || state == SRCTXT_STATE_SEMI_COMMENT) {
        if (c == '\n') state = SRCTXT_STATE_NONE;
      } else if (state == SRCTXT_STATE_STRING || state == SRCTXT_STATE_CHAR) {
        if (c == (state == SRCTXT_STATE_STRING ? '"' : '\'') && !_IsEscaped(b, i)) {
          prev = state;
          state = SRCTXT_STATE_NONE;
        }
      } else if (state == SRCTXT_STATE_INCLUDE) {
        if (c == '>') {
          prev = state;
          state = SRCTXT_STATE_NONE;
        }
      } else if (c == '/' && i + 1 < n && b[i + 1] == '/') {
        state = SRCTXT_STATE_LINE_COMMENT;
      } else if (c == '/' && i + 1 < n && b[i + 1] == '*') {
        state = SRCTXT_STATE_BLOCK_COMMENT;
        open = i;
      } else if (c == ';' && semi) {
        state = SRCTXT_STATE_SEMI_COMMENT;
      }
      if (state == SRCTXT_STATE_NONE && prev == SRCTXT_STATE_NONE) {
        if (c == '\'' && !(i > 0 && b[i - 1] < 128 && _IsWordChar(char(b[i - 1])))) state = SRCTXT_STATE_CHAR;
        else if (c == '"' && !_IsEscaped(b, i)) state = SRCTXT_STATE_STRING;
        else if (c == '<' && _FollowsDirective(b, i)) state = SRCTXT_STATE_INCLUDE;
      }
    }
    // Taken after the line break itself was handled, so a line comment has ended by now while an
    // open string or block comment passes to the next line.
    if (c == '\n') states.append(state);
  }
  return states;
}

// Lexes the whole text in one call from a clear state, so positions count from its start and a
// block comment over several lines is one span. Going through the C lexer keeps a "//" inside a
// string from counting as a comment.
void SRCTXT_GetCommentSpans(const QString& text, SRCTXT_SPANS& spans) {
  SRCTXT_SPANS all;
  SRCTXT_STYLES styles;
  int state = SRCTXT_STATE_NONE;
  SRCTXT_HighlightCLine(SRCTXT_MODE_C, text, all, styles, state);
  spans.clear();
  for (int k = 0; k < all.size(); k++)
    if (styles[k] == SYNTAX_COMMENT) spans.append(all[k]);
}

// Replaces character for character, so length and positions stay the same.
void SRCTXT_MaskComments(QString& text, QChar fill) {
  SRCTXT_SPANS spans;
  SRCTXT_GetCommentSpans(text, spans);
  for (const SRCTXT_SPAN& s : spans) {
    for (int i = s.start; i < s.start + s.length && i < text.length(); i++) {
      ushort u = text[i].unicode();
      // Spans can contain line breaks; keeping CR and LF preserves the line numbers. With a blank
      // as fill, "x //a" and its line break become "x", four blanks and the same line break.
      if (u != 10 && u != 13) text[i] = fill;
    }
  }
}
