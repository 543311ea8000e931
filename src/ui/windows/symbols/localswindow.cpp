// localswindow.cpp: the locals window: the selected frame's symbols, its
// title and menu, and the parameter values of a frame for the call stack.
#include "ui/windows/symbols/localswindow.h"

#include <QMenu>
#include <QMutexLocker>
#include <vector>

#include "commands/cmdtable.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/device.h"
#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_model.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/symbols/globalswindow.h"
#include "ui/windows/symbols/symmodel.h"

namespace {

// Turns a call frame into a list of symbols and keeps the window on the selected frame. Unwinds,
// evaluated frames and the auto-mode switch meet in ShowFrame, which compares the frame's PC and
// function with lastFramePC and lastFrameFunc: an unchanged frame only has its values refreshed,
// another gets a new list from GetFrameSymbols. Code that needs a rebuild for the same frame must
// reset that pair first, as Clear does. GetFrameParamValues uses no window state and reads its
// values at once.
CLocalsWindow* _instance = nullptr;

enum { _TAG_FORMAL_PARAMETER = 5, _TAG_LEXICAL_BLOCK = 11, _AT_PROTOTYPED = 0x27 };

int _PcDigits() {
  const CORE_STATIC_INFO* s = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo() : nullptr;
  // Two hex digits per address byte. Without an initialised plugin or a reported size, 4 bytes are
  // assumed, giving 8 digits.
  const int size = s && s->AddrSize ? (int)s->AddrSize : 4;
  return 2 * size;
}

// Called with ProgramInfoMutex held. The found flag tells an absent attribute from one stored as
// 0; both count as not prototyped.
bool _IsPrototyped(ELF_SYM_HANDLE func) {
  ELF_FILE* file = ELFAPI_GetCurrentFile();
  DwarfDie* die = file ? ELFAPI_GetDieByHandle(file, func) : nullptr;
  if (!die) return false;
  U8 found = 0;
  const I64 v = ELFAPI_GetDieAttrValue(die, _AT_PROTOTYPED, &found);
  return found && v != 0;
}

// A frame whose call-site PC cannot be trusted.
bool _HasInvalidCallSite(const CCallFrame& f) { return f.PCState != CF_VALID; }

}  // namespace

void (*CLocalsWindow::MakeHook)() = nullptr;

CLocalsWindow* CLocalsWindow::Instance(QWidget* parent) {
  if (!_instance && MakeHook) MakeHook();  // the owner makes it in its place
  if (!_instance) _instance = new CLocalsWindow(parent);
  return _instance;
}

CLocalsWindow* CLocalsWindow::Existing() { return _instance; }

CLocalsWindow::CLocalsWindow(QWidget* parent)
    : CSymbolsWindow(parent), lastFramePC((U64)-1), lastFrameFunc(0), autoMode(false) {
  SetFlag(WF_LOCALS_KIND, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_FOLLOW_RUN_STATE, true);
  SetFlag(WF_DISTINCT_TOP_LEVEL_IDS, true);
  treeView->setDragDropMode(QAbstractItemView::DragOnly);
  addAction(actionSymAutoMode);
  Connect(actionSymAutoMode, SIGNAL(triggered()), this, SLOT(OnActionAutoModeTriggered()));
  setContextMenuPolicy(Qt::CustomContextMenu);
  // A window made while the target stands halted (the main window makes it
  // when it is first shown) missed the unwind: it takes the frames the call
  // stack holds as a window that saw the unwind did.
  const CDevice* d = CDevice::Instance();
  // _instance is still null while the constructor runs, so nothing reached from here may call
  // CLocalsWindow::Instance(), which would start a second window.
  if (d && d->IsConnected() && d->IsHalted() && !CCallStack::Instance()->Frames.isEmpty()) OnCallStackUnwinded();
}

CLocalsWindow::~CLocalsWindow() {
  if (_instance == this) _instance = nullptr;
}

