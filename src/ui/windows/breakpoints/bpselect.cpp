// bpselect.cpp: how selections anywhere become the breakpoint window's
// current records, how those follow the store, the shift of source-line
// breakpoints when lines are inserted or removed, and the window's answers
// to clicks, activation, drops and the breakpoint input dialog.
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "commands/cmdrun.h"
#include "expr/expression.h"
#include "expr/symbol.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "script/vxconst.h"
#include "ui/windows/breakpoints/bpdialogs.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/treeview.h"
#include "state/bpservices.h"
#include "ui/windows/breakpoints/bpwindow.h"

// ---- Candidate records ---------------------------------------------------------------------

static TP _CandidateTp(U64 address, const CSrcLoc& loc) {
  // Only address, file and line are filled in over a cleared record, so the result names a place
  // without being a stored tracepoint. SelectSrcLoc passes ~0ull as the address for an invalid
  // location.
  TP tp = TP_Cleared();
  tp.Addr = address;
  tp.File = loc.fileNo;
  tp.Line = loc.line;
  return tp;
}

// Stands in when SelectAddr finds no stored data breakpoint: switched off, but filled enough to
// seed the data-breakpoint dialog with a write access of any width.
static CWatchpoint _CandidateWp(U64 address) {
  CWatchpoint w;
  // Only the low 32 bits are kept, so 0x120000010 becomes 0x20000010. The code and trace
  // candidates of the same selection keep the full address.
  w.Addr = address & 0xFFFFFFFFull;
  w.InUse = 1;
  w.State = BP_STATE_OFF;
  w.AccessType = AT_WRITE_ONLY;
  w.AccessSize = AW_ANY;
  return w;
}

// ---- Selection ----------------------------------------------------------------------------

void CBreakpointWindow::SelectSrcLoc(const CSrcLoc& loc) {
  // A source line names no data, so this record is emptied. The other two become the stored record
  // or an unset candidate for the line.
  CurrentWatchpoint = CWatchpoint();
  const U64 first = loc.IsValid() ? ELF_GetSrcLineAddr(CSrcLoc(loc.fileNo, loc.line)) : ~0ull;
  CurrentTracepoint = _CandidateTp(first, loc.IsValid() ? loc : CSrcLoc());
  // Tracepoints are matched by address, which is why the line was turned into one above; the first
  // match replaces the candidate. The test against ~0ull keeps an invalid line from matching a
  // record without an address.
  for (const TP& tp : BreakpointsModel->Tracepoints())
    if (tp.Addr == first && first != ~0ull) {
      CurrentTracepoint = tp;
      break;
    }
  CurrentBreakpoint = GetBreakpointAtSrcLoc(loc);
  // With nothing stored, the candidate takes over the location, so the edit dialog can still open
  // on this line.
  if (!CurrentBreakpoint.HasLocation()) {
    CurrentBreakpoint = CBreakpoint();
    CurrentBreakpoint.SrcLoc = loc;
  }
}

// An address can carry all three kinds, so each current record is filled: with the stored one if
// it exists, otherwise with an unset candidate at this address.
void CBreakpointWindow::SelectAddr(U64 address) {
  CurrentWatchpoint = BP_FirstWatchpoint(GetWatchpointsAtAddr(address));
  if (!CurrentWatchpoint.IsValid()) CurrentWatchpoint = _CandidateWp(address);
  CurrentTracepoint = GetTracepointAtAddr(address);
  if (CurrentTracepoint.Addr == ~0ull) CurrentTracepoint = _CandidateTp(address, CSrcLoc());
  CurrentBreakpoint = GetBreakpointAtAddr(address);
  if (!CurrentBreakpoint.HasLocation()) CurrentBreakpoint = CBreakpoint(address, BP_STATE_OFF, BP_TYPE_ANY);
}

