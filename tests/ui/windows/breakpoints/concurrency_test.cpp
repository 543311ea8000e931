// concurrency_test.cpp: refreshes of the store while another thread, in the
// device thread's place, rewrites the device's three lists: every refresh
// sees consistent copies (no torn entries, nothing past 256).
#include <QTreeView>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "ui/windows/breakpoints/bpmodel.h"

namespace {

// A writer thread keeps adding, changing and removing entries in the device's lists while the main
// thread refreshes the store 300 times. After each refresh the copied rows are checked against the
// values the writer uses, so a half-written entry shows up as an impossible address, state or
// mask.
TEST(BreakpointStoreConcurrency, RefreshWhileTheDeviceRewritesItsLists) {
  CDevice device(false);
  QTreeView view;
  CBreakpointsDataModel model(&view);
  std::atomic<bool> stop{false};
  std::thread writer([&]() {
    U64 round = 0;
    while (!stop.load()) {
      // Neighbouring rounds share 63 of their 64 addresses, so inserts keep meeting present
      // entries. In round 299, i = 1 wraps back to 0x1000.
      for (U64 i = 0; i < 64; i++) device.BpListInsert(0x1000 + 4 * ((round + i) % 300), BP_STATE_ON, BP_TYPE_ANY);
      WP w = WP_New(0x20000000 + 4 * (round % 64));
      w.State = BP_STATE_ON;
      device.WpListInsert(w);
      TP tp{};
      tp.Addr = 0x3000 + 2 * (round % 64);
      tp.State = BP_STATE_ON;
      tp.Handle = -1;
      device.TpListInsert(tp);
      while (device.GetBPCount() > 100) device.BpListRemove(0);
      if (round % 3 == 0) device.WpListRemove(device.WpListFind(w));
      device.SetBreakpointEvalCond(0x1000, (U8)(round & 1));
      round++;
    }
  });
  for (int i = 0; i < 300; i++) {
    model.Refresh();
    for (const CBreakpoint& bp : model.AddrBreakpoints()) {
      ASSERT_GE(bp.Address, 0x1000u);
      ASSERT_LT(bp.Address, 0x1000u + 4 * 300);
      ASSERT_EQ(bp.State, (U32)BP_STATE_ON);
    }
    ASSERT_LE(model.AddrBreakpoints().size(), DEVICE_BP_MAX);
    for (const CWatchpoint& w : model.Watchpoints()) ASSERT_EQ(w.ValueMask, ~0ull) << "a torn data-breakpoint copy";
  }
  // The writer leaves its loop only on this flag, so it must be set before join().
  stop.store(true);
  writer.join();
}

}  // namespace