namespace {

// Whether a block holds the PC: any of its address ranges, since an
// optimised block may have several (a loop's set-up apart from its body).
bool _BlockHoldsPc(ELF_SYM_HANDLE block, U64 pc) {
  // The PC is compared with relocated ranges as soon as relocation ranges exist; link-time
  // addresses would not match it then.
  const bool relocated = ELFAPI_GetRelocRangeCount() != 0;
  ELF_ADDR_RANGE few[16];
  I32 n = relocated ? ELFAPI_GetRelocatedSymAddrRanges(block, 16, few) : ELFAPI_GetSymAddrRanges(block, 16, few);
  // The count returned may exceed the 16 entries offered, so a larger block is read again into a
  // buffer of that size. qMin keeps the loop inside the buffer should the second call report more.
  if (n > 16) {
    std::vector<ELF_ADDR_RANGE> all((size_t)n);
    n = qMin(n, relocated ? ELFAPI_GetRelocatedSymAddrRanges(block, (U32)n, all.data())
                          : ELFAPI_GetSymAddrRanges(block, (U32)n, all.data()));
    for (I32 i = 0; i < n; i++)
      if (pc >= all[(size_t)i].start && pc < all[(size_t)i].end) return true;
    return false;
  }
  // Range ends are exclusive: 0x100 to 0x110 holds 0x10E but not 0x110.
  if (n > 0) {
    for (I32 i = 0; i < n; i++)
      if (pc >= few[i].start && pc < few[i].end) return true;
    return false;
  }
  // Reached only when no range list was given; the symbol's single range decides.
  const CAddrRange r = ELF_GetSymAddrRange(block);
  return pc >= r.start && pc < r.start + r.size;
}

}  // namespace

QList<CSymbol> CLocalsWindow::GetFrameSymbols(U64 pc, ELF_SYM_HANDLE func, bool withGlobals) const {
  QList<CSymbol> list;
  // Must come before ELF_GetLocalSymbols, which takes no PC and relies on the scope set here.
  // Passing the function matters for inline frames, where the PC alone fits several functions.
  if (func) ELF_SetLocalScope(pc, func);
  else ELF_SetLocalScopeAddr(pc);
  ELF_SYM_HANDLES locals;
  ELF_SYM_HANDLE objectPointer = 0;
  QList<bool> inScope;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    // Without a function from the frame, the first function symbol found at the PC supplies the
    // object pointer.
    ELF_SYM_HANDLE f = func;
    if (!f) {
      const ELF_SYM_HANDLES scope = ELF_FindSymbolsByAddr(pc, true, false, false);
      for (ELF_SYM_HANDLE h : scope)
        if (ELF_IsFunction(h)) {
          f = h;
          break;
        }
    }
    objectPointer = f ? ELF_GetObjectPointerParam(f) : 0;
    // Falls back to a lookup by the name `this` when the function names no object pointer
    // parameter.
    if (!objectPointer) {
      const ELF_SYM_HANDLES t = ELF_FindSymbolsByName(QStringLiteral("this"), false, true, false, false, false);
      objectPointer = t.isEmpty() ? 0 : t.first();
    }
    locals = ELF_GetLocalSymbols(true);
    for (ELF_SYM_HANDLE h : locals) {
      // The object pointer is left out of the normal rows because it is appended after them.
      bool take = h != 0 && h != objectPointer;
      if (take) {
        // A local directly under the function is taken at any PC. One inside a lexical block needs
        // the PC in that block: with a block from 0x120 to 0x140, its variables are dropped at
        // 0x150.
        const ELF_SYM_HANDLE scope = ELFAPI_GetSymParent(h);
        if (scope && ELF_GetSymTag(scope) == _TAG_LEXICAL_BLOCK) {
          take = _BlockHoldsPc(scope, pc);
        }
      }
      // One entry per local, dropped ones included, so that both lists share the index i below.
      inScope << take;
    }
  }
  CSymbol self;
  bool haveSelf = false;
  for (int i = 0; i < locals.size(); i++) {
    if (!inScope.at(i)) continue;
    CSymbol s(locals.at(i), pc, i, nullptr);
    // A `this` under another handle than objectPointer is held back too, to keep it last.
    if (s.name == QLatin1String("this")) {
      self = s;
      haveSelf = true;
    } else {
      list << s;
    }
  }
  // The `this` found among the locals wins if it is valid and has a location here; otherwise the
  // object pointer parameter stands in. At most one of them is listed.
  if (haveSelf && self.IsValid() && self.GetDataLocation().count > 0)
    list << self;
  else if (objectPointer)
    list << CSymbol(objectPointer, pc, locals.size(), nullptr);
  if (withGlobals) {
    CGlobalsWindow::Instance();
    // Gives nothing for a frame without a function, so auto mode adds no rows there.
    const ELF_SYM_HANDLES globals = CGlobalsWindow::GetFuncGlobals(func);
    for (int j = 0; j < globals.size(); j++)
      if (globals.at(j)) list << CSymbol(globals.at(j), pc, j, nullptr);
  }
  return list;
}

