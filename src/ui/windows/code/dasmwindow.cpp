// dasmwindow.cpp: CDisassemblyWindow: form, actions and their binding,
// construction and settings, action states, fonts, colours, preferences and
// the device events that are not about lines, painting or navigation.
#include "ui/windows/code/dasmwindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/image.h"
#include "core/instwalk.h"
#include "project/sysvar.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmexport.h"
#include "ui/windows/code/sidebar.h"
#include "ui/widgets/helpers.h"

// Builds the disassembly window, wires its actions, timers and canvas events, and keeps its look
// and action states in step with preferences and device events. Construction creates the form
// first, then binds and connects it, because the later steps use the widgets and actions made by
// the earlier ones. A view option travels in a loop: its action writes a preference, and
// SetPreference then updates the side bar or rebuilds the lines. Most events end in Repaint, which
// refreshes the side bar, arms the work timer and schedules a canvas update. One static pointer
// holds the window in use; the constructor sets it and the destructor clears it.
U64 Core::DataSplitAddr = ~0ull;

static CDisassemblyWindow* _instance = nullptr;
static const CFG_GROUP_PATH _settingsGroups = {"AppData", "DisassemblyWindow"};

void (*CDisassemblyWindow::MakeHook)() = nullptr;

// Asks the owner through Placed first and makes a window under the given parent only when that
// yields none. The parent is ignored once a window exists.
CDisassemblyWindow* CDisassemblyWindow::Instance(QWidget* parent) {
  if (!Placed()) _instance = new CDisassemblyWindow(parent);
  return _instance;
}

CDisassemblyWindow* CDisassemblyWindow::Existing() { return _instance; }

// The hook returns nothing. The window it makes registers itself in the constructor, which is why
// the pointer is read again after the call. Without a hook the result stays null.
CDisassemblyWindow* CDisassemblyWindow::Placed() {
  if (!_instance && MakeHook) MakeHook();  // the owner makes it in its place
  return _instance;
}

// --- construction ---------------------------------------------------------------------------------

CDisassemblyWindow::CDisassemblyWindow(QWidget* parent, Qt::WindowFlags flags)
    : CWindow(parent, "DisassemblyWindow", flags),
      addrBuffer(10000, ~0ull),
      topLine(0),
      arrangeMode(0),
      savedAnchorAddr(~0ull),
      savedCursorAddr(~0ull),
      widestText(0),
      lineHeight(GUI_GetLineHeight(FONT_ASM_CODE)),
      charWidth(GUI_GetTextWidth(FONT_ASM_CODE, "0")),
      addrColumnWidth(11),
      cursorShown(true),
      callSiteRows(10000, 0),
      callSiteCount(0),
      cursor(-1, -1),
      anchor(-1, -1),
      rememberedColumn(0),
      blockMode(false),
      historyPos(0),
      lastInputText("0"),
      previousPC(~0ull),
      dasmConfig(-1),
      workTimer(nullptr),
      cursorBlinkTimer(nullptr) {
  // Registers before the widgets are built, so a call to Placed or Existing during construction
  // finds this window and the hook does not run a second time. A further window does not displace
  // the one already registered.
  if (!_instance) _instance = this;
  InitWidgets();
  ConnectSignals();
  sideBar->active = false;
  sideBar->LoadIcons();
  // The icons stay 5 pixels smaller than the row, so an 18 pixel row gets 13 pixel icons. The same
  // margin is used wherever the row height or the icons change.
  sideBar->SetIconSize(sideBar->rowHeight - 5);
  sideBar->update();
  if (active) {
    active = false;
    emit ActivationChanged(false);
    Repaint();
  }
  Repaint();
  // Starts with both flags cleared and announces each change, so that listeners agree with the
  // window. OnDeviceDisconnectDone tests 0x8 to decide whether the lines are dropped.
  for (WINDOW_FLAGS f : {WINDOW_FLAGS(0x4), WINDOW_FLAGS(0x8)}) {
    SetFlag(f, false);
    emit FlagChanged(f, false);
  }
  LoadSettings();
  widestText = 0;
  topLine = 0;
  // (-1, -1) means no caret. Setting cursor and anchor to the same point also means no selection,
  // since HasSelection just compares the two.
  cursor = anchor = QPoint(-1, -1);
  sideBar->Clear();
  dirtyRows.clear();
  block = DASM_LINE_BLOCK();
  UpdateAddrColumnWidth();
  emit ContentChanged();
}

CDisassemblyWindow::~CDisassemblyWindow() {
  SaveSettings();
  // The pointer is cleared only by the window it refers to, so destroying a second window leaves
  // the registered one reachable.
  if (_instance == this) _instance = nullptr;
}

