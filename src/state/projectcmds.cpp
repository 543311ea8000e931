// projectcmds.cpp: the probe settings reset, the default register
// description following the core, the path resolution report, and the
// File commands that save a project under a name or make a new one.
#include "state/projectcmds.h"

#include <cstring>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgids.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/prjservices.h"
#include "project/project.h"
#include "project/settings.h"
#include "script/scrhost.h"
#include "state/documentcmds.h"
#include "state/documents.h"
#include "state/cmdframe.h"
#include "state/programcmds.h"
#include "state/sessioncmds.h"
#include "state/sessionstate.h"
#include "state/statecmds.h"
#include "state/sysvarcmds.h"

namespace {

// File.SaveProjectAs results besides -1: saved, not saved by the user's choice.
enum { _SAVED = 1, _NOT_SAVED = 2 };

// The project saved as the main window saves it (its recent list and title
// follow), else by the project itself.
int _SaveProjectFile(const QString& path) {
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  return s->saveProjectFile ? s->saveProjectFile(path) : CProject::Instance()->Save(path);
}

// A running session is stopped on request; the disconnect completes later
// while the command goes on. False when the user declined (aborted).
bool _StopSessionOnRequest(I32 cmd) {
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsConnected()) return true;
  const auto stop = STATECMD_GetServices()->stopSessionOnRequest;
  if (stop && stop()) return true;
  CMD_Abort(cmd);
  return false;
}

}  // namespace

void STATE_ResetProbeSettings() {
  CDevice* device = GetDevice();
  device->ResetConfig();
  device->ClearCmdUponVexoOpen();
  device->ResetConnectionState();
}

void STATE_UpdateDefaultCpuSvdFile(U32 previousCore, U32 newCore) {
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!s || !s->defaultCpuSvdFilePath) return;
  STATE_UpdateDefaultCpuSvdFile(s->defaultCpuSvdFilePath(previousCore), newCore);
}

void STATE_UpdateDefaultCpuSvdFile(const QString& before, U32 newCore) {
  const PROJECT_SERVICES* s = PROJECT_GetServices();
  if (!s || !s->defaultCpuSvdFilePath) return;
  const QString after = s->defaultCpuSvdFilePath(newCore);
  if (before == after || before.isEmpty()) return;
  CProject* project = CProject::Instance();
  const int at = project->GetSvdFiles().indexOf(before);
  if (at >= 0) project->ReplaceSvdFile(at, after);
}

void STATE_ReportPathResolution() {
  const CFileFinder* finder = CFileFinder::Instance();
  const int resolved = finder->GetNumResolvedSrcFiles();
  const int missing = finder->GetNumUnresolvedSrcFiles();
  if (resolved > 0) LOG_GuiInfo(QString::number(resolved) + QStringLiteral(" source file paths resolved"));
  if (missing > 0) LOG_GuiInfo(QString::number(missing) + QStringLiteral(" source files not found"));
}

void STATE_FileSaveProjectAs() {
  const I32 cmd = CMD_FILE_SAVE_PROJECT_AS;
  QString path;
  if (!CMDFRAME_CheckArgs(cmd, 0) || !CMDFRAME_SingleArg(cmd, &path)) return;
  path = CFileFinder::ExpandMacros(path);
  if (path.isEmpty()) {
    path = CProject::Instance()->GetSaveAsFilePath();
    if (path.isEmpty()) {
      CMD_SetResult(cmd, _NOT_SAVED);
      return CMD_Abort(cmd);
    }
  }
  if (VxFile::GetExtension(path).isEmpty()) path += QStringLiteral(".vxdebug");
  if (VxFile::MatchesFilter(path, QStringLiteral("*.vxdebug")) && VxFile::IsValidFilePath(path)) {
    if (_SaveProjectFile(path) < 0) {
      // A path that was fine but could not be written says why (a full
      // disk); the old file is kept as it was.
      const QString why = VxFile::LastWriteError();
      if (why.isEmpty()) CMDFRAME_Error(cmd, MSG_INVALID_PATH);
      else CMD_SetError(cmd, QStringLiteral("Could not write the project file: %1").arg(why));
    } else
      CMD_SetResult(cmd, _SAVED);
    CMD_SetArgsFromVariants(cmd, {path});
    return;
  }
  CMD_SetResult(cmd, _NOT_SAVED);
  CMDFRAME_Error(cmd, MSG_INVALID_PROJECT_FILENAME, STR_QuoteIfSpaces(path));
}

