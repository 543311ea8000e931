// memdialog.h: the memory range dialogs. CMemRangeDialog holds what both
// share: a value row (file path, fill value or name) and the start, end and
// size fields, kept consistent while the user types. CMemDialog serves the
// hex editor's Fill, Load and Save (addresses in the editors' address size,
// remembered per editor); CGenericMemoryDialog asks for a range with a file or
// a name anywhere else (addresses of any length, two remembered paths).
// GUI thread only.
#pragma once

#include <QString>

#include "foundation/types.h"
#include "ui/widgets/dialog.h"
#include "ui/windows/memory/hexeditor.h"

class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QShowEvent;
class QToolButton;
class QVBoxLayout;

enum MEM_DIALOG_MODES { MDM_LOAD = 0, MDM_SAVE = 1, MDM_FILL = 2, MDM_ADD_REGION = 3 };

class CMemRangeDialog : public CDialog {
  Q_OBJECT
 public:
  CMemRangeDialog(QWidget* parent, Qt::WindowFlags flags);

  // Runs the dialog modally; tests answer through the hook in place of the
  // user (the hook sees the set-up dialog and returns the exec result).
  int Run();
  static int (*ExecHook)(CMemRangeDialog* dialog);

  int GetMode() const { return mode; }
  U64 GetStartAddr() const;
  U64 GetNumBytes() const;
  QString GetGenericVal() const { return genericValue; }
  QString GetLastLoadPath() const { return lastLoadPath; }
  QString GetLastSavePath() const { return lastSavePath; }
  bool AreFieldsValid() const;
  void SetStartAddr(U64 address);
  void SetNumBytes(U64 size);
  virtual void UpdateControls() = 0;
  // A field's text read as a hexadecimal number; false (and 0) when it is not one.
  static bool ParseHexField(const QString& text, U64* value);

  // The form (names per dialog; the fields are shared).
  QVBoxLayout* pVLayout = nullptr;
  QFrame* pFrameGenericValue = nullptr;
  QFrame* pFrameAddr = nullptr;
  QFrame* pFrameEndAddr = nullptr;
  QFrame* pFrameSize = nullptr;
  QLabel* labelFile = nullptr;
  QLabel* pLabelAddr = nullptr;
  QLabel* pLabelEndAddr = nullptr;
  QLabel* pLabelSize = nullptr;
  QLineEdit* pEditBoxGenVal = nullptr;
  QToolButton* pButtonSelectFile = nullptr;
  QLineEdit* pEditBoxAddr = nullptr;
  QLineEdit* editBoxEndAddr = nullptr;
  QLineEdit* pEditBoxSize = nullptr;
  QDialogButtonBox* buttonBox = nullptr;

 public slots:
  void OnEditboxStartAddrTextChanged(const QString& text);
  void OnEditboxEndAddrTextChanged(const QString& text);
  void OnEditboxNumBytesTextChanged(const QString& text);

 protected:
  // Label widths and row heights as the rows' contents ask.
  void AlignRows(const QList<QLabel*>& labels, const QList<QFrame*>& frames);
  // How the rules write computed addresses and sizes, and whether start +
  // size - 1 may be shown as the end.
  virtual QString FormatAddress(U64 value) const = 0;
  virtual QString FormatEndRuleSize(U64 value) const { return FormatAddress(value); }
  virtual bool EndFits(U64 start, U64 size) const = 0;
  void SetEndFromStartAndSize();
  void ShowValue();

  int mode = MDM_LOAD;
  QString genericValue;
  QString lastSavePath;
  QString lastLoadPath;
};

// The hex editor's Fill, Load and Save dialog.
class CMemDialog : public CMemRangeDialog {
  Q_OBJECT
 public:
  CMemDialog(QWidget* parent, Qt::WindowFlags flags, const HEX_EDITOR_API* api);
  ~CMemDialog() override;

  void SetMode(int mode);
  void SetGenericVal(const QString& text);
  void SetWidth(int width);
  int GetWidth() const;
  void UpdateControls() override;
  virtual void SetupUi();
  void LoadSettings();
  void SaveSettings();

  QFrame* pFrameWidth = nullptr;
  QLabel* pLabelWidth = nullptr;
  QComboBox* pComboBoxWidth = nullptr;

 public slots:
  void showEvent(QShowEvent* event) override;
  void OnButtonAcceptClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnEditboxGenericValTextChanged(const QString& text);
  void OnComboboxWidthTextChanged(const QString& text);

 protected:
  QString FormatAddress(U64 value) const override;
  bool EndFits(U64 start, U64 size) const override;

 private:
  void InitControls();
  bool FileOrFolderExists() const;
  HEX_EDITOR_API host;
};

// The memory range dialog that needs no hex editor: the load address of a
// raw data file, a new memory region.
class CGenericMemoryDialog : public CMemRangeDialog {
  Q_OBJECT
 public:
  CGenericMemoryDialog(QWidget* parent, Qt::WindowFlags flags);
  ~CGenericMemoryDialog() override;

  void SetMode(int m) { mode = m; }
  void SetGenericVal(const QString& text);
  void UpdateControls() override;
  void LoadSettings();
  void SaveSettings();

 public slots:
  void showEvent(QShowEvent* event) override;
  void OnButtonAcceptClicked();
  void OnButtonCancelClicked();
  void OnButtonSelectFileClicked();
  void OnEditboxGenericValTextChanged(const QString& text);

 protected:
  QString FormatAddress(U64 value) const override;
  QString FormatEndRuleSize(U64 value) const override { return FormatAddress(value); }
  bool EndFits(U64 start, U64 size) const override;

 private:
  void InitControls();
};
