/* zkernel_os.c: RTOS awareness for the scheduler of firmware/rtos as a
 * native library: the task list from the kernel's task table through the
 * host's symbol, memory and list-view services, a task's saved registers
 * from its stack frame, and the address where tasks switch, for both ports
 * of the kernel (Cortex-M and the cooperative RV32 one). Built several
 * times with switches that make it one of the faulty libraries a host must
 * refuse. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "osplugin_api.h"

#define ZKOS_EXPORT __attribute__((visibility("default")))

static const OSPLUGIN_HOST_API* host;

/* Task record layout, read from the program's debug information. */
static struct {
  int32_t sp, name, prio, state, id;
  int ok;
} tcb;

/* The port the program was built with, asked once per session: the
 * cooperative RV32 port switches in a function, the Cortex-M one in an
 * exception handler. */
static struct {
  uint32_t rv_switch; /* address of the RV32 switch function, 0 for Cortex-M */
  int known;
} port;

static int is_rv32(void) {
  if (!port.known) {
    int32_t addr = 0;
    uint32_t size = 0;
    port.rv_switch = host->DEBUGGER_GetSymInfo("rtos_port_switch", 0, &addr, &size) == 0 ? (uint32_t)addr : 0;
    port.known = 1;
  }
  return port.rv_switch != 0;
}

static int member(const char* name, int32_t* offset) {
  uint32_t size = 0;
  return host->DEBUGGER_GetSymInfo("TCB", name, offset, &size);
}

static int read_layout(void) {
  if (tcb.ok) return 0;
  if (member("sp", &tcb.sp) || member("name", &tcb.name) || member("prio", &tcb.prio) ||
      member("state", &tcb.state) || member("id", &tcb.id))
    return -1;
  tcb.ok = 1;
  return 0;
}

static uint32_t read32(uint32_t addr, int* ok) {
  uint32_t v = 0;
  if (host->DEBUGGER_ReadMem(addr, 4, &v) != 4) *ok = 0;
  return v;
}

static uint8_t read8(uint32_t addr, int* ok) {
  uint8_t v = 0;
  if (host->DEBUGGER_ReadMem(addr, 1, &v) != 1) *ok = 0;
  return v;
}

static const char* state_text(uint8_t state, int running) {
  if (running) return "Running";
  switch (state) {
    case 0: return "Ready";
    case 1: return "Waiting";
    case 2: return "Waiting (delay)";
    case 3: return "Suspended";
    default: return "Unknown";
  }
}

/* The kernel's task table: its address and the number of tasks in it. */
static int task_table(uint32_t* table, uint32_t* count) {
  int32_t addr = 0, caddr = 0;
  uint32_t size = 0, csize = 0;
  int ok = 1;
  if (host->DEBUGGER_GetSymInfo("s_tasks", 0, &addr, &size) || !addr) return -1;
  if (host->DEBUGGER_GetSymInfo("s_task_count", 0, &caddr, &csize) || !caddr) return -1;
  *table = (uint32_t)addr;
  *count = read32((uint32_t)caddr, &ok);
  if (!ok || *count > size / 4) return -1;
  return 0;
}

/* One task row as read from the target. */
typedef struct {
  uint32_t tcb;
  char name[32];
  uint8_t prio, state;
} ZKOS_ROW;

#define ZKOS_MAX_ROWS 256

/* Every task is read before the list is touched: when the target cannot be
 * read (disconnected, or the kernel not started yet) the rows of the last
 * good update stay and the update fails. */
