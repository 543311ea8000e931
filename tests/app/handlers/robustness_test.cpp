// Every command on memory, registers, the memory map, breakpoints,
// tracepoints, windows, Show, Watch, display, Find and Help refused with no
// arguments, one argument too many and malformed arguments, and a table of
// out-of-range values: each prints its error (or returns -1), and target
// memory, registers, the breakpoint model and the probe's lists, the memory
// map, the windows, the system variables, colours, fonts and files stay as
// they were.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <cstring>
#include <random>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "device/memmap.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "refusals.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_hooks.h"
#include "ui/widgets/style.h"
#include "ui/windows/breakpoints/bpmodel.h"
#include "state/bpops.h"
#include "ui/windows/breakpoints/bpwindow.h"

namespace {

// What a command lets through (see refusals.h): a run without arguments
// (Window.Close closes the focused window, the find commands open their
// dialog with the word under the cursor), any number of arguments (the
// data-breakpoint commands have no upper limit), any text (a search text, a
// text to copy, a wait limit that waits without limit).
using handlers::ANY_TEXT_OK;
using handlers::EXTRA_OK;
using handlers::NO_ARGS_OK;

// The commands of this table, with how many arguments beyond the prototype
// each takes (a quiet flag, a memory zone, a size, a flag).
struct COMMAND {
  const char* name;
  int optional;
  int allowed = 0;
};
const COMMAND kRobustCommands[] = {
    {"Target.WriteU64", 1}, {"Target.WriteU32", 1}, {"Target.WriteU16", 1}, {"Target.WriteU8", 1},
    {"Target.ReadU64", 1}, {"Target.ReadU32", 1}, {"Target.ReadU16", 1}, {"Target.ReadU8", 1},
    {"Target.ReadMemory", 1}, {"Target.FillMemory", 1}, {"Target.FillMemoryEx", 1}, {"Target.SaveMemory", 1},
    {"Target.LoadMemory", 1}, {"Target.SetAccessWidth", 0}, {"Target.SetEndianess", 0}, {"Target.PowerOn", 0},
    {"Target.SetReg", 1}, {"Target.GetReg", 1}, {"Register.Addr", 0},
    {"Target.LoadMemoryMap", 0}, {"Target.AddMemorySegment", 0},
    {"Trace.SetPoint", 0}, {"Trace.ClearPoint", 0}, {"Trace.EnablePoint", 0}, {"Trace.DisablePoint", 0},
    {"Break.Set", 0}, {"Break.SetEx", 0}, {"Break.Clear", 0}, {"Break.Enable", 0}, {"Break.Disable", 0},
    {"Break.SetOnSrc", 0}, {"Break.SetOnSrcEx", 0}, {"Break.ClearOnSrc", 0}, {"Break.EnableOnSrc", 0},
    {"Break.DisableOnSrc", 0}, {"Break.SetType", 0},
    {"Break.SetOnData", 0, EXTRA_OK}, {"Break.ClearOnData", 0, EXTRA_OK}, {"Break.EnableOnData", 0, EXTRA_OK}, {"Break.DisableOnData", 0, EXTRA_OK},
    {"Break.SetOnSymbol", 0, EXTRA_OK}, {"Break.ClearOnSymbol", 0, EXTRA_OK}, {"Break.EnableOnSymbol", 0, EXTRA_OK},
    {"Break.DisableOnSymbol", 0, EXTRA_OK}, {"Break.Edit", 0}, {"Break.EditOnData", 0, EXTRA_OK}, {"Break.EditOnSymbol", 0, EXTRA_OK},
    {"Break.SetCommand", 0}, {"Break.SetCmdOnAddr", 0},
    {"Edit.DisplayFormat", 0}, {"Edit.Color", 0}, {"Edit.Font", 1}, {"Edit.MemZone", 0}, {"Edit.RefreshRate", 0},
    {"Edit.Copy", 0, NO_ARGS_OK | EXTRA_OK | ANY_TEXT_OK},
    {"Find.TextInFiles", 0, NO_ARGS_OK | ANY_TEXT_OK}, {"Find.TextInTrace", 0, NO_ARGS_OK | ANY_TEXT_OK}, {"Help.UserGuide", 0}, {"Help.ReleaseNotes", 0},
    {"Show.Data", 1}, {"Show.MemoryMap", 1}, {"Show.Source", 0}, {"Show.Definition", 0}, {"Show.Declaration", 0},
    {"Show.Disassembly", 0}, {"Show.CallGraph", 0}, {"Show.Memory", 1}, {"Show.ValueSource", 0},
    {"Show.ValueDisassembly", 0}, {"Show.ValueData", 0},
    // Any text is a watch expression (one that does not resolve shows its
    // error in the row), and Insert's row falls back to the top.
    {"Watch.Add", 0, ANY_TEXT_OK}, {"Watch.Insert", 0, ANY_TEXT_OK}, {"Watch.Remove", 0, ANY_TEXT_OK},
    {"Window.Show", 0}, {"Window.Close", 0, NO_ARGS_OK}, {"Window.Clear", 0}, {"Window.ExpandAll", 0},
    {"Window.CollapseAll", 0}, {"Window.SetDisplayFormat", 0}, {"Window.Add", 0}, {"Window.Insert", 0},
    {"Window.Remove", 0}, {"Window.WaitForUpdateComplete", 0, ANY_TEXT_OK}, {"Window.Export", 0},
};

// Everything a refused command must leave alone.
struct STATE {
  QByteArray ram;
  QByteArray flash;
  std::vector<U64> registers;
  I32 bps = 0, wps = 0, tps = 0;
  int modelRows = 0;
  int pendingJobs = 0;
  QList<QPair<U64, U64>> segments;
  QStringList windows;
  std::vector<I64> sysvars;
  QStringList colors;
  QStringList fonts;
  QStringList files;

