// The library as the binding sees it: exported names, the device database,
// probe information, command texts and malformed calls.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim_target.h"

namespace {

// Every entry point the binding resolves by name.
const char* const kExports[] = {
    "VEXOARM_Close", "VEXOARM_Core2CoreName", "VEXOARM_EMU_GetList", "VEXOARM_EMU_SelectByUSBSN",
    "VEXOARM_ExecCommand", "VEXOARM_Open", "VEXOARM_SelectUSB", "VEXOARM_SetCoreIndex",
    "VEXOARM_SWO_DisableTarget", "VEXOARM_SWO_EnableTarget", "VEXOARM_SWO_GetCompatibleSpeeds",
    "VEXOARM_SWO_ReadStimulus", "VEXO_Open", "VEXO_Close", "VEXO_IsOpen", "VEXO_Connect", "VEXO_IsConnected",
    "VEXO_SelectIP", "VEXO_TIF_Select", "VEXO_SetSpeed", "VEXO_GetSpeed", "VEXO_ConfigJTAG", "VEXO_SetEndian",
    "VEXO_ExecCommand", "VEXO_GetpFunc", "VEXO_GetDLLVersion", "VEXO_GetFirmwareString",
    "VEXO_GetHardwareVersion", "VEXO_GetSN", "VEXO_EMU_HasCapEx", "VEXO_GetDebugInfo", "VEXO_MeasureCPUSpeedEx",
    "VEXO_EnableLog", "VEXO_SetLogFile", "VEXO_SetErrorOutHandler", "VEXO_SetWarnOutHandler",
    "VEXO_DEVICE_GetIndex", "VEXO_DEVICE_GetInfo", "VEXO_DEVICE_GetLoaderName", "VEXO_Halt", "VEXO_IsHalted",
    "VEXO_GoEx", "VEXO_Step", "VEXO_Reset", "VEXO_SetBPEx_64", "VEXO_ClrBPEx", "VEXO_FindBP", "VEXO_GetBPInfoEx",
    "VEXO_EnableSoftBPs", "VEXO_SetDataEvent", "VEXO_ClrDataEvent", "VEXO_GetWPInfoEx", "VEXO_WriteVectorCatch",
    "VEXO_ReadReg", "VEXO_ReadRegs", "VEXO_ReadRegs_64", "VEXO_WriteRegs", "VEXO_WriteRegs_64",
    "VEXO_ReadSystemReg", "VEXO_WriteSystemReg", "VEXO_ReadICEReg", "VEXO_WriteICEReg", "VEXO_CP15_ReadEx",
    "VEXO_CP15_WriteEx", "VEXO_GetMemZones", "VEXO_ReadMemEx", "VEXO_ReadMemEx_64", "VEXO_ReadMemU8",
    "VEXO_ReadMemU8_64", "VEXO_ReadMemU16", "VEXO_ReadMemU16_64", "VEXO_ReadMemU32", "VEXO_ReadMemU32_64",
    "VEXO_ReadMemU64", "VEXO_ReadMemU64_64", "VEXO_ReadMemZonedEx", "VEXO_ReadMemZonedEx_64",
    "VEXO_ReadMemZonedU16", "VEXO_ReadMemZonedU16_64", "VEXO_ReadMemZonedU32", "VEXO_ReadMemZonedU32_64",
    "VEXO_WriteMemEx", "VEXO_WriteMemEx_64", "VEXO_WriteMemZonedEx", "VEXO_WriteMemZonedEx_64", "VEXO_WriteU8",
    "VEXO_WriteU8_64", "VEXO_WriteU16", "VEXO_WriteU16_64", "VEXO_WriteU32", "VEXO_WriteU32_64", "VEXO_WriteU64",
    "VEXO_WriteU64_64", "VEXO_WriteZonedU16", "VEXO_WriteZonedU16_64", "VEXO_WriteZonedU32",
    "VEXO_WriteZonedU32_64", "VEXO_BeginDownload", "VEXO_EndDownload", "VEXO_EraseChip", "VEXO_STRACE_Config",
    "VEXO_STRACE_Control", "VEXO_STRACE_Start", "VEXO_STRACE_Stop", "VEXO_STRACE_Read", "VEXO_STRACE_ReadEx",
    "VEXO_STRACE_GetInstStats", "VEXO_RAWTRACE_Control", "VEXO_SWO_Control", "VEXO_HSS_Start", "VEXO_HSS_Stop",
    "VEXO_HSS_Read", "VEXO_POWERTRACE_Control", "VEXO_POWERTRACE_Read", "VEXO_QVTERMINAL_Control",
    "VEXO_QVTERMINAL_Read", "VEXO_QVTERMINAL_Write"};

// RTLD_NOW binds all undefined symbols at load, so a library with an unresolved dependency fails
// at the dlopen assertion with its dlerror text instead of later, at a first call. The loop then
// uses EXPECT, so one run lists all the missing names and does not stop at the first.
TEST(VexoApi, LibraryExportsEveryEntryPoint) {
  std::string path = std::string(ZELTA_BIN_DIR) + "/" + VEXO_LIB_FILE_NAME;
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  for (const char* name : kExports) EXPECT_NE(dlsym(h, name), nullptr) << name;
  EXPECT_EQ(dlsym(h, "SimMachine"), nullptr);  // nothing else leaks out
  // Same library as the one linked here: one instance of its state.
  EXPECT_EQ(dlsym(h, "VEXO_GetDLLVersion"), (void*)&VEXO_GetDLLVersion);
}

TEST(VexoApi, DeviceDatabase) {
  // Index -1 with no record asks for the number of devices. Valid indexes therefore run from 0 to
  // n - 1, and n itself is refused further down.
  int n = VEXO_DEVICE_GetInfo(-1, nullptr);
  ASSERT_GE(n, 4);
  struct Case {
    const char* Name;  // as a user may type it
    const char* Canonical;
    uint32_t Core;
    uint32_t RamAddr;
    uint32_t Ram2Size;  // second RAM area, 0 when there is none
    int Banks;
  } cases[] = {
      {"VexoSim-CM3", "VexoSim-CM3", VEXO_CORE_CORTEX_M3, 0x20000000, 0, 1},
      {"\"vexosim-cm4f\"", "VexoSim-CM4F", VEXO_CORE_CORTEX_M4F, 0x20000000, 0, 2},
      {" VexoSim-CM0 ", "VexoSim-CM0", VEXO_CORE_CORTEX_M0, 0x20000000, 0, 1},
      {"VexoSim-RV32", "VexoSim-RV32", VEXO_CORE_RV32, 0x80000000, 0, 1},
      {"VexoSim-RV64", "VexoSim-RV64", VEXO_CORE_RV64, 0x80000000, 0, 1},
      {"MK66FN2M0XXX18", "MK66FN2M0XXX18", VEXO_CORE_CORTEX_M4F, 0x1FFF0000, 0x30000, 2},  // board preset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The lookup has to ignore letter case, surrounding blanks and surrounding double quotes:
    // "\"vexosim-cm4f\"" and " VexoSim-CM0 " both resolve. The record must then give back the
    // canonical spelling, not the text that was typed.
    int idx = VEXO_DEVICE_GetIndex(c.Name);
    ASSERT_GE(idx, 0);
    VEXOARM_DEVICE_INFO info;
    memset(&info, 0, sizeof(info));
    // The caller states the size of its record before the call. The library uses it to refuse
    // records that are too short, as the case with 100 bytes below shows.
    info.SizeOfStruct = sizeof(info);
    ASSERT_EQ(VEXO_DEVICE_GetInfo(idx, &info), 0);
    EXPECT_STREQ(info.sName, c.Canonical);
    // The core value is read at the fixed byte offset 560 and not through a member, so a change in
    // the record's layout fails here even if the code still compiles. memcpy avoids any alignment
    // or aliasing assumption about that address.
    uint32_t coreAt560;
    memcpy(&coreAt560, (const uint8_t*)&info + 560, 4);
    EXPECT_EQ(coreAt560, c.Core);
    EXPECT_EQ(info.RAMAddr, c.RamAddr);
    // The first RAM area repeats RAMAddr, and a size of 0 marks an unused entry. The board preset,
    // for example, has 0x30000 bytes in entry 1, and entry 2 must be empty for all these devices.
    EXPECT_EQ(info.aRAMArea[0].Addr, c.RamAddr);
    EXPECT_EQ(info.aRAMArea[1].Size, c.Ram2Size);
    EXPECT_EQ(info.aRAMArea[2].Size, 0u);
    int banks = 0;
    // The bank array ends at the first entry without a name, or at its full length. Each bank's
    // block list ends with an entry of 0 blocks, so paBlocks[1] must be that end mark, and the
    // single run before it has to cover the bank: count times block size equals Size.
    for (const VEXO_FLASH_BANK_INFO& b : info.aFlashBank) {
      if (!b.sBankName) break;
      banks++;
      ASSERT_NE(b.paBlocks, nullptr);
      EXPECT_EQ(b.paBlocks[0].NumBlocks * b.paBlocks[0].BlockSize, b.Size);
      EXPECT_EQ(b.paBlocks[1].NumBlocks, 0u);
      EXPECT_STREQ(VEXO_DEVICE_GetLoaderName(idx, b.BaseAddr, 0), "Default");
    }
    EXPECT_EQ(banks, c.Banks);
    char core[32];
    VEXOARM_Core2CoreName(c.Core, core, sizeof(core));
    EXPECT_NE(std::string(core), "Unknown");
  }
  int cm4f = VEXO_DEVICE_GetIndex("VexoSim-CM4F");
  // Loaders are numbered per bank, and the bank is named by its exact base address. At 0x40000
  // index 1 is "Safe" and index 2 gives null, which ends an enumeration; 0x12345 is no bank base,
  // so even index 0 gives null.
  EXPECT_STREQ(VEXO_DEVICE_GetLoaderName(cm4f, 0x40000, 1), "Safe");
  EXPECT_EQ(VEXO_DEVICE_GetLoaderName(cm4f, 0x40000, 2), nullptr);
  EXPECT_EQ(VEXO_DEVICE_GetLoaderName(cm4f, 0x12345, 0), nullptr);
  EXPECT_EQ(VEXO_DEVICE_GetIndex("No Such Device"), -1);
  EXPECT_EQ(VEXO_DEVICE_GetIndex(nullptr), -1);
  VEXOARM_DEVICE_INFO small;
  // The core value occupies bytes 560 to 563, so a record of 100 bytes could not receive it.
  small.SizeOfStruct = 100;  // cannot hold the core value
  EXPECT_EQ(VEXO_DEVICE_GetInfo(0, &small), -1);
  EXPECT_EQ(VEXO_DEVICE_GetInfo(n, &small), -1);
  EXPECT_EQ(VEXO_DEVICE_GetInfo(0, nullptr), -1);
}

TEST(VexoApi, ProbeListAndInformation) {
  VEXOARM_EMU_CONNECT_INFO list[4];
  EXPECT_EQ(VEXOARM_EMU_GetList(VEXO_HOSTIF_USB, list, 4), 1);
  EXPECT_EQ(list[0].SerialNumber, (uint32_t)VEXO_GetSN());
  EXPECT_EQ(list[0].Connection, 1u);
  EXPECT_STREQ(list[0].acProduct, "Vexo SIM");
  EXPECT_NE(strstr(list[0].acFWString, " compiled"), nullptr);
  EXPECT_EQ(VEXOARM_EMU_GetList(VEXO_HOSTIF_IP, list, 4), 0);
  // With no array and a capacity of 0 the call still answers 1, so a caller can ask for the count
  // first and allocate afterwards.
  EXPECT_EQ(VEXOARM_EMU_GetList(VEXO_HOSTIF_USB, nullptr, 0), 1);
  // Just one probe is listed, so index 3 selects nothing. The failure is recognised by bit 7 of
  // the low byte, whatever the upper bits hold.
  EXPECT_EQ(VEXOARM_SelectUSB(3) & 0x80, 0x80);
  EXPECT_EQ(VEXOARM_EMU_SelectByUSBSN(list[0].SerialNumber), 0);
  EXPECT_LT(VEXOARM_EMU_SelectByUSBSN(123456), 0);
  EXPECT_EQ(VEXOARM_SelectUSB(0), 0);
  EXPECT_GE(VEXO_GetDLLVersion(), 61000u);
  EXPECT_EQ(VEXO_EMU_HasCapEx(VEXO_EMU_CAP_EX_SWO), 1);
  uint32_t caps = 0;
  EXPECT_EQ(VEXO_RAWTRACE_Control(VEXO_RAWTRACE_CMD_GET_CAPS, &caps), 0);
  EXPECT_EQ(caps & VEXO_RAWTRACE_CAP_INST_STATS, VEXO_RAWTRACE_CAP_INST_STATS);
  EXPECT_EQ(VEXO_RAWTRACE_Control(5, &caps), -1);
  EXPECT_EQ(VEXO_GetpFunc(33), nullptr);
  auto endian = (VEXO_FUNC_INT_VOID*)VEXO_GetpFunc(VEXO_FUNC_GET_ENDIAN);
  ASSERT_NE(endian, nullptr);
  EXPECT_EQ(endian(), 0);
  char fw[10];
  VEXO_GetFirmwareString(fw, sizeof(fw));
  EXPECT_EQ(strlen(fw), 9u);  // cut to the buffer
}

TEST(VexoApi, CommandTexts) {
  // mkstemp replaces the six X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char scriptPath[] = "/tmp/vexo_sim_script_XXXXXX";
  int fd = mkstemp(scriptPath);
  ASSERT_GE(fd, 0);
  // The script mixes a comment line, an empty line and an assignment with blanks around the equals
  // sign. The script row in the table passes only if the reader accepts all three.
  const char* script = "# probe script\nSupplyPower=1\n\nHideDeviceSelection = 1\n";
  ASSERT_EQ(write(fd, script, strlen(script)), (ssize_t)strlen(script));
  close(fd);
  std::string scriptCmd = std::string("ScriptFile=") + scriptPath;
  struct Case {
    std::string Cmd;
    bool Ok;
  } cases[] = {
      {"device=VexoSim-CM4F", true},
      {"device = \"VexoSim-CM4F\"", true},
      {"DEVICE_SelectLoader BankAddr=0x40000 Loader=Safe", true},
      {"DEVICE_SelectLoader BankAddr=256K Loader=Safe", true},
      {"DEVICE_SelectLoader BankAddr= Loader=Safe", false},
      {"DEVICE_SelectLoader BankAddr=0x0", false},
      {"DEVICE_SelectLoader Loader=Safe", false},
      {"device=No Such Device", false},
      {"SetQVTAddr 0x20000000", true},
      {"SetQVTAddr banana", false},
      {"SetQVTSearchRanges 0x20000000 0x1000, 0x20001000 0x100", true},
      {"SetQVTSearchRanges 0x20000000", false},
      {"SetQVTSearchRanges 0x20000000 0", false},
      {"SupplyPower=1", true},
      {"SupplyPower=2", false},
      {"HideDeviceSelection=1", true},
      {"SetSkipInitECCRAMOnConnect=1", true},
      {"ForceAttachTarget=1", true},
      {"ForceAttachTarget=0", true},
      {"DisableAutoUpdateFW", true},
      {"SuppressControlPanel", true},
      {"SuppressBGThread", true},
      {"SuppressEmuUSBDialog", true},
      {"SelectTraceSource=1", true},
      {"SelectTraceSource=9", false},
      {"TRACE_SetEnableTimestamps=1", true},
      {"PortWidth=4", true},
      {"PortWidth=3", false},
      {"TraceSampleAdjust TD = 2000", true},
      {"TraceSampleAdjust TD0 = 2000 TD1 = 1500 ", true},
      {"TraceSampleAdjust TX = 1", false},
      {"TraceSampleAdjust TD = abc", false},
      {"ReadIntoTraceCache 0x00000000 0x100", true},
      {"ReadIntoTraceCache 0x00000000", false},
      {"EnableBMA=1", true},
      {scriptCmd, true},
      {"ScriptFile=/nonexistent/script.txt", false},
      {"Bogus=1", false},
      {"", false},
      {std::string(5000, 'x'), false},
  };
  // Rows run in table order. The device rows come first because the loader rows name the bank at
  // 0x40000, which VexoSim-CM4F has; 256K is the same address, 256 * 1024 = 0x40000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Cmd.substr(0, 60));
    char answer[128];
    // Filling the answer with 'Z' proves that the library writes it. An untouched buffer would not
    // start with 0, so a successful command would fail the check, and the memchr below would find
    // no terminator.
    memset(answer, 'Z', sizeof(answer));
    int r = VEXO_ExecCommand(c.Cmd.c_str(), answer, sizeof(answer));
    // Success is reported twice and the two must agree: an empty answer text and a return value of
    // 0. A refused command needs both a message and a nonzero result.
    EXPECT_EQ(answer[0] == 0, c.Ok) << answer;
    EXPECT_EQ(r == 0, c.Ok);
    EXPECT_NE(memchr(answer, 0, sizeof(answer)), nullptr);
  }
  // Four bytes hold three characters and the terminator, so the error message must be cut and
  // still end properly.
  char tiny[4];
  EXPECT_NE(VEXO_ExecCommand("Bogus", tiny, sizeof(tiny)), 0);
  EXPECT_EQ(strlen(tiny), 3u);
  EXPECT_NE(VEXO_ExecCommand(nullptr, tiny, sizeof(tiny)), 0);
  EXPECT_NE(VEXO_ExecCommand("Bogus", nullptr, 0), 0);
  EXPECT_EQ(VEXO_STRACE_Config("PortWidth=2"), 0);
  EXPECT_EQ(VEXO_STRACE_Config("PortWidth=5"), -1);
  remove(scriptPath);
  char err[64];
  // A command with no ranges at all is accepted, unlike the table row that gives an address
  // without a size.
  EXPECT_EQ(VEXO_ExecCommand("SetQVTSearchRanges", err, sizeof(err)), 0);
  // No result is checked here: the largest 64-bit address just has to be parsed without upsetting
  // the library.
  VEXO_ExecCommand("SetQVTAddr 0xFFFFFFFFFFFFFFFF", err, sizeof(err));
}

