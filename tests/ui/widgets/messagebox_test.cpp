// Message box: remembered answers, their expiry, the one-box rule, deferred
// notifications and the texts of the standard prompts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <functional>
#include <QPushButton>
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "foundation/data/ranges.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/qtenv.h"
#include "ui/widgets/widgets_hooks.h"
#include "common/services_guard.h"

namespace {

I64 fakeNow = 1'800'000'000'000;  // ms since 1970, in 2027
I64 FakeNow() { return fakeNow; }

// What the simulated user does with the next box.
struct USER_ACTION {
  QDialogButtonBox::StandardButton button = QDialogButtonBox::NoButton;  // NoButton: Escape
  bool tick = false;
};
USER_ACTION nextAction;
int boxesShown = 0;
QString lastTitle, lastText, lastCheckText;
bool lastCheckVisible = false;

void AnswerBox(CMessageBox* box) {
  ++boxesShown;
  lastTitle = box->windowTitle();
  lastText = box->labelMessage->text();
  lastCheckText = box->checkBoxDoNotShowAgain->text();
  lastCheckVisible = !box->checkBoxDoNotShowAgain->isHidden();
  box->checkBoxDoNotShowAgain->setChecked(nextAction.tick);
  if (nextAction.button == QDialogButtonBox::NoButton) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &esc);
    return;
  }
  QPushButton* b = box->buttonBox->button(nextAction.button);
  if (!b && nextAction.button == QDialogButtonBox::Yes) b = box->buttonBox->button(QDialogButtonBox::Ok);
  ASSERT_NE(b, nullptr);
  b->click();
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_App();
    CFG_Clear();
    CMessageBox::NowMs = FakeNow;
    CMessageBox::ExecHook = AnswerBox;
    boxesShown = 0;
    nextAction = USER_ACTION();
    APPVAR_Set(PREF_DIALOG_SHOW_DNSA, 1);
  }
  void TearDown() override {
    CMessageBox::ExecHook = nullptr;
    CFG_Clear();
  }
  static int Ask(const QString& text, I32 hours, bool* permanentYes = nullptr,
                 QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Yes | QDialogButtonBox::No) {
    return CMessageBox::Show("Title", text, hours, "question-48.png", buttons, 1, permanentYes);
  }
};

TEST_F(MessageBoxTest, AnswersAreReportedByRole) {
  struct Case { QDialogButtonBox::StandardButtons buttons; QDialogButtonBox::StandardButton click; int result; };
  const Case cases[] = {
    {QDialogButtonBox::Ok, QDialogButtonBox::Ok, 1},
    {QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::Yes, 1},
    {QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No, 0},
    {QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel, QDialogButtonBox::Cancel, 2},
    {QDialogButtonBox::Ok, QDialogButtonBox::NoButton, 2},  // Escape
  };
  for (const Case& c : cases) {
    nextAction.button = c.click;
    EXPECT_EQ(Ask("question", 0, nullptr, c.buttons), c.result) << int(c.click);
  }
  EXPECT_EQ(boxesShown, 5);
}

TEST_F(MessageBoxTest, PermanentChoicesSuppressTheBox) {
  struct Case { QDialogButtonBox::StandardButton click; I32 hours; int result; bool permanentYes; };
  const Case cases[] = {
    {QDialogButtonBox::Yes, -2, 1, true},
    {QDialogButtonBox::Yes, -1, 1, true},
    {QDialogButtonBox::No, -2, 0, false},
  };
  for (const Case& c : cases) {
    CFG_Clear();
    const QString text = QString("permanent %1 %2").arg(int(c.click)).arg(c.hours);
    nextAction = {c.click, true};
    bool permanentYes = !c.permanentYes;
    EXPECT_EQ(Ask(text, c.hours, &permanentYes), c.result);
    EXPECT_EQ(permanentYes, c.permanentYes);
    boxesShown = 0;
    nextAction = {QDialogButtonBox::NoButton, false};
    permanentYes = !c.permanentYes;
    EXPECT_EQ(Ask(text, c.hours, &permanentYes), c.result);
    EXPECT_EQ(permanentYes, c.permanentYes);
    EXPECT_EQ(boxesShown, 0) << text.toStdString();
    // Exec reports the remembered answer as Yes or No.
    CMessageBox* box = CMessageBox::Create("other title", text, 0, QString(), QDialogButtonBox::Ok);
    EXPECT_EQ(box->Exec(), c.result ? QDialogButtonBox::Yes : QDialogButtonBox::No);
    delete box;
  }
}

