// watchwindow.cpp: the watch window: expression rows, their evaluation and
// full update, moves, drag and drop, the context menu and the user-file
// lines of the watched expressions.
#include "ui/windows/symbols/watchwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callstack.h"
#include "device/device.h"
#include "device/devtypes.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/msgids.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "project/userfile.h"
#include "script/vxconst.h"
#include "ui/framework/tableheader.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/toolbar.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/symbols/watchmodel.h"

namespace {

int _watchWindowCount = 0;           // watch windows in existence
QPersistentModelIndex _draggedItem;  // the row whose drag started in a watch window

enum {
  _MAX_TEXT = 2047,
  _MAX_RECORDS = 10000,
  _WUS_TOOL_BAR_SHOWN = 18,
  _POLL_MS = 50,
  _KICK_MS = 100,
  _REFRESH_COLUMN = 4,
  _TYPE_COLUMN = 5,
};

qint64 _Now() { return QDateTime::currentMSecsSinceEpoch(); }

U8 _BmaCapability() {
  CDevice* d = CDevice::Instance();
  return d ? d->GetHWCapability(HW_CAP_BMA) : 0;
}

bool _SameLocation(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < a.count && i < 2; i++)
    if (memcmp(&a.pieces[i], &b.pieces[i], sizeof(ELF_LOC_PIECE)) != 0) return false;
  return true;
}

bool _ExpressionSavingDisabled() {
  const I64 flags = APPVAR_Get(PREF_SESSION_SAVE_FLAGS);
  return flags == -1 || (flags & DISABLE_SAVE_EXPRESSIONS) != 0;
}

}  // namespace

int CWatchWindow::Count() { return _watchWindowCount; }

qint64 (*CWatchWindow::ClockHook)() = nullptr;

CWatchWindow::CWatchWindow(QWidget* dock, Qt::WindowFlags flags)
    : CSymbolsWindow(dock, flags, new CWatchDataModel(nullptr)),
      actionWatchMoveUp(nullptr),
      actionWatchMoveDown(nullptr),
      fixedContextMenu(nullptr),
      lastFrameFunc(0),
      toolBar(nullptr) {
  watchModel = static_cast<CWatchDataModel*>(symbolsModel);
  SetupWindow();
  Connect(actionWatchMoveUp, SIGNAL(triggered()), this, SLOT(OnActionMoveUpTriggered()));
  Connect(actionWatchMoveDown, SIGNAL(triggered()), this, SLOT(OnActionMoveDownTriggered()));
  watchModel->Clear();
  emit ContentChanged();
  liveUpdateTimer.setInterval(_POLL_MS);
  connect(&liveUpdateTimer, &QTimer::timeout, this, &CWatchWindow::OnLiveUpdateTimerTimeout);
  UpdateRefreshColumn();
  UpdateBackgroundAccess();
  _watchWindowCount++;
  AdoptRows();
}

CWatchWindow::~CWatchWindow() {
  if (!listName.isEmpty()) CWatchListState::Instance()->Detach(listName);
  delete fixedContextMenu;
  _watchWindowCount--;
}

void CWatchWindow::SetupWindow() {
  if (objectName().isEmpty() || objectName() == QLatin1String("SymbolsWindow"))
    setObjectName(QStringLiteral("WatchWindow"));
  resize(230, 231);
  SetWindowTitle(QStringLiteral("Watched Data"));
  actionWatchMoveUp = new QAction(GUI_GetIcon(QStringLiteral("arrow-up-blue.png")), tr("Move item up"), this);
  actionWatchMoveUp->setObjectName(QStringLiteral("actionWatchMoveUp"));
  actionWatchMoveUp->setToolTip(tr("Move item up (Ctrl+Up)"));
  actionWatchMoveUp->setStatusTip(tr("move item up"));
  actionWatchMoveUp->setShortcut(QKeySequence(QStringLiteral("Ctrl+Up")));
  actionWatchMoveDown = new QAction(GUI_GetIcon(QStringLiteral("arrow-down-blue.png")), tr("Move item down"), this);
  actionWatchMoveDown->setObjectName(QStringLiteral("actionWatchMoveDown"));
  actionWatchMoveDown->setToolTip(tr("Move item down (Ctrl+Down)"));
  actionWatchMoveDown->setStatusTip(tr("Move item down"));
  actionWatchMoveDown->setShortcut(QKeySequence(QStringLiteral("Ctrl+Down")));
  for (QAction* a : {actionWatchMoveUp, actionWatchMoveDown}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setIconVisibleInMenu(false);
  }
  setWindowIcon(GUI_GetIcon(QStringLiteral("eye.png")));
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_LOCALS_KIND, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CONFIRM_CLEAR, true);
  SetFlag(WF_FOLLOW_RUN_STATE, true);
  SetFlag(WF_DISTINCT_TOP_LEVEL_IDS, true);
  SetFlag(WF_ENTRY_ROW, true);
  SetColumnEditable(0, true);
  for (int c : {4, 6, 7, 5, 3}) SetColumnVisible(c, false, false);
  for (QAction* a : {actionWatchMoveDown, actionWatchMoveUp, actionSymRemove, actionWinClear, actionWinAdd})
    if (a) addAction(a);
  if (actionWinAdd) actionWinAdd->setIcon(GUI_GetIcon(QStringLiteral("eye--plus.png")));
  if (actionWinClear) actionWinClear->setText(tr("&Remove All"));
  SetupToolBar();
  treeView->setSortingEnabled(false);
  treeView->header()->setSortIndicatorShown(false);
  treeView->setDragDropMode(QAbstractItemView::DragDrop);
  treeView->setAcceptDrops(true);
}

