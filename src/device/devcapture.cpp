// devcapture.cpp: instruction trace, SWO, power, HSS and QVT capture.
// Thread rule: device thread only.
#include <QMutexLocker>

#include "device/device.h"
#include "device/probeapi.h"

int CDevice::StartSimpleInstTrace() { return -1; }
int CDevice::StopSimpleInstTrace() { return 0; }
int CDevice::StopSWOTrace(U32) { return 0; }
int CDevice::StartQVT() { return -1; }
int CDevice::StopQVT() { return 0; }
int CDevice::StopHSS() { return 0; }
int CDevice::TurnOnTargetPower() { return 0; }

int CDevice::_DispatchCaptureJob(DEVICE_JOB*) { return -1; }
