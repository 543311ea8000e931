// jsthreads.cpp: the Threads script object.
#include "plugins/jsthreads.h"

#include <QRegularExpression>

#include "plugins/jsmanager.h"
#include "plugins/rtoswindow.h"
#include "ui/widgets/treeview.h"

namespace {

// The ids run on from 1000 to 1010 without a gap. Call tests a function's id against the first and
// last name here, so a new id goes between TH_CLEAR and TH_SETACTIVETASK or that test turns it
// away.
enum {
  TH_CLEAR = 1000, TH_NEWQUEUE, TH_NEWQUEUE2, TH_ADD, TH_ADD2, TH_SETCOLUMNS, TH_SETCOLUMNS2,
  TH_SETSORTBYNUMBER, TH_SETCOLOR, TH_SHOWN, TH_SETACTIVETASK
};

struct _METHOD {
  const char* name;
  const char* fullName;
  int argCount;
  int id;
};
// The id of a row comes back to Call as fn->nativeId, so a new function needs a row here, an enum
// value and a case in Call. The argument count is just what is declared to the engine; the
// handlers check argc themselves. setColor, for example, is declared with 1 but asks for at least
// 2.
const _METHOD kThreadsMethods[] = {
    {"clear", "Threads.prototype.clear", 0, TH_CLEAR},
    {"newqueue", "Threads.prototype.newqueue", 1, TH_NEWQUEUE},
    {"newqueue2", "Threads.prototype.newqueue2", 1, TH_NEWQUEUE2},
    {"add", "Threads.prototype.add", 1, TH_ADD},
    {"add2", "Threads.prototype.add2", 1, TH_ADD2},
    {"setColumns", "Threads.prototype.setColumns", 1, TH_SETCOLUMNS},
    {"setColumns2", "Threads.prototype.setColumns2", 1, TH_SETCOLUMNS2},
    {"setSortByNumber", "Threads.prototype.setSortByNumber", 1, TH_SETSORTBYNUMBER},
    {"setColor", "Threads.prototype.setColor", 1, TH_SETCOLOR},
    {"shown", "Threads.prototype.shown", 1, TH_SHOWN},
    {"setActiveTask", "Threads.prototype.setActiveTask", 1, TH_SETACTIVETASK},
};

void _Report(ESContext* cx, const QString& message) { CJavaScriptManager::Instance()->ReportScriptError(cx, message); }

const char* kArgCount = "invalid number of function argument(s)";
const char* kEmpty = "empty function argument";

// Positions count from 0: add("a", true, 5) reports argument 1, the boolean.
QString _BadType(int position, const ESValue& v) {
  return QStringLiteral("function argument %1 has invalid type ").arg(position) + CJavaScriptClass::TypeName(v);
}

bool _IsText(const ESValue& v) { return ES_IsString(v); }

}  // namespace

ESObject* CJavaScriptThreadsClass::Install(ESContext* cx) {
  ESObject* o = cx->NewPlainObject();
  cx->globalClass->Put(cx, cx->global, cx->Intern(QStringLiteral("Threads")), ES_Object(o));
  for (const _METHOD& m : kThreadsMethods) cx->DefineFunction(o, m.name, m.fullName, m.argCount, m.id, this);
  return o;
}

