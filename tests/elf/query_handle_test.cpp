// query_handle_test.cpp: symbol-handle queries against gdb on the same
// fixtures: locals and their locations per range, static addresses,
// member and bit offsets, sizes; and the handle guards.

#include "query_util.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using querytest::Program;

namespace {

// Runs gdb once over a fixture, with each command as its own -ex so that the replies come back in
// the order given. -nx keeps a user's init file from changing the output, and stderr is merged in
// so that gdb's errors show up in the text a failing test prints. The commands are wrapped in
// single quotes for the shell, so none may contain one.
std::string Gdb(const std::string& fixture, const std::vector<std::string>& cmds) {
  std::string cmd = "timeout 60 gdb-multiarch -nx -batch";
  for (const std::string& c : cmds) cmd += " -ex '" + c + "'";
  return elftest::Shell(cmd + " " + querytest::FirmwarePath(fixture) + " 2>&1");
}

// ARM register numbers by gdb's names.
int ArmReg(const std::string& name) {
  // The three named registers are 13, 14 and 15; "$r7" gives 7 through atoi. Other names give -1,
  // which ParseScope takes as a location to leave out.
  if (name == "$sp") return 13;
  if (name == "$lr") return 14;
  if (name == "$pc") return 15;
  if (name.compare(0, 2, "$r") == 0) return atoi(name.c_str() + 2);
  return -1;
}

// One location gdb states for a symbol: at pc (0: any), kind, register or
// frame offset.
struct GdbLoc {
  std::string symbol;
  U64 pc;
  int kind;    // LOC_REG or LOC_FRAME_BASE
  // The kind decides which field of a location piece this is compared with: reg for LOC_REG,
  // offset for LOC_FRAME_BASE. It is signed because frame offsets are usually negative.
  I64 value;   // register or offset
};

// Parses "info scope" output: single locations and ranges of
// multi-location symbols whose description is a register or DW_OP_fbreg.
std::vector<GdbLoc> ParseScope(const std::string& text) {
  // The symbol and pc are carried from line to line: gdb names the symbol first, then may give
  // ranges, and each description belongs to the last symbol and range seen before it.
  std::vector<GdbLoc> out;
  std::string symbol;
  U64 pc = 0;
  for (const std::string& raw : elftest::Lines(text)) {
    std::string line = raw;
    if (line.compare(0, 7, "Symbol ") == 0) {
      std::vector<std::string> t = elftest::Tokens(line);
      symbol = t.size() > 1 ? t[1] : "";
      // A new symbol starts without a range. Otherwise a symbol with a single location would be
      // queried at the last range start of the one before it, or be skipped because that range was
      // empty.
      pc = 0;
    }
    size_t r = line.find("Range 0x");
    if (r != std::string::npos) {
      // Adding 6 passes over "Range " and leaves "0x...", which strtoull accepts in base 16. The
      // upper bound is read the same way from just after its dash.
      U64 lo = strtoull(line.c_str() + r + 6, nullptr, 16);
      size_t dash = line.find("-0x", r);
      U64 hi = dash == std::string::npos ? lo : strtoull(line.c_str() + dash + 1, nullptr, 16);
      // A range such as 0x200-0x200 covers no address, so there is no pc at which to ask for it.
      // ~0 marks it, and its description lines are skipped until the next range or symbol.
      pc = hi > lo ? lo : ~0ULL;
    }
    if (pc == ~0ULL) continue;
    size_t v = line.find("a variable in $");
    if (v != std::string::npos) {
      // The matched text is 15 characters long, so adding 14 keeps the '$' that ArmReg expects.
      // Punctuation that gdb puts after the name is then trimmed: "$r3," becomes "$r3".
      std::string reg = elftest::Tokens(line.substr(v + 14))[0];
      while (!reg.empty() && (reg.back() == ',' || reg.back() == '.')) reg.pop_back();
      int n = ArmReg(reg);
      if (n >= 0) out.push_back({symbol, pc, LOC_REG, n});
      continue;
    }
    size_t f = line.find("0: DW_OP_fbreg ");
    // The operand starts 15 characters in, after the operation's name and a space, and is read as
    // signed decimal: "-20" gives -20.
    if (f != std::string::npos) out.push_back({symbol, pc, LOC_FRAME_BASE, atoll(line.c_str() + f + 15)});
  }
  return out;
}

TEST(QueryHandle, LocalsAndLocationsAgreeWithGdb) {
  struct Case {
    const char* fixture;
    const char* function;
  } cases[] = {
      {"demo_cm3_O0_dw5", "shape_translate"}, {"demo_cm3_O0_dw5", "calc_fibonacci"},
      {"demo_cm3_O0_dw5", "demo_loop_step"},  {"demo_cm3_O0_dw2", "shape_translate"},
      {"demo_cm3_O2_dw4", "shape_translate"}, {"demo_cm3_O2_dw4", "calc_fibonacci"},
      {"demo_cm3_O2_dw4", "list_sum"},        {"demo_cm3_clang_O2_dw5", "list_sum"},
      {"demo_cm3_clang_O2_dw5", "shape_translate"}, {"cxx_cm3_O0_dw5", "cxx_loop_step"},
  };
  std::map<std::string, std::vector<std::string>> byFixture;
  // Functions are grouped so that gdb starts once per fixture and the fixture is loaded once for
  // all its functions.
  for (const Case& c : cases) byFixture[c.fixture].push_back(c.function);
  int compared = 0;
  for (auto& fx : byFixture) {
    std::vector<std::string> cmds;
    for (const std::string& fn : fx.second) cmds.push_back("info scope " + fn);
    std::string text = Gdb(fx.first, cmds);
    Program p(fx.first);
    ASSERT_NE(p.file, nullptr) << fx.first;
    // Split the output per function.
    for (const std::string& fn : fx.second) {
      // The colon keeps a function from matching the heading of one whose name merely begins the
      // same way.
      size_t at = text.find("Scope for " + fn + ":");
      ASSERT_NE(at, std::string::npos) << fx.first << " " << fn << ":\n" << text;
      // The search for the next heading starts 10 characters on, the length of "Scope for ", so
      // that it does not find this function's own heading again. The last function has no next
      // heading and takes the rest of the text.
      size_t end = text.find("Scope for ", at + 10);
      std::vector<GdbLoc> locs = ParseScope(text.substr(at, end == std::string::npos ? end : end - at));
      ELF_SYM_HANDLE f = p.Func(fn.c_str());
      ASSERT_NE(f, 0u) << fx.first << " " << fn;
      for (const GdbLoc& g : locs) {
        ELF_SYM_HANDLE v = p.Local(f, g.symbol.c_str());
        ASSERT_NE(v, 0u) << fx.first << " " << fn << " " << g.symbol;
        // The start of a range belongs to the range, so it is a pc at which gdb's description
        // holds. A symbol with one location has pc 0 here, which must give that location as well.
        ELF_SYM_LOC l = ELFAPI_GetSymLocation(v, g.pc);
        ASSERT_EQ(l.count, 1) << fx.first << " " << fn << " " << g.symbol << " at 0x" << std::hex << g.pc;
        EXPECT_EQ(l.pieces[0].kind, g.kind) << fx.first << " " << fn << " " << g.symbol;
        // Registers and offsets are kept in different fields of a piece, so the field is picked by
        // the kind gdb stated.
        EXPECT_EQ(g.kind == LOC_REG ? l.pieces[0].reg : l.pieces[0].offset, g.value)
            << fx.first << " " << fn << " " << g.symbol << " at 0x" << std::hex << g.pc;
        compared++;
      }
    }
  }
  // The loops above also pass when ParseScope recognises nothing, for example if gdb words its
  // output differently. This minimum makes such a run fail.
  EXPECT_GT(compared, 25);
}

TEST(QueryHandle, StaticAddressesAndSizesAgreeWithGdb) {
  const char* globals[] = {"g_initialised", "g_big",    "g_message", "g_origin", "g_matrix", "g_shapes",
                           "g_nodes",       "g_names",  "g_word",    "g_control", "g_sample", "g_results",
                           "g_callback",    "g_table",  "g_constants", "g_zeroed", "g_color", "g_status"};
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "demo_rv64_O0_dw5", "demo_cm3be_O0_dw5",
                         "demo_cm3_clang_O0_dw5"}) {
    std::vector<std::string> cmds;
    // Two commands go in per global, address first and size second, and the replies are read back
    // in the same pairs. This relies on gdb answering each command with exactly one line; an extra
    // line would shift all later pairs.
    for (const char* g : globals) {
      cmds.push_back(std::string("info address ") + g);
      cmds.push_back(std::string("print sizeof(") + g + ")");
    }
    std::vector<std::string> out = elftest::Lines(Gdb(fx, cmds));
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    size_t k = 0;
    for (const char* g : globals) {
      ASSERT_LT(k + 1, out.size() + 1) << fx;
      std::string addrLine = out[k++];
      std::string sizeLine = out[k++];
      ELF_SYM_HANDLE h = p.Global(g);
      ASSERT_NE(h, 0u) << fx << " " << g;
      size_t at = addrLine.find("at address 0x");
      ASSERT_NE(at, std::string::npos) << fx << " " << addrLine;
      // Adding 11 passes over "at address " and leaves the "0x" prefix for strtoull.
      U64 addr = strtoull(addrLine.c_str() + at + 11, nullptr, 16);
      ELF_SYM_LOC l = ELFAPI_GetSymLocation(h, 0);
      ASSERT_EQ(l.count, 1) << fx << " " << g;
      EXPECT_EQ(l.pieces[0].kind, LOC_ADDR) << fx << " " << g;
      EXPECT_EQ(l.pieces[0].address, addr) << fx << " " << g;
      // These two predicates together define a static place: it lies in memory, and finding it
      // needs no frame.
      EXPECT_TRUE(ELFAPI_IsMemoryLocation(l));
      EXPECT_TRUE(ELFAPI_IsFrameIndependentLocation(l));
      size_t eq = sizeLine.find("= ");
      ASSERT_NE(eq, std::string::npos) << fx << " " << sizeLine;
      // gdb prints a line such as "$5 = 24" for g_matrix. The number begins two characters after
      // the '=' and is decimal.
      EXPECT_EQ(ELFAPI_GetSymSize(h), strtoull(sizeLine.c_str() + eq + 2, nullptr, 10)) << fx << " " << g;
    }
  }
}

