// scrhost.cpp: the project-script host: load, registration, calls from the
// program, last error, string-argument check, project file handling.
#include "script/scrhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "script/screvents.h"
#include "script/scrservices.h"
#include "script/vxapi.h"
#include "script/vxconst.h"

namespace {

const SCR_SERVICES* _services = nullptr;
const SCR_DEVICE_SERVICES* _device = nullptr;
const SCR_SYSVAR_SERVICES* _sysvars = nullptr;

struct _HOST {
  U8* heap = nullptr;             // the loaded script's heap
  SCR_CONTEXT* ctx = nullptr;     // its interpreter
  QByteArray text;                // UTF-8 bytes of the loaded text, zero-terminated
  U32 textHash = 0;               // qHash of those bytes, 0 when none
  QString projectFilePath;
  QString projectDir;
  QString lastError;
  I32 errorLine = -1;
  I32 errorColumn = -1;
  bool failed = false;
  bool closing = false;
  I32 callLevel = 0;
  I32 callingEventId = -1;
  int registered = 0;             // native functions of the last load
};
_HOST _host;

U32 _Hash(const QByteArray& bytes) { return (U32)qHash(bytes, 0); }

void _OnScriptError(SCR_LEXER* lex) {
  _host.lastError = QString::fromUtf8(lex->message);
  _host.errorLine = lex->line;
  _host.errorColumn = lex->errorColumn;
  _host.failed = true;
}

void _ReleaseHeap() {
  free(_host.heap);
  _host.heap = nullptr;
  _host.ctx = nullptr;
  _host.text.clear();
}

void _SetError(const QString& text) {
  _host.lastError = text;
  _host.errorLine = -1;
  _host.errorColumn = -1;
}

QString _Catalog(int id) { return QString::fromUtf8(MSG_Format(id, nullptr, 0)); }

const char* const _FontNames[] = {"FONT_APP",          "FONT_APP_MONO",     "FONT_ASM_CODE",  "FONT_CONSOLE",
                                  "FONT_EXEC_CNT_ASM", "FONT_EXEC_CNT_SRC", "FONT_ITEM_NAME", "FONT_ITEM_VALUE",
                                  "FONT_LINE_NUMBERS", "FONT_SRC_CODE",     "FONT_TABLE_HEADER"};

void _RegisterConstants(SCR_CONTEXT* ctx) {
  VXAPI::InitConstList();
  for (int i = 0; i < VXAPI::ConstCount(); i++) {
    const VXAPI::CONST_INFO* c = VXAPI::ConstAt(i);
    if (!c->name || !c->name[0]) continue;
    if (SCR_AddConstant(ctx, c->name, c->value) != 0) return;
    for (const VXAPI::CONST_OLD_NAME& o : VXAPI::ConstOldNames) {
      const char* other = !strcmp(o.oldName, c->name) ? o.newName : !strcmp(o.newName, c->name) ? o.oldName : nullptr;
      if (!other) continue;
      if (SCR_AddConstant(ctx, other, c->value) != 0) return;
      break;
    }
  }
  if (_sysvars && _sysvars->name)
    for (int id = 0; id < CMD_NUM_SYSVARS; id++) {
      const char* name = _sysvars->name(id);
      if (name && name[0] && SCR_AddConstant(ctx, name, id) != 0) return;
    }
  if (_services && _services->colorName)
    for (int id = 0; id < 1024; id++) {
      const char* name = _services->colorName(id);
      if (!name) break;
      if (name[0] && SCR_AddConstant(ctx, name, id) != 0) return;
    }
  for (int id = 0; id < (int)(sizeof _FontNames / sizeof _FontNames[0]); id++)
    if (SCR_AddConstant(ctx, _FontNames[id], id) != 0) return;
}

int _RegisterApiFunction(SCR_CONTEXT* ctx, const QString& prototype, SCR_NATIVE_FUNC impl, bool untyped,
                         bool escaped) {
  const QByteArray proto = prototype.toUtf8();
  SCR_LEXER* lex = &ctx->lex;
  bool ok = false;
  if (!lex->error && !lex->abort) {
    const char* pos = lex->pos;
    const char* lineStart = lex->lineStart;
    const I32 line = lex->line;
    lex->pos = proto.constData();
    SCR_IDENT* f = SCR_ParseFunctionHead(ctx);
    if (f && !SCR_SkipBlanks(lex)) {
      if (*lex->pos == ';') {
        ok = true;
        f->native = impl;
        f->untyped = untyped;
        f->escaped = escaped;
      } else {
        SCR_ReportError(lex, "Expected a '%c'", ';');
      }
    }
    lex->pos = pos;
    lex->lineStart = lineStart;
    lex->line = line;
  }
  if (!ok) {
    LOG_GuiError(QStringLiteral("Error registering API function ") + prototype);
    return -1;
  }
  _host.registered++;
  return 0;
}

int _RegisterApiFunctions(SCR_CONTEXT* ctx) {
  for (I32 id = 0; id <= CMD_LAST_ID; id++) {
    const CMD_INFO info = CMD_GetInfo(id);
    if (!info.HasScriptApi || !info.ApiFunc || info.Prototype.isEmpty()) continue;
    SCR_NATIVE_FUNC impl = reinterpret_cast<SCR_NATIVE_FUNC>(reinterpret_cast<void (*)()>(info.ApiFunc));
    if (_RegisterApiFunction(ctx, info.Prototype, impl, info.AcceptAnyArgType, info.EscapedStrings) != 0) return -1;
    for (const QString& alias : CMD_GetAliasPrototypes(id))
      if (_RegisterApiFunction(ctx, alias, impl, info.AcceptAnyArgType, info.EscapedStrings) != 0) return -1;
  }
  return 0;
}

struct _LevelGuard {
  explicit _LevelGuard(I32 callId) {
    _host.callLevel++;
    _host.callingEventId = callId;
  }
  ~_LevelGuard() {
    _host.callingEventId = -1;
    _host.callLevel--;
  }
};

// Runs a script function with the arguments bound to its parameters; the
// reader, the local scope and the top region are as before afterwards.
int _RunFunction(SCR_CONTEXT* ctx, SCR_IDENT* f, const QVariantList* args, I64* result) {
  SCR_LEXER* lex = &ctx->lex;
  SCR_IDENT* const first = ctx->localFirst;
  SCR_IDENT* const last = ctx->localLast;
  const char* const pos = lex->pos;
  const char* const lineStart = lex->lineStart;
  const I32 line = lex->line;
  U8* const top = ctx->top;
  const I32 depth = ctx->callDepth, nesting = ctx->nesting;
  ctx->localFirst = ctx->localLast = nullptr;
  int status = 0;
  I64 r = -1;
  if (args) {
    U64 argSlots[SCR_MAX_PARAMS] = {0};
    for (int i = 0; i < args->size() && i < SCR_MAX_HOST_ARGS; i++) {
      const QVariant& v = args->at(i);
      bool isInt = false;
      const qlonglong n = v.toLongLong(&isInt);
      if (isInt) {
        argSlots[i] = (U64)n;
        continue;
      }
      const QByteArray bytes = v.toString().toUtf8();
      if (bytes.isEmpty()) continue;
      char* copy = (char*)SCR_AllocTop(ctx, (U64)bytes.size() + 1);
      if (!copy) {
        SCR_SetError(lex, "out of memory");
        status = -1;
        break;
      }
      memcpy(copy, bytes.constData(), (size_t)bytes.size() + 1);
      argSlots[i] = (U64)(uintptr_t)copy;
    }
    if (status == 0) status = SCR_BindParams(ctx, f, argSlots);
    if (status == 0) status = SCR_RunBody(ctx, f, &r);
  } else {
    status = SCR_RunBody(ctx, f, &r);
  }
  if (status != 0 && args) lex->error = false;
  ctx->localFirst = first;
  ctx->localLast = last;
  if (last) last->next = nullptr;
  ctx->top = top;
  ctx->callDepth = depth;
  ctx->nesting = nesting;
  lex->pos = pos;
  lex->lineStart = lineStart;
  lex->line = line;
  if (result) *result = r;
  return status;
}

// While a native of the watched call waits and handles events (Util.Sleep,
// job waits, a dialog) no statement runs: a timer looks at the watch then,
// and a stop ends the running command's wait.
QTimer* _watchTimer = nullptr;

void _OnWatchTimer() {
  SCR_CONTEXT* ctx = _host.ctx;
  if (!ctx || ctx->stopRequested || !SCR_PollWatch(ctx)) return;
  const I32 id = VXAPI::RunningCommandId();
  if (id >= 0) CMD_Abort(id);
}

void _StartWatchTimer() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  if (!_watchTimer) {
    _watchTimer = new QTimer(app);
    _watchTimer->setInterval(SCR_WATCH_POLL_MS);
    QObject::connect(_watchTimer, &QTimer::timeout, &_OnWatchTimer);
  }
  _watchTimer->start();
}

