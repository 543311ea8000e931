// The debug settings dialog's reading of the connection settings: the
// record, the three summaries (settings texts as outside input included),
// the library version text, and the merging of a sub-dialog's fragment
// (a fragment too long to print leaves the settings as they were).
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QXmlStreamReader>
#include <cstring>
#include <vector>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "common/log_capture.h"
#include "device/device.h"
#include "foundation/app/cmdids.h"
#include "ui/dialogs/debugsettingsdialog.h"
#include "ui/dialogs/deviceselectdialog.h"
#include "ui/dialogs/hostifdialog.h"
#include "xml_oracle.h"

namespace {

// The values are spelt in several ways: hexadecimal numbers (0x75BCD15 is 123456789), a decimal
// speed in kHz, empty elements, and a device name whose quotes belong to the text.
const char* const kDsdSettings =
    "<VexoSettings>\n\t<HostInterface>\n\t\t<ConnectMode>0x1</ConnectMode>\n\t\t<USBSerialNo>0x75BCD15</USBSerialNo>\n"
    "\t\t<HostName/>\n\t\t<GdbServerHostName/>\n\t\t<UseSerialNo>0x1</UseSerialNo>\n\t</HostInterface>\n"
    "\t<TargetDevice>\n\t\t<CoreIndex>0x1</CoreIndex>\n\t\t<Endian>0x1</Endian>\n"
    "\t\t<DeviceName>\"VexoSim CM4F\"</DeviceName>\n\t</TargetDevice>\n\t<TargetInterface>\n"
    "\t\t<TargetIF>0x7</TargetIF>\n\t\t<DRPre>0x0</DRPre>\n\t\t<IRPre>0x0</IRPre>\n"
    "\t\t<MultipleTargets>0x1</MultipleTargets>\n\t\t<Speed>4000</Speed>\n\t\t<UseAdaptive>0x0</UseAdaptive>\n"
    "\t\t<UseMaxSpeed>0x0</UseMaxSpeed>\n\t</TargetInterface>\n</VexoSettings>\n";

TEST(DebugSettingsText, SummariesAndRecord) {
  // Values are found by element name wherever they are nested: ConnectMode counts inside
  // HostInterface as well as directly under the root. Missing or unreadable values fall back to
  // USB and automatic SWD with an empty device text, while an unknown connection mode gives an
  // empty host text. 0xB2D05E00 is 3000000000, which a signed 32-bit number would show as
  // negative.
  struct Case {
    const char* what;
    QString text;
    const char* host;
    const char* tif;
    const char* device;
  } cases[] = {
      {"full settings", kDsdSettings, "USB: SN=123456789", "cJTAG: 4 MHz, DRPre=0, IRPre=0", "VexoSim CM4F, Core #1, Big Endian"},
      {"serial from 2^31 stays unsigned",
       "<S><HostInterface><ConnectMode>1</ConnectMode><UseSerialNo>1</UseSerialNo>"
       "<USBSerialNo>0xB2D05E00</USBSerialNo></HostInterface></S>",
       "USB: SN=3000000000", "SWD: Automatic", ""},
      {"TCP/IP with a quoted host", "<S><ConnectMode>2</ConnectMode><HostName>\"10.0.0.7\"</HostName></S>",
       "TCP/IP: 10.0.0.7", "SWD: Automatic", ""},
      {"adaptive", "<S><UseAdaptive>1</UseAdaptive><Speed>4000</Speed></S>", "USB", "SWD: adaptive speed", ""},
      {"max speed wins in the summary", "<S><UseAdaptive>1</UseAdaptive><UseMaxSpeed>1</UseMaxSpeed></S>", "USB",
       "SWD: auto speed", ""},
      {"empty", "", "USB", "SWD: Automatic", ""},
      {"not XML", "VexoSettings", "USB", "SWD: Automatic", ""},
      {"4 KB of <", QString(4096, '<'), "USB", "SWD: Automatic", ""},
      {"unknown host interface", "<S><ConnectMode>9</ConnectMode></S>", "", "SWD: Automatic", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CDebugSettingsDialog::GetHostInterfaceText(c.text), c.host) << c.what;
    EXPECT_EQ(CDebugSettingsDialog::GetTargetInterfaceText(c.text), c.tif) << c.what;
    EXPECT_EQ(CDebugSettingsDialog::GetTargetDeviceText(c.text), c.device) << c.what;
  }
  // Every prefix of a real settings text reads without harm.
  const QString full = QString::fromLatin1(kDsdSettings);
  // Cuts the text at every length from empty to complete. Nothing is compared here; the point is
  // that each call returns.
  for (int n = 0; n <= full.size(); ++n) {
    CONNECTION_SETTINGS s;
    CDebugSettingsDialog::ParseSettingsXml(full.left(n), &s);
    (void)CDebugSettingsDialog::GetTargetInterfaceText(full.left(n));
  }
  CONNECTION_SETTINGS s;
  CDebugSettingsDialog::ParseSettingsXml(full, &s);
  EXPECT_EQ(s.hostIF, 1);
  EXPECT_EQ(s.serialNo, 123456789u);
  EXPECT_EQ(s.targetIF, 7);
  // The text gives the speed in kHz and the record holds it in Hz, so 4000 becomes 4000000.
  EXPECT_EQ(s.speed, 4000000);
  EXPECT_TRUE(s.multipleTargets);
  EXPECT_EQ(s.deviceName, "VexoSim CM4F");
  CDebugSettingsDialog::ParseSettingsXml("<S><UseAdaptive>1</UseAdaptive><UseMaxSpeed>1</UseMaxSpeed></S>", &s);
  EXPECT_EQ(s.speed, 0xFFFF);  // the record lets adaptive win
}

TEST(DebugSettingsText, LibraryVersion) {
  // The number is major * 10000 + minor * 100 + revision, with the minor part shown in two digits:
  // 70402 splits into 7, 04 and 2, which prints as 7.04b. Revision 0 adds no letter.
  struct Case {
    U32 version;
    const char* text;
  } cases[] = {{78201, "7.82a"}, {61000, "6.10"}, {70400, "7.04"}, {70402, "7.04b"}};
  for (const Case& c : cases) EXPECT_EQ(CDebugSettingsDialog::FormatLibVersion(c.version), c.text) << c.version;
}

TEST(DebugSettingsText, MergingAFragment) {
  CDebugSettingsDialog d(nullptr);
  d.SetSettingsText(QString::fromLatin1(kDsdSettings));
  // Fills the rows from the old settings, so that the later check can tell a row that was not
  // refreshed from an empty one.
  d.UpdateSummaries();
  CHostInterfaceDialog host(nullptr);
  // The sub-dialog starts from the current settings, and the click then switches it to TCP/IP; the
  // host name shows up in the summary for that mode.
  host.ReadSettingsXml(d.GetSettingsText());
  host.radioButtonIP->click();
  host.lineEditHostName->setText("10.1.2.3");
  // The fragment replaces the element of the same name in the settings. The device group is a
  // different element, so its summary stays as it was.
  d.MergeSettingsXml(host.WriteSettingsXml());
  EXPECT_EQ(CDebugSettingsDialog::GetHostInterfaceText(d.GetSettingsText()), "TCP/IP: 10.1.2.3");
  EXPECT_EQ(CDebugSettingsDialog::GetTargetDeviceText(d.GetSettingsText()), "VexoSim CM4F, Core #1, Big Endian");
  EXPECT_EQ(d.editBoxHostInterface->text(), "USB: SN=123456789");  // the row follows on UpdateSummaries
  d.UpdateSummaries();
  EXPECT_EQ(d.editBoxHostInterface->text(), "TCP/IP: 10.1.2.3");
  // A host name too long for a fragment: nothing is printed, nothing replaced.
  const QString before = d.GetSettingsText();
  host.lineEditHostName->setText(QString(1100, 'h'));
  {
    // The capture lives just for this block, so the count covers the one merge that has to be
    // refused.
    TEST_LogCapture log;
    d.MergeSettingsXml(host.WriteSettingsXml());
    EXPECT_EQ(log.Count("Interface settings too long; not applied"), 1) << log.Text();
  }
  EXPECT_EQ(d.GetSettingsText(), before);
  // A fragment whose element the settings do not hold changes nothing.
  d.MergeSettingsXml("<TargetTrace>\n\t<X>1</X>\n</TargetTrace>\n");
  EXPECT_EQ(d.GetSettingsText(), before);
  EXPECT_EQ(d.GetResult(), 0);
}

// A device name with "&", "<" and ">" keeps the merged settings well-formed
// and reads back whole.
TEST(DebugSettingsText, MergedDeviceNameStaysReadable) {
  DEVICE_ENTRY entry;
  // Zeroing the whole record first leaves the fields not set below at 0 and the name buffers
  // terminated.
  memset(&entry, 0, sizeof entry);
  strcpy(entry.acDevice, "A&B <x>");
  strcpy(entry.acManu, "Acme");
  entry.Core = 0x0E0000FF;
  // The dialog is given a pointer to the entry and a count of 1, so the entry is declared first
  // and outlives it.
  CDeviceSelectionDialog select(nullptr, &entry, 1);
  select.SetCurrentDevice(0);
  CDebugSettingsDialog d(nullptr);
  d.SetSettingsText(QString::fromLatin1(kDsdSettings));
  d.MergeSettingsXml(select.GetTargetDeviceXml());
  QXmlStreamReader xml(d.GetSettingsText());
  QString name;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("DeviceName"))
      name = xml.readElementText();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << d.GetSettingsText().toStdString();
  // The reader undoes the escaping, so the name comes back as typed, still inside the quotes that
  // the fragment puts around it.
  EXPECT_EQ(name, "\"A&B <x>\"");
  // Outside readers agree.
  EXPECT_EQ(XMLORACLE_Lint(d.GetSettingsText()), "") << d.GetSettingsText().toStdString();
  EXPECT_EQ(XMLORACLE_EtreeText(d.GetSettingsText(), "DeviceName"), "\"A&B <x>\"");
  // The core and endian parts are gone because the merge replaced the whole TargetDevice element.
  // The next two checks show that the other groups were left alone.
  EXPECT_EQ(CDebugSettingsDialog::GetTargetDeviceText(d.GetSettingsText()), "A&B <x>");
  EXPECT_EQ(CDebugSettingsDialog::GetHostInterfaceText(d.GetSettingsText()), "USB: SN=123456789");
  EXPECT_EQ(CDebugSettingsDialog::GetTargetInterfaceText(d.GetSettingsText()), "cJTAG: 4 MHz, DRPre=0, IRPre=0");
}

