// fake_device.h: a scripted target for the data-cache tests: byte memory,
// registers, system registers, connection and halt state, byte order, and
// job posts that are recorded (and run later by Pump) or refused.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "expr/datamgr.h"
#include "foundation/data/regcache.h"
#include "trace/memcache.h"

// One record serves all four kinds, and each fills only its own fields: READ_MEM uses addr, count
// and zone; READ_REGS uses regs; WRITE_MEM uses addr, count and data; WRITE_REGS uses regs and
// values, paired by index.
struct FakeJob {
  enum Kind { READ_MEM, READ_REGS, WRITE_MEM, WRITE_REGS } kind = READ_MEM;
  U64 addr = 0;
  U32 count = 0;
  std::string zone;
  std::vector<U8> data;
  std::vector<U32> regs;
  std::vector<U64> values;
};

// The service callbacks capture nothing and find their device through Current(), so only one
// FakeDevice may be alive at a time. Tests set the public fields to script behaviour and read the
// counters and job lists afterwards.
class FakeDevice {
 public:
  // Current() is set before the caches are reset because each service in the table dereferences
  // it; a service called earlier would go through a null pointer.
  FakeDevice() : m_guard(DATAMGR_SetServices, Table()) {
    Current() = this;
    MEMCACHE_Install(4);
    MEMCACHE_Ops.start(0);
    MEMCACHE_Ops.invalidateAll();
    REGCACHE_State.enabled = 1;
    REGCACHE_State.regCount = 32;
    REGCACHE_Invalidate();
    CDeviceDataManager::Instance()->ResetAll();
  }
  // The data manager is reset while Current() still points here, so services it may call still
  // find a device. m_guard is destroyed only after this body.
  ~FakeDevice() {
    CDeviceDataManager::Instance()->ResetAll();
    REGCACHE_State.enabled = 0;
    Current() = nullptr;
  }

  bool connected = true, halted = true, bigEndian = false, refuse = false, canAccess = true;
  std::map<U64, U8> mem;            // missing bytes cannot be read
  std::map<U32, U64> regs;          // by probe index
  std::map<std::string, U64> sysRegs;
  std::vector<FakeJob> jobs;        // posted, not yet run
  std::vector<FakeJob> written;     // write jobs posted
  // Index of the first entry in `written` still to be applied. Entries stay in `written` after
  // they run, so with 3 posted and 2 applied the next RunWrites handles only written[2], and no
  // write is applied twice.
  size_t carriedOut = 0;            // of `written`, the ones applied to the target
  int directReads = 0, regReads = 0, waits = 0;
  // The count of execution changes, and the one the answers of Pump ended
  // in (~0: the count at the pump, as a job carried out then).
  U64 generation = 0, endedIn = ~0ull;
  U64 answering = ~0ull;  // while Pump hands out an answer: its job's end
  // Carries out the posted writes, as the device's thread does later.
  void RunWrites() {
    for (; carriedOut < written.size(); carriedOut++) {
      const FakeJob& j = written[carriedOut];
      if (j.kind == FakeJob::WRITE_MEM) SetMem(j.addr, j.data);
      // The unqualified regs is the device's register map, while j.regs holds the indexes to
      // write.
      for (size_t i = 0; j.kind == FakeJob::WRITE_REGS && i < j.regs.size(); i++) regs[j.regs[i]] = j.values[i];
    }
  }

