// bpdialogs.cpp: the breakpoint, data-breakpoint and tracepoint dialogs.
#include "ui/windows/breakpoints/bpdialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/cfg.h"
#include "foundation/text/numparse.h"
#include "proginfo/proginfo.h"
#include "script/vxconst.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui_breakpointdialog.h"
#include "ui_watchpointdialog.h"
#include "ui_tracepointdialog.h"
#include "state/bpservices.h"

// ---- Breakpoint Properties --------------------------------------------------------------

static const CFG_GROUP_PATH _bpDialogGroup = {QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};

// Implements three modal-style editors that copy a breakpoint, data breakpoint or tracepoint
// between widgets and plain values. The breakpoint dialog is filled by SetBreakpoint and read back
// by GetBreakpoint, which takes the location from the copy kept in m_edited because it cannot be
// edited there. The data breakpoint dialog rebuilds its watchpoint through GetWatchpoint whenever
// its controls are updated, and enables OK by the result. Both keep their last input in the
// settings store: the first when it is accepted, the second when it is destroyed.
CBreakpointDialog::CBreakpointDialog(QWidget* parent) : CDialog(parent), m_form(new Ui::BreakpointDialog) {
  m_form->setupUi(this);
  Ui::BreakpointDialog& f = *m_form;
  groupBox = f.groupBox;
  labelLocationStatic = f.labelLocationStatic;
  labelLocation = f.labelLocation;
  groupBoxState = f.groupBoxState;
  checkBoxEnabled = f.checkBoxEnabled;
  groupBoxType = f.groupBoxType;
  comboBoxType = f.comboBoxType;
  groupBoxSkipCount = f.groupBoxSkipCount;
  lineEditSkipCount = f.lineEditSkipCount;
  checkBoxReloadSkip = f.checkBoxReloadSkip;
  groupBoxTaskFilter = f.groupBoxTaskFilter;
  comboBoxTaskFilter = f.comboBoxTaskFilter;
  groupBoxExpression = f.groupBoxExpression;
  comboBoxExpression = f.comboBoxExpression;
  radioButtonTriggerWhenTrue = f.radioButtonTriggerWhenTrue;
  radioButtonTriggerWhenChanged = f.radioButtonTriggerWhenChanged;
  groupBoxExtraActions = f.groupBoxExtraActions;
  frameMessageBox_2 = f.frameMessageBox_2;
  labelMsgBox = f.labelMsgBox;
  lineEditMsgBoxText = f.lineEditMsgBoxText;
  frameConsoleText = f.frameConsoleText;
  labelConsoleMsg = f.labelConsoleMsg;
  lineEditConsoleText = f.lineEditConsoleText;
  frameMessageBox = f.frameMessageBox;
  labelScriptCallback = f.labelScriptCallback;
  lineEditScriptCallback = f.lineEditScriptCallback;
  buttonBox = f.buttonBox;
  // The form's base colours of the location box.
  QPalette palette = groupBox->palette();
  // All three colour groups are set, so the location box stays white when the window loses the
  // focus or the box is disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(g, QPalette::Base, Qt::white);
    palette.setColor(g, QPalette::Window, Qt::white);
  }
  groupBox->setPalette(palette);

  GUI_InitDialog(this);
  // A single-shot timer delays the layout change after a click on the extra actions box. Starting
  // it again while it runs restarts the 100 ms, so quick clicks lead to one resize.
  m_sizeTimer = new QTimer(this);
  m_sizeTimer->setSingleShot(true);
  m_sizeTimer->setInterval(100);
  // The three labels get the width of the widest one, so that the edit fields behind them line up.
  const int w = qMax(labelMsgBox->sizeHint().width(),
                     qMax(labelConsoleMsg->sizeHint().width(), labelScriptCallback->sizeHint().width()));
  labelMsgBox->setMinimumWidth(w);
  labelConsoleMsg->setMinimumWidth(w);
  labelScriptCallback->setMinimumWidth(w);
  _FillTaskFilter();
  comboBoxType->clear();
  // The first entry doubles as the fallback: SetBreakpoint selects index 0 when it does not find
  // the breakpoint's type.
  for (const char* name : {"BP_TYPE_ANY", "BP_TYPE_HARD", "BP_TYPE_SOFT"}) comboBoxType->addItem(BP_ConstText(name));
  // Height 0 asks for as little as possible; Qt raises it to the minimum that the layout demands.
  resize(300, 0);
  // QGroupBox::clicked reports user clicks but not setChecked, so code that checks the box must
  // call UpdateExtraActionsBox itself, as SetBreakpoint does.
  connect(groupBoxExtraActions, &QGroupBox::clicked, this, &CBreakpointDialog::OnCheckBoxExtraActionsStateChanged);
  connect(checkBoxEnabled, &QCheckBox::stateChanged, this, &CBreakpointDialog::OnCheckBoxEnabledStateChanged);
  connect(m_sizeTimer, &QTimer::timeout, this, &CBreakpointDialog::OnSizeUpdateTimerTimeout);
  UpdateExtraActionsBox();
}

