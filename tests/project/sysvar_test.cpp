// sysvar_test.cpp: the system-variable table, its value types and the store.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>

#include "common/command_recorder.h"
#include "foundation/app/cmdids.h"
#include "common/services_guard.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "project/sysvar.h"
#include "script/vxconst.h"

namespace {

// SYSVAR_GetByIndex answers null for an index outside the table, 125 for one, and the two helpers
// below use the row unchecked, so they need an id that exists.
const SYSVAR_INFO* Row(int id) { return SYSVAR_GetByIndex(id); }

QString Format(int id) {
  char buf[100];
  const SYSVAR_INFO* r = Row(id);
  return r->type->Format(r, 0, buf, sizeof buf) == 0 ? QString::fromUtf8(buf) : QString("<none>");
}

// Makes the same call as Format but keeps the code and drops the text, for cases where the reason
// of a refusal matters.
int FormatCode(int id) {
  char buf[100];
  return Row(id)->type->Format(Row(id), 0, buf, sizeof buf);
}

// The variables are global to the process, so they are reset before and after each test; otherwise
// a value or mark set by one test would change the defaults another relies on.
class SysVar : public ::testing::Test {
 protected:
  void SetUp() override { SYSVAR_ResetAll(); }
  void TearDown() override { SYSVAR_ResetAll(); }
};

}  // namespace

// SYSVAR_Table and APPVAR_Rows are parallel arrays: row i must have id i and the same name in
// both, because ids serve directly as indexes.
TEST_F(SysVar, TableMatchesTheValueStore) {
  ASSERT_EQ((int)(sizeof SYSVAR_Table / sizeof SYSVAR_Table[0]), 125);
  // In ascending order, since the loop below meets the rows by index and compares each project
  // setting with the next entry at p.
  const int projectRows[] = {0, 2, 3, 4, 11, 16, 21, 39, 42, 43, 44, 45, 46, 47};
  int p = 0;
  for (int i = 0; i < APPVAR_COUNT; i++) {
    SCOPED_TRACE(SYSVAR_Table[i].name);
    EXPECT_EQ(SYSVAR_Table[i].id, i);
    EXPECT_STREQ(SYSVAR_Table[i].name, APPVAR_Rows[i].name);
    // String rows have no numeric width; the value store lists them with 0.
    const int width = SYSVAR_IsStringType(&SYSVAR_Table[i]) ? 0 : SYSVAR_GetValueSize(&SYSVAR_Table[i]);
    EXPECT_EQ(width, APPVAR_Rows[i].width);
    EXPECT_EQ(APPVAR_Rows[i].isSigned != 0, SYSVAR_Table[i].type == &SYSVAR_TYPE_I32);
    if (SYSVAR_Table[i].projectSetting) {
      // Stops before projectRows[p++] would read past its 14 entries if the table gained another
      // project setting.
      ASSERT_LT(p, 14);
      EXPECT_EQ(i, projectRows[p++]);
    }
    // Every range text and item list of the table is readable.
    if (!SYSVAR_IsStringType(&SYSVAR_Table[i]) && SYSVAR_Table[i].type != &SYSVAR_TYPE_U64 &&
        SYSVAR_Table[i].type != &SYSVAR_TYPE_FREQ && i != 22) {
      // Only -4 fails here. Codes such as -2 (no name for the value) or -3 (out of range) speak of
      // the current value, not of the row's text.
      EXPECT_NE(FormatCode(i), -4);
    }
  }
  // The loop checks only the rows it finds, so a project setting missing at the end of the list
  // shows up here.
  EXPECT_EQ(p, 14);
  // These texts are compared letter for letter, the trailing blank included; a change of wording
  // in the table has to be made here as well.
  EXPECT_STREQ(SYSVAR_Table[115].label, "Register name format ");
  EXPECT_STREQ(SYSVAR_Table[42].rangeText, "Phyiscal memory address=0,Virtual memory address=1");
  EXPECT_STREQ(SYSVAR_Table[45].label, "Vector table address or \"Automatic\"");
  EXPECT_STREQ(SYSVAR_Table[100].label, "Session information not to be safed");
  EXPECT_STREQ(SYSVAR_TYPE_FREQ.GetName(), "unsigned int");
}

