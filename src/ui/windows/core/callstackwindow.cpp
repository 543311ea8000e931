// callstackwindow.cpp: the call stack window and its model.
#include "ui/windows/core/callstackwindow.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <cstring>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/execpath.h"
#include "expr/symbol.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/itemdelegate.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpview.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/symbols/localswindow.h"

namespace {

CCallStackWindow* _instance = nullptr;

// Column flags of the header (COLUMN_FLAGS of the framework).
const int _columnFlags[CALLSTACK_COL_COUNT] = {1, 3, 1, 12, 3, 20};
const char* const _headers[CALLSTACK_COL_COUNT] = {"Function", "Stack Frame", "Source", "PC", "Return Address",
                                                    "Stack Used"};

int _AddrDigits() {
  const CORE_STATIC_INFO* s = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo() : nullptr;
  return 2 * (s && s->AddrSize ? (int)s->AddrSize : 4);
}

// Decimal digits of a size for right-aligned columns: 1 up to 9, 2 below
// 100, 3 below 1000, else 4.
int _SizeWidth(I64 v) { return v <= 9 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4; }

const CCallFrame& _Frame(int row) { return CCallStack::GetFrame(CCallStack::Instance(), row, 0); }

int _FrameCount() { return CCallStack::Instance()->Frames.size(); }

bool _Pref(int id) { return APPVAR_Get(id) != 0; }

// The frame's source file when it is on disk.
bool _HasSourceOnDisk(const CCallFrame& f) {
  const CSrcLoc loc = CCallFrame::GetSrcLoc(f);
  if (loc.fileNo == 0 || loc.fileNo == 0xFFFFFFFFu) return false;
  const QString path = ELF_GetFilePath(loc.fileNo);
  return !path.isEmpty() && QFileInfo(path).isFile();
}

void _RunShow(int id, U64 addr) { CMD_Execute(id, {CCallStackDataModel::HexText(addr, false)}); }

// Breakpoint commands of the context menu.

const char* const _iconNames[CALLSTACK_ICON_COUNT] = {"arrow-pc.png", "arrow-pc-yellow.png",
                                                      "breakpoint-arrow-green.png", "breakpoint-arrow-yellow.png",
                                                      "breakpoint-small.png"};

}  // namespace

// ---- model -------------------------------------------------------------------------------

CCallStackDataModel::CCallStackDataModel(QAbstractItemView* view)
    : CTableModel(view), lastTopFunc(0), lastFrameCount(0), lastTask(0) {
  setObjectName(QStringLiteral("CallStackDataModel"));
}

QModelIndex CCallStackDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= CALLSTACK_COL_COUNT)
    return QModelIndex();
  return createIndex(row, column, quintptr(row));
}

QModelIndex CCallStackDataModel::parent(const QModelIndex&) const { return QModelIndex(); }

int CCallStackDataModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  const int n = _FrameCount();
  return n ? n + 1 : 0;
}

int CCallStackDataModel::columnCount(const QModelIndex&) const { return CALLSTACK_COL_COUNT; }

QString CCallStackDataModel::HexText(U64 value, bool display) {
  return STR_FormatHexGrouped(value, _AddrDigits(), !display, display && APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0,
                              false);
}

QString CCallStackDataModel::FormatParams(int r, const QStringList& types, const QStringList& names,
                                          const QStringList& values, bool withNames, bool withValues,
                                          bool withTypes) {
  if (r < 0) return QStringLiteral("?");
  if (r == 0) return QStringLiteral("void");
  QString t;
  for (int i = 0; i < r; ++i) {
    if (!t.isEmpty()) t += QStringLiteral(", ");
    if (withTypes) t += types.value(i);
    if (withNames) {
      if (!t.isEmpty()) t += QLatin1Char(' ');
      t += names.value(i);
    }
    if (withValues) {
      if (!t.isEmpty()) t += withNames ? QLatin1Char('=') : QLatin1Char(' ');
      t += values.value(i);
    }
  }
  return t;
}

