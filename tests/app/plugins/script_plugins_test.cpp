// script_plugins_test.cpp: script plug-ins through the project commands in
// the real main window: the RTOS plug-in names the RTOS window and its View
// action, a reload runs the new script, a second kind on the same file is
// refused, and closing the project unloads every plug-in.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "common/log_capture.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "plugins/jsmanager.h"
#include "plugins/jsplugin.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

class ScriptPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    handlers::Window();
    dir = handlers::TempDir() + QStringLiteral("/scriptplugins");
    QDir().mkpath(dir);
    APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 2000);
  }
  void TearDown() override { CJavaScriptManager::Instance()->UnloadAll(); }
  QString Write(const QString& name, const QByteArray& text) {
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    return path;
  }
  QString dir;
};

TEST_F(ScriptPlugins, RtosScriptNamesTheWindowAndReloads) {
  CMainWindow* w = handlers::Window();
  const QString path = Write(QStringLiteral("kernel.js"),
                             "var inits = 0;\nfunction init() { inits++; }\n"
                             "function getOSName() { return 'ZKernel'; }\nfunction update() {}\n");
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(path)).result, 0);
  CJavaScript* p = CJavaScriptManager::Instance()->GetRTOSPlugin();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetName(), QStringLiteral("ZKernel"));
  ESCompletion inits;
  ASSERT_EQ(p->Evaluate(QStringLiteral("inits\n"), &inits), 0);
  EXPECT_EQ(inits.value.kind, ESV_NUMBER);
  EXPECT_EQ(inits.value.number, 1.0);  // the main window ran init once
  ASSERT_NE(w->rtosWindow, nullptr);
  EXPECT_EQ(w->rtosWindow->GetWindowTitle(), QStringLiteral("ZKernel"));
  QAction* view = w->findChild<QAction*>(QStringLiteral("actionWindowShowOS"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->text(), QStringLiteral("&ZKernel"));

  // The same command again unloads it first and loads the file as it is now.
  Write(QStringLiteral("kernel.js"), "function getOSName() { return 'ZKernel 2'; }\n");
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(path)).result, 0);
  ASSERT_NE(CJavaScriptManager::Instance()->GetRTOSPlugin(), nullptr);
  EXPECT_EQ(CJavaScriptManager::Instance()->GetRTOSPlugin()->GetName(), QStringLiteral("ZKernel 2"));
  EXPECT_EQ(view->text(), QStringLiteral("&ZKernel 2"));

  // A script that fails names itself in the log, and no plug-in stays.
  TEST_LogCapture log;
  const QString bad = Write(QStringLiteral("bad.js"), "function update( {\n");
  handlers::Console(QStringLiteral("Project.SetOSPlugin (\"%1\")").arg(bad));
  EXPECT_EQ(CJavaScriptManager::Instance()->GetRTOSPlugin(), nullptr);
  EXPECT_NE(log.Text().find("bad.js"), std::string::npos) << log.Text();
}

TEST_F(ScriptPlugins, DisassemblyAndSmartViewScripts) {
  const QString dasm = Write(QStringLiteral("dasm.js"), "var n = 0;\nfunction init() { n++; }\n");
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetDisassemblyPlugin (\"%1\")").arg(dasm)).result, 0);
  CJavaScript* d = CJavaScriptManager::Instance()->GetPlugin(dasm);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetType(), PLUGINCMD_SCRIPT_DASM);
  // The same file as a SmartView plug-in is refused; the loaded one stays.
  TEST_LogCapture log;
  handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(dasm));
  EXPECT_EQ(CJavaScriptManager::Instance()->GetPlugin(dasm), d);
  EXPECT_NE(log.Text().find("Script already loaded for different purpose"), std::string::npos) << log.Text();
  // Given again, it is reloaded: a new plug-in object under the same path.
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetDisassemblyPlugin (\"%1\")").arg(dasm)).result, 0);
  EXPECT_NE(log.Text().find("Disassembly support plugin reloaded"), std::string::npos) << log.Text();
  ASSERT_NE(CJavaScriptManager::Instance()->GetPlugin(dasm), nullptr);

  const QString sv = Write(QStringLiteral("view.js"),
                           "function init() {}\nfunction getName() { return 'Shapes'; }\n"
                           "function getPages() { return ['Shapes', 'Nodes']; }\n"
                           "function getColHeaders(p) { return ['A']; }\nfunction getFirstRow(p) { return []; }\n"
                           "function getNextRow(p) { return []; }\nfunction onTargetChanged() {}\n");
  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(sv)).result, 0);
  auto* view = static_cast<CJavaScriptSmartView*>(CJavaScriptManager::Instance()->GetPlugin(sv));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetPages(), (QStringList{QStringLiteral("Shapes"), QStringLiteral("Nodes")}));
  EXPECT_TRUE(CJavaScriptManager::Instance()->HasPlugin(PLUGINCMD_SCRIPT_SMARTVIEW));

  handlers::Window()->UnloadAllScriptPlugins();
  EXPECT_FALSE(CJavaScriptManager::Instance()->HasPlugin(PLUGINCMD_SCRIPT_DASM));
  EXPECT_FALSE(CJavaScriptManager::Instance()->HasPlugin(PLUGINCMD_SCRIPT_SMARTVIEW));
}

// A plug-in call that never returns is asked about as a project script
// function is, through the program's message box naming the plug-in and
// its function: a "no" lets it run another while, a "yes" stops it, the
// log names the plug-in, and the console answers again.
int _stopAsked = 0;
QString _stopText;
void _AnswerStop(CMessageBox* box) {
  ++_stopAsked;
  if (QLabel* text = box->findChild<QLabel*>(QStringLiteral("labelMessage"))) _stopText = text->text();
  const auto answer = _stopAsked == 1 ? QDialogButtonBox::No : QDialogButtonBox::Yes;
  if (QPushButton* b = box->buttonBox->button(answer)) box->OnButtonClicked(b);
}

TEST_F(ScriptPlugins, EndlessCallIsAskedAboutAndStopped) {
  APPVAR_Set(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
  const QString sv = Write(QStringLiteral("endless_sv.js"), "function init() {}\n"
                                                             "function getName() { while (true) {} }\n");
  _stopAsked = 0;
  _stopText.clear();
  CMessageBox::ExecHook = _AnswerStop;
  TEST_LogCapture log;
  handlers::Console(QStringLiteral("Project.SetSmartViewPlugin (\"%1\")").arg(sv));
  CMessageBox::ExecHook = nullptr;
  EXPECT_EQ(_stopAsked, 2);
  EXPECT_TRUE(_stopText.startsWith("The function getName() of the script plug-in endless_sv.js has been running"))
      << _stopText.toStdString();
  EXPECT_GT(log.Count("The function getName() of the script plug-in endless_sv.js was stopped after"), 0)
      << log.Text();
  EXPECT_EQ(handlers::Console(QStringLiteral("Util.Log (\"after\")")).result, 0);
}

}  // namespace
