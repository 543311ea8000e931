// terminalwindow.cpp: the terminal window: its form, the text it is handed
// (line assembly, colours, control characters, data limit, log file), the
// input field and its keys, input to the target, the semihosting read and
// the export.
#include "ui/windows/console/terminalwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/semicfg.h"
#include "ui/windows/console/semihost.h"
#include "ui/windows/console/textinputform.h"

namespace {

// Set by the constructor of the first window and cleared by that window's destructor; a further
// window leaves it alone.
CTerminalWindow* _instance = nullptr;

constexpr QRgb _INPUT_WAIT_COLOUR = 0xFF98FB98;

bool _HasEscape(const QString& s) { return s.contains(QChar(27)); }

// The bytes up to the first zero byte, at most n.
QByteArray _UpToZero(const U8* data, U32 n) {
  if (!data) return QByteArray();
  U32 i = 0;
  while (i < n && data[i]) i++;
  return QByteArray(reinterpret_cast<const char*>(data), (int)i);
}

// A control character of the terminal: outside 32 to 126 and neither line
// feed nor carriage return (characters above 255 count as code 0).
bool _IsControl(QChar c) {
  // Code 127 and the codes 128 to 255 count as controls too. A character such as U+20AC is taken
  // as code 0, so it is shown as \000 or removed.
  const ushort u = c.unicode() > 255 ? 0 : c.unicode();
  return (u < 32 || u > 126) && u != 10 && u != 13;
}

QString _OctalCode(QChar c) {
  const ushort u = c.unicode() > 255 ? 0 : c.unicode();
  // Three octal digits, padded with zeros: code 7 gives \007 and code 27 gives \033. The result is
  // four characters long for every code from 0 to 255.
  return QStringLiteral("\\%1").arg(u, 3, 8, QLatin1Char('0'));
}

}  // namespace

QString TERMINAL_Catalog(int id, const char* argument) {
  // The formatted message has to fit this buffer. A null argument is passed on as an empty string.
  char buffer[1024];
  return QString::fromUtf8(MSG_FormatText(id, buffer, (int)sizeof buffer, argument ? argument : ""));
}

CTerminalWindow* CTerminalWindow::Instance() {
  // The result of new is not stored here because the constructor sets _instance itself.
  if (!_instance) new CTerminalWindow(nullptr);
  return _instance;
}

// Null as long as no window has been built; unlike Instance, it never creates one.
CTerminalWindow* CTerminalWindow::Existing() { return _instance; }

QString CTerminalWindow::ResetMarker() {
  QStringList dashes;
  // 17 dashes joined by spaces are 33 characters a side; with the 14 characters in the middle the
  // marker is 80 wide.
  for (int i = 0; i < 17; i++) dashes.append(QStringLiteral("-"));
  const QString side = dashes.join(QLatin1Char(' '));
  return side + QLatin1String(" TARGET RESET ") + side;
}

