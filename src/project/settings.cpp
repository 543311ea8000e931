// settings.cpp: the settings writer: settings lines of OnProjectLoad removed
// by pattern, new ones sorted into the two generated blocks, the script
// reloaded and the project file written.
#include "project/settings.h"

#include <QRegularExpression>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/scripttext.h"
#include "project/sysvar.h"
#include "script/screvents.h"
#include "script/scrhost.h"

static const QLatin1String kDialogHeader("  //\n  // Dialog-generated settings\n  //\n");
static const QLatin1String kUserHeader("  //\n  // User settings\n  //\n");

// An edit made while a script function ran: the interpreter keeps its
// script then, so the edit waits here until it can be loaded. It stays
// valid only as long as the script it was made on is the loaded one.
static QString _pendingText;
static QByteArray _pendingBase;

// --- patterns ------------------------------------------------------------------------

static bool _IsIdentifier(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(text).hasMatch();
}

namespace {
// One removal pattern, ready to test many lines.
struct _Matcher {
  QString line;             // a whole-line plain pattern, else empty
  QRegularExpression call;  // the call at the line's start
  bool valid = false;
};
}  // namespace

static _Matcher _MakeMatcher(const QString& pattern, bool regex) {
  _Matcher m;
  if (pattern.isEmpty()) return m;
  if (!regex && pattern.contains(QLatin1Char('('))) {
    m.line = pattern.trimmed();
    m.valid = !m.line.isEmpty();
    return m;
  }
  QString head = pattern, var;
  const int any = pattern.lastIndexOf(QLatin1String(".*"));
  if (regex && any > 0 && _IsIdentifier(pattern.mid(any + 2))) {
    head = pattern.left(any);
    var = pattern.mid(any + 2);
  }
  // Built once per distinct pattern: the writer runs on every settings
  // change, with the same few dozen patterns.
  static QHash<QString, QRegularExpression> cache;
  const QString key = (regex ? QLatin1Char('r') : QLatin1Char('p')) + pattern;
  auto it = cache.constFind(key);
  if (it == cache.constEnd()) {
    QString re = QStringLiteral("^(?:") + (regex ? head : QRegularExpression::escape(head)) +
                 QStringLiteral(")\\s*\\(");
    if (!var.isEmpty()) re += QStringLiteral("\\s*") + var + QStringLiteral("\\s*[,)]");
    QRegularExpression compiled(re);
    compiled.optimize();
    it = cache.insert(key, compiled);
  }
  m.call = *it;
  m.valid = it->isValid();
  return m;
}

static bool _Matches(const _Matcher& m, const QString& trimmed) {
  if (!m.valid) return false;
  if (!m.line.isEmpty()) return trimmed == m.line;
  return m.call.match(trimmed).hasMatch();
}

bool PROJECT_MatchesSettingsPattern(const QString& line, const QString& pattern, bool regex) {
  return _Matches(_MakeMatcher(pattern, regex), line.trimmed());
}

QString PROJECT_GetSysVarLinePattern(int id) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  if (!row) return QString();
  return CMD_GetName(CMD_EDIT_SYSVAR) + QLatin1String(".*") + QLatin1String(row->name);
}

int PROJECT_GetSysVarCommand(int id) {
  static QList<int> bound;
  if (bound.isEmpty()) {
    bound = QList<int>(APPVAR_COUNT, -1);
    for (int c = CMD_LAST_ID; c >= 0; c--) {
      const I32 var = CMD_FindInfo(c).SysVarId;
      if (var >= 0 && var < APPVAR_COUNT) bound[var] = c;
    }
  }
  return id >= 0 && id < APPVAR_COUNT ? bound[id] : -1;
}

// Ids of the variables that are project settings, ascending.
static const QList<int>& _ProjectSettingIds() {
  static QList<int> ids;
  if (ids.isEmpty())
    for (int i = 0; i < APPVAR_COUNT; i++)
      if (SYSVAR_Table[i].name && SYSVAR_Table[i].projectSetting) ids << i;
  return ids;
}

QStringList PROJECT_GetSysVarSettingsPatterns() {
  QStringList out;
  for (int id : _ProjectSettingIds()) {
    out << PROJECT_GetSysVarLinePattern(id);
    const int cmd = PROJECT_GetSysVarCommand(id);
    if (cmd >= 0) out << CMD_GetName(cmd);
  }
  return out;
}

static QStringList _Names(std::initializer_list<int> ids) {
  QStringList out;
  for (int id : ids) out << CMD_GetName(id);
  return out;
}

QStringList CProject::GetConnectionSettingsPatterns() {
  return _Names({CMD_PROJECT_SET_CORE_PLUGIN, CMD_PROJECT_SET_DEVICE, CMD_PROJECT_SET_HOST_IF,
                 CMD_PROJECT_SET_TARGET_IF, CMD_PROJECT_SET_TIFSPEED, CMD_PROJECT_SET_JTAGCONFIG,
                 CMD_TARGET_SET_ENDIANESS, CMD_PROJECT_SET_VEXO_SCRIPT});
}

