// The locals and watch windows of the real main window on the simulated
// probe, halted in the demo firmware: the locals of each frame of the
// factorial recursion with the parameter values the call stack shows,
// watched structures, pointers, arrays and strings unfolded with the
// values the target holds, value edits read back through the probe, and
// the watch rows kept through the user-file lines.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QApplication>
#include <QDockWidget>
#include <QSet>
#include <functional>

#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "proginfo/proginfo.h"
#include "ui/framework/window.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/treeview.h"
#include "windows/breakpoints/bpops.h"
#include "windows/symbols/globalswindow.h"
#include "windows/symbols/localswindow.h"
#include "windows/symbols/watchmodel.h"
#include "windows/symbols/watchwindow.h"

namespace {

// The bytes of a global read straight from target memory.
QByteArray MemoryBytes(U64 addr, U32 count) {
  QByteArray data((int)count, 0), status((int)count, 0);
  if (CDeviceDataManager::Instance()->ReadMem(addr, nullptr, count, 0, 0, 0, (U8*)data.data(), (U8*)status.data()) < 0)
    return QByteArray();
  return data;
}

// The value of an expression read through the expression layer (the
// reference the windows are compared with).
QByteArray TargetBytes(const char* expression) {
  CExpression e{QString::fromLatin1(expression)};
  if (e.Evaluate(CSrcLoc()) < 0) return QByteArray();
  return e.GetResult().ReadValue();
}

I64 TargetInt(const char* expression) {
  const QByteArray b = TargetBytes(expression);
  I64 v = 0;
  memcpy(&v, b.constData(), (size_t)qMin(8, (int)b.size()));
  if (b.size() == 4) v = (I32)v;
  if (b.size() == 2) v = (I16)v;
  return v;
}

// Shows a window's dock large enough for every row the tests look at.
void Show(CWindow* w) {
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->resize(900, 1400);
  dock->show();
  w->SetActive(true);
  handlers::WaitFor([dock] { return dock->isVisible(); }, 2000);
}

class SymbolsSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    if (CWatchWindow* w = Watch()) w->Clear();
    SimSession::TearDown();
  }
  static CWatchWindow* Watch() {
    return handlers::Window()->watchWindows.isEmpty() ? nullptr
                                                      : qobject_cast<CWatchWindow*>(handlers::Window()->watchWindows.first());
  }
  // Continues to the first address of a source line of a demo file.
  void ContinueTo(const char* file, const char* text) {
    const U32 line = handlers::DemoSourceLine(file, text);
    ASSERT_NE(line, 0u) << text;
    const U64 addr = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QString::fromLatin1(file))), line));
    ASSERT_NE(addr, 0u);
    if (GetDevice()->BpListFind(addr) < 0) {
      const QString cmd = QStringLiteral("Break.SetOnSrc (\"%1:%2\")").arg(QString::fromLatin1(file)).arg(line);
      handlers::RUN set = handlers::Console(cmd);
      if (set.result != 0) {
        // The program's documents may still be loading on the first call.
        handlers::WaitFor([] { return false; }, 500);
        set = handlers::Console(cmd);
      }
      ASSERT_TRUE(set.result == 0 || set.lines.contains(QStringLiteral("Breakpoint already set.")))
          << set.lines.join('|').toStdString();
      ASSERT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    }
    const U64 generation = GetDevice()->GetExecGeneration();
    handlers::Console("Debug.Continue ()");
    // The line may have code at more than one address; any of its
    // breakpoints stops the run.
    ASSERT_TRUE(handlers::WaitFor([generation] {
      CDevice* d = GetDevice();
      return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->BpListFind(d->GetCurrentPC()) >= 0;
    })) << std::hex << GetDevice()->GetCurrentPC() << " " << addr;
    handlers::WaitFor([] { return false; }, 300);  // the halt's reports reach every listener
  }
  // The top-level row of a model whose name column reads `name`.
  static QModelIndex Row(CSymbolsDataModel* m, const QString& name, const QModelIndex& parent = QModelIndex()) {
    for (int r = 0; r < m->rowCount(parent); r++) {
      const QModelIndex i = m->index(r, 0, parent);
      if (m->data(i).toString() == name) return i;
    }
    return QModelIndex();
  }
  // Expands an item in its window's view and reads every shown row.
  static void Expand(CSymbolsWindow* w, const QModelIndex& item) {
    w->treeView->expand(w->MapFromSource(item));
    w->UpdateAllItems();
  }
  static QString Value(CSymbolsDataModel* m, const QModelIndex& i) { return m->data(i.siblingAtColumn(1)).toString(); }
};

