// mainwindow_menus.cpp: the menus the main window completes or rebuilds at
// run time: the View menu's titled groups and the submenus of the
// multi-instance windows, the Window menu rebuilt on every opening, and the
// Recent Projects and Recent Programs menus over the session's two lists.
// GUI thread only.
#include <QAction>
#include <QMenu>
#include <QWidgetAction>
#include <algorithm>

#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "state/documents.h"
#include "state/recentfiles.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/cmd_ids.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/menuseparator.h"

namespace {

// Command ids of the Window menu's fixed groups.

// The list as a menu, enabled while it has entries: each entry holds its
// path as text and as data.
void _FillRecentMenu(QMenu* menu, const QStringList& list, QObject* receiver, const char* slot) {
  // A form without this submenu is accepted: nothing is filled or connected.
  if (!menu) return;
  // Entries are created with the menu as parent, so clear() deletes the previous set and refilling
  // does not pile up actions or connections.
  menu->clear();
  menu->setEnabled(!list.isEmpty());
  for (const QString& path : list) {
    QAction* a = new QAction(path, menu);
    // triggered() is connected without an argument, so the path has to travel with the action
    // itself.
    a->setData(path);
    menu->addAction(a);
    QObject::connect(a, SIGNAL(triggered()), receiver, slot);
  }
}

// Takes its argument by value, so the caller's text keeps its mnemonic marks: "&Call Stack" gives
// "Call Stack".
QString _WithoutAmpersands(QString text) { return text.remove(QLatin1Char('&')); }

// Adds the command's existing action instead of a copy; an id without an action leaves no entry.
void _AddCommandAction(QMenu* menu, int id) {
  if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
}

}  // namespace

// ---- View menu --------------------------------------------------------------------------

void CMainWindow::SetupViewMenu() {
  // Titles go to the form's separators by position, so reordering separators in the form moves the
  // titles to other groups.
  static const char* const titles[] = {"General", "Advanced", "Static", "Information"};
  QMenu* menu = ui.menuView;
  if (menu) {
    int separators = 0;
    // actions() returns a list by value, so inserting into and removing from the menu inside the
    // loop does not disturb the iteration.
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator()) continue;
      // A fifth or later separator stays a plain line, which also keeps the index inside titles.
      if (separators < 4) {
        CMenuSeparator* sep = new CMenuSeparator(menu);
        sep->SetText(QString::fromLatin1(titles[separators]));
        // The titled separator goes in before the old one is taken out, because the old one marks
        // the position.
        menu->insertAction(a, CMenuSeparator::CreateAction(sep, menu));
        menu->removeAction(a);
      }
      separators++;
    }
  }
  SetupMenuViewMemory();
  SetupMenuViewRegisters();
  SetupMenuViewWatchedData();
  SetupMenuViewSmartView();
}

// ---- Window menu ------------------------------------------------------------------------