QStringList CProject::GetTraceSettingsPatterns() {
  QStringList out = _Names({CMD_PROJECT_SET_TRACE_SOURCE, CMD_PROJECT_SET_TRACE_TIMING,
                            CMD_PROJECT_SET_TRACE_PORT_WIDTH, CMD_PROJECT_CONFIG_SWO});
  for (const char* var : {"VAR_TRACE_MAX_INST_CNT", "VAR_TRACE_TIMESTAMPS_ENABLED", "VAR_TRACE_CORE_CLOCK",
                          "VAR_SWO_PORTMASK"})
    out << PROJECT_GetSysVarLinePattern(SYSVAR_FindIndex(QLatin1String(var)));
  return out;
}

QStringList PROJECT_GetDialogPatterns() {
  QStringList out = CProject::GetConnectionSettingsPatterns() + CProject::GetTraceSettingsPatterns() + PROJECT_GetSysVarSettingsPatterns();
  out << _Names({CMD_TARGET_ADD_MEMORY_SEGMENT, CMD_PROJECT_ADD_SVD_FILE, CMD_PROJECT_ADD_PATH_SUBSTITUTE,
                 CMD_PROJECT_CONFIG_SEMIHOSTING});
  return out;
}

QString PROJECT_EchoText(int id, const QVariantList& args) {
  const bool had = CMD_HasArgs(id);
  const QStringList stored = CMD_GetStoredArgs(id);
  const QString error = CMD_GetError(id);
  CMD_SetArgsFromVariants(id, args);
  const QString text = CMD_FormatInvocation(CMD_GetInfo(id));
  CMD_ClearInvocation(id);
  // The command may be the one whose slot is running this save.
  if (had) CMD_SetArgs(id, stored);
  if (!error.isEmpty()) CMD_SetError(id, error);
  return text;
}

// --- the edits -----------------------------------------------------------------------

static bool _FindBody(const QString& text, int* start, int* end) {
  return PROJECT_FindScriptFunctionBody(text, SCR_EVENT_ON_PROJECT_LOAD, start, end) == 0;
}

static void _ReportSettingsSaveError(const QString& reason) {
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (s && s->showWarning)
    s->showWarning(QStringLiteral("Project Warning"), QStringLiteral("Project settings could not be saved: ") + reason);
  LOG_GuiError(QString::fromUtf8(MSG_Format(83, nullptr, 0)) + QStringLiteral(" :") + reason);
}

bool PROJECT_RemoveSettingsLines(QString& text, const QStringList& patterns, bool regex) {
  int start = 0, end = 0;
  if (!_FindBody(text, &start, &end)) return false;
  const int length = qMax(0, end - start - 1);
  QList<_Matcher> matchers;
  for (const QString& p : patterns) matchers << _MakeMatcher(p, regex);
  const QStringList lines = text.mid(start, length).split(QLatin1Char('\n'));
  // The same lines with comments and literals blanked, to follow a call's
  // parentheses over the lines it is written on.
  const QStringList masked = PROJECT_MaskScriptText(text).mid(start, length).split(QLatin1Char('\n'));
  auto depth = [&](int i) {
    const QString& m = i < masked.size() ? masked[i] : lines[i];
    return (int)(m.count(QLatin1Char('(')) - m.count(QLatin1Char(')')));
  };
  QStringList kept;
  for (int i = 0; i < lines.size(); i++) {
    const QString trimmed = lines[i].trimmed();
    bool drop = false;
    // A call starts with a letter; comments, blank lines and braces cannot
    // match and are most of a hand-edited body.
    if (!trimmed.isEmpty() && (trimmed[0].isLetter() || trimmed[0] == QLatin1Char('_')))
      for (const _Matcher& m : matchers)
        if ((drop = _Matches(m, trimmed))) break;
    if (!drop) {
      kept << lines[i];
      continue;
    }
    // A call written over several lines goes as a whole.
    for (int open = depth(i); open > 0 && i + 1 < lines.size();) open += depth(++i);
  }
  text.replace(start, length, kept.join(QLatin1Char('\n')));
  return true;
}

void PROJECT_SplitSettingsLines(const QStringList& lines, QStringList& dialog, QStringList& user) {
  dialog.clear();
  user.clear();
  const QStringList patterns = PROJECT_GetDialogPatterns();
  for (const QString& line : lines) {
    bool isDialog = false;
    for (const QString& p : patterns)
      if ((isDialog = line.startsWith(p))) break;
    (isDialog ? dialog : user) << line;
  }
}

