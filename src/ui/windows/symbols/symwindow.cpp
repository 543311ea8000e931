// symwindow.cpp: the symbol window base: construction, the read gate, the
// delivery of read answers, symbol list replacement, the element-count
// question and the symbol actions.
#include "ui/windows/symbols/symwindow.h"

#include <QCheckBox>
#include <QDrag>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "elf/dwarf/dwarf_const.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace {

// Command actions the symbol windows show or hide.

QAction* _MakeAction(QObject* owner, const char* name, const QString& text, const QString& tip,
                     const QString& status, const QString& shortcut, bool checkable) {
  QAction* a = new QAction(owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(text);
  a->setToolTip(tip);
  a->setStatusTip(status);
  if (!shortcut.isEmpty()) a->setShortcut(QKeySequence(shortcut));
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  a->setCheckable(checkable);
  return a;
}

QList<CSymbolsWindow*> _windows;  // every symbol window in existence

bool _TargetRunning() {
  const CDevice* d = CDevice::Instance();
  return d && d->IsConnected() && !d->IsHalted();
}

// The cell delegate of the symbol views. The view paints every column of a
// row it repaints, but a stop mostly changes value cells: a cell wholly
// outside the region being painted (with its grid line a pixel above it)
// is not drawn, as every pixel of it would be clipped away. The
// member-limit row draws its text across the row and is always drawn.
class _CClippedDelegate : public CItemDelegate {
 public:
  explicit _CClippedDelegate(QAbstractItemView* v) : CItemDelegate(v) { v->viewport()->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && view && watched == view->viewport())
      region = static_cast<QPaintEvent*>(e)->region();
    return false;
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Only the viewport's own paint has the region (a drag's picture of a
    // row paints elsewhere).
    if (painter && view && painter->device() == view->viewport() &&
        !region.intersects(option.rect.adjusted(0, -1, 0, 1)) && !IsMemberLimitRow(index))
      return;
    CItemDelegate::paint(painter, option, index);
  }

 private:
  QRegion region;  // of the viewport's paint under way (or the last)
};

}  // namespace

void CSymbolsWindow::CListener::OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data,
                                                   const U8* states) {
  window->DeliverString(addr, count, zone, QByteArray((const char*)data, (int)count),
                        states ? QByteArray((const char*)states, (int)count) : QByteArray((int)count, 0));
}

void CSymbolsWindow::CListener::OnDeviceWriteSymDataDone(const ELF_SYM_LOC& loc, U32 length, const char* zone,
                                                        U64 value) {
  if (length < 1 || length > 8) return;
  window->DeliverSymData(loc, length, zone, QByteArray((const char*)&value, (int)length));
}

void CSymbolsWindow::CListener::OnDeviceWriteSymDataFailed(const ELF_SYM_LOC& loc, U32 length, const char* zone) {
  window->DeliverSymData(loc, length, zone, QByteArray());
}

CSymbolsWindow::CSymbolsWindow(QWidget* parent, Qt::WindowFlags flags, CSymbolsDataModel* model)
    : CModelViewWindow(parent, QStringLiteral("SymbolsWindow"), flags),
      elementCountPromptAllowed(true),
      pendingMemberLimit(0),
      listener(new CListener(this)) {
  BuildForm();
  treeView = new CTreeView(this, true);
  QAbstractItemDelegate* plain = treeView->itemDelegate();
  treeView->setItemDelegate(new _CClippedDelegate(treeView));
  delete plain;
  symbolsModel = model ? model : new CSymbolsDataModel(treeView);
  symbolsModel->view = treeView;
  symbolsModel->treeView = treeView;
  symbolsModel->dataListener = listener.get();
  symbolsProxy = new CSymbolsDataProxyModel(treeView, symbolsModel);
  SetView(treeView, true);
  SetDataModel(symbolsModel, symbolsProxy);
  CMD_BindActions(this);
  treeView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetColumnEditable(1, true);
  SetColumnVisible(4, false, false);
  SetColumnHideable(4, false);
  SetSyntaxHighlighting(true);
  SetSrcLanguage((ELF_SRC_LANG)ProgramSrcLanguage);
  addAction(actionSymShowMemberFuncs);
  if (actionExpandAll) addAction(actionExpandAll);
  if (actionCollapseAll) addAction(actionCollapseAll);
  for (int id : {CMD_BP_CLEAR_WP, CMD_BP_SET_WP, CMD_BP_EDIT_DIALOG_WP})
    if (QAction* a = CMD_GetAction(id)) addAction(a);
  Connect(actionSymRemove, SIGNAL(triggered()), this, SLOT(OnActionRemoveTriggered()));
  Connect(actionSymShowMemberFuncs, SIGNAL(triggered()), this, SLOT(OnActionShowMemberFuncs()));
  symbolsModel->Clear();
  emit ContentChanged();
  _windows << this;
}

