// The built-in download on the simulated probe: the chunk size the write
// job carries at the interface speeds around each step, the end-of-download
// errors with verification on and off (the sim's own refusal of a program
// outside its memory among them), a HEX or S-record file opened while a
// session runs, which resets, downloads and restarts the program, and a
// project script's own download.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QPushButton>
#include <cstring>
#include <vector>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "device/devevt.h"
#include "device/device.h"
#include "device/devlistener.h"
#include "device/probeapi.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "state/programcmds.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/messagebox.h"

namespace {

const char _fixture[] = "demo_cm3_O0_dw5";

// Records the finished jobs of the types asked for.
class JobRecorder : public CDeviceEventListener {
 public:
  JobRecorder() { DEVEVT_AddListener(this); }
  ~JobRecorder() override { DEVEVT_RemoveListener(this); }
  void OnDeviceJobProcessed(DEVICE_JOB* job) override {
    if (job) jobs.push_back(*job);
  }
  std::vector<DEVICE_JOB> Of(int type) const {
    std::vector<DEVICE_JOB> out;
    for (const DEVICE_JOB& j : jobs)
      if (j.JobType == type) out.push_back(j);
    return out;
  }
  std::vector<DEVICE_JOB> jobs;
};

QString _Shown() {
  CStatusBar* bar = CStatusBar::Existing();
  QLabel* label = bar ? bar->findChild<QLabel*>(QStringLiteral("labelStatus")) : nullptr;
  return label ? label->text() : QString();
}

QString _Status() {
  if (CStatusBar* bar = CStatusBar::Existing()) bar->UpdateDisplay();
  return _Shown();
}

QString _CopyTo(const std::string& from, const QString& name) {
  const QString to = QDir(handlers::TempDir()).filePath(QStringLiteral("files/") + name);
  QDir().mkpath(QFileInfo(to).path());
  QFile::remove(to);
  EXPECT_TRUE(QFile::copy(QString::fromStdString(from), to));
  return to;
}

// Intel HEX of 16 bytes at an address no memory of the device holds.
QString _HexOutsideMemory() {
  const QString to = QDir(handlers::TempDir()).filePath(QStringLiteral("files/outside.hex"));
  QDir().mkpath(QFileInfo(to).path());
  QFile f(to);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(":020000043000CA\n"
          ":10000000000102030405060708090A0B0C0D0E0F78\n"
          ":00000001FF\n");
  return to;
}

// The file's bytes as objcopy lays them out from address 0, gaps erased.
std::vector<uint8_t> _Image(const QString& file, const char* format) {
  const std::string out = (handlers::TempDir() + "/image.bin").toStdString();
  testcommon::Shell(std::string("arm-none-eabi-objcopy -I ") + format + " -O binary --gap-fill 0xff '" +
                    file.toStdString() + "' '" + out + "' 2>/dev/null");
  return testcommon::FileBytes(out);
}

bool _FlashMatches(const std::vector<uint8_t>& want) {
  if (want.empty()) return false;
  std::vector<uint8_t> got(want.size());
  return PROBEAPI_ReadMemZonedEx(0, (U32)got.size(), got.data(), 1, nullptr) >= 0 && got == want;
}

// The whole flash erased, so only a download can fill it again.
bool _EraseFlash() {
  DEVICE_JOB erase{};
  erase.JobType = JT_ERASE_CHIP;
  if (GetDevice()->ScheduleJob(&erase, 3) < 0) return false;
  GetDevice()->WaitForJobCompletionOrTO(JT_ERASE_CHIP, true, 60000);
  return true;
}

int _failedDialogs = 0;
int _failedCode = 0;
QString _failedReason;
// The download-failed report answered as a user would: its reason line
// names the code.
int _FailedDialog(CWarningsDialog* dialog) {
  _failedDialogs++;
  EXPECT_EQ(dialog->windowTitle(), "Download failed");
  EXPECT_TRUE(dialog->suggestionsHidden);
  const QString reason = dialog->listBoxWarnings->count() ? dialog->listBoxWarnings->item(0)->text() : QString();
  _failedReason = reason;
  _failedCode = 1;
  for (int c : {0, -1, -2, -3, -4})
    if (reason == CMainWindow::GetDownloadErrorText(c)) _failedCode = c;
  dialog->OnButtonClicked(dialog->buttonBox->button(QDialogButtonBox::Ok));
  return 1;
}

class Download : public handlers::SimSession {
 protected:
  Download() : SimSession(_fixture) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    BreakAtMain();
    ASSERT_EQ(SCR_LoadScript("int unused;\n"), 0);
    CWarningsDialog::ExecHook = _FailedDialog;
    FailOnMessageBoxes();
    _failedDialogs = 0;
    _failedCode = 0;
    verify = APPVAR_Get(VAR_VERIFY_DOWNLOAD);
  }
  void TearDown() override {
    CWarningsDialog::ExecHook = nullptr;
    APPVAR_Set(VAR_VERIFY_DOWNLOAD, verify);
    SimSession::TearDown();
    handlers::Console("Project.SetTIFSpeed (\"4000\")");
    handlers::ConfigChanges();
  }
  // A session attached and halted: nothing downloaded, start-up complete at
  // its first halt.
  void Attach() {
    handlers::Console("Debug.SetConnectMode (2)");
    handlers::Console("Debug.Start ()");
    ASSERT_TRUE(handlers::WaitFor([] {
      return GetDevice()->IsConnected() && GetDevice()->IsHalted() && APPVAR_Get(VAR_STARTUP_COMPLETE) == 1;
    }));
  }
  I64 verify = 0;
};

