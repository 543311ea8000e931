// dasmcore.h: what the disassembly window's files ask of the loaded core and
// the device: the core's static description, the width of an address and
// the current program counter.
// Thread rule: GUI thread.
#pragma once

#include "core/corehost.h"
#include "device/device.h"
#include "foundation/types.h"

// The core's static description when it names an instruction length, else null.
inline const CORE_STATIC_INFO* DASM_CoreInfo() {
  const CORE_STATIC_INFO* i = COREHOST_GetStaticInfo();
  return i && i->MaxInstLen ? i : nullptr;
}

// Hexadecimal digits of an address of the loaded core (8 when none is loaded).
inline int DASM_AddrDigits() {
  const CORE_STATIC_INFO* i = COREHOST_GetStaticInfo();
  return 2 * int(i && i->AddrSize ? i->AddrSize : 4);
}

// The device's current program counter; all ones without a device.
inline U64 DASM_DevicePC() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetCurrentPC() : ~0ull;
}
