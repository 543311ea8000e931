// sourceactions.cpp: which of the source window's actions are shown and
// enabled, which carry the shortcuts and with which arguments their commands
// run; and the editor commands: find next and previous, break on change,
// open include file and go to line.
#include <QAction>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QGroupBox>
#include <QScrollBar>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/inputdialog.h"
#include "state/bpwatchpoint.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/sourceheaderbar.h"
#include "ui/windows/code/sourcetokens.h"
#include "ui/windows/code/srcfileswindow.h"

namespace {

// Keeps an action and its entry in the command table in step. Actions the table does not know have
// a negative id, and for them only the action itself changes.
void _Show(QAction* a, bool on) {
  if (!a) return;
  a->setVisible(on);
  a->setEnabled(on);
  const I32 id = CMD_GetActionId(a);
  if (id >= 0) CMD_SetEnabled(id, on);
}

// Goes by command id and sets visibility and enabling apart, so a command can be hidden in the
// menus and still be enabled. The table is updated even when no action exists for the id.
void _ShowCommand(I32 id, bool visible, bool enabled) {
  QAction* a = CMD_GetAction(id);
  if (a) a->setVisible(visible);
  CMD_SetEnabled(id, enabled);
}

void _Shortcut(QAction* a, const QString& keys) {
  // An empty key string removes the shortcut, which is how the callers below switch one off.
  if (a) a->setShortcut(QKeySequence(keys));
}

// Commands the table knows by name only.
I32 _Id(const char* name) {
  // A name is looked up once and the result kept for the life of the process, so a command has to
  // be registered before its first use here.
  static QHash<QString, I32> ids;
  const QString key = QString::fromLatin1(name);
  auto it = ids.constFind(key);
  if (it == ids.constEnd()) it = ids.insert(key, CMD_FindByName(key));
  return *it;
}
I32 _BreakOnChange() { return _Id("Break.OnChange"); }
I32 _OpenIncludeFile() { return _Id("Source.OpenIncludeFile"); }

U32 _AddrBytes() {
  const auto* info = COREHOST_GetStaticInfo();
  return info && info->AddrSize ? info->AddrSize : 4;
}

}  // namespace


// ---- the cursor's location and expression ------------------------------------------------

CSrcLoc CSourceWindow::GetCursorSrcLoc() const {
  if (!textEditor) return CSrcLoc();
  const QPoint c = textEditor->GetCursor();
  if (c.y() < 0 || c.y() >= textEditor->GetRowCount()) return CSrcLoc();
  const SRC_ROW& row = textEditor->GetRow(c.y());
  CSrcLoc loc(textEditor->GetFileNo(), static_cast<U32>(row.line));
  loc.column = c.x() < 0 ? 0 : static_cast<U32>(c.x());
  return loc;
}

QString CSourceWindow::GetExpressionAtCursor() const {
  if (!textEditor) return QString();
  // A selection is returned unchanged, even across several lines, and UpdateSymbolActions guards
  // against that. Only the single word is qualified with the cursor's location.
  QString e = textEditor->GetSelectedText();
  if (!e.isEmpty()) return e;
  e = GetWordUnderCursor();
  return e.isEmpty() ? e : EXPR_QualifyName(e, GetCursorSrcLoc());
}

QString CSourceWindow::GetWordUnderCursor() const {
  if (!textEditor) return QString();
  const QPoint c = textEditor->GetCursor();
  if (c.y() < 0 || c.y() >= textEditor->GetRowCount()) return QString();
  // The cursor holds a column while the token search works on the row's text, so the column is
  // converted to a text index first.
  return SRCWIN_GetToken(textEditor->GetRow(c.y()).Text().toString(), textEditor->GetTextIndexOfColumn(c.y(), c.x()),
                         SRC_TOKEN_IDENTIFIER);
}

QString CSourceWindow::GetFileNameUnderCursor() const {
  if (!textEditor) return QString();
  const QPoint c = textEditor->GetCursor();
  if (c.y() < 0 || c.y() >= textEditor->GetRowCount()) return QString();
  // Passes index 0 and not the cursor's column, so the cursor may stand anywhere in the row of an
  // include line.
  return SRCWIN_GetToken(textEditor->GetRow(c.y()).Text().toString(), 0, SRC_TOKEN_INCLUDE_FILE);
}

