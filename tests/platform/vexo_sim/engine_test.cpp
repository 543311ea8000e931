// The CPU emulator is loaded by the first target, not with the library:
// before a connect it is not in the process, the first session runs a
// program on it, and a missing emulator fails the connect with a text that
// names the file (and a later connect still works). Each case runs in a
// process of its own, where nothing has made a target yet.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim_target.h"

namespace {

const char kEngineSoname[] = "libunicorn.so.2";

bool EngineLoaded() {
  void* h = dlopen(kEngineSoname, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

std::vector<std::string> gErrors;
void OnError(const char* text) { gErrors.push_back(text); }

class VexoEngine : public SimTargetTest {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Ends the child with its verdict; the parent matches stderr.
  [[noreturn]] static void Finish(const std::string& fault, const char* okText) {
    if (fault.empty()) {
      fprintf(stderr, "%s\n", okText);
      fflush(stderr);
      std::_Exit(0);
    }
    fprintf(stderr, "FAULT: %s\n", fault.c_str());
    fflush(stderr);
    std::_Exit(1);
  }
};

TEST_F(VexoEngine, FirstSessionLoadsTheEmulatorAndRuns) {
  if (!FirmwareExists("simio_cm3")) GTEST_SKIP() << "fixture missing";
  EXPECT_EXIT(
      {
        std::string fault;
        if (EngineLoaded()) fault = "the emulator was loaded with the library";
        // Device list, commands and probe information need no emulator.
        char err[256] = "";
        if (fault.empty() && (VEXO_DEVICE_GetInfo(-1, nullptr) < 4 ||
                              VEXO_ExecCommand("device = VexoSim-CM3", err, sizeof(err)) != 0 || err[0] ||
                              EngineLoaded()))
          fault = "looking at devices loaded the emulator or failed";
        if (fault.empty() && !Load("simio_cm3", "VexoSim-CM3")) fault = "the first session could not load the fixture";
        if (fault.empty() && !EngineLoaded()) fault = "a connected target without the emulator in the process";
        if (fault.empty() && !RunTo("main")) fault = "the program did not run to main";
        Finish(fault, "first session ran to main");
      },
      ::testing::ExitedWithCode(0), "first session ran to main");
}

TEST_F(VexoEngine, MissingEmulatorFailsTheConnectWithItsName) {
  if (!FirmwareExists("simio_cm3")) GTEST_SKIP() << "fixture missing";
  // A file that is not there, and a library that is no emulator: each fails
  // the connect with a text naming the file, and leaves nothing loaded.
  struct Case {
    const char* File;
    const char* Expected;
  };
  static const Case kCases[] = {
      {"/nonexistent/libunicorn.so.2", "could not be loaded"},
      {"libm.so.6", "lacks uc_open"},
  };
  EXPECT_EXIT(
      {
        std::string fault;
        VEXO_SetErrorOutHandler(&OnError);
        for (const Case& c : kCases) {
          gErrors.clear();
          setenv("VEXO_SIM_ENGINE", c.File, 1);
          if (SimConnect("VexoSim-CM3") || VEXO_IsConnected()) {
            fault = std::string("connected without the emulator from ") + c.File;
            break;
          }
          bool named = false;
          for (const std::string& e : gErrors) {
            fprintf(stderr, "error: %s\n", e.c_str());
            if (e.find("CPU emulator library") != std::string::npos && e.find(c.File) != std::string::npos &&
                e.find(c.Expected) != std::string::npos)
              named = true;
          }
          if (!named) fault = std::string("no error text names ") + c.File + " and says " + c.Expected;
          VEXO_Close();
          if (fault.empty() && EngineLoaded()) fault = "the emulator is loaded after all";
          if (!fault.empty()) break;
        }
        // Once the emulator can be found, the same probe connects and runs.
        unsetenv("VEXO_SIM_ENGINE");
        if (fault.empty() && !Load("simio_cm3", "VexoSim-CM3")) fault = "no connect once the emulator is there";
        if (fault.empty() && !RunTo("main")) fault = "the program did not run to main";
        Finish(fault, "missing emulator named, later connect ran to main");
      },
      ::testing::ExitedWithCode(0), "missing emulator named, later connect ran to main");
}

}  // namespace
