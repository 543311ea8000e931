// dasmbp.cpp: what the disassembly side bar shows of the breakpoints at a
// code address: the breakpoint store's address record (with its derived
// flag) and the store's first tracepoint at the address.
#include "ui/windows/code/dasmwindow.h"

#include "state/bpstore.h"

DASM_BP_MARK DASM_GetBreakpointMark(U64 addr) {
  DASM_BP_MARK m{0, false, 0, -1};
  const CBreakpointState* store = CBreakpointState::Instance();
  const CBreakpoint bp = store->GetAddrBreakpoint(addr);
  if (bp.Address == addr) {
    m.bpState = bp.State;
    m.derived = bp.IsDerived != 0;
  }
  for (const TP& tp : store->Tracepoints())
    if (tp.Addr == addr) {
      m.tpState = tp.State;
      m.tpOp = tp.Op;
      break;
    }
  return m;
}
