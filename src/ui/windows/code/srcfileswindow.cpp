// srcfileswindow.cpp: the source files window and its model: the list of the
// program's source files, their status, counts and paths, and the actions
// that open, locate or show a file.
#include "ui/windows/code/srcfileswindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"

namespace {

// Shows the program's source files as a flat table and turns double clicks, edits and menu choices
// into commands on a file's path. One model owns the records: it can start as a kept list without
// a window, and the window takes it over when constructed, so Files() reaches one list either way.
// LoadFiles builds the records and asks the file finder about missing files; RefreshFiles asks
// again and recounts without moving rows. Start-up, reset and disconnect events switch
// startupComplete, which decides how a zero instruction count is shown. UpdateActions stores the
// command arguments that the context menu then reads.
CSourceFilesWindow* _filesInstance = nullptr;
// The list kept while the window is not made (owned; the window takes it).
CSourceFilesDataModel* _keptFiles = nullptr;
// Starts true so that the first Files() loads the list even when the load stamp equals the initial
// 0 of _keptFilesStamp.
bool _keptFilesStale = true;
U64 _keptFilesStamp = 0;  // the program load the kept list was built from

// Shared answer for a failed look-up. It is a static because GetFile and GetFileAt return
// references, which must outlive the call.
const CSourceFile& _EmptyFile() {
  static const CSourceFile empty;
  return empty;
}

// An empty address range, with start equal to end, means the file produced no code. Status, icon
// and the doubtful count mark all rest on this test.
bool _HasCode(const CSourceFile& f) { return f.codeStart != f.codeEnd; }

// The finder's answer counts when it names a file we can read.
bool _IsUsable(const QString& resolved) {
  // A virtual file passes without the FileExists test; an empty answer from the finder fails
  // first.
  return !resolved.isEmpty() && (VxFile::IsVirtualFile(resolved) || VxFile::FileExists(resolved));
}

void _ExecFilesMenu(QMenu* menu, const QPoint& globalPos) { CPopupMenu::Exec(menu, globalPos); }


}  // namespace

// ---- model -------------------------------------------------------------------------------

CSourceFilesDataModel::CSourceFilesDataModel(QAbstractItemView* view) : CTableModel(view), startupComplete(false) {
  setObjectName(QStringLiteral("SrcFilesDataModel"));
}

// The list holds plain pointers, so the records must be deleted here.
CSourceFilesDataModel::~CSourceFilesDataModel() { qDeleteAll(m_files); }

QModelIndex CSourceFilesDataModel::index(int row, int column, const QModelIndex& parent) const {
  // The table is flat: a valid parent is itself a row, and rows have no children.
  if (parent.isValid() || row < 0 || row >= m_files.size() || column < 0 || column >= SRCFILES_COL_COUNT)
    return QModelIndex();
  // The index carries the record's address, but LoadFiles, RefreshFiles and Clear delete records.
  // Look a record up by row, as the methods here do, rather than through the pointer of an older
  // index.
  return createIndex(row, column, m_files.at(row));
}

QModelIndex CSourceFilesDataModel::parent(const QModelIndex&) const { return QModelIndex(); }

int CSourceFilesDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_files.size(); }

int CSourceFilesDataModel::columnCount(const QModelIndex&) const { return SRCFILES_COL_COUNT; }

bool CSourceFilesDataModel::IsInstCountDoubtful(const CSourceFile& f) const {
  // A file without code rightly counts zero, and a count above zero needs no warning, so just a
  // zero for a file with code goes on to the tests below.
  if (!_HasCode(f) || f.InstCount() != 0) return false;
  if (!startupComplete) return true;
  INST_INFO info{};
  // After start-up the zero is believed once the store knows the instruction at the file's first
  // code address; a negative result means it does not yet.
  return Core::StoreLookup(&info, f.codeStart) < 0;
}