// Malformed calls answer an error and never crash, connected or not.
TEST(VexoApi, MalformedCallsWhileDisconnected) {
  // The tests of one process share the library's state, so the session is closed explicitly and
  // not assumed to be closed by whatever ran before.
  VEXO_Close();
  uint8_t buf[16];
  uint8_t st[4];
  uint32_t idx = 0, v32;
  // Halt state is judged by the low byte taken as signed: -1 is an error, while a halted target
  // gives 1, as the end of the connected test shows. The next checks mask with 0xFF for the same
  // reason, so upper bits cannot decide the outcome.
  EXPECT_EQ((int8_t)VEXO_IsHalted(), -1);
  EXPECT_NE(VEXO_Halt() & 0xFF, 0);
  EXPECT_NE(VEXO_Step() & 0xFF, 0);
  EXPECT_EQ(VEXO_IsConnected() & 0xFF, 0);
  EXPECT_LT(VEXO_Reset(), 0);
  EXPECT_LT(VEXO_Connect(), 0);  // not open
  EXPECT_EQ(VEXO_ReadMemEx(0x20000000, 4, buf, 0), -1);
  EXPECT_EQ(VEXO_ReadMemU8(0x20000000, 4, buf, st), -1);
  // The status byte is set to failed even though the whole call already returned -1, so a caller
  // that looks at the status alone is not misled.
  EXPECT_EQ(st[0], 1);
  EXPECT_EQ(VEXO_WriteU32(0x20000000, 1), -1);
  EXPECT_EQ(VEXO_ReadRegs(&idx, &v32, st, 1), -1);
  // This call returns a breakpoint handle, so failure is 0 here and not a negative number.
  EXPECT_EQ(VEXO_SetBPEx_64(0x100, VEXO_BP_TYPE_ANY), 0);
  EXPECT_EQ(VEXO_BeginDownload(0), -1);
  EXPECT_EQ(VEXO_EndDownload(), -1);
  EXPECT_EQ(VEXO_STRACE_Start(), -1);
  EXPECT_EQ(VEXO_QVTERMINAL_Control(VEXO_QVT_CMD_START, nullptr), -1);
  EXPECT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_START, nullptr, nullptr), -1);
  EXPECT_EQ(VEXO_HSS_Start(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(VEXOARM_SWO_EnableTarget(50000000, 25000000, 0, 1), -1);
  EXPECT_EQ(VEXO_MeasureCPUSpeedEx(0x20000000, 1, 1), -1);
  uint32_t dv;
  EXPECT_EQ(VEXO_GetDebugInfo(VEXO_DEBUG_INFO_HALT_REASON, &dv), -1);
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, 1);  // nothing to run
}

