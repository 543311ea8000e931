// mainwindow_halt.cpp: the main window's reactions to exported files, a
// saved project file, the Window menu's entries and closed windows, and the
// notifications after the target has halted; the Halt and Continue entries
// while the target runs.
#include <QFileInfo>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/files/vxfile.h"
#include "script/screvents.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/widgets/messagebox.h"
#include "state/bpedit.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

enum { _EVT_AFTER_TARGET_HALT = 14, _EVT_DEBUG_START_BREAK_SYM_REACHED = 20 };

// Files of this size or more are not opened in the source window.
const qint64 _maxOpenSize = 5242880;

}  // namespace

void CMainWindow::OnFileExported(QString path) {
  path = VxFile::CleanPath(path);
  CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow);
  if (source && source->GetFile(path).tabIndex != -1) source->Close(path);
  const qint64 size = VxFile::IsVirtualFile(path) ? VxFile::GetVirtualFileData(path).size() : QFileInfo(path).size();
  if (size >= _maxOpenSize) {
    const QByteArray p = path.toUtf8();
    LOG_GuiWarning(QString::fromUtf8(MSG_Format(MSG_EXPORT_TOO_BIG, nullptr, 0, p.constData())));
    return;
  }
  if (source && !path.isEmpty()) source->Open(path, DOC_OPEN_SHOW);
}

void CMainWindow::OnDocSaved(QString path) {
  const QString project = SCR_GetProjectFilePath();
  if (path != project || CMessageBox::BoxOpen) return;
  const int answer = CMessageBox::Show(
      QStringLiteral("Project File Modified"),
      QStringLiteral("The current project file has been modified.\nDo you want to reload the project?"), 0,
      QStringLiteral("document-pencil-32.png"), QDialogButtonBox::Yes | QDialogButtonBox::No, 1, nullptr);
  if (answer == 1) CMD_Execute(CMD_FILE_OPEN, {project});
}

void CMainWindow::OnWindowMenuActionTriggered(QAction* action) {
  if (!action) return;
  QString text = action->text();
  const int amp = text.indexOf(QLatin1Char('&'));
  if (amp >= 0) text.remove(amp, 1);
  text.replace(QStringLiteral("&&"), QStringLiteral("&"));
  if (CWindow* w = FindWindow(text, false)) {
    CMD_Execute(CMD_WINDOW_SHOW, {w->GetName()});
    return;
  }
  QString name = text.mid(text.indexOf(QLatin1Char(' ')) + 1).trimmed();
  name.remove(QLatin1Char('*'));
  name.remove(QLatin1Char('&'));
  CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow);
  const int tab = source ? source->GetFile(name).tabIndex : -1;
  if (tab != -1) source->SetCurrentTab(tab);
}

void CMainWindow::NotifyCorePluginAfterTargetHalt() {
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsHalted()) return;
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (api && api->OnAfterTargetHalt) api->OnAfterTargetHalt(SCR_HasEventFunction(_EVT_AFTER_TARGET_HALT) ? 1 : 0);
}

// 100 ms after the last halt or step report: the core support plug-in, then
// the project script and the plug-ins.
void CMainWindow::OnTargetHaltedAndTOElapsed() {
  if (GUI_ShuttingDown) return;
  // A halt inside a start-up that runs on (the reset halt before the
  // download and the run to the start symbol) is not the user's, as
  // Debug.IsHalted tells: its reactions wait for the halt the start-up ends
  // at, however long the download keeps the target at the reset halt.
  if (STATE_Session()->startupUnderWay && APPVAR_Get(VAR_STARTUP_COMPLETE) == 0) return;
  NotifyCorePluginAfterTargetHalt();
  NotifyScriptsAndPluginsAfterTargetHalt();
}

void CMainWindow::NotifyScriptsAndPluginsAfterTargetHalt() {
  const CDevice* device = CDevice::Instance();
  if (!device || !device->IsHalted()) return;
  const U64 pc = device->GetCurrentPC();
  if (!GUI_ShuttingDown) SCR_CallEventFunction(_EVT_AFTER_TARGET_HALT);
  const U64 breakAt = (U64)APPVAR_Get(VAR_BREAK_AT_THIS_PC);
  if (pc == breakAt && APPVAR_Get(VAR_RUN_TO_SYMBOL_DONE) != 2 &&
      SCR_HasEventFunction(_EVT_DEBUG_START_BREAK_SYM_REACHED)) {
    APPVAR_Set(VAR_RUN_TO_SYMBOL_DONE, 2);
    if (!GUI_ShuttingDown) SCR_CallEventFunction(_EVT_DEBUG_START_BREAK_SYM_REACHED);
  } else {
    BP_ExecuteExtraActions(pc);
  }
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  if (calls.osPluginCallOnDebugStart) calls.osPluginCallOnDebugStart();
  if (calls.sortPluginView) {
    if (rtosWindow) calls.sortPluginView(rtosWindow, false);
    for (CWindow* w : smartViewWindows) calls.sortPluginView(w, false);
  }
}

// While the target runs, Halt replaces Continue; the halted case is the
// action state's.
void CMainWindow::UpdateActionDebugHaltResume() {
  if (GUI_ShuttingDown) return;
  const CDevice* device = CDevice::Instance();
  if (device && device->IsHalted()) return;
  const bool connected = device && device->IsConnected();
  if (QAction* c = CMD_GetAction(CMD_DEBUG_CONTINUE)) {
    c->setVisible(false);
    CMD_SetEnabledState(CMD_DEBUG_CONTINUE, false, true);
  }
  if (QAction* h = CMD_GetAction(CMD_DEBUG_HALT)) {
    h->setVisible(true);
    CMD_SetEnabledState(CMD_DEBUG_HALT, connected, true);
  }
}

void CMainWindow::OnWindowClosed(CWindow* window) {
  CWindow::OnWindowClosed(window);
  if (!window) return;
  if (registerWindows.contains(window)) RemoveRegisterWindow(window);
  else if (memoryWindows.contains(window)) RemoveMemoryWindow(window);
  else if (watchWindows.contains(window)) RemoveWatchWindow(window);
  else if (smartViewWindows.contains(window)) RemoveSmartViewWindow(window);
}
