// The main window's services and reactions: the title, the digit-group
// characters, the start-up rule, the download-failure texts, the save
// question while another box is open, the layout save timer, the trace
// clock, the status texts of the windows, the core plug-in selection and
// the routing of the device's log messages.
#include <chrono>
#include <thread>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "core/core_plugin_api.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/text/units.h"
#include "project/project.h"
#include "script/vxconst.h"
#include "state_env.h"
#include "trace/itrace.h"
#include "foundation/os/ctimer.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/statusbar.h"
#include "ui/widgets/messagebox.h"

TEST(MainWindowServices, TitleCases) {
  const QString base = APP_GetTitle(true, true, false);
  EXPECT_TRUE(base.startsWith("MARVEK Zelta ")) << base.toStdString();
  struct {
    bool project, modified;
    const char* path;
    bool connected;
    const char* program;
    QString title;
  } cases[] = {
      {false, false, "", false, "", base},
      {true, false, "", false, "", base + " - New Project"},
      {true, true, "", false, "", base + " - *New Project"},
      {true, true, "/p/demo.vxdebug", false, "/p/fw/demo.elf", base + " - *demo.vxdebug"},
      {true, false, "/p/demo.vxdebug", false, "/p/fw/demo.elf", base + " - demo.vxdebug"},
      {true, true, "/p/demo.vxdebug", true, "/p/fw/demo.elf", base + " - demo.elf"},
      {true, true, "/p/demo.vxdebug", true, "", base + " - *demo.vxdebug"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CMainWindow::BuildWindowTitle(c.project, c.modified, c.path, c.connected, c.program), c.title)
        << c.title.toStdString();
  CMainWindow* w = STATE_MainWindow();
  w->UpdateWindowTitle();
  EXPECT_TRUE(w->QWidget::windowTitle().startsWith(base));
}

TEST(MainWindowServices, DigitGroupCharacters) {
  CMainWindow* w = STATE_MainWindow();
  const QChar expected[] = {QChar(0), QChar(0x2008), ' ', ',', ':', '_', '\'', QChar(0x2008)};
  for (int v = 0; v <= 7; v++) {
    w->SetPreference(PREF_HEX_BLOCK_SEPARATOR, v);
    w->SetPreference(PREF_DEC_BLOCK_SEPARATOR, v);
    w->SetPreference(PREF_BIN_BLOCK_SEPARATOR, v);
    EXPECT_EQ(STR_HexBlockSeparator, expected[v]) << v;
    EXPECT_EQ(STR_DecBlockSeparator, expected[v]) << v;
    EXPECT_EQ(STR_BinBlockSeparator, expected[v]) << v;
  }
  w->SetPreference(PREF_HEX_BLOCK_SEPARATOR, -1);
  EXPECT_EQ(STR_HexBlockSeparator, QChar(0x2008));
  for (int id : {PREF_HEX_BLOCK_SEPARATOR, PREF_DEC_BLOCK_SEPARATOR, PREF_BIN_BLOCK_SEPARATOR}) w->SetPreference(id, 1);
}

TEST(MainWindowServices, StartupCompleteRule) {
  CMainWindow* w = STATE_MainWindow();
  QSignalSpy spy(w, &CMainWindow::StartupComplete);
  auto fresh = [](U64 point) {
    APPVAR_Set(VAR_STARTUP_COMPLETE, 0);
    APPVAR_Set(VAR_FLAG_ATTACHED, 0);
    APPVAR_Set(VAR_STARTUP_COMPLETION_PC, (I64)point);
  };
  // No completion point: the first halt completes.
  fresh(~0ull);
  w->UpdateStartupComplete(0x100, HALT_REASON_HALT);
  w->UpdateStartupComplete(0x104, HALT_REASON_HALT);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<U64>(), 0x100u);
  // A completion point: only a halt exactly there.
  spy.clear();
  fresh(0x200);
  w->UpdateStartupComplete(0x100, HALT_REASON_HALT);
  EXPECT_EQ(spy.count(), 0);
  w->UpdateStartupComplete(0x200, HALT_REASON_HIDDEN_BP);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(APPVAR_Get(VAR_STARTUP_COMPLETE), 1);
  // After an attach the first halt that is no reset completes at once,
  // whatever the point, and ends the attached state.
  spy.clear();
  fresh(0x200);
  APPVAR_Set(VAR_FLAG_ATTACHED, 1);
  w->UpdateStartupComplete(0x300, HALT_REASON_RESET);
  EXPECT_EQ(spy.count(), 0);
  w->UpdateStartupComplete(0x300, HALT_REASON_HALT);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(APPVAR_Get(VAR_FLAG_ATTACHED), 0);
  EXPECT_EQ(APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE), 1);
  fresh(~0ull);
}

