// Closing the main window while a target is connected asks to stop the
// session and keeps the window open whatever the answer.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "device/device.h"
#include "mainwindow_env.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

QDialogButtonBox::StandardButton _answer = QDialogButtonBox::No;
QStringList _asked;

void _Answer(CMessageBox* box) {
  _asked << box->windowTitle() + ": " + box->labelMessage->text();
  box->buttonBox->button(_answer)->click();
}

}  // namespace

TEST(MainWindowClose, RefusedWhileConnected) {
  CMainWindow* w = TEST_MainWindow();
  CDevice* device = CDevice::Instance();
  ASSERT_TRUE(device);
  device->SetConnectedForTest(true);
  CMessageBox::ExecHook = _Answer;
  for (QDialogButtonBox::StandardButton answer : {QDialogButtonBox::No, QDialogButtonBox::Yes}) {
    _asked.clear();
    _answer = answer;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(GUI_ShuttingDown);
    ASSERT_EQ(_asked.size(), 1);
    EXPECT_TRUE(_asked[0].contains("Close this Session?")) << _asked[0].toStdString();
  }
  CMessageBox::ExecHook = nullptr;
  // Yes ended the session and armed the close its disconnect makes, which
  // would end this process's one window, and every later test with it.
  EXPECT_EQ(STATE_Session()->afterDisconnectAction, 3) << "the close goes on after the disconnect";
  STATE_Session()->afterDisconnectAction = 0;
  // The Yes answer's disconnect runs on the device thread against a probe
  // library this process has not loaded: its "not found" box (shown once a
  // process) is posted to this thread before the job ends. It is closed
  // here, or a later test would find a dialog open.
  device->WaitForJobCompletionOrTO(JT_DISCONNECT, true, 10000);
  device->SetConnectedForTest(false);
  QCoreApplication::sendPostedEvents();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<QMessageBox*>(top) && top->isVisible() && top->windowTitle() == "Vexo Error") top->close();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(GUI_ShuttingDown);
}