QString CCallStackDataModel::FunctionText(const CCallFrame& f, const QString& p) {
  const QString name = CCallFrame::GetFuncName(f);
  if (f.FromPlugin == 1) return name;
  if (p == QLatin1String("?")) return name + QStringLiteral("()");
  if (!p.isEmpty()) return name + QStringLiteral(" (") + p + QLatin1Char(')');
  return name;
}

QString CCallStackDataModel::StackFrameText(const CCallFrame& f, U32 maxFrameSize, bool display) {
  if (f.SPState != CF_VALID) return QStringLiteral("N/A");
  return QString::number(f.FrameSize).rightJustified(_SizeWidth(maxFrameSize), QLatin1Char(' ')) +
         QStringLiteral(" @ ") + HexText(f.SP, display);
}

QString CCallStackDataModel::StackUsedText(I32 used, I32 total) {
  return QString::number(used).rightJustified(_SizeWidth(total), QLatin1Char(' '));
}

QVariant CCallStackDataModel::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  if (!index.isValid() || row >= rowCount()) return QVariant();
  const int c = index.column();
  CCallStack* stack = CCallStack::Instance();
  const bool reasonRow = row == _FrameCount();
  if (role == ROLE_SORTABLE) return !reasonRow;
  if (role == ROLE_TOOLTIP_TITLE_COLUMN) return 0;
  // An export's Level is the frame's number; the stop reason has none.
  if (role == ROLE_EXPORT_LEVEL) return reasonRow ? QVariant(QString()) : QVariant(row);
  if (reasonRow) {
    if ((role == Qt::DisplayRole || role == ROLE_EXPORT_TEXT) && c == CALLSTACK_COL_FUNCTION)
      return stack->GetStopReasonText();
    if (role == Qt::DisplayRole || role == ROLE_EXPORT_TEXT) return QString();
    return CTableModel::data(index, role);
  }
  const CCallFrame& f = _Frame(row);
  switch (role) {
    case Qt::DisplayRole:
    case ROLE_EXPORT_TEXT: {
      const bool display = role == Qt::DisplayRole;
      switch (c) {
        case CALLSTACK_COL_FUNCTION: return FunctionText(f, paramTexts.value(row));
        case CALLSTACK_COL_FRAME: return StackFrameText(f, stack->MaxFrameSize, display);
        case CALLSTACK_COL_SOURCE: {
          // An inline caller stands where it calls the expansion.
          const CSrcLoc loc = CCallFrame::GetSrcLoc(f);
          if (loc.line && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu) return loc.ToText();
          const CSrcLoc func = f.Func ? ELF_GetFuncSrcLoc(f.Func) : CSrcLoc();
          return func.fileNo ? QFileInfo(ELF_GetFilePath(func.fileNo)).fileName() : QString();
        }
        case CALLSTACK_COL_PC: return f.PCState != CF_VALID ? QStringLiteral("N/A") : HexText(f.PC, display);
        case CALLSTACK_COL_RETURN: return CCallFrame::GetReturnAddrText(f, display);
        case CALLSTACK_COL_USED: return StackUsedText(stack->GetStackUsage(row), stack->GetStackUsage(0));
        default: return QString();
      }
    }
    case Qt::DecorationRole: return c == CALLSTACK_COL_FUNCTION ? GetFrameIcon(row) : QVariant();
    case ROLE_SORT_VALUE:
      if (c == CALLSTACK_COL_PC) return (qulonglong)f.PC;
      if (c == CALLSTACK_COL_RETURN) return (qulonglong)f.RetAddr;
      if (c == CALLSTACK_COL_USED) return (qulonglong)(U32)stack->GetStackUsage(row);
      return QVariant();
    case ROLE_TOTAL_VALUE:
      return c == CALLSTACK_COL_USED ? QVariant((double)(U32)stack->GetStackUsage(row)) : QVariant();
    default: return CTableModel::data(index, role);
  }
}

