// The call stack of the simulated target, reached through the device layer
// and the target-data cache as the wiring joins them, against gdb's view of
// the same program halted at the same address on QEMU's GDB stub: each
// frame's function, PC, CFA ("frame at"), return address and its save slot,
// with unwinding rules from call frame information and from instruction
// analysis, on Cortex-M and RISC-V.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QString>
#include <QThread>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "common/device_jobs.h"
#include "app/wiring.h"
#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "common/shell.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/execpath.h"
#include "core/instcache.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "elf/parser/elf_api.h"
#include "expr/datamgr.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "trace/memcache.h"

extern char** environ;

namespace {

struct Target {
  const char* Fixture;
  U32 Core;
  const char* Device;
  const char* Tools;      // prefix of nm and objdump
  const char* Qemu;       // QEMU and its machine
  const char* Machine;
  U64 ImageBase;          // where the .bin starts
  const char* RetReg;     // gdb's name of the return-address register
};

const Target kTargets[] = {
    {"calls_cm3_O2_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", "arm-none-eabi-", "qemu-system-arm", "lm3s6965evb", 0,
     "lr"},
    {"calls_rv32_O2_dw5", CORE_ID_RV32, "VexoSim-RV32", "riscv64-unknown-elf-", "qemu-system-riscv32", "virt",
     0x80000000, "ra"},
};

std::string Fixture(const char* name, const char* ext) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ext; }