CTerminalWindow::CTerminalWindow(QWidget* parent, Qt::WindowFlags flags)
    : CWindow(parent, QStringLiteral("TerminalWindow"), flags),
      historyPos(-1),
      resetPC(0),
      swoByteCount(0),
      qvtByteCount(0),
      storedChars(0),
      guiReady(false),
      waitingForInput(false),
      pendingReadCount(0) {
  // Has to come first: it creates the actions, the viewer and the input field that the rest of the
  // constructor uses.
  SetupUi();
  CMD_BindActions(this);
  textViewer->SetFont(GUI_GetFont(FONT_APP_MONO));
  textViewer->setContentsMargins(2, 0, 0, 0);
  updateTimer = new QTimer(this);
  updateTimer->setInterval(TERMINAL_POLL_MS);
  // Single-shot, so polling lasts only as long as OnUpdateTimerTimeout or KeepPolling starts the
  // timer again.
  updateTimer->setSingleShot(true);
  // The viewer works on this window's own store through a plain pointer, which the destructor
  // takes back.
  textViewer->store = &store;
  setFocusProxy(lineEdit);
  // Sends the field's key presses through eventFilter to OnInputFieldKeyPressed before the field
  // itself sees them.
  lineEdit->installEventFilter(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  frameLineEdit->setBackgroundRole(QPalette::Base);
  addAction(actionWinClear);
  for (QAction* a : {actionTerminalEnableSWO, actionTerminalEnableQVT, actionTerminalClearOnReset,
                     actionTerminalZeroTermInput, actionTerminalEchoInput, actionTerminalOpenSHSettingsDialog})
    addAction(a);

  Connect(actionTerminalEnableSWO, SIGNAL(triggered()), this, SLOT(OnActionEnableSWOTriggered()));
  Connect(actionTerminalEnableQVT, SIGNAL(triggered()), this, SLOT(OnActionEnableQVTTriggered()));
  Connect(actionTerminalClearOnReset, SIGNAL(triggered()), this, SLOT(OnActionClearOnResetTriggered()));
  Connect(actionTerminalZeroTermInput, SIGNAL(triggered()), this, SLOT(OnActionZeroTermInputTriggered()));
  Connect(actionTerminalEchoInput, SIGNAL(triggered()), this, SLOT(OnActionEchoInputTriggered()));
  Connect(actionTerminalOpenSHSettingsDialog, SIGNAL(triggered()), this,
          SLOT(OnActionOpenSHSettingsDialogTriggered()));
  connect(updateTimer, &QTimer::timeout, this, &CTerminalWindow::OnUpdateTimerTimeout);
  connect(this, &CTerminalWindow::TextEntered, this, &CTerminalWindow::OnTextEntered);

  SetFlag((WINDOW_FLAGS)WF_CONTENTS_MODIFIABLE, true);
  SetFlag((WINDOW_FLAGS)WF_CLEAR_ON_HIDE, false);
  SetFlag((WINDOW_FLAGS)WF_CLEAR_ON_DISCONNECT, false);
  if (!_instance) _instance = this;
  UpdateActions();
}

CTerminalWindow::~CTerminalWindow() {
  if (_instance == this) _instance = nullptr;
  VxFile::CloseLogFile(TERMINAL_LOG_SLOT);
  // The viewer is a child widget and is destroyed after this window's members, so it must not keep
  // a pointer to the store.
  textViewer->store = nullptr;
  store.Clear();
}

void CTerminalWindow::SetupUi() {
  resize(450, 212);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QStringLiteral("TerminalWindow"));
  auto action = [this](const char* name, bool checkable, const QString& text, const QString& tip,
                       const QString& statusTip) {
    QAction* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    a->setText(text);
    a->setToolTip(tip);
    if (!statusTip.isEmpty()) a->setStatusTip(statusTip);
    // The shortcut works only while the focus is in this window or one of its children.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    return a;
  };
  actionTerminalEnableSWO = action("actionTerminalEnableSWO", true, QStringLiteral("Capture S&WO"),
                                   QStringLiteral("Capture SWO Data"), QStringLiteral("Capture SWO Data"));
  // A starting value only: UpdateActions, at the end of the constructor, sets the check mark from
  // the trace source.
  actionTerminalEnableSWO->setChecked(true);
  actionTerminalEnableQVT = action("actionTerminalEnableQVT", true, QStringLiteral("Capture Q&VT"),
                                   QStringLiteral("Capture Output via QVT"), QStringLiteral("Capture Output via QVT"));
  actionTerminalClearOnReset = action("actionTerminalClearOnReset", true, QStringLiteral("Clear On &Reset"),
                                      QStringLiteral("Clear On Reset"), QString());
  actionTerminalZeroTermInput = action("actionTerminalZeroTermInput", true, QStringLiteral("&Zero-Terminate Input"),
                                       QStringLiteral("Zero-Terminate Input"), QString());
  actionTerminalEchoInput = action("actionTerminalEchoInput", true, QStringLiteral("&Echo Input"),
                                   QStringLiteral("Echo Input"), QString());
  actionTerminalOpenSHSettingsDialog =
      action("actionTerminalOpenSHSettingsDialog", false, QStringLiteral("&Semihosting Settings..."),
             QStringLiteral("Semihosting Settings..."), QString());

  const TEXT_INPUT_FORM form = CONSOLE_BuildTextInputForm(this, "horizontalLayout_2", "label");
  centralWidget_ = form.central;
  verticalLayout = form.vertical;
  textViewer = form.viewer;
  frameLineEdit = form.inputFrame;
  horizontalLayout_2 = form.inputRow;
  label = form.arrow;
  label->setAutoFillBackground(true);
  lineEdit = form.lineEdit;
}

