// scripttext.cpp: event-function bodies of the project script text and the
// queries on them.
#include "project/scripttext.h"

#include <QHash>
#include <QStringList>

#include "commands/cmdtable.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "script/screvents.h"
#include "script/scrhost.h"

// Locates the body of an event function in script text and answers questions about its contents.
// Comments and literals are blanked one for one in a copy, the definition and its closing brace
// are found there, and the offsets are then used on the original text. The command queries read
// the loaded script through a shared helper, while the text search reads the file on disk.
QString PROJECT_MaskScriptText(const QString& text) {
  QString out = text;
  const int n = text.size();
  int i = 0;
  auto blank = [&](int from, int to) {
    for (int k = from; k < to && k < n; k++)
      if (out[k] != QLatin1Char('\n') && out[k] != QLatin1Char('\r')) out[k] = QLatin1Char(' ');
  };
  // Whichever construct opens first wins, so "//" inside a string starts no comment and a quote
  // inside a comment starts no literal.
  while (i < n) {
    const QChar c = text[i];
    if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
      int e = text.indexOf(QLatin1Char('\n'), i);
      if (e < 0) e = n;
      blank(i, e);
      i = e;
    } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
      int e = text.indexOf(QLatin1String("*/"), i + 2);
      e = e < 0 ? n : e + 2;
      blank(i, e);
      i = e;
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // A literal ends at its unescaped closing quote or, unterminated, at
      // the line end.
      int e = i + 1;
      while (e < n && text[e] != c && text[e] != QLatin1Char('\n')) e += text[e] == QLatin1Char('\\') ? 2 : 1;
      // A backslash as the last character moves e to n + 1, hence the qMin.
      e = e < n && text[e] == c ? e + 1 : qMin(e, n);
      blank(i, e);
      i = e;
    } else {
      i++;
    }
  }
  return out;
}

static bool _IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

static int _SkipBlanks(const QString& t, int i) {
  while (i < t.size() && t[i].isSpace()) i++;
  return i;
}

// The "{" of the definition of name in the masked text, -1 when none.
static int _DefinitionBrace(const QString& masked, const QString& name) {
  for (int at = masked.indexOf(name); at >= 0; at = masked.indexOf(name, at + 1)) {
    if (at > 0 && _IsWordChar(masked[at - 1])) continue;
    const int after = at + name.size();
    if (after < masked.size() && _IsWordChar(masked[after])) continue;
    int i = _SkipBlanks(masked, after);
    if (i >= masked.size() || masked[i] != QLatin1Char('(')) continue;
    const int close = masked.indexOf(QLatin1Char(')'), i);
    // Later occurrences of the name would find no ")" either, so the search ends here.
    if (close < 0) return -1;
    i = _SkipBlanks(masked, close + 1);
    // A call such as "F();" has no brace here, and the loop goes on to the next occurrence.
    if (i < masked.size() && masked[i] == QLatin1Char('{')) return i;
  }
  return -1;
}

int PROJECT_FindScriptFunctionBody(const QString& text, int id, int* start, int* end) {
  const QString name = SCR_GetEventFunctionName(id);
  // These two cases return without a log entry, unlike the failures below.
  if (name.isEmpty() || text.isEmpty()) return -1;
  const QString masked = PROJECT_MaskScriptText(text);
  const int brace = _DefinitionBrace(masked, name);
  const int lineEnd = brace < 0 ? -1 : masked.indexOf(QLatin1Char('\n'), brace);
  if (lineEnd >= 0) {
    int depth = 1;
    for (int i = lineEnd + 1; i < masked.size(); i++) {
      if (masked[i] == QLatin1Char('{')) depth++;
      else if (masked[i] == QLatin1Char('}') && --depth == 0) {
        if (start) *start = lineEnd + 1;
        if (end) *end = i;
        return 0;
      }
    }
  }
  LOG_GuiFileOnly(QString::fromUtf8(MSG_Format(246, nullptr, 0)) + QLatin1Char(' ') + name);
  return -1;
}

// The command names called at the start of the lines of a body, comments
// left out.
static QStringList _BodyCommands(int id) {
  const QString text = QString::fromUtf8(SCR_GetScriptText());
  int start = 0, end = 0;
  if (PROJECT_FindScriptFunctionBody(text, id, &start, &end) != 0) return QStringList();
  // The length leaves out the line end before the closing brace: with start 15 and end 22, 6
  // characters remain. For an empty body it would be -1, which mid() takes as everything up to the
  // end, hence qMax.
  const QString region = PROJECT_MaskScriptText(text.mid(start, qMax(0, end - start - 1)));
  QStringList names = CMD_FindCommandsInLines(region.split(QLatin1Char('\n')));
  names.removeAll(QString());
  return names;
}

bool CProject::IsTextInOnProjectLoad(const QString& text) const {
  const QString path = SCR_GetProjectFilePath();
  if (!VxFile::FileExists(path)) return false;
  const QString file = VxFile::ReadText(path);
  if (file.isEmpty()) return false;
  int start = 0, end = 0;
  if (PROJECT_FindScriptFunctionBody(file, SCR_EVENT_ON_PROJECT_LOAD, &start, &end) != 0) return false;
  // The unmasked text is searched so that quoted arguments can match; a match inside a comment
  // counts too.
  const int at = file.indexOf(text, start);
  return at >= 0 && at <= end;
}

void CProject::GetRepeatedCommands(QStringList& out) const {
  QHash<QString, int> counts;
  for (const QString& name : _BodyCommands(SCR_EVENT_ON_PROJECT_LOAD)) {
    int& count = counts[name];
    // For three calls of one command the count seen is 0, 1, 2, so the name is appended once, at
    // the second call.
    if (count == 1) out << name;
    const I32 id = CMD_FindByName(name);
    // Names without a valid id count as not repeatable; the range test must precede CMD_FindInfo.
    if (!(id >= 0 && id <= CMD_LAST_ID && CMD_FindInfo(id).MayRepeat)) count++;
  }
}

void CProject::GetRunControlCommandsInOnStartupComplete(QStringList& list) const {
  // Without this test, a script lacking the function would cause a failure entry in the log.
  if (!SCR_HasEventFunction(SCR_EVENT_ON_STARTUP_COMPLETE)) return;
  for (const QString& name : _BodyCommands(SCR_EVENT_ON_STARTUP_COMPLETE)) {
    const I32 id = CMD_FindByName(name);
    if (id >= 0 && id <= CMD_LAST_ID && CMD_FindInfo(id).IsRunControl && !list.contains(name)) list << name;
  }
}
