// Probe and device information, capabilities and the device log, against
// the scriptable fake library; library answers are not trusted.
#include <gtest/gtest.h>

#include <cstring>

#include "device_test_util.h"

namespace {

// Each test scripts the fake library through m_fake, makes one update or query on m_dev, then
// compares what the device kept with what was offered. Because both sides are shared within a
// test, a later step starts from the state the earlier steps left. Tests that check logs or events
// create a RecordingListener before the calls of interest and read it only after TEST_DrainEvents.
class InfoTest : public FakeDeviceTest {};

TEST_F(InfoTest, DeviceInformationFromTheLibrary) {
  m_fake->SetDevice(0, "", 0x030000FF, 0x20000000, 40);  // 40 areas offered: 32 kept
  m_fake->SetDevice(1, "Chip A", 0x0E0100FF, 0x1FFF0000, 2);
  ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_INDEX, (I64)0), 0);
  // An empty device name from the library is replaced by "Unspecified". The family is the core
  // id's top byte, 0x030000FF giving 3, and the fallback core name is "Core" plus the id in eight
  // hex digits.
  EXPECT_STREQ(m_dev->GetConfig().DeviceName, "Unspecified");
  EXPECT_EQ(m_dev->GetCoreId(), 0x030000FFu);
  EXPECT_EQ(m_dev->GetCoreFamily(), 3);
  EXPECT_EQ(m_dev->GetCoreName(), "Core030000FF");
  EXPECT_EQ(m_dev->GetRamAreas().size(), 32u);
  EXPECT_EQ(m_dev->GetFlashAreas().size(), 1u);
  // Selecting by name must move the index as well and reload what depends on the device: RAM
  // address and area count now come from device 1, and none of the 32 earlier areas remain.
  ASSERT_EQ(m_dev->SetConfigParam(DCP_DEVICE_NAME, "Chip A"), 0);
  EXPECT_EQ(m_dev->GetConfig().DeviceIndex, 1);
  EXPECT_EQ(m_dev->GetRAMAddr(), 0x1FFF0000u);
  EXPECT_EQ(m_dev->GetRamAreas().size(), 2u);
  // Starts at 1 so that the 0 written for an unknown name is visible. An unknown name still
  // returns 0, so callers must look at the core; only the null name returns -1 here.
  U64 core = 1;
  EXPECT_EQ(CDevice::GetDeviceInfo("Chip A", &core), 0);
  EXPECT_EQ(core, 0x0E0100FFu);
  EXPECT_EQ(CDevice::GetDeviceInfo("Nothing", &core), 0);
  EXPECT_EQ(core, 0u);
  EXPECT_EQ(CDevice::GetDeviceInfo(nullptr, &core), -1);
  EXPECT_STREQ(CDevice::GetVexoCmdName(8), "device");
  // An id without a name yields an empty string, not a null pointer, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(CDevice::GetVexoCmdName(13), "");
}

TEST_F(InfoTest, SupportedCoresFilterAndOverflow) {
  RecordingListener rec;
  // Of these eight, the ids with top bytes 0x00, 0x02, 0x15 and 0x0D are filtered out and the
  // repeated 0x030000FF is kept once. The three left stay in the order the library listed them.
  const unsigned cores[] = {0x000000FF, 0x020000FF, 0x150000FF, 0x030000FF, 0x030000FF, 0x0E0000FF, 0x0D0000FF, 0x130000FF};
  for (int i = 0; i < 8; i++) m_fake->SetDevice(i, "d", cores[i], 0, 0);
  m_dev->UpdateSupportedCoresList();
  EXPECT_EQ(m_dev->GetSupportedCores(), (std::vector<U32>{0x030000FF, 0x0E0000FF, 0x130000FF}));
  // 1100 distinct ids, so removing duplicates cannot shrink the list: 1024 are kept, 76 do not
  // fit, and the overflow is logged once instead of once per id.
  for (int i = 0; i < 1100; i++) m_fake->SetDevice(i, "d", 0x03000000u | (unsigned)i, 0, 0);
  m_dev->UpdateSupportedCoresList();
  EXPECT_EQ(m_dev->GetSupportedCores().size(), 1024u);
  TEST_DrainEvents();
  ASSERT_EQ(rec.CountLogs("Internal error. supported cores list has insufficent size."), 1);
}

