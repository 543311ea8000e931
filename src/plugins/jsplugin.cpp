// jsplugin.cpp: the script plug-in base, its context with the call limits,
// and the RTOS, disassembly and SmartView kinds.
#include "plugins/jsplugin.h"

#include <chrono>
#include <QCoreApplication>
#include <QThread>

#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/files/vxfile.h"
#include "plugins/jsdasm.h"
#include "plugins/jsdebug.h"
#include "plugins/jsmanager.h"
#include "plugins/jsthreads.h"
#include "script/scrinterp.h"
#include "script/scrservices.h"

namespace {

// Call limits are measured on the monotonic clock: a change of the wall
// clock neither stops a call nor lets one run on.
I64 _NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CJavaScriptManager* _Manager() { return CJavaScriptManager::Instance(); }

// Marks a plug-in busy for the length of one call.
struct _BusyScope {
  // A counter rather than a flag, because a permitted nested call takes it from 1 to 2, and its
  // end must leave the outer call still marked busy.
  std::atomic<int>& busy;
  explicit _BusyScope(std::atomic<int>& b) : busy(b) { ++busy; }
  ~_BusyScope() { --busy; }
};

}  // namespace

// The function-local static is built at first use, so no start-up order matters. It has to be
// recursive: CallFunction holds it while Evaluate locks it again on the same thread.
CRecursiveMutex& JS_EngineLock() {
  static CRecursiveMutex lock;
  return lock;
}

// ---- the context ----------------------------------------------------------------------------

I64 CAbortableJSContext::s_heapCeiling = I64(256) << 20;

// A nested start restarts m_callStart, so the execution time limit is measured from the latest
// start. The values set under depth 0 belong to the outermost call: the stop question and the
// seconds it shows count from there, however many calls nest inside.
void CAbortableJSContext::StartCall() {
  m_callStart = _NowMs();
  m_stopReason = 0;
  if (m_callDepth++ == 0) {
    m_tableMark = ES_TableBytes();
    m_outerStart = m_callStart;
    m_askAt = m_callStart + SCR_ASK_STOP_MS;
  }
}

// Only the end of the outermost call folds in the table growth, since nested growth already lies
// between the same two readings: a mark of 1000 and a count of 5000 at the end add 4000.
// m_stopReason is left standing, so a stop inside a nested call also stops the outer code at its
// next check.
void CAbortableJSContext::EndCall() {
  if (m_callDepth > 0 && --m_callDepth == 0) {
    m_tableBytes += ES_TableBytes() - m_tableMark;
    m_askAt = 0;
  }
}

// While a call runs, its growth so far is added to what earlier calls left: 400 bytes folded in, a
// mark of 1000 and a count of 1600 now give 1000. Between calls the thread's count says nothing
// about this context, so only the folded sum is used.
I64 CAbortableJSContext::HeapBytes() const {
  // Every cell with a few property records; texts counted as they are made;
  // the element vectors and larger record tables as they grow.
  const I64 tables = m_tableBytes + (m_callDepth > 0 ? ES_TableBytes() - m_tableMark : 0);
  return objectCells * I64(sizeof(ESObject) + 4 * sizeof(ESProperty)) + stringBytesSinceSweep + tables;
}

