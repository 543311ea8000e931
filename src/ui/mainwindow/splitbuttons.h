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

// The panels' forms: resetpanel.ui and connectpanel.ui.
#include "ui_connectpanel.h"
#include "ui_resetpanel.h"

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
