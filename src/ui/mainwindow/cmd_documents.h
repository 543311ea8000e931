// cmd_documents.h: what the File commands ask of the source window, the
// file dialogs, the desktop's file viewer and the new project wizard, as one
// table of narrow calls. src/app installs the source window's calls; tests
// install recording fakes. A null slot means "none": a document slot finds
// no document, a dialog slot falls back to the toolkit's dialog, the file
// viewer to the foundation's, and a null wizard slot shows no wizard.
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"

class CWindow;
class QWidget;

// A document of the source window as the File commands see it.
struct MWDOC_DOCUMENT {
  U32 fileNo = 0;     // the source window's key of the document
  bool open = false;  // open in a tab
  QString path;       // its file path; empty for a document without one
};

struct MWDOC_SERVICES {
  // ---- the source window's documents ----
  // The document of a path or name; not open when the window has none.
  MWDOC_DOCUMENT (*document)(CWindow* source, const QString& pathOrName);
  // The path of the active document; empty when none.
  QString (*activePath)(CWindow* source);
  // Asks about unsaved changes and closes the document unless cancelled;
  // 2 is cancel.
  int (*notifyUserClose)(CWindow* source, const QString& path);
  // Some open document holds unsaved changes.
  bool (*hasUnsavedChanges)(CWindow* source);
  // Asks about every unsaved document (save all, discard, cancel) and
  // closes them all unless cancelled; 2 is cancel, 0 nothing was unsaved.
  int (*notifyUserCloseAll)(CWindow* source);
  // The document saved; under a new path it goes on (saveAs) or keeps its
  // own path (saveCopyAs). Negative on failure.
  int (*save)(CWindow* source, U32 fileNo);
  int (*saveAs)(CWindow* source, U32 fileNo, const QString& newPath);
  int (*saveCopyAs)(CWindow* source, U32 fileNo, const QString& newPath);
  // Reloads the open document from disk, asking first when it holds
  // unsaved changes.
  void (*reopen)(CWindow* source, const QString& path);

  // ---- dialogs and the desktop ----
  // The open-file and save-file dialogs (the save dialog confirms an
  // overwrite): the chosen path, empty when cancelled.
  QString (*askOpenFileName)(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
  QString (*askSaveFileName)(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
  // Shows a file selected in its folder, or opens a folder.
  void (*showInExplorer)(const QString& path);
  // Runs the new project wizard modally; its Finished signal goes to the
  // main window's OnProjectWizardFinished.
  void (*runProjectWizard)(QWidget* mainWindow);
};
void MWDOC_SetServices(const MWDOC_SERVICES* services);
const MWDOC_SERVICES* MWDOC_GetServices();  // never null: an empty table when none is installed
