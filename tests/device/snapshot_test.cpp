// The snapshot host callbacks with the GUI, cache and register services faked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/devsnap.h"
#include "device_test_util.h"
#include "foundation/data/image.h"

namespace {

struct Fake {
  std::vector<std::pair<U64, U32>> reads;    // address, count
  int shortAfter = -1;                        // the read of this index comes back short
  std::vector<std::pair<U64, std::vector<U8>>> writes;
  std::vector<std::pair<U32, U64>> regWrites;
  U64 regValue = 0x1122334455667788ull;
  std::vector<U64> progress;
  std::vector<std::string> events;            // bracket calls in order
  std::vector<std::string> diagnostics;
  std::string texts[3];
  std::vector<std::string> parts[3];
  std::vector<U32> coreRegs{0, 15};
  std::vector<DEV_ADDR_RANGE> periph{{0x40001000, 4}};
  std::vector<DEV_ADDR_RANGE> memory{{0x20000100, 16}, {0x20000000, 8}};
};
Fake* g_fake = nullptr;

DEVSNAP_SERVICES FakeServices() {
  DEVSNAP_SERVICES s{};
  s.readMem = [](U64 addr, U32 count, I8, U32, U8* data, U8* status) {
    int index = (int)g_fake->reads.size();
    g_fake->reads.push_back({addr, count});
    for (U32 i = 0; i < count; i++) data[i] = (U8)(addr + i);
    if (status) memset(status, 0, count);
    return index == g_fake->shortAfter ? (int)count - 1 : (int)count;
  };
  s.writeMem = [](U64 addr, U32 count, const U8* data, I8, U32) {
    g_fake->writes.push_back({addr, std::vector<U8>(data, data + count)});
    return 0;
  };
  s.forgetTargetData = [] { g_fake->events.push_back("forget"); };
  s.readReg = [](U32, U64* v) {
    *v = g_fake->regValue;
    return 0;
  };
  s.writeReg = [](U32 index, U64 value) {
    g_fake->regWrites.push_back({index, value});
    return 0;
  };
  s.getText = [](DEVSNAP_TEXTS w) { return g_fake->texts[w]; };
  s.clearText = [](DEVSNAP_TEXTS w) { g_fake->parts[w].clear(); };
  s.addText = [](DEVSNAP_TEXTS w, const char* p) { g_fake->parts[w].push_back(p); };
  s.programFilePath = [] { return std::string("/work/fw/build/app.elf"); };
  s.projectFileName = [] { return std::string("board.zproj"); };
  s.selection = [](std::vector<U32>* c, std::vector<DEV_ADDR_RANGE>* p, std::vector<DEV_ADDR_RANGE>* m) {
    *c = g_fake->coreRegs;
    *p = g_fake->periph;
    *m = g_fake->memory;
  };
  s.busy = [](const char* t) { g_fake->events.push_back(t ? std::string("busy ") + t : "idle"); };
  s.progress = [](U32 p) { g_fake->events.push_back("progress " + std::to_string(p)); };
  s.scriptEvent = [](int e) {
    g_fake->events.push_back("script " + std::to_string(e));
    return 5;
  };
  s.addDiagnostic = [](const char* t) { g_fake->diagnostics.push_back(t); };
  s.showDiagnostics = [] { g_fake->events.push_back("diagnostics"); };
  s.lastFileError = [] { return std::string(300, 'e'); };
  s.resetTimeline = [] { g_fake->events.push_back("timeline"); };
  s.updateInstCache = [] { g_fake->events.push_back("instcache"); };
  s.resetRtosTask = [] { g_fake->events.push_back("rtos"); };
  s.markSnapshotLoaded = [] { g_fake->events.push_back("loaded"); };
  return s;
}

void Progress(U64 bytes) { g_fake->progress.push_back(bytes); }

class SnapshotHost : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    g_fake = &m_fake2;
    DEVSNAP_ClearStore();
  }
  void TearDown() override {
    DEVSNAP_ClearStore();
    g_fake = nullptr;
    FakeDeviceTest::TearDown();
  }
  void Connected(bool haltHandled) {
    m_dev->SetConnectedForTest(true);
    m_dev->SetPcForTest(0x100, true, true, haltHandled);
  }
  Fake m_fake2;
  TEST_ServicesGuard<DEVSNAP_SERVICES> m_services{DEVSNAP_SetServices, FakeServices()};
};

