// exprparse.cpp: tokenizer, rewriting steps, postfix conversion and tree
// building of the expression evaluator.
#include "expr/exprparse.h"

#include <QRegularExpression>
#include <QVector>

#include "expr/exprtoken.h"
#include "foundation/text/numparse.h"
#include "proginfo/proginfo.h"

QString EXPR_ErrorText(I32 code) {
  switch (code) {
    case EXPR_OK: return QString();
    case EXPR_ERR_SYNTAX: return QStringLiteral("syntax error");
    case EXPR_ERR_EVALUATION: return QStringLiteral("evaluation error");
    case EXPR_ERR_READOUT: return QStringLiteral("data readout error");
    case EXPR_ERR_BUFFER_SIZE: return QStringLiteral("invalid data buffer size");
    case EXPR_ERR_UNKNOWN_OPERAND: return QStringLiteral("unknown operand");
    default: return QStringLiteral("unspecified error");
  }
}

EXPR_PARSE_NODE::~EXPR_PARSE_NODE() {
  EXPR_DeleteTree(left);
  EXPR_DeleteTree(right);
}

/* ---- tokenizer ------------------------------------------------------------- */

// The longest run of words, blanks and angle brackets that can name one
// type or symbol (unsigned long long int, vector<map<int, T>>).
static const int _MAX_NAME_RUN = 256;

static bool _IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

