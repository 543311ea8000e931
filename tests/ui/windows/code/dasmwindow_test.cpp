// dasmwindow_test.cpp: the disassembly window over real Cortex-M3 and RV32
// program files: lines against objdump and nm, the block's invariants under
// go-tos, scrolls and extensions, texts, copy, history and side-bar clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "code_fixture.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/text/units.h"
#include "proginfo/proginfo.h"
#include "ui/windows/code/sidebar.h"

using namespace codetest;

namespace {

// Lower case without the width qualifier objdump adds (".n", ".w").
std::string BaseMnemonic(std::string m) {
  for (char& c : m) c = char(tolower((unsigned char)c));
  if (m.size() > 2 && (m.compare(m.size() - 2, 2, ".n") == 0 || m.compare(m.size() - 2, 2, ".w") == 0))
    m.resize(m.size() - 2);
  return m;
}

// The plug-in's disassembler and objdump spell some instructions
// differently (the encodings are compared exactly besides): plug-in word,
// objdump word.
bool SameMnemonic(const std::string& plugin, const std::string& objdump) {
  static const std::set<std::pair<std::string, std::string>> aliases = {
      {"dcd", ".word"},    {"bhs", "bcs"},      {"blo", "bcc"},       {"lsllo", "lslcc"},  {"orrlo", "orrcc"},
      {"stm", "stmia"},    {"ldm", "ldmia"},    {"push", "stmdb"},    {"pop", "ldmia"},    {"rsblt", "neglt"},
      {"rsbne", "negne"},  {"rsbs", "negs"},    {"rsbmi", "negmi"},   {"lsrs", "movs"},    {"lsls", "movs"},
      {"lslsne", "movsne"}, {"rrx", "mov"},     {"lsr", "mov"},       {"lsl", "mov"},      {"asr", "mov"},
      {"dcw", ".short"},   {"dcb", ".byte"}};
  std::string a = BaseMnemonic(plugin);
  const std::string b = BaseMnemonic(objdump);
  // The unsigned conditions: lo/hs against objdump's cc/cs.
  if (a.size() > 2 && (a.compare(a.size() - 2, 2, "lo") == 0 || a.compare(a.size() - 2, 2, "hs") == 0))
    a = a.substr(0, a.size() - 2) + (a.back() == 'o' ? "cc" : "cs");
  return a == b || aliases.count({a, b});
}

// Checks what must hold of every block: sorted, one group per address with
// the instruction line last, and indexes inside the block.
void ExpectInvariants(const CDisassemblyWindow* w, const char* where) {
  const QVector<DASM_LINE>& lines = w->GetBlock().lines;
  std::set<U64> seen;
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      ASSERT_LE(lines[i - 1].addr, lines[i].addr) << where << " line " << i;
    }
    const bool lastOfGroup = i + 1 == lines.size() || lines[i + 1].addr != lines[i].addr;
    if (lastOfGroup) {
      ASSERT_EQ(lines[i].text, QString(" ")) << where << " instruction line " << i;
      ASSERT_TRUE(seen.insert(lines[i].addr).second) << where << " address twice " << std::hex << lines[i].addr;
    } else {
      ASSERT_NE(lines[i].text, QString(" ")) << where << " extra line " << i;
    }
  }
  const QPoint c = w->GetCursor(), a = w->GetAnchor();
  ASSERT_TRUE(c.y() >= -1 && c.y() < lines.size()) << where;
  ASSERT_TRUE(a.y() >= -1 && a.y() < lines.size()) << where;
}

struct DasmTest : ::testing::Test {
  static void SetPrefs(bool labels, bool source) {
    APPVAR_Set(PREF_SHOW_ASM_LABELS, labels);
    APPVAR_Set(PREF_SHOW_ASM_SOURCE, source);
  }
  void TearDown() override {
    SetPrefs(true, true);
    APPVAR_Set(PREF_HIDE_MAPPING_SYMBOL_LABELS, 1);
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
    STR_SetBlockSeparators(1, 0, 0);
    if (CDisassemblyWindow* w = CDisassemblyWindow::Existing()) {
      w->SetPreference(PREF_SHOW_ASM_LABELS, 1);
      w->Clear();
    }
  }
};

