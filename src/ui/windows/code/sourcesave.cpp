// sourcesave.cpp: CSourceWindow: which documents carry unsaved edits or
// were saved since the program file was opened, the save prompts, writing a
// document with its codec and line ends, closing one or several documents
// and reloading documents from disk.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"
#include "ui/widgets/dockablepopup.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

// Manages the life of open documents from unsaved edits through saving to closing and reloading.
// The NotifyUser methods ask first, then save and close; they return 2 when the caller must stop.
// Saving takes the text from _TextForSave, writes it with the document's codec and records success
// in fileSaveStates. Close removes one document with its tab, and reloading is a Close followed by
// an Open that restores view and tab place. The methods share the documents map, whose tab indexes
// have to follow the tab widget.
int (*CSourceWindow::AskLineEndsHook)() = nullptr;

// --- state ---------------------------------------------------------------------------------

bool CSourceWindow::HasDocumentWithUnsavedChanges(bool programSourcesOnly) const {
  // The finder is consulted just for documents with unsaved edits, and not at all when
  // programSourcesOnly is false.
  const CFileFinder* finder = CFileFinder::Instance();
  for (const CSourceFile& f : documents)
    if (f.unsavedEdits && (!programSourcesOnly || finder->IsTrackedSourcePath(f.path))) return true;
  return false;
}

bool CSourceWindow::HasModifiedDocument(bool programSourcesOnly) const {
  // This asks about saves, not edits: Save adds an entry that stays until ResetFileSaveStates. A
  // file saved and then closed still counts here, but not in the loop below, which looks at open
  // documents.
  if (!programSourcesOnly) return !fileSaveStates.isEmpty();
  const CFileFinder* finder = CFileFinder::Instance();
  for (const CSourceFile& f : documents)
    if (finder->IsTrackedSourcePath(f.path) && fileSaveStates.contains(f.fileNo)) return true;
  return false;
}

QStringList CSourceWindow::GetDocsWithUnsavedChangesFileNames() const {
  QStringList names;
  for (const CSourceFile& f : documents)
    if (f.unsavedEdits) names.append(f.fileName);
  return names;
}

void CSourceWindow::ResetFileSaveStates() {
  fileSaveStates.clear();
  notifiedFiles.clear();
  textEditor->Canvas()->update();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}

// --- prompts before closing ------------------------------------------------------------------

int CSourceWindow::NotifyUserCloseAll() {
  // Returns 0 when the documents were closed without saving, 1 when they were saved first and 2
  // when nothing was closed because of a cancel or a failed save.
  const QStringList names = GetDocsWithUnsavedChangesFileNames();
  if (names.isEmpty()) {
    CloseAll();
    return 0;
  }
  const int answer = CMessageBox::AskSaveModifiedDocuments(names);
  if (answer == 2) return 2;
  // A document whose save failed stays open with its edits; the caller stops.
  if (answer == 1 && !SaveAll()) return 2;
  CloseAll();
  return answer;
}

int CSourceWindow::NotifyUserCloseAllButThis() {
  QStringList names = GetDocsWithUnsavedChangesFileNames();
  // The active document stays open, so it is not asked about. The match is by file name, as in
  // CloseAllButThis, so a document of the same name in another folder is left out in both places.
  names.removeAll(GetActiveFile().fileName);
  if (names.isEmpty()) {
    CloseAllButThis();
    return 0;
  }
  const int answer = CMessageBox::AskSaveModifiedDocuments(names);
  if (answer == 2) return 2;
  if (answer == 1 && !SaveAll()) return 2;
  CloseAllButThis();
  return answer;
}

int CSourceWindow::NotifyUserClose(const QString& path) {
  const CSourceFile doc = GetFile(path);
  // No such document is open, so nothing can be lost and the caller may go on.
  if (doc.path.isEmpty()) return 1;
  int answer = 0;
  if (doc.unsavedEdits) {
    answer = CMessageBox::AskSaveDocument(doc.fileName);
    if (answer == 2) return 2;
    // The map is checked again because the document may have gone while the prompt was up; there
    // is then nothing left to save.
    if (answer == 1 && documents.contains(doc.fileNo) && Save(doc.fileNo) < 0) return 2;
  }
  Close(doc.path);
  return answer;
}

// --- saving ----------------------------------------------------------------------------------

