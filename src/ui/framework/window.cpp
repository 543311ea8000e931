// window.cpp: CWindow: construction, form, names, states, focus, scrolling,
// target events and the empty-window overlay, actions and export.
#include "ui/framework/window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QFrame>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callstack.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "device/devevt.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/tooltip.h"

// Gives the program's windows their common behaviour: following the target device, showing a
// notice when there is nothing to display, tracking focus and activity, and offering the shared
// actions. The constructor builds the actions and the notice overlay, then connects the window's
// own signals to its own slots, so a setter such as SetDisplayFormat() emits and the slot does the
// work before the setter returns. Stops of the device funnel through HaltUpdate(), which filters
// them, calls Update() and repaints an empty window. The overlay's text is worked out during
// painting, so a change of device state needs no more than a repaint. UpdateActions() brings the
// actions back in line with the format, contents and tool bar after each such change.
enum { _QT_MAX_SIZE = 16777215, _DEACTIVATE_MS = 500 };

// Pairs an accepted other name (first) with the name a window goes by now (second). Several names
// may lead to one window: "Memory Content1" and "Memory1" both give "Memory 1". No second name
// appears as a first one, so a single look-up is enough, and a first name must stay unique because
// CurrentName() stops at its first hit. The table is built at the first call and lives until the
// program ends, so the reference stays valid.
const QList<QPair<QString, QString>>& CWindow::AliasTable() {
  static const QList<QPair<QString, QString>> table = {
      {"Threads", "Tasks"},
      {"Registers", "Registers 1"},
      {"Watched Data", "Watched Data 1"},
      {"Memory Content", "Memory"},
      {"Memory Content1", "Memory 1"},
      {"Memory Content2", "Memory 2"},
      {"Memory Content3", "Memory 3"},
      {"Memory Content4", "Memory 4"},
      {"Memory1", "Memory 1"},
      {"Memory2", "Memory 2"},
      {"Memory3", "Memory 3"},
      {"Memory4", "Memory 4"},
      {"Data Breakpoints", "Break & Tracepoints"},
      {"Breakpoints", "Break & Tracepoints"},
      {"Breakpoints on Data", "Break & Tracepoints"},
      {"Tracepoints", "Break & Tracepoints"},
      {"Breakpoints/Tracepoints", "Break & Tracepoints"},
      {"Data Graph", "Data Sampling"},
      {"Power Graph", "Power Sampling"},
  };
  return table;
}

// --- construction -------------------------------------------------------------------

CWindow::CWindow(QWidget* parent, const QString& name, Qt::WindowFlags windowFlags)
    : QMainWindow(parent, windowFlags),
      enabled(true),
      active(false),
      focused(false),
      displayFormat(DISPLAY_FORMAT_DEFAULT),
      updatePolicy(0),
      userSettingValues{},
      flags(WF_CLEAR_ON_HIDE | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR),
      deactivateTimer(new QTimer(this)),
      dock(qobject_cast<CDockWindow*>(parent)),
      toolBar(nullptr) {
  DEVEVT_AddListener(this);
  // Replaces the flags handed to the base constructor. For a window with a parent, Qt::SubWindow
  // makes isWindow() false, and ShowsDeviceState() depends on that to tell the main window from
  // the others.
  setWindowFlags(name == "MainWindow" ? Qt::Window : Qt::SubWindow);
  setAcceptDrops(true);
  // The name has to be set before BuildForm(), which puts in "Window" where it finds none.
  setObjectName(name);
  // Everything below uses the actions and overlay widgets made here, so the form comes before the
  // group, the connections and UpdateActions().
  BuildForm();
  setFocusPolicy(Qt::StrongFocus);
  displayFormatGroup = new QActionGroup(this);
  displayFormatGroup->setExclusive(true);
  for (QAction* a : {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatBinary, actionWinSetDisplayFormatDec,
                     actionWinSetDisplayFormatHex, actionWinSetDisplayFormatChar})
    displayFormatGroup->addAction(a);
  addAction(actionWinShowToolbar);
  // The overlay stays hidden until a paint finds the window empty and UpdateEmptyWindowText()
  // shows it.
  buttonFrame->hide();
  deactivateTimer->setInterval(_DEACTIVATE_MS);
  // One shot per start: a resume starts the countdown, and a halt within it cancels it through
  // SetActive(true).
  deactivateTimer->setSingleShot(true);
  // A coarse timer may fire up to 5 % early: inactive means 500 ms of running.
  deactivateTimer->setTimerType(Qt::PreciseTimer);

  CCallStack* stack = CCallStack::Instance();
  // The signatures are written without blanks, as Qt's meta-object stores them, because
  // _WindowMethodOf() compares them byte for byte.
  Connect(stack, SIGNAL(EvalFrameDone(int,U32,U64*,U8*)), this, SLOT(OnCallFrameEvaluated(int,U32,U64*,U8*)));
  Connect(stack, SIGNAL(UnwindComplete()), this, SLOT(OnCallStackUnwinded()));
  Connect(deactivateTimer, SIGNAL(timeout()), this, SLOT(OnDeactivateTimerTimeout()));
  Connect(actionWinAdd, SIGNAL(triggered()), this, SLOT(OnActionAddTriggered()));
  Connect(actionWinClear, SIGNAL(triggered()), this, SLOT(OnActionClearTriggered()));
  // The format actions share one slot, which tells them apart by sender().
  for (QAction* a : displayFormatGroup->actions())
    Connect(a, SIGNAL(triggered()), this, SLOT(OnActionSetDispFormTriggered()));
  Connect(actionWinShowToolbar, SIGNAL(triggered()), this, SLOT(OnActionShowToolbarTriggered()));
  Connect(actionWinExport, SIGNAL(triggered()), this, SLOT(OnActionExportTriggered()));
  Connect(buttonEmptyWindow, SIGNAL(clicked()), this, SLOT(OnEmptyWindowButtonClicked()));
  // The window listens to itself from here on. Qt calls receivers in the order they were
  // connected, so these slots have updated the window's state before a listener connected after
  // construction hears the same signal.
  Connect(this, SIGNAL(ContentChanged()), this, SLOT(OnContentChanged()));
  Connect(this, SIGNAL(DisplayFormatChanged(int)), this, SLOT(OnDisplayFormatChanged(int)));
  Connect(this, SIGNAL(SizeChanged(int,int)), this, SLOT(OnSizeChanged(int,int)));
  Connect(this, SIGNAL(StateChanged(bool)), this, SLOT(OnStateChanged(bool)));
  Connect(this, SIGNAL(ActivationChanged(bool)), this, SLOT(OnActivationChanged(bool)));
  Connect(this, SIGNAL(FocusChanged(bool)), this, SLOT(OnFocusChanged(bool)));
  Connect(this, SIGNAL(VisibilityChanged(bool)), this, SLOT(OnVisibilityChanged(bool)));
  // The application sends this signal to every window; each one works out from the two widgets
  // whether it gained or lost the focus.
  Connect(qApp, SIGNAL(focusChanged(QWidget*,QWidget*)), this, SLOT(OnFocusChanged(QWidget*,QWidget*)));
  Connect(this, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnFloatingStateChanged(bool)));
  Connect(this, SIGNAL(FlagChanged(WINDOW_FLAGS,bool)), this, SLOT(OnFlagChanged(WINDOW_FLAGS,bool)));
  // During construction IsEmpty() is the base's and answers false, so the clear action starts out
  // visible and enabled until a later UpdateActions() asks the finished object.
  CWindow::UpdateActions();
}

