// The functions window of the real main window against the tools that read
// the same program (nm's symbols and sizes, pyelftools' inline expansions,
// objdump's instructions), its Class column, clicks and export; quick watch
// typed in the console; a watch row with a refresh rate that follows the
// running simulator.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <algorithm>
#include <map>
#include <set>

#include "common/objdump.h"
#include "common/shell.h"
#include "device/device.h"
#include "expr/datamgr.h"
#include "expr/expression.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "handlers_env.h"
#include "ui/windows/console/consolewindow.h"
#include "proginfo/proginfo.h"
#include "ui/framework/tableheader.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/symbols/funcwindow.h"
#include "ui/windows/symbols/globalswindow.h"
#include "ui/windows/symbols/quickwatch.h"
#include "ui/windows/symbols/watchmodel.h"
#include "ui/windows/symbols/watchwindow.h"

namespace {

struct NM_FUNC {
  U64 start;
  U64 size;
  std::set<std::string> names;  // every name at the address (aliases)
};

// nm's sized function symbols (Thumb bit cleared), by start address.
std::map<U64, NM_FUNC> NmFunctions(const std::string& elf) {
  std::map<U64, NM_FUNC> out;
  for (const std::string& l : testcommon::Lines(testcommon::Shell("arm-none-eabi-nm -S --defined-only '" + elf + "'"))) {
    unsigned long long a = 0, s = 0;
    char t = 0, n[400] = {};
    if (sscanf(l.c_str(), "%llx %llx %c %399s", &a, &s, &t, n) != 4) {
      // nm knows no size: the program information takes the gap to the
      // next symbol.
      if (sscanf(l.c_str(), "%llx %c %399s", &a, &t, n) == 3 && (t == 'T' || t == 't' || t == 'W'))
        out[a & ~1ull].names.insert(n);
      continue;
    }
    if ((t != 'T' && t != 't' && t != 'W') || s == 0) continue;
    NM_FUNC& f = out[a & ~1ull];
    f.start = a & ~1ull;
    f.size = s;
    f.names.insert(n);
  }
  return out;
}

void ShowDock(CWindow* w) {
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->resize(900, 1400);
  dock->show();
  handlers::WaitFor([dock] { return dock->isVisible(); }, 2000);
}

// The window shown for the session's program (the harness opens the
// program itself, without the main window's report).
CFunctionsWindow* Functions(const std::string& elf) {
  CFunctionsWindow* w = CFunctionsWindow::Existing();
  if (!w) return nullptr;
  ShowDock(w);
  w->OnProgramFileOpened(QString::fromStdString(elf));
  w->SetSrcLanguage((ELF_SRC_LANG)ProgramSrcLanguage);
  handlers::WaitFor([w] { return w->GetModel()->rowCount() > 0; }, 10000);
  return w;
}

// Rows and their expansions against nm and pyelftools; the names too where
// the program has C names (a C++ program's nm names are mangled).
void CheckAgainstTools(const std::string& elf, bool cNames) {
  CFunctionsWindow* w = Functions(elf);
  ASSERT_NE(w, nullptr);
  CFunctionsDataModel* m = w->GetModel();
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Warning);
  const std::map<U64, NM_FUNC> nm = NmFunctions(elf);
  ASSERT_FALSE(nm.empty());
  std::map<U64, const FUNC_ITEM*> rows;
  for (const FUNC_ITEM* f : m->TopLevelRows())
    if (f->size) rows[f->start] = f;
  for (const auto& [addr, f] : nm) {
    if (f.size == 0) continue;
    auto it = rows.find(addr);
    ASSERT_NE(it, rows.end()) << *f.names.begin() << " at " << std::hex << addr;
    EXPECT_EQ(it->second->size, f.size) << *f.names.begin();
    if (cNames) {
      EXPECT_TRUE(f.names.count(ELF_GetSymName(it->second->handle).toStdString()))
          << ELF_GetSymName(it->second->handle).toStdString();
    }
  }
  for (const auto& [addr, f] : rows)
    EXPECT_TRUE(nm.count(addr)) << ELF_GetSymName(f->handle).toStdString() << " " << std::hex << addr << " "
                                << f->size;

  // The Address cell: eight digits for a 32-bit target; the export text the
  // same after "0x".
  const QModelIndex first = m->index(0, FUNC_COL_ADDRESS);
  const FUNC_ITEM* f0 = CFunctionsDataModel::Item(first);
  if (f0->size) {
    EXPECT_EQ(m->data(first).toString().remove(QLatin1Char(' ')), QString::asprintf("%08llX", (unsigned long long)f0->start));
    EXPECT_EQ(m->data(first, ROLE_EXPORT_TEXT).toString(), QString::asprintf("0x%08llX", (unsigned long long)f0->start));
  }

  QSet<QString> want, got;
  for (const std::string& l : testcommon::Lines(testcommon::Shell(
           "/usr/bin/python3 " ZELTA_SOURCE_DIR "/tests/app/symbols/inline_oracle.py '" + elf + "' 2>/dev/null")))
    want << QString::fromStdString(l);
  for (const FUNC_ITEM* f : m->TopLevelRows())
    for (const FUNC_ITEM* c : f->children) {
      got << ELF_GetSymName(f->handle) + QStringLiteral(" 0x") + QString::number(c->start, 16);
      EXPECT_EQ(c->parent, f);
      EXPECT_TRUE(m->data(m->index(c->row, 0, m->index(f->row, 0))).toString().startsWith(QStringLiteral("inlined in:  ")));
    }
  // Every expansion shown is one pyelftools finds; those of a lambda's
  // call operator are not among the program information's expansions.
  for (const QString& g : got) EXPECT_TRUE(want.contains(g)) << g.toStdString();
  for (const QString& x : want)
    if (!x.startsWith(QLatin1String("operator() "))) {
      EXPECT_TRUE(got.contains(x)) << x.toStdString();
    }
  EXPECT_EQ(w->IsFlat(), want.isEmpty());
}

