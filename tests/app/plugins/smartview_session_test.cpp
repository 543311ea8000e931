// smartview_session_test.cpp: the demo SmartView script of platform/plugins
// in the real main window on the demo program in the simulator: its pages
// equal the arrays in target memory and what gdb prints on QEMU at the same
// breakpoint, a halt reads them again, Window.Export writes CSV that
// python3's csv module reads back as the table, and the window's line in the
// user file binds it again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "common/log_capture.h"
#include "common/qemu_gdb.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "plugins/smartviewwindow.h"
#include "project/userfile.h"
#include "script/vxapi.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/dockwindow.h"
#include "ui/widgets/smallwidgets.h"

namespace {

class SmartViewSession : public handlers::SimSession {
 protected:
  SmartViewSession() : SimSession("demo_cm3_O0_dw5") {}
  void SetUp() override {
    SimSession::SetUp();
    if (HasFatalFailure()) return;
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 5000);
    StartAndReset();
    if (HasFatalFailure()) return;
    bp = Nm("demo_loop_step") & ~1ull;
    ASSERT_NE(bp, 0u);
    ASSERT_EQ(handlers::Console(QStringLiteral("Break.Set (0x%1)").arg(bp, 0, 16)).result, 0);
    RunToBreakpoint();
    if (HasFatalFailure()) return;
    dir = handlers::TempDir() + QStringLiteral("/smartview");
    QDir().mkpath(dir);
  }
  void TearDown() override {
    handlers::Window()->UnloadAllScriptPlugins();
    handlers::Console("Break.ClearAll ()");
    SimSession::TearDown();
  }
  void RunToBreakpoint() {
    ASSERT_TRUE(handlers::RunToReportedHalt(QStringLiteral("Debug.Continue ()"),
                                            [this] { return GetDevice()->GetCurrentPC() == bp; }))
        << std::hex << "pc 0x" << GetDevice()->GetCurrentPC();
  }
  // The first SmartView window, shown, bound to a page of the demo script.
  CSmartViewWindow* ShowPage(const QString& entry) {
    CMainWindow* main = handlers::Window();
    auto* w = qobject_cast<CSmartViewWindow*>(main->GetSmartViewWindow(0));
    if (!w) return nullptr;
    if (CDockWindow* dock = CWindow::FindDockWindow(w)) {
      dock->show();
      dock->raise();
    }
    handlers::WaitFor([w] { return w->IsVisible(); }, 2000);
    const int i = w->GetPageBox()->findText(entry);
    EXPECT_GE(i, 0) << entry.toStdString();
    w->GetPageBox()->setCurrentIndex(i);
    return w;
  }
  static QList<QStringList> Rows(const CSmartViewWindow* w) {
    QList<QStringList> rows;
    for (int r = 0; r < w->GetRowCount(); r++) {
      QStringList row;
      for (int c = 0; c < w->GetColumnCount(); c++) row << w->GetValue(r, c);
      rows << row;
    }
    return rows;
  }
  static I32 Read32(U64 addr) {
    I32 v = 0;
    EXPECT_EQ(VXAPI::ReadTargetMemory((I64)addr, 4, &v, true), 4);
    return v;
  }

  U64 bp = 0;
  QString dir;
};

const QString kDemoSmartView = QStringLiteral(ZELTA_SOURCE_DIR "/platform/plugins/demo_smartview.js");

