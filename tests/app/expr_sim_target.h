// expr_sim_target.h: a firmware fixture running on the simulated target as
// the wiring joins the pieces: the core support plug-in, the program
// information, the device over the simulated probe library, the event
// channel and the target-data cache. Brings the program to a halt at an
// address, then builds frame 0 of the call stack as the call stack window
// does after a halt and sets the local scope as the watch window does
// before it evaluates.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/device_jobs.h"
#include "app/wiring.h"
#include "common/log_capture.h"
#include "core/callstack.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/probelib.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "expr/typedesc.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

namespace exprsim {

inline std::string Fixture(const std::string& name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"; }

struct Segment {
  U64 addr;
  std::vector<U8> data;
};

// The loadable segments of a 32-bit little-endian ELF at their load addresses.
inline std::vector<Segment> LoadSegments(const std::string& path) {
  std::vector<Segment> out;
  std::ifstream in(path, std::ios::binary);
  const std::vector<U8> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t o) {
    U32 v = 0;
    if (o + 4 <= f.size()) memcpy(&v, f.data() + o, 4);
    return v;
  };
  auto u16 = [&](size_t o) {
    U16 v = 0;
    if (o + 2 <= f.size()) memcpy(&v, f.data() + o, 2);
    return v;
  };
  if (f.size() < 52 || memcmp(f.data(), "\x7f" "ELF", 4) != 0 || f[4] != 1) return out;
  const U32 phoff = u32(28), phent = u16(42), phnum = u16(44);
  for (U32 i = 0; i < phnum; i++) {
    const size_t ph = phoff + (size_t)i * phent;
    if (u32(ph) != 1) continue;
    const U32 off = u32(ph + 4), paddr = u32(ph + 12), filesz = u32(ph + 16);
    if (!filesz || (size_t)off + filesz > f.size()) continue;
    out.push_back(Segment{paddr, std::vector<U8>(f.begin() + off, f.begin() + off + filesz)});
  }
  return out;
}

// The first address of a source line inside a function, found through the
// program's line table; ~0 when the line has no code there.
inline U64 LineAddrInFunction(const char* function, int line) {
  const ELF_SYM_HANDLES f = ELF_FindSymbolsByName(function, true, false, false, false, false);
  if (f.isEmpty()) return ~0ull;
  const CAddrRange r = ELF_GetSymAddrRange(f.first());
  for (U64 a = r.start; a < r.start + r.size; a += 2)
    if ((int)ELF_GetSrcLocAtAddr(a).line == line) return a;
  return ~0ull;
}

// The number of the first line of a source file that contains a text.
inline int LineOf(const std::string& source, const std::string& text) {
  std::ifstream in(source);
  std::string l;
  for (int n = 1; std::getline(in, l); n++)
    if (l.find(text) != std::string::npos) return n;
  return 0;
}

struct HaltListener : CDeviceEventListener {
  HaltListener() { DEVEVT_AddListener(this); }
  ~HaltListener() override { DEVEVT_RemoveListener(this); }
  int connected = 0, resets = 0, halts = 0;
  U64 haltPc = 0;
  std::string log;
  void OnDeviceLogMsg(const char* text, U32) override { log += std::string(text ? text : "") + "\n"; }
  void OnDeviceConnectDone(CONNECT_MODES) override { connected++; }
  void OnDeviceResetDone(U64, RESET_MODES) override { resets++; }
  void OnDeviceHaltDone(U64 pc, HALT_REASONS) override {
    halts++;
    haltPc = pc;
  }
};

// One program on one simulated device, through the application's wiring.
class SimTarget {
 public:
  SimTarget() {
    TEST_EnsureCoreApp("app_tests");
    APP_GuiThreadId = QThread::currentThreadId();
    APP_InstallServices();
    DEVEVT_ResetRing();
    for (const auto& v : kVars) m_old.push_back(APPVAR_Get(v.first));
    for (const auto& v : kVars) APPVAR_Set(v.first, v.second);
  }
  ~SimTarget() {
    if (m_dev) m_dev->Disconnect();
    Drain();
    m_dev.reset();
    CCallStack::Instance()->ClearFrames();
    CDeviceDataManager::Instance()->ResetAll();
    DEVEVT_ResetRing();
    PROBELIB_ResetForTest(nullptr);
    ELF_Close();
    APP_DeinitCorePlugin();
    for (size_t i = 0; i < kVars.size(); i++) APPVAR_Set(kVars[i].first, m_old[i]);
  }