// A symbol selects data only, so the code breakpoint and the tracepoint are emptied. A stored data
// breakpoint that matches the text wins over a new one made from the expression, which starts
// switched off.
void CBreakpointWindow::SelectSymbol(const QString& text) {
  CurrentBreakpoint = CBreakpoint();
  CurrentTracepoint = TP_Cleared();
  CurrentWatchpoint = BP_FirstWatchpoint(BP_GetStoreItems(BreakpointsModel, {text}));
  if (!CurrentWatchpoint.IsValid())
    CurrentWatchpoint = CWatchpoint::FromExpression(text, BP_STATE_OFF, AT_WRITE_ONLY, AW_ANY, 0, ~0ull);
}

// The current records are copies, and _OnStoreChanged calls this to bring them up to date. A
// record that has left the store is kept and only switched to off, so its location and settings
// remain at hand for setting it again.
void CBreakpointWindow::RefreshSelection() {
  if (CurrentBreakpoint.HasLocation()) {
    // A record with a valid source location is looked up by line, even if it also has an address;
    // the address serves only records without a line.
    const CBreakpoint stored = CurrentBreakpoint.SrcLoc.IsValid() ? GetBreakpointAtSrcLoc(CurrentBreakpoint.SrcLoc)
                                                                  : GetBreakpointAtAddr(CurrentBreakpoint.Address);
    if (stored.HasLocation()) CurrentBreakpoint = stored;
    else CurrentBreakpoint.State = BP_STATE_OFF;
  }
  if (CurrentWatchpoint.IsValid()) {
    const CWatchpoint stored = BP_FirstWatchpoint(GetWatchpointsAtAddr(CurrentWatchpoint.Addr));
    if (stored.IsValid()) CurrentWatchpoint = stored;
    else CurrentWatchpoint.State = BP_STATE_OFF;
  }
  if (TP_IsValid(CurrentTracepoint)) {
    const TP stored = GetTracepointAtAddr(CurrentTracepoint.Addr);
    if (TP_IsValid(stored)) CurrentTracepoint = stored;
    else CurrentTracepoint.State = BP_STATE_OFF;
  }
}

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc loc, int) {
  LastSelectedSrcLoc = loc;
  // LastSelectedSrcLoc already holds the line as received. A line without code is moved to an
  // executable one, except in a modified document, whose lines need not match the program's line
  // information any more.
  if (!ELF_IsCodeLine(CSrcLoc(loc.fileNo, loc.line)) && !BP_IsDocumentModified(loc.fileNo))
    loc = BP_MoveToExecutableLine(loc);
  SelectSrcLoc(loc);
  // True when this window's own signal led here, for instance from OnItemClicked. In a direct
  // call, outside any signal, sender() is null and the flag becomes false.
  SelectionFromSelf = sender() == this;
  SetActionTexts();
  UpdateActions();
}

void CBreakpointWindow::OnInstSelected(U64 address) {
  SelectAddr(address);
  SelectionFromSelf = sender() == this;
  SetActionTexts();
  UpdateActions();
}

void CBreakpointWindow::OnSymbolSelected(U64 id) {
  QString text;
  CSymbol sym;
  // The id is tried as a symbol id first and as an address second. If both fail, the text stays
  // empty and SelectSymbol still runs, which empties the code breakpoint and the tracepoint.
  if (BP_FindSymbolById(id, &sym)) {
    text = sym.expression.isEmpty() ? sym.GetFullExpression() : sym.expression;
  } else {
    // The lock covers the look-up and the use of its handles and ends with this block, so
    // SelectSymbol and the action updates run without this lock.
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLES found = ELF_FindSymbolsByAddr(id, true, true, true);
    if (!found.isEmpty()) text = ELF_GetSymQualifiedName(found.first(), false);
  }
  SelectSymbol(text);
  SelectionFromSelf = sender() == this;
  SetActionTexts();
  UpdateActions();
}

