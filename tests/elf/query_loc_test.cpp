// query_loc_test.cpp: location descriptions turned into pieces, operation
// by operation, the folding rules, list entries chosen by pc, and the
// predicates over locations.

#include "query_util.h"

#include <gtest/gtest.h>

namespace {

// One operation of a hand-written location description: its DWARF opcode and up to two operands,
// unused ones being 0.
struct Op {
  U8 atom;
  U64 op1, op2;
};

struct Result {
  I32 rc;
  ELF_SYM_LOC loc;
  // How often the evaluation logged the messages with codes 50, 48 and 46.
  int warnings50, warnings48, warnings46;
};

// Evaluates a hand-built description as if it were read from a file. The attribute matters to the
// result: 0x02 is a variable's place, 0x40 a frame base, and the same operations can give
// different kinds for the two.
Result Eval(std::initializer_list<Op> ops, U16 attribute = 0x02, DwarfCu* unit = nullptr) {
  std::vector<DwarfLoc> v;
  for (const Op& o : ops) v.push_back({o.atom, o.op1, o.op2, 0, 0});
  // The description points into v, so v must stay alive and unchanged until the evaluation
  // returns.
  DwarfLocdesc d{0, 0, (U16)v.size(), v.data()};
  // The log is shared by all tests, so it is emptied first; the counts below then belong to this
  // evaluation alone.
  elftest::Log().clear();
  ELFAPI_SetLogCallback(elftest::Record);
  Result r;
  r.rc = ELFAPI_EvalLocDesc(unit, nullptr, 0x100, attribute, &d, &r.loc);
  r.warnings50 = r.warnings48 = r.warnings46 = 0;
  for (const elftest::LogRecord& l : elftest::Log()) {
    r.warnings50 += l.code == 50;
    r.warnings48 += l.code == 48;
    r.warnings46 += l.code == 46;
  }
  return r;
}

TEST(QueryLoc, OperationsAndFolding) {
  // Operands are stored unsigned, so -20 goes in as its two's complement and must come out as a
  // signed offset.
  Result r = Eval({{0x91, (U64)-20, 0}});
  ASSERT_EQ(r.loc.count, 1);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_FRAME_BASE);
  EXPECT_EQ(r.loc.pieces[0].offset, -20);

