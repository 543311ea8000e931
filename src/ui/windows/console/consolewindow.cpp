// consolewindow.cpp: the console window: its form, the text it is handed,
// the typed lines and their history, the command echo, the log file and
// the export.
#include "ui/windows/console/consolewindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QMutexLocker>
#include <QPixmap>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include "commands/automation.h"
#include "commands/cmdparse.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/cutil.h"
#include "foundation/text/str.h"
#include "project/sysvar.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/windows/console/textinputform.h"

namespace {

// Every log file call in this class passes this slot number, so opening, writing and closing reach
// the same file.
enum { _LOG_SLOT = 1 };

// The window behind Instance; set last in the constructor, cleared first in
// the destructor, and read by Print under the same lock.
QMutex _instanceLock;
CConsoleWindow* _instance = nullptr;

// The constructor reads the history under this path and key and the destructor writes it back, so
// a change here also loses what was saved under the old place.
const CFG_GROUP_PATH _historyGroups = {QStringLiteral("AppData"), QStringLiteral("ConsoleWindow")};
const QString _historyKey = QStringLiteral("CommandHistory");

QColor _ClassColor(int messageClass) {
  // The cast to unsigned covers both ends of the range in one test: CONSOLE_CLASS_STANDARD, -1,
  // becomes 4294967295, fails the comparison and gets black.
  if ((U32)messageClass < COLOR_COUNT) return GUI_GetColor(messageClass);
  return QColor(Qt::black);
}

// Compares with the thread the object lives in, so it holds for whichever thread owns the window.
bool _OnGuiThread(const QObject* o) { return QThread::currentThread() == o->thread(); }

}  // namespace

// ---- the line store --------------------------------------------------------------------------

void CConsoleLineStore::Append(const QString& line, int messageClass, QRgb colour, I64 stampUs) {
  // The start must be taken before the text is appended. With 5 bytes stored, a new line "abc"
  // gets start 5 and the buffer grows to 8. No separator is stored, so the starts are the only
  // line boundaries.
  records.push_back(LINE{text.size(), stampUs, colour, messageClass});
  text += line.toUtf8();
}

// Removes the records and their bytes together. With starts 0, 5 and 9, dropping one line leaves 5
// and 9, cuts 5 bytes and moves the starts to 0 and 4. The first record therefore starts at 0
// again, and line numbers shift down by n. Zero or a negative n does nothing.
void CConsoleLineStore::DropFirst(int n) {
  if (n <= 0) return;
  // Dropping every line has to end here, because the code below reads the first surviving record.
  if (n >= Count()) {
    Clear();
    return;
  }
  records.erase(records.begin(), records.begin() + n);
  const qsizetype cut = records.front().start;
  text.remove(0, cut);
  for (LINE& r : records) r.start -= cut;
}

void CConsoleLineStore::Clear() {
  records.clear();
  // clear() alone may keep the capacity, so the memory of a long log is given back explicitly here
  // and by squeeze().
  records.shrink_to_fit();
  text.clear();
  text.squeeze();
}

// A line ends where the next one starts, and the last one ends with the buffer. Starts count UTF-8
// bytes, not characters, so the slice is decoded only after it is cut out. An index out of range
// gives an empty string.
QString CConsoleLineStore::Text(int n) const {
  if (n < 0 || n >= Count()) return QString();
  const qsizetype start = records[n].start;
  const qsizetype end = n + 1 < Count() ? records[n + 1].start : text.size();
  return QString::fromUtf8(text.constData() + start, end - start);
}

// An index out of range gives the standard class here and the stamp 0 in StampUs, so callers need
// no check of their own.
int CConsoleLineStore::Class(int n) const { return n >= 0 && n < Count() ? records[n].cls : CONSOLE_CLASS_STANDARD; }

I64 CConsoleLineStore::StampUs(int n) const { return n >= 0 && n < Count() ? records[n].stampUs : 0; }

