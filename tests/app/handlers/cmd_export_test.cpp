// The export commands from the console, the socket and the project script:
// recording stand-ins of the code profile and trace exporters, a real sample
// table written as CSV (read back by python3's csv module), and the real
// disassembly export on the demo program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardItemModel>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "device/device.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "state/exportcmds.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/tablewidget.h"

namespace {

struct ExportFake {
  static ExportFake* current;
  bool result = true;
  QStringList calls;  // "profile:path:options:items" or "trace:path:count"
  CTableWidget* power = nullptr;
  CTableWidget* data = nullptr;
  TEST_ServicesGuard<EXPORTCMD_SERVICES> guard{EXPORTCMD_SetServices, EXPORTCMD_GetServices};
  ExportFake() {
    current = this;
    guard->exportCodeProfile = [](const QString& path, U32 options, const QStringList& items) {
      current->calls << QStringLiteral("profile:%1:%2:%3").arg(path).arg(options, 0, 16).arg(items.join('|'));
      return current->result;
    };
    guard->exportTrace = [](const QString& path, U32 count) {
      current->calls << QStringLiteral("trace:%1:%2").arg(path).arg(count);
      return current->result;
    };
    guard->exportSamples = [](int which, const QString& path) {
      CTableWidget* table = which == EXPORTCMD_POWER_SAMPLES ? current->power : current->data;
      return table && table->ExportCSV(path);
    };
  }
  ~ExportFake() { current = nullptr; }
};
ExportFake* ExportFake::current = nullptr;

class ExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = handlers::TempDir() + "/export";
    QDir().mkpath(dir);
  }
  QString dir;
  ExportFake fake;
};

TEST_F(ExportCommands, CodeProfileOptionsAndItems) {
  const QString out = dir + "/profile.csv";
  struct Case {
    QString line;
    QString call;  // the exporter's arguments
  } cases[] = {
      // The CSV form converts format and options and runs the other command.
      {"Profile.ExportCSV (\"" + out + "\", CSV_LINES, 0x1C, \"a, b\")", "profile:" + out + ":a:a|b"},
      {"Profile.ExportCSV (\"" + out + "\", CSV_INSTS, 0, \"\")", "profile:" + out + ":12:"},
      {"Profile.ExportCSV (\"" + out + "\", nonsense, 1, \"\")", "profile:" + out + ":7:"},
      // Without an item bit the functions are exported.
      {"Export.CodeProfile (\"" + out + "\", 0, \"\")", "profile:" + out + ":4:"},
      {"Export.CodeProfile (\"" + out + "\", EXPORT_AS_CSV, \"main, ,f2,,\")", "profile:" + out + ":6:main|f2"},
      {"Export.CodeProfile (\"" + dir + "/./sub/../p.txt\", EXPORT_CSV_LINES, \"\")", "profile:" + dir + "/p.txt:8:"},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    const handlers::RUN run = handlers::Console(c.line);
    EXPECT_EQ(run.result, 0) << c.line.toStdString() << " " << run.lines.join('|').toStdString();
    EXPECT_EQ(fake.calls, QStringList{c.call}) << c.line.toStdString();
    // The command that did the work is echoed last, with what it used.
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_TRUE(run.lines.last().startsWith("Export.CodeProfile (")) << run.lines.join('|').toStdString();
  }
  // The socket sees the same.
  fake.calls.clear();
  handlers::Both("Profile.ExportCSV (\"" + out + "\", CSV_LINES, 0x1C, \"a\")");
  EXPECT_EQ(fake.calls.size(), 2);

  fake.result = false;
  const handlers::RUN failed = handlers::Both("Export.CodeProfile (\"" + out + "\", 0, \"\")");
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.lines.value(1), "Failed to export window contents.");
  EXPECT_EQ(handlers::Script("Export.CodeProfile(\"" + out + "\", 0, \"\")"), -1);
}