TEST_F(InfoTest, WebServerPortByVersion) {
  struct Case {
    long long result, port, version;
    const char* url;
  } cases[] = {{-1, 0, 79001, "http://127.0.0.1:19080"},  {0, 19111, 79001, "http://127.0.0.1:19111"},
               {0, 0, 62100, "http://127.0.0.1:19080"},   {0, 0, 62005, "http://127.0.0.1:19080"},
               {0, 0, 62050, "http://127.0.0.1:19080"}};  // unchanged from the previous case
  for (const Case& c : cases) {
    m_fake->Set("WebResult", c.result);
    m_fake->Set("WebPort", c.port);
    m_fake->Set("Version", c.version);
    // This row ignores its own port and url. The first update stores port 19222; the second is
    // given port 0 and must leave that URL standing, whereas versions 62100 and 62005 fall back to
    // 19080.
    if (c.version == 62050) {
      m_fake->Set("WebResult", 0);
      m_fake->Set("WebPort", 19222);
      m_dev->UpdateVexoWebserverURL();
      m_fake->Set("WebPort", 0);
      m_dev->UpdateVexoWebserverURL();
      EXPECT_EQ(m_dev->GetVexoWebserverURL(), "http://127.0.0.1:19222");
      continue;
    }
    m_dev->UpdateVexoWebserverURL();
    EXPECT_EQ(m_dev->GetVexoWebserverURL(), c.url) << c.version;
  }
}

TEST_F(InfoTest, ProbeListIsCappedCutAndLeftAloneWhileConnected) {
  // 150 probes are offered but recs holds 100 records, so the cap is what keeps the listing inside
  // the caller's buffer.
  m_fake->Set("ProbeCount", 150);
  m_fake->SetProbe(0, 123456, 1, 0, "Probe compiled x", "V7.90 compiled Dec 1");
  m_fake->SetProbe(1, 42, 1, 0, "Pro", "FW");
  m_fake->SetProbe(2, 43, 2, 0, "Net compiled", "NetFW compiled");
  m_fake->SetText("Firmware", "Fresh compiled now");
  m_fake->Set("HWVersion", 90000);
  std::vector<VEXOARM_EMU_CONNECT_INFO> recs(100);
  EXPECT_EQ(CDevice::GetEmuList(1, recs.data()), 100);
  EXPECT_EQ(m_fake->Args("VEXOARM_SelectUSB")[0], 0u);  // serial 123456: by USB address
  EXPECT_EQ(m_fake->Args("VEXOARM_EMU_SelectByUSBSN")[0], 42u);
  // The text is cut before " compiled". Record 0 shows the scripted "Firmware" text in place of
  // the "V7.90" from its list entry, while record 2 keeps its own "NetFW".
  EXPECT_STREQ(recs[0].acFWString, "Fresh");
  EXPECT_STREQ(recs[0].acProduct, "Probe");
  EXPECT_EQ(recs[0].HWVersion, 90000u);
  EXPECT_STREQ(recs[2].acFWString, "NetFW");
  EXPECT_STREQ(recs[2].acProduct, "Net");
  // The last record must hold a terminator within its array; strnlen would return the full array
  // size if it did not.
  EXPECT_LT(strnlen(recs[99].acFWString, sizeof recs[99].acFWString), sizeof recs[99].acFWString);
  EXPECT_EQ(m_fake->Calls("VEXOARM_ExecCommand"), 4);
  // With a connection already open, listing returns 0 and makes no further VEXOARM_Open call.
  m_fake->Set("IsOpen", 1);
  const int opens = m_fake->Calls("VEXOARM_Open");
  EXPECT_EQ(CDevice::GetEmuList(1, recs.data()), 0);
  EXPECT_EQ(m_fake->Calls("VEXOARM_Open"), opens);
}

