// query_file_test.cpp: file-level queries: function symbol and source line
// at random code addresses against nm and addr2line, guards, sections,
// segments, lists, the main function and closing.

#include "query_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

using querytest::Program;

namespace {

struct NmSym {
  U64 addr;
  U64 size;
  std::string name;
};

std::string Tool(const std::string& fixture, const char* tool) {
  bool riscv = fixture.find("rv32") != std::string::npos || fixture.find("rv64") != std::string::npos;
  return std::string(riscv ? "riscv64-unknown-elf-" : "arm-none-eabi-") + tool;
}

// Code symbols with a size, from nm -S -n.
std::vector<NmSym> NmFunctions(const std::string& fixture) {
  std::vector<NmSym> out;
  std::string text = elftest::Shell(Tool(fixture, "nm") + " -S -n " + querytest::FirmwarePath(fixture));
  for (const std::string& line : elftest::Lines(text)) {
    std::vector<std::string> t = elftest::Tokens(line);
    if (t.size() != 4 || (t[2] != "T" && t[2] != "t" && t[2] != "W")) continue;
    U64 size = strtoull(t[1].c_str(), nullptr, 16);
    if (size) out.push_back({strtoull(t[0].c_str(), nullptr, 16) & ~1ULL, size, t[3]});
  }
  return out;
}

// Merged line rows sorted by address (stable, so rows keep unit order).
std::vector<ELF_SRC_LINE> SortedRows(ELF_FILE* f) {
  std::vector<ELF_SRC_LINE> rows(ELFAPI_GetSrcLineCount());
  for (U32 i = 0; i < rows.size(); i++) ELFAPI_GetSrcLine(f, i, &rows[i]);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ELF_SRC_LINE& a, const ELF_SRC_LINE& b) { return a.address < b.address; });
  return rows;
}