void CWatchWindow::SetupToolBar() {
  toolBar = findChild<QToolBar*>();
  if (!toolBar) toolBar = new QToolBar(this);
  GUI_StyleToolBar(toolBar);
  QLabel* spacer = new QLabel(toolBar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (toolBar->actions().isEmpty())
    toolBar->addWidget(spacer);
  else
    toolBar->insertWidget(toolBar->actions().first(), spacer);
  toolBar->addAction(actionWatchMoveUp);
  toolBar->addAction(actionWatchMoveDown);
  for (QToolButton* b : toolBar->findChildren<QToolButton*>()) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoRepeatInterval(b->autoRepeatInterval() / 2);
    b->setFixedWidth(22);
  }
  toolBar->setMovable(false);
  removeToolBar(toolBar);
  addToolBar(toolBar);
  toolBar->setFixedHeight(fontMetrics().height() + 9);
  toolBar->hide();
}

// --- evaluating and inserting ------------------------------------------------------

CSymbol CWatchWindow::EvaluateExpression(CExpression& expr, int row) {
  expr.Evaluate(CSrcLoc());
  CSymbol result = expr.GetResult();
  Q_UNUSED(row);
  result.SetName(expr.text);
  result.expression.clear();
  if (result.IsValid()) result.MarkAsRoot();
  return result;
}

void CWatchWindow::InsertExpression(CExpression expr, int row) {
  CSymbol result = EvaluateExpression(expr, row);
  if (expr.hasRegisterVariables)
    LOG_GuiWarning(QString::fromUtf8(MSG_Format(MSG_REGISTER_VARIABLES, nullptr, 0, expr.text.toUtf8().constData())));
  if (result.IsValid() && !expr.text.trimmed().isEmpty() && row >= 0 && row <= watchModel->symbols.size()) {
    CSymbol* copy = new CSymbol(result);
    copy->SetValue(QByteArray());
    copy->index = row;
    watchModel->BeginInsertRows(QModelIndex(), row, row);
    watchModel->symbols.insert(row, copy);
    for (int i = row + 1; i < watchModel->symbols.size(); i++) watchModel->symbols[i]->index = i;
    watchModel->expressions.insert(row, expr);
    watchModel->EndInsertRows();
  }
  Update(0, 0);
  emit ContentChanged();
  SelectRow(row + 1);
  KickLiveUpdate();
}

QList<CSymbol> CWatchWindow::EvaluateItems(const QList<QModelIndex>& indexes) {
  QList<CSymbol> out;
  if (indexes.isEmpty()) {
    for (int i = 0; i < watchModel->expressions.size(); i++) out << EvaluateExpression(watchModel->expressions[i], i);
    return out;
  }
  for (const QModelIndex& index : indexes) {
    const int row = index.row();
    if (row >= 0 && row < watchModel->expressions.size())
      out << EvaluateExpression(watchModel->expressions[row], row);
    else
      out << CSymbol();
  }
  return out;
}

void CWatchWindow::AddItem(const QString& text) { InsertItem(text, watchModel->expressions.size()); }

void CWatchWindow::InsertItem(const QString& text, I32 row) {
  InsertExpression(text.isEmpty() ? CExpression() : CExpression(text), row);
}

void CWatchWindow::EditItem(const QModelIndex& index, const QString& text) {
  const int row = index.row();
  if (row < 0 || row >= watchModel->expressions.size() || index.parent().isValid()) return;
  if (text == watchModel->data(index.siblingAtColumn(0), Qt::DisplayRole).toString()) {
    SelectRow(row + 1);
    return;
  }
  RemoveRow(index.siblingAtColumn(0));
  InsertItem(text, row);
}

