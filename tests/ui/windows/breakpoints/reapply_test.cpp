// reapply_test.cpp: breakpoints taken over when the loaded program is opened
// again after a rebuild. A small program is built twice at the same path:
// the second build changes one line (so the function after it moves) and
// widens the global in front of the watched one (so that one moves too).
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

#include "bp_testenv.h"
#include "state/bpservices.h"
#include "ui/windows/breakpoints/bpwindow.h"
#include "common/services_guard.h"

namespace {

using bptest::RunJobs;

const char* const kFirst =
    "int pad;\n"
    "int counter;\n"
    "void tick(void) {\n"
    "  counter = counter + 1;\n"
    "}\n"
    "void idle(void) {\n"
    "  counter = counter - 1;\n"
    "}\n"
    "void _start(void) { for (;;) { tick(); idle(); } }\n";
// Line 4 reads differently and makes more code; line 7 is unchanged.
const char* const kRebuilt =
    "int pad[8];\n"
    "int counter;\n"
    "void tick(void) {\n"
    "  counter = counter * 3 + 2;\n"
    "}\n"
    "void idle(void) {\n"
    "  counter = counter - 1;\n"
    "}\n"
    "void _start(void) { for (;;) { tick(); idle(); } }\n";

bool Build(const QTemporaryDir& dir, const char* text) {
  QFile f(dir.filePath(QStringLiteral("r.c")));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) < 0) return false;
  f.close();
  const QString cmd = QStringLiteral("cd '%1' && arm-none-eabi-gcc -mcpu=cortex-m3 -mthumb -O0 -g -gdwarf-5 "
                                     "-nostdlib -o r.elf r.c 2>/dev/null")
                          .arg(dir.path());
  return system(cmd.toUtf8().constData()) == 0;
}

// The source window's line text: nothing until it shows the document, then
// the file as it is on disk (it reloads a file rebuilt under it).
bool _shown = false;
QString _LineText(const CSrcLoc& loc) {
  if (!_shown) return QString();
  QFile f(ELF_GetFilePath(loc.fileNo));
  if (!f.open(QIODevice::ReadOnly)) return QString();
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  return loc.line >= 1 && (int)loc.line <= lines.size() ? lines[(int)loc.line - 1] : QString();
}

CWatchpoint OnCounter() {
  return CWatchpoint::FromExpression(QStringLiteral("counter"), BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, ~0ull);
}
U64 CounterAddr() { return OnCounter().Addr; }

