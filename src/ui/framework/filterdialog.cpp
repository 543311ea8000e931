// filterdialog.cpp: CFilterHeaderDialog: its form (filterdialog.ui), the
// bounds shown and read by the column's kind, and placement when shown.
#include "ui/framework/filterdialog.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <cfloat>
#include "foundation/uitypes.h"
#include "ui/widgets/helpers.h"
#include "ui_filterdialog.h"

// Bounds at or beyond 2^63 in size stand for "no bound" when shown.
static const double kInt64Limit = 9.223372036854776e18;

// The form structure f only carries pointers and ends with the constructor, so they are copied to
// members; the widgets themselves live on as children of the dialog. Only the two bound editors
// are watched for changes, since a filter text is accepted whatever it holds.
CFilterHeaderDialog::CFilterHeaderDialog(QWidget* parent) : CDialog(parent), m_filter() {
  Ui::FilterHeaderDialog f;
  f.setupUi(this);
  stackedWidget = f.stackedWidget;
  pageMinMax = f.pageMinMax;
  frame = f.frame;
  labelMin = f.labelMin;
  labelMax = f.labelMax;
  lineEditMin = f.lineEditMin;
  lineEditMax = f.lineEditMax;
  pageFilterText = f.pageFilterText;
  labelFilterText = f.labelFilterText;
  lineEditFilterText = f.lineEditFilterText;
  frameDialogButtons = f.frameDialogButtons;
  buttonBox = f.buttonBox;

  GUI_InitDialog(this);
  connect(lineEditMin, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(lineEditMax, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  if (QPushButton* cancel = buttonBox->button(QDialogButtonBox::Cancel))
    connect(cancel, &QPushButton::clicked, this, &CFilterHeaderDialog::OnButtonCancelClicked);
  if (QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok))
    connect(ok, &QPushButton::clicked, this, &CFilterHeaderDialog::OnButtonOkClicked);
}

// Floating-point bounds are shown with six significant digits, so 1234567 appears as 1.23457e+06.
// A hexadecimal bound goes through qint64 first because converting a negative double straight to
// unsigned is undefined; -1 shows as sixteen f digits.
static QString _FormatBound(const COLUMN_FILTER& f, double value) {
  if (f.columnFlags & CF_FLOAT) return QString::number(value, 'g', 6);
  // The callers keep the value inside the signed 64-bit range.
  if (f.radix == 16) return QString::number((quint64)(qint64)value, 16);
  return QString::number((qint64)value);
}

void CFilterHeaderDialog::SetFilter(const COLUMN_FILTER& filter) {
  m_filter = filter;
  // The page chosen here also steers GetFilter, IsInputValid and the focus in showEvent, which all
  // go by the current page.
  if (filter.rangeValid != 1) {
    lineEditFilterText->setText(filter.text);
    stackedWidget->setCurrentIndex(PAGE_FILTER_TEXT);
    return;
  }
  stackedWidget->setCurrentIndex(PAGE_MIN_MAX);
  // The negated comparison makes NaN count as no bound too. An inactive filter shows empty fields
  // whatever its bounds hold.
  bool noMin = !filter.active || !(filter.lower > -kInt64Limit);
  bool noMax = !filter.active || !(filter.upper < kInt64Limit);
  lineEditMin->setText(noMin ? QString() : _FormatBound(filter, filter.lower));
  lineEditMax->setText(noMax ? QString() : _FormatBound(filter, filter.upper));
}

// Reads one bound; false when the text is not a number (the value then
// becomes 0, as the conversion gives it).
static bool _ParseBound(const COLUMN_FILTER& f, const QString& text, double* value) {
  bool ok = false;
  QString t = text.trimmed();
  // Whole numbers outside radix 16 are read with base 0, which follows the C prefixes: "0x1F" is
  // 31 and "010" is 8.
  if (f.columnFlags & CF_FLOAT) {
    *value = t.toDouble(&ok);
  } else if (f.radix == 16) {
    *value = (double)t.toULongLong(&ok, 16);
  } else {
    *value = (double)t.toLongLong(&ok, 0);
  }
  return ok;
}

// Empty text is valid and means no lower bound, stored as -DBL_MAX. Text of blanks only is not
// empty: it is trimmed to nothing and fails as a number.
bool CFilterHeaderDialog::ParseMinimum(COLUMN_FILTER& filter, const QString& text) {
  if (text.isEmpty()) {
    filter.lower = -DBL_MAX;
    return true;
  }
  return _ParseBound(filter, text, &filter.lower);
}

bool CFilterHeaderDialog::ParseMaximum(COLUMN_FILTER& filter, const QString& text) {
  if (text.isEmpty()) {
    filter.upper = DBL_MAX;
    return true;
  }
  return _ParseBound(filter, text, &filter.upper);
}

// Only the column's kind is taken over from m_filter; bounds, text and active state come from the
// form. Unreadable bounds would arrive here as 0, but OK stays disabled while IsInputValid refuses
// them.
COLUMN_FILTER CFilterHeaderDialog::GetFilter() const {
  COLUMN_FILTER r = COLUMN_FILTER();
  r.rangeValid = m_filter.rangeValid;
  r.radix = m_filter.radix;
  r.columnFlags = m_filter.columnFlags;
  r.upper = 0;
  r.lower = 0;
  r.text = QString();
  r.active = false;
  if (stackedWidget->currentIndex() == PAGE_FILTER_TEXT) {
    r.text = lineEditFilterText->text();
    // A filter text is active even when it is empty, unlike a range without bounds.
    r.active = true;
    return r;
  }
  QString minText = lineEditMin->text();
  QString maxText = lineEditMax->text();
  ParseMinimum(r, minText);
  ParseMaximum(r, maxText);
  bool hasMin = r.lower > -DBL_MAX;
  bool hasMax = r.upper < DBL_MAX;
  // The text describes the range as typed: 10 and 20 give "10-20", a minimum of 5 alone ">=5", a
  // maximum of 5 alone "<=5". With neither, the filter is returned inactive.
  if (hasMin && hasMax) {
    r.text = minText + "-" + maxText;
  } else if (hasMin) {
    r.text = ">=" + minText;
  } else if (hasMax) {
    r.text = "<=" + maxText;
  } else {
    r.text = QString();
    r.active = false;
    return r;
  }
  r.active = true;
  return r;
}

bool CFilterHeaderDialog::IsInputValid() const {
  if (stackedWidget->currentIndex() == PAGE_FILTER_TEXT) return true;
  // Parsing writes into the record it is given, so a copy protects m_filter.
  COLUMN_FILTER copy = m_filter;
  bool minOk = ParseMinimum(copy, lineEditMin->text());
  bool maxOk = ParseMaximum(copy, lineEditMax->text());
  return minOk && maxOk;
}

QPushButton* CFilterHeaderDialog::GetButton(QWidget* widget, QDialogButtonBox::StandardButton which) {
  if (!widget) return nullptr;
  QDialogButtonBox* box = widget->findChild<QDialogButtonBox*>();
  return box ? box->button(which) : nullptr;
}

void CFilterHeaderDialog::OnEditBoxTextChanged() {
  if (QPushButton* ok = GetButton(this, QDialogButtonBox::Ok)) ok->setEnabled(IsInputValid());
}

void CFilterHeaderDialog::OnButtonOkClicked() {
  // The result is set before accept, which closes the dialog.
  SetResult(1);
  accept();
}

void CFilterHeaderDialog::OnButtonCancelClicked() {
  reject();
}

void CFilterHeaderDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  // Qt limits this to the smallest size the layout allows. It has to precede the move, which
  // centres by the final width and height.
  resize(0, 0);
  QPoint centre;
  if (QWidget* active = QApplication::activeWindow(); active && active != this)
    centre = active->mapToGlobal(active->rect().center());
  else
    centre = QCursor::pos();
  int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  move(centre.x() - width() / 2, centre.y() - height() / 2 - titleBar);
  // The editors signal only real changes of text, so a filter equal to what they already held
  // would leave the button's state unset without this call.
  if (QPushButton* ok = GetButton(this, QDialogButtonBox::Ok)) ok->setEnabled(IsInputValid());
  QLineEdit* edit = stackedWidget->currentIndex() == PAGE_FILTER_TEXT ? lineEditFilterText : lineEditMin;
  edit->setFocus();
  edit->selectAll();
}
