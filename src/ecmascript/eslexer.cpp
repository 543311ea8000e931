// eslexer.cpp: tokens on demand from the source text, and the compile-error
// routine that turns a message into a script SyntaxError.
#include "ecmascript/escompiler.h"

#include <cmath>
#include <limits>

// Cuts the text given to SetSource into tokens and keeps the one-token lookahead that Peek fills
// and NextToken empties. ScanToken does the reading: it moves position forward, counts lines, and
// leaves numbers and strings to LexNumber and LexString. A token is a plain integer, and its
// payload travels beside it: an index into the numbers of currentCode in tokenValue, or an
// interned text in tokenAtom. SetSource has to run before the first token is asked for, and
// currentCode has to be set before a number is met. Bad input ends in SyntaxError, and the code
// after such a call counts on it not returning.
QString ES_TokenName(ESToken t) {
  static const char* const kCompound[] = {"&=", "|=", "^=", "<<=", ">>=", ">>>=", "+=", "-=", "*=", "/=", "%=",
                                          "||", "&&", "===", "!==", "==", "!=", "<=", ">=", "<<", ">>", ">>>",
                                          "++", "--", "a number", "0", "1", "2", "3", nullptr, "an identifier",
                                          nullptr, "a string", "this", "typeof", "delete", "void", "while", "for",
                                          "break", "continue", "with", "return", "function", "var", "if", "else",
                                          "in", "new", "case", "default", "switch"};
  if (t < 128 && t >= 0) return QString(QChar(t));
  if (t == 128) return QStringLiteral("end of input");
  if (t >= 129 && t <= 180) {
    // The table starts at token 129, so 162 picks entry 33, "this". Tokens 158 and 160 have null
    // entries and fall through to the numbered form at the end, as "token<158>".
    const char* s = kCompound[t - 129];
    if (s) return QString::fromLatin1(s);
  }
  switch (t) {
  case 184: return QStringLiteral("#line");
  case 185: return QStringLiteral("#col");
  case 186: return QStringLiteral("++");
  case 187: return QStringLiteral("--");
  case 188: return QStringLiteral("-");
  case 189: return QStringLiteral("+");
  case 190: return QStringLiteral("call");
  case 191: return QStringLiteral("newcall");
  case 192: return QStringLiteral("forin");
  case 193: return QStringLiteral("forvar");
  case 194: return QStringLiteral("forvarin");
  case 195: return QStringLiteral("arrayinit");
  case 196: return QStringLiteral("objectinit");
  case 212: return QStringLiteral("try-catch");
  case 213: return QStringLiteral("try-finally");
  case 214: return QStringLiteral("try-catch-finally");
  }
  if (t >= 199 && t <= 211) {
    static const char* const kReserved[] = {"catch", "class", "const", "debugger", "do", "enum", "export",
                                            "extends", "finally", "import", "super", "throw", "try"};
    // Same order as the numbers 199 to 211 in the constructor's keyword table: 211 - 199 = 12
    // picks "try".
    return QString::fromLatin1(kReserved[t - 199]);
  }
  return QStringLiteral("token<%1>").arg(t);
}

// The size of the context's function list is noted here so that the destructor can cut the list
// back to it. A lookahead of -1 means that no token is held. With evalDepth 3, hiddenNames starts
// at 2000000, which keeps the starting values of nested evaluations a million apart.
ESCompiler::ESCompiler(ESContext* cx)
    : currentFunction(nullptr), currentCode(nullptr), context(cx), functionDepth(0), withDepth(0),
      newlineBefore(0), lookahead(-1), tokenValue(0), tokenAtom(nullptr), line(1), tokenLine(1), lookaheadLine(1), sourceLength(0), position(0), pass(1),
      functionsAtStart(cx->functions.size()), committed(false), nesting(0),
      hiddenNames(cx->evalDepth > 1 ? (cx->evalDepth - 1) * 1000000 : 0),
      stackStart(static_cast<const char*>(__builtin_frame_address(0))) {
  static const struct { const char* text; int token; } kKeywords[] = {
    {"break", 168}, {"case", 178}, {"catch", 199}, {"class", 200}, {"const", 201}, {"continue", 169},
    {"debugger", 202}, {"default", 179}, {"delete", 164}, {"do", 203}, {"else", 175}, {"enum", 204},
    {"export", 205}, {"extends", 206}, {"finally", 207}, {"for", 167}, {"function", 172}, {"if", 174},
    {"import", 208}, {"in", 176}, {"new", 177}, {"return", 171}, {"super", 209}, {"switch", 180},
    {"this", 162}, {"throw", 210}, {"try", 211}, {"typeof", 163}, {"var", 173}, {"void", 165},
    {"while", 166}, {"with", 170}, {"true", 181}, {"false", 182}, {"null", 183}};
  for (const auto& k : kKeywords) keywords.insert(QString::fromLatin1(k.text), k.token);
  // Each of the first 256 characters gets a set of bits, since one character can play several
  // parts: 'e' is a lower-case letter, an exponent mark and a hex digit, 1 + 32 + 64 = 97, and '7'
  // is a decimal, hex and octal digit, 8 + 64 + 128 = 200.
  for (int c = 0; c < 256; c++) {
    int m = 0;
    if (c >= 'a' && c <= 'z') m |= 1;
    if (c >= 'A' && c <= 'Z') m |= 2;
    if (c == '$' || c == '_') m |= 4;
    if (c >= '0' && c <= '9') m |= 8 | 64;
    if (c == '+' || c == '-') m |= 16;
    if (c == 'e' || c == 'E') m |= 32;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) m |= 64;
    if (c >= '0' && c <= '7') m |= 128;
    charClass[c] = m;
  }
}

