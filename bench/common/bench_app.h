// bench_app.h: the application as the benchmarks that drive it whole set it
// up: the main window shown offscreen with the program's wiring and fresh
// per-user settings, and the demo program prepared for a debug session on
// the simulated Cortex-M3.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMutexLocker>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <string>

#include "app/wiring.h"
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/firmware.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/probelib.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/msgcatalog.h"
#include "project/project.h"
#include "proginfo/proginfo.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"

namespace benchapp {

inline std::string DemoElf() { return testcommon::FirmwareFile("demo_cm3_O0_dw5", ".elf"); }

// The command's result; -1 when it was refused (a greyed-out command).
inline I64 Run(const char* command, const CMD_VALUES& args = {}) {
  return CMD_Execute(CMD_FindByName(QString::fromLatin1(command)), args);
}

// Debug.Stop and the wait until the session has ended for the whole
// program: the device disconnected and the main window told. The device is
// done first; the report reaches the main window behind the results still
// on their way (a window with hundreds of rows has as many reads in
// flight), and until then Debug.Start stays greyed out and is refused.
// False on the deadline.
inline bool StopSession() {
  CDevice* d = GetDevice();
  const auto ended = [d] { return !d->IsConnected() && APPVAR_Get(VAR_CONNECTED) == 0; };
  if (ended()) return true;
  Run("Debug.Stop");
  return QTest::qWaitFor(ended, 20000);
}

// A program on a simulated core as the project's program (the demo on the
// Cortex-M3 unless named), the session to break at main and be complete
// there; `projectScript` loads an empty project script.
inline bool PrepareSimSession(int coreId = CORE_ID_CORTEX_M3, const std::string& elfPath = DemoElf(),
                              const char* device = "VexoSim-CM3", bool projectScript = true) {
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c{};
  if (COREHOST_SelectPlugin(coreId, &c) != 0 || APP_InitCorePlugin(&c) != 0) return false;
  const QString elf = QString::fromStdString(elfPath);
  if (ELF_Open(elf) != 0) return false;
  CProject::Instance()->SetProgramFile(elf);
  CMainWindow* w = GetMainWindow();
  w->SetBreakAtSymbol(QStringLiteral("main"));
  w->SetStartupCompletionPoint(QStringLiteral("main"));
  if (projectScript) SCR_LoadScript(QStringLiteral("int unused;\n"));
  Run("Project.SetDevice", {QString::fromLatin1(device)});
  Run("Project.SetHostIF", {QStringLiteral("USB")});
  Run("Debug.SetConnectMode", {0});
  Run("Debug.SetResetMode", {1});
  QTest::qWait(100);  // the device's configuration jobs
  return true;
}

// Whether pc lies in the program's function of that name: a breakpoint on a
// function's name stops where its body begins, past the entry.
inline bool PcInFunction(const char* name, U64 pc) {
  QMutexLocker lock(&ProgramInfoMutex);
  const ELF_SYM_HANDLES f = ELF_FindSymbolsByName(QString::fromLatin1(name), true, false, false, false, false);
  if (f.isEmpty()) return false;
  const CAddrRange r = ELF_GetSymAddrRange(f.first());
  return pc >= r.start && pc < r.start + r.size;
}

// Shows the main window, waits for its start-up to finish and runs the
// benchmarks. With `binDir` the plug-ins and the probe library come from
// the build and the automation port is left to the system, as a debug
// session needs.
inline int RunWithMainWindow(int argc, char** argv, const char* binDir) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  APP_GuiThreadId = QThread::currentThreadId();  // as the program's entry has it
  MSG_Init();
  APP_InstallServices();
  if (binDir) {
    COREHOST_SetPluginsDir((std::string(binDir) + "/Plugins").c_str());
    PROBELIB_ResetForTest(binDir);
    APP_CmdLineOptions.port = QStringLiteral("0");
  }
  CMainWindow* w = GetMainWindow();
  w->show();
  if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace benchapp
