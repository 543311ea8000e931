// Bit-fields against gdb-multiarch: every field of the bit-field fixture
// (signed and unsigned, 1 to 62 bits, across bytes and words, packed, with
// the DWARF 5 and the DWARF 2 bit offsets, little- and big-endian). gdb
// reads the little-endian builds on QEMU, halted at main once the start-up
// code has copied the initialised data; the simulator runs no big-endian
// code, so gdb reads those builds from the program file. Ours reads each
// field from a target whose memory holds the program's allocated sections
// in the program's byte order: the value, its decimal text and its
// hexadecimal bits.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/qemu_gdb.h"
#include "demo_target.h"
#include "expr/expression.h"
#include "expr/typedesc.h"

namespace {

const char* const kFields[] = {
    "g_widths.u1",     "g_widths.s1",     "g_widths.s3",     "g_widths.u7",     "g_widths.s9",
    "g_widths.plain",  "g_widths.c4",     "g_widths.uc4",    "g_widths.h10",    "g_widths.uh6",
    "g_widths.w40",    "g_widths.x20",    "g_widths.t4",     "g_widths_max.s1", "g_widths_max.s3",
    "g_widths_max.s9", "g_widths_max.c4", "g_widths_max.h10", "g_widths_max.w40", "g_widths_max.t4",
    "g_packed.tag",    "g_packed.a",      "g_packed.b",      "g_packed.c",      "g_packed.d",
    "g_control.enabled", "g_control.mode", "g_control.prescaler", "g_control.offset", "g_control.channel",
    "g_control.irq",
};

struct Build {
  const char* fixture;
  FAKE_CORE core;
  bool bigEndian;
  const char* qemu;   // the QEMU that runs it, null: gdb reads the file
  const char* board;
};

const Build kBuilds[] = {
    {"bitfield_cm3_O0_dw5", FAKE_ARM32, false, "qemu-system-arm", "lm3s6965evb"},
    {"bitfield_cm3_O0_dw2", FAKE_ARM32, false, "qemu-system-arm", "lm3s6965evb"},
    {"bitfield_rv32_O0_dw5", FAKE_RV32, false, "qemu-system-riscv32", "virt"},
    {"bitfield_cm3be_O0_dw5", FAKE_ARM32, true, nullptr, nullptr},
    {"bitfield_cm3be_O0_dw2", FAKE_ARM32, true, nullptr, nullptr},
};

// gdb's answer of each "$n = text" line, in order.
std::vector<std::string> _Answers(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    const size_t eq = l.find(" = ");
    if (!l.empty() && l[0] == '$' && eq != std::string::npos) out.push_back(l.substr(eq + 3));
  }
  return out;
}

std::vector<std::string> _GdbAnswers(const Build& b, const std::string& elf) {
  std::string body;
  for (const char* f : kFields) body += std::string("print (long long)(") + f + ")\nprint/x " + f + "\n";
  if (!b.qemu) {
    std::string cmd = "gdb-multiarch -nx -batch";
    for (const char* f : kFields) cmd += std::string(" -ex 'print (long long)(") + f + ")' -ex 'print/x " + f + "'";
    return _Answers(testcommon::Lines(testcommon::Shell(cmd + " '" + elf + "' 2>/dev/null")));
  }
  std::vector<std::string> qemu = {b.qemu, "-M", b.board, "-nographic", "-S", "-monitor", "none", "-serial", "null"};
  if (std::string(b.board) == "virt") qemu.insert(qemu.end(), {"-bios", "none"});
  qemu.insert(qemu.end(), {"-kernel", elf});
  return _Answers(testcommon::GdbOnQemu(qemu, elf, "break main\ncontinue\n" + body, 300));
}

