// Tools.DebugSettings in the program on the simulated probe: OK echoes
// exactly the commands of the changed groups (none without changes) and the
// device's settings take them; big to little endian and the scan chain
// switched off reach the device; Save to Project puts the lines into the
// project's dialog-generated settings, and a text a project line cannot hold
// is refused with a message, the file untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "device/device.h"
#include "common/readonly_file.h"
#include "handlers_env.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/hostifdialog.h"
#include "ui/dialogs/targetifdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/messagebox.h"

namespace {

// Runs act on the debug settings dialog once it is up; a dialog still open
// a second later fails the test and is cancelled.
class DsdAnswer {
 public:
  // Polls every 20 ms for an active debug settings dialog and hands it to act. It has to exist
  // before the command or exec call that opens the dialog, since that call returns only once the
  // dialog has closed; the timer fires inside the dialog's own event loop.
  explicit DsdAnswer(std::function<void(CDebugSettingsDialog*)> act) : act(std::move(act)) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<CDebugSettingsDialog*>(QApplication::activeModalWidget());
      if (!d || answered) return;
      // Set before act runs, because act may open further modal windows whose event loops deliver
      // more ticks, and act must run once only.
      answered = true;
      // this->act is the member; the bare name would be the constructor's parameter, which has
      // already been moved from.
      this->act(d);
      // The check a second later may run when the dialog and this object are both gone. It
      // therefore captures only the QPointer, which turns null when the dialog is destroyed, and
      // not this.
      QPointer<CDebugSettingsDialog> open(d);
      QTimer::singleShot(1000, [open] {
        if (!open || !open->isVisible()) return;
        ADD_FAILURE() << "the debug settings dialog stays open";
        // Rejecting ends the dialog's event loop, so the blocked test goes on with a recorded
        // failure instead of hanging.
        open->reject();
      });
    });
    timer.start();
  }
  // Tests check this after the dialog call: while it is false, act never ran and none of the
  // expectations inside it were tested.
  bool answered = false;

 private:
  std::function<void(CDebugSettingsDialog*)> act;
  // Declared after act, so it is destroyed first and no tick can reach a function that no longer
  // exists.
  QTimer timer;
};

// Gets a settings text from a real target interface dialog that is never shown: it reads the
// current settings first, so fields that edit leaves alone keep their values, then edit changes
// the widgets and the accept handler runs before the text is written out. Callers pass the result
// to MergeSettingsXml.
QString DsdTargetFragment(const QString& settings, const std::function<void(CTargetInterfaceDialog*)>& edit) {
  CTargetInterfaceDialog t(nullptr);
  t.ReadSettingsXml(settings);
  edit(&t);
  t.OnAcceptButtonClicked();
  return t.WriteSettingsXml();
}

// The click runs the connected handlers before it returns. The button must be one the dialog's box
// has, since button() gives null for others.
void DsdClick(CDebugSettingsDialog* d, QDialogButtonBox::StandardButton which) {
  d->buttonBox->button(which)->click();
}

// Kept at namespace scope so that the hooks, lambdas without captures, can append to it; each test
// clears it before setting its hook.
QStringList dsdBoxes;  // texts of the message boxes answered

class DebugSettingsApp : public ::testing::Test {
 protected:
  // The device is reached through GetDevice() and shared by the tests, so each one first puts the
  // settings it relies on back to known values.
  void SetUp() override {
    handlers::Console("Project.SetDevice (\"VexoSim-CM4F\")");
    handlers::Console("Project.SetHostIF (\"USB\", \"\")");
    handlers::Console("Project.SetTargetIF (\"SWD\")");
    handlers::Console("Project.SetTIFSpeed (\"4 MHz\")");
    handlers::Console("Target.SetEndianess (0)");
    // The results of this call and the next are dropped on purpose: changes and output caused by
    // the lines above must not be counted as the test's own.
    handlers::ConfigChanges();
    handlers::TakePrinted();
  }
  QString Settings() const { return QString::fromStdString(GetDevice()->GetSettingsXml()); }
};