  r = Eval({{0x09, 0xFF, 0}});
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_CONST);
  EXPECT_EQ((I64)r.loc.pieces[0].value, -1) << "const1s sign-extends";
  // The same byte as above, but the unsigned form of the operation leaves it at 255.
  r = Eval({{0x08, 0xFF, 0}});
  EXPECT_EQ(r.loc.pieces[0].value, 255u);
  // Two bytes, signed: 0xFFFE is 65534, and 65534 - 65536 is -2.
  r = Eval({{0x0b, 0xFFFE, 0}});
  EXPECT_EQ((I64)r.loc.pieces[0].value, -2);

  // The register number is part of the opcode: 0x7d - 0x70 is 13. For a frame base, register plus
  // 8 is the result itself.
  r = Eval({{0x7d, 8, 0}}, 0x40);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_REG_OFFSET);
  EXPECT_EQ(r.loc.pieces[0].reg, 13);
  EXPECT_EQ(r.loc.pieces[0].offset, 8);
  // For a variable the same sum is the address where it lies, so the piece is memory and the
  // register and offset move to the inner fields.
  r = Eval({{0x7d, 8, 0}}, 0x02);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_MEM_INNER);
  EXPECT_EQ(r.loc.pieces[0].innerKind, LOC_REG_OFFSET);
  EXPECT_EQ(r.loc.pieces[0].innerReg, 13u);
  EXPECT_EQ(r.loc.pieces[0].innerOffset, 8);

  // Adding a constant to an address folds into one piece: 0x20000000 + 4.
  r = Eval({{0x03, 0x20000000, 0}, {0x23, 4, 0}});
  ASSERT_EQ(r.loc.count, 1);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_ADDR);
  EXPECT_EQ(r.loc.pieces[0].address, 0x20000004u);
  // A register followed by an added constant folds as well: 0x54 - 0x50 is register 4, and the 8
  // becomes its offset.
  r = Eval({{0x54, 0, 0}, {0x23, 8, 0}});
  ASSERT_EQ(r.loc.count, 1);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_REG_OFFSET);
  EXPECT_EQ(r.loc.pieces[0].reg, 4);
  EXPECT_EQ(r.loc.pieces[0].offset, 8);

  // A piece operation closes what precedes it and gives it a size, so four operations make two
  // pieces of 4 bytes.
  r = Eval({{0x50, 0, 0}, {0x93, 4, 0}, {0x51, 0, 0}, {0x93, 4, 0}});
  ASSERT_EQ(r.loc.count, 2);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_REG);
  EXPECT_EQ(r.loc.pieces[1].reg, 1);
  EXPECT_EQ(r.loc.pieces[0].size, 4u);
  EXPECT_EQ(r.loc.pieces[1].size, 4u);
  EXPECT_EQ(r.warnings48, 0);
  // Three pieces: none is cut, all are computed together in the frame.
  r = Eval({{0x50, 0, 0}, {0x93, 4, 0}, {0x51, 0, 0}, {0x93, 4, 0}, {0x52, 0, 0}, {0x93, 4, 0}});
  ASSERT_EQ(r.loc.count, 1);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_EXPR);
  EXPECT_EQ(r.warnings48, 0);

  // A variable's place that computes a value is kept whole, to be computed
  // in its frame (query_valexpr_test); a frame base's is not.
  r = Eval({{0x77, 0, 0}, {0x9f, 0, 0}});
  ASSERT_EQ(r.loc.count, 1);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_EXPR);
  EXPECT_EQ(r.warnings50, 0);
  r = Eval({{0x35, 0, 0}, {0x9f, 0, 0}});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_EXPR);
  // The same expression that was kept for a variable fails here: no pieces are left, and message
  // 50 is logged twice in the one evaluation.
  r = Eval({{0x35, 0, 0}, {0x9f, 0, 0}}, 0x40);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.loc.count, 0);
  EXPECT_EQ(r.warnings50, 2);

  U8 block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The first operand is the length of the value and the second the address of its bytes, so block
  // must outlive the call. The bytes 1, 2, 3, 4 are read with the lowest first, giving 0x04030201.
  r = Eval({{0x9e, 4, (U64)(uintptr_t)block}});
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_CONST);
  EXPECT_EQ(r.loc.pieces[0].size, 4u);
  EXPECT_EQ(r.loc.pieces[0].value, 0x04030201u);
  r = Eval({{0x9e, 12, (U64)(uintptr_t)block}});
  // A constant piece holds at most 8 bytes: of the 12 given, 8 are kept and one message says so.
  EXPECT_EQ(r.loc.pieces[0].size, 8u);
  EXPECT_EQ(r.warnings46, 1);

  // Here the register number is an operand, which allows numbers above 31, the highest that the
  // one-byte register opcodes can express.
  r = Eval({{0x90, 33, 0}});
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_REG);
  EXPECT_EQ(r.loc.pieces[0].reg, 33);
  // The first operand is an index and the second the address found for it; the result takes the
  // second.
  r = Eval({{0xa1, 7, 0x8000}});
  EXPECT_EQ(r.loc.pieces[0].kind, LOC_ADDR);
  EXPECT_EQ(r.loc.pieces[0].address, 0x8000u);
}

TEST(QueryLoc, ListEntriesByPc) {
  DwarfCu unit;
  memset(&unit, 0, sizeof unit);
  unit.version = 4;
  DwarfLoc reg0{0x50, 0, 0, 0, 0}, reg1{0x51, 0, 0, 0, 0};
  // Bounds are offsets from the base, with the end excluded: a covers 0x8100 to 0x81FF once base
  // is added.
  DwarfLocdesc a{0x100, 0x200, 1, &reg0}, b{0x200, 0x200, 1, &reg1}, empty{0x0, 0x0, 0, nullptr};
  // The empty entry stands first on purpose: pc 0 and ~0, which ask for no particular address,
  // must pass over it and settle on a.
  DwarfLocdesc* list[] = {&empty, &a, &b};
  const U64 base = 0x8000;
  struct Case {
    U64 pc;
    I32 rc;
    I32 reg;
  } cases[] = {{base + 0x100, 0, 0}, {base + 0x1FF, 0, 0},
               // b starts where it ends: it covers no address, as in gdb.
               {base + 0x200, -1, 0}, {base + 0x201, -1, 0}, {0, 0, 0}, {~0ULL, 0, 0}};
  for (const Case& c : cases) {
    ELF_SYM_LOC l;
    memset(&l, 0, sizeof l);
    EXPECT_EQ(ELFAPI_SelectLocListEntry(&unit, nullptr, 3, list, c.pc, base, 0x02, &l), c.rc) << std::hex << c.pc;
    if (c.rc == 0) {
      EXPECT_EQ(l.pieces[0].reg, c.reg) << std::hex << c.pc;
    }
  }
  // DWARF 5 lists carry absolute addresses: no base is added.
  unit.version = 5;
  ELF_SYM_LOC l;
  // 0x150 lies between 0x100 and 0x200 as it stands, while base + 0x150 is 0x8150 and lies in no
  // entry.
  EXPECT_EQ(ELFAPI_SelectLocListEntry(&unit, nullptr, 3, list, 0x150, base, 0x02, &l), 0);
  EXPECT_EQ(ELFAPI_SelectLocListEntry(&unit, nullptr, 3, list, base + 0x150, base, 0x02, &l), -1);
}