class Malformed : public SimTargetTest {};

TEST_F(Malformed, CallsWhileConnected) {
  if (!Load("demo_cm3_O0_dw5", "VexoSim-CM3")) return;
  uint8_t buf[16];
  // Status bytes start at 9, which is neither 0 (read) nor 1 (failed), so a byte the library
  // leaves unwritten cannot match a later expectation by accident.
  uint8_t st[4] = {9, 9, 9, 9};
  uint32_t v32[4];
  uint64_t v64[4];
  // Memory: null buffers, zero counts, unmapped and partly mapped ranges.
  struct MemCase {
    const char* What;
    // The API calls sit in the initialiser, so they run in row order while the table is built, and
    // all are finished before the loop compares the results. They share buf, hence its contents
    // are not checked.
    int Got;
    int Want;
  } mem[] = {
      {"ReadMemEx null", VEXO_ReadMemEx(0x20000000, 4, nullptr, 0), -1},
      {"ReadMemEx zero", VEXO_ReadMemEx(0x20000000, 0, buf, 0), 0},
      {"ReadMemEx unmapped", VEXO_ReadMemEx(0x30000000, 4, buf, 0), -1},
      {"ReadMemEx end of RAM", VEXO_ReadMemEx(0x2000FFFE, 4, buf, 0), 2},
      {"ReadMemEx wraps", VEXO_ReadMemEx(0xFFFFFFFE, 8, buf, 0), -1},
      {"ReadMemEx_64 above 4G", VEXO_ReadMemEx_64(0x100000000ull, 4, buf, 0), -1},
      {"ReadMemU32 null", VEXO_ReadMemU32(0x20000000, 1, nullptr, st), -1},
      {"ReadMemU32 zero items", VEXO_ReadMemU32(0x20000000, 0, v32, st), -1},
      {"ReadMemU16 huge count", VEXO_ReadMemU16(0x20000000, 0xFFFFFFFFu, (uint16_t*)buf, st), -1},
      {"ReadMemZonedEx unknown zone", VEXO_ReadMemZonedEx(0x20000000, 4, buf, 0, "AHB-AP"), -1},
      {"ReadMemZonedEx no zone", VEXO_ReadMemZonedEx(0x20000000, 4, buf, 0, nullptr), 4},
      {"WriteMemEx null", VEXO_WriteMemEx(0x20000000, 4, nullptr, 0), -1},
      {"WriteMemEx unmapped", VEXO_WriteMemEx(0x30000000, 4, buf, 0), -1},
      {"WriteU32 unmapped", VEXO_WriteU32(0x30000000, 1), -1},
      {"WriteU64_64 above 4G", VEXO_WriteU64_64(0x100000000ull, 1), -1},
      {"WriteZonedU32 unknown zone", VEXO_WriteZonedU32(0x20000000, 1, "AHB-AP"), -1},
      {"GetMemZones", VEXO_GetMemZones(nullptr, 0), 0},
  };
  for (const MemCase& c : mem) EXPECT_EQ(c.Got, c.Want) << c.What;
  // Typed reads count whole items, whereas ReadMemEx counts bytes. RAM ends at 0x20010000: the
  // word at 0x2000FFFC fits and the next one does not, so the result is 1 item, while the byte
  // read from 0x2000FFFE in the table gives 2.
  EXPECT_EQ(VEXO_ReadMemU32(0x2000FFFC, 2, v32, st), 1);
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(st[1], 1);
  EXPECT_EQ(v32[1], 0u);  // not read: zero

  // Registers: unknown indexes, a missing FPU, null arrays.
  uint32_t idx[3] = {SIM_CM_R0, 999, SIM_CM_S0};
  // A batch with unknown registers is served; the status bytes name them.
  EXPECT_EQ(VEXO_ReadRegs(idx, v32, st, 3), 0);
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(st[1], 1);
  EXPECT_EQ(st[2], 1);  // the Cortex-M3 has no FPU
  EXPECT_EQ(VEXO_ReadRegs(idx, v32, nullptr, 3), -1);  // nothing else could tell
  // Without a status array the call can succeed when all requested registers exist. The count of 1
  // limits this batch to R0, leaving out index 999 and the missing FPU register that made the
  // previous batch fail.
  EXPECT_EQ(VEXO_ReadRegs_64(idx, v64, nullptr, 1), 0);
  EXPECT_EQ(VEXO_ReadRegs(nullptr, v32, st, 1), -1);
  EXPECT_EQ(VEXO_ReadRegs(idx, nullptr, st, 1), -1);
  EXPECT_EQ(VEXO_ReadRegs(idx, v32, st, 0), -1);
  // This call has no status output, so an unknown register can be signalled only by the value,
  // which is all ones.
  EXPECT_EQ(VEXO_ReadReg(999), 0xFFFFFFFFu);
  // The earlier reads left st[0] at 0 or changed it, so it is cleared to make the 1 expected below
  // come from this write. idx + 1 points at the unknown register 999.
  st[0] = 0;
  EXPECT_EQ(VEXO_WriteRegs(idx + 1, v32, st, 1), 0);
  EXPECT_EQ(st[0], 1);
  EXPECT_EQ(VEXO_WriteRegs(idx + 1, v32, nullptr, 1), -1);
  uint64_t sys;
  EXPECT_EQ(VEXO_ReadSystemReg(SIM_CM_CONTROL, &sys), 0);
  EXPECT_EQ(VEXO_ReadSystemReg(5000, &sys), -1);
  EXPECT_EQ(VEXO_ReadSystemReg(SIM_CM_CONTROL, nullptr), -1);
  uint32_t cp;
  // A Cortex-M core has no CP15 coprocessor, so this access must be refused even with a valid
  // result pointer.
  EXPECT_EQ(VEXO_CP15_ReadEx(0, 0, 0, 0, &cp), -1);

  // Records too small or absent, bad commands and channels.
  VEXO_BP_INFO bi{};
  bi.SizeOfStruct = 8;
  EXPECT_EQ(VEXO_GetBPInfoEx(0, &bi), -1);
  VEXO_DATA_EVENT de{};
  de.SizeOfStruct = 10;
  uint32_t h;
  EXPECT_LT(VEXO_SetDataEvent(&de, &h), 0);
  EXPECT_EQ(VEXO_GetWPInfoEx(0, nullptr), -1);
  EXPECT_EQ(VEXO_STRACE_Read(nullptr, 10), -1);
  EXPECT_EQ(VEXO_STRACE_GetInstStats(v64, 0, 4, 4, 9), -1);
  EXPECT_EQ(VEXO_STRACE_GetInstStats(nullptr, 0, 4, 8, 9), -1);
  EXPECT_EQ(VEXO_STRACE_Control(VEXO_STRACE_CMD_SET_TRC_EVENT, nullptr), -1);
  EXPECT_EQ(VEXO_STRACE_Control(77, nullptr), -1);
  // The Cortex-M3 trace unit has stimulus ports 0 to 31, so 40 names none. The call after it uses
  // a valid port and fails on the null buffer instead.
  EXPECT_EQ(VEXOARM_SWO_ReadStimulus(40, buf, 4), -1);
  EXPECT_EQ(VEXOARM_SWO_ReadStimulus(0, nullptr, 4), -1);
  EXPECT_EQ(VEXOARM_SWO_GetCompatibleSpeeds(0, 0, v32, 4), -1);
  EXPECT_EQ(VEXOARM_SWO_GetCompatibleSpeeds(50000000, 0, nullptr, 4), -1);
  EXPECT_EQ(VEXO_SWO_Control(9, nullptr), -1);
  EXPECT_EQ(VEXO_QVTERMINAL_Read(0, nullptr, 4), -1);
  EXPECT_EQ(VEXO_QVTERMINAL_Write(0, nullptr, 4), -1);
  // Each block is valid in itself, 4 bytes at the start of RAM, so the -3 is due to the number of
  // blocks. The following call passes one block of 0 bytes and gets the general error -1.
  std::vector<VEXO_HSS_MEM_BLOCK_DESC> blocks(512, VEXO_HSS_MEM_BLOCK_DESC{0x20000000, 4, 0});
  EXPECT_EQ(VEXO_HSS_Start(blocks.data(), 512, 1000, 0), -3);
  blocks[0].NumBytes = 0;
  EXPECT_EQ(VEXO_HSS_Start(blocks.data(), 1, 1000, 0), -1);
  EXPECT_EQ(VEXO_HSS_Read(nullptr, 4), -1);
  EXPECT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_SETUP, nullptr, nullptr), -1);
  VEXO_POWERTRACE_CAPS caps{4, 0, 0};
  EXPECT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_GET_CAPS, nullptr, &caps), -1);
  VEXO_POWERTRACE_SETUP setup{sizeof(setup), 2, 1000, 0, 0, 0};  // channel 1 does not exist
  EXPECT_EQ(VEXO_POWERTRACE_Control(VEXO_POWER_CMD_SETUP, &setup, nullptr), -1);
  EXPECT_EQ(VEXO_POWERTRACE_Read(nullptr, 4), -1);
  EXPECT_EQ(VEXO_GetDebugInfo(VEXO_DEBUG_INFO_HALT_REASON, nullptr), -1);
  EXPECT_EQ(VEXO_GetDebugInfo(0x999, &v32[0]), -1);
  EXPECT_EQ(VEXO_MeasureCPUSpeedEx(0x30000000, 1, 1), -1);
  // The measurement needs mapped RAM at the given address: 0x30000000 fails just above, and the
  // start of RAM yields the simulated clock of 50 MHz, in hertz.
  EXPECT_EQ(VEXO_MeasureCPUSpeedEx(0x20000000, 1, 1), 50000000);
  EXPECT_EQ(VEXO_SetEndian(1), -1);
  EXPECT_EQ(VEXO_TIF_Select(5), -1);
  VEXO_GetFirmwareString(nullptr, 10);
  VEXOARM_Core2CoreName(VEXO_CORE_RV32, nullptr, 10);
  // Still alive and answering.
  EXPECT_EQ((int8_t)VEXO_IsHalted(), 1);
}

}  // namespace

