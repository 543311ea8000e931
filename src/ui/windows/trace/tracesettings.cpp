// tracesettings.cpp: the trace settings and trace timing dialogs (their forms
// are tracesettings.ui and tracetiming.ui).
#include "ui/windows/trace/tracesettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <cmath>

#include "device/devevt.h"
#include "device/device.h"
#include "device/devjob.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numparse.h"
#include "foundation/text/units.h"
#include "project/project.h"
#include "project/settings.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/consolewindow.h"
#include "ui_tracesettings.h"
#include "ui_tracetiming.h"

namespace {

// Lines run in list order through one console instance. An empty list does nothing, which is the
// case when no setting differs.
void _Run(const QStringList& lines) {
  CConsoleWindow* console = CConsoleWindow::Instance();
  for (const QString& line : lines) console->ExecuteCommand(line);
}

// Gives an empty string when the id has no row or the row has no name, so callers need no null
// check.
QString _VarName(int id) {
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  return row && row->name ? QString::fromLatin1(row->name) : QString();
}

// Adds the line number to the id of the first delay, so the four delay variables must keep
// consecutive ids. The line must be 0 to 3, which is not checked here. Values are in picoseconds.
I32 _StoredDelay(int line) { return (I32)APPVAR_Get(VAR_TRACE_PORT_DELAY_0 + line); }

// Compares just the lines that the port width uses: a one-line port is trivially identical, width
// 2 looks at D0 and D1, and any other width looks at all four.
bool _IdenticalFor(int width, const I32 d[4]) {
  if (width == 1) return true;
  if (width == 2) return d[1] == d[0];
  return d[0] == d[1] && d[1] == d[2] && d[2] == d[3];
}

// The maximum count text: commas dropped, decimal unit suffixes; ok false
// when it does not parse.
U64 _ParseCount(const QString& text, bool* ok) {
  bool parsed = false;
  // Removing commas lets "1,000,000" parse as one million. The QString copy is needed because
  // remove() edits in place and text is const.
  const double v = STR_ParseDouble(QString(text).remove(QLatin1Char(',')), STR_UNIT_DECIMAL, &parsed);
  *ok = parsed && v >= 0 && std::isfinite(v);
  if (!*ok) return 0;
  // Converting a double beyond the U64 range is undefined, so values from 1.8e19 up, slightly
  // below 2^64, saturate to the largest count.
  return v >= 1.8e19 ? ~0ull : (U64)v;
}

// A frequency text in whole Hz; 0 when it does not parse.
U64 _ParseClock(const QString& text) {
  bool ok = false;
  const double v = STR_ParseDouble(text, STR_UNIT_FREQUENCY, &ok);
  // Written as !(v >= 1) so that NaN fails too. Fractions below 1 Hz are refused here, since
  // truncating them would give 0 anyway.
  if (!ok || !(v >= 1) || !std::isfinite(v)) return 0;
  // Unlike a count, a clock that is too large is treated as unparsable and gives 0 instead of
  // saturating.
  return v >= 1.8e19 ? 0 : (U64)v;
}

}  // namespace

// ---- helpers -----------------------------------------------------------------------------

QString TRTIMING_FormatDelay(I32 ps, bool blank) {
  // With two decimals the text resolves 10 ps: 2150 gives "+2.15 ns". LoadFromSysVars looks up
  // combo entries by this exact text, so a change of format must reach the list and the lookup
  // alike, and GetDelay must still be able to parse it.
  const float ns = (float)ps / 1000.0f;
  QString t = QString::number((double)ns, 'f', 2);
  // Negative numbers bring their own sign and zero carries none, so the plus is added for positive
  // delays alone.
  if (ps > 0) t.prepend(QLatin1Char('+'));
  if (blank) t += QLatin1Char(' ');
  return t + QStringLiteral("ns");
}

// The default is 2000 ps on the lines in use. Once they are known to be identical, checking D0
// covers the others.
bool TRTIMING_IsDefault(int width, const I32 d[4]) { return _IdenticalFor(width, d) && d[0] == 2000; }

void TRTIMING_FillDelayCombo(QComboBox* box) {
  box->clear();
  // Gives 201 entries, where entry i stands for -5000 + 50 * i ps.
  for (I32 ps = -5000; ps <= 5000; ps += 50) box->addItem(TRTIMING_FormatDelay(ps, true));
  // Entry 140 is -5000 + 140 * 50 = 2000 ps, the default delay. Changing the range or the step
  // moves it, and LoadFromSysVars uses the same index as its fallback.
  box->setCurrentIndex(140);
}

// The order of the enum names matters: code that reads this box takes index 0 as width 1, index 1
// as width 2 and anything else as width 4.
void TRSET_FillPortWidthCombo(QComboBox* box) {
  box->clear();
  box->addItems(SYSVAR_GetEnumNames(SYSVAR_GetByIndex(VAR_TRACE_PORT_WIDTH)));
}