// Member offsets and bit offsets as "ptype/o" prints them:
// "/*      0: 1   |       4 */    unsigned int mode : 3;".
TEST(QueryHandle, MemberAndBitOffsetsAgreeWithGdb) {
  struct Case {
    const char* type;
    const char* global;
  } types[] = {{"struct ControlReg", "g_control"}, {"struct Shape", "g_origin"}, {"struct Sample", "g_sample"},
               {"union Word", "g_word"}};
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "demo_cm3_O0_dw2", "demo_cm3be_O0_dw5",
                         "demo_rv32_O0_dw5", "demo_cm3_clang_O0_dw5"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    for (const Case& c : types) {
      std::string text = Gdb(fx, {std::string("ptype/o ") + c.type});
      // DIE names carry no keyword, so "struct Shape" is looked up as "Shape".
      std::string tag = std::string(c.type).substr(std::string(c.type).find(' ') + 1);
      ELF_SYM_HANDLE t = 0;
      for (U32 i = 0; i < ELFAPI_GetTypeCount(p.file) && !t; i++) {
        ELF_SYM_HANDLE h = ELFAPI_GetTypeHandle(p.file, i);
        const char* n = ELFAPI_GetSymName(h);
        U32 tg = ELFAPI_GetSymTag(h);
        // The tag is checked along with the name, since another kind of type, such as a typedef,
        // may have the same name. The loop ends at the first match.
        if (n && tag == n && (tg == 0x13 || tg == 0x17)) t = h;
      }
      ASSERT_NE(t, 0u) << fx << " " << c.type;
      int compared = 0;
      for (const std::string& line : elftest::Lines(text)) {
        // Rows that describe members begin with a comment; rows with XXX are gdb's notes on holes
        // and padding, which have no member to look up.
        if (line.compare(0, 2, "/*") != 0 || line.find("XXX") != std::string::npos) continue;
        size_t close = line.find("*/");
        if (close == std::string::npos) continue;
        bool inUnion = line.find('|') == std::string::npos;  // union rows give no offset
        std::string decl = line.substr(close + 2);
        size_t semi = decl.find(';');
        // The heading row also begins with a comment but opens the type with a brace and has no
        // semicolon, so it drops out here.
        if (semi == std::string::npos) continue;
        decl = decl.substr(0, semi);
        // Spaces around the colon mark a bit-field's width: "unsigned int mode : 3" leaves
        // "unsigned int mode", whose last word is the name.
        size_t colon = decl.find(" : ");
        std::string lhs = colon == std::string::npos ? decl : decl.substr(0, colon);
        while (!lhs.empty() && lhs.back() == ']') lhs = lhs.substr(0, lhs.rfind('['));
        // Array bounds are gone by now: "short m[3][4]" has lost "[4]" and then "[3]", so the last
        // word is the bare name. A pointer's stars may still be attached to it and are removed
        // below.
        std::vector<std::string> words = elftest::Tokens(lhs);
        if (words.empty()) continue;
        std::string name = words.back();
        while (!name.empty() && name[0] == '*') name = name.substr(1);
        U64 byte = inUnion ? 0 : strtoull(line.c_str() + 2, nullptr, 10);
        size_t bitColon = line.find(':');
        // The colon counts as a bit position only inside the leading comment. Without the check
        // against close, the width in "mode : 3" of a row without a bit position would be taken
        // for one.
        U64 bit = bitColon != std::string::npos && bitColon < close ? strtoull(line.c_str() + bitColon + 1, nullptr, 10) : 0;
        ELF_SYM_HANDLE m = p.Member(t, name.c_str());
        ASSERT_NE(m, 0u) << fx << " " << c.type << "." << name;
        ELF_SYM_LOC l = ELFAPI_GetSymLocation(m, 0);
        ASSERT_EQ(l.count, 1) << fx << " " << name;
        EXPECT_EQ(l.pieces[0].kind, LOC_MEMBER_OFFSET) << fx << " " << name;
        // Byte and bit offsets are added up before comparing, because the same bit can be split in
        // different ways: byte 1 with bit 1 and byte 0 with bit 9 are both bit 9.
        I64 bits = 8 * l.pieces[0].offset + ELFAPI_GetSymBitOffset(m);
        if (colon != std::string::npos) {
          // A bit-field: gdb numbers bits from the storage's least
          // significant end in little-endian files, from its most
          // significant end in big-endian ones.
          if (ELFAPI_GetByteOrder(p.file) == 0) {
            EXPECT_EQ(bits, (I64)(8 * byte + bit)) << fx << " " << c.type << "." << name;
          }
        } else {
          EXPECT_EQ(l.pieces[0].offset, (I64)byte) << fx << " " << c.type << "." << name;
        }
        compared++;
      }
      // Fails when the row parsing above no longer fits gdb's output and passes over the members.
      EXPECT_GE(compared, 2) << fx << " " << c.type << ":\n" << text;
    }
  }
}