CSymbolsWindow::~CSymbolsWindow() {
  _windows.removeAll(this);
  // Pending reads are forgotten before the items they were for.
  listener.reset();
  if (view) view->setModel(nullptr);
  delete symbolsModel;
  dataModel = nullptr;
}

void CSymbolsWindow::BuildForm() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("SymbolsWindow"));
  actionSymRemove = _MakeAction(this, "actionSymRemove", tr("&Remove"), tr("Remove Selected Item"),
                                tr("Remove Symbol from Watched Data"), QStringLiteral("Del"), false);
  actionSymRemove->setIcon(GUI_GetIcon(QStringLiteral("cross-script.png")));
  actionSymAutoMode = _MakeAction(this, "actionSymAutoMode", tr("&Auto Mode"), tr("Auto Mode"), tr("Auto Mode"),
                                  QStringLiteral("Shift+A"), true);
  actionSymShowMemberFuncs =
      _MakeAction(this, "actionSymShowMemberFuncs", tr("&Member Functions"), tr("Show C++ Class Member Functions"),
                  tr("Show C++ Class Member Functions"), QString(), true);
}

bool CSymbolsWindow::IsDataUpdateAllowed() const {
  if ((!IsActive() && !TestFlag(WF_LIVE)) || !IsVisible()) return false;
  if (TestFlag(WF_LIVE)) return true;
  return !_TargetRunning();
}

void CSymbolsWindow::RestoreStateQuietly(VIEW_STATE_ELEM_FLAGS flags) {
  const bool saved = elementCountPromptAllowed;
  elementCountPromptAllowed = false;
  CModelViewWindow::RestoreState(flags);
  elementCountPromptAllowed = saved;
}

void CSymbolsWindow::RestoreState(VIEW_STATE_ELEM_FLAGS flags) { RestoreStateQuietly(flags); }

bool CSymbolsWindow::SetSymbols(const QList<CSymbol>& list, bool force) {
  if (force || !symbolsModel->IsSameSymbolList(list)) {
    BackupState();
    symbolsModel->BeginResetModel();
    QList<CSymbol*> owned;
    owned.reserve(list.size());
    for (const CSymbol& s : list) owned << new CSymbol(s);
    symbolsModel->TakeSymbols(owned);
    symbolsModel->updateStates.clear();
    symbolsModel->EndResetModel();
    RestoreStateQuietly(VSE_ALL);
    emit ContentChanged();
    return true;
  }
  return false;
}

void CSymbolsWindow::ApplyPendingMemberLimit() {
  if (!pendingMemberLimit) return;
  APP_EditPreference(PREF_MAX_SYMBOL_MEMBERS, (I64)pendingMemberLimit, true, true);
  pendingMemberLimit = 0;
}

CSymbol* CSymbolsWindow::FindSymbolById(U64 id) {
  if (!id) return nullptr;
  for (CSymbolsWindow* w : _windows)
    for (CSymbol* s : w->symbolsModel->symbols) {
      if (s->instanceId == id) return s;
      CSymbol& found = s->FindByInstanceId(id);
      if (&found != &CSymbol::GetEmptySymbol() && found.instanceId == id) return &found;
    }
  return nullptr;
}

