// filefinder.h: the file finder: path macros ($(DocDir), $(ProjectDir) ...
// and environment references), and the resolution of file names given to the
// program into paths of files that exist on this machine.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "foundation/types.h"

// The program information model, a higher layer, installs its file-number
// queries here when it opens a program; until then no source file has a
// number and the finder resolves names from the disk alone.
typedef int (*FINDER_FILENO_QUERY)(const QString& path);
typedef QString (*FINDER_FILEPATH_QUERY)(U32 fileNo);
void FINDER_SetProgramInfoQueries(FINDER_FILENO_QUERY fileNo, FINDER_FILEPATH_QUERY filePath);
int FINDER_GetProgramFileNo(const QString& path);   // -1 when unknown
QString FINDER_GetProgramFilePath(int fileNo);      // empty when unknown

// Services the finder needs from later subsystems; src/app installs them at
// start-up. A null table or slot means "none".
struct FINDER_SERVICES {
  // Path under which the source files window knows a program file number;
  // null or empty: the window knows none.
  QString (*sourceWindowPath)(int fileNo);
};
void FINDER_SetServices(const FINDER_SERVICES* services);
const FINDER_SERVICES* FINDER_GetServices();

class CFileFinder : public QObject {
  Q_OBJECT
 public:
  static CFileFinder* Instance();
  ~CFileFinder() override;

  // path macros
  static QString GetMacroValue(const QString& name);
  static QString ExpandBuiltInMacros(const QString& text);
  static QString ExpandMacros(const QString& text);
  static QString CollapseMacro(const QString& path, const QString& macro);

  // state
  void Reset();
  void ClearResolutionCache();
  void AddRootPath(const QString& path);
  void AddSearchPath(const QString& path);
  void AddFileAlias(const QString& alias, const QString& path);
  void AddPathSubstitute(const QString& from, const QString& to);
  void AddTrackedSourcePaths(const QStringList& paths);
  bool IsTrackedSourcePath(const QString& path) const { return m_trackedSrcPaths.contains(path); }
  int GetNumResolvedSrcFiles() const { return m_resolvedSrcPaths.size(); }
  int GetNumUnresolvedSrcFiles() const { return m_unresolvedSrcPaths.size(); }
  const QMap<QString, QString>& GetFileAliases() const { return m_fileAliases; }
  const QMap<QString, QString>& GetPathSubstitutes() const { return m_pathSubstitutes; }
  const QStringList& GetRootPaths() const { return m_rootPaths; }
  const QStringList& GetSearchPaths() const { return m_searchPaths; }
  bool m_reportEnabled = true;   // callers probing several candidates switch it off

  // resolution
  QString ResolvePath(const QString& name, bool reportNotFound);
  QString ResolveNativePluginPath(const QString& name);
  QString ResolveScriptPluginPath(const QString& name);

 signals:
  void SrcFilePathResolved(const QString& name, const QString& path);
  void SrcFileResStatsChanged();

 private slots:
  void OnDelayTimerTimeout();

 private:
  CFileFinder();
  QString ApplyPathSubstitutes(const QString& name);
  QString ApplyFileAliases(const QString& name) const;
  QString ResolveRelativePath(const QString& rel, bool noCurrentFolder);
  static QString TryPath(const QString& folder, const QString& rel);
  QString SearchInDirectories(const QString& fileName, const QStringList& folders, bool byListing);
  QString ResolveByKind(const QString& name, const QStringList& folders, bool byListing);
  QString ResolveSvdFile(const QString& name);
  QString ResolveSvdCandidate(const QString& name);
  QString ResolveLibraryFile(const QString& name);
  QString ResolveScriptFile(const QString& name);
  QString ResolveProgramFile(const QString& name);
  QString ResolveDocumentFile(const QString& name);
  QString ResolveSourceFile(const QString& name);
  void RecordResolution(const QString& name, const QString& result, bool reportNotFound);
  QString ResolvePluginPath(const QString& name, const char* extension);

  QTimer m_delayTimer;                       // single shot, 500 ms: statistics signal
  QMap<QString, QString> m_fileAliases;      // alias -> path (expanded, cleaned)
  QMap<QString, QString> m_pathSubstitutes;  // piece -> replacement (expanded, normalised)
  QMap<QString, bool> m_reportedNames;       // names whose outcome was logged
  QStringList m_searchPaths;                 // folders searched by file name
  QStringList m_rootPaths;                   // folders a relative path is appended to
  bool m_suppressReport = false;             // last relative path found below the project
  QSet<QString> m_unresolvedSrcPaths;        // tracked names not found
  QSet<QString> m_resolvedSrcPaths;          // paths found for tracked names
  QSet<QString> m_trackedSrcPaths;           // source paths of the open program
  int m_lastUnresolvedCount = 0;             // sizes seen by the last timer tick
  int m_lastResolvedCount = 0;
};