TEST_F(Download, ChunkSizeFollowsTheInterfaceSpeed) {
  // The steps, to the hertz.
  const struct {
    U32 hz;
    U32 chunk;
  } steps[] = {{50000, 8000},   {50001, 16000},  {100000, 16000},      {100001, 32000},
               {500000, 32000}, {500001, ~0u},   {0xFFFF, 16000},      {4000000, ~0u}};
  for (const auto& s : steps) EXPECT_EQ(STATE_DownloadChunkSize(s.hz), s.chunk) << s.hz;
  // What the write job carries at the speed the probe reports (whole kHz).
  const QString hex = _CopyTo(handlers::Fixture(_fixture, ".hex"), "chunks.hex");
  const struct {
    const char* speed;
    U32 chunk;
  } rows[] = {{"50 kHz", 8000},   {"51 kHz", 16000},  {"100 kHz", 16000}, {"101 kHz", 32000},
              {"500 kHz", 32000}, {"501 kHz", ~0u},   {"adaptive", 16000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.speed);
    ASSERT_EQ(handlers::Console(QString("Project.SetTIFSpeed (\"%1\")").arg(r.speed)).result, 0);
    handlers::ConfigChanges();
    Attach();
    if (HasFatalFailure()) return;
    JobRecorder jobs;
    EXPECT_EQ(handlers::Console("Exec.Download (\"" + hex + "\")").lines,
              QStringList({"Exec.Download (\"" + hex + "\");"}));
    ASSERT_TRUE(handlers::WaitFor([&] { return !jobs.Of(JT_END_DOWNLOAD).empty(); }));
    const std::vector<DEVICE_JOB> writes = jobs.Of(JT_WRITE_MEM_MULTIPLE);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ((U32)writes[0].Param2, r.chunk);
    Stop();
  }
}