bool PROJECT_InsertSettingsLines(QString& text, bool prepend, int block, const QStringList& lines) {
  int bodyStart = 0, bodyEnd = 0;
  const bool body = _FindBody(text, &bodyStart, &bodyEnd);
  int from = -1, to = bodyEnd;
  if (body && block == PROJECT_BLOCK_DIALOG) {
    const int h = text.indexOf(kDialogHeader, bodyStart);
    if (h >= 0 && h + kDialogHeader.size() < bodyEnd) {
      from = h + kDialogHeader.size();
      const int u = text.indexOf(kUserHeader, bodyStart);
      // The user header may follow the dialog header at once: an empty
      // dialog block ends there too.
      if (u >= from && u < bodyEnd) to = u;
    }
  } else if (body) {
    const int h = text.indexOf(kUserHeader, bodyStart);
    if (h >= 0 && h + kUserHeader.size() <= bodyEnd) from = h + kUserHeader.size();
  }
  if (from < 0) {
    LOG_GuiFileOnly(QString::fromUtf8(MSG_Format(block == PROJECT_BLOCK_DIALOG ? 244 : 245, nullptr, 0)));
    if (!body) {
      _ReportSettingsSaveError(
          QStringLiteral("could not determine text insertion position.\nVerify that script function "
                         "'OnProjectLoad' is present."));
      return false;
    }
    from = bodyStart;
    to = bodyEnd;
  }
  if (lines.isEmpty()) return true;
  // The line end before the region's end stays outside. A region without
  // even that line end (the next header or the brace follows at once) has
  // no lines, and the new ones bring their own line end.
  const int raw = to - from - 1;
  const int length = qMax(0, raw);
  QStringList old = raw < 0 ? QStringList() : text.mid(from, length).split(QLatin1Char('\n'));
  QStringList all = prepend ? lines + old : old + lines;
  for (QString& line : all) {
    const QString t = line.trimmed();
    line = t.isEmpty() ? QString() : QLatin1String("  ") + t;
  }
  QString joined = all.join(QLatin1Char('\n'));
  if (raw < 0) joined += QLatin1Char('\n');
  text.replace(from, length, joined);
  return true;
}

// --- the central operation -----------------------------------------------------------

QString PROJECT_GetPendingScriptText() {
  if (!_pendingText.isEmpty() && SCR_GetScriptText() != _pendingBase) PROJECT_DropPendingScriptText();
  return _pendingText;
}

void PROJECT_DropPendingScriptText() {
  _pendingText.clear();
  _pendingBase.clear();
}

bool PROJECT_LoadPendingScriptText() {
  const QString text = PROJECT_GetPendingScriptText();
  if (text.isEmpty()) return true;
  if (SCR_GetCallLevel() != 0) return false;
  PROJECT_DropPendingScriptText();
  SCR_LoadScript(text);
  return true;
}

int UpdateProjectFileSettings(const QString& path, bool prepend, const QStringList& lines,
                              const QStringList& patterns, bool regex) {
  const QString loaded = QString::fromUtf8(SCR_GetScriptText());
  if (loaded.isEmpty()) {
    _ReportSettingsSaveError(QString::fromUtf8(MSG_Format(27, nullptr, 0)));
    return -1;
  }
  // Edits waiting for a running script function are the newest text.
  const QString pendingBefore = PROJECT_GetPendingScriptText();
  const QByteArray pendingBaseBefore = _pendingBase;
  const QString base = pendingBefore.isEmpty() ? loaded : pendingBefore;
  QString copy = base;
  PROJECT_RemoveSettingsLines(copy, patterns, regex);
  QStringList dialog, user;
  PROJECT_SplitSettingsLines(lines, dialog, user);
  PROJECT_InsertSettingsLines(copy, prepend, PROJECT_BLOCK_USER, user);
  PROJECT_InsertSettingsLines(copy, prepend, PROJECT_BLOCK_DIALOG, dialog);
  if (copy == base) return 0;
  bool reloaded = false;
  if (SCR_GetCallLevel() == 0) {
    PROJECT_DropPendingScriptText();
    SCR_LoadScript(copy);
    reloaded = true;
  } else {
    _pendingText = copy;
    _pendingBase = SCR_GetScriptText();
    CProject::Instance()->SchedulePendingScriptLoad();
  }
  if (VxFile::FileExists(path) && VxFile::WriteText(path, copy) != 0) {
    // The file keeps the text from before the edit; so does the script.
    if (reloaded) {
      SCR_LoadScript(base);
    } else {
      _pendingText = pendingBefore;
      _pendingBase = pendingBefore.isEmpty() ? QByteArray() : pendingBaseBefore;
    }
    // Every caller goes on as if saved (a dialog closes); the user hears it here, once.
    _ReportSettingsSaveError(QStringLiteral("could not write the project file \"%1\".").arg(path));
    return -2;
  }
  return 0;
}
