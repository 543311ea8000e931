// sourcedocs.cpp: CSourceWindow: opening documents, the look-ups of their
// records, reading a document's text from disk, the tab bar and what happens
// when another tab becomes current, activation and a new program file.
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <limits>
#include <sys/mman.h>

#include "commands/cmdrun.h"
#include "device/device.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/alloc.h"
#include "proginfo/proginfo.h"
#include "state/documents.h"
#include "ui/widgets/dockablepopup.h"
#include "ui/widgets/messagebox.h"
#include "state/bpedit.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"

static const CSourceFile& _emptyRecord() {
  static const CSourceFile record;
  return record;
}

// --- look-ups ---------------------------------------------------------------------------

CSourceFile CSourceWindow::GetFile(const QString& text) const {
  if (text.isEmpty()) return _emptyRecord();
  auto it = documents.constFind(GetFileNo(text));
  if (it != documents.constEnd()) return *it;
  for (const CSourceFile& f : documents)
    if (f.path == text || f.cleanPath == text) return f;
  if (VxFile::GetFileName(text) == text) {
    const CSourceFile* found = nullptr;
    int count = 0;
    for (const CSourceFile& f : documents) {
      if (f.fileName == text) {
        found = &f;
        count++;
      }
    }
    if (count == 1) return *found;
  }
  return _emptyRecord();
}

CSourceFile CSourceWindow::GetFile(U32 fileNo) const { return documents.value(fileNo, _emptyRecord()); }

CSourceFile CSourceWindow::GetFileOfTab(int index) const {
  if (index < 0 || index >= tabWidget->count()) return _emptyRecord();
  return GetFile(GetTabFileNo(index));
}

CSourceFile CSourceWindow::GetActiveFile() const {
  if (activeFileNo == -1) return _emptyRecord();
  return GetFile(static_cast<U32>(activeFileNo));
}

QList<CSourceFile> CSourceWindow::GetOpenDocs() const {
  QList<CSourceFile> list;
  for (int i = 0; i < tabWidget->count(); i++) {
    const CSourceFile f = GetFileOfTab(i);
    if (!f.path.isEmpty()) list.append(f);
  }
  return list;
}

QStringList CSourceWindow::GetFilePaths() const {
  QStringList paths;
  for (const CSourceFile& f : documents) paths.append(f.path);
  return paths;
}

bool CSourceWindow::IsOpen(const QString& text) const { return GetFile(text).tabIndex != -1; }

bool CSourceWindow::IsDocumentModified(U32 fileNo) const {
  return fileSaveStates.value(fileNo, false) || documents.value(fileNo, _emptyRecord()).unsavedEdits;
}

QString CSourceWindow::GetDocText(const QString& path, bool openOnly) const {
  if (!textEditor) return QString();
  const U32 no = GetFileNo(path);
  if (textEditor->HasEditBuffer(no)) return textEditor->GetBufferText(no);
  const CSourceFile f = GetFile(path);
  if (!f.text.isEmpty() || openOnly) return f.text;
  return VxFile::ReadText(path);
}

QString CSourceWindow::GetFileTextLine(const CSrcLoc& loc) const {
  auto it = documents.constFind(loc.fileNo);
  if (it == documents.constEnd()) return QString();
  return it->GetTextLine(loc.line);
}

QString CSourceWindow::GetActiveDocTextLine(const CSrcLoc& loc) const {
  if (activeFileNo == -1 || loc.fileNo != static_cast<U32>(activeFileNo)) return QString();
  const QPoint p = textEditor->GetTextPos(CSrcLoc(loc.fileNo, loc.line));
  return textEditor->GetRow(p.y()).Text().toString();
}

const QString& CSourceWindow::GetDocumentTextRef(const QString& path, bool load) {
  // The program information keeps references to the texts it is handed, so
  // each path's text lives in a cache of its own, refreshed on every call.
  QString& cached = docTextCache[path];
  if (load && VxFile::FileExists(path) && GetFile(path).path.isEmpty()) Open(path, DOC_OPEN_LOAD_ONLY);
  cached = GetDocText(path, true);
  return cached;
}