// Every instruction line of every function against objdump: address,
// length, encoding bytes and mnemonic.
void CompareWithObjdump(const std::string& name, U32 core, const std::string& tool, bool mnemonics) {
  if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  PROGRAM program(name, core);
  ASSERT_TRUE(program.up);
  const auto dump = Objdump(tool, FirmwarePath(name));
  ASSERT_FALSE(dump.empty());
  CDisassemblyWindow* w = Window();
  ELF_SYM_HANDLES funcs;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    funcs = FuncList;
  }
  ASSERT_FALSE(funcs.isEmpty());
  int checked = 0, mnemonicMisses = 0;
  QStringList misses;
  for (ELF_SYM_HANDLE f : funcs) {
    const CAddrRange r = ELF_GetSymAddrRange(f);
    if (r.size == 0 || r.start == ~0ull) continue;
    w->GotoAddress(r.start, true, false);
    Settle(w);
    for (const DASM_LINE& line : w->GetBlock().lines) {
      if (line.text != " " || line.addr < r.start || line.addr >= r.start + r.size) continue;
      auto it = dump.find(line.addr);
      if (it == dump.end()) {
        // objdump prints runs of zero bytes as "..." and nothing for
        // sections without contents.
        EXPECT_EQ(w->GetEncodingText(line.addr).remove(' ').remove('0').remove('?'), QString())
            << name << ": no objdump line at " << std::hex << line.addr;
        continue;
      }
      EXPECT_EQ(Core::GetInstLen(line.addr), it->second.length) << name << std::hex << " @" << line.addr;
      QString enc = w->GetEncodingText(line.addr).remove(' ').toLower();
      QString want = QString::fromStdString(it->second.encoding).remove(' ').toLower();
      EXPECT_EQ(enc, want) << name << std::hex << " @" << line.addr;
      if (mnemonics) {
        const std::string got = INSTWALK_GetCachedText(line.addr).section(QRegularExpression("\\s"), 0, 0).toStdString();
        if (!SameMnemonic(got, it->second.mnemonic)) {
          ++mnemonicMisses;
          if (misses.size() < 20)
            misses << QString("%1: %2 vs %3").arg(line.addr, 0, 16).arg(QString::fromStdString(got),
                                                                       QString::fromStdString(it->second.mnemonic));
        }
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 50) << name;
  EXPECT_EQ(mnemonicMisses, 0) << name << "\n" << misses.join("\n").toStdString();
}

TEST_F(DasmTest, InstructionLinesMatchObjdumpCm3O0) {
  CompareWithObjdump("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", true);
}
TEST_F(DasmTest, InstructionLinesMatchObjdumpCm3O2) {
  CompareWithObjdump("demo_cm3_O2_dw4", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", true);
}
TEST_F(DasmTest, InstructionLinesMatchObjdumpCxx) {
  CompareWithObjdump("cxx_cm3_O0_dw5", CORE_ID_CORTEX_M3, "arm-none-eabi-objdump", true);
}
TEST_F(DasmTest, InstructionLinesMatchObjdumpRv32) {
  CompareWithObjdump("demo_rv32_O0_dw5", CORE_ID_RV32, "riscv64-unknown-elf-objdump", false);
}

// nm's symbols at an address, without mapping symbols and local labels.
std::map<U64, std::set<std::string>> NmSymbols(const std::string& elf, bool mapping) {
  std::map<U64, std::set<std::string>> out;
  FILE* p = popen(("arm-none-eabi-nm -n --special-syms " + elf + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    unsigned long long a = 0;
    char type = 0;
    char name[900];
    if (sscanf(line, "%llx %c %899s", &a, &type, name) != 3) continue;
    const bool isMapping = name[0] == '$';
    if (isMapping != mapping || name[0] == '.') continue;
    if (type != 'T' && type != 't' && !(mapping && (type == 't' || type == 'd'))) continue;
    out[a].insert(name);
  }
  pclose(p);
  return out;
}

TEST_F(DasmTest, LabelLinesAreTheSymbolsAtTheAddress) {
  if (!HaveTool("arm-none-eabi-nm")) GTEST_SKIP();
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const std::string elf = FirmwarePath("demo_cm3_O0_dw5");
  const auto nm = NmSymbols(elf, false);
  CDisassemblyWindow* w = Window();
  SetPrefs(true, false);
  w->SetPreference(PREF_SHOW_ASM_SOURCE, 0);
  int checked = 0;
  for (const auto& [addr, names] : nm) {
    const U64 a = addr & ~1ull;
    const QVector<DASM_LINE> extra = w->GetLineText(a);
    std::set<std::string> got;
    // Functions show with their parameter list.
    for (const DASM_LINE& l : extra) got.insert(l.text.section('(', 0, 0).toStdString());
    QStringList texts;
    for (const DASM_LINE& l : extra) texts << l.text;
    for (const std::string& n : names)
      EXPECT_TRUE(got.count(n)) << n << " @" << std::hex << a << " got " << texts.join("|").toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 5);
  // Mapping symbols: hidden by the preference, shown as the core names them.
  const auto mapping = NmSymbols(elf, true);
  ASSERT_FALSE(mapping.empty());
  const U64 m = mapping.begin()->first;
  APPVAR_Set(PREF_HIDE_MAPPING_SYMBOL_LABELS, 1);
  for (const DASM_LINE& l : w->GetLineText(m)) EXPECT_FALSE(l.text.startsWith('$')) << l.text.toStdString();
  APPVAR_Set(PREF_HIDE_MAPPING_SYMBOL_LABELS, 0);
  const QString label = ELF_GetCodeLabel(m, true);
  bool found = false;
  for (const DASM_LINE& l : w->GetLineText(m)) found |= l.text == label;
  EXPECT_TRUE(found) << "mapping label " << label.toStdString();
}

// readelf's decoded line table: the addresses where a line starts.
std::set<U64> LineStarts(const std::string& elf) {
  std::set<U64> out;
  FILE* p = popen(("readelf --debug-dump=decodedline " + elf + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char line[2048];
  while (fgets(line, sizeof line, p)) {
    char file[1024];
    unsigned long long ln = 0, a = 0;
    if (sscanf(line, "%1023s %llu %llx", file, &ln, &a) == 3 && ln > 0) out.insert(a);
  }
  pclose(p);
  return out;
}

TEST_F(DasmTest, SourceLinesStandWhereALineStarts) {
  if (!HaveTool("readelf")) GTEST_SKIP();
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const std::set<U64> starts = LineStarts(FirmwarePath("demo_cm3_O0_dw5"));
  ASSERT_FALSE(starts.empty());
  CDisassemblyWindow* w = Window();
  SetPrefs(false, true);
  w->SetPreference(PREF_SHOW_ASM_LABELS, 0);
  const ELF_SYM_HANDLE main = ELF_GetMainFunc();
  ASSERT_NE(main, 0u);
  w->GotoAddress(ELF_GetSymAddr(main), true, false);
  Settle(w);
  int sources = 0;
  const QVector<DASM_LINE>& lines = w->GetBlock().lines;
  for (int i = 0; i < lines.size(); ++i) {
    if (!w->IsExtraLine(i)) continue;
    EXPECT_TRUE(starts.count(lines[i].addr)) << std::hex << lines[i].addr;
    EXPECT_TRUE(lines[i].srcLoc.IsValid());
    ++sources;
  }
  EXPECT_GT(sources, 3);
  // An instruction of main where a line starts has its source line above.
  const U64 a = ELF_GetSymAddr(main);
  EXPECT_TRUE(starts.count(a));
  EXPECT_TRUE(w->IsExtraLine(w->GetLineOfAddr(a) - 1));
}

TEST_F(DasmTest, BlockInvariantsHoldUnderGoTosScrollsAndExtensions) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  ELF_SYM_HANDLES funcs;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    funcs = FuncList;
  }
  QRandomGenerator rng(1234);
  for (int step = 0; step < 120; ++step) {
    const int op = int(rng.bounded(6));
    if (op == 0) {
      const U64 a = ELF_GetSymAddr(funcs[int(rng.bounded(int(funcs.size())))]);
      w->GotoAddress(a + 2 * rng.bounded(8), true, rng.bounded(2) != 0);
    } else if (op == 1) {
      w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderPageStepSub);
    } else if (op == 2) {
      w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderPageStepAdd);
    } else if (op == 3) {
      QKeyEvent key(QEvent::KeyPress, rng.bounded(2) ? Qt::Key_Up : Qt::Key_PageDown,
                    rng.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier);
      w->OnKeyPressed(&key);
    } else if (op == 4) {
      QTest::mouseClick(w->GetCanvas(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(int(rng.bounded(300)), int(rng.bounded(300))));
    } else {
      w->resize(900, 40 + int(rng.bounded(500)));
    }
    Settle(w);
    ExpectInvariants(w, ("random step " + std::to_string(step) + " op " + std::to_string(op)).c_str());
    if (HasFatalFailure()) return;
    const int rows = w->GetVisibleRowCount();
    EXPECT_GE(w->GetTopLine(), 0) << step;
    EXPECT_LE(w->GetTopLine() + rows, qMax(rows, int(w->GetBlock().lines.size()) + 1)) << step;
  }
  // A height of one row and of nothing at all.
  for (int h : {w->GetLineHeight() + 3, 0}) {
    w->resize(900, h);
    Settle(w);
    ExpectInvariants(w, "small");
  }
  w->resize(900, 400);
  Settle(w);
}

TEST_F(DasmTest, GoToNearTheTopPrependsAndShiftsTheCursor) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  const ELF_SYM_HANDLE main = ELF_GetMainFunc();
  const U64 target = ELF_GetSymAddr(main) + 8;
  w->GotoAddress(target, false, false);
  Settle(w);
  ExpectInvariants(w, "go to");
  const int line = w->GetLineOfAddr(target);
  ASSERT_GE(line, 0);
  EXPECT_EQ(w->GetCursor().y(), line) << "the cursor follows its address";
  // Scrolling above the block extends it upwards.
  const U64 first = w->GetFirstAddr();
  for (int i = 0; i < 5; ++i) w->OnVertScrollbarActionTriggered(QAbstractSlider::SliderPageStepSub);
  Settle(w);
  ExpectInvariants(w, "prepend");
  EXPECT_LT(w->GetFirstAddr(), first);
  EXPECT_EQ(w->GetLineAddr(w->GetCursor().y()), target);
}

TEST_F(DasmTest, AlignAddressRemovesTheOddBit) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  EXPECT_EQ(w->AlignAddress(0x1001, false), 0x1000u);
  EXPECT_EQ(w->AlignAddress(~0ull, true), ~0ull);
  const U64 a = ELF_GetSymAddr(ELF_GetMainFunc());
  w->GotoAddress(a + 1, true, false);
  EXPECT_EQ(w->GetLineAddr(w->GetCursor().y()), a);
  // Addresses nowhere in the program: no crash, lines stay sorted.
  for (U64 x : {0ull, 0xFFFFFFFEull, 0x7FFFFFF0ull, ~0ull - 1}) {
    w->GotoAddress(x, true, false);
    Settle(w, 1000);
    ExpectInvariants(w, "outside");
  }
}

