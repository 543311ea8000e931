// quickfind.h: CQuickFindWidget, the quick find popup over the source
// editor, with its completion model and item delegate. Four modes: the
// program's functions, global data, source files, or the matches of the
// typed text in the active document; the current match is selected while
// the user types, accepting it shows the symbol, opens the file or hands
// the text to the find dialog, cancelling puts the cursor back. One popup
// at a time; it deletes itself when it closes. GUI thread only.
#pragma once

#include <QAbstractListModel>
#include <QItemDelegate>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtCore5Compat/QRegExp>

#include "elf/parser/elf_api.h"
#include "foundation/types.h"
#include "ui/widgets/dockablepopup.h"

class CListView;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMouseEvent;
class QSizeGrip;
class QStringListModel;
class QToolButton;

enum QUICK_FIND_MODES { QFM_FUNCTION = 0, QFM_GLOBAL_DATA = 1, QFM_SOURCE_FILE = 2, QFM_TEXT = 3 };

class CQuickFindWidget;

// The candidates of the popup: its names (Function, Global Data and Source
// File modes), or one row per match of the active document (Text mode),
// each row showing its document line; the rows are read when shown.
class CQuickFindCandidateModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit CQuickFindCandidateModel(CQuickFindWidget* owner);
  ~CQuickFindCandidateModel() override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // After the owner's candidates changed.
  void Reset();

 private:
  CQuickFindWidget* owner;
};

// The match list's proxy: the candidates the search expression matches, in
// document order (Text) or by where the match starts, exact case first.
// The filter notes where each row's match starts (and its exact-case
// match), so that the order compares numbers.
class CCompletionModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  ~CCompletionModel() override;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  void MatchStarts(const QString& text, int* at, int* exactAt) const;

  // Per source row: the match start and the exact-case match start
  // (INT_MAX none), and the pattern they were found with.
  mutable QList<int> starts;
  mutable QList<int> exactStarts;
  mutable QRegExp exactExpression;
  mutable QString startsPattern;
};

// Paints a row and marks its match; every row has the class-wide row size.
class CQuickFindWidgetItemDelegate : public QItemDelegate {
  Q_OBJECT
 public:
  CQuickFindWidgetItemDelegate(QObject* parent, bool matchList) : QItemDelegate(parent), matchList(matchList) {}
  ~CQuickFindWidgetItemDelegate() override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;

 private:
  bool matchList;  // the delegate of the match list (else of the current-match view)
};

class CQuickFindWidget : public CDockablePopup {
  Q_OBJECT
 public:
  CQuickFindWidget(QWidget* parent, int mode);
  ~CQuickFindWidget() override;

  // ---- class-wide state
  static int mode;                     // QUICK_FIND_MODES, kept between popups
  static CQuickFindWidget* instance;   // the open popup, or null
  static QRegExp searchExpression;
  static QList<int> matchStartOffsets; // Text mode: per candidate row
  static QPoint currentMatchCopy;
  static QSize rowSize;

  // ---- widget
  void SetMode(int newMode);
  void ReadSettings(bool withGeometry = true);
  void WriteSettings(bool withGeometry);
  void UpdateTitle();
  void SetViewFont(const QFont& font);
  int FindNearestAnchor() const;
  QPoint GetAnchoredPos() const;
  void StoreAnchor();

  // ---- candidates and matching
  void SetSourceFiles(const QStringList& paths);
  void UpdateCandidates();
  // The candidates as the match list shows them: their number and the
  // text of one (in Text mode one per match, the match's line).
  int CandidateCount() const;
  QString CandidateText(int row) const;
  void BuildSearchExpression();
  void UpdateSearch();
  void UpdateRowSize();
  QPoint GetMatchPos(int row) const;
  void UpdateMatchInfo();
  void PublishCurrentMatch();
  static QStringList BuildFileDisplayNames(const QStringList& sortedPaths);

  // ---- views and activation
  void UpdateContextView();
  void AcceptMatch();
  void ShowSymbol();
  void ShowSymbolByAddress(ELF_SYM_HANDLE handle);
  void OpenSourceFile();
  void Cancel();

  // ---- state
  int anchor = 1;
  QPointF anchorOffset;
  QSize storedSize{-1, -1};  // read from the settings; applied by the constructor
  bool shortcutRepeat = false;
  bool constructed = false;
  QPoint currentMatchPos{-1, -1};
  QPoint referencePos{0, 0};
  QString windowName;
  QStringList sourceFilePaths;
  QStringList sourceFileNames;
  QStringList documentRows;
  QList<int> rowIndents;
  QList<int> matchLines;   // Text mode: the document line of each candidate row
  QStringList candidates;  // the other modes' candidates
  QList<ELF_SYM_HANDLE> symbols;
  CQuickFindCandidateModel* candidateModel;
  CCompletionModel* completionModel;
  QSizeGrip* gripRight;
  QSizeGrip* gripLeft;

  // ---- the form
  QFrame* frameDialog;
  QFrame* frameTitleBar;
  QLabel* labelTitle;
  QFrame* frameModelButtons;
  QToolButton* buttonFindText;
  QToolButton* buttonFindFunc;
  QToolButton* buttonFindGlobalData;
  QToolButton* buttonFindSrcFile;
  QFrame* frameArrowButtons;
  QToolButton* buttonFindPrev;
  QToolButton* buttonFindNext;
  QFrame* frameLineEdit;
  QLineEdit* lineEdit;
  QLabel* labelMatchInfo;
  QFrame* frameOptions;
  QLabel* labelMatches;
  QFrame* frameOptionButtons;
  QToolButton* buttonMatchCase;
  QToolButton* buttonMatchWord;
  QToolButton* buttonUseWildcards;
  QToolButton* buttonUseRegexp;
  QToolButton* buttonSearchInlineAsm;
  QFrame* frameViewButtons;
  QToolButton* buttonShowMatches;
  QToolButton* buttonShowCurrentMatch;
  QFrame* frameMatchList;
  CListView* listView;
  QFrame* frameCurrentMatch;
  QLabel* labelCurrentMatch;
  QListWidget* listWidgetContext;

 signals:
  void MatchSelected(U32 fileNo, QPoint position, int length);

 public slots:
  bool OnLineEditKeyPressed(QKeyEvent* event);
  bool OnKeyPressed(QKeyEvent* event);
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  void OnDisplayModeChanged();
  void OnMatchListItemActivated();
  void OnMatchListSelectionChanged();
  void OnDataLayoutChanged();
  void OnLineEditReturnPressed();
  void OnLineEditTextChanged();
  void OnButtonMatchWordPressed();
  void OnButtonUseWildcardsPressed();
  void OnButtonUseRegexpPressed();
  void OnSearchSettingChanged();
  void OnButtonFindFuncPressed();
  void OnButtonFindSrcFilePressed();
  void OnButtonFindTextPressed();
  void OnButtonFindGlobalDataPressed();
  void OnButtonFindNextPressed();
  void OnButtonFindPrevPressed();
  void OnButtonMatchListToggled();
  void OnButtonCurrentMatchToggled();
  void OnButtonSearchInlineAsmToggled();
  void OnShow();

 public:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void ModeButton(int buttonMode);
  void Exclusive(QToolButton* changed);
  void LoadDocumentLines();
  void FindDocumentMatches();
  void CollectSymbols();
  U32 ActiveFileNo() const;

  // The document the lines were read from (they are read once a popup).
  QString loadedPath;
  int loadedWithAsm = -1;
  bool dragging = false;
  QPoint dragMouse;
  QPoint dragStart;
};