QVariant CSourceFilesDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_files.size()) return QVariant();
  const CSourceFile& f = *m_files.at(index.row());
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (c) {
        case SRCFILES_COL_FILE: return f.fileName;
        case SRCFILES_COL_STATUS:
          // Code decides first: a file with a code range is "compiled" even if noCode is set.
          // Without code, noCode separates "external" from "included".
          return _HasCode(f) ? QStringLiteral("compiled") : f.noCode ? QStringLiteral("external") : QStringLiteral("included");
        // A size of zero shows as an empty cell, while the sort and total roles below still give
        // the number 0.
        case SRCFILES_COL_SIZE: return f.codeSize ? STR_FormatUInt64(f.codeSize, true) : QString();
        case SRCFILES_COL_INSTS: return STR_FormatUInt64(f.InstCount(), true);
        case SRCFILES_COL_PATH: return f.path;
        default: return QVariant();
      }
    case Qt::EditRole: return c == SRCFILES_COL_PATH ? QVariant(f.path) : data(index, Qt::DisplayRole);
    case Qt::DecorationRole:
      // A missing file gets the exclamation icon even when it has code, since the test for
      // existence comes first.
      if (c == SRCFILES_COL_FILE)
        return GUI_GetIcon(!f.exists        ? QStringLiteral("document--exclamation.png")
                           : _HasCode(f)    ? QStringLiteral("document-binary.png")
                                            : QStringLiteral("document-empty.png"));
      if (c == SRCFILES_COL_INSTS && IsInstCountDoubtful(f)) return GUI_GetIcon(QStringLiteral("exclamation-small.png"));
      return QVariant();
    case Qt::ToolTipRole:
      if (c == SRCFILES_COL_PATH) return f.path;
      if (c == SRCFILES_COL_INSTS && IsInstCountDoubtful(f)) return QString::fromUtf8(MSG_Format(170, nullptr, 0));
      return QString();
    case ROLE_SORT_VALUE:
      // Raw numbers, because the formatted text would sort by character and put "90" after "1000".
      if (c == SRCFILES_COL_SIZE) return (qulonglong)f.codeSize;
      if (c == SRCFILES_COL_INSTS) return (qulonglong)f.InstCount();
      return QVariant();
    case ROLE_SORTABLE: return f.exists;
    case ROLE_TOTAL_VALUE:
      // Each file weighs 1.0, so adding up this column gives the number of files, while the next
      // two add up bytes and instructions.
      if (c == SRCFILES_COL_FILE) return 1.0;
      if (c == SRCFILES_COL_SIZE) return (double)f.codeSize;
      if (c == SRCFILES_COL_INSTS) return (double)f.InstCount();
      return QVariant();
    case ROLE_DECORATION_POS: return c == SRCFILES_COL_INSTS ? QVariant(1) : QVariant();
    case ROLE_TOTAL_ICON: return c == SRCFILES_COL_INSTS;
    case ROLE_TOOLTIP_TITLE_COLUMN: return 0;
    default: return CTableModel::data(index, role);
  }
}

// Handles an edit of the path column by running the alias command; other edits go to the base
// class.
bool CSourceFilesDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.column() != SRCFILES_COL_PATH || index.row() >= m_files.size())
    return CTableModel::setData(index, value, role);
  // The record keeps its path: the alias reaches it through the finder's
  // report of the located file.
  const QString current = m_files.at(index.row())->path;
  const QString text = value.toString();
  // Closing the editor with the text unchanged must not add an alias from a path to itself.
  if (text != current) CMD_Execute(CMD_PROJECT_ADD_FILE_ALIAS, {current, text});
  // False because nothing was stored in the model, so no dataChanged is sent from here either.
  return false;
}

QVariant CSourceFilesDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= SRCFILES_COL_COUNT)
    return CTableModel::headerData(section, orientation, role);
  // Indexed by section, so the order must follow SRCFILES_COLUMNS. The range test above keeps the
  // index inside the array.
  static const char* const headers[SRCFILES_COL_COUNT] = {"File", "Status", "Size", "#Insts", "Path"};
  switch (role) {
    case Qt::DisplayRole: return QString::fromLatin1(headers[section]);
    case ROLE_COLUMN_FLAGS:
      return section == SRCFILES_COL_SIZE || section == SRCFILES_COL_INSTS ? (CF_NUMERIC | CF_DEC) : CF_NAME;
    case ROLE_TOTAL_ICON: return section == SRCFILES_COL_INSTS;
    default: return CTableModel::headerData(section, orientation, role);
  }
}

Qt::ItemFlags CSourceFilesDataModel::flags(const QModelIndex& index) const {
  // OnItemActivated reads the editable flag to tell this column from those where activation opens
  // the file.
  if (index.isValid() && index.column() == SRCFILES_COL_PATH) return Qt::ItemIsEnabled | Qt::ItemIsEditable;
  return CTableModel::flags(index);
}