std::string Base(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

TEST(QueryFile, FunctionAndLineAtRandomAddressesAgreeWithNmAndAddr2line) {
  const char* fixtures[] = {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "demo_cm3_O0_dw2", "demo_rv32_O0_dw5",
                            "demo_rv64_O0_dw5", "demo_cm3_clang_O2_dw5", "cxx_cm3_O0_dw5"};
  for (const char* fx : fixtures) {
    bool arm = std::string(fx).find("rv") == std::string::npos;
    Program p(fx, true, arm ? 2 : 2);
    ASSERT_NE(p.file, nullptr) << fx;
    std::vector<NmSym> syms = NmFunctions(fx);
    ASSERT_FALSE(syms.empty()) << fx;
    std::mt19937_64 rng(12345);
    std::vector<U64> addrs;
    std::vector<const NmSym*> owners;
    for (int i = 0; i < 1000; i++) {
      const NmSym& s = syms[rng() % syms.size()];
      addrs.push_back((s.addr + rng() % s.size) & ~1ULL);
      owners.push_back(&s);
    }
    // Function symbol at each address: the nearest start at or below it
    // (hand-written library code nests entry points inside others).
    for (size_t i = 0; i < addrs.size(); i++) {
      for (const NmSym& s : syms)
        if (s.addr <= addrs[i] && s.addr > owners[i]->addr) owners[i] = &s;
      U32 idx = ELFAPI_FindFuncSymAtAddr(p.file, addrs[i], false);
      ASSERT_NE(idx, ~0U) << fx << " 0x" << std::hex << addrs[i];
      ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(p.file, idx);
      U64 start = ELFAPI_GetElfSymAddr(h);
      EXPECT_EQ(start, owners[i]->addr) << fx << " 0x" << std::hex << addrs[i] << " " << ELFAPI_GetSymName(h)
                                        << " vs " << owners[i]->name;
    }
    // Source line at each address, as addr2line reads it.
    std::string cmd = Tool(fx, "addr2line") + " -f -e " + querytest::FirmwarePath(fx);
    for (U64 a : addrs) {
      char buf[24];
      snprintf(buf, sizeof buf, " 0x%llx", (unsigned long long)a);
      cmd += buf;
    }
    std::vector<std::string> out = elftest::Lines(elftest::Shell(cmd));
    ASSERT_EQ(out.size(), 2 * addrs.size()) << fx;
    std::vector<ELF_SRC_LINE> rows = SortedRows(p.file);
    ASSERT_FALSE(rows.empty()) << fx;
    int compared = 0;
    for (size_t i = 0; i < addrs.size(); i++) {
      const std::string& where = out[2 * i + 1];
      size_t colon = where.rfind(':');
      if (where.compare(0, 2, "??") == 0 || colon == std::string::npos) continue;
      U32 line = (U32)strtoul(where.c_str() + colon + 1, nullptr, 10);
      if (!line) continue;
      // The last row at or below the address; rows sharing its address
      // are all candidates (tools differ in which one they report).
      auto up = std::upper_bound(rows.begin(), rows.end(), addrs[i],
                                 [](U64 a, const ELF_SRC_LINE& r) { return a < r.address; });
      ASSERT_NE(up, rows.begin()) << fx;
      U64 at = (up - 1)->address;
      bool match = false;
      std::string seen;
      for (auto r = up; r != rows.begin() && (r - 1)->address == at; --r) {
        const ELF_SRC_LINE& row = *(r - 1);
        seen += " " + Base(row.path) + ":" + std::to_string(row.line);
        if (row.line == line && Base(row.path) == Base(where.substr(0, colon))) match = true;
      }
      EXPECT_TRUE(match) << fx << " 0x" << std::hex << addrs[i] << ": addr2line " << where << ", rows" << seen;
      compared++;
    }
    EXPECT_GT(compared, 900) << fx;
  }
}

TEST(QueryFile, GuardsAndFailureValues) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELF_FILE* f = p.file;
  U32 n = ELFAPI_GetSectionCount(f);
  EXPECT_EQ(ELFAPI_GetSectionAddr(f, n), ~0ULL);
  EXPECT_EQ(ELFAPI_GetSectionSize(f, n), 0u);
  EXPECT_EQ(ELFAPI_GetSectionFlags(f, n), 0u);
  EXPECT_EQ(ELFAPI_GetFuncSymIndex(f, ELFAPI_GetFuncSymCount(f)), ~0U);
  EXPECT_EQ(ELFAPI_GetFuncSymIndex(f, 0xFFFFFFF0u), ~0U);
  EXPECT_EQ(ELFAPI_GetElfSymHandle(f, ELFAPI_GetElfSymCount(f)), 0u);
  EXPECT_EQ(ELFAPI_GetCompUnitHandle(f, ELFAPI_GetCompUnitCount(f)), 0u);
  EXPECT_EQ(ELFAPI_GetSegmentFileData(f, 99), nullptr);
  EXPECT_EQ(ELFAPI_GetSrcLine(f, ELFAPI_GetSrcLineCount(), nullptr), -1);
  // An address below every function: the first one, or none when exact.
  U32 first = ELFAPI_FindFuncSymAtAddr(f, 0, false);
  EXPECT_EQ(first, ELFAPI_GetFuncSymIndex(f, 0));
  EXPECT_EQ(ELFAPI_FindFuncSymAtAddr(f, 0, true), ~0U);
  EXPECT_EQ(ELFAPI_FindFuncSymAtAddr(f, ~0ULL, false), ELFAPI_GetFuncSymIndex(f, 0));
  // The entry point is the Thumb reset handler, aligned.
  U64 entry = ELFAPI_GetEntryPoint(f);
  EXPECT_EQ(entry & 1, 0u);
  U32 reset = ELFAPI_FindFuncSymAtAddr(f, entry, true);
  ASSERT_NE(reset, ~0U);
  EXPECT_STREQ(ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(f, reset)), "Reset_Handler");
  // Handles carry the slot and the tag.
  ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(f, 5);
  EXPECT_EQ(h >> 52, 0xB23u);
  EXPECT_TRUE(h & (1ULL << 51));
  EXPECT_EQ(h & 0xFFFFFFFFu, 5u);
  EXPECT_EQ(ELFAPI_GetElfSymBinding(ELFAPI_GetFuncHandle(f, 0)), 16);
  // Queries on a file that is not open.
  p.Close();
  EXPECT_EQ(ELFAPI_GetSectionAddr(f, 0), 0u);
  EXPECT_EQ(ELFAPI_GetEntryPoint(f), ~0ULL);
  EXPECT_EQ(ELFAPI_GetFuncCount(f), 0u);
  EXPECT_EQ(ELFAPI_GetSrcLineCount(), 0u);
  EXPECT_EQ(ELFAPI_GetMainFuncHandle(), 0u);
  EXPECT_STREQ(ELFAPI_GetProducer(f, -1), "");
  EXPECT_EQ(ELFAPI_GetLoadStamp(), 0x10000u);
}