void CDisassemblyWindow::LoadSettings() {
  // With no stored value the location dialog proposes "0", the same default as in the constructor.
  lastInputText = CFG_GetValue(_settingsGroups, "Last Input Text", "0").toString();
}

void CDisassemblyWindow::SaveSettings() { CFG_SetValue(_settingsGroups, "Last Input Text", lastInputText); }

// The owner becomes the Qt parent and deletes the action. The object name has to be unique within
// the form, as it identifies the action there. A null icon name leaves the action without an icon.
static QAction* _MakeAction(QWidget* owner, const char* name, const char* icon, bool checkable, bool checked,
                            bool enabled) {
  QAction* a = new QAction(owner);
  a->setObjectName(name);
  if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
  a->setCheckable(checkable);
  // Qt ignores the checked state of an action that is not checkable, so it is set after
  // setCheckable and only where it applies.
  if (checkable) a->setChecked(checked);
  a->setEnabled(enabled);
  // With this context a shortcut fires only while the focus is in a widget that holds the action
  // or in one of its children. That lets a bare letter serve as a shortcut without catching typing
  // in other windows.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

// Lays out a grid with two columns: the frame with side bar and canvas on the left, the vertical
// scroll bar on the right, and the horizontal scroll bar below across both. The actions are
// created afterwards with their initial states, which UpdateActions later replaces for most of
// them.
void CDisassemblyWindow::SetupForm() {
  resize(927, 622);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setFocusPolicy(Qt::StrongFocus);
  setWindowIcon(GUI_GetIcon("block.png"));
  centralwidget = new QWidget(this);
  centralwidget->setObjectName("centralwidget");
  gridLayout = new QGridLayout(centralwidget);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  frame = new QFrame(centralwidget);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Sunken);
  horizontalLayout_2 = new QHBoxLayout(frame);
  horizontalLayout_2->setObjectName("horizontalLayout_2");
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  sideBar = new CSideBar(frame);
  sideBar->setObjectName("sideBar");
  sideBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  sideBar->setMinimumSize(20, 0);
  horizontalLayout_2->addWidget(sideBar);
  canvasWidget = new QWidget(frame);
  canvasWidget->setObjectName("canvasWidget");
  // This font only lasts until InitWidgets sets the code font with its adjusted spacing.
  canvasWidget->setFont(QFont("Courier", 9));
  // Without tracking, Qt sends move events only while a button is held, and OnEditorMouseMoved
  // would not see plain hovering.
  canvasWidget->setMouseTracking(true);
  canvasWidget->setFocusPolicy(Qt::StrongFocus);
  horizontalLayout_2->addWidget(canvasWidget);
  gridLayout->addWidget(frame, 0, 0);
  scrollBar = new QScrollBar(Qt::Vertical, centralwidget);
  scrollBar->setObjectName("scrollBar");
  gridLayout->addWidget(scrollBar, 0, 1);
  frameHorizScrollBar = new QFrame(centralwidget);
  frameHorizScrollBar->setObjectName("frameHorizScrollBar");
  frameHorizScrollBar->setAutoFillBackground(true);
  frameHorizScrollBar->setFrameShape(QFrame::NoFrame);
  frameHorizScrollBar->setFrameShadow(QFrame::Raised);
  horizontalLayout = new QHBoxLayout(frameHorizScrollBar);
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  scrollBarH = new QScrollBar(Qt::Horizontal, frameHorizScrollBar);
  scrollBarH->setObjectName("scrollBarH");
  scrollBarH->setMaximum(0);
  horizontalLayout->addWidget(scrollBarH);
  gridLayout->addWidget(frameHorizScrollBar, 1, 0, 1, 2);
  setCentralWidget(centralwidget);

  actionAsmGotoPC = _MakeAction(this, "actionAsmGotoPC", "arrow-pc.png", false, false, true);
  actionAsmGotoAddr = _MakeAction(this, "actionAsmGotoAddr", "go-to.png", false, false, true);
  actionAsmShowTargetAddr = _MakeAction(this, "actionAsmShowTargetAddr", "document-block.png", false, false, true);
  actionAsmGoBack = _MakeAction(this, "actionAsmGoBack", "go-back.png", false, false, true);
  actionAsmGoForward = _MakeAction(this, "actionAsmGoForward", "go-back.png", false, false, true);
  actionAsmSetNextPC = _MakeAction(this, "actionAsmSetNextPC", "set-next-statement.png", false, false, false);
  actionAsmRunToCursor = _MakeAction(this, "actionAsmRunToCursor", "arrow-cursor.png", false, false, false);
  actionAsmShowSource = _MakeAction(this, "actionAsmShowSource", nullptr, true, true, true);
  actionAsmShowCodeProfile = _MakeAction(this, "actionAsmShowCodeProfile", nullptr, true, false, false);
  actionAsmResetCodeProfile = _MakeAction(this, "actionAsmResetCodeProfile", nullptr, false, false, false);
  actionAsmLoadPlugin = _MakeAction(this, "actionAsmLoadPlugin", "script--plus.png", false, false, false);
  actionAsmReloadPlugins = _MakeAction(this, "actionAsmReloadPlugins", "script--reload.png", false, false, false);
  actionAsmShowLabels = _MakeAction(this, "actionAsmShowLabels", nullptr, true, true, true);
  actionAsmShowInstEncodings = _MakeAction(this, "actionAsmShowInstEncodings", nullptr, true, true, true);
  actionAsmShowPseudoInsts = _MakeAction(this, "actionAsmShowPseudoInsts", nullptr, true, true, true);
  // Sets texts on the actions, so it has to come after all of them are created.
  RetranslateForm();
  // Qt matches slots named on_object_signal here. The slots of this class are named differently,
  // so their connections are made in ConnectSignals.
  QMetaObject::connectSlotsByName(this);
}