// ---- UpdateActions ----------------------------------------------------------------------------

void CSourceWindow::UpdateActions() {
  // Brings menus, shortcuts and command arguments in line with the cursor, the device and the
  // preferences. The helpers read that state afresh, so this has to run again after the cursor
  // moves or the target halts.
  _Show(actionSrcLockHeaderBar, true);
  _Show(actionSrcShowInstEncodings, true);
  if (actionSrcLockHeaderBar) actionSrcLockHeaderBar->setChecked(APPVAR_Get(PREF_LOCK_HEADER_BAR) != 0);
  if (actionSrcShowInstEncodings) actionSrcShowInstEncodings->setChecked(APPVAR_Get(PREF_SHOW_ENCODINGS_SRC) != 0);
  UpdateRunActions();
  UpdateExpansionActions();
  UpdateSymbolActions();
  UpdateFileActions(false);
  CDevice* device = CDevice::Instance();
  const I64 source = APPVAR_Get(VAR_TRACE_SOURCE);
  // The capability asked for depends on the trace source: 1 asks for 4, 2 for 5 and other values
  // for 6. With no device, both profile actions are hidden.
  const int bit = source == 1 ? 4 : source == 2 ? 5 : 6;
  const bool cap = device && device->GetHWCapability(bit) != 0;
  _Show(actionSrcShowCodeProfile, cap);
  _Show(actionSrcResetCodeProfile, cap);
  if (actionSrcShowCodeProfile) actionSrcShowCodeProfile->setChecked(APPVAR_Get(PREF_SHOW_EXEC_COUNTERS_SRC) != 0);
  CWindow::UpdateActions();
}

void CSourceWindow::UpdateRunActions() {
  if (!textEditor) return;
  const bool pcValid = pcLoc.line != 0 && pcLoc.fileNo != 0 && pcLoc.fileNo != 0xFFFFFFFFu;
  const CDevice* device = CDevice::Instance();
  const bool connected = device && device->IsConnected();
  const bool halted = device && device->IsHalted();
  // Without a connection the last known PC may still be shown; with one, the target has to be
  // halted, as the PC of a running target keeps moving.
  _Show(actionSrcShowPC, pcValid && (!connected || halted));
  const CSrcLoc cursor = GetCursorSrcLoc();
  const bool code = connected && halted && cursor.line != 0 && ELF_IsCodeLine(cursor);
  _Show(actionSrcSetNextStmnt, code);
  _Show(actionSrcSetNextPC, code);
  _Show(actionSrcRunToCursor, code);
  const I32 r = RowOfInterest();
  // Only one of the two actions holds its shortcut at a time: Set Next PC on an instruction row,
  // Set Next Statement on a source row or with no valid row. This lets both use the same key,
  // which Qt would treat as ambiguous if two enabled actions held it together.
  const bool instRow = r >= 0 && r < textEditor->GetRowCount() && textEditor->GetRow(r).kind != SRC_ROW_KIND_SOURCE;
  _Shortcut(actionSrcSetNextStmnt, instRow ? QString() : CMD_GetShortcut(CMD_DEBUG_SET_NEXT_STATEMENT));
  _Shortcut(actionSrcSetNextPC, instRow ? CMD_GetShortcut(CMD_DEBUG_SET_NEXT_PC) : QString());
}

