// The debug snapshot dialog on its own: Select All's three states, the
// flags kept in the settings store, the file field in load mode (a file
// that is no snapshot, a FIFO answered at once, a folder), the default
// file name, and the selections' user-file lines written and read back.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/stat.h>

#include "common/log_capture.h"
#include "foundation/app/cfg.h"
#include "foundation/app/msgcatalog.h"
#include "project/userfile.h"
#include "ui/dialogs/snapshotdialog.h"
#include "ui/dialogs/warningsdialog.h"
#include "ui/widgets/messagebox.h"
#include "ui/framework/framework.h"
#include "windows/memory/memmapdialog.h"

namespace {

class SnapshotDialogApp : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    config_ = std::make_unique<QTemporaryDir>();
    setenv("XDG_CONFIG_HOME", config_->path().toUtf8().constData(), 1);
    static int argc = 1;
    static char arg0[] = "ui_dialogs_tests";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    MSG_Init();
    FRAMEWORK_Init();
  }

 private:
  std::unique_ptr<QTemporaryDir> config_;
};
::testing::Environment* const _snapshotDialogApp = ::testing::AddGlobalTestEnvironment(new SnapshotDialogApp);

QList<QCheckBox*> _Options(CSnapshotDialog& d) {
  return {d.checkBoxRAM, d.checkBoxRegs, d.checkBoxTrace, d.checkBoxPowerTrace, d.checkBoxHSS, d.checkBoxTerminal,
          d.checkBoxConsole};
}

}  // namespace

TEST(SnapshotDialog, SelectAllFollowsTheOptionsAndSetsThem) {
  CFG_Clear();
  CSnapshotDialog d(nullptr);
  d.SetSaveMode(true);
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::Checked);
  EXPECT_EQ(d.GetFlags(), 0u);
  // One box off: partial; the last one off: unchecked.
  d.checkBoxConsole->setChecked(false);
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(d.GetFlags(), 0x40u);
  // Select All clicked while partial: every box off.
  d.checkBoxSelectAll->click();
  for (QCheckBox* b : _Options(d)) EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::Unchecked);
  EXPECT_EQ(d.GetFlags(), 0x7Fu);
  // Clicked while unchecked: every enabled box on; a disabled one stays off.
  d.checkBoxHSS->setEnabled(false);
  d.checkBoxSelectAll->click();
  for (QCheckBox* b : _Options(d)) EXPECT_EQ(b->isChecked(), b != d.checkBoxHSS) << b->objectName().toStdString();
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::PartiallyChecked);
  d.checkBoxHSS->setEnabled(true);
  d.checkBoxHSS->setChecked(true);
  EXPECT_EQ(d.checkBoxSelectAll->checkState(), Qt::Checked);
  // Clicked while checked: every box off.
  d.checkBoxSelectAll->click();
  EXPECT_EQ(d.GetFlags(), 0x7Fu);
}

TEST(SnapshotDialog, FlagsKeptInTheSettingsStore) {
  CFG_Clear();
  {
    CSnapshotDialog d(nullptr);
    for (QCheckBox* b : _Options(d)) b->setChecked(b != d.checkBoxConsole);
  }
  EXPECT_EQ(CFG_GetValue({"AppData", "SnapshotDialog"}, "Flags").toUInt(), 0x40u);
  CSnapshotDialog again(nullptr);
  EXPECT_EQ(again.GetFlags(), 0x40u);
  EXPECT_FALSE(again.checkBoxConsole->isChecked());
  EXPECT_TRUE(again.checkBoxTrace->isChecked());
  // A text or a number beyond the options: every option on, one warning.
  for (const QVariant& bad : {QVariant(QStringLiteral("all")), QVariant(0x1FF)}) {
    CFG_SetValue({"AppData", "SnapshotDialog"}, "Flags", bad);
    TEST_LogCapture log;
    CSnapshotDialog d(nullptr);
    EXPECT_EQ(d.GetFlags(), 0u);
    EXPECT_EQ(log.Count("\"Flags\""), 1) << log.Text();
  }
  CFG_Clear();
}

TEST(SnapshotDialog, LoadModeShowsAHeaderOrNone) {
  CSnapshotDialog d(nullptr);
  d.SetSaveMode(false);
  EXPECT_EQ(d.windowTitle(), "Load Debug Snapshot");
  EXPECT_FALSE(d.frameSaveSnapshot->isVisibleTo(&d));
  QTemporaryDir dir;
  // Not a snapshot: an empty file, another file type, a folder.
  const QString empty = dir.filePath("empty.vxsnap");
  QFile(empty).open(QIODevice::WriteOnly);
  const QString text = dir.filePath("text.vxsnap");
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int main(void) { return 0; }\n");
  }
  for (const QString& path : {empty, text, dir.path(), dir.filePath("missing.vxsnap")}) {
    d.editBoxFile->setText(path);
    EXPECT_EQ(d.labelProperty->text(), "not a valid snapshot file") << path.toStdString();
    EXPECT_TRUE(d.labelValue->text().isEmpty());
    EXPECT_FALSE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled()) << path.toStdString();
  }
  // A FIFO nobody writes to: answered at once, not read.
  const QString fifo = dir.filePath("pipe.vxsnap");
  ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
  QElapsedTimer t;
  t.start();
  d.editBoxFile->setText(fifo);
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_EQ(d.labelProperty->text(), "not a valid snapshot file");
  EXPECT_FALSE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  // Save mode takes any valid path.
  d.SetSaveMode(true);
  EXPECT_TRUE(d.buttonBox->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(d.groupBoxFile->title(), "Output File");
}

