// filefinder.cpp: path macros and the resolution of file names: path
// substitutes, aliases, macro expansion and the per-kind folder searches.
#include "foundation/files/filefinder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTime>

#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/fmt.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"

// The built-in macros in the order of expansion.
static const char* const kMacros[] = {
    "$(DocDir)",   "$(PluginDir)", "$(ProjectDir)", "$(InstallDir)", "$(ExecutableDir)", "$(AppDir)",
    "$(AppBundleDir)", "$(ConfigDir)", "$(LibraryDir)", "$(Date)",   "$(DateYYYY)", "$(DateYY)",
    "$(DateMM)",   "$(DateDD)",    "$(Time)",       "$(TimeHH)",     "$(TimeMM)",       "$(TimeSS)",
};

CFileFinder* CFileFinder::Instance() {
  static CFileFinder* finder = new CFileFinder();
  return finder;
}

CFileFinder::CFileFinder() {
  Reset();
  m_delayTimer.setParent(this);
  m_delayTimer.setSingleShot(true);
  m_delayTimer.setInterval(500);
  connect(&m_delayTimer, &QTimer::timeout, this, &CFileFinder::OnDelayTimerTimeout);
}

CFileFinder::~CFileFinder() = default;

// --- macros ------------------------------------------------------------------

QString CFileFinder::GetMacroValue(const QString& name) {
  const QString install = APP_GetInstallDir();
  if (name == QLatin1String("$(DocDir)")) return APP_GetDocDir();
  if (name == QLatin1String("$(PluginDir)")) return APP_GetPluginDir();
  if (name == QLatin1String("$(ProjectDir)"))
    return VxFile::GetDirPath(APP_GetProjectFilePath());
  if (name == QLatin1String("$(InstallDir)") || name == QLatin1String("$(ExecutableDir)")) return install;
  if (name == QLatin1String("$(AppDir)"))
    return VxFile::GetDirPath(APP_GetProgramFilePath());
  if (name == QLatin1String("$(AppBundleDir)")) return APP_GetExecutableDir();
  if (name == QLatin1String("$(ConfigDir)")) return APP_GetConfigDir();
  if (name == QLatin1String("$(LibraryDir)")) return install + QLatin1String("/Lib/");
  if (name == QLatin1String("$(Date)")) return STR_FormatDateYYMMDD(QDate::currentDate());
  if (name == QLatin1String("$(DateYYYY)")) return QDate::currentDate().toString(QStringLiteral("yyyy"));
  if (name == QLatin1String("$(DateYY)")) return QDate::currentDate().toString(QStringLiteral("yy"));
  if (name == QLatin1String("$(DateMM)")) return QDate::currentDate().toString(QStringLiteral("MM"));
  if (name == QLatin1String("$(DateDD)")) return QDate::currentDate().toString(QStringLiteral("dd"));
  if (name == QLatin1String("$(Time)")) return QTime::currentTime().toString(QStringLiteral("HHmmss"));
  if (name == QLatin1String("$(TimeHH)")) return QTime::currentTime().toString(QStringLiteral("HH"));
  if (name == QLatin1String("$(TimeMM)")) return QTime::currentTime().toString(QStringLiteral("mm"));
  if (name == QLatin1String("$(TimeSS)")) return QTime::currentTime().toString(QStringLiteral("ss"));
  return QString();
}

QString CFileFinder::ExpandBuiltInMacros(const QString& text) {
  if (!text.contains(QLatin1Char('$'))) return text;
  QString work = text;
  for (const char* m : kMacros) {
    const QString name = QLatin1String(m);
    work.replace(name, GetMacroValue(name), Qt::CaseInsensitive);
  }
  return work;
}

QString CFileFinder::ExpandMacros(const QString& text) {
  const QString s = ExpandBuiltInMacros(text);
  QString r = s;
  int p = 0;
  for (;;) {
    // References are always searched in s, so inserted values are never
    // expanded a second time.
    QString ref = APP_FindEnvReference(s, &p);
    if (ref.isNull()) break;
    QString value = APP_GetEnvVariable(ref);
    if (!value.isEmpty()) r.replace(ref, value, Qt::CaseSensitive);
  }
  return r;
}