void CSymbolsWindow::OnUpdateTimerTimeout() {
  ApplyPendingMemberLimit();
  if (!DeferUpdate()) UpdateVisibleItems();
}

// A hidden window, or one without a target, does not poll until it may
// update: the update it owes runs when it is shown (Update), activated, made
// live or the target halts (Update). What holds back a shown window of a
// connected target (the target running, steps that have not paused) ends by
// itself and is retried.
bool CSymbolsWindow::DeferUpdate() {
  if (IsDataUpdateAllowed()) {
    updateOwed = false;
    return false;
  }
  const CDevice* d = CDevice::Instance();
  if (d && d->IsConnected() && IsVisible())
    updateTimer.start();
  else
    updateOwed = true;
  return true;
}

void CSymbolsWindow::OnActivationChanged(bool on) {
  CModelViewWindow::OnActivationChanged(on);
  if (on && updateOwed) updateTimer.start();
}

void CSymbolsWindow::OnFlagChanged(WINDOW_FLAGS bits, bool set) {
  CModelViewWindow::OnFlagChanged(bits, set);
  if (bits == WF_LIVE && set && updateOwed) updateTimer.start();
}

// The rows the user scrolls to are asked for before they are painted: rows
// whose values the target-data cache holds (read ahead with the rows before
// them) are painted once, with their values. A scroll position put back
// with a saved view state (the element-count question is off meanwhile)
// waits for the update that follows the restore.
void CSymbolsWindow::OnScrollBarValueChanged() {
  CModelViewWindow::OnScrollBarValueChanged();
  if (elementCountPromptAllowed && IsDataUpdateAllowed()) UpdateVisibleItems();
}

// A long list of rows (an array's elements) fills the per-row tables as it
// is scrolled through: they get their room at once.
void CSymbolsWindow::OnItemExpanded(const QModelIndex& index) {
  CModelViewWindow::OnItemExpanded(index);
  enum { _MIN_RESERVED_ROWS = 4096 };
  const int rows = symbolsModel->rowCount(MapToSource(index).siblingAtColumn(0));
  const int shown = (int)qMin((I64)rows, APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS) + 1);
  if (shown >= _MIN_RESERVED_ROWS) symbolsModel->ReserveRowState(shown);
}

void CSymbolsWindow::OnItemAboutToExpand(const QModelIndex& viewIndex, bool& allow) {
  const QModelIndex index = MapToSource(viewIndex);
  const CSymbol* s = CSymbolsDataModel::SymbolOf(index);
  if (!s || s->typeTag != DW_TAG_array_type || !APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS) || !elementCountPromptAllowed) return;
  const U64 count = s->type.elemCount;
  const U64 limit = (U64)APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  if (count <= limit) return;
  CInputDialog dialog(this);
  dialog.setWindowTitle(tr("Display %1").arg(s->GetName().left(50)));
  dialog.groupBox->setTitle(tr("Number of elements:"));
  dialog.lineEdit->setText(QString::number(count));
  dialog.lineEdit->setMinimumHeight(dialog.lineEdit->fontMetrics().height() + 8);
  if (dialog.checkBox) {
    dialog.checkBox->setText(tr("Do not show again"));
    dialog.checkBox->setVisible(APPVAR_Get(PREF_DIALOG_SHOW_DNSA) != 0);
  }
  const QString text = dialog.GetText();
  const bool accepted = dialog.GetResult() == 1;
  if (dialog.checkBox && dialog.checkBox->isChecked()) APP_EditPreference(PREF_ASK_MAX_SYM_MEMBERS, 0, true, false);
  if (!accepted) {
    allow = false;
    return;
  }
  bool ok = false;
  U64 number = text.trimmed().toULongLong(&ok, 0);
  if (!ok) number = 0;
  // The limit is a preference with limits of its own: a count beyond them
  // (the element count the dialog offers, of a 100-million-element array)
  // shows as many as the preference allows.
  number = CSymbolsDataModel::BoundMemberLimit(number);
  if (number != limit) {
    pendingMemberLimit = (U32)number;
    updateTimer.start();
  }
}

