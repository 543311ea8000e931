// Expressions and symbol values on a live target against gdb-multiarch as
// the oracle: the demo firmware halted at the same two places under QEMU's
// GDB stub (gdb evaluates there) and on the simulated target through the
// device (the expressions evaluate there), the same program run the same
// way, so memory and registers agree. Members, pointers, arrays, casts,
// arithmetic, 64-bit masks and shifts, comparisons, bit fields, unsigned
// char arithmetic, floating values, addresses, type names (of operator
// results too: C's promotions and conversions) and the locals
// of frame 0; the known deviations are shown beside gdb's answers.
#include <cmath>
#include <map>
#include <sstream>

#include "common/gdb_types.h"
#include "common/qemu_gdb.h"
#include "expr_sim_target.h"

namespace {

using exprsim::SimTarget;

// How a case is compared: 'x' the 64 bits of the integer value, 'f' the
// floating value, 'a' the address of the object, 't' the type name.
struct Case {
  char kind;
  const char* text;   // ours
  const char* gdb;    // gdb's spelling when it differs, else null
};

// At the second arrival in the loop body of shape_translate (i == 1).
const Case kInTranslate[] = {
    {'x', "i", nullptr},
    {'x', "dx", nullptr},
    {'x', "dy", nullptr},
    {'x', "dx - dy * 3", nullptr},
    {'x', "shape->vertexCount", nullptr},
    {'x', "shape->origin.x + shape->origin.y", nullptr},
    {'x', "shape->vertices[i].x", nullptr},
    {'x', "shape->vertices[i - 1].y", nullptr},
    {'x', "(*shape).vertices[2].y", nullptr},
    {'x', "shape == &g_shapes[1]", nullptr},
    {'x', "shape->name[2]", nullptr},
    {'x', "i < shape->vertexCount", nullptr},
    {'x', "sizeof(*shape)", nullptr},
    {'a', "shape->vertices[i]", nullptr},
    {'a', "dx", nullptr},
    {'a', "*shape", nullptr},
    {'t', "shape", nullptr},
    {'t', "dy", nullptr},
};

// At the sixth arrival at "g_current_shape = ..." in demo_loop_step
// (tick == 5): demo_init has run, the loop has passed five times.
const Case kInLoop[] = {
    // frame 0
    {'x', "tick", nullptr},
    {'x', "s_steps", nullptr},
    {'x', "tick > 3", nullptr},
    {'x', "tick<<2", nullptr},
    {'x', "sizeof tick", nullptr},
    {'x', "(int)tick - 10", nullptr},
    {'x', "tick % 3", nullptr},
    {'x', "-tick", nullptr},
    {'x', "~tick", nullptr},
    {'x', "~tick >> 28", nullptr},
    {'a', "tick", nullptr},
    {'t', "tick", nullptr},
    // scalars and unsigned char arithmetic
    {'x', "g_initialised", nullptr},
    {'x', "g_byte", nullptr},
    {'x', "g_byte + 1", nullptr},
    {'x', "(unsigned char)(g_byte + 0x60)", nullptr},
    {'x', "~g_byte", nullptr},
    {'x', "g_byte << 4", nullptr},
    {'x', "g_byte * g_byte", nullptr},
    {'x', "-g_byte", nullptr},
    // 64 bits: masks and shifts
    {'x', "g_big", nullptr},
    {'x', "g_big >> 8", nullptr},
    {'x', "g_big & 0xFFFFFFFF00000000", nullptr},
    {'x', "(unsigned long long)g_big >> 60", nullptr},
    {'x', "g_big + 1", nullptr},
    {'x', "g_big | 0xFF", nullptr},
    {'x', "g_big ^ -1", nullptr},
    {'x', "1ULL << 40", nullptr},
    {'x', "g_big < 0", nullptr},
    // characters, strings, enumerations
    {'x', "g_message[0]", nullptr},
    {'x', "sizeof(g_message)", nullptr},
    {'x', "(char)321", nullptr},
    {'x', "g_color", nullptr},
    {'x', "g_status", nullptr},
    {'x', "g_status == STATUS_BUSY", nullptr},
    {'x', "COLOR_BLUE + 1", nullptr},
    {'x', "COLOR_BLUE", nullptr},
    {'x', "STATUS_FAILED", nullptr},
    {'x', "STATUS_FAILED * 2", nullptr},
    {'x', "sizeof(g_color)", nullptr},
    {'x', "sizeof(g_status)", nullptr},
    // structures, arrays, pointers
    {'x', "g_origin.x", nullptr},
    {'x', "g_origin.x * g_origin.y", nullptr},
    {'x', "g_matrix[2][3]", nullptr},
    {'x', "g_matrix[1][0] + g_matrix[0][1]", nullptr},
    {'x', "sizeof(g_matrix)", nullptr},
    {'x', "sizeof(g_matrix[0])", nullptr},
    {'x', "*g_matrix[2]", nullptr},
    {'x', "g_shapes[1].vertices[1].x", nullptr},
    {'x', "g_shapes[1].origin.y", nullptr},
    {'x', "g_shapes[2].name[1]", nullptr},
    {'x', "*g_shapes[1].name", nullptr},
    {'x', "g_shapes[0].area == g_area_fns[0]", nullptr},
    {'x', "g_head->next->value", nullptr},
    {'x', "g_head->next->next->next == 0", nullptr},
    {'x', "(*g_head).value", nullptr},
    {'x', "*g_pointer", nullptr},
    {'x', "**g_pointer_to_pointer", nullptr},
    {'x', "g_pointer == &g_initialised", nullptr},
    {'x', "g_names[2][0]", nullptr},
    {'x', "g_table[3]", nullptr},
    {'x', "g_table[7] >> 3", nullptr},
    {'x', "g_current_shape->vertexCount", nullptr},
    {'x', "g_current_shape == &g_shapes[1]", nullptr},
    {'x', "g_head->next->next->value", nullptr},
    {'x', "(unsigned int)g_head", nullptr},
    {'x', "g_names[1]", nullptr},
    {'a', "g_matrix[1][2]", nullptr},
    {'a', "g_shapes[2]", nullptr},
    {'a', "g_shapes[1].vertices[2]", nullptr},
    {'a', "g_head->next->value", nullptr},
    {'a', "*g_pointer", nullptr},
    // results of demo_init, arithmetic
    {'x', "g_zeroed[0]", nullptr},
    {'x', "g_zeroed[1] + g_zeroed[2]", nullptr},
    {'x', "g_zeroed[6] % 7", nullptr},
    {'x', "g_zeroed[0] / 1000", nullptr},
    {'x', "100 / 7 - 100 % 7", nullptr},
    {'x', "-7 / 2", nullptr},
    {'x', "-7 % 2", nullptr},
    {'x', "(short)0x12345", nullptr},
    {'x', "(unsigned short)-1", nullptr},
    {'x', "g_accumulator", nullptr},
    {'x', "g_loop_counter", nullptr},
    // bit fields and unions
    {'x', "g_control.enabled", nullptr},
    {'x', "g_control.mode", nullptr},
    {'x', "g_control.prescaler", nullptr},
    {'x', "g_control.offset", nullptr},
    {'x', "g_control.channel", nullptr},
    {'x', "g_control.irq", nullptr},
    {'x', "g_control.offset * 2", nullptr},
    {'x', "g_control.mode + g_control.prescaler", nullptr},
    {'x', "g_word.u32", nullptr},
    {'x', "g_word.bytes[1]", nullptr},
    {'x', "g_word.half[1]", nullptr},
    {'x', "g_word.i32 < 0", nullptr},
    {'x', "g_sample.trim", nullptr},
    {'x', "g_sample.trim * 2", nullptr},
    {'x', "g_sample.label[0]", nullptr},
    {'x', "g_sample.timestamp", nullptr},
    {'x', "g_constants[0] == 3.14159265358979", nullptr},
    {'x', "g_scale == 2.5", nullptr},
    // floating values
    {'f', "g_ratio", nullptr},
    {'f', "g_scale", nullptr},
    {'f', "g_ratio * 2", nullptr},
    {'f', "g_scale / 3", nullptr},
    {'f', "g_ratio + g_scale", nullptr},
    {'f', "g_constants[1]", nullptr},
    {'f', "g_results[2]", nullptr},
    {'f', "g_sample.offset", nullptr},
    {'f', "g_sample.gain", nullptr},
    {'f', "g_initialised / 8.0", nullptr},
    {'f', "1.5 * tick", nullptr},
    {'f', "0.1", nullptr},
    // type names
    {'t', "g_matrix", nullptr},
    {'t', "g_shapes[0]", nullptr},
    {'t', "g_head", nullptr},
    {'t', "g_word", nullptr},
    {'t', "g_names", nullptr},
    {'t', "g_ratio * 2", nullptr},
    // C's result types: the integer promotions and the usual arithmetic
    // conversions, the values in the result's width
    {'x', "tick - 10", nullptr},
    {'x', "0xFFFFFFFFu + 1", nullptr},
    {'x', "1 << 31", nullptr},
    {'t', "g_byte + 1", nullptr},
    {'t', "tick - 10", nullptr},
    {'t', "g_big >> 8", nullptr},
    {'t', "g_initialised == 42", nullptr},
    {'t', "-g_byte", nullptr},
    {'t', "sizeof(g_shapes)", nullptr},
    {'t', "0xFFFFFFFF", nullptr},
    // pointer arithmetic: steps of the pointee, either order, both signs
    {'x', "g_pointer + 1", nullptr},
    {'x', "g_pointer - 1", nullptr},
    {'x', "1 + g_pointer", nullptr},
    {'x', "g_current_shape - 1", nullptr},
    {'x', "g_current_shape + -1", nullptr},
    {'x', "(g_current_shape - 1)->vertexCount", nullptr},
    {'x', "&g_shapes[2] - &g_shapes[0]", nullptr},
    {'x', "g_current_shape - &g_shapes[0]", nullptr},
    {'t', "g_pointer - 1", nullptr},
    {'t', "1 + g_pointer", nullptr},
    {'t', "&g_shapes[2] - g_current_shape", nullptr},
};

// Where this evaluator answers apart from gdb on purpose or for want of a
// feature: shown beside gdb's answer, never asserted.
const Case kDeviations[] = {
    // A written enumeration type takes the core's enumeration size (a
    // variable of it takes its own).
    {'x', "sizeof(enum Color)", nullptr},
    // No character literals.
    {'x', "'A' + 1", nullptr},
};

// The python that evaluates the cases in gdb, one "@<n> <answer>" or
// "@<n> !<error>" line per case.
std::string GdbCases(const std::vector<Case>& cases, size_t base) {
  // Type names without typedefs and with ours' blanks: the program model
  // names a symbol's type through the typedefs (int16_t is short).
  std::string s =
      std::string("python\nimport gdb\n") + kGdbPlainTypePython +
      "cases = [\n";
  for (const Case& c : cases) {
    std::string t = c.gdb ? c.gdb : c.text;
    std::string q;
    for (char ch : t) {
      if (ch == '\\' || ch == '"') q += '\\';
      q += ch;
    }
    s += std::string("  ('") + c.kind + "', \"" + q + "\"),\n";
  }
  s += "]\n"
       "for n, (k, e) in enumerate(cases, " + std::to_string(base) + "):\n"
       "  try:\n"
       "    if k == 'x':\n"
       "      a = str(int(gdb.parse_and_eval('(unsigned long long)(' + e + ')')))\n"
       "    elif k == 'f':\n"
       "      a = repr(float(gdb.parse_and_eval('(double)(' + e + ')')))\n"
       "    elif k == 'a':\n"
       "      a = str(int(gdb.parse_and_eval('(unsigned long long)&(' + e + ')')))\n"
       "    else:\n"
       "      a = plain(gdb.parse_and_eval(e).type)\n"
       "    print('@%d %s' % (n, a))\n"
       "  except gdb.error as x:\n"
       "    print('@%d !%s' % (n, x))\n"
       "end\n";
  return s;
}

std::map<int, std::string> Answers(const std::vector<std::string>& lines) {
  std::map<int, std::string> m;
  for (const std::string& l : lines) {
    if (l.size() < 3 || l[0] != '@') continue;
    const size_t sp = l.find(' ');
    if (sp == std::string::npos) continue;
    m[atoi(l.c_str() + 1)] = l.substr(sp + 1);
  }
  return m;
}

// Our answer for a case, in gdb's form.
std::string Ours(const Case& c) {
  CExpression e(QString::fromLatin1(c.text));
  const int rc = e.Evaluate(CSrcLoc());
  if (rc < 0) return "!code " + std::to_string(rc) + " " + e.errorText.toStdString();
  CSymbol& r = e.GetResult();
  bool ok = false;
  switch (c.kind) {
    case 'x': {
      U64 bits = 0;
      std::string error;
      if (!exprsim::EvalBits(QString::fromLatin1(c.text), &bits, &error)) return "!" + error;
      return std::to_string(bits);
    }
    case 'f': {
      const double d = r.GetValueDouble(ok);
      if (!ok) return "!no value";
      std::ostringstream s;
      s.precision(17);
      s << d;
      return s.str();
    }
    case 'a': {
      const ELF_SYM_LOC loc = r.GetDataLocation();
      if (loc.count != 1 || loc.pieces[0].kind != LOC_ADDR) return "!not in memory";
      return std::to_string(loc.pieces[0].address);
    }
    default:
      return r.GetTypeName(0).toStdString();
  }
}

// Floating answers compare as numbers (python and C++ spell them apart).
bool Same(const Case& c, const std::string& ours, const std::string& theirs) {
  if (c.kind != 'f' || ours[0] == '!' || theirs[0] == '!') return ours == theirs;
  return std::stod(ours) == std::stod(theirs);
}

struct OracleArch {
  U32 core;
  const char* fixture;
  const char* device;
  std::vector<std::string> qemu;
};

void Compare(const OracleArch& a) {
  SCOPED_TRACE(a.fixture);
  if (!testcommon::HaveTool("gdb-multiarch") || !testcommon::HaveTool(a.qemu[0].c_str()))
    GTEST_SKIP() << "gdb-multiarch or " << a.qemu[0] << " missing";
  SimTarget t;
  ASSERT_EQ(t.Start(a.core, a.fixture, a.device), "");
  const U64 inTranslate = exprsim::LineAddrInFunction(
      "shape_translate", exprsim::LineOf(ZELTA_SOURCE_DIR "/firmware/demo/shapes.c", "shape->vertices[i].y += dy;"));
  const U64 inLoop = exprsim::LineAddrInFunction(
      "demo_loop_step", exprsim::LineOf(ZELTA_SOURCE_DIR "/firmware/demo/main.c", "g_current_shape = &g_shapes"));
  ASSERT_NE(inTranslate, ~0ull);
  ASSERT_NE(inLoop, ~0ull);
  const std::vector<Case> first(std::begin(kInTranslate), std::end(kInTranslate));
  const std::vector<Case> second(std::begin(kInLoop), std::end(kInLoop));

  // gdb on QEMU: the same two stops, the answers of each.
  char hex[2][32];
  snprintf(hex[0], sizeof hex[0], "0x%llx", (unsigned long long)inTranslate);
  snprintf(hex[1], sizeof hex[1], "0x%llx", (unsigned long long)inLoop);
  std::string script = std::string("break *") + hex[0] + "\ncontinue\ncontinue\n" + GdbCases(first, 0) +
                       "delete\nbreak *" + hex[1] + "\n";
  for (int i = 0; i < 6; i++) script += "continue\n";
  const std::vector<Case> deviations(std::begin(kDeviations), std::end(kDeviations));
  script += GdbCases(second, first.size()) + GdbCases(deviations, first.size() + second.size());
  const std::vector<std::string> lines = testcommon::GdbOnQemu(a.qemu, exprsim::Fixture(a.fixture), script, 300, true);
  const std::map<int, std::string> gdb = Answers(lines);
  std::string shown;
  for (const std::string& l : lines) shown += l + "\n";
  ASSERT_EQ(gdb.size(), first.size() + second.size() + deviations.size()) << shown;

  // Ours on the simulated target, halted at the same places.
  int agreed = 0;
  ASSERT_TRUE(t.RunTo(inTranslate, 2)) << t.halts.log;
  for (size_t i = 0; i < first.size(); i++) {
    const std::string ours = Ours(first[i]), theirs = gdb.at((int)i);
    EXPECT_TRUE(Same(first[i], ours, theirs)) << first[i].text << ": ours " << ours << ", gdb " << theirs;
    agreed += Same(first[i], ours, theirs);
  }
  ASSERT_TRUE(t.RunTo(inLoop, 6)) << t.halts.log;
  for (size_t i = 0; i < second.size(); i++) {
    const std::string ours = Ours(second[i]), theirs = gdb.at((int)(first.size() + i));
    EXPECT_TRUE(Same(second[i], ours, theirs)) << second[i].text << ": ours " << ours << ", gdb " << theirs;
    agreed += Same(second[i], ours, theirs);
  }
  printf("%s: %d of %zu expressions agree with gdb\n", a.fixture, agreed, first.size() + second.size());
  for (size_t i = 0; i < deviations.size(); i++)
    printf("  deviation %-18s ours %s, gdb %s\n", deviations[i].text, Ours(deviations[i]).c_str(),
           gdb.at((int)(first.size() + second.size() + i)).c_str());
}

TEST(ExprQemuOracle, CortexM3AgreesWithGdb) {
  Compare(OracleArch{CORE_ID_CORTEX_M3, "demo_cm3_O0_dw5", "VexoSim-CM3",
               {"qemu-system-arm", "-M", "lm3s6965evb", "-nographic", "-S", "-monitor", "none", "-serial", "null",
                "-kernel", exprsim::Fixture("demo_cm3_O0_dw5")}});
}

TEST(ExprQemuOracle, Rv32AgreesWithGdb) {
  Compare(OracleArch{CORE_ID_RV32, "demo_rv32_O0_dw5", "VexoSim-RV32",
               {"qemu-system-riscv32", "-M", "virt", "-bios", "none", "-nographic", "-S", "-monitor", "none",
                "-serial", "null", "-kernel", exprsim::Fixture("demo_rv32_O0_dw5")}});
}

}  // namespace
