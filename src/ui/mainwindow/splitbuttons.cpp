// splitbuttons.cpp: the Connect and Reset panels (their forms are
// resetpanel.ui and connectpanel.ui) with their pictures, their place on the
// debug tool bar and the dressing of their main halves.
#include "ui/mainwindow/splitbuttons.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include "ui/mainwindow/mainwindow_form.h"
#include "ui/widgets/toolbar.h"

static QIcon _PanelIcon(const char* file) {
  QIcon icon;
  icon.addFile(QString::fromLatin1(":/Resources/Icons/") + QString::fromLatin1(file), QSize(), QIcon::Normal,
               QIcon::Off);
  return icon;
}

void SPLITBUTTONS_Place(Ui_MainWindow* form, Ui_ResetPanel* reset, Ui_ConnectPanel* connect) {
  QWidget* resetPanel = new QWidget(form->toolBarDebug);
  reset->setupUi(resetPanel);
  reset->buttonReset->setIcon(_PanelIcon("reset.png"));
  reset->buttonResetMenu->setIcon(_PanelIcon("menu-indicator.png"));
  reset->buttonResetMenu->setMenu(form->menuReset);
  form->toolBarDebug->insertWidget(form->actionDebugStepOver, resetPanel);
  form->menuReset->menuAction()->setObjectName("actionDebugReset");
  form->menuReset->menuAction()->setStatusTip("Resets the Program");

  QWidget* connectPanel = new QWidget(form->toolBarDebug);
  connect->setupUi(connectPanel);
  connectPanel->setWindowIcon(_PanelIcon("control-power-green.png"));
  connect->buttonConnect->setIcon(_PanelIcon("control-power-green.png"));
  connect->buttonConnectMenu->setIcon(_PanelIcon("menu-indicator-green.png"));
  connect->buttonConnectMenu->setMenu(form->menuConnect);
  form->toolBarDebug->insertWidget(form->actionDebugStop, connectPanel);
  form->menuConnect->menuAction()->setObjectName("actionDebugStart");
  form->menuConnect->menuAction()->setStatusTip("Start Debug Session");
}

void SPLITBUTTONS_Dress(QToolButton* button, const QAction* modeAction, const QString& shortcut) {
  if (!button || !modeAction) return;
  button->setIcon(modeAction->icon());
  button->setStatusTip(modeAction->statusTip());
  QString tip = modeAction->toolTip() + " ";
  if (!shortcut.isEmpty()) tip += "(" + shortcut + ")";
  button->setToolTip(tip);
}
