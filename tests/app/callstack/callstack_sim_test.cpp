// The call stack window of the real main window on the simulated probe,
// halted three levels into the factorial recursion of the demo firmware:
// its rows equal gdb's backtrace of the same program halted at the same
// place on QEMU, and selecting an outer frame makes the locals follow.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/cmdtable.h"
#include "common/qemu_gdb.h"
#include "common/services_guard.h"
#include "core/callstack.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/uitypes.h"
#include "handlers_env.h"
#include "foundation/app/cmdids.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/dialogs/sysvardialog.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/smallwidgets.h"
#include "ui/widgets/treeview.h"
#include "windows/code/code_hooks.h"
#include "windows/code/sourcewindow.h"
#include "windows/breakpoints/bpops.h"
#include "windows/core/callstackwindow.h"
#include "windows/symbols/localswindow.h"
#include "windows/symbols/symmodel.h"

namespace {

// One frame of gdb's backtrace: the text after "#N  " without the "0x... in "
// prefix and the " at file:line" tail, and the frame's PC.
struct GdbRow {
  std::string call;
  U64 pc = 0;
};

std::vector<GdbRow> GdbBacktrace(const std::string& elf, U64 bp, long long n) {
  char b[32];
  snprintf(b, sizeof b, "%llx", (unsigned long long)bp);
  std::string body = std::string("break *0x") + b + " if n == " + std::to_string(n) + "\ncontinue\n";
  body += "echo BT\\n\nbt\necho END\\n\npython\nf = gdb.newest_frame()\nwhile f is not None:\n"
          "    print('PC %x' % f.pc())\n    f = f.older()\nend";
  std::vector<GdbRow> rows;
  size_t pcs = 0;
  bool inBt = false;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(elf), elf, body, 120)) {
    if (l == "BT") inBt = true;
    else if (l == "END") inBt = false;
    else if (inBt && l.rfind("#", 0) == 0) {
      std::string call = l.substr(l.find("  ") + 2);
      const size_t in = call.find(" in ");
      if (call.rfind("0x", 0) == 0 && in != std::string::npos) call = call.substr(in + 4);
      const size_t at = call.find(" at ");
      if (at != std::string::npos) call = call.substr(0, at);
      rows.push_back(GdbRow{call});
    } else if (l.rfind("PC ", 0) == 0 && pcs < rows.size()) {
      rows[pcs++].pc = strtoull(l.c_str() + 3, nullptr, 16);
    }
  }
  return rows;
}

class CallStackSession : public handlers::SimSession {
 protected:
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    StartAndReset();
  }
  void TearDown() override {
    handlers::Console("Break.ClearAll ()");
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_TYPES, 0, false, false);
    APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, false, false);
    APP_EditPreference(PREF_CALLSTACK_LAYOUT, 0, false, false);
    CPopupMenu::ExecHook = nullptr;
    SimSession::TearDown();
  }
  static void Continue() {
    const U64 generation = GetDevice()->GetExecGeneration();
    handlers::Console("Debug.Continue ()");
    ASSERT_TRUE(handlers::WaitFor([generation] {
      CDevice* d = GetDevice();
      return d->IsHaltHandled() && d->GetExecGeneration() != generation && d->BpListFind(d->GetCurrentPC()) >= 0;
    }));
    handlers::WaitFor([] { return false; }, 300);  // the halt's reports reach every listener
  }
  // The window, open in a floating dock.
  static CCallStackWindow* OpenWindow() {
    CCallStackWindow* w = CCallStackWindow::Existing();
    QDockWidget* dock = w ? qobject_cast<QDockWidget*>(w->parentWidget()) : nullptr;
    if (!dock) return nullptr;
    dock->setFloating(true);
    dock->resize(900, 600);
    dock->show();
    return handlers::WaitFor([w] { return w->IsOpen(); }) ? w : nullptr;
  }
  // Halted on the factorial's recursive call, levels deep; its address.
  static U64 HaltInFactorial(int levels) {
    const U32 line = handlers::DemoSourceLine("calc.c", "return n * calc_factorial(n - 1);");
    EXPECT_NE(line, 0u);
    const U64 bp = ELF_GetSrcLineAddr(CSrcLoc(static_cast<U32>(ELF_GetFileNo(QStringLiteral("calc.c"))), line));
    EXPECT_NE(bp, 0u);
    EXPECT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
    EXPECT_TRUE(handlers::WaitFor([] { return PendingBreakpointJobs == 0; }));
    for (int i = 0; i < levels; i++) {
      Continue();
      if (::testing::Test::HasFatalFailure()) return 0;
    }
    return bp;
  }
  // The open window halted levels deep in the factorial, its rows unwound to
  // main at least; null on failure.
  static CCallStackWindow* OpenHalted(int levels) {
    CCallStackWindow* w = OpenWindow();
    if (!w || !HaltInFactorial(levels)) return nullptr;
    const int frames = levels + 2;
    if (!handlers::WaitFor([w, frames] {
          return CCallStack::Instance()->Frames.size() >= frames && w->GetModel()->rowCount() > frames;
        }))
      return nullptr;
    handlers::WaitFor([] { return false; }, 300);
    return w;
  }
  static QString Cell(CCallStackWindow* w, int row, int column, int role = Qt::DisplayRole) {
    return w->GetModel()->data(w->GetModel()->index(row, column), role).toString();
  }
  // The outermost frame row of a function, -1 when none.
  static int RowOf(CCallStackWindow* w, const char* function) {
    int row = -1;
    for (int i = 0; i < CCallStack::Instance()->Frames.size(); i++)
      if (Cell(w, i, CALLSTACK_COL_FUNCTION).startsWith(QLatin1String(function))) row = i;
    return row;
  }
};

