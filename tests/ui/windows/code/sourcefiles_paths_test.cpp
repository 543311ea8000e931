// sourcefiles_paths_test.cpp: odd file names around the source window: a
// header reached through a symbolic link or kept in a folder that is gone,
// and include names that name a folder or nothing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "code_fixture.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/msgcatalog.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "common/services_guard.h"

using namespace codetest;

namespace {

bool _WritePathFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A program built here: a header included through a symbolic link, and one
// from a folder that is removed after the build.
struct PATHS_CASE_PROGRAM {
  QTemporaryDir dir;
  QString elf;
  bool built = false;
  PATHS_CASE_PROGRAM() {
    if (!HaveTool("arm-none-eabi-gcc")) return;
    const QString d = dir.path();
    _WritePathFile(d + "/real/linked.h", "static int linked(int a) { return a - 3; }\n");
    QFile::link(d + "/real", d + "/link");
    _WritePathFile(d + "/gone/away.h", "static int away(int a) { return a ^ 5; }\n");
    _WritePathFile(d + "/t.c",
           "#include \"link/linked.h\"\n#include \"gone/away.h\"\n"
           "int f(int a) { return linked(a) + away(a); }\n"
           "void _start(void) { f(1); for (;;) {} }\n");
    elf = d + "/t.elf";
    built = system(("cd " + d + " && arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -g -gdwarf-5 -nostdlib -o t.elf t.c "
                    "2>/dev/null")
                       .toUtf8()
                       .constData()) == 0;
    QDir(d + "/gone").removeRecursively();
  }
};

int _PathsRowOf(const CSourceFilesDataModel* m, const QString& path) {
  for (int r = 0; r < m->rowCount(); ++r)
    if (QDir::cleanPath(m->GetFileAt(m->index(r, 0)).path) == QDir::cleanPath(path)) return r;
  return -1;
}

}  // namespace

TEST(SourceFilesPaths, LinkedAndMissingFolders) {
  PATHS_CASE_PROGRAM program;
  if (!program.built) GTEST_SKIP() << "arm-none-eabi-gcc not available";
  TEST_ServicesGuard<ELF_SERVICES> elfGuard(ELF_SetServices, ELF_GetServices, kElf);
  ASSERT_EQ(ELF_Open(program.elf), 0);
  CSourceFilesWindow* w = CSourceFilesWindow::Instance(nullptr);
  w->Init();
  const CSourceFilesDataModel* m = w->GetModel();
  const QString d = program.dir.path();
  // Through the link the header is found; the removed folder's stays missing.
  const int linked = _PathsRowOf(m, d + "/link/linked.h");
  ASSERT_GE(linked, 0);
  EXPECT_TRUE(m->GetFileAt(m->index(linked, 0)).exists);
  const int away = _PathsRowOf(m, d + "/gone/away.h");
  ASSERT_GE(away, 0);
  EXPECT_FALSE(m->GetFileAt(m->index(away, 0)).exists);
  ELF_Close();
  elfGuard.Restore();
  w->Init();
}

// The include action given a folder, nothing or a missing name opens
// nothing and reports message 35.
TEST(SourceFilesPaths, IncludeNamesThatAreNoFile) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("folder.h"));
  CSourceWindow* w = CSourceWindow::Instance();
  w->CloseAll();
  const I32 id = CMD_GetActionId(w->actionSrcOpenIncludeFile);
  ASSERT_GE(id, 0);
  const QString missing = QString::fromUtf8(MSG_Format(35, nullptr, 0));
  for (const QString& name : {dir.filePath("folder.h"), dir.path(), dir.filePath("none.h")}) {
    CMD_SetArgsFromVariants(id, {name});
    w->OnActionOpenIncludeFileTriggered();
    EXPECT_TRUE(w->GetOpenDocs().isEmpty()) << name.toStdString();
    EXPECT_EQ(CMD_GetError(id), missing) << name.toStdString();
  }
  // No argument at all: nothing happens.
  CMD_SetArgsFromVariants(id, {});
  w->OnActionOpenIncludeFileTriggered();
  EXPECT_TRUE(w->GetOpenDocs().isEmpty());
}