TEST(SnapshotDialog, DefaultFileNameWithoutAProject) {
  const QString name = CSnapshotDialog::GetDefaultFileName();
  EXPECT_TRUE(name.startsWith('_')) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".vxsnap"));
  EXPECT_EQ(name.size(), 1 + 6 + 7);
}

TEST(SnapshotDialog, UserFileLinesReadKeptAndWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath("demo.user");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("OpenWindow=\"Console\", DockArea=BOTTOM\n"
            "SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x10000\n"
            "SnapshotMemoryRegion=\"Bad\", Address=0x20000000, Size=12G\n"
            "SnapshotMemoryRegion=\"Flash\", Address=0, Size=0x40000\n"
            "SnapshotRegister=\"R0\"\n"
            "SnapshotRegister=\"R0\"\n"
            "SnapshotRegister\n");
  }
  CSnapshotDialog d(nullptr);
  TEST_LogCapture log;
  d.ConfigureUser(CUserFile(path));
  ASSERT_EQ(d.memorySelection->Regions.size(), 2);
  EXPECT_EQ(d.memorySelection->RegionNames, (QStringList{"RAM", "Flash"}));
  EXPECT_EQ(d.memorySelection->Regions[0].start, 0x20000000u);
  EXPECT_EQ(d.memorySelection->Regions[0].size, 0x10000u);
  EXPECT_EQ(log.Count("Invalid argument 12G at user file line 2"), 1) << log.Text();
  EXPECT_EQ(log.Count("Invalid format at user file line 6"), 1) << log.Text();
  // Not saved to the project: the lines read come back unchanged (the bad
  // region line too), a repeated register once.
  EXPECT_EQ(d.GetUserConfigStr().split('\n'),
            (QStringList{"SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x10000",
                         "SnapshotMemoryRegion=\"Bad\", Address=0x20000000, Size=12G",
                         "SnapshotMemoryRegion=\"Flash\", Address=0, Size=0x40000", "SnapshotRegister=\"R0\""}));
  // Saved to the project: one line per region in the selection's format.
  d.memorySelection->ClosingButton = 0x800;
  EXPECT_EQ(d.GetUserConfigStr().split('\n'),
            (QStringList{"SnapshotMemoryRegion=\"RAM\", Address=0x20000000, Size=0x10000",
                         "SnapshotMemoryRegion=\"Flash\", Address=0x0, Size=0x40000", "SnapshotRegister=\"R0\""}));
  // Read again: only the second reading's lines.
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("SnapshotMemoryRegion=\"Only\", Address=0x100, Size=0x10\n");
  }
  d.memorySelection->ClosingButton = -1;
  d.ConfigureUser(CUserFile(path));
  EXPECT_EQ(d.GetUserConfigStr(), "SnapshotMemoryRegion=\"Only\", Address=0x100, Size=0x10");
  EXPECT_EQ(d.memorySelection->RegionNames, QStringList{"Only"});
}

TEST(SnapshotDialog, AnExistingFileAskedAndTheLoadDiagnosticsShown) {
  QTemporaryDir dir;
  const QString path = dir.filePath("old.vxsnap");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  CSnapshotDialog d(nullptr);
  d.SetSaveMode(true);
  d.editBoxFile->setText(path);
  static int asked;
  static QDialogButtonBox::StandardButton answer;
  asked = 0;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    ++asked;
    box->OnButtonClicked(box->buttonBox->button(answer));
  };
  answer = QDialogButtonBox::No;
  d.OnButtonOkClicked();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(d.result(), 0) << "No: the dialog stays";
  answer = QDialogButtonBox::Yes;
  d.OnButtonOkClicked();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(d.GetResult(), 1);
  CMessageBox::ExecHook = nullptr;
  // Warnings of a load: shown once with the file's path, then gone.
  static QString title, label;
  static int shown;
  shown = 0;
  CWarningsDialog::ExecHook = [](CWarningsDialog* w) {
    ++shown;
    title = w->windowTitle();
    label = w->labelWarnings->text();
    EXPECT_EQ(w->listBoxWarnings->count(), 2);
    w->OnButtonClicked(w->buttonBox->button(QDialogButtonBox::Close));
    return 1;
  };
  d.ShowLoadDiagnostics();
  EXPECT_EQ(shown, 0) << "nothing to show";
  d.AddDiagnostic(QStringLiteral("snapshot does not contain data for register R99"));
  d.AddDiagnostic(QStringLiteral("another warning"));
  d.ShowLoadDiagnostics();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(title, "Snapshot Load Diagnostics");
  EXPECT_EQ(label, QStringLiteral("Warnings occurred during loading of debug snapshot: \n") + path);
  EXPECT_EQ(d.diagnostics->WarningCount(), 0);
  CWarningsDialog::ExecHook = nullptr;
}
