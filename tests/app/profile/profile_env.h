// profile_env.h: the start of every code profile test on the profile
// fixture: the Cortex-M3 core support loaded, the program opened and its
// code in the instruction cache.
#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <cstring>
#include <string>

#include "app/wiring.h"
#include "common/firmware.h"
#include "common/shell.h"
#include "core/corehost.h"
#include "core/instcache.h"
#include "proginfo/proginfo.h"
#include "ui/windows/profile/cprof.h"

// Fails the calling test on any step; *elf gets the fixture's path.
inline void PROFILETEST_OpenFixture(std::string* elf) {
  COREHOST_SetPluginsDir(ZELTA_BIN_DIR "/Plugins");
  COREHOST_SelectInputs()->Interactive = false;
  CORE_PLUGIN_CONFIG c;
  memset(&c, 0, sizeof c);
  ASSERT_EQ(COREHOST_SelectPlugin(CORE_ID_CORTEX_M3, &c), 0);
  ASSERT_EQ(APP_InitCorePlugin(&c), 0);
  *elf = testcommon::FirmwareFile("profile_cm3", ".elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(*elf)), 0);
  INSTCACHE_Update(0);
}

// The fixture open, with the profile's four stores made and empty.
inline void PROFILETEST_OpenFixtureWithStores(std::string* elf) {
  PROFILETEST_OpenFixture(elf);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(CPROF_CreateStores(4), 0);
  CPROF_Reset();
}

// Every row of a CSV file as python3's csv module reads it.
inline QList<QStringList> PROFILETEST_ReadCsv(const QString& path) {
  const std::string json =
      testcommon::Shell("python3 -c 'import csv,sys,json; print(json.dumps(list(csv.reader(open(sys.argv[1], "
                      "newline=\"\")))))' '" + path.toStdString() + "'");
  QList<QStringList> rows;
  for (const QJsonValue& r : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
    QStringList row;
    for (const QJsonValue& f : r.toArray()) row << f.toString();
    rows << row;
  }
  return rows;
}
