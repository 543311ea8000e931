// projectwizard.h: CProjectWizard, the modal "New Project Wizard" of four
// pages (target device, connection, program file, optional settings). It
// writes no file: Finish has the device thread look the device up, then
// hands the new project's command lines and its initial register settings
// to the main window through Finished. GUI thread only; each probe library
// call takes ProbeApiMutex on its own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/core_plugin_api.h"
#include "device/devlistener.h"
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class CComboBox;
class CTableIconPosWidget;
class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;

class CProjectWizard : public CDialog, public CDeviceEventListener {
  Q_OBJECT
 public:
  explicit CProjectWizard(QWidget* parent);
  ~CProjectWizard() override;

  // A bank's loader list is read up to this many names.
  enum { MAX_LOADERS = 256 };

  // The device as shown without the " (Big Endian)" suffix.
  QString GetDeviceName() const;
  QString GetProgramFile() const;
  QString GetPeripheralFile() const;
  QString GetCpuSvdFile() const;
  QString GetInstSetExtension() const;
  QString GetVexoScriptFile() const;
  QString GetVexoLogFile() const;
  // The core value the probe library gives for the device (0 when unknown).
  U32 GetDeviceCore() const;
  // The field whose text a project line cannot hold (a double quote or a
  // line break), empty when every one can.
  QString GetUnwritableField() const;
  // A device-information request is posted and its answer not yet in.
  bool IsFinishPending() const { return pendingBuffer != nullptr; }

  const QList<U64>& GetFlashBankAddrs() const { return bankAddrs; }
  const QStringList& GetChosenLoaders() const { return chosenLoaders; }
  const QStringList& GetDefaultLoaders() const { return defaultLoaders; }
  CComboBox* GetLoaderDropDown() const { return loaderDropDown; }
  bool IsLoaderDropDownOpen() const { return dropDownOpen; }
  QPushButton* GetBackButton() const { return buttonBack; }
  QPushButton* GetNextButton() const { return buttonNext; }
  QPushButton* GetCancelButton() const { return buttonCancel; }

  // The form.
  QFrame* frameTitle;
  QLabel* labelTitle;
  QLabel* labelSubTitle;
  QStackedWidget* stackedWidget;
  QFrame* frameButtons;
  QDialogButtonBox* buttonBox;
  // Page 0.
  QLabel* labelTargetDevice;
  QLineEdit* editBoxTargetDevice;
  QToolButton* buttonSelectDevice;
  QFrame* frameTargetDeviceEditBox;
  QLabel* labelCpuSvd;
  QFrame* frameCpuSvdComboBox;
  QComboBox* comboBoxCpuSvdFile;
  QToolButton* buttonSelectCpuSvdFile;
  QFrame* frameInstSetExtension;
  QComboBox* comboBoxInstSetExtensions;
  QLabel* labelTargetPeripherals;
  QFrame* framePeripheralsEditBox;
  QLineEdit* editBoxTargetPeripherals;
  QToolButton* buttonSelectPeripherals;
  QFrame* frameFlashBanks;
  QLabel* labelFlashBanks;
  CTableIconPosWidget* tableWidgetFlashBanks;
  // Page 1.
  QLabel* labelTargetInterface;
  QLabel* labelTIFSpeed;
  QComboBox* comboBoxTargetInterface;
  QComboBox* comboBoxTIFSpeed;
  QLabel* labelHostInterface;
  QLabel* labelHostOption;
  QComboBox* comboBoxHostInterface;
  QLineEdit* editBoxHostOption;
  QFrame* frameUSB;
  QTableWidget* tableWidgetUSB;
  QFrame* frameIP;
  QTableWidget* tableWidgetIP;
  // Page 2.
  QLabel* labelProgramFile;
  QFrame* frameProgramFileEditBox;
  QLineEdit* editBoxProgramFile;
  QToolButton* buttonSelectProgramFile;
  // Page 3.
  QGroupBox* groupBoxInitialPC;
  QRadioButton* radioButtonSetPCToElfEntryPoint;
  QRadioButton* radioButtonReadPCFromVectorTable;
  QRadioButton* radioButtonReadPCFromLocation;
  QLineEdit* lineEditReadFromLocationPC;
  QRadioButton* radioButtonSetPCToLocation;
  QLineEdit* lineEditLocationPC;
  QRadioButton* radioButtonDoNotSetPC;
  QGroupBox* groupBoxInitialSP;
  QRadioButton* radioButtonReadSPFromVectorTable;
  QRadioButton* radioButtonReadSPFromLocation;
  QLineEdit* lineEditReadFromLocationSP;
  QRadioButton* radioButtonSetSPToLocation;
  QLineEdit* lineEditLocationSP;
  QRadioButton* radioButtonDoNotSetSP;
  QGroupBox* groupBoxVexoScriptFile;
  QLineEdit* editBoxVexoScriptFile;
  QToolButton* buttonSelectVexoScriptFile;
  QGroupBox* groupBoxVexoLogFile;
  QLineEdit* editBoxVexoLogFile;
  QToolButton* buttonSelectVexoLogFile;