TEST(QueryFile, HeaderFactsSegmentsAndMain) {
  struct Case {
    const char* fixture;
    U16 machine;
    U8 cls;
    int order;
    const char* producerPart;
  } cases[] = {
      {"demo_cm3_O0_dw5", 40, 1, 0, "GNU C17"},
      {"demo_cm3be_O0_dw5", 40, 1, 1, "GNU C17"},
      {"demo_rv64_O0_dw5", 243, 2, 0, "GNU C17"},
      {"demo_cm3_clang_O0_dw5", 40, 1, 0, "clang"},
  };
  for (const Case& c : cases) {
    Program p(c.fixture);
    ASSERT_NE(p.file, nullptr) << c.fixture;
    EXPECT_EQ(ELFAPI_GetMachine(), c.machine) << c.fixture;
    EXPECT_EQ(ELFAPI_GetFileClass(p.file), c.cls) << c.fixture;
    EXPECT_EQ(ELFAPI_GetByteOrder(p.file), c.order) << c.fixture;
    EXPECT_NE(std::string(ELFAPI_GetProducer(p.file, 0)).find(c.producerPart), std::string::npos)
        << c.fixture << ": " << ELFAPI_GetProducer(p.file, 0);
    EXPECT_STREQ(ELFAPI_GetSymName(ELFAPI_GetMainFuncHandle()), "main") << c.fixture;
    EXPECT_NE(ELFAPI_GetLoadStamp(), 0x10000u) << c.fixture;
    // Every loadable segment's bytes lie inside the image; .text lies in one.
    I32 text = ELFAPI_FindSection(p.file, ".text");
    ASSERT_GE(text, 0) << c.fixture;
    I32 seg = ELFAPI_GetSectionSegment(p.file, (U32)text);
    ASSERT_GE(seg, 0) << c.fixture;
    EXPECT_NE(ELFAPI_GetSegmentFileData(p.file, (U32)seg), nullptr) << c.fixture;
    EXPECT_GE(ELFAPI_GetSegmentMemSize(p.file, (U32)seg), ELFAPI_GetSegmentFileSize(p.file, (U32)seg));
    EXPECT_EQ(ELFAPI_GetSectionFlags(p.file, (U32)text) & 6u, 6u) << c.fixture;
    EXPECT_EQ(ELFAPI_GetSectionType(p.file, (U32)text), 1u) << c.fixture;
  }
}

TEST(QueryFile, SourceLineRowsNameTheirFiles) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  U32 n = ELFAPI_GetSrcLineCount();
  ASSERT_GT(n, 100u);
  int inMain = 0;
  for (U32 i = 0; i < n; i++) {
    ELF_SRC_LINE r;
    memset(&r, 0, sizeof r);
    r.flags = 0x100;
    ASSERT_EQ(ELFAPI_GetSrcLine(p.file, i, &r), 0);
    ASSERT_NE(r.path, nullptr);
    EXPECT_TRUE(r.flags & 0x100) << "bits outside the three flags stay as they were";
    if (Base(r.path) == "main.c") inMain++;
  }
  EXPECT_GT(inMain, 10);
}