TEST(MainWindowServices, DownloadFailedTexts) {
  struct {
    int code;
    const char* text;
  } cases[] = {{0, ""},
               {-1, "Vexo reports an unspecified download error"},
               {-2, "error during compare phase"},
               {-3, "error during program/erase phase"},
               {-4, "error during verification phase"},
               {1, "Vexo reports an unspecified download error"}};
  for (const auto& c : cases) EXPECT_EQ(CMainWindow::GetDownloadErrorText(c.code), c.text) << c.code;
}

// While another box is open the question cannot be asked: the answer is
// cancel, so a modified project is never dropped unsaved.
TEST(MainWindowServices, SaveQuestionWhileAnotherBoxIsOpen) {
  CMainWindow* w = STATE_MainWindow();
  CProject* project = CProject::Instance();
  project->SetModified(false);
  EXPECT_EQ(w->QuerySaveProjectChanges(), 0);
  project->SetModified(true);
  CMessageBox::BoxOpen = true;
  EXPECT_EQ(w->QuerySaveProjectChanges(), 2);
  CMessageBox::BoxOpen = false;
  static int asked = 0;
  asked = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    asked++;
    box->OnButtonClicked(box->buttonBox->button(QDialogButtonBox::No));
  };
  EXPECT_EQ(w->QuerySaveProjectChanges(), 0);
  EXPECT_EQ(asked, 1);
  CMessageBox::ExecHook = nullptr;
  project->SetModified(false);
}

TEST(MainWindowReactions, LayoutSaveAfterTheLastMove) {
  CMainWindow* w = STATE_MainWindow();
  QSignalSpy saves(w->windowStateSaveTimer, &QTimer::timeout);
  QElapsedTimer t;
  t.start();
  // Moves 60 ms apart, without the event loop turning in between (a loaded
  // machine could otherwise let the 300 ms wait run out between moves).
  qint64 last = 0;
  for (int i = 0; i < 3; i++) {
    if (i) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    w->OnDockLocationChanged();
    last = t.elapsed();
    EXPECT_TRUE(w->windowStateSaveTimer->isActive());
  }
  ASSERT_TRUE(STATE_WaitFor([&] { return saves.count() > 0; }, 5000));
  EXPECT_GE(t.elapsed() - last, 280);
  EXPECT_FALSE(w->windowStateSaveTimer->isActive());  // no second save is due
  EXPECT_EQ(saves.count(), 1);
  // Moves made while a layout is restored save nothing.
  saves.clear();
  w->m_RestoringWindowState = 1;
  w->OnDockLocationChanged();
  w->OnSizeChanged();
  w->m_RestoringWindowState = 0;
  EXPECT_FALSE(w->windowStateSaveTimer->isActive());
  EXPECT_EQ(saves.count(), 0);
}

TEST(MainWindowReactions, SystemVariableBodies) {
  CMainWindow* w = STATE_MainWindow();
  w->OnSysVarTraceCoreClockChanged(VAR_TRACE_CORE_CLOCK, 0);
  EXPECT_EQ(ITRACE_GetClock(), 1u);
  w->OnSysVarTraceCoreClockChanged(VAR_TRACE_CORE_CLOCK, 48000000);
  EXPECT_EQ(ITRACE_GetClock(), 48000000u);
  // The interface speed reaches the device as its configuration parameter 6.
  w->OnSysVarTIFSpeedChanged(VAR_TIF_SPEED, 1234);
  EXPECT_TRUE(STATE_WaitFor([] { return GetDevice()->GetConfig().TIFSpeed == 1234; }));
}

