// The target-data cache against a scripted device: the zone rule, caching
// and invalidation, gap reads, request bookkeeping, refused posts and
// failed reads, writes in the target's byte order.
#include <gtest/gtest.h>

#include "expr/datamgr.h"
#include "fake_device.h"
#include "common/log_capture.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"

namespace {

CDeviceDataManager* DM() { return CDeviceDataManager::Instance(); }

TEST(DataManager, ZoneRule) {
  FakeDevice dev;
  APPVAR_SetText(VAR_MEM_ZONE_RUNNING, "AHB-AP");
  dev.halted = false;
  EXPECT_STREQ(CDeviceDataManager::GetAccessMemZone(""), "AHB-AP");
  EXPECT_STREQ(CDeviceDataManager::GetAccessMemZone("APB"), "APB");
  dev.halted = true;
  EXPECT_EQ(CDeviceDataManager::GetAccessMemZone(nullptr), nullptr);
  dev.halted = false;
  APPVAR_SetText(VAR_MEM_ZONE_RUNNING, "Default");
  EXPECT_EQ(CDeviceDataManager::GetAccessMemZone(nullptr), nullptr);
  APPVAR_SetText(VAR_MEM_ZONE_RUNNING, "");
  EXPECT_TRUE(CDeviceDataManager::IsSameMemZone(nullptr, "Default"));
  EXPECT_TRUE(CDeviceDataManager::IsSameMemZone("Default", ""));
  EXPECT_FALSE(CDeviceDataManager::IsSameMemZone("A", "B"));
  EXPECT_TRUE(CDeviceDataManager::IsSameMemZone("A", "A"));
}

TEST(DataManager, ReadMemCachesWhileHaltedAndServesOffline) {
  FakeDevice dev;
  dev.SetMem(0x1000, {1, 2, 3, 4, 5, 6, 7, 8});
  U8 data[8] = {}, st[8];
  // Offline and never read: the count comes back, every state 3.
  dev.connected = false;
  EXPECT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, 0, data, st), 8);
  for (U8 s : st) EXPECT_EQ(s, CS_INVALID);
  EXPECT_EQ(dev.directReads, 0);
  dev.connected = true;
  // Flag 2 reads the probe and stores nothing.
  EXPECT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, DATAMGR_FLAG_BYPASS_CACHE, data, st), 8);
  EXPECT_EQ(dev.directReads, 1);
  EXPECT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, 0, data, st), 8);
  EXPECT_EQ(dev.directReads, 2);
  EXPECT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, 0, data, st), 8);
  EXPECT_EQ(dev.directReads, 2) << "the second read comes from the cache";
  EXPECT_EQ(data[7], 8);
  // A halt invalidates: the probe is read again.
  DM()->OnDeviceHaltDone(0, 0);
  EXPECT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, 0, data, st), 8);
  EXPECT_EQ(dev.directReads, 3);
  // Each invalidating event.
  void (*events[])() = {
      [] { DM()->OnDeviceResumeDone(0); },    [] { DM()->OnDeviceResetDone(0, 0); },
      [] { DM()->OnDeviceStepped(0); },       [] { DM()->OnDeviceEvalBPCondition(0); },
      [] { DM()->OnDeviceWriteAccess(false); }, [] { DM()->OnDeviceConnectDone(0); },
      [] { DM()->OnDeviceDisconnectDone(); }, [] { DM()->OnDeviceResetExecStateDone(); },
      [] { DM()->OnDeviceEndianessChanged(0, 0); }};
  for (auto ev : events) {
    ASSERT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, 0, data, st), 8);
    int before = dev.directReads;
    ev();
    ASSERT_EQ(DM()->ReadMem(0x1000, nullptr, 8, 0, 0, 0, data, st), 8);
    EXPECT_EQ(dev.directReads, before + 1);
  }
}