static int32_t on_update(int32_t user) {
  (void)user;
  static ZKOS_ROW rows[ZKOS_MAX_ROWS];
  uint32_t view = host->DEBUGGER_GetListView(0);
  uint32_t table = 0, count = 0;
  if (!view || read_layout() || task_table(&table, &count) || count > ZKOS_MAX_ROWS) return -1;
  int32_t cur = 0;
  uint32_t csize = 0;
  int ok = 1;
  host->DEBUGGER_GetSymInfo("g_current", 0, &cur, &csize);
  const uint32_t current = cur ? read32((uint32_t)cur, &ok) : 0;
  for (uint32_t i = 0; i < count && ok; i++) {
    ZKOS_ROW* r = &rows[i];
    r->tcb = read32(table + 4 * i, &ok);
    const uint32_t name_addr = read32(r->tcb + (uint32_t)tcb.name, &ok);
    memset(r->name, 0, sizeof r->name);
    if (ok) host->DEBUGGER_ReadMem(name_addr, sizeof r->name - 1, r->name); /* may end past the last string */
    r->prio = read8(r->tcb + (uint32_t)tcb.prio, &ok);
    r->state = read8(r->tcb + (uint32_t)tcb.state, &ok);
  }
  if (!ok) return -1;
  host->DEBUGGER_ListViewClear(view);
  if (host->DEBUGGER_ListViewGetColumnCount(view) <= 0) {
    host->DEBUGGER_ListViewAddColumn(view, "ID");
    host->DEBUGGER_ListViewAddColumn(view, "Name");
    host->DEBUGGER_ListViewAddColumn(view, "Priority");
    host->DEBUGGER_ListViewAddColumn(view, "State");
  }
  for (uint32_t i = 0; i < count; i++) {
    const ZKOS_ROW* r = &rows[i];
    char text[32];
    const int row = host->DEBUGGER_ListViewGetRowCount(view);
    host->DEBUGGER_ListViewAddRow(view);
    snprintf(text, sizeof text, "0x%08X", r->tcb);
    host->DEBUGGER_ListViewSetValue(view, row, 0, text);
    host->DEBUGGER_ListViewSetValue(view, row, 1, r->name);
    snprintf(text, sizeof text, "%u", r->prio);
    host->DEBUGGER_ListViewSetValue(view, row, 2, text);
    host->DEBUGGER_ListViewSetValue(view, row, 3, state_text(r->state, r->tcb == current));
  }
  return 0;
}

/* The index of a register name in the host's list, -1 when absent. */
static int reg_index(const char* names, const char* wanted) {
  int i = 0;
  const size_t n = strlen(wanted);
  for (const char* p = names; *p; i++) {
    const char* end = strchr(p, ',');
    const size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == n && strncasecmp(p, wanted, n) == 0) return i;
    if (!end) break;
    p = end + 1;
  }
  return -1;
}

/* The core's name of a register, or the other name it goes by. */
static int any_index(const char* names, const char* name) {
  static const char* const other[][2] = {
      {"SP", "R13"}, {"LR", "R14"}, {"PC", "R15"}, {"xPSR", "XPSR"}, {"ra", "x1"}, {"sp", "x2"},
      {"s0", "x8"}, {"s0", "fp"}, {"s1", "x9"}, {"s2", "x18"}, {"s3", "x19"}, {"s4", "x20"},
      {"s5", "x21"}, {"s6", "x22"}, {"s7", "x23"}, {"s8", "x24"}, {"s9", "x25"}, {"s10", "x26"},
      {"s11", "x27"}};
  int i = reg_index(names, name);
  for (unsigned k = 0; i < 0 && k < sizeof other / sizeof other[0]; k++)
    if (strcmp(other[k][0], name) == 0) i = reg_index(names, other[k][1]);
  return i;
}

static void set_reg(const char* names, int32_t count, uint64_t* values, uint8_t* states, const char* name, uint32_t v) {
  const int i = any_index(names, name);
  if (i < 0 || i >= count) return;
  values[i] = v;
  states[i] = 0;
}

/* RV32: the switch stored ra and s0-s11 in 16 words below the task's SP;
 * the task goes on at ra. The registers it does not keep stay unread. */
static int32_t get_rv32_regs(uint32_t sp, uint64_t* values, uint8_t* states, const char* names, int32_t count) {
  uint32_t frame[13];
  if (host->DEBUGGER_ReadMem(sp, sizeof frame, frame) != (int32_t)sizeof frame) return -1;
  static const char* const saved[13] = {"ra", "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11"};
  for (int i = 0; i < 13; i++) set_reg(names, count, values, states, saved[i], frame[i]);
  set_reg(names, count, values, states, "sp", sp + 64);
  set_reg(names, count, values, states, "pc", frame[0]);
  return 0;
}

/* A task's registers from the frame its switch left on its stack. Cortex-M:
 * R4-R11 and EXC_RETURN below the hardware's R0-R3, R12, LR, PC, xPSR. */
