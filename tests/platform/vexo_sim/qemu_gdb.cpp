/*
 * Brings QEMU's registers and the simulated core's into the same 17-slot ArmRegs, so that states
 * from both compare with ==. QEMU's come as text that gdb prints and ParseArmRegs reads back; the
 * simulator's come straight from its register API.
 */
#include "qemu_gdb.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "common/qemu_gdb.h"
#include "sim_regs.h"
#include "vexo_api.h"

bool HaveTool(const char* name) { return testcommon::HaveTool(name); }

std::vector<std::string> QemuArmArgs(const std::string& machine, const std::string& elf) {
  return {"qemu-system-arm", "-M", machine, "-nographic", "-S", "-monitor", "none", "-serial", "null", "-kernel", elf};
}

std::vector<std::string> QemuGdb(const std::vector<std::string>& qemuArgs, const std::string& elf,
                                 const std::string& body, int timeoutSec) {
  return testcommon::GdbOnQemu(qemuArgs, elf, body, timeoutSec);
}

// The argument order fixes the slots: $pc lands in R[15] and $xpsr in R[16], as in Text and
// SimArmRegs, and the tests index them so.
const char* const kGdbPrintRegs =
    "printf \"R %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x\\n\", $r0, $r1, $r2, $r3, $r4, $r5, $r6, "
    "$r7, $r8, $r9, $r10, $r11, $r12, $sp, $lr, $pc, $xpsr";

bool ArmRegs::operator==(const ArmRegs& o) const {
  for (int i = 0; i < 17; i++) {
    if (R[i] != o.R[i]) return false;
  }
  return true;
}

std::string ArmRegs::Text() const {
  static const char* names[17] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",  "r8",
                                  "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  std::ostringstream s;
  for (int i = 0; i < 17; i++) s << names[i] << "=" << std::hex << R[i] << " ";
  return s.str();
}

// False marks other gdb output, which callers skip; a line with too few values also fails, but
// leaves the earlier slots of r overwritten.
bool ParseArmRegs(const std::string& line, ArmRegs& r) {
  if (line.compare(0, 2, "R ") != 0) return false;
  std::istringstream s(line.substr(2));
  for (int i = 0; i < 17; i++) {
    if (!(s >> std::hex >> r.R[i])) return false;
  }
  return true;
}

ArmRegs SimArmRegs() {
  ArmRegs r;
  uint32_t idx[17];
  for (uint32_t i = 0; i < 17; i++) idx[i] = i;  // r0..r15 and xPSR are 0..16
  VEXO_ReadRegs(idx, r.R, nullptr, 17);
  return r;
}
