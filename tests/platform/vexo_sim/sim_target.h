/* sim_target.h - helpers of the simulated probe library's tests: load a
 * firmware ELF through the library's own calls, look up symbols with the
 * cross toolchain's nm, wait for halts. */
#ifndef TESTS_VEXO_SIM_TARGET_H
#define TESTS_VEXO_SIM_TARGET_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim_regs.h"
#include "vexo_api.h"

struct ElfSegment {
  uint64_t Addr;  // load address
  std::vector<uint8_t> Data;
};

struct ElfImage {
  bool Is64 = false;
  uint16_t Machine = 0;
  uint64_t Entry = 0;
  std::vector<ElfSegment> Segments;
  std::map<std::string, uint64_t> Symbols;  // from nm
};

// The simio fixture on each architecture, for tests that run on both.
struct SimFixture {
  const char* Fixture;
  const char* Device;
};
extern const SimFixture kSimioFixtures[2];

std::string FirmwarePath(const std::string& name);
bool FirmwareExists(const std::string& name);
// Reads the loadable segments and the symbols; an empty error means success.
std::string LoadElf(const std::string& path, ElfImage& img);

// Selects a device, opens and connects; false on any failure.
bool SimConnect(const char* device, int tif = VEXO_TIF_SWD);
void SimDisconnect();
// Download bracket with every segment; returns the EndDownload result.
int SimDownload(const ElfImage& img);
// Polls IsHalted until it answers 1, at most timeoutMs.
bool SimWaitHalted(int timeoutMs = 5000);
uint64_t SimReadPC(bool arm);
uint32_t SimReadU32(uint64_t addr);
uint32_t SimHaltReason();

// A connected target with a fixture loaded and reset; torn down after each test.
#include <gtest/gtest.h>
class SimTargetTest : public ::testing::Test {
 protected:
  void TearDown() override { SimDisconnect(); }
  // Connects, downloads and resets; false (with a test failure) on trouble.
  bool Load(const char* fixture, const char* device);
  // Sets a breakpoint at a symbol, runs there and removes it again.
  bool RunTo(const char* symbol, int timeoutMs = 5000);
  uint64_t Sym(const char* name) { return img.Symbols.at(name) & ~1ull; }
  ElfImage img;
  bool arm = true;
};

#endif
