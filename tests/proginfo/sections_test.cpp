// Section totals per segment against readelf, and code and data inside a
// function with a literal pool, with the mapping symbols of nm as the core's
// code labels.

#include <map>
#include "proginfo/proginfo_hooks.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

TEST(Sections, TotalsPerSegmentFollowReadelf) {
  std::string path = Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  ScopedProgram prog(path);
  ASSERT_EQ(prog.Result(), 0);
  U32 n = ELFAPI_GetProgramHeaderCount(CurElfFile);
  std::vector<U64> code(n), ro(n), rw(n), zi(n);
  ELF_SumSectionSizesBySegment(code.data(), ro.data(), rw.data(), zi.data());
  // readelf -SW: name type address offset size ... flags
  U64 wantCode = 0, wantRo = 0, wantRw = 0, wantZi = 0;
  for (const std::string& l : Lines(Shell("readelf -SW " + path))) {
    char name[64], type[32], flags[16] = "";
    unsigned long long addr, off, size, es;
    const char* p = strchr(l.c_str(), ']');
    if (!p || sscanf(p + 1, " %63s %31s %llx %llx %llx %llx %15s", name, type, &addr, &off, &size, &es, flags) < 7)
      continue;
    std::string f = flags, t = type, nm = name;
    if (f.find('A') == std::string::npos || size == 0) continue;
    if (f.find('X') != std::string::npos) wantCode += size;
    else if (t == "PROGBITS") (f.find('W') != std::string::npos ? wantRw : wantRo) += size;
    else if (t == "NOBITS") (nm.find(".bss") != std::string::npos ? wantZi : wantRw) += size;
  }
  U64 gotCode = 0, gotRo = 0, gotRw = 0, gotZi = 0;
  for (U32 i = 0; i < n; i++) gotCode += code[i], gotRo += ro[i], gotRw += rw[i], gotZi += zi[i];
  EXPECT_EQ(gotCode, wantCode);
  EXPECT_EQ(gotRo, wantRo);
  EXPECT_EQ(gotRw, wantRw);
  EXPECT_EQ(gotZi, wantZi);
  // The reports read the same data; they must run on any state.
  PrintProgramSegments();
  PrintDataSections(true);
  PrintDataSections(false);
}

TEST(Sections, LiteralPoolsAreDataNotCode) {
  std::string path = Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  pitest::CoreFake core(2);
  // The ARM mapping symbols: $d starts data, $t and $a code.
  std::map<U64, bool> kinds;
  for (const std::string& l : Lines(Shell("nm -n " + path))) {
    unsigned long long a;
    char t, name[64];
    if (sscanf(l.c_str(), "%llx %c %63s", &a, &t, name) != 3 || name[0] != '$') continue;
    kinds[a] = name[1] == 'd';
  }
  core.labels = kinds;
  ScopedProgram prog(path);
  ASSERT_EQ(prog.Result(), 0);
  int withPools = 0;
  for (ELF_SYM_HANDLE f : ELF_GetFuncList()) {
    CAddrRange r = ELF_GetSymAddrRange(f);
    if (r.start >= 0x20000000) continue;
    // Data inside the function, from the labels.
    U64 data = 0;
    for (U64 a = r.start; a < r.End(); a++) data += PROGINFO_IsDataAddr(a) ? 1 : 0;
    QAddrRanges gaps = ELF_GetDataRanges(r);
    U64 got = 0;
    for (const CAddrRange& g : gaps) got += g.size;
    EXPECT_EQ(got, data) << ELF_GetSymName(f).toStdString();
    U64 code = 0;
    for (const CAddrRange& p : ELF_GetCodePieces(r)) code += p.size;
    EXPECT_EQ(code + got, r.size) << ELF_GetSymName(f).toStdString();
    if (data) {
      withPools++;
      EXPECT_EQ(ELF_ClassifyAddr(gaps.first().start), 1);
    }
  }
  EXPECT_GT(withPools, 3);
}

}  // namespace