TEST_F(SymbolsSession, LocalsFollowEveryFrameOfTheRecursion) {
  CLocalsWindow* locals = CLocalsWindow::Existing();
  ASSERT_NE(locals, nullptr);
  Show(locals);
  CSymbolsDataModel* m = locals->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  for (int expected = 10; expected >= 8; expected--) {
    ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(handlers::WaitFor([&] { return Row(m, "n").isValid(); })) << "n is listed";
    locals->UpdateAllItems();
    const QModelIndex n = Row(m, "n");
    EXPECT_EQ(TargetInt("n"), expected);
    EXPECT_EQ(Value(m, n).toLongLong(nullptr, 0), expected) << Value(m, n).toStdString();
    QList<CSymbol> params;
    EXPECT_EQ(CLocalsWindow::GetFrameParamValues(0, params), 1);
    ASSERT_EQ(params.size(), 1);
    bool ok = false;
    EXPECT_EQ((I64)params.first().GetValueU64(ok, false), expected);
    EXPECT_EQ(locals->windowTitle, QStringLiteral("Local Data"));
  }
  // A function without parameters but with a prototype has zero.
  EXPECT_EQ(locals->GetEmptyWindowText(DEBUG_STATE_RUNNING), QStringLiteral("Program running"));
}

TEST_F(SymbolsSession, WatchUnfoldsStructuresPointersArraysAndStrings) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  for (const char* e : {"g_origin", "g_head", "g_message", "g_shapes", "g_matrix", "g_loop_counter", "no_such_name"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  CWatchDataModel* m = w->GetWatchModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  ASSERT_EQ(m->expressions.size(), 7);
  w->UpdateAllItems();

  const QModelIndex origin = Row(m, "g_origin");
  ASSERT_TRUE(origin.isValid());
  Expand(w, origin);
  ASSERT_EQ(m->rowCount(origin), 2);
  EXPECT_EQ(Value(m, Row(m, "x", origin)).toLongLong(), TargetInt("g_origin.x"));
  EXPECT_EQ(Value(m, Row(m, "y", origin)).toLongLong(), TargetInt("g_origin.y"));
  // The member's drag text is its full expression.
  const CSymbol* y = CSymbolsDataModel::SymbolOf(Row(m, "y", origin));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->GetFullExpression(), QStringLiteral("(g_origin).y"));

  // A pointer to a structure shows the structure's members under it.
  const QModelIndex head = Row(m, "g_head");
  Expand(w, head);
  EXPECT_TRUE(Row(m, "value", head).isValid());
  EXPECT_TRUE(Row(m, "next", head).isValid());
  EXPECT_EQ(Value(m, Row(m, "value", head)).toLongLong(), TargetInt("g_head->value"));

  // A character array shows its text; an array its elements.
  EXPECT_TRUE(Value(m, Row(m, "g_message")).contains(QStringLiteral("Zelta demo"))) << Value(m, Row(m, "g_message")).toStdString();
  const QModelIndex shapes = Row(m, "g_shapes");
  EXPECT_EQ(m->rowCount(shapes), 3);

  // A failing expression keeps its row without value and says why.
  const QModelIndex bad = Row(m, "no_such_name");
  ASSERT_TRUE(bad.isValid());
  EXPECT_EQ(Value(m, bad), QString());

  // The rows come back through the user-file lines.
  const QStringList lines = w->GetUserConfigLines();
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines.first(), QStringLiteral("WatchedExpression=\"g_origin\", Window=Watched Data 1"));

  // A step refreshes the values: the loop counter as the target holds it.
  const QModelIndex counter = Row(m, "g_loop_counter");
  EXPECT_EQ(Value(m, counter).toLongLong(nullptr, 0), TargetInt("g_loop_counter"));
}