void _StopWatchTimer() {
  if (_watchTimer) _watchTimer->stop();
}

}  // namespace

void SCR_SetServices(const SCR_SERVICES* services) { _services = services; }
const SCR_SERVICES* SCR_GetServices() { return _services; }
void SCR_SetDeviceServices(const SCR_DEVICE_SERVICES* services) { _device = services; }
const SCR_DEVICE_SERVICES* SCR_GetDeviceServices() { return _device; }
void SCR_SetSysVarServices(const SCR_SYSVAR_SERVICES* services) { _sysvars = services; }
const SCR_SYSVAR_SERVICES* SCR_GetSysVarServices() { return _sysvars; }

bool SCR_IsFailed() { return _host.failed; }
bool SCR_IsInErrorState() { return _host.failed; }
bool SCR_IsClosing() { return _host.closing; }
void SCR_SetClosing(bool closing) {
  _host.closing = closing;
  if (closing && _host.ctx) _host.ctx->lex.abort = true;
}
I32 SCR_GetCallLevel() { return _host.callLevel; }
I32 SCR_GetCallingEventId() { return _host.callingEventId; }
I32 SCR_GetErrorLine() { return _host.errorLine; }
I32 SCR_GetErrorColumn() { return _host.errorColumn; }
U32 SCR_GetTextHash() { return _host.textHash; }
QByteArray SCR_GetScriptText() { return _host.text; }
SCR_CONTEXT* SCR_GetContext() { return _host.ctx; }
int SCR_GetApiRegistrationCount() { return _host.registered; }
QString SCR_GetProjectFilePath() { return _host.projectFilePath; }
QString SCR_GetProjectDir() { return _host.projectDir; }

