// The native plug-in host with the libraries of platform/plugins: the
// refusals (each with its text, the library released), the library's hooks,
// its list-view calls into the RTOS window, and the host table's answers to
// malformed calls.
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "../common/log_capture.h"
#include "foundation/files/vxfile.h"
#include "plugins/osplugin.h"
#include "plugins/rtoswindow.h"

namespace {

QString Lib(const char* name) { return QStringLiteral(ZKOS_DIR "/%1.so").arg(QLatin1String(name)); }

// Whether a library of that file name is mapped into this process.
bool Mapped(const QString& path) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(path.toUtf8());
}

// The lines of the application log file (where the host's call lines go)
// and of standard output, for one test.
struct HostLog {
  TEST_LogCapture out;
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("app.log"));
  QString saved = APP_CmdLineOptions.logFile;
  HostLog() {
    APP_CmdLineOptions.logFile = path;
    APP_ResetLogPathCache();
    VxFile::OpenLogFile(VxFile::LOG_SLOT_APP, path.toUtf8().constData());
  }
  ~HostLog() {
    LOG_FlushFile();
    VxFile::CloseLogFile(VxFile::LOG_SLOT_APP);
    APP_CmdLineOptions.logFile = saved;
    APP_ResetLogPathCache();
  }
  std::string Text() {
    LOG_FlushFile();
    QFile f(path);
    return (f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string()) + out.Text();
  }
  int Count(const std::string& needle) {
    const std::string t = Text();
    int n = 0;
    for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + 1)) ++n;
    return n;
  }
};

struct NativeHostTest : ::testing::Test {
  HostLog log;
  QTemporaryDir dir;
  void TearDown() override { OSPLUGIN_UnloadAll(); }
};

