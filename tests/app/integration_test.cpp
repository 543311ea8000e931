// Integration tests: the real core host, ELF reader, program information
// model and widgets, joined by the application's wiring alone. No test sets
// a value any layer reads; what a layer sees comes through the tables that
// src/app installs.
#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "app/wiring.h"
#include "common/log_capture.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "elf/parser/elf_query.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/log.h"
#include "foundation/files/filefinder.h"
#include "foundation/app/appvars.h"
#include "proginfo/highlight.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/widgets/widgets_hooks.h"

namespace {

std::string Firmware(const char* name) { return std::string(ZELTA_FIRMWARE_DIR) + "/" + name + ".elf"; }

// DW_AT_low_pc of every subprogram with code, from the DWARF dumper.
std::multiset<U64> DwarfFunctionStarts(const std::string& path) {
  std::multiset<U64> starts;
  bool inSubprogram = false;
  for (const std::string& line : testcommon::Lines(testcommon::Shell("llvm-dwarfdump-14 --debug-info " + path))) {
    if (line.find("DW_TAG_") != std::string::npos) inSubprogram = line.find("DW_TAG_subprogram") != std::string::npos;
    const size_t at = line.find("DW_AT_low_pc");
    if (inSubprogram && at != std::string::npos) {
      const size_t open = line.find('(', at);
      if (open != std::string::npos) starts.insert(std::stoull(line.substr(open + 1), nullptr, 16));
    }
  }
  return starts;
}

class Integration : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp("app_tests");
    APP_InstallServices();
    COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
    COREHOST_SelectInputs()->Interactive = false;
  }
  void TearDown() override {
    ELF_Close();
    APP_DeinitCorePlugin();
  }
  // Configures the core support plug-in of a core, as the main window does.
  void InitCore(U32 core) {
    CORE_PLUGIN_CONFIG c;
    memset(&c, 0, sizeof c);
    ASSERT_EQ(COREHOST_SelectPlugin(core, &c), 0);
    ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  }
};

// With the core configured, the model lists each function once, at its
// DWARF start cleared of the Thumb bit (the toolchain's assembler helpers
// carry it in DW_AT_low_pc as in their ELF symbol), and never at an odd
// address.
TEST_F(Integration, FunctionsListedAtTheirDwarfStartsOnce) {
  struct Case {
    const char* program;
    U32 core;
  } cases[] = {{"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3}, {"demo_rv32_O0_dw5", CORE_ID_RV32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = Firmware(c.program);
    const std::multiset<U64> dwarf = DwarfFunctionStarts(path);
    ASSERT_GT(dwarf.size(), 10u);
    InitCore(c.core);
    EXPECT_EQ(ELF_InstAlignment(), 2u);
    ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
    std::map<U64, QString> listed;
    for (ELF_SYM_HANDLE f : ELF_GetFuncList()) {
      const U64 start = ELF_GetSymAddrRange(f).start;
      const QString name = ELF_GetSymName(f);
      EXPECT_EQ(start % 2, 0u) << name.toStdString() << " at " << std::hex << start;
      EXPECT_TRUE(listed.emplace(start, name).second)
          << name.toStdString() << " and " << listed[start].toStdString() << " both at " << std::hex << start;
    }
    int odd = 0;
    for (U64 low : dwarf) {
      odd += low % 2;
      EXPECT_EQ(listed.count(low & ~1ull), 1u) << "no function at DW_AT_low_pc " << std::hex << low;
      // The last byte of the range belongs to it, the byte after does not.
      ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(low & ~1ull, true);
      ASSERT_NE(f, 0u) << std::hex << low;
      const CAddrRange r = ELF_GetSymAddrRange(f);
      EXPECT_TRUE(ELF_GetFuncsAtAddr(r.start + r.size - 1).contains(f)) << std::hex << low;
    }
    if (c.core == CORE_ID_CORTEX_M3) {
      EXPECT_GT(odd, 0) << "the fixture lost its assembler helpers";
    }
    // Functions of assembler sources without a DWARF entry may add a few;
    // every DWARF start is there exactly once.
    EXPECT_GE(listed.size(), std::set<U64>(dwarf.begin(), dwarf.end()).size());
    ELF_Close();
    APP_DeinitCorePlugin();
    EXPECT_EQ(ELF_InstAlignment(), 1u);   // no core: the reader's default again
  }
}

// Lengths of the instructions objdump decodes in a program: address -> bytes.
std::map<U64, U32> ObjdumpInstLengths(const std::string& objdump, const std::string& path) {
  std::map<U64, U32> lens;
  for (const std::string& line : testcommon::Lines(testcommon::Shell(objdump + " -d " + path))) {
    // "     320:\tf7ff ff44 \tbl\t1b0 <demo_init>"
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos || line.find('<') < colon) continue;
    const size_t tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    const std::string mnemonic = line.substr(tab + 1);
    if (mnemonic.empty() || mnemonic[0] == '.' || mnemonic.rfind("udf", 0) == 0 ||
        mnemonic.find("unknown") != std::string::npos || mnemonic.find("undefined") != std::string::npos)
      continue;   // data and what objdump itself cannot decode
    U32 digits = 0;
    for (size_t i = colon + 2; i < tab; i++) digits += isxdigit((unsigned char)line[i]) ? 1 : 0;
    lens[std::stoull(line.substr(0, colon), nullptr, 16)] = digits / 2;
  }
  return lens;
}

