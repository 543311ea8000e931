// findresultswindow.cpp: the find results window: tabs of result lines over
// one viewer, the producers' operations, showing a result, the menus.
#include "ui/windows/search/findresultswindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/widgets/textviewer.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/trace/tracewindow.h"

namespace {

// Shows search results in one text viewer that is shared by all tabs: each tab has an empty page
// and a record with its own line store, and changing tabs points the viewer at another store. A
// producer calls AddResultsTab, then the Add...Result methods, then FinishResults, which gives a
// heading line, the findings and a count line. Showing a result reads the viewer's cursor row and
// emits a signal to the source or trace window. The viewer only borrows a store, so it must be
// detached before a store is deleted.
CFindResultsWindow* _resultsWindow = nullptr;

// The heading and the count line: plain lines without runs or attributes.
CFormattedTextLine* _PlainLine(const QString& text) { return new CFormattedTextLine(text, FORMAT_RANGES()); }

// The last member is an invalid QColor, meaning none, so a run sets a single colour.
FORMAT_RANGE _Run(int start, int length, const QColor& color) { return FORMAT_RANGE{start, length, color, QColor()}; }

const char _tabStyle[] =
    "QTabBar::tab {padding-top:2px}\n"
    "QTabBar::tab {padding-bottom:0px}\n"
    "QTabBar::tab {padding-left:10px}\n"
    "QTabBar::tab {padding-right:1px}\n"
    "QTabBar::close-button {subcontrol-position:right}\n"
    "QTabBar::close-button {image: url(:/Resources/Icons/titlebar-close-icon.png); icon-size:10px;padding-top:4px}\n"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/titlebar-close-icon-red.png); "
    "icon-size:10px;padding-top:4px}\n"
    "QTabWidget::tab-bar{left:0px;top: 4px}\n"
    "QTabBar{qproperty-drawBase:0}";

