// The memory window over a scripted target-data table: the flag words and
// zones of its reads, answers of another zone, its status text, names,
// refresh rates and user-file address.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "expr/fake_device.h"
#include "foundation/app/appvars.h"
#include "ui/framework/window.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memwindow.h"

namespace {

// The flags and zones of the read jobs the target-data cache posted.
struct Posts {
  QList<U32> flags;
  QStringList zones;
};
// The replacement read function captures nothing, so it reaches the running test's record through
// this pointer. It is set in SetUp before the function is installed.
Posts* posts = nullptr;
// A copy of the services as they stood before the replacement. Forwarding goes through it, since
// the patched entry would only call itself again.
DATAMGR_DEVICE_SERVICES fakeTable;

// Each test gets its own device, patched services table and windows. A read passes from the editor
// through the recording function to the saved table, and its answer arrives when the test calls
// Pump.
class MemoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    posts = &p;
    fake.reset(new FakeDevice);
    fake->halted = false;  // running: every read goes to the target
    // Each byte holds the low eight bits of its address, so a wrong offset shows at once:
    // 0x20000005 reads as 0x05.
    for (U64 a = 0x20000000; a < 0x20000400; a++) fake->mem[a] = (U8)a;
    fakeTable = *DATAMGR_GetServices();
    guard.reset(new TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES>(DATAMGR_SetServices, DATAMGR_GetServices));
    (*guard)->scheduleReadMem = [](U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio) {
      // Recorded when the read is posted, before it is forwarded, so a test can check the flags
      // without pumping.
      posts->flags << flags;
      posts->zones << QString::fromUtf8(zone ? zone : "");
      return fakeTable.scheduleReadMem(addr, count, chunk, width, flags, zone, prio);
    };
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
  }
  void TearDown() override {
    // Windows go before the docks they were constructed on. The record pointer is cleared last,
    // because the recording function dereferences it and must not run without it.
    windows.clear();
    docks.clear();
    guard.reset();
    fake.reset();
    posts = nullptr;
  }
  CMemoryWindow* Add() {
    docks.emplace_back(new QWidget);
    // The dock is already in the list when it is named, so the first is "Memory 1". The display
    // name is built from this.
    docks.back()->setObjectName(QStringLiteral("Memory %1").arg(docks.size()));
    windows.emplace_back(new CMemoryWindow(docks.back().get()));
    CMemoryWindow* w = windows.back().get();
    docks.back()->resize(900, 300);
    w->resize(900, 300);
    docks.back()->show();
    w->show();
    // Lets Qt handle the show and resize events before a test asks how many bytes are visible.
    QApplication::processEvents();
    return w;
  }
  // The device runs first and the event loop second, so that an answer has reached the editor's
  // buffer when this returns.
  void Pump() {
    fake->Pump();
    QApplication::processEvents();
  }

  Posts p;
  std::unique_ptr<FakeDevice> fake;
  std::unique_ptr<TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES>> guard;
  std::vector<std::unique_ptr<QWidget>> docks;
  std::vector<std::unique_ptr<CMemoryWindow>> windows;
};

TEST_F(MemoryWindowTest, ReadsCarryTheFlagWordAndZoneAndOtherZonesAreIgnored) {
  CMemoryWindow* w = Add();
  CHexEditor* e = w->GetEditor();
  ASSERT_GT(e->GetVisibleBytes(), 0u);
  // Opening the window may have posted reads of its own. Clearing the list ties the last entry to
  // the jump below.
  p.flags.clear();
  e->GotoAddress(0x20000000, true, false);
  ASSERT_FALSE(p.flags.isEmpty());
  // 0x14, and 0x08: this probe has no background access (the target is
  // halted around each access).
  EXPECT_EQ(p.flags.last(), 0x14u | 0x08u);
  Pump();
  ASSERT_EQ(e->buffer.start, 0x20000000u);
  ASSERT_GT(e->buffer.size, 0u);
  // Offset 5 from 0x20000000 holds 0x05, so the bytes are the device's and sit at the right place.
  EXPECT_EQ((U8)e->buffer.data[5], 0x05);
  EXPECT_EQ(e->buffer.status[5], 0);
  p.flags.clear();
  e->SetAccessWidth(2);
  ASSERT_FALSE(p.flags.isEmpty());
  EXPECT_EQ(p.flags.last(), 0x14u | 0x08u | 0x02u) << "after a width change the bytes come from the target";
  e->SetAccessWidth(0);

  // An answer read through another zone is not this view's.
  const U8 data[4] = {9, 9, 9, 9}, status[4] = {};
  // The answer is handed in directly, without the device. The first byte must stay 0x00, the low
  // byte of 0x20000000, and not become 9.
  w->OnReadMemDone(0x20000000, 4, "AHB-AP", data, status);
  EXPECT_EQ((U8)e->buffer.data[0], 0x00);
  qstrcpy(e->zone, "AHB-AP");
  p.zones.clear();
  e->RefreshData();
  // value(0) yields an empty string when no read was posted, so the check fails instead of
  // indexing an empty list.
  EXPECT_EQ(p.zones.value(0), QStringLiteral("AHB-AP"));
  w->OnReadMemDone(0x20000000, 4, "AHB-AP", data, status);
  EXPECT_EQ((U8)e->buffer.data[0], 9);

  // A zone name of 100 characters reaches the read whole, so its answers
  // belong to this view.
  const QByteArray longZone(100, 'Z');
  // qstrcpy copies without a bound, so the zone buffer must hold at least 101 bytes: the 100
  // characters and the terminator.
  qstrcpy(e->zone, longZone.constData());
  p.zones.clear();
  e->RefreshData();
  EXPECT_EQ(p.zones.value(0), QString::fromLatin1(longZone));
  // Sevens, because the buffer already starts with 9 from the answer before.
  const U8 seven[4] = {7, 7, 7, 7};
  w->OnReadMemDone(0x20000000, 4, longZone.constData(), seven, status);
  EXPECT_EQ((U8)e->buffer.data[0], 7);
}

