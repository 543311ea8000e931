// findreplacedialog.h: CFindReplaceDialog, the non-modal "Find In Files"
// dialog: the find text, its options, the three look-in scopes (current
// document, all open documents, current project) and the search history;
// Find Next / Find Prev step through the matches of the scope and select
// each in the source window, Find All lists every match in a tab of the
// find results window. Its matching rules and per-document searches are
// static, so callers and tests use them without the dialog. One per
// program; its options, place and history live in the settings store.
// GUI thread only.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <QtCore5Compat/QRegExp>

#include "foundation/types.h"
#include "ui/widgets/dialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;

class CFindReplaceDialog : public CDialog {
  Q_OBJECT
 public:
  // The dialog, made on first use with the main window as parent.
  static CFindReplaceDialog* Instance();
  static CFindReplaceDialog* Existing();
  // The program's source files for the Current Project scope: kept for a
  // dialog made later, given to the one that exists.
  static void SetProjectDocuments(const QStringList& paths);
  explicit CFindReplaceDialog(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~CFindReplaceDialog() override;

  // ---- searching
  // Find Next or Find Prev (by the backward flag) from a position of a
  // document; a non-empty text becomes the find text.
  void FindNext(const QString& text, const QString& path, QPoint position);
  void FindAll();
  // Find All with the busy cursor, then the anchor remembered and the
  // dialog closed.
  void RunFindAll();
  QString BuildResultsHeading() const;
  QRegExp BuildMatcher() const;
  void ApplyOptionsToForm();
  void SetCurrentDocument(const QString& path);

  // F3, Shift+F3 and Ctrl+F3 of the source window's editor (how 0, 1, 2):
  // the active document's path, the editor's position and, for Ctrl+F3,
  // the word to search.
  static void FindFromEditor(int how, const QString& path, QPoint position, const QString& text);

  // ---- the search routines over document texts
  // The matcher of a text and options (wildcards before regexp; whole
  // word for plain text only).
  static QRegExp BuildMatcher(const QString& text, bool matchCase, bool wholeWord, bool wildcards, bool regexp);
  // The text lines of a document as the source editor shows them; an empty
  // path gives one empty line.
  static QStringList GetDocumentLines(const QString& path, bool withInlineAsm);
  // One document from a position (column -1 backward: the line's end);
  // on a match the position becomes its start and its length is returned.
  static int FindInDocument(QRegExp matcher, const QString& path, QPoint& position, bool backward,
                            bool withInlineAsm);
  static int FindInLines(QRegExp& matcher, const QStringList& lines, QPoint& position, bool backward);
  static int FindAllInDocuments(QRegExp matcher, const QStringList& paths, bool withInlineAsm, bool showFilePaths);
  static int FindAllInLines(QRegExp& matcher, U32 fileNo, const QStringList& lines, const QList<I32>& lineNumbers,
                            bool showFilePaths);

  // ---- state (callers set find text, backward flag and look-in index
  // directly, then ApplyOptionsToForm)
  QString findText;
  bool matchCase = false;
  bool matchWholeWord = false;
  bool useWildcards = false;
  bool useRegexp = false;
  bool searchInlineAsm = false;
  bool showFilePaths = true;
  bool findOptionsVisible = false;
  bool resultOptionsVisible = false;
  bool backward = false;
  int lookIn = 0;                      // 0 current document, 1 all open documents, 2 current project
  QStringList currentDocuments;
  QStringList openDocuments;
  QStringList projectDocuments;
  int currentDocIndex = -1;            // in the current scope's list; -1 none
  QPoint searchPos;                    // column, text line
  QStringList searchedTexts;           // this run's texts, in order of first search
  int anchor = 0;                      // 0-3 corners from top-left clockwise, 4 centre
  QPointF anchorOffset;                // fractions of the parent's size; (0, 0) not placed
  U64 shownAt = 0;                     // ms since the epoch of the last Find.TextInFiles

  const QStringList& ScopeList() const;
  void RememberAnchor();
  QPoint GetAnchoredPos() const;
  // Shows the dialog as Find.TextInFiles does, with a search text.
  void ShowWithText(const QString& text);

  // ---- the form
  QTabWidget* tabWidget;
  QLabel* labelFindWhat;
  QComboBox* comboBoxFindWhat;
  QLabel* labelLookIn;
  QComboBox* comboBoxLookIn;
  QLabel* buttonFindOptions;
  QLabel* labelFindOptions;
  QFrame* frameFindOptions;
  QCheckBox* checkBoxSearchAsmCode;
  QCheckBox* checkBoxMatchCase;
  QCheckBox* checkBoxMatchWholeWord;
  QCheckBox* checkBoxUseWildcards;
  QCheckBox* checkBoxUseRegexp;
  QLabel* buttonResultOptions;
  QLabel* labelResultOptions;
  QFrame* frameResultOptions;
  QCheckBox* checkBoxShowFilePaths;
  QPushButton* buttonFindPrev;
  QPushButton* buttonFindNext;
  QPushButton* buttonFindAll;
  QPushButton* buttonClose;

 signals:
  void MatchFound(U32 fileNo, QPoint position, int length);

 public slots:
  void OnComboboxFindWhatTextChanged();
  void OnComboboxFindWhatReturnPressed();
  void OnComboboxLookInTextChanged();
  void OnCheckboxMatchWholeWordStateChanged();
  void OnCheckboxMatchCaseStateChanged();
  void OnCheckboxSearchAsmCodeStateChanged();
  void OnCheckboxUseWildcardsStateChanged();
  void OnCheckboxUseRegexpStateChanged();
  void OnCheckboxShowFilePathsStateChanged();
  void OnButtonFindOptionsClicked();
  void OnButtonResultOptionsClicked();
  void OnButtonFindNextClicked();
  void OnButtonFindPrevClicked();
  void OnButtonFindAllClicked();
  void OnButtonCloseClicked();
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildForm();
  void UpdateOptionFrames();
  void ReadSettings();
  void WriteSettings();
  void AddToHistory(bool guarded);
  void AdvanceDocument();

  bool historyGuard = false;
};
