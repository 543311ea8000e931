/* sim_target.cpp - helpers of the simulated probe library's tests. */
#include "sim_target.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

std::string FirmwarePath(const std::string& name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"; }

bool FirmwareExists(const std::string& name) {
  struct stat st;
  return stat(FirmwarePath(name).c_str(), &st) == 0;
}

// Copies a T out of the file image at any alignment, in host byte order. A field that would reach
// past the end reads as zero, so a truncated header yields zeros instead of an out-of-bounds read.
template <typename T>
static T _Get(const std::vector<uint8_t>& f, uint64_t off) {
  T v{};
  if (off + sizeof(T) <= f.size()) memcpy(&v, f.data() + off, sizeof(T));
  return v;
}

std::string LoadElf(const std::string& path, ElfImage& img) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 52 bytes is the size of the 32-bit ELF header; the longer 64-bit one relies on _Get for its
  // last fields.
  if (f.size() < 52 || memcmp(f.data(), "\x7f" "ELF", 4) != 0) return "not an ELF file";
  if (f[5] != 1) return "not little-endian";
  // Class 2 means 64-bit, which moves and widens the header fields read below.
  img.Is64 = f[4] == 2;
  img.Machine = _Get<uint16_t>(f, 18);
  uint64_t phoff, phnum, phentsize;
  if (img.Is64) {
    img.Entry = _Get<uint64_t>(f, 24);
    phoff = _Get<uint64_t>(f, 32);
    phentsize = _Get<uint16_t>(f, 54);
    phnum = _Get<uint16_t>(f, 56);
  } else {
    img.Entry = _Get<uint32_t>(f, 24);
    phoff = _Get<uint32_t>(f, 28);
    phentsize = _Get<uint16_t>(f, 42);
    phnum = _Get<uint16_t>(f, 44);
  }
  for (uint64_t i = 0; i < phnum; i++) {
    // The file's own entry size sets the stride: with phoff 52 and phentsize 32, entry 2 starts at
    // 52 + 2 * 32 = 116.
    uint64_t ph = phoff + i * phentsize;
    uint32_t type = _Get<uint32_t>(f, ph);
    if (type != 1) continue;  // PT_LOAD
    uint64_t off, paddr, filesz;
    if (img.Is64) {
      off = _Get<uint64_t>(f, ph + 8);
      // The physical address, not the virtual one: initialised data is written to its load image,
      // from which the start-up code fills RAM.
      paddr = _Get<uint64_t>(f, ph + 24);
      filesz = _Get<uint64_t>(f, ph + 32);
    } else {
      off = _Get<uint32_t>(f, ph + 4);
      paddr = _Get<uint32_t>(f, ph + 12);
      filesz = _Get<uint32_t>(f, ph + 16);
    }
    // A segment with no file bytes, such as pure .bss, has nothing to download; zeroing it is left
    // to the start-up code.
    if (filesz == 0) continue;
    if (off + filesz > f.size()) return "segment outside the file";
    img.Segments.push_back({paddr, std::vector<uint8_t>(f.begin() + (long)off, f.begin() + (long)(off + filesz))});
  }
  const char* nm = img.Machine == 40 ? "arm-none-eabi-nm" : "riscv64-unknown-elf-nm";
  std::string cmd = std::string(nm) + " '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "cannot run nm";
  char line[512];
  while (fgets(line, sizeof(line), p)) {
    std::istringstream ls(line);
    std::string addr, type, name;
    // Undefined symbols have no address column, so the third read fails and they are skipped. A
    // repeated name keeps its last address.
    if (ls >> addr >> type >> name) img.Symbols[name] = strtoull(addr.c_str(), nullptr, 16);
  }
  pclose(p);
  return std::string();
}

#if defined(__SANITIZE_ADDRESS__)
// The CPU emulator does not free the code bitmaps of pages that were written
// after translation when it is closed; that is the emulator's, not a leak of
// the library under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:libunicorn.so\n"; }
#endif

const SimFixture kSimioFixtures[2] = {{"simio_cm3", "VexoSim-CM3"}, {"simio_rv32", "VexoSim-RV32"}};

