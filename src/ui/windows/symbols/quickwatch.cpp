// quickwatch.cpp: the quick watch dialog: its form (quickwatch.ui), the
// inner watch window that shows the one expression, the expression history
// and the saved size and column widths.
#include "ui/windows/symbols/quickwatch.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "foundation/app/cfg.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/symbols/watchwindow.h"
#include "ui_quickwatch.h"

namespace {

// Shows one expression at a time in an embedded CWatchWindow and holds the caller until the dialog
// is closed. Run creates the dialog, evaluates the text, executes the dialog and deletes it; the
// constructor restores the saved history and sizes, and the destructor stores them. Picking an
// entry, pressing Return and showing the dialog all lead to Evaluate, which makes the text the
// current combo box entry and replaces the watch window's rows. The combo box entries are
// themselves the history that is saved.
enum { _MAX_ENTRIES = 100, _REFRESH_COLUMN = 4, _VALUE_COLUMN = 1, _LOCATION_COLUMN = 2, _FONT_SLOT = 7 };

const CFG_GROUP_PATH& _Group() {
  static const CFG_GROUP_PATH group = {QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")};
  return group;
}

int _Exec(CQuickWatchDialog* dialog) { return dialog->exec(); }

}  // namespace

// Run executes the dialog through this pointer, so a replacement can drive it without a modal
// loop. Run ignores the result.
int (*CQuickWatchDialog::ExecHook)(CQuickWatchDialog* dialog) = _Exec;

CQuickWatchDialog::CQuickWatchDialog(QWidget* parent) : CDialog(parent), watchWindow(nullptr) {
  // The order matters: BuildForm sets the widget pointers used below, and CreateWatchView puts the
  // watch window into the form's frame.
  BuildForm();
  GUI_InitDialog(this);
  CreateWatchView();
  setTabOrder(comboBoxExpression, frameQuickWatch);
  setTabOrder(frameQuickWatch, buttonClose);
  setTabOrder(buttonClose, comboBoxExpression);
  connect(buttonClose, &QPushButton::clicked, this, &CQuickWatchDialog::OnButtonCloseClicked);
  // textActivated comes from a user's choice only, so filling the box or setting its index in code
  // does not evaluate again.
  connect(comboBoxExpression, &QComboBox::textActivated, this, &CQuickWatchDialog::OnExpressionChanged);
  if (QLineEdit* edit = comboBoxExpression->lineEdit())
    connect(edit, &QLineEdit::returnPressed, this, &CQuickWatchDialog::OnExpressionChanged);
  if (watchWindow->treeView) watchWindow->treeView->viewport()->installEventFilter(this);
  // Last, so that saved column widths replace the defaults CreateWatchView has set.
  LoadSettings();
}

CQuickWatchDialog::~CQuickWatchDialog() {
  // Saving reads the watch window's column header, so it must come before the delete.
  SaveSettings();
  // The layout made the frame its parent; deleting it here takes it off the frame's child list, so
  // it is not deleted twice.
  delete watchWindow;
}

void CQuickWatchDialog::BuildForm() {
  // The form object only holds pointers and may go out of scope: the widgets belong to the dialog,
  // and the members keep the pointers needed later.
  Ui::CQuickWatchDialog form;
  form.setupUi(this);
  labelExpression = form.labelExpression;
  comboBoxExpression = form.comboBoxExpression;
  labelValue = form.labelValue;
  frameQuickWatch = form.frameQuickWatch;
  frameButtons = form.frameButtons;
  buttonClose = form.buttonClose;
  setWindowIcon(GUI_GetIcon(QStringLiteral("eye-lightning.png")));
  comboBoxExpression->setMaxCount(_MAX_ENTRIES);
}

void CQuickWatchDialog::CreateWatchView() {
  watchWindow = new CWatchWindow(nullptr);
  watchWindow->SetFlag(WF_ENTRY_ROW, false);
  watchWindow->SetName(frameQuickWatch->objectName());
  watchWindow->SetColumnEditable(0, false);
  watchWindow->elementCountPromptAllowed = false;
  for (int c = 0; c < watchWindow->GetColumnCount(); c++) watchWindow->SetColumnVisible(c, true, false);
  watchWindow->SetColumnVisible(_REFRESH_COLUMN, false, false);
  QMenu* menu = new QMenu();
  watchWindow->AddDisplayFormatMenu(menu);
  watchWindow->fixedContextMenu = menu;
  QHBoxLayout* layout = new QHBoxLayout(frameQuickWatch);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(watchWindow);
  // The tab order names the frame; the proxy hands its focus on to the watch window.
  frameQuickWatch->setFocusProxy(watchWindow);
  for (int c = 0; c < watchWindow->GetColumnCount(); c++) watchWindow->ResizeColumnToContents(c);
  if (QHeaderView* h = watchWindow->columnHeader) {
    // These two widths replace the fit to contents made just before. With a digit 7 pixels wide
    // they are 98 and 77.
    const int zero = GUI_GetTextWidth(_FONT_SLOT, QStringLiteral("0"));
    h->resizeSection(_VALUE_COLUMN, 14 * zero);
    h->resizeSection(_LOCATION_COLUMN, 11 * zero);
  }
}

void CQuickWatchDialog::Run(QWidget* parent, const QString& expression) {
  CQuickWatchDialog* dialog = new CQuickWatchDialog(parent);
  // Makes the text current before the dialog opens, since showEvent evaluates the combo box's
  // current text.
  dialog->Evaluate(expression);
  ExecHook(dialog);
  delete dialog;
}

void CQuickWatchDialog::Evaluate(const QString& text) {
  // Case counts: `Count` and `count` are separate entries.
  int entry = comboBoxExpression->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (entry < 0) {
    // A full history gives up its oldest entry, so that the watched text is
    // always the current one.
    while (comboBoxExpression->count() >= _MAX_ENTRIES) comboBoxExpression->removeItem(0);
    // A combo box at its maximum count ignores addItem, so room has to be made first: of 100
    // entries one goes, and the new one gets index 99.
    comboBoxExpression->addItem(text);
    entry = comboBoxExpression->count() - 1;
  }
  comboBoxExpression->setCurrentIndex(entry);
  // Done for an unchanged text too, so pressing Return again evaluates it anew. Clearing first
  // keeps a single top-level expression.
  watchWindow->Clear();
  watchWindow->AddItem(text);
  watchWindow->ExpandTopLevelItems();
  watchWindow->ResetUpdateStates();
  watchWindow->Update(0, 0);
}

void CQuickWatchDialog::OnExpressionChanged() { Evaluate(comboBoxExpression->currentText()); }

void CQuickWatchDialog::OnButtonCloseClicked() { accept(); }

bool CQuickWatchDialog::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the filter also sees the events of the watch window's
  // own destruction, when its members are gone.
  if (event->type() == QEvent::KeyPress && watchWindow && watchWindow->treeView &&
      watched == watchWindow->treeView->viewport())
    watchWindow->Update(0, 0);
  // The filter only watches: false lets every event go on to its receiver.
  return false;
}

void CQuickWatchDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // Handles pending events for up to 10 ms before the evaluation; user input is held back so that
  // no key or click arrives in the middle of showing.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  Evaluate(comboBoxExpression->currentText());
  if (QLineEdit* edit = comboBoxExpression->lineEdit()) edit->selectAll();
  comboBoxExpression->setFocus();
  GUI_CenterOnParent(this);
}

void CQuickWatchDialog::LoadSettings() {
  const QStringList expressions = CFG_GetValue(_Group(), QStringLiteral("Expressions"), QStringList()).toStringList();
  const int width = CFG_GetValue(_Group(), QStringLiteral("Width"), 0).toInt();
  const int height = CFG_GetValue(_Group(), QStringLiteral("Height"), 0).toInt();
  const QVariantList sizes = CFG_GetValue(_Group(), QStringLiteral("ColumnSizes"), QVariantList()).toList();
  // The form's own size stays unless both values were saved.
  if (width != 0 && height != 0) resize(width, height);
  // Stops at the shorter of the two, so a list saved with another number of columns does no harm.
  if (QHeaderView* h = watchWindow->columnHeader)
    for (int i = 0; i < sizes.size() && i < h->count(); i++) h->resizeSection(i, sizes.at(i).toInt());
  comboBoxExpression->addItems(expressions);
}

void CQuickWatchDialog::SaveSettings() {
  // The current text goes first, even if typed but never evaluated. removeDuplicates keeps the
  // first occurrence: with `b` current and entries a, b, c the saved list is b, a, c.
  QStringList expressions{comboBoxExpression->currentText()};
  for (int i = 0; i < comboBoxExpression->count(); i++) expressions << comboBoxExpression->itemText(i);
  expressions.removeDuplicates();
  CFG_SetValue(_Group(), QStringLiteral("Expressions"), expressions);
  CFG_SetValue(_Group(), QStringLiteral("Width"), width());
  CFG_SetValue(_Group(), QStringLiteral("Height"), height());
  QVariantList sizes;
  if (QHeaderView* h = watchWindow->columnHeader)
    for (int i = 0; i < h->count(); i++) sizes << h->sectionSize(i);
  CFG_SetValue(_Group(), QStringLiteral("ColumnSizes"), sizes);
}
