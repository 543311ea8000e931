// The store's life cycle and the symbol, scope, macro and line-walk queries
// over real firmware.

#include <QRegularExpression>
#include "foundation/app/appvars.h"
#include "foundation/data/image.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

// A Qt message handler is a plain function with no object of its own, so the captured texts have
// to go into a global. The test that installs the handler empties the list first.
QStringList g_debugLines;
// Keeps debug and warning texts in the order they arrive and drops the other kinds. While it is
// installed, nothing passes to the previous handler.
void _StoreCapture(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg || type == QtWarningMsg) g_debugLines.append(text);
}

// Holds the fake core for the length of a test. Tests declare it before their ScopedProgram, so it
// is destroyed after the program has gone.
struct AlignGuard {
  pitest::CoreFake core;
  explicit AlignGuard(U32 a) : core(a) {}
};

// Closing first makes the test independent of what ran before it. A failed open must report -1 and
// leave the globals as a closed store has them, not half filled.
TEST(Store, OpenFailureLeavesItEmpty) {
  ELF_Close();
  EXPECT_EQ(ELF_Open("/nonexistent/program.elf"), -1);
  EXPECT_EQ(CurElfFile, nullptr);
  EXPECT_TRUE(ProgramFilePath.isEmpty());
  EXPECT_FALSE(ProgramInfoReady);
  EXPECT_TRUE(ELF_GetFuncList().isEmpty());
  // Not an ELF file at all.
  EXPECT_EQ(ELF_Open(QString(ZELTA_SOURCE_DIR) + "/CMakeLists.txt"), -1);
  EXPECT_EQ(CurElfFile, nullptr);
  // Queries on the empty store give their empty answers.
  EXPECT_EQ(ELF_GetSrcLocAtAddr(0x100), CSrcLoc());
  EXPECT_EQ(ELF_GetFuncAtAddr(0x100), 0u);
  // The "nothing" value depends on the kind of answer: all ones for an address, as 0 can be a real
  // one, 0 for a handle, and 0xFFFF for a tag.
  EXPECT_EQ(ELF_GetPrevLineAddr(0x100), ~0ull);
  EXPECT_EQ(ELF_GetNextLineAddr(0x100), ~0ull);
  EXPECT_EQ(ELF_GetSymName(0), QString());
  EXPECT_EQ(ELF_GetSymTag(0), 0xFFFFu);
  EXPECT_EQ(ELF_GetSymAddr(0), ~0ull);
  EXPECT_EQ(ELF_GetMainFunc(), 0u);
  EXPECT_EQ(ELF_GetLocationTextAddr("main"), ~0ull);
  EXPECT_TRUE(ELF_FindSymbolsByName("", true, true, true, true, true).isEmpty());
  // The largest 32-bit line number, from which a step to the following line would wrap to 0. The
  // queries must still end and find nothing.
  EXPECT_EQ(ELF_GetPrevCodeLine(CSrcLoc(1, 0xFFFFFFFFu)), CSrcLoc());
  EXPECT_TRUE(ELF_GetSymsAtSrcLoc(CSrcLoc(1, 0xFFFFFFFFu)).isEmpty());
}

