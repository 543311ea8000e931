// Names, paths and code that a 32-bit hash or key would merge: two source
// files, two globals and two functions whose names hash alike, RV64 code
// 4 GiB apart, and the data-file loader opening another ELF file while the
// program is opened again and again on another thread.
#include <QThread>
#include <atomic>

#include "dataload_test_util.h"
#include "proginfo/dataload.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

U64 NmAddr(const std::string& path, const std::string& name) {
  for (const NmSym& s : Nm(path))
    if (s.name == name) return s.addr;
  return ~0ull;
}

}  // namespace

// A function one byte long: its byte is found in it, the byte after it is
// not (the interval ends at start + size - 1).
TEST(OneByteFunction, CoversItsOnlyByte) {
  const std::string path = Firmware("names_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  CoreFake core(2);
  ScopedProgram program(path);
  ASSERT_EQ(program.Result(), 0);
  const U64 addr = NmAddr(path, "one_byte") & ~1ull;
  ASSERT_NE(addr, ~0ull & ~1ull);
  ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr);
  ASSERT_NE(f, 0u);
  EXPECT_EQ(ELF_GetSymName(f), QString("one_byte"));
  EXPECT_EQ(ELF_GetSymAddrRange(f), CAddrRange(addr, 1));
  EXPECT_TRUE(ELF_GetFuncList().contains(f));
  EXPECT_FALSE(ELF_GetFuncsAtAddr(addr + 1).contains(f));
  EXPECT_FALSE(ELF_GetFuncsAtAddr(addr - 1).contains(f));
}

TEST(HashAlikeNames, EveryNameFileAndFunctionIsItself) {
  const std::string path = Firmware("names_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  ScopedProgram program(path);
  ASSERT_EQ(program.Result(), 0);
  struct Case {
    const char* name;
    const char* file;   // file of the function, or null for a variable
  } cases[] = {
    {"gBz", nullptr}, {"gCY", nullptr}, {"fBz", "Bz.c"}, {"fCY", "CY.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name);
    U64 addr = NmAddr(path, c.name);
    ASSERT_NE(addr, ~0ull);
    ELF_SYM_HANDLES found = ELF_FindSymbolsByName(name, true, true, true, true, true);
    ASSERT_FALSE(found.isEmpty());
    for (ELF_SYM_HANDLE h : found) EXPECT_EQ(ELF_GetSymName(h), name);
    EXPECT_EQ(ELF_GetLocationTextAddr(name), c.file ? addr & ~1ull : addr);
    if (!c.file) continue;
    ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr & ~1ull);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(ELF_GetSymName(f), name);
    QString file = ELF_GetFilePath(ELF_GetFileNoAtAddr(addr & ~1ull));
    EXPECT_TRUE(file.endsWith(QLatin1String("/") + c.file)) << file.toStdString();
  }
  // The two units keep their own paths, found by full path and by file name.
  int units = 0;
  for (const QString& p : ELF_GetFilePaths())
    if (p.endsWith(QLatin1String("/Bz.c")) || p.endsWith(QLatin1String("/CY.c"))) units++;
  EXPECT_EQ(units, 2);
  for (const char* file : {"Bz.c", "CY.c"}) {
    ELF_SYM_HANDLES cu = ELF_FindSymbolsByName(QString::fromLatin1(file), true, false, false, false, false);
    ASSERT_EQ(cu.size(), 1) << file;
    EXPECT_TRUE(ELF_GetSymName(cu[0]).endsWith(QLatin1String(file))) << file;
  }
}

TEST(FarCode, FunctionsFourGiBApartAreBothFound) {
  const std::string path = Firmware("far_rv64_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  ScopedProgram program(path);
  ASSERT_EQ(program.Result(), 0);
  U64 nearAddr = NmAddr(path, "near_twice"), farAddr = NmAddr(path, "far_twice");
  ASSERT_EQ(nearAddr, 0x80010000ull);
  ASSERT_EQ(farAddr, 0x180010000ull);
  int listed = 0;
  for (ELF_SYM_HANDLE h : ELF_GetFuncList()) {
    QString n = ELF_GetSymName(h);
    if (n == QLatin1String("near_twice") || n == QLatin1String("far_twice")) listed++;
  }
  EXPECT_EQ(listed, 2);
  struct Case { U64 addr; const char* name; } cases[] = {
    {nearAddr, "near_twice"}, {nearAddr + 8, "near_twice"}, {farAddr, "far_twice"}, {farAddr + 8, "far_twice"},
  };
  for (const Case& c : cases) {
    ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(c.addr);
    ASSERT_NE(f, 0u) << std::hex << c.addr;
    EXPECT_EQ(ELF_GetSymName(f).toStdString(), c.name) << std::hex << c.addr;
    EXPECT_TRUE(ELF_GetFilePath(ELF_GetFileNoAtAddr(c.addr)).endsWith(QLatin1String("/far.c")));
  }
}

// Loading another ELF file makes it the reader's current file for a while;
// an open on another thread must neither fail nor see that file.
TEST(LoaderConcurrency, OpensSucceedWhileAnotherElfLoads) {
  const std::string path = Firmware("names_cm3_O0_dw5");
  const std::string other = Firmware("demo_rv32_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  PI_REQUIRE_FIRMWARE(other);
  DATALOAD_Prepare();
  const QString otherPath = QString::fromStdString(other);
  std::atomic<bool> stop{false};
  std::atomic<int> loads{0}, badLoads{0};
  QThread* loader = QThread::create([&] {
    while (!stop.load()) {
      QMemBlocks b = VxFile::CFileWorker::Instance()->ReadDataFile(otherPath, VxFile::CFileWorker::NO_BASE_ADDRESS);
      // Refused while an open is in progress, else the whole image.
      if (!b.isEmpty() && b.first().address != 0x80000000ull) badLoads++;
      loads++;
    }
  });
  loader->start();
  int opened = 0, withMain = 0;
  for (int i = 0; i < 200; i++) {
    if (ELF_Open(QString::fromStdString(path)) == 0) opened++;
    ELF_SYM_HANDLES m = ELF_FindSymbolsByName(QStringLiteral("main"), true, false, false, true, false);
    if (!m.isEmpty()) withMain++;
    if (i % 50 == 0) QThread::yieldCurrentThread();
  }
  stop = true;
  loader->wait();
  delete loader;
  ELF_Close();
  EXPECT_EQ(opened, 200);
  EXPECT_EQ(withMain, 200);
  EXPECT_GT(loads.load(), 0);
  EXPECT_EQ(badLoads.load(), 0);
}
