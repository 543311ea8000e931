// appenv.h: the start-up options parsed from the command line and the
// application's environment: title, version, folders, log paths,
// environment references in paths.
#pragma once

#include <QString>
#include <QStringList>
#include "foundation/types.h"

// Services the application environment needs from a later subsystem (the
// project); src/app installs them at start-up. A null table or slot means
// "none".
struct APP_SERVICES {
  QString (*projectFilePath)();   // the open project's file; null: no project open
  QString (*programFilePath)();   // the project's program file; null: none
};
void APP_SetServices(const APP_SERVICES* services);
const APP_SERVICES* APP_GetServices();

// The start-up options; text fields are empty when not given.
struct CMDLINE_OPTIONS {
  QString device;             // target device name
  QString hostInterface;      // "USB", "IP" or "GDB_Server"
  QString hostId;             // probe serial number, IP host or GDB server host
  QString targetInterface;    // e.g. "SWD"
  QString interfaceSpeed;     // speed text
  QString programFile;        // program or data file, path-cleaned
  QString projectFile;        // project file, path-cleaned
  QString logFile;            // application log file, path-cleaned
  QString logInterval;        // byte count at which the log buffer is written
  QString probeScriptFile;    // script file for the probe library
  QString jtagConfig;         // scan-chain configuration text
  QString timestampLogFile;   // time-stamp log file, path-cleaned
  bool debug = false;         // log lines to standard output
  QString port;               // automation server port (decimal)
  // Folders whose projects may run programs and load native libraries
  // (-trustfolder, repeatable), path-cleaned.
  QStringList trustedFolders;
};

extern CMDLINE_OPTIONS APP_CmdLineOptions;   // filled once at start-up
extern Qt::HANDLE APP_GuiThreadId;           // id of the GUI thread
extern QString APP_StartupDir;               // current directory at start-up

enum { APP_VERSION_MAJOR = 3, APP_VERSION_MINOR = 40 };
#define APP_VERSION_REVISION "d"

CMDLINE_OPTIONS ParseCommandLine();
CMDLINE_OPTIONS ParseCommandLine(const QStringList& args);   // args[0] is the program path
// The file named on the command line (the project to open): the first
// argument, the program path left out, that is neither an option nor the
// value of one, so options may stand before or after it; empty when none.
QString APP_GetFileArgument(const QStringList& args);
// A file named on the command line: a relative path is taken from the
// folder the program started in (the shell's), cleaned; others are left.
QString APP_FromStartupDir(const QString& path);

bool APP_IsGuiThread();
// True on the GUI thread, and wherever no GUI thread was recorded (a test
// of a lower layer that runs without the program's start-up).
bool APP_OnGuiThreadOrNone();
QString APP_GetTitle(bool withMaker, bool withVersion, bool withSubtitle);
QString APP_GetVersionString();
const char* APP_GetBuildDateText();
void APP_ParseBuildDate(int* year, int* month, int* day);
QString APP_ParseBuildDateText(const QString& text, int* year, int* month, int* day);
QString APP_GetBuildDate();
QString APP_GetInstallDir();
QString APP_GetExecutableDir();
QString APP_GetConfigDir();
QString APP_GetCpuConfigDir();
QString APP_GetDocDir();
QString APP_GetPluginDir();
QString APP_GetAppDataDir();
QString APP_GetProjectFilePath();   // empty while no project is open
QString APP_GetProgramFilePath();   // empty while there is none
QString APP_GetProjectDir();        // empty while no project is open
QString APP_GetDefaultDir(const QString& filePath);
QStringList APP_GetArguments();
const char* APP_GetLogFilePath();
const char* APP_GetTimestampLogPath();
QString APP_GetEnvVariable(const QString& reference);
QString APP_FindEnvReference(const QString& text, int* position);
void APP_ShowInExplorer(const QString& path);

// Test seam: forgets the cached log paths so options can change in tests.
void APP_ResetLogPathCache();
