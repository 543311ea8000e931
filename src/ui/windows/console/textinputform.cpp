// textinputform.cpp: the text viewer and input line of the console and the
// terminal.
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

TEXT_INPUT_FORM CONSOLE_BuildTextInputForm(QMainWindow* window, const char* rowName, const char* arrowName) {
  TEXT_INPUT_FORM f;
  f.central = new QWidget(window);
  f.central->setObjectName(QStringLiteral("centralwidget"));
  f.vertical = new QVBoxLayout(f.central);
  f.vertical->setObjectName(QStringLiteral("verticalLayout"));
  f.vertical->setSpacing(0);
  f.vertical->setContentsMargins(0, 0, 0, 0);
  f.viewer = new CTextViewer(f.central);
  f.viewer->setObjectName(QStringLiteral("textViewer"));
  f.viewer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  f.vertical->addWidget(f.viewer);
  f.inputFrame = new QFrame(f.central);
  f.inputFrame->setObjectName(QStringLiteral("frameLineEdit"));
  f.inputFrame->setFrameShape(QFrame::StyledPanel);
  f.inputFrame->setFrameShadow(QFrame::Sunken);
  f.inputFrame->setAutoFillBackground(true);
  f.inputRow = new QHBoxLayout(f.inputFrame);
  f.inputRow->setObjectName(QString::fromLatin1(rowName));
  f.inputRow->setSpacing(0);
  f.inputRow->setContentsMargins(0, 0, 0, 0);
  f.arrow = new QLabel(f.inputFrame);
  f.arrow->setObjectName(QString::fromLatin1(arrowName));
  f.arrow->setMinimumWidth(12);
  f.arrow->setPixmap(GUI_GetIcon(QStringLiteral("control-000-small.png")).pixmap(16, 16));
  f.arrow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  f.inputRow->addWidget(f.arrow);
  f.lineEdit = new QLineEdit(f.inputFrame);
  f.lineEdit->setObjectName(QStringLiteral("lineEdit"));
  GUI_SetFrameless(f.lineEdit);
  f.inputRow->addWidget(f.lineEdit);
  f.vertical->addWidget(f.inputFrame);
  window->setCentralWidget(f.central);
  return f;
}