bool HaveTool(const char* name) { return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

std::map<std::string, U64> Symbols(const Target& t) {
  std::map<std::string, U64> m;
  for (const std::string& line :
       testcommon::Lines(testcommon::Shell(std::string(t.Tools) + "nm " + Fixture(t.Fixture, ".elf")))) {
    unsigned long long a;
    char type, name[400];
    if (sscanf(line.c_str(), "%llx %c %399s", &a, &type, name) == 3) m[name] = a & ~1ull;
  }
  return m;
}

// The address after the call of `callee` inside `caller`, from objdump.
U64 ReturnSiteOfCall(const Target& t, const char* caller, const char* callee) {
  bool in = false, next = false;
  for (const std::string& line :
       testcommon::Lines(testcommon::Shell(std::string(t.Tools) + "objdump -d " + Fixture(t.Fixture, ".elf")))) {
    if (line.find(">:") != std::string::npos) in = line.find(std::string("<") + caller + ">:") != std::string::npos;
    if (!in) continue;
    unsigned long long a = 0;
    if (sscanf(line.c_str(), " %llx:", &a) != 1) continue;
    if (next) return a;
    if (line.find(std::string("<") + callee + ">") != std::string::npos) next = true;
  }
  return 0;
}

// ---- gdb on QEMU -------------------------------------------------------------

// One frame as gdb's `info frame` gives it.
struct GdbFrame {
  U64 Cfa = 0, Pc = 0, SavedPc = 0, Slot = 0;
  std::string Func;
};

U64 Hex(const std::string& s, const char* key) {
  size_t at = s.find(key);
  return at == std::string::npos ? 0 : strtoull(s.c_str() + at + strlen(key), nullptr, 16);
}

// Runs the program on QEMU to the breakpoint and reads every frame of gdb's
// backtrace with `info frame`.
std::vector<GdbFrame> GdbFrames(const Target& t, U64 bp, std::string* bt) {
  std::vector<GdbFrame> frames;
  const std::string elf = Fixture(t.Fixture, ".elf");
  std::vector<std::string> args = {t.Qemu, "-M", t.Machine, "-nographic", "-S", "-monitor", "none", "-serial", "null"};
  if (t.ImageBase) args.insert(args.end(), {"-bios", "none"});
  args.insert(args.end(), {"-kernel", elf});
  char b[32];
  snprintf(b, sizeof b, "%llx", (unsigned long long)bp);
  const std::vector<std::string> out =
      testcommon::GdbOnQemu(args, elf,
                            std::string("break *0x") + b + "\ncontinue\necho BT\\n\nbt\necho END\\n\n"
                            "python\n"
                            "f = gdb.newest_frame()\n"
                            "while f is not None:\n"
                            "    f.select()\n"
                            "    print('FRAME ' + str(f.name()))\n"
                            "    print(gdb.execute('info frame', to_string=True))\n"
                            "    f = f.older()\n"
                            "end",
                            60);
  bool inBt = false;
  for (const std::string& line : out) {
    if (line == "BT") inBt = true;
    else if (line == "END") inBt = false;
    else if (inBt) *bt += line + "\n";
    if (line.rfind("FRAME ", 0) == 0) {
      frames.push_back(GdbFrame{});
      frames.back().Func = line.substr(6);
    } else if (!frames.empty()) {
      GdbFrame& f = frames.back();
      if (line.find(", frame at ") != std::string::npos) f.Cfa = Hex(line, "frame at ");
      if (line.find(" pc = ") != std::string::npos) {
        f.Pc = Hex(line, " pc = ");
        f.SavedPc = Hex(line, "saved pc = ");
      }
      const std::string slot = std::string(" ") + t.RetReg + " at ";
      if (line.find(slot) != std::string::npos) f.Slot = Hex(line, slot.c_str());
    }
  }
  return frames;
}

// ---- the simulated target ---------------------------------------------------------

struct Events : CDeviceEventListener {
  Events() { DEVEVT_AddListener(this); }
  ~Events() override { DEVEVT_RemoveListener(this); }
  int Connects = 0, Resets = 0, Halts = 0;
  U64 Pc = 0;
  void OnDeviceConnectDone(CONNECT_MODES) override { Connects++; }
  void OnDeviceResetDone(U64, RESET_MODES) override { Resets++; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { Halts++, Pc = pc; }
};

// One frame of our call stack: what the comparison needs.
struct OurFrame {
  U64 Pc, Cfa, RetAddr, Slot;
  std::string Func;
};

class CoreUnwind : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("app_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    APP_InstallServices();
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, 50);
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ASSERT_EQ(PROBELIB_LoadOptional(), 1);
  }
  void TearDown() override {
    CCallStack::Instance()->ClearFrames();
    CCallStack::Instance()->Secondary->ClearFrames();
    REGSTATE_Clear();
    APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, 0);
    if (m_dev) m_dev->Disconnect();
    m_dev.reset();
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  void Post(int type, U64 p0 = 0, U64 p1 = 0) { testcommon::PostJob(*m_dev, type, p0, p1); }
  // One pass of the GUI thread: device jobs, device events, queued calls.
  void Pump() {
    m_dev->ProcessJobs();
    for (;;) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) break;
      DEVEVT_DispatchEvent(&e);
    }
    QCoreApplication::processEvents();
  }
  template <typename F>
  bool RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      Pump();
      if (done()) return true;
      QThread::msleep(1);
    }
    return false;
  }
  // Program, plug-in and simulated device; the program downloaded and reset.
  void Open(const Target& t) {
    const std::string elf = Fixture(t.Fixture, ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(t.Core, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    // The instruction cache analyses the program's code.
    INSTCACHE_Update(0);
    m_dev = std::make_unique<CDevice>(false);
    ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, t.Device), 0);
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Connects == 1; }));
    std::vector<U8> bin;
    FILE* f = fopen(Fixture(t.Fixture, ".bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    U8 buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bin.insert(bin.end(), buf, buf + n);
    fclose(f);
    ASSERT_EQ(m_dev->BeginDownload(), 0);
    ASSERT_EQ(m_dev->WriteMem(t.ImageBase, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data()),
              (int)bin.size());
    ASSERT_EQ(m_dev->EndDownload(true), 0);
    Post(JT_RESET, RM_RESET_HALT);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Resets == 1; }));
  }
  // Runs to the first hit of a breakpoint.
  void RunTo(U64 bp) {
    const int halts = m_ev.Halts;
    Post(JT_SET_BP, bp, BP_STATE_ON);
    Post(JT_CONTINUE, 0);
    ASSERT_TRUE(RunUntil([&] { return m_ev.Halts > halts; }));
    ASSERT_EQ(bp, m_ev.Pc);
    Post(JT_CLEAR_BP, bp);
    Pump();
  }
  // Unwinds as the call stack window does, one frame after the other.
  std::vector<OurFrame> Unwind(I64 source) {
    APPVAR_Set(VAR_CALLSTACK_UNWIND_INFO_SRC, source);
    REGSTATE_Clear();
    CCallStack* cs = CCallStack::Instance();
    int done = 0;
    bool complete = false;
    QObject ctx;
    QObject::connect(cs, &CCallStack::UnwindNextFrameDone, &ctx, [&] { done++; });
    QObject::connect(cs, &CCallStack::UnwindComplete, &ctx, [&] { complete = true; });
    cs->RestartUnwinding();
    cs->UnwindNextFrame();
    int asked = 1;
    RunUntil([&] {
      if (complete) return true;
      if (done == asked) {
        asked++;
        cs->UnwindNextFrame();
      }
      return complete;
    });
    std::vector<OurFrame> out;
    for (const CCallFrame& f : cs->Frames) {
      OurFrame o{f.PC, f.CFA, f.RetAddr, 0, CCallFrame::GetFuncName(f).toStdString()};
      // "[0x20000FEC]: 0x000000A1": the slot the return address came from.
      const std::string ra = CCallFrame::GetReturnAddrText(f, false).toStdString();
      if (ra.rfind("[0x", 0) == 0) o.Slot = strtoull(ra.c_str() + 3, nullptr, 16);
      out.push_back(o);
    }
    m_stop = cs->GetStopReasonText().toStdString();
    return out;
  }
  std::unique_ptr<CDevice> m_dev;
  Events m_ev;
  std::string m_stop;
};

