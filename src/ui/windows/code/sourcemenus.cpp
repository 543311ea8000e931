// sourcemenus.cpp: the source window's four context menus (document tab
// bar, side bar, header bar, editor), the header and implementation file
// that belong to the active document, and a document's rows as texts and
// source line numbers for the searches of other windows.
#include <QAction>
#include <QFrame>
#include <QHash>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/input.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourcewindow.h"

// The action bound to a command or GUI action of the command table, by its
// action name (the breakpoint window's actions have no script name).
QAction* SRCWIN_ActionNamed(const char* name) {
  // The table is scanned once per name and the id found is kept, -1 for an unknown name too, so a
  // miss costs no second scan. Ids are cached rather than actions, so CMD_GetAction is asked
  // afresh on each call.
  static QHash<QString, I32> ids;
  const QString key = QString::fromLatin1(name);
  auto it = ids.constFind(key);
  if (it == ids.constEnd()) {
    I32 found = -1;
    for (I32 id = 0; id <= CMD_LAST_ID && found < 0; ++id)
      if (CMD_FindInfo(id).ActionName == key) found = id;
    it = ids.insert(key, found);
  }
  return *it >= 0 ? CMD_GetAction(*it) : nullptr;
}

namespace {

void _ExecMenu(QMenu* menu, const QPoint& globalPos) { CPopupMenu::Exec(menu, globalPos); }
void _ExecMenuDirect(QMenu* menu, const QPoint& globalPos) { menu->exec(globalPos); }

QAction* _ActionNamed(const char* name) { return SRCWIN_ActionNamed(name); }

// Takes null, so callers may pass on an action lookup that found nothing. QMenu::addAction does
// not take ownership, which is why deleting a menu leaves the shared actions alive.
void _Add(QMenu* menu, QAction* action) {
  if (action) menu->addAction(action);
}

void _AddCommand(QMenu* menu, I32 id) { _Add(menu, CMD_GetAction(id)); }

}  // namespace

// When set, this runs in place of either way of showing a menu and receives the finished menu. The
// menu is deleted as soon as the hook returns, so the hook must not keep the pointer.
void (*CSourceWindow::RunMenuHook)(QMenu* menu, const QPoint& globalPos) = nullptr;

// Has to block until the menu is closed, because every caller deletes the menu right after it.
// With direct the menu runs through QMenu::exec, otherwise through CPopupMenu; the hook goes
// before both.
static void _Run(QMenu* menu, const QPoint& globalPos, bool direct) {
  if (CSourceWindow::RunMenuHook) CSourceWindow::RunMenuHook(menu, globalPos);
  else if (direct) _ExecMenuDirect(menu, globalPos);
  else _ExecMenu(menu, globalPos);
}

// ---- routing ----------------------------------------------------------------------------------

void CSourceWindow::ShowContextMenu(QPoint point) {
  // The widgets are tried in this order and the first visible one under the point gets the
  // request. A point that hits none of them opens no menu.
  struct Target {
    QWidget* widget;
    void (CSourceWindow::*run)(QPoint);
  } targets[] = {
      {GetTabBar(), &CSourceWindow::OnTabBarContextMenuRequested},
      {sideBar, &CSourceWindow::OnSideBarContextMenuRequested},
      {frameHeaderBar, &CSourceWindow::OnHeaderBarContextMenuRequested},
      {textEditor, &CSourceWindow::OnContextMenuRequested},
  };
  for (const Target& t : targets) {
    if (!t.widget || !t.widget->isVisible()) continue;
    const QWidget* parent = t.widget->parentWidget();
    // geometry() is in the parent's coordinates, so the point is mapped from the window to that
    // parent before the test. The handler gets it relative to the widget itself: with the editor
    // at (40, 60), a point at (100, 75) in the parent arrives as (60, 15).
    const QPoint inParent = parent ? parent->mapFrom(this, point) : point;
    const QRect r = t.widget->geometry();
    if (!r.contains(inParent)) continue;
    (this->*t.run)(inParent - r.topLeft());
    return;
  }
}

// ---- the four menus ----------------------------------------------------------------------------

void CSourceWindow::OnTabBarContextMenuRequested(QPoint point) {
  UpdateActions();
  QTabBar* bar = GetTabBar();
  QMenu* menu = new QMenu(this);
  _AddCommand(menu, CMD_FILE_CLOSE);
  _AddCommand(menu, CMD_FILE_CLOSE_ALL_BUT_THIS);
  // tabAt gives -1 beside the tabs, and that is passed on to GetFileOfTab. The file of the clicked
  // tab, not the active document, decides between showing it in the explorer and locating it.
  const int tab = bar ? bar->tabAt(point) : -1;
  const CSourceFile doc = GetFileOfTab(tab);
  _AddCommand(menu, doc.exists ? CMD_FILE_SELECT_IN_EXPLORER : CMD_FILE_LOCATE);
  _AddCommand(menu, CMD_FILE_RELOAD);
  menu->addSeparator();
  _AddCommand(menu, CMD_FILE_CLOSE_ALL_UNEDITED);
  _Run(menu, bar ? bar->mapToGlobal(point) : mapToGlobal(point), false);
  delete menu;
}

