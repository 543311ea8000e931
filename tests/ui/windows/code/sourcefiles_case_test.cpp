// sourcefiles_case_test.cpp: two headers whose names differ only in letter
// case ("lo.h" and "LO.h" in one folder) are two files everywhere: two file
// numbers, two paths, each its own lines, two rows and two documents.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "code_fixture.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "common/services_guard.h"

using namespace codetest;

namespace {

bool _Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The code of each header sits on lines the other header does not have code
// on, so a mix-up of the two shows in the line look-ups.
struct CASE_PROGRAM {
  QTemporaryDir dir;
  QString elf, lower, upper;
  bool built = false;
  CASE_PROGRAM() {
    if (!HaveTool("arm-none-eabi-gcc")) return;
    const QString d = dir.path();
    lower = d + "/lo.h";
    upper = d + "/LO.h";
    if (!_Write(lower, "static inline int lo_f(int a) {\n  return a + 1;\n}\n") ||
        !_Write(upper, "\n\n\n\nstatic inline int up_f(int a) {\n  return a * 3;\n}\n") ||
        !_Write(d + "/t.c",
                "#include \"lo.h\"\n#include \"LO.h\"\n"
                "int f(int a) { return lo_f(a) + up_f(a); }\n"
                "void _start(void) { f(1); for (;;) {} }\n"))
      return;
    elf = d + "/t.elf";
    built = system(("cd " + d + " && arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -g -gdwarf-5 -nostdlib -o t.elf t.c "
                    "2>/dev/null")
                       .toUtf8()
                       .constData()) == 0;
  }
};

std::string _FuncNames(U32 fileNo) {
  QStringList names;
  for (ELF_SYM_HANDLE h : ELF_GetFileFuncs(fileNo)) names << ELF_GetSymName(h);
  return names.join(' ').toStdString();
}

int _RowOf(const CSourceFilesDataModel* m, const QString& path) {
  int found = -1;
  for (int r = 0; r < m->rowCount(); ++r) {
    if (QDir::cleanPath(m->GetFileAt(m->index(r, 0)).path) != QDir::cleanPath(path)) continue;
    if (found != -1) return -2;  // listed twice
    found = r;
  }
  return found;
}

}  // namespace

TEST(SourceFilesCase, NamesDifferingInCaseAreTwoFiles) {
  CASE_PROGRAM program;
  if (!program.built) GTEST_SKIP() << "arm-none-eabi-gcc not available";
  TEST_ServicesGuard<ELF_SERVICES> elfGuard(ELF_SetServices, ELF_GetServices, kElf);
  ASSERT_EQ(ELF_Open(program.elf), 0);

  // Program information: two numbers, two paths, each with its own code.
  const int lo = ELF_LookupFileNo(program.lower);
  const int up = ELF_LookupFileNo(program.upper);
  ASSERT_NE(lo, -1);
  ASSERT_NE(up, -1);
  EXPECT_NE(lo, up);
  const QStringList paths = ELF_GetFilePaths();
  EXPECT_TRUE(paths.contains(program.lower));
  EXPECT_TRUE(paths.contains(program.upper));
  EXPECT_EQ(ELF_GetFilePath(static_cast<U32>(lo)).toStdString(), program.lower.toStdString());
  EXPECT_EQ(ELF_GetFilePath(static_cast<U32>(up)).toStdString(), program.upper.toStdString());
  EXPECT_EQ(_FuncNames(static_cast<U32>(lo)), "lo_f");
  EXPECT_EQ(_FuncNames(static_cast<U32>(up)), "up_f");
  struct Line {
    int file;
    U32 line;
    bool code;
  } lines[] = {
      {lo, 2, true}, {lo, 6, false},  // lo.h: return on line 2, nothing on 6
      {up, 6, true}, {up, 2, false},  // LO.h: return on line 6, nothing on 2
  };
  for (const Line& l : lines) {
    const CSrcLoc loc(static_cast<U32>(l.file), l.line);
    EXPECT_EQ(ELF_IsCodeLine(loc), l.code) << (l.file == lo ? "lo.h:" : "LO.h:") << l.line;
    if (!l.code) continue;
    const QList<U64> addrs = ELF_GetSrcLineAddrs(loc);
    ASSERT_FALSE(addrs.isEmpty());
    for (U64 a : addrs) EXPECT_TRUE(ELF_GetSrcLocAtAddr(a).SameLine(loc)) << std::hex << a;
  }
  // A file name is looked up in its own letter case only.
  EXPECT_EQ(ELF_GetFileNameCount("lo.h"), 1);
  EXPECT_EQ(ELF_GetFileNameCount("LO.h"), 1);
  EXPECT_EQ(ELF_GetFileNo("/elsewhere/LO.h"), up);
  EXPECT_EQ(ELF_GetFileNo("/elsewhere/Lo.h"), -1);

  // The source files window: one row each.
  CSourceFilesWindow* files = CSourceFilesWindow::Instance(nullptr);
  files->Init();
  const CSourceFilesDataModel* m = files->GetModel();
  const int lowerRow = _RowOf(m, program.lower);
  const int upperRow = _RowOf(m, program.upper);
  ASSERT_GE(lowerRow, 0);
  ASSERT_GE(upperRow, 0);
  EXPECT_EQ(m->GetFileAt(m->index(lowerRow, 0)).fileNo, static_cast<U32>(lo));
  EXPECT_EQ(m->GetFileAt(m->index(upperRow, 0)).fileNo, static_cast<U32>(up));

  // The source window: two documents with their own texts; closing one
  // leaves the other.
  CSourceWindow* w = CSourceWindow::Instance();
  w->CloseAll();
  w->Open(program.lower);
  w->Open(program.upper);
  ASSERT_EQ(w->GetOpenDocs().size(), 2);
  EXPECT_TRUE(w->GetFile(program.lower).text.contains("lo_f"));
  EXPECT_TRUE(w->GetFile(program.upper).text.contains("up_f"));
  w->Close(program.upper);
  ASSERT_EQ(w->GetOpenDocs().size(), 1);
  EXPECT_EQ(w->GetOpenDocs().front().path.toStdString(), program.lower.toStdString());
  w->CloseAll();

  ELF_Close();
  elfGuard.Restore();
  files->Init();
}