// --- tabs -------------------------------------------------------------------------------

QTabBar* CSourceWindow::GetTabBar() const { return tabWidget->findChild<QTabBar*>("qt_tabwidget_tabbar"); }

QString CSourceWindow::GetTabFilePath(int index) const {
  QWidget* page = index >= 0 && index < tabWidget->count() ? tabWidget->widget(index) : nullptr;
  return page ? page->objectName() : QString();
}

U32 CSourceWindow::GetTabFileNo(int index) const {
  for (const CSourceFile& f : documents)
    if (f.tabIndex == index && index >= 0) return f.fileNo;
  const QString path = GetTabFilePath(index);
  return path.isEmpty() ? 0 : GetFileNo(path);
}

void CSourceWindow::SetCurrentTab(int index) {
  if (tabWidget) tabWidget->setCurrentIndex(index);
}

void CSourceWindow::UpdateTabIndexes() {
  for (CSourceFile& f : documents) f.tabIndex = -1;
  for (int i = 0; i < tabWidget->count(); i++) {
    auto it = documents.find(GetFileNo(GetTabFilePath(i)));
    if (it != documents.end()) it->tabIndex = i;
  }
  UpdateTabToolTips();
  PublishDocuments();
}

void CSourceWindow::PublishDocuments() {
  // Only the window the session shows publishes.
  if (Existing() != this) return;
  QList<STATE_DOCUMENT> list;
  for (const CSourceFile& f : documents) {
    STATE_DOCUMENT d;
    d.fileNo = f.fileNo;
    d.path = f.path;
    d.cleanPath = f.cleanPath;
    d.fileName = f.fileName;
    d.tabIndex = f.tabIndex;
    d.unsavedEdits = f.unsavedEdits;
    list.append(d);
  }
  CDocumentList::Instance()->Publish(list, activeFileNo);
}

void CSourceWindow::UpdateTabToolTips() {
  for (int i = 0; i < tabWidget->count(); i++) {
    auto it = documents.constFind(GetFileNo(GetTabFilePath(i)));
    tabWidget->setTabToolTip(i, it != documents.constEnd() ? it->path : QString());
  }
}

void CSourceWindow::OnTabMoved() { UpdateTabIndexes(); }

void CSourceWindow::MoveTabToFront(int i) {
  QTabBar* bar = GetTabBar();
  if (!bar || i <= 0 || i >= tabWidget->count()) return;
  tabWidget->setUpdatesEnabled(false);
  const bool blocked = tabWidget->blockSignals(true);
  // Tab i and tab 0 change places. Moving them in the tab bar keeps both pages
  // (and the current one) shown as they are; taking them out and putting them
  // back would hide and show both pages and lay the tab bar out each time.
  bar->moveTab(i, 0);
  if (i > 1) bar->moveTab(1, i);
  for (int k = 0; k < tabWidget->count(); k++) tabWidget->setTabToolTip(k, tabWidget->widget(k)->objectName());
  tabWidget->blockSignals(blocked);
  tabWidget->setUpdatesEnabled(true);
  UpdateTabIndexes();
}

void CSourceWindow::KeepCurrentTabVisible() {
  QTabBar* bar = GetTabBar();
  const int current = tabWidget->currentIndex();
  if (!bar || current <= 0) return;
  const int limit = tabWidget->width() - tabBarDropDownButton->width() - 5;
  if (bar->tabRect(current).right() > limit) {
    MoveTabToFront(current);
    tabWidget->setCurrentIndex(0);
  }
}

void CSourceWindow::UpdateDocTabBar() {
  if (!tabWidget || tabWidget->count() == 0) return;
  KeepCurrentTabVisible();
  UpdateDocTabBarHighlights();
  UpdateDocTabBarTexts();
}

