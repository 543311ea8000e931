// debug_objects_test.cpp: the Debug and TargetInterface objects of a script
// plug-in on the demo program in the simulator: expressions as trees of
// script values, the function and symbol at an address, words, bytes and
// registers read and written through the commands, console messages, and
// every method's messages for wrong arguments.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <map>
#include <string>

#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "script/vxapi.h"
#include "ui/widgets/messagebox.h"

namespace {

class DebugObjects : public handlers::SimSession {
 protected:
  explicit DebugObjects(const char* fixture = "demo_cm3_O0_dw5", const char* haltAt = "demo_loop_step")
      : SimSession(fixture), haltAt_(haltAt) {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    StartAndReset();
    if (HasFatalFailure()) return;
    if (haltAt_) RunTo(haltAt_);
    if (HasFatalFailure()) return;
    const QString dir = handlers::TempDir() + QStringLiteral("/debugobjects");
    QDir().mkpath(dir);
    path = dir + QStringLiteral("/probe.js");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("function getOSName() { return 'Probe'; }\nfunction update() {}\n");
    f.close();
    ASSERT_EQ(CJavaScriptManager::Instance()->Load(PLUGINCMD_SCRIPT_RTOS, path), 0);
    plugin = CJavaScriptManager::Instance()->GetPlugin(path);
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    CJavaScriptManager::Instance()->UnloadAll();
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
  }
  void RunTo(const char* symbol) {
    const U64 bp = Nm(symbol) & ~1ull;
    ASSERT_NE(bp, 0u) << symbol;
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [bp] { return GetDevice()->GetCurrentPC() == bp; }))
        << std::hex << "pc 0x" << GetDevice()->GetCurrentPC();
  }
  // A stopped call disables the plug-in for the session: loaded again, it
  // runs calls afresh (its script's state is gone).
  void Reload() {
    CJavaScriptManager* m = CJavaScriptManager::Instance();
    ASSERT_TRUE(plugin->IsDisabled());
    ASSERT_EQ(m->Unload(plugin), 0);
    ASSERT_EQ(m->Load(PLUGINCMD_SCRIPT_RTOS, path), 0);
    plugin = m->GetPlugin(path);
    ASSERT_NE(plugin, nullptr);
  }
  // The script expression's value as text (JSON-like for what the tests ask).
  QString Eval(const QString& expression) {
    ESCompletion c;
    if (plugin->Evaluate(expression + QLatin1Char('\n'), &c) < 0) return QStringLiteral("<failed>");
    return plugin->GetContext()->ToString(c.value, 10);
  }
  QString Hex(const char* symbol, U64 offset = 0) const {
    return QStringLiteral("0x%1").arg(Nm(symbol) + offset, 0, 16);
  }
  static U32 Word(U64 addr) {
    U32 v = 0;
    EXPECT_EQ(VXAPI::ReadTargetMemory((I64)addr, 4, &v, true), 4);
    return v;
  }

  QString path;
  CJavaScript* plugin = nullptr;
  const char* haltAt_;
};

