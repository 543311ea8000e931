// Every command on documents, project files, search paths and relocations,
// plug-ins, channels and trace settings, exports, utilities, scripts,
// external programs and snapshots refused with no arguments, one argument
// too many and malformed arguments, a table of out-of-range values with
// their texts, and random lines: each prints its error (or returns -1), and
// files, the project, the device's settings record, the system variables,
// the file finder, the relocations, the snapshot items, the open documents
// and the hosts' calls stay as they were, except where a command's own
// rules keep a change.
#include <optional>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QMutexLocker>
#include <QPushButton>
#include <cstring>
#include <random>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/services_guard.h"
#include "device/device.h"
#include "device/devsnap.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appvars.h"
#include "foundation/files/filefinder.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "refusals.h"
#include "script/scrhost.h"
#include "state/documentcmds.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

// What a command's rules let through (see refusals.h): a run without
// arguments (the active document, a dialog that is cancelled here, a
// default), more arguments than the prototype (commands that check no
// count), any text or number (a path or text that is only stored, a speed
// that keeps its value when unreadable, a switch where any word that is not
// "on" means off, a flag word read as 0). A malformed line whose refusal
// keeps a change names the part it may change.
using handlers::ANY_TEXT_OK;
using handlers::EXTRA_OK;
using handlers::NO_ARGS_OK;
enum { NOT_RANDOM = handlers::REFUSAL_TABLE_FLAGS };

struct SETTINGS_COMMAND {
  const char* name;
  int allowed = 0;
  const char* keeps = nullptr;
};
const SETTINGS_COMMAND kSettingsCommands[] = {
    // Search paths, register descriptions, relocations, log files.
    {"Project.AddSvdFile"}, {"Project.AddRootPath", ANY_TEXT_OK}, {"Project.AddSearchPath", ANY_TEXT_OK},
    {"Project.AddFileAlias", ANY_TEXT_OK}, {"Project.AddPathSubstitute", ANY_TEXT_OK}, {"Project.RelocateSymbols"},
    {"Project.SetConsoleLogFile", ANY_TEXT_OK}, {"Project.SetTerminalLogFile", ANY_TEXT_OK},
    // Plug-ins.
    {"Project.SetOSPlugin"}, {"Project.SetCorePlugin"}, {"Project.SetDisassemblyPlugin"},
    {"Project.SetSmartViewPlugin"},
    // Channels and trace settings: an unknown word switches semihosting off;
    // a bad size keeps the trace file's path; an unknown zone is reported
    // and empties the running zone (the default zone).
    {"Project.SetSemihosting", 0, "host calls"}, {"Project.ConfigSemihosting", ANY_TEXT_OK}, {"Project.SetQVT"},
    {"Project.AddQVTSearchRange"}, {"Project.ConfigSWO", ANY_TEXT_OK}, {"Project.SetSWO", ANY_TEXT_OK},
    {"Project.SetTraceSource"}, {"Project.SetTraceTiming"}, {"Project.SetTraceFile", 0, "system variables"},
    {"Project.SetMemZoneRunning", 0, "system variables"}, {"Project.ConfigDisassembly"},
    // Documents and project files.
    {"File.Close", NO_ARGS_OK}, {"File.Save", NO_ARGS_OK}, {"File.SaveAs", NO_ARGS_OK},
    {"File.SaveCopyAs", NO_ARGS_OK}, {"File.Reload"}, {"File.SelectInExplorer"},
    {"File.Locate", NO_ARGS_OK | ANY_TEXT_OK}, {"File.NewProject", NO_ARGS_OK | NOT_RANDOM},
    {"File.NewProjectWizard", NO_ARGS_OK}, {"File.SaveProjectAs", NO_ARGS_OK | ANY_TEXT_OK},
    // Exports: no count check; an empty path exports into memory.
    {"Profile.ExportCSV"}, {"Export.CodeProfile"}, {"Export.Trace", NO_ARGS_OK | EXTRA_OK | ANY_TEXT_OK}, {"Export.PowerGraphs", NO_ARGS_OK | ANY_TEXT_OK},
    {"Export.DataGraphs", NO_ARGS_OK | ANY_TEXT_OK}, {"Export.Disassembly", NO_ARGS_OK | EXTRA_OK},
    // Utilities, scripts, external programs.
    {"Util.Sleep", NOT_RANDOM}, {"Util.Log", ANY_TEXT_OK | NOT_RANDOM}, {"Util.LogHex", ANY_TEXT_OK},
    {"Util.Error", NO_ARGS_OK | EXTRA_OK | ANY_TEXT_OK | NOT_RANDOM},
    {"Script.Exec", NO_ARGS_OK | EXTRA_OK | ANY_TEXT_OK}, {"Script.DefineConst"}, {"Process.Exec"},
    // Snapshots: the save checks no count and reads an unreadable flag word as 0.
    {"Debug.LoadSnapshot", NO_ARGS_OK}, {"Debug.SaveSnapshot", NO_ARGS_OK | EXTRA_OK | ANY_TEXT_OK},
    {"Snapshot.SaveReg"}, {"Snapshot.SaveU32"}, {"Snapshot.LoadReg"}, {"Snapshot.LoadU32"}, {"Snapshot.ReadReg"},
    {"Snapshot.ReadU32"},
};