// The close buttons' pictures, in a sheet of the frame around the tab
// widget that is set once: the tab widget's own sheet changes with the focus
// and with the width of the current tab's text, and every new sheet would
// load its pictures again as new icons, each leaving its scaled copies in
// the process's picture cache. The tab bar's property "sourceFocus" picks
// the pictures of the focused window.
static const char _closeButtonSheet[] =
    "QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px}"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}"
    "QTabBar[sourceFocus=\"true\"]::close-button:selected "
    "{image: url(:/Resources/Icons/titlebar-close-icon-white.png); icon-size:10px}"
    "QTabBar[sourceFocus=\"true\"]::close-button:hover "
    "{image: url(:/Resources/Icons/titlebar-close-icon-red.png); icon-size:10px}";

void CSourceWindow::UpdateDocTabBarHighlights() {
  QTabBar* bar = GetTabBar();
  if (frameTabBar && frameTabBar->styleSheet() != QLatin1String(_closeButtonSheet))
    frameTabBar->setStyleSheet(QString::fromLatin1(_closeButtonSheet));
  const bool focused = HasFocus() && tabWidget->count() > 0;
  // The tab widget's sheet below changes with the focus, and a change of
  // it applies the tab bar's rules again, the property's among them.
  if (bar) bar->setProperty("sourceFocus", focused);
  QString sheet = "QTabWidget::tab-bar{left:0px}QTabBar{qproperty-drawBase:0}"
                  "QTabBar::close-button {subcontrol-position:right}"
                  "QTabBar::tab {margin-left:0px; margin-right:-6px}QTabBar::tab {padding-top:2px}"
                  "QTabBar::tab {padding-bottom:2px}QTabBar::tab {padding-left:12px}QTabBar::tab {padding-right:12px}";
  if (focused) {
    QFont bold = tabWidget->font();
    bold.setWeight(QFont::Bold);
    const int w = QFontMetrics(bold).horizontalAdvance(tabWidget->tabText(tabWidget->currentIndex()));
    // The highlighted text needs the highlight under it: the tab itself is
    // painted in the base colour otherwise.
    sheet += "QTabBar::tab:selected {font-weight: bold; color: palette(highlighted-text); "
             "background: palette(highlight)}"
             "QTabBar::tab:selected {min-width:" +
             QString::number(w + 26) + "px}QTabBar::scroller {width: 0px}";
    if (bar) {
      QPalette p = bar->palette();
      p.setColor(QPalette::Base, p.color(QPalette::Highlight));
      bar->setPalette(p);
    }
  } else {
    sheet += "QTabBar::scroller {width: 0px}";
    if (bar) {
      QPalette p = bar->palette();
      p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
      bar->setPalette(p);
    }
  }
  if (tabWidget->styleSheet() != sheet) tabWidget->setStyleSheet(sheet);
}

void CSourceWindow::UpdateDocTabBarTexts() {
  for (int i = 0; i < tabWidget->count(); i++) {
    const CSourceFile f = GetFileOfTab(i);
    QString text = tabWidget->tabText(i);
    if (text.contains('*') == f.unsavedEdits) continue;
    text.remove('*');
    if (f.unsavedEdits) text += '*';
    tabWidget->setTabText(i, text);
  }
}

void CSourceWindow::OnTabCloseRequested(int index) {
  QString path = GetFileOfTab(index).path;
  if (path.isEmpty()) path = GetTabFilePath(index);
  CMD_Execute(CMD_FILE_CLOSE, {path});
}

void CSourceWindow::OnTabBarClicked(QPoint pos, int button) {
  if (button == 2) {
    QTabBar* bar = GetTabBar();
    const int i = bar ? bar->tabAt(pos) : -1;
    if (i >= 0) SetCurrentTab(i);
  }
  UpdateActions();
}

void CSourceWindow::OnTabBarArrowButtonPressed() {
  QMenu menu(this);
  for (int i = 0; i < tabWidget->count(); i++) menu.addAction(tabWidget->tabText(i))->setData(i);
  const QSize size = menu.sizeHint();
  QRect r = tabBarDropDownButton->geometry().translated(tabBarDropDownButton->width() - size.width(), 1);
  const QPoint at = frameTabBar->mapToGlobal(r.bottomLeft());
  if (QAction* chosen = menu.exec(at)) SetCurrentTab(chosen->data().toInt());
}

