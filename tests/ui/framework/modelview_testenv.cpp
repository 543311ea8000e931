// modelview_testenv.cpp: the shared helpers of the model-view window tests.
#include "ui/framework/modelview_testenv.h"

#include <QAction>
#include <QObject>
#include <cstdlib>
#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "foundation/app/cmdids.h"
#include "common/framework_env.h"
#include "ui/framework/window.h"

// Gives the tests one shared QApplication and carries out the expand and collapse commands that
// windows issue. MV_App creates the application only when there is none, and in that case also
// starts the framework, once. The recorder logs the commands; its slots take the window name from
// the first argument, search all widgets for a matching CWindow and let that one act.
QApplication* MV_App() {
  static bool ownApp = !qApp;
  if (!qApp) {
    static int argc = 1;
    static char name[] = "framework_tests";
    static char* argv[] = {name, nullptr};
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
  }
  // A test main that made the application started the framework too.
  static bool initialised = [] {
    if (ownApp) TEST_StartFramework();
    return true;
  }();
  (void)initialised;
  QApplication::setStartDragDistance(30);
  return static_cast<QApplication*>(QCoreApplication::instance());
}

static CWindow* _WindowNamed(const QString& name) {
  for (QWidget* w : QApplication::allWidgets())
    if (CWindow* window = qobject_cast<CWindow*>(w); window && window->IsMatched(name)) return window;
  return nullptr;
}

// The comma expression runs MV_App first, so the application exists before the recorder member is
// built.
MV_CommandRecorder::MV_CommandRecorder(std::initializer_list<int> ids) : m_recorder((MV_App(), ids)) {
  for (int id : {CMD_WINDOW_EXPAND_ALL, CMD_WINDOW_COLLAPSE_ALL})
    CMD_ConnectSlot(
        id, &m_context,
        [id] {
          CWindow* w = _WindowNamed(CMD_GetArgs(id).value(0));
          if (!w) return;
          if (id == CMD_WINDOW_EXPAND_ALL) w->ExpandAll();
          else w->CollapseAll();
        },
        false);
}

QStringList MV_CommandRecorder::Runs() const {
  QStringList texts;
  for (const TEST_CommandRecorder::RUN& run : m_recorder.runs)
    texts << CMD_GetName(run.id) + ": " + run.args.join(" | ");
  return texts;
}