// Goes from file number to position to record. The reference holds until the records are next
// replaced or cleared, so callers should not keep it across a load or refresh.
const CSourceFile& CSourceFilesDataModel::GetFile(U32 fileNo) const {
  QHash<U32, int>::const_iterator it = m_fileIndex.constFind(fileNo);
  if (it == m_fileIndex.constEnd() || *it < 0 || *it >= m_files.size()) return _EmptyFile();
  return *m_files.at(*it);
}

// Expects an index of this model. An index from the view has to pass through MapToSource first, or
// a sorted or filtered view would yield another row's record.
const CSourceFile& CSourceFilesDataModel::GetFileAt(const QModelIndex& index) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_files.size()) return _EmptyFile();
  return *m_files.at(index.row());
}

QStringList CSourceFilesDataModel::GetFilePaths() const {
  QStringList paths;
  paths.reserve(m_files.size());
  for (const CSourceFile* f : m_files) paths.append(f->path);
  return paths;
}

// Returns a new record that the caller owns: the program's own path when that file exists or is
// marked noCode, otherwise the located copy if the finder has a usable one.
CSourceFile* CSourceFilesDataModel::_BuildRecord(const QString& path) {
  CSourceFile* rec = new CSourceFile(path);
  if (rec->exists || rec->noCode) return rec;
  CFileFinder* finder = CFileFinder::Instance();
  const QString resolved = finder ? finder->ResolvePath(path, true) : QString();
  // Without a finder the resolved path is empty, so the record stays in the list as a missing
  // file. An answer equal to the path adds nothing new.
  if (!_IsUsable(resolved) || resolved == path) return rec;
  CSourceFile* found = new CSourceFile(resolved);
  // The located copy stands for the program's file: it keeps the program's
  // number and code figures when its own path is not known to the program.
  if (found->fileNo != rec->fileNo) {
    found->fileNo = rec->fileNo;
    found->codeStart = rec->codeStart;
    found->codeEnd = rec->codeEnd;
    found->codeSize = rec->codeSize;
    found->noCode = rec->noCode;
  }
  // Deleted last, since the lines above still copy from it.
  delete rec;
  return found;
}

// Must run after every change to the positions in m_files. When records share a file number the
// first one keeps it; the contains test is needed because a plain insert would let the last one
// win.
void CSourceFilesDataModel::_RebuildIndex() {
  m_fileIndex.clear();
  m_fileIndex.reserve(m_files.size());
  for (int i = 0; i < m_files.size(); ++i)
    if (!m_fileIndex.contains(m_files.at(i)->fileNo)) m_fileIndex.insert(m_files.at(i)->fileNo, i);
}

void CSourceFilesDataModel::LoadFiles() {
  // The reset opens before the old records are deleted and closes once the index is built, so the
  // whole replacement is one change.
  BeginResetModel();
  const QStringList paths = ELF_GetFilePaths();
  qDeleteAll(m_files);
  m_files.clear();
  m_fileIndex.clear();
  // Keyed by the normalised path as written: two paths that differ in letter
  // case are two files on this system.
  QHash<QString, CSourceFile*> byPath;
  for (const QString& path : paths) {
    // These endings mark names that stand for no file on disk, so they get no row.
    if (path.isEmpty() || path.endsWith(QLatin1String("<built-in>")) || path.endsWith(QLatin1String("<stdin>")))
      continue;
    CSourceFile* rec = _BuildRecord(path);
    // The key comes from the record's path, not the program's, so two program paths located at the
    // same file fall together into one row.
    const QString key = VxFile::NormalizePath(rec->path);
    QHash<QString, CSourceFile*>::iterator it = byPath.find(key);
    if (it == byPath.end()) {
      // Of two records for one file the one with more code stays, whichever comes first: with
      // sizes 0 and 120 the 120 is kept. On a tie the earlier record stays.
      byPath.insert(key, rec);
    } else if (rec->codeSize > (*it)->codeSize) {
      delete *it;
      *it = rec;
    } else {
      delete rec;
    }
  }
  // Ownership passes from the hash to the list here. The hash gives no fixed order, so row
  // positions mean nothing beyond this load and the index can be built only now.
  m_files = byPath.values();
  _RebuildIndex();
  EndResetModel();
}