TEST_F(SnapshotHost, MemoryItemReadInChunks) {
  std::vector<U8> data(100000), status(100000, 0xFF);
  DEVSNAP_ITEM item{DEVSNAP_MEMORY, 0x20000000, 100000};
  ASSERT_EQ(DEVSNAP_ReadItem(&item, data.data(), status.data(), Progress), 0);
  ASSERT_EQ(m_fake2.reads.size(), 4u);
  EXPECT_EQ(m_fake2.reads[3], (std::pair<U64, U32>{0x20000000 + 96000, 4000}));
  EXPECT_EQ(m_fake2.progress, (std::vector<U64>{32000, 32000, 32000, 4000}));
  EXPECT_EQ(data[96000], (U8)(0x20000000 + 96000));
  EXPECT_EQ(status[99999], 0);

  // A short chunk ends the read.
  m_fake2.reads.clear();
  m_fake2.progress.clear();
  m_fake2.shortAfter = 1;
  EXPECT_EQ(DEVSNAP_ReadItem(&item, data.data(), status.data(), Progress), -1);
  EXPECT_EQ(m_fake2.reads.size(), 2u);
  EXPECT_EQ(m_fake2.progress.size(), 1u);

  DEVSNAP_ITEM other{0x10, 0, 4};
  EXPECT_EQ(DEVSNAP_ReadItem(&other, data.data(), status.data(), nullptr), -1);
}

TEST_F(SnapshotHost, DisconnectedLoadAnswersFromTheStore) {
  DEVSNAP_LoadBegin();
  EXPECT_TRUE(m_dev->IsJobReportingOff(JT_WRITE_MEM));
  EXPECT_TRUE(m_dev->IsJobReportingOff(JT_WRITE_REGS));
  U8 bytes[16];
  for (int i = 0; i < 16; i++) bytes[i] = (U8)(0xA0 + i);
  DEVSNAP_ITEM item{DEVSNAP_MEMORY | DEVSNAP_STORED, 0x20000000, 16};
  ASSERT_EQ(DEVSNAP_WriteItem(&item, bytes, Progress), 0);
  DEVSNAP_ITEM reg{DEVSNAP_CORE_REG | DEVSNAP_STORED, 13, 8};
  U8 sp[8] = {0x00, 0x10, 0x00, 0x20, 0, 0, 0, 0};
  ASSERT_EQ(DEVSNAP_WriteItem(&reg, sp, nullptr), 0);
  EXPECT_TRUE(m_fake2.writes.empty());
  DEVSNAP_LoadDone(0);
  EXPECT_FALSE(m_dev->IsJobReportingOff(JT_WRITE_MEM));
  EXPECT_EQ(m_fake2.events, (std::vector<std::string>{"busy Loading debug snapshot...", "timeline", "forget",
                                                      "instcache", "rtos", "loaded", "idle", "diagnostics"}));

  U8 out[8] = {};
  DEVSNAP_ITEM part{DEVSNAP_MEMORY | DEVSNAP_STORED, 0x20000004, 8};
  ASSERT_EQ(DEVSNAP_ReadItem(&part, out, nullptr, nullptr), 0);
  EXPECT_EQ(out[0], 0xA4);
  EXPECT_EQ(out[7], 0xAB);
  U8 regOut[8] = {};
  ASSERT_EQ(DEVSNAP_ReadItem(&reg, regOut, nullptr, nullptr), 0);
  EXPECT_EQ(regOut[3], 0x20);
  EXPECT_TRUE(m_fake2.reads.empty());
  // Beyond the stored range: the target (here the cache) is asked.
  DEVSNAP_ITEM beyond{DEVSNAP_MEMORY | DEVSNAP_STORED, 0x2000000C, 8};
  ASSERT_EQ(DEVSNAP_ReadItem(&beyond, out, nullptr, nullptr), 0);
  EXPECT_EQ(m_fake2.reads.size(), 1u);
  std::vector<U8> found;
  EXPECT_FALSE(DEVSNAP_FindItemData({DEVSNAP_CORE_REG, 14, 8}, &found));

  // A failed load adds the file layer's error, at most 255 characters.
  DEVSNAP_LoadBegin();
  DEVSNAP_LoadDone(-1);
  ASSERT_EQ(m_fake2.diagnostics.size(), 1u);
  EXPECT_EQ(m_fake2.diagnostics[0].size(), 255u);
  EXPECT_EQ(DEVSNAP_GetStoreCount(), 0u);
}

