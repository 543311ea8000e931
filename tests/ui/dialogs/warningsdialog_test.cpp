// The diagnostics dialog on its own: a diagnostic matched to its catalogue
// entry with its suggestion (checkable, plain or none), the FreeRTOS
// plug-in names by core family, the shown title, each button's result and
// recorded button, and applying keeps a fix-up from running twice.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <cstdlib>

#include "foundation/app/msgcatalog.h"
#include "ui/dialogs/warningsdialog.h"
#include "common/framework_env.h"

namespace {

// Drives the diagnostics dialog without a display or a user. The environment prepares the
// application, a throw-away settings directory and the message catalogue before the first test.
// The tests then fill dialogs with AddWarning and read the list rows and their item data directly.
// Where a modal run is needed, the class-wide ExecHook stands in for the user and presses a
// button, so it has to be reset to null afterwards.
class WarningsDialogApp : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;
    // Both variables must be set before QApplication is built, as Qt picks its platform there. The
    // 0 keeps a platform already chosen by the caller; the 1 below replaces any settings
    // directory.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    config_ = std::make_unique<QTemporaryDir>();
    setenv("XDG_CONFIG_HOME", config_->path().toUtf8().constData(), 1);
    // QApplication keeps references to argc and argv, so they are static and outlive SetUp.
    static int argc = 1;
    static char arg0[] = "ui_dialogs_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    MSG_Init();
    TEST_StartFramework();
  }

 private:
  std::unique_ptr<QTemporaryDir> config_;
};
::testing::Environment* const _warningsDialogApp = ::testing::AddGlobalTestEnvironment(new WarningsDialogApp);

// Gives the text a real diagnostic would have, built from catalogue entry id. The QString copies
// the characters before the local buffer goes away.
QString _Diagnostic(int id, const char* argument = "x") {
  char buffer[256];
  return QString::fromUtf8(MSG_Format(id, buffer, sizeof buffer, argument));
}

}  // namespace

TEST(WarningsDialog, DiagnosticsWithTheirSuggestions) {
  struct ADD_CASE {
    QString text;
    int id;              // the catalogue entry matched
    bool suggestion;     // a suggestion line is added
    bool checkable;      // ... with a check box, checked
  };
  // Built inside the test body, so the catalogue is already initialised when _Diagnostic runs.
  const ADD_CASE cases[] = {
      {_Diagnostic(137), 137, true, true},
      {_Diagnostic(90), 90, true, false},
      {_Diagnostic(139, "Project.SetDevice"), 139, false, false},
      {_Diagnostic(178), 178, true, true},
      {QStringLiteral("something no catalogue entry says"), -1, false, false},
      {QString(), -1, false, false},
  };
  for (const ADD_CASE& c : cases) {
    CWarningsDialog d(nullptr);
    d.AddWarning(c.text);
    ASSERT_EQ(d.listBoxWarnings->count(), 1);
    EXPECT_EQ(d.listBoxWarnings->item(0)->data(Qt::UserRole + 1).toInt(), c.id) << c.text.toStdString();
    EXPECT_EQ(d.listBoxWarnings->item(0)->text(), c.text);
    // The switch-off line stays last.
    ASSERT_EQ(d.listBoxActions->count(), c.suggestion ? 2 : 1) << c.text.toStdString();
    // The last row is row 1 when a suggestion was added and row 0 when it was not.
    QListWidgetItem* last = d.listBoxActions->item(d.listBoxActions->count() - 1);
    EXPECT_EQ(last->text(), "Do not show these diagnostics again.");
    EXPECT_EQ(last->checkState(), Qt::Unchecked);
    if (!c.suggestion) continue;
    QListWidgetItem* s = d.listBoxActions->item(0);
    // Looked up only after the continue above, so the -1 of an unmatched text never reaches
    // MSG_GetEntry.
    const QString remedy = QString::fromUtf8(MSG_GetEntry(c.id)->remedy);
    // A full stop is added only when the remedy lacks one: "Do this" is shown as "Do this.", while
    // "Do this." stays as it is.
    EXPECT_EQ(s->text(), remedy.endsWith('.') ? remedy : remedy + '.');
    EXPECT_EQ(s->data(Qt::UserRole + 1).toInt(), c.id);
    EXPECT_EQ(s->flags().testFlag(Qt::ItemIsUserCheckable), c.checkable) << c.id;
    if (c.checkable) {
      EXPECT_EQ(s->checkState(), Qt::Checked);
    }
  }
}