static bool _IsIdentChar(QChar c) {
  const ushort u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

static bool _IsRunChar(QChar c) {
  return _IsIdentChar(c) || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('~') || _IsBlank(c);
}

static bool _IsTypeKeyword(const QString& w) {
  static const char* const words[] = {"unsigned", "signed", "int",   "char",  "short",    "long",
                                      "float",    "double", "void",  "bool",  "_Bool",    "const",
                                      "volatile", "struct", "union", "enum",  "class"};
  for (const char* k : words)
    if (w == QLatin1String(k)) return true;
  return false;
}

static bool _NamesTypeOrSymbol(const QString& run, int depth = 0);

// vector<int>, map<int, list<char>>: an identifier, then bracketed type names.
static bool _IsTemplateName(const QString& run, int depth) {
  static const QRegularExpression shape(QStringLiteral("^([A-Za-z_]\\w*)\\s*<(.*)>$"));
  const QRegularExpressionMatch m = shape.match(run);
  if (!m.hasMatch() || depth > 8) return false;
  int level = 0;
  const QString inner = m.captured(2);
  for (QChar c : inner) {
    if (c == QLatin1Char('<')) ++level;
    if (c == QLatin1Char('>') && --level < 0) return false;
  }
  if (level != 0) return false;
  // Each argument must itself name a type.
  for (const QString& arg : inner.split(QLatin1Char(','))) {
    const QString a = arg.trimmed();
    if (a.isEmpty() || !_NamesTypeOrSymbol(a, depth + 1)) return false;
  }
  return true;
}

static bool _NamesTypeOrSymbol(const QString& run, int depth) {
  const QStringList words = run.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  bool allKeywords = true;
  bool plainWords = true;
  for (const QString& w : words) {
    if (!_IsTypeKeyword(w)) allKeywords = false;
    for (QChar c : w)
      if (!_IsIdentChar(c)) plainWords = false;
  }
  if (allKeywords) return true;
  // struct point, enum color
  if (plainWords && words.size() == 2 &&
      (words[0] == QLatin1String("struct") || words[0] == QLatin1String("union") ||
       words[0] == QLatin1String("enum") || words[0] == QLatin1String("class")))
    return true;
  if (plainWords && words.size() == 1) return true;  // a plain identifier inside a template
  if (_IsTemplateName(run.trimmed(), depth)) return true;
  return !ELF_FindSymbolsByName(run.trimmed(), true, true, true, false, false).isEmpty();
}

int EXPR_NextToken(const QString& text, int& pos, QString& token) {
  token.clear();
  const int n = text.size();
  if (pos < 0) pos = 0;
  while (pos < n && _IsBlank(text[pos])) ++pos;
  if (pos >= n) return -1;
  const QChar c = text[pos];

  if (c.isNumber()) {
    int j = pos;
    static const QString numberChars = QStringLiteral("0123456789XxABCDEFabcdef.,");
    static const QString suffixChars = QStringLiteral("lLuU");
    while (j < n && numberChars.contains(text[j])) ++j;
    while (j < n && suffixChars.contains(text[j])) ++j;
    token = text.mid(pos, j - pos);
    pos = j;
    return STR_IsNumber(token, true) ? 0 : -2;
  }

  const bool tildeOperator =
      c == QLatin1Char('~') && (pos + 1 >= n || _IsBlank(text[pos + 1]) || text[pos + 1].isDigit());
  if (_IsRunChar(c) && !_IsBlank(c) && !tildeOperator) {
    // The run is looked at no further than a name can reach, so that a
    // long chain of words (sizeof sizeof ... x) is read in linear time.
    int j = pos;
    while (j < n && j - pos <= _MAX_NAME_RUN && _IsRunChar(text[j])) ++j;
    const bool tooLong = j - pos > _MAX_NAME_RUN;
    const QString run = text.mid(pos, j - pos).trimmed();
    bool plain = !tooLong;
    for (QChar r : run)
      if (!_IsIdentChar(r)) plain = false;
    // A run with blanks, angle brackets or a leading "~" stays one name only
    // when it names a type or symbol (unsigned int, vector<int>, ~Object);
    // otherwise it is names and operators (i > 5, a<<2, sizeof x, ~x).
    if (plain || (!tooLong && _NamesTypeOrSymbol(run))) {
      token = run;
      pos = j;
      return 0;
    }
    if (_IsIdentChar(c)) {
      int k = pos;
      while (k < n && _IsIdentChar(text[k])) ++k;
      token = text.mid(pos, k - pos);
      pos = k;
      return 0;
    }
  }

  if (pos + 1 < n && EXPR_TOKEN::FromText(text.mid(pos, 2)).opId != 0) {
    token = text.mid(pos, 2);
    pos += 2;
    return 0;
  }
  if (EXPR_TOKEN::FromText(text.mid(pos, 1)).opId != 0) {
    token = text.mid(pos, 1);
    pos += 1;
    return 0;
  }
  return -2;
}

/* ---- rewriting ----------------------------------------------------------------- */

static bool _MatchesCastPattern(const QStringList& tokens, int index);

// The text between a "(" and its ")" names a type for sure: C type words,
// a tagged name, a pointer declarator, or a type of the program.
static bool _IsTypeText(const QStringList& tokens, int open, int close) {
  if (close <= open + 1) return false;
  QString text;
  bool declarator = false;
  for (int k = open + 1; k < close; ++k) {
    if (tokens[k] == QLatin1String("*")) {
      declarator = true;
      continue;
    }
    if (declarator) return false;  // nothing but "*" after the first "*"
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += tokens[k];
  }
  for (QChar c : text)
    if (!_IsIdentChar(c) && c != QLatin1Char(' ')) return false;
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return false;
  bool allKeywords = true;
  for (const QString& w : words)
    if (!_IsTypeKeyword(w)) allKeywords = false;
  if (allKeywords) return true;
  if (words.size() == 2 && _IsTypeKeyword(words[0]) &&
      (words[0] == QLatin1String("struct") || words[0] == QLatin1String("union") ||
       words[0] == QLatin1String("enum") || words[0] == QLatin1String("class")))
    return true;
  if (words.size() != 1) return false;
  return !ELF_FindSymbolsByName(text, false, false, true, false, false).isEmpty();
}

static int _CloseOf(const QStringList& tokens, int open) {
  for (int k = open + 1; k < tokens.size(); ++k) {
    if (tokens[k] == QLatin1String(")")) return k;
    if (tokens[k] == QLatin1String("(")) return -1;
  }
  return -1;
}

bool EXPR_IsCastAt(const QStringList& tokens, int index) {
  // A parenthesised type before a unary operator is a cast as well:
  // (int)-1, (char *)&x, (unsigned int)~0. A parenthesised variable there
  // stays an operand, so (a)-1 keeps its binary minus.
  if (index >= 0 && index < tokens.size() && tokens[index] == QLatin1String("(")) {
    const int close = _CloseOf(tokens, index);
    if (close > 0 && close + 1 < tokens.size() && _IsTypeText(tokens, index, close)) {
      static const char* const unary[] = {"-", "+", "*", "&", "~", "!", "'", "#", "`", "@"};
      for (const char* u : unary)
        if (tokens[close + 1] == QLatin1String(u)) return true;
    }
  }
  return _MatchesCastPattern(tokens, index);
}

// The words between a "(" and its ")" as one type text.
static QString _TypeWords(const QStringList& tokens, int open, int close) {
  QString type;
  for (int k = open + 1; k < close; ++k) type += tokens[k] + QLatin1Char(' ');
  return type.trimmed();
}

// sizeof(unsigned int *): the parenthesised type is one operand. The list
// is copied once, never shifted per match, so the work stays linear.
static void _JoinSizeofTypes(QStringList& tokens) {
  QStringList out;
  out.reserve(tokens.size());
  for (int i = 0; i < tokens.size(); ++i) {
    out.append(tokens[i]);
    if (tokens[i] != QLatin1String("sizeof") || i + 1 >= tokens.size() || tokens[i + 1] != QLatin1String("(")) continue;
    const int close = _CloseOf(tokens, i + 1);
    if (close < 0 || close - (i + 1) <= 2 || !_IsTypeText(tokens, i + 1, close)) continue;
    out.append(_TypeWords(tokens, i + 1, close));
    i = close;
  }
  tokens.swap(out);
}

static bool _MatchesCastPattern(const QStringList& tokens, int index) {
  static const QRegularExpression pattern(QStringLiteral(
      "^\\(\\s*(\\w+(?:\\s+\\w+)*\\s*(?:\\[\\s*\\d*\\s*\\]\\s*)*[\\s*\\*]*)\\s*\\)\\s*[\\w\\(]"));
  if (index < 0 || index >= tokens.size() || tokens[index] != QLatin1String("(")) return false;
  // The pattern can only match up to the first ")" and one character after
  // it, so joining beyond the following token changes nothing; a "(" before
  // that ")" fails it. Each token is thus joined for one "(" at most.
  QString joined;
  for (int k = index; k < tokens.size(); ++k) {
    if (k > index && tokens[k] == QLatin1String("(")) return false;
    joined += tokens[k];
    if (tokens[k] == QLatin1String(")")) {
      if (k + 1 < tokens.size()) joined += tokens[k + 1];
      break;
    }
  }
  return pattern.match(joined.trimmed()).hasMatch();
}

// A cast looks only at the tokens from its "(" to the one after its ")",
// all of them ahead of it, so the rewritten list can be built as a copy.
int EXPR_ResolveCasts(QStringList& tokens) {
  QStringList out;
  out.reserve(tokens.size());
  for (int i = 0; i < tokens.size(); ++i) {
    const int close = EXPR_IsCastAt(tokens, i) ? _CloseOf(tokens, i) : -1;
    if (close < 0) {
      out.append(tokens[i]);
      continue;
    }
    out.append(_TypeWords(tokens, i, close));
    out.append(QStringLiteral("$"));
    i = close;
  }
  tokens.swap(out);
  return 0;
}

int EXPR_MarkUnaryOperators(QStringList& tokens) {
  QString prev;
  for (int i = 0; i < tokens.size(); ++i) {
    if (prev != QLatin1String(")") && prev != QLatin1String("]") &&
        (i == 0 || EXPR_TOKEN::FromText(prev).opId != 0)) {
      QString& t = tokens[i];
      if (t == QLatin1String("*")) t = QStringLiteral("`");
      else if (t == QLatin1String("&")) t = QStringLiteral("@");
      else if (t == QLatin1String("+")) t = QStringLiteral("#");
      else if (t == QLatin1String("-")) t = QStringLiteral("'");
    }
    prev = tokens[i];
  }
  return 0;
}

int EXPR_JoinFileScopes(QStringList& tokens) {
  for (int i = 2; i - 1 < tokens.size(); ++i) {
    if (i + 1 < tokens.size() && tokens[i - 1] == QLatin1String(".") && tokens[i + 1] == QLatin1String("::")) {
      const QString joined = tokens[i - 2] + QLatin1Char('.') + tokens[i];
      tokens.erase(tokens.begin() + i - 2, tokens.begin() + i + 1);
      tokens.insert(i - 2, joined);
    }
  }
  return 0;
}

/* ---- postfix and tree ------------------------------------------------------------- */

struct _StackOp {
  QString text;
  U32 opId;
  U8 leftAssoc;
  U32 precedence;
};

static bool _IsBracket(const QString& t) {
  return t == QLatin1String("(") || t == QLatin1String(")") || t == QLatin1String("[") || t == QLatin1String("]");
}

int EXPR_ToPostfix(const QStringList& infix, QStringList& postfix) {
  postfix.clear();
  QVector<_StackOp> stack;
  int open = 0;  // brackets open on the stack
  for (const QString& t : infix) {
    const EXPR_TOKEN r = EXPR_TOKEN::FromText(t);
    if (t == QLatin1String("(")) {
      if (++open > EXPR_MAX_NESTING) return -2;
      stack.append({t, r.opId, r.leftAssoc, r.precedence});
      continue;
    }
    if (t == QLatin1String(")") || t == QLatin1String("]")) {
      const QLatin1String opening(t == QLatin1String(")") ? "(" : "[");
      while (!stack.isEmpty() && stack.last().text != opening) postfix.append(stack.takeLast().text);
      if (stack.isEmpty()) return -2;
      stack.removeLast();
      --open;
      if (t == QLatin1String("]")) postfix.append(QStringLiteral("[]"));
      continue;
    }
    if (r.opId != 0) {
      // A prefix operator has no left operand yet, so it closes nothing on
      // the stack: &*p and (int)-1 keep their operators in place.
      const bool prefix = !r.isBinary && !r.leftAssoc;
      while (!prefix && !stack.isEmpty() && !_IsBracket(stack.last().text)) {
        const _StackOp& top = stack.last();
        if ((r.leftAssoc && r.precedence >= top.precedence) || r.precedence > top.precedence)
          postfix.append(stack.takeLast().text);
        else
          break;
      }
      if (t == QLatin1String("[") && ++open > EXPR_MAX_NESTING) return -2;
      // Each waiting operator takes the ones above it into its operand: a
      // stack this deep can only give a tree deeper than allowed.
      if (stack.size() - open >= EXPR_MAX_NESTING) return -2;
      stack.append({t, r.opId, r.leftAssoc, r.precedence});
      continue;
    }
    postfix.append(t);
  }
  while (!stack.isEmpty()) {
    const _StackOp top = stack.takeLast();
    if (top.text == QLatin1String("(") || top.text == QLatin1String(")")) {
      postfix.clear();
      return -2;
    }
    postfix.append(top.text);
  }
  return 0;
}

// A built subtree with its nesting: the levels of operands inside
// operands, where the left operand of a left-associative operator that
// continues a chain of its own precedence (a + b - c, a.b.c) adds none. A
// flat chain is as deep as it is long but nests one level; walkers of the
// tree go down left operands without recursing.
struct _Built {
  EXPR_PARSE_NODE* node;
  int depth;
};

static bool _ContinuesChain(const EXPR_TOKEN& op, const EXPR_PARSE_NODE* left) {
  if (!op.isBinary || !op.leftAssoc || !left->left || !left->right) return false;
  const EXPR_TOKEN l = EXPR_TOKEN::FromText(left->text);
  return l.opId != 0 && l.isBinary && l.leftAssoc && l.precedence == op.precedence;
}

int EXPR_BuildTree(const QStringList& postfix, EXPR_PARSE_NODE** root) {
  *root = nullptr;
  QVector<_Built> stack;
  auto fail = [&stack]() {
    for (const _Built& b : stack) delete b.node;
    return -2;
  };
  for (const QString& t : postfix) {
    const EXPR_TOKEN r = EXPR_TOKEN::FromText(t);
    auto* node = new EXPR_PARSE_NODE;
    node->text = t;
    int depth = 1;
    if (r.opId != 0 && r.isBinary) {
      if (stack.size() < 2) {
        delete node;
        return fail();
      }
      const _Built right = stack.takeLast();
      const _Built left = stack.takeLast();
      node->right = right.node;
      node->left = left.node;
      depth = std::max(left.depth + (_ContinuesChain(r, left.node) ? 0 : 1), 1 + right.depth);
    } else if (r.opId != 0) {
      if (stack.isEmpty()) {
        delete node;
        return fail();
      }
      const _Built operand = stack.takeLast();
      node->left = operand.node;
      depth = 1 + operand.depth;
    }
    stack.append({node, depth});
    if (depth > EXPR_MAX_NESTING) return fail();
  }
  if (stack.size() != 1) return fail();
  *root = stack.first().node;
  return 0;
}

static int _BracketDepth(const QStringList& tokens) {
  int depth = 0, deepest = 0;
  for (const QString& t : tokens) {
    if (t == QLatin1String("(") || t == QLatin1String("[")) deepest = std::max(deepest, ++depth);
    else if (t == QLatin1String(")") || t == QLatin1String("]")) --depth;
  }
  return deepest;
}

int EXPR_ParseText(const QString& text, QStringList& infix, QStringList& postfix, QString& errorText) {
  infix.clear();
  postfix.clear();
  errorText.clear();
  if (text.isEmpty()) return 0;
  QStringList tokens;
  int pos = 0;
  QString token;
  for (;;) {
    int at = pos;
    while (at < text.size() && _IsBlank(text[at])) ++at;
    const int rc = EXPR_NextToken(text, pos, token);
    if (rc == -1) break;
    if (rc != 0) {
      // Ignoring the rest would evaluate only a prefix of what was typed.
      errorText = QStringLiteral("syntax error at position %1").arg(at + 1);
      return -2;
    }
    tokens.append(token);
  }
  // Refused before any rewriting, whose look-ahead from each bracket would
  // otherwise meet a hostile depth first.
  if (_BracketDepth(tokens) > EXPR_MAX_NESTING) {
    errorText = QStringLiteral("expression nested deeper than %1 levels").arg((int)EXPR_MAX_NESTING);
    return -2;
  }
  if (tokens.size() > EXPR_MAX_TOKENS) {
    errorText = QStringLiteral("expression of more than %1 operands and operators").arg((int)EXPR_MAX_TOKENS);
    return -2;
  }
  _JoinSizeofTypes(tokens);
  EXPR_ResolveCasts(tokens);
  EXPR_MarkUnaryOperators(tokens);
  EXPR_JoinFileScopes(tokens);
  infix = tokens;
  if (EXPR_ToPostfix(infix, postfix) != 0) {
    postfix.clear();
    errorText = QStringLiteral("error converting expression to postfix notation");
    return -2;
  }
  return 0;
}