bool TRSET_IsSettingChanged(int id, I64 value, int mode) {
  // An id outside 0 to 124 counts as unchanged in every mode, even CMDGEN_ALL, so no command is
  // made for it.
  if (id < 0 || id > 124) return false;
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(id);
  switch (mode) {
    case CMDGEN_ALL: return true;
    case CMDGEN_CHANGED: {
      const I64 current = APPVAR_Get(id);
      // Variables of 8 bytes are compared in full. For the others the low 32 bits decide, so -1
      // and 0xFFFFFFFF count as the same value whether or not the sign was extended.
      if (row && SYSVAR_GetValueSize(row) == 8) return value != current;
      return (U32)value != (U32)current;
    }
    case CMDGEN_NON_DEFAULT: {
      // A variable without a row is compared with a default of 0.
      const U64 def = row ? SYSVAR_GetDefault(row) : 0;
      if (row && SYSVAR_GetValueSize(row) == 8) return (U64)value != def;
      return (U32)value != (U32)def;
    }
    default: return false;
  }
}

// Returns 0 when a command is due and -1 when the id is out of range or the mode does not ask for
// this value. On -1 the line is left untouched, and a null line turns the call into a pure test.
int TRSET_MakeSysVarCommand(int mode, int id, I64 value, QString* line) {
  if (id < 0 || id > 124 || !TRSET_IsSettingChanged(id, value, mode)) return -1;
  if (line) *line = PROJECT_EchoText(CMD_EDIT_SYSVAR, QVariantList() << _VarName(id) << QString::number(value));
  return 0;
}

// ---- timing dialog --------------------------------------------------------------------------

CTraceTimingDialog::CTraceTimingDialog(QWidget* parent) : CDialog(parent) {
  // A starting value from the stored width. The settings dialog replaces it with the width
  // selected in its own combo box before it runs this dialog.
  portWidth = (int)APPVAR_Get(VAR_TRACE_PORT_WIDTH);
  // The form object is a local that merely hands over pointers. The widgets live on as children of
  // this dialog, so the members stay valid after f is gone.
  Ui::TraceTimingDialog f;
  f.setupUi(this);
  checkBoxOverrideTimings = f.checkBoxOverrideTimings;
  frameTraceTiming = f.frameTraceTiming;
  checkBoxIdenticalDelays = f.checkBoxIdenticalDelays;
  const struct {
    QFrame* frame;
    QComboBox* delay;
  } lines[4] = {{f.frameDelay1, f.comboBoxDelay1},
                {f.frameDelay2, f.comboBoxDelay2},
                {f.frameDelay3, f.comboBoxDelay3},
                {f.frameDelay4, f.comboBoxDelay4}};
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the delay choices.
  for (int k = 0; k < 4; ++k) {
    frameDelay[k] = lines[k].frame;
    comboBoxDelay[k] = lines[k].delay;
    TRTIMING_FillDelayCombo(comboBoxDelay[k]);
    // Connected after the list is filled, so that filling it does not call the slot.
    connect(comboBoxDelay[k], &QComboBox::currentIndexChanged, this, &CTraceTimingDialog::OnComboBoxDelayValueChanged);
  }
  GUI_InitDialog(this);
  checkBoxOverrideTimings->setEnabled(true);
  connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CTraceTimingDialog::OnButtonOkClicked);
  connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTraceTimingDialog::OnButtonCancelClicked);
  connect(checkBoxIdenticalDelays, &QCheckBox::clicked, this, &CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked);
  connect(checkBoxOverrideTimings, &QCheckBox::clicked, this, &CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked);
  // Loading here, before any show, gives the widgets valid values for the settings dialog, which
  // collects timing commands from them even if this dialog was never opened.
  LoadFromSysVars();
}

void CTraceTimingDialog::LoadFromSysVars() {
  I32 d[4];
  for (int k = 0; k < 4; ++k) d[k] = _StoredDelay(k);
  const int width = (int)APPVAR_Get(VAR_TRACE_PORT_WIDTH);
  // Must be set before the delay combos. Changing a combo calls UpdateControls, which copies D0 to
  // the other lines while this box is ticked, so a stale tick would overwrite differing delays as
  // they are loaded.
  checkBoxIdenticalDelays->setChecked(_IdenticalFor(width, d));
  // Stored delays that differ from the default tick the box even if the override flag is 0, so
  // that the real values are shown and can be edited.
  checkBoxOverrideTimings->setChecked(APPVAR_Get(VAR_TRACE_OVERRIDE_TIMINGS) != 0 || !TRTIMING_IsDefault(width, d));
  // Set by hand because setChecked() does not emit clicked(), the signal the override slot is
  // connected to.
  frameTraceTiming->setEnabled(checkBoxOverrideTimings->isChecked());
  for (int k = 0; k < 4; ++k) {
    const int i = comboBoxDelay[k]->findText(TRTIMING_FormatDelay(d[k], true), Qt::MatchFixedString);
    // A stored delay without an entry of its own shows as the default: 2030 ps becomes "+2.03 ns",
    // which the 50 ps steps do not contain, so entry 140 (+2.00 ns) is selected.
    comboBoxDelay[k]->setCurrentIndex(i >= 0 ? i : 140);
  }
}