TEST_F(DebugObjects, EvaluateBuildsTreesOfValues) {
  const U64 shapes = Nm("g_shapes");
  const U32 shapeSize = 32;  // enumerations take a byte on this target
  // A structure array: elements by index, members by name, "length" on both.
  EXPECT_EQ(Eval("var s = Debug.evaluate('g_shapes'); s.length"), QStringLiteral("3"));
  EXPECT_EQ(Eval("s[1].color"), QStringLiteral("COLOR_BLUE"));
  EXPECT_EQ(Eval("s[1].vertexCount"), QStringLiteral("3"));
  EXPECT_EQ(Eval("s[0].length"), QStringLiteral("6"));  // member count of a structure
  EXPECT_EQ(Eval("s[1].vertices.length"), QStringLiteral("4"));
  EXPECT_EQ(Eval("s[0].vertices[2].x + ',' + s[0].vertices[2].y"), QStringLiteral("10,5"));
  EXPECT_EQ(Eval("s[1].origin.x + ',' + s[1].origin.y"), QStringLiteral("3,0"));  // moved by (2, -1)
  // A char pointer below the top gives an empty text; a function pointer its value.
  EXPECT_EQ(Eval("'[' + s[0].name + ']'"), QStringLiteral("[]"));
  EXPECT_EQ(Eval("s[0].area"), QString::number(Word(shapes + 28)));
  EXPECT_NE(Word(shapes + 28), 0u);
  EXPECT_EQ(Eval("s[1].name.length + s[2].area"), QStringLiteral("0"));
  (void)shapeSize;

  // Scalars by their base types; a char pointer at the top reads its text.
  const struct {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"g_initialised", "42"},       {"g_byte", "165"},          {"g_big", "-1234567890123"},
      {"g_ratio", "0.75"},           {"g_scale", "2.5"},          {"g_color", "COLOR_GREEN"},
      {"g_origin.y", "-4"},        {"g_names[0]", "red"},
      {"g_message[0]", "90"},        {"g_table[7]", "128"},       {"g_matrix[2][3]", "12"},
      {"g_nodes[2].next", "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(QStringLiteral("Debug.evaluate('%1')").arg(QLatin1String(c.expression))),
              QString::fromLatin1(c.expected))
        << c.expression;
  }
  EXPECT_EQ(Eval("var m = Debug.evaluate('g_message'); m.length + ':' + m[0] + ':' + m[10]"),
            QStringLiteral("11:90:0"));
  EXPECT_EQ(Eval("var x = Debug.evaluate('g_matrix'); x.length + ':' + x[2].length + ':' + x[1][2]"),
            QStringLiteral("3:4:7"));
  EXPECT_EQ(Eval("Debug.evaluate('g_pointer')"), QString::number(Nm("g_initialised")));
  EXPECT_EQ(Eval("Debug.evaluate('g_nodes')[0].next"), QString::number(Nm("g_nodes") + 8));
  // A status byte with a value that has no enumerator gives the number.
  const U64 status = Nm("g_status");
  const U32 savedStatus = Word(status);
  ASSERT_GE(VXAPI::WriteTargetValue((I64)status, 1, 3, true), 0);
  EXPECT_EQ(Eval("Debug.evaluate('g_status')"), QStringLiteral("3"));
  ASSERT_GE(VXAPI::WriteTargetValue((I64)status, 1, 2, true), 0);
  EXPECT_EQ(Eval("Debug.evaluate('g_status')"), QStringLiteral("STATUS_BUSY"));
  VXAPI::WriteTargetValue((I64)status, 1, savedStatus & 0xFF, true);

  // The element count is bounded by the preference.
  const I64 saved = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 2);
  EXPECT_EQ(Eval("Debug.evaluate('g_table').length"), QStringLiteral("2"));
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, saved);

  // Nothing to evaluate: undefined, and the log file says which expression.
  handlers::LogFileTail log;
  EXPECT_EQ(Eval("typeof Debug.evaluate('no_such_symbol + ')"), QStringLiteral("undefined"));
  EXPECT_TRUE(log.Text().contains(QStringLiteral("ould not evaluate expression: \"no_such_symbol + \"")))
      << log.Text().toStdString();
}

TEST_F(DebugObjects, FunctionsAndSymbolsAtAddresses) {
  const U64 step = Nm("demo_loop_step") & ~1ull;
  EXPECT_EQ(Eval(QStringLiteral("Debug.getfunction(0x%1)").arg(step + 2, 0, 16)), QStringLiteral("demo_loop_step"));
  EXPECT_EQ(Eval("'[' + Debug.getfunction(0) + ']'"), QStringLiteral("[]"));
  EXPECT_EQ(Eval(QStringLiteral("Debug.getSymbol(%1)").arg(Hex("g_shapes"))), QStringLiteral("g_shapes"));
  EXPECT_EQ(Eval(QStringLiteral("'[' + Debug.getSymbol(%1) + ']'").arg(Hex("g_shapes", 1))), QStringLiteral("[]"));

  TEST_LogCapture log;
  EXPECT_EQ(Eval("Debug.getfunction('main')"), QStringLiteral("?"));
  EXPECT_NE(log.Text().find("function argument 0 has invalid type STRING"), std::string::npos) << log.Text();
  EXPECT_EQ(Eval("Debug.getSymbol(1, 2)"), QStringLiteral("-1"));
  EXPECT_NE(log.Text().find("invalid number of function arguments"), std::string::npos);
  EXPECT_EQ(Eval("Debug.getSymbol()"), QStringLiteral("?"));
  EXPECT_NE(log.Text().find("function argument 0 has invalid type UNDEF"), std::string::npos);
  EXPECT_EQ(Eval("typeof Debug.evaluate('g_byte', 1)"), QStringLiteral("undefined"));
  EXPECT_NE(log.Text().find("invalid number of function argument(s)"), std::string::npos);
  // Override patterns belong to disassembly plug-ins.
  EXPECT_EQ(Eval("typeof Debug.enableOverrideInst([1], [1])"), QStringLiteral("object"));
  EXPECT_NE(log.Text().find("Illegal function invoked: "), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("enableOverrideInst"), std::string::npos) << log.Text();
}

