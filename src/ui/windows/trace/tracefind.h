// tracefind.h: CFindInTraceDialog, the non-modal find-in-trace dialog: one
// search forward or backward from the trace window's selection anchor, or
// every match into the find results window; its history, options and
// placement beside the main window live in the settings store. One per
// program. GUI thread only.
#pragma once

#include <QPointF>
#include <QRegularExpression>
#include <QStringList>

#include "ui/widgets/dialog.h"
#include "ui/windows/trace/itview.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class CInstTraceWindow;

// The nearest of the parent's corners (0 top-left, 1 top-right, 2
// bottom-right, 3 bottom-left) or its centre (4) to the widget's frame, by
// Manhattan distance; ties in that order. Returns the parent's point.
QPointF TFIND_GetNearestAnchor(const QWidget* widget, int* anchor);

class CFindInTraceDialog : public CDialog {
  Q_OBJECT
 public:
  // The dialog, made on first use with the main window as parent.
  static CFindInTraceDialog* Instance();
  static CFindInTraceDialog* Existing();
  explicit CFindInTraceDialog(QWidget* parent);
  ~CFindInTraceDialog() override;

  bool Find(const QString& text, TRIPLE* position);
  void FindNext();
  void FindPrevious();
  void FindNextUnderCursor();
  void FindAll();
  void OnFindAllRequested();
  QRegularExpression BuildRegExp() const;
  QString GetFindAllSummary() const;
  void ApplyState();
  void UpdateOptionSections();
  void ReadSettings();
  void WriteSettings();
  void RecordAnchor();
  QPoint GetAnchoredPos() const;
  // Shows the dialog as Find.TextInTrace does, with a search text.
  void ShowWithText(const QString& text);

  QString GetSearchText() const { return searchText; }
  void SetSearchText(const QString& text) { searchText = text; }
  int GetLookInMask() const { return lookInMask; }
  void SetLookInMask(int mask) { lookInMask = mask; }
  const QStringList& GetRunHistory() const { return runHistory; }
  int GetAnchor() const { return anchor; }
  QPointF GetAnchorOffset() const { return anchorOffset; }

  // The form.
  QComboBox* comboBoxFindWhat;
  QLabel* buttonLocationOptions;
  QFrame* frameLocationOptions;
  QCheckBox* checkBoxLookInAddr;
  QCheckBox* checkBoxLookInEncoding;
  QCheckBox* checkBoxLookInAsmCode;
  QCheckBox* checkBoxLookInSrcLine;
  QCheckBox* checkBoxLookInFuncHeader;
  QLabel* buttonFindOptions;
  QFrame* frameFindOptions;
  QCheckBox* checkBoxMatchCase;
  QCheckBox* checkBoxMatchWholeWord;
  QCheckBox* checkBoxUseWildcards;
  QCheckBox* checkBoxUseRegexp;
  QPushButton* buttonFindPrev;
  QPushButton* buttonFindNext;
  QPushButton* buttonFindAll;
  QPushButton* buttonClose;

 signals:
  void MatchFound(TRIPLE position, int length);

 public slots:
  void OnComboboxFindWhatTextChanged();
  void OnComboboxFindWhatReturnPressed();
  void OnCheckboxLookInStateChanged();
  void OnCheckboxMatchWholeWordStateChanged();
  void OnCheckboxMatchCaseStateChanged();
  void OnCheckboxUseWildcardsStateChanged();
  void OnCheckboxUseRegexpStateChanged();
  void OnButtonLocationOptionsClicked();
  void OnButtonFindOptionsClicked();
  void OnButtonFindNextClicked();
  void OnButtonFindPrevClicked();
  void OnButtonFindAllClicked();
  void OnButtonCloseClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  void accept() override;
  void reject() override;

 private:
  void BuildForm();
  void Remember(const QString& text);
  // The trace window, shown when it is not open.
  CInstTraceWindow* TraceWindow();
  TRIPLE StartPosition(bool backwards);
  void ReportNotFound();

  QStringList runHistory;       // texts of this run, in order of first use
  QString searchText;
  QPointF anchorOffset;         // fractions of the parent's size
  I64 showTime = 0;             // ms since the epoch; 0 until shown
  int anchor = 0;               // 0-4, see TFIND_GetNearestAnchor
  int lookInMask = 0;
  bool updating = false;
  bool backwards = false;
  bool matchWholeWord = false;
  bool matchCase = false;
  bool useWildcards = false;
  bool useRegexp = false;
  bool findOptionsVisible = true;
  bool locationOptionsVisible = true;
};
