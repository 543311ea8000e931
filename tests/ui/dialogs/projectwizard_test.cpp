// The new project wizard on its own, over a scripted device table behind the
// active probe backend: the device name, page navigation, the flash banks
// and their loader lists (kept over a revisit, a loader list that never
// ends), Finish with its lines and record, the refusal of texts a project
// line cannot hold, one lookup at a time and only its answer finishing, and
// the remembered inputs (values of the wrong type included).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QRegularExpression>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "commands/cmdtable.h"
#include "core/core_plugin_api.h"
#include "device/device.h"
#include "device/probeapi.h"
#include "foundation/app/cfg.h"
#include "ui/dialogs/projectwizard.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/smallwidgets.h"

namespace {

struct PwzBank {
  const char* name;
  U32 addr;
  std::vector<const char*> loaders;  // empty: the library names none
};
struct PwzDevice {
  const char* name;
  U32 core;
  std::vector<PwzBank> banks;
};

std::vector<PwzDevice> pwzTable;
bool pwzEndlessLoaders = false;  // bank 0x1000 of any device gives names forever
int pwzLoaderCalls = 0;
bool pwzLoaderUnlocked = false;  // a loader call came without ProbeApiMutex held

int PwzGetIndex(const char* name) {
  for (size_t i = 0; name && i < pwzTable.size(); ++i)
    if (strcmp(pwzTable[i].name, name) == 0) return int(i);
  return -1;
}

int PwzGetInfo(I32 index, VEXOARM_DEVICE_INFO* out) {
  if (index < 0) return int(pwzTable.size());
  if (size_t(index) >= pwzTable.size() || !out) return -1;
  const PwzDevice& d = pwzTable[size_t(index)];
  memset(out, 0, sizeof *out);
  out->SizeOfStruct = sizeof *out;
  out->sName = d.name;
  out->sManu = "Acme";
  out->Core = d.core;
  for (size_t b = 0; b < d.banks.size() && b < 16; ++b) {
    out->aFlashBank[b].sBankName = d.banks[b].name;
    out->aFlashBank[b].BaseAddr = d.banks[b].addr;
  }
  return 0;
}

const char* PwzGetLoader(I32 index, U32 addr, I32 n) {
  ++pwzLoaderCalls;
  // Held by the caller: another thread's lock attempt fails.
  if (ProbeApiMutex.tryLock()) {
    pwzLoaderUnlocked = true;
    ProbeApiMutex.unlock();
  }
  if (pwzEndlessLoaders && addr == 0x1000) return "Again";
  if (index < 0 || size_t(index) >= pwzTable.size() || n < 0) return nullptr;
  for (const PwzBank& b : pwzTable[size_t(index)].banks)
    if (b.addr == addr) return size_t(n) < b.loaders.size() ? b.loaders[size_t(n)] : nullptr;
  return nullptr;
}

// The scripted table behind the active backend for one test; the device is
// constructed unstarted, so posted jobs stay queued until purged.
class ProjectWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CDevice::Instance()) new CDevice(false);
    // The command table formats the lines of the commands bound to actions
    // (bound once; a binding made before stays).
    static QObject* form = nullptr;
    if (!form) {
      form = new QObject;
      for (I32 id = 0; id <= CMD_LAST_ID; id++)
        if (!CMD_GetName(id).isEmpty()) (new QAction(form))->setObjectName(CMD_FindInfo(id).ActionName);
      CMD_BindActions(form);
    }
    pwzTable = {
        {"Two Banks", 0x0E0000FF, {{"Bank 0", 0x0, {"Default", "Fast", "Safe"}}, {"Bank 1", 0x40000, {"Default", "Safe"}}}},
        {"One Bank (rev 2)", 0x0E0000FF, {{"Internal", 0x08000000, {"Only"}}}},
        {"No Loaders", 0x0E0000FF, {{"Flash", 0x0, {}}, {"Boot", 0x1000, {}}}},
        {"No Banks", 0x0E0000FF, {}},
    };
    pwzEndlessLoaders = false;
    pwzLoaderCalls = 0;
    pwzLoaderUnlocked = false;
    saved = ActiveProbeBackend.load();
    fake = *saved;
    fake.VxDebug_DEVICE_GetInfo = PwzGetInfo;
    fake.VxDebug_DEVICE_GetIndex = PwzGetIndex;
    fake.VxDebug_DEVICE_GetLoaderName = PwzGetLoader;
    ActiveProbeBackend.store(&fake);
    CFG_RemoveKey({"AppData", "ProjectWizard"}, "Device");
    for (const char* key : {"Device", "CpuSvdFile", "PeripheralFile", "TargetInterface", "TifSpeed", "HostInterface",
                            "ProgramFile"})
      CFG_RemoveKey({"AppData", "ProjectWizard"}, key);
  }
  void TearDown() override {
    GetDevice()->PurgeAllJobs();
    ActiveProbeBackend.store(saved);
    CMessageBox::ExecHook = nullptr;
  }
  // Device lookups in the queue (earlier tests' stay queued, unprocessed).
  static int QueuedCount() {
    int n = 0;
    while (GetDevice()->FindQueuedJob(JT_GET_DEVICE_INFO, CDevice::GetDefaultJobPrio(JT_GET_DEVICE_INFO), n) >= 0) ++n;
    return n;
  }
  // The name buffer of the n-th queued device lookup (null: none).
  static void* QueuedLookup(int n) {
    CDevice* d = GetDevice();
    const int ring = CDevice::GetDefaultJobPrio(JT_GET_DEVICE_INFO);
    const int i = d->FindQueuedJob(JT_GET_DEVICE_INFO, ring, n);
    return i < 0 ? nullptr : d->GetSlot(ring, i)->DynParam0;
  }
  static void Choose(CProjectWizard* w, const QString& device) {
    w->editBoxTargetDevice->setText(device);
    w->OnCoreSelectionChanged(int(w->GetDeviceCore()));
  }
  static void ToLastPage(CProjectWizard* w) {
    while (w->stackedWidget->currentIndex() < 3) w->GetNextButton()->click();
  }

  const PROBE_BACKEND* saved = nullptr;
  PROBE_BACKEND fake{};
};

