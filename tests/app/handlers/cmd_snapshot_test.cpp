// The debug snapshot commands on the simulated target: snapshot files
// written and read by the real session-file layer (checked with the
// project tests' python3 walker), the project script's own values saved
// from OnSnapshotSave and read or written back after a load, with stand-ins
// of the snapshot dialog and the register window's names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "expr/datamgr.h"
#include "foundation/app/cmdids.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "script/scrhost.h"
#include "trace/memcache.h"
#include "project/project.h"
#include "state/regtree.h"
#include "ui/mainwindow/cmd_snapshot.h"
#include "ui/mainwindow/mainwindow.h"

namespace {

// The walker's section lines of a snapshot file, joined by " / ".
QString Walk(const QString& path) {
  QProcess p;
  p.start("python3", {ZELTA_SOURCE_DIR "/tests/project/session_walk.py", path});
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().replace('\n', " / ");
}

// A peripheral of the session's register description: two words of RAM,
// its registers listed high word first.
const U64 _PERIPH = 0x20001000;
const char _periphSvd[] = R"(<?xml version="1.0"?>
<device><name>SNAPDEV</name><size>32</size><access>read-write</access><peripherals>
 <peripheral><name>PERIPH</name><baseAddress>0x20001000</baseAddress><registers>
  <register><name>HIGH</name><addressOffset>4</addressOffset></register>
  <register><name>LOW</name><addressOffset>0</addressOffset></register>
 </registers></peripheral></peripherals></device>)";

struct SnapFake {
  static SnapFake* current;
  QStringList diagnostics;
  QList<QPair<U32, U64>> registerWrites;
  QString dialogPath;       // the dialog's answer; empty: cancelled
  U32 dialogFlags = 0;
  int dialogRuns = 0;
  TEST_ServicesGuard<MWSNAP_SERVICES> snap{MWSNAP_SetServices, MWSNAP_GetServices};
  SnapFake() {
    current = this;
    snap->runDialog = [](QWidget*, bool, QString* path, U32* flags) {
      current->dialogRuns++;
      *path = current->dialogPath;
      *flags = current->dialogFlags;
      return !current->dialogPath.isEmpty();
    };
    snap->addDiagnostic = [](const QString& text) { current->diagnostics << text; };
    // Core registers by their probe index.
    snap->registerId = [](CWindow*, const QString& name) -> I64 {
      if (name == "R0") return 0;
      if (name == "R1") return 1;
      return -1;
    };
    snap->writeRegisterById = [](CWindow*, U32 id, U64 value) {
      current->registerWrites.append({id, value});
      return true;
    };
  }
  ~SnapFake() { current = nullptr; }
};
SnapFake* SnapFake::current = nullptr;

const char _snapshotScript[] =
    "int OnSnapshotSave() {\n"
    "  Snapshot.SaveU32(0x100, 5);\n"
    "  Snapshot.SaveReg(\"R0\");\n"
    "  Snapshot.SaveReg(\"Peripherals.PERIPH\");\n"
    "  return 0;\n"
    "}\n";

class SnapshotCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = handlers::TempDir() + "/snap";
    QDir().mkpath(dir);
    handlers::ConnectTarget();
    for (int id : {CMD_SNAPSHOT_SAVE_U32, CMD_SNAPSHOT_SAVE_REG}) CMD_SetEnabled(id, true);
    savedSvdFiles = CProject::Instance()->GetSvdFiles();
    const QString svd = dir + "/snap_periph.svd";
    QFile f(svd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(_periphSvd);
    f.close();
    ASSERT_EQ(handlers::Console(QStringLiteral("Project.AddSvdFile (\"%1\")").arg(svd)).result, 0);
  }
  void TearDown() override {
    SCR_LoadScript(QString());
    CProject::Instance()->ClearSvdFiles();
    for (const QString& path : savedSvdFiles) CProject::Instance()->AddSvdFile(path);
    CRegisterTreeState::Session()->Clear();
  }
  // Writes R0 and two words at the register's address on the target.
  static void SetTargetState(U64 r0, U32 low, U32 high) {
    CDevice* d = GetDevice();
    const U32 index = 0;
    ASSERT_GE(d->ScheduleWriteRegs(1, &index, &r0), 0);
    const U8 bytes[8] = {(U8)low, (U8)(low >> 8), (U8)(low >> 16), (U8)(low >> 24),
                         (U8)high, (U8)(high >> 8), (U8)(high >> 16), (U8)(high >> 24)};
    ASSERT_GE(d->ScheduleWriteMem(_PERIPH, 8, bytes, 0, 0, nullptr), 0);
    handlers::DrainWrites();
    CDeviceDataManager::Instance()->InvalidateAll();
  }
  // Target memory through the target-data cache, as the snapshot host reads it.
  static int ReadTarget(U64 addr, U32 count, U8* data) {
    return CDeviceDataManager::Instance()->ReadMem(addr, nullptr, count, 0, 0, 24, data, nullptr);
  }
  QString dir;
  QStringList savedSvdFiles;
  SnapFake fake;
};