QVariant CCallStackDataModel::GetFrameIcon(int row) const {
  const CCallFrame& f = _Frame(row);
  // A frame stands at its PC; without one at its function.
  const U64 addr = f.PCState == CF_VALID ? f.PC : CCallFrame::GetAddr(f);
  const QVariant bp = BPVIEW_IconAtAddr(addr, true);
  if (row != CCallStack::Instance()->SelectedFrame) return bp;
  const int icon = bp.isValid() ? (row == 0 ? CALLSTACK_ICON_BP_PC : CALLSTACK_ICON_BP_PC_OUTER)
                                : (row == 0 ? CALLSTACK_ICON_PC : CALLSTACK_ICON_PC_OUTER);
  return icons[icon];
}

QVariant CCallStackDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= CALLSTACK_COL_COUNT)
    return CTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole || role == ROLE_EXPORT_TEXT) return QString::fromLatin1(_headers[section]);
  if (role == ROLE_COLUMN_FLAGS) return _columnFlags[section];
  return CTableModel::headerData(section, orientation, role);
}

void CCallStackDataModel::NotifyAllChanged() {
  const int rows = rowCount();
  if (rows) emit dataChanged(index(0, 0), index(rows - 1, CALLSTACK_COL_COUNT - 1));
}

void CCallStackDataModel::UpdateParamTexts(bool frame0Only) {
  if (!frame0Only) paramTexts.clear();
  const bool names = _Pref(PREF_CALLSTACK_SHOW_PARAM_NAMES);
  const bool values = _Pref(PREF_CALLSTACK_SHOW_PARAM_VALUES);
  const bool types = _Pref(PREF_CALLSTACK_SHOW_PARAM_TYPES);
  if (!names && !values && !types) return;
  const int n = frame0Only ? qMin(1, _FrameCount()) : _FrameCount();
  const I32 language = (I32)ProgramSrcLanguage;
  for (int i = 0; i < n; ++i) {
    // Parameter values are read in the selected frame's registers.
    QList<CSymbol> params;
    CCallStack* stack = CCallStack::Instance();
    const I32 selected = stack->SelectedFrame;
    stack->SelectedFrame = i;
    const int r = CLocalsWindow::GetFrameParamValues(i, params);
    stack->SelectedFrame = selected;
    QStringList typeTexts, nameTexts, valueTexts;
    for (const CSymbol& s : params) {
      if (types) typeTexts << s.GetTypeName(language);
      if (names) nameTexts << s.GetName();
      if (values) valueTexts << s.GetValueText(DISPLAY_FORMAT_DEFAULT, true, false, false, true);
    }
    const QString t = FormatParams(r < 0 ? -1 : params.size(), typeTexts, nameTexts, valueTexts, names, values,
                                   types);
    if (frame0Only) {
      if (paramTexts.isEmpty()) paramTexts.append(t);
      else paramTexts[0] = t;
      break;
    }
    paramTexts.append(t);
  }
  NotifyAllChanged();
}

void CCallStackDataModel::Clear() {
  BeginResetModel();
  CCallStack::Instance()->ClearFrames();
  paramTexts.clear();
  lastTopFunc = 0;
  lastFrameCount = 0;
  lastTask = 0;
  EndResetModel();
}

// ---- window ------------------------------------------------------------------------------

