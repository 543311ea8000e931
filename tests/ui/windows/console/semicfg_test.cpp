// semicfg_test.cpp: the semihosting settings list (parsing, numbers, the
// unknown-key and bad-value reports) and the permission check of host file
// operations: absent keys ask, 1 and other non-zero values allow, 0 denies;
// only an explicit Yes allows what is asked, a box that is not shown denies.
#include <optional>
#include <gtest/gtest.h>

#include <QPushButton>

#include "common/services_guard.h"
#include "foundation/app/log.h"
#include "ui/widgets/messagebox.h"
#include "ui/windows/console/semicfg.h"

namespace {

// The tests fill the global list SEMICFG_Settings through SEMICFG_Parse, call the lookup and
// permission functions on it, and judge them by their results and two recorders: log lines
// gathered in _logged and questions counted in _asked. The fixture hooks the message box, so a
// question is answered at once with _answer and no test waits for a user. List, hook and recorders
// are globals, so the fixture resets them around the tests.
QStringList _logged;
void _RecordLog(const QString& text, int) { _logged.append(text); }
const LOG_SERVICES _logServices = {_RecordLog, nullptr};

int _asked = 0;
QDialogButtonBox::StandardButton _answer = QDialogButtonBox::No;
// Runs in place of showing the box: it counts the question, then feeds the chosen button through
// the box's own click handler, so the answer takes the normal path.
void _Answer(CMessageBox* box) {
  _asked++;
  box->OnButtonClicked(box->buttonBox->button(_answer));
}

class SemiCfg : public ::testing::Test {
 protected:
  void SetUp() override {
    _logged.clear();
    _asked = 0;
    log.emplace(LOG_SetServices, LOG_GetServices, _logServices);
    CMessageBox::ExecHook = _Answer;
    SEMICFG_Settings.clear();
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    // NoBoxIsNo sets this flag; left true, it would turn the questions of later tests into
    // refusals.
    CMessageBox::BoxOpen = false;
    log.reset();
    SEMICFG_Settings.clear();
  }
  std::optional<TEST_ServicesGuard<LOG_SERVICES>> log;
};

}  // namespace

TEST_F(SemiCfg, ParseNumbersAndValidation) {
  // Blanks around keys and values go, and entries without a key or a value are dropped. A second
  // "=" ends the value, so "a=b" is kept as "a". Unknown keys and bad numbers stay in the list
  // until SEMICFG_Validate reports them.
  SEMICFG_Parse(QStringLiteral(" ModeBP = 1 ,, AllowRemove=2,=x,Empty=,TargetCmdLine=a=b,Bogus=1,BPAddress=zz"));
  EXPECT_EQ(SEMICFG_ToString(), QStringLiteral("ModeBP=1,AllowRemove=2,TargetCmdLine=a,Bogus=1,BPAddress=zz"));
  SEMICFG_Validate();
  EXPECT_TRUE(_logged.contains(QStringLiteral("Unknown semihosting setting: Bogus")));
  EXPECT_TRUE(_logged.contains(QStringLiteral("Invalid semihosting setting value: BPAddress=zz")));
  EXPECT_EQ(SEMICFG_GetNumber(QStringLiteral("BPAddress")), 0u);
  // An absent key gives all ones, which keeps it apart from a stored 0 or an unreadable value,
  // both of which read as 0.
  EXPECT_EQ(SEMICFG_GetNumber(QStringLiteral("ExitMode")), ~0ull);
  const struct {
    U64 value;
    // Values up to 9 are written in decimal and larger ones in hex: 10 becomes "0xA".
    const char* text;
  } numbers[] = {{536875008, "0x20001000"}, {9, "9"}, {10, "0xA"}};
  for (const auto& n : numbers) {
    SEMICFG_SetNumber(QStringLiteral("BPAddress"), n.value);
    EXPECT_EQ(SEMICFG_Settings[SEMICFG_Find(QStringLiteral("BPAddress"))].second, QLatin1String(n.text));
    EXPECT_EQ(SEMICFG_GetNumber(QStringLiteral("BPAddress")), n.value);
  }
  // A leading zero means octal, so "010" is 8.
  EXPECT_EQ(SEMICFG_ReadNumber(QStringLiteral("010"), nullptr), 8u);
}

