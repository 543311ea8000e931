// mainwindow_actions.cpp: the enabled and visible state of the main
// window's command actions, recomputed from the session state at every
// change of it, with the command table's enabled marker written together.
#include <QAction>
#include <QHash>
#include <QMenu>
#include <QToolButton>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "device/device.h"
#include "expr/expression.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_actions.h"
#include "ui/mainwindow/mainwindow_calls.h"
#include "ui/widgets/toolbar.h"

namespace {

// Pastes MWC_ onto the three condition names, in the order enabled, marker, visible. The row for
// actionDebugStop becomes {"actionDebugStop", MWC_CORE_CONN, MWC_CORE, MWC_CONN}: enabled with
// core and connection, marked with the core alone, shown while connected. A condition used in a
// row needs an MWC_ constant of that name.
#define _R(name, enabled, marker, visible) {name, MWC_##enabled, MWC_##marker, MWC_##visible}
// ALWAYS in the visible column is not the same as leaving visibility alone: such a row shows its
// action again at every run, so an action hidden elsewhere does not stay hidden. UNTOUCHED is the
// entry for a state that other code owns.
#define _ON(name) _R(name, ALWAYS, SAME, ALWAYS)

// File group, then the groups that are always enabled.
const MW_ACTION_RULE _before[] = {
    _ON("actionFileNewProject"),
    _ON("actionFileNewProjectWizard"),
    _ON("actionFileClose"),
    _ON("actionFileCloseAll"),
    _ON("actionFileCloseAllButThis"),
    _ON("actionFileCloseAllUnedited"),
    _ON("actionFileSelectInExplorer"),
    _ON("actionFileLocateOnDisk"),
    _ON("actionFileReload"),
    _R("actionFileOpenProjectInEditor", PATH, SAME, ALWAYS),
    _R("actionFileSave", DOCS_CURMOD, SAME, ALWAYS),
    _R("actionFileSaveAs", DOCS, SAME, ALWAYS),
    _R("actionFileSaveCopyAs", DOCS, SAME, ALWAYS),
    _R("actionFileSaveProjAs", PROJ, SAME, ALWAYS),
    _R("actionFileSaveAll", SAVE_ALL, SAME, ALWAYS),
    _ON("actionFileExit"),
    _R("actionFileOpenRecentProgram", ALWAYS, SAME, NEVER),
    _ON("actionExportCodeProfile"),
    _ON("actionExportDasm"),
    _ON("actionExportPowerGraphs"),
    _ON("actionExportDataGraphs"),
    _ON("actionExportTrace"),
    _ON("actionEditPreference"),
    _ON("actionEditSysVar"),
    _ON("actionEditColor"),
    _ON("actionEditFont"),
    _ON("actionEditCopy"),
    _ON("actionEditSelectAll"),
    _ON("actionEditDisplayFormat"),
    _ON("actionEditMemZone"),
    _ON("actionEditRefreshRate"),
    _ON("actionFindText"),
    _ON("actionFindTextInFiles"),
    _ON("actionFindTextInTrace"),
    _ON("actionFindSrcFile"),
    _ON("actionFindFunc"),
    _ON("actionFindGlobalData"),
    _ON("actionToolsDebugSettings"),
    _ON("actionToolsTraceSettings"),
    _ON("actionToolsSemihostSettings"),
    _ON("actionToolsPreferences"),
    _ON("actionToolsSysVars"),
};

// Debug group: the run-control markers follow the core alone.
const MW_ACTION_RULE _debug[] = {
    _R("actionDebugStop", CORE_CONN, CORE, CONN),
    _R("actionDebugContinue", CORE_CONN_HALT, CORE, HALT),
    _R("actionDebugHalt", CORE_CONN_NOT_HALT, CORE, NOT_HALT),
    _R("actionDebugStepInto", CORE_CONN_HALT, CORE, ALWAYS),
    _R("actionDebugStepOver", CORE_CONN_HALT, CORE, ALWAYS),
    _R("actionDebugStepOut", CORE_CONN_HALT, CORE, ALWAYS),
    _R("actionDebugSetNextPC", CORE_ARGS, CORE, ALWAYS),
    _R("actionDebugSetNextStmnt", CORE_ARGS, CORE, ALWAYS),
    _R("actionDebugRunTo", CORE_ARGS, CORE, ALWAYS),
    _ON("actionDebugSetResetMode"),
    _ON("actionDebugSetConnectMode"),
    _R("actionDebugReadIntoInstCache", CORE, CORE, ALWAYS),
    _R("actionDebugDownloadReset", CORE, CORE, UNTOUCHED),
    _R("actionDebugConnect", CORE, CORE, ALWAYS),
    _R("actionDebugDisconnect", CORE, CORE, ALWAYS),
    _R("actionDebugDownload", CORE, CORE, ALWAYS),
    _ON("actionDebugLoadSnapshot"),
    _R("actionDebugSaveSnapshot", CONN, CONN, ALWAYS),
    _ON("actionTimelineReset"),
};

// Help, Window, Toolbar, Project, Show, window creation and the remaining
// groups.
const MW_ACTION_RULE _after[] = {
    _ON("actionHelpAbout"),
    _ON("actionHelpCommands"),
    _ON("actionWindowShow"),
    _ON("actionWindowShowConsole"),
    _ON("actionWindowShowTerminal"),
    _ON("actionWindowShowTimeline"),
    _ON("actionWindowShowFindResults"),
    _ON("actionWindowShowSrcFiles"),
    _ON("actionWindowShowFunctions"),
    _ON("actionWindowShowCallGraph"),
    _ON("actionWindowShowCodeProfile"),
    _ON("actionWindowShowDataGraph"),
    _ON("actionWindowShowDisassembly"),
    _ON("actionWindowShowRegisters"),
    _ON("actionWindowShowInstTrace"),
    _ON("actionWindowShowGlobalData"),
    _ON("actionWindowShowLocalData"),
    _ON("actionWindowShowWatchedData"),
    _ON("actionWindowShowBreakpoints"),
    _ON("actionWindowShowCallStack"),
    _ON("actionWindowShowMemory"),
    _ON("actionWindowShowMemoryUsage"),
    _ON("actionWindowShowPowerGraph"),
    _ON("actionWindowShowVexoCtrlPanel"),
    _R("actionWindowShowOS", RTOSPLUG, SAME, ALWAYS),
    _R("actionWindowShowSmartView", SVPLUG, SAME, ALWAYS),
    _ON("actionWindowClose"),
    _ON("actionWindowCloseAll"),
    _ON("actionWindowDock"),
    _ON("actionWindowUndock"),
    _ON("actionWindowSetDisplayFormat"),
    _ON("actionWindowAdd"),
    _ON("actionWindowRemove"),
    _ON("actionWindowClear"),
    _ON("actionWindowWaitForUpdate"),
    _ON("actionToolbarShow"),
    _ON("actionToolbarClose"),
    _ON("actionToolbarShowFile"),
    _ON("actionToolbarShowDebug"),
    _ON("actionToolbarShowViews"),
    _R("actionToolbarShowCustom", CUSTOM, SAME, ALWAYS),
    _ON("actionProcessExec"),
    // Project group: the probe settings only while disconnected.
    _R("actionSetDevice", NOT_CONN, SAME, ALWAYS),
    _R("actionSetFlashLoader", NOT_CONN, SAME, ALWAYS),
    _R("actionSetVexoScript", NOT_CONN, SAME, ALWAYS),
    _R("actionSetHostInterface", NOT_CONN, SAME, ALWAYS),
    _R("actionSetTargetInterface", NOT_CONN, SAME, ALWAYS),
    _R("actionSetJTAGConfig", NOT_CONN, SAME, ALWAYS),
    _R("actionProjSetCorePlugin", NOT_CONN, SAME, ALWAYS),
    _ON("actionProjAddSvdFile"),
    _ON("actionSetTIFSpeed"),
    _ON("actionProjConfigSWO"),
    _ON("actionProjSetSWO"),
    _ON("actionSetSemihosting"),
    _ON("actionConfigSemihosting"),
    _ON("actionSetQVT"),
    _ON("actionProjAddQVTSearchRange"),
    _ON("actionProjAddRootPath"),
    _ON("actionProjAddSearchPath"),
    _ON("actionProjAddFileAlias"),
    _ON("actionProjAddPathSubstitute"),
    _ON("actionProjSetBPType"),
    _ON("actionProjRelocateSymbols"),
    _ON("actionProjSetOSPlugin"),
    _ON("actionProjSetConsoleLogFile"),
    _ON("actionProjSetTerminalLogFile"),
    _ON("actionProjDisableSessionSave"),
    _ON("actionProjSetTraceSource"),
    _ON("actionProjSetTracePortWidth"),
    _ON("actionProjSetTraceTiming"),
    _ON("actionProjSetTraceFile"),
    // Show group and window creation.
    _ON("actionShowData"),
    _ON("actionShowMemoryMap"),
    _ON("actionShowSource"),
    _ON("actionShowDisassembly"),
    _ON("actionShowLine"),
    _ON("actionShowInstTrace"),
    _ON("actionShowMemory"),
    _ON("actionShowNextResult"),
    _ON("actionShowPrevResult"),
    _R("actionShowDefinition", UNTOUCHED, SAME, ALWAYS),
    _R("actionShowDeclaration", UNTOUCHED, SAME, ALWAYS),
    _R("actionShowCallGraph", ALWAYS, SAME, ARGS),
    _R("actionShowPC", ALWAYS, SAME, PCKNOWN),
    _R("actionShowPCLine", ALWAYS, SAME, PCLINE),
    _ON("actionSrcShowNextObsvPoint"),
    _ON("actionSrcShowPrevObsvPoint"),
    _ON("actionWindowShowFullScreen"),
    _ON("actionWindowNewMemoryWindow"),
    _ON("actionWindowNewRegistersWindow"),
    _ON("actionWindowNewWatchWindow"),
    _R("actionWindowNewSmartViewWindow", SVPLUG, SAME, SVPLUG),
    // Watch, Break, Trace-point, Target, Util, Exec and Script groups.
    _ON("actionWatchAdd"),
    _ON("actionWatchQuick"),
    _ON("actionWatchInsert"),
    _ON("actionWatchRemove"),
    _ON("actionDataGraphAdd"),
    _ON("actionProfileExclude"),
    _ON("actionProfileInclude"),
    _ON("actionProfileReset"),
    _ON("actionCoverageExclude"),
    _ON("actionCoverageInclude"),
    _ON("actionCoverageExcludeNOPs"),
    _ON("actionITraceSetSyncWithCode"),
    _R("actionBreakClearAll", BPCOUNT, SAME, ALWAYS),
    _R("actionBreakClearAllOnData", WPCOUNT, SAME, ALWAYS),
    _ON("actionBreakClear"),
    _ON("actionBreakClearOnSrc"),
    _ON("actionBreakClearOnData"),
    _ON("actionBreakClearOnSymbol"),
    _ON("actionBreakEnable"),
    _ON("actionBreakEnableOnSrc"),
    _ON("actionBreakEnableOnData"),
    _ON("actionBreakEnableOnSymbol"),
    _ON("actionBreakDisable"),
    _ON("actionBreakDisableOnSrc"),
    _ON("actionBreakDisableOnData"),
    _ON("actionBreakDisableOnSymbol"),
    _ON("actionBreakEnableAll"),
    _ON("actionBreakDisableAll"),
    _ON("actionBreakSet"),
    _ON("actionBreakSetEx"),
    _ON("actionBreakSetOnSrc"),
    _ON("actionBreakSetOnSrcEx"),
    _ON("actionBreakSetOnData"),
    _ON("actionBreakSetOnSymbol"),
    _ON("actionTraceSetPoint"),
    _ON("actionTraceClearPoint"),
    _ON("actionTraceEnablePoint"),
    _ON("actionTraceDisablePoint"),
    _R("actionTraceClearAllPoints", TPCOUNT, SAME, ALWAYS),
    _ON("actionTargetSetReg"),
    _ON("actionTargetGetReg"),
    _ON("actionTargetWriteU32"),
    _ON("actionTargetWriteU16"),
    _ON("actionTargetWriteU8"),
    _ON("actionTargetReadU32"),
    _ON("actionTargetReadU16"),
    _ON("actionTargetReadU8"),
    _ON("actionTargetFillMemory"),
    _ON("actionTargetFillMemoryEx"),
    _ON("actionTargetLoadMemory"),
    _ON("actionTargetSaveMemory"),
    _ON("actionTargetSetAccessWidth"),
    _ON("actionTargetLoadMemoryMap"),
    _ON("actionTargetAddMemorySegment"),
    _ON("actionUtilSleep"),
    _ON("actionUtilLog"),
    _ON("actionUtilLogHex"),
    _ON("actionUtilError"),
    _ON("actionDebugExec"),
    _ON("actionDebugExecAddCommandOnOpen"),
    _ON("actionExecDownload"),
    _ON("actionScriptExec"),
    _ON("actionScriptDefineConst"),
};

#undef _ON
#undef _R

// Command ids by action object name (lower case, as the binding matches
// them), from the command table (fixed).
const QHash<QString, I32>& _IdsByActionName() {
  // Built once, on the first call, and kept for the life of the program, so action names are
  // expected not to change after that.
  static const QHash<QString, I32> ids = [] {
    QHash<QString, I32> h;
    for (I32 id = 0; id < CMD_NUM_COMMANDS; id++) {
      const QString& name = CMD_FindInfo(id).ActionName;
      // The lowest id wins when two commands name the same action. Commands without an action name
      // are left out, so an empty name finds nothing.
      if (!name.isEmpty() && !h.contains(name.toLower())) h.insert(name.toLower(), id);
    }
    return h;
  }();
  return ids;
}

// A rule resolved to its command: the command's action is looked up at every
// run, so a binding made or undone since is followed.
struct _RESOLVED {
  // Points into one of the static rule arrays above, so it stays valid as long as the cached
  // groups do.
  const MW_ACTION_RULE* rule;
  I32 id;            // -1: the action has no command
  bool usesArgs;     // a condition asks for the command's stored arguments
  bool needsAction;  // the action itself is read or written beyond its enabled state
};

// Keeps one entry per rule in table order, also for a rule whose action name matches no command;
// that entry gets id -1 and _Apply passes over it.
QVector<_RESOLVED> _Resolve(const MW_ACTION_RULE* rules, int count) {
  QVector<_RESOLVED> out;
  out.reserve(count);
  const QHash<QString, I32>& ids = _IdsByActionName();
  for (int i = 0; i < count; i++) {
    const MW_ACTION_RULE& r = rules[i];
    const bool usesArgs = r.enabled == MWC_CORE_ARGS || r.visible == MWC_ARGS;
    // Only a row with visible UNTOUCHED and no argument condition can do without its action. In
    // these tables that is actionDebugDownloadReset alone; the other rows, the plain _ON ones
    // included, also write visibility and so need the action itself.
    out.append({&r, ids.value(QString::fromLatin1(r.action).toLower(), -1), usesArgs,
                usesArgs || r.visible != MWC_UNTOUCHED});
  }
  return out;
}

// Resolves all three groups on the first call and returns the cached lists afterwards. The
// initialisers must stand in the order of the MWR_ values, because group is used directly as the
// index and must lie below MWR_GROUPS.
const QVector<_RESOLVED>& _Resolved(int group) {
  static const QVector<_RESOLVED> groups[MWR_GROUPS] = {
      _Resolve(_before, (int)(sizeof _before / sizeof _before[0])),
      _Resolve(_debug, (int)(sizeof _debug / sizeof _debug[0])),
      _Resolve(_after, (int)(sizeof _after / sizeof _after[0])),
  };
  return groups[group];
}

// Arguments are stored for the action's next run.
bool _HasArgs(const QAction* action) { return action->data().isValid(); }

}  // namespace