// Checks run from the general to the particular: plug-in type, id range, then the window. The
// handlers below use CRTOSWindow::s_instance without a null test because this method has already
// returned when there is no window, so they must be reached through here.
void CJavaScriptThreadsClass::Call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  const QString name = fn->value.kind == ESV_ATOM ? fn->value.atom->text : QString();
  if (m_pluginType != PLUGINCMD_SCRIPT_RTOS) {
    _Report(cx, QStringLiteral("Illegal function invoked: ") + name);
    return;
  }
  CRTOSWindow* w = CRTOSWindow::s_instance;
  const int id = fn->nativeId;
  if (id < TH_CLEAR || id > TH_SETACTIVETASK) {
    _Report(cx, QStringLiteral("Function not implemented: ") + name);
    return;
  }
  // Handled before the window test so that the saved registers and handles are dropped even when
  // no window exists. Both maps are keyed by row number and would otherwise describe rows that are
  // gone.
  if (id == TH_CLEAR) {
    m_taskRegs.clear();
    m_taskHandles.clear();
    if (w) w->Clear();
    return;
  }
  if (!w) return;
  switch (id) {
    case TH_NEWQUEUE:
    case TH_NEWQUEUE2: NewQueue(cx, argc, args); break;
    case TH_ADD: Add(cx, argc, args); break;
    case TH_ADD2: Add2(cx, argc, args); break;
    case TH_SETCOLUMNS: SetColumns(cx, argc, args); break;
    case TH_SETCOLUMNS2: {
      if (argc < 1 || !_IsText(args[0])) {
        _Report(cx, QString::fromLatin1(kArgCount));
        break;
      }
      const QString view = cx->ToString(args[0], 10);
      if (view.isEmpty()) {
        _Report(cx, QString::fromLatin1(kEmpty));
        break;
      }
      // The view comes first because the column calls that follow name no view.
      w->AddView(view, false);
      // The remaining arguments name the columns; argument positions keep
      // counting from the view name.
      SetColumns(cx, argc - 1, args + 1);
      break;
    }
    case TH_SETSORTBYNUMBER:
      if (argc < 1 || !_IsText(args[0])) _Report(cx, QString::fromLatin1(kArgCount));
      else w->SetValueColumn(cx->ToString(args[0], 10), true);
      break;
    case TH_SETCOLOR: SetColor(cx, argc, args); break;
    case TH_SHOWN: {
      if (argc != 1 || !_IsText(args[0])) {
        _Report(cx, QString::fromLatin1(kArgCount));
        break;
      }
      const QString view = cx->ToString(args[0], 10);
      if (view.isEmpty()) {
        _Report(cx, QString::fromLatin1(kEmpty));
        break;
      }
      // The result is handed back by overwriting args[0], a slot the argc test above has shown to
      // exist.
      args[0] = ES_Boolean(w->IsViewVisible(view));
      break;
    }
    case TH_SETACTIVETASK: SetActiveTask(cx, argc, args); break;
    default: break;
  }
}

void CJavaScriptThreadsClass::NewQueue(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1 || !_IsText(args[0])) {
    _Report(cx, QString::fromLatin1(kArgCount));
    return;
  }
  const QString view = cx->ToString(args[0], 10);
  if (view.isEmpty()) {
    _Report(cx, QString::fromLatin1(kEmpty));
    return;
  }
  CRTOSWindow* w = CRTOSWindow::s_instance;
  w->AddView(view, true);
  w->ShowView(view, true);
}

// The last argument describes the task and the ones before it are the cells. add("main", 2,
// 0x20000100) has argc 3: the handle is args[2], and "main" and 2 go into columns 0 and 1. An
// undefined last argument stores the handle 0xFFFFFFFF, null stores nothing, a number is the
// handle itself and an array holds saved registers.
void CJavaScriptThreadsClass::Add(ESContext* cx, I32 argc, ESValue* args) {
  if (argc < 1) {
    _Report(cx, QString::fromLatin1(kArgCount));
    return;
  }
  CRTOSWindow* w = CRTOSWindow::s_instance;
  // GetRowCount and AddRow take no view, so the selection has to come before both.
  if (CTreeView* first = w->GetFirstView()) w->SelectView(first->objectName());
  // Read before AddRow, the count is the index the new row will get: with 3 rows present, the new
  // one is row 3.
  const int row = w->GetRowCount();
  const ESValue& task = args[argc - 1];
  switch (task.kind) {
    case ESV_UNDEFINED:
      m_taskHandles[row] = 0xFFFFFFFFu;
      w->SetTaskHandle(row, -1);
      break;
    case ESV_NULL: break;
    case ESV_NUMBER: {
      const U32 h = cx->ToUint32(task);
      m_taskHandles[row] = h;
      w->SetTaskHandle(row, (I32)h);
      break;
    }
    case ESV_OBJECT: {
      I32 n = 0;
      U32* values = cx->ToUint32Array(task, &n);  // raises for an object that is not an Array
      QList<U32> regs;
      // The values are copied before the array is freed. An array of length 0 stores an empty
      // list, which SetActiveTask still finds and prefers to a handle.
      for (I32 i = 0; i < n; i++) regs.append(values[i]);
      delete[] values;
      m_taskRegs[row] = regs;
      break;
    }
    default: _Report(cx, _BadType(argc - 1, task)); return;
  }
  // The cells are checked before AddRow, so a wrong type never leaves a half-filled row behind.
  for (int i = 0; i < argc - 1; i++) {
    if (args[i].kind != ESV_NUMBER && !_IsText(args[i])) {
      _Report(cx, _BadType(i, args[i]));
      return;
    }
  }
  w->AddRow();
  for (int j = 0; j < argc - 1; j++) w->SetValue(row, j, cx->ToString(args[j], 10));
}