QAction* _ResultsAction(QWidget* owner, const char* name, const char* text, const char* tip, const char* statusTip,
                        const char* shortcut) {
  // The owner is the QObject parent and deletes the action; the tables and menus only refer to it.
  QAction* a = new QAction(owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(QString::fromLatin1(text));
  a->setToolTip(QString::fromLatin1(tip));
  a->setStatusTip(QString::fromLatin1(statusTip));
  a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  // Limits Return, F3 and Shift+F3 to the time when the focus is in this window or its children,
  // so other windows can use the same keys.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

}  // namespace

// Null until an owner sets it; Instance then works without it.
void (*CFindResultsWindow::MakeHook)() = nullptr;

// The pointer is tested again after the hook, so a hook that makes no window still leads to one
// made here. parent counts only in that case and is ignored once a window exists.
CFindResultsWindow* CFindResultsWindow::Instance(QWidget* parent) {
  if (!_resultsWindow && MakeHook) MakeHook();  // the owner makes it in its place
  if (!_resultsWindow) new CFindResultsWindow(parent);
  return _resultsWindow;
}

// Null if there is no window; for callers that must not create one.
CFindResultsWindow* CFindResultsWindow::Existing() { return _resultsWindow; }

CFindResultsWindow::CFindResultsWindow(QWidget* parent)
    : CWindow(parent, QStringLiteral("FindResultsWindow")), current(nullptr), tabWidget(nullptr), textViewer(nullptr) {
  // Registered before the form is built, so Instance() called during construction finds this
  // object.
  if (!_resultsWindow) _resultsWindow = this;
  BuildForm();
  CMD_BindActions(this);
  setFocusProxy(textViewer);
  textViewer->SetFont(GUI_GetFont(FONT_SRC_CODE));
  setMinimumWidth(GUI_GetTextWidth(FONT_APP, QStringLiteral("Find Results")) + 30);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // An action's shortcut works only when the action belongs to a widget, so the actions are added
  // to the window besides being shown in menus.
  addAction(actionWinClear);
  addAction(actionFindResultsShow);
  addAction(actionFindResultsShowNext);
  addAction(actionFindResultsShowPrev);
  if (QAction* a = CMD_GetAction(CMD_EDIT_COPY)) addAction(a);
  if (QAction* a = CMD_GetAction(CMD_EDIT_SELECT_ALL)) addAction(a);
  // The results stay while the window is hidden and across connections.
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // An existing source window is connected directly. Otherwise the lambda fetches it when a result
  // is first shown, so opening the results does not create a source window.
  if (CSourceWindow* source = CSourceWindow::Existing())
    connect(this, &CFindResultsWindow::MatchSelectedSrc, source, &CSourceWindow::SelectTextIn);
  else
    connect(this, &CFindResultsWindow::MatchSelectedSrc, this,
            [](U32 fileNo, QPoint position, int length) { CSourceWindow::Instance()->SelectTextIn(fileNo, position, length); });
  // The trace window is looked up at each signal, so it need not exist yet.
  connect(this, &CFindResultsWindow::MatchSelectedTrace, this,
          [](TRIPLE position, int length) { CInstTraceWindow::Instance()->SelectItemText(position, length); });
  Connect(actionFindResultsShow, SIGNAL(triggered()), this, SLOT(OnActionShowTriggered()));
  Connect(actionFindResultsShowNext, SIGNAL(triggered()), this, SLOT(OnActionShowNextTriggered()));
  Connect(actionFindResultsShowPrev, SIGNAL(triggered()), this, SLOT(OnActionShowPrevTriggered()));
  connect(tabWidget, &QTabWidget::currentChanged, this, &CFindResultsWindow::OnCurrentTabChanged);
  connect(tabWidget, &QTabWidget::tabCloseRequested, this, &CFindResultsWindow::OnTabCloseRequested);
  // Mouse and key events may arrive at either the outer widget or its inner part, so the tab
  // widget and its bar, and the viewer and its canvas, are all filtered.
  tabWidget->installEventFilter(this);
  tabWidget->tabBar()->installEventFilter(this);
  textViewer->installEventFilter(this);
  textViewer->canvas->installEventFilter(this);
  // Starts from the same empty state as a later clear; it needs tabWidget and textViewer, so it
  // comes after BuildForm.
  Clear();
}

CFindResultsWindow::~CFindResultsWindow() {
  // The viewer is a child widget and is destroyed after this body, so it must not keep a pointer
  // to a store deleted below. The pages are left to the tab widget, their parent.
  textViewer->store = nullptr;
  for (FIND_RESULTS_TAB* t : tabs) {
    delete t->lines;
    delete t;
  }
  tabs.clear();
  current = nullptr;
  if (_resultsWindow == this) _resultsWindow = nullptr;
}

// Creates the three actions and the two stacked widgets; the constructor fills in fonts,
// connections and filters.
void CFindResultsWindow::BuildForm() {
  resize(565, 574);
  setFocusPolicy(Qt::StrongFocus);
  setWindowIcon(GUI_GetIcon(QStringLiteral("document-search-result.png")));
  setWindowTitle(QStringLiteral("FindResultsWindow"));
  setDocumentMode(true);
  actionFindResultsShow = _ResultsAction(this, "actionFindResultsShow", "Show So&urce", "Show Item in Source Viewer",
                                         "Show Item in Source Viewer", "Return");
  actionFindResultsShow->setIcon(GUI_GetIcon(QStringLiteral("document-attribute-c.png")));
  actionFindResultsShowNext =
      _ResultsAction(this, "actionFindResultsShowNext", "Show &Next Result", "Show next result in Source Viewer",
                     "Show Item in Source Viewer", "F3");
  actionFindResultsShowPrev =
      _ResultsAction(this, "actionFindResultsShowPrev", "Show &Previous Result",
                     "Show previous result in Source Viewer", "Show Item in Source Viewer", "Shift+F3");
  QWidget* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  auto* layout = new QVBoxLayout(central);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  tabWidget = new QTabWidget(central);
  tabWidget->setObjectName(QStringLiteral("tabWidget"));
  // The pages are empty and only the tab bar is of use, so the tab widget may not grow beyond its
  // hint in height; the viewer below takes the rest.
  tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  // Keeps the keyboard with the viewer when a tab is clicked, so the result keys go on working.
  tabWidget->setFocusPolicy(Qt::NoFocus);
  tabWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  tabWidget->setAutoFillBackground(true);
  tabWidget->setTabsClosable(true);
  tabWidget->setDocumentMode(true);
  tabWidget->setStyleSheet(QString::fromLatin1(_tabStyle));
  layout->addWidget(tabWidget);
  textViewer = new CTextViewer(central);
  textViewer->setObjectName(QStringLiteral("textViewer"));
  layout->addWidget(textViewer);
  setCentralWidget(central);
}

// Records are found by page, not by index, because the two orders differ: a new tab goes to the
// front of the bar, while its record goes to the end of tabs.
FIND_RESULTS_TAB* CFindResultsWindow::RecordOfPage(const QWidget* page) const {
  if (!page) return nullptr;
  for (FIND_RESULTS_TAB* t : tabs)
    if (t->page == page) return t;
  return nullptr;
}

// ---- producers -------------------------------------------------------------------------------

void CFindResultsWindow::AddResultsTab(const QString& text, const QString& heading, bool source) {
  // A text of 16 characters is shown whole; one of 17 becomes its first 16 and three dots. The
  // tooltip holds the full text.
  const QString title = text.size() > 16 ? text.left(16) + QStringLiteral("...") : text;
  // kind is 0 for source results and 1 for trace results; ShowResult picks the signal by it, and
  // CloseTraceResultTabs the tabs to close.
  auto* record = new FIND_RESULTS_TAB{new QWidget(), new CTextViewerStore(), title, source ? 0 : 1};
  record->lines->prefixMode = 1;
  // Must come before insertTab: inserting the first tab raises the change signal, and the slot has
  // to find this record.
  tabs.append(record);
  textViewer->store = record->lines;
  // The heading is always row 0, which ShowResult and the count in FinishResults rely on.
  record->lines->lines.append(_PlainLine(heading));
  const QIcon& icon = GUI_GetIcon(source ? QStringLiteral("window-source-files.png")
                                         : QStringLiteral("window-instruction-trace.png"));
  tabWidget->insertTab(0, record->page, icon, title);
  tabWidget->setTabToolTip(0, text);
  tabWidget->setCurrentIndex(0);
  // The first tab made current raises no change signal when it already was.
  OnCurrentTabChanged(0);
  textViewer->Reset();
  OnContentChanged();
}

// Takes ownership of the line: it goes to the current tab's store or, without a tab, is deleted
// here, so callers must not use it afterwards.
void CFindResultsWindow::Append(CFormattedTextLine* line) {
  if (!current || !current->lines) {
    delete line;
    return;
  }
  current->lines->lines.append(line);
}

void CFindResultsWindow::AddSourceResult(const TRIPLE& position, QPoint textPos, U32 length, const QString& line,
                                         bool showFilePaths) {
  // Without a tab there is nothing to add to, so the path and line are not built at all.
  if (!current) return;
  const QString path = ELF_GetFilePath(static_cast<U32>(position.section));
  const QString prefix = (showFilePaths ? path : VxFile::GetFileName(path)) +
                         STR_Parenthesize(QString::number(position.row)) + QStringLiteral(": ");
  // The run starts at the match's column in the bare line. The prefix is kept apart as an
  // attribute, so its length must not be added.
  FORMAT_RANGES runs{_Run(position.column, static_cast<int>(length), GUI_GetColor(COLOR_MATCH_HIGHLIGHT))};
  auto* finding = new CFindingSrc(line, runs, length, position.section, position.row, position.column);
  // Two positions are kept: section, row and column describe the match in the file, while match is
  // the place in the shown text that ShowResult sends on.
  finding->match = textPos;
  finding->SetAttribute(FTL_ATTR_PREFIX, prefix);
  Append(finding);
}

namespace {

// The runs of a trace result: the instruction part in its syntax colours,
// the rest of the line dimmed, the match highlighted.
FORMAT_RANGES _TraceRuns(const QString& line, const TRIPLE& position, U32 length, int start, int end) {
  // start and end bound the instruction part of the line; a negative start or an empty range skips
  // the syntax colours.
  FORMAT_RANGES runs;
  if (start >= 0 && end > start) {
    SRCTXT_SPANS spans;
    SRCTXT_STYLES styles;
    int state = SRCTXT_STATE_NONE;
    SRCTXT_HighlightAsmLine(line.mid(start, end - start), spans, styles, state);
    // The highlighter sees only the cut-out part, so its offsets are shifted back: with start 20,
    // a span at 3 of length 4 becomes a run at 23. The loop stops at the shorter of the two lists.
    for (int i = 0; i < spans.size() && i < styles.size(); ++i)
      runs.append(_Run(start + spans[i].start, spans[i].length, GUI_GetSyntaxColor(styles[i])));
  }
  // The length of 10000 stands for "to the end of the line"; a negative end means that nothing is
  // dimmed.
  if (end >= 0) runs.append(_Run(end, 10000, GUI_GetTextColor(false)));
  // Added last, after the syntax and dimmed runs that it may overlap.
  runs.append(_Run(position.column, static_cast<int>(length), GUI_GetColor(COLOR_MATCH_HIGHLIGHT)));
  return runs;
}

}  // namespace

void CFindResultsWindow::AddTraceResult(const QString& line, const TRIPLE& position, U32 length, const QString& label,
                                        int start, int end) {
  if (!current) return;
  auto* finding = new CFinding(line, _TraceRuns(line, position, length, start, end), length, position.section,
                               position.row, position.column);
  // A label T1 gives the prefix "  T1: ", and an empty label gives an empty prefix. As with source
  // results, the columns do not include it.
  finding->SetAttribute(FTL_ATTR_PREFIX, label.isEmpty() ? QString() : QStringLiteral("  ") + label + QStringLiteral(": "));
  Append(finding);
}

// Sets no prefix attribute at all, while AddTraceResult with an empty label sets an empty one.
void CFindResultsWindow::AddTraceResultNoLabel(const QString& line, const TRIPLE& position, U32 length, int start,
                                               int end) {
  if (!current) return;
  Append(new CFinding(line, _TraceRuns(line, position, length, start, end), length, position.section, position.row,
                      position.column));
}

void CFindResultsWindow::FinishResults() {
  // The number is worked out before the count line is appended, so only the heading has to be
  // taken off: a heading and five findings make 6 - 1 = 5.
  if (current && current->lines)
    Append(_PlainLine(QStringLiteral("Matching Lines: ") + STR_FormatInt32(current->lines->Count() - 1, true, false)));
  // The lines were appended straight to the store, without telling the viewer, so it is brought up
  // to date once at the end instead of after each result.
  textViewer->Reset();
  emit ContentChanged();
}

// ---- showing results ----------------------------------------------------------------------------

void CFindResultsWindow::ShowResult() {
  if (!current || !current->lines) return;
  // The result to show is the one on the cursor's row, whether the call comes from a key, a double
  // click or a menu.
  const int y = textViewer->cursor.y();
  const int n = current->lines->Count();
  // Leaves out the heading in row 0 and the count in the last row. With five findings n is 7 and
  // rows 1 to 5 are valid.
  if (y < 1 || y > n - 2) return;
  const CFormattedTextLine* line = current->lines->lines.value(y);
  if (current->kind == 0) {
    // A plain line gives null in the cast, and then nothing is emitted. position[0] is the file
    // number that AddSourceResult stored as the section.
    if (const auto* src = dynamic_cast<const CFindingSrc*>(line))
      emit MatchSelectedSrc(static_cast<U32>(src->position[0]), src->match, static_cast<int>(src->matchLength));
  } else if (const auto* trace = dynamic_cast<const CFinding*>(line)) {
    emit MatchSelectedTrace(TRIPLE{trace->position[0], trace->position[1], trace->position[2]},
                            static_cast<int>(trace->matchLength));
  }
}

// Moves the cursor one row and shows what is there; any direction that is not negative means down.
// From the heading, where Clear puts the cursor, the first step down reaches the first finding. On
// the heading or count line ShowResult does nothing.
void CFindResultsWindow::ShowNextResult(int direction) {
  const QPoint c = textViewer->cursor;
  textViewer->SetCursorPos(QPoint(c.x(), c.y() + (direction < 0 ? -1 : 1)), false, true);
  textViewer->EnsureCursorVisible();
  ShowResult();
}

// Gives the heading and count lines too, not only the findings; 0 without a tab.
int CFindResultsWindow::GetTextLineCnt() const { return current && current->lines ? current->lines->Count() : 0; }

// Returns an empty string for a row outside the store or without a tab, so callers need not check
// the range.
QString CFindResultsWindow::GetLineText(int line) const {
  QString text;
  if (current && current->lines && line >= 0 && line < current->lines->Count())
    current->lines->GetLine(line, &text, nullptr);
  return text;
}

// ---- closing tabs ---------------------------------------------------------------------------------

void CFindResultsWindow::CloseTab(int index) {
  // An index out of range gives a null page, and the method returns before anything is changed.
  QWidget* page = tabWidget->widget(index);
  FIND_RESULTS_TAB* record = RecordOfPage(page);
  if (!page) return;
  // The viewer lets go of the store before it is deleted. Closing another tab leaves current and
  // the viewer as they are.
  if (record == current) {
    current = nullptr;
    textViewer->store = nullptr;
  }
  if (record) {
    delete record->lines;
    // The record leaves the list before removeTab, whose change signal would otherwise let
    // RecordOfPage walk over a deleted record.
    tabs.removeOne(record);
    delete record;
  }
  tabWidget->removeTab(index);
  // removeTab only takes the page out of the bar and does not delete it.
  delete page;
  // Picks up the new current tab if no change signal has done so. After the last tab is closed no
  // record is found, and current stays null.
  if (!current) OnCurrentTabChanged(tabWidget->currentIndex());
  textViewer->Reset();
  emit ContentChanged();
}

void CFindResultsWindow::CloseTraceResultTabs() {
  // Goes from the last tab to the first, because closing one moves down the indexes of those
  // behind it.
  for (int i = tabWidget->count() - 1; i >= 0; --i) {
    const FIND_RESULTS_TAB* record = RecordOfPage(tabWidget->widget(i));
    if (record && record->kind == 1) CloseTab(i);
  }
}

void CFindResultsWindow::Clear() {
  // There is nothing to clear before BuildForm has made the widgets.
  if (!tabWidget) return;
  // Detached first, since every store is deleted in the loop below.
  textViewer->store = nullptr;
  current = nullptr;
  for (FIND_RESULTS_TAB* t : tabs) {
    delete t->lines;
    delete t;
  }
  tabs.clear();
  // Both ends go to the origin, which leaves no selection and no cursor on a row that is gone.
  textViewer->anchor = textViewer->cursor = QPoint(0, 0);
  textViewer->Reset();
  // The pages go with the tabs; no record is left to select.
  const QSignalBlocker block(tabWidget);
  // Tab 0 is taken until none is left, and each page is deleted by hand because removeTab does not
  // do it.
  while (tabWidget->count() > 0) {
    QWidget* page = tabWidget->widget(0);
    tabWidget->removeTab(0);
    delete page;
  }
  emit ContentChanged();
}

// ---- slots ----------------------------------------------------------------------------------------

void CFindResultsWindow::OnCurrentTabChanged(int) {
  FIND_RESULTS_TAB* record = RecordOfPage(tabWidget->currentWidget());
  // Without a record, as when no tab is left, current and the viewer stay as they are; whoever
  // deletes the records has to reset them.
  if (!record || !record->lines) return;
  current = record;
  textViewer->store = record->lines;
  textViewer->Reset();
}

void CFindResultsWindow::OnTabCloseRequested(int index) { CloseTab(index); }

void CFindResultsWindow::OnActionShowTriggered() { ShowResult(); }
// Next and previous run as commands rather than calling ShowNextResult here, while ShowResult is
// called directly.
void CFindResultsWindow::OnActionShowNextTriggered() { CMD_Execute(CMD_SHOW_NEXT_RESULT); }
void CFindResultsWindow::OnActionShowPrevTriggered() { CMD_Execute(CMD_SHOW_PREV_RESULT); }
void CFindResultsWindow::OnTextAreaDoubleClicked(QPoint, int) { ShowResult(); }

bool CFindResultsWindow::OnTabBarClicked(QPoint point, int button) {
  // Other buttons are not consumed, so the tab bar handles normal clicks itself.
  if (button != Qt::RightButton) return false;
  const QPoint inBar = tabWidget->tabBar()->mapFrom(tabWidget, point);
  const int index = tabWidget->tabBar()->tabAt(inBar);
  // The clicked tab becomes current first, because the tab menu's Close and Close All But This act
  // on the current tab.
  if (index >= 0) tabWidget->setCurrentIndex(index);
  return true;
}

// Returns true for keys used up here, which eventFilter passes on to keep them from the viewer.
bool CFindResultsWindow::OnTextAreaKeyPressed(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    ShowResult();
    return true;
  }
  if (key == Qt::Key_Tab) {
    // Goes round: with three tabs, index 2 is followed by 0. The key is consumed even without
    // tabs, so it does not move the focus away.
    if (tabWidget->count() > 0) tabWidget->setCurrentIndex((tabWidget->currentIndex() + 1) % tabWidget->count());
    return true;
  }
  return false;
}

