// records_test.cpp: the code-breakpoint, tracepoint and data-breakpoint
// records: user-file lines both ways, the hit decision, descriptions and the
// command argument lists.
#include <gtest/gtest.h>

#include "common/services_guard.h"
#include "common/log_capture.h"
#include "foundation/app/appvars.h"
#include "state/bpservices.h"
#include "state/bprecord.h"
#include "ui/windows/breakpoints/bpview.h"
#include "state/bptracepoint.h"
#include "state/bpwatchpoint.h"

namespace {

// An address of all ones marks a record without a location: it writes an empty line. Its location
// text is cut to the 8 digits of a 4-byte address, so ~0ull shows as 0xFFFFFFFF.
TEST(BreakpointRecord, DefaultsAndAddressLine) {
  ASSERT_EQ(BP_AddrDigits(), 8) << "no core support: 4-byte addresses";
  const CBreakpoint def;
  EXPECT_EQ(def.Address, ~0ull);
  EXPECT_EQ(def.ActualType, (U32)BP_TYPE_HARD);
  EXPECT_EQ(def.LastValue, ~0ull);
  EXPECT_EQ(def.ToUserFileLine(), QString());
  EXPECT_EQ(def.GetLocationText(), QStringLiteral("0xFFFFFFFF"));
  // The type does not appear in the line because BP_TYPE_ANY is the default.
  const CBreakpoint on(0x800, BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_EQ(on.ToUserFileLine(), QStringLiteral("Breakpoint=0x00000800, State=BP_STATE_ON"));
}

TEST(BreakpointRecord, ParsingLines) {
  // Expected numbers are the raw enum values: state 2 is disabled, and types 2, 3 and 4 are soft,
  // flash and mixed. Addresses are hexadecimal with or without a prefix, so "800" gives 0x800 and
  // "add" gives 0xADD. Values that do not read, such as State=6 or SkipCount=abc, leave 0. When a
  // key is repeated the last one wins, as 0x20 does over 0x10.
  struct Case {
    const char* line;
    U64 address;
    U32 state;
    U32 type;
    U32 skip;
    const char* condition;
  } cases[] = {
      {"", ~0ull, 0, 0, 0, ""},
      {",,,", ~0ull, 0, 0, 0, ""},
      {"Breakpoint=800", 0x800, 0, 0, 0, ""},
      {"Breakpoint=0x800", 0x800, 0, 0, 0, ""},
      {"Breakpoint=add", 0xADD, 0, 0, 0, ""},
      {"Breakpoint=0x10, State=BP_STATE_DISABLED", 0x10, 2, 0, 0, ""},
      {"Breakpoint=0x10, State=disabled", 0x10, 2, 0, 0, ""},
      {"Breakpoint=0x10, State=2", 0x10, 2, 0, 0, ""},
      {"Breakpoint=0x10, State=6", 0x10, 0, 0, 0, ""},
      {"Breakpoint=0x10, Permitted Impl.=Flash", 0x10, 0, 3, 0, ""},
      {"Breakpoint=0x10, Permitted Impl.=Mixed", 0x10, 0, 4, 0, ""},
      {"Breakpoint=0x10, Actual Impl.=BP_TYPE_SOFT", 0x10, 0, 2, 0, ""},
      {"Breakpoint=0x10, SkipCount=abc", 0x10, 0, 0, 0, ""},
      {"Breakpoint=0x10, SkipCount=1500, Condition=\"a\"", 0x10, 0, 0, 1500, "a"},
      {"Breakpoint=0x10, Source=\"ignored text\", Unknown=1", 0x10, 0, 0, 0, ""},
      {"Breakpoint=0x10, Breakpoint=0x20", 0x20, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const CBreakpoint bp{QString::fromUtf8(c.line)};
    EXPECT_EQ(bp.Address, c.address) << c.line;
    EXPECT_EQ(bp.State, c.state) << c.line;
    // "Actual Impl." also ends up in PermittedType, as the BP_TYPE_SOFT row shows with its 2.
    EXPECT_EQ(bp.PermittedType, c.type) << c.line;
    EXPECT_EQ(bp.SkipCount, c.skip) << c.line;
    EXPECT_EQ(bp.Condition, QString::fromUtf8(c.condition)) << c.line;
  }
}

TEST(BreakpointRecord, WarningsForBadValuesAndSyntax) {
  // The capture must exist before the record is built, since the constructor does the parsing and
  // logs while it runs.
  TEST_LogCapture log;
  // Three different faults in one line: a number out of range, an unknown name and a part without
  // "=". Each gets its own message, so one bad part does not end the parsing.
  CBreakpoint bp(QStringLiteral("Breakpoint=0x10, State=6, Permitted Impl.=Nonsense, NoEquals"));
  const std::string text = log.Text();
  // The search text leaves out the first letter, so the check does not depend on its case.
  EXPECT_NE(text.find("onfiguration error. not a valid breakpoint state 6"), std::string::npos) << text;
  EXPECT_NE(text.find("onfiguration error. not a valid breakpoint type Nonsense"), std::string::npos) << text;
  EXPECT_NE(text.find("Syntax error in user preference file (.vxdebug.user): NoEquals"), std::string::npos) << text;
}

// Every text field survives a write and a read, commas and quotes included.
TEST(BreakpointRecord, TextsRoundTrip) {
  // The rows use the characters that the line format itself depends on: commas between parts, "="
  // after keys and quotes around texts. Empty fields are included, since they must come back
  // empty.
  struct Case {
    const char* condition;
    const char* task;
    const char* console;
    const char* popup;
    const char* script;
  } cases[] = {
      {"a", "Idle", "hello", "stop", "OnHit"},
      {"\"a\"", "\"Idle\"x", "two words", "", ""},
      {"f(a, b) > 1", "task, one", "loop, again", "x,y", "a b"},
      {"x == 1,", "", ",", "\"", "=,="},
      {"s == \"a, b\"", "", "say \"hi\" now", "\"a\", \"b\"", "\"x, y\""},
  };
  for (const Case& c : cases) {
    CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_SOFT);
    bp.Condition = QString::fromUtf8(c.condition);
    bp.TaskName = QString::fromUtf8(c.task);
    bp.ConsoleMsg = QString::fromUtf8(c.console);
    bp.PopupMsg = QString::fromUtf8(c.popup);
    bp.ScriptCallback = QString::fromUtf8(c.script);
    bp.SkipCount = 3;
    bp.ReloadSkip = 1;
    bp.TriggerOnChange = 1;
    const QString line = bp.ToUserFileLine();
    const CBreakpoint back(line);
    EXPECT_EQ(back.Address, 0x100u) << line.toStdString();
    EXPECT_EQ(back.State, (U32)BP_STATE_ON) << line.toStdString();
    EXPECT_EQ(back.PermittedType, (U32)BP_TYPE_SOFT) << line.toStdString();
    EXPECT_EQ(back.Condition, bp.Condition) << line.toStdString();
    EXPECT_EQ(back.TaskName, bp.TaskName) << line.toStdString();
    EXPECT_EQ(back.ConsoleMsg, bp.ConsoleMsg) << line.toStdString();
    EXPECT_EQ(back.PopupMsg, bp.PopupMsg) << line.toStdString();
    EXPECT_EQ(back.ScriptCallback, bp.ScriptCallback) << line.toStdString();
    EXPECT_EQ(back.SkipCount, 3u);
    EXPECT_EQ(back.ReloadSkip, 1);
    EXPECT_EQ(back.TriggerOnChange, 1);
    // Writing the parsed record again also covers key order and quoting, which the field checks
    // above cannot see.
    EXPECT_EQ(back.ToUserFileLine(), line) << "written again identically";
  }
  // A text already enclosed in quotes loses that pair.
  CBreakpoint q(0x100, BP_STATE_ON, BP_TYPE_ANY);
  q.ConsoleMsg = QStringLiteral("\"quoted\"");
  EXPECT_EQ(CBreakpoint(q.ToUserFileLine()).ConsoleMsg, QStringLiteral("quoted"));
}

TEST(BreakpointRecord, WriteOrderAndOnlyChangedKeys) {
  // Keys come out in a fixed order, not in the order of assignment: the type stands before the
  // state, then the condition and the skip count. SourceText and ActualType are set here to show
  // that they never reach the line, even with values other than the defaults.
  CBreakpoint bp(0x20000, BP_STATE_ON, BP_TYPE_HARD);
  bp.Condition = QStringLiteral("x");
  bp.SkipCount = 2;
  bp.SourceText = QStringLiteral("never written");
  bp.ActualType = BP_TYPE_SOFT;
  EXPECT_EQ(bp.ToUserFileLine(),
            QStringLiteral("Breakpoint=0x00020000, Permitted Impl.=BP_TYPE_HARD, State=BP_STATE_ON, "
                           "Condition=\"x\", SkipCount=2"));
}

// With SkipCount 3 and reload, every fourth hit halts: 0, 4, 8 and 12. Without reload the first
// three hits are skipped once and each later one halts, so hit 5 halts without reload and is
// skipped with it. Hit count 0 halts in both modes.
TEST(BreakpointRecord, SkipCountDecisions) {
  for (int reload = 0; reload < 2; reload++) {
    for (U64 hit = 0; hit <= 12; hit++) {
      // A new record per step keeps anything ShouldHalt() might change from reaching the next
      // case.
      CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
      bp.SkipCount = 3;
      bp.ReloadSkip = (U8)reload;
      bp.HitCount = hit;
      const bool expected = reload ? hit % 4 == 0 : (hit == 0 || hit > 3);
      EXPECT_EQ(bp.ShouldHalt(), expected) << "hit " << hit << " reload " << reload;
    }
  }
}

// Points to a list local to the TaskFilter test, so it is valid only while that test runs.
// _FakeTasks reads through it without a null check, so it must be set before the service can be
// called.
const QList<BP_RTOS_TASK>* _recordTasks = nullptr;
// Row of the running task in that list; -1 stands for no current row.
int _currentRow = -1;
bool _FakeTasks(QList<BP_RTOS_TASK>* tasks, int* currentRow) {
  *tasks = *_recordTasks;
  *currentRow = _currentRow;
  return true;
}

TEST(BreakpointRecord, TaskFilter) {
  const QList<BP_RTOS_TASK> tasks{{0x400, QStringLiteral("Idle")}, {0x20, QStringLiteral("Main")}};
  _recordTasks = &tasks;
  BP_SERVICES services{};
  services.rtosTasks = _FakeTasks;
  TEST_ServicesGuard<BP_SERVICES> guard(BP_SetServices, BP_Services, services);
  // Row 1 is Main with the number 0x20, so the filter matches it by name, as "0x20" and as decimal
  // "32". A task that is not in the list behaves like row 0: "Nope" halts when the current row is
  // 0 and not when it is 1. With no current row, "0x400" does not halt.
  struct Case {
    const char* task;
    int current;
    bool stop;
  } cases[] = {
      {"Main", 1, true}, {"Idle", 1, false}, {"0x20", 1, true}, {"32", 1, true},
      {"Nope", 1, false}, {"Nope", 0, true}, {"Idle", 0, true}, {"0x400", -1, false},
  };
  for (const Case& c : cases) {
    _currentRow = c.current;
    CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
    bp.TaskName = QString::fromUtf8(c.task);
    EXPECT_EQ(bp.ShouldHalt(), c.stop) << c.task << " current row " << c.current;
  }
  // Puts the earlier services back before the test ends, so the last check runs without the fake
  // task list.
  guard.Restore();
  CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
  bp.TaskName = QStringLiteral("Main");
  EXPECT_TRUE(bp.ShouldHalt()) << "without an RTOS window the filter does not apply";
}

// A condition that cannot be evaluated halts the program, so a mistyped one shows itself at the
// first hit.
TEST(BreakpointRecord, ConditionThatDoesNotParseStops) {
  CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
  bp.Condition = QStringLiteral("((");
  EXPECT_TRUE(bp.ShouldHalt());
}

// Sets nearly every property at once to fix the order of the parts: condition, task, skip count,
// actions and last the source text.
TEST(BreakpointRecord, DescriptionAndRanges) {
  CBreakpoint bp(0x100, BP_STATE_ON, BP_TYPE_ANY);
  bp.Condition = QStringLiteral("x > 1");
  bp.TriggerOnChange = 1;
  bp.TaskName = QStringLiteral("Idle");
  bp.SkipCount = 2;
  bp.ReloadSkip = 1;
  bp.ScriptCallback = QStringLiteral("OnHit");
  bp.PopupMsg = QStringLiteral("p");
  bp.SourceText = QStringLiteral("ldr r0, [r1]");
  TEXT_COLOR_RANGES ranges;
  const QString text = BPVIEW_Description(bp, &ranges);
  EXPECT_EQ(text, QStringLiteral("When x > 1 changes in task Idle and 2 skipped (reload), call OnHit, show message, "
                                 "ldr r0, [r1]"));
  ASSERT_FALSE(ranges.isEmpty());
  // The first coloured range covers the word "When", 4 characters from the start.
  EXPECT_EQ(ranges[0].Start, 0);
  EXPECT_EQ(ranges[0].Length, 4);
  // A range reaching past the text would make the view colour characters that are not there.
  for (const TEXT_COLOR_RANGE& r : ranges) EXPECT_LE(r.Start + r.Length, text.size());
  CBreakpoint skipOnly(0x100, BP_STATE_ON, BP_TYPE_SOFT);
  skipOnly.SkipCount = 5;
  // Ranges are optional, so null is passed here. The type is named because it is not Any.
  EXPECT_EQ(BPVIEW_Description(skipOnly, nullptr), QStringLiteral("Skip 5, Type=Software"));
}

// A field takes the line's value only while it still has its default. Type Any becomes Soft and
// the empty console message is filled in, while the address, state, condition and hit count of the
// existing record stay.
TEST(BreakpointRecord, MergeDefaultsTakesOnlyDefaultFields) {
  CBreakpoint existing(0x100, BP_STATE_ON, BP_TYPE_ANY);
  existing.Condition = QStringLiteral("keep");
  existing.HitCount = 9;
  CBreakpoint line(0x200, BP_STATE_DISABLED, BP_TYPE_SOFT);
  line.Condition = QStringLiteral("other");
  line.ConsoleMsg = QStringLiteral("msg");
  line.HitCount = 1;
  existing.MergeDefaults(line);
  EXPECT_EQ(existing.Address, 0x100u);
  EXPECT_EQ(existing.State, (U32)BP_STATE_ON);
  EXPECT_EQ(existing.PermittedType, (U32)BP_TYPE_SOFT);
  EXPECT_EQ(existing.Condition, QStringLiteral("keep"));
  EXPECT_EQ(existing.ConsoleMsg, QStringLiteral("msg"));
  EXPECT_EQ(existing.HitCount, 9u);
}

// ---- Tracepoints -------------------------------------------------------------------------

TEST(TracepointRecord, Lines) {
  EXPECT_EQ(TP_ToUserFileLine(TP_Cleared()), QString());
  // An op of 1 is stop, which can be given by short name in either case, by enum name or by
  // number; Type=2 is out of range and leaves 0. In "Type=Stop=more" the text after the second "="
  // is ignored. A part without "=" is passed over, and the State after it is still read.
  struct Case {
    const char* line;
    U8 op;
    U64 address;
    U8 state;
  } cases[] = {
      {"Tracepoint=0x1234", 0, 0x1234, 0},
      {"Tracepoint=0x1234, Type=Stop", 1, 0x1234, 0},
      {"Tracepoint=0x1234, Type=stop", 1, 0x1234, 0},
      {"Tracepoint=0x1234, Type=TP_OP_STOP_TRACE", 1, 0x1234, 0},
      {"Tracepoint=0x1234, Type=1", 1, 0x1234, 0},
      {"Tracepoint=0x1234, Type=2", 0, 0x1234, 0},
      {"Tracepoint=0x1234, Type=Stop=more", 1, 0x1234, 0},
      {"Tracepoint=0x1234, NoEquals, State=On", 0, 0x1234, 1},
      {"Tracepoint=0x1234, State=BP_STATE_DISABLED", 0, 0x1234, 2},
  };
  for (const Case& c : cases) {
    const TP tp = TP_FromUserFileLine(QString::fromUtf8(c.line));
    EXPECT_EQ(tp.Op, c.op) << c.line;
    EXPECT_EQ(tp.Addr, c.address) << c.line;
    EXPECT_EQ(tp.State, c.state) << c.line;
    // The handle is not part of the line, so a parsed tracepoint has -1.
    EXPECT_EQ(tp.Handle, -1) << c.line;
  }
  TP stop = TP_Make(TP_OP_STOP_TRACE, QStringLiteral("0x20"));
  stop.State = BP_STATE_ON;
  EXPECT_EQ(TP_ToUserFileLine(stop), QStringLiteral("Tracepoint=0x00000020, Type=Stop, State=On"));
  // Compares by text: reading the line and writing it again must give the same line.
  EXPECT_EQ(TP_ToUserFileLine(TP_FromUserFileLine(TP_ToUserFileLine(stop))), TP_ToUserFileLine(stop));
  // Above 32 bits a location is no address.
  EXPECT_NE(TP_Make(TP_OP_START_TRACE, QStringLiteral("0x100000000")).Addr, 0x100000000ull);
}

// ---- Data breakpoints ---------------------------------------------------------------------

TEST(WatchpointRecord, UserFileText) {
  CWatchpoint def;
  EXPECT_EQ(def.ToUserFileText(), QString());
  // With a symbol name set, the line gives the symbol instead of an address. Masks, access type
  // and size are at their defaults and are left out.
  CWatchpoint w;
  w.State = BP_STATE_ON;
  w.InUse = 1;
  w.SetSymbolName(QStringLiteral("gCounter"));
  EXPECT_EQ(w.ToUserFileText(), QStringLiteral("DataBreakpoint=gCounter, State=On"));
  CWatchpoint n;
  n.Addr = 0x20000000;
  n.AddrMask = 0xFF;
  n.AccessType = AT_READ_WRITE;
  n.AccessSize = AW_HALF_WORD;
  n.MatchValue = 0x12;
  // Set bits of the mask are ignored in the comparison, so 0xFFFFFF00 leaves the low byte, which
  // must equal 0x12.
  n.ValueMask = 0xFFFFFF00;
  n.State = BP_STATE_DISABLED;
  const QString text = n.ToUserFileText();
  EXPECT_EQ(text, QStringLiteral("DataBreakpoint=0x20000000, AddrMask=000000FF, AccessType=Read/Write, "
                                 "AccessSize=2 Bytes, MatchValue=0x12, ValueMask=0xFFFFFF00, State=Disabled"));
  const CWatchpoint back = CWatchpoint::FromUserFileText(text);
  EXPECT_EQ(back.Addr, n.Addr);
  EXPECT_EQ(back.AddrMask, n.AddrMask);
  EXPECT_EQ(back.AccessType, n.AccessType);
  EXPECT_EQ(back.AccessSize, n.AccessSize);
  EXPECT_EQ(back.MatchValue, n.MatchValue);
  EXPECT_EQ(back.ValueMask, n.ValueMask);
  EXPECT_EQ(back.State, n.State);
}

TEST(WatchpointRecord, BadValuesAreReplacedAndReported) {
  TEST_LogCapture log;
  // The access type and the state are out of range, so they are replaced by read/write and off,
  // each with a message. Size 3 is kept in the record, but its key is left out when the record is
  // written.
  const CWatchpoint w = CWatchpoint::FromUserFileText(QStringLiteral("DataBreakpoint=0x10, AccessType=7, AccessSize=3, State=9"));
  EXPECT_EQ(w.AccessType, (I32)AT_READ_WRITE);
  EXPECT_EQ(w.AccessSize, 3) << "3 is within the limit, though it has no text";
  EXPECT_EQ(w.State, (I32)BP_STATE_OFF);
  EXPECT_EQ(w.ToUserFileText().contains(QStringLiteral("AccessSize")), false);
  EXPECT_NE(log.Text().find("onfiguration error. not a valid access type 7"), std::string::npos);
  EXPECT_NE(log.Text().find("onfiguration error. not a valid breakpoint state 9"), std::string::npos);
}

TEST(WatchpointRecord, Descriptions) {
  CWatchpoint a;
  a.AccessType = AT_READ_WRITE;
  a.AccessSize = AW_BYTE;
  a.MatchValue = 0x12;
  // Only the low byte is compared, so the description names a value. With the default mask of all
  // ones it names none, as for the last record below.
  a.ValueMask = ~0xFFull;
  EXPECT_EQ(a.GetDescription(), QStringLiteral("Read/Write, 1 Byte, Value = 0x12"));
  CWatchpoint b;
  b.Addr = 0x20000000;
  // Address bits set in the mask are ignored: 3 clears the two lowest bits, so the compare mask
  // shown is 0xFFFFFFFC.
  b.AddrMask = 3;
  EXPECT_TRUE(b.GetDescription().contains(QStringLiteral("Addr & 0xFFFFFFFC = 0x20000000"))) << b.GetDescription().toStdString();
  // Turns off the separator in hexadecimal numbers, which would otherwise change the location text
  // expected below.
  APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
  CWatchpoint c;
  c.Addr = 0x20000100;
  // The mask covers exactly the two lowest hex digits, so these can be shown as XX.
  c.AddrMask = 0xFF;
  EXPECT_EQ(c.GetDescription(), QStringLiteral("Write, Automatic"));
  EXPECT_EQ(c.GetLocationText(true), QStringLiteral("200001XX"));
}

TEST(WatchpointRecord, ArgumentLists) {
  CWatchpoint w;
  // Arguments are taken by position and the missing ones get defaults: any size and a value mask
  // of all ones, which compares no value. The list has no place for a state, so it is left
  // unknown.
  EXPECT_EQ(CWatchpoint::FromArgList({QStringLiteral("0x20000000"), QStringLiteral("0xFF"), QStringLiteral("AT_READ_ONLY")}, &w), 0);
  EXPECT_EQ(w.Addr, 0x20000000u);
  EXPECT_EQ(w.AddrMask, 0xFFu);
  EXPECT_EQ(w.AccessType, (I32)AT_READ_ONLY);
  EXPECT_EQ(w.AccessSize, (I32)AW_ANY);
  EXPECT_EQ(w.ValueMask, ~0ull);
  EXPECT_EQ(w.InUse, 1);
  EXPECT_EQ(w.State, (I32)BP_STATE_UNKNOWN);
  // The error code tells which argument failed, counted from 1: -2 for the mask, -3 for the access
  // type and -1 for the missing address.
  EXPECT_EQ(CWatchpoint::FromArgList({QStringLiteral("0x10"), QStringLiteral("zz")}, &w), -2);
  EXPECT_EQ(CWatchpoint::FromArgList({QStringLiteral("0x10"), QStringLiteral("0"), QStringLiteral("NO_SUCH")}, &w), -3);
  EXPECT_EQ(CWatchpoint::FromArgList({}, &w), -1);
  CWatchpoint set;
  set.Addr = 0x20000000;
  set.AddrMask = 0xFF;
  set.AccessType = AT_READ_ONLY;
  set.State = BP_STATE_ON;
  const QStringList args = set.ToArgList();
  EXPECT_EQ(args, QStringList({"0x20000000", "0xFF", "AT_READ_ONLY", "AW_ANY", "0x0", "0xFFFFFFFFFFFFFFFF"}));
  // Only the arguments given are compared. The address alone is enough for a match, while a mask
  // of 0 against 0xFF or another address is not.
  EXPECT_TRUE(set.MatchesArgList(args));
  EXPECT_TRUE(set.MatchesArgList({QStringLiteral("0x20000000")}));
  EXPECT_FALSE(set.MatchesArgList({QStringLiteral("0x20000000"), QStringLiteral("0")}));
  EXPECT_FALSE(set.MatchesArgList({QStringLiteral("0x20000004")}));
}

}  // namespace
