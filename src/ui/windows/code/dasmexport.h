// dasmexport.h: the disassembly export: the dialog that chooses the part of
// the program, the format and the output file, its settings record, and the
// writers for CSV and assembler source. GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "elf/parser/elf_query.h"
#include "expr/exprtoken.h"
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class QToolButton;

struct DASM_EXPORT_SETTINGS {
  I32 entity = 0;               // 0 whole program, 1 function, 2 address range
  QString entityText;           // "whole program", a function name or a range
  QString filePath;             // macros expanded, cleaned
  ELF_SYM_HANDLE funcHandle = 0;
  U64 startAddr = 0;
  U64 endAddr = 0;              // exclusive
  U32 flags = 0;                // bit 0 drop trailing NOPs, bit 1 CSV
};


class CDisassemblyExportDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CDisassemblyExportDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CDisassemblyExportDialog() override;

  DASM_EXPORT_SETTINGS GetSettings() const;
  void SetSettings(const DASM_EXPORT_SETTINGS& settings);
  QString GetFilePath() const;
  ADDR_RANGE GetAddrRange() const;
  QList<ADDR_RANGE> GetExportRanges() const;
  QString GetDefaultFileName() const;
  bool ValidateInput();
  int ExportAsCsv();
  int ExportAsAsm();
  void PrepareInstCache();
  void LoadSettings();
  void SaveSettings();

  // Runs the dialog modally; a test replaces it to answer without a user.
  static int (*RunHook)(CDisassemblyExportDialog* dialog);
  static int Run(CDisassemblyExportDialog* dialog);

  // The form.
  QGroupBox* groupBox_2;
  QRadioButton* radioButtonCSV;
  QRadioButton* radioButtonText;
  QGroupBox* groupBoxEntity;
  QRadioButton* radioButtonAllFunctions;
  QRadioButton* radioButtonFunction;
  QRadioButton* radioButtonAddrRange;
  QGroupBox* groupBoxSetting;
  QFrame* frameComboBox;
  QComboBox* comboBoxFunction;
  QFrame* frameEditBoxes;
  QLineEdit* editBoxStartAddr;
  QLabel* label;
  QLineEdit* editBoxEndAddr;
  QGroupBox* groupBox_3;
  QCheckBox* checkBoxFilterTrailingNOPs;
  QGroupBox* groupBox;
  QFrame* frameFile;
  QLineEdit* editBoxFile;
  QToolButton* buttonSelectFile;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnExportEntityChanged();
  void OnButtonSelectFileClicked();
  void OnRadioButtonFormatChanged();
  void OnValidateTimerTimeout();
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Init();
  void SetupForm();
  void FillFunctionList();
  void FitHeight();

  QTimer* validateTimer;  // 100 ms single shot, restarted after every validation
};

// The assembler-source writer's passes over the program (its own file).
int DASM_ExportAsm(const QString& path, bool dropTrailingNops, QString* error);
