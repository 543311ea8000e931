// recentfiles.cpp: the recent projects and programs and the open-file
// dialogs' folder.
#include "state/recentfiles.h"

#include <QFileInfo>

#include "foundation/files/vxfile.h"
#include "script/scrhost.h"
#include "state/sessionstate.h"

namespace {

// Records that a file was opened (oldPath empty) or saved under a new path:
// the new path goes to the front, in place of an entry that is the old path
// (only an equal entry: a substring replacement would also rewrite entries
// that merely contain it).
QStringList _Updated(QStringList list, const QString& oldPath, const QString& newPath) {
  if (newPath.isEmpty()) return list;
  if (!oldPath.isEmpty()) list.removeAll(oldPath);
  list.removeAll(newPath);
  list.prepend(newPath);
  while (list.size() > STATE_RECENT_MAX) list.removeLast();
  return list;
}

bool _IsRecentProject(const QString& path) {
  return VxFile::MatchesFilter(path, QStringLiteral("*.vxdebug")) && VxFile::FileExists(path);
}

// Existence first: the type test may read the file's first bytes.
bool _IsRecentProgram(const QString& path) { return VxFile::FileExists(path) && VxFile::IsProgramFile(path); }

QStringList _Filtered(const QStringList& paths, bool (*keep)(const QString&)) {
  QStringList out;
  for (const QString& p : paths) {
    if (out.size() >= STATE_RECENT_MAX) break;
    if (!out.contains(p) && keep(p)) out << p;
  }
  return out;
}

QString _AbsoluteDir(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

void STATE_SetRecentProjects(const QStringList& paths) {
  CSessionState* session = STATE_Session();
  session->recentProjects = _Filtered(paths, _IsRecentProject);
  emit session->RecentProjectsChanged();
}

void STATE_SetRecentPrograms(const QStringList& paths) {
  CSessionState* session = STATE_Session();
  session->recentPrograms = _Filtered(paths, _IsRecentProgram);
  emit session->RecentProgramsChanged();
}

void STATE_NoteRecentProject(const QString& oldPath, const QString& newPath) {
  STATE_SetRecentProjects(_Updated(STATE_Session()->recentProjects, oldPath, newPath));
}

void STATE_NoteRecentProgram(const QString& oldPath, const QString& newPath) {
  STATE_SetRecentPrograms(_Updated(STATE_Session()->recentPrograms, oldPath, newPath));
}

void STATE_RenameRecentProject(const QString& oldPath, const QString& newPath) {
  CSessionState* session = STATE_Session();
  const qsizetype at = session->recentProjects.indexOf(oldPath);
  if (at < 0) return;
  session->recentProjects[at] = newPath;
  emit session->RecentProjectsChanged();
}

QString STATE_OpenDialogDir() {
  const CSessionState* session = STATE_Session();
  const QString project = SCR_GetProjectFilePath();
  if (project.isEmpty() || project == session->openDirProject) return session->defaultOpenDir;
  return _AbsoluteDir(project);
}

void STATE_NoteOpenDialogPick(const QString& path) {
  CSessionState* session = STATE_Session();
  session->openDirProject = SCR_GetProjectFilePath();
  session->defaultOpenDir = _AbsoluteDir(path);
}