QString CFileFinder::CollapseMacro(const QString& path, const QString& macro) {
  const QString folder = VxFile::CleanPath(GetMacroValue(macro));
  // A macro without a folder (no project open) would collapse any path.
  if (folder.isEmpty()) return path;
  const QString rest = VxFile::StripDirPrefix(path, folder);
  if (rest == path) return path;
  return macro + QLatin1Char('/') + rest;
}

// --- state -------------------------------------------------------------------

void CFileFinder::Reset() {
  m_rootPaths.clear();
  m_fileAliases.clear();
  m_pathSubstitutes.clear();
  m_searchPaths.clear();
  m_reportedNames.clear();
  m_trackedSrcPaths.clear();
  m_suppressReport = false;
  m_reportEnabled = true;
  ClearResolutionCache();
}

void CFileFinder::ClearResolutionCache() {
  m_resolvedSrcPaths.clear();
  m_unresolvedSrcPaths.clear();
}

void CFileFinder::AddRootPath(const QString& path) {
  QString p = VxFile::CleanPath(ExpandMacros(path));
  if (VxFile::IsRelativePath(p)) {
    QString found = ResolveRelativePath(p, false);
    if (!found.isEmpty()) p = found;
  }
  m_rootPaths << p;
  ClearResolutionCache();
}

void CFileFinder::AddSearchPath(const QString& path) {
  m_searchPaths << VxFile::CleanPath(ExpandMacros(path));
  ClearResolutionCache();
}

void CFileFinder::AddFileAlias(const QString& alias, const QString& path) {
  m_fileAliases.insert(ExpandMacros(alias), VxFile::CleanPath(ExpandMacros(path)));
  ClearResolutionCache();
}

void CFileFinder::AddPathSubstitute(const QString& from, const QString& to) {
  m_pathSubstitutes.insert(VxFile::NormalizePath(ExpandMacros(from)), VxFile::NormalizePath(ExpandMacros(to)));
  ClearResolutionCache();
}

void CFileFinder::AddTrackedSourcePaths(const QStringList& paths) {
  for (const QString& p : paths) m_trackedSrcPaths.insert(p);
}

// --- resolution ----------------------------------------------------------------

QString CFileFinder::ResolvePath(const QString& name, bool reportNotFound) {
  if (name.isEmpty() || VxFile::FileExists(name)) return name;
  QString p = ApplyPathSubstitutes(name);
  p = ApplyFileAliases(p);
  p = ExpandMacros(p);
  const QString c = VxFile::CleanPath(p);
  QString result;
  if (VxFile::FileExists(c)) result = c;
  else if (VxFile::MatchesFilter(c, QStringLiteral("*.svd *.xml"))) result = ResolveSvdFile(c);
  else if (VxFile::IsLibraryFile(c)) result = ResolveLibraryFile(c);
  else if (VxFile::IsScriptFile(c)) result = ResolveScriptFile(c);
  else if (VxFile::IsProgramFile(c) || VxFile::IsProjectFile(c)) result = ResolveProgramFile(c);
  else if (VxFile::IsDocumentFile(c)) result = ResolveDocumentFile(c);
  else result = ResolveSourceFile(c);
  RecordResolution(name, result, reportNotFound);
  m_suppressReport = false;
  return result.isEmpty() ? name : result;
}

QString CFileFinder::ResolvePluginPath(const QString& name, const char* extension) {
  if (name.isEmpty() || VxFile::FileExists(name)) return name;
  QString r = ResolvePath(name, false);
  if (VxFile::FileExists(r)) return r;
  int dot = r.lastIndexOf(QLatin1Char('.'));
  QString alt = (dot < 0 ? r : r.left(dot)) + QLatin1String(extension);
  return ResolvePath(alt, true);
}

QString CFileFinder::ResolveNativePluginPath(const QString& name) { return ResolvePluginPath(name, ".dll"); }
QString CFileFinder::ResolveScriptPluginPath(const QString& name) { return ResolvePluginPath(name, ".js"); }