TEST_F(MemoryWindowTest, NamesStatusAndRefreshRates) {
  CMemoryWindow* w1 = Add();
  CMemoryWindow* w2 = Add();
  CMemoryWindow* w3 = Add();
  // The count is exact, so the windows of earlier tests must be gone by now; TearDown destroys
  // them.
  EXPECT_EQ(CMemoryWindow::Count(), 3);
  EXPECT_FALSE(w1->IsMatched(QStringLiteral("Memory")));
  EXPECT_FALSE(w2->IsMatched(QStringLiteral("Memory")));
  // Of several windows, only the last one created answers to the bare name.
  EXPECT_TRUE(w3->IsMatched(QStringLiteral("Memory")));

  CHexEditor* e = w1->GetEditor();
  e->GotoAddress(0x20000000, true, false);
  EXPECT_EQ(w1->GetDisplayName(), QStringLiteral("Memory 1 @ 20000000"));
  e->SetCursor(0x20000010, 1);
  e->SetDataRange(0x20000010, 16);
  EXPECT_EQ(w1->GetStatusText(), QStringLiteral("Csr @ 0x20000010 Nibble 1, Sel @ 0x20000010 Len 16"));

  // A cursor change in an unfocused window: the focused one reports.
  w2->OnFocusChanged(true);
  QSignalSpy spy(w2, SIGNAL(StatusTextChanged()));
  // The cursor moves in the first window while the signal is watched on the second, which has the
  // focus.
  e->SetCursor(0x20000011, 0);
  EXPECT_GE(spy.count(), 1);
  w2->OnFocusChanged(false);
  spy.clear();
  e->SetCursor(0x20000012, 0);
  EXPECT_EQ(spy.count(), 0);

  // Rate asked for in hertz, entry then shown, and rate read back. Rates without an entry land on
  // another one: 3 shows 500 ms and reads back as 2, while 100 shows 100 ms and reads back as 10.
  const struct {
    int rate;
    const char* entry;
    int back;
  } rates[] = {{0, " off", 0}, {10, " 100 ms", 10}, {3, " 500 ms", 2}, {1, " 1 s", 1}, {100, " 100 ms", 10}};
  for (const auto& r : rates) {
    w1->SetRefreshRate(r.rate);
    EXPECT_EQ(e->refreshBox->currentText(), QString::fromLatin1(r.entry)) << r.rate << " Hz";
    EXPECT_EQ(w1->GetRefreshRate(), r.back) << r.rate << " Hz";
    EXPECT_EQ(w1->IsBackgrMemAccRequired(), r.rate != 0);
  }
  // Once in two seconds is half a hertz, which a whole number cannot hold, so the rate reads as 0.
  // The loop left 10 in force, so the 0 is no leftover.
  e->SelectRefreshRate(QStringLiteral(" 2 s"));
  EXPECT_EQ(w1->GetRefreshRate(), 0);
}

TEST_F(MemoryWindowTest, EditorAddressRoundTripsAtEveryAddressSize) {
  CMemoryWindow* w = Add();
  CHexEditor* e = w->GetEditor();
  EXPECT_EQ(w->GetUserSetting(QStringLiteral("EditorAddress")), MEMWIN_SETTING_EDITOR_ADDRESS);
  EXPECT_TRUE(w->GetUserSettings().contains(MEMWIN_SETTING_EDITOR_ADDRESS));
  // The cases run in order on one window, and a refused value leaves the start where the last
  // accepted one put it. "0x100000000" needs 33 bits, so with four-byte addresses it is refused
  // and the start stays 0x20000000. Digits without "0x" are still read as hexadecimal.
  const struct {
    U8 size;
    const char* value;
    bool applied;
    U64 start;
  } cases[] = {
      {4, "20000000", true, 0x20000000},  {4, "0x100000000", false, 0x20000000}, {4, "main", false, 0x20000000},
      {8, "0x123456780", true, 0x123456780ull}, {8, "0x0", true, 0},
  };
  for (const auto& c : cases) {
    e->SetAddressSize(c.size);
    EXPECT_EQ(w->SetUserSetting(QStringLiteral("EditorAddress"), QString::fromLatin1(c.value)), c.applied) << c.value;
    EXPECT_EQ(e->buffer.start, c.start) << c.value;
  }
  e->GotoAddress(0x123456780ull, true, false);
  const QString text = w->GetUserSettingValueStr(MEMWIN_SETTING_EDITOR_ADDRESS);
  EXPECT_EQ(text, QStringLiteral("0x123456780"));
  // Moves away first, so that the restored address must come from the text.
  e->GotoAddress(0, true, false);
  EXPECT_TRUE(w->SetUserSetting(QStringLiteral("EditorAddress"), text));
  EXPECT_EQ(e->buffer.start, 0x123456780ull);
  e->SetAddressSize(4);
}

}  // namespace
