// The target exception dialog on its own (no main window, no register
// window): the report's fields read within their bounds, the title, text and
// first column widths of a report, the Auto column hidden and values not
// editable, "Do not show again" cleared by a completed reset or connect, and
// the saved geometry, garbage included.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>

#include "common/log_capture.h"
#include "core/core_plugin_api.h"
#include "foundation/app/cfg.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/uitypes.h"
#include "ui/dialogs/exceptiondialog.h"
#include "common/framework_env.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regproxy.h"

namespace {

// An offscreen application and a settings folder of its own, unless the
// test program's main made them.
class ExcDialogApp : public ::testing::Environment {
 public:
  // When an application already exists, nothing here is done, not even the settings folder.
  // Otherwise the two variables are set before QApplication is created, because Qt picks its
  // platform plugin at that point.
  void SetUp() override {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    config_ = std::make_unique<QTemporaryDir>();
    // The final 1 overrides an existing value, to keep the tests out of the user's own settings,
    // whereas the 0 above respects a platform chosen by the caller.
    setenv("XDG_CONFIG_HOME", config_->path().toUtf8().constData(), 1);
    // QApplication keeps references to argc and argv, so they must live as long as it does; the
    // application itself is not deleted here.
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
::testing::Environment* const _excDialogApp = ::testing::AddGlobalTestEnvironment(new ExcDialogApp);

// Builds a report in its raw layout: the show byte at 0, the title in bytes 1 to 100, the text
// from 101 (1 + 100) and the register names from 2149 (101 + 2048). Longer input is cut to its
// field. A full field has no terminator, and its neighbour follows directly.
QByteArray Record(U8 show, const QByteArray& title, const QByteArray& text, const QByteArray& regs) {
  QByteArray r(CORE_EXCEPTION_INFO_SIZE, '\0');
  r[0] = char(show);
  memcpy(r.data() + 1, title.constData(), (size_t)qMin<qsizetype>(title.size(), 100));
  memcpy(r.data() + 101, text.constData(), (size_t)qMin<qsizetype>(text.size(), 2048));
  memcpy(r.data() + 2149, regs.constData(), (size_t)qMin<qsizetype>(regs.size(), 1024));
  return r;
}

TEST(ExceptionReport, FieldsAreReadWithinTheirBounds) {
  struct Case {
    const char* what;
    QByteArray record;
    bool show;
    QString title;
    int textSize;
    QStringList registers;
  };
  const QByteArray fullTitle(100, 'T');
  const QByteArray fullText(2048, 'x');
  const QByteArray fullRegs(1024, 'R');
  QByteArray allSet = Record(1, fullTitle, fullText, fullRegs);
  // Each unterminated field must end at its own bound and not run on into the next. An empty name
  // field still yields one empty name, and n commas yield n + 1 names. In the short record the
  // literal is split after \x01, since the B of "Bus" would otherwise be read as another hex
  // digit; the fields beyond its 4 bytes come out empty.
  const Case cases[] = {
      {"an ordinary report", Record(1, "HardFault", "The CPU is halted.\nCFSR = 0x00000400", "CPU.Core.PC,A.B.C"),
       true, "HardFault", 36, {"CPU.Core.PC", "A.B.C"}},
      {"nothing to report", Record(0, "", "", ""), false, "", 0, {""}},
      {"unterminated title", Record(1, fullTitle, "text", "R"), true, QString(fullTitle), 4, {"R"}},
      {"unterminated text", Record(1, "t", fullText, "R"), true, "t", 2048, {"R"}},
      {"unterminated names", Record(1, "t", "x", fullRegs), true, "t", 1, {QString(fullRegs)}},
      {"every field full", allSet, true, QString(fullTitle), 2048, {QString(fullRegs)}},
      {"empty names kept", Record(1, "t", "", ",A,,B,"), true, "t", 0, {"", "A", "", "B", ""}},
      {"a short record", QByteArray("\x01" "Bus", 4), true, "Bus", 0, {""}},
      {"Latin-1 bytes", Record(1, "Fehler \xE9", "", ""), true, QString::fromLatin1("Fehler \xE9"), 0, {""}},
  };
  for (const Case& c : cases) {
    const EXCDLG_REPORT r = EXCDLG_ParseReport(c.record);
    EXPECT_EQ(r.show, c.show) << c.what;
    EXPECT_EQ(r.title, c.title) << c.what;
    EXPECT_EQ(r.text.size(), c.textSize) << c.what;
    EXPECT_EQ(r.registers, c.registers) << c.what;
  }
  // 1,023 commas: 1,024 empty names.
  EXPECT_EQ(EXCDLG_ParseReport(Record(1, "t", "", QByteArray(1023, ','))).registers.size(), 1024);
}

class ExceptionDialogTest : public ::testing::Test {
 protected:
  // Each test starts without the size and widths an earlier dialog kept.
  void SetUp() override { _Forget(); }
  // The dialog is deleted before the keys are removed, because its destruction saves the geometry
  // and would write them again. Deleting a null pointer is harmless when a test made no dialog.
  void TearDown() override {
    delete CTargetExceptionDialog::Existing();
    _Forget();
  }
  static void _Forget() {
    const CFG_GROUP_PATH groups = {QStringLiteral("AppData"), QStringLiteral("TargetExceptionDialog")};
    CFG_RemoveKey(groups, QStringLiteral("geometry"));
    CFG_RemoveKey(groups, QStringLiteral("headerGeometry"));
  }
};

TEST_F(ExceptionDialogTest, ShowsTheReport) {
  CTargetExceptionDialog* d = CTargetExceptionDialog::Instance();
  ASSERT_EQ(d, CTargetExceptionDialog::Instance());
  // Before the first report the dialog has this title; a report without a title of its own then
  // changes it to "Target Exception".
  EXPECT_EQ(d->windowTitle(), "Select Registers");
  EXPECT_FALSE(d->isModal());
  d->show();
  d->ShowException(Record(1, "", "One line of text.", ""));
  EXPECT_EQ(d->windowTitle(), "Target Exception");
  EXPECT_EQ(d->textEdit->toPlainText(), "One line of text.");
  EXPECT_TRUE(d->textEdit->isReadOnly());
  EXPECT_TRUE(d->View()->isColumnHidden(1));
  // The single empty name that parsing gives for an empty list adds no row.
  EXPECT_EQ(d->View()->model()->rowCount(), 0);
  EXPECT_TRUE(d->Proxy()->IsSelectionMode());
  // First report: Name 200, the others 100.
  QHeaderView* h = d->View()->header();
  EXPECT_EQ(h->sectionSize(0), 200);
  EXPECT_EQ(h->sectionSize(2), 100);
  EXPECT_EQ(h->sectionSize(3), 100);  // the last one stretches to the view's edge
  // A one-line text gets about one line plus 40 pixels, the tree the rest.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  // Being exposed is not enough: the pane sizes mean something only once both panes and the handle
  // add up to the splitter's height.
  ASSERT_TRUE(QTest::qWaitFor([&] {  // the splitter shares out its laid-out height
    const QList<int> s = d->splitter->sizes();
    return s.size() == 2 && s[0] + s[1] + d->splitter->handleWidth() == d->splitter->height();
  }));
  const QList<int> sizes = d->splitter->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_LT(sizes[0], 120);
  EXPECT_GT(sizes[1], sizes[0]);
  // A new report replaces title and text in place.
  d->ShowException(Record(1, "UsageFault", "Another.", "CPU.Core.PC"));
  EXPECT_EQ(d->windowTitle(), "UsageFault");
  EXPECT_EQ(d->textEdit->toPlainText(), "Another.");
  // A register path brings in its parents as well, "CPU" and "CPU.Core" for "CPU.Core.PC", listed
  // after the register.
  EXPECT_EQ(d->Proxy()->ItemList(), (QStringList{"CPU.Core.PC", "CPU", "CPU.Core"}));
  d->OnButtonOkClicked();
  EXPECT_FALSE(d->isVisible());
}

TEST_F(ExceptionDialogTest, DoNotShowAgainLastsUntilResetOrConnect) {
  CTargetExceptionDialog* d = CTargetExceptionDialog::Instance();
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*event)(CTargetExceptionDialog*);
  };
  const Case cases[] = {
      {"reset", [](CTargetExceptionDialog* x) { x->OnDeviceResetDone(0, RESET_MODES(0)); }},
      {"connect", [](CTargetExceptionDialog* x) { x->OnDeviceConnectDone(CONNECT_MODES(0)); }},
  };
  for (const Case& c : cases) {
    // Set again in each round, because the event of the round before has cleared it.
    d->checkBoxDoNotShowAgain->setChecked(true);
    // A halt must leave the choice alone, or the dialog would come back at the next stop; only the
    // reset or connect that follows clears it.
    d->OnDeviceHaltDone(0, HALT_REASONS(0));
    EXPECT_TRUE(d->checkBoxDoNotShowAgain->isChecked()) << c.what;
    c.event(d);
    EXPECT_FALSE(d->checkBoxDoNotShowAgain->isChecked()) << c.what;
  }
}

TEST_F(ExceptionDialogTest, SavedGeometryComesBackAndGarbageIsIgnored) {
  const CFG_GROUP_PATH groups = {QStringLiteral("AppData"), QStringLiteral("TargetExceptionDialog")};
  // The garbage is stored before Instance() creates the dialog, since the saved geometry is read
  // at creation.
  CFG_SetValue(groups, QStringLiteral("geometry"), QByteArray("\x01\x02garbage"));
  CFG_SetValue(groups, QStringLiteral("headerGeometry"), QByteArray("not a header"));
  {
    TEST_LogCapture log;
    CTargetExceptionDialog* d = CTargetExceptionDialog::Instance();
    // Unreadable data falls back to the default size, and the log names both keys.
    EXPECT_EQ(d->size(), QSize(800, 600));
    const std::string text = log.Text();
    EXPECT_NE(text.find("\"geometry\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"headerGeometry\""), std::string::npos) << text;
    d->show();
    d->ShowException(Record(1, "t", "x", ""));
    // The changes follow the first report because that report sets the default column widths and
    // would overwrite the 260.
    d->resize(640, 480);
    d->View()->header()->resizeSection(0, 260);
    // Deleting the dialog writes its size and column widths to the settings, where the next one
    // finds them.
    delete d;
  }
  // The next dialog: the saved size and column widths, no warning.
  TEST_LogCapture log;
  CTargetExceptionDialog* d = CTargetExceptionDialog::Instance();
  EXPECT_EQ(log.Text().find("not readable"), std::string::npos) << log.Text();
  EXPECT_EQ(d->size(), QSize(640, 480));
  EXPECT_EQ(d->View()->header()->sectionSize(0), 260);
  d->show();
  d->ShowException(Record(1, "t", "x", ""));
  // With restored widths the first report no longer applies its default of 200, and the Auto
  // column is hidden all the same.
  EXPECT_EQ(d->View()->header()->sectionSize(0), 260);
  EXPECT_TRUE(d->View()->isColumnHidden(1));
}

}  // namespace
