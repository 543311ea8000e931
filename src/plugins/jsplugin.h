// jsplugin.h: the host side of one ECMAScript plug-in (CJavaScript): its own
// script context under a per-call time and memory limit, the script API
// classes it installs, the entry points the script defines and the calls
// into them; the three plug-in kinds (RTOS awareness, disassembly support,
// SmartView). GUI thread, except where a disassembly plug-in is consulted
// by the device thread under the engine lock.
#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>

#include "ecmascript/es.h"
#include "foundation/os/recmutex.h"
#include "foundation/types.h"
#include "state/plugincmds.h"   // PLUGINCMD_SCRIPT_*: the plug-in kinds of script files

class CJavaScript;


// Entry point ids (names: CJavaScript::GetFuncName).
enum JS_FUNCTION_IDS {
  JSF_RTOS_INIT = 1,
  JSF_RTOS_UPDATE = 2,
  JSF_RTOS_GETREGS = 3,
  JSF_RTOS_GETTLS = 4,
  JSF_RTOS_GETNAME = 5,
  JSF_RTOS_GETOSNAME = 6,
  JSF_RTOS_GETCONTEXTSWITCHADDRS = 7,
  JSF_RTOS_SETACTIVETASK = 8,
  JSF_DASM_INIT = 11,
  JSF_DASM_PRINTINSTASM = 12,
  JSF_DASM_GETINSTINFO = 13,
  JSF_SV_INIT = 16,
  JSF_SV_GETNAME = 17,
  JSF_SV_GETPAGES = 18,
  JSF_SV_GETCOLHEADERS = 19,
  JSF_SV_GETFIRSTROW = 20,
  JSF_SV_GETNEXTROW = 21,
  JSF_SV_ONTARGETCHANGED = 22,
};

// The one lock every evaluation in any plug-in context runs under: the
// engine's table of names is shared by all contexts.
CRecursiveMutex& JS_EngineLock();

// A script context whose evaluations stop when a call runs longer than the
// execution time limit or its heap grows past the ceiling.
class CAbortableJSContext : public ESContext {
 public:
  bool ContinueExecution() override;
  // Starts a call: the clock and the stop reason. Every StartCall has its
  // EndCall; calls may nest.
  void StartCall();
  void EndCall();
  // Bytes the context's object cells, texts, element vectors and property
  // records take, estimated.
  I64 HeapBytes() const;

  I64 m_callStart = 0;  // milliseconds on the monotonic clock
  int m_stopReason = 0; // 0 none, 1 time limit, 2 memory ceiling, 3 stopped (asked, or nobody to ask)
  // What the outermost call runs, as the stop question names it, and when
  // it began.
  QString m_callWhat;
  I64 m_outerStart = 0;
  bool InCall() const { return m_callDepth > 0; }
  static I64 s_heapCeiling;  // bytes; a call past it is stopped

 private:
  // Element vectors and property records grow on the calling thread's
  // count: what grew while a call of this context ran is the context's.
  I64 m_tableBytes = 0;  // folded in at the end of each call
  I64 m_tableMark = 0;   // the thread's count when the outermost call began
  int m_callDepth = 0;
  // The outermost call asks whether to stop it once it has run this long
  // (milliseconds on the monotonic clock); 0 while no call runs.
  I64 m_askAt = 0;
  bool m_asking = false;  // the question is open; its event loop may run code of this context
};

// Base of the script API classes (Threads, Debug, TargetInterface,
// Disassembly).
class CJavaScriptClass : public ESClass {
 public:
  CJavaScriptClass(const char* className, int pluginType);
  ~CJavaScriptClass() override;
  // Kind names used in argument messages.
  static QString TypeName(const ESValue& v);

  QByteArray m_className;
  int m_pluginType;
};

class CJavaScript {
 public:
  CJavaScript(int type, const QString& path);
  virtual ~CJavaScript();

  virtual int Load();
  virtual bool IsValidType() const;
  virtual int Refresh();
  virtual int Open();
  virtual int InstallClasses();
  virtual int Unload();
  virtual int DetectFunctions();
  virtual void UpdateName();
  virtual void GetFuncIdRange(int* low, int* high) const;
  virtual int GetInitFuncId() const;

  static QString GetFuncName(int id);
  QString BuildCallText(int id, const QStringList& args) const;
  int Evaluate(const QString& text, ESCompletion* out = nullptr);
  int CallFunction(int id, const QStringList& args, QVariant* result = nullptr);
  int CallFunctionWithArgs(int id, const QStringList& args, ESCompletion* out = nullptr);
  int CallInitFunction();
  bool HasFunction(int id) const { return m_functions.contains(id); }

  int GetType() const { return m_type; }
  QString GetName() const { return m_name; }
  QString GetPath() const { return m_path; }
  CAbortableJSContext* GetContext() const { return m_context; }
  CJavaScriptClass* GetClass(int index) const { return m_classes.value(index, nullptr); }
  // A call of this plug-in is running (events run while a call waits on the
  // target); a second one is refused.
  bool IsBusy() const { return m_busy.load() > 0; }
  // Set by a script API method for the call it makes into its own plug-in
  // (getregs from Threads.setActiveTask).
  bool nestedCallAllowed = false;
  // A call of the plug-in was stopped (time or memory): every later call
  // fails at once without running, so the kind's built-in behaviour
  // answers, until the plug-in is loaded again.
  bool IsDisabled() const { return m_disabled; }