TEST(DataManager, ReadMemValueAnswersOnlyValidBytes) {
  FakeDevice dev;
  dev.SetMem(0x2000, {0x78, 0x56, 0x34, 0x12});
  U32 v = 0xDEADBEEF;
  EXPECT_EQ(DM()->ReadMemValue(0x2000, 3, 0, &v), 0);
  EXPECT_EQ(DM()->ReadMemValue(0x2000, 4, 0, &v), 4);
  EXPECT_EQ(v, 0x12345678u);
  // A cached failure is no answer.
  MEMCACHE_Ops.setStates(nullptr, 0x2000, 4, CS_FAILED);
  v = 0;
  EXPECT_EQ(DM()->ReadMemValue(0x2000, 4, 0, &v), 0);
  // Offline, bytes never read are no answer either.
  dev.connected = false;
  EXPECT_EQ(DM()->ReadMemValue(0x3000, 4, 0, &v), 0);
  // Big-endian target: the value comes in host order.
  dev.connected = true;
  dev.bigEndian = true;
  DM()->InvalidateAll();
  EXPECT_EQ(DM()->ReadMemValue(0x2000, 4, 0, &v), 4);
  EXPECT_EQ(v, 0x78563412u);
}

TEST(DataManager, WritesKeepTheCallersBufferAndReportRefusals) {
  FakeDevice dev;
  dev.bigEndian = true;
  U32 v = 0x11223344;
  EXPECT_EQ(DM()->WriteMemValue(0x100, 4, &v, 0), 0);
  EXPECT_EQ(v, 0x11223344u) << "the caller's buffer stays as it was";
  ASSERT_EQ(dev.written.size(), 1u);
  EXPECT_EQ(dev.written[0].data, (std::vector<U8>{0x11, 0x22, 0x33, 0x44}));
  dev.refuse = true;
  EXPECT_EQ(DM()->WriteMemValue(0x100, 4, &v, 0), -1);
  EXPECT_EQ(DM()->WriteMemValue(0x100, 3, &v, 0), -1);

  // Variable writes: a copy in target order; refusals and registers
  // without a probe index fail.
  dev.refuse = false;
  U8 val[4] = {0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(DM()->WriteSymDataAsync(MemLoc(0x200), 4, nullptr, 0, val), 0);
  EXPECT_EQ(val[0], 0x44);
  EXPECT_EQ(dev.written.back().data, (std::vector<U8>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(DM()->WriteSymDataAsync(RegLoc(3), 4, nullptr, 0, val), 0);
  EXPECT_EQ(dev.written.back().kind, FakeJob::WRITE_REGS);
  EXPECT_EQ(dev.written.back().values[0], 0x11223344u);
  EXPECT_EQ(DM()->WriteSymDataAsync(RegLoc(99), 4, nullptr, 0, val), -1);
  EXPECT_EQ(DM()->WriteSymDataAsync(RegLoc(ELF_REG_UNDEFINED), 4, nullptr, 0, val), -1);
  dev.refuse = true;
  EXPECT_EQ(DM()->WriteSymDataAsync(MemLoc(0x200), 4, nullptr, 0, val), -1);
  EXPECT_EQ(DM()->WriteSymDataAsync(RegLoc(3), 4, nullptr, 0, val), -1);

  // Offline writes go into the cache and later offline reads see them.
  dev.connected = false;
  const U8 bytes[2] = {9, 8};
  EXPECT_EQ(DM()->WriteMem(0x300, 2, bytes, -1, 0, nullptr), 2);
  U8 back[2], st[2];
  EXPECT_EQ(DM()->ReadMem(0x300, nullptr, 2, 0, 0, 0, back, st), 2);
  EXPECT_EQ(back[1], 8);
  EXPECT_EQ(st[0], CS_VALID);
}

// A write posted by the debugger is not yet on the target, and the device
// reports it done only later: reads after it, before that report, show the
// written value (the cached old one is dropped at once, and the direct read
// waits for the posted write). Nothing waits when nothing was written.
TEST(DataManager, ReadsAfterTheDebuggersOwnWriteSeeTheWrittenValue) {
  FakeDevice dev;
  dev.SetMem(0x400, {1, 0, 0, 0, 0xAA, 0xBB});
  dev.regs[3] = 7;
  U32 v = 0;
  ASSERT_EQ(DM()->ReadMemValue(0x400, 4, 0, &v), 4);
  ASSERT_EQ(v, 1u);
  U64 r = 0;
  ASSERT_EQ(DM()->ReadSymData(RegLoc(3), 4, nullptr, &r), 0);
  EXPECT_EQ(dev.waits, 0);

  const U32 five = 5;
  ASSERT_EQ(DM()->WriteMemValue(0x400, 4, &five, 0), 0);
  EXPECT_EQ(DM()->ReadMemValue(0x400, 4, 0, &v), 4);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(dev.waits, 1);
  // Through a variable's location, and a range read.
  const U8 six[4] = {6, 0, 0, 0};
  ASSERT_EQ(DM()->WriteSymDataAsync(MemLoc(0x400), 4, nullptr, 0, six), 0);
  U64 value = 0;
  EXPECT_EQ(DM()->ReadSymData(MemLoc(0x400), 4, nullptr, &value), 0);
  EXPECT_EQ(value, 6u);
  const U8 seven[2] = {7, 7};
  ASSERT_EQ(DM()->WriteMem(0x403, 2, seven, -1, 0, nullptr), 0);
  U8 bytes[6] = {}, st[6];
  EXPECT_EQ(DM()->ReadMem(0x400, nullptr, 6, 0, 0, 0, bytes, st), 6);
  EXPECT_EQ(std::vector<U8>(bytes, bytes + 6), (std::vector<U8>{6, 0, 0, 7, 7, 0xBB}));
  // A register variable.
  const U8 nine[4] = {9, 0, 0, 0};
  ASSERT_EQ(DM()->WriteSymDataAsync(RegLoc(3), 4, nullptr, 0, nine), 0);
  EXPECT_EQ(DM()->ReadSymData(RegLoc(3), 4, nullptr, &r), 0);
  EXPECT_EQ(r, 9u);
  const int waits = dev.waits;
  // Cached again: no read and no wait.
  const int reads = dev.directReads;
  EXPECT_EQ(DM()->ReadMemValue(0x400, 4, 0, &v), 4);
  EXPECT_EQ(v, 0x07000006u);
  EXPECT_EQ(dev.directReads, reads);
  EXPECT_EQ(dev.waits, waits);
  // A refused write changes nothing.
  dev.refuse = true;
  EXPECT_EQ(DM()->WriteMemValue(0x400, 4, &five, 0), -1);
  EXPECT_EQ(DM()->ReadMemValue(0x400, 4, 0, &v), 4);
  EXPECT_EQ(v, 0x07000006u);
  EXPECT_EQ(dev.waits, waits);
}

TEST(DataManager, SymbolDataReads) {
  FakeDevice dev;
  U8 b = 0xEE;
  // A constant answers without cache or target, even offline.
  dev.connected = false;
  EXPECT_EQ(DM()->ReadSymData(ConstLoc(0x1234), 1, nullptr, &b), 0);
  EXPECT_EQ(b, 0x34);
  U32 v = 0xFFFFFFFF;
  EXPECT_EQ(DM()->ReadSymData(MemLoc(0x4000), 4, nullptr, &v), -1);
  EXPECT_EQ(v, 0u);
  dev.connected = true;
  dev.SetMem(0x4000, {1, 0, 0, 0});
  EXPECT_EQ(DM()->ReadSymData(MemLoc(0x4000), 4, nullptr, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(dev.directReads, 1);
  EXPECT_EQ(DM()->ReadSymData(MemLoc(0x4000), 4, nullptr, &v), 0);
  EXPECT_EQ(dev.directReads, 1);
  // Registers through the register cache.
  dev.regs[5] = 0xCAFEF00D;
  EXPECT_EQ(DM()->ReadSymData(RegLoc(5), 4, nullptr, &v), 0);
  EXPECT_EQ(v, 0xCAFEF00Du);
  EXPECT_EQ(REGCACHE_State.status[5], CS_VALID);
  // A failed halted read is cached as failed and told as such.
  RecordingListener l;
  EXPECT_EQ(DM()->ReadSymData(MemLoc(0x5000), 4, nullptr, &v), -1);
  EXPECT_EQ(DM()->_GetCachedSymData(MemLoc(0x5000), 4, nullptr, nullptr, &l), CS_FAILED);
  EXPECT_EQ(l.symFailed, 1);
  // Locations that are not evaluated are refused.
  ELF_SYM_LOC frame = MemLoc(0);
  frame.pieces[0].kind = 11;
  EXPECT_EQ(DM()->WriteSymDataAsync(frame, 4, nullptr, 0, (const U8*)&v), -1);
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, frame, 4, 0, nullptr), 1);
}

TEST(DataManager, PieceSizeAboveEightStopsEveryWalk) {
  FakeDevice dev;
  ELF_SYM_LOC loc = MemLoc(0x100, 4);
  loc.count = 2;
  loc.pieces[1] = loc.pieces[0];
  loc.pieces[1].address = 0x200;
  loc.pieces[1].size = 12;
  U8 v[8];
  EXPECT_EQ(DM()->_ReadSymDataFromCache(loc, 8, nullptr, v), 1);
  EXPECT_EQ(DM()->_ReadSymDataFromTarget(loc, 8, nullptr, v), 1);
  // One piece: the length replaces the size first.
  dev.SetMem(0x100, {1, 2, 3, 4});
  EXPECT_EQ(DM()->ReadSymData(MemLoc(0x100, 12), 4, nullptr, v), 0);
}

TEST(DataManager, AsyncMemoryFromCacheAndGaps) {
  FakeDevice dev;
  std::vector<U8> bytes(64);
  for (int i = 0; i < 64; i++) bytes[i] = (U8)i;
  dev.SetMem(0x8000, bytes);
  RecordingListener l;
  // A fully cached range answers before the call returns.
  U8 d[32], st[32];
  ASSERT_EQ(DM()->ReadMem(0x8000, nullptr, 32, 0, 0, 0, d, st), 32);
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0x8000, 32, nullptr, 0, 0, 0, 3), 0);
  EXPECT_EQ(l.mem.size(), 1u);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  // Bytes 8-11 invalid: one job for exactly those.
  MEMCACHE_Ops.setStates(nullptr, 0x8008, 4, CS_INVALID);
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0x8000, 32, nullptr, 0, 0, 0, 3), 2);
  ASSERT_EQ(dev.jobs.size(), 1u);
  EXPECT_EQ(dev.jobs[0].addr, 0x8008u);
  EXPECT_EQ(dev.jobs[0].count, 4u);
  EXPECT_EQ(MEMCACHE_Ops.getState(nullptr, 0x8008, 4), CS_PENDING);
  // Asked again while pending: one request, one answer.
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0x8000, 32, nullptr, 0, 0, 0, 3), 2);
  EXPECT_EQ(dev.jobs.size(), 1u);
  EXPECT_EQ(DM()->PendingRequestCount(), 1);
  dev.Pump();
  EXPECT_EQ(l.mem.size(), 2u);
  EXPECT_EQ(l.mem.back().data[9], 9);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  // A 4-byte gap two above a multiple of 4 is read aligned, 6 bytes.
  MEMCACHE_Ops.setStates(nullptr, 0x8012, 4, CS_INVALID);
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0x8000, 32, nullptr, 0, 0, 0, 3), 2);
  ASSERT_EQ(dev.jobs.size(), 1u);
  EXPECT_EQ(dev.jobs[0].addr, 0x8010u);
  EXPECT_EQ(dev.jobs[0].count, 6u);
  dev.Pump();
  // Seven gaps: five gap jobs, then one for the whole range.
  for (int g = 0; g < 7; g++) MEMCACHE_Ops.setStates(nullptr, 0x8000 + 4 * g + 1, 1, CS_INVALID);
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0x8000, 32, nullptr, 0, 0, 0, 3), 2);
  ASSERT_EQ(dev.jobs.size(), 6u);
  EXPECT_EQ(dev.jobs[5].addr, 0x8000u);
  EXPECT_EQ(dev.jobs[5].count, 32u);
  dev.Pump();
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  // A window's read-ahead of the gaps while the target may not be accessed
  // (the halt flag still standing behind a queued resume, no background
  // access) posts nothing and leaves the bytes to be read later.
  MEMCACHE_Ops.setStates(nullptr, 0x8020, 8, CS_INVALID);
  dev.canAccess = false;
  EXPECT_EQ(DM()->ReadInvalidatedMemAsync(0x8020, 8, nullptr, 0, 0, DATAMGR_FLAG_SYM_DATA, 3), 0);
  EXPECT_TRUE(dev.jobs.empty());
  EXPECT_EQ(MEMCACHE_Ops.getState(nullptr, 0x8020, 8), CS_INVALID);
  dev.canAccess = true;
  EXPECT_EQ(DM()->ReadInvalidatedMemAsync(0x8020, 8, nullptr, 0, 0, DATAMGR_FLAG_SYM_DATA, 3), 0);
  EXPECT_EQ(dev.jobs.size(), 1u);
  dev.Pump();
}