void CLocalsWindow::ShowFrame(int frameIndex) {
  // A negative index is ignored and the frame shown before stays.
  if (!IsEnabled() || frameIndex < 0) return;
  const CCallFrame& f = CCallStack::GetFrame(CCallStack::Instance(), frameIndex, 2);
  // A frame after a call has its variables where the call ends.
  const U64 pc = f.PCState == CF_VALID ? CCallFrame::GetPlacePc(f) : f.PC;
  // Inline frames share their PC with their callers: the function tells them apart.
  if (pc == lastFramePC && f.Func == lastFrameFunc) {
    UpdateVisibleItems();
    return;
  }
  const ELF_SYM_HANDLE func = f.Func;
  // The second argument is true only when the function changed, not for a step within it. It needs
  // the old lastFrameFunc, so the pair is stored afterwards. When SetSymbols returns false, the
  // visible rows are refreshed here.
  if (!SetSymbols(GetFrameSymbols(pc, func, autoMode), func != lastFrameFunc)) UpdateVisibleItems();
  lastFramePC = pc;
  lastFrameFunc = func;
  UpdateTitle();
}

int CLocalsWindow::GetFrameParamValues(int frameIndex, QList<CSymbol>& list) {
  list.clear();
  const CCallFrame& f = CCallStack::GetFrame(CCallStack::Instance(), frameIndex, 2);
  if (!f.Func) {
    LOG_GuiFileOnly(QStringLiteral("frame @ ") + STR_FormatHexGrouped(f.PC, _PcDigits(), true, false, false) +
                    QStringLiteral(" has no ELF API handle"));
    return -1;
  }
  if (_HasInvalidCallSite(f)) {
    LOG_GuiFileOnly(QStringLiteral("cannot evaluate function parameter values: frame with invalid call site PC"));
    return -1;
  }
  ELF_SYM_HANDLES params;
  bool prototyped = false;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    const U32 n = ELFAPI_GetLocalSymCount(f.Func);
    for (U32 i = 0; i < n; i++) {
      const ELF_SYM_HANDLE h = ELFAPI_GetLocalSym(f.Func, i);
      if (h && ELF_GetSymTag(h) == _TAG_FORMAL_PARAMETER) params << h;
    }
    // Asked only without parameters, to tell a function known to take none from one whose
    // parameters are unknown.
    if (params.isEmpty()) prototyped = _IsPrototyped(f.Func);
  }
  for (ELF_SYM_HANDLE h : params) {
    CSymbol s(h, f.PCState == CF_VALID ? CCallFrame::GetPlacePc(f) : f.PC, 0, nullptr);
    // Reads the value now and stores it in the symbol, so the caller's list already carries it.
    s.SetValue(s.ReadValue());
    // Arrays and pointers shown as text also get the string read from the target.
    if (s.ShowsTextValue() && (s.typeTag == DW_TAG_array_type || CSymbolsDataModel::IsPointer(&s)))
      s.SetTextValue(s.ReadTargetString());
    list << s;
  }
  if (!list.isEmpty()) return list.size();
  // In C, `int f(void)` gives 0 here, while `int f()` without a prototype gives -1.
  return prototyped ? 0 : -1;
}

