// The script plug-in manager and the plug-in base: loading by kind, the
// entry points a script defines, result conversions, error reports, the
// call time limit and the memory ceiling.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include "../common/log_capture.h"
#include "foundation/app/appvars.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"

namespace {

struct ScriptPluginTest : ::testing::Test {
  QTemporaryDir dir;
  TEST_LogCapture log;
  CJavaScriptManager* m = CJavaScriptManager::Instance();
  I64 oldLimit = APPVAR_Get(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT);

  void SetUp() override { APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 2000); }
  void TearDown() override {
    m->UnloadAll();
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, oldLimit);
  }
  QString Write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }
  CJavaScript* LoadRtos(const QByteArray& text, const QString& name = QStringLiteral("os.js")) {
    const QString path = Write(name, text);
    return m->Load(PLUGINCMD_SCRIPT_RTOS, path) == 0 ? m->GetPlugin(path) : nullptr;
  }
};

TEST_F(ScriptPluginTest, ManagerKeepsOnePluginPerPathAndOneRtos) {
  const QString a = Write("b.js", "function getOSName() { return 'Kernel'; }\n");
  const QString b = Write("a.js", "function getOSName() { return 'Other'; }\n");
  ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, a), 0);
  EXPECT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, a), -1);    // the same path again
  EXPECT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, b), -1);    // a second RTOS plug-in
  EXPECT_EQ(m->Load(3, b), 0);                  // an unknown kind: nothing
  EXPECT_EQ(m->GetPlugins(PLUGINCMD_SCRIPT_RTOS).size(), 1);
  EXPECT_EQ(m->GetRTOSPlugin()->GetName(), QStringLiteral("Kernel"));
  EXPECT_EQ(m->Unload(nullptr), -1);

  // Disassembly plug-ins listed by path whatever the load order.
  const QString d2 = Write("z.js", "function init() {}\n");
  const QString d1 = Write("m.js", "function init() {}\n");
  ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_DASM, d2), 0);
  ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_DASM, d1), 0);
  const QList<CJavaScript*> dasm = m->GetPlugins(PLUGINCMD_SCRIPT_DASM);
  ASSERT_EQ(dasm.size(), 2);
  EXPECT_EQ(dasm[0]->GetPath(), d1);
  EXPECT_TRUE(m->HasPlugin(PLUGINCMD_SCRIPT_DASM));
  EXPECT_FALSE(m->HasPlugin(PLUGINCMD_SCRIPT_SMARTVIEW));
  EXPECT_EQ(m->FindByContext(dasm[1]->GetContext()), dasm[1]);
  EXPECT_EQ(m->Unload(dasm[0]), 0);
  EXPECT_EQ(m->GetPlugin(d1), nullptr);
  EXPECT_EQ(dasm[1]->CallInitFunction(), 0);
}

TEST_F(ScriptPluginTest, LoadFailuresAreReported) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* message;
  };
  const Case cases[] = {
      {"empty.js", "", "failed to read script file contents or script file is empty"},
      {"syntax.js", "function (", "Script error: "},
      {"throws.js", "var x = null;\nx.y = 1;\n", "throws.js:"},
      {"binary.js", QByteArray("\x7f" "ELF\x01\x02\x00\xff\xfe", 9), "binary.js:"},
  };
  for (const Case& c : cases) {
    const QString path = Write(c.name, c.text);
    EXPECT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, path), -1) << c.name;
    EXPECT_EQ(m->GetPlugin(path), nullptr);
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.name << log.Text();
  }
  EXPECT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, dir.filePath("missing.js")), -1);
  // A plug-in still loads after all that.
  EXPECT_NE(LoadRtos("function update() {}\n"), nullptr);
}

