// Source-file numbers, file names and the program-file facts beside them.

#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

namespace {

TEST(FileNumbers, HashOfTheCleanedLowerCasedPath) {
  ELF_Close();
  struct Case {
    const char* a;
    const char* b;
  } same[] = {
      {"C:\\Src\\.\\Main.c", "c:/src/main.c"},
      {"c:/src/main.c", "C:/SRC/MAIN.C"},
      {"src/../main.c", "main.c"},
      {"/x//y/z.c", "/x/y/z.c"},
  };
  EXPECT_EQ(ELF_GetFileNoOfCStr("abc"), 193485963u);
  EXPECT_EQ(ELF_GetFileNoOfCStr(""), 5381u);
  EXPECT_EQ(ELF_GetFileNoOfCStr(nullptr), 5381u);
  EXPECT_EQ(ELF_GetFileNoOfPath(QString()), 5381u);
  for (const Case& c : same) EXPECT_EQ(ELF_GetFileNoOfCStr(c.a), ELF_GetFileNoOfCStr(c.b)) << c.a;
  EXPECT_NE(ELF_GetFileNoOfCStr("/x/a.c"), ELF_GetFileNoOfCStr("/x/b.c"));
  // A typed path and the same path's UTF-8 bytes from the debug information.
  QString typed = QString::fromUtf8("/src/caf\xC3\xA9.c");
  EXPECT_EQ(ELF_GetFileNoOfPath(typed), ELF_GetFileNoOfCStr("/src/caf\xC3\xA9.c"));
  ELF_Close();
}

TEST(FileNumbers, RegistrationKeepsTheFirstForm) {
  ELF_Close();
  ELF_AddSrcFile("C:\\src\\main.c");
  ELF_AddSrcFile("c:/src/./main.c");
  U32 n = ELF_GetFileNoOfCStr("c:/src/main.c");
  EXPECT_TRUE(ELF_IsKnownFileNo(n));
  EXPECT_EQ(ELF_GetFilePath(n), QString("C:/src/main.c"));
  EXPECT_EQ(ELF_GetFilePaths().size(), 1);
  EXPECT_EQ(ELF_FindFileNoByName("MAIN.C"), n);
  EXPECT_EQ(ELF_FindFileNoByName("other.c"), 0xFFFFFFFFu);
  // A name seen only in a path that is no source file is not found.
  EXPECT_EQ(ELF_GetPathFileName("/tmp/Only.h"), QString("Only.h"));
  EXPECT_EQ(ELF_FindFileNoByName("only.h"), 0xFFFFFFFFu);
  EXPECT_EQ(ELF_GetPathFileName("C:/A/Main.c"), QString("Main.c"));
  EXPECT_EQ(ELF_GetPathFileName("c:/a/main.c"), QString("Main.c"));
  EXPECT_EQ(ELF_GetPathFileName("C:\\A\\Main.c"), QString("Main.c"));
  // Lookups of user paths: known path, then a file of the same name.
  EXPECT_EQ(ELF_LookupFileNo("c:\\SRC\\main.c"), (int)n);
  EXPECT_EQ(ELF_LookupFileNo("/elsewhere/Main.C"), (int)n);
  EXPECT_EQ(ELF_LookupFileNo(""), -1);
  EXPECT_EQ(ELF_LookupFileNo("/nowhere/x.c"), -1);
  EXPECT_EQ(ELF_GetFileNameCount("main.c"), 1);
  ELF_AddSrcFile("/other/MAIN.c");
  EXPECT_EQ(ELF_GetFileNameCount("main.c"), 2);
  QString path = "C:/x/a.c";
  EXPECT_FALSE(ELF_CompleteCompUnitPath(0, path));
  path = "/x/a.c";
  EXPECT_FALSE(ELF_CompleteCompUnitPath(0, path));
  EXPECT_EQ(path, QString("/x/a.c"));
  ELF_Close();
  EXPECT_FALSE(ELF_IsKnownFileNo(n));
}

TEST(FileNumbers, GhsProducers) {
  struct Case {
    QStringList producers;
    int expected;
    const char* list;
  };
  const Case cases[] = {
      {{"GHS"}, 0, "'GHS'"},
      {{"Compiler GHS 2019"}, 0, "'Compiler GHS 2019'"},
      {{"GHSX", "ghs", "GHS, 1"}, 1, ""},
      {{"A GHS", "GNU C", "B GHS"}, 0, "'A GHS', 'B GHS'"},
      {{}, 1, ""},
  };
  for (const Case& c : cases) {
    {
      QMutexLocker lock(&ProgramInfoMutex);
      PI.producerList = c.producers;
    }
    QString list;
    EXPECT_EQ(ELF_HasNoGhsProducer(&list), c.expected) << c.list;
    EXPECT_EQ(list.toStdString(), c.list);
    EXPECT_EQ(ELF_HasNoGhsProducer(nullptr), c.expected);
  }
  ELF_Close();
}

TEST(FileNumbers, ByteOrderOfTheProgram) {
  ELF_Close();
  EXPECT_EQ(ELF_GetByteOrder(), 2);
  struct Case {
    const char* fixture;
    int order;
  } cases[] = {{"demo_cm3_O0_dw5", 0}, {"demo_cm3be_O0_dw5", 1}};
  for (const Case& c : cases) {
    std::string p = pitest::Firmware(c.fixture);
    if (!pitest::Exists(p)) continue;
    pitest::ScopedProgram prog(p);
    ASSERT_EQ(prog.Result(), 0);
    EXPECT_EQ(ELF_GetByteOrder(), c.order) << c.fixture;
    EXPECT_EQ(ELF_HasNoGhsProducer(nullptr), 1);
    EXPECT_FALSE(ELF_GetProducerList().isEmpty());
  }
}

}  // namespace