QString CSourceWindow::ConvertLineEndsForSave(const QString& text, U32 format) {
  // A known format is applied without asking. EOL_FORMAT_NONE leads to the question below.
  if (format != EOL_FORMAT_NONE) {
    // The document's own line ends are "\n": a Unix file needs no copy.
    if (static_cast<int>(format) == STR_LINE_END_UNIX && !text.contains(QLatin1Char('\r'))) return text;
    return STR_ConvertLineEnds(text, static_cast<int>(format));
  }
  // The position in this list is the mode handed to STR_ConvertLineEnds, so the order must match
  // its line-end codes: the first entry is 0, the second 1.
  static const QStringList names = {"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"};
  int mode = -1;
  // A hook answers in place of the dialog. A negative answer works like a cancelled dialog: the
  // text comes back unchanged and the save itself goes on.
  if (AskLineEndsHook) {
    mode = AskLineEndsHook();
    if (mode < 0) return text;
  } else {
    CInputDialog dialog(this);
    CInputDialog::SetTitleFromActionText(&dialog, "Zelta - The Vexo Debugger");
    dialog.groupBox->setTitle(
        "The document to be saved contains inconsistent line endings.\nPlease specify which format is to be used "
        "before saving.");
    dialog.buttonBox->setCenterButtons(true);
    dialog.lineEdit->hide();
    dialog.frameTextEdit->hide();
    dialog.comboBox->addItems(names);
    dialog.comboBox->setCurrentIndex(0);
    dialog.comboBox->show();
    dialog.comboBox->setFocus();
    dialog.lineEdit->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 8);
    dialog.comboBox->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 12);
    dialog.EqualizeButtonWidths();
    dialog.resize(dialog.sizeHint());
    dialog.move(dialog.GetDefaultPos());
    const int accepted = CInputDialog::RunHook ? CInputDialog::RunHook(&dialog) : dialog.exec();
    if (accepted != 1) return text;
    mode = static_cast<int>(names.indexOf(dialog.comboBox->currentText()));
  }
  return STR_ConvertLineEnds(text, mode);
}

// The text a document is written with: the editor's text of the file, else
// the record's, with the line ends asked for and the byte-order mark the file
// had.
static QString _TextForSave(CSourceWindow* w, const CSourceFile& doc) {
  QString text = w->ConvertLineEndsForSave(w->GetDocText(doc.path, true), doc.eolFormat);
  // The mark goes in as a character, so the codec encodes it with the rest of the text; in UTF-8
  // it becomes EF BB BF.
  if (doc.bom) text.prepend(QChar(0xFEFF));
  return text;
}

int CSourceWindow::Save(U32 fileNo) {
  auto it = documents.find(fileNo);
  if (!textEditor || it == documents.end()) return -1;
  // A copy, because preparing the text can open the line-end dialog, whose event loop may change
  // the map and leave the iterator invalid.
  const CSourceFile doc = *it;
  // A document whose file could not be read holds a placeholder, not the
  // file's text: writing it would empty a file that exists.
  if ((doc.readFailed || (!doc.exists && doc.text.isEmpty())) && !textEditor->HasEditBuffer(fileNo)) {
    // An edit buffer lifts this refusal, since the text is then the user's own. A missing file
    // with empty text and no buffer ends here with -1.
    LOG_GuiWarning("Cannot save " + doc.path + ": the document could not be read");
    return -1;
  }
  const QString text = _TextForSave(this, doc);
  // Kept in a named variable so that the pointer from constData stays valid during WriteText. An
  // empty codec name is passed as null.
  const QByteArray codec = doc.codecName.toLatin1();
  const I32 result = VxFile::WriteText(doc.path, text, codec.isEmpty() ? nullptr : codec.constData(), false);
  // Leaving here skips MarkSaved, so after a failure the document still counts as edited and the
  // prompts can stop a close.
  if (result < 0) {
    LOG_GuiError("Could not save " + doc.path);
    return result;
  }
  // The saved state is recorded before the signal, so a receiver that asks about the document sees
  // it as saved.
  fileSaveStates[fileNo] = true;
  textEditor->MarkSaved(fileNo);
  emit DocumentSaved(doc.path);
  return result;
}

int CSourceWindow::Save(const QString& path) {
  const CSourceFile doc = GetFile(path);
  if (doc.path.isEmpty()) return -1;
  return Save(doc.fileNo);
}

int CSourceWindow::SaveAs(U32 fileNo, const QString& newPath) {
  auto it = documents.find(fileNo);
  if (!textEditor || it == documents.end()) return -1;
  const CSourceFile doc = *it;
  // Paths are case-sensitive here: "Main.c" is another file than "main.c".
  if (newPath == doc.path) return Save(fileNo);
  const QString text = _TextForSave(this, doc);
  const QByteArray codec = doc.codecName.toLatin1();
  const I32 result = VxFile::WriteText(newPath, text, codec.isEmpty() ? nullptr : codec.constData(), false);
  // The old document is closed only after a successful write; on failure it stays open with its
  // edits.
  if (result < 0) {
    LOG_GuiError("Could not save " + newPath);
    return result;
  }
  // From here the tab moves over to the new file, read afresh from disk.
  Close(doc.path);
  Open(newPath, DOC_OPEN_SHOW, -1, QPoint(0, 0));
  return result;
}