class FunctionsC : public handlers::SimSession {
 protected:
  FunctionsC() : SimSession("demo_cm3_O2_dw4") {}
};

class FunctionsCxx : public handlers::SimSession {
 protected:
  FunctionsCxx() : SimSession("inline_cm3_O2_dw5") {}
};

bool ClassColumnAvailable(CFunctionsWindow* w) {
  CTableHeader* th = qobject_cast<CTableHeader*>(w->columnHeader);
  return th && !th->unavailableColumns.contains(FUNC_COL_CLASS) && !w->columnHeader->isSectionHidden(FUNC_COL_CLASS);
}

}  // namespace

TEST_F(FunctionsC, RowsEqualNmAndTheClassColumnIsHidden) {
  CheckAgainstTools(elf, true);
  CFunctionsWindow* w = CFunctionsWindow::Existing();
  EXPECT_FALSE(ClassColumnAvailable(w));
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_RUNNING), QStringLiteral("No functions"));
}

TEST_F(FunctionsCxx, RowsAndInlineExpansionsEqualTheToolsClicksAndExport) {
  CheckAgainstTools(elf, false);
  CFunctionsWindow* w = CFunctionsWindow::Existing();
  CFunctionsDataModel* m = w->GetModel();
  EXPECT_TRUE(ClassColumnAvailable(w));
  // Member functions name their class.
  bool member = false;
  for (const FUNC_ITEM* f : m->TopLevelRows())
    if (ELF_GetSymName(f->handle) == QLatin1String("area")) member = f->ClassName() == QLatin1String("Rect");
  EXPECT_TRUE(member);

  // A click on a function with code and a line selects the line; on an
  // expansion its address; on a function without code the address -1.
  const FUNC_ITEM *withLine = nullptr, *expanded = nullptr;
  for (const FUNC_ITEM* f : m->TopLevelRows()) {
    if (f->size && f->SrcLoc().IsValid() && !withLine) withLine = f;
    if (!f->children.isEmpty() && !expanded) expanded = f;
  }
  ASSERT_NE(withLine, nullptr);
  ASSERT_NE(expanded, nullptr);
  QSignalSpy func(w, &CWindow::FuncSelected);
  QSignalSpy inst(w, &CWindow::InstSelected);
  QSignalSpy line(w, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
  w->view->setCurrentIndex(w->MapFromSource(m->index(withLine->row, 0)));
  ASSERT_EQ(func.size(), 1);
  EXPECT_EQ(func.takeFirst().at(0).value<ELF_SYM_HANDLE>(), withLine->handle);
  EXPECT_EQ(line.size(), 1);
  EXPECT_EQ(inst.size(), 0);
  const QModelIndex top = m->index(expanded->row, 0);
  w->view->setCurrentIndex(w->MapFromSource(m->index(0, 0, top)));
  ASSERT_EQ(inst.size(), 1);
  EXPECT_EQ(inst.takeFirst().at(0).toULongLong(), expanded->children.first()->start);
  if (expanded->size == 0) {
    w->view->setCurrentIndex(w->MapFromSource(top));
    ASSERT_EQ(inst.size(), 1);
    EXPECT_EQ(inst.takeFirst().at(0).toULongLong(), ~0ull);
  }
  EXPECT_EQ(line.size(), 1);

  // The export, read back by python's csv reader: a header and one line per
  // shown row, addresses as "0x" and eight digits.
  w->ExpandAll();
  const QString path = handlers::TempDir() + QStringLiteral("/functions.csv");
  QString error;
  ASSERT_TRUE(w->Export(path, error)) << error.toStdString();
  const std::string out = testcommon::Shell(
      "/usr/bin/python3 -c \"import csv,sys,re; r=list(csv.reader(open(sys.argv[1]))); "
      "a=r[0].index('Address'); print(len(r)-1, r[0][1], sum(1 for x in r[1:] if re.fullmatch('0x[0-9A-F]{8}', x[a])))\" '" +
      path.toStdString() + "'");
  int lines = 0, addresses = 0;
  char head[64] = {};
  ASSERT_EQ(sscanf(out.c_str(), "%d %63s %d", &lines, head, &addresses), 3) << out;
  int shown = 0, withCode = 0;
  for (const FUNC_ITEM* f : m->TopLevelRows()) {
    shown += 1 + f->children.size();
    withCode += (f->size ? 1 : 0) + f->children.size();
  }
  EXPECT_EQ(lines, shown);
  EXPECT_STREQ(head, "Name");
  EXPECT_EQ(addresses, withCode);
}

TEST_F(FunctionsC, InstructionCountsEqualObjdumpOnceTheCacheIsFilled) {
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  CFunctionsWindow* w = Functions(elf);
  ASSERT_NE(w, nullptr);
  w->OnInstCacheUpdated();
  const std::map<uint64_t, testcommon::OBJDUMP_LINE> dump = testcommon::ObjdumpLines("arm-none-eabi-objdump", elf);
  ASSERT_FALSE(dump.empty());
  int compared = 0;
  for (const FUNC_ITEM* f : w->GetModel()->TopLevelRows()) {
    if (!f->size || !f->children.isEmpty() || f->InstCount() == 0) continue;
    int count = 0;
    for (auto it = dump.lower_bound(f->start); it != dump.end() && it->first < f->start + f->size; ++it)
      if (it->second.mnemonic.rfind(".", 0) != 0) count++;
    EXPECT_EQ(f->InstCount(), count) << ELF_GetSymName(f->handle).toStdString();
    compared++;
  }
  EXPECT_GT(compared, 5);
}

// ---- quick watch ----------------------------------------------------------------------------

class QuickWatch : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    CQuickWatchDialog::ExecHook = saved;
    SimSession::TearDown();
  }
  int (*saved)(CQuickWatchDialog*) = CQuickWatchDialog::ExecHook;
};