CWindow::~CWindow() = default;

// Creates an action owned by the given widget, which deletes it. The texts are translated once, at
// creation. A null shortcut or icon leaves that property unset. The action is not added to the
// widget here.
static QAction* _Action(QWidget* owner, const char* name, const char* text, const char* tip, const char* shortcut,
                        const char* icon, bool checkable) {
  QAction* a = new QAction(owner);
  a->setObjectName(name);
  a->setText(QCoreApplication::translate("Window", text));
  a->setToolTip(QCoreApplication::translate("Window", tip));
  a->setStatusTip(QCoreApplication::translate("Window", tip));
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
  a->setCheckable(checkable);
  // The shortcut works while the focus is in a widget the action was added to or in one of that
  // widget's children. This lets several windows use the same key, such as Alt+1, without it
  // becoming ambiguous.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

// Creates the shared actions and the overlay, nested as buttonFrame, frameOuter, then the bordered
// label above a row with the button. Qt's parent links own all of it. The overlay is a plain child
// of the window and in none of its layouts, so UpdateEmptyWindowText() has to place it by hand.
void CWindow::BuildForm() {
  if (objectName().isEmpty()) setObjectName("Window");
  resize(278, 278);
  actionWinSetDisplayFormatAuto = _Action(this, "actionWinSetDisplayFormatAuto", "&Default",
                                          "Show Values in Data Type-Dependent Representation", "Alt+1", nullptr, true);
  // Matches the initial displayFormat, DISPLAY_FORMAT_DEFAULT.
  actionWinSetDisplayFormatAuto->setChecked(true);
  actionWinSetDisplayFormatBinary = _Action(this, "actionWinSetDisplayFormatBinary", "&Binary",
                                            "Show Values in Binary Representation", "Alt+4", nullptr, true);
  actionWinSetDisplayFormatDec = _Action(this, "actionWinSetDisplayFormatDec", "&Decimal",
                                         "Show Values in Decimal Representation", "Alt+3", nullptr, true);
  actionWinSetDisplayFormatHex = _Action(this, "actionWinSetDisplayFormatHex", "&Hexadecimal",
                                         "Show Values in Hexadecimal Representation", "Alt+2", nullptr, true);
  actionWinSetDisplayFormatChar = _Action(this, "actionWinSetDisplayFormatChar", "Charac&ter",
                                          "Show Values in Charachter Representation", "Alt+5", nullptr, true);
  actionWinClear = _Action(this, "actionWinClear", "&Clear", "Clear", "Alt+Del", "broom.png", false);
  actionWinAdd = _Action(this, "actionWinAdd", "&Add...", "Add", "Alt+Shift++", "plus-small-white.png", false);
  actionWinShowToolbar = _Action(this, "actionWinShowToolbar", "&Toolbar", "Show/hide the toolbar", nullptr, nullptr, true);
  actionWinExport = _Action(this, "actionWinExport", "E&xport...", "Export window contents", nullptr,
                            "drive-download.png", false);

  buttonFrame = new QFrame(this);
  buttonFrame->setObjectName("buttonFrame");
  buttonFrame->setFrameShape(QFrame::NoFrame);
  QGridLayout* grid = new QGridLayout(buttonFrame);
  grid->setObjectName("gridLayout");
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  frameOuter = new QFrame(buttonFrame);
  frameOuter->setObjectName("frameOuter");
  frameOuter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  frameOuter->setFrameShape(QFrame::NoFrame);
  grid->addWidget(frameOuter, 2, 1, 1, 3);
  // The expanding spacers above, below, left and right of the frame take up the spare room, which
  // keeps the notice centred at its preferred size.
  grid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 2);
  grid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 2);
  grid->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0, 2, 1);
  grid->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 4, 4, 1);
  QVBoxLayout* outer = new QVBoxLayout(frameOuter);
  outer->setObjectName("verticalLayout_2");
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Preferred));
  frameLabel = new QFrame(frameOuter);
  frameLabel->setObjectName("frameLabel");
  frameLabel->setAutoFillBackground(false);
  frameLabel->setFrameShape(QFrame::NoFrame);
  // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule would draw
  // a second border round the text inside.
  frameLabel->setStyleSheet("QFrame#frameLabel{border:1px solid gray; border-radius:5px}");
  QVBoxLayout* labelLayout = new QVBoxLayout(frameLabel);
  labelLayout->setObjectName("verticalLayout");
  labelLayout->setContentsMargins(7, 7, 7, 7);
  labelEmptyWindow = new QLabel(frameLabel);
  labelEmptyWindow->setObjectName("labelEmptyWindow");
  labelEmptyWindow->setAlignment(Qt::AlignCenter);
  // This text and the button's are overwritten by UpdateEmptyWindowText() when the overlay is
  // shown.
  labelEmptyWindow->setText(QCoreApplication::translate("Window", "TextLabel"));
  labelLayout->addWidget(labelEmptyWindow);
  outer->addWidget(frameLabel);
  outer->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Preferred));
  buttonFrameInner = new QFrame(frameOuter);
  buttonFrameInner->setObjectName("buttonFrameInner");
  QHBoxLayout* row = new QHBoxLayout(buttonFrameInner);
  row->setObjectName("horizontalLayout");
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  row->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  buttonEmptyWindow = new QPushButton(buttonFrameInner);
  buttonEmptyWindow->setObjectName("buttonEmptyWindow");
  buttonEmptyWindow->setText(QCoreApplication::translate("Window", "Text"));
  row->addWidget(buttonEmptyWindow);
  row->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  outer->addWidget(buttonFrameInner);
}