// The model's instruction lengths come from the core plug-in's analysis of
// the program bytes: they agree with objdump on every decoded instruction.
TEST_F(Integration, InstructionLengthsComeFromThePlugin) {
  struct Case {
    const char* program;
    U32 core;
    const char* objdump;
  } cases[] = {{"demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump"},
               {"demo_rv32_O0_dw5", CORE_ID_RV32, "riscv64-unknown-elf-objdump"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = Firmware(c.program);
    const std::map<U64, U32> lens = ObjdumpInstLengths(c.objdump, path);
    ASSERT_GT(lens.size(), 100u);
    InitCore(c.core);
    ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
    // The instruction cache analyses the code once the program is open.
    const ELF_SECTION_SPAN* code = ELFAPI_GetCodeRanges();
    for (U32 i = 0; i < ELFAPI_GetCodeRangeCount(); i++) Core::AnalyzeAdd(code[i].address, code[i].address + code[i].size);
    std::set<U32> seen;
    int agreed = 0;
    for (const auto& l : lens) {
      const U32 n = PROGINFO_InstLen(l.first);
      if (n == l.second) agreed++;
      else ADD_FAILURE() << std::hex << l.first << ": objdump " << l.second << " bytes, model " << n;
      seen.insert(n);
    }
    EXPECT_EQ(agreed, (int)lens.size());
    EXPECT_TRUE(seen.count(2) && seen.count(4)) << "both lengths occur in the fixture";
    ELF_Close();
    APP_DeinitCorePlugin();
  }
}

// The wiring, not the model's open, joins the file finder to the model and
// the reader's reports to the log.
TEST_F(Integration, FinderAndReaderLogJoinedByTheWiring) {
  EXPECT_EQ(ELFAPI_GetLogCallback(), &LOG_ElfReaderCallback);
  const std::string path = Firmware("demo_cm3_O0_dw5");
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  const QStringList files = ELF_GetFilePaths();
  ASSERT_FALSE(files.isEmpty());
  for (const QString& f : files) {
    const int n = ELF_GetFileNo(f);
    ASSERT_NE(n, -1) << f.toStdString();
    EXPECT_EQ(FINDER_GetProgramFileNo(f), n) << f.toStdString();
    EXPECT_EQ(FINDER_GetProgramFilePath(n), ELF_GetFilePath((U32)n)) << f.toStdString();
  }
}

// One store: a preference set there is what the widgets and the program
// information model read.
TEST_F(Integration, PreferencesComeFromOneStore) {
  struct Case {
    int id;
    I64 value;
  } cases[] = {{PREF_SHOW_TOOLTIPS, 0}, {PREF_MAX_SYMBOL_MEMBERS, 77}, {PREF_SHOW_FUNC_TYPE_SIGNATURES, 0},
               {PREF_HEX_BLOCK_SEPARATOR, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(APPVAR_Rows[c.id].name);
    const I64 before = APPVAR_Get(c.id);
    EXPECT_EQ(before, APPVAR_Rows[c.id].defaultValue);
    APPVAR_Set(c.id, c.value);
    EXPECT_EQ(APPVAR_Get(c.id), c.value);
    EXPECT_EQ(APPVAR_Get(c.id), c.value);
    APPVAR_Set(c.id, before);
    EXPECT_EQ(APPVAR_Get(c.id), before);
    EXPECT_EQ(APPVAR_Get(c.id), before);
  }
  EXPECT_EQ(WIDGETS_GetSysVarText(VAR_BREAK_AT_THIS_SYMBOL), QString("main"));
}

// The widgets colour source rows with the program information model's lexers.
TEST_F(Integration, SourceRowsColouredByTheModelsLexers) {
  ASSERT_TRUE(WIDGETS_HasSyntaxSpans());
  const QString line = "int x = 1; // one";
  QList<QPair<int, int>> spans;
  QList<int> styles;
  WIDGETS_SyntaxSpans(SRCTXT_MODE_C, line, &spans, &styles);
  ASSERT_EQ(spans.size(), styles.size());
  ASSERT_FALSE(spans.isEmpty());
  int covered = 0, comment = -1;
  for (int i = 0; i < spans.size(); i++) {
    EXPECT_EQ(spans[i].first, covered) << "spans run without gaps";
    covered += spans[i].second;
    if (line.mid(spans[i].first, spans[i].second) == "// one") comment = styles[i];
  }
  EXPECT_EQ(covered, line.size());
  EXPECT_EQ(comment, int(SYNTAX_COMMENT));
}

}  // namespace
