// dasm_plugins_test.cpp: a disassembly script plug-in consulted by the core
// support host on the demo program in the simulator: its text for the
// instructions its override patterns name, the core's own text for the
// others, the instruction record it describes, the script's wrong answers,
// a request of another thread while the GUI thread holds the engine, and
// the target stepping while the disassembly window decodes through the script.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cstring>
#include <thread>

#include "common/log_capture.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmwindow.h"

namespace {

const char* kScript =
    "var printed = 0;\n"
    "var answer = 'text';\n"
    "function init() {}\n"
    "function printInstAsm(address, aInst, mode) {\n"
    "  printed++;\n"
    "  var a = eval(aInst);\n"
    "  if (answer == 'number') return 5;\n"
    "  if (answer == 'long') return 'abcdefghijklmnopqrstuvwxyz0123456789ABCD';\n"
    "  if (a[0] != first0 || a[1] != first1) return undefined;\n"
    "  return 'zpush ' + a.length + ' ' + address + ' ' + mode;\n"
    "}\n"
    "function getInstInfo(address, aInst, mode) {\n"
    "  if (answer == 'loop') for (;;) {}\n"
    "  if (answer == 'number') return 7;\n"
    "  if (answer == 'size') return { Size: 4 };\n"
    "  return { Mode: 0xB580, Size: 2, AccessAddr: 0x20001234, StackAdjust: -8, Flags: 0x40 };\n"
    "}\n";

class DasmPlugins : public handlers::SimSession {
 protected:
  DasmPlugins() : SimSession("demo_cm3_O0_dw5") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    StartAndReset();
    if (HasFatalFailure()) return;
    step = Nm("demo_loop_step") & ~1ull;
    ASSERT_NE(step, 0u);
    U8 b[2] = {};
    ASSERT_EQ(COREHOST_ReadMemHalted(step, 2, b), 2);
    const QString dir = handlers::TempDir() + QStringLiteral("/dasmplugins");
    QDir().mkpath(dir);
    path = dir + QStringLiteral("/custom.js");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("var first0 = %1, first1 = %2;\n").arg(b[0]).arg(b[1]).toUtf8());
    f.write(kScript);
    f.close();
    ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetDisassemblyPlugin (\"%1\")").arg(path)).result, 0);
    plugin = CJavaScriptManager::Instance()->GetPlugin(path);
    ASSERT_NE(plugin, nullptr);
    bytes[0] = b[0];
    bytes[1] = b[1];
  }
  void TearDown() override {
    CJavaScriptManager::Instance()->UnloadAll();
    SimSession::TearDown();
  }
  QString Eval(const QString& expression) {
    ESCompletion c;
    if (plugin->Evaluate(expression + QLatin1Char('\n'), &c) < 0) return QStringLiteral("<failed>");
    return plugin->GetContext()->ToString(c.value, 10);
  }
  static QString Text(U64 addr) {
    char buf[256] = {};
    if (Core::DisassembleInstHooked(addr, buf, sizeof buf) < 0) return QStringLiteral("<none>");
    return QString::fromUtf8(buf);
  }

  U64 step = 0;
  U8 bytes[2] = {};
  QString path;
  CJavaScript* plugin = nullptr;
};