int CSourceWindow::SaveAs(const QString& path, const QString& newPath) {
  const CSourceFile doc = GetFile(path);
  return doc.path.isEmpty() ? -1 : SaveAs(doc.fileNo, newPath);
}

int CSourceWindow::SaveCopyAs(U32 fileNo, const QString& newPath) {
  auto it = documents.find(fileNo);
  if (!textEditor || it == documents.end()) return -1;
  const CSourceFile doc = *it;
  // Just the copy on disk is new: the document keeps its path and its unsaved edits, and
  // DocumentSaved is not emitted.
  const QString text = _TextForSave(this, doc);
  const QByteArray codec = doc.codecName.toLatin1();
  const I32 result = VxFile::WriteText(newPath, text, codec.isEmpty() ? nullptr : codec.constData(), false);
  if (result < 0) LOG_GuiError("Could not save " + newPath);
  return result;
}

int CSourceWindow::SaveCopyAs(const QString& path, const QString& newPath) {
  const CSourceFile doc = GetFile(path);
  return doc.path.isEmpty() ? -1 : SaveCopyAs(doc.fileNo, newPath);
}

bool CSourceWindow::SaveAll() {
  bool ok = true;
  // The keys are copied because a save may prompt and alter the map during the loop, which is also
  // why each number is looked up again.
  const QList<U32> keys = documents.keys();
  for (U32 no : keys) {
    auto it = documents.constFind(no);
    // One failure does not stop the rest; it makes the result false, and the closing prompts then
    // keep the documents open.
    if (it != documents.constEnd() && it->unsavedEdits && Save(no) < 0) ok = false;
  }
  return ok;
}

// --- closing ---------------------------------------------------------------------------------

void CSourceWindow::Close(const QString& path) {
  // The record is copied, as it is removed from the map below while its path and tab index are
  // still needed.
  const CSourceFile doc = GetFile(path);
  if (doc.path.isEmpty()) return;
  if (activeFileNo != -1 && doc.fileNo == static_cast<U32>(activeFileNo)) {
    textEditor->CloseDocument(doc.fileNo);
    textEditor->Clear();
    textEditor->ForgetLineExpansions(doc.fileNo);
    // Reset before the tab goes, so that nothing run by the tab change takes the closed document
    // for the active one. It also tells the code below to load the next tab.
    activeFileNo = -1;
  } else {
    textEditor->CloseDocument(doc.fileNo);
    textEditor->ForgetLineExpansions(doc.fileNo);
  }
  documents.remove(doc.fileNo);
  docTextCache.remove(doc.path);
  if (doc.tabIndex != -1 && doc.tabIndex < tabWidget->count()) {
    QWidget* page = tabWidget->widget(doc.tabIndex);
    tabWidget->removeTab(doc.tabIndex);
    // removeTab takes the page out of the widget without deleting it.
    delete page;
    // Tabs behind the removed one move down: after closing tab 1 of 0, 1 and 2, the document of
    // tab 2 must be recorded as tab 1.
    UpdateTabIndexes();
    emit DocumentClosed(doc.path);
    // Removing the current tab selected another one; load it.
    if (activeFileNo == -1 && tabWidget->count() > 0) OnTabIndexChanged(tabWidget->currentIndex());
  }
  // CloseAll also clears what the tabs share, such as the side bar and the header bar's boxes.
  if (tabWidget->count() == 0) CloseAll();
  PublishDocuments();
  emit ContentChanged();
}

void CSourceWindow::CloseAll() {
  textEditor->Clear();
  textEditor->CloseAllDocuments();
  textEditor->ForgetLineExpansions(~0u);
  textEditor->SetPc(~0ull, textEditor->GetPcLoc());
  // With signals on, removing the current tab would select the next and load a document about to
  // be closed. The former setting is restored, not simply switched on.
  const bool blocked = tabWidget->blockSignals(true);
  while (tabWidget->count() > 0) {
    QWidget* page = tabWidget->widget(0);
    tabWidget->removeTab(0);
    delete page;
  }
  tabWidget->blockSignals(blocked);
  sideBar->Clear();
  comboBoxScope->clear();
  comboBoxSymbols->clear();
  // Header bar work still due is dropped, as its file is no longer open.
  headerBarDueFileNo = -1;
  headerBarDueSelection = 0;
  activeFileNo = -1;
  documents.clear();
  docTextCache.clear();
  if (docTabWidget) docTabWidget->listWidget->clear();
  PublishDocuments();
  emit ContentChanged();
}

