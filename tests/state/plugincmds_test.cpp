// The plug-in commands' work below the windows over a recording host
// table: which file an RTOS plug-in name gives, one RTOS plug-in at a time,
// the failures a native library reports, and what a disassembly or
// SmartView script command does with a script loaded already.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "common/services_guard.h"
#include "state/plugincmds.h"

namespace {

// ---- a recording host: script path -> kind; natives load unless named "bad" ----
QStringList _pluginCalls;
QMap<QString, int> _pluginScripts;
bool _pluginReloadOk = true;

int _PlLoadScript(int kind, const QString& path) {
  _pluginCalls << QStringLiteral("load %1 %2").arg(kind).arg(QFileInfo(path).fileName());
  if (path.contains(QLatin1String("broken"))) return -1;
  _pluginScripts.insert(path, kind);
  return 0;
}
void _PlUnloadScript(const QString& path) {
  _pluginCalls << QStringLiteral("unload ") + QFileInfo(path).fileName();
  _pluginScripts.remove(path);
}
int _PlKind(const QString& path) { return _pluginScripts.value(path, -1); }
QString _PlRtos() {
  const QStringList paths = _pluginScripts.keys(PLUGINCMD_SCRIPT_RTOS);
  return paths.size() == 1 ? paths.first() : QString();
}
int _PlReload(const QString& path) {
  _pluginCalls << QStringLiteral("reload ") + QFileInfo(path).fileName();
  return _pluginReloadOk ? 0 : -1;
}
bool _PlLoadNative(const QString& path) {
  _pluginCalls << QStringLiteral("native ") + QFileInfo(path).fileName();
  return !path.contains(QLatin1String("bad"));
}
void _PlUnloadNative() { _pluginCalls << QStringLiteral("unload native"); }
QString _pluginNativeError;
QString _PlNativeError() { return _pluginNativeError; }
void _PlScriptLoaded(const QString& path) { _pluginCalls << QStringLiteral("loaded ") + QFileInfo(path).fileName(); }
void _PlNativeLoaded(const QString& path) {
  _pluginCalls << QStringLiteral("native loaded ") + QFileInfo(path).fileName();
}

class PluginWork : public ::testing::Test {
 protected:
  void SetUp() override {
    _pluginCalls.clear();
    _pluginScripts.clear();
    _pluginReloadOk = true;
    _pluginNativeError.clear();
    hosts = {_PlLoadScript, _PlUnloadScript, _PlKind,       _PlRtos,          _PlReload,      _PlLoadNative,
             _PlUnloadNative, _PlNativeError, _PlScriptLoaded, _PlNativeLoaded, nullptr};
    guard.emplace(PLUGINCMD_SetServices, PLUGINCMD_GetServices, &hosts);
  }
  void TearDown() override { guard.reset(); }
  QString Touch(const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return path;
  }
  QTemporaryDir dir;
  PLUGINCMD_SERVICES hosts = {};
  std::optional<TEST_ServicesGuard<PLUGINCMD_SERVICES>> guard;
};

TEST_F(PluginWork, AnRtosNameIsAScriptWhenOneExistsElseALibrary) {
  Touch("rtos.js");
  Touch("both.js");
  Touch("both.so");
  Touch("native.so");
  struct Case {
    const char* name;
    const char* file;  // the resolved file's name; empty: none exists
    bool native;
  } cases[] = {
      {"rtos.js", "rtos.js", false},   {"rtos", "rtos.js", false},
      {"both", "both.js", false},      {"both.so", "both.so", true},
      {"native", "native.so", true},   {"native.dll", "native.so", true},  // the platform's library name
      {"missing.js", "", false},       {"missing", "", true},
  };
  for (const Case& c : cases) {
    bool native = !c.native;
    const QString path = STATE_ResolveOSPlugin(dir.filePath(QString::fromLatin1(c.name)), &native);
    EXPECT_EQ(native, c.native) << c.name;
    if (*c.file) {
      EXPECT_EQ(path, dir.filePath(QString::fromLatin1(c.file))) << c.name;
    } else {
      EXPECT_FALSE(QFile::exists(path)) << c.name;
    }
  }
}

TEST_F(PluginWork, OneRtosPluginAtATime) {
  const QString script = Touch("rtos.js"), other = Touch("other.js"), lib = Touch("native.so");
  QString error;
  EXPECT_TRUE(STATE_LoadOSPlugin(script, false, &error));
  // The same script again: it goes first and comes back.
  EXPECT_TRUE(STATE_LoadOSPlugin(script, false, &error));
  EXPECT_TRUE(STATE_LoadOSPlugin(other, false, &error));
  EXPECT_TRUE(STATE_LoadOSPlugin(lib, true, &error));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(_pluginCalls, QStringList({"unload native", "load 0 rtos.js", "loaded rtos.js",                     //
                                       "unload native", "unload rtos.js", "load 0 rtos.js", "loaded rtos.js",  //
                                       "unload native", "unload rtos.js", "load 0 other.js", "loaded other.js",
                                       "unload native", "unload other.js", "native native.so",
                                       "native loaded native.so"}));
  // A script the manager refuses is reported there: no failure of the command.
  EXPECT_TRUE(STATE_LoadOSPlugin(Touch("broken.js"), false, &error));
  EXPECT_FALSE(_pluginCalls.contains("loaded broken.js"));
}

TEST_F(PluginWork, ALibraryThatDoesNotLoadFailsWithTheHostsReason) {
  const QString bad = Touch("bad.so");
  struct Case {
    const char* what;
    bool host;
    const char* reason;
    const char* error;
  } cases[] = {
      {"the host's reason", true, "Plugin does not provide a valid name", "Plugin does not provide a valid name"},
      {"no reason given", true, "", ""},
      {"no native host", false, "", "Native plug-ins are not supported by this build."},
  };
  for (const Case& c : cases) {
    hosts.loadNativeOSPlugin = c.host ? _PlLoadNative : nullptr;
    _pluginNativeError = QString::fromLatin1(c.reason);
    _pluginCalls.clear();
    QString error = QStringLiteral("stale");
    EXPECT_FALSE(STATE_LoadOSPlugin(bad, true, &error)) << c.what;
    EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.what;
    EXPECT_FALSE(_pluginCalls.contains("native loaded bad.so")) << c.what;
  }
}

TEST_F(PluginWork, ScriptPluginOutcomes) {
  const QString dasm = Touch("dasm.js"), view = Touch("view.js");
  struct Case {
    const char* what;
    const QString& path;
    int kind;
    bool reloadOk;
    STATE_SCRIPT_PLUGIN_OUTCOME outcome;
    const char* lastCall;
  } cases[] = {
      {"new", dasm, PLUGINCMD_SCRIPT_DASM, true, STATE_SCRIPT_LOADED, "loaded dasm.js"},
      {"again: reloaded", dasm, PLUGINCMD_SCRIPT_DASM, true, STATE_SCRIPT_RELOADED, "reload dasm.js"},
      {"reload fails", dasm, PLUGINCMD_SCRIPT_DASM, false, STATE_SCRIPT_UNLOADED_ON_RELOAD, "reload dasm.js"},
      {"loaded for another purpose", dasm, PLUGINCMD_SCRIPT_SMARTVIEW, true, STATE_SCRIPT_OTHER_PURPOSE, ""},
      {"other script", view, PLUGINCMD_SCRIPT_SMARTVIEW, true, STATE_SCRIPT_LOADED, "loaded view.js"},
  };
  for (const Case& c : cases) {
    _pluginReloadOk = c.reloadOk;
    _pluginCalls.clear();
    EXPECT_EQ(STATE_LoadScriptPlugin(c.kind, c.path), c.outcome) << c.what;
    EXPECT_EQ(_pluginCalls.value(_pluginCalls.size() - 1), QString::fromLatin1(c.lastCall)) << c.what;
  }
  EXPECT_EQ(STATE_LoadScriptPlugin(PLUGINCMD_SCRIPT_DASM, Touch("broken.js")), STATE_SCRIPT_NOT_LOADED);
}

}  // namespace
