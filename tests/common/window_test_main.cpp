// window_test_main.cpp: the entry of the window test programs: one
// offscreen QApplication for the whole run, the framework and the script
// constants started as the program entry starts them, and a temporary
// settings folder.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"
#include "script/vxconst.h"
#include "common/framework_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir config;
  setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  MSG_Init();
  TEST_StartFramework();
  VXAPI::InitConstList();
  return RUN_ALL_TESTS();
}
