// Connection settings: the settings text byte for byte against golden files
// (each accepted by xmllint), Configure round trips and defaults, the
// numbered parameters and a mutation corpus of settings texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <random>

#include "device_test_util.h"

namespace {

// The golden files are addressed under ZELTA_SOURCE_DIR, so an update run rewrites them in the
// source tree.
std::string GoldenPath(const char* name) { return std::string(ZELTA_SOURCE_DIR) + "/tests/device/golden/" + name; }

// A file that cannot be opened reads as empty text, just like an empty file. Callers must treat an
// empty result as a failure of their own.
std::string ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return std::string();
  return f.readAll().toStdString();
}

// Goes by the exit code of xmllint, which is 0 for well-formed XML. QProcess::execute waits for
// the end and gives a negative value if the program cannot start, so without xmllint installed
// every text counts as refused.
bool XmllintAccepts(const std::string& text) {
  QTemporaryDir dir;
  QString path = dir.path() + "/s.xml";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(text.data(), (qint64)text.size());
  // Closing writes out Qt's buffer; without it xmllint could read a cut or empty file.
  f.close();
  return QProcess::execute("xmllint", {"--noout", path}) == 0;
}

class SettingsTest : public FakeDeviceTest {};

// Each case states only what differs from the defaults. The parameter is a plain function pointer,
// so the lambdas passed in cannot capture.
DEV_CONFIG Config(void (*edit)(DEV_CONFIG*)) {
  DEV_CONFIG c = DEV_ConfigDefaults;
  edit(&c);
  return c;
}