void CTraceTimingDialog::UpdateControls() {
  // Until the first show, the index changes caused by loading must not rearrange the controls.
  // showEvent clears the flag before it calls this method.
  if (initializing) return;
  // Width 1 leaves D0 alone visible, width 2 adds D1, and width 4 shows all four lines.
  frameDelay[1]->setVisible(portWidth > 1);
  frameDelay[2]->setVisible(portWidth > 2);
  frameDelay[3]->setVisible(portWidth > 2);
  checkBoxIdenticalDelays->setVisible(portWidth > 1);
  const bool identical = checkBoxIdenticalDelays->isChecked();
  for (int k = 1; k < 4; ++k) {
    frameDelay[k]->setEnabled(!identical);
    // This emits currentIndexChanged and so enters UpdateControls again. The recursion ends
    // because setting an index that is already current emits nothing.
    if (identical) comboBoxDelay[k]->setCurrentIndex(comboBoxDelay[0]->currentIndex());
  }
}

// Reads the widgets, not the stored variables. A line outside 0 to 3 falls back to D0, and with
// the override off each line reports the default of 2000 ps whatever its combo shows.
I32 CTraceTimingDialog::GetDelay(int line) const {
  if (line < 0 || line > 3) line = 0;
  if (!checkBoxOverrideTimings->isChecked()) return 2000;
  // Takes the part before the blank, "+2.15" from "+2.15 ns", which is why the combo entries need
  // the form with the blank.
  const QString text = comboBoxDelay[line]->currentText().section(QLatin1Char(' '), 0, 0);
  // Adding 0.5 before floor() rounds to the nearest picosecond, as the product may fall just short
  // of a whole number. It works for negative delays too: -0.15 ns gives floor(-149.5) = -150.
  return (I32)std::floor(text.toDouble() * 1000.0 + 0.5);
}

// Compares all four lines whatever the port width, then the override flag, so ticking the box
// alone counts as a change.
bool CTraceTimingDialog::IsChanged() const {
  for (int k = 0; k < 4; ++k)
    if (GetDelay(k) != _StoredDelay(k)) return true;
  return checkBoxOverrideTimings->isChecked() != (APPVAR_Get(VAR_TRACE_OVERRIDE_TIMINGS) != 0);
}

// One command carries all four delays, so a difference in a single line sends the whole set. An
// unknown mode adds nothing.
void CTraceTimingDialog::CollectCommands(int mode, QStringList* lines) const {
  bool wanted = false;
  if (mode == CMDGEN_ALL) {
    wanted = true;
  } else if (mode == CMDGEN_CHANGED) {
    wanted = IsChanged();
  } else if (mode == CMDGEN_NON_DEFAULT) {
    I32 d[4];
    for (int k = 0; k < 4; ++k) d[k] = _StoredDelay(k);
    // Here the stored delays and the override box decide whether a line is wanted, while the
    // delays written into it come from the widgets.
    wanted = !TRTIMING_IsDefault((int)APPVAR_Get(VAR_TRACE_PORT_WIDTH), d) || checkBoxOverrideTimings->isChecked();
  }
  if (!wanted) return;
  lines->append(PROJECT_EchoText(CMD_PROJECT_SET_TRACE_TIMING,
                                 QVariantList() << GetDelay(0) << GetDelay(1) << GetDelay(2) << GetDelay(3)));
}

void CTraceTimingDialog::Apply() {
  QStringList lines;
  CollectCommands(CMDGEN_CHANGED, &lines);
  _Run(lines);
  // The timing command holds no override flag, so the flag is stored directly. It has to come
  // after CollectCommands, which compares the box with the old flag: storing it first would hide a
  // change of the flag alone.
  APPVAR_Set(VAR_TRACE_OVERRIDE_TIMINGS, checkBoxOverrideTimings->isChecked() ? 1 : 0);
}