// The hosts' calls, recorded; every load fails, nothing is loaded.
QStringList _hostCalls;
const CMDHOST_SERVICES _recordingHosts = {
    [](bool on) { _hostCalls << QStringLiteral("semihostEnable %1").arg(on); },
    [](const QString& text) { _hostCalls << QStringLiteral("semihostSettings ") + text; },
    [] { _hostCalls << QStringLiteral("restartSemihosting"); },
    [] { _hostCalls << QStringLiteral("restartSWO"); },
    [](const QString& path) { _hostCalls << QStringLiteral("terminalLog ") + path; },
    [](const QString& path) { _hostCalls << QStringLiteral("consoleLog ") + path; },
    [](int kind, const QString& path) {
      _hostCalls << QStringLiteral("loadScript %1 ").arg(kind) + path;
      return -1;
    },
    [](const QString& path) { _hostCalls << QStringLiteral("unloadScript ") + path; },
    [](const QString&) { return -1; },
    [] { return QString(); },
    [](const QString& path) {
      _hostCalls << QStringLiteral("loadNative ") + path;
      return false;
    },
    [] { _hostCalls << QStringLiteral("unloadNative"); },
    [] { return QStringLiteral("cannot load"); },
};

// Everything a refused command must leave alone, by part.
typedef QMap<QString, QStringList> SETTINGS_STATE;

void _Files(const QString& dir, const QString& tag, QStringList* out, bool recursive) {
  QDirIterator it(dir, QDir::Files | QDir::Hidden, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  QStringList lines;
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    lines << tag + f.filePath().mid(dir.size()) + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ') +
                 QString::number(f.lastModified().toMSecsSinceEpoch());
  }
  lines.sort();
  *out << lines;
}

SETTINGS_STATE SettingsSnapshot() {
  handlers::DrainWrites();
  SETTINGS_STATE s;
  _Files(handlers::TempDir(), QStringLiteral("tmp"), &s["files"], true);
  _Files(QDir::currentPath(), QStringLiteral("cwd"), &s["files"], false);
  CProject* project = CProject::Instance();
  s["project"] << SCR_GetProjectFilePath() << project->GetProgramFile() << project->GetCorePluginFile()
               << project->GetSvdFiles() << QString::number(project->IsModified());
  for (int i = 0; i < APPVAR_COUNT; i++)
    s["system variables"] << QString::fromLatin1(APPVAR_Rows[i].name) + QLatin1Char(' ') +
                                 SYSVAR_GetValueText(SYSVAR_GetByIndex(i)) + QLatin1Char('=') +
                                 QString::number(SYSVAR_GetValueByIndex(i));
  const DEV_CONFIG c = GetDevice()->GetConfig();
  s["settings record"] << QString::number(c.QVTControlBlockAddr) << QString::number(c.SemihostingTrapAddr)
                       << QString::fromUtf8(c.DeviceName) << QString::number(c.HostIF) << QString::number(c.TIFSpeed);
  for (I32 i = 0; i < c.QVTSearchRangeCnt && i < DEV_CONFIG_QVT_RANGES; i++)
    s["settings record"] << QStringLiteral("%1+%2").arg(c.QVTSearchRanges[i].Start).arg(c.QVTSearchRanges[i].Size);
  CFileFinder* finder = CFileFinder::Instance();
  s["file finder"] << finder->GetRootPaths() << finder->GetSearchPaths();
  for (auto it = finder->GetFileAliases().cbegin(); it != finder->GetFileAliases().cend(); ++it)
    s["file finder"] << it.key() + QStringLiteral(" -> ") + it.value();
  for (auto it = finder->GetPathSubstitutes().cbegin(); it != finder->GetPathSubstitutes().cend(); ++it)
    s["file finder"] << it.key() + QStringLiteral(" => ") + it.value();
  for (U32 i = 0; i < ELFAPI_GetRelocRangeCount(); i++) {
    const ELF_RELOC_RANGE* r = ELFAPI_GetRelocRange(i);
    s["relocations"] << QStringLiteral("%1 %2-%3 %4").arg(QString::fromUtf8(r->spec)).arg(r->start).arg(r->end).arg(r->offset);
  }
  std::vector<DEVSNAP_ITEM> items(DEVSNAP_GetStoreCount() + 1);
  const U32 n = DEVSNAP_GetItems((U32)items.size(), items.data());
  for (U32 i = 0; i < n; i++) {
    std::vector<U8> data;
    DEVSNAP_FindItemData(items[i], &data);
    s["snapshot items"] << QStringLiteral("%1 %2 %3 %4").arg(items[i].Kind).arg(items[i].Addr).arg(items[i].Size).arg(data.size());
  }
  if (CSourceWindow* w = CSourceWindow::Existing()) s["documents"] << w->GetOpenDocumentLines();
  s["host calls"] = _hostCalls;
  return s;
}

