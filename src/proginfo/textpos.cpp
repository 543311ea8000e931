// textpos.cpp: scanners for the expression or word at a text position. The
// expression is found with one pattern of name chains, subscripts and
// member accesses, then cut at the member the position points into.
#include "proginfo/textpos.h"

#include <QRegularExpression>

static bool _IsRunChar(QChar q) {
  ushort c = q.unicode();
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '>' || c == '<' || c == '~' || c == ' ' || c == '[' || c == ']' || c == '-' ||
         c == '.' || c == ':';
}

static bool _IsWordCharForward(QChar q) {
  ushort c = q.unicode();
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

static bool _IsWordCharBackward(QChar q) {
  ushort c = q.unicode();
  return _IsWordCharForward(q) || c == '.' || c == ':';
}

// Names (which may hold "<", ">" and "~" of template arguments and
// destructors) joined by "->", "." or "::", with subscripts whose contents
// are again such chains, and further "->" or "." accesses.
static const QRegularExpression& _ExpressionPattern() {
  static const QRegularExpression pattern([] {
    const QString n = QStringLiteral("(?:[a-zA-Z_><~0-9]+)");
    const QString p = n + QStringLiteral("(?:(?:->|\\.|::)") + n + QStringLiteral(")*");
    const QString subscripts = QStringLiteral("((?:\\[\\s*") + p + QStringLiteral("\\s*\\])+)*");
    // "->" and "." both lead to a further name, so a match never ends on
    // a bare "->".
    return p + subscripts + QStringLiteral("(?:(?:->|\\.)") + n + QStringLiteral("(?:(?:->|\\.|::)") +
           n + QStringLiteral(")*") + subscripts + QStringLiteral(")*");
  }());
  return pattern;
}

static const QRegularExpression& _MemberAccessPattern() {
  static const QRegularExpression pattern(QStringLiteral("->|\\.|::|\\["));
  return pattern;
}

bool SRCTXT_IsInBrackets(const QString& text, int position) {
  if (text.isEmpty()) return false;
  if (position > text.length()) position = text.length();
  if (position < 0) position = 0;
  int k = position > 0 ? position - 1 : 0;
  while (k >= 0 && _IsRunChar(text[k])) k--;
  int start = k < 0 ? 0 : k;   // the character that ended the run belongs to it
  int open = 0, close = 0;
  for (int i = start; i < position; i++) {
    if (text[i] == QLatin1Char('[')) open++;
    else if (text[i] == QLatin1Char(']')) close++;
  }
  return close < open;
}

// Length of the match [y, y + length) cut after the member the position
// points into.
static int _CutAtMember(const QString& text, int position, int y, int length) {
  if (SRCTXT_IsInBrackets(text, position)) {
    int close = text.indexOf(QLatin1Char(']'), position);
    return close >= 0 && close < y + length ? close + 1 - y : length;
  }
  QRegularExpressionMatch m = _MemberAccessPattern().match(text, position);
  if (m.hasMatch() && m.capturedStart() < y + length) return (int)m.capturedStart() - y;
  return length;
}

void SRCTXT_GetExpressionAt(const QString& text, int position, int& start, int& length) {
  start = 0;
  length = 0;
  const int n = text.length();
  if (position < 0 || position > n) return;
  int from = position;
  if (position > 0 && position < n)
    while (from > 0 && _IsRunChar(text[from - 1])) from--;
  QRegularExpressionMatch m = _ExpressionPattern().match(text, from);
  if (!m.hasMatch() || m.capturedLength() < 1 || m.capturedStart() > position) return;
  int y = (int)m.capturedStart();
  int z = _CutAtMember(text, position, y, (int)m.capturedLength());
  // Each pass starts after the last cut, so the loop ends at the text end.
  while (y + z < position) {
    m = _ExpressionPattern().match(text, y + z);
    if (!m.hasMatch() || m.capturedLength() < 1) return;
    y = (int)m.capturedStart();
    z = _CutAtMember(text, position, y, (int)m.capturedLength());
    if (z < 1) return;
  }
  start = y;
  length = z;
}

void SRCTXT_GetWordAt(const QString& text, int position, int& start, int& length) {
  start = position;
  length = 0;
  if (position < 0 || position >= text.length()) return;
  int from = position;
  while (from > 0 && _IsWordCharBackward(text[from - 1])) from--;
  int to = position;
  while (to < text.length() && _IsWordCharForward(text[to])) to++;
  start = from;
  length = to - from > 0 ? to - from : 0;
}