void CSourceWindow::UpdateExpansionActions() {
  if (!textEditor) return;
  I32 r = RowOfInterest();
  if (r >= 0 && r < textEditor->GetRowCount()) r = textEditor->GetSourceRowOf(r);
  const bool valid = r >= 0 && r < textEditor->GetRowCount();
  const bool ind = APPVAR_Get(PREF_SHOW_EXP_INDICATORS) != 0;
  const bool code = valid && textEditor->GetRow(r).statement != 0;
  const bool expanded = valid && textEditor->GetRow(r).expanded;
  // Not done through _Show, because these two stay visible but disabled on a line without code;
  // the indicator preference alone hides them.
  for (QAction* a : {actionSrcExpandLine, actionSrcCollapseLine}) {
    if (!a) continue;
    a->setVisible(ind);
    a->setEnabled(ind && code);
    if (CMD_GetActionId(a) >= 0) CMD_SetEnabled(CMD_GetActionId(a), ind && code);
  }
  _Show(actionSrcExpandAllLines, ind);
  _Show(actionSrcCollapseAllLines, ind);
  const I32 expandId = CMD_GetActionId(actionSrcExpandLine), collapseId = CMD_GetActionId(actionSrcCollapseLine);
  // At most one of the pair has a shortcut: Collapse on an expanded code line, Expand on a
  // collapsed one, neither on a line without code.
  _Shortcut(actionSrcCollapseLine, code && expanded ? CMD_GetShortcut(collapseId) : QString());
  _Shortcut(actionSrcExpandLine, code && !expanded ? CMD_GetShortcut(expandId) : QString());
}

void CSourceWindow::UpdateSymbolActions() {
  if (!textEditor) return;
  const QString e = GetExpressionAtCursor();
  const I32 r = RowOfInterest();
  const U64 a = r >= 0 && r < textEditor->GetRowCount() ? textEditor->GetRow(r).addr : ~0ull;
  const I32 withExpression[] = {CMD_SHOW_DEFINITION, CMD_SHOW_DECLARATION, CMD_SHOW_DATA,
                                       CMD_SHOW_VALUE_SOURCE, CMD_SHOW_VALUE_DISASSEMBLY, CMD_SHOW_VALUE_DATA,
                                       CMD_SHOW_MEMORY_MAP, CMD_SHOW_CALL_GRAPH, CMD_WATCH_ADD, CMD_DATA_GRAPH_ADD,
                                       CMD_WATCH_QUICK, _BreakOnChange()};
  // Latches once the window has been seen inside a visible top-level window; nothing in this
  // method resets it. Until then any expression counts as graphable and CODE_IsExpressionGraphable
  // is not called.
  if (window() != this && window()->isVisible()) mainWindowShown = true;
  const bool graphable = !mainWindowShown || CODE_IsExpressionGraphable(e);
  // A text that holds a line break inside its blanks names no address (a
  // selection of many lines is not parsed).
  const bool address =
      !e.isEmpty() && !QStringView(e).trimmed().contains(QLatin1Char('\n')) && EXPR_IsAddressExpr(e);
  // The commands stay enabled and take their visibility from the expression; the graph and value
  // commands override that default. The expression is stored as the command's argument, and an
  // empty one clears the stored invocation, so that an earlier symbol is not used again.
  for (I32 id : withExpression) {
    bool visible = !e.isEmpty();
    if (id == CMD_DATA_GRAPH_ADD) visible = graphable;
    if (id == CMD_SHOW_VALUE_SOURCE || id == CMD_SHOW_VALUE_DISASSEMBLY || id == CMD_SHOW_VALUE_DATA) visible = address;
    _ShowCommand(id, visible, true);
    if (e.isEmpty()) CMD_ClearInvocation(id);
    else CMD_SetArgsFromVariants(id, {e});
  }
  _ShowCommand(CMD_SHOW_DISASSEMBLY, a != ~0ull, true);
  if (a == ~0ull) CMD_ClearInvocation(CMD_SHOW_DISASSEMBLY);
  else CMD_SetArgsFromVariants(CMD_SHOW_DISASSEMBLY, {STR_FormatHexGrouped(a, 2 * _AddrBytes(), true, false, false)});
}

