// memmap_test.cpp: the memory map model: nesting and display addresses,
// lookups, memory-map files (with a mutation corpus), and a firmware
// program's sections and symbols against readelf and nm.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/services_guard.h"
#include "device/memmap.h"
#include "elf/parser/elf_api.h"
#include "foundation/files/mxml.h"

namespace {

// Filled by _Collect and emptied in SetUp, so each test sees just its own messages. Tests that
// check several inputs clear it again between them.
std::vector<std::string> g_memmapMessages;
// The flag check runs on each message, so a message logged with other flags fails whichever test
// caused it. The text is copied into a std::string, so the caller's buffer may be reused
// afterwards.
void _Collect(const char* text, U32 flags) {
  EXPECT_EQ(flags, 0x1Au);
  g_memmapMessages.push_back(text);
}

// Runs each test on a fresh memory map: SetUp starts the model with _Collect as its log and
// TearDown ends it. Tests build regions with Region, or load them from a file, then read them back
// through Get. The model orders regions itself, so indices can shift after an insert and tests
// fetch again instead of holding on to a region.
class MemMap : public ::testing::Test {
 protected:
  void SetUp() override {
    g_memmapMessages.clear();
    MEMMAP_Init(_Collect);
  }
  void TearDown() override { MEMMAP_Exit(); }

  static MEMMAP_REGION Region(U8 type, U64 start, U64 size) {
    // Zeroes the remaining fields, so level, display address and gap flag can only come from the
    // model.
    MEMMAP_REGION r{};
    r.Type = type;
    r.Start = start;
    r.Size = size;
    return r;
  }
  static const MEMMAP_REGION& Get(U32 kind, I32 index) {
    const MEMMAP_REGION* r = nullptr;
    EXPECT_EQ(MEMMAP_GetRegion(kind, index, &r), 0) << kind << "/" << index;
    // A failed lookup is already reported by the expectation above; returning a zeroed region lets
    // the test go on instead of dereferencing null.
    static MEMMAP_REGION none{};
    return r ? *r : none;
  }
  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = m_dir.path().toStdString() + "/" + name;
    // Binary mode writes the bytes unchanged, and reusing a name replaces the earlier file, which
    // the broken and mutated inputs depend on.
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
  }
  QTemporaryDir m_dir;
};

// Returns a command's standard output. A tool that cannot run yields an empty string and its exit
// status is dropped, so callers have to check that they got something.
std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace

TEST_F(MemMap, NestingGapsAndDisplayAddresses) {
  MEMMAP_REGION a = Region(REGION_TYPE_SEGMENT, 0x1000, 0x1000), b = Region(REGION_TYPE_SEGMENT, 0x2000, 0x100),
                c = Region(REGION_TYPE_SEGMENT, 0x8000, 0x10);
  // Inserted out of order on purpose: the list must come back sorted by start, as A, B, C.
  ASSERT_EQ(MEMMAP_InsertRegion(&c, "C"), 0);
  ASSERT_EQ(MEMMAP_InsertRegion(&a, "A"), 0);
  ASSERT_EQ(MEMMAP_InsertRegion(&b, "B"), 0);
  // A segment that starts where another ends is not nested in it.
  EXPECT_EQ(Get(0, 0).Level, 0);
  EXPECT_EQ(Get(0, 1).Level, 0);
  // Display addresses squeeze out the gaps. A takes 0 to 0x1000, B follows at 0x1000 with size
  // 0x100, and C lands at 0x1100 although it really starts at 0x8000. AfterGap marks C as the one
  // where space was skipped.
  EXPECT_EQ(Get(0, 0).DisplayAddr, 0u);
  EXPECT_EQ(Get(0, 1).DisplayAddr, 0x1000u);
  EXPECT_EQ(Get(0, 2).DisplayAddr, 0x1100u);
  EXPECT_EQ(Get(0, 0).AfterGap, 0);
  EXPECT_EQ(Get(0, 1).AfterGap, 0);
  EXPECT_EQ(Get(0, 2).AfterGap, 1);
  EXPECT_EQ(Get(0, 2).ListIndex, 2);
  EXPECT_STREQ(MEMMAP_GetSegmentName(Get(0, 2).ItemIndex), "C");
  MEMMAP_EXTENT e = MEMMAP_GetExtent();
  EXPECT_EQ(e.LowestStart, 0x1000u);
  EXPECT_EQ(e.HighestStart, 0x8000u);
  EXPECT_EQ(e.HighestLast, 0x800Fu);   // C's last address
  // C's display address 0x1100 plus its size 0x10.
  EXPECT_EQ(e.HighestDisplayEnd, 0x1110u);
  EXPECT_EQ(e.NumRegions, 3u);

  // Same start: the larger opens first and holds the smaller one.
  MEMMAP_REGION small = Region(REGION_TYPE_SEGMENT, 0x8000, 0x8);
  ASSERT_EQ(MEMMAP_InsertRegion(&small, "small"), 0);
  EXPECT_EQ(Get(0, 2).Size, 0x10u);
  EXPECT_EQ(Get(0, 2).Level, 0);
  // Height grows on the outer region and Level on the inner one. The nested region shares C's
  // display address because its offset within C is 0.
  EXPECT_EQ(Get(0, 2).Height, 1);
  EXPECT_EQ(Get(0, 3).Level, 1);
  EXPECT_EQ(Get(0, 3).DisplayAddr, 0x1100u);
  EXPECT_EQ(MEMMAP_GetExtent().MaxLevel[0], 1);

  // Nested regions do not move the running end; a section in the gap below
  // the first segment starts the display space.
  MEMMAP_REGION s = Region(REGION_TYPE_SECTION, 0x800, 0x100);
  ASSERT_EQ(MEMMAP_InsertRegion(&s, nullptr), 0);
  // Display space is shared by all kinds: the section occupies 0 to 0x100, which pushes segment A
  // from 0 to 0x100. A is now after a gap because the section ends at 0x900 and A starts at
  // 0x1000.
  EXPECT_EQ(Get(1, 0).DisplayAddr, 0u);
  EXPECT_EQ(Get(0, 0).DisplayAddr, 0x100u);
  EXPECT_EQ(Get(0, 0).AfterGap, 1);
}

