// documentcmds.cpp: the File commands on source documents and file
// locations: close, save, save as, save a copy, reload, show in the file
// viewer, and locate a file the program names at another place.
#include "state/documentcmds.h"

#include <QFileInfo>
#include <QMutexLocker>

#include "commands/cmdrun.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "state/cmdframe.h"
#include "state/documents.h"

namespace {


const DOCCMD_SERVICES _noDocServices = {};
const DOCCMD_SERVICES* _docServices = &_noDocServices;

const DOCCMD_SERVICES& _S() { return *_docServices; }

STATE_DOCUMENT _Document(const QString& path) { return CDocumentList::Instance()->Find(path); }

QString _ActivePath() { return CDocumentList::Instance()->ActivePath(); }

// The argument of a document command: its macros expanded; empty: the
// active document. The document it names, open or not.
STATE_DOCUMENT _ArgDocument(const QString& arg, QString* path) {
  *path = CFileFinder::ExpandMacros(arg);
  if (path->isEmpty()) *path = _ActivePath();
  return path->isEmpty() ? STATE_DOCUMENT() : _Document(*path);
}

// File.SaveAs and File.SaveCopyAs: one algorithm, two save operations.
void _SaveUnder(I32 cmd, const char* captionPrefix, int (*DOCCMD_SERVICES::*operation)(U32, const QString&)) {
  if (!CMDFRAME_CheckArgs(cmd, 0)) return;
  const QStringList args = CMD_GetArgs(cmd);
  QString path;
  const STATE_DOCUMENT doc = _ArgDocument(args.value(0), &path);
  if (!doc.open()) return CMDFRAME_Error(cmd, MSG_FILE_NOT_OPEN);
  QString newPath = args.value(1);
  if (newPath.isEmpty()) {
    const QString caption =
        QString::fromLatin1(captionPrefix) + VxFile::GetFileName(doc.path) + QStringLiteral(" As");
    const QString dir = VxFile::GetDirPath(doc.path);
    if (_S().askSaveFileName) newPath = _S().askSaveFileName(caption, dir, VxFile::GetAllFilesFilter());
  }
  if (newPath.isEmpty()) return CMDFRAME_Error(cmd, MSG_INVALID_FILENAME, STR_QuoteIfSpaces(newPath));
  const auto save = _S().*operation;
  if (doc.path.isEmpty() || !save || save(doc.fileNo, newPath) < 0) CMDFRAME_Error(cmd, MSG_INVALID_PATH);
  // Set after a recorded error too: the echo names both paths either way.
  CMD_SetArgsFromVariants(cmd, {path, newPath});
}

}  // namespace

void DOCCMD_SetServices(const DOCCMD_SERVICES* services) { _docServices = services ? services : &_noDocServices; }
const DOCCMD_SERVICES* DOCCMD_GetServices() { return _docServices; }

void STATE_FileClose() {
  const I32 cmd = CMD_FILE_CLOSE;
  if (!CMDFRAME_CheckArgs(cmd, 0)) return;
  QString path;
  if (!CMDFRAME_SingleArg(cmd, &path)) return;
  path = VxFile::CleanPath(VxFile::NormalizePath(CFileFinder::ExpandMacros(path)));
  if (path.isEmpty()) path = _ActivePath();
  if (path.isEmpty()) return CMD_Abort(cmd);
  if (!_Document(path).open()) return CMDFRAME_Error(cmd, MSG_FILE_NOT_OPEN);
  if (_S().notifyUserClose && _S().notifyUserClose(path) == 2) return CMD_Abort(cmd);
  CMD_SetArgsFromVariants(cmd, {STR_QuoteIfSpaces(path)});
}

void STATE_FileSave() {
  const I32 cmd = CMD_FILE_SAVE;
  // More arguments than one would otherwise save the active document.
  QString arg;
  if (!CMDFRAME_CheckArgs(cmd, 0) || !CMDFRAME_SingleArg(cmd, &arg)) return;
  QString path;
  const STATE_DOCUMENT doc = _ArgDocument(arg, &path);
  if (!doc.open()) return CMDFRAME_Error(cmd, MSG_FILE_NOT_OPEN);
  if (doc.path.isEmpty() || !_S().save || _S().save(doc.fileNo) < 0) CMDFRAME_Error(cmd, MSG_INVALID_PATH);
  CMD_SetArgsFromVariants(cmd, {STR_QuoteIfSpaces(path)});
}

void STATE_FileSaveAs() { _SaveUnder(CMD_FILE_SAVE_AS, "Save ", &DOCCMD_SERVICES::saveAs); }

void STATE_FileSaveCopyAs() { _SaveUnder(CMD_FILE_SAVE_COPY_AS, "Save Copy of ", &DOCCMD_SERVICES::saveCopyAs); }

void STATE_FileReload() {
  const I32 cmd = CMD_FILE_RELOAD;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &path)) return;
  path = CFileFinder::Instance()->ResolvePath(path, false);
  if (!VxFile::FileExists(path)) return CMDFRAME_Error(cmd, MSG_INVALID_PARAMETER);
  if (_S().reopen) _S().reopen(path);
}

void STATE_FileSelectInExplorer() {
  const I32 cmd = CMD_FILE_SELECT_IN_EXPLORER;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd) || !CMDFRAME_SingleArg(cmd, &path)) return;
  path = CFileFinder::ExpandMacros(path);
  if (!QFileInfo(path).isDir()) path = CFileFinder::Instance()->ResolvePath(path, false);
  const QFileInfo info(path);
  if (path.isEmpty() || (!info.isDir() && !VxFile::FileExists(path)))
    return CMDFRAME_Error(cmd, MSG_INVALID_PATH);
  if (_S().showInExplorer)
    _S().showInExplorer(path);
  else
    APP_ShowInExplorer(path);
}

void STATE_FileLocate() {
  const I32 cmd = CMD_FILE_LOCATE;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd, 0) || !CMDFRAME_SingleArg(cmd, &path) || path.isEmpty()) return;
  QString dir;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    dir = VxFile::GetDirPath(ProgramFilePath);
  }
  const QString caption = QStringLiteral("Locate File");
  const QString chosen =
      _S().askOpenFileName ? _S().askOpenFileName(caption, dir, VxFile::GetAllFilesFilter()) : QString();
  if (chosen.isEmpty()) return CMD_Abort(cmd);
  // Names compare with letter case, as paths do on this system.
  if (VxFile::GetFileName(chosen) != VxFile::GetFileName(path)) return CMDFRAME_Error(cmd, MSG_FILE_NAMES_DIFFER);
  CMD_Execute(CMD_PROJECT_ADD_FILE_ALIAS, {path, chosen});
}
