// mainwindow_services.cpp: what the main window decides for other code after
// the program changes state: the window title, the digit-group characters,
// where the program counter is shown, the questions before a modified
// project is dropped or after a program file is opened, the start-up points,
// the target exception and download-failure dialogs, and the reset of the
// instruction trace.
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/text/units.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "trace/itrace.h"
#include "ui/framework/modelview.h"
#include "state/startupcmds.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_peers.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/messagebox.h"
#include "state/bpops.h"
#include "state/bpedit.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"

namespace {

// The digit-group character of a separator preference; values beyond the
// table (compared unsigned) give the punctuation space.
QChar _GroupChar(I64 value) { return STR_SeparatorForPreference((U64)value <= 6 ? (int)value : 1); }

// The address is one of the instructions the source window lists under an
// expanded line.
bool _IsExpandedInstAddr(CWindow* sourceWindow, U64 address) {
  const CSourceWindow* source = qobject_cast<CSourceWindow*>(sourceWindow);
  // A window of another class, or one without an editor yet, lists no instructions, so the answer
  // is false.
  if (!source || !source->GetTextEditor()) return false;
  // The location is checked first, since an address without line information has no line that
  // could be expanded.
  const CSrcLoc loc = ELF_GetSrcLocAtAddr(address);
  return loc.IsValid() && source->GetTextEditor()->IsLineExpanded(loc);
}

}  // namespace

// ---- title ----------------------------------------------------------------------------------

QString CMainWindow::BuildWindowTitle(bool hasProject, bool modified, const QString& projectPath, bool connected,
                                      const QString& programPath) {
  const QString base = APP_GetTitle(true, true, false);
  QString file;
  // The order of the cases decides the name. An empty path is a project not saved yet. While
  // connected, the program file's name replaces the project's and carries no asterisk, even for a
  // modified project. Otherwise a modified /work/demo.prj gives base + " - *demo.prj". Without a
  // project the base title stands alone.
  if (!hasProject) {
    file.clear();
  } else if (projectPath.isEmpty()) {
    file = QStringLiteral("New Project");
    if (modified) file.prepend(QLatin1Char('*'));
  } else if (connected && !programPath.isEmpty()) {
    file = QFileInfo(programPath).fileName();
  } else {
    file = QFileInfo(projectPath).fileName();
    if (modified) file.prepend(QLatin1Char('*'));
  }
  return file.isEmpty() ? base : base + QStringLiteral(" - ") + file;
}

void CMainWindow::UpdateWindowTitle() {
  const CProject* project = CProject::Instance();
  const CDevice* device = CDevice::Instance();
  // The device may not exist yet; that counts as not connected.
  setWindowTitle(BuildWindowTitle(project->HasProject(), project->IsModified(), SCR_GetProjectFilePath(),
                                  device && device->IsConnected(), project->GetProgramFile()));
}

// ---- overrides of the window base ---------------------------------------------------------------

void CMainWindow::SetFont(int fontId, QFont& font) {
  // Only font id 0 is applied here; other ids leave the main window as it is.
  if (fontId != 0) return;
  if (QMenuBar* bar = menuBar()) {
    bar->setFont(font);
    bar->adjustSize();
  }
  if (CStatusBar* bar = CStatusBar::Existing()) {
    bar->SetFont(font);
    bar->adjustSize();
  }
  // Setting a style sheet again polishes the widget anew, so sizes and fonts
  // given by style sheets follow the new application font; the font they
  // were polished with needs no second pass over every widget (the windows
  // made at start-up get the application font they were made with).
  if (font == styleSheetFont) return;
  styleSheetFont = font;
  setStyleSheet(styleSheet());
  // styleSheet() returns only a widget's own sheet, not an inherited one, so this pass touches
  // just the widgets that carry one.
  for (QWidget* w : findChildren<QWidget*>())
    if (!w->styleSheet().isEmpty()) w->setStyleSheet(w->styleSheet());
}

// The action is offered to the windows in list order, and the first answer other than -1 ends the
// search. A window must therefore return -1 for an action it does not handle, or the later ones
// never see it.
I64 CMainWindow::PerformAction(int action, QVariant a1, QVariant a2, QVariant a3, QVariant a4) {
  for (CWindow* w : windows) {
    // The main window is a window of the same base, so if it stood in the list, calling it here
    // would recurse without end.
    if (!w || w == this) continue;
    const I64 r = w->PerformAction(action, a1, a2, a3, a4);
    if (r != -1) return r;
  }
  return -1;
}

void CMainWindow::SetPreference(int id, I64 value) {
  CWindow::SetPreference(id, value);
  switch (id) {
    case PREF_HEX_BLOCK_SEPARATOR:
      STR_HexBlockSeparator = _GroupChar(value);
      // The number is kept beside the character and limited the same way, so both describe the
      // same choice: 9 becomes 1, and so does -1, which is huge once compared unsigned.
      STR_HexBlockSeparatorPref = (U64)value <= 6 ? (int)value : 1;
      break;
    case PREF_DEC_BLOCK_SEPARATOR: STR_DecBlockSeparator = _GroupChar(value); break;
    case PREF_BIN_BLOCK_SEPARATOR: STR_BinBlockSeparator = _GroupChar(value); break;
    // Either preference needs the plug-in configured again; a result of 0 there also announces it
    // through PluginReconfigured.
    case PREF_SHOW_PSEUDO_INSTS:
    case PREF_DASM_REG_NAME_FORMAT: ReconfigureCorePlugin(); break;
    default: break;
  }
}