// The form object only holds pointers. The widgets are children of the dialog and are destroyed by
// Qt with it.
CBreakpointDialog::~CBreakpointDialog() { delete m_form; }

// Every entry shows a text for the user and carries the bare task name as item data, by which
// SetBreakpoint finds it again.
void CBreakpointDialog::_FillTaskFilter() {
  comboBoxTaskFilter->clear();
  // The empty item data matches a breakpoint without a task filter, so findData selects "none" for
  // it.
  comboBoxTaskFilter->addItem(QStringLiteral("none"), QString());
  QList<BP_RTOS_TASK> tasks;
  int current = -1;
  // Without a task list the box keeps its single entry "none", and other names can only come in as
  // edit text.
  if (!BP_GetRtosTasks(&tasks, &current)) return;
  for (int r = 0; r < tasks.size(); r++) {
    // The id is padded to the width of an address. With eight digits, task Main with id 0x2000
    // appears as "Main (0x00002000)"; GetBreakpoint cuts the bracket off again, so the two formats
    // belong together.
    const QString text = tasks[r].Name + QStringLiteral(" (0x") +
                         QString::number(tasks[r].Id, 16).toUpper().rightJustified(BP_AddrDigits(), QLatin1Char('0')) +
                         QLatin1Char(')');
    // The entry of the current task gets the arrow icon. The initial index -1 matches no row, so
    // no entry is marked when there is no current task.
    if (r == current) comboBoxTaskFilter->addItem(QIcon(GUI_GetPixmap(QStringLiteral("arrow-pc.png"), true)), text, tasks[r].Name);
    else comboBoxTaskFilter->addItem(text, tasks[r].Name);
  }
}

void CBreakpointDialog::showEvent(QShowEvent* event) {
  GUI_CenterOnParent(this);
  CDialog::showEvent(event);
}

