// Bit-fields and values optimised code keeps in part, on every path that
// shows a value, against gdb-multiarch: the bit-fields program (globals,
// locals, volatile locals, parameters by value, structures through pointers,
// a packed structure with 40-bit fields, a recursion and a pair kept in part)
// built by gcc and clang at -O0, -Og and -O2 with DWARF 4 and 5, run through
// three passes of its loop on the simulated probe and on QEMU through the
// GDB back-end, beside a twin QEMU that gdb drives through the same stops.
// At every stop (the caller of probe()) each value gdb prints is compared
// with Local Data, Quick Watch, Elf.GetExprValue, the source window's tool
// tip, the data sampling store (globals) and the call stack's parameters
// (the recursion's outer frames).
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/callstack/twin_stops.h"
#include "common/qemu_gdb.h"
#include "core/callstack.h"
#include "core/core_plugin_api.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "proginfo/proginfo.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/tooltip.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/core/callstackwindow.h"
#include "ui/windows/symbols/globalswindow.h"
#include "ui/windows/symbols/localswindow.h"
#include "ui/windows/symbols/quickwatch.h"
#include "ui/windows/symbols/symmodel.h"
#include "ui/windows/symbols/watchmodel.h"
#include "ui/windows/symbols/watchwindow.h"
#include "ui/windows/timeline/dsampstore.h"

