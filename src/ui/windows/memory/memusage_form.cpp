// memusage_form.cpp: the memory usage window's frame: canvas, scroll bars
// and toolbar from the designer file memusage.ui, the zoom slider, the
// actions bound to the command table, the context menu, the Go To dialog,
// the region editor, and the reactions to visibility and to a newly opened
// program file.
#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cfg.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/toolbar.h"
#include "ui/windows/memory/memmapdialog.h"
#include "ui/windows/memory/memusage.h"
#include "ui_memusage.h"

namespace {

// Names the most recently constructed window and owns nothing. The constructor sets it; the
// destructor resets it just when it still names the window being destroyed, so a newer window
// stays reachable through Existing().
CMemoryUsageWindow* _muWindow = nullptr;

// The parent owns the new action. Both icon and shortcut may be null and are then left unset; an
// icon, where given, is kept out of menus. The shortcut fires while focus is in a widget that
// holds the action or in one of its children, which is why the constructor also adds actions to
// the window itself.
QAction* _MuAction(QWidget* parent, const char* name, const char* text, const char* tip, const char* icon,
                   const char* shortcut) {
  QAction* a = new QAction(parent);
  a->setObjectName(QLatin1String(name));
  a->setText(QLatin1String(text));
  a->setToolTip(QLatin1String(tip));
  if (icon) {
    a->setIcon(GUI_GetIcon(QLatin1String(icon)));
    a->setIconVisibleInMenu(false);
  }
  if (shortcut) a->setShortcut(QKeySequence(QLatin1String(shortcut)));
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

}  // namespace

CMemoryUsageWindow* CMemoryUsageWindow::Existing() { return _muWindow; }

// The order of the steps matters: BuildForm makes the actions and widgets, CreateZoomSlider needs
// the tool bar and the Zoom Out action, and the connections need the slider, the timer and the
// scroll bars.
CMemoryUsageWindow::CMemoryUsageWindow(QWidget* parent) : CWindow(parent, QString()) {
  _muWindow = this;
  BuildForm();
  CMD_BindActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  textOption.setWrapMode(QTextOption::NoWrap);
  canvasWidget->setMouseTracking(true);
  CreateZoomSlider();
  tooltipTimer = new QTimer(this);
  tooltipTimer->setInterval(75);
  tooltipTimer->setSingleShot(true);
  // Ctrl+A for Show All Regions works through this registration, since that action is not on the
  // tool bar. The region editor's action has no shortcut and is reached from the context menu.
  addAction(actionMemUsageZoomIn);
  addAction(actionMemUsageZoomOut);
  addAction(actionMemUsageShowAll);
  addAction(actionMemUsageGotoDialog);
  for (int id : {CMD_BP_SET, CMD_BP_CLEAR})
    if (QAction* a = CMD_GetAction(id)) addAction(a);
  // The filter on the window catches key presses, and the one on the canvas catches mouse, wheel,
  // key, gesture and resize events. eventFilter has no branch for the horizontal bar; its events
  // go straight on to CWindow.
  installEventFilter(this);
  canvasWidget->installEventFilter(this);
  horizontalScrollBar->installEventFilter(this);
  // A value change ends in Update, which sets the bars again; UpdateScrollBars and ScrollTo block
  // the bars' signals so that this does not call itself.
  for (QScrollBar* bar : {verticalScrollBar, horizontalScrollBar}) {
    connect(bar, SIGNAL(valueChanged(int)), this, SLOT(OnScrollBarValueChanged()));
    connect(bar, SIGNAL(actionTriggered(int)), this, SLOT(OnScrollBarActionTriggered(int)));
  }
  connect(zoomSlider, SIGNAL(valueChanged(int)), this, SLOT(OnZoomSliderValueChanged(int)));
  connect(tooltipTimer, SIGNAL(timeout()), this, SLOT(OnTooltipDelayTimeout()));
  connect(actionMemUsageZoomIn, SIGNAL(triggered()), this, SLOT(OnActionZoomInTriggered()));
  connect(actionMemUsageZoomOut, SIGNAL(triggered()), this, SLOT(OnActionZoomOutTriggered()));
  connect(actionMemUsageShowAll, SIGNAL(triggered()), this, SLOT(OnActionShowAllTriggered()));
  connect(actionMemUsageGotoDialog, SIGNAL(triggered()), this, SLOT(OnActionGotoDialogTriggered()));
  connect(actionMemUsageEditSegments, SIGNAL(triggered()), this, SLOT(OnActionEditSegmentsTriggered()));
  LoadSettings();
  // The window is made on its first show, after commands (a project's
  // memory map, added segments) may have filled the memory map: it starts
  // on the map as it is, only its own view emptied.
  ResetView();
}

CMemoryUsageWindow::~CMemoryUsageWindow() {
  SaveSettings();
  if (_muWindow == this) _muWindow = nullptr;
}

// The actions, which the command table binds by name, are made here; the
// designer file builds the canvas, the scroll bars and the tool bar; the
// tool bar's style and its actions are set after it.
void CMemoryUsageWindow::BuildForm() {
  actionMemUsageZoomOut =
      _MuAction(this, "actionMemUsageZoomOut", "Zoom &Out", "Zoom Out", ":/Resources/Icons/minus-white.png", nullptr);
  actionMemUsageZoomIn =
      _MuAction(this, "actionMemUsageZoomIn", "Zoom &In", "Zoom In", ":/Resources/Icons/plus-white.png", nullptr);
  actionMemUsageShowAll =
      _MuAction(this, "actionMemUsageShowAll", "&Show All Regions", "Show All Regions", nullptr, "Ctrl+A");
  actionMemUsageGotoDialog =
      _MuAction(this, "actionMemUsageGotoDialog", "&Go To...", "Go To Location", ":/Resources/Icons/go-to.png", nullptr);
  actionMemUsageEditSegments = _MuAction(this, "actionMemUsageEditSegments", "&Edit Regions...",
                                         "Open Memory Segment Configuration Dialog", nullptr, nullptr);
  actionMemUsageEditSegments->setIconText(QStringLiteral("Edit Segment"));
  // The form object is a local holder of pointers. setupUi creates the widgets as children of this
  // window, so they outlive it once the pointers are copied into members.
  Ui::MemoryUsageWindow form;
  form.setupUi(this);
  centralwidget = form.centralwidget;
  gridLayout = form.gridLayout;
  canvasWidget = form.canvasWidget;
  verticalScrollBar = form.verticalScrollBar;
  horizontalScrollBar = form.horizontalScrollBar;
  spacerFrame = form.spacerFrame;
  pToolBar = form.toolBar;
  GUI_StyleToolBar(pToolBar);
  pToolBar->addAction(actionMemUsageZoomIn);
  pToolBar->addAction(actionMemUsageZoomOut);
  toolBar = pToolBar;
}

// Called after BuildForm, as the slider is inserted before the Zoom Out action. The resulting
// order on the bar is Zoom In, slider, Zoom Out, label, and the bar is left hidden.
void CMemoryUsageWindow::CreateZoomSlider() {
  pToolBar->hide();
  QLabel* label = new QLabel(pToolBar);
  label->setFixedWidth(4);
  pToolBar->addWidget(label);
  zoomSlider = new QSlider(Qt::Horizontal, pToolBar);
  zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
  zoomSlider->setMinimumWidth(50);
  zoomSlider->setMaximumWidth(175);
  // A larger value means further out: ZoomFromSlider turns 0 into 0.01 units per pixel and the
  // maximum into about 32690. The step below is a twentieth of the range, so one step changes the
  // zoom by a factor of e^0.75, about 2.1.
  zoomSlider->setRange(0, 2147483647);
  zoomSlider->setValue(0);
  zoomSlider->setSingleStep(107374182);
  zoomSlider->setPageStep(107374182);
  pToolBar->insertWidget(actionMemUsageZoomOut, zoomSlider);
  // Covers the buttons present at this point, so it has to follow the addAction calls in
  // BuildForm. Auto-repeat lets a held button keep zooming, and halving the interval doubles its
  // pace.
  for (QAbstractButton* b : pToolBar->findChildren<QAbstractButton*>()) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoRepeatInterval(b->autoRepeatInterval() / 2);
  }
  QWidget* out = pToolBar->widgetForAction(actionMemUsageZoomOut);
  QWidget* in = pToolBar->widgetForAction(actionMemUsageZoomIn);
  if (out && in) {
    setTabOrder(out, zoomSlider);
    setTabOrder(zoomSlider, in);
  }
}