// Rows given back after the store gathered them are decoded again on the
// next query, the same: every field of every row, after giving back part
// of the units and all of them, and the library's own row list as well.
TEST(QueryFile, SourceLineRowsGivenBackComeBackTheSame) {
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O0_dw2", "demo_rv64_O0_dw5", "cxx_cm3_O0_dw5"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    U32 n = ELFAPI_GetSrcLineCount();
    ASSERT_GT(n, 10u) << fx;
    auto all = [&]() {
      std::vector<ELF_SRC_LINE> rows(n);
      for (U32 i = 0; i < n; i++) {
        memset(&rows[i], 0, sizeof rows[i]);
        EXPECT_EQ(ELFAPI_GetSrcLine(p.file, i, &rows[i]), 0) << fx << " row " << i;
      }
      return rows;
    };
    auto same = [&](const std::vector<ELF_SRC_LINE>& a, const std::vector<ELF_SRC_LINE>& b, const char* when) {
      for (U32 i = 0; i < n; i++) {
        EXPECT_EQ(a[i].address, b[i].address) << fx << " " << when << " row " << i;
        EXPECT_EQ(a[i].line, b[i].line) << fx << " " << when << " row " << i;
        EXPECT_EQ(a[i].column, b[i].column) << fx << " " << when << " row " << i;
        EXPECT_EQ(a[i].flags, b[i].flags) << fx << " " << when << " row " << i;
        EXPECT_EQ(a[i].fileKey, b[i].fileKey) << fx << " " << when << " row " << i;
        EXPECT_STREQ(a[i].path, b[i].path) << fx << " " << when << " row " << i;
      }
    };
    DwarfDie* unit = ELFAPI_GetListedDie(p.file, ELF_LIST_UNITS, 0);
    ASSERT_NE(unit, nullptr) << fx;
    DwarfLineRow** lines = nullptr;
    I64 count = 0;
    DwarfError err;
    ASSERT_EQ(dwarf_srclines(unit, &lines, &count, &err), 0) << fx;
    std::vector<DwarfLineRow> unitRows;
    for (I64 i = 0; i < count; i++) unitRows.push_back(*lines[i]);
    const char** files = nullptr;
    I64 fileCount = 0;
    ASSERT_EQ(dwarf_srcfiles(unit, &files, &fileCount, &err), 0) << fx;

    std::vector<ELF_SRC_LINE> before = all();
    ELFAPI_ReleaseSrcLines(p.file, n / 2);
    same(before, all(), "after giving back half");
    ELFAPI_ReleaseSrcLines(p.file, n);
    same(before, all(), "after giving back all");
    ELFAPI_ReleaseSrcLines(p.file, n);
    ASSERT_EQ(dwarf_srclines(unit, &lines, &count, &err), 0) << fx;
    ASSERT_EQ((size_t)count, unitRows.size()) << fx;
    for (I64 i = 0; i < count; i++) {
      EXPECT_EQ(lines[i]->address, unitRows[i].address) << fx;
      EXPECT_EQ(lines[i]->line, unitRows[i].line) << fx;
      EXPECT_EQ(lines[i]->file, unitRows[i].file) << fx;
    }
    I64 fileCountAfter = 0;
    ASSERT_EQ(dwarf_srcfiles(unit, &files, &fileCountAfter, &err), 0) << fx;
    EXPECT_EQ(fileCountAfter, fileCount) << fx;
  }
}