void CBreakpointDialog::SetBreakpoint(const CBreakpoint& bp) {
  groupBox->setTitle(bp.IsDerived ? QStringLiteral("Derived Breakpoint") : QStringLiteral("Breakpoint"));
  if (bp.SrcLoc.IsValid()) {
    // Held for the ELF lookups below, which read the shared program information.
    QMutexLocker lock(&ProgramInfoMutex);
    const CSrcLoc line(bp.SrcLoc.fileNo, bp.SrcLoc.line);
    const ELF_SYM_HANDLE func = ELF_GetFuncAtSrcLoc(line);
    const U64 first = ELF_GetSrcLineAddr(line);
    // A breakpoint at the very start of a function is shown by the function's name. If the
    // function and the line's first address are both 0x800, the name appears; if the line begins
    // at 0x806, the source location does. An address of all ones means the line has no code.
    labelLocation->setText(func && first != ~0ull && ELF_GetSymAddr(func) == first ? ELF_GetSymDisplayName(func)
                                                                                   : bp.SrcLoc.ToText());
  } else {
    labelLocation->setText(BP_FormatAddrDisplay(bp.Address));
  }
  // A known condition is selected from the list; an unknown one is put in as edit text, so no
  // expression is lost for not being listed.
  const int cond = comboBoxExpression->findText(bp.Condition, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (cond >= 0) comboBoxExpression->setCurrentIndex(cond);
  else comboBoxExpression->setEditText(bp.Condition);
  const int type = comboBoxType->findText(BP_ConstText(VXAPI::GetBPTypeName((int)bp.PermittedType)));
  comboBoxType->setCurrentIndex(type >= 0 ? type : 0);
  // Every state but disabled ticks the box, a mixed one too.
  checkBoxEnabled->setChecked(bp.State != BP_STATE_DISABLED);
  (bp.TriggerOnChange ? radioButtonTriggerWhenChanged : radioButtonTriggerWhenTrue)->setChecked(true);
  lineEditSkipCount->setText(QString::number(bp.SkipCount));
  checkBoxReloadSkip->setChecked(bp.ReloadSkip != 0);
  const int task = comboBoxTaskFilter->findData(bp.TaskName);
  if (task >= 0) comboBoxTaskFilter->setCurrentIndex(task);
  else comboBoxTaskFilter->setEditText(bp.TaskName);
  // Empty texts do not overwrite their fields, so whatever a field already held stays there as a
  // proposal.
  if (!bp.ConsoleMsg.isEmpty()) lineEditConsoleText->setText(bp.ConsoleMsg);
  if (!bp.PopupMsg.isEmpty()) lineEditMsgBoxText->setText(bp.PopupMsg);
  if (!bp.ScriptCallback.isEmpty()) lineEditScriptCallback->setText(bp.ScriptCallback);
  // The box is opened as soon as one of the three actions has a text. It must be checked before
  // UpdateExtraActionsBox, which reads the check mark.
  groupBoxExtraActions->setChecked(!bp.ConsoleMsg.isEmpty() || !bp.PopupMsg.isEmpty() || !bp.ScriptCallback.isEmpty());
  // Kept for GetBreakpoint, which needs the address and source location that no field holds.
  m_edited = bp;
  UpdateExtraActionsBox();
}

// Builds a new breakpoint from the fields instead of changing the old one, so members that are not
// assigned here have their default values.
CBreakpoint CBreakpointDialog::GetBreakpoint() const {
  CBreakpoint bp;
  bp.Condition = comboBoxExpression->currentText();
  bp.TriggerOnChange = radioButtonTriggerWhenChanged->isChecked() ? 1 : 0;
  bool ok = false;
  const I32 skip = lineEditSkipCount->text().toInt(&ok, 10);
  // Text that is not a decimal number counts as 0: "12" gives 12, while "" and "abc" give 0.
  bp.SkipCount = ok ? (U32)skip : 0;
  bp.ReloadSkip = checkBoxReloadSkip->isChecked() ? 1 : 0;
  QString task = comboBoxTaskFilter->currentText();
  static const QRegularExpression paren(QStringLiteral("[()][^()]*[()]"));
  // Reads the visible text, so typed names work as well as listed ones, and strips the bracketed
  // id: "Main (0x00002000)" becomes "Main " and, after simplified, "Main". The loop ends when a
  // pass changes nothing.
  for (QString before; before != task;) {
    before = task;
    task.remove(paren);
  }
  task = task.simplified();
  // "none" in any letter case stands for no filter and becomes the empty name, the counterpart of
  // the first list entry.
  bp.TaskName = task.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0 ? QString() : task;
  // With the box unchecked the three texts are dropped from the result, though they remain in the
  // fields.
  if (groupBoxExtraActions->isChecked()) {
    bp.ConsoleMsg = lineEditConsoleText->text();
    bp.PopupMsg = lineEditMsgBoxText->text();
    bp.ScriptCallback = lineEditScriptCallback->text();
  }
  bp.Address = m_edited.Address;
  bp.SrcLoc = m_edited.SrcLoc;
  // The result is either on or disabled; a mixed state does not survive a pass through the dialog.
  bp.State = checkBoxEnabled->isChecked() ? BP_STATE_ON : BP_STATE_DISABLED;
  // The display text is turned back into the constant's number. A negative result becomes type 0.
  const I16 type = (I16)VXAPI::ParseValue(comboBoxType->currentText());
  bp.PermittedType = type < 0 ? 0 : (U32)type;
  return bp;
}

// Folds the box down to its title or opens it. It only adjusts the box; the dialog's own size is
// handled by OnSizeUpdateTimerTimeout.
void CBreakpointDialog::UpdateExtraActionsBox() {
  const bool on = groupBoxExtraActions->isChecked();
  groupBoxExtraActions->setFlat(!on);
  frameMessageBox_2->setVisible(on);
  frameConsoleText->setVisible(on);
  frameMessageBox->setVisible(on);
  if (on) {
    // Undoes setFixedHeight from the other branch, which sets minimum and maximum together. If one
    // of them stayed, the opened box could not grow.
    groupBoxExtraActions->setMinimumSize(0, 0);
    groupBoxExtraActions->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Leaves room for little more than the title line, measured by another check box: a height of
    // 20 gives 21.
    groupBoxExtraActions->setFixedHeight((int)(checkBoxEnabled->sizeHint().height() * 1.05));
  }
}

void CBreakpointDialog::OnCheckBoxExtraActionsStateChanged() { m_sizeTimer->start(); }

void CBreakpointDialog::OnSizeUpdateTimerTimeout() {
  UpdateExtraActionsBox();
  adjustSize();
  // After the box has been folded or opened, the requested height of 10 lets the dialog shrink to
  // its minimum, while the width returns to 300.
  resize(300, 10);
  repaint();
}

void CBreakpointDialog::SaveSettings() {
  QStringList recent;
  // The current expression goes first. removeDuplicates keeps the first occurrence, so "x>3" on
  // top of the list "y==1", "x>3" is stored as "x>3", "y==1", the most recent in front.
  recent << comboBoxExpression->currentText();
  for (int i = 0; i < comboBoxExpression->count(); i++) recent << comboBoxExpression->itemText(i);
  recent.removeDuplicates();
  CFG_SetValue(_bpDialogGroup, QStringLiteral("RecentExpressionsList"), recent);
  CFG_SetValue(_bpDialogGroup, QStringLiteral("DoTriggerOnChange"), radioButtonTriggerWhenChanged->isChecked());
  CFG_SetValue(_bpDialogGroup, QStringLiteral("SkipCount"), lineEditSkipCount->text());
  CFG_SetValue(_bpDialogGroup, QStringLiteral("FilterTaskID"), comboBoxTaskFilter->currentData().toString());
  CFG_SetValue(_bpDialogGroup, QStringLiteral("ExtraActionMsgBoxText"), lineEditMsgBoxText->text());
  CFG_SetValue(_bpDialogGroup, QStringLiteral("ExtraActionConsoleText"), lineEditConsoleText->text());
  CFG_SetValue(_bpDialogGroup, QStringLiteral("ScriptCallback"), lineEditScriptCallback->text());
}

// Settings are written before the dialog closes, and only on acceptance; after Cancel the stored
// values stay as they were.
void CBreakpointDialog::accept() {
  SaveSettings();
  CDialog::accept();
}

// ---- Data breakpoint ----------------------------------------------------------------------

static const CFG_GROUP_PATH _wpDialogGroup = {QStringLiteral("AppData"), QStringLiteral("DataBreakpointDialog")};

// Signals are connected before _Restore, so restoring already runs the handlers. The closing
// UpdateControls brings frames and OK button in line with the restored values, and the size is
// computed after that.
CWatchpointDialog::CWatchpointDialog(QWidget* parent, Qt::WindowFlags flags)
    : CDialog(parent, flags), m_form(new Ui::WatchpointDialog) {
  m_form->setupUi(this);
  groupBoxDataLocation = m_form->groupBoxDataLocation;
  frameRadioGroup = m_form->frameRadioGroup;
  buttonGroup = m_form->buttonGroup;
  radioButtonExpression = m_form->radioButtonExpression;
  radioButtonManual = m_form->radioButtonManual;
  frameExpression = m_form->frameExpression;
  labelExpression = m_form->labelExpression;
  comboBoxExpression = m_form->comboBoxExpression;
  frameAddress = m_form->frameAddress;
  labelAddress = m_form->labelAddress;
  editBoxAddress = m_form->editBoxAddress;
  labelAddrMask = m_form->labelAddrMask;
  comboBoxAddrMask = m_form->comboBoxAddrMask;
  groupBoxAccessCondition = m_form->groupBoxAccessCondition;
  comboBoxAccessType = m_form->comboBoxAccessType;
  frameAccessSize = m_form->frameAccessSize;
  labelAccessSize = m_form->labelAccessSize;
  comboBoxAccessSize = m_form->comboBoxAccessSize;
  groupBoxValueCondition = m_form->groupBoxValueCondition;
  checkBoxIgnoreValue = m_form->checkBoxIgnoreValue;
  frameValue = m_form->frameValue;
  labelValue = m_form->labelValue;
  editBoxValue = m_form->editBoxValue;
  labelValueMask = m_form->labelValueMask;
  comboBoxValueMask = m_form->comboBoxValueMask;
  buttonBox = m_form->buttonBox;
  // The display texts of the constants replace the form's item texts.
  comboBoxAccessType->clear();
  for (const char* n : {"AT_READ_ONLY", "AT_WRITE_ONLY", "AT_READ_WRITE"}) comboBoxAccessType->addItem(BP_ConstText(n));
  comboBoxAccessSize->clear();
  // The order is fixed by OnComboBoxExpressionTextChanged, which selects by index: 0 any, 1 byte,
  // 2 half word, 3 word.
  for (const char* n : {"AW_ANY", "AW_BYTE", "AW_HALF_WORD", "AW_WORD"}) comboBoxAccessSize->addItem(BP_ConstText(n));
  comboBoxValueMask->setEditText(QStringLiteral("0"));
  buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
  buttonBox->button(QDialogButtonBox::Ok)->setFocus();

  GUI_InitDialog(this);
  // The expression list: local symbols, then globals, by their lower-case form.
  {
    QMutexLocker lock(&ProgramInfoMutex);
    // The map sorts by the lower-case key while its value keeps the spelling shown. A name that is
    // both local and global appears once.
    QMap<QString, QString> names;
    ELF_SYM_HANDLES all = ELF_GetLocalSymbols(true);
    all += GlobalVarList;
    for (ELF_SYM_HANDLE h : all) {
      const QString n = ELF_GetSymName(h);
      if (!n.isEmpty()) names.insert(n.toLower(), n);
    }
    for (const QString& n : names) comboBoxExpression->addItem(n);
  }
  // A third of the preferred width suffices as minimum, so long symbol names do not force a wide
  // dialog: 600 pixels give 198.
  comboBoxExpression->setMinimumWidth((int)(comboBoxExpression->sizeHint().width() * 0.33));
  frameValue->hide();
  // The wider of the two address labels plus 25 pixels is used for all four labels, so that the
  // address and value fields line up.
  const int labelWidth =
      qMax(GUI_GetTextWidth(0, labelAddress->text()), GUI_GetTextWidth(0, labelAddrMask->text())) + 25;
  for (QLabel* l : {labelAddress, labelAddrMask, labelValue, labelValueMask}) l->setFixedWidth(labelWidth);

  connect(radioButtonExpression, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  connect(radioButtonManual, &QRadioButton::toggled, this, &CWatchpointDialog::OnRadioGroupSelectionChanged);
  connect(checkBoxIgnoreValue, &QCheckBox::clicked, this, &CWatchpointDialog::OnCheckboxIgnoreValueClicked);
  // Connected before the general handler. Qt calls slots in the order of connection, so the access
  // size already fits the new symbol when the input is checked.
  connect(comboBoxExpression, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnComboBoxExpressionTextChanged);
  connect(comboBoxExpression, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  connect(editBoxAddress, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  connect(editBoxValue, &QLineEdit::textChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  for (QComboBox* c : {comboBoxAddrMask, comboBoxAccessType, comboBoxAccessSize, comboBoxValueMask}) {
    connect(c, &QComboBox::editTextChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
    connect(c, &QComboBox::currentIndexChanged, this, &CWatchpointDialog::OnInputFieldTextChanged);
  }
  _Restore();
  UpdateControls();
  adjustSize();
  // Makes the dialog 30 percent wider than its natural size, 400 becoming 520, and as low as the
  // layout permits.
  resize((int)(width() * 1.3), minimumSizeHint().height());
  // Setting a new data breakpoint is the default; a caller that edits an existing one has to
  // switch to mode 1.
  SetMode(0);
}

// Saves on destruction, so the fields are remembered after Cancel too. The widgets still exist at
// this point, as Qt deletes the children only after this body has run.
CWatchpointDialog::~CWatchpointDialog() {
  _Save();
  delete m_form;
}

static void _SelectText(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A stored text that is no longer in the list, such as a symbol from another program, falls back
  // to the first entry.
  combo->setCurrentIndex(i >= 0 ? i : 0);
}

// The keys must match those in _Save letter for letter. If only one side is changed, the stored
// value is no longer found and the default takes its place.
void CWatchpointDialog::_Restore() {
  radioButtonManual->setChecked(CFG_GetValue(_wpDialogGroup, QStringLiteral("Manual Data Location"), false).toBool());
  // The list fields are touched only if a value was stored; otherwise they keep the selection they
  // have.
  if (CFG_Contains(_wpDialogGroup, QStringLiteral("Symbol Name")))
    _SelectText(comboBoxExpression, CFG_GetValue(_wpDialogGroup, QStringLiteral("Symbol Name")).toString());
  checkBoxIgnoreValue->setChecked(CFG_GetValue(_wpDialogGroup, QStringLiteral("Ingnore Value Conditon"), true).toBool());
  editBoxAddress->setText(CFG_GetValue(_wpDialogGroup, QStringLiteral("Address"), QStringLiteral("0")).toString());
  comboBoxAddrMask->setEditText(CFG_GetValue(_wpDialogGroup, QStringLiteral("Address Mask"), QStringLiteral("0")).toString());
  if (CFG_Contains(_wpDialogGroup, QStringLiteral("Access Condition")))
    _SelectText(comboBoxAccessType, CFG_GetValue(_wpDialogGroup, QStringLiteral("Access Condition")).toString());
  if (CFG_Contains(_wpDialogGroup, QStringLiteral("Access Size")))
    _SelectText(comboBoxAccessSize, CFG_GetValue(_wpDialogGroup, QStringLiteral("Access Size")).toString());
  editBoxValue->setText(CFG_GetValue(_wpDialogGroup, QStringLiteral("Value"), QStringLiteral("0")).toString());
  comboBoxValueMask->setEditText(
      CFG_GetValue(_wpDialogGroup, QStringLiteral("Value Mask"), QStringLiteral("FFFFFFFF")).toString());
  // Needed because setChecked does not emit clicked, so the slot that normally shows or hides the
  // value fields has not run.
  frameValue->setVisible(!checkBoxIgnoreValue->isChecked());
}

void CWatchpointDialog::_Save() {
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Manual Data Location"), radioButtonManual->isChecked());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Symbol Name"), comboBoxExpression->currentText());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Ingnore Value Conditon"), checkBoxIgnoreValue->isChecked());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Address"), editBoxAddress->text());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Address Mask"), comboBoxAddrMask->currentText());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Access Condition"), comboBoxAccessType->currentText());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Access Size"), comboBoxAccessSize->currentText());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Value"), editBoxValue->text());
  CFG_SetValue(_wpDialogGroup, QStringLiteral("Value Mask"), comboBoxValueMask->currentText());
}

