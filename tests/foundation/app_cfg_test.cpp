// Tests of the settings store: key paths, child keys, and the round trip
// through the per-user INI file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

#include "foundation/app/cfg.h"

namespace {

// Points the store's file at a folder of its own and empties the store on both sides of each test,
// because the CFG_ calls take no object and so share one store in the process. Without this, keys
// would carry over between tests.
class CfgFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Applies only to QSettings objects created afterwards, so it has to run before the first load
    // or save.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    CFG_Clear();
  }
  void TearDown() override { CFG_Clear(); }
  // The framework builds a new fixture object for each test, so each test gets a new folder,
  // deleted after TearDown.
  QTemporaryDir m_dir;
};

}  // namespace

// Group parts and key are joined by exactly one slash, whether or not a part ends or the key
// begins with one. With no groups there is no leading slash, and an empty key leaves the trailing
// one.
TEST(AppCfg, KeyPaths) {
  struct Case {
    QStringList groups;
    const char* key;
    const char* path;
  } cases[] = {
      {{"AppData", "QuickFind"}, "Width", "AppData/QuickFind/Width"},
      {{"AppData", "QuickFind"}, "/Width", "AppData/QuickFind/Width"},
      {{"AppData/", "QuickFind"}, "Width", "AppData/QuickFind/Width"},
      {{}, "Version", "Version"},
      {{"AppData"}, "", "AppData/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CFG_MakeKey(c.groups, c.key), c.path) << c.path;
}

TEST_F(CfgFixture, ValuesAndChildKeys) {
  const QStringList recent = {"AppData", "RecentProjects"};
  // The default is handed back but not stored: the next line still finds no value.
  EXPECT_EQ(CFG_GetValue(recent, "0", QVariant(42)), QVariant(42));
  EXPECT_FALSE(CFG_GetValue(recent, "0").isValid());
  // Written in the order 1, 0, so the sorted result below can't come from insertion order.
  CFG_SetValue(recent, "1", "b.vxdebug");
  CFG_SetValue(recent, "0", "a.vxdebug");
  CFG_SetValue(recent, "0", "a2.vxdebug");
  // Holds the group path in the middle, and the next key only shares its leading text; neither may
  // count as a child.
  CFG_SetValue({"Other", "AppData", "RecentProjects"}, "9", "not a child");
  CFG_SetValue({"AppData", "RecentProjectsX"}, "7", "neither");
  EXPECT_EQ(CFG_GetValue(recent, "0").toString(), "a2.vxdebug");
  EXPECT_TRUE(CFG_Contains(recent, "/1"));
  // Child keys come back with a leading slash, a form the lookups accept, as "/1" above shows.
  EXPECT_EQ(CFG_GetChildKeys(recent), QStringList({"/0", "/1"}));
  CFG_RemoveKey(recent, "1");
  CFG_RemoveKey(recent, "missing");
  EXPECT_FALSE(CFG_Contains(recent, "1"));
  EXPECT_EQ(CFG_GetChildKeys(recent), QStringList({"/0"}));
}

TEST_F(CfgFixture, RoundTripThroughIniFile) {
  const QStringList g = {"AppData", "QuickFind"};
  CFG_SetValue(g, "Width", 320);
  CFG_SetValue(g, "Keep", "kept");
  CFG_SetValue(g, "Drop", "dropped");
  CFG_SetValue({"AppData", "BreakpointDialog"}, "RecentExpressionsList", QStringList({"x > 1", "y"}));
  // An INI file doesn't keep a list of one or no items apart from a plain or invalid value, so
  // these two check that the type is restored.
  CFG_SetValue({"AppData"}, "RecentPrograms", QStringList({"only.elf"}));
  CFG_SetValue({"AppData"}, "RecentProjects", QStringList());
  // The explicit length is needed because the first byte is zero and would end the text.
  CFG_SetValue({"AppData"}, "WindowState", QByteArray("\x00\x01\xFF", 3));
  CFG_SetValue({"AppData", "DataBreakpointDialog"}, "Manual Data Location", true);
  ASSERT_TRUE(CFG_Save());
  EXPECT_TRUE(QFile::exists(m_dir.path() + "/MARVEK/Zelta.conf"));

  // next run: the key removed during the run is gone from the store
  CFG_Clear();
  CFG_Load();
  EXPECT_EQ(CFG_GetValue(g, "Width").toInt(), 320);
  // The key is already in the file, so the save has to delete it there and not just write the keys
  // that remain.
  CFG_RemoveKey(g, "Drop");
  ASSERT_TRUE(CFG_Save());

  CFG_Clear();
  CFG_Load();
  EXPECT_EQ(CFG_GetValue(g, "Keep").toString(), "kept");
  EXPECT_FALSE(CFG_Contains(g, "Drop"));
  QVariant list = CFG_GetValue({"AppData", "BreakpointDialog"}, "RecentExpressionsList");
  EXPECT_EQ(list.typeId(), QMetaType::QStringList);
  EXPECT_EQ(list.toStringList(), QStringList({"x > 1", "y"}));
  for (const char* key : {"RecentPrograms", "RecentProjects"}) {
    QVariant v = CFG_GetValue({"AppData"}, key);
    EXPECT_EQ(v.typeId(), QMetaType::QStringList) << key;
  }
  EXPECT_EQ(CFG_GetValue({"AppData"}, "RecentPrograms").toStringList(), QStringList({"only.elf"}));
  QVariant bytes = CFG_GetValue({"AppData"}, "WindowState");
  EXPECT_EQ(bytes.typeId(), QMetaType::QByteArray);
  EXPECT_EQ(bytes.toByteArray(), QByteArray("\x00\x01\xFF", 3));
  EXPECT_TRUE(CFG_GetValue({"AppData", "DataBreakpointDialog"}, "Manual Data Location").toBool());
  // Reads the file past the store, so a key merely hidden by the store would show up here.
  QSettings raw("MARVEK", "Zelta");
  EXPECT_FALSE(raw.contains("AppData/QuickFind/Drop"));
}