bool CTerminalWindow::eventFilter(QObject* watched, QEvent* event) {
  // True swallows the key; false lets the line edit handle it as usual.
  if (watched == lineEdit && event->type() == QEvent::KeyPress)
    return OnInputFieldKeyPressed(static_cast<QKeyEvent*>(event));
  return CWindow::eventFilter(watched, event);
}

// ---- text -----------------------------------------------------------------------------------

void CTerminalWindow::AddText(const QString& text, const QColor& foreground, const QColor& background) {
  // The preference counts thousands of characters: 500 allows 500000. The text that crosses the
  // limit is still stored whole, and the warning at the end is logged for that call. Later calls
  // return here, so the log file gets nothing more either, until Clear sets the count to 0 or the
  // limit is raised.
  const U64 limit = (U64)(U32)APPVAR_Get(PREF_TERMINAL_DATA_LIMIT) * 1000u;
  if (storedChars > limit) return;
  GenerateAndStoreDataObjects(text, foreground, background);
  // Moves the cursor to the last line so that new output scrolls into view; max keeps the row at 0
  // when the store is empty.
  textViewer->SetCursorPos(QPoint(INT_MAX, std::max(0, store.Count() - 1)), false, false);
  textViewer->UpdateScrollBars();
  textViewer->scrollX->setValue(0);
  textViewer->scrollY->setValue(textViewer->scrollY->maximum());
  textViewer->Repaint();
  // The log file gets the text as it arrived, with its escape sequences and control characters,
  // not the form shown in the window.
  if (VxFile::GetLogFile(TERMINAL_LOG_SLOT)) VxFile::WriteLogFile(TERMINAL_LOG_SLOT, text.toUtf8().constData());
  if (storedChars > limit) LOG_GuiWarning(TERMINAL_Catalog(140));
}

void CTerminalWindow::AddErrorText(const QString& text) { AddText(text, GUI_GetColor(COLOR_LOGGING_ERROR), QColor()); }

// A part that only extends the pending line, where neither holds an escape
// sequence and the colours stay those of the line, ends as the full
// re-parse would: its characters are appended to the stored line. Keeps a
// long line that arrives in small pieces linear.
bool CTerminalWindow::AppendToPendingLine(const QString& piece, const QColor& foreground, const QColor& background) {
  // An escape sequence may be split between two pieces, so a line that holds one has to be parsed
  // again from its start.
  if (pendingLine.isEmpty() || store.lines.isEmpty() || pendingHasEscape || _HasEscape(piece)) return false;
  CFormattedTextLine* line = store.lines.last();
  const bool explicitColours = foreground.isValid() || background.isValid();
  const QColor fg = explicitColours ? foreground : colours.foreground;
  const QColor bg = explicitColours ? background : colours.background;
  // The shortcut holds only for a line with one colour range that covers all of it and matches the
  // colours the new piece would get. Otherwise GenerateAndStoreDataObjects rebuilds the line.
  if (line->ranges.size() != 1 || line->ranges[0].start != 0 || line->ranges[0].length != line->text.size() ||
      line->ranges[0].foreground != fg || line->ranges[0].background != bg)
    return false;
  const bool removeControls = APPVAR_Get(PREF_TERMINAL_NO_CONTROL_CHARS) != 0;
  QString shown;
  shown.reserve(piece.size());
  for (QChar c : piece) {
    if (c == QLatin1Char('\r')) continue;
    if (c == QLatin1Char('\t')) shown += QLatin1Char(' ');
    else if (!_IsControl(c)) shown += c;
    else if (!removeControls) shown += _OctalCode(c);
  }
  // Counts as the full path does: every character but carriage returns, before any replacement.
  // "a\tb\r" adds 3, and a control character adds 1 although its octal code shows as four.
  storedChars += (U64)(piece.size() - piece.count(QLatin1Char('\r')));
  // The raw piece is kept, not the shown form, because a later full parse starts again from
  // pendingLine.
  pendingLine += piece;
  line->text += shown;
  line->ranges[0].length = int(line->text.size());
  if (line->ranges[0].length == 0) line->ranges.clear();
  return true;
}

