// device.h: CDevice, the one object that owns the connection to the debug
// probe. Any thread posts DEVICE_JOB records into its job queue; its thread
// runs them through DispatchJob and reports through the device event channel.
// Thread rule: ScheduleJob, the waits, the status queries and the logging
// slots from any thread; everything that runs a job on the device thread.
#pragma once

#include <QRecursiveMutex>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "device/devjob.h"
#include "device/devtypes.h"
#include "device/vexo_api.h"
#include "foundation/types.h"

// The system variables the device reads.
enum DEVICE_SYSVARS : I32 {
  DSV_INITIAL_PROGRAM_OP_COMPLETE = 0,  // not 0 once the initial program operation completed
  DSV_STARTUP_COMPLETION_PC,            // -1 when none
  DSV_BREAK_AT_THIS_PC,                 // -1 when none
  DSV_BREAKPOINT_TYPE,                  // BP_TYPES of hidden breakpoints
  DSV_TRACE_SOURCE,                     // 0 none, 1 trace pins, 2 trace buffer, 3 SWO
  DSV_COUNT
};

/* Services the device needs from above; a null slot means "none". */
struct DEVICE_SERVICES {
  U64 (*nowMs)();                      // null: the monotonic clock in milliseconds
  I64 (*sysVar)(DEVICE_SYSVARS which);  // null: each variable's default
  int (*pcRegIndex)();                 // register index of the PC; null: -1 (unknown)
};
void DEVICE_SetServices(const DEVICE_SERVICES* services);
U64 DEVICE_NowMs();
I64 DEVICE_GetSysVar(DEVICE_SYSVARS which);
int DEVICE_PcRegIndex();

// The auto-reset event the device thread sleeps on.
class CDeviceEvent {
 public:
  void Set();
  // Waits until set (and resets it) or until timeoutMs pass (-1: no limit).
  bool Wait(int timeoutMs);

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_signalled = false;
};

// The job-processing mutex (program-wide, recursive): held by the device
// thread for one pass; others take it to keep jobs from running.
QRecursiveMutex& DEVICE_JobMutex();

enum { DEVICE_RING_SIZE = 10000, DEVICE_RINGS = 3, DEVICE_OWN_RING = 3, DEVICE_PASS_MAX = 100 };

class CDevice : public QThread {
  Q_OBJECT

 public:
  // Constructs the device; startThread false leaves the thread unstarted
  // (tests drive ProcessJobs themselves).
  explicit CDevice(bool startThread = true);
  ~CDevice() override;

  // The device the program uses (the last constructed), or null.
  static CDevice* Instance();

  // ---- Jobs ------------------------------------------------------------------
  static const char* GetJobTypeName(int type);
  static int GetDefaultJobPrio(int type);
  static int GetJobTimeout(int type);
  static bool JobNeedsDynParam(int type);
  static int GetJobLimit(int type);
  static bool IsJobSlotFree(const DEVICE_JOB* slot);
  int AllocJobParam(DEVICE_JOB* job, int index, U32 length);
  int ValidateJob(const DEVICE_JOB* job) const;

  // ---- Queue -----------------------------------------------------------------
  int ScheduleJob(DEVICE_JOB* job, int prio);
  bool IsMaxJobCntReached(int type, int count);
  int FindQueuedJob(int type, int ring, int n);
  I64 WaitForJobCompletionOrTO(int type, bool processGuiEvents, int timeoutMs);
  void ReleaseJob(DEVICE_JOB* job);
  void PostDeviceJob(int type, int state, U64 param0, I64 result, U64 result1);
  int PurgeObsoleteJobs(DEVICE_JOB* job);
  void PurgeAllJobs();
  // Completion reporting of a job type: off releases finished jobs unreported.
  void SetJobReportingOff(int type, bool off);
  bool IsJobReportingOff(int type) const;
  const DEVICE_JOB* GetSlot(int ring, int index) const { return &m_rings[ring][index]; }

  // ---- Thread ----------------------------------------------------------------
  int ProcessJobs();
  int DispatchJob(DEVICE_JOB* job);
  void ResetConnectionState();
  // Stop request of the quit sequence: pending jobs cleared, flag set, woken.
  void RequestStop();
  bool IsStopRequested() const { return m_stop.load() != 0; }
  void WakeUp() { m_event.Set(); }

