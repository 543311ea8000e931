// The memory commands whose work is in the state library, run through the
// real wiring on the simulated target from the console and the socket:
// they write, read and fill the target's RAM, and they do the same with no
// call upward installed at all (no register, memory or memory usage
// window, no dialog within their reach), so their work needs no window and
// makes none.
#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "device/device.h"
#include "device/memmap.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "state/statecmds.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

using handlers::ROW;

// Target memory straight from the probe, past every cache; empty when the
// read fails.
QByteArray _ScReadBack(U64 addr, U32 size) {
  QByteArray data(size, '\0');
  std::vector<U8> states(size, 3);
  const int n = GetDevice()->ReadMem(addr, size, size, 0, MA_ALLOW_TARGET, nullptr, (U8*)data.data(), states.data());
  return n == (int)size ? data : QByteArray();
}

// The rows of one pass at a base address: writes of each width, reads back
// through the target-data cache, fills of a byte and of a 16-bit pattern,
// and a block read.
std::vector<ROW> _ScRows() {
  return {
      {"Target.WriteU32 (20000200, 0xCAFEF00D)", {"Target.WriteU32 (20000200, 0xCAFEF00D);"}, 0},
      {"Target.WriteU16 (20000204, 0x1234)", {"Target.WriteU16 (20000204, 0x1234);"}, 0},
      {"Target.WriteU8 (20000206, 0x7F)", {"Target.WriteU8 (20000206, 0x7F);"}, 0},
      {"Target.ReadU32 (20000200)", {"Target.ReadU32 (20000200); // returns 0x4, data is 0xCAFEF00D"}, 4},
      {"Target.ReadU8 (20000206)", {"Target.ReadU8 (20000206); // returns 0x1, data is 0x7F"}, 1},
      {"Target.FillMemory (20000210, 6, 0x5A)", {"Target.FillMemory (20000210, 6, 0x5A);"}, 0},
      {"Target.FillMemoryEx (20000220, 6, 2, 0xBEEF)", {"Target.FillMemoryEx (20000220, 6, 2, 0xBEEF);"}, 0},
      {"Target.ReadMemory (20000210, 6)", {"Target.ReadMemory (20000210, 6); // returns 0x6, data is 0x5A5A5A5A5A5A"}, 6},
  };
}

void _ScExpectTargetBytes(const char* pass) {
  handlers::DrainWrites();
  EXPECT_EQ(_ScReadBack(0x20000200, 7), QByteArray::fromHex("0df0feca" "3412" "7f")) << pass;
  EXPECT_EQ(_ScReadBack(0x20000210, 6), QByteArray::fromHex("5a5a5a5a5a5a")) << pass;
  EXPECT_EQ(_ScReadBack(0x20000220, 6), QByteArray::fromHex("efbeefbeefbe")) << pass;
  EXPECT_EQ(CMD_GetResultData(CMD_FindByName(QStringLiteral("Target.ReadMemory"))),
            QByteArray::fromHex("5a5a5a5a5a5a"))
      << pass;
}

// Zeroes the bytes the rows write, so each pass shows its own writes.
void _ScClear() {
  handlers::RunRows({{"Target.FillMemory (20000200, 0x30, 0)", {"Target.FillMemory (20000200, 0x30, 0);"}, 0}},
                    "clear");
  handlers::DrainWrites();
  ASSERT_EQ(_ScReadBack(0x20000200, 0x30), QByteArray(0x30, '\0'));
}

TEST(MemoryState, CommandsNeedNoWindow) {
  handlers::ConnectTarget();
  CMainWindow* w = handlers::Window();
  const int windowsBefore = w->windows.size();
  const int memoryWindowsBefore = w->memoryWindows.size();

  _ScClear();
  handlers::RunRows(_ScRows(), "wired");
  _ScExpectTargetBytes("wired");

  // With no call upward at all (no register window, no memory usage window,
  // no dialog), the same lines print the same and reach the target alike.
  _ScClear();
  {
    TEST_ServicesGuard<STATECMD_SERVICES> none(STATECMD_SetServices, STATECMD_GetServices, STATECMD_SERVICES{});
    handlers::RunRows(_ScRows(), "no services");
    _ScExpectTargetBytes("no services");
    // A segment joins the memory map model without its window.
    handlers::RunRows({{"Target.AddMemorySegment (\"StateSeg\", 0x20000200, 0x30)",
                        {"Target.AddMemorySegment (\"StateSeg\", 0x20000200, 0x30);"}, 0}},
                      "segment");
    // Each row ran twice (console and socket); an added segment is not merged.
    int added = 0;
    const MEMMAP_REGION* region = nullptr;
    for (I32 i = 0; MEMMAP_GetRegion(REGION_TYPE_SEGMENT, i, &region) >= 0 && region; i++)
      added += region->Start == 0x20000200u && region->Size == 0x30u;
    EXPECT_EQ(added, 2);
    MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
    MEMMAP_Update();
  }

  EXPECT_EQ(w->windows.size(), windowsBefore) << "a command made a window";
  EXPECT_EQ(w->memoryWindows.size(), memoryWindowsBefore) << "a command made a memory window";
}

}  // namespace