void CDisassemblyWindow::RetranslateForm() {
  auto tr = [](const char* text) { return QCoreApplication::translate("DisassemblyWindow", text); };
  setWindowTitle(tr("DisassemblyWindow"));
  actionAsmGotoPC->setText(tr("Go To &PC"));
  // A bare P works because _MakeAction limits the shortcut to this window and its children.
  actionAsmGotoPC->setShortcut(QKeySequence("P"));
  actionAsmGotoAddr->setText(tr("&Go To..."));
  actionAsmShowTargetAddr->setText(tr("Sho&w Target Address"));
  actionAsmGoBack->setText(tr("Go Bac&k"));
  actionAsmGoForward->setText(tr("Go For&ward"));
  actionAsmSetNextPC->setText(tr("Set &Next PC"));
  actionAsmRunToCursor->setText(tr("&Run To Cursor"));
  actionAsmShowSource->setText(tr("S&ource Lines"));
  actionAsmShowCodeProfile->setText(tr("&Execution Counters"));
  actionAsmResetCodeProfile->setText(tr("&Reset Execution Counters"));
  actionAsmLoadPlugin->setText(tr("&Load Plugin..."));
  actionAsmReloadPlugins->setText(tr("&Reload Plugin(s)"));
  actionAsmShowLabels->setText(tr("&Labels"));
  actionAsmShowInstEncodings->setText(tr("&Instruction Encodings"));
  actionAsmShowPseudoInsts->setText(tr("&Pseudo Instructions"));
}

// The canvas font: the code font with its letter spacing set so that every
// character of a drawn text advances by the window's integer character
// width. Columns inside one text (a span, a label line, a plain line) then
// fall on the same grid as the columns the window places itself, which the
// caret, selections and mouse positions use.
static QFont _GridFont(const QFont& font, int charWidth) {
  QFont grid(font);
  // Clears any spacing the font already carries, so that the advance measured next is the natural
  // one.
  grid.setLetterSpacing(QFont::AbsoluteSpacing, 0);
  const qreal advance = QFontMetricsF(grid).horizontalAdvance(QLatin1Char('0'));
  // The spacing is the difference to the integer width and may be negative: with a natural advance
  // of 7.2 and a width of 7 it is -0.2, with a width of 8 it is 0.8. Over 100 characters the
  // uncorrected 0.2 would shift the text by 20 pixels against the caret. Only "0" is measured, so
  // the grid holds for fonts with a fixed pitch. A zero width or advance leaves the font
  // unchanged.
  if (charWidth > 0 && advance > 0) grid.setLetterSpacing(QFont::AbsoluteSpacing, charWidth - advance);
  return grid;
}

