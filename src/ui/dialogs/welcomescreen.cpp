// welcomescreen.cpp: the start-up question how to begin.
#include "ui/dialogs/welcomescreen.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "commands/cmdtable.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"

namespace {

QFrame* _WelcomeFrame(QWidget* parent, const char* name, QFrame::Shape shape, QFrame::Shadow shadow) {
  QFrame* f = new QFrame(parent);
  f->setObjectName(QLatin1String(name));
  f->setFrameShape(shape);
  f->setFrameShadow(shadow);
  f->setAutoFillBackground(true);
  return f;
}

QPushButton* _WelcomeButton(QWidget* parent, const char* name, const QString& text, const char* shortcut,
                            const char* icon) {
  QPushButton* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setFlat(true);
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setFocusPolicy(Qt::StrongFocus);
  b->setAutoFillBackground(true);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  b->setStyleSheet(QStringLiteral("text-align:left;"));
  b->setShortcut(QKeySequence(QLatin1String(shortcut)));
  b->setIcon(GUI_GetIcon(QLatin1String(icon)));
  return b;
}

}  // namespace

CWelcomeScreen::CWelcomeScreen(QWidget* parent)
    : CDialog(parent), recentMenu(nullptr), choice(WELCOME_NONE) {
  _BuildForm();
  CMD_BindActions(this);
  setObjectName(QStringLiteral("WelcomeScreen"));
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
  resize(277, 272);
  setModal(true);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  setWindowTitle(QCoreApplication::translate("WelcomeScreen", "Zelta - The Vexo Debugger"));
  QVBoxLayout* dialogLayout = new QVBoxLayout(this);
  dialogLayout->setObjectName(QStringLiteral("DialogLayout"));
  dialogLayout->setSpacing(0);
  dialogLayout->setContentsMargins(0, 0, 0, 0);
  frameOuter = _WelcomeFrame(this, "frameOuter", QFrame::NoFrame, QFrame::Raised);
  dialogLayout->addWidget(frameOuter);
  QVBoxLayout* verticalLayout = new QVBoxLayout(frameOuter);
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);
  auto hline = [this](const char* name) {
    QFrame* l = new QFrame(frameOuter);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
  };
  verticalLayout->addWidget(hline("line"));
  frameTitle = _WelcomeFrame(frameOuter, "frameTitle", QFrame::NoFrame, QFrame::Raised);
  QGridLayout* titleLayout = new QGridLayout(frameTitle);
  titleLayout->setObjectName(QStringLiteral("frameTitleLayout"));
  titleLayout->setHorizontalSpacing(9);
  titleLayout->setVerticalSpacing(0);
  titleLayout->setContentsMargins(6, 12, 6, 14);
  labelTitle = new QLabel(QCoreApplication::translate("WelcomeScreen", "Welcome to Zelta - The Vexo Debugger"),
                          frameTitle);
  labelTitle->setObjectName(QStringLiteral("labelTitle"));
  QFont bold = labelTitle->font();
  bold.setWeight(QFont::Bold);
  labelTitle->setFont(bold);
  labelTitle->setAlignment(Qt::AlignCenter);
  labelTitle->setIndent(10);
  labelTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  labelTitle->setLayoutDirection(Qt::LeftToRight);
  labelSubTitle = new QLabel(QCoreApplication::translate("WelcomeScreen", "What do you want to do?"), frameTitle);
  labelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
  labelSubTitle->setAlignment(Qt::AlignCenter);
  labelSubTitle->setMargin(1);
  labelSubTitle->setIndent(30);
  titleLayout->addWidget(labelTitle, 1, 0);
  titleLayout->addWidget(labelSubTitle, 2, 0);
  verticalLayout->addWidget(frameTitle);
  verticalLayout->addWidget(hline("line_2"));
  frameButtons = _WelcomeFrame(frameOuter, "frameButtons", QFrame::NoFrame, QFrame::Raised);
  QVBoxLayout* buttonsLayout = new QVBoxLayout(frameButtons);
  buttonsLayout->setObjectName(QStringLiteral("frameButtonsLayout"));
  buttonsLayout->setSpacing(7);
  buttonsLayout->setContentsMargins(7, 7, 7, 7);
  auto panel = [this, buttonsLayout](const char* name) {
    QFrame* f = _WelcomeFrame(frameButtons, name, QFrame::StyledPanel, QFrame::Plain);
    buttonsLayout->addWidget(f);
    return f;
  };
  frameStartEmpty = panel("frameStartEmpty");
  frameCreateNew = panel("frameCreateNew");
  frameOpenExisting = panel("frameOpenExisting");
  frameOpenRecent = panel("frameOpenRecent");
  frameOpenRecent->setLineWidth(1);
  auto column = [](QFrame* f, const char* name) {
    QVBoxLayout* l = new QVBoxLayout(f);
    l->setObjectName(QLatin1String(name));
    l->setSpacing(0);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
  };
  const auto tr_ = [](const char* text) { return QCoreApplication::translate("WelcomeScreen", text); };
  buttonStartEmpty =
      _WelcomeButton(frameStartEmpty, "buttonStartEmpty", tr_("  Start with &Empty Project "), "E", "document.png");
  buttonStartEmpty->setIconSize(QSize(32, 16));
  column(frameStartEmpty, "frameStartEmptyLayout")->addWidget(buttonStartEmpty);
  buttonCreateNew = _WelcomeButton(frameCreateNew, "buttonCreateNew", tr_("  Create &New Project "), "N", "wand.png");
  column(frameCreateNew, "frameCreateNewLayout")->addWidget(buttonCreateNew);
  buttonLoadExisting = _WelcomeButton(frameOpenExisting, "buttonLoadExisting", tr_("  &Open Existing Project "), "O",
                                      "folder-open-document-text.png");
  column(frameOpenExisting, "frameOpenExistingLayout")->addWidget(buttonLoadExisting);
  buttonLoadRecent =
      _WelcomeButton(frameOpenRecent, "buttonLoadRecent", tr_("  Open &Recent Project "), "R", "clock-select.png");
  buttonDropDown = new QToolButton(frameOpenRecent);
  buttonDropDown->setObjectName(QStringLiteral("buttonDropDown"));
  buttonDropDown->setIcon(GUI_GetIcon(QStringLiteral("menu-indicator-small.png")));
  buttonDropDown->setIconSize(QSize(12, 24));
  buttonDropDown->setAutoRaise(true);
  buttonDropDown->setFocusPolicy(Qt::StrongFocus);
  buttonDropDown->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
  QHBoxLayout* horizontalLayout = new QHBoxLayout(frameOpenRecent);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  horizontalLayout->addWidget(buttonLoadRecent);
  horizontalLayout->addWidget(buttonDropDown);
  verticalLayout->addWidget(frameButtons);
  QWidget::setTabOrder(buttonStartEmpty, buttonCreateNew);
  QWidget::setTabOrder(buttonCreateNew, buttonLoadExisting);
  QWidget::setTabOrder(buttonLoadExisting, buttonLoadRecent);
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