void CTerminalWindow::GenerateAndStoreDataObjects(const QString& text, const QColor& foreground,
                                                  const QColor& background) {
  if (!text.contains(QLatin1Char('\n')) && AppendToPendingLine(text, foreground, background)) return;
  QStringList pieces = text.split(QLatin1Char('\n'));
  if (!pendingLine.isEmpty()) {
    // The unfinished line is rebuilt together with the new text, so its stored line and its share
    // of the count are taken back first. With "ab" pending, the text "c\nd" gives the lines "abc"
    // and "d": the count drops by 2 and rises by 4, and "d" becomes the pending line.
    pieces[0].prepend(pendingLine);
    if (!store.lines.isEmpty()) delete store.lines.takeLast();
    const U64 pendingStored = (U64)(pendingLine.size() - pendingLine.count(QLatin1Char('\r')));
    // The min keeps the unsigned count from wrapping below 0.
    storedChars -= std::min(storedChars, pendingStored);
  }
  // A final line feed makes split return an empty last piece. It is dropped, as the line is
  // complete and nothing is pending.
  if (text.endsWith(QLatin1Char('\n'))) {
    pendingLine.clear();
    pieces.removeLast();
  } else {
    pendingLine = pieces.last();
  }
  pendingHasEscape = _HasEscape(pendingLine);
  const bool explicitColours = foreground.isValid() || background.isValid();
  // Colours given by the caller hold for this call only and are reset at its end. Without them the
  // colour state carries on from line to line and from call to call, as escape sequences set it.
  if (explicitColours) {
    colours.foreground = foreground;
    colours.background = background;
    colours.brightBackground = 0;
  }
  for (QString piece : pieces) {
    piece.remove(QLatin1Char('\r'));
    // Counted before the parse, so the characters of escape sequences use up the data limit too.
    storedChars += (U64)piece.size();
    FORMAT_RANGES runs;
    ANSI_ParseLine(&colours, &piece, &runs);
    auto* line = new CFormattedTextLine(piece, runs);
    // Has to follow the parse: the escape character is itself a control character, and replacing
    // it earlier would break the sequences.
    ReplaceControlCharacters(line);
    store.lines.append(line);
  }
  if (explicitColours) {
    colours.foreground = QColor();
    colours.background = QColor();
    colours.brightBackground = 0;
  }
}

void CTerminalWindow::ReplaceControlCharacters(CFormattedTextLine* line) const {
  const bool remove = APPVAR_Get(PREF_TERMINAL_NO_CONTROL_CHARS) != 0;
  int i = 0;
  while (i < line->text.size()) {
    const QChar c = line->text[i];
    // Tested before _IsControl, which would also match a tab (code 9).
    if (c == QLatin1Char('\t')) {
      line->ReplaceChar(i, QStringLiteral(" "));
      i++;
    } else if (_IsControl(c)) {
      if (remove) {
        // The index stays where it is, because the next character has moved into this place.
        line->ReplaceChar(i, QString());
      } else {
        const QString code = _OctalCode(c);
        line->ReplaceChar(i, code);
        // Steps over the inserted code, so its characters are not looked at again.
        i += int(code.size());
      }
    } else {
      i++;
    }
  }
}

QString CTerminalWindow::GetText() const { return store.GetText(); }

// Also empties the input field, but keeps the input history. Setting storedChars to 0 lets AddText
// accept output again after the limit was reached, and dropping pendingLine keeps removed text
// from coming back with the next piece.
void CTerminalWindow::Clear() {
  store.Clear();
  lineEdit->clear();
  textViewer->Reset();
  storedChars = 0;
  pendingLine.clear();
  pendingHasEscape = false;
  colours.foreground = QColor();
  colours.background = QColor();
  colours.brightBackground = 0;
}

void CTerminalWindow::ClearSelection() {
  // A selection runs from the anchor to the cursor, so putting both in one place empties it.
  textViewer->anchor = textViewer->cursor;
  textViewer->Repaint();
  textViewer->canvas->update();
}

void CTerminalWindow::CancelOperation() {
  // A pending input request goes first; the selection is left as it is until the next call.
  if (waitingForInput) CancelWaitForInput();
  else ClearSelection();
}