// The open keeps the rows of the units within the first 32,768 rows (the
// line map takes them at once) and no others: those are read when first
// asked for. The files a unit's rows name are known without the rows, in
// the order the rows first name them. Rows read ahead on several threads equal the rows read
// one unit at a time on the loading thread, and only the units asked for
// are read.
TEST(QueryFile, OpenKeepsNoRowsAndRowsReadAheadOnThreadsAreTheSame) {
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O0_dw2", "demo_rv64_O0_dw5", "cxx_cm3_O0_dw5"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    ELF_MODEL* m = ELFAPI_GetModel(p.file);
    ASSERT_NE(m, nullptr) << fx;
    ASSERT_GT(m->lineUnits.size(), 1u) << fx;
    for (const ELF_MODEL::LineUnit& u : m->lineUnits)
      EXPECT_EQ(u.table->released, u.firstRow + u.table->rowCount > ELF_SRC_LINE_FIRST_ROWS) << fx;
    U32 n = ELFAPI_GetSrcLineCount();
    ELFAPI_ReleaseSrcLines(p.file, n);

    // Files by unit against the rows, read one unit at a time.
    std::vector<ELF_SRC_LINE> usual(n);
    for (U32 i = 0; i < n;) {
      const U32* numbers = nullptr;
      U32 numberCount = 0;
      const char* const* paths = nullptr;
      U32 pathCount = 0;
      U32 got = ELFAPI_GetSrcLineFiles(p.file, i, &numbers, &numberCount, &paths, &pathCount);
      const DwarfLineRow* rows = nullptr;
      const char* const* rowPaths = nullptr;
      U32 rowPathCount = 0;
      ASSERT_EQ(ELFAPI_GetSrcLineRows(p.file, i, &rows, &rowPaths, &rowPathCount), got) << fx << " row " << i;
      ASSERT_GT(got, 0u) << fx << " row " << i;
      EXPECT_EQ(paths, rowPaths) << fx;
      EXPECT_EQ(pathCount, rowPathCount) << fx;
      std::vector<U32> firstNamed;
      for (U32 k = 0; k < got; k++)
        if (std::find(firstNamed.begin(), firstNamed.end(), rows[k].file) == firstNamed.end())
          firstNamed.push_back(rows[k].file);
      EXPECT_EQ(std::vector<U32>(numbers, numbers + numberCount), firstNamed) << fx << " row " << i;
      for (U32 k = 0; k < got; k++) ASSERT_EQ(ELFAPI_GetSrcLine(p.file, i + k, &usual[i + k]), 0) << fx;
      i += got;
    }
    EXPECT_EQ(ELFAPI_GetSrcLineFiles(p.file, n, nullptr, nullptr, nullptr, nullptr), 0u) << fx;

    ELFAPI_ReleaseSrcLines(p.file, n);
    if (std::thread::hardware_concurrency() < 2) continue;   // read on first use only
    // A window reads the units it meets and no others (one unit alone is
    // left to its first use).
    ASSERT_GE(m->lineUnits.size(), 3u) << fx;
    const ELF_MODEL::LineUnit& second = m->lineUnits[1];
    ELFAPI_ReadSrcLines(p.file, second.firstRow, second.firstRow + 1);
    EXPECT_TRUE(second.table->released) << fx;
    ELFAPI_ReadSrcLines(p.file, second.firstRow, m->lineUnits[2].firstRow + 1);
    for (size_t k = 0; k < m->lineUnits.size(); k++)
      EXPECT_EQ(m->lineUnits[k].table->released, k == 1 || k == 2 ? 0 : 1) << fx << " unit " << k;
    ELFAPI_ReadSrcLines(p.file, 0, n);
    for (const ELF_MODEL::LineUnit& u : m->lineUnits) EXPECT_FALSE(u.table->released) << fx;
    for (U32 i = 0; i < n; i++) {
      ELF_SRC_LINE r = {};
      ASSERT_EQ(ELFAPI_GetSrcLine(p.file, i, &r), 0) << fx;
      EXPECT_TRUE(r.address == usual[i].address && r.line == usual[i].line && r.column == usual[i].column &&
                  r.flags == usual[i].flags && r.fileKey == usual[i].fileKey && !strcmp(r.path, usual[i].path))
          << fx << " row " << i;
    }
  }
}