QString CConsoleLineStore::Prefix(int n) const {
  return QString::fromLatin1(CUTIL_FormatTime((U64)StampUs(n), false, false, true));
}

// Either output pointer may be null. For an index out of range both outputs keep what they held,
// so the caller can't rely on them being emptied.
void CConsoleLineStore::GetLine(int n, QString* out, FORMAT_RANGES* ranges) const {
  if (n < 0 || n >= Count()) return;
  const QString line = Text(n);
  const QString prefix = prefixMode == 1 ? Prefix(n) + QLatin1Char(' ') : QString();
  if (out) *out = prefix + line;
  // The range begins behind the stamp, so the class colour covers the line's own text only.
  // Positions count QString characters: with a 13 character prefix and the line "abc" the range
  // starts at 13 and has length 3. The invalid second colour leaves the background unset.
  if (ranges)
    *ranges = {{int(prefix.size()), int(line.size()), QColor::fromRgba(records[n].colour), QColor()}};
}

// Gives the bare lines without stamps, whatever the prefix mode, and ends each one, the last
// included, with a line feed.
QString CConsoleLineStore::GetText() const {
  QString out;
  for (int i = 0; i < Count(); i++) out += Text(i) + QLatin1Char('\n');
  return out;
}

I64 (*CConsoleWindow::ClockHook)() = nullptr;

// Existing has released the lock by the time the constructor runs, which matters because the
// constructor takes the same non-recursive lock to register the window. The new window has no
// parent and stays registered until it is destroyed.
CConsoleWindow* CConsoleWindow::Instance() {
  if (CConsoleWindow* w = Existing()) return w;
  return new CConsoleWindow(nullptr);
}

CConsoleWindow* CConsoleWindow::Existing() {
  QMutexLocker lock(&_instanceLock);
  return _instance;
}

void CConsoleWindow::Print(const QString& text, int messageClass) {
  QMutexLocker lock(&_instanceLock);
  CConsoleWindow* w = _instance;
  if (!w) return;
  if (_OnGuiThread(w)) {
    // The GUI thread alone destroys the window: it cannot go away below.
    lock.unlock();
    // The lock is released by now because adding text emits PrintedToConsole: a receiver that
    // printed in turn would otherwise wait for a lock its own thread holds.
    w->AddTextInternal(text, messageClass);
    w->ScrollToBottomLeft();
    w->update();
    return;
  }
  // Posted while the lock keeps the window alive; Qt drops what is still
  // queued when the window goes. One scroll stands for a burst of texts.
  // Both go by slot name: Qt makes, hands over and frees the queued calls
  // itself. A posted lambda would be an object of ours made on the worker
  // and read on the GUI thread, ordered only by Qt's queue lock, which the
  // thread sanitizer build cannot see.
  QMetaObject::invokeMethod(w, "AddTextInternal", Qt::QueuedConnection, Q_ARG(QString, text),
                            Q_ARG(int, messageClass));
  if (!w->scrollPosted.exchange(true)) QMetaObject::invokeMethod(w, "ScrollAfterPrints", Qt::QueuedConnection);
}

void CConsoleWindow::ScrollAfterPrints() {
  // Cleared before the scroll, so a Print that comes while the view is being moved posts a scroll
  // of its own instead of finding the flag still set.
  scrollPosted.store(false);
  ScrollToBottomLeft();
  update();
}

