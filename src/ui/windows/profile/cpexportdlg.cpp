// cpexportdlg.cpp: the code profile export dialog: its form
// (cpexportdlg.ui), the two-level item tree with check marks, the options
// word, the item list and the file name checks.
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeView>

#include "foundation/app/appenv.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/profile/cpexport.h"
#include "ui_cpexportdlg.h"

// ---- the export model ----

CCodeProfileExportDataModel::CCodeProfileExportDataModel(QAbstractItemView* view) : CCodeProfileDataModel(view) {}
CCodeProfileExportDataModel::~CCodeProfileExportDataModel() = default;

// Turns a view index into its item through the index's internal pointer. An invalid index or a
// null pointer gives the shared Null item, so callers always get a usable reference and need no
// null test.
static const CCodeProfileItem& _CpeItem(const QModelIndex& index) {
  const CCodeProfileItem* p = index.isValid() ? static_cast<const CCodeProfileItem*>(index.internalPointer()) : nullptr;
  return p ? *p : CCodeProfileItem::Null();
}

// Cuts the tree off after two levels: an index that has a valid parent is already on the second
// level and reports no rows. A top-level row has an invalid parent and gets the base model's
// count.
int CCodeProfileExportDataModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.parent().isValid()) return 0;
  return CCodeProfileDataModel::rowCount(parent);
}

Qt::ItemFlags CCodeProfileExportDataModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = CTableModel::flags(index);
  // The check box is offered in column 0 alone, which must agree with data(), where the other
  // columns return no check state.
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Looks at the stored states of the direct children only. An item without children gives true, so
// a caller has to deal with leaves first.
bool CCodeProfileExportDataModel::AreAllChildrenChecked(const CCodeProfileItem& item) const {
  for (const CCodeProfileItem& c : item.children)
    if (checkStates.value(c.GetId(), 0) != 2) return false;
  return true;
}

bool CCodeProfileExportDataModel::IsNoChildChecked(const CCodeProfileItem& item) const {
  for (const CCodeProfileItem& c : item.children)
    if (checkStates.value(c.GetId(), 0) != 0) return false;
  return true;
}

// An item's own non-zero state wins; otherwise the state is derived from its direct children.
// Children with states 2, 2, 2 give 2 (checked), 2, 2, 0 give 1 (partly checked) and 0, 0, 0 give
// 0.
int CCodeProfileExportDataModel::GetItemCheckState(const CCodeProfileItem& item) const {
  const int own = checkStates.value(item.GetId(), 0);
  if (own != 0) return own;
  // This test must come before AreAllChildrenChecked, which is true for an empty list and would
  // show each unmarked leaf as checked.
  if (item.children.empty()) return 0;
  if (AreAllChildrenChecked(item)) return 2;
  return IsNoChildChecked(item) ? 0 : 1;
}

// Stores the state under the item's id and passes it down through item.children, so it also
// reaches levels that rowCount() keeps out of the view. Items of kind CP_ITEM_NONE get no entry,
// nor do no-function and no-line items that fail their content test.
void CCodeProfileExportDataModel::SetItemCheckState(const CCodeProfileItem& item, int state) {
  if (item.kind == CP_ITEM_NONE) return;
  if ((item.kind == CP_ITEM_NO_FUNCTION || item.kind == CP_ITEM_NO_LINE) && !item.HasContent()) return;
  checkStates.insert(item.GetId(), state);
  for (const CCodeProfileItem& c : item.children) {
    if (c.kind == CP_ITEM_NONE) continue;
    if ((c.kind == CP_ITEM_NO_FUNCTION || c.kind == CP_ITEM_NO_LINE) && !c.FirstChildIsContent()) continue;
    SetItemCheckState(c, state);
  }
}

// Works on the rows of the view, and an invalid index stands for the whole tree: no item is marked
// for it, but each top-level row and the rows below are. SelectAll relies on this.
void CCodeProfileExportDataModel::SetIndexCheckState(const QModelIndex& index, int state) {
  if (index.isValid()) SetItemCheckState(_CpeItem(index), state);
  const int rows = rowCount(index);
  for (int r = 0; r < rows; r++) SetIndexCheckState(this->index(r, 0, index), state);
}

QVariant CCodeProfileExportDataModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::CheckStateRole) {
    if (index.column() != 0) return QVariant();
    // The values 0, 1 and 2 are those of Qt::Unchecked, Qt::PartiallyChecked and Qt::Checked, so
    // the state goes to the delegate without a conversion table.
    return (uint)GetItemCheckState(_CpeItem(index));
  }
  return CCodeProfileDataModel::data(index, role);
}