// Works on the existing rows: a located file replaces its record in the same position, and no row
// is added, merged or removed.
void CSourceFilesDataModel::RefreshFiles() {
  BeginResetModel();
  CFileFinder* finder = CFileFinder::Instance();
  for (int i = 0; i < m_files.size(); ++i) {
    // A reference to the list's slot, so that assigning rec below replaces the entry itself.
    CSourceFile*& rec = m_files[i];
    // Without a finder the search is skipped for each row, but the recount below still runs.
    if (rec->exists || !finder) continue;
    const QString resolved = finder->ResolvePath(rec->path, true);
    if (!_IsUsable(resolved)) continue;
    CSourceFile* found = new CSourceFile(resolved);
    // The located path may be unknown to the program, so the row keeps its number; the size
    // recount and the rebuilt index below both go by it.
    if (found->fileNo != rec->fileNo) found->fileNo = rec->fileNo;
    delete rec;
    rec = found;
    emit dataChanged(index(i, 0), index(i, SRCFILES_COL_COUNT - 1));
  }
  for (CSourceFile* rec : m_files) {
    rec->ForgetInstCount();
    rec->codeSize = ELF_GetFileCodeSize(rec->fileNo);
  }
  _RebuildIndex();
  EndResetModel();
}

// Compares paths exactly, including letter case, and goes on after a match. Just the path text
// changes; positions stay, so the file number index remains right.
void CSourceFilesDataModel::ReplaceFilePath(const QString& oldPath, const QString& newPath) {
  for (int i = 0; i < m_files.size(); ++i) {
    if (m_files.at(i)->path != oldPath) continue;
    m_files[i]->path = newPath;
    emit dataChanged(index(i, 0), index(i, SRCFILES_COL_COUNT - 1));
  }
}

void CSourceFilesDataModel::Clear() {
  BeginResetModel();
  qDeleteAll(m_files);
  m_files.clear();
  m_fileIndex.clear();
  EndResetModel();
}

// ---- window ------------------------------------------------------------------------------

void (*CSourceFilesWindow::RunMenuHook)(QMenu* menu, const QPoint& globalPos) = _ExecFilesMenu;

CSourceFilesWindow::CSourceFilesWindow(QWidget* parent)
    : CModelViewWindow(parent, QStringLiteral("Source Files")), m_view(nullptr), m_model(nullptr) {
  // Registered first, so a call to Instance() made while the window is being built finds this one
  // instead of making another.
  _filesInstance = this;
  // The form's fixed width of 220 pixels would keep the dock from following
  // its tab group and the saved layout; the window takes its dock's size.
  resize(220, 245);
  setWindowIcon(GUI_GetIcon(QStringLiteral("document-attribute-c.png")));

  actionSrcFilesOpen = new QAction(this);
  actionSrcFilesOpen->setObjectName(QStringLiteral("actionSrcFilesOpen"));
  actionSrcFilesOpen->setText(QStringLiteral("&Show Source"));
  actionSrcFilesOpen->setIconText(QStringLiteral("Open File"));
  actionSrcFilesOpen->setToolTip(QStringLiteral("Show In Source Viewer"));
  actionSrcFilesOpen->setShortcut(QKeySequence(QStringLiteral("Return")));
  // The Return key fires while the focus is in this window or a child, leaving it free for other
  // windows. Qt needs the addAction call below for this context to work.
  actionSrcFilesOpen->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actionSrcFilesOpen->setIcon(GUI_GetIcon(QStringLiteral("document-attribute-c.png")));
  CMD_BindActions(this);

  m_view = new CTreeView(this, true);
  m_view->setRootIsDecorated(false);
  // The list kept for the program before the window was made becomes the
  // window's: the records, the located paths and the start-up state it
  // holds are those a window made at start would hold.
  if (_keptFiles) {
    m_model = _keptFiles;
    _keptFiles = nullptr;
    // Moves ownership from the application to the view, so the model now goes away with the
    // window.
    m_model->setParent(m_view);
    m_model->view = m_view;
    m_model->treeView = m_view;
  } else {
    m_model = new CSourceFilesDataModel(m_view);
  }
  SetView(m_view, true);
  SetDataModel(m_model);
  // Widths that fit the usual names, counts and paths before any program.
  static const int widths[SRCFILES_COL_COUNT] = {120, 60, 60, 50, 300};
  for (int c = 0; c < SRCFILES_COL_COUNT; ++c) m_view->header()->resizeSection(c, widths[c]);
  setContextMenuPolicy(Qt::CustomContextMenu);
  addAction(actionSrcFilesOpen);
  SetFlag((WINDOW_FLAGS)WF_CLEAR_ON_HIDE, false);
  SetFlag((WINDOW_FLAGS)WF_CLEAR_ON_DISCONNECT, false);
  Connect(actionSrcFilesOpen, SIGNAL(triggered()), this, SLOT(OnActionOpenTriggered()));
  connect(m_view, &QAbstractItemView::clicked, this, &CSourceFilesWindow::OnItemClicked);
  connect(m_view, &QAbstractItemView::activated, this, &CSourceFilesWindow::OnItemActivated);
  if (m_model->rowCount() == 0) m_model->Clear();
  // A window made after the start-up completed (when first shown) missed
  // the event: the start-up state stands in the application's variables.
  const CDevice* d = CDevice::Instance();
  // The connection is tested too, because a disconnect sets startupComplete back to false in a
  // window that receives the event.
  if (APPVAR_Get(VAR_STARTUP_COMPLETE) && d && d->IsConnected()) m_model->startupComplete = true;
  emit ContentChanged();
}