  // Plug-in, program, probe library, connection and download; empty when all
  // went well, else what failed.
  std::string Start(U32 core, const std::string& fixture, const char* device) {
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
    CORE_PLUGIN_CONFIG cfg;
    memset(&cfg, 0, sizeof cfg);
    if (COREHOST_SelectPlugin(core, &cfg) != 0 || APP_InitCorePlugin(&cfg) != 0) return "core plug-in";
    TYPEDESC_ClearCache();
    const std::string path = Fixture(fixture);
    if (!QFileInfo::exists(QString::fromStdString(path))) return "fixture missing: " + path;
    if (ELF_Open(QString::fromStdString(path)) != 0) return "program " + path;
    PROBELIB_ResetForTest(ZELTA_BIN_DIR);
    if (PROBELIB_LoadOptional() != 1) return "simulated probe library";
    m_dev = std::make_unique<CDevice>(false);
    if (m_dev->SetConfigParam(DCP_DEVICE_NAME, device) != 0) return std::string("device ") + device;
    Post(JT_CONNECT, CM_DOWNLOAD_RESET);
    if (!RunUntil([&] { return halts.connected == 1; })) return "connect\n" + halts.log;
    Post(JT_BEGIN_DOWNLOAD);
    for (const Segment& s : LoadSegments(path)) {
      DEVICE_JOB job{};
      job.JobType = JT_WRITE_MEM;
      job.Param0 = s.addr;
      job.Param1 = s.data.size();
      job.Param2 = 0x4000;
      job.Param4 = MA_CODE | MA_ALLOW_TARGET;
      if (m_dev->AllocJobParam(&job, 0, (U32)s.data.size()) < 0) return "download buffer";
      memcpy(job.DynParam0, s.data.data(), s.data.size());
      m_dev->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_WRITE_MEM));
    }
    Post(JT_END_DOWNLOAD, 0, 1);
    m_dev->ProcessJobs();
    Drain();
    if (m_dev->GetDownloadErrorCode() != 0) return "download\n" + halts.log;
    Post(JT_RESET, RM_RESET_HALT);
    if (!RunUntil([&] { return halts.resets == 1; })) return "reset\n" + halts.log;
    return std::string();
  }

  // Runs to the n-th arrival at an address (a breakpoint, then removed) and
  // builds frame 0 of the call stack; true when halted there.
  bool RunTo(U64 addr, int hits = 1) {
    Post(JT_SET_BP, addr, BP_STATE_ON);
    for (int i = 0; i < hits; i++) {
      const int before = halts.halts;
      Post(JT_CONTINUE, 0);
      if (!RunUntil([&] { return halts.halts > before && m_dev->IsHaltHandled(); })) return false;
      if (halts.haltPc != addr) return false;
    }
    Post(JT_CLEAR_BP, addr);
    m_dev->ProcessJobs();
    Drain();
    CCallStack::Instance()->RestartUnwinding();
    // The watch window's full update: the selected frame's function is the
    // local scope of the names it evaluates.
    ELF_SetLocalScopeAddr(CCallStack::Instance()->GetSelectedFrame().PC);
    return true;
  }

  // Runs the device's jobs and delivers its events until the predicate holds
  // or 30 s pass (a loaded machine).
  template <typename F>
  bool RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
      m_dev->ProcessJobs();
      Drain();
      if (done()) return true;
      QThread::msleep(2);
    }
    return false;
  }

  int Post(int type, U64 p0 = 0, U64 p1 = 0) { return testcommon::PostJob(*m_dev, type, p0, p1); }

  static void Drain() {
    for (;;) {
      DEVEVT_EVENT e;
      DEVEVT_PopEvent(&e);
      if (!e.code) return;
      DEVEVT_DispatchEvent(&e);
    }
  }

  CDevice* Device() { return m_dev.get(); }
  HaltListener halts;

 private:
  // No start-up stop: the program runs where the test sends it.
  const std::vector<std::pair<int, I64>> kVars = {
      {VAR_INITIAL_PROGRAM_OP_COMPLETE, 1}, {VAR_STARTUP_COMPLETION_PC, -1}, {VAR_BREAK_AT_THIS_PC, -1}};
  std::vector<I64> m_old;
  std::unique_ptr<CDevice> m_dev;
};

// The value of an expression evaluated on the halted target, as the 64 bits
// of its integer value; false with the error text when it does not evaluate.
inline bool EvalBits(const QString& text, U64* bits, std::string* error) {
  CExpression e(text);
  const int rc = e.Evaluate(CSrcLoc());
  if (rc < 0) {
    *error = "code " + std::to_string(rc) + " " + e.errorText.toStdString();
    return false;
  }
  bool ok = false;
  CSymbol& r = e.GetResult();
  *bits = r.type.isSigned ? (U64)r.GetValueI64(ok) : r.GetValueU64(ok);
  if (!ok) *error = "no value";
  return ok;
}

}  // namespace exprsim