TEST_F(SnapshotHost, WritesWhileConnected) {
  Connected(true);
  U8 data[8] = {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE};
  DEVSNAP_ITEM periph{DEVSNAP_PERIPH_REG, 0x40001000, 4};
  EXPECT_EQ(DEVSNAP_WriteItem(&periph, data, Progress), -3);
  DEVSNAP_ITEM mem{DEVSNAP_MEMORY, 0x20000000, 8};
  EXPECT_EQ(DEVSNAP_WriteItem(&mem, data, Progress), 0);
  ASSERT_EQ(m_fake2.writes.size(), 1u);
  EXPECT_EQ(m_fake2.writes[0].second, std::vector<U8>(data, data + 8));
  // A register item of fewer than 8 bytes: only its bytes, zero-extended.
  DEVSNAP_ITEM reg{DEVSNAP_CORE_REG, 3, 4};
  EXPECT_EQ(DEVSNAP_WriteItem(&reg, data, Progress), 0);
  ASSERT_EQ(m_fake2.regWrites.size(), 1u);
  EXPECT_EQ(m_fake2.regWrites[0], (std::pair<U32, U64>{3, 0x04030201}));
  EXPECT_EQ(m_fake2.progress, (std::vector<U64>{8, 4}));
  DEVSNAP_ITEM none{0x8, 0, 4};
  EXPECT_EQ(DEVSNAP_WriteItem(&none, data, Progress), -1);

  // Reading a core register needs a handled halt and a valid index.
  U8 out[8] = {};
  DEVSNAP_ITEM r0{DEVSNAP_CORE_REG, 0, 8};
  ASSERT_EQ(DEVSNAP_ReadItem(&r0, out, nullptr, nullptr), 0);
  EXPECT_EQ(out[0], 0x88);
  DEVSNAP_ITEM bad{DEVSNAP_CORE_REG, ~0ull, 8};
  EXPECT_EQ(DEVSNAP_ReadItem(&bad, out, nullptr, nullptr), -1);

  Connected(false);
  EXPECT_EQ(DEVSNAP_WriteItem(&mem, data, Progress), -3);
  EXPECT_EQ(DEVSNAP_WriteItem(&reg, data, Progress), -3);
  EXPECT_EQ(DEVSNAP_ReadItem(&r0, out, nullptr, nullptr), -1);
}

TEST_F(SnapshotHost, FlashCheckReportsDifferingOverlaps) {
  VEXOARM_DEVICE_INFO info{};
  info.aFlashArea[0] = {0x08000000, 0x10000};
  m_dev->UpdateFlashAreaInfo(&info);
  static U8 image[32];
  for (int i = 0; i < 32; i++) image[i] = (U8)i;
  IMG_SEGMENT seg{};
  seg.address = seg.firstAddress = 0x08000010;
  seg.size = seg.firstSize = seg.dataSize = 32;
  seg.data = image;
  ASSERT_EQ(IMG_SetSegments(1, &seg), 0);

  std::vector<U8> bytes(64, 0);
  for (int i = 0; i < 32; i++) bytes[16 + i] = (U8)i;   // equal to the image
  DEVSNAP_ITEM item{DEVSNAP_MEMORY, 0x08000000, 64};
  EXPECT_EQ(DEVSNAP_WriteItem(&item, bytes.data(), nullptr), 0);
  EXPECT_TRUE(m_fake2.diagnostics.empty());
  bytes[20] ^= 0xFF;
  EXPECT_EQ(DEVSNAP_WriteItem(&item, bytes.data(), nullptr), 0);
  ASSERT_EQ(m_fake2.diagnostics.size(), 1u);
  EXPECT_EQ(m_fake2.diagnostics[0], "FLASH memory data @ 0x8000010, 0x20 bytes,  does not match program file");
  EXPECT_EQ(m_fake2.writes.size(), 2u);   // the check never stops the write
  IMG_SetSegments(0, nullptr);
}

