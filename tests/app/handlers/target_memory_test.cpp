// The commands on target memory, registers and the memory map, driven from
// the console and the socket: the simulated target's RAM, files written and
// read back, the register fake over the device's register jobs, and the
// memory map model.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "device/memmap.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/sysvar.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/memory/memusage.h"
#include "common/services_guard.h"

namespace {

using handlers::ROW;

void Connect() { handlers::ConnectTarget(); }

// Target memory straight from the probe, past every cache; empty when the
// read fails.
QByteArray MemReadBack(U64 addr, U32 size) {
  QByteArray data(size, '\0');
  std::vector<U8> states(size, 3);
  const int n = GetDevice()->ReadMem(addr, size, size, 0, MA_ALLOW_TARGET, nullptr, (U8*)data.data(), states.data());
  return n == (int)size ? data : QByteArray();
}

void Drain() { handlers::DrainWrites(); }

QString MemTemp(const char* name) { return handlers::TempDir() + QLatin1Char('/') + QLatin1String(name); }

TEST(TargetMemory, RefusedWhileDisconnected) {
  handlers::DisconnectTarget();
  handlers::RunRows(
      {
          {"Target.WriteU32 (20000000, 1)", {"Target.WriteU32 (20000000, 1);", "Not connected."}, -1},
          {"Target.LoadMemoryMap ()", {"Target.LoadMemoryMap();", "Wrong parameter count."}, -1},
      },
      "disconnected");
  // A fill while disconnected lands in the cached image and still says so.
  handlers::RunRows({{"Target.FillMemory (20000100, 4, 0xA5)", {"Target.FillMemory (20000100, 4, 0xA5);", "Not connected."}, 0}},
                    "disconnected fill");
  U32 cached = 0;
  EXPECT_EQ(CDeviceDataManager::Instance()->ReadMemValue(0x20000100, 4, 0, &cached), 4);
  EXPECT_EQ(cached, 0xA5A5A5A5u);
}

TEST(TargetMemory, ReadsWritesAndFills) {
  Connect();
  handlers::RunRows(
      {
          {"Target.WriteU32 (20000000, 0x11223344)", {"Target.WriteU32 (20000000, 0x11223344);"}, 0},
          {"Target.WriteU16 (20000004, 10)", {"Target.WriteU16 (20000004, 10);"}, 0},
          {"Target.WriteU8 (20000006, 0x10)", {"Target.WriteU8 (20000006, 0x10);"}, 0},
          {"Target.WriteU32 (2000000G, 1)", {"Target.WriteU32 (2000000G, 1);", "Invalid parameter: 2000000G"}, -1},
          {"Target.WriteU32 (20000000, x)", {"Target.WriteU32 (20000000, x);", "Invalid parameter: x"}, -1},
          {"Target.WriteU32 (20000000, 1, 0, 0)", {"Target.WriteU32 (20000000, 1, 0, 0);", "Wrong parameter count."}, -1},
      },
      "writes");
  Drain();
  EXPECT_EQ(MemReadBack(0x20000000, 7), QByteArray::fromHex("44332211" "0a00" "10"));
  handlers::RunRows(
      {
          // The address is always hexadecimal; the byte count is the value,
          // the bytes are the data.
          {"Target.ReadU32 (20000000)", {"Target.ReadU32 (20000000); // returns 0x4, data is 0x11223344"}, 4},
          {"Target.ReadU16 (0x20000004)", {"Target.ReadU16 (0x20000004); // returns 0x2, data is 0xA"}, 2},
          {"Target.ReadU8 (20000006, 1)", {}, 1},
          {"Target.ReadU32 (30000000)", {"Target.ReadU32 (30000000); // returns -1, data is 0x0", "Could not read target memory."}, -1},
          {"Target.ReadU64 (zz)", {"Target.ReadU64 (zz); // returns -1", "Invalid parameter."}, -1},
      },
      "reads");
  handlers::RunRows(
      {
          {"Target.FillMemoryEx (20000000, 8, 2, 0x1234)", {"Target.FillMemoryEx (20000000, 8, 2, 0x1234);"}, 0},
          {"Target.FillMemoryEx (20000010, 7, 3, 0xABCDEF)", {"Target.FillMemoryEx (20000010, 7, 3, 0xABCDEF);"}, 0},
          {"Target.FillMemory (20000020, 3, 0x1FF)", {"Target.FillMemory (20000020, 3, 0x1FF);"}, 0},
      },
      "fills");
  Drain();
  EXPECT_EQ(MemReadBack(0x20000000, 8), QByteArray::fromHex("3412341234123412"));
  EXPECT_EQ(MemReadBack(0x20000010, 7), QByteArray::fromHex("efcdabefcdabef"));
  EXPECT_EQ(MemReadBack(0x20000020, 3), QByteArray::fromHex("ffffff"));
}

TEST(TargetMemory, RefusedArgumentsChangeNothing) {
  Connect();
  const QByteArray before = MemReadBack(0x20000000, 0x40);
  ASSERT_EQ(before.size(), 0x40);
  handlers::RunRows(
      {
          // Widths other than 1, 2, 3, 4 and 8 (258 is not read as 2).
          {"Target.FillMemoryEx (20000000, 8, 0, 1)", {"Target.FillMemoryEx (20000000, 8, 0, 1);", "Invalid parameter: 0"}, -1},
          {"Target.FillMemoryEx (20000000, 8, 5, 1)", {"Target.FillMemoryEx (20000000, 8, 5, 1);", "Invalid parameter: 5"}, -1},
          {"Target.FillMemoryEx (20000000, 8, 258, 1)", {"Target.FillMemoryEx (20000000, 8, 258, 1);", "Invalid parameter: 258"}, -1},
          // A size the write's count cannot carry is not cut to its low bits.
          {"Target.FillMemory (20000000, 0x100000008, 1)", {"Target.FillMemory (20000000, 0x100000008, 1);", "Invalid parameter: 0x100000008"}, -1},
          {"Target.FillMemory (20000000, 1000000001, 1)", {"Target.FillMemory (20000000, 1000000001, 1);", "Invalid parameter: 1000000001"}, -1},
          {"Target.FillMemory (20000000, 8)", {"Target.FillMemory (20000000, 8);", "Invalid parameter."}, -1},
          {"Target.ReadMemory (20000000, 0x4000001)", {"Target.ReadMemory (20000000, 0x4000001); // returns -1", "Invalid parameter: 0x4000001"}, -1},
          {"Target.ReadMemory (20000000, 0)", {"Target.ReadMemory (20000000, 0); // returns 0x0"}, 0},
          {"Target.SetEndianess (x)", {"Target.SetEndianess (x);", "Invalid parameter."}, -1},
          {"Target.PowerOn (maybe)", {"Target.PowerOn (maybe);", "Invalid parameter."}, -1},
      },
      "refused");
  Drain();
  EXPECT_EQ(MemReadBack(0x20000000, 0x40), before);
}

TEST(TargetMemory, BlockReadStopsAtTheFirstBadByte) {
  Connect();
  handlers::Console("Target.FillMemory (2000FFF8, 8, 0x5A)");
  Drain();
  const handlers::RUN run = handlers::Both("Target.ReadMemory (2000FFF8, 16)");
  EXPECT_EQ(run.result, 8);
  const I32 id = CMD_FindByName("Target.ReadMemory");
  EXPECT_EQ(CMD_GetResultData(id), QByteArray(8, '\x5A'));
  const handlers::RUN bad = handlers::Both("Target.ReadMemory (30000000, 16)");
  EXPECT_EQ(bad.result, 0);
  EXPECT_EQ(bad.lines.value(1), QStringLiteral("Could not read target memory."));
}

TEST(TargetMemory, SaveMemoryWritesOnlyAfterACompleteRead) {
  Connect();
  handlers::Console("Target.FillMemoryEx (20001000, 0x100, 4, 0xDEADBEEF)");
  Drain();
  const QString path = MemTemp("dump.bin");
  QFile::remove(path);
  handlers::RUN run = handlers::Both(QStringLiteral("Target.SaveMemory (\"%1\", 20001000, 0x100)").arg(path));
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(VxFile::ReadData(path), MemReadBack(0x20001000, 0x100));
  // A failing read keeps the old file as it was.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("old contents");
  f.close();
  run = handlers::Both(QStringLiteral("Target.SaveMemory (\"%1\", 2000FF00, 0x200)").arg(path));
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Could not read target memory."));
  EXPECT_EQ(VxFile::ReadData(path), QByteArray("old contents"));
  run = handlers::Both(QStringLiteral("Target.SaveMemory (\"%1\", 20000000, 0x100000008)").arg(path));
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(VxFile::ReadData(path), QByteArray("old contents"));
  run = handlers::Both(QStringLiteral("Target.SaveMemory (\"%1\", 20000000, 0)").arg(path));
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Out of memory."));
  EXPECT_EQ(VxFile::ReadData(path), QByteArray("old contents"));
}

// A device node is written in place, never replaced by a temporary file:
// /dev/full refuses the bytes, the command reports the failure and the node
// stays the character device it was.
TEST(TargetMemory, SaveMemoryToADeviceFailsAndKeepsTheNode) {
  struct stat before {};
  if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
  Connect();
  const handlers::RUN run = handlers::Both("Target.SaveMemory (\"/dev/full\", 20000000, 0x100)");
  EXPECT_EQ(run.result, -1) << run.lines.join('|').toStdString();
  EXPECT_EQ(run.lines.size(), 2) << run.lines.join('|').toStdString();
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Error saving memory data to file: No space left on device"));
  struct stat after {};
  ASSERT_EQ(stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Loads a file into target memory with the program download and waits until
// the device has run it.
handlers::RUN LoadMemory(const QString& args) {
  const handlers::RUN run = handlers::Both(QStringLiteral("Target.LoadMemory (%1)").arg(args));
  GetDevice()->WaitForJobCompletionOrTO(JT_END_DOWNLOAD, true, 20000);
  return run;
}

TEST(TargetMemory, LoadMemoryWritesTheFileAtTheAddress) {
  Connect();
  QByteArray data(4096, '\0');
  for (int i = 0; i < data.size(); i++) data[i] = (char)(i * 7 + (i >> 8));
  const QString path = MemTemp("load.bin");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
  f.close();
  handlers::RUN run = LoadMemory(QStringLiteral("\"%1\", 20000000").arg(path));
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  EXPECT_EQ(run.lines.size(), 1) << run.lines.join('|').toStdString();
  EXPECT_TRUE(run.lines.value(0).contains(path)) << run.lines.join('|').toStdString();
  ASSERT_TRUE(handlers::WaitFor([&] { return MemReadBack(0x20000000, 4096) == data; }));
  // Refusals write nothing.
  handlers::Console("Target.FillMemory (20002000, 0x100, 0x11)");
  Drain();
  const QByteArray before = MemReadBack(0x20002000, 0x100);
  const QString missing = MemTemp("nothere.bin");
  handlers::RunRows(
      {
          {"Target.LoadMemory ()", {"Target.LoadMemory();", "Wrong parameter count."}, -1},
          {"Target.LoadMemory (\"x.bin\")", {"Target.LoadMemory (\"x.bin\");", "Wrong parameter count."}, -1},
      },
      "load counts");
  run = LoadMemory(QStringLiteral("\"%1\", 20002000").arg(missing));
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.lines.value(1), QStringLiteral("File not found: ") + missing) << run.lines.join('|').toStdString();
  run = LoadMemory(QStringLiteral("\"%1\", zz").arg(path));
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Invalid parameter: zz"));
  // The file would run past the end of the address space.
  run = LoadMemory(QStringLiteral("\"%1\", FFFFFFFFFFFFF800").arg(path));
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Invalid parameter: FFFFFFFFFFFFF800"));
  run = LoadMemory(QStringLiteral("\"%1\", 20002000, \"\", 1").arg(path));
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Wrong parameter count."));
  EXPECT_EQ(MemReadBack(0x20002000, 0x100), before);
  // While disconnected nothing is loaded, not even into the cached image.
  handlers::DisconnectTarget();
  run = LoadMemory(QStringLiteral("\"%1\", 20002000").arg(path));
  EXPECT_EQ(run.lines.value(1), QStringLiteral("Not connected."));
  Connect();
  EXPECT_EQ(MemReadBack(0x20002000, 0x100), before);
}

TEST(TargetMemory, AccessWidthIsStoredAsGiven) {
  handlers::RunRows(
      {
          {"Target.SetAccessWidth (AW_HALF_WORD)", {"Target.SetAccessWidth (AW_HALF_WORD);"}, 0},
      },
      "width");
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_ACCESS_WIDTH), 2);
  handlers::Console("Target.SetAccessWidth (3)");
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_ACCESS_WIDTH), 3);
  handlers::Console("Target.SetAccessWidth (AW_ANY)");
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_ACCESS_WIDTH), 0);
}

