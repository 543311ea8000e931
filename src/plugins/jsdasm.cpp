// jsdasm.cpp: the disassembly class and its override patterns.
#include "plugins/jsdasm.h"

#include <QCoreApplication>
#include <QThread>
#include <cstring>

#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"

#include "plugins/jsmanager.h"

ESObject* CJavaScriptDasmClass::Install(ESContext* cx) {
  ESObject* o = cx->NewArray(0, nullptr);
  cx->globalClass->Put(cx, cx->global, cx->Intern(QStringLiteral("aInst")), ES_Object(o));
  return o;
}

U32 CJavaScriptDasmClass::ReadByteArray(ESContext* cx, const ESValue& array, U8* destination) {
  ESObject* o = array.object;
  U32 n = cx->ToUint32(o->esClass->Get(cx, o, cx->Intern(QStringLiteral("length"))));
  if (n > 128) n = 128;
  for (U32 i = 0; i < n; i++) {
    ESValue e = cx->GetIndexedProperty(o, i);
    if (e.kind != ESV_NUMBER) cx->ToNumber(&e);
    destination[i] = (U8)cx->ToUint32(e);
  }
  return n;
}

int CJavaScriptDasmClass::AddOverride(CJavaScript* plugin, I32 argc, ESValue* args) {
  if (!plugin || !plugin->GetContext()) return -1;
  ESContext* cx = plugin->GetContext();
  auto* self = dynamic_cast<CJavaScriptDasmClass*>(plugin->GetClass(3));
  if (!self) return -1;
  CJavaScriptManager* manager = CJavaScriptManager::Instance();
  if (argc != 2) {
    manager->ReportScriptError(cx, QStringLiteral("invalid number of function arguments"));
    return -1;
  }
  for (int i = 0; i < 2; i++) {
    if (args[i].kind != ESV_OBJECT || args[i].object->esClass != cx->arrayClass) {
      manager->ReportScriptError(cx, QStringLiteral("function argument %1 has invalid type").arg(i + 2));
      return -1;
    }
  }
  auto entry = std::make_unique<OVERRIDE_ENTRY>();
  const U32 values = ReadByteArray(cx, args[0], entry->value);
  const U32 masks = ReadByteArray(cx, args[1], entry->mask);
  if (values != masks || values == 0) {
    manager->ReportScriptError(cx, QStringLiteral("function argument 2 must have same length as function argument 3"));
    return -1;
  }
  entry->length = values;
  OVERRIDE_TABLE& t = self->m_overrides;
  if (t.entries.size() == t.capacity) t.capacity *= 2;
  t.longest = qMax(t.longest, entry->length);
  t.entries.push_back(std::move(entry));
  return 0;
}

bool CJavaScriptDasmClass::MatchOverride(const QByteArray& bytes) const {
  if (m_overrides.longest == 0 || bytes.isEmpty()) return false;
  for (const auto& e : m_overrides.entries) {
    if ((qsizetype)e->length != bytes.size()) continue;
    bool match = true;
    for (U32 j = 0; j < e->length && match; j++)
      match = ((U8)bytes[(qsizetype)j] & e->mask[j]) == (e->value[j] & e->mask[j]);
    if (match) return true;
  }
  return false;
}

// ---- the disassembly plug-in ----------------------------------------------------------------

namespace {

bool _OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// How long a request of another thread waits for a plug-in call of the GUI
// thread to end before it answers that no plug-in handled it.
const int kDeviceWaitMs = 100;

}  // namespace

bool CJavaScriptDasm::ReadInst(U64 address, U32 count, U8 useOverrides, QByteArray* bytes) {
  bytes->clear();
  if (count > 0) {
    QByteArray b(qsizetype(count), '\0');
    const CORE_HOST_API* host = COREHOST_GetHostApi();
    if (host && host->ReadTargetMem && host->ReadTargetMem(address, count, (CP_U8*)b.data()) >= 0) *bytes = b;
  }
  if (!useOverrides) return true;
  auto* cls = dynamic_cast<CJavaScriptDasmClass*>(GetClass(3));
  return cls && cls->MatchOverride(*bytes);
}

int CJavaScriptDasm::CallDasmFunction(int id, U64 address, const QByteArray& bytes, U32 mode, ESCompletion* out) {
  ESObject* inst = GetInstObject();
  if (!inst || !m_context) return -1;
  try {
    for (qsizetype i = 0; i < bytes.size(); i++) m_context->PutIndexedProperty(inst, (U32)i, ES_Number((U8)bytes[i]));
    inst->esClass->Put(m_context, inst, m_context->Intern(QStringLiteral("length")), ES_Number((double)bytes.size()));
  } catch (...) {
    return -1;
  }
  const QStringList args = {STR_FormatHexGrouped(address, 0, true, false, false), QStringLiteral("aInst"),
                            QString::number(mode)};
  if (CallFunctionWithArgs(id, args, out) < 0) {
    if (out->type == ES_COMPLETION_THROW)
      LOG_GuiError(QStringLiteral("script error: exception while executing function ") + GetFuncName(id));
    return -1;
  }
  return 0;
}