// The stored flag decides first: with it at 0 the text is "Default" whatever the delays are.
// Identical lines give one value, such as "Delay +2.00 ns".
QString CTraceTimingDialog::GetSummaryText() const {
  if (APPVAR_Get(VAR_TRACE_OVERRIDE_TIMINGS) == 0) return QStringLiteral("Default");
  I32 d[4];
  for (int k = 0; k < 4; ++k) d[k] = _StoredDelay(k);
  if (_IdenticalFor(portWidth, d)) return QStringLiteral("Delay ") + TRTIMING_FormatDelay(d[0], true);
  QStringList parts;
  // Differing lines are listed one by one: width 2 with 2000 and 1500 ps gives "D0 +2.00ns, D1
  // +1.50ns". The clamp keeps the index within the four lines.
  for (int i = 0; i < std::clamp(portWidth, 1, 4); ++i)
    parts.append(QStringLiteral("D%1 ").arg(i) + TRTIMING_FormatDelay(GetDelay(i), false));
  return parts.join(QStringLiteral(", "));
}

void CTraceTimingDialog::OnComboBoxDelayValueChanged() { UpdateControls(); }
void CTraceTimingDialog::OnButtonOkClicked() {
  SetResult(1);
  Apply();
  QDialog::accept();
}
void CTraceTimingDialog::OnButtonCancelClicked() {
  SetResult(0);
  reject();
}

void CTraceTimingDialog::reject() {
  // The trace settings dialog collects its lines from these widgets when it
  // is applied: a cancelled choice must not stay in them until the next show.
  LoadFromSysVars();
  CDialog::reject();
}
void CTraceTimingDialog::OnCheckBoxIdenticalDelaysClicked() { UpdateControls(); }
void CTraceTimingDialog::OnCheckBoxOverrideTimingsClicked() {
  frameTraceTiming->setEnabled(checkBoxOverrideTimings->isChecked());
}

void CTraceTimingDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // Has to precede the two calls below, because UpdateControls returns at once while the flag is
  // set. Reloading on each show also picks up delays changed elsewhere since the last one.
  initializing = false;
  LoadFromSysVars();
  UpdateControls();
  GUI_CenterOnParent(this);
}

// ---- settings dialog -------------------------------------------------------------------------

CTraceSettingsDialog::CTraceSettingsDialog(QWidget* parent) : CDialog(parent) {
  // The results of the core speed and SWO speed jobs come back through this listener, not as
  // return values of the requests.
  DEVEVT_AddListener(this);
  // Created before any load, since LoadFromSysVars asks it for the timing summary. As a child of
  // this dialog it is deleted along with it.
  timingDialog = new CTraceTimingDialog(this);
  BuildForm();
  GUI_InitDialog(this);
  // Filled before its signal is connected, so the slot does not run for each change made while
  // filling.
  TRSET_FillPortWidthCombo(comboBoxTracePortWidth);
  connect(comboBoxTracePortWidth, &QComboBox::currentIndexChanged, this,
          &CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged);
  connect(comboBoxTraceSource, &QComboBox::currentIndexChanged, this,
          &CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged);
  connect(buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CTraceSettingsDialog::OnButtonOkClicked);
  connect(buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CTraceSettingsDialog::OnButtonCancelClicked);
  connect(buttonSave, &QPushButton::clicked, this, &CTraceSettingsDialog::OnButtonSaveToProjectClicked);
  connect(buttonTraceTiming, &QToolButton::clicked, this, &CTraceSettingsDialog::OnButtonTraceTimingClicked);
  // editingFinished rather than valueChanged: each signal schedules a device job, which should not
  // happen at every keystroke.
  connect(spinBoxCpuClockSWO, &QSpinBox::editingFinished, this, &CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged);
  connect(editBoxCpuClock, &QLineEdit::textChanged, this, &CTraceSettingsDialog::OnEditBoxCPUClockTextChanged);
  // stateChanged also fires when the program changes the box, so LoadFromSysVars can trigger these
  // two slots, and with them a core speed measurement.
  connect(checkBoxAutoSelectSWOClock, &QCheckBox::stateChanged, this,
          &CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered);
  connect(checkBoxAutoSelectCpuClock, &QCheckBox::stateChanged, this,
          &CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered);
}

CTraceSettingsDialog::~CTraceSettingsDialog() = default;