void CSourceWindow::UpdateFileActions(bool withHeaderImpl) {
  const QString name = GetFileNameUnderCursor();
  // Goes from name to file number to path to bare file name. A file the program information does
  // not list gives -1, and the command is hidden and disabled. OnActionOpenIncludeFileTriggered
  // later reads the bare name back as its argument.
  const int no = name.isEmpty() ? -1 : ELF_GetFileNo(name);
  const QString t = no == -1 ? QString() : VxFile::GetFileName(ELF_GetFilePath(static_cast<U32>(no)));
  _ShowCommand(_OpenIncludeFile(), !t.isEmpty(), !t.isEmpty());
  if (!t.isEmpty()) {
    CMD_SetArgsFromVariants(_OpenIncludeFile(), {t});
    if (actionSrcOpenIncludeFile) actionSrcOpenIncludeFile->setText(QStringLiteral("Open ") + t);
  } else {
    CMD_ClearInvocation(_OpenIncludeFile());
    if (actionSrcOpenIncludeFile) actionSrcOpenIncludeFile->setText(QStringLiteral("Open Incl&ude File"));
  }
  const QString activePath = GetActiveFile().path;
  // The companion file is looked up only on request; UpdateActions passes false and leaves this
  // action as it is.
  if (withHeaderImpl) {
    const bool header = VxFile::IsHeaderFile(activePath);
    const QString target = header ? GetImplFilePath() : GetHeaderFilePath();
    if (actionSrcGotoHeaderFile) {
      actionSrcGotoHeaderFile->setText(header ? QStringLiteral("Go To &Implementation File")
                                              : QStringLiteral("Go To &Header File"));
      actionSrcGotoHeaderFile->setVisible(!target.isEmpty());
      const I32 id = CMD_GetActionId(actionSrcGotoHeaderFile);
      if (id >= 0) CMD_SetArgsFromVariants(id, {target});
    }
  }
  for (I32 id : {CMD_FILE_SELECT_IN_EXPLORER, CMD_FILE_LOCATE, CMD_FILE_RELOAD})
    CMD_SetArgsFromVariants(id, {activePath});
}

// ---- editor commands --------------------------------------------------------------------------

void CSourceWindow::OnActionBreakOnChangeTriggered() {
  const QStringList args = CMD_GetArgs(_BreakOnChange());
  const QString s = args.value(0);
  // Built only to test the expression; the breakpoint itself is set by the command below. The
  // access type, width and two numbers here must match that command's arguments, or something else
  // is tested than is set.
  const CWatchpoint w = CWatchpoint::FromExpression(s, BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, 0xFFFFFFFFu);
  if (w.State == BP_STATE_UNKNOWN || w.Addr == ~0ull) {
    CMD_SetError(_BreakOnChange(), QString::fromUtf8(MSG_Format(57, nullptr, 0)), s);
    return;
  }
  CMD_Execute(CMD_BREAK_SET_ON_SYMBOL, {s, QStringLiteral("AT_WRITE_ONLY"), QStringLiteral("AW_ANY"),
                                        STR_FormatHexGrouped(0, 0, true, false, false),
                                        STR_FormatHexGrouped(0xFFFFFFFFu, 0, true, false, false)});
}

void CSourceWindow::OnActionOpenIncludeFileTriggered() {
  QString error;
  const QString name = CMD_GetSingleArg(_OpenIncludeFile(), &error);
  if (!error.isEmpty()) return;
  auto usable = [](const QString& p) { return !p.isEmpty() && (VxFile::IsVirtualFile(p) || VxFile::FileExists(p)); };
  const int no = ELF_GetFileNo(name);
  // The program's own file list is asked first, and the file finder only if that gives no usable
  // path. The test is then repeated, so a failed search ends in the error and opens nothing.
  QString path = no == -1 ? QString() : CSourceFilesWindow::Files()->GetFile(static_cast<U32>(no)).path;
  if (!usable(path) && !name.isEmpty()) path = CFileFinder::Instance()->ResolvePath(name, true);
  if (!usable(path)) {
    CMD_SetError(_OpenIncludeFile(), QString::fromUtf8(MSG_Format(35, nullptr, 0)), name);
    return;
  }
  Open(path, DOC_OPEN_SHOW, -1, QPoint(0, 0));
}