QPoint CTerminalWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  // A menu opened with the mouse appears at the pointer. One opened from the keyboard is placed by
  // whichever part has the focus, the text or the input field.
  if (event && event->reason() == QContextMenuEvent::Mouse) return event->pos();
  auto* self = const_cast<CTerminalWindow*>(this);
  if (textViewer->canvas->hasFocus())
    return textViewer->GetCursorRect().bottomRight() + textViewer->mapTo(self, QPoint());
  if (lineEdit->hasFocus()) return QPoint(lineEdit->cursorPosition(), 0) + frameLineEdit->mapTo(self, QPoint());
  return QPoint(0, 0);
}

QString CTerminalWindow::GetClearAllPostfix() const { return QStringLiteral("Terminal"); }

QString CTerminalWindow::GetSelectedText() const { return textViewer->GetSelectedText(); }

void CTerminalWindow::SelectAll() { textViewer->SelectAll(); }

void CTerminalWindow::SetFont(int fontId, QFont& font) {
  if (fontId == FONT_APP_MONO) textViewer->SetFont(font);
}

bool CTerminalWindow::IsEmpty() const { return !_instance || _instance->store.Count() == 0; }

bool CTerminalWindow::IsBackgrMemAccRequired() const { return APPVAR_Get(VAR_QVT_ENABLED) != 0; }

bool CTerminalWindow::IsEscapeKeyOpActive() const { return waitingForInput || textViewer->HasSelection(); }

bool CTerminalWindow::IsCapturingSWO() const { return APPVAR_Get(VAR_TRACE_SOURCE) == 3; }

bool CTerminalWindow::IsCapturingQVT() const { return APPVAR_Get(VAR_QVT_ENABLED) != 0; }

// ---- preferences, actions --------------------------------------------------------------------

void CTerminalWindow::SetPreference(int id, I64 value) {
  if (id == PREF_RESET_DIALOG_DNSA) {
    // Has no effect before OnGuiInitComplete, so a value applied while the program starts does not
    // reset the permissions.
    if (guiReady) SEMICFG_ResetPermissions();
  } else if (id == PREF_TERMINAL_CLEAR_ON_RESET) {
    UpdateActions();
  } else if (id == PREF_TERMINAL_NO_CONTROL_CHARS) {
    LOG_GuiInfo(value ? QStringLiteral("Disabled output of control characters")
                      : QStringLiteral("Enabled output of control characters"));
    UpdateActions();
  }
}

void CTerminalWindow::SetSuppressControlCharacters(bool on) {
  APP_EditPreference(PREF_TERMINAL_NO_CONTROL_CHARS, on ? 1 : 0, true, true);
  UpdateActions();
}

void CTerminalWindow::SetInputBoxFocus() { lineEdit->setFocus(); }

void CTerminalWindow::OnActionEnableSWOTriggered() {
  // The click has already flipped the check mark, which therefore gives the wanted state.
  // UpdateActions then sets the mark from the variable again, so it does not stay flipped if the
  // command changed nothing.
  CMD_Execute(CMD_PROJECT_SET_TRACE_SOURCE, {actionTerminalEnableSWO->isChecked() ? QStringLiteral("TRACE_SOURCE_SWO")
                                                                                   : QStringLiteral("TRACE_SOURCE_NONE")});
  UpdateActions();
}

void CTerminalWindow::OnActionEnableQVTTriggered() {
  CMD_Execute(CMD_PROJECT_SET_QVT, {actionTerminalEnableQVT->isChecked() ? 1 : 0});
  UpdateActions();
}

void CTerminalWindow::OnActionClearOnResetTriggered() {
  APP_EditPreference(PREF_TERMINAL_CLEAR_ON_RESET, actionTerminalClearOnReset->isChecked() ? 1 : 0, true, true);
}

void CTerminalWindow::OnActionEchoInputTriggered() {
  APP_EditPreference(PREF_TERMINAL_ECHO_INPUT, actionTerminalEchoInput->isChecked() ? 1 : 0, true, true);
}

void CTerminalWindow::OnActionZeroTermInputTriggered() {
  APP_EditPreference(PREF_TERMINAL_ZERO_TERM_INPUT, actionTerminalZeroTermInput->isChecked() ? 1 : 0, true, true);
}

void CTerminalWindow::OnActionOpenSHSettingsDialogTriggered() { CSemiHost::Instance()->ShowSettingsDialog(); }