// --- lookups -----------------------------------------------------------------------------

CDockWindow* CWindow::GetDock() const { return FindDockWindow(const_cast<CWindow*>(this)); }

// Searches below the widget at any depth, not the widget itself. With several windows inside, the
// first one Qt finds is returned; null gives null.
CWindow* CWindow::FindChildWindow(QWidget* widget) {
  return widget ? widget->findChild<CWindow*>(QString(), Qt::FindChildrenRecursively) : nullptr;
}

// Begins with the widget itself and climbs to the root, crossing top-level borders on the way,
// unlike FindParentWindow().
CDockWindow* CWindow::FindDockWindow(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (CDockWindow* d = qobject_cast<CDockWindow*>(w)) return d;
  return nullptr;
}

// Begins with the widget itself and stops at the first top-level widget, so the contents of a
// dialog belong to no window even if the dialog's parent is one.
CWindow* CWindow::FindParentWindow(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    // Tested before isWindow(), so that a top-level window such as the main window can still be
    // found.
    if (CWindow* window = qobject_cast<CWindow*>(w)) return window;
    if (w->isWindow()) return nullptr;
  }
  return nullptr;
}

// --- the base's virtual operations ----------------------------------------------------------

void CWindow::ApplyEditFocus() {}
void CWindow::BackupState() {}
// The base holds no contents, so it just announces the change; OnContentChanged() then shows or
// hides the central widget according to IsEmpty().
void CWindow::Clear() { emit ContentChanged(); }
void CWindow::ClearStateBackup() {}
void CWindow::CancelOperation() {}
void CWindow::CollapseAll() {}
// Goes through the action, so the call takes the same route as the menu entry, with
// ActionTriggered and ActionPerformed emitted around it.
void CWindow::ExportDialog() { actionWinExport->trigger(); }
void CWindow::ExpandAll() {}
void CWindow::Init() {}
// The base knows no actions and answers -1 whatever the number.
I64 CWindow::PerformAction(int, QVariant, QVariant, QVariant, QVariant) { return -1; }
void CWindow::Repaint() { update(); }
void CWindow::RestoreState(VIEW_STATE_ELEM_FLAGS) {}
void CWindow::SelectAll() {}
void CWindow::SetRefreshRate(int) {}
// The field is written by OnDisplayFormatChanged(), not here. The connection is direct, so
// GetDisplayFormat() already returns the new format when this call ends. Setting the same format
// again still emits.
void CWindow::SetDisplayFormat(int format) { emit DisplayFormatChanged(format); }

void CWindow::SetFont(int, QFont&) {
  // The height follows the window's current font, not the one passed in: a font 15 pixels high
  // gives a bar of 24.
  if (toolBar) toolBar->setFixedHeight(fontMetrics().height() + 9);
}

void CWindow::SetColor(int, QColor&) {}
void CWindow::SetPreference(int, I64) {}

// The title is kept in the window's own field and displayed by the parent, normally its dock.
// Without a parent it is just stored.
void CWindow::SetWindowTitle(QString title) {
  if (title == windowTitle) return;
  windowTitle = title;
  if (QWidget* p = parentWidget()) {
    p->setWindowTitle(title);
    p->update();
  }
}

void CWindow::ShowContextMenu(QPoint point) { OnContextMenuRequested(point); }
void CWindow::SetSrcLanguage(ELF_SRC_LANG) {}

// Changes the window's own flag and not Qt's enabled state, so the widgets inside go on taking
// input. The slot for StateChanged treats it as a change of contents.
void CWindow::SetEnabled(bool value) {
  if (value == enabled) return;
  enabled = value;
  emit StateChanged(value);
}

void CWindow::SetActive(bool value) {
  // Must come before the comparison below. If the target halts 200 ms after a resume, the window
  // is still active and the function returns early; without the stop here the timer would fire 300
  // ms later and mark a halted window inactive.
  if (value && deactivateTimer->isActive()) deactivateTimer->stop();
  if (value == active) return;
  active = value;
  emit ActivationChanged(value);
  Repaint();
}

void CWindow::ScrollToTop() {
  const QList<QScrollBar*> bars = findChildren<QScrollBar*>();
  // With more than two scroll bars below it the window holds several scrolling views, and none of
  // them is the obvious one to move, so nothing happens.
  if (bars.isEmpty() || bars.size() > 2) return;
  for (QScrollBar* b : bars)
    if (b->orientation() == Qt::Vertical) b->setValue(b->minimum());
}

void CWindow::ScrollToBottom() {
  const QList<QScrollBar*> bars = findChildren<QScrollBar*>();
  if (bars.isEmpty() || bars.size() > 2) return;
  for (QScrollBar* b : bars)
    if (b->orientation() == Qt::Vertical) b->setValue(b->maximum());
}

// setValue() limits the result to the bar's range, so a step this large ends at the edge for
// ranges up to that width. The zero leaves a vertical bar where it is.
void CWindow::ScrollToLeft() { ScrollBy(-65535, 0); }
void CWindow::ScrollToRight() { ScrollBy(65535, 0); }

void CWindow::ScrollBy(int dx, int dy) {
  const QList<QScrollBar*> bars = findChildren<QScrollBar*>();
  if (bars.isEmpty() || bars.size() > 2) return;
  // Each bar takes the distance for its own direction. Qt limits the sum: a bar at 90 with a
  // maximum of 100 moved by 20 stops at 100.
  for (QScrollBar* b : bars) b->setValue(b->value() + (b->orientation() == Qt::Horizontal ? dx : dy));
}

