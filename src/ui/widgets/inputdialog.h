// inputdialog.h: the small modal dialog for entering one value (text, a
// character, a number, a range, a choice or a multi-line text).
#pragma once

#include <QPoint>
#include <QStringList>
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

enum INPUT_MODES { INPUT_MODE_TEXT = 0, INPUT_MODE_UNSIGNED = 1, INPUT_MODE_FLOAT = 2 };

class CInputDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CInputDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  QString GetText();
  QChar GetChar();
  QString GetMultiLineText();
  // A choice among the items (not editable), the current one preselected;
  // the chosen text when accepted, else an empty text.
  QString GetChoice(const QStringList& items, int current);
  void EqualizeButtonWidths();
  QPoint GetDefaultPos() const;
  void ApplySizing();
  QSize sizeHint() const override;
  static QDialogButtonBox* GetButtonBox(QWidget* widget);
  static void SetTitleFromActionText(QWidget* widget, const QString& text);
  // Whether a text is valid input in a mode (OK follows it).
  static bool IsValidInput(int mode, const QString& text);

  I32 placeAtCursor;    // open at the mouse cursor instead of over the active window
  I32 maxTextLength;    // limit of the multi-line editor; 0: none
  I32 validationMode;   // INPUT_MODES

  // the form
  QFrame* frameOuter;
  QGroupBox* groupBox;
  QLabel* label;
  QLineEdit* lineEdit;
  QFrame* frameMinMax;
  QLineEdit* lineEditMin;
  QLabel* labelMax;
  QLineEdit* lineEditMax;
  QComboBox* comboBox;
  QFrame* frameTextEdit;
  QPlainTextEdit* textEdit;
  QCheckBox* checkBox;
  QDialogButtonBox* buttonBox;
  // Runs the dialog modally; a test replaces it to answer without a user.
  static int (*RunHook)(CInputDialog* dialog);

 signals:
  void TextValueChanged(const QString& text);

 public slots:
  void OnTextValueChanged();
  void OnAcceptButtonClicked();
  void OnRejectButtonClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void InitForm();
  void ShowLineEdit();
  int Run();
};