void SCR_WaitForAllScriptFunctionsToReturn() {
  const QString number = QString::number((int)SCR_WAIT_RETURN_MS);
  LOG_GuiFileOnly(QStringLiteral("Entering _WaitForAllScriptFunctionsToReturn, Timeout=") + number);
  const U64 start = SCR_NowMs();
  while (_host.callLevel != 0) {
    if (SCR_AppClosing() || SCR_NowMs() - start >= (U64)SCR_WAIT_RETURN_MS) break;
    SCR_WaitForEvents(1);
  }
  LOG_GuiFileOnly(QStringLiteral("Leaving _WaitForAllScriptFunctionsToReturn, Timeout=") + number);
}

int SCR_LoadScript(const QString& text) {
  _host.closing = true;
  if (_host.ctx) _host.ctx->lex.abort = true;
  SCR_WaitForAllScriptFunctionsToReturn();
  if (_host.callLevel != 0) {
    _SetError(QStringLiteral("cannot parse script text: script function still executing"));
    _host.failed = true;
    return -1;
  }
  _ReleaseHeap();
  _host.textHash = 0;
  _SetError(QString());
  _host.callLevel = 0;
  _host.callingEventId = -1;
  _host.failed = false;
  _host.registered = 0;
  if (text.isEmpty()) {
    _host.failed = true;
    _SetError(QStringLiteral("empty file"));
    return -1;
  }
  _host.heap = (U8*)calloc(1, SCR_HEAP_SIZE);
  _host.text = text.toUtf8();
  _host.textHash = _Hash(_host.text);
  _host.ctx = SCR_InitInterpreter(_host.heap, _host.text.constData(), _OnScriptError);
  int status = 0;
  if (!_host.ctx) {
    _SetError(QStringLiteral("could not allocate script heap"));
    status = -1;
  } else {
    _RegisterConstants(_host.ctx);
    if (_RegisterApiFunctions(_host.ctx) != 0 || SCR_ParseScript(_host.ctx) != 0) status = -1;
    if (status != 0 && _host.lastError.isEmpty()) _SetError(QStringLiteral("syntax error"));
  }
  if (status != 0) {
    _ReleaseHeap();
    _host.failed = true;
    return -1;
  }
  _host.closing = false;
  _host.failed = false;
  return 0;
}