TEST_F(DebugObjects, TargetMemoryRegistersAndMessages) {
  const U32 next = Word(Nm("g_zeroed") + 4);
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.peekWord(%1)").arg(Hex("g_initialised"))), QStringLiteral("42"));
  // A 64-bit value written to a 32-bit program: its low 32 bits land, the
  // call gives the value back whole.
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.pokeWord(%1, 0x100000007)").arg(Hex("g_zeroed"))),
            QStringLiteral("4294967303"));
  EXPECT_EQ(Word(Nm("g_zeroed")), 7u);
  EXPECT_EQ(Word(Nm("g_zeroed") + 4), next);
  // Bytes: one Array refilled by every call.
  EXPECT_EQ(Eval(QStringLiteral("var b = TargetInterface.peekBytes(%1, 8); b.join(',')").arg(Hex("g_table"))),
            QStringLiteral("1,2,4,8,16,32,64,128"));
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.peekBytes(%1, 2) == b ? b.length : -1").arg(Hex("g_table", 4))),
            QStringLiteral("2"));
  EXPECT_EQ(Eval("b.join(',')"), QStringLiteral("16,32"));
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.findByte(%1, 8, 0x110)").arg(Hex("g_table"))), QStringLiteral("4"));
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.findByte(%1, 8, 3)").arg(Hex("g_table"))), QStringLiteral("-1"));
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.findNotByte(%1, 8, 1)").arg(Hex("g_table"))), QStringLiteral("1"));
  // Memory nobody can read: nothing.
  EXPECT_EQ(Eval("typeof TargetInterface.peekBytes(0xFFFFFFF0, 4)"), QStringLiteral("undefined"));
  EXPECT_EQ(Eval("typeof TargetInterface.peekWord(0xFFFFFFF0)"), QStringLiteral("undefined"));

  // Registers by name.
  EXPECT_EQ(Eval("TargetInterface.getRegister('PC')"), QString::number(Nm("demo_loop_step") & ~1ull));
  EXPECT_EQ(Eval("TargetInterface.setRegister('R7', 0x1234)"), QStringLiteral("4660"));
  EXPECT_EQ(Eval("TargetInterface.getRegister('R7')"), QStringLiteral("4660"));

  // A message reaches the console through Util.Log.
  {
    TEST_LogCapture log;
    EXPECT_EQ(Eval("TargetInterface.message('tasks: 4, \"idle\" \\\\ ok')"), QStringLiteral("tasks: 4, \"idle\" \\ ok"));
    // The log writes its lines capitalised.
    EXPECT_NE(log.Text().find("asks: 4, \"idle\" \\ ok"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("nvalid escape"), std::string::npos) << log.Text();
  }

  // Wrong arguments: the message and the result, no exception.
  const struct {
    const char* call;
    const char* result;
    const char* message;
  } bad[] = {
      {"typeof TargetInterface.peekWord()", "undefined", "Invalid number of function arguments: 0"},
      {"typeof TargetInterface.peekWord('x')", "undefined", "function argument 0 has invalid type STRING"},
      {"typeof TargetInterface.pokeWord(1)", "undefined", "Invalid number of function arguments: 1"},
      {"typeof TargetInterface.pokeWord(1, null)", "undefined", "function argument 1 has invalid type NULL"},
      {"typeof TargetInterface.peekBytes(1, '2')", "undefined",
       "invalid function argument(s). All arguments must have numeric type"},
      {"typeof TargetInterface.peekBytes(1, 0)", "undefined",
       "expected a function argument at position 1 in range [1..0x7FFFFFFF]"},
      {"TargetInterface.findByte(1, 0x80000000, 0)", "-1",
       "expected a function argument at position 1 in range [1..0x7FFFFFFF]"},
      {"TargetInterface.findNotByte(1, 2)", "-1", "invalid function argument(s). All arguments must have numeric type"},
      {"TargetInterface.message(5)", "0", "function argument 0 has invalid type NUMBER"},
      {"TargetInterface.message()", "0", "function argument 0 has invalid type UNDEF"},
      {"typeof TargetInterface.getRegister(true)", "undefined", "function argument 0 has invalid type BOOL"},
      {"typeof TargetInterface.setRegister('R0')", "undefined", "Invalid number of function arguments: 1"},
      {"typeof TargetInterface.setRegister('R0', 'x')", "undefined", "function argument 1 has invalid type STRING"},
  };
  for (const auto& c : bad) {
    TEST_LogCapture log;
    EXPECT_EQ(Eval(QString::fromLatin1(c.call)), QString::fromLatin1(c.result)) << c.call;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << c.call << "\n" << log.Text();
  }

  // A register read that cannot run (no connection) gives 0.
  handlers::Console("Debug.Stop ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected(); }));
  EXPECT_EQ(Eval("TargetInterface.getRegister('PC')"), QStringLiteral("0"));
}

// gdb's "print" text of a value as leaves by path ("[1].origin.x" ->
// "0"); false when the text does not parse.
bool GdbLeaves(const std::string& text, size_t* pos, const std::string& path, std::map<std::string, std::string>* out) {
  auto skip = [&] {
    while (*pos < text.size() && text[*pos] == ' ') (*pos)++;
  };
  skip();
  if (*pos >= text.size()) return false;
  if (text[*pos] != '{') {
    const size_t end = text.find_first_of(",}", *pos);
    std::string leaf = text.substr(*pos, end == std::string::npos ? std::string::npos : end - *pos);
    while (!leaf.empty() && leaf.back() == ' ') leaf.pop_back();
    (*out)[path] = leaf;
    *pos = end == std::string::npos ? text.size() : end;
    return true;
  }
  (*pos)++;
  for (int index = 0;; index++) {
    skip();
    if (*pos < text.size() && text[*pos] == '}') {
      (*pos)++;
      return true;
    }
    std::string child = path + "[" + std::to_string(index) + "]";
    const size_t eq = text.find(" = ", *pos);
    const size_t brace = text.find_first_of("{,}", *pos);
    if (eq != std::string::npos && eq < brace) {
      child = path + "." + text.substr(*pos, eq - *pos);
      *pos = eq + 3;
    }
    if (!GdbLeaves(text, pos, child, out)) return false;
    skip();
    if (*pos < text.size() && text[*pos] == ',') (*pos)++;
  }
}

// The demo's shape table and bytes as the script sees them at the loop's
// breakpoint, beside what gdb prints at the same breakpoint on QEMU.
TEST_F(DebugObjects, EvaluateAndPeekBytesEqualGdbOnQemu) {
  // The script's tree as leaves by path, in the same path syntax.
  ASSERT_EQ(Eval("function flat(v, path, out) {\n"
                 "  if (typeof v != 'object') { out.push(path + '=' + v); return out; }\n"
                 "  for (var k in v) {\n"
                 "    if (k == 'length' || !v.hasOwnProperty(k)) continue;\n"
                 "    flat(v[k], path + (k.charAt(0) >= '0' && k.charAt(0) <= '9' ? '[' + k + ']' : '.' + k), out);\n"
                 "  }\n"
                 "  return out;\n"
                 "}\n"
                 "typeof flat"),
            QStringLiteral("function"));
  std::map<std::string, std::string> ours;
  for (const QString& l : Eval("flat(Debug.evaluate('g_shapes'), '', []).join('\\n')").split(QLatin1Char('\n'))) {
    const int eq = l.indexOf(QLatin1Char('='));
    ASSERT_GT(eq, 0) << l.toStdString();
    ours[l.left(eq).toStdString()] = l.mid(eq + 1).toStdString();
  }
  QStringList names;
  for (int i = 0; i < 3; i++) names << Eval(QStringLiteral("Debug.evaluate('g_shapes[%1].name')").arg(i));
  const QString bytes = Eval(QStringLiteral("TargetInterface.peekBytes(%1, 16).join(',')").arg(Hex("g_shapes")));

  // pokeWord writes all 32 bits of a word and nothing beside it.
  const U64 zeroed = Nm("g_zeroed");
  const U32 before = Word(zeroed + 8), after = Word(zeroed + 16);
  EXPECT_EQ(Eval(QStringLiteral("TargetInterface.pokeWord(%1, 0xA1B2C3D4)").arg(Hex("g_zeroed", 12))),
            QString::number(0xA1B2C3D4u));
  EXPECT_EQ(Word(zeroed + 12), 0xA1B2C3D4u);
  EXPECT_EQ(Word(zeroed + 8), before);
  EXPECT_EQ(Word(zeroed + 16), after);

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  const std::string elf = handlers::Fixture("demo_cm3_O0_dw5", ".elf");
  const U64 bp = Nm("demo_loop_step") & ~1ull;
  std::string body = "set print repeats unlimited\nset print elements unlimited\n";
  body += QStringLiteral("break *0x%1\ncontinue\n").arg(bp, 0, 16).toStdString();
  body += "print/d g_shapes\nprint g_shapes[0].name\nprint g_shapes[1].name\nprint g_shapes[2].name\n"
          "x/16xb &g_shapes\n";
  std::vector<std::string> values, dump;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120)) {
    const size_t eq = l.find(" = ");
    if (!l.empty() && l[0] == '$' && eq != std::string::npos) values.push_back(l.substr(eq + 3));
    else if (l.rfind("0x", 0) == 0 && l.find(":\t") != std::string::npos) dump.push_back(l);
  }
  ASSERT_EQ(values.size(), 4u);
  std::map<std::string, std::string> gdb;
  size_t pos = 0;
  ASSERT_TRUE(GdbLeaves(values[0], &pos, "", &gdb)) << values[0];
  // The conversion: an enumerator by its name, a char pointer inside a
  // structure as an empty text (its text when asked on its own), every
  // other leaf as its number.
  const std::map<std::string, std::string> enumerators{{"0", "COLOR_RED"}, {"1", "COLOR_GREEN"}, {"2", "COLOR_BLUE"}};
  {
    std::string keys;
    for (const auto& o : ours) keys += o.first + "=" + o.second + " ";
    ASSERT_EQ(ours.size(), gdb.size()) << keys;
  }
  for (const auto& leaf : gdb) {
    SCOPED_TRACE(leaf.first);
    ASSERT_TRUE(ours.count(leaf.first));
    const std::string& key = leaf.first;
    if (key.size() > 6 && key.compare(key.size() - 6, 6, ".color") == 0) {
      EXPECT_EQ(ours[key], enumerators.at(leaf.second));
    } else if (key.size() > 5 && key.compare(key.size() - 5, 5, ".name") == 0) {
      EXPECT_EQ(ours[key], "");
    } else {
      EXPECT_EQ(ours[key], leaf.second);
    }
  }
  for (int i = 0; i < 3; i++) {
    const std::string& v = values[1 + i];
    const size_t q = v.find('"');
    ASSERT_NE(q, std::string::npos) << v;
    EXPECT_EQ(names[i].toStdString(), v.substr(q + 1, v.rfind('"') - q - 1)) << i;
  }
  // x/16xb: two lines of eight bytes after the address and its label.
  QStringList gdbBytes;
  for (const std::string& l : dump)
    for (const QString& b : QString::fromStdString(l.substr(l.find(":\t") + 2)).split(QLatin1Char('\t'), Qt::SkipEmptyParts))
      gdbBytes << QString::number(b.trimmed().toUInt(nullptr, 16));
  EXPECT_EQ(gdbBytes.join(QLatin1Char(',')), bytes);
}