void CWatchpointDialog::showEvent(QShowEvent* event) {
  GUI_CenterOnParent(this);
  CDialog::showEvent(event);
}

// Mode 0 sets a new data breakpoint, mode 1 edits one. In mode 1 the location is locked, so only
// the access and value conditions can be changed.
void CWatchpointDialog::SetMode(int mode) {
  m_mode = mode;
  if (mode == 0) {
    setWindowTitle(QStringLiteral("Set Data Beakpoint"));
    groupBoxDataLocation->setEnabled(true);
  } else if (mode == 1) {
    setWindowTitle(QStringLiteral("Edit Data Breakpoint"));
    groupBoxDataLocation->setEnabled(false);
  }
}

void CWatchpointDialog::UpdateControls() {
  // The unused frame is squeezed to a maximum width of 0 instead of being hidden. The net effect
  // for the chosen frame is a free range from 0 to the widget limit.
  frameAddress->setFixedWidth(radioButtonManual->isChecked() ? QWIDGETSIZE_MAX : 0);
  frameAddress->setMaximumWidth(radioButtonManual->isChecked() ? QWIDGETSIZE_MAX : 0);
  frameAddress->setMinimumWidth(0);
  frameExpression->setMaximumWidth(radioButtonExpression->isChecked() ? QWIDGETSIZE_MAX : 0);
  frameExpression->setMinimumWidth(0);
  frameValue->setVisible(!checkBoxIgnoreValue->isChecked());
  CWatchpoint w;
  // OK is judged by the very watchpoint the caller would get, so the check and the result cannot
  // differ. A field that does not parse leaves a default-constructed one to be judged.
  GetWatchpoint(&w);
  if (QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok)) ok->setEnabled(w.IsValid());
}

