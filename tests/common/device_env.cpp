// device_env.cpp: linked into every test program that can start the device.
// The device's thread is started on first use and would otherwise still run
// while the process tears its libraries down at exit; the run's end stops it
// first. The device object itself stays, as statics destroyed later may
// still name it.
#include <gtest/gtest.h>

#include "device/device.h"

namespace {

class CDeviceStopEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    CDevice* device = CDevice::Instance();
    if (!device || !device->isRunning()) return;
    device->RequestStop();
    device->wait();
  }
};

const ::testing::Environment* const _deviceStop = ::testing::AddGlobalTestEnvironment(new CDeviceStopEnvironment);

}  // namespace
