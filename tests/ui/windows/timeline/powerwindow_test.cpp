// powerwindow_test.cpp: the power sampling window without a target: its
// status line, the maximum sample count, the user-file flag, the frequency
// menu, and reads handed to it (cut to their buffer, repaints paced by the
// clock). The recording cycle itself runs against the probe libraries in
// the app tests.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <vector>

#include "foundation/app/appvars.h"
#include "foundation/text/units.h"
#include "ui/widgets/tablewidget.h"
#include "ui/windows/timeline/powermodel.h"
#include "ui/windows/timeline/powerwindow.h"

namespace {

I64 _powerWinNow = 0;
I64 _PowerWinClock() { return _powerWinNow; }

class PowerWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = CPowerSamplingWindow::Instance();
    PowerAvgLen = 0;
    PowerUniformSpacing = false;
    PowerTimeOffset = 0;
    PowerValueScale = 1000000;
    PowerTimeBasePending = true;
    window->SetPreference(PREF_MAX_POWER_SAMPLES, 100000);
    CPowerSamplingWindow::ClockHook = _PowerWinClock;
  }
  void TearDown() override {
    window->GetReadTimer()->blockSignals(true);
    window->SetPreference(PREF_MAX_POWER_SAMPLES, 0);
  }
  // A read as the device hands it over: stamps step us apart, uA values.
  void Read(U32 maximum, U32 count, U32 first, U32 step, U32 microamps) {
    std::vector<U64> r(count);
    for (U32 i = 0; i < count; ++i) r[i] = (U64)microamps << 32 | (first + i * step);
    window->GetReadTimer()->blockSignals(false);
    window->OnDeviceReadPowerTraceDone(maximum, count, reinterpret_cast<U8*>(r.data()));
  }
  CPowerSamplingWindow* window = nullptr;
};

TEST_F(PowerWindow, StatusLineCountsTheSamplesAndTheirSpan) {
  const QString sep(STR_DecBlockSeparator);
  EXPECT_EQ(window->GetStatusText().toStdString(), "Power Sampling: 0 samples (0 ns)");
  // 12,345 samples over 1.5 s (the last stamp 1,500,000 us after the first).
  std::vector<U64> r(12345);
  for (U32 i = 0; i < r.size(); ++i) r[i] = (U64)1000 << 32 | (U32)((U64)i * 1500000 / 12344);
  CPowerSamplingModel::AppendSamples(r.data(), (U32)r.size());
  EXPECT_EQ(window->GetStatusText().toStdString(), ("Power Sampling: 12" + sep + "345 samples (1.5 s)").toStdString());
}

// A new maximum resizes the ring and discards what it held; any other
// preference leaves the samples alone.
TEST_F(PowerWindow, ANewMaximumDiscardsTheSamples) {
  Read(10000, 300, 0, 100, 5000);
  ASSERT_EQ(CPowerSamplingModel::SampleCount(), 300u);
  window->SetPreference(PREF_MAX_POWER_SAMPLES - 1, 7);
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 300u);
  window->SetPreference(PREF_MAX_POWER_SAMPLES, 200);
  EXPECT_EQ(POWER_GetCapacity(), 200u);
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 0u);
  Read(10000, 300, 0, 100, 5000);
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 200u);
  // No maximum: no ring, reads append nothing.
  window->SetPreference(PREF_MAX_POWER_SAMPLES, 0);
  Read(10000, 50, 0, 100, 5000);
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 0u);
  EXPECT_EQ(window->tableWidgetSamples->GetRowCount(), 0);
}

// Reads are taken only while reading is on; a count beyond the job's
// maximum is cut to it; repaints and status updates come at most every 50 ms.
TEST_F(PowerWindow, ReadsAreCutToTheirBufferAndRepaintsPaced) {
  std::vector<U64> r(10, (U64)3000 << 32);
  window->GetReadTimer()->blockSignals(true);
  window->OnDeviceReadPowerTraceDone(10, 10, reinterpret_cast<U8*>(r.data()));
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 0u) << "reading is off";

  QSignalSpy status(window, SIGNAL(StatusTextChanged()));
  _powerWinNow = 1000000;
  Read(10000, 10000, 0, 10, 3000);
  EXPECT_EQ(status.count(), 1);
  std::vector<U64> big(20000, (U64)3000 << 32);
  for (U32 i = 0; i < big.size(); ++i) big[i] |= 100000 + i * 10;
  window->GetReadTimer()->blockSignals(false);
  // The probe claims 20,000 samples for a read of at most 10,000.
  window->OnDeviceReadPowerTraceDone(10000, 20000, reinterpret_cast<U8*>(big.data()));
  EXPECT_EQ(CPowerSamplingModel::SampleCount(), 20000u);
  EXPECT_EQ(status.count(), 1) << "within 50 ms of the last";
  _powerWinNow += 51;
  Read(10000, 1, 300000, 10, 3000);
  EXPECT_EQ(status.count(), 2);
  EXPECT_FALSE(PowerTimeBasePending);
  EXPECT_EQ(PowerEmptyReads, 0u);
}

TEST_F(PowerWindow, UniformSpacingFlagInTheUserFile) {
  struct Case {
    const char* value;
    bool expected;
  } cases[] = {{"1", true}, {"0", false}, {"true", true}, {"garbage", false}};
  EXPECT_TRUE(window->GetUserSettings().contains(POWERWIN_USER_UNIFORM_SPACING));
  EXPECT_EQ(window->GetUserSettingName(POWERWIN_USER_UNIFORM_SPACING), "PowerUniformSpacing");
  for (const Case& c : cases) {
    EXPECT_TRUE(window->SetUserSetting("PowerUniformSpacing", c.value)) << c.value;
    EXPECT_EQ(PowerUniformSpacing, c.expected) << c.value;
    EXPECT_EQ(window->GetUserSettingValueStr(POWERWIN_USER_UNIFORM_SPACING), c.expected ? "1" : "0") << c.value;
  }
  PowerUniformSpacing = false;
}

TEST_F(PowerWindow, FrequencyMenuMirrorsTheToolbarAndLegendTexts) {
  ASSERT_NE(PowerFreqComboBox, nullptr);
  ASSERT_EQ(PowerFreqComboBox->count(), 13);
  EXPECT_EQ(PowerFreqComboBox->itemText(0), "Off");
  EXPECT_EQ(PowerFreqComboBox->itemText(12), "200 kHz");
  QMenu* menu = window->CreateSamplingFreqMenu();
  EXPECT_EQ(menu->title(), "Sampling Fre&quency");
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 13);
  for (int i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i]->text(), PowerFreqComboBox->itemText(i));
    EXPECT_EQ(actions[i]->isChecked(), i == PowerFreqComboBox->currentIndex()) << i;
  }
  delete menu;
  EXPECT_EQ(CPowerSamplingWindow::GetChannelLabel(0), "Ch 0 [mA]");
  PowerSamplingModel->SetAvgFilterLen(10);
  EXPECT_EQ(CPowerSamplingWindow::GetChannelLabel(1), "Ch 0 Avg [mA]");
  PowerSamplingModel->SetAvgFilterLen(0);
  EXPECT_EQ(window->tableWidgetSamples->objectName(), "Power Sampling");
  EXPECT_EQ(window->tableWidgetSamples->progressText, "Exporting power sampling data....");
}

}  // namespace