// A 512 x 512 x 512 byte array (its debug information only): building its
// 134 million elements ends at the call's time limit or, without one, at
// the heap ceiling, with a message naming the plug-in; the next call works.
class HugeValue : public DebugObjects {
 protected:
  HugeValue() : DebugObjects("cube_cm3_O0_dw5", nullptr) {}
};

long ResidentKiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

TEST_F(HugeValue, EvaluateEndsAtTheTimeLimitOrTheHeapCeiling) {
  ASSERT_EQ(Eval("var c = Debug.evaluate('g_cube[1][2]'); c.length + ':' + c[3]"), QStringLiteral("512:0"));
  const I64 ceiling = CAbortableJSContext::s_heapCeiling;
  const struct {
    I64 timeLimit;       // ms, 0 none
    I64 ceilingMiB;      // above what the context holds, 0 the default
    const char* message;
  } cases[] = {
      {300, 0, "execution time limit exceeded"},
      {0, 32, "script memory limit exceeded in plugin Probe; use Reload Plugin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, c.timeLimit);
    const I64 heap = plugin->GetContext()->HeapBytes();
    if (c.ceilingMiB) CAbortableJSContext::s_heapCeiling = heap + (c.ceilingMiB << 20);
    const long rss = ResidentKiB();
    TEST_LogCapture log;
    // The evaluation ends by the limit its case sets, as its message says
    // (a hang would end at the test's own time-out). On a loaded machine it
    // may outlast the question whether to stop a long call: the answer is
    // to go on, so the case's own limit ends it.
    const auto previousHook = CMessageBox::ExecHook;
    CMessageBox::ExecHook = [](CMessageBox* box) {
      if (box->windowTitle().contains(QLatin1String("Script Running")))
        return box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::No));
      ADD_FAILURE() << "unexpected box " << box->windowTitle().toStdString();
      box->reject();
    };
    EXPECT_EQ(Eval("var cube = Debug.evaluate('g_cube'); typeof cube"), QStringLiteral("<failed>"));
    CMessageBox::ExecHook = previousHook;
    CAbortableJSContext::s_heapCeiling = ceiling;
    EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("robe.js:"), std::string::npos) << log.Text();
    // Memory taken stays near what the ceiling counts: no symbol or other
    // record per element outside the count.
    EXPECT_LT(ResidentKiB() - rss, (std::max<I64>(c.ceilingMiB, 32) * 3 + 64) * 1024);
    // Loaded again, the next call works.
    Reload();
    ASSERT_FALSE(HasFatalFailure());
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    EXPECT_EQ(Eval("Debug.evaluate('g_cube[511][511]').length"), QStringLiteral("512"));
  }
}

