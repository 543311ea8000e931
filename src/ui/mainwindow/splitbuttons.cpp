// splitbuttons.cpp: the Connect and Reset panels, their place on the debug
// tool bar and the dressing of their main halves.
#include "ui/mainwindow/splitbuttons.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include "ui/mainwindow/mainwindow_form.h"
#include "ui/widgets/toolbar.h"

static QIcon _PanelIcon(const char* file) {
  QIcon icon;
  icon.addFile(QString::fromLatin1(":/Resources/Icons/") + QString::fromLatin1(file), QSize(), QIcon::Normal,
               QIcon::Off);
  return icon;
}

static void _SetPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical) {
  QSizePolicy policy(horizontal, vertical);
  policy.setHorizontalStretch(0);
  policy.setVerticalStretch(0);
  policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
  widget->setSizePolicy(policy);
}

// What both panels share: the panel, its layout, the main half up to its
// policy and picture, and the menu half.
struct _PANEL_DEF {
  const char* name;          // the panel's default object name
  int rightMargin;           // of the layout
  const char* mainName;      // the main half
  const char* mainIcon;      // its picture
  bool mainPolicy;           // the main half gets Maximum x Fixed
  const char* menuName;      // the menu half
  const char* menuIcon;      // the drop-down picture
};

static void _SetupPanel(QWidget* panel, const _PANEL_DEF& def, QHBoxLayout** layout, QToolButton** main,
                        QToolButton** menu) {
  if (panel->objectName().isEmpty()) panel->setObjectName(def.name);
  panel->resize(98, 22);
  _SetPolicy(panel, QSizePolicy::Maximum, QSizePolicy::Maximum);
  panel->setMaximumSize(QSize(98, 22));
  *layout = new QHBoxLayout(panel);
  (*layout)->setSpacing(0);
  (*layout)->setObjectName("horizontalLayout");
  (*layout)->setContentsMargins(2, 0, def.rightMargin, 0);

  *main = new QToolButton(panel);
  (*main)->setObjectName(def.mainName);
  if (def.mainPolicy) _SetPolicy(*main, QSizePolicy::Maximum, QSizePolicy::Fixed);
  (*main)->setMaximumSize(QSize(20, 22));
  (*main)->setFocusPolicy(Qt::NoFocus);
  (*main)->setIcon(_PanelIcon(def.mainIcon));
  (*main)->setIconSize(QSize(16, 16));
  (*main)->setAutoRaise(true);
  (*layout)->addWidget(*main);

  *menu = new QToolButton(panel);
  (*menu)->setObjectName(def.menuName);
  _SetPolicy(*menu, QSizePolicy::Fixed, QSizePolicy::Fixed);
  (*menu)->setMaximumSize(QSize(18, 22));
  (*menu)->setFocusPolicy(Qt::NoFocus);
  // Qt would draw its own drop-down arrow beside ours.
  // (No image at all: an empty url() is a file Qt tries to open.)
  (*menu)->setStyleSheet("QToolButton::menu-indicator{image:none;width:0px}");
  (*menu)->setIcon(_PanelIcon(def.menuIcon));
  (*menu)->setIconSize(QSize(13, 13));
  (*menu)->setPopupMode(QToolButton::InstantPopup);
  (*menu)->setAutoRaise(true);
  (*layout)->addWidget(*menu);
}

void Ui_ResetPanel::setupUi(QWidget* ResetPanel) {
  static const _PANEL_DEF def = {"ResetPanel", 2, "buttonReset", "reset.png", false, "buttonResetMenu",
                                 "menu-indicator.png"};
  _SetupPanel(ResetPanel, def, &horizontalLayout, &buttonReset, &buttonResetMenu);
  retranslateUi(ResetPanel);
  QMetaObject::connectSlotsByName(ResetPanel);
}

void Ui_ResetPanel::retranslateUi(QWidget* ResetPanel) {
  ResetPanel->setWindowTitle(QCoreApplication::translate("ResetPanel", "Reset Panel"));
  buttonReset->setText(QString());
}

void Ui_ConnectPanel::setupUi(QWidget* ConnectPanel) {
  static const _PANEL_DEF def = {"ConnectPanel", 0, "buttonConnect", "control-power-green.png", true,
                                 "buttonConnectMenu", "menu-indicator-green.png"};
  _SetupPanel(ConnectPanel, def, &horizontalLayout, &buttonConnect, &buttonConnectMenu);
  ConnectPanel->setWindowIcon(_PanelIcon("control-power-green.png"));
  retranslateUi(ConnectPanel);
  QMetaObject::connectSlotsByName(ConnectPanel);
}

void Ui_ConnectPanel::retranslateUi(QWidget* ConnectPanel) {
  ConnectPanel->setWindowTitle(QCoreApplication::translate("ConnectPanel", "Connect Panel"));
  buttonConnect->setText(QString());
}

void SPLITBUTTONS_Place(Ui_MainWindow* form, Ui_ResetPanel* reset, Ui_ConnectPanel* connect) {
  QWidget* resetPanel = new QWidget(form->toolBarDebug);
  reset->setupUi(resetPanel);
  reset->buttonResetMenu->setMenu(form->menuReset);
  form->toolBarDebug->insertWidget(form->actionDebugStepOver, resetPanel);
  form->menuReset->menuAction()->setObjectName("actionDebugReset");
  form->menuReset->menuAction()->setStatusTip("Resets the Program");

  QWidget* connectPanel = new QWidget(form->toolBarDebug);
  connect->setupUi(connectPanel);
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
