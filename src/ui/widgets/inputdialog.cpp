// inputdialog.cpp: CInputDialog.
#include "ui/widgets/inputdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <climits>
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"

int (*CInputDialog::RunHook)(CInputDialog* dialog) = nullptr;

CInputDialog::CInputDialog(QWidget* parent, Qt::WindowFlags flags)
    : CDialog(parent, flags), placeAtCursor(0), maxTextLength(0), validationMode(INPUT_MODE_TEXT) {
  InitForm();
  connect(textEdit, &QPlainTextEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::TextValueChanged);
  connect(lineEdit, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(lineEditMin, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(lineEditMax, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CInputDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CInputDialog::OnRejectButtonClicked);
}

void CInputDialog::InitForm() {
  if (objectName().isEmpty()) setObjectName("InputDialog");
  resize(219, 171);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  setAutoFillBackground(true);
  setModal(true);
  setWindowTitle("Input");
  QVBoxLayout* vboxLayout = new QVBoxLayout(this);
  vboxLayout->setSpacing(4);
  vboxLayout->setContentsMargins(0, 0, 0, 0);
  frameOuter = new QFrame(this);
  frameOuter->setObjectName("frameOuter");
  frameOuter->setFrameShape(QFrame::NoFrame);
  frameOuter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QVBoxLayout* outer = new QVBoxLayout(frameOuter);
  outer->setSpacing(5);
  outer->setContentsMargins(7, 7, 7, 7);
  groupBox = new QGroupBox(frameOuter);
  groupBox->setObjectName("groupBox");
  groupBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QVBoxLayout* verticalLayout = new QVBoxLayout(groupBox);
  verticalLayout->setSpacing(2);
  QMargins m = verticalLayout->contentsMargins();
  verticalLayout->setContentsMargins(6, m.top(), 6, 9);
  label = new QLabel(groupBox);
  label->setObjectName("label");
  verticalLayout->addWidget(label);
  QFrame* frame = new QFrame(groupBox);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* horizontalLayout_2 = new QHBoxLayout(frame);
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  lineEdit = new QLineEdit(frame);
  lineEdit->setObjectName("lineEdit");
  horizontalLayout_2->addWidget(lineEdit);
  frameMinMax = new QFrame(frame);
  frameMinMax->setObjectName("frameMinMax");
  frameMinMax->setFrameShape(QFrame::NoFrame);
  QHBoxLayout* horizontalLayout_3 = new QHBoxLayout(frameMinMax);
  horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
  lineEditMin = new QLineEdit(frameMinMax);
  lineEditMin->setObjectName("lineEditMin");
  horizontalLayout_3->addWidget(lineEditMin);
  labelMax = new QLabel("to", frameMinMax);
  labelMax->setObjectName("labelMax");
  horizontalLayout_3->addWidget(labelMax);
  lineEditMax = new QLineEdit(frameMinMax);
  lineEditMax->setObjectName("lineEditMax");
  horizontalLayout_3->addWidget(lineEditMax);
  horizontalLayout_2->addWidget(frameMinMax);
  comboBox = new QComboBox(frame);
  comboBox->setObjectName("comboBox");
  comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  comboBox->setMinimumWidth(19);
  horizontalLayout_2->addWidget(comboBox);
  verticalLayout->addWidget(frame);
  frameTextEdit = new QFrame(groupBox);
  frameTextEdit->setObjectName("frameTextEdit");
  frameTextEdit->setFrameShape(QFrame::NoFrame);
  frameTextEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(frameTextEdit);
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  textEdit = new QPlainTextEdit(frameTextEdit);
  textEdit->setObjectName("textEdit");
  textEdit->setMinimumHeight(20);
  textEdit->setAutoFillBackground(true);
  textEdit->setFrameShape(QFrame::NoFrame);
  textEdit->setFrameShadow(QFrame::Plain);
  textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalLayout_2->addWidget(textEdit);
  verticalLayout->addWidget(frameTextEdit);
  outer->addWidget(groupBox);
  checkBox = new QCheckBox(frameOuter);
  checkBox->setObjectName("checkBox");
  outer->addWidget(checkBox);
  vboxLayout->addWidget(frameOuter);
  vboxLayout->addSpacerItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  QFrame* frameButtons = new QFrame(this);
  frameButtons->setObjectName("frameButtons");
  frameButtons->setFrameShape(QFrame::NoFrame);
  frameButtons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frameButtons);
  m = horizontalLayout->contentsMargins();
  horizontalLayout->setContentsMargins(m.left(), 0, m.right(), 9);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, frameButtons);
  buttonBox->setObjectName("buttonBox");
  horizontalLayout->addWidget(buttonBox);
  vboxLayout->addWidget(frameButtons);
  setTabOrder(lineEdit, comboBox);
  setTabOrder(comboBox, buttonBox);
  setTabOrder(buttonBox, checkBox);

  frameTextEdit->hide();
  checkBox->hide();
  QPalette pal = textEdit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  textEdit->setPalette(pal);
  textEdit->setPlainText(QString());
  textEdit->setTabStopDistance(2 * GUI_GetTextWidth(FONT_APP, "0"));
  textEdit->setTabChangesFocus(true);
  label->hide();
  GUI_InitDialog(this);
  comboBox->hide();
  frameMinMax->hide();
  ApplySizing();
}

void CInputDialog::ApplySizing() {
  lineEdit->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 8);
  comboBox->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 12);
  EqualizeButtonWidths();
  resize(sizeHint());
  move(GetDefaultPos());
}

