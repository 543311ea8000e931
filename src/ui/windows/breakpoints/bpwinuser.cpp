// bpwinuser.cpp: the breakpoint window's lines of the project's user file:
// the store's breakpoint lines (state/bpuserfile.h) before the window's
// own settings, and the vector-catch mask as a window setting.
#include "project/userfile.h"
#include "state/bpuserfile.h"
#include "ui/windows/breakpoints/bpwindow.h"

// ---- Window setting --------------------------------------------------------------------

QList<int> CBreakpointWindow::GetUserSettings() const {
  QList<int> ids = CModelViewWindow::GetUserSettings();
  // Appended to the base class's ids, so the settings shared by all model-view windows stay in the
  // list.
  ids << BP_USER_SETTING_VECTOR_CATCH;
  return ids;
}

int CBreakpointWindow::GetUserSetting(QString name) const {
  // The name must stay the same as the one GetUserSettingName returns, as SetUserSetting
  // recognises the mask through this lookup.
  if (name == QLatin1String("VectorCatchIndexMask")) return BP_USER_SETTING_VECTOR_CATCH;
  return CModelViewWindow::GetUserSetting(name);
}

QString CBreakpointWindow::GetUserSettingName(int id) const {
  if (id == BP_USER_SETTING_VECTOR_CATCH) return QStringLiteral("VectorCatchIndexMask");
  return CModelViewWindow::GetUserSettingName(id);
}

QString CBreakpointWindow::GetUserSettingValueStr(int id) const {
  // Written in decimal, which is the base SetUserSetting parses.
  if (id == BP_USER_SETTING_VECTOR_CATCH) return QString::number(BP_GetVectorCatchMask());
  return CModelViewWindow::GetUserSettingValueStr(id);
}

bool CBreakpointWindow::SetUserSetting(QString name, QString value) {
  if (GetUserSetting(name) == BP_USER_SETTING_VECTOR_CATCH) {
    bool ok = false;
    U32 mask = value.trimmed().toUInt(&ok, 10);
    // Text that is no decimal U32 clears the mask: " 5 " is trimmed and gives 5, while "0x10" or
    // "4294967296" gives 0. The setting counts as handled either way, so true is returned.
    if (!ok) mask = 0;
    BP_PostWriteVectorCatch(mask);
    return true;
  }
  return CModelViewWindow::SetUserSetting(name, value);
}

// ---- The user file ---------------------------------------------------------------------

QString CBreakpointWindow::GetUserConfigStr(const CUserFile& file) const {
  QStringList lines = BP_GetUserFileLines(file);
  // The base class's text comes after the breakpoint lines, and the join puts one newline between
  // entries and none at the end.
  lines << CModelViewWindow::GetUserConfigStr(file);
  return lines.join(QLatin1Char('\n'));
}

void CBreakpointWindow::ConfigureUser(const CUserFile& file) {
  BP_RestoreUserFile(file);
  const int n = GetUserConfigLineNo(file);
  // -1 means the file has no settings line for this window, and the current settings are then left
  // alone.
  if (n != -1) {
    const QStringList all = file.GetLines(QString());
    // The number is a zero-based index into the lines. One outside the list, such as 12 with 10
    // lines, hands over an empty text instead of reading past the end.
    SetUserSettings(n >= 0 && n < all.size() ? all[n] : QString());
  }
}
