// cmdsplit.cpp: cutting prototypes and console lines into their parameter
// declarations or arguments, and finding command calls in script lines.
#include <QString>
#include <QStringList>

#include "commands/cmdtable.h"
#include "foundation/text/str.h"

QStringList CMD_SplitArguments(const QString& text, bool escaped, QList<bool>* quoted) {
  if (quoted) quoted->clear();
  QString args;
  QChar separator;
  const int open = text.indexOf(QLatin1Char('('));
  if (open >= 0) {
    const int close = text.lastIndexOf(QLatin1Char(')'));
    if (close <= open + 1) return QStringList();
    args = text.mid(open + 1, close - open - 1);
    separator = QLatin1Char(',');
  } else {
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) return QStringList();
    args = text.mid(blank).trimmed();
    separator = QLatin1Char(' ');
  }

  // Separators inside quotes (or escaped quotes) do not split; the split is
  // made here in one walk, so no character of the input is taken for a
  // protected separator.
  QStringList pieces;
  QString cur;
  bool inQuote = false, inEscapedQuote = false;
  for (int i = 0; i < args.size(); i++) {
    const QChar c = args.at(i);
    if (escaped && c == QLatin1Char('\\') && i + 1 < args.size()) {
      const QChar next = args.at(i + 1);
      if (next == QLatin1Char('"') || next == QLatin1Char('\\')) {
        if (next == QLatin1Char('"')) inEscapedQuote = !inEscapedQuote;
        cur += c;
        cur += next;
        i++;
        continue;
      }
    }
    if (c == QLatin1Char('"')) inQuote = !inQuote;
    if (c == separator && !inQuote && !inEscapedQuote) {
      pieces.append(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  pieces.append(cur);

  QStringList result;
  QList<bool> flags;
  for (const QString& p : pieces) {
    const QString t = p.trimmed();
    flags.append(t.startsWith(QLatin1Char('"')));
    result.append(STR_UnquoteString(t));
  }
  if (result.size() == 1 && !flags[0] && result[0].toLower() == QLatin1String("void")) return QStringList();
  if (quoted) *quoted = flags;
  return result;
}

QStringList CMD_FindCommandsInLines(const QStringList& lines) {
  QStringList names;
  for (const QString& line : lines) {
    const QString name = CMD_GetPrototypeName(line);
    if (CMD_FindByName(name) >= 0) names.append(name);
  }
  return names;
}