TEST(QueryLoc, Predicates) {
  // Builds a location from pairs of kind and register. Clearing it first sets the count to 0, and
  // the count then serves as the index of the next piece.
  auto make = [](std::initializer_list<std::pair<I32, I32>> pieces) {
    ELF_SYM_LOC l;
    memset(&l, 0, sizeof l);
    for (auto& p : pieces) {
      l.pieces[l.count].kind = p.first;
      l.pieces[l.count].reg = p.second;
      l.count++;
    }
    return l;
  };
  // An empty location satisfies none of the predicates. A mix of register and memory is neither a
  // memory nor a register location, in either order. An undefined register is still a register
  // location but not independent of the frame, and a stack value counts as memory.
  struct Case {
    const char* what;
    ELF_SYM_LOC loc;
    U8 independent, mixed, memory, reg;
  } cases[] = {
      {"empty", make({}), 0, 0, 0, 0},
      {"constant", make({{LOC_CONST, 0}}), 1, 0, 0, 0},
      {"memory", make({{LOC_ADDR, 0}}), 1, 0, 1, 0},
      {"register", make({{LOC_REG, 3}}), 1, 0, 0, 1},
      {"undefined register", make({{LOC_REG, ELF_REG_UNDEFINED}}), 0, 0, 0, 1},
      {"frame base", make({{LOC_FRAME_BASE, 0}}), 0, 0, 1, 0},
      {"register and memory", make({{LOC_REG, 1}, {LOC_ADDR, 0}}), 1, 1, 0, 0},
      {"memory and register", make({{LOC_ADDR, 0}, {LOC_REG, 1}}), 1, 1, 0, 0},
      {"two registers", make({{LOC_REG, 0}, {LOC_REG, 1}}), 1, 0, 0, 1},
      {"stack value", make({{LOC_STACK_VALUE, 0}}), 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ELFAPI_IsFrameIndependentLocation(c.loc), c.independent) << c.what;
    EXPECT_EQ(ELFAPI_IsMixedLocation(c.loc), c.mixed) << c.what;
    EXPECT_EQ(ELFAPI_IsMemoryLocation(c.loc), c.memory) << c.what;
    EXPECT_EQ(ELFAPI_IsRegisterLocation(c.loc), c.reg) << c.what;
  }
}

TEST(QueryLoc, ElfSymbolLocationsAndConstants) {
  querytest::Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  int objects = 0, labels = 0;
  for (U32 i = 0; i < ELFAPI_GetElfSymCount(p.file); i++) {
    ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(p.file, i);
    ELF_SYM_LOC l = ELFAPI_GetSymLocation(h, 0);
    // For ELF symbols this is the symbol type: 1 is an object, 0 untyped and 2 a function.
    U32 type = ELFAPI_GetSymTag(h);
    if (type == 1) {
      ASSERT_EQ(l.count, 1);
      EXPECT_EQ(l.pieces[0].kind, LOC_ADDR);
      EXPECT_EQ(l.pieces[0].address, ELFAPI_GetElfSymAddr(h));
      objects++;
    } else if (type == 0 && ELFAPI_GetSymName(h) && *ELFAPI_GetSymName(h)) {
      // An untyped symbol with a name is treated as a constant and not as a place. The name test
      // leaves out unnamed entries, such as the null symbol that opens an ELF symbol table.
      ASSERT_EQ(l.count, 1);
      EXPECT_EQ(l.pieces[0].kind, LOC_CONST);
      labels++;
    } else if (type == 2) {
      // A function symbol has no location; its address comes from ELFAPI_GetElfSymAddr.
      EXPECT_EQ(l.count, 0);
    }
  }
  EXPECT_GT(objects, 20);
  EXPECT_GT(labels, 3);
  // Enumerators: constants of 8 bytes; a non-constant gives null.
  ELF_SYM_HANDLE color = p.Type("COLOR_BLUE");
  ASSERT_NE(color, 0u);
  U64 size = 0;
  const U8* v = ELFAPI_GetSymConstValue(color, &size);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(size, 8u);
  I64 value;
  // Copied out because the result is a plain byte pointer, which need not be aligned for an I64.
  memcpy(&value, v, 8);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(ELFAPI_GetSymConstValue(p.Global("g_big"), &size), nullptr);
  // The failed query overwrites the 8 left by the enumerator.
  EXPECT_EQ(size, 0u);
}

}  // namespace