// Gives the truth of one condition for a snapshot of inputs. UNTOUCHED and SAME are instructions
// to MW_Decide rather than conditions; their false is only a filler, and MW_Decide handles both
// before the value could matter.
bool MW_EvalCond(MW_COND cond, const MW_ACTION_INPUTS& in, bool args) {
  switch (cond) {
    case MWC_UNTOUCHED:
    case MWC_SAME:
    case MWC_NEVER: return false;
    case MWC_ALWAYS: return true;
    case MWC_CORE: return in.core;
    case MWC_CONN: return in.conn;
    case MWC_NOT_CONN: return !in.conn;
    case MWC_HALT: return in.halt;
    case MWC_NOT_HALT: return !in.halt;
    case MWC_CORE_CONN: return in.core && in.conn;
    case MWC_CORE_NOT_CONN: return in.core && !in.conn;
    case MWC_CORE_CONN_HALT: return in.core && in.conn && in.halt;
    case MWC_CORE_CONN_NOT_HALT: return in.core && in.conn && !in.halt;
    // This and ARGS are the conditions that depend on args, and so the ones whose bit can differ
    // between the two words built by MW_EvalConds.
    case MWC_CORE_ARGS: return in.core && args;
    case MWC_ARGS: return args;
    case MWC_PATH: return in.path;
    case MWC_PROJ: return in.proj;
    case MWC_DOCS: return in.docs;
    case MWC_DOCS_CURMOD: return in.docs && in.curMod;
    // Either half is enough: a modified project, or an open document with unsaved changes
    // anywhere, not just in the current one. With proj and mod true and no documents, Save All is
    // still enabled.
    case MWC_SAVE_ALL: return (in.proj && in.mod) || (in.docs && in.anyMod);
    case MWC_CUSTOM: return in.custom;
    case MWC_RTOSPLUG: return in.rtosPlug;
    case MWC_SVPLUG: return in.svPlug;
    case MWC_BPCOUNT: return in.bpCount > 0;
    case MWC_WPCOUNT: return in.wpCount > 0;
    case MWC_TPCOUNT: return in.tpCount > 0;
    case MWC_PCKNOWN: return in.pcKnown;
    case MWC_PCLINE: return in.pcLine;
  }
  // Reached only by a value that is no listed condition; it counts as not met.
  return false;
}

