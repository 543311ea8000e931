// program_remembered_test.cpp: a project saved without a program, the
// program then opened by the user and a breakpoint set in it: the next
// start of the project opens that program and brings the breakpoint back,
// and the start's load keeps the breakpoint in the user file.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "program_session.h"

namespace {

QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(ProgramRemembered, OpenedProgramAndItsBreakpointComeBack) {
  const QString elf = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf");
  if (!QFile::exists(elf)) GTEST_SKIP() << "no demo program";
  // Opened where it stands (the session helper copies a file named
  // ".vxdebug" into each run's home): the extension in capitals.
  const QString copy = QStringLiteral(ZELTA_BINARY_DIR "/program_remembered.VXDEBUG");
  const QString user = QStringLiteral(ZELTA_BINARY_DIR "/program_remembered.vxdebug.user");
  QFile::remove(copy);
  QFile::remove(user);
  {
    programsession::Program zelta({});
    ASSERT_TRUE(zelta.Started());
    const QString path = zelta.Home() + QStringLiteral("/noprogram.vxdebug");
    const QStringList lines = {
        QStringLiteral("Project.SetDevice (\"VexoSim-CM3\")"),
        QStringLiteral("File.SaveProjectAs (\"%1\")").arg(path),
        QStringLiteral("File.Open (\"%1\")").arg(elf),
        QStringLiteral("Break.SetOnSrc (\"main.c:116\")"),
        QStringLiteral("File.NewProject ()"),  // the project closes: its user file is written
    };
    QString error;
    const QList<QStringList> r = zelta.Ask(lines, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
    ASSERT_EQ(r.size(), lines.size());
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral(".user"), user));
  }
  const QString project = ReadText(copy);
  EXPECT_TRUE(project.contains(QStringLiteral("File.Open (\"%1\");").arg(elf))) << project.toStdString();
  const QString before = ReadText(user);
  ASSERT_TRUE(before.contains(QStringLiteral("main.c:116"))) << before.toStdString();

  programsession::Program again({copy});
  ASSERT_TRUE(again.Started());
  QString error;
  const QList<QStringList> r = again.Ask({QStringLiteral("!Elf.GetExprValue (\"sizeof (g_initialised) == 4\")"),
                                          QStringLiteral("File.NewProject ()")},
                                         &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(programsession::Returned(r[0]), 1) << r[0].join(" | ").toStdString();
  // The load and the close wrote the user file again: the breakpoint stays.
  const QString after = ReadText(user);
  EXPECT_TRUE(after.contains(QStringLiteral("main.c:116"))) << after.toStdString();
}

// A project that opens a program of its own, and the user switching to
// another program twice: the project file then names only the last one, in
// one File.Open line, with no line written twice; the next start of the
// project opens that program and no other.
TEST(ProgramRemembered, SwitchedProgramReplacesTheProjectsOwn) {
  const QString own = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf");
  const QString other = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O2_dw4.elf");
  const QString last = QStringLiteral(ZELTA_FIRMWARE_DIR "/cxx_cm3_O0_dw5.elf");
  if (!QFile::exists(own) || !QFile::exists(other) || !QFile::exists(last)) GTEST_SKIP() << "no programs";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Written as a user writes a project by hand: no settings blocks. Opened
  // where it stands (the extension in capitals, as above).
  const QString path = folder.filePath(QStringLiteral("own.VXDEBUG"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("void OnProjectLoad (void) {\n"
                           "  Project.SetDevice (\"VexoSim-CM3\");\n"
                           "  File.Open (\"%1\");\n"
                           "}\n")
                .arg(own)
                .toUtf8());
  }
  {
    programsession::Program zelta({path});
    ASSERT_TRUE(zelta.Started());
    QString error;
    const QList<QStringList> r = zelta.Ask({QStringLiteral("File.Open (\"%1\")").arg(other),
                                            QStringLiteral("File.Open (\"%1\")").arg(last),
                                            QStringLiteral("File.NewProject ()")},
                                           &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  }
  const QString project = ReadText(path);
  EXPECT_EQ(project.count(QStringLiteral("File.Open")), 1) << project.toStdString();
  EXPECT_TRUE(project.contains(QStringLiteral("File.Open (\"%1\");").arg(last))) << project.toStdString();
  QStringList calls;
  for (const QString& line : project.split(QLatin1Char('\n')))
    if (line.trimmed().startsWith(QLatin1String("Project.")) || line.trimmed().startsWith(QLatin1String("File.")))
      calls << line.trimmed();
  EXPECT_EQ(calls.size(), QSet<QString>(calls.begin(), calls.end()).size()) << project.toStdString();

  // Only the last program has g_history.
  programsession::Program again({path});
  ASSERT_TRUE(again.Started());
  QString error;
  const QList<QStringList> r = again.Ask({QStringLiteral("Elf.GetExprValue (\"sizeof(g_history)\")"),
                                          QStringLiteral("File.NewProject ()")},
                                         &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(r.size(), 2);
  EXPECT_GT(programsession::Returned(r[0]), 0) << r[0].join(" | ").toStdString();
}
