// appenv.cpp: command-line parsing into the start-up options and the
// application's environment (title, version, folders, log paths, environment
// references, preference short-cuts).
#include "foundation/app/appenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstring>
#include <mutex>

#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/cutil.h"
#include "foundation/text/str.h"

CMDLINE_OPTIONS APP_CmdLineOptions;
Qt::HANDLE APP_GuiThreadId = nullptr;
QString APP_StartupDir;

static char _logFilePath[2048];        // UTF-8 of the log file option
static char _timestampLogPath[2048];   // UTF-8 of the time-stamp log option

// --- command line --------------------------------------------------------------

CMDLINE_OPTIONS ParseCommandLine() { return ParseCommandLine(QCoreApplication::arguments()); }

static QString _Value(const QString& v) { return STR_UnquoteString(v).trimmed(); }

// The options that read the argument after them as their value (when it
// is no option itself); the others, and unknown ones, stand alone.
static bool _TakesValue(const QString& option) {
  static const char* const names[] = {"device", "select", "usb", "ip", "gdb_server", "if", "speed", "datafile",
                                      "programfile", "project", "logfile", "loginterval", "logtimestamps",
                                      "vexoscriptfile", "jtagconfig", "port", "trustfolder"};
  QString name = option;
  while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
  for (const char* n : names)
    if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString APP_GetFileArgument(const QStringList& args) {
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    if (!arg.startsWith(QLatin1Char('-'))) return arg;
    // An option's value is no file argument, wherever the option stands.
    if (_TakesValue(arg) && i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-'))) ++i;
  }
  return QString();
}

QString APP_FromStartupDir(const QString& path) {
  if (path.isEmpty() || !VxFile::IsRelativePath(path)) return path;
  const QDir start(APP_StartupDir.isEmpty() ? QDir::currentPath() : APP_StartupDir);
  return QDir::cleanPath(start.absoluteFilePath(VxFile::NormalizePath(path)));
}

CMDLINE_OPTIONS ParseCommandLine(const QStringList& args) {
  CMDLINE_OPTIONS o;
  for (int i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    if (!arg.startsWith(QLatin1Char('-'))) continue;
    const bool hasValue = i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-'));
    const QString value = hasValue ? _Value(args.at(i + 1)) : QString();
    QString name = arg;
    while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
    auto is = [&name](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    auto hostIf = [&](const char* word) {
      o.hostInterface = QLatin1String(word);
      if (hasValue) o.hostId = value;
    };
    if (is("device")) {
      if (hasValue) o.device = value;
    } else if (is("select")) {
      if (!hasValue) continue;
      const QStringList parts = value.split(QLatin1Char('='));
      const QString type = parts.at(0);
      for (const char* w : {"USB", "IP", "GDB_Server"})
        if (type.compare(QLatin1String(w), Qt::CaseInsensitive) == 0) o.hostInterface = QLatin1String(w);
      if (parts.size() >= 2) o.hostId = _Value(parts.at(1));
    } else if (is("usb")) {
      hostIf("USB");
    } else if (is("ip")) {
      hostIf("IP");
    } else if (is("gdb_server")) {
      hostIf("GDB_Server");
    } else if (is("if")) {
      if (hasValue) o.targetInterface = value;
    } else if (is("speed")) {
      if (hasValue) o.interfaceSpeed = value;
    } else if (is("datafile") || is("programfile")) {
      if (hasValue) o.programFile = VxFile::CleanPath(value);
    } else if (is("project")) {
      if (hasValue) o.projectFile = VxFile::CleanPath(value);
    } else if (is("tarvion")) {
      o.device = QStringLiteral("MK66FN2M0XXX18");
      o.targetInterface = QStringLiteral("SWD");
      o.interfaceSpeed = QStringLiteral("2000");
    } else if (is("logfile")) {
      if (hasValue) o.logFile = VxFile::CleanPath(value);
    } else if (is("loginterval")) {
      if (hasValue) o.logInterval = value;
    } else if (is("logtimestamps")) {
      if (hasValue) o.timestampLogFile = VxFile::CleanPath(value);
    } else if (is("debug")) {
      o.debug = true;
    } else if (is("vexoscriptfile")) {
      if (hasValue) o.probeScriptFile = value;
    } else if (is("jtagconfig")) {
      if (hasValue) o.jtagConfig = value;
    } else if (is("port")) {
      if (hasValue) o.port = value;
    } else if (is("trustfolder")) {
      if (hasValue) o.trustedFolders << VxFile::CleanPath(value);
    }
  }
  return o;
}

// --- title, version, build date -------------------------------------------------

bool APP_IsGuiThread() { return APP_GuiThreadId && QThread::currentThreadId() == APP_GuiThreadId; }
bool APP_OnGuiThreadOrNone() { return !APP_GuiThreadId || QThread::currentThreadId() == APP_GuiThreadId; }

QString APP_GetTitle(bool withMaker, bool withVersion, bool withSubtitle) {
  QString t = QStringLiteral("Zelta");
  if (withSubtitle) t += QLatin1String(" - The Vexo Debugger");
  if (withMaker) t.prepend(QLatin1String("MARVEK "));
  if (withVersion) t += QLatin1Char(' ') + APP_GetVersionString();
  return t;
}

QString APP_GetVersionString() {
  return QStringLiteral("V%1.%2%3")
      .arg(APP_VERSION_MAJOR)
      .arg(APP_VERSION_MINOR, 2, 10, QLatin1Char('0'))
      .arg(QLatin1String(APP_VERSION_REVISION));
}

const char* APP_GetBuildDateText() { return __DATE__; }

QString APP_ParseBuildDateText(const QString& text, int* year, int* month, int* day) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (year) *year = parts.size() > 2 ? parts.at(2).toInt() : 0;
  if (day) *day = parts.size() > 1 ? parts.at(1).toInt() : 0;
  if (month) {
    *month = 0;
    for (int m = 0; m < 12 && !parts.isEmpty(); ++m)
      if (parts.at(0) == QLatin1String(kMonths[m])) *month = m + 1;
  }
  return text;
}

void APP_ParseBuildDate(int* year, int* month, int* day) {
  APP_ParseBuildDateText(QString::fromLatin1(APP_GetBuildDateText()), year, month, day);
}

QString APP_GetBuildDate() {
  int y = 0, m = 0, d = 0;
  APP_ParseBuildDate(&y, &m, &d);
  return QStringLiteral("%1-%2-%3")
      .arg(y, 4, 10, QLatin1Char('0'))
      .arg(m, 2, 10, QLatin1Char('0'))
      .arg(d, 2, 10, QLatin1Char('0'));
}

// --- folders -------------------------------------------------------------------

QString APP_GetInstallDir() {
  // Every caller, on any thread, waits for the one computation and gets
  // its result; none sees a half-made or empty value.
  static std::once_flag once;
  static QString dir;
  std::call_once(once, [] {
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty() && QCoreApplication::instance()) exe = QCoreApplication::applicationFilePath();
    dir = QFileInfo(exe).canonicalPath();
  });
  return dir;
}