void CSourceWindow::OnSideBarContextMenuRequested(QPoint point) {
  contextMenuShown = true;
  const int height = sideBar ? sideBar->rowHeight : 0;
  // The height test avoids a division by zero before the row height is set. The test of y is
  // needed because integer division rounds towards zero: at height 18, y = 40 is row 2, but y = -5
  // would come out as row 0 instead of no row.
  const int row = height > 0 && point.y() >= 0 ? point.y() / height : -1;
  // Breakpoint and trace point actions are offered just for rows that have an entry in the side
  // bar's row ranges; the code profile actions below are added for any row.
  const bool hasAddr = sideBar && row >= 0 && sideBar->GetRowRanges().contains(row);
  CToolTip::Instance()->HideText();
  UpdateActions();
  QMenu* menu = new QMenu(this);
  if (hasAddr) {
    for (const char* name : {"actionBPClear", "actionBPClearStartTP", "actionBPClearStopTP", "actionBPSet",
                             "actionBPEditDialog", "actionBPSetStartTP", "actionBPSetStopTP"})
      _Add(menu, _ActionNamed(name));
    AddSeparatorIfNotEmpty(menu, QString());
  }
  _Add(menu, actionSrcShowCodeProfile);
  _Add(menu, actionSrcResetCodeProfile);
  _Run(menu, sideBar ? sideBar->mapToGlobal(point) : mapToGlobal(point), false);
  delete menu;
  contextMenuShown = false;
}

void CSourceWindow::OnHeaderBarContextMenuRequested(QPoint point) {
  QMenu* menu = new QMenu(this);
  _Add(menu, actionSrcLockHeaderBar);
  // The flag spans the time the menu is open: _Run returns when the menu has closed, and only then
  // is it cleared.
  contextMenuShown = true;
  _Run(menu, frameHeaderBar ? frameHeaderBar->mapToGlobal(point) : mapToGlobal(point), true);
  contextMenuShown = false;
  delete menu;
}

void CSourceWindow::OnContextMenuRequested(QPoint point) {
  UpdateActions();
  lastPressPos = QPoint(0, 0);
  contextMenuShown = true;
  QMenu* menu = new QMenu(this);
  const I32 rows = textEditor ? textEditor->GetRowCount() : 0;
  I32 cursorRow = textEditor ? textEditor->GetCursor().y() : -1;
  // A cursor outside the rows becomes -1, which also covers a missing editor. The next two lines
  // test for -1 first and so reach neither the editor nor a row that does not exist; without a row
  // the menu is built as for a source row.
  if (cursorRow < 0 || cursorRow >= rows) cursorRow = -1;
  const bool sourceRow = cursorRow < 0 || textEditor->GetRow(cursorRow).kind == SRC_ROW_KIND_SOURCE;
  const I32 ownerRow = cursorRow < 0 ? -1 : textEditor->GetSourceRowOf(cursorRow);

  // Adds a block of actions behind a separator. A block with no visible action is left out whole,
  // separator included; null entries are skipped, so a caller can pass nullptr for an action that
  // does not apply.
  auto group = [&](std::initializer_list<QAction*> actions) {
    bool any = false;
    for (QAction* a : actions) any |= a && a->isVisible();
    if (!any) return;
    AddSeparatorIfNotEmpty(menu, QString());
    for (QAction* a : actions) _Add(menu, a);
  };
  group({actionSrcOpenIncludeFile});
  group({_ActionNamed("actionBPClear"), _ActionNamed("actionBPClearStartTP"), _ActionNamed("actionBPClearStopTP"),
         _ActionNamed("actionBPSet"), _ActionNamed("actionBPEditDialog"), actionSrcBreakOnChange,
         _ActionNamed("actionBPSetStartTP"), _ActionNamed("actionBPSetStopTP")});
  group({sourceRow ? actionSrcSetNextStmnt : actionSrcSetNextPC, actionSrcRunToCursor});
  group({CMD_GetAction(CMD_SHOW_VALUE_SOURCE), CMD_GetAction(CMD_SHOW_VALUE_DISASSEMBLY),
         CMD_GetAction(CMD_SHOW_VALUE_DATA), CMD_GetAction(CMD_SHOW_DEFINITION), CMD_GetAction(CMD_SHOW_DECLARATION),
         CMD_GetAction(CMD_SHOW_DISASSEMBLY), CMD_GetAction(CMD_SHOW_DATA), CMD_GetAction(CMD_SHOW_CALL_GRAPH),
         CMD_GetAction(CMD_SHOW_MEMORY_MAP)});
  group({CMD_GetAction(CMD_WATCH_ADD), CMD_GetAction(CMD_WATCH_QUICK), CMD_GetAction(CMD_DATA_GRAPH_ADD)});
  CPopupMenu::SetCopyPasteIcons(menu);
  group({actionSrcShowPC, actionSrcShowLine, actionSrcGotoHeaderFile, CMD_GetAction(CMD_FindByName(QStringLiteral("Find.Text"))),
         CMD_GetAction(CMD_FIND_TEXT_IN_TRACE)});
  // Expansion: the owner line's own action, and the all-lines actions only
  // where some line can still change.
  QAction* lineAction = nullptr;
  if (ownerRow >= 0 && textEditor->IsStatementRow(ownerRow))
    lineAction = textEditor->GetRow(ownerRow).expanded ? actionSrcCollapseLine : actionSrcExpandLine;
  bool anyCollapsed = false, anyExpanded = false;
  // Stops as soon as both answers are known, which matters in long documents. Instruction rows and
  // lines without a statement are passed over, since they have nothing to expand.
  for (I32 r = 0; r < rows && !(anyCollapsed && anyExpanded); ++r) {
    const SRC_ROW& row = textEditor->GetRow(r);
    if (row.kind != SRC_ROW_KIND_SOURCE || row.statement == 0) continue;
    if (row.expanded) anyExpanded = true;
    else if (textEditor->IsStatementRow(r)) anyCollapsed = true;
  }
  group({lineAction, anyCollapsed ? actionSrcExpandAllLines : nullptr,
         anyExpanded ? actionSrcCollapseAllLines : nullptr});
  group({actionSrcCut, CMD_GetAction(CMD_EDIT_COPY), actionSrcPaste});
  QMenu* lineNumbers = CreateLineNumberMenu(this, menu);
  if (lineNumbers) {
    AddSeparatorIfNotEmpty(menu, QString());
    menu->addMenu(lineNumbers);
  }
  group({actionSrcShowCodeProfile, actionSrcShowInstEncodings, _ActionNamed("actionAsmShowPseudoInsts")});
  group({actionWinExport});
  // Separators and hidden actions do not count; with nothing else in it the menu is dropped
  // without being shown.
  bool any = false;
  for (QAction* a : menu->actions()) any |= !a->isSeparator() && a->isVisible();
  if (any) _Run(menu, textEditor ? textEditor->mapToGlobal(point) : mapToGlobal(point), false);
  delete menu;
  contextMenuShown = false;
}