  bool operator==(const STATE& o) const {
    return ram == o.ram && flash == o.flash && registers == o.registers && bps == o.bps && wps == o.wps &&
           tps == o.tps && modelRows == o.modelRows && pendingJobs == o.pendingJobs && segments == o.segments &&
           windows == o.windows && sysvars == o.sysvars && colors == o.colors && fonts == o.fonts && files == o.files;
  }
  // What differs, for the failure message.
  QString Diff(const STATE& o) const {
    QStringList d;
    if (ram != o.ram) d << "RAM";
    if (flash != o.flash) d << "flash";
    if (registers != o.registers) d << "registers";
    if (bps != o.bps || wps != o.wps || tps != o.tps) d << "probe lists";
    if (modelRows != o.modelRows) d << "breakpoint model";
    if (pendingJobs != o.pendingJobs) d << "pending breakpoint jobs";
    if (segments != o.segments) d << "memory map";
    if (windows != o.windows) d << "windows";
    for (size_t i = 0; i < sysvars.size() && i < o.sysvars.size(); i++)
      if (sysvars[i] != o.sysvars[i]) d << QStringLiteral("system variable %1").arg(i);
    if (colors != o.colors) d << "colours";
    if (fonts != o.fonts) d << "fonts";
    if (files != o.files) d << "files";
    return d.join(QStringLiteral(", "));
  }
};

QByteArray ReadBack(U64 addr, U32 size) {
  QByteArray data(size, '\0');
  std::vector<U8> states(size, 3);
  const int n = GetDevice()->ReadMem(addr, size, size, 0, MA_ALLOW_TARGET, nullptr, (U8*)data.data(), states.data());
  return n == (int)size ? data : QByteArray();
}

STATE Snapshot() {
  handlers::DrainWrites();
  handlers::WaitFor([] { return PendingBreakpointJobs == 0; }, 5000);
  STATE s;
  s.ram = ReadBack(0x20000000, 0x800);
  s.flash = ReadBack(0x0, 0x200);
  for (U32 i = 0; i <= 15; i++) {
    U64 v = 0;
    U8 state = 3;
    GetDevice()->ReadRegs(1, &i, &v, &state);
    s.registers.push_back(state == 0 ? v : ~0ull);
  }
  CDevice* d = GetDevice();
  s.bps = d->GetBPCount();
  s.wps = d->GetWPCount();
  s.tps = d->GetTPCount();
  s.modelRows = CBreakpointWindow::Instance()->BreakpointsModel->rowCount();
  s.pendingJobs = PendingBreakpointJobs;
  for (I32 i = 0; i < MEMMAP_GetNumRegions(REGION_TYPE_SEGMENT); i++) {
    const MEMMAP_REGION* r = nullptr;
    if (MEMMAP_GetRegion(REGION_TYPE_SEGMENT, i, &r) == 0 && r) s.segments.append({r->Start, r->Size});
  }
  // A hidden window of a kind made on demand is no change a user meets: a
  // refused command may reach the window through its class, and so make it.
  QSet<QString> onDemand;
  for (int kind = 0; kind < MWK_COUNT; kind++)
    if (CMainWindow::IsDeferredKind(kind))
      onDemand.insert(kind < MWK_SINGLE_COUNT ? QString::fromUtf8(MW_GetWindowKind(kind).name)
                                              : handlers::Window()->GetKindName(kind, 1));
  for (CWindow* w : handlers::Window()->windows) {
    if (!w->isVisible() && onDemand.contains(w->GetName())) continue;
    s.windows << w->GetName() + (w->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
  }
  for (int i = 0; i < APPVAR_COUNT; i++) s.sysvars.push_back(SYSVAR_GetValueByIndex(i));
  for (int i = 0; i < COLOR_COUNT; i++) s.colors << GUI_GetColor(i).name(QColor::HexArgb);
  for (int i = 0; i < FONT_COUNT; i++) s.fonts << GUI_GetFont(i).toString();
  for (const QFileInfo& f : QDir(handlers::TempDir()).entryInfoList(QDir::Files, QDir::Name))
    s.files << f.fileName() + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ') +
                   QString::number(f.lastModified().toMSecsSinceEpoch());
  for (const QFileInfo& f : QDir::current().entryInfoList(QDir::Files, QDir::Name))
    s.files << QStringLiteral("cwd/") + f.fileName();
  return s;
}

class Robustness : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Open(QString::fromStdString(handlers::Fixture("demo_cm3_O0_dw5", ".elf")));
  }
  static void TearDownTestSuite() {
    handlers::DisconnectTarget();
    QMutexLocker lock(&ProgramInfoMutex);
    ELF_Close();
  }
  void SetUp() override { handlers::ConnectTarget(); }