void CBreakpointWindow::ShiftBreakpointLines(const CSrcLoc& at, I32 delta) { BP_ShiftBreakpointLines(at, delta); }

// ---- Items of the view ----------------------------------------------------------------------

// The framework hands over the model's own index (already mapped from the
// view's sorting proxy).
void CBreakpointWindow::OnItemClicked(const QModelIndex& source) {
  if (!HasFocus()) return;
  // Each getter gives a default record for a row of another kind, so the filled record tells which
  // branch applies. If none does, the current records stay as they are.
  const CBreakpoint bp = BreakpointsModel->GetBreakpointAt(source);
  const CWatchpoint wp = BreakpointsModel->GetWatchpointAt(source);
  const TP tp = BreakpointsModel->GetTracepointAt(source);
  const bool announce = HasFocus();
  if (bp.HasLocation()) {
    if (announce) {
      // The row's own identity is announced last: a line row sends its address and then the line,
      // an address row its line and then the address. A receiver that follows both signals ends on
      // what the row stands for.
      if (bp.SrcLoc.IsValid()) {
        const CSrcLoc line(bp.SrcLoc.fileNo, bp.SrcLoc.line);
        if (ELF_IsCodeLine(line)) emit InstSelected(ELF_GetSrcLineAddr(line));
        emit SrcLocSelected(bp.SrcLoc, 0);
      } else {
        if (ELF_HasSrcLocAtAddr(bp.Address)) emit SrcLocSelected(ELF_GetSrcLocAtAddr(bp.Address), 0);
        emit InstSelected(bp.Address);
      }
    }
    // Assigned after the signals on purpose of order: should a slot such as OnInstSelected run
    // during an emit and replace the current records, these lines still leave the clicked row
    // selected and the other kinds empty.
    CurrentBreakpoint = bp;
    CurrentWatchpoint = CWatchpoint();
    CurrentTracepoint = TP_Cleared();
  } else if (wp.IsValid()) {
    if (announce) {
      emit InstSelected(wp.Addr);
      // Only a data breakpoint that carries a symbol name has something to resolve to a source
      // line; without a name, the address alone is announced.
      if (wp.SymbolName[0]) emit SrcLocSelected(CSrcLoc::Resolve(wp.GetSymbolName(), true), 0);
    }
    CurrentWatchpoint = wp;
    CurrentBreakpoint = CBreakpoint();
    CurrentTracepoint = TP_Cleared();
  } else if (TP_IsValid(tp)) {
    if (announce) {
      if (TP_GetSrcLoc(tp).IsValid()) emit SrcLocSelected(TP_GetSrcLoc(tp), 0);
      emit InstSelected(tp.Addr);
    }
    CurrentTracepoint = tp;
    CurrentBreakpoint = CBreakpoint();
    CurrentWatchpoint = CWatchpoint();
  }
  UpdateActions();
}

void CBreakpointWindow::OnItemActivated(const QModelIndex& source) {
  if (!HasFocus() || !source.isValid()) return;
  // The check-box column toggles instead.
  if (source.data(Qt::CheckStateRole).isValid()) return;
  const CBreakpoint bp = BreakpointsModel->GetBreakpointAt(source);
  const CWatchpoint wp = BreakpointsModel->GetWatchpointAt(source);
  const TP tp = BreakpointsModel->GetTracepointAt(source);
  if (bp.HasLocation()) CMD_Execute(bp.SrcLoc.IsValid() ? CMD_SHOW_SOURCE : CMD_SHOW_DISASSEMBLY);
  else if (wp.IsValid()) CMD_Execute(CMD_SHOW_SOURCE);
  else if (TP_IsValid(tp)) CMD_Execute(TP_GetSrcLoc(tp).IsValid() ? CMD_SHOW_SOURCE : CMD_SHOW_DISASSEMBLY);
}

// ---- Drops --------------------------------------------------------------------------------