QModelIndex CWatchWindow::CurrentModelIndex() const {
  if (!view) return QModelIndex();
  return MapToSource(view->currentIndex()).siblingAtColumn(0);
}

int CWatchWindow::RemoveRow(const QModelIndex& index) {
  if (!index.isValid() || index.parent().isValid()) return -1;
  const int row = index.row();
  if (row >= watchModel->symbols.size()) return -1;
  if (row < watchModel->expressions.size()) watchModel->expressions.removeAt(row);
  BackupState();
  watchModel->BeginResetModel();
  QList<CSymbol*> rest = watchModel->symbols;
  CSymbol* gone = rest.takeAt(row);
  watchModel->symbols.clear();
  watchModel->TakeSymbols(rest);
  delete gone;
  watchModel->EndResetModel();
  RestoreStateQuietly(VSE_ALL);
  return row;
}

int CWatchWindow::RemoveExpression(const QString& text) {
  const QModelIndex current = CurrentModelIndex();
  if (current.isValid() && !current.parent().isValid() && current.row() < watchModel->expressions.size() &&
      watchModel->expressions.at(current.row()).text == text)
    return RemoveRow(current);
  int last = -1;
  for (int pass = 0; pass < 2 && last < 0; pass++) {
    for (int i = 0; i < watchModel->expressions.size();) {
      const QString& e = watchModel->expressions.at(i).text;
      if (pass == 0 ? e == text : e.endsWith(text)) {
        last = RemoveRow(watchModel->index(i, 0));
        if (last < 0) break;
      } else {
        i++;
      }
    }
  }
  return last;
}

void CWatchWindow::RemoveItem(const QString& text) {
  const int row = RemoveExpression(text);
  emit ContentChanged();
  if (row >= 0) SelectRow(row);
}

void CWatchWindow::Clear() {
  watchModel->Clear();
  emit ContentChanged();
}

// --- moving ---------------------------------------------------------------------------

void CWatchWindow::MoveCurrent(int delta) {
  const QModelIndex current = CurrentModelIndex();
  if (!current.isValid() || current.parent().isValid()) return;
  const int row = current.row();
  if (delta > 0 ? row >= GetRowCount(false) - 1 : row <= 0) return;
  const QString text = watchModel->data(current, Qt::DisplayRole).toString();
  BackupState();
  watchModel->MoveRow(row, row + delta);
  RestoreStateQuietly(VSE_ALL);
  PublishRows();
  const QModelIndex found = FindItem(text, Qt::CaseSensitive);
  if (found.isValid()) SelectItem(MapFromSource(found));
}

void CWatchWindow::OnActionMoveDownTriggered() { MoveCurrent(1); }
void CWatchWindow::OnActionMoveUpTriggered() { MoveCurrent(-1); }

// --- updates ------------------------------------------------------------------------------

void CWatchWindow::OnUpdateTimerTimeout() {
  ApplyPendingMemberLimit();
  const CCallFrame& f = CCallStack::Instance()->GetSelectedFrame();
  const ELF_SYM_HANDLE func = f.Func;
  if (!watchModel->expressions.isEmpty() && f.PCState == CF_VALID) ELF_SetLocalScopeAddr(f.PC);
  if (DeferUpdate()) return;
  const QList<CSymbol> results = EvaluateItems({});
  if (!SetSymbols(results, func != lastFrameFunc)) UpdateVisibleItems();
  lastFrameFunc = func;
}

void CWatchWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) {
  OnUpdateTimerTimeout();
  ClearChangeHistory();
}

void CWatchWindow::BackupState() {
  watchModel->backup = watchModel->expressions;
  CSymbolsWindow::BackupState();
}

void CWatchWindow::RestoreState(VIEW_STATE_ELEM_FLAGS flags) {
  const QList<CExpression> saved = watchModel->backup;
  const bool prompt = elementCountPromptAllowed;
  elementCountPromptAllowed = false;
  // Keep the per-item sets of the backup over the clear.
  const auto rates = watchModel->savedRefreshRates;
  const auto formats = watchModel->savedDisplayFormats;
  const auto zones = watchModel->savedMemoryZones;
  watchModel->Clear();
  for (int i = 0; i < saved.size(); i++) InsertExpression(saved.at(i), i);
  watchModel->savedRefreshRates = rates;
  watchModel->savedDisplayFormats = formats;
  watchModel->savedMemoryZones = zones;
  CModelViewWindow::RestoreState(flags);
  elementCountPromptAllowed = prompt;
  KickLiveUpdate();
}

