// Tests of the path macros and the file finder on a temporary tree.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "app_testutil.h"
#include "common/services_guard.h"
#include "foundation/app/appenv.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"

namespace {

// The open project as the finder sees it through the application services.
QString& ProjectFile() {
  static QString path;
  return path;
}
QString& ProgramFile() {
  static QString path;
  return path;
}
// Closing the project forgets both paths and resets the finder.
void CloseProject() {
  ProjectFile().clear();
  ProgramFile().clear();
  CFileFinder::Instance()->Reset();
}

class FinderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_EnsureCoreApp();
    m_project->projectFilePath = [] { return ProjectFile(); };
    m_project->programFilePath = [] { return ProgramFile(); };
    CloseProject();
    m_root = QDir(m_dir.path()).canonicalPath();
  }
  void TearDown() override { CloseProject(); }
  TEST_ServicesGuard<APP_SERVICES> m_project{APP_SetServices, APP_GetServices};
  // Creates a file (and its folders) below the temporary root.
  QString Make(const QString& rel) {
    const QString path = m_root + "/" + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    return path;
  }
  CFileFinder* finder() { return CFileFinder::Instance(); }
  QTemporaryDir m_dir;
  QString m_root;
};

}  // namespace

TEST_F(FinderFixture, BuiltInMacros) {
  const QString install = APP_GetInstallDir();
  struct Case {
    const char* text;
    QString expected;
  } cases[] = {
      {"$(DocDir)x", install + "/Doc/x"},
      {"$(DOCDIR)x", install + "/Doc/x"},
      {"$(PluginDir)", install + "/Plugins/"},
      {"$(InstallDir)/a", install + "/a"},
      {"$(ExecutableDir)", install},
      {"$(AppBundleDir)", install},
      {"$(ConfigDir)", install + "/Config/"},
      {"$(LibraryDir)", install + "/Lib/"},
      {"$(ProjectDir)/src/main.c", "/src/main.c"},
      {"$(AppDir)/x", "/x"},
      {"no macro", "no macro"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFileFinder::ExpandMacros(c.text), c.expected) << c.text;
  EXPECT_EQ(CFileFinder::GetMacroValue("$(DOCDIR)"), "");

  ProjectFile() = "/p/demo.vxdebug";
  ProgramFile() = "/build/out/app.elf";
  EXPECT_EQ(CFileFinder::ExpandMacros("$(ProjectDir)/src/main.c"), "/p/src/main.c");
  EXPECT_EQ(CFileFinder::ExpandMacros("$(AppDir)/app.map"), "/build/out/app.map");

  const QDate today = QDate::currentDate();
  EXPECT_EQ(CFileFinder::ExpandMacros("log_$(Date).txt"), "log_" + today.toString("yyMMdd") + ".txt");
  EXPECT_EQ(CFileFinder::ExpandMacros("$(DateYYYY)-$(DateMM)-$(DateDD)"), today.toString("yyyy-MM-dd"));
  EXPECT_EQ(CFileFinder::ExpandMacros("$(Time)").size(), 6);
  EXPECT_EQ(CFileFinder::ExpandMacros("$(TimeHH)").size(), 2);
}

TEST_F(FinderFixture, EnvironmentReferences) {
  setenv("ZELTA_A", "va", 1);
  setenv("ZELTA_B", "vb", 1);
  unsetenv("ZELTA_UNSET");
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%ZELTA_A%/x", "va/x"},
      {"%ZELTA_UNSET%/x", "%ZELTA_UNSET%/x"},
      {"%ZELTA_A%/$(ZELTA_B)", "%ZELTA_A%/vb"},   // "$(" is found first, % never looked at
      {"$(ZELTA_B)/%ZELTA_A%", "vb/va"},
      {"$(ZELTA_UNSET)$(ZELTA_B)", "$(ZELTA_UNSET)vb"},
      {"/x/$(ZELTA_A", "/x/va"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFileFinder::ExpandMacros(c.text), c.expected) << c.text;
}

TEST_F(FinderFixture, CollapseMacro) {
  ProjectFile() = m_root + "/p/demo.vxdebug";
  QDir().mkpath(m_root + "/p");
  EXPECT_EQ(CFileFinder::CollapseMacro(m_root + "/p/src/a.c", "$(ProjectDir)"), "$(ProjectDir)/src/a.c");
  EXPECT_EQ(CFileFinder::CollapseMacro(m_root + "/p", "$(ProjectDir)"), "$(ProjectDir)/");
  EXPECT_EQ(CFileFinder::CollapseMacro("/other/a.c", "$(ProjectDir)"), "/other/a.c");
  EXPECT_EQ(CFileFinder::CollapseMacro(APP_GetInstallDir() + "/Config/x.svd", "$(InstallDir)"),
            "$(InstallDir)/Config/x.svd");
  CloseProject();
  EXPECT_EQ(CFileFinder::CollapseMacro("/p/a.c", "$(ProjectDir)"), "/p/a.c");
  EXPECT_EQ(CFileFinder::CollapseMacro("/p/a.c", "$(NoSuchMacro)"), "/p/a.c");
}

TEST_F(FinderFixture, ResolvesInSearchOrder) {
  TEST_LogCapture cap;
  const QString inRoot = Make("work/src/main.c");
  const QString inProject = Make("proj/inc/defs.h");
  ProjectFile() = m_root + "/proj/demo.vxdebug";
  finder()->AddRootPath(m_root + "/work");

  EXPECT_EQ(finder()->ResolvePath("", true), "");
  EXPECT_EQ(finder()->ResolvePath(inRoot, true), inRoot);   // existing: as given
  EXPECT_EQ(cap.Text(), "");
  EXPECT_EQ(finder()->ResolvePath("src/main.c", true), inRoot);
  EXPECT_EQ(cap.Count("File path resolved: \"src/main.c\" was found at"), 1);

  // found below the project folder: no report line
  EXPECT_EQ(finder()->ResolvePath("inc/defs.h", true), inProject);
  EXPECT_EQ(cap.Count("inc/defs.h"), 0);

  // a missing untracked name is reported once until the project closes
  EXPECT_EQ(finder()->ResolvePath("missing/none.c", true), "missing/none.c");
  finder()->ResolvePath("missing/none.c", true);
  EXPECT_EQ(cap.Count("File not found: missing/none.c"), 1);
  EXPECT_NE(cap.Text().find("[E]  GUI"), std::string::npos);
  CloseProject();
  finder()->ResolvePath("missing/none.c", true);
  EXPECT_EQ(cap.Count("File not found: missing/none.c"), 2);
  // without the request no error line
  finder()->ResolvePath("missing/quiet.c", false);
  EXPECT_EQ(cap.Count("quiet.c"), 0);
}

TEST_F(FinderFixture, AliasesAndSearchPaths) {
  const QString aliased = Make("src/main.c");
  const QString searched = Make("lib/util.c");
  finder()->AddFileAlias("main.c", aliased);
  finder()->AddSearchPath(m_root + "/lib");
  EXPECT_EQ(finder()->ResolvePath("main.c", true), aliased);
  EXPECT_EQ(finder()->ResolvePath("somewhere/else/util.c", true), searched);

  // an alias whose target is missing falls back to the search paths
  const QString fallback = Make("lib/other.c");
  finder()->AddFileAlias("other.c", m_root + "/gone/other.c");
  EXPECT_EQ(finder()->ResolvePath("other.c", true), fallback);

  // an alias names one file, letter case included: "LO.h" is not "lo.h"
  const QString header = Make("inc/lo.h");
  finder()->AddFileAlias(m_root + "/build/lo.h", header);
  EXPECT_EQ(finder()->ResolvePath(m_root + "/build/./lo.h", true), header);
  EXPECT_NE(finder()->ResolvePath(m_root + "/build/LO.h", true), header);
}

TEST_F(FinderFixture, SvdLibraryAndScriptKinds) {
  TEST_LogCapture cap;
  const QString svd = Make("s/board.svd");
  Make("s/board.xml");
  const QString lib = Make("s/PLUG-IN.SO");
  const QString js = Make("s/Rtos.JS");
  finder()->AddSearchPath(m_root + "/s");
  EXPECT_EQ(finder()->ResolvePath("board.xml", true), svd);   // .svd tried first
  EXPECT_EQ(cap.Count("File name resolved: \"board.xml\""), 1);
  EXPECT_EQ(finder()->ResolvePath("plug-in.so", true), lib);  // listing ignores letter case
  EXPECT_EQ(finder()->ResolvePath("rtos.js", true), js);
  EXPECT_EQ(finder()->ResolveScriptPluginPath("Rtos"), js);
  // a missing library: the .dll form is resolved and its failure logged
  EXPECT_EQ(finder()->ResolveNativePluginPath("nolib.so"), "nolib.dll");
  EXPECT_EQ(cap.Count("File not found: nolib.dll"), 1);
}

TEST_F(FinderFixture, TrackedSourcesSubstitutesAndStatistics) {
  const QString real = Make("src/app/main.c");
  int resolvedSignals = 0, statsSignals = 0;
  QString lastName, lastPath;
  QObject ctx;
  QObject::connect(finder(), &CFileFinder::SrcFilePathResolved, &ctx,
                   [&](const QString& n, const QString& p) { ++resolvedSignals; lastName = n; lastPath = p; });
  QElapsedTimer sinceLast;
  qint64 statsDelayMs = -1;
  QObject::connect(finder(), &CFileFinder::SrcFileResStatsChanged, &ctx, [&] {
    ++statsSignals;
    statsDelayMs = sinceLast.elapsed();
  });

  const QString tracked = "C:\\build\\app\\main.c";
  finder()->AddTrackedSourcePaths({tracked, "C:/build/app/gone.c", "C:/build/app/gone2.c"});
  finder()->AddPathSubstitute("C:/build", m_root + "/src");
  TEST_LogCapture cap;
  EXPECT_EQ(finder()->ResolvePath(tracked, true), real);
  EXPECT_EQ(resolvedSignals, 1);
  EXPECT_EQ(lastName, tracked);
  EXPECT_EQ(lastPath, real);
  finder()->ResolvePath("C:/build/app/gone.c", true);
  finder()->ResolvePath("C:/build/app/gone2.c", true);
  sinceLast.start();
  EXPECT_EQ(finder()->GetNumResolvedSrcFiles(), 1);
  EXPECT_EQ(finder()->GetNumUnresolvedSrcFiles(), 2);
  EXPECT_EQ(cap.Text(), "");   // tracked outcomes are not logged

  // the same path used for an untracked file is left alone
  EXPECT_EQ(finder()->ResolvePath("C:/build/app/board.svd", false), "C:/build/app/board.svd");

  // one statistics signal, 500 ms after the burst
  QEventLoop loop;
  QTimer::singleShot(1500, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(statsSignals, 1);
  EXPECT_GE(statsDelayMs, 450);   // coarse Qt timers may fire up to 5% early
}
