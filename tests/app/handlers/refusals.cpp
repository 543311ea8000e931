// refusals.cpp: the lines of the robustness tables (see refusals.h).
#include "refusals.h"

#include <gtest/gtest.h>

#include "commands/cmdtable.h"

namespace handlers {

QString CommandLine(const char* name, const QStringList& args) {
  return QString::fromLatin1(name) + QStringLiteral(" (") + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::vector<REFUSAL> RefusedLines(const char* name, int optional, int allowed) {
  std::vector<REFUSAL> lines;
  const I32 id = CMD_FindByName(QString::fromLatin1(name));
  if (id < 0) {
    ADD_FAILURE() << "no command " << name;
    return lines;
  }
  const int n = CMD_GetNumParams(id);
  if (n > 0 && !(allowed & NO_ARGS_OK)) lines.push_back({CommandLine(name, {}), false});
  if (!(allowed & EXTRA_OK)) {
    QStringList extra;
    for (int i = 0; i < n + optional + 1; i++)
      extra << (i < n && CMD_IsStringParam(id, i) ? QStringLiteral("\"1\"") : QStringLiteral("1"));
    lines.push_back({CommandLine(name, extra), false});
  }
  if (n > 0 && !(allowed & ANY_TEXT_OK)) {
    QStringList bad;
    for (int i = 0; i < n; i++)
      bad << (CMD_IsStringParam(id, i) ? QStringLiteral("\"no_such_thing\"") : QStringLiteral("zz"));
    lines.push_back({CommandLine(name, bad), true});
  }
  return lines;
}

QString RandomLine(std::mt19937& random, const char* name, const QStringList& tokens, int minArgs, int spread) {
  QStringList args;
  const int n = minArgs + (int)(random() % spread);
  for (int k = 0; k < n; k++) args << tokens[(int)(random() % tokens.size())];
  QString line = CommandLine(name, args);
  if (random() % 8 == 0) line.chop(1);
  if (random() % 8 == 0) line.replace(QLatin1Char(','), QLatin1Char(';'));
  return line;
}

bool IsRefusal(const RUN& run) { return run.result == -1 || run.lines.size() >= 2 || run.id < 0; }

}  // namespace handlers
