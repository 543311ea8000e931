// mainwindow_actions.h: the action state of the main window as one decision
// over a snapshot of the session state. Each rule names a command action and
// the conditions for its enabled state, its command-enabled marker and its
// visibility; MW_DecideAction turns a rule and the inputs into the states
// that CMainWindow::UpdateActions writes. GUI thread only.
#pragma once

#include "foundation/types.h"

// The inputs, read once at the start of every run.
struct MW_ACTION_INPUTS {
  bool core = false;      // a core support plug-in is initialised
  bool conn = false;      // the target is connected
  bool halt = false;      // the target is halted
  bool proj = false;      // a project is in place
  bool mod = false;       // the project is modified
  bool path = false;      // the project has a file path
  bool docs = false;      // the source window holds an open document
  bool curMod = false;    // its current document has unsaved changes
  bool anyMod = false;    // some open document has unsaved changes
  bool custom = false;    // the Custom toolbar holds a button
  bool rtosPlug = false;  // an RTOS-awareness plug-in (script or native) is loaded
  bool svPlug = false;    // a SmartView script plug-in is loaded
  bool pcKnown = false;   // the device knows the program counter
  bool pcLine = false;    // the program counter has a source location
  I32 bpCount = 0;        // entries of the device's breakpoint list
  I32 wpCount = 0;        // ... data-breakpoint list
  I32 tpCount = 0;        // ... tracepoint list
};

enum MW_COND : U8 {
  MWC_UNTOUCHED,  // the state is not written
  MWC_SAME,       // the marker: the same value as the enabled state
  MWC_ALWAYS,
  MWC_NEVER,
  MWC_CORE,
  MWC_CONN,
  MWC_NOT_CONN,
  MWC_HALT,
  MWC_NOT_HALT,
  MWC_CORE_CONN,
  MWC_CORE_NOT_CONN,       // connectable
  MWC_CORE_CONN_HALT,
  MWC_CORE_CONN_NOT_HALT,
  MWC_CORE_ARGS,           // core ready and arguments stored for the command
  MWC_ARGS,
  MWC_PATH,
  MWC_PROJ,
  MWC_DOCS,
  MWC_DOCS_CURMOD,
  MWC_SAVE_ALL,            // (project and modified) or (documents and one unsaved)
  MWC_CUSTOM,
  MWC_RTOSPLUG,
  MWC_SVPLUG,
  MWC_BPCOUNT,
  MWC_WPCOUNT,
  MWC_TPCOUNT,
  MWC_PCKNOWN,
  MWC_PCLINE,
};

struct MW_ACTION_RULE {
  const char* action;  // object name of the command's action
  MW_COND enabled;
  MW_COND marker;
  MW_COND visible;
};

struct MW_ACTION_STATE {
  bool writeEnabled;  // the enabled state and the marker are written
  bool enabled;
  bool marker;
  bool writeVisible;
  bool visible;
};

bool MW_EvalCond(MW_COND cond, const MW_ACTION_INPUTS& in, bool args);

// Every condition evaluated once for one set of inputs: bit c of bits[a] is
// condition c without (a = 0) and with (a = 1) arguments stored for the
// command. A run of UpdateActions decides all its rules from one of these.
struct MW_COND_TRUTH {
  U32 bits[2];
};
MW_COND_TRUTH MW_EvalConds(const MW_ACTION_INPUTS& in);
MW_ACTION_STATE MW_Decide(const MW_ACTION_RULE& rule, const MW_COND_TRUTH& truth, bool args);
// The same decision for a single rule.
MW_ACTION_STATE MW_DecideAction(const MW_ACTION_RULE& rule, const MW_ACTION_INPUTS& in, bool args);

// The rule groups in the order UpdateActions writes them: the File group
// and the always-enabled groups (before the split buttons), the Debug group
// (after them), and the rest.
enum MW_RULE_GROUPS { MWR_BEFORE_SPLIT, MWR_DEBUG, MWR_AFTER_DEBUG, MWR_GROUPS };
const MW_ACTION_RULE* MW_GetActionRules(int group, int* count);

// The texts of the three save actions for a document name (empty: none).
QString MW_SaveActionText(int which, const QString& documentName);