  // ---- Status ----------------------------------------------------------------
  bool IsConnected() const { return m_connected.load() != 0; }
  bool IsHalted() const { return m_halted.load() != 0; }
  bool IsRunning() const { return m_running.load() != 0; }
  bool IsHaltHandled() const { return m_haltHandled.load() != 0; }
  bool IsSrcStepInProgress() const { return m_srcStepInProgress.load() != 0; }
  // The cached PC, or -1 while it is not valid.
  U64 GetCurrentPC() const;
  // Test seam until connecting arrives: marks the device connected or not.
  void SetConnectedForTest(bool connected);
  // Test seam: the cached execution state.
  void SetPcForTest(U64 pc, bool valid, bool halted, bool haltHandled);

  // ---- Connection settings ------------------------------------------------------
  DEV_CONFIG GetConfig() const;
  std::string GetSettingsXml() const;
  static void UpdateSettingsXml(const DEV_CONFIG* config, std::string* out);
  void ScheduleSetConfigParam(DEV_CONFIG_PARAMS id, I64 value);
  void ScheduleSetConfigParam(DEV_CONFIG_PARAMS id, const char* text);
  // Puts the default settings back (project created or opened).
  void ResetConfig();
  static I32 GetDeviceIndex(const char* deviceName);

  // ---- Device information ---------------------------------------------------------
  static int GetModulePath(const char* fileName, char* out);
  static int GetDeviceInfo(const char* deviceName, U64* core);
  static int GetDeviceInfoByIndex(int index, VEXOARM_DEVICE_INFO* out);
  static int GetEmuList(int hostIfMask, VEXOARM_EMU_CONNECT_INFO* records);
  static const char* GetVexoCmdName(int index);
  U32 GetCoreId() const { return m_coreId.load(); }
  I32 GetCoreFamily() const { return m_coreFamily.load(); }
  std::string GetCoreName() const;
  U64 GetRAMAddr() const { return m_ramAddr.load(); }
  std::vector<DEV_ADDR_RANGE> GetRamAreas() const;
  std::vector<DEV_ADDR_RANGE> GetFlashAreas() const;
  std::vector<std::string> GetMemZoneNames() const;
  std::vector<U32> GetSupportedCores() const;
  std::string GetVexoFirmwareStr() const;
  std::string GetVexoWebserverURL() const;
  std::string GetVexoLibPath() const;
  I32 GetDataEndian() const { return m_dataEndian.load(); }
  I32 GetInstEndian() const { return m_instEndian.load(); }

  // ---- Capabilities and error texts ---------------------------------------------
  U8 GetHWCapability(int index) const { return (index >= 0 && index < HW_CAP_COUNT) ? m_hwCaps[index].load() : 0; }
  std::string GetErrorMsg(int id) const;

 public slots:
  int Configure(const char* settings);
  int SetConfigParam(DEV_CONFIG_PARAMS id, I64 value);
  int SetConfigParam(DEV_CONFIG_PARAMS id, const char* text);
  void ClearCmdUponVexoOpen();
  int ResetExecState();

  int UpdateDeviceInfo();
  void UpdateRamAreaInfo(VEXOARM_DEVICE_INFO* info);
  void UpdateFlashAreaInfo(VEXOARM_DEVICE_INFO* info);
  void UpdateMemZones();
  void UpdateSupportedCoresList();
  void UpdateVexoFirmwareStr();
  void UpdateVexoWebserverURL();
  void UpdateVexoLibPath();
  void UpdateEndianess();
  void ApplyDataEndianess(ENDIAN endian);

  void UpdateHWCapabilityFlags();
  void ResetHWCapabilityFlags();
  int ReadBMACapability();
  bool ReadSWOTraceCapability();
  bool ReadStreamingTraceCapability();
  bool ReadPowerTraceCapability();
  void OnStartSimpleInstTraceFailed();

  void LogAPICall(const char*) {}
  void LogDebugMsg(const char* text);
  void LogInfoMsg(const char* text);
  void LogWarnMsg(const char* text);
  void LogErrorMsg(const char* text);
  void SetErrorMsg(DEVICE_ERR_MSGS id, const char* text);

 protected:
  void run() override;