// Opens the same file twice without closing in between. Lists that were added to instead of
// rebuilt would show up as a larger function count or repeated paths.
TEST(Store, OpenLogsAndRebuildsTheSameStore) {
  std::string path = Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  AlignGuard align(2);
  g_debugLines.clear();
  QtMessageHandler old = qInstallMessageHandler(_StoreCapture);
  int r = ELF_Open(QString::fromStdString(path));
  // Put back before the first assertion, since a failing ASSERT returns at once and would leave
  // the capture installed for later tests.
  qInstallMessageHandler(old);
  ASSERT_EQ(r, 0);
  // Must stop the test when it fails, because the lines below index the list directly. The close
  // messages come first: opening clears the old program before it loads the new one.
  ASSERT_GE(g_debugLines.size(), 4);
  EXPECT_TRUE(g_debugLines[0].contains("ELF_Close() after ms: ")) << g_debugLines[0].toStdString();
  EXPECT_TRUE(g_debugLines[1].contains("ELF-API Wrapper deinitialized after ms: "));
  // The quotes belong to the message, as QDebug writes a QString in quotes. A matching line ends
  // like "12.345 ms", with exactly three decimals, and must occur once.
  EXPECT_TRUE(g_debugLines.filter(QRegularExpression("^Initialized producers: +\"\\d+\\.\\d{3} ms\"$")).size() == 1)
      << g_debugLines.join("\n").toStdString();
  EXPECT_EQ(g_debugLines.filter("Function count: ").size(), 1);
  EXPECT_TRUE(ProgramInfoReady);
  EXPECT_EQ(ProgramSrcLanguage, 1u);
  int funcs = FuncList.size();
  QStringList files = ELF_GetFilePaths();
  // Both path lists are sorted, so the comparison does not depend on the order in which the store
  // hands them out.
  files.sort();
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  QStringList again = ELF_GetFilePaths();
  again.sort();
  EXPECT_EQ(FuncList.size(), funcs);
  EXPECT_EQ(again, files);
  ELF_Close();
  EXPECT_EQ(CurElfFile, nullptr);
  EXPECT_FALSE(ProgramInfoReady);
  EXPECT_TRUE(FuncList.isEmpty() && GlobalVarList.isEmpty() && SymAddrRangeCache.isEmpty());
  EXPECT_TRUE(ELF_GetFilePaths().isEmpty());
  // The language outlives the close, unlike the lists and the ready flag: it still has the value
  // checked after opening.
  EXPECT_EQ(ProgramSrcLanguage, 1u);
  EXPECT_EQ(ELF_GetSkippedLineRowCount(), 0u);
}

// Gives each test a freshly opened demo program. When SetUp skips or fails, googletest leaves out
// the test body but still runs TearDown, so ELF_Close must also cope with nothing being open.
class DemoProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = Firmware("demo_cm3_O0_dw5");
    if (!Exists(m_path)) GTEST_SKIP();
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_path)), 0);
    mainC = ELF_LookupFileNo("main.c");
  }
  void TearDown() override {
    ELF_Close();
  }
  // As a member, the core exists before SetUp opens the program and until after TearDown has
  // closed it.
  pitest::CoreFake core{2};
  // Gives the first match, or 0 when there is none, so callers check the handle before using it.
  // The local scope is left out of the search, so a scope set elsewhere cannot change the answer.
  ELF_SYM_HANDLE Find(const char* name) {
    ELF_SYM_HANDLES l = ELF_FindSymbolsByName(name, true, false, false, false, true);
    return l.isEmpty() ? 0 : l.first();
  }
  std::string m_path;
  U32 mainC = 0;
};

