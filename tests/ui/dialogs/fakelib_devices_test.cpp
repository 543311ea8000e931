// The device list and the wizard's loader lists over the scriptable fake
// probe library loaded as the program loads the real one, its device table
// read from a data file: the supported devices, their flash texts and
// totals against a python3 reading of the same file (also for 10,000
// devices), and the loader names of each bank.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLineEdit>
#include <vector>

#include "device/device.h"
#include "device/probeapi.h"
#include "device/probelib.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/projectwizard.h"
#include "ui/widgets/smallwidgets.h"

namespace {

// Python's own reading of the device table, run by FlbOracle and printed in the format
// FlbSupported builds. A device is dropped when the top byte of its core is not in families.
// Within a bank entry the third field between "=" signs holds runs of count*size joined by "+", so
// 4*4096 gives 16384 and "16 KB". A half unit gets one decimal: 1536 leaves 512 over 1 KB, and 512
// * 10 // 1024 is 5, hence "1.5 KB". Banks whose layout is "-" add nothing to the text or the
// total.
const char* const kFlbOracle = R"PY(
import sys
families = {0x06, 0x01, 0x03, 0x0E, 0x07, 0x09, 0x0A, 0x0B, 0x0F, 0x08, 0x0C, 0x14, 0x13}
KB, MB, GB = 1 << 10, 1 << 20, 1 << 30
def size_text(n):
    if n == 0: return "0 Bytes"
    if n % GB == 0: return "%d GB" % (n // GB)
    if n > GB and n % (512 * MB) == 0: return "%d.%d GB" % (n // GB, n % GB * 10 // GB)
    if n % MB == 0: return "%d MB" % (n // MB)
    if n > MB and n % (512 * KB) == 0: return "%d.%d MB" % (n // MB, n % MB * 10 // MB)
    if n % KB == 0: return "%d KB" % (n // KB)
    if n >= KB and n % 512 == 0: return "%d.%d KB" % (n // KB, n % KB * 10 // KB)
    return "%d Byte%s" % (n, "" if n == 1 else "s")
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if not line or line.startswith("#"): continue
    name, manu, core, banks = line.split("\t")
    if (int(core, 0) >> 24) not in families: continue
    sizes = []
    if banks != "-":
        for entry in banks.split(";"):
            runs = entry.split("=")[2]
            if runs == "-": continue
            sizes.append(sum(int(a, 0) * int(b, 0) for a, b in (r.split("*") for r in runs.split("+"))))
    text = " + ".join(size_text(s) for s in sizes)[:255] if sizes else "-"
    total = sum(sizes) if sizes else 0
    print("%s|%s|%s|%d" % (name[:127], "" if manu == "-" else manu[:127], text, total))
)PY";

// With -c the table's path becomes sys.argv[1]. A failure comes back as text, not as an empty
// result: either the fixed message or the output with Python's error text behind it, so the
// comparison in the caller fails and shows the cause.
QString FlbOracle(const QString& table) {
  QProcess p;
  p.setWorkingDirectory(QDir::tempPath());  // an earlier test may leave a removed folder current
  p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kFlbOracle), table});
  if (!p.waitForFinished(-1)) return QStringLiteral("<python3 did not run>");
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitCode() == 0 ? out : out + QString::fromUtf8(p.readAllStandardError());
}

// The first line where two listings differ, empty when none does.
std::string FlbFirstDifference(const QString& a, const QString& b) {
  const QStringList x = a.split('\n'), y = b.split('\n');
  // value(i) gives an empty string past the end, so a listing that stops early differs at the
  // first non-empty line it lacks. The line number reported counts from 0.
  for (int i = 0; i < qMax(x.size(), y.size()); ++i)
    if (x.value(i) != y.value(i))
      return QStringLiteral("line %1: \"%2\" against \"%3\"").arg(i).arg(x.value(i), y.value(i)).toStdString();
  return std::string();
}

// One line per supported device, name|maker|flash text|total, the same layout the script prints;
// any change here has to be made in its print call too.
QString FlbSupported() {
  std::vector<DEVICE_ENTRY> entries(CDebugSettingsDialog::GetDeviceCount());
  // Only the first n entries are filled in and read below; the vector is sized by the device count
  // beforehand.
  const U32 n = entries.empty() ? 0 : CDebugSettingsDialog::GetSupportedDevices(entries.data(), U32(entries.size()));
  QString out;
  for (U32 i = 0; i < n; ++i) {
    const DEVICE_ENTRY& e = entries[i];
    out += QStringLiteral("%1|%2|%3|%4\n")
               .arg(QString::fromUtf8(e.acDevice), QString::fromUtf8(e.acManu), QString::fromUtf8(e.acFlashSize))
               .arg(e.FlashSize);
  }
  return out;
}

// The fake library loaded from its folder as the probe library; the
// program's own backend in use.
class FakeLibDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created once and not deleted in TearDown, so later tests in the same process find this
    // instance.
    if (!CDevice::Instance()) new CDevice(false);
    // Has to be read before the store below, or TearDown would have nothing to go back to.
    saved = ActiveProbeBackend.load();
    ActiveProbeBackend.store(&VexoProbeBackend);
    // The folder must be set before the load, which takes the library from there.
    PROBELIB_ResetForTest(ZELTA_FAKE_VEXO_DIR "/full");
    const int loaded = PROBELIB_LoadOptional();
    ASSERT_TRUE(loaded == 0 || loaded == 1) << loaded;  // loaded now or before
    // A failed assertion in SetUp keeps the test body from running, so Load never calls a null
    // pointer; TearDown still runs.
    load = reinterpret_cast<int (*)(const char*)>(PROBELIB_GetProc("FAKEVEXO_LoadDevices"));
    ASSERT_NE(load, nullptr);
  }
  // The cores list is rebuilt last, after the earlier backend is back in place.
  void TearDown() override {
    PROBELIB_ResetForTest(nullptr);
    ActiveProbeBackend.store(saved);
    GetDevice()->UpdateSupportedCoresList();
  }
  // Returns what the library reports: the number of devices in the table, or -1 for a file that is
  // not there. The cores list is refreshed in either case, so it follows the table now loaded.
  int Load(const QString& path) {
    const int n = load(QFile::encodeName(path).constData());
    GetDevice()->UpdateSupportedCoresList();
    return n;
  }

  const PROBE_BACKEND* saved = nullptr;
  int (*load)(const char*) = nullptr;
};

const QString kFlbTable = QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/dialogs/data/devices.tsv");

TEST_F(FakeLibDevices, SupportedDevicesAgreeWithPython) {
  ASSERT_EQ(Load(kFlbTable), 9);
  const QString mine = FlbSupported();
  EXPECT_EQ(FlbFirstDifference(mine, FlbOracle(kFlbTable)), "");
  // What the oracle must say, spelled out once.
  EXPECT_TRUE(mine.startsWith("STM32F407IG|ST|1 MB + 16 KB|1064960\n")) << mine.toStdString();
  // The empty second field is a maker given as "-" in the table. The total is 1536 + 1000 = 2536.
  EXPECT_TRUE(mine.contains("Odd Sizes||1.5 KB + 1000 Bytes|2536\n")) << mine.toStdString();
  EXPECT_TRUE(mine.contains("A&B Board|Acme & Co|-|0\n")) << mine.toStdString();
  EXPECT_FALSE(mine.contains("Legacy ARM7")) << "family 0x02";
  EXPECT_FALSE(mine.contains("PowerPC"));
  EXPECT_TRUE(mine.contains(QString(127, 'X') + "|Long Names Inc|16 KB|16384\n"));
  EXPECT_EQ(Load("/nonexistent/devices.tsv"), -1);
}

TEST_F(FakeLibDevices, TenThousandDevicesAgreeWithPython) {
  QTemporaryDir dir;
  const QString path = dir.filePath("many.tsv");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (int i = 0; i < 10000; ++i) {
    // The shift binds tighter than the OR, so i = 1 gives 0x0E0000FF. Every seventh device, from 0
    // on, gets family 0x02 and must be left out of the listing.
    const U32 core = (i % 7 == 0 ? 0x02u : i % 2 ? 0x0Eu : 0x03u) << 24 | 0xFF;
    const int banks = i % 3;
    QString bankList = banks == 0 ? QStringLiteral("-") : QString();
    // For i = 5 this yields
    // "B0=0x8000000=6*4096=Default,Fast,Safe;B1=0x8100000=6*512=Default,Fast,Safe", which must be
    // listed as "24 KB + 3 KB" with the total 27648.
    for (int b = 0; b < banks; ++b)
      bankList += QStringLiteral("%1B%2=0x%3=%4*%5=Default%6")
                  .arg(b ? ";" : "")
                  .arg(b)
                  .arg(QString::number(0x08000000u + U32(b) * 0x100000u, 16))
                  .arg(1 + i % 64)
                  .arg(b ? 512 : 4096)
                  .arg(i % 5 == 0 ? ",Fast,Safe" : "");
    f.write(QStringLiteral("Device %1\tMaker %2\t0x%3\t%4\n")
                .arg(i)
                .arg(i % 13)
                .arg(QString::number(core, 16))
                .arg(bankList)
                .toUtf8());
  }
  // Closing flushes the buffered lines; the library and Python both open the file by its path
  // afterwards.
  f.close();
  ASSERT_EQ(Load(path), 10000);
  const QString mine = FlbSupported();
  // The load counts all 10,000 devices, the listing only the supported ones: (10000 + 6) / 7 =
  // 1429 multiples of 7 from 0 to 9999 drop out, which leaves 8571 lines.
  EXPECT_EQ(mine.count('\n'), 10000 - (10000 + 6) / 7);
  EXPECT_EQ(FlbFirstDifference(mine, FlbOracle(path)), "");
}

TEST_F(FakeLibDevices, WizardLoaderListsFromTheLibrary) {
  ASSERT_EQ(Load(kFlbTable), 9);
  CProjectWizard w(nullptr);
  struct Case {
    const char* device;
    QList<QStringList> loaders;  // per bank
  } cases[] = {
      {"STM32F407IG", {{"Default", "Fast", "Safe"}, {"Default"}}},
      {"LPC55S69 (rev A)", {{"Only"}, {"Default"}}},
      {"Odd Sizes", {{"Default"}, {"Default"}}},
  };
  for (const Case& c : cases) {
    w.editBoxTargetDevice->setText(c.device);
    // The handler is called directly with the core the wizard holds for the name just entered, and
    // the bank table is read after it.
    w.OnCoreSelectionChanged(int(w.GetDeviceCore()));
    EXPECT_EQ(w.GetDeviceName(), c.device);
    // Must stop the test on a mismatch, since item(r, 2) is null for a row that does not exist.
    // That column keeps the bank's loader names as a string list under Qt::UserRole.
    ASSERT_EQ(w.tableWidgetFlashBanks->rowCount(), c.loaders.size()) << c.device;
    for (int r = 0; r < c.loaders.size(); ++r)
      EXPECT_EQ(w.tableWidgetFlashBanks->item(r, 2)->data(Qt::UserRole).toStringList(), c.loaders[r])
          << c.device << " bank " << r;
  }
}

}  // namespace