namespace bitfields_twin {

struct BitProgram {
  const char* fixture;
  U32 core;
  const char* device;
  std::vector<std::string> board;  // QEMU's machine options
  bool onQemu;                     // the session's back-end: QEMU's GDB stub, else the simulated probe
};
void PrintTo(const BitProgram& p, std::ostream* os) { *os << p.fixture << (p.onQemu ? " on QEMU" : " on the simulator"); }

const std::vector<std::string> kArm = {"qemu-system-arm", "-M", "lm3s6965evb"};
const std::vector<std::string> kRv = {"qemu-system-riscv32", "-M", "virt", "-bios", "none"};

std::vector<BitProgram> Programs() {
  std::vector<BitProgram> out;
  for (bool qemu : {false, true}) {
    for (const char* f : {"bitfields_cm3_O0_dw5", "bitfields_cm3_Og_dw4", "bitfields_cm3_O2_dw5",
                          "bitfields_cm3_clang_O0_dw4", "bitfields_cm3_clang_O2_dw5"})
      out.push_back({f, CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, qemu});
    for (const char* f : {"bitfields_rv32_O0_dw4", "bitfields_rv32_O2_dw5"})
      out.push_back({f, CORE_ID_RV32, "VexoSim-RV32", kRv, qemu});
  }
  return out;
}

const char* const kFlags[] = {"ready", "level", "code", "trim", "count", "top", "h9", "b3", "wide", "low"};
const char* const kPacked[] = {"tag", "big", "small", "neg", "tail"};
const char* const kControl[] = {"enabled", "mode", "prescaler", "offset", "channel", "irq"};

// Every field of the three structures, each behind its own prefix.
std::vector<std::string> Fields(const std::string& f, const std::string& p, const std::string& c) {
  std::vector<std::string> out;
  for (const char* m : kFlags) out.push_back(f + m);
  for (const char* m : kPacked) out.push_back(p + m);
  for (const char* m : kControl) out.push_back(c + m);
  return out;
}

// What gdb is asked at a stop in each function (its frame selected).
std::map<std::string, std::vector<std::string>> Questions() {
  std::map<std::string, std::vector<std::string>> q;
  q["fill"] = Fields("f->", "p->", "c->");
  for (const std::string& g : Fields("g_flags.", "g_packed.", "g_ctl.")) q["fill"].push_back(g);
  for (const char* g : {"g_nine.lead", "g_nine.span", "g_nine.sspan", "g_nine_ptr->span", "g_nine_ptr->sspan"})
    q["fill"].push_back(g);
  q["by_value"] = Fields("f.", "p.", "c.");
  q["by_pointer"] = Fields("pf->", "pp->", "pc->");
  q["locals"] = Fields("lf.", "lp.", "vc.");
  q["rec"] = {"n"};
  q["pair"] = {"p.lo", "p.hi", "a", "b"};
  return q;
}

constexpr int kPasses = 3;
constexpr int kStopsPerPass = 6;

struct GdbAt {
  std::string func;
  std::vector<std::pair<std::string, std::string>> values;  // expression, integer or "?"
  std::vector<std::string> outer;  // n of each older rec frame, innermost first
};

// gdb at every stop of the passes: the caller of probe() selected, each
// question's integer value, "?" where gdb has none (optimised out, or a
// part of a composite it shows as a synthetic pointer for want of a piece).
// gdb reads no field whose bits take nine bytes ("not available on integers
// of more than 8 bytes"): for those the program's own copy of the field,
// made before the stop, is the value.
std::vector<GdbAt> GdbStops(const std::vector<std::string>& qemu, const std::string& elf) {
  std::ostringstream py;
  py << "python\n"
        "copies = {'g_nine.span': 'g_nine_span', 'g_nine_ptr->span': 'g_nine_span',\n"
        "          'g_nine.sspan': 'g_nine_sspan', 'g_nine_ptr->sspan': 'g_nine_sspan'}\n"
        "def val(e):\n"
        "    try:\n"
        "        v = gdb.parse_and_eval(e)\n"
        "        if v.is_optimized_out: return '?'\n"
        "        s = str(v)\n"
        "        if '<synthetic pointer>' in s or '<optimized out>' in s: return '?'\n"
        "        return str(int(v))\n"
        "    except Exception as x:\n"
        "        if 'more than 8 bytes' in str(x) and e in copies: return val(copies[e])\n"
        "        return '?'\n"
        "q = {\n";
  for (const auto& kv : Questions()) {
    py << "  '" << kv.first << "': [";
    for (const std::string& e : kv.second) py << "'" << e << "', ";
    py << "],\n";
  }
  py << "}\n"
        "gdb.execute('break probe', to_string=True)\n"
        "for i in range(" << kPasses * kStopsPerPass << "):\n"
        "    gdb.execute('continue', to_string=True)\n"
        "    f = gdb.newest_frame().older()\n"
        "    f.select()\n"
        "    print('STOP|%s' % f.name())\n"
        "    for e in q.get(f.name(), []):\n"
        "        print('VAL|%s|%s' % (e, val(e)))\n"
        "    g = f.older()\n"
        "    while g is not None and g.name() == 'rec':\n"
        "        g.select()\n"
        "        print('REC|%s' % val('n'))\n"
        "        g = g.older()\n"
        "end\n";
  std::vector<GdbAt> out;
  for (const std::string& l : testcommon::GdbOnQemu(qemu, elf, py.str(), 240)) {
    const QStringList p = QString::fromStdString(l).split(QLatin1Char('|'));
    if (p.value(0) == QLatin1String("STOP")) {
      out.emplace_back();
      out.back().func = p.value(1).toStdString();
    } else if (p.value(0) == QLatin1String("VAL") && !out.empty()) {
      out.back().values.emplace_back(p.value(1).toStdString(), p.value(2).toStdString());
    } else if (p.value(0) == QLatin1String("REC") && !out.empty()) {
      out.back().outer.push_back(p.value(1).toStdString());
    }
  }
  return out;
}

// A value as a window shows it, in gdb's form: the integer of its first
// word (digit groups joined), "?" for "<optimized out>", else the text.
std::string Shown(QString text) {
  if (text.startsWith(QLatin1String("<optimized out>"))) return "?";
  text.remove(QChar(0x2008));
  text.replace(QChar(0x2212), QLatin1Char('-'));
  const QString word = text.section(QLatin1Char(' '), 0, 0);
  bool ok = false;
  const qlonglong v = word.toLongLong(&ok, 0);
  if (ok) return std::to_string(v);
  const qulonglong u = word.toULongLong(&ok, 0);
  if (ok) return std::to_string(u);
  return "text:" + text.toStdString();
}

// The root variable and the member names of an expression ("pf->trim":
// pf, trim).
QStringList PathOf(const std::string& e) {
  QString t = QString::fromStdString(e);
  t.replace(QLatin1String("->"), QLatin1String("."));
  return t.split(QLatin1Char('.'));
}

// QEMU's command line for a program on a board, halted before its first
// instruction.
std::vector<std::string> QemuArgsOf(const std::vector<std::string>& board, const std::string& program) {
  std::vector<std::string> a = board;
  for (const char* o : {"-S", "-nographic", "-monitor", "none", "-serial", "none", "-nodefaults", "-kernel"})
    a.push_back(o);
  a.push_back(program);
  return a;
}

class BitFieldsTwin : public handlers::SimSession, public ::testing::WithParamInterface<BitProgram> {
 protected:
  BitFieldsTwin() : SimSession(GetParam().fixture) {}
  void SetUp() override {
    for (const char* tool : {"gdb-multiarch", GetParam().board[0].c_str()})
      if (!testcommon::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    UseCore(GetParam().core, GetParam().device);
    if (HasFatalFailure()) return;
    // The start-up breaks where main's body begins (after an unoptimised
    // prologue).
    StartTwinAtMain(GetParam().onQemu ? QemuArgs() : std::vector<std::string>());
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, 0, false, false);
    CQuickWatchDialog::ExecHook = savedHook_;
    DSAMP_SetExpressions(QStringList());
    SimSession::TearDown();
  }
  std::vector<std::string> QemuArgs() const { return QemuArgsOf(GetParam().board, elf); }