// ---- menus ----------------------------------------------------------------------------------------

void CFindResultsWindow::OnContextMenuRequested(QPoint point) {
  // The point is in this window's coordinates and is mapped into each part in turn; a point in
  // neither opens no menu.
  const QPoint inViewer = textViewer->mapFrom(this, point);
  if (textViewer->rect().contains(inViewer)) {
    OnViewerContextMenuRequested(inViewer);
    return;
  }
  const QPoint inTabs = tabWidget->mapFrom(this, point);
  if (tabWidget->rect().contains(inTabs)) OnTabContextMenuRequested(inTabs);
}

void CFindResultsWindow::OnViewerContextMenuRequested(QPoint point) {
  QMenu* menu = new QMenu(this);
  if (QAction* a = CMD_GetAction(CMD_EDIT_COPY)) menu->addAction(a);
  if (QAction* a = CMD_GetAction(CMD_EDIT_SELECT_ALL)) menu->addAction(a);
  menu->addAction(actionWinClear);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionFindResultsShow);
  menu->addAction(actionFindResultsShowNext);
  menu->addAction(actionFindResultsShowPrev);
  CPopupMenu::Exec(menu, textViewer->mapToGlobal(point));
  // The menu is built anew each time and deleted after Exec. The actions belong to the window or
  // the command table, so they outlive it.
  delete menu;
}