// Texts depend on type and size: 0x20000000 fits 32 bits and gets eight hex digits, 0x100000000
// does not and gets sixteen, while a value with a name, such as all ones for the table address, is
// written as that name.
TEST_F(SysVar, FormatsValues) {
  struct Case {
    int id;
    U64 value;
    const char* text;  // null: no text (code)
    int code;
  } cases[] = {
      {VAR_VECTORTABLE_ADDR, 0xFFFFFFFFFFFFFFFFull, "Automatic", 0},
      {VAR_VECTORTABLE_ADDR, 0x20000000, "0x20000000", 0},
      {VAR_VECTORTABLE_ADDR, 0x100000000ull, "0x0000000100000000", 0},
      {VAR_VECTORTABLE_SIZE, 0, "Automatic", 0},
      {VAR_VECTORTABLE_SIZE, 0x400, "0x00000400", 0},
      {VAR_TRACE_PORT_DELAY_0, 2000, "2000", 0},
      {VAR_TRACE_PORT_DELAY_0, (U64)-500, "-500", 0},
      {VAR_TRACE_PORT_DELAY_0, 100001, nullptr, -3},
      {VAR_TIF_SPEED, 4000000, "4 MHz", 0},
      {VAR_TIF_SPEED, 12345, nullptr, -2},
      {PREF_MAX_STRING_LEN, 100001, nullptr, -3},
      {PREF_MAX_STRING_LEN, 32, "32", 0},
      {VAR_BREAK_AT_THIS_PC, 0xFFFFFFFFFFFFFFFFull, "18446744073709551615", 0},
      {VAR_RESET_MODE, 2, "Reset & Run", 0},
      {VAR_RESET_MODE, 7, nullptr, -2},
      {VAR_SWO_SPEED, 0, "Automatic", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Row(c.id)->name) + " " + std::to_string(c.value));
    // The raw setter skips the range check, so that 100001 gets into a row limited to 100000 and
    // Format itself has to refuse it with -3.
    ASSERT_EQ(SYSVAR_SetValueRaw(Row(c.id), c.value, false), 0);
    EXPECT_EQ(FormatCode(c.id), c.code);
    if (c.text) {
      EXPECT_EQ(Format(c.id), QString(c.text));
    }
  }
}

// Codes differ by type: unreadable text gives -4 for VAR_SWO_PORTMASK, -3 for VAR_SWO_SPEED and -1
// for VAR_BREAK_AT_THIS_PC. Names differ too: "AUTO" is refused where "auto" is accepted, yet
// "reset & halt" matches in any case.
TEST_F(SysVar, ParsesTexts) {
  struct Case {
    int id;
    const char* text;
    int code;
    U64 value;  // the value afterwards (code 0), or the untouched start value
  } cases[] = {
      {VAR_VECTORTABLE_SIZE, "auto", 0, 0},
      {VAR_VECTORTABLE_SIZE, "AUTO", -1, 7},
      {VAR_VECTORTABLE_SIZE, "1024", 0, 1024},
      {VAR_VECTORTABLE_SIZE, "0x400", 0, 1024},
      {VAR_VECTORTABLE_SIZE, "SysVarMax", 0, 0xFFFFFFFFFFFFFFFFull},
      {VAR_SWO_PORTMASK, "-1", -2, 7},
      {VAR_SWO_PORTMASK, "0x10", 0, 16},
      {VAR_SWO_PORTMASK, " 42", 0, 42},
      {VAR_SWO_PORTMASK, "4294967296", 0, 0},
      {VAR_SWO_PORTMASK, "none", -4, 7},
      {PREF_MAX_STRING_LEN, "100001", -3, 7},
      {VAR_TRACE_PORT_DELAY_0, "-100000", 0, (U64)(U32)-100000},
      {VAR_TRACE_PORT_DELAY_0, "-100001", -3, 7},
      {VAR_SWO_SPEED, "Automatic", 0, 0},
      {VAR_SWO_SPEED, "Auto", 0, 0},
      {VAR_SWO_SPEED, "max", 0, 1000000},
      {VAR_SWO_SPEED, "Adaptive", 0, 65535},
      {VAR_SWO_SPEED, "4 MHz", 0, 4000000},
      {VAR_SWO_SPEED, "3 GHz", -3, 7},
      {VAR_SWO_SPEED, "fast", -3, 7},
      {VAR_RESET_MODE, "Reset & Halt", 0, 0},
      {VAR_RESET_MODE, "reset & halt", 0, 0},
      {VAR_RESET_MODE, "\"Reset & Run\"", 0, 2},
      {VAR_RESET_MODE, "sideways", -1, 7},
      {VAR_BREAK_AT_THIS_PC, "0x8000", 0, 0x8000},
      {VAR_BREAK_AT_THIS_PC, "cafe", -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Row(c.id)->name) + " \"" + c.text + "\"");
    // No successful case ends in 7, so finding 7 afterwards proves that a refused text wrote
    // nothing.
    SYSVAR_SetValueRaw(Row(c.id), 7, false);
    EXPECT_EQ(Row(c.id)->type->Parse(Row(c.id), 0, c.text), c.code);
    // A negative 4-byte value reads back here without its sign: -100000 comes out as 4294967296 -
    // 100000 = 4294867296, hence the double cast in the case.
    EXPECT_EQ((U64)SYSVAR_GetValueByIndex(c.id), c.value);
  }
}

