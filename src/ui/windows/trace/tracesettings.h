// tracesettings.h: the trace settings dialog (trace source and, per source,
// port width, line timing, CPU clock, timestamps, maximum instruction count,
// SWO clocks and stimulus ports) and the trace timing dialog of the data
// line delays. Neither writes a system variable itself: each turns values
// into command lines run through the console as if typed, and "Save to
// Project" writes the non-default lines into the project script.
// GUI thread only.
#pragma once

#include <QStringList>

#include "device/devlistener.h"
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

// Which values become command lines.
enum CMDGEN_MODES { CMDGEN_ALL = 0, CMDGEN_CHANGED = 1, CMDGEN_NON_DEFAULT = 2 };

// The delay text: "+2.00 ns", "-0.15 ns", "0.00 ns" (without the blank:
// "+2.00ns").
QString TRTIMING_FormatDelay(I32 ps, bool blank);
bool TRTIMING_IsDefault(int width, const I32 delays[4]);
void TRTIMING_FillDelayCombo(QComboBox* box);
void TRSET_FillPortWidthCombo(QComboBox* box);
bool TRSET_IsSettingChanged(int id, I64 value, int mode);
int TRSET_MakeSysVarCommand(int mode, int id, I64 value, QString* line);

class CTraceTimingDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CTraceTimingDialog(QWidget* parent);

  void LoadFromSysVars();
  void UpdateControls();
  I32 GetDelay(int line) const;
  bool IsChanged() const;
  void CollectCommands(int mode, QStringList* lines) const;
  void Apply();
  QString GetSummaryText() const;

  int portWidth;              // set by the trace settings dialog before a run
  bool initializing = true;   // until the first show

  QCheckBox* checkBoxOverrideTimings;
  QFrame* frameTraceTiming;
  QCheckBox* checkBoxIdenticalDelays;
  QFrame* frameDelay[4];
  QComboBox* comboBoxDelay[4];
  QDialogButtonBox* buttonBox;

 public slots:
  void OnComboBoxDelayValueChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnCheckBoxIdenticalDelaysClicked();
  void OnCheckBoxOverrideTimingsClicked();

 public:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
};

class CTraceSettingsDialog : public CDialog, public CDeviceEventListener {
  Q_OBJECT
 public:
  explicit CTraceSettingsDialog(QWidget* parent);
  ~CTraceSettingsDialog() override;

  void LoadFromSysVars();
  void UpdateSWOControls();
  void RequestCoreSpeed();
  void RequestSWOSpeeds(U32 cpuClock);
  void OnCoreSpeedMeasured(U64 hz);
  void FillSWOSpeeds(const QList<U32>& speeds);
  U32 GetSWOCpuClock() const;
  int GetSWOSpeed() const;
  U32 GetSWOPortMask() const;
  void SetSWOPortMask(U32 mask);
  U64 GetMaxInstCount() const;
  void CollectCommands(int mode, QStringList* lines) const;
  void ApplySettings();
  void SaveToProject();

  CTraceTimingDialog* timingDialog;
  QComboBox* comboBoxTraceSource;
  QStackedWidget* stack;
  QCheckBox* checkBoxTimestamps;
  QLineEdit* editBoxCpuClock;
  QComboBox* comboBoxTracePortWidth;
  QLineEdit* editBoxMaxInstCnt;
  QLineEdit* editBoxTraceTiming;
  QToolButton* buttonTraceTiming;
  QCheckBox* checkBoxTimestampsSWO;
  QCheckBox* checkBoxAutoSelectCpuClock;
  QSpinBox* spinBoxCpuClockSWO;
  QCheckBox* checkBoxAutoSelectSWOClock;
  QComboBox* comboBoxSWOClock;
  QCheckBox* checkBoxPort[32];
  QLineEdit* editBoxCpuClockTraceBuffer;
  QDialogButtonBox* buttonBox;
  QPushButton* buttonSave;

  // Device events.
  void OnDeviceMeasureCoreSpeedDone(U64 hz) override;
  void OnDeviceGetCompatibleSWOSpeedsDone(U32 cpuClock, U32 count, U32* speeds) override;

 public slots:
  void OnComboBoxTracePortWidthIndexChanged();
  void OnComboBoxTraceSourceIndexChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSaveToProjectClicked();
  void OnButtonTraceTimingClicked();
  void OnSpinBoxCPUClockValueChanged();
  void OnEditBoxCPUClockTextChanged();
  void OnActionAutoSelectSWOSpeedTriggered();
  void OnActionAutoSelectCpuSpeedTriggered();

 protected:
  void showEvent(QShowEvent* event) override;

 public:
  void accept() override;

 private:
  void BuildForm();
};