// The order of the three entries is their meaning: OnTabMenuActionTriggered goes by position, so
// an entry inserted here shifts the cases there.
QMenu* CFindResultsWindow::BuildTabMenu() {
  QMenu* menu = new QMenu(this);
  menu->addAction(QStringLiteral("&Close"));
  menu->addAction(QStringLiteral("Close All But &This"));
  QAction* all = menu->addAction(QStringLiteral("Close &All"));
  all->setShortcut(QKeySequence(QStringLiteral("Alt+Del")));
  connect(menu, &QMenu::triggered, this, &CFindResultsWindow::OnTabMenuActionTriggered);
  return menu;
}

void CFindResultsWindow::OnTabContextMenuRequested(QPoint point) {
  QMenu* menu = BuildTabMenu();
  CPopupMenu::Exec(menu, tabWidget->mapToGlobal(point));
  delete menu;
}

void CFindResultsWindow::OnTabMenuActionTriggered(QAction* action) {
  // sender() is valid only inside a signal call; called directly, the slot gets -1 as place and
  // does nothing.
  const QMenu* menu = action ? qobject_cast<QMenu*>(sender()) : nullptr;
  // Place 1 keeps the current tab by closing tab 1 when the kept one is at 0, and tab 0 otherwise.
  // With four tabs and index 2 current, tab 0 goes twice, which brings the kept tab to 0, and then
  // tab 1 goes.
  const int place = menu ? static_cast<int>(menu->actions().indexOf(action)) : -1;
  if (place == 0) {
    CloseTab(tabWidget->currentIndex());
  } else if (place == 1) {
    while (tabWidget->count() > 1) CloseTab(tabWidget->currentIndex() == 0 ? 1 : 0);
  } else if (place == 2) {
    Clear();
  }
}

