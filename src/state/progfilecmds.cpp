// progfilecmds.cpp: File.Open, File.Load and File.OpenRecentProgram, the
// routing of a file by its kind, and the step a connected target takes
// once a program file is open.
#include "state/progfilecmds.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "device/devtypes.h"
#include "commands/cmduser.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/data/image.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "state/cmdframe.h"
#include "state/programcmds.h"
#include "state/projectcmds.h"
#include "state/sessioncmds.h"
#include "state/sessionstate.h"
#include "state/statecmds.h"

namespace {

enum { _DOWNLOAD_BUILTIN_HOOKED = 1 };
// Answers of the question of a file's kind.
enum { _ANSWER_BINARY = 0, _ANSWER_SOURCE = 1 };

STATE_PROGRAM_OPEN _programOpen;
bool _askingReload = false;  // the program-file-changed question is shown

QString _ResolveArg(const QString& text) {
  if (text.isEmpty()) return text;
  const QString resolved = CFileFinder::Instance()->ResolvePath(text, true);
  return QDir::cleanPath(VxFile::NormalizePath(resolved));
}

QString _AskOpenFile(const QString& title, const QString& filter) {
  const auto ask = STATECMD_GetServices()->askOpenFile;
  return ask ? ask(title, filter) : QString();
}

QString _OpenProgramFile(const QString& path) {
  const auto open = STATECMD_GetServices()->openProgramFile;
  return open ? open(path) : QString();
}

void _OpenDocument(const QString& path) {
  if (const auto open = STATECMD_GetServices()->openDocument) open(path);
}

}  // namespace

STATE_PROGRAM_OPEN& STATE_ProgramOpen() { return _programOpen; }

void STATE_ProgramFileReport(const QString& path) {
  // A file the reader refused is no program: its error is the command's.
  if (!path.isEmpty() && VxFile::IsElfFile(path) && ProgramInfoReady) {
    const QString text =
        QStringLiteral("File.Open: completed in ") +
        QString::number(QDateTime::currentMSecsSinceEpoch() - STATE_Session()->operationStartTime) +
        QStringLiteral(" ms");
    LOG_GuiInfo(text);
    qDebug().noquote() << text;
    PrintProgramSegments();
  }
}

void STATE_ProgramFileNextStep(const QString& path) {
  const bool elf = !path.isEmpty() && VxFile::IsElfFile(path);
  const bool opened = !path.isEmpty() && (elf ? ProgramInfoReady : IMG_State.segmentCount > 0);
  switch (STATE_ProgramOpened(path, elf, opened, GetDevice()->IsConnected())) {
    case STATE_AFTER_OPEN_READY: CMDFRAME_SetStatusText(MSG_READY); break;
    case STATE_AFTER_OPEN_DOWNLOAD: STATE_DownloadProgram(path, QString(), (DOWNLOAD_MODES)_DOWNLOAD_BUILTIN_HOOKED); break;
    case STATE_AFTER_OPEN_RESET: STATE_SessionRequestReset(RM_MAIN_WINDOW_ONLY); break;
    case STATE_AFTER_OPEN_NOTHING: break;
  }
}

STATE_AFTER_OPEN STATE_ProgramOpened(const QString& path, bool elf, bool opened, bool connected) {
  STATE_AFTER_OPEN step = STATE_AFTER_OPEN_READY;
  // A file that did not open (the reader refused it, it held no data) is
  // neither downloaded nor a reason to reset the target.
  if (connected && (path.isEmpty() || opened)) {
    step = STATE_AFTER_OPEN_NOTHING;
    if (_programOpen.downloadAfterOpen) {
      step = STATE_AFTER_OPEN_DOWNLOAD;
    } else {
      const bool started = APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) != 0;
      bool reset = false;
      if (!started) {
        reset = APPVAR_Get(VAR_CONNECT_MODE) == CM_DOWNLOAD_RESET;
      } else {
        const auto ask = STATECMD_GetServices()->askDownloadProgramFile;
        reset = !elf || ((_programOpen.flags & STATE_OPEN_RELOADED) && path == _programOpen.lastFile) ||
                ((_programOpen.flags & STATE_OPEN_INTERACTIVE) && ask && ask());
      }
      if (reset && !path.isEmpty()) step = STATE_AFTER_OPEN_RESET;
    }
  }
  _programOpen.downloadAfterOpen = false;
  _programOpen.flags = 0;
  _programOpen.lastFile = path;
  return step;
}

int STATE_CheckProgramFileModified() {
  CProject* project = CProject::Instance();
  const QString path = project->GetProgramFile();
  if (path.isEmpty() || _askingReload) return -1;
  const QDateTime stamp = VxFile::FileExists(path) ? QFileInfo(path).lastModified() : QDateTime();
  if (stamp == project->GetProgramFileTime()) return -1;
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (s->deferProgramReloadQuestion && s->deferProgramReloadQuestion()) return -1;
  // Recorded again first, so one change is asked about once.
  project->SetProgramFile(path);
  _askingReload = true;
  const int answer = s->askReloadProgramFile ? s->askReloadProgramFile() : 0;
  _askingReload = false;
  if (answer == 1) {
    _programOpen.flags |= STATE_OPEN_RELOADED;
    CMD_Execute(CMD_FILE_OPEN, {path});
  }
  return answer;
}

