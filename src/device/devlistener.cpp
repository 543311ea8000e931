// devlistener.cpp: the base of every device event listener: leaving the
// listener list, and turning a finished job into its listener operations.
#include "device/devlistener.h"

#include "device/devevt.h"
#include "device/device.h"

namespace {

U32 _U32(U64 v) { return (U32)v; }
const char* _Text(const U8* p) { return reinterpret_cast<const char*>(p); }

}  // namespace

CDeviceEventListener::~CDeviceEventListener() {
  DEVEVT_RemoveListenerAndRequests(this);
}

void CDeviceEventListener::OnDeviceJobProcessed(DEVICE_JOB* j) {
  if (!j) return;
  const int type = j->JobType;
  const bool ok = j->State == JOB_STATE_DONE;
  const bool initialOpDone = DEVICE_GetSysVar(DSV_INITIAL_PROGRAM_OP_COMPLETE) != 0;
  switch (type) {
    case JT_WRITE_VECTOR_CATCH:
    case JT_WRITE_REGS:
    case JT_WRITE_SYS_REG:
    case JT_WRITE_MEM:
    case JT_WRITE_MEM_MULTIPLE:
    case JT_WRITE_BYTE:
    case JT_ERASE_CHIP:
      if (initialOpDone) OnDeviceWriteAccess(type == JT_WRITE_REGS || type == JT_WRITE_SYS_REG);
      break;
    default: break;
  }
  const U64 res = (U64)j->Result;
  U8* d0 = j->DynParam0;
  U8* d1 = j->DynParam1;
  U8* d2 = j->DynParam2;
  switch (type) {
    case JT_CONNECT: ok ? OnDeviceConnectDone((CONNECT_MODES)(I32)j->Param0) : OnDeviceConnectFailed((CONNECT_MODES)(I32)j->Param0); break;
    case JT_DISCONNECT: ok ? OnDeviceDisconnectDone() : OnDeviceDisconnectFailed(); break;
    case JT_CONTINUE: ok ? OnDeviceResumeDone((RESUME_MODES)j->Param0) : OnDeviceResumeFailed((RESUME_MODES)j->Param0); break;
    case JT_HALT: ok ? OnDeviceHaltDone(res, (HALT_REASONS)(I32)j->Result1) : OnDeviceHaltFailed(); break;
    case JT_RESET: ok ? OnDeviceResetDone(res, (RESET_MODES)(I32)j->Param0) : OnDeviceResetFailed(res, (RESET_MODES)(I32)j->Param0); break;
    case JT_AFTER_RESET: ok ? AfterDeviceResetDone(res, (RESET_MODES)(I32)j->Param0) : AfterDeviceResetFailed(res, (RESET_MODES)(I32)j->Param0); break;
    case JT_STEP_INST: ok ? OnDeviceStepInstDone(res) : OnDeviceStepInstFailed(res); break;
    case JT_STEP_INTO: ok ? OnDeviceStepIntoDone(res) : OnDeviceStepIntoFailed(res); break;
    case JT_STEP_OVER: ok ? OnDeviceStepOverDone(res) : OnDeviceStepOverFailed(res); break;
    case JT_STEP_OUT: ok ? OnDeviceStepOutDone(res) : OnDeviceStepOutFailed(res); break;
    case JT_BEGIN_DOWNLOAD: ok ? OnDeviceBeginDownloadDone() : OnDeviceBeginDownloadFailed(); break;
    case JT_END_DOWNLOAD:
      ok ? OnDeviceEndDownloadDone(_Text(d0), (DOWNLOAD_MODES)j->Param0)
         : OnDeviceEndDownloadFailed(_Text(d0), (DOWNLOAD_MODES)j->Param0, (int)j->Result);
      break;
    case JT_READ_MEM:
      ok ? OnDeviceReadMemDone(j->Param0, _U32(j->Param1), _Text(d2), d0, d1)
         : OnDeviceReadMemFailed(j->Param0, _U32(j->Param1), _Text(d2));
      break;
    case JT_WRITE_MEM: ok ? OnDeviceWriteMemDone(j->Param0, _U32(j->Param1), d0) : OnDeviceWriteMemFailed(j->Param0, _U32(j->Param1), d0); break;
    case JT_WRITE_MEM_MULTIPLE:
      ok ? OnDeviceWriteMemMultipleDone(_U32(j->Param0), reinterpret_cast<U64*>(d0), reinterpret_cast<U32*>(d1))
         : OnDeviceWriteMemMultipleFailed(_U32(j->Param0), reinterpret_cast<U64*>(d0), reinterpret_cast<U32*>(d1));
      break;
    case JT_ERASE_CHIP: ok ? OnDeviceEraseChipDone() : OnDeviceEraseChipFailed(); break;
    case JT_READ_SYS_REG: ok ? OnDeviceReadSysRegDone(_Text(d0), res) : OnDeviceReadSysRegFailed(_Text(d0)); break;
    case JT_WRITE_REGS:
      ok ? OnDeviceWriteRegsDone(_U32(j->Param0), reinterpret_cast<U32*>(d0), reinterpret_cast<U64*>(d1))
         : OnDeviceWriteRegsFailed(_U32(j->Param0), reinterpret_cast<U32*>(d0), reinterpret_cast<U64*>(d1));
      break;
    case JT_WRITE_SYS_REG: ok ? OnDeviceWriteSysRegDone(_Text(d0), res) : OnDeviceWriteSysRegFailed(_Text(d0)); break;
    case JT_READ_REGS:
      ok ? OnDeviceReadRegsDone(_U32(j->Param0), reinterpret_cast<U32*>(d0), reinterpret_cast<U64*>(d1), d2)
         : OnDeviceReadRegsFailed(_U32(j->Param0), reinterpret_cast<U32*>(d0));
      break;
    case JT_WRITE_VECTOR_CATCH: ok ? OnDeviceWriteVectorCatchDone(_U32(j->Param0)) : OnDeviceWriteVectorCatchFailed(_U32(j->Param0)); break;
    case JT_START_SIMPLE_TRACE: ok ? OnDeviceStartInstTraceDone() : OnDeviceStartInstTraceFailed(); break;
    case JT_STOP_SIMPLE_TRACE: ok ? OnDeviceStopInstTraceDone() : OnDeviceStopInstTraceFailed(); break;
    case JT_FLUSH_STRACE_BUFFER: ok ? OnDeviceFlushInstTraceBufferDone() : OnDeviceFlushInstTraceBufferFailed(); break;
    case JT_READ_INST_STATS:
      ok ? OnDeviceReadInstStatsDone(_U32(j->Param0), reinterpret_cast<U32*>(d0), res, j->Result1, j->Result2, d1, d2)
         : OnDeviceReadInstStatsFailed(_U32(j->Param0), reinterpret_cast<U32*>(d0));
      break;
    case JT_READ_SIMPLE_TRACE:
      ok ? OnDeviceReadInstTraceDone(_U32(j->Param0), res, j->Result1, j->Result2, d0, d1, j->Result3)
         : OnDeviceReadInstTraceFailed(_U32(j->Param0));
      break;
    case JT_START_SWO_TRACE:
      ok ? OnDeviceStartSWOTraceDone(_U32(j->Param0), _U32(j->Param1), _U32(j->Param2))
         : OnDeviceStartSWOTraceFailed(_U32(j->Param0), _U32(j->Param1), _U32(j->Param2));
      break;
    case JT_STOP_SWO_TRACE: ok ? OnDeviceStopSWOTraceDone(_U32(j->Param0)) : OnDeviceStopSWOTraceFailed(_U32(j->Param0)); break;
    case JT_READ_SWO_TRACE:
      ok ? OnDeviceReadSWOTraceDone(_U32(j->Param0), _U32(j->Param1), _U32(res), d0)
         : OnDeviceReadSWOTraceFailed(_U32(j->Param0), _U32(j->Param1));
      break;
    case JT_SWO_GET_COMPAT_SPEEDS:
      ok ? OnDeviceGetCompatibleSWOSpeedsDone(_U32(j->Param0), _U32(j->Param1), reinterpret_cast<U32*>(d0))
         : OnDeviceGetCompatibleSWOSpeedsFailed(_U32(j->Param0), _U32(j->Param1), reinterpret_cast<U32*>(d0));
      break;
    case JT_START_HSS:
      ok ? OnDeviceStartHSSDone(_U32(j->Param0), reinterpret_cast<U64*>(d0), (int)j->Param1, (int)j->Param2)
         : OnDeviceStartHSSFailed(_U32(j->Param0), reinterpret_cast<U64*>(d0), (int)j->Param1, (int)j->Param2);
      break;
    case JT_STOP_HSS: ok ? OnDeviceStopHSSDone() : OnDeviceStopHSSFailed(); break;
    case JT_READ_HSS: ok ? OnDeviceReadHSSDone(_U32(j->Param0), _U32(res), d0) : OnDeviceReadHSSFailed(_U32(j->Param0)); break;
    case JT_START_POWER_TRACE:
      ok ? OnDeviceStartPowerTraceDone(_U32(j->Param0), _U32(j->Result1), _U32(j->Param2), _U32(j->Param3))
         : OnDeviceStartPowerTraceFailed(_U32(j->Param0), _U32(j->Param1), _U32(j->Param2), _U32(j->Param3));
      break;
    case JT_STOP_POWER_TRACE: ok ? OnDeviceStopPowerTraceDone() : OnDeviceStopPowerTraceFailed(); break;
    case JT_READ_POWER_TRACE:
      if (ok && j->Result1) OnDevicePowerSamplesLost(j->Result1);
      ok ? OnDeviceReadPowerTraceDone(_U32(j->Param0), _U32(res), d0) : OnDeviceReadPowerTraceFailed(_U32(j->Param0));
      break;
    case JT_FLUSH_POWER_TRACE: ok ? OnDeviceFlushPowerTraceDone() : OnDeviceFlushPowerTraceFailed(); break;
    case JT_START_QVT: ok ? OnDeviceStartQVTDone() : OnDeviceStartQVTFailed(); break;
    case JT_STOP_QVT: ok ? OnDeviceStopQVTDone() : OnDeviceStopQVTFailed(); break;
    case JT_WRITE_QVT:
      ok ? OnDeviceWriteQVTDone(_U32(j->Param0), _U32(j->Param1), d0, d0)
         : OnDeviceWriteQVTFailed(_U32(j->Param0), _U32(j->Param1), _U32(j->Result1), d0);
      break;
    case JT_READ_QVT:
      ok ? OnDeviceReadQVTDone(_U32(j->Param0), _U32(j->Param1), _U32(res), d0)
         : OnDeviceReadQVTFailed(_U32(j->Param0), _U32(j->Param1));
      break;
    case JT_SET_BP: ok ? OnDeviceSetBPDone(j->Param0) : OnDeviceSetBPFailed(j->Param0); break;
    case JT_SET_BPS:
      ok ? OnDeviceSetBPsDone(_U32(j->Param0), reinterpret_cast<U64*>(d0)) : OnDeviceSetBPsFailed(_U32(j->Param0), reinterpret_cast<U64*>(d0));
      break;
    case JT_CLEAR_BP: ok ? OnDeviceClearBPDone(j->Param0) : OnDeviceClearBPFailed(j->Param0); break;
    case JT_CLEAR_BPS:
      ok ? OnDeviceClearBPsDone(_U32(j->Param0), reinterpret_cast<U64*>(d0))
         : OnDeviceClearBPsFailed(_U32(j->Param0), reinterpret_cast<U64*>(d0));
      break;
    case JT_CLEAR_ALL_BPS: ok ? OnDeviceClearAllBPsDone() : OnDeviceClearAllBPsFailed(); break;
    case JT_RESET_BPS: ok ? OnDeviceResetBPsDone() : OnDeviceResetBPsFailed(); break;
    case JT_SET_WPS: ok ? OnDeviceSetWPsDone(_U32(j->Param0), reinterpret_cast<WP*>(d0)) : OnDeviceSetWPsFailed(_U32(j->Param0), reinterpret_cast<WP*>(d0)); break;
    case JT_CLEAR_WPS:
      ok ? OnDeviceClearWPsDone(_U32(j->Param0), reinterpret_cast<WP*>(d0)) : OnDeviceClearWPsFailed(_U32(j->Param0), reinterpret_cast<WP*>(d0));
      break;
    case JT_CLEAR_ALL_WPS: ok ? OnDeviceClearAllWPsDone() : OnDeviceClearAllWPsFailed(); break;
    case JT_RESET_TPS: ok ? OnDeviceResetTPsDone() : OnDeviceResetTPsFailed(); break;
    case JT_CONFIGURE: ok ? OnDeviceConfigureDone(_Text(d0)) : OnDeviceConfigureFailed(_Text(d0)); break;
    case JT_SET_CONFIG_PARAM: {
      const DEV_CONFIG_PARAMS id = (DEV_CONFIG_PARAMS)(I32)j->Param0;
      const I64 value = (I64)(I32)(U32)j->Param1;
      if (d0)
        ok ? OnDeviceSetConfigParamDone(id, _Text(d0)) : OnDeviceSetConfigParamFailed(id, _Text(d0));
      else
        ok ? OnDeviceSetConfigParamDone(id, value) : OnDeviceSetConfigParamFailed(id, value);
      break;
    }
    case JT_EXEC_VEXO_CMD: ok ? OnDeviceExecVexoCmdDone(_Text(d0)) : OnDeviceExecVexoCmdFailed(_Text(d0), _Text(d1)); break;
    case JT_SET_EXEC_STATE:
      ok ? OnDeviceSetExecStateDone(j->Param0, (U8)j->Param1, j->Param2, (U8)j->Param3)
         : OnDeviceSetExecStateFailed(j->Param0, (U8)j->Param1, j->Param2, (U8)j->Param3);
      break;
    case JT_RESET_EXEC_STATE: ok ? OnDeviceResetExecStateDone() : OnDeviceResetExecStateFailed(); break;
    case JT_GET_DEVICE_INFO: ok ? OnDeviceGetDeviceInfoDone(d0, _U32(j->Result1)) : OnDeviceGetDeviceInfoFailed(d0); break;
    case JT_MEASURE_CORE_SPEED: ok ? OnDeviceMeasureCoreSpeedDone(res) : OnDeviceMeasureCoreSpeedFailed(); break;
    default: break;
  }
  switch (type) {
    case JT_STEP_INST:
    case JT_STEP_INTO:
    case JT_STEP_OVER:
    case JT_STEP_OUT: OnDeviceStepped(res); break;
    case JT_SET_BP:
    case JT_SET_BPS:
    case JT_CLEAR_BP:
    case JT_CLEAR_BPS:
    case JT_CLEAR_ALL_BPS: OnDeviceBPStateChanged(); break;
    case JT_SET_WPS:
    case JT_CLEAR_WPS:
    case JT_CLEAR_ALL_WPS: OnDeviceWPStateChanged(); break;
    case JT_SET_TPS:
    case JT_CLEAR_TPS:
    case JT_CLEAR_ALL_TPS: OnDeviceTPStateChanged(); break;
    case JT_WRITE_REGS: {
      const U32* indexes = reinterpret_cast<const U32*>(d0);
      const U64* values = reinterpret_cast<const U64*>(d1);
      // The buffers must hold at least one index and one value.
      if (indexes && values && j->DynParamSize0 >= 4 && j->DynParamSize1 >= 8 && initialOpDone &&
          (I64)indexes[0] == (I64)DEVICE_PcRegIndex())
        OnDeviceHaltDone(values[0], HALT_REASON_PC_WRITTEN);
      break;
    }
    default: break;
  }
}