// A pass that gives each unit's rows back once past them reads the rows
// into a pool whose pages are used again: a unit read after another was
// given back takes its room; units that find no room (the pool full, or
// too small for them) are read as usual; the rows are the same either way
// and stay readable once the pass ends.
TEST(QueryFile, RowsReadIntoTheRecycledPoolAreTheSame) {
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_rv64_O0_dw5", "cxx_cm3_O0_dw5"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    ELF_MODEL* m = ELFAPI_GetModel(p.file);
    ASSERT_NE(m, nullptr) << fx;
    ASSERT_GE(m->lineUnits.size(), 3u) << fx;
    U32 n = ELFAPI_GetSrcLineCount();
    std::vector<ELF_SRC_LINE> usual(n);
    for (U32 i = 0; i < n; i++) ASSERT_EQ(ELFAPI_GetSrcLine(p.file, i, &usual[i]), 0) << fx;
    ELFAPI_ReleaseSrcLines(p.file, n);
    auto check = [&](U32 first, U32 end, const char* when) {
      for (U32 i = first; i < end; i++) {
        ELF_SRC_LINE r = {};
        ASSERT_EQ(ELFAPI_GetSrcLine(p.file, i, &r), 0) << fx << " " << when;
        EXPECT_TRUE(r.address == usual[i].address && r.line == usual[i].line && r.column == usual[i].column &&
                    r.flags == usual[i].flags && r.fileKey == usual[i].fileKey && !strcmp(r.path, usual[i].path))
            << fx << " " << when << " row " << i;
      }
    };
    auto rowsOf = [&](size_t unit) {
      const DwarfLineRow* rows = nullptr;
      const char* const* paths = nullptr;
      U32 pathCount = 0;
      EXPECT_GT(ELFAPI_GetSrcLineRows(p.file, m->lineUnits[unit].firstRow, &rows, &paths, &pathCount), 0u) << fx;
      return rows;
    };
    size_t units = m->lineUnits.size();
    U32 largest = 0;
    for (size_t k = 0; k < units; k++) largest = std::max(largest, (U32)m->lineUnits[k].table->rowsBefore);

    // Room for the largest unit: each unit read after the one before went
    // back takes the room at the pool's start.
    ELFAPI_RecycleSrcLineRows(p.file, largest);
    const DwarfLineRow* start = nullptr;
    for (size_t k = 0; k < units; k++) {
      U32 first = m->lineUnits[k].firstRow, end = k + 1 < units ? m->lineUnits[k + 1].firstRow : n;
      if (first == end) continue;
      const DwarfLineRow* rows = rowsOf(k);
      if (!start) start = rows;
      EXPECT_EQ(rows, start) << fx << " unit " << k;
      check(first, end, "one unit at a time");
      ELFAPI_ReleaseSrcLines(p.file, end);
    }
    // Two units at once: with the largest in the pool, another goes there
    // only where the room left holds it, else it reads as usual; both are
    // right.
    size_t big = 0;
    for (size_t k = 0; k < units; k++)
      if (m->lineUnits[k].table->rowsBefore == largest) big = k;
    size_t other = big == 0 ? 1 : 0;
    U64 page = (U64)sysconf(_SC_PAGESIZE);
    U64 room = ((U64)largest * sizeof(DwarfLineRow) + page - 1) / page * page / sizeof(DwarfLineRow);
    ELFAPI_ReleaseSrcLines(p.file, n);
    rowsOf(big);
    rowsOf(other);
    EXPECT_EQ(m->lineUnits[big].table->rowsInPages, 3) << fx;
    bool fits = m->lineUnits[other].table->rowsBefore <= room - largest;
    EXPECT_EQ(m->lineUnits[other].table->rowsInPages == 3, fits) << fx;
    check(0, n, "two units held");
    ELFAPI_ReleaseSrcLines(p.file, n);
    ELFAPI_RecycleSrcLineRows(p.file, 0);
    check(0, n, "after the pass");
    ELFAPI_ReleaseSrcLines(p.file, n);

    // A pool too small for any unit: every unit reads as usual.
    ELFAPI_RecycleSrcLineRows(p.file, 1);
    check(0, n, "in a pool too small");
    ELFAPI_ReleaseSrcLines(p.file, n);
    ELFAPI_RecycleSrcLineRows(p.file, 0);
    // Ended with rows still in it: they stay readable, and the room given
    // back before the end (the first units', at the pool's start, three
    // pages at least) gives back its pages.
    ELFAPI_RecycleSrcLineRows(p.file, n);
    check(0, n, "held past the pass");
    const U8* poolStart = (const U8*)rowsOf(0);
    ASSERT_EQ(m->lineUnits[0].table->rowsInPages, 3) << fx;
    size_t cutUnit = 0;
    U64 freed = 0;
    while (cutUnit + 1 < units && freed * sizeof(DwarfLineRow) < 3 * page)
      freed += m->lineUnits[cutUnit++].table->rowsBefore;
    ASSERT_GE(freed * sizeof(DwarfLineRow), 3 * page) << fx;
    U32 cut = m->lineUnits[cutUnit].firstRow;
    ELFAPI_ReleaseSrcLines(p.file, cut);
    ELFAPI_RecycleSrcLineRows(p.file, 0);
    unsigned char resident = 1;
    const U8* inside = (const U8*)(((uintptr_t)poolStart + 2 * page - 1) / page * page);
    ASSERT_EQ(mincore((void*)inside, page, &resident), 0) << fx << ": the pool stays while it holds rows";
    EXPECT_EQ(resident & 1, 0) << fx << ": the free room's pages stay";
    check(cut, n, "held past the pass, ended");
    check(0, n, "read again after the pass");
    ELFAPI_ReleaseSrcLines(p.file, n);
  }
}