// Has to run before the constructor connects signals: it sets the widget pointers and adds the OK
// and Cancel buttons, for which buttonBox->button() would otherwise return null.
void CTraceSettingsDialog::BuildForm() {
  Ui::TraceSettingsDialog f;
  f.setupUi(this);
  comboBoxTraceSource = f.comboBoxTraceSource;
  stack = f.stackTraceSource;
  checkBoxTimestamps = f.checkBoxTimestamps;
  editBoxCpuClock = f.editBoxCpuClock;
  comboBoxTracePortWidth = f.comboBoxTracePortWidth;
  editBoxMaxInstCnt = f.editBoxMaxInstCnt;
  editBoxTraceTiming = f.editBoxTraceTiming;
  buttonTraceTiming = f.buttonTraceTiming;
  checkBoxTimestampsSWO = f.checkBoxTimestampsSWO;
  checkBoxAutoSelectCpuClock = f.checkBoxAutoSelectCpuClock;
  spinBoxCpuClockSWO = f.spinBoxCpuClockSWO;
  checkBoxAutoSelectSWOClock = f.checkBoxAutoSelectSWOClock;
  comboBoxSWOClock = f.comboBoxSWOClock;
  // The position in this array is the bit number in the port mask, so the order must follow the
  // bits.
  QCheckBox* const ports[32] = {f.checkBox0, f.checkBox1, f.checkBox2, f.checkBox3, f.checkBox4, f.checkBox5,
                                 f.checkBox6, f.checkBox7, f.checkBox8, f.checkBox9, f.checkBox10, f.checkBox11,
                                 f.checkBox12, f.checkBox13, f.checkBox14, f.checkBox15, f.checkBox16, f.checkBox17,
                                 f.checkBox18, f.checkBox19, f.checkBox20, f.checkBox21, f.checkBox22, f.checkBox23,
                                 f.checkBox24, f.checkBox25, f.checkBox26, f.checkBox27, f.checkBox28, f.checkBox29,
                                 f.checkBox30, f.checkBox31};
  for (int bit = 0; bit < 32; ++bit) checkBoxPort[bit] = ports[bit];
  editBoxCpuClockTraceBuffer = f.editBoxCpuClockTraceBuffer;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the timing summary's
  // window-coloured background, the timing button's icon and the button
  // box's buttons ("Save to Project" has no standard kind; it comes first
  // in the tab order, before OK and Cancel).
  GUI_SetBackgroundRole(editBoxTraceTiming, QPalette::Window);
  buttonTraceTiming->setIcon(GUI_GetIcon(QStringLiteral("pencil.png")));
  buttonSave = buttonBox->addButton(QStringLiteral("  Save to Project  "), QDialogButtonBox::ActionRole);
  buttonBox->addButton(QDialogButtonBox::Ok);
  buttonBox->addButton(QDialogButtonBox::Cancel);
}

void CTraceSettingsDialog::LoadFromSysVars() {
  const int source = (int)APPVAR_Get(VAR_TRACE_SOURCE);
  comboBoxTraceSource->setCurrentIndex(source >= 0 && source <= 3 ? source : 0);
  // The page order differs from the source order: source 2 is on page 3 and source 3 on page 2.
  // OnComboBoxTraceSourceIndexChanged repeats this mapping and must stay in step. It is also set
  // here because that slot does not run when the index stays the same.
  stack->setCurrentIndex(source == 1 ? 1 : source == 2 ? 3 : source == 3 ? 2 : 0);
  const QString width = SYSVAR_GetValueText(SYSVAR_GetByIndex(VAR_TRACE_PORT_WIDTH));
  comboBoxTracePortWidth->setCurrentIndex(comboBoxTracePortWidth->findText(width, Qt::MatchFixedString));
  const U64 maxCount = (U64)APPVAR_Get(VAR_TRACE_MAX_INST_CNT);
  // Counts up to 99999 appear as plain digits and larger ones with a unit suffix, a form that
  // _ParseCount reads with the same decimal units.
  editBoxMaxInstCnt->setText(maxCount > 99999 ? STR_FormatWithUnit(maxCount, 1, false, false, STR_UNIT_DECIMAL)
                                              : QString::number(maxCount));
  editBoxTraceTiming->setText(timingDialog->GetSummaryText());
  checkBoxTimestamps->setChecked(APPVAR_Get(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  const QString clock =
      STR_FormatWithUnit((U64)APPVAR_Get(VAR_TRACE_CORE_CLOCK), 1, false, true, STR_UNIT_FREQUENCY);
  // Both clock fields show the same variable. CollectCommands reads the one that belongs to the
  // selected source.
  editBoxCpuClock->setText(clock);
  editBoxCpuClockTraceBuffer->setText(clock);
  // Takes the same path as a finished measurement: it fills the spin box and requests the matching
  // SWO speeds. A stored 0 means automatic.
  OnCoreSpeedMeasured((U64)APPVAR_Get(VAR_SWO_CPU_SPEED));
  const I64 swo = APPVAR_Get(VAR_SWO_SPEED);
  // A speed of 0 means automatic and shows the first entry. Any other speed is selected if listed,
  // or else put in as free text.
  if (swo == 0 && comboBoxSWOClock->count() > 0) {
    comboBoxSWOClock->setCurrentIndex(0);
  } else {
    const int i = comboBoxSWOClock->findText(QString::number(swo));
    if (i >= 0) comboBoxSWOClock->setCurrentIndex(i);
    else comboBoxSWOClock->setEditText(QString::number(swo));
  }
  SetSWOPortMask((U32)APPVAR_Get(VAR_SWO_PORTMASK));
  checkBoxAutoSelectCpuClock->setChecked(APPVAR_Get(VAR_SWO_CPU_SPEED) == 0);
  checkBoxAutoSelectSWOClock->setChecked(swo == 0);
  checkBoxTimestampsSWO->setChecked(APPVAR_Get(VAR_TRACE_TIMESTAMPS_ENABLED) != 0);
  UpdateSWOControls();
}

void CTraceSettingsDialog::UpdateSWOControls() {
  // The controls handled here belong to source 3, so for other sources they are left as they are.
  if (comboBoxTraceSource->currentIndex() != 3) return;
  const CDevice* d = CDevice::Instance();
  // Having no device counts the same as a device without SWO support: the controls are disabled.
  const bool swo = d && d->GetHWCapability(HW_CAP_SWO) != 0;
  checkBoxAutoSelectCpuClock->setEnabled(swo);
  checkBoxAutoSelectSWOClock->setEnabled(swo);
  checkBoxTimestampsSWO->setEnabled(swo);
  spinBoxCpuClockSWO->setEnabled(swo && !checkBoxAutoSelectCpuClock->isChecked());
  comboBoxSWOClock->setEnabled(swo && !checkBoxAutoSelectSWOClock->isChecked());
  if (!swo) {
    spinBoxCpuClockSWO->setRange(0, 0);
    comboBoxSWOClock->clear();
  }
}

// The measurement is asynchronous: the speed arrives later in OnDeviceMeasureCoreSpeedDone. With
// the automatic box clear, or without a device, just the enabled states are refreshed.
void CTraceSettingsDialog::RequestCoreSpeed() {
  if (checkBoxAutoSelectCpuClock->isChecked()) {
    if (CDevice* d = CDevice::Instance()) {
      DEVICE_JOB job{};
      job.JobType = JT_MEASURE_CORE_SPEED;
      d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_MEASURE_CORE_SPEED));
    }
  }
  UpdateSWOControls();
}

