// File.NewProjectWizard in the program on the simulated probe: the device
// picked in the selection dialog fills the register set, the extensions and
// the flash banks; Finish has the device thread look the device up and the
// main window creates the project, whose saved lines are the wizard's and
// which connects, downloads with the chosen loader and starts with PC and
// SP from the vector table. Cancelled on any page, by Escape, by the close
// button or after Finish before the answer, it creates and changes nothing
// and remembers only its seven inputs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cfg.h"
#include "handlers_env.h"
#include "project/project.h"
#include "script/scrhost.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/dialogs/projectwizard.h"
#include "state/sessionstate.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/smallwidgets.h"

namespace {

// Runs act on the modal widget of type T once it is up; one still open
// `limitMs` later fails the test and is rejected.
template <class T>
class PwaAnswer {
 public:
  PwaAnswer(std::function<void(T*)> act, int limitMs = 30000) : act(std::move(act)), limitMs(limitMs) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!d || answered) return;
      answered = true;
      QPointer<T> open(d);
      const int limit = this->limitMs;
      QTimer::singleShot(limit, [open] {
        if (!open || !open->isVisible()) return;
        ADD_FAILURE() << "the dialog stays open";
        open->reject();
      });
      this->act(d);
    });
    timer.start();
  }
  bool answered = false;

 private:
  std::function<void(T*)> act;
  int limitMs;
  QTimer timer;
};

// The install folder of this test program lists the real register sets.
void PwaInstallCpuFiles() {
  const QString to = APP_GetCpuConfigDir();
  QDir().mkpath(to);
  const QDir from(QStringLiteral(ZELTA_BIN_DIR "/Config/CPU"));
  for (const QString& f : from.entryList(QDir::Files))
    if (!QFileInfo::exists(to + f)) QFile::copy(from.filePath(f), to + f);
}

QString pwaOpenAnswer;
QString PwaOpenHook(const QString&, const QString&) { return pwaOpenAnswer; }

QByteArray PwaRead(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The little-endian words 0 and 1 of the program's vector table.
bool PwaVectorWords(const std::string& elf, U32* sp, U32* pc) {
  QProcess p;
  p.start(QStringLiteral("arm-none-eabi-objdump"), {"-s", "-j", ".isr_vector", QString::fromStdString(elf)});
  if (!p.waitForFinished(-1)) return false;
  for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n')) {
    const QStringList f = line.simplified().split(' ');
    bool hex = false;
    if (f.size() >= 3) f[0].toUInt(&hex, 16);
    if (!hex || f[1].size() != 8 || f[2].size() != 8) continue;
    auto word = [](const QString& hex) {
      U32 v = 0;
      for (int i = 3; i >= 0; --i) v = (v << 8) | hex.mid(2 * i, 2).toUInt(nullptr, 16);
      return v;
    };
    *sp = word(f[1]);
    *pc = word(f[2]);
    return true;
  }
  return false;
}

// Ends a session still connected.
void PwaStop() {
  if (!GetDevice()->IsConnected()) return;
  handlers::Console("Debug.Stop ()");
  handlers::WaitFor([] { return APPVAR_Get(VAR_CONNECTED) == 0 && !GetDevice()->IsConnected(); });
}

const CFG_GROUP_PATH pwaGroups = {"AppData", "ProjectWizard"};
const QStringList pwaKeys = {"CpuSvdFile", "Device", "HostInterface", "PeripheralFile", "ProgramFile",
                             "TargetInterface", "TifSpeed"};

// The remembered keys of the wizard, sorted.
QStringList PwaKeys() {
  QStringList keys;
  for (QString k : CFG_GetChildKeys(pwaGroups)) keys << k.remove(QLatin1Char('/'));
  keys.sort();
  return keys;
}