void CSourceWindow::OnActionShowNextDocumentTriggered() {
  const int n = tabWidget->count();
  if (APPVAR_Get(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED) == 0) {
    if (n >= 2) SetCurrentTab((tabWidget->currentIndex() + 1) % n);
  } else if (docTabWidget && n >= 1) {
    docTabWidget->listWidget->setCurrentRow(std::min(1, n - 1));
    docTabWidget->show();
  }
}

void CSourceWindow::OnActionShowPrevDocumentTriggered() {
  const int n = tabWidget->count();
  if (APPVAR_Get(PREF_DOC_TAB_CYCLE_WIDGET_ENABLED) == 0) {
    if (n >= 2) SetCurrentTab(tabWidget->currentIndex() == 0 ? n - 1 : tabWidget->currentIndex() - 1);
  } else if (docTabWidget && n >= 1) {
    docTabWidget->listWidget->setCurrentRow(n - 1);
    docTabWidget->show();
  }
}

// --- opening ------------------------------------------------------------------------------

void CSourceWindow::Open(const QString& path, DOC_OPEN_MODES mode, int scroll, QPoint cursor) {
  if (path.isEmpty()) return;
  CSourceFile rec = GetFile(path);
  if (rec.path.isEmpty()) {
    // A file of the program that the source files window knows keeps that
    // record (and the path the user located it at) when it is on disk.
    const CSourceFile& known = CSourceFilesWindow::Files()->GetFile(static_cast<U32>(ELF_GetFileNo(path)));
    if (known.exists && !known.path.isEmpty()) rec = known;
  }
  if (rec.path.isEmpty()) {
    rec = CSourceFile(path);
    rec.fileNo = GetFileNo(path);
  }
  if (rec.tabIndex != -1) {
    if (mode == DOC_OPEN_SHOW) {
      SetCurrentTab(rec.tabIndex);
      UpdateSidebarRowAddrs();
      UpdateSidebarIcons();
    }
    return;
  }
  if (!documents.contains(rec.fileNo)) {
    if (scroll != -1) rec.scrollValue = scroll;
    if (cursor != QPoint(0, 0)) rec.cursor = cursor;
    documents.insert(rec.fileNo, rec);
    ReadDocumentText(rec.path);
    PublishDocuments();
  }
  if (mode == DOC_OPEN_LOAD_ONLY) return;
  const CSourceFile& stored = documents[rec.fileNo];
  QWidget* page = new QWidget();
  if (!docTabWidget) {
    docTabWidget = new CDocTabWidget(textEditor);
    connect(this, &CSourceWindow::DocumentOpened, docTabWidget, &CDocTabWidget::OnDocumentOpened);
    connect(this, &CSourceWindow::DocumentClosed, docTabWidget, &CDocTabWidget::OnDocumentClosed);
    connect(this, &CSourceWindow::ActiveDocumentChanged, docTabWidget, &CDocTabWidget::OnActiveDocumentChanged);
    connect(docTabWidget, &CDocTabWidget::DocumentSelected, this, [this](const QString& p) { Open(p); });
  }
  emit ContentChanged();
  emit DocumentOpened(stored.path);
  page->setObjectName(stored.path);
  const QString text = stored.fileName;
  if (mode == DOC_OPEN_BACKGROUND) {
    const bool blocked = tabWidget->blockSignals(tabWidget->count() > 0);
    tabWidget->addTab(page, text);
    tabWidget->blockSignals(blocked);
  } else {
    // The insertion itself must not load the document: the tab indexes are
    // renumbered first, then tab 0 is made current.
    const bool blocked = tabWidget->blockSignals(true);
    tabWidget->insertTab(0, page, text);
    tabWidget->blockSignals(blocked);
  }
  UpdateTabIndexes();
  if (QTabBar* bar = GetTabBar()) {
    const QRect r = bar->tabRect(0);
    tabWidget->setFixedHeight(std::max(1, r.bottom() - r.top() + 1));
  }
  if (mode == DOC_OPEN_SHOW) {
    if (tabWidget->currentIndex() == 0) OnTabIndexChanged(0);
    else tabWidget->setCurrentIndex(0);
  } else if (tabWidget->count() == 1) {
    OnTabIndexChanged(0);
  }
  UpdateTabIndexes();
}

