// creation.cpp: settings lines of a new project (from the start-up options
// or from the open project), creating a project script from them, and the
// path asked for when the project is saved under a new name.
#include <QDir>

#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/settings.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "script/vxconst.h"

// Turns project settings into lines of script commands, taken either from start-up options or from
// the state of the open project, and loads a script generated from such lines. The small helpers
// format one setting each with PROJECT_EchoText and append to the list they are handed, or append
// nothing when the setting is absent. GetCmdLineSettings and GetProjectSettings put these lines
// together in script order, and New takes such a list. The remaining functions pick SVD lines out
// of existing script text and ask for a save path.
static void _AddCommandLine(int id, const QString& first, const QString& second, QStringList& lines) {
  if (first.isEmpty()) return;
  QVariantList args;
  args << first;
  if (!second.isNull()) args << second;
  lines << PROJECT_EchoText(id, args);
}

// Only text with exactly one comma gives a line: "2,4" yields the arguments "2" and "4". An unset
// option splits into one empty part and is skipped.
static void _AddJTAGConfigLine(const QString& text, QStringList& lines) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 2) return;
  lines << PROJECT_EchoText(CMD_PROJECT_SET_JTAGCONFIG, QVariantList() << parts[0] << parts[1]);
}

// Both sources of SVD lines go through here, so the start-up options and the open project spell
// these paths the same way.
static QString _InInstallDir(const QString& path) {
  return CFileFinder::CollapseMacro(path, QStringLiteral("$(InstallDir)"));
}

// The core is looked up by device name because the options carry only that. Core 0 means the name
// has no core, and then no line is added.
static void _AddDefaultCpuSvdFileLine(const QString& device, QStringList& lines) {
  const PROJECT_TARGET_SERVICES* t = PROJECT_GetTargetServices();
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!t || !t->deviceCoreId || !s || !s->defaultCpuSvdFilePath) return;
  const U32 core = t->deviceCoreId(device);
  if (core == 0) return;
  const QString path = _InInstallDir(s->defaultCpuSvdFilePath(core));
  if (!path.isEmpty()) lines << PROJECT_EchoText(CMD_PROJECT_ADD_SVD_FILE, QVariantList() << path);
}

// The options are taken by value, so the host id can be adjusted below without changing the
// caller's copy. With allRequired set, the first missing argument is logged and lines stays
// untouched; without it, absent options just leave their line out.
bool CProject::GetCmdLineSettings(CMDLINE_OPTIONS options, QStringList& lines, bool allRequired) {
  if (allRequired) {
    const char* missing = options.device.isEmpty()            ? "device"
                          : options.hostInterface.isEmpty()   ? "host interface"
                          : options.targetInterface.isEmpty() ? "target interface"
                                                              : nullptr;
    if (missing) {
      LOG_GuiError(QStringLiteral("failed to create project from command line arguments: required argument \"") +
                   QLatin1String(missing) + QStringLiteral("\" is missing."));
      return false;
    }
  }
  QStringList out;
  // _AddCommandLine drops a null second argument but writes an empty one. Making the id non-null
  // keeps the host interface command at two arguments even when no id was given.
  if (options.hostId.isNull()) options.hostId = QLatin1String("");
  _AddCommandLine(CMD_PROJECT_SET_DEVICE, options.device, QString(), out);
  _AddCommandLine(CMD_PROJECT_SET_HOST_IF, options.hostInterface, options.hostId, out);
  _AddCommandLine(CMD_PROJECT_SET_TARGET_IF, options.targetInterface, QString(), out);
  _AddCommandLine(CMD_PROJECT_SET_TIFSPEED, options.interfaceSpeed, QString(), out);
  _AddCommandLine(CMD_PROJECT_SET_VEXO_SCRIPT, options.probeScriptFile, QString(), out);
  _AddJTAGConfigLine(options.jtagConfig, out);
  _AddDefaultCpuSvdFileLine(options.device, out);
  _AddCommandLine(CMD_FILE_OPEN, options.programFile, QString(), out);
  // A null string compares equal to an empty one in Qt, so this removes each line that
  // PROJECT_EchoText returned empty.
  out.removeAll(QString());
  lines = out;
  return true;
}

// Unlisted values give empty text, among them the -1 that GetProjectSettings passes when the
// target table has no answer.
static QString _HostInterfaceText(int value) {
  switch (value) {
    case 1: return QStringLiteral("USB");
    case 2: return QStringLiteral("IP");
    case 4: return QStringLiteral("GDB_Server");
    default: return QLatin1String("");
  }
}