void STATE_OpenProject(const QString& path) {
  if (!VxFile::FileExists(path)) return;
  CProject* project = CProject::Instance();
  if (project->HoldOpenWhileLoading(path)) return;
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (GetDevice()->IsConnected()) {
    // The session ends first; the disconnect reaction opens the project.
    if (s->openProjectAfterStop) s->openProjectAfterStop(path);
    return;
  }
  if (s->querySaveProjectChanges && s->querySaveProjectChanges() == 2) return;
  const DOCCMD_SERVICES* docs = DOCCMD_GetServices();
  if (CDocumentList::Instance()->HasUnsavedChanges() && docs->notifyUserCloseAll && docs->notifyUserCloseAll() == 2)
    return;
  const QString probeFile = project->GetProbeFilePath();
  if (!probeFile.isEmpty()) {
    const QByteArray p = probeFile.toUtf8();
    GetDevice()->ScheduleSetConfigParam(DCP_VEXO_SCRIPT_FILE, p.constData());
  }
  project->Close();
  if (s->openProgramFile) s->openProgramFile(QString());
  // No function of the old project's script runs any more.
  SCR_SetClosing(true);
  project->OpenAsync(path);
}

void STATE_FileNewProject() {
  const I32 cmd = CMD_FILE_NEW_PROJECT;
  if (!CMDFRAME_CheckArgs(cmd) || !_StopSessionOnRequest(cmd)) return;
  const STATECMD_SERVICES* s = STATECMD_GetServices();
  if (s->querySaveProjectChanges && s->querySaveProjectChanges() == 2) return CMD_Abort(cmd);
  const DOCCMD_SERVICES* docs = DOCCMD_GetServices();
  if (CDocumentList::Instance()->HasUnsavedChanges() && docs->notifyUserCloseAll && docs->notifyUserCloseAll() == 2)
    return CMD_Abort(cmd);
  // Unlike a created project, the settings and system variables stay and
  // no OnProjectLoad runs.
  CProject* project = CProject::Instance();
  project->Close();
  project->New(nullptr, QStringList());
  if (s->openProgramFile) s->openProgramFile(QString());
  if (s->projectChanged) s->projectChanged();
}

void STATE_FileNewProjectWizard() {
  const I32 cmd = CMD_FILE_NEW_PROJECT_WIZARD;
  if (!CMDFRAME_CheckArgs(cmd) || !_StopSessionOnRequest(cmd)) return;
  if (const auto run = DOCCMD_GetServices()->runProjectWizard) run();
}

bool STATE_CmdLineProjectDefaults(const CMDLINE_OPTIONS& options, U64 core, QStringList* lines,
                                  CORE_SCRIPT_FUNC_PARAS* paras) {
  if (!CProject::GetCmdLineSettings(options, *lines, true)) return false;
  CProject::Instance()->SetCreatedFromCmdLine(true);
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (!api || !api->GetProjectDefaults) return false;
  memset(paras, 0, sizeof *paras);
  const CP_I8 family = (CP_I8)(I8)(U8)((U32)core >> 24);
  return api->GetProjectDefaults(family, paras) == 0;
}

bool STATE_UpdateProjectFromCmdLine(const CMDLINE_OPTIONS& options) {
  QStringList lines;
  if (!CProject::GetCmdLineSettings(options, lines, false)) return false;
  if (SCR_GetCallLevel() != 0) {
    LOG_GuiWarning(CMDFRAME_Message(MSG_SCRIPT_CANNOT_RELOAD));
  } else {
    // Loads the file's text as the project script; a missing file or a
    // missing OnProjectLoad leaves the script error for the open to report.
    SCR_OpenProjectScript(options.projectFile);
  }
  QStringList names = CProject::GetCommandNames(lines);
  names << CMD_GetName(CMD_PROJECT_ADD_SVD_FILE);
  names << CProject::GetCpuSvdFileLines(QString::fromUtf8(SCR_GetScriptText()));
  names.removeAll(QString());
  CProject* project = CProject::Instance();
  if (UpdateProjectFileSettings(options.projectFile, false, lines, names, false) == 0) {
    LOG_GuiInfo(CMDFRAME_Message(MSG_PROJECT_SETTINGS_WRITTEN));
    emit project->Saved(SCR_GetProjectFilePath());
  }
  SCR_SetProjectFilePath(QString());
  STATE_OpenProject(options.projectFile);
  return true;
}

