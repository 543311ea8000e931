/* sim_devices.cpp - the simulated probe library's device database. */
#include "sim_devices.h"

#include <unicorn/unicorn.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

static const SIM_DEVICE _Devices[] = {
    // Cortex-M3 with the memory map of the firmware fixtures (flash at 0,
    // SRAM at 0x20000000), UART window at 0x4000C000 like the QEMU board.
    {"VexoSim-CM3", "Vexo Sim", VEXO_CORE_CORTEX_M3, SIM_ARCH_ARM_M, UC_CPU_ARM_CORTEX_M3, false, 50000000,
     {{0x00000000, 0x40000}, {0, 0}},
     {{0x20000000, 0x10000}, {0, 0}},
     {{0x40000000, 0x100000}, {0, 0}},
     {{"Internal Flash", 0x00000000, 0x40000, 0x400, {"Default", "Fast", nullptr}}, {}},
     0},
    // Cortex-M4F: the same map with twice the RAM and two flash banks.
    {"VexoSim-CM4F", "Vexo Sim", VEXO_CORE_CORTEX_M4F, SIM_ARCH_ARM_M, UC_CPU_ARM_CORTEX_M4, true, 120000000,
     {{0x00000000, 0x80000}, {0, 0}},
     {{0x20000000, 0x20000}, {0, 0}},
     {{0x40000000, 0x100000}, {0, 0}},
     {{"Bank 0", 0x00000000, 0x40000, 0x800, {"Default", "Fast", "Safe", nullptr}},
      {"Bank 1", 0x00040000, 0x40000, 0x800, {"Default", "Safe", nullptr}}},
     0},
    // Cortex-M0 (ARMv6-M: Thumb-2 code faults here, as on the real core).
    {"VexoSim-CM0", "Vexo Sim", VEXO_CORE_CORTEX_M0, SIM_ARCH_ARM_M, UC_CPU_ARM_CORTEX_M0, false, 48000000,
     {{0x00000000, 0x20000}, {0, 0}},
     {{0x20000000, 0x4000}, {0, 0}},
     {{0x40000000, 0x100000}, {0, 0}},
     {{"Internal Flash", 0x00000000, 0x20000, 0x400, {"Default", nullptr}}, {}},
     0},
    // RISC-V with the map of the QEMU virt board: RAM at 0x80000000, the
    // program runs from RAM; test finisher, CLINT and UART as register windows.
    {"VexoSim-RV32", "Vexo Sim", VEXO_CORE_RV32, SIM_ARCH_RV32, UC_CPU_RISCV32_BASE32, false, 100000000,
     {{0x20000000, 0x100000}, {0, 0}},
     {{0x80000000, 0x8000000}, {0, 0}},
     {{0x00100000, 0x1000}, {0x02000000, 0x10000}, {0x10000000, 0x1000}, {0, 0}},
     {{"Boot Flash", 0x20000000, 0x100000, 0x1000, {"Default", nullptr}}, {}},
     0x80000000},
    {"VexoSim-RV64", "Vexo Sim", VEXO_CORE_RV64, SIM_ARCH_RV64, UC_CPU_RISCV64_BASE64, false, 100000000,
     {{0x20000000, 0x100000}, {0, 0}},
     {{0x80000000, 0x8000000}, {0, 0}},
     {{0x00100000, 0x1000}, {0x02000000, 0x10000}, {0x10000000, 0x1000}, {0, 0}},
     {{"Boot Flash", 0x20000000, 0x100000, 0x1000, {"Default", nullptr}}, {}},
     0x80000000},
    // The device of the board preset of the command line: a Cortex-M4F with
    // two flash banks and RAM in two areas on either side of 0x20000000, so
    // the Cortex-M fixtures (stack below 0x20010000) run on it unchanged.
    {"MK66FN2M0XXX18", "Vexo Sim", VEXO_CORE_CORTEX_M4F, SIM_ARCH_ARM_M, UC_CPU_ARM_CORTEX_M4, true, 180000000,
     {{0x00000000, 0x200000}, {0, 0}},
     {{0x1FFF0000, 0x10000}, {0x20000000, 0x30000}},
     {{0x40000000, 0x100000}, {0, 0}},
     {{"Program Flash 0", 0x00000000, 0x100000, 0x1000, {"Default", "Safe", nullptr}},
      {"Program Flash 1", 0x00100000, 0x100000, 0x1000, {"Default", "Safe", nullptr}}},
     0},
};

static const int _NumDevices = (int)(sizeof(_Devices) / sizeof(_Devices[0]));