// The reason texts of the end-of-download errors; nothing is reported with
// verification off, and mode 2 goes no further either way.
TEST_F(Download, EndOfDownloadErrorsReportedOnlyWithVerification) {
  CMainWindow* w = handlers::Window();
  const struct {
    int code;
    const char* reason;
  } rows[] = {{-1, "Vexo reports an unspecified download error"},
              {-2, "error during compare phase"},
              {-3, "error during program/erase phase"},
              {-4, "error during verification phase"},
              {-9, "Vexo reports an unspecified download error"}};
  for (const auto& r : rows) {
    for (int verifyOn : {1, 0}) {
      SCOPED_TRACE(QString("%1 verify %2").arg(r.code).arg(verifyOn).toStdString());
      APPVAR_Set(VAR_VERIFY_DOWNLOAD, verifyOn);
      _failedDialogs = 0;
      // The standing message shows (no progress of an earlier download).
      // The bar hides an ended progress at its next timer tick, not at once:
      // until then its display is still the progress text.
      if (CStatusBar* bar = CStatusBar::Existing()) {
        bar->EndProgress();
        bar->SetStatusMessage("before");
        ASSERT_TRUE(handlers::WaitFor([] { return _Shown() == "before"; })) << _Shown().toStdString();
      }
      TEST_LogCapture log;
      w->OnDeviceEndDownloadFailed("x.hex", (DOWNLOAD_MODES)2, r.code);
      const QString printed = QString::fromStdString(log.Text());
      if (verifyOn) {
        EXPECT_EQ(_Status(), "Download Failed.");
        EXPECT_EQ(_failedDialogs, 1);
        EXPECT_EQ(_failedReason, CMainWindow::GetDownloadErrorText(r.code));
        EXPECT_TRUE(printed.contains(QString("Download failed: ") + r.reason + "\n")) << printed.toStdString();
      } else {
        EXPECT_EQ(_Status(), "before");
        EXPECT_EQ(_failedDialogs, 0);
        EXPECT_FALSE(printed.contains("Download failed")) << printed.toStdString();
      }
    }
  }
}

// The probe refuses a program outside the device's memory (program/erase
// phase): with verification the failure is told, without it nothing is,
// and either way the session goes on to the initial program operation.
TEST_F(Download, FailedDownloadStillPerformsTheInitialOperation) {
  const QString outside = _HexOutsideMemory();
  for (int verifyOn : {1, 0}) {
    SCOPED_TRACE(verifyOn);
    APPVAR_Set(VAR_VERIFY_DOWNLOAD, verifyOn);
    Attach();
    if (HasFatalFailure()) return;
    handlers::Console("Debug.SetResetMode (0)");
    CProject::Instance()->SetProgramFile(outside);
    _failedDialogs = 0;
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
    EXPECT_EQ(handlers::Console("Debug.Download ()").lines, QStringList({"Debug.Download();"}));
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }));
    EXPECT_EQ(_failedDialogs, verifyOn);
    if (verifyOn) {
      EXPECT_EQ(_failedCode, -3);
    }
    CProject::Instance()->SetProgramFile(QString::fromStdString(elf));
    Stop();
  }
}

// A HEX or S-record copy opened while the session runs after start-up:
// reset, download, and the core restarted from the file's vector table.
TEST_F(Download, HexAndSrecordOpenedWhileConnectedResetAndDownload) {
  const U64 resetAddr = testcommon::NmSymbol(elf, "Reset_Handler");
  ASSERT_NE(resetAddr, 0u);
  for (const char* ext : {".hex", ".srec"}) {
    SCOPED_TRACE(ext);
    const QString copy = _CopyTo(handlers::Fixture(_fixture, ext), QString("running") + ext);
    const std::vector<uint8_t> image = _Image(copy, ext[1] == 'h' ? "ihex" : "srec");
    ASSERT_GT(image.size(), 1000u);
    Attach();
    if (HasFatalFailure()) return;
    // Erase, so only the file's download can fill the flash again.
    ASSERT_TRUE(_EraseFlash());
    ASSERT_FALSE(_FlashMatches(image));
    handlers::Console("Debug.SetResetMode (0)");
    QSignalSpy downloaded(handlers::Window(), &CMainWindow::ProgramFileDownloaded);
    EXPECT_EQ(handlers::Console("File.Open (\"" + copy + "\")").lines,
              QStringList({"File.Open (\"" + copy + "\");"}));
    ASSERT_TRUE(handlers::WaitFor([&] { return downloaded.count() >= 1; }));
    ASSERT_TRUE(handlers::WaitFor([] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1; }));
    EXPECT_TRUE(_FlashMatches(image));
    EXPECT_TRUE(handlers::WaitFor([&] { return GetDevice()->GetCurrentPC() == resetAddr; }))
        << std::hex << GetDevice()->GetCurrentPC();
    EXPECT_EQ(downloaded.count(), 1);
    Stop();
  }
  handlers::Window()->OpenProgramFile(QString());
}