QString STATE_OpenFile(const QString& path) {
  if (!VxFile::FileExists(path)) return QString();
  if (VxFile::IsProjectFile(path)) {
    STATE_OpenProject(path);
    return QString();
  }
  if (VxFile::IsProgramFile(path)) return _OpenProgramFile(path);
  if (VxFile::MatchesFilter(path, QStringLiteral("*.vxsnap"))) {
    CMD_Execute(CMD_DEBUG_LOAD_SNAPSHOT, {path});
    return QString();
  }
  const QFileInfo fi(path);
  if (!fi.suffix().isEmpty() || ELF_GetFileNo(path) != -1) {
    _OpenDocument(path);
    return QString();
  }
  const QString question = QStringLiteral("Open \"<filename>\" as source or executable/binary file?")
                               .replace(QStringLiteral("<filename>"), fi.fileName());
  // Nobody to ask: neither guess is safe (a binary file would replace the
  // program), so nothing is opened.
  const auto ask = STATECMD_GetServices()->askSourceOrBinary;
  const int answer = ask ? ask(question) : -1;
  if (answer == -1)
    return QStringLiteral("File type unknown: %1 is not opened: whether it is a source or a binary file is asked, "
                          "and there is no screen to ask on")
        .arg(path);
  if (answer == _ANSWER_SOURCE) _OpenDocument(path);
  else if (answer == _ANSWER_BINARY) return _OpenProgramFile(path);
  else CMD_Abort(CMD_FILE_OPEN);
  return QString();
}

void STATE_FileOpen() {
  const I32 cmd = CMD_FILE_OPEN;
  CMD_SetError(cmd, QString(), QString());
  // Picked from the menu, the command asks for its file: the path the last
  // run stored (the project script's File.Open) is not an argument.
  if (CMD_IsUserTriggered()) CMD_ClearArgs(cmd);
  if (!CMDFRAME_CheckArgs(cmd, 0)) return;
  QString path = _ResolveArg(CMD_GetSingleArg(cmd));
  if (path.isEmpty()) {
    _programOpen.flags |= STATE_OPEN_INTERACTIVE;
    path = _AskOpenFile(QStringLiteral("Open File"), VxFile::GetAllFilesFilter());
    if (path.isEmpty()) {
      CMD_Abort(cmd);
      return;
    }
    CMD_SetArgsFromVariants(cmd, {path});
  }
  if (!VxFile::FileExists(path)) {
    if (VxFile::IsProgramFile(path)) CProject::Instance()->AddDiagnostic(MSG_PROGRAM_NOT_FOUND, path);
    // A missing program file named by OnProjectLoad is the load checks' to report.
    if (SCR_GetCallingEventId() == SCR_EVENT_ON_PROJECT_LOAD) CMD_Abort(cmd);
    else CMDFRAME_Error(cmd, MSG_FILE_NOT_FOUND, STR_QuoteIfSpaces(path));
    return;
  }
  const QString failed = STATE_OpenFile(path);
  if (!failed.isEmpty() && CMD_GetError(cmd).isEmpty()) CMD_SetError(cmd, failed);
  if (CMD_GetError(cmd).isEmpty() && !CMD_IsAborted(cmd)) CMD_SetArgsFromVariants(cmd, {path});
}

void STATE_FileOpenRecent(bool fromMenu, const QString& picked) {
  const I32 cmd = CMD_FILE_OPEN_RECENT;
  bool ok = false;
  const QStringList args = CMD_GetArgs(cmd);
  const U64 index = args.isEmpty() ? 0 : args.first().trimmed().toULongLong(&ok, 10);
  if (ok) {
    const QStringList& recent = STATE_Session()->recentPrograms;
    const QString path = index < (U64)recent.size() ? recent.at((qsizetype)index) : QString();
    if (!path.isEmpty()) CMD_Execute(CMD_FILE_OPEN, {path});
    return;
  }
  if (!fromMenu) return;
  _programOpen.flags |= STATE_OPEN_INTERACTIVE;
  CMD_Execute(CMD_FILE_OPEN, {picked});
}

void STATE_FileLoad() {
  const I32 cmd = CMD_FILE_LOAD;
  const QStringList args = CMD_GetArgs(cmd);
  const QString addrText = args.value(1);
  QString path = _ResolveArg(args.value(0));
  if (path.isEmpty()) {
    const QString filter = VxFile::GetProgramFileFilter(false) + QStringLiteral(";;") + VxFile::GetAllFilesFilter();
    path = _AskOpenFile(QStringLiteral("Load File"), filter);
    if (path.isEmpty()) {
      CMD_Abort(cmd);
      return;
    }
    CMD_SetArgsFromVariants(cmd, {path});
  }
  if (!VxFile::FileExists(path)) {
    CMDFRAME_Error(cmd, MSG_FILE_NOT_FOUND, STR_QuoteIfSpaces(path));
    return;
  }
  bool ok = false;
  I64 address = (I64)addrText.trimmed().toULongLong(&ok, 0);
  if (!ok) address = -1;
  if (QFileInfo(path).suffix().toLower() == QLatin1String("bin") && address == -1) {
    CMD_SetError(cmd, QStringLiteral("Invalid Address Parameter"), QString());
    return;
  }
  _programOpen.downloadAfterOpen = true;
  if (const auto set = STATECMD_GetServices()->setProgramLoadAddress) set(VxFile::IsElfFile(path) ? -1 : address);
  const QString failed = _OpenProgramFile(path);
  if (!failed.isEmpty() && CMD_GetError(cmd).isEmpty()) {
    _programOpen.downloadAfterOpen = false;
    CMD_SetError(cmd, failed);
  }
  if (CMD_GetError(cmd).isEmpty()) CMD_SetArgsFromVariants(cmd, {path});
}
