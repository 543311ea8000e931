// The main window's program, project-setting and view commands: the Elf
// queries against readelf and nm on the demo fixtures, Show.Line on a fake
// source window, Project.SetBPType's refusal, and the posts that a full
// queue refuses (Debug.Halt and Target.EraseChip).
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "proginfo/proginfo.h"
#include "state_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// readelf's entry point and lowest loaded segment with a size.
U64 ReadelfEntry(const std::string& elf) {
  const std::string out = Run("readelf -h " + elf);
  const size_t at = out.find("Entry point address:");
  // The initial PC: a Thumb entry without its mode bit.
  return at == std::string::npos ? ~0ull : strtoull(out.c_str() + at + 20, nullptr, 16) & ~1ull;
}

U64 ReadelfLowestLoad(const std::string& elf) {
  const std::string out = Run("readelf -lW " + elf);
  U64 low = ~0ull;
  size_t pos = 0;
  while ((pos = out.find("  LOAD ", pos)) != std::string::npos) {
    unsigned long long off, vaddr, paddr, filesz, memsz;
    if (sscanf(out.c_str() + pos, " LOAD %llx %llx %llx %llx %llx", &off, &vaddr, &paddr, &filesz, &memsz) == 5 &&
        memsz && vaddr < low)
      low = vaddr;
    pos += 6;
  }
  return low;
}

I64 RunLine(const QString& line, QString* error = nullptr) { return STATE_RunLine(line, error); }

// The source window as the commands see it: one document of 40 lines.

}  // namespace

TEST(MainWindowCommands, ElfQueriesAgainstTheToolchain) {
  CMainWindow* w = STATE_MainWindow();
  STATE_CorePluginGuard plugin;
  // The core support plug-in tells the Thumb entry from the address.
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  ASSERT_GE(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0);
  struct {
    const char* fixture;
    I64 fileClass, endian;
  } cases[] = {{"demo_cm3_O0_dw5", 1, 0}, {"demo_cm3be_O0_dw5", 1, 1}, {"inmain_cm3_clang_O2_dw5", 1, 0}};
  for (const auto& c : cases) {
    const std::string elf = testcommon::FirmwareFile(c.fixture, ".elf");
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0) << c.fixture;
    EXPECT_EQ((U64)RunLine("Elf.GetBaseAddr()"), ReadelfLowestLoad(elf)) << c.fixture;
    EXPECT_EQ(RunLine("Elf.GetFileClass()"), c.fileClass) << c.fixture;
    EXPECT_EQ((U64)RunLine("Elf.GetEntryPointPC()"), ReadelfEntry(elf)) << c.fixture;
    EXPECT_EQ((U64)RunLine("Elf.GetEntryFuncPC()"), testcommon::NmSymbol(elf, "main")) << c.fixture;
    EXPECT_EQ(RunLine("Elf.GetEndianess()"), c.endian) << c.fixture;
  }
  ELF_Close();
  EXPECT_EQ(RunLine("Elf.GetFileClass()"), 0);
  EXPECT_EQ(RunLine("Elf.GetEndianess()"), 0);
  // An Intel HEX copy as the program, in place and moved with objcopy: its
  // base is the lowest address it loads, moved along.
  const std::string elf = testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf");
  QTemporaryDir dir;
  for (U64 moved : {0x0ull, 0x8000000ull}) {
    const std::string hex = dir.path().toStdString() + "/moved" + std::to_string(moved) + ".hex";
    const std::string shift = QString::number(moved, 16).toStdString();
    ::Run("arm-none-eabi-objcopy -O ihex --change-addresses 0x" + shift + " " + elf + " " + hex + " 2>/dev/null");
    w->OpenProgramFile(QString::fromStdString(hex));
    ASSERT_TRUE(STATE_WaitFor([] { return RunLine("Elf.GetBaseAddr()") != -1; }, 10000)) << hex;
    EXPECT_EQ((U64)RunLine("Elf.GetBaseAddr()"), ReadelfLowestLoad(elf) + moved) << hex;
  }
  w->OpenProgramFile(QString());
}

