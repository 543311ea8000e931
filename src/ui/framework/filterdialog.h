// filterdialog.h: the "Set Filter" dialog of the filter bar: one column's
// filter as a numeric range (minimum and maximum) or as a filter text. Its
// form is the designer file filterdialog.ui. GUI thread only.
#pragma once

#include <QDialogButtonBox>
#include "ui/framework/sortfilter.h"
#include "ui/widgets/dialog.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

class CFilterHeaderDialog : public CDialog {
  Q_OBJECT
 public:
  enum { PAGE_MIN_MAX = 0, PAGE_FILTER_TEXT = 1 };

  explicit CFilterHeaderDialog(QWidget* parent = nullptr);

  void SetFilter(const COLUMN_FILTER& filter);
  COLUMN_FILTER GetFilter() const;
  bool IsInputValid() const;
  static bool ParseMinimum(COLUMN_FILTER& filter, const QString& text);
  static bool ParseMaximum(COLUMN_FILTER& filter, const QString& text);
  static QPushButton* GetButton(QWidget* widget, QDialogButtonBox::StandardButton which);

  // the form
  QStackedWidget* stackedWidget;
  QWidget* pageMinMax;
  QFrame* frame;
  QLabel* labelMin;
  QLabel* labelMax;
  QLineEdit* lineEditMin;
  QLineEdit* lineEditMax;
  QWidget* pageFilterText;
  QLabel* labelFilterText;
  QLineEdit* lineEditFilterText;
  QFrame* frameDialogButtons;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnEditBoxTextChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  COLUMN_FILTER m_filter;  // the record given to SetFilter
};