// The parts that differ, each with its first differing entry.
QString Diff(const SETTINGS_STATE& a, const SETTINGS_STATE& b, const char* except = nullptr) {
  QStringList d;
  for (auto it = a.cbegin(); it != a.cend(); ++it) {
    if (except && it.key() == QLatin1String(except)) continue;
    const QStringList& x = it.value();
    const QStringList y = b.value(it.key());
    if (x == y) continue;
    int i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) i++;
    d << it.key() + QStringLiteral(" (") + x.value(i) + QStringLiteral(" -> ") + y.value(i) + QLatin1Char(')');
  }
  return d.join(QStringLiteral(", "));
}

class SettingsRobustness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Open(QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf")));
  }
  static void TearDownTestSuite() {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
  void SetUp() override {
    // Whatever a command writes by a relative path lands in a scratch folder.
    savedCwd = QDir::currentPath();
    const QString scratch = handlers::TempDir() + QStringLiteral("/robust_cwd");
    QDir().mkpath(scratch);
    QDir::setCurrent(scratch);
    docs->showInExplorer = [](const QString& path) { _hostCalls << QStringLiteral("explorer ") + path; };
    handlers::ConnectTarget();
    hosts.emplace(CMDHOST_SetServices, CMDHOST_GetServices, _recordingHosts);
    _hostCalls.clear();
    // Every dialog is cancelled; every question answered with its cancel.
    GUI_SaveFileNameHook = [](const QString&, const QString&) { return QString(); };
    GUI_OpenFileNameHook = [](const QString&, const QString&) { return QString(); };
    CMessageBox::ExecHook = [](CMessageBox* box) {
      for (QDialogButtonBox::StandardButton b : {QDialogButtonBox::Cancel, QDialogButtonBox::No, QDialogButtonBox::Ok})
        if (QAbstractButton* button = box->buttonBox->button(b)) return box->OnButtonClicked(button);
    };
    for (const SETTINGS_COMMAND& c : kSettingsCommands) CMD_SetEnabled(CMD_FindByName(QString::fromLatin1(c.name)), true);
  }
  void TearDown() override {
    QDir::setCurrent(savedCwd);
    hosts.reset();
    GUI_SaveFileNameHook = nullptr;
    GUI_OpenFileNameHook = nullptr;
    CMessageBox::ExecHook = nullptr;
  }

  // Runs a line from the console and the socket; it must refuse and change
  // nothing.
  void Refused(const QString& line, const char* keeps = nullptr) {
    const SETTINGS_STATE before = SettingsSnapshot();
    const handlers::RUN run = handlers::Both(line);
    EXPECT_TRUE(handlers::IsRefusal(run)) << line.toStdString() << " printed " << run.lines.join('|').toStdString()
                                          << " result " << run.result;
    const SETTINGS_STATE after = SettingsSnapshot();
    EXPECT_EQ(Diff(before, after, keeps), QString()) << line.toStdString();
  }
  std::optional<TEST_ServicesGuard<CMDHOST_SERVICES>> hosts;
  QString savedCwd;
  TEST_ServicesGuard<DOCCMD_SERVICES> docs{DOCCMD_SetServices, DOCCMD_GetServices};
};

TEST_F(SettingsRobustness, EveryCommandRefusesMissingExtraAndMalformedArguments) {
  for (const SETTINGS_COMMAND& c : kSettingsCommands)
    for (const handlers::REFUSAL& r : handlers::RefusedLines(c.name, 0, c.allowed))
      Refused(r.line, r.badValues ? c.keeps : nullptr);
}