TEST_F(DasmTest, CommentsAlignAtColumn45) {
  struct Case {
    QString in, out;
  } cases[] = {
      {QString(17, 'x') + "; c", QString(17, 'x') + QString(28, ' ') + "; c"},
      {QString(50, 'x') + "; c", QString(50, 'x') + " ; c"},
      {"ldr r0, [pc, #4] // x ; y", "ldr r0, [pc, #4]" + QString(45 - 17, ' ') + " // x ; y"},
      {"nop", "nop"},
  };
  for (const Case& c : cases) EXPECT_EQ(CDisassemblyWindow::AlignComment(c.in), c.out) << c.in.toStdString();
}

TEST_F(DasmTest, AddressTextsFollowTheSeparatorPreference) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  struct Case {
    int sep;
    QString text;
  } cases[] = {{0, "80001000"}, {1, "80001000"}, {5, "8000_1000"}};
  for (const Case& c : cases) {
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, c.sep);
    STR_SetBlockSeparators(c.sep, 0, 0);
    EXPECT_EQ(w->FormatAddress(0x80001000), c.text) << c.sep;
  }
}

TEST_F(DasmTest, CopyTextsOfStreamAndBlockSelections) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  SetPrefs(false, false);
  w->SetPreference(PREF_SHOW_ASM_LABELS, 0);
  const U64 a = ELF_GetSymAddr(ELF_GetMainFunc());
  w->GotoAddress(a, false, false);
  Settle(w);
  const int l = w->GetLineOfAddr(a);
  ASSERT_GE(l, 0);
  QPaintEvent paint(w->GetCanvas()->rect());
  w->OnPaint(w->GetCanvas());  // widest text from the painted lines
  // Stream: from column 2 of the first line to column 5 of the third.
  w->SetCursorTextPos(QPoint(2, l), false, false);
  w->SetCursorTextPos(QPoint(5, l + 2), true, false);
  const QStringList stream = w->GetSelectedText().split('\n');
  ASSERT_EQ(stream.size(), 3);
  EXPECT_EQ(stream[0], w->GetLineString(l).mid(2));
  EXPECT_EQ(stream[1], w->GetLineString(l + 1));
  EXPECT_EQ(stream[2], w->GetLineString(l + 2).left(5));
  // Block (Alt held): columns 5 to 12 on each of three lines.
  QKeyEvent alt(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
  w->SetCursorTextPos(QPoint(5, l), false, false);
  w->OnKeyPressed(&alt);
  EXPECT_TRUE(w->IsBlockMode());
  w->SetCursorTextPos(QPoint(12, l + 2), true, false);
  const QStringList block = w->GetSelectedText().split('\n');
  ASSERT_EQ(block.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(block[i].length(), 7);
    EXPECT_EQ(block[i], w->GetLineString(l + i).mid(5, 7));
  }
}

