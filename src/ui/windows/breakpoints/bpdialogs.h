// bpdialogs.h: the dialogs of the breakpoint window: "Breakpoint Properties"
// (one code breakpoint), "Set Data Beakpoint" / "Edit Data Breakpoint" (one
// data breakpoint) and "Set Tracepoint". Each is run modally by its caller,
// changes nothing itself and hands back a record.
// Thread rule: GUI thread only.
#pragma once

#include <QDialog>

#include "ui/widgets/dialog.h"

namespace Ui {
// Only pointers to the form classes are held below, so these declarations are enough, and a file
// that includes this header does not need the headers generated from the .ui files.
class BreakpointDialog;
class TracepointDialog;
class WatchpointDialog;
}
#include "state/bprecord.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

// A file that reads or fills a widget through one of the dialogs has to include that widget's own
// Qt header.
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;

class CBreakpointDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CBreakpointDialog(QWidget* parent);
  ~CBreakpointDialog() override;
  void SetBreakpoint(const CBreakpoint& bp);
  CBreakpoint GetBreakpoint() const;
  void UpdateExtraActionsBox();
  void SaveSettings();
  // Overrides the QDialog slot, so the dialog stays open until the override reaches
  // QDialog::accept() or done().
  void accept() override;

  // The form's widgets.
  QGroupBox* groupBox;
  QLabel* labelLocationStatic;
  QLabel* labelLocation;
  QGroupBox* groupBoxState;
  QCheckBox* checkBoxEnabled;
  QGroupBox* groupBoxType;
  QComboBox* comboBoxType;
  QGroupBox* groupBoxSkipCount;
  QLineEdit* lineEditSkipCount;
  QCheckBox* checkBoxReloadSkip;
  QGroupBox* groupBoxTaskFilter;
  QComboBox* comboBoxTaskFilter;
  QGroupBox* groupBoxExpression;
  QComboBox* comboBoxExpression;
  QRadioButton* radioButtonTriggerWhenTrue;
  QRadioButton* radioButtonTriggerWhenChanged;
  QGroupBox* groupBoxExtraActions;
  QFrame* frameMessageBox_2;
  QLabel* labelMsgBox;
  QLineEdit* lineEditMsgBoxText;
  QFrame* frameConsoleText;
  QLabel* labelConsoleMsg;
  QLineEdit* lineEditConsoleText;
  QFrame* frameMessageBox;
  QLabel* labelScriptCallback;
  QLineEdit* lineEditScriptCallback;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnCheckBoxExtraActionsStateChanged();
  // Deliberately empty body: through this slot, ticking Enabled has no effect on the other
  // controls.
  void OnCheckBoxEnabledStateChanged() {}
  void OnSizeUpdateTimerTimeout();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _FillTaskFilter();
  Ui::BreakpointDialog* m_form;  // the designer form (breakpointdialog.ui)
  QTimer* m_sizeTimer;
  // Held by value, so a change to this record does not reach the store.
  CBreakpoint m_edited;
};

class CWatchpointDialog : public CDialog {
  Q_OBJECT
 public:
  CWatchpointDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CWatchpointDialog() override;
  // Until this is called the mode is 0, so GetMode() has a defined result straight after
  // construction.
  void SetMode(int mode);
  int GetMode() const { return m_mode; }
  void SetWatchpoint(const CWatchpoint& wp);
  // Fills a record owned by the caller, whereas GetBreakpoint() above returns one by value.
  void GetWatchpoint(CWatchpoint* out) const;
  void UpdateControls();

  QGroupBox* groupBoxDataLocation;
  QFrame* frameRadioGroup;
  // A QButtonGroup is a plain QObject and takes no place in the layout; it makes the radio buttons
  // added to it exclusive.
  QButtonGroup* buttonGroup;
  QRadioButton* radioButtonExpression;
  QRadioButton* radioButtonManual;
  QFrame* frameExpression;
  QLabel* labelExpression;
  QComboBox* comboBoxExpression;
  QFrame* frameAddress;
  QLabel* labelAddress;
  QLineEdit* editBoxAddress;
  QLabel* labelAddrMask;
  QComboBox* comboBoxAddrMask;
  QGroupBox* groupBoxAccessCondition;
  QComboBox* comboBoxAccessType;
  QFrame* frameAccessSize;
  QLabel* labelAccessSize;
  QComboBox* comboBoxAccessSize;
  QGroupBox* groupBoxValueCondition;
  QCheckBox* checkBoxIgnoreValue;
  QFrame* frameValue;
  QLabel* labelValue;
  QLineEdit* editBoxValue;
  QLabel* labelValueMask;
  QComboBox* comboBoxValueMask;
  QDialogButtonBox* buttonBox;

 public slots:
  // Like OnInputFieldTextChanged(), this passes nothing on about what changed. UpdateControls()
  // has to work from the present state of the dialog, which keeps that logic in one place for both
  // signals.
  void OnRadioGroupSelectionChanged() { UpdateControls(); }
  void OnCheckboxIgnoreValueClicked();
  void OnComboBoxExpressionTextChanged();
  void OnInputFieldTextChanged() { UpdateControls(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _Restore();
  void _Save();
  Ui::WatchpointDialog* m_form;  // the designer form (watchpointdialog.ui)
  int m_mode = 0;
};

// The dialog's form is tracepointdialog.ui; the widgets the caller fills
// and reads are named here.
class CTracepointDialog : public QDialog {
  Q_OBJECT
 public:
  // This class derives from QDialog directly, unlike the two dialogs above, so nothing that
  // CDialog adds applies here.
  explicit CTracepointDialog(QWidget* parent);
  ~CTracepointDialog() override;
  QRadioButton* radioButtonStart;
  QRadioButton* radioButtonStop;
  QLineEdit* lineEditLocation;
  QDialogButtonBox* buttonBox;

 public slots:
  // The parameter matches QDialogButtonBox::clicked(), which is emitted for accepting and
  // rejecting buttons alike, so the slot has to tell them apart by the button it is given.
  void OnButtonClicked(QAbstractButton* button);

 private:
  Ui::TracepointDialog* m_form;
};