void CBreakpointWindow::OnDragEnter(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if ((data->hasFormat(QStringLiteral("text/plain")) || data->hasFormat(QStringLiteral(".symbol"))) &&
      m_bpView->dragDropMode() != QAbstractItemView::NoDragDrop)
    event->acceptProposedAction();
}

void CBreakpointWindow::OnDragDrop(QDropEvent* event) {
  const QAbstractItemView::DragDropMode mode = m_bpView->dragDropMode();
  if (mode != QAbstractItemView::DropOnly && mode != QAbstractItemView::DragDrop) return;
  if (!event->mimeData()->hasText()) return;
  const QString text = event->mimeData()->text();
  CExpression expr;
  bool symbol = false;
  // The symbol decides, also when its value cannot be read (no target, or a
  // running one): a dropped global never becomes a source location.
  if (expr.Parse(text) == 0) {
    expr.Evaluate(CSrcLoc());
    symbol = expr.GetResult().handle != 0;
  }
  if (symbol) {
    CMD_SetArgsFromVariants(CMD_BREAK_SET_ON_SYMBOL, {text, QStringLiteral("2"), QStringLiteral("0")});
    CMD_Trigger(CMD_BREAK_SET_ON_SYMBOL);
  } else {
    CMD_SetArgsFromVariants(CMD_BREAK_SET_ON_SRC, {text});
    CMD_Trigger(CMD_BREAK_SET_ON_SRC);
  }
  event->acceptProposedAction();
}

void CBreakpointWindow::OnFloatingStateChanged(bool floating) {
  // The base handler goes first, so this title is the last one set. Without a dock widget as
  // parent, the title is left alone.
  CModelViewWindow::OnFloatingStateChanged(floating);
  if (QDockWidget* dock = qobject_cast<QDockWidget*>(parentWidget()))
    dock->setWindowTitle(QStringLiteral("Break & Tracepoints"));
}

void CBreakpointWindow::OnPluginLoaded(QString name, PLUGIN_TYPES type) {
  CModelViewWindow::OnPluginLoaded(name, type);
  if (type != PLUGIN_TYPE_CORE) return;
  // The mask, as every other re-send posts it.
  BP_PostWriteVectorCatch(VectorCatchModel, BP_GetVectorCatchMask());
  m_vcView->hide();
  m_vcView->show();
}

// ---- The breakpoint input dialog ---------------------------------------------------------

// The address a typed text stands for; -1 when none.
static U64 _ResolveText(const QString& text) {
  // Two attempts: the text as an address first, then as a named location in the program
  // information. A kind below zero means the second failed too, and the caller drops the input on
  // ~0ull.
  U64 address = BP_GetAddressOfText(text);
  if (address != ~0ull) return address;
  QMutexLocker lock(&ProgramInfoMutex);
  I32 kind = -1;
  const CAddrRange range = ELF_ResolveLocationText(text, &kind);
  return kind < 0 ? ~0ull : ELF_GetNamedFuncBreakAddr(text, range.start);
}

void CBreakpointWindow::OnInputDialogValueChanged(const QString& text) {
  // The dialog is found through sender(), so the slot does nothing when called directly or by
  // another kind of object.
  CInputDialog* dialog = qobject_cast<CInputDialog*>(sender());
  if (!dialog) return;
  QDialogButtonBox* box = CInputDialog::GetButtonBox(dialog);
  QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
  if (!ok) return;
  const U64 address = BP_GetAddressOfText(text);
  ok->setEnabled(address != ~0ull);
  // The answer follows what accepting does: a breakpoint in any state but
  // off is cleared.
  const U32 state = address == ~0ull ? BP_STATE_OFF : GetBreakpointAtAddr(address).State;
  ok->setText(state != BP_STATE_OFF ? QStringLiteral("Clear") : QStringLiteral("Set"));
}