void CMainWindow::UpdateWindowMenu() {
  QMenu* menu = ui.menuWindow;
  if (!menu) return;
  UpdateActions();
  // Window and document entries belong to the menu and are deleted here, so each rebuild starts
  // from none.
  menu->clear();
  AddLayoutGroupToWindowMenu(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  AddWindowGroupToWindowMenu(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  AddDocLayoutGroupToWindowMenu(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  AddDocGroupToWindowMenu(menu);
}

void CMainWindow::AddLayoutGroupToWindowMenu(QMenu* menu) {
  if (!menu) return;
  _AddCommandAction(menu, CMD_WINDOW_CLOSE);
  _AddCommandAction(menu, CMD_WINDOW_CLOSE_ALL);
  _AddCommandAction(menu, CMD_WINDOW_UNDOCK);
}

void CMainWindow::AddDocLayoutGroupToWindowMenu(QMenu* menu) {
  if (!menu) return;
  _AddCommandAction(menu, CMD_FILE_CLOSE);
  _AddCommandAction(menu, CMD_FILE_CLOSE_ALL);
  _AddCommandAction(menu, CMD_FILE_CLOSE_ALL_UNEDITED);
}

// Keyed by display name, so of two open windows with the same name only the later one in the list
// remains. The source window is left out; its documents have their own group.
void CMainWindow::GetOpenWindows(QMap<QString, CWindow*>& open) {
  for (CWindow* w : windows) {
    if (!w || w == this || w == sourceWindow) continue;
    if (w->IsOpen()) open.insert(w->GetDisplayName(), w);
  }
}

void CMainWindow::AddWindowGroupToWindowMenu(QMenu* menu) {
  if (!menu) return;
  QMap<QString, CWindow*> open;
  GetOpenWindows(open);
  // QMap iterates in key order, so the entries are sorted by display name, not by creation.
  for (auto it = open.cbegin(); it != open.cend(); ++it)
    menu->addAction(CreateWindowMenuAction(menu, it.value(), GetViewMenuMnemonic(it.value())));
}

// Borrows the letter marked in the View menu, so a window has the same mnemonic in both menus.
// Names are compared without ampersands: "&Call Stack" matches "Call Stack" and gives 'C'. A null
// QChar means no mnemonic.
QChar CMainWindow::GetViewMenuMnemonic(const CWindow* window) const {
  if (!window || !ui.menuView) return QChar();
  const QString name = _WithoutAmpersands(window->GetDisplayName());
  for (const QAction* a : ui.menuView->actions()) {
    const QString text = a->text();
    if (_WithoutAmpersands(text) != name) continue;
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp == text.size() - 1) continue;
    return text.at(amp + 1);
  }
  return QChar();
}

QAction* CMainWindow::CreateWindowMenuAction(QObject* parent, const CWindow* window, QChar mnemonic) const {
  if (!window) return nullptr;
  QString text = window->GetDisplayName();
  // Literal ampersands are doubled before the mnemonic mark goes in; the other way round the mark
  // would be doubled too and shown as text.
  text.replace(QLatin1Char('&'), QLatin1String("&&"));
  // A null QChar has code 0 and fails this test, so the text stays unmarked.
  if (mnemonic.unicode() >= 1 && mnemonic.unicode() <= 127) {
    const qsizetype at = text.indexOf(mnemonic);
    // The search is case-sensitive and marks the first match: 'S' turns "Call Stack" into "Call
    // &Stack".
    if (at >= 0) text.insert(at, QLatin1Char('&'));
  }
  QAction* a = new QAction(text, parent);
  a->setCheckable(true);
  a->setChecked(window->HasFocus());
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

void CMainWindow::AddDocGroupToWindowMenu(QMenu* menu) {
  if (!menu) return;
  // The session's document list, in tab order: what the source window
  // shows, read whether or not the window was made.
  const CDocumentList* list = CDocumentList::Instance();
  const QString active = list->ActivePath();
  int n = 1;
  for (const STATE_DOCUMENT& d : STATE_TabDocuments()) {
    // The number is substituted first and the file name last, so a "%1" within a file name is not
    // taken for a placeholder. A second document main.c with unsaved edits reads "&2 main.c*".
    QString text = QStringLiteral("&%1 %2").arg(n).arg(VxFile::GetFileName(d.path));
    if (d.unsavedEdits) text += QLatin1Char('*');
    QAction* a = menu->addAction(text);
    // Only the active document's entry becomes checkable; with no active path, none is marked.
    if (!active.isEmpty() && d.path == active) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    n++;
  }
}

// ---- recent files -------------------------------------------------------------------------

void CMainWindow::UpdateRecentProjects(const QString& oldPath, const QString& newPath) {
  // Changes only the session's list; the menu picks it up when ShowRecentProjects next runs.
  STATE_NoteRecentProject(oldPath, newPath);
}

void CMainWindow::UpdateRecentPrograms(const QString& oldPath, const QString& newPath) {
  STATE_NoteRecentProgram(oldPath, newPath);
}

void CMainWindow::SetRecentProjects(const QStringList& paths) { STATE_SetRecentProjects(paths); }

void CMainWindow::SetRecentPrograms(const QStringList& paths) { STATE_SetRecentPrograms(paths); }

void CMainWindow::ShowRecentProjects() {
  _FillRecentMenu(ui.menuFileRecentProjects, STATE_Session()->recentProjects, this,
                  SLOT(OnActionFileOpenRecentProjectTriggered()));
}

void CMainWindow::ShowRecentPrograms() {
  _FillRecentMenu(ui.menuFileRecentPrograms, STATE_Session()->recentPrograms, this,
                  SLOT(OnActionFileOpenRecentProgramTriggered()));
}
