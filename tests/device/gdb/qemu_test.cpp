// The GDB client against QEMU's GDB stub: connect, the register list from
// target.xml and its includes, registers against gdb-multiarch on a twin
// QEMU, memory and download, run control, breakpoints and watchpoints, and
// a whole session through the backend table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "device/gdb/gdbbackend.h"
#include "device/gdb/gdbbp.h"
#include "device/gdb/gdbmem.h"
#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbregs.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "qemu_peer.h"

namespace {

const char kArmElf[] = "demo_cm3_O0_dw5.elf";
const char kArmBin[] = "demo_cm3_O0_dw5.bin";
const char kRvElf[] = "demo_rv32_O0_dw5.elf";

// A log file of this process (copies of the test may run side by side).
std::string LogPath(const char* name) { return ::testing::TempDir() + std::to_string(getpid()) + "_" + name; }

bool HaveQemu(Arch arch) {
  return HaveTool(arch == Arch::Arm ? "qemu-system-arm" : "qemu-system-riscv32");
}

// QEMU started for the test and the client connected to it.
struct Connected {
  QemuPeer qemu;
  FakeContext ctx;
  const char* error = "not started";
  std::string logPath;  // removed at the end unless the test failed
  Connected(Arch arch, const char* fixture, bool halted = true, const std::string& log = "") : ctx(arch), logPath(log) {
    GDB_ServerType = GDB_SERVER_TYPE_AUTO;
    GDB_SetLogPath(log.c_str());
    if (qemu.Start(arch, FirmwarePath(fixture), halted)) error = ConnectTo(qemu.Port());
  }
  ~Connected() {
    GDB_Disconnect();
    GDB_SetLogPath("");
    qemu.Stop();
    if (!logPath.empty() && !::testing::Test::HasFailure()) unlink(logPath.c_str());
  }
};

// Polls until the target reports halted (1) or the deadline passes.
int WaitHalted(int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int r = GDB_PollHalted();
    if (r != 0) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

U32 Pc(Arch arch) {
  U64 v = 0;
  U8 valid = 0;
  EXPECT_EQ(GDB_ReadReg(FakePcIndex(arch), &v, &valid), 0);
  return (U32)v;
}

U32 LeWord(const std::string& bytes, size_t offset) {
  U32 v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | (U8)bytes[offset + (size_t)i];
  return v;
}

// Through the backend table, which halts QEMU around an access while the
// target runs.
U32 ReadU32(U64 addr) {
  U32 v = 0;
  EXPECT_EQ(GDB_BackendOps.VxDebug_ReadMemU32((U32)addr, 1, &v, nullptr), 1);
  return v;
}

// Runs to a breakpoint at the address from a halted target.
void RunTo(U64 addr) {
  I32 h = 0;
  ASSERT_EQ(GDB_AddBreakpoint(addr, 0xF0, &h), 0);
  ASSERT_EQ(GDB_Resume(), 0);
  ASSERT_EQ(WaitHalted(), 1);
  EXPECT_EQ(GDB_DeleteBreakpoint(h), 0);
}

}  // namespace

TEST(GdbQemu, ConnectsHaltedRunningAndAgainAfterDetach) {
  if (!HaveQemu(Arch::Arm)) GTEST_SKIP() << "qemu-system-arm missing";
  const std::string log = LogPath("gdb_qemu_connect.log");
  for (bool halted : {true, false}) {
    SCOPED_TRACE(halted ? "-S" : "running VM");
    QemuPeer qemu;
    FakeContext ctx(Arch::Arm);
    ASSERT_TRUE(qemu.Start(Arch::Arm, FirmwarePath(kArmElf), halted));
    GDB_SetLogPath(log.c_str());
    ASSERT_EQ(ConnectTo(qemu.Port()), nullptr);
    EXPECT_EQ(GDB_PollHalted(), 1);
    EXPECT_GT(Pc(Arch::Arm), 0u);
    GDB_Disconnect();
    std::string text = ReadFileBytes(log);
    for (const char* packet : {"> 'qSupported:hwbreak+;vContSupported+'", "> 'vMustReplyEmpty'", "> 'qMarvekVersion'",
                               "> 'qMarvekSTRACE:caps'", "> 'vCont?'"})
      EXPECT_NE(text.find(packet), std::string::npos) << packet;
    EXPECT_EQ(text.find("QStartNoAckMode"), std::string::npos);
    // Again after the detach: the stub accepts a new client.
    GDB_SetLogPath("");
    ASSERT_EQ(ConnectTo(qemu.Port()), nullptr);
    EXPECT_GT(Pc(Arch::Arm), 0u);
    GDB_Disconnect();
  }
  if (!HasFailure()) unlink(log.c_str());
}

TEST(GdbQemu, RegisterListFollowsIncludes) {
  for (Arch arch : {Arch::Arm, Arch::Rv32}) {
    if (!HaveQemu(arch)) continue;
    Connected c(arch, arch == Arch::Arm ? kArmElf : kRvElf);
    ASSERT_EQ(c.error, nullptr);
    if (arch == Arch::Arm) {
      const char* names[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8",
                             "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
      for (int i = 0; i < 16; i++) {
        ASSERT_TRUE(GDB_RegsByNum.count(i)) << i;
        EXPECT_EQ(GDB_RegsByNum[i].name, names[i]);
        EXPECT_EQ(GDB_RegNumByIndex[i], i);
      }
      ASSERT_TRUE(GDB_RegsByNum.count(25));
      EXPECT_EQ(GDB_RegsByNum[25].name, "xpsr");
      EXPECT_EQ(GDB_RegNumByIndex[16], 25);
    } else {
      for (int i = 0; i <= 32; i++) EXPECT_EQ(GDB_RegNumByIndex[i], i) << i;
      EXPECT_EQ(GDB_RegsByNum[8].name, "fp");
      EXPECT_EQ(GDB_RegsByNum[32].name, "pc");
      // The running number continues across the included documents.
      ASSERT_TRUE(GDB_RegsByNum.count(33));
      EXPECT_EQ(GDB_RegsByNum[33].name, "ft0");
    }
  }
}

TEST(GdbQemu, CoreRegistersAtMainEqualGdb) {
  if (!HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  const std::vector<std::string> armNames = {"r0", "r1", "r2",  "r3",  "r4", "r5", "r6", "r7",  "r8",
                                             "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  const std::vector<std::string> rvNames = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "fp",
                                            "s1",   "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7",
                                            "s2",   "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10",
                                            "s11",  "t3", "t4", "t5", "t6", "pc"};
  for (Arch arch : {Arch::Arm, Arch::Rv32}) {
    if (!HaveQemu(arch)) continue;
    SCOPED_TRACE(arch == Arch::Arm ? "ARM" : "RV32");
    const std::string elf = FirmwarePath(arch == Arch::Arm ? kArmElf : kRvElf);
    std::vector<std::string> lines = GdbOnTwin(arch, elf, "break *main\ncontinue\ninfo registers\n");
    std::map<std::string, U32> expected;
    for (const std::string& line : lines) {
      std::istringstream s(line);
      std::string name, hex;
      if (s >> name >> hex && hex.compare(0, 2, "0x") == 0) expected[name] = (U32)strtoul(hex.c_str(), nullptr, 16);
    }
    ASSERT_TRUE(expected.count("pc")) << "gdb gave no registers";
    Connected c(arch, arch == Arch::Arm ? kArmElf : kRvElf);
    ASSERT_EQ(c.error, nullptr);
    RunTo(SymbolAddress(elf, "main") & ~1ull);
    const std::vector<std::string>& names = arch == Arch::Arm ? armNames : rvNames;
    const U32 n = (U32)names.size();
    std::vector<U32> idx(n), values(n);
    std::vector<U8> status(n);
    for (U32 i = 0; i < n; i++) idx[i] = i;
    ASSERT_EQ(GDB_ReadRegs32(idx.data(), values.data(), status.data(), n), 0);
    for (U32 i = 0; i < n; i++) {
      if (!expected.count(names[i])) continue;  // gdb does not list zero
      EXPECT_EQ(status[i], 0) << names[i];
      EXPECT_EQ(values[i], expected[names[i]]) << names[i];
    }
  }
}

TEST(GdbQemu, MemoryWriteReadUnmappedAndDownload) {
  if (!HaveQemu(Arch::Arm)) GTEST_SKIP() << "qemu-system-arm missing";
  const std::string log = LogPath("gdb_qemu_mem.log");
  Connected c(Arch::Arm, kArmElf, true, log);
  ASSERT_EQ(c.error, nullptr);
  // 5000 bytes: QEMU has no X, so M carries them in 2028, 2028 and 944.
  std::vector<U8> data(5000), back(5000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (U8)(i * 7 + 3);
  data[10] = '#';
  data[11] = '$';
  data[12] = '}';
  const U64 base = 0x20004000;
  ASSERT_EQ(GDB_WriteMemory(base, 1, 5000, data.data()), 5000);
  std::vector<U8> status(5000, 9);
  ASSERT_EQ(GDB_ReadMemory(base, 1, 5000, back.data(), status.data()), 5000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(status, std::vector<U8>(5000, 0));
  std::string text = ReadFileBytes(log);
  EXPECT_NE(text.find("> 'M20004000,7ec:"), std::string::npos);
  EXPECT_NE(text.find("> 'M200047ec,7ec:"), std::string::npos);
  EXPECT_NE(text.find("> 'M20004fd8,3b0:"), std::string::npos);
  // The RAM ends at 0x20010000: the read reports the 16 words before it.
  U32 words[64];
  std::vector<U8> st(64, 9);
  EXPECT_EQ(GDB_ReadMemory(0x2000FFC0, 4, 64, (U8*)words, st.data()), 16);
  EXPECT_EQ(st[15], 0);
  EXPECT_EQ(st[16], 1);
  EXPECT_EQ(st[63], 1);
  // A download through the backend table equals the image.
  const std::string image = ReadFileBytes(FirmwarePath(kArmBin));
  ASSERT_GT(image.size(), 1000u);
  std::vector<U8> zeros(image.size(), 0);
  ASSERT_EQ(GDB_WriteMemory(0, 1, (U32)zeros.size(), zeros.data()), (int)zeros.size());
  ASSERT_EQ(GDB_BackendOps.VxDebug_BeginDownload(0), 0);
  ASSERT_EQ(GDB_BackendOps.VxDebug_WriteMemEx(0, (U32)image.size(), image.data(), 1), (int)image.size());
  ASSERT_EQ(GDB_BackendOps.VxDebug_EndDownload(), 0);
  std::string readBack(image.size(), '\0');
  ASSERT_EQ(GDB_BackendOps.VxDebug_ReadMemEx(0, (U32)image.size(), &readBack[0], 1), (int)image.size());
  EXPECT_TRUE(readBack == image);
}

// The m packets of a log after byte `from`.
int ReadPackets(const std::string& log, size_t from) {
  const std::string text = ReadFileBytes(log);
  int n = 0;
  for (size_t at = text.find("> 'm", from); at != std::string::npos; at = text.find("> 'm", at + 1)) n++;
  return n;
}

// Reads as the device does for a window: the whole range, then what is
// left in pieces of 16 bytes, and what a piece leaves item by item. Each
// item's text: its value in hexadecimal, or "--" when it was not read.
std::vector<std::string> DeviceLikeRead(U64 addr, U32 itemSize, U32 count) {
  std::vector<U8> data((size_t)itemSize * count), status(count, 9);
  int r = GDB_ReadMemory(addr, itemSize, count, data.data(), status.data());
  U32 done = r < 0 ? 0 : (U32)r;
  std::vector<U8> ok(count, 0);
  for (U32 i = 0; i < done; i++) ok[i] = 1;
  const U32 chunk = 16 / itemSize;
  for (U32 c = done; c < count; c += chunk) {
    const U32 k = std::min(chunk, count - c);
    std::vector<U8> st(k);
    r = GDB_ReadMemory(addr + (U64)c * itemSize, itemSize, k, data.data() + (size_t)c * itemSize, st.data());
    for (U32 i = c; i < c + k; i++) {
      if (r > 0 && i < c + (U32)r) ok[i] = 1;
      else {
        U8 one = 9;
        ok[i] = GDB_ReadMemory(addr + (U64)i * itemSize, itemSize, 1, data.data() + (size_t)i * itemSize, &one) == 1;
      }
    }
  }
  std::vector<std::string> out;
  for (U32 i = 0; i < count; i++) {
    std::string t;
    for (U32 b = 0; b < itemSize; b++) {
      char hex[3];
      snprintf(hex, sizeof hex, "%02x", data[(size_t)i * itemSize + b]);
      t += ok[i] ? hex : "--";
    }
    out.push_back(t);
  }
  return out;
}

// Where the virt board's boot ROM (0x1000 to 0xFFFF) and RAM (128 MiB from
// 0x80000000) begin or end, the device's reads of a window give each item
// as the stub answers the item alone, in about one packet per piece of 16
// bytes plus a search of where each unreadable run ends, not one per
// unreadable item. The runs found hold until a packet that may change the
// target goes out.
TEST(GdbQemu, UnreadableRunsAreFoundBySearchAndForgottenWhenTheTargetMayChange) {
  if (!HaveQemu(Arch::Rv32)) GTEST_SKIP() << "qemu-system-riscv32 missing";
  const std::string log = LogPath("gdb_qemu_unreadable.log");
  Connected c(Arch::Rv32, kRvElf, true, log);
  ASSERT_EQ(c.error, nullptr);
  struct Case {
    U64 addr;
    U32 itemSize, count;
    const char* what;
  } const cases[] = {
      {0xF00, 1, 512, "unmapped, then the boot ROM"},
      {0xFF00, 1, 512, "the boot ROM, then unmapped"},
      {0x87FFFF00, 4, 128, "words at the end of the RAM, then unmapped"},
      {0xFF8, 2, 16, "halfwords, unmapped then the boot ROM"},
      {0x0, 1, 448, "unmapped throughout"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each item alone, as raw packets.
    std::vector<std::string> alone;
    for (U32 i = 0; i < k.count; i++) {
      std::string reply;
      const U64 a = k.addr + (U64)i * k.itemSize;
      ASSERT_EQ(GDB_Exchange(("m" + GDB_Hex(a) + "," + GDB_Hex(k.itemSize)).c_str(), &reply), 0);
      alone.push_back(GDB_ClassifyReply(reply) >= 0 ? std::string(2 * k.itemSize, '-') : reply);
    }
    GDB_ForgetUnreadableMemory();
    const size_t from = ReadFileBytes(log).size();
    EXPECT_EQ(DeviceLikeRead(k.addr, k.itemSize, k.count), alone);
    const int pieces = (int)((k.count * k.itemSize + 15) / 16);
    EXPECT_LE(ReadPackets(log, from), pieces + 4 * (int)std::ceil(std::log2((double)k.count)));
  }
  // Address 0 is known now: a read there sends nothing, until a write.
  U8 byte = 0, state = 9;
  size_t from = ReadFileBytes(log).size();
  EXPECT_EQ(GDB_ReadMemory(0x10, 1, 1, &byte, &state), -1);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(ReadPackets(log, from), 0);
  const U8 value = 0x5A;
  ASSERT_EQ(GDB_WriteMemory(0x80100000, 1, 1, &value), 1);
  from = ReadFileBytes(log).size();
  EXPECT_EQ(GDB_ReadMemory(0x10, 1, 1, &byte, &state), -1);
  EXPECT_EQ(ReadPackets(log, from), 1);
  // A step forgets too.
  ASSERT_EQ(GDB_Step(), 0);
  from = ReadFileBytes(log).size();
  EXPECT_EQ(GDB_ReadMemory(0x10, 1, 1, &byte, &state), -1);
  EXPECT_EQ(ReadPackets(log, from), 1);
}

TEST(GdbQemu, RunControlBreakpointsAndWatchpoints) {
  if (!HaveQemu(Arch::Arm)) GTEST_SKIP() << "qemu-system-arm missing";
  const std::string elf = FirmwarePath(kArmElf);
  const U64 mainAddr = SymbolAddress(elf, "main") & ~1ull;
  const U64 stepAddr = SymbolAddress(elf, "demo_loop_step") & ~1ull;
  const U64 counter = SymbolAddress(elf, "g_loop_counter");
  ASSERT_TRUE(mainAddr && stepAddr && counter);
  const std::string image = ReadFileBytes(FirmwarePath(kArmBin));
  const U32 resetVector = LeWord(image, 4) & ~1u;
  Connected c(Arch::Arm, kArmElf, true, LogPath("gdb_qemu_run.log"));
  ASSERT_EQ(c.error, nullptr);

  // Reset: the PC is the reset vector; the working command is kept.
  RunTo(mainAddr);
  EXPECT_EQ(GDB_Reset(), 0);
  EXPECT_EQ(GDB_PollHalted(), 1);
  EXPECT_EQ(Pc(Arch::Arm), resetVector);
  EXPECT_EQ(GDB_Reset(), 0);
  EXPECT_EQ(Pc(Arch::Arm), resetVector);

  // Breakpoint at main, then resume from it: the step off the breakpoint
  // lets the target run on.
  I32 bp = 0;
  ASSERT_EQ(GDB_AddBreakpoint(mainAddr, 0xF0, &bp), 0);
  ASSERT_EQ(GDB_Resume(), 0);
  ASSERT_EQ(WaitHalted(), 1);
  EXPECT_EQ(Pc(Arch::Arm), mainAddr);
  GDB_Go(0xFFFFFFFF, 1);
  EXPECT_EQ(GDB_Running, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(GDB_PollHalted(), 0);

  // A global read while running: it moves, and no halt is reported.
  U32 first = ReadU32(counter);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(ReadU32(counter), first);
  EXPECT_EQ(GDB_PollHalted(), 0);
  EXPECT_EQ(GDB_Running, 1);

  // Halt.
  EXPECT_EQ(GDB_Halt(), 0);
  ASSERT_EQ(WaitHalted(), 1);
  EXPECT_EQ(GDB_Running, 0);
  EXPECT_EQ(GDB_DeleteBreakpoint(bp), 0);

  // A breakpoint set while running is hit.
  ASSERT_EQ(GDB_Resume(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(GDB_PollHalted(), 0);
  ASSERT_EQ(GDB_AddBreakpoint(stepAddr, 0xF0, &bp), 0);
  ASSERT_EQ(WaitHalted(), 1);
  EXPECT_EQ(Pc(Arch::Arm), stepAddr);
  EXPECT_EQ(GDB_DeleteBreakpoint(bp), 0);

  // Write watchpoints, sized and any size (which goes out as length 1).
  struct Case {
    U8 access, accessMask;
  } cases[] = {{0x05, 0x00}, {0x01, 0x06}};
  for (const Case& w : cases) {
    VEXO_DATA_EVENT ev{};
    ev.Type = 1;
    ev.Addr = (U32)counter;
    ev.DataMask = 0xFFFFFFFF;
    ev.Access = w.access;
    ev.AccessMask = w.accessMask;
    I32 h = 0;
    ASSERT_EQ(GDB_AddWatchpoint(&ev, &h), 0);
    U32 before = ReadU32(counter);
    ASSERT_EQ(GDB_Resume(), 0);
    ASSERT_EQ(WaitHalted(), 1);
    // QEMU stops before the watched store; the halt is reported after it,
    // as a debugger shows it: the new value, the PC past the storing
    // instruction in the loop.
    U32 now = ReadU32(counter);
    EXPECT_EQ(now, before + 1);
    U32 pc = Pc(Arch::Arm);
    EXPECT_TRUE(pc > mainAddr && pc < mainAddr + 64) << std::hex << pc;
    EXPECT_EQ(GDB_DeleteWatchpoint(h), 0);
  }
}

TEST(GdbQemu, Rv32StepAndBreakpoint) {
  if (!HaveQemu(Arch::Rv32)) GTEST_SKIP() << "qemu-system-riscv32 missing";
  const std::string elf = FirmwarePath(kRvElf);
  const U64 mainAddr = SymbolAddress(elf, "main");
  ASSERT_NE(mainAddr, 0u);
  Connected c(Arch::Rv32, kRvElf);
  ASSERT_EQ(c.error, nullptr);
  // The virt board starts in its reset code at 0x1000, which jumps to 0x80000000.
  const U32 before = Pc(Arch::Rv32);
  EXPECT_EQ(before, 0x1000u);
  ASSERT_EQ(GDB_Step(), 0);
  EXPECT_EQ(Pc(Arch::Rv32), before + 4);
  RunTo(mainAddr);
  EXPECT_EQ(Pc(Arch::Rv32), mainAddr);
  U64 fp = 0;
  U8 valid = 0;
  EXPECT_EQ(GDB_ReadReg(8, &fp, &valid), 0);
  EXPECT_EQ(valid, 1);
}

TEST(GdbQemu, WholeSessionThroughTheBackendTable) {
  if (!HaveQemu(Arch::Arm)) GTEST_SKIP() << "qemu-system-arm missing";
  const std::string elf = FirmwarePath(kArmElf);
  const U64 mainAddr = SymbolAddress(elf, "main") & ~1ull;
  const U32 counter = (U32)SymbolAddress(elf, "g_loop_counter");
  QemuPeer qemu;
  FakeContext ctx(Arch::Arm);
  ASSERT_TRUE(qemu.Start(Arch::Arm, elf, true));
  GDB_SetServerAddress(("127.0.0.1:" + std::to_string(qemu.Port())).c_str());
  const PROBE_BACKEND& b = GDB_BackendOps;
  const char* err = "x";
  for (int i = 0; i < 200 && err; i++) {
    err = b.VxDebug_Open();
    if (err) {
      b.VxDebug_Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(b.VxDebug_IsOpen(), 1);
  EXPECT_EQ(b.VxDebug_Connect(), 0);
  EXPECT_EQ(b.VxDebug_IsHalted(), 1);
  EXPECT_EQ(b.VxDebug_Reset(), 0);
  int h = b.VxDebug_SetBPEx_64(mainAddr, 0xF0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(b.VxDebug_FindBP((U32)mainAddr), h);
  b.VxDebug_GoEx(0xFFFFFFFF, 1);
  I8 halted = 0;
  for (int i = 0; i < 4000 && halted == 0; i++) {
    halted = b.VxDebug_IsHalted();
    if (!halted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(halted, 1);
  EXPECT_EQ(b.VxDebug_ReadReg(15), (U32)mainAddr);
  EXPECT_EQ(b.VxDebug_ClrBPEx(0xFFFFFFFF), 0);
  EXPECT_EQ(b.VxDebug_FindBP((U32)mainAddr), 0);
  EXPECT_EQ(b.VxDebug_WriteU32(counter, 0x12345678), 1);
  U32 v = 0;
  U8 st = 9;
  EXPECT_EQ(b.VxDebug_ReadMemU32(counter, 1, &v, &st), 1);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(st, 0);
  // Zoned access: the server's one memory space is the default zone (no
  // name, "" or "Default"); other zones are not offered.
  for (const char* zone : {static_cast<const char*>(nullptr), "", "Default", "DEFAULT"}) {
    SCOPED_TRACE(zone ? zone : "(none)");
    U32 w = 0;
    EXPECT_EQ(b.VxDebug_ReadMemZonedEx(counter, 4, &w, 4, zone), 4);
    EXPECT_EQ(w, 0x12345678u);
    U16 half = 0;
    EXPECT_EQ(b.VxDebug_ReadMemZonedU16_64(counter, 1, &half, &st, zone), 1);
    EXPECT_EQ(half, 0x5678u);
    EXPECT_EQ(b.VxDebug_WriteZonedU32(0x20004000, 0xCAFE0000u | (U32)strlen(zone ? zone : ""), zone), 1);
    EXPECT_EQ(b.VxDebug_ReadMemZonedU32(0x20004000, 1, &w, &st, zone), 1);
    EXPECT_EQ(w, 0xCAFE0000u | (U32)strlen(zone ? zone : ""));
  }
  U32 untouched = 0;
  EXPECT_EQ(b.VxDebug_ReadMemZonedEx(counter, 4, &untouched, 4, "AHB-AP"), -5);
  EXPECT_EQ(b.VxDebug_WriteMemZonedEx(counter, 4, &untouched, 4, "AHB-AP"), -5);
  EXPECT_EQ(b.VxDebug_ReadMemU32(counter, 1, &v, &st), 1);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(b.VxDebug_Step(), 0);
  EXPECT_NE(b.VxDebug_ReadReg(15), (U32)mainAddr);
  b.VxDebug_Close();
  EXPECT_EQ(b.VxDebug_IsConnected(), 0);
}

// Reads that halt QEMU around each access while a write watchpoint is set.
// A halt byte that overtakes a hit makes QEMU defer it past the end of its
// translated block; every watch halt is still reported right after the
// watched store, with the new value, and no halt follows for nothing.
TEST(GdbQemu, WatchHaltWhileReadsHaltTheTarget) {
  if (!HaveQemu(Arch::Arm)) GTEST_SKIP() << "qemu-system-arm missing";
  const std::string elf = FirmwarePath(kArmElf);
  const U64 mainAddr = SymbolAddress(elf, "main") & ~1ull;
  const U64 counter = SymbolAddress(elf, "g_loop_counter");
  ASSERT_TRUE(mainAddr && counter);
  Connected c(Arch::Arm, kArmElf, true, LogPath("gdb_qemu_watch_reads.log"));
  ASSERT_EQ(c.error, nullptr);
  RunTo(mainAddr);
  VEXO_DATA_EVENT ev{};
  ev.Type = 1;
  ev.Addr = (U32)counter;
  ev.DataMask = 0xFFFFFFFF;
  ev.Access = 0x05;
  I32 h = 0;
  ASSERT_EQ(GDB_AddWatchpoint(&ev, &h), 0);
  // Undisturbed, the halt gives the PC after the store.
  U32 before = ReadU32(counter);
  ASSERT_EQ(GDB_Resume(), 0);
  ASSERT_EQ(WaitHalted(), 1);
  const U32 afterStore = Pc(Arch::Arm);
  ASSERT_EQ(ReadU32(counter), before + 1);
  int wrong = 0;
  for (int pass = 0; pass < 100 && wrong < 5; pass++) {
    before = ReadU32(counter);
    ASSERT_EQ(GDB_Resume(), 0);
    int r = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (r == 0 && std::chrono::steady_clock::now() < deadline) {
      ReadU32(counter);
      r = GDB_PollHalted();
    }
    ASSERT_EQ(r, 1) << "pass " << pass;
    const U32 pc = Pc(Arch::Arm);
    const U32 now = ReadU32(counter);
    if (pc != afterStore || now != before + 1) {
      wrong++;
      ADD_FAILURE() << "pass " << pass << ": halted at 0x" << std::hex << pc << " (after the store 0x" << afterStore
                    << "), counter " << std::dec << now << " after " << before;
    }
  }
  EXPECT_EQ(GDB_DeleteWatchpoint(h), 0);
}

// A halt around a memory access of a running target, as the device makes
// it: the halt byte, the access (which receives the stop reply) and the
// resume. The resume goes on whether or not a poll took the stop in between.
TEST(GdbQemu, ResumeAfterAHaltedAccessRunsOn) {
  if (!HaveQemu(Arch::Arm)) GTEST_SKIP() << "qemu-system-arm missing";
  const std::string elf = FirmwarePath(kArmElf);
  const U64 mainAddr = SymbolAddress(elf, "main") & ~1ull;
  const U64 counter = SymbolAddress(elf, "g_loop_counter");
  ASSERT_TRUE(mainAddr && counter);
  Connected c(Arch::Arm, kArmElf, true, LogPath("gdb_qemu_halted_access.log"));
  ASSERT_EQ(c.error, nullptr);
  RunTo(mainAddr);
  ASSERT_EQ(GDB_Resume(), 0);
  for (int pass = 0; pass < 20; pass++) {
    GDB_BackendOps.VxDebug_Halt();
    U8 bytes[4] = {};
    ASSERT_GE(GDB_BackendOps.VxDebug_ReadMemZonedEx((U32)counter, 4, bytes, 0, nullptr), 0) << "pass " << pass;
    const U32 before = LeWord(std::string((const char*)bytes, 4), 0);
    GDB_BackendOps.VxDebug_GoEx(0xFFFFFFFF, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(GDB_PollHalted(), 0) << "pass " << pass << ": the target stayed halted";
    GDB_BackendOps.VxDebug_Halt();
    ASSERT_GE(GDB_BackendOps.VxDebug_ReadMemZonedEx((U32)counter, 4, bytes, 0, nullptr), 0);
    EXPECT_NE(LeWord(std::string((const char*)bytes, 4), 0), before) << "pass " << pass << ": the program ran on";
    GDB_BackendOps.VxDebug_GoEx(0xFFFFFFFF, 1);
  }
}

// Every byte value in one write: QEMU's reader takes '*' for the start of a
// run, so the client escapes it with the framing bytes; no packet is
// rejected, and m reads back what was written.
TEST(GdbQemu, EveryByteValueWrittenReadsBack) {
  for (Arch arch : {Arch::Arm, Arch::Rv32}) {
    if (!HaveQemu(arch)) continue;
    SCOPED_TRACE(arch == Arch::Arm ? "ARM" : "RV32");
    const std::string log = LogPath("gdb_qemu_bytes.log");
    Connected c(arch, arch == Arch::Arm ? kArmElf : kRvElf, true, log);
    ASSERT_EQ(c.error, nullptr);
    // '*' before every byte value: every run count a reader could see,
    // valid or not, and every value once.
    std::vector<U8> data(512);
    for (size_t i = 0; i < 256; i++) {
      data[2 * i] = '*';
      data[2 * i + 1] = (U8)i;
    }
    const U64 base = arch == Arch::Arm ? 0x20004000 : 0x80100000;
    ASSERT_EQ(GDB_WriteMemory(base, 1, (U32)data.size(), data.data()), (int)data.size());
    std::vector<U8> back(data.size(), 0xEE), status(data.size(), 9);
    ASSERT_EQ(GDB_ReadMemory(base, 1, (U32)back.size(), back.data(), status.data()), (int)back.size());
    EXPECT_EQ(back, data);
    const std::string text = ReadFileBytes(log);
    EXPECT_NE(text.find("> 'X"), std::string::npos);
    EXPECT_EQ(text.find("< '-'"), std::string::npos) << "a packet was rejected";
  }
}

// A firmware download through the backend table, on a RISC-V virt board
// and a Cortex-M, reads back equal to the ELF's loadable bytes.
TEST(GdbQemu, DownloadEqualsTheElfLoadableBytes) {
  for (Arch arch : {Arch::Rv32, Arch::Arm}) {
    if (!HaveQemu(arch)) continue;
    SCOPED_TRACE(arch == Arch::Arm ? "ARM" : "RV32");
    const char* fixture = arch == Arch::Arm ? kArmElf : kRvElf;
    const auto segments = LoadableSegments(FirmwarePath(fixture));
    ASSERT_FALSE(segments.empty());
    Connected c(arch, fixture);
    ASSERT_EQ(c.error, nullptr);
    // QEMU loaded the program itself: the download goes over zeros first.
    for (const auto& s : segments) {
      std::vector<U8> zeros(s.second.size(), 0);
      ASSERT_EQ(GDB_WriteMemory(s.first, 1, (U32)zeros.size(), zeros.data()), (int)zeros.size());
    }
    ASSERT_EQ(GDB_BackendOps.VxDebug_BeginDownload(0), 0);
    for (const auto& s : segments)
      ASSERT_EQ(GDB_BackendOps.VxDebug_WriteMemEx_64(s.first, (U32)s.second.size(), s.second.data(), 1),
                (int)s.second.size());
    ASSERT_EQ(GDB_BackendOps.VxDebug_EndDownload(), 0);
    for (const auto& s : segments) {
      std::string back(s.second.size(), '\0');
      ASSERT_EQ(GDB_BackendOps.VxDebug_ReadMemEx_64(s.first, (U32)back.size(), &back[0], 1), (int)back.size());
      EXPECT_TRUE(back == s.second) << std::hex << s.first;
    }
  }
}
