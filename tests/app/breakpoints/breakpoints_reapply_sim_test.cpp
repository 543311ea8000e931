// Address breakpoints taken over when the loaded program is opened again, on
// the simulated Cortex-M3 with its core support: one on the last word of a
// literal pool moves to the instruction after the pool; one whose next
// instruction start lies beyond the longest instruction stays where it is.
#include "bp_target.h"
#include "common/objdump.h"
#include "core/coremodule.h"

namespace {

class BreakpointsReapplySim : public bptarget::BpTarget {};

TEST_F(BreakpointsReapplySim, AddressInADataAreaMovesToTheNextInstruction) {
  ConnectAndReset();
  if (HasFatalFailure()) return;
  // From objdump: a pool's last word (an instruction follows at once) and a
  // word with two more words after it.
  const std::map<uint64_t, testcommon::OBJDUMP_LINE> listing = testcommon::ObjdumpLines("arm-none-eabi-objdump", elf);
  ASSERT_FALSE(listing.empty());
  auto isData = [&](uint64_t a) {
    auto it = listing.find(a);
    return it != listing.end() && it->second.mnemonic.rfind(".word", 0) == 0;
  };
  auto isInst = [&](uint64_t a) { auto it = listing.find(a); return it != listing.end() && !isData(a); };
  U64 last = 0, inner = 0;
  for (const auto& [a, line] : listing) {
    if (!isData(a) || a >= 0x20000000) continue;
    if (!last && isInst(a + 4)) last = a;
    if (!inner && isData(a + 4) && isData(a + 8)) inner = a;
  }
  ASSERT_NE(last, 0u);
  ASSERT_NE(inner, 0u);
  if (!Core::IsDataAddr(last) || !Core::IsDataAddr(inner)) GTEST_SKIP() << "the core support does not mark the pools";

  CBreakpointWindow window(nullptr);
  const QString path = QString::fromStdString(elf);
  CBreakpointState::Instance()->OnProgramFileOpened(path);
  BP_PostSetBP(last, BP_STATE_ON, BP_TYPE_ANY);
  BP_PostSetBP(inner, BP_STATE_DISABLED, BP_TYPE_ANY);
  ASSERT_TRUE(Settle(window));
  ASSERT_GE(device->BpListFind(last), 0);
  ASSERT_GE(device->BpListFind(inner), 0);

  CBreakpointState::Instance()->OnProgramFileOpened(path);  // the same program again: reapplied
  ASSERT_TRUE(Settle(window));
  EXPECT_LT(device->BpListFind(last), 0) << std::hex << last;
  EXPECT_GE(device->BpListFind(last + 4), 0) << std::hex << last + 4;
  EXPECT_EQ(window.GetBreakpointAtAddr(last + 4).State, (U32)BP_STATE_ON);
  EXPECT_GE(device->BpListFind(inner), 0) << std::hex << inner;
  EXPECT_EQ(window.GetBreakpointAtAddr(inner).State, (U32)BP_STATE_DISABLED);
  EXPECT_EQ(PendingBreakpointJobs, 0);
}

}  // namespace