// ---- CWindow ----------------------------------------------------------------------------------------

void CFindResultsWindow::CancelOperation() {
  // Moving the anchor to the cursor drops the selection but leaves the cursor on its row, so the
  // result to show stays the same.
  textViewer->anchor = textViewer->cursor;
  textViewer->Repaint();
}

void CFindResultsWindow::UnselectAll() { CancelOperation(); }

void CFindResultsWindow::SelectAll() { textViewer->SelectAll(); }

void CFindResultsWindow::SetFont(int fontId, QFont& font) {
  if (fontId == FONT_APP_MONO) textViewer->SetFont(font);
}

QString CFindResultsWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("no find results"); }

QString CFindResultsWindow::GetClearAllPostfix() const { return QStringLiteral("Find Results"); }

QString CFindResultsWindow::GetSelectedText() const { return textViewer->GetSelectedText(); }

QPoint CFindResultsWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  // A mouse request uses the click point. One from the keyboard, or no event, places the menu at
  // the lower right of the text cursor, shifted by the viewer's position because the rectangle is
  // in viewer coordinates.
  if (event && event->reason() == QContextMenuEvent::Mouse) return event->pos();
  return textViewer->GetCursorRect().bottomRight() + textViewer->pos();
}

// Counts tabs, not findings, so a search without matches still makes the window non-empty.
bool CFindResultsWindow::IsEmpty() const { return tabs.isEmpty(); }