// ---- a project's load ----------------------------------------------------------------

namespace {

enum { _EVENT_ON_PROJECT_LOAD = 0, _EVENT_AFTER_PROJECT_LOAD = 19 };

void _Busy(bool on) {
  if (const auto busy = STATECMD_GetServices()->busy) busy(on);
}
void _ModesChanged() {
  if (const auto changed = STATECMD_GetServices()->modesChanged) changed();
}
void _LoadDefaultCpuRegisterSet() {
  if (const auto load = STATECMD_GetServices()->loadDefaultCpuRegisterSet) load();
}

// The load is over: the program the project opened is announced.
void _AnnounceProjectProgram() {
  CSessionState* session = STATE_Session();
  session->programOpenDue = false;
  session->programOpenInits.clear();
  _Busy(true);
  emit session->ProgramFileOpened(CProject::Instance()->GetProgramFile());
  _Busy(false);
}

}  // namespace

void STATE_DropProgramOpenDue() {
  CSessionState* session = STATE_Session();
  emit session->ProgramOpenDropped(session->TakeProgramOpenWaiters());
}

void STATE_CreateProject(const QString& path, CORE_SCRIPT_FUNC_PARAS* paras, const QStringList& lines,
                         bool interactive) {
  if (GetDevice()->IsConnected()) {
    LOG_GuiError(QStringLiteral("Attempt to create a project while the debug session is running was canceled"));
    return;
  }
  const DOCCMD_SERVICES* docs = DOCCMD_GetServices();
  if (interactive && CDocumentList::Instance()->HasUnsavedChanges() && docs->notifyUserCloseAll &&
      docs->notifyUserCloseAll() == 2)
    return;
  CProject* project = CProject::Instance();
  project->Close();
  SCR_SetProjectFilePath(path);
  STATE_ResetSysVarsToDefaults();
  STATE_ResetProbeSettings();
  STATE_OpenProgramFile(QString());
  STATE_DropProgramOpenDue();
  if (project->New(paras, lines) == 0) STATE_RunScriptEvent(_EVENT_ON_PROJECT_LOAD);
  STATE_ConfigTargetForProgramEndianess();
  _ModesChanged();
  if (project->RunLoadDiagnostics(interactive) < 0) return STATE_DropProgramOpenDue();
  _LoadDefaultCpuRegisterSet();
  _AnnounceProjectProgram();
}

void STATE_ProjectLoadBegins() {
  CProject* project = CProject::Instance();
  STATE_ResetProbeSettings();
  ELFAPI_ConfigFlags = 0;
  STATE_ResetSysVarsToDefaults();
  // Stored without the change notification: the project's own settings
  // commands follow in OnProjectLoad.
  APPVAR_Set(VAR_TRACE_OVERRIDE_TIMINGS, project->IsTextInOnProjectLoad(QStringLiteral("Project.SetTraceTiming")));
  APPVAR_Set(VAR_TRACE_FILE_ENABLED, project->IsTextInOnProjectLoad(QStringLiteral("Project.SetTraceFile")));
  STATE_RunScriptEvent(_EVENT_ON_PROJECT_LOAD);
  STATE_ConfigTargetForProgramEndianess();
  _LoadDefaultCpuRegisterSet();
  _ModesChanged();
}

void STATE_ProjectLoadEnds() {
  if (CProject::Instance()->RunLoadDiagnostics(true) < 0) return STATE_DropProgramOpenDue();
  // No events run here: a paint now would show the windows empty just
  // before the program's announcement fills them.
  _AnnounceProjectProgram();
  STATE_RunScriptEvent(_EVENT_AFTER_PROJECT_LOAD);
}