CCallStackWindow::CCallStackWindow(QWidget* parent)
    : CModelViewWindow(parent, QStringLiteral("Call Stack")), m_view(nullptr), m_model(nullptr), m_proxy(nullptr) {
  _instance = this;
  resize(315, 245);
  setFocusPolicy(Qt::StrongFocus);
  setWindowIcon(GUI_GetIcon(QStringLiteral("edit-vertical-alignment.png")));
  actionCallstackShowParamNames =
      _MakeAction("actionCallstackShowParamNames", "Parameter &Names", "Show Parameter Names");
  actionCallstackShowParamValues =
      _MakeAction("actionCallstackShowParamValues", "Parameter &Values", "Show Parameter Values");
  actionCallstackShowParamTypes =
      _MakeAction("actionCallstackShowParamTypes", "Parameter &Types", "Show Parameter Types");
  actionCallstackCurrFrameOnTop = _MakeAction("actionCallstackCurrFrameOnTop", "Current Fra&me on Top", nullptr);
  CMD_BindActions(this);

  m_view = new CTreeView(this, true);
  m_view->setUniformRowHeights(false);
  m_view->setRootIsDecorated(false);
  m_view->setItemDelegate(new CCallStackItemDelegate(m_view));
  m_view->setContextMenuPolicy(Qt::CustomContextMenu);
  m_model = new CCallStackDataModel(m_view);
  SetView(m_view, true);
  m_proxy = new CSortFilter(m_view, m_model);
  SetDataModel(m_model, m_proxy);
  LoadIcons();
  setContextMenuPolicy(Qt::CustomContextMenu);

  CCallStack* stack = CCallStack::Instance();
  connect(stack, &CCallStack::UnwindNextFrameDone, this, &CCallStackWindow::OnCallFrameUnwinded);
  connect(m_view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &CCallStackWindow::OnVertScrollBarRangeChanged);
  connect(actionCallstackShowParamNames, &QAction::triggered, this, &CCallStackWindow::OnFuncParamNamesToggled);
  connect(actionCallstackShowParamValues, &QAction::triggered, this, &CCallStackWindow::OnFuncParamValuesToggled);
  connect(actionCallstackShowParamTypes, &QAction::triggered, this, &CCallStackWindow::OnFuncParamTypesToggled);
  connect(actionCallstackCurrFrameOnTop, &QAction::triggered, this,
          &CCallStackWindow::OnActionCurrFrameOnTopTriggered);
  connect(m_view, &QAbstractItemView::clicked, this, &CCallStackWindow::OnItemClicked);
  connect(m_view, &QAbstractItemView::activated, this, &CCallStackWindow::OnItemActivated);
  SetFlag(WF_FOLLOW_RUN_STATE, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  updatePolicy = 2;
  m_model->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

CCallStackWindow::~CCallStackWindow() {
  if (_instance == this) _instance = nullptr;
  REGSTATE_Clear();
}

void (*CCallStackWindow::MakeHook)() = nullptr;

CCallStackWindow* CCallStackWindow::Instance(QWidget* parent) {
  if (!_instance && MakeHook) MakeHook();  // the owner makes it in its place
  if (!_instance) new CCallStackWindow(parent);
  return _instance;
}

CCallStackWindow* CCallStackWindow::Existing() { return _instance; }

QAction* CCallStackWindow::_MakeAction(const char* name, const char* text, const char* tip) {
  QAction* a = new QAction(this);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(QString::fromLatin1(text));
  if (tip) a->setToolTip(QString::fromLatin1(tip));
  a->setCheckable(true);
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

int CCallStackWindow::_CurrentRow() const {
  const QModelIndex i = m_proxy->mapToSource(m_view->currentIndex());
  return i.isValid() ? i.row() : -1;
}

bool CCallStackWindow::IsEmpty() const { return !m_model; }

bool CCallStackWindow::IsVisible() const { return !parentWidget() || !parentWidget()->isHidden(); }

void CCallStackWindow::LoadIcons() {
  for (int i = 0; i < CALLSTACK_ICON_COUNT; ++i)
    m_model->icons[i] = GUI_GetPixmap(QString::fromLatin1(_iconNames[i]), true);
}

void CCallStackWindow::SetColor(int colorId, QColor& color) {
  LoadIcons();
  CModelViewWindow::SetColor(colorId, color);
}

QList<QAction*> CCallStackWindow::GetWindowActions() { return GetWindowActionsWithExport(); }

void CCallStackWindow::AddFrameActions(QWidget* widget) {
  if (!widget) return;
  for (int id : {(int)CMD_SHOW_SOURCE, (int)CMD_SHOW_DISASSEMBLY, (int)CMD_SHOW_DATA, (int)CMD_BP_SET,
                 (int)CMD_BP_CLEAR})
    if (QAction* a = CMD_GetAction(id)) widget->addAction(a);
  widget->addActions({actionCallstackCurrFrameOnTop, actionCallstackShowParamNames, actionCallstackShowParamTypes,
                      actionCallstackShowParamValues});
}

void CCallStackWindow::OnGuiInitComplete() {
  AddFrameActions(this);
  AddFrameActions(m_view);
  CModelViewWindow::OnGuiInitComplete();
}

void CCallStackWindow::OnVisibilityChanged(bool visible) {
  if (visible) {
    ApplyLayoutOrder(APPVAR_Get(PREF_CALLSTACK_LAYOUT) == 0 ? 1 : 0);
    ProcessPendingInit();
  }
  FitColumns();
  CWindow::OnVisibilityChanged(visible);
}

void CCallStackWindow::OnContextMenuRequested(QPoint point) {
  if (IsEmpty()) return;
  UpdateActions();
  // Show.Data shows the frame's stack here.
  QAction* showData = CMD_GetAction(CMD_SHOW_DATA);
  const QString dataText = showData ? showData->text() : QString();
  if (showData) showData->setText(tr("Show Stack &Frame"));
  QMenu* menu = new QMenu(this);
  if (m_view->currentIndex().isValid()) {
    for (int id : {(int)CMD_BP_SET, (int)CMD_BP_CLEAR})
      if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
    menu->addSeparator();
    for (int id : {(int)CMD_SHOW_SOURCE, (int)CMD_SHOW_DISASSEMBLY, (int)CMD_SHOW_DATA})
      if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
  }
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionCallstackShowParamNames, actionCallstackShowParamValues, actionCallstackShowParamTypes,
                    actionCallstackCurrFrameOnTop});
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, m_view->viewport()->mapToGlobal(point));
  if (showData) showData->setText(dataText);
  delete menu;
}