TEST_F(MessageBoxTest, TimedChoicesExpire) {
  struct Case { I32 hours; I64 laterMs; bool suppressed; const char* checkText; };
  const Case cases[] = {
    {2, 2 * 3600000 - 1, true, "Do not show again for 2 hours"},
    {2, 2 * 3600000, false, "Do not show again for 2 hours"},
    {24, 23 * 3600000, true, "Do not show again today"},
    {24, 24 * 3600000 + 1, false, "Do not show again today"},
  };
  for (const Case& c : cases) {
    CFG_Clear();
    fakeNow = 1'800'000'000'000;
    nextAction = {QDialogButtonBox::Yes, true};
    EXPECT_EQ(Ask("timed", c.hours), 1);
    EXPECT_EQ(lastCheckText, c.checkText);
    fakeNow += c.laterMs;
    boxesShown = 0;
    nextAction = {QDialogButtonBox::No, false};
    EXPECT_EQ(Ask("timed", c.hours), c.suppressed ? 1 : 0) << c.hours << " " << c.laterMs;
    EXPECT_EQ(boxesShown, c.suppressed ? 0 : 1);
  }
  fakeNow = 1'800'000'000'000;
}

TEST_F(MessageBoxTest, WhatIsNotStored) {
  // Cancel with the box ticked stores nothing.
  nextAction = {QDialogButtonBox::Cancel, true};
  EXPECT_EQ(Ask("cancelled", -2, nullptr, QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel),
            2);
  EXPECT_EQ(CMessageBox::LoadChoiceForText("cancelled"), 0u);
  // Period 0 stores nothing and shows no check box.
  nextAction = {QDialogButtonBox::Yes, true};
  Ask("no period", 0);
  EXPECT_FALSE(lastCheckVisible);
  EXPECT_EQ(CMessageBox::LoadChoiceForText("no period"), 0u);
  // A garbage stored value reads as no choice.
  nextAction = {QDialogButtonBox::Yes, true};
  Ask("garbage", -2);
  const QStringList keys = CFG_GetChildKeys({"AppData", "MessageTimeouts"});
  ASSERT_EQ(keys.size(), 1);
  CFG_SetValue({"AppData", "MessageTimeouts"}, keys.first(), "xyz");
  EXPECT_EQ(CMessageBox::LoadChoiceForText("garbage"), 0u);
  // A choice stored under the old key form (the text's 32-bit hash) is
  // ignored: the user is asked again.
  CFG_SetValue({"AppData", "MessageTimeouts"}, QString::number(UTIL_HashString("old form")), 0xFFFFFFFEull);
  boxesShown = 0;
  nextAction = {QDialogButtonBox::No, false};
  EXPECT_EQ(Ask("old form", -2), 0);
  EXPECT_EQ(boxesShown, 1);
}

TEST_F(MessageBoxTest, SharedByTextNotTitleAndResettable) {
  nextAction = {QDialogButtonBox::Yes, true};
  EXPECT_EQ(CMessageBox::Show("First", "same text", -2, QString(), QDialogButtonBox::Yes | QDialogButtonBox::No, 1,
                              nullptr), 1);
  boxesShown = 0;
  nextAction = {QDialogButtonBox::No, false};
  EXPECT_EQ(CMessageBox::Show("Second", "same text", -2, QString(), QDialogButtonBox::Ok, 1, nullptr), 1);
  EXPECT_EQ(boxesShown, 0);
  EXPECT_EQ(Ask("same texT", -2), 0);  // one character differs
  EXPECT_EQ(boxesShown, 1);
  CMessageBox::ResetAllTimeouts();
  EXPECT_EQ(Ask("same text", -2), 0);
  EXPECT_EQ(boxesShown, 2);
}

TEST_F(MessageBoxTest, PreferenceHidesCheckBoxButChoicesStillApply) {
  nextAction = {QDialogButtonBox::Yes, true};
  Ask("pref", -2);
  EXPECT_TRUE(lastCheckVisible);
  APPVAR_Set(PREF_DIALOG_SHOW_DNSA, 0);
  boxesShown = 0;
  EXPECT_EQ(Ask("pref", -2), 1);
  EXPECT_EQ(boxesShown, 0);
  Ask("other", -2);
  EXPECT_FALSE(lastCheckVisible);
}

CMessageBox* openBoxSeen = nullptr;
int nestedResult = -1;
void AnswerWithNestedShow(CMessageBox* box) {
  openBoxSeen = box;
  nestedResult = CMessageBox::Show("nested", "nested", 0, QString(), QDialogButtonBox::Ok, 1, nullptr);
  CMessageBox::DeferNotification(reinterpret_cast<CWindow*>(0x10), 7);
  box->buttonBox->button(QDialogButtonBox::Yes)->click();
}
QList<int> delivered;
void RecordDelivery(CWindow*, int id) { delivered << id; }