void CSymbolsWindow::SetFont(int fontId, QFont& font) { CModelViewWindow::SetFont(fontId, font); }

void CSymbolsWindow::SetPreference(int id, I64 value) {
  switch (id) {
    case PREF_HIDE_MEMBER_FUNCS:
      if (symbolsProxy) symbolsProxy->InvalidateFilter();
      UpdateActions();
      break;
    case PREF_MAX_SYMBOL_MEMBERS:
    case PREF_MAX_STRING_LEN:
      ResetUpdateStates();
      if (id == PREF_MAX_SYMBOL_MEMBERS && symbolsProxy) symbolsProxy->InvalidateFilter();
      break;
    case PREF_RESET_DIALOG_DNSA: APP_EditPreference(PREF_ASK_MAX_SYM_MEMBERS, 1, true, false); break;
    default:
      if (id >= PREF_SHOW_CHAR_TEXT && id <= PREF_SHOW_INT_PTR_TEXT) OnUpdateTimerTimeout();
      break;
  }
  CModelViewWindow::SetPreference(id, value);
}

void CSymbolsWindow::SetSrcLanguage(ELF_SRC_LANG language) {
  SetColumnHideable(6, true);
  SetColumnVisible(6, language == ELF_LANG_CPP, false);
  if (IsOpen() && treeView) treeView->SortByColumn(-1, -1);
}

bool CSymbolsWindow::IsEmpty() const { return false; }

void CSymbolsWindow::OnGuiInitComplete() {
  if (QAction* a = CMD_GetAction(CMD_DATA_GRAPH_ADD)) addAction(a);
  CModelViewWindow::OnGuiInitComplete();
}

void CSymbolsWindow::UpdateActions() {
  const bool any = !IsEmpty();
  if (QAction* a = CMD_GetAction(CMD_SYM_REMOVE)) {
    a->setVisible(any);
    a->setEnabled(any);
  }
  actionSymRemove->setVisible(any);
  actionSymRemove->setEnabled(any);
  if (QAction* a = CMD_GetAction(CMD_DATA_GRAPH_ADD)) {
    const QString arg = CMD_GetSingleArg(CMD_DATA_GRAPH_ADD);
    a->setVisible(CODE_IsExpressionGraphable(arg));
  }
  if (HasFocus()) {
    if (QAction* a = CMD_GetAction(CMD_BP_SET)) a->setVisible(false);
    if (QAction* a = CMD_GetAction(CMD_BP_CLEAR)) a->setVisible(false);
  }
  const bool cpp = ProgramSrcLanguage == ELF_LANG_CPP;
  actionSymShowMemberFuncs->setVisible(cpp);
  actionSymShowMemberFuncs->setEnabled(cpp);
  actionSymShowMemberFuncs->setChecked(APPVAR_Get(PREF_HIDE_MEMBER_FUNCS) == 0);
  CModelViewWindow::UpdateActions();
}

void CSymbolsWindow::OnActionRemoveTriggered() {
  if (!view) return;
  const QModelIndex current = view->currentIndex();
  if (!current.isValid()) return;
  CSymbol* s = CSymbolsDataModel::SymbolOf(MapToSource(current).siblingAtColumn(0));
  if (!s) return;
  const QString expr = s->GetFullExpression();
  if (expr.isEmpty()) return;
  CMD_Execute(CMD_WINDOW_REMOVE, {GetName(), expr});
}

void CSymbolsWindow::OnActionShowMemberFuncs() {
  APP_EditPreference(PREF_HIDE_MEMBER_FUNCS, actionSymShowMemberFuncs->isChecked() ? 0 : 1, true, true);
}