CSourceFilesWindow::~CSourceFilesWindow() {
  // Cleared only if it still points here. Afterwards Files() builds a new kept list, since the old
  // one went with the window.
  if (_filesInstance == this) _filesInstance = nullptr;
}

void (*CSourceFilesWindow::MakeHook)() = nullptr;

CSourceFilesWindow* CSourceFilesWindow::Instance(QWidget* parent) {
  if (!_filesInstance && MakeHook) MakeHook();  // the owner makes it in its place
  // The constructor stores the new window in _filesInstance, so the result of new is not needed.
  // This also covers a hook that made no window.
  if (!_filesInstance) new CSourceFilesWindow(parent);
  return _filesInstance;
}

CSourceFilesDataModel* CSourceFilesWindow::Files() {
  if (_filesInstance) return _filesInstance->m_model;
  if (!_keptFiles) {
    _keptFiles = new CSourceFilesDataModel(nullptr);
    // The application owns the list until a window takes it, so it is freed at exit if none does.
    _keptFiles->setParent(qApp);
    _keptFilesStale = true;
  }
  // Built again for another program: after the main window's news of an
  // opened program, or when another program was loaded (by a caller that
  // sends no news).
  const U64 stamp = ELFAPI_GetLoadStamp();
  if (_keptFilesStale || stamp != _keptFilesStamp) {
    // Both marks are set before loading, so a call to Files() made during the load returns this
    // list instead of starting a second load.
    _keptFilesStale = false;
    _keptFilesStamp = stamp;
    _keptFiles->LoadFiles();
  }
  return _keptFiles;
}

// Just marks the list; the cost of building falls on the next Files() call, if one comes.
void CSourceFilesWindow::ProgramFileOpened() { _keptFilesStale = true; }

// Asks the window rather than Files(), because the window first carries out a pending
// initialisation and Files() would return its model unfilled.
QStringList CSourceFilesWindow::FilePaths() {
  return _filesInstance ? _filesInstance->GetFilePaths() : Files()->GetFilePaths();
}

// Never builds or reloads, so the kept list may still be that of the program loaded before.
CSourceFilesDataModel* CSourceFilesWindow::ExistingFiles() {
  return _filesInstance ? _filesInstance->m_model : _keptFiles;
}

CSourceFilesWindow* CSourceFilesWindow::Existing() { return _filesInstance; }

// A hidden window fills when first shown; who asks for its files (find in
// files, the quick find) gets the program's list now.
QStringList CSourceFilesWindow::GetFilePaths() const {
  if (pendingInit) const_cast<CSourceFilesWindow*>(this)->ProcessPendingInit();
  return m_model->GetFilePaths();
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("No source files"); }

void CSourceFilesWindow::Init() {
  QElapsedTimer timer;
  timer.start();
  m_model->LoadFiles();
  const qint64 ns = timer.nsecsElapsed();
  // Whole milliseconds and three decimals from integer arithmetic: 12345678 ns gives 12 and 345,
  // printed as 12.345 ms.
  qDebug().noquote() << "Source files window initialized in"
                     << QString::asprintf("%lld.%03lld ms", ns / 1000000, (ns / 1000) % 1000);
  emit ContentChanged();
}

