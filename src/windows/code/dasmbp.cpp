// dasmbp.cpp: what the disassembly side bar shows of the breakpoints at a
// code address: the device's breakpoint and tracepoint lists.
#include "windows/code/dasmwindow.h"

#include "device/device.h"

DASM_BP_MARK DASM_GetBreakpointMark(U64 addr) {
  DASM_BP_MARK m{0, false, 0, -1};
  const CDevice* d = CDevice::Instance();
  if (!d) return m;
  const BP bp = d->BpListGet(addr);
  if (bp.InUse && bp.Addr == addr) m.bpState = bp.State;
  const TP tp = d->FindTracepointByAddr(addr);
  if (tp.InUse && tp.Addr == addr) {
    m.tpState = tp.State;
    m.tpOp = tp.Op;
  }
  return m;
}