QString CFileFinder::ApplyPathSubstitutes(const QString& name) {
  if (m_pathSubstitutes.isEmpty() || !m_trackedSrcPaths.contains(name)) return name;
  QString t = VxFile::NormalizePath(name);
  bool applied = false;
  for (auto it = m_pathSubstitutes.constBegin(); it != m_pathSubstitutes.constEnd(); ++it) {
    if (it.key().isEmpty() || !t.contains(it.key(), Qt::CaseInsensitive)) continue;
    // Paths from a build machine differ in letter case as often as not.
    t.replace(it.key(), it.value(), Qt::CaseInsensitive);
    applied = true;
  }
  if (!applied) return name;
  m_trackedSrcPaths.insert(t);
  return t;
}

QString CFileFinder::ApplyFileAliases(const QString& name) const {
  if (m_fileAliases.isEmpty()) return name;
  const QString cn = VxFile::CleanPath(name);
  // An alias names one source file; letter case is part of the name, as it
  // is for the program information's file numbers.
  for (auto it = m_fileAliases.constBegin(); it != m_fileAliases.constEnd(); ++it) {
    if (it.key() == name || VxFile::CleanPath(it.key()) == cn) return it.value();
  }
  return name;
}

QString CFileFinder::TryPath(const QString& folder, const QString& rel) {
  if (folder.isEmpty()) return QString();
  QString candidate = (folder.endsWith(QLatin1Char('/')) || rel.startsWith(QLatin1Char('/')))
                          ? folder + rel
                          : folder + QLatin1Char('/') + rel;
  if (VxFile::PathExists(candidate)) return QDir::cleanPath(candidate);
  return QString();
}

QString CFileFinder::ResolveRelativePath(const QString& rel, bool noCurrentFolder) {
  for (const QString& root : m_rootPaths) {
    QString r = TryPath(root, rel);
    if (!r.isEmpty()) return r;
  }
  QString r = TryPath(APP_GetProjectDir(), rel);
  if (!r.isEmpty()) {
    m_suppressReport = true;
    return r;
  }
  r = TryPath(APP_GetInstallDir(), rel);
  if (!r.isEmpty()) return r;
  const QString program = APP_GetProgramFilePath();
  if (!program.isEmpty()) {
    r = TryPath(VxFile::GetDirPath(program), rel);
    if (!r.isEmpty()) return r;
  }
  if (!noCurrentFolder) return TryPath(QDir::currentPath(), rel);
  return QString();
}

QString CFileFinder::SearchInDirectories(const QString& fileName, const QStringList& folders, bool byListing) {
  for (QString folder : folders) {
    if (VxFile::IsRelativePath(folder)) folder = ResolveRelativePath(folder, false);
    if (folder.isEmpty()) continue;
    if (!byListing) {
      QString candidate = VxFile::CleanPath(folder + QLatin1Char('/') + fileName);
      if (!candidate.isEmpty() && VxFile::FileExists(candidate)) return candidate;
      continue;
    }
    const QStringList entries = QDir(folder).entryList();
    for (const QString& e : entries)
      if (e.compare(fileName, Qt::CaseInsensitive) == 0) return VxFile::CleanPath(folder + QLatin1Char('/') + e);
  }
  return QString();
}

QString CFileFinder::ResolveByKind(const QString& name, const QStringList& folders, bool byListing) {
  QString r = name;
  if (VxFile::IsRelativePath(name)) {
    r = ResolveRelativePath(name, true);
    if (r.isEmpty()) r = name;
  }
  if (VxFile::FileExists(r)) return r;
  return SearchInDirectories(VxFile::GetFileName(name), folders, byListing);
}

QString CFileFinder::ResolveProgramFile(const QString& name) { return ResolveByKind(name, m_searchPaths, false); }

QString CFileFinder::ResolveDocumentFile(const QString& name) {
  return ResolveByKind(name, QStringList() << APP_GetDocDir() << APP_GetInstallDir() + QLatin1String("/Doc"), false);
}

QString CFileFinder::ResolveSvdCandidate(const QString& name) {
  const QString config = APP_GetConfigDir();
  QStringList folders;
  folders << config << config + QLatin1String("CPU") << config + QLatin1String("Peripherals") << m_searchPaths;
  return ResolveByKind(name, folders, false);
}

QString CFileFinder::ResolveSvdFile(const QString& name) {
  int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot < 0 ? name : name.left(dot);
  QString r = ResolveSvdCandidate(stem + QLatin1String(".svd"));
  if (r.isEmpty()) r = ResolveSvdCandidate(stem + QLatin1String(".xml"));
  return r;
}

