// sourcewindow.cpp: CSourceWindow: the form with its widgets and actions,
// construction and wiring, and the window operations that fit in a line.
#include "ui/windows/code/sourcewindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/ranges.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "state/documents.h"
#include "ui/widgets/dockablepopup.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/sourceheaderbar.h"

// Builds the source window, wires it up and answers the simple requests made of it. The
// constructor first registers the window in this pointer, then has InitWidgets create and
// configure the form, and only then connects the signals, so the widget changes made during setup
// do not reach the window's own slots. Afterwards most operations pass straight to textEditor,
// while Update and Repaint also bring the program counter marks, the side bar or the header bar
// into line. The pointer holds one window at a time and is cleared by that window's destructor.
static CSourceWindow* _sourceInstance = nullptr;

// The new object is not assigned here because the constructor stores itself in _sourceInstance. A
// window that other code constructed first is therefore returned as it is. The window made here
// has no parent, so Qt deletes it only if it is given one later.
CSourceWindow* CSourceWindow::Instance() {
  if (!_sourceInstance) new CSourceWindow(nullptr);
  return _sourceInstance;
}

// Unlike Instance, this never creates the window, so callers must expect null before the first
// construction and after the destructor has run.
CSourceWindow* CSourceWindow::Existing() { return _sourceInstance; }

// The number is a key computed from the path, not a tab index, so moving or closing tabs does not
// change it.
U32 CSourceWindow::GetFileNo(const QString& path) { return STATE_DocumentKey(path); }

// --- form --------------------------------------------------------------------------------

