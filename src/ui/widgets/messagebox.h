// messagebox.h: the program's modal message box with a remembered
// "do not show again" answer, the one-box rule, deferred notifications and
// the standard prompts.
#pragma once

#include <QDialogButtonBox>
#include <QList>
#include <QString>
#include <QStringList>
#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class CWindow;
class QAbstractButton;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;

class CMessageBox : public CDialog {
  Q_OBJECT
 public:
  struct DEFERRED_NOTIFICATION {
    CWindow* window;  // receiver of OnPopupClosed
    int id;           // what the window deferred
  };

  // What Show answers when it shows nothing because another box is open.
  static constexpr int NotShown = -1;

  static CMessageBox* Create(const QString& title, const QString& text, I32 hours, const QString& iconName,
                             QDialogButtonBox::StandardButtons buttons);
  int Exec();
  static int Show(const QString& title, const QString& text, I32 hours, const QString& iconName,
                  QDialogButtonBox::StandardButtons buttons, int runDeferred, bool* permanentYes);
  static int AskYesNoDontShowAgain(const QString& title, const QString& text, I32 hours, const QString& iconName,
                                   QDialogButtonBox::StandardButtons buttons, const QString& yesText,
                                   const QString& noText);
  // Whether anyone can answer a box: a screen to show it on, or a test
  // answering through ExecHook. Under the rule for no screen (below) a box
  // nobody can answer runs no modal loop: its question and the safe answer
  // taken go to the log, and Show answers NotShown, which every prompt
  // turns into its safe answer.
  static bool CanAsk();
  static void ResetAllTimeouts();
  // Removes the stored choices that no longer apply (expired or unreadable);
  // choices made for ever stay.
  static void DropExpiredTimeouts();
  static void RunDeferredNotifications();
  static void DeferNotification(CWindow* window, int id);

  void SetButtons(QDialogButtonBox::StandardButtons buttons);
  void SetDoNotShowAgain(I32 hours);
  U64 LoadChoice() const;
  void StoreChoice(int answer);
  static U64 LoadChoiceForText(const QString& text);
  int GetClickedButton() const { return m_clickedButton; }

  // Standard prompts.
  static int ShowInformation(const QString& title, const QString& text);
  static int AskClearSamplingData();
  static int ShowSettingNotEditable(const QString& settingName);
  static int AskStopDebugging();
  static int AskSaveDocument(const QString& fileName);
  static int AskSaveModifiedDocuments(const QStringList& names);
  static int ConfirmOverwrite(const QString& fileName);
  static int AskReloadDocument(const QString& fileName, bool alsoExternal);
  static int ShowUtilError(const QString& text, int kind);
  static int ShowBreakAtSymbolUnknown();
  static int AskClear(const QString& actionText, const QString& postfix);
  static int ConfirmClear(QAction* action);
  static int ConfirmSemihostingFileOp(const QString& fileName, const QString& fromFileName,
                                      const QString& operation, bool* permanentYes);
  // Whether a project may run a program or load a native library:
  // 1 Yes, 0 No, 3 Always for the project's folder; -1 unanswered (another
  // box is open, the box was closed, nobody can answer).
  static int AskTrustProject(const QString& projectFile, const QString& folder, const QString& what);

  // Builders of the prompt texts (shared with the tests).
  static QString MakeClearQuestion(const QString& actionText, const QString& postfix);
  static QString MakeSemihostingText(const QString& fileName, const QString& fromFileName, const QString& operation);
  static QString MakeTitle(const QString& title);

  static bool BoxOpen;
  static QList<DEFERRED_NOTIFICATION*> DeferredNotifications;
  // Milliseconds since 1970 UTC; replaceable so expiry can be exercised.
  static I64 (*NowMs)();
  // Called with every box just before it would run modally; a test answers
  // it by clicking a button. Without a hook the box runs QDialog::exec().
  static void (*ExecHook)(CMessageBox* box);

  // the form
  QLabel* labelIcon;
  QLabel* labelMessage;
  QFrame* lineTop;
  QFrame* lineBottom;
  QDialogButtonBox* buttonBox;
  QCheckBox* checkBoxDoNotShowAgain;

 public slots:
  void OnButtonClicked(QAbstractButton* button);

 private:
  explicit CMessageBox(QWidget* parent);
  void BuildForm();
  int RunModal();
  // The log line of a box nobody can answer.
  void LogUnanswered() const;

  U32 m_period;         // "do not show again" period in hours (0xFFFFFFFF/0xFFFFFFFE: no expiry)
  int m_clickedButton;  // QDialogButtonBox standard button that closed the box
  QString m_text;       // message text as given; keys the stored choice
};

// Shows an error text in a message box; has the signature of the foundation's
// out-of-memory box hook (SYS_MEM_ErrorBoxHook).
void GUI_ShowErrorBox(const char* title, const char* text);

// Whether the platform has a screen (not "offscreen" or "minimal").
bool GUI_HasScreen();
// The rule for no screen. On: a message box nobody can answer takes its
// safe answer, and every other modal dialog shown is cancelled as soon as
// its modal loop waits, each with a log line naming it. The program turns
// it on at start-up when there is no screen; off removes it.
void GUI_SetNoScreenRule(bool on);