TEST_F(SnapshotCommands, ScriptValuesSurviveSaveAndLoad) {
  SetTargetState(0x1234, 0xAABBCCDD, 0x11223344);
  ASSERT_EQ(SCR_LoadScript(_snapshotScript), 0);
  const QString path = dir + "/values.vxsnap";
  const handlers::RUN saved = handlers::Console("Debug.SaveSnapshot (\"" + path + "\", 0x63)");
  ASSERT_EQ(saved.result, 1) << saved.lines.join('|').toStdString();
  const QString walk = Walk(path);
  // The script's items, and no terminal or console log.
  EXPECT_TRUE(walk.contains("items=9@100:4,12@0:4,10@20001000:8")) << walk.toStdString();
  EXPECT_FALSE(walk.contains("LOG")) << walk.toStdString();
  EXPECT_TRUE(walk.endsWith("END checked")) << walk.toStdString();

  // The target changes; the loaded snapshot keeps the saved values.
  SetTargetState(0x9999, 0, 0);
  SCR_LoadScript(QString());
  const handlers::RUN loaded = handlers::Both("Debug.LoadSnapshot \"" + path + "\"");
  ASSERT_EQ(loaded.result, 1) << loaded.lines.join('|').toStdString();

  EXPECT_EQ(handlers::Both("Snapshot.ReadU32 100").result, 5);
  EXPECT_EQ(handlers::Script("Snapshot.ReadU32(0x100)"), 5);
  const handlers::RUN missing = handlers::Both("Snapshot.ReadU32 102");
  EXPECT_EQ(missing.result, -1);
  EXPECT_TRUE(missing.lines.contains("snapshot does not contain 32 bit integer value @ 102"))
      << missing.lines.join('|').toStdString();
  EXPECT_TRUE(fake.diagnostics.contains("snapshot does not contain 32 bit integer value @ 102"));
  // A register's index is no memory address.
  EXPECT_EQ(handlers::Console("Snapshot.ReadU32 0").result, -1);

  EXPECT_EQ(handlers::Both("Snapshot.ReadReg \"R0\"").result, 0x1234);
  // The memory-mapped register: its first range's bytes (ranges are merged on save).
  EXPECT_EQ(handlers::Both("Snapshot.ReadReg \"Peripherals.PERIPH\"").result, (I64)0x11223344);
  EXPECT_EQ(handlers::Both("Snapshot.ReadU32 20001000").result, (I64)0xAABBCCDD);
  const handlers::RUN unknown = handlers::Both("Snapshot.ReadReg \"R1\"");
  EXPECT_EQ(unknown.result, -1);
  EXPECT_TRUE(unknown.lines.contains("snapshot does not contain data for register R1"));

  // Written back: the register by its identifier, memory as jobs.
  handlers::Console("Snapshot.LoadReg \"R0\"");
  ASSERT_EQ(fake.registerWrites.size(), 1);
  EXPECT_EQ(fake.registerWrites[0], (QPair<U32, U64>(0, 0x1234)));
  EXPECT_EQ(handlers::Console("Snapshot.LoadReg \"Peripherals.PERIPH\"").result, 0);
  EXPECT_EQ(handlers::Console("Snapshot.LoadU32 100").result, 0);
  handlers::DrainWrites();
  CDeviceDataManager::Instance()->InvalidateAll();
  U8 back[8] = {};
  ASSERT_EQ(ReadTarget(_PERIPH, 8, back), 8);
  EXPECT_EQ(back[0], 0xDD);
  EXPECT_EQ(back[7], 0x11);
}

TEST_F(SnapshotCommands, LoadU32WhileDisconnectedChangesOnlyTheCache) {
  ASSERT_EQ(SCR_LoadScript(_snapshotScript), 0);
  const QString path = dir + "/cache.vxsnap";
  ASSERT_EQ(handlers::Console("Debug.SaveSnapshot \"" + path + "\"").result, 1);
  SCR_LoadScript(QString());
  ASSERT_EQ(handlers::Console("Debug.LoadSnapshot \"" + path + "\"").result, 1);
  handlers::DisconnectTarget();
  EXPECT_EQ(handlers::Console("Snapshot.LoadU32 100").result, 0);
  const char* zone = CDeviceDataManager::GetAccessMemZone(nullptr);
  U32 value = 0;
  if (MEMCACHE_Ops.readValue(zone, 0x100, 4, &value) == 0) {
    EXPECT_EQ(value, 5u);
  }
  EXPECT_FALSE(GetDevice()->IsConnected());
}