void CSourceWindow::CloseAllButThis() {
  const QString name = GetActiveFile().fileName;
  // The paths are gathered first, since each Close shifts the tab indexes this loop counts
  // through.
  QStringList paths;
  for (int i = 0; i < tabWidget->count(); i++) {
    const CSourceFile f = GetFileOfTab(i);
    if (!f.path.isEmpty() && f.fileName != name) paths.append(f.path);
  }
  for (const QString& p : paths) Close(p);
}

void CSourceWindow::CloseAllUneditedDocuments() {
  QStringList paths;
  for (int i = 0; i < tabWidget->count(); i++) {
    const CSourceFile f = GetFileOfTab(i);
    if (!f.path.isEmpty() && !f.unsavedEdits) paths.append(f.path);
  }
  for (const QString& p : paths) Close(p);
}

// --- reopening -------------------------------------------------------------------------------

void CSourceWindow::ReopenDocument(const QString& path, bool confirmIfModified) {
  CSourceFile doc = GetFile(path);
  // A document without a tab has no view or place to restore, so it is left alone.
  if (doc.tabIndex == -1) return;
  // The copy is kept for the document's place and names only: without its
  // text, the old text is gone with the close and never held beside the new.
  doc.text = QString();
  const int position = doc.tabIndex;
  if (confirmIfModified && doc.unsavedEdits) {
    const QByteArray bytes = VxFile::ReadData(doc.path);
    // The hash kept with the document is compared with that of the bytes on disk now, so the
    // prompt can say whether the file was changed outside.
    const bool external = static_cast<I32>(qHash(bytes)) != doc.contentHash;
    // A busy cursor may be in force; the arrow is shown for the prompt and taken off again right
    // after it.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = CMessageBox::AskReloadDocument(doc.path, external);
    QApplication::restoreOverrideCursor();
    if (answer != 1) return;
  }
  int scroll = doc.scrollValue;
  QPoint cursor = doc.cursor;
  // For the active document the live scroll bar and cursor are used; the record may hold an older
  // view.
  if (activeFileNo != -1 && doc.fileNo == static_cast<U32>(activeFileNo)) {
    scroll = verticalScrollBar->value();
    cursor = textEditor->GetCursor();
  }
  Close(doc.path);
  Open(doc.path, DOC_OPEN_SHOW, scroll, cursor);
  // The header bar names the scope and function it named before.
  auto it = documents.find(doc.fileNo);
  if (it != documents.end()) {
    it->scopeText = doc.scopeText;
    it->symbolText = doc.symbolText;
    if (activeFileNo != -1 && doc.fileNo == static_cast<U32>(activeFileNo)) InitHeaderBar(doc.fileNo);
  }
  if (position > 0 && position < tabWidget->count()) {
    // Reopening is taken to put the tab at index 0, so it is moved back from there. A document
    // that was first needs no move.
    if (QTabBar* bar = GetTabBar()) bar->moveTab(0, position);
    UpdateTabIndexes();
  }
}

void CSourceWindow::ReopenAllDocs() {
  const int current = tabWidget->currentIndex();
  QStringList paths;
  // Paths are listed up front, because each reopening closes a tab and moves another.
  for (int i = 0; i < tabWidget->count(); i++) paths.append(GetFileOfTab(i).path);
  for (const QString& p : paths)
    if (!p.isEmpty()) ReopenDocument(p, true);
  if (current >= 0 && current < tabWidget->count()) SetCurrentTab(current);
}

void CSourceWindow::ReopenResolvedDocuments() {
  // Collected in a list first: Close and Open change the documents map, which must not happen
  // while it is being iterated.
  QList<CSourceFile> missing;
  for (const CSourceFile& f : documents)
    if (!f.exists) missing.append(f);
  for (const CSourceFile& f : missing) {
    const QString resolved = CFileFinder::Instance()->ResolvePath(f.path, true);
    if (!resolved.isEmpty() && VxFile::FileExists(resolved)) {
      Close(f.path);
      Open(resolved, DOC_OPEN_SHOW, -1, QPoint(0, 0));
    }
  }
}

void CSourceWindow::OnProjectFileSaved(const QString& path) {
  if (!IsOpen(path)) return;
  // Reopening brings the saved file to the front, so the document shown before is remembered and
  // opened again at the end.
  const QString active = GetActiveFile().path;
  // The document shows the file as written, in its tab's place with its
  // view; unsaved edits of it are dropped only when the user says so.
  ReopenDocument(path, true);
  if (!active.isEmpty()) Open(active, DOC_OPEN_SHOW, -1, QPoint(0, 0));
}