// Builds for example "Cmd // returns 0x2, data is 0x1234". A command without a return value is
// echoed as the bare invocation, and its data is then left out too.
QString CConsoleWindow::FormatCommandEcho(const QString& invocation, bool returnsValue, I64 result,
                                          const QByteArray& data) {
  QString text = invocation;
  if (!returnsValue) return text;
  text += QLatin1String(" // returns ");
  // -1 is written in decimal instead of as sixteen F digits, and ends the line: data is not shown
  // with it.
  if (result == -1) return text + QLatin1String("-1");
  // Only the digits are put in upper case; the "0x" is added afterwards and stays lower case.
  auto hex = [](U64 v) { return QLatin1String("0x") + QString::number(v, 16).toUpper(); };
  text += hex((U64)result);
  if (data.isEmpty()) return text;
  text += QLatin1String(", data is ");
  if (data.size() <= 8) {
    // Up to 8 bytes are shown as one little-endian number. The loop runs from the last byte to the
    // first, so the bytes 34 12 (hex) give 0x1234.
    U64 v = 0;
    for (int i = int(data.size()) - 1; i >= 0; i--) v = (v << 8) | (U8)data[i];
    return text + hex(v);
  }
  // Longer data is listed byte by byte in memory order, at most 16 of them and without padding: 05
  // appears as 0x5.
  QStringList bytes;
  for (int i = 0; i < data.size() && i < 16; i++) bytes.append(hex((U8)data[i]));
  text += bytes.join(QLatin1String(", "));
  // Zero or negative for 9 to 16 bytes, which then get no note; 17 bytes give the singular form
  // and 20 bytes "4 further bytes".
  const qsizetype rest = data.size() - 16;
  if (rest == 1) text += QLatin1String(" (1 further byte not displayed)");
  else if (rest > 1) text += QStringLiteral(" (%1 further bytes not displayed)").arg(rest);
  return text;
}

// This and PrintCommandError go through Print, so they work from any thread and do nothing while
// no window exists.
void CConsoleWindow::PrintCommandEcho(const QString& invocation, bool returnsValue, I64 result,
                                      const QByteArray& data) {
  Print(FormatCommandEcho(invocation, returnsValue, result, data), CONSOLE_CLASS_INFO);
}

void CConsoleWindow::PrintCommandError(const QString& line, const QString& error) {
  Print(CMD_FormatConsoleError(line, error), CONSOLE_CLASS_ERROR);
}

QString CConsoleWindow::ClassName(int messageClass) {
  switch (messageClass) {
    case CONSOLE_CLASS_INFO: return QStringLiteral("Info");
    case CONSOLE_CLASS_WARNING: return QStringLiteral("Warning");
    case CONSOLE_CLASS_ERROR: return QStringLiteral("Error");
    case CONSOLE_CLASS_SCRIPT: return QStringLiteral("Script");
    case CONSOLE_CLASS_VEXO: return QStringLiteral("Vexo");
    case CONSOLE_CLASS_PROCESS: return QStringLiteral("Process");
    case CONSOLE_CLASS_PROCESS_ERROR: return QStringLiteral("Process/Error");
    // Takes in CONSOLE_CLASS_STANDARD as well as any number that is not a known class.
    default: return QStringLiteral("Standard");
  }
}

