// textinputform.cpp: the text viewer and input line of the console and the
// terminal. The form is a designer file (textinputform.ui) compiled by uic;
// the names the window gives the input row and the arrow, the arrow's
// picture and the frameless input line are set after it.
#include "ui/windows/console/textinputform.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/textviewer.h"
#include "ui_textinputform.h"

TEXT_INPUT_FORM CONSOLE_BuildTextInputForm(QMainWindow* window, const char* rowName, const char* arrowName) {
  Ui::TextInputForm form;
  QWidget* central = new QWidget(window);
  form.setupUi(central);
  TEXT_INPUT_FORM f;
  f.central = central;
  f.vertical = form.verticalLayout;
  f.viewer = form.textViewer;
  f.inputFrame = form.frameLineEdit;
  f.inputRow = form.horizontalLayout;
  f.inputRow->setObjectName(QString::fromLatin1(rowName));
  f.arrow = form.labelArrow;
  f.arrow->setObjectName(QString::fromLatin1(arrowName));
  f.arrow->setPixmap(GUI_GetIcon(QStringLiteral("control-000-small.png")).pixmap(16, 16));
  f.lineEdit = form.lineEdit;
  GUI_SetFrameless(f.lineEdit);
  window->setCentralWidget(f.central);
  return f;
}
