// snapshotdialog.h: CSnapshotDialog, the modal dialog through which a debug
// snapshot is saved (the output file, the session data and target state to
// take, the memory-region and register selections) or loaded (the file and
// its header). It keeps its options in the settings store, its two
// selections in the project's user file, and owns the diagnostics dialog
// that lists the warnings of a snapshot load. One per program.
// GUI thread only.
#pragma once

#include <QList>
#include <QStringList>

#include "foundation/records.h"
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class CMemMapConfigDialog;
class CRegisterSelectionDialog;
class CWarningsDialog;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CSnapshotDialog : public CDialog {
  Q_OBJECT
 public:
  static CSnapshotDialog* Instance();
  static CSnapshotDialog* Existing();
  explicit CSnapshotDialog(QWidget* parent);
  ~CSnapshotDialog() override;

  void SetSaveMode(bool save);
  bool IsSaveMode() const { return saveMode; }
  U32 GetFlags() const;
  QString GetFilePath() const;
  void ResetSelections();
  void ShowLoadDiagnostics();
  // The file being loaded, which the load diagnostics name.
  void SetLoadedFile(const QString& path) { loadedFile = path; }
  // A warning of the snapshot being loaded or saved.
  void AddDiagnostic(const QString& text);
  // What a save takes: the registers and memory regions of the selections.
  void GetSelection(QList<U32>* coreRegs, QAddrRanges* periphRegs, QList<CAddrRange>* memRegions);
  // The header of a snapshot file as the info box shows it; false when the
  // path names no readable snapshot (only regular files are read).
  static bool ReadHeader(const QString& path, QStringList* properties, QStringList* values);
  static QString GetDefaultFileName();
  void ParseMemoryRegionLine(const QString& line, int lineNo);

  void ConfigureUser(const CUserFile& file) override;
  QString GetUserConfigStr() override;

  // Runs the dialog modally (tests answer through the hook, which sees the
  // dialog shown and returns the result).
  int Run();
  static int (*ExecHook)(CSnapshotDialog* dialog);

  CMemMapConfigDialog* memorySelection;
  CRegisterSelectionDialog* registerSelection;  // made on first use
  CWarningsDialog* diagnostics;
  QStringList keptRegionLines;
  QStringList keptRegisterLines;
  bool saveMode = false;
  QString loadedFile;  // the last load's file; empty before any
  bool headerValid = false;
  int selectAllState = 2;
  bool selectAllLive = true;
  int registerClosingButton = -1;  // the register selection's last closing button

  // the form
  QFrame* frameSaveSnapshot;
  QGroupBox* groupBoxSessionData;
  QCheckBox* checkBoxTrace;
  QCheckBox* checkBoxHSS;
  QCheckBox* checkBoxPowerTrace;
  QCheckBox* checkBoxTerminal;
  QCheckBox* checkBoxConsole;
  QGroupBox* groupBoxTargetState;
  QCheckBox* checkBoxRAM;
  QPushButton* buttonSelectMem;
  QCheckBox* checkBoxRegs;
  QPushButton* buttonSelectRegs;
  QFrame* frame;
  QCheckBox* checkBoxSelectAll;
  QGroupBox* groupBoxFile;
  QFrame* frameFile;
  QLineEdit* editBoxFile;
  QToolButton* buttonSelectFile;
  QDialogButtonBox* buttonBox;
  QGroupBox* groupBoxSnapshotInfo;
  QFrame* frameSnapshot;
  QLabel* labelProperty;
  QLabel* labelValue;

 public slots:
  void showEvent(QShowEvent* event) override;
  void OnFilePathInputChanged();
  void OnCheckboxSelectAllToggled();
  void OnButtonSelectFileClicked();
  void OnButtonSelectRegionsClicked();
  void OnButtonSelectRegsClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void UpdateCheckboxSelectAll();

 private:
  void BuildForm();
  void ConnectSignals();
  void RestoreSettings();
  void SaveSettings();
  QList<QCheckBox*> OptionBoxes() const;
  void TakeDefaultRegionsIfNone();
};
