// write_memory_socket_test.cpp: memory writes of the shipped program on the
// simulated target, driven over the automation socket alone (the memory
// window never shown). A write that reaches past the end of RAM
// (0x20010000) or lies outside it answers with an error naming the bytes
// written and the first address that failed, the log says the same, and the
// bytes that could be written are there.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "program_session.h"

using programsession::Returned;

TEST(MemoryWriteSocket, ShortWritesAnswerWithTheBytesWrittenAndWhereTheyStopped) {
  const QString project = QStringLiteral(ZELTA_FIRMWARE_DIR "/demo.vxdebug");
  if (!QFile::exists(project)) GTEST_SKIP() << "no demo project";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("forty.bin"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes;
    for (int i = 1; i <= 40; i++) bytes.append(char(i));
    f.write(bytes);
  }
  // The demo project with a script function that loads the file past the
  // end and logs what the command returned to it.
  const QString scripted = dir.filePath(QStringLiteral("demo.vxdebug"));
  {
    QFile in(project), out(scripted);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll());
    out.write(QStringLiteral("\nvoid LoadPastTheEnd (void) {\n  int r;\n  r = Target.LoadMemory (\"%1\", 0x2000FFF0);\n"
                             "  Util.LogHex (\"script load returned \", r);\n}\n")
                  .arg(file)
                  .toUtf8());
  }
  const QString log = dir.filePath(QStringLiteral("zelta.log"));
  programsession::Program zelta({scripted, QStringLiteral("-logfile"), log, QStringLiteral("-loginterval"), QStringLiteral("0")});
  ASSERT_TRUE(zelta.Started());

  struct Case {
    QString command;
    const char* error;  // what the answer says after the command, or null: written whole
  };
  const QString load = QStringLiteral("Target.LoadMemory (\"%1\", %2)").arg(file);
  const Case cases[] = {
      {load.arg(QStringLiteral("0x20000400")), nullptr},
      {load.arg(QStringLiteral("0x2000FFF0")), "Could not write target memory: 16 of 40 bytes written; the write failed at 0x20010000"},
      {load.arg(QStringLiteral("0x30000000")), "Could not write target memory: 0 of 40 bytes written; the write failed at 0x30000000"},
      {QStringLiteral("Target.FillMemory (20000500, 16, 0xA5)"), nullptr},
      {QStringLiteral("Target.FillMemory (2000FFF8, 16, 0xA5)"), "Could not write target memory: 8 of 16 bytes written; the write failed at 0x20010000"},
      {QStringLiteral("Target.FillMemoryEx (30000000, 8, 2, 0x1234)"), "Could not write target memory: 0 of 8 bytes written; the write failed at 0x30000000"},
      {QStringLiteral("Target.WriteU32 (20000600, 0x11223344)"), nullptr},
      {QStringLiteral("Target.WriteU32 (2000FFFE, 0x11223344)"), "Could not write target memory: 2 of 4 bytes written; the write failed at 0x20010000"},
      {QStringLiteral("Target.WriteU8 (30000000, 1)"), "Could not write target memory: 0 of 1 bytes written; the write failed at 0x30000000"},
  };
  QStringList lines = {QStringLiteral("Debug.Start ()"), QStringLiteral("!Debug.IsHalted ()")};
  for (const Case& c : cases) lines << c.command;
  // What the bytes hold after them all, and a project script's command.
  lines << QStringLiteral("Target.ReadMemory (0x2000FFF0, 16)") << QStringLiteral("Target.ReadU32 (2000FFFC)");
  lines << QStringLiteral("Script.Exec (\"LoadPastTheEnd\")");
  QString error;
  const QList<QStringList> r = zelta.Ask(lines, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\nprogram:\n" << zelta.Output().toStdString();
  ASSERT_EQ(r.size(), lines.size());
  ASSERT_EQ(Returned(r[1]), 1);
  QFile logFile(log);
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QString logged = QString::fromUtf8(logFile.readAll());
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    const QString reply = r[int(i) + 2].join(QLatin1Char('\n'));
    SCOPED_TRACE(c.command.toStdString() + " => " + reply.toStdString());
    if (!c.error) {
      EXPECT_FALSE(reply.contains(QStringLiteral("Could not write")));
      continue;
    }
    // The answer names the command and its error, and the log has the line.
    const QString line = c.command.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" (");
    EXPECT_TRUE(reply.contains(line)) << line.toStdString();
    EXPECT_TRUE(reply.contains(QLatin1String(c.error)));
    EXPECT_TRUE(logged.contains(QLatin1String(c.error))) << logged.right(3000).toStdString();
  }
  // The script's command was logged as the client's was, and returned a
  // failure to the script.
  EXPECT_EQ(logged.count(QStringLiteral("Target.LoadMemory: Could not write target memory: 16 of 40 bytes written")), 2)
      << logged.right(3000).toStdString();
  const int at = logged.indexOf(QStringLiteral("cript load returned "));
  ASSERT_GE(at, 0) << logged.right(3000).toStdString();
  const QString returned = logged.mid(at + 20, 20).section(QLatin1Char('\n'), 0, 0).trimmed();
  EXPECT_TRUE(returned == QStringLiteral("0xFFFFFFFF") || returned == QStringLiteral("0xFFFFFFFFFFFFFFFF") ||
              returned == QStringLiteral("-1"))
      << returned.toStdString();
  // The 16 bytes in RAM of the crossing load are the file's first 16; the
  // crossing fill and write left their parts below the end.
  const QStringList& read = r[int(std::size(cases)) + 2];
  EXPECT_EQ(Returned(read), 16) << read.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(read.join(QLatin1Char('\n')).contains(QStringLiteral("data is 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0xA5, 0xA5")))
      << read.join(QLatin1Char('|')).toStdString();
  const QStringList& word = r[int(std::size(cases)) + 3];
  EXPECT_EQ(Returned(word, true), 0x3344A5A5) << word.join(QLatin1Char('|')).toStdString();
}