// ---- where the program counter shows ----------------------------------------------------------

void CMainWindow::ShowPCLocation(U64 pc, bool showSource) {
  // The disassembly is chosen when the source view cannot show the stop exactly: there is no line
  // for the address, or an enabled breakpoint sits on an instruction inside a line. Otherwise the
  // source window is chosen, and only if showSource is set.
  const bool hasLine = ELF_HasSrcLocAtAddr(pc);
  bool bpHere = false;
  const bool expanded = _IsExpandedInstAddr(sourceWindow, pc);
  // At a line's first instruction, or at one listed under an expanded line, the breakpoint is not
  // looked up. If a line covers 0x100 to 0x106 and is not expanded, a breakpoint at 0x104 leads to
  // the disassembly, while one at 0x100 stays with the source.
  if (!expanded && !ELF_IsLineStartAddr(pc)) {
    bpHere = BP_HasBreakpointAtAddr(pc, BP_STATE_ON, BP_TYPE_ANY);
  }
  if (bpHere || !hasLine) {
    if (EnsureWindow(MWK_DISASSEMBLY)) {
      // The dock is looked up only after EnsureWindow, which may just have made the window.
      CDockWindow* dock = CWindow::FindDockWindow(disassemblyWindow);
      if (!disassemblyWindow->IsVisible() && dock) {
        // An invisible window has either a hidden dock, which must be shown and its content moved
        // to the program counter, or a dock covered by another tab, for which raising is enough.
        if (dock->isHidden()) {
          dock->show();
          dock->raise();
          disassemblyWindow->Update(pc, 0);
        }
        dock->raise();
      }
      SetActiveCodeWindow(disassemblyWindow);
      // The focus moves only from one code window to the other, so a user typing in a different
      // window keeps it.
      if (sourceWindow && sourceWindow->HasFocus()) disassemblyWindow->setFocus();
    }
  } else if (showSource) {
    SetActiveCodeWindow(sourceWindow);
    if (disassemblyWindow && disassemblyWindow->HasFocus() && sourceWindow) sourceWindow->setFocus();
  }
}

// Of the two code windows at most one is active: activating one deactivates the other if it
// exists. A null or different window changes nothing.
void CMainWindow::SetActiveCodeWindow(CWindow* window) {
  if (!window) return;
  if (window == sourceWindow) {
    sourceWindow->SetActive(true);
    if (disassemblyWindow) disassemblyWindow->SetActive(false);
  } else if (window == disassemblyWindow) {
    if (sourceWindow) sourceWindow->SetActive(false);
    disassemblyWindow->SetActive(true);
  }
}

// ---- questions --------------------------------------------------------------------------------

// 0 nothing to save or No, 1 saved, 2 cancelled. While another box is open
// the question cannot be asked: the answer is cancel, so the caller keeps the
// modified project rather than dropping it unsaved.
int CMainWindow::QuerySaveProjectChanges() {
  if (!CProject::Instance()->IsModified()) return 0;
  if (CMessageBox::BoxOpen) return 2;
  const int answer = CMessageBox::Show(QStringLiteral("Save Project Changes?"),
                                       QStringLiteral("The current project was modified. Save changes?"), 0,
                                       QStringLiteral("document-pencil-32.png"),
                                       QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, 1,
                                       nullptr);
  // This test comes before the general one below, which would hand the caller a code outside 0, 1
  // and 2.
  if (answer == CMessageBox::NotShown) return 2;
  if (answer != 1) return answer;
  const QString path = SCR_GetProjectFilePath();
  if (VxFile::FileExists(path)) {
    SaveProjectFile(path);
    return 1;
  }
  // Without a file on disk there is no place to save to, so the Save As command asks for one, and
  // its result becomes the answer.
  const I32 saveAs = CMD_FindByName(QStringLiteral("File.SaveProjectAs"));
  CMD_Execute(saveAs);
  return (int)CMD_GetResult(saveAs);
}