bool SimConnect(const char* device, int tif) {
  char err[256] = "";
  std::string cmd = std::string("device = ") + device;
  // Error text counts as failure even when the call returns 0.
  if (VEXO_ExecCommand(cmd.c_str(), err, sizeof(err)) != 0 || err[0]) return false;
  if (VEXO_TIF_Select(tif) != 0) return false;
  if (VEXO_Open() != nullptr) return false;
  return VEXO_Connect() == 0 && (VEXO_IsConnected() & 0xFF) == 1;
}

void SimDisconnect() {
  // Targets are cleaned up only while connected, but the close always runs, so a test may
  // disconnect itself before TearDown does so again.
  if (VEXO_IsConnected() & 0xFF) {
    VEXO_Halt();
    VEXO_ClrBPEx(0xFFFFFFFFu);
    VEXO_ClrDataEvent(0xFFFFFFFFu);
    VEXO_STRACE_Control(VEXO_STRACE_CMD_CLR_ALL_TRC_EVENTS, nullptr);
    VEXO_STRACE_Stop();
    VEXO_WriteVectorCatch(0);
  }
  VEXO_Close();
}

int SimDownload(const ElfImage& img) {
  if (VEXO_BeginDownload(0) != 0) return -100;
  for (const ElfSegment& s : img.Segments) {
    // A short write counts as failure; -100 and -101 tell a refused start from an incomplete
    // segment.
    if (VEXO_WriteMemEx_64(s.Addr, (uint32_t)s.Data.size(), s.Data.data(), 0) != (int)s.Data.size()) return -101;
  }
  return VEXO_EndDownload();
}

bool SimWaitHalted(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    // Only the low byte is compared with 1, so a negative error answer keeps polling.
    if ((int8_t)VEXO_IsHalted() == 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

uint64_t SimReadPC(bool arm) {
  uint32_t idx = arm ? (uint32_t)SIM_CM_PC : (uint32_t)SIM_RV_PC;
  uint64_t v = 0;
  uint8_t st = 1;
  VEXO_ReadRegs_64(&idx, &v, &st, 1);
  // The status starts at 1, so a call that leaves it untouched also gives the all-ones failure
  // value.
  return st == 0 ? v : ~0ull;
}

uint32_t SimReadU32(uint64_t addr) {
  uint32_t v = 0;
  uint8_t st = 1;
  VEXO_ReadMemU32_64(addr, 1, &v, &st);
  // Memory really holding 0xDEADDEAD looks the same as a failed read.
  return st == 0 ? v : 0xDEADDEADu;
}

uint32_t SimHaltReason() {
  uint32_t r = ~0u;
  VEXO_GetDebugInfo(VEXO_DEBUG_INFO_HALT_REASON, &r);
  return r;
}

bool SimTargetTest::Load(const char* fixture, const char* device) {
  if (!FirmwareExists(fixture)) {
    ADD_FAILURE() << "fixture missing: " << FirmwarePath(fixture);
    return false;
  }
  // LoadElf appends segments and adds symbols, so a second Load in one test needs an empty image.
  img = ElfImage();
  std::string e = LoadElf(FirmwarePath(fixture), img);
  if (!e.empty()) {
    ADD_FAILURE() << e;
    return false;
  }
  arm = img.Machine == 40;
  if (!SimConnect(device, arm ? VEXO_TIF_SWD : VEXO_TIF_JTAG)) {
    ADD_FAILURE() << "cannot connect to " << device;
    return false;
  }
  VEXO_Halt();
  int dl = SimDownload(img);
  // Reset is skipped after a failed download; a logged 0 therefore means that the reset failed.
  if (dl != 0 || VEXO_Reset() != 0) {
    ADD_FAILURE() << "download or reset failed: " << dl;
    return false;
  }
  return true;
}

bool SimTargetTest::RunTo(const char* symbol, int timeoutMs) {
  uint64_t a = Sym(symbol);
  int h = VEXO_SetBPEx_64(a, VEXO_BP_TYPE_ANY);
  if (h == 0) return false;
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  // Sym clears bit 0, the Thumb marker, so 0x101 becomes 0x100 and can equal the PC. A halt
  // anywhere else returns false.
  bool ok = SimWaitHalted(timeoutMs) && SimReadPC(arm) == a;
  VEXO_ClrBPEx((uint32_t)h);
  return ok;
}