// A file that did not open while connected (the ELF reader refused it, it
// held no data) is an error of its command and neither downloaded nor a
// reason to reset the target.
TEST_F(Download, AFileThatDidNotOpenIsNeitherDownloadedNorResets) {
  const QString dir = QDir(handlers::TempDir()).filePath(QStringLiteral("files"));
  QDir().mkpath(dir);
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* command;
    const char* error;
  } cases[] = {
      {"garbage.elf", QByteArray(3000, '\x5a'), "File.Load", "is not opened: it could not be read as an ELF file"},
      {"garbage.elf", QByteArray(3000, '\x5a'), "File.Open", "is not opened: it could not be read as an ELF file"},
      {"nothing.hex", QByteArray("no records here\n"), "File.Open", "is not opened: it holds no data that can be loaded"},
  };
  Attach();
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.name);
    const QString path = QDir(dir).filePath(QString::fromLatin1(c.name));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    JobRecorder jobs;
    QSignalSpy downloaded(handlers::Window(), &CMainWindow::ProgramFileDownloaded);
    const handlers::RUN run = handlers::Console(QStringLiteral("%1 (\"%2\")").arg(QLatin1String(c.command), path));
    EXPECT_EQ(run.result, -1);
    EXPECT_TRUE(run.lines.value(1).endsWith(QLatin1String(c.error))) << run.lines.join('\n').toStdString();
    ASSERT_TRUE(handlers::DeviceRoundTrip());
    EXPECT_EQ(downloaded.count(), 0);
    EXPECT_TRUE(jobs.Of(JT_RESET).empty());
    EXPECT_TRUE(GetDevice()->IsConnected());
  }
  Stop();
  handlers::Window()->OpenProgramFile(QString());
}

// A project script's TargetDownload downloads through its own commands:
// their begin and end jobs pass unreported while it runs, and the session
// goes on once, after the script.
TEST_F(Download, AScriptedDownloadIsReportedOnceByItsOutcome) {
  const QString copy = _CopyTo(handlers::Fixture(_fixture, ".hex"), "scripted.hex");
  const std::vector<uint8_t> image = _Image(copy, "ihex");
  ASSERT_GT(image.size(), 1000u);
  // Erased first, so only the script's download can fill the flash.
  Attach();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(_EraseFlash());
  ASSERT_FALSE(_FlashMatches(image));
  ASSERT_EQ(SCR_LoadScript("int downloads;\n"
                           "void TargetDownload() { Exec.Download(\"" + copy + "\"); downloads = downloads + 1; }\n"
                           "int Downloads() { return downloads; }\n"),
            0);
  JobRecorder recorder;
  QSignalSpy downloaded(handlers::Window(), &CMainWindow::ProgramFileDownloaded);
  const handlers::RUN run = handlers::Console("Debug.Download ()");
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  ASSERT_TRUE(handlers::WaitFor([&] { return downloaded.count() >= 1; }));
  // Whatever the device still reports comes in meanwhile.
  handlers::WaitFor([] { return false; }, 500);  // kept: no second download nor download job may follow
  I64 scripted = 0;
  SCR_CallFunction("Downloads", 0, {}, &scripted);
  EXPECT_EQ(scripted, 1);
  EXPECT_TRUE(_FlashMatches(image));
  EXPECT_TRUE(recorder.Of(JT_BEGIN_DOWNLOAD).empty());
  EXPECT_TRUE(recorder.Of(JT_END_DOWNLOAD).empty());
  EXPECT_EQ(downloaded.count(), 1);
  EXPECT_FALSE(GetDevice()->IsJobReportingOff(JT_BEGIN_DOWNLOAD));
  EXPECT_FALSE(GetDevice()->IsJobReportingOff(JT_END_DOWNLOAD));
}

