// gdbregnames.cpp: the names QEMU's and other GDB servers' target
// descriptions give the core registers, numbered as the core plug-ins number
// them (ARM: r0-r15, xpsr, the system registers; RISC-V: x0-x31 by ABI name,
// pc, the machine-mode CSRs).
#include "app/gdbregnames.h"

#include <strings.h>

#include "core/core_plugin_api.h"
#include "core/corehost.h"

namespace {

struct RegName {
  const char* name;
  I32 index;
};

// Rows may share an index, so both spellings of a register resolve alike: "sp" and "r13" give 13,
// "pc" and "r15" give 15. Each row carries its number, so row order does not matter.
const RegName kArm[] = {
    {"r0", 0},        {"r1", 1},       {"r2", 2},         {"r3", 3},        {"r4", 4},        {"r5", 5},
    {"r6", 6},        {"r7", 7},       {"r8", 8},         {"r9", 9},        {"r10", 10},      {"r11", 11},
    {"r12", 12},      {"sp", 13},      {"r13", 13},       {"lr", 14},       {"r14", 14},      {"pc", 15},
    {"r15", 15},      {"xpsr", 16},    {"msp", 17},       {"psp", 18},      {"primask", 19},  {"basepri", 20},
    {"faultmask", 21}, {"control", 22},
};

// The numbers do not run in step with the name groups: "s1" is 9 but "s2" is 18, because a0 to a7
// lie between. "fp" and "s0" are one register, 8.
const RegName kRiscV[] = {
    {"zero", 0}, {"ra", 1},   {"sp", 2},   {"gp", 3},   {"tp", 4},   {"t0", 5},   {"t1", 6},    {"t2", 7},
    {"fp", 8},   {"s0", 8},   {"s1", 9},   {"a0", 10},  {"a1", 11},  {"a2", 12},  {"a3", 13},   {"a4", 14},
    {"a5", 15},  {"a6", 16},  {"a7", 17},  {"s2", 18},  {"s3", 19},  {"s4", 20},  {"s5", 21},   {"s6", 22},
    {"s7", 23},  {"s8", 24},  {"s9", 25},  {"s10", 26}, {"s11", 27}, {"t3", 28},  {"t4", 29},   {"t5", 30},
    {"t6", 31},  {"pc", 32},  {"mstatus", 33}, {"misa", 34}, {"mie", 35}, {"mtvec", 36}, {"mscratch", 37},
    {"mepc", 38}, {"mcause", 39}, {"mtval", 40}, {"mip", 41}, {"mcycle", 42}, {"minstret", 43}, {"mhartid", 44},
};

template <size_t N>
I32 _Lookup(const RegName (&table)[N], const char* name) {
  for (const RegName& r : table) {
    // Letter case is ignored, so "PC" finds 15 in the ARM table and 32 in the RISC-V one.
    if (strcasecmp(r.name, name) == 0) return r.index;
  }
  return -1;
}

}  // namespace

int APP_FindGdbRegister(U32 core, const char* name, I32* regId, I32* indexCount, I32 indexes[8]) {
  if (!name || !regId || !indexCount || !indexes) return -1;
  I32 i = -1;
  switch (Core::GetCoreArch(core)) {
    case 1: i = _Lookup(kArm, name); break;
    case 2: i = _Lookup(kRiscV, name); break;
    default: break;
  }
  // Reached for an unlisted name and for an architecture without a table; the caller's outputs are
  // still untouched here.
  if (i < 0) return -1;
  *regId = i;
  *indexCount = 1;
  // Just the first of the eight elements is written; the count of 1 tells the caller not to read
  // the rest.
  indexes[0] = i;
  return 0;
}
