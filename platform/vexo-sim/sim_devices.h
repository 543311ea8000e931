/* sim_devices.h - the simulated probe library's device database.
 * A few simulated devices, each with its core, memory areas, flash banks and
 * flash loader names, answered through VEXO_DEVICE_GetInfo and friends. */
#ifndef SIM_DEVICES_H
#define SIM_DEVICES_H

#include <cstdint>

#include "vexo_api.h"

enum SIM_ARCH { SIM_ARCH_ARM_M, SIM_ARCH_RV32, SIM_ARCH_RV64 };

struct SIM_AREA {
  uint32_t Addr;  // first byte
  uint32_t Size;  // bytes; 0 ends a list
};

struct SIM_BANK {
  const char* Name;
  uint32_t Addr;
  uint32_t Size;
  uint32_t SectorSize;
  const char* Loaders[4];  // first is the default; nullptr ends the list
};

struct SIM_DEVICE {
  const char* Name;
  const char* Manu;
  uint32_t Core;            // VEXO_CORE_*
  SIM_ARCH Arch;
  int UcCpuModel;           // Unicorn CPU model
  bool HasFpu;
  uint32_t ClockHz;         // nominal core clock
  SIM_AREA Flash[2];        // program flash (read-only for the program)
  SIM_AREA Ram[2];
  SIM_AREA Mmio[4];         // peripheral windows that answer as plain registers
  SIM_BANK Banks[2];
  uint32_t ResetPC;         // RISC-V: PC after reset (Cortex-M: the vector table)
};

int DEVDB_GetCount();
const SIM_DEVICE* DEVDB_Get(int index);
// Index of a device name (case-insensitive, surrounding quotes and blanks
// ignored), -1 when unknown.
int DEVDB_Find(const char* name);
// Fills a device record; the caller's size field decides how much is written.
int DEVDB_FillInfo(int index, VEXOARM_DEVICE_INFO* info);
const char* DEVDB_GetLoaderName(int index, uint32_t bankAddr, int loaderIndex);
const char* DEVDB_CoreName(uint32_t core);

#endif