bool CAbortableJSContext::ContinueExecution() {
  // A stop is final for the call: once a reason is set, each later check fails too, so script code
  // cannot carry on after one refused step.
  if (m_stopReason) return false;
  if (HeapBytes() > s_heapCeiling) {
    m_stopReason = 2;
    return false;
  }
  const I64 now = _NowMs();
  // The limit is unsigned milliseconds; 0 is no limit.
  const U64 limit = (U64)(U32)APPVAR_Get(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT);
  // Only time beyond the limit stops the call: with a limit of 500, 500 ms goes on and 501 ms
  // stops. The unsigned widening above turns a stored -1 into 4294967295 ms, about 49 days,
  // instead of a negative limit that would stop at once.
  if (limit != 0 && (U64)(now - m_callStart) > limit) {
    m_stopReason = 1;
    return false;
  }
  // A call that runs on is bounded as project script functions are: the
  // user is asked whether to stop it (as often as it runs that long again).
  // Off the GUI thread nobody can be asked, so the call stops there.
  if (m_askAt == 0 || now < m_askAt || m_asking) return true;
  QCoreApplication* app = QCoreApplication::instance();
  bool stop = true;
  if (app && QThread::currentThread() == app->thread()) {
    // Code of this context that runs while the question is open comes back through this function;
    // the flag keeps it from opening a second question on top of the first.
    m_asking = true;
    stop = SCR_AskStopCode(m_callWhat, (U32)((now - m_outerStart) / 1000));
    m_asking = false;
  }
  if (stop) {
    m_stopReason = 3;
    return false;
  }
  // The clock is read afresh because the question may have stood open for long. Counting from the
  // older reading could bring up the next question immediately after the answer.
  m_askAt = _NowMs() + SCR_ASK_STOP_MS;
  return true;
}

namespace {
// One call of a context, from its start to its end on every path.
struct _CallScope {
  // EndCall runs in the destructor, so early returns and exceptions still bring the call depth
  // back down. The context must outlive the scope.
  explicit _CallScope(CAbortableJSContext* context) : cx(context) { cx->StartCall(); }
  ~_CallScope() { cx->EndCall(); }
  CAbortableJSContext* cx;
};
}  // namespace

// ---- script API classes ---------------------------------------------------------------------

CJavaScriptClass::CJavaScriptClass(const char* className, int pluginType)
    : ESClass(nullptr), m_className(className), m_pluginType(pluginType) {
  // The base class is constructed before m_className exists, so it starts with a null name and
  // gets the pointer here. It points into m_className's buffer, which therefore must not change
  // while the class is in use.
  name = m_className.constData();
}

CJavaScriptClass::~CJavaScriptClass() { m_pluginType = -1; }

// The engine holds texts as two kinds, plain strings and atoms; both read as STRING, so a script
// author sees no difference between them.
QString CJavaScriptClass::TypeName(const ESValue& v) {
  switch (v.kind) {
    case ESV_NULL: return QStringLiteral("NULL");
    case ESV_BOOLEAN: return QStringLiteral("BOOL");
    case ESV_NUMBER: return QStringLiteral("NUMBER");
    case ESV_STRING:
    case ESV_ATOM: return QStringLiteral("STRING");
    case ESV_OBJECT: return QStringLiteral("OBJECT");
    default: return QStringLiteral("UNDEF");
  }
}

// ---- the plug-in base -----------------------------------------------------------------------

CJavaScript::CJavaScript(int type, const QString& path) : m_type(type), m_path(path) {}

// The call is qualified because the derived part is already gone by now. After an earlier Unload
// it finds null and empty members and has nothing more to free.
CJavaScript::~CJavaScript() { CJavaScript::Unload(); }

int CJavaScript::Load() { return Open() == 1 ? 1 : 0; }

// Unload sets the type to -1, so an unloaded plug-in fails this test and those of the derived
// kinds.
bool CJavaScript::IsValidType() const { return m_type >= 0 && m_type <= 2; }

int CJavaScript::Refresh() { return 0; }

// Gives 1 when the script is ready and another value otherwise. A failure after the context is
// made leaves the context and classes in place until Unload or the destructor frees them. The path
// lookup must not find this plug-in itself, so it may enter the manager's table only after Open
// has run.
int CJavaScript::Open() {
  if (_Manager()->GetPlugin(m_path)) return 0;
  {
    QMutexLocker lock(&JS_EngineLock());
    m_context = new CAbortableJSContext;
    if (!ES_CreateContext(m_context)) {
      // The pointer is reset because the other methods take a non-null m_context as a usable one.
      delete m_context;
      m_context = nullptr;
      _Manager()->ReportError(m_path, QStringLiteral("failed to create script context"));
      return 0;
    }
  }
  // The API classes go in before the script text runs, so that its top-level code can already use
  // their objects.
  const int rc = InstallClasses();
  if (rc != 1) return rc;
  const QString text = VxFile::ReadText(m_path);
  if (text.isEmpty()) {
    _Manager()->ReportError(m_path, QStringLiteral("failed to read script file contents or script file is empty"));
    return 0;
  }
  if (Evaluate(text + QLatin1Char('\n')) < 0) return 0;
  // The order matters: the UpdateName overrides go through CallFunction, which turns away an id
  // that DetectFunctions has not put in m_functions.
  DetectFunctions();
  UpdateName();
  return 1;
}

