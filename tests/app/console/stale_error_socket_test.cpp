// stale_error_socket_test.cpp: a command that failed once answers its next
// success without the old error. The real program on the demo project,
// connected to the simulated probe and halted, driven over the automation
// socket: for each command, a failing form, then a succeeding one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "program_session.h"

namespace {

// The error lines a reply holds for a command: the console prints a failed
// invocation without its ";" followed by ": " and the error text.
QStringList ErrorLines(const QStringList& reply, const QString& command) {
  QStringList errors;
  for (const QString& l : reply)
    if (l.startsWith(command) && !l.contains(QLatin1Char(';')) && l.contains(QStringLiteral("): "))) errors.append(l);
  return errors;
}

}  // namespace

TEST(StaleErrors, FailureThenSuccessAnswersNoErrorOnTheSuccess) {
  const QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  if (!QFile::exists(project)) GTEST_SKIP() << "no demo project";
  programsession::Program zelta({project});
  ASSERT_TRUE(zelta.Started());
  const QString out = zelta.Home() + QStringLiteral("/out");
  ASSERT_TRUE(QDir().mkpath(out));
  // Below a plain file: no folder can be made there, whoever runs the test.
  QFile plain(out + QStringLiteral("/plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString bad = out + QStringLiteral("/plain/x");
  const QString svd = QStringLiteral(ZELTA_SOURCE_DIR "/platform/coreplugins/cpu/Cortex-M3.svd");

  struct Case {
    QString failing, succeeding;
  } cases[] = {
      {"Target.ReadU32 (0xFFFFFFF0)", "Target.ReadU32 (0x20000000)"},
      {"Target.GetReg (\"NoSuchRegister\")", "Target.GetReg (\"PC\")"},
      {"Elf.GetExprValue (\"no_such_symbol\")", "Elf.GetExprValue (\"g_initialised\")"},
      {"Show.Line (12, 13)", "Show.Line (112)"},
      {"Util.Sleep (-1)", "Util.Sleep (1)"},
      {"Break.Set (no_such_function)", "Break.Set (main)"},
      {"Export.Disassembly (\"" + bad + ".txt\", \"main\", 0)", "Export.Disassembly (\"" + out + "/d.txt\", \"main\", 0)"},
      {"Export.CodeProfile (\"" + bad + ".csv\", 0, \"\")", "Export.CodeProfile (\"" + out + "/p.csv\", 0, \"\")"},
      {"Export.Trace (\"" + bad + ".csv\", 10)", "Export.Trace (\"" + out + "/t.csv\", 10)"},
      {"Export.DataGraphs (\"" + bad + ".csv\")", "Export.DataGraphs (\"" + out + "/g.csv\")"},
      {"Export.PowerGraphs (\"" + bad + ".csv\")", "Export.PowerGraphs (\"" + out + "/w.csv\")"},
      {"Window.Export (\"Console\", \"" + bad + ".csv\")", "Window.Export (\"Console\", \"" + out + "/c.csv\")"},
      {"Project.AddSvdFile (\"" + bad + ".svd\")", "Project.AddSvdFile (\"" + svd + "\")"},
  };
  QStringList lines = {QStringLiteral("Debug.Start ()"), QStringLiteral("!Debug.IsHalted ()")};
  for (const Case& c : cases) lines << c.failing << c.succeeding;
  QString error;
  const QList<QStringList> r = zelta.Ask(lines, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  ASSERT_EQ(r.size(), lines.size());
  for (int i = 0; i < int(std::size(cases)); i++) {
    const Case& c = cases[i];
    const QString command = c.failing.section(QLatin1Char(' '), 0, 0);
    const QStringList& failed = r[2 + 2 * i];
    const QStringList& succeeded = r[3 + 2 * i];
    SCOPED_TRACE((c.failing + " => " + failed.join(" | ") + "\n" + c.succeeding + " => " + succeeded.join(" | "))
                     .toStdString());
    EXPECT_EQ(ErrorLines(failed, command).size(), 1) << "the failing form fails";
    EXPECT_EQ(ErrorLines(succeeded, command), QStringList()) << "the success reports no error";
    EXPECT_FALSE(succeeded.isEmpty()) << "the success is echoed";
  }
}

// A loaded snapshot shows its console text again in the window; the client
// that loads it gets the load's own answer, not the old lines as if their
// commands ran now.
TEST(SnapshotOverTheSocket, LoadDoesNotReplayTheConsoleToTheClient) {
  const QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  if (!QFile::exists(project)) GTEST_SKIP() << "no demo project";
  programsession::Program zelta({project});
  ASSERT_TRUE(zelta.Started());
  const QString path = zelta.Home() + QStringLiteral("/session.vxsnap");
  const QStringList lines = {
      QStringLiteral("Debug.Start ()"),
      QStringLiteral("!Debug.IsHalted ()"),
      QStringLiteral("Util.Log (\"said before the save\")"),
      QStringLiteral("Debug.SaveSnapshot (\"%1\", 0)").arg(path),
      QStringLiteral("Debug.LoadSnapshot (\"%1\")").arg(path),
  };
  QString error;
  const QList<QStringList> r = zelta.Ask(lines, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  ASSERT_EQ(r.size(), lines.size());
  ASSERT_TRUE(QFile::exists(path)) << r[3].join(" | ").toStdString();
  const QString loaded = r[4].join(QLatin1Char('\n'));
  EXPECT_TRUE(loaded.contains(QStringLiteral("Debug.LoadSnapshot"))) << loaded.toStdString();
  EXPECT_FALSE(loaded.contains(QStringLiteral("said before the save"), Qt::CaseInsensitive)) << loaded.toStdString();
}