// A window with a plug-in but no page says so over its view, and its page
// box stays free for the mouse: a click on it opens its list.
TEST_F(SmartViewSession, EmptyWindowLeavesThePageBoxToTheMouse) {
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(kDemoSmartView)).result, 0);
  auto* w = qobject_cast<CSmartViewWindow*>(handlers::Window()->GetSmartViewWindow(0));
  ASSERT_NE(w, nullptr);
  CDockWindow* dock = CWindow::FindDockWindow(w);
  ASSERT_NE(dock, nullptr);
  dock->setFloating(true);
  dock->resize(600, 400);
  dock->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dock));
  ASSERT_TRUE(w->IsEmpty());
  ASSERT_TRUE(handlers::WaitFor([w] {
    w->repaint();
    return w->buttonFrame->isVisible() && w->GetPageBox()->isVisible();
  }));
  CComboBox* box = w->GetPageBox();
  const QPoint at = box->mapTo(w, box->rect().center());
  QWidget* hit = w->childAt(at);
  ASSERT_TRUE(hit == box || box->isAncestorOf(hit)) << (hit ? hit->objectName().toStdString() : "nothing");
  QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(w, at));
  EXPECT_TRUE(handlers::WaitFor([box] { return box->view()->isVisible(); }, 2000));
  box->hidePopup();
  dock->setFloating(false);
}

TEST_F(SmartViewSession, PagesEqualTargetMemoryAndGdbAndExportAsCsv) {
  TEST_LogCapture log;
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(kDemoSmartView)).result, 0);
  ASSERT_NE(CJavaScriptManager::Instance()->GetPlugin(kDemoSmartView), nullptr) << log.Text();
  CSmartViewWindow* w = ShowPage(QStringLiteral("Demo/Nodes"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(CComboBox::GetItemTexts(w->GetPageBox()), (QStringList{"Demo/Shapes", "Demo/Nodes"}));
  EXPECT_EQ(w->GetWindowTitle(), QStringLiteral("SmartView 1 (Demo/Nodes)"));

  // Nodes: value and next pointer of each element, from target memory.
  const U64 nodes = Nm("g_nodes");
  QList<QStringList> expected;
  for (int i = 0; i < 3; i++)
    expected << QStringList{QString::number(i), QString::number(Read32(nodes + 8 * i)),
                            QStringLiteral("0x%1").arg((U32)Read32(nodes + 8 * i + 4), 0, 16)};
  EXPECT_EQ(Rows(w), expected);
  EXPECT_EQ(expected[0][2], QStringLiteral("0x%1").arg(nodes + 8, 0, 16));

  // A halt reads the page again.
  ASSERT_GE(VXAPI::WriteTargetValue((I64)(nodes + 16), 4, 77, true), 0);
  RunToBreakpoint();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(handlers::WaitFor([w] { return w->GetValue(2, 1) == QStringLiteral("77"); }))
      << w->GetValue(2, 1).toStdString();
  ASSERT_GE(VXAPI::WriteTargetValue((I64)(nodes + 16), 4, 3, true), 0);
  w->OnActionRefreshTriggered();
  EXPECT_EQ(w->GetValue(2, 1), QStringLiteral("3"));

  // Shapes, exported through the command and read back by python3.
  w->OnPlugInPageDropDownChanged(QStringLiteral("Demo/Shapes"));
  const QList<QStringList> shapes = Rows(w);
  ASSERT_EQ(shapes.size(), 3);
  EXPECT_EQ(shapes[0], (QStringList{"0", "rect", "COLOR_RED", "(0, 0)", "4"}));
  EXPECT_EQ(shapes[1][1], QStringLiteral("triangle"));
  const QString csv = dir + QStringLiteral("/shapes.csv");
  QFile::remove(csv);
  EXPECT_EQ(handlers::Console(QStringLiteral("Window.Export (\"SmartView 1\", \"%1\")").arg(csv)).result, 0);
  QProcess py;
  py.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                       QStringLiteral("import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')):"
                                                      " print('|'.join(r))"),
                                       csv});
  ASSERT_TRUE(py.waitForFinished(-1));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  QStringList read = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList table{w->GetCurrentModel()->Headers().join(QLatin1Char('|'))};
  for (const QStringList& r : shapes) table << r.join(QLatin1Char('|'));
  EXPECT_EQ(read, table);

  if (!SimSession::HaveQemu()) GTEST_SKIP() << "no QEMU or gdb-multiarch";
  // The twin on QEMU, stopped at the same breakpoint the first time.
  std::string body = QStringLiteral("break *0x%1\ncontinue\n").arg(bp, 0, 16).toStdString();
  for (int i = 0; i < 3; i++) {
    const std::string s = "g_shapes[" + std::to_string(i) + "]";
    body += "print " + s + ".name\nprint " + s + ".color\nprint " + s + ".origin.x\nprint " + s +
            ".origin.y\nprint/d " + s + ".vertexCount\n";
  }
  for (int i = 0; i < 3; i++) {
    const std::string n = "g_nodes[" + std::to_string(i) + "]";
    body += "print " + n + ".value\nprint/x (unsigned)" + n + ".next\n";
  }
  std::vector<std::string> values;
  for (const std::string& l : testcommon::GdbOnQemu(handlers::QemuArgs(handlers::Fixture("demo_cm3_O0_dw5", ".elf")),
                                                    handlers::Fixture("demo_cm3_O0_dw5", ".elf"), body, 120)) {
    const size_t eq = l.find(" = ");
    if (!l.empty() && l[0] == '$' && eq != std::string::npos) values.push_back(l.substr(eq + 3));
  }
  ASSERT_EQ(values.size(), 21u);
  auto text = [](const std::string& v) {
    const size_t q = v.find('"');
    return QString::fromStdString(q == std::string::npos ? v : v.substr(q + 1, v.rfind('"') - q - 1));
  };
  for (int i = 0; i < 3; i++) {
    const std::string* v = &values[5 * i];
    EXPECT_EQ(shapes[i], (QStringList{QString::number(i), text(v[0]), text(v[1]),
                                      QStringLiteral("(%1, %2)").arg(text(v[2]), text(v[3])), text(v[4])}))
        << i;
  }
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(expected[i], (QStringList{QString::number(i), text(values[15 + 2 * i]), text(values[16 + 2 * i])})) << i;
}