// The caller owns the new object. The index is also its key in m_classes and m_classObjects, so a
// new class needs a new index here and a higher loop bound in InstallClasses.
CJavaScriptClass* CJavaScript::CreateClass(int index) {
  switch (index) {
    case 0: return new CJavaScriptThreadsClass(m_type);
    case 1: return new CJavaScriptDebugClass(m_type);
    case 2: return new CJavaScriptTargetInterfaceClass(m_type);
    case 3: return m_type == PLUGINCMD_SCRIPT_DASM ? new CJavaScriptDasmClass(m_type) : nullptr;
    default: return nullptr;
  }
}

int CJavaScript::InstallClasses() {
  if (!m_context) {
    _Manager()->ReportError(m_path, QStringLiteral("script not loaded"));
    return 0;
  }
  QMutexLocker lock(&JS_EngineLock());
  for (int index = 0; index <= 3; index++) {
    CJavaScriptClass* cls = CreateClass(index);
    if (!cls) continue;  // no class of that index in this plug-in
    // Recorded before Install runs, so that Unload still deletes the class when Install throws.
    m_classes.insert(index, cls);
    try {
      if (ESObject* o = cls->Install(m_context)) m_classObjects.insert(index, o);
    } catch (...) {
      _Manager()->ReportError(m_path, QStringLiteral("failed to install script class"));
      return 0;
    }
  }
  return 1;
}

int CJavaScript::Unload() {
  // Taken for the whole teardown, so a call running on another thread under this lock finishes
  // before its context is deleted.
  QMutexLocker lock(&JS_EngineLock());
  // The context goes before the classes its objects point at.
  delete m_context;
  m_context = nullptr;
  qDeleteAll(m_classes);
  m_classes.clear();
  m_classObjects.clear();
  m_name.clear();
  // Path and type are wiped as well, so a caller that needs either of them must copy it before
  // unloading.
  m_path.clear();
  m_functions.clear();
  m_type = -1;
  return 0;
}

// Finds the entry points by evaluating each bare name as an expression. A name the script does not
// define throws a reference error, which here just means absent and is not reported; a name whose
// value is undefined counts as absent too.
int CJavaScript::DetectFunctions() {
  int low = -1, high = -1;
  GetFuncIdRange(&low, &high);
  if (!m_context || low == -1 || high == -1) return 0;
  QMutexLocker lock(&JS_EngineLock());
  // Both bounds are exclusive: the RTOS range 0 and 9 probes ids 1 to 8. The base class range of
  // -1 and -1 has already returned above.
  for (int id = low + 1; id < high; id++) {
    const QString name = GetFuncName(id);
    if (name.isEmpty()) continue;
    // Each probe is a call of its own, so the time limit starts anew for every name.
    _CallScope call(m_context);
    const ESCompletion c = m_context->Evaluate(QString(), name + QLatin1Char('\n'));
    if (c.type != ES_COMPLETION_THROW && c.value.kind != ESV_UNDEFINED) m_functions.append(id);
  }
  return 1;
}

void CJavaScript::UpdateName() { m_name = m_path; }

void CJavaScript::GetFuncIdRange(int* low, int* high) const { *low = -1, *high = -1; }

int CJavaScript::GetInitFuncId() const { return -1; }

