// projectsave.cpp: CProject's settings writes (lines, system variables,
// preferences) and saving the project file, plain or under a new path.
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "project/project.h"
#include "project/settings.h"
#include "project/sysvar.h"
#include "script/screvents.h"
#include "script/scrhost.h"

static QString _Catalog(int id) { return QString::fromUtf8(MSG_Format(id, nullptr, 0)); }

QStringList CProject::GetCommandNames(const QStringList& lines) {
  QStringList names;
  for (const QString& line : lines) names << CMD_GetPrototypeName(line);
  return names;
}

int CProject::UpdateSettings(const QStringList& lines, const QStringList& patterns, bool regex,
                             const QString& path) {
  const int rc = UpdateProjectFileSettings(path, true, lines, patterns, regex);
  if (rc == 0) {
    LOG_GuiInfo(_Catalog(241));
    emit Saved(SCR_GetProjectFilePath());
  }
  return rc;
}

int CProject::ReplaceSettingsLines(const QStringList& lines, const QString& path) {
  return UpdateSettings(lines, GetCommandNames(lines), true, path);
}

// A text in double quotes; quotes the text already has are not doubled.
static QString _Quoted(const QString& text) {
  QString t = text;
  if (!t.startsWith(QLatin1Char('"'))) t.prepend(QLatin1Char('"'));
  if (t.size() < 2 || !t.endsWith(QLatin1Char('"'))) t.append(QLatin1Char('"'));
  return t;
}

// The settings line of a project-setting variable with its current value.
static QString _SysVarLine(int id) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  const QString value = SYSVAR_GetValueText(row);
  const QString name = QLatin1String(row->name);
  const int cmd = PROJECT_GetSysVarCommand(id);
  if (cmd >= 0) return PROJECT_EchoText(cmd, QVariantList() << value);
  if (name == QLatin1String("VAR_BREAK_AT_THIS_SYMBOL") || name == QLatin1String("VAR_STARTUP_COMPLETION_POINT"))
    return QStringLiteral("Edit.SysVar (") + name + QStringLiteral(", ") + _Quoted(value) + QStringLiteral(");");
  return PROJECT_EchoText(CMD_EDIT_SYSVAR, QVariantList() << name << value);
}

int CProject::SaveSysVars() {
  QStringList lines;
  for (int id = 0; id < APPVAR_COUNT; id++) {
    const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
    if (row && row->projectSetting && SYSVAR_DiffersFromDefault(row)) lines << _SysVarLine(id);
  }
  const int rc =
      UpdateProjectFileSettings(SCR_GetProjectFilePath(), true, lines, PROJECT_GetSysVarSettingsPatterns(), true);
  if (rc == 0) {
    LOG_GuiInfo(_Catalog(240));
    emit Saved(SCR_GetProjectFilePath());
  }
  return rc;
}

int CProject::SaveSysVar(int id, U64 value) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  if (!row || !row->name) return 0;
  const int cmd = id < SYSVAR_FIRST_PERSISTED ? CMD_EDIT_SYSVAR : CMD_EDIT_PREFERENCE;
  const QString name = QLatin1String(row->name);
  const QString pattern = CMD_GetName(cmd) + QLatin1String(".*") + name;
  bool isDefault;
  QString text;
  if (SYSVAR_IsStringType(row)) {
    isDefault = !SYSVAR_DiffersFromDefault(row);
    text = SYSVAR_GetValueText(row);
  } else {
    const U64 mask = SYSVAR_GetValueSize(row) == 8 ? ~(U64)0 : (U64)0xFFFFFFFFu;
    isDefault = (value & mask) == (SYSVAR_GetDefault(row) & mask);
    text = SYSVAR_FormatValue(row, value);
    if (text.isEmpty()) text = QString::number((qulonglong)value);
  }
  QStringList lines;
  if (!isDefault) lines << PROJECT_EchoText(cmd, QVariantList() << name << text);
  const int rc = UpdateProjectFileSettings(SCR_GetProjectFilePath(), true, lines, QStringList(pattern), true);
  if (rc == 0) emit Saved(SCR_GetProjectFilePath());
  return rc;
}

int CProject::SaveProgramFile() {
  const QString path = SCR_GetProjectFilePath();
  if (!m_hasProject || m_programFile.isEmpty() || path.isEmpty() || SCR_GetScriptText().isEmpty()) return 0;
  const QStringList lines = GetProjectSettings(true);
  // Every earlier program line goes (the command's name matches each call
  // of it); of the path substitutes only the ones written here, so that
  // those the user added stay.
  const QString program = CMD_GetName(CMD_FILE_OPEN);
  QStringList patterns{program};
  for (const QString& line : lines)
    if (CProject::GetCommandNames({line}).value(0) != program) patterns << line.trimmed();
  return UpdateSettings(lines, patterns, false, VxFile::FileExists(path) ? path : QString());
}

int CProject::Save(const QString& path) {
  const QString oldPath = SCR_GetProjectFilePath();
  const bool oldExists = VxFile::FileExists(oldPath);
  const bool pathChanges = oldPath != path;
  SCR_SetProjectFilePath(path);
  int settings = 0;
  bool done = false;
  if (m_createdFromCmdLine && VxFile::IsProjectFile(path) && VxFile::FileExists(path)) {
    QStringList lines;
    if (GetCmdLineSettings(APP_CmdLineOptions, lines, false)) {
      settings = ReplaceSettingsLines(lines, path);
      done = true;
    }
  }
  if (!done && SCR_GetScriptText().isEmpty()) {
    const QString text = SCR_GenerateProjectScript(path, nullptr, GetProjectSettings(false));
    SCR_LoadScript(text);
    if (SCR_SaveProjectText(path, text) != 0) {
      SCR_SetProjectFilePath(oldPath);
      return -1;
    }
    done = true;
  }
  if (!done) {
    QString text;  // empty: the loaded text
    if (pathChanges && oldExists) {
      // Edits that exist only in the loaded script stay behind; should the
      // old file no longer load, its text is still what the copy holds.
      text = VxFile::ReadText(oldPath);
      SCR_LoadScript(text);
    } else if (!oldExists) {
      settings = ReplaceSettingsLines(GetProjectSettings(true), QString());
    }
    if (SCR_SaveProjectText(path, text) != 0) {
      SCR_SetProjectFilePath(oldPath);
      return -1;
    }
  }
  // Settings that did not reach the file leave the project modified.
  if (settings == -2) return -2;
  SetModified(false);
  return 0;
}