void CWatchWindow::OnItemExpanded(const QModelIndex& index) {
  CSymbolsWindow::OnItemExpanded(index);
  if (QApplication::mouseButtons() & Qt::LeftButton) BackupState();
}

void CWatchWindow::OnItemCollapsed(const QModelIndex& index) {
  CSymbolsWindow::OnItemCollapsed(index);
  BackupState();
}

// --- refresh rates ----------------------------------------------------------------------

int CWatchWindow::QuantizeRefreshRate(int rate) {
  if (rate <= 0) return 0;
  if (rate == 1) return 1;
  if (rate < 5) return 2;
  return 5;
}

void CWatchWindow::SetItemRefreshRate(const QModelIndex& index, int rate) {
  if (!index.isValid()) return;
  watchModel->ResetRefreshRates(index);
  watchModel->setData(index, QuantizeRefreshRate(rate), ROLE_REFRESH_RATE);
  watchModel->EmitDataChanged(index.siblingAtColumn(0), index.siblingAtColumn(7));
  KickLiveUpdate();
}

// --- the live update ----------------------------------------------------------------------

void CWatchWindow::KickLiveUpdate() {
  liveUpdateTimer.setInterval(_KICK_MS);
  liveUpdateTimer.start();
}

bool CWatchWindow::HasVisibleLiveItem() const {
  if (!treeView) return false;
  for (const QModelIndex& i : treeView->GetViewportRowIndexes(0))
    if (MapToSource(i).data(ROLE_REFRESH_RATE).toInt() > 0) return true;
  return false;
}

bool CWatchWindow::IsBackgrMemAccRequired() const { return HasVisibleLiveItem(); }

bool CWatchWindow::IsLiveUpdatePossible() const {
  const CDevice* d = CDevice::Instance();
  return TestFlag(WF_LIVE) && d && d->IsConnected() && !d->IsHalted() && APPVAR_Get(VAR_STARTUP_COMPLETE) != 0;
}

void CWatchWindow::UpdateLiveUpdateTimer() {
  const bool live = IsLiveUpdatePossible() && HasVisibleLiveItem();
  if (live == liveUpdateTimer.isActive() && (!live || liveUpdateTimer.interval() == _POLL_MS)) return;
  if (live && liveUpdateTimer.isActive()) return;  // a kick runs out on its own
  liveUpdateTimer.setInterval(_POLL_MS);
  if (live)
    liveUpdateTimer.start();
  else
    liveUpdateTimer.stop();
  watchModel->EmitDataChanged(QModelIndex(), QModelIndex());
}

QList<QModelIndex> CWatchWindow::GetDueLiveItems() {
  QList<QModelIndex> due;
  if (!treeView) return due;
  QModelIndexList rows = treeView->GetViewportRowIndexes(0);
  if (!rows.isEmpty()) rows.removeLast();
  const qint64 now = ClockHook ? ClockHook() : _Now();
  for (const QModelIndex& viewIndex : rows) {
    const QModelIndex i = MapToSource(viewIndex);
    const int rate = i.data(ROLE_REFRESH_RATE).toInt();
    if (rate <= 0) continue;
    const U32 id = watchModel->GetItemId(i);
    if (now - lastRefresh.value(id, 0) <= (qint64)(1000.0 / rate)) continue;
    lastRefresh.insert(id, now);
    due << i;
  }
  return due;
}