// The names are script expressions, not just identifiers: the dotted Threads.setActiveTask works
// both as a probe and in front of an argument list. The three kinds share the name init, so only
// the id tells them apart.
QString CJavaScript::GetFuncName(int id) {
  switch (id) {
    case JSF_RTOS_INIT: return QStringLiteral("init");
    case JSF_RTOS_UPDATE: return QStringLiteral("update");
    case JSF_RTOS_GETREGS: return QStringLiteral("getregs");
    case JSF_RTOS_GETTLS: return QStringLiteral("gettls");
    case JSF_RTOS_GETNAME: return QStringLiteral("getname");
    case JSF_RTOS_GETOSNAME: return QStringLiteral("getOSName");
    case JSF_RTOS_GETCONTEXTSWITCHADDRS: return QStringLiteral("getContextSwitchAddrs");
    case JSF_RTOS_SETACTIVETASK: return QStringLiteral("Threads.setActiveTask");
    case JSF_DASM_INIT: return QStringLiteral("init");
    case JSF_DASM_PRINTINSTASM: return QStringLiteral("printInstAsm");
    case JSF_DASM_GETINSTINFO: return QStringLiteral("getInstInfo");
    case JSF_SV_INIT: return QStringLiteral("init");
    case JSF_SV_GETNAME: return QStringLiteral("getName");
    case JSF_SV_GETPAGES: return QStringLiteral("getPages");
    case JSF_SV_GETCOLHEADERS: return QStringLiteral("getColHeaders");
    case JSF_SV_GETFIRSTROW: return QStringLiteral("getFirstRow");
    case JSF_SV_GETNEXTROW: return QStringLiteral("getNextRow");
    case JSF_SV_ONTARGETCHANGED: return QStringLiteral("onTargetChanged");
    default: return QString();
  }
}

// Arguments are pasted in as script source: JSF_RTOS_GETREGS with the argument 5 becomes
// getregs(5) and a newline. Text must therefore be made a literal first, as
// CJavaScriptSmartView::StringLiteral does.
QString CJavaScript::BuildCallText(int id, const QStringList& args) const {
  return GetFuncName(id) + QLatin1Char('(') + args.join(QLatin1Char(',')) + QStringLiteral(")\n");
}

void CJavaScript::ReportException(const ESValue& thrown) {
  QString text;
  I32 line = 0;
  try {
    ESValue v = thrown;
    bool isError = false;
    if (v.kind == ESV_OBJECT) {
      const ESContext* cx = m_context;
      const ESClass* errors[] = {cx->errorClass, cx->evalErrorClass, cx->referenceErrorClass, cx->rangeErrorClass,
                                 cx->syntaxErrorClass, cx->typeErrorClass};
      for (const ESObject* o = v.object; o && !isError; o = o->prototype)
        for (const ESClass* e : errors)
          if (e && o->esClass == e) isError = true;
    }
    if (isError) {
      ESAtom* message = m_context->Intern(QStringLiteral("message"));
      text = m_context->ToString(v.object->esClass->Get(m_context, v.object, message), 10);
      // The line the engine recorded in its own errors names the place.
      const ESValue l = v.object->esClass->Get(m_context, v.object, m_context->Intern(QStringLiteral("lineNumber")));
      if (l.kind == ESV_NUMBER) line = (I32)l.number;
    } else {
      text = m_context->ToString(v, 10);
    }
  } catch (...) {
    text = QStringLiteral("exception");
  }
  // ReportError has no parameter for the line, so it is lent to the context for the length of the
  // report and then put back, since an outer call may still be running there.
  const I32 saved = m_context->line;
  m_context->line = line;
  _Manager()->ReportError(m_path, text);
  m_context->line = saved;
}