TEST(DataManager, FailedAndRefusedReadsAreAnswered) {
  FakeDevice dev;
  RecordingListener l;
  // The job fails: the listener gets state bytes 1.
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0x9000, 8, nullptr, 0, 0, 0, 3), 2);
  dev.Pump();
  ASSERT_EQ(l.mem.size(), 1u);
  for (U8 s : l.mem[0].states) EXPECT_EQ(s, CS_FAILED);
  // A refused post: answered at once as failed, not left pending.
  dev.SetMem(0xA000, {1, 2, 3, 4});
  dev.refuse = true;
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0xA000, 4, nullptr, 0, 0, 0, 3), CS_FAILED);
  ASSERT_EQ(l.mem.size(), 2u);
  for (U8 s : l.mem[1].states) EXPECT_EQ(s, CS_FAILED);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, MemLoc(0xA000), 4, 0, nullptr), CS_FAILED);
  EXPECT_EQ(l.symFailed, 1);
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, RegLoc(7), 4, 0, nullptr), CS_FAILED);
  EXPECT_EQ(REGCACHE_State.status[7], CS_FAILED);
  EXPECT_EQ(l.symFailed, 2);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  // The next invalidation lets them be read again.
  dev.refuse = false;
  DM()->OnDeviceHaltDone(0, 0);
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0xA000, 4, nullptr, 0, 0, 0, 3), 2);
  dev.Pump();
  EXPECT_EQ(l.mem.back().states[0], CS_VALID);

  // A failed system-register read answers its request.
  CDeviceDataManager::Instance()->AddPendingRequest(CDeviceDataManager::MakeSysRegRequest(&l, "MPU_CTRL"));
  EXPECT_EQ(DM()->ReadSysRegFromCache("MPU_CTRL", nullptr), REGCACHE_INVALID);
  DM()->OnDeviceReadSysRegFailed("MPU_CTRL");
  EXPECT_EQ(l.sysAnswers, 1);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  DM()->OnDeviceReadSysRegDone("CONTROL", 0x3);
  U64 sv = 0;
  EXPECT_EQ(DM()->ReadSysReg("CONTROL", &sv), 0);
  EXPECT_EQ(sv, 3u);
}