// ---- registers -----------------------------------------------------------------------

// Registers go through the program's own wiring: the core registers under
// the core plug-in's names, read through the target-data cache and written
// as the device's register jobs.

TEST(TargetRegisters, WriteAndReadByName) {
  Connect();
  handlers::RunRows(
      {
          {"Target.SetReg (\"R0\", 0x1234)", {"Target.SetReg (\"R0\", 0x1234);"}, 0},
          {"Target.SetReg (\"R1\", 077)", {"Target.SetReg (\"R1\", 077);"}, 0},
          {"Target.SetReg (\"R0\", x12)", {"Target.SetReg (\"R0\", x12);", "Not a number: x12"}, -1},
          {"Target.SetReg (\"NOREG\", 1)", {"Target.SetReg (\"NOREG\", 1);", "Invalid parameter: NOREG"}, -1},
          {"Target.SetReg (\"R2\", 5, 1)", {}, 0},
      },
      "set");
  Drain();
  handlers::RunRows(
      {
          {"Target.GetReg (\"R0\")", {"Target.GetReg (\"R0\"); // returns 0x1234"}, 0x1234},
          {"Target.GetReg (\"r1\")", {"Target.GetReg (\"r1\"); // returns 0x3F"}, 0x3F},
          {"Target.GetReg (\"R2\")", {"Target.GetReg (\"R2\"); // returns 0x5"}, 5},
          {"Target.GetReg (\"NOREG\")", {"Target.GetReg (\"NOREG\"); // returns -1", "Invalid parameter."}, -1},
          // Core registers are not memory-mapped.
          {"Register.Addr (\"R0\")", {"Register.Addr (\"R0\"); // returns -1"}, -1},
      },
      "get");
  // What the device itself reads.
  U64 r0 = 0;
  U8 state = 3;
  U32 index = 0;
  ASSERT_EQ(GetDevice()->ReadRegs(1, &index, &r0, &state), 0);
  EXPECT_EQ(r0, 0x1234u);
}

