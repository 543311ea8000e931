// bp_store_reset.h: the session's breakpoint store outlives a window, so a
// test program that includes this once begins and ends each test with an
// empty store: no record of an earlier test shows in the next one's window.
#pragma once

#include <gtest/gtest.h>

#include "state/bpstore.h"

namespace testcommon {

class BpStoreReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { CBreakpointState::Instance()->Clear(); }
  void OnTestEnd(const ::testing::TestInfo&) override { CBreakpointState::Instance()->Clear(); }
};

// One listener per program, however many files include this.
inline const bool bpStoreResetAdded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new BpStoreReset);
  return true;
}();

}  // namespace testcommon
