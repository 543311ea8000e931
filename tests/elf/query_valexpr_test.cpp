// query_valexpr_test.cpp: variable places that take several operations,
// kept whole as expressions and computed by the stack machine against
// known registers and memory: values, places in memory and registers,
// pieces, and malformed expressions that give no value.

#include "query_util.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A frame: registers 0..15 (13 the stack pointer), register 40, a few words
// of memory, a frame base, a canonical frame address and register 2's value
// on entry.
struct Frame {
  std::map<U64, U8> memory;
  Frame() {
    const U8 words[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    for (U32 i = 0; i < sizeof words; i++) memory[0x20000000 + i] = words[i];
    const U32 pointer = 0x20000000;  // at sp + 8
    for (U32 i = 0; i < 4; i++) memory[0x20000108 + i] = (U8)(pointer >> (8 * i));
  }
  static bool Reg(void*, I32 reg, U64* v) {
    if (reg == 13) *v = 0x20000100;
    else if (reg == 14) *v = 0x2001;
    else if (reg == 40) *v = 0x77;
    else if (reg >= 0 && reg < 16) *v = 0x1000 + reg * 0x10;
    else return false;
    return true;
  }
  static bool Mem(void* u, U64 address, U32 size, U64* v) {
    const Frame* f = static_cast<Frame*>(u);
    *v = 0;
    for (U32 i = 0; i < size; i++) {
      auto it = f->memory.find(address + i);
      if (it == f->memory.end()) return false;
      *v |= (U64)it->second << (8 * i);
    }
    return true;
  }
  static bool FrameBase(void*, U64* v) { return *v = 0x20000100, true; }
  static bool Cfa(void*, U64* v) { return *v = 0x20000120, true; }
  static bool Entry(void*, I32 reg, U64* v) { return reg == 2 ? (*v = 0x500, true) : false; }
  ELF_EXPR_ENV Env() {
    ELF_EXPR_ENV e;
    e.user = this;
    e.addrSize = 4;
    e.reg = Reg;
    e.readMem = Mem;
    e.frameBase = FrameBase;
    e.cfa = Cfa;
    e.entryValue = Entry;
    return e;
  }
};

struct Op {
  U8 atom;
  U64 op1, op2;
};

const U8 kEntryReg2[] = {0x52};
const U8 kImplicit[] = {0x34, 0x12};
U64 Block(const U8* b) { return (U64)(uintptr_t)b; }

// The location a variable's expression decodes to, and what it computes in
// the frame; rc -1 where it computes nothing.
struct Computed {
  ELF_SYM_LOC loc;
  I32 rc = -1;
  ELF_EXPR_RESULT result;
};
Computed Compute(const std::vector<Op>& ops, Frame& frame) {
  std::vector<DwarfLoc> v;
  for (const Op& o : ops) v.push_back({o.atom, o.op1, o.op2, 0});
  DwarfLocdesc d{0, 0, (U16)v.size(), v.data()};
  Computed c;
  memset(&c.loc, 0, sizeof c.loc);
  EXPECT_EQ(ELFAPI_EvalLocDesc(nullptr, nullptr, 0x100, 0x02, &d, &c.loc), 0);
  ELF_VALUE_EXPR expr;
  if (c.loc.count == 1 && c.loc.pieces[0].kind == LOC_EXPR && ELFAPI_GetInternedValueExpr((U32)c.loc.pieces[0].value, &expr))
    c.rc = ELFAPI_EvalValueExpr(expr, frame.Env(), &c.result);
  return c;
}

TEST(QueryValueExpr, ComputedPlacesAgainstAFrame) {
  struct Case {
    const char* what;
    std::vector<Op> ops;
    I32 kind;
    U64 want;   // the value, the address or the register
    U32 size;   // bytes of a value
  } cases[] = {
      {"lit24 lit25 shl stack_value", {{0x48, 0, 0}, {0x49, 0, 0}, {0x24, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE,
       (24ull << 25) & 0xffffffff, 4},
      {"breg14 -1 stack_value", {{0x7e, (U64)-1, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 0x2000, 4},
      {"breg0 0 breg1 0 xor stack_value", {{0x70, 0, 0}, {0x71, 0, 0}, {0x27, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE,
       0x1000 ^ 0x1010, 4},
      {"(breg3 - breg2) / 8, signed", {{0x72, 0, 0}, {0x73, 0, 0}, {0x1c, 0, 0}, {0x38, 0, 0}, {0x1b, 0, 0}, {0x9f, 0, 0}},
       ELF_EXPR_VALUE, (U64)(-2) & 0xffffffff, 4},
      {"entry_value(reg2) lit1 minus stack_value", {{0xa3, 1, Block(kEntryReg2)}, {0x31, 0, 0}, {0x1c, 0, 0}, {0x9f, 0, 0}},
       ELF_EXPR_VALUE, 0x4ff, 4},
      {"const1s -7 lit2 div stack_value", {{0x09, 0xf9, 0}, {0x32, 0, 0}, {0x1b, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE,
       0xfffffffd, 4},
      {"const1s -2 abs stack_value", {{0x09, 0xfe, 0}, {0x19, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 2, 4},
      {"regx 40 in a sum", {{0x90, 40, 0}, {0x31, 0, 0}, {0x22, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 0x78, 4},
      {"lit3 lit5 lt stack_value", {{0x33, 0, 0}, {0x35, 0, 0}, {0x2d, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 1, 4},
      {"lit5 stack_value", {{0x35, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 5, 4},
      {"breg13 8 deref: the place a pointer on the stack holds", {{0x7d, 8, 0}, {0x06, 0, 0}}, ELF_EXPR_MEMORY,
       0x20000000, 0},
      {"fbreg 8 deref", {{0x91, 8, 0}, {0x06, 0, 0}}, ELF_EXPR_MEMORY, 0x20000000, 0},
      {"call_frame_cfa lit8 minus", {{0x9c, 0, 0}, {0x38, 0, 0}, {0x1c, 0, 0}}, ELF_EXPR_MEMORY, 0x20000118, 0},
      {"addr deref_size 2 stack_value", {{0x03, 0x20000000, 0}, {0x94, 2, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 0x2211, 4},
      {"lit1 dup plus lit4 over swap drop plus",
       {{0x31, 0, 0}, {0x12, 0, 0}, {0x22, 0, 0}, {0x34, 0, 0}, {0x14, 0, 0}, {0x16, 0, 0}, {0x13, 0, 0}, {0x22, 0, 0},
        {0x9f, 0, 0}},
       ELF_EXPR_VALUE, 4, 4},
      {"reg0 piece 2, lit5 stack_value piece 2", {{0x50, 0, 0}, {0x93, 2, 0}, {0x35, 0, 0}, {0x9f, 0, 0}, {0x93, 2, 0}},
       ELF_EXPR_VALUE, 0x00051000, 4},
      {"implicit_value piece 2, breg13 8 deref piece 2",
       {{0x9e, 2, Block(kImplicit)}, {0x93, 2, 0}, {0x7d, 8, 0}, {0x06, 0, 0}, {0x93, 2, 0}}, ELF_EXPR_VALUE, 0x22111234,
       4},
      {"reg1 bit_piece 4 4, lit3 stack_value bit_piece 4 0",
       {{0x51, 0, 0}, {0x9d, 4, 4}, {0x33, 0, 0}, {0x9f, 0, 0}, {0x9d, 4, 0}}, ELF_EXPR_VALUE, 0x31, 1},
      {"breg13 0 drop reg5: a register named last", {{0x7d, 0, 0}, {0x13, 0, 0}, {0x55, 0, 0}},
       ELF_EXPR_REGISTER, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frame frame;
    const Computed r = Compute(c.ops, frame);
    ASSERT_EQ(r.loc.count, 1);
    ASSERT_EQ(r.loc.pieces[0].kind, LOC_EXPR) << "kept whole";
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.result.kind, c.kind);
    if (c.kind == ELF_EXPR_VALUE) {
      EXPECT_EQ(r.result.value, c.want);
      EXPECT_EQ(r.result.size, c.size);
    } else if (c.kind == ELF_EXPR_MEMORY) {
      EXPECT_EQ(r.result.address, c.want);
    } else {
      EXPECT_EQ((U64)r.result.reg, c.want);
    }
  }
}

// The same expression decodes to the same number: what a variable's place
// holds stays small however often it is asked for.
TEST(QueryValueExpr, EqualExpressionsShareANumber) {
  Frame frame;
  const Computed a = Compute({{0x7e, (U64)-1, 0}, {0x9f, 0, 0}}, frame);
  const Computed b = Compute({{0x7e, (U64)-1, 0}, {0x9f, 0, 0}}, frame);
  const Computed c = Compute({{0x7e, (U64)-2, 0}, {0x9f, 0, 0}}, frame);
  EXPECT_EQ(a.loc.pieces[0].value, b.loc.pieces[0].value);
  EXPECT_NE(a.loc.pieces[0].value, c.loc.pieces[0].value);
  ELF_VALUE_EXPR none;
  EXPECT_FALSE(ELFAPI_GetInternedValueExpr(0, &none));
  EXPECT_FALSE(ELFAPI_GetInternedValueExpr(0xffffffffu, &none));
}

// Places of one operation, a place plus an offset, pieces of such places and
// a register's value on entry keep their pieces: they stay writable.
TEST(QueryValueExpr, SimplePlacesKeepTheirPieces) {
  const std::vector<std::vector<Op>> simple = {
      {{0x55, 0, 0}},
      {{0x7d, 8, 0}},
      {{0x91, (U64)-4, 0}},
      {{0x03, 0x20000000, 0}, {0x23, 4, 0}},
      {{0x50, 0, 0}, {0x93, 4, 0}, {0x51, 0, 0}, {0x93, 4, 0}},
      {{0xa3, 1, Block(kEntryReg2)}, {0x9f, 0, 0}},
  };
  for (const std::vector<Op>& ops : simple) {
    std::vector<DwarfLoc> v;
    for (const Op& o : ops) v.push_back({o.atom, o.op1, o.op2, 0});
    DwarfLocdesc d{0, 0, (U16)v.size(), v.data()};
    ELF_SYM_LOC loc;
    ASSERT_EQ(ELFAPI_EvalLocDesc(nullptr, nullptr, 0x100, 0x02, &d, &loc), 0);
    EXPECT_NE(loc.pieces[0].kind, LOC_EXPR) << "first op 0x" << std::hex << (int)ops[0].atom;
  }
}

// Malformed expressions compute nothing: no crash, no endless loop.
TEST(QueryValueExpr, MalformedExpressionsGiveNoValue) {
  struct Case {
    const char* what;
    ELF_VALUE_EXPR ops;
  };
  auto op = [](U8 atom, U64 a = 0, U64 b = 0) {
    ELF_VALUE_OP o;
    o.atom = atom;
    o.operand1 = a;
    o.operand2 = b;
    return o;
  };
  ELF_VALUE_OP entryOfNoRegister = op(0xa3, 2);
  entryOfNoRegister.entryReg = -1;
  ELF_VALUE_OP entryOfReg7 = op(0xa3, 1);
  entryOfReg7.entryReg = 7;  // the frame knows no value on entry of register 7
  ELF_VALUE_EXPR deep;
  for (int i = 0; i < 5000; i++) deep.append(op(0x31));
  const Case cases[] = {
      {"empty", {}},
      {"plus on an empty stack", {op(0x22), op(0x9f)}},
      {"swap of one", {op(0x31), op(0x16)}},
      {"pick past the stack", {op(0x31), op(0x15, 3)}},
      {"stack_value of nothing", {op(0x9f)}},
      {"an operation the machine does not compute (skip)", {op(0x31), op(0x2f, 0)}},
      {"an unknown operation", {op(0x31), op(0xe5)}},
      {"deref_size 200", {op(0x03, 0x20000000), op(0x94, 200)}},
      {"deref_size 0", {op(0x03, 0x20000000), op(0x94, 0)}},
      {"deref of unreadable memory", {op(0x31), op(0x06)}},
      {"division by zero", {op(0x31), op(0x30), op(0x1b), op(0x9f)}},
      {"modulo by zero", {op(0x31), op(0x30), op(0x1d), op(0x9f)}},
      {"a register the frame does not have", {op(0x90, 99), op(0x31), op(0x22), op(0x9f)}},
      {"entry value of a block that is no register", {entryOfNoRegister, op(0x9f)}},
      {"entry value the caller does not record", {entryOfReg7, op(0x9f)}},
      {"a piece of no place", {op(0x93, 4)}},
      {"operations after the last piece", {op(0x50), op(0x93, 4), op(0x31)}},
      {"pieces over 8 bytes", {op(0x50), op(0x93, 4), op(0x51), op(0x93, 4), op(0x52), op(0x93, 4)}},
      {"bit_piece of 100 bits", {op(0x50), op(0x9d, 100, 0)}},
      {"implicit_value over 8 bytes", {op(0x9e, 12, 0)}},
      {"a stack 5000 deep", deep},
  };
  for (const Case& c : cases) {
    Frame frame;
    ELF_EXPR_RESULT r;
    EXPECT_EQ(ELFAPI_EvalValueExpr(c.ops, frame.Env(), &r), -1) << c.what;
    EXPECT_EQ(r.kind, ELF_EXPR_NONE) << c.what;
  }
  // A frame that cannot be read computes nothing either.
  ELF_EXPR_ENV empty;
  ELF_EXPR_RESULT r;
  EXPECT_EQ(ELFAPI_EvalValueExpr({op(0x7d, 8), op(0x06)}, empty, &r), -1);
  EXPECT_EQ(ELFAPI_EvalValueExpr({op(0x91, 8), op(0x9f)}, empty, &r), -1);
  EXPECT_EQ(ELFAPI_EvalValueExpr({op(0x9c), op(0x9f)}, empty, &r), -1);
}

}  // namespace