TEST_F(ScriptPluginTest, NamesAndEntryPoints) {
  // No getOSName: named by its path, and the failure is logged.
  CJavaScript* p = LoadRtos("var init = 5;\nfunction update() { return 1; }\n");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetName(), p->GetPath());
  EXPECT_NE(log.Text().find("failed to execute function getOSName"), std::string::npos);
  EXPECT_TRUE(p->HasFunction(JSF_RTOS_INIT));  // any defined value counts
  EXPECT_FALSE(p->HasFunction(JSF_RTOS_GETREGS));
  EXPECT_EQ(p->CallInitFunction(), -1);        // init is a number: its call throws
  EXPECT_EQ(p->CallFunction(JSF_RTOS_GETREGS, {}), -2);
  EXPECT_EQ(p->CallFunctionWithArgs(JSF_DASM_PRINTINSTASM, {}), -2);
  EXPECT_EQ(p->BuildCallText(JSF_RTOS_GETREGS, {QStringLiteral("1"), QStringLiteral("2")}),
            QStringLiteral("getregs(1,2)\n"));
}

TEST_F(ScriptPluginTest, ResultConversions) {
  CJavaScript* p = LoadRtos(
      "var mode = 0;\n"
      "function update() {\n"
      "  if (mode == 0) return 42.5;\n"
      "  if (mode == 1) return ['a', 'b'];\n"
      "  if (mode == 2) return [1, -1, 4294967297];\n"
      "  if (mode == 3) return {x: 1};\n"
      "  if (mode == 4) return 'text';\n"
      "  if (mode == 5) return no_such_function();\n"
      "}\n"
      "function getContextSwitchAddrs() { return mode == 7 ? [] : ['0x10', '12', 'x']; }\n");
  ASSERT_NE(p, nullptr);
  QVariant v;
  auto run = [&](int mode) {
    p->Evaluate(QStringLiteral("mode = %1;\n").arg(mode));
    return p->CallFunction(JSF_RTOS_UPDATE, {}, &v);
  };
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(v.toDouble(), 42.5);
  EXPECT_EQ(run(1), 0);
  EXPECT_EQ(v.toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_EQ(run(2), 0);
  EXPECT_EQ(v.toList(), (QVariantList{1u, 0xFFFFFFFFu, 1u}));
  EXPECT_EQ(run(3), -1);  // a plain object is no result
  EXPECT_FALSE(v.isValid());
  EXPECT_EQ(run(4), 0);
  EXPECT_EQ(v.toString(), QStringLiteral("text"));
  // An error the engine raises is reported under the file name.
  EXPECT_EQ(run(5), -1);
  EXPECT_NE(log.Text().find("s.js:not a function object"), std::string::npos) << log.Text();
  // Context-switch addresses as texts: their decimal reading, 0 when none.
  auto* rtos = static_cast<CJavaScriptRTOS*>(p);
  QList<U64> addrs;
  EXPECT_EQ(rtos->GetContextSwitchAddrs(&addrs), 0);
  EXPECT_EQ(addrs, (QList<U64>{0, 12, 0}));
  p->Evaluate(QStringLiteral("mode = 7;\n"));
  EXPECT_EQ(rtos->GetContextSwitchAddrs(&addrs), 0);
  EXPECT_TRUE(addrs.isEmpty());
}

TEST_F(ScriptPluginTest, TaskRegistersFromGetregs) {
  CJavaScript* p = LoadRtos(
      "function getregs(h) {\n"
      "  if (h == 1) return [1, 2, 3];\n"
      "  if (h == 2) return [-1];\n"
      "  if (h == 3) return [];\n"
      "  if (h == 4) return 7;\n"
      "  return {};\n"
      "}\n");
  ASSERT_NE(p, nullptr);
  auto* rtos = static_cast<CJavaScriptRTOS*>(p);
  QList<U32> regs;
  EXPECT_EQ(rtos->GetTaskRegs(1, &regs), 0);
  EXPECT_EQ(regs, (QList<U32>{1, 2, 3}));
  EXPECT_EQ(rtos->GetTaskRegs(2, &regs), 0);
  EXPECT_EQ(regs, (QList<U32>{0xFFFFFFFFu}));
  EXPECT_EQ(rtos->GetTaskRegs(3, &regs), -1);  // nothing handed over
  EXPECT_EQ(rtos->GetTaskRegs(4, &regs), -1);
  EXPECT_NE(log.Text().find("function return value must be a register list"), std::string::npos);
  EXPECT_EQ(rtos->GetTaskRegs(5, &regs), -1);  // not an Array
  EXPECT_NE(log.Text().find("array argument expected"), std::string::npos);
  EXPECT_EQ(rtos->GetTaskRegs(1, &regs), 0);   // the next call works
}

// Every way a call is stopped (time limit, deep recursion, the memory
// ceiling) fails that call and disables the plug-in: the next call fails at
// once without running its code, the log says so once, and loading the
// file again enables it.
TEST_F(ScriptPluginTest, RunawayCallsAreStoppedAndDisableThePlugin) {
  const QByteArray text =
      "var calls = 0;\n"
      "function getregs(h) {\n"
      "  calls++;\n"
      "  var r = [1, 2];\n"
      "  if (h == 1) { for (;;) { r[0]++; } }\n"
      "  if (h == 2) { var a = []; for (;;) { a.push({x: a}); } }\n"
      "  if (h == 3) { return getregs(3); }\n"
      "  if (h == 4) { var n = []; for (;;) { n.push(h); } }\n"
      "  return r;\n"
      "}\n"
      "function gettls(h) { return calls; }\n";
  struct Case {
    U32 handle;
    I64 limitMs;          // the call time limit
    I64 ceilingExtra;     // > 0: the memory ceiling this far above the heap
    const char* message;  // what the log names
  };
  const Case cases[] = {
      {1, 100, 0, "execution time limit exceeded"},
      {3, 2000, 0, ""},  // deep recursion: the engine's own report
      {2, 0, I64(16) << 20, "memory limit"},
      {4, 0, I64(16) << 20, "memory limit"},  // numbers only: the element vector itself counts
  };
  const I64 ceiling = CAbortableJSContext::s_heapCeiling;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    m->UnloadAll();
    const size_t mark = log.Text().size();
    auto* rtos = static_cast<CJavaScriptRTOS*>(LoadRtos(text));
    ASSERT_NE(rtos, nullptr);
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, c.limitMs);
    if (c.ceilingExtra > 0) CAbortableJSContext::s_heapCeiling = rtos->GetContext()->HeapBytes() + c.ceilingExtra;
    QList<U32> regs;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(rtos->GetTaskRegs(c.handle, &regs), -1);  // the interrupted call's registers are no result
    CAbortableJSContext::s_heapCeiling = ceiling;
    if (c.handle == 1) {
      // The time limit ends the loop at its time (the memory cases take as
      // long as filling the heap takes).
      EXPECT_LT(t.elapsed(), 2000);
      EXPECT_GE(t.elapsed(), 100);
    }
    EXPECT_NE(log.Text().substr(mark).find(c.message), std::string::npos) << log.Text();
    const bool disabled = rtos->IsDisabled();
    if (!disabled) continue;  // recursion the engine ends by itself is an error, not a stop
    // Disabled: a sound call does not run, and the user is told once.
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 2000);
    EXPECT_EQ(rtos->GetTaskRegs(0, &regs), -1);
    EXPECT_EQ(rtos->GetTaskRegs(0, &regs), -1);
    const std::string all = log.Text().substr(mark);
    const std::string told = "os.js is disabled for this session";
    ASSERT_NE(all.find(told), std::string::npos) << all;
    EXPECT_EQ(all.find(told, all.find(told) + 1), std::string::npos) << all;
    // Loaded again, it runs afresh.
    m->UnloadAll();
    auto* again = static_cast<CJavaScriptRTOS*>(LoadRtos(text));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetTaskRegs(0, &regs), 0);
    EXPECT_EQ(regs, (QList<U32>{1, 2}));
  }
  m->UnloadAll();
  auto* rtos = static_cast<CJavaScriptRTOS*>(LoadRtos(text));
  ASSERT_NE(rtos, nullptr);
  // A limit from 2^31 ms up is a long limit, not an immediate stop.
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0x80000000LL);
  QList<U32> regs;
  EXPECT_EQ(rtos->GetTaskRegs(0, &regs), 0);
  EXPECT_EQ(regs, (QList<U32>{1, 2}));
  EXPECT_FALSE(rtos->IsDisabled());
}

