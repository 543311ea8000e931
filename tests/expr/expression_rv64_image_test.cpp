// The 64-bit RISC-V demo on the ELF alone: gdb-multiarch prints each value
// from the file, ours evaluates with no target at all, every byte coming
// from a data image of the program's allocated sections (.bss as zeros),
// with the data-type sizes of a 64-bit RISC-V core (long and pointers of
// 8 bytes).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/services_guard.h"
#include "common/shell.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "expr/fake_core.h"
#include "foundation/text/valuetext.h"
#include "proginfo/proginfo.h"

namespace {

// The test flattens the program's sections into one byte buffer, has gdb print the whole
// expression list in a single batch run, then evaluates the same list with CExpression over that
// buffer. Answers are paired by position, so the number of gdb's result lines must equal the
// number of expressions before any comparison is made.
TEST(ExpressionRv64Image, AgreesWithGdbOnTheProgramFile) {
  if (system("which gdb-multiarch >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdb-multiarch not installed";
  const std::string path = std::string(ZELTA_FIRMWARE_DIR) + "/demo_rv64_O0_dw5.elf";
  if (!QFileInfo::exists(QString::fromStdString(path))) GTEST_SKIP() << "fixture missing: " << path;
  TEST_EnsureCoreApp("expr_tests");
  TEST_ServicesGuard<EXPR_SERVICES> core(EXPR_SetServices, FAKE_CoreServices(FAKE_RV64));
  TEST_ServicesGuard<STR_VALUE_SERVICES> values(STR_SetValueServices, STR_VALUE_SERVICES{FAKE_BaseTypeInfo});
  TEST_ServicesGuard<DATAMGR_DEVICE_SERVICES> device(DATAMGR_SetServices, DATAMGR_DEVICE_SERVICES{});
  TYPEDESC_ClearCache();
  // The manager is one shared instance, so state left by an earlier test in the same process is
  // dropped first.
  CDeviceDataManager::Instance()->ResetAll();
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);

  // The image: every allocated section, one after another.
  std::vector<U8> image;
  // An address has no offset stored with it: a range's place in image is the sum of the sizes
  // before it. With sections of 0x10 and 0x20 bytes, the second starts at offset 0x10. Both
  // vectors must therefore grow together and in the same order, and a skipped section must add to
  // neither.
  std::vector<std::pair<U64, U64>> ranges;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  for (U32 i = 0; i < ELFAPI_GetSectionCount(f); i++) {
    if (!(ELFAPI_GetSectionFlags(f, i) & 2)) continue;
    const U64 addr = ELFAPI_GetSectionAddr(f, i), size = ELFAPI_GetSectionSize(f, i);
    if (!size || size > 0x100000) continue;
    const U8* data = ELFAPI_GetSectionType(f, i) == 8 ? nullptr : ELFAPI_GetSectionData(f, i);
    ranges.push_back({addr, size});
    for (U64 k = 0; k < size; k++) image.push_back(data ? data[k] : 0);
  }
  ASSERT_FALSE(ranges.empty());

  const std::vector<std::string> exprs = {
      "g_initialised", "g_byte", "g_big", "g_origin.x", "g_origin.y", "g_matrix[1][2]", "g_matrix[2][3]",
      "g_shapes[1].vertexCount", "g_shapes[1].vertices[2].y", "g_nodes[1].value", "g_head->value",
      "g_head->next->value", "g_head->next->next->value", "*g_pointer", "**g_pointer_to_pointer", "g_table[3]",
      "g_table[7] + 1", "g_byte + 1", "g_byte * 2", "(unsigned char)(g_byte + 100)", "g_initialised > 5",
      "g_initialised<<2", "g_big >> 8", "g_big & 0xFFFFFFFF00000000", "(unsigned long long)g_big >> 60",
      "~g_initialised", "-g_initialised", "!g_initialised", "g_color", "g_status", "sizeof(g_shapes)",
      "sizeof g_origin", "sizeof(long)", "sizeof(g_head)", "sizeof(Shape)", "&g_initialised", "&g_matrix[1][0]",
      "g_shapes[2].name[0]", "g_message[1]", "g_pointer == &g_initialised", "g_table + 2", "&g_shapes[1].origin",
      "g_nodes[0].next->next->value * 10", "g_initialised % 5", "(short)g_big", "g_scale * 4", "g_ratio * 8",
      "g_big < 0", "g_byte ^ 0xFF", "g_matrix[0][3] - g_matrix[2][0]", "*(g_table + 5)",
      "g_constants[1] * 1000", "g_head->next == &g_nodes[1]", "g_names[1][2]", "(long)g_head - (long)&g_nodes[0]"};
  std::string cmd = "gdb-multiarch -batch -nx";
  // The cast makes gdb print enums, pointers and fractions as plain integers. The single quotes
  // keep the shell from acting on &, * or >, so an expression in the list must not contain a
  // single quote itself.
  for (const std::string& x : exprs) cmd += " -ex 'print (long long)(" + x + ")'";
  cmd += " " + path + " 2>&1";
  std::vector<std::string> lines;
  for (const std::string& l : testcommon::Lines(testcommon::Shell(cmd)))
    if (l.rfind("$", 0) == 0) lines.push_back(l);
  // gdb starts each printed value with "$", so an expression it rejects leaves the list one short
  // and would shift every later pair.
  ASSERT_EQ(lines.size(), exprs.size()) << testcommon::Shell(cmd);

  for (size_t i = 0; i < exprs.size(); i++) {
    // From "$3 = 42" this takes the text after "= ", which is 42.
    const I64 gdb = std::stoll(lines[i].substr(lines[i].find("= ") + 2));
    CExpression e(QString::fromStdString(exprs[i]));
    for (const auto& r : ranges) e.dataImage.ranges.append(new ADDR_RANGE{r.first, r.second});
    // The expression gets a bare pointer into the vector, so image must not grow from here on.
    e.dataImage.buffer = image.data();
    e.dataImage.bufferSize = image.size();
    const int rc = e.Evaluate(CSrcLoc());
    EXPECT_GE(rc, 0) << exprs[i] << ": " << e.errorText.toStdString();
    bool ok = false;
    CSymbol& s = e.GetResult();
    // Integers are read directly because a double holds them exactly only up to 2^53. Other
    // results go through double, and the cast drops the fraction toward zero, as the cast in gdb's
    // command does.
    const I64 ours = (s.type.IsIntegral() || s.type.IsEnum() || s.typeTag == 1) ? s.GetValueI64(ok)
                                                                               : (I64)s.GetValueDouble(ok);
    EXPECT_EQ(ours, gdb) << exprs[i];
    e.dataImage.ClearRanges();
    e.dataImage.buffer = nullptr;
  }
  ELF_Close();
  TYPEDESC_ClearCache();
}

}  // namespace
