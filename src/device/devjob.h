// devjob.h: DEVICE_JOB, the record by which any thread asks the device
// thread for work, with the job types, states and flags.
// Thread rule: plain data; the queue (device.h) says who may touch a slot.
#pragma once

#include "foundation/types.h"

enum JOB_TYPES : I32 {
  JT_NONE = 0,
  JT_CONNECT = 1,
  JT_DISCONNECT,
  JT_RESET,
  JT_AFTER_RESET,
  JT_HALT,
  JT_CONTINUE,
  JT_STEP_INST,
  JT_STEP_INTO,
  JT_STEP_OVER,
  JT_STEP_OUT,
  JT_ANY_STEP,
  JT_RUN_TO,
  JT_EXEC_VEXO_CMD,
  JT_SET_BP,
  JT_SET_BPS,
  JT_CLEAR_BP,
  JT_CLEAR_BPS,
  JT_CLEAR_ALL_BPS,
  JT_RESET_BPS,
  JT_SET_WPS,
  JT_CLEAR_WPS,
  JT_CLEAR_ALL_WPS,
  JT_SET_TPS,
  JT_CLEAR_TPS,
  JT_CLEAR_ALL_TPS,
  JT_RESET_TPS,
  JT_WRITE_VECTOR_CATCH,
  JT_READ_REGS,
  JT_WRITE_REGS,
  JT_READ_SYS_REG,
  JT_WRITE_SYS_REG,
  JT_BEGIN_DOWNLOAD,
  JT_END_DOWNLOAD,
  JT_READ_MEM,
  JT_WRITE_MEM,
  JT_WRITE_MEM_MULTIPLE,
  JT_READ_BYTE,
  JT_WRITE_BYTE,
  JT_ERASE_CHIP,
  JT_START_SIMPLE_TRACE,
  JT_STOP_SIMPLE_TRACE,
  JT_READ_SIMPLE_TRACE,
  JT_READ_INST_STATS,
  JT_FLUSH_STRACE_BUFFER,
  JT_START_SWO_TRACE,
  JT_STOP_SWO_TRACE,
  JT_READ_SWO_TRACE,
  JT_SWO_GET_COMPAT_SPEEDS,
  JT_START_QVT,
  JT_STOP_QVT,
  JT_FLUSH_QVT,
  JT_READ_QVT,
  JT_WRITE_QVT,
  JT_START_HSS,
  JT_STOP_HSS,
  JT_READ_HSS,
  JT_START_POWER_TRACE,
  JT_STOP_POWER_TRACE,
  JT_READ_POWER_TRACE,
  JT_FLUSH_POWER_TRACE,
  JT_CONFIGURE,
  JT_SET_CONFIG_PARAM,
  JT_GET_DEVICE_INFO,
  JT_MEASURE_CORE_SPEED,
  JT_RESET_EXEC_STATE,
  JT_SET_EXEC_STATE,
  JT_ANY,
  JT_LAST  // 68: the number of types
};

enum JOB_STATES : I32 { JOB_STATE_DONE = 0, JOB_STATE_FAILED = 1, JOB_STATE_DROPPED = 2 };

enum JOB_FLAGS : U32 {
  JF_PENDING = 1u << 0,      // queued and not yet finished
  JF_KEEP = 1u << 1,         // the purge of obsolete jobs leaves it alone
  JF_AFTER_RESET = 1u << 2,  // a reset job is delivered again as JT_AFTER_RESET
  JF_BY_SCRIPT = 1u << 3,    // posted by the project script's TargetConnect: reported like a session connect
};

// An all-zero record is a free queue slot. Dynamic parameter buffers are
// owned by the record when both pointer and size are non-zero.
struct DEVICE_JOB {
  I32 JobType;   // JT_ value; 0 = empty
  I32 Prio;      // ring the job was queued in
  U64 JobId;     // assigned by the queue
  I32 State;     // JOB_STATES
  U32 Flags;     // JOB_FLAGS; JF_PENDING is read across threads atomically
  I64 Result;
  U64 Result1;
  U64 Result2;
  U64 Result3;
  U64 Param0;
  U64 Param1;
  U64 Param2;
  U64 Param3;
  U64 Param4;
  U8* DynParam0;
  U8* DynParam1;
  U8* DynParam2;
  U8* DynParam3;
  U32 DynParamSize0;
  U32 DynParamSize1;
  U32 DynParamSize2;
  U32 DynParamSize3;
  U64 ExecGeneration;  // the device's execution-state generation when the job was queued
};

// Access to the four dynamic parameters by index (0-3).
inline U8*& JOB_DynParam(DEVICE_JOB* job, int index) {
  U8** p[4] = {&job->DynParam0, &job->DynParam1, &job->DynParam2, &job->DynParam3};
  return *p[index & 3];
}
inline U32& JOB_DynParamSize(DEVICE_JOB* job, int index) {
  U32* p[4] = {&job->DynParamSize0, &job->DynParamSize1, &job->DynParamSize2, &job->DynParamSize3};
  return *p[index & 3];
}

// Flags and type words of a queued record are read by waiting threads while
// the device thread finishes the job; these go through atomic accesses.
inline U32 JOB_LoadFlags(const DEVICE_JOB* job) { return __atomic_load_n(&job->Flags, __ATOMIC_ACQUIRE); }
inline void JOB_ClearFlags(DEVICE_JOB* job, U32 bits) { __atomic_fetch_and(&job->Flags, ~bits, __ATOMIC_ACQ_REL); }
inline I32 JOB_LoadType(const DEVICE_JOB* job) { return __atomic_load_n(&job->JobType, __ATOMIC_ACQUIRE); }

// The low byte of Param3 is the access width of a memory job.
inline I8 JOB_AccessWidth(const DEVICE_JOB* job) { return (I8)(job->Param3 & 0xFF); }

// Frees the owned dynamic parameter buffers and clears their fields.
void JOB_FreeDynParams(DEVICE_JOB* job);
