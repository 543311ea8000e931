// cmd_scriptevents.cpp: the one entry through which the main window runs a
// project-script event function.
#include "commands/cmdtable.h"
#include "foundation/app/log.h"
#include "project/project.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"

int CMainWindow::RunScriptEventFunction(int event) {
  const SCR_EVENT_INFO* info = SCR_FindEvent(event);
  const QString name = info ? CMD_GetPrototypeName(QString::fromLatin1(info->prototype)) : QString();
  if (GUI_ShuttingDown) {
    qWarning("%s", qPrintable(QStringLiteral("Not executing script function: ") + name +
                              QStringLiteral(". Project is about to close")));
    return -1;
  }
  LOG_GuiFileOnly(QStringLiteral("Executing script function: ") + name);
  const int result = SCR_CallEventFunction(event);
  if (SCR_IsInErrorState()) CProject::Instance()->ReportScriptError();
  return result;
}