// Settings texts as outside input: whatever the text, the summaries fall
// back to "USB" and "SWD: Automatic", and OK sends the commands of the
// groups whose values changed against the device's settings, none when the
// garbage reads as the settings the device already has.
class DebugSettingsGarbage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device is created once for the process and stays for the tests that follow. The fixture
    // changes its settings, which is why TearDown puts them back.
    if (!CDevice::Instance()) new CDevice(false);
    static QObject* form = nullptr;
    // The trial connect finds out whether the commands already have actions. If it fails, an
    // action is made for each named command and bound. The static form keeps these actions alive
    // across tests, so the binding is done once.
    if (!form && !CMD_ConnectSlot(CMD_PROJECT_SET_DEVICE, &recorder, [] {}, false)) {
      form = new QObject;
      for (I32 id = 0; id <= CMD_LAST_ID; id++)
        if (!CMD_GetName(id).isEmpty()) (new QAction(form))->setObjectName(CMD_FindInfo(id).ActionName);
      CMD_BindActions(form);
    }
    // These are the commands that accept() may send. Each slot captures the fixture, and recorder,
    // passed along with it, is a member that lives exactly as long.
    for (I32 id : {CMD_PROJECT_SET_DEVICE, CMD_TARGET_SET_ENDIANESS, CMD_PROJECT_SET_HOST_IF, CMD_PROJECT_SET_TARGET_IF,
                   CMD_PROJECT_SET_TIFSPEED, CMD_PROJECT_SET_JTAGCONFIG})
      ASSERT_TRUE(CMD_ConnectSlot(id, &recorder, [this, id] { sent << CMD_GetName(id); }, false)) << id;
    // The device holds what a settings text without values reads as (its
  // automatic speed is written as maximum speed).
    before = GetDevice()->GetConfig();
    CDevice* device = GetDevice();
    // With interface 1 (SWD), speed 0 and empty host names, the device agrees with what an empty
    // settings text reads as, so accepting garbage finds nothing to send. Other values here would
    // make the garbage cases send commands.
    device->SetConfigParam(DCP_TARGET_IF, I64(1));
    device->SetConfigParam(DCP_TIF_SPEED, I64(0));
    device->SetConfigParam(DCP_HOST_NAME, "");
    device->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, "");
  }
  void TearDown() override {
    CDevice* device = GetDevice();
    device->SetConfigParam(DCP_TARGET_IF, I64(before.TargetIF));
    device->SetConfigParam(DCP_TIF_SPEED, I64(before.TIFSpeed));
    device->SetConfigParam(DCP_HOST_NAME, before.HostName);
    device->SetConfigParam(DCP_GDB_SERVER_HOST_NAME, before.GdbServerHostName);
  }
  QObject recorder;
  // Command names in the order they were sent; comparisons against it check the order as well as
  // the set.
  QStringList sent;
  DEV_CONFIG before;
};