// A window without the focus does not change the status text while the main
// window is active.
TEST(MainWindowReactions, StatusTextOfTheFocusedWindowOnly) {
  CMainWindow* w = STATE_MainWindow();
  w->activateWindow();
  CStatusBar* bar = CStatusBar::Existing();
  ASSERT_NE(bar, nullptr);
  bar->SetActiveWindowStatus("before");
  CWindow* unfocused = nullptr;
  for (CWindow* c : w->windows)
    if (c && c != w && !c->HasFocus()) unfocused = c;
  ASSERT_NE(unfocused, nullptr);
  w->m_LastStatusWindow = nullptr;
  QMetaObject::invokeMethod(unfocused, "StatusTextChanged");
  QCoreApplication::processEvents();  // what the signal posted runs too: none of it takes the window
  EXPECT_NE(w->m_LastStatusWindow.data(), unfocused);
}

TEST(MainWindowPlugins, CorePluginSelection) {
  CMainWindow* w = STATE_MainWindow();
  STATE_CorePluginGuard plugin;
  QSignalSpy loaded(w, &CMainWindow::PluginLoaded), unloaded(w, &CMainWindow::PluginUnloaded),
      reconfigured(w, &CMainWindow::PluginReconfigured);
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  const int first = w->InitCorePlugin(CORE_ID_CORTEX_M3, false);
  ASSERT_GE(first, 0);
  // The same core again with nothing changed: nothing to do, no signal.
  reconfigured.clear();
  loaded.clear();
  EXPECT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 1);
  EXPECT_EQ(reconfigured.count() + loaded.count(), 0);
  // The same family with other disassembly options, the current file named
  // in other letters: the plug-in is reconfigured in place.
  COREHOST_SelectInputs()->DasmFlagsVar ^= 0x1u;
  reconfigured.clear();
  loaded.clear();
  const QString path = QString::fromUtf8(COREHOST_GetCurrentPath());
  const int slash = path.lastIndexOf('/');
  COREHOST_SetCurrentPath((path.left(slash + 1) + path.mid(slash + 1).toUpper()).toUtf8().constData());
  EXPECT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 2);
  EXPECT_EQ(reconfigured.count(), 1);
  EXPECT_EQ(loaded.count(), 0);
  COREHOST_SelectInputs()->DasmFlagsVar ^= 0x1u;
  // A plug-in that cannot be found: unloaded, -1, and a warning.
  TEST_LogCapture log;
  unloaded.clear();
  COREHOST_SetPluginsDir("/nonexistent/plugins");
  EXPECT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), -1);
  EXPECT_EQ(unloaded.count(), 1);
  EXPECT_FALSE(COREHOST_IsPluginInitialized());
  EXPECT_NE(log.Text().find("Project Warning"), std::string::npos) << log.Text();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  EXPECT_EQ(w->InitCorePlugin(CORE_ID_CORTEX_M3, false), 0);
  // The loaded plug-in lists two constants; both became script constants
  // with the plug-in's names, texts and values.
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  ASSERT_TRUE(api && api->GetConstant);
  ASSERT_EQ(api->GetConstant(-1, nullptr), 2);
  for (int i = 0; i < 2; i++) {
    CORE_CONSTANT_INFO c{};
    ASSERT_EQ(api->GetConstant(i, &c), 0);
    const VXAPI::CONST_INFO* k = VXAPI::GetConst(c.Name, 0);
    ASSERT_NE(k, nullptr) << c.Name;
    EXPECT_EQ(k->value, (I64)c.Value) << c.Name;
    EXPECT_STREQ(k->text, c.Description) << c.Name;
  }
}

TEST(MainWindowPlugins, DeviceLogRouting) {
  CMainWindow* w = STATE_MainWindow();
  ASSERT_EQ(APP_GetLogFilePath(), nullptr);
  TEST_LogCapture log;
  // For the log file alone: dropped without a log file.
  w->OnDeviceLogMsg("File only line", 0x10 | 0x01);
  // For all outputs: written (standard output shows it in debug mode).
  w->OnDeviceLogMsg("All outputs line", 0x40 | 0x01);
  EXPECT_EQ(log.Count("File only line"), 0);
  EXPECT_EQ(log.Count("All outputs line"), 1);
}
