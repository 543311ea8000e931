// pathcmds.cpp: the commands that say where files are found on this
// machine (register description files, root and search paths, aliases and
// substitutes), how program symbols are moved on the target, and where the
// console and terminal log.
#include "state/pathcmds.h"

#include <QFileInfo>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "state/cmdframe.h"
#include "state/statecmds.h"

namespace {

// The relocation record keeps this many bytes of its text (and a terminator).
const int _RELOC_TEXT_BYTES = int(sizeof(ELF_RELOC_RANGE::spec)) - 1;

// The windows that show resolved files look again for the files not found.
void _RefreshResolvedFiles() {
  if (const auto refresh = STATECMD_GetServices()->refreshResolvedFiles) refresh();
}

// A signed 64-bit number with base prefix; a minus sign may precede "0x".
bool _ParseOffset(QString text, I64* value) {
  text = text.trimmed();
  const bool negative = text.startsWith(QLatin1Char('-'));
  if (negative) text.remove(0, 1);
  if (text.isEmpty() || !text.at(0).isDigit()) return false;
  bool ok = false;
  const U64 magnitude = text.toULongLong(&ok, 0);
  if (!ok) return false;
  if (negative ? magnitude > (U64)1 << 63 : magnitude > (U64)INT64_MAX) return false;
  *value = negative ? (I64)(0 - magnitude) : (I64)magnitude;
  return true;
}

}  // namespace

void STATE_AddSvdFile() {
  const I32 cmd = CMD_PROJECT_ADD_SVD_FILE;
  QString file;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &file)) return;
  const QString path = CFileFinder::Instance()->ResolvePath(file, true);
  if (path.isEmpty() || !VxFile::FileExists(path)) {
    // Named by a project that is loading: the load's diagnostics list it
    // with its name, beside the project's other problems.
    CProject* project = CProject::Instance();
    if (project->IsLoading()) {
      project->AddDiagnostic(MSG_FILE_NOT_FOUND_NAMED, path.isEmpty() ? file : path);
    }
    CMDFRAME_Error(cmd, MSG_FILE_NOT_FOUND);
    return;
  }
  if (!VxFile::MatchesFilter(path, QStringLiteral("*.svd *.xml"))) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
    return;
  }
  CProject::Instance()->AddSvdFile(path);
  // The register windows read their files for a known device only: until
  // one is chosen the file waits, and the user hears why nothing shows yet
  // (what the file holds is reported when it is read).
  const CDevice* device = CDevice::Instance();
  if (!device || device->GetConfig().DeviceIndex < 0)
    LOG_GuiInfo(QStringLiteral("The register description file %1 is read once the target device is chosen")
                    .arg(STR_QuoteString(path)));
}

void STATE_AddRootPath() {
  const I32 cmd = CMD_PROJECT_ADD_ROOT_PATH;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &path)) return;
  CFileFinder::Instance()->AddRootPath(path);
  _RefreshResolvedFiles();
}

void STATE_AddSearchPath() {
  const I32 cmd = CMD_PROJECT_ADD_SEARCH_PATH;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &path)) return;
  CFileFinder::Instance()->AddSearchPath(path);
  _RefreshResolvedFiles();
}

void STATE_AddFileAlias() {
  const I32 cmd = CMD_PROJECT_ADD_FILE_ALIAS;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  CFileFinder::Instance()->AddFileAlias(args[0], args[1]);
  _RefreshResolvedFiles();
}

void STATE_AddPathSubstitute() {
  const I32 cmd = CMD_PROJECT_ADD_PATH_SUBSTITUTE;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  CFileFinder::Instance()->AddPathSubstitute(args[0], args[1]);
  _RefreshResolvedFiles();
}

void STATE_RelocateSymbols() {
  const I32 cmd = CMD_PROJECT_RELOCATE_SYMBOLS;
  QStringList args;
  if (!CMDFRAME_Args(cmd, &args)) return;
  I64 offset = 0;
  if (!_ParseOffset(args[1], &offset)) {
    CMD_SetError(cmd, CMDFRAME_Message(MSG_INVALID_PARAMETER) + QLatin1Char(' ') + STR_QuoteString(args[1]));
    return;
  }
  // A longer text would be cut and could then name another symbol, or none.
  const QByteArray text = args[0].toUtf8();
  if (text.size() > _RELOC_TEXT_BYTES) {
    CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER, args[0]);
    return;
  }
  // A text that names nothing leaves the range empty, which matches no
  // address; the program's next open resolves the text again.
  U64 start = 0, end = 0;
  QMutexLocker lock(&ProgramInfoMutex);
  if (!text.isEmpty() && ELFAPI_ParseAddrRangeSpec(text.constData(), &start, &end) != 0) start = end = 0;
  ELFAPI_AddRelocRange(text.constData(), start, end, offset);
}

void STATE_SetConsoleLogFile() {
  const I32 cmd = CMD_PROJECT_SET_CONSOLE_LOG_FILE;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &path)) return;
  if (const auto set = STATECMD_GetServices()->setConsoleLogFile) set(CFileFinder::ExpandMacros(path));
}

void STATE_SetTerminalLogFile() {
  const I32 cmd = CMD_PROJECT_SET_TERMINAL_LOG_FILE;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &path)) return;
  if (const auto set = STATECMD_GetServices()->setTerminalLogFile) set(CFileFinder::ExpandMacros(path));
}
