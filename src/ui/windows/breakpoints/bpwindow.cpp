// bpwindow.cpp: the breakpoint window: construction, following the store,
// the device events' view work and the breakpoint icons other windows show.
#include "ui/windows/breakpoints/bpwindow.h"

#include <QMutexLocker>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/data/ranges.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "script/vxconst.h"
#include "ui/framework/filterheaderview.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/treeview.h"
#include "state/bpservices.h"

// Builds the breakpoint window, with the breakpoints above the vector catches, and keeps it in
// step with the breakpoint store. The store's AboutToChange saves the view; its Changed refreshes
// the selection, tells listeners, restores the view and updates the actions. The pointer below
// holds the first window built: Instance creates one on demand, while Existing only reports it.
// The last dialog input and the splitter position are read on construction and written back on
// destruction.
static CBreakpointWindow* _instance = nullptr;

static CFG_GROUP_PATH _SettingsGroup(const QString& name) { return {QStringLiteral("AppData"), name}; }

CBreakpointWindow::CBreakpointWindow(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Break & Tracepoints")) {
  // Qt needs these types registered to carry them as arguments of queued signals.
  qRegisterMetaType<CBreakpoint>("CBreakpoint");
  qRegisterMetaType<CWatchpoint>("CWatchpoint");
  qRegisterMetaType<QWatchpoints>("QWatchpoints");
  CurrentTracepoint = TP_Cleared();
  setWindowIcon(GUI_GetIcon(QStringLiteral("breakpoint_win.png")));
  resize(274, 277);

  _CreateActions();
  m_splitter = new QSplitter(Qt::Vertical, this);
  m_splitter->setHandleWidth(1);
  m_splitter->setChildrenCollapsible(false);
  // Each view sits in its own frame of filter bar, total-value bar and
  // column header: the breakpoints above, the vector catches below.
  filterHeaderBreakpoints = new CModelViewWindowFilterHeaderView(m_splitter, GetWindowActions(), this);
  filterHeaderBreakpoints->setObjectName(QStringLiteral("filterHeaderBreakpoints"));
  frameVectorCatch = new QWidget(m_splitter);
  frameVectorCatch->setObjectName(QStringLiteral("frameVectorCatch"));
  QVBoxLayout* vcLayout = new QVBoxLayout(frameVectorCatch);
  vcLayout->setSpacing(0);
  vcLayout->setContentsMargins(0, 0, 0, 0);
  filterHeaderVectorCatch = new CFilterHeaderView(frameVectorCatch);
  filterHeaderVectorCatch->setObjectName(QStringLiteral("filterHeaderVectorCatch"));
  vcLayout->addWidget(filterHeaderVectorCatch);
  m_splitter->addWidget(filterHeaderBreakpoints);
  m_splitter->addWidget(frameVectorCatch);
  // Collapsing is switched off for the splitter as a whole; this exception for the lower pane
  // needs the pane to be in the splitter already.
  m_splitter->setCollapsible(1, true);
  QWidget::setTabOrder(filterHeaderBreakpoints, frameVectorCatch);
  setCentralWidget(m_splitter);
  setContextMenuPolicy(Qt::CustomContextMenu);

  m_bpView = new CTreeView(this, true);
  m_bpView->header()->setObjectName(objectName());
  filterHeaderBreakpoints->SetTreeView(m_bpView);
  filterHeaderBreakpoints->installEventFilter(this);
  SetFilterHeaderView(filterHeaderBreakpoints);
  // The window saves its view before the model takes the store's change.
  CBreakpointState* store = CBreakpointState::Instance();
  connect(store, &CBreakpointState::AboutToChange, this, &CBreakpointWindow::_OnStoreAboutToChange);
  BreakpointsModel = new CBreakpointsDataModel(m_bpView);
  // Qt runs slots in connection order. Connected after the model is built, _OnStoreChanged runs
  // behind any slot the model's constructor attached to this signal, so the view is restored over
  // rows already brought up to date.
  connect(store, &CBreakpointState::Changed, this, &CBreakpointWindow::_OnStoreChanged);
  SetDataModel(BreakpointsModel);
  m_vcView = new CTreeView(this, true);
  m_vcView->header()->setObjectName(QStringLiteral("Vector Catches"));
  m_vcView->setAutoScroll(true);
  filterHeaderVectorCatch->SetTreeView(m_vcView);
  VectorCatchModel = new CVectorCatchDataModel(m_vcView);
  m_vcView->setModel(VectorCatchModel);
  m_vcView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Widths come after setModel because the header has no sections to size until a model is
  // attached.
  m_vcView->setColumnWidth(0, 50);
  m_vcView->setColumnWidth(1, 300);
  m_vcView->setColumnWidth(2, 500);
  m_vcView->setCurrentIndex(m_vcView->indexAt(QPoint(0, 0)));
  QWidget::setTabOrder(m_bpView, m_vcView);

  SetFlag((WINDOW_FLAGS)0x40, true);
  SetFlag((WINDOW_FLAGS)0x20, true);
  SetFlag((WINDOW_FLAGS)0x100, false);
  SetFlag((WINDOW_FLAGS)0x4, false);
  SetFlag((WINDOW_FLAGS)0x8, false);
  if (actionWinClear) actionWinClear->setText(QStringLiteral("Clear &All"));

  LastDialogInput = CFG_GetValue(_SettingsGroup(objectName()), QStringLiteral("LastDialogInput"), 0).toString();
  // One number holds both pane heights: the remainder by 10000 is the upper, the quotient the
  // lower. The default 500050 gives 50 and 50, an even split.
  const int pos = CFG_GetValue(_SettingsGroup(objectName()), QStringLiteral("SplitterPos"), 500050).toInt();
  m_splitter->setSizes({pos % 10000, pos / 10000});
  connect(m_vcView, &QWidget::customContextMenuRequested, this, &CBreakpointWindow::OnContextMenuVectorCatchRequested);
  UpdateActions();
  // Set last, so Existing() returns null while the first window is being constructed. A further
  // window leaves the pointer alone.
  if (!_instance) _instance = this;
}