// The loader chosen for a flash bank reaches the probe: its download log
// names it for the bank it programmed.
TEST_F(Download, FlashLoaderOfTheBankReachesTheProbe) {
  const QString hex = _CopyTo(handlers::Fixture(_fixture, ".hex"), "loader.hex");
  handlers::Console("Project.SetDevice (\"VexoSim-CM4F\")");
  for (const char* loader : {"Fast", "Safe"}) {
    SCOPED_TRACE(loader);
    const QString line = QString("Project.SetFlashLoader (\"0x0=%1\")").arg(loader);
    EXPECT_EQ(handlers::Console(line).lines, QStringList(line + ";"));
    handlers::ConfigChanges();
    TEST_LogCapture log;
    Attach();
    if (HasFatalFailure()) break;
    JobRecorder jobs;
    handlers::Console("Exec.Download (\"" + hex + "\")");
    ASSERT_TRUE(handlers::WaitFor([&] { return !jobs.Of(JT_END_DOWNLOAD).empty(); }));
    EXPECT_NE(log.Text().find(std::string("Bank 0: loader \"") + loader + "\""), std::string::npos) << log.Text();
    Stop();
  }
  handlers::Console("Project.SetFlashLoader (\"0x0=Default\")");
  handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
  handlers::ConfigChanges();
}

// Probe commands for the next connections: the low byte of the second
// argument says before (1) or after (0) the open; a text that is no number
// counts as 0; any other byte keeps the command from ever running. Each row
// runs from the console and over the socket, so each command is listed twice.
TEST(ExecCommandsOnOpen, RunBeforeOrAfterTheOpenByTheLowByte) {
  handlers::DisconnectTarget();
  GetDevice()->ClearCmdUponVexoOpen();
  handlers::RunRows(
      {
          {"Exec.AddCommandOnOpen (\"HideDeviceSelection = 1\", 1)",
           {"Exec.AddCommandOnOpen (\"HideDeviceSelection = 1\", 1);"}, 0},
          {"Exec.AddCommandOnOpen (\"DisableAutoUpdateFW = 1\", 0)",
           {"Exec.AddCommandOnOpen (\"DisableAutoUpdateFW = 1\", 0);"}, 0},
          {"Exec.AddCommandOnOpen (\"SuppressControlPanel = 1\", x)",
           {"Exec.AddCommandOnOpen (\"SuppressControlPanel = 1\", x);"}, 0},
          {"Exec.AddCommandOnOpen (\"SuppressBGThread = 1\", 2)",
           {"Exec.AddCommandOnOpen (\"SuppressBGThread = 1\", 2);"}, 0},
          {"Exec.AddCommandOnOpen (\"SuppressEmuUSBDialog = 1\", 257)",
           {"Exec.AddCommandOnOpen (\"SuppressEmuUSBDialog = 1\", 257);"}, 0},
      },
      "commands on open");
  std::string text;
  {
    TEST_LogCapture log;
    handlers::ConnectTarget();
    text = log.Text();
  }
  GetDevice()->ClearCmdUponVexoOpen();
  auto count = [&text](const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("Executing Command HideDeviceSelection = 1 before open"), 2u) << text;
  EXPECT_EQ(count("Executing Command SuppressEmuUSBDialog = 1 before open"), 2u);
  EXPECT_EQ(count("Executing Command DisableAutoUpdateFW = 1 after open"), 2u);
  EXPECT_EQ(count("Executing Command SuppressControlPanel = 1 after open"), 2u);
  EXPECT_EQ(count("SuppressBGThread"), 0u);
  EXPECT_EQ(count("HideDeviceSelection = 1 after"), 0u);
  EXPECT_EQ(count("SuppressEmuUSBDialog = 1 after"), 0u);
  // Before the open in list order, then after it.
  EXPECT_LT(text.find("HideDeviceSelection = 1 before"), text.find("SuppressEmuUSBDialog = 1 before"));
  EXPECT_LT(text.find("SuppressEmuUSBDialog = 1 before"), text.find("DisableAutoUpdateFW = 1 after"));
  EXPECT_LT(text.find("DisableAutoUpdateFW = 1 after"), text.find("SuppressControlPanel = 1 after"));
  // The next connection runs none of them any more.
  handlers::DisconnectTarget();
  TEST_LogCapture again;
  handlers::ConnectTarget();
  EXPECT_EQ(again.Text().find("Executing Command"), std::string::npos);
}

}  // namespace