// Returns 0 or -1. A missing context or a disabled plug-in fails silently; every later failure has
// been reported by the time -1 comes back. A thrown exception still fills out, while an engine
// failure leaves it untouched.
int CJavaScript::Evaluate(const QString& text, ESCompletion* out) {
  if (!m_context || m_disabled) return -1;
  QMutexLocker lock(&JS_EngineLock());
  // Set for the outermost call only, so a stop question raised inside a nested call names the
  // function the user has been waiting for.
  if (!m_context->InCall()) {
    const QString file = VxFile::GetFileName(m_path);
    m_context->m_callWhat = m_callingId ? QStringLiteral("The function %1() of the script plug-in %2")
                                              .arg(GetFuncName(m_callingId), file)
                                        : QStringLiteral("The script plug-in %1").arg(file);
  }
  _CallScope call(m_context);
  ESCompletion c;
  try {
    c = m_context->Evaluate(m_path, text);
  } catch (const ESFatalError& e) {
    _Manager()->ReportError(m_path, e.message);
    return -1;
  } catch (...) {
    _Manager()->ReportError(m_path, QStringLiteral("internal script engine error"));
    return -1;
  }
  if (out) *out = c;
  if (c.type == ES_COMPLETION_THROW) {
    ReportException(c.value);
    return -1;
  }
  // A stopped call is a failed call: what the interrupted code left is no
  // result.
  if (m_context->m_stopReason == 1) {
    _Manager()->ReportError(m_path, QStringLiteral("execution time limit exceeded"));
    Disable();
    return -1;
  }
  if (m_context->m_stopReason == 3) {
    _Manager()->ReportError(m_path, m_context->m_callWhat +
                                        QStringLiteral(" was stopped after %1 seconds without returning")
                                            .arg((_NowMs() - m_context->m_outerStart) / 1000));
    Disable();
    return -1;
  }
  if (m_context->m_stopReason == 2) {
    _Manager()->ReportError(m_path, QStringLiteral("script memory limit exceeded in plugin ") + m_name +
                                        QStringLiteral("; use Reload Plugin to start it afresh"));
    Disable();
    return -1;
  }
  return 0;
}

// A plug-in whose call had to be stopped would be stopped again on the next
// call (the instruction cache asks a disassembly plug-in once per
// instruction): it stays out of the way for the rest of the session.
void CJavaScript::Disable() {
  // Keeps the message to one per plug-in. After this Evaluate returns -1 before it reaches the
  // engine.
  if (m_disabled) return;
  m_disabled = true;
  QString fallback;
  switch (m_type) {
    case PLUGINCMD_SCRIPT_DASM: fallback = QStringLiteral("the built-in disassembler is used"); break;
    case PLUGINCMD_SCRIPT_RTOS: fallback = QStringLiteral("no task list is read"); break;
    case PLUGINCMD_SCRIPT_SMARTVIEW: fallback = QStringLiteral("its SmartView pages are not updated"); break;
    default: break;
  }
  LOG_GuiError(QStringLiteral("The script plug-in %1 is disabled for this session after a stopped call%2; "
                              "Reload Plugin enables it again")
                   .arg(VxFile::GetFileName(m_path), fallback.isEmpty() ? QString() : QStringLiteral(": ") + fallback));
}

// Returns -2 for an id outside this kind's range and -1 for a refused or failed call. It does not
// look in m_functions, so calling an entry point the script lacks ends as a reported script
// exception. The base class range turns every id away.
int CJavaScript::CallFunctionWithArgs(int id, const QStringList& args, ESCompletion* out) {
  int low = -1, high = -1;
  GetFuncIdRange(&low, &high);
  if (id <= low || id >= high) return -2;
  if (IsBusy() && !nestedCallAllowed) {
    LOG_GuiFileOnly(QStringLiteral("script plug-in call refused while another call runs: ") + m_path);
    return -1;
  }
  _BusyScope busy(m_busy);
  // Saved and restored because a permitted nested call sets its own id while the outer one is
  // still under way.
  const int outer = m_callingId;
  m_callingId = id;
  const int rc = Evaluate(BuildCallText(id, args), out);
  m_callingId = outer;
  return rc;
}

