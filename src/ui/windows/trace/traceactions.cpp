// traceactions.cpp: the trace window's actions bound to their commands,
// the context menu with its timestamp formats, the preference toggles, the
// find entry points and the two ways to export.
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/instwalk.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/image.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "project/sysvar.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/traceexport.h"
#include "ui/windows/trace/tracefind.h"
#include "ui/windows/trace/tracewindow.h"

namespace {


}  // namespace

// Builds the window's actions and turns each trigger into a move in the trace, a preference
// change, a search or an export. CreateActions must run before UpdateActions and the context menu,
// which use the action pointers without a test. Check marks mirror stored preferences: the slots
// write the preference and UpdateActions copies it back to the marks. Searches are handed to the
// shared find dialog. An export goes either from the dialog through a command or through
// ExportTrace, which uses an unshown dialog to carry the count and the layout sizes to the file
// writer.
void CInstTraceWindow::CreateActions() {
  // The window is the parent and so owns the action. With this shortcut context a key works while
  // the focus is in the window or one of its children. A null tip leaves Qt's default, the action
  // text, as the tool tip.
  auto make = [this](const char* name, const char* text, const char* tip, const char* icon) {
    QAction* a = new QAction(QString::fromLatin1(text), this);
    a->setObjectName(QString::fromLatin1(name));
    if (tip) a->setToolTip(QString::fromLatin1(tip));
    if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return a;
  };
  actionITraceGotoBlockTop = make("actionITraceGotoBlockTop", "First in Trace Blo&ck",
                                  "Selects the first instruction of the current trace block",
                                  ":/Resources/Icons/double-arrow-up-slash.png");
  actionITraceGotoBlockBottom = make("actionITraceGotoBlockBottom", "Last in Trace Bloc&k",
                                     "Selects the last instruction of the current trace block",
                                     ":/Resources/Icons/double-arrow-down-slash.png");
  actionITraceGotoBlockBottom->setIconText(QStringLiteral("Trace Block Bottom"));
  actionITraceGotoFuncTop = make("actionITraceGotoFuncTop", "First in Func&tion",
                                 "Selects the first instruction of the current function",
                                 ":/Resources/Icons/double-arrow-up.png");
  actionITraceGotoFuncBottom = make("actionITraceGotoFuncBottom", "Last in Fu&nction",
                                    "Selects the last instruction of the current function",
                                    ":/Resources/Icons/double-arrow-down.png");
  actionITraceGotoFuncBottom->setIconText(QStringLiteral("Function Block Bottom"));
  actionITraceCollapseAll =
      make("actionITraceCollapseAll", "C&ollapse All", "Collapse All", ":/Resources/Icons/toggle-small-all.png");
  actionITraceExpandAll =
      make("actionITraceExpandAll", "E&xpand All", nullptr, ":/Resources/Icons/toggle-small-expand-all.png");
  actionITraceShowInstEnc =
      make("actionITraceShowInstEnc", "&Instruction Encodings", "Show Instruction Encodings", nullptr);
  actionITraceShowInstEnc->setCheckable(true);
  actionITraceToggleTimeRef = make("actionITraceToggleTimeRef", "Toggle Re&ference", "Toggle Time Reference", nullptr);
  actionITraceClearTimeRefs =
      make("actionITraceClearTimeRefs", "Clear &All References", "Clear all Time References", nullptr);
  actionITraceGotoTimeRef = make("actionITraceGotoTimeRef", "&Go To Reference", "Go To Time Reference", nullptr);
  actionITraceFindNext = make("actionITraceFindNext", "Find Next", "Find Next Occurrence", nullptr);
  actionITraceFindPrev = make("actionITraceFindPrev", "Find Previous", "Find Previous Occurrence", nullptr);
  actionITraceFindNextUnderCursor =
      make("actionITraceFindNextUnderCursor", "Find Next Under Cursor", "Find Next Occurrence", nullptr);
  // Trace.SetSyncWithCode is the main window's command (it works before
  // this window is made); a window without one makes its own.
  actionITraceSetSyncWithCode = CMD_GetAction(CMD_TRACE_SET_SYNC_WITH_CODE);
  // Remembered because a shared action must not be connected to this window's slot below: run
  // twice for one trigger without an argument, TRACEWIN_SetSyncWithCode would turn the preference
  // over and back again.
  const bool ownSync = !actionITraceSetSyncWithCode;
  if (ownSync) {
    actionITraceSetSyncWithCode = make("actionITraceSetSyncWithCode", "Sync With Code",
                                       "Sync selection with disassembly and source viewer", nullptr);
    actionITraceSetSyncWithCode->setCheckable(true);
    actionITraceSetSyncWithCode->setChecked(true);
    // Replaces the context set by make, so the key also works while another window of the program
    // has the focus.
    actionITraceSetSyncWithCode->setShortcutContext(Qt::ApplicationShortcut);
  }
  CMD_BindActions(this);

  // A shortcut limited to a widget and its children needs the action added to that widget; having
  // the window as parent is not enough.
  for (QAction* a : {actionITraceExpandAll, actionITraceCollapseAll, actionITraceGotoFuncTop,
                     actionITraceGotoFuncBottom, actionITraceGotoBlockTop, actionITraceGotoBlockBottom,
                     actionITraceShowInstEnc, actionITraceToggleTimeRef, actionITraceClearTimeRefs,
                     actionITraceGotoTimeRef, actionITraceFindNext, actionITraceFindPrev,
                     actionITraceFindNextUnderCursor, actionITraceSetSyncWithCode})
    addAction(a);
  for (int id : {(int)CMD_SHOW_SOURCE, (int)CMD_SHOW_DISASSEMBLY, (int)CMD_BP_SET, (int)CMD_BP_CLEAR,
                 (int)CMD_BP_EDIT_DIALOG, (int)CMD_EDIT_COPY})
    if (QAction* a = CMD_GetAction(id)) addAction(a);

  // A null action leaves its row out of the connections, which is how a shared sync action stays
  // unconnected here.
  struct {
    QAction* action;
    void (CInstTraceWindow::*slot)();
  } links[] = {
      {actionITraceToggleTimeRef, &CInstTraceWindow::OnActionToggleTimeRefTriggered},
      {actionITraceClearTimeRefs, &CInstTraceWindow::OnActionClearAllTimeRefs},
      {actionITraceGotoTimeRef, &CInstTraceWindow::OnActionGotoTimeRefTriggered},
      {actionITraceGotoFuncTop, &CInstTraceWindow::OnActionGotoFuncTopTriggered},
      {actionITraceGotoFuncBottom, &CInstTraceWindow::OnActionGotoFuncBottomTriggered},
      {actionITraceGotoBlockTop, &CInstTraceWindow::OnActionGotoBlockTopTriggered},
      {actionITraceGotoBlockBottom, &CInstTraceWindow::OnActionGotoBlockBottomTriggered},
      {actionITraceExpandAll, &CInstTraceWindow::OnActionExpandAllTriggered},
      {actionITraceCollapseAll, &CInstTraceWindow::OnActionCollapseAllTriggered},
      {actionITraceShowInstEnc, &CInstTraceWindow::OnActionShowInstEncodingsTriggered},
      {actionITraceFindNext, &CInstTraceWindow::OnActionFindNextTriggered},
      {actionITraceFindPrev, &CInstTraceWindow::OnActionFindPreviousTriggered},
      {actionITraceFindNextUnderCursor, &CInstTraceWindow::OnActionFindNextUnderCursorTriggered},
      {ownSync ? actionITraceSetSyncWithCode : nullptr, &CInstTraceWindow::OnActionSetSyncWithCodeTriggered},
  };
  for (const auto& l : links)
    if (l.action) connect(l.action, &QAction::triggered, this, l.slot);
}