void CWatchWindow::OnLiveUpdateTimerTimeout() {
  UpdateLiveUpdateTimer();
  // A tick left over from a session that is ending or over reads nothing:
  // its reads would fail, or answer after the disconnect.
  if (watchModel->expressions.isEmpty() || !IsVisible() || !IsLiveUpdatePossible()) return;
  if (treeView && treeView->editedIndex.isValid()) return;
  if (liveUpdateTimer.interval() == _KICK_MS) {
    liveUpdateTimer.stop();
    UpdateLiveUpdateTimer();
    return;
  }
  const QList<QModelIndex> due = GetDueLiveItems();
  if (due.isEmpty()) return;
  QList<QPersistentModelIndex> items;
  for (const QModelIndex& i : due) items << QPersistentModelIndex(i);
  QList<QModelIndex> tops;
  for (const QModelIndex& i : due) {
    watchModel->SetItemRoleRecursive(i, ROLE_UPDATE_STATE, ITEM_DATA_READY, false, true);
    QModelIndex top = i.siblingAtColumn(0);
    while (top.parent().isValid()) top = top.parent();
    if (top.isValid() && !tops.contains(top)) tops << top;
  }
  const QList<CSymbol> fresh = EvaluateItems(tops);
  // A row whose expression now refers to other data is rebuilt whole.
  for (int k = 0; k < tops.size() && k < fresh.size(); k++) {
    const int row = tops.at(k).row();
    if (row < 0 || row >= watchModel->symbols.size() || !watchModel->symbols.at(row)) continue;
    if (!_SameLocation(fresh.at(k).GetDataLocation(), watchModel->symbols.at(row)->GetDataLocation())) {
      OnUpdateTimerTimeout();
      return;
    }
  }
  for (int k = 0; k < tops.size() && k < fresh.size(); k++) {
    const int row = tops.at(k).row();
    if (row < 0 || row >= watchModel->symbols.size() || !watchModel->symbols.at(row)) continue;
    const CSymbol& s = fresh.at(k);
    const QByteArray bytes = s.value.isEmpty() ? s.ReadValue() : s.value;
    if (!bytes.isEmpty()) watchModel->symbols.at(row)->SetValue(bytes);
  }
  for (const QPersistentModelIndex& p : items) {
    const QModelIndex i = p;
    if (!i.isValid() || !i.parent().isValid()) continue;
    if (i.data(ROLE_UPDATE_STATE).toInt() != ITEM_UPDATE_REQUIRED) {
      watchModel->SetItemRoleRecursive(i, ROLE_UPDATE_STATE, ITEM_UPDATE_REQUIRED, false, true);
    }
  }
  watchModel->EmitDataChanged(QModelIndex(), QModelIndex());
}

void CWatchWindow::AddRefreshRateMenu(QMenu* menu, const QModelIndex& index) {
  if (!menu || !index.isValid()) return;
  QMenu* sub = menu->addMenu(tr("Re&fresh Rate"));
  const int current = qMax(0, index.data(ROLE_REFRESH_RATE).toInt());
  for (int rate : {0, 1, 2, 5}) {
    QAction* a = sub->addAction(rate == 0 ? QStringLiteral("Off") : QString::fromUtf8(VXAPI::GetFrequencyText(rate, true)));
    a->setCheckable(true);
    a->setChecked(rate == current);
  }
  connect(sub, &QMenu::triggered, this, &CWatchWindow::OnRefreshRateMenuActionTriggered);
}

void CWatchWindow::OnRefreshRateMenuActionTriggered(QAction* action) {
  const QModelIndex current = CurrentModelIndex();
  CSymbol* symbol = current.isValid() ? CSymbolsDataModel::SymbolOf(current) : nullptr;
  if (!action || !symbol) return;
  QString rate = action->text();
  rate.replace(QLatin1String("Off"), QLatin1String("0"));
  QString expression = symbol->expression;
  if (expression.isEmpty()) expression = symbol->expression = symbol->GetFullExpression();
  CMD_Execute(CMD_EDIT_REFRESH_RATE, {expression, rate});
  watchModel->EmitDataChanged(current, current);
}

void CWatchWindow::AddMemZoneMenu(QMenu* menu, const QModelIndex& index) {
  CDevice* d = CDevice::Instance();
  if (!menu || !index.isValid() || !d) return;
  const std::vector<std::string> zones = d->GetMemZoneNames();
  if (zones.empty()) return;
  QMenu* sub = menu->addMenu(tr("Memory &Zone"));
  const QString own = index.data(ROLE_MEMORY_ZONE).toString();
  for (size_t z = 0; z < zones.size(); z++) {
    const QString name = QString::fromStdString(zones[z]);
    QAction* a = sub->addAction(QLatin1Char(' ') + name);
    a->setCheckable(true);
    a->setChecked(name == own || (own.isEmpty() && z == 0));
  }
  connect(sub, &QMenu::triggered, this, &CWatchWindow::OnMemZoneMenuActionTriggered);
}

void CWatchWindow::OnMemZoneMenuActionTriggered(QAction* action) {
  const QModelIndex current = CurrentModelIndex();
  if (!action || !current.isValid()) return;
  QString zone = action->text().trimmed();
  if (zone == QLatin1String("Default")) zone.clear();
  CMD_Execute(CMD_EDIT_MEM_ZONE, {watchModel->data(current, Qt::DisplayRole).toString(), zone});
  const QModelIndex type = current.siblingAtColumn(_TYPE_COLUMN);
  watchModel->EmitDataChanged(type, type);
}

void CWatchWindow::UpdateRefreshColumn() {
  const bool available = _BmaCapability() != 0;
  CTableHeader* th = qobject_cast<CTableHeader*>(columnHeader);
  const bool unavailable = th && th->unavailableColumns.contains(_REFRESH_COLUMN);
  if (available != unavailable) return;
  SetColumnHideable(_REFRESH_COLUMN, available);
  SetColumnVisible(_REFRESH_COLUMN, available, false);
}