TEST_F(SmartViewSession, UserFileLineBindsTheWindowAgain) {
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(kDemoSmartView)).result, 0);
  CSmartViewWindow* w = ShowPage(QStringLiteral("Demo/Shapes"));
  ASSERT_NE(w, nullptr);
  // The overlay of the empty window shows the tool bar when it is painted;
  // here the user shows it.
  w->actionWinShowToolbar->setChecked(true);
  w->OnActionShowToolbarTriggered();
  const QString user = dir + QStringLiteral("/session.jlinkuser");
  ASSERT_GE(handlers::Window()->SaveUserFile(user), 0);
  const QStringList lines = CUserFile(user).GetLines(QStringLiteral("SmartViewPlugin"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0], QStringLiteral("SmartViewPlugin=\"Demo\", Page=\"Shapes\", Toolbar=\"Visible\", Window=\"SmartView 1\""));

  // Unloading lets the window go; reading the line binds it again.
  handlers::Window()->UnloadAllScriptPlugins();
  EXPECT_TRUE(w->GetPluginPath().isEmpty());
  EXPECT_EQ(w->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("No plug-in loaded"));
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(kDemoSmartView)).result, 0);
  w->ConfigureUser(CUserFile(user));
  EXPECT_EQ(w->GetPageKey(), QStringLiteral("Demo/Shapes"));
  EXPECT_EQ(w->GetRowCount(), 3);

  // A reload keeps the binding with the new plug-in object.
  ASSERT_EQ(handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(kDemoSmartView)).result, 0);
  EXPECT_NE(w->GetPlugin(), nullptr);
  EXPECT_EQ(w->GetPlugin(), CJavaScriptManager::Instance()->GetPlugin(w->GetPluginPath()));
  EXPECT_EQ(w->GetRowCount(), 3);
  EXPECT_EQ(w->GetValue(1, 1), QStringLiteral("triangle"));
}

}  // namespace
