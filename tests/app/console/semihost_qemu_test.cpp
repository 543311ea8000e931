// semihost_qemu_test.cpp: the termio firmware's standard semihosting
// sequence served by the real program on the simulated probe and by QEMU's
// own semihosting (the same ELF): the same console output (the CRC-32 of a
// host file the test wrote among it, which python3's zlib confirms) and the
// same files left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "common/qemu_gdb.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "handlers_env.h"
#include "ui/windows/console/consolewindow.h"
#include "ui/windows/console/terminalwindow.h"

using handlers::WaitFor;

namespace {

enum { TERMIO_STANDARD = 0x20 };

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The host file the firmware reads: 700 bytes that are not all text.
void WriteInput(const QString& dir) {
  QByteArray data;
  for (int i = 0; i < 700; i++) data.append((char)((i * 37 + i / 7) & 0xFF));
  QFile f(QDir(dir).filePath("termio_in.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// The files of a folder with their contents, by name.
QMap<QString, QByteArray> Files(const QString& dir) {
  QMap<QString, QByteArray> out;
  for (const QString& name : QDir(dir).entryList(QDir::Files)) out[name] = ReadFile(QDir(dir).filePath(name));
  return out;
}

class SemihostQemu : public handlers::SimSession {
 protected:
  SemihostQemu() : SimSession("termio_cm3") {}
  void TearDown() override {
    SimSession::TearDown();
    handlers::Console("Project.ConfigSemihosting (\"\")");
    QDir::setCurrent(oldDir_);
  }
  QString oldDir_ = QDir::currentPath();
};

}  // namespace

TEST_F(SemihostQemu, StandardSequenceLeavesTheSameOutputAndFilesAsQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "QEMU or gdb-multiarch missing";
  QTemporaryDir simDir, qemuDir;
  WriteInput(simDir.path());
  WriteInput(qemuDir.path());

  // QEMU: gdb sets the mode at main and lets the program run to its exit;
  // the semihosting console goes to a file.
  QDir::setCurrent(qemuDir.path());
  const QString qemuOut = QDir(qemuDir.path()).filePath("console.out");
  std::vector<std::string> args = handlers::QemuArgs(elf);
  args.insert(args.end(), {"-chardev", "file,id=sh0,path=" + qemuOut.toStdString(), "-semihosting-config",
                           "enable=on,target=native,chardev=sh0"});
  testcommon::GdbOnQemu(args, elf,
                        "break main\ncontinue\nset var g_termio_mode = " + std::to_string(TERMIO_STANDARD) +
                            "\ncontinue\n",
                        120);
  const QByteArray qemuText = ReadFile(qemuOut);
  QFile::remove(qemuOut);

  // The simulated probe: every file operation allowed by the settings.
  QDir::setCurrent(simDir.path());
  FailOnMessageBoxes();
  handlers::Console("Project.ConfigSemihosting (\"AllowOpenRead=1,AllowOpenWrite=1,AllowRename=1,AllowRemove=1,ExitMode=1\")");
  BreakAtMain();
  Start(1);
  if (HasFatalFailure()) return;
  const U32 mode = TERMIO_STANDARD;
  ASSERT_EQ(CDeviceDataManager::Instance()->WriteMemValue(Nm("g_termio_mode"), 4, &mode, 0), 0);
  handlers::Console("Window.Show (\"Terminal\")");
  CTerminalWindow* terminal = CTerminalWindow::Existing();
  ASSERT_NE(terminal, nullptr);
  terminal->Clear();
  // This run's exit (the console keeps the lines of earlier tests' runs).
  const int consoleFrom = CConsoleWindow::Existing()->GetText().size();
  handlers::Console("Debug.Continue ()");
  EXPECT_TRUE(WaitFor([consoleFrom] {
    return CConsoleWindow::Existing()->GetText().mid(consoleFrom).contains(
        QStringLiteral("Target application exited with exit code (0x20026)."));
  }, 60000)) << CConsoleWindow::Existing()->GetText().toStdString();
  const QString simText = terminal->GetText();
  terminal->Clear();

  QProcess py;
  py.start(QStringLiteral("python3"),
           {QStringLiteral("-c"), QStringLiteral("import sys,zlib; print('0x%08X' % zlib.crc32(open(sys.argv[1],'rb').read()))"),
            QDir(simDir.path()).filePath("termio_in.txt")});
  ASSERT_TRUE(py.waitForFinished(-1));
  const QString crc = QString::fromLatin1(py.readAllStandardOutput()).trimmed();
  const QString expected = QStringLiteral("standard hello\ncrc %1\nstandard done\n").arg(crc);
  EXPECT_EQ(simText, expected);
  EXPECT_EQ(QString::fromLatin1(qemuText), expected);

  const QMap<QString, QByteArray> simFiles = Files(simDir.path()), qemuFiles = Files(qemuDir.path());
  EXPECT_EQ(simFiles.keys(), (QStringList{"termio_in.txt", "termio_std_renamed.txt"}));
  EXPECT_EQ(simFiles.value("termio_std_renamed.txt"), QByteArray("standard file text\n"));
  EXPECT_TRUE(simFiles == qemuFiles) << QStringList(qemuFiles.keys()).join(' ').toStdString();
}