// Brings marks and visibility up to date with the preferences and the time references. setChecked
// does not emit triggered, so these calls run none of the slots connected above and write no
// preference back.
void CInstTraceWindow::UpdateActions() {
  actionITraceShowInstEnc->setChecked(APPVAR_Get(PREF_SHOW_ENCODINGS_ITRACE) != 0);
  const bool refs = TRACEWIN_TimeRefCount() > 0;
  actionITraceClearTimeRefs->setVisible(refs);
  actionITraceGotoTimeRef->setVisible(refs);
  actionITraceSetSyncWithCode->setChecked(APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) != 0);
  CWindow::UpdateActions();
}

void CInstTraceWindow::OnActionExpandAllTriggered() { ExpandAll(); }
void CInstTraceWindow::OnActionCollapseAllTriggered() { CollapseAll(); }

// Qt turns a checkable action's mark over before it emits triggered, so isChecked is already the
// new state and is stored as it stands.
void CInstTraceWindow::OnActionShowInstEncodingsTriggered() {
  APP_EditPreference(PREF_SHOW_ENCODINGS_ITRACE, actionITraceShowInstEnc->isChecked() ? 1 : 0, true, true);
  Repaint();
}

void CInstTraceWindow::OnActionSetSyncWithCodeTriggered() { TRACEWIN_SetSyncWithCode(actionITraceSetSyncWithCode); }