  void SetMem(U64 addr, const std::vector<U8>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) mem[addr + i] = bytes[i];
  }
  // Runs the posted read jobs and delivers their results as the device
  // channel would: completions on this (the GUI) thread.
  void Pump() {
    std::vector<FakeJob> run;
    // Emptying `jobs` first lets a completion handler post new reads without disturbing the loop
    // below; those wait for the next Pump.
    run.swap(jobs);
    CDeviceDataManager* dm = CDeviceDataManager::Instance();
    // With generation 5, answers count as ended in 5 while endedIn is ~0; setting endedIn to 4
    // makes them look like answers from before the last change.
    answering = endedIn != ~0ull ? endedIn : generation;
    struct Done {
      U64& answering;
      // Runs on every way out of Pump, so `answering` is ~0 again whenever no answer is being
      // handed out.
      ~Done() { answering = ~0ull; }
    } done{answering};
    for (FakeJob& j : run) {
      if (j.kind == FakeJob::READ_MEM) {
        std::vector<U8> d(j.count), s(j.count);
        bool ok = true;
        for (U32 i = 0; i < j.count; i++) {
          auto it = mem.find(j.addr + i);
          // One missing byte fails the whole job: 4 bytes at 0x100 with 0x102 missing are answered
          // by a single failure for all 4, and the bytes found are not delivered.
          ok = ok && it != mem.end();
          d[i] = it == mem.end() ? 0 : it->second;
          s[i] = it == mem.end() ? 1 : 0;
        }
        if (ok)
          dm->OnDeviceReadMemDone(j.addr, j.count, j.zone.empty() ? nullptr : j.zone.c_str(), d.data(), s.data());
        else
          dm->OnDeviceReadMemFailed(j.addr, j.count, j.zone.empty() ? nullptr : j.zone.c_str());
      } else if (j.kind == FakeJob::READ_REGS) {
        std::vector<U64> v(j.regs.size());
        std::vector<U8> s(j.regs.size());
        for (size_t i = 0; i < j.regs.size(); i++) {
          auto it = regs.find(j.regs[i]);
          // Unlike memory, a missing register does not fail the job: it is delivered as value 0
          // with state 1 beside the ones that were read.
          v[i] = it == regs.end() ? 0 : it->second;
          s[i] = it == regs.end() ? 1 : 0;
        }
        dm->OnDeviceReadRegsDone((U32)j.regs.size(), j.regs.data(), v.data(), s.data());
      }
    }
  }
  // Counts reads waiting for Pump. Writes posted through the services go to `written`, so they are
  // not counted here.
  size_t JobCount(FakeJob::Kind k) const {
    size_t n = 0;
    for (const FakeJob& j : jobs) n += j.kind == k;
    return n;
  }

  // The services with the count of execution changes (off by default: the
  // events alone tell of changes), for a guard of its own.
  static DATAMGR_DEVICE_SERVICES WithGenerations() {
    DATAMGR_DEVICE_SERVICES t = Table();
    t.execGeneration = [] { return Current()->generation; };
    t.answeredGeneration = [] { return Current()->answering; };
    return t;
  }

  static FakeDevice*& Current() {
    static FakeDevice* d = nullptr;
    return d;
  }

 private:
  static DATAMGR_DEVICE_SERVICES Table() {
    DATAMGR_DEVICE_SERVICES t = {};
    t.isConnected = [] { return Current()->connected; };
    // Disconnecting also ends the halted state and memory access, so a test need only clear
    // `connected`.
    t.isHalted = [] { return Current()->connected && Current()->halted; };
    t.isBigEndian = [] { return Current()->bigEndian; };
    t.canAccessMemory = [](U32) { return Current()->connected && Current()->canAccess; };
    // Goes on past missing bytes, marking each with state 1 and leaving its data untouched. The
    // call is counted even when it fails.
    t.readMemDirect = [](U64 addr, const char*, U32 count, U32, U32, U32, U8* data, U8* states) {
      FakeDevice* d = Current();
      d->directReads++;
      int n = 0;
      for (U32 i = 0; i < count; i++) {
        auto it = d->mem.find(addr + i);
        if (it == d->mem.end()) {
          if (states) states[i] = 1;
          continue;
        }
        data[i] = it->second;
        if (states) states[i] = 0;
        n++;
      }
      // All or nothing in the result: 3 of 4 bytes found returns 0, although those 3 are already
      // in data.
      return n == (int)count ? n : 0;
    };
    t.readMemSimple = [](U64 addr, U32 count, U32, U32, const char*, U8* data, U8* states) {
      FakeDevice* d = Current();
      d->directReads++;
      for (U32 i = 0; i < count; i++) {
        auto it = d->mem.find(addr + i);
        // Stops at the first missing byte, so later data and states stay unwritten, unlike in
        // readMemDirect.
        if (it == d->mem.end()) return 0;
        data[i] = it->second;
        if (states) states[i] = 0;
      }
      return (int)count;
    };
    t.readRegs = [](U32 count, const U32* idx, U64* values, U8* states) {
      FakeDevice* d = Current();
      d->regReads++;
      for (U32 i = 0; i < count; i++) {
        auto it = d->regs.find(idx[i]);
        // A missing register fails the whole call, but values before it have already been stored.
        if (it == d->regs.end()) return -1;
        values[i] = it->second;
        if (states) states[i] = 0;
      }
      return 0;
    };
    t.readSysReg = [](const char* name, U64* value) {
      auto it = Current()->sysRegs.find(name);
      if (it == Current()->sysRegs.end()) return -1;
      *value = it->second;
      return 0;
    };
    // Only records the request; no memory is looked at until Pump, so the answer shows the bytes
    // present then. A refused post leaves no job behind.
    t.scheduleReadMem = [](U64 addr, U32 count, U32, int, U32, const char* zone, int) {
      if (Current()->refuse) return -1;
      FakeJob j;
      j.kind = FakeJob::READ_MEM;
      j.addr = addr;
      j.count = count;
      // A null zone is kept as an empty string, which Pump turns back into null for the
      // completion.
      j.zone = zone ? zone : "";
      Current()->jobs.push_back(j);
      return 0;
    };
    t.scheduleReadRegs = [](U32 count, const U32* idx) {
      if (Current()->refuse) return -1;
      FakeJob j;
      j.kind = FakeJob::READ_REGS;
      j.regs.assign(idx, idx + count);
      Current()->jobs.push_back(j);
      return 0;
    };
    t.scheduleWriteMem = [](U64 addr, U32 count, const U8* data, int, U32, const char*) {
      if (Current()->refuse) return -1;
      FakeJob j;
      j.kind = FakeJob::WRITE_MEM;
      j.addr = addr;
      j.count = count;
      // The bytes are copied because the job is applied later, in RunWrites; until then `mem`
      // keeps its old content.
      j.data.assign(data, data + count);
      Current()->written.push_back(j);
      return 0;
    };
    t.scheduleWriteRegs = [](U32 count, const U32* idx, const U64* values) {
      if (Current()->refuse) return -1;
      FakeJob j;
      j.kind = FakeJob::WRITE_REGS;
      j.regs.assign(idx, idx + count);
      j.values.assign(values, values + count);
      Current()->written.push_back(j);
      return 0;
    };
    t.waitForWrites = [] {
      // Counts each wait, even with no write pending. On return all posted writes are in `mem` and
      // `regs`.
      Current()->waits++;
      Current()->RunWrites();
    };
    // Debug register n is probe register n; 99 has none.
    t.probeRegIndex = [](U32 reg) { return reg == 99 ? -1 : (int)reg; };
    return t;
  }
  // Declared last, so it is built after the fields the services read and destroyed before them.
  TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES> m_guard;
};