void CSourceWindow::OnActionGotoLineTriggered() {
  CInputDialog* dialog = new CInputDialog(this);
  const QString text = actionSrcShowLine ? actionSrcShowLine->text() : QString();
  CInputDialog::SetTitleFromActionText(dialog, text);
  dialog->groupBox->setTitle(QStringLiteral("Line"));
  dialog->groupBox->show();
  dialog->lineEdit->setText(QStringLiteral("1"));
  if (actionSrcShowLine && !actionSrcShowLine->icon().isNull()) dialog->setWindowIcon(actionSrcShowLine->icon());
  const QString answer = dialog->GetText();
  delete dialog;
  // The answer is a copy, so it outlives the dialog deleted above. A null answer runs nothing,
  // while an empty but non-null one is still passed to the command.
  if (!answer.isNull()) CMD_Execute(CMD_SHOW_LINE, {answer});
}

// Find: without the find dialog and the quick-find list in this build, the
// window searches its shown document itself, onwards or backwards from the
// cursor, wrapping at the ends.
// The find keys go to the find dialog (or an open quick find) above this
// window, with the active document and the editor's position.
void CSourceWindow::OnActionFindNextTriggered() {
  if (!textEditor) return;
  // The first argument picks the search: 0 for next, 1 for previous, 2 for next with the text
  // given. Only the last of these passes a text.
  CODE_FindFromEditor(0, GetActiveFile().path, textEditor->GetCursor(), QString());
}

void CSourceWindow::OnActionFindPrevTriggered() {
  if (!textEditor) return;
  QPoint from = textEditor->GetCursor();
  QPoint s, e;
  if (textEditor->HasSelection()) {
    textEditor->GetOrderedSelection(&s, &e);
    // Searching backwards from a cursor at the end of a selection could find the selected match
    // again, so its start is used. With columns 4 to 8 selected, the search begins at 4. Unset or
    // empty selections keep the cursor.
    if (s.x() >= 0 && s.y() >= 0 && e.x() >= 0 && e.y() >= 0 && s != e) from = s;
  }
  CODE_FindFromEditor(1, GetActiveFile().path, from, QString());
}

void CSourceWindow::OnActionFindNextUnderCursorTriggered() {
  if (!textEditor) return;
  QString text = textEditor->GetSelectedText();
  if (text.isEmpty()) text = GetWordUnderCursor();
  CODE_FindFromEditor(2, GetActiveFile().path, textEditor->GetCursor(), text);
}

// ---- header and implementation files ---------------------------------------------------------

QString CSourceWindow::GetHeaderFilePath() const { return SRCWIN_GetCompanionFile(GetActiveFile().path, true); }

QString CSourceWindow::GetImplFilePath() const { return SRCWIN_GetCompanionFile(GetActiveFile().path, false); }

void CSourceWindow::OnActionGotoHeaderFileTriggered() {
  const QString active = GetActiveFile().path;
  // Decides by the same test as the label in UpdateFileActions, so text and target agree. With no
  // companion file nothing happens.
  const QString target = VxFile::IsHeaderFile(active) ? GetImplFilePath() : GetHeaderFilePath();
  if (!target.isEmpty()) Open(target, DOC_OPEN_SHOW, -1, QPoint(0, 0));
}

void CSourceWindow::ConnectEditorCommands() {
  // SIGNAL and SLOT turn the names into strings that are matched at run time, so a renamed or
  // undeclared slot still compiles and fails only when connected.
  Connect(actionSrcFindNext, SIGNAL(triggered()), this, SLOT(OnActionFindNextTriggered()));
  Connect(actionSrcFindPrev, SIGNAL(triggered()), this, SLOT(OnActionFindPrevTriggered()));
  Connect(actionSrcFindNextUnderCursor, SIGNAL(triggered()), this, SLOT(OnActionFindNextUnderCursorTriggered()));
  Connect(actionSrcBreakOnChange, SIGNAL(triggered()), this, SLOT(OnActionBreakOnChangeTriggered()));
  Connect(actionSrcOpenIncludeFile, SIGNAL(triggered()), this, SLOT(OnActionOpenIncludeFileTriggered()));
  Connect(actionSrcShowLine, SIGNAL(triggered()), this, SLOT(OnActionGotoLineTriggered()));
  Connect(actionSrcGotoHeaderFile, SIGNAL(triggered()), this, SLOT(OnActionGotoHeaderFileTriggered()));
}