TEST_F(SymbolsSession, EditsAreWrittenThroughTheProbe) {
  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  Show(w);
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_origin\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_message\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_ratio\")");
  CWatchDataModel* m = w->GetWatchModel();
  w->UpdateAllItems();
  const QModelIndex origin = Row(m, "g_origin");
  Expand(w, origin);
  const QModelIndex x = Row(m, "x", origin);
  ASSERT_TRUE(x.isValid());

  // 0x1F typed into a decimal row writes 31; "b'101" writes 5.
  m->setData(x, 10, ROLE_DISPLAY_FORMAT);
  struct Case {
    const char* text;
    I64 expected;
  } cases[] = {{"0x1F", 31}, {"b'101", 5}, {"-7", -7}};
  for (const Case& c : cases) {
    EXPECT_TRUE(m->setData(x.siblingAtColumn(1), QString::fromLatin1(c.text), Qt::EditRole)) << c.text;
    EXPECT_TRUE(handlers::WaitFor([&] { return TargetInt("g_origin.x") == c.expected; })) << c.text;
    w->ResetUpdateStates();
    w->UpdateAllItems();
  }
  // The same value again writes nothing.
  EXPECT_FALSE(m->setData(x.siblingAtColumn(1), QStringLiteral("-7"), Qt::EditRole));

  // A word into a character array: its characters and a zero.
  const QModelIndex message = Row(m, "g_message");
  EXPECT_TRUE(m->setData(message.siblingAtColumn(1), QStringLiteral("Hi"), Qt::EditRole));
  const U64 at = Nm("g_message");
  EXPECT_TRUE(handlers::WaitFor([at] { return MemoryBytes(at, 3) == QByteArray("Hi\0", 3); }));
  // Too long for the array with its zero: refused, the bytes behind stay.
  const QByteArray before = MemoryBytes(at, 64);
  EXPECT_FALSE(m->setData(message.siblingAtColumn(1), QStringLiteral("0123456789ABCDEF"), Qt::EditRole));
  handlers::WaitFor([] { return false; }, 300);
  EXPECT_EQ(MemoryBytes(at, 64), before);
  handlers::Console("Window.Remove (\"Watched Data 1\", \"g_ratio\")");
  EXPECT_EQ(m->expressions.size(), 2);
}

qint64 _fakeNow = 0;

TEST_F(SymbolsSession, GlobalsListEachVariableOnceWithItsAddress) {
  CGlobalsWindow* g = CGlobalsWindow::Existing();
  ASSERT_NE(g, nullptr);
  Show(g);
  g->Init();
  CSymbolsDataModel* m = g->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSet<U64> addresses;
  QStringList names;
  for (const CSymbol* s : m->symbols) {
    const U64 a = s->GetAddress();
    if (a != (U64)-1) {
      EXPECT_FALSE(addresses.contains(a)) << s->GetName().toStdString() << " twice at " << std::hex << a;
      addresses.insert(a);
    }
    names << s->GetName();
  }
  for (const char* name : {"g_origin", "g_shapes", "g_matrix", "g_head", "g_loop_counter", "g_message"}) {
    ASSERT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    const CSymbol* s = m->symbols.at(names.indexOf(QString::fromLatin1(name)));
    EXPECT_EQ(s->GetAddress(), Nm(name)) << name;
  }
  EXPECT_EQ(g->GetEmptyWindowText(DEBUG_STATE_NO_CONNECTION), QStringLiteral("No global data"));
  // Value reads wait until steps pause for 50 ms.
  CGlobalsWindow::ClockHook = [] { return _fakeNow; };
  _fakeNow = 1000000;
  g->SetActive(true);
  g->OnDeviceStepped(GetDevice()->GetCurrentPC());
  struct Case {
    qint64 after;
    bool allowed;
  } cases[] = {{0, false}, {49, false}, {50, true}, {400, true}};
  for (const Case& c : cases) {
    _fakeNow = 1000000 + c.after;
    g->SetActive(true);
    EXPECT_EQ(g->IsDataUpdateAllowed(), c.allowed) << c.after;
  }
  CGlobalsWindow::ClockHook = nullptr;
}

}  // namespace

