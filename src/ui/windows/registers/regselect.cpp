// regselect.cpp: the register selection dialog of debug snapshots.
#include "ui/windows/registers/regselect.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <functional>

#include "commands/cmdtable.h"
#include "ui/framework/filterheaderview.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regwindow.h"

// Lets the user tick registers for a debug snapshot and turns the ticks into three static lists
// that outlive the dialog. The work runs over a temporary model in selection mode, held in
// file-level variables: build it, untick everything, apply saved names or the default, publish,
// delete it. ResetSelection() and SetSelection() do this in one call, while a shown dialog builds
// in showEvent(), publishes from its OK and Save slots and deletes in hideEvent(). Publishing must
// come before the delete, since the lists are read from the model. The ticks sit on nodes shared
// between models, which is why each start clears them first.
QList<U32> CRegisterSelectionDialog::SelectedRegisterIds;
QAddrRanges CRegisterSelectionDialog::SelectedAddressRanges;
QStringList CRegisterSelectionDialog::SelectedItemNames;

namespace {

enum { _MAX_DEPTH = 100, _CHECK_COLUMN = 1 };

// Null is a normal state: the static functions then work on a model that no view shows.
CTreeView* _view = nullptr;              // the dialog's view while a dialog exists
CRegistersDataModel* _model = nullptr;   // the temporary model

// Visits the rows below parent in row order, depth first; visit answers
// whether to descend into the row. Rows deeper than 100 levels are left out.
void _Walk(const QModelIndex& parent, int depth, const std::function<bool(const QModelIndex&)>& visit) {
  // Without a model the walk visits nothing, so publishing with no register window leaves the
  // three lists empty.
  if (!_model || depth > _MAX_DEPTH) return;
  const int rows = _model->rowCount(parent);
  for (int r = 0; r < rows; ++r) {
    const QModelIndex i = _model->index(r, 0, parent);
    if (visit(i)) _Walk(i, depth + 1, visit);
  }
}

bool _IsRegister(const CNode* n) { return n && n->kind == NODE_KIND_REGISTER; }
// Looks at the direct parent only; a register placed straight below a CPU node does not count.
bool _InCpuGroup(const CNode* n) {
  return n && n->parent && (n->parent->kind == NODE_KIND_CPU_GROUP || n->parent->kind == NODE_KIND_CPU_SUBGROUP);
}
// The walks hand out column 0 indexes, but the tick belongs to the check column, hence the step to
// the sibling.
int _CheckState(const QModelIndex& i) {
  return _model->data(i.siblingAtColumn(_CHECK_COLUMN), Qt::CheckStateRole).toInt();
}
void _Tick(const QModelIndex& i, int state) {
  _model->setData(i.siblingAtColumn(_CHECK_COLUMN), state, Qt::CheckStateRole);
}

// A new temporary model over the first register window's tree, in
// selection mode, shown by the dialog's view (when a dialog exists).
void _CreateSelectionModel() {
  if (_model) {
    // The view lets go of the model before it is destroyed, so it never holds a dead one.
    if (_view) _view->setModel(nullptr);
    delete _model;
    _model = nullptr;
  }
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  // _model stays null here, and the steps that follow in the callers check for that and do
  // nothing.
  if (!w) return;
  _model = new CRegistersDataModel(_view, w->Model());
  // Set before the view gets the model, so its first reads already see selection mode.
  _model->selectionMode = true;
  if (!_view) return;
  _view->setModel(_model);
  _view->setColumnHidden(2, true);
  _view->setColumnHidden(_CHECK_COLUMN, false);
  QHeaderView* h = _view->header();
  // Moves the check boxes to the left edge. Only the visual order changes; the column is still
  // number 1 in the code. The test matters when the dialog is shown again: the header may already
  // be swapped, and a second swap would move the boxes back.
  if (h->visualIndex(_CHECK_COLUMN) != 0) h->swapSections(h->visualIndex(0), h->visualIndex(_CHECK_COLUMN));
  _view->setCurrentIndex(_view->indexAt(QPoint(0, 0)));
}

void _DeleteSelectionModel() {
  if (_view) _view->setModel(nullptr);
  delete _model;
  _model = nullptr;
}

// Ticks the rows whose qualified names are listed (each name once); a
// ticked row is not descended, nor is a register.
void _ApplyNameSelection(const QModelIndex& parent, QStringList& names, int depth) {
  if (!_model || depth > _MAX_DEPTH) return;
  const int rows = _model->rowCount(parent);
  // names is shared by the whole recursion, so the search stops at all levels once the last name
  // is found. Names that match no row simply remain in it.
  for (int r = 0; r < rows && !names.isEmpty(); ++r) {
    const QModelIndex i = _model->index(r, 0, parent);
    const int at = names.indexOf(_model->data(i, ROLE_KEY_TEXT).toString());
    if (at >= 0) {
      _Tick(i, Qt::Checked);
      names.removeAt(at);
    } else if (!_IsRegister(CRegistersDataModel::NodeOf(i))) {
      _ApplyNameSelection(i, names, depth + 1);
    }
  }
}

// Every top-level row unticked, the registers below them too.
void _UntickAll() {
  if (!_model) return;
  for (int r = 0; r < _model->rowCount(); ++r) _Tick(_model->index(r, 0), Qt::Unchecked);
}

}  // namespace