ESCompiler::~ESCompiler() {
  // The nodes are deleted straight from the list without following their child links, so a node
  // freed elsewhere must no longer be listed here.
  for (ESNode* n : allNodes) delete n;
  if (!committed) {
    // Nothing can refer to the bodies of a failed compilation yet.
    for (size_t i = functionsAtStart; i < context->functions.size(); i++) context->functions[i]->Free();
    context->functions.resize(functionsAtStart);
  }
}

void ES_FreeSyntaxTree(ESNode* node) {
  // An explicit work list replaces recursion, so a deeply nested tree cannot exhaust the call
  // stack. The nodes must form a real tree, because a child reached from two parents would be
  // deleted twice.
  std::vector<ESNode*> work;
  if (node) work.push_back(node);
  while (!work.empty()) {
    ESNode* n = work.back();
    work.pop_back();
    // The links are read before the node that holds them is deleted.
    for (ESNode* c : {n->first, n->second, n->third, n->fourth})
      if (c) work.push_back(c);
    delete n;
  }
}

void ESCompiler::SetSource(const QString& text) {
  source = text;
  sourceLength = text.size();
  position = 0;
  line = tokenLine = lookaheadLine = 1;
  // A token still held from the previous text would otherwise be delivered as the first one of the
  // new text.
  lookahead = -1;
  newlineBefore = 0;
}

void ESCompiler::SyntaxError(const QString& message) {
  // This is the line the scanner has reached; when a token is held ahead, it is that token's line
  // and not tokenLine.
  context->line = line;
  context->RaiseError(context->syntaxErrorClass, message);
}

// The token read ahead keeps its line apart: a node made before it is taken
// belongs to the line of the tokens it was made of.
ESToken ESCompiler::Peek() {
  // Repeated calls return the same token without scanning again. The scan resets newlineBefore and
  // may replace tokenAtom or tokenValue, so a caller that needs these for the current token has to
  // take them before peeking.
  if (lookahead < 0) {
    lookahead = ScanToken();
    lookaheadLine = line;
  }
  return lookahead;
}

void ESCompiler::Expect(ESToken token) {
  // The token is consumed even when it does not match. A missing parenthesis at the end of the
  // text reads "expected ) found end of input".
  int t = NextToken();
  if (t != token) SyntaxError(QStringLiteral("expected ") + ES_TokenName(token) + QStringLiteral(" found ") + ES_TokenName(t));
}

int ESCompiler::AddNumber(double d) {
  std::vector<double>& nums = currentCode->numbers;
  // Equal constants share a slot: adding 5, 7 and 5 returns 0, 1 and 0. NaN is not equal to
  // itself, so each NaN gets a slot of its own.
  for (size_t i = 0; i < nums.size(); i++)
    if (nums[i] == d) return static_cast<int>(i);
  nums.push_back(d);
  return static_cast<int>(nums.size() - 1);
}

ESToken ESCompiler::NextToken() {
  if (lookahead >= 0) {
    int t = lookahead;
    lookahead = -1;
    // The line noted by Peek becomes current now that the token is taken; until then tokenLine
    // stays with the token before it.
    tokenLine = lookaheadLine;
    return t;
  }
  const ESToken t = ScanToken();
  tokenLine = line;
  return t;
}