// ---- unwinding ---------------------------------------------------------------------------

void CCallStackWindow::Update(U64, U8) {
  // Refused while the target runs (a halt's event that a run has already
  // left): the frames of the unwind before are neither continued nor shown
  // as this halt's.
  CCallStack* stack = CCallStack::Instance();
  if (stack->RestartUnwinding()) stack->UnwindNextFrame();
}

void CCallStackWindow::OnCallFrameUnwinded() {
  CCallStack* stack = CCallStack::Instance();
  if (IsEnabled() && IsOpen()) stack->UnwindNextFrame();
  else stack->CompleteUnwinding();
}

void CCallStackWindow::OnCallStackUnwinded() {
  CCallStack* stack = CCallStack::Instance();
  if (m_model->rowCount()) {
    stack->SelectedFrame = 0;
    UpdateActions();
  }
  ClearCurrentItem();
  UpdateFrames();
  // Name look-ups of expressions and commands find the selected frame's
  // locals.
  const CCallFrame& f = stack->GetSelectedFrame();
  if (f.PCState == CF_VALID) ELF_SetLocalScope(f.PC, f.Func);
}

void CCallStackWindow::UpdateFrames() {
  CCallStack* stack = CCallStack::Instance();
  const int n = stack->Frames.size();
  const U64 s = _Frame(0).Func;
  const bool changed = s != m_model->lastTopFunc;
  const bool countChanged = n != m_model->lastFrameCount;
  m_model->lastTopFunc = s;
  m_model->lastFrameCount = n;
  if (countChanged) {
    m_model->BeginResetModel();
    m_model->UpdateParamTexts(false);
    m_model->EndResetModel();
    emit ContentChanged();
    emit CallStackChanged();
    if (APPVAR_Get(PREF_CALLSTACK_LAYOUT) == 1 && IsOpen()) m_view->sortByColumn(0, Qt::DescendingOrder);
  } else if (changed) {
    m_model->UpdateParamTexts(false);
    emit CallStackChanged();
    m_model->NotifyAllChanged();
  } else {
    m_model->UpdateParamTexts(true);
    m_model->NotifyAllChanged();
  }
}

