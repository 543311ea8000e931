// gdb_timed.h: gdb-multiarch on a QEMU of its own, a part of its script
// timed by gdb's own clock: neither the processes' start-up nor the
// connection is in the figure, and a busy machine cannot make it vanish as a
// difference of two whole runs can.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "common/qemu_gdb.h"

namespace benchcommon {

// Runs `setup` untimed, then `timed`; the seconds the timed part took by
// gdb's clock, or -1 when gdb did not get through it. `lines`, when given,
// receives gdb's output.
inline double GdbTimedOnQemu(const std::vector<std::string>& qemuArgs, const std::string& elf,
                             const std::string& setup, const std::string& timed, int timeoutSec,
                             std::vector<std::string>* lines = nullptr) {
  const std::string body = setup + "python import time\npython zelta_t0 = time.perf_counter()\n" + timed +
                           "python print('GDB_TIMED_SECONDS %.9f' % (time.perf_counter() - zelta_t0))\n";
  const std::vector<std::string> out = testcommon::GdbOnQemu(qemuArgs, elf, body, timeoutSec);
  double seconds = -1;
  for (const std::string& l : out)
    if (l.rfind("GDB_TIMED_SECONDS ", 0) == 0) seconds = strtod(l.c_str() + 18, nullptr);
  if (lines) *lines = out;
  return seconds;
}

}  // namespace benchcommon