// The parent has to be renamed too, because GetName() reads the parent's name where there is one.
void CWindow::SetName(QString name) {
  setObjectName(name);
  if (QWidget* p = parentWidget()) p->setObjectName(name);
}

// Accepts several bits at once and emits even when nothing changed, so a listener must not take
// the signal as proof of a change.
void CWindow::SetFlag(WINDOW_FLAGS bits, bool set) {
  if (set) flags |= bits;
  else flags &= ~bits;
  emit FlagChanged(bits, set);
}

// True when at least one of the given bits is set, not necessarily all of them.
bool CWindow::TestFlag(WINDOW_FLAGS bits) const { return (flags & bits) != 0; }
void CWindow::UnselectAll() {}
void CWindow::Update(U64, U8) {}
void CWindow::OnPopupClosed(int) {}
int CWindow::GetRefreshRate() const { return 0; }
U8 CWindow::GetDisplayFormat() const { return U8(displayFormat); }

// The reverse of CurrentName(): collects every alias that leads to this window. "Break &
// Tracepoints" gives five, while a window without a row gives an empty list.
QStringList CWindow::GetAliasNames() const {
  QStringList out;
  const QString name = GetName();
  for (const auto& row : AliasTable())
    if (row.second == name) out << row.first;
  return out;
}

// The parent's name is the window's identity; its own object name counts only when it has no
// parent. The commands issued below pass this name as their first argument.
QString CWindow::GetName() const {
  const QWidget* p = parentWidget();
  return p ? p->objectName() : objectName();
}

QString CWindow::GetDisplayName() const { return GetName(); }
QString CWindow::GetWindowTitle() const { return windowTitle; }
QString CWindow::GetClearAllPostfix() const { return QString(); }
QString CWindow::GetSelectedText() const { return QString(); }
QString CWindow::GetWordUnderCursor() const { return QString(); }

// The halted state falls through to "No data". Returning an empty text, along with an empty button
// text, keeps the overlay hidden.
QString CWindow::GetEmptyWindowText(DEBUG_STATES state) const {
  if (state == DEBUG_STATE_RUNNING) return "Program running";
  if (state == DEBUG_STATE_NO_CONNECTION) return "No target connection";
  return "No data";
}

QString CWindow::GetEmptyWindowButtonText(DEBUG_STATES) const { return QString(); }

QPoint CWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  return event ? event->pos() : QPoint();
}

QString CWindow::GetStatusText() const { return QString(); }
WINDOW_FLAGS CWindow::GetFlags() const { return flags; }
bool CWindow::HasFocus() const { return focused; }

// The comparison is exact, including case, and a name without a row comes back unchanged.
QString CWindow::CurrentName(const QString& name) {
  for (const auto& row : AliasTable())
    if (row.first == name) return row.second;
  return name;
}

// Just the name asked for is translated: "Threads" becomes "Tasks" and so matches a window called
// "Tasks".
bool CWindow::IsMatched(QString name) const {
  name = CurrentName(name);
  return name == GetName() || name == GetDisplayName();
}

bool CWindow::IsContentsModifiable() const { return TestFlag(WF_CONTENTS_MODIFIABLE); }
bool CWindow::IsEnabled() const { return enabled; }
// With this answer the overlay does not appear; a window that can be empty has to give its own.
bool CWindow::IsEmpty() const { return false; }
bool CWindow::IsOpen() const { return IsVisible() || IsObscured(); }

bool CWindow::IsVisible() const {
  // A docked window may be shown and yet be covered, for instance by another tab, so its visible
  // region decides. A floating dock is a top-level window of its own, where being shown is enough.
  if (dock) return dock->isFloating() ? dock->isVisible() : !dock->visibleRegion().isEmpty();
  // Inside a dialog the window counts as visible without looking at regions.
  for (const QWidget* w = this; w; w = w->parentWidget())
    if (qobject_cast<const QDialog*>(w)) return true;
  return !visibleRegion().isEmpty();
}

// The parent has not been hidden, yet nothing of the window can be seen. Together with IsVisible()
// this makes up IsOpen().
bool CWindow::IsObscured() const {
  const QWidget* p = parentWidget();
  return p && !p->isHidden() && !IsVisible();
}

bool CWindow::IsFloating() const {
  // Searches upwards instead of using the dock field, which is set only when the direct parent was
  // a dock at construction.
  const CDockWindow* d = GetDock();
  return d && d->isFloating();
}

bool CWindow::IsActive() const { return active; }
bool CWindow::IsUpdating() const { return false; }
bool CWindow::IsEscapeKeyOpActive() const { return false; }
bool CWindow::IsBackgrMemAccRequired() const { return false; }

// --- slots with empty or small bodies ----------------------------------------------------------------

void CWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) {}
void CWindow::OnCallStackUnwinded() {}
void CWindow::OnSysVarChanged(int, I64) {}
void CWindow::OnPluginLoaded(QString, PLUGIN_TYPES) {}
void CWindow::OnPluginUnloaded(QString, PLUGIN_TYPES) {}
void CWindow::OnPluginReconfigured(QString, PLUGIN_TYPES) {}
void CWindow::OnDebugSnapshotLoaded() {}
void CWindow::OnProgramFileOpened(QString path) { programFile = path; }
void CWindow::OnProgramFileAboutToDownload(QString) {}
void CWindow::OnProgramFileDownloaded(QString) {}
void CWindow::OnProjectFileOpened(QString) {}

void CWindow::OnProjectFileClosed(QString) {
  if (TestFlag(WF_CLEAR_ON_PROJECT_CLOSE)) Clear();
}

void CWindow::OnProjectFileAboutToOpen(QString) {}
void CWindow::OnTimeReferencesChanged() { Repaint(); }
void CWindow::OnInstCacheUpdated() {}
void CWindow::OnRunToSymbolDone(U64) {}
void CWindow::OnStartupComplete(U64) {}
bool CWindow::OnPaint(QWidget*) { return false; }

void CWindow::OnFocusChanged(bool value) {
  if (CDockWindow* d = GetDock()) d->SetFocused(value);
}

// The window that owns a widget: the window inside it when it holds one (a
// dock that took the focus), else the nearest enclosing one.
static CWindow* _OwnerOf(QWidget* widget) {
  if (!widget) return nullptr;
  if (CWindow* inner = CWindow::FindChildWindow(widget)) return inner;
  return CWindow::FindParentWindow(widget);
}