CConsoleWindow::CConsoleWindow(QWidget* parent, Qt::WindowFlags flags)
    : CWindow(parent, QStringLiteral("ConsoleWindow"), flags), historyPos(-1), scrollPosted(false) {
  // Has to come first: the lines below use the widgets and actions it creates.
  SetupUi();
  CMD_BindActions(this);
  setFocusProxy(lineEdit);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The viewer only points to the store, which is a member of this window; the destructor has to
  // undo the link.
  textViewer->store = &store;
  textViewer->SetFont(GUI_GetFont(FONT_APP_MONO));
  frameLineEdit->setBackgroundRole(QPalette::Base);
  addAction(actionWinClear);
  addAction(actionConsoleHelp);
  addAction(actionConsoleShowTimestamps);
  Connect(actionConsoleHelp, SIGNAL(triggered()), this, SLOT(OnActionHelpTriggered()));
  Connect(actionConsoleShowTimestamps, SIGNAL(triggered()), this, SLOT(OnActionShowTimestampsTriggered()));
  // Key presses of the input line reach eventFilter before the line edit handles them, which is
  // how history and Enter work.
  lineEdit->installEventFilter(this);

  CAutomationTask* task = CAutomationTask::Instance();
  // Lines received by the automation task run like typed ones, and the text added to the console
  // is sent back through the same task.
  connect(task, &CAutomationTask::CommandReceivedOnSocket, this, &CConsoleWindow::ExecuteCommand);
  connect(this, &CConsoleWindow::PrintedToConsole, task, &CAutomationTask::SendToSocket);

  SetFlag((WINDOW_FLAGS)WF_CONTENTS_MODIFIABLE, true);
  SetFlag((WINDOW_FLAGS)WF_CLEAR_ON_HIDE, false);
  SetFlag((WINDOW_FLAGS)WF_CLEAR_ON_DISCONNECT, false);
  // The window listens to itself too, so its own actions are echoed like those of other windows.
  AddCommandListener(this);

  // Entries are saved newest first and joined with "#". Splitting an empty value yields one empty
  // entry, which the test below skips.
  const QString saved = CFG_GetValue(_historyGroups, _historyKey, QString()).toString();
  for (const QString& entry : saved.split(QLatin1Char('#')))
    if (!entry.isEmpty()) history.append(entry);

  // NowUs reads this timer, so without the start the stamps would have no base.
  clock.start();
  QMutexLocker lock(&_instanceLock);
  _instance = this;
}

CConsoleWindow::~CConsoleWindow() {
  {
    QMutexLocker lock(&_instanceLock);
    // The constructor is public, and a later window takes over the pointer. An older one that is
    // destroyed must not clear the entry of its successor.
    if (_instance == this) _instance = nullptr;
  }
  CFG_SetValue(_historyGroups, _historyKey, history.join(QLatin1Char('#')));
  VxFile::CloseLogFile(_LOG_SLOT);
  // The viewer is a child widget and is deleted by the QWidget base destructor, after the members
  // of this class are gone. Without this line it would still point to a destroyed store in
  // between.
  textViewer->store = nullptr;
  store.Clear();
}

void CConsoleWindow::SetupUi() {
  resize(868, 494);
  setFocusPolicy(Qt::StrongFocus);
  setWindowTitle(QStringLiteral("ConsoleWindow"));
  const TEXT_INPUT_FORM form = CONSOLE_BuildTextInputForm(this, "horizontalLayout", "labelArrow");
  centralWidget_ = form.central;
  verticalLayout = form.vertical;
  textViewer = form.viewer;
  frameLineEdit = form.inputFrame;
  horizontalLayout = form.inputRow;
  labelArrow = form.arrow;
  lineEdit = form.lineEdit;

  actionConsoleHelp = new QAction(this);
  actionConsoleHelp->setObjectName(QStringLiteral("actionConsoleHelp"));
  actionConsoleHelp->setIcon(GUI_GetIcon(QStringLiteral("quill-help.png")));
  actionConsoleHelp->setText(QStringLiteral("&List Commands"));
  actionConsoleHelp->setToolTip(QStringLiteral("List Commands"));
  actionConsoleHelp->setStatusTip(QStringLiteral("Display Command List"));
  // Two key strokes in a row: Alt+C, then Alt with the sharp s key.
  actionConsoleHelp->setShortcut(QKeySequence(QStringLiteral("Alt+C, Alt+\u00DF")));
  actionConsoleShowTimestamps = new QAction(this);
  actionConsoleShowTimestamps->setObjectName(QStringLiteral("actionConsoleShowTimestamps"));
  actionConsoleShowTimestamps->setCheckable(true);
  actionConsoleShowTimestamps->setText(QStringLiteral("Ti&mestamps"));
  actionConsoleShowTimestamps->setToolTip(QStringLiteral("Show Timestamps"));
  actionConsoleShowTimestamps->setStatusTip(QStringLiteral("Show Timestamps"));
}

