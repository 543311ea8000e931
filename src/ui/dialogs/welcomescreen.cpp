// welcomescreen.cpp: the start-up question how to begin: its form
// (welcomescreen.ui), the icons and sizes set after it, and the choices.
#include "ui/dialogs/welcomescreen.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "commands/cmdtable.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui_welcomescreen.h"

CWelcomeScreen::CWelcomeScreen(QWidget* parent)
    : CDialog(parent), recentMenu(nullptr), choice(WELCOME_NONE) {
  _BuildForm();
  CMD_BindActions(this);
  GUI_InitDialog(this);
  const int h = QFontMetrics(buttonCreateNew->font()).height();
  for (QPushButton* b : {buttonStartEmpty, buttonCreateNew, buttonLoadExisting, buttonLoadRecent})
    b->setMinimumHeight(3 * h);
  QPalette palette = frameButtons->palette();
  palette.setColor(QPalette::Window, GUI_GetWindowColor());
  frameButtons->setPalette(palette);
  buttonDropDown->setPalette(buttonLoadRecent->palette());
  recentMenu = new QMenu(this);
  recentMenu->setObjectName(QStringLiteral("menuRecentProjects"));
  // A strip of 10 transparent pixels keeps the icon off the button's edge.
  for (QPushButton* b : {buttonCreateNew, buttonLoadRecent, buttonLoadExisting, buttonStartEmpty}) {
    QImage image = b->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    GUI_PadImageLeft(image, Qt::transparent);
    b->setIcon(QIcon(QPixmap::fromImage(image)));
    b->setIconSize(image.size());
  }
  adjustSize();
  resize(int(width() * 1.1), 0);
  buttonDropDown->setEnabled(false);
  GUI_SetBackgroundRole(buttonDropDown, QPalette::Button);
  setFocusProxy(buttonLoadRecent);
}

CWelcomeScreen::~CWelcomeScreen() {
  delete recentMenu;
  recentMenu = nullptr;
}

void CWelcomeScreen::_BuildForm() {
  Ui::WelcomeScreen form;
  form.setupUi(this);
  frameOuter = form.frameOuter;
  frameTitle = form.frameTitle;
  frameButtons = form.frameButtons;
  labelTitle = form.labelTitle;
  labelSubTitle = form.labelSubTitle;
  frameStartEmpty = form.frameStartEmpty;
  frameCreateNew = form.frameCreateNew;
  frameOpenExisting = form.frameOpenExisting;
  frameOpenRecent = form.frameOpenRecent;
  buttonStartEmpty = form.buttonStartEmpty;
  buttonCreateNew = form.buttonCreateNew;
  buttonLoadExisting = form.buttonLoadExisting;
  buttonLoadRecent = form.buttonLoadRecent;
  buttonDropDown = form.buttonDropDown;
  // What the designer file leaves to the program: the icons.
  buttonStartEmpty->setIcon(GUI_GetIcon(QStringLiteral("document.png")));
  buttonCreateNew->setIcon(GUI_GetIcon(QStringLiteral("wand.png")));
  buttonLoadExisting->setIcon(GUI_GetIcon(QStringLiteral("folder-open-document-text.png")));
  buttonLoadRecent->setIcon(GUI_GetIcon(QStringLiteral("clock-select.png")));
  buttonDropDown->setIcon(GUI_GetIcon(QStringLiteral("menu-indicator-small.png")));
}

int CWelcomeScreen::Run(QWidget* parent, const QStringList& recentProjects, const QFont& font, QString* path) {
  CWelcomeScreen* w = new CWelcomeScreen(parent);
  connect(w->buttonStartEmpty, &QPushButton::clicked, w, &CWelcomeScreen::OnButtonStartEmptyClicked);
  connect(w->buttonCreateNew, &QPushButton::clicked, w, &CWelcomeScreen::OnButtonCreateNewClicked);
  connect(w->buttonLoadExisting, &QPushButton::clicked, w, &CWelcomeScreen::OnButtonLoadExistingClicked);
  connect(w->buttonLoadRecent, &QPushButton::clicked, w, &CWelcomeScreen::OnButtonLoadRecentClicked);
  connect(w->buttonDropDown, &QToolButton::clicked, w, &CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked);
  for (const QString& p : recentProjects) w->recentMenu->addAction(p);
  connect(w->recentMenu, &QMenu::triggered, w, &CWelcomeScreen::OnMenuItemRecentProjectClicked);
  w->buttonDropDown->setEnabled(!recentProjects.isEmpty());
  w->ApplyFont(font);
  w->exec();
  const int choice = w->GetChoice();
  if (path) *path = w->GetPath();
  delete w;
  return choice;
}

void CWelcomeScreen::ApplyFont(const QFont& font) {
  QFont copy = font;
  for (QWidget* child : findChildren<QWidget*>()) {
    copy.setBold(child->font().bold());
    child->setFont(copy);
  }
}

QPoint CWelcomeScreen::GetDropDownPos() const {
  const int h = buttonLoadRecent->height();
  return buttonLoadRecent->mapToGlobal(QPoint(50, h - h / 4));
}

void CWelcomeScreen::OnButtonLoadRecentDropDownIndicatorClicked() { recentMenu->exec(GetDropDownPos()); }

void CWelcomeScreen::OnMenuItemRecentProjectClicked(QAction* action) {
  if (!action) return;
  path = action->text();
  choice = WELCOME_OPEN_RECENT;
  close();
}

void CWelcomeScreen::OnButtonStartEmptyClicked() {
  choice = WELCOME_START_EMPTY;
  close();
}

void CWelcomeScreen::OnButtonCreateNewClicked() {
  choice = WELCOME_CREATE_NEW;
  close();
}

void CWelcomeScreen::OnButtonLoadExistingClicked() {
  choice = WELCOME_OPEN_EXISTING;
  close();
}

void CWelcomeScreen::OnButtonLoadRecentClicked() {
  const QList<QAction*> actions = recentMenu->actions();
  // Without a recent project there is nothing to open.
  if (actions.isEmpty()) return;
  path = actions.first()->text();
  choice = WELCOME_OPEN_RECENT;
  close();
}

void CWelcomeScreen::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (QPushButton* b = qobject_cast<QPushButton*>(focusWidget())) b->animateClick();
  }
  CDialog::keyPressEvent(event);
}

void CWelcomeScreen::showEvent(QShowEvent*) {
  GUI_CenterOnParent(this);
  setFocus();
}