TEST_F(DasmTest, HistoryWalk) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  SetPrefs(false, false);
  w->SetPreference(PREF_SHOW_ASM_LABELS, 0);
  w->OnProgramFileOpened("");  // empties the history
  ELF_SYM_HANDLES funcs;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    funcs = FuncList;
  }
  ASSERT_GE(funcs.size(), 4);
  auto at = [&](int i) { return w->AlignAddress(ELF_GetSymAddr(funcs[i]), false); };
  const U64 X = at(0), A = at(1), B = at(2), C = at(3);
  w->GotoAddress(X, false, false);
  w->GotoAddress(A, false, true);
  w->GotoAddress(B, false, true);
  ASSERT_EQ(w->GetHistory().size(), 2);
  EXPECT_EQ(w->GetHistory()[0].second, X);
  EXPECT_EQ(w->GetHistory()[1].second, A);
  EXPECT_EQ(w->GetHistoryPos(), 2);
  w->OnActionGoBackTriggered();
  ASSERT_EQ(w->GetHistory().size(), 3);
  EXPECT_EQ(w->GetHistory()[2].second, B);
  EXPECT_EQ(w->GetHistoryPos(), 1);
  EXPECT_EQ(w->GetCursorAddr(), A);
  w->OnActionGoForwardTriggered();
  EXPECT_EQ(w->GetHistoryPos(), 2);
  EXPECT_EQ(w->GetCursorAddr(), B);
  w->OnActionGoBackTriggered();
  EXPECT_EQ(w->GetCursorAddr(), A);
  w->GotoAddress(C, false, true);
  ASSERT_EQ(w->GetHistory().size(), 2);
  EXPECT_EQ(w->GetHistory()[1].second, A);
  EXPECT_EQ(w->GetHistoryPos(), 2);
  // Back twice from live with one entry: the second keeps position 0.
  w->OnProgramFileOpened("");
  w->GotoAddress(X, false, false);
  w->GotoAddress(A, false, true);
  w->OnActionGoBackTriggered();
  EXPECT_EQ(w->GetHistoryPos(), 0);
  EXPECT_EQ(w->GetCursorAddr(), X);
  w->OnActionGoBackTriggered();
  EXPECT_EQ(w->GetHistoryPos(), 0);
  EXPECT_EQ(w->GetCursorAddr(), X);
}