TEST_F(MemMap, AddRefusalsAndKinds) {
  MEMMAP_REGION zero = Region(REGION_TYPE_SEGMENT, 0x100, 0), bad = Region(3, 0x100, 4);
  // A null region and a zero size are refused silently; only an unknown type is logged. That
  // message cuts the name to 63 characters and prints <?> for a null name.
  EXPECT_EQ(MEMMAP_AddRegion(nullptr, "x"), -1);
  EXPECT_EQ(MEMMAP_AddRegion(&zero, "x"), -1);
  EXPECT_TRUE(g_memmapMessages.empty());
  std::string longName(100, 'n');
  EXPECT_EQ(MEMMAP_AddRegion(&bad, longName.c_str()), -1);
  EXPECT_EQ(MEMMAP_AddRegion(&bad, nullptr), -1);
  ASSERT_EQ(g_memmapMessages.size(), 2u);
  EXPECT_EQ(g_memmapMessages[0], "cannot add region " + std::string(63, 'n') + " to the memory map: unknown region type");
  EXPECT_EQ(g_memmapMessages[1], "cannot add region <?> to the memory map: unknown region type");

  EXPECT_EQ(MEMMAP_GetNumRegions(3), 0);
  EXPECT_EQ(MEMMAP_FindRegion(0, 0, 0x100), -1);   // empty list
  MEMMAP_REGION sym1 = Region(REGION_TYPE_SYMBOL, 0x100, 4), sym2 = Region(REGION_TYPE_SYMBOL, 0x200, 4),
                sec = Region(REGION_TYPE_SECTION, 0x100, 0x200);
  MEMMAP_InsertRegion(&sym2, nullptr);
  MEMMAP_InsertRegion(&sym1, nullptr);
  MEMMAP_InsertRegion(&sec, nullptr);
  EXPECT_EQ(MEMMAP_GetNumRegions(REGION_TYPE_ALL), 3);
  const MEMMAP_REGION* r = nullptr;
  // The combined list puts symbols before sections and is not sorted by address across kinds: the
  // section at 0x100 comes after the symbol at 0x200.
  ASSERT_EQ(MEMMAP_GetRegion(REGION_TYPE_ALL, 2, &r), 0);
  EXPECT_EQ(r->Type, REGION_TYPE_SECTION);
  EXPECT_EQ(MEMMAP_GetRegion(REGION_TYPE_ALL, 3, &r), -1);
  EXPECT_EQ(MEMMAP_GetRegion(3, 0, &r), -1);

  // Symbols 0 and 1 cover 0x100 to 0x104 and 0x200 to 0x204. Method 0 finds the last start at or
  // below the value, so 0x1FF gives 0 and 0x200 gives 1; 0x50 lies before both and still gives 0.
  // Method 1 does the same with ends: 0x203 gives 0, 0x204 gives 1. Method 2 finds the first start
  // above the value, so 0x100 gives 1. An unknown method or kind gives -1.
  struct Case {
    U32 kind, method;
    U64 value;
    I32 expected;
  } cases[] = {
      {2, 0, 0x1FF, 0}, {2, 0, 0x200, 1}, {2, 0, 0x50, 0}, {2, 0, 0x1000, 1},
      {2, 1, 0x104, 0}, {2, 1, 0x204, 1}, {2, 1, 0x203, 0},
      {2, 2, 0x0, 0},   {2, 2, 0xFF, 0},  {2, 2, 0x100, 1},
      {2, 3, 0x100, -1}, {3, 0, 0x100, -1}, {4, 0, 0x200, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MEMMAP_FindRegion(c.kind, c.method, c.value), c.expected)
        << "kind " << c.kind << " method " << c.method << " value " << std::hex << c.value;

  // Related regions: the symbols nested in the section (combined view).
  I32 out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(MEMMAP_GetRelatedRegions(REGION_TYPE_SECTION, 0, 0, 4, out), 1);
  EXPECT_EQ(out[0], 0);
  // Two siblings inside the section 0x100 to 0x300. Sorted by start they become sections 1 and 2,
  // and the outer one stays 0.
  MEMMAP_REGION inner = Region(REGION_TYPE_SECTION, 0x180, 0x10), inner2 = Region(REGION_TYPE_SECTION, 0x1C0, 0x10);
  MEMMAP_InsertRegion(&inner, nullptr);
  MEMMAP_InsertRegion(&inner2, nullptr);
  // The return value is the full count, 2, while only one index is written to out. A caller can
  // therefore compare it with its room to see whether the list was cut.
  EXPECT_EQ(MEMMAP_GetRelatedRegions(REGION_TYPE_SECTION, 0, 1, 1, out), 2);   // counted beyond the room
  EXPECT_EQ(out[0], 1);
  // Going backward from section 2 skips its sibling, section 1, because that one does not contain
  // it.
  EXPECT_EQ(MEMMAP_GetRelatedRegions(REGION_TYPE_SECTION, 2, 0, 4, out), 1);   // backward to the parent
  EXPECT_EQ(out[0], 0);
  // An index past the end and an unknown kind both count as having no relations, returning 0
  // rather than -1.
  EXPECT_EQ(MEMMAP_GetRelatedRegions(REGION_TYPE_SECTION, 9, 0, 4, out), 0);
  EXPECT_EQ(MEMMAP_GetRelatedRegions(3, 0, 0, 4, out), 0);
}

TEST_F(MemMap, SegmentElements) {
  struct Case {
    const char* xml;
    I32 rc;
    // Numbers are read up to the first character that does not fit and keep their low 32 bits:
    // "0x1_0000" gives 1, "12x" gives 12, "abc" gives 0, 4294967297 gives 1 and nine F digits give
    // 0xFFFFFFFF. When an attribute appears twice the first one counts, so the later start of 5 is
    // ignored.
    U64 start, size;
    // ReadOnly is 1, read/write in either case is 2 and WriteOnly is 4. Unknown or empty text
    // gives 0 and is not an error; only a missing attribute is.
    I32 access;
    const char* name;
    // A tag that is not a memory segment is refused without a message, so other elements can be
    // passed over quietly. If several attributes are missing, as in the row without start and
    // name, only the first is reported.
    const char* message;   // null: none
  } cases[] = {
      {"<MemorySegment name=\"FLASH\" start=\"0x0\" size=\"0x100000\" access=\"ReadOnly\"/>", 0, 0, 0x100000, 1, "FLASH",
       nullptr},
      {"<MyMemorySegment START=\"0x20000000\" Size=\"65536\" access=\"read/write\" name=\"RAM\"/>", 0, 0x20000000,
       0x10000, 2, "RAM", nullptr},
      {"<MemorySegment start=\"0x1_0000\" size=\"4294967297\" access=\"WriteOnly\" name=\"x\"/>", 0, 1, 1, 4, "x",
       nullptr},
      {"<MemorySegment start=\"0x\" size=\"abc\" access=\"rw\" name=\"\"/>", 0, 0, 0, 0, "", nullptr},
      {"<MemorySegment start=\"0XFFFFFFFFF\" size=\"12x\" access=\"\" name=\"n\" start=\"5\"/>", 0, 0xFFFFFFFF, 12, 0,
       "n", nullptr},
      {"<Segment start=\"0\" size=\"1\" access=\"ReadOnly\" name=\"n\"/>", -1, 0, 0, 0, nullptr, nullptr},
      {"<MemorySegment size=\"1\" access=\"ReadOnly\"/>", -1, 0, 0, 0, nullptr,
       "Cannot parse segment description. 'start' attribute expected but missing."},
      {"<MemorySegment start=\"1\" size=\"1\" name=\"n\"/>", -1, 0, 0, 0, nullptr,
       "Cannot parse segment description. 'access' attribute expected but missing."},
      {"<MemorySegment start=\"1\" size=\"1\" access=\"ReadOnly\"/>", -1, 0, 0, 0, nullptr,
       "Cannot parse segment description. 'name' attribute expected but missing."},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so the count below belongs to this row alone.
    g_memmapMessages.clear();
    MXML_DOCUMENT* doc = MXML_LoadBuffer(c.xml, (U32)strlen(c.xml));
    ASSERT_TRUE(doc && doc->root) << c.xml;
    MEMMAP_REGION r;
    const char* name = nullptr;
    EXPECT_EQ(MEMMAP_ParseSegmentElement(doc->root, &r, &name), c.rc) << c.xml;
    if (c.rc == 0) {
      EXPECT_EQ(r.Start, c.start) << c.xml;
      EXPECT_EQ(r.Size, c.size) << c.xml;
      // The parser sets the display address to the start; the squeezed value exists only once the
      // region is in the map.
      EXPECT_EQ(r.DisplayAddr, c.start) << c.xml;
      EXPECT_EQ(r.Access, c.access) << c.xml;
      // The name is compared while the document is still alive, before MXML_Free.
      EXPECT_STREQ(name, c.name) << c.xml;
    }
    if (c.message) {
      ASSERT_EQ(g_memmapMessages.size(), 1u) << c.xml;
      EXPECT_EQ(g_memmapMessages[0], c.message);
    } else {
      EXPECT_TRUE(g_memmapMessages.empty()) << c.xml;
    }
    MXML_Free(doc);
  }
}

TEST_F(MemMap, MapFilesLoadMergeAndPassXmllint) {
  std::string good = WriteFile("board.xml",
                               "<!-- the reader takes no XML declaration -->\n<MemoryMap>\n"
                               "  <MemorySegment name=\"FLASH\" start=\"0x0\" size=\"0x40000\" access=\"ReadOnly\"/>\n"
                               "  <Comment text=\"skipped\"/>\n"
                               "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x10000\" access=\"Read/Write\"/>\n"
                               "  <MemorySegment name=\"RAM alias\" start=\"0x20000000\" size=\"0x10000\" access=\"Read/Write\"/>\n"
                               "  <MemorySegment name=\"Stack\" start=\"0x2000F000\" size=\"0x1000\" access=\"Read/Write\"/>\n"
                               "</MemoryMap>\n");
  std::string sample = std::string(ZELTA_SOURCE_DIR) + "/tests/device/memmaps/cortexm_sample.xml";
  // xmllint only checks that the files are well-formed XML; what they mean is checked through the
  // loader below.
  for (const std::string& path : {good, sample})
    EXPECT_EQ(system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << path;

  MEMMAP_LoadFile(good.c_str());
  // Four segments are listed but two have the same start and size, so they merge into one region
  // and three remain.
  ASSERT_EQ(MEMMAP_GetNumRegions(0), 3);
  EXPECT_EQ(Get(0, 0).Start, 0u);
  EXPECT_EQ(Get(0, 1).Start, 0x20000000u);
  EXPECT_EQ(Get(0, 1).Access, 2);
  EXPECT_EQ(Get(0, 2).Level, 1);
  // RAM is displayed right after FLASH, at 0x40000, and the stack lies 0xF000 into RAM.
  EXPECT_EQ(Get(0, 2).DisplayAddr, 0x40000u + 0xF000u);
  // One of the duplicates remains and names the other as its alias.
  std::set<std::string> names = {MEMMAP_GetSegmentName(Get(0, 1).ItemIndex),
                                 MEMMAP_GetSegmentName(Get(0, 1).AliasIndex)};
  EXPECT_EQ(names, (std::set<std::string>{"RAM", "RAM alias"}));
  // A segment added after the merge names itself, not a merged neighbour.
  MEMMAP_REGION added = Region(REGION_TYPE_SEGMENT, 0x60000000, 0x100);
  ASSERT_EQ(MEMMAP_InsertRegion(&added, "Periph"), 0);
  EXPECT_STREQ(MEMMAP_GetSegmentName(Get(0, 3).ItemIndex), "Periph");

  MEMMAP_LoadFile(sample.c_str());
  EXPECT_GE(MEMMAP_GetNumRegions(0), 3);
  // A load replaces the map: the sample's regions must be gone even when the new file cannot be
  // read as a map.
  for (const char* broken : {"<MemoryMap><MemorySegment", "not xml at all", ""}) {
    MEMMAP_LoadFile(WriteFile("broken.xml", broken).c_str());
    EXPECT_EQ(MEMMAP_GetNumRegions(0), 0) << broken;
  }
  MEMMAP_LoadFile((m_dir.path().toStdString() + "/missing.xml").c_str());
  EXPECT_EQ(MEMMAP_GetNumRegions(0), 0);
}

// Damages a valid map file 1500 times and loads each result. No particular map is expected;
// whatever regions survive must be retrievable, have a nonzero size and stand up to the lookups.
TEST_F(MemMap, MutatedMapFilesNeverCrashTheLoader) {
  FILE* f = fopen((std::string(ZELTA_SOURCE_DIR) + "/tests/device/memmaps/cortexm_sample.xml").c_str(), "rb");
  ASSERT_TRUE(f);
  std::string seed;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) seed.append(buf, n);
  fclose(f);
  // The fixed seed makes a failing mutant come back on the next run of the same build.
  std::mt19937 rng(21);
  const char alphabet[] = "<>/=\"' \n0x1fFMemorySegmentstartsizeaccessname\xff";
  for (int i = 0; i < 1500; i++) {
    std::string t = seed;
    int edits = 1 + (int)(rng() % 8);
    // Stops once the text is empty, since the position is taken modulo its size. The truncating
    // edit can empty it by choosing position 0.
    for (int k = 0; k < edits && !t.empty(); k++) {
      size_t pos = rng() % t.size();
      switch (rng() % 4) {
        // The minus one leaves out the literal's terminating zero.
        case 0: t[pos] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: t.erase(pos, 1 + rng() % 16); break;
        // Copies a piece of the text to another place, which produces repeated attributes and
        // nested or doubled tags. substr shortens the length by itself at the end of the text.
        case 2: t.insert(pos, t.substr(rng() % t.size(), 1 + rng() % 64)); break;
        default: t.resize(pos); break;
      }
    }
    MEMMAP_LoadFile(WriteFile("mutant.xml", t).c_str());
    I32 count = MEMMAP_GetNumRegions(0);
    for (I32 k = 0; k < count; k++) {
      const MEMMAP_REGION* r = nullptr;
      ASSERT_EQ(MEMMAP_GetRegion(0, k, &r), 0);
      ASSERT_NE(r->Size, 0u);
      // Room for 0 results with a null output only asks for the count, so nothing may be written.
      MEMMAP_GetRelatedRegions(0, k, 1, 0, nullptr);
    }
    // Takes a random value with each of the three valid methods, on an empty list too; the result
    // is not checked.
    MEMMAP_FindRegion(0, (U32)(rng() % 3), rng());
  }
}

namespace {
// Thumb instructions are aligned to two bytes.
U32 _Align2() { return 2; }
}  // namespace

// Loads a Cortex-M3 program and compares the map with what readelf and nm report for the same
// file. Expected and actual regions are both reduced to sets of start and size, so order does not
// matter and regions with equal bounds count once.
TEST_F(MemMap, ProgramSectionsAndSymbolsMatchReadelfAndNm) {
  ELF_SERVICES elfServices{};
  elfServices.instAlignment = _Align2;
  // The services are in place before the file is opened, so the reader can ask for the alignment
  // from the start.
  TEST_ServicesGuard<ELF_SERVICES> guard(ELF_SetServices, elfServices);
  std::string path = std::string(ZELTA_FIRMWARE_DIR) + "/demo_cm3_O0_dw5.elf";
  ELF_FILE* file = ELFAPI_Open(path.c_str(), 0);
  ASSERT_TRUE(file) << path;
  MEMMAP_LoadProgram(file);

  // Sections with the alloc or exec flag and a size, merged by start and size.
  std::set<std::pair<U64, U64>> expectedSections;
  std::istringstream sec(RunTool("arm-none-eabi-readelf -S -W '" + path + "'"));
  std::string line;
  while (std::getline(sec, line)) {
    size_t br = line.find(']');
    if (line.find('[') == std::string::npos || br == std::string::npos) continue;
    // Splitting begins after the bracket because small indices are padded, as in "[ 1]", and the
    // space would shift the columns.
    std::istringstream fields(line.substr(br + 1));
    std::string name, type, addr, off, size, es, flags;
    if (!(fields >> name >> type >> addr >> off >> size >> es)) continue;
    if (type == "NULL" || name == "Name") continue;
    // When a section has no flags, the next column, a number, is read here instead; it holds
    // neither letter, so the section is skipped as intended.
    fields >> flags;
    if (flags.find('A') == std::string::npos && flags.find('X') == std::string::npos) continue;
    U64 s = std::stoull(size, nullptr, 16);
    if (s) expectedSections.insert({std::stoull(addr, nullptr, 16), s});
  }
  // Without this, a missing readelf would give an empty expectation, not a clear failure.
  ASSERT_FALSE(expectedSections.empty());
  std::set<std::pair<U64, U64>> sections;
  for (I32 i = 0; i < MEMMAP_GetNumRegions(REGION_TYPE_SECTION); i++)
    sections.insert({Get(1, i).Start, Get(1, i).Size});
  EXPECT_EQ(sections, expectedSections);
  // The set above would hide a region listed twice; the count shows that sections with equal
  // bounds were really merged.
  EXPECT_EQ((size_t)MEMMAP_GetNumRegions(REGION_TYPE_SECTION), expectedSections.size());
  EXPECT_STREQ(MEMMAP_GetSectionName(Get(1, 0).ItemIndex), ".isr_vector");

  // Sized objects and functions (readelf -s; nm -S shows the same sizes but
  // not the ELF type), Thumb bit cleared, mapping symbols and dotted names
  // left out.
  std::set<std::pair<U64, U64>> expectedSymbols;
  std::istringstream syms(RunTool("arm-none-eabi-readelf -s -W '" + path + "'"));
  std::map<U64, std::string> nameAt;
  // Starts of functions whose size is 0 in the file. The reader gives them a size readelf does not
  // show, so regions there are left out of the comparison unless they match an expected symbol
  // exactly.
  std::set<U64> readerSized;
  while (std::getline(syms, line)) {
    std::istringstream fields(line);
    std::string num, addr, size, type, bind, vis, ndx, name;
    if (!(fields >> num >> addr >> size >> type >> bind >> vis >> ndx >> name)) continue;
    if (num.empty() || num.back() != ':' || (type != "OBJECT" && type != "FUNC")) continue;
    if (name[0] == '$' || name[0] == '.' || name[0] == '?') continue;
    // Addresses are hex without a prefix, but readelf prints sizes in decimal and large ones with
    // 0x; base 0 accepts both.
    U64 a = std::stoull(addr, nullptr, 16), sz = std::stoull(size, nullptr, 0);
    // Only functions carry the Thumb bit: 0x101 means code at 0x100. An object may really sit at
    // an odd address, so its value is kept.
    if (type == "FUNC") a &= ~1ull;
    if (!sz) {
      // The reader sizes a function the file leaves unsized (up to the next).
      if (type == "FUNC") readerSized.insert(a);
      continue;
    }
    expectedSymbols.insert({a, sz});
    nameAt[a] = name;
  }
  // nm agrees on every one of them.
  std::string nm = RunTool("arm-none-eabi-nm -S '" + path + "'");
  for (const auto& e : expectedSymbols) {
    char key[64];
    // nm prints sizes as eight hex digits, so size 4 is searched for as " 00000004 ". The key
    // holds the size alone, not the address.
    snprintf(key, sizeof key, " %08llx ", (unsigned long long)e.second);
    EXPECT_NE(nm.find(key), std::string::npos) << nameAt[e.first];
  }
  std::set<std::pair<U64, U64>> symbols;
  I32 nSym = MEMMAP_GetNumRegions(REGION_TYPE_SYMBOL);
  for (I32 i = 0; i < nSym; i++)
    if (!readerSized.count(Get(2, i).Start) || expectedSymbols.count({Get(2, i).Start, Get(2, i).Size}))
      symbols.insert({Get(2, i).Start, Get(2, i).Size});
  EXPECT_EQ(symbols, expectedSymbols);
  // The set comparison prints bare numbers; these two loops name each missing or extra symbol.
  for (const auto& s : expectedSymbols)
    if (!symbols.count(s)) ADD_FAILURE() << "missing " << nameAt[s.first] << std::hex << " at " << s.first;
  for (I32 i = 0; i < nSym; i++)
    if (!expectedSymbols.count({Get(2, i).Start, Get(2, i).Size}) && !readerSized.count(Get(2, i).Start))
      ADD_FAILURE() << "extra " << (MEMMAP_GetSymbolName(Get(2, i).ItemIndex) ?: "?") << std::hex << " at "
                    << Get(2, i).Start;
  EXPECT_EQ(symbols.size(), expectedSymbols.size());
  bool sawMain = false;
  for (I32 i = 0; i < nSym; i++) {
    const char* name = MEMMAP_GetSymbolName(Get(2, i).ItemIndex);
    if (name && std::string(name) == "main") sawMain = true;
  }
  EXPECT_TRUE(sawMain);
  // In the combined list the symbols fill indices 0 to nSym - 1, so index nSym is the first
  // section.
  EXPECT_EQ(Get(REGION_TYPE_ALL, nSym).Type, REGION_TYPE_SECTION);

  // The map is dropped before the file it was loaded from is closed. TearDown calls MEMMAP_Exit
  // once more, so a second call has to be harmless.
  MEMMAP_Exit();
  ELFAPI_Close(file);
}
