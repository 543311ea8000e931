// The decisions of the window, display and Show commands below the
// windows: the names they resolve, the texts they parse, the line part a
// Show command selects and the range the memory usage window shows.
#include <gtest/gtest.h>

#include "common/services_guard.h"
#include "state/displaycmds.h"
#include "state/showcmds.h"
#include "state/windowcmds.h"

namespace {

TEST(WindowCommandWork, NamedSlotsByNumberIdentifierOrLabel) {
  const QList<WINCMD_NAMED_SLOT> named = {{"COLOR_BG", "Background"}, {"COLOR_TEXT", "Text"}, {"COLOR_PC", "PC line"}};
  struct Case {
    const char* text;
    int slot;
  } cases[] = {
      {"1", 1},          {"0x2", 2},   {" 0 ", 0},        {"3", -1},  // a number beyond the table names none
      {"color_text", 1}, {"TEXT", 1},  {"pc line", 2},    {"PC", -1}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(STATE_FindNamedSlot(QString::fromLatin1(c.text), named), c.slot) << c.text;
}

bool _WcParseNamed(const QString& text, U32* argb) {
  if (text != QLatin1String("red")) return false;
  *argb = 0xFFFF0000u;
  return true;
}

TEST(WindowCommandWork, ColourAndRefreshRateTexts) {
  WINCMD_SERVICES fake = {};
  fake.parseColor = _WcParseNamed;
  TEST_ServicesGuard<WINCMD_SERVICES> guard(WINCMD_SetServices, WINCMD_GetServices, fake);
  struct Colour {
    const char* text;
    bool ok;
    U32 argb;
  } colours[] = {
      {"red", true, 0xFFFF0000u},       {" 0x8000FF00 ", true, 0x8000FF00u}, {"255", true, 255u},
      {"0x100000000", false, 0},        {"-1", false, 0},                    {"blau", false, 0},
  };
  for (const Colour& c : colours) {
    U32 argb = 0;
    EXPECT_EQ(STATE_ColorValue(QString::fromLatin1(c.text), &argb), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(argb, c.argb) << c.text;
    }
  }
  struct Rate {
    const char* text;
    I32 hz;  // negative: refused
  } rates[] = {{"off", 0}, {" OFF ", 0}, {"10Hz", 10}, {"2kHz", 2000}, {"fast", -1}};
  for (const Rate& r : rates) {
    const I32 hz = STATE_RefreshRateOf(QString::fromLatin1(r.text));
    if (r.hz < 0) {
      EXPECT_LT(hz, 0) << r.text;
    } else {
      EXPECT_EQ(hz, r.hz) << r.text;
    }
  }
}

TEST(WindowCommandWork, KindsAWindowShowNameAdds) {
  EXPECT_EQ(STATE_WindowKindOfName("Memory"), WINCMD_KIND_MEMORY);
  EXPECT_EQ(STATE_WindowKindOfName("Registers"), WINCMD_KIND_REGISTERS);
  EXPECT_EQ(STATE_WindowKindOfName("Watched Data"), WINCMD_KIND_WATCH);
  EXPECT_EQ(STATE_WindowKindOfName("SmartView"), WINCMD_KIND_SMARTVIEW);
  // One window of a kind is named as a window, not as the kind.
  EXPECT_EQ(STATE_WindowKindOfName("Memory 2"), -1);
  EXPECT_EQ(STATE_WindowKindOfName("memory"), -1);
}

TEST(WindowCommandWork, TheLinePartAShowCommandSelects) {
  struct Case {
    const char* line;
    const char* name;
    U32 column;  // 1-based; 0: none
    U32 at;
    int length;
  } cases[] = {
      {"  int counter = 0;", "counter", 3, 6, 7},  // the name where it occurs
      {"  int counter = 0;", "missing", 3, 2, 7},  // else from the column
      {"  int counter = 0;", "", 5, 4, 0},
      {"  int counter = 0;", "missing", 0, 0, 0},  // no column: the line alone
      {"", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    U32 at = 99;
    int length = 99;
    STATE_LineSelection(QString::fromLatin1(c.line), QString::fromLatin1(c.name), c.column, &at, &length);
    EXPECT_EQ(at, c.at) << c.line << " / " << c.name;
    EXPECT_EQ(length, c.length) << c.line << " / " << c.name;
  }
}

TEST(WindowCommandWork, TheMemoryMapRangeSaturatesAtBothEnds) {
  const U64 all = ~0ull;
  struct Case {
    const char* what;
    U64 address, size, start, span;
  } cases[] = {
      {"four sizes below, eight wide", 0x20001000, 0x100, 0x20000C00, 0x800},
      {"near zero: from zero, to the same end", 0x100, 0x100, 0, 0x900},
      {"no size", 0x20001000, 0, 0x20001000, 0},
      {"a size beyond a quarter of the space", 0x1000, all / 2, 0, all},
      {"at the top of the space", all - 0x10, 0x100, all - 0x410, 0x800},
  };
  for (const Case& c : cases) {
    U64 start = 1, span = 1;
    STATE_MemoryMapView(c.address, c.size, &start, &span);
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(span, c.span) << c.what;
  }
}

}  // namespace