TEST_F(QuickWatch, TypedInTheConsoleShowsTheTargetValuesAndKeepsTheHistory) {
  CFG_SetValue({QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")}, QStringLiteral("Expressions"),
               QStringList{QStringLiteral("g_origin"), QStringLiteral("g_head")});
  CFG_SetValue({QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")}, QStringLiteral("Width"), 0);
  CFG_SetValue({QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")}, QStringLiteral("ColumnSizes"),
               QVariantList{50, 60, 70, 80, 90, 100, 110, 120, 130, 140});
  static QStringList values;
  static QStringList history;
  static QSize size;
  static int sections = 0;
  values.clear();
  CQuickWatchDialog::ExecHook = [](CQuickWatchDialog* d) {
    d->show();
    CWatchWindow* w = d->GetWatchWindow();
    CWatchDataModel* m = w->GetWatchModel();
    handlers::WaitFor([m] { return m->rowCount() == 1; }, 5000);
    const QModelIndex row = m->index(0, 0);
    values << m->data(row).toString();
    w->UpdateAllItems();
    for (int i = 0; i < m->rowCount(row); i++) {
      const QModelIndex e = m->index(i, 0, row);
      w->treeView->expand(w->MapFromSource(e));
      w->UpdateAllItems();
      const QModelIndex origin = m->index(1, 0, e);
      w->treeView->expand(w->MapFromSource(origin));
      w->UpdateAllItems();
      values << m->data(m->index(0, 1, origin)).toString();
    }
    // The same text again is no second entry; another letter case is.
    d->Evaluate(QStringLiteral("g_origin"));
    d->Evaluate(QStringLiteral("G_ORIGIN"));
    history.clear();
    for (int i = 0; i < d->comboBoxExpression->count(); i++) history << d->comboBoxExpression->itemText(i);
    size = d->size();
    sections = w->columnHeader->count();
    d->comboBoxExpression->setEditText(QStringLiteral("g_shapes"));
    return 0;
  };
  const handlers::RUN run = handlers::Console(QStringLiteral("Watch.Quick (\"g_shapes\")"));
  EXPECT_EQ(run.result, 0) << run.lines.join('|').toStdString();
  ASSERT_EQ(values.size(), 4) << values.join('|').toStdString() << run.lines.join('|').toStdString();
  EXPECT_EQ(values.first(), QStringLiteral("g_shapes"));
  for (int i = 0; i < 3; i++) {
    CExpression e{QStringLiteral("g_shapes[%1].origin.x").arg(i)};
    ASSERT_GE(e.Evaluate(CSrcLoc()), 0);
    const QByteArray b = e.GetResult().ReadValue();
    int16_t v = 0;
    memcpy(&v, b.constData(), qMin(2, (int)b.size()));
    // The window groups the digits (the RAM a reset keeps may hold any
    // value): the group separators go before the text is read.
    QString shown = values.at(i + 1);
    shown.remove(QChar(0x2008)).remove(QLatin1Char(' '));
    EXPECT_EQ(shown.toLongLong(nullptr, 0), v) << i << ": " << values.at(i + 1).toStdString();
  }
  EXPECT_EQ(history, (QStringList{QStringLiteral("g_origin"), QStringLiteral("g_head"), QStringLiteral("g_shapes"),
                                  QStringLiteral("G_ORIGIN")}));
  EXPECT_EQ(size, QSize(700, 400));  // Width 0 keeps the form's size
  EXPECT_LE(sections, 8);
  // Saving puts the current text first and every text once.
  EXPECT_EQ(CFG_GetValue({QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")}, QStringLiteral("Expressions"))
                .toStringList(),
            (QStringList{QStringLiteral("g_shapes"), QStringLiteral("g_origin"), QStringLiteral("g_head"),
                         QStringLiteral("G_ORIGIN")}));

  // Without its one argument no dialog opens.
  values.clear();
  const handlers::RUN none = handlers::Console(QStringLiteral("Watch.Quick ()"));
  EXPECT_NE(none.result, 0);
  EXPECT_TRUE(values.isEmpty());
}

// ---- live update -----------------------------------------------------------------------------

class LiveUpdate : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    CWatchWindow::ClockHook = nullptr;
    if (!handlers::Window()->watchWindows.isEmpty())
      if (auto* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0))) w->Clear();
    SimSession::TearDown();
  }
};

TEST_F(LiveUpdate, ARowWithARateFollowsTheRunningTarget) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(handlers::Window()->GetWatchWindow(0));
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"g_loop_counter\")"));
  handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"g_origin\")"));
  CWatchDataModel* m = w->GetWatchModel();
  ASSERT_EQ(m->expressions.size(), 2);
  // Rates are quantised to off, 1, 2 and 5 Hz.
  const struct {
    int asked, stored;
  } rates[] = {{3, 2}, {10, 5}, {-1, 0}, {1, 1}, {5, 5}};
  for (const auto& r : rates) {
    w->SetItemRefreshRate(m->index(0, 0), r.asked);
    EXPECT_EQ(m->data(m->index(0, 0), ROLE_REFRESH_RATE).toInt(), r.stored) << r.asked;
  }
  // The simulator reads memory in the background: the Refresh column shows.
  EXPECT_TRUE(w->TestFlag(WF_LIVE));
  EXPECT_FALSE(w->columnHeader->isSectionHidden(4));
  EXPECT_TRUE(w->HasVisibleLiveItem());

  // The value text is grouped in thousands.
  const auto number = [m] { return m->data(m->index(0, 1)).toString().remove(QRegularExpression("[^0-9]")).toULongLong(); };
  const U64 before = number();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  U64 seen = before;
  EXPECT_TRUE(handlers::WaitFor([&] {
    seen = number();
    return seen > before + 1;
  })) << before << " " << seen << " active " << w->liveUpdateTimer.isActive() << " interval "
       << w->liveUpdateTimer.interval() << " live " << w->TestFlag(WF_LIVE) << " visible " << w->IsVisible()
       << " startup " << APPVAR_Get(VAR_STARTUP_COMPLETE) << " rows " << w->HasVisibleLiveItem();
  EXPECT_TRUE(w->liveUpdateTimer.isActive());

  // Due times follow the rate; the last row in the viewport is never due.
  qint64 now = 1000000;
  static qint64* clock;
  clock = &now;
  CWatchWindow::ClockHook = [] { return *clock; };
  w->lastRefresh.clear();
  w->SetItemRefreshRate(m->index(1, 0), 2);
  for (const auto& step : {std::pair<int, int>{0, 2}, {200, 0}, {1, 1}, {299, 1}, {1, 1}}) {
    now += step.first;
    EXPECT_EQ(w->GetDueLiveItems().size(), step.second) << step.first;
  }
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
  EXPECT_TRUE(handlers::WaitFor([w] { return !w->liveUpdateTimer.isActive() || w->liveUpdateTimer.interval() == 100; }));
}