QString APP_GetExecutableDir() { return APP_GetInstallDir(); }
QString APP_GetConfigDir() { return APP_GetInstallDir() + QLatin1String("/Config/"); }
QString APP_GetCpuConfigDir() { return APP_GetConfigDir() + QLatin1String("CPU/"); }
QString APP_GetDocDir() { return APP_GetInstallDir() + QLatin1String("/Doc/"); }
QString APP_GetPluginDir() { return APP_GetInstallDir() + QLatin1String("/Plugins/"); }

QString APP_GetAppDataDir() {
  QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath();
  if (!dir.contains(QLatin1String("MARVEK/Zelta"), Qt::CaseInsensitive)) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    dir += QLatin1String("MARVEK/Zelta");
  }
  return dir;
}

static const APP_SERVICES* _services = nullptr;

void APP_SetServices(const APP_SERVICES* services) { _services = services; }
const APP_SERVICES* APP_GetServices() { return _services; }

QString APP_GetProjectFilePath() {
  return _services && _services->projectFilePath ? _services->projectFilePath() : QString();
}

QString APP_GetProgramFilePath() {
  return _services && _services->programFilePath ? _services->programFilePath() : QString();
}

QString APP_GetProjectDir() {
  const QString project = APP_GetProjectFilePath();
  return project.isEmpty() ? QString() : VxFile::GetDirPath(project);
}

QString APP_GetDefaultDir(const QString& filePath) {
  if (VxFile::FileExists(filePath)) {
    QString dir = QFileInfo(filePath).absoluteDir().canonicalPath();
    if (!dir.isEmpty()) return dir;
  }
  if (VxFile::IsSvdFile(filePath)) return APP_GetConfigDir() + QLatin1String("Peripherals/");
  if (VxFile::IsDocumentFile(filePath)) return APP_GetDocDir();
  if (VxFile::IsLibraryFile(filePath)) return APP_GetPluginDir();
  const QString project = APP_GetProjectDir();
  return project.isEmpty() ? QDir::homePath() : project;
}

QStringList APP_GetArguments() {
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  return args;
}

// --- log paths -------------------------------------------------------------------

static const char* _CachedPath(char* buffer, const QString& option) {
  if (buffer[0]) return buffer;
  if (option.isEmpty()) return nullptr;
  CUTIL_StrCopy(buffer, option.toUtf8().constData(), 2048);
  return buffer;
}

const char* APP_GetLogFilePath() { return _CachedPath(_logFilePath, APP_CmdLineOptions.logFile); }
const char* APP_GetTimestampLogPath() { return _CachedPath(_timestampLogPath, APP_CmdLineOptions.timestampLogFile); }

void APP_ResetLogPathCache() {
  _logFilePath[0] = 0;
  _timestampLogPath[0] = 0;
}

// --- environment references -----------------------------------------------------

QString APP_GetEnvVariable(const QString& reference) {
  QString name = reference.trimmed();
  if (name.startsWith(QLatin1String("$("))) name.remove(0, 2);
  else if (name.startsWith(QLatin1Char('%')) || name.startsWith(QLatin1Char('$'))) name.remove(0, 1);
  if (name.endsWith(QLatin1Char(')')) || name.endsWith(QLatin1Char('%'))) name.chop(1);
  if (name.isEmpty()) return QString();
  return QString::fromLocal8Bit(qgetenv(name.toUtf8().constData()));
}

QString APP_FindEnvReference(const QString& text, int* position) {
  int pos = position ? *position : 0;
  int start = text.indexOf(QLatin1String("$("), pos);
  int markerLen = 2;
  if (start < 0) {
    start = text.indexOf(QLatin1Char('%'), pos);
    markerLen = 1;
  }
  if (start < 0) return QString();
  int end = text.length();
  for (int i = start + markerLen; i < text.length(); ++i) {
    if (text.at(i) == QLatin1Char('%') || text.at(i) == QLatin1Char(')')) {
      end = i + 1;
      break;
    }
  }
  if (position) *position = end;
  return text.mid(start, end - start);
}

void APP_ShowInExplorer(const QString& path) {
  QFileInfo fi(path);
  const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
  // The desktop's file manager opens the folder; selecting the file itself
  // has no common interface across desktops.
  QProcess::startDetached(QStringLiteral("xdg-open"), QStringList() << folder);
}