int CJavaScriptDasm::PrintInstAsm(U64 address, const QByteArray& bytes, const QString&, U32 mode, QString* text) {
  if (!text) return -1;
  QMutexLocker lock(&JS_EngineLock());
  ESCompletion c;
  if (CallDasmFunction(JSF_DASM_PRINTINSTASM, address, bytes, mode, &c) < 0) return -1;
  if (ES_IsString(c.value)) {
    *text = m_context->ToString(c.value, 10);
    return 0;
  }
  if (c.value.kind != ESV_UNDEFINED)
    LOG_GuiError(QStringLiteral("script error: function printInstAsm must return a string or undefined"));
  return -1;
}

int CJavaScriptDasm::GetInstInfo(U64 address, const QByteArray& bytes, const QString&, U32 mode, INST_INFO* info) {
  if (!info) return -1;
  QMutexLocker lock(&JS_EngineLock());
  ESCompletion c;
  if (CallDasmFunction(JSF_DASM_GETINSTINFO, address, bytes, mode, &c) < 0) return -1;
  if (c.value.kind == ESV_OBJECT) {
    memset(info, 0, sizeof *info);
    ESObject* o = c.value.object;
    ESContext* cx = m_context;
    try {
      auto get = [cx, o](const char* name) { return o->esClass->Get(cx, o, cx->Intern(QString::fromLatin1(name))); };
      // The script's names over the core's record: Mode, Size, AccessAddr,
      // StackAdjust and Flags in the record's order.
      info->Target = cx->ToUint64(get("AccessAddr"));
      info->Opcode = (CP_U32)cx->ToUint64(get("Mode"));
      info->Length = (CP_U32)cx->ToUint64(get("Size"));
      info->StackDelta = (CP_I32)(U32)cx->ToUint64(get("StackAdjust"));
      info->Flags = cx->ToUint32(get("Flags"));
    } catch (...) {
      memset(info, 0, sizeof *info);
      return -1;
    }
    return 0;
  }
  if (c.value.kind != ESV_UNDEFINED)
    LOG_GuiError(QStringLiteral("script error: function getInstInfo must return object INST_INFO or undefined"));
  return -1;
}

int CJavaScriptDasm::PrintInst(U64 address, U32 count, U32 mode, U8 useOverrides, char* buffer, I32 size) {
  if (!buffer || size <= 0 || !m_context) return -1;
  QByteArray bytes;
  if (!ReadInst(address, count, useOverrides, &bytes)) return -1;
  QString text;
  if (PrintInstAsm(address, bytes, QStringLiteral("aInst"), mode, &text) < 0) return -1;
  const QByteArray utf8 = text.toUtf8();
  const qsizetype n = qMin(qMin(utf8.size(), text.size()), (qsizetype)size - 1);
  memcpy(buffer, utf8.constData(), (size_t)n);
  buffer[n] = '\0';
  return 0;
}

int CJavaScriptDasm::QueryInstInfo(U64 address, U32 count, U32 mode, U8 useOverrides, INST_INFO* info) {
  if (!m_context) return -1;
  if (!GetClass(3)) {
    LOG_GuiError(QStringLiteral("disassembly support plugin not loaded"));
    return -1;
  }
  if (!info) return -1;
  QByteArray bytes;
  if (!ReadInst(address, count, useOverrides, &bytes)) return -1;
  return GetInstInfo(address, bytes, QStringLiteral("aInst"), mode, info);
}

namespace {

// Runs a request on every disassembly plug-in in path order until one
// answers. Another thread waits a short while for the engine.
template <typename F>
CP_I32 _AskDasmPlugins(F ask) {
  CRecursiveMutex& engine = JS_EngineLock();
  if (_OnGuiThread()) engine.lock();
  else if (!engine.tryLock(kDeviceWaitMs)) return -1;
  CP_I32 rc = -1;
  for (CJavaScript* p : CJavaScriptManager::Instance()->GetPlugins(PLUGINCMD_SCRIPT_DASM)) {
    if (!p->IsValidType() || !p->GetContext()) continue;
    if (!p->GetClass(3)) {
      LOG_GuiError(p->GetPath() + QStringLiteral(": disassembly support plugin not loaded"));
      continue;
    }
    if (ask(static_cast<CJavaScriptDasm*>(p)) >= 0) {
      rc = 0;
      break;
    }
  }
  engine.unlock();
  return rc;
}

CP_I32 _DasmText(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, char* buf, CP_U32 size) {
  const I32 n = size > 0x7FFFFFFF ? 0x7FFFFFFF : (I32)size;
  return _AskDasmPlugins([=](CJavaScriptDasm* p) { return p->PrintInst(addr, len, opcode, phase, buf, n); });
}

CP_I32 _DasmAnalyze(CP_U64 addr, CP_U32 len, CP_U32 opcode, CP_U8 phase, INST_INFO* info) {
  return _AskDasmPlugins([=](CJavaScriptDasm* p) { return p->QueryInstInfo(addr, len, opcode, phase, info); });
}

const CORE_DASM_API kDasmProvider = {_DasmText, _DasmAnalyze};

}  // namespace

const CORE_DASM_API* JS_GetDasmProvider() { return &kDasmProvider; }

QStringList JS_DasmPluginPaths() {
  QStringList paths;
  for (CJavaScript* p : CJavaScriptManager::Instance()->GetPlugins(PLUGINCMD_SCRIPT_DASM)) paths << p->GetPath();
  return paths;
}