int SCR_CallFunction(const QString& name, I32 callId, const QVariantList& args, I64* result) {
  if (result) *result = 0;
  if (!_host.ctx) {
    _SetError(QStringLiteral("script interpreter not allocated"));
    return -1;
  }
  if (_host.closing) {
    _SetError(QStringLiteral("script is closing"));
    return 0;
  }
  if (_host.failed) {
    _SetError(QStringLiteral("syntax error"));
    return -4;
  }
  if (name.isEmpty()) {
    _SetError(QStringLiteral("empty function name"));
    return -2;
  }
  if (_host.callLevel >= SCR_MAX_CALL_LEVEL) {
    _SetError(QStringLiteral("maximum call level reached"));
    return -5;
  }
  if (args.size() > SCR_MAX_HOST_ARGS) {
    _SetError(QStringLiteral("maximum amount of function parameters (%1) exceeded").arg((int)SCR_MAX_HOST_ARGS));
    return -6;
  }
  _LevelGuard level(callId);
  SCR_CONTEXT* ctx = _host.ctx;
  const QByteArray utf8 = name.toUtf8();
  if (ctx->lex.error || ctx->lex.abort) return -1;
  SCR_IDENT* f = SCR_Lookup(ctx, utf8.constData(), utf8.size());
  if (!f || f->kind != SCR_KIND_FUNCTION || SCR_IsNativeFunction(f) || !f->body) return -2;
  // The outermost call is watched: one that runs on for seconds asks the
  // user whether to stop it.
  struct _Watch {
    SCR_CONTEXT* ctx;
    bool on;
    ~_Watch() {
      if (!on) return;
      SCR_UnwatchCall(ctx);
      _StopWatchTimer();
    }
  } watch{ctx, _host.callLevel == 1};
  if (watch.on) {
    SCR_WatchCall(ctx, f->name);
    _StartWatchTimer();
  }
  try {
    I64 r = 0;
    const int status = _RunFunction(ctx, f, args.isEmpty() ? nullptr : &args, &r);
    if (result) *result = r;
    return status;
  } catch (...) {
    if (callId >= 0 && callId < SCR_EVENT_COUNT) {
      _SetError(_Catalog(72) + QLatin1Char(' ') + SCR_GetEventFunctionName(callId));
      _host.failed = true;
    }
    return -1;
  }
}

void SCR_SetLastError(const QString& text) { _SetError(text); }

QString SCR_GetLastError() {
  QString text = _host.lastError.simplified();
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (_host.errorLine >= 0) {
    text += QStringLiteral(" at line ") + QString::number(_host.errorLine);
    if (_host.errorColumn >= 0) text += QStringLiteral(", column ") + QString::number(_host.errorColumn);
  }
  return text;
}

bool SCR_CheckStringArg(U64 address, const char* tag, bool report) {
  const U8* heap = _host.heap;
  if (heap && address >= (U64)(uintptr_t)heap && address < (U64)(uintptr_t)heap + SCR_HEAP_SIZE) {
    // the text must end inside the heap: the top region holds binary data
    const U8* p = (const U8*)(uintptr_t)address;
    if (memchr(p, 0, (size_t)(heap + SCR_HEAP_SIZE - p))) return true;
  }
  if (report) {
    QString name = QString::fromLatin1(tag ? tag : "");
    name.remove(QStringLiteral("VXAPI::")).remove(QStringLiteral("Gen"));
    QString text = _Catalog(71);
    if (!name.isEmpty()) text.remove(QLatin1Char('.'));
    if (!name.isEmpty()) text += QStringLiteral(" in command ") + STR_QuoteString(name);
    text += QStringLiteral(": ") + STR_FormatHexGrouped(address, 0, true, false, false) + QLatin1Char(' ') +
            STR_Parenthesize(QString::number(address));
    LOG_GuiError(text);
  }
  return false;
}

