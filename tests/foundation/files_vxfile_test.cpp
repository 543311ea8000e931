// Tests of the path and file helpers, virtual files, whole-file writes that
// never destroy the old file, and the log-output slots.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "app_testutil.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"

using namespace VxFile;

namespace {

void WriteRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray ReadRaw(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(FilesPath, TextOperations) {
  struct Case {
    const char* in;
    const char* normalized;
  } norm[] = {
      {"C:\\a\\\\b\\", "C:/a/b/"},
      {"\\\\server\\share\\\\x", "//server/share/x"},
      {"http://host//a", "http://host/a"},
      {"", ""},
      {"a///b", "a/b"},
  };
  for (const Case& c : norm) EXPECT_EQ(NormalizePath(c.in), c.normalized) << c.in;
  EXPECT_EQ(CleanPath("/a/./b/../c/"), "/a/c");

  EXPECT_FALSE(IsRelativePath("C:foo"));
  EXPECT_FALSE(IsRelativePath("ab:c"));
  EXPECT_FALSE(IsRelativePath("/usr/x"));
  EXPECT_TRUE(IsRelativePath("src/main.c"));
  EXPECT_TRUE(IsFileNameOnly("Main.C"));
  EXPECT_FALSE(IsFileNameOnly("src/main.c"));

  EXPECT_EQ(GetExtension("dir.d/file"), "");
  EXPECT_EQ(GetExtension("a.tar.gz"), "gz");
  EXPECT_EQ(GetFileName("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(GetFileName("plain"), "plain");
  EXPECT_EQ(GetFileName(""), "");
  EXPECT_EQ(GetBaseName("/x/a.tar.gz"), "a");
  EXPECT_EQ(GetDirPath("main.c"), ".");
  EXPECT_EQ(GetDirPath("/p/demo.vxdebug"), "/p");
  EXPECT_EQ(GetDirPath(""), "");

  EXPECT_EQ(StripDirPrefix("/p/src/a.c", "/p"), "src/a.c");
  EXPECT_EQ(StripDirPrefix("/p", "/p"), "");
  EXPECT_EQ(StripDirPrefix("/other/a.c", "/p"), "/other/a.c");
  EXPECT_EQ(StripDirPrefix("/p/./src/a.c", "/p/"), "src/a.c");
  EXPECT_EQ(StripDirPrefix("/p\\src\\a.c", "/p"), "src\\a.c");

  EXPECT_FALSE(IsValidFilePath(""));
  EXPECT_TRUE(IsValidFilePath("$(InstallDir)/out.txt"));
  EXPECT_TRUE(IsValidFilePath("relative/out.txt"));
}

TEST(FilesPath, FileKinds) {
  QTemporaryDir dir;
  WriteRaw(dir.filePath("image"), QByteArray("\x7F" "ELF\x01\x01", 6));
  WriteRaw(dir.filePath("image.dat"), QByteArray("\x7F" "ELF\x01\x01", 6));
  WriteRaw(dir.filePath("short"), QByteArray("\x7F" "EL", 3));
  WriteRaw(dir.filePath("srec"), "S00F");
  WriteRaw(dir.filePath("ihex"), ":1000");
  EXPECT_TRUE(MatchesFilter("X.ELF", "*.elf"));
  EXPECT_TRUE(IsHeaderFile("x.H"));
  EXPECT_TRUE(IsProgramFile(dir.filePath("image")));
  EXPECT_FALSE(IsProgramFile(dir.filePath("image.dat")));
  EXPECT_FALSE(IsElfFile(dir.filePath("short")));
  EXPECT_TRUE(IsSrecFile(dir.filePath("srec")));
  EXPECT_TRUE(IsHexFile(dir.filePath("ihex")));
  EXPECT_FALSE(IsElfFile(""));
  EXPECT_TRUE(IsSvdFile("board.XML"));
  EXPECT_TRUE(IsLibraryFile("a.so"));
  EXPECT_TRUE(IsBinFile("a.BIN"));
  EXPECT_EQ(GetSourceLanguage("CPP"), 2);
  EXPECT_EQ(GetSourceLanguage("rs"), 5);
  EXPECT_EQ(GetSourceLanguage("py"), 0);
  EXPECT_EQ(GetFileTypeName("AXF"), "Executable and Linkable Format File");
  EXPECT_EQ(GetFileTypeName("vxdebug.user"), "Zelta user preference file");
  EXPECT_EQ(GetFileTypeName("zip"), "");
  EXPECT_EQ(GetProgramFileFilter(false), "Program Files (*.mot *.srec *.hex *.elf *.out *.axf *.abs)");
  EXPECT_EQ(GetAllFilesFilter(), "All Files (*)");
  EXPECT_EQ(ListFiles(dir.path(), {"ima*"}).size(), 2);
  EXPECT_TRUE(ListFiles(dir.filePath("nope"), {"*"}).isEmpty());
}

TEST(FilesVirtual, VirtualFiles) {
  QFile f;
  SetFileName("", f);
  const QString name = f.fileName();
  EXPECT_TRUE(name.startsWith("File") && name.endsWith(".txt"));
  ASSERT_TRUE(OpenFile(QIODevice::WriteOnly, f));
  EXPECT_EQ(WriteData("abc\0def", 7, f), 7);
  CloseFile(f);
  EXPECT_TRUE(FileExists(name));
  EXPECT_TRUE(IsVirtualFile(name));
  EXPECT_EQ(GetFileSize(name), 7);
  EXPECT_EQ(ReadData(name, 4).size(), 7);   // max_bytes does not apply
  EXPECT_EQ(ReadText(name), "abc");         // up to the first NUL
  EXPECT_FALSE(QFile::exists(name));        // never touched the disk

  // opening the name again empties it
  ASSERT_TRUE(OpenFile(QIODevice::WriteOnly, f));
  EXPECT_EQ(GetVirtualFileData(name).size(), 0);

  // a virtual-marked file whose name is not in the table takes nothing
  QFile ghost;
  SetFileName("", ghost);
  ghost.setFileName("NeverOpened.txt");
  EXPECT_EQ(WriteData("x", 1, ghost), 0);
  EXPECT_FALSE(IsVirtualFile("NeverOpened.txt"));

  // names count the virtual files that exist: one more file, next number
  QFile a, b;
  SetFileName("", a);
  ASSERT_TRUE(OpenFile(QIODevice::WriteOnly, a));
  SetFileName("", b);
  const int na = a.fileName().mid(4).chopped(4).toInt();
  EXPECT_EQ(b.fileName(), QString("File%1.txt").arg(na + 1));
  EXPECT_EQ(WriteText("", "virtual text"), 0);
}

TEST(FilesText, WriteTextCrLfRoundTrip) {
  QTemporaryDir dir;
  const QString path = dir.filePath("t.txt");
  ASSERT_EQ(WriteText(path, "one\ntwo\r\nthree\rfour"), 0);
  EXPECT_EQ(ReadRaw(path), QByteArray("one\r\ntwo\r\nthree\r\nfour"));
  EXPECT_EQ(ReadText(path), "one\ntwo\nthree\nfour");
  ASSERT_EQ(WriteText(path, QString::fromUtf8("\xC3\xA4\n"), "UTF-8", false), 0);
  EXPECT_EQ(ReadRaw(path), QByteArray("\xC3\xA4\n"));
  ASSERT_EQ(WriteText(path, QString::fromUtf8("\xC3\xA4x"), "ISO-8859-1", false), 0);
  EXPECT_EQ(ReadRaw(path), QByteArray("\xE4x"));
  EXPECT_EQ(ReadText(path), QString::fromUtf8("\xC3\xA4x"));   // invalid UTF-8 falls back to Latin-1
  ASSERT_EQ(WriteText(path, QString::fromUtf8("x\xC3\xA4"), "ISO-8859-1", false), 0);
  EXPECT_EQ(ReadText(path), QString::fromUtf8("x\xC3\xA4"));   // also as the last byte
  EXPECT_EQ(ReadText(dir.filePath("missing.txt")), "");
  EXPECT_EQ(ReadData(dir.path()), QByteArray());
}

// A write that fails half-way (here: the file-size limit, as a full disk
// would) reports failure and leaves the former file as it was.
TEST(FilesText, FailedWriteKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("project.vxdebug");
  WriteRaw(path, "old project");
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  I32 r = WriteText(path, QString(20000, 'x'));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(ReadRaw(path), QByteArray("old project"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);   // no temporary left behind
}

TEST(FilesText, OutputFolderFollowsPreference) {
  QTemporaryDir dir;
  const QString created = dir.filePath("new/sub/out.txt");
  ASSERT_EQ(WriteText(created, "x"), 0);
  EXPECT_TRUE(QFile::exists(created));

  MSG_Init();
  APPVAR_Set(PREF_AUTO_CREATE_DIR_PATHS, 0);
  TEST_LogCapture cap;
  const QString refused = dir.filePath("other/sub/out.txt");
  QFile f;
  SetFileName(refused, f);
  EXPECT_FALSE(OpenFile(QIODevice::WriteOnly, f));
  EXPECT_EQ(WriteText(refused, "x"), -1);
  APPVAR_Set(PREF_AUTO_CREATE_DIR_PATHS, 1);
  EXPECT_FALSE(QDir(dir.filePath("other")).exists());
  EXPECT_NE(cap.Text().find("[E]  GUI"), std::string::npos) << cap.Text();
  EXPECT_NE(cap.Text().find("other/sub"), std::string::npos) << cap.Text();
}

TEST(FilesLogSlots, OpenWriteAndCut) {
  QTemporaryDir dir;
  EXPECT_FALSE(OpenLogFile(5, dir.filePath("x.log").toUtf8().constData()));
  EXPECT_FALSE(OpenLogFile(2, ""));
  EXPECT_FALSE(OpenLogFile(2, nullptr));
  const QByteArray path = dir.filePath("t.log").toUtf8();
  WriteRaw(QString::fromUtf8(path), "previous run");
  ASSERT_TRUE(OpenLogFile(2, path.constData()));
  EXPECT_EQ(ReadRaw(QString::fromUtf8(path)), QByteArray());   // truncated
  WriteLogFile(2, "line\n");
  EXPECT_EQ(ReadRaw(QString::fromUtf8(path)), QByteArray("line\n"));
  ASSERT_TRUE(GetLogFile(2)->resize(16000001));
  GetLogFile(2)->seek(16000001);
  WriteLogFile(2, "after cut\n");
  EXPECT_EQ(QFileInfo(QString::fromUtf8(path)).size(), 16000 + 10);
  CloseLogFile(2);
  EXPECT_EQ(GetLogFile(2), nullptr);
  WriteLogFile(2, "ignored");
  WriteLogFile(9, "ignored");
}