// Takes a view name first and no task argument, so rows added here get no handle or registers. The
// view must already exist; it is not created on demand.
void CJavaScriptThreadsClass::Add2(ESContext* cx, I32 argc, ESValue* args) {
  if (argc < 1 || !_IsText(args[0])) {
    _Report(cx, QString::fromLatin1(kArgCount));
    return;
  }
  CRTOSWindow* w = CRTOSWindow::s_instance;
  const QString view = cx->ToString(args[0], 10);
  if (!w->GetView(view)) {
    _Report(cx, QStringLiteral("invalid function argument ") + view);
    return;
  }
  w->SelectView(view);
  const int row = w->GetRowCount();
  for (int i = 1; i < argc; i++) {
    if (args[i].kind != ESV_NUMBER && !_IsText(args[i])) {
      _Report(cx, _BadType(i, args[i]));
      return;
    }
  }
  w->AddRow();
  // The view name takes up args[0], so args[1] goes into column 0.
  for (int j = 1; j < argc; j++) w->SetValue(row, j - 1, cx->ToString(args[j], 10));
}

void CJavaScriptThreadsClass::SetColumns(ESContext* cx, I32 argc, ESValue* args) {
  if (argc < 1) {
    _Report(cx, QString::fromLatin1(kArgCount));
    return;
  }
  CRTOSWindow* w = CRTOSWindow::s_instance;
  w->RemoveAllColumns();
  for (int i = 0; i < argc; i++) {
    if (!_IsText(args[i])) {
      _Report(cx, _BadType(i, args[i]));
      return;
    }
  }
  for (int i = 0; i < argc; i++) w->AddColumn(cx->ToString(args[i], 10));
}

// Pattern positions equal argument positions, because an argument that is no valid expression
// still takes its place in the list as an invalid QRegularExpression.
void CJavaScriptThreadsClass::SetColor(ESContext* cx, I32 argc, ESValue* args) {
  if (argc < 2) {
    _Report(cx, QString::fromLatin1(kArgCount));
    return;
  }
  QList<QRegularExpression> patterns;
  for (int i = 0; i < argc; i++) patterns.append(QRegularExpression(cx->ToString(args[i], 10)));
  CRTOSWindow::s_instance->SetStatePatterns(patterns);
}

// Looks up the row that Add recorded. Registers saved with the row win; failing that, the script's
// getregs is asked with the task's handle. A row found in neither map, such as one added with
// null, is reported as an error.
void CJavaScriptThreadsClass::SetActiveTask(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1 || args[0].kind != ESV_NUMBER) {
    _Report(cx, QString::fromLatin1(kArgCount));
    return;
  }
  const int row = cx->ToInt32(args[0]);
  CRTOSWindow* w = CRTOSWindow::s_instance;
  // Emptied first, so that the early returns below leave no registers of the task activated
  // before.
  w->SetActiveTaskRegs({});
  if (m_taskRegs.contains(row)) {
    w->SetActiveTaskRegs(m_taskRegs.value(row));
    return;
  }
  if (m_taskHandles.contains(row)) {
    const U32 h = m_taskHandles.value(row);
    // Both values mean that there is no task to ask about; 0xFFFFFFFF is what Add stores for
    // undefined. The window's list stays empty and no error is raised.
    if (h == 0 || h == 0xFFFFFFFFu) return;
    CJavaScript* p = CJavaScriptManager::Instance()->FindByContext(cx);
    // The type test is what makes the static_cast to CJavaScriptRTOS below valid.
    if (!p || !p->IsValidType() || p->GetType() != PLUGINCMD_SCRIPT_RTOS) return;
    // The call into getregs runs inside this call's evaluation.
    QList<U32> regs;
    // The former value is put back instead of false, so that an outer call that had already
    // allowed nesting keeps its permission.
    const bool nested = p->nestedCallAllowed;
    p->nestedCallAllowed = true;
    const int rc = static_cast<CJavaScriptRTOS*>(p)->GetTaskRegs(h, &regs);
    p->nestedCallAllowed = nested;
    if (rc == 0) w->SetActiveTaskRegs(regs);
    return;
  }
  _Report(cx, QStringLiteral("cannot activate task with undefined handle"));
}
