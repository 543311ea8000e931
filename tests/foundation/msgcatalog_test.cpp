// Tests of the message catalogue: its data, display forms, formatters and the
// ELF reader code map.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <cstring>
#include <string>

#include "foundation/app/msgcatalog.h"

namespace {

class AppMsgCatalog : public ::testing::Test {
protected:
  static void SetUpTestSuite() { MSG_Init(); }
};

TEST_F(AppMsgCatalog, RecordsAndFlags) {
  for (int i = 0; i < MSG_CATALOG_SIZE; i++) {
    const MSG_ENTRY& e = MSG_Catalog[i];
    if (i == 252) {
      EXPECT_EQ(MSG_GetEntry(252), nullptr) << "id 252 is not used";
      continue;
    }
    ASSERT_EQ(e.id, i);
    U32 expected = i <= 102 ? 0x44 : i <= 185 ? 0x42 : i <= 251 ? 0x41 : (i >= 264 && i <= 266) ? 0x42 : 0x1A;
    EXPECT_EQ(e.flags, expected) << i;
    ASSERT_NE(e.templ, nullptr);
    EXPECT_GT(strlen(e.templ), 0u) << i;
    int percents = 0;
    for (const char* p = e.templ; *p; p++) percents += *p == '%';
    EXPECT_EQ(e.placeholderCount, percents) << i;
    bool explained = *e.description || *e.cause || *e.remedy;
    bool shouldBe = i <= 14 || i == 78 || i == 84 || i == 86 || i == 90 || (i >= 100 && i <= 135) ||
                    i == 137 || i == 138 || (i >= 178 && i <= 180) || i == 185;
    EXPECT_EQ(explained, shouldBe) << i;
  }
  EXPECT_STREQ(MSG_Catalog[185].description, "");
  EXPECT_STREQ(MSG_Catalog[185].remedy, "Please remove statements changing this variable from your Zelta project file(s)");
  EXPECT_STREQ(MSG_Catalog[0].cause, "1. Wrong file selected  2. File corrupted");
}

TEST_F(AppMsgCatalog, TemplatesKeptAsWritten) {
  struct Case { int id; const char* text; } cases[] = {
    {97, "Invalid flash loader configuration: Missing or excessive \"=\""},
    {177, "Exported file %s too big for being auotmatically loaded into source viewer"},
    {13, "The ELF file's data endianess does not match the target configuration"},
    {248, "%s: no occurence of \"%s\" found"},
    {154, "Invalid trace timestamp detected at cycle %llu, buffer index %u"},
    {283, "Unknown cfi register table value type"},
  };
  for (const Case& c : cases) EXPECT_STREQ(MSG_Catalog[c.id].templ, c.text) << c.id;
}

TEST_F(AppMsgCatalog, DisplayForms) {
  struct Case { int id; const char* text; } cases[] = {
    {0, "error (0): File not tagged with ELF magic number."},
    {110, "warning (110): The program file does not contain DWARF debug information."},
    {208, "Ready."},
    {195, "Reading File...."},
    {78, "error (78): Failed to activate QVT ."},
    {23, "Connection failed."},
    {185, "warning (185): The system variable VAR_ALLOW_BMA_EMULATION is deprecated. Changing the value of that system variable has no effect."},
    {260, "No call frame information for PC 0x%X."},
  };
  for (const Case& c : cases) EXPECT_STREQ(MSG_Catalog[c.id].text, c.text) << c.id;
  for (int i = 0; i < MSG_CATALOG_SIZE; i++) EXPECT_LT(strlen(MSG_Catalog[i].text), 256u);
}

TEST_F(AppMsgCatalog, Format) {
  char buf[256];
  EXPECT_STREQ(MSG_Format(86, buf, sizeof(buf), "x"), "error (86): Script interpretation failure: x.");
  EXPECT_STREQ(MSG_FormatText(86, buf, sizeof(buf), "x"), "Script interpretation failure: x");
  EXPECT_STREQ(MSG_Format(22, buf, sizeof(buf), "a.hex", 7),
               "Could not open file a.hex: file contains corrupt data record at line 7.");
  EXPECT_STREQ(MSG_Format(101, buf, 20, "p", "q", 5), "error (101): Proces") << "cut at the size";

  strcpy(buf, "untouched");
  EXPECT_STREQ(MSG_Format(284, buf, sizeof(buf)), "");
  EXPECT_STREQ(MSG_Format(-1, buf, sizeof(buf)), "");
  EXPECT_STREQ(MSG_Format(252, buf, sizeof(buf)), "");
  EXPECT_STREQ(buf, "untouched");
  EXPECT_STREQ(MSG_FormatText(500, buf, sizeof(buf)), "");
  EXPECT_EQ(MSG_FormatText(23, nullptr, 10), nullptr);

  const char* shared = MSG_Format(208, nullptr, 0);
  EXPECT_STREQ(shared, "Ready.");
  EXPECT_EQ(MSG_Format(209, nullptr, 0), shared) << "the internal buffer is reused";
  EXPECT_STREQ(shared, "Connected.");
}

TEST_F(AppMsgCatalog, EventCodeMap) {
  struct Case { U32 code; int id; } cases[] = {
    {1, 103}, {6, 108}, {7, 110}, {9, 112}, {10, 109}, {11, 113}, {12, 114}, {13, 116}, {14, 117},
    {15, 115}, {16, 118}, {26, 128}, {27, 253}, {50, 276}, {51, 130}, {52, 131}, {54, 132},
    {55, 277}, {61, 283}, {62, 129}, {63, 0}, {74, 11}, {0, -1}, {53, -1}, {75, -1}, {1000, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(MSG_EventCodeToId(c.code), c.id) << c.code;
}

TEST_F(AppMsgCatalog, FormatEvent) {
  MSG_ENTRY out;
  ELF_MESSAGE m = {};
  m.code = 6;  // -> 108, three text placeholders
  m.argCount = 3;
  m.args[0] = "DW_AT_name";
  m.args[1] = "/home/dev/src/main.c";
  m.args[2] = nullptr;
  ASSERT_EQ(MSG_FormatEvent(&m, &out), 0);
  EXPECT_STREQ(out.text, "warning (108): Attribute DW_AT_name of symbol main.c has unsupported format ?.");
  EXPECT_EQ(out.id, 108);
  EXPECT_EQ(out.flags, 0x42u);
  EXPECT_EQ(out.placeholderCount, 0);
  EXPECT_STREQ(out.remedy, MSG_Catalog[108].remedy);

  m.code = 1;  // -> 103, no placeholder
  ASSERT_EQ(MSG_FormatEvent(&m, &out), 0);
  EXPECT_STREQ(out.text, MSG_Catalog[103].text);

  m.code = 53;
  EXPECT_EQ(MSG_FormatEvent(&m, &out), -1);
  EXPECT_EQ(MSG_FormatEvent(nullptr, &out), -1);
  EXPECT_EQ(MSG_FormatEvent(&m, nullptr), -1);
}

TEST_F(AppMsgCatalog, FormatEventNumericPlaceholderTakesText) {
  // Entry 260 has "0x%X" while the reader passes texts only.
  MSG_ENTRY out;
  ELF_MESSAGE m = {};
  m.code = 34;
  m.argCount = 1;
  m.args[0] = "4660";
  ASSERT_EQ(MSG_FormatEvent(&m, &out), 0);
  EXPECT_STREQ(out.text, "No call frame information for PC 0x1234.");
  m.args[0] = "0x8000100";
  ASSERT_EQ(MSG_FormatEvent(&m, &out), 0);
  EXPECT_STREQ(out.text, "No call frame information for PC 0x8000100.");
  m.args[0] = "main+4";
  ASSERT_EQ(MSG_FormatEvent(&m, &out), 0);
  EXPECT_STREQ(out.text, "No call frame information for PC 0xmain+4.");
  m.args[0] = nullptr;
  ASSERT_EQ(MSG_FormatEvent(&m, &out), 0);
  EXPECT_STREQ(out.text, "No call frame information for PC 0x?.");
}

TEST_F(AppMsgCatalog, EventArg) {
  ELF_MESSAGE m = {};
  m.argCount = 2;
  m.args[0] = "C:\\work\\dir/file.c";
  m.args[1] = "plain";
  EXPECT_EQ(MSG_GetEventArg(&m, 0), "file.c");
  EXPECT_EQ(MSG_GetEventArg(&m, 1), "plain");
  EXPECT_EQ(MSG_GetEventArg(&m, 2), "?");
  EXPECT_EQ(MSG_GetEventArg(&m, 4), "");
  EXPECT_EQ(MSG_GetEventArg(nullptr, 0), "");
}

// Every name of the one list of message ids stands for the catalogue entry
// whose text its comment gives.
TEST(MessageCatalog, TheOneListOfIdsNamesTheEntriesItsCommentsQuote) {
  QFile file(QStringLiteral(ZELTA_SOURCE_DIR "/src/foundation/app/msgids.h"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QRegularExpression entry(QStringLiteral("^  (MSG_[A-Z0-9_]+) = (\\d+), +// (.*)$"));
  int named = 0;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = entry.match(line);
    if (!m.hasMatch()) continue;
    const int id = m.captured(2).toInt();
    ASSERT_GE(id, 0);
    ASSERT_LT(id, MSG_CATALOG_SIZE);
    QString quoted = m.captured(3);
    if (quoted.endsWith(QLatin1String("..."))) quoted.chop(3);
    EXPECT_TRUE(QString::fromUtf8(MSG_Catalog[id].templ).startsWith(quoted)) << line.toStdString();
    named++;
  }
  EXPECT_GT(named, 50);
}

}  // namespace
