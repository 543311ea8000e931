// Every firmware program of the build loads into the same whole program
// information (store_digest.h) whether its units are read on the loading
// thread alone or ahead on workers: every function, parameter, local, line
// row, inline chain, global, type and member, and every name look-up.

#include <dirent.h>
#include <algorithm>
#include "elf/parser/elf_model.h"
#include "proginfo_test_util.h"
#include "store_digest.h"

using namespace pitest;

namespace {

std::vector<std::string> FirmwareFiles() {
  std::vector<std::string> v;
  if (DIR* d = opendir(ZELTA_FIRMWARE_DIR)) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".elf") == 0) v.push_back(std::string(ZELTA_FIRMWARE_DIR) + "/" + n);
    }
    closedir(d);
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::string LoadDigest(const std::string& path, int threads) {
  ELFAPI_SetLoadThreads(threads);
  std::string d;
  {
    ScopedProgram program(path);
    d = program.Result() == 0 ? storedigest::Digest() : "not opened\n";
  }
  ELFAPI_SetLoadThreads(0);
  return d;
}

// The first line where two digests part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  size_t start = a.rfind('\n', i);
  start = start == std::string::npos ? 0 : start + 1;
  return a.substr(start, a.find('\n', i) - start) + "\n  against\n" + b.substr(start, b.find('\n', i) - start);
}

TEST(StoreDigest, EveryFirmwareSameOnOneThreadAndWithReadAhead) {
  std::vector<std::string> files = FirmwareFiles();
  if (files.size() < 10) GTEST_SKIP() << "firmware fixtures missing";
  CoreFake core(2);
  size_t withRows = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::string one = LoadDigest(path, 1);
    std::string two = LoadDigest(path, 2);
    if (one.find("\nrows 0\n") == std::string::npos) withRows++;
    EXPECT_TRUE(one == two) << FirstDifference(one, two);
  }
  // The digest sees the programs' debugging information.
  EXPECT_GT(withRows, files.size() / 2);
}

}  // namespace
