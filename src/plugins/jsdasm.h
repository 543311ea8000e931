// jsdasm.h: the disassembly class of disassembly support plug-ins: the
// global Array "aInst" the instruction bytes are handed over in, and the
// override patterns the script registers with Debug.enableOverrideInst,
// which limit the instructions it is asked about.
#pragma once

#include <memory>
#include <vector>

#include "plugins/jsplugin.h"

struct OVERRIDE_ENTRY {
  U32 length = 0;  // 1 to 128
  U8 value[128] = {};
  U8 mask[128] = {};
};

struct OVERRIDE_TABLE {
  std::vector<std::unique_ptr<OVERRIDE_ENTRY>> entries;
  U64 capacity = 4;  // doubled when full
  U32 longest = 0;   // greatest entry length added; 0 while empty
};

class CJavaScriptDasmClass : public CJavaScriptClass {
 public:
  explicit CJavaScriptDasmClass(int pluginType) : CJavaScriptClass("Disassembly", pluginType) {}
  ESObject* Install(ESContext* cx) override;

  // Debug.enableOverrideInst (values, masks): 0 or -1.
  static int AddOverride(CJavaScript* plugin, I32 argc, ESValue* args);
  bool MatchOverride(const QByteArray& bytes) const;
  // The low 8 bits of at most 128 elements; the count copied.
  static U32 ReadByteArray(ESContext* cx, const ESValue& array, U8* destination);

  OVERRIDE_TABLE m_overrides;
};