bool CCodeProfileExportDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole) return CCodeProfileDataModel::setData(index, value, role);
  if (!(flags(index) & Qt::ItemIsUserCheckable)) return true;
  // The new state comes from the current one, not from the value passed in: 2 becomes 0, while 0
  // and the partly checked 1 both become 2.
  const int state = GetItemCheckState(_CpeItem(index)) == 2 ? 0 : 2;
  SetIndexCheckState(index, state);
  emit dataChanged(QModelIndex(), QModelIndex());
  // One click can change the marks of other rows too, since the state passes down to children and
  // parents derive theirs from them. So the change is announced for the top-level rows as a whole,
  // not just for the clicked index.
  if (rowCount() > 0) emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, columnCount() - 1));
  return true;
}

// ---- the dialog ----

CCodeProfileExportDialog::CCodeProfileExportDialog(QWidget* parent, Qt::WindowFlags flags)
    : CDialog(parent, flags), model(nullptr) {
  // Has to run first: it sets the widget pointers, and the model constructor below already needs
  // treeView.
  BuildForm();
  GUI_InitDialog(this);
  model = new CCodeProfileExportDataModel(treeView);
  model->setParent(this);
  model->lazyChildren = false;
  model->modelFlags |= CP_FLAG_GROUP_BY_FILES;
  // The export counts what the window shows: its filters come along.
  if (CCodeProfileDataModel* w = CCodeProfileDataModel::WindowModel()) {
    model->loadFilters = w->loadFilters;
    model->coverageFilters = w->coverageFilters;
  }
  treeView->setItemDelegate(new QItemDelegate(treeView));
  treeView->setModel(model);
  // Leaves column 0, which holds the name and the check mark, as the one to show.
  for (int c = 1; c <= 5; c++) treeView->setColumnHidden(c, true);
  if (treeView->isVisible()) model->Rebuild(true, false);
  validateTimer.setInterval(500);
  // Single shot, because ValidateInput starts the timer again at its end; a new check is thus due
  // 500 ms after the last one finished.
  validateTimer.setSingleShot(true);
  connect(&validateTimer, &QTimer::timeout, this, &CCodeProfileExportDialog::ValidateInput);
  coverageTable.titles[0] = profileTable.titles[0] = QStringLiteral("Module/Function");
  coverageTable.titles[1] = QStringLiteral("Source Lines");
  coverageTable.titles[2] = QStringLiteral("Instructions");
  profileTable.titles[1] = QStringLiteral("Run Count");
  profileTable.titles[2] = QStringLiteral("Fetch Count");
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CCodeProfileExportDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CCodeProfileExportDialog::reject);
  connect(radioButtonApplication, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnExportScopeChanged);
  connect(radioButtonSelectedFuncs, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnExportScopeChanged);
  connect(radioButtonFormatText, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnOutputFormatChanged);
  connect(radioButtonFormatCSV, &QRadioButton::toggled, this, &CCodeProfileExportDialog::OnOutputFormatChanged);
  connect(buttonSelectFile, &QToolButton::clicked, this, &CCodeProfileExportDialog::OnButtonSelectFileClicked);
  connect(checkBoxExportFilePaths, &QCheckBox::stateChanged, this, &CCodeProfileExportDialog::OnCheckboxPathsToggled);
  connect(treeView, &QTreeView::collapsed, this, &CCodeProfileExportDialog::OnItemCollapsedOrExpanded);
  connect(treeView, &QTreeView::expanded, this, &CCodeProfileExportDialog::OnItemCollapsedOrExpanded);
  // The slots were connected after the form was set up, so the initial radio button states have
  // not reached them. Calling both by hand brings the tree frame and the CSV group in line with
  // those states. The model must exist by now, as the scope slot resets it.
  OnExportScopeChanged();
  OnOutputFormatChanged();
  // The width is that of 60 zeros in the GUI font. A height of 0 is raised by Qt to the minimum
  // the dialog allows.
  resize(60 * GUI_GetTextWidth(0, QStringLiteral("0")), 0);
}

CCodeProfileExportDialog::~CCodeProfileExportDialog() {
  // The view goes first: it must not paint a model that is gone.
  treeView->setModel(nullptr);
  // The model is also a QObject child of the dialog. Deleting it here takes it off the parent's
  // child list, so the base destructor does not delete it a second time.
  delete model;
}

