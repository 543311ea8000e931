// debugsettingsdialog.h: CDebugSettingsDialog, the "Debug Settings" dialog
// of the probe connection (target device, target and host interface, Vexo
// script) on a working copy of the device's connection settings: summaries
// of it, the commands that put a changed group into effect, the project
// lines of "Save to Project", and the device list its device row and the
// other device pickers show. GUI thread only; each probe library call takes
// ProbeApiMutex on its own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/types.h"
#include "ui/dialogs/devicelist.h"
#include "ui/widgets/dialog.h"

class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The connection settings as one record; a plain value, built per use.
struct CONNECTION_SETTINGS {
  I32 hostIF = 1;            // 1 USB, 2 TCP/IP, 4 GDB server
  I32 useSerialNo = 0;       // non-zero: the USB probe is chosen by serial number
  U32 serialNo = 0;          // of the USB probe
  I32 coreIndex = 0;         // core of a multi-core device
  I32 endian = 0;            // 0 little, else big
  I32 targetIF = 1;          // 0 JTAG, 1 SWD, 3 FINE, 7 cJTAG
  I32 drPre = 0;             // scan-chain position
  I32 irPre = 0;             // IR bits before the target
  I32 speed = 0;             // Hz; 0xFFFF adaptive, 0 automatic
  bool multipleTargets = false;
  bool adaptive = false;
  bool maxSpeed = false;
  QString hostName;          // probe on TCP/IP
  QString gdbServerHostName; // GDB server address
  QString deviceName;
};

class CDebugSettingsDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CDebugSettingsDialog(QWidget* parent);
  ~CDebugSettingsDialog() override;

  // The number of devices in the probe library's table (0 for none).
  static U32 GetDeviceCount();
  // Fills entries with the devices whose core the debugger supports, in the
  // library's order, at most capacity of them; returns how many it filled.
  static U32 GetSupportedDevices(DEVICE_ENTRY* entries, U32 capacity);
  // The core id of the device chosen in the last accepted device selection.
  static I32 GetLastSelectedCoreId();

  static void ParseSettingsXml(const QString& text, CONNECTION_SETTINGS* out);
  static QString GetHostInterfaceText(const QString& text);
  static QString GetTargetInterfaceText(const QString& text);
  static QString GetTargetDeviceText(const QString& text);
  // The library version as shown: 78201 is "7.82a".
  static QString FormatLibVersion(U32 version);

  // Each stores its commands' arguments and returns their ids in order.
  // forApply also sends the values that reset a setting (little endian, no
  // scan chain), which the project lines leave out.
  QList<I32> GetTargetDeviceSettings(bool forApply = false) const;
  QList<I32> GetHostInterfaceSettings() const;
  QList<I32> GetTargetInterfaceSettings(bool forApply = false) const;
  QStringList GetProjectCommandLines() const;
  // The field whose text a project line cannot hold (a double quote or a
  // line break), empty when every one can.
  QString GetUnwritableField() const;
  void ApplySettings();
  void MergeSettingsXml(const QString& fragment);
  void UpdateSummaries();

  QString GetSettingsText() const { return settingsText; }
  void SetSettingsText(const QString& text) { settingsText = text; }
  QString GetScriptPath() const { return scriptPath; }
  int GetResult() override { return result; }

  // The form.
  QGroupBox* frameVexoInfo;
  QLabel* labelModelText;
  QLabel* labelModel;
  QLabel* labelSerialNoText;
  QLabel* labelSerialNo;
  QLabel* labelDLLVersionText;
  QLabel* labelDLLVersion;
  QLabel* labelDLLPathText;
  QLabel* labelDLLPath;
  QLabel* labelTargetDevice;
  QLabel* labelTargetInterface;
  QLabel* labelHostInterface;
  QLabel* labelVexoScriptFile;
  QFrame* frameTargetDevice;
  QFrame* frameTargetInterface;
  QFrame* frameHostInterface;
  QFrame* frameVexoScriptFile;
  QLineEdit* editBoxTargetDevice;
  QLineEdit* editBoxTargetInterface;
  QLineEdit* editBoxHostInterface;
  QLineEdit* editBoxVexoScriptFile;
  QToolButton* buttonSelectDevice;
  QToolButton* buttonSelectTargetIF;
  QToolButton* buttonSelectHostIF;
  QToolButton* buttonSelectVexoScriptFile;
  QFrame* line;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnButtonSelectDeviceClicked();
  void OnButtonSelectHostInterfaceClicked();
  void OnButtonSelectTargetInterfaceClicked();
  void OnButtonSelectVexoScriptFileClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSaveToProjectClicked();
  void OnEditBoxVexoScriptFileChanged(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;

 public:
  void accept() override;
  void reject() override;

 private:
  void _Init();
  bool _CheckScriptFile();

  I32 result;                  // 1 after OK or Save to Project, else 0
  bool connected;              // as the last show found the device
  QString settingsText;        // the working copy
  QString initialSettingsText; // as shown; the reference of apply
  QString scriptPath;          // as edited
  QString initialScriptPath;   // the device's at construction
};