TEST(TargetRegisters, NoRegisterWindowFailsWithTheName) {
  Connect();
  // The main window without its register windows.
  CMainWindow* w = handlers::Window();
  const QList<CWindow*> savedRegisters = w->registerWindows;
  w->registerWindows.clear();
  handlers::RunRows(
      {
          {"Target.GetReg (\"R0\")", {"Target.GetReg (\"R0\"); // returns -1", "Invalid parameter."}, -1},
          {"Target.SetReg (\"R0\", 1)", {"Target.SetReg (\"R0\", 1);", "Invalid parameter: R0"}, -1},
          {"Register.Addr (\"R0\")", {"Register.Addr (\"R0\"); // returns -1"}, -1},
      },
      "no window");
  w->registerWindows = savedRegisters;
}

// ---- memory map ----------------------------------------------------------------------

QString WriteFile(const char* name, const char* text) {
  const QString path = MemTemp(name);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(text);
  return path;
}

QList<QPair<U64, U64>> Segments() {
  QList<QPair<U64, U64>> out;
  for (I32 i = 0; i < MEMMAP_GetNumRegions(REGION_TYPE_SEGMENT); i++) {
    const MEMMAP_REGION* r = nullptr;
    if (MEMMAP_GetRegion(REGION_TYPE_SEGMENT, i, &r) == 0 && r) out.append({r->Start, r->Size});
  }
  return out;
}

