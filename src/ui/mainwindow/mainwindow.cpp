// mainwindow.cpp: the main window's construction in its fixed order, the
// user-interface set-up after the form, its timers, destruction and the
// singleton accessor.
#include "ui/mainwindow/mainwindow.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QImage>
#include <QLocale>
#include <QPalette>
#include <QSet>
#include <QStatusBar>
#include <QToolButton>

#include "commands/cmdtable.h"
#include "device/devevt.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/os/alloc.h"
#include "foundation/os/ctimer.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbar.h"

bool GUI_ShuttingDown = false;
bool GUI_InitComplete = false;

static CMainWindow* _mainWindow = nullptr;

CMainWindow* GetMainWindow() {
  if (!_mainWindow) _mainWindow = new CMainWindow();
  return _mainWindow;
}

CMainWindow* FindMainWindow() { return _mainWindow; }

void DestroyMainWindow() {
  CMainWindow* w = _mainWindow;
  _mainWindow = nullptr;
  delete w;
}

// The 43 form actions that stay off the window's own action list: their
// shortcuts act only where a menu or toolbar shows them.
static const char* const _notOnWindow[] = {
    "actionBreakClearAllOnData", "actionBreakClearOnData", "actionBreakClearOnSymbol", "actionBreakDisableAll",
    "actionBreakDisableOnData", "actionBreakDisableOnSymbol", "actionBreakEnableAll", "actionBreakEnableOnData",
    "actionBreakEnableOnSymbol", "actionBreakSetOnData", "actionBreakSetOnSymbol", "actionDebugAttach",
    "actionDebugAttachHalt", "actionDebugDownloadReset", "actionDebugExecAddCommandOnOpen",
    "actionDebugResetBreakAtSymbol", "actionDebugResetHalt", "actionDebugResetRun", "actionElfGetFileClass",
    "actionExecConnect", "actionExecDownload", "actionExecReset", "actionExportCodeProfileDlg",
    "actionExportDasmDlg", "actionExportDataGraphsDlg", "actionExportPowerGraphsDlg", "actionExportTraceDlg",
    "actionFileOpenZeltaFolder", "actionFileOpenProgramFolder", "actionFileOpenProjectFolder",
    "actionFileOpenSrcFolder", "actionProjSetSWO", "actionSetFlashLoader", "actionSetVexoLogFile",
    "actionSetVexoScript", "actionToolbarDisableCustomButton", "actionToolbarEnableCustomButton",
    "actionToolbarPressButton", "actionToolbarRemoveCustomButton", "actionWindowNewMemoryWindow",
    "actionWindowNewRegistersWindow", "actionWindowNewSmartViewWindow", "actionWindowNewWatchWindow"};

CMainWindow::CMainWindow(QWidget* parent, Qt::WindowFlags flags)
    : CWindow(parent, QStringLiteral("MainWindow"), flags),
      ui(),
      resetPanel(),
      connectPanel(),
      perspective(2),
      m_TabFromIndex(-1),
      m_TabPressIndex(-1),
      downloadMode(0),
      m_CurMemoryWindowIndex(0),
      m_CurWatchWindowIndex(0),
      savedFullScreen(false),
      savedMaximized(false),
      m_LastWindowState(-1),
      layoutRestoring(0),
      m_RestoringWindowState(0),
      m_PressedTabDock(nullptr),
      onlinePeriodicUpdateTimer(nullptr),
      windowStateRestoreTimer(nullptr),
      windowStateSaveTimer(nullptr),
      tabBarUpdateTimer(nullptr),
      windowShownTimer(nullptr),
      targetHaltedTimer(nullptr),
      statusBar_(nullptr),
      deviceEventWorker(nullptr),
      globalsWindow(nullptr),
      localsWindow(nullptr),
      functionsWindow(nullptr),
      callGraphWindow(nullptr),
      memoryUsageWindow(nullptr),
      sourceFilesWindow(nullptr),
      disassemblyWindow(nullptr),
      callStackWindow(nullptr),
      findResultsWindow(nullptr),
      consoleWindow(nullptr),
      terminalWindow(nullptr),
      breakpointWindow(nullptr),
      sourceWindow(nullptr),
      rtosWindow(nullptr),
      timelineWindow(nullptr),
      dataSamplingWindow(nullptr),
      powerSamplingWindow(nullptr),
      codeProfileWindow(nullptr),
      instTraceWindow(nullptr),
      externalProcessFlag(0),
      backtraceSelected(false),
      continuationDone(false),
      shownTimerStarted(false) {
  // The singleton pointer is set before anything below can reach the window
  // through GetMainWindow.
  if (!_mainWindow) _mainWindow = this;
  if (_mainWindow == this) ConnectSessionState();

  // The event ring starts empty before a device thread exists to post into
  // it; the worker drains it on this thread.
  DEVEVT_ResetRing();
  deviceEventWorker = new CDeviceEventWorker(this);
  deviceEventWorker->setSingleShot(true);
  deviceEventWorker->setInterval(1);

  qInstallMessageHandler(LOG_QtMessageHandler);
  RegisterMetaTypes();
  CFG_Load();
  InitGlobalState();
  InitUi();
  ConnectSignals();
  LoadAppSettings();
  RestorePerspective();
  // The window is first painted at the size it keeps: one larger than its
  // screen's free area comes within it before it is shown, not after.
  EnsureFullyVisible();
  OnSysVarResetModeChanged(1, 0);
  OnSysVarConnectModeChanged(0, 0);
  UpdateWindowTitle();
  UpdateTabBars();
  UpdateActions();
}