TEST(DataManager, RequestsAcrossEventsAndListenerLifetime) {
  FakeDevice dev;
  dev.SetMem(0xB000, std::vector<U8>(16, 7));
  {
    RecordingListener gone;
    EXPECT_EQ(DM()->ReadMemAsync(&gone, 0xB000, 16, nullptr, 0, 0, 0, 3), 2);
    EXPECT_EQ(MEMCACHE_Ops.getState(nullptr, 0xB000, 16), CS_PENDING);
    // Invalidation keeps the request; a connect drops it.
    DM()->OnDeviceHaltDone(0, 0);
    EXPECT_EQ(DM()->PendingRequestCount(), 1);
  }
  // The destroyed listener's range is back to invalid.
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  EXPECT_EQ(MEMCACHE_Ops.getState(nullptr, 0xB000, 16), CS_INVALID);
  dev.jobs.clear();
  RecordingListener l;
  EXPECT_EQ(DM()->ReadMemAsync(&l, 0xB000, 16, nullptr, 0, 0, 0, 3), 2);
  EXPECT_EQ(dev.jobs.size(), 1u) << "a later read posts a new job";
  DM()->OnDeviceConnectDone(0);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  dev.Pump();
  EXPECT_TRUE(l.mem.empty());

  // Register answers that arrive after a resume change nothing.
  U32 idx[3] = {1, 2, 3};
  EXPECT_EQ(DM()->ReadInvalidatedRegsAsync(3, idx), 3);
  dev.halted = false;
  dev.regs[1] = dev.regs[2] = dev.regs[3] = 5;
  dev.Pump();
  EXPECT_EQ(REGCACHE_State.status[1], CS_PENDING);
  // 200 registers are requested like 2.
  dev.halted = true;
  DM()->InvalidateAll();
  REGCACHE_State.regCount = 256;
  std::vector<U32> many(200);
  for (U32 i = 0; i < 200; i++) {
    many[i] = i;
    dev.regs[i] = i * 3;
  }
  DM()->AddPendingRequest(CDeviceDataManager::MakeRegsRequest(&l, 200, many.data()));
  EXPECT_EQ(DM()->ReadRegsFromCache(200, many.data(), &l), CS_INVALID);
  EXPECT_EQ(DM()->ReadInvalidatedRegsAsync(200, many.data()), 200);
  dev.Pump();
  EXPECT_EQ(l.regAnswers, 1);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
  // Three registers, one pending: all three are read and cached.
  REGCACHE_State.status[10] = CS_VALID;
  REGCACHE_State.status[11] = CS_PENDING;
  REGCACHE_State.status[12] = CS_VALID;
  U32 three[3] = {10, 11, 12};
  U64 vals[3];
  int before = dev.regReads;
  EXPECT_EQ(DM()->ReadRegs(3, three, vals, nullptr), 0);
  EXPECT_EQ(dev.regReads, before + 1);
  EXPECT_EQ(vals[1], 33u);
  EXPECT_EQ(REGCACHE_State.status[11], CS_VALID);
  // An index beyond the register count is never answered from the cache.
  U32 beyond = 300;
  dev.regs[300] = 1;
  before = dev.regReads;
  EXPECT_EQ(DM()->ReadRegs(1, &beyond, vals, nullptr), 0);
  EXPECT_EQ(dev.regReads, before + 1);
}