TEST_F(DebugSettingsGarbage, SummariesFallBackAndApplySendsOnlyChanges) {
  const QString full = QString::fromLatin1(kDsdSettings);
  struct Case {
    QString what;
    QString text;
  };
  std::vector<Case> cases = {
      {"empty", QString()},
      {"not XML", "VexoSettings"},
      {"4 KB of <", QString(4096, '<')},
      {"binary", QString::fromLatin1("\x01\xff<\x00>&#0;", 8)},
      {"no root", "<?xml version=\"1.0\"?>"},
  };
  // Every cut short of the closing tag leaves a document without a root.
  const int complete = full.lastIndexOf(QLatin1Char('>'));
  ASSERT_GT(complete, 0);
  // Even the longest cut, which lacks just the final '>', has to read as plain USB. It still holds
  // a complete serial number, so values from a document whose root is not closed must not be used.
  for (int n = 0; n < complete; ++n) cases.push_back({QStringLiteral("cut at %1").arg(n), full.left(n)});
  // The device's own settings as text, the common starting point of the single changes further
  // down.
  const QString deviceText = QString::fromStdString(GetDevice()->GetSettingsXml());
  ASSERT_EQ(CDebugSettingsDialog::GetHostInterfaceText(deviceText), "USB");
  for (const Case& c : cases) {
    EXPECT_EQ(CDebugSettingsDialog::GetHostInterfaceText(c.text), "USB") << c.what.toStdString();
    EXPECT_EQ(CDebugSettingsDialog::GetTargetInterfaceText(c.text), "SWD: Automatic") << c.what.toStdString();
    EXPECT_EQ(CDebugSettingsDialog::GetTargetDeviceText(c.text), "") << c.what.toStdString();
    CDebugSettingsDialog d(nullptr);
    d.SetSettingsText(c.text);
    d.UpdateSummaries();
    EXPECT_EQ(d.editBoxHostInterface->text(), "USB") << c.what.toStdString();
    EXPECT_EQ(d.editBoxTargetInterface->text(), "SWD: Automatic") << c.what.toStdString();
    // Cleared right before accept(), so that what follows is due to this dialog alone.
    sent.clear();
    d.accept();
    // The dialog counts as accepted even though no command was needed.
    EXPECT_EQ(d.GetResult(), 1) << c.what.toStdString();
    EXPECT_TRUE(sent.isEmpty()) << c.what.toStdString() << ": " << sent.join("|").toStdString();
  }
  // A well-formed text that differs in one group sends that group alone.
  struct Change {
    const char* what;
    const char* from;
    const char* to;
    QStringList commands;
  } changes[] = {
      {"target interface", "<TargetIF>0x1</TargetIF>", "<TargetIF>0x0</TargetIF>",
       {"Project.SetTargetIF", "Project.SetTIFSpeed", "Project.SetJTAGConfig"}},
      {"serial", "<UseSerialNo>0x0</UseSerialNo>", "<UseSerialNo>0x1</UseSerialNo>", {"Project.SetHostIF"}},
      {"endian", "<Endian>0x0</Endian>", "<Endian>0x1</Endian>", {"Target.SetEndianess"}},
      {"host name beside USB", "<HostName/>", "<HostName>10.0.0.1</HostName>", {}},
      {"scan chain position while off", "<IRPre>0x0</IRPre>", "<IRPre>0xC</IRPre>", {}},
      {"maximum speed spelt as speed 0", "<UseMaxSpeed>0x1</UseMaxSpeed>", "<UseMaxSpeed>0x0</UseMaxSpeed>", {}},
  };
  for (const Change& c : changes) {
    QString text = deviceText;
    // The text to replace must be there. Otherwise replace() would change nothing, and the cases
    // that expect no command would pass without testing anything.
    ASSERT_NE(text.indexOf(QLatin1String(c.from)), -1) << c.what << "\n" << text.toStdString();
    // The leading '<' in the pattern matters: "<HostName/>" does not match inside
    // "<GdbServerHostName/>", so just the one element changes.
    text.replace(QLatin1String(c.from), QLatin1String(c.to));
    CDebugSettingsDialog d(nullptr);
    d.SetSettingsText(text);
    sent.clear();
    d.accept();
    EXPECT_EQ(sent, c.commands) << c.what;
  }
}

}  // namespace
