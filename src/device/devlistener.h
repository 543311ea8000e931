// devlistener.h: CDeviceEventListener, the interface through which GUI-side
// objects learn what the device thread did. Every operation has an empty
// default body; OnDeviceJobProcessed turns a finished job into its Done or
// Failed operation and the follow-ups.
// Thread rule: GUI thread only (called by the device event channel).
#pragma once

#include "device/devjob.h"
#include "device/devtypes.h"
#include "foundation/types.h"

struct WP;

class CDeviceEventListener {
 public:
  CDeviceEventListener() = default;
  CDeviceEventListener(const CDeviceEventListener&) = delete;
  CDeviceEventListener& operator=(const CDeviceEventListener&) = delete;
  // Leaves the listener list after the target-data cache forgot its requests.
  virtual ~CDeviceEventListener();

  virtual void OnDeviceJobProcessed(DEVICE_JOB* pJob);

  virtual void OnDeviceConnectDone(CONNECT_MODES) {}
  virtual void OnDeviceConnectFailed(CONNECT_MODES) {}
  virtual void OnDeviceConnectCanceled(CONNECT_MODES) {}
  virtual void OnDeviceDisconnectDone() {}
  virtual void OnDeviceDisconnectFailed() {}
  virtual void OnDeviceResumeDone(RESUME_MODES) {}
  virtual void OnDeviceResumeFailed(RESUME_MODES) {}
  virtual void OnDeviceHaltDone(U64 /*NewPC*/, HALT_REASONS) {}
  virtual void OnDeviceHaltFailed() {}
  virtual void OnDeviceResetDone(U64 /*NewPC*/, RESET_MODES) {}
  virtual void AfterDeviceResetDone(U64 /*NewPC*/, RESET_MODES) {}
  virtual void OnDeviceResetFailed(U64, RESET_MODES) {}
  virtual void AfterDeviceResetFailed(U64, RESET_MODES) {}
  virtual void OnDeviceStepInstDone(U64 /*PC*/) {}
  virtual void OnDeviceStepInstFailed(U64) {}
  virtual void OnDeviceStepIntoDone(U64) {}
  virtual void OnDeviceStepIntoFailed(U64) {}
  virtual void OnDeviceStepOverDone(U64) {}
  virtual void OnDeviceStepOverFailed(U64) {}
  virtual void OnDeviceStepOutDone(U64) {}
  virtual void OnDeviceStepOutFailed(U64) {}
  virtual void OnDeviceStepped(U64 /*NewPC*/) {}
  virtual void OnDeviceBeginDownloadDone() {}
  virtual void OnDeviceBeginDownloadFailed() {}
  virtual void OnDeviceEndDownloadDone(const char* /*sFilePath*/, DOWNLOAD_MODES) {}
  virtual void OnDeviceEndDownloadFailed(const char*, DOWNLOAD_MODES, int /*error code*/) {}
  virtual void OnDeviceReadMemDone(U64 /*Addr*/, U32 /*NumBytes*/, const char* /*sZone*/, U8* /*paData*/, U8* /*paStatus*/) {}
  virtual void OnDeviceReadMemFailed(U64, U32, const char*) {}
  virtual void OnDeviceWriteMemDone(U64, U32, U8*) {}
  virtual void OnDeviceWriteMemFailed(U64, U32, U8*) {}
  virtual void OnDeviceWriteMemMultipleDone(U32, U64*, U32*) {}
  virtual void OnDeviceWriteMemMultipleFailed(U32, U64*, U32*) {}
  virtual void OnDeviceEraseChipDone() {}
  virtual void OnDeviceEraseChipFailed() {}
  virtual void OnDeviceReadSysRegDone(const char* /*name*/, U64 /*value*/) {}
  virtual void OnDeviceReadSysRegFailed(const char*) {}
  virtual void OnDeviceWriteRegsDone(U32, U32*, U64*) {}
  virtual void OnDeviceWriteRegsFailed(U32, U32*, U64*) {}
  virtual void OnDeviceWriteSysRegDone(const char*, U64) {}
  virtual void OnDeviceWriteSysRegFailed(const char*) {}
  virtual void OnDeviceReadRegsDone(U32, U32*, U64*, U8*) {}
  virtual void OnDeviceReadRegsFailed(U32, U32*) {}
  virtual void OnDeviceWriteVectorCatchDone(U32) {}
  virtual void OnDeviceWriteVectorCatchFailed(U32) {}
  virtual void OnDeviceStartInstTraceDone() {}
  virtual void OnDeviceStartInstTraceFailed() {}
  virtual void OnDeviceStopInstTraceDone() {}
  virtual void OnDeviceStopInstTraceFailed() {}
  virtual void OnDeviceFlushInstTraceBufferDone() {}
  virtual void OnDeviceFlushInstTraceBufferFailed() {}
  virtual void OnDeviceReadInstStatsDone(U32, U32*, U64, U64, U64, void*, void*) {}
  virtual void OnDeviceReadInstStatsFailed(U32, U32*) {}
  virtual void OnDeviceReadInstTraceDone(U32, U64, U64, U64, void*, void*, U64) {}
  virtual void OnDeviceReadInstTraceFailed(U32) {}
  virtual void OnDeviceStartSWOTraceDone(U32, U32, U32) {}
  virtual void OnDeviceStartSWOTraceFailed(U32, U32, U32) {}
  virtual void OnDeviceStopSWOTraceDone(U32) {}
  virtual void OnDeviceStopSWOTraceFailed(U32) {}
  virtual void OnDeviceReadSWOTraceDone(U32, U32, U32, U8*) {}
  virtual void OnDeviceReadSWOTraceFailed(U32, U32) {}
  virtual void OnDeviceGetCompatibleSWOSpeedsDone(U32, U32, U32*) {}
  virtual void OnDeviceGetCompatibleSWOSpeedsFailed(U32, U32, U32*) {}
  virtual void OnDeviceStartHSSDone(U32, U64*, int, int) {}
  virtual void OnDeviceStartHSSFailed(U32, U64*, int, int) {}
  virtual void OnDeviceStopHSSDone() {}
  virtual void OnDeviceStopHSSFailed() {}
  virtual void OnDeviceReadHSSDone(U32, U32, U8*) {}
  virtual void OnDeviceReadHSSFailed(U32) {}
  virtual void OnDeviceStartPowerTraceDone(U32, U32, U32, U32) {}
  virtual void OnDeviceStartPowerTraceFailed(U32, U32, U32, U32) {}
  virtual void OnDeviceStopPowerTraceDone() {}
  virtual void OnDeviceStopPowerTraceFailed() {}
  virtual void OnDeviceReadPowerTraceDone(U32, U32, U8*) {}
  virtual void OnDeviceReadPowerTraceFailed(U32) {}
  // This many power samples found no room in the probe's full buffer since
  // the last read; they follow the samples of the read reported next.
  virtual void OnDevicePowerSamplesLost(U64) {}
  virtual void OnDeviceFlushPowerTraceDone() {}
  virtual void OnDeviceFlushPowerTraceFailed() {}
  virtual void OnDeviceStartQVTDone() {}
  virtual void OnDeviceStartQVTFailed() {}
  virtual void OnDeviceStopQVTDone() {}
  virtual void OnDeviceStopQVTFailed() {}
  virtual void OnDeviceWriteQVTDone(U32, U32, U8*, U8*) {}
  virtual void OnDeviceWriteQVTFailed(U32, U32, U32, U8*) {}
  virtual void OnDeviceReadQVTDone(U32, U32, U32, U8*) {}
  virtual void OnDeviceReadQVTFailed(U32, U32) {}
  virtual void OnDeviceSetBPDone(U64) {}
  virtual void OnDeviceSetBPFailed(U64) {}
  virtual void OnDeviceSetBPsDone(U32, U64*) {}
  virtual void OnDeviceSetBPsFailed(U32, U64*) {}
  virtual void OnDeviceClearBPDone(U64) {}
  virtual void OnDeviceClearBPFailed(U64) {}
  virtual void OnDeviceClearBPsDone(U32, U64*) {}
  virtual void OnDeviceClearBPsFailed(U32, U64*) {}
  virtual void OnDeviceClearAllBPsDone() {}
  virtual void OnDeviceClearAllBPsFailed() {}
  virtual void OnDeviceResetBPsDone() {}
  virtual void OnDeviceResetBPsFailed() {}
  virtual void OnDeviceSetWPsDone(U32, WP*) {}
  virtual void OnDeviceSetWPsFailed(U32, WP*) {}
  virtual void OnDeviceClearWPsDone(U32, WP*) {}
  virtual void OnDeviceClearWPsFailed(U32, WP*) {}
  virtual void OnDeviceClearAllWPsDone() {}
  virtual void OnDeviceClearAllWPsFailed() {}
  virtual void OnDeviceResetTPsDone() {}
  virtual void OnDeviceResetTPsFailed() {}
  virtual void OnDeviceConfigureDone(const char*) {}
  virtual void OnDeviceConfigureFailed(const char*) {}
  virtual void OnDeviceSetConfigParamDone(DEV_CONFIG_PARAMS, const char*) {}
  virtual void OnDeviceSetConfigParamDone(DEV_CONFIG_PARAMS, I64) {}
  virtual void OnDeviceSetConfigParamFailed(DEV_CONFIG_PARAMS, const char*) {}
  virtual void OnDeviceSetConfigParamFailed(DEV_CONFIG_PARAMS, I64) {}
  virtual void OnDeviceExecVexoCmdDone(const char*) {}
  virtual void OnDeviceExecVexoCmdFailed(const char*, const char*) {}
  virtual void OnDeviceSetExecStateDone(U64, U8, U64, U8) {}
  virtual void OnDeviceSetExecStateFailed(U64, U8, U64, U8) {}
  virtual void OnDeviceResetExecStateDone() {}
  virtual void OnDeviceResetExecStateFailed() {}
  virtual void OnDeviceGetDeviceInfoDone(void*, U32) {}
  virtual void OnDeviceGetDeviceInfoFailed(void*) {}
  virtual void OnDeviceMeasureCoreSpeedDone(U64) {}
  virtual void OnDeviceMeasureCoreSpeedFailed() {}