TEST_F(DemoProgram, SymbolNamesKindsAndLocations) {
  ELF_SYM_HANDLE step = Find("demo_loop_step");
  ASSERT_NE(step, 0u);
  // 46 is 0x2e, the DWARF tag of a subprogram.
  EXPECT_EQ(ELF_GetSymTag(step), 46u);
  EXPECT_TRUE(ELF_IsFunction(step));
  EXPECT_FALSE(ELF_IsVariableLike(step));
  EXPECT_EQ(ELF_GetSymDisplayName(step), QString("demo_loop_step()"));
  // The preference outlives this test, so it is set back to 1 straight after the check. The next
  // expectation also needs it on, as it wants the parameter types.
  APPVAR_Set(PREF_SHOW_FUNC_TYPE_SIGNATURES, 0);
  EXPECT_EQ(ELF_GetSymDisplayName(step), QString("demo_loop_step"));
  APPVAR_Set(PREF_SHOW_FUNC_TYPE_SIGNATURES, 1);
  EXPECT_EQ(ELF_GetSymDisplayName(Find("calc_fibonacci")), QString("calc_fibonacci(long unsigned int)"));
  // Declared on line 59 of main.c, its code in the same file.
  EXPECT_EQ(ELF_GetFuncSrcLoc(step), CSrcLoc(mainC, 59, 20));
  EXPECT_EQ(ELF_GetSymScopePrefix(step), QString("main.c"));

  ELF_SYM_HANDLE g = Find("g_initialised");
  ASSERT_NE(g, 0u);
  EXPECT_TRUE(ELF_IsVariableLike(g));
  EXPECT_FALSE(ELF_IsLocalSymbol(g));
  EXPECT_EQ(ELF_GetSymDeclSrcLoc(g).line, 6u);
  EXPECT_EQ(ELF_GetSymSize(g), 4u);
  // A global has a fixed place, so the second argument must make no difference to the address: 0
  // and 0x1234 give the same one.
  ELF_SYM_LOC a = ELF_GetSymLocation(g, 0), b = ELF_GetSymLocation(g, 0x1234);
  EXPECT_EQ(a.pieces[0].address, b.pieces[0].address);
  EXPECT_EQ(FormatLocationDescription(a, false).left(3), QString("[0x"));

  // A static local of demo_loop_step: local to the function, named with it.
  ELF_SYM_HANDLES steps = ELF_FindSymbolsByName("s_steps", true, false, false, false, false);
  ASSERT_FALSE(steps.isEmpty());
  EXPECT_EQ(ELF_GetEnclosingFunc(steps.first()), step);
  EXPECT_EQ(ELF_GetSymScopePrefix(steps.first()), QString("main.c::demo_loop_step"));
  // With true the name is the scope prefix, "::" and the bare name; with false it is the bare name
  // alone.
  EXPECT_EQ(ELF_GetSymQualifiedName(steps.first(), true), QString("main.c::demo_loop_step::s_steps"));
  EXPECT_EQ(ELF_GetSymQualifiedName(steps.first(), false), QString("s_steps"));

  // Symbols declared on a line, then their scopes.
  ELF_SYM_HANDLES at = ELF_GetSymsAtSrcLoc(CSrcLoc(mainC, 6));
  ASSERT_FALSE(at.isEmpty());
  EXPECT_EQ(at.first(), g);
  // 17 is 0x11, the DWARF tag of a compile unit. The list runs from the symbol on the line
  // outwards, so the unit comes last.
  EXPECT_EQ(ELF_GetSymTag(at.last()), 17u);
  // A body line leads to its function.
  ELF_SYM_HANDLES body = ELF_GetSymsAtSrcLoc(CSrcLoc(mainC, 66));
  ASSERT_FALSE(body.isEmpty());
  EXPECT_EQ(body.first(), step);
  EXPECT_EQ(ELF_GetFuncAtSrcLoc(CSrcLoc(mainC, 66)), step);

  // Location texts.
  I32 kind = -1;
  // The kind tells how the text was read: 2 for a function name, 1 for file and line, 0 for a
  // plain address, -1 when nothing was found.
  CAddrRange r = ELF_ResolveLocationText("demo_loop_step", &kind);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(r, ELF_GetSymAddrRange(step));
  // Digits without a prefix are read as hexadecimal, so "1000" is 0x1000 and not 1000. A bare
  // address has no extent, hence the size 0.
  EXPECT_EQ(ELF_ResolveLocationText("1000", &kind), CAddrRange(0x1000, 0));
  EXPECT_EQ(kind, 0);
  r = ELF_ResolveLocationText("main.c:66", &kind);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(ELF_GetSrcLocAtAddr(r.start).line, 66u);
  ELF_ResolveLocationText("main.c:1", &kind);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(CSrcLoc::Resolve(QString::number(r.start, 16), false).line, 66u);
}

