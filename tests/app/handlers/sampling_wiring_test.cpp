// sampling_wiring_test.cpp: what the wiring gives the sampling stores: the
// snapshot saves and loads both rings, the save's progress counts their
// bytes, and the sample tables propose the windows' export names.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <cstring>
#include <vector>

#include "foundation/data/progress.h"
#include "foundation/text/numformat.h"
#include "handlers_env.h"
#include "project/session.h"
#include "ui/widgets/widgets_hooks.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/powermodel.h"

namespace {

std::vector<U8> SamplingRingBytes(const FIFO_BUFFER& b) {
  return b.block ? std::vector<U8>(b.block, b.block + b.capacity) : std::vector<U8>();
}

TEST(SamplingWiring, SnapshotsSaveAndLoadBothSampleRings) {
  handlers::Window();
  POWER_SetMaxSamples(64);
  PowerTimeBasePending = true;
  std::vector<U64> power;
  for (U32 i = 0; i < 100; ++i) power.push_back((U64)(1000 + i) << 32 | (10 * i));
  CPowerSamplingModel::AppendSamples(power.data(), 50);  // the ring wraps
  PowerTimeBasePending = false;
  CPowerSamplingModel::AppendSamples(power.data() + 50, 50);
  DSAMP_SetExpressions({});
  DSAMP_SetDataLimit(1);
  std::vector<U32> stamps = {5, 6, 7};
  DSAMP_StoreHSSData(reinterpret_cast<const U8*>(stamps.data()), 12);
  const std::vector<U8> p = SamplingRingBytes(PowerSampleRing), d = SamplingRingBytes(DSAMP_Store);
  const U64 pTotal = PowerSampleRing.total, dTotal = DSAMP_Store.total;

  U64 fill = 0, capacity = 0;
  ASSERT_NE(PROGRESS_Host.sampleBuffer, nullptr);
  PROGRESS_Host.sampleBuffer(0, &fill, &capacity);
  EXPECT_EQ(fill, 800u);
  EXPECT_EQ(capacity, 512u);

  const QString path = handlers::TempDir() + QStringLiteral("/sampling.vxsnap");
  const U32 flags = SESSION_SKIP_TARGET_MEM | SESSION_SKIP_TARGET_REGS | SESSION_SKIP_TRACE | SESSION_SKIP_TERMINAL |
                    SESSION_SKIP_CONSOLE;
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), flags), 0) << SESSION_GetLastError();
  POWER_Clear();
  DSAMP_Reset();
  ASSERT_EQ(SESSION_Load(path.toUtf8().constData()), 0) << SESSION_GetLastError();
  EXPECT_EQ(PowerSampleRing.total, pTotal);
  EXPECT_EQ(DSAMP_Store.total, dTotal);
  EXPECT_EQ(SamplingRingBytes(PowerSampleRing), p);
  EXPECT_EQ(SamplingRingBytes(DSAMP_Store), d);
  EXPECT_EQ(CPowerSamplingModel::GetValue(0, 63), 1.099);
  EXPECT_EQ(DSAMP_GetSampleCount(), 3u);
  // Rings never sized save as unused buffers that load again.
  POWER_SetMaxSamples(0);
  DSAMP_SetDataLimit(0);
  ASSERT_EQ(SESSION_Save(path.toUtf8().constData(), flags), 0) << SESSION_GetLastError();
  ASSERT_EQ(SESSION_Load(path.toUtf8().constData()), 0) << SESSION_GetLastError();
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 0u);
}

TEST(SamplingWiring, SampleTablesProposeTheWindowsExportNames) {
  handlers::Window();
  const QString day = STR_FormatDateYYMMDD(QDate::currentDate());
  EXPECT_EQ(WIDGETS_SampleExportName(true), QStringLiteral("Zelta_PowerSampling_") + day + QStringLiteral(".csv"));
  EXPECT_EQ(WIDGETS_SampleExportName(false), QStringLiteral("Zelta_DataSampling_") + day + QStringLiteral(".csv"));
}

}  // namespace