void CMemoryUsageWindow::LoadSettings() {
  lastGotoText =
      CFG_GetValue({QStringLiteral("AppData"), objectName()}, QStringLiteral("LastDialogInput"), QStringLiteral("0"))
          .toString();
}

void CMemoryUsageWindow::SaveSettings() {
  CFG_SetValue({QStringLiteral("AppData"), objectName()}, QStringLiteral("LastDialogInput"), lastGotoText);
}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("No data"); }

void CMemoryUsageWindow::UpdateActions() {
  for (int id : {CMD_MEM_USAGE_ZOOM_IN, CMD_MEM_USAGE_ZOOM_OUT, CMD_MEM_USAGE_SHOW_ALL, CMD_MEM_USAGE_GOTO_DIALOG}) {
    if (QAction* a = CMD_GetAction(id)) {
      CMD_SetEnabled(id, true);
      a->setEnabled(true);
      a->setVisible(true);
    }
  }
  CWindow::UpdateActions();
}

// ---- Go To ----------------------------------------------------------------------------------

QString CMemoryUsageWindow::RunGotoDialog() {
  CInputDialog* dialog = new CInputDialog(this);
  CInputDialog::SetTitleFromActionText(dialog, actionMemUsageGotoDialog->text());
  dialog->setWindowIcon(actionMemUsageGotoDialog->icon());
  dialog->groupBox->setTitle(QStringLiteral("Memory Map Location") + QLatin1Char(':'));
  dialog->groupBox->show();
  dialog->lineEdit->setText(lastGotoText);
  dialog->textEdit->setReadOnly(true);
  dialog->textEdit->setPlainText(
      QStringLiteral("Address:        \t\t e.g.  0x20000000\nAddress Range:  \t e.g.  0x20000000,1024\n"
                     "Symbol:         \t\t e.g.  main\nExpression:     \t\t e.g.  (MyStruct*)0x20000000"));
  dialog->frameTextEdit->show();
  // Whatever GetText returns replaces the remembered text, an empty result included, and the
  // destructor later writes it to the settings.
  lastGotoText = dialog->GetText();
  delete dialog;
  return lastGotoText;
}

