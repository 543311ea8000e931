// The plug-in commands from the console and the socket over recording
// plug-in hosts: a script manager that keeps paths and kinds, a native host
// that opens real libraries and asks them for their name, and the real core
// plug-in host on the simulated device.
#include <optional>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cstring>
#include <dlfcn.h>

#include "app/wiring.h"
#include "common/services_guard.h"
#include "common/log_capture.h"
#include "core/corehost.h"
#include "device/device.h"
#include "foundation/files/filefinder.h"
#include "handlers_env.h"
#include "handlers_target.h"
#include "project/project.h"
#include "state/plugincmds.h"
#include "ui/mainwindow/cmd_hosts.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/mainwindow_calls.h"

namespace {

using handlers::ROW;

// ---- the script plug-in manager: path -> kind; a script that says
// "broken" does not load ----
QMap<QString, int> _scripts;
QStringList _scriptCalls;

int _LoadScript(int kind, const QString& path) {
  _scriptCalls << QStringLiteral("load %1 %2").arg(kind).arg(QFileInfo(path).fileName());
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.readAll().contains("broken")) return -1;
  if (!_scripts.contains(path)) _scripts.insert(path, kind);
  return 0;
}
void _UnloadScript(const QString& path) {
  _scriptCalls << QStringLiteral("unload ") + QFileInfo(path).fileName();
  _scripts.remove(path);
}
int _ScriptKind(const QString& path) { return _scripts.value(path, -1); }
QString _RtosScript() {
  const QStringList paths = _scripts.keys(PLUGINCMD_SCRIPT_RTOS);
  return paths.size() == 1 ? paths.first() : QString();
}
int _ReloadScript(const QString& path) {
  if (!_scripts.contains(path)) return -1;
  const int kind = _scripts.value(path);
  _UnloadScript(path);
  return _LoadScript(kind, path);
}

// ---- the native host, slot of the RTOS plug-in ----
void* _library = nullptr;
QString _nativeError;
QStringList _nativeCalls;

void _UnloadNative() {
  _nativeCalls << QStringLiteral("unload");
  if (_library) dlclose(_library);
  _library = nullptr;
  _nativeError.clear();
}
bool _LoadNative(const QString& path) {
  _nativeCalls << QStringLiteral("load ") + QFileInfo(path).fileName();
  void* lib = dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    _nativeError = QString::fromUtf8(dlerror());
    return false;
  }
  typedef const char* (*NAME_FN)();
  NAME_FN name = reinterpret_cast<NAME_FN>(dlsym(lib, "PLUGIN_GetName"));
  if (!dlsym(lib, "PLUGIN_SetAPI") || !dlsym(lib, "PLUGIN_GetAPI") || !name || !name() || !*name()) {
    dlclose(lib);
    _nativeError = QStringLiteral("Plugin does not provide a valid name");
    return false;
  }
  _library = lib;
  return true;
}
QString _NativeError() { return _nativeError; }

class PluginCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = handlers::TempDir() + QStringLiteral("/plugins");
    QDir().mkpath(dir);
    _scripts.clear();
    _scriptCalls.clear();
    _nativeCalls.clear();
    hosts.loadScriptPlugin = _LoadScript;
    hosts.unloadScriptPlugin = _UnloadScript;
    hosts.scriptPluginKind = _ScriptKind;
    hosts.rtosScriptPlugin = _RtosScript;
    hosts.loadNativeOSPlugin = _LoadNative;
    hosts.unloadNativeOSPlugin = _UnloadNative;
    hosts.nativeOSPluginError = _NativeError;
    hostsGuard.emplace(CMDHOST_SetServices, CMDHOST_GetServices, &hosts);
    // The table in use stays installed elsewhere; it comes back afterwards.
    savedPeers = &MW_GetPeerCalls();
    peers = *savedPeers;
    peers.reloadScriptPlugin = _ReloadScript;
    MW_SetPeerCalls(&peers);
  }
  void TearDown() override {
    hostsGuard.reset();
    MW_SetPeerCalls(savedPeers);
    if (_library) _UnloadNative();
  }
  void Write(const QString& name, const QByteArray& text) {
    QFile f(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  void CopyLibrary(const char* fixture, const QString& name) {
    QFile::remove(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(QFile::copy(QStringLiteral(HANDLERS_PLUGIN_DIR "/%1.so").arg(QLatin1String(fixture)),
                            dir + QLatin1Char('/') + name));
  }
  QString dir;
  CMDHOST_SERVICES hosts = {};
  std::optional<TEST_ServicesGuard<CMDHOST_SERVICES>> hostsGuard;
  MW_PEER_CALLS peers;
  const MW_PEER_CALLS* savedPeers = nullptr;
};

TEST_F(PluginCommands, OSPluginIsAScriptWhenOneExistsElseTheLibrary) {
  Write(QStringLiteral("rtos.js"), "var name = 'FixtureOS';\n");
  CopyLibrary("osplugin", QStringLiteral("native.so"));
  CopyLibrary("osplugin_noname", QStringLiteral("noname.so"));
  TEST_LogCapture log;
  QSignalSpy loaded(handlers::Window(), &CMainWindow::PluginLoaded);

  const QString script = QStringLiteral("Project.SetOSPlugin (\"%1/rtos\")").arg(dir);
  handlers::RunRows({{script.toUtf8().constData(), {script + QLatin1Char(';')}, 0}}, "script");
  // Loaded twice (console and socket); the second run unloaded the first.
  EXPECT_EQ(_scriptCalls, (QStringList{"load 0 rtos.js", "unload rtos.js", "load 0 rtos.js"}));
  EXPECT_EQ(log.Count("RTOS awareness plugin loaded: " + (dir + "/rtos.js.").toStdString()), 2) << log.Text();

  // Without a script of that name, the library; the script goes first.
  const QString native = QStringLiteral("Project.SetOSPlugin (\"%1/native\")").arg(dir);
  _nativeCalls.clear();
  handlers::RunRows({{native.toUtf8().constData(), {native + QLatin1Char(';')}, 0}}, "native");
  EXPECT_EQ(_nativeCalls, (QStringList{"unload", "load native.so", "unload", "load native.so"}));
  EXPECT_TRUE(_scripts.isEmpty());
  ASSERT_EQ(loaded.size(), 2);
  EXPECT_EQ(loaded[0][0].toString(), dir + QStringLiteral("/native.so"));
  EXPECT_EQ(loaded[0][1].toInt(), 1);

  const QString noName = QStringLiteral("Project.SetOSPlugin (\"%1/noname.so\")").arg(dir);
  const QString missing = QStringLiteral("Project.SetOSPlugin (\"%1/none.js\")").arg(dir);
  handlers::RunRows(
      {
          {noName.toUtf8().constData(), {noName + QLatin1Char(';'), QStringLiteral("Plugin does not provide a valid name")}, -1},
          {missing.toUtf8().constData(), {missing + QLatin1Char(';'), QStringLiteral("File not found.")}, -1},
          {"Project.SetOSPlugin ()", {"Project.SetOSPlugin();", "Wrong parameter count."}, -1},
      },
      "os errors");
  EXPECT_EQ(loaded.size(), 2);
}

TEST_F(PluginCommands, DisassemblyAndSmartViewScriptsLoadReloadAndRefuse) {
  Write(QStringLiteral("dasm.js"), "function Disassemble() {}\n");
  Write(QStringLiteral("view.js"), "function Show() {}\n");
  Write(QStringLiteral("broken.js"), "broken\n");
  TEST_LogCapture log;
  const std::string d = dir.toStdString();
  const QString dasm = QStringLiteral("Project.SetDisassemblyPlugin (\"%1/dasm.js\")").arg(dir);
  // Console first: loaded; socket second: reloaded.
  handlers::RunRows({{dasm.toUtf8().constData(), {dasm + QLatin1Char(';')}, 0}}, "dasm");
  EXPECT_EQ(log.Count("Disassembly support plugin loaded: " + d + "/dasm.js."), 1) << log.Text();
  EXPECT_EQ(log.Count("Disassembly support plugin reloaded: " + d + "/dasm.js."), 1) << log.Text();

  // A disassembly script named as SmartView plug-in: refused in the log,
  // not as a command error.
  const QString asView = QStringLiteral("Project.SetSmartViewPlugin (\"%1/dasm\")").arg(dir);
  handlers::RunRows({{asView.toUtf8().constData(), {asView + QLatin1Char(';')}, 0}}, "other purpose");
  EXPECT_EQ(log.Count("Script already loaded for different purpose: " + d + "/dasm.js."), 2) << log.Text();
  EXPECT_EQ(log.Count("SmartView plugin not loaded."), 2) << log.Text();
  EXPECT_EQ(_scripts.value(dir + QStringLiteral("/dasm.js")), PLUGINCMD_SCRIPT_DASM);

  const QString view = QStringLiteral("Project.SetSmartViewPlugin (\"%1/view.js\")").arg(dir);
  const QString broken = QStringLiteral("Project.SetSmartViewPlugin (\"%1/broken.js\")").arg(dir);
  const QString missing = QStringLiteral("Project.SetDisassemblyPlugin (\"%1/none.js\")").arg(dir);
  handlers::RunRows(
      {
          {view.toUtf8().constData(), {view + QLatin1Char(';')}, 0},
          {broken.toUtf8().constData(), {broken + QLatin1Char(';')}, 0},
          {missing.toUtf8().constData(), {missing + QLatin1Char(';'), QStringLiteral("File not found.")}, -1},
          {"Project.SetSmartViewPlugin (\"a\", \"b\")",
           {"Project.SetSmartViewPlugin (\"a\", b);", "Wrong parameter count."},
           -1},
      },
      "smartview");
  EXPECT_EQ(log.Count("SmartView plugin loaded: " + d + "/view.js."), 1) << log.Text();
  EXPECT_EQ(log.Count("SmartView plugin reloaded: " + d + "/view.js."), 1) << log.Text();
  // Another path of the same kind adds a plug-in beside the first.
  EXPECT_EQ(_scripts.size(), 2);
  EXPECT_EQ(log.Count("SmartView plugin not loaded."), 4) << log.Text();
}

TEST_F(PluginCommands, CorePluginPathWithoutExtensionInitialisesTheLibrary) {
  handlers::ConnectTarget();
  ASSERT_NE(GetDevice()->GetConfig().DeviceIndex, -1);
  ASSERT_EQ(APP_DeinitCorePlugin(), 0);
  ASSERT_FALSE(COREHOST_IsPluginInitialized());
  CFileFinder::Instance()->AddRootPath(QStringLiteral(ZELTA_BIN_DIR));
  QSignalSpy loaded(handlers::Window(), &CMainWindow::PluginLoaded);

  const handlers::RUN first = handlers::Console(QStringLiteral("Project.SetCorePlugin \"Plugins/Core/CorePluginARM\""));
  EXPECT_EQ(first.result, 0);
  const QString library = QStringLiteral(ZELTA_BIN_DIR "/Plugins/Core/CorePluginARM.so");
  EXPECT_EQ(CProject::Instance()->GetCorePluginFile(), library);
  EXPECT_TRUE(COREHOST_IsPluginInitialized());
  EXPECT_EQ(QString::fromUtf8(COREHOST_GetCurrentPath()), library);
  EXPECT_EQ(loaded.size(), 1);

  // The same library again while it is initialised: nothing happens.
  const handlers::RUN again = handlers::Console(QStringLiteral("Project.SetCorePlugin \"Plugins/Core/CorePluginARM\""));
  EXPECT_EQ(again.result, 0);
  EXPECT_EQ(again.lines, QStringList{QStringLiteral("Project.SetCorePlugin (\"Plugins/Core/CorePluginARM\");")});
  EXPECT_EQ(loaded.size(), 1);

  EXPECT_EQ(handlers::Console(QStringLiteral("Project.SetCorePlugin \"Plugins/Core/NoSuchPlugin\"")).lines,
            (QStringList{"Project.SetCorePlugin (\"Plugins/Core/NoSuchPlugin\");", "File not found."}));

  // The harness's own set-up of the core for the tests after this one.
  CProject::Instance()->SetCorePluginFile(QString());
  COREHOST_SelectInputs()->ProjectPluginPath[0] = 0;
  ASSERT_EQ(APP_DeinitCorePlugin(), 0);
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
}

}  // namespace
