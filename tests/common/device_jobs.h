// device_jobs.h: posting a device job of one type with its two parameters
// at the type's default priority, as the tests drive the device.
#pragma once

#include "device/device.h"

namespace testcommon {

inline int PostJob(CDevice& device, int type, U64 p0 = 0, U64 p1 = 0) {
  DEVICE_JOB job{};
  job.JobType = type;
  job.Param0 = p0;
  job.Param1 = p1;
  return device.ScheduleJob(&job, CDevice::GetDefaultJobPrio(type));
}

}  // namespace testcommon
