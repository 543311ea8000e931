// mainwindow_form.h: the main window's form: the designer file
// mainwindow.ui, compiled by uic (its 285 actions, the menu bar and menus,
// the tool bars, the docks that receive the debug windows, the central
// widget and a placeholder status bar, with their texts), and what is set
// after it: pictures, the window's icon and the bars' style sheet. GUI
// thread only.
#pragma once

#include "ui_mainwindow.h"

// The style sheet of the window's status bar, tool bars and dock tab bars.
extern const char* const MAINWINDOW_FORM_StyleSheet;

// One pointer per object that setupUi builds, named like the object. The form
// owns nothing: every object belongs to its Qt parent, the window at the top.
class CMainWindowForm : public Ui_MainWindow {
 public:
  // Builds everything on the window, sets the texts and connects slots by
  // object name (which finds none on the main window), then the pictures and
  // style sheets.
  void setupUi(QMainWindow* MainWindow);
};
