// zkernel.js: RTOS awareness for the scheduler of firmware/rtos as a
// script: the task list from the kernel's task table, a task's saved
// registers from the frame its last switch left on its stack, and the
// address where tasks switch. It shows the same rows as the native library
// zkernel_os does.

var columnsSet = false;
var port = -1;  // 1 RISC-V, 0 Cortex-M, -1 not asked yet
// The rows an update read, kept from call to call: the context keeps every
// object it made, so no new arrays per update.
var rowIds = [], rowNames = [], rowPrios = [], rowStates = [], rowHandles = [];
// Per task index, the expressions of its fields, made once (each new text
// stays in the context's heap).
var nameExprs = [], prioExprs = [], stateExprs = [];

function hex8(n) {
  var digits = "0123456789ABCDEF", s = "";
  for (var i = 0; i < 8; i++) {
    s = digits.charAt(n % 16) + s;
    n = Math.floor(n / 16);
  }
  return "0x" + s;
}

function stateText(state, running) {
  if (running) return "Running";
  if (state == 0) return "Ready";
  if (state == 1) return "Waiting";
  if (state == 2) return "Waiting (delay)";
  if (state == 3) return "Suspended";
  return "Unknown";
}

function init() {}

function getOSName() { return "ZKernel"; }

// One row per task in creation order; the task record's address is the
// row's handle, which getregs receives. Every task is read before the
// window is touched: when the target cannot be read (disconnected, or the
// kernel not started yet) the rows of the last good update stay.
function update() {
  port = -1;
  var count = Debug.evaluate("s_task_count");
  var tasks = Debug.evaluate("s_tasks");
  var current = Debug.evaluate("g_current");
  if (typeof count != "number" || typeof tasks != "object") return;
  // Field by field: a whole record would build its stack as an Array, and
  // the context keeps every object it made.
  var n = 0;
  for (var i = 0; i < count && i < tasks.length; i++) {
    var t = tasks[i];
    if (i >= nameExprs.length) {
      var task = "s_tasks[" + i + "]->";
      nameExprs[i] = task + "name";
      prioExprs[i] = task + "prio";
      stateExprs[i] = task + "state";
    }
    var name = Debug.evaluate(nameExprs[i]);
    var prio = Debug.evaluate(prioExprs[i]);
    var state = Debug.evaluate(stateExprs[i]);
    if (typeof t != "number" || typeof name == "undefined" || typeof prio != "number" || typeof state != "number")
      return;
    // The id's text made only when the task record changed.
    if (rowHandles[n] != t || typeof rowIds[n] != "string") rowIds[n] = hex8(t);
    rowNames[n] = "" + name;
    rowPrios[n] = "" + prio;
    rowStates[n] = stateText(state, t == current);
    rowHandles[n] = t;
    n++;
  }
  Threads.clear();
  if (!columnsSet) {
    Threads.setColumns("ID", "Name", "Priority", "State");
    Threads.setSortByNumber("Priority");
    columnsSet = true;
  }
  for (i = 0; i < n; i++) Threads.add(rowIds[i], rowNames[i], rowPrios[i], rowStates[i], rowHandles[i]);
}

// The port the program was built with (the cooperative RISC-V switch is a
// function, the Cortex-M one an exception handler), asked once per update.
function isRiscv() {
  if (port < 0) port = typeof Debug.evaluate("&rtos_port_switch") == "number" ? 1 : 0;
  return port == 1;
}

// The registers in the core's order.
// Cortex-M: R0-R12, SP, LR, PC, xPSR. The switch code stored R4-R11 and
// EXC_RETURN below the frame the exception entry stacked (R0-R3, R12, LR,
// PC, xPSR); with an extended frame (EXC_RETURN bit 4 clear) the
// floating-point registers lie below the task's SP too.
// RISC-V: x0-x31, pc. The switch stored ra and s0-s11 in 16 words below the
// task's SP; the task goes on at ra. Registers the switch does not keep
// read 0.
// The saved words and the register lists are kept from call to call and
// filled in place (the host copies the list at once).
var saved = [], rvRegs = [], cmRegs = [];
function getregs(handle) {
  var sp = TargetInterface.peekWord(handle);
  var i;
  if (isRiscv()) {
    for (i = 0; i < 13; i++) saved[i] = TargetInterface.peekWord(sp + 4 * i);
    for (i = 0; i < 32; i++) rvRegs[i] = 0;
    rvRegs[1] = saved[0];
    rvRegs[2] = sp + 64;
    rvRegs[8] = saved[1];
    rvRegs[9] = saved[2];
    for (i = 2; i < 12; i++) rvRegs[16 + i] = saved[1 + i];
    rvRegs[32] = saved[0];
    return rvRegs;
  }
  for (i = 0; i < 17; i++) saved[i] = TargetInterface.peekWord(sp + 4 * i);
  var extended = (saved[8] & 0x10) == 0;
  // R0-R3, R12 from the exception entry's frame, R4-R11 as the switch code
  // stored them, then SP, LR, PC, xPSR.
  for (i = 0; i < 4; i++) cmRegs[i] = saved[9 + i];
  for (i = 4; i < 12; i++) cmRegs[i] = saved[i - 4];
  cmRegs[12] = saved[13];
  cmRegs[13] = sp + 17 * 4 + (extended ? 16 * 4 + 18 * 4 : 0);
  cmRegs[14] = saved[14];
  cmRegs[15] = saved[15];
  cmRegs[16] = saved[16];
  return cmRegs;
}

// Where the next task is restored: the port's ctx_switch_done label where
// it has one, else the entry of its switch code.
function getContextSwitchAddrs() {
  var names = isRiscv() ? ["rtos_port_switch"] : ["ctx_switch_done", "PendSV_Handler"];
  for (var i = 0; i < names.length; i++) {
    var a = Debug.evaluate("&" + names[i]);
    if (typeof a == "number" && a != 0) return [a - a % 2];
  }
  return [];
}