TEST_F(ProjectWizardTest, DeviceNameDropsOnlyTheByteOrderSuffix) {
  CProjectWizard w(nullptr);
  const struct {
    const char* shown;
    const char* name;
  } cases[] = {
      {"Two Banks", "Two Banks"},
      {"Two Banks (Big Endian)", "Two Banks"},
      {"One Bank (rev 2)", "One Bank (rev 2)"},
      {"One Bank (rev 2) (Big Endian)", "One Bank (rev 2)"},
      {"(Big Endian)", "(Big Endian)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    w.editBoxTargetDevice->setText(c.shown);
    EXPECT_EQ(w.GetDeviceName(), c.name) << c.shown;
  }
  w.editBoxTargetDevice->setText("One Bank (rev 2)");
  EXPECT_EQ(w.GetDeviceCore(), 0x0E0000FFu);  // looked up by the whole name
}

TEST_F(ProjectWizardTest, NavigationTitlesAndButtons) {
  CProjectWizard w(nullptr);
  w.show();
  EXPECT_EQ(w.windowTitle(), "New Project Wizard");
  EXPECT_EQ(w.labelTitle->text(), "Target Device");
  EXPECT_FALSE(w.GetNextButton()->isEnabled());
  EXPECT_FALSE(w.GetBackButton()->isEnabled());
  w.GetNextButton()->click();
  EXPECT_EQ(w.stackedWidget->currentIndex(), 0);
  w.editBoxTargetDevice->setText("Two Banks");
  EXPECT_TRUE(w.GetNextButton()->isEnabled());
  const char* const titles[] = {"Target Device", "Connection Settings", "Program File", "Optional Settings"};
  for (int page = 1; page < 4; ++page) {
    w.GetNextButton()->click();
    EXPECT_EQ(w.stackedWidget->currentIndex(), page);
    EXPECT_EQ(w.labelTitle->text(), titles[page]);
    EXPECT_TRUE(w.GetBackButton()->isEnabled());
  }
  EXPECT_EQ(w.GetNextButton()->text(), "&Finish");
  w.GetBackButton()->click();
  EXPECT_EQ(w.GetNextButton()->text(), "&Next >");
  EXPECT_EQ(w.labelSubTitle->text(), "Choose the Program to be debugged");
  EXPECT_EQ(w.comboBoxTIFSpeed->currentText(), "4 MHz");
  EXPECT_EQ(w.comboBoxTIFSpeed->count(), 21);
  EXPECT_EQ(w.comboBoxTargetInterface->currentText(), "JTAG");
  EXPECT_EQ(w.comboBoxHostInterface->currentText(), "USB");
  w.comboBoxHostInterface->setCurrentText("GDB Server");
  EXPECT_EQ(w.labelHostOption->text(), "IP Address:Port Number");
  EXPECT_TRUE(w.frameUSB->isHidden());
  EXPECT_TRUE(w.frameIP->isHidden());
  w.comboBoxHostInterface->setCurrentText("IP");
  EXPECT_EQ(w.labelHostOption->text(), "IP Address");
  EXPECT_FALSE(w.frameIP->isHidden());
  // Without the core support plug-in nothing proposes the initial registers.
  EXPECT_TRUE(w.radioButtonDoNotSetPC->isChecked());
  EXPECT_TRUE(w.radioButtonDoNotSetSP->isChecked());
}

TEST_F(ProjectWizardTest, FlashBanksAndLoaders) {
  CProjectWizard w(nullptr);
  Choose(&w, "Two Banks");
  QTableWidget* t = w.tableWidgetFlashBanks;
  ASSERT_EQ(t->rowCount(), 2);
  EXPECT_FALSE(pwzLoaderUnlocked);
  EXPECT_EQ(t->item(1, 0)->text().remove(QRegularExpression("[^0-9A-Fx]")), "0x00040000");
  EXPECT_EQ(t->item(1, 1)->text(), "Bank 1");
  EXPECT_EQ(t->item(0, 2)->text(), "Default");
  EXPECT_EQ(t->item(0, 2)->data(Qt::UserRole).toStringList(), QStringList({"Default", "Fast", "Safe"}));
  EXPECT_FALSE(t->item(0, 2)->icon().isNull());
  EXPECT_EQ(w.GetFlashBankAddrs(), QList<U64>({0x0, 0x40000}));

  // Two clicks without a pick: the first opens, the second only closes.
  w.OnFlashBanksCellClicked(0, 2);
  EXPECT_TRUE(w.IsLoaderDropDownOpen());
  EXPECT_EQ(w.GetLoaderDropDown()->count(), 3);
  w.GetLoaderDropDown()->hidePopup();
  w.OnFlashBanksCellClicked(0, 2);
  EXPECT_FALSE(w.IsLoaderDropDownOpen());
  w.OnFlashBanksCellClicked(0, 2);
  emit w.GetLoaderDropDown()->textActivated("Fast");
  w.GetLoaderDropDown()->hidePopup();
  EXPECT_FALSE(w.IsLoaderDropDownOpen());
  EXPECT_EQ(t->item(0, 2)->text(), "Fast");
  EXPECT_EQ(w.GetChosenLoaders(), QStringList({"Fast", "Default"}));
  EXPECT_EQ(w.GetDefaultLoaders(), QStringList({"Default", "Default"}));

  // A revisit of page 0 with the same device keeps the pick.
  w.stackedWidget->setCurrentIndex(1);
  w.stackedWidget->setCurrentIndex(0);
  EXPECT_EQ(t->item(0, 2)->text(), "Fast");

  // One loader: no icon, no list.
  Choose(&w, "One Bank (rev 2)");
  ASSERT_EQ(t->rowCount(), 1);
  EXPECT_EQ(t->item(0, 2)->text(), "Only");
  EXPECT_TRUE(t->item(0, 2)->icon().isNull());
  w.OnFlashBanksCellClicked(0, 2);
  EXPECT_FALSE(w.IsLoaderDropDownOpen());

  // None named: "Default"; a device without banks leaves the table.
  Choose(&w, "No Loaders");
  ASSERT_EQ(t->rowCount(), 2);
  EXPECT_EQ(t->item(0, 2)->text(), "Default");
  Choose(&w, "No Banks");
  EXPECT_EQ(t->rowCount(), 2);

  // A library that names loaders forever is read up to the limit.
  pwzEndlessLoaders = true;
  pwzLoaderCalls = 0;
  Choose(&w, "No Loaders");
  EXPECT_EQ(t->item(1, 2)->data(Qt::UserRole).toStringList().size(), int(CProjectWizard::MAX_LOADERS));
  EXPECT_LE(pwzLoaderCalls, CProjectWizard::MAX_LOADERS + 1);
  EXPECT_FALSE(pwzLoaderUnlocked);
}

// Odd library answers: 16 banks, names of 1,000 characters, loader names
// as long; cut and shown.
TEST_F(ProjectWizardTest, OddLibraryAnswersAreCutAndShown) {
  static const std::string longName(1000, 'N');
  PwzDevice odd{"Odd", 0x0E0000FF, {}};
  for (U32 b = 0; b < 16; ++b) odd.banks.push_back({longName.c_str(), 0x10000000u + b * 0x1000, {longName.c_str(), "B"}});
  pwzTable.push_back(odd);
  CProjectWizard w(nullptr);
  Choose(&w, "Odd");
  QTableWidget* t = w.tableWidgetFlashBanks;
  ASSERT_EQ(t->rowCount(), 16);
  EXPECT_EQ(t->item(15, 1)->text().size(), 255);
  EXPECT_EQ(t->item(15, 2)->text().size(), 255);
  EXPECT_EQ(w.GetFlashBankAddrs().last(), 0x1000F000u);
  w.OnFlashBanksCellClicked(15, 2);
  EXPECT_TRUE(w.IsLoaderDropDownOpen());
  w.GetLoaderDropDown()->hidePopup();
}

TEST_F(ProjectWizardTest, FinishPostsOneLookupAndOnlyItsAnswerFinishes) {
  CProjectWizard w(nullptr);
  QSignalSpy finished(&w, &CProjectWizard::Finished);
  QStringList lines;
  CORE_SCRIPT_FUNC_PARAS record;
  memset(&record, 0x55, sizeof record);
  QObject::connect(&w, &CProjectWizard::Finished, [&](void* p, const QStringList& l) {
    lines = l;
    memcpy(&record, p, sizeof record);
  });
  Choose(&w, "Two Banks (Big Endian)");
  w.comboBoxCpuSvdFile->clear();  // no register set found
  ToLastPage(&w);
  const int queued = QueuedCount();
  w.GetNextButton()->click();
  void* buffer = QueuedLookup(queued);
  ASSERT_NE(buffer, nullptr);
  EXPECT_STREQ(static_cast<const char*>(buffer), "Two Banks");
  EXPECT_TRUE(w.IsFinishPending());
  EXPECT_FALSE(w.GetNextButton()->isEnabled());
  EXPECT_FALSE(w.GetBackButton()->isEnabled());
  // A second press (or Return on the default button) posts nothing more.
  w.OnButtonNextPressed();
  w.OnButtonFinishPressed();
  EXPECT_EQ(QueuedLookup(queued + 1), nullptr);
  // Another lookup's answer, even for the same name, is not this wizard's.
  char other[] = "Two Banks";
  w.OnDeviceGetDeviceInfoDone(other, 0x0E0000FF);
  EXPECT_EQ(finished.count(), 0);
  w.OnDeviceGetDeviceInfoDone(buffer, 0x0E0000FF);
  EXPECT_EQ(finished.count(), 1);
  w.OnDeviceGetDeviceInfoDone(buffer, 0x0E0000FF);
  w.OnDeviceGetDeviceInfoFailed(buffer);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  // Defaults everywhere: exactly the four lines, the bare device name.
  EXPECT_EQ(lines.join('|').toStdString(), "Project.SetDevice (\"Two Banks\");|Project.SetHostIF (\"USB\", \"\");|"
                             "Project.SetTargetIF (\"JTAG\");|Project.SetTIFSpeed (\"4 MHz\");");
  EXPECT_EQ(record.PCMode, CORE_INIT_REG_NONE);
  EXPECT_EQ(record.SPMode, CORE_INIT_REG_NONE);
  EXPECT_EQ(record.PCLocation[0], 0);
}

TEST_F(ProjectWizardTest, FinishLinesAndRecord) {
  CProjectWizard w(nullptr);
  QStringList lines;
  CORE_SCRIPT_FUNC_PARAS record;
  QObject::connect(&w, &CProjectWizard::Finished, [&](void* p, const QStringList& l) {
    lines = l;
    memcpy(&record, p, sizeof record);
  });
  Choose(&w, "Two Banks");
  w.comboBoxCpuSvdFile->clear();
  w.comboBoxInstSetExtensions->addItem("None", QString());
  w.comboBoxInstSetExtensions->addItem("Symbol names after branch targets", "DASM_SYMBOLS");
  w.comboBoxInstSetExtensions->setCurrentIndex(1);
  w.OnFlashBanksCellClicked(0, 2);
  w.OnFlashBanksComboBoxItemSelected("Safe");
  w.GetLoaderDropDown()->hidePopup();
  w.OnFlashBanksCellClicked(1, 2);
  w.OnFlashBanksComboBoxItemSelected("Safe");
  w.GetLoaderDropDown()->hidePopup();
  w.comboBoxTargetInterface->setCurrentText("SWD");
  w.comboBoxTIFSpeed->setEditText("7 MHz");
  w.editBoxHostOption->setText("123456");
  w.editBoxProgramFile->setText("/tmp/app.elf");
  w.editBoxVexoLogFile->setText("/tmp/vexo.log");
  w.radioButtonSetPCToLocation->click();
  w.lineEditLocationPC->setText(QString(600, 'p'));
  w.radioButtonReadSPFromLocation->click();
  w.lineEditReadFromLocationSP->setText("0x20000000");
  const int queued = QueuedCount();
  w.OnButtonFinishPressed();
  void* buffer = QueuedLookup(queued);
  ASSERT_NE(buffer, nullptr);
  w.OnDeviceGetDeviceInfoFailed(buffer);  // a failed lookup still finishes
  EXPECT_EQ(lines.join('|').toStdString(), "Project.SetDevice (\"Two Banks\");|Project.SetHostIF (\"USB\", \"123456\");|"
                             "Project.SetTargetIF (\"SWD\");|Project.SetTIFSpeed (\"7 MHz\");|"
                             "File.Open (\"/tmp/app.elf\");|Project.SetVexoLogFile (\"/tmp/vexo.log\");|"
                             "Project.ConfigDisassembly (DASM_SYMBOLS);|Project.SetFlashLoader (\"0x00000000 = Safe; 0x00040000 = Safe\");");
  EXPECT_EQ(record.PCMode, CORE_INIT_REG_SET_TO);
  EXPECT_EQ(strlen(record.PCLocation), 511u);
  EXPECT_EQ(record.SPMode, CORE_INIT_REG_READ_FROM);
  EXPECT_STREQ(record.SPLocation, "0x20000000");
}

// A double quote or a line break in any text a line carries: a message
// names the field, nothing is posted, the wizard stays open.
TEST_F(ProjectWizardTest, TextsALineCannotHoldAreRefused) {
  QStringList boxes;
  static QStringList* sink;
  sink = &boxes;
  CMessageBox::ExecHook = [](CMessageBox* box) {
    *sink << box->labelMessage->text();
    box->reject();
  };
  const struct {
    const char* what;
    std::function<void(CProjectWizard*)> set;
    const char* field;
  } cases[] = {
      {"program file", [](CProjectWizard* w) { w->editBoxProgramFile->setText("/tmp/a\"b.elf"); },
       "ELF, Motorola S-record, Intel Hex, or Binary file (optional)"},
      {"host option", [](CProjectWizard* w) { w->editBoxHostOption->setText("1\n2"); }, "Serial No (optional)"},
      {"speed", [](CProjectWizard* w) { w->comboBoxTIFSpeed->setEditText("4\"); Exec.Reset("); },
       "Target Interface Speed"},
      {"peripherals", [](CProjectWizard* w) { w->editBoxTargetPeripherals->setText("a\rb.svd"); },
       "Peripherals (optional)"},
      {"PC location", [](CProjectWizard* w) {
         w->radioButtonReadPCFromLocation->click();
         w->lineEditReadFromLocationPC->setText("\"");
       }, "Initial PC (after download and reset)"},
      {"script", [](CProjectWizard* w) { w->editBoxVexoScriptFile->setText("x\"y"); }, "Vexo Script File"},
  };
  for (const auto& c : cases) {
    boxes.clear();
    for (const char* key : {"PeripheralFile", "ProgramFile"}) CFG_RemoveKey({"AppData", "ProjectWizard"}, key);
    const int queued = QueuedCount();
    CProjectWizard w(nullptr);
    QSignalSpy finished(&w, &CProjectWizard::Finished);
    Choose(&w, "Two Banks");
    c.set(&w);
    w.OnButtonFinishPressed();
    EXPECT_EQ(QueuedCount(), queued) << c.what;
    EXPECT_FALSE(w.IsFinishPending()) << c.what;
    ASSERT_EQ(boxes.size(), 1) << c.what;
    EXPECT_TRUE(boxes[0].contains(QString("\"%1\"").arg(c.field))) << boxes[0].toStdString();
    EXPECT_EQ(finished.count(), 0);
  }
}

TEST_F(ProjectWizardTest, RememberedInputs) {
  const CFG_GROUP_PATH g = {"AppData", "ProjectWizard"};
  {
    CProjectWizard w(nullptr);
    EXPECT_EQ(w.editBoxTargetDevice->text(), "");
    Choose(&w, "Two Banks (Big Endian)");
    w.comboBoxTargetInterface->setCurrentText("SWD");
    w.comboBoxTIFSpeed->setEditText("7 MHz");
    w.comboBoxHostInterface->setCurrentText("IP");
    w.editBoxTargetPeripherals->setText("periph.svd");
    w.editBoxProgramFile->setText("/tmp//app.elf");
    w.editBoxVexoScriptFile->setText("/tmp/x.vexoscript");
    w.reject();  // cancelled: stored all the same
  }
  EXPECT_EQ(CFG_GetValue(g, "Device").toString(), "Two Banks");
  EXPECT_EQ(CFG_GetValue(g, "TargetInterface").toString(), "SWD");
  EXPECT_EQ(CFG_GetValue(g, "TifSpeed").toString(), "7 MHz");
  EXPECT_EQ(CFG_GetValue(g, "HostInterface").toString(), "IP");
  EXPECT_EQ(CFG_GetValue(g, "PeripheralFile").toString(), "periph.svd");
  EXPECT_EQ(CFG_GetValue(g, "ProgramFile").toString(), "/tmp/app.elf");
  EXPECT_TRUE(CFG_Contains(g, "CpuSvdFile"));
  EXPECT_FALSE(CFG_Contains(g, "VexoScriptFile"));
  {
    CProjectWizard w(nullptr);
    EXPECT_EQ(w.editBoxTargetDevice->text(), "Two Banks");
    EXPECT_EQ(w.comboBoxTargetInterface->currentText(), "SWD");
    EXPECT_EQ(w.comboBoxTIFSpeed->currentText(), "4 MHz");  // never restored
    EXPECT_EQ(w.comboBoxHostInterface->currentText(), "IP");
    EXPECT_EQ(w.editBoxProgramFile->text(), "/tmp/app.elf");
    EXPECT_EQ(w.tableWidgetFlashBanks->rowCount(), 2);  // the restored device's banks
  }
  // Values of the wrong type leave their boxes empty, each named once.
  CFG_SetValue(g, "TargetInterface", QStringList({"SWD", "JTAG"}));
  CFG_SetValue(g, "ProgramFile", QVariantMap({{"a", 1}}));
  CFG_SetValue(g, "HostInterface", "Serial");  // a text no entry holds
  TEST_LogCapture log;
  CProjectWizard w(nullptr);
  EXPECT_EQ(w.comboBoxTargetInterface->currentIndex(), -1);
  EXPECT_EQ(w.comboBoxHostInterface->currentIndex(), -1);
  EXPECT_EQ(w.editBoxProgramFile->text(), "");
  EXPECT_EQ(log.Count("\"TargetInterface\""), 1) << log.Text();
  EXPECT_EQ(log.Count("\"ProgramFile\""), 1) << log.Text();
  EXPECT_EQ(log.Count("\"HostInterface\""), 0) << log.Text();
}

}  // namespace