TEST_F(MessageBoxTest, OneBoxAtATimeAndDeferredNotifications) {
  CMessageBox::ExecHook = AnswerWithNestedShow;
  TEST_ServicesGuard<WIDGETS_SERVICES> services(WIDGETS_SetServices, WIDGETS_GetServices);
  services->popupClosed = RecordDelivery;
  delivered.clear();
  EXPECT_EQ(Ask("outer", 0), 1);
  EXPECT_EQ(nestedResult, CMessageBox::NotShown);
  EXPECT_EQ(delivered, QList<int>{7});
  EXPECT_FALSE(CMessageBox::BoxOpen);

  // Deferred before a box opens and never delivered: dropped by the next box.
  CMessageBox::DeferNotification(nullptr, 8);
  CMessageBox::ExecHook = AnswerBox;
  nextAction = {QDialogButtonBox::Yes, false};
  delivered.clear();
  Ask("dropper", 0);
  EXPECT_TRUE(delivered.isEmpty());
}

// A prompt asked while another box is open shows nothing and answers what
// keeps data: the document is neither discarded nor overwritten.
int nestedPrompts[6];
bool nestedPermanent = true;
void AnswerWithNestedPrompts(CMessageBox* box) {
  nestedPrompts[0] = CMessageBox::AskSaveDocument("a.c");
  nestedPrompts[1] = CMessageBox::AskSaveModifiedDocuments({"a.c", "b.c"});
  nestedPrompts[2] = CMessageBox::ConfirmOverwrite("a.c");
  nestedPrompts[3] = CMessageBox::AskReloadDocument("a.c", true);
  nestedPrompts[4] = CMessageBox::AskClear("Clear All", "Breakpoints");
  nestedPrompts[5] = CMessageBox::ConfirmSemihostingFileOp("f", "", "open a file", &nestedPermanent);
  box->buttonBox->button(QDialogButtonBox::Yes)->click();
}

TEST_F(MessageBoxTest, PromptsWhileABoxIsOpenTakeTheSafeAnswer) {
  CMessageBox::ExecHook = AnswerWithNestedPrompts;
  EXPECT_EQ(Ask("outer", 0), 1);
  const int expected[6] = {2, 2, 0, 0, 0, 0};   // Cancel keeps the document; No elsewhere
  for (int i = 0; i < 6; i++) EXPECT_EQ(nestedPrompts[i], expected[i]) << i;
  EXPECT_FALSE(nestedPermanent);
}

TEST_F(MessageBoxTest, YesNoDontShowAgainButton) {
  const auto buttons = QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::RestoreDefaults;
  nextAction = {QDialogButtonBox::RestoreDefaults, false};
  EXPECT_EQ(CMessageBox::AskYesNoDontShowAgain("t", "ask", 0, QString(), buttons, "Go", "Stay"), 1);
  EXPECT_EQ(CMessageBox::LoadChoiceForText("ask"), 0xFFFFFFFEull);
  boxesShown = 0;
  EXPECT_EQ(CMessageBox::AskYesNoDontShowAgain("t", "ask", 0, QString(), buttons, "", ""), 1);
  EXPECT_EQ(boxesShown, 0);
  nextAction = {QDialogButtonBox::No, false};
  EXPECT_EQ(CMessageBox::AskYesNoDontShowAgain("t", "ask2", 0, QString(), buttons, "", ""), 0);
  nextAction = {QDialogButtonBox::NoButton, false};
  EXPECT_EQ(CMessageBox::AskYesNoDontShowAgain("t", "ask3", 0, QString(), buttons, "", ""), 2);
}

TEST_F(MessageBoxTest, TitlesAndButtonsLayout) {
  CMessageBox* box = CMessageBox::Create("  &Clear ", "<b>rich</b> text", 0, "missing-picture.png",
                                         QDialogButtonBox::Yes | QDialogButtonBox::No);
  EXPECT_EQ(box->windowTitle(), "   Clear");
  EXPECT_EQ(box->labelMessage->textFormat(), Qt::RichText);
  EXPECT_TRUE(box->labelIcon->isHidden());
  EXPECT_TRUE(box->buttonBox->centerButtons());
  box->SetButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  EXPECT_FALSE(box->buttonBox->centerButtons());
  delete box;
  box = CMessageBox::Create("t", "plain", 0, "info-48.png", QDialogButtonBox::Ok);
  EXPECT_EQ(box->labelMessage->textFormat(), Qt::PlainText);
  EXPECT_FALSE(box->labelIcon->isHidden());
  delete box;
}