 private:
  int _TakeNextJob(DEVICE_JOB** job);
  void _RunJob(DEVICE_JOB* job);
  void _FreeSlot(DEVICE_JOB* job);
  bool _IsOwnSlot(const DEVICE_JOB* job) const;
  void _FinishJob(DEVICE_JOB* job);
  void _PurgeRing(int ring, int onlyType);
  void _RefusalTail(const DEVICE_JOB* job, int prio, U32 wp);
  bool _PollHalted(U32 minIntervalMs);
  void _SettingsChanged(int id, I64 value);
  void _SetErrorText(DEVICE_ERR_MSGS id, const char* text);
  void _UpdateAreas(VEXOARM_DEVICE_INFO* info, bool ram);
  static bool _LogGateOpen();

  // Job rings: 0-2 posting rings, 3 the ring of device-made jobs.
  DEVICE_JOB (*m_rings)[DEVICE_RING_SIZE];
  U32 m_rp[5] = {};                     // read indexes (rings 3 and 4 stay 0)
  U32 m_wp[5] = {};                     // write indexes
  U64 m_nextJobId = 0;                  // guarded by m_queueMu
  mutable std::mutex m_queueMu;         // guards the indexes and slot copies
  std::atomic<U64> m_runningId{0};      // the job the device thread took last
  std::atomic<I32> m_runningType{0};
  std::atomic<U8> m_runningFlag{0};
  std::atomic<U8> m_reportOff[JT_LAST] = {};
  std::mutex m_doneMu;                  // wakes waits when a job finishes
  std::condition_variable m_doneCv;
  CDeviceEvent m_event;

  std::atomic<U8> m_stop{0};
  std::atomic<U8> m_started{0};         // the thread was started
  std::atomic<U8> m_runExited{0};       // run() has returned from its loop
  std::atomic<U8> m_connected{0};
  std::atomic<U8> m_connectionLost{0};
  std::atomic<U8> m_halted{0};
  std::atomic<U8> m_haltHandled{0};
  std::atomic<U8> m_running{1};
  std::atomic<U8> m_srcStepInProgress{0};
  std::atomic<U8> m_resetPending{0};
  std::atomic<U8> m_haltHandlingInProgress{0};
  std::atomic<U8> m_semihostingPending{0};
  std::atomic<U8> m_stepped{0};
  std::atomic<U8> m_userHaltRequested{0};
  std::atomic<I32> m_lastExecKind{0};
  std::atomic<I32> m_resetMode{0};
  std::atomic<I32> m_resumeMode{0};
  std::atomic<I32> m_pendingStepKind{0};
  std::atomic<U64> m_runToAddr{~0ull};
  std::atomic<U64> m_runToSP{~0ull};
  std::atomic<U64> m_pc{0};             // cached execution state
  std::atomic<U8> m_pcStatus{3};        // 0 valid, 1 invalid, 3 unknown
  std::atomic<U64> m_sp{0};
  std::atomic<U8> m_spStatus{3};
  std::atomic<U64> m_retAddr{0};
  std::atomic<U8> m_retAddrStatus{3};
  std::atomic<U64> m_inbox[4];          // connect mode, reset mode, BP answer, semihosting result
  U64 m_lastHaltPollMs = 0;

  mutable std::mutex m_textMu;          // guards the texts and lists below
  DEV_CONFIG m_config;                  // written on the device thread
  std::string m_settingsXml;
  std::string m_libPath;
  std::string m_webServerURL;
  std::string m_firmwareStr;
  char m_coreName[32] = {};
  std::vector<DEV_ADDR_RANGE> m_ramAreas;
  std::vector<DEV_ADDR_RANGE> m_flashAreas;
  std::vector<std::string> m_memZoneNames;
  std::vector<U32> m_supportedCores;
  std::string m_errMsgs[DEVICE_ERR_MSG_COUNT];
  std::vector<std::string> m_cmdsUponOpen;
  std::atomic<U32> m_coreId{0};
  std::atomic<I32> m_coreFamily{0};
  std::atomic<U64> m_ramAddr{~0ull};
  std::atomic<I32> m_dataEndian{0};
  std::atomic<I32> m_instEndian{0};
  std::atomic<U8> m_hwCaps[HW_CAP_COUNT];
};

// The probe library's output handlers (registered when a connection opens).
void _VexoLogOutHandler(const char* text);
void _VexoWarnOutHandler(const char* text);
void _VexoErrorOutHandler(const char* text);

// The device, constructed (and its thread started) on first use.
CDevice* GetDevice();