// ---- a document's rows for the searches ---------------------------------------------------

QStringList CSourceWindow::GetDocTextLines(const QString& path, bool withInstructionTexts) const {
  QStringList rows;
  const QStringList lines = GetDocText(path, false).split(QLatin1Char('\n'));
  const int no = ELF_GetFileNo(path);
  // A path the program information does not know falls back to the window's own file number, which
  // the expansion queries below need.
  const U32 fileNo = no == -1 ? GetFileNo(path) : static_cast<U32>(no);
  const int tab = static_cast<int>(APPVAR_Get(PREF_TAB_SPACING));
  rows.reserve(lines.size());
  for (int i = 0; i < lines.size(); ++i) {
    rows << STR_ExpandTabs(lines[i], tab > 0 ? tab : 4, 0);
    const CSrcLoc loc(fileNo, static_cast<U32>(i + 1));
    if (!textEditor || !textEditor->IsLineExpanded(loc)) continue;
    if (withInstructionTexts) {
      rows << textEditor->GetLineInstTexts(loc);
    } else {
      // Instruction rows that are not to be searched still take their places as empty strings;
      // leaving them out would shift the rows of the lines that follow.
      const int n = static_cast<int>(ELF_GetSrcLineInstAddrs(loc).size());
      for (int k = 0; k < n; ++k) rows << QString();
    }
  }
  return rows;
}

QList<I32> CSourceWindow::GetDocSrcLineNumbers(U32 fileNo, U32 rowCount) const {
  QList<I32> numbers;
  if (rowCount == 0) return numbers;
  const QString path = GetFile(fileNo).path.isEmpty() ? ELF_GetFilePath(fileNo) : GetFile(fileNo).path;
  // Counting line feeds and adding one matches the split in GetDocTextLines, where an empty
  // document is also one line.
  const int lineCount = static_cast<int>(GetDocText(path, false).count(QLatin1Char('\n'))) + 1;
  for (int line = 1; line <= lineCount && numbers.size() < static_cast<int>(rowCount); ++line) {
    numbers << line;
    const CSrcLoc loc(fileNo, static_cast<U32>(line));
    if (!textEditor || !textEditor->IsLineExpanded(loc)) continue;
    const int n = static_cast<int>(ELF_GetSrcLineInstAddrs(loc).size());
    for (int k = 0; k < n && numbers.size() < static_cast<int>(rowCount); ++k) numbers << line;
  }
  // Rows past the document have no line.
  while (numbers.size() < static_cast<int>(rowCount)) numbers << 0;
  return numbers;
}
