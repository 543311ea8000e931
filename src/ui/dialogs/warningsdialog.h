// warningsdialog.h: CWarningsDialog, the modal diagnostics dialog: one line
// per diagnostic with an exclamation icon and, for each diagnostic whose
// catalogue entry names a remedy, a suggested fix-up; five fix-ups the
// dialog applies itself (project file first, then the running settings),
// and a last line that switches the project load diagnostics off. Each
// caller chooses the buttons. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "ui/widgets/dialog.h"

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;

// The id of the switch-off line.
enum { WARNINGS_SWITCH_OFF_ID = 2147483646 };

class CWarningsDialog : public CDialog {
  Q_OBJECT
 public:
  typedef void (*FIXUP)();

  explicit CWarningsDialog(QWidget* parent);

  // A diagnostic line and, when its catalogue entry names a remedy, the
  // remedy as a suggestion (checked when the dialog can apply it).
  void AddWarning(const QString& text);
  void UpdateButtons();
  // Shows the dialog modally with a title ("..." and "&" removed) and a
  // label; the dialog base's result.
  int Exec(const QString& title, const QString& label);
  // Empties both lists (the switch-off line stays).
  void ClearWarnings();
  int WarningCount() const;

  // The catalogue entry a text was formatted from (-1: none).
  static int MatchCatalogEntry(const QString& text);
  // The fix-up of a catalogue id, null when the dialog has none.
  static FIXUP GetFixup(int id);
  // The plug-in name fix-up 138 sets for a core family.
  static QString FreeRtosPluginName(int family);

  // Runs a made dialog in place of the modal loop when set (tests): the
  // hook sees the filled dialog and returns the result.
  static int (*ExecHook)(CWarningsDialog* dialog);

  int clickedButton = 0;          // the QDialogButtonBox standard button last clicked
  bool suggestionsHidden = false; // the suggestions part is never shown

  // the form
  QSplitter* splitter;
  QFrame* frameWarnings;
  QLabel* labelWarnings;
  QListWidget* listBoxWarnings;
  QFrame* frameSuggestedActions;
  QLabel* labelSuggestedActions;
  QListWidget* listBoxActions;
  QWidget* frameButtonFixup;
  QPushButton* buttonApplyFixups;
  QFrame* frameButtons;
  QDialogButtonBox* buttonBox;

 public slots:
  void OnButtonClicked(QAbstractButton* button);
  void OnButtonApplyFixupsPressed();

 private:
  void BuildForm();
  void UpdateSuggestionsVisibility();
};

// The three callers: the project load diagnostics (buttons Cancel,
// Continue, Reload Project, Edit Project File), the download failure
// report (one line, OK, no suggestions). Each returns the result and the
// button clicked.
int WARNDLG_RunProjectDiagnostics(const QStringList& lines, int* button);
int WARNDLG_RunPlain(QWidget* parent, const QString& title, const QString& header, const QStringList& lines);
