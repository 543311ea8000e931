// The host and target interface dialogs on their own: what OK allows, the
// fragments they write (byte for byte, and well-formed), how they read the
// connection settings (garbage included), and the probe tables' exchange
// with the address boxes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QXmlStreamReader>

#include "ui/dialogs/hostifdialog.h"
#include "ui/dialogs/targetifdialog.h"
#include "xml_oracle.h"

namespace {

// atEnd() also turns true on a parse error, so the loop ends on malformed text too and hasError()
// tells the two endings apart.
bool IfdlgWellFormed(const QString& text) {
  QXmlStreamReader xml(text);
  while (!xml.atEnd()) xml.readNext();
  return !xml.hasError();
}

// Builds connection settings with the five values in the order mode, serial, host, GDB server,
// use. The values go in unescaped, so a caller that wants "&" or "<" in a name has to pass "&amp;"
// or "&lt;"; this also lets a case pass numbers in hex or decimal as it likes.
QString IfdlgHostSettings(const char* mode, const char* serial, const char* host, const char* gdb, const char* use) {
  return QStringLiteral("<VexoSettings>\n<HostInterface><ConnectMode>%1</ConnectMode><USBSerialNo>%2</USBSerialNo>"
                        "<HostName>%3</HostName><GdbServerHostName>%4</GdbServerHostName><UseSerialNo>%5</UseSerialNo>"
                        "</HostInterface><TargetDevice/></VexoSettings>")
      .arg(mode, serial, host, gdb, use);
}

TEST(HostInterfaceDialog, OkFollowsTheChosenBox) {
  CHostInterfaceDialog d(nullptr);
  QPushButton* ok = HOSTIF_GetOkButton(&d);
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(d.radioButtonUSB->isChecked());
  EXPECT_TRUE(d.lineEditSerialNo->text().isEmpty());
  // The dialog is never shown here, so isVisible() would be false for every box; isHidden() tells
  // whether a box was hidden explicitly.
  EXPECT_FALSE(d.groupBoxUSB->isHidden());
  EXPECT_TRUE(d.groupBoxIP->isHidden());
  EXPECT_TRUE(ok->isEnabled());
  // The cases run in this order on one dialog, each starting from what the last one left. A serial
  // number may be empty or a decimal number up to 4294967295, the largest 32-bit value; one more
  // is refused, and so is hex, although the settings store it in hex. The two address boxes only
  // have to be non-empty, as "not an address" shows.
  struct Case {
    QRadioButton* button;
    QLineEdit* box;
    const char* text;
    bool ok;
  } cases[] = {
      {d.radioButtonUSB, d.lineEditSerialNo, "12ab", false},
      {d.radioButtonUSB, d.lineEditSerialNo, "", true},
      {d.radioButtonUSB, d.lineEditSerialNo, "4294967296", false},
      {d.radioButtonUSB, d.lineEditSerialNo, "4294967295", true},
      {d.radioButtonUSB, d.lineEditSerialNo, "0x1E240", false},
      {d.radioButtonIP, d.lineEditHostName, "", false},
      {d.radioButtonIP, d.lineEditHostName, "not an address", true},
      {d.radioButtonGdbServer, d.lineEditGdbServerHostName, "", false},
      {d.radioButtonGdbServer, d.lineEditGdbServerHostName, "localhost:2331", true},
  };
  for (const Case& c : cases) {
    // The button comes first, so that OK is judged by this case's box. QLineEdit sends no
    // textChanged when setText brings the text it already has, so for a box that was empty and
    // stays empty, OK must be right from the click alone.
    c.button->click();
    c.box->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(ok->isEnabled(), c.ok) << c.text;
    EXPECT_FALSE(c.box->isHidden()) << c.text;
  }
  // The last case chose the GDB server, so its box alone may remain.
  EXPECT_TRUE(d.groupBoxUSB->isHidden());
  EXPECT_TRUE(d.groupBoxIP->isHidden());
  EXPECT_FALSE(d.groupBoxGdbServer->isHidden());
}

TEST(HostInterfaceDialog, ReadsAndWritesTheHostInterfaceElement) {
  // Each case reads settings into a new dialog, then compares the text of the chosen box and the
  // fragment written back. Only the chosen connection survives the trip: the other addresses come
  // out as empty elements, and without a serial in use both USBSerialNo and UseSerialNo are 0x0.
  // Numbers are accepted in decimal or hex and written in hex, so mode "4" returns as 0x4. The
  // sign-extended serial keeps its low 32 bits: 0xFFFFFFFFB2D05E00 becomes 0xB2D05E00, shown as
  // 3000000000.
  struct Case {
    const char* what;
    QString settings;
    const char* shown;  // the chosen box's text
    QString fragment;
  } cases[] = {
      {"TCP/IP; the GDB server address is not the chosen box",
       IfdlgHostSettings("0x2", "0x0", "192.168.1.20", "10.0.0.1:2331", "0x0"), "192.168.1.20",
       "<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n"
       "\t<HostName>192.168.1.20</HostName>\n\t<GdbServerHostName/>\n\t<UseSerialNo>0x0</UseSerialNo>\n"
       "</HostInterface>\n"},
      {"USB without UseSerialNo clears the serial", IfdlgHostSettings("0x1", "0x1E240", "", "", "0x0"), "",
       "<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n\t<HostName/>\n"
       "\t<GdbServerHostName/>\n\t<UseSerialNo>0x0</UseSerialNo>\n</HostInterface>\n"},
      {"USB serial 123456", IfdlgHostSettings("0x1", "0x1E240", "", "", "0x1"), "123456",
       "<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n\t<USBSerialNo>0x1E240</USBSerialNo>\n\t<HostName/>\n"
       "\t<GdbServerHostName/>\n\t<UseSerialNo>0x1</UseSerialNo>\n</HostInterface>\n"},
      {"serial 3,000,000,000 stays unsigned, also sign-extended",
       IfdlgHostSettings("0x1", "0xFFFFFFFFB2D05E00", "", "", "0x1"), "3000000000",
       "<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n\t<USBSerialNo>0xB2D05E00</USBSerialNo>\n\t<HostName/>\n"
       "\t<GdbServerHostName/>\n\t<UseSerialNo>0x1</UseSerialNo>\n</HostInterface>\n"},
      {"GDB server", IfdlgHostSettings("4", "0", "", "localhost:2331", "0"), "localhost:2331",
       "<HostInterface>\n\t<ConnectMode>0x4</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n\t<HostName/>\n"
       "\t<GdbServerHostName>localhost:2331</GdbServerHostName>\n\t<UseSerialNo>0x0</UseSerialNo>\n"
       "</HostInterface>\n"},
      {"quote, ampersand and angle brackets in a non-ASCII host name",
       IfdlgHostSettings("0x2", "0", "h\xC3\xA9\"&amp;&lt;x&gt;", "", "0"), "h\xC3\xA9\"&<x>",
       "<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n"
       "\t<HostName>h\xC3\xA9\"&amp;&lt;x&gt;</HostName>\n\t<GdbServerHostName/>\n\t<UseSerialNo>0x0</UseSerialNo>\n"
       "</HostInterface>\n"},
      {"not XML gives the defaults", "<<<<", "",
       "<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n\t<HostName/>\n"
       "\t<GdbServerHostName/>\n\t<UseSerialNo>0x0</UseSerialNo>\n</HostInterface>\n"},
      {"an unknown mode is USB", IfdlgHostSettings("0x9", "0", "", "", "0"), "",
       "<HostInterface>\n\t<ConnectMode>0x1</ConnectMode>\n\t<USBSerialNo>0x0</USBSerialNo>\n\t<HostName/>\n"
       "\t<GdbServerHostName/>\n\t<UseSerialNo>0x0</UseSerialNo>\n</HostInterface>\n"},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so that no text or mode from the one before can hide a value
    // that was not read.
    CHostInterfaceDialog d(nullptr);
    d.ReadSettingsXml(c.settings);
    // The interface number is the ConnectMode value: 2 is TCP/IP, 4 the GDB server, and the rest
    // falls to the USB serial box.
    const QLineEdit* box = d.GetHostIF() == 2 ? d.lineEditHostName
                           : d.GetHostIF() == 4 ? d.lineEditGdbServerHostName
                                                : d.lineEditSerialNo;
    EXPECT_EQ(box->text(), QString::fromUtf8(c.shown)) << c.what;
    EXPECT_EQ(d.WriteSettingsXml(), c.fragment) << c.what;
    EXPECT_TRUE(IfdlgWellFormed(d.WriteSettingsXml())) << c.what;
    // A second opinion on the fragment besides Qt's reader; an empty result means no complaint.
    EXPECT_EQ(XMLORACLE_Lint(d.WriteSettingsXml()), "") << c.what;
    // USB has no address element to read back, so the check below is skipped for it.
    const char* tag = d.GetHostIF() == 2 ? "HostName" : d.GetHostIF() == 4 ? "GdbServerHostName" : nullptr;
    if (tag) {
      // Reading the element back must undo the escaping: "&amp;&lt;x&gt;" in the fragment is
      // "&<x>" again, the same text the box shows.
      EXPECT_EQ(XMLORACLE_EtreeText(d.WriteSettingsXml(), tag), QString::fromUtf8(c.shown)) << c.what;
    }
  }
  // Over 1,024 bytes: no fragment at all.
  CHostInterfaceDialog d(nullptr);
  // The host name only reaches the fragment when TCP/IP is chosen, so the button has to be clicked
  // for the long name to count.
  d.radioButtonIP->click();
  d.lineEditHostName->setText(QString(1100, 'h'));
  // The 1,100 letters pass the limit without the tags around them. A null string is demanded, so
  // an empty but non-null one would fail, and so would a fragment cut short.
  EXPECT_TRUE(d.WriteSettingsXml().isNull());
}

TEST(HostInterfaceDialog, ProbeRowsAndAddressBoxFollowEachOther) {
  CHostInterfaceDialog d(nullptr);
  d.radioButtonIP->click();
  QTableWidget* t = d.tableWidgetIP;
  // QTableWidget ignores setItem outside its row count, so the rows must exist before they are
  // filled. The table owns the items from then on.
  t->setRowCount(2);
  // The address is in the last column; the first is the same in both rows, so it cannot tell them
  // apart.
  const char* rows[2][4] = {{"Probe", "a", "1", "10.0.0.1"}, {"Probe", "b", "2", "10.0.0.2"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) t->setItem(r, c, new QTableWidgetItem(QString::fromLatin1(rows[r][c])));
  // Column 0 is made current on purpose: the address must come from the row's last column, not
  // from the current cell.
  t->setCurrentCell(1, 0);
  EXPECT_EQ(d.lineEditHostName->text(), "10.0.0.2");
  d.lineEditHostName->setText("10.0.0.1");
  EXPECT_EQ(t->currentRow(), 0);
  // An address that no row has must clear the selection, or the table would point to a probe other
  // than the one in the box.
  d.lineEditHostName->setText("10.0.0.9");
  EXPECT_TRUE(t->selectedItems().isEmpty());
}

TEST(TargetInterfaceDialog, ScanChainAndOk) {
  CTargetInterfaceDialog d(nullptr);
  QPushButton* ok = HOSTIF_GetOkButton(&d);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(d.comboBoxSpeed->count(), 21);
  EXPECT_EQ(d.comboBoxSpeed->itemText(0), "1 kHz");
  EXPECT_EQ(d.comboBoxSpeed->itemText(20), "50 MHz");
  // Choosing a position fills in IRPre: 3 gives 12, which is 3 * 4, and going back to 0 gives 0.
  d.comboBoxDRPre->setCurrentIndex(3);
  EXPECT_EQ(d.lineEditIRPre->text(), "12");
  d.comboBoxDRPre->setCurrentIndex(0);
  EXPECT_EQ(d.lineEditIRPre->text(), "0");
  // An empty IRPre blocks OK only while the group is checked. The box is still empty when OK is
  // enabled again below.
  d.groupBoxMultipleTargets->setChecked(true);
  d.lineEditIRPre->clear();
  EXPECT_FALSE(ok->isEnabled());
  d.groupBoxMultipleTargets->setChecked(false);
  // Called directly so that OK is judged again with the group now off.
  d.OnTextBoxIRPreEdited();
  EXPECT_TRUE(ok->isEnabled());
  // Unchecked at OK: position and IRPre are written as 0.
  d.ReadSettingsXml("<S><TargetInterface><DRPre>2</DRPre><IRPre>5</IRPre></TargetInterface></S>");
  // No MultipleTargets element was given; the position 2 is enough to check the group. IRPre must
  // keep the 5 that was read and not turn into the 8 that choosing position 2 by hand would
  // suggest.
  EXPECT_TRUE(d.groupBoxMultipleTargets->isChecked());
  EXPECT_EQ(d.comboBoxDRPre->currentText(), "2");
  EXPECT_EQ(d.lineEditIRPre->text(), "5");
  d.groupBoxMultipleTargets->setChecked(false);
  d.OnAcceptButtonClicked();
  EXPECT_EQ(d.GetAccepted(), 1);
  const QString fragment = d.WriteSettingsXml();
  EXPECT_NE(fragment.indexOf("<DRPre>0x0</DRPre>\n\t<IRPre>0x0</IRPre>\n\t<MultipleTargets>0x0</MultipleTargets>"), -1)
      << fragment.toStdString();
}

TEST(TargetInterfaceDialog, ReadsAndWritesTheTargetInterfaceElement) {
  // Settings go in, and the three controls and the fragment are compared. TargetIF, the position
  // and the flags are written in hex but Speed in decimal, so position 40 comes out as 0x28 next
  // to a plain 2. That position also sets MultipleTargets to 0x1, though the input does not
  // mention it. Values the dialog does not offer are not kept: interface 3 with speed 7000 is
  // written back as 0x0 and 1000.
  struct Case {
    const char* what;
    const char* settings;  // inside <TargetInterface>
    const char* targetIF;
    const char* speedButton;
    const char* speed;
    const char* fragment;
  } cases[] = {
      {"SWD at 4 MHz, auto", "<TargetIF>0x1</TargetIF><Speed>4000</Speed><UseMaxSpeed>0x1</UseMaxSpeed>", "SWD",
       "auto", "4 MHz",
       "<TargetInterface>\n\t<TargetIF>0x1</TargetIF>\n\t<DRPre>0x0</DRPre>\n\t<IRPre>0x0</IRPre>\n"
       "\t<MultipleTargets>0x0</MultipleTargets>\n\t<Speed>4000</Speed>\n\t<UseAdaptive>0x0</UseAdaptive>\n"
       "\t<UseMaxSpeed>0x1</UseMaxSpeed>\n</TargetInterface>\n"},
      {"cJTAG, 2 kHz, adaptive, position 40",
       "<TargetIF>7</TargetIF><Speed>2</Speed><UseAdaptive>1</UseAdaptive><DRPre>40</DRPre><IRPre>0x9</IRPre>",
       "cJTAG", "adaptive", "2 kHz",
       "<TargetInterface>\n\t<TargetIF>0x7</TargetIF>\n\t<DRPre>0x28</DRPre>\n\t<IRPre>0x9</IRPre>\n"
       "\t<MultipleTargets>0x1</MultipleTargets>\n\t<Speed>2</Speed>\n\t<UseAdaptive>0x1</UseAdaptive>\n"
       "\t<UseMaxSpeed>0x0</UseMaxSpeed>\n</TargetInterface>\n"},
      {"FINE shows JTAG; 7000 shows 1 MHz", "<TargetIF>3</TargetIF><Speed>7000</Speed>", "JTAG", "manual", "1 MHz",
       "<TargetInterface>\n\t<TargetIF>0x0</TargetIF>\n\t<DRPre>0x0</DRPre>\n\t<IRPre>0x0</IRPre>\n"
       "\t<MultipleTargets>0x0</MultipleTargets>\n\t<Speed>1000</Speed>\n\t<UseAdaptive>0x0</UseAdaptive>\n"
       "\t<UseMaxSpeed>0x0</UseMaxSpeed>\n</TargetInterface>\n"},
      {"garbage gives the defaults", "<<<<", "JTAG", "manual", "1 MHz",
       "<TargetInterface>\n\t<TargetIF>0x0</TargetIF>\n\t<DRPre>0x0</DRPre>\n\t<IRPre>0x0</IRPre>\n"
       "\t<MultipleTargets>0x0</MultipleTargets>\n\t<Speed>1000</Speed>\n\t<UseAdaptive>0x0</UseAdaptive>\n"
       "\t<UseMaxSpeed>0x0</UseMaxSpeed>\n</TargetInterface>\n"},
  };
  for (const Case& c : cases) {
    CTargetInterfaceDialog d(nullptr);
    // Non-ASCII text stands ahead of the element, so UTF-8 byte offsets and character offsets
    // differ from there on. The "<<<<" case makes the whole document malformed, not just the
    // element.
    d.ReadSettingsXml(QStringLiteral("<VexoSettings>\xC3\xA4<TargetInterface>%1</TargetInterface></VexoSettings>")
                          .arg(QString::fromUtf8(c.settings)));
    EXPECT_EQ(d.comboBoxTargetIF->currentText(), c.targetIF) << c.what;
    // Any name other than "auto" and "adaptive" stands for the manual button.
    const QRadioButton* button = QString(c.speedButton) == "auto"       ? d.radioButtonSpeedAuto
                                 : QString(c.speedButton) == "adaptive" ? d.radioButtonSpeedAdaptive
                                                                        : d.radioButtonSpeedManual;
    EXPECT_TRUE(button->isChecked()) << c.what;
    EXPECT_EQ(d.comboBoxSpeed->currentText(), c.speed) << c.what;
    EXPECT_EQ(d.WriteSettingsXml(), QString::fromUtf8(c.fragment)) << c.what;
    EXPECT_TRUE(IfdlgWellFormed(d.WriteSettingsXml())) << c.what;
    EXPECT_EQ(XMLORACLE_Lint(d.WriteSettingsXml()), "") << c.what;
  }
}

}  // namespace