  virtual void OnDeviceEvalBPCondition(U64 /*Addr*/) {}
  virtual void OnDeviceConfigParamChanged(int /*ParamID*/, int /*Value*/) {}
  virtual void OnDeviceHWCapabilityChanged(int, int) {}
  virtual void OnDeviceConnectionLost() {}
  virtual void OnDeviceAboutToDisconnect() {}
  virtual void OnDeviceAboutToStep() {}
  virtual void OnDeviceAboutToResume(RESUME_MODES) {}
  virtual void OnDeviceEndianessChanged(int, int) {}
  virtual void OnDeviceLogMsg(const char* /*sMsg*/, U32 /*MSG_FLAGS*/) {}
  virtual void OnDeviceSetStatusMsg(const char*) {}
  virtual void OnDeviceSetProgressMsg(const char*) {}
  virtual void OnDeviceStartProgress(int /*Min*/, int /*Max*/) {}
  virtual void OnDeviceEndProgress() {}
  virtual void OnDeviceSetProgressValue(int) {}
  virtual void OnDeviceSemihostingTrap(U64, U64) {}

  virtual void OnDeviceWPStateChanged() {}
  virtual void OnDeviceBPStateChanged() {}
  virtual void OnDeviceTPStateChanged() {}
  virtual void OnDeviceWriteAccess(bool /*IsRegAccess*/) {}
};
