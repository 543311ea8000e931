// main.cpp: one offscreen QApplication for the whole run, the framework
// started as the program entry starts it, and a settings folder of its own.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"
#include "common/framework_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir config;
  setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  MSG_Init();
  TEST_StartFramework();
  return RUN_ALL_TESTS();
}
