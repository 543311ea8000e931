// preferencesdialog.h: CPreferencesDialog, the user's editor for the
// preferences, fonts and colours (Tools.Preferences): a tree of 19 pages in
// the groups "General" and "Appearance" beside the page of the selected
// item. The page editors apply every change at once; the dialog has a
// single Close button and remembers the page last shown
// (AppData/PreferencesDialog/RecentPageID).
// GUI thread only.
#pragma once

#include <QList>

#include "ui/dialogs/preferencepages.h"
#include "ui/widgets/dialog.h"

class QDialogButtonBox;
class QFrame;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CPreferencesDialog : public CDialog {
  Q_OBJECT
 public:
  explicit CPreferencesDialog(QWidget* parent = nullptr);
  ~CPreferencesDialog() override;

  void InitPages();
  void InitUi();
  void LoadRecentPage();
  void SaveRecentPage();
  // Page index of a tree item from its own and its parent's text; -1 none.
  static int GetPageIndex(QTreeWidgetItem* item);
  void UpdateTitle(QTreeWidgetItem* item);
  int GetPageTitleWidth();
  // The first tree item, in display order, that shows a page; null none.
  QTreeWidgetItem* FindPageItem(int page) const;
  int GetRecentPage() const { return recentPage; }
  const QList<PREFERENCES_PAGE>& GetPages() const { return pages; }

  // Tools.Preferences: runs the dialog modally over the parent and deletes
  // it; afterwards a yes in "reset do not show again" forgets every
  // remembered message-box answer. The dialog's result.
  static int Run(QWidget* parent);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // the form
  QSplitter* splitter;
  QFrame* frameTree;
  QTreeWidget* treeWidget;
  QFrame* frameSettings;
  QFrame* frameTitle;
  QLabel* labelPixmap;
  QLabel* labelTitle1;
  QLabel* labelSeparator;
  QLabel* labelTitle2;
  QStackedWidget* stackedWidget;
  QFrame* frame1;  // "Appearance" > "Application"
  QDialogButtonBox* buttonBox;

 public slots:
  void OnCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void OnButtonCloseClicked();
  void OnApplicationFontChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QList<PREFERENCES_PAGE> pages;  // record i describes stacked page i
  int recentPage = 1;             // page index read from the settings store
};
