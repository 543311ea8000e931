// sourcetokens.cpp: the identifier, member-access expression and include
// file name at a position of a source line.
#include "ui/windows/code/sourcetokens.h"

namespace {

// Cuts one token out of a source line by character index. An include request parses the whole line
// and ignores the index; the other kinds need a word character at the index, grow to the full word
// and, for member access, step outwards over the joining operators. No state is kept, and a
// request that finds nothing returns an empty string.
bool _IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#'); }

}  // namespace

QString SRCWIN_GetToken(const QString& line, int index, int kind) {
  const int n = static_cast<int>(line.size());
  if (kind == SRC_TOKEN_INCLUDE_FILE) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('#'))) return QString();
    QString rest = t.mid(1).trimmed();
    if (!rest.startsWith(QLatin1String("include"))) return QString();
    rest = rest.mid(7).trimmed();
    if (rest.isEmpty()) return QString();
    const QChar open = rest.at(0);
    const QChar close = open == QLatin1Char('<') ? QLatin1Char('>') : open == QLatin1Char('"') ? QLatin1Char('"') : QChar();
    if (close.isNull()) return QString();
    // Searching from 1 skips the opening delimiter, which for quotes equals the closing one: in
    // "a.h" end is 4, and mid(1, 3) gives a.h.
    const int end = static_cast<int>(rest.indexOf(close, 1));
    return end < 0 ? QString() : rest.mid(1, end - 1).trimmed();
  }
  if (index < 0 || index >= n || !_IsWordChar(line.at(index))) return QString();
  int s = index, e = index;
  while (s > 0 && _IsWordChar(line.at(s - 1))) --s;
  while (e + 1 < n && _IsWordChar(line.at(e + 1))) ++e;
  if (kind == SRC_TOKEN_MEMBER_ACCESS) {
    // Walk outwards over the access operators.
    for (;;) {
      int p = s;
      if (p >= 1 && line.at(p - 1) == QLatin1Char('.')) p -= 1;
      else if (p >= 2 && line.mid(p - 2, 2) == QLatin1String("->")) p -= 2;
      else if (p >= 2 && line.mid(p - 2, 2) == QLatin1String("::")) p -= 2;
      else break;
      // An operator with no word before it ends the walk and leaves s unchanged: on the x of
      // f()->x the result is x.
      if (p < 1 || !_IsWordChar(line.at(p - 1))) break;
      s = p - 1;
      while (s > 0 && _IsWordChar(line.at(s - 1))) --s;
    }
    for (;;) {
      int p = e + 1;
      if (p < n && line.at(p) == QLatin1Char('.')) p += 1;
      else if (p + 1 < n && line.mid(p, 2) == QLatin1String("->")) p += 2;
      else if (p + 1 < n && line.mid(p, 2) == QLatin1String("::")) p += 2;
      else break;
      if (p >= n || !_IsWordChar(line.at(p))) break;
      e = p;
      while (e + 1 < n && _IsWordChar(line.at(e + 1))) ++e;
    }
  }
  return line.mid(s, e - s + 1);
}
