// The function at an address against a brute-force scan of the DIE ranges
// that llvm-dwarfdump prints: at 10,000 random addresses of every firmware
// fixture, and at the first and last byte of every range, the outermost
// function is the subprogram whose range holds the address (or the nm
// function symbol where no DWARF covers it), and the innermost is the
// deepest inline expansion there.

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

const U64 kOffsetMask = 0xFFFFFFFFFFFFull;   // a DIE handle's .debug_info offset

struct ScanDie {
  U64 offset;                                  // .debug_info offset
  bool inlined;                                // DW_TAG_inlined_subroutine
  int depth;                                   // nesting in the dump
  std::vector<std::pair<U64, U64>> pieces;     // [start, end), non-empty
  std::vector<std::string> names;              // own, linkage and referenced names
};

// Every subprogram and inline expansion with code, from the dumper's text:
// DW_AT_low_pc/high_pc (printed as addresses) or the DW_AT_ranges list.
std::vector<ScanDie> ScanDies(const std::string& path) {
  std::vector<ScanDie> dies;
  ScanDie cur{};
  bool inFunc = false, inRanges = false;
  U64 low = ~0ull, high = ~0ull;
  auto flush = [&] {
    if (inFunc) {
      if (low != ~0ull && high != ~0ull && high > low) cur.pieces.push_back({low, high});
      if (!cur.pieces.empty()) dies.push_back(cur);
    }
    inFunc = inRanges = false;
    low = high = ~0ull;
  };
  for (const std::string& line : Lines(Shell("llvm-dwarfdump-14 --debug-info " + path + " 2>/dev/null"))) {
    const size_t tag = line.find("DW_TAG_");
    if (tag != std::string::npos) {
      flush();
      const bool sub = line.find("DW_TAG_subprogram") != std::string::npos;
      const bool inl = line.find("DW_TAG_inlined_subroutine") != std::string::npos;
      if (sub || inl) {
        inFunc = true;
        cur = ScanDie{std::stoull(line.substr(0, line.find(':')), nullptr, 16), inl, (int)(tag - line.find(':')), {}, {}};
      }
      continue;
    }
    if (!inFunc) continue;
    auto value = [&line](size_t at) { return std::stoull(line.substr(line.find('(', at) + 1), nullptr, 16); };
    const size_t quote = line.find("(\"") != std::string::npos ? line.find("(\"") + 1 : line.find(" \"");
    if (quote != std::string::npos &&
        (line.find("DW_AT_name") != std::string::npos || line.find("DW_AT_linkage_name") != std::string::npos ||
         line.find("DW_AT_specification") != std::string::npos ||
         line.find("DW_AT_abstract_origin") != std::string::npos))
      cur.names.push_back(line.substr(quote + 1, line.find('"', quote + 1) - quote - 1));
    if (line.find("DW_AT_low_pc") != std::string::npos) low = value(0);
    else if (line.find("DW_AT_high_pc") != std::string::npos) high = value(0);
    else if (line.find("DW_AT_ranges") != std::string::npos) inRanges = true;
    else if (inRanges && line.find("[0x") != std::string::npos) {
      const size_t a = line.find("[0x"), b = line.find(", 0x", a);
      const U64 s = std::stoull(line.substr(a + 1), nullptr, 16), e = std::stoull(line.substr(b + 2), nullptr, 16);
      if (e > s) cur.pieces.push_back({s, e});
      if (line.find("))") != std::string::npos) inRanges = false;
    }
  }
  flush();
  // Thumb code: a start with the Thumb bit means the instruction below it.
  for (ScanDie& d : dies)
    for (auto& p : d.pieces)
      if (p.first & 1) {
        p.first--;
        p.second--;
      }
  return dies;
}

bool Holds(const ScanDie& d, U64 a) {
  for (const auto& p : d.pieces)
    if (a >= p.first && a < p.second) return true;
  return false;
}

class DieScanOracle : public ::testing::TestWithParam<std::string> {};

