// welcomescreen.h: CWelcomeScreen, the small modal dialog that asks at
// start-up how to begin: an empty project, a new one with the wizard, an
// existing one through a file dialog, or a recent one. It only records the
// choice and, for a recent project, its path; the main window acts on them.
// GUI thread only.
#pragma once

#include <QString>

#include "ui/widgets/dialog.h"

class QAction;
class QFont;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

enum WELCOME_CHOICES : int {
  WELCOME_NONE = -1,  // closed without a choice
  WELCOME_START_EMPTY = 0,
  WELCOME_CREATE_NEW = 1,
  WELCOME_OPEN_EXISTING = 2,
  WELCOME_OPEN_RECENT = 3,
};

class CWelcomeScreen : public CDialog {
  Q_OBJECT
 public:
  explicit CWelcomeScreen(QWidget* parent);
  ~CWelcomeScreen() override;

  // Gives every descendant widget the font with that widget's own weight.
  void ApplyFont(const QFont& font);
  // Runs the screen over the recent projects (most recent first); the
  // choice, and the path for a recent project.
  static int Run(QWidget* parent, const QStringList& recentProjects, const QFont& font, QString* path);

  int GetChoice() const { return choice; }
  QString GetPath() const { return path; }
  QMenu* GetRecentMenu() const { return recentMenu; }
  // Where the recent-project menu opens, in global coordinates.
  QPoint GetDropDownPos() const;

  // The form.
  QFrame* frameOuter;
  QFrame* frameTitle;
  QFrame* frameButtons;
  QLabel* labelTitle;
  QLabel* labelSubTitle;
  QFrame* frameStartEmpty;
  QFrame* frameCreateNew;
  QFrame* frameOpenExisting;
  QFrame* frameOpenRecent;
  QPushButton* buttonStartEmpty;
  QPushButton* buttonCreateNew;
  QPushButton* buttonLoadExisting;
  QPushButton* buttonLoadRecent;
  QToolButton* buttonDropDown;

 public slots:
  void OnButtonLoadRecentDropDownIndicatorClicked();
  void OnMenuItemRecentProjectClicked(QAction* action);
  void OnButtonStartEmptyClicked();
  void OnButtonCreateNewClicked();
  void OnButtonLoadExistingClicked();
  void OnButtonLoadRecentClicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void _BuildForm();

  QMenu* recentMenu;  // filled by the creator
  int choice;         // WELCOME_CHOICES
  QString path;       // of the chosen recent project
};