TEST_F(CallStackSession, RowsEqualGdbBacktraceAndLocalsFollowTheSelection) {
  CCallStackWindow* w = OpenWindow();
  ASSERT_NE(w, nullptr);
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, 1, false, false);
  APP_EditPreference(PREF_CALLSTACK_SHOW_PARAM_VALUES, 1, false, false);

  const U64 bp = HaltInFactorial(3);
  ASSERT_FALSE(HasFatalFailure());
  CCallStack* stack = CCallStack::Instance();
  ASSERT_TRUE(handlers::WaitFor([w, stack] { return stack->Frames.size() >= 4 && w->GetModel()->rowCount() > 4; }));
  handlers::WaitFor([] { return false; }, 300);

  // The rows as the halt left them.
  struct Row {
    std::string call;
    U64 pc, ret;
  };
  std::vector<Row> ours;
  for (int i = 0; i < stack->Frames.size(); i++)
    ours.push_back(Row{Cell(w, i, CALLSTACK_COL_FUNCTION).toStdString(),
                       Cell(w, i, CALLSTACK_COL_PC, ROLE_EXPORT_TEXT).toULongLong(nullptr, 16),
                       Cell(w, i, CALLSTACK_COL_RETURN, ROLE_EXPORT_TEXT).section(QStringLiteral(": "), -1)
                           .toULongLong(nullptr, 16)});
  // The last row tells why unwinding stopped.
  EXPECT_EQ(Cell(w, w->GetModel()->rowCount() - 1, 0), stack->GetStopReasonText());
  int depth = 0;
  for (const Row& r : ours) depth += r.call.rfind("calc_factorial (", 0) == 0;
  ASSERT_GE(depth, 3);
  const I64 inner = QString::fromStdString(ours[0].call).section(QLatin1Char('='), 1).chopped(1).toLongLong();

  // An outer frame selected: the locals window shows that frame's n.
  CLocalsWindow* locals = CLocalsWindow::Existing();
  ASSERT_NE(locals, nullptr);
  QDockWidget* localsDock = qobject_cast<QDockWidget*>(locals->parentWidget());
  ASSERT_NE(localsDock, nullptr);
  localsDock->setFloating(true);
  localsDock->resize(600, 600);
  localsDock->show();
  locals->SetActive(true);
  ASSERT_TRUE(handlers::WaitFor([locals] { return locals->IsEnabled(); }));
  auto localN = [locals]() -> QString {
    locals->UpdateAllItems();
    CSymbolsDataModel* m = locals->GetModel();
    for (int r = 0; r < m->rowCount(); r++)
      if (m->data(m->index(r, 0)).toString() == QLatin1String("n")) return m->data(m->index(r, 1)).toString();
    return QString();
  };
  w->SelectFrame(1);
  EXPECT_EQ(stack->SelectedFrame, 1);
  EXPECT_TRUE(handlers::WaitFor([&] { return localN().toLongLong(nullptr, 0) == inner + 1; }))
      << localN().toStdString() << " " << inner;
  w->SelectFrame(0);
  EXPECT_TRUE(handlers::WaitFor([&] { return localN().toLongLong(nullptr, 0) == inner; })) << localN().toStdString();
  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  // The twin stops where n is what it is here.
  const std::vector<GdbRow> gdb = GdbBacktrace(handlers::Fixture("demo_cm3_O0_dw5", ".elf"), bp, inner);
  ASSERT_GE(gdb.size(), 4u);
  size_t compared = 0;
  for (size_t i = 0; i < gdb.size(); i++) {
    ASSERT_LT(i, ours.size()) << gdb[i].call;
    // A prototyped function without parameters reads "(void)" here, "()" in gdb.
    std::string call = gdb[i].call;
    if (call.size() > 3 && call.compare(call.size() - 3, 3, " ()") == 0) call.insert(call.size() - 1, "void");
    EXPECT_EQ(ours[i].call, call) << i;
    // gdb gives an outer frame the address its call returns to, which is
    // the inner frame's return address.
    EXPECT_EQ(i == 0 ? ours[0].pc : ours[i - 1].ret, gdb[i].pc & ~1ull) << i;
    compared++;
    if (gdb[i].call.rfind("main", 0) == 0) break;
  }
  EXPECT_GE(compared, 4u);
}

