/* sim_capture.h - the data the probe gathers while the target runs: QVT
 * channels (background reads and writes of the control block in target
 * RAM), high-speed sampling of memory blocks and synthetic power samples.
 * One sampler thread serves HSS and power; QVT is served on the caller's
 * thread. */
#ifndef SIM_CAPTURE_H
#define SIM_CAPTURE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sim_machine.h"

struct SIM_RANGE {
  uint64_t Addr, Size;
};

class SimCapture {
 public:
  ~SimCapture();
  void Attach(SimMachine* m);  // nullptr detaches and stops everything

  // QVT
  void QvtSetAddr(uint64_t addr) { _qvtAddr = addr; }
  void QvtSetRanges(const std::vector<SIM_RANGE>& r) { _qvtRanges = r; }
  int QvtStart();
  int QvtStop();
  int QvtRead(uint32_t ch, char* buf, uint32_t n);
  int QvtWrite(uint32_t ch, const char* buf, uint32_t n);
  uint64_t QvtFoundAt() const { return _qvtFound; }

  // HSS
  int HssStart(const VEXO_HSS_MEM_BLOCK_DESC* blocks, int n, int periodUs);
  int HssStop();
  int HssRead(void* buf, uint32_t n);

  // Power
  int PowerControl(uint32_t cmd, void* in, void* out);
  int PowerRead(uint64_t* samples, uint32_t n);
  void SetSupplyPower(bool on) { _supplyOn = on; }
  // Samples the power buffer holds before it drops new ones.
  void SetPowerCapacity(uint64_t samples);

 private:
  struct QVT_RING {
    uint64_t ChAddr;              // the channel record
    uint32_t Buf, Size, Wr, Rd;   // its buffer and positions
  };
  bool _QvtLocate();  // with the machine locked
  bool _QvtRing(bool down, uint32_t ch, QVT_RING& r);
  void _SamplerMain();
  void _EnsureSampler();

  SimMachine* _m = nullptr;
  std::mutex _mu;  // guards the buffers and settings below

  uint64_t _qvtAddr = ~0ull;
  std::vector<SIM_RANGE> _qvtRanges;
  bool _qvtOn = false;
  uint64_t _qvtFound = ~0ull;

  bool _hssOn = false;
  std::vector<VEXO_HSS_MEM_BLOCK_DESC> _hssBlocks;
  uint32_t _hssPeriodUs = 1000;
  uint32_t _hssSampleSize = 0;
  std::deque<uint8_t> _hssData;
  std::chrono::steady_clock::time_point _hssStart, _hssNext;

  VEXO_POWERTRACE_SETUP _pwSetup{};
  bool _pwOn = false;
  std::deque<uint64_t> _pwData;
  uint64_t _pwIndex = 0;
  uint64_t _pwCapacity = VEXO_SIM_POWER_BUFFER_SAMPLES;
  uint64_t _pwLost = 0;  // dropped for want of room since the last query
  double _pwTimeUs = 0;  // stamp of the next power sample, microseconds
  double _pwDue = 0;  // samples owed since the last tick
  std::chrono::steady_clock::time_point _pwLast;
  std::atomic<bool> _supplyOn{true};

  std::thread _sampler;
  std::condition_variable _cv;
  bool _quit = false;
};

#endif