TEST_F(SysVar, StringRowsKeepNinetyNineCharacters) {
  const SYSVAR_INFO* r = Row(VAR_BREAK_AT_THIS_SYMBOL);
  // The two lengths lie on either side of the limit: 100 characters are accepted and cut to 99,
  // 101 are refused.
  const std::string hundred(100, 'a'), longer(101, 'b');
  EXPECT_EQ(r->type->Parse(r, 0, hundred.c_str()), 0);
  EXPECT_EQ(SYSVAR_GetText(r), QString(99, 'a'));
  EXPECT_EQ(r->type->Parse(r, 0, longer.c_str()), -1);
  // Still the first text, as a refused one does not touch the variable.
  EXPECT_EQ(SYSVAR_GetText(r), QString(99, 'a'));
  // 99 characters and the terminating zero just fill the 100-byte buffer of Format.
  EXPECT_EQ(Format(VAR_BREAK_AT_THIS_SYMBOL), QString(99, 'a'));
}

// Current names match in any case, and a decimal or hex number works as an index (0x65 is 101).
// The old name PREF_SHOW_SIDEBAR_SRC is known to SYSVAR_FindIndex only, and only in its exact
// case.
TEST_F(SysVar, LooksUpByNameNumberAndOldName) {
  struct Case {
    const char* text;
    int findIndex;
    int find;
  } cases[] = {
      {"pref_tab_spacing", 101, 101}, {"101", 101, 101}, {"0x65", 101, 101}, {"125", -1, -1},
      {"PREF_SHOW_SIDEBAR_SRC", 79, -1}, {"pref_show_sidebar_src", -1, -1}, {"VAR_ACCESS_WIDTH", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SYSVAR_FindIndex(c.text), c.findIndex);
    // SYSVAR_IndexOf turns the null row of a failed search into -1, so both lookups can be
    // compared as numbers.
    EXPECT_EQ(SYSVAR_IndexOf(SYSVAR_Find(c.text)), c.find);
  }
  EXPECT_EQ(SYSVAR_GetByIndex(125), nullptr);
  EXPECT_EQ(SYSVAR_IndexOf(nullptr), -1);
}