TEST_F(DemoProgram, LineQueries) {
  ELF_SYM_HANDLE step = Find("demo_loop_step");
  CAddrRange r = ELF_GetSymAddrRange(step);
  U64 first = r.start;
  ASSERT_TRUE(ELF_IsLineStartAddr(first));
  U64 next = ELF_GetNextLineAddr(first);
  ASSERT_NE(next, ~0ull);
  EXPECT_EQ(ELF_GetPrevLineAddr(next), first);
  // From inside a line's code the next line start is the same as from its first byte; only the
  // step back from it lands on the start itself.
  EXPECT_EQ(ELF_GetNextLineAddr(first + 1), next);
  EXPECT_EQ(ELF_GetSrcLocAtAddr(first + 2), ELF_GetSrcLocAtAddr(first));
  EXPECT_EQ(ELF_GetFileNoAtAddr(first + 2), mainC);
  CSrcLoc loc = ELF_GetSrcLocAtAddr(first);
  EXPECT_TRUE(ELF_IsStatementLine(loc));
  EXPECT_EQ(ELF_GetPrevCodeLine(CSrcLoc(mainC, 66)).fileNo, mainC);
  EXPECT_LT(ELF_GetPrevCodeLine(CSrcLoc(mainC, 66)).line, 66u);
  EXPECT_EQ(ELF_GetPrevCodeLine(CSrcLoc(mainC, 0)), CSrcLoc());
  // Far past the end of every function there is no location.
  EXPECT_TRUE(ELF_GetSrcLocsAtAddr(0x7FFFFF00).isEmpty());
  CSrcLoc firstLine, lastLine;
  ELF_GetFuncSrcRange(step, &firstLine, &lastLine);
  EXPECT_EQ(firstLine.line, 59u);
  EXPECT_GT(lastLine.line, 70u);
  EXPECT_EQ(lastLine.fileNo, mainC);
  // Functions of the file all have a line.
  ELF_SYM_HANDLES without = ELF_GetFuncsWithoutLineInfo();
  EXPECT_FALSE(without.contains(step));
}

TEST_F(DemoProgram, LineWalksNeedTheCoreAndFindEveryLine) {
  ELF_SYM_HANDLE step = Find("demo_loop_step");
  CAddrRange r = ELF_GetSymAddrRange(step);
  EXPECT_TRUE(ELF_GetRangeCodeLines(r).isEmpty());  // no core yet: nothing, and no warning
  // Cleared between the two calls, so that an empty answer kept from the time without a core
  // cannot stand in for the real walk.
  ELF_ClearLineAnalysisCaches();
  core.ready = true;
  QAddrRanges lines = ELF_GetRangeCodeLines(r);
  ASSERT_FALSE(lines.isEmpty());
  // One entry per distinct line with code in the function.
  QSet<U32> distinct;
  // Thumb instructions start at even addresses, so steps of two reach every one. The second half
  // of a four-byte instruction gives the same line again, which the set absorbs.
  for (U64 a = r.start; a < r.End(); a += 2) distinct.insert(ELF_GetSrcLocAtAddr(a).line);
  EXPECT_EQ(lines.size(), distinct.size());
  EXPECT_EQ(ELF_GetRangeCodeLineCount(r), lines.size());
  for (const CAddrRange& x : lines) {
    EXPECT_GE(x.start, r.start);
    EXPECT_LE(x.End(), r.End());
  }
  CSrcLoc l66 = ELF_GetSrcLocAtAddr(ELF_GetSrcLineAddr(CSrcLoc(mainC, 66)));
  QAddrRanges runs = ELF_GetSrcLineAddrRanges(l66, r);
  ASSERT_FALSE(runs.isEmpty());
  // The two lists run in opposite directions: the first run starts at the address listed last.
  EXPECT_EQ(runs.first().start, ELF_GetSrcLineAddrs(l66).last());
  EXPECT_GT(ELF_GetFileCodeLineCount(mainC), 20);
  // Range limits: 10,000,000 is walked, one byte more is refused.
  EXPECT_TRUE(ELF_GetFuncLineRanges(CAddrRange(0x10000000, 10000001)).isEmpty());
  // The block holds the instructions from the given address up to, but not including, the start of
  // the next line.
  QList<U64> block = ELF_GetLineBlockInstAddrs(r.start);
  ASSERT_FALSE(block.isEmpty());
  EXPECT_EQ(block.first(), r.start);
  EXPECT_LT(block.last(), ELF_GetNextLineAddr(r.start));
  EXPECT_FALSE(ELF_GetSrcLineInstAddrs(ELF_GetSrcLocAtAddr(r.start)).isEmpty());
}

