// The main window's own commands over the automation socket with arguments
// they cannot use: a wrong count, a text where a number belongs, a
// 10,000-character text and bytes that are no UTF-8. Each line gets its
// error text back, the window's state stays as it was, and the server
// answers the next line. And how the window paints while lines come.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>

#include "commands/cmdtable.h"
#include "foundation/app/appvars.h"
#include "handlers_env.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/toolbar.h"

namespace {

// The commands whose slots the main window holds itself, by action name.
const char* const kCommands[] = {
    "DebugConnect", "DebugDisconnect", "DebugContinue", "DebugHalt", "DebugIsHalted", "DebugDownload",
    "TargetEraseChip", "FileOpenProjectInEditor", "FileSaveAll", "EditSelectAll",
    "FindText", "FindSrcFile", "FindFunc", "FindGlobalData", "ElfGetBaseAddr",
    "ElfGetFileClass", "ElfGetEntryPointPC", "ElfGetEntryFuncPC", "ElfGetEndianess", "ElfSetConfig",
    "ElfPrintSectionInfo", "OSAddContextSwitchSymbol", "ProjSetBPType", "ProjDisableSessionSave",
    "ProjSetTracePortWidth", "BreakClearAll", "BreakClearAllOnData", "BreakEnableAll", "BreakDisableAll",
    "BreakSetVectorCatch", "TraceClearAllPoints", "TraceReset", "ShowLine", "ShowInstTrace", "ShowNextResult",
    "ShowPrevResult", "ShowPC", "ShowPCLine", "ToolbarShow", "ToolbarClose", "ToolbarShowFile",
    "ToolbarShowViews", "ToolbarShowDebug", "ToolbarShowBreakpoints", "ToolbarShowCustom",
    "ToolbarAddCustomButton", "ToolbarRemoveCustomButton", "ToolbarEnableCustomButton",
    "ToolbarDisableCustomButton", "ToolbarPressButton"};

I32 CommandOf(const char* actionName) {
  for (I32 id = 0; id < 1000; id++) {
    QAction* a = CMD_GetAction(id);
    if (a && a->objectName() == QLatin1String("action") + QLatin1String(actionName)) return id;
  }
  return -1;
}

// What the commands could change by mistake.
QString State(CMainWindow* w) {
  QStringList s;
  for (CToolBar* t : w->toolBars) s << t->objectName() + (t->isHidden() ? "-" : "+");
  s << QString::number(w->m_CustomButtons.size()) << QString::number(w->windows.size());
  s << QString::number(APPVAR_Get(VAR_BREAKPOINT_TYPE)) << QString::number(APPVAR_Get(VAR_TRACE_PORT_WIDTH));
  return s.join(' ');
}

// Counts the main window's repaint requests that reach it (the held ones
// do not).
class Paints : public QObject {
 public:
  explicit Paints(QWidget* window) : m_window(window) { window->installEventFilter(this); }
  ~Paints() override {
    if (m_window) m_window->removeEventFilter(this);
  }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) count++;
    return false;
  }

 private:
  QPointer<QWidget> m_window;
};

QByteArray Line(const QString& name, const QList<QByteArray>& args) {
  QByteArray l = name.toUtf8() + " (";
  for (int i = 0; i < args.size(); i++) l += (i ? ", " : "") + args[i];
  return l + ")";
}

}  // namespace

