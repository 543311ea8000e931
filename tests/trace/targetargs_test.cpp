// Tests of the target argument layout: alignment and byte order, and a walk
// over a real variadic argument area of the simulated targets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/shell.h"
#include "vexo_api.h"   // the probe library's C API, a platform interface
#include "trace/targetargs.h"

TEST(TargetArgs, AlignmentPerKind) {
  // Position 13 rounds up to 16 for 4- and 8-byte kinds alike; 20 and 21 tell them apart. A char
  // takes a 4-byte slot (17 to 20), a float is placed like a double (21 to 24), and the unknown
  // kind 42 is aligned to 4 (5 to 8).
  struct Case {
    U64 pos;
    int kind;
    U64 want;
  } cases[] = {{13, TARGET_ARG_LONG_LONG, 16}, {13, TARGET_ARG_INT, 16},        {16, TARGET_ARG_LONG_LONG, 16},
               {17, TARGET_ARG_CHAR, 20},      {20, TARGET_ARG_DOUBLE, 24},     {21, TARGET_ARG_LONG_DOUBLE, 24},
               {21, TARGET_ARG_FLOAT, 24},     {22, TARGET_ARG_POINTER, 24},    {0, TARGET_ARG_NONE, 0},
               {5, 42, 8}};
  for (const Case& c : cases) {
    U64 p = c.pos;
    EXPECT_EQ(TARGET_AlignArgPos(&p, c.kind), 0);
    EXPECT_EQ(p, c.want) << c.pos << " kind " << c.kind;
  }
  // A null position is accepted and gives the same 0 as a successful call.
  EXPECT_EQ(TARGET_AlignArgPos(nullptr, 3), 0);
}

TEST(TargetArgs, ByteOrderPerKind) {
  // The value is reversed within the size of its kind: a short swaps two bytes, an int, long or
  // pointer four, the 8-byte kinds all eight. A char comes back unchanged in both byte orders.
  struct Case {
    int kind;
    U64 in, bigEndian;
  } cases[] = {
      {TARGET_ARG_INT, 0x11223344, 0x44332211},
      {TARGET_ARG_SHORT, 0x1122, 0x2211},
      {TARGET_ARG_LONG_LONG, 0x1122334455667788ull, 0x8877665544332211ull},
      {TARGET_ARG_DOUBLE, 0x1122334455667788ull, 0x8877665544332211ull},
      {TARGET_ARG_FLOAT, 0x1122334455667788ull, 0x8877665544332211ull},   // passed as double
      {TARGET_ARG_POINTER, 0x20001000, 0x00100020},
      {TARGET_ARG_LONG, 0xAABBCCDD, 0xDDCCBBAA},
      {TARGET_ARG_CHAR, 0x41, 0x41},
      {TARGET_ARG_NONE, 0x1234, 0x1234},
  };
  for (bool be : {false, true}) {
    // The byte order is state shared by the whole process, so it is set back to little endian
    // after the loop.
    TARGET_SetBigEndian(be);
    for (const Case& c : cases) {
      U64 v = c.in;
      EXPECT_EQ(TARGET_ArgToHost(&v, c.kind), &v);
      EXPECT_EQ(v, be ? c.bigEndian : c.in) << "kind " << c.kind << (be ? " big" : " little");
    }
  }
  EXPECT_EQ(TARGET_ArgToHost(nullptr, TARGET_ARG_INT), nullptr);
  TARGET_SetBigEndian(false);
  EXPECT_EQ(TARGET_ArgLayouts[0].align, TARGET_AlignArgPos);
  EXPECT_EQ(memcmp(&TARGET_ArgLayouts[0], &TARGET_ArgLayouts[1], sizeof(TARGET_ARG_LAYOUT)), 0);
  EXPECT_EQ(sizeof(TARGET_ARG_LAYOUT), 48u);
}

