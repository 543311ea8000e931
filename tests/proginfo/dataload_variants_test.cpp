// Data-file loader against other writers and damaged files: srec_cat's
// S-record and HEX variants of every fixture (record sizes, address widths,
// data records out of order) hold the ELF's section bytes, and ten thousand
// single-character mutations of record files are all reported with their
// line, never loaded as other bytes.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <random>

#include "common/shell.h"
#include "dataload_test_util.h"
#include "proginfo/dataload.h"

using VxFile::CFileWorker;

namespace {

QStringList ListedFixtures() {
  QStringList names;
  QFile list(QStringLiteral(ZELTA_FIRMWARE_DIR "/fixtures.txt"));
  if (!list.open(QIODevice::ReadOnly)) return names;
  QTextStream in(&list);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty()) names << line.section(QLatin1Char(' '), 0, 0);
  }
  return names;
}

QString Fixture(const QString& name, const char* ext) {
  return QStringLiteral(ZELTA_FIRMWARE_DIR "/") + name + QLatin1String(ext);
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<U64, U8> Load(const QString& path, I32* bad = nullptr) {
  I32 badRecord = -1;
  QMemBlocks blocks = CFileWorker::Instance()->ReadDataFileByType(path, badRecord);
  if (bad) *bad = badRecord;
  return DATALOAD_ByteMap(blocks);
}

bool HaveSrecCat() { return testcommon::Shell("command -v srec_cat").find("srec_cat") != std::string::npos; }

}  // namespace

TEST(DataLoadVariants, SrecCatVariantsHoldTheElfBytes) {
  DATALOAD_Prepare();
  if (!HaveSrecCat()) GTEST_SKIP() << "srec_cat (Debian package srecord) missing";
  const QStringList fixtures = ListedFixtures();
  if (fixtures.isEmpty()) GTEST_SKIP() << "no firmware fixtures built";
  QTemporaryDir dir;
  struct Variant { const char* file; const char* args; bool shuffle; };
  const Variant variants[] = {
    {"s8.srec", "-Motorola -Output_Block_Size=8", false},
    {"s64w4.srec", "-Motorola -Output_Block_Size=64 -address-length=4", false},
    {"s3w3.srec", "-Motorola -Output_Block_Size=3 -address-length=3", false},
    {"shuffled.srec", "-Motorola -Output_Block_Size=16 -address-length=4", true},
    {"i16.hex", "-Intel -Output_Block_Size=16", false},
    {"i255.hex", "-Intel -Output_Block_Size=255", false},
    {"i32w2.hex", "-Intel -Output_Block_Size=32 -address-length=2", false},
  };
  std::mt19937 rng(13);
  int checked = 0;
  for (const QString& name : fixtures) {
    const QMap<U64, U8> elf = Load(Fixture(name, ".elf"));
    ASSERT_FALSE(elf.isEmpty()) << name.toStdString();
    for (const Variant& v : variants) {
      const QString out = dir.filePath(name + "_" + v.file);
      const std::string cmd = "srec_cat " + Fixture(name, ".srec").toStdString() + " -o " + out.toStdString() +
                              " " + v.args + " 2>&1";
      testcommon::Shell(cmd);
      QByteArray text = ReadAll(out);
      if (text.isEmpty()) continue;   // an address width the program does not fit
      if (v.shuffle) {
        // S-records carry their own addresses: data records in any order.
        QList<QByteArray> lines = text.split('\n');
        std::vector<QByteArray> data;
        QList<QByteArray> rest;
        for (const QByteArray& l : lines) {
          if (l.startsWith("S1") || l.startsWith("S2") || l.startsWith("S3")) data.push_back(l);
          else if (!l.isEmpty()) rest << l;
        }
        std::shuffle(data.begin(), data.end(), rng);
        QByteArray shuffled = rest.value(0) + "\n";
        for (const QByteArray& l : data) shuffled += l + "\n";
        for (int i = 1; i < rest.size(); i++) shuffled += rest[i] + "\n";
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(shuffled);
      }
      I32 bad = 0;
      const QMap<U64, U8> loaded = Load(out, &bad);
      EXPECT_EQ(bad, -1) << name.toStdString() << " " << v.file;
      // The section contents, byte for byte; only the zero padding between
      // sections, which the record writers leave out, is the ELF's alone.
      int mismatches = 0, onlyElf = 0;
      for (auto it = loaded.constBegin(); it != loaded.constEnd(); ++it)
        if (!elf.contains(it.key()) || elf.value(it.key()) != it.value()) mismatches++;
      for (auto it = elf.constBegin(); it != elf.constEnd(); ++it)
        if (!loaded.contains(it.key()) && it.value() != 0) onlyElf++;
      EXPECT_EQ(mismatches, 0) << name.toStdString() << " " << v.file;
      EXPECT_EQ(onlyElf, 0) << name.toStdString() << " " << v.file;
      EXPECT_TRUE(loaded == Load(Fixture(name, ".srec"))) << name.toStdString() << " " << v.file;
      checked++;
    }
  }
  EXPECT_GT(checked, fixtures.size() * 5);
}