 protected:
  // The class object of an index (0 Threads, 1 Debug, 2 TargetInterface, 3
  // Disassembly); null when none is made for this plug-in.
  virtual CJavaScriptClass* CreateClass(int index);
  // Reports the exception of a completion; the Error's message when it is
  // an Error object.
  void ReportException(const ESValue& thrown);
  // A value converted for the host; false when the conversion raised.
  bool ConvertResult(const ESValue& v, QVariant* result);

  int m_type;
  QString m_name;
  QString m_path;
  CAbortableJSContext* m_context = nullptr;
  QMap<int, CJavaScriptClass*> m_classes;
  QMap<int, ESObject*> m_classObjects;
  QList<int> m_functions;
  std::atomic<int> m_busy{0};
  int m_callingId = 0;  // entry point being called; 0: the plug-in's own text
  bool m_disabled = false;  // a call was stopped; no call runs any more

 private:
  // Disables the plug-in after a stopped call and tells the user, once.
  void Disable();
};

class CJavaScriptRTOS : public CJavaScript {
 public:
  explicit CJavaScriptRTOS(const QString& path) : CJavaScript(PLUGINCMD_SCRIPT_RTOS, path) {}
  ~CJavaScriptRTOS() override = default;
  bool IsValidType() const override { return m_type == PLUGINCMD_SCRIPT_RTOS; }
  int Open() override;
  void UpdateName() override;
  void GetFuncIdRange(int* low, int* high) const override { *low = 0, *high = 9; }
  int GetInitFuncId() const override { return JSF_RTOS_INIT; }
  // The saved registers of a task from getregs; 0 or -1.
  int GetTaskRegs(U32 handle, QList<U32>* regs);
  // The addresses at which the operating system switches tasks; 0 or -1.
  int GetContextSwitchAddrs(QList<U64>* addrs);
};

struct INST_INFO;

class CJavaScriptDasm : public CJavaScript {
 public:
  explicit CJavaScriptDasm(const QString& path) : CJavaScript(PLUGINCMD_SCRIPT_DASM, path) {}
  ~CJavaScriptDasm() override = default;
  bool IsValidType() const override { return m_type == PLUGINCMD_SCRIPT_DASM; }
  void GetFuncIdRange(int* low, int* high) const override { *low = 10, *high = 14; }
  int GetInitFuncId() const override { return JSF_DASM_INIT; }

  // The text of the instruction at an address (at most size - 1 bytes and a
  // zero): 0, or -1 when the script does not handle it.
  int PrintInst(U64 address, U32 count, U32 mode, U8 useOverrides, char* buffer, I32 size);
  // The description of the instruction at an address: 0, or -1.
  int QueryInstInfo(U64 address, U32 count, U32 mode, U8 useOverrides, INST_INFO* info);
  int PrintInstAsm(U64 address, const QByteArray& bytes, const QString& objectName, U32 mode, QString* text);
  int GetInstInfo(U64 address, const QByteArray& bytes, const QString& objectName, U32 mode, INST_INFO* info);
  ESObject* GetInstObject() const { return m_classObjects.value(3, nullptr); }

 private:
  // The instruction's bytes (empty when they cannot be read); false when
  // the override patterns turn the request away.
  bool ReadInst(U64 address, U32 count, U8 useOverrides, QByteArray* bytes);
  int CallDasmFunction(int id, U64 address, const QByteArray& bytes, U32 mode, ESCompletion* out);
};

// The table the core support host asks the disassembly plug-ins through:
// every loaded one in path order, the first non-negative answer.
struct CORE_DASM_API;
const CORE_DASM_API* JS_GetDasmProvider();
// The paths of the loaded disassembly plug-ins, in the order they are asked.
QStringList JS_DasmPluginPaths();

class CJavaScriptSmartView : public CJavaScript {
 public:
  explicit CJavaScriptSmartView(const QString& path) : CJavaScript(PLUGINCMD_SCRIPT_SMARTVIEW, path) {}
  ~CJavaScriptSmartView() override { m_pages.clear(); }
  int Load() override;
  bool IsValidType() const override { return m_type == PLUGINCMD_SCRIPT_SMARTVIEW; }
  int Refresh() override;
  int Open() override;
  void UpdateName() override;
  void GetFuncIdRange(int* low, int* high) const override { *low = 15, *high = 23; }
  int GetInitFuncId() const override { return JSF_SV_INIT; }
  virtual int ReadPages();
  const QStringList& GetPages() const { return m_pages; }
  // 0 and the list filled, or -1 and the list emptied.
  int GetPages(QStringList* out);
  int GetColHeaders(const QString& page, QStringList* out);
  int GetFirstRow(const QString& page, QStringList* out);
  int GetNextRow(const QString& page, QStringList* out);
  // A text as a script string literal: the name of a page comes from the
  // user file and must reach the script as text, never as code.
  static QString StringLiteral(const QString& text);

 private:
  int CallForList(int id, const QStringList& args, QStringList* out);

 public:

 protected:
  QStringList m_pages;
};
