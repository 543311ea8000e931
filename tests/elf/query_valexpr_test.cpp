// query_valexpr_test.cpp: variable places that take several operations,
// kept whole as expressions and computed by the stack machine against
// known registers and memory: values, places in memory and registers,
// pieces, branches, typed values, and malformed expressions that give no
// value; a branching place of the optimised inline fixture against
// gdb-multiarch on QEMU.

#include "common/implicit_pointer.h"
#include "common/qemu_gdb.h"
#include "query_util.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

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
  bool big = false;  // memory read as numbers of a big-endian target
  static bool Mem(void* u, U64 address, U32 size, U64* v) {
    const Frame* f = static_cast<Frame*>(u);
    *v = 0;
    for (U32 i = 0; i < size; i++) {
      auto it = f->memory.find(address + i);
      if (it == f->memory.end()) return false;
      *v |= (U64)it->second << (8 * (f->big ? size - 1 - i : i));
    }
    return true;
  }
  static bool FrameBase(void*, U64* v) { return *v = 0x20000100, true; }
  static bool Cfa(void*, U64* v) { return *v = 0x20000120, true; }
  static bool Entry(void*, I32 reg, U64* v) { return reg == 2 ? (*v = 0x500, true) : false; }
  // What register 1 pointed at on entry: a word, as its caller's call site
  // records it.
  static bool EntryData(void*, I32 reg, U32 size, U64* v) { return reg == 1 && size == 4 ? (*v = 0x2a, true) : false; }
  ELF_EXPR_ENV Env() {
    ELF_EXPR_ENV e;
    e.user = this;
    e.addrSize = 4;
    e.reg = Reg;
    e.readMem = Mem;
    e.frameBase = FrameBase;
    e.cfa = Cfa;
    e.entryValue = Entry;
    e.entryDataValue = EntryData;
    e.bigEndian = big;
    return e;
  }
};

struct Op {
  U8 atom;
  U64 op1, op2;
};

const U8 kEntryReg2[] = {0x52};
const U8 kEntryTarget1[] = {0x71, 0x00, 0x06};         // breg1 0 deref
const U8 kEntryTarget1Half[] = {0x71, 0x00, 0x94, 2};  // breg1 0 deref_size 2
const U8 kEntryTarget3[] = {0x73, 0x00, 0x06};         // breg3 0 deref
const U8 kImplicit[] = {0x34, 0x12};
U64 Block(const U8* b) { return (U64)(uintptr_t)b; }

