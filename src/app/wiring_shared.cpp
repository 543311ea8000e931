// wiring_shared.cpp: the core's facts and the helpers that several wiring
// files of src/app call.
#include "app/wiring_shared.h"

#include <chrono>
#include <memory>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "state/regnames.h"
#include "state/regtree.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/profile/cprof.h"
#include "ui/windows/registers/regwindow.h"

namespace Wiring {

// --- core support: facts taken from the core host ------------------------------

_CoreFacts _core;

void _TakeCoreFacts() {
  const bool ready = COREHOST_IsPluginInitialized() && COREHOST_IsCorePluginOK();
  // The register names follow the core (the register window's CPU set
  // first); the GDB back-end and the snapshots read them without a window.
  CRegisterWindow::PublishCoreRegisterNames();
  if (ready) {
    const CORE_STATIC_INFO* s = COREHOST_GetStaticInfo();
    _core.instAlign = s->InstAlign;
    _core.spIndex = (I32)s->SPIndex;
    _core.pcIndex = (I32)s->PCIndex;
    _core.addrSize = s->AddrSize;
    _core.maxInstLen = s->MaxInstLen;
    _core.regSize = s->RegSize;
    // A core with addresses above 4 GiB needs counters there too.
    CPROF_SetAddrWidth(s->AddrSize);
  } else {
    _core.instAlign = 0;
    _core.spIndex = 13;
    _core.pcIndex = 15;
    _core.addrSize = 0;
    _core.maxInstLen = 0;
    _core.regSize = 0;
  }
  _core.ready = ready;
}

U32 _InstLen(U64 addr) { return _core.ready ? Core::GetInstLen(addr) : 0; }

// The program's one monotonic clock in milliseconds, for every thread.
U64 _NowMs() {
  return (U64)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// --- the first register window -> everyone who names registers --------------------------

// The session's register tree answers every register question, whether or
// not a register window shows it.
CRegisterTreeState* _RegTree() { return CRegisterTreeState::Session(); }
// The core register the tree lists under an identifier.
CRegister* _RegisterById(U32 id) {
  const QList<CRegister*> regs = _RegTree()->RegistersById(id);
  return regs.isEmpty() ? nullptr : regs.last();
}
// The project's SVD files for the session's tree, once a device is chosen
// (as the register window loads them).
bool _ProjectSvdFiles(QStringList* files) {
  const CDevice* d = CDevice::Instance();
  if (!d || d->GetConfig().DeviceIndex < 0) return false;
  *files = CRegisterWindow::GetProjectSvdFiles();
  return true;
}
// A single-part core register of the table by name or identifier.
bool _TableRegister(const QString& name, U32 id, REG_CORE_NAME* out) { return REGNAMES_Find(name, id, out); }
// Registers the tree does not list: a table register read through the
// target-data cache, written as the device's register job. 1 done, 0 not.
int _TableReadRegister(const REG_CORE_NAME& r, U64* value) { return REGNAMES_Read(r, value); }
int _TableWriteRegister(const REG_CORE_NAME& r, U64 value) { return REGNAMES_Write(r, value); }
bool _RegLocation(const QString& name, ELF_SYM_LOC* loc) {
  if (!loc) return false;
  *loc = _RegTree()->Location(name);
  return loc->count > 0;
}
// Snapshot register items hold the tree's identifiers. Without a tree, the
// core register the name table gives the id.
int _SnapReadReg(U32 id, U64* value) {
  if (!_RegTree()->TopLevelGroups().isEmpty()) {
    CRegister* r = _RegisterById(id);
    return r && _RegTree()->ReadRegister(r, value) ? 0 : -1;
  }
  REG_CORE_NAME t;
  return _TableRegister(QString(), id, &t) && _TableReadRegister(t, value) ? 0 : -1;
}
int _SnapWriteReg(U32 id, U64 value) {
  if (!_RegTree()->TopLevelGroups().isEmpty()) {
    CRegister* r = _RegisterById(id);
    return r && _RegTree()->WriteRegister(r, value) ? 0 : -1;
  }
  REG_CORE_NAME t;
  return _TableRegister(QString(), id, &t) && _TableWriteRegister(t, value) ? 0 : -1;
}

// --- target connection ------------------------------------------------------------

// Whether the device the program uses is connected; no device yet: no.
bool _IsConnected() {
  const CDevice* device = CDevice::Instance();
  return device && device->IsConnected();
}

bool _AppClosing() { return GUI_ShuttingDown; }

}  // namespace Wiring
