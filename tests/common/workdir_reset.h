// workdir_reset.h: the working folder of a test program that runs the
// program's layers. The program's entry takes the folder it starts in as
// the start-up folder, where the process goes back once no project is open
// (opening a project makes the project's folder the working one); a test
// program calls TEST_KeepStartupDir() once from main() to do the same, and
// each of its tests then ends in that folder: a test that opened a project
// in a temporary folder, or changed the folder itself, leaves the next test
// neither that folder nor, once the temporary one is removed, a working
// folder that no longer exists.
#pragma once

#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include "foundation/app/appenv.h"

namespace testcommon {

class WorkDirReset : public ::testing::EmptyTestEventListener {
 public:
  explicit WorkDirReset(const QString& dir) : m_dir(dir) {}

 private:
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (QDir::currentPath() != m_dir) QDir::setCurrent(m_dir);
  }
  const QString m_dir;
};

}  // namespace testcommon

inline void TEST_KeepStartupDir() {
  APP_StartupDir = QDir::currentPath();
  ::testing::UnitTest::GetInstance()->listeners().Append(new testcommon::WorkDirReset(APP_StartupDir));
}