TEST_F(SettingsTest, SettingsTextMatchesGoldenFiles) {
  struct Case {
    const char* file;
    DEV_CONFIG config;
  } cases[] = {
      {"defaults.xml", DEV_ConfigDefaults},
      {"escaped.xml", Config([](DEV_CONFIG* c) {
         c->HostIF = HOST_IF_IP;
         c->USBSerialNo = 0xABCDEF;
         // Holds all five characters that XML escapes: apostrophe, both angle brackets, ampersand
         // and double quote.
         snprintf(c->HostName, sizeof c->HostName, "probe's <lab> & \"bench\"");
         snprintf(c->DeviceName, sizeof c->DeviceName, "My Device & <Co> 'rev B'");
         c->IRPre = -1;
         c->DRPre = -2;
         c->TargetIF = 1;
         c->TIFSpeed = 0;
         c->UseMaxSpeed = 1;
       })},
      {"adaptive.xml", Config([](DEV_CONFIG* c) {
         c->TIFSpeed = 0xFFFF;
         c->UseAdaptive = 1;
         snprintf(c->DeviceName, sizeof c->DeviceName, "\"Already Quoted\"");
         c->Endian = 1;
         c->CoreIndex = 2;
       })},
      {"adaptive_khz.xml", Config([](DEV_CONFIG* c) {
         // The adaptive value 65535 (0xFFFF) taken as kHz and stored in Hz: 65535 * 1000. Here
         // UseAdaptive keeps its default.
         c->TIFSpeed = 65535000;
         c->MultipleTargets = 1;
         snprintf(c->GdbServerHostName, sizeof c->GdbServerHostName, "%s", "");
       })},
  };
  // Setting the variable to any value, even an empty one, turns the update on.
  const bool update = getenv("ZELTA_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    std::string text;
    CDevice::UpdateSettingsXml(&c.config, &text);
    // The new text is written first and then compared like in a normal run. The file must go out
    // of scope in this block, since its destructor flushes and closes it before ReadFile opens it
    // again.
    if (update) {
      QFile f(QString::fromStdString(GoldenPath(c.file)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text.data(), (qint64)text.size());
    }
    EXPECT_EQ(text, ReadFile(GoldenPath(c.file))) << c.file;
    EXPECT_TRUE(XmllintAccepts(text)) << c.file;
  }
}

TEST_F(SettingsTest, LongEscapedNamesStayWholeXml) {
  DEV_CONFIG c = DEV_ConfigDefaults;
  // 255 characters is the longest host name that SetConfigParam keeps. The byte after them is left
  // as the defaults have it and has to be the terminator.
  memset(c.HostName, '&', 255);
  memset(c.GdbServerHostName, '<', 255);
  memset(c.DeviceName, '\'', 255);
  std::string text;
  CDevice::UpdateSettingsXml(&c, &text);
  // An escaped ampersand takes five characters and an escaped angle bracket four, so the two host
  // names alone need 255 * 5 + 255 * 4 = 2295.
  EXPECT_GT(text.size(), 2048u);
  EXPECT_TRUE(XmllintAccepts(text));
  EXPECT_EQ(m_dev->Configure(text.c_str()), 0);
  DEV_CONFIG back = m_dev->GetConfig();
  EXPECT_STREQ(back.HostName, c.HostName);
  EXPECT_STREQ(back.GdbServerHostName, c.GdbServerHostName);
  EXPECT_STREQ(back.DeviceName, c.DeviceName);
}

TEST_F(SettingsTest, ConfigureRoundTripsAndSpeedCases) {
  struct Case {
    const char* speed;
    const char* adaptive;
    const char* maxSpeed;
    // The expected speed is in Hz while the text gives kHz: "4000" becomes 4000000. The text "65"
    // is 65535 / 1000 cut to a whole number, and UseAdaptive 0x1 turns it into 0xFFFF rather than
    // 65000.
    I32 tif;
    I32 useMax;
    I32 useAdaptive;
  } cases[] = {{"4000", "0x0", "0x0", 4000000, 0, 0},
               {"Automatic", "0x0", "0x1", 0, 1, 0},
               {"65", "0x1", "0x0", 0xFFFF, 0, 1},
               {"Adaptive", "0x0", "0x0", 0, 0, 0},  // no number; UseMaxSpeed 0 comes last
               {"12", "0x0", "0x0", 12000, 0, 0}};
  for (const Case& k : cases) {
    std::string text = std::string("<VexoSettings><HostInterface><ConnectMode>0x2</ConnectMode><USBSerialNo>0x1E240</USBSerialNo>") +
                       "<HostName>10.0.0.7</HostName><GdbServerHostName>gdb:2331</GdbServerHostName><UseSerialNo>0x1</UseSerialNo>" +
                       "</HostInterface><TargetDevice><CoreIndex>0x1</CoreIndex><Endian>0x0</Endian>" +
                       "<DeviceName>\"My Chip\"</DeviceName></TargetDevice><TargetInterface><TargetIF>0x0</TargetIF>" +
                       "<DRPre>0xFFFFFFFFFFFFFFFF</DRPre><IRPre>0x5</IRPre><MultipleTargets>0x1</MultipleTargets>" +
                       "<Speed>" + k.speed + "</Speed><UseAdaptive>" + k.adaptive + "</UseAdaptive><UseMaxSpeed>" + k.maxSpeed +
                       "</UseMaxSpeed></TargetInterface></VexoSettings>";
    ASSERT_EQ(m_dev->Configure(text.c_str()), 0);
    DEV_CONFIG c = m_dev->GetConfig();
    EXPECT_EQ(c.TIFSpeed, k.tif) << k.speed;
    EXPECT_EQ(c.UseMaxSpeed, k.useMax) << k.speed;
    EXPECT_EQ(c.UseAdaptive, k.useAdaptive) << k.speed;
    EXPECT_EQ(c.HostIF, 2);
    EXPECT_EQ(c.USBSerialNo, 123456u);
    EXPECT_EQ(c.UseSerialNo, 1);
    EXPECT_EQ(c.CoreIndex, 1);
    EXPECT_EQ(c.TargetIF, 0);
    // The text holds 64 one bits, which must arrive as -1 in the narrower signed field.
    EXPECT_EQ(c.DRPre, -1);
    EXPECT_EQ(c.IRPre, 5);
    EXPECT_EQ(c.MultipleTargets, 1);
    EXPECT_STREQ(c.HostName, "10.0.0.7");
    EXPECT_STREQ(c.GdbServerHostName, "gdb:2331");
    // The quotes around the name in the text are not part of the stored name.
    EXPECT_STREQ(c.DeviceName, "My Chip");
    // Printing and reading back gives the same record.
    std::string again = m_dev->GetSettingsXml();
    ASSERT_EQ(m_dev->Configure(again.c_str()), 0);
    EXPECT_EQ(m_dev->GetSettingsXml(), again) << k.speed;
  }
}

TEST_F(SettingsTest, TextsWithoutElementsApplyTheDefaults) {
  RecordingListener rec;
  for (const char* text : {"", "not xml at all", "<Other/>", "<VexoSettings>"}) {
    // Set anew for each text, so that the check below shows this Configure call left the name
    // alone.
    m_dev->SetConfigParam(DCP_HOST_NAME, "keep.me");
    ASSERT_EQ(m_dev->Configure(text), 0) << text;
    DEV_CONFIG c = m_dev->GetConfig();
    EXPECT_EQ(c.HostIF, 1) << text;
    EXPECT_EQ(c.TargetIF, 1) << text;
    EXPECT_EQ(c.USBSerialNo, 0u) << text;
    EXPECT_EQ(c.TIFSpeed, 0) << text;  // automatic
    EXPECT_EQ(c.UseMaxSpeed, 0) << text;
    EXPECT_EQ(c.DeviceIndex, -1) << text;
    EXPECT_STREQ(c.HostName, "keep.me") << text;  // missing host names are refused
  }
  TEST_DrainEvents();
  // At least two refusals for each of the four texts.
  EXPECT_GE(rec.CountLogs("Invalid configuration parameter string value"), 8);
}

TEST_F(SettingsTest, NumberedParameters) {
  RecordingListener rec;
  // The casts pick the overload: a bare 0 would fit both the number and the text version.
  ASSERT_EQ(m_dev->SetConfigParam(DCP_TIF_SPEED, (I64)1000000), 0);
  EXPECT_EQ(m_dev->SetConfigParam(DCP_USE_MAX_SPEED, (I64)0), 0);
  EXPECT_EQ(m_dev->GetConfig().TIFSpeed, 1000000);
  EXPECT_EQ(m_dev->GetConfig().UseMaxSpeed, 0);
  // Switching to maximum speed also clears the stored speed to 0, which stands for automatic;
  // switching it off above left 1000000 in place.
  EXPECT_EQ(m_dev->SetConfigParam(DCP_USE_MAX_SPEED, (I64)1), 0);
  EXPECT_EQ(m_dev->GetConfig().TIFSpeed, 0);
  EXPECT_EQ(m_dev->SetConfigParam((DEV_CONFIG_PARAMS)23, "x"), -1);
  EXPECT_EQ(m_dev->SetConfigParam(DCP_HOST_NAME, (I64)1), -1);
  EXPECT_EQ(m_dev->SetConfigParam(DCP_HOST_NAME, (const char*)nullptr), -1);
  std::string longName(300, 'h');
  // A name that is too long is cut to 255 characters and still accepted.
  EXPECT_EQ(m_dev->SetConfigParam(DCP_HOST_NAME, longName.c_str()), 0);
  EXPECT_EQ(std::string(m_dev->GetConfig().HostName), std::string(255, 'h'));
  EXPECT_EQ(m_dev->SetConfigParam(DCP_ENDIAN, (I64)1), 0);  // disconnected: only the record
  EXPECT_EQ(m_dev->GetConfig().Endian, 1);
  EXPECT_EQ(m_fake->Calls("VEXO_SetEndian"), 0);
  EXPECT_EQ(m_dev->SetConfigParam(DCP_VEXO_LOG_FILE, "/tmp/vexo.log"), 0);
  EXPECT_EQ(m_fake->Calls("VEXO_SetLogFile"), 1);
  TEST_DrainEvents();
  EXPECT_EQ(rec.CountLogs("Unknown configuration parameter with ID 23"), 1);
  EXPECT_EQ(rec.CountLogs("Unknown configuration parameter with ID 18"), 1);
  std::vector<std::string> changes;
  for (const auto& op : rec.Ops)
    if (op.rfind("OnDeviceConfigParamChanged", 0) == 0) changes.push_back(op);
  // Only accepted settings appear, in call order. The numbers are hexadecimal: f4240 is 1000000,
  // and parameter 12 is the host name, which the log above calls ID 18. Text parameters report 0
  // as their value.
  EXPECT_EQ(changes, (std::vector<std::string>{"OnDeviceConfigParamChanged(6,f4240)", "OnDeviceConfigParamChanged(7,0)",
                                               "OnDeviceConfigParamChanged(7,1)", "OnDeviceConfigParamChanged(12,0)",
                                               "OnDeviceConfigParamChanged(9,1)", "OnDeviceConfigParamChanged(16,0)"}));
  // An empty text is not posted.
  m_dev->ScheduleSetConfigParam(DCP_HOST_NAME, "");
  EXPECT_EQ(m_dev->FindQueuedJob(JT_SET_CONFIG_PARAM, 3, 0), -1);
  m_dev->ScheduleSetConfigParam(DCP_DEVICE_NAME, "Chip");
  m_dev->ScheduleSetConfigParam(DCP_CORE_INDEX, (I64)3);
  // Scheduled settings take effect here; the count of 2 also confirms that the empty text left no
  // job.
  EXPECT_EQ(m_dev->ProcessJobs(), 2);
  EXPECT_STREQ(m_dev->GetConfig().DeviceName, "Chip");
  EXPECT_EQ(m_dev->GetConfig().CoreIndex, 3);
}

// Mutations of a valid settings text never crash and always leave a
// printable record.
TEST_F(SettingsTest, MutationCorpus) {
  std::string base = ReadFile(GoldenPath("escaped.xml"));
  // An empty base would make the remainders by t.size() below divide by zero.
  ASSERT_FALSE(base.empty());
  // The fixed seed lets a failing index be run again with the same build.
  std::mt19937 rng(1234);
  // The terminating zero is left out by the "sizeof pieces - 1" below.
  const char pieces[] = "<>&;/\"'x0\n\t";
  for (int i = 0; i < 400; i++) {
    std::string t = base;
    switch (i % 4) {
      case 0: t.resize(rng() % t.size()); break;
      case 1: t[rng() % t.size()] = pieces[rng() % (sizeof pieces - 1)]; break;
      // Up to 1999 copies of one character, far more than a name field holds.
      case 2: t.insert(rng() % t.size(), std::string(rng() % 2000, pieces[rng() % (sizeof pieces - 1)])); break;
      case 3: t.erase(rng() % t.size(), rng() % 40); break;
    }
    ASSERT_EQ(m_dev->Configure(t.c_str()), 0) << i;
    EXPECT_FALSE(m_dev->GetSettingsXml().empty());
    // Nothing drains the events in this loop, so they are dropped after each round.
    DEVEVT_ResetRing();
  }
}

}  // namespace