TEST_F(SysVar, RangeTextsAndNamedValues) {
  EXPECT_EQ(SYSVAR_GetRangeText(Row(VAR_TIF_SPEED)), "0 - 50000000");
  EXPECT_EQ(SYSVAR_GetRangeText(Row(VAR_TRACE_PORT_DELAY_0)), "-100000 - 100000");
  EXPECT_EQ(SYSVAR_GetRangeText(Row(VAR_BREAK_AT_THIS_SYMBOL)), "0 - 4294967295");
  EXPECT_EQ(SYSVAR_GetRangeText(Row(VAR_TRACE_CORE_CLOCK)), "0 - 0");
  EXPECT_EQ(SYSVAR_GetEnumNames(Row(VAR_VECTORTABLE_SIZE)),
            QStringList({"SysVarMin", "SysVarMax", "Automatic", "Auto", "auto"}));
  EXPECT_TRUE(SYSVAR_GetEnumNames(Row(VAR_SWO_PORTMASK)).isEmpty());
  U64 u = 1;
  // This lookup ignores case, unlike the Parse of the vector table size, which refuses "AUTO".
  EXPECT_EQ(SYSVAR_GetEnumValueU64ByName(Row(VAR_VECTORTABLE_ADDR), "AUTOMATIC", &u), 0);
  EXPECT_EQ(u, 0xFFFFFFFFFFFFFFFFull);
  I64 v = 0;
  EXPECT_EQ(SYSVAR_GetEnumValueByName(Row(VAR_ACCESS_WIDTH), "4 bytes", &v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(SYSVAR_GetEnumValueByName(Row(VAR_ACCESS_WIDTH), "8 Bytes", &v), -1);
}

// A number that is an item's value is taken as that value; otherwise it counts as a position in
// the list. For the access width "4" is the value 4, "3" is no value and picks the item at that
// position, again 4, and "9" is neither.
TEST_F(SysVar, ParseValueByNameConstantNumberOrPosition) {
  struct Case {
    int id;
    const char* text;
    bool ok;
    I64 value;
  } cases[] = {
      {PREF_TAB_SPACING, "4", true, 4},       {VAR_ACCESS_WIDTH, "4", true, 4},
      {VAR_ACCESS_WIDTH, "3", true, 4},       {VAR_ACCESS_WIDTH, "9", false, -1},
      {VAR_QVT_ENABLED, "yes", true, 1},      {VAR_QVT_ENABLED, "ON", true, 1},
      {VAR_QVT_ENABLED, "TRUE", true, 1},     {VAR_QVT_ENABLED, "1", true, 1},
      {VAR_QVT_ENABLED, "maybe", false, -1},  {VAR_SWO_PORTMASK, "0x20", true, 32},
      {VAR_SWO_PORTMASK, "2 kHz", true, 2000}, {VAR_SWO_PORTMASK, "gibberish", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Row(c.id)->name) + " \"" + c.text + "\"");
    // Starts as the opposite of the expected result, so the test fails if SYSVAR_ParseValue leaves
    // it unwritten.
    bool ok = !c.ok;
    // A failure returns -1 for the rows with items but 0 for the port mask, where 0 is also a
    // valid value; only ok tells them apart.
    EXPECT_EQ(SYSVAR_ParseValue(Row(c.id), c.text, &ok), c.value);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST_F(SysVar, SetsWithRangeCheck) {
  EXPECT_EQ(SYSVAR_SetValue(Row(VAR_VECTORTABLE_ADDR), 0xFFFFFFFFFFFFFFFFull), 0);
  EXPECT_EQ(SYSVAR_SetValue(Row(PREF_MAX_STRUCT_DEPTH), 0), -1);
  // The refused 0 leaves the default 3 in place.
  EXPECT_EQ(SYSVAR_GetValueByIndex(PREF_MAX_STRUCT_DEPTH), 3);
  EXPECT_EQ(SYSVAR_SetValue(Row(VAR_TRACE_PORT_DELAY_1), (U64)-5000), 0);
  // Read through APPVAR_Get, which keeps the sign of a 4-byte row.
  EXPECT_EQ(APPVAR_Get(VAR_TRACE_PORT_DELAY_1), -5000);
  EXPECT_EQ(SYSVAR_SetValue(Row(VAR_BREAK_AT_THIS_SYMBOL), 1), -1);
  EXPECT_EQ(SYSVAR_SetValue(nullptr, 1), -1);
  EXPECT_TRUE(ExplicitlySetVars.contains(VAR_VECTORTABLE_ADDR));
  // A refused value must not mark the variable as explicitly set.
  EXPECT_FALSE(ExplicitlySetVars.contains(PREF_MAX_STRUCT_DEPTH));
  // A 64-bit argument into a 4-byte variable keeps its low 32 bits.
  EXPECT_EQ(SYSVAR_SetValueRaw(Row(VAR_SWO_PORTMASK), 0x100000005ull, true), 0);
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_SWO_PORTMASK), 5);
  EXPECT_EQ(SYSVAR_GetStoredValue(Row(VAR_SWO_PORTMASK)), 5u);
}

TEST_F(SysVar, ValueTextOfAGivenValueLeavesTheVariableAlone) {
  const SYSVAR_INFO* r = Row(VAR_TIF_SPEED);
  SYSVAR_SetValueRaw(r, 1000, false);
  // Emptied here so that the check at the end sees only marks made by SYSVAR_GetValueText.
  ExplicitlySetVars.clear();
  EXPECT_EQ(SYSVAR_GetValueText(r, 4000000), "4 MHz");
  // Format has no text for 12345 (code -2), so the result is the general frequency text instead.
  EXPECT_EQ(SYSVAR_GetValueText(r, 12345), QString::fromUtf8(VXAPI::GetFrequencyText(12345, true)));
  EXPECT_EQ(SYSVAR_GetValueText(r), "1 kHz");
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_TIF_SPEED), 1000);
  EXPECT_TRUE(ExplicitlySetVars.isEmpty());
  EXPECT_EQ(SYSVAR_GetValueText(nullptr), QString());
}

