// store_reset.cpp: the session's breakpoint store outlives a window, so each
// test of this program begins and ends with an empty store: no record of an
// earlier test shows in the next one's window.
#include <gtest/gtest.h>

#include "state/bpstore.h"

namespace {

class BpStoreReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { CBreakpointState::Instance()->Clear(); }
  void OnTestEnd(const ::testing::TestInfo&) override { CBreakpointState::Instance()->Clear(); }
};

const bool _bpStoreResetAdded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new BpStoreReset);
  return true;
}();

}  // namespace