TEST_F(InfoTest, ZonesFirmwareAndEndianness) {
  RecordingListener rec;
  const char* names[20];
  std::vector<std::string> keep;
  for (int i = 0; i < 20; i++) keep.push_back(i == 1 ? std::string(300, 'z') : "Z" + std::to_string(i));
  // Pointers are taken in a second loop, after keep has its final size. Taking them while it grows
  // would leave them dangling, since a reallocation moves the strings.
  for (int i = 0; i < 20; i++) names[i] = keep[(size_t)i].c_str();
  m_fake->SetZones(20, names);
  m_dev->UpdateMemZones();
  EXPECT_TRUE(m_dev->GetMemZoneNames().empty());  // disconnected
  m_dev->SetConnectedForTest(true);
  m_dev->UpdateMemZones();
  // 20 zones are offered and 16 kept; the 300-character name is cut to 127.
  ASSERT_EQ(m_dev->GetMemZoneNames().size(), 16u);
  EXPECT_EQ(m_dev->GetMemZoneNames()[1], std::string(127, 'z'));
  m_fake->SetText("Firmware", "V1.0 compiled Jan");
  m_dev->UpdateVexoFirmwareStr();
  // The cut falls right before "compiled", so the space stays, unlike in the probe list.
  EXPECT_EQ(m_dev->GetVexoFirmwareStr(), "V1.0 ");
  m_fake->Set("Endian", 3);
  m_dev->UpdateEndianess();
  EXPECT_EQ(m_dev->GetDataEndian(), 1);
  EXPECT_EQ(m_dev->GetInstEndian(), 1);
  // Repeating the update with the same value must not raise a second event.
  m_dev->UpdateEndianess();
  TEST_DrainEvents();
  std::vector<std::string> ends;
  for (const auto& op : rec.Ops)
    if (op.rfind("OnDeviceEndianessChanged", 0) == 0) ends.push_back(op);
  EXPECT_EQ(ends, std::vector<std::string>{"OnDeviceEndianessChanged(0,0)"});
}