TEST_F(SemiCfg, PermissionMatrix) {
  struct Case {
    const char* settings;
    U32 operation;
    U32 mode;
    QDialogButtonBox::StandardButton answer;
    int asked;
    I32 result;
  };
  const U32 R = SEMICFG_MODE_READ, W = SEMICFG_MODE_WRITE;
  // Operation 1 is open, 14 remove and 15 rename. Opening for R | W needs both open keys: with
  // just AllowOpenRead=1 the write half still has to be asked, and the No refuses the whole
  // request.
  const Case cases[] = {
      {"", 1, W, QDialogButtonBox::Yes, 1, SEMICFG_ALLOWED},
      {"", 1, W, QDialogButtonBox::No, 1, SEMICFG_REFUSED},
      {"AllowOpenWrite=1", 1, W, QDialogButtonBox::No, 0, SEMICFG_ALLOWED},
      {"AllowOpenWrite=0", 1, W, QDialogButtonBox::Yes, 0, SEMICFG_REFUSED},
      {"AllowOpenRead=1", 1, R | W, QDialogButtonBox::No, 1, SEMICFG_REFUSED},
      {"AllowOpenRead=1", 1, R, QDialogButtonBox::No, 0, SEMICFG_ALLOWED},
      {"AllowRemove=2", 14, 0, QDialogButtonBox::No, 0, SEMICFG_ALLOWED},
      {"AllowRename=0", 15, 0, QDialogButtonBox::Yes, 0, SEMICFG_REFUSED},
      {"", 15, 0, QDialogButtonBox::Yes, 1, SEMICFG_ALLOWED},
      {"", 5, 0, QDialogButtonBox::No, 0, SEMICFG_ALLOWED},  // not a file operation
  };
  for (const Case& c : cases) {
    // Parsing must replace the list, not add to it: the empty row after AllowRename=0 expects a
    // question again.
    SEMICFG_Parse(QLatin1String(c.settings));
    _asked = 0;
    _answer = c.answer;
    EXPECT_EQ(SEMICFG_AskPermission(c.operation, c.mode, QStringLiteral("/tmp/f"), QString()), c.result)
        << c.settings << " op " << c.operation;
    EXPECT_EQ(_asked, c.asked) << c.settings << " op " << c.operation;
  }
  SEMICFG_Parse(QStringLiteral("AllowOpenWrite=0"));
  _logged.clear();
  SEMICFG_AskPermission(1, W, QStringLiteral("/tmp/f"), QString());
  EXPECT_EQ(_logged, QStringList{"Command SysOpen with mode write only not permitted."});
}

// Another box already open: the question is not shown, and that is a No.
TEST_F(SemiCfg, NoBoxIsNo) {
  CMessageBox::BoxOpen = true;
  EXPECT_EQ(SEMICFG_AskPermission(14, 0, QStringLiteral("/tmp/f"), QString()), SEMICFG_REFUSED);
  EXPECT_EQ(_asked, 0);
  EXPECT_TRUE(_logged.contains(QStringLiteral("Command SysRemove not executed: rejected by user.")));
}

TEST_F(SemiCfg, RememberedAnswersStoreTheNeededKeys) {
  // An open for both modes stores two keys from one answer; a refusal is stored as 0, not left
  // out, since an absent key would ask again.
  SEMICFG_RememberPermission(1, SEMICFG_MODE_READ | SEMICFG_MODE_WRITE, SEMICFG_ALLOWED);
  SEMICFG_RememberPermission(14, 0, SEMICFG_REFUSED);
  EXPECT_EQ(SEMICFG_ToString(), QStringLiteral("AllowOpenRead=1,AllowOpenWrite=1,AllowRemove=0"));
}