// The timer counts nanoseconds and stamps are microseconds: 2500000 ns become 2500.
I64 CConsoleWindow::NowUs() const { return ClockHook ? ClockHook() : clock.nsecsElapsed() / 1000; }

bool CConsoleWindow::IsEmpty() const { return store.Count() == 0; }

bool CConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
  // The handler's result decides whether the key goes further: false lets the line edit process it
  // as well, true consumes it.
  if (watched == lineEdit && event->type() == QEvent::KeyPress)
    return OnInputFieldKeyPressed(static_cast<QKeyEvent*>(event));
  return CWindow::eventFilter(watched, event);
}

// ---- text -----------------------------------------------------------------------------------

void CConsoleWindow::WriteLogLine(const QString& line) {
  // Without an open log file the line is skipped before any conversion is done.
  if (!VxFile::GetLogFile(_LOG_SLOT)) return;
  VxFile::WriteLogFile(_LOG_SLOT, (line + QLatin1Char('\n')).toUtf8().constData());
}

// Runs on the GUI thread, called directly or from the event queue. One call can add several lines:
// "a\nb" becomes two records with the same stamp, class and colour, and "a\n" adds an empty second
// line. The colour is fixed now, so lines already stored keep theirs.
void CConsoleWindow::AddTextInternal(QString text, int messageClass) {
  if (text.isEmpty()) return;
  const I64 us = NowUs();
  const QColor colour = _ClassColor(messageClass);
  for (const QString& part : text.split(QLatin1Char('\n'))) {
    // Only the text on screen is stripped; the log file gets the part as it came.
    QString shown = STR_StripNonPrintable(part);
    shown.squeeze();
    store.Append(shown, messageClass, colour.rgba(), us);
    WriteLogLine(part);
  }
  DropOldestLines();
  // Sent once for the whole text, not per line, and with the text as it was handed in.
  if (announceText) emit PrintedToConsole(text + QLatin1Char('\n'));
}

// The flag is down only during the direct call below, so the text is stored, and logged if a log
// is open, but not announced. It has to run on the GUI thread, as nothing guards the flag.
void CConsoleWindow::AddRestoredText(const QString& text, int messageClass) {
  announceText = false;
  AddTextInternal(text, messageClass);
  announceText = true;
  ScrollToBottomLeft();
  update();
}

// The console shows the newest lines only (the log file keeps them all):
// a client that floods the automation socket, or a chatty script, would
// otherwise grow the program without bound. The cursor and the selection
// stay on their lines.
void CConsoleWindow::DropOldestLines() {
  if (store.Count() <= CONSOLE_MAX_LINES) return;
  // Drops more than the excess, so that the buffer is not shifted again for each new line: at
  // 10001 lines n is 1001 and 9000 stay. A single text that brings the count to 25000 gives n =
  // 16000, which also leaves 9000.
  const int n = store.Count() - CONSOLE_MAX_LINES + CONSOLE_DROP_LINES;
  store.DropFirst(n);
  for (QPoint* p : {&textViewer->cursor, &textViewer->anchor}) {
    if (p->y() >= n) p->ry() -= n;
    else *p = QPoint(0, 0);
  }
}

// Escape counts as taken while text is selected; CancelOperation then drops the selection.
bool CConsoleWindow::IsEscapeKeyOpActive() const { return textViewer->HasSelection(); }

void CConsoleWindow::Update() {
  textViewer->Repaint();
  textViewer->canvas->update();
}

void CConsoleWindow::Clear() {
  // The store goes first, so that the viewer resets itself and its scroll bars against zero lines.
  store.Clear();
  textViewer->Reset();
  textViewer->UpdateScrollBars();
  UpdateActions();
}

void CConsoleWindow::CancelOperation() { UnselectAll(); }

void CConsoleWindow::UnselectAll() {
  // The selection spans anchor to cursor, so making them equal empties it without moving the
  // cursor.
  textViewer->anchor = textViewer->cursor;
  textViewer->Repaint();
}