void CTerminalWindow::OnEndOfLineMenuActionTriggered(QAction* action) {
  // The data is the index that AddEndOfLineMenu gave the entry, which is also the value of the
  // preference.
  if (action) APP_EditPreference(PREF_TERMINAL_EOL_FORMAT, action->data().toLongLong(), true, true);
}

void CTerminalWindow::OnGuiInitComplete() { guiReady = true; }

void CTerminalWindow::UpdateActions() {
  // The check marks are more than display: the polling and the handling of a reset read them
  // instead of the variables, so a changed variable takes effect there only after this has run.
  // setChecked does not emit triggered, so no command is executed from here.
  actionTerminalEnableSWO->setChecked(APPVAR_Get(VAR_TRACE_SOURCE) == 3);
  actionTerminalEnableQVT->setChecked(APPVAR_Get(VAR_QVT_ENABLED) != 0);
  actionTerminalClearOnReset->setChecked(APPVAR_Get(PREF_TERMINAL_CLEAR_ON_RESET) != 0);
  actionTerminalZeroTermInput->setChecked(APPVAR_Get(PREF_TERMINAL_ZERO_TERM_INPUT) != 0);
  actionTerminalEchoInput->setChecked(APPVAR_Get(PREF_TERMINAL_ECHO_INPUT) != 0);
  for (QAction* a : {actionTerminalEnableSWO, actionTerminalEnableQVT, actionTerminalClearOnReset,
                     actionTerminalZeroTermInput, actionTerminalEchoInput, actionTerminalOpenSHSettingsDialog}) {
    a->setEnabled(true);
    a->setVisible(true);
  }
  CWindow::UpdateActions();
}

// ---- input ----------------------------------------------------------------------------------

bool CTerminalWindow::OnInputFieldKeyPressed(QKeyEvent* event) {
  // The newest entry is at index 0, and -1 means that none is chosen. With three entries, Down
  // goes from -1 to 0, 1, 2 and back to 0; Up goes from -1 to 2, 1, 0 and back to 2.
  const int size = int(history.size());
  switch (event->key()) {
    case Qt::Key_Down:
      if (size > 0) {
        historyPos = historyPos + 1 >= size ? 0 : historyPos + 1;
        lineEdit->setText(history[historyPos]);
      }
      return false;
    case Qt::Key_Up:
      if (size > 0) {
        historyPos = historyPos - 1 < 0 ? size - 1 : historyPos - 1;
        lineEdit->setText(history[historyPos]);
      }
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const QString text = lineEdit->text();
      if (!text.isEmpty()) {
        // Removes an earlier copy first, so a repeated line is in the history once, at the front.
        // Empty lines are not kept, but they are still sent.
        history.removeAll(text);
        history.prepend(text);
        while (history.size() > TERMINAL_HISTORY_MAX) history.removeLast();
      }
      historyPos = -1;
      // Emitted for an empty line too, since a bare line end or an empty answer is valid input.
      emit TextEntered(text);
      lineEdit->clear();
      return false;
    }
    case Qt::Key_Escape:
      // Escape cancels the input request or the selection first. With neither there, it moves the
      // focus to the text, and the key goes no further.
      if (IsEscapeKeyOpActive()) {
        CancelOperation();
        return false;
      }
      textViewer->setFocus();
      return true;
    default:
      return false;
  }
}

void CTerminalWindow::SetInputColour(const QColor& colour) {
  GUI_SetBackgroundColor(lineEdit, colour);
  GUI_SetBackgroundColor(label, colour);
}

// Returns at once; the answer comes later through OnTextEntered or CancelWaitForInput. The window
// is opened or raised first, so the user can see that input is expected.
void CTerminalWindow::WaitForInput() {
  if (!IsOpen()) CMD_Execute(CMD_WINDOW_SHOW, {GetName()});
  else if (!IsVisible() && dock) dock->raise();
  waitingForInput = true;
  SetInputColour(QColor::fromRgba(_INPUT_WAIT_COLOUR));
  lineEdit->setFocus();
}

