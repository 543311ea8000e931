/* qemu_gdb.h - QEMU with its GDB stub on a loopback port, driven by a gdb
 * script: the reference the simulated core is compared against. */
#ifndef TESTS_VEXO_SIM_QEMU_GDB_H
#define TESTS_VEXO_SIM_QEMU_GDB_H

#include <cstdint>
#include <string>
#include <vector>

bool HaveTool(const char* name);

// Starts QEMU halted (args without -gdb), connects gdb-multiarch with the
// ELF for symbols and runs the script body after "target remote". Returns
// gdb's output lines; QEMU is always stopped afterwards.
std::vector<std::string> QemuGdb(const std::vector<std::string>& qemuArgs, const std::string& elf,
                                 const std::string& body, int timeoutSec);

// A QEMU Cortex-M machine for a firmware fixture.
std::vector<std::string> QemuArmArgs(const std::string& machine, const std::string& elf);

// Register values the lock-step tests compare: r0..r12, sp, lr, pc, xpsr.
struct ArmRegs {
  uint32_t R[17] = {};
  bool operator==(const ArmRegs& o) const;
  std::string Text() const;
};
// gdb command printing one "R ..." line of ArmRegs, and its parser.
extern const char* const kGdbPrintRegs;
bool ParseArmRegs(const std::string& line, ArmRegs& r);
// The same registers of the simulated core.
ArmRegs SimArmRegs();

#endif
