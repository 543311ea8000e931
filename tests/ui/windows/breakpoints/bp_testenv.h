// bp_testenv.h: what the breakpoint tests share: a device that is not
// started (jobs stay queued until a test runs them, the lists fill without a
// probe), reading the queued jobs, and the demo program.
#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <cstring>

#include "device/device.h"
#include "proginfo/proginfo.h"
#include "state/bpops.h"

namespace bptest {

// A queued job with a copy of its buffer.
struct QueuedJob {
  DEVICE_JOB Job;
  QByteArray Buffer;
  QList<U64> Addrs() const {
    QList<U64> out;
    for (int i = 0; i + 8 <= Buffer.size() && out.size() < (int)Job.Param0; i += 8) {
      U64 a;
      memcpy(&a, Buffer.constData() + i, 8);
      out.append(a);
    }
    return out;
  }
};

// The jobs queued and not run, ring by ring in queue order.
inline QList<QueuedJob> Queued(const CDevice& device) {
  QList<QueuedJob> out;
  for (int ring = 0; ring < DEVICE_RINGS; ring++)
    for (int i = 0; i < DEVICE_RING_SIZE; i++) {
      const DEVICE_JOB* s = device.GetSlot(ring, i);
      if (s->JobType == 0 || !(JOB_LoadFlags(s) & JF_PENDING)) continue;
      QueuedJob q{*s, QByteArray()};
      if (s->DynParam0 && s->DynParamSize0) q.Buffer = QByteArray((const char*)s->DynParam0, (int)s->DynParamSize0);
      out.append(q);
    }
  return out;
}

// Runs every queued job and lowers the pending count as the completion
// events would.
inline void RunJobs(CDevice& device) {
  const QList<QueuedJob> jobs = Queued(device);
  while (device.ProcessJobs() > 0) {
  }
  for (const QueuedJob& q : jobs) BP_OnJobFinished(&q.Job);
}

inline QString DemoElf() { return QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf"); }

}  // namespace bptest