void CWatchWindow::UpdateBackgroundAccess() {
  SetFlag(WF_LIVE, _BmaCapability() == 1);
  KickLiveUpdate();
}

void CWatchWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CSymbolsWindow::OnDeviceConnectDone(mode);
  UpdateRefreshColumn();
  UpdateBackgroundAccess();
  Repaint();
  UpdateActions();
}

// No tick reads behind the disconnect: the timer stops before the
// disconnect is posted, and stays stopped once the session has ended.
void CWatchWindow::OnDeviceAboutToDisconnect() {
  CSymbolsWindow::OnDeviceAboutToDisconnect();
  liveUpdateTimer.stop();
  liveUpdateTimer.setInterval(_POLL_MS);
}

void CWatchWindow::OnDeviceDisconnectDone() {
  CSymbolsWindow::OnDeviceDisconnectDone();
  UpdateLiveUpdateTimer();
}

void CWatchWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  KickLiveUpdate();
  CSymbolsWindow::OnDeviceResumeDone(mode);
}

void CWatchWindow::OnDeviceConfigParamChanged(int id, int value) {
  CSymbolsWindow::OnDeviceConfigParamChanged(id, value);
  if (id != 0) return;
  UpdateRefreshColumn();
  UpdateBackgroundAccess();
}

void CWatchWindow::OnStartupComplete(U64 addr) {
  CSymbolsWindow::OnStartupComplete(addr);
  KickLiveUpdate();
}

// --- answers to the framework -----------------------------------------------------

bool CWatchWindow::IsEmpty() const {
  if (TestFlag(WF_ENTRY_ROW)) return false;
  return watchModel->expressions.isEmpty();
}

bool CWatchWindow::IsMatched(QString name) const {
  if (name == QLatin1String("Watched Data")) return GetName().contains(QString::number(_watchWindowCount));
  return CSymbolsWindow::IsMatched(name);
}

bool CWatchWindow::IsEscapeKeyOpActive() const {
  QWidget* w = QApplication::focusWidget();
  return qobject_cast<QToolButton*>(w) || qobject_cast<QPushButton*>(w);
}

void CWatchWindow::CancelOperation() { setFocus(); }

QString CWatchWindow::GetClearAllPostfix() const { return QStringLiteral("expressions"); }

QString CWatchWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("No variables watched"); }

void CWatchWindow::SetName(QString name) {
  CSymbolsWindow::SetName(name);
  SetWindowTitle(GetDisplayName());
  // A window renamed (another of its kind went) owns the list of its new
  // name; the former name's list goes with it.
  if (listName.isEmpty() || listName == GetName()) return;
  CWatchListState::Instance()->Detach(listName);
  listName.clear();
  if (!STATE_IsWatchWindowName(GetName())) return;
  listName = GetName();
  CWatchListState::Instance()->Attach(listName);
  PublishRows();
}

void CWatchWindow::OnFlagChanged(WINDOW_FLAGS flag, bool on) {
  if (flag == WF_ENTRY_ROW) {
    if (watchModel && watchModel->entryRow != on) {
      watchModel->BeginResetModel();
      watchModel->entryRow = on;
      watchModel->EndResetModel();
    }
    return;
  }
  CSymbolsWindow::OnFlagChanged(flag, on);
}

void CWatchWindow::OnContentChanged() {
  PublishRows();
  if (view) view->setVisible(!IsEmpty());
  CSymbolsWindow::OnContentChanged();
}

QList<QAction*> CWatchWindow::GetWindowActions() {
  separatorIndex = 0;
  EnsureSeparatorAction();
  QList<QAction*> list;
  list << separatorPool.value(separatorIndex) << actionWinShowToolbar;
  if (!APPVAR_Get(PREF_FILTER_BARS_DISABLED)) list << actionToggleFilterBar;
  if (!APPVAR_Get(PREF_TOTAL_VALUE_BARS_DISABLED)) list << actionToggleTotalValueBar;
  separatorIndex++;
  EnsureSeparatorAction();
  list << separatorPool.value(separatorIndex) << actionWinExport;
  return list;
}

void CWatchWindow::OnActionAddTriggered() { CMD_Execute(CMD_WATCH_DIALOG); }

// --- drag and drop -------------------------------------------------------------------

QDrag* CWatchWindow::CreateItemDrag(const QModelIndex& index) {
  QDrag* drag = CSymbolsWindow::CreateItemDrag(index);
  _draggedItem = QPersistentModelIndex(MapToSource(index).siblingAtColumn(0));
  return drag;
}