void CWatchpointDialog::OnCheckboxIgnoreValueClicked() {
  // Painting is off while the value frame appears or vanishes, so the intermediate layouts are not
  // seen. It must be switched on again at the end, or the dialog stays frozen.
  setUpdatesEnabled(false);
  UpdateControls();
  // Lets the pending layout requests run, so that minimumSizeHint in the next line already
  // reflects the changed frame. User input is held back to keep a second click from entering here.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  resize(width(), minimumSizeHint().height());
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  setUpdatesEnabled(true);
}

void CWatchpointDialog::OnComboBoxExpressionTextChanged() {
  CExpression expr;
  // Half-typed or unknown expressions simply leave the access size as it is. Evaluation uses an
  // empty source location, so no particular line gives the context.
  if (expr.Parse(comboBoxExpression->currentText()) != 0 || expr.Evaluate(CSrcLoc()) < 0) return;
  const CSymbol& sym = expr.GetResult();
  if (!sym.IsValid() || sym.GetAddress() == ~0ull) return;
  const U64 n = sym.size;
  // Size 1 selects byte, 2 half word, 3 and 4 word. Anything else, such as a structure of 12
  // bytes, selects any size.
  comboBoxAccessSize->setCurrentIndex(n == 1 ? 1 : n == 2 ? 2 : (n == 3 || n == 4) ? 3 : 0);
}