TEST_F(DasmPlugins, OverridesTextsAndRecords) {
  EXPECT_EQ(CODE_DasmPlugins(), QStringList{path});
  const QString coreText = Text(step);
  EXPECT_FALSE(coreText.startsWith(QLatin1String("zpush"))) << coreText.toStdString();
  const CORE_DASM_API* api = COREHOST_GetDasmApi();
  char buf[64] = {};
  // With the use-overrides flag and an empty table nothing reaches the script.
  EXPECT_EQ(api->DasmPluginText(step, 2, 0, 1, buf, sizeof buf), -1);
  EXPECT_EQ(Eval("printed"), QStringLiteral("0"));

  // A pattern of the first instruction: its text comes from the script, the
  // next instruction keeps the core's.
  EXPECT_EQ(Eval(QStringLiteral("Debug.enableOverrideInst([%1, %2], [0xFF, 0xFF])").arg(bytes[0]).arg(bytes[1])),
            QStringLiteral("0"));
  // The address is handed over as a hexadecimal literal: the script sees a number.
  EXPECT_TRUE(Text(step).startsWith(QStringLiteral("zpush 2 %1 ").arg(step))) << Text(step).toStdString();
  const QString nextText = Text(step + 2);
  EXPECT_FALSE(nextText.startsWith(QLatin1String("zpush"))) << nextText.toStdString();
  EXPECT_NE(nextText, QStringLiteral("<none>"));

  // A mask that keeps only the low seven bits of the first byte matches
  // every two-byte word with those bits, and no word of another length.
  EXPECT_EQ(Eval(QStringLiteral("Debug.enableOverrideInst([%1, 0], [0x7F, 0])").arg(bytes[0])), QStringLiteral("0"));
  EXPECT_EQ(Eval("printed = 0; 0"), QStringLiteral("0"));
  EXPECT_EQ(api->DasmPluginText(step, 4, 0, 1, buf, sizeof buf), -1);
  EXPECT_EQ(Eval("printed"), QStringLiteral("0"));

  // The record: the script's names fill the core's fields.
  INST_INFO info;
  memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(api->DasmPluginAnalyze(step, 2, 0, 1, &info), 0);
  EXPECT_EQ(info.Opcode, 0xB580u);
  EXPECT_EQ(info.Length, 2u);
  EXPECT_EQ(info.Target, 0x20001234u);
  EXPECT_EQ(info.StackDelta, -8);
  EXPECT_EQ(info.Flags, 0x40u);
  EXPECT_EQ(info.Flags2, 0u);
  Eval("answer = 'size'");
  ASSERT_EQ(api->DasmPluginAnalyze(step, 2, 0, 1, &info), 0);
  EXPECT_EQ(info.Length, 4u);
  EXPECT_EQ(info.Opcode, 0u);
  EXPECT_EQ(info.Target, 0u);

  // aInst keeps elements beyond a shorter instruction.
  Eval("answer = 'text'");
  api->DasmPluginText(step, 4, 0, 0, buf, sizeof buf);
  api->DasmPluginText(step, 2, 0, 0, buf, sizeof buf);
  EXPECT_EQ(Eval("aInst.length + ':' + (aInst[3] != undefined)"), QStringLiteral("2:true"));

  // A long text is cut to the buffer.
  Eval("answer = 'long'");
  char small[16];
  memset(small, 'x', sizeof small);
  ASSERT_EQ(api->DasmPluginText(step, 2, 0, 1, small, sizeof small), 0);
  EXPECT_EQ(QByteArray(small), QByteArray("abcdefghijklmno"));

  // Wrong kinds of answers: logged (the log capitalises), the core's text stays.
  Eval("answer = 'number'");
  TEST_LogCapture log;
  EXPECT_EQ(Text(step), coreText);
  EXPECT_NE(log.Text().find("cript error: function printInstAsm must return a string or undefined"),
            std::string::npos)
      << log.Text();
  EXPECT_EQ(api->DasmPluginAnalyze(step, 2, 0, 1, &info), -1);
  EXPECT_NE(log.Text().find("cript error: function getInstInfo must return object INST_INFO or undefined"),
            std::string::npos)
      << log.Text();
}

// A getInstInfo that never returns is stopped once: the plug-in is then
// disabled, so the instruction cache's next requests get the core's answers
// at once, the user is told once, and loading the file again enables it.
TEST_F(DasmPlugins, AStoppedCallDisablesThePluginUntilItIsLoadedAgain) {
  const QString coreText = Text(step);
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 300);
  Eval("answer = 'loop'");
  TEST_LogCapture log;
  const CORE_DASM_API* api = COREHOST_GetDasmApi();
  INST_INFO info;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < 200; i++) EXPECT_EQ(api->DasmPluginAnalyze(step + 2 * (U64)i, 2, 0, 0, &info), -1);
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_TRUE(plugin->IsDisabled());
  EXPECT_EQ(log.Count("custom.js is disabled for this session after a stopped call: the built-in disassembler is used"),
            1)
      << log.Text();
  EXPECT_EQ(log.Count("execution time limit exceeded"), 1) << log.Text();
  // The text is the core's, also where an override pattern names the bytes.
  char buf[64] = {};
  EXPECT_EQ(api->DasmPluginText(step, 2, 0, 0, buf, sizeof buf), -1);
  EXPECT_EQ(Text(step), coreText);
  // The project's command loads the file again: enabled, the script answers.
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetDisassemblyPlugin (\"%1\")").arg(path)).result, 0);
  plugin = CJavaScriptManager::Instance()->GetPlugin(path);
  ASSERT_NE(plugin, nullptr);
  EXPECT_FALSE(plugin->IsDisabled());
  ASSERT_EQ(api->DasmPluginAnalyze(step, 2, 0, 0, &info), 0);
  EXPECT_EQ(info.Opcode, 0xB580u);
}