TEST_F(MessageBoxTest, PromptTexts) {
  nextAction = {QDialogButtonBox::Yes, false};
  struct Case { std::function<int()> prompt; const char* title; QString text; };
  const Case cases[] = {
    {[] { return CMessageBox::AskSaveModifiedDocuments({}); }, "   Save Document Changes?",
     "The following documents are modified:\n\n\n\nSave all changes before closing?"},
    {[] { return CMessageBox::ConfirmOverwrite("a.txt"); }, "   Confirm Overwrite",
     "a.txt already exists.\nDo you want to replace it?"},
    {[] { return CMessageBox::AskClear("&Clear", ""); }, "   Clear", "&Clear?"},
    {[] { return CMessageBox::AskClear("Clear", "All Items"); }, "   Clear", "Clear all Items? "},
    {[] { return CMessageBox::ConfirmClear(nullptr); }, "   Clear", "Clear?"},
    {[] { return CMessageBox::ShowUtilError("Bad", 1); }, "   Util.Error", "Bad\n\nStop the debug session?"},
    {[] { return CMessageBox::ShowSettingNotEditable("Speed"); }, "   Speed",
     "This setting cannot be edited while debugging"},
    {[] { return CMessageBox::ShowBreakAtSymbolUnknown(); }, "   Break at Symbol",
     "Symbol main is unknown. Program halts at first instruction."},
    {[] { return CMessageBox::ConfirmSemihostingFileOp("b.bin", "a.bin", "rename a file", nullptr); },
     "   Unsafe semihosting request",
     "The target application tries to rename a file.\nThis is potentially insecure and could harm your host "
     "system.\n\nDo you want to perform this operation?\n\nFrom:\ta.bin\nTo:  \tb.bin"},
  };
  for (const Case& c : cases) {
    c.prompt();
    EXPECT_EQ(lastTitle, c.title);
    EXPECT_EQ(lastText, c.text);
  }
  nextAction = {QDialogButtonBox::No, false};
  EXPECT_EQ(CMessageBox::ShowUtilError("x", 1), 0);
  nextAction = {QDialogButtonBox::NoButton, false};
  EXPECT_EQ(CMessageBox::ShowUtilError("x", 2), 2);
}

TEST_F(MessageBoxTest, SemihostingPermanentYesIsPerFile) {
  nextAction = {QDialogButtonBox::Yes, true};
  bool permanent = false;
  EXPECT_EQ(CMessageBox::ConfirmSemihostingFileOp("f1", "", "open a file", &permanent), 1);
  EXPECT_TRUE(permanent);
  boxesShown = 0;
  EXPECT_EQ(CMessageBox::ConfirmSemihostingFileOp("f1", "", "open a file", &permanent), 1);
  EXPECT_EQ(boxesShown, 0);
  nextAction = {QDialogButtonBox::No, false};
  EXPECT_EQ(CMessageBox::ConfirmSemihostingFileOp("f2", "", "open a file", &permanent), 0);
  EXPECT_FALSE(permanent);
}

// Two files whose prompt texts have one 32-bit hash: a permanent yes to one
// does not answer the other.
TEST_F(MessageBoxTest, TextsThatHashAlikeKeepTheirOwnChoice) {
  const QString a = CMessageBox::MakeSemihostingText("Bz", "", "open a file");
  const QString b = CMessageBox::MakeSemihostingText("CY", "", "open a file");
  ASSERT_NE(a, b);
  ASSERT_EQ(UTIL_HashString(a), UTIL_HashString(b));
  nextAction = {QDialogButtonBox::Yes, true};
  bool permanent = false;
  EXPECT_EQ(CMessageBox::ConfirmSemihostingFileOp("Bz", "", "open a file", &permanent), 1);
  EXPECT_TRUE(permanent);
  boxesShown = 0;
  nextAction = {QDialogButtonBox::No, false};
  EXPECT_EQ(CMessageBox::ConfirmSemihostingFileOp("CY", "", "open a file", &permanent), 0);
  EXPECT_EQ(boxesShown, 1);
  EXPECT_FALSE(permanent);
}

// File names are shown as the target gave them: a name holding the text of
// a placeholder changes nothing else in the question.
TEST_F(MessageBoxTest, SemihostingNamesHoldingPlaceholdersAreShownAsTheyAre) {
  struct Case {
    QString to, from, operation, expected;
  } const cases[] = {
      {"a<to_filename>b", "c<fileop>d", "rename a file",
       "The target application tries to rename a file.\nThis is potentially insecure and could harm your host system."
       "\n\nDo you want to perform this operation?\n\nFrom:\tc<fileop>d\nTo:  \ta<to_filename>b"},
      {"<from_filename>", "<to_filename>", "<fileop>",
       "The target application tries to <fileop>.\nThis is potentially insecure and could harm your host system."
       "\n\nDo you want to perform this operation?\n\nFrom:\t<to_filename>\nTo:  \t<from_filename>"},
      {"x<fileop>\n<filename>", "", "open a file",
       "The target application tries to open a file.\nThis is potentially insecure and could harm your host system."
       "\n\nDo you want to perform this operation?\n\nFilename: x<fileop>\n<filename>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMessageBox::MakeSemihostingText(c.to, c.from, c.operation), c.expected) << c.to.toStdString();
}

}  // namespace