// The frame commands, the window's options and Export in the context menu;
// Show.Data reads "Show Stack Frame" while the menu is open.
TEST_F(CallStackSession, ContextMenuOffersFrameCommandsAndOptions) {
  CCallStackWindow* w = OpenHalted(1);
  ASSERT_NE(w, nullptr);
  // Halted on a breakpoint: frame 0 shows the breakpoint under the arrow.
  EXPECT_EQ(w->GetModel()->data(w->GetModel()->index(0, 0), Qt::DecorationRole).value<QPixmap>().cacheKey(),
            GUI_GetPixmap(QStringLiteral("breakpoint-arrow-green.png"), true).cacheKey());
  w->SelectFrameRow(1, true);
  QAction* showData = CMD_GetAction(CMD_SHOW_DATA);
  ASSERT_NE(showData, nullptr);
  const QString dataText = showData->text();

  static QStringList names;
  static QString dataTextInMenu;
  static QAction* pick;
  names.clear();
  pick = nullptr;
  CPopupMenu::ExecHook = [](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* a : menu->actions()) {
      names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
      if (a == CMD_GetAction(CMD_SHOW_DATA)) dataTextInMenu = a->text();
    }
    return pick;
  };
  w->OnContextMenuRequested(QPoint(5, 5));
  const QStringList head = {"actionBPSet",
                            "actionBPClear",
                            "-",
                            "actionShowSource",
                            "actionShowDisassembly",
                            "actionShowData",
                            "-",
                            "actionCallstackShowParamNames",
                            "actionCallstackShowParamValues",
                            "actionCallstackShowParamTypes",
                            "actionCallstackCurrFrameOnTop"};
  EXPECT_EQ(names.mid(0, head.size()), head);
  EXPECT_EQ(names.value(names.size() - 1), QStringLiteral("actionWinExport"));
  EXPECT_EQ(dataTextInMenu, QStringLiteral("Show Stack &Frame"));
  EXPECT_EQ(showData->text(), dataText);
  // The frame's stack is what Show.Data would show.
  EXPECT_TRUE(showData->isVisible());

  // Picking an option stores its preference and rebuilds the texts.
  pick = w->actionCallstackShowParamTypes;
  w->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_SHOW_PARAM_TYPES), 1);
  // Types only: the parameter's type, no name, no value.
  const QString text = Cell(w, 0, CALLSTACK_COL_FUNCTION);
  EXPECT_TRUE(text.startsWith(QStringLiteral("calc_factorial (")) && text.endsWith(QLatin1Char(')'))) << text.toStdString();
  EXPECT_FALSE(text.contains(QLatin1Char('=')) || text.contains(QStringLiteral(" n")) || text.contains("void"))
      << text.toStdString();
  pick = nullptr;
}