TEST(QueryHandle, GuardsRejectForeignAndStaleHandles) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELF_SYM_HANDLE f = p.Func("shape_translate");
  ASSERT_NE(f, 0u);
  // Most cases start from the valid handle f and disturb one part of it, keeping the rest, so that
  // a single check has to reject it. The low 48 bits hold the DIE offset; the bits above them tell
  // the slot and the kind of handle.
  struct Case {
    const char* what;
    ELF_SYM_HANDLE h;
  } bad[] = {{"zero", 0},
             {"wrong tag", f ^ (1ULL << 60)},
             {"bit 50", f | (1ULL << 50)},
             {"other slot", f ^ (1ULL << 49)},
             {"no DIE at offset", (f & ~0xFFFFFFFFFFFFULL) | 1},
             {"ELF index out of range", ELFAPI_GetElfSymHandle(p.file, 0) | 0xFFFFFF}};
  // Each query has its own failure value, and callers tell a bad handle by it: 0xFFFF for a tag,
  // null for a pointer, 0 for a count or size, -1 for a section index, ~0 for an address.
  for (const Case& c : bad) {
    EXPECT_EQ(ELFAPI_GetSymTag(c.h), 0xFFFFu) << c.what;
    EXPECT_EQ(ELFAPI_GetSymName(c.h), nullptr) << c.what;
    EXPECT_EQ(ELFAPI_GetLocalSymCount(c.h), 0u) << c.what;
    EXPECT_EQ(ELFAPI_GetSymSize(c.h), 0u) << c.what;
    EXPECT_EQ(ELFAPI_GetSymSectionIndex(c.h), -1) << c.what;
    EXPECT_EQ(ELFAPI_GetElfSymAddr(c.h), ~0ULL) << c.what;
    EXPECT_EQ(ELFAPI_GetSymLocation(c.h, 0).count, 0) << c.what;
    EXPECT_EQ(ELFAPI_GetSymArrayInfo(c.h).dimCount, 0u) << c.what;
    // Starts at a value other than 0 to show that a failed query also resets the size.
    U64 size = 7;
    EXPECT_EQ(ELFAPI_GetSymConstValue(c.h, &size), nullptr) << c.what;
    EXPECT_EQ(size, 0u) << c.what;
  }
  // The handle the bad ones were made from still answers, so the refusals above left the open file
  // usable.
  EXPECT_EQ(ELFAPI_GetSymTag(f), 0x2Eu);
  // A handle is a plain number that outlives its file. After closing, the same number must be
  // refused like the malformed ones.
  p.Close();
  EXPECT_EQ(ELFAPI_GetSymTag(f), 0xFFFFu);
  EXPECT_EQ(ELFAPI_GetSymName(f), nullptr);
}