// The Ui object is a local and ends with this method, but the widgets it creates belong to the
// dialog. Their pointers are therefore copied into members; a widget added to the form needs its
// own line here before other methods can use it.
void CCodeProfileExportDialog::BuildForm() {
  Ui::CodeProfileExportDialog f;
  f.setupUi(this);
  groupBoxScope = f.groupBoxScope;
  radioButtonApplication = f.radioButtonApplication;
  radioButtonSelectedFuncs = f.radioButtonSelectedFuncs;
  frameTreeView = f.frameTreeView;
  treeView = f.treeView;
  frameFormat = f.frameFormat;
  groupBoxOutputFormat = f.groupBoxOutputFormat;
  radioButtonFormatText = f.radioButtonFormatText;
  radioButtonFormatCSV = f.radioButtonFormatCSV;
  groupBoxCSVOptions = f.groupBoxCSVOptions;
  radioButtonCSVFuncs = f.radioButtonCSVFuncs;
  radioButtonCSVLines = f.radioButtonCSVLines;
  radioButtonCSVInsts = f.radioButtonCSVInsts;
  frame = f.frame;
  groupBoxOptions = f.groupBoxOptions;
  checkBoxExportFilePaths = f.checkBoxExportFilePaths;
  groupBoxFile = f.groupBoxFile;
  frameFile = f.frameFile;
  editBoxFile = f.editBoxFile;
  buttonSelectFile = f.buttonSelectFile;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the icons and the file
  // name edit's frameless look.
  setWindowIcon(GUI_GetIcon(QStringLiteral("document--pencil.png")));
  GUI_SetFrameless(editBoxFile);
  buttonSelectFile->setIcon(GUI_GetIcon(QStringLiteral("folder-horizontal-open.png")));
}

U32 CCodeProfileExportDialog::GetOptions() const {
  U32 o = radioButtonSelectedFuncs->isChecked() ? (CP_EXPORT_SELECTED | CP_EXPORT_FUNCTIONS)
                                                : (CP_EXPORT_APPLICATION | CP_EXPORT_FUNCTIONS);
  // Functions level (0x04) is already in the word, and the additions turn that bit into another
  // one: 4 + 4 = 8 is CP_EXPORT_LINES, 4 + 12 = 16 is CP_EXPORT_INSTRUCTIONS. This works only
  // while 0x04 is set and 0x08 and 0x10 are clear, so the other flags must be OR-ed in without
  // touching these bits.
  if (!radioButtonCSVFuncs->isChecked()) {
    if (radioButtonCSVLines->isChecked())
      o += 4;
    else if (radioButtonCSVInsts->isChecked())
      o += 12;
  }
  if (!radioButtonFormatText->isChecked()) o |= CP_EXPORT_CSV;
  if (checkBoxExportFilePaths->isChecked()) o |= CP_EXPORT_FILE_PATHS;
  return o;
}

QString CCodeProfileExportDialog::GetOutputFileName() const {
  return VxFile::CleanPath(CFileFinder::ExpandMacros(editBoxFile->text()));
}

// Gives the shortest list that describes the marks: a fully checked root yields its own name
// alone, otherwise the search starts at its children with depth 1.
QStringList CCodeProfileExportDialog::GetSelectedItems() const {
  QStringList list;
  const CCodeProfileItem work = model->root;
  if (model->GetItemCheckState(work) == 2) return {work.GetFilterName()};
  for (const CCodeProfileItem& c : work.children) CollectCheckedItems(c, 1, list);
  return list;
}

void CCodeProfileExportDialog::CollectCheckedItems(const CCodeProfileItem& item, int depth, QStringList& list) const {
  if (depth > 10) return;
  // A checked item stands for everything below it, so its children are not listed as well.
  // Unchecked and partly checked items add no name themselves, but their children are searched.
  if (model->GetItemCheckState(item) == 2) {
    list.append(item.GetFilterName());
    return;
  }
  for (const CCodeProfileItem& c : item.children) CollectCheckedItems(c, depth + 1, list);
}

static bool _CpeIsFileKind(U32 kind) {
  return kind == CP_ITEM_FILE || kind == CP_ITEM_UNACCOUNTED || kind == CP_ITEM_NO_SOURCE;
}

// Checks the items named in the list, the counterpart of GetSelectedItems. A name matches as the
// full display text, as the tail of the filter name or, for file kinds, as the file name without
// its path. A match marks the whole subtree, so the descent ends there.
void CCodeProfileExportDialog::MarkItems(const QStringList& items, const CCodeProfileItem& item, int depth) {
  if (depth > 10) return;
  bool match = items.contains(item.GetDisplayText());
  if (!match) {
    const QString filter = item.GetFilterName();
    for (const QString& e : items) {
      if (e.isEmpty() || !filter.endsWith(e)) continue;
      const QString rest = filter.left(filter.size() - e.size());
      // The tail must start at a scope boundary. With the filter name "a::b::Run", the entry "Run"
      // leaves "a::b::" and matches; with "a::PreRun" it leaves "a::Pre" and does not.
      if (rest.isEmpty() || rest.endsWith(QLatin1String("::"))) {
        match = true;
        break;
      }
    }
  }
  if (!match && _CpeIsFileKind(item.kind)) match = items.contains(VxFile::GetFileName(item.GetDisplayText()));
  if (match) {
    model->SetItemCheckState(item, 2);
    return;
  }
  for (const CCodeProfileItem& c : item.children) MarkItems(items, c, depth + 1);
}