TEST_F(NativeHostTest, BadLibrariesAreRefusedAndReleased) {
  QFile text(dir.filePath(QStringLiteral("text.so")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a library\n");
  text.close();
  const QString arm = dir.filePath(QStringLiteral("arm.so"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZKOS_ARM_OBJECT), arm));
  struct Case {
    QString path;
    const char* error;
  };
  const Case cases[] = {
      {dir.filePath(QStringLiteral("missing.so")), "Plugin libary was not found or could not be loaded"},
      {dir.path(), "Plugin libary was not found or could not be loaded"},  // a folder
      {text.fileName(), "Plugin libary was not found or could not be loaded"},
      {arm, "Plugin libary was not found or could not be loaded"},
      {Lib("zkernel_os_unresolved"), "Plugin libary was not found or could not be loaded"},
      {Lib("zkernel_os_noexport"), "Plugin does not provide all required functions"},
      {Lib("zkernel_os_noname"), "Plugin does not provide a valid name"},
      {Lib("zkernel_os_notable"), "Plugin does not provide required API structure"},
      {Lib("zkernel_os_overrun"), "Plugin does not provide required API structure"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSPLUGIN_Load(c.path), 0) << c.path.toStdString();
    EXPECT_EQ(OSPLUGIN_GetError(OSPLUGIN_KIND_OS), QString::fromLatin1(c.error)) << c.path.toStdString();
    EXPECT_FALSE(OSPLUGIN_IsLoaded());
    EXPECT_FALSE(Mapped(c.path)) << c.path.toStdString();
  }
  // The loader's own words and the missing exports are in the log.
  EXPECT_NE(log.Text().find("zkos_symbol_nothing_defines"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("missing exports: PLUGIN_GetVersion"), std::string::npos);
  EXPECT_NE(log.Text().find("wrote past its function table"), std::string::npos);
  // Hooks of nothing loaded give -1.
  EXPECT_EQ(OSPLUGIN_CallOnInit(), -1);
  EXPECT_EQ(OSPLUGIN_CallOnUpdate(0), -1);
  EXPECT_EQ(OSPLUGIN_GetTaskRegs(1), -1);
}

TEST_F(NativeHostTest, LoadHooksAndUnload) {
  const QString good = Lib("zkernel_os");
  ASSERT_EQ(OSPLUGIN_Load(good), 1) << OSPLUGIN_GetError(OSPLUGIN_KIND_OS).toStdString();
  EXPECT_TRUE(OSPLUGIN_IsLoaded());
  EXPECT_EQ(OSPLUGIN_GetName(OSPLUGIN_KIND_OS), QStringLiteral("ZKernel (native)"));
  EXPECT_EQ(OSPLUGIN_GetVersion(OSPLUGIN_KIND_OS), 102);
  EXPECT_TRUE(Mapped(good));
  EXPECT_EQ(OSPLUGIN_CallOnInit(), 0);
  EXPECT_EQ(OSPLUGIN_CallOnDebugStart(), 0);
  EXPECT_EQ(OSPLUGIN_CallOnDebugStart(), 0);  // once between two ends
  EXPECT_EQ(log.Count("OnDebugStart returns"), 1);
  EXPECT_EQ(OSPLUGIN_CallOnDebugEnd(), 0);
  // Without a program the library finds no task table.
  EXPECT_EQ(OSPLUGIN_CallOnUpdate(0), -1);
  QList<U64> addrs;
  EXPECT_EQ(OSPLUGIN_GetContextSwitchAddrs(&addrs), -1);
  // A second load unloads the first; unloading releases the library.
  ASSERT_EQ(OSPLUGIN_Load(good), 1);
  EXPECT_TRUE(OSPLUGIN_Unload(OSPLUGIN_KIND_OS));
  EXPECT_FALSE(OSPLUGIN_IsLoaded());
  EXPECT_FALSE(Mapped(good));
}

TEST_F(NativeHostTest, HostTableListViewAndMalformedCalls) {
  QWidget parent;
  CRTOSWindow* w = CRTOSWindow::Instance(&parent);
  const OSPLUGIN_HOST_API* h = OSPLUGIN_HostApi();
  ASSERT_EQ(h->Count, (uint32_t)OSPLUGIN_HOST_ENTRIES);
  const uint32_t view = h->DEBUGGER_GetListView(0);
  EXPECT_EQ(view, w->GetNameHash());
  EXPECT_EQ(h->DEBUGGER_GetListView(1), 0u);
  EXPECT_EQ(h->DEBUGGER_ListViewAddColumn(view, "Name"), 0);
  EXPECT_EQ(h->DEBUGGER_ListViewAddColumn(view, "State"), 0);
  EXPECT_EQ(w->GetCurrentViewName(), QStringLiteral("Task List"));
  EXPECT_EQ(h->DEBUGGER_ListViewAddRow(view), 0);
  EXPECT_EQ(h->DEBUGGER_ListViewSetValue(view, 0, 1, "Running"), 0);
  EXPECT_EQ(h->DEBUGGER_ListViewGetRowCount(view), 1);
  EXPECT_EQ(h->DEBUGGER_ListViewGetColumnCount(view), 2);
  EXPECT_EQ(h->DEBUGGER_ListViewGetColumnIndex(view, "state"), 1);
  char small[4];
  EXPECT_EQ(h->DEBUGGER_ListViewGetValue(view, 0, 1, small, sizeof small), 0);
  EXPECT_STREQ(small, "Run");  // cut to the buffer, terminated
  // Another handle: -1, and only AddColumn logs.
  EXPECT_EQ(h->DEBUGGER_ListViewAddColumn(view + 1, "X"), -1);
  EXPECT_NE(log.Text().find("Could not determine parent window of listview"), std::string::npos);
  EXPECT_EQ(h->DEBUGGER_ListViewAddRow(view + 1), -1);
  EXPECT_EQ(h->DEBUGGER_ListViewGetRowCount(view + 1), -1);
  // Null pointers, negative and huge counts.
  char buf[8];
  EXPECT_EQ(h->DEBUGGER_ReadMem(0x20000000, 4, nullptr), -1);
  EXPECT_EQ(h->DEBUGGER_ReadMem(0x20000000, 0, buf), -1);
  EXPECT_EQ(h->DEBUGGER_ReadMem(0x20000000, -4, buf), -1);
  EXPECT_EQ(h->DEBUGGER_ReadMem(0x20000000, 0x7FFFFFFF, buf), -1);
  EXPECT_EQ(h->DEBUGGER_GetVar(nullptr, buf, 4), -5);
  EXPECT_EQ(h->DEBUGGER_GetVar("x", nullptr, 4), -5);
  EXPECT_EQ(h->DEBUGGER_GetVar("x", buf, -1), -5);
  EXPECT_EQ(h->DEBUGGER_ListViewGetValue(view, 0, 0, nullptr, 8), -1);
  EXPECT_EQ(h->DEBUGGER_ListViewGetValue(view, 0, 0, buf, -1), -1);
  EXPECT_EQ(h->DEBUGGER_ListViewAddColumn(view, nullptr), -1);
  EXPECT_EQ(h->DEBUGGER_ListViewSetValue(view, 0, 0, nullptr), -1);
  EXPECT_EQ(h->DEBUGGER_GetSymInfo(nullptr, nullptr, nullptr, nullptr), -1);
  // An unknown symbol without a member: 0 with address and size 0.
  int32_t addr = 5;
  uint32_t size = 5;
  EXPECT_EQ(h->DEBUGGER_GetSymInfo("no_such_symbol", nullptr, &addr, &size), 0);
  EXPECT_EQ(addr, 0);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(log.Text().find("symbol no_such_symbol not found"), std::string::npos);
  delete w;
}

}  // namespace
