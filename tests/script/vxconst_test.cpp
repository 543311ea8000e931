// vxconst_test.cpp: the script constants: lookups by name and display text
// within groups, old names, value parsing, run-time definitions, frequency
// texts, enumeration names and the data-event error texts.
#include <gtest/gtest.h>

#include "script/scrhost.h"
#include "script/vxconst.h"

namespace {

TEST(Constants, FindByNameTextAndGroup) {
  using VXAPI::ConstAt;
  using VXAPI::FindConst;
  EXPECT_EQ(VXAPI::ConstCount() >= VXAPI::BUILTIN_CONST_COUNT, true);
  struct Case {
    const char* text;
    U32 group;
    const char* name;  // null: not found
  } cases[] = {
      {"Automatic", 0, "AW_ANY"},
      {"Automatic", 6, "FREQ_AUTO"},
      {"Automatic", 14, "GDB_SERVER_TYPE_AUTO"},
      {"yes", 0, "1"},
      {"\"Attach & Halt Program\"", 0, "CM_ATTACH_HALT"},
      {"aw_auto", 0, "AW_ANY"},
      {"RM_BREAK_AT_MAIN", 5, "RM_BREAK_AT_SYMBOL"},  // the retry is in every group
      {"fReQ_4_mHz", 0, "FREQ_4_MHZ"},
      {"Export as CSV", 10, "EXPORT_AS_CSV"},
      {"AW_WORD", 5, nullptr},
      {"PREF_SHOW_SIDEBAR_SRC", 0, nullptr},
      {"nothing", 0, nullptr},
  };
  for (const Case& c : cases) {
    const int i = FindConst(QString::fromUtf8(c.text), c.group);
    if (!c.name) {
      EXPECT_EQ(i, -1) << c.text;
      continue;
    }
    ASSERT_GE(i, 0) << c.text;
    EXPECT_STREQ(ConstAt(i)->name, c.name) << c.text;
  }
  EXPECT_EQ(ConstAt(FindConst("Export as CSV", 10))->group, 10u);
  EXPECT_STREQ(VXAPI::GetConstText("CM_ATTACH_HALT"), "Attach & Halt Program");
  EXPECT_STREQ(VXAPI::GetConstText("DISABLE_SAVE_TRACE"), "Save trace data");
  EXPECT_STREQ(VXAPI::GetConstText("DISABLE_SAVE_TERMINAL"), "Save the console log");
  EXPECT_STREQ(VXAPI::GetConstText("DL_PMA"), "Phyiscal Memory Address");
  EXPECT_STREQ(VXAPI::GetConstText("none of them"), "");
}

TEST(Constants, ParseValue) {
  struct Case {
    const char* text;
    I64 value;
  } cases[] = {{"\"FREQ_4_MHZ\"", 4000000}, {"freq_4_mhz", 4000000}, {"0x20", 32}, {"010", 8}, {"-5", -5},
               {"no such word", -1},        {"Adaptive", 65535},    {"yes", 1},     {"DISABLE_SAVE_ANY", -1}};
  for (const Case& c : cases) EXPECT_EQ(VXAPI::ParseValue(c.text), c.value) << c.text;
}

TEST(Constants, DefinedAtRunTime) {
  VXAPI::DefineConst("MY_CONST_A", "first", 11);
  VXAPI::DefineConst("MY_CONST_A", "second", 22);
  EXPECT_EQ(VXAPI::ParseValue("MY_CONST_A"), 11);
  EXPECT_EQ(VXAPI::GetConst("MY_CONST_A", 0)->group, 0u);
  // a loaded script can use it at once
  ASSERT_EQ(SCR_LoadScript("int F() { return MY_LATER + 1; }"), 0);
  VXAPI::DefineConst("MY_LATER", "MY_LATER", 41);
  I64 r = 0;
  EXPECT_EQ(SCR_CallFunction("F", 0, {}, &r), 0);
  EXPECT_EQ(r, 42);
  SCR_Release();
}

TEST(Constants, FrequencyTexts) {
  struct Out {
    I32 hz;
    bool unit;
    const char* text;
  } outs[] = {{0, true, "Automatic"},   {65535, true, "Adaptive"}, {33333, true, "33.333 kHz"},
              {(I32)3000000000u, true, "0"}, {4000000, true, "4 MHz"}, {12500, true, "12.5 kHz"},
              {999, true, "999 Hz"},    {4000000, false, "4000000"}};
  for (const Out& o : outs) EXPECT_STREQ(VXAPI::GetFrequencyText(o.hz, o.unit), o.text) << o.hz;
  struct In {
    const char* text;
    I32 hz;
  } ins[] = {{"AUTO", 0}, {"automatic", 0}, {"MAX", 1000000}, {"adaptive", 65535}, {"12.5 kHz", 12500},
             {"4MHz", 4000000}, {"", -1}, {"fast", -1}};
  for (const In& i : ins) EXPECT_EQ(VXAPI::ParseFrequencyText(i.text), i.hz) << i.text;
}

TEST(Constants, EnumerationNamesAndDataEventErrors) {
  EXPECT_STREQ(VXAPI::GetTargetIFName(2), "");
  EXPECT_STREQ(VXAPI::GetTargetIFName(7), "cJTAG");
  EXPECT_STREQ(VXAPI::GetBPTypeName(5), "BP_TYPE_PENDING");
  EXPECT_STREQ(VXAPI::GetAccessWidthName(3), "");
  EXPECT_STREQ(VXAPI::GetAccessWidthName(4), "AW_WORD");
  EXPECT_STREQ(VXAPI::GetDisplayFormatName(8), "DISPLAY_FORMAT_CHAR");
  EXPECT_STREQ(VXAPI::GetBPStateName(3), "BP_STATE_ON_HIDDEN");
  struct Case {
    U32 code;
    const char* text;
  } cases[] = {{0x80000000u, "unknown error"},
               {0x80000003u, "no more events"},
               {0x80000002u, "no more address comparison units"},
               {0x800000E0u, "address mask invalid or not supported by target device"},
               {0x800000C0u, "access mask invalid or not supported by target device"},
               {0x80000040u, "value mask invalid or not supported by target device"},
               {0x00000001u, ""}};
  for (const Case& c : cases) EXPECT_STREQ(VXAPI::GetDataEventErrorText((I32)c.code), c.text) << c.code;
}

}  // namespace