void CDisassemblyWindow::InitWidgets() {
  SetupForm();
  // Needs the actions from SetupForm. _CommandAction later relies on this binding to get from a
  // form action to its command.
  CMD_BindActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  canvasWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  canvasWidget->setFont(_GridFont(GUI_GetFont(FONT_ASM_CODE), charWidth));
  // Qt no longer clears the canvas before a paint event, so the paint code must fill every pixel
  // it is asked to draw.
  canvasWidget->setAttribute(Qt::WA_OpaquePaintEvent);
  canvasWidget->setCursor(Qt::IBeamCursor);
  sideBar->rowHeight = GUI_GetLineHeight(FONT_ASM_CODE);
  sideBar->SetIconSize(sideBar->rowHeight - 5);
  sideBar->SetFont(GUI_GetFont(FONT_EXEC_CNT_ASM));
  sideBar->update();
  // The range is symmetric around 0 and independent of the number of lines loaded.
  scrollBar->setRange(-2147483647, 2147483647);
  // The right margin equals the width of the vertical scroll bar, so the horizontal bar ends where
  // the vertical one begins although its frame spans both columns.
  frameHorizScrollBar->setContentsMargins(0, 0, scrollBar->sizeHint().width(), 0);
  workTimer = new QTimer(this);
  // Single shot: each timeout needs a new StartWorkTimer call, so an idle window causes no
  // periodic work.
  workTimer->setSingleShot(true);
  workTimer->setInterval(10);
  cursorBlinkTimer = new QTimer(this);
  cursorBlinkTimer->setInterval(500);
  cursorBlinkTimer->start();
  scrollBar->setFocusPolicy(Qt::NoFocus);
  scrollBarH->setFocusPolicy(Qt::NoFocus);
  sideBar->setFocusPolicy(Qt::NoFocus);
  sideBar->show();
  // Focus given to the window goes to the canvas, where the event filter receives the keys. The
  // scroll bars and the side bar take no focus, so clicking them leaves the keyboard with the
  // canvas.
  setFocusProxy(canvasWidget);
}

// Only triggered() is connected for the actions, not toggled(). Calling setChecked from code
// therefore does not run a handler, which lets UpdateActions and SyncViewActions set check marks
// without writing preferences back.
void CDisassemblyWindow::ConnectSignals() {
  Connect(workTimer, SIGNAL(timeout()), this, SLOT(OnWorkTimerTimeout()));
  Connect(cursorBlinkTimer, SIGNAL(timeout()), this, SLOT(OnCursorBlinkTimeout()));
  Connect(scrollBar, SIGNAL(actionTriggered(int)), this, SLOT(OnVertScrollbarActionTriggered(int)));
  Connect(scrollBarH, SIGNAL(actionTriggered(int)), this, SLOT(OnHorizScrollbarActionTriggered(int)));
  Connect(actionAsmGotoPC, SIGNAL(triggered()), this, SLOT(OnActionShowPCTriggered()));
  Connect(actionAsmSetNextPC, SIGNAL(triggered()), this, SLOT(OnActionSetNextPCTriggered()));
  Connect(actionAsmRunToCursor, SIGNAL(triggered()), this, SLOT(OnActionRunToCursorTriggered()));
  Connect(actionAsmShowSource, SIGNAL(triggered()), this, SLOT(OnActionShowSourceTriggered()));
  Connect(actionAsmShowLabels, SIGNAL(triggered()), this, SLOT(OnActionShowLabelsTriggered()));
  Connect(actionAsmGotoAddr, SIGNAL(triggered()), this, SLOT(OnActionGotoAddrTriggered()));
  Connect(actionAsmShowPseudoInsts, SIGNAL(triggered()), this, SLOT(OnActionShowPseudoInstsTriggered()));
  Connect(actionAsmGoBack, SIGNAL(triggered()), this, SLOT(OnActionGoBackTriggered()));
  Connect(actionAsmGoForward, SIGNAL(triggered()), this, SLOT(OnActionGoForwardTriggered()));
  Connect(actionAsmShowTargetAddr, SIGNAL(triggered()), this, SLOT(OnActionShowTargetAddrTriggered()));
  Connect(actionAsmShowCodeProfile, SIGNAL(triggered()), this, SLOT(OnActionShowCodeProfileTriggered()));
  Connect(actionAsmShowInstEncodings, SIGNAL(triggered()), this, SLOT(OnActionShowInstEncodingsTriggered()));
  Connect(actionAsmLoadPlugin, SIGNAL(triggered()), this, SLOT(OnActionLoadPluginTriggered()));
  Connect(actionAsmReloadPlugins, SIGNAL(triggered()), this, SLOT(OnActionReloadPluginsTriggered()));
  // Connected signal to signal: the window does not reset the counters itself but passes the
  // request to whoever listens.
  Connect(actionAsmResetCodeProfile, SIGNAL(triggered()), this, SIGNAL(ResetExecCounters()));
  Connect(sideBar, SIGNAL(MouseClicked(int,int)), this, SLOT(OnSidebarClicked(int,int)));
  Connect(sideBar, SIGNAL(StateChanged()), this, SLOT(OnSidebarStateChanged()));
  // Routes the canvas events through eventFilter, which calls the mouse, key and wheel handlers.
  canvasWidget->installEventFilter(this);
}