void CWatchWindow::OnDragEnter(QDragEnterEvent* event) {
  if (!event || !event->mimeData()) return;
  const QMimeData* m = event->mimeData();
  if ((m->hasFormat(QStringLiteral(".symbol")) || m->hasFormat(QStringLiteral("text/plain"))) && treeView &&
      treeView->dragDropMode() != QAbstractItemView::NoDragDrop)
    event->acceptProposedAction();
}

void CWatchWindow::OnDragMove(QDragMoveEvent* event) {
  if (!event || !treeView) return;
  const QPoint p = treeView->viewport()->mapFrom(this, event->position().toPoint());
  const QModelIndex at = MapToSource(treeView->indexAt(p));
  treeView->dropTargetRow = at.isValid() && !at.parent().isValid() ? at.row() : -1;
  treeView->viewport()->update();
}

void CWatchWindow::OnDragDrop(QDropEvent* event) {
  if (!event || !event->mimeData()) return;
  const QAbstractItemView::DragDropMode mode = treeView ? treeView->dragDropMode() : QAbstractItemView::NoDragDrop;
  if (mode != QAbstractItemView::DragDrop && mode != QAbstractItemView::DropOnly) {
    _draggedItem = QPersistentModelIndex();
    return;
  }
  const QMimeData* m = event->mimeData();
  if (m->hasText()) {
    const QString text = m->text();
    const QPoint p = treeView->viewport()->mapFrom(this, event->position().toPoint());
    const QModelIndex target = MapToSource(treeView->indexAt(p)).siblingAtColumn(0);
    const bool targetTop = target.isValid() && !target.parent().isValid();
    const bool fromHere = event->source() == treeView || event->source() == treeView->viewport();
    if (!fromHere) {
      if (targetTop && !watchModel->IsEntryRow(target))
        CMD_Execute(CMD_WINDOW_INSERT, {GetName(), text, QString::number(target.row())});
      else
        CMD_Execute(CMD_WINDOW_ADD, {GetName(), text});
    } else if (target.isValid() && _draggedItem.isValid() && targetTop) {
      const QModelIndex dragged = QModelIndex(_draggedItem);
      if (dragged.parent().isValid()) {
        CMD_Execute(CMD_WINDOW_INSERT, {GetName(), text, QString::number(target.row())});
      } else {
        const int from = dragged.row();
        const int to = from < target.row() ? target.row() - 1 : target.row();
        watchModel->MoveRow(from, to);
        PublishRows();
      }
    }
  }
  if (treeView) treeView->dropTargetRow = -1;
  Repaint();
  _draggedItem = QPersistentModelIndex();
}

// --- context menu ---------------------------------------------------------------------

void CWatchWindow::OnContextMenuRequested(QPoint point) {
  const QPoint global = view ? view->viewport()->mapToGlobal(point) : mapToGlobal(point);
  if (fixedContextMenu) {
    CPopupMenu::Exec(fixedContextMenu, global);
    return;
  }
  QMenu* menu = new QMenu(this);
  const QModelIndex current = CurrentModelIndex();
  if (current.isValid()) {
    if (!current.parent().isValid()) menu->addAction(actionSymRemove);
    AddItemCommandActions(menu, {CMD_DATA_GRAPH_ADD}, false);
  }
  AddSeparatorIfNotEmpty(menu, QString());
  if (current.isValid()) {
    AddDisplayFormatMenu(menu);
  } else {
    AddSeparatorIfNotEmpty(menu, QString());
    AddDisplayAllAsMenu(menu);
  }
  if (_BmaCapability() != 0) {
    AddRefreshRateMenu(menu, current);
    AddMemZoneMenu(menu, current);
  }
  AddSeparatorIfNotEmpty(menu, QString());
  if (actionWinAdd) menu->addAction(actionWinAdd);
  if (actionWinClear) menu->addAction(actionWinClear);
  AddExpandCollapseActions(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionSymShowMemberFuncs);
  AddWindowActionsToMenu(menu);
  CPopupMenu::Exec(menu, global);
  delete menu;
}

// --- the user file --------------------------------------------------------------------

QList<STATE_WATCH_ROW> CWatchWindow::GetRows() const {
  QList<STATE_WATCH_ROW> rows;
  for (int row = 0;; row++) {
    const QModelIndex i = watchModel->index(row, 0);
    if (!i.isValid()) break;
    STATE_WATCH_ROW r;
    r.expression = watchModel->data(i, Qt::DisplayRole).toString().left(_MAX_TEXT);
    if (r.expression.isEmpty()) continue;
    r.zone = watchModel->data(i, ROLE_MEMORY_ZONE).toString().left(_MAX_TEXT);
    r.displayFormat = (I32)watchModel->data(i, ROLE_DISPLAY_FORMAT).toUInt();
    r.refreshRate = (I32)watchModel->data(i, ROLE_REFRESH_RATE).toUInt();
    rows << r;
  }
  return rows;
}

