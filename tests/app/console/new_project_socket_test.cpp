// new_project_socket_test.cpp: the real program started without a project
// (a first start: nothing to open, no recent project) makes a new one; it
// can be saved, and a start on the saved file brings back its program, its
// breakpoints and its watches.
#include <gtest/gtest.h>

#include <QFile>

#include "program_session.h"

TEST(NewProjectOverTheSocket, SavedAndOpenedAgain) {
  const QString elf = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo_cm3_O0_dw5.elf");
  if (!QFile::exists(elf)) GTEST_SKIP() << "no demo program";
  QString path;
  {
    programsession::Program zelta({});
    ASSERT_TRUE(zelta.Started());
    path = zelta.Home() + QStringLiteral("/saved.vxdebug");
    const QStringList lines = {
        QStringLiteral("Project.SetDevice (\"VexoSim-CM3\")"),
        QStringLiteral("File.Open (\"%1\")").arg(elf),
        QStringLiteral("Break.Set (main)"),
        QStringLiteral("Watch.Add (\"g_initialised\")"),
        QStringLiteral("File.SaveProjectAs (\"%1\")").arg(path),
        QStringLiteral("File.NewProject ()"),  // the saved one closes: its user file is written
    };
    QString error;
    const QList<QStringList> r = zelta.Ask(lines, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
    ASSERT_EQ(r.size(), lines.size());
    const QString saved = r[4].join(QLatin1Char('\n'));
    EXPECT_TRUE(saved.contains(QStringLiteral("File.SaveProjectAs (\"%1\");").arg(path))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("Command disabled"))) << saved.toStdString();
    ASSERT_TRUE(QFile::exists(path));
    // Copied out of the run's home, which goes with the run.
    QFile::remove(QStringLiteral(ZELTA_BINARY_DIR "/new_project_saved.vxdebug"));
    QFile::remove(QStringLiteral(ZELTA_BINARY_DIR "/new_project_saved.vxdebug.user"));
    ASSERT_TRUE(QFile::copy(path, QStringLiteral(ZELTA_BINARY_DIR "/new_project_saved.vxdebug")));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral(".user"), QStringLiteral(ZELTA_BINARY_DIR "/new_project_saved.vxdebug.user")));
  }
  QFile user(QStringLiteral(ZELTA_BINARY_DIR "/new_project_saved.vxdebug.user"));
  ASSERT_TRUE(user.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(user.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("g_initialised"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("main"))) << text.toStdString();

  programsession::Program again({QStringLiteral(ZELTA_BINARY_DIR "/new_project_saved.vxdebug")});
  ASSERT_TRUE(again.Started());
  QString error;
  // The program is there again (no target: its type, not its value), once
  // the start's load has read it: the server answers from the first line.
  const QList<QStringList> r = again.Ask({QStringLiteral("!Elf.GetExprValue (\"sizeof (g_initialised) == 4\")"),
                                          QStringLiteral("Elf.GetExprValue (\"sizeof (g_initialised)\")")},
                                         &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(programsession::Returned(r[1]), 4) << r[1].join(" | ").toStdString();
}
