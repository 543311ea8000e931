// Tests of the log router: line tidying, prefix, outputs, block-buffered
// log file, and the repeat filter of ELF reader messages.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "app_testutil.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"

namespace {

// Opens a log file for the router as the start-up does.
class LogFileFixture : public ::testing::Test {
 protected:
  // The order matters: the option has to be set and the kept path dropped before
  // APP_GetLogFilePath is called, or it would return null or an earlier test's path. Starting from
  // fresh options also removes a log interval set by another test.
  void SetUp() override {
    m_path = m_dir.filePath("app.log");
    APP_CmdLineOptions = CMDLINE_OPTIONS();
    APP_CmdLineOptions.logFile = m_path;
    APP_ResetLogPathCache();
    LOG_ResetForTest();
    ASSERT_TRUE(VxFile::OpenLogFile(VxFile::LOG_SLOT_APP, APP_GetLogFilePath()));
  }
  void TearDown() override {
    // Closed here because m_dir deletes its folder only after TearDown, when the fixture is
    // destroyed.
    VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
    APP_CmdLineOptions = CMDLINE_OPTIONS();
    APP_ResetLogPathCache();
    LOG_ResetForTest();
  }
  // Opens the file separately, so it sees only what has reached the file and not lines still
  // waiting in the router's buffer. A file that can't be opened reads as empty too.
  QByteArray FileText() {
    QFile f(m_path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir m_dir;
  QString m_path;
};

}  // namespace

TEST(AppLog, PrefixFormat) {
  LOG_ResetForTest();
  // In these rows the low three bits of the flags choose the level: 4 gives [E], 6 gives [W], 1
  // and 0 give [i]. The higher bits choose the tag.
  struct Case {
    U32 flags;
    const char* level;
    const char* tag;
  } cases[] = {
      {0x844, "[E]", "GUI"}, {0x841, "[i]", "GUI"}, {0x46, "[W]", "UNK"}, {0xC041, "[i]", "STO"},
      {0x8041, "[i]", "STE"}, {0x99, "[i]", "FRM"}, {0x1019, "[i]", "BCK"}, {0x300, "[i]", "ELF"},
  };
  for (const Case& c : cases) {
    // The prefix is inserted in place, so the buffer must have room for more than the text.
    char buf[LOG_LINE_SIZE + 2] = "text";
    LOG_Prefix(buf, c.flags);
    QRegularExpression re(QStringLiteral("^\\[.\\]  %1  \\d{4}:\\d{3}  text$").arg(QLatin1String(c.tag)));
    EXPECT_TRUE(re.match(QString::fromUtf8(buf)).hasMatch()) << buf;
    EXPECT_EQ(QByteArray(buf).left(3), QByteArray(c.level)) << buf;
  }
  char empty[LOG_LINE_SIZE + 2] = "";
  LOG_Prefix(empty, 0x41);
  EXPECT_STREQ(empty, "");
  // a prefix that would push the line beyond 2048 bytes is left out
  char full[LOG_LINE_SIZE + 2];
  // The text has 2043 bytes, and 20 more for the prefix would make 2063.
  memset(full, 'x', LOG_LINE_SIZE - 5);
  full[LOG_LINE_SIZE - 5] = 0;
  LOG_Prefix(full, 0x41);
  EXPECT_EQ(full[0], 'x');
}

TEST(AppLog, ElapsedTimeCountsFromFirstPrefixedLine) {
  LOG_ResetForTest();
  char a[LOG_LINE_SIZE + 2] = "a";
  LOG_Prefix(a, 0x41);
  // The time starts at offset 10, after the level (3), two blanks, the tag (3) and two more
  // blanks.
  EXPECT_EQ(QByteArray(a).mid(10, 8), QByteArray("0000:000"));
  QThread::msleep(60);
  char b[LOG_LINE_SIZE + 2] = "b";
  LOG_Prefix(b, 0x41);
  // Skips "0000:" as well and reads the three millisecond digits. The lower bound of 50 for a
  // sleep of 60 leaves room for coarse timers.
  int ms = QByteArray(b).mid(15, 3).toInt();
  EXPECT_GE(ms, 50);
  EXPECT_LT(ms, 999);
}

TEST(AppLog, StandardOutputTidiesLines) {
  LOG_ResetForTest();
  TEST_LogCapture cap;
  EXPECT_EQ(LOG_Write("  lower text\r\n", 0x48), 0);
  EXPECT_EQ(LOG_Write("lower start", 0x841), 0);
  // Blanks alone still count as a message; only empty or null text is refused with -1.
  EXPECT_EQ(LOG_Write("   ", 0x41), 0);
  EXPECT_EQ(LOG_Write("", 0x41), -1);
  EXPECT_EQ(LOG_Write(nullptr, 0x41), -1);
  std::string t = cap.Text();
  EXPECT_NE(t.find("  UNK  0000:0"), std::string::npos) << t;
  // Two of the four blanks belong to the prefix and two to the text. As the first byte is a blank,
  // no letter is made a capital.
  EXPECT_NE(t.find("0000:000    lower text\n"), std::string::npos) << t;   // blanks kept, first byte not changed
  EXPECT_NE(t.find("GUI  0000:"), std::string::npos) << t;
  EXPECT_NE(t.find("  Lower start\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("\r"), std::string::npos) << t;
}

// The GUI entries log Qt strings as GUI messages to every output, each with
// its own level; an empty string is no message.
TEST(AppLog, GuiEntriesCarryTheirLevel) {
  LOG_ResetForTest();
  TEST_LogCapture cap;
  struct Case {
    int (*entry)(const QString&);
    const char* line;
  } cases[] = {
      {LOG_GuiInfo, "[i]  GUI  "}, {LOG_GuiWarning, "[W]  GUI  "}, {LOG_GuiError, "[E]  GUI  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry(QStringLiteral("gr\u00fc\u00dfe")), 0) << c.line;
    EXPECT_EQ(c.entry(QString()), -1) << c.line;
    EXPECT_NE(cap.Text().find(c.line), std::string::npos) << c.line << cap.Text();
  }
  // The literal is split because the "e" would otherwise be read as another hex digit of the
  // escape. The first letter is a capital, and the count of 3 is one line for each level.
  EXPECT_EQ(cap.Count("  Gr\xc3\xbc\xc3\x9f" "e\n"), 3) << cap.Text();
}

TEST(AppLog, NoOutputWithoutRoute) {
  LOG_ResetForTest();
  // Without a log file option no file path is found, so messages meant only for the file have
  // nowhere to go and return -1.
  APP_CmdLineOptions = CMDLINE_OPTIONS();
  APP_ResetLogPathCache();
  EXPECT_EQ(LOG_WriteIfRouted("nothing", 0x19), -1);
  EXPECT_EQ(LOG_WriteIfRouted("console", 0x21), 0);
  EXPECT_EQ(LOG_WriteIfRouted("all", 0x40), 0);
  EXPECT_EQ(LOG_GuiFileOnly("x"), -1);
}

TEST_F(LogFileFixture, FileIsWrittenInBlocksAndFlushed) {
  // each line is 20 bytes of prefix, 100 of text and a line feed: 121
  const QByteArray line(100, 'a');
  for (int i = 0; i < 4; ++i) LOG_Write(line.constData(), 0x811);
  EXPECT_EQ(FileText(), QByteArray());                 // 484 bytes: still buffered
  EXPECT_EQ(LOG_GetThreshold(), 512);
  LOG_Write(line.constData(), 0x811);                  // 605 bytes: one block
  QByteArray text = FileText();
  EXPECT_EQ(text.count('\n'), 5);
  // The whole buffer goes out once it passes the threshold, including the line that crossed it,
  // and is not cut at 512 bytes.
  EXPECT_EQ(text.size(), 5 * 121);
  // The router turns the first letter into a capital, leaving 99 of the 100 as they were.
  QRegularExpression re("^\\[i\\]  GUI  \\d{4}:\\d{3}  A{1}a{99}$");
  for (const QByteArray& l : text.split('\n')) {
    // Splitting after the final line feed leaves an empty last piece.
    if (!l.isEmpty()) {
      EXPECT_TRUE(re.match(QString::fromUtf8(l)).hasMatch()) << l.constData();
    }
  }
  LOG_Write(line.constData(), 0x811);
  // The two new lines take 121 and 30 bytes, together 151, so they stay buffered until the
  // explicit flush.
  LOG_Write("last line", 0x814);
  EXPECT_EQ(FileText().count('\n'), 5);
  LOG_FlushFile();
  EXPECT_TRUE(FileText().endsWith("  Last line\n"));
  EXPECT_TRUE(FileText().contains("[E]  GUI  "));
  EXPECT_EQ(FileText().count('\n'), 7);
}

TEST_F(LogFileFixture, IntervalZeroWritesEveryLine) {
  // Set after SetUp has opened the file, which is still early enough to switch off the buffering.
  APP_CmdLineOptions.logInterval = "0";
  LOG_Write("one", 0x11);
  EXPECT_TRUE(FileText().contains("  UNK  "));
  EXPECT_TRUE(FileText().endsWith("One\n"));
  EXPECT_EQ(LOG_GuiFileOnly("file only"), 0);
  EXPECT_TRUE(FileText().endsWith("File only\n"));
}

TEST_F(LogFileFixture, StandardOutputAndFileShareOnePrefix) {
  APP_CmdLineOptions.logInterval = "0";
  TEST_LogCapture cap;
  LOG_Write("both", 0x1019);
  // One call serves both outputs, and a second prefix would show up as a count of 2.
  EXPECT_EQ(FileText().count("BCK"), 1);
  EXPECT_TRUE(FileText().startsWith("[i]  BCK  "));
  EXPECT_EQ(cap.Count("[i]  BCK  "), 1);
}

TEST_F(LogFileFixture, QtMessagesGoToTheLog) {
  APP_CmdLineOptions.logInterval = "0";
  QtMessageHandler old = qInstallMessageHandler(LOG_QtMessageHandler);
  qWarning("qt warning");
  // The handler is global to the process, so the previous one is put back before the checks.
  qInstallMessageHandler(old);
  EXPECT_TRUE(FileText().contains("[W]  FRM  "));
  EXPECT_TRUE(FileText().contains("Qt warning"));
}

TEST_F(LogFileFixture, ElfReaderRepeatsAreSuppressedPerFile) {
  APP_CmdLineOptions.logInterval = "0";
  // A global that is set back to null at the end, so that later tests don't see this thread's id.
  APP_GuiThreadId = QThread::currentThreadId();
  ELF_MESSAGE m = {};
  m.flags = 0x52;   // warning to file and console
  m.text = "odd section header";
  // Only the addresses matter; they act as the identities of two files.
  int fileA = 0, fileB = 0;
  LOG_SetElfReaderFile(&fileA);
  LOG_ElfReaderCallback(&m);
  LOG_ElfReaderCallback(&m);
  EXPECT_EQ(FileText().count("Odd section header"), 1);
  // Changing the file starts the filter anew, so the same text is logged once more.
  LOG_SetElfReaderFile(&fileB);
  LOG_ElfReaderCallback(&m);
  EXPECT_EQ(FileText().count("Odd section header"), 2);
  EXPECT_TRUE(FileText().contains("[W]  ELF  "));
  // A null message has to be ignored without a crash.
  LOG_ElfReaderCallback(nullptr);
  APP_GuiThreadId = nullptr;
}