QString CFileFinder::ResolveLibraryFile(const QString& name) {
  const QString plugins = APP_GetPluginDir();
  QStringList folders;
  folders << plugins << plugins + QLatin1String("OS") << plugins + QLatin1String("Disassembly")
          << plugins + QLatin1String("Core") << m_searchPaths;
  return ResolveByKind(name, folders, true);
}

QString CFileFinder::ResolveScriptFile(const QString& name) {
  const QString plugins = APP_GetPluginDir();
  QStringList folders;
  folders << plugins << plugins + QLatin1String("OS") << plugins + QLatin1String("Disassembly")
          << plugins + QLatin1String("SmartView") << m_searchPaths;
  return ResolveByKind(name, folders, true);
}

static const FINDER_SERVICES* _services = nullptr;

void FINDER_SetServices(const FINDER_SERVICES* services) { _services = services; }
const FINDER_SERVICES* FINDER_GetServices() { return _services; }

static FINDER_FILENO_QUERY _programFileNo;       // installed by the program information model
static FINDER_FILEPATH_QUERY _programFilePath;

void FINDER_SetProgramInfoQueries(FINDER_FILENO_QUERY fileNo, FINDER_FILEPATH_QUERY filePath) {
  _programFileNo = fileNo;
  _programFilePath = filePath;
}

int FINDER_GetProgramFileNo(const QString& path) { return _programFileNo ? _programFileNo(path) : -1; }

QString FINDER_GetProgramFilePath(int fileNo) {
  return _programFilePath ? _programFilePath((U32)fileNo) : QString();
}

QString CFileFinder::ResolveSourceFile(const QString& name) {
  QString r;
  if (VxFile::IsRelativePath(name)) {
    if (VxFile::IsFileNameOnly(name)) {
      int fileNo = FINDER_GetProgramFileNo(name);
      if (_services && _services->sourceWindowPath) r = _services->sourceWindowPath(fileNo);
    }
    if (r.isEmpty()) r = ResolveRelativePath(name, true);
    if (r.isEmpty()) r = FINDER_GetProgramFilePath(FINDER_GetProgramFileNo(name));
    if (r.isEmpty()) r = name;
    if (VxFile::FileExists(r)) return r;
  }
  return SearchInDirectories(VxFile::GetFileName(name), m_searchPaths, false);
}

void CFileFinder::RecordResolution(const QString& name, const QString& result, bool reportNotFound) {
  const bool found = VxFile::FileExists(result);
  if (m_trackedSrcPaths.contains(name)) {
    if (found) {
      m_resolvedSrcPaths.insert(result);
      emit SrcFilePathResolved(name, result);
    } else {
      m_unresolvedSrcPaths.insert(name);
    }
    m_delayTimer.start();
    return;
  }
  char line[2048];
  if (found) {
    if (result == name || m_suppressReport) return;
    if (!m_reportedNames.contains(name) && m_reportEnabled) {
      const char* fmt = VxFile::IsFileNameOnly(name) ? "File name resolved: \"%s\" was found at \"%s\""
                                                     : "File path resolved: \"%s\" was found at \"%s\"";
      FMT_Print(line, sizeof line, fmt, STR_ToUtf8(name), STR_ToUtf8(result));
      const QString text = QString::fromUtf8(line);
      if (VxFile::IsFileNameOnly(name) ||
          ExpandBuiltInMacros(name).compare(result, Qt::CaseInsensitive) == 0)
        LOG_GuiInfo(text);
      else
        LOG_GuiWarning(text);
    }
  } else if (!m_reportedNames.contains(name) && m_reportEnabled && reportNotFound) {
    FMT_Print(line, sizeof line, "File not found: %s", STR_ToUtf8(name));
    LOG_GuiError(QString::fromUtf8(line));
  }
  m_reportedNames.insert(name, true);
}

void CFileFinder::OnDelayTimerTimeout() {
  if (m_unresolvedSrcPaths.size() != m_lastUnresolvedCount || m_resolvedSrcPaths.size() != m_lastResolvedCount)
    emit SrcFileResStatsChanged();
  m_lastUnresolvedCount = m_unresolvedSrcPaths.size();
  m_lastResolvedCount = m_resolvedSrcPaths.size();
}