// Without an argument the new state comes from the stored preference, not from the action's mark,
// which a click has already changed. The action may be null when there is no mark to keep in step.
void TRACEWIN_SetSyncWithCode(QAction* action) {
  // An argument sets the state (0 or "off" off, anything else on); without
  // one, the state turns over.
  const QString arg = CMD_GetSingleArg(CMD_TRACE_SET_SYNC_WITH_CODE).trimmed();
  bool on = APPVAR_Get(PREF_TRACE_SYNC_WITH_CODE) == 0;
  if (!arg.isEmpty()) {
    bool ok = false;
    // Base 0 reads the number by its prefix: "0x10" is 16 and switches on, "0" switches off. Text
    // that is no number means on unless it is "off" in any letter case, so "OFF" is off and "yes"
    // is on.
    const int v = arg.toInt(&ok, 0);
    on = ok ? v != 0 : arg.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
  }
  // setChecked brings the mark in line without emitting triggered, so the command does not start
  // again.
  if (action && action->isChecked() != on) action->setChecked(on);
  APP_EditPreference(PREF_TRACE_SYNC_WITH_CODE, on ? 1 : 0, true, true);
}

void CInstTraceWindow::OnActionTimestampFormatTriggered(QAction* action) {
  APP_EditPreference(PREF_TIMESTAMP_FORMAT, action ? (I64)action->data().toUInt() : 0, true, true);
  Repaint();
}

void CInstTraceWindow::OnActionFindNextTriggered() { CFindInTraceDialog::Instance()->FindNext(); }
void CInstTraceWindow::OnActionFindPreviousTriggered() { CFindInTraceDialog::Instance()->FindPrevious(); }
void CInstTraceWindow::OnActionFindNextUnderCursorTriggered() {
  CFindInTraceDialog::Instance()->FindNextUnderCursor();
}

// Adds the format submenu to a menu and returns it, or null when there is no choice to offer:
// trace source 2 has format 1 alone. That test comes before addMenu so that no empty submenu is
// left in the parent.
QMenu* CInstTraceWindow::CreateTimestampMenu(QMenu* parent) {
  QList<int> formats;
  if (APPVAR_Get(VAR_TRACE_SOURCE) == 2) formats = {1};
  else formats = {1, 2, 3};
  if (formats.size() < 2) return nullptr;
  QMenu* menu = parent->addMenu(QStringLiteral("Ti&mestamps"));
  const I64 current = APPVAR_Get(PREF_TIMESTAMP_FORMAT);
  const SYSVAR_INFO* row = SYSVAR_GetByIndex(PREF_TIMESTAMP_FORMAT);
  for (int f : formats) {
    QAction* a = menu->addAction(row ? SYSVAR_GetValueText(row, f) : QString::number(f));
    a->setCheckable(true);
    a->setChecked(f == current);
    a->setData((uint)f);
  }
  connect(menu, &QMenu::triggered, this, &CInstTraceWindow::OnActionTimestampFormatTriggered);
  return menu;
}