  // Runs a line from the console and the socket; it must refuse and change
  // nothing.
  void Refused(const QString& line) {
    const STATE before = Snapshot();
    const handlers::RUN run = handlers::Both(line);
    EXPECT_TRUE(handlers::IsRefusal(run)) << line.toStdString() << " printed " << run.lines.join('|').toStdString()
                                          << " result " << run.result;
    const STATE after = Snapshot();
    EXPECT_TRUE(after == before) << line.toStdString() << " changed: " << before.Diff(after).toStdString();
  }
};

TEST_F(Robustness, EveryCommandRefusesMissingExtraAndMalformedArguments) {
  for (const COMMAND& c : kRobustCommands)
    for (const handlers::REFUSAL& r : handlers::RefusedLines(c.name, c.optional, c.allowed)) Refused(r.line);
}

// Values out of range, each with the Part's error text and result; nothing
// changes.
TEST_F(Robustness, OutOfRangeValuesAreRefusedWithTheirText) {
  const struct {
    const char* line;
    QStringList lines;
  } rows[] = {
      {"Target.ReadMemory (20000000, 0x4000001)", {"Target.ReadMemory (20000000, 0x4000001); // returns -1", "Invalid parameter: 0x4000001"}},
      {"Target.FillMemoryEx (20000000, 8, 0, 1)", {"Target.FillMemoryEx (20000000, 8, 0, 1);", "Invalid parameter: 0"}},
      {"Target.FillMemoryEx (20000000, 8, 5, 1)", {"Target.FillMemoryEx (20000000, 8, 5, 1);", "Invalid parameter: 5"}},
      {"Target.FillMemoryEx (20000000, 8, 258, 1)", {"Target.FillMemoryEx (20000000, 8, 258, 1);", "Invalid parameter: 258"}},
      {"Target.FillMemory (FFFFFFFFFFFFFFF0, 0x100000000, 1)", {"Target.FillMemory (FFFFFFFFFFFFFFF0, 0x100000000, 1);", "Invalid parameter: 0x100000000"}},
      {"Target.SaveMemory (\"x.bin\", 0)", {"Target.SaveMemory (\"x.bin\", 0);", "Wrong parameter count."}},
      {"Break.SetEx (demo_loop_step, 7)", {"Break.SetEx (demo_loop_step, 7);", "Invalid parameter: 7"}},
      {"Break.SetOnData (20000000, 0, 7)", {"Break.SetOnData (20000000, 0, 7);", "Invalid parameter: 7"}},
      {"Break.EditOnData (20000000, 0, 9)", {"Break.EditOnData (20000000, 0, 9);", "Invalid parameter: 9"}},
      {"Break.EditOnSymbol (\"g_loop_counter\", 1, 3)", {"Break.EditOnSymbol (\"g_loop_counter\", 1, 3);", "Invalid parameter: 3"}},
      {"Trace.SetPoint (2, \"8000\")", {"Trace.SetPoint (2, \"8000\");", "Invalid parameter: 2"}},
      {"Edit.Color (43, \"#ff0000\")", {"Edit.Color (43, \"#ff0000\");", "Unknown color: 43"}},
      {"Edit.Font (Text, \"Sans, 60, Normal\")", {"Edit.Font (Text, \"Sans, 60, Normal\");", "Invalid parameter: \"Sans, 60, Normal\""}},
      {"Window.Show (\"Console\", 1, 2)", {"Window.Show (\"Console\", 1, 2);", "Wrong parameter count."}},
      {"Show.Data (\"g_loop_counter\", 4, 1)", {"Show.Data (\"g_loop_counter\", 4, 1);", "Wrong parameter count."}},
  };
  for (const auto& r : rows) {
    const STATE before = Snapshot();
    const handlers::RUN run = handlers::Both(QString::fromUtf8(r.line));
    EXPECT_EQ(run.lines, r.lines) << r.line;
    EXPECT_EQ(run.result, -1) << r.line;
    const STATE after = Snapshot();
    EXPECT_TRUE(after == before) << r.line << " changed: " << before.Diff(after).toStdString();
  }
}