TEST_F(SnapshotHost, SaveBracketAndItems) {
  EXPECT_EQ(DEVSNAP_SaveBegin(0), 5);
  ASSERT_EQ(DEVSNAP_GetItems(0, nullptr), 5u);
  DEVSNAP_ITEM items[8];
  ASSERT_EQ(DEVSNAP_GetItems(8, items), 5u);
  EXPECT_EQ(items[0].Kind, (U64)DEVSNAP_CORE_REG);
  EXPECT_EQ(items[1].Addr, 15u);
  EXPECT_EQ(items[2].Kind, (U64)DEVSNAP_PERIPH_REG);
  EXPECT_EQ(items[3].Addr, 0x20000000u);   // regions sorted
  EXPECT_EQ(items[4].Addr, 0x20000100u);
  EXPECT_EQ(DEVSNAP_GetItems(2, items), 2u);
  EXPECT_EQ(DEVSNAP_SaveBegin(2), 5);
  EXPECT_EQ(DEVSNAP_GetItems(0, nullptr), 2u);
  EXPECT_EQ(DEVSNAP_SaveBegin(3), 5);
  EXPECT_EQ(DEVSNAP_GetItems(0, nullptr), 0u);
  DEVSNAP_SaveDone();
  EXPECT_EQ(m_fake2.events.front(), "busy Saving debug snapshot...");
  EXPECT_EQ(m_fake2.events.back(), "diagnostics");
}

TEST_F(SnapshotHost, TextsAndHeader) {
  m_fake2.texts[DEVSNAP_CONSOLE] = "line one\nline two";
  m_fake2.texts[DEVSNAP_SAMPLING] = "a;b";
  char buf[64];
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(DEVSNAP_GetConsoleText(0, buf), 17u);
  EXPECT_EQ(DEVSNAP_GetConsoleText(64, nullptr), 17u);
  EXPECT_EQ(DEVSNAP_GetConsoleText(10, buf), 17u);
  EXPECT_EQ(buf[0], 'x');                        // too small: untouched
  EXPECT_EQ(DEVSNAP_GetSamplingSetup(3, buf), 3u);
  EXPECT_EQ(buf[0], 0);                          // the sampling getter empties it
  EXPECT_EQ(DEVSNAP_GetConsoleText(64, buf), 17u);
  EXPECT_STREQ(buf, "line one\nline two");

  DEVSNAP_SetConsoleText(1, "a\nb\n");
  EXPECT_EQ(m_fake2.parts[DEVSNAP_CONSOLE], (std::vector<std::string>{"a", "b"}));
  DEVSNAP_SetTerminalText(1, "x\ny");
  EXPECT_EQ(m_fake2.parts[DEVSNAP_TERMINAL], (std::vector<std::string>{"x\n", "y\n"}));
  DEVSNAP_SetSamplingSetup(1, "s1;s2");
  EXPECT_EQ(m_fake2.parts[DEVSNAP_SAMPLING], (std::vector<std::string>{"s1", "s2"}));
  DEVSNAP_SetSamplingSetup(0, "s1;s2");
  EXPECT_TRUE(m_fake2.parts[DEVSNAP_SAMPLING].empty());

  EXPECT_EQ(DEVSNAP_GetEndianness(sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "data: little endian, code: little endian");
  DEVSNAP_GetProgramFileName(sizeof buf, buf);
  EXPECT_STREQ(buf, "app.elf");
  DEVSNAP_GetProjectFileName(6, buf);
  EXPECT_STREQ(buf, "board");
  m_dev->SetConfigParam(DCP_DEVICE_NAME, "STM32F407VG");
  DEVSNAP_GetDeviceName(sizeof buf, buf);
  EXPECT_STREQ(buf, "STM32F407VG");
}

}  // namespace
