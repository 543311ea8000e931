// jsthreads.h: the Threads object of script plug-ins, through which an RTOS
// awareness script fills the RTOS window: task views, columns, task rows
// with their handles or saved registers, state colours and numeric sort
// columns; it hands a task's registers to the window when its row is
// activated. GUI thread only.
#pragma once

#include <QList>
#include <QMap>

#include "plugins/jsplugin.h"

class CJavaScriptThreadsClass : public CJavaScriptClass {
 public:
  explicit CJavaScriptThreadsClass(int pluginType) : CJavaScriptClass("Threads", pluginType) {}
  ESObject* Install(ESContext* cx) override;
  void Call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;

  const QMap<int, QList<U32>>& TaskRegs() const { return m_taskRegs; }
  const QMap<int, U32>& TaskHandles() const { return m_taskHandles; }

 private:
  void NewQueue(ESContext* cx, I32 argc, ESValue* args);
  void Add(ESContext* cx, I32 argc, ESValue* args);
  void Add2(ESContext* cx, I32 argc, ESValue* args);
  void SetColumns(ESContext* cx, I32 argc, ESValue* args);
  void SetColor(ESContext* cx, I32 argc, ESValue* args);
  void SetActiveTask(ESContext* cx, I32 argc, ESValue* args);

  QMap<int, QList<U32>> m_taskRegs;
  QMap<int, U32> m_taskHandles;
};