// Moves of focus within one window find the same owner twice and are dropped. When the focus
// leaves the application, the new widget is null, it has no owner, and the old window reports the
// loss. A window that is neither owner does nothing.
void CWindow::OnFocusChanged(QWidget* old, QWidget* now) {
  CWindow* from = _OwnerOf(old);
  CWindow* to = _OwnerOf(now);
  if (from == to) return;
  if (from == this) {
    focused = false;
    emit FocusChanged(false);
  } else if (to == this) {
    // Set before the signals so that a listener calling HasFocus() gets the new answer.
    focused = true;
    emit FocusChanged(true);
    emit StatusTextChanged();
  }
}

void CWindow::OnDragEnter(QDragEnterEvent*) {}
void CWindow::OnDragLeave(QDragLeaveEvent*) {}
void CWindow::OnDragMove(QDragMoveEvent*) {}
void CWindow::OnDragDrop(QDropEvent*) {}

void CWindow::OnDisplayFormatChanged(int format) {
  displayFormat = format;
  UpdateActions();
}

void CWindow::OnSizeChanged(int, int) {}

void CWindow::OnFlagChanged(WINDOW_FLAGS bits, bool set) {
  // Reacts when the tool bar bit is passed alone; a call that combines it with other bits leaves
  // the check mark as it was.
  if (bits == WF_TOOL_BAR) actionWinShowToolbar->setChecked(set);
}

void CWindow::OnStateChanged(bool) { OnContentChanged(); }
void CWindow::OnStatusChanged() {}

void CWindow::OnGestureEvent(QGestureEvent* event) {
  if (!event) return;
  // Other gestures yield null here and are dropped. The cast holds because Qt delivers its
  // built-in pinch type under this id.
  if (QGesture* g = event->gesture(Qt::PinchGesture)) OnPinchGestureEvent(static_cast<QPinchGesture*>(g));
}

void CWindow::OnPinchGestureEvent(QPinchGesture*) {}
void CWindow::OnFloatingStateChanged(bool) {}
void CWindow::OnActivationChanged(bool) {}
void CWindow::OnContextMenuRequested(QPoint) {}
void CWindow::OnGuiInitComplete() {}
void CWindow::OnEmptyWindowButtonClicked() {}
void CWindow::OnDeactivateTimerTimeout() { SetActive(false); }
void CWindow::OnWindowOpened(CWindow*) {}
void CWindow::OnWindowClosed(CWindow*) {}
void CWindow::OnBacktraceSelected(I64) {}
void CWindow::OnBacktraceSelectionChanged(I64) {}
void CWindow::OnTimeSelected(I64) {}
void CWindow::OnSrcLocSelected(CSrcLoc, int) {}
void CWindow::OnFuncSelected(ELF_SYM_HANDLE) {}
void CWindow::OnSymbolSelected(U64) {}
void CWindow::OnInstSelected(U64) {}

// --- Qt events ------------------------------------------------------------------------------------------

bool CWindow::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Paint events of any watched widget reach OnPaint(), while the other events count only when
  // they are the window's own. The filter sees an object's events once it has been installed on
  // that object.
  if (type == QEvent::Paint) {
    if (watched->isWidgetType()) OnPaint(static_cast<QWidget*>(watched));
  } else if (watched == this) {
    switch (type) {
      case QEvent::MouseButtonPress: CToolTip::Instance()->HideText(); break;
      case QEvent::Gesture: OnGestureEvent(static_cast<QGestureEvent*>(event)); break;
      case QEvent::DragEnter: OnDragEnter(static_cast<QDragEnterEvent*>(event)); break;
      case QEvent::DragLeave: OnDragLeave(static_cast<QDragLeaveEvent*>(event)); break;
      case QEvent::DragMove: OnDragMove(static_cast<QDragMoveEvent*>(event)); break;
      case QEvent::Drop: OnDragDrop(static_cast<QDropEvent*>(event)); break;
      default: break;
    }
  }
  // False lets the event go on to its receiver, so OnPaint() runs before the widget's own painting
  // and its result is not used.
  return false;
}

QSize CWindow::sizeHint() const {
  const CDockWindow* d = GetDock();
  return d ? d->sizeHint() : QSize(300, 300);
}

void CWindow::mousePressEvent(QMouseEvent* event) {
  QWidget* central = centralWidget();
  // A hidden central widget means that the empty state is showing. The click then focuses the
  // parent; _OwnerOf() leads from a dock back to the window inside it, so the window still counts
  // as focused.
  if (central && central->isHidden())
    if (QWidget* p = parentWidget()) p->setFocus();
  // Ignoring the press passes it on to the parent widget.
  event->ignore();
}

void CWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  emit SizeChanged(event->size().width(), event->size().height());
}

void CWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Any fixed size is released without resizing: Qt 6's setFixedSize of
  // the largest size would first grow the window to it, and every layout
  // inside would run once for that size.
  setMinimumSize(0, 0);
  setMaximumSize(_QT_MAX_SIZE, _QT_MAX_SIZE);
}

// --- target events, refresh and the overlay ------------------------------------------------------------

U32 CWindow::InstAlignment() {
  // When the core reports no alignment, 2 is assumed, so the result is not zero.
  const U32 align = Core::GetInstAlign();
  return align ? align : 2;
}

// Rounds an address down to an instruction start: with an alignment of 2, 0x8003 becomes 0x8002,
// and with 4 it becomes 0x8000.
static U64 _AlignDown(U64 pc) {
  const U32 align = CWindow::InstAlignment();
  return align > 1 ? pc - pc % align : pc;
}

// Tells whether an event's PC is still the device's. All bits set stands for no known PC and
// matches just another unknown one. With an alignment of 2, 0x8001 and 0x8000 count as the same
// place.
bool CWindow::IsPCCurrent(U64 pc) {
  const CDevice* device = CDevice::Instance();
  U64 current = device ? device->GetCurrentPC() : ~U64(0);
  // The marker for no PC must skip the rounding: an alignment of 2 would clear its lowest bit, and
  // the comparison below would no longer recognise it.
  if (current != ~U64(0)) current = _AlignDown(current);
  if (pc == ~U64(0)) return current == ~U64(0);
  return _AlignDown(pc) == current;
}