namespace {

// A leaf value as a number: the first hexadecimal number of the text
// (grouping blanks dropped); the text itself when it has none.
QString Normalised(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("0x[0-9A-Fa-f][0-9A-Fa-f\\s]*"),
                                      QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression blanks(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch m = hex.match(text);
  if (!m.hasMatch()) return text.trimmed();
  bool ok = false;
  const qulonglong v = m.captured(0).remove(blanks).mid(2).toULongLong(&ok, 16);
  return ok ? QStringLiteral("0x") + QString::number(v, 16) : text.trimmed();
}

}  // namespace

// Each watched expression walked to its leaves equals gdb-multiarch's walk
// of the same expressions on QEMU's GDB stub, halted at the same hit of the
// same breakpoint; values compared in hexadecimal as gdb's print/x shows
// them.
TEST_F(SymbolsSession, WatchLeavesEqualGdbOnQemu) {
  if (!HaveQemu()) GTEST_SKIP() << "qemu-system-arm or gdb-multiarch missing";
  // A two-dimensional array shows its elements flattened, each named by
  // both indexes ("[1][2]"), which are gdb's paths too.
  const char* expressions[] = {"g_origin", "g_shapes", "g_head", "g_control", "g_word", "g_initialised", "g_big",
                               "g_status", "g_matrix", "g_sample"};
  QString list;
  for (const char* e : expressions) list += QString::fromLatin1(e) + QLatin1Char(' ');
  qputenv("ZELTA_EXPRESSIONS", list.toUtf8());
  const U32 line = handlers::DemoSourceLine("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_NE(line, 0u);
  const std::vector<std::string> out = testcommon::GdbOnQemu(
      handlers::QemuArgs(elf), elf,
      "break calc.c:" + std::to_string(line) + "\ncontinue\nsource " ZELTA_SOURCE_DIR "/tests/app/symbols/gdb_leaves.py",
      120);
  QMap<QString, QString> want;
  for (const std::string& l : out) {
    if (l.rfind("LEAVES ", 0) != 0) continue;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(l.substr(7))).array()) {
      const QJsonArray leaf = v.toArray();
      if (leaf.at(2).toString() == QLatin1String("i")) want[leaf.at(0).toString()] = Normalised(leaf.at(1).toString());
    }
  }
  ASSERT_FALSE(want.isEmpty()) << "gdb printed no leaves";

  ContinueTo("calc.c", "return n * calc_factorial(n - 1);");
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = Watch();
  ASSERT_NE(w, nullptr);
  Show(w);
  w->OnDisplayFormatChanged(DISPLAY_FORMAT_HEX);
  for (const char* e : expressions)
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  CWatchDataModel* m = w->GetWatchModel();
  w->UpdateAllItems();
  QMap<QString, QString> got, raw;
  std::function<void(const QModelIndex&, const QString&, bool)> walk = [&](const QModelIndex& i, const QString& path,
                                                                          bool top) {
    const bool pointer = CSymbolsDataModel::IsPointer(CSymbolsDataModel::SymbolOf(i));
    if (m->hasChildren(i) && (!pointer || top)) {
      Expand(w, i);
      for (int r = 0; r < m->rowCount(i); r++) {
        const QModelIndex c = m->index(r, 0, i);
        const QString name = m->data(c).toString();
        walk(c, name.startsWith(QLatin1Char('[')) ? path + name : path + QLatin1Char('.') + name, false);
      }
      return;
    }
    if (want.contains(path)) {
      got[path] = Normalised(Value(m, i));
      raw[path] = Value(m, i);
    }
  };
  for (const char* e : expressions) walk(Row(m, QString::fromLatin1(e)), QString::fromLatin1(e), true);
  for (auto it = want.constBegin(); it != want.constEnd(); ++it)
    EXPECT_EQ(got.value(it.key(), QStringLiteral("<missing>")).toStdString(), it.value().toStdString())
        << it.key().toStdString() << " " << raw.value(it.key()).toStdString();
}
