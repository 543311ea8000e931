// The program-file work below the windows with no window at all: the step
// a connected target takes once a program is open, and a file routed by
// its kind through the upward table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/services_guard.h"
#include "device/devtypes.h"
#include "foundation/app/appvars.h"
#include "state/progfilecmds.h"
#include "state/statecmds.h"
#include "state/programcmds.h"
#include "common/firmware.h"
#include "common/log_capture.h"
#include "foundation/files/filefinder.h"
#include "proginfo/proginfo.h"
#include <QMutexLocker>
#include <algorithm>

namespace {

int _asked = 0;
bool _answer = false;
bool _AskDownload() {
  ++_asked;
  return _answer;
}

QStringList _opened;
QString _OpenProgram(const QString& path) {
  _opened << path;
  return QString();
}

TEST(StateProgramOpen, StepAfterOpenFollowsHowTheFileWasAskedFor) {
  struct Case {
    const char* name;
    bool connected, started, elf, opened;
    U32 flags;
    bool download, sameAsLast, answer;
    STATE_AFTER_OPEN step;
    int asks;
  };
  const Case cases[] = {
      {"not connected", false, true, true, true, STATE_OPEN_INTERACTIVE, false, false, true, STATE_AFTER_OPEN_READY, 0},
      {"refused file", true, true, true, false, 0, true, false, false, STATE_AFTER_OPEN_READY, 0},
      {"File.Load", true, true, true, true, 0, true, false, false, STATE_AFTER_OPEN_DOWNLOAD, 0},
      {"before start, download mode", true, false, true, true, 0, false, false, false, STATE_AFTER_OPEN_RESET, 0},
      {"started, not an ELF file", true, true, false, true, 0, false, false, false, STATE_AFTER_OPEN_RESET, 0},
      {"started, reloaded same file", true, true, true, true, STATE_OPEN_RELOADED, false, true, false,
       STATE_AFTER_OPEN_RESET, 0},
      {"started, reloaded other file", true, true, true, true, STATE_OPEN_RELOADED, false, false, false,
       STATE_AFTER_OPEN_NOTHING, 0},
      {"started, picked, yes", true, true, true, true, STATE_OPEN_INTERACTIVE, false, false, true,
       STATE_AFTER_OPEN_RESET, 1},
      {"started, picked, no", true, true, true, true, STATE_OPEN_INTERACTIVE, false, false, false,
       STATE_AFTER_OPEN_NOTHING, 1},
      {"started, from a script", true, true, true, true, 0, false, false, true, STATE_AFTER_OPEN_NOTHING, 0},
  };
  STATECMD_SERVICES fake = {};
  fake.askDownloadProgramFile = _AskDownload;
  TEST_ServicesGuard<STATECMD_SERVICES> guard(STATECMD_SetServices, STATECMD_GetServices, fake);
  const I64 connectMode = APPVAR_Get(VAR_CONNECT_MODE);
  const I64 started = APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE);
  APPVAR_Set(VAR_CONNECT_MODE, CM_DOWNLOAD_RESET);
  const QString path = QStringLiteral("/p/app.elf");
  for (const Case& c : cases) {
    APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, c.started ? 1 : 0);
    STATE_ProgramOpen().lastFile = c.sameAsLast ? path : QStringLiteral("/p/other.elf");
    STATE_ProgramOpen().flags = c.flags;
    STATE_ProgramOpen().downloadAfterOpen = c.download;
    _asked = 0;
    _answer = c.answer;
    EXPECT_EQ(STATE_ProgramOpened(path, c.elf, c.opened, c.connected), c.step) << c.name;
    EXPECT_EQ(_asked, c.asks) << c.name;
    // The record is used up: the next open starts from nothing.
    EXPECT_EQ(STATE_ProgramOpen().flags, 0u) << c.name;
    EXPECT_FALSE(STATE_ProgramOpen().downloadAfterOpen) << c.name;
    EXPECT_EQ(STATE_ProgramOpen().lastFile, path) << c.name;
  }
  APPVAR_Set(VAR_CONNECT_MODE, connectMode);
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, started);
  STATE_ProgramOpen() = STATE_PROGRAM_OPEN();
}

// A program file goes to the program opening; a file of unknown kind with
// nobody to ask is not opened and says why; a missing file does nothing.
TEST(StateProgramOpen, FilesRouteByKind) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString hex = dir.filePath(QStringLiteral("app.hex"));
  const QString plain = dir.filePath(QStringLiteral("README"));
  const QPair<QString, QByteArray> files[] = {{hex, ":00000001FF\n"}, {plain, "notes\n"}};
  for (const auto& file : files) {
    QFile f(file.first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file.second);
  }
  STATECMD_SERVICES fake = {};
  fake.openProgramFile = _OpenProgram;
  TEST_ServicesGuard<STATECMD_SERVICES> guard(STATECMD_SetServices, STATECMD_GetServices, fake);
  _opened.clear();
  EXPECT_TRUE(STATE_OpenFile(hex).isEmpty());
  EXPECT_EQ(_opened, QStringList{hex});
  const QString why = STATE_OpenFile(plain);
  EXPECT_TRUE(why.startsWith(QStringLiteral("File type unknown: ") + plain + QStringLiteral(" is not opened")))
      << why.toStdString();
  EXPECT_TRUE(STATE_OpenFile(dir.filePath(QStringLiteral("missing.hex"))).isEmpty());
  EXPECT_EQ(_opened, QStringList{hex});
}


// A program's source files are the file finder's to count from the moment
// the program is read: a window that builds its file list before the
// program's report (a restored document of the next session) finds the
// missing ones counted, not each logged as an error.
TEST(StateProgramOpen, TheProgramsSourceFilesAreCountedFromTheLoad) {
  const I64 started = APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE);
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  STATE_LoadElfProgram(QString::fromStdString(testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf")));
  ASSERT_TRUE(ProgramInfoReady);
  QString missing;
  for (const QString& path : ELF_GetFilePaths())
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('<')) && !QFile::exists(path)) missing = path;
  ASSERT_FALSE(missing.isEmpty()) << "the program names a source file that is not on this machine";
  CFileFinder* finder = CFileFinder::Instance();
  const int unresolved = finder->GetNumUnresolvedSrcFiles();
  {
    TEST_LogCapture log;
    finder->ResolvePath(missing, true);
    EXPECT_EQ(log.Text().find("File not found"), std::string::npos) << log.Text();
  }
  EXPECT_GE(finder->GetNumUnresolvedSrcFiles(), std::max(unresolved, 1));
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, started);
}

}  // namespace