QModelIndex CSymbolsWindow::FindItem(const QString& text, Qt::CaseSensitivity cs) const {
  if (text.isEmpty() || !view || !treeView) return QModelIndex();
  QModelIndexList candidates;
  if (view->currentIndex().isValid()) candidates << MapToSource(view->currentIndex()).siblingAtColumn(0);
  for (const QModelIndex& i : treeView->GetViewportRowIndexes(0)) candidates << MapToSource(i);
  for (const QModelIndex& c : candidates) {
    const CSymbol* s = CSymbolsDataModel::SymbolOf(c);
    if (s && QString::compare(s->GetFullExpression(), text, cs) == 0) return c;
  }
  for (const QModelIndex& c : candidates) {
    const CSymbol* s = CSymbolsDataModel::SymbolOf(c);
    if (s && s->GetFullExpression().endsWith(text, cs)) return c;
  }
  return QModelIndex();
}

QDrag* CSymbolsWindow::CreateItemDrag(const QModelIndex& index) {
  QDrag* drag = CModelViewWindow::CreateItemDrag(index);
  if (!drag || index.column() != 0) return drag;
  const CSymbol* s = CSymbolsDataModel::SymbolOf(MapToSource(index));
  const QString expr = s ? s->GetFullExpression() : QString();
  if (!expr.isEmpty()) drag->mimeData()->setText(expr);
  return drag;
}

bool CSymbolsWindow::IsPlainList() const {
  for (const CSymbol* s : symbolsModel->symbols)
    if (s->memberCount + s->baseCount > 0) return false;
  return true;
}

QVariant CSymbolsWindow::GetItemDisplayFormat(const QModelIndex& index) const {
  return index.data(ROLE_DISPLAY_FORMAT);
}

void CSymbolsWindow::OnItemClicked(const QModelIndex& index) {
  UpdateActions();
  if (!index.isValid()) return;
  const CSymbol* s = CSymbolsDataModel::SymbolOf(index.siblingAtColumn(0));
  if (s) {
    emit InstSelected((U64)-1);
    emit SymbolSelected(s->instanceId);
  } else {
    emit SymbolSelected(0);
  }
}

void CSymbolsWindow::OnItemActivated(const QModelIndex& index) {
  if (index.column() == 1) return;
  if (symbolsModel->flags(index) & Qt::ItemIsEditable) return;
  CMD_Trigger(CMD_SHOW_SOURCE);
}

QList<QAction*> CSymbolsWindow::GetWindowActions() { return GetWindowActionsWithExport(); }

void CSymbolsWindow::AddItemCommandActions(QMenu* menu, const QList<int>& commands, bool memoryMap) {
  QAction* clearWP = CMD_GetAction(CMD_BP_CLEAR_WP);
  if (clearWP && clearWP->isVisible())
    menu->addAction(clearWP);
  else if (QAction* a = CMD_GetAction(CMD_BP_SET_WP))
    menu->addAction(a);
  if (QAction* a = CMD_GetAction(CMD_BP_EDIT_DIALOG_WP)) menu->addAction(a);
  for (int id : commands)
    if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
  AddSeparatorIfNotEmpty(menu, QString());
  QList<int> show = {CMD_SHOW_VALUE_SOURCE, CMD_SHOW_VALUE_DISASSEMBLY, CMD_SHOW_VALUE_DATA, CMD_SHOW_SOURCE,
                     CMD_SHOW_DATA};
  if (memoryMap) show << CMD_SHOW_MEMORY_MAP;
  for (int id : show)
    if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
}

void CSymbolsWindow::OnDeviceWPStateChanged() {
  Repaint();
  UpdateActions();
}

QModelIndexList CSymbolsWindow::AnswerCandidates() const {
  QModelIndexList out;
  if (!treeView) return out;
  for (const QModelIndex& i : treeView->GetViewportRowIndexes(0)) out << MapToSource(i);
  if (!out.isEmpty()) out << symbolsModel->GetPointerAncestors(out.first());
  return out;
}

