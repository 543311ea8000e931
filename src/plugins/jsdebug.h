// jsdebug.h: the Debug and TargetInterface objects of script plug-ins:
// expressions over the program's variables as trees of script values, the
// function or symbol at an address, instruction override patterns (for
// disassembly plug-ins), target memory and core registers through the
// script-visible commands, and messages to the console. GUI thread; a target
// access waits for its device job.
#pragma once

#include "plugins/jsplugin.h"

class CSymbol;

class CJavaScriptDebugClass : public CJavaScriptClass {
 public:
  explicit CJavaScriptDebugClass(int pluginType) : CJavaScriptClass("Debug", pluginType) {}
  ESObject* Install(ESContext* cx) override;
  void Call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;

  // A symbol and its children as script values; stored into the parent
  // (by name or index) when one is given.
  static ESValue BuildJavaScriptObjectRec(ESContext* cx, ESObject* parent, CSymbol& symbol, U32 index, int depth);
  static ESValue SymbolToJavaScriptValue(ESContext* cx, CSymbol* symbol, bool readStrings);

 private:
  ESValue Evaluate(ESContext* cx, I32 argc, ESValue* args);
  ESValue GetFunction(ESContext* cx, I32 argc, ESValue* args);
  ESValue GetSymbol(ESContext* cx, I32 argc, ESValue* args);
};

class CJavaScriptTargetInterfaceClass : public CJavaScriptClass {
 public:
  explicit CJavaScriptTargetInterfaceClass(int pluginType) : CJavaScriptClass("TargetInterface", pluginType) {}
  ESObject* Install(ESContext* cx) override;
  void Call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;

  // The Array peekBytes fills and returns; owned by the context.
  ESObject* m_peekData = nullptr;

 private:
  ESValue PeekWord(ESContext* cx, I32 argc, ESValue* args);
  ESValue PokeWord(ESContext* cx, I32 argc, ESValue* args);
  ESValue PeekBytes(ESContext* cx, I32 argc, ESValue* args);
  ESValue FindByte(ESContext* cx, I32 argc, ESValue* args, bool equal);
  ESValue Message(ESContext* cx, I32 argc, ESValue* args);
  ESValue GetRegister(ESContext* cx, I32 argc, ESValue* args);
  ESValue SetRegister(ESContext* cx, I32 argc, ESValue* args);
};