// Strings and numbers convert directly, arrays become a list, and other objects are an error.
// Undefined, null and booleans succeed without touching result, which is why CallFunction empties
// it beforehand.
bool CJavaScript::ConvertResult(const ESValue& v, QVariant* result) {
  try {
    switch (v.kind) {
      case ESV_ATOM:
      case ESV_STRING: *result = ES_Text(v); return true;
      case ESV_NUMBER: *result = v.number; return true;
      case ESV_OBJECT: {
        if (v.object->esClass != m_context->arrayClass) {
          _Manager()->ReportError(m_path, QStringLiteral("function return value must be an array"));
          return false;
        }
        // The first element decides for the whole array: one that starts with a string becomes a
        // QStringList, any other goes through the unsigned 32-bit conversion and becomes a
        // QVariantList.
        const ESValue first = m_context->GetIndexedProperty(v.object, 0);
        if (ES_IsString(first)) {
          *result = m_context->ToStringList(v);
        } else {
          I32 n = 0;
          U32* values = m_context->ToUint32Array(v, &n);
          QVariantList list;
          for (I32 i = 0; i < n; i++) list.append(values[i]);
          delete[] values;
          *result = list;
        }
        return true;
      }
      default: return true;
    }
  } catch (const ESException& e) {
    ReportException(e.value);
  } catch (const ESFatalError& e) {
    _Manager()->ReportError(m_path, e.message);
  }
  *result = QVariant();
  return false;
}

// Returns 0, -1 for a failed call, or -2 when the script does not define the function, which is
// not reported. The lock comes before the busy test, so another thread waits for its turn, and the
// refusal meets a second call made on the same thread.
int CJavaScript::CallFunction(int id, const QStringList& args, QVariant* result) {
  if (!m_functions.contains(id)) return -2;
  if (result) *result = QVariant();
  QMutexLocker lock(&JS_EngineLock());
  ESCompletion c;
  const int rc = CallFunctionWithArgs(id, args, &c);
  if (rc < 0) return rc;
  if (c.type == ES_COMPLETION_THROW) return -1;
  if (result && !ConvertResult(c.value, result)) return -1;
  return 0;
}

// A script without an init function gives -1, the same as one whose init failed.
int CJavaScript::CallInitFunction() {
  const int id = GetInitFuncId();
  if (id < 0 || !m_functions.contains(id)) return -1;
  return CallFunction(id, {}) == 0 ? 0 : -1;
}

// ---- RTOS awareness -------------------------------------------------------------------------

int CJavaScriptRTOS::Open() {
  // At most one RTOS plug-in can be loaded; a second is turned away before any context is made for
  // it.
  if (!_Manager()->GetPlugins(PLUGINCMD_SCRIPT_RTOS).isEmpty()) return 0;
  return CJavaScript::Open();
}

// A failure here does not fail Open: the plug-in stays usable and goes by its path.
void CJavaScriptRTOS::UpdateName() {
  QVariant v;
  if (CallFunction(JSF_RTOS_GETOSNAME, {}, &v) == 0) {
    m_name = v.toString();
  } else {
    m_name = m_path;
    _Manager()->ReportError(m_path, QStringLiteral("failed to execute function ") + GetFuncName(JSF_RTOS_GETOSNAME));
  }
}

// The handle reaches getregs as a decimal number. regs is emptied first and filled only after the
// whole array has converted, so -1 always comes with an empty list.
int CJavaScriptRTOS::GetTaskRegs(U32 handle, QList<U32>* regs) {
  regs->clear();
  QMutexLocker lock(&JS_EngineLock());
  ESCompletion c;
  if (CallFunctionWithArgs(JSF_RTOS_GETREGS, {QString::number(handle)}, &c) < 0 || c.type == ES_COMPLETION_THROW) return -1;
  if (c.value.kind != ESV_OBJECT) {
    _Manager()->ReportScriptError(m_context, QStringLiteral("function return value must be a register list"));
    return -1;
  }
  try {
    I32 n = 0;
    U32* values = m_context->ToUint32Array(c.value, &n);
    for (I32 i = 0; i < n; i++) regs->append(values[i]);
    delete[] values;
  } catch (const ESException& e) {
    ReportException(e.value);
    return -1;
  } catch (const ESFatalError& e) {
    _Manager()->ReportError(m_path, e.message);
    return -1;
  }
  // An empty list hands over nothing: no task context can be built from it.
  return regs->isEmpty() ? -1 : 0;
}