void CConsoleWindow::SetFont(int fontId, QFont& font) {
  if (fontId == FONT_APP_MONO) textViewer->SetFont(font);
}

// Nothing to do: each line carries the colour it was added with, and a changed colour applies to
// lines added later.
void CConsoleWindow::SetColor(int, QColor&) {}

void CConsoleWindow::SelectAll() { textViewer->SelectAll(); }

void CConsoleWindow::ScrollToBottomLeft() {
  // The scroll bar ranges must be refreshed first, or maximum() would still be the value from
  // before the newest lines.
  textViewer->UpdateScrollBars();
  textViewer->scrollX->setValue(0);
  textViewer->scrollY->setValue(textViewer->scrollY->maximum());
}

// A mouse click gives its own position. For the keyboard the menu goes to the text cursor of
// whichever part has the focus, converted to window coordinates. Without an event or a focused
// part the result is the top left corner.
QPoint CConsoleWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  if (!event) return QPoint();
  if (event->reason() == QContextMenuEvent::Mouse) return event->pos();
  if (textViewer->canvas->hasFocus())
    return textViewer->GetCursorRect().bottomRight() + textViewer->mapTo(const_cast<CConsoleWindow*>(this), QPoint());
  if (lineEdit->hasFocus())
    return QPoint(lineEdit->fontMetrics().horizontalAdvance(lineEdit->text().left(lineEdit->cursorPosition())), 0) +
           frameLineEdit->mapTo(const_cast<CConsoleWindow*>(this), QPoint());
  return QPoint(0, 0);
}

QString CConsoleWindow::GetText() const { return store.GetText(); }

QString CConsoleWindow::GetClearAllPostfix() const { return QStringLiteral("Console"); }

QString CConsoleWindow::GetSelectedText() const { return textViewer->GetSelectedText(); }

// An empty path closes the log; any other path opens it in the console's slot.
void CConsoleWindow::SetLogFile(QString path) {
  if (path.isEmpty()) VxFile::CloseLogFile(_LOG_SLOT);
  else VxFile::OpenLogFile(_LOG_SLOT, path.toUtf8().constData());
}

// ---- lines ----------------------------------------------------------------------------------

int CConsoleWindow::ExecuteCommand(QString line) { return CMD_RunConsoleLine(line); }

void CConsoleWindow::OnCommandEntered(QString line) {
  historyPos = -1;
  // An entry typed before moves to the front instead of appearing twice. The loop then cuts the
  // list to 10, so that the new line makes it at most 11.
  history.removeAll(line);
  while (history.size() >= CONSOLE_HISTORY_MAX) history.removeLast();
  history.prepend(line);
  lineEdit->clear();
  if (line.isEmpty()) {
    Print(QString(), CONSOLE_CLASS_STANDARD);
    return;
  }
  ExecuteCommand(line);
}

// Position 0 is the newest entry and -1 means not browsing. With three entries, Up from -1 gives
// 0, 1, 2 and then 0 again; Down from -1 gives 2, 1, 0 and then 2. Both therefore wrap around, and
// an empty history leaves the input line as it is.
bool CConsoleWindow::OnInputFieldKeyPressed(QKeyEvent* event) {
  const int size = int(history.size());
  switch (event->key()) {
    case Qt::Key_Up:
      if (size > 0) {
        historyPos = (historyPos < 0 || historyPos >= size - 1) ? 0 : historyPos + 1;
        lineEdit->setText(history[historyPos]);
      }
      return false;
    case Qt::Key_Down:
      if (size > 0) {
        historyPos = (historyPos <= 0 || historyPos > size) ? size - 1 : historyPos - 1;
        if (historyPos >= size) historyPos = size - 1;
        lineEdit->setText(history[historyPos]);
      }
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnCommandEntered(lineEdit->text());
      return false;
    case Qt::Key_Escape:
      // Moves the focus to the text view and consumes the key, so the line edit doesn't see it.
      textViewer->setFocus();
      return true;
    default:
      return false;
  }
}