// Builds a fresh menu per request. UpdateActions runs first because the marks and the visibility
// of the reference entries may have gone out of date since the last time.
void CInstTraceWindow::OnContextMenuRequested(QPoint point) {
  if (IsEmpty()) return;
  UpdateActions();
  QMenu* menu = new QMenu(this);
  auto add = [menu](int id) {
    if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
  };
  if (cursor != anchor) {
    add(CMD_EDIT_COPY);
    AddSeparatorIfNotEmpty(menu, QString());
  }
  for (int id : {CMD_BP_CLEAR, CMD_BP_CLEAR_START_TP, CMD_BP_CLEAR_STOP_TP, CMD_BP_SET, CMD_BP_EDIT_DIALOG,
                 CMD_BP_SET_START_TP, CMD_BP_SET_STOP_TP})
    add(id);
  AddSeparatorIfNotEmpty(menu, QString());
  add(CMD_SHOW_SOURCE);
  add(CMD_SHOW_DISASSEMBLY);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionITraceToggleTimeRef, actionITraceClearTimeRefs, actionITraceGotoTimeRef});
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionITraceGotoFuncTop, actionITraceGotoFuncBottom, actionITraceGotoBlockTop,
                    actionITraceGotoBlockBottom});
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionITraceExpandAll, actionITraceCollapseAll});
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionITraceShowInstEnc, actionITraceSetSyncWithCode});
  CreateTimestampMenu(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  add(CMD_TIMELINE_RESET);
  add(CMD_FIND_TEXT_IN_TRACE);
  if (actionWinExport) menu->addAction(actionWinExport);
  CPopupMenu::Exec(menu, mapToGlobal(point));
  // The window is the menu's parent and would keep it until it dies itself, so each menu is
  // deleted after use. The timestamp submenu and its entries go with it, while actions merely
  // added to the menu are not owned by it and survive.
  delete menu;
}

// Asks for file and count, then hands both to the export command as text. The box starts with the
// number of instructions, grouped by commas that GetMaxCount takes out again.
void CInstTraceWindow::OnActionExportTriggered() {
  CInstTraceExportDialog dialog(GUI_GetMainWindow());
  dialog.editBoxInstCnt->setText(STR_FormatInt32(ITVIEW_GetInstCount(), true, false, QLatin1Char(',')));
  if (dialog.exec() != QDialog::Accepted) return;
  U64 count = dialog.GetMaxCount();
  // A count that is zero or does not parse falls back to the configured maximum.
  if (count == 0) count = (U64)APPVAR_Get(VAR_TRACE_MAX_INST_CNT);
  CMD_Execute(CMD_EXPORT_TRACE, {dialog.GetFilePath(), QString::number(count)});
}

// Writes the trace without showing the dialog, whose object just carries the count, the rows and
// the sections to WriteFile. A count of 0 stands for the whole trace. The result is false for an
// invalid path or a failed write; an empty path passes the test here and is left to WriteFile.
bool CInstTraceWindow::ExportTrace(const QString& path, U64 maxCount) {
  if (maxCount == 0 && ITVIEW_GetInstCount() > 0) maxCount = (U64)ITVIEW_GetInstCount();
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) return false;
  CInstTraceExportDialog dialog(GUI_GetMainWindow());
  // The count passes through the box as text, since WriteFile reads it with GetMaxCount: 1234567
  // becomes "1,234,567" and is read back as 1234567.
  dialog.editBoxInstCnt->setText(STR_FormatUInt64(maxCount, true, QLatin1Char(',')));
  dialog.availableRows = (U64)ITVIEW_GetInstCount();
  dialog.sectionCount = ITVIEW_GetSectionCount();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The program's code is disassembled once, segment by segment, so that the
  // writer finds the texts of the rows cached instead of decoding a function
  // at a time as it goes; rows outside the segments are decoded by the
  // writer.
  for (U32 i = 0; i < IMG_State.segmentCount; ++i) {
    const IMG_SEGMENT& seg = IMG_State.segments[i];
    const U64 start = seg.address;
    // A segment whose end wraps past the 64-bit address range counts as empty: 0xFFFFFFFFFFFFF000
    // plus 0x2000 gives 0x1000, which is below the start. It stays in ranges with size 0 but is
    // not disassembled.
    const U64 size = start + seg.size < start ? 0 : seg.size;
    dialog.ranges.append(qMakePair(start, size));
    if (size && size < 100000000) INSTWALK_GetInstAddrs(start, start + size, 0, nullptr);  // the walk's own limit
  }
  // Reads arriving while the file is written are stored; the layout is
  // rebuilt once afterwards, so the rows written never shift.
  BeginLayoutWalk();
  const int result = CInstTraceExportDialog::WriteFile(&dialog, path);
  // Must follow BeginLayoutWalk whatever WriteFile returns, so the result is kept and tested
  // afterwards.
  EndLayoutWalk();
  QApplication::restoreOverrideCursor();
  if (result >= 0) emit FileExported(path);
  return result >= 0;
}