QStringList CWatchWindow::GetUserConfigLines() const {
  QStringList lines;
  for (const STATE_WATCH_ROW& r : GetRows()) lines << STATE_WatchUserLine(GetName(), r);
  return lines;
}

int CWatchWindow::ParseUserFileExpressions(const CUserFile& file, int max, QList<USER_EXPRESSION>* out) const {
  return STATE_WatchParseUserFile(file, GetName(), max, out);
}

void CWatchWindow::PublishRows() {
  if (!listName.isEmpty()) CWatchListState::Instance()->Publish(listName, GetRows());
}

void CWatchWindow::AdoptRows() {
  const QString name = GetName();
  if (!listName.isEmpty() || !STATE_IsWatchWindowName(name)) return;
  CWatchListState* state = CWatchListState::Instance();
  for (const STATE_WATCH_ROW& r : state->List(name)) {
    if (r.expression.isEmpty()) continue;
    AddItem(r.expression);
    const QModelIndex item = watchModel->index(GetRowCount(false) - 1, 0);
    if (!item.isValid()) continue;
    if (r.refreshRate > 0) SetItemRefreshRate(item, r.refreshRate);
    if (r.displayFormat > 0) watchModel->setData(item, r.displayFormat, ROLE_DISPLAY_FORMAT);
    if (!r.zone.isEmpty()) watchModel->setData(item, r.zone, ROLE_MEMORY_ZONE);
  }
  listName = name;
  state->Attach(name);
  PublishRows();
}

void CWatchWindow::ConfigureUser(const CUserFile& file) {
  QStringList present;
  for (const CExpression& e : watchModel->expressions) present << e.text;
  QList<USER_EXPRESSION> records;
  ParseUserFileExpressions(file, _MAX_RECORDS, &records);
  for (const USER_EXPRESSION& r : records) {
    // A line without expression adds no row and has none to give values to.
    if (r.expression.isEmpty()) continue;
    QModelIndex item;
    const int at = present.indexOf(r.expression);
    if (at >= 0) {
      item = watchModel->index(at, 0);
    } else {
      AddItem(r.expression);
      item = watchModel->index(GetRowCount(false) - 1, 0);
    }
    if (!item.isValid()) continue;
    const uint id = watchModel->GetItemId(item);
    if (r.refreshRate > 0 && !watchModel->refreshRates.contains(id)) SetItemRefreshRate(item, r.refreshRate);
    if (r.displayFormat > 0 && !watchModel->displayFormats.contains(id))
      watchModel->setData(item, r.displayFormat, ROLE_DISPLAY_FORMAT);
    if (!r.zone.isEmpty() && !watchModel->memoryZones.contains(id))
      watchModel->setData(item, r.zone, ROLE_MEMORY_ZONE);
  }
  if (GetUserConfigLineNo(file) >= 0) CSymbolsWindow::ConfigureUser(file);
  PublishRows();
  KickLiveUpdate();
}

QString CWatchWindow::GetUserConfigStr(const CUserFile& file) const {
  QStringList lines;
  if (_ExpressionSavingDisabled()) {
    // Only this window's own lines, so that every line is kept once when
    // the main window joins the lines of all watch windows.
    for (const QString& line : file.GetLines(QStringLiteral("WatchedExpression")))
      if (STATE_WatchLineWindow(line) == GetName()) lines << line;
  } else {
    lines = GetUserConfigLines();
  }
  const QString own = CSymbolsWindow::GetUserConfigStr(file);
  if (!own.isEmpty()) lines << own;
  return lines.join(QLatin1Char('\n'));
}

int CWatchWindow::GetUserSettingValue(int id, bool stored) const {
  if (id == _WUS_TOOL_BAR_SHOWN && !stored) return toolBar && toolBar->isVisible() ? 1 : 0;
  return CSymbolsWindow::GetUserSettingValue(id, stored);
}

bool CWatchWindow::SetUserSetting(QString name, QString value) {
  if (GetUserSetting(name) == _WUS_TOOL_BAR_SHOWN) {
    if (toolBar) toolBar->setVisible(value.trimmed().toInt() != 0);
    return true;
  }
  return CSymbolsWindow::SetUserSetting(name, value);
}