// The output is reset first and filled only when all needed fields parse, so an early return
// leaves a default watchpoint and never a half-filled one.
void CWatchpointDialog::GetWatchpoint(CWatchpoint* out) const {
  *out = CWatchpoint();
  const I64 type = VXAPI::ParseValue(comboBoxAccessType->currentText());
  if (type < 0 || type >= 256) return;
  I64 size = VXAPI::ParseValue(comboBoxAccessSize->currentText());
  // An unreadable size is widened to any, whereas an unreadable access type ends the method.
  if (size < 0) size = AW_ANY;
  // These values apply when the value condition is ignored. The value fields are not parsed then,
  // so bad text in them does not block OK.
  U64 value = 0, mask = ~0ull;
  if (!checkBoxIgnoreValue->isChecked()) {
    bool ok1 = false, ok2 = false;
    // Value and mask are read as hexadecimal: "10" means 16.
    value = (U64)STR_ParseInteger(editBoxValue->text(), 16, &ok1);
    mask = (U64)STR_ParseInteger(comboBoxValueMask->currentText(), 16, &ok2);
    if (!ok1 || !ok2) return;
  }
  // With an expression the address fields are not looked at, so their contents do not matter in
  // this mode.
  if (radioButtonExpression->isChecked()) {
    *out = CWatchpoint::FromExpression(comboBoxExpression->currentText(), BP_STATE_ON, (I32)type, (I32)size, (U32)value, mask);
    return;
  }
  bool ok1 = false, ok2 = false;
  const U64 addr = (U64)STR_ParseInteger(editBoxAddress->text(), 16, &ok1);
  const U64 addrMask = (U64)STR_ParseInteger(comboBoxAddrMask->currentText(), 16, &ok2);
  if (!ok1 || !ok2) return;
  CWatchpoint w;
  w.Addr = addr;
  w.AddrMask = addrMask;
  w.State = BP_STATE_ON;
  w.AccessType = (I32)type;
  w.AccessSize = (I32)size;
  w.MatchValue = (U32)value;
  w.ValueMask = mask;
  w.InUse = 1;
  *out = w;
}