// MWC_PCLINE must stay the last condition, since it is also the upper bound of the loop below. A
// condition placed after it would get no bit and read as false in each rule, and a value of 32 or
// more would not fit the shift on a 32-bit word.
static_assert(MWC_PCLINE < 32, "one bit per condition");

// Evaluates the conditions once so that each rule costs only a few shifts. bits[0] holds the
// answers without stored arguments, bits[1] those with them; with the core up, the CORE_ARGS bit
// is set in bits[1] only.
MW_COND_TRUTH MW_EvalConds(const MW_ACTION_INPUTS& in) {
  MW_COND_TRUTH t{{0, 0}};
  for (int a = 0; a < 2; a++)
    for (int c = 0; c <= MWC_PCLINE; c++)
      if (MW_EvalCond((MW_COND)c, in, a != 0)) t.bits[a] |= 1u << c;
  return t;
}

// Turns one rule into the values to write, without touching any action. For actionDebugStop with
// the core up but no connection, the CORE_CONN bit is 0, the CORE bit 1 and the CONN bit 0:
// disabled, marker set, hidden.
MW_ACTION_STATE MW_Decide(const MW_ACTION_RULE& rule, const MW_COND_TRUTH& truth, bool args) {
  const U32 bits = truth.bits[args ? 1 : 0];
  MW_ACTION_STATE s{};
  // For UNTOUCHED the enabled value below comes out false but means nothing, so callers must check
  // this flag first. The marker goes unwritten too, because both are passed in one call.
  s.writeEnabled = rule.enabled != MWC_UNTOUCHED;
  s.enabled = (bits >> rule.enabled) & 1u;
  // SAME copies the enabled value just computed, so this line has to follow it.
  s.marker = rule.marker == MWC_SAME ? s.enabled : ((bits >> rule.marker) & 1u) != 0;
  // The same holds for visibility: with UNTOUCHED, the visible value is a meaningless false and
  // must not be applied.
  s.writeVisible = rule.visible != MWC_UNTOUCHED;
  s.visible = (bits >> rule.visible) & 1u;
  return s;
}