static QString _TargetInterfaceText(int value) {
  switch (value) {
    case 0: return QStringLiteral("JTAG");
    case 1: return QStringLiteral("SWD");
    case 3: return QStringLiteral("FINE");
    case 7: return QStringLiteral("cJTAG");
    default: return QLatin1String("");
  }
}

// Unlike the option path, the device and connection lines are written even when their values are
// unknown, and the host id is left empty. With onlyFileLines set, the SVD lines are left out too,
// so only the program and its path substitutions remain.
QStringList CProject::GetProjectSettings(bool onlyFileLines) const {
  QStringList lines;
  if (!onlyFileLines) {
    const PROJECT_TARGET_SERVICES* t = PROJECT_GetTargetServices();
    const QString device = t && t->deviceName ? t->deviceName() : QString();
    const int host = t && t->hostInterface ? t->hostInterface() : -1;
    const int tif = t && t->targetInterface ? t->targetInterface() : -1;
    const U32 speed = t && t->interfaceSpeed ? t->interfaceSpeed() : 0;
    lines << PROJECT_EchoText(CMD_PROJECT_SET_DEVICE, QVariantList() << (device.isNull() ? QLatin1String("") : device))
          << PROJECT_EchoText(CMD_PROJECT_SET_HOST_IF, QVariantList() << _HostInterfaceText(host) << QLatin1String(""))
          << PROJECT_EchoText(CMD_PROJECT_SET_TARGET_IF, QVariantList() << _TargetInterfaceText(tif))
          << PROJECT_EchoText(CMD_PROJECT_SET_TIFSPEED,
                              QVariantList() << QString::fromUtf8(VXAPI::GetFrequencyText((I32)speed, true)));
    for (const QString& svd : m_svdFiles)
      lines << PROJECT_EchoText(CMD_PROJECT_ADD_SVD_FILE, QVariantList() << _InInstallDir(svd));
  }
  if (!m_programFile.isEmpty()) {
    const QString dir = SCR_GetProjectDir();
    QString program = m_programFile;
    if (!dir.isEmpty()) {
      // An unchanged result means the program lies outside the project folder and keeps its full
      // path. Otherwise a rest of "out/app.elf" is written as "$(ProjectDir)/out/app.elf".
      const QString rest = VxFile::StripDirPrefix(program, dir);
      if (rest != program) program = QStringLiteral("$(ProjectDir)/") + rest;
    }
    lines << PROJECT_EchoText(CMD_FILE_OPEN, QVariantList() << program)
          << PROJECT_EchoText(CMD_PROJECT_ADD_PATH_SUBSTITUTE, QVariantList() << dir << QStringLiteral("$(ProjectDir)"));
    // The folder in lower case as well, once: a folder named in lower case
    // already needs no second line.
    if (dir.toLower() != dir)
      lines << PROJECT_EchoText(CMD_PROJECT_ADD_PATH_SUBSTITUTE,
                                QVariantList() << dir.toLower() << QStringLiteral("$(ProjectDir)"));
  }
  return lines;
}

// The load result goes back to the caller but does not decide the state here: the project counts
// as present after a failed load as well. It starts out modified only when settings lines were
// given.
int CProject::New(const void* coreScriptParas, const QStringList& lines) {
  const int rc = SCR_LoadScript(SCR_GenerateProjectScript(QString(), coreScriptParas, lines));
  // A new project is in place as an opened one is: it can be saved.
  m_hasProject = true;
  SetModified(!lines.isEmpty());
  return rc;
}

// Keeps the trimmed lines that contain both the add-SVD command and the name of a file in the CPU
// configuration folder. Both are plain substring tests, so the folder or macro in front of the
// name does not matter.
QStringList CProject::GetCpuSvdFileLines(const QString& text) {
  const QString command = CMD_GetName(CMD_PROJECT_ADD_SVD_FILE);
  QStringList names;
  for (const QString& file : VxFile::ListFiles(APP_GetCpuConfigDir(), QStringList()))
    names << VxFile::GetFileName(file);
  QStringList out;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (!t.contains(command)) continue;
    for (const QString& name : names)
      if (!name.isEmpty() && t.contains(name)) {
        out << t;
        // Stops at the first matching name, so a line appears once even if several file names
        // occur in it.
        break;
      }
  }
  return out;
}

// A null result stands both for a cancelled dialog and for no dialog being installed. A project
// without a file path starts the dialog in the home folder.
QString CProject::GetSaveAsFilePath() const {
  QString start = SCR_GetProjectFilePath();
  if (start.isEmpty()) start = QDir::homePath();
  const QString filters = VxFile::GetProjectFileFilter() + QStringLiteral(";;") + VxFile::GetAllFilesFilter();
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!s || !s->askSaveFilePath) return QString();
  return s->askSaveFilePath(QStringLiteral("Save Project As..."), start, filters);
}