bool CMainWindow::AskDownloadProgramFile() {
  bool restoreCursor = false;
  if (const QCursor* c = QApplication::overrideCursor()) {
    // Only a wait cursor is taken off, so the pointer looks normal while the question is open; it
    // is put back afterwards. The pointer c refers to the removed cursor and must not be used
    // after the restore.
    if (c->shape() == Qt::WaitCursor) {
      QApplication::restoreOverrideCursor();
      restoreCursor = true;
    }
  }
  // While another box is open the question is skipped and the answer stays 0, which means no
  // download.
  int answer = 0;
  if (!CMessageBox::BoxOpen)
    answer = CMessageBox::Show(APP_GetTitle(false, false, true), QStringLiteral("Program file opened. Download to target?"),
                               0, QStringLiteral("question-48.png"), QDialogButtonBox::Yes | QDialogButtonBox::No, 1,
                               nullptr);
  if (restoreCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
  return answer == 1;
}

// ---- window lists -----------------------------------------------------------------------------

CWindow* CMainWindow::GetRegisterWindow(int index) const { return index < 0 ? nullptr : registerWindows.value(index); }
// The first window of a kind made when first addressed is made when asked
// for.
static CWindow* _KindWindow(const CMainWindow* w, int kind, int index) {
  if (index < 0) return nullptr;
  // Only index 0 creates a window. A higher index finds just what exists already, and value()
  // gives null past the end of the list.
  if (index == 0) const_cast<CMainWindow*>(w)->EnsureWindow(kind);
  return const_cast<CMainWindow*>(w)->GetKindList(kind)->value(index);
}

CWindow* CMainWindow::GetMemoryWindow(int index) const { return _KindWindow(this, MWK_MEMORY, index); }
CWindow* CMainWindow::GetWatchWindow(int index) const { return _KindWindow(this, MWK_WATCH, index); }
CWindow* CMainWindow::GetSmartViewWindow(int index) const { return _KindWindow(this, MWK_SMARTVIEW, index); }

CWindow* CMainWindow::GetActiveWatchWindow() const {
  const_cast<CMainWindow*>(this)->EnsureWindow(MWK_WATCH);
  const int i = m_CurWatchWindowIndex;
  // A negative index gives null, and one past the end falls back to the first window. With two
  // windows, 1 gives the second, 5 the first and -1 none; an empty list gives null.
  if (i < watchWindows.size()) return i < 0 ? nullptr : watchWindows.at(i);
  return watchWindows.value(0);
}

// ---- start-up ---------------------------------------------------------------------------------

void CMainWindow::SetStartupBreakpointsIfRequired() { STATE_StartupSetBreakpoints(); }

// ---- dialogs ----------------------------------------------------------------------------------

void CMainWindow::ShowTargetExceptionDialogIfRequired() {
  // The stored preference and the session's own choice each suppress the dialog, before the
  // plug-in is asked.
  if (APPVAR_Get(PREF_DISABLE_TARGET_EXCEPTION_DLG)) return;
  if (MW_ExceptionDialogSuppressed()) return;
  enum { _SIZE = 3173 };
  // The zero fill matters: without a plug-in, or without this function in it, the first byte stays
  // 0, which reads below as nothing to report.
  QByteArray buffer(_SIZE, '\0');
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  if (api && api->GetExceptionInfo) api->GetExceptionInfo(reinterpret_cast<CP_U8*>(buffer.data()), _SIZE);
  if (buffer.at(0) == 0) return;
  MW_ShowException(buffer);
}

// 0 gives an empty text; a code not listed, such as -1, gives the unspecified error.
QString CMainWindow::GetDownloadErrorText(int errorCode) {
  switch (errorCode) {
    case 0: return QString();
    case -2: return QStringLiteral("error during compare phase");
    case -3: return QStringLiteral("error during program/erase phase");
    case -4: return QStringLiteral("error during verification phase");
    default: return QStringLiteral("Vexo reports an unspecified download error");
  }
}

int CMainWindow::ShowDownloadFailedDialog(QWidget* parent, int errorCode) {
  const QString title = QStringLiteral("Download failed");
  const QString header = QStringLiteral("Not all data bytes were successfully downloaded to target memory");
  const QString reason = GetDownloadErrorText(errorCode);
  return WARNDLG_RunPlain(parent ? parent : this, title, header, {reason});
}

// ---- instruction trace ------------------------------------------------------------------------

void CMainWindow::ResetInstTrace() {
  CDevice* device = GetDevice();
  // The flush is only queued, and only for a connected device; the host's own records are cleared
  // below in either case.
  if (device->IsConnected()) {
    DEVICE_JOB job{};
    job.JobType = JT_FLUSH_STRACE_BUFFER;
    device->ScheduleJob(&job, 3);
  }
  ITRACE_Clear();
  MW_ClearTimeReferences();
  if (instTraceWindow) instTraceWindow->Clear();
  MW_CloseTraceResultTabs(findResultsWindow);
  // Sent last, so that listeners reacting to the dropped selection find the trace already empty.
  emit BacktraceSelected(-1);
}

void CMainWindow::ApplyInstTraceState(bool forceStop) { STATE_ApplyInstTraceState(forceStop); }

// ---- window data ------------------------------------------------------------------------------

void CMainWindow::InvalidateWindowData() {
  // Model windows forget their update states and memory windows their change marks. A memory
  // window that is not in memoryWindows keeps its marks, and windows of other classes are passed
  // over.
  for (CWindow* w : windows) {
    if (CModelViewWindow* mv = qobject_cast<CModelViewWindow*>(w)) mv->ResetUpdateStates();
    else if (CMemoryWindow* memory = qobject_cast<CMemoryWindow*>(w); memory && memoryWindows.contains(w))
      memory->GetEditor()->ClearChangeMarks();
  }
}