// A single character changed, deleted or added inside a record breaks its
// checksum or its length, so every mutation must be reported with the line
// it is on and load nothing. Swapped or repeated S-record lines are whole
// records and load the same bytes.
TEST(RecordMutation, TenThousandMutatedRecordFiles) {
  DATALOAD_Prepare();
  const QString name = QStringLiteral("names_cm3_O0_dw5");
  const QByteArray srec = ReadAll(Fixture(name, ".srec")), hex = ReadAll(Fixture(name, ".hex"));
  if (srec.isEmpty() || hex.isEmpty()) GTEST_SKIP() << "firmware fixture missing";
  const QMap<U64, U8> original = Load(Fixture(name, ".srec"));
  ASSERT_FALSE(original.isEmpty());
  QTemporaryDir dir;
  std::mt19937 rng(2026);
  const char* const hexDigits = "0123456789ABCDEF";
  int reported = 0, same = 0;
  for (int i = 0; i < 10000; i++) {
    const bool isSrec = i % 2 == 0;
    QList<QByteArray> lines = (isSrec ? srec : hex).split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& l : lines)
      if (l.endsWith('\r')) l.chop(1);
    const int lineIndex = int(rng() % lines.size());
    QByteArray& line = lines[lineIndex];
    const int kind = int(rng() % (isSrec ? 5 : 3));
    bool expectError = true;
    // Positions after the record mark (and, for S-records, after the type
    // digit, which the checksum does not cover).
    const int first = isSrec ? 2 : 1;
    const int pos = first + int(rng() % (line.size() - first));
    if (kind == 0) {
      // Another value, or a character that is no digit.
      const char old = line[pos];
      char c;
      do {
        c = rng() % 4 == 0 ? "xZ #.-"[rng() % 6] : hexDigits[rng() % 16];
      } while (QByteArray(1, c).toUpper() == QByteArray(1, old).toUpper());
      line[pos] = c;
    } else if (kind == 1) {
      line.remove(pos, 1);
    } else if (kind == 2) {
      line.insert(pos, hexDigits[rng() % 16]);
    } else if (kind == 3) {
      std::swap(lines[lineIndex], lines[int(rng() % lines.size())]);
      expectError = false;
    } else {
      lines.insert(lineIndex, lines[lineIndex]);
      expectError = false;
    }
    const QString path = dir.filePath(QString("m%1.%2").arg(i % 16).arg(isSrec ? "srec" : "hex"));
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(lines.join('\n') + '\n');
    }
    I32 bad = 0;
    const QMap<U64, U8> loaded = Load(path, &bad);
    if (expectError) {
      ASSERT_EQ(bad, lineIndex + 1) << "mutation " << i << " kind " << kind << " line " << lineIndex + 1;
      ASSERT_TRUE(loaded.isEmpty()) << "mutation " << i;
      reported++;
    } else {
      ASSERT_EQ(bad, -1) << "mutation " << i;
      ASSERT_TRUE(loaded == original) << "mutation " << i << " kind " << kind;
      same++;
    }
  }
  EXPECT_GT(reported, 7500);   // about 8,000 of the mutations break a record
  EXPECT_GT(same, 1500);
}