 public:
  // The row of an expression's member path in a symbol window (Local Data,
  // Global Data), its parents expanded on the way (a pointer's target row
  // is passed through); invalid when the window shows no such row.
  static QModelIndex SymbolRow(CSymbolsWindow* w, const QStringList& path) {
    CSymbolsDataModel* m = w->GetModel();
    QModelIndex at;
    for (int r = 0; r < m->rowCount() && !at.isValid(); r++)
      if (m->data(m->index(r, 0)).toString() == path[0]) at = m->index(r, 0);
    for (int k = 1; k < path.size() && at.isValid(); k++) {
      QModelIndex found;
      std::vector<QModelIndex> level{at};
      for (int depth = 0; depth < 2 && !found.isValid(); depth++) {
        std::vector<QModelIndex> next;
        for (const QModelIndex& p : level) {
          w->treeView->expand(w->MapFromSource(p));
          w->UpdateAllItems();
          for (int r = 0; r < m->rowCount(p) && !found.isValid(); r++) {
            const QModelIndex c = m->index(r, 0, p);
            if (m->data(c).toString() == path[k]) found = c;
            next.push_back(c);
          }
        }
        level = next;
      }
      at = found;
    }
    return at;
  }


 protected:
  int (*savedHook_)(CQuickWatchDialog*) = CQuickWatchDialog::ExecHook;
};

QString Cell(CCallStackWindow* w, int row, int column) {
  return w->GetModel()->data(w->GetModel()->index(row, column), Qt::DisplayRole).toString();
}

// Waits until a shown value is the wanted one (reads answer later); the
// last text seen.
std::string Await(const std::function<QString()>& text, const std::string& want) {
  std::string seen;
  handlers::WaitFor([&] {
    seen = Shown(text());
    return seen == want;
  }, 3000);
  return seen;
}

// gdb's value as Elf.GetExprValue answers it: the integer; none for "?".
std::string ByCommand(const std::string& e) {
  const handlers::RUN run = handlers::Console(QStringLiteral("Elf.GetExprValue (\"%1\")").arg(QString::fromStdString(e)));
  return std::to_string(run.result);
}

TEST_P(BitFieldsTwin, EveryValueOnEveryPathEqualsGdb) {
  const std::vector<GdbAt> gdb = GdbStops(QemuArgs(), elf);
  ASSERT_EQ(gdb.size(), (size_t)(kPasses * kStopsPerPass)) << "gdb's stops";
  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  const U64 probe = Nm("probe") & ~1ull;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({probe}, &w, &locals));
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, 1, false, false);
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, 1, false, false);
  CSourceWindow* source = CSourceWindow::Instance();
  ASSERT_NE(source, nullptr);
  std::map<std::string, int> compared;  // per path
  int optimizedOut = 0;
  for (size_t s = 0; s < gdb.size(); s++) {
    const GdbAt& want = gdb[s];
    SCOPED_TRACE(testing::Message() << "stop " << s << " in " << want.func);
    ASSERT_TRUE(twin::ContinueToUnwoundStop(probe, 2, w));
    const std::string func = Cell(w, 1, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0).toStdString();
    ASSERT_EQ(func, want.func);
    w->SelectFrame(1);
    ASSERT_EQ(CCallStack::Instance()->SelectedFrame, 1);
    locals->UpdateAllItems();

    // Globals of this stop for the sampling store, read as one raw sample
    // of the target's memory.
    QStringList sampled;
    for (const auto& v : want.values)
      if (v.first.rfind("g_", 0) == 0) sampled << QString::fromStdString(v.first);
    std::map<std::string, std::string> bySampling;
    if (!sampled.isEmpty()) {
      DSAMP_SetExpressions(sampled);
      DSAMP_SetDataLimit(64);
      QByteArray raw(4, '\0');
      raw[0] = 1;
      for (const CAddrRange& r : DSAMP_RANGE_LIST) {
        QByteArray data((int)r.size, 0), status((int)r.size, 0);
        ASSERT_GE(CDeviceDataManager::Instance()->ReadMem(r.start, nullptr, (U32)r.size, 0, 0, 0, (U8*)data.data(),
                                                          (U8*)status.data()), 0);
        raw += data;
      }
      ASSERT_GT(DSAMP_StoreHSSData((const U8*)raw.constData(), (U64)raw.size()), 0u);
      for (int k = 0; k < sampled.size(); k++)
        bySampling[sampled[k].toStdString()] = std::to_string((long long)DSAMP_GetValue(k, DSAMP_GetSampleCount() - 1));
    }

    // Quick Watch, one dialog for the stop's expressions.
    static const GdbAt* quickWant;
    static std::map<std::string, std::string> byQuick;
    quickWant = &want;
    byQuick.clear();
    CQuickWatchDialog::ExecHook = [](CQuickWatchDialog* d) {
      d->show();
      CWatchWindow* qw = d->GetWatchWindow();
      CWatchDataModel* m = qw->GetWatchModel();
      for (const auto& v : quickWant->values) {
        d->Evaluate(QString::fromStdString(v.first));
        byQuick[v.first] = Await([&] {
          qw->UpdateAllItems();
          return m->rowCount() == 1 ? m->data(m->index(0, 1)).toString() : QString();
        }, v.second);
      }
      return 0;
    };
    if (!want.values.empty())
      handlers::Console(QStringLiteral("Watch.Quick (\"%1\")").arg(QString::fromStdString(want.values.front().first)));

    for (const auto& v : want.values) {
      const std::string& e = v.first;
      const std::string& g = v.second;
      SCOPED_TRACE(e);
      optimizedOut += g == "?";
      // Local Data: the frame's own variables.
      const QModelIndex row = SymbolRow(locals, PathOf(e));
      if (e.rfind("g_", 0) != 0) {
        EXPECT_TRUE(row.isValid()) << "a Local Data row";
        if (row.isValid()) {
          const QPersistentModelIndex cell = row.sibling(row.row(), 1);
          EXPECT_EQ(Await([&] { locals->UpdateAllItems(); return cell.data().toString(); }, g), g) << "Local Data";
          compared["Local Data"]++;
        }
      }
      EXPECT_EQ(byQuick[e], g) << "Quick Watch";
      compared["Quick Watch"]++;
      // The source window's tool tip of the expression: its decimal row.
      source->ShowExpressionToolTip(QString::fromStdString(e), QPoint(0, 0), true, false);
      CToolTip* tip = CToolTip::Instance();
      const int dec = tip->names.indexOf(QStringLiteral("Dec"));
      const std::string tipped = dec >= 0 ? Shown(tip->values.value(dec)) : std::string("no Dec row");
      tip->HideText();
      if (g == "?") {
        EXPECT_TRUE(tipped == "?" || tipped == "no Dec row") << "tool tip " << tipped;
      } else {
        EXPECT_EQ(tipped, g) << "tool tip";
        // The command has no answer for a value that is nowhere.
        EXPECT_EQ(ByCommand(e), g) << "Elf.GetExprValue";
        compared["Elf.GetExprValue"]++;
      }
      compared["tool tip"]++;
      if (bySampling.count(e)) {
        // A sample is a floating-point number: exact up to 53 bits.
        const std::string sample = g == "?" ? g : std::to_string((long long)strtod(g.c_str(), nullptr));
        EXPECT_EQ(bySampling[e], sample) << "data sampling";
        compared["data sampling"]++;
      }
    }
    // The recursion's outer frames: the call stack's parameter text.
    for (size_t k = 0; k < want.outer.size(); k++) {
      const QString call = Cell(w, (int)k + 2, CALLSTACK_COL_FUNCTION);
      const std::string n = Shown(call.section(QStringLiteral("n="), 1).section(QLatin1Char(')'), 0, 0));
      EXPECT_EQ(n, want.outer[k]) << "frame " << k + 2 << ": " << call.toStdString();
      compared["call stack"]++;
    }
    w->SelectFrame(0);
  }
  std::ostringstream o;
  for (const auto& c : compared) o << " " << c.first << " " << c.second;
  printf("%s%s: %zu stops,%s comparisons, %d values optimised out\n", GetParam().fixture,
         GetParam().onQemu ? " on QEMU" : "", gdb.size(), o.str().c_str(), optimizedOut);
}

