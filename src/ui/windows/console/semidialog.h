// semidialog.h: the semihosting settings dialog: file permissions, the
// traps that count, the input path and the advanced trap numbers and
// address, loaded from and stored into the settings list. GUI thread only.
#pragma once

#include "ui/widgets/dialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CSemihostSettingsDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CSemihostSettingsDialog(QWidget* parent = nullptr);
  void LoadSettings();
  void StoreSettings();
  void UpdateAdvancedGroup();

  QGroupBox* groupBoxSemiOps;
  QComboBox* comboBoxAllowFileRead;
  QComboBox* comboBoxAllowFileWrite;
  QComboBox* comboBoxAllowFileRename;
  QComboBox* comboBoxAllowFileRemove;
  QGroupBox* groupBoxSemiConfig;
  QComboBox* comboBoxModeSVC;
  QLabel* labelModeBKPT;
  QComboBox* comboBoxModeBKPT;
  QComboBox* comboBoxModeBP;
  QComboBox* comboBoxInputMode;
  QGroupBox* groupBoxAdvanced;
  QLineEdit* lineEditThumbSVCNumber;
  QLineEdit* lineEditArmSVCNumber;
  QLineEdit* lineEditBKPTNumber;
  QLineEdit* lineEditBPAddr;
  QPushButton* buttonSave;
  QPushButton* buttonOk;
  QPushButton* buttonCancel;

 public slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonCancelClicked();
  void OnButtonOkClicked();
  void OnCheckBoxAdvancedClicked();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The dialog the handler owns (made on first use with the main window as parent).
CSemihostSettingsDialog* SEMICFG_Dialog();