void CTraceSettingsDialog::RequestSWOSpeeds(U32 cpuClock) {
  CDevice* d = CDevice::Instance();
  if (!d) return;
  DEVICE_JOB job{};
  job.JobType = JT_SWO_GET_COMPAT_SPEEDS;
  job.Param0 = cpuClock;
  // The request is for ten speeds, and the 40 bytes allocated below hold ten U32 values of 4
  // bytes. OnDeviceGetCompatibleSWOSpeedsDone reads at most ten as well, so the three numbers must
  // change together.
  job.Param1 = 10;
  if (d->AllocJobParam(&job, 0, 40) < 0) return;
  // If scheduling fails, the parameter memory allocated above is still held by this job and has to
  // be released here.
  if (d->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_SWO_GET_COMPAT_SPEEDS)) < 0) d->ReleaseJob(&job);
}

void CTraceSettingsDialog::OnCoreSpeedMeasured(U64 hz) {
  // Clamped separately for each use: 5,000,000,000 Hz puts 2147483646 in the spin box, whose value
  // is an int, and 4294967295 in the request, which takes a U32.
  spinBoxCpuClockSWO->setValue((int)std::min<U64>(hz, 2147483646));
  RequestSWOSpeeds((U32)std::min<U64>(hz, 0xFFFFFFFFu));
}

void CTraceSettingsDialog::FillSWOSpeeds(const QList<U32>& speeds) {
  // Must be read before clear(), which empties the text it comes from. A result of -1 is taken as
  // no usable entry, and the stored speed is used instead.
  const int wanted0 = GetSWOSpeed();
  const I64 wanted = wanted0 == -1 ? APPVAR_Get(VAR_SWO_SPEED) : wanted0;
  comboBoxSWOClock->clear();
  for (U32 s : speeds) comboBoxSWOClock->addItem(QString::number(s));
  if (checkBoxAutoSelectSWOClock->isChecked()) {
    comboBoxSWOClock->setCurrentIndex(0);
    return;
  }
  // Keeps the earlier choice across the refill. A speed missing from the new list stays as free
  // text instead of jumping to another entry.
  const int i = comboBoxSWOClock->findText(QString::number(wanted));
  if (i >= 0) comboBoxSWOClock->setCurrentIndex(i);
  else comboBoxSWOClock->setEditText(QString::number(wanted));
}

// Returns 0 for automatic, the same meaning that 0 has in the stored variable.
U32 CTraceSettingsDialog::GetSWOCpuClock() const {
  return checkBoxAutoSelectCpuClock->isChecked() ? 0 : (U32)spinBoxCpuClockSWO->value();
}