// A shortcut limited to a widget works only for actions added to that widget, so both the shared
// commands and the window's own actions are added here. A command without an action is skipped.
void CDisassemblyWindow::AddShortcutActions() {
  for (int id : {int(CMD_EDIT_COPY), int(CMD_SHOW_SOURCE), int(CMD_SHOW_DEFINITION), int(CMD_SHOW_DECLARATION),
                 int(CMD_BP_SET), int(CMD_BP_CLEAR), int(CMD_BP_ENABLE), int(CMD_BP_DISABLE),
                 int(CMD_BP_EDIT_DIALOG)})
    if (QAction* a = CMD_GetAction(id)) addAction(a);
  for (QAction* a : {actionAsmSetNextPC, actionAsmRunToCursor, actionAsmShowCodeProfile, actionAsmShowInstEncodings,
                     actionAsmGotoPC, actionAsmGotoAddr, actionAsmShowTargetAddr, actionAsmGoBack, actionAsmGoForward,
                     actionAsmShowSource, actionAsmShowPseudoInsts, actionAsmResetCodeProfile, actionAsmLoadPlugin,
                     actionAsmReloadPlugins})
    addAction(a);
}

// Run at this point rather than in the constructor because it looks up shared command actions,
// which belong to the GUI as a whole.
void CDisassemblyWindow::OnGuiInitComplete() { AddShortcutActions(); }

// --- states ----------------------------------------------------------------------------------------------

bool CDisassemblyWindow::IsShowingExtras() const {
  return actionAsmShowSource->isChecked() || actionAsmShowLabels->isChecked();
}

// True also without a device or a connection, so callers can treat "no target" like a halted one.
// UpdateActions needs the distinction and works out its own flags.
bool CDisassemblyWindow::IsNotRunning() const {
  const CDevice* d = CDevice::Instance();
  return !d || !d->IsConnected() || d->IsHalted();
}

// Returns the shared command action when the form action has a command id and that command has an
// action, and the form action itself otherwise. State must be set and read through the same
// action, or a check mark shown to the user and the one a handler reads could differ.
static QAction* _CommandAction(QAction* formAction) {
  const I32 id = CMD_GetActionId(formAction);
  QAction* a = id >= 0 ? CMD_GetAction(id) : nullptr;
  return a ? a : formAction;
}

// Recomputes states from the caret, the device, the history and the preferences. It keeps nothing
// between calls, so it can be called after any change to one of these.
void CDisassemblyWindow::UpdateActions() {
  const QString t = IsEmpty() ? QString() : (HasSelection() ? GetSelectedText() : GetWordUnderCursor());
  const U64 a = GetLineAddr(cursor.y());
  INST_INFO info{};
  bool analysed = false;
  // The analysis runs only for a line with an address that is not data. Otherwise analysed stays
  // false and the action for the target address is disabled.
  if (a != ~0ull && !Core::IsDataAddr(a)) analysed = AnalyzeAt(a, &info);
  const CDevice* d = CDevice::Instance();
  const bool connected = d && d->IsConnected();
  const bool halted = connected && d->IsHalted();
  const U64 pc = d ? d->GetCurrentPC() : ~0ull;
  _CommandAction(actionAsmGotoAddr)->setEnabled(true);
  // The PC is offered while disconnected or halted, but not while the target runs, and only if it
  // is known (not ~0).
  _CommandAction(actionAsmGotoPC)->setEnabled((!connected || halted) && pc != ~0ull);
  QAction* target = _CommandAction(actionAsmShowTargetAddr);
  target->setVisible(true);
  target->setEnabled(analysed && (info.Flags & INST_FLAG_DIRECT));
  QAction* back = _CommandAction(actionAsmGoBack);
  QAction* forward = _CommandAction(actionAsmGoForward);
  back->setVisible(true);
  forward->setVisible(true);
  // With three entries, position 0 allows only forward, 1 allows both and 2 only back. Position 3,
  // equal to the count, is the live view and also allows only back. The isEmpty test covers an
  // empty history.
  back->setEnabled(!history.isEmpty() && historyPos > 0);
  forward->setEnabled(!history.isEmpty() && historyPos < history.size() - 1);
  // halted implies a connection, so both actions are disabled without a target as well as while it
  // runs.
  _CommandAction(actionAsmSetNextPC)->setEnabled(halted);
  _CommandAction(actionAsmRunToCursor)->setEnabled(halted);
  const I64 source = APPVAR_Get(VAR_TRACE_SOURCE);
  // The trace source selects the capability to query: 1 gives 4, 2 gives 5 and any other value
  // gives 6. The counter actions are hidden, not just disabled, when the device lacks it or there
  // is no device.
  const int capability = source == 1 ? 4 : (source == 2 ? 5 : 6);
  const bool counters = d && d->GetHWCapability(capability) != 0;
  for (QAction* c : {_CommandAction(actionAsmShowCodeProfile), _CommandAction(actionAsmResetCodeProfile)}) {
    c->setVisible(counters);
    c->setEnabled(counters);
  }
  for (QAction* c : {_CommandAction(actionAsmLoadPlugin), _CommandAction(actionAsmShowInstEncodings)}) {
    c->setVisible(true);
    c->setEnabled(true);
  }
  QAction* reload = _CommandAction(actionAsmReloadPlugins);
  reload->setVisible(true);
  reload->setEnabled(!CODE_DasmPlugins().isEmpty());
  if (!t.isEmpty()) CMD_SetArgsFromVariants(CMD_WATCH_QUICK, {t});
  else CMD_ClearInvocation(CMD_WATCH_QUICK);
  _CommandAction(actionAsmShowCodeProfile)->setChecked(APPVAR_Get(PREF_SHOW_EXEC_COUNTERS_ASM) != 0);
  _CommandAction(actionAsmShowInstEncodings)->setChecked(APPVAR_Get(PREF_SHOW_ENCODINGS_ASM) != 0);
  _CommandAction(actionAsmShowPseudoInsts)->setChecked(APPVAR_Get(PREF_SHOW_PSEUDO_INSTS) != 0);
  UpdateSymbolActions();
  CWindow::UpdateActions();
}