TEST_F(DebugSettingsApp, OkWithoutChangesSendsNothing) {
  DsdAnswer answer([](CDebugSettingsDialog* d) {
    EXPECT_EQ(d->editBoxTargetDevice->text(), "VexoSim-CM4F");
    EXPECT_EQ(d->editBoxTargetInterface->text(), "SWD: 4 MHz");
    EXPECT_EQ(d->editBoxHostInterface->text(), "USB");
    EXPECT_FALSE(d->labelDLLPath->text().isEmpty());
    EXPECT_TRUE(d->labelDLLPath->text().endsWith("libVexo_x64.so")) << d->labelDLLPath->text().toStdString();
    DsdClick(d, QDialogButtonBox::Ok);
  });
  const handlers::RUN run = handlers::Console("Tools.DebugSettings ()");
  EXPECT_TRUE(answer.answered);
  // The only line is the echo of the command that opened the dialog; a resent setting would add
  // another.
  EXPECT_EQ(run.lines, QStringList({"Tools.DebugSettings();"}));
  EXPECT_TRUE(handlers::ConfigChanges().isEmpty());
}

TEST_F(DebugSettingsApp, OkSendsTheChangedGroupsOnly) {
  DsdAnswer answer([](CDebugSettingsDialog* d) {
    d->MergeSettingsXml(DsdTargetFragment(d->GetSettingsText(), [](CTargetInterfaceDialog* t) {
      t->comboBoxTargetIF->setCurrentText("JTAG");
      t->radioButtonSpeedManual->setChecked(true);
      t->comboBoxSpeed->setCurrentText("2 MHz");
    }));
    CHostInterfaceDialog host(nullptr);
    // Reads the text that already holds the JTAG change, so the second merge builds on the first.
    host.ReadSettingsXml(d->GetSettingsText());
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so the number survives only
    // if it is handled as unsigned all the way to USBSerialNo.
    host.lineEditSerialNo->setText("3000000000");
    d->MergeSettingsXml(host.WriteSettingsXml());
    // The fragments were merged directly, not through the dialog's select buttons, so the
    // summaries are refreshed by hand before one is read.
    d->UpdateSummaries();
    EXPECT_EQ(d->editBoxHostInterface->text(), "USB: SN=3000000000");
    DsdClick(d, QDialogButtonBox::Ok);
  });
  const handlers::RUN run = handlers::Console("Tools.DebugSettings ()");
  EXPECT_TRUE(answer.answered);
  // The list is compared exactly, order included. A changed target interface sends its whole
  // group, the scan chain line too although nobody edited it, while the untouched device and
  // endianness send nothing.
  EXPECT_EQ(run.lines, QStringList({"Tools.DebugSettings();", "Project.SetTargetIF (\"JTAG\");",
                                    "Project.SetTIFSpeed (\"2 MHz\");", "Project.SetJTAGConfig (0, 0);",
                                    "Project.SetHostIF (\"USB\", \"3000000000\");"}));
  handlers::ConfigChanges();
  const DEV_CONFIG c = GetDevice()->GetConfig();
  // JTAG is stored as 0, and "2 MHz" as 2000000, in Hz.
  EXPECT_EQ(c.TargetIF, 0);
  EXPECT_EQ(c.TIFSpeed, 2000000);
  EXPECT_EQ(c.USBSerialNo, 3000000000u);
  EXPECT_NE(Settings().indexOf("<TargetIF>0x0</TargetIF>"), -1) << Settings().toStdString();
}