// Returns 0 for automatic. Otherwise the text is parsed as a frequency, so typed entries work as
// well as listed ones.
int CTraceSettingsDialog::GetSWOSpeed() const {
  if (checkBoxAutoSelectSWOClock->isChecked()) return 0;
  const QByteArray t = comboBoxSWOClock->currentText().toUtf8();
  return VXAPI::ParseFrequencyText(t.constData());
}

U32 CTraceSettingsDialog::GetSWOPortMask() const {
  U32 m = 0;
  // Check box n sets bit n: boxes 0 and 3 give 0x9. The unsigned 1u keeps the shift valid for bit
  // 31.
  for (int bit = 0; bit < 32; ++bit)
    if (checkBoxPort[bit]->isChecked()) m |= 1u << bit;
  return m;
}

void CTraceSettingsDialog::SetSWOPortMask(U32 mask) {
  for (int bit = 0; bit < 32; ++bit) checkBoxPort[bit]->setChecked((mask >> bit) & 1);
}

// Text that does not parse gives 0, the same as a typed 0. CollectCommands calls _ParseCount
// itself because it has to tell the two apart.
U64 CTraceSettingsDialog::GetMaxInstCount() const {
  bool ok = false;
  return _ParseCount(editBoxMaxInstCnt->text(), &ok);
}

void CTraceSettingsDialog::CollectCommands(int mode, QStringList* lines) const {
  // With nothing selected the index is -1, which is treated as source 0.
  const int source = std::max(comboBoxTraceSource->currentIndex(), 0);
  if (TRSET_IsSettingChanged(VAR_TRACE_SOURCE, source, mode))
    lines->append(PROJECT_EchoText(CMD_PROJECT_SET_TRACE_SOURCE,
                                   QVariantList() << SYSVAR_GetValueText(SYSVAR_GetByIndex(VAR_TRACE_SOURCE), source)));
  QString line;
  // Appends a line only if the mode asks for the value. The shared line variable is rewritten
  // before each append.
  auto sysVar = [&](int id, I64 value) {
    if (TRSET_MakeSysVarCommand(mode, id, value, &line) == 0) lines->append(line);
  };
  // Beyond the source itself, only settings of the selected source give lines, so edits made on
  // another source's page are not sent.
  if (source == 1) {
    const int index = comboBoxTracePortWidth->currentIndex();
    const int w = index == 0 ? 1 : index == 1 ? 2 : 4;
    if (TRSET_IsSettingChanged(VAR_TRACE_PORT_WIDTH, w, mode))
      lines->append(PROJECT_EchoText(CMD_PROJECT_SET_TRACE_PORT_WIDTH, QVariantList() << w));
    timingDialog->CollectCommands(mode, lines);
    // A count that does not parse gives no line, as a clock does: a typo
    // must not turn into a limit of 0 that stores nothing.
    bool ok = false;
    const U64 count = _ParseCount(editBoxMaxInstCnt->text(), &ok);
    if (ok) sysVar(VAR_TRACE_MAX_INST_CNT, (I64)count);
    sysVar(VAR_TRACE_TIMESTAMPS_ENABLED, checkBoxTimestamps->isChecked() ? 1 : 0);
    // A result of 0 means the text did not parse, so the stored clock is left alone.
    if (const U64 hz = _ParseClock(editBoxCpuClock->text())) sysVar(VAR_TRACE_CORE_CLOCK, (I64)hz);
  } else if (source == 2) {
    if (const U64 hz = _ParseClock(editBoxCpuClockTraceBuffer->text())) sysVar(VAR_TRACE_CORE_CLOCK, (I64)hz);
  } else if (source == 3) {
    const int s = GetSWOSpeed();
    const U32 c = GetSWOCpuClock();
    // One command sets both speeds, so a change in either sends both. A value of 0 stands for
    // automatic.
    if (TRSET_IsSettingChanged(VAR_SWO_CPU_SPEED, c, mode) || TRSET_IsSettingChanged(VAR_SWO_SPEED, s, mode))
      lines->append(PROJECT_EchoText(CMD_PROJECT_CONFIG_SWO,
                                     QVariantList() << QString::fromUtf8(VXAPI::GetFrequencyText(s, true))
                                                    << QString::fromUtf8(VXAPI::GetFrequencyText((I32)c, true))));
    sysVar(VAR_TRACE_TIMESTAMPS_ENABLED, checkBoxTimestampsSWO->isChecked() ? 1 : 0);
    sysVar(VAR_SWO_PORTMASK, (I64)GetSWOPortMask());
  }
}

void CTraceSettingsDialog::ApplySettings() {
  QStringList lines;
  CollectCommands(CMDGEN_CHANGED, &lines);
  _Run(lines);
}

