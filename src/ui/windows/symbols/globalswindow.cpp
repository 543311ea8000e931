// globalswindow.cpp: the globals window: its list built from the program's
// globals, the step throttle, its context menu, and the globals a function
// names.
#include "ui/windows/symbols/globalswindow.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMenu>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "foundation/data/ranges.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"

namespace {

// Turns the program's global list into one row per address, or per name for constants, and holds
// back value reads while single steps follow each other closely. Init rebuilds the rows from
// BuildGlobalList; OnDeviceStepped stamps _lastStep, which IsDataUpdateAllowed compares with the
// clock. GetFuncGlobals needs no window: it searches a function's source text for the names. Both
// list readers copy GlobalVarList under ProgramInfoMutex and do the slow work on the copy, after
// the lock is released.
CGlobalsWindow* _instance = nullptr;
qint64 _lastStep = 0;  // milliseconds of the last step notification, 0: none yet

enum { _TAG_CONSTANT = 0x27, _STEP_PAUSE_MS = 50 };

qint64 _Now() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

qint64 (*CGlobalsWindow::ClockHook)() = nullptr;

void (*CGlobalsWindow::MakeHook)() = nullptr;

CGlobalsWindow* CGlobalsWindow::Instance(QWidget* parent) {
  if (!_instance && MakeHook) MakeHook();  // the owner makes it in its place
  // Also reached when the hook made no window; parent counts only here and is ignored once a
  // window exists.
  if (!_instance) _instance = new CGlobalsWindow(parent);
  return _instance;
}

CGlobalsWindow* CGlobalsWindow::Existing() { return _instance; }

CGlobalsWindow::CGlobalsWindow(QWidget* parent) : CSymbolsWindow(parent) {
  SetFlag(WF_LOCALS_KIND, false);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FOLLOW_RUN_STATE, true);
  SetFlag(WF_DISTINCT_TOP_LEVEL_IDS, true);
  treeView->setDragDropMode(QAbstractItemView::DragOnly);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

CGlobalsWindow::~CGlobalsWindow() {
  if (_instance == this) _instance = nullptr;
}

QList<CSymbol> CGlobalsWindow::BuildGlobalList() {
  ELF_SYM_HANDLES handles;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    handles = GlobalVarList;
  }
  QSet<U64> keys;
  QList<CSymbol> list;
  list.reserve(handles.size());
  for (int i = 0; i < handles.size(); i++) {
    const ELF_SYM_HANDLE h = handles.at(i);
    const U64 addr = ELF_GetSymAddr(h, true);
    // All ones means no address. Such a symbol may still be a constant, so it goes on to the test
    // below, while a second handle at a listed address is dropped before a CSymbol is built for
    // it.
    if (addr != (U64)-1 && keys.contains(addr)) continue;
    CSymbol s(h, (U64)-1, i, nullptr);
    const ELF_SYM_LOC loc = s.GetDataLocation();
    const bool constant = s.tag == _TAG_CONSTANT ||
                          (loc.count > 0 && loc.pieces[0].kind == LOC_CONST && !ELFAPI_IsMixedLocation(loc)) ||
                          !s.constValue.isEmpty();
    if (constant) {
      const U64 key = (U64)UTIL_HashString(s.GetName());
      if (keys.contains(key)) continue;
      keys.insert(key);
    } else {
      // A variable without a usable address gets no row; constants took the branch above and need
      // none.
      if (addr == 0 || addr == (U64)-1) continue;
      keys.insert(addr);
    }
    list << s;
  }
  return list;
}

void CGlobalsWindow::Init() {
  QElapsedTimer timer;
  timer.start();
  Clear();
  SetSymbols(BuildGlobalList(), true);
  const qint64 us = timer.nsecsElapsed() / 1000;
  qDebug("Globals window initialized in %lld.%03lld ms", (long long)(us / 1000), (long long)(us % 1000));
}

bool CGlobalsWindow::IsDataUpdateAllowed() const {
  // A hidden window never updates; a visible but inactive one does so only with WF_LIVE, which
  // also lifts the ban on reading a running target.
  if (!IsVisible() || (!IsActive() && !TestFlag(WF_LIVE))) return false;
  if (!TestFlag(WF_LIVE)) {
    const CDevice* d = CDevice::Instance();
    if (d && d->IsConnected() && !d->IsHalted()) return false;
  }
  const qint64 now = ClockHook ? ClockHook() : _Now();
  // A step at 1000 blocks updates at 1030 (30 < 50) and allows them from 1050. The unsigned
  // comparison turns a negative difference, from a clock set back, into a huge one, so updates go
  // on.
  return (quint64)(now - _lastStep) >= (quint64)_STEP_PAUSE_MS;
}

void CGlobalsWindow::OnDeviceStepped(U64 pc) {
  // Stamped before the base handler, so that an update it asks for already finds the pause
  // running.
  _lastStep = ClockHook ? ClockHook() : _Now();
  CSymbolsWindow::OnDeviceStepped(pc);
}

QString CGlobalsWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("No global data"); }

ELF_SYM_HANDLES CGlobalsWindow::GetFuncGlobals(ELF_SYM_HANDLE func) {
  ELF_SYM_HANDLES out;
  if (!func) return out;
  CSrcLoc first, last;
  ELF_GetFuncSrcRange(func, &first, &last);
  // The offsets are counted in the document's text, loaded here first.
  const QString& document = first.GetDocumentText(true);
  const int from = first.GetTextOffset();
  const int to = last.GetTextOffset();
  // A negative offset or an empty or reversed range gives no globals.
  if (from < 0 || to <= from) return out;
  const QString text = document.mid(from, to - from);
  if (text.isEmpty()) return out;
  ELF_SYM_HANDLES handles;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    handles = GlobalVarList;
  }
  for (ELF_SYM_HANDLE h : handles) {
    const QString name = ELF_GetSymName(h);
    if (name.isEmpty()) continue;
    // A C++ name may hold characters the pattern syntax would read.
    const QRegularExpression word(QStringLiteral("\\b") + QRegularExpression::escape(name) + QStringLiteral("\\b"));
    // The name `cnt` is found in `cnt = 1;` but not in `cnt2`. The text is not parsed, so a
    // mention in a comment counts too.
    if (word.match(text).hasMatch()) out << h;
  }
  return out;
}

void CGlobalsWindow::OnContextMenuRequested(QPoint point) {
  UpdateActions();
  ExecItemMenu(point, true, nullptr);
}