DEBUG_STATES CWindow::CurrentDebugState() const {
  const CDevice* device = CDevice::Instance();
  // The connection is checked first, as being halted or running means something only for a
  // connected device.
  if (!device || !device->IsConnected()) return DEBUG_STATE_NO_CONNECTION;
  return device->IsHalted() ? DEBUG_STATE_HALTED : DEBUG_STATE_RUNNING;
}

void CWindow::HaltUpdate(U64 pc, U8 pcStatus, bool debugMessage) {
  // Comes before the PC check, so that even a halt that is already outdated stops the countdown
  // started by a resume.
  if (TestFlag(WF_FOLLOW_RUN_STATE)) SetActive(true);
  if (!IsPCCurrent(pc)) {
    if (debugMessage) qDebug() << "Not updating window " << GetName() << " as PC is superseeded";
    return;
  }
  // Policy 0 updates a window that can be seen, policy 1 also an open one that is covered, and
  // other values update regardless. A window skipped here gets its Update() from
  // OnVisibilityChanged() when it comes into view.
  if (updatePolicy == 0 && !IsVisible()) return;
  if (updatePolicy == 1 && !IsOpen()) return;
  Update(pc, pcStatus);
  // Asked after Update(), which may have filled the window. One that is still empty repaints to
  // exchange "Program running" for the text of the halted state.
  if (IsEmpty()) RepaintForDeviceState();
  UpdateActions();
}

// A window shows the device's state on its own surface (the empty-window
// text, state-dependent content). The main window, the one top-level
// window, shows none on its own: its tool bars, status bar and windows
// repaint themselves when their state changes, and a repaint of the main
// window would repaint every one of them.
bool CWindow::ShowsDeviceState() const { return !isWindow(); }

void CWindow::RepaintForDeviceState() {
  if (ShowsDeviceState()) update();
}

void CWindow::OnDeviceConnectDone(CONNECT_MODES) {
  RepaintForDeviceState();
  UpdateActions();
}

void CWindow::OnDeviceDisconnectDone() {
  // Clearing comes first, so that the repaint finds the window empty and shows the text for the
  // missing connection.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  RepaintForDeviceState();
  UpdateActions();
}

void CWindow::OnDeviceResumeDone(RESUME_MODES) {
  // Just an empty window changes its look, to "Program running"; one with contents keeps showing
  // them.
  if (IsEmpty()) RepaintForDeviceState();
  // Starting a running timer begins the 500 ms again. In a series of quick steps each halt comes
  // before the time is up, so the window stays active without flickering.
  if (TestFlag(WF_FOLLOW_RUN_STATE)) deactivateTimer->start(_DEACTIVATE_MS);
  UpdateActions();
}

void CWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS) { HaltUpdate(pc, 0, true); }
void CWindow::OnDeviceResetDone(U64 pc, RESET_MODES) { HaltUpdate(pc, 0, true); }
// Steps pass false so that a fast series of them does not fill the debug log with skipped updates.
void CWindow::OnDeviceStepped(U64 pc) { HaltUpdate(pc, 0, false); }
void CWindow::OnDeviceSetExecStateDone(U64 pc, U8 pcStatus, U64, U8) { HaltUpdate(pc, pcStatus, true); }

// The single forms pass a list of one to the plural handlers, so one handler covers both. The
// pointer refers to this call's parameter and must not be kept after the handler returns.
void CWindow::OnDeviceSetBPDone(U64 addr) { OnDeviceSetBPsDone(1, &addr); }
void CWindow::OnDeviceSetBPFailed(U64 addr) { OnDeviceSetBPsFailed(1, &addr); }
void CWindow::OnDeviceClearBPDone(U64 addr) { OnDeviceClearBPsDone(1, &addr); }
void CWindow::OnDeviceClearBPFailed(U64 addr) { OnDeviceClearBPsFailed(1, &addr); }

void CWindow::OnDeviceWPStateChanged() {
  UpdateActions();
  if (ShowsDeviceState()) Repaint();
}

void CWindow::OnDeviceBPStateChanged() {
  UpdateActions();
  if (ShowsDeviceState()) Repaint();
}

void CWindow::OnDeviceTPStateChanged() {
  UpdateActions();
  if (ShowsDeviceState()) Repaint();
}

void CWindow::OnVisibilityChanged(bool visible) {
  if (visible) {
    const CDevice* device = CDevice::Instance();
    const U64 pc = device ? device->GetCurrentPC() : ~U64(0);
    // Makes up for halts skipped while the window was out of view. The status is 1 when there is
    // no known PC and 0 otherwise.
    Update(pc, pc == ~U64(0) ? 1 : 0);
  } else if (TestFlag(WF_CLEAR_ON_HIDE)) {
    // The contents dropped here are requested again by the Update() above when the window is next
    // shown.
    Clear();
  }
}

void CWindow::OnContentChanged() {
  setFixedSize(_QT_MAX_SIZE, _QT_MAX_SIZE);
  setMinimumSize(0, 0);
  QWidget* central = centralWidget();
  if (!IsEmpty()) {
    if (central) {
      central->show();
      QWidget* proxy = focusProxy();
      // While the window was empty it held the focus itself; with the contents back, the focus
      // moves on to the widget meant to have it.
      if (hasFocus() && proxy && !proxy->hasFocus()) proxy->setFocus();
    }
    buttonFrame->hide();
  } else if (central) {
    // Read before hide(): hiding the focused widget makes Qt move the focus elsewhere, which can
    // reset the field. The setFocus() below then brings it back to the window.
    const bool hadFocus = HasFocus();
    central->hide();
    if (hadFocus) setFocus();
  }
  UpdateActions();
}

void CWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  // A window outside a dock, such as the main window, gets no overlay.
  if (!GetDock()) return;
  if (IsEmpty()) {
    QPainter p(this);
    // The central widget is hidden in this state, so the bare surface is filled with the plain
    // window colour beneath the overlay.
    p.fillRect(rect(), palette().color(QPalette::Window));
    UpdateEmptyWindowText();
  } else {
    buttonFrame->hide();
  }
}