// The instruction trace's selected position selects the frame of its
// function; no position or an unknown function leaves frame 0.
TEST_F(CallStackSession, BacktracePositionSelectsTheFrameOfItsFunction) {
  CCallStackWindow* w = OpenHalted(2);
  ASSERT_NE(w, nullptr);
  CCallStack* stack = CCallStack::Instance();
  const int mainRow = RowOf(w, "main");
  ASSERT_GT(mainRow, 1);

  static U64 tracePc;
  static bool traceSelected;
  TEST_ServicesGuard<CODE_SERVICES> code(CODE_SetServices, CODE_GetServices);
  code->traceSelection = [](U64* addr) {
    *addr = tracePc;
    return traceSelected;
  };
  tracePc = stack->Frames[mainRow].PC;
  traceSelected = false;
  w->OnBacktraceSelectionChanged(7);
  EXPECT_EQ(stack->SelectedFrame, 0);
  traceSelected = true;
  w->OnBacktraceSelectionChanged(-1);
  EXPECT_EQ(stack->SelectedFrame, 0);
  w->OnBacktraceSelectionChanged(7);
  EXPECT_EQ(stack->SelectedFrame, mainRow);
  EXPECT_EQ(w->GetModel()->data(w->GetModel()->index(mainRow, 0), Qt::DecorationRole).value<QPixmap>().cacheKey(),
            GUI_GetPixmap(QStringLiteral("arrow-pc-yellow.png"), true).cacheKey());
  tracePc = 0;  // no function there
  w->OnBacktraceSelectionChanged(8);
  EXPECT_EQ(stack->SelectedFrame, 0);
}

// A new depth limit takes effect at once: the halted stack is unwound anew
// to it, and back to the top after it is raised again.
TEST_F(CallStackSession, DepthLimitReunwindsTheHaltedStack) {
  CCallStackWindow* w = OpenHalted(2);
  ASSERT_NE(w, nullptr);
  CCallStack* stack = CCallStack::Instance();
  const int full = stack->Frames.size();
  const QString top = stack->GetStopReasonText();
  APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 2, false, false);
  EXPECT_TRUE(handlers::WaitFor([w, stack] { return stack->Frames.size() == 2 && w->GetModel()->rowCount() == 3; }));
  EXPECT_TRUE(Cell(w, 2, CALLSTACK_COL_FUNCTION).endsWith(QStringLiteral("depth limit reached")));
  // The outer frame still reads its registers from the new tables.
  EXPECT_NE(Cell(w, 1, CALLSTACK_COL_FRAME), QStringLiteral("N/A"));
  APP_EditPreference(PREF_CALLSTACK_DEPTH_LIMIT, 50, false, false);
  EXPECT_TRUE(handlers::WaitFor([stack, full] { return stack->Frames.size() == full; }));
  EXPECT_EQ(stack->GetStopReasonText(), top);
}

// Activating a frame shows its source line and selects it; the stop-reason
// row does nothing.
TEST_F(CallStackSession, ActivationShowsTheFramesSourceAndSelectsIt) {
  CCallStackWindow* w = OpenHalted(2);
  ASSERT_NE(w, nullptr);
  CCallStack* stack = CCallStack::Instance();
  const int mainRow = RowOf(w, "main");
  ASSERT_GT(mainRow, 1);
  CSourceWindow* source = CSourceWindow::Existing();
  ASSERT_NE(source, nullptr);
  auto shownFile = [source] { return source->GetActiveFile().fileNo; };
  const U32 calc = static_cast<U32>(ELF_GetFileNo(QStringLiteral("calc.c")));
  const U32 mainFile = ELF_GetSrcLocAtAddr(stack->Frames[mainRow].PC).fileNo;
  ASSERT_NE(mainFile, calc);

  w->OnItemActivated(w->MapFromSource(w->GetModel()->index(mainRow, 0)));
  EXPECT_EQ(stack->SelectedFrame, mainRow);
  EXPECT_TRUE(handlers::WaitFor([&] { return shownFile() == mainFile; })) << shownFile();
  w->OnItemActivated(w->MapFromSource(w->GetModel()->index(1, 0)));
  EXPECT_EQ(stack->SelectedFrame, 1);
  EXPECT_TRUE(handlers::WaitFor([&] { return shownFile() == calc; })) << shownFile();
  w->OnItemActivated(w->MapFromSource(w->GetModel()->index(stack->Frames.size(), 0)));
  EXPECT_EQ(stack->SelectedFrame, 1);
}

// Picks a value of a variable in the System Variables dialog that
// Tools.SysVars opens; true when the dialog was there and offered it.
bool PickInSysVarsDialog(int id, const QString& text) {
  bool picked = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<CSysVarsDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    CSysVarsEditor* e = d->tableWidget;
    const int row = e->GetVariables().indexOf(id);
    if (row >= 0) {
      const QRect r = e->visualItemRect(e->item(row, SYSVAREDITOR_COL_VALUE));
      QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
      CComboBox* list = e->GetDropDown();
      const int choice = list->findText(text);
      if (list->view()->isVisible() && choice >= 0) {
        list->view()->setCurrentIndex(list->model()->index(choice, 0));
        QTest::keyClick(list->view(), Qt::Key_Return);
        picked = true;
      }
    }
    d->close();
  });
  handlers::Console(QStringLiteral("Tools.SysVars ()"));
  return picked;
}

