// mainwindow_wiring.cpp: the main window's documents, peer calls, snapshots and exports
// and the dialogs, joined to the debug windows.
#include "app/mainwindow_wiring.h"

#include <QApplication>
#include <QVariant>
#include <memory>

#include "app/plugin_wiring.h"
#include "app/wiring_shared.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "proginfo/proginfo.h"
#include "state/documentcmds.h"
#include "state/documents.h"
#include "state/regnames.h"
#include "state/regtree.h"
#include "ui/dialogs/dialogs_hooks.h"
#include "ui/dialogs/projectwizard.h"
#include "ui/dialogs/snapshotdialog.h"
#include "state/exportcmds.h"
#include "ui/mainwindow/cmd_snapshot.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/code/dasmexport.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui/windows/symbols/symwindow.h"
#include "ui/windows/timeline/dsampwindow.h"
#include "ui/windows/timeline/powerwindow.h"
#include "ui/windows/trace/tracewindow.h"

using namespace Wiring;

namespace {

// The File commands' documents are the session's list; the source window
// that shows them saves, closes and reloads them.
CSourceWindow* _DocWindow() { return CSourceWindow::Existing(); }
int _DocNotifyUserClose(const QString& path) {
  CSourceWindow* w = _DocWindow();
  return w ? w->NotifyUserClose(path) : 2;
}
int _DocNotifyUserCloseAll() {
  CSourceWindow* w = _DocWindow();
  return w ? w->NotifyUserCloseAll() : 2;
}
int _DocSave(U32 fileNo) {
  CSourceWindow* w = _DocWindow();
  return w ? w->Save(fileNo) : -1;
}
int _DocSaveAs(U32 fileNo, const QString& newPath) {
  CSourceWindow* w = _DocWindow();
  return w ? w->SaveAs(fileNo, newPath) : -1;
}
int _DocSaveCopyAs(U32 fileNo, const QString& newPath) {
  CSourceWindow* w = _DocWindow();
  return w ? w->SaveCopyAs(fileNo, newPath) : -1;
}
// Unsaved edits are not dropped without a question.
void _DocReopen(const QString& path) {
  if (CSourceWindow* w = _DocWindow()) w->ReopenDocument(path, true);
}

QString _DocAskOpen(const QString& caption, const QString& dir, const QString& filter) {
  QWidget* parent = GUI_GetMainWindow();
  return GUI_GetOpenFileName(parent, parent, caption, dir, filter);
}
QString _DocAskSave(const QString& caption, const QString& dir, const QString& filter) {
  QWidget* parent = GUI_GetMainWindow();
  return GUI_GetSaveFileName(parent, parent, caption, dir, filter, false);
}

// The wizard's Finished reaches the main window inside the modal run; the
// wizard is deleted afterwards, which also ends its interest in a device
// lookup still under way.
void _DocRunProjectWizard() {
  QWidget* mainWindow = GUI_GetMainWindow();
  CProjectWizard* wizard = new CProjectWizard(mainWindow);
  if (CMainWindow* w = qobject_cast<CMainWindow*>(mainWindow))
    QObject::connect(wizard, &CProjectWizard::Finished, w, &CMainWindow::OnProjectWizardFinished);
  wizard->exec();
  delete wizard;
}

const DOCCMD_SERVICES _docServices = {
    _DocNotifyUserClose,     // notifyUserClose: the source window
    _DocNotifyUserCloseAll,  // notifyUserCloseAll
    _DocSave,                // save
    _DocSaveAs,              // saveAs
    _DocSaveCopyAs,          // saveCopyAs
    _DocReopen,              // reopen
    _DocAskOpen,             // askOpenFileName: the toolkit's dialog
    _DocAskSave,             // askSaveFileName: the toolkit's dialog
    APP_ShowInExplorer,      // showInExplorer: the foundation's
    _DocRunProjectWizard,    // runProjectWizard: the new project wizard
};

// The main window's peer calls: the plug-in managers above it (it calls the
// dialogs and windows below it itself).
MW_PEER_CALLS _PeerCalls() {
  MW_PEER_CALLS calls = {};
  APP_FillPluginPeerCalls(&calls);
  return calls;
}
const MW_PEER_CALLS _peerCalls = _PeerCalls();

int _DialogInitCorePlugin(U32 coreId, bool interactive) {
  CMainWindow* w = FindMainWindow();
  return w ? w->InitCorePlugin(coreId, interactive) : -1;
}
const DLGS_SERVICES _dialogServices = {_DialogInitCorePlugin};

// The main window's name and address texts of a symbol a symbol window
// selected.
bool _MainFindSymbol(U64 id, QString* name, QString* addressText) {
  CSymbol* s = CSymbolsWindow::FindSymbolById(id);
  if (!s) return false;
  if (name) *name = s->GetFullExpression();
  if (addressText) *addressText = s->GetLocationText(false, true);
  return true;
}

// Snapshot registers by name: the session register tree's identifiers
// (core, system and peripheral registers; names case aside), whether or not
// a register window exists; registers the tree does not list, from the core
// register names.
I64 _SnapRegisterId(CWindow*, const QString& name) {
  REG_CORE_NAME t;
  CRegister* r = STATE_FindRegister(name);
  if (!r) return _TableRegister(name, 0, &t) && t.id != 0xFFFFFFFFu ? I64(t.id) : -1;
  const U32 id = CRegisterTreeState::GetRegisterId(r);
  return id == 0xFFFFFFFFu ? -1 : I64(id);
}
bool _SnapWriteRegisterById(CWindow*, U32 id, U64 value) { return _SnapWriteReg(id, value) == 0; }

// The snapshot dialog in save or load mode, with the window font.
bool _SnapRunDialog(QWidget*, bool save, QString* path, U32* excludeFlags) {
  CSnapshotDialog* d = CSnapshotDialog::Instance();
  d->SetSaveMode(save);
  GUI_SetFontRecursive(d, GUI_GetFont(FONT_APP));
  if (d->Run() != 1) return false;
  *path = d->GetFilePath();
  if (save) *excludeFlags = d->GetFlags();
  return true;
}
void _MwSnapLoading(const QString& path) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) CSnapshotDialog::Instance()->SetLoadedFile(path);
}
void _MwSnapAddDiagnostic(const QString& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) CSnapshotDialog::Instance()->AddDiagnostic(text);
}