// Whether a variable has a static place, as the load asks it of every local
// (reading a list only to its first entry, and answering some expressions
// without decoding them), is what the place pc 0 gives says: the whole
// location read, decoded and evaluated.
TEST(QueryLoc, StaticPlaceAnswerMatchesTheWholeLocation) {
  int variables = 0, lists = 0, statics = 0;
  ForEachFixtureDwarf([&](DwarfDebug* dbg) {
    // An ASSERT in these lambdas leaves just the lambda, so the walk goes on to the next file.
    ASSERT_TRUE(ForEachInfoEntry(dbg, [&](DwarfDie* d) {
      U8 found = 0;
      DwarfAttribute* at = d->abbrev && d->abbrev->tag == DW_TAG_variable
                               ? ELFAPI_FindAttr(d, DW_AT_location, &found, 0)
                               : nullptr;
      if (!at) return;
      variables++;
      // The form tells a list from an expression, and must be read before the attribute is freed
      // on the next line.
      lists += at->form == DW_FORM_sec_offset || at->form == DW_FORM_loclistx;
      _dwarf_attr_free(at);
      ELF_SYM_LOC whole = ELFAPI_EvalDieLocation(d, 0, DW_AT_location);
      // The long way round, used as the reference: a static place is one in memory that no frame
      // is needed to find.
      U8 want = ELFAPI_IsMemoryLocation(whole) && ELFAPI_IsFrameIndependentLocation(whole) ? 1 : 0;
      EXPECT_EQ(ELFAPI_HasStaticLocation(d), want) << "entry at " << d->offset;
      statics += want;
    }));
  });
  // Static places and places by register, expressions and lists.
  EXPECT_GT(statics, 20);
  // A good number of variables must have no static place, so that an answer of 1 for everything
  // could not pass.
  EXPECT_GT(variables - statics, 100);
  EXPECT_GT(lists, 50);
}

namespace {

// The load marks each unit a variable of whose functions it met with its
// place in a location list: the mark agrees with a search of the unit,
// for optimised code of both compilers (marked) and code without lists.
TEST(QueryLoc, LoadMarksTheUnitsWithListedVariablesAsASearchFindsThem) {
  int marked = 0, units = 0;
  for (const char* fx : {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "demo_cm3_clang_O2_dw5", "calls_cm3_O2_dw5",
                         "calls_rv32_O2_dw5", "bitfields_cm3_Og_dw4"}) {
    Program p(fx);
    ASSERT_NE(p.file, nullptr) << fx;
    for (U32 i = 0; i < ELFAPI_GetListedDieCount(p.file, ELF_LIST_UNITS); i++) {
      DwarfDie* unit = ELFAPI_GetListedDie(p.file, ELF_LIST_UNITS, i);
      ASSERT_TRUE(unit && unit->cu) << fx;
      // The mark set by the load is saved and cleared, so that the next call has to search the
      // unit. It is then put back, and the call must give the same answer from the mark.
      const U8 mark = unit->cu->locationListed;
      unit->cu->locationListed = 0;
      EXPECT_EQ(ELFAPI_IsUnitLocationListed(unit), mark) << fx << " unit " << i;
      unit->cu->locationListed = mark;
      EXPECT_EQ(ELFAPI_IsUnitLocationListed(unit), mark) << fx << " unit " << i;
      marked += mark;
      units++;
    }
  }
  EXPECT_GT(marked, 3);
  // Units without a mark must occur too, or the agreement would be shown for one of the two
  // answers alone.
  EXPECT_GT(units, marked);
}

}  // namespace