void CCallStackWindow::ApplyLayoutOrder(int mode) {
  if (!IsOpen() || !m_view->header()) return;
  const Qt::SortOrder order = mode == -1 ? m_view->header()->sortIndicatorOrder()
                              : mode != 0 ? Qt::AscendingOrder
                                          : Qt::DescendingOrder;
  m_view->sortByColumn(0, order);
}

void CCallStackWindow::OnVertScrollBarRangeChanged(int, int) {
  if (APPVAR_Get(PREF_CALLSTACK_LAYOUT) == 1) m_view->scrollToBottom();
}

// ---- frame selection ---------------------------------------------------------------------

void CCallStackWindow::SelectFrame(int row) {
  CCallStack* stack = CCallStack::Instance();
  stack->SelectedFrame = row;
  const COREHOST_REG_ARRAYS* regs = COREHOST_IsPluginInitialized() ? COREHOST_GetRegArrays() : nullptr;
  if (!regs) return;
  const CCallFrame& f = _Frame(row);
  if (f.PCState != CF_VALID || f.SPState != CF_VALID || f.StackId > 1) return;
  if (row == 0) emit stack->EvalFrameDone(0, 0, nullptr, nullptr);
  const U32 n = qMin(regs->Count, f.RegCount);
  for (U32 i = 0; i < n; ++i) {
    regs->Values[i] = 0;
    CCallFrame::GetRegValue(f, i, sizeof(U64), reinterpret_cast<U8*>(&regs->Values[i]), &regs->States[i]);
  }
  emit stack->EvalFrameDone(row, n, regs->Values, regs->States);
}

void CCallStackWindow::OnCallFrameSelected(int row) { SelectFrame(row); }

void CCallStackWindow::OnBacktraceSelectionChanged(I64 position) {
  U64 pc = 0;
  if (position < 0 || !CODE_TraceSelection(&pc)) return;
  CCallStack* stack = CCallStack::Instance();
  const ELF_SYM_HANDLE fn = ELF_GetFuncAtAddr(pc);
  const I32 found = fn ? stack->FindFrameOfFunction(fn) : -1;
  const int row = found < 0 ? 0 : found;
  if (row != stack->SelectedFrame) SelectFrame(row);
}

void CCallStackWindow::OnCallFrameEvaluated(int frame, U32 count, U64* values, U8* states) {
  if (values && states && frame > 0 && count > 0) {
    FRAME_REG_SET* set = Core::GetFrameRegSet(0, (U32)frame);
    for (U32 i = 0; set && i < count && i < set->RegCount; ++i) {
      U8* slot = set->Values + (size_t)i * set->ValueWidth;
      std::memset(slot, 0, set->ValueWidth);
      std::memcpy(slot, &values[i], qMin<size_t>(set->ValueWidth, sizeof(U64)));
      set->States[i] = states[i];
    }
  }
  SelectFrameRow(frame, true);
  ClearChangeHistory();
  const CCallFrame& f = CCallStack::Instance()->GetSelectedFrame();
  if (f.PCState == CF_VALID) ELF_SetLocalScope(f.PC, f.Func);
}

void CCallStackWindow::SelectFrameRow(int row, bool updateView) {
  if (row < 0 || row >= m_model->rowCount()) return;
  CCallStack::Instance()->SelectedFrame = row;
  UpdateActions();
  if (!updateView) return;
  m_model->NotifyAllChanged();
  const QModelIndex current = m_view->currentIndex();
  const QModelIndex target = m_proxy->mapFromSource(m_model->index(row, current.isValid() ? current.column() : 0));
  if (target.isValid() && target != current) m_view->setCurrentIndex(target);
}

void CCallStackWindow::OnItemClicked(const QModelIndex& proxyIndex) {
  const QModelIndex index = m_proxy->mapToSource(proxyIndex);
  if (!index.isValid()) return;
  int row = index.row();
  if (row == _FrameCount()) {
    row = CCallStack::Instance()->SelectedFrame;
    const QModelIndex back = m_proxy->mapFromSource(m_model->index(row, index.column()));
    if (back.isValid()) m_view->setCurrentIndex(back);
  } else if (HasFocus()) {
    const U64 a = CCallFrame::GetAddr(_Frame(row));
    const CSrcLoc loc = ELF_GetSrcLocAtAddr(a);
    if (loc.line && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu) emit SrcLocSelected(loc, 0);
    else emit InstSelected(a);
  }
  UpdateActions();
}