// The location a variable's expression decodes to, and what it computes in
// the frame; rc -1 where it computes nothing.
struct Computed {
  ELF_SYM_LOC loc;
  I32 rc = -1;
  ELF_EXPR_RESULT result;
};
// Bytes an operation of these cases takes (branches count them).
U64 OpLength(const Op& o) {
  auto leb = [](U64 v, bool sign) {
    U64 n = 1;
    for (I64 s = (I64)v; sign ? !(s >= -64 && s < 64) : (U64)s >= 128; s = sign ? s >> 7 : (I64)((U64)s >> 7)) n++;
    return n;
  };
  if (o.atom >= 0x70 && o.atom <= 0x8f) return 1 + leb(o.op1, true);
  switch (o.atom) {
    case 0x08: case 0x09: case 0x94: return 2;
    case 0x0a: case 0x0b: case 0x28: case 0x2f: return 3;
    case 0x03: case 0x0c: case 0x0d: return 5;
    case 0x91: return 1 + leb(o.op1, true);
    case 0x90: case 0x93: return 1 + leb(o.op1, false);
    case 0x9d: return 1 + leb(o.op1, false) + leb(o.op2, false);
    default: return 1;
  }
}
Computed Compute(const std::vector<Op>& ops, Frame& frame) {
  std::vector<DwarfLoc> v;
  U64 at = 0;
  for (const Op& o : ops) {
    v.push_back({o.atom, o.op1, o.op2, at, 0});
    at += OpLength(o);
  }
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
      {"entry_value(breg1 0 deref) stack_value: the call site's data value", {{0xa3, 3, Block(kEntryTarget1)},
        {0x9f, 0, 0}}, ELF_EXPR_VALUE, 0x2a, 4},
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
      // max(r1 - 0x2000, 0) + r0 as the compiler writes it: bra over a swap
      {"breg1 -0x2000 dup lit0 swap over gt bra +1 swap drop breg0 0 plus stack_value",
       {{0x71, (U64)-0x2000, 0}, {0x12, 0, 0}, {0x30, 0, 0}, {0x16, 0, 0}, {0x14, 0, 0}, {0x2b, 0, 0}, {0x28, 1, 0},
        {0x16, 0, 0}, {0x13, 0, 0}, {0x70, 0, 0}, {0x22, 0, 0}, {0x9f, 0, 0}},
       ELF_EXPR_VALUE, 0x1000, 4},
      {"breg1 -0x1000 ... the same, taken", {{0x71, (U64)-0x1000, 0}, {0x12, 0, 0}, {0x30, 0, 0}, {0x16, 0, 0},
        {0x14, 0, 0}, {0x2b, 0, 0}, {0x28, 1, 0}, {0x16, 0, 0}, {0x13, 0, 0}, {0x70, 0, 0}, {0x22, 0, 0}, {0x9f, 0, 0}},
       ELF_EXPR_VALUE, 0x1010, 4},
      {"lit1 skip +1 lit5 lit7 stack_value: a skip forward", {{0x31, 0, 0}, {0x2f, 1, 0}, {0x35, 0, 0},
        {0x37, 0, 0}, {0x9f, 0, 0}}, ELF_EXPR_VALUE, 7, 4},
      {"lit3, then a loop of minus 1 until 0 (bra back), stack_value",
       {{0x33, 0, 0}, {0x31, 0, 0}, {0x1c, 0, 0}, {0x12, 0, 0}, {0x28, (U64)(U16)-6, 0}, {0x9f, 0, 0}},
       ELF_EXPR_VALUE, 0, 4},
      {"lit2 lit0 bra (not taken) lit1 bra over lit4 (taken) stack_value",
       {{0x32, 0, 0}, {0x30, 0, 0}, {0x28, 4, 0}, {0x31, 0, 0}, {0x28, 1, 0}, {0x34, 0, 0}, {0x9f, 0, 0}},
       ELF_EXPR_VALUE, 2, 4},
      {"lit5 lit1 bra to the end over lit6: the address 5", {{0x35, 0, 0}, {0x31, 0, 0}, {0x28, 1, 0}, {0x36, 0, 0}},
       ELF_EXPR_MEMORY, 5, 0},
      {"three register pieces, all kept",
       {{0x50, 0, 0}, {0x93, 2, 0}, {0x51, 0, 0}, {0x93, 2, 0}, {0x52, 0, 0}, {0x93, 2, 0}}, ELF_EXPR_VALUE,
       0x102010101000ull, 6},
      {"four bit pieces of 3, 5, 4 and 4 bits",
       {{0x33, 0, 0}, {0x9f, 0, 0}, {0x9d, 3, 0}, {0x51, 0, 0}, {0x9d, 5, 4}, {0x3a, 0, 0}, {0x9f, 0, 0}, {0x9d, 4, 0},
        {0x7d, 8, 0}, {0x06, 0, 0}, {0x9d, 4, 4}},
       ELF_EXPR_VALUE, 3 | (1 << 3) | (0xa << 8) | (0x1 << 12), 2},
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

ELF_VALUE_OP Typed(U8 atom, U64 a, U64 b, U32 type) {
  ELF_VALUE_OP o;
  o.atom = atom;
  o.operand1 = a;
  o.operand2 = b;
  o.type = type;
  return o;
}
ELF_VALUE_OP Plain(U8 atom, U64 a = 0, U64 b = 0) { return Typed(atom, a, b, 0); }
U64 FloatBits(float f) {
  U32 b;
  memcpy(&b, &f, 4);
  return b;
}

// Typed values: registers, constants and memory read as base types,
// converted between integers and floating values and reinterpreted, in
// their GNU forms too; a value's size is its type's.
TEST(QueryValueExpr, TypedValuesComputeAsTheirTypes) {
  const U32 schar = ELF_VALUE_TYPE(1, 6), sshort = ELF_VALUE_TYPE(2, 5), sint = ELF_VALUE_TYPE(4, 5);
  const U32 uint = ELF_VALUE_TYPE(4, 7), flt = ELF_VALUE_TYPE(4, 4), dbl = ELF_VALUE_TYPE(8, 4);
  double one = 1.0;
  U64 oneBits;
  memcpy(&oneBits, &one, 8);
  struct Case {
    const char* what;
    ELF_VALUE_EXPR ops;
    U64 want;
    U32 size;
  } cases[] = {
      {"regval_type r40 as signed char, convert to float",
       {Typed(0xa5, 40, 0, schar), Typed(0xa8, 0, 0, flt), Plain(0x9f)}, FloatBits(119.0f), 4},
      {"GNU_const_type float 2.5, GNU_convert to int", {Typed(0xf4, 4, FloatBits(2.5f), flt), Typed(0xf7, 0, 0, sint),
       Plain(0x9f)}, 2, 4},
      {"deref_type 2 as short (negative), convert to the generic type",
       {Plain(0x03, 0x20000006), Typed(0xa6, 2, 0, sshort), Typed(0xa8, 0, 0, 0), Plain(0x9f)}, 0xffff8877, 4},
      {"const_type float 1.0, reinterpret as unsigned int", {Typed(0xa4, 4, FloatBits(1.0f), flt),
       Typed(0xa9, 0, 0, uint), Plain(0x9f)}, 0x3f800000, 4},
      {"GNU_regval_type r40 as float bits, GNU_reinterpret to int", {Typed(0xf5, 40, 0, flt), Typed(0xf9, 0, 0, sint),
       Plain(0x9f)}, 0x77, 4},
      {"float 2.5 convert to double, plus double 1.0", {Typed(0xa4, 4, FloatBits(2.5f), flt), Typed(0xa8, 0, 0, dbl),
       Typed(0xa4, 8, oneBits, dbl), Plain(0x22), Plain(0x9f)}, 0x400c000000000000ull, 8},
      {"unsigned int 0xfffffff0 gt 1 compares unsigned", {Typed(0xa4, 4, 0xfffffff0, uint), Typed(0xa4, 4, 1, uint),
       Plain(0x2b), Plain(0x9f)}, 1, 4},
      {"int -16 gt 1 compares signed", {Typed(0xa4, 4, 0xfffffff0, sint), Typed(0xa4, 4, 1, sint), Plain(0x2b),
       Plain(0x9f)}, 0, 4},
      {"short -2 convert to unsigned int", {Typed(0xa4, 2, 0xfffe, sshort), Typed(0xa8, 0, 0, uint), Plain(0x9f)},
       0xfffffffe, 4},
  };
  for (const Case& c : cases) {
    Frame frame;
    ELF_EXPR_RESULT r;
    ASSERT_EQ(ELFAPI_EvalValueExpr(c.ops, frame.Env(), &r), 0) << c.what << ": " << (r.error ? r.error : "");
    EXPECT_EQ(r.kind, ELF_EXPR_VALUE) << c.what;
    EXPECT_EQ(r.value, c.want) << c.what;
    EXPECT_EQ(r.size, c.size) << c.what;
  }
}

// The cross compiler's typed operations (RISC-V at -O2: regval_type,
// const_type, reinterpret, convert) name base types of their units: each is
// read with its size and encoding, and the places holding them compute.
TEST(QueryValueExpr, TypedOperationsOfRealProgramsReadTheirBaseTypes) {
  for (const char* name : {"frames_rv32_O2", "demo_rv32_O2_gc"}) {
    SCOPED_TRACE(name);
    querytest::Program p(name);
    ASSERT_NE(p.file, nullptr);
    int typed = 0, computed = 0;
    for (U32 i = 0; i < ELFAPI_GetFuncCount(p.file); i++) {
      const ELF_SYM_HANDLE f = ELFAPI_GetFuncHandle(p.file, i);
      ELF_ADDR_RANGE range{0, 0};
      if (ELFAPI_GetSymAddrRanges(f, 1, &range) < 1 || range.end - range.start > 0x4000) continue;
      for (U32 k = 0; k < ELFAPI_GetLocalSymCount(f); k++) {
        const ELF_SYM_HANDLE v = ELFAPI_GetLocalSym(f, k);
        U32 last = 0;
        for (U64 at = range.start; at < range.end; at += 2) {
          const ELF_SYM_LOC l = ELFAPI_GetSymLocation(v, at);
          ELF_VALUE_EXPR expr;
          if (l.count != 1 || l.pieces[0].kind != LOC_EXPR || (U32)l.pieces[0].value == last ||
              !ELFAPI_GetInternedValueExpr((U32)l.pieces[0].value, &expr))
            continue;
          last = (U32)l.pieces[0].value;
          bool has = false;
          for (const ELF_VALUE_OP& o : expr) {
            const bool typedOp = o.atom == 0xa4 || o.atom == 0xa5 || o.atom == 0xa6 || o.atom == 0xf4 ||
                                 o.atom == 0xf5 || o.atom == 0xf6 ||
                                 ((o.atom == 0xa8 || o.atom == 0xa9 || o.atom == 0xf7 || o.atom == 0xf9) && o.operand1);
            if (!typedOp) continue;
            has = true;
            EXPECT_NE(o.type, ELF_VALUE_TYPE_UNKNOWN) << ELFAPI_GetSymName(v) << " op 0x" << std::hex << (int)o.atom;
            EXPECT_GE(o.type & 0xff, 1u);
            EXPECT_LE(o.type & 0xff, 8u);
          }
          if (!has) continue;
          typed++;
          // Registers 0..63 of the test frame: a typed place computes there
          // unless it needs a value on entry or memory the frame lacks.
          Frame frame;
          ELF_EXPR_RESULT r;
          if (ELFAPI_EvalValueExpr(expr, frame.Env(), &r) == 0) computed++;
          else EXPECT_TRUE(r.error && *r.error);
        }
      }
    }
    EXPECT_GE(typed, 1) << "places with typed operations";
    printf("%s: %d places with typed operations, %d computed in the test frame\n", name, typed, computed);
  }
}

// On a big-endian target pieces are laid down from the most significant bit
// of the first byte, memory's bit offsets count from there, a register's and
// a computed value's from their least significant bit; typed constants are
// in the target's order.
TEST(QueryValueExpr, BigEndianBitPiecesAndConstants) {
  Frame frame;
  frame.big = true;
  ELF_EXPR_RESULT r;
  // r1 = 0x1010: bits 4..7 are 1; memory 0x11 0x22: its first 4 bits are 1;
  // then the byte 5: 0x11 0x05.
  const ELF_VALUE_EXPR bits = {Plain(0x51), Plain(0x9d, 4, 4), Plain(0x03, 0x20000000), Plain(0x9d, 4, 0),
                               Plain(0x35), Plain(0x9f), Plain(0x9d, 8, 0)};
  ASSERT_EQ(ELFAPI_EvalValueExpr(bits, frame.Env(), &r), 0) << (r.error ? r.error : "");
  EXPECT_EQ(r.value, 0x1105u);
  EXPECT_EQ(r.size, 2u);
  // A 4-bit memory piece at bit 4 of 0x22 0x33 (the second nibble of 0x22),
  // and 12 bits of r2 = 0x1020 from bit 0.
  const ELF_VALUE_EXPR mem = {Plain(0x03, 0x20000001), Plain(0x9d, 4, 4), Plain(0x52), Plain(0x9d, 12, 0)};
  ASSERT_EQ(ELFAPI_EvalValueExpr(mem, frame.Env(), &r), 0) << (r.error ? r.error : "");
  EXPECT_EQ(r.value, 0x2020u);
  // A typed constant's bytes in big-endian order.
  const U8 bytes[] = {0x12, 0x34};
  U64 held = 0;
  memcpy(&held, bytes, 2);
  ASSERT_EQ(ELFAPI_EvalValueExpr({Typed(0xa4, 2, held, ELF_VALUE_TYPE(2, 7)), Plain(0x9f)}, frame.Env(), &r), 0);
  EXPECT_EQ(r.value, 0x1234u);
  EXPECT_EQ(r.size, 2u);
}

// A variable of the optimised inline fixture whose place branches (a
// maximum the compiler writes with DW_OP_bra), computed from the program's
// own expression at its address, equals gdb's value there on QEMU for the
// same registers.
TEST(QueryValueExpr, BranchingPlaceEqualsGdbOnQemu) {
  if (!testcommon::HaveTool("gdb-multiarch") || !testcommon::HaveTool("qemu-system-arm"))
    GTEST_SKIP() << "gdb-multiarch or qemu-system-arm missing";
  querytest::Program p("inline_cm3_O2_dw5");
  ASSERT_NE(p.file, nullptr);
  const ELF_SYM_HANDLE scale = p.Func("scale");
  ASSERT_NE(scale, 0u);
  const ELF_SYM_HANDLE a = p.Local(scale, "a");
  ASSERT_NE(a, 0u);
  ELF_ADDR_RANGE range{0, 0};
  ASSERT_GE(ELFAPI_GetSymAddrRanges(scale, 1, &range), 1);
  U64 pc = 0;
  ELF_VALUE_EXPR expr;
  for (U64 at = range.start; at < range.end && !pc; at += 2) {
    const ELF_SYM_LOC l = ELFAPI_GetSymLocation(a, at);
    if (l.count != 1 || l.pieces[0].kind != LOC_EXPR || !ELFAPI_GetInternedValueExpr((U32)l.pieces[0].value, &expr))
      continue;
    for (const ELF_VALUE_OP& o : expr)
      if (o.atom == 0x28) pc = at;
  }
  ASSERT_NE(pc, 0u) << "a place of a with DW_OP_bra";
  const std::vector<std::pair<U32, U32>> regs = {{7, (U32)-5}, {7, 9}, {(U32)-3, 0x7ffffff0}, {0, 0}, {100, (U32)-1}};
  std::ostringstream body;
  body << "break main\ncontinue\n";
  for (const auto& r : regs)
    body << "set $pc = 0x" << std::hex << pc << "\nset $r0 = 0x" << r.first << "\nset $r1 = 0x" << r.second
         << "\npython\n"  // the frame of scale, past the expansions inlined into it
            "f = gdb.newest_frame()\n"
            "while f.name() != 'scale':\n"
            "    f = f.older()\n"
            "f.select()\n"
            "end\n"
            "print/x a\n";
  const std::vector<uint64_t> gdb = testcommon::GdbValues(testcommon::GdbOnQemu(
      {"qemu-system-arm", "-M", "mps2-an385", "-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults",
       "-kernel", querytest::FirmwarePath("inline_cm3_O2_dw5")},
      querytest::FirmwarePath("inline_cm3_O2_dw5"), body.str(), 120));
  ASSERT_EQ(gdb.size(), regs.size()) << "gdb's values";
  struct Regs {
    U64 r0, r1;
    static bool Reg(void* u, I32 reg, U64* v) {
      const Regs* r = static_cast<Regs*>(u);
      if (reg != 0 && reg != 1) return false;
      *v = reg == 0 ? r->r0 : r->r1;
      return true;
    }
  };
  for (size_t i = 0; i < regs.size(); i++) {
    Regs values{regs[i].first, regs[i].second};
    ELF_EXPR_ENV env;
    env.user = &values;
    env.reg = Regs::Reg;
    ELF_EXPR_RESULT r;
    ASSERT_EQ(ELFAPI_EvalValueExpr(expr, env, &r), 0) << (r.error ? r.error : "");
    EXPECT_EQ(r.kind, ELF_EXPR_VALUE);
    EXPECT_EQ(r.value, gdb[i] & 0xffffffffu) << "r0 " << regs[i].first << ", r1 " << (I32)regs[i].second;
  }
}

// A parameter of the optimised inline fixture that points at an object the
// program keeps no address of (`this` of an inlined member function on a
// local object): its place is an implicit pointer naming that object, and
// gdb shows the pointer as "<synthetic pointer>" there on QEMU.
TEST(QueryValueExpr, ImplicitPointerNamesItsObjectAndGdbShowsASyntheticPointer) {
  querytest::Program p("inline_cm3_O2_dw5");
  ASSERT_NE(p.file, nullptr);
  Frame frame;
  const testcommon::IMPLICIT_POINTER_AT at = testcommon::FirstImplicitPointer(p.file, frame.Env());
  const U64 pc = at.pc;
  const ELF_EXPR_RESULT found = at.result;
  const std::string func = at.func && ELFAPI_GetSymName(at.func) ? ELFAPI_GetSymName(at.func) : "";
  const std::string param = at.local && ELFAPI_GetSymName(at.local) ? ELFAPI_GetSymName(at.local) : "";
  ASSERT_NE(pc, 0u) << "an implicit pointer in an inline expansion";
  EXPECT_EQ(param, "this");
  DwarfDie* object = ELFAPI_GetDieAt(p.file, found.address, true);
  ASSERT_NE(object, nullptr) << "the object's DIE";
  EXPECT_STREQ(ELFAPI_GetOwnName(object), "acc");
  EXPECT_EQ(found.offset, 0);
  if (!testcommon::HaveTool("gdb-multiarch") || !testcommon::HaveTool("qemu-system-arm"))
    GTEST_SKIP() << "gdb-multiarch or qemu-system-arm missing";
  std::ostringstream body;
  body << "break main\ncontinue\nset $pc = 0x" << std::hex << pc << "\n"
       << "python\n"
          "f = gdb.newest_frame()\n"
          "while f is not None:\n"
          "    b = f.block()\n"
          "    while b is not None and not b.is_global and not b.is_static:\n"
          "        for s in b:\n"
          "            if s.is_argument and s.name == '"
       << param
       << "':\n"
          "                print('VAR|%s|%s' % (f.name(), str(s.value(f))))\n"
          "        if b.function is not None:\n"
          "            break\n"
          "        b = b.superblock\n"
          "    if f.type() != gdb.INLINE_FRAME:\n"
          "        break\n"
          "    f = f.older()\n"
          "end\n";
  const std::string elf = querytest::FirmwarePath("inline_cm3_O2_dw5");
  bool synthetic = false;
  std::string seen;
  for (const std::string& l : testcommon::GdbOnQemu({"qemu-system-arm", "-M", "mps2-an385", "-S", "-nographic", "-monitor",
                                                     "none", "-serial", "none", "-nodefaults", "-kernel", elf},
                                                    elf, body.str(), 120)) {
    if (l.rfind("VAR|", 0) != 0) continue;
    seen += l + "\n";
    const size_t bar = l.find('|', 4);
    const std::string frame = l.substr(4, bar - 4);
    if (frame.size() >= func.size() && frame.compare(frame.size() - func.size(), func.size(), func) == 0)
      synthetic |= l.find("<synthetic pointer>") != std::string::npos;
  }
  EXPECT_TRUE(synthetic) << func << " at 0x" << std::hex << pc << ":\n" << seen;
}

// A composite of any size read part by part: the part of one register or
// memory piece is that place (so it can be written), a part of a computed
// piece or over several pieces a value, one over a piece kept nowhere (or
// past the last piece) nothing.
TEST(QueryValueExpr, CompositePartsComputeFromTheirPieces) {
  Frame frame;
  // Registers 0 and 1, 4 bytes kept nowhere, the constant 7 (16 bytes).
  const std::vector<Op> regs = {{0x50, 0, 0}, {0x93, 4, 0}, {0x51, 0, 0}, {0x93, 4, 0},
                                {0x93, 4, 0}, {0x37, 0, 0}, {0x9f, 0, 0}, {0x93, 4, 0}};
  // 6 bytes of memory, register 2's value on entry, 8 bytes at the address
  // kept at sp + 8 (18 bytes).
  const std::vector<Op> mem = {{0x03, 0x20000000, 0}, {0x93, 6, 0}, {0xa3, 1, Block(kEntryReg2)}, {0x9f, 0, 0},
                               {0x93, 4, 0}, {0x7d, 8, 0}, {0x06, 0, 0}, {0x93, 8, 0}};
  // Bits 4.. of register 5 (12), bits 0.. of register 6 (20), 8 bytes kept
  // nowhere; a pointer kept nowhere and register 3.
  const std::vector<Op> bits = {{0x55, 0, 0}, {0x9d, 12, 4}, {0x56, 0, 0}, {0x9d, 20, 0}, {0x93, 8, 0}};
  const std::vector<Op> pointer = {{0xa0, 0x1234, 0}, {0x93, 4, 0}, {0x53, 0, 0}, {0x93, 4, 0}};
  struct Case {
    const char* what;
    const std::vector<Op>* ops;
    U64 offset, size;
    I32 kind;    // ELF_EXPR_NONE: nothing computed
    U64 number;  // the value, address, register or object
  };
  const Case cases[] = {
      {"a register piece", &regs, 0, 4, ELF_EXPR_REGISTER, 0},
      {"the second register piece", &regs, 4, 4, ELF_EXPR_REGISTER, 1},
      {"the low half of a register piece", &regs, 4, 2, ELF_EXPR_REGISTER, 1},
      {"a piece kept nowhere", &regs, 8, 4, ELF_EXPR_NONE, 0},
      {"a computed piece", &regs, 12, 4, ELF_EXPR_VALUE, 7},
      {"over two register pieces", &regs, 2, 4, ELF_EXPR_VALUE, 0x10100000},
      {"two register pieces whole", &regs, 0, 8, ELF_EXPR_VALUE, 0x0000101000001000ull},
      {"over a piece kept nowhere", &regs, 6, 4, ELF_EXPR_NONE, 0},
      {"past the last piece", &regs, 12, 8, ELF_EXPR_NONE, 0},
      {"within a memory piece", &mem, 2, 4, ELF_EXPR_MEMORY, 0x20000002},
      {"a value on entry", &mem, 6, 4, ELF_EXPR_VALUE, 0x500},
      {"over memory and a value on entry", &mem, 4, 4, ELF_EXPR_VALUE, 0x05006655},
      {"memory at a computed address", &mem, 12, 4, ELF_EXPR_MEMORY, 0x20000002},
      {"bit pieces of registers", &bits, 0, 4, ELF_EXPR_VALUE, 0x01060105},
      {"a pointer kept nowhere", &pointer, 0, 4, ELF_EXPR_IMPLICIT_POINTER, 0x1234},
      {"a pointer kept nowhere and a register", &pointer, 0, 8, ELF_EXPR_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Computed whole = Compute(*c.ops, frame);
    ASSERT_EQ(whole.loc.pieces[0].kind, LOC_EXPR);
    ELF_VALUE_EXPR ops, part;
    ASSERT_TRUE(ELFAPI_GetInternedValueExpr((U32)whole.loc.pieces[0].value, &ops));
    EXPECT_EQ(ELFAPI_CompositeSize(ops), c.ops == &pointer ? 8u : c.ops == &bits ? 12u : c.ops == &mem ? 18u : 16u);
    ASSERT_EQ(ELFAPI_SliceComposite(ops, c.offset, c.size, &part), 0);
    ELF_EXPR_RESULT r;
    const I32 rc = ELFAPI_EvalValueExpr(part, frame.Env(), &r);
    EXPECT_EQ(r.kind, c.kind) << (r.error ? r.error : "");
    EXPECT_EQ(rc, c.kind == ELF_EXPR_NONE ? -1 : 0);
    const U64 got = c.kind == ELF_EXPR_REGISTER ? (U64)r.reg
                    : c.kind == ELF_EXPR_VALUE  ? r.value
                                                : r.address;
    if (c.kind != ELF_EXPR_NONE) {
      EXPECT_EQ(got, c.number) << std::hex << got;
    }
  }
  // A nested part over 8 bytes stays a composite of its own; an expression
  // of no pieces, or one that branches, is no composite.
  ELF_VALUE_EXPR ops, part;
  ASSERT_TRUE(ELFAPI_GetInternedValueExpr((U32)Compute(regs, frame).loc.pieces[0].value, &ops));
  ASSERT_EQ(ELFAPI_SliceComposite(ops, 2, 12, &part), 0);
  EXPECT_EQ(ELFAPI_CompositeSize(part), 12u);
  EXPECT_FALSE(ELFAPI_IsCompositeKeptNowhere(part));
  ASSERT_EQ(ELFAPI_SliceComposite(ops, 8, 4, &part), 0);
  EXPECT_TRUE(ELFAPI_IsCompositeKeptNowhere(part));
  for (const std::vector<Op>& no : std::vector<std::vector<Op>>{
           {{0x50, 0, 0}, {0x23, 4, 0}, {0x9f, 0, 0}},
           {{0x30, 0, 0}, {0x28, 1, 0}, {0x50, 0, 0}, {0x93, 4, 0}, {0x51, 0, 0}, {0x93, 8, 0}}}) {
    ASSERT_TRUE(ELFAPI_GetInternedValueExpr((U32)Compute(no, frame).loc.pieces[0].value, &ops));
    EXPECT_EQ(ELFAPI_CompositeSize(ops), 0u);
    EXPECT_EQ(ELFAPI_SliceComposite(ops, 0, 4, &part), -1);
  }
}

// A caller's call site records what the memory a parameter points at
// holds (the constant behind a reference), and the callee's local is the
// value on entry of that register's target: computed with that data value,
// it is the constant.
TEST(QueryValueExpr, CallSiteDataValueGivesTheTargetOnEntry) {
  for (const char* fixture : {"values_cm3_O2_dw5", "values_rv32_O2_dw5"}) {
    SCOPED_TRACE(fixture);
    querytest::Program p(fixture);
    ASSERT_NE(p.file, nullptr);
    const ELF_SYM_HANDLE caller = p.Func("known_entries");
    ASSERT_NE(caller, 0u);
    const I32 reg = std::string(fixture).find("rv32") != std::string::npos ? 11 : 1;  // a1, r1: the reference
    ELF_ADDR_RANGE r[1];
    ASSERT_EQ(ELFAPI_GetSymAddrRanges(caller, 1, r), 1);
    ELF_CALL_SITE site;
    bool found = false;
    for (U64 ret = r[0].start; ret <= r[0].end && !found; ret += 2)
      found = ELFAPI_GetCallSite(caller, ret, reg, &site) == 0 && site.hasParam;
    ASSERT_TRUE(found) << "the call of deref_entry";
    ASSERT_TRUE(site.hasDataValue);
    Frame frame;
    ELF_EXPR_RESULT data;
    ASSERT_EQ(ELFAPI_EvalValueExpr(site.dataValue, frame.Env(), &data), 0);
    EXPECT_EQ(data.kind == ELF_EXPR_VALUE ? data.value : data.address, 42u);
    // The callee's local, where it is that value on entry.
    const ELF_SYM_HANDLE callee = p.Func("deref_entry");
    const ELF_SYM_HANDLE v = p.Local(callee, "v");
    ASSERT_NE(v, 0u);
    ASSERT_EQ(ELFAPI_GetSymAddrRanges(callee, 1, r), 1);
    int computed = 0;
    for (U64 at = r[0].start; at < r[0].end; at += 2) {
      const ELF_SYM_LOC l = ELFAPI_GetSymLocation(v, at);
      ELF_VALUE_EXPR ops;
      if (l.count != 1 || l.pieces[0].kind != LOC_EXPR || !ELFAPI_GetInternedValueExpr((U32)l.pieces[0].value, &ops))
        continue;
      ELF_EXPR_ENV env = frame.Env();
      env.entryDataValue = [](void*, I32 reg, U32 size, U64* value) {
        return size == 4 && (reg == 1 || reg == 11) ? (*value = 42, true) : false;
      };
      ELF_EXPR_RESULT got;
      ASSERT_EQ(ELFAPI_EvalValueExpr(ops, env, &got), 0) << std::hex << at;
      EXPECT_EQ(got.kind, ELF_EXPR_VALUE);
      EXPECT_EQ(got.value, 42u);
      computed++;
    }
    EXPECT_GT(computed, 0) << "the local as its reference's target on entry";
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
    for (const Op& o : ops) v.push_back({o.atom, o.op1, o.op2, 0, 0});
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
  auto typed = [](U8 atom, U64 a, U32 type) {
    ELF_VALUE_OP o;
    o.atom = atom;
    o.operand1 = a;
    o.type = type;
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
      {"an operation the machine does not compute", {op(0x31), op(0xe0)}},
      {"a skip to itself", {op(0x31), op(0x2f, 0, 1)}},
      {"an endless loop back", {op(0x31), op(0x31), op(0x28, 0, 1)}},
      {"a branch to no operation", {op(0x31), op(0x2f, 0, ELF_VALUE_NO_TARGET)}},
      {"a branch past the end", {op(0x31), op(0x2f, 0, 9), op(0x9f)}},
      {"bra of an empty stack", {op(0x28, 0, 1), op(0x31), op(0x9f)}},
      {"a typed constant of no known type", {op(0xa4, 4, 1), op(0x9f)}},
      {"a conversion to no known type", {op(0x31), typed(0xa8, 0, ELF_VALUE_TYPE_UNKNOWN), op(0x9f)}},
      {"a typed read of 0 bytes", {op(0x03, 0x20000000), typed(0xa6, 0, ELF_VALUE_TYPE(4, 7)), op(0x9f)}},
      {"an implicit pointer as a piece", {op(0xa0, 0x40, 0), op(0x93, 4)}},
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
    EXPECT_TRUE(r.error && *r.error) << c.what << ": says why";
  }
  // Values on entry of a register's target the caller's site does not
  // record: another register's, another size.
  for (const U8* block : {kEntryTarget3, kEntryTarget1Half}) {
    Frame frame;
    const Computed c = Compute({{0xa3, block == kEntryTarget3 ? 3u : 4u, Block(block)}, {0x9f, 0, 0}}, frame);
    EXPECT_EQ(c.loc.pieces[0].kind, LOC_EXPR) << "computed with the call site";
    EXPECT_EQ(c.rc, -1);
  }
  // A frame that cannot be read computes nothing either.
  ELF_EXPR_ENV empty;
  ELF_EXPR_RESULT r;
  EXPECT_EQ(ELFAPI_EvalValueExpr({op(0x7d, 8), op(0x06)}, empty, &r), -1);
  EXPECT_EQ(ELFAPI_EvalValueExpr({op(0x91, 8), op(0x9f)}, empty, &r), -1);
  EXPECT_EQ(ELFAPI_EvalValueExpr({op(0x9c), op(0x9f)}, empty, &r), -1);
}

}  // namespace
