// memory_recorder.h: the memory window's calls recorded, in place of the
// memory windows' own handling, while one lives. GUI thread only; one at a time.
#pragma once

#include <QList>
#include <QPair>

#include "foundation/types.h"
#include "ui/mainwindow/cmd_calls.h"
#include "common/services_guard.h"

namespace handlers {

struct MemoryRecorder {
  static inline MemoryRecorder* current = nullptr;
  QList<QPair<U64, U64>> shown;  // address, size
  TEST_ServicesGuard<MWCMD_SERVICES> services{MWCMD_SetServices, MWCMD_GetServices};
  MemoryRecorder() {
    current = this;
    services->showMemory = [](CWindow*, U64 addr, U64 size) { current->shown.append({addr, size}); };
  }
  ~MemoryRecorder() { current = nullptr; }
  MemoryRecorder(const MemoryRecorder&) = delete;
  MemoryRecorder& operator=(const MemoryRecorder&) = delete;
};

}  // namespace handlers