void CWindow::UpdateEmptyWindowText() {
  const DEBUG_STATES state = CurrentDebugState();
  const QString text = GetEmptyWindowText(state);
  const QString button = GetEmptyWindowButtonText(state);
  buttonFrame->setVisible(!text.isEmpty() || !button.isEmpty());
  // isHidden() reflects the request just made, whereas isVisible() would also depend on the
  // parents being shown.
  if (buttonFrame->isHidden()) return;
  // The overlay is not in the window's layout; at a fixed size its own
  // relayouts (a new text, the button shown or hidden) stay inside it
  // instead of laying out the window, its dock and the main window again.
  // It leaves the window's tool bars free: an empty window may be one
  // that its tool bar fills (a page to choose).
  QRect area = rect();
  // Direct children only: a tool bar deeper inside the contents takes nothing from the window's
  // edges.
  for (QToolBar* bar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
    if (bar->isHidden() || bar->isFloating()) continue;
    const QRect g = bar->geometry();
    switch (toolBarArea(bar)) {
      // QRect's bottom is the last row inside it, hence the 1: a bar at the top 24 pixels high has
      // its bottom at 23, and the area starts at 24. With two bars on one side, the inner one
      // decides through qMax or qMin.
      case Qt::TopToolBarArea: area.setTop(qMax(area.top(), g.bottom() + 1)); break;
      case Qt::BottomToolBarArea: area.setBottom(qMin(area.bottom(), g.top() - 1)); break;
      case Qt::LeftToolBarArea: area.setLeft(qMax(area.left(), g.right() + 1)); break;
      case Qt::RightToolBarArea: area.setRight(qMin(area.right(), g.left() - 1)); break;
      default: break;
    }
  }
  // When the bars leave no room, the overlay covers the whole window instead of getting an invalid
  // size.
  if (area.isEmpty()) area = rect();
  // Runs at every paint of an empty window, so size and position are set just when they differ;
  // otherwise each paint could cause further layout and paint work.
  if (buttonFrame->size() != area.size()) buttonFrame->setFixedSize(area.size());
  if (buttonFrame->pos() != area.topLeft()) buttonFrame->move(area.topLeft());
  // Keeps the overlay above sibling widgets created after it.
  buttonFrame->raise();
  buttonFrameInner->setVisible(!button.isEmpty());
  frameLabel->setVisible(!text.isEmpty());
  buttonEmptyWindow->setText(" " + button + " ");
  labelEmptyWindow->setText(text);
}

// --- actions --------------------------------------------------------------------------------------------------

// The method a SIGNAL() or SLOT() text names (its kind digit, then the
// signature), found in tables made once per class: a lookup by name walks
// every method of the class and its bases, which the main window's hundreds
// of slots make slow. Each table holds only its class's own methods, so the
// bases' methods (the widget's and the object's) are kept once for all the
// classes built on them; the walk goes from the class to its bases, and the
// class's own method of a signature comes before its bases' one. An invalid
// method when the text names none as written.
static QMetaMethod _WindowMethodOf(const QObject* object, const char* member) {
  // Shared by all windows and not locked, so connecting has to stay on one thread. The keys are
  // Qt's static class descriptions.
  static QHash<const QMetaObject*, QHash<QByteArray, int>> tables;
  if (!object || !member || (member[0] != '1' && member[0] != '2')) return QMetaMethod();
  // Wraps the text without copying, which is enough for a look-up; the keys stored in the tables
  // are separate strings.
  const QByteArray signature = QByteArray::fromRawData(member + 1, (qsizetype)qstrlen(member + 1));
  const QMetaObject* const mo = object->metaObject();
  for (const QMetaObject* c = mo; c; c = c->superClass()) {
    auto it = tables.find(c);
    if (it == tables.end()) {
      QHash<QByteArray, int> table;
      // Covers the methods the class itself declares: with an offset of 40 and a count of 43,
      // these are 40, 41 and 42. The numbers count from the root class, so they can be used
      // unchanged on the object's own class below.
      for (int i = c->methodOffset(); i < c->methodCount(); i++) table.insert(c->method(i).methodSignature(), i);
      it = tables.insert(c, table);
    }
    const int i = it->value(signature, -1);
    if (i < 0) continue;
    const QMetaMethod m = mo->method(i);
    // The nearest declaration settles it: if it is of the other kind, the search ends with an
    // invalid method and does not go on to the bases.
    return m.methodType() == (member[0] == '2' ? QMetaMethod::Signal : QMetaMethod::Slot) ? m : QMetaMethod();
  }
  return QMetaMethod();
}

// Connects as connect() with texts does, through the methods' table where
// both are found there.
static QMetaObject::Connection _WindowConnect(QObject* sender, const char* signal, QObject* receiver,
                                              const char* method) {
  const QMetaMethod s = _WindowMethodOf(sender, signal), m = _WindowMethodOf(receiver, method);
  // Direct connections run the slot inside the emit, which the setters and the use of sender() in
  // this file rely on.
  if (s.isValid() && m.isValid()) return QObject::connect(sender, s, receiver, m, Qt::DirectConnection);
  // When either method was not found, Qt's own text look-up takes over, which also normalizes the
  // signature and warns when there is no such method.
  return QObject::connect(sender, signal, receiver, method, Qt::DirectConnection);
}

// Connects a signal to a slot. For an action's triggered() it also places OnActionTriggered()
// before the slot and OnActionPerformed() after it, which works because Qt calls receivers in the
// order of connection. The result speaks for the requested connection alone. A null sender or
// receiver gives false and connects nothing.
bool CWindow::Connect(QObject* sender, const char* signal, QObject* receiver, const char* method) {
  if (!sender || !receiver) return false;
  const bool wrap = qobject_cast<QAction*>(sender) && qstrcmp(signal, SIGNAL(triggered())) == 0;
  if (wrap) _WindowConnect(sender, signal, this, SLOT(OnActionTriggered()));
  const bool ok = bool(_WindowConnect(sender, signal, receiver, method));
  if (wrap) _WindowConnect(sender, signal, this, SLOT(OnActionPerformed()));
  return ok;
}

void CWindow::OnActionTriggered() {
  // sender() is known only while a slot runs from a signal; a plain call finds null and does
  // nothing.
  QAction* a = qobject_cast<QAction*>(sender());
  if (!a) return;
  // A menu entry, a button or a shortcut runs the command without the
  // command layer: its run starts clean here.
  CMD_BeginInvocation(CMD_GetActionId(a));
  emit ActionTriggered(a);
}