TEST_P(DieScanOracle, InnermostAndOutermostFunctionsAgree) {
  const std::string path = Firmware(GetParam());
  if (!Exists(path)) GTEST_SKIP() << "firmware fixture missing: " << path;
  CoreFake core(2);
  std::vector<ScanDie> dies = ScanDies(path);
  ASSERT_FALSE(dies.empty());
  ScopedProgram program(path);
  ASSERT_EQ(program.Result(), 0);

  // Code the linker dropped keeps its DWARF at address 0; it counts only
  // where the program has code at 0. Function symbols without a size reach
  // to the next function symbol.
  std::vector<NmSym> funcs;
  for (const std::string& l : Lines(Shell("readelf -sW " + path + " 2>/dev/null"))) {
    char value[32] = {0}, size[32] = {0}, type[16] = {0}, bind[16] = {0}, vis[16] = {0}, ndx[16] = {0},
         name[512] = {0};
    unsigned num = 0;
    if (sscanf(l.c_str(), " %u: %31s %31s %15s %15s %15s %15s %511s", &num, value, size, type, bind, vis, ndx,
               name) != 8)
      continue;
    if (strcmp(type, "FUNC") != 0 || strcmp(ndx, "UND") == 0) continue;
    funcs.push_back({strtoull(value, nullptr, 16) & ~1ull, strtoull(size, nullptr, 0), 'T', name});
  }
  std::sort(funcs.begin(), funcs.end(), [](const NmSym& x, const NmSym& y) { return x.addr < y.addr; });
  bool codeAtZero = false;
  for (size_t i = 0; i < funcs.size(); i++) {
    codeAtZero = codeAtZero || funcs[i].addr == 0;
    for (size_t k = i + 1; funcs[i].size == 0 && k < funcs.size(); k++)
      if (funcs[k].addr > funcs[i].addr) funcs[i].size = funcs[k].addr - funcs[i].addr;
  }
  if (!codeAtZero)
    dies.erase(std::remove_if(dies.begin(), dies.end(), [](const ScanDie& d) { return d.pieces[0].first == 0; }),
               dies.end());
  // Where code is at 0, a subprogram there that no function symbol at 0
  // names was removed by the linker: it and the expansions inside it go.
  if (codeAtZero) {
    auto named = [&funcs](const ScanDie& d) {
      for (const NmSym& f : funcs)
        for (const std::string& n : d.names)
          if (f.addr == 0 && !n.empty() && (f.name == n || f.name.rfind(n + ".", 0) == 0)) return true;
      return false;
    };
    std::vector<ScanDie> kept;
    int removedDepth = -1;
    for (const ScanDie& d : dies) {
      if (removedDepth >= 0 && d.depth > removedDepth) continue;
      removedDepth = !d.inlined && d.pieces[0].first == 0 && !named(d) ? d.depth : -1;
      if (removedDepth < 0) kept.push_back(d);
    }
    dies.swap(kept);
  }
  std::vector<const ScanDie*> subprograms;
  for (const ScanDie& d : dies)
    if (!d.inlined) subprograms.push_back(&d);
  ASSERT_FALSE(subprograms.empty());

  // Functions in several pieces are kept as their first piece (a known
  // limit, logged at open): their hull is left out of the comparison.
  std::vector<std::pair<U64, U64>> hulls;
  for (const ScanDie* d : subprograms)
    if (d->pieces.size() > 1) {
      U64 lo = ~0ull, hi = 0;
      for (const auto& p : d->pieces) lo = std::min(lo, p.first), hi = std::max(hi, p.second);
      hulls.push_back({lo, hi});
    }

  // The addresses: both ends of every range and of every nm function, and
  // 10,000 random ones over the code, on instruction boundaries.
  U64 lo = ~0ull, hi = 0;
  std::vector<U64> addrs;
  for (const ScanDie& d : dies)
    for (const auto& p : d.pieces) {
      lo = std::min(lo, p.first), hi = std::max(hi, p.second);
      addrs.push_back(p.first);
      addrs.push_back(p.second - 1);
      addrs.push_back(p.second);
    }
  for (const NmSym& f : funcs)
    if (f.size) addrs.insert(addrs.end(), {f.addr, f.addr + f.size - 1, f.addr + f.size});
  std::mt19937_64 rng(0x5eed ^ std::hash<std::string>()(GetParam()));
  std::uniform_int_distribution<U64> pick(lo, hi + 16);
  for (int i = 0; i < 10000; i++) addrs.push_back(pick(rng) & ~1ull);

  int compared = 0, inlined = 0, elfOnly = 0;
  for (U64 a : addrs) {
    if (std::any_of(hulls.begin(), hulls.end(), [a](const std::pair<U64, U64>& h) { return a >= h.first && a < h.second; }))
      continue;
    // Outermost: the largest subprogram holding a (aliases share a range).
    std::set<U64> outer;
    U64 outerSize = 0;
    for (const ScanDie* d : subprograms) {
      if (!Holds(*d, a)) continue;
      const U64 size = d->pieces[0].second - d->pieces[0].first;
      if (size > outerSize) outer.clear(), outerSize = size;
      if (size == outerSize) outer.insert(d->offset);
    }
    // Innermost: the deepest expansion holding a, else the outermost.
    const ScanDie* inner = nullptr;
    for (const ScanDie& d : dies)
      if (d.inlined && Holds(d, a) && (!inner || d.depth > inner->depth)) inner = &d;

    const ELF_SYM_HANDLE gotOuter = ELF_GetFuncAtAddr(a, true), gotInner = ELF_GetFuncAtAddr(a);
    compared++;
    if (outer.empty()) {
      // No DWARF here: an nm function holding a, or nothing.
      const NmSym* sym = nullptr;
      for (const NmSym& f : funcs)
        if (a >= f.addr && a - f.addr < f.size) sym = &f;
      if (!sym) {
        EXPECT_EQ(gotOuter, 0u) << std::hex << a << ": " << ELF_GetSymName(gotOuter).toStdString() << " "
                                << ELF_GetSymAddrRange(gotOuter).start << "+" << ELF_GetSymAddrRange(gotOuter).size
                                << (ELF_IsElfSymHandle(gotOuter) ? " elf" : " die");
      } else {
        elfOnly++;
        ASSERT_NE(gotOuter, 0u) << std::hex << a << ": nm has " << sym->name;
        EXPECT_TRUE(ELF_IsElfSymHandle(gotOuter)) << std::hex << a << ": " << sym->name;
        const CAddrRange r = ELF_GetSymAddrRange(gotOuter);
        EXPECT_TRUE(a >= r.start && a - r.start < r.size) << std::hex << a << ": " << sym->name;
      }
      continue;
    }
    ASSERT_NE(gotOuter, 0u) << std::hex << a;
    // A subprogram the function list leaves out (compiler-made ones) is
    // found by its ELF symbol, with the same range.
    const ScanDie* first = nullptr;
    for (const ScanDie* d : subprograms)
      if (d->offset == *outer.begin()) first = d;
    const CAddrRange gr = ELF_GetSymAddrRange(gotOuter);
    if (ELF_IsElfSymHandle(gotOuter)) {
      EXPECT_TRUE(gr.start == first->pieces[0].first && gr.End() == first->pieces[0].second)
          << std::hex << a << ": ELF symbol " << ELF_GetSymName(gotOuter).toStdString() << " for DIE " << first->offset;
      continue;
    }
    EXPECT_TRUE(outer.count(gotOuter & kOffsetMask))
        << std::hex << a << ": store " << ELF_GetSymName(gotOuter).toStdString() << " at DIE "
        << (gotOuter & kOffsetMask) << ", scan " << *outer.begin();
    if (inner) {
      inlined++;
      EXPECT_EQ(gotInner & kOffsetMask, inner->offset)
          << std::hex << a << ": store " << ELF_GetSymName(gotInner).toStdString() << ", scan DIE " << inner->offset;
    } else {
      EXPECT_EQ(gotInner, gotOuter) << std::hex << a;
    }
  }
  EXPECT_GT(compared, 10000);
  RecordProperty("inlined", inlined);
  RecordProperty("elfOnly", elfOnly);
}

std::vector<std::string> _Fixtures() {
  std::vector<std::string> names;
  for (const std::string& l : Lines(Shell("cat " ZELTA_FIRMWARE_DIR "/fixtures.txt 2>/dev/null")))
    if (!l.empty()) names.push_back(l.substr(0, l.find(' ')));
  names.push_back("far_rv64_O0_dw5");
  return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DieScanOracle, ::testing::ValuesIn(_Fixtures()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