void CBreakpointWindow::OnActionSetDialogTriggeredBP() {
  CInputDialog* dialog = new CInputDialog(this);
  connect(dialog, &CInputDialog::TextValueChanged, this, &CBreakpointWindow::OnInputDialogValueChanged);
  CInputDialog::SetTitleFromActionText(dialog, QStringLiteral("Set/Clear Breakpoint"));
  dialog->groupBox->setTitle(QStringLiteral("Location:"));
  dialog->groupBox->show();
  dialog->lineEdit->setText(LastDialogInput);
  dialog->textEdit->setReadOnly(true);
  dialog->textEdit->setPlainText(
      QStringLiteral("Address:      \t\te.g.  0x80000000\nSource Line:  \t\te.g.  main.cpp:20\nSymbol Name:  \te.g.  main\n"));
  dialog->frameTextEdit->show();
  dialog->setWindowIcon(GUI_GetIcon(QStringLiteral("breakpoint-16-plus-saturate.png")));
  GUI_CenterOnParent(dialog);
  const QString text = dialog->GetText();
  // Detached before deletion, so no late text change reaches OnInputDialogValueChanged from a
  // dialog being destroyed.
  disconnect(dialog, nullptr, this, nullptr);
  delete dialog;
  if (text.isEmpty()) return;
  const U64 address = _ResolveText(text);
  if (address == ~0ull) return;
  // Remembered only once the text has resolved, so a mistyped location does not come back as the
  // next default.
  LastDialogInput = text;
  emit InstSelected(address);
  // Only the success flag matters: text that parses in base 16 goes to the address commands, other
  // text such as main.cpp:20 to the source commands.
  bool isHex = false;
  STR_ParseInteger(text, 16, &isHex);
  // A disabled breakpoint counts as present and is cleared, in line with the button's label.
  const bool set = GetBreakpointAtAddr(address).State == BP_STATE_OFF;
  const I32 id = set ? (isHex ? CMD_BREAK_SET : CMD_BREAK_SET_ON_SRC) : (isHex ? CMD_BREAK_CLEAR : CMD_BREAK_CLEAR_ON_SRC);
  CMD_Execute(id, {text});
}

// ---- Dialog runs ----------------------------------------------------------------------------

void CBreakpointWindow::OnActionEditDialogTriggeredBP() {
  CBreakpointDialog* dialog = new CBreakpointDialog(GUI_GetMainWindow());
  dialog->SetBreakpoint(CurrentBreakpoint);
  dialog->exec();
  const CBreakpoint r = dialog->GetBreakpoint();
  const int result = dialog->GetResult();
  delete dialog;
  if (result != 1) return;
  // The edit command below refers to the breakpoint by its location, so the breakpoint is set
  // first, unless one with the same state and permitted type is already there.
  if (r.SrcLoc.IsValid()) {
    if (!HasBreakpointAtSrcLoc(r.SrcLoc, (BP_STATES)r.State, (BP_TYPES)r.PermittedType))
      SetBreakpointOnSrcLoc(r.SrcLoc, (BP_STATES)r.State, (BP_TYPES)r.PermittedType);
  } else if (!HasBreakpointAtAddr(r.Address, (BP_STATES)r.State, (BP_TYPES)r.PermittedType)) {
    BP_PostSetBP(r.Address, (BP_STATES)r.State, (BP_TYPES)r.PermittedType);
  }
  const QString location = r.GetLocationText();
  CMD_SetArgsFromVariants(CMD_BREAK_EDIT, {location, r.Condition, (bool)r.TriggerOnChange, (uint)r.SkipCount,
                                           r.TaskName, r.ConsoleMsg, r.PopupMsg});
  CMD_Trigger(CMD_BREAK_EDIT);
  if (!r.ScriptCallback.isEmpty()) {
    CMD_SetArgsFromVariants(CMD_BREAK_SET_COMMAND, {location, r.ScriptCallback});
    CMD_Trigger(CMD_BREAK_SET_COMMAND);
  }
  UpdateBreakpoint(r);
}

