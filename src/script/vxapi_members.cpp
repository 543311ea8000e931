// vxapi_members.cpp: the script implementation of every command with a
// prototype: one row per command (argument texts, log tag, waits, result
// width), a generic runner, and the members that do more than the rows say.
#include <QString>
#include <cstdlib>
#include <cstring>
#include <array>
#include <utility>

#include "commands/cmdrun.h"
#include "device/devjob.h"
#include "foundation/app/appvars.h"
#include "script/scrhost.h"
#include "script/scrinterp.h"
#include "script/scrservices.h"
#include "script/vxapi.h"
#include "script/vxconst.h"

namespace {

enum : U32 {
  F_ALWAYS = 1,    // the job waits run whatever the result
  F_BP = 2,        // then the breakpoint window's wait
  F_HALT = 4,      // then the wait for the halted target
  F_STARTUP = 8,   // the debug-session start-up wait's outcome is returned
  F_PUMP = 16,     // the job waits process GUI events
  F_R64 = 32,      // the full 64-bit result
  F_SEXT = 64,     // the low 32 bits sign-extended
  F_ACCESS = 128,  // target memory must be accessible before the command runs
};

typedef U64 (*_SPECIAL)(const U64* a);

// One member. conv holds one letter per prototype parameter:
//   u text (UTF-8)      c text (C string)     d decimal (int)
//   D decimal (unsigned 32)  L decimal (unsigned 64)  b "1" or "0"
//   a address text      h hex text (64)       x hex text (32)
//   T trace operation   R reset mode          C connect mode
//   B breakpoint type   E breakpoint type of the low 8 bits  y decimal of the low 8 bits
//   k colour name       f font name
// Texts (u, c) are checked against the script heap in parameter order.
struct _MEMBER {
  I32 id;
  const char* conv;
  const char* tag;  // null: "VXAPI::" + group + name + "Gen"
  U32 flags;
  I32 jobs[3];      // job waits in order, 0 ends
  _SPECIAL special; // does the whole work instead of the runner
};

U64 _EditPreference(const U64* a);
U64 _EditSysVar(const U64* a);
U64 _EditRefreshRate(const U64* a);
U64 _EditMemZone(const U64* a);
U64 _DebugReset(const U64* a);
U64 _ProcessExec(const U64* a);
U64 _SetJTAGConfig(const U64* a);
U64 _ConfigSWO(const U64* a);
U64 _SetSWO(const U64* a);
U64 _SetQVT(const U64* a);
U64 _DataOnAddr(const U64* a);
U64 _DataOnSymbol(const U64* a);
U64 _EditOnData(const U64* a);
U64 _EditOnSymbol(const U64* a);
U64 _SetReg(const U64* a);
U64 _GetReg(const U64* a);
U64 _Write(const U64* a);
U64 _Read(const U64* a);
U64 _ReadMemory(const U64* a);
U64 _FillMemory(const U64* a);
U64 _FillMemoryEx(const U64* a);
U64 _SaveMemory(const U64* a);

const I32 SCP = JT_SET_CONFIG_PARAM;

const _MEMBER _Members[] = {
    // File, Edit, Find, Tools, Help, Util, Script, OS, Window, Toolbar, Show
    {0, "", nullptr, 0, {}, nullptr},
    {1, "", nullptr, 0, {}, nullptr},
    {2, "u", nullptr, 0, {JT_END_DOWNLOAD}, nullptr},
    {3, "", nullptr, 0, {}, nullptr},
    {4, "d", nullptr, 0, {JT_END_DOWNLOAD}, nullptr},
    {5, "ua", nullptr, 0, {JT_END_DOWNLOAD}, nullptr},
    {6, "u", nullptr, 0, {}, nullptr},
    {7, "", nullptr, 0, {}, nullptr},
    {8, "", nullptr, 0, {}, nullptr},
    {9, "", nullptr, 0, {}, nullptr},
    {12, "u", nullptr, 0, {}, nullptr},
    {13, "u", nullptr, 0, {}, nullptr},
    {14, "uu", nullptr, 0, {}, nullptr},
    {15, "uu", nullptr, 0, {}, nullptr},
    {16, "u", nullptr, 0, {}, nullptr},
    {17, "", nullptr, 0, {}, nullptr},
    {18, "", nullptr, 0, {}, nullptr},
    {21, "dh", nullptr, 0, {}, _EditPreference},
    {22, "dh", nullptr, 0, {}, _EditSysVar},
    {23, "kc", nullptr, 0, {}, nullptr},
    {24, "fc", nullptr, 0, {}, nullptr},
    {25, "cd", nullptr, 0, {}, nullptr},
    {26, "cd", nullptr, 0, {}, _EditRefreshRate},
    {27, "cc", nullptr, 0, {}, _EditMemZone},
    {28, "c", nullptr, 0, {}, nullptr},
    {29, "c", nullptr, 0, {}, nullptr},
    {30, "c", nullptr, 0, {}, nullptr},
    {31, "u", "VXAPI::FindSrcFileGen", 0, {}, nullptr},
    {32, "c", "VXAPI::FindFuncGen", 0, {}, nullptr},
    {33, "c", nullptr, 0, {}, nullptr},
    {34, "", nullptr, 0, {JT_CONFIGURE}, nullptr},
    {35, "", nullptr, 0, {}, nullptr},
    {36, "", nullptr, 0, {}, nullptr},
    {37, "", nullptr, 0, {}, nullptr},
    {38, "", nullptr, 0, {}, nullptr},
    {71, "", nullptr, 0, {}, nullptr},
    {72, "", nullptr, 0, {}, nullptr},
    {73, "", nullptr, 0, {}, nullptr},
    {75, "", nullptr, 0, {}, nullptr},
    {76, "d", nullptr, 0, {}, nullptr},
    {77, "c", nullptr, 0, {}, nullptr},
    {78, "ch", nullptr, 0, {}, nullptr},
    {79, "cD", nullptr, 0, {}, nullptr},
    {80, "c", nullptr, 0, {}, nullptr},
    {81, "cc", nullptr, 0, {}, nullptr},
    {82, "c", nullptr, 0, {}, nullptr},
    {107, "c", nullptr, 0, {}, nullptr},
    {108, "c", nullptr, 0, {}, nullptr},
    {109, "", nullptr, 0, {}, nullptr},
    {112, "cd", nullptr, 0, {}, nullptr},
    {113, "cc", nullptr, 0, {}, nullptr},
    {114, "ccd", nullptr, 0, {}, nullptr},
    {115, "cc", nullptr, 0, {}, nullptr},
    {116, "c", nullptr, 0, {}, nullptr},
    {117, "c", nullptr, 0, {}, nullptr},
    {118, "c", nullptr, 0, {}, nullptr},
    {119, "d", nullptr, 0, {}, nullptr},
    {124, "D", nullptr, 0, {}, nullptr},
    {125, "cc", nullptr, 0, {}, nullptr},
    {126, "c", nullptr, 0, {}, nullptr},
    {127, "c", nullptr, 0, {}, nullptr},
    {133, "cc", nullptr, 0, {}, nullptr},
    {134, "d", nullptr, 0, {}, nullptr},
    {135, "d", nullptr, 0, {}, nullptr},
    {136, "d", nullptr, 0, {}, nullptr},
    {137, "cd", nullptr, 0, {}, nullptr},
    {173, "c", nullptr, 0, {}, nullptr},
    {174, "c", nullptr, 0, {}, nullptr},
    {175, "c", nullptr, 0, {}, nullptr},
    {176, "c", nullptr, 0, {}, nullptr},
    {177, "c", nullptr, 0, {}, nullptr},
    {178, "c", nullptr, 0, {}, nullptr},
    {179, "c", nullptr, 0, {}, nullptr},
    {180, "d", nullptr, 0, {}, nullptr},
    {181, "a", nullptr, 0, {}, nullptr},
    {182, "d", nullptr, 0, {}, nullptr},
    {183, "", nullptr, 0, {}, nullptr},
    {184, "", nullptr, 0, {}, nullptr},
    {185, "", nullptr, 0, {}, nullptr},
    {186, "", nullptr, 0, {}, nullptr},
    {187, "c", nullptr, 0, {}, nullptr},
    {188, "c", nullptr, 0, {}, nullptr},
    {189, "c", nullptr, 0, {}, nullptr},
    {246, "c", nullptr, F_R64, {}, nullptr},
    {252, "cdc", nullptr, 0, {}, nullptr},
    {253, "ucD", "VXAPI::ExportDasmGen", 0, {}, nullptr},
    {254, "uL", nullptr, 0, {}, nullptr},
    {255, "u", nullptr, 0, {}, nullptr},
    {256, "u", nullptr, 0, {}, nullptr},
    {257, "cddc", "VXAPI::ExportCodeProfileCSVGen", 0, {}, nullptr},
    {268, "", nullptr, 0, {}, nullptr},
    {278, "c", nullptr, 0, {}, nullptr},
    {279, "c", nullptr, 0, {}, nullptr},
    {280, "cd", nullptr, 0, {}, nullptr},
    {281, "c", nullptr, 0, {}, nullptr},
    // Trace, Profile, Coverage, Process, Project
    {190, "Tc", nullptr, F_ALWAYS, {JT_SET_TPS}, nullptr},
    {191, "c", nullptr, F_ALWAYS, {JT_CLEAR_TPS}, nullptr},
    {192, "c", nullptr, F_ALWAYS, {JT_SET_TPS}, nullptr},
    {193, "c", nullptr, F_ALWAYS, {JT_SET_TPS}, nullptr},
    {194, "", nullptr, F_ALWAYS, {JT_CLEAR_ALL_TPS}, nullptr},
    {195, "", nullptr, 0, {}, nullptr},
    {266, "c", nullptr, 0, {}, nullptr},
    {267, "c", nullptr, 0, {}, nullptr},
    {269, "c", nullptr, 0, {}, nullptr},
    {270, "c", nullptr, 0, {}, nullptr},
    {271, "", nullptr, 0, {}, nullptr},
    {138, "ccd", nullptr, 0, {}, _ProcessExec},
    {139, "c", nullptr, 0, {SCP}, nullptr},
    {140, "c", nullptr, 0, {SCP}, nullptr},
    {141, "u", nullptr, 0, {SCP}, nullptr},
    {142, "u", nullptr, 0, {SCP}, nullptr},
    {143, "u", nullptr, 0, {}, nullptr},
    {144, "cc", nullptr, 0, {SCP}, nullptr},
    {145, "c", nullptr, 0, {SCP}, nullptr},
    {146, "c", nullptr, 0, {SCP}, nullptr},
    {147, "dd", nullptr, 0, {}, _SetJTAGConfig},
    {148, "cc", nullptr, 0, {}, _ConfigSWO},
    {149, "dcc", nullptr, 0, {}, _SetSWO},
    {150, "d", nullptr, 0, {}, nullptr},
    {151, "c", nullptr, 0, {}, nullptr},
    {152, "d", nullptr, 0, {}, _SetQVT},
    {153, "ax", nullptr, 0, {}, nullptr},
    {154, "u", nullptr, 0, {}, nullptr},
    {155, "u", nullptr, 0, {}, nullptr},
    {156, "cu", nullptr, 0, {}, nullptr},
    {157, "cu", nullptr, 0, {}, nullptr},
    {158, "u", nullptr, 0, {}, nullptr},
    {159, "u", nullptr, 0, {}, nullptr},
    {160, "u", "VXAPI::ProjectSetDasmPluginGen", 0, {}, nullptr},
    {161, "u", nullptr, 0, {}, nullptr},
    {162, "d", nullptr, 0, {}, nullptr},
    {163, "cd", nullptr, 0, {}, nullptr},
    {164, "u", nullptr, 0, {}, nullptr},
    {165, "d", nullptr, 0, {}, nullptr},
    {166, "dddd", nullptr, 0, {}, nullptr},
    {167, "uLb", nullptr, 0, {}, nullptr},
    {168, "u", nullptr, 0, {}, nullptr},
    {169, "u", nullptr, 0, {}, nullptr},
    {170, "x", nullptr, 0, {}, nullptr},
    {171, "c", nullptr, 0, {}, nullptr},
    {172, "x", nullptr, 0, {}, nullptr},
    // Snapshot, Target, Debug, Timeline
    {65, "c", nullptr, 0, {}, nullptr},
    {66, "hx", nullptr, 0, {}, nullptr},
    {67, "c", nullptr, 0, {}, nullptr},
    {68, "h", nullptr, 0, {}, nullptr},
    {69, "c", nullptr, F_R64, {}, nullptr},
    {70, "h", nullptr, 0, {}, nullptr},
    {225, "cx", nullptr, 0, {}, _SetReg},
    {226, "c", nullptr, F_R64, {}, _GetReg},
    {227, "ah", nullptr, 0, {}, _Write},
    {228, "ah", nullptr, 0, {}, _Write},
    {229, "ah", nullptr, 0, {}, _Write},
    {230, "ah", nullptr, 0, {}, _Write},
    {231, "a", nullptr, F_R64, {}, _Read},
    {232, "a", nullptr, 0, {}, _Read},
    {233, "a", nullptr, 0, {}, _Read},
    {234, "a", nullptr, 0, {}, _Read},
    {235, "ax", nullptr, 0, {}, _ReadMemory},
    {236, "axx", nullptr, 0, {}, _FillMemory},
    {237, "axxh", nullptr, 0, {}, _FillMemoryEx},
    {238, "uax", nullptr, 0, {}, _SaveMemory},
    {239, "ua", nullptr, F_ACCESS, {JT_BEGIN_DOWNLOAD, JT_WRITE_MEM, JT_END_DOWNLOAD}, nullptr},
    {240, "D", nullptr, 0, {SCP}, nullptr},
    {241, "d", nullptr, 0, {SCP}, nullptr},
    {242, "u", nullptr, 0, {}, nullptr},
    {243, "cax", nullptr, 0, {}, nullptr},
    {244, "d", nullptr, 0, {}, nullptr},
    {245, "", nullptr, 0, {JT_ERASE_CHIP}, nullptr},
    {39, "", nullptr, F_STARTUP, {}, nullptr},
    {40, "", nullptr, 0, {JT_DISCONNECT}, nullptr},
    {41, "", nullptr, F_STARTUP, {}, nullptr},
    {42, "", nullptr, 0, {JT_DISCONNECT}, nullptr},
    {43, "", nullptr, 0, {JT_END_DOWNLOAD}, nullptr},
    {44, "", nullptr, 0, {JT_CONTINUE}, nullptr},
    {45, "", nullptr, F_HALT, {JT_HALT}, nullptr},
    {46, "", nullptr, 0, {}, _DebugReset},
    {47, "", nullptr, 0, {JT_STEP_INTO, JT_STEP_INST}, nullptr},
    {48, "", nullptr, 0, {JT_STEP_OVER, JT_STEP_INST}, nullptr},
    {49, "", nullptr, 0, {JT_STEP_OUT, JT_STEP_INST}, nullptr},
    {50, "a", nullptr, 0, {JT_WRITE_REGS}, nullptr},
    {51, "c", "VXAPI::DebugSetNextStmntGen", 0, {JT_WRITE_REGS}, nullptr},
    {52, "c", nullptr, 0, {}, nullptr},
    {53, "R", nullptr, 0, {}, nullptr},
    {54, "C", nullptr, 0, {}, nullptr},
    {55, "ax", nullptr, 0, {}, nullptr},
    {56, "", nullptr, 0, {}, nullptr},
    {57, "u", nullptr, 0, {}, nullptr},
    {58, "uD", nullptr, 0, {}, nullptr},
    {83, "", nullptr, 0, {}, nullptr},
    // Break, Exec, Elf
    {196, "c", nullptr, F_BP, {}, nullptr},
    {197, "cB", nullptr, F_BP, {}, nullptr},
    {198, "c", nullptr, F_BP, {}, nullptr},
    {199, "c", nullptr, F_BP, {}, nullptr},
    {200, "c", nullptr, F_BP, {}, nullptr},
    {201, "", nullptr, F_BP, {}, nullptr},
    {202, "", nullptr, F_BP, {}, nullptr},
    {203, "aaddxx", nullptr, 0, {}, _DataOnAddr},
    {204, "aaddxx", nullptr, 0, {}, _DataOnAddr},
    {205, "aaddxx", nullptr, 0, {}, _DataOnAddr},
    {206, "aaddxx", nullptr, 0, {}, _DataOnAddr},
    {207, "cddxx", nullptr, 0, {}, _DataOnSymbol},
    {208, "cddxx", nullptr, 0, {}, _DataOnSymbol},
    {209, "cddxx", nullptr, 0, {}, _DataOnSymbol},
    {210, "cddxx", nullptr, 0, {}, _DataOnSymbol},
    {211, "a", nullptr, F_BP, {}, nullptr},
    {212, "aE", nullptr, F_BP, {}, nullptr},
    {213, "a", nullptr, F_BP, {}, nullptr},
    {214, "a", nullptr, F_BP, {}, nullptr},
    {215, "a", nullptr, F_BP, {}, nullptr},
    {216, "", nullptr, F_BP, {}, nullptr},
    {217, "", nullptr, F_BP, {}, nullptr},
    {218, "ccddccc", nullptr, 0, {}, nullptr},
    {219, "aaddxx", nullptr, 0, {}, _EditOnData},
    {220, "cddxx", nullptr, 0, {}, _EditOnSymbol},
    {221, "D", nullptr, F_BP, {}, nullptr},
    {222, "cy", nullptr, F_BP, {}, nullptr},
    {223, "cc", nullptr, F_BP, {}, nullptr},
    {224, "ac", "VXAPI::BreakSetCommandOnAddrGen", F_BP, {}, nullptr},
    {247, "", nullptr, F_PUMP, {JT_CONNECT}, nullptr},
    {248, "", nullptr, F_HALT, {JT_RESET}, nullptr},
    {249, "u", nullptr, 0, {JT_BEGIN_DOWNLOAD, JT_WRITE_MEM, JT_END_DOWNLOAD}, nullptr},
    {250, "c", nullptr, 0, {JT_EXEC_VEXO_CMD}, nullptr},
    {251, "cd", nullptr, 0, {JT_EXEC_VEXO_CMD}, nullptr},
    {258, "", nullptr, F_R64, {}, nullptr},
    {259, "", nullptr, F_SEXT, {}, nullptr},
    {260, "", nullptr, F_R64, {}, nullptr},
    {261, "", nullptr, F_R64, {}, nullptr},
    {262, "c", nullptr, 0, {}, nullptr},
    {263, "", nullptr, 0, {}, nullptr},
    {264, "D", nullptr, 0, {}, nullptr},
    {265, "D", nullptr, 0, {}, nullptr},
};

// Row index by command id, -1 where the command has no member.
struct _INDEX {
  int row[CMD_NUM_COMMANDS];
  _INDEX() {
    for (int& r : row) r = -1;
    for (int i = 0; i < (int)(sizeof _Members / sizeof _Members[0]); i++) row[_Members[i].id] = i;
  }
};
const _INDEX& _Index() {
  static const _INDEX index;
  return index;
}

const _MEMBER* _Find(I32 id) {
  if ((U32)id >= (U32)CMD_NUM_COMMANDS) return nullptr;
  const int r = _Index().row[id];
  return r < 0 ? nullptr : &_Members[r];
}

// The member of the call being run (members nest through script calls).
thread_local const _MEMBER* _current = nullptr;

struct _Current {
  const _MEMBER* saved;
  explicit _Current(const _MEMBER* m) : saved(_current) { _current = m; }
  ~_Current() { _current = saved; }
};

QByteArray _Tag(const _MEMBER* m) {
  if (m->tag) return QByteArray(m->tag);
  QString name = CMD_GetName(m->id);
  name.remove(QLatin1Char('.'));
  return "VXAPI::" + name.toLatin1() + "Gen";
}

const char* _Text(U64 v) { return (const char*)(uintptr_t)v; }

const char* _ResetModeName(I32 mode) {
  static const char* const names[] = {"RM_RESET_HALT", "RM_BREAK_AT_SYMBOL", "RM_RESET_AND_RUN"};
  return mode >= 0 && mode < 3 ? names[mode] : "";
}
const char* _ConnectModeName(I32 mode) {
  static const char* const names[] = {"CM_DOWNLOAD_RESET", "CM_ATTACH", "CM_ATTACH_HALT"};
  return mode >= 0 && mode < 3 ? names[mode] : "";
}
const char* _FontName(U32 id) {
  static const char* const names[] = {"FONT_APP",          "FONT_APP_MONO",     "FONT_ASM_CODE",  "FONT_CONSOLE",
                                      "FONT_EXEC_CNT_ASM", "FONT_EXEC_CNT_SRC", "FONT_ITEM_NAME", "FONT_ITEM_VALUE",
                                      "FONT_LINE_NUMBERS", "FONT_SRC_CODE",     "FONT_TABLE_HEADER"};
  return id < 11 ? names[id] : "";
}
QString _ColorName(U32 id) {
  const SCR_SERVICES* s = SCR_GetServices();
  if (id > 42 || !s || !s->colorName) return QString();
  const char* name = s->colorName((int)id);
  return QString::fromLatin1(name ? name : "");
}

QString _Convert(char code, U64 v) {
  switch (code) {
    case 'u': return QString::fromUtf8(_Text(v));
    case 'c': return QString::fromLatin1(_Text(v));
    case 'd': return QString::number((I32)v);
    case 'D': return QString::number((U32)v);
    case 'L': return QString::number(v);
    case 'b': return (I32)v != 0 ? QStringLiteral("1") : QStringLiteral("0");
    case 'a': return VXAPI::AddressText(v);
    case 'h': return VXAPI::HexText(v);
    case 'x': return VXAPI::HexText((U32)v);
    case 'T': return (I32)v == 0 ? QStringLiteral("TP_OP_START_TRACE")
                     : (I32)v == 1 ? QStringLiteral("TP_OP_STOP_TRACE")
                                   : QString();
    case 'R': return QLatin1String(_ResetModeName((I32)v));
    case 'C': return QLatin1String(_ConnectModeName((I32)v));
    case 'B': return QLatin1String(VXAPI::GetBPTypeName((I32)v));
    case 'E': return QLatin1String(VXAPI::GetBPTypeName((U8)v));
    case 'y': return QString::number((U8)v);
    case 'k': return _ColorName((U32)v);
    case 'f': return QLatin1String(_FontName((U32)v));
  }
  return QString();
}

// Checks the member's texts in parameter order; false at the first that is
// not a text of the script (reported with the member's tag).
bool _CheckTexts(const _MEMBER* m, const U64* a) {
  const QByteArray tag = _Tag(m);
  for (int i = 0; m->conv[i]; i++)
    if ((m->conv[i] == 'u' || m->conv[i] == 'c') && !SCR_CheckStringArg(a[i], tag.constData(), true)) return false;
  return true;
}

CMD_VALUES _Values(const _MEMBER* m, const U64* a) {
  CMD_VALUES values;
  for (int i = 0; m->conv[i]; i++) values.append(_Convert(m->conv[i], a[i]));
  return values;
}

U64 _Refused(const _MEMBER* m) { return (m->flags & (F_R64 | F_SEXT)) ? ~(U64)0 : 0xFFFFFFFFu; }

U64 _Width(const _MEMBER* m, I64 result) {
  if (m->flags & F_R64) return (U64)result;
  if (m->flags & F_SEXT) return (U64)(I64)(I32)result;
  return (U32)result;
}

void _JobWaits(const _MEMBER* m) {
  for (I32 job : m->jobs)
    if (job) VXAPI::WaitForJob((JOB_TYPES)job, (m->flags & F_PUMP) != 0);
}

U64 _RunMember(const _MEMBER* m, const U64* a) {
  if (!_CheckTexts(m, a)) return _Refused(m);
  if ((m->flags & F_ACCESS) && !VXAPI::CanAccessTargetMemory()) return _Refused(m);
  I64 result = CMD_ExecuteFromScript(m->id, _Values(m, a));
  if (result >= 0 || (m->flags & F_ALWAYS)) {
    _JobWaits(m);
    if (m->flags & F_HALT) VXAPI::WaitForTargetHaltedOrTO();
    if (m->flags & F_BP) VXAPI::WaitForBpWinUpdateComplete();
  }
  if (result >= 0 && (m->flags & F_STARTUP)) result = VXAPI::WaitForDebugSessionStartupCompletion();
  return _Width(m, result);
}

template <int ID>
U64 _Entry(const U64* a) {
  const _MEMBER* m = _Find(ID);
  _Current current(m);
  return m->special ? m->special(a) : _RunMember(m, a);
}

template <int... IDS>
constexpr std::array<SCR_NATIVE_FUNC, sizeof...(IDS)> _MakeEntries(std::integer_sequence<int, IDS...>) {
  return {{&_Entry<IDS>...}};
}

// ---- members that do more than their row -------------------------------------------

U64 _EditPreference(const U64* a) {
  const SCR_SYSVAR_SERVICES* s = SCR_GetSysVarServices();
  if (!s || !s->editPreference || !s->editPreference((I32)a[0], (I64)a[1], true, true)) return 0xFFFFFFFFu;
  // the command's own failure is the script's failure too
  if (!CMD_IsEnabled(_current->id) || CMD_GetResult(_current->id) < 0) return 0xFFFFFFFFu;
  return 0;
}

U64 _EditSysVar(const U64* a) { return (U32)VXAPI::EditSysVar((I32)a[0], (I64)a[1]); }

U64 _EditRefreshRate(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  return (U32)VXAPI::EditRefreshRate(_Text(a[0]), (I32)a[1]);
}

U64 _EditMemZone(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  return (U32)VXAPI::EditMemZone(_Text(a[0]), _Text(a[1]));
}

U64 _DebugReset(const U64*) { return (U32)VXAPI::DebugReset(); }

U64 _ProcessExec(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  // a command that cannot run leaves an earlier run's value behind
  if (!CMD_IsEnabledNow(_current->id)) return 0xFFFFFFFFu;
  CMD_ExecuteFromScript(_current->id, _Values(_current, a));
  return (U32)CMD_GetResult(_current->id);
}

U64 _SetJTAGConfig(const U64* a) { return (U32)VXAPI::SetJTAGConfig((I32)a[0], (I32)a[1]); }

// Runs the command of the current member without its row's waits.
I64 _RunBare(const U64* a, bool* refused) {
  *refused = !_CheckTexts(_current, a);
  return *refused ? -1 : CMD_ExecuteFromScript(_current->id, _Values(_current, a));
}

U64 _ConfigSWO(const U64* a) {
  bool refused;
  const I64 result = _RunBare(a, &refused);
  const SCR_SYSVAR_SERVICES* s = SCR_GetSysVarServices();
  const I64 source = s && s->currentValue ? s->currentValue(VAR_TRACE_SOURCE) : 0;
  if (result >= 0 && source == 3) VXAPI::WaitForJob(JT_START_SWO_TRACE, false);
  return (U32)result;
}

U64 _SetSWO(const U64* a) {
  bool refused;
  const I64 result = _RunBare(a, &refused);
  if (result >= 0 && (I32)a[0] != 0) VXAPI::WaitForJob(JT_START_SWO_TRACE, false);
  return (U32)result;
}

U64 _SetQVT(const U64* a) {
  bool refused;
  const I64 result = _RunBare(a, &refused);
  if (result >= 0) VXAPI::WaitForJob((I32)a[0] != 0 ? JT_START_QVT : JT_STOP_QVT, false);
  return (U32)result;
}

U64 _DataOnAddr(const U64* a) {
  return (U32)VXAPI::SetDataBreakOnAddr(_current->id, (I64)a[0], (I64)a[1], (U8)a[2], (U8)a[3], (U32)a[4],
                                        (U32)a[5]);
}

U64 _DataOnSymbol(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  return (U32)VXAPI::SetDataBreakOnSymbol(_current->id, _Text(a[0]), (U8)a[1], (U8)a[2], (U32)a[3], (U32)a[4]);
}

U64 _EditOnData(const U64* a) {
  return (U32)VXAPI::EditDataBreakOnAddr((I64)a[0], (I64)a[1], (U8)a[2], (U8)a[3], (U32)a[4], (U32)a[5]);
}

U64 _EditOnSymbol(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  return (U32)VXAPI::EditDataBreakOnSymbol(_Text(a[0]), (U8)a[1], (U8)a[2], (U32)a[3], (U32)a[4]);
}

U64 _SetReg(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  return (U32)VXAPI::SetTargetReg(_Text(a[0]), (U32)a[1], false);
}

U64 _GetReg(const U64* a) {
  if (!_CheckTexts(_current, a)) return ~(U64)0;
  return (U64)VXAPI::GetTargetReg(_Text(a[0]), false);
}

// Target.WriteU64 .. WriteU8 (ids 227 .. 230): the value cut to the width.
U64 _Write(const U64* a) {
  const U8 width = (U8)(8 >> (_current->id - 227));
  const U64 mask = width == 8 ? ~(U64)0 : (((U64)1 << (width * 8)) - 1);
  return (U32)VXAPI::WriteTargetValue((I64)a[0], width, (I64)(a[1] & mask), false);
}

// Target.ReadU64 .. ReadU8 (ids 231 .. 234): anything but the whole width
// read is a failure, all ones in that width.
U64 _Read(const U64* a) {
  const U8 width = (U8)(8 >> (_current->id - 231));
  U8 buffer[8] = {0};
  const int result = VXAPI::ReadTargetValue((I64)a[0], width, buffer, false);
  const U64 ones = width == 8 ? ~(U64)0 : (((U64)1 << (width * 8)) - 1);
  if (result != width) return ones;
  U64 v = 0;
  for (int i = width - 1; i >= 0; i--) v = (v << 8) | buffer[i];
  return v;
}

U64 _ReadMemory(const U64* a) {
  const U32 size = (U32)a[1];
  const U32 bytes = size < 0x4000000u ? size : 0x4000000u;
  void* buffer = malloc(bytes ? bytes : 1);
  if (!buffer) return 0xFFFFFFFFu;
  const int result = VXAPI::ReadTargetMemoryInto((I64)a[0], size, buffer, bytes, false);
  free(buffer);
  return (U32)result;
}

U64 _FillMemory(const U64* a) { return (U32)VXAPI::FillTargetMemory((I64)a[0], (U32)a[1], (U8)a[2]); }

U64 _FillMemoryEx(const U64* a) {
  return (U32)VXAPI::FillTargetMemoryEx((I64)a[0], (U32)a[1], (U8)a[2], (I64)a[3]);
}

U64 _SaveMemory(const U64* a) {
  if (!_CheckTexts(_current, a)) return 0xFFFFFFFFu;
  return (U32)VXAPI::SaveTargetMemory(_Text(a[0]), (I64)a[1], (U32)a[2]);
}

}  // namespace

QString VXAPI::MemberTag(I32 id) {
  const _MEMBER* m = _Find(id);
  return m ? QString::fromLatin1(_Tag(m)) : QString();
}

I32 VXAPI::RunningCommandId() { return _current ? _current->id : -1; }

CMD_API_FUNC VXAPI_GetApiFunc(I32 id) {
  static const auto entries = _MakeEntries(std::make_integer_sequence<int, CMD_NUM_COMMANDS>());
  if (!_Find(id)) return nullptr;
  return reinterpret_cast<CMD_API_FUNC>(reinterpret_cast<void (*)()>(entries[(size_t)id]));
}