// Escape has something to do only while text is selected; CancelOperation then drops the
// selection.
bool CFindResultsWindow::IsEscapeKeyOpActive() const { return textViewer->HasSelection(); }

bool CFindResultsWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool onViewer = watched == textViewer || watched == textViewer->canvas;
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      if (onViewer) {
        auto* m = static_cast<QMouseEvent*>(event);
        // Consumed, so the viewer does not handle the double click as well.
        OnTextAreaDoubleClicked(m->position().toPoint(), m->button());
        return true;
      }
      break;
    case QEvent::MouseButtonPress:
      if (watched == tabWidget || watched == tabWidget->tabBar()) {
        auto* m = static_cast<QMouseEvent*>(event);
        // The event comes in the coordinates of the tab widget or of its bar; OnTabBarClicked
        // expects those of the tab widget.
        const QPoint inTabs = static_cast<QWidget*>(watched)->mapTo(tabWidget, m->position().toPoint());
        if (OnTabBarClicked(inTabs, m->button())) return true;
      }
      break;
    case QEvent::KeyPress:
      // Only Return, Enter and Tab are taken from the viewer; other keys go on to the base class
      // and then to the viewer's own handling.
      if (onViewer && OnTextAreaKeyPressed(static_cast<QKeyEvent*>(event)->key())) return true;
      break;
    default: break;
  }
  return CWindow::eventFilter(watched, event);
}
