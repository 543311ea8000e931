// regtree_test.cpp: the session's register tree without a window or a GUI
// library: loads announce themselves to whatever shows the tree, the tree
// follows the project's SVD files through its service table, and registers
// and fields are found by name.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "common/log_capture.h"
#include "common/services_guard.h"
#include "state/regtree.h"

namespace {

QString _Board() { return QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/windows/registers/data/board.svd"); }

// The project's files as the fake service gives them; a null list: no
// device chosen yet.
QStringList* _projectFiles = nullptr;
bool _FakeProjectFiles(QStringList* files) {
  if (!_projectFiles) return false;
  *files = *_projectFiles;
  return true;
}

// Counts of the tree's announcements, for as long as the counter lives: the
// session's tree outlives the test that counts on it.
struct TREE_EVENTS {
  int aboutToReset = 0, reset = 0, discarded = 0;
  QMetaObject::Connection connections[3];
  explicit TREE_EVENTS(CRegisterTreeState* tree) {
    connections[0] = QObject::connect(tree, &CRegisterTreeState::AboutToBeReset, [this] { aboutToReset++; });
    connections[1] = QObject::connect(tree, &CRegisterTreeState::WasReset, [this] { reset++; });
    connections[2] = QObject::connect(tree, &CRegisterTreeState::Discarded, [this] { discarded++; });
  }
  ~TREE_EVENTS() {
    for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
  }
  TREE_EVENTS(const TREE_EVENTS&) = delete;
  TREE_EVENTS& operator=(const TREE_EVENTS&) = delete;
};

TEST(RegisterTreeState, EveryChangeOfTheNodesIsAnnouncedAroundIt) {
  TEST_EnsureCoreApp("state_tests");
  auto* tree = new CRegisterTreeState;
  TREE_EVENTS ev(tree);
  tree->LoadSvdFiles({_Board()});
  EXPECT_EQ(ev.aboutToReset, 1);
  EXPECT_EQ(ev.reset, 1);
  ASSERT_FALSE(tree->TopLevelGroups().isEmpty());
  EXPECT_EQ(tree->Files(), QStringList{_Board()});
  tree->Clear();
  EXPECT_EQ(ev.aboutToReset, 2);
  EXPECT_EQ(ev.reset, 2);
  EXPECT_TRUE(tree->TopLevelGroups().isEmpty());
  EXPECT_TRUE(tree->Files().isEmpty());
  // A tree that goes says so after its models were told to reset.
  delete tree;
  EXPECT_EQ(ev.aboutToReset, 3);
  EXPECT_EQ(ev.discarded, 1);
}

TEST(RegisterTreeState, TheSessionsTreeFollowsTheProjectsFiles) {
  TEST_EnsureCoreApp("state_tests");
  const STATE_REG_SERVICES fake = {_FakeProjectFiles};
  TEST_ServicesGuard<STATE_REG_SERVICES> guard(STATE_SetRegServices, STATE_GetRegServices, fake);
  CRegisterTreeState* tree = CRegisterTreeState::Session();
  tree->Clear();
  TREE_EVENTS ev(tree);

  // No files named yet: nothing is read, nothing found.
  _projectFiles = nullptr;
  EXPECT_FALSE(tree->LoadProjectFiles());
  EXPECT_EQ(STATE_FindRegister(QStringLiteral("SCB.CPUID")), nullptr);
  EXPECT_EQ(ev.aboutToReset, 0);

  QStringList files{_Board()};
  _projectFiles = &files;
  struct Case {
    const char* name;
    bool reg;     // a register by that name
    bool field;   // a field by that name
  };
  const Case cases[] = {
      {"Peripherals.SCB.CPUID", true, false},
      {"  peripherals.scb.cpuid ", true, false},    // case and blanks aside
      {"Peripherals.SCB.CPUID.PartNo", false, true},
      {"Peripherals.SCB", false, false},             // a peripheral
      {"Peripherals.SCB.NOSUCH", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STATE_FindRegister(QString::fromLatin1(c.name)) != nullptr, c.reg) << c.name;
    EXPECT_EQ(STATE_FindField(QString::fromLatin1(c.name)) != nullptr, c.field) << c.name;
  }
  // Read once: the same list does not read the files again.
  EXPECT_EQ(ev.aboutToReset, 1);
  const QAddrRanges ranges = STATE_RegisterAddrRanges(QStringLiteral("Peripherals.SCB.CPUID"));
  ASSERT_EQ(ranges.size(), 1);
  EXPECT_EQ(ranges.first().start, 0xE000ED00u);
  EXPECT_EQ(ranges.first().size, 4u);

  // The project drops its file: the tree empties with it.
  files.clear();
  EXPECT_EQ(STATE_FindRegister(QStringLiteral("Peripherals.SCB.CPUID")), nullptr);
  EXPECT_TRUE(tree->TopLevelGroups().isEmpty());
  _projectFiles = nullptr;
  tree->Clear();
}

}  // namespace
