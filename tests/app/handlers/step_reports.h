// step_reports.h: what the device reports for line steps posted as the
// source window posts them for F10, each report taken in an event loop that
// it ends, as the idle GUI takes it.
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

  // Posts one line step over and waits for its report: false when the
  // device refused the job or nothing was reported by the deadline.
  bool StepOver(int timeoutMs = 20000) {
    const size_t before = steps.size();
    DEVEVT_NotifyAboutToStep();
    DEVICE_JOB job{};
    job.JobType = JT_STEP_OVER;
    if (GetDevice()->ScheduleJob(&job, CDevice::GetDefaultJobPrio(JT_STEP_OVER)) < 0) return false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop_, &QEventLoop::quit);
    deadline.start(timeoutMs);
    if (steps.size() == before) loop_.exec();
    return steps.size() > before;
  }

  std::vector<U64> steps;  // the PC of each step-over report
  int stepped = 0, halts = 0, traps = 0;

  void OnDeviceStepOverDone(U64 pc) override {
    steps.push_back(pc);
    loop_.quit();
  }
  void OnDeviceStepped(U64) override { stepped++; }
  void OnDeviceHaltDone(U64, HALT_REASONS) override { halts++; }
  void OnDeviceSemihostingTrap(U64, U64) override { traps++; }

 private:
  QEventLoop loop_;
};

}  // namespace handlers