TEST(MemoryMap, LoadAndAdd) {
  const QString good = WriteFile("map.xml",
                                 "<MemoryMap>\n"
                                 "  <MemorySegment start=\"0x20000000\" size=\"0x10000\" access=\"Read/Write\" name=\"RAM\"/>\n"
                                 "  <MemorySegment start=\"0x0\" size=\"0x40000\" access=\"ReadOnly\" name=\"Flash\"/>\n"
                                 "  <MemorySegment start=\"0x0\" size=\"0x40000\" access=\"readonly\" name=\"Flash2\"/>\n"
                                 "  <MemorySegment start=\"0x40000000\" size=\"0x1000\" access=\"Read/Write\"/>\n"
                                 "</MemoryMap>\n");
  const QString bad = WriteFile("notxml.xml", "this is <not xml");
  // xmllint agrees on which file is XML.
  EXPECT_EQ(system(("xmllint --noout '" + good.toStdString() + "'").c_str()), 0);
  EXPECT_NE(system(("xmllint --noout '" + bad.toStdString() + "' 2>/dev/null").c_str()), 0);
  handlers::Both(QStringLiteral("Target.LoadMemoryMap (\"%1\")").arg(good));
  const QList<QPair<U64, U64>> loaded = {{0x0, 0x40000}, {0x20000000, 0x10000}};
  EXPECT_EQ(Segments(), loaded);
  // A file that does not parse reports the reader's error and keeps the map.
  const handlers::RUN run = handlers::Both(QStringLiteral("Target.LoadMemoryMap (\"%1\")").arg(bad));
  EXPECT_EQ(run.result, -1);
  EXPECT_TRUE(run.lines.value(1).startsWith(bad)) << run.lines.join('|').toStdString();
  EXPECT_EQ(Segments(), loaded);
  const handlers::RUN missing = handlers::Both(QStringLiteral("Target.LoadMemoryMap (\"%1\")").arg(MemTemp("none.xml")));
  EXPECT_EQ(missing.result, -1);
  EXPECT_EQ(Segments(), loaded);
  handlers::RunRows(
      {
          // The address is read with its prefix: 20000000 is decimal.
          {"Target.AddMemorySegment (\"SRAM2\", 20000000, 0x100)", {"Target.AddMemorySegment (\"SRAM2\", 20000000, 0x100);"}, 0},
          {"Target.AddMemorySegment (\"Empty\", 0x30000000, 0)", {"Target.AddMemorySegment (\"Empty\", 0x30000000, 0);", "Invalid parameter: 0"}, -1},
          {"Target.AddMemorySegment (\"Bad\", zz, 4)", {"Target.AddMemorySegment (\"Bad\", zz, 4);", "Invalid parameter: zz"}, -1},
          // A segment running past the top of the address space ends there
          // instead of wrapping round to address 0.
          {"Target.AddMemorySegment (\"Top\", 0xFFFFFFFFFFFFFF00, 0x1000)",
           {"Target.AddMemorySegment (\"Top\", 0xFFFFFFFFFFFFFF00, 0x1000);"}, 0},
      },
      "add");
  // Each row ran twice (console and socket); an added segment is not merged.
  const QList<QPair<U64, U64>> added = {{0x0, 0x40000},
                                        {20000000, 0x100},
                                        {20000000, 0x100},
                                        {0x20000000, 0x10000},
                                        {0xFFFFFFFFFFFFFF00ull, 0x100},
                                        {0xFFFFFFFFFFFFFF00ull, 0x100}};
  EXPECT_EQ(Segments(), added);
  MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
  MEMMAP_Update();
}


