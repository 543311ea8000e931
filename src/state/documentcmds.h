// documentcmds.h: the File commands on source documents and file
// locations (close, save, save as, save a copy, reload, show in the file
// viewer, locate a file the program names at another place), each over its
// command's invocation and the session's document list, and what they ask
// of the source window, the file dialogs, the desktop's file viewer and
// the new project wizard, as one table of narrow calls. src/app installs
// the source window's calls; tests install recording fakes. A null slot
// means "none": a document operation fails or asks nobody, a dialog slot
// answers as if cancelled, the file viewer is the foundation's, and a null
// wizard slot shows no wizard.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

struct DOCCMD_SERVICES {
  // ---- the source window's documents ----
  // Asks about unsaved changes and closes the document unless cancelled;
  // 2 is cancel.
  int (*notifyUserClose)(const QString& path);
  // Asks about every unsaved document (save all, discard, cancel) and
  // closes them all unless cancelled; 2 is cancel, 0 nothing was unsaved.
  int (*notifyUserCloseAll)();
  // The document saved; under a new path it goes on (saveAs) or keeps its
  // own path (saveCopyAs). Negative on failure.
  int (*save)(U32 fileNo);
  int (*saveAs)(U32 fileNo, const QString& newPath);
  int (*saveCopyAs)(U32 fileNo, const QString& newPath);
  // Reloads the open document from disk, asking first when it holds
  // unsaved changes.
  void (*reopen)(const QString& path);

  // ---- dialogs and the desktop ----
  // The open-file and save-file dialogs over the main window (the save
  // dialog confirms an overwrite): the chosen path, empty when cancelled.
  QString (*askOpenFileName)(const QString& caption, const QString& dir, const QString& filter);
  QString (*askSaveFileName)(const QString& caption, const QString& dir, const QString& filter);
  // Shows a file selected in its folder, or opens a folder.
  void (*showInExplorer)(const QString& path);
  // Runs the new project wizard modally; its Finished signal goes to the
  // main window's OnProjectWizardFinished.
  void (*runProjectWizard)();
};
void DOCCMD_SetServices(const DOCCMD_SERVICES* services);
const DOCCMD_SERVICES* DOCCMD_GetServices();  // never null: an empty table when none is installed

// File.Close, File.Save, File.SaveAs, File.SaveCopyAs, File.Reload,
// File.SelectInExplorer, File.Locate.
void STATE_FileClose();
void STATE_FileSave();
void STATE_FileSaveAs();
void STATE_FileSaveCopyAs();
void STATE_FileReload();
void STATE_FileSelectInExplorer();
void STATE_FileLocate();