// Records every answer it gets.
class RecordingListener : public CDeviceDataListener {
 public:
  struct Mem {
    U64 addr;
    U32 count;
    std::vector<U8> data, states;
  };
  std::vector<Mem> mem;
  int regAnswers = 0, sysAnswers = 0, symDone = 0, symFailed = 0;
  std::vector<U8> lastRegStates;
  U64 lastSymValue = 0, lastSysValue = 0;

  void OnDeviceReadMemDone(U64 addr, U32 count, const char*, const U8* data, const U8* states) override {
    // Copies both buffers, since Pump's vectors end with the job. Here states must not be null,
    // whereas the register handler below accepts null and records an empty list.
    mem.push_back({addr, count, std::vector<U8>(data, data + count), std::vector<U8>(states, states + count)});
  }
  void OnDeviceReadRegsDone(U32 count, const U32*, const U64*, const U8* states) override {
    regAnswers++;
    lastRegStates = states ? std::vector<U8>(states, states + count) : std::vector<U8>();
  }
  void OnDeviceReadSysRegDone(const char*, U64 value) override {
    sysAnswers++;
    lastSysValue = value;
  }
  void OnDeviceWriteSymDataDone(const ELF_SYM_LOC&, U32, const char*, U64 value) override {
    symDone++;
    lastSymValue = value;
  }
  void OnDeviceWriteSymDataFailed(const ELF_SYM_LOC&, U32, const char*) override { symFailed++; }
};

// A location of one piece in memory; fields not set here keep what DATAMGR_ZeroLocation gives. The
// default size of 0 states no piece size.
inline ELF_SYM_LOC MemLoc(U64 addr, U64 size = 0) {
  ELF_SYM_LOC l = DATAMGR_ZeroLocation();
  l.count = 1;
  l.pieces[0].kind = LOC_ADDR;
  l.pieces[0].address = addr;
  l.pieces[0].size = size;
  return l;
}
inline ELF_SYM_LOC RegLoc(I32 reg) {
  ELF_SYM_LOC l = DATAMGR_ZeroLocation();
  l.count = 1;
  l.pieces[0].kind = LOC_REG;
  l.pieces[0].reg = reg;
  return l;
}
// The value travels in the location itself, so no device read is needed: 0x41 with type char gives
// the text 65 ('A').
inline ELF_SYM_LOC ConstLoc(U64 value) {
  ELF_SYM_LOC l = DATAMGR_ZeroLocation();
  l.count = 1;
  l.pieces[0].kind = LOC_CONST;
  l.pieces[0].value = value;
  return l;
}