// ---- echo -----------------------------------------------------------------------------------

void CConsoleWindow::AddCommandListener(CWindow* window) {
  // A second connection of the same window would echo each of its commands twice, hence the check
  // for one already listed.
  if (!window || listeners.contains(window)) return;
  listeners.append(window);
  connect(window, &CWindow::ActionTriggered, this, &CConsoleWindow::OnCommandTriggered);
  connect(window, &CWindow::ActionPerformed, this, &CConsoleWindow::OnCommandPerformed);
}

void CConsoleWindow::RemoveCommandListener(CWindow* window) {
  // Null or a window that was never added removes nothing, and the method ends before the
  // disconnects.
  if (!listeners.removeAll(window)) return;
  disconnect(window, &CWindow::ActionTriggered, this, &CConsoleWindow::OnCommandTriggered);
  disconnect(window, &CWindow::ActionPerformed, this, &CConsoleWindow::OnCommandPerformed);
}

void CConsoleWindow::OnCommandTriggered(QAction* action) { CommandTriggered(CMD_GetActionId(action)); }

void CConsoleWindow::OnCommandPerformed(QAction* action) { CommandPerformed(CMD_GetActionId(action)); }

void CConsoleWindow::CommandTriggered(I32 id) {
  // A negative id stands for no command and is ignored, here and in CommandPerformed.
  if (id < 0) return;
  // Any user or automation command ends a script's pause; the sleep's own
  // trigger does not end itself.
  if (id != CMD_UTIL_SLEEP && !CMD_IsCalledFromScript()) CMD_Abort(CMD_UTIL_SLEEP);
  // Resets the result, so that one left by an earlier run is not taken for this one's.
  CMD_SetResult(id, 0);
  const CMD_INFO& info = CMD_FindInfo(id);
  // These commands are echoed by CommandPerformed, where their result and data can be shown. The
  // others are echoed here, so their line comes before the output they print.
  if (info.EchoWhenDone) return;
  const QString invocation = CMD_FormatInvocation(info);
  if (invocation.isEmpty()) CMD_ClearInvocation(id);
  else if (info.IsPublic) PrintCommandEcho(invocation, info.EchoReturnValue, CMD_GetResult(id), QByteArray());
}

void CConsoleWindow::CommandPerformed(I32 id) {
  // The arguments go once echoed; the error text stays for the caller that
  // triggered the command (menus, scripts, the main window) to read.
  if (id < 0) return;
  // An aborted command gets neither an echo nor an error line, but its arguments must still go, or
  // they would remain for its next run.
  if (CMD_IsAborted(id)) {
    CMD_ClearArgs(id);
    return;
  }
  const CMD_INFO& info = CMD_FindInfo(id);
  // Formatted before any arguments are cleared, since both the echo and the error line below use
  // it.
  const QString invocation = CMD_FormatInvocation(info);
  if (invocation.isEmpty()) {
    CMD_ClearArgs(id);
    return;
  }
  if (info.EchoWhenDone && info.IsPublic)
    PrintCommandEcho(invocation, info.EchoReturnValue, CMD_GetResult(id), CMD_GetResultData(id));
  const QString error = CMD_GetError(id);
  // Errors are printed for commands that are not public too, and for those already echoed when
  // triggered. After an error the arguments are cleared whatever ClearArgsAfterEcho says.
  if (!error.isEmpty()) {
    PrintCommandError(invocation, error);
    CMD_ClearArgs(id);
  } else if (info.ClearArgsAfterEcho) {
    CMD_ClearArgs(id);
  }
}

void CConsoleWindow::PrintCommandHelp() {
  for (const QString& line : CMD_GetHelpLines()) Print(line, CONSOLE_CLASS_INFO);
}

