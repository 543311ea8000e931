// textinputform.h: the form the console and the terminal share
// (textinputform.ui): a text viewer filling the window above a sunken frame
// that holds an arrow label and a frameless input line.
#pragma once

class CTextViewer;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QVBoxLayout;
class QWidget;

struct TEXT_INPUT_FORM {
  QWidget* central;        // "centralwidget", the window's central widget
  QVBoxLayout* vertical;   // "verticalLayout"
  CTextViewer* viewer;     // "textViewer"
  QFrame* inputFrame;      // "frameLineEdit"
  QHBoxLayout* inputRow;   // named by the caller
  QLabel* arrow;           // named by the caller
  QLineEdit* lineEdit;     // "lineEdit"
};

// Builds the form into the window and makes it the central widget.
TEXT_INPUT_FORM CONSOLE_BuildTextInputForm(QMainWindow* window, const char* rowName, const char* arrowName);