static QAction* _MakeAction(QWidget* owner, const char* name, const char* text, const char* icon, bool enabled,
                            bool checkable) {
  QAction* a = new QAction(owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(QCoreApplication::translate("SourceWindow", text));
  if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
  a->setEnabled(enabled);
  a->setCheckable(checkable);
  // The shortcut fires while the focus is in a widget the action was added to, or in one of its
  // children. The owner passed to the constructor is only the QObject parent; the shortcut takes
  // effect through addAction, which OnGuiInitComplete calls.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

// Creates the widgets and actions and nothing that depends on their contents. InitWidgets calls it
// first because the rest of the setup dereferences these members without a null check. Calling it
// twice would build a second set of children and overwrite the pointers to the first.
void CSourceWindow::SetupForm() {
  if (objectName().isEmpty()) setObjectName("SourceWindow");
  resize(590, 432);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  setWindowTitle(QCoreApplication::translate("SourceWindow", "SourceWindow"));
  centralwidget = new QWidget(this);
  centralwidget->setObjectName("centralwidget");
  centralwidget->setAutoFillBackground(true);
  // The main grid has three columns. Rows 0 to 2 hold the tab bar, a separator and the header bar
  // across the full width; row 3 holds the side bar, the editor and the vertical scroll bar; row 4
  // holds the horizontal scroll bar under the first two columns.
  gridLayout_2 = new QGridLayout(centralwidget);
  gridLayout_2->setObjectName("gridLayout_2");
  gridLayout_2->setSpacing(0);
  gridLayout_2->setContentsMargins(0, 0, 0, 0);

  frameTabBar = new QFrame(centralwidget);
  frameTabBar->setObjectName("frameTabBar");
  frameTabBar->setAutoFillBackground(true);
  frameTabBar->setFrameShape(QFrame::NoFrame);
  frameTabBar->setFrameShadow(QFrame::Raised);
  horizontalLayout_2 = new QHBoxLayout(frameTabBar);
  horizontalLayout_2->setObjectName("horizontalLayout_2");
  horizontalLayout_2->setSpacing(0);
  horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
  spacerWidget = new QWidget(frameTabBar);
  spacerWidget->setObjectName("spacerWidget");
  spacerWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  spacerWidget->setMaximumSize(16777215, 0);
  horizontalLayout_2->addWidget(spacerWidget);
  tabWidget = new QTabWidget(frameTabBar);
  tabWidget->setObjectName("tabWidget");
  tabWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The height cap of 0 gives the tab widget no vertical room for as long as it stands. The width
  // is left at Qt's upper limit, so only the height is constrained.
  tabWidget->setMaximumSize(16777215, 0);
  tabWidget->setFocusPolicy(Qt::TabFocus);
  tabWidget->setTabPosition(QTabWidget::North);
  tabWidget->setTabShape(QTabWidget::Triangular);
  tabWidget->setIconSize(QSize(8, 8));
  tabWidget->setUsesScrollButtons(true);
  tabWidget->setDocumentMode(true);
  tabWidget->setTabsClosable(true);
  tabWidget->setMovable(true);
  horizontalLayout_2->addWidget(tabWidget);
  tabBarDropDownButton = new QToolButton(frameTabBar);
  tabBarDropDownButton->setObjectName("tabBarDropDownButton");
  tabBarDropDownButton->setMaximumSize(17, 10);
  horizontalLayout_2->addWidget(tabBarDropDownButton);
  gridLayout_2->addWidget(frameTabBar, 0, 0, 1, 3);

  lineHeaderBarTop = new QFrame(centralwidget);
  lineHeaderBarTop->setObjectName("lineHeaderBarTop");
  lineHeaderBarTop->setStyleSheet("color:palette(light)");
  lineHeaderBarTop->setFrameShape(QFrame::HLine);
  lineHeaderBarTop->setFrameShadow(QFrame::Sunken);
  gridLayout_2->addWidget(lineHeaderBarTop, 1, 0, 1, 3);

  frameHeaderBar = new QFrame(centralwidget);
  frameHeaderBar->setObjectName("frameHeaderBar");
  frameHeaderBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  frameHeaderBar->setAutoFillBackground(true);
  frameHeaderBar->setFrameShape(QFrame::NoFrame);
  frameHeaderBar->setFrameShadow(QFrame::Plain);
  gridLayout = new QGridLayout(frameHeaderBar);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  comboBoxScope = new QComboBox(frameHeaderBar);
  comboBoxScope->setObjectName("comboBoxScope");
  comboBoxScope->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  comboBoxScope->setFocusPolicy(Qt::TabFocus);
  comboBoxScope->setFrame(false);
  // The layout gives the lists their width: their size is never measured
  // over every item (a large file lists thousands of functions).
  comboBoxScope->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  gridLayout->addWidget(comboBoxScope, 2, 0);
  comboBoxSymbols = new CSrcFuncComboBox(frameHeaderBar);
  comboBoxSymbols->setObjectName("comboBoxSymbols");
  comboBoxSymbols->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  comboBoxSymbols->setFocusPolicy(Qt::TabFocus);
  comboBoxSymbols->setFrame(false);
  comboBoxSymbols->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  gridLayout->addWidget(comboBoxSymbols, 2, 1);
  line = new QFrame(frameHeaderBar);
  line->setObjectName("line");
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  gridLayout->addWidget(line, 3, 0, 1, 2);
  gridLayout_2->addWidget(frameHeaderBar, 2, 0, 1, 3);

  sideBar = new CSideBar(centralwidget);
  sideBar->setObjectName("sideBar");
  sideBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  sideBar->setMinimumSize(20, 0);
  gridLayout_2->addWidget(sideBar, 3, 0);
  textEditor = new CSourceEditor(centralwidget);
  textEditor->setObjectName("textEditor");
  textEditor->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  textEditor->setFocusPolicy(Qt::StrongFocus);
  textEditor->setAutoFillBackground(true);
  gridLayout_2->addWidget(textEditor, 3, 1);
  verticalScrollBar = new QScrollBar(Qt::Vertical, centralwidget);
  verticalScrollBar->setObjectName("verticalScrollBar");
  verticalScrollBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  gridLayout_2->addWidget(verticalScrollBar, 3, 2);
  horizontalScrollBar = new QScrollBar(Qt::Horizontal, centralwidget);
  horizontalScrollBar->setObjectName("horizontalScrollBar");
  gridLayout_2->addWidget(horizontalScrollBar, 4, 0, 1, 2);
  // The editor's column takes the width the side bar and the scroll bar
  // leave: with the vertical bar hidden (a document shorter than the
  // window) the bars above would share it out with that empty column.
  gridLayout_2->setColumnStretch(1, 1);
  setCentralWidget(centralwidget);

  actionSrcShowPC = _MakeAction(this, "actionSrcShowPC", "Go To &PC", "arrow-pc.png", true, false);
  actionSrcBreakOnChange =
      _MakeAction(this, "actionSrcBreakOnChange", "Break on &Change", "watchpoint-16.png", true, false);
  actionSrcOpenIncludeFile =
      _MakeAction(this, "actionSrcOpenIncludeFile", "Open Incl&ude File", "document-attribute-h.png", true, false);
  actionSrcShowLine = _MakeAction(this, "actionSrcShowLine", "Go To &Line...", nullptr, true, false);
  actionSrcFindNext = _MakeAction(this, "actionSrcFindNext", "Find Ne&xt", "document-search-result.png", true, false);
  actionSrcFindNextUnderCursor =
      _MakeAction(this, "actionSrcFindNextUnderCursor", "Find Ne&xt", "document-search-result.png", true, false);
  actionSrcFindPrev = _MakeAction(this, "actionSrcFindPrev", "Find Pre&vious", "document-search-result.png", true, false);
  actionSrcShowNextDocument =
      _MakeAction(this, "actionSrcShowNextDocument", "Show Ne&xt Document", "document-search-result.png", true, false);
  actionSrcShowPrevDocument = _MakeAction(this, "actionSrcShowPrevDocument", "Show &Previous Document",
                                          "document-search-result.png", true, false);
  // Actions created with enabled set to false ignore their shortcut as well as the mouse until
  // some code enables them.
  actionSrcSetNextStmnt =
      _MakeAction(this, "actionSrcSetNextStmnt", "Set Ne&xt Statement", "set-next-statement.png", false, false);
  actionSrcSetNextPC = _MakeAction(this, "actionSrcSetNextPC", "Set Ne&xt PC", "set-next-statement.png", false, false);
  actionSrcRunToCursor = _MakeAction(this, "actionSrcRunToCursor", "&Run To Cursor", "arrow-cursor.png", false, false);
  actionSrcExpandLine = _MakeAction(this, "actionSrcExpandLine", "E&xpand Line", nullptr, false, false);
  actionSrcCollapseLine = _MakeAction(this, "actionSrcCollapseLine", "C&ollapse Line", nullptr, false, false);
  actionSrcExpandAllLines =
      _MakeAction(this, "actionSrcExpandAllLines", "E&xpand All", "toggle-small-expand-all.png", false, false);
  actionSrcCollapseAllLines =
      _MakeAction(this, "actionSrcCollapseAllLines", "C&ollapse All", "toggle-small-all.png", false, false);
  actionSrcShowPrevObsvPoint =
      _MakeAction(this, "actionSrcShowPrevObsvPoint", "Previous O&bservation Point", nullptr, false, false);
  actionSrcShowNextObsvPoint =
      _MakeAction(this, "actionSrcShowNextObsvPoint", "Next O&bservation Point", nullptr, false, false);
  actionSrcShowCodeProfile = _MakeAction(this, "actionSrcShowCodeProfile", "&Execution Counters", nullptr, false, true);
  actionSrcShowInstEncodings =
      _MakeAction(this, "actionSrcShowInstEncodings", "&Instruction Encodings", nullptr, false, true);
  actionSrcLockHeaderBar = _MakeAction(this, "actionSrcLockHeaderBar", "Loc&k Header Bar", nullptr, false, true);
  actionSrcResetCodeProfile =
      _MakeAction(this, "actionSrcResetCodeProfile", "&Reset Execution Counters", nullptr, false, false);
  actionSrcGotoHeaderFile =
      _MakeAction(this, "actionSrcGotoHeaderFile", "Go To &Header File", "document-attribute-h.png", true, false);
  // Cut and paste are shortcut actions only; they show no icon.
  actionSrcCut = _MakeAction(this, "actionSrcCut", "Cut", nullptr, true, false);
  // The menu icon is switched off explicitly, so an icon given to the action later still does not
  // show in menus.
  actionSrcCut->setIconVisibleInMenu(false);
  actionSrcPaste = _MakeAction(this, "actionSrcPaste", "Paste", nullptr, true, false);
  actionSrcPaste->setIconVisibleInMenu(false);
  for (QAction* a : {actionSrcSetNextStmnt, actionSrcSetNextPC, actionSrcRunToCursor, actionSrcExpandLine,
                     actionSrcCollapseLine, actionSrcExpandAllLines, actionSrcCollapseAllLines,
                     actionSrcShowCodeProfile, actionSrcLockHeaderBar, actionSrcResetCodeProfile})
    a->setIconText("Clear");
  actionSrcShowInstEncodings->setIconText("Show Instruction Encodings");
  // Qt matches slots named on_<object>_<signal> against the object names of existing children, so
  // this has to come after all the widgets and actions are created and named.
  QMetaObject::connectSlotsByName(this);
}

// Empties the tab widget and sets up the drop-down button beside it. removeTab only takes the page
// out of the widget and does not delete it. Removing index 0 until the count is 0 avoids the index
// shift that a forward loop would run into.
void CSourceWindow::InitTabBar() {
  while (tabWidget->count() > 0) tabWidget->removeTab(0);
  tabWidget->setDocumentMode(true);
  QIcon arrow;
  arrow.addPixmap(GUI_GetPixmap(":/Resources/Icons/arrow-down.png", true), QIcon::Active);
  // The greyed picture is the Normal one and the full arrow the Active one. With auto raise on,
  // the button therefore looks dimmed at rest and lights up under the mouse, although it is
  // enabled throughout.
  arrow.addPixmap(GUI_GetPixmap(":/Resources/Icons/arrow-down-disabled.png", false), QIcon::Normal);
  tabBarDropDownButton->setIcon(arrow);
  tabBarDropDownButton->setIconSize(QSize(16, 16));
  tabBarDropDownButton->setStyleSheet("border:-1px; margin-right:-1px; margin-top:0px;background:transparent");
  tabBarDropDownButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  tabBarDropDownButton->setAutoFillBackground(true);
  tabBarDropDownButton->setAutoRaise(true);
  // The slot is tied to pressed, not clicked, so it runs as the mouse button goes down.
  connect(tabBarDropDownButton, &QToolButton::pressed, this, &CSourceWindow::OnTabBarArrowButtonPressed);
  // With this policy the bar emits customContextMenuRequested instead of handling the menu itself,
  // so a menu appears only if a slot is connected to that signal.
  if (QTabBar* bar = GetTabBar()) bar->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Configures what SetupForm created, in an order that matters: the editor gets its scroll bars and
// font before its line height is read for the side bar. The timers are made last, so code that can
// run earlier has to allow for null timers, as ShowTooltipDelayed does.
void CSourceWindow::InitWidgets() {
  SetupForm();
  CMD_BindActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Focus requests travel along a chain of proxies: the side bar and the tab widget hand them to
  // the window, and the window hands them to textEditor. Keyboard input thus ends up in the editor
  // whichever of them is asked to take the focus.
  sideBar->setFocusProxy(this);
  sideBar->setFocusPolicy(Qt::NoFocus);
  tabWidget->setFocusProxy(this);
  tabWidget->setFocusPolicy(Qt::TabFocus);
  comboBoxScope->setFocusPolicy(Qt::TabFocus);
  comboBoxSymbols->setFocusPolicy(Qt::TabFocus);
  setFocusProxy(textEditor);
  textEditor->SetScrollBars(horizontalScrollBar, verticalScrollBar);
  // The editor is connected to both bars here, ahead of the window's own slots for the vertical
  // bar in ConnectSignals.
  connect(horizontalScrollBar, &QScrollBar::valueChanged, textEditor, &CSourceEditor::OnHScrollBarValueChanged);
  connect(verticalScrollBar, &QScrollBar::valueChanged, textEditor, &CSourceEditor::OnVScrollBarValueChanged);
  textEditor->SetLineNumbersShown(APPVAR_Get(PREF_LINE_NUMBER_FREQ) != 0);
  textEditor->OnFontChanged(GUI_GetFont(FONT_SRC_CODE));
  InitTabBar();
  for (QComboBox* box : {comboBoxScope, comboBoxSymbols}) {
    QPalette p = box->palette();
    // The inactive highlight takes the active colour, so the selected entry looks the same when
    // the window loses activation.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    box->setPalette(p);
  }
  sideBar->rowHeight = textEditor->GetLineHeight();
  // The icon is kept 5 pixels smaller than the row: a line height of 18 gives 13. The constructor
  // repeats this formula, so the two places must change together.
  sideBar->SetIconSize(sideBar->rowHeight - 5);
  sideBar->update();
  sideBar->Clear();
  sideBar->show();
  toolTipDelayTimer = new QTimer(this);
  // This is only a starting value, as ShowTooltipDelayed sets 50 or 200 before each start. Being
  // single shot, the timer counts anew whenever it is restarted, so a tip waits until the mouse
  // has come to rest.
  toolTipDelayTimer->setInterval(50);
  toolTipDelayTimer->setSingleShot(true);
  headerBarTimer = new QTimer(this);
  // An interval of 0 fires once on the next pass of the event loop, so several starts within one
  // event collapse into a single timeout.
  headerBarTimer->setInterval(0);
  headerBarTimer->setSingleShot(true);
}

// Connects the window's slots once per window; a second call would make the slots run twice per
// signal. The SIGNAL and SLOT strings are matched at run time, so renaming a slot or changing its
// argument types still compiles and must be followed up here by hand.
void CSourceWindow::ConnectSignals() {
  Connect(verticalScrollBar, SIGNAL(valueChanged(int)), this, SLOT(OnVerticalScrollbarValueChanged(int)));
  Connect(verticalScrollBar, SIGNAL(rangeChanged(int,int)), this, SLOT(OnVerticalScrollbarRangeChanged()));
  Connect(textEditor, SIGNAL(CursorPositionChanged()), this, SLOT(OnCursorPositionChanged()));
  Connect(textEditor, SIGNAL(TextSelectionChanged()), this, SLOT(OnTextSelectionChanged()));
  Connect(textEditor, SIGNAL(LineExpansionStateToggled(int)), this, SLOT(OnLineExpansionStateToggled(int)));
  Connect(textEditor, SIGNAL(LineExpansionRequested()), this, SLOT(OnLineExpansionRequested()));
  Connect(textEditor, SIGNAL(DocumentStateChanged(U32,bool)), this, SLOT(OnDocumentStateChanged(U32,bool)));
  // The same editor signal goes to the window's slot and is also passed on as the window's own
  // signal, so outside listeners need not know the editor.
  Connect(textEditor, SIGNAL(DocumentStateChanged(U32,bool)), this, SIGNAL(DocumentStateChanged(U32,bool)));
  Connect(textEditor, SIGNAL(DocumentEdited(EDIT_EVENT)), this, SLOT(OnDocumentEdited(EDIT_EVENT)));
  Connect(actionSrcSetNextStmnt, SIGNAL(triggered()), this, SLOT(OnActionSetNextStmntTriggered()));
  Connect(actionSrcSetNextPC, SIGNAL(triggered()), this, SLOT(OnActionSetNextPCTriggered()));
  Connect(actionSrcRunToCursor, SIGNAL(triggered()), this, SLOT(OnActionRunToCursorTriggered()));
  Connect(actionSrcShowPC, SIGNAL(triggered()), this, SLOT(OnActionShowPCTriggered()));
  Connect(actionSrcShowNextDocument, SIGNAL(triggered()), this, SLOT(OnActionShowNextDocumentTriggered()));
  Connect(actionSrcShowPrevDocument, SIGNAL(triggered()), this, SLOT(OnActionShowPrevDocumentTriggered()));
  Connect(actionSrcExpandLine, SIGNAL(triggered()), this, SLOT(OnActionExpandLineTriggered()));
  Connect(actionSrcCollapseLine, SIGNAL(triggered()), this, SLOT(OnActionCollapseLineTriggered()));
  Connect(actionSrcExpandAllLines, SIGNAL(triggered()), this, SLOT(OnActionExpandAllLinesTriggered()));
  Connect(actionSrcCollapseAllLines, SIGNAL(triggered()), this, SLOT(OnActionCollapseAllLinesTriggered()));
  Connect(actionSrcShowNextObsvPoint, SIGNAL(triggered()), this, SLOT(OnActionShowNextObsvPointTriggered()));
  Connect(actionSrcShowPrevObsvPoint, SIGNAL(triggered()), this, SLOT(OnActionShowPrevObsvPointTriggered()));
  Connect(actionSrcShowCodeProfile, SIGNAL(triggered()), this, SLOT(OnActionShowCodeProfileTriggered()));
  Connect(actionSrcShowInstEncodings, SIGNAL(triggered()), this, SLOT(OnActionShowInstEncodingsTriggered()));
  // This connects a signal to a signal: the window resets nothing itself and leaves the work to
  // whoever listens to ResetExecCounters.
  Connect(actionSrcResetCodeProfile, SIGNAL(triggered()), this, SIGNAL(ResetExecCounters()));
  Connect(actionSrcCut, SIGNAL(triggered()), this, SLOT(OnActionCutTriggered()));
  Connect(actionSrcPaste, SIGNAL(triggered()), this, SLOT(OnActionPasteTriggered()));
  ConnectEditorCommands();
  ConnectMouseAndHeaderBar();
  Connect(tabWidget, SIGNAL(tabCloseRequested(int)), this, SLOT(OnTabCloseRequested(int)));
  Connect(tabWidget, SIGNAL(currentChanged(int)), this, SLOT(OnTabIndexChanged(int)));
  if (QTabBar* bar = GetTabBar()) Connect(bar, SIGNAL(tabMoved(int,int)), this, SLOT(OnTabMoved()));
  Connect(sideBar, SIGNAL(MouseClicked(int,int)), this, SLOT(OnSidebarClicked(int,int)));
  Connect(CProject::Instance(), SIGNAL(Saved(QString)), this, SLOT(OnProjectFileSaved(QString)));
  // The four filters all lead to this object's eventFilter, which sees the events before their
  // receivers do and has to tell them apart by the watched object. The canvas needs its own filter
  // because events sent to a child widget do not pass through the filter of its parent.
  textEditor->installEventFilter(this);
  textEditor->Canvas()->installEventFilter(this);
  if (QTabBar* bar = GetTabBar()) bar->installEventFilter(this);
  installEventFilter(this);
}

CSourceWindow::CSourceWindow(QWidget* parent, Qt::WindowFlags flags) : CWindow(parent, "Source", flags) {
  // Registering before the setup matters: anything called below that asks for Instance gets this
  // window instead of constructing another. A second window leaves the first one registered.
  if (!_sourceInstance) _sourceInstance = this;
  // Qt needs the type known by this name to copy the argument of DocumentEdited when a
  // string-based connection is queued.
  qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT");
  InitWidgets();
  // The tab bar takes the sheets it has with documents now, while nothing
  // in it is polished: the first document opened changes none of them.
  UpdateDocTabBarHighlights();
  ConnectSignals();
  deactivateTimer->stop();
  // The window starts out active. The signal is emitted only on a real change, and Repaint runs
  // here because it relies on the finished form.
  if (!active) {
    active = true;
    emit ActivationChanged(true);
    Repaint();
  }
  // Repaint already does these two steps; repeating them covers a window that was active before
  // and skipped the block above.
  HighlightCallSites();
  HighlightPcLine();
  sideBar->active = true;
  sideBar->LoadIcons();
  sideBar->SetIconSize(sideBar->rowHeight - 5);
  sideBar->update();
  frameHeaderBar->setVisible(APPVAR_Get(PREF_LOCK_HEADER_BAR) != 0);
  // The separator line follows the same preference as the header bar, so no stray line remains
  // when the bar is hidden.
  lineHeaderBarTop->setVisible(APPVAR_Get(PREF_LOCK_HEADER_BAR) != 0);
  for (WINDOW_FLAGS f : {WINDOW_FLAGS(0x4), WINDOW_FLAGS(0x8)}) {
    SetFlag(f, false);
    emit FlagChanged(f, false);
  }
  CloseAll();
}

// The pointer is cleared before the empty list is published, so a listener that calls Existing
// gets null and not a window that is half destroyed. A window that was never registered publishes
// nothing, which leaves the registered window's document list intact. The -1 stands for no active
// document, as it does in activeFileNo.
CSourceWindow::~CSourceWindow() {
  delete docTabWidget;
  docTabWidget = nullptr;
  if (_sourceInstance == this) {
    _sourceInstance = nullptr;
    CDocumentList::Instance()->Publish(QList<STATE_DOCUMENT>(), -1);
  }
}

// --- window operations --------------------------------------------------------------------

void CSourceWindow::Clear() { CloseAll(); }

void CSourceWindow::ExpandAll() { textEditor->ExpandAllLines(); }

// Rebuilds the marks from scratch. Clearing has to come first, since it would otherwise wipe the
// call site and program counter highlights set at the end.
void CSourceWindow::Repaint() {
  textEditor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  HighlightCallSites();
  HighlightPcLine();
}

void CSourceWindow::Update(U64 pc, U8) {
  // The object must stay a named local: it lives until the method returns and so spans all the
  // changes below, whereas an unnamed temporary would be destroyed at the end of this statement.
  const CSourceRowUpdates rows(textEditor);
  pcAddr = pc;
  textEditor->SetPc(pc, pcLoc);
  // An address without line information yields a default location, so the place of the previous
  // stop is not kept.
  SetPcLoc(ELF_HasSrcLocAtAddr(pc) ? ELF_GetSrcLocAtAddr(pc) : CSrcLoc());
  SetHeaderBarSelection(ELF_GetFuncAtAddr(pc));
}

// Rows and columns count from 0 inside and from 1 on screen: row 0, column 4 reads "Ln 1  Ch 5".
// The -1, -1 that RemoveCursor stores would read "Ln 0  Ch 0".
QString CSourceWindow::GetCursorInfoStr(CURSOR_INFO cursor) const {
  return "Ln " + QString::number(cursor.row + 1) + "  Ch " + QString::number(cursor.column + 1);
}

bool CSourceWindow::IsVisible() const {
  if (CWindow::IsVisible()) return true;
  // Qt's visible region leaves out opaque children, and the frames of this
  // window paint all of it, so that region is empty while the window shows.
  // Shown here means: not hidden, not minimised, and a point of its area
  // hit-tests to the window or a widget inside it (no other widget covers it).
  if (!isVisible() || window()->isMinimized()) return false;
  const QWidget* top = window();
  // A window that is its own top level has no sibling widgets that could cover it, so no hit test
  // is needed.
  if (top == this) return true;
  // Moving in by one pixel keeps the sample points off the border, where a neighbour might be hit.
  // A 100 by 50 window is sampled from 1, 1 to 98, 48; one that is 2 pixels wide or less has no
  // inside and counts as hidden.
  const QRect r = rect().adjusted(1, 1, -1, -1);
  if (r.isEmpty()) return false;
  // One hit among the five points is enough, so a window with a covered centre but a free corner
  // counts as visible. A window showing only between these points counts as hidden.
  for (const QPoint& p : {r.center(), r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
    const QWidget* hit = top->childAt(mapTo(top, p));
    // The comparison with this is needed because isAncestorOf is false for the widget itself.
    // childAt returns null where no child lies, and it looks only inside this top-level window, so
    // other applications' windows do not matter.
    if (hit && (hit == this || isAncestorOf(hit))) return true;
  }
  return false;
}

QString CSourceWindow::GetStatusText() const {
  if (!textEditor) return QString();
  return GetCursorInfoStr(textEditor->GetCursor());
}

QPoint CSourceWindow::GetCursorTextPos() const { return textEditor->GetCursor(); }

// Defined with the menus (sourcemenus.cpp).
QAction* SRCWIN_ActionNamed(const char* name);

// Attaches the actions to the window, which is what makes their shortcuts work while it or a child
// has the focus. The lookups by name below find only what exists at the time of this call.
void CSourceWindow::OnGuiInitComplete() {
  for (QAction* a : {actionSrcFindNext, actionSrcFindNextUnderCursor, actionSrcFindPrev, actionSrcShowNextDocument,
                     actionSrcShowPrevDocument, actionSrcSetNextStmnt, actionSrcSetNextPC, actionSrcRunToCursor,
                     actionSrcShowLine, actionSrcShowPC, actionSrcExpandLine, actionSrcExpandAllLines,
                     actionSrcCollapseLine, actionSrcCollapseAllLines, actionSrcShowNextObsvPoint,
                     actionSrcShowPrevObsvPoint, actionSrcShowCodeProfile, actionSrcShowInstEncodings,
                     actionSrcLockHeaderBar, actionSrcResetCodeProfile, actionSrcBreakOnChange,
                     actionSrcOpenIncludeFile, actionSrcGotoHeaderFile, actionSrcCut, actionSrcPaste})
    if (a) addAction(a);
  for (const char* name : {"Edit.Copy", "Edit.SelectAll", "Find.Text", "Show.CallGraph", "DataGraph.Add",
                           "actionBPSet", "actionBPClear", "actionBPEnable", "actionBPDisable", "actionBPEditDialog"}) {
    // Commands by name, the breakpoint window's by their action's name:
    // their keys (F9, F8) work while this window shows, whether or not the
    // breakpoint window does.
    const I32 id = CMD_FindByName(QString::fromLatin1(name));
    // A name that the command table does not know gives a negative id and is looked up as an
    // action name instead. If that yields null too, the name is skipped without a message.
    if (QAction* a = id >= 0 ? CMD_GetAction(id) : SRCWIN_ActionNamed(name)) addAction(a);
  }
}

void CSourceWindow::SelectAll() { textEditor->SelectAll(); }

void CSourceWindow::UnselectAll() {
  textEditor->ResetSelection();
  // The text is painted on the canvas, a widget of its own, so the repaint is requested there and
  // not on the editor.
  textEditor->Canvas()->update();
}

// Escape has something to do here only while text is selected.
bool CSourceWindow::IsEscapeKeyOpActive() const { return textEditor->HasSelection(); }

QString CSourceWindow::GetSelectedText() const { return textEditor->GetSelectedText(); }

// Removes the cursor from the editor and from the active document's record, so the record does not
// keep a position the editor has dropped. With no active document the cast of -1 gives a key that
// may not be used, hence the test of activeFileNo before the write.
void CSourceWindow::RemoveCursor() {
  textEditor->RemoveCursor();
  auto it = documents.find(static_cast<U32>(activeFileNo));
  if (activeFileNo != -1 && it != documents.end()) it->cursor = QPoint(-1, -1);
}

void CSourceWindow::ClearSidebar() { sideBar->Clear(); }

// The new size is ignored; a resize may push the current tab out of the bar's visible part, so it
// is brought back.
void CSourceWindow::OnSizeChanged(int, int) { KeepCurrentTabVisible(); }

// Cut and paste are replayed as Ctrl+X and Ctrl+V key presses, so the menu action and the keyboard
// share the editor's key handling.
void CSourceWindow::OnActionCutTriggered() { textEditor->SendKey(Qt::Key_X, Qt::ControlModifier); }

void CSourceWindow::OnActionPasteTriggered() { textEditor->SendKey(Qt::Key_V, Qt::ControlModifier); }