 signals:
  // The initial register settings (a CORE_SCRIPT_FUNC_PARAS, valid while the
  // signal is delivered) and the new project's command lines.
  void Finished(void* paras, QStringList lines);

 public slots:
  void ValidatePageTargetSettings();
  void ValidatePageConnectionSettings() {}
  void ValidatePageProgramFile() {}
  void ValidatePageAdditionalSettings() {}
  void UpdateFlashBanksList();
  void UpdateEmulatorList();
  void UpdateEmulatorList_IP();
  void UpdateEmulatorList_USB();
  void finish(const char* device, U32 core);
  void OnCurrentPageChanged(int index);
  void OnButtonSelectDevicePressed();
  void OnButtonSelectProgramFilePressed();
  void OnButtonSelectCpuSvdFilePressed();
  void OnButtonSelectPeripheralsPressed();
  void OnFlashBanksCellClicked(int row, int column);
  void OnFlashBanksDropDownMenuRequested(QRect cell, QString current, QStringList loaders);
  void OnFlashBanksComboBoxItemSelected(const QString& text);
  void OnButtonSelectVexoScriptFilePressed();
  void OnButtonSelectVexoLogFilePressed();
  void OnRadioButtonPCRegInitStateChanged();
  void OnRadioButtonSPRegInitStateChanged();
  void OnComboBoxHostInterfaceItemChanged();
  void OnButtonNextPressed();
  void OnButtonBackPressed();
  void OnButtonFinishPressed();
  void OnButtonCancelPressed();
  void OnEditBoxHostOptionTextChanged(const QString& text);
  void OnTableWidgetIPCellChanged(int row, int column);
  void OnTableWidgetUSBCellChanged(int row, int column);
  void OnCoreSelectionChanged(int core);

 public:
  void SetDefaultPCInit();
  void SetDefaultSPInit();
  void OnDeviceGetDeviceInfoDone(void* deviceName, U32 core) override;
  void OnDeviceGetDeviceInfoFailed(void* deviceName) override;
  void reject() override;

  static void _FillCpuSvdFileList(QComboBox* box);
  static void _AddCpuSvdFile(QComboBox* box, const QString& path);
  static bool _SelectCpuSvdFile(QComboBox* box, const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _InitDialog();
  void _BuildForm();
  void _ConnectSignals();
  void _LoadInputs();
  void _SaveInputs();
  void _FillProbeTable(QTableWidget* table, int mask, int columns);
  bool _ProjectDefaults(CORE_SCRIPT_FUNC_PARAS* paras) const;
  void _UpdateButtons();

  QButtonGroup* groupPC;
  QButtonGroup* groupSP;
  QPushButton* buttonBack;
  QPushButton* buttonNext;
  QPushButton* buttonCancel;
  bool pcTouched;
  bool spTouched;
  QList<U64> bankAddrs;        // base address per bank
  QStringList chosenLoaders;   // the user's loader per bank
  QStringList defaultLoaders;  // the first loader per bank
  int dropDownRow;             // the bank whose loader list is open, -1 none
  bool dropDownOpen;
  CComboBox* loaderDropDown;   // hidden child of the bank table
  const void* pendingBuffer;   // name buffer of the posted lookup, null: none
  QByteArray pendingName;      // the device name it asks for
  bool finished;               // Finished was emitted
};