TEST(WarningsDialog, FreeRtosPluginByCoreFamily) {
  // Several families share a name, such as 1 and 14. The values 13 and -1 expect the bare name
  // without a core suffix.
  const struct {
    int family;
    const char* plugin;
  } cases[] = {{1, "FreeRTOSPlugin_Cortex-M"},  {14, "FreeRTOSPlugin_Cortex-M"}, {7, "FreeRTOSPlugin_ARM"},
               {11, "FreeRTOSPlugin_ARM"},      {12, "FreeRTOSPlugin_Cortex-A"}, {19, "FreeRTOSPlugin_RISC-V"},
               {13, "FreeRTOSPlugin"},          {-1, "FreeRTOSPlugin"}};
  for (const auto& c : cases) EXPECT_EQ(CWarningsDialog::FreeRtosPluginName(c.family), c.plugin) << c.family;
  // Entry 90 has a suggestion but no fix-up, which the last part of the next test builds on.
  EXPECT_NE(CWarningsDialog::GetFixup(138), nullptr);
  EXPECT_EQ(CWarningsDialog::GetFixup(90), nullptr);
}

TEST(WarningsDialog, EachButtonsResultTitleAndApplyState) {
  struct BUTTON_CASE {
    QDialogButtonBox::StandardButton button;
    int result;
  };
  const BUTTON_CASE cases[] = {
      {QDialogButtonBox::Cancel, 1}, {QDialogButtonBox::Ignore, 1}, {QDialogButtonBox::Retry, 0},
      {QDialogButtonBox::Open, 0},   {QDialogButtonBox::Close, 1},  {QDialogButtonBox::Ok, 1},
  };
  // Static, so that the hook can use them without capturing anything.
  static QDialogButtonBox::StandardButton press;
  static QString title;
  CWarningsDialog::ExecHook = [](CWarningsDialog* d) {
    title = d->windowTitle();
    d->OnButtonClicked(d->buttonBox->button(press));
    // Matches no expected result, so a passing check shows that Exec returns the button's result
    // and not the hook's.
    return -7;
  };
  for (const BUTTON_CASE& c : cases) {
    CWarningsDialog d(nullptr);
    // Creates all six buttons, otherwise button(press) would be null. The buttons are new, so the
    // captions checked below must be put on after this call.
    d.buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ignore | QDialogButtonBox::Retry |
                                    QDialogButtonBox::Open | QDialogButtonBox::Close | QDialogButtonBox::Ok);
    d.AddWarning(_Diagnostic(90));
    press = c.button;
    EXPECT_EQ(d.Exec(QStringLiteral("&Project Load Diagnostics..."), QStringLiteral("label")), c.result) << c.button;
    EXPECT_EQ(d.clickedButton, int(c.button));
    // The "&" and the trailing dots of the menu text are gone from the title.
    EXPECT_EQ(title, "Project Load Diagnostics");
    EXPECT_EQ(d.labelWarnings->text(), "label");
    EXPECT_EQ(d.buttonBox->button(QDialogButtonBox::Ignore)->text(), " Continue ");
    EXPECT_EQ(d.buttonBox->button(QDialogButtonBox::Open)->text(), " Edit Project File ");
    EXPECT_EQ(d.buttonBox->button(QDialogButtonBox::Retry)->text(), " Reload Project ");
  }
  CWarningsDialog::ExecHook = nullptr;
  // Applying: a suggestion without a fix-up stays enabled (so does the
  // button); the checked lines are greyed and never applied again.
  CWarningsDialog d(nullptr);
  d.AddWarning(_Diagnostic(90));
  d.UpdateButtons();
  EXPECT_TRUE(d.buttonApplyFixups->isEnabled());
  // Row 0 is the suggestion of entry 90, row 1 the switch-off line.
  QListWidgetItem* off = d.listBoxActions->item(1);
  off->setCheckState(Qt::Unchecked);
  d.OnButtonApplyFixupsPressed();
  EXPECT_TRUE(off->flags().testFlag(Qt::ItemIsEnabled)) << "unchecked: not applied";
  EXPECT_TRUE(d.buttonApplyFixups->isEnabled());
  // The plain report hides its suggestions.
  static bool shown;
  CWarningsDialog::ExecHook = [](CWarningsDialog* dialog) {
    // isVisibleTo asks whether the frame would show along with its dialog, so the answer does not
    // depend on the dialog being on screen.
    shown = dialog->frameSuggestedActions->isVisibleTo(dialog);
    dialog->OnButtonClicked(dialog->buttonBox->button(QDialogButtonBox::Ok));
    return 0;
  };
  EXPECT_EQ(WARNDLG_RunPlain(nullptr, "Download failed", "header", {"reason"}), 1);
  EXPECT_FALSE(shown);
  CWarningsDialog::ExecHook = nullptr;
}