CBreakpointWindow::~CBreakpointWindow() {
  CFG_SetValue(_SettingsGroup(objectName()), QStringLiteral("LastDialogInput"), LastDialogInput);
  const QList<int> sizes = m_splitter->sizes();
  // Packs the heights the way the constructor unpacks them: 300 above and 120 below become
  // 1200300. The upper height must stay below 10000 for the two to separate again.
  CFG_SetValue(_SettingsGroup(objectName()), QStringLiteral("SplitterPos"),
               sizes.value(0, 0) + 10000 * sizes.value(1, 0));
  if (_instance == this) _instance = nullptr;
  // The view is a child widget and outlives this destructor's body, so it must let go of the model
  // before the model is deleted.
  m_vcView->setModel(nullptr);
  delete VectorCatchModel;
  VectorCatchModel = nullptr;
}

CBreakpointWindow* CBreakpointWindow::Instance() {
  // The constructor enters the new window in _instance, so the result of new is not needed here.
  if (!_instance) new CBreakpointWindow(nullptr);
  return _instance;
}

CBreakpointWindow* CBreakpointWindow::Existing() { return _instance; }

// ---- CWindow ---------------------------------------------------------------------------

void CBreakpointWindow::Clear() { BP_ClearEverything(); }

QString CBreakpointWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("No breakpoints set"); }

QString CBreakpointWindow::GetClearAllPostfix() const {
  // Focus in the vector-catch view decides first. After that the order matters, since SelectAddr
  // fills all three records: the code breakpoint comes ahead of the data breakpoint and the
  // tracepoint.
  if (m_vcView && m_vcView->hasFocus()) return QStringLiteral("Vector Catches");
  if (CurrentBreakpoint.HasLocation()) return QStringLiteral("Breakpoints");
  if (CurrentWatchpoint.IsValid()) return QStringLiteral("Data Breakpoints");
  if (TP_IsValid(CurrentTracepoint)) return QStringLiteral("Tracepoints");
  return QString();
}

bool CBreakpointWindow::IsUpdating() const { return PendingBreakpointJobs > 0; }

bool CBreakpointWindow::IsEmpty() const { return BreakpointsModel->Items().isEmpty(); }

void CBreakpointWindow::SetPreference(int id, I64 value) {
  if (id == 71 || id == 97) Refresh();
  CModelViewWindow::SetPreference(id, value);
}



void CBreakpointWindow::ReapplyAll() {
  // The view is saved and restored around the whole call, the same pairing that the store's two
  // signals use for a change.
  BackupState();
  BP_ReapplyAll();
  RestoreState((VIEW_STATE_ELEM_FLAGS)1);
}

// ---- Following the store ------------------------------------------------------------

void CBreakpointWindow::_OnStoreAboutToChange() { BackupState(); }

void CBreakpointWindow::_OnStoreChanged() {
  VectorCatchModel->UpdateCount();
  // The current records are refreshed before ContentChanged goes out, so a slot that reads them
  // sees the stored state. The actions are updated last, from the final selection.
  RefreshSelection();
  emit ContentChanged();
  RestoreState((VIEW_STATE_ELEM_FLAGS)1);
  UpdateActions();
}

// ---- Device events ---------------------------------------------------------------------

void CBreakpointWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CModelViewWindow::OnDeviceConnectDone(mode);
  Repaint();
  UpdateActions();
}

void CBreakpointWindow::OnDeviceDisconnectDone() {
  CModelViewWindow::OnDeviceDisconnectDone();
  ResetUpdateStates();
  Repaint();
  UpdateActions();
}

void CBreakpointWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  // Reset ahead of the base handler, so its work on a halt starts with the model's update states
  // already reset.
  BreakpointsModel->ResetUpdateStates();
  CModelViewWindow::OnDeviceHaltDone(pc, reason);
}

void CBreakpointWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  CModelViewWindow::OnDeviceResetDone(pc, mode);
  UpdateActions();
}

// ---- Queries ---------------------------------------------------------------------------

QVariant CBreakpointWindow::GetBreakpointIconAtSrcLoc(const CSrcLoc& loc) const { return BPVIEW_IconAtSrcLoc(loc); }

QVariant CBreakpointWindow::GetBreakpointIconAtAddr(U64 address, bool viaSrcLine) const {
  return BPVIEW_IconAtAddr(address, viaSrcLine);
}