TEST_F(SysVar, ResetRestoresDefaultsAndForgetsMarks) {
  SYSVAR_SetValueRaw(Row(PREF_TAB_SPACING), 8, true);
  SYSVAR_SetValueText(Row(VAR_MEM_ZONE_RUNNING), "AHB-AP", true);
  // Confirms that both edits, one number and one text, took effect; without this the checks after
  // the reset would prove little.
  EXPECT_TRUE(SYSVAR_DiffersFromDefault(Row(PREF_TAB_SPACING)));
  EXPECT_TRUE(SYSVAR_DiffersFromDefault(Row(VAR_MEM_ZONE_RUNNING)));
  SYSVAR_ResetAll();
  EXPECT_TRUE(ExplicitlySetVars.isEmpty());
  for (const SYSVAR_INFO& r : SYSVAR_Table) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(SYSVAR_DiffersFromDefault(&r));
    EXPECT_EQ(SYSVAR_GetStoredValue(&r), SYSVAR_GetDefault(&r));
  }
}

namespace {
U32 _deviceFields[3] = {0, 0, 0};
bool _HasField(int id) { return id >= VAR_TIF_SPEED && id <= VAR_TIF_SCAN_CHAIN_LEN; }
// Neither accessor checks the id, so it must be one that _HasField accepts; another would index
// outside the three slots.
U32 _GetField(int id) { return _deviceFields[id - VAR_TIF_SPEED]; }
void _SetField(int id, U32 v) { _deviceFields[id - VAR_TIF_SPEED] = v; }
}  // namespace

TEST_F(SysVar, InterfaceRowsLiveInTheDevice) {
  TEST_ServicesGuard<SYSVAR_DEVICE_SERVICES> g(SYSVAR_SetDeviceServices,
                                              SYSVAR_DEVICE_SERVICES{_HasField, _GetField, _SetField});
  // Written straight into the device, past the table, to show that the reset spares it and that
  // the row reads it.
  _deviceFields[0] = 4000000;
  SYSVAR_ResetAll();
  EXPECT_EQ(_deviceFields[0], 4000000u);  // the reset leaves the device's own values
  EXPECT_EQ(SYSVAR_GetValueText(Row(VAR_TIF_SPEED)), "4 MHz");
  EXPECT_EQ(SYSVAR_SetValueText(Row(VAR_TIF_SCAN_CHAIN_POS), "3", false), 0);
  // Slot 1 belongs to VAR_TIF_SCAN_CHAIN_POS, the id after VAR_TIF_SPEED.
  EXPECT_EQ(_deviceFields[1], 3u);
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_TIF_SCAN_CHAIN_POS), 3);
}