TEST(BreakpointReapply, RebuiltProgramKeepsWhatStillFits) {
  if (system("arm-none-eabi-gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "arm-none-eabi-gcc not available";
  QTemporaryDir dir;
  ASSERT_TRUE(Build(dir, kFirst));
  const QString elf = dir.filePath(QStringLiteral("r.elf"));
  ASSERT_EQ(ELF_Open(elf), 0);
  U32 file = ELF_GetFileNo(QStringLiteral("r.c"));
  ASSERT_NE(file, 0xFFFFFFFFu);
  BP_SERVICES services{};
  services.srcLineText = _LineText;
  TEST_ServicesGuard<BP_SERVICES> guard(BP_SetServices, BP_Services, services);
  _shown = false;
  CDevice device(false);
  CBreakpointWindow* window = new CBreakpointWindow(nullptr);
  PendingBreakpointJobs = 0;
  CBreakpointState::Instance()->OnProgramFileOpened(elf);

  // Line 7 is set before its document is loaded, so its text is not known;
  // lines 4 and 9 after, as when the source window shows the file.
  window->SetBreakpointOnSrcLoc(CSrcLoc(file, 7), BP_STATE_ON, BP_TYPE_ANY);
  RunJobs(device);
  window->Refresh();
  CBreakpoint idle = window->GetBreakpointAtSrcLoc(CSrcLoc(file, 7));
  idle.Condition = QStringLiteral("counter > 5");
  idle.SkipCount = 2;
  window->UpdateBreakpoint(idle);
  ASSERT_EQ(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 7)).SourceText, QString());
  _shown = true;
  window->SetBreakpointOnSrcLoc(CSrcLoc(file, 4), BP_STATE_ON, BP_TYPE_ANY);
  window->SetBreakpointOnSrcLoc(CSrcLoc(file, 9), BP_STATE_ON, BP_TYPE_ANY);
  const U64 oldCounter = CounterAddr();
  ASSERT_NE(oldCounter, 0u);
  ASSERT_NE(oldCounter, ~0ull);
  BP_PostSetWatchpoint(OnCounter());
  CWatchpoint plain;
  plain.Addr = oldCounter - 4;  // pad, by its address only
  plain.State = BP_STATE_ON;
  plain.InUse = 1;
  BP_PostSetWatchpoint(plain);
  RunJobs(device);
  window->Refresh();
  ASSERT_EQ(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 4)).SourceText, QStringLiteral("counter = counter + 1;"));
  ASSERT_FALSE(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 9)).SourceText.isEmpty());
  ASSERT_EQ(window->BreakpointsModel->Watchpoints().size(), 2);
  const QList<U64> oldIdle = BP_GetSrcLocCodeAddrs(CSrcLoc(file, 7));
  ASSERT_FALSE(oldIdle.isEmpty());

  // Rebuilt and opened again under the same path.
  ASSERT_TRUE(Build(dir, kRebuilt));
  ELF_Close();
  ASSERT_EQ(ELF_Open(elf), 0);
  file = ELF_GetFileNo(QStringLiteral("r.c"));
  const U64 newCounter = CounterAddr();
  ASSERT_NE(newCounter, 0u);
  const QList<U64> newIdle = BP_GetSrcLocCodeAddrs(CSrcLoc(file, 7));
  ASSERT_NE(newCounter, oldCounter) << "the rebuild moves the watched global";
  ASSERT_NE(newIdle, oldIdle) << "the rebuild moves the unchanged line's code";
  CBreakpointState::Instance()->OnProgramFileOpened(elf);
  RunJobs(device);
  window->Refresh();

  // The line that reads differently now is set disabled; the unchanged ones
  // (also the one whose text was never known) stay enabled, line 7 at its
  // new address with its properties.
  EXPECT_EQ(window->GetBreakpointAtSrcLoc(CSrcLoc(file, 9)).State, (U32)BP_STATE_ON);
  const CBreakpoint changed = window->GetBreakpointAtSrcLoc(CSrcLoc(file, 4));
  EXPECT_TRUE(changed.SrcLoc.IsValid());
  EXPECT_EQ(changed.State, (U32)BP_STATE_DISABLED);
  for (U64 a : BP_GetSrcLocCodeAddrs(CSrcLoc(file, 4))) EXPECT_EQ(device.BpListGet(a).State, (U8)BP_STATE_DISABLED);
  const CBreakpoint kept = window->GetBreakpointAtSrcLoc(CSrcLoc(file, 7));
  EXPECT_EQ(kept.State, (U32)BP_STATE_ON);
  EXPECT_EQ(kept.Condition, QStringLiteral("counter > 5"));
  EXPECT_EQ(kept.SkipCount, 2u);
  for (U64 a : newIdle) {
    EXPECT_EQ(device.BpListGet(a).State, (U8)BP_STATE_ON) << std::hex << a;
    EXPECT_EQ(device.BpListGet(a).EvalCond, 1) << std::hex << a;
  }
  QList<U64> derived;
  for (const CBreakpoint& d : window->BreakpointsModel->GetDerivedBreakpoints(kept)) derived << d.Address;
  EXPECT_EQ(derived, newIdle);
  // The data breakpoint on the symbol follows it; the one on a plain
  // address is gone.
  const QWatchpoints data = window->BreakpointsModel->Watchpoints();
  ASSERT_EQ(data.size(), 1);
  EXPECT_EQ(data[0].Addr, newCounter);
  EXPECT_EQ(data[0].GetSymbolName(), QStringLiteral("counter"));
  EXPECT_EQ(PendingBreakpointJobs, 0);

  delete window;
  PendingBreakpointJobs = 0;
  ELF_Close();
}

}  // namespace
