// datamgr.h: the target-data cache. CDeviceDataManager is the one gateway
// through which target memory, core registers and system registers are read
// (and most memory writes issued): it keeps what it read in the memory cache
// per zone and the register cache, throws both away on target events, reads
// variable values along data locations, and answers asynchronous requests
// through CDeviceDataListener when the device's read jobs complete.
// The device itself lives above this layer: its operations come through
// DATAMGR_DEVICE_SERVICES, which src/app installs; its events reach the data
// manager through the On... operations below, on the GUI thread.
// GUI thread for the asynchronous part and the events; the synchronous reads
// share the caches unguarded with whoever calls them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "elf/parser/elf_query.h"
#include "foundation/records.h"
#include "foundation/types.h"

enum CACHE_STATES { CS_VALID = 0, CS_FAILED = 1, CS_PENDING = 2, CS_INVALID = 3 };

enum DATA_REQUEST_KINDS { DATA_REQUEST_MEM = 0, DATA_REQUEST_REGS = 1, DATA_REQUEST_SYS_REG = 2, DATA_REQUEST_SYM_DATA = 3 };

/* Memory access flag bits the data manager looks at (others pass through). */
enum { DATAMGR_FLAG_EARLY = 1, DATAMGR_FLAG_BYPASS_CACHE = 2, DATAMGR_FLAG_HALT = 8, DATAMGR_FLAG_SYM_DATA = 16 };

/* What the data manager needs of the target connection and the core support
   above it. A null slot means what its comment says. */
struct DATAMGR_DEVICE_SERVICES {
  bool (*isConnected)();          // null: not connected
  bool (*isHalted)();             // halt handling completed; null: false
  bool (*isBigEndian)();          // target data byte order; null: little-endian
  bool (*canAccessMemory)(U32 flags);  // null: true while connected
  // 0 when the access may be made; null: always allowed.
  int (*validateMemAccess)(bool write, U64 addr, U32 count, U32 width, U32 flags);
  // Reads through the probe; bytes read, 0 or negative on failure. Null: -1.
  int (*readMemDirect)(U64 addr, const char* zone, U32 count, U32 chunk, U32 width, U32 flags, U8* data, U8* states);
  int (*readMemSimple)(U64 addr, U32 count, U32 width, U32 flags, const char* zone, U8* data, U8* states);
  void (*haltBeforeMemIO)();      // null: nothing
  void (*resumeAfterMemIO)();     // null: nothing
  // 0 on success. Null: -1.
  int (*readRegs)(U32 count, const U32* indexes, U64* values, U8* states);
  int (*readSysReg)(const char* name, U64* value);
  // Job posts: 0 posted, -1 refused. Null: refused.
  int (*scheduleReadMem)(U64 addr, U32 count, U32 chunk, int width, U32 flags, const char* zone, int prio);
  int (*scheduleReadRegs)(U32 count, const U32* indexes);
  int (*scheduleWriteMem)(U64 addr, U32 count, const U8* data, int width, U32 flags, const char* zone);
  int (*scheduleWriteRegs)(U32 count, const U32* indexes, const U64* values);
  // One job writing several ranges (two U64 per range: start, end) of one buffer.
  int (*scheduleWriteMemMultiple)(U32 rangeCount, const U64* ranges, U32 total, const U8* data, U32 chunk,
                                  U32 flags, const char* zone);
  // Probe register index of a debug-information register number; null or -1: none.
  int (*probeRegIndex)(U32 dwarfReg);
  // Task context shown instead of the running one (0 none); null: 0.
  int (*taskContext)();
  // Register of call-stack frame 0's table (task context): 0 with the value, else no value. Null: none.
  int (*frame0Reg)(U32 dwarfReg, U64* value);
  // Core address width in bytes for log texts; null: 4.
  U32 (*addrWidth)();
  // Returns once the write jobs posted so far have been carried out, so that
  // a direct read does not overtake them; null: returns at once.
  void (*waitForWrites)();
  // A number that changes whenever the target may have run or changed its
  // execution state; null: the events alone tell of such changes.
  U64 (*execGeneration)();
  // The execGeneration the job being answered ended in: the state its data
  // are of. Null or ~0: not known (the generation of its post decides).
  U64 (*answeredGeneration)();
};
void DATAMGR_SetServices(const DATAMGR_DEVICE_SERVICES* services);
const DATAMGR_DEVICE_SERVICES* DATAMGR_GetServices();

/* Receives the answers to asynchronous reads. Destroying a listener drops
   its pending requests (the data it waited for is read again later). */