TEST_F(DebugSettingsApp, BigToLittleAndScanChainOffReachTheDevice) {
  // Starts from values other than the expected ones; with zeros from the beginning, the checks at
  // the end would pass even if nothing reached the device.
  handlers::Console("Target.SetEndianess (1)");
  handlers::Console("Project.SetJTAGConfig (2, 8)");
  handlers::ConfigChanges();
  ASSERT_EQ(GetDevice()->GetConfig().Endian, 1);
  DsdAnswer answer([](CDebugSettingsDialog* d) {
    QString s = d->GetSettingsText();
    // Works on the exact text "0x1": if the dialog wrote the value in another form, nothing would
    // be replaced and the expected SetEndianess (0) would be missing. The new value has no 0x
    // prefix and must still be read as 0.
    s.replace("<Endian>0x1</Endian>", "<Endian>0</Endian>");
    d->SetSettingsText(s);
    d->MergeSettingsXml(DsdTargetFragment(s, [](CTargetInterfaceDialog* t) {
      t->groupBoxMultipleTargets->setChecked(false);
    }));
    DsdClick(d, QDialogButtonBox::Ok);
  });
  const handlers::RUN run = handlers::Console("Tools.DebugSettings ()");
  EXPECT_TRUE(answer.answered);
  // Only these two commands are looked for, so other lines of the target interface group may
  // appear beside them.
  EXPECT_TRUE(run.lines.contains("Target.SetEndianess (0);")) << run.lines.join("|").toStdString();
  EXPECT_TRUE(run.lines.contains("Project.SetJTAGConfig (0, 0);")) << run.lines.join("|").toStdString();
  handlers::ConfigChanges();
  EXPECT_EQ(GetDevice()->GetConfig().Endian, 0);
  EXPECT_EQ(GetDevice()->GetConfig().DRPre, 0);
  EXPECT_EQ(GetDevice()->GetConfig().IRPre, 0);
}