// A watchpoint with a symbol name opens in expression mode, one without in manual mode. Both the
// address and the name are filled in, whichever mode is chosen.
void CWatchpointDialog::SetWatchpoint(const CWatchpoint& wp) {
  (wp.SymbolName[0] ? radioButtonExpression : radioButtonManual)->setChecked(true);
  // Padded with zeros to address width: with eight digits, 0x2000 is shown as "00002000", which
  // GetWatchpoint reads back in base 16.
  editBoxAddress->setText(QString::number(wp.Addr, 16).toUpper().rightJustified(BP_AddrDigits(), QLatin1Char('0')));
  const int i = comboBoxExpression->findText(wp.GetSymbolName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) comboBoxExpression->setCurrentIndex(i);
  else comboBoxExpression->setEditText(wp.GetSymbolName());
  const int s = comboBoxAccessSize->findText(BP_ConstText(VXAPI::GetAccessWidthName(wp.AccessSize)));
  // A width without a list entry leaves the selection alone, and the same holds for the access
  // type below.
  if (s >= 0) comboBoxAccessSize->setCurrentIndex(s);
  const int t = comboBoxAccessType->findText(BP_ConstText(VXAPI::GetAccessTypeName(wp.AccessType)));
  if (t >= 0) comboBoxAccessType->setCurrentIndex(t);
  // Called explicitly, since the fields may already have held the same values and then have
  // emitted no signal.
  UpdateControls();
}

// ---- Tracepoint ----------------------------------------------------------------------------

CTracepointDialog::CTracepointDialog(QWidget* parent) : QDialog(parent), m_form(new Ui::TracepointDialog) {
  m_form->setupUi(this);
  radioButtonStart = m_form->radioButtonStart;
  radioButtonStop = m_form->radioButtonStop;
  lineEditLocation = m_form->lineEditLocation;
  buttonBox = m_form->buttonBox;
  // One slot handles the whole button box and tells the buttons apart by pointer.
  connect(buttonBox, &QDialogButtonBox::clicked, this, &CTracepointDialog::OnButtonClicked);
}

CTracepointDialog::~CTracepointDialog() { delete m_form; }

void CTracepointDialog::OnButtonClicked(QAbstractButton* button) {
  // Only OK accepts; any other button of the box closes the dialog as rejected.
  if (button == buttonBox->button(QDialogButtonBox::Ok)) accept();
  else reject();
}