class CDeviceDataListener {
 public:
  CDeviceDataListener() = default;
  CDeviceDataListener(const CDeviceDataListener&) = delete;
  CDeviceDataListener& operator=(const CDeviceDataListener&) = delete;
  virtual ~CDeviceDataListener();

  virtual void OnDeviceReadMemDone(U64 /*addr*/, U32 /*count*/, const char* /*zone*/, const U8* /*data*/,
                                   const U8* /*states*/) {}
  virtual void OnDeviceReadRegsDone(U32 /*count*/, const U32* /*indexes*/, const U64* /*values*/,
                                    const U8* /*states*/) {}
  virtual void OnDeviceReadSysRegDone(const char* /*name*/, U64 /*value*/) {}
  virtual void OnDeviceWriteSymDataDone(const ELF_SYM_LOC& /*loc*/, U32 /*length*/, const char* /*zone*/,
                                        U64 /*value*/) {}
  virtual void OnDeviceWriteSymDataFailed(const ELF_SYM_LOC& /*loc*/, U32 /*length*/, const char* /*zone*/) {}
};

struct DATA_REQUEST {
  U32 kind = 0;
  QByteArray data;
  CDeviceDataListener* listener = nullptr;
};

// A read job the data manager posted, until its answer comes.
struct POSTED_READ {
  U32 kind = 0;        // DATA_REQUEST_MEM or DATA_REQUEST_REGS
  QByteArray key;      // address, count and zone; or the register indexes
  U64 generation = 0;  // the device's execution count at the post
  U32 chunk = 0;
  U8 width = 0;
  U32 flags = 0;
  int prio = 0;
};

class CDeviceDataManager : public CDeviceDataListener {
 public:
  static CDeviceDataManager* Instance();

  static const char* GetAccessMemZone(const char* zone);
  static bool IsSameMemZone(const char* a, const char* b);

  /* ---- direct access ---- */
  int ReadMem(U64 addr, const char* zone, U32 count, U32 chunk, U8 width, U32 flags, U8* data, U8* states);
  int ReadMemValue(U64 addr, U32 size, U32 flags, void* value);
  int ReadRegs(U32 count, const U32* indexes, U64* values, U8* states);
  int ReadSysReg(const char* name, U64* value);
  int WriteMem(U64 addr, U32 count, const U8* data, I8 width, U32 flags, const char* zone);
  int WriteMemValue(U64 addr, U32 size, const void* value, U32 flags);
  void WriteMemBlocks(const QMemBlocks& blocks, U32 chunk, U32 flags, const QString& zone);
  // Posts one register write job (probe indexes); 0 posted, -1 refused. The
  // next read of a written register waits for the job and reads it anew.
  int WriteRegs(U32 count, const U32* indexes, const U64* values);

  /* ---- values along data locations ---- */
  int ReadSymData(ELF_SYM_LOC loc, U32 length, const char* zone, void* value);
  int WriteSymDataAsync(ELF_SYM_LOC loc, U32 length, const char* zone, U32 flags, const U8* value);

  /* ---- asynchronous requests ---- */
  int ReadMemAsync(CDeviceDataListener* listener, U64 addr, U32 count, const char* zone, U32 chunk, U8 width,
                   U32 flags, int prio);
  int ReadSymDataAsync(CDeviceDataListener* listener, const ELF_SYM_LOC& loc, U32 length, U32 flags,
                       const char* zone);
  int ReadMemFromCache(U64 addr, U32 count, const char* zone, CDeviceDataListener* listener);
  int ReadRegsFromCache(U32 count, const U32* indexes, CDeviceDataListener* listener);
  int ReadSysRegFromCache(const char* name, CDeviceDataListener* listener);
  // Posts reads for the invalid gaps of a range; the number of posts refused.
  // Nothing is posted where the target may not be accessed now (running
  // without background access, or a resume queued behind the halt).
  int ReadInvalidatedMemAsync(U64 addr, U32 count, const char* zone, U32 chunk, U8 width, U32 flags, int prio);
  int ReadInvalidatedRegsAsync(U32 count, const U32* indexes);
  int ReadInvalidatedSymDataAsync(ELF_SYM_LOC loc, U32 length, const char* zone, U32 flags);
  // Forgets what the memory cache holds of a range, so that the next read
  // of it goes to the target: a part of a block whose read failed is read
  // again on its own.
  void ForgetMem(U64 addr, U32 count, const char* zone);
  int AddPendingRequest(const DATA_REQUEST& request);
  void RemovePendingRequests(CDeviceDataListener* listener);
  int PendingRequestCount() const { return m_pending.size(); }
  static DATA_REQUEST MakeMemRequest(CDeviceDataListener* l, U64 addr, U32 count, const char* zone);
  static DATA_REQUEST MakeRegsRequest(CDeviceDataListener* l, U32 count, const U32* indexes);
  static DATA_REQUEST MakeSysRegRequest(CDeviceDataListener* l, const char* name);
  static DATA_REQUEST MakeSymDataRequest(CDeviceDataListener* l, const ELF_SYM_LOC& loc, U32 length, const char* zone);