// An edit of a data breakpoint that its new arguments would not set leaves
// the old one in place and says why; a good edit replaces it.
TEST_F(Robustness, DataBreakpointEditKeepsTheOldOneWhenRefused) {
  EXPECT_EQ(handlers::Console("Break.SetOnData (20000040, 0, AT_WRITE_ONLY)").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  const auto watchpoints = [] { return CBreakpointWindow::Instance()->BreakpointsModel->Watchpoints(); };
  ASSERT_EQ(watchpoints().size(), 1);
  const handlers::RUN bad = handlers::Both("Break.EditOnData (20000040, 0, AT_READ_WRITE, 3)");
  EXPECT_EQ(bad.lines, QStringList({"Break.EditOnData (20000040, 0, AT_READ_WRITE, 3);", "Invalid parameter: 3"}));
  EXPECT_EQ(bad.result, -1);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  ASSERT_EQ(watchpoints().size(), 1);
  EXPECT_EQ(watchpoints().first().AccessType, (I32)AT_WRITE_ONLY);
  EXPECT_EQ(handlers::Console("Break.EditOnData (20000040, 0, AT_READ_WRITE, AW_WORD)").result, 0);
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  ASSERT_EQ(watchpoints().size(), 1);
  EXPECT_EQ(watchpoints().first().AccessType, (I32)AT_READ_WRITE);
  BP_PostClearAllWatchpoints();
  ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
  EXPECT_TRUE(watchpoints().isEmpty());
}

// Lines of garbage for every command of the table: each prints its echo or
// an error, nothing crashes or hangs, and nothing changes.
TEST_F(Robustness, RandomLinesChangeNothing) {
  std::mt19937 random(20261215);
  const QStringList tokens = {
      "zz", "\"\"", "\"a b\"", "-1", "0x", "0xFFFFFFFFFFFFFFFFF", "99999999999999999999", "\"\\\\\"", "((", "1e9",
      "\"%s%n%p\"", "AT_NO_ACCESS", "\"../../nowhere/x\"", "0x4000001", "\"\\x01\\x7f\"", "-0x8000000000000000",
      "\"no_such_thing:0\"", "\"main.c:99999\"", "COLOR_PC_ACTIVE", "\"#zzzzzz\"",
  };
  const int commandCount = (int)(sizeof kRobustCommands / sizeof kRobustCommands[0]);
  for (int i = 0; i < 400; i++) {
    const COMMAND& c = kRobustCommands[random() % commandCount];
    // Any value is stored unchecked, any text is copied (and not echoed).
    if (!strcmp(c.name, "Target.SetAccessWidth") || !strcmp(c.name, "Edit.Copy")) continue;
    const QString line = handlers::RandomLine(random, c.name, tokens, 1, 7);
    const STATE before = Snapshot();
    const handlers::RUN run = handlers::Both(line);
    EXPECT_FALSE(run.lines.isEmpty()) << line.toStdString();
    STATE after = Snapshot();
    // Show.MemoryMap shows its window before it looks the address up.
    if (!strcmp(c.name, "Show.MemoryMap")) after.windows = before.windows;
    EXPECT_TRUE(after == before) << line.toStdString() << " changed: " << before.Diff(after).toStdString();
  }
}

}  // namespace