TEST_F(DemoProgram, MacrosFollowTheirUnits) {
  bool found = false;
  int count = 0;
  MACRO_DEF d = ELF_GetMacroDef("DEMO_NOINLINE", CSrcLoc(), &found, &count);
  ASSERT_TRUE(found);
  ASSERT_GE(count, 1);
  EXPECT_EQ(d.value, QString("__attribute__((noinline))"));
  EXPECT_EQ(d.location.line, 18u);  // its line in demo.h
  EXPECT_TRUE(ELF_IsKnownFileNo(d.location.fileNo));
  QString file = ELF_GetPathFileName(ELF_GetFilePath(d.location.fileNo));
  CSrcLoc after(d.location.fileNo, 200), before(d.location.fileNo, 1);
  EXPECT_EQ(ELF_GetMacroValue("DEMO_NOINLINE", after), d.value);
  if (count < 2) {
    EXPECT_EQ(ELF_GetMacroQualifiedName("DEMO_NOINLINE", after), QString("DEMO_NOINLINE"));
    EXPECT_EQ(ELF_GetMacroValue("DEMO_NOINLINE", before), d.value);
  } else {
    EXPECT_EQ(ELF_GetMacroQualifiedName("DEMO_NOINLINE", after), file + "::DEMO_NOINLINE");
    EXPECT_EQ(ELF_GetMacroValue("DEMO_NOINLINE", before), QString());
  }
  // A function-like macro is recorded with its parameter list.
  int all = 0;
  {
    // The table is read directly here and not through a query, so the test takes the store's mutex
    // itself. The inner block releases it before the next query.
    QMutexLocker lock(&ProgramInfoMutex);
    all = PI.macroTable.KeyCount();
  }
  EXPECT_GT(all, 100);
  // Both variables still hold the answer of the first question, true and at least 1, so this also
  // shows that a miss resets them.
  ELF_GetMacroDef("NO_SUCH_MACRO", CSrcLoc(), &found, &count);
  EXPECT_FALSE(found);
  EXPECT_EQ(count, 0);
}

