// Enclosing scopes of a C++ local variable, the file-number look-up of paths
// outside the program (aliases of moved sources, name matches), and opening
// while the reader is in the middle of another open.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/log.h"
#include "proginfo/dataload.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

TEST(CxxScopes, LocalVariableInsideLoopOfNamespaceFunction) {
  std::string path = Firmware("cxx_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  pitest::CoreFake core(2);
  ScopedProgram prog(path);
  ASSERT_EQ(prog.Result(), 0);
  // zelta::scale(double, int32_t) declares its loop counter inside the for.
  ELF_SYM_HANDLE scale = 0;
  for (ELF_SYM_HANDLE h : ELF_GetFuncList())
    if (ELF_GetSymName(h) == "scale" && ELF_GetParamTypeList(h).contains("double")) scale = h;
  ASSERT_NE(scale, 0u);
  EXPECT_EQ(ELF_GetSymScopePrefix(scale).toStdString(), "zelta");
  ELF_SetLocalScopeAddr(ELF_GetSymAddrRange(scale).start);
  ELF_SYM_HANDLES found = ELF_FindLocalSymsByName("i");
  ASSERT_EQ(found.size(), 1);
  ELF_SYM_HANDLE i = found.first();
  // Innermost first, grouped by tag: lexical block, function, namespace, unit.
  ELF_SYM_HANDLES scopes = ELF_GetSymScopes(i);
  std::vector<U32> tags;
  for (ELF_SYM_HANDLE s : scopes) tags.push_back(ELF_GetSymTag(s));
  EXPECT_EQ(tags, (std::vector<U32>{0x0B, 0x2E, 0x39, 0x11}));
  ASSERT_EQ(scopes.size(), 4);
  EXPECT_EQ(scopes[1], scale);
  EXPECT_EQ(ELF_GetSymName(scopes[2]), QString("zelta"));
  // Unnamed blocks add nothing; the function and its namespace qualify it.
  EXPECT_EQ(ELF_BuildSymScopePrefix(i).toStdString(), "zelta::scale");
  EXPECT_EQ(ELF_GetEnclosingFunc(i), scale);
  // Qualified only where the bare name is ambiguous (scale is overloaded),
  // or when forced.
  EXPECT_EQ(ELF_GetSymQualifiedName(scale, false).toStdString(), "zelta::scale");
  EXPECT_EQ(ELF_GetSymQualifiedName(i, false).toStdString(), "i");
  EXPECT_EQ(ELF_GetSymQualifiedName(i, true).toStdString(), "zelta::scale::i");
}

// Access of members: written accessibility first, else the default of the
// enclosing structure (public) or class (private).
TEST(CxxScopes, MemberAccess) {
  std::string path = Firmware("cxx_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  ScopedProgram prog(path);
  ASSERT_EQ(prog.Result(), 0);
  struct Case {
    const char* type;
    const char* member;
    U32 access;
  } cases[] = {
      {"Vec2", "x", 1},         // struct, nothing written
      {"Shape", "m_name", 2},   // protected
      {"Circle", "m_radius", 3},  // private: the class default
      {"Rect", "m_width", 2},
  };
  for (const Case& c : cases) {
    ELF_SYM_HANDLE member = 0;
    for (ELF_SYM_HANDLE t : ELF_FindSymbolsByName(c.type, false, false, true, false, false))
      for (U32 k = 0; k < ELFAPI_GetSymMemberCount(t) && !member; k++)
        if (ELF_GetSymName(ELFAPI_GetSymMember(t, k)) == c.member) member = ELFAPI_GetSymMember(t, k);
    ASSERT_NE(member, 0u) << c.type << "::" << c.member;
    EXPECT_EQ(ELF_GetSymAccess(member), c.access) << c.type << "::" << c.member;
  }
  EXPECT_EQ(ELF_GetSymAccess(0), 0u);
  // Base classes in declaration order, as the reader names their types; a
  // type may also be listed through a bare declaration, which has none.
  struct Bases {
    const char* type;
    const char* names;
  } bases[] = {{"TracedCircle", "class Circle, class Listener"}, {"Square", "class Rect"}, {"Vec2", ""}};
  for (const Bases& b : bases) {
    ELF_SYM_HANDLES t = ELF_FindSymbolsByName(b.type, false, false, true, false, false);
    ASSERT_FALSE(t.isEmpty()) << b.type;
    QString names;
    for (ELF_SYM_HANDLE h : t)
      if (names.isEmpty()) names = ELF_GetBaseClassNames(h);
    EXPECT_EQ(names.toStdString(), b.names) << b.type;
  }
}

class FileLookup : public ::testing::Test {
 protected:
  void SetUp() override { ELF_Close(); }
  void TearDown() override { ELF_Close(); }
};

TEST_F(FileLookup, NameMatchesAndAliases) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString present = dir.filePath("src/util.c");
  ASSERT_TRUE(QDir(dir.path()).mkpath("src"));
  QFile f(present);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString missing = dir.filePath("gone/main.c");
  ELF_AddSrcFile(missing.toUtf8().constData());
  ELF_AddSrcFile(present.toUtf8().constData());
  const int mainNo = (int)ELF_GetFileNoOfPath(missing);
  const int utilNo = (int)ELF_GetFileNoOfPath(present);

  struct Case {
    QString path;
    int expected;
  } cases[] = {
      {missing, mainNo},
      {dir.filePath("elsewhere/main.c"), mainNo},   // a file of the same name
      {dir.filePath("elsewhere/MAIN.C"), -1},       // letter case is part of the name
      {dir.filePath("elsewhere/util.c"), utilNo},
      {dir.filePath("elsewhere/other.c"), -1},
      {QString(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ELF_GetFileNo(c.path), c.expected) << c.path.toStdString();

  // A located copy stands in for a missing file only, and only until close.
  const QString copy = dir.filePath("copy/renamed.c");
  ELF_SetFileAlias(missing, copy);
  EXPECT_EQ(ELF_GetFileNo(copy), mainNo);
  const QString copy2 = dir.filePath("copy/renamed2.c");
  ELF_SetFileAlias(present, copy2);
  EXPECT_EQ(ELF_GetFileNo(copy2), -1);
  // Closing the program forgets the aliases with the rest.
  ELF_Close();
  EXPECT_EQ(ELF_GetFileNo(copy), -1);
}

// Ranges too large to walk are refused with one warning per range: the empty
// answer is remembered like any other.
TEST(WalkLimit, OversizedRangeWarnsOnceAndCountsNothing) {
  ELF_Close();
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  const bool savedDebug = APP_CmdLineOptions.debug;
  pitest::CoreFake core;
  APP_CmdLineOptions.debug = true;
  core.ready = true;
  LOG_SetStdout(out);
  const CAddrRange big(0x100, ELF_RANGE_WALK_LIMIT + 1);
  QAddrRanges first = ELF_GetRangeCodeLines(big);
  I64 count = ELF_GetRangeCodeLineCount(big);
  QAddrRanges again = ELF_GetRangeCodeLines(big);
  LOG_SetStdout(nullptr);
  APP_CmdLineOptions.debug = savedDebug;
  ELF_Close();
  rewind(out);
  QByteArray text;
  char buf[512];
  while (fgets(buf, sizeof buf, out)) text += buf;
  fclose(out);
  EXPECT_TRUE(first.isEmpty());
  EXPECT_TRUE(again.isEmpty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text.count("exceeds limit"), 1) << text.constData();
}

QStringList g_lines;
void _Capture(QtMsgType, const QMessageLogContext&, const QString& text) { g_lines.append(text); }

// A reader report delivered in the middle of an open may call back into the
// store; the reader's current file is then listed but not yet loaded.
TEST(ReaderBusy, OpenAndElfLoadRefuseWhileTheReaderIsMidOpen) {
  std::string path = Firmware("demo_cm3_O0_dw5");
  PI_REQUIRE_FIRMWARE(path);
  ELF_Close();
  ELF_FILE* other = ELFAPI_Open(path.c_str(), 0);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ELFAPI_GetCurrentFile(), other);
  other->loaded = 0;
  g_lines.clear();
  QtMessageHandler old = qInstallMessageHandler(_Capture);
  int r = ELF_Open(QString::fromStdString(path));
  QStringList after = g_lines;
  qInstallMessageHandler(old);
  QMemBlocks blocks = VxFile::CFileWorker::Instance()->ReadElfFile(QString::fromStdString(path));
  other->loaded = 1;
  EXPECT_EQ(r, -1);
  EXPECT_EQ(CurElfFile, nullptr);
  EXPECT_FALSE(ProgramInfoReady);
  // Only the close that every open begins with has logged.
  EXPECT_EQ(after.filter("Initialized").size(), 0) << after.join("\n").toStdString();
  EXPECT_TRUE(blocks.isEmpty());
  ELFAPI_Close(other);
  // Once the reader is idle again the same file opens.
  EXPECT_EQ(ELF_Open(QString::fromStdString(path)), 0);
  ELF_Close();
}

}  // namespace
