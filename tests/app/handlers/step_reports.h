// step_reports.h: what the device reports for steps posted as the source
// and disassembly windows post them (F10, F11, an instruction step), each
// report taken in an event loop that it ends, as the idle GUI takes it.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <vector>

#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"

namespace handlers {

class StepReports : public CDeviceEventListener {
 public:
  StepReports() { DEVEVT_AddListener(this); }
  ~StepReports() override { DEVEVT_RemoveListener(this); }
  StepReports(const StepReports&) = delete;
  StepReports& operator=(const StepReports&) = delete;

  // Posts a step job (JT_STEP_INST, JT_STEP_INTO, JT_STEP_OVER) and waits
  // for its report or a halt: true when the step was reported once.
  bool Step(int kind, int timeoutMs = 20000) {
    const size_t before = steps.size();
    const int haltsBefore = halts;
    DEVEVT_NotifyAboutToStep();
    DEVICE_JOB job{};
    job.JobType = kind;
    if (GetDevice()->ScheduleJob(&job, CDevice::GetDefaultJobPrio(kind)) < 0) return false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop_, &QEventLoop::quit);
    deadline.start(timeoutMs);
    while (steps.size() == before && halts == haltsBefore && deadline.isActive()) loop_.exec();
    return steps.size() == before + 1;
  }
  bool StepOver(int timeoutMs = 20000) { return Step(JT_STEP_OVER, timeoutMs); }

  std::vector<U64> steps;  // the PC of each step's report
  int stepped = 0, halts = 0, traps = 0;

  void OnDeviceStepInstDone(U64 pc) override { Done(pc); }
  void OnDeviceStepIntoDone(U64 pc) override { Done(pc); }
  void OnDeviceStepOverDone(U64 pc) override { Done(pc); }
  void OnDeviceStepped(U64) override { stepped++; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override {
    halts++;
    loop_.quit();
  }
  void OnDeviceSemihostingTrap(U64, U64) override { traps++; }

 private:
  void Done(U64 pc) {
    steps.push_back(pc);
    loop_.quit();
  }
  QEventLoop loop_;
};

}  // namespace handlers