TEST(MainWindowCommandsOverSocket, ArgumentsTheyCannotUse) {
  CMainWindow* w = handlers::Window();
  const QString before = State(w);
  const QByteArray longText = '"' + QByteArray(10000, 'x') + '"';
  const QByteArray notUtf8 = "\"\xff\xfe\xc3\x28 ab\"";
  // Commands that take any count or any text, as their slots are told.
  const QStringList anyCount = {"Debug.Halt", "File.OpenProjectInEditor", "Edit.SelectAll", "Find.Text",
                                "Find.SourceFile", "Find.Function", "Find.GlobalData"};
  const QStringList anyNumber = {"Elf.SetConfig", "Project.DisableSessionSave"};
  for (const char* action : kCommands) {
    const I32 id = CommandOf(action);
    ASSERT_GE(id, 0) << action;
    const QString name = CMD_GetName(id);
    if (name.isEmpty()) continue;  // a menu entry without a command line
    const std::string what = name.toStdString();
    const int n = CMD_GetNumParams(id);
    // One argument too many.
    QList<QByteArray> args;
    for (int i = 0; i <= n; i++) args << "1";
    handlers::RUN run = handlers::Socket(Line(name, args));
    if (!anyCount.contains(name)) {
      ASSERT_FALSE(run.lines.isEmpty()) << what;
      // The vector catch takes its one argument through the single-argument
      // fetch and then refuses what it got.
      EXPECT_TRUE(run.lines.last().startsWith("Wrong parameter count") ||
                  (name == "Break.SetVectorCatch" && run.lines.last().startsWith("Invalid parameter")))
          << what << ": " << run.lines.join(" / ").toStdString();
    }
    // Each argument in turn: texts where a number belongs, else the long
    // text and the broken bytes; the others hold usable values.
    for (int i = 0; i < n; i++) {
      QList<QByteArray> bad;
      for (int k = 0; k < n; k++) bad << (CMD_IsStringParam(id, k) ? QByteArray("\"Debug\"") : QByteArray("1"));
      if (CMD_IsStringParam(id, i)) {
        for (const QByteArray& v : {longText, notUtf8}) {
          bad[i] = v;
          handlers::Socket(Line(name, bad));
        }
        continue;
      }
      bad[i] = "\"abc\"";
      run = handlers::Socket(Line(name, bad));
      ASSERT_FALSE(run.lines.isEmpty()) << what;
      EXPECT_TRUE(run.lines.last().contains("wrong argument type")) << what << ": "
                                                                    << run.lines.join(" / ").toStdString();
      bad[i] = "0x1g";
      run = handlers::Socket(Line(name, bad));
      if (!anyNumber.contains(name)) {
        EXPECT_GE(run.lines.size(), 2) << what << " refuses 0x1g: " << run.lines.join(" / ").toStdString();
      }
    }
  }
  EXPECT_EQ(State(w), before);
  const handlers::RUN alive = handlers::Socket("Debug.IsHalted ()");
  EXPECT_EQ(alive.id, CMD_FindByName("Debug.IsHalted"));
  EXPECT_FALSE(alive.lines.isEmpty());
}

// A repaint asked for while a client's lines come is not painted at once,
// the first after a quiet spell neither: the client sends its next line as
// soon as it has an answer and would wait for that paint. It is painted
// once, a pace later.
TEST(MainWindowCommandsOverSocket, ARepaintWaitsForTheClientsNextLine) {
  CMainWindow* w = handlers::Window();
  // The last paint lies longer back than any pace, and no held request is
  // left to come: the next request is the first of a run of lines.
  {
    Paints settled(w);
    w->update();
    ASSERT_TRUE(handlers::WaitFor([&] { return settled.count > 0; }));
    QElapsedTimer quiet;
    quiet.start();
    int seen = settled.count;
    ASSERT_TRUE(handlers::WaitFor([&] {
      if (settled.count != seen) {
        seen = settled.count;
        quiet.restart();
      }
      return quiet.elapsed() > 250;
    }));
  }
  Paints paints(w);
  QElapsedTimer clock;
  clock.start();
  ASSERT_FALSE(handlers::Socket("Debug.IsHalted ()").lines.isEmpty());
  w->update();
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.count, 0) << "painted between the lines";
  ASSERT_TRUE(handlers::WaitFor([&] { return paints.count > 0; })) << "the held repaint was lost";
  EXPECT_GE(clock.elapsed(), 20);
}
