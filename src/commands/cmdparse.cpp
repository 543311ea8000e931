// cmdparse.cpp: the console parser: name, old names, argument split, choice
// among commands of one name, type check and storing of the arguments.
#include "commands/cmdparse.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <atomic>

#include "commands/cmdrun.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"

namespace {

std::atomic<const CMD_PRINT_SERVICES*> _Print{nullptr};

void _PrintLine(int cls, const QString& text) {
  const CMD_PRINT_SERVICES* s = _Print.load();
  if (s && s->print) s->print(cls, text);
}

// Lower-case command name -> (id, parameter count) in id order; names and
// prototypes are constant, so this is built once.
const QHash<QString, QList<QPair<I32, int>>>& _Candidates() {
  static const QHash<QString, QList<QPair<I32, int>>> index = [] {
    QHash<QString, QList<QPair<I32, int>>> h;
    for (I32 id = 0; id <= CMD_LAST_ID; id++) {
      const QString name = CMD_GetName(id);
      if (!name.isEmpty()) h[name.toLower()].append(qMakePair(id, CMD_GetNumParams(id)));
    }
    return h;
  }();
  return index;
}

// Whether a line in the parenthesised form closes its argument list: a ")"
// after the first "(" that no open quote holds (escaped quotes count as in
// the argument split). A line without "(" has nothing to close. A line cut
// short (no ")", or only one inside a quote that never ends) would run its
// command with no or partial arguments.
bool _ClosesArgumentList(const QString& line, bool escaped) {
  const int open = line.indexOf(QLatin1Char('('));
  if (open < 0) return true;
  bool inQuote = false, inEscapedQuote = false, closed = false;
  for (int i = open + 1; i < line.size(); i++) {
    const QChar c = line.at(i);
    if (escaped && c == QLatin1Char('\\') && i + 1 < line.size()) {
      const QChar next = line.at(i + 1);
      if (next == QLatin1Char('"') || next == QLatin1Char('\\')) {
        if (next == QLatin1Char('"')) inEscapedQuote = !inEscapedQuote;
        i++;
        continue;
      }
    }
    if (c == QLatin1Char('"'))
      inQuote = !inQuote;
    else if (c == QLatin1Char(')') && !inQuote && !inEscapedQuote)
      closed = true;
  }
  return closed;
}

}  // namespace

void CMD_SetPrintServices(const CMD_PRINT_SERVICES* services) { _Print.store(services); }

bool CMD_Print(int consoleClass, const QString& text) {
  const CMD_PRINT_SERVICES* s = _Print.load();
  if (!s || !s->print) return false;
  s->print(consoleClass, text);
  return true;
}

CMD_INFO CMD_ParseConsoleLine(const QString& line, QString* error, bool* ok) {
  *ok = false;
  bool found = false;
  QString name = CMD_GetPrototypeName(line, &found);
  if (!found || name.isEmpty()) return CMD_DefaultInfo();
  name = CMD_ReplaceOldName(name);

  const I32 exactId = CMD_FindByName(name);
  const bool escaped = exactId >= 0 && CMD_FindInfo(exactId).EscapedStrings;
  if (!_ClosesArgumentList(line, escaped)) {
    if (error) *error = QStringLiteral("missing closing parenthesis");
    return CMD_DefaultInfo();
  }
  QList<bool> quoted;
  const QStringList args = CMD_SplitArguments(line, escaped, &quoted);

  I32 chosen = -1, exact = -1, most = -1;
  int mostParams = -1;
  for (const auto& c : _Candidates().value(name.toLower())) {
    if (c.second == args.size()) exact = c.first;  // the later id wins
    if (c.second >= mostParams) {
      mostParams = c.second;
      most = c.first;
    }
  }
  chosen = exact >= 0 ? exact : most;
  if (chosen < 0) {
    if (error) *error = QStringLiteral("unknown command");
    return CMD_DefaultInfo();
  }
  if (exact >= 0) {
    const CMD_INFO& info = CMD_FindInfo(chosen);
    const bool anyType = info.AcceptAnyArgType && CMD_GetAction(chosen);
    for (int i = 0; i < args.size(); i++) {
      const bool text = CMD_IsStringParam(chosen, i);
      if ((text && !quoted[i]) || (!text && quoted[i] && !anyType)) {
        if (error) *error = QStringLiteral("wrong argument type: ") + args[i];
        return CMD_DefaultInfo();
      }
    }
  }
  if (CMD_GetAction(chosen)) {
    if (args.isEmpty())
      CMD_ClearArgs(chosen);
    else
      CMD_SetArgs(chosen, args);
  }
  *ok = true;
  return CMD_GetInfo(chosen);
}

QString CMD_FormatConsoleError(const QString& line, const QString& error) {
  QString text = line;
  text.remove(QLatin1Char(';'));
  if (!text.isEmpty()) text += QLatin1Char(':');
  if (error.isEmpty())
    return text + QLatin1String(" unknown command. ") + QString::fromUtf8(MSG_Format(215, nullptr, 0));
  return text + QLatin1Char(' ') + error;
}

int CMD_RunConsoleLine(const QString& line) {
  if (line == QLatin1String("?") || line.compare(QLatin1String("help"), Qt::CaseInsensitive) == 0) {
    CMD_Trigger(CMD_HELP_COMMANDS);
    return 1;
  }
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty()) {
    _PrintLine(CMD_CONSOLE_ERROR, CMD_FormatConsoleError(trimmed, QString()));
    return 0;
  }
  QString error;
  bool ok = false;
  const CMD_INFO info = CMD_ParseConsoleLine(line, &error, &ok);
  if (!ok) {
    _PrintLine(CMD_CONSOLE_ERROR, CMD_FormatConsoleError(line, error));
    return 0;
  }
  const bool enabled = CMD_IsEnabledNow(info.Id);
  CMD_Trigger(info.Id);  // a disabled command prints its own line
  return enabled ? 1 : 2;
}

QStringList CMD_GetHelpLines() {
  auto row = [](const QString& a, const QString& b, const QString& c, const QString& d) {
    QString s = a;
    if (s.size() < 29) s = s.leftJustified(29, QLatin1Char(' '));
    s += b;
    if (s.size() < 56) s = s.leftJustified(56, QLatin1Char(' '));
    s += c;
    if (s.size() < 76) s = s.leftJustified(76, QLatin1Char(' '));
    return s + d;
  };
  QMap<QString, QString> lines;
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    const CMD_INFO& info = CMD_FindInfo(id);
    if (!info.IsPublic || !CMD_GetAction(id)) continue;
    const QString name = CMD_GetName(id);
    if (name.isEmpty()) continue;
    lines.insert(name, row(name, info.ParamNames, info.Shortcut.trimmed(), info.Description.trimmed()));
  }
  const QString rule(150, QLatin1Char('-'));
  QStringList out{rule, QString(), row("Command", "Arguments", "Hotkey", "Description"), rule};
  out += lines.values();  // QMap orders its keys by character code
  return out;
}

void CMD_PrintHelp() {
  for (const QString& line : CMD_GetHelpLines()) _PrintLine(CMD_CONSOLE_COMMAND_OUTPUT, line);
}