void CDisassemblyWindow::UpdateSymbolActions() {
  const QString t = HasSelection() ? GetSelectedText() : GetWordUnderCursor();
  if (t.isEmpty()) return;
  for (int id : {int(CMD_SHOW_DATA), int(CMD_SHOW_SOURCE), int(CMD_SHOW_DEFINITION), int(CMD_SHOW_DECLARATION)})
    CMD_SetArgsFromVariants(id, {t});
}

// Sets the form's own check marks, which IsShowingExtras reads.
void CDisassemblyWindow::SyncViewActions() {
  actionAsmShowSource->setChecked(APPVAR_Get(PREF_SHOW_ASM_SOURCE) != 0);
  actionAsmShowLabels->setChecked(APPVAR_Get(PREF_SHOW_ASM_LABELS) != 0);
}

// --- CWindow virtuals -------------------------------------------------------------------------

void CDisassemblyWindow::Clear() {
  // Resets the line state together, because caret, top line and dirty rows are indexes into the
  // block or the view and mean nothing once the block is replaced. The signal comes last, when
  // listeners already see an empty window. History and the last input are kept.
  cursor = anchor = QPoint(-1, -1);
  widestText = 0;
  topLine = 0;
  sideBar->Clear();
  dirtyRows.clear();
  block = DASM_LINE_BLOCK();
  emit ContentChanged();
}

// What counts as content depends on the connection: with a target it is the lines loaded, without
// one it is whether the program image has segments. Before the core plug-in is ready the window is
// empty in either case.
bool CDisassemblyWindow::IsEmpty() const {
  if (!COREHOST_IsPluginInitialized()) return true;
  const CDevice* d = CDevice::Instance();
  if (d && d->IsConnected()) return block.lines.isEmpty();
  return IMG_State.segmentCount == 0;
}

QString CDisassemblyWindow::GetEmptyWindowText(DEBUG_STATES) const {
  if (COREHOST_IsPluginInitialized()) return "No program data";
  return QString::fromUtf8(MSG_Format(219, nullptr, 0));
}

// Nothing is drawn synchronously. Qt merges several update() calls into one paint event and
// StartWorkTimer ignores repeats, so calling this more than once in a row costs little.
void CDisassemblyWindow::Repaint() {
  OnSidebarStateChanged();
  StartWorkTimer();
  canvasWidget->update();
}

void CDisassemblyWindow::StartWorkTimer() {
  // A running timer is not restarted. Requests at 0 and 6 ms share the timeout at about 10 ms, and
  // a steady stream of repaints cannot keep pushing it back.
  if (!workTimer->isActive()) workTimer->start();
}

void CDisassemblyWindow::SetActive(bool on) {
  sideBar->active = on;
  sideBar->LoadIcons();
  sideBar->SetIconSize(lineHeight - 5);
  sideBar->update();
  // Cancels a pending timeout, so that it does not arrive after the window has been activated.
  if (on) deactivateTimer->stop();
  if (active != on) {
    active = on;
    emit ActivationChanged(on);
    Repaint();
  }
  Repaint();
}

