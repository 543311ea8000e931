// quickwatch.h: CQuickWatchDialog ("Quick Watch"), the value of one
// expression at a time in a private watch window, with a history of earlier
// expressions kept in the per-user settings. Modal; GUI thread only.
#pragma once

#include "ui/widgets/dialog.h"

class CWatchWindow;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class CQuickWatchDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CQuickWatchDialog(QWidget* parent);
  ~CQuickWatchDialog() override;

  // The command's whole run: the dialog for an expression, shown modally,
  // then deleted.
  static void Run(QWidget* parent, const QString& expression);
  // Runs the built dialog modally; tests replace it (the dialog is shown
  // and may be driven, then the hook returns).
  static int (*ExecHook)(CQuickWatchDialog* dialog);

  // Shows an expression as the inner window's only row, expanded and read
  // afresh, and makes it the current history entry.
  void Evaluate(const QString& text);
  void LoadSettings();
  void SaveSettings();
  CWatchWindow* GetWatchWindow() const { return watchWindow; }

  bool eventFilter(QObject* watched, QEvent* event) override;

  // The form.
  QLabel* labelExpression;
  QComboBox* comboBoxExpression;
  QLabel* labelValue;
  QFrame* frameQuickWatch;
  QFrame* frameButtons;
  QPushButton* buttonClose;

 public slots:
  void OnButtonCloseClicked();
  void OnExpressionChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildForm();
  void CreateWatchView();

  CWatchWindow* watchWindow;  // owned
};