// With the window closed a halt unwinds only the first frames; opening it
// unwinds to the top, and a new unwinding-information source picked in the
// System Variables dialog unwinds anew at once, to the same frames.
TEST_F(CallStackSession, ClosedWindowUnwindsOnlyTheFirstFrames) {
  CCallStackWindow* w = CCallStackWindow::Existing();
  ASSERT_NE(w, nullptr);
  QDockWidget* dock = qobject_cast<QDockWidget*>(w->parentWidget());
  ASSERT_NE(dock, nullptr);
  dock->hide();
  ASSERT_TRUE(handlers::WaitFor([w] { return !w->IsOpen(); }));
  CCallStack* stack = CCallStack::Instance();
  QSignalSpy done(stack, &CCallStack::UnwindComplete);
  HaltInFactorial(2);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(handlers::WaitFor([&done] { return done.count() > 0; }));
  handlers::WaitFor([] { return false; }, 300);
  EXPECT_GE(stack->Frames.size(), 1);
  EXPECT_LT(stack->Frames.size(), 4);

  ASSERT_NE(OpenWindow(), nullptr);
  ASSERT_TRUE(handlers::WaitFor([w] { return RowOf(w, "main") > 1; }));
  handlers::WaitFor([] { return false; }, 300);
  QStringList before;
  for (int i = 0; i < stack->Frames.size(); i++) before << Cell(w, i, CALLSTACK_COL_FUNCTION);
  done.clear();
  const I64 source = APPVAR_Get(VAR_CALLSTACK_UNWIND_INFO_SRC);
  ASSERT_TRUE(PickInSysVarsDialog(VAR_CALLSTACK_UNWIND_INFO_SRC,
                                  source == 0 ? QStringLiteral("DWARF information") : QStringLiteral("Automatic")));
  EXPECT_EQ(APPVAR_Get(VAR_CALLSTACK_UNWIND_INFO_SRC), source == 0 ? 1 : 0);
  EXPECT_TRUE(handlers::WaitFor([&done] { return done.count() > 0; }));
  handlers::WaitFor([] { return false; }, 300);
  QStringList after;
  for (int i = 0; i < stack->Frames.size(); i++) after << Cell(w, i, CALLSTACK_COL_FUNCTION);
  EXPECT_EQ(after, before);
  handlers::Console(QStringLiteral("Edit.SysVar (44, %1)").arg(source));
}

// Each option action stores its preference; Current Frame on Top off puts
// the stop-reason row first at once.
TEST_F(CallStackSession, OptionActionsStoreTheirPreferences) {
  CCallStackWindow* w = OpenHalted(1);
  ASSERT_NE(w, nullptr);
  const struct {
    QAction* action;
    int preference;
    bool checkedMeansOne;
  } cases[] = {
      {w->actionCallstackShowParamNames, PREF_CALLSTACK_SHOW_PARAM_NAMES, true},
      {w->actionCallstackShowParamValues, PREF_CALLSTACK_SHOW_PARAM_VALUES, true},
      {w->actionCallstackShowParamTypes, PREF_CALLSTACK_SHOW_PARAM_TYPES, true},
      {w->actionCallstackCurrFrameOnTop, PREF_CALLSTACK_LAYOUT, false},
  };
  for (const auto& c : cases) {
    for (int round = 0; round < 2; round++) {
      c.action->trigger();
      const bool checked = c.action->isChecked();
      EXPECT_EQ(APPVAR_Get(c.preference), checked == c.checkedMeansOne ? 1 : 0) << c.preference << " " << round;
    }
  }
  QAbstractItemModel* shown = w->GetView()->model();
  const int last = shown->rowCount() - 1;
  w->actionCallstackCurrFrameOnTop->setChecked(true);
  w->actionCallstackCurrFrameOnTop->trigger();  // now unchecked: the bottom layout
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_LAYOUT), 1);
  EXPECT_EQ(w->MapToSource(shown->index(0, 0)).row(), last);
  EXPECT_EQ(w->MapToSource(shown->index(last, 0)).row(), 0);
  w->actionCallstackCurrFrameOnTop->trigger();
  EXPECT_EQ(APPVAR_Get(PREF_CALLSTACK_LAYOUT), 0);
  EXPECT_EQ(w->MapToSource(shown->index(0, 0)).row(), 0);
}

}  // namespace