namespace {

// The probe library, loaded by file name as the debugger loads it.
struct Probe {
  void* lib = nullptr;
// Declares a pointer member typed by the header's own prototype. decltype does not evaluate its
// operand, so the test needs no link against the library.
#define PROBE_FN(name) decltype(&name) name##_ = nullptr;
  PROBE_FN(VEXO_ExecCommand)
  PROBE_FN(VEXO_TIF_Select)
  PROBE_FN(VEXO_Open)
  PROBE_FN(VEXO_Close)
  PROBE_FN(VEXO_Connect)
  PROBE_FN(VEXO_Halt)
  PROBE_FN(VEXO_IsHalted)
  PROBE_FN(VEXO_Reset)
  PROBE_FN(VEXO_GoEx)
  PROBE_FN(VEXO_SetBPEx_64)
  PROBE_FN(VEXO_ClrBPEx)
  PROBE_FN(VEXO_BeginDownload)
  PROBE_FN(VEXO_EndDownload)
  PROBE_FN(VEXO_WriteMemEx_64)
  PROBE_FN(VEXO_ReadMemEx_64)
#undef PROBE_FN
  bool Load(std::string* error) {
    std::string path = std::string(ZELTA_BIN_DIR) + "/libVexo_x64.so";
    // RTLD_NOW resolves the library's own references at once, so a missing dependency fails here
    // with a message and not in the middle of a session.
    lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      *error = dlerror();
      return false;
    }
    bool ok = true;
// Once a lookup fails, the && skips the remaining ones and their pointers stay null. The
// destructor therefore tests VEXO_Close_ before calling it.
#define PROBE_SYM(name) ok = ok && (name##_ = reinterpret_cast<decltype(&name)>(dlsym(lib, #name))) != nullptr;
    PROBE_SYM(VEXO_ExecCommand)
    PROBE_SYM(VEXO_TIF_Select)
    PROBE_SYM(VEXO_Open)
    PROBE_SYM(VEXO_Close)
    PROBE_SYM(VEXO_Connect)
    PROBE_SYM(VEXO_Halt)
    PROBE_SYM(VEXO_IsHalted)
    PROBE_SYM(VEXO_Reset)
    PROBE_SYM(VEXO_GoEx)
    PROBE_SYM(VEXO_SetBPEx_64)
    PROBE_SYM(VEXO_ClrBPEx)
    PROBE_SYM(VEXO_BeginDownload)
    PROBE_SYM(VEXO_EndDownload)
    PROBE_SYM(VEXO_WriteMemEx_64)
    PROBE_SYM(VEXO_ReadMemEx_64)
#undef PROBE_SYM
    if (!ok) *error = "a probe function is missing";
    return ok;
  }
  // Also runs when an ASSERT leaves the test early, closing a connection that is still open. The
  // close has to come before dlclose, which unmaps the function it calls.
  ~Probe() {
    if (!lib) return;
    if (VEXO_Close_) VEXO_Close_();
    dlclose(lib);
  }
};

struct Segment {
  U64 addr;
  std::vector<U8> data;
};

// The PT_LOAD segments of a 32-bit little-endian ELF file.
std::vector<Segment> LoadSegments(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<U8> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<Segment> out;
  // Reads past the end of the file give 0, so a truncated header yields no segments. The bytes are
  // copied as they stand, which assumes a little-endian host.
  auto get32 = [&](size_t at) { U32 v = 0; if (at + 4 <= f.size()) memcpy(&v, &f[at], 4); return v; };
  auto get16 = [&](size_t at) { U16 v = 0; if (at + 2 <= f.size()) memcpy(&v, &f[at], 2); return v; };
  // 52 bytes is the size of a 32-bit ELF header, and a 1 in byte 4 marks the 32-bit class.
  if (f.size() < 52 || f[4] != 1) return out;
  U32 phoff = get32(28), phentsize = get16(42), phnum = get16(44);
  for (U32 i = 0; i < phnum; i++) {
    size_t ph = phoff + (size_t)i * phentsize;
    // Type 1 is PT_LOAD. A segment without file bytes, such as one holding just zero-initialised
    // data, has nothing to download.
    if (get32(ph) != 1 || get32(ph + 16) == 0) continue;
    // Takes the physical address, where the image is stored. For initialised data this can differ
    // from the address it has at run time.
    U32 off = get32(ph + 4), paddr = get32(ph + 12), filesz = get32(ph + 16);
    // The size_t cast keeps the sum from wrapping at 32 bits.
    if ((size_t)off + filesz > f.size()) continue;
    out.push_back({paddr, std::vector<U8>(f.begin() + off, f.begin() + off + filesz)});
  }
  return out;
}

std::map<std::string, U64> Symbols(const std::string& path, bool arm) {
  std::map<std::string, U64> s;
  std::string nm = arm ? "arm-none-eabi-nm" : "riscv64-unknown-elf-nm";
  for (const std::string& line : testcommon::Lines(testcommon::Shell(nm + " '" + path + "'"))) {
    std::istringstream ls(line);
    std::string addr, type, name;
    // Undefined symbols are printed without an address, so such a line has two words, the third
    // read fails and it is skipped.
    if (ls >> addr >> type >> name) s[name] = strtoull(addr.c_str(), nullptr, 16);
  }
  return s;
}

}  // namespace