// Ticks of the live update on the running target, driven by the window's
// clock: a row whose pointer was moved meanwhile rebuilds the window once
// and the next tick reads in place again; while an editor is open no tick
// reads anything.
TEST_F(LiveUpdate, AMovedPointerGivesOneFullUpdateAndAnOpenEditorPausesTicks) {
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  for (const char* e : {"g_head->value", "*g_head", "g_loop_counter"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QString::fromLatin1(e)));
  CWatchDataModel* m = w->GetWatchModel();
  ASSERT_EQ(m->expressions.size(), 3);
  for (int row = 0; row < 3; row++) w->SetItemRefreshRate(m->index(row, 0), 5);
  const auto pointer = [](const char* expression) {
    CExpression e{QString::fromLatin1(expression)};
    U32 v = 0;
    if (e.Evaluate(CSrcLoc()) >= 0) memcpy(&v, e.GetResult().ReadValue().constData(), 4);
    return v;
  };
  const U32 headAddr = pointer("&g_head"), first = pointer("&g_nodes[0]"), second = pointer("&g_nodes[1]");
  ASSERT_TRUE(headAddr && first && second);
  const auto value = [m](int row) { return m->data(m->index(row, 1)).toString(); };

  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  ASSERT_TRUE(handlers::WaitFor([w] { return w->liveUpdateTimer.isActive() && w->liveUpdateTimer.interval() == 50; }));
  qint64 now = 1000000;
  static qint64* clock;
  clock = &now;
  CWatchWindow::ClockHook = [] { return *clock; };
  w->lastRefresh.clear();
  QSignalSpy resets(m, &QAbstractItemModel::modelReset);
  // The loop counter as the probe reads it, past the data manager and its
  // caches, which the ticks under test use.
  const U32 counterAddr = pointer("&g_loop_counter");
  ASSERT_NE(counterAddr, 0u);
  const auto counterNow = [counterAddr] {
    U32 v = 0;
    U8 states[4] = {};
    GetDevice()->ReadMem(counterAddr, 4, 0, 0, 0, nullptr, (U8*)&v, states);
    return v;
  };
  U32 counted = counterNow();
  const auto tick = [&] {
    // The target has run on since the last tick: its loop counter moved.
    EXPECT_TRUE(handlers::WaitFor([&] { return counterNow() != counted; })) << "the target runs";
    counted = counterNow();
    now += 201;
    resets.clear();
    w->OnLiveUpdateTimerTimeout();
    return (int)resets.count();
  };
  tick();  // the start-up code has set the pointer since the reset
  EXPECT_EQ(tick(), 0) << "nothing moved: the rows are read in place";
  EXPECT_EQ(value(0).toInt(), 1);
  const U32 written = second;
  ASSERT_GE(CDeviceDataManager::Instance()->WriteMem(headAddr, 4, (const U8*)&written, 4, 0, nullptr), 0);
  EXPECT_EQ(tick(), 1) << "the moved pointer rebuilds the window once";
  EXPECT_EQ(value(0).toInt(), 2);
  EXPECT_EQ(tick(), 0) << "and the next tick reads in place again";
  EXPECT_EQ(value(0).toInt(), 2);

  // An open editor: the ticks pass without reading. The reads the rebuild
  // posted have answered first: what comes in after them is a tick's.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  ASSERT_TRUE(handlers::WaitFor([] { return CDeviceDataManager::Instance()->PendingRequestCount() == 0; }));
  const QString counter = value(2);
  w->treeView->editedIndex = w->MapFromSource(m->index(0, 1));
  for (int k = 0; k < 3; k++) EXPECT_EQ(tick(), 0);
  EXPECT_EQ(value(2), counter) << "no tick reads under an open editor";
  w->treeView->editedIndex = QModelIndex();
  tick();
  EXPECT_NE(value(2), counter) << "the counter moves on once the editor is closed";

  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
  const U32 restored = first;
  CDeviceDataManager::Instance()->WriteMem(headAddr, 4, (const U8*)&restored, 4, 0, nullptr);
}

