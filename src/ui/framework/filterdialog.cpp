// filterdialog.cpp: CFilterHeaderDialog.
#include "ui/framework/filterdialog.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <cfloat>
#include "foundation/uitypes.h"
#include "ui/widgets/helpers.h"

// Bounds at or beyond 2^63 in size stand for "no bound" when shown.
static const double kInt64Limit = 9.223372036854776e18;

CFilterHeaderDialog::CFilterHeaderDialog(QWidget* parent) : CDialog(parent), m_filter() {
  if (objectName().isEmpty()) setObjectName("FilterHeaderDialog");
  resize(197, 102);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QGridLayout* gridLayout_2 = new QGridLayout(this);
  gridLayout_2->setObjectName("gridLayout_2");
  int left, top, right, bottom;
  gridLayout_2->getContentsMargins(&left, &top, &right, &bottom);
  gridLayout_2->setContentsMargins(left, top, right, 6);

  stackedWidget = new QStackedWidget(this);
  stackedWidget->setObjectName("stackedWidget");
  pageMinMax = new QWidget();
  pageMinMax->setObjectName("pageMinMax");
  QVBoxLayout* verticalLayout = new QVBoxLayout(pageMinMax);
  verticalLayout->setObjectName("verticalLayout");
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  frame = new QFrame(pageMinMax);
  frame->setObjectName("frame");
  QGridLayout* gridLayout = new QGridLayout(frame);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setHorizontalSpacing(9);
  labelMin = new QLabel(tr("Min:"), frame);
  labelMin->setObjectName("labelMin");
  labelMax = new QLabel(tr("Max:"), frame);
  labelMax->setObjectName("labelMax");
  lineEditMin = new QLineEdit(frame);
  lineEditMin->setObjectName("lineEditMin");
  lineEditMax = new QLineEdit(frame);
  lineEditMax->setObjectName("lineEditMax");
  gridLayout->addWidget(labelMin, 0, 0);
  gridLayout->addWidget(labelMax, 0, 1);
  gridLayout->addWidget(lineEditMin, 1, 0);
  gridLayout->addWidget(lineEditMax, 1, 1);
  verticalLayout->addWidget(frame);
  stackedWidget->addWidget(pageMinMax);

  pageFilterText = new QWidget();
  pageFilterText->setObjectName("pageFilterText");
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(pageFilterText);
  verticalLayout_2->setObjectName("verticalLayout_2");
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  labelFilterText = new QLabel(tr("Filter substring (case-insensitive):"), pageFilterText);
  labelFilterText->setObjectName("labelFilterText");
  lineEditFilterText = new QLineEdit(pageFilterText);
  lineEditFilterText->setObjectName("lineEditFilterText");
  verticalLayout_2->addWidget(labelFilterText);
  verticalLayout_2->addWidget(lineEditFilterText);
  stackedWidget->addWidget(pageFilterText);
  gridLayout_2->addWidget(stackedWidget, 0, 0);

  gridLayout_2->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
  gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);

  frameDialogButtons = new QFrame(this);
  frameDialogButtons->setObjectName("frameDialogButtons");
  frameDialogButtons->setFrameShape(QFrame::NoFrame);
  frameDialogButtons->setFrameShadow(QFrame::Raised);
  frameDialogButtons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QHBoxLayout* horizontalLayout_3 = new QHBoxLayout(frameDialogButtons);
  horizontalLayout_3->setObjectName("horizontalLayout_3");
  horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
  buttonBox = new QDialogButtonBox(frameDialogButtons);
  buttonBox->setObjectName("buttonBox");
  buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttonBox->setCenterButtons(true);
  horizontalLayout_3->addWidget(buttonBox);
  gridLayout_2->addWidget(frameDialogButtons, 3, 0);

  setWindowTitle(tr("Set Filter"));
  stackedWidget->setCurrentIndex(PAGE_MIN_MAX);

  GUI_InitDialog(this);
  connect(lineEditMin, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  connect(lineEditMax, &QLineEdit::textChanged, this, &CFilterHeaderDialog::OnEditBoxTextChanged);
  if (QPushButton* cancel = buttonBox->button(QDialogButtonBox::Cancel))
    connect(cancel, &QPushButton::clicked, this, &CFilterHeaderDialog::OnButtonCancelClicked);
  if (QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok))
    connect(ok, &QPushButton::clicked, this, &CFilterHeaderDialog::OnButtonOkClicked);
}

static QString _FormatBound(const COLUMN_FILTER& f, double value) {
  if (f.columnFlags & CF_FLOAT) return QString::number(value, 'g', 6);
  // The callers keep the value inside the signed 64-bit range.
  if (f.radix == 16) return QString::number((quint64)(qint64)value, 16);
  return QString::number((qint64)value);
}

void CFilterHeaderDialog::SetFilter(const COLUMN_FILTER& filter) {
  m_filter = filter;
  if (filter.rangeValid != 1) {
    lineEditFilterText->setText(filter.text);
    stackedWidget->setCurrentIndex(PAGE_FILTER_TEXT);
    return;
  }
  stackedWidget->setCurrentIndex(PAGE_MIN_MAX);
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
  if (f.columnFlags & CF_FLOAT) {
    *value = t.toDouble(&ok);
  } else if (f.radix == 16) {
    *value = (double)t.toULongLong(&ok, 16);
  } else {
    *value = (double)t.toLongLong(&ok, 0);
  }
  return ok;
}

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
    r.active = true;
    return r;
  }
  QString minText = lineEditMin->text();
  QString maxText = lineEditMax->text();
  ParseMinimum(r, minText);
  ParseMaximum(r, maxText);
  bool hasMin = r.lower > -DBL_MAX;
  bool hasMax = r.upper < DBL_MAX;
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
  SetResult(1);
  accept();
}

void CFilterHeaderDialog::OnButtonCancelClicked() {
  reject();
}

void CFilterHeaderDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  resize(0, 0);
  QPoint centre;
  if (QWidget* active = QApplication::activeWindow(); active && active != this)
    centre = active->mapToGlobal(active->rect().center());
  else
    centre = QCursor::pos();
  int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  move(centre.x() - width() / 2, centre.y() - height() / 2 - titleBar);
  if (QPushButton* ok = GetButton(this, QDialogButtonBox::Ok)) ok->setEnabled(IsInputValid());
  QLineEdit* edit = stackedWidget->currentIndex() == PAGE_FILTER_TEXT ? lineEditFilterText : lineEditMin;
  edit->setFocus();
  edit->selectAll();
}