// Mode 0 sets and mode 1 edits: the value configures the dialog and also picks the command. The
// widgets are read before the dialog is deleted.
void CBreakpointWindow::_RunWatchpointDialog(int mode) {
  CWatchpointDialog* dialog = new CWatchpointDialog(GUI_GetMainWindow());
  dialog->SetWatchpoint(CurrentWatchpoint);
  dialog->SetMode(mode);
  dialog->exec();
  if (dialog->GetResult() == 1) {
    CWatchpoint w;
    dialog->GetWatchpoint(&w);
    const QString type = QString::fromLatin1(VXAPI::GetAccessTypeName(w.AccessType));
    const QString size = QString::fromLatin1(VXAPI::GetAccessWidthName(w.AccessSize));
    const QString value = QString::fromLatin1(STR_HexDigitsC(w.MatchValue, 0, true));
    const QString mask = QString::fromLatin1(STR_HexDigitsC(w.ValueMask, 0, true));
    // Manual entry passes an address and an address mask, six arguments in all. Otherwise the
    // symbol name replaces those two and five are passed.
    if (dialog->radioButtonManual->isChecked()) {
      const I32 id = mode == 0 ? CMD_BREAK_SET_ON_DATA : CMD_BREAK_EDIT_ON_DATA;
      CMD_SetArgsFromVariants(id, {BP_FormatAddr(w.Addr), BP_FormatAddr(w.AddrMask), type, size, value, mask});
      CMD_Trigger(id);
    } else {
      const I32 id = mode == 0 ? CMD_BREAK_SET_ON_SYMBOL : CMD_BREAK_EDIT_ON_SYMBOL;
      CMD_SetArgsFromVariants(id, {w.GetSymbolName(), type, size, value, mask});
      CMD_Trigger(id);
    }
  }
  delete dialog;
}

void CBreakpointWindow::OnActionSetTriggeredWP() { _RunWatchpointDialog(0); }
void CBreakpointWindow::OnActionSetDialogTriggeredWP() { _RunWatchpointDialog(0); }
void CBreakpointWindow::OnActionEditDialogTriggeredWP() { _RunWatchpointDialog(1); }

void CBreakpointWindow::OnActionSetDialogTriggeredTP() {
  CTracepointDialog* dialog = new CTracepointDialog(GUI_GetMainWindow());
  (CurrentTracepoint.Op == TP_OP_STOP_TRACE ? dialog->radioButtonStop : dialog->radioButtonStart)->setChecked(true);
  dialog->lineEditLocation->setText(TP_GetPropertyText(CurrentTracepoint, TP_KEY_LOCATION));
  GUI_CenterOnParent(dialog);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  // Built while the widgets still exist, also after a cancel; the test of accepted below decides
  // whether it is used.
  const TP tp = TP_Make(dialog->radioButtonStart->isChecked() ? TP_OP_START_TRACE : TP_OP_STOP_TRACE,
                        dialog->lineEditLocation->text());
  delete dialog;
  if (!accepted) return;
  const QString location = TP_GetPropertyText(tp, TP_KEY_LOCATION);
  LastDialogInput = location;
  emit InstSelected(tp.Addr);
  CDevice* device = BP_Device();
  // The device is asked for the tracepoint, and an empty record is used without one. Any state but
  // off leads to clearing, off leads to setting, so one dialog serves both.
  const TP existing = device ? device->FindTracepointByAddr(tp.Addr) : TP{};
  if (existing.State != BP_STATE_OFF) {
    CMD_Execute(CMD_TRACE_CLEAR_POINT, {location});
  } else {
    CMD_Execute(CMD_TRACE_SET_POINT,
                {tp.Op == TP_OP_STOP_TRACE ? QStringLiteral("TP_OP_STOP_TRACE") : QStringLiteral("TP_OP_START_TRACE"), location});
  }
}