TEST(QueryHandle, ArraysScopesDeclarationsAndCompUnits) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELF_SYM_HANDLE m = p.Global("g_matrix");
  ASSERT_NE(m, 0u);
  // Three rows of four elements make 12, and 12 elements of 2 bytes make 24. The dimensions are
  // listed outermost first, as in the declaration.
  ELF_ARRAY_INFO a = ELFAPI_GetSymArrayInfo(ELFAPI_GetSymResolvedType(m, true));
  EXPECT_EQ(a.totalSize, 24u);
  EXPECT_EQ(a.elementSize, 2u);
  EXPECT_EQ(a.elementCount, 12u);
  EXPECT_EQ(a.dimCount, 2u);
  EXPECT_EQ(a.dims[0], 3u);
  EXPECT_EQ(a.dims[1], 4u);
  EXPECT_STREQ(ELFAPI_GetSymTypeName(m), "short int[3][4]");
  EXPECT_EQ(ELFAPI_GetSymDeclLine(m), 15u);
  // The unit is DWARF 5, its line table version 3: numbers count from 1.
  std::string file = ELFAPI_GetSymDeclFile(m);
  // Just the last seven characters are compared, since the directory before them depends on where
  // the fixture was built.
  EXPECT_EQ(file.substr(file.size() - 7), "/main.c") << file;
  // Scopes of a local: its function, then the unit.
  ELF_SYM_HANDLE fn = p.Func("shape_translate");
  ELF_SYM_HANDLE shape = p.Local(fn, "shape");
  ASSERT_NE(shape, 0u);
  EXPECT_EQ(ELFAPI_GetSymTag(shape), 5u);
  // The call is not told how long the array is; the calls in these tests give it 64 entries.
  // Scopes are written from the innermost outwards.
  ELF_SYM_HANDLE scopes[64];
  U32 n = ELFAPI_GetSymScopes(shape, nullptr, scopes);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(scopes[0], fn);
  EXPECT_EQ(ELFAPI_GetSymTag(scopes[1]), 0x11u);
  // Without an array the call just counts, with the same result.
  EXPECT_EQ(ELFAPI_GetSymScopes(shape, nullptr, nullptr), 2u);
  EXPECT_EQ(ELFAPI_GetSymCompUnit(shape), scopes[1]);
  EXPECT_EQ(ELFAPI_GetSymParent(shape), fn);
  // The pointee of a pointer parameter, and its members.
  ELF_SYM_HANDLE pointee = ELFAPI_GetSymResolvedType(ELFAPI_GetSymResolvedType(shape, true), false);
  EXPECT_STREQ(ELFAPI_GetSymName(pointee), "Shape");
  EXPECT_EQ(ELFAPI_GetSymMemberCount(pointee), 6u);
  // The static local in the function's list, and in the globals.
  ELF_SYM_HANDLE step = p.Func("demo_loop_step");
  EXPECT_NE(p.Local(step, "s_steps"), 0u);
  EXPECT_NE(p.Local(step, "tick"), 0u);
  EXPECT_NE(p.Global("s_steps"), 0u);
  EXPECT_EQ(p.Global("tick"), 0u);
  // ELF symbols: the governing file symbol.
  U32 mainIdx = ELFAPI_FindFuncSymAtAddr(p.file, ELFAPI_GetElfSymAddr(ELFAPI_GetElfSymHandle(p.file,
                                                        ELFAPI_FindFuncSymAtAddr(p.file, 0x320, true))), true);
  // mainIdx comes from two lookups: the first finds the function symbol that covers 0x320, the
  // second starts from that symbol's own address.
  ELF_SYM_HANDLE cu = ELFAPI_GetSymCompUnit(ELFAPI_GetElfSymHandle(p.file, mainIdx));
  // For a handle to an ELF symbol the tag is the symbol's type, so 4 means a file symbol here and
  // not a DWARF tag.
  EXPECT_EQ(ELFAPI_GetSymTag(cu), 4u);
}