void CConsoleWindow::PrintCommandDisabled(QString line) {
  Print(CMD_GetPrototypeName(line) + QLatin1String(": Command disabled"), CONSOLE_CLASS_INFO);
}

void CConsoleWindow::OnActionHelpTriggered() { CMD_Trigger(CMD_HELP_COMMANDS); }

void CConsoleWindow::OnActionShowTimestampsTriggered() {
  const bool on = actionConsoleShowTimestamps->isChecked();
  store.prefixMode = on ? 1 : 0;
  textViewer->Repaint();
  // The preference has to be stored as well: UpdateActions sets the check mark and the prefix mode
  // from it and would otherwise undo the switch at its next call.
  APP_EditPreference(PREF_SHOW_TIMESTAMPS_CONSOLE, on ? 1 : 0, true, true);
}

void CConsoleWindow::UpdateActions() {
  const bool on = APPVAR_Get(PREF_SHOW_TIMESTAMPS_CONSOLE) != 0;
  // setChecked does not emit triggered, so this doesn't run OnActionShowTimestampsTriggered and
  // write the preference again.
  actionConsoleShowTimestamps->setChecked(on);
  store.prefixMode = on ? 1 : 0;
  CWindow::UpdateActions();
}

// ---- view -----------------------------------------------------------------------------------

void CConsoleWindow::OnVisibilityChanged(bool visible) {
  if (visible) {
    // Repaints the text before scrolling, so a window that comes into view shows its newest lines.
    Update();
    ScrollToBottom();
  }
  CWindow::OnVisibilityChanged(visible);
}

void CConsoleWindow::OnContextMenuRequested(QPoint point) {
  // The point is in window coordinates. The menu opens over the text canvas only; a request
  // elsewhere, such as on the input line, is ignored.
  const QPoint inViewer = textViewer->canvas->mapFrom(this, point);
  if (!textViewer->canvas->rect().contains(inViewer)) return;
  // Brings the check mark of the timestamp entry up to date before the menu shows it.
  UpdateActions();
  QMenu* menu = new QMenu(this);
  if (QAction* a = CMD_GetAction(CMD_FindByName(QStringLiteral("Edit.Copy")))) menu->addAction(a);
  if (QAction* a = CMD_GetAction(CMD_FindByName(QStringLiteral("Edit.SelectAll")))) menu->addAction(a);
  menu->addSeparator();
  menu->addAction(actionWinClear);
  menu->addSeparator();
  menu->addAction(actionConsoleHelp);
  menu->addSeparator();
  menu->addAction(actionConsoleShowTimestamps);
  menu->addSeparator();
  menu->addAction(actionWinExport);
  CPopupMenu::Exec(menu, mapToGlobal(point));
  // A QMenu does not own actions added with addAction(QAction*), so the window's actions survive
  // the delete.
  delete menu;
}

// Writes one row per line still held, so an empty console gives just the header. Numbering starts
// at 1 with the oldest line kept, not with the first ever printed. The text column never includes
// the stamp, whatever the prefix mode, as the stamp has its own column.
bool CConsoleWindow::Export(QString path, QString&) {
  QStringList lines{QStringLiteral("LineNo,Class,RawTimeStamp,TimeStamp,Text")};
  int n = 0;
  for (int i = 0; i < store.Count(); i++) {
    const U32 raw = (U32)(U64)store.StampUs(i);
    lines.append(QString::number(++n) + QLatin1Char(',') + STR_QuoteCsvField(ClassName((int)(U32)store.Class(i))) +
                 QLatin1Char(',') + QString::number(raw) + QLatin1Char(',') + STR_QuoteCsvField(store.Prefix(i)) +
                 QLatin1Char(',') + STR_QuoteCsvField(store.Text(i)));
  }
  return VxFile::WriteText(path, lines.join(QLatin1Char('\n')), nullptr, true) >= 0;
}