// A disconnect asked for while a call reads the target: the call runs no
// events, so it finishes on the connected target within its time limit and
// the disconnect follows; then the reads give nothing, and the calls work
// again with the target once it is back.
TEST_F(DebugObjects, DisconnectDuringACallEndsItCleanly) {
  const QString readAll = QStringLiteral("var g = %1; function readAll(n) {\n"
                                         "  var k = 0;\n"
                                         "  for (var i = 0; i < n; i++) {\n"
                                         "    if (typeof TargetInterface.peekWord(g) == 'undefined' || TargetInterface.getRegister('R7') != 0x1234) break;\n"
                                         "    k++;\n"
                                         "  }\n"
                                         "  return k;\n"
                                         "}\n")
                              .arg(Hex("g_initialised"));
  ASSERT_EQ(Eval(readAll + QStringLiteral("TargetInterface.setRegister('R7', 0x1234);\nreadAll(3)")), QStringLiteral("3"));
  bool fired = false;
  QTimer::singleShot(150, [&fired] {
    fired = true;
    SimSession::Stop();
  });
  QElapsedTimer t;
  t.start();
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 1000);
  EXPECT_EQ(Eval("readAll(100000000)"), QStringLiteral("<failed>"));  // stopped at the limit
  EXPECT_LT(t.elapsed(), 20000);
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
  EXPECT_FALSE(fired);
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected(); }));
  EXPECT_TRUE(fired);
  Reload();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Eval(readAll + QStringLiteral("0")), QStringLiteral("0"));
  EXPECT_EQ(Eval("typeof TargetInterface.peekWord(g) + ':' + readAll(5)"), QStringLiteral("undefined:0"));
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Eval("TargetInterface.setRegister('R7', 0x1234); TargetInterface.peekWord(g) + ':' + readAll(5)"),
            QStringLiteral("42:5"));
}

}  // namespace