// Names and scope chains are read from the image and the DIE records, not
// from DIEs read and kept for the question: every function's, expansion's,
// global's and type's answer is the one its DIE read in full gives, in C,
// C++ (classes, definitions out of line) and inlined code, with GCC's and
// clang's string forms.
TEST(QueryHandle, NamesAndScopesWithoutReadingTheDies) {
  for (const char* fixture : {"demo_cm3_O0_dw5", "cxx_cm3_O0_dw5", "cxx_cm3_clang_O2_gc", "inline_cm3_O2_dw5",
                              "demo_cm3_clang_O0_dw5", "cxx_cm3_O0_dw4_types"}) {
    SCOPED_TRACE(fixture);
    Program p(fixture);
    ASSERT_NE(p.file, nullptr);
    std::vector<ELF_SYM_HANDLE> handles;
    for (U32 i = 0; i < ELFAPI_GetFuncCount(p.file); i++) handles.push_back(ELFAPI_GetFuncHandle(p.file, i));
    for (U32 i = 0; i < ELFAPI_GetInlinedFuncCount(p.file); i++) handles.push_back(ELFAPI_GetInlinedFuncHandle(p.file, i));
    for (U32 i = 0; i < ELFAPI_GetGlobalVarCount(p.file); i++) handles.push_back(ELFAPI_GetGlobalVarHandle(p.file, i));
    for (U32 i = 0; i < ELFAPI_GetTypeCount(p.file); i++) handles.push_back(ELFAPI_GetTypeHandle(p.file, i));
    ASSERT_GT(handles.size(), 10u);
    std::vector<std::string> names;
    std::vector<std::vector<U64>> scopes;
    // This pass must finish for all handles before the loop below reads their DIEs. If the two
    // were merged, an answer could come from a DIE already read for an earlier handle.
    for (ELF_SYM_HANDLE h : handles) {
      const char* n = ELFAPI_GetSymName(h);
      // Names are copied and a missing one is recorded as text, so that names and scopes stay in
      // step with handles by index.
      names.push_back(n ? n : "<none>");
      ELF_SYM_HANDLE out[64];
      const U32 k = ELFAPI_GetSymScopes(h, nullptr, out);
      EXPECT_EQ(k, ELFAPI_GetSymScopes(h, nullptr, nullptr));
      std::vector<U64> offsets;
      // The low 48 bits of a scope's handle are its DIE offset, the form in which
      // ELFAPI_ScopeDepth gives the same chain below. The count is not trusted to fit the array.
      for (U32 j = 0; j < k && j < 64; j++) offsets.push_back(out[j] & 0xFFFFFFFFFFFFULL);
      scopes.push_back(offsets);
    }
    size_t inPlace = 0;
    for (size_t i = 0; i < handles.size(); i++) {
      DwarfDie* d = ELFAPI_HandleDie(handles[i], nullptr);
      ASSERT_NE(d, nullptr) << names[i];
      const char* n = ELFAPI_GetDieName(d, 0);
      EXPECT_EQ(n ? std::string(n) : std::string("<none>"), names[i]);
      // The name read in place, without the DIE, is the DIE's own.
      const char* own = nullptr;
      const int rc = _dwarf_die_own_name(d->cu, d->offset, &own);
      const char* parsed = ELFAPI_GetOwnName(d);
      // Result 0 means the name was read in place, 1 that the DIE has no name of its own. Other
      // results make no statement about the name, so nothing is compared for them.
      if (rc == 0) {
        inPlace++;
        EXPECT_STREQ(own, parsed);
      } else if (rc == 1) {
        EXPECT_EQ(parsed, nullptr) << names[i];
      }
      U64 path[64];
      const U32 k = ELFAPI_ScopeDepth(p.file, d->offset, ELFAPI_DieIsInfo(d), path, 64);
      // The depth may exceed the room in path, so at most 64 entries are compared, the same limit
      // as in the first pass.
      EXPECT_EQ(std::vector<U64>(path, path + std::min<U32>(k, 64)), scopes[i]) << names[i];
    }
    // Shows that the comparison of names read in place took place for this fixture.
    EXPECT_GT(inPlace, 0u);
  }
}