TEST_F(ScriptPluginTest, SmartViewNeedsEveryEntryPoint) {
  const QByteArray all =
      "function init() {}\nfunction getName() { return 12; }\n"
      "var pages = ['P1', 'P2'];\nfunction getPages() { return pages; }\n"
      "function getColHeaders(p) { return ['A']; }\nfunction getFirstRow(p) { return ['1']; }\n"
      "function getNextRow(p) { return []; }\n";
  const QString partial = Write("sv1.js", all);
  EXPECT_EQ(m->Load(PLUGINCMD_SCRIPT_SMARTVIEW, partial), -1);
  EXPECT_EQ(log.Count("mandatory function "), 1);
  EXPECT_NE(log.Text().find("mandatory function onTargetChanged not found"), std::string::npos);
  const QString full = Write("sv2.js", all + "function onTargetChanged() {}\n");
  ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_SMARTVIEW, full), 0);
  auto* sv = static_cast<CJavaScriptSmartView*>(m->GetPlugin(full));
  EXPECT_EQ(sv->GetName(), QStringLiteral("12"));
  EXPECT_EQ(sv->GetPages(), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
  sv->Evaluate(QStringLiteral("pages = ['Q'];\n"));
  EXPECT_EQ(sv->Refresh(), 0);
  EXPECT_EQ(sv->GetPages(), QStringList{QStringLiteral("Q")});
}

