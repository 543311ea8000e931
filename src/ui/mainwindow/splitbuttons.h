// splitbuttons.h: the two split buttons of the debug tool bar, Connect and
// Reset: a main half that acts at once and a narrow half that drops down the
// matching submenu of the Debug menu. GUI thread only.
#pragma once

#include <QHBoxLayout>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QAction;
class Ui_MainWindow;

class Ui_ResetPanel {
 public:
  QHBoxLayout* horizontalLayout;
  QToolButton* buttonReset;
  QToolButton* buttonResetMenu;

  void setupUi(QWidget* ResetPanel);
  void retranslateUi(QWidget* ResetPanel);
};

class Ui_ConnectPanel {
 public:
  QHBoxLayout* horizontalLayout;
  QToolButton* buttonConnect;
  QToolButton* buttonConnectMenu;

  void setupUi(QWidget* ConnectPanel);
  void retranslateUi(QWidget* ConnectPanel);
};

namespace Ui {
class ResetPanel : public Ui_ResetPanel {};
class ConnectPanel : public Ui_ConnectPanel {};
}  // namespace Ui

// Puts both panels on the form's debug tool bar (Reset before Step Over,
// Connect before Stop), gives their menu halves the Reset and Connect
// submenus and names the submenus' own actions "actionDebugReset" and
// "actionDebugStart" with their status tips. Runs after the form is set up
// and before the command table binds the window's actions.
void SPLITBUTTONS_Place(Ui_MainWindow* form, Ui_ResetPanel* reset, Ui_ConnectPanel* connect);

// Dresses a main half like the action of the selected mode: its icon, its
// status tip, and its tool tip followed by a blank and, when the command has
// one, the shortcut text in parentheses.
void SPLITBUTTONS_Dress(QToolButton* button, const QAction* modeAction, const QString& shortcut);
