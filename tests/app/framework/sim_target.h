// sim_target.h: the simulated Cortex-M3 target of the framework's end-to-end
// tests: the core plug-in, the probe library and the device set up as the
// program does, the demo fixture downloaded and the target reset; jobs are
// posted and processed, and device events delivered, on the GUI thread while
// Qt's events run, as the event worker delivers them in the program.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "common/device_jobs.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "proginfo/proginfo.h"
#include "foundation/app/appvars.h"

namespace simtarget {

inline std::string Fixture(const char* name, const char* ext) { return testcommon::FirmwareFile(name, ext); }

// A symbol's address as the cross toolchain's nm reports it (Thumb bit cleared).
inline U64 Symbol(const std::string& elf, const char* name) { return testcommon::NmSymbol(elf, name); }

// Counts the events the windows hear, as a plain listener next to them.
struct EVENTS : CDeviceEventListener {
  EVENTS() { DEVEVT_AddListener(this); }
  ~EVENTS() override { DEVEVT_RemoveListener(this); }
  int connects = 0, disconnects = 0, resets = 0, resumes = 0, halts = 0, steps = 0;
  std::vector<U64> stops;  // pc of every reset, halt and step, in order
  void OnDeviceConnectDone(CONNECT_MODES) override { ++connects; }
  void OnDeviceDisconnectDone() override { ++disconnects; }
  void OnDeviceResumeDone(RESUME_MODES) override { ++resumes; }
  void OnDeviceResetDone(U64 pc, RESET_MODES) override { ++resets, stops.push_back(pc); }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override { ++halts, stops.push_back(pc); }
  void OnDeviceStepped(U64 pc) override { ++steps, stops.push_back(pc); }
};

class SimTarget : public ::testing::Test {
 protected:
  static constexpr const char* kFixture = "demo_cm3_O0_dw5";

  void SetUp() override {
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    ASSERT_EQ(PROBELIB_LoadOptional(), 1);
    elf = Fixture(kFixture, ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    device = std::make_unique<CDevice>(false);
    ASSERT_EQ(device->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  }
  void TearDown() override {
    if (device) device->Disconnect();
    Pump();
    device.reset();
    DEVEVT_ResetRing();
    ELF_Close();
    APP_DeinitCorePlugin();
  }

  void Post(int type, U64 p0 = 0, U64 p1 = 0) { testcommon::PostJob(*device, type, p0, p1); }
  // One pass: the device's queue, the event ring, then Qt's events.
  void Pump() {
    if (device) device->ProcessJobs();
    for (;;) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) break;
      DEVEVT_DispatchEvent(&e);
    }
    QCoreApplication::processEvents();
  }
  // Pumps until done() holds; false after 10 s.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      Pump();
      if (done()) return true;
      QTest::qWait(2);
    }
    return false;
  }
  // Connects, programs the fixture's image and resets to a halt at the reset vector.
  void ConnectAndReset() {
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    ASSERT_TRUE(RunUntil([&] { return events.connects == 1; }));
    const std::vector<U8> bin = testcommon::FileBytes(Fixture(kFixture, ".bin"));
    ASSERT_FALSE(bin.empty());
    ASSERT_EQ(device->BeginDownload(), 0);
    ASSERT_EQ(device->WriteMem(0, (U32)bin.size(), 0x4000, 0, MA_CODE | MA_ALLOW_TARGET, nullptr, bin.data()),
              (int)bin.size());
    ASSERT_EQ(device->EndDownload(true), 0);
    const int resets = events.resets;
    Post(JT_RESET, RM_RESET_HALT);
    ASSERT_TRUE(RunUntil([&] { return events.resets == resets + 1; }));
  }
  // Memory read straight from the probe, past every cache.
  U64 ReadDirect(U64 addr, U32 size) {
    U8 data[8] = {}, states[8] = {};
    if (size > 8 || device->ReadMem(addr, size, size, 0, MA_ALLOW_TARGET, nullptr, data, states) != (int)size)
      return ~0ull;
    U64 v = 0;
    memcpy(&v, data, size);
    return v;
  }

  std::string elf;
  std::unique_ptr<CDevice> device;
  EVENTS events;
};

}  // namespace simtarget