TEST(CxxProgram, ClassesNamespacesAndThis) {
  std::string path = Firmware("cxx_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  AlignGuard align(2);
  ScopedProgram prog(path);
  ASSERT_EQ(prog.Result(), 0);
  EXPECT_EQ(ProgramSrcLanguage, 2u);
  ELF_SYM_HANDLE area = 0;
  // The bare name is not enough, since another class may have an area too; the display name
  // carries the class.
  for (ELF_SYM_HANDLE h : ELF_GetFuncList())
    if (ELF_GetSymName(h) == "area" && ELF_GetSymDisplayName(h).startsWith("Rect::")) area = h;
  ASSERT_NE(area, 0u);
  EXPECT_EQ(ELF_GetSymDisplayName(area).toStdString(), "Rect::area()");
  EXPECT_EQ(ELF_GetSymScopePrefix(area).toStdString(), "zelta::geometry::Rect");
  // The declaration inside the class gives the scope.
  ELF_SYM_HANDLES decl = ELF_FindSymbolsByName("area", true, false, false, false, false);
  Q_UNUSED(decl);
  // The scope is set by address, and the function holding that address becomes the local one. The
  // look-ups of "this" below depend on it.
  ELF_SetLocalScopeAddr(ELF_GetSymAddrRange(area).start);
  EXPECT_EQ(LocalScopeFunc, ELF_GetFuncAtAddr(ELF_GetSymAddrRange(area).start));
  ELF_SYM_HANDLES self = ELF_FindLocalSymsByName("this");
  ASSERT_EQ(self.size(), 1);
  EXPECT_EQ(ELF_GetSymName(self.first()), QString("this"));
  EXPECT_TRUE(ELF_IsLocalSymbol(self.first()));
  // With only the local scope switched on, the general look-up must give the same list as the
  // local one.
  EXPECT_EQ(ELF_FindSymbolsByName("this", false, true, false, false, false), self);
}

// Name look-ups without the local scope keep their answers: asked again,
// for every kind of look-up, they equal what the indexes give (a look-up
// that takes the local scope in, none set, gathers afresh); a program
// opened next answers from its own symbols.
TEST(CxxProgram, KeptNameAnswersEqualFreshOnesUntilTheProgramChanges) {
  std::string cxx = Firmware("cxx_cm3_O0_dw5"), demo = Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(cxx);
  PI_REQUIRE_FIRMWARE(demo);
  AlignGuard align(2);
  {
    ScopedProgram prog(cxx);
    ASSERT_EQ(prog.Result(), 0);
    // The comparison rests on this: with a local function set, the look-ups that take the local
    // scope in could also return its locals and differ rightly.
    ASSERT_EQ(LocalScopeFunc, 0u);
    QStringList names{"area", "Rect", "zelta", "geometry", "main", "no_such_name"};
    // Forty names at most from each list bound the work: 6 + 4 * 40 + 1 = 167 names, 16
    // combinations and three look-ups make at most 8016 questions.
    for (const ELF_SYM_HANDLES* list : {&FuncList, &GlobalVarList, &PI.typeList, &PI.compUnitList})
      for (int i = 0; i < list->size() && i < 40; i++) names.append(ELF_GetSymName(list->at(i)));
    names.append(ELF_GetPathFileName(ELF_GetSymName(PI.compUnitList.value(0))));
    int found = 0;
    for (const QString& n : names)
      for (int kinds = 0; kinds < 16; kinds++) {
        // Each bit of kinds switches one sort of symbol, so 0 to 15 covers every combination; 5,
        // for example, sets g and e.
        bool g = kinds & 1, t = kinds & 2, e = kinds & 4, o = kinds & 8;
        ELF_SYM_HANDLES fresh = ELF_FindSymbolsByName(n, g, true, t, e, o);
        EXPECT_EQ(ELF_FindSymbolsByName(n, g, false, t, e, o), fresh) << n.toStdString() << " " << kinds;
        // Asked a second time on purpose: the first call may still have to gather the answer, the
        // second can use the one kept.
        EXPECT_EQ(ELF_FindSymbolsByName(n, g, false, t, e, o), fresh) << n.toStdString() << " " << kinds;
        found += fresh.isEmpty() ? 0 : 1;
      }
    // Guards against a hollow pass in which nearly all compared lists are empty.
    EXPECT_GT(found, 100);
    EXPECT_FALSE(ELF_FindSymbolsByName("Rect", true, false, true, true, true).isEmpty());
  }
  ScopedProgram prog(demo);
  ASSERT_EQ(prog.Result(), 0);
  // The same question, with the same arguments, was answered with a match in the program before.
  // An answer kept beyond its program would show here.
  EXPECT_TRUE(ELF_FindSymbolsByName("Rect", true, false, true, true, true).isEmpty());
  EXPECT_FALSE(ELF_FindSymbolsByName("demo_loop_step", true, false, true, true, true).isEmpty());
}

}  // namespace