TEST_F(DasmPlugins, PatternArgumentsAndOtherThreads) {
  const struct {
    const char* call;
    const char* message;
  } bad[] = {
      {"Debug.enableOverrideInst([1])", "invalid number of function arguments"},
      {"Debug.enableOverrideInst(1, [1])", "function argument 2 has invalid type"},
      {"Debug.enableOverrideInst([1], 'x')", "function argument 3 has invalid type"},
      {"Debug.enableOverrideInst([1, 2, 3, 4], [1, 2])", "function argument 2 must have same length as function argument 3"},
      {"Debug.enableOverrideInst([], [])", "function argument 2 must have same length as function argument 3"},
  };
  for (const auto& c : bad) {
    TEST_LogCapture log;
    EXPECT_EQ(Eval(QString::fromLatin1(c.call)), QStringLiteral("-1")) << c.call;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.call << "\n" << log.Text();
  }
  // 200 elements: the first 128 of each are kept.
  EXPECT_EQ(Eval("var v = [], m = []; for (var i = 0; i < 200; i++) { v[i] = i; m[i] = 0xFF; } "
                 "Debug.enableOverrideInst(v, m)"),
            QStringLiteral("0"));
  char buf[64] = {};
  EXPECT_EQ(COREHOST_GetDasmApi()->DasmPluginText(step, 2, 0, 1, buf, sizeof buf), -1);

  // Another thread asks while the GUI thread holds the engine: it answers
  // -1 after a short wait, and the next request of the GUI thread works.
  Eval(QStringLiteral("Debug.enableOverrideInst([%1, %2], [0xFF, 0xFF])").arg(bytes[0]).arg(bytes[1]));
  JS_EngineLock().lock();
  CP_I32 rc = 0;
  qint64 waited = 0;
  std::thread other([&] {
    QElapsedTimer t;
    t.start();
    char b[64] = {};
    rc = COREHOST_GetDasmApi()->DasmPluginText(step, 2, 0, 1, b, sizeof b);
    waited = t.elapsed();
  });
  other.join();
  JS_EngineLock().unlock();
  EXPECT_EQ(rc, -1);
  EXPECT_LT(waited, 2000);
  EXPECT_EQ(COREHOST_GetDasmApi()->DasmPluginText(step, 2, 0, 1, buf, sizeof buf), 0);
  EXPECT_TRUE(QByteArray(buf).startsWith("zpush 2 ")) << buf;
}

// The device thread steps the target (source steps and instruction steps,
// which analyse instructions there) while the GUI thread rebuilds the
// disassembly window's lines, every text through the script and the core,
// and a third thread asks the script for instruction records as the core
// host may during a step. Every step ends, the script's text and records
// stay right, and the ThreadSanitizer build (scripts/sanitize.sh --thread)
// reports nothing.
TEST_F(DasmPlugins, SteppingWhileTheWindowDisassembles) {
  const U64 bp = step;
  ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
  U64 generation = GetDevice()->GetExecGeneration();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&generation, bp] {
    CDevice* d = GetDevice();
    return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->GetCurrentPC() == bp;
  }));
  ASSERT_EQ(handlers::Console("Break.ClearAll ()").result, 0);
  Eval(QStringLiteral("Debug.enableOverrideInst([%1, %2], [0xFF, 0xFF])").arg(bytes[0]).arg(bytes[1]));
  CDisassemblyWindow* w = CDisassemblyWindow::Instance();
  ASSERT_NE(w, nullptr);

  std::atomic<bool> stop(false);
  std::atomic<int> answered(0), wrong(0);
  std::thread analyst([&] {
    while (!stop.load()) {
      INST_INFO info;
      memset(&info, 0, sizeof info);
      if (COREHOST_GetDasmApi()->DasmPluginAnalyze(step, 2, 0, 1, &info) != 0) continue;
      answered++;
      if (info.Opcode != 0xB580u || info.Length != 2u || info.Target != 0x20001234u) wrong++;
    }
  });
  const U64 lo = step - 0x100, hi = step + 0x100;
  int decoded = 0;
  for (int round = 0; round < 12; round++) {
    generation = GetDevice()->GetExecGeneration();
    if (round % 3 == 0) handlers::Console("Debug.StepInto ()");
    else if (round % 3 == 1) handlers::Console("Debug.StepOver ()");
    else w->StepInstruction();
    QElapsedTimer t;
    t.start();
    // Decode until the step has been handled (at least once per round).
    do {
      w->ArrangeRange(lo, hi);
      decoded++;
      EXPECT_TRUE(Text(step).startsWith(QLatin1String("zpush 2 "))) << round;
      QCoreApplication::processEvents();
    } while (!(GetDevice()->IsHaltHandled() && GetDevice()->GetExecGeneration() != generation) &&
             t.elapsed() < 20000);
    ASSERT_LT(t.elapsed(), 20000) << "step " << round << " did not end";
  }
  stop.store(true);
  analyst.join();
  EXPECT_GE(decoded, 12);
  EXPECT_GT(answered.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_NE(GetDevice()->GetCurrentPC(), ~0ull);
}

}  // namespace
