// wiring_shared.h: what several wiring files of src/app share: the core's
// facts (read on any thread) and helpers of the GUI thread. Internal to src/app.
#pragma once

#include <QStringList>
#include <atomic>

#include "foundation/types.h"

class CRegister;
class CRegisterTreeState;
class QString;
struct ELF_SYM_LOC;
struct REG_CORE_NAME;

namespace Wiring {

// The configured core's facts, copied from the host's static information
// after every (re)configuration. The readers run on any thread; each field
// is one word, and the whole record is rewritten only on the GUI thread.
struct _CoreFacts {
  std::atomic<bool> ready{false};      // a plug-in is initialised
  std::atomic<U32> instAlign{0};       // 0: no core
  std::atomic<I32> spIndex{13};
  std::atomic<I32> pcIndex{15};
  std::atomic<U32> addrSize{0};
  std::atomic<U32> maxInstLen{0};
  std::atomic<U32> regSize{0};
};
extern _CoreFacts _core;
// Copies the facts from the core host (none without an initialised plug-in).
void _TakeCoreFacts();
// The core module's instruction length at an address; 0 without a core.
U32 _InstLen(U64 addr);

// The program's one monotonic clock in milliseconds, for every thread.
U64 _NowMs();

// The session's register tree and its core registers; the core register
// name table for registers the tree does not list.
CRegisterTreeState* _RegTree();
bool _ProjectSvdFiles(QStringList* files);
CRegister* _RegisterById(U32 id);
bool _TableRegister(const QString& name, U32 id, REG_CORE_NAME* out);
int _TableReadRegister(const REG_CORE_NAME& r, U64* value);
int _TableWriteRegister(const REG_CORE_NAME& r, U64 value);
bool _RegLocation(const QString& name, ELF_SYM_LOC* loc);
// A register by its snapshot identifier; 0 done, -1 not.
int _SnapReadReg(U32 id, U64* value);
int _SnapWriteReg(U32 id, U64 value);

// The device is there and connected.
bool _IsConnected();
// The main window accepted its close.
bool _AppClosing();

}  // namespace Wiring
