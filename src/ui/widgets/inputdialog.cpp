// inputdialog.cpp: CInputDialog: its form (inputdialog.ui), the modes that
// show one kind of field, sizing and placement, and the input checks.
#include "ui/widgets/inputdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <climits>
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"
#include "ui_inputdialog.h"

// Holds the widgets of one form and lets each Get method show only what it needs, size the dialog,
// run it modally and read the value back. The accept and reject slots store m_result and close the
// dialog, and a Get method returns a value only when GetResult() is 1. While the user types,
// OnTextValueChanged either enables OK by validationMode or enforces maxTextLength with a counter
// in the label. RunHook, when set, takes the place of exec().
int (*CInputDialog::RunHook)(CInputDialog* dialog) = nullptr;

CInputDialog::CInputDialog(QWidget* parent, Qt::WindowFlags flags)
    : CDialog(parent, flags), placeAtCursor(0), maxTextLength(0), validationMode(INPUT_MODE_TEXT) {
  // The connections below dereference the widget pointers, so InitForm must fill them first; its
  // own setPlainText therefore never reaches OnTextValueChanged.
  InitForm();
  connect(textEdit, &QPlainTextEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  // Signal to signal: users of the dialog hear of changes in the single-line field only, not of
  // those in the multi-line editor.
  connect(lineEdit, &QLineEdit::textChanged, this, &CInputDialog::TextValueChanged);
  connect(lineEdit, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(lineEditMin, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(lineEditMax, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CInputDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CInputDialog::OnRejectButtonClicked);
}

void CInputDialog::InitForm() {
  Ui::InputDialog f;
  // setupUi makes the widgets children of this dialog, so the copied pointers stay valid after the
  // local f is gone.
  f.setupUi(this);
  frameOuter = f.frameOuter;
  groupBox = f.groupBox;
  label = f.label;
  lineEdit = f.lineEdit;
  frameMinMax = f.frameMinMax;
  lineEditMin = f.lineEditMin;
  labelMax = f.labelMax;
  lineEditMax = f.lineEditMax;
  comboBox = f.comboBox;
  frameTextEdit = f.frameTextEdit;
  textEdit = f.textEdit;
  checkBox = f.checkBox;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the text editor's
  // background (the window's colour) and its tab width, in the program's
  // font.
  QPalette pal = textEdit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  textEdit->setPalette(pal);
  textEdit->setPlainText(QString());
  textEdit->setTabStopDistance(2 * GUI_GetTextWidth(FONT_APP, "0"));
  GUI_InitDialog(this);
  ApplySizing();
}

void CInputDialog::ApplySizing() {
  lineEdit->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 8);
  comboBox->setMinimumHeight(GUI_GetLineHeight(FONT_APP) + 12);
  EqualizeButtonWidths();
  // The size comes before the position, because GetDefaultPos centres by the current width() and
  // height().
  resize(sizeHint());
  move(GetDefaultPos());
}

QSize CInputDialog::sizeHint() const {
  const QFontMetrics fm(textEdit->font());
  const QRect area(0, 0, 1000, 1000);
  // Both rectangles start at 0,0, so their union takes the larger width and the larger height.
  // With a union of 300 by 15 pixels and a line height of 15 the hint is 355 by 150.
  const QRect r = fm.boundingRect(area, 0, textEdit->toPlainText()) |
                  fm.boundingRect(area, 0, windowTitle() + "BUTTONS");
  if (r.isEmpty()) return CDialog::sizeHint();
  return QSize(r.width() + 55, r.height() + 9 * GUI_GetLineHeight(FONT_APP));
}

void CInputDialog::showEvent(QShowEvent* event) {
  // Title, text or hint may have changed since the last sizing, so size and position are worked
  // out again at each show.
  ApplySizing();
  CDialog::showEvent(event);
}

void CInputDialog::EqualizeButtonWidths() {
  int width = 0;
  // The widest size hint must be known before any button is changed, hence two passes.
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
    // rect() is in the window's own coordinates, so its centre has to be mapped to the screen.
    p = active->mapToGlobal(QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2));
  }
  // Turns the centre into the top left corner: centre 800,500, a dialog of 400 by 200 and a title
  // bar of 30 give 600,370.
  p -= QPoint(width() / 2, height() / 2) + QPoint(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  // Near a screen's edge (a click at the bottom of a window) the dialog
  // moves inward: all of it, title bar included, stays on that screen.
  QScreen* screen = QGuiApplication::screenAt(p + QPoint(width() / 2, height() / 2));
  // The centre can lie on no screen; the cursor's screen and then the primary one stand in, and
  // with no screen at all the position is returned unbounded.
  if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return p;
  const QRect avail = screen->availableGeometry();
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // right() is the last pixel inside, hence the + 1: a screen from 0 to 1919 and a width of 400
  // allow x up to 1520. qMax keeps the upper bound from falling below the lower one when the
  // dialog is wider than the screen; its left edge then wins.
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
  // Drops the menu's mnemonic mark and ellipsis: "&Go to..." becomes "Go to".
  t.remove('&');
  t.remove("...");
  widget->setWindowTitle(t);
}

int CInputDialog::Run() {
  // A hint given to the dialog shows; without one the room stays free.
  label->setVisible(!label->text().isEmpty());
  // The Get methods discard the returned number and ask GetResult(), so a hook has to leave its
  // answer there.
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
  // Lifted again so that a later GetText on the same dialog is not held to one character; raising
  // the limit leaves the present text alone.
  lineEdit->setMaxLength(INT_MAX);
  const QString text = lineEdit->text();
  return GetResult() == 1 && !text.isEmpty() ? text.at(0) : QChar();
}

QString CInputDialog::GetChoice(const QStringList& items, int current) {
  validationMode = INPUT_MODE_TEXT;
  lineEdit->hide();
  frameMinMax->hide();
  // Items of an earlier call would otherwise stay in front of the new ones.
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
  // OnTextValueChanged picks its source by the line edit's visibility, so that field must be
  // hidden before the editor's text changes.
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
  // isVisibleTo also holds while the dialog itself is not on screen yet, unlike isVisible.
  const QString text = lineEdit->isVisibleTo(this) ? lineEdit->text() : textEdit->toPlainText();
  if (validationMode != INPUT_MODE_TEXT) {
    if (QDialogButtonBox* box = GetButtonBox(this))
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setEnabled(IsValidInput(validationMode, text));
    return;
  }
  if (maxTextLength <= 0) return;
  int length = int(text.length());
  if (length > maxTextLength) {
    // Without the blocker setPlainText would call this slot again. With a limit of 5, "abcdefg" is
    // cut to "abcde" and the label reads "5/5 characters"; the cursor is moved because
    // setPlainText puts it at the start.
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
  // Stored before close(), so the result is in place when the modal loop returns to the Get
  // method.
  m_result = 1;
  close();
}

void CInputDialog::OnRejectButtonClicked() {
  m_result = 0;
  close();
}