// A probe without background memory access ("EnableBMA=0"), connected to
// the running target: the Refresh column is hidden and offered nowhere, and
// a row with a rate is never polled while the target runs.
TEST_F(LiveUpdate, WithoutBackgroundAccessNoRefreshColumnAndNoPolling) {
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(GetDevice()->ScheduleExecVexoCmd("EnableBMA=0", 1), 0);
  GetDevice()->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
  Stop();
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(GetDevice()->GetHWCapability(HW_CAP_BMA), 1);
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"g_loop_counter\")"));
  CWatchDataModel* m = w->GetWatchModel();
  w->SetItemRefreshRate(m->index(0, 0), 5);
  EXPECT_FALSE(w->TestFlag(WF_LIVE));
  EXPECT_TRUE(w->columnHeader->isSectionHidden(4));
  CTableHeader* th = qobject_cast<CTableHeader*>(w->columnHeader);
  ASSERT_NE(th, nullptr);
  EXPECT_TRUE(th->unavailableColumns.contains(4)) << "not offered in the header menu";

  w->UpdateAllItems();
  const QString before = m->data(m->index(0, 1)).toString();
  ASSERT_FALSE(before.isEmpty());
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  // The resume is reported and the window has decided: where it may poll,
  // the decision keeps its timer running.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_TRUE(handlers::WaitFor([w] { return !w->liveUpdateTimer.isActive(); })) << "no polling without background access";
  // Any read posted meanwhile would have answered by now with the moving
  // counter.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_FALSE(w->liveUpdateTimer.isActive());
  EXPECT_EQ(m->data(m->index(0, 1)).toString(), before) << "nothing read while running";
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
  EXPECT_TRUE(handlers::WaitFor([&] {
    w->UpdateAllItems();
    return m->data(m->index(0, 1)).toString() != before;
  })) << "the halt reads the row";

  ASSERT_GE(GetDevice()->ScheduleExecVexoCmd("EnableBMA=1", 1), 0);
  GetDevice()->WaitForJobCompletionOrTO(JT_EXEC_VEXO_CMD, true, 20000);
}

// A disconnect while live rows are read from the running target: the
// timer stops, a row removed meanwhile takes no late value, and the window
// reads its rows again after the next start.
TEST_F(LiveUpdate, DisconnectDuringALiveUpdate) {
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  for (const char* e : {"g_loop_counter", "g_origin", "g_shapes", "g_head"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QLatin1String(e)));
  CWatchDataModel* m = w->GetWatchModel();
  for (int r = 0; r < 4; r++) w->SetItemRefreshRate(m->index(r, 0), 5);
  const auto number = [m] { return m->data(m->index(0, 1)).toString().remove(QRegularExpression("[^0-9]")).toULongLong(); };
  const U64 before = number();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&] { return number() > before + 1; }));
  // Disconnected mid-run, with reads under way.
  handlers::Console("Debug.Stop ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsConnected(); }));
  // The reads under way have answered and the disconnect is reported: the
  // polling stopped with the session.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_FALSE(w->liveUpdateTimer.isActive()) << "interval " << w->liveUpdateTimer.interval();
  // A tick already due as the session ended takes no row as due and reads
  // nothing: no row shows a value of the ended session.
  qint64 now = 1000000;
  static qint64* clock;
  clock = &now;
  CWatchWindow::ClockHook = [] { return *clock; };
  w->lastRefresh.clear();
  w->OnLiveUpdateTimerTimeout();
  EXPECT_TRUE(w->lastRefresh.isEmpty()) << "a tick read " << w->lastRefresh.size() << " rows";
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  for (int r = 0; r < 4; r++) EXPECT_EQ(m->data(m->index(r, 1)).toString(), QString()) << r;
  EXPECT_FALSE(w->liveUpdateTimer.isActive());
  // One row removed while disconnected; whatever the device still had
  // queued has answered after it.
  handlers::Console("Window.Remove (\"Watched Data 1\", \"g_shapes\")");
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_EQ(m->expressions.size(), 3);
  StartAndReset();
  ASSERT_FALSE(HasFatalFailure()) << CConsoleWindow::Existing()->GetText().right(3000).toStdString();
  w->UpdateAllItems();
  EXPECT_FALSE(m->data(m->index(0, 1)).toString().isEmpty()) << "the counter is read again";
}

// The program opened again while live rows are read from the running
// target: the rows stay, are evaluated against the new program information
// and follow the target again; once halted they hold the target's values.
TEST_F(LiveUpdate, ReloadingTheProgramDuringALiveUpdate) {
  ASSERT_FALSE(HasFatalFailure());
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  // The session's program opened first, so that the windows know it
  // whatever program an earlier test opened: the openings below are of the
  // same program again.
  handlers::Window()->OpenProgramFile(QString::fromStdString(elf));
  for (const char* e : {"g_loop_counter", "g_origin", "g_shapes", "g_head"})
    handlers::Console(QStringLiteral("Window.Add (\"Watched Data 1\", \"%1\")").arg(QLatin1String(e)));
  CWatchDataModel* m = w->GetWatchModel();
  for (int r = 0; r < 4; r++) {
    w->treeView->expand(w->MapFromSource(m->index(r, 0)));
    w->SetItemRefreshRate(m->index(r, 0), 5);
  }
  const auto number = [m] { return m->data(m->index(0, 1)).toString().remove(QRegularExpression("[^0-9]")).toULongLong(); };
  const U64 before = number();
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([&] { return number() > before + 1; }));
  // Opened again mid-run, twice, with reads under way.
  for (int i = 0; i < 2; i++) {
    const U64 seen = number();
    handlers::Window()->OpenProgramFile(QString::fromStdString(elf));
    // Reads under way again before the next opening: the counter moves on.
    EXPECT_TRUE(handlers::WaitFor([&] { return number() > seen; })) << "opened " << i + 1;
  }
  EXPECT_EQ(m->expressions.size(), 4);
  // Opening the program again while running leaves the target running.
  ASSERT_TRUE(GetDevice()->IsConnected() && !GetDevice()->IsHalted());
  const U64 after = number();
  EXPECT_TRUE(handlers::WaitFor([&] { return number() > after; })) << "the counter follows the target again";
  handlers::Console("Debug.Halt ()");
  ASSERT_TRUE(handlers::WaitFor([] { return GetDevice()->IsHalted(); }));
  w->ResetUpdateStates();
  w->UpdateAllItems();
  CExpression e{QStringLiteral("g_loop_counter")};
  ASSERT_GE(e.Evaluate(CSrcLoc()), 0);
  const QByteArray b = e.GetResult().ReadValue();
  U32 v = 0;
  memcpy(&v, b.constData(), (size_t)qMin(4, (int)b.size()));
  EXPECT_TRUE(handlers::WaitFor([&] { return number() == v; })) << number() << " " << v;
}