void CWindow::OnActionPerformed() {
  if (QAction* a = qobject_cast<QAction*>(sender())) emit ActionPerformed(a);
}

// Adds nothing to a missing or empty menu, so a menu does not begin with a separator.
void CWindow::AddSeparatorIfNotEmpty(QMenu* menu, const QString& title) {
  if (!menu || menu->isEmpty()) return;
  if (title.isEmpty()) menu->addSeparator();
  else GUI_AddMenuSeparator(menu, title);
}

void CWindow::AddDisplayAllAsMenu(QMenu* menu) {
  if (!menu) return;
  // The parent menu owns the submenu. The entries are the window's own actions, so their check
  // marks agree wherever they appear, and they are listed in the order of their shortcuts, Alt+1
  // to Alt+5.
  QMenu* sub = new QMenu(QCoreApplication::translate("Window", "Display &All As"), menu);
  sub->addAction(actionWinSetDisplayFormatAuto);
  sub->addAction(actionWinSetDisplayFormatHex);
  sub->addAction(actionWinSetDisplayFormatDec);
  sub->addAction(actionWinSetDisplayFormatBinary);
  sub->addAction(actionWinSetDisplayFormatChar);
  menu->addMenu(sub);
}

// Derives the actions' state afresh from the window, so it may be called at any time and
// repeatedly. setChecked() does not emit triggered(), so no command is issued from here.
void CWindow::UpdateActions() {
  const bool hasContents = !IsEmpty();
  actionWinClear->setVisible(hasContents);
  actionWinClear->setEnabled(hasContents);
  QAction* current = nullptr;
  switch (displayFormat) {
    case DISPLAY_FORMAT_DEFAULT: current = actionWinSetDisplayFormatAuto; break;
    case DISPLAY_FORMAT_BINARY: current = actionWinSetDisplayFormatBinary; break;
    case DISPLAY_FORMAT_CHAR: current = actionWinSetDisplayFormatChar; break;
    case DISPLAY_FORMAT_DEC: current = actionWinSetDisplayFormatDec; break;
    case DISPLAY_FORMAT_HEX: current = actionWinSetDisplayFormatHex; break;
    default: break;
  }
  if (current) {
    // The exclusive group takes the mark off the previously checked action.
    current->setChecked(true);
  } else if (QAction* checked = displayFormatGroup->checkedAction()) {
    // An exclusive group keeps one action checked; drop it for a format
    // that has no action.
    displayFormatGroup->setExclusive(false);
    checked->setChecked(false);
    displayFormatGroup->setExclusive(true);
  }
  // isVisible() is also false while the window itself is not shown, so the mark follows what can
  // really be seen.
  actionWinShowToolbar->setChecked(toolBar && toolBar->isVisible());
}

void CWindow::OnActionAddTriggered() {}

// Turns the chosen action into a command carrying the format's name as text, rather than setting
// the format directly. A sender that is none of the format actions is ignored.
void CWindow::OnActionSetDispFormTriggered() {
  QObject* s = sender();
  const char* arg = nullptr;
  if (s == actionWinSetDisplayFormatAuto) arg = "DISPLAY_FORMAT_DEFAULT";
  else if (s == actionWinSetDisplayFormatBinary) arg = "DISPLAY_FORMAT_BINARY";
  else if (s == actionWinSetDisplayFormatDec) arg = "DISPLAY_FORMAT_DEC";
  else if (s == actionWinSetDisplayFormatHex) arg = "DISPLAY_FORMAT_HEX";
  else if (s == actionWinSetDisplayFormatChar) arg = "DISPLAY_FORMAT_CHAR";
  if (!arg) return;
  CMD_Execute(CMD_WINDOW_SET_DISPLAY_FORMAT, {GetName(), QString::fromLatin1(arg)});
}

void CWindow::OnActionClearTriggered() {
  // The question is asked only if the flag is set, and any answer other than 1 leaves the contents
  // alone.
  if (TestFlag(WF_CONFIRM_CLEAR) && CMessageBox::ConfirmClear(qobject_cast<QAction*>(sender())) != 1) return;
  CMD_Execute(CMD_WINDOW_CLEAR, {GetName()});
}

void CWindow::OnActionShowToolbarTriggered() {
  // A checkable action has switched its state before it emits triggered(), so isChecked() is
  // already the state the user wants.
  if (toolBar) toolBar->setVisible(actionWinShowToolbar->isChecked());
}

void CWindow::OnActionExportTriggered() {
  const QString filter = VxFile::GetCsvFileFilter() + ";;" + VxFile::GetAllFilesFilter();
  QString caption = QCoreApplication::translate("Window", "Export <WIN_NAME> as CSV");
  // The name is put in after translation, so a translated caption can have it in a different
  // position.
  caption.replace("<WIN_NAME>", GetName());
  const QString path = GUI_GetSaveFileName(this, this, caption, GetDefaultExportPath(), filter, false);
  // An empty path means that the user gave no file, and no command is issued.
  if (path.isEmpty()) return;
  // The arguments must be in place before the trigger, which carries none itself.
  CMD_SetArgsFromVariants(CMD_WINDOW_EXPORT, {GetName(), path});
  CMD_Trigger(CMD_WINDOW_EXPORT);
}

// Suggests a file name made from the window's name, with blanks turned into underscores, and
// today's date: "Memory 1" contributes "Memory_1". If the folder and name do not form a valid
// path, the bare name is returned.
QString CWindow::GetDefaultExportPath() const {
  const QString folder = APP_GetDefaultDir(QString());
  QString name = GetName();
  name.replace(' ', '_');
  name = "Zelta_" + name + "_" + STR_FormatDateYYMMDD(QDate::currentDate()) + ".csv";
  const QString path = folder + "/" + name;
  return VxFile::IsValidFilePath(path) ? path : name;
}

// The base has nothing to write, so it fails for any path and puts a catalog message in error for
// the caller to show.
bool CWindow::Export(QString, QString& error) {
  char text[256];
  error = QString::fromUtf8(MSG_Format(21, text, int(sizeof text)));
  return false;
}