  /* ---- device events (the connection delivers them on the GUI thread) ---- */
  void OnDeviceConnectDone(int mode);
  void OnDeviceDisconnectDone();
  void OnDeviceResumeDone(int mode);
  void OnDeviceHaltDone(U64 pc, int reason);
  void OnDeviceResetDone(U64 pc, int mode);
  void OnDeviceStepped(U64 pc);
  void OnDeviceResetExecStateDone();
  void OnDeviceEvalBPCondition(U64 pc);
  void OnDeviceEndianessChanged(int data, int inst);
  void OnDeviceWriteAccess(bool regs);
  // Job results (read answers of the data manager's own jobs).
  void OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8* states) override;
  void OnDeviceReadMemFailed(U64 addr, U32 count, const char* zone);
  void OnDeviceReadRegsDone(U32 count, const U32* indexes, const U64* values, const U8* states) override;
  void OnDeviceReadRegsFailed(U32 count, const U32* indexes);
  void OnDeviceReadSysRegDone(const char* name, U64 value) override;
  void OnDeviceReadSysRegFailed(const char* name);

  void InvalidateAll();
  void ResetAll();

  /* ---- internals, public for the tests ---- */
  int _GetConstSymData(const ELF_SYM_LOC& loc, U32 length, void* value, CDeviceDataListener* listener);
  int _GetCachedSymData(const ELF_SYM_LOC& loc, U32 length, const char* zone, void* value,
                        CDeviceDataListener* listener);
  int _ReadSymDataFromCache(ELF_SYM_LOC loc, U32 length, const char* zone, U8* value);
  int _ReadSymDataFromTarget(ELF_SYM_LOC loc, U32 length, const char* zone, U8* value);
  int _ReadSymDataPieceFromTarget(const ELF_LOC_PIECE& piece, U32 length, const char* zone, U8* value);
  void _UpdateCache(int failed, ELF_SYM_LOC loc, U32 length, const char* zone, const U8* value);
  void _InvalidateCache(ELF_SYM_LOC loc, U32 length, const char* zone);
  // The debugger's own writes: what the caches hold of a written range is
  // stale from the moment the write is posted, and a direct read waits for
  // the posted writes before it goes to the target.
  void _WriteMemPosted(U64 addr, U64 count, const char* zone);
  void _WriteRegPosted(int probeIndex);
  void _AwaitPostedWrites();
  // Throws the caches away when the target ran or halted since they were
  // filled, though the events of the change are not yet handled (a resume
  // and the next halt within one GUI turn).
  void _CheckExecState();
  // The read jobs posted and not yet answered, with the device's count at
  // the post: an answer whose count has changed since may hold what the
  // target held before a run, and is read again instead of kept.
  void _ReadPosted(U32 kind, const QByteArray& key, U32 chunk, U8 width, U32 flags, int prio);
  // False when the answered read was posted before the target last ran or
  // changed its execution state; *posted gets what the post asked for.
  bool _AnswerIsCurrent(U32 kind, const QByteArray& key, POSTED_READ* posted);
  void _ReadAgain(U64 addr, U32 count, const char* zone, const POSTED_READ& posted);
  bool _RegsReadAgain(U32 count, const U32* indexes);

 private:
  CDeviceDataManager() = default;
  ~CDeviceDataManager() override = default;
  bool _AnswerRequest(const DATA_REQUEST& r);
  void _AnswerPendingRequests(U32 kind);

  QList<DATA_REQUEST> m_pending;
  QList<POSTED_READ> m_postedReads;
  bool m_writesPosted = false;  // posted writes a direct read has not waited for
  bool m_seenConnected = false;  // the execution state the caches belong to
  U64 m_seenGeneration = 0;
  bool m_seenHalted = false;
  U64 m_scratchValues[256] = {};
  friend class CDeviceDataListener;
};

// Zero-filled location record (padding included), so that records compare
// and hash byte-wise.
ELF_SYM_LOC DATAMGR_ZeroLocation();
void DATAMGR_ZeroFill(ELF_SYM_LOC& loc);
// Zero-filled one-piece locations: a constant value, or memory at an address.
ELF_SYM_LOC DATAMGR_ConstLocation(U64 value);
ELF_SYM_LOC DATAMGR_MemLocation(U64 address);
