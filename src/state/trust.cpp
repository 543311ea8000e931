// trust.cpp: the project trust check before a project script runs a
// program or loads a native library.
#include "state/trust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "script/scrhost.h"
#include "state/statecmds.h"

namespace {

const QStringList _trustGroup = {QStringLiteral("Trust")};
const QStringList _projectsGroup = {QStringLiteral("Trust"), QStringLiteral("Projects")};
const QString _foldersKey = QStringLiteral("Folders");

enum { _ANSWER_NO = 0, _ANSWER_YES = 1, _ANSWER_ALWAYS = 3 };

// Answers given in this session, by project file (the settings keep them
// too).
QHash<QString, bool>& _Session() {
  static QHash<QString, bool> answers;
  return answers;
}

// A path as the file system resolves it (links followed); the cleaned
// absolute path where it does not exist.
QString _Canonical(const QString& path) {
  const QFileInfo fi(path);
  const QString canonical = fi.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

// Settings key of a project file's answer: the SHA-256 of its path (a path
// holds the settings' group separator).
QString _ProjectKey(const QString& projectFile) {
  return QString::fromLatin1(QCryptographicHash::hash(projectFile.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool _InFolder(const QString& folder, const QString& trusted) {
  const QString t = _Canonical(trusted);
  if (t.isEmpty()) return false;
  if (folder == t) return true;
  return folder.startsWith(t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/'));
}

bool _FolderTrusted(const QString& folder) {
  for (const QString& t : STATE_TrustedFolders())
    if (_InFolder(folder, t)) return true;
  return false;
}

// -1 none stored, else _ANSWER_NO or _ANSWER_YES.
int _StoredAnswer(const QString& projectFile) {
  const QVariant v = CFG_GetValue(_projectsGroup, _ProjectKey(projectFile));
  bool ok = false;
  const int answer = v.toInt(&ok);
  return ok && (answer == _ANSWER_NO || answer == _ANSWER_YES) ? answer : -1;
}

void _StoreAnswer(const QString& projectFile, int answer) {
  CFG_SetValue(_projectsGroup, _ProjectKey(projectFile), answer);
  CFG_Save();
}

}  // namespace

QStringList STATE_TrustedFolders() {
  QStringList folders = APP_CmdLineOptions.trustedFolders;
  for (const QString& f : CFG_GetValue(_trustGroup, _foldersKey).toStringList())
    if (!f.trimmed().isEmpty()) folders << f.trimmed();
  return folders;
}

void STATE_TrustFolder(const QString& folder) {
  QStringList stored = CFG_GetValue(_trustGroup, _foldersKey).toStringList();
  const QString f = _Canonical(folder);
  if (stored.contains(f)) return;
  stored << f;
  CFG_SetValue(_trustGroup, _foldersKey, stored);
  CFG_Save();
}

void STATE_TrustForgetSession() { _Session().clear(); }

bool STATE_TrustMayRun(const QString& what, QString* why) {
  if (SCR_GetCallLevel() == 0) return true;
  const QString given = SCR_GetProjectFilePath();
  if (given.isEmpty()) return true;
  const QString project = _Canonical(given);
  const QString folder = QFileInfo(project).path();
  if (_FolderTrusted(folder)) return true;
  bool allowed = false;
  bool decided = false;
  if (_Session().contains(project)) {
    allowed = _Session().value(project);
    decided = true;
  } else if (const int stored = _StoredAnswer(project); stored >= 0) {
    allowed = stored == _ANSWER_YES;
    decided = true;
  }
  QString reason;
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (!decided && !(s->canAsk && s->askTrustProject && s->canAsk())) {
    reason =
        QStringLiteral(
            "there is no screen to ask on; start the program with -trustfolder %1 to trust the projects of that folder")
            .arg(folder);
  } else if (!decided) {
    // Only an answer is kept: a box closed or not shown asks again next time.
    const int answer = s->askTrustProject(project, folder, what);
    allowed = answer == _ANSWER_YES || answer == _ANSWER_ALWAYS;
    if (answer >= 0) _Session().insert(project, allowed);
    if (answer == _ANSWER_ALWAYS)
      STATE_TrustFolder(folder);
    else if (answer >= 0)
      _StoreAnswer(project, answer);
    if (answer < 0)
      reason = QStringLiteral("the question was not answered");
    else if (!allowed)
      reason = QStringLiteral("the user did not allow it");
  } else if (!allowed) {
    reason = QStringLiteral("the user did not allow it");
  }
  if (allowed) return true;
  const QString text =
      QStringLiteral("The project %1 is not trusted: \"%2\" is refused (%3)").arg(project, what, reason);
  // The log says what was refused, also while the project's script runs
  // (its commands' errors are the script's); the command's error says why.
  LOG_GuiWarning(text);
  if (why) *why = QStringLiteral("Refused: the project %1 is not trusted").arg(project);
  return false;
}