// A unit's line table read on a thread of its own, as the load reads it
// beside the walk, equals the one the loading thread reads: every row and
// every file entry. Offsets that hold no table give nothing there and
// report nothing (the loading thread reads such a unit and reports it).
TEST(QueryFile, LineTableReadOnTheSideEqualsTheUsualRead) {
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O0_dw2", "demo_rv64_O0_dw5", "cxx_cm3_O0_dw5"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    U32 units = ELFAPI_GetListedDieCount(p.file, ELF_LIST_UNITS);
    ASSERT_GT(units, 0u) << fx;
    for (U32 u = 0; u < units; u++) {
      DwarfDie* root = ELFAPI_GetListedDie(p.file, ELF_LIST_UNITS, u);
      ASSERT_NE(root, nullptr) << fx;
      DwarfLineRow** lines = nullptr;
      I64 count = 0;
      DwarfError err;
      if (dwarf_srclines(root, &lines, &count, &err) != 0) continue;
      DwarfLineTable* usual = root->cu->lines;
      U64 offset = 0;
      const char* compDir = nullptr;
      EXPECT_EQ(_dwarf_unit_line_source(root, &offset, &compDir), -1) << fx << ": the table is read already";
      root->cu->lines = nullptr;
      int source = _dwarf_unit_line_source(root, &offset, &compDir);
      root->cu->lines = usual;
      ASSERT_EQ(source, 0) << fx << " unit " << u;
      DwarfLineTable* side = nullptr;
      std::thread([&] { side = _dwarf_lineno_decode_quiet(root->cu, offset, compDir); }).join();
      ASSERT_NE(side, nullptr) << fx << " unit " << u;
      ASSERT_EQ(side->rowCount, (U64)count) << fx << " unit " << u;
      for (I64 i = 0; i < count; i++) {
        const DwarfLineRow& a = side->rowData[i];
        const DwarfLineRow& b = *lines[i];
        EXPECT_TRUE(a.address == b.address && a.file == b.file && a.line == b.line && a.column == b.column &&
                    a.isStmt == b.isStmt && a.basicBlock == b.basicBlock)
            << fx << " unit " << u << " row " << i;
      }
      ASSERT_EQ(side->fileCount, usual->fileCount) << fx;
      for (DwarfFileEntry *x = side->fileHead, *y = usual->fileHead; x && y; x = x->next, y = y->next) {
        EXPECT_STREQ(x->name, y->name) << fx;
        EXPECT_STREQ(x->fullPath ? x->fullPath : "", y->fullPath ? y->fullPath : "") << fx;
      }
      _dwarf_lineno_free(side);

      elftest::Log().clear();
      ELFAPI_SetLogCallback(elftest::Record);
      for (U64 k = 1; k < 48; k++) {
        DwarfLineTable* odd = nullptr;
        std::thread([&] { odd = _dwarf_lineno_decode_quiet(root->cu, offset + k, compDir); }).join();
        _dwarf_lineno_free(odd);
      }
      EXPECT_TRUE(elftest::Log().empty()) << fx << ": " << elftest::Log().front().text;
      ELFAPI_SetLogCallback(nullptr);
    }
  }
}

