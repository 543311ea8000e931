// regwindow.cpp: the register window: its form and tool bar, the periodic
// refresh while the target runs, device events and call frames, menus,
// "Add SVD File", the title and the user-file settings.
#include "ui/windows/registers/regwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/toolbar.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regproxy.h"

// Receives the answers of the periodic refresh's reads for its window.
class CRefreshListener : public CDeviceDataListener {
 public:
  explicit CRefreshListener(CRegisterWindow* w) : window(w) {}
  void OnDeviceReadMemDone(U64 addr, U32, const char*, const U8*, const U8*) override {
    if (window) window->OnMemoryRead(addr);
  }
  // A QPointer turns null by itself when the window object is destroyed, which is what the test in
  // OnDeviceReadMemDone relies on.
  QPointer<CRegisterWindow> window;
};

namespace {

// Position matters: GetRegisterWindow looks windows up by index, and Init publishes the core
// register names just for the window at index 0. The list does not own its entries; the
// constructor appends and the destructor removes.
QList<CRegisterWindow*> _windows;   // in creation order
// Shared by all register windows. StartPeriodicRefresh does nothing while it is false.
bool _startupComplete = false;      // set by OnStartupComplete, cleared by resets and connects

CDevice* _Device() { return CDevice::Instance(); }
bool _Connected() { return _Device() && _Device()->IsConnected(); }
bool _Halted() { return _Device() && _Device()->IsHalted(); }
// An answer other than 1 counts as no, as does a missing device. Both the start of the periodic
// refresh and the display of column 1 depend on it.
bool _Background() { return _Device() && _Device()->GetHWCapability(HW_CAP_BMA) == 1; }
bool _HexBlocks() { return APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0; }

// In bytes, with 4 as the fallback when no core plug-in is usable or it reports 0. Callers double
// it to get hex digits: 4 bytes give 8 digits.
U32 _AddrSize() {
  const CORE_STATIC_INFO* s = COREHOST_IsCorePluginOK() ? COREHOST_GetStaticInfo() : nullptr;
  return s && s->AddrSize ? s->AddrSize : 4;
}

// Parallel to kRateValues and to the entries of the rate box: index 2 is " 2 Hz" here and 2 there.
// A new rate needs an entry in both arrays and a higher bound of 4 in SetRefreshRate and
// GetRefreshRate.
const char* const kRates[] = {" Off", " 1 Hz", " 2 Hz", " 5 Hz"};
const int kRateValues[] = {0, 1, 2, 5};

// The settings methods test these ids first and pass the rest to CModelViewWindow, so they must
// differ from the ids the base class uses.
enum { _SETTING_FILTERED_ITEMS = 12, _SETTING_REFRESH_RATE = 13 };

int _RunDialog(QDialog* d) { return d->exec(); }

}  // namespace

// OnActionFilterDialogTriggered runs its dialog through this pointer, so a replacement must return
// a QDialog result code; QDialog::Accepted applies the default expansion again.
int (*CRegisterWindow::RunFilterDialogHook)(QDialog* dialog) = _RunDialog;

CRegisterWindow::CRegisterWindow(QWidget* parent)
    : CModelViewWindow(parent, QStringLiteral("Registers")), m_reads(new CRefreshListener(this)) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("RegisterWindow"));
  resize(220, 245);
  setMinimumSize(220, 0);
  setWindowIcon(GUI_GetIcon(QStringLiteral("counter-reset.png")));
  actionRegShowFilterDialog = new QAction(QStringLiteral("&Display Registers..."), this);
  actionRegShowFilterDialog->setObjectName(QStringLiteral("actionRegShowFilterDialog"));
  actionRegShowFilterDialog->setToolTip(QStringLiteral("Select Register Groups to Display"));
  actionRegAddSVDFile = new QAction(QStringLiteral("&Add SVD File..."), this);
  actionRegAddSVDFile->setObjectName(QStringLiteral("actionRegAddSVDFile"));
  actionRegAddSVDFile->setToolTip(QStringLiteral("Add SVD File"));
  actionRegAddSVDFile->setShortcut(QKeySequence(QStringLiteral("Alt+Shift++")));
  // A named parent overrides the default name. This has to be settled before the header is set up
  // below, because the header copies the window's object name.
  if (parent && !parent->objectName().isEmpty()) setObjectName(parent->objectName());
  // Single-shot because each timeout decides itself whether to go on and with which interval, so a
  // new rate or a halt takes effect without extra bookkeeping.
  m_refreshTimer.setSingleShot(true);
  m_view = new CTreeView(this, false);
  m_view->header()->setObjectName(objectName());
  m_model = new CRegistersDataModel(m_view, CRegisterTreeState::Session());
  m_proxy = new CRegisterProxyModel(m_view, m_model);
  SetView(m_view, true);
  SetDataModel(m_model, m_proxy);
  // Swaps the places on screen only. Logical numbers stay, so the code below still means the same
  // columns by 0, 1 and 2 whatever their order on screen.
  m_view->header()->swapSections(0, 1);
  CModelViewWindow::SetColumnVisible(3, false, false);
  // Calls the base version because this class's override would record the call as the user's wish
  // in m_updateColumnWanted.
  CModelViewWindow::SetColumnVisible(1, false, false);
  SetColumnEditable(2, true);
  SetFlag(WINDOW_FLAGS(0x4), false);
  // OnDeviceDisconnectDone tests this flag; while it is clear, the tree keeps its rows after a
  // disconnect.
  SetFlag(WINDOW_FLAGS(0x8), false);
  SetFlag(WINDOW_FLAGS(0x1), true);
  CreateToolBar();
  SetupActions();
  Connect(actionRegShowFilterDialog, SIGNAL(triggered()), this, SLOT(OnActionFilterDialogTriggered()));
  Connect(actionRegAddSVDFile, SIGNAL(triggered()), this, SLOT(OnActionAddSVDFileTriggered()));
  connect(&m_refreshTimer, &QTimer::timeout, this, &CRegisterWindow::OnPeriodicRefreshTimeout);
  Clear();
  StartPeriodicRefresh();
  // Must come before Init, which compares GetRegisterWindow(0) with this window to decide whether
  // to publish the register names.
  _windows.append(this);
  Init();
}