void CMemoryUsageWindow::OnActionGotoDialogTriggered() {
  const QString text = RunGotoDialog();
  if (!text.isEmpty()) CMD_Execute(CMD_SHOW_MEMORY_MAP, {text});
}

// ---- region editor --------------------------------------------------------------------------

void CMemoryUsageWindow::OnActionEditSegmentsTriggered() {
  // The nothrow form makes a failed allocation yield null; plain new would throw and the test
  // below could never hold.
  CMemMapConfigDialog* dialog = new (std::nothrow) CMemMapConfigDialog(GUI_GetMainWindow(), Qt::WindowFlags());
  if (!dialog) {
    LOG_GuiError(QString::fromUtf8(MSG_Format(43, nullptr, 0)));  // out of memory
    return;
  }
  if (qobject_cast<QMainWindow*>(dialog->parentWidget())) {
    dialog->LoadMemMapSegments();
  } else {
    dialog->LoadDeviceRegions();
    dialog->LoadElfRegions();
  }
  GUI_CenterOnParent(dialog);
  if (dialog->Run() == 1) {
    const QList<CAddrRange> regions = dialog->Regions;
    const QStringList names = dialog->RegionNames;
    // The edited list replaces the segment regions as a whole. Only a result of 1 gets this far;
    // leaving the dialog in another way keeps the map.
    MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
    for (int i = 0; i < regions.size(); i++) {
      MEMMAP_REGION r{};
      r.Start = regions[i].start;
      r.Size = regions[i].size;
      r.Type = REGION_TYPE_SEGMENT;
      // The names list may be shorter than the regions list; the extra regions then get an empty,
      // non-null name. The byte array must live until the insert call below returns.
      const QByteArray name = i < names.size() ? names[i].toUtf8() : QByteArray();
      // Inserting keeps the list sorted by start, larger first, and updates the model.
      MEMMAP_InsertRegion(&r, name.constData());
    }
    if (dialog->ClosingButton == 0x800) dialog->SaveToProject();
    // Segment records were cleared above, so the selection and the lane items may point at records
    // that are gone. Init drops the selection, loads the program again and lays out the new map.
    Init();
    emit RegionsEdited();
  }
  delete dialog;
}