void CTerminalWindow::OnTextEntered(const QString& text) {
  // With no semihosting request waiting, the line is input for QVT.
  if (!waitingForInput) {
    SendQVT(text);
    return;
  }
  waitingForInput = false;
  CSemiHost* host = CSemiHost::Instance();
  const I32 op = host->GetCurrentOperation();
  if (op == SEMIHOST_SYS_READ) {
    // The typed line as UTF-8 into the buffer the target gave: a shorter line
    // ends with a zero byte and leaves the rest of the count unread.
    const QByteArray bytes = text.toUtf8();
    const I32 result = host->WriteInput(bytes.constData(), host->GetPendingReadBuffer(), host->GetPendingReadCount());
    // The cast through U32 passes a result of -1 as 0xFFFFFFFF, without sign extension.
    host->CompleteOperation(SEMIHOST_SYS_READ, (U64)(U32)result);
  } else if (op == SEMIHOST_SYS_READC) {
    // Only the first character is answered: "AB" gives 65. An empty line or a character above 255
    // gives 0.
    const ushort u = text.isEmpty() ? 0 : text[0].unicode();
    const I8 c = u > 255 ? 0 : (I8)(U8)u;
    host->CompleteOperation(SEMIHOST_SYS_READC, (U64)(I64)c);
  }
  SetInputColour(GUI_GetBaseColor());
}

void CTerminalWindow::CancelWaitForInput() {
  // Callers need not know whether a request is open: without one, nothing is completed and nothing
  // is printed.
  if (!waitingForInput) return;
  waitingForInput = false;
  CSemiHost* host = CSemiHost::Instance();
  const I32 op = host->GetCurrentOperation();
  if (op == SEMIHOST_SYS_READ || op == SEMIHOST_SYS_READC) {
    CConsoleWindow::Print(QStringLiteral("Semihosting input request canceled"), CONSOLE_CLASS_STANDARD);
    // The operation has to be completed even when canceled, with 0 for a read and all bits set for
    // a single character.
    host->CompleteOperation((U32)op, op == SEMIHOST_SYS_READ ? 0 : ~0ull);
  }
  SetInputColour(GUI_GetBaseColor());
}

void CTerminalWindow::SendQVT(const QString& text) {
  QByteArray bytes = text.toLatin1();  // characters without a Latin-1 code become "?"
  // With format 0 and zero termination on, "go" becomes 'g', 'o', CR, LF, 0, which is 5 bytes. A
  // value other than 0 to 2 adds no line end.
  switch (APPVAR_Get(PREF_TERMINAL_EOL_FORMAT)) {
    case 0: bytes += "\r\n"; break;
    case 1: bytes += '\n'; break;
    case 2: bytes += '\r'; break;
    default: break;
  }
  // Comes after the line end, so the zero byte is the last one sent and is counted in the size.
  if (APPVAR_Get(PREF_TERMINAL_ZERO_TERM_INPUT)) bytes += '\0';
  PostJob(JT_WRITE_QVT, 0, (U64)bytes.size(), 0, (U32)bytes.size(), bytes);
}

void CTerminalWindow::OnDeviceWriteQVTDone(U32, U32 size, U8* data, U8*) {
  // The echo waits until the write is done. It stops at the first zero byte, so the terminator is
  // not shown.
  if (APPVAR_Get(PREF_TERMINAL_ECHO_INPUT) && size > 0) AddText(QString::fromLatin1(_UpToZero(data, size)));
}

void CTerminalWindow::OnDeviceWriteQVTFailed(U32, U32 size, U32 written, U8* data) {
  // Only the part that was written is echoed, and the line feed closes it because its own line end
  // may be missing. With size 10 and written 4, four bytes are shown and 6 are reported as
  // trailing.
  if (APPVAR_Get(PREF_TERMINAL_ECHO_INPUT) && written > 0) {
    AddText(QString::fromLatin1(_UpToZero(data, std::min(written, size))));
    AddText(QStringLiteral("\n"));
  }
  const U32 left = size > written ? size - written : 0;
  LOG_GuiError(QString::number(left) + QLatin1String(" trailing bytes of ") +
               STR_QuoteString(QString::fromLatin1(_UpToZero(data, size)).simplified()) +
               QLatin1String(" could not be written to target's QVT buffer"));
}

// ---- reset marker, log file, export, menu -------------------------------------------------

void CTerminalWindow::PrintResetMarker() { AddText(QLatin1Char('\n') + ResetMarker() + QLatin1Char('\n')); }

void CTerminalWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  // Kept for _StaleAfterReset, which compares it with the PC of a halted target.
  resetPC = (U32)pc;
  if (actionTerminalClearOnReset->isChecked()) Clear();
  else if (mode == RM_RESET_HALT) PrintResetMarker();
  UpdateSWOCapture();
  CWindow::OnDeviceHaltDone(pc, (HALT_REASONS)mode);
}

void CTerminalWindow::OnRunToSymbolDone(U64 address) {
  // The symbol's address takes the place of the reset PC, so with Clear On Reset checked, output
  // read while halted there is dropped as well.
  resetPC = (U32)address;
  if (actionTerminalClearOnReset->isChecked()) {
    Clear();
    return;
  }
  PrintResetMarker();
}

void CTerminalWindow::SetLogFile(const QString& path) {
  // An empty path ends the logging; any other path opens that file in the terminal's log slot.
  if (!path.isEmpty()) {
    LOG_GuiInfo(TERMINAL_Catalog(186, path.toUtf8().constData()));
    VxFile::OpenLogFile(TERMINAL_LOG_SLOT, path.toUtf8().constData());
    return;
  }
  LOG_GuiInfo(QStringLiteral("Logging disabled"));
  VxFile::CloseLogFile(TERMINAL_LOG_SLOT);
}

// Writes the lines as shown, after control characters were replaced, numbered from 1. An
// unfinished last line is included, as it is in the store too.
bool CTerminalWindow::Export(QString path, QString&) {
  QStringList lines{QStringLiteral("LineNo,Text")};
  int n = 0;
  for (const CFormattedTextLine* line : store.lines)
    lines.append(QString::number(++n) + QLatin1Char(',') + STR_QuoteCsvField(line->text));
  return VxFile::WriteText(path, lines.join(QLatin1Char('\n')), nullptr, true) >= 0;
}

void CTerminalWindow::AddEndOfLineMenu(QMenu* menu) {
  QMenu* eol = menu->addMenu(QStringLiteral("End Of &Line Input"));
  const QStringList names = SYSVAR_GetEnumNames(SYSVAR_GetByIndex(PREF_TERMINAL_EOL_FORMAT));
  const I64 current = APPVAR_Get(PREF_TERMINAL_EOL_FORMAT);
  for (int i = 0; i < names.size(); i++) {
    QAction* a = eol->addAction(names[i]);
    a->setCheckable(true);
    // The position in the list of names is used as the value, so the order of the names has to
    // match the cases in SendQVT.
    a->setData(i);
    a->setChecked(i == current);
  }
  connect(eol, &QMenu::triggered, this, &CTerminalWindow::OnEndOfLineMenuActionTriggered);
}

void CTerminalWindow::OnContextMenuRequested(QPoint position) {
  // The position is in window coordinates. Outside the text area, for instance over the input
  // field, no menu is opened here.
  const QPoint inCanvas = textViewer->canvas->mapFrom(this, position);
  if (!textViewer->canvas->rect().contains(inCanvas)) return;
  // Brings the check marks up to date before the menu shows them.
  UpdateActions();
  QMenu* menu = new QMenu(this);
  if (QAction* a = CMD_GetAction(CMD_FindByName(QStringLiteral("Edit.Copy")))) menu->addAction(a);
  if (QAction* a = CMD_GetAction(CMD_FindByName(QStringLiteral("Edit.SelectAll")))) menu->addAction(a);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionWinClear);
  menu->addAction(actionTerminalClearOnReset);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionTerminalEnableQVT);
  menu->addAction(actionTerminalEnableSWO);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionTerminalZeroTermInput);
  menu->addAction(actionTerminalEchoInput);
  AddEndOfLineMenu(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionTerminalOpenSHSettingsDialog);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionWinExport);
  CPopupMenu::Exec(menu, mapToGlobal(position));
  // Deletes the menu and its line-end submenu. The window's own actions survive, because addAction
  // does not make the menu their owner.
  delete menu;
}

void CTerminalWindow::ConfigSemihosting(const QString& settings) {
  SEMICFG_Parse(settings);
  SEMICFG_Validate();
  // Comes last, so that semihosting starts again with the parsed and validated settings.
  RestartSemihosting();
}