// The window leaves the list first, so lookups no longer find it. The view and the base class's
// dataModel pointer then let go of the model before it is deleted, so neither refers to it during
// the rest of the destruction.
CRegisterWindow::~CRegisterWindow() {
  _windows.removeAll(this);
  delete m_reads;
  m_view->setModel(nullptr);
  dataModel = nullptr;
  delete m_model;
}

// --- form, tool bar, menus ---------------------------------------------------------------

void CRegisterWindow::CreateToolBar() {
  auto* bar = new QToolBar(this);
  GUI_StyleToolBar(bar);
  bar->setMovable(false);
  // The empty label expands into the free width and so pushes the rate label and box to the right
  // end of the bar.
  auto* spacer = new QLabel(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  bar->addWidget(new QLabel(QStringLiteral("Auto Refresh: "), bar));
  m_rate = new CComboBox(bar);
  m_rate->setFrame(false);
  for (const char* t : kRates) m_rate->addItem(QString::fromLatin1(t));
  // Index 1 makes 1 Hz the rate of a new window. The box is the one place where the rate is kept,
  // also while the bar is hidden; GetRefreshRate reads it from here.
  m_rate->setCurrentIndex(1);
  m_rate->setMinimumWidth(int(m_rate->minimumSizeHint().width() * 1.33));
  bar->addWidget(m_rate);
  addToolBar(bar);
  bar->hide();
  bar->setFixedHeight(fontMetrics().height() + 9);
  toolBar = bar;
}

void CRegisterWindow::SetupActions() {
  // Adding the actions to the window itself makes their shortcuts work without a menu being open.
  addAction(actionRegShowFilterDialog);
  addAction(actionRegAddSVDFile);
}

QMenu* CRegisterWindow::CreateRefreshRateMenu() {
  auto* menu = new QMenu(QStringLiteral("Re&fresh Rate"));
  // Entry i of the menu stands for entry i of the rate box; OnSamplingFreqMenuActionTriggered
  // relies on that and goes by position, not by text.
  for (int i = 0; m_rate && i < m_rate->count(); ++i) {
    QAction* a = menu->addAction(m_rate->itemText(i));
    a->setCheckable(true);
    a->setChecked(i == m_rate->currentIndex());
  }
  connect(menu, &QMenu::triggered, this, &CRegisterWindow::OnSamplingFreqMenuActionTriggered);
  return menu;
}

void CRegisterWindow::OnSamplingFreqMenuActionTriggered(QAction* action) {
  if (!m_rate || !action) return;
  // The menu is found through sender(), so this works as a slot of the menu's signal. Without a
  // menu the index is -1, which deselects the rate box, and GetRefreshRate then reports 0.
  const QMenu* menu = qobject_cast<QMenu*>(sender());
  const int at = menu ? menu->actions().indexOf(action) : -1;
  m_rate->setCurrentIndex(at);
}

void CRegisterWindow::OnContextMenuRequested(QPoint point) {
  if (IsEmpty()) return;
  QMenu menu;
  const QModelIndex current = MapToSource(m_view->currentIndex());
  if (!current.isValid()) {
    AddDisplayAllAsMenu(&menu);
  } else {
    if (CRegistersDataModel::NodeOf(current)) {
      // Sets the visibility and arguments of the commands for the current row before they are put
      // in the menu.
      UpdateActions();
      for (int id : {175, 178, 173})
        if (QAction* a = CMD_GetAction(id)) menu.addAction(a);
    }
    AddSeparatorIfNotEmpty(&menu, QString());
    AddDisplayFormatMenu(&menu);
  }
  QMenu* rates = CreateRefreshRateMenu();
  // The parent makes the submenu go away with the menu on the stack. The flags are passed along
  // because setParent would otherwise reset them, and the submenu would no longer be a popup
  // window.
  rates->setParent(&menu, rates->windowFlags());
  menu.addMenu(rates);
  menu.addSeparator();
  AddExpandCollapseActions(&menu);
  menu.addSeparator();
  menu.addAction(actionRegAddSVDFile);
  menu.addAction(actionRegShowFilterDialog);
  if (actionWinExport) menu.addAction(actionWinExport);
  AddWindowActionsToMenu(&menu);
  if (menu.isEmpty()) return;
  CPopupMenu::Exec(&menu, m_view->viewport()->mapToGlobal(point));
}

QList<QAction*> CRegisterWindow::GetWindowActions() {
  QList<QAction*> out;
  EnsureSeparatorAction();
  auto sep = [this]() {
    auto* s = new QAction(this);
    s->setSeparator(true);
    return s;
  };
  out << sep();
  if (actionWinShowToolbar) out << actionWinShowToolbar;
  if (APPVAR_Get(PREF_FILTER_BARS_DISABLED) == 0 && actionToggleFilterBar) out << actionToggleFilterBar;
  out << sep();
  if (actionWinExport) out << actionWinExport;
  return out;
}

// --- refresh -----------------------------------------------------------------------------

void CRegisterWindow::SetRefreshRate(int rate) {
  if (!m_rate) return;
  // A rate has to match a table entry exactly: 5 selects index 3, while 3 matches nothing and
  // leaves index 0, Off.
  int index = 0;
  for (int i = 1; i < 4; ++i)
    if (kRateValues[i] == rate) index = i;
  m_rate->setCurrentIndex(index);
}

int CRegisterWindow::GetRefreshRate() const {
  if (!m_rate) return 0;
  const int i = m_rate->currentIndex();
  return i >= 0 && i < 4 ? kRateValues[i] : 0;
}

void CRegisterWindow::StartPeriodicRefresh() {
  // Called after each event that may have made these conditions true. A halted target needs no
  // timer, since Update reads its rows directly.
  if (!_startupComplete || !_Background() || !_Connected() || _Halted()) return;
  // The interval is 0 until a first timeout has set it, so a new window's first refresh comes as
  // soon as the event loop runs. Later starts reuse the last interval.
  m_refreshTimer.start(m_refreshInterval);
}

void CRegisterWindow::OnPeriodicRefreshTimeout() {
  const int rate = GetRefreshRate();
  if (rate >= 1) {
    // Only rows in the viewport are considered, so registers scrolled out of view or folded away
    // cause no traffic on the running target.
    for (const QModelIndex& i : m_view->GetViewportRowIndexes(0)) {
      const QModelIndex s = MapToSource(i);
      CNode* n = CRegistersDataModel::NodeOf(s);
      if (!n || n->kind != NODE_KIND_REGISTER || !static_cast<CRegister*>(n)->updateWhileRunning) continue;
      bool valid = false;
      const U64 addr = CRegistersDataModel::GetAddress(n, &valid);
      if (!valid) continue;
      // The size is kept in bits and the read wants bytes: 32 becomes 4. The answer arrives later
      // at m_reads, which calls OnMemoryRead.
      CDeviceDataManager::Instance()->ReadMemAsync(m_reads, addr, U32(static_cast<CRegister*>(n)->size / 8), nullptr,
                                                   0, 0, _Background() ? 18 : 26, 3);
      m_model->CTableModel::ResetUpdateState(s);
    }
  }
  // The timer is armed again even at rate Off, then with 1000 ms, so a rate picked later takes
  // effect at the next timeout. 5 Hz gives 200 ms. Once the target is halted or disconnected the
  // chain ends here, and StartPeriodicRefresh has to begin it anew.
  if (_Connected() && !_Halted()) {
    m_refreshInterval = rate > 0 ? 1000 / rate : 1000;
    m_refreshTimer.start(m_refreshInterval);
  }
}

// The address does not matter: each answer asks for an update of the whole window. While the
// target runs, Update takes the base class's path for this.
void CRegisterWindow::OnMemoryRead(U64) { Update(0, 0); }

// A halted target's update asks for its rows at once: the stop's core
// registers are in the device's register cache already (the back-end reads
// them all with the stop), and the memory-mapped rows go out as one block
// read per run before the other windows' work of the stop. The
// framework's pause after the last request is for a target that runs,
// whose refreshes come in bursts; a step queued meanwhile still holds the
// reads back.
void CRegisterWindow::Update(U64 pc, U8 pcStatus) {
  if (!_Connected() || !_Halted()) {
    CModelViewWindow::Update(pc, pcStatus);
    return;
  }
  // This pass replaces a delayed update that may still be pending, so the timer must not run it a
  // second time.
  updateTimer.stop();
  OnUpdateTimerTimeout();
}

void CRegisterWindow::OnUpdateTimerTimeout() {
  if (!IsVisible()) return;
  // Has to precede the flush: the visible rows queue their reads first, and FlushQueuedReads then
  // sends them together. A hidden window returns above and reads nothing.
  UpdateVisibleItems();
  m_model->FlushQueuedReads();
}

// --- lifecycle ---------------------------------------------------------------------------

void CRegisterWindow::Clear() {
  m_model->Clear();
  m_proxy->invalidate();
  m_model->Clear();
  emit ContentChanged();
}

void CRegisterWindow::Init() {
  QElapsedTimer t;
  t.start();
  ResetUpdateStates();
  const CDevice* d = _Device();
  // With no device selected yet nothing is loaded; OnDeviceConfigParamChanged calls Init again
  // once there is one.
  if (!d || d->GetConfig().DeviceIndex < 0) return;
  // Taken before LoadSvdFiles fills the tree, as the choice of the default expansion below depends
  // on the state before loading.
  const bool wasEmpty = m_model->TopLevelGroups().isEmpty();
  m_model->LoadSvdFiles(GetProjectSvdFiles());
  const CORE_PLUGIN_CONFIG* core = COREHOST_IsCorePluginOK() ? COREHOST_GetConfig() : nullptr;
  // Remembers the core the tree belongs to, or 0xFFFFFFFF without a usable plug-in. It is set
  // before the names are published, because publishing depends on which core the set was loaded
  // under.
  m_cpuSetCore = core ? core->Core : 0xFFFFFFFFu;
  if (GetRegisterWindow(0) == this) PublishCoreRegisterNames();
  emit ContentChanged();
  CollapseAll();
  // A view state backed up while the tree was empty holds nothing the user
  // chose: the default rows open as on a first load.
  if (!HasSavedState() || wasEmpty) ExpandDefaultItems();
  // The remainder is padded to three digits: 12005 microseconds print as 12.005 ms, not 12.5.
  const qint64 us = t.nsecsElapsed() / 1000;
  LOG_GuiFileOnly(QStringLiteral("Register window initialized in %1.%2 ms")
                      .arg(us / 1000)
                      .arg(us % 1000, 3, 10, QLatin1Char('0')));
}

// An empty tree holds no expansion the user chose: its backup would stand
// in for the default rows of the tree that loads next (one the session's
// commands may have read already). A backup of an earlier tree stays.
void CRegisterWindow::BackupState() {
  if (m_model->TopLevelGroups().isEmpty()) return;
  CModelViewWindow::BackupState();
}

// Opens the first top-level row and, below it, the first CPU group that has children. Rows are
// taken from the proxy, so what the filter hides does not count. An empty tree is left as it is.
void CRegisterWindow::ExpandDefaultItems() {
  const QModelIndex top = m_proxy->index(0, 0);
  if (!top.isValid()) return;
  ExpandItem(top);
  const int rows = m_proxy->rowCount(top);
  for (int r = 0; r < rows; ++r) {
    const QModelIndex c = m_proxy->index(r, 0, top);
    const CNode* n = CRegistersDataModel::NodeOf(MapToSource(c));
    if (n && n->kind == NODE_KIND_CPU_GROUP && !n->children.isEmpty()) {
      ExpandItem(c);
      break;
    }
  }
}

QStringList CRegisterWindow::GetProjectSvdFiles() {
  QStringList out;
  for (const QString& f : CProject::Instance()->GetSvdFiles()) {
    const QString p = CFileFinder::Instance()->ResolvePath(f, true);
    // Virtual files are accepted without a look at the disk. Other paths that do not exist are
    // dropped, so an empty result may also mean that the project's files were not found.
    if (VxFile::IsVirtualFile(p) || VxFile::FileExists(p)) out.append(p);
  }
  return out;
}

// --- names, title, settings ----------------------------------------------------------------

void CRegisterWindow::SetName(QString name) {
  setObjectName(name);
  // The parent carries the same name, matching the constructor, which takes its name from the
  // parent.
  if (parentWidget()) parentWidget()->setObjectName(name);
  UpdateWindowTitle();
}

QString CRegisterWindow::GetDisplayName() const {
  QStringList texts;
  const int rows = m_proxy ? m_proxy->rowCount() : 0;
  for (int r = 0; r < rows; ++r) {
    const QString t = m_proxy->index(r, 0).data(Qt::DisplayRole).toString();
    // Equal texts appear once: top rows CPU, CPU and Board give a title ending in "(CPU, Board)".
    if (!t.isEmpty() && !texts.contains(t)) texts.append(t);
  }
  if (texts.isEmpty()) return GetName();
  return GetName() + QStringLiteral(" (") + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool CRegisterWindow::IsMatched(QString name) const {
  // The plain name matches a window whose own name contains the number of open windows: with two
  // open, one whose name contains 2.
  if (name == QLatin1String("Registers")) return GetName().contains(QString::number(_windows.size()));
  return CWindow::IsMatched(name);
}

QString CRegisterWindow::GetFrameText(bool noTask) const {
  if (_Connected() && !_Halted()) return QString();
  const CCallStack* cs = CCallStack::Instance();
  // Frame 0 is the current state and needs no mark in the title, unless a task context is in use.
  if (cs->SelectedFrame == 0 && noTask) return QString();
  const CCallFrame& f = CCallStack::GetFrame(cs, cs->SelectedFrame, 0);
  if (f.Func) return ELF_GetSymDisplayName(f.Func);
  // Without a known function the frame is named by its PC, provided that is valid; with 4-byte
  // addresses it shows 8 hex digits.
  if (f.PCState != CF_VALID) return QString();
  return STR_FormatHexGrouped(f.PC, int(_AddrSize() * 2), false, _HexBlocks(), false);
}

void CRegisterWindow::UpdateWindowTitle() {
  const QString frame = GetFrameText(CRegisterTreeState::TaskContextHook() == 0);
  SetWindowTitle(frame.isEmpty() ? GetDisplayName() : GetName() + QStringLiteral(" @ ") + frame);
}

void CRegisterWindow::SetPreference(int id, I64 value) {
  if (id == PREF_PREFIX_FUNC_CLASS_NAMES || id == PREF_SHOW_FUNC_TYPE_SIGNATURES) UpdateWindowTitle();
  CModelViewWindow::SetPreference(id, value);
}

QList<int> CRegisterWindow::GetUserSettings() const {
  QList<int> ids = CModelViewWindow::GetUserSettings();
  // These ids and the names in GetUserSettingName have to agree with GetUserSetting and
  // SetUserSetting, or a saved setting is not recognised when read back.
  ids << _SETTING_FILTERED_ITEMS << _SETTING_REFRESH_RATE;
  return ids;
}

int CRegisterWindow::GetUserSetting(QString name) const {
  if (name == QLatin1String("FilteredItems")) return _SETTING_FILTERED_ITEMS;
  if (name == QLatin1String("RefreshRate")) return _SETTING_REFRESH_RATE;
  return CModelViewWindow::GetUserSetting(name);
}

QString CRegisterWindow::GetUserSettingName(int id) const {
  if (id == _SETTING_FILTERED_ITEMS) return QStringLiteral("FilteredItems");
  if (id == _SETTING_REFRESH_RATE) return QStringLiteral("RefreshRate");
  return CModelViewWindow::GetUserSettingName(id);
}

QString CRegisterWindow::GetUserSettingValueStr(int id) const {
  if (id == _SETTING_FILTERED_ITEMS) return GetFilteredItemsText();
  if (id == _SETTING_REFRESH_RATE) return QString::number(GetRefreshRate());
  return CModelViewWindow::GetUserSettingValueStr(id);
}

bool CRegisterWindow::IsUserSettingSaveDisabled(int id) const {
  if (id == _SETTING_FILTERED_ITEMS) return GUI_IsSessionSaveDisabled(0x20);
  if (id == _SETTING_REFRESH_RATE) return false;
  return CModelViewWindow::IsUserSettingSaveDisabled(id);
}

bool CRegisterWindow::SetUserSetting(QString name, QString value) {
  if (name == QLatin1String("FilteredItems")) {
    SetFilteredItemsText(value);
    emit ContentChanged();
    // A new filter changes which rows exist in the proxy, so the default rows are opened again.
    ExpandDefaultItems();
    return true;
  }
  if (name == QLatin1String("RefreshRate")) {
    bool ok = false;
    const int rate = value.trimmed().toInt(&ok);
    // Text that is not a number turns the refresh off; " 5 " is trimmed and selects 5 Hz.
    SetRefreshRate(ok ? rate : 0);
    return true;
  }
  return CModelViewWindow::SetUserSetting(name, value);
}

QString CRegisterWindow::GetFilteredItemsText() const {
  if (!m_proxy) return QString();
  return QLatin1Char('[') + m_proxy->ItemList().join(QLatin1Char(';')) + QLatin1Char(']');
}

// Only the outer brackets belong to the line: names such as CH[0] keep
// theirs.
bool CRegisterWindow::SetFilteredItemsText(const QString& input) {
  QString text = input.trimmed();
  // One bracket goes at each end: "[R0;CH[0]]" becomes "R0;CH[0]" and then the names R0 and CH[0].
  if (text.startsWith(QLatin1Char('['))) text.remove(0, 1);
  if (text.endsWith(QLatin1Char(']'))) text.chop(1);
  QStringList names = text.split(QLatin1Char(';'));
  // Splitting an empty text still yields one empty name, so "[]" would otherwise not give an empty
  // list.
  names.removeAll(QString());
  if (m_proxy) m_proxy->SetItemList(names, false);
  return true;
}

// --- slots -------------------------------------------------------------------------------

void CRegisterWindow::OnContentChanged() {
  UpdateWindowTitle();
  CModelViewWindow::OnContentChanged();
}

void CRegisterWindow::OnVisibilityChanged(bool visible) {
  UpdateWindowTitle();
  if (visible) ProcessPendingInit();
  FitColumns();
  CModelViewWindow::OnVisibilityChanged(visible);
}

void CRegisterWindow::OnDisplayFormatChanged(int format) {
  if (!m_model) return;
  const CNode* n = CRegistersDataModel::NodeOf(MapToSource(m_view->currentIndex()));
  if (n && n->kind == NODE_KIND_FIELD) {
    // One format serves all fields; registers and their groups are handled in the other branch.
    m_model->fieldDisplayFormat = U8(format);
  } else {
    displayFormat = format;
    UpdateActions();
    // Formats set for single items are dropped, so that the new default applies throughout.
    m_model->displayFormats.clear();
    m_model->defaultDisplayFormat = format;
    Repaint();
  }
  m_view->viewport()->update();
}

void CRegisterWindow::OnItemExpanded(const QModelIndex& index) {
  CModelViewWindow::OnItemExpanded(index);
  const QModelIndex s = MapToSource(index);
  const CNode* n = CRegistersDataModel::NodeOf(s);
  if (!n || n->kind != NODE_KIND_REGISTER) return;
  // The fields of a register get a fixed change age at the moment they are opened, in place of
  // whatever age they had.
  for (int r = 0; r < m_model->rowCount(s); ++r) m_model->setData(m_model->index(r, 0, s), 4, ROLE_CHANGE_AGE);
}

// Writes the picked text's own value: the list is in document order, the
// map in value order.
void CRegisterWindow::OnDropDownItemSelected(const QModelIndex& index, int item, const QString&) {
  const QModelIndex s = MapToSource(index);
  const CNode* n = CRegistersDataModel::NodeOf(s);
  if (!n || n->kind != NODE_KIND_FIELD || item < 0) return;
  const CField* f = static_cast<const CField*>(n);
  if (item >= f->enumValueTexts.size()) return;
  bool ok = false;
  // The number stands before the first space and is read as decimal: "3 Enabled" gives 3. A text
  // that does not start with a number writes nothing.
  const U64 value = f->enumValueTexts.at(item).section(QLatin1Char(' '), 0, 0).toULongLong(&ok);
  if (!ok) return;
  int format = m_model->data(s, ROLE_DISPLAY_FORMAT).toInt();
  // Format 0 is automatic, and the text is then written in binary: value 5 becomes "101".
  if (format == 0) format = 2;
  QString text;
  switch (format) {
    case 16: text = STR_FormatHexGrouped(value, 0, true, false, false); break;
    case 10: text = QString::number(value); break;
    case 8: text = STR_FormatCharLiteral(U8(value)); break;
    default: text = QString::number(value, 2); break;
  }
  // Goes through the same edit role on column 2 as a typed value, hence the text in the row's own
  // display format.
  m_model->setData(s.siblingAtColumn(2), text, Qt::EditRole);
}

void CRegisterWindow::OnActionRefreshItemTriggered() {
  // The current cell may be in any column; the row's item is addressed through column 0.
  const QModelIndex s = MapToSource(m_view->currentIndex().siblingAtColumn(0));
  m_model->ResetUpdateState(s);
  m_model->UpdateItem(s);
}

void CRegisterWindow::OnActionRefreshAllTriggered() {
  ResetUpdateStates();
  UpdateVisibleItems();
}

void CRegisterWindow::OnActionFilterDialogTriggered() {
  CRegisterFilterDialog* d = new CRegisterFilterDialog(this);
  d->List()->setGridSize(QSize(70, 15));
  d->Init(m_proxy);
  const int result = RunFilterDialogHook(d);
  delete d;
  if (result == QDialog::Accepted) {
    emit ContentChanged();
    ExpandDefaultItems();
  }
  emit ContentChanged();
}

void CRegisterWindow::OnActionAddSVDFileTriggered() {
  QWidget* main = GUI_GetMainWindow();
  const QString path = GUI_GetOpenFileName(main, main, QStringLiteral("Add SVD File"), QString(),
                                           QStringLiteral("*.svd *.xml;;") + VxFile::GetAllFilesFilter());
  // An empty path means the dialog was cancelled. The file is only handed to the project here;
  // GetProjectSvdFiles picks it up from there when Init loads the tree.
  if (!path.isEmpty()) CProject::Instance()->AddSvdFile(path);
}

void CRegisterWindow::OnFilterSettingsChanged() {
  emit ContentChanged();
  ExpandDefaultItems();
}

// --- actions ---------------------------------------------------------------------------------

U64 CRegisterWindow::GetCurrentItemValue(bool* valid) const {
  *valid = false;
  const CNode* n = CRegistersDataModel::NodeOf(MapToSource(m_view->currentIndex().siblingAtColumn(0)));
  if (!n) return 0;
  // For a memory-mapped register the result is its address, for a core register its contents.
  // UpdateActions uses either one as the place to show.
  if (CRegistersDataModel::IsMemoryMappedRegister(n)) return CRegistersDataModel::GetAddress(n, valid);
  if (n->kind == NODE_KIND_REGISTER) return m_model->GetRegisterValue(static_cast<const CRegister*>(n), valid);
  if (n->kind == NODE_KIND_FIELD) {
    const CRegister* r = CRegistersDataModel::RegisterOf(n);
    if (!r) return 0;
    const U64 v = m_model->GetRegisterValue(r, valid);
    return CRegistersDataModel::FieldValue(static_cast<const CField*>(n), v);
  }
  return 0;
}

void CRegisterWindow::UpdateActions() {
  CModelViewWindow::UpdateActions();
  if (!m_model || !m_view) return;
  bool valid = false;
  const U64 value = GetCurrentItemValue(&valid);
  const CNode* n = CRegistersDataModel::NodeOf(MapToSource(m_view->currentIndex().siblingAtColumn(0)));
  const bool field = n && n->kind == NODE_KIND_FIELD;
  // An alignment of 0 is taken as 1, since the next line divides by it.
  const U32 align = CWindow::InstAlignment() ? CWindow::InstAlignment() : 1;
  // Rounds down to an instruction boundary: 0x101 with alignment 2 becomes 0x100. The all-ones
  // value is kept unchanged.
  const U64 code = value == ~0ull ? value : value - value % align;
  if (field) {
    const int f = m_model->fieldDisplayFormat;
    if (actionWinSetDisplayFormatAuto) actionWinSetDisplayFormatAuto->setChecked(f == 0);
    if (actionWinSetDisplayFormatBinary) actionWinSetDisplayFormatBinary->setChecked(f == 2);
    if (actionWinSetDisplayFormatChar) actionWinSetDisplayFormatChar->setChecked(f == 8);
    if (actionWinSetDisplayFormatDec) actionWinSetDisplayFormatDec->setChecked(f == 10);
    if (actionWinSetDisplayFormatHex) actionWinSetDisplayFormatHex->setChecked(f == 16);
  }
  // A field's value is only a part of a register and is not offered as an address.
  const bool usable = valid && !field;
  const int digits = int(_AddrSize() * 2);
  if (usable) {
    // The data command gets the value as it is, while the source and disassembly commands get the
    // rounded code address.
    CMD_SetArgsFromVariants(CMD_SHOW_DATA, {STR_FormatHexGrouped(value, digits, true, false, false),
                                  STR_FormatHexGrouped(_AddrSize(), 0, true, false, false)});
    const QString c = STR_FormatHexGrouped(code, digits, true, false, false);
    CMD_SetArgsFromVariants(CMD_SHOW_SOURCE, {c});
    CMD_SetArgsFromVariants(CMD_SHOW_DISASSEMBLY, {c});
  }
  if (QAction* a = CMD_GetAction(CMD_SHOW_SOURCE)) a->setVisible(usable && code != 0 && ELF_HasSrcLocAtAddr(code));
  if (QAction* a = CMD_GetAction(CMD_SHOW_DATA)) a->setVisible(usable);
  if (QAction* a = CMD_GetAction(CMD_SHOW_DISASSEMBLY)) a->setVisible(usable);
}

void CRegisterWindow::SetColumnVisible(I32 column, bool visible, bool resize) {
  // Notes the wish even when the device cannot support the column at present;
  // UpdateAutoUpdateColumn combines the two.
  if (column == 1) m_updateColumnWanted = visible;
  CModelViewWindow::SetColumnVisible(column, visible, resize);
}

void CRegisterWindow::UpdateAutoUpdateColumn() {
  const bool bma = _Background();
  SetColumnHideable(1, bma);
  const bool show = bma && m_updateColumnWanted;
  // Hidden equal to show means that the present state is the wrong one, so the column is switched
  // only when needed. The base call leaves m_updateColumnWanted alone, and the column returns with
  // a device that supports it.
  if (m_view->isColumnHidden(1) == show) CModelViewWindow::SetColumnVisible(1, show, false);
}

QModelIndex CRegisterWindow::FindItem(const QString& text, Qt::CaseSensitivity cs) const {
  // The result is an index of m_model, not of the proxy, and is invalid when no name matches.
  const CNode* n = m_model->FindNodeByName(text, cs);
  return n ? m_model->FindModelIndex(QModelIndex(), n, 0) : QModelIndex();
}

// --- device events -------------------------------------------------------------------------

void CRegisterWindow::OnProjectFileOpened(QString path) {
  // Taken before the update below, which may hide the column for lack of device support; in the
  // other order that would be recorded as the user's wish.
  m_updateColumnWanted = !m_view->isColumnHidden(1);
  UpdateAutoUpdateColumn();
  CModelViewWindow::OnProjectFileOpened(path);
}

void CRegisterWindow::OnStartupComplete(U64 addr) {
  // Set first, because StartPeriodicRefresh tests it.
  _startupComplete = true;
  StartPeriodicRefresh();
  CModelViewWindow::OnStartupComplete(addr);
}

void CRegisterWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  ResetUpdateStates();
  UpdateAutoUpdateColumn();
  emit ContentChanged();
  Repaint();
  UpdateActions();
  // A connect in this mode counts as a completed startup, without waiting for OnStartupComplete.
  if (int(mode) == 1) {
    _startupComplete = true;
    StartPeriodicRefresh();
  }
}

void CRegisterWindow::OnDeviceDisconnectDone() {
  // Blocks new starts until the next startup. A timer already running may fire once more, but
  // OnPeriodicRefreshTimeout does not arm it again without a connection.
  _startupComplete = false;
  UpdateAutoUpdateColumn();
  ResetUpdateStates();
  if (TestFlag(WINDOW_FLAGS(0x8))) Clear();
  Repaint();
  UpdateActions();
  emit ContentChanged();
}

void CRegisterWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  if (int(mode) == 0) m_model->changeAges.clear();
  StartPeriodicRefresh();
  CModelViewWindow::OnDeviceResumeDone(mode);
}

void CRegisterWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  UpdateWindowTitle();
  // Rows marked as up to date before the halt have to be read again, since the target ran in
  // between.
  m_model->updateStates.clear();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CRegisterWindow::OnDeviceResetDone(U64 pc, RESET_MODES) {
  UpdateWindowTitle();
  ResetUpdateStates();
  // Drops the earlier values, so that the effects of the reset are not measured against them. The
  // event is then passed on as a halt with reason 0.
  ClearChangeHistory();
  CWindow::OnDeviceHaltDone(pc, HALT_REASONS(0));
}

void CRegisterWindow::OnDeviceStepped(U64 pc) {
  UpdateWindowTitle();
  // A hidden window does not read its rows at a step, so its ages could not be kept in line with
  // the values and are dropped.
  if (IsVisible()) m_model->IncrementChangeAges();
  else m_model->changeAges.clear();
  m_model->updateStates.clear();
  CWindow::OnDeviceStepped(pc);
}

// A project may name its files before its device is known: they are read
// once the device is selected.
void CRegisterWindow::OnDeviceConfigParamChanged(int param, int value) {
  // A tree that already has groups is left alone, so a later change of device does not reload it
  // here.
  if (param == 0 && value >= 0 && m_model->TopLevelGroups().isEmpty() && !GetProjectSvdFiles().isEmpty()) Init();
}

void CRegisterWindow::OnCallFrameEvaluated(int frame, U32, U64*, U8*) {
  if (!IsVisible() || !IsActive() || IsEmpty() || !m_model) return;
  // The stack may have become shorter than the frame this event names.
  if (frame < 0 || frame >= CCallStack::Instance()->Frames.size()) return;
  UpdateWindowTitle();
  if (frame == 0) {
    ResetUpdateStates();
    const U64 pc = _Device() ? _Device()->GetCurrentPC() : ~0ull;
    // All ones stands for an unknown PC and is passed on with status 1, a known one with 0.
    Update(pc, pc == ~0ull ? 1 : 0);
    return;
  }
  // Another frame's values are not changes of the target. The old values and ages go before the
  // update, and the history is cleared after it, so that switching frames does not mark rows as
  // changed.
  m_model->prevValues.clear();
  m_model->changeAges.clear();
  ResetUpdateStates();
  Update(0, 0);
  ClearChangeHistory();
}

CRegisterWindow* CRegisterWindow::GetRegisterWindow(int index) {
  return index >= 0 && index < _windows.size() ? _windows.at(index) : nullptr;
}