// A segment added before the memory usage window was first shown (a
// project's script adds them at its load) is still in the map once the
// window is made: Show.MemoryMap finds an address inside it.
TEST(MemoryMap, SegmentsAddedBeforeTheWindowIsMadeStayInTheMap) {
  CMainWindow* w = handlers::Window();
  const bool madeBefore = w->memoryUsageWindow != nullptr;   // by an earlier test of this process
  ASSERT_EQ(handlers::Console("Target.AddMemorySegment (\"Early\", 0x7D000000, 0x1000)").result, 0);
  const handlers::RUN shown = handlers::Console("Show.MemoryMap (\"0x7D000800\")");
  EXPECT_EQ(shown.result, 0) << shown.lines.join('|').toStdString() << (madeBefore ? " (window made before)" : "");
  ASSERT_NE(w->memoryUsageWindow, nullptr);
  EXPECT_GE(MEMMAP_GetNumRegions(REGION_TYPE_SEGMENT), 1);
  MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
  MEMMAP_Update();
}

// Show.MemoryMap brings the memory usage window up; an address above the
// map fails. Segments added while the window is there are laid out at once
// (beside the regions of a program that may be open), and Show.MemoryMap
// then selects the innermost region at its address.
TEST(MemoryMap, ShowMemoryMapSelectsTheRegionInTheWindow) {
  CMainWindow* w = handlers::Window();
  EXPECT_EQ(handlers::Console("Show.MemoryMap (\"0x90000000\")").result, -1);
  CMemoryUsageWindow* usage = qobject_cast<CMemoryUsageWindow*>(w->memoryUsageWindow);
  ASSERT_NE(usage, nullptr);
  U64 low = ~0ull, high = 0;
  ASSERT_EQ(handlers::Console("Target.AddMemorySegment (\"RAM\", 0x20000000, 0x10000)").result, 0);
  ASSERT_TRUE(usage->GetLaidOutRange(&low, &high)) << "the added segment is laid out";
  EXPECT_LE(low, 0x20000000u);
  EXPECT_LT(high, 0x7F000000u);
  ASSERT_EQ(handlers::Console("Target.AddMemorySegment (\"Top\", 0x7F000000, 0x1000)").result, 0);
  ASSERT_TRUE(usage->GetLaidOutRange(&low, &high));
  EXPECT_EQ(high, 0x7F000FFFu) << "the second segment is laid out, to its last address";
  const handlers::RUN shown = handlers::Console("Show.MemoryMap (\"0x20000010\")");
  EXPECT_EQ(shown.result, 0) << shown.lines.join('|').toStdString();
  // The selection (one region, or the run of items the window draws as one)
  // spans the address.
  ASSERT_NE(usage->selFirst, nullptr);
  ASSERT_NE(usage->selLast, nullptr);
  EXPECT_LE(usage->selFirst->Start, 0x20000010u);
  EXPECT_GT(usage->selLast->Start + usage->selLast->Size, 0x20000010u);
  // Inside the topmost region past its start, and at its last address, is
  // in the map; the next address is not.
  for (const char* inside : {"0x7F000800", "0x7F000FFF"})
    EXPECT_EQ(handlers::Console(QStringLiteral("Show.MemoryMap (\"%1\")").arg(inside)).result, 0) << inside;
  EXPECT_EQ(handlers::Console("Show.MemoryMap (\"0x7F001000\")").result, -1);
  EXPECT_EQ(handlers::Console("Show.MemoryMap (\"0x90000000\")").result, -1);
  MEMMAP_ClearRegions(REGION_TYPE_SEGMENT);
  MEMMAP_Update();
}
}  // namespace
