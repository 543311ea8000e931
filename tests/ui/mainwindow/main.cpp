// main.cpp: one offscreen QApplication for the whole run, the framework
// started as the program entry starts it.
#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"
#include "common/framework_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  MSG_Init();
  TEST_StartFramework();
  return RUN_ALL_TESTS();
}