// ---- context menu ---------------------------------------------------------------------------

void CMemoryUsageWindow::OnContextMenuRequested(QPoint p) {
  if (IsEmpty()) return;
  // The menu refers to actions owned elsewhere, so deleting it after Exec leaves them in place.
  QMenu* menu = new QMenu(this);
  auto add = [menu](QAction* a) {
    if (!a) return;
    menu->addAction(a);
    CPopupMenu::SetCopyPasteIcons(menu);
  };
  add(CMD_GetAction(CMD_BP_SET));
  add(CMD_GetAction(CMD_BP_CLEAR));
  AddSeparatorIfNotEmpty(menu, QString());
  for (int id : {CMD_SHOW_SOURCE, CMD_SHOW_DISASSEMBLY, CMD_SHOW_DATA, CMD_SHOW_VALUE_SOURCE,
                 CMD_SHOW_VALUE_DISASSEMBLY, CMD_SHOW_VALUE_DATA})
    add(CMD_GetAction(id));
  AddSeparatorIfNotEmpty(menu, QString());
  add(actionMemUsageZoomIn);
  add(actionMemUsageZoomOut);
  add(actionMemUsageShowAll);
  AddSeparatorIfNotEmpty(menu, QString());
  add(actionMemUsageGotoDialog);
  add(actionMemUsageEditSegments);
  AddSeparatorIfNotEmpty(menu, QString());
  add(actionWinShowToolbar);
  contextMenuOpen = true;
  CPopupMenu::Exec(menu, mapToGlobal(p));
  contextMenuOpen = false;
  delete menu;
}

// p is in window coordinates. A request over the tool bar or the scroll bars falls outside the
// canvas and opens nothing.
void CMemoryUsageWindow::ShowContextMenu(QPoint p) {
  if (canvasWidget->contentsRect().contains(canvasWidget->mapFrom(this, p))) OnContextMenuRequested(p);
}

QPoint CMemoryUsageWindow::GetContextMenuPos(QContextMenuEvent* event) const {
  // A menu asked for from the keyboard opens at the centre of the visible part of the selection.
  // If the selection is scrolled out of the plot, the intersection is empty and the event's own
  // position is used.
  if (event->reason() != QContextMenuEvent::Mouse && selFirst && selLast) {
    const LANE_ITEM sel{selFirst, selLast, selClass};
    const QRectF r = _GetItemPixelRect(sel, false).intersected(QRectF(x1, y1, x2 - x1, y2 - y1));
    if (r.width() != 0 || r.height() != 0) return canvasWidget->mapTo(this, r.center().toPoint());
  }
  return event->pos();
}

// ---- visibility and program files -----------------------------------------------------------

void CMemoryUsageWindow::OnVisibilityChanged(bool visible) {
  // Only sections are counted, so a map that commands filled with segments alone still gets the
  // program loaded on show.
  if (visible && MEMMAP_GetNumRegions(REGION_TYPE_SECTION) == 0) Init();
  else if (visible) Update();  // the memory map commands may have changed the model meanwhile
  CWindow::OnVisibilityChanged(visible);
}

void CMemoryUsageWindow::OnProgramFileOpened(QString path) {
  // A hidden window loads nothing here; OnVisibilityChanged decides at the next show whether to
  // load.
  if (IsVisible()) Init();
  CWindow::OnProgramFileOpened(path);
}