TEST_F(DasmTest, CancelledGoToMarksTheInvocationAborted) {
  CDisassemblyWindow* w = Window();
  CDisassemblyWindow::InputLocationHook = [](const QString&) { return QString(); };
  CMD_ClearInvocation(CMD_ASM_GOTO_ADDR);
  w->OnActionGotoAddrTriggered();
  EXPECT_TRUE(CMD_IsAborted(CMD_ASM_GOTO_ADDR));
  CDisassemblyWindow::InputLocationHook = nullptr;
}

TEST_F(DasmTest, SideBarClickRunsTheBreakpointCommandWithTheAddress) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDisassemblyWindow* w = Window();
  QWidget form;
  QList<QPair<int, QStringList>> runs;
  // The commands are this form's for the test: a window an earlier test
  // made (the breakpoint window) holds them, enabled as its own selection
  // says, and gets them back afterwards.
  struct Bindings {
    QList<QPair<int, QPointer<QAction>>> before;
    ~Bindings() {
      for (const auto& [id, action] : before)
        if (action) CMD_BindAction(id, action);
    }
  } bindings;
  for (int id : {CMD_BP_SET, CMD_BP_CLEAR, CMD_BP_ENABLE, CMD_BP_DISABLE}) {
    bindings.before.append({id, CMD_GetAction(id)});
    CMD_BindAction(id, new QAction(&form));
    CMD_ConnectSlot(id, &form, [&runs, id] { runs.append({id, CMD_GetArgs(id)}); });
  }
  const U64 a = ELF_GetSymAddr(ELF_GetMainFunc());
  w->GotoAddress(a, false, false);
  Settle(w);
  const int row = w->GetLineOfAddr(a) - w->GetTopLine();
  ASSERT_GE(row, 0);
  w->OnSidebarClicked(row, Qt::RightButton);
  EXPECT_TRUE(runs.isEmpty()) << "the right button only selects";
  w->OnSidebarClicked(row, Qt::LeftButton);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].first, CMD_BP_SET);
  EXPECT_EQ(runs[0].second, QStringList{QString("0x%1").arg(a, 8, 16, QChar('0')).toUpper().replace("0X", "0x")});
  w->OnSidebarClicked(10000, Qt::LeftButton);
  EXPECT_EQ(runs.size(), 1) << "rows outside the block do nothing";
}

TEST_F(DasmTest, EmptyWithoutCorePlugin) {
  CDisassemblyWindow* w = Window();
  EXPECT_TRUE(w->IsEmpty());
  EXPECT_TRUE(w->GetEmptyWindowText(DEBUG_STATE_NO_CONNECTION).startsWith("Target core support plugin not loaded"));
}

}  // namespace