ESToken ESCompiler::ScanToken() {
  newlineBefore = 0;
  const QChar* s = source.constData();
  for (;;) {
    // The position does not move here, so asking again at the end keeps giving T_EOF.
    if (position >= sourceLength) return T_EOF;
    QChar qc = s[position++];
    ushort c = qc.unicode();
    // Takes the next character only if it is the wanted one. Operators grow by chained calls of
    // this, so the longest spelling wins.
    auto next = [&](ushort want) {
      if (position < sourceLength && s[position].unicode() == want) { position++; return true; }
      return false;
    };
    switch (c) {
    case 9: case 11: case 12: case 26: case 32:
      // This continues the outer loop, not the switch, so the scan goes on with the next
      // character.
      continue;
    case 10:
      line++;
      newlineBefore = 1;
      continue;
    case 13:
      // A CR alone ends a line; in CR LF the LF counts it.
      if (!(position < sourceLength && s[position].unicode() == 10)) line++;
      newlineBefore = 1;
      continue;
    case '/':
      // A slash gives "/=", a comment or plain division; no token for a regular expression literal
      // is made here.
      if (next('=')) return T_DIVEQ;
      if (position < sourceLength && s[position] == QLatin1Char('/')) {
        // Stops in front of the line end, which the outer loop then counts and records in
        // newlineBefore.
        while (position < sourceLength && s[position] != QLatin1Char('\n') && s[position] != QLatin1Char('\r'))
          position++;
        continue;
      }
      if (position < sourceLength && s[position] == QLatin1Char('*')) {
        position++;
        for (;;) {
          if (position >= sourceLength) return T_EOF;
          ushort d = s[position++].unicode();
          if (d == '\n' || (d == '\r' && !(position < sourceLength && s[position] == QLatin1Char('\n')))) line++;
          else if (d == '*' && position < sourceLength && s[position] == QLatin1Char('/')) { position++; break; }
        }
        continue;
      }
      return '/';
    case '"': case '\'':
      return LexString(qc);
    case '(': case ')': case ',': case ':': case ';': case '?': case '[': case ']': case '{': case '}': case '~':
      return c;
    case '.':
      // ".5" is a number, while a dot without a digit after it is a token of its own. LexNumber
      // gets the place of the dot, which position has already passed.
      if (position < sourceLength && s[position].unicode() >= '0' && s[position].unicode() <= '9')
        return LexNumber(position - 1);
      return '.';
    case '!':
      if (next('=')) return next('=') ? T_SNE : T_NE;
      return '!';
    case '%': return next('=') ? T_MODEQ : '%';
    case '&':
      if (next('=')) return T_ANDEQ;
      return next('&') ? T_ANDAND : '&';
    case '*': return next('=') ? T_MULEQ : '*';
    case '+':
      if (next('=')) return T_ADDEQ;
      return next('+') ? T_INC : '+';
    case '-':
      if (next('=')) return T_SUBEQ;
      return next('-') ? T_DEC : '-';
    case '<':
      if (next('=')) return T_LE;
      if (next('<')) return next('=') ? T_SHLEQ : T_SHL;
      return '<';
    case '=':
      if (next('=')) return next('=') ? T_SEQ : T_EQ;
      return '=';
    case '>':
      if (next('=')) return T_GE;
      // For ">>>=" the test for '=' fails, the second '>' is taken, '=' fails again, the third '>'
      // is taken, and the last '=' makes it T_USHREQ.
      if (next('>')) {
        if (next('=')) return T_SHREQ;
        if (next('>')) return next('=') ? T_USHREQ : T_USHR;
        return T_SHR;
      }
      return '>';
    case '^': return next('=') ? T_XOREQ : '^';
    case '|':
      if (next('=')) return T_OREQ;
      return next('|') ? T_OROR : '|';
    default:
      break;
    }
    if (c >= '0' && c <= '9') return LexNumber(position - 1);
    if (IsIdentStart(qc)) {
      int start = position - 1;
      while (position < sourceLength && IsIdentPart(s[position])) position++;
      QString text = source.mid(start, position - start);
      // Reserved words are sorted out before interning, so they leave tokenAtom as it was and
      // cannot come out as T_IDENT.
      auto it = keywords.constFind(text);
      if (it != keywords.constEnd()) return it.value();
      tokenAtom = context->Intern(text);
      return T_IDENT;
    }
    SyntaxError(QStringLiteral("unknown character '%1'").arg(qc));
  }
}