CMainWindow::~CMainWindow() {
  RemoveAllCustomButtons();
  ReleaseDeferredMakers();
  if (_mainWindow == this) _mainWindow = nullptr;
}

void CMainWindow::InitUi() {
  ui.setupUi(this);
  setFocusPolicy(Qt::TabFocus);
  setWindowIcon(GUI_GetIcon("magnifier-32.png"));
  QCoreApplication::setOrganizationName(QStringLiteral("MARVEK"));
  QCoreApplication::setApplicationName(QStringLiteral("Zelta"));

  // The split buttons act on the Debug toolbar in front of Step Over and
  // Stop; their menus' own actions stand for Debug.Reset and Debug.Start.
  SPLITBUTTONS_Place(&ui, &resetPanel, &connectPanel);
  resetPanel.buttonReset->parentWidget()->setMaximumHeight(20);
  connectPanel.buttonConnect->parentWidget()->setMaximumHeight(20);

  statusBar_ = CStatusBar::Instance(this);
  setStatusBar(statusBar_);
  statusBar_->setSizeGripEnabled(false);

  QLocale english(QLocale::English, QLocale::AnyTerritory);
  QLocale::setDefault(english);
  setLocale(english);

  CMD_BindActions(this);
  AddActionsToWindow();

  if (ui.menuWindow) {
    Connect(ui.menuWindow, SIGNAL(aboutToShow()), this, SLOT(UpdateWindowMenu()));
    Connect(ui.menuWindow, SIGNAL(triggered(QAction*)), this, SLOT(OnWindowMenuActionTriggered(QAction*)));
  }

  const int lightness = palette().color(QPalette::Text).lightness();
  ui.actionToolsSysVars->setIcon(
      GUI_GetIcon(lightness < 100 ? "edit-mathematics.png" : "edit-mathematics-white.png"));

  SetupViewMenu();
  CreateDebugWindows();
  SetupToolbars();
  CreateTimers();
}

void CMainWindow::AddActionsToWindow() {
  QSet<QString> skip;
  for (const char* name : _notOnWindow) skip.insert(QString::fromLatin1(name));
  // The base window's own actions (display formats, toolbar, export) are
  // not the form's.
  const QSet<QAction*> base = {actionWinSetDisplayFormatAuto, actionWinSetDisplayFormatBinary,
                               actionWinSetDisplayFormatDec,  actionWinSetDisplayFormatHex,
                               actionWinSetDisplayFormatChar, actionWinClear,
                               actionWinAdd,                  actionWinShowToolbar,
                               actionWinExport};
  QList<QAction*> all = findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  all << ui.menuConnect->menuAction() << ui.menuReset->menuAction();
  const QList<QAction*> present = actions();
  for (QAction* a : all) {
    if (base.contains(a) || a->objectName().isEmpty() || skip.contains(a->objectName())) continue;
    if (!present.contains(a)) addAction(a);
  }
  // Copy and Select All act on the focused debug window, which adds them
  // itself; the window's own copies would take their shortcuts away.
  removeAction(ui.actionEditCopy);
  removeAction(ui.actionEditSelectAll);
}

void CMainWindow::CreateTimers() {
  auto make = [this](CTimer** timer, int interval, bool singleShot) {
    *timer = new CTimer(this);
    (*timer)->setInterval(interval);
    (*timer)->setSingleShot(singleShot);
  };
  make(&onlinePeriodicUpdateTimer, 200, false);
  make(&windowStateRestoreTimer, 100, true);
  make(&windowStateSaveTimer, 300, true);
  make(&tabBarUpdateTimer, 200, true);
  // The start-up continuation follows the first paint as soon as the event
  // loop is back: the window is on screen by then.
  make(&windowShownTimer, 0, true);
  make(&targetHaltedTimer, 100, true);
  make(&userFileSaveTimer, 1000, true);
}

void CMainWindow::closeEvent(QCloseEvent* event) { OnWindowClosed(event); }

// At the first show the window system knows the frame: the frame, too, comes
// within the screen's free area before the first paint.
void CMainWindow::showEvent(QShowEvent* event) {
  CWindow::showEvent(event);
  if (continuationDone) return;
  EnsureFullyVisible();
  // The pixels the first paint writes all through, made present on a
  // thread beside while the window is laid out, instead of a page fault
  // on each of their pages during that paint.
  QBackingStore* store = backingStore();
  if (!store || isMinimized()) return;
  if (store->size() != size()) store->resize(size());
  const QPaintDevice* device = store->paintDevice();
  if (device && device->devType() == QInternal::Image) {
    const QImage* pixels = static_cast<const QImage*>(device);
    SYS_MEM_PopulateBeside(pixels->constBits(), (size_t)pixels->sizeInBytes());
  }
}

bool CMainWindow::isMaximized() const { return QMainWindow::isMaximized(); }