static int32_t get_task_regs(uint32_t task, const char* core, uint64_t* values, uint8_t* states, const char* names,
                             int32_t count) {
  (void)core;
  if (!values || !states || !names || count <= 0 || read_layout()) return -1;
  int ok = 1;
  const uint32_t sp = read32(task + (uint32_t)tcb.sp, &ok);
  if (!ok) return -1;
  if (is_rv32()) return get_rv32_regs(sp, values, states, names, count);
  uint32_t frame[17];
  if (host->DEBUGGER_ReadMem(sp, sizeof frame, frame) != (int32_t)sizeof frame) return -1;
  static const char* const soft[8] = {"R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11"};
  for (int i = 0; i < 8; i++) set_reg(names, count, values, states, soft[i], frame[i]);
  static const char* const hard[8] = {"R0", "R1", "R2", "R3", "R12", "LR", "PC", "xPSR"};
  for (int i = 0; i < 8; i++) set_reg(names, count, values, states, hard[i], frame[9 + i]);
  const int extended = (frame[8] & 0x10u) == 0;
  set_reg(names, count, values, states, "SP", sp + 17 * 4 + (extended ? 16 * 4 + 18 * 4 : 0));
  return 0;
}

static int32_t get_context_switch_info(OSPLUGIN_SWITCH_INFO* info) {
  int32_t addr = 0;
  uint32_t size = 0;
  if (!info) return -1;
  if (is_rv32()) {
    info->Count = 1;
    info->Addrs[0] = port.rv_switch;
    return 0;
  }
  /* Where the next task is restored: the port's label where it has one,
   * else the switch handler's entry. */
  if (host->DEBUGGER_GetSymInfo("ctx_switch_done", 0, &addr, &size) || !addr)
    if (host->DEBUGGER_GetSymInfo("PendSV_Handler", 0, &addr, &size) || !addr) return -1;
  info->Count = 1;
  info->Addrs[0] = (uint32_t)addr & ~1u;
  return 0;
}

static int32_t on_init(void) { return 0; }
static int32_t on_debug_start(void) { return 0; }
static int32_t on_debug_end(void) {
  tcb.ok = 0;
  port.known = 0;
  return 0;
}

#ifdef ZKOS_UNRESOLVED
extern int zkos_symbol_nothing_defines(void);
#endif

ZKOS_EXPORT int32_t PLUGIN_GetName(char* buffer, int32_t size) {
#ifdef ZKOS_NO_NAME
  (void)buffer;
  (void)size;
  return -1;
#else
  if (!buffer || size < 8) return -1;
  snprintf(buffer, (size_t)size, "%s", "ZKernel (native)");
  return 0;
#endif
}

#ifndef ZKOS_NO_VERSION
ZKOS_EXPORT int32_t PLUGIN_GetVersion(int32_t* version) {
  if (!version) return -1;
  *version = 102;
#ifdef ZKOS_UNRESOLVED
  *version += zkos_symbol_nothing_defines();
#endif
  return 0;
}
#endif

ZKOS_EXPORT int32_t PLUGIN_SetAPI(const OSPLUGIN_HOST_API* api) {
  host = api;
  return api ? 0 : -1;
}

ZKOS_EXPORT int32_t PLUGIN_GetAPI(OSPLUGIN_PLUGIN_API* api, int32_t count) {
#ifdef ZKOS_REFUSE_TABLE
  (void)api;
  (void)count;
  (void)on_init, (void)on_debug_start, (void)on_debug_end, (void)on_update, (void)get_context_switch_info,
      (void)get_task_regs;
  return -1;
#else
  if (!api || count < 11) return -1;
  api->OnInit = on_init;
  api->OnDebugStart = on_debug_start;
  api->OnDebugEnd = on_debug_end;
  api->OnUpdate = on_update;
  api->pfGetContextSwitchInfo = get_context_switch_info;
  api->GetTaskRegsV2 = get_task_regs;
#ifdef ZKOS_OVERRUN
  /* Built for a longer table than the host gave. */
  void** entries = (void**)((char*)api + 8);
  entries[11] = (void*)on_init;
  entries[12] = (void*)on_update;
#endif
  return 0;
#endif
}