// Halts in the variadic function of the fixture and walks its argument area
// with the layout: every constant of the call comes back.
TEST(TargetArgs, WalkTheArgumentAreaOnTheSimulatedTarget) {
  // Declared outside the loop, so both targets go through one loaded library, closed and opened
  // again in between.
  Probe p;
  std::string error;
  ASSERT_TRUE(p.Load(&error)) << error;
  struct Target {
    const char* fixture;
    const char* device;
    bool arm;
  } targets[] = {{"args_cm3", "VexoSim-CM3", true}, {"args_rv32", "VexoSim-RV32", false}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.fixture);
    std::string elf = std::string(ZELTA_FIRMWARE_DIR) + "/" + t.fixture + ".elf";
    std::vector<Segment> segs = LoadSegments(elf);
    std::map<std::string, U64> sym = Symbols(elf, t.arm);
    ASSERT_FALSE(segs.empty()) << elf;
    ASSERT_TRUE(sym.count("args_stop") && sym.count("g_arg_area") && sym.count("g_arg_marker"));
    char err[256] = "";
    // The device and the interface are chosen before the connection is opened. After that the
    // order matters as well: the core is halted for the download, and the reset makes it start
    // from the new image.
    ASSERT_EQ(p.VEXO_ExecCommand_((std::string("device = ") + t.device).c_str(), err, sizeof err), 0);
    ASSERT_EQ(p.VEXO_TIF_Select_(t.arm ? VEXO_TIF_SWD : VEXO_TIF_JTAG), 0);
    ASSERT_EQ(p.VEXO_Open_(), nullptr);
    ASSERT_EQ(p.VEXO_Connect_(), 0);
    p.VEXO_Halt_();
    ASSERT_EQ(p.VEXO_BeginDownload_(0), 0);
    for (const Segment& s : segs)
      ASSERT_EQ(p.VEXO_WriteMemEx_64_(s.addr, (U32)s.data.size(), s.data.data(), 0), (int)s.data.size());
    ASSERT_EQ(p.VEXO_EndDownload_(), 0);
    ASSERT_EQ(p.VEXO_Reset_(), 0);
    // Clears bit 0, which marks Thumb code in an ARM function address, so that the breakpoint is
    // set on the instruction itself.
    int bp = p.VEXO_SetBPEx_64_(sym["args_stop"] & ~1ull, VEXO_BP_TYPE_ANY);
    ASSERT_NE(bp, 0);
    p.VEXO_GoEx_(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls for at most 20 seconds. An error result also differs from 1 and keeps the loop going;
    // the ASSERT after it decides whether the stop was reached.
    while ((I8)p.VEXO_IsHalted_() != 1 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ((I8)p.VEXO_IsHalted_(), 1);
    p.VEXO_ClrBPEx_((U32)bp);
    U32 area = 0;
    // The symbol is a variable of the fixture that holds the area's address, so it is read first;
    // it has 4 bytes because both targets are 32-bit.
    ASSERT_EQ(p.VEXO_ReadMemEx_64_(sym["g_arg_area"], 4, &area, 0), 4);
    ASSERT_NE(area, 0u);
    // Walks the area as the formatter does: align, read the kind's size,
    // advance, bring into host order.
    U64 pos = area;
    auto next = [&](int kind) {
      // Starts at zero because a kind smaller than 8 bytes fills just the low bytes on a
      // little-endian host.
      U64 v = 0;
      U32 n = TARGET_ArgSize(kind);
      TARGET_AlignArgPos(&pos, kind);
      EXPECT_EQ(p.VEXO_ReadMemEx_64_(pos, n, &v, 0), (int)n) << "kind " << kind;
      pos += n;
      TARGET_ArgToHost(&v, kind);
      return v;
    };
    TARGET_SetBigEndian(false);
    // The calls must follow the order of the arguments, since each one moves pos. From a start at
    // a multiple of 8, the values lie at offsets 0, 4, 8, 16, 24, 32 and 40; the gaps before 16
    // and 32 are alignment.
    EXPECT_EQ(next(TARGET_ARG_CHAR), (U64)'A');
    // The cast keeps the low 16 bits, 0xFB2E, and reads them as -1234 whether or not the slot's
    // upper half carries the sign.
    EXPECT_EQ((I16)next(TARGET_ARG_SHORT), -1234);
    EXPECT_EQ(next(TARGET_ARG_INT), 123456789u);
    EXPECT_EQ(next(TARGET_ARG_LONG_LONG), 0x1122334455667788ull);
    EXPECT_EQ(next(TARGET_ARG_CHAR), (U64)'z');
    U64 bits = next(TARGET_ARG_DOUBLE);
    double d;
    memcpy(&d, &bits, 8);
    EXPECT_EQ(d, 3.25);
    EXPECT_EQ(next(TARGET_ARG_POINTER), sym["g_arg_marker"]);
    p.VEXO_Close_();
  }
}