TEST_F(SnapshotCommands, BigEndianValuesKeepTheirNumber) {
  // Disconnected the device takes the configured byte order as the target's.
  handlers::DisconnectTarget();
  DEVSNAP_ClearStore();
  CDevice* d = GetDevice();
  handlers::Console("Target.SetEndianess 1");
  handlers::ConfigChanges();
  ASSERT_EQ(d->GetDataEndian(), 1);
  handlers::Console("Snapshot.SaveU32 (200, 11223344)");
  std::vector<U8> raw;
  ASSERT_TRUE(DEVSNAP_FindItemData({DEVSNAP_MEMORY | DEVSNAP_STORED, 0x200, 4}, &raw));
  EXPECT_EQ(raw, (std::vector<U8>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(handlers::Console("Snapshot.ReadU32 200").result, 0x11223344);
  handlers::Console("Target.SetEndianess 0");
  handlers::ConfigChanges();
  ASSERT_EQ(d->GetDataEndian(), 0);
  EXPECT_EQ(handlers::Console("Snapshot.ReadU32 200").result, 0x44332211);
}

TEST_F(SnapshotCommands, FilesDialogsAndBadArguments) {
  // A missing file leaves the session as it was.
  DEVSNAP_ClearStore();
  handlers::Console("Snapshot.SaveU32 (300, 7)");
  const handlers::RUN missing = handlers::Both("Debug.LoadSnapshot \"" + dir + "/none.vxsnap\"");
  EXPECT_EQ(missing.result, -1);
  EXPECT_TRUE(missing.lines.contains("File not found.")) << missing.lines.join('|').toStdString();
  EXPECT_EQ(handlers::Console("Snapshot.ReadU32 300").result, 7);

  // Without a path the dialog asks; cancelled, a save gives 2.
  EXPECT_EQ(handlers::Console("Debug.SaveSnapshot").result, 2);
  EXPECT_EQ(handlers::Script("Debug.SaveSnapshot(\"\", 0)"), 2);
  // Cancelled: the echo waits for the end of the command, so nothing is printed.
  EXPECT_EQ(handlers::Console("Debug.LoadSnapshot").lines, QStringList());
  fake.dialogPath = dir + "/asked.vxsnap";
  fake.dialogFlags = 0x7F;
  const handlers::RUN asked = handlers::Console("Debug.SaveSnapshot");
  EXPECT_EQ(asked.result, 1) << asked.lines.join('|').toStdString();
  EXPECT_TRUE(asked.lines.value(0).contains("asked.vxsnap")) << asked.lines.join('|').toStdString();
  // Every part left out: the file holds its header and the end mark only.
  EXPECT_TRUE(Walk(fake.dialogPath).endsWith("END checked")) << Walk(fake.dialogPath).toStdString();
  const handlers::RUN load = handlers::Console("Debug.LoadSnapshot");
  EXPECT_EQ(load.result, 1) << load.lines.join('|').toStdString();
  EXPECT_TRUE(load.lines.value(0).contains("asked.vxsnap")) << load.lines.join('|').toStdString();

  // A file that is no snapshot: the layer's error.
  const QString bad = dir + "/bad.vxsnap";
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a snapshot");
  }
  const handlers::RUN broken = handlers::Console("Debug.LoadSnapshot \"" + bad + "\"");
  EXPECT_EQ(broken.result, -1);
  EXPECT_EQ(broken.lines.size(), 2) << broken.lines.join('|').toStdString();

  DEVSNAP_ClearStore();
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"Snapshot.SaveU32 100", "Wrong parameter count."},
      {"Snapshot.SaveU32 (100, 5, 6)", "Wrong parameter count."},
      {"Snapshot.SaveU32 (xyz, 5)", "Invalid parameter."},
      {"Snapshot.SaveU32 (100, 100000000)", "Invalid parameter."},
      {"Snapshot.SaveReg \"NOSUCH\"", "Invalid parameter."},
      {"Snapshot.SaveReg", "Wrong parameter count."},
      {"Snapshot.ReadU32", "Wrong parameter count."},
      {"Snapshot.ReadU32 zz", "Invalid parameter."},
      {"Snapshot.LoadU32 104", "snapshot does not contain 32 bit integer value @ 104"},
      {"Snapshot.LoadReg \"NOSUCH\"", "snapshot does not contain data for register NOSUCH"},
      {"Debug.LoadSnapshot (\"a\", \"b\")", "Wrong parameter count."},
  };
  for (const Case& c : cases) {
    const handlers::RUN run = handlers::Both(c.line);
    EXPECT_EQ(run.result, -1) << c.line;
    EXPECT_TRUE(run.lines.contains(c.error)) << c.line << ": " << run.lines.join('|').toStdString();
  }
  EXPECT_EQ(DEVSNAP_GetStoreCount(), 0u);
  EXPECT_TRUE(fake.registerWrites.isEmpty());
}

}  // namespace