void SCR_SetProjectFilePath(const QString& path) {
  _host.projectFilePath = path;
  _host.projectDir = path.isEmpty() ? QString() : QFileInfo(path).dir().path();
  if (!_host.projectDir.isEmpty() && QDir(_host.projectDir).exists())
    QDir::setCurrent(_host.projectDir);
  else if (!APP_StartupDir.isEmpty())
    QDir::setCurrent(APP_StartupDir);
}

int SCR_LoadScriptFile(const QString& path) {
  if (!VxFile::FileExists(path)) {
    _host.failed = true;
    _SetError(_Catalog(42));
    return -1;
  }
  return SCR_LoadScript(VxFile::ReadText(path));
}

namespace {
int _RequireOnProjectLoad() {
  if (SCR_HasEventFunction(SCR_EVENT_ON_PROJECT_LOAD)) return 0;
  _SetError(_Catalog(70) + QStringLiteral(": ") + SCR_GetEventFunctionName(SCR_EVENT_ON_PROJECT_LOAD));
  _host.failed = true;
  return -1;
}
}  // namespace

int SCR_OpenProjectScript(const QString& path) {
  if (_host.callLevel != 0) {
    LOG_GuiWarning(_Catalog(171));
    return -1;
  }
  _host.closing = false;
  SCR_SetProjectFilePath(path);
  const int rc = SCR_LoadScriptFile(path);
  if (rc < 0) return rc;
  return _RequireOnProjectLoad();
}

bool SCR_IsProjectFileChanged() {
  const QString& path = _host.projectFilePath;
  if (path.isEmpty()) return false;
  if (!VxFile::IsVirtualFile(path) && !QFileInfo(path).isFile()) return false;
  return _Hash(VxFile::ReadText(path).toUtf8()) != _host.textHash;
}

bool SCR_ReloadIfChanged() {
  if (!SCR_IsProjectFileChanged()) return false;
  if (_host.callLevel != 0) {
    LOG_GuiWarning(_Catalog(171));
    return true;
  }
  _host.closing = false;
  const QString path = _host.projectFilePath;
  SCR_SetProjectFilePath(path);
  if (SCR_LoadScript(VxFile::ReadText(path)) == 0) _RequireOnProjectLoad();
  return true;
}

int SCR_SaveProjectText(const QString& path, const QString& text) {
  // A project made before it had a file gets the file's name in its banner.
  const QString body = SCR_NameFileInBanner(text.isEmpty() ? QString::fromUtf8(_host.text) : text, path);
  const I32 rc = VxFile::WriteText(path, body, nullptr, true);
  if (rc == 0) _host.textHash = _Hash(body.toUtf8());
  return rc;
}

void SCR_OnLogError(const QString& text) {
  if (!SCR_HasEventFunction(SCR_EVENT_ON_ERROR)) return;
  const QString name = SCR_GetEventFunctionName(SCR_EVENT_ON_ERROR);
  SCR_CallFunction(name, (I32)UTIL_HashString(name), QVariantList{text});
  if (_host.failed && _services && _services->reportScriptError) _services->reportScriptError();
}

void SCR_Release() {
  _ReleaseHeap();
  _host = _HOST();
}

// ---- clock and polling shared by the host and the API frame ------------------------

U64 SCR_NowMs() {
  if (_services && _services->nowMs) return _services->nowMs();
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return (U64)clock.elapsed();
}

bool SCR_AskStopScript(const QString& function, U32 seconds) {
  return SCR_AskStopCode(QStringLiteral("The script function ") + function, seconds);
}

bool SCR_AskStopCode(const QString& what, U32 seconds) {
  return _services && _services->askStopScript && _services->askStopScript(what, seconds);
}

bool SCR_StopRequested() { return _host.ctx && _host.ctx->stopRequested; }

bool SCR_AppClosing() { return _services && _services->appClosing && _services->appClosing(); }

void SCR_WaitForEvents(int ms) {
  if (_services && _services->waitForEvents) {
    _services->waitForEvents(ms);
    return;
  }
  // Handle what is pending; when nothing came, sleep on the event queue for
  // up to ms (a timer wakes it), so that a poll never spins a core.
  if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    QThread::msleep((unsigned long)ms);
    return;
  }
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(ms);
  loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}