// Preferences persist through the settings store and its INI file; rows
// 49 to 124 only.
TEST_F(SysVar, PreferencesRoundTripThroughTheSettingsFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A null array means the variable was not set, which the end of the test needs to know to unset
  // it rather than leave it empty.
  const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
  // Must come before the save and the load, so that both use the temporary folder and not the
  // user's own configuration.
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
  CFG_Clear();
  // 4294967301 is 2^32 + 5; cut to 32 bits anywhere on the way it would return as 5.
  SYSVAR_SetValueRaw(Row(PREF_DATA_SAMPLING_DATA_LIMIT), 4294967301ull, true);
  SYSVAR_SetValueRaw(Row(PREF_TAB_SPACING), 8, true);
  SYSVAR_SetValueRaw(Row(PREF_CALLSTACK_DEPTH_LIMIT), 77, false);  // not persisted: forgotten
  SYSVAR_SetValueRaw(Row(PREF_ASK_MAX_SYM_MEMBERS), 0, true);      // row 48: never saved
  SYSVAR_SetValueRaw(Row(VAR_RESET_MODE), 2, true);                // a system variable: never saved
  SYSVAR_SavePreferences();
  ASSERT_TRUE(CFG_Save());
  // The store and the variables are both emptied, so what is found after the load can only have
  // come from the file.
  CFG_Clear();
  SYSVAR_ResetAll();
  CFG_Load();
  SYSVAR_LoadPreferences();
  EXPECT_EQ((U64)SYSVAR_GetValueByIndex(PREF_DATA_SAMPLING_DATA_LIMIT), 4294967301ull);
  EXPECT_EQ(SYSVAR_GetValueByIndex(PREF_TAB_SPACING), 8);
  EXPECT_EQ(SYSVAR_GetStoredValue(Row(PREF_TAB_SPACING)), 8u);
  // The default 50, not 77, because the value was set without the flag that makes it persist.
  EXPECT_EQ(SYSVAR_GetValueByIndex(PREF_CALLSTACK_DEPTH_LIMIT), 50);
  EXPECT_EQ(SYSVAR_GetValueByIndex(PREF_ASK_MAX_SYM_MEMBERS), 1);
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_RESET_MODE), 1);
  EXPECT_FALSE(CFG_Contains({"AppData", "Preferences", "Preferences"}, "PREF_ASK_MAX_SYM_MEMBERS"));
  // Loading marks the row as explicitly set again, so a later save keeps it.
  EXPECT_TRUE(ExplicitlySetVars.contains(PREF_TAB_SPACING));
  // An entry written as a signed 32-bit number by earlier versions loads as before.
  CFG_SetValue({"AppData", "Preferences", "Preferences"}, "PREF_MAX_POWER_SAMPLES", -1);
  SYSVAR_LoadPreferences();
  // The sign survives: -1, not 4294967295.
  EXPECT_EQ(SYSVAR_GetValueByIndex(PREF_MAX_POWER_SAMPLES), -1);
  CFG_Clear();
  SYSVAR_ResetAll();
  if (oldXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", oldXdg);
}

// The value is handed to the command as the row's text, so 2 becomes "Reset & Run" and -1 the
// unsigned 18446744073709551615; the flags follow as "true" or "false".
TEST_F(SysVar, EditsByIdRunTheCommands) {
  TEST_CommandRecorder commands({CMD_EDIT_SYSVAR, CMD_EDIT_PREFERENCE});
  EXPECT_FALSE(APP_EditPreference(125, 1, false, false));
  EXPECT_FALSE(APP_EditSysVar(-1, 1, false));
  EXPECT_TRUE(APP_EditSysVar(VAR_RESET_MODE, 2, true));
  EXPECT_TRUE(APP_EditSysVar(VAR_BREAK_AT_THIS_PC, -1, false));
  EXPECT_TRUE(APP_EditPreference(PREF_TAB_SPACING, 4, true, false));
  // The two calls with an index outside the table ran no command. An assertion, because the lines
  // below index the three runs.
  ASSERT_EQ(commands.runs.size(), 3);
  EXPECT_EQ(commands.Ids(), QList<int>({CMD_EDIT_SYSVAR, CMD_EDIT_SYSVAR, CMD_EDIT_PREFERENCE}));
  EXPECT_EQ(commands.runs[0].args, QStringList({"VAR_RESET_MODE", "Reset & Run", "true"}));
  EXPECT_EQ(commands.runs[1].args, QStringList({"VAR_BREAK_AT_THIS_PC", "18446744073709551615", "false"}));
  EXPECT_EQ(commands.runs[2].args, QStringList({"PREF_TAB_SPACING", "4", "true", "false"}));
  EXPECT_EQ(SYSVAR_GetValueByIndex(VAR_RESET_MODE), 1);  // the command does the change, not the short-cut
}