enum { _LARGE_READ_BYTES = 4 << 20 };

// A file on disk of some MB read whole into a mapping of its own, with
// large pages where they come fast (a few faults instead of one per page
// of its bytes), its text set from them and the mapping freed. False where
// the file is small, not a plain file on disk, or not read to its end at
// the size it had: the caller reads it the usual way.
static bool _ReadLargeFile(const QString& path, CSourceFile& doc) {
  if (VxFile::IsVirtualFile(path)) return false;
  const QFileInfo info(path);
  if (!info.isFile() || info.size() < _LARGE_READ_BYTES || info.size() > std::numeric_limits<int>::max()) return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const qint64 size = f.size();
  if (size < _LARGE_READ_BYTES || size > std::numeric_limits<int>::max()) return false;
  size_t mapped = 0;
  char* buffer = static_cast<char*>(SYS_MEM_MapLarge(size_t(size), true, &mapped));
  if (!buffer) return false;
  qint64 got = 0;
  while (got < size) {
    const qint64 n = f.read(buffer + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  // A file that grew or shrank while it was read is read again.
  char probe = 0;
  const bool whole = got == size && f.read(&probe, 1) == 0;
  if (whole) {
    doc.readFailed = false;
    doc.SetTextFromBytes(QByteArray::fromRawData(buffer, static_cast<qsizetype>(size)));
  }
  munmap(buffer, mapped);
  return whole;
}

void CSourceWindow::ReadDocumentText(const QString& path) {
  auto it = documents.find(GetFileNo(path));
  if (it == documents.end()) return;
  if (!VxFile::FileExists(path)) {
    it->readFailed = true;
    return;
  }
  if (_ReadLargeFile(path, *it)) return;
  const QByteArray bytes = VxFile::ReadData(path);
  // An existing file that gives no bytes although it has some could not be
  // read; its record must not stand for the file's content.
  it->readFailed = bytes.isEmpty() && !VxFile::IsVirtualFile(path) && QFileInfo(path).size() != 0;
  if (it->readFailed) return;
  it->SetTextFromBytes(bytes);
}

// A tab made current shows its document, also while the main window has
// its updates off (a user file's documents restored during a project load):
// only the tab changes made while a tab change is shown are passed over.
void CSourceWindow::OnTabIndexChanged(int index) {
  if (showingTab) return;
  const CSourceFile rec = GetFileOfTab(index);
  if (activeFileNo != -1 && static_cast<U32>(activeFileNo) == rec.fileNo && !rec.path.isEmpty()) return;
  const QScopedValueRollback<bool> showing(showingTab, true);
  textEditor->setUpdatesEnabled(false);
  sideBar->setUpdatesEnabled(false);
  tabWidget->setUpdatesEnabled(false);
  auto old = documents.find(static_cast<U32>(activeFileNo));
  if (activeFileNo != -1 && old != documents.end()) {
    old->scrollValue = verticalScrollBar->value();
    old->cursor = textEditor->GetCursor();
  }
  activeFileNo = rec.path.isEmpty() ? -1 : static_cast<I32>(rec.fileNo);
  UpdateDocTabBar();
  ShowActiveDocument();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateCodeProfile();
  UpdateFileActions(true);
  UpdateTabIndexes();
  if (activeFileNo != -1) InitHeaderBar(static_cast<U32>(activeFileNo));
  textEditor->setUpdatesEnabled(true);
  sideBar->setUpdatesEnabled(true);
  tabWidget->setUpdatesEnabled(true);
  const CSourceFile active = GetActiveFile();
  if (!active.path.isEmpty()) emit ActiveDocumentChanged(active.path);
}

void CSourceWindow::RestoreCursor(QPoint pos) { SetCursorTextPos(pos); }

void CSourceWindow::ShowActiveDocument() {
  UnselectAll();
  auto it = documents.find(static_cast<U32>(activeFileNo));
  if (activeFileNo == -1 || it == documents.end()) {
    textEditor->SetReadOnly(true);
    textEditor->SetDocument(QString(), QString());
    return;
  }
  CSourceFile& rec = *it;
  if (!rec.text.isEmpty() || textEditor->HasEditBuffer(rec.fileNo) || (!rec.readFailed && rec.exists)) {
    textEditor->SetReadOnly(false);
    textEditor->SetDocument(rec.text, rec.path);
  } else {
    textEditor->SetReadOnly(true);
    textEditor->SetDocument("File not found:\n\n" + rec.path +
                                "\n\nPlease use the source files window to locate the file manually",
                            QString());
    ScrollToTop();
  }
  rec.lineCount = textEditor->GetRowCount();
  textEditor->ClearHighlights(QColor());
  const bool pcHere = pcLoc.fileNo == rec.fileNo;
  if (pendingScrollToPc) {
    pendingScrollToPc = false;
    if (pcHere) {
      ScrollToPc(true);
      rec.scrollValue = verticalScrollBar->value();
    }
  }
  if (pendingCursorToPc) {
    pendingCursorToPc = false;
    if (pcHere) rec.cursor = GetPcTextPos();
  }
  RestoreCursor(rec.cursor);
  verticalScrollBar->setValue(rec.scrollValue);
  if (!IsTargetRunning()) {
    HighlightCallSites();
    HighlightPcLine();
  }
  if (autoExpandPcLine && pcHere) ExpandPcLine();
}

void CSourceWindow::OnDocumentStateChanged(U32 fileNo, bool unsaved) {
  auto it = documents.find(fileNo);
  if (it == documents.end()) return;
  it->unsavedEdits = unsaved;
  PublishDocuments();
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
  UpdateDocTabBar();
  emit StatusTextChanged();
}

void CSourceWindow::OnDocumentEdited(const EDIT_EVENT& edit) {
  if (edit.kind == EDIT_LINES_INSERTED || edit.kind == EDIT_LINES_REMOVED) {
    const I32 line = textEditor->GetRow(edit.firstLine).line;
    BP_ShiftBreakpointLines(CSrcLoc(textEditor->GetFileNo(), static_cast<U32>(line > 0 ? line : 1)), edit.lineDiff);
  }
  Repaint();
}

// --- activation and program files -----------------------------------------------------------

void CSourceWindow::SetActive(bool on) {
  if (on) deactivateTimer->stop();
  if (active != on) {
    active = on;
    emit ActivationChanged(on);
    Repaint();
  }
  HighlightCallSites();
  HighlightPcLine();
  sideBar->active = on;
  sideBar->LoadIcons();
  sideBar->SetIconSize(sideBar->rowHeight - 5);
  sideBar->update();
}

void CSourceWindow::OnProgramFileOpened(QString path) {
  ResetFileSaveStates();
  if (path != programFilePath) {
    if (!programFilePath.isEmpty()) Clear();
    ShowProgramEntryPoint();
  }
  programFilePath = path;
}

void CSourceWindow::NotifySourceChanged(U32 fileNo) {
  if (!showSrcDocModifiedNotifications) return;
  if (notifiedFiles.value(fileNo, false)) return;
  if (IsDocumentModified(fileNo) && !CMessageBox::BoxOpen) {
    qDeleteAll(CMessageBox::DeferredNotifications);
    CMessageBox::DeferredNotifications.clear();
    if (CMessageBox* box = CMessageBox::Create(APP_GetTitle(false, false, true),
                                               "This source file has changed. It no longer matches the version "
                                               "of\n the file used to build the application beeing debugged.",
                                               0, "info-48.png", QDialogButtonBox::Ok)) {
      box->Exec();
      delete box;
    }
    CMessageBox::RunDeferredNotifications();
  }
  notifiedFiles[fileNo] = true;
}