class ProjectWizardApp : public ::testing::Test {
 protected:
  void SetUp() override {
    PwaInstallCpuFiles();
    PwaStop();
    handlers::Console("Project.SetDevice (\"VexoSim-CM3\")");
    handlers::Console("Project.SetHostIF (\"USB\", \"\")");
    handlers::ConfigChanges();
    for (const QString& k : PwaKeys()) CFG_RemoveKey(pwaGroups, k);
    GUI_OpenFileNameHook = PwaOpenHook;
    // A loader list closed in an earlier test would take the next Escape.
    ComboPopupClosed = false;
  }
  void TearDown() override {
    GUI_OpenFileNameHook = nullptr;
    PwaStop();
    handlers::Console("Debug.SetConnectMode (0)");
    handlers::Console("Debug.SetResetMode (1)");
  }
};

TEST_F(ProjectWizardApp, AProjectMadeByTheWizardConnectsDownloadsAndStarts) {
  const std::string elf = handlers::Fixture("demo_cm4f_O0_dw5", ".elf");
  pwaOpenAnswer = QString::fromStdString(elf);
  QStringList extensions;
  QString probeSerial;
  // A folder beside the install folder whose name starts like it is no
  // part of the installation.
  const QString sibling = APP_GetInstallDir() + "-sibling/board.svd";
  PwaAnswer<CProjectWizard> wizard([&](CProjectWizard* w) {
    w->editBoxTargetPeripherals->setText(sibling);
    EXPECT_FALSE(w->GetNextButton()->isEnabled() && w->editBoxTargetDevice->text().isEmpty());
    w->editBoxTargetDevice->clear();
    EXPECT_FALSE(w->GetNextButton()->isEnabled());
    PwaAnswer<CDeviceSelectionDialog> select([](CDeviceSelectionDialog* d) {
      d->SetCurrentDevice(d->FindDevice("VexoSim-CM4F"));
      d->GetOkButton()->click();
    });
    w->buttonSelectDevice->click();
    EXPECT_TRUE(select.answered);
    EXPECT_EQ(w->editBoxTargetDevice->text(), "VexoSim-CM4F");
    EXPECT_TRUE(w->GetNextButton()->isEnabled());
    EXPECT_EQ(w->comboBoxCpuSvdFile->currentText(), "Cortex-M4F");
    for (int i = 0; i < w->comboBoxInstSetExtensions->count(); ++i)
      extensions << w->comboBoxInstSetExtensions->itemText(i);
    QTableWidget* banks = w->tableWidgetFlashBanks;
    EXPECT_EQ(banks->rowCount(), 2);
    if (banks->rowCount() == 2) {
      EXPECT_EQ(banks->item(0, 0)->text().size(), 11) << banks->item(0, 0)->text().toStdString();  // 0x0000'0000
      EXPECT_TRUE(banks->item(1, 0)->text().startsWith("0x0004")) << banks->item(1, 0)->text().toStdString();
      w->OnFlashBanksCellClicked(0, 2);
      emit w->GetLoaderDropDown()->textActivated("Fast");
      w->GetLoaderDropDown()->hidePopup();
    }
    w->GetNextButton()->click();
    w->GetBackButton()->click();  // page 0 again: the pick stays
    EXPECT_EQ(banks->item(0, 2)->text(), "Fast");
    w->GetNextButton()->click();
    w->comboBoxTargetInterface->setCurrentText("SWD");
    EXPECT_EQ(w->comboBoxTIFSpeed->currentText(), "4 MHz");
    EXPECT_EQ(w->comboBoxHostInterface->currentText(), "USB");
    ASSERT_GE(w->tableWidgetUSB->rowCount(), 1);
    w->tableWidgetUSB->setCurrentCell(0, 0);
    probeSerial = w->editBoxHostOption->text();
    EXPECT_EQ(probeSerial, w->tableWidgetUSB->item(0, 2)->text());
    EXPECT_EQ(w->tableWidgetUSB->item(0, 0)->text(), "Vexo SIM");
    w->GetNextButton()->click();
    w->buttonSelectProgramFile->click();
    EXPECT_EQ(w->editBoxProgramFile->text(), pwaOpenAnswer);
    w->GetNextButton()->click();
    EXPECT_TRUE(w->radioButtonReadPCFromVectorTable->isChecked());
    EXPECT_TRUE(w->radioButtonReadSPFromVectorTable->isChecked());
    w->GetNextButton()->click();  // Finish
    EXPECT_TRUE(w->IsFinishPending() || !w->isVisible());
  });
  const handlers::RUN run = handlers::Console("File.NewProjectWizard ()");
  ASSERT_TRUE(wizard.answered);
  EXPECT_EQ(extensions, QStringList({"None", "Symbol names after branch targets", "Plain branch targets"}));
  // The seven inputs are remembered, nothing else.
  EXPECT_EQ(PwaKeys(), pwaKeys);
  EXPECT_EQ(CFG_GetValue(pwaGroups, "Device").toString(), "VexoSim-CM4F");

  const QString path = handlers::TempDir() + "/wizard.vxdebug";
  QFile::remove(path);
  handlers::Console(QStringLiteral("File.SaveProjectAs (\"%1\")").arg(path));
  const QString text = QString::fromUtf8(PwaRead(path));
  // The wizard's lines as the saved file holds them (the path substitutes
  // are the main window's own).
  QStringList lines;
  for (const QString& l : text.split('\n'))
    if ((l.trimmed().startsWith("Project.") || l.trimmed().startsWith("File.Open")) &&
        !l.contains("Project.AddPathSubstitute"))
      lines << l.trimmed();
  EXPECT_EQ(lines, QStringList({"Project.SetDevice (\"VexoSim-CM4F\");",
                                QStringLiteral("Project.SetHostIF (\"USB\", \"%1\");").arg(probeSerial),
                                "Project.SetTargetIF (\"SWD\");", "Project.SetTIFSpeed (\"4 MHz\");",
                                "Project.AddSvdFile (\"$(InstallDir)/Config/CPU/Cortex-M4F.svd\");",
                                QStringLiteral("Project.AddSvdFile (\"%1\");").arg(sibling),
                                "Project.SetFlashLoader (\"0x00000000 = Fast\");",
                                QStringLiteral("File.Open (\"%1\");").arg(QString::fromStdString(elf))}))
      << text.toStdString();
  EXPECT_FALSE(probeSerial.isEmpty());

  // Opened again and started: the loader, PC and SP as the project says.
  U32 sp = 0, pc = 0;
  ASSERT_TRUE(PwaVectorWords(elf, &sp, &pc));
  handlers::LogFileTail log;
  handlers::Console(QStringLiteral("File.Open (\"%1\")").arg(path));
  ASSERT_TRUE(handlers::WaitFor([&] { return SCR_GetProjectFilePath() == path; }));
  handlers::ConfigChanges();
  APPVAR_Set(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  // Halted after the download and reset, where the project's initial
  // register settings apply.
  handlers::Console("Debug.SetConnectMode (0)");
  handlers::Console("Debug.SetResetMode (0)");
  handlers::Console("Debug.Start ()");
  ASSERT_TRUE(handlers::WaitFor(
      [] { return APPVAR_Get(VAR_INITIAL_PROGRAM_OP_COMPLETE) == 1 && GetDevice()->IsHalted(); }));
  EXPECT_EQ(GetDevice()->GetCurrentPC() & ~1ull, U64(pc & ~1u));
  EXPECT_EQ(U32(GetDevice()->GetCurrentSP()), sp);
  EXPECT_TRUE(log.Text().contains("Fast")) << log.Text().right(3000).toStdString();
}

// Ways of leaving without a project: each leaves the open project's file
// and the project as they were and remembers only the seven inputs.
TEST_F(ProjectWizardApp, CancelledItCreatesAndChangesNothing) {
  const QString path = handlers::TempDir() + "/kept.vxdebug";
  QFile::remove(path);
  handlers::Console("File.NewProject ()");
  handlers::Console(QStringLiteral("File.SaveProjectAs (\"%1\")").arg(path));
  ASSERT_TRUE(QFileInfo::exists(path));
  const QByteArray bytes = PwaRead(path);
  const QByteArray script = SCR_GetScriptText();
  const QStringList before = QDir(handlers::TempDir()).entryList({"*.vxdebug"}, QDir::Files);
  const struct {
    const char* what;
    std::function<void(CProjectWizard*)> leave;
  } ways[] = {
      {"Cancel on page 0", [](CProjectWizard* w) { w->GetCancelButton()->click(); }},
      {"Cancel on page 1", [](CProjectWizard* w) {
         w->stackedWidget->setCurrentIndex(1);
         w->GetCancelButton()->click();
       }},
      {"Cancel on page 2", [](CProjectWizard* w) {
         w->stackedWidget->setCurrentIndex(2);
         w->GetCancelButton()->click();
       }},
      {"Cancel on page 3", [](CProjectWizard* w) {
         w->stackedWidget->setCurrentIndex(3);
         w->GetCancelButton()->click();
       }},
      {"Escape", [](CProjectWizard* w) { QTest::keyClick(w, Qt::Key_Escape); }},
      {"close button", [](CProjectWizard* w) { w->close(); }},
      {"Cancel after Finish before the answer", [](CProjectWizard* w) {
         w->editBoxTargetDevice->setText("VexoSim-CM4F");
         w->stackedWidget->setCurrentIndex(3);
         // The answer reaches the GUI thread only after this handler has
         // returned: the wizard is gone by then.
         w->GetNextButton()->click();
         EXPECT_TRUE(w->IsFinishPending());
         w->GetCancelButton()->click();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    PwaAnswer<CProjectWizard> wizard([&](CProjectWizard* w) { way.leave(w); });
    handlers::Console("File.NewProjectWizard ()");
    EXPECT_TRUE(wizard.answered) << way.what;
    handlers::WaitFor([] { return false; }, 300);  // kept: a late answer must NOT change anything
    EXPECT_EQ(PwaRead(path), bytes) << way.what;
    EXPECT_EQ(SCR_GetProjectFilePath(), path) << way.what;
    EXPECT_EQ(SCR_GetScriptText(), script) << way.what;
    EXPECT_EQ(QDir(handlers::TempDir()).entryList({"*.vxdebug"}, QDir::Files), before) << way.what;
    EXPECT_EQ(PwaKeys(), pwaKeys) << way.what;
  }
}

}  // namespace

namespace {

QStringList pwaChoices;
void PwaRecordChoice(const char* choice, const QString& argument) {
  pwaChoices << (argument.isEmpty() ? QString(choice) : QString(choice) + ' ' + argument);
}

// The start-up question through the real wiring: Return at once opens the
// most recent project; Escape leaves everything as it is.
TEST(WelcomeScreenApp, ReturnAtOnceOpensTheMostRecentProject) {
  const QString recent = handlers::TempDir() + "/recent.vxdebug";
  QFile::remove(recent);
  handlers::Console("File.NewProject ()");
  handlers::Console(QStringLiteral("File.SaveProjectAs (\"%1\")").arg(recent));
  handlers::Console("File.NewProject ()");
  ASSERT_TRUE(QFileInfo::exists(recent));
  CMainWindow* w = handlers::Window();
  const QStringList saved = STATE_Session()->recentProjects;
  STATE_Session()->recentProjects = {recent, handlers::TempDir() + "/other.vxdebug"};
  CMainWindow::StartupChoiceHook = PwaRecordChoice;
  for (const bool escape : {true, false}) {
    pwaChoices.clear();
    const QString before = SCR_GetProjectFilePath();
    PwaAnswer<QDialog> welcome([escape](QDialog* d) {
      EXPECT_EQ(d->objectName(), "WelcomeScreen");
      QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, escape ? Qt::Key_Escape : Qt::Key_Return);
    });
    w->ChooseProject({}, CMDLINE_OPTIONS());
    EXPECT_TRUE(welcome.answered);
    if (escape) {
      EXPECT_EQ(pwaChoices, QStringList({"WelcomeScreen"}));
      EXPECT_EQ(SCR_GetProjectFilePath(), before);
    } else {
      EXPECT_EQ(pwaChoices, QStringList({"WelcomeScreen", "File.Open " + recent}));
      EXPECT_TRUE(handlers::WaitFor([&] { return SCR_GetProjectFilePath() == recent; }));
    }
  }
  CMainWindow::StartupChoiceHook = nullptr;
  STATE_Session()->recentProjects = saved;
}

}  // namespace