int CCallStackWindow::FindOuterFrameWithSource(int row) const {
  for (int i = qMax(row, -1) + 1; i < _FrameCount(); ++i)
    if (_HasSourceOnDisk(_Frame(i))) return i;
  return -1;
}

void CCallStackWindow::OnItemActivated(const QModelIndex& proxyIndex) {
  const QModelIndex index = m_proxy->mapToSource(proxyIndex);
  if (!index.isValid() || index.row() >= _FrameCount()) return;
  const int row = index.row();
  const CCallFrame& f = _Frame(row);
  CDisassemblyWindow* dasm = CDisassemblyWindow::Existing();
  const bool dasmShown = dasm && (dasm->IsVisible() || dasm->IsObscured());
  UpdateActions();
  const int k = _HasSourceOnDisk(f) ? row : FindOuterFrameWithSource(row);
  if (k < 0) {
    _RunShow(CMD_SHOW_DISASSEMBLY, f.PC);
  } else {
    if (dasmShown) _RunShow(CMD_SHOW_DISASSEMBLY, f.PC);
    _RunShow(CMD_SHOW_SOURCE, _Frame(k).PC);
  }
  SelectFrame(row);
}

// ---- actions and settings ----------------------------------------------------------------

void CCallStackWindow::UpdateActions() {
  actionCallstackCurrFrameOnTop->setChecked(APPVAR_Get(PREF_CALLSTACK_LAYOUT) == 0);
  const int row = _CurrentRow();
  const CCallFrame& f = _Frame(row < _FrameCount() ? row : -1);
  const QString pc = CCallStackDataModel::HexText(f.PC, false);
  CMD_SetArgsFromVariants(CMD_SHOW_SOURCE, {pc});
  CMD_SetArgsFromVariants(CMD_SHOW_DISASSEMBLY, {pc});
  CMD_SetArgsFromVariants(CMD_SHOW_DATA, {CCallStackDataModel::HexText(f.SP, false),
                                          QStringLiteral("0x") + QString::number((U32)f.FrameSize, 16).toUpper()});
  if (QAction* a = CMD_GetAction(CMD_SHOW_SOURCE)) a->setVisible(f.PCState == CF_VALID);
  if (QAction* a = CMD_GetAction(CMD_SHOW_DISASSEMBLY)) a->setVisible(f.PCState == CF_VALID);
  if (QAction* a = CMD_GetAction(CMD_SHOW_DATA)) a->setVisible(f.SPState == CF_VALID);
  actionCallstackShowParamNames->setChecked(_Pref(PREF_CALLSTACK_SHOW_PARAM_NAMES));
  actionCallstackShowParamValues->setChecked(_Pref(PREF_CALLSTACK_SHOW_PARAM_VALUES));
  actionCallstackShowParamTypes->setChecked(_Pref(PREF_CALLSTACK_SHOW_PARAM_TYPES));
  CModelViewWindow::UpdateActions();
}

void CCallStackWindow::OnFuncParamNamesToggled() {
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, actionCallstackShowParamNames->isChecked() ? 1 : 0, true, true);
}
void CCallStackWindow::OnFuncParamValuesToggled() {
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, actionCallstackShowParamValues->isChecked() ? 1 : 0, true,
                     true);
}
void CCallStackWindow::OnFuncParamTypesToggled() {
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_TYPES, actionCallstackShowParamTypes->isChecked() ? 1 : 0, true, true);
}
void CCallStackWindow::OnActionCurrFrameOnTopTriggered() {
  APP_EditPreference(PREF_CALLSTACK_LAYOUT, actionCallstackCurrFrameOnTop->isChecked() ? 0 : 1, true, true);
}