// A stripped program opened for debugging: the load reports that it has no
// debug information and the ELF-level queries answer as before.
TEST(QueryFile, StrippedProgramOpensWithoutModel) {
  std::string stripped = std::string(ZELTA_BINARY_DIR) + "/tests/elf/tmp_query_stripped.elf";
  elftest::Shell("arm-none-eabi-objcopy --strip-debug " + querytest::FirmwarePath("demo_cm3_O0_dw5") + " " +
                 stripped);
  elftest::Log().clear();
  ELFAPI_SetLogCallback(elftest::Record);
  ELF_FILE* f = ELFAPI_Open(stripped.c_str(), 1);
  ASSERT_NE(f, nullptr);
  ELFAPI_LoadDebugInfo(f);
  EXPECT_EQ(ELFAPI_GetFuncCount(f), 0u);
  EXPECT_EQ(ELFAPI_GetCompUnitCount(f), 0u);
  EXPECT_GT(ELFAPI_GetFuncSymCount(f), 10u);
  U32 idx = ELFAPI_FindFuncSymAtAddr(f, 0x322, false);
  ASSERT_NE(idx, ~0U);
  EXPECT_STREQ(ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(f, idx)), "main");
  EXPECT_EQ(ELFAPI_GetCfaLocation(f, 0x322).count, 0);
  EXPECT_EQ(ELFAPI_GetFrameSize(f, 0x322), -1);
  ELFAPI_ReleaseDebugModel(f);
  ELFAPI_Close(f);
}

TEST(QueryFile, FilesWithoutDebugInformation) {
  Program p("demo_cm3_O0_dw5", false);
  ASSERT_NE(p.file, nullptr);
  EXPECT_EQ(ELFAPI_GetFuncCount(p.file), 0u);
  EXPECT_EQ(ELFAPI_GetCompUnitCount(p.file), 0u);
  EXPECT_GT(ELFAPI_GetFuncSymCount(p.file), 10u);
  EXPECT_EQ(ELFAPI_GetMainFuncHandle(), 0u);
  EXPECT_STREQ(ELFAPI_GetProducer(p.file, -1), "");
  ELF_SYM_LOC loc = ELFAPI_GetCfaLocation(p.file, 0x100);
  EXPECT_EQ(loc.count, 0);
}

}  // namespace
// Programs opened one right after another, faster than the clock ticks:
// each open has a load stamp of its own, later than the one before, so no
// cache kept for one program's stamp serves the next.
TEST(QueryFile, EveryOpenHasItsOwnLoadStamp) {
  std::vector<U64> stamps;
  for (int i = 0; i < 20; i++) {
    Program p(i % 2 ? "bitfields_cm3_clang_O0_dw4" : "bitfields_cm3_O0_dw5", i % 4 < 2);
    ASSERT_NE(p.file, nullptr);
    stamps.push_back(ELFAPI_GetLoadStamp());
  }
  EXPECT_GT(stamps.front(), 0x10000u);
  for (size_t i = 1; i < stamps.size(); i++) EXPECT_GT(stamps[i], stamps[i - 1]) << "open " << i;
}