TEST_F(InfoTest, Capabilities) {
  // Disconnected: everything present, nothing asked.
  EXPECT_TRUE(m_dev->ReadSWOTraceCapability());
  m_dev->UpdateHWCapabilityFlags();
  for (int i = 0; i < HW_CAP_COUNT; i++) EXPECT_EQ(m_dev->GetHWCapability(i), 1) << i;
  m_fake->SetDevice(0, "CM", 0x030000FF, 0, 1);
  m_dev->SetConfigParam(DCP_DEVICE_INDEX, (I64)0);
  m_dev->SetConfigParam(DCP_TARGET_IF, (I64)0);  // JTAG
  m_dev->SetConnectedForTest(true);
  // A Bma answer of 2 gives flag 0 and an answer of 1, further down, gives 1, so not every nonzero
  // answer counts as support.
  m_fake->Set("Bma", 2);
  m_fake->Set("Version", 60000);
  m_fake->Set("PowerResult", 0);
  m_dev->UpdateHWCapabilityFlags();
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_BMA), 0);
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_SWO), 0);
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_SWO), "SWO trace: target interface not set to SWD");
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_STREAMING_TRACE), 0);
  // At version 60000 the trace call must not be made at all; the flag is cleared without asking
  // the library.
  EXPECT_EQ(m_fake->Calls("VEXO_RAWTRACE_Control"), 0);
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_POWER_TRACE), 1);
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_TRACE_SWO), 1);
  // SWD, a library that has streaming trace.
  m_dev->SetConfigParam(DCP_TARGET_IF, (I64)1);
  m_fake->Set("HasCap", 1);
  m_fake->Set("Version", 79001);
  m_fake->Set("RawCaps", 1 << 5);
  m_fake->Set("Bma", 1);
  m_dev->UpdateHWCapabilityFlags();
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_BMA), 1);
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_SWO), 1);
  EXPECT_EQ(m_fake->Args("VEXO_EMU_HasCapEx")[0], 23u);
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_STREAMING_TRACE), 1);
  // The refresh also has to erase the JTAG text stored by the previous one.
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_SWO), "");
  // A failed trace start withdraws the source's flag and SWO's, once.
  RecordingListener rec;
  TestEnv::Var(DSV_TRACE_SOURCE) = 2;
  TEST_ServicesGuard<DEVICE_SERVICES> guard(DEVICE_SetServices, DEVICE_SERVICES{nullptr, &TestEnv::SysVar, nullptr});
  // The second call finds both flags already at 0, so only one pair of events may appear.
  m_dev->OnStartSimpleInstTraceFailed();
  m_dev->OnStartSimpleInstTraceFailed();
  TEST_DrainEvents();
  EXPECT_EQ(m_dev->GetHWCapability(HW_CAP_TRACE_BUFFER), 0);
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_TRACE), "hardware does not support tracing via trace buffer");
  std::vector<std::string> caps;
  for (const auto& op : rec.Ops)
    if (op.rfind("OnDeviceHWCapabilityChanged", 0) == 0) caps.push_back(op);
  EXPECT_EQ(caps, (std::vector<std::string>{"OnDeviceHWCapabilityChanged(5,0)", "OnDeviceHWCapabilityChanged(6,0)"}));
  // The variable is shared beyond this test, so it is put back by hand.
  TestEnv::Var(DSV_TRACE_SOURCE) = 0;
}

TEST_F(InfoTest, LogGates) {
  RecordingListener rec;
  // Suppression drops the info, the error and the library's info line, but lets the warning and
  // the debug line through.
  m_dev->SetConfigParam(DCP_SUPPRESS_LOG, (I64)1);
  m_dev->LogInfoMsg("info");
  m_dev->LogErrorMsg("breakpoint list full.");
  m_dev->LogWarnMsg("ClearBreakpoint: VEXO API call failed");
  m_dev->LogDebugMsg("debug");
  _VexoLogOutHandler("lib info");
  m_dev->SetConfigParam(DCP_SUPPRESS_LOG, (I64)0);
  m_dev->LogInfoMsg("info2");
  m_dev->LogErrorMsg("error2");
  _VexoWarnOutHandler("lib warn");
  // With the debug option off, warnings and debug lines vanish, and neither may show up in the
  // list below.
  APP_CmdLineOptions.debug = false;
  APP_ResetLogPathCache();
  m_dev->LogWarnMsg("hidden warning");
  m_dev->LogDebugMsg("hidden debug");
  APP_CmdLineOptions.debug = true;
  // A message of 1500 characters arrives cut to 1000.
  m_dev->LogInfoMsg(std::string(1500, 'l').c_str());
  TEST_DrainEvents();
  EXPECT_EQ(rec.Logs, (std::vector<std::string>{"ClearBreakpoint: VEXO API call failed", "debug", "info2", "error2", "lib warn",
                                                std::string(1000, 'l')}));
  EXPECT_EQ(rec.LogFlags, (std::vector<U32>{0x101A, 0x1019, 0x1041, 0x1044, 0x242, 0x1041}));
  m_dev->SetErrorMsg(DEVICE_ERR_MSG_SWO, "swo text");
  // Index 3 is not accepted; the write must be dropped without touching the SWO text stored just
  // before.
  m_dev->SetErrorMsg((DEVICE_ERR_MSGS)3, "ignored");
  EXPECT_EQ(m_dev->GetErrorMsg(DEVICE_ERR_MSG_SWO), "swo text");
}

}  // namespace