// A run purges the reads queued for the halt before it, unanswered. The
// same range read at the next halt is answered by that read, and an answer
// of a job that ended before the state moved on is read again.
TEST(DataManager, ReadsOfAnEarlierStateNeitherStallNorServeALaterOne) {
  FakeDevice dev;
  TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES> counted(DATAMGR_SetServices, DATAMGR_GetServices,
                                                      FakeDevice::WithGenerations());
  dev.SetMem(0xD000, {1, 2, 3, 4});
  RecordingListener first;
  EXPECT_EQ(DM()->ReadSymDataAsync(&first, MemLoc(0xD000), 4, 0, nullptr), 2);
  dev.jobs.clear();  // purged by the run
  dev.generation += 2;
  DM()->OnDeviceResumeDone(0);
  DM()->OnDeviceHaltDone(0, 0);
  RecordingListener next;
  EXPECT_EQ(DM()->ReadSymDataAsync(&next, MemLoc(0xD000), 4, 0, nullptr), 2);
  ASSERT_EQ(dev.jobs.size(), 1u);
  dev.Pump();
  EXPECT_EQ(next.symDone, 1);
  EXPECT_EQ(next.lastSymValue, 0x04030201u);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);

  // A job carried out before the target ran again: its bytes are read anew.
  DM()->OnDeviceHaltDone(0, 0);
  RecordingListener late;
  EXPECT_EQ(DM()->ReadSymDataAsync(&late, MemLoc(0xD000), 4, 0, nullptr), 2);
  dev.SetMem(0xD000, {5, 6, 7, 8});
  dev.endedIn = dev.generation;
  dev.generation += 2;
  dev.Pump();
  EXPECT_EQ(late.symDone, 0) << "an answer of the state before is not taken";
  ASSERT_EQ(dev.jobs.size(), 1u) << "read again";
  dev.endedIn = ~0ull;
  dev.Pump();
  EXPECT_EQ(late.symDone, 1);
  EXPECT_EQ(late.lastSymValue, 0x08070605u);
  EXPECT_EQ(DM()->PendingRequestCount(), 0);
}

