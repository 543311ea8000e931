/* sim_lib.h - state of the simulated probe library shared by its entry
 * points and its command interpreter. */
#ifndef SIM_LIB_H
#define SIM_LIB_H

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim_capture.h"
#include "sim_machine.h"

struct SIM_LIB {
  std::recursive_mutex Mu;             // guards the fields below (not the machine)
  bool Open = false;
  bool Connected = false;
  bool UsbSelected = true;
  int DeviceIndex = -1;                // chosen with "device=" (-1 none)
  std::unique_ptr<SimMachine> Machine; // kept across Close: the target keeps running
  SimCapture Capture;
  VEXO_LOG_FUNC* LogFn = nullptr;
  VEXO_LOG_FUNC* WarnFn = nullptr;
  VEXO_LOG_FUNC* ErrorFn = nullptr;
  FILE* LogFile = nullptr;
  std::string LogPath;
  uint32_t SpeedKHz = 4000;            // 0 automatic, 0xFFFF adaptive
  int TargetIF = VEXO_TIF_SWD;
  bool SoftBPs = true;
  bool Bma = true;                     // background memory access
  bool ForceAttach = false;            // connect without halting
  bool SupplyPower = true;
  int TraceSource = 0;
  int TracePortWidth = 4;
  bool TraceTimestamps = false;
  std::map<uint64_t, std::string> LoaderSel;  // bank address -> loader; absent: the default
  std::string OpenError;               // text returned by VEXO_Open
};

SIM_LIB& SIMLIB_Get();
void SIMLIB_Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Runs one command text; returns 0, or -1 with the answer text in err.
int CMD_Exec(const char* cmd, std::string& err);
// Drops the loader selections that the device has no bank or loader for.
void CMD_CheckLoaderSelections(const SIM_DEVICE* d);
// Name of the loader that programs the bank at bankAddr of the chosen device.
std::string CMD_LoaderOfBank(uint64_t bankAddr);

#endif
