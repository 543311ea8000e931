// Source-file numbers, file names and the program-file facts beside them.

#include "foundation/data/ranges.h"
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

namespace {

TEST(FileNumbers, HashOfTheCleanedPath) {
  ELF_Close();
  struct Case {
    const char* a;
    const char* b;
  } same[] = {
      {"C:\\Src\\.\\Main.c", "C:/Src/Main.c"},
      {"src/../main.c", "main.c"},
      {"/x//y/z.c", "/x/y/z.c"},
  }, differ[] = {
      // Letter case is part of a path here: these are two files each.
      {"c:/src/main.c", "C:/SRC/MAIN.C"},
      {"/inc/lo.h", "/inc/LO.h"},
      {"/x/a.c", "/x/b.c"},
  };
  EXPECT_EQ(ELF_GetFileNoOfCStr("abc"), 193485963u);
  EXPECT_EQ(ELF_GetFileNoOfCStr(""), 5381u);
  EXPECT_EQ(ELF_GetFileNoOfCStr(nullptr), 5381u);
  EXPECT_EQ(ELF_GetFileNoOfPath(QString()), 5381u);
  for (const Case& c : same) EXPECT_EQ(ELF_GetFileNoOfCStr(c.a), ELF_GetFileNoOfCStr(c.b)) << c.a;
  for (const Case& c : differ) EXPECT_NE(ELF_GetFileNoOfCStr(c.a), ELF_GetFileNoOfCStr(c.b)) << c.a;
  // "Bz" and "CY" hash alike: the first path keeps the hash, the second gets
  // a number of its own, and each keeps its number and its path.
  ASSERT_EQ(UTIL_HashString(QStringLiteral("/n/Bz.c")), UTIL_HashString(QStringLiteral("/n/CY.c")));
  ELF_AddSrcFile("/n/Bz.c");
  ELF_AddSrcFile("/n/CY.c");
  const U32 bz = ELF_GetFileNoOfCStr("/n/Bz.c"), cy = ELF_GetFileNoOfCStr("/n/./CY.c");
  EXPECT_EQ(bz, UTIL_HashString(QStringLiteral("/n/Bz.c")));
  EXPECT_NE(bz, cy);
  EXPECT_EQ(ELF_GetFilePath(bz), QString("/n/Bz.c"));
  EXPECT_EQ(ELF_GetFilePath(cy), QString("/n/CY.c"));
  EXPECT_EQ(ELF_FindFileNoByName("CY.c"), cy);
  EXPECT_EQ(ELF_GetFileNoOfPath(QStringLiteral("/n/CY.c")), cy);
  // A typed path and the same path's UTF-8 bytes from the debug information.
  QString typed = QString::fromUtf8("/src/caf\xC3\xA9.c");
  EXPECT_EQ(ELF_GetFileNoOfPath(typed), ELF_GetFileNoOfCStr("/src/caf\xC3\xA9.c"));
  ELF_Close();
}

TEST(FileNumbers, RegistrationKeepsTheFirstForm) {
  ELF_Close();
  ELF_AddSrcFile("C:\\src\\main.c");
  ELF_AddSrcFile("C:/src/./main.c");
  U32 n = ELF_GetFileNoOfCStr("C:/src/main.c");
  EXPECT_TRUE(ELF_IsKnownFileNo(n));
  EXPECT_EQ(ELF_GetFilePath(n), QString("C:/src/main.c"));
  EXPECT_EQ(ELF_GetFilePaths().size(), 1);
  EXPECT_EQ(ELF_FindFileNoByName("main.c"), n);
  EXPECT_EQ(ELF_FindFileNoByName("MAIN.C"), 0xFFFFFFFFu);
  EXPECT_EQ(ELF_FindFileNoByName("other.c"), 0xFFFFFFFFu);
  // A name seen only in a path that is no source file is not found.
  EXPECT_EQ(ELF_GetPathFileName("/tmp/Only.h"), QString("Only.h"));
  EXPECT_EQ(ELF_FindFileNoByName("Only.h"), 0xFFFFFFFFu);
  EXPECT_EQ(ELF_GetPathFileName("C:/A/Main.c"), QString("Main.c"));
  EXPECT_EQ(ELF_GetPathFileName("c:/a/main.c"), QString("main.c"));
  EXPECT_EQ(ELF_GetPathFileName("C:\\A\\Main.c"), QString("Main.c"));
  // Lookups of user paths: known path, then a file of the same name, letter
  // case included.
  EXPECT_EQ(ELF_LookupFileNo("C:\\src\\main.c"), (int)n);
  EXPECT_EQ(ELF_LookupFileNo("/elsewhere/main.c"), (int)n);
  EXPECT_EQ(ELF_LookupFileNo("/elsewhere/Main.C"), -1);
  EXPECT_EQ(ELF_LookupFileNo(""), -1);
  EXPECT_EQ(ELF_LookupFileNo("/nowhere/x.c"), -1);
  EXPECT_EQ(ELF_GetFileNameCount("main.c"), 1);
  ELF_AddSrcFile("/other/MAIN.c");
  EXPECT_EQ(ELF_GetFileNameCount("main.c"), 1);
  EXPECT_EQ(ELF_GetFileNameCount("MAIN.c"), 1);
  ELF_AddSrcFile("/other/main.c");
  EXPECT_EQ(ELF_GetFileNameCount("main.c"), 2);
  EXPECT_EQ(ELF_GetFilePaths().size(), 3);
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