TEST(DataManager, AsyncSymbolDataAnsweredOnce) {
  FakeDevice dev;
  dev.SetMem(0xC000, {0x10, 0x20, 0x30, 0x40});
  RecordingListener l;
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, MemLoc(0xC000), 4, 0, nullptr), 2);
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, MemLoc(0xC000), 4, 0, nullptr), 2);
  EXPECT_EQ(DM()->PendingRequestCount(), 1);
  dev.Pump();
  EXPECT_EQ(l.symDone, 1);
  EXPECT_EQ(l.lastSymValue, 0x40302010u);
  // Now cached: answered at once.
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, MemLoc(0xC000), 4, 0, nullptr), 0);
  EXPECT_EQ(l.symDone, 2);
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, ConstLoc(5), 4, 0, nullptr), 0);
  EXPECT_EQ(l.lastSymValue, 5u);
  // Running: registers are refused, memory is read afresh.
  dev.halted = false;
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, RegLoc(2), 4, 0, nullptr), 1);
  EXPECT_EQ(DM()->ReadSymDataAsync(&l, MemLoc(0xC000), 4, 0, nullptr), 2);
}

TEST(DataManager, ZeroFilledLocationsCompareByteWise) {
  ELF_SYM_LOC a, b;
  memset(&a, 0xAB, sizeof a);
  memset(&b, 0xCD, sizeof b);
  for (ELF_SYM_LOC* l : {&a, &b}) {
    l->count = 1;
    for (ELF_LOC_PIECE& p : l->pieces) {
      p.kind = 2;
      p.address = 0x100;
      p.size = 4;
      p.reg = 0;
      p.offset = 0;
      p.value = 0;
      p.innerKind = 0;
      p.innerAddress = 0;
      p.innerReg = 0;
      p.innerOffset = 0;
    }
  }
  DATAMGR_ZeroFill(a);
  DATAMGR_ZeroFill(b);
  EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

}  // namespace

namespace {

// Pieces of a big-endian program are laid last piece first.
TEST(DataManager, BigEndianProgramsLayPiecesLastFirst) {
  TEST_EnsureCoreApp("expr_tests");
  ASSERT_EQ(ELF_Open(QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3be_O0_dw5.elf")), 0);
  ASSERT_EQ(ELF_GetByteOrder(), 1);
  FakeDevice dev;
  dev.regs[1] = 0x1111;
  dev.regs[2] = 0x2222;
  ELF_SYM_LOC loc = RegLoc(1);
  loc.count = 2;
  loc.pieces[0].size = 2;
  loc.pieces[1] = loc.pieces[0];
  loc.pieces[1].reg = 2;
  U32 v = 0;
  EXPECT_EQ(CDeviceDataManager::Instance()->ReadSymData(loc, 4, nullptr, &v), 0);
  EXPECT_EQ(v, 0x11112222u);
  ELF_Close();
  v = 0;
  CDeviceDataManager::Instance()->InvalidateAll();
  EXPECT_EQ(CDeviceDataManager::Instance()->ReadSymData(loc, 4, nullptr, &v), 0);
  EXPECT_EQ(v, 0x22221111u) << "little-endian: first piece first";
}

}  // namespace