// An edit of a bit-field in Local Data writes its storage unit with every
// other bit as it was: the neighbours in the same unit, a field of a packed
// structure that starts in one unit and ends in the next, a volatile local.
class BitFieldsWrite : public BitFieldsTwin {};

TEST_P(BitFieldsWrite, AnEditChangesItsFieldAlone) {
  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  const U64 probe = Nm("probe") & ~1ull;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({probe}, &w, &locals));
  for (int s = 0; s < kStopsPerPass && Cell(w, 1, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0) != QLatin1String("locals"); s++)
    ASSERT_TRUE(twin::ContinueToUnwoundStop(probe, 2, w));
  ASSERT_EQ(Cell(w, 1, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0), QStringLiteral("locals"));
  w->SelectFrame(1);
  struct Edit {
    const char* expression;
    const char* text;
    const char* value;
  };
  const Edit kEdits[] = {
      {"lf.trim", "-27", "-27"},      // bits 11..16, signed
      {"lf.count", "4097", "4097"},   // bits 17..29 beside it
      {"lf.wide", "-3", "-3"},        // 40 bits across the 32-bit word
      {"lp.neg", "-123456789", "-123456789"},  // packed, past the unit it starts in
      {"lp.small", "15", "15"},
      {"vc.offset", "-16", "-16"},    // volatile
      {"vc.channel", "2047", "2047"},
  };
  std::vector<std::string> all = Fields("lf.", "lp.", "vc.");
  std::map<std::string, std::string> now;
  for (const std::string& e : all) now[e] = ByCommand(e);
  for (const Edit& edit : kEdits) {
    SCOPED_TRACE(edit.expression);
    locals->UpdateAllItems();
    const QModelIndex row = SymbolRow(locals, PathOf(edit.expression));
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(locals->GetModel()->setData(row.sibling(row.row(), 1), QString::fromLatin1(edit.text), Qt::EditRole));
    EXPECT_TRUE(handlers::WaitFor([&] { return ByCommand(edit.expression) == edit.value; }, 5000))
        << ByCommand(edit.expression);
    now[edit.expression] = edit.value;
    for (const std::string& e : all) EXPECT_EQ(ByCommand(e), now[e]) << e << " after the edit";
    const QPersistentModelIndex cell = row.sibling(row.row(), 1);
    EXPECT_EQ(Await([&] { locals->UpdateAllItems(); return cell.data().toString(); }, edit.value), edit.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, BitFieldsWrite,
                         ::testing::Values(BitProgram{"bitfields_cm3_O0_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, false},
                                           BitProgram{"bitfields_cm3_O0_dw5", CORE_ID_CORTEX_M3, "VexoSim-CM3", kArm, true},
                                           BitProgram{"bitfields_rv32_O0_dw4", CORE_ID_RV32, "VexoSim-RV32", kRv, false}),
                         [](const ::testing::TestParamInfo<BitProgram>& i) {
                           return std::string(i.param.fixture) + (i.param.onQemu ? "_qemu" : "_sim");
                         });

// The demo's register image passed by value: at the second stop on the
// first line of control_next, every field of `reg` in Local Data is gdb's,
// and each row's Location is its own storage unit's address (the byte its
// bits start in), not the structure's.
class DemoControlReg : public handlers::SimSession {};

TEST_F(DemoControlReg, LocalDataShowsEachFieldAtItsOwnPlace) {
  if (!testcommon::HaveTool("gdb-multiarch") || !testcommon::HaveTool("qemu-system-arm")) GTEST_SKIP();
  const U32 line = handlers::DemoSourceLine("shapes.c", "reg.enabled = !reg.enabled;");
  ASSERT_GT(line, 0u);
  const char* const fields[] = {"enabled", "mode", "prescaler", "offset", "channel", "irq"};
  std::string body = "break shapes.c:" + std::to_string(line) + "\ncontinue\ncontinue\n";
  for (const char* f : fields) body += std::string("print (long long)reg.") + f + "\n";
  body += "print/d (unsigned long)&reg\n";
  const std::vector<uint64_t> gdb = testcommon::GdbValues(testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120));
  ASSERT_EQ(gdb.size(), 7u);
  StartAtMain();
  if (HasFatalFailure()) return;
  const U32 file = static_cast<U32>(ELF_GetFileNo(QStringLiteral(ZELTA_SOURCE_DIR "/firmware/demo/shapes.c")));
  const QList<U64> at = ELF_GetSrcLineAddrs(CSrcLoc(file, line));
  ASSERT_FALSE(at.isEmpty());
  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({at.first()}, &w, &locals));
  ASSERT_TRUE(twin::ContinueToUnwoundStop(at.first(), 1, w));
  ASSERT_TRUE(twin::ContinueToUnwoundStop(at.first(), 1, w));
  // Bytes of each field's unit from the structure's start (little-endian).
  const U64 unit[] = {0, 0, 1, 2, 4, 5};
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(fields[i]);
    const QModelIndex row = BitFieldsTwin::SymbolRow(locals, {QStringLiteral("reg"), QLatin1String(fields[i])});
    ASSERT_TRUE(row.isValid());
    const QPersistentModelIndex cell = row.sibling(row.row(), 1);
    const std::string want = std::to_string((long long)gdb[i]);
    EXPECT_EQ(Await([&] { locals->UpdateAllItems(); return cell.data().toString(); }, want), want);
    QString place = row.sibling(row.row(), 2).data().toString();
    place.remove(QLatin1Char(' '));
    EXPECT_EQ(place.toULongLong(nullptr, 16), gdb[6] + unit[i]) << place.toStdString();
  }
}