TEST(MainWindowCommands, ShowLineOnTheSourceWindow) {
  CMainWindow* w = STATE_MainWindow();
  CSourceWindow* source = qobject_cast<CSourceWindow*>(w->sourceWindow);
  ASSERT_NE(source, nullptr);
  source->CloseAll();
  QString error;
  // Without a document nothing is shown.
  RunLine("Show.Line(5)", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(source->GetOpenDocs().isEmpty());
  // A document of 40 lines: the line asked for, clamped to the document.
  QTemporaryDir dir;
  const QString path = dir.filePath("forty.c");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 40; i++) f.write(QByteArray(i > 1 ? "\n" : "") + "int line" + QByteArray::number(i) + ";");
  }
  source->Open(path, DOC_OPEN_SHOW);
  ASSERT_NE(source->GetFile(path).tabIndex, -1);
  struct {
    const char* line;
    U32 selected;
  } cases[] = {{"Show.Line(12)", 12}, {"Show.Line(0)", 1}, {"Show.Line(1000)", 40}, {"Show.Line(0x10)", 16}};
  for (const auto& c : cases) {
    RunLine(c.line, &error);
    EXPECT_TRUE(error.isEmpty()) << c.line << ": " << error.toStdString();
    EXPECT_EQ(source->GetCursorSrcLoc().line, c.selected) << c.line;
  }
  STATE_Exec("Show.Line", {"abc"}, &error);
  EXPECT_TRUE(error.startsWith("Not a number")) << error.toStdString();
  EXPECT_EQ(source->GetCursorSrcLoc().line, 16u);
  source->Close(path);
}

TEST(MainWindowCommands, SetBPTypeRefusesAnUnknownValue) {
  STATE_MainWindow();
  APPVAR_Set(VAR_BREAKPOINT_TYPE, 2);
  QString error;
  STATE_Exec("Project.SetBPType", {"x"}, &error);
  EXPECT_TRUE(error.startsWith("Invalid parameter")) << error.toStdString();
  EXPECT_EQ(APPVAR_Get(VAR_BREAKPOINT_TYPE), 2);
  RunLine("Project.SetBPType(1)", &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(APPVAR_Get(VAR_BREAKPOINT_TYPE), 1);
}

// A halt or an erase that the full queue refuses is reported, and the
// halt request is taken back.
TEST(MainWindowCommands, RefusedPostsAreReported) {
  CMainWindow* w = STATE_MainWindow();
  CDevice* device = GetDevice();
  struct {
    const char* command;
    void (CMainWindow::*slot)();
  } cases[] = {{"Debug.Halt", &CMainWindow::OnActionDebugHaltTriggered},
               {"Target.EraseChip", &CMainWindow::OnActionTargetEraseChipTriggered}};
  {
    QMutexLocker hold(&DEVICE_JobMutex());
    int posted = 0;
    for (; posted <= DEVICE_RING_SIZE; posted++) {
      DEVICE_JOB job{};
      job.JobType = JT_HALT;
      if (device->ScheduleJob(&job, 3) < 0) break;
    }
    ASSERT_GT(posted, 0);
    ASSERT_LE(posted, DEVICE_RING_SIZE);
    for (const auto& c : cases) {
      const I32 id = CMD_FindByName(c.command);
      CMD_ClearInvocation(id);  // no arguments an earlier run of the command stored
      CMD_SetError(id, QString(), QString());
      (w->*c.slot)();
      EXPECT_TRUE(CMD_GetError(id).startsWith("Scheduling job failed")) << c.command << ": " << CMD_GetError(id).toStdString();
      EXPECT_EQ(CMD_GetResult(id), -1) << c.command;
    }
    EXPECT_FALSE(device->IsUserHaltRequested());
    device->PurgeAllJobs();
  }
  EXPECT_TRUE(STATE_WaitFor([&] {
    const I32 id = CMD_FindByName("Debug.Halt");
    CMD_SetError(id, QString(), QString());
    w->OnActionDebugHaltTriggered();
    return CMD_GetError(id).isEmpty();
  }));
}