QString CCodeProfileExportDialog::GetDefaultFileName() const {
  // A null TodayHook means the current date. The extension follows the chosen format, so the name
  // depends on the radio buttons at the time of the call.
  return QStringLiteral("Zelta_CP_") + STR_FormatDateYYMMDD(TodayHook ? TodayHook() : QDate::currentDate()) +
         QLatin1Char('.') + ((GetOptions() & CP_EXPORT_CSV) ? QStringLiteral("csv") : QStringLiteral("txt"));
}

void CCodeProfileExportDialog::FitNameColumn() {
  int width = -1;
  const QFontMetrics fm(treeView->font());
  // indexBelow() steps through the rows as laid out, so children of collapsed rows do not count.
  // The fit thus has to be repeated whenever rows are expanded or collapsed. Each text gets room
  // for four more digits and 50 pixels.
  for (QModelIndex i = model->index(0, 0); i.isValid(); i = treeView->indexBelow(i))
    width = std::max(width, fm.horizontalAdvance(i.data().toString() + QStringLiteral("0000")) + 50);
  treeView->setColumnWidth(0, width);
}

void CCodeProfileExportDialog::ShowContextMenu() {
  // widgetAt() returns null when no widget of this application is under the cursor; the dialog is
  // the menu's parent then.
  QWidget* under = QApplication::widgetAt(QCursor::pos());
  QMenu* menu = new CPopupMenu(under ? under : this);
  menu->addAction(tr("&Select All"), this, &CCodeProfileExportDialog::SelectAll);
  menu->addAction(tr("&Unselect All"), this, &CCodeProfileExportDialog::UnselectAll);
  if (GetOptions() & CP_EXPORT_SELECTED) {
    menu->addSeparator();
    menu->addAction(tr("E&xpand All"), this, &CCodeProfileExportDialog::ExpandAll);
    menu->addAction(tr("C&ollapse All"), this, &CCodeProfileExportDialog::CollapseAll);
  }
  CPopupMenu::Exec(menu, QCursor::pos());
  delete menu;
}

// ---- slots ----

void CCodeProfileExportDialog::accept() {
  const QString path = GetOutputFileName();
  // Any answer but 1 returns before the base accept(), which leaves the dialog open with its input
  // intact. Nothing is written here; accepting only closes the dialog.
  if (VxFile::FileExists(path) && CMessageBox::ConfirmOverwrite(VxFile::GetFileName(path)) != 1) return;
  CDialog::accept();
}

void CCodeProfileExportDialog::ExpandAll() {
  treeView->expandAll();
  // expandAll() does not emit expanded() for the rows, so OnItemCollapsedOrExpanded does not run
  // and the column is fitted here. The same goes for collapseAll() below.
  FitNameColumn();
}

void CCodeProfileExportDialog::CollapseAll() {
  treeView->collapseAll();
  FitNameColumn();
}

void CCodeProfileExportDialog::SelectAll() {
  model->SetIndexCheckState(QModelIndex(), 2);
  model->EmitDataChanged(QModelIndex(), QModelIndex());
}

void CCodeProfileExportDialog::UnselectAll() {
  // A missing entry reads as 0, so emptying the table unchecks every item without a walk through
  // the tree.
  model->checkStates.clear();
  model->EmitDataChanged(QModelIndex(), QModelIndex());
}

void CCodeProfileExportDialog::OnExportScopeChanged() {
  frameTreeView->setVisible(!radioButtonApplication->isChecked());
  // Asking for height 0 lets the dialog shrink to its minimum once the tree is hidden. The short
  // event run after it lets the layout take effect, with user input held back so that no click
  // arrives halfway through.
  resize(width(), 0);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  model->BeginResetModel();
  model->EndResetModel();
  // Sorts again after the reset, in the direction the header shows, so a direction picked by the
  // user is kept.
  treeView->sortByColumn(0, treeView->header()->sortIndicatorOrder());
}