// Line height and character width are read from the font slot, not from the passed font, so the
// slot must already hold the new font when this is called. The character width has to be updated
// before _GridFont uses it.
void CDisassemblyWindow::SetFont(int slot, QFont& font) {
  if (slot == FONT_ASM_CODE) {
    lineHeight = GUI_GetLineHeight(FONT_ASM_CODE);
    charWidth = GUI_GetTextWidth(FONT_ASM_CODE, "0");
    sideBar->rowHeight = lineHeight;
    sideBar->SetIconSize(lineHeight - 5);
    sideBar->update();
    canvasWidget->setFont(_GridFont(font, charWidth));
    sideBar->SetFont(GUI_GetFont(FONT_EXEC_CNT_ASM));
  } else if (slot == FONT_EXEC_CNT_ASM) {
    sideBar->SetFont(font);
  }
  // The horizontal range depends on the character width in pixels, so it is recomputed before the
  // repaint.
  UpdateHorizScrollBar();
  Repaint();
}

void CDisassemblyWindow::SetColor(int colorId, QColor&) {
  sideBar->LoadIcons();
  sideBar->SetIconSize(lineHeight - 5);
  sideBar->update();
  // An invalid colour marks the cached background as stale, so it is looked up again at its next
  // use. Other colour ids leave the cache alone.
  if (colorId == COLOR_ASM_BACKG) windowBackground = QColor();
  Repaint();
}

// Sorts preferences by how much they invalidate: decoded instructions, the list of lines, or only
// a part of the side bar. Other ids just reach the UpdateActions call at the end, which also
// refreshes the check marks of the counter, encoding and pseudo instruction actions.
void CDisassemblyWindow::SetPreference(int id, I64 value) {
  switch (id) {
    case PREF_HEX_BLOCK_SEPARATOR:
    case PREF_SHOW_PSEUDO_INSTS:
    case PREF_DASM_REG_NAME_FORMAT:
      // These options change the instruction text, so cached results must go before Rebuild asks
      // for it again, or the old text would come back.
      INSTWALK_ClearCaches();
      Rebuild();
      break;
    case PREF_HIDE_MAPPING_SYMBOL_LABELS:
    case PREF_SHOW_ENCODINGS_ASM:
      Rebuild();
      break;
    case PREF_SHOW_ASM_SOURCE:
    case PREF_SHOW_ASM_LABELS:
      // Comes before Rebuild because IsShowingExtras answers from these check marks, not from the
      // preferences.
      SyncViewActions();
      Rebuild();
      break;
    case PREF_SHOW_BP_BAR_ASM: sideBar->SetIconsVisible(value != 0); break;
    case PREF_SHOW_EXEC_COUNTERS_ASM: sideBar->SetCountersVisible(value != 0); break;
    default: break;
  }
  UpdateActions();
}

// The arguments are not used; the update functions take the sizes they need from the widgets.
void CDisassemblyWindow::OnSizeChanged(int, int) {
  UpdateHorizScrollBar();
  UpdateVertScrollBar();
  UpdateSidebar();
  Repaint();
}

void CDisassemblyWindow::OnVisibilityChanged(bool visible) {
  if (visible) Repaint();
  CWindow::OnVisibilityChanged(visible);
}

void CDisassemblyWindow::OnContentChanged() {
  // The address column is measured anew before the base class handles the change, as new lines may
  // need a different width.
  UpdateAddrColumnWidth();
  CWindow::OnContentChanged();
}

void CDisassemblyWindow::OnFocusChanged(bool gained) {
  if (gained) {
    OnSidebarStateChanged();
    Activate();
    // Restarts the interval, so together with cursorShown the caret is visible for a full 500 ms
    // after the focus arrives.
    cursorBlinkTimer->start();
    cursorShown = true;
  } else {
    // Without focus the timer stops and the caret stays hidden, rather than freezing in whichever
    // phase it was in.
    cursorBlinkTimer->stop();
    cursorShown = false;
  }
  CWindow::OnFocusChanged(gained);
}

void CDisassemblyWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) { UpdateSidebar(); }

// Fills the dialog with the function at the caret and the visible address range, then hands the
// accepted settings to the export command as strings. Cancelling runs no command; the dialog is
// deleted either way.
void CDisassemblyWindow::OnActionExportTriggered() {
  CDisassemblyExportDialog* dialog = new CDisassemblyExportDialog(GUI_GetMainWindow());
  DASM_EXPORT_SETTINGS s = dialog->GetSettings();
  s.funcHandle = ELF_GetFuncAtAddr(GetCursorAddr());
  s.startAddr = GetLineAddr(topLine);
  s.endAddr = GetLineAddr(topLine + GetVisibleRowCount());
  dialog->SetSettings(s);
  if (CDisassemblyExportDialog::Run(dialog) == QDialog::Accepted) {
    const DASM_EXPORT_SETTINGS out = dialog->GetSettings();
    CMD_Execute(CMD_EXPORT_DISASSEMBLY, {out.filePath, out.entityText, QString::number(out.flags)});
  }
  delete dialog;
}