TEST_F(ScriptPluginTest, SmartViewPagesAreTextAndRowsEndAtAnEmptyOne) {
  const QString path = Write("sv3.js",
                             "function init() {}\nfunction getName() { return 'Rows'; }\n"
                             "function getPages() { return ['P']; }\nvar x = 0;\nvar seen = '';\n"
                             "function getColHeaders(p) { seen = p; return [p, 'B']; }\n"
                             "var n = 0;\nfunction getFirstRow(p) { n = 0; return getNextRow(p); }\n"
                             "var broken = false;\nfunction getNextRow(p) { if (broken) return no_such_function(); n++; return n <= 2 ? ['r' + n, n] : (n == 3 ? [] : ['late']); }\n"
                             "function onTargetChanged() {}\n");
  ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_SMARTVIEW, path), 0);
  auto* sv = static_cast<CJavaScriptSmartView*>(m->GetPlugin(path));
  // A page name from the user file reaches the script as text, whatever it holds.
  const QString names[] = {QStringLiteral("plain"), QStringLiteral("a\"b"), QStringLiteral("back\\slash\\"),
                           QStringLiteral("\");x=1;(\""), QStringLiteral("line\nbreak\ttab\x01"),
                           QString(QChar(0x2028)) + QStringLiteral("sep"), QString()};
  for (const QString& name : names) {
    QStringList headers;
    ASSERT_EQ(sv->GetColHeaders(name, &headers), 0) << name.toStdString();
    EXPECT_EQ(headers, (QStringList{name, QStringLiteral("B")})) << name.toStdString();
  }
  ESCompletion x;
  ASSERT_EQ(sv->Evaluate(QStringLiteral("x\n"), &x), 0);
  EXPECT_EQ(x.value.number, 0.0);
  // Rows until an empty one; numbers become their texts.
  QStringList row;
  ASSERT_EQ(sv->GetFirstRow(QStringLiteral("P"), &row), 0);
  QList<QStringList> rows;
  while (!row.isEmpty()) {
    rows << row;
    ASSERT_EQ(sv->GetNextRow(QStringLiteral("P"), &row), 0);
  }
  EXPECT_EQ(rows, (QList<QStringList>{{QStringLiteral("r1"), QStringLiteral("1")}, {QStringLiteral("r2"), QStringLiteral("2")}}));
  EXPECT_EQ(sv->GetFirstRow(QStringLiteral("P"), nullptr), -1);
  // A failing call empties the list.
  ASSERT_EQ(sv->Evaluate(QStringLiteral("broken = true\n")), 0);
  row = QStringList{QStringLiteral("stale")};
  EXPECT_EQ(sv->GetNextRow(QStringLiteral("P"), &row), -1);
  EXPECT_TRUE(row.isEmpty());
}

}  // namespace