// A program opened after another in the same session: Local Data, Global
// Data and the source window's tool tips show its values as gdb reads them,
// nothing of the formats, types or places the first program's rows had. The
// first program is the same source built by clang, so its rows have the
// second's names and member paths (the same item ids) and its types the
// same texts, at other offsets of other debugging information; its signed
// fields are given a format of their own, in hexadecimal, before the second
// program is opened. Global Data is hidden while it opens and shown after.
class SecondProgram : public handlers::SimSession {
 protected:
  SecondProgram() : SimSession("bitfields_cm3_clang_O0_dw4") {}
  void SetUp() override {
    for (const char* tool : {"gdb-multiarch", "qemu-system-arm"})
      if (!testcommon::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    globalsShown_ = CGlobalsWindow::Existing() && CGlobalsWindow::Existing()->IsVisible();
    // The program each window was last told of: opening it again is
    // "the same program" to a window, any other "another program".
    programBefore_ = CProject::Instance()->GetProgramFile();
    for (CWindow* w : handlers::Window()->windows) toldBefore_.append({w, w->programFile});
    SimSession::SetUp();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    // Global Data reads at every halt while it is shown: hidden again
    // unless it was shown before.
    if (CGlobalsWindow* g = CGlobalsWindow::Existing())
      if (QDockWidget* dock = qobject_cast<QDockWidget*>(g->parentWidget()); dock && !globalsShown_) dock->hide();
    SimSession::TearDown();
    // The windows were told of the programs this test opened; a window
    // made meanwhile was told of the project's program when it was made.
    for (CWindow* w : handlers::Window()->windows) {
      QString told = programBefore_;
      for (const auto& [before, path] : toldBefore_)
        if (before == w) told = path;
      w->programFile = told;
    }
  }
  bool globalsShown_ = false;
  QString programBefore_;
  QList<QPair<QPointer<CWindow>, QString>> toldBefore_;
  static QString FunctionAt(CCallStackWindow* w, int row) {
    return Cell(w, row, CALLSTACK_COL_FUNCTION).section(QStringLiteral(" ("), 0, 0);
  }
};

// A cell's value in gdb's form, none for a hexadecimal text (whose positive
// values read alike).
std::string DecimalShown(const QString& text) {
  return text.startsWith(QLatin1String("0x")) ? "hex:" + text.toStdString() : Shown(text);
}

TEST_F(SecondProgram, ShowsItsOwnValuesInEveryWindow) {
  const std::string second = handlers::Fixture("bitfields_cm3_O0_dw5", ".elf");
  const std::vector<GdbAt> gdb = GdbStops(QemuArgsOf(kArm, second), second);
  ASSERT_EQ(gdb.size(), (size_t)(kPasses * kStopsPerPass)) << "gdb's stops";

  // The first program halted in locals(), its signed fields in hex.
  StartTwinAtMain({});
  if (HasFatalFailure()) return;
  CCallStackWindow* w = nullptr;
  CLocalsWindow* locals = nullptr;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({Nm("probe") & ~1ull}, &w, &locals));
  CGlobalsWindow* globals = CGlobalsWindow::Instance();
  ASSERT_NE(globals, nullptr);
  ASSERT_TRUE(handlers::ShowFloating(globals, 600, 900));
  globals->SetActive(true);
  for (int s = 0; s < kStopsPerPass && FunctionAt(w, 1) != QLatin1String("locals"); s++)
    ASSERT_TRUE(twin::ContinueToUnwoundStop(Nm("probe") & ~1ull, 2, w));
  ASSERT_EQ(FunctionAt(w, 1), QStringLiteral("locals"));
  w->SelectFrame(1);
  struct Own {
    CSymbolsWindow* window;
    const char* expression;
  };
  const Own kOwn[] = {{locals, "vc.offset"}, {locals, "lp.neg"}, {locals, "lf.trim"}, {locals, "lf.level"},
                      {globals, "g_ctl.offset"}, {globals, "g_packed.neg"}, {globals, "g_flags.trim"}};
  for (const Own& o : kOwn) {
    SCOPED_TRACE(o.expression);
    o.window->UpdateAllItems();
    const QModelIndex row = BitFieldsTwin::SymbolRow(o.window, PathOf(o.expression));
    ASSERT_TRUE(row.isValid());
    // As the row's own "Display As" entry sets it: the current row, named
    // by its key text.
    o.window->treeView->setCurrentIndex(o.window->MapFromSource(row));
    QString key = row.data(ROLE_KEY_TEXT).toString();
    if (key.isEmpty()) key = row.data(Qt::DisplayRole).toString();
    ASSERT_EQ(handlers::Window()->ApplyItemDisplayFormat(o.window, key, DISPLAY_FORMAT_HEX), 0);
    const QPersistentModelIndex cell = row.sibling(row.row(), 1);
    EXPECT_TRUE(handlers::WaitFor([&] {
      o.window->UpdateAllItems();
      return cell.data().toString().startsWith(QLatin1String("0x"));
    })) << "its own format: " << cell.data().toString().toStdString();
  }
  w->SelectFrame(0);
  handlers::Console("Break.ClearAll ()");
  Stop();