TEST(BitFields, EveryFieldAsGdbShowsIt) {
  if (!testcommon::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  TEST_EnsureCoreApp("expr_tests");
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.fixture);
    const std::string elf = DemoFirmware(b.fixture);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(elf))) << elf;
    if (b.qemu && !testcommon::HaveTool(b.qemu)) continue;
    const std::vector<std::string> gdb = _GdbAnswers(b, elf);
    ASSERT_EQ(gdb.size(), 2 * std::size(kFields)) << "gdb's answers";

    TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(b.core));
    TEST_ServicesGuard<STR_VALUE_SERVICES> values(STR_SetValueServices, STR_VALUE_SERVICES{FAKE_BaseTypeInfo});
    FakeDevice dev;
    dev.bigEndian = b.bigEndian;
    MEMCACHE_Ops.start(b.bigEndian ? 1 : 0);  // as the core module starts it for the target
    TYPEDESC_ClearCache();
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    FillFromProgram(dev);
    for (size_t i = 0; i < std::size(kFields); i++) {
      const char* f = kFields[i];
      CExpression e{QString::fromLatin1(f)};
      ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << f << ": " << e.errorText.toStdString();
      const CSymbol& s = e.GetResult();
      bool ok = false;
      const I64 v = s.GetValueI64(ok);
      EXPECT_TRUE(ok) << f;
      const std::string decimal = gdb[2 * i], hex = gdb[2 * i + 1];
      EXPECT_EQ(std::to_string(v), decimal) << f << ": the value";
      EXPECT_EQ(s.GetValueText(10, false, false, false, false).toStdString(), decimal) << f << ": the decimal text";
      // Ours shows as many digits as the field has bits; gdb none beyond the value.
      EXPECT_EQ(strtoull(s.GetValueText(16, true, false, false, false).toLatin1().constData(), nullptr, 16),
                strtoull(hex.c_str(), nullptr, 16))
          << f << ": ours " << s.GetValueText(16, true, false, false, false).toStdString() << ", gdb " << hex;
    }
    ELF_Close();
    TYPEDESC_ClearCache();
  }
}

// Fields whose bits take nine bytes of a packed structure, which no 8-byte
// unit holds: each shows the value the program gave it, in both byte
// orders. gdb reads no such field ("not available on integers of more than
// 8 bytes"); it reads the same values kept whole beside them.
TEST(BitFields, FieldsOfNineBytesShowTheirValues) {
  if (!testcommon::HaveTool("gdb-multiarch")) GTEST_SKIP() << "gdb-multiarch missing";
  TEST_EnsureCoreApp("expr_tests");
  struct Field {
    const char* field;
    const char* whole;  // what gdb reads for it
  };
  const Field kNine[] = {{"g_nine.lead", "g_nine.lead"}, {"g_nine.span", "g_nine_span"}, {"g_nine.sspan", "g_nine_sspan"}};
  for (const Build& b : kBuilds) {
    SCOPED_TRACE(b.fixture);
    const std::string elf = DemoFirmware(b.fixture);
    std::string cmd = "gdb-multiarch -nx -batch";
    for (const Field& f : kNine) cmd += std::string(" -ex 'print (long long)(") + f.whole + ")'";
    const std::vector<std::string> gdb = _Answers(testcommon::Lines(testcommon::Shell(cmd + " '" + elf + "' 2>/dev/null")));
    ASSERT_EQ(gdb.size(), std::size(kNine)) << "gdb's answers";

    TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(b.core));
    TEST_ServicesGuard<STR_VALUE_SERVICES> values(STR_SetValueServices, STR_VALUE_SERVICES{FAKE_BaseTypeInfo});
    FakeDevice dev;
    dev.bigEndian = b.bigEndian;
    MEMCACHE_Ops.start(b.bigEndian ? 1 : 0);
    TYPEDESC_ClearCache();
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    FillFromProgram(dev);
    for (size_t i = 0; i < std::size(kNine); i++) {
      const char* f = kNine[i].field;
      CExpression e{QString::fromLatin1(f)};
      ASSERT_GE(e.Evaluate(CSrcLoc()), 0) << f << ": " << e.errorText.toStdString();
      const CSymbol& s = e.GetResult();
      bool ok = false;
      const I64 v = s.GetValueI64(ok);
      EXPECT_TRUE(ok) << f;
      EXPECT_EQ(std::to_string(v), gdb[i]) << f << ": the value";
      EXPECT_EQ(s.GetValueText(10, false, false, false, false).toStdString(), gdb[i]) << f << ": the decimal text";
      // The edit of a field gives its unit with every other bit as it was.
      bool isText = false;
      CSymbol edited = s;
      edited.SetValue(s.ParseValueText(QStringLiteral("-2"), 10, isText));
      EXPECT_EQ(edited.GetValueI64(ok), s.type.isSigned ? -2 : (I64)((1ull << s.bitSize) - 2)) << f << ": edited";
      if (!s.IsWideBitField()) continue;
      auto outside = [&](const CSymbol& x) {
        U64 w[2] = {0, 0};
        memcpy(w, x.value.constData(), (size_t)x.size);
        const U64 above = s.bitOffset + s.bitSize, rest = 8 * s.size - above;
        return std::make_pair(EXPR_BitFieldValueWide(w[0], w[1], 0, s.bitOffset, false),
                              rest ? EXPR_BitFieldValueWide(w[0], w[1], above, rest, false) : 0);
      };
      EXPECT_EQ(outside(edited), outside(s)) << f << ": the other bits of its unit";
    }
    ELF_Close();
    TYPEDESC_ClearCache();
  }
}

}  // namespace