// Evaluates the whole condition set for a single rule. For many rules against the same inputs,
// call MW_EvalConds once and pass its result to MW_Decide, as _Apply does.
MW_ACTION_STATE MW_DecideAction(const MW_ACTION_RULE& rule, const MW_ACTION_INPUTS& in, bool args) {
  return MW_Decide(rule, MW_EvalConds(in), args);
}

// Gives read access to the raw tables. An unknown group yields a null pointer with a count of 0,
// so a loop over the count does nothing; count itself must point to a valid int.
const MW_ACTION_RULE* MW_GetActionRules(int group, int* count) {
  switch (group) {
    case MWR_BEFORE_SPLIT: *count = (int)(sizeof _before / sizeof _before[0]); return _before;
    case MWR_DEBUG: *count = (int)(sizeof _debug / sizeof _debug[0]); return _debug;
    case MWR_AFTER_DEBUG: *count = (int)(sizeof _after / sizeof _after[0]); return _after;
    default: *count = 0; return nullptr;
  }
}

QString MW_SaveActionText(int which, const QString& documentName) {
  static const char* const templates[3] = {"&Save <filepath>", "Save <filepath> &As...", "Save Copy Of& <filepath> As..."};
  QString text = QString::fromLatin1(templates[which < 0 || which > 2 ? 0 : which]);
  const QString placeholder = QStringLiteral("<filepath>");
  if (!documentName.isEmpty()) return text.replace(placeholder, documentName, Qt::CaseSensitive);
  // Without a name, "&Save <filepath>" first becomes "&Save " and is then trimmed to "&Save".
  // "Save <filepath> &As..." keeps both blanks between its words.
  text.remove(placeholder, Qt::CaseSensitive);
  // Only the ends: the blanks around a placeholder in the middle stay.
  while (text.startsWith(QLatin1Char(' '))) text.remove(0, 1);
  while (text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text;
}

// ---- CMainWindow ---------------------------------------------------------------------

MW_ACTION_INPUTS CMainWindow::ReadActionInputs() const {
  // Fields that are not assigned below, for want of a device or a readable source state, keep the
  // initial values of MW_ACTION_INPUTS, and the conditions are then decided from those.
  MW_ACTION_INPUTS in;
  in.core = COREHOST_IsPluginInitialized();
  const CDevice* device = CDevice::Instance();
  if (device) {
    in.conn = device->IsConnected();
    in.halt = device->IsHalted();
    in.bpCount = device->GetBPCount();
    in.wpCount = device->GetWPCount();
    in.tpCount = device->GetTPCount();
    // An all-ones program counter stands for an unknown one, while address 0 counts as known.
    in.pcKnown = device->GetCurrentPC() != ~0ull;
  }
  const CProject* project = CProject::Instance();
  in.proj = project->HasProject();
  in.mod = project->IsModified();
  // Read apart from HasProject, so the action that opens the project file in the editor depends on
  // a path being set and not on a project being loaded.
  in.path = !SCR_GetProjectFilePath().isEmpty();
  MW_SOURCE_STATE src;
  // The source fields are taken over only when the read succeeds, so src is never used unfilled.
  if (MW_ReadSourceState(sourceWindow, &src)) {
    in.docs = src.documents > 0;
    in.curMod = src.currentModified;
    in.anyMod = src.anyModified;
    in.pcLine = src.pcLineValid;
  }
  // A custom toolbar without any actions counts as absent, which keeps the entry that would show
  // an empty bar disabled.
  in.custom = ui.toolBarCustom && !ui.toolBarCustom->actions().isEmpty();
  const MW_PEER_CALLS& calls = MW_GetPeerCalls();
  // Either source is enough. Each function pointer is tested before its call because a peer may
  // not have set it; an unset one counts as no plugin.
  in.rtosPlug = (calls.hasScriptPlugin && calls.hasScriptPlugin(0)) || (calls.isOSPluginLoaded && calls.isOSPluginLoaded());
  in.svPlug = calls.hasScriptPlugin && calls.hasScriptPlugin(2);
  return in;
}

// Writes one group of rules; the enabled state and the marker together.
// Most rules only write the enabled state, which the command table does
// for a bound action; the action is looked up only where it is read.
static void _Apply(int group, const MW_COND_TRUTH& truth) {
  // The three groups are applied from the same truth words, so all rules in one run agree on the
  // session state even if the device changes meanwhile.
  for (const _RESOLVED& r : _Resolved(group)) {
    if (r.id < 0) continue;
    if (!r.needsAction) {
      // Passing false for args is right here because needsAction is set for every rule that uses
      // arguments.
      const MW_ACTION_STATE s = MW_Decide(*r.rule, truth, false);
      if (s.writeEnabled) CMD_SetEnabledState(r.id, s.enabled, s.marker);
      continue;
    }
    QAction* action = CMD_GetAction(r.id);
    // A command without a bound action gets neither its enabled state nor its marker from this
    // path. Nothing is remembered, so the first run after a binding is made brings it up to date.
    if (!action) continue;
    // The action's data is looked at only for rules that ask for it. For actionDebugRunTo with the
    // core up, stored arguments select bits[1] and enable it; without them bits[0] leaves it
    // disabled.
    const MW_ACTION_STATE s = MW_Decide(*r.rule, truth, r.usesArgs && _HasArgs(action));
    if (s.writeEnabled) CMD_SetEnabledState(r.id, s.enabled, s.marker);
    if (s.writeVisible && action->isVisible() != s.visible) action->setVisible(s.visible);
  }
}

// Accepts a null widget and writes only on a difference. isEnabled is also false under a disabled
// parent, so there a true is written again at each run.
static void _SetEnabled(QWidget* w, bool on) {
  if (w && w->isEnabled() != on) w->setEnabled(on);
}
static void _SetVisible(QWidget* w, bool on) {
  // isVisibleTo asks whether the widget would show if its parent did. Plain isVisible is false for
  // every child while the window itself is hidden, and would then misreport the widget's own
  // state.
  if (w && w->isVisibleTo(w->parentWidget()) != on) w->setVisible(on);
}
// The own action of a split button's menu, when it belongs to a command.
static void _SetMenuAction(QMenu* menu, bool enabled, int visible) {
  // visible has three meanings: negative leaves the visibility alone, 0 hides, and a positive
  // value shows.
  if (!menu) return;
  QAction* a = menu->menuAction();
  const I32 id = CMD_GetActionId(a);
  // A menu action that belongs to no command is left entirely as it is, visibility included.
  if (id < 0) return;
  // Both the command table and the action are compared, so a mismatch in either one causes a
  // write. If the table already says enabled but the action is disabled, the state is still set
  // again.
  if (enabled != CMD_IsEnabled(id) || enabled != a->isEnabled()) CMD_SetEnabled(id, enabled);
  if (visible >= 0 && a->isVisible() != (visible != 0)) a->setVisible(visible != 0);
}

void CMainWindow::UpdateActions() {
  // Comes before the base class call and every read below, so that nothing touches devices,
  // project or widgets once shutdown has begun.
  if (GUI_ShuttingDown) return;
  CWindow::UpdateActions();
  // Taken once, so that the rules and the split buttons below decide from the same snapshot.
  const MW_ACTION_INPUTS in = ReadActionInputs();
  const MW_COND_TRUTH truth = MW_EvalConds(in);
  // Recent-file submenus.
  const CSessionState* session = STATE_Session();
  // A submenu with no entries is disabled rather than hidden.
  if (ui.menuFileRecentProjects) ui.menuFileRecentProjects->setEnabled(!session->recentProjects.isEmpty());
  if (ui.menuFileRecentPrograms) ui.menuFileRecentPrograms->setEnabled(!session->recentPrograms.isEmpty());
  _Apply(MWR_BEFORE_SPLIT, truth);
  // Connect split button.
  const bool connectable = in.core && !in.conn;
  _SetEnabled(connectPanel.buttonConnect, connectable);
  _SetEnabled(connectPanel.buttonConnectMenu, connectable);
  if (connectPanel.buttonConnect) connectPanel.buttonConnect->setDown(false);
  // The -1 leaves the visibility for the later call, which sets it together with the two connect
  // buttons.
  _SetMenuAction(ui.menuConnect, connectable, -1);
  // The debug group, applied further down, has its own row for actionDebugDownloadReset. Where
  // both reach the same command the later write stands, so moving either block changes the result.
  for (QAction* a : {ui.actionDebugDownloadReset, ui.actionDebugAttach, ui.actionDebugAttachHalt}) {
    const I32 id = a ? CMD_GetActionId(a) : -1;
    // Bound actions go through the command table so that table and action stay in step; unbound
    // ones are set directly. A null pointer gets id -1 and fails the second test too, so it is
    // skipped.
    if (id >= 0) CMD_SetEnabled(id, connectable);
    else if (a) a->setEnabled(connectable);
  }
  // Reset split button.
  const bool resettable = in.core && in.conn;
  if (ui.menuReset && ui.menuReset->isEnabled() != resettable) ui.menuReset->setEnabled(resettable);
  // The reset and connect parts are never enabled together: with the core up, conn decides between
  // them, and without the core both are disabled.
  _SetEnabled(resetPanel.buttonReset, resettable);
  _SetEnabled(resetPanel.buttonResetMenu, resettable);
  // Visibility is not managed for the reset part, only its enabled state; a disconnected session
  // shows it greyed.
  _SetMenuAction(ui.menuReset, resettable, -1);
  for (QAction* a : {ui.actionDebugResetBreakAtSymbol, ui.actionDebugResetHalt, ui.actionDebugResetRun}) {
    const I32 id = a ? CMD_GetActionId(a) : -1;
    if (id >= 0) CMD_SetEnabled(id, resettable);
    else if (a) a->setEnabled(resettable);
  }
  // Debug group: state, then the connect part's visibility.
  _Apply(MWR_DEBUG, truth);
  // Visibility follows the connection alone, unlike the enabled state. Disconnected and without
  // the core, the connect buttons are visible but disabled.
  _SetVisible(connectPanel.buttonConnect, !in.conn);
  _SetVisible(connectPanel.buttonConnectMenu, !in.conn);
  if (connectPanel.buttonConnect) connectPanel.buttonConnect->setDown(false);
  // The second call for this menu repeats the enabled state and now also sets the visibility, so
  // the menu action hides and shows along with its buttons.
  _SetMenuAction(ui.menuConnect, connectable, in.conn ? 0 : 1);
  _Apply(MWR_AFTER_DEBUG, truth);
  // The pointer-value entries show for an address expression only.
  static const I32 valueIds[3] = {CMD_FindByName(QStringLiteral("Show.ValueSource")),
                                   CMD_FindByName(QStringLiteral("Show.ValueDisassembly")),
                                   CMD_FindByName(QStringLiteral("Show.ValueData"))};
  // The first command speaks for all three: without an action bound to it, the other two are left
  // as they are, and its argument alone decides whether the three show.
  if (CMD_GetAction(valueIds[0])) {
    const QString arg = CMD_HasArgs(valueIds[0]) ? CMD_GetSingleArg(valueIds[0]) : QString();
    // No stored argument gives an empty string, which hides the entries without asking the
    // expression parser.
    const bool show = !arg.isEmpty() && EXPR_IsAddressExpr(arg);
    for (I32 id : valueIds) {
      QAction* a = CMD_GetAction(id);
      if (!a) continue;
      // These entries stay enabled at all times; whether they apply is expressed by visibility
      // alone.
      CMD_SetEnabledState(id, true, true);
      if (a->isVisible() != show) a->setVisible(show);
    }
  }
  UpdateActionTextFileSave();
  UpdateActionTextWindowShowFullScreen();
}

void CMainWindow::UpdateActionTextFileSave() {
  // Stays empty when the source state cannot be read, which gives the texts without a document
  // name.
  QString name;
  MW_SOURCE_STATE src;
  if (MW_ReadSourceState(sourceWindow, &src)) name = src.currentName;
  // The texts of the last name are kept: the same document builds nothing.
  static QString lastName;
  // Built for the empty name that lastName starts with, so the pair agrees from the beginning and
  // a first run without a document needs no rebuild.
  static QString texts[3] = {MW_SaveActionText(0, QString()), MW_SaveActionText(1, QString()),
                             MW_SaveActionText(2, QString())};
  if (name != lastName) {
    // lastName and texts must change together, or later calls would keep showing the texts of
    // another document.
    lastName = name;
    for (int i = 0; i < 3; i++) texts[i] = MW_SaveActionText(i, name);
  }
  // The order must match the which values of MW_SaveActionText, since index i picks both the text
  // and the action.
  QAction* const actions[3] = {ui.actionFileSave, ui.actionFileSaveAs, ui.actionFileSaveCopyAs};
  // The comparison is with the action's present text and not with the name, so a text changed
  // elsewhere is restored even when the document is the same.
  for (int i = 0; i < 3; i++)
    if (actions[i] && actions[i]->text() != texts[i]) actions[i]->setText(texts[i]);
}

void CMainWindow::UpdateActionTextWindowShowFullScreen() {
  if (!ui.actionWindowShowFullScreen) return;
  // The window state is a set of flags, so full screen is tested as a bit: a window that is both
  // maximized and full screen still gets "Exit Full Screen". The text names what the action will
  // do next, not the present state.
  ui.actionWindowShowFullScreen->setText((QWidget::windowState() & Qt::WindowFullScreen) ? QStringLiteral("Exit Full Screen")
                                                                                         : QStringLiteral("Enter Full Screen"));
}
