// cmdecho.cpp: the echo of a command's current invocation as a line of the
// project-script language, with its argument formatters.
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <atomic>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/text/str.h"
#include "proginfo/srcloc.h"

namespace {

std::atomic<const CMD_ECHO_SERVICES*> _Echo{nullptr};

// An integer in the usual notation: decimal, 0x hexadecimal, leading-zero octal.
bool _IsInteger(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[+-]?(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)$"));
  return re.match(text.trimmed()).hasMatch();
}

QString _TextArg(QString arg, bool escaped) {
  if (arg.count(QLatin1Char(':')) == 2) {
    int status = 0;
    const CSrcLoc loc = CSrcLoc::Parse(arg, status);
    if (loc.IsValid()) arg = loc.ToText();
  }
  if (escaped) arg = STR_EscapeCString(arg);
  return STR_QuoteString(arg);
}

QString _ValueArg(const QString& arg) {
  const CMD_ECHO_SERVICES* s = _Echo.load();
  QString name;
  if (s && s->findConst && s->findConst(arg, -1, &name)) return name;
  if (!_IsInteger(arg) && s && s->parseFrequency) {
    const I64 hz = s->parseFrequency(arg);
    if (hz != -1) return QString::number(hz);
  }
  return arg;
}

}  // namespace

void CMD_SetEchoServices(const CMD_ECHO_SERVICES* services) { _Echo.store(services); }

QString CMD_FormatArgs(I32 id, bool escaped) {
  const QStringList args = CMD_GetArgs(id);
  const int params = CMD_GetNumParams(id);
  QStringList out;
  for (int i = 0; i < args.size(); i++)
    out.append(i < params && CMD_IsStringParam(id, i) ? _TextArg(args[i], escaped) : _ValueArg(args[i]));
  return out.join(QLatin1String(", "));
}

QString CMD_FormatSysVarArgs(I32 id, bool escaped) {
  const QStringList args = CMD_GetStoredArgs(id);
  const CMD_ECHO_SERVICES* s = _Echo.load();
  if (args.size() >= 2 && s && s->sysVarConstGroup && s->findConst) {
    const int group = s->sysVarConstGroup(args[0]);
    QString name;
    if (group > 0 && s->findConst(args[1], group, &name)) {
      QStringList out = args;
      out[1] = name;
      return out.join(QLatin1String(", "));
    }
  }
  return CMD_FormatArgs(id, escaped);
}

QString CMD_FormatInvocation(const CMD_INFO& info) {
  const QString name = CMD_GetName(info.Id);
  if (name.isEmpty()) return QString();
  QString args;
  if (info.FormatArgs && CMD_HasArgs(info.Id)) args = info.FormatArgs(info.Id, info.EscapedStrings);
  return name + (args.isEmpty() ? QStringLiteral("()") : QLatin1String(" (") + args + QLatin1Char(')')) +
         QLatin1Char(';');
}
