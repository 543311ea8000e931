// main.cpp: one offscreen QApplication for the whole run, the services
// installed as the program entry installs them.
#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/wiring.h"
#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setStartDragDistance(30);
  APP_GuiThreadId = QThread::currentThreadId();
  MSG_Init();
  APP_InstallServices();
  return RUN_ALL_TESTS();
}