// Quick watch closed while its reads are under way, halted and while the
// target runs: nothing is delivered to the closed dialog's rows, and the
// next quick watch shows the values.
TEST_F(QuickWatch, ClosedWithReadsUnderWay) {
  static int opened = 0;
  opened = 0;
  CQuickWatchDialog::ExecHook = [](CQuickWatchDialog* d) {
    d->show();
    CWatchWindow* w = d->GetWatchWindow();
    w->ExpandAll();
    w->ResetUpdateStates();
    w->UpdateAllItems();  // reads posted; the dialog closes at once
    opened++;
    return 0;
  };
  for (int i = 0; i < 3; i++) handlers::Console(QStringLiteral("Watch.Quick (\"g_shapes\")"));
  handlers::Console("Debug.Continue ()");
  ASSERT_TRUE(handlers::WaitFor([] { return !GetDevice()->IsHalted(); }));
  for (int i = 0; i < 3; i++) handlers::Console(QStringLiteral("Watch.Quick (\"g_loop_counter\")"));
  // The reads the closed dialogs posted have answered.
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  // The halt and every report of it handled, and the device's queue run
  // through after it: a seventh dialog would have opened by then.
  ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Halt ()")));
  ASSERT_TRUE(handlers::DeviceRoundTrip());
  EXPECT_EQ(opened, 6);
  static QString value;
  value.clear();
  CQuickWatchDialog::ExecHook = [](CQuickWatchDialog* d) {
    d->show();
    CWatchWindow* w = d->GetWatchWindow();
    w->UpdateAllItems();
    handlers::WaitFor([w] { return !w->GetWatchModel()->data(w->GetWatchModel()->index(0, 1)).toString().isEmpty(); },
                      5000);
    value = w->GetWatchModel()->data(w->GetWatchModel()->index(0, 1)).toString();
    return 0;
  };
  handlers::Console(QStringLiteral("Watch.Quick (\"g_loop_counter\")"));
  EXPECT_FALSE(value.isEmpty());
}

namespace {

// What the element-count question showed and how the test answers it.
struct ASKED {
  QStringList titles, proposed;
  const char* answer = nullptr;  // null: cancel
  bool doNotShowAgain = false;
};
ASKED* _asked = nullptr;

int _AnswerElementCount(CInputDialog* d) {
  _asked->titles << d->windowTitle();
  _asked->proposed << d->lineEdit->text();
  if (d->checkBox) d->checkBox->setChecked(_asked->doNotShowAgain);
  if (!_asked->answer) {
    d->OnRejectButtonClicked();
    return 0;
  }
  d->lineEdit->setText(QString::fromLatin1(_asked->answer));
  d->OnAcceptButtonClicked();
  return 1;
}

}  // namespace

// Unfolding the benchmark program's arrays in the main window's watch
// window (no target): 2,000 elements over
// the limit of 512 ask first, 300 do not; cancelling keeps the row folded,
// an answer becomes the limit on the next update tick, "Do not show again"
// stops the questions, and a view-state restore asks nothing.
class ElementCount : public handlers::SimSession {
 protected:
  ElementCount() : SimSession("symbench_rv32") {}
  void TearDown() override {
    if (watch) {
      APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, savedAsk);
      APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, savedLimit);
      watch->Clear();
    }
    SimSession::TearDown();
  }
  // The main window's first watch window, shown and empty, unfolding
  // without the question; the preferences go back after the test.
  CWatchWindow* EmptyWatchWithoutQuestion() {
    watch = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
    if (!watch) return nullptr;
    ShowDock(watch);
    savedAsk = APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS);
    savedLimit = APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS);
    APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, 0);
    watch->Clear();
    return watch;
  }
  CWatchWindow* watch = nullptr;
  I64 savedAsk = 0, savedLimit = 0;
};