TEST_F(DebugSettingsApp, SaveToProjectWritesTheDialogSettings) {
  const QString path = handlers::TempDir() + "/dsd_project.vxdebug";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The block differs from the device on purpose: it names VexoSim-CM3 and a core plug-in, while
  // SetUp chose VexoSim-CM4F, so any old line that survives the save shows up below.
  f.write("void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n  Project.SetCorePlugin (\"x.so\");\n  Project.SetDevice (\"VexoSim-CM3\");\n  //\n  // User settings\n  //\n}\n");
  f.close();
  // The project path is shared state; it is put back at the end for later tests.
  const QString oldPath = SCR_GetProjectFilePath();
  SCR_SetProjectFilePath(path);
  SCR_LoadScript(QString::fromUtf8(
      "void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n  Project.SetCorePlugin (\"x.so\");\n  Project.SetDevice (\"VexoSim-CM3\");\n  //\n  // User settings\n  //\n}\n"));
  QSignalSpy saved(CProject::Instance(), &CProject::Saved);
  DsdAnswer answer([](CDebugSettingsDialog* d) { DsdClick(d, QDialogButtonBox::Save); });
  handlers::Console("Tools.DebugSettings ()");
  EXPECT_TRUE(answer.answered);
  // One save for the whole block, not one for each settings line.
  EXPECT_EQ(saved.count(), 1);
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(in.readAll());
  in.close();
  EXPECT_NE(text.indexOf("Dialog-generated settings"), -1) << text.toStdString();
  for (const char* line : {"Project.SetDevice (\"VexoSim-CM4F\");", "Project.SetHostIF (\"USB\", \"\");",
                           "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");"})
    EXPECT_NE(text.indexOf(line), -1) << line << "\n" << text.toStdString();
  // The block is replaced as a whole: the plug-in line goes although the dialog writes no line to
  // take its place.
  EXPECT_EQ(text.indexOf("Project.SetCorePlugin"), -1) << text.toStdString();
  EXPECT_EQ(text.indexOf("VexoSim-CM3"), -1) << text.toStdString();

  // A host name with a line break is refused: a box, nothing written.
  const QByteArray before = [&] {
    QFile again(path);
    again.open(QIODevice::ReadOnly);
    return again.readAll();
  }();
  dsdBoxes.clear();
  // The hook answers message boxes in place of a user. It is static, so it is reset after the
  // command, or it would go on answering boxes in later tests.
  CMessageBox::ExecHook = [](CMessageBox* box) {
    dsdBoxes << box->labelMessage->text();
    box->reject();
  };
  DsdAnswer refused([](CDebugSettingsDialog* d) {
    CHostInterfaceDialog host(nullptr);
    host.ReadSettingsXml(d->GetSettingsText());
    // click() rather than setChecked(), so that handlers of the clicked signal run as they would
    // for a user.
    host.radioButtonIP->click();
    // Project settings are one command per line; this line break would split the host name's
    // string and leave Debug.Start (); standing on a line of its own.
    host.lineEditHostName->setText("evil\nDebug.Start ();");
    d->MergeSettingsXml(host.WriteSettingsXml());
    DsdClick(d, QDialogButtonBox::Save);
    // A refused save leaves the dialog open, so act has to close it itself, or the check in
    // DsdAnswer would report it a second later.
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  handlers::Console("Tools.DebugSettings ()");
  CMessageBox::ExecHook = nullptr;
  EXPECT_TRUE(refused.answered);
  ASSERT_EQ(dsdBoxes.size(), 1);
  EXPECT_NE(dsdBoxes[0].indexOf("Host Interface"), -1) << dsdBoxes[0].toStdString();
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  SCR_SetProjectFilePath(oldPath);
}

// The block python3 reads between "Dialog-generated settings" and "User
// settings" of the saved file; reopened, the project gives the same
// settings. A project file the program cannot write keeps its bytes and
// the failure is reported (message 83), once.
TEST_F(DebugSettingsApp, SavedBlockReadByPythonAndReadOnlyFileKept) {
  const QString path = handlers::TempDir() + "/dsd_block.vxdebug";
  const QByteArray script =
      "void OnProjectLoad (void) {\n  //\n  // Dialog-generated settings\n  //\n  Project.SetDevice (\"VexoSim-CM3\");\n"
      "  //\n  // User settings\n  //\n}\n";
  {
    // The inner scope closes the file, so its content is on disk before the project is loaded and
    // saved.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(script);
  }
  const QString oldPath = SCR_GetProjectFilePath();
  SCR_SetProjectFilePath(path);
  SCR_LoadScript(QString::fromUtf8(script));
  DsdAnswer answer([](CDebugSettingsDialog* d) { DsdClick(d, QDialogButtonBox::Save); });
  handlers::Console("Tools.DebugSettings ()");
  EXPECT_TRUE(answer.answered);
  const std::string settings = Settings().toStdString();
  QProcess py;
  // Reads the file independently of the program's own parser: it takes the lines between the two
  // headings, drops blank and bare comment lines and joins the rest with '|'. The block written
  // above would give just "Project.SetDevice (\"VexoSim-CM3\");".
  py.start("python3", {"-c",
                       "import sys\n"
                       "t = open(sys.argv[1]).read().split('\\n')\n"
                       "a = [i for i, l in enumerate(t) if 'Dialog-generated settings' in l][0]\n"
                       "b = [i for i, l in enumerate(t) if 'User settings' in l][0]\n"
                       "print('|'.join(l.strip() for l in t[a + 1:b] if l.strip() and l.strip() != '//'))\n",
                       path});
  ASSERT_TRUE(py.waitForFinished(-1));
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(),
            "Project.SetDevice (\"VexoSim-CM4F\");|Project.SetHostIF (\"USB\", \"\");|"
            "Project.SetTargetIF (\"SWD\");|Project.SetTIFSpeed (\"4 MHz\");");
  handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(path));
  handlers::WaitFor([&] { return SCR_GetProjectFilePath() == path; });
  handlers::ConfigChanges();
  EXPECT_EQ(Settings().toStdString(), settings);

  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray before = in.readAll();
  in.close();
  ASSERT_TRUE(TEST_SetUnwritable(path, true));
  dsdBoxes.clear();
  CMessageBox::ExecHook = [](CMessageBox* box) {
    dsdBoxes << box->labelMessage->text();
    box->reject();
  };
  handlers::LogFileTail log;
  DsdAnswer again([](CDebugSettingsDialog* d) {
    QString s = d->GetSettingsText();
    // Big endian makes the settings differ from those in the file. Without a change, a write that
    // did succeed could produce the same bytes, and the comparison at the end would prove nothing.
    s.replace("<Endian>0x0</Endian>", "<Endian>0x1</Endian>");
    d->SetSettingsText(s);
    DsdClick(d, QDialogButtonBox::Save);
  });
  handlers::Console("Tools.DebugSettings ()");
  CMessageBox::ExecHook = nullptr;
  EXPECT_TRUE(again.answered);
  // Made writable again before the remaining checks, so that a failing ASSERT below cannot leave a
  // locked file behind.
  EXPECT_TRUE(TEST_SetUnwritable(path, false));
  EXPECT_EQ(log.Text().count("Error writing project settings"), 1) << log.Text().toStdString();
  EXPECT_EQ(dsdBoxes.size(), 1) << dsdBoxes.join("|").toStdString();
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
  handlers::Console("Target.SetEndianess (0)");
  SCR_SetProjectFilePath(oldPath);
}

}  // namespace

