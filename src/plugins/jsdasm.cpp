// jsdasm.cpp: the disassembly class and its override patterns.
#include "plugins/jsdasm.h"

#include <cmath>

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
