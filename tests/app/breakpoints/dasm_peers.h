// dasm_peers.h: what the disassembly window's end-to-end tests compare it
// with: objdump's instruction lines, the PCs gdb prints on a twin QEMU, gdb's
// `x/Ni $pc` addresses; and the window's rows and visible instruction lines.
// GUI thread only.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/objdump.h"
#include "common/qemu_gdb.h"
#include "ui/windows/code/dasmwindow.h"

namespace dasmpeers {

struct OBJDUMP_LINE {
  U32 length;
  std::string mnemonic;
};

// objdump -d: address -> length and mnemonic of every instruction line.
inline std::map<U64, OBJDUMP_LINE> Objdump(const std::string& elf) {
  std::map<U64, OBJDUMP_LINE> out;
  for (const auto& [addr, l] : testcommon::ObjdumpLines("arm-none-eabi-objdump", elf))
    out[addr] = OBJDUMP_LINE{l.length, l.mnemonic};
  return out;
}

inline bool HaveQemuAndGdb() {
  return testcommon::HaveTool("qemu-system-arm") && testcommon::HaveTool("gdb-multiarch");
}

inline std::vector<std::string> QemuArgs(const std::string& elf) {
  return {"qemu-system-arm", "-M", "lm3s6965evb", "-S", "-nographic", "-monitor", "none",
          "-serial", "none", "-nodefaults", "-kernel", elf};
}

// The values gdb prints ("$n = 0x...") for a script on a twin QEMU; empty
// without QEMU or gdb.
inline std::vector<U64> GdbPcs(const std::string& elf, const std::string& body) {
  std::vector<U64> pcs;
  if (!HaveQemuAndGdb()) return pcs;
  for (const std::string& l : testcommon::GdbOnQemu(QemuArgs(elf), elf, body, 60)) {
    unsigned long long v = 0;
    if (sscanf(l.c_str(), "$%*d = %llx", &v) == 1) pcs.push_back(v);
  }
  return pcs;
}

// The addresses of gdb's `x/Ni` lines ("=> 0x33c <demo_loop_step>:\t..."
// or "   0x33e <demo_loop_step+2>:\t...") after a script on a twin QEMU.
inline std::vector<U64> GdbInstructionAddrs(const std::string& elf, const std::string& body) {
  std::vector<U64> out;
  if (!HaveQemuAndGdb()) return out;
  for (const std::string& l : testcommon::GdbOnQemu(QemuArgs(elf), elf, body, 60)) {
    const size_t at = l.find("0x");
    if (at == std::string::npos || l.find(":\t") == std::string::npos) continue;
    out.push_back(strtoull(l.c_str() + at, nullptr, 16));
  }
  return out;
}

// The row of the window showing an address's line, -1 when not in view.
inline int RowOf(CDisassemblyWindow& w, U64 addr) {
  const int line = w.GetLineOfAddr(addr);
  const int row = line < 0 ? -1 : line - w.GetTopLine();
  return row >= 0 && row < w.GetVisibleRowCount() ? row : -1;
}

// Addresses of the instruction lines in view, top to bottom.
inline std::vector<U64> VisibleInstructions(CDisassemblyWindow& w) {
  std::vector<U64> out;
  for (int i = 0; i < w.GetVisibleRowCount(); i++) {
    const int line = w.GetTopLine() + i;
    if (line >= w.GetBlock().lines.size()) break;
    if (!w.IsExtraLine(line)) out.push_back(w.GetLineAddr(line));
  }
  return out;
}

// The painted colour of a row near the canvas's right edge (past the text).
inline QRgb PixelRight(CDisassemblyWindow& w, int row) {
  QWidget* canvas = w.GetCanvas();
  const QImage image = canvas->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  const int y = (int)((row * w.GetLineHeight() + w.GetLineHeight() / 2) * dpr);
  const int x = (int)((canvas->width() - 4) * dpr);
  return image.pixel(x, y) | 0xFF000000u;
}

// The visible instruction lines are objdump's: consecutive lines follow by
// objdump's lengths, and no line starts inside one of objdump's instructions.
// Bytes objdump does not list (the vector table, the padding after a code
// section, the constants after it and the gap before RAM code) are not its to
// judge: a window that reaches them decodes them as any disassembler would.
inline void ExpectVisibleAsObjdump(CDisassemblyWindow& w, const std::map<U64, OBJDUMP_LINE>& dump, const char* when) {
  const std::vector<U64> seen = VisibleInstructions(w);
  ASSERT_GT(seen.size(), 5u) << when << " rows " << w.GetVisibleRowCount() << " top " << w.GetTopLine() << " of " << w.GetBlock().lines.size() << " canvas " << w.GetCanvas()->width() << "x" << w.GetCanvas()->height() << " lh " << w.GetLineHeight();
  for (size_t i = 0; i + 1 < seen.size(); i++) {
    const auto it = dump.find(seen[i]);
    if (it == dump.end() || !dump.count(seen[i + 1]) || seen[i + 1] <= seen[i]) continue;
    EXPECT_EQ(seen[i + 1], seen[i] + it->second.length) << when << " at " << std::hex << seen[i];
  }
  for (U64 a : seen) {
    auto below = dump.upper_bound(a);
    if (below == dump.begin() || below == dump.end()) continue;
    --below;
    if (a >= below->first + below->second.length) continue;
    EXPECT_TRUE(dump.count(a)) << when << ": no objdump line at " << std::hex << a;
  }
}

}  // namespace dasmpeers