TEST_F(ExportCommands, TraceCountsAndFailures) {
  const QString out = dir + "/trace.txt";
  handlers::Both("Export.Trace \"" + out + "\"");
  handlers::Both("Export.Trace (\"" + out + "\", 0x10)");
  handlers::Both("Export.Trace (\"" + out + "\", many)");
  EXPECT_EQ(fake.calls, (QStringList{"trace:" + out + ":0", "trace:" + out + ":0", "trace:" + out + ":16",
                                     "trace:" + out + ":16", "trace:" + out + ":0", "trace:" + out + ":0"}));
  fake.result = false;
  const handlers::RUN failed = handlers::Both("Export.Trace \"" + out + "\"");
  EXPECT_EQ(failed.result, -1);
  EXPECT_EQ(failed.lines.value(1), "Failed to export window contents.");
}

// The rows of a sample table: a time and a value per sample.
QStandardItemModel* SampleModel(QObject* parent) {
  auto* model = new QStandardItemModel(3, 2, parent);
  model->setHorizontalHeaderLabels({"Time", "Current, mA"});
  for (int r = 0; r < 3; r++) {
    model->setItem(r, 0, new QStandardItem(QString::number(r * 10)));
    model->setItem(r, 1, new QStandardItem(QStringLiteral("%1.5").arg(r + 1)));
  }
  return model;
}

TEST_F(ExportCommands, SampleTablesWriteCsvThatPythonReads) {
  CTableWidget table;
  table.model = SampleModel(&table);
  fake.power = &table;
  const QString out = dir + "/power.csv";
  const handlers::RUN run = handlers::Both("Export.PowerGraphs \"" + out + "\"");
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  ASSERT_TRUE(QFileInfo(out).isFile());
  QProcess py;
  py.start("python3", {"-c",
                       "import csv,sys\n"
                       "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                       "print(len(rows), rows[0][1], rows[3][1])",
                       out});
  ASSERT_TRUE(py.waitForFinished(-1));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), "4 Current, mA 3.5");

  // An empty path writes into memory.
  EXPECT_EQ(handlers::Console("Export.PowerGraphs \"\"").result, 0);

  // A folder that cannot be written: the failure reaches the caller.
  const QString locked = dir + "/locked";
  QDir().mkpath(locked);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  const bool writable = QFile(locked + "/probe").open(QIODevice::WriteOnly);  // root ignores the bits
  if (!writable) {
    const handlers::RUN failed = handlers::Both("Export.PowerGraphs \"" + locked + "/power.csv\"");
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.lines.value(1), "Failed to export window contents.");
    EXPECT_EQ(handlers::Script("Export.PowerGraphs(\"" + locked + "/power.csv\")"), -1);
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // A window that is not in this build cannot export either.
  const handlers::RUN none = handlers::Both("Export.DataGraphs \"" + dir + "/data.csv\"");
  EXPECT_EQ(none.result, -1);
  EXPECT_EQ(none.lines.value(1), "Failed to export window contents.");
  EXPECT_FALSE(QFileInfo(dir + "/data.csv").exists());
}

TEST_F(ExportCommands, DisassemblyAsTableOrOnlyForCortexMAsSource) {
  const std::string elf = handlers::Fixture("demo_cm3_O0_dw5", ".elf");
  {
    QMutexLocker lock(&ProgramInfoMutex);
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
  }
  handlers::DisconnectTarget();
  CDevice* d = GetDevice();
  ASSERT_EQ(d->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-RV32"), 0);
  const QString asmOut = dir + "/dasm.s";
  const handlers::RUN refused = handlers::Both("Export.Disassembly (\"" + asmOut + "\", \"\", 0)");
  EXPECT_EQ(refused.result, -1);
  EXPECT_EQ(refused.lines.value(1), "disassembly export as assembly code is only available on Cortex-M.");
  EXPECT_FALSE(QFileInfo(asmOut).exists());

  const QString csv = dir + "/dasm.csv";
  const handlers::RUN table = handlers::Both("Export.Disassembly (\"" + csv + "\", \"main\", EXPORT_AS_CSV)");
  EXPECT_EQ(table.result, 0) << table.lines.join('|').toStdString();
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  EXPECT_EQ(lines.value(0), "Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source");
  EXPECT_GT(lines.size(), 3);
  // The echo names the expanded path and the options as a number.
  EXPECT_TRUE(table.lines.value(0).contains("\"" + csv + "\"") && table.lines.value(0).contains("2)"))
      << table.lines.value(0).toStdString();

  ASSERT_EQ(d->SetConfigParam(DCP_DEVICE_NAME, "VexoSim-CM3"), 0);
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_Close();
}

}  // namespace
