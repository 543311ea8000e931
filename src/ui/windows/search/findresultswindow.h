// findresultswindow.h: CFindResultsWindow, the debug window that lists the
// results of text searches, one tab per search (a heading, one line per
// match, a closing count line) over one shared text viewer. Two producers
// fill it: Find All of the find dialog (source results) and the
// instruction trace's find in trace (trace results). One per program.
// GUI thread only.
#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include "ui/framework/window.h"
#include "ui/windows/trace/itview.h"

class CFormattedTextLine;
class CTextViewer;
class CTextViewerStore;
class QMenu;
class QTabWidget;

// One tab: its page identifies it; the record owns its lines.
struct FIND_RESULTS_TAB {
  QWidget* page;             // the tab's empty page widget
  CTextViewerStore* lines;   // the result lines, prefix mode on
  QString title;             // the tab text
  int kind;                  // 0 source results, 1 trace results
};

class CFindResultsWindow : public CWindow {
  Q_OBJECT
 public:
  // The window, made on first use (parent: the main window's dock, or none).
  static CFindResultsWindow* Instance(QWidget* parent = nullptr);
  static CFindResultsWindow* Existing();
  // Set by the owner that keeps the window in its place (the main window,
  // which makes it only when first shown or needed): the first Instance()
  // has the owner make it there rather than make a window without a place.
  static void (*MakeHook)();
  explicit CFindResultsWindow(QWidget* parent);
  ~CFindResultsWindow() override;

  // Producers: a new tab in front made current, then one result per match,
  // then the count line. Results and the count go to the current tab; with
  // none they are dropped.
  void AddResultsTab(const QString& text, const QString& heading, bool source);
  void AddSourceResult(const TRIPLE& position, QPoint textPos, U32 length, const QString& line, bool showFilePaths);
  void AddTraceResult(const QString& line, const TRIPLE& position, U32 length, const QString& label, int start,
                      int end);
  void AddTraceResultNoLabel(const QString& line, const TRIPLE& position, U32 length, int start, int end);
  void FinishResults();

  // The result under the viewer's cursor shown in its window.
  void ShowResult();
  // The viewer's cursor one line down (+1) or up (-1), kept in view, then
  // the result there shown (Show.NextResult, Show.PrevResult).
  void ShowNextResult(int direction);
  void CloseTab(int index);
  void CloseTraceResultTabs();

  int GetTabCount() const { return tabs.size(); }
  const FIND_RESULTS_TAB* GetCurrentTab() const { return current; }
  Q_INVOKABLE int GetTextLineCnt() const;
  // The text of a line of the current tab as shown (prefix included).
  QString GetLineText(int line) const;
  QTabWidget* GetTabWidget() const { return tabWidget; }
  CTextViewer* GetViewer() const { return textViewer; }
  QMenu* BuildTabMenu();

  // CWindow
  void Clear() override;
  void CancelOperation() override;
  void UnselectAll() override;
  void SelectAll() override;
  void SetFont(int fontId, QFont& font) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  QString GetClearAllPostfix() const override;
  QString GetSelectedText() const override;
  QPoint GetContextMenuPos(QContextMenuEvent* event) const override;
  bool IsEmpty() const override;
  bool IsEscapeKeyOpActive() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  QAction* actionFindResultsShow;
  QAction* actionFindResultsShowNext;
  QAction* actionFindResultsShowPrev;

 signals:
  void MatchSelectedSrc(U32 fileNo, QPoint position, int length);
  void MatchSelectedTrace(TRIPLE position, int length);

 public slots:
  void OnContextMenuRequested(QPoint point) override;
  void OnViewerContextMenuRequested(QPoint point);
  void OnTabContextMenuRequested(QPoint point);
  void OnTabMenuActionTriggered(QAction* action);
  void OnActionShowTriggered();
  void OnActionShowNextTriggered();
  void OnActionShowPrevTriggered();
  void OnTextAreaDoubleClicked(QPoint point, int button);
  bool OnTabBarClicked(QPoint point, int button);
  bool OnTextAreaKeyPressed(int key);
  void OnTabCloseRequested(int index);
  void OnCurrentTabChanged(int index);

 private:
  void BuildForm();
  FIND_RESULTS_TAB* RecordOfPage(const QWidget* page) const;
  void Append(CFormattedTextLine* line);

  QList<FIND_RESULTS_TAB*> tabs;     // in order of opening, newest last; owned
  FIND_RESULTS_TAB* current;         // the tab shown, or null
  QTabWidget* tabWidget;
  CTextViewer* textViewer;
};
