// oracle_test.cpp: the description tree against an independent reader: a
// python3 script (svd_oracle.py, xml.etree) computes every register's
// qualified name and address and every field's bit range from the same
// files; both lists must be equal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "ui/windows/registers/reg_testenv.h"

using regtest::MODEL;

namespace {

// "R|name|address text" and "F|name|bit range" for every register and field
// under the node, sorted.
void _Rows(const CRegistersDataModel& m, const QModelIndex& at, QStringList* out) {
  // Children hang below column 0, so the walk uses that column as parent and reaches column 3
  // through a sibling index. It ends at nodes without rows.
  for (int r = 0; r < m.rowCount(at); ++r) {
    const QModelIndex i = m.index(r, 0, at);
    const CNode* n = CRegistersDataModel::NodeOf(i);
    // Groups, peripherals and clusters give no row of their own; they show up only as parts of the
    // dotted names below them.
    if (n->kind == NODE_KIND_REGISTER || n->kind == NODE_KIND_FIELD)
      out->append(QStringLiteral("%1|%2|%3")
                      .arg(n->kind == NODE_KIND_REGISTER ? "R" : "F", m.data(i, ROLE_KEY_TEXT).toString(),
                           m.data(i.siblingAtColumn(3), ROLE_EXPORT_TEXT).toString()));
    // This runs for registers too, because their fields are their child rows.
    _Rows(m, i, out);
  }
}

// Each call builds a fresh model, so no nodes of one file can mix with another's. The rows are
// plain strings and outlive the model.
QStringList ModelRows(const QStringList& files) {
  MODEL m(files);
  QStringList rows;
  _Rows(m.model, QModelIndex(), &rows);
  rows.sort();
  return rows;
}

// The oracle's rows of each file, read in one run of the script.
QMap<QString, QStringList> OracleRows(const QStringList& files) {
  QProcess p;
  p.start(QStringLiteral("python3"), QStringList{QStringLiteral(ZELTA_REG_TEST_DIR "/svd_oracle.py")} + files);
  // The function returns a value, so the fatal ASSERT forms cannot be used here. The wait has no
  // time limit and also returns false when python3 could not be started.
  EXPECT_TRUE(p.waitForFinished(-1));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QMap<QString, QStringList> rows;
  // Each output line is the file name, a tab and the row. The name must be spelled exactly as it
  // was passed, since the test looks the rows up by it; everything after the first tab is kept as
  // the row.
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    rows[line.section(QLatin1Char('\t'), 0, 0)].append(line.section(QLatin1Char('\t'), 1));
  // Both sides are sorted by the same QString comparison, so the order in which the script walks a
  // file does not matter.
  for (QStringList& r : rows) r.sort();
  return rows;
}

// A file with what the board lacks: dotted and sibling "derivedFrom"
// (forward too), lettered cluster arrays, field arrays, peripheral arrays.
QByteArray Generated() {
  QByteArray p;
  for (int k = 0; k < 6; ++k) {
    const QByteArray n = QByteArray::number(k);
    // GP1 to GP5 derive from GP0 and differ in name and base address; for k = 2 the base becomes
    // 0x40002000.
    p += "<peripheral" + QByteArray(k > 0 ? " derivedFrom=\"GP0\"" : "") + "><name>GP" + n + "</name><groupName>GP</groupName>" +
         "<baseAddress>0x" + QByteArray::number(0x40000000 + k * 0x1000, 16) + "</baseAddress>";
    // GP3 has both a "derivedFrom" and registers of its own, which covers the merging of the two.
    if (k == 0 || k == 3) {
      // CTRL2 refers to CTRL before it is defined, while COPY uses the dotted name and so means
      // GP0's CTRL even inside GP3. SEL%s repeats bits 5:4 every 4 bits, giving 5:4, 9:8 and
      // 13:12. The cluster becomes CHA to CHD at 0x100, 0x120, 0x140 and 0x160, so CFG of CHD lies
      // at offset 0x164.
      p += "<registers>"
           "<register derivedFrom=\"CTRL\"><name>CTRL2</name><addressOffset>0x40</addressOffset></register>"
           "<register><name>CTRL</name><addressOffset>0x0</addressOffset><fields>"
           "<field><name>EN</name><bitRange>[0]</bitRange></field>"
           "<field><name>SEL%s</name><lsb>4</lsb><msb>5</msb><dim>3</dim><dimIncrement>4</dimIncrement></field>"
           "</fields></register>"
           "<cluster><name>CH%s</name><dim>4</dim><dimIncrement>0x20</dimIncrement><dimIndex>A-D</dimIndex>"
           "<addressOffset>0x100</addressOffset>"
           "<register><name>CFG</name><addressOffset>4</addressOffset><fields>"
           "<field><name>MODE</name><bitOffset>8</bitOffset><bitWidth>3</bitWidth></field></fields></register>"
           "<register derivedFrom=\"GP0.CTRL\"><name>COPY</name><addressOffset>8</addressOffset></register>"
           "</cluster>"
           "<register><name>DATA[%s]</name><dim>3</dim><dimIncrement>4</dimIncrement><addressOffset>0x10</addressOffset></register>"
           "</registers>";
    }
    p += "</peripheral>";
  }
  // The index list has a gap: the two instances are TMR7 at 0x50000000 and TMR9 at 0x50000100.
  p += "<peripheral><name>TMR%s</name><dim>2</dim><dimIncrement>0x100</dimIncrement><dimIndex>7,9</dimIndex>"
       "<baseAddress>0x50000000</baseAddress><registers><register><name>CNT</name><fields>"
       "<field><name>V</name><bitRange>[15:0]</bitRange></field></fields></register></registers></peripheral>";
  return regtest::Device(p);
}

TEST(RegisterOracle, TreeEqualsAnIndependentReader) {
  // The process id in the name keeps test runs at the same time from writing one another's file.
  const QString generated = QDir::temp().filePath(QStringLiteral("zelta_oracle_%1.svd").arg(QCoreApplication::applicationPid()));
  QFile g(generated);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write(Generated());
  // Closing flushes the text to disk; the script, a separate process, reads it from there.
  g.close();
  QStringList files{QStringLiteral(ZELTA_REG_TEST_DIR "/data/board.svd"), generated};
  for (const QString& cpu : QDir(QStringLiteral(ZELTA_CPU_SVD_DIR)).entryList({QStringLiteral("*.svd")}))
    files << QStringLiteral(ZELTA_CPU_SVD_DIR "/") + cpu;
  const QMap<QString, QStringList> oracle = OracleRows(files);
  for (const QString& f : files) {
    SCOPED_TRACE(f.toStdString());
    const QStringList mine = ModelRows({f});
    // A file name unknown to the oracle yields an empty list, and two empty lists would compare
    // equal. The minimum size rules that out.
    EXPECT_GT(mine.size(), 10);
    EXPECT_EQ(mine.join(QLatin1Char('\n')).toStdString(), oracle.value(f).join(QLatin1Char('\n')).toStdString());
  }
  QFile::remove(generated);
}

// Files without arrays or "derivedFrom": the element counts of xmllint.
TEST(RegisterOracle, CountsAsXmllint) {
  if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) GTEST_SKIP() << "xmllint missing";
  for (const QString& cpu : QDir(QStringLiteral(ZELTA_CPU_SVD_DIR)).entryList({QStringLiteral("*.svd")})) {
    const QString f = QStringLiteral(ZELTA_CPU_SVD_DIR "/") + cpu;
    SCOPED_TRACE(f.toStdString());
    const QStringList rows = ModelRows({f});
    for (const char* kind : {"register", "field"}) {
      QProcess p;
      p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QStringLiteral("count(//%1)").arg(kind), f});
      ASSERT_TRUE(p.waitForFinished(-1));
      // toInt() gives 0 for output that is not a number, so the check for more than zero also
      // catches a failed query.
      const int count = p.readAllStandardOutput().trimmed().toInt();
      EXPECT_GT(count, 0);
      // The kind's first letter in upper case is the row prefix, so "register" counts rows
      // matching "^R\|". The bar is escaped because a bare one would mean "or nothing" and match
      // every row.
      EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^%1\\|").arg(QChar(kind[0]).toUpper()))).size(), count)
          << kind;
    }
  }
}

}  // namespace