TEST_F(ElementCount, QuestionBeforeALargeArrayUnfolds) {
  ASSERT_TRUE(handlers::Window()->GetWatchWindow(0));
  CWatchWindow* window = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(window, nullptr);
  ShowDock(window);
  const I64 saved[3] = {APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS), APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS),
                        APPVAR_Get(PREF_DIALOG_SHOW_DNSA)};
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, 1);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 512);
  APPVAR_Set(PREF_DIALOG_SHOW_DNSA, 1);
  ASKED asked;
  _asked = &asked;
  int (*savedHook)(CInputDialog*) = CInputDialog::RunHook;
  CInputDialog::RunHook = _AnswerElementCount;
  CWatchDataModel* m = window->GetWatchModel();
  window->Clear();
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_array_2000\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_array_300\")");
  ASSERT_EQ(m->expressions.size(), 2);
  const auto view = [&](int row) { return window->MapFromSource(m->index(row, 0)); };
  CTreeView* tree = window->treeView;

  tree->expand(view(1));
  EXPECT_TRUE(tree->isExpanded(view(1))) << "300 elements: no question";
  EXPECT_TRUE(asked.titles.isEmpty());

  asked.answer = nullptr;
  tree->expand(view(0));
  EXPECT_FALSE(tree->isExpanded(view(0))) << "cancelled";
  EXPECT_EQ(asked.titles, QStringList({"Display g_array_2000"}));
  EXPECT_EQ(asked.proposed, QStringList({"2000"}));

  asked.answer = "100";
  tree->expand(view(0));
  EXPECT_TRUE(tree->isExpanded(view(0)));
  EXPECT_EQ(asked.titles.size(), 2);
  EXPECT_EQ(APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS), 512) << "until the next update tick";
  EXPECT_TRUE(handlers::WaitFor([] { return APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS) == 100; }, 3000));

  // A restore of the view state re-expands the array without a question.
  window->BackupState();
  window->RestoreState((VIEW_STATE_ELEM_FLAGS)1);
  EXPECT_EQ(asked.titles.size(), 2);

  // An answer beyond the preference's own limits (the count that an array
  // of a hundred million elements offers) shows as many as it allows.
  tree->collapse(view(0));
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 512);
  asked.answer = "100000000";
  tree->expand(view(0));
  EXPECT_EQ(asked.titles.size(), 3);
  EXPECT_TRUE(handlers::WaitFor([] { return APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS) != 512; }, 3000));
  EXPECT_EQ(APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS), 100000);

  // "Do not show again", even with the question cancelled.
  tree->collapse(view(0));
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 512);
  asked.answer = nullptr;
  asked.doNotShowAgain = true;
  tree->expand(view(0));
  EXPECT_EQ(asked.titles.size(), 4);
  EXPECT_EQ(APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS), 0);
  tree->expand(view(0));
  EXPECT_TRUE(tree->isExpanded(view(0)));
  EXPECT_EQ(asked.titles.size(), 4);

  CInputDialog::RunHook = savedHook;
  _asked = nullptr;
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, saved[0]);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, saved[1]);
  APPVAR_Set(PREF_DIALOG_SHOW_DNSA, saved[2]);
  window->Clear();
}

// Unfolding 100,000 elements makes the symbols of the rows on screen only
// (the rest when they come into view), and the last one shows at the end.
TEST_F(ElementCount, AHugeArrayMakesOnlyTheRowsShown) {
  CWatchWindow* window = EmptyWatchWithoutQuestion();
  ASSERT_NE(window, nullptr);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 100000);
  CWatchDataModel* m = window->GetWatchModel();
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_array_100000\")");
  const QModelIndex array = m->index(0, 0);
  const CSymbol* s = CSymbolsDataModel::SymbolOf(array);
  ASSERT_NE(s, nullptr);
  CTreeView* tree = window->treeView;
  tree->expand(window->MapFromSource(array));
  tree->repaint();
  QApplication::processEvents();
  EXPECT_EQ(m->rowCount(array), 100000);
  EXPECT_EQ(tree->model()->rowCount(window->MapFromSource(array)), 100000);
  const size_t shown = s->children.size();
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, 1000u) << "only the rows on screen";
  tree->scrollToBottom();
  tree->repaint();
  QApplication::processEvents();
  const QModelIndex last = m->index(99999, 0, array);
  EXPECT_EQ(m->data(last).toString(), QStringLiteral("[99999]"));
  EXPECT_EQ(last.parent(), array);
  EXPECT_LT(s->children.size(), shown + 1000u);

  // Saving and restoring the view state (as a frame change does) and
  // fitting the columns pass over the elements not made: the array comes
  // back expanded, still with only the rows on screen made.
  window->BackupState();
  window->RestoreState((VIEW_STATE_ELEM_FLAGS)1);
  tree->repaint();
  QApplication::processEvents();
  const QModelIndex again = m->index(0, 0);
  const CSymbol* restored = CSymbolsDataModel::SymbolOf(again);
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(tree->isExpanded(window->MapFromSource(again)));
  EXPECT_EQ(m->rowCount(again), 100000);
  EXPECT_LT(restored->children.size(), 1000u);
  for (int c = 0; c < window->GetColumnCount(); ++c) window->ResizeColumnToContents(c);
  window->FitColumns();
  EXPECT_LT(restored->children.size(), 1000u);
  const int nameWidth = tree->fontMetrics().horizontalAdvance(QStringLiteral("[99999]"));
  EXPECT_GE(tree->header()->sectionSize(0), nameWidth) << "the last element's name fits";
}

// An array of two billion elements (all of memory seen through a cast, or a
// count a damaged program gives) has the rows the display limit shows, at
// the highest limit too: merely adding it to the watch walked and mapped
// every element, for half a minute and nine gigabytes.
TEST_F(ElementCount, TwoBillionElementsHaveTheRowsTheLimitShows) {
  CWatchWindow* window = EmptyWatchWithoutQuestion();
  ASSERT_NE(window, nullptr);
  CWatchDataModel* m = window->GetWatchModel();
  CTreeView* tree = window->treeView;
  for (const int limit : {512, 100000}) {
    APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, limit);
    window->Clear();
    handlers::Console("Window.Add (\"Watched Data 1\", \"*(sb_memory_t *)0x20000000\")");
    const QModelIndex array = m->index(0, 0);
    const CSymbol* s = CSymbolsDataModel::SymbolOf(array);
    ASSERT_NE(s, nullptr) << limit;
    EXPECT_EQ(s->type.elemCount, 0x7fffffffu) << limit;
    tree->expand(window->MapFromSource(array));
    tree->scrollToBottom();
    tree->repaint();
    QApplication::processEvents();
    const QModelIndex shown = window->MapFromSource(array);
    EXPECT_TRUE(tree->isExpanded(shown)) << limit;
    // The elements up to the limit, then the limit's own row.
    EXPECT_EQ(tree->model()->rowCount(shown), limit + 1) << limit;
    EXPECT_EQ(tree->model()->index(limit - 1, 0, shown).data().toString(), QStringLiteral("[%1]").arg(limit - 1));
    EXPECT_LE(m->rowCount(array), 100001) << "the rows past the highest limit are never offered";
  }
}