void CSourceFilesWindow::Update() { m_model->RefreshFiles(); }

bool CSourceFilesWindow::IsFlat() { return true; }

void CSourceFilesWindow::OnProgramFileOpened(QString path) {
  if (path == m_programFile) {
    // The same program again: the view state has to be saved before Init replaces the rows, and is
    // restored onto the new ones.
    BackupState();
    Init();
    RestoreState(VSE_ALL);
  } else {
    // Another program's view state does not fit the new list. On the first program there is no
    // earlier one, so the backup is left alone.
    if (!m_programFile.isEmpty()) ClearStateBackup();
    Init();
  }
  // Stored last, as the tests above need the previous path.
  m_programFile = path;
}

void CSourceFilesWindow::OnInstCacheUpdated() { m_model->RefreshFiles(); }

void CSourceFilesWindow::OnStartupComplete(U64 addr) {
  CModelViewWindow::OnStartupComplete(addr);
  m_model->startupComplete = true;
  // Of the columns, just the instruction count's icon and tooltip depend on startupComplete. With
  // no rows the last row would be -1, hence the test.
  if (m_model->rowCount() > 0)
    emit m_model->dataChanged(m_model->index(0, SRCFILES_COL_INSTS),
                              m_model->index(m_model->rowCount() - 1, SRCFILES_COL_INSTS));
}

void CSourceFilesWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  CModelViewWindow::OnDeviceResetDone(pc, mode);
  // Zero counts are doubtful again until the next OnStartupComplete.
  m_model->startupComplete = false;
}

void CSourceFilesWindow::OnDeviceDisconnectDone() {
  CModelViewWindow::OnDeviceDisconnectDone();
  m_model->startupComplete = false;
}

void CSourceFilesWindow::UpdateActions() {
  const CSourceFile& f = m_model->GetFileAt(MapToSource(m_view->currentIndex()));
  const I32 open = CMD_GetActionId(actionSrcFilesOpen);
  // Cleared first, so arguments of the previously current row cannot remain on a command that gets
  // none for this one.
  CMD_ClearInvocation(open);
  CMD_ClearInvocation(CMD_FILE_LOCATE);
  CMD_ClearInvocation(CMD_FILE_SELECT_IN_EXPLORER);
  // Opening and showing need a file that exists; locating gets the path in either case. The
  // context menu relies on this difference.
  if (f.exists) {
    CMD_SetArgsFromVariants(CMD_FILE_SELECT_IN_EXPLORER, {f.path});
    CMD_SetArgsFromVariants(open, {f.path});
  }
  CMD_SetArgsFromVariants(CMD_FILE_LOCATE, {f.path});
  CModelViewWindow::UpdateActions();
}

void CSourceFilesWindow::OnItemClicked(const QModelIndex&) { UpdateActions(); }

void CSourceFilesWindow::OnItemActivated(const QModelIndex& index) {
  // Activating a path cell is meant for editing, so it must not open the file as well.
  if (!index.isValid() || (index.flags() & Qt::ItemIsEditable)) return;
  OnActionOpenTriggered();
}

void CSourceFilesWindow::OnActionOpenTriggered() {
  const QModelIndex current = m_view->currentIndex();
  if (!current.isValid()) return;
  const CSourceFile& f = m_model->GetFileAt(MapToSource(current));
  CMD_Execute(CMD_FILE_OPEN, {STR_QuoteString(f.path)});
}

void CSourceFilesWindow::OnContextMenuRequested(QPoint point) {
  // Must come before the menu is built, which chooses its entries by the arguments set there.
  UpdateActions();
  QMenu* menu = new QMenu(this);
  // The open command has arguments just when the file exists; a missing file is offered the locate
  // command instead.
  if (CMD_HasArgs(CMD_GetActionId(actionSrcFilesOpen))) {
    menu->addAction(actionSrcFilesOpen);
    if (QAction* a = CMD_GetAction(CMD_FILE_SELECT_IN_EXPLORER)) menu->addAction(a);
  } else if (QAction* a = CMD_GetAction(CMD_FILE_LOCATE)) {
    menu->addAction(a);
  }
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) RunMenuHook(menu, m_view->viewport()->mapToGlobal(point));
  // The menu is deleted as soon as the hook returns, so a replacement hook must finish with it
  // before returning.
  delete menu;
}