QSize CInputDialog::sizeHint() const {
  const QFontMetrics fm(textEdit->font());
  const QRect area(0, 0, 1000, 1000);
  const QRect r = fm.boundingRect(area, 0, textEdit->toPlainText()) |
                  fm.boundingRect(area, 0, windowTitle() + "BUTTONS");
  if (r.isEmpty()) return CDialog::sizeHint();
  return QSize(r.width() + 55, r.height() + 9 * GUI_GetLineHeight(FONT_APP));
}

void CInputDialog::showEvent(QShowEvent* event) {
  ApplySizing();
  CDialog::showEvent(event);
}

void CInputDialog::EqualizeButtonWidths() {
  int width = 0;
  for (QAbstractButton* b : buttonBox->buttons()) width = qMax(width, b->sizeHint().width());
  for (QAbstractButton* b : buttonBox->buttons()) b->setMinimumWidth(width);
}

QPoint CInputDialog::GetDefaultPos() const {
  QWidget* active = QApplication::activeWindow();
  QPoint p;
  if (!active || placeAtCursor) {
    p = QCursor::pos();
  } else {
    const QRect r = active->rect();
    p = active->mapToGlobal(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
  }
  p -= QPoint(width() / 2, height() / 2) + QPoint(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  // Near a screen's edge (a click at the bottom of a window) the dialog
  // moves inward: all of it, title bar included, stays on that screen.
  QScreen* screen = QGuiApplication::screenAt(p + QPoint(width() / 2, height() / 2));
  if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return p;
  const QRect avail = screen->availableGeometry();
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int x = qBound(avail.left(), p.x(), qMax(avail.left(), avail.right() + 1 - width()));
  const int y = qBound(avail.top() + title, p.y(), qMax(avail.top() + title, avail.bottom() + 1 - height()));
  return QPoint(x, y);
}

QDialogButtonBox* CInputDialog::GetButtonBox(QWidget* widget) {
  return widget ? widget->findChild<QDialogButtonBox*>() : nullptr;
}

void CInputDialog::SetTitleFromActionText(QWidget* widget, const QString& text) {
  if (!widget) return;
  QString t = text;
  t.remove('&');
  t.remove("...");
  widget->setWindowTitle(t);
}

int CInputDialog::Run() {
  // A hint given to the dialog shows; without one the room stays free.
  label->setVisible(!label->text().isEmpty());
  if (RunHook) return RunHook(this);
  return exec();
}

// The form for one line of text, its present text selected for replacing.
void CInputDialog::ShowLineEdit() {
  validationMode = INPUT_MODE_TEXT;
  comboBox->hide();
  frameMinMax->hide();
  lineEdit->show();
  ApplySizing();
  if (!lineEdit->text().isEmpty()) lineEdit->selectAll();
}

QString CInputDialog::GetText() {
  ShowLineEdit();
  Run();
  return GetResult() == 1 ? lineEdit->text() : QString();
}

QChar CInputDialog::GetChar() {
  ShowLineEdit();
  lineEdit->setMaxLength(1);
  Run();
  lineEdit->setMaxLength(INT_MAX);
  const QString text = lineEdit->text();
  return GetResult() == 1 && !text.isEmpty() ? text.at(0) : QChar();
}

QString CInputDialog::GetChoice(const QStringList& items, int current) {
  validationMode = INPUT_MODE_TEXT;
  lineEdit->hide();
  frameMinMax->hide();
  comboBox->clear();
  comboBox->setEditable(false);
  comboBox->addItems(items);
  comboBox->setCurrentIndex(current);
  comboBox->show();
  ApplySizing();
  Run();
  return GetResult() == 1 ? comboBox->currentText() : QString();
}

QString CInputDialog::GetMultiLineText() {
  validationMode = INPUT_MODE_TEXT;
  comboBox->hide();
  frameMinMax->hide();
  lineEdit->hide();
  frameTextEdit->show();
  textEdit->setStyleSheet("background: white");
  textEdit->setPlainText(QString());
  textEdit->setFrameShape(QFrame::StyledPanel);
  textEdit->setFrameShadow(QFrame::Sunken);
  textEdit->setReadOnly(false);
  textEdit->setMinimumHeight(70);
  textEdit->setFocus();
  ApplySizing();
  Run();
  return GetResult() == 1 ? textEdit->toPlainText() : QString();
}

bool CInputDialog::IsValidInput(int mode, const QString& text) {
  bool ok = true;
  if (mode == INPUT_MODE_UNSIGNED) text.toUInt(&ok, 0);
  else if (mode == INPUT_MODE_FLOAT) text.toDouble(&ok);
  return ok;
}

void CInputDialog::OnTextValueChanged() {
  const QString text = lineEdit->isVisibleTo(this) ? lineEdit->text() : textEdit->toPlainText();
  if (validationMode != INPUT_MODE_TEXT) {
    if (QDialogButtonBox* box = GetButtonBox(this))
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setEnabled(IsValidInput(validationMode, text));
    return;
  }
  if (maxTextLength <= 0) return;
  int length = int(text.length());
  if (length > maxTextLength) {
    const QSignalBlocker block(textEdit);
    textEdit->setPlainText(text.left(maxTextLength));
    textEdit->moveCursor(QTextCursor::End);
    length = maxTextLength;
  }
  label->setText(QString("%1/%2 characters").arg(length).arg(maxTextLength));
}

void CInputDialog::OnAcceptButtonClicked() {
  // Return in a field does what OK does, and only when OK could be pressed.
  if (QDialogButtonBox* box = GetButtonBox(this))
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
      if (!ok->isEnabled()) return;
  m_result = 1;
  close();
}

void CInputDialog::OnRejectButtonClicked() {
  m_result = 0;
  close();
}
