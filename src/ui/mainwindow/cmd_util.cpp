// cmd_util.cpp: the utility and script commands' slots, whose work is in
// the state library, and what the other command files share: a command
// step whose window this build lacks, and the desktop's opener.
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "commands/cmduser.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"
#include "state/utilcmds.h"
#include "ui/mainwindow/cmd_util.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

I64 (*&CMDUTIL_NowMs)() = STATE_NowMs;

bool CMDUTIL_OpenWithDesktop(I32 id, const QUrl& url, const QString& what) {
  if (QDesktopServices::openUrl(url)) return true;
  // Platforms without desktop services (offscreen, a bare X server) still
  // have the desktop's opener where one is installed.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!opener.isEmpty() && QProcess::startDetached(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString()}))
    return true;
  const QString target = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
  const QString text = QStringLiteral("Could not open %1 %2: the desktop has no program to open it with "
                                      "(no desktop services, no xdg-open)")
                           .arg(what, STR_QuoteIfSpaces(target));
  if (id >= 0)
    CMD_SetError(id, text);
  else
    LOG_GuiWarning(text);
  return false;
}

void CMainWindow::OnActionUtilSleepTriggered() { STATE_UtilSleep(); }
void CMainWindow::OnActionUtilLogTriggered() { STATE_UtilLog(); }
void CMainWindow::OnActionUtilLogHexTriggered() { STATE_UtilLogHex(); }
void CMainWindow::OnActionUtilErrorTriggered() { STATE_UtilError(); }
void CMainWindow::OnActionScriptDefineConstTriggered() { STATE_ScriptDefineConst(); }
void CMainWindow::OnActionScriptExecTriggered() { STATE_ScriptExec(); }