void CCallStackWindow::SetPreference(int id, I64 value) {
  switch (id) {
    case PREF_CALLSTACK_LAYOUT: ApplyLayoutOrder(value == 0 ? 1 : 0); break;
    case PREF_CALLSTACK_SHOW_PARAM_NAMES:
    case PREF_CALLSTACK_SHOW_PARAM_VALUES:
    case PREF_CALLSTACK_SHOW_PARAM_TYPES: m_model->UpdateParamTexts(false); emit CallStackChanged(); break;
    case PREF_CALLSTACK_DEPTH_LIMIT:
      if (const CORE_STATIC_INFO* info = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo() : nullptr) {
        Core::CreateFrameRegSets((U32)qBound<I64>(I64(0), value, I64(100000)), info->MaxUnwindRegIndex + 1);
        // The frames' registers went with the old tables: unwind anew.
        if (_FrameCount()) Update(0, 0);
      }
      break;
    default: break;
  }
  CModelViewWindow::SetPreference(id, value);
}

void CCallStackWindow::Clear() {
  m_model->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

void CCallStackWindow::OnProgramFileOpened(QString path) {
  REGSTATE_Clear();
  CModelViewWindow::OnProgramFileOpened(path);
}

void CCallStackWindow::OnSysVarChanged(int id, I64 value) {
  if (id == VAR_CALLSTACK_UNWIND_INFO_SRC && CCallStack::Instance()->RestartUnwinding())
    CCallStack::Instance()->UnwindNextFrame();
  CModelViewWindow::OnSysVarChanged(id, value);
}

// ---- device events -----------------------------------------------------------------------

void CCallStackWindow::OnDeviceHaltDone(U64 pc, HALT_REASONS reason) {
  CCallStack::Instance()->SelectedThread = 0;   // the CPU's context again
  CCallStack::Instance()->SelectedFrame = 0;
  m_model->ResetUpdateStates();
  CModelViewWindow::OnDeviceHaltDone(pc, reason);
}

void CCallStackWindow::OnDeviceStepped(U64 pc) {
  CCallStack::Instance()->SelectedThread = 0;   // the CPU's context again
  CCallStack::Instance()->SelectedFrame = 0;
  if (IsVisible()) m_model->IncrementChangeAges();
  else ClearChangeHistory();
  m_model->ResetUpdateStates();
  CModelViewWindow::OnDeviceStepped(pc);
}

void CCallStackWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  CCallStack::Instance()->SelectedThread = 0;   // the CPU's context again
  CCallStack::Instance()->SelectedFrame = 0;
  m_model->ResetUpdateStates();
  ClearChangeHistory();
  CModelViewWindow::OnDeviceResetDone(pc, mode);
}

void CCallStackWindow::OnDeviceResumeDone(RESUME_MODES mode) {
  CModelViewWindow::OnDeviceResumeDone(mode);
  if (mode == 0) m_model->ResetUpdateStates();
}

void CCallStackWindow::OnDeviceDisconnectDone() {
  if (FRAME_REG_SET* set = Core::GetFrameRegSet(0, 0)) {
    std::memset(set->Values, 0, (size_t)set->RegCount * set->ValueWidth);
    std::memset(set->States, 1, set->RegCount);
    set->FrameIndex = 0;
  }
  m_model->ResetUpdateStates();
  CModelViewWindow::OnDeviceDisconnectDone();
  Repaint();
  UpdateActions();
}

void CCallStackWindow::OnDeviceEvalBPCondition(U64 pc) {
  if (const COREHOST_REG_ARRAYS* regs = COREHOST_GetRegArrays())
    CCallStack::Instance()->InitTopFrame(const_cast<FRAME_REG_SET*>(&regs->CpuRegs));
  CModelViewWindow::OnDeviceEvalBPCondition(pc);
}

void CCallStackWindow::OnDeviceWriteAccess(bool regAccess) {
  m_model->ResetUpdateStates();
  CModelViewWindow::OnDeviceWriteAccess(regAccess);
}