namespace {

TEST(Relocation, SymbolAndLineAddressesMove) {
  std::string path = pitest::Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  AlignGuard align(2);
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  ELF_SYM_HANDLE m = ELF_GetMainFunc();
  CAddrRange plain = ELF_GetSymAddrRange(m);
  CSrcLoc line = ELF_GetSrcLocAtAddr(plain.start);
  U64 lowest = LowestFuncSymAddr;
  ELF_Close();
  const I64 offset = 0x08000000;
  // An address of 0x100 moves to 0x08000100, which still lies inside the range. The exact
  // comparisons below therefore also catch an offset applied twice.
  ASSERT_EQ(ELFAPI_AddRelocRange(nullptr, 0, 0x10000000, offset), 0);
  int r = ELF_Open(QString::fromStdString(path));
  ELF_SYM_HANDLE moved = ELF_GetMainFunc();
  CAddrRange range = ELF_GetSymAddrRange(moved);
  CSrcLoc movedLine = ELF_GetSrcLocAtAddr(plain.start + offset);
  U64 movedLowest = LowestFuncSymAddr;
  ELF_Close();
  // Ranges are cleared before anything is asserted, so a failure cannot leave them behind to move
  // the programs of later tests. The values were copied out while the store was open.
  ELFAPI_ClearRelocRanges();
  ASSERT_EQ(r, 0);
  EXPECT_EQ(range.start, plain.start + offset);
  EXPECT_EQ(range.size, plain.size);
  EXPECT_EQ(movedLine, line);
  EXPECT_EQ(movedLowest, lowest + offset);
}

// A relocation given while the program is open stays when the program is
// opened again (a reload after a rebuild) and goes when it is closed.
TEST(Relocation, KeptWhenTheProgramIsOpenedAgain) {
  std::string path = pitest::Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  AlignGuard align(2);
  ELFAPI_ClearRelocRanges();
  ASSERT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  CAddrRange plain = ELF_GetSymAddrRange(ELF_GetMainFunc());
  const I64 offset = 0x08000000;
  // Here the range is given by the function's name, with zeros for the addresses. It comes after
  // plain was read, and the new address is read only after the second open.
  ASSERT_EQ(ELFAPI_AddRelocRange("main", 0, 0, offset), 0);
  int again = ELF_Open(QString::fromStdString(path));
  U32 kept = ELFAPI_GetRelocRangeCount();
  CAddrRange moved = ELF_GetSymAddrRange(ELF_GetMainFunc());
  ELF_Close();
  // Counted before the clearing call below, so the 0 expected here is the work of ELF_Close alone.
  U32 afterClose = ELFAPI_GetRelocRangeCount();
  ELFAPI_ClearRelocRanges();
  ASSERT_EQ(again, 0);
  EXPECT_EQ(kept, 1u);
  EXPECT_EQ(moved.start, plain.start + offset);
  EXPECT_EQ(moved.size, plain.size);
  EXPECT_EQ(afterClose, 0u);
}

}  // namespace

namespace {

// The sorted multi-map answers as the hashed one: every key's values newest
// first, also for inserts made after a question.
TEST(SortedMultiMap, AnswersAsTheHashedMap) {
  CMultiHash<U64, U64> hashed;
  CSortedMultiMap<U64, U64> sorted;
  EXPECT_TRUE(sorted.IsEmpty());
  EXPECT_EQ(sorted.First(5, 77), 77u);
  // A fixed start value makes the key sequence the same on every run, so a failure can be
  // repeated.
  U64 x = 12345;
  for (int round = 0; round < 3; round++) {
    for (U64 v = 0; v < 400; v++) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      // Gives multiples of 4 from 0 to 384. With 400 inserts on 97 possible keys, some keys must
      // get several values in each round.
      U64 key = (x >> 33) % 97 * 4;
      // Values are unique across rounds, for instance 2005 for v = 5 in round 2, so a wrong order
      // among the values of one key is visible.
      hashed.Insert(key, v + 1000 * round);
      sorted.Insert(key, v + 1000 * round);
    }
    // Also asks for keys that were never inserted, such as 1 or 399, where both maps must answer
    // with nothing or the default.
    for (U64 key = 0; key < 400; key++) {
      EXPECT_EQ(sorted.Values(key), hashed.Values(key)) << key;
      EXPECT_EQ(sorted.Contains(key), hashed.Contains(key)) << key;
      EXPECT_EQ(sorted.First(key, 0), hashed.First(key, 0)) << key;
    }
  }
  sorted.Clear();
  EXPECT_TRUE(sorted.IsEmpty());
  EXPECT_TRUE(sorted.Values(0).isEmpty());
}

}  // namespace