CRegisterSelectionDialog::CRegisterSelectionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RegisterSelectionDialog"));
  resize(693, 623);
  setWindowTitle(QStringLiteral("Select Registers"));
  verticalLayout_2 = new QVBoxLayout(this);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setContentsMargins(8, 8, 8, 8);
  frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Sunken);
  verticalLayout = new QVBoxLayout(frame);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  filterHeader = new CFilterHeaderView(frame);
  filterHeader->setObjectName(QStringLiteral("filterHeader"));
  filterHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  filterHeader->setFocusPolicy(Qt::StrongFocus);
  verticalLayout->addWidget(filterHeader);
  verticalLayout_2->addWidget(frame);
  verticalLayout_2->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  buttonBox = new QDialogButtonBox(this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  buttonBox->setOrientation(Qt::Horizontal);
  verticalLayout_2->addWidget(buttonBox);
  setTabOrder(filterHeader, buttonBox);

  CMD_BindActions(this);
  GUI_InitDialog(this);
  view = new CTreeView(filterHeader);
  filterHeader->SetTreeView(view);
  // Rows keep the order of the tree.
  view->setSortingEnabled(false);
  view->header()->setObjectName(objectName());
  filterHeader->ClearAllFilters();
  filterHeader->SetFilterBarShown(false);
  filterHeader->SetTotalValueBarShown(false);
  filterHeader->UpdateTotalValueBarVisibility();
  // Focus given to the header goes on to the tree, so the keyboard works on the rows at once.
  filterHeader->setFocusProxy(view->viewport());
  buttonBox->clear();
  buttonBox->addButton(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  buttonBox->addButton(QDialogButtonBox::Ok);
  buttonBox->addButton(QDialogButtonBox::Cancel);
  // From here on the file-level functions work on this dialog's view.
  _view = view;
}

CRegisterSelectionDialog::~CRegisterSelectionDialog() {
  // Skipped when another dialog has taken over _view, whose model must survive. The cleanup has to
  // happen here, while the view still exists; Qt deletes the child widgets only after this body.
  if (_view == view) {
    _DeleteSelectionModel();
    _view = nullptr;
  }
}

// Fills three local lists in separate walks, then replaces the published ones together. Needs a
// live _model.
void CRegisterSelectionDialog::PublishSelection() {
  QList<U32> ids;
  _Walk(QModelIndex(), 0, [&ids](const QModelIndex& i) {
    const CNode* n = CRegistersDataModel::NodeOf(i);
    // True leads the walk into groups; false at a register keeps it out of the fields.
    if (!_IsRegister(n)) return true;
    const CRegister* r = static_cast<const CRegister*>(n);
    if (_InCpuGroup(n) && r->selectedForSnapshot) ids.append(CRegistersDataModel::GetRegisterId(r));
    return false;
  });
  QAddrRanges ranges;
  _Walk(QModelIndex(), 0, [&ranges](const QModelIndex& i) {
    const CNode* n = CRegistersDataModel::NodeOf(i);
    if (!_IsRegister(n)) return true;
    const CRegister* r = static_cast<const CRegister*>(n);
    // The parent group plays no part here, unlike in the identifier list above.
    if (CRegistersDataModel::IsMemoryMappedRegister(n) && r->selectedForSnapshot) {
      bool valid = false;
      const U64 address = CRegistersDataModel::GetAddress(n, &valid);
      U64 size = r->size / 8;
      // Sizes are in bits: 32 gives 4 bytes. A register under 8 bits, or one whose last byte would
      // pass the top of the address space, gets size 0 but is still listed. Address
      // 0xFFFFFFFFFFFFFFFE with 4 bytes would end at 1, below its start. The - 1 lets a range end
      // exactly on the last address.
      if (r->size < 8 || address + size - 1 < address) size = 0;
      ranges.append(CAddrRange(address, size));
    }
    return false;
  });
  QStringList names;
  _Walk(QModelIndex(), 0, [&names](const QModelIndex& i) {
    const int state = _CheckState(i);
    if (state == Qt::Checked) names.append(_model->data(i, ROLE_KEY_TEXT).toString());
    // A fully ticked row stands for its branch and an unticked one holds nothing, so only partial
    // rows are entered. _ApplyNameSelection() reads the names back the same way, ticking the row
    // and not looking below it.
    return state == Qt::PartiallyChecked;
  });
  SelectedRegisterIds = ids;
  SelectedAddressRanges = ranges;
  SelectedItemNames = names;
}

// The default is made of core registers directly inside a CPU group or subgroup that are not
// memory mapped. The result replaces the published lists, names included, so a dialog shown later
// starts from it.
void CRegisterSelectionDialog::ResetSelection() {
  _CreateSelectionModel();
  _UntickAll();
  _Walk(QModelIndex(), 0, [](const QModelIndex& i) {
    const CNode* n = CRegistersDataModel::NodeOf(i);
    if (!_IsRegister(n)) return true;
    const CRegister* r = static_cast<const CRegister*>(n);
    if (_InCpuGroup(n) && !CRegistersDataModel::IsMemoryMappedRegister(n) && CRegistersDataModel::IsCoreRegister(r))
      _Tick(i, Qt::Checked);
    return false;
  });
  PublishSelection();
  _DeleteSelectionModel();
}

// The saved names select exactly: what the shared nodes had ticked before
// is unticked first.
void CRegisterSelectionDialog::SetSelection(const QStringList& names) {
  _CreateSelectionModel();
  _UntickAll();
  // A copy, because _ApplyNameSelection() removes the names it finds.
  QStringList left = names;
  _ApplyNameSelection(QModelIndex(), left, 0);
  PublishSelection();
  _DeleteSelectionModel();
}

void CRegisterSelectionDialog::OnButtonOkClicked() {
  ResultButton = QDialogButtonBox::Ok;
  // Must precede accept(): closing hides the dialog, and hideEvent() deletes the model the lists
  // are read from.
  PublishSelection();
  accept();
}

void CRegisterSelectionDialog::OnButtonSaveToProjectClicked() {
  // Differs from OK only in this code; the saving is left to whoever reads ResultButton.
  ResultButton = QDialogButtonBox::Save;
  PublishSelection();
  accept();
}

// Publishes nothing, so the lists keep the last accepted choice, and the next showEvent() restores
// the ticks from it.
void CRegisterSelectionDialog::OnButtonCancelClicked() {
  ResultButton = QDialogButtonBox::Cancel;
  reject();
}

void CRegisterSelectionDialog::SetTopLevelCheckState(int state) {
  if (!view->model() || !_model) return;
  for (int r = 0; r < _model->rowCount(); ++r) {
    const QModelIndex i = _model->index(r, 0);
    // Rows flagged ROLE_EXTRA_ROW keep their state here, whereas _UntickAll() clears them too.
    if (!_model->data(i, ROLE_EXTRA_ROW).toBool()) _Tick(i, state);
  }
}

void CRegisterSelectionDialog::OnActionSelectAllTriggered() { SetTopLevelCheckState(Qt::Checked); }
void CRegisterSelectionDialog::OnActionUnselectAllTriggered() { SetTopLevelCheckState(Qt::Unchecked); }

void CRegisterSelectionDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = new QMenu(this);
  connect(menu->addAction(QStringLiteral("&Select All")), &QAction::triggered, this,
          &CRegisterSelectionDialog::OnActionSelectAllTriggered);
  connect(menu->addAction(QStringLiteral("&Unselect All")), &QAction::triggered, this,
          &CRegisterSelectionDialog::OnActionUnselectAllTriggered);
  menu->exec(event->globalPos());
  // The dialog is the menu's parent and would otherwise keep one more menu for each right click
  // until it closes for good.
  delete menu;
}

void CRegisterSelectionDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Built anew on each show, because hiding deletes the model; this also picks up the register
  // window's current tree.
  _CreateSelectionModel();
  _UntickAll();
  if (!SelectedItemNames.isEmpty()) {
    QStringList names = SelectedItemNames;
    _ApplyNameSelection(QModelIndex(), names, 0);
  }
  GUI_CenterOnParent(this);
  // Read once, so that the four shares refer to the same width. At 600 pixels they are 60, 180,
  // 120 and 240, which fill the view; column 2 is hidden and gets none.
  const int w = view->width();
  view->ExpandTopLevelItems();
  view->setCurrentIndex(view->indexAt(QPoint(0, 0)));
  QHeaderView* h = view->header();
  h->resizeSection(1, int(w * 0.1));
  h->resizeSection(0, int(w * 0.3));
  h->resizeSection(3, int(w * 0.2));
  h->resizeSection(4, int(w * 0.4));
}

void CRegisterSelectionDialog::hideEvent(QHideEvent* event) {
  // The model lives only while the dialog is visible. The destructor may run the same cleanup
  // again, which then finds null and does no harm.
  _DeleteSelectionModel();
  QDialog::hideEvent(event);
}

void CRegisterSelectionDialog::reject() { QDialog::reject(); }