// Halted at three places below a function-pointer call and a recursion five
// deep: at the leaf's entry, in a callee of the switch at the deepest level,
// and at a return site in the middle of the recursive function.
TEST_F(CoreUnwind, FramesEqualGdbOnQemu) {
  for (const char* tool : {"gdb-multiarch", "qemu-system-arm", "qemu-system-riscv32"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " not installed";
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.Fixture);
    std::map<std::string, U64> sym = Symbols(t);
    const U64 site = ReturnSiteOfCall(t, "calls_recurse", "calls_switch");
    ASSERT_NE(0u, site);
    ASSERT_NE(0u, sym["calls_leaf"]);
    ASSERT_NE(0u, sym["calls_note"]);
    const U64 bps[] = {sym["calls_leaf"], sym["calls_note"], site};
    Open(t);
    if (HasFatalFailure()) return;
    for (U64 bp : bps) {
      SCOPED_TRACE(testing::Message() << "halted at 0x" << std::hex << bp);
      std::string bt;
      const std::vector<GdbFrame> gdb = GdbFrames(t, bp, &bt);
      SCOPED_TRACE("gdb bt:\n" + bt);
      // gdb ends at main: (leaf or note, switch,) the recursion 5 deep, the
      // function-pointer caller, main.
      ASSERT_GE(gdb.size(), 7u);
      EXPECT_EQ("main", gdb.back().Func);
      RunTo(bp);
      if (HasFatalFailure()) return;
      for (I64 src : {UNWINDING_SRC_DWARF, UNWINDING_SRC_INST_ANALYSIS}) {
        SCOPED_TRACE(src == UNWINDING_SRC_DWARF ? "call frame information" : "instruction analysis");
        const std::vector<OurFrame> ours = Unwind(src);
        size_t compare = gdb.size();
        // RISC-V switches jump through a table of addresses with an indirect
        // jump, which the execution paths cannot follow: a case body has no
        // rules from instruction analysis, and unwinding stops there.
        if (t.Core == CORE_ID_RV32 && src == UNWINDING_SRC_INST_ANALYSIS && bp == sym["calls_note"]) {
          ASSERT_EQ(2u, ours.size());
          EXPECT_EQ("calls_switch", ours[1].Func);
          EXPECT_EQ(0u, m_stop.find("Top of stack - no unwinding symbols at ")) << m_stop;
          compare = 1;
        }
        ASSERT_GE(ours.size(), compare) << m_stop;
        for (size_t i = 0; i < compare; i++) {
          SCOPED_TRACE(testing::Message() << "frame " << i);
          const GdbFrame& g = gdb[i];
          const OurFrame& o = ours[i];
          EXPECT_EQ(g.Func, o.Func);
          EXPECT_EQ(g.Cfa, o.Cfa) << std::hex << g.Cfa << " " << o.Cfa;
          // gdb shows a caller at its return address; we show the call.
          if (i == 0) {
            EXPECT_EQ(g.Pc, o.Pc) << std::hex << g.Pc << " " << o.Pc;
          } else {
            EXPECT_EQ(g.Pc, ours[i - 1].RetAddr & ~1ull) << std::hex << g.Pc;
            EXPECT_LT(o.Pc, g.Pc);
            EXPECT_GE(o.Pc + 4, g.Pc);
          }
          // main's caller is beyond gdb's backtrace.
          if (i + 1 < gdb.size()) {
            EXPECT_EQ(g.SavedPc, o.RetAddr & ~1ull) << std::hex << g.SavedPc << " " << o.RetAddr;
          }
          if (g.Slot) {
            EXPECT_EQ(g.Slot, o.Slot) << std::hex << g.Slot << " " << o.Slot;
          }
        }
      }
    }
    if (m_dev) m_dev->Disconnect();
    m_dev.reset();
    m_ev.Connects = m_ev.Resets = m_ev.Halts = 0;
    ELF_Close();
    APP_DeinitCorePlugin();
  }
}