TEST(QueryHandle, PathRules) {
  struct Case {
    const char* text;
    U8 relative;
  } cases[] = {{"src/main.c", 1}, {"./a.c", 1},     {"/home/b", 0}, {"C:/x.c", 0}, {"  d:\\x", 0},
               {"\\\\srv\\x", 0}, {"a:b/c", 0},     {"1:x", 1},     {"", 1},       {"_:x", 0}};
  // Leading blanks are skipped, so "  d:\\x" is absolute. A letter or underscore before a colon
  // counts as a drive even without a slash after it, as in "a:b/c", while the digit in "1:x" does
  // not.
  for (const Case& c : cases) EXPECT_EQ(ELFAPI_IsRelativePath(c.text), c.relative) << c.text;
  // Null is not relative, unlike the empty string, which is.
  EXPECT_EQ(ELFAPI_IsRelativePath(nullptr), 0);
  EXPECT_EQ(ELFAPI_IsBuiltinFileName("<built-in>"), 1);
  EXPECT_EQ(ELFAPI_IsBuiltinFileName("x/<stdin>"), 1);
  // A closing bracket alone is not enough; the last part of the path must open with one too, as
  // "x/<stdin>" does.
  EXPECT_EQ(ELFAPI_IsBuiltinFileName("in>"), 0);
  EXPECT_EQ(ELFAPI_IsLocalLabelName("$t"), 1);
  EXPECT_EQ(ELFAPI_IsLocalLabelName("main"), 0);
  EXPECT_EQ(ELFAPI_IsLocalLabelName(nullptr), 0);
}

}  // namespace
