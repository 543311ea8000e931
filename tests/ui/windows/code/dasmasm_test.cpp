// dasmasm_test.cpp: the assembler-source export of real Cortex-M3 programs,
// assembled again by the GNU cross assembler and compared per function with
// objdump's view of the original.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <vector>

#include "code_fixture.h"
#include "ui/windows/code/dasmexport.h"

using namespace codetest;

namespace {

// objdump -d: per function, the mnemonics of its instructions (data words
// left out), width qualifiers dropped. Headers of other symbols (the local
// labels of the export) continue the function they stand in.
std::map<std::string, std::vector<std::string>> FunctionMnemonics(const std::string& file,
                                                                  const std::set<std::string>& functions) {
  std::map<std::string, std::vector<std::string>> out;
  FILE* p = popen(("arm-none-eabi-objdump -d " + file + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[1024];
  std::string current;
  while (fgets(line, sizeof line, p)) {
    unsigned long long a = 0;
    char name[512];
    if (sscanf(line, "%llx <%511[^>]>:", &a, name) == 2) {
      if (functions.count(name)) current = name;
      else if (name[0] != '_' || current.empty()) current.clear();
      continue;
    }
    if (strncmp(line, "Disassembly of section", 22) == 0) current.clear();
    int used = 0;
    if (current.empty() || sscanf(line, " %llx:%n", &a, &used) != 1 || line[used] != '\t') continue;
    const char* tab = strchr(line + used + 1, '\t');
    if (!tab) continue;
    std::string mn;
    for (const char* q = tab + 1; *q && *q != '\t' && *q != '\n' && *q != ' '; q++) mn += *q;
    if (mn.empty() || mn[0] == '.') continue;
    if (mn.size() > 2 && (mn.compare(mn.size() - 2, 2, ".n") == 0 || mn.compare(mn.size() - 2, 2, ".w") == 0))
      mn.resize(mn.size() - 2);
    out[current].push_back(mn);
  }
  pclose(p);
  return out;
}

struct AsmExportTest : ::testing::TestWithParam<const char*> {};

TEST_P(AsmExportTest, AssemblesAndKeepsEveryFunctionsInstructions) {
  if (!HaveTool("arm-none-eabi-as") || !HaveTool("arm-none-eabi-objdump")) GTEST_SKIP();
  const std::string name = GetParam();
  PROGRAM program(name, CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  QTemporaryDir dir;
  const QString src = dir.filePath("out.s");
  QString error;
  ASSERT_EQ(DASM_ExportAsm(src, false, &error), 0) << error.toStdString();
  const std::string obj = dir.filePath("out.o").toStdString();
  const std::string log = dir.filePath("as.log").toStdString();
  const int rc = system(("arm-none-eabi-as -mcpu=cortex-m3 -mthumb -o " + obj + " " + src.toStdString() + " > " +
                         log + " 2>&1")
                            .c_str());
  QFile f(QString::fromStdString(log));
  f.open(QIODevice::ReadOnly);
  const QByteArray messages = f.readAll();
  ASSERT_EQ(rc, 0) << messages.left(3000).toStdString();
  EXPECT_FALSE(messages.contains("Error")) << messages.left(3000).toStdString();

  // movw/movt pairs that build a program address are written with the
  // label's halves: each pair is a relocation of the assembled object.
  QFile source(src);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray text = source.readAll();
  // A linked program's symbol table is a section of fixed-size entries.
  EXPECT_TRUE(QString::fromLatin1(text).contains(QRegularExpression("\\n    Relocation symbols available: +Yes\\n")))
      << text.left(1500).toStdString();
  const int pairs = int(text.count("#:upper16:"));
  EXPECT_EQ(int(text.count("#:lower16:")), pairs);
  if (name == "demo_cm3_clang_O0_dw5") {
    EXPECT_GT(pairs, 4) << "clang builds addresses of the program image with movw/movt";
  }
  if (name == "adrpool_cm3") {
    // ADRs into a literal area name the function's pool label, the pool
    // holds the words they point at: two for a doubleword load, one each
    // for a word load, the second ADR of a function past the first's word.
    const QString source = QString::fromLatin1(text);
    for (const char* pattern :
         {"\\n\\s+adr\\s+R0, _pool_dual_pool_1\\n",
          "\\n_pool_dual_pool_1:\\n\\s+\\.word\\s+0x11111111\\n\\s+\\.word\\s+0x22222222\\n\\s+\\.pool\\n",
          "\\n\\s+adr\\s+R2, _pool_word_pool_1\\n", "\\n_pool_word_pool_1:\\n\\s+\\.word\\s+0x33333333\\n\\s+\\.pool\\n",
          "\\n\\s+adr\\s+R0, _pool_two_pool_1\\n", "\\n\\s+adr\\s+R2, _pool_two_pool_1 \\+ 0x4\\n",
          "\\n_pool_two_pool_1:\\n\\s+\\.word\\s+0x44444444\\n\\s+\\.word\\s+0x55555555\\n\\s+\\.pool\\n"})
      EXPECT_TRUE(source.contains(QRegularExpression(pattern))) << pattern << "\n" << source.toStdString();
  }
  int relocations = 0;
  FILE* r = popen(("arm-none-eabi-objdump -r " + obj + " 2>/dev/null").c_str(), "r");
  char rl[1024];
  while (r && fgets(rl, sizeof rl, r)) relocations += strstr(rl, "R_ARM_THM_MOVT_ABS") != nullptr;
  if (r) pclose(r);
  EXPECT_EQ(relocations, pairs);

  // Per function: the original's instruction sequence and the result's.
  std::set<std::string> functions;
  FILE* p = popen(("arm-none-eabi-nm " + FirmwarePath(name) + " 2>/dev/null").c_str(), "r");
  char line[1024];
  while (p && fgets(line, sizeof line, p)) {
    unsigned long long a;
    char type;
    char sym[900];
    if (sscanf(line, "%llx %c %899s", &a, &type, sym) == 3 && (type == 'T' || type == 't') && sym[0] != '$')
      functions.insert(sym);
  }
  if (p) pclose(p);
  const auto original = FunctionMnemonics(FirmwarePath(name), functions);
  const auto rebuilt = FunctionMnemonics(obj, functions);
  // The rewrites that change an encoding on purpose: a literal load of a
  // constant the assembler can build directly becomes a move; an ADR that
  // names its pool label (".W" dropped) is assembled in the 16- or the
  // 32-bit form, which objdump shows as add or addw.
  static const std::set<std::pair<std::string, std::string>> rewrites = {
      {"ldr", "mov"}, {"ldr", "movs"}, {"ldr", "mvn"}, {"ldr", "movw"}, {"add", "addw"}, {"addw", "add"}};
  int compared = 0, rewritten = 0;
  for (const auto& [fn, seq] : original) {
    auto it = rebuilt.find(fn);
    if (it == rebuilt.end() || seq.empty()) continue;
    // Trailing padding the linker put after a function is no instruction
    // of the export; the shorter sequence is compared.
    const size_t n = std::min(seq.size(), it->second.size());
    EXPECT_LE(seq.size() - n, 2u) << name << " " << fn << ": " << seq.size() << " vs " << it->second.size();
    for (size_t i = 0; i < n; ++i) {
      if (seq[i] == it->second[i]) continue;
      if (rewrites.count({seq[i], it->second[i]})) {
        ++rewritten;
        continue;
      }
      ADD_FAILURE() << name << " " << fn << " #" << i << ": " << seq[i] << " became " << it->second[i];
      break;
    }
    ++compared;
  }
  EXPECT_GT(compared, name == "adrpool_cm3" ? 3 : 10) << name;
  RecordProperty("rewritten", rewritten);
}

INSTANTIATE_TEST_SUITE_P(Programs, AsmExportTest,
                         ::testing::Values("demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "cxx_cm3_O0_dw5",
                                           "demo_cm3_clang_O0_dw5", "adrpool_cm3"));

TEST(AsmExport, NoProgramGivesMinusOneAndNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("none.s");
  QString error;
  EXPECT_EQ(DASM_ExportAsm(path, false, &error), -1);
  EXPECT_FALSE(QFile::exists(path));
}

TEST(AsmExport, UnwritablePathGivesMinusOne) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  QString error;
  EXPECT_EQ(DASM_ExportAsm("/dev/full", false, &error), -1);
  QTemporaryDir dir;
  const QString file = dir.filePath("plain");
  QFile(file).open(QIODevice::WriteOnly);
  EXPECT_EQ(DASM_ExportAsm(file + "/below.s", false, &error), -1) << "a path below a regular file";
  EXPECT_EQ(DASM_ExportAsm(dir.path(), false, &error), -1) << "a folder";
}

}  // namespace

namespace {

TEST(AsmExport, BigEndianWordsInTheProgramsByteOrder) {
  if (!HaveTool("arm-none-eabi-objdump")) GTEST_SKIP();
  PROGRAM program("demo_cm3be_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  // The first vector as objdump reads the section's bytes (big-endian).
  FILE* p = popen(("arm-none-eabi-objdump -s -j .isr_vector " + FirmwarePath("demo_cm3be_O0_dw5")).c_str(), "r");
  char line[512];
  unsigned first = 0;
  while (p && fgets(line, sizeof line, p))
    if (sscanf(line, " 0000 %8x", &first) == 1) break;
  if (p) pclose(p);
  ASSERT_NE(first, 0u);
  QTemporaryDir dir;
  const QString src = dir.filePath("be.s");
  QString error;
  ASSERT_EQ(DASM_ExportAsm(src, false, &error), 0) << error.toStdString();
  QFile f(src);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(f.readAll());
  const QString word = QString("%1").arg(first, 8, 16, QChar('0')).toUpper();
  EXPECT_TRUE(text.contains(QRegularExpression("\\.word\\s+0x" + word))) << word.toStdString();
  if (HaveTool("arm-none-eabi-as")) {
    EXPECT_EQ(system(("arm-none-eabi-as -mbig-endian -mcpu=cortex-m3 -mthumb -o " + dir.filePath("be.o").toStdString() +
                      " " + src.toStdString() + " > /dev/null 2>&1")
                         .c_str()),
              0);
  }
}

}  // namespace

namespace {

// A word table in Thumb code whose entries lead to code in both states: an
// entry to ARM code is the plain label, one to Thumb code the label + 1;
// the text assembles again for the same core.
TEST(AsmExport, WordTableEntriesKeepTheirTargetsState) {
  if (!HaveTool("arm-none-eabi-as")) GTEST_SKIP();
  const U32 cortexR4 = 0x0F0000FFu;  // an A/R-profile core: ARM and Thumb state
  PROGRAM program("armstate_cr4", cortexR4);
  ASSERT_TRUE(program.up);
  QTemporaryDir dir;
  const QString src = dir.filePath("states.s");
  QString error;
  ASSERT_EQ(DASM_ExportAsm(src, false, &error), 0) << error.toStdString();
  QFile f(src);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromLatin1(f.readAll());
  EXPECT_TRUE(text.contains(QRegularExpression("\\n\\s+\\.word\\s+arm_case\\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("\\n\\s+\\.word\\s+thumb_case \\+ 1\\n"))) << text.toStdString();
  // The ARM functions are marked so, the Thumb ones as Thumb functions.
  EXPECT_TRUE(text.contains(QRegularExpression("\\n    \\.arm\\n(    \\.balign 4\\n)?    \\.type arm_case, %function\\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("\\n    \\.arm\\n    \\.type Reset_Handler, %function\\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("\\n    \\.thumb_func\\n(    \\.balign 4\\n)?    \\.type thumb_case, %function\\n"))) << text.toStdString();
  const std::string log = dir.filePath("as.log").toStdString();
  EXPECT_EQ(system(("arm-none-eabi-as -mcpu=cortex-r4 -o " + dir.filePath("states.o").toStdString() + " " +
                    src.toStdString() + " > " + log + " 2>&1")
                       .c_str()),
            0)
      << [&] {
           QFile messages(QString::fromStdString(log));
           messages.open(QIODevice::ReadOnly);
           return messages.readAll().toStdString();
         }();
}

}  // namespace