namespace {

// The dialog's result: 1 after OK, 0 after Cancel (which aborts the command).
TEST_F(DebugSettingsApp, ResultIsOneOnlyAfterOk) {
  struct Case {
    QDialogButtonBox::StandardButton button;
    int result;
  } cases[] = {{QDialogButtonBox::Ok, 1}, {QDialogButtonBox::Cancel, 0}};
  for (const Case& c : cases) {
    // Opened directly instead of through the console command, so that the result can still be read
    // from the dialog after exec returns.
    CDebugSettingsDialog d(handlers::Window());
    DsdAnswer answer([&c](CDebugSettingsDialog* open) { DsdClick(open, c.button); });
    d.exec();
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(d.GetResult(), c.result) << c.button;
  }
}

// Built on the simulated session, not on DebugSettingsApp, so the settings commands of that SetUp
// do not run here; the test connects through Start.
class DebugSettingsConnected : public handlers::SimSession {};

// While connected, device and host interface only say they cannot be
// edited; the target interface dialog opens locked; the library version and
// path are shown.
TEST_F(DebugSettingsConnected, DeviceAndHostLockedWhileDebugging) {
  Start(0);
  ASSERT_TRUE(GetDevice()->IsConnected());
  dsdBoxes.clear();
  CMessageBox::ExecHook = [](CMessageBox* box) {
    dsdBoxes << box->windowTitle() + ": " + box->labelMessage->text();
    box->reject();
  };
  bool targetLocked = false;
  DsdAnswer answer([&targetLocked](CDebugSettingsDialog* d) {
    EXPECT_FALSE(d->frameVexoInfo->isHidden());
    EXPECT_FALSE(d->labelDLLVersion->text().isEmpty());
    // Each of these two clicks is answered by the hook before it returns, which fixes the order of
    // the texts: device first, host interface second.
    d->buttonSelectDevice->click();
    d->buttonSelectHostIF->click();
    // Armed before the click on the target interface button, because that click blocks in the new
    // dialog's event loop, where this timer then fires.
    QTimer::singleShot(50, [&targetLocked] {
      if (auto* t = qobject_cast<CTargetInterfaceDialog*>(QApplication::activeModalWidget())) {
        // Locked covers the choice of interface only; the speed group must stay enabled while
        // connected. If no such dialog is found, targetLocked stays false and the test fails.
        targetLocked = t->IsLocked() && !t->groupBoxTargetIF->isEnabled() && t->groupBoxSpeed->isEnabled();
        t->OnRejectButtonClicked();
      }
    });
    d->buttonSelectTargetIF->click();
    DsdClick(d, QDialogButtonBox::Cancel);
  });
  handlers::Console("Tools.DebugSettings ()");
  CMessageBox::ExecHook = nullptr;
  EXPECT_TRUE(answer.answered);
  EXPECT_TRUE(targetLocked);
  // An ASSERT, because the lines below index the list and must not run with fewer than two
  // entries.
  ASSERT_EQ(dsdBoxes.size(), 2) << dsdBoxes.join("|").toStdString();
  EXPECT_NE(dsdBoxes[0].indexOf("Target Device"), -1) << dsdBoxes[0].toStdString();
  EXPECT_NE(dsdBoxes[1].indexOf("Host Interface"), -1) << dsdBoxes[1].toStdString();
}

}  // namespace