// Returning false lets the canvas process the event as well, true ends it here. Mouse events are
// passed on, the wheel is consumed, and for keys the handler decides. Everything else, painting
// included, goes to the base class.
bool CDisassemblyWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == canvasWidget) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        QMouseEvent* m = static_cast<QMouseEvent*>(event);
        OnEditorClicked(m->position().toPoint(), int(m->button()));
        return false;
      }
      // A press or drag may have changed the selection or the word at the caret, so the actions
      // are refreshed once the button is up.
      case QEvent::MouseButtonRelease: UpdateActions(); return false;
      case QEvent::MouseButtonDblClick: {
        QMouseEvent* m = static_cast<QMouseEvent*>(event);
        OnEditorDoubleClicked(m->position().toPoint(), int(m->button()));
        return false;
      }
      case QEvent::MouseMove: {
        QMouseEvent* m = static_cast<QMouseEvent*>(event);
        OnEditorMouseMoved(m->position().toPoint(), m->buttons());
        return false;
      }
      case QEvent::KeyPress: return OnKeyPressed(static_cast<QKeyEvent*>(event));
      case QEvent::Wheel: OnMouseWheelScrolled(static_cast<QWheelEvent*>(event)); return true;
      default: break;
    }
  }
  return CWindow::eventFilter(watched, event);
}

// --- device events -----------------------------------------------------------------------------

void CDisassemblyWindow::OnDeviceDisconnectDone() {
  emit ContentChanged();
  // The lines are dropped only when the flag is set. Otherwise they stay, and IsEmpty now judges
  // by the program image instead of the block.
  if (TestFlag(WINDOW_FLAGS(0x8))) Clear();
  update();
  UpdateActions();
}

void CDisassemblyWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  // A hidden or disabled window skips all of this, the base handler included. OnVisibilityChanged
  // repaints it when it is shown again.
  if (!IsEnabled() || !IsVisible()) return;
  Repaint();
  UpdateSidebar();
  UpdateActions();
  CWindow::OnDeviceResumeDone(mode);
}

void CDisassemblyWindow::OnDeviceStepped(U64 pc) {
  UpdateActions();
  CWindow::OnDeviceStepped(pc);
}

void CDisassemblyWindow::OnDeviceStartInstTraceDone() { sideBar->OnDeviceStartInstTraceDone(); }
void CDisassemblyWindow::OnDeviceStopInstTraceDone() { sideBar->OnDeviceStopInstTraceDone(); }

void CDisassemblyWindow::OnDeviceConfigParamChanged(int param, int) {
  // Other parameters do not affect this view, so they cause no repaint.
  if (param != 9) return;
  StartWorkTimer();
  canvasWidget->update();
}

// Updates all three places that depend on breakpoints: the marks in the side bar, the actions and
// the canvas.
void CDisassemblyWindow::OnDeviceBPStateChanged() {
  UpdateSidebar();
  UpdateActions();
  Repaint();
}

void CDisassemblyWindow::OnDeviceTPStateChanged() {
  UpdateSidebar();
  UpdateActions();
  Repaint();
}

// --- view-option actions ---------------------------------------------------------------------------

void CDisassemblyWindow::OnActionShowSourceTriggered() {
  // Qt flips a checkable action before it emits triggered(), so isChecked() is already the new
  // state. The handler only writes the preference; the lines change when SetPreference is called
  // for it.
  APP_EditPreference(PREF_SHOW_ASM_SOURCE, actionAsmShowSource->isChecked() ? 1 : 0, true, true);
}
void CDisassemblyWindow::OnActionShowPseudoInstsTriggered() {
  // Reads the action whose check mark UpdateActions maintains, which may be the shared command
  // action instead of the form's own. The encoding and counter handlers do the same.
  APP_EditPreference(PREF_SHOW_PSEUDO_INSTS, _CommandAction(actionAsmShowPseudoInsts)->isChecked() ? 1 : 0, true,
                     true);
}
void CDisassemblyWindow::OnActionShowLabelsTriggered() {
  APP_EditPreference(PREF_SHOW_ASM_LABELS, actionAsmShowLabels->isChecked() ? 1 : 0, true, true);
}
void CDisassemblyWindow::OnActionShowInstEncodingsTriggered() {
  APP_EditPreference(PREF_SHOW_ENCODINGS_ASM, _CommandAction(actionAsmShowInstEncodings)->isChecked() ? 1 : 0, true,
                     true);
}
void CDisassemblyWindow::OnActionShowCodeProfileTriggered() {
  APP_EditPreference(PREF_SHOW_EXEC_COUNTERS_ASM, _CommandAction(actionAsmShowCodeProfile)->isChecked() ? 1 : 0,
                     true, true);
}