// Depth limit 1 on the halted target: only frame 0, and the reason.
TEST_F(CoreUnwind, DepthLimitOnTheSimulatedTarget) {
  const Target& t = kTargets[0];
  Open(t);
  if (HasFatalFailure()) return;
  RunTo(Symbols(t)["calls_leaf"]);
  if (HasFatalFailure()) return;
  APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, 1);
  const std::vector<OurFrame> ours = Unwind(UNWINDING_SRC_DWARF);
  APPVAR_Set(PREF_CALLSTACK_DEPTH_LIMIT, 50);
  ASSERT_EQ(1u, ours.size());
  EXPECT_EQ("calls_leaf", ours[0].Func);
  EXPECT_EQ("Top of stack - depth limit reached", m_stop);
}


// Code the program file holds no bytes of (a NOLOAD section in SRAM that the
// program fills at start) is read from the simulated target once connected,
// analysed, and the update runs again after the last pending read: its
// instructions are then objdump's of the flash copy it was made from.
U64 g_updates = 0;
// The instruction cache's reads go the default way: the target-data cache,
// whose answers come back with the device's events.
const INSTCACHE_SERVICES kCacheServices = {nullptr, nullptr, [] { g_updates++; }, nullptr};

TEST_F(CoreUnwind, CodeTheFileDoesNotHoldIsReadFromTheTarget) {
  const Target t = {"ramcode_cm3_O2_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", "arm-none-eabi-", "", "", 0, "lr"};
  std::map<U64, U32> image;   // objdump's instructions of the flash copy
  U64 imageLo = ~0ull;
  for (const std::string& line : testcommon::Lines(testcommon::Shell(
           std::string(t.Tools) + "objdump -d -j .ramcode_image " + Fixture(t.Fixture, ".elf")))) {
    unsigned long long a;
    int used = 0;
    if (sscanf(line.c_str(), " %llx:%n", &a, &used) != 1 || line[(size_t)used] != '\t') continue;
    const size_t tab = line.find('\t', (size_t)used + 1);
    U32 digits = 0;
    for (size_t k = (size_t)used + 1; k < tab; k++) digits += isxdigit((unsigned char)line[k]) ? 1 : 0;
    image[a] = digits / 2;
    imageLo = std::min<U64>(imageLo, a);
  }
  ASSERT_GT(image.size(), 5u);
  std::map<std::string, U64> sym = Symbols(t);
  const U64 lo = sym["__ramcode_start"], hi = sym["__ramcode_end"];
  ASSERT_NE(0u, lo);
  ASSERT_EQ(sym["ramcode_hash_image"], imageLo);
  Open(t);
  if (HasFatalFailure()) return;
  // Not held by the file, so not analysed from it.
  ELF_FILE* file = ELFAPI_GetProgramFile();
  int sections = 0;
  for (U32 i = 0; i < ELFAPI_GetSectionCount(file); i++)
    if (ELFAPI_GetSectionAddr(file, i) == lo && ELFAPI_GetSectionSize(file, i) == hi - lo) {
      EXPECT_FALSE(INSTCACHE_IsSectionFromFile(i));
      sections++;
    }
  EXPECT_EQ(1, sections);
  EXPECT_NE(1, Core::IsInstStart(lo + 2));
  // Halted after main copied the code.
  const U64 copied = ReturnSiteOfCall(t, "main", "memcpy");
  ASSERT_NE(0u, copied);
  RunTo(copied);
  if (HasFatalFailure()) return;
  g_updates = 0;
  TEST_ServicesGuard<INSTCACHE_SERVICES> instcacheGuard(INSTCACHE_SetServices, kCacheServices);
  APPVAR_Set(VAR_CONNECTED, 1);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 1);
  EXPECT_EQ(0, INSTCACHE_Update(0));   // waits for the target's bytes
  EXPECT_EQ(1u, INSTCACHE_PendingReadCount());
  EXPECT_TRUE(RunUntil([&] { return INSTCACHE_PendingReadCount() == 0 && g_updates > 0; }));
  APPVAR_Set(VAR_CONNECTED, 0);
  APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
  instcacheGuard.Restore();
  for (const auto& [a, len] : image) {
    const U64 at = a - imageLo + lo;
    EXPECT_EQ(1, Core::IsInstStart(at)) << std::hex << at;
    EXPECT_EQ(len, Core::GetInstLen(at)) << std::hex << at;
  }
  bool covered = false;
  for (const CAddrRange& r : INSTCACHE_GetCodeRanges())
    if (r.start <= lo && hi <= r.End()) covered = true;
  EXPECT_TRUE(covered);
  INSTCACHE_Clear();
}

// The plug-in's target-memory slot through the wiring: halted on the
// simulated target, stack bytes (which no program file holds) come from the
// device as the device reads them, and land in the target-data cache.
TEST_F(CoreUnwind, HostReadsTargetMemoryThroughTheDevice) {
  const Target& t = kTargets[0];
  Open(t);
  if (HasFatalFailure()) return;
  RunTo(Symbols(t)["calls_leaf"]);
  if (HasFatalFailure()) return;
  const U64 sp = m_dev->GetCurrentSP();
  ASSERT_NE(~0ull, sp);
  U8 direct[32], st[32], viaHost[32], cached[32];
  ASSERT_EQ(32, m_dev->ReadMem(sp, 32, 0x1000, 0, MA_ALLOW_TARGET, nullptr, direct, st));
  MEMCACHE_Ops.invalidateAll();
  ASSERT_EQ(0, COREHOST_GetHostApi()->ReadTargetMem(sp, 32, viaHost));
  EXPECT_EQ(0, memcmp(direct, viaHost, 32));
  ASSERT_EQ(MEMCACHE_VALID, MEMCACHE_Ops.read(nullptr, sp, 32, cached, nullptr));
  EXPECT_EQ(0, memcmp(direct, cached, 32));
}

}  // namespace