const MWSNAP_SERVICES _mwSnapServices = {
    _SnapRunDialog,           // runDialog: the snapshot dialog
    _MwSnapAddDiagnostic,     // addDiagnostic: its diagnostics
    _SnapRegisterId,          // registerId: the register window's identifiers
    _SnapWriteRegisterById,   // writeRegisterById: the register window
    _MwSnapLoading,           // loading: the diagnostics' file name
};

// The exports without a dialog: the code profile, the instruction trace and
// the two sampling windows are not in this build, so their exports fail
// with the command's export error. The disassembly export needs no table.
// Export.Trace: the trace window writes what it shows.
bool _ExportTrace(const QString& path, U32 maxInstCount) {
  return CInstTraceWindow::Instance()->ExportTrace(path, maxInstCount);
}

// Export.CodeProfile: a dialog that is never shown writes the file.
bool _ExportCodeProfile(const QString& path, U32 options, const QStringList& items) {
  return CCodeProfileWindow::ExportToFile(GUI_GetMainWindow(), path, options, items.join(QLatin1Char(',')));
}

// The sampling windows' tables for Export.DataGraphs and Export.PowerGraphs.
bool _ExportSamples(int which, const QString& path) {
  CTableWidget* table = nullptr;
  if (which == EXPORTCMD_DATA_SAMPLES) table = CDataSamplingWindow::Instance(GUI_GetMainWindow())->SampleTable();
  else if (which == EXPORTCMD_POWER_SAMPLES) table = CPowerSamplingWindow::Instance()->tableWidgetSamples;
  return table && table->ExportCSV(path);
}

// Export.Disassembly: a dialog made, used and destroyed unseen.
int _ExportDisassembly(const QString& path, const QString& entity, U32 flags) {
  std::unique_ptr<CDisassemblyExportDialog> dialog(new CDisassemblyExportDialog(GUI_GetMainWindow()));
  DASM_EXPORT_SETTINGS settings;
  settings.entityText = entity;
  settings.filePath = path;
  settings.flags = flags;
  dialog->SetSettings(settings);
  const U32 asCsv = 1u << 1;
  return (flags & asCsv) ? dialog->ExportAsCsv() : dialog->ExportAsAsm();
}

const EXPORTCMD_SERVICES _mwExportServices = {
    _ExportCodeProfile,  // exportCodeProfile: the code profile window
    _ExportTrace,  // exportTrace: the instruction trace window
    _ExportSamples,  // exportSamples: the data and power sampling windows' tables
    _ExportDisassembly,  // exportDisassembly: the disassembly export dialog
};

}  // namespace

const DOCCMD_SERVICES* APP_DocServices() { return &_docServices; }
const MW_PEER_CALLS* APP_PeerCalls() { return &_peerCalls; }
const DLGS_SERVICES* APP_DialogServices() { return &_dialogServices; }
const MWSNAP_SERVICES* APP_MwSnapServices() { return &_mwSnapServices; }
const EXPORTCMD_SERVICES* APP_MwExportServices() { return &_mwExportServices; }

bool APP_MainFindSymbol(U64 id, QString* name, QString* addressText) { return _MainFindSymbol(id, name, addressText); }

// A function chosen in another window is selected in the source window's
// function box.
void APP_MainSelectHeaderBar(CWindow* source, ELF_SYM_HANDLE function) {
  if (CSourceWindow* w = qobject_cast<CSourceWindow*>(source)) w->SetHeaderBarSelection(function);
}

// The alignment of the instructions the program runs: the core's (2 for
// Thumb and for RISC-V with compressed instructions), 4 for a RISC-V
// program built without them, where no instruction starts between words.
int APP_MainInstructionAlignment() {
  int align = _core.ready && _core.instAlign ? (int)_core.instAlign : 2;
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_FILE* f = ELFAPI_GetProgramFile();
  const U16 kMachineRiscV = 243;
  const U32 kFlagRiscVCompressed = 0x1;
  if (f && f->header && f->header->machine == kMachineRiscV && !(f->header->flags & kFlagRiscVCompressed))
    align = qMax(align, 4);
  return align;
}