int DEVDB_GetCount() { return _NumDevices; }

const SIM_DEVICE* DEVDB_Get(int index) {
  if (index < 0 || index >= _NumDevices) return nullptr;
  return &_Devices[index];
}

static std::string _Normalize(const char* s) {
  std::string r(s ? s : "");
  size_t b = r.find_first_not_of(" \t\"");
  size_t e = r.find_last_not_of(" \t\"");
  if (b == std::string::npos) return std::string();
  r = r.substr(b, e - b + 1);
  for (char& c : r) c = (char)std::tolower((unsigned char)c);
  return r;
}

int DEVDB_Find(const char* name) {
  std::string n = _Normalize(name);
  if (n.empty()) return -1;
  for (int i = 0; i < _NumDevices; i++) {
    if (_Normalize(_Devices[i].Name) == n) return i;
  }
  return -1;
}

int DEVDB_FillInfo(int index, VEXOARM_DEVICE_INFO* info) {
  const SIM_DEVICE* d = DEVDB_Get(index);
  if (!d || !info) return -1;
  uint32_t size = info->SizeOfStruct;
  if (size < 568) return -1;  // too small to hold the core value
  VEXOARM_DEVICE_INFO r;
  memset(&r, 0, sizeof(r));
  r.SizeOfStruct = size;
  r.sName = d->Name;
  r.sManu = d->Manu;
  r.FlashAddr = d->Flash[0].Addr;
  r.RAMAddr = d->Ram[0].Addr;
  r.CoreClockHz = d->ClockHz;
  for (int i = 0; i < 2; i++) {
    r.aFlashArea[i].Addr = d->Flash[i].Addr;
    r.aFlashArea[i].Size = d->Flash[i].Size;
    r.aRAMArea[i].Addr = d->Ram[i].Addr;
    r.aRAMArea[i].Size = d->Ram[i].Size;
    r.FlashSize += d->Flash[i].Size;
    r.RAMSize += d->Ram[i].Size;
  }
  r.Core = d->Core;
  // Block lists of every bank, built once; the records point at them.
  static const std::vector<std::array<VEXO_FLASH_BLOCK_INFO, 2>> blockLists = [] {
    std::vector<std::array<VEXO_FLASH_BLOCK_INFO, 2>> v((size_t)_NumDevices * 2);
    for (int i = 0; i < _NumDevices; i++) {
      for (int b = 0; b < 2; b++) {
        const SIM_BANK& bank = _Devices[i].Banks[b];
        v[(size_t)(i * 2 + b)][0] = {bank.SectorSize ? bank.Size / bank.SectorSize : 0, bank.SectorSize, 0};
        v[(size_t)(i * 2 + b)][1] = {0, 0, 0};
      }
    }
    return v;
  }();
  for (int b = 0; b < 2 && d->Banks[b].Name; b++) {
    const VEXO_FLASH_BLOCK_INFO* blocks = blockLists[(size_t)(index * 2 + b)].data();
    r.aFlashBank[b].sBankName = d->Banks[b].Name;
    r.aFlashBank[b].sLoaderName = d->Banks[b].Loaders[0];
    r.aFlashBank[b].Size = d->Banks[b].Size;
    r.aFlashBank[b].BaseAddr = d->Banks[b].Addr;
    r.aFlashBank[b].paBlocks = blocks;
  }
  memcpy(info, &r, size < sizeof(r) ? size : sizeof(r));
  return 0;
}

const char* DEVDB_GetLoaderName(int index, uint32_t bankAddr, int loaderIndex) {
  const SIM_DEVICE* d = DEVDB_Get(index);
  if (!d || loaderIndex < 0 || loaderIndex >= 4) return nullptr;
  for (const SIM_BANK& b : d->Banks) {
    if (b.Name && b.Addr == bankAddr) {
      for (int i = 0; i <= loaderIndex; i++) {
        if (!b.Loaders[i]) return nullptr;
      }
      return b.Loaders[loaderIndex];
    }
  }
  return nullptr;
}

const char* DEVDB_CoreName(uint32_t core) {
  switch (core) {
    case VEXO_CORE_CORTEX_M0: return "Cortex-M0";
    case VEXO_CORE_CORTEX_M3: return "Cortex-M3";
    case VEXO_CORE_CORTEX_M4: return "Cortex-M4";
    case VEXO_CORE_CORTEX_M4F: return "Cortex-M4F";
    case VEXO_CORE_RV32: return "RV32";
    case VEXO_CORE_RV64: return "RV64";
    default: return nullptr;
  }
}