namespace {

// The library's dynamic symbols: the API and nothing else.
TEST(VexoApi, ExportsOnlyTheApi) {
  // The -D option reads the dynamic symbol table and --defined-only drops the symbols the library
  // merely imports. The single quotes keep a path with blanks in one piece for the shell.
  std::string cmd = std::string("nm -D --defined-only '") + ZELTA_BIN_DIR + "/" + VEXO_LIB_FILE_NAME + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[1024];
  int api = 0;
  while (fgets(line, sizeof(line), p)) {
    char addr[64], type[8], name[900];
    // Each field width is one less than its array, leaving room for the terminator. Lines without
    // address, type and name are passed over.
    if (sscanf(line, "%63s %7s %899s", addr, type, name) != 3) continue;
    std::string n = name;
    EXPECT_TRUE(n.compare(0, 5, "VEXO_") == 0 || n.compare(0, 8, "VEXOARM_") == 0) << n;
    api++;
  }
  pclose(p);
  // This lower bound also catches an nm that is missing or prints nothing: popen would still
  // succeed, the loop would see no names, and the prefix check alone would pass.
  EXPECT_GE(api, (int)(sizeof(kExports) / sizeof(kExports[0])));
}

// Script files are regular files of at most 1 MiB: a device, a directory,
// a pipe or a huge file answer an error at once instead of hanging.
TEST(VexoApi, ScriptFilesMustBeSmallRegularFiles) {
  char dir[] = "/tmp/vexo_sim_scripts_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string big = std::string(dir) + "/big.txt", fifo = std::string(dir) + "/fifo";
  {
    FILE* f = fopen(big.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // One line is 2 + 1000 + 1 = 1003 bytes, and 1100 of them make 1,103,300, just over the limit
    // of 1,048,576. All lines are comments, so the size is the sole reason to refuse the file.
    std::string line = "# " + std::string(1000, 'x') + "\n";
    for (int i = 0; i < 1100; i++) fputs(line.c_str(), f);
    fclose(f);
  }
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here. A
  // library that simply opened the path would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string bad[] = {"/dev/zero", dir, big, fifo};
  for (const std::string& path : bad) {
    SCOPED_TRACE(path);
    char answer[256] = "";
    EXPECT_NE(VEXO_ExecCommand(("ScriptFile=" + path).c_str(), answer, sizeof(answer)), 0);
    EXPECT_NE(answer[0], 0);
  }
  // rmdir removes empty directories only, so both files have to go first.
  remove(big.c_str());
  remove(fifo.c_str());
  rmdir(dir);
}

// The handler is a plain function without a context argument, so it can reach its results only
// through a global. Storing std::string copies the text, and the test clears the list before use
// because it outlives a single test.
std::vector<std::string> g_errors;
void CollectError(const char* text) { g_errors.push_back(text); }

class Download : public SimTargetTest {};

// A program bigger than the device's flash fails with -3, names the range
// that does not fit and programs nothing.
TEST_F(Download, ProgramBiggerThanFlashFails) {
  ASSERT_TRUE(Load("simio_cm3", "VexoSim-CM3"));  // 256 KiB of flash at 0
  uint32_t before = SimReadU32(0x100);
  g_errors.clear();
  VEXO_SetErrorOutHandler(CollectError);
  // 300 KiB is 0x4B000 and the flash ends at 0x40000, so the part that does not fit is
  // 0x00040000-0x0004AFFF, the range the error text must name.
  std::vector<uint8_t> image(300 * 1024, 0x5A);
  ASSERT_EQ(VEXO_BeginDownload(0), 0);
  // The result is ignored on purpose of the check below: inside a download bracket the verdict on
  // the image is taken from EndDownload.
  VEXO_WriteMemEx(0, (uint32_t)image.size(), image.data(), 0);
  EXPECT_EQ(VEXO_EndDownload(), VEXO_DL_ERR_PROGRAM);
  VEXO_SetErrorOutHandler(nullptr);
  bool named = false;
  for (const std::string& e : g_errors) named = named || e.find("0x00040000-0x0004AFFF") != std::string::npos;
  EXPECT_TRUE(named) << (g_errors.empty() ? std::string("no error logged") : g_errors[0]);
  // Address 0x100 lies inside both the flash and the image, so programming even the part that fits
  // would have turned it into 0x5A5A5A5A.
  EXPECT_EQ(SimReadU32(0x100), before);
  // A program that fits still downloads.
  ASSERT_EQ(VEXO_BeginDownload(0), 0);
  // The second bracket writes four bytes, which shows that the failed one left no pending data or
  // error behind.
  ASSERT_EQ(VEXO_WriteMemEx(0x100, 4, image.data(), 0), 4);
  EXPECT_EQ(VEXO_EndDownload(), 0);
  EXPECT_EQ(SimReadU32(0x100), 0x5A5A5A5Au);
}

std::vector<std::string> g_logs;
void CollectLog(const char* text) { g_logs.push_back(text); }

// The writes of one bracket are kept per byte: a later write wins where two
// overlap, a write across a page boundary and a lone byte elsewhere are
// programmed, bytes around them stay, and each byte counts once.
TEST_F(Download, ScatteredAndOverlappingWritesProgramOnce) {
  ASSERT_TRUE(Load("simio_cm3", "VexoSim-CM3"));
  // The window 0x1FE0 to 0x201F reaches 16 bytes before the first write and 8 bytes past the
  // second, so changes to neighbouring bytes are noticed. The lone byte likewise has a neighbour
  // on each side.
  uint8_t before[0x40], lone[3];
  ASSERT_EQ(VEXO_ReadMemEx(0x1FE0, sizeof before, before, 0), (int)sizeof before);
  ASSERT_EQ(VEXO_ReadMemEx(0x30000, sizeof lone, lone, 0), (int)sizeof lone);
  std::vector<uint8_t> first(0x20, 0x11), second(0x10, 0x22);
  // Inverting the present value guarantees that the new byte differs from the old one, so a write
  // that never happened cannot pass.
  const uint8_t third = (uint8_t)(lone[1] ^ 0xFF);
  g_logs.clear();
  VEXO_EnableLog(CollectLog);
  ASSERT_EQ(VEXO_BeginDownload(0), 0);
  ASSERT_EQ(VEXO_WriteMemEx(0x1FF0, (uint32_t)first.size(), first.data(), 0), (int)first.size());
  ASSERT_EQ(VEXO_WriteMemEx(0x2008, (uint32_t)second.size(), second.data(), 0), (int)second.size());
  ASSERT_EQ(VEXO_WriteMemEx(0x30001, 1, &third, 0), 1);
  EXPECT_EQ(VEXO_EndDownload(), 0);
  VEXO_EnableLog(nullptr);
  uint8_t now[0x40], loneNow[3];
  ASSERT_EQ(VEXO_ReadMemEx(0x1FE0, sizeof now, now, 0), (int)sizeof now);
  ASSERT_EQ(VEXO_ReadMemEx(0x30000, sizeof loneNow, loneNow, 0), (int)sizeof loneNow);
  for (uint32_t i = 0; i < sizeof now; i++) {
    const uint32_t a = 0x1FE0 + i;
    // The first write covers 0x1FF0 to 0x200F and the second 0x2008 to 0x2017. In the overlap from
    // 0x2008 to 0x200F the later value 0x22 must win; outside both, the old bytes remain.
    const uint8_t want = a < 0x1FF0 ? before[i] : a < 0x2008 ? 0x11 : a < 0x2018 ? 0x22 : before[i];
    EXPECT_EQ(now[i], want) << std::hex << a;
  }
  EXPECT_EQ(loneNow[0], lone[0]);
  EXPECT_EQ(loneNow[1], third);
  EXPECT_EQ(loneNow[2], lone[2]);
  bool counted = false;
  // The writes pass 32 + 16 + 1 = 49 bytes, but 8 of them overlap, so 41 distinct bytes are
  // counted.
  for (const std::string& l : g_logs) counted = counted || l.find("Flash download: 41 bytes programmed") != std::string::npos;
  EXPECT_TRUE(counted);
}

// The instruction count after a free run equals the number of instructions
// the trace ring recorded over it (IT blocks included).
TEST_F(Download, InstructionCountEqualsTraceRing) {
  ASSERT_TRUE(Load("simio_cm3", "VexoSim-CM3"));
  ASSERT_TRUE(RunTo("main"));
  // Trace starts before the first count is taken, with the target halted in between, so the
  // counter and the ring cover the same instructions.
  ASSERT_EQ(VEXO_STRACE_Start(), 0);
  uint32_t c0 = 0, c1 = 0;
  VEXO_GetDebugInfo(VEXO_DEBUG_INFO_INST_COUNT, &c0);
  int h = VEXO_SetBPEx_64(Sym("touch_watched"), VEXO_BP_TYPE_ANY);
  ASSERT_NE(h, 0);
  for (int i = 0; i < 3; i++) {
    // After the first round the target stands on the breakpoint itself. The overstep flag lets it
    // leave that address; otherwise the next run could stop again without having moved.
    VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
    ASSERT_TRUE(SimWaitHalted());
  }
  VEXO_GetDebugInfo(VEXO_DEBUG_INFO_INST_COUNT, &c1);
  // The ring buffer must hold the whole run, since a read cut short by its capacity would give a
  // smaller n than the counter difference.
  std::vector<uint32_t> ring(1 << 20);
  int n = VEXO_STRACE_Read(ring.data(), (uint32_t)ring.size());
  VEXO_STRACE_Stop();
  // A minimum length keeps the equality below from passing with 0 on both sides.
  ASSERT_GT(n, 100);
  EXPECT_EQ((int)(c1 - c0), n);
  // A free run without trace counts too.
  VEXO_GoEx(VEXO_GO_MAX_EMUL_UNLIMITED, VEXO_GO_FLAG_OVERSTEP_BP);
  ASSERT_TRUE(SimWaitHalted());
  uint32_t c2 = 0;
  VEXO_GetDebugInfo(VEXO_DEBUG_INFO_INST_COUNT, &c2);
  // The breakpoint is still set, so this run ends there too, now with trace stopped. The unsigned
  // difference must still grow, which ties the counter to execution and not to recording.
  EXPECT_GT(c2 - c1, 10u);
}

}  // namespace