// Values out of range and texts a record cannot hold, each with its error
// text and result; nothing changes.
TEST_F(SettingsRobustness, OutOfRangeValuesAreRefusedWithTheirText) {
  const QString longName(65, QLatin1Char('x'));
  const QString longPath = handlers::TempDir() + QLatin1Char('/') + QString(2100, QLatin1Char('p'));
  const struct {
    QString line;
    QString error;  // the error line; empty: the error is recorded, not printed
  } rows[] = {
      {QStringLiteral("Process.Exec (\"python3\", \"-c pass\", 3600001)"), QStringLiteral("Invalid parameter: 3600001")},
      {QStringLiteral("Process.Exec (\"python3\", \"-c pass\", -1)"), QStringLiteral("Invalid parameter: -1")},
      {QStringLiteral("Project.AddQVTSearchRange (0x20000000, 0x100000010)"),
       QStringLiteral("Invalid parameter: 0x100000010")},
      {QStringLiteral("Project.RelocateSymbols (\"%1\", 0x10)").arg(longName),
       QStringLiteral("Invalid parameter: ") + longName},
      {QStringLiteral("Project.RelocateSymbols (\"*\", 0x8000000000000000)"),
       QStringLiteral("Invalid parameter. \"0x8000000000000000\"")},
      {QStringLiteral("Project.SetTraceTiming (0, 149, -149, 0x80000000)"), QStringLiteral("Invalid parameter.")},
      {QStringLiteral("Snapshot.SaveU32 (100, 0x100000000)"), QStringLiteral("Invalid parameter.")},
      {QStringLiteral("Util.LogHex \"Counter=\""), QString()},
      {QStringLiteral("Util.Sleep abc"), QStringLiteral("Not a number.")},
      {QStringLiteral("Debug.LoadSnapshot \"%1/none.vxsnap\"").arg(handlers::TempDir()), QStringLiteral("File not found.")},
      {QStringLiteral("Debug.SaveSnapshot \"%1\"").arg(longPath), QStringLiteral("Invalid filename")},
      {QStringLiteral("File.SaveProjectAs \"%1/new.txt\"").arg(handlers::TempDir()), QStringLiteral("Invalid project filename.")},
  };
  for (const auto& r : rows) {
    const SETTINGS_STATE before = SettingsSnapshot();
    const handlers::RUN run = handlers::Both(r.line);
    EXPECT_EQ(run.result, -1) << r.line.toStdString() << " printed " << run.lines.join('|').toStdString();
    if (!r.error.isEmpty()) {
      bool found = false;
      for (const QString& l : run.lines) found = found || l.startsWith(r.error);
      EXPECT_TRUE(found) << r.line.toStdString() << " printed " << run.lines.join('|').toStdString();
    }
    const SETTINGS_STATE after = SettingsSnapshot();
    EXPECT_EQ(Diff(before, after), QString()) << r.line.toStdString();
  }
}

// Lines of garbage for every command of the table: nothing crashes or
// hangs, each line prints its echo or an error, and a refused line changes
// nothing. Accepted lines (a path that is stored, a name that matches
// nothing) may keep their change; files they write land in a scratch
// folder.
TEST_F(SettingsRobustness, RandomLinesAreRefusedOrKeptButNeverCrash) {
  std::mt19937 random(20261215);
  const QString longText = QLatin1Char('"') + QString(300, QLatin1Char('y')) + QLatin1Char('"');
  const QStringList tokens = {
      "zz", "\"\"", "\"a b\"", "-1", "0x", "0xFFFFFFFFFFFFFFFFF", "99999999999999999999", "\"\\\\\"", "((", "1e9",
      "\"%s%n%p\"", "\"../../nowhere/x\"", "0x4000001", "\"\\x01\\x7f\"", "-0x8000000000000000", "\"*\"",
      "\"$(ProjectDir)/x\"", "\"a;b|$(id)\"", "\"main\"", "\"R0\"", "0x100000000", "3600001", "\"x.txt\"",
      "\"Smoke\"", "\"on\"", longText, "\"\xc3\xa9\xe2\x82\xac\"",
  };
  const int commandCount = (int)(sizeof kSettingsCommands / sizeof kSettingsCommands[0]);
  int refusedCount = 0;
  for (int i = 0; i < 300; i++) {
    const SETTINGS_COMMAND& c = kSettingsCommands[random() % commandCount];
    if (c.allowed & NOT_RANDOM) continue;
    const QString line = handlers::RandomLine(random, c.name, tokens, 0, 5);
    const SETTINGS_STATE before = SettingsSnapshot();
    const handlers::RUN run = handlers::Both(line);
    if (!handlers::IsRefusal(run)) continue;
    refusedCount++;
    const SETTINGS_STATE after = SettingsSnapshot();
    EXPECT_EQ(Diff(before, after), QString()) << line.toStdString() << " printed " << run.lines.join('|').toStdString();
  }
  // Almost every line is garbage.
  EXPECT_GT(refusedCount, 150);
}

}  // namespace