int CJavaScriptRTOS::GetContextSwitchAddrs(QList<U64>* addrs) {
  addrs->clear();
  QVariant v;
  if (CallFunction(JSF_RTOS_GETCONTEXTSWITCHADDRS, {}, &v) < 0) return -1;
  for (const QVariant& e : v.toList()) {
    // Elements are texts when the script's array starts with a string. Such addresses are read as
    // decimal and can use all 64 bits, whereas numeric elements have already been cut to 32 bits
    // by ConvertResult.
    if (e.typeId() == QMetaType::QString) addrs->append(e.toString().toULongLong());
    else addrs->append(e.toULongLong());
  }
  return 0;
}

// ---- SmartView ------------------------------------------------------------------------------

int CJavaScriptSmartView::Load() {
  // The page list is read as part of loading, so a script whose getPages fails does not load even
  // though its text ran.
  if (Open() != 1) return 0;
  return ReadPages() < 0 ? 0 : 1;
}

int CJavaScriptSmartView::Open() {
  const int rc = CJavaScript::Open();
  if (rc != 1) return rc;
  bool missing = false;
  // The loop goes on after a miss so that one load attempt names all the absent functions. Every
  // id of the kind is mandatory, onTargetChanged included.
  for (int id = JSF_SV_INIT; id <= JSF_SV_ONTARGETCHANGED; id++) {
    if (m_functions.contains(id)) continue;
    _Manager()->ReportError(m_path, QStringLiteral("mandatory function ") + GetFuncName(id) + QStringLiteral(" not found"));
    missing = true;
  }
  return missing ? 0 : 1;
}

void CJavaScriptSmartView::UpdateName() {
  QVariant v;
  if (CallFunction(JSF_SV_GETNAME, {}, &v) == 0) {
    // A name given as a number is written with the engine's own number formatting, as the script
    // would print it.
    m_name = v.typeId() == QMetaType::Double ? ES_NumberToString(v.toDouble()) : v.toString();
  } else {
    m_name = m_path;
    _Manager()->ReportError(m_path, QStringLiteral("failed to execute function ") + GetFuncName(JSF_SV_GETNAME));
  }
}

int CJavaScriptSmartView::Refresh() {
  // Cleared first, so a failed read leaves no pages rather than outdated ones.
  m_pages.clear();
  return ReadPages();
}

int CJavaScriptSmartView::ReadPages() {
  QStringList pages;
  if (GetPages(&pages) < 0) return -1;
  m_pages = pages;
  return 0;
}

// Brings the possible result shapes down to one list of texts: an array of strings as it is, a
// single string as one entry, and numbers written in decimal, so [1, 2] gives "1" and "2". Any
// other result, such as undefined, is a success with an empty list, so callers must check for
// emptiness apart from the return value.
int CJavaScriptSmartView::CallForList(int id, const QStringList& args, QStringList* out) {
  if (!out) return -1;
  out->clear();
  QVariant v;
  if (CallFunction(id, args, &v) < 0) return -1;
  if (v.typeId() == QMetaType::QStringList) *out = v.toStringList();
  else if (v.typeId() == QMetaType::QString) *out << v.toString();
  else if (v.typeId() == QMetaType::QVariantList)
    for (const QVariant& e : v.toList()) *out << QString::number(e.toUInt());
  return 0;
}

int CJavaScriptSmartView::GetPages(QStringList* out) { return CallForList(JSF_SV_GETPAGES, {}, out); }

int CJavaScriptSmartView::GetColHeaders(const QString& page, QStringList* out) {
  return CallForList(JSF_SV_GETCOLHEADERS, {StringLiteral(page)}, out);
}

int CJavaScriptSmartView::GetFirstRow(const QString& page, QStringList* out) {
  return CallForList(JSF_SV_GETFIRSTROW, {StringLiteral(page)}, out);
}

int CJavaScriptSmartView::GetNextRow(const QString& page, QStringList* out) {
  return CallForList(JSF_SV_GETNEXTROW, {StringLiteral(page)}, out);
}

QString CJavaScriptSmartView::StringLiteral(const QString& text) {
  QString out;
  // Room for the text and its two quotes; escapes make the string grow beyond that.
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : text) {
    const ushort u = c.unicode();
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
      out += QLatin1Char('\\');
      out += c;
    } else if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029) {
      out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}