void CCodeProfileExportDialog::OnOutputFormatChanged() {
  QString name = GetOutputFileName();
  // An empty name stays empty; otherwise the edit would end up with a bare extension. With a name
  // such as "report.txt", a switch to CSV gives "report.csv".
  if (!name.isEmpty()) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    name += radioButtonFormatText->isChecked() ? QStringLiteral(".txt") : QStringLiteral(".csv");
    editBoxFile->setText(name);
  }
  groupBoxCSVOptions->setEnabled(radioButtonFormatCSV->isChecked());
}

void CCodeProfileExportDialog::OnButtonSelectFileClicked() {
  const bool csv = radioButtonFormatCSV->isChecked();
  const QString filter = (csv ? VxFile::GetCsvFileFilter() : QStringLiteral("Text Files (*.txt)")) +
                         QStringLiteral(";;") + VxFile::GetAllFilesFilter();
  const QString path = GUI_GetSaveFileName(GUI_GetMainWindow(), GUI_GetMainWindow(), tr("Export Code Profile Data"),
                                           GetOutputFileName(), filter, true);
  activateWindow();
  // A null path means that the file dialog was cancelled, and the name in the edit is kept.
  if (!path.isNull()) editBoxFile->setText(path);
}

void CCodeProfileExportDialog::OnCheckboxPathsToggled() {
  const bool on = checkBoxExportFilePaths->isChecked();
  if (on)
    model->modelFlags |= CP_FLAG_FULL_PATHS;
  else
    model->modelFlags &= ~(U32)CP_FLAG_FULL_PATHS;
  // The model flag alone does not reach the items already in the tree, which carry their own
  // fullPath, so the top-level ones are updated in place. Their check marks stay, as no entry of
  // checkStates is touched.
  for (CCodeProfileItem& c : model->root.children) {
    c.fullPath = on;
    if (c.kind == CP_ITEM_FILE) c.name.clear();
  }
  model->EmitDataChanged(QModelIndex(), QModelIndex());
}

void CCodeProfileExportDialog::OnContextMenuRequested() { ShowContextMenu(); }

void CCodeProfileExportDialog::OnItemCollapsedOrExpanded(const QModelIndex&) { FitNameColumn(); }

// Enables OK from the current form state and then schedules itself again. Whole-application scope
// needs only an acceptable name; selected scope also needs at least one mark. An empty name passes
// without the path check.
void CCodeProfileExportDialog::ValidateInput() {
  const QString name = GetOutputFileName();
  const bool ok = name.isEmpty() || VxFile::IsValidFilePath(name);
  const U32 o = GetOptions();
  bool enable = false;
  if (o & CP_EXPORT_APPLICATION) {
    enable = ok;
  } else if (o & CP_EXPORT_SELECTED) {
    bool any = false;
    // The values have to be examined, not just the size of the table: unchecking an item stores a
    // 0 and leaves its entry there.
    for (int s : model->checkStates)
      if (s == 1 || s == 2) {
        any = true;
        break;
      }
    enable = ok && any;
  }
  buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enable);
  // Keeps the check running while the dialog is shown, so edits of the name and changes of the
  // marks take effect on the OK button within about half a second. hideEvent ends the cycle.
  validateTimer.start();
}

void CCodeProfileExportDialog::contextMenuEvent(QContextMenuEvent* event) {
  // The event's position is taken in screen coordinates, so the frame's rectangle is mapped to
  // them too. Clicks outside the visible tree frame open no menu.
  const QRect r(frameTreeView->mapToGlobal(QPoint(0, 0)), frameTreeView->size());
  if (frameTreeView->isVisible() && r.contains(event->globalPos())) ShowContextMenu();
}

void CCodeProfileExportDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  const QString inDir = APP_GetDefaultDir(QString()) + QLatin1Char('/') + GetDefaultFileName();
  // Each showing sets the name afresh: the default directory with the default name or, if that is
  // no valid path, the name alone.
  editBoxFile->setText(VxFile::IsValidFilePath(inDir) ? inDir : GetDefaultFileName());
  // The order matters from here: the rows must be built before they can be sorted, and
  // FitNameColumn measures the rows it finds. ValidateInput comes last, as it reads the file name
  // set above and starts the timer.
  model->Rebuild(true, true);
  treeView->sortByColumn(0, Qt::AscendingOrder);
  FitNameColumn();
  if (QWidget* main = GUI_GetMainWindow()) GUI_CenterOnWidget(this, main);
  ValidateInput();
}

void CCodeProfileExportDialog::hideEvent(QHideEvent* event) {
  // Without this the timer would go on restarting itself through ValidateInput behind a hidden
  // dialog. The next showEvent starts it again.
  validateTimer.stop();
  CDialog::hideEvent(event);
}
