// Ordering and filtering of symbol lists, file aliases, and the store seen
// from another thread while a program opens.

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

namespace {

// Checks how symbol lists are ordered and filtered, how a located copy stands in for a missing
// source file, and what a second thread reads while a program is reopened. The first two tests
// open no program: they close the global store, then write tags into its cache or register paths
// by hand. The last needs a firmware fixture and skips without it.
const ELF_SYM_HANDLE kDie = 0xB23ull << 52;
const ELF_SYM_HANDLE kElf = kDie | 1ull << 51;

TEST(SymbolLists, OrderAndFilter) {
  ELF_Close();
  ELF_SYM_HANDLE g1 = kDie | 0x10, i1 = kDie | 0x20, e1 = kElf | 3, g2 = kDie | 0x30, i2 = kDie | 0x40;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    PI.symTagCache[g1] = 52;
    PI.symTagCache[g2] = 46;
    PI.symTagCache[i1] = 29;
    PI.symTagCache[i2] = 29;
    PI.symTagCache[e1] = 2;
  }
  ELF_SYM_HANDLES list{g1, i1, e1, g2, i2};
  ELF_OrderSymbolList(list);
  // Tag 29 entries come first, in reverse of their input order (i1, i2 becomes i2, i1). The others
  // keep theirs, except that the handle with bit 51 set goes last.
  EXPECT_EQ(list, (ELF_SYM_HANDLES{i2, i1, g1, g2, e1}));
  ELF_SYM_HANDLES one{e1};
  ELF_OrderSymbolList(one);
  EXPECT_EQ(one, ELF_SYM_HANDLES{e1});
  const U32 funcs[2] = {46, 29};
  // The result is grouped by wanted tag: 46 gives e1, g2 and 29 gives e1, i1. The cached tag of e1
  // is 2, yet it passes for both and so appears twice.
  EXPECT_EQ(ELF_FilterSymbolsByTag({g1, e1, g2, i1}, 2, funcs), (ELF_SYM_HANDLES{e1, g2, e1, i1}));
  EXPECT_EQ(ELF_FilterSymbolsByTag({g1, e1}, 0, funcs), (ELF_SYM_HANDLES{g1, e1}));
  EXPECT_EQ(ELF_FilterSymbolsByScope({g1, e1}, 0), (ELF_SYM_HANDLES{g1, e1}));
  EXPECT_TRUE(ELF_IsFunction(e1));
  EXPECT_TRUE(ELF_IsFunction(i1));
  EXPECT_FALSE(ELF_IsFunction(g1));
  EXPECT_TRUE(ELF_IsVariableLike(g1));
  EXPECT_EQ(ELF_GetDwarfRegName(1034), std::string("<undefined>"));
  EXPECT_EQ(ELF_GetDwarfRegName(1035), std::string("same as caller"));
  EXPECT_EQ(ELF_GetDwarfRegName(99), std::string("R99"));
  ELF_Close();
}

TEST(FileAliases, LocatedCopyStandsForTheMissingFile) {
  ELF_Close();
  QTemporaryDir dir;
  QString located = dir.path() + "/found/x.c";
  QDir().mkpath(dir.path() + "/found");
  QFile f(located);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ELF_AddSrcFile("/missing/dir/x.c");
  ELF_AddSrcFile(QByteArray(dir.path().toUtf8() + "/exists.c").constData());
  U32 b = ELF_GetFileNoOfCStr("/missing/dir/x.c");
  EXPECT_FALSE(ELF_FileExists(b));
  ELF_SetFileAlias("/missing/dir/x.c", located);
  EXPECT_EQ(ELF_LookupFileNo(located), (int)b);
  EXPECT_TRUE(ELF_FileExists(b));
  ELF_Close();
}

TEST(Concurrency, QueriesSeeNoHalfBuiltStore) {
  std::string path = pitest::Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  const int full = ELF_GetFuncList().size();
  std::atomic<bool> stop(false);
  std::atomic<int> torn(0), seen(0);
  std::thread reader([&] {
    while (!stop) {
      int n = ELF_GetFuncList().size();
      // Zero is legitimate, as each open begins by closing the previous program; any other count
      // below or above full is a partly built list.
      if (n != 0 && n != full) torn++;
      seen++;
    }
  });
  for (int i = 0; i < 10; i++) ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  // Without at least one completed read, the zero in torn would prove nothing.
  EXPECT_GT(seen, 0);
  ELF_Close();
}

}  // namespace