QString CLocalsWindow::GetFrameLabel() const {
  const CCallStack* stack = CCallStack::Instance();
  // Frame 0, or no selection, has no label, which leaves the title at plain "Local Data".
  if (stack->SelectedFrame <= 0) return QString();
  const CCallFrame& f = stack->GetSelectedFrame();
  if (f.Func) {
    QMutexLocker lock(&ProgramInfoMutex);
    return ELF_GetSymDisplayName(f.Func);
  }
  // Tested after the function: a frame with a known function keeps its name even if its PC is
  // invalid, and only the address label needs a valid PC.
  if (_HasInvalidCallSite(f)) return QString();
  return STR_FormatHexGrouped(f.PC, _PcDigits(), false, APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false);
}

void CLocalsWindow::UpdateTitle() {
  const CDevice* d = CDevice::Instance();
  // While the target runs no frame applies, so the title falls back to the window's name.
  if (d && d->IsConnected() && !d->IsHalted()) {
    SetWindowTitle(GetName());
    return;
  }
  const QString label = GetFrameLabel();
  SetWindowTitle(label.isEmpty() ? QStringLiteral("Local Data") : QStringLiteral("Local Data @ ") + label);
}

void CLocalsWindow::OnActionAutoModeTriggered() {
  if (actionSymAutoMode->isChecked() == autoMode) return;
  // The selected frame is still the same, so without this reset ShowFrame would only refresh
  // values and the globals would neither appear nor go. autoMode is set before the call because
  // ShowFrame reads it.
  lastFramePC = (U64)-1;
  lastFrameFunc = 0;
  autoMode = actionSymAutoMode->isChecked();
  ShowFrame(CCallStack::Instance()->SelectedFrame);
}

void CLocalsWindow::OnCallStackUnwinded() {
  ApplyPendingMemberLimit();
  // ShowFrame ignores negative indexes, so a missing selection becomes frame 0.
  if (IsEnabled()) ShowFrame(qMax(0, (int)CCallStack::Instance()->SelectedFrame));
}

void CLocalsWindow::OnCallFrameEvaluated(int frame, U32, U64*, U8*) {
  // Update states are reset before the frame is shown, and the change history is cleared after it,
  // so that it also covers what ShowFrame did.
  ResetUpdateStates();
  ShowFrame(frame);
  ClearChangeHistory();
}

void CLocalsWindow::Clear() {
  // Without this reset, showing the same frame again would take the refresh path and leave the
  // emptied table empty.
  lastFramePC = (U64)-1;
  lastFrameFunc = 0;
  symbolsModel->Clear();
  emit ContentChanged();
}

QString CLocalsWindow::GetEmptyWindowText(DEBUG_STATES state) const {
  switch (state) {
    case DEBUG_STATE_RUNNING: return QStringLiteral("Program running");
    case DEBUG_STATE_HALTED: return QStringLiteral("No local data");
    case DEBUG_STATE_NO_CONNECTION: return QStringLiteral("No target connection");
    default: return QStringLiteral("No data");
  }
}

void CLocalsWindow::SetPreference(int id, I64 value) {
  // The title may hold a function's display name, so it is formed again for these two preferences.
  if (id == PREF_PREFIX_FUNC_CLASS_NAMES || id == PREF_SHOW_FUNC_TYPE_SIGNATURES) UpdateTitle();
  CSymbolsWindow::SetPreference(id, value);
}

void CLocalsWindow::OnDeviceDisconnectDone() { UpdateTitle(); }

// Calls the CModelViewWindow handler directly, so one defined in CSymbolsWindow would not run.
void CLocalsWindow::OnDeviceResumeDone(RESUME_MODES mode) { CModelViewWindow::OnDeviceResumeDone(mode); }

void CLocalsWindow::OnContextMenuRequested(QPoint point) {
  ExecItemMenu(point, false, actionSymAutoMode);
}