int ESCompiler::LexNumber(int start) {
  const QChar* s = source.constData();
  // Reading past the end gives -1, which matches no digit, dot or letter, so the loops below need
  // no bounds checks of their own.
  auto at = [&](int i) -> int { return i < sourceLength ? s[i].unicode() : -1; };
  auto isDigit = [&](int c) { return c >= '0' && c <= '9'; };
  int p = start;
  double value = 0;
  int c0 = at(p);
  // The digits add up in base 8: 017 is 1 * 8 + 7 = 15.
  if (c0 == '0' && at(p + 1) != '.' && at(p + 1) != 'x' && at(p + 1) != 'X') {
    // Octal; a leading 0 alone is the number 0.
    p++;
    while (at(p) >= '0' && at(p) <= '7') { value = value * 8 + (at(p) - '0'); p++; }
    position = p;
  } else if (c0 == '0') {
    // "0.5" starts like an octal or hex number but has to be read as a decimal from its first
    // character.
    if (at(p + 1) == '.') goto decimal;
    p += 2;
    bool any = false;
    for (;;) {
      int c = at(p);
      int d = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) break;
      // 0x1F becomes 1 * 16 + 15 = 31. Summing in a double keeps long literals from wrapping
      // around as an integer would.
      value = value * 16 + d;
      any = true;
      p++;
    }
    if (!any) value = std::numeric_limits<double>::quiet_NaN();
    position = p;
  } else {
  decimal:
    int end = p;
    if (at(p) == '.') {
      p++;
    } else {
      while (isDigit(at(p))) p++;
      if (at(p) == '.') p++;
    }
    while (isDigit(at(p))) p++;
    end = p;
    // The exponent counts only with a digit in it. "12e3" is converted whole and gives 12000; for
    // "1e+" end stays after the 1 while p moves past the sign, giving the value 1.
    if (at(p) == 'e' || at(p) == 'E') {
      int q = p + 1;
      if (at(q) == '+' || at(q) == '-') q++;
      if (isDigit(at(q))) {
        while (isDigit(at(q))) q++;
        end = q;
      }
      p = q;   // an unfinished exponent is consumed but left out of the value
    }
    value = source.mid(start, end - start).toDouble();
    if (source.at(start) == QLatin1Char('.')) value = (QStringLiteral("0") + source.mid(start, end - start)).toDouble();
    position = p;
  }
  // The token carries the index of the constant, not its value.
  tokenValue = AddNumber(value);
  return T_NUMBER;
}

int ESCompiler::LexEscape() {
  if (position >= sourceLength) SyntaxError(QStringLiteral("end of file in string constant"));
  ushort c = source.at(position++).unicode();
  // Takes exactly n digits and raises an error on fewer: \x41 gives 4 * 16 + 1 = 65.
  auto hex = [&](int n) {
    int v = 0;
    for (int i = 0; i < n; i++) {
      if (position >= sourceLength) SyntaxError(QStringLiteral("malformed hex escape sequence"));
      ushort d = source.at(position).unicode();
      int x = (d >= '0' && d <= '9') ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
      if (x < 0) SyntaxError(QStringLiteral("malformed hex escape sequence"));
      v = v * 16 + x;
      position++;
    }
    return v;
  };
  auto octal = [&](int i) { return i < sourceLength && source.at(i).unicode() >= '0' && source.at(i).unicode() <= '7'; };
  switch (c) {
  case 'u': return hex(4);
  case 'x': return hex(2);
  case 'b': return 8;
  case 'f': return 12;
  case 'n': return 10;
  case 'r': return 13;
  case 't': return 9;
  default: break;
  }
  if (c >= '0' && c <= '7') {
    int v = c - '0';
    if (octal(position)) {
      v = v * 8 + (source.at(position++).unicode() - '0');
      // A third digit is taken only while the first two make 31 or less, which caps the result at
      // 31 * 8 + 7 = 255. \101 gives 65, but \477 stops at 39 and leaves the last 7 as ordinary
      // text.
      if (v <= 31 && octal(position)) v = v * 8 + (source.at(position++).unicode() - '0');
    }
    return v;
  }
  // Any other character stands for itself, which is how an escaped quote or backslash gets into
  // the string.
  return c;
}

int ESCompiler::LexString(QChar quote) {
  QString text;
  for (;;) {
    if (position >= sourceLength) SyntaxError(QStringLiteral("end of file in string constant"));
    QChar c = source.at(position++);
    // Only the kind of quote that opened the string closes it, so an apostrophe may stand inside
    // double quotes. An escaped quote does not reach this test, because LexEscape has consumed it.
    if (c == quote) break;
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) SyntaxError(QStringLiteral("newline in string constant"));
    if (c == QLatin1Char('\\')) text += QChar(static_cast<ushort>(LexEscape()));
    else text += c;
  }
  tokenAtom = context->Intern(text);
  return T_STRING;
}