void CTraceSettingsDialog::accept() {
  ApplySettings();
  QDialog::accept();
}

// Works in two passes: the non-default lines go to the project file, then accept() runs the
// changed lines through the console and closes the dialog. If the file update fails, the message
// and the Saved signal are left out, but the settings are still applied.
void CTraceSettingsDialog::SaveToProject() {
  QStringList lines;
  CollectCommands(CMDGEN_NON_DEFAULT, &lines);
  const QString path = SCR_GetProjectFilePath();
  if (UpdateProjectFileSettings(path, false, lines, CProject::GetTraceSettingsPatterns(), true) == 0) {
    LOG_GuiInfo(QString::fromUtf8(MSG_Format(239, nullptr, 0)));
    emit CProject::Instance()->Saved(path);
  }
  accept();
}

void CTraceSettingsDialog::OnDeviceMeasureCoreSpeedDone(U64 hz) { OnCoreSpeedMeasured(hz); }

void CTraceSettingsDialog::OnDeviceGetCompatibleSWOSpeedsDone(U32, U32 count, U32* speeds) {
  QList<U32> list;
  // A null array gives an empty list, and no more than ten entries are read, the number the
  // request made room for.
  for (U32 i = 0; speeds && i < std::min<U32>(count, 10); ++i) list.append(speeds[i]);
  FillSWOSpeeds(list);
}

void CTraceSettingsDialog::OnComboBoxTracePortWidthIndexChanged() { UpdateSWOControls(); }

void CTraceSettingsDialog::OnComboBoxTraceSourceIndexChanged() {
  const int i = comboBoxTraceSource->currentIndex();
  // Choosing source 3 starts a measurement if the CPU clock is automatic, so the clock and the
  // speed list are renewed.
  if (i == 3) RequestCoreSpeed();
  stack->setCurrentIndex(i == 1 ? 1 : i == 2 ? 3 : i == 3 ? 2 : 0);
  UpdateSWOControls();
}

void CTraceSettingsDialog::OnButtonOkClicked() { accept(); }
void CTraceSettingsDialog::OnButtonCancelClicked() { reject(); }
void CTraceSettingsDialog::OnButtonSaveToProjectClicked() { SaveToProject(); }

void CTraceSettingsDialog::OnButtonTraceTimingClicked() {
  const int index = comboBoxTracePortWidth->currentIndex();
  // Passes on the width selected now, which may not be stored yet, so that the timing dialog shows
  // the right number of lines.
  timingDialog->portWidth = index == 0 ? 1 : index == 1 ? 2 : 4;
  // exec() blocks until the dialog closes. Its OK applies the delays at once, so cancelling the
  // settings dialog afterwards does not take them back.
  timingDialog->exec();
  editBoxTraceTiming->setText(timingDialog->GetSummaryText());
}

// With the automatic box ticked the clock passed on is 0, not the number in the spin box.
void CTraceSettingsDialog::OnSpinBoxCPUClockValueChanged() { RequestSWOSpeeds(GetSWOCpuClock()); }
void CTraceSettingsDialog::OnEditBoxCPUClockTextChanged() {}

void CTraceSettingsDialog::OnActionAutoSelectSWOSpeedTriggered() {
  // Automatic mode shows the first entry, the same choice FillSWOSpeeds makes when a new list
  // arrives.
  if (checkBoxAutoSelectSWOClock->isChecked() && comboBoxSWOClock->count() > 0) comboBoxSWOClock->setCurrentIndex(0);
  UpdateSWOControls();
}

void CTraceSettingsDialog::OnActionAutoSelectCpuSpeedTriggered() { RequestCoreSpeed(); }

void CTraceSettingsDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // Reloading at each show drops edits left in the widgets by an earlier cancel.
  LoadFromSysVars();
  UpdateSWOControls();
  const int w = 55 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0"));
  QWidget* swoPage = stack->widget(2);
  // The height follows the SWO page whichever page is visible: a size hint of 300 gives 399. The
  // width is that of 55 zeros, so it scales with the font.
  const int h = swoPage ? (int)(1.333 * swoPage->sizeHint().height()) : sizeHint().height();
  resize(std::max(w, 200), std::max(h, 100));
  QWidget* active = QApplication::activeWindow();
  // Centres on the active window, or on the mouse cursor if there is none or it is this dialog
  // itself.
  const QPoint centre = active && active != this ? active->mapToGlobal(active->rect().center()) : QCursor::pos();
  const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // For a centre of (960, 540), a size of 400 x 300 and a title bar of 30, the dialog moves to
  // (760, 360).
  move(centre.x() - width() / 2, centre.y() - height() / 2 - titleBar);
}