// The globals a function names (locals auto mode) are those whose names
// stand as whole words in its text: not a global whose name begins a
// longer global's name, a parameter's or ends a local's. main's text is
// its own although the start-up code declares it in another file.
TEST_F(ElementCount, FunctionGlobalsMatchWholeWordsOnly) {
  const struct {
    const char* function;
    QStringList globals;
  } cases[] = {
      {"symbench_names", {"g_array_100000"}},
      {"main", {"g_array_1000", "g_array_100000", "g_array_2000", "g_array_300", "g_bench_passes", "g_bench_sink"}},
      {"symbench_locals", {}},
  };
  for (const auto& c : cases) {
    // The function as a frame has it: the definition at its address (the
    // start-up code declares main too).
    const U64 at = Nm(c.function);
    ASSERT_NE(at, 0u) << c.function;
    const ELF_SYM_HANDLE function = ELF_GetFuncAtAddr(at, true);
    ASSERT_NE(function, 0u) << c.function;
    QStringList names;
    for (ELF_SYM_HANDLE h : CGlobalsWindow::GetFuncGlobals(function)) names << ELF_GetSymName(h);
    names.sort();
    EXPECT_EQ(names, c.globals) << c.function;
  }
}

namespace {

// The children the watch window's view shows under a top-level row, as
// source indexes.
QModelIndexList ShownChildren(CWatchWindow* w, int row) {
  QModelIndexList out;
  const QModelIndex parent = w->MapFromSource(w->GetWatchModel()->index(row, 0));
  const QAbstractItemModel* shown = w->treeView->model();
  for (int r = 0; r < shown->rowCount(parent); r++) out << w->MapToSource(shown->index(r, 0, parent));
  return out;
}

bool _IsMemberFunction(const QModelIndex& i) {
  const CSymbol* s = CSymbolsDataModel::SymbolOf(i);
  return s && s->handle && ELF_IsFunction(s->handle);
}

class MemberDisplay : public handlers::SimSession {
 protected:
  MemberDisplay() : SimSession("cxx_cm3_O0_dw5") {}
  void TearDown() override {
    APPVAR_Set(PREF_HIDE_MEMBER_FUNCS, hide);
    if (!handlers::Window()->watchWindows.isEmpty())
      if (auto* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0))) w->Clear();
    SimSession::TearDown();
  }
  const I64 hide = APPVAR_Get(PREF_HIDE_MEMBER_FUNCS);
};

}  // namespace

// A class object and a pointer to it (no target): member functions are
// listed while they are not hidden and left out while they are, behind the
// pointer too.
TEST_F(MemberDisplay, MemberFunctionsHiddenAlsoBehindAPointer) {
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  w->Clear();
  handlers::Console("Window.Add (\"Watched Data 1\", \"s_rect\")");
  handlers::Console("Window.Add (\"Watched Data 1\", \"&s_rect\")");
  ASSERT_EQ(w->GetWatchModel()->expressions.size(), 2);
  for (int row = 0; row < 2; row++) w->treeView->expand(w->MapFromSource(w->GetWatchModel()->index(row, 0)));
  for (const bool hidden : {false, true}) {
    handlers::Console(QStringLiteral("Edit.Preference (PREF_HIDE_MEMBER_FUNCS, %1)").arg(hidden ? 1 : 0));
    ASSERT_EQ(APPVAR_Get(PREF_HIDE_MEMBER_FUNCS), hidden ? 1 : 0);
    for (int row = 0; row < 2; row++) {
      const QModelIndexList children = ShownChildren(w, row);
      const int functions = (int)std::count_if(children.begin(), children.end(), _IsMemberFunction);
      EXPECT_FALSE(children.isEmpty()) << "row " << row;
      if (hidden) {
        EXPECT_EQ(functions, 0) << "row " << row;
      } else {
        EXPECT_GT(functions, 0) << "row " << row;
      }
    }
  }
}

// An array of 1,000 elements with the limit 512 shows elements 0 to 511
// and the marker row in place of element 512.
TEST_F(ElementCount, AThousandElementsShowTheLimitAndTheMarker) {
  CWatchWindow* w = qobject_cast<CWatchWindow*>(handlers::Window()->GetWatchWindow(0));
  ASSERT_NE(w, nullptr);
  ShowDock(w);
  w->Clear();
  const I64 saved[2] = {APPVAR_Get(PREF_ASK_MAX_SYM_MEMBERS), APPVAR_Get(PREF_MAX_SYMBOL_MEMBERS)};
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, 1);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, 512);
  int (*savedHook)(CInputDialog*) = CInputDialog::RunHook;
  static int asked = 0;
  asked = 0;
  CInputDialog::RunHook = [](CInputDialog*) {
    asked++;
    return 0;
  };
  handlers::Console("Window.Add (\"Watched Data 1\", \"g_array_1000\")");
  w->treeView->expand(w->MapFromSource(w->GetWatchModel()->index(0, 0)));
  const QModelIndexList children = ShownChildren(w, 0);
  EXPECT_EQ(asked, 1) << "1,000 elements are over the limit";
  ASSERT_EQ(children.size(), 513);
  EXPECT_TRUE(w->GetWatchModel()->IsMemberDisplayLimited());
  EXPECT_EQ(children[512].row(), 512) << "the marker row";
  CInputDialog::RunHook = savedHook;
  APPVAR_Set(PREF_ASK_MAX_SYM_MEMBERS, saved[0]);
  APPVAR_Set(PREF_MAX_SYMBOL_MEMBERS, saved[1]);
  w->Clear();
}
