// filefuncs_test.cpp: the functions of a source file and the function list
// name every function once, whether or not a core is configured when the
// program is opened.

#include <map>
#include <memory>
#include "proginfo_test_util.h"

namespace pitest {
namespace {

// Start address (Thumb bit cleared) -> count of listed symbols there.
std::map<U64, int> Starts(const ELF_SYM_HANDLES& funcs) {
  std::map<U64, int> starts;
  for (ELF_SYM_HANDLE h : funcs) starts[ELF_GetSymAddrRange(h).start & ~1ull]++;
  return starts;
}

TEST(FileFuncs, EveryFunctionOnceWithAndWithoutACore) {
  const std::string path = Firmware("cxx_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  std::map<U64, int> withCore[2], perFile[2];
  for (int configured = 0; configured < 2; configured++) {
    std::unique_ptr<CoreFake> core;
    if (configured) core.reset(new CoreFake(2));
    ScopedProgram p(path);
    ASSERT_EQ(p.Result(), 0);
    withCore[configured] = Starts(FuncList);
    for (const QString& file : ELF_GetFilePaths()) {
      if (!file.endsWith("shapes.cpp")) continue;
      perFile[configured] = Starts(ELF_GetFileFuncs(ELF_GetFileNoOfPath(file)));
    }
    SCOPED_TRACE(configured ? "core configured" : "no core");
    // Member functions defined out of line in shapes.cpp, free functions too.
    EXPECT_GE(perFile[configured].size(), 15u);
    for (const auto& s : perFile[configured]) EXPECT_EQ(s.second, 1) << std::hex << s.first;
    for (const auto& s : withCore[configured]) EXPECT_EQ(s.second, 1) << std::hex << s.first;
  }
  EXPECT_EQ(perFile[0], perFile[1]);
  EXPECT_EQ(withCore[0], withCore[1]);
}

}  // namespace
}  // namespace pitest