  // The second program, opened as a user opens one.
  QDockWidget* globalsDock = qobject_cast<QDockWidget*>(globals->parentWidget());
  ASSERT_NE(globalsDock, nullptr);
  globalsDock->hide();
  const QString open = QStringLiteral("File.Open (\"%1\")").arg(QString::fromStdString(second));
  ASSERT_EQ(handlers::Console(open).result, 0);
  ASSERT_EQ(CProject::Instance()->GetProgramFile().toStdString(), second);
  elf = second;
  StartTwinAtMain({});
  if (HasFatalFailure()) return;
  const U64 probe = Nm("probe") & ~1ull;
  ASSERT_TRUE(twin::ShowWindowsAndBreak({probe}, &w, &locals));
  ASSERT_TRUE(handlers::ShowFloating(globals, 600, 900));
  globals->SetActive(true);
  CSourceWindow* source = CSourceWindow::Instance();
  ASSERT_NE(source, nullptr);
  std::map<std::string, int> compared;
  for (int s = 0; s < kStopsPerPass; s++) {
    const GdbAt& want = gdb[(size_t)s];
    SCOPED_TRACE(testing::Message() << "stop " << s << " in " << want.func);
    ASSERT_TRUE(twin::ContinueToUnwoundStop(probe, 2, w));
    ASSERT_EQ(FunctionAt(w, 1).toStdString(), want.func);
    w->SelectFrame(1);
    for (const auto& v : want.values) {
      const std::string& e = v.first;
      const std::string& g = v.second;
      SCOPED_TRACE(e);
      CSymbolsWindow* window = e.rfind("g_", 0) == 0 ? static_cast<CSymbolsWindow*>(globals) : locals;
      window->UpdateAllItems();
      const QModelIndex row = BitFieldsTwin::SymbolRow(window, PathOf(e));
      EXPECT_TRUE(row.isValid()) << "a row in " << window->GetName().toStdString();
      if (row.isValid()) {
        const QPersistentModelIndex cell = row.sibling(row.row(), 1);
        std::string seen;
        handlers::WaitFor([&] {
          window->UpdateAllItems();
          seen = DecimalShown(cell.data().toString());
          return seen == g;
        }, 3000);
        EXPECT_EQ(seen, g) << window->GetName().toStdString();
        compared[window->GetName().toStdString()]++;
      }
      if (g == "?") continue;
      source->ShowExpressionToolTip(QString::fromStdString(e), QPoint(0, 0), true, false);
      CToolTip* tip = CToolTip::Instance();
      const int dec = tip->names.indexOf(QStringLiteral("Dec"));
      EXPECT_EQ(dec >= 0 ? Shown(tip->values.value(dec)) : std::string("no Dec row"), g) << "tool tip";
      tip->HideText();
      compared["tool tip"]++;
    }
    w->SelectFrame(0);
  }
  EXPECT_GT(compared[locals->GetName().toStdString()], 0);
  EXPECT_GT(compared[globals->GetName().toStdString()], 0);
  std::ostringstream o;
  for (const auto& c : compared) o << " " << c.first << " " << c.second;
  printf("second program:%s comparisons\n", o.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Programs, BitFieldsTwin, ::testing::ValuesIn(Programs()),
                         [](const ::testing::TestParamInfo<BitProgram>& i) {
                           return std::string(i.param.fixture) + (i.param.onQemu ? "_qemu" : "_sim");
                         });

}  // namespace bitfields_twin