void CSymbolsWindow::DeliverSymData(const ELF_SYM_LOC& loc, U32 size, const char* zone, const QByteArray& bytes) {
  if (size < 1 || size > 8 || !IsDataUpdateAllowed()) return;
  const auto waits = [&](const QModelIndex& c) {
    const CSymbol* s = CSymbolsDataModel::SymbolOf(c);
    if (!s || s->size != size) return false;
    if (c.data(ROLE_UPDATE_STATE).toInt() == ITEM_DATA_READY) return false;
    if (!CSymbolsDataModel::SameLocation(s->GetDataLocation(), loc)) return false;
    const QByteArray z = c.data(ROLE_MEMORY_ZONE).toString().toUtf8();
    return CDeviceDataManager::IsSameMemZone(z.isEmpty() ? nullptr : z.constData(), zone);
  };
  // An answer given while a row asks is that row's: the rows on screen are
  // not walked for it (a page of rows answered from the cache would walk
  // them once per row). Another row with the same location still waits for
  // its own request's answer. A later answer goes to the rows recorded as
  // waiting for it (a block read answers the rows on screen at once, each
  // of which would walk them all), else to the rows on screen that wait.
  const QModelIndex asking = symbolsModel->askingRow;
  QModelIndexList candidates;
  if (asking.isValid() && waits(asking)) {
    candidates << asking;
  } else {
    candidates = symbolsModel->TakeWaitingRows(loc, size);
    if (candidates.isEmpty()) candidates = AnswerCandidates();
  }
  for (const QModelIndex& c : candidates) {
    if (!waits(c)) continue;
    CSymbol* s = CSymbolsDataModel::SymbolOf(c);
    QByteArray value = bytes;
    const I64 offset = s->GetLocationOffset();
    if (!value.isEmpty() && offset != 0) {
      U64 v = 0;
      memcpy(&v, value.constData(), (size_t)qMin((int)size, value.size()));
      v += (U64)offset;
      value = QByteArray((const char*)&v, (int)size);
    }
    symbolsModel->OnItemDataReady(this, c, value);
  }
}

void CSymbolsWindow::DeliverString(U64 addr, U32 count, const char* zone, const QByteArray& data,
                                   const QByteArray& status) {
  Q_UNUSED(zone);
  if (!IsDataUpdateAllowed() || (I64)count > APPVAR_Get(PREF_MAX_STRING_LEN)) return;
  const auto waits = [&](const QModelIndex& c) {
    CSymbol* s = CSymbolsDataModel::SymbolOf(c);
    if (!s || !s->ShowsTextValue()) return false;
    U64 at;
    if (CSymbolsDataModel::IsPointer(s)) {
      if (c.data(ROLE_UPDATE_STATE).toInt() != ITEM_DATA_READY) return false;
      bool ok = false;
      at = s->GetValueU64(ok);
      if (!ok) return false;
    } else {
      if ((I64)count != qMin((I64)s->size, APPVAR_Get(PREF_MAX_STRING_LEN))) return false;
      at = s->GetAddress();
    }
    return at == addr;
  };
  // As for values: an answer given while a row asks is that row's, a later
  // one goes to the rows recorded as waiting for it, else to the rows on
  // screen (each of a page of texts would walk them all).
  const QModelIndex asking = symbolsModel->askingRow;
  QModelIndexList candidates;
  if (asking.isValid() && waits(asking)) {
    candidates << asking;
  } else {
    candidates = symbolsModel->TakeWaitingTextRows(addr, count);
    if (candidates.isEmpty()) candidates = AnswerCandidates();
  }
  for (const QModelIndex& c : candidates)
    if (waits(c)) symbolsModel->OnItemDataReady(this, c, data, status);
}

void CSymbolsWindow::ExecItemMenu(QPoint point, bool globalScope, QAction* extra) {
  QMenu* menu = new QMenu(this);
  const bool current = view && view->currentIndex().isValid();
  if (current) AddItemCommandActions(menu, {CMD_WATCH_ADD, CMD_WATCH_QUICK, CMD_DATA_GRAPH_ADD}, globalScope);
  AddSeparatorIfNotEmpty(menu, QString());
  if (current)
    AddDisplayFormatMenu(menu);
  else
    AddDisplayAllAsMenu(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  AddExpandCollapseActions(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addAction(actionSymShowMemberFuncs);
  if (extra) menu->addAction(extra);
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, view ? view->viewport()->mapToGlobal(point) : mapToGlobal(point));
  delete menu;
}
