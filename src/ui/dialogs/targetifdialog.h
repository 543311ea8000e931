// targetifdialog.h: CTargetInterfaceDialog, the modal "Target Interface
// Settings" dialog: the target interface (JTAG, cJTAG, SWD), the interface
// speed and the target's place in a JTAG scan chain; reads and writes the
// TargetInterface element of the connection settings. While a target
// connection is open only the speed can change. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CTargetInterfaceDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CTargetInterfaceDialog(QWidget* parent);
  ~CTargetInterfaceDialog() override;

  void ReadSettingsXml(const QString& text);
  QString WriteSettingsXml() const;
  // 1 after OK, 0 otherwise; the modal run's own result is always rejected.
  int GetAccepted() const { return accepted; }
  bool IsLocked() const { return locked; }
  void UpdateControls();

  QGroupBox* groupBoxTargetIF;
  QComboBox* comboBoxTargetIF;
  QGroupBox* groupBoxMultipleTargets;
  QLabel* labelDRPre;
  QComboBox* comboBoxDRPre;
  QLabel* labelIRPre;
  QLineEdit* lineEditIRPre;
  QGroupBox* groupBoxSpeed;
  QRadioButton* radioButtonSpeedAuto;
  QRadioButton* radioButtonSpeedAdaptive;
  QRadioButton* radioButtonSpeedManual;
  QComboBox* comboBoxSpeed;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnComboBoxDRPreItemChanged();
  void OnTextBoxIRPreEdited();
  void OnRadioButtonSpeedClicked();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();
  void showEvent(QShowEvent* event) override;

 private:
  void _SetupForm();

  QFrame* frameAuto;
  QFrame* frameAdaptive;
  QFrame* frameManual;
  QButtonGroup* speedGroup;
  int accepted;  // 1 after OK, 0 from construction and after Cancel
  bool locked;   // a target connection was open at construction
};
