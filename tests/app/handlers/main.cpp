// main.cpp: an offscreen application with the program's wiring, a fresh
// settings folder, the probe and core plug-ins from the build, and the main
// window built, shown and joined to the harness once for all tests.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/wiring.h"
#include "common/workdir_reset.h"
#include "core/corehost.h"
#include "device/device.h"
#include "device/gdb/gdbsession.h"
#include "device/probelib.h"
#include "foundation/app/appvars.h"
#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "handlers_env.h"
#include "script/scrhost.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/windows/code/sourceeditor.h"
#include "ui/windows/code/sourcewindow.h"
#include "project/project.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"

namespace handlers {
void Install(CMainWindow* w);
void Uninstall();
namespace {
QString _tempDir;
}
QString TempDir() { return _tempDir; }
}  // namespace handlers

namespace {

// All tests of the run share one main window, device and project.
class EachTestAlone : public ::testing::EmptyTestEventListener {
 public:
  EachTestAlone() : _projectPath(SCR_GetProjectFilePath()), _projectScript(SCR_GetScriptText()) {
    for (int id = 0; id < APPVAR_COUNT; id++) {
      _values[id] = APPVAR_Get(id);
      _texts[id] = APPVAR_GetText(id);
    }
    GDB_GetServerAddress(&_gdbIp, &_gdbPort);
    for (int id = 0; id < COLOR_COUNT; id++) _colors[id] = ColorTable[id];
    for (int slot = 0; slot < FONT_COUNT; slot++) {
      _fonts[slot] = GUI_GetFont(slot);
      _savedFonts[slot] = GUI_GetFont(slot, true);
    }
  }

 private:
  // A box no test expected would wait for a user forever (and with it every
  // later test of the run): it fails the test, names itself and is cancelled.
  void OnTestStart(const ::testing::TestInfo&) override {
    _svdFiles = CProject::Instance()->GetSvdFiles();
    if (CMessageBox::ExecHook) return;
    CMessageBox::ExecHook = [](CMessageBox* box) {
      ADD_FAILURE() << "unexpected box \"" << box->windowTitle().toStdString() << "\": "
                    << box->labelMessage->text().toStdString();
      for (QDialogButtonBox::StandardButton b : {QDialogButtonBox::Cancel, QDialogButtonBox::No, QDialogButtonBox::Ok})
        if (QAbstractButton* button = box->buttonBox->button(b)) return box->OnButtonClicked(button);
      box->reject();
    };
  }
  // Every test starts as a test run alone does: nothing connected, the
  // start-up project script and system variables, the default GDB server
  // address, no answerer and forcing on. What a test leaves behind (a
  // program opened through the commands sets the start-up's break at main)
  // would otherwise reach every later test of the run.
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Reactions the test's last steps posted (a device change adds the
    // core's register description) happen now, not in the next test.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A popup the test opened (a quick find) would take the next test's keys.
    for (int n = 0; QApplication::activePopupWidget() && n < 100; n++) QApplication::activePopupWidget()->close();
    // A modeless dialog a test's command showed (the find dialog of a
    // Find.TextInFiles) would still show in the next test, which would take
    // it for one its own command opened.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(top) && top->isVisible()) top->hide();
    // A document a test edited and left open would make the next test's
    // Debug.Start ask whether the sources still match.
    if (CSourceWindow* source = CSourceWindow::Existing();
        source && (source->HasModifiedDocument() || source->HasDocumentWithUnsavedChanges())) {
      source->GetTextEditor()->CloseAllDocuments();
      source->ResetFileSaveStates();
      source->CloseAll();
    }
    // A test of the window's close may leave it hidden; every test starts
    // with the window shown, as the program runs.
    if (CMainWindow* w = GetMainWindow(); w && w->isHidden()) {
      w->show();
      if (!QTest::qWaitForWindowExposed(w)) ADD_FAILURE() << "the main window does not show again";
    }
    CMessageBox::ExecHook = nullptr;
    handlers::SetForceEnabled(true);
    if (GetDevice()->IsConnected()) {
      handlers::Console(QStringLiteral("Debug.Stop ()"));
      if (!handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); }))
        ADD_FAILURE() << "the target does not disconnect";
    }
    if (SCR_GetProjectFilePath() != _projectPath || SCR_GetScriptText() != _projectScript) {
      SCR_SetProjectFilePath(_projectPath);
      if (_projectScript.isEmpty()) SCR_Release();
      else SCR_LoadScript(QString::fromUtf8(_projectScript));
    }
    for (int id = 0; id < APPVAR_COUNT; id++) {
      if (APPVAR_Rows[id].width == 0 && APPVAR_GetText(id) != _texts[id]) APPVAR_SetText(id, _texts[id]);
      if (APPVAR_Rows[id].width != 0 && APPVAR_Get(id) != _values[id]) APPVAR_Set(id, _values[id]);
    }
    // Files a test added would be the next test's register windows.
    CProject* project = CProject::Instance();
    if (project->GetSvdFiles() != _svdFiles) {
      project->ClearSvdFiles();
      for (const QString& f : _svdFiles) project->AddSvdFile(f);
    }
    // A colour or font a test set (Edit.Color, Edit.Font) would draw every
    // later test's windows: a red program-counter row under dark text.
    for (int id = 0; id < COLOR_COUNT; id++) {
      if (ColorTable[id].current != _colors[id].current) GUI_SetColor(id, QColor::fromRgba(_colors[id].current), false);
      ColorTable[id].saved = _colors[id].saved;
    }
    for (int slot = 0; slot < FONT_COUNT; slot++) {
      if (GUI_FontsDiffer(GUI_GetFont(slot, true), _savedFonts[slot])) GUI_SetFont(slot, _savedFonts[slot], true);
      if (GUI_FontsDiffer(GUI_GetFont(slot), _fonts[slot])) GUI_SetFont(slot, _fonts[slot], false);
    }
    U32 ip = 0;
    U16 port = 0;
    GDB_GetServerAddress(&ip, &port);
    if (ip != _gdbIp || port != _gdbPort)
      GDB_SetServerAddress(QStringLiteral("%1.%2.%3.%4:%5")
                               .arg(_gdbIp >> 24).arg((_gdbIp >> 16) & 0xFF).arg((_gdbIp >> 8) & 0xFF)
                               .arg(_gdbIp & 0xFF).arg(_gdbPort).toLatin1().constData());
  }

  const QString _projectPath;
  const QByteArray _projectScript;
  QStringList _svdFiles;
  I64 _values[APPVAR_COUNT];
  QString _texts[APPVAR_COUNT];
  COLOR_TABLE_ROW _colors[COLOR_COUNT];
  QFont _fonts[FONT_COUNT];
  QFont _savedFonts[FONT_COUNT];
  U32 _gdbIp = 0;
  U16 _gdbPort = 0;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir home;
  handlers::_tempDir = home.path();
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  setenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit().constData(), 1);
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  TEST_KeepStartupDir();
  QApplication app(argc, argv);
  // As the program's entry has it: notifications made on this thread reach
  // the listeners at once (a resume's hidden breakpoints go before it).
  APP_GuiThreadId = QThread::currentThreadId();
  MSG_Init();
  APP_InstallServices();
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  PROBELIB_ResetForTest(ZELTA_BIN_DIR);
  APP_CmdLineOptions.port = QStringLiteral("0");
  CMainWindow* w = GetMainWindow();
  w->show();
  if (!QTest::qWaitFor([w] { return w->continuationDone; }, 20000)) return 3;
  handlers::Install(w);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EachTestAlone);
  const int status = RUN_ALL_TESTS();
  handlers::Uninstall();
  return status;
}
