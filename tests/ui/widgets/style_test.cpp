// Colour and font tables: lookups, shifting, font texts, overrides and the
// persistence of colours and fonts in the settings store.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <algorithm>
#include <QImage>
#include <QPalette>
#include "common/log_capture.h"
#include "foundation/app/cfg.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/menuseparator.h"
#include "ui/widgets/qtenv.h"
#include "ui/widgets/style.h"

namespace {

// The style tables belong to the whole process, so tests call this before they start, and those
// that change values call it again at the end; otherwise an override left by one test would decide
// the result of the next.
void ResetAll() {
  for (int s = 0; s < FONT_COUNT; ++s) GUI_ResetFont(s, true);
  for (int id = 0; id < COLOR_COUNT; ++id) GUI_ResetColor(id);
}

TEST(StyleTables, RowsAreIndexedAndNamed) {
  struct Case { int id; const char* name; const char* display; };
  // The first field is both the expected id and the index. The names matter beyond display: the
  // persistence tests below use them as keys in the settings store, so renaming a row would cut
  // users off from their saved value.
  const Case cases[] = {
    {0, "COLOR_ASM_BACKG", "Background"},
    {19, "COLOR_PC_ACTIVE", "PC Line"},
    {41, "COLOR_TABLE_GRID_LINES", "Table Grid Lines"},
    {42, "COLOR_MATCH_HIGHLIGHT", "Text Match Highlight"},
  };
  // Lookups go straight to ColorTable[id], so each row must stand at the position its id states; a
  // row inserted out of order would answer for its neighbour.
  for (int i = 0; i < COLOR_COUNT; ++i) EXPECT_EQ(ColorTable[i].id, U32(i));
  for (const Case& c : cases) {
    EXPECT_STREQ(ColorTable[c.id].name, c.name);
    EXPECT_STREQ(ColorTable[c.id].displayName, c.display);
  }
  for (int i = 0; i < FONT_COUNT; ++i) EXPECT_EQ(FontTable[i].id, i);
  EXPECT_STREQ(FontTable[FONT_SRC_CODE].name, "FONT_SRC_CODE");
  EXPECT_STREQ(FontTable[FONT_LINE_NUMBERS].displayName, "Line Numbers");
}

TEST(StyleColors, ShiftColorMovesAwayFromLightness) {
  struct Case { QColor in; int amount; QColor expected; };
  // The direction follows the lightness, half the sum of the largest and smallest channel, with
  // 128 the last value that still goes up. For (250, 20, 250) that is 135, so 30 is taken from
  // each channel: 220, -10 held at 0, and 220.
  const Case cases[] = {
    {QColor(128, 128, 128), 10, QColor(138, 138, 138)},  // lightness 128: lighter
    {QColor(129, 129, 129), 10, QColor(119, 119, 119)},  // 129: darker
    {QColor(250, 250, 250), 10, QColor(240, 240, 240)},
    {QColor(5, 250, 0), 20, QColor(25, 255, 20)},        // lightness 127: up, clamped at 255
    {QColor(255, 255, 255), 40, QColor(215, 215, 215)},  // white base -> grid lines D7D7D7
    {QColor(250, 20, 250), 30, QColor(220, 0, 220)},      // lightness 135: clamped at 0
  };
  for (const Case& c : cases) EXPECT_EQ(GUI_ShiftColor(c.in, c.amount), c.expected) << c.in.name().toStdString();
}

// Text made readable moves the least it must, towards black on a light
// background and towards white on a dark one; readable text stays.
TEST(StyleColors, ReadableTextReachesFourAndAHalfToOne) {
  // Contrast is (lighter luminance + 0.05) / (darker luminance + 0.05), so black and white give
  // the largest value there is, 1.05 / 0.05 = 21.
  EXPECT_NEAR(GUI_ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(GUI_ContrastRatio(QColor(0x30, 0x8c, 0xc6), Qt::white), 3.69, 0.01);
  // The same pair swapped must give the same ratio; callers need not know which of the two colours
  // is the lighter.
  EXPECT_NEAR(GUI_ContrastRatio(Qt::white, QColor(0x30, 0x8c, 0xc6)), 3.69, 0.01);
  struct Case { QColor text, background; bool darker; };
  const Case cases[] = {
    {QColor(250, 250, 250), Qt::white, true},              // the trace's time stamps
    {QColor(120, 120, 120), QColor(0xef, 0xef, 0xef), true},  // dimmed text on the window
    {QColor(0x6b, 0x6b, 0x6b), QColor(0x77, 0xff, 0x6d), true},  // a line number on the PC line
    {QColor(100, 100, 100), Qt::black, false},
    {QColor(0x30, 0x8c, 0xc6), Qt::white, true},           // a background made to carry white text
  };
  for (const Case& c : cases) {
    const QColor r = GUI_ReadableOn(c.text, c.background);
    EXPECT_GE(GUI_ContrastRatio(r, c.background), 4.5) << c.text.name().toStdString();
    // The upper bound is what proves the smallest move: a function that simply returned black or
    // white would pass the 4.5 check but overshoot 4.9.
    EXPECT_LT(GUI_ContrastRatio(r, c.background), 4.9) << "no further than it must: " << r.name().toStdString();
    // The direction is read from the lightness before and after. Grey 100 on black has a ratio of
    // about 3.5, so it has to become lighter, and the comparison must then be false.
    EXPECT_EQ(r.lightness() < c.text.lightness(), c.darker) << c.text.name().toStdString();
  }
  EXPECT_EQ(GUI_ReadableOn(Qt::black, Qt::white), QColor(Qt::black));
  // Dark red on white is already far above 4.5, so the very same colour has to come back, not
  // merely one that is also readable.
  EXPECT_EQ(GUI_ReadableOn(QColor(0x70, 0, 0), Qt::white), QColor(0x70, 0, 0));
}

// Every pair of a text colour and the background the program draws it on,
// in the default colours and the application's palette, reads at the 4.5:1
// of body text: changed values on their change marks, console messages,
// source and disassembly syntax on their backgrounds and line marks, the
// selection, search matches, a focused dock's title.
TEST(StyleColors, EveryTextColourReadsOnItsBackground) {
  // The application comes first because the reset resolves some default colours against its
  // palette, and the pairs below read that palette too.
  TEST_App();
  ResetAll();
  const QPalette pal = QApplication::palette();
  const auto c = [](int id) { return GUI_GetColor(id); };
  struct Pair { QString what; QColor text, back; };
  QList<Pair> pairs;
  // Adding the level to the first id relies on the three foreground ids being consecutive in the
  // enum, and likewise the three background ids. Reordering them would pair the wrong colours
  // without a compile error.
  for (int level = 0; level < 3; level++) {
    const QString n = QString::number(level + 1);
    pairs << Pair{"change level " + n, c(COLOR_CHANGE_LEVEL_1_FG + level), c(COLOR_CHANGE_LEVEL_1_BG + level)}
          << Pair{"change level " + n + " in a shaded row", c(COLOR_CHANGE_LEVEL_1_FG + level), GUI_GetBaseShade(0)};
  }
  // The loop covers whatever ids lie between the two ends, so a logging colour added inside the
  // range is checked without a change here, while one added after COLOR_LOGGING_APP_ERROR is not.
  for (int id = COLOR_LOGGING_INFO; id <= COLOR_LOGGING_APP_ERROR; id++)
    pairs << Pair{QString::fromLatin1(ColorTable[id].name), c(id), pal.color(QPalette::Base)};
  const struct { const char* name; QColor back; } sourceBacks[] = {
      {"source", pal.color(QPalette::Base)}, {"cursor line", c(COLOR_SELECTION_SRC_VIEWER)},
      {"PC line", c(COLOR_PC_ACTIVE)}, {"inactive PC line", c(COLOR_PC_INACTIVE)},
      {"call site", c(COLOR_CALL_SITE_ACTIVE)}};
  // Each syntax colour is combined with each background, 5 by 5 here and 4 by 4 for the
  // disassembly, since a token can stand on any of these lines.
  for (const auto& b : sourceBacks)
    for (int id : {COLOR_SYNTAX_KEYWORD, COLOR_SYNTAX_DIRECTIVE, COLOR_SYNTAX_STRING, COLOR_SYNTAX_COMMENT,
                   COLOR_SYNTAX_TEXT})
      pairs << Pair{QString::fromLatin1(ColorTable[id].name) + " on " + b.name, c(id), b.back};
  const struct { const char* name; QColor back; } asmBacks[] = {
      {"disassembly", c(COLOR_ASM_BACKG)}, {"label line", c(COLOR_ASM_LABEL_BACKG)},
      {"PC line", c(COLOR_PC_ACTIVE)}, {"inactive PC line", c(COLOR_PC_INACTIVE)}};
  for (const auto& b : asmBacks)
    for (int id : {COLOR_SYNTAX_REGISTER, COLOR_SYNTAX_LABEL, COLOR_SYNTAX_MNEMONIC, COLOR_SYNTAX_IMMEDIATE})
      pairs << Pair{QString::fromLatin1(ColorTable[id].name) + " on " + b.name, c(id), b.back};
  pairs << Pair{"selection", c(COLOR_SELECTION_HIGHLIGHT_TEXT), c(COLOR_SELECTION_HIGHLIGHT)}
        << Pair{"inactive selection", GUI_GetSelectionTextColor(false), GUI_GetSelectionColor(false)}
        << Pair{"search match", c(COLOR_MATCH_HIGHLIGHT), pal.color(QPalette::Base)}
        << Pair{"focused dock title", pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight)}
        << Pair{"dock title", pal.color(QPalette::WindowText), pal.color(QPalette::Window)};
  // EXPECT does not stop the loop, so one run names every pair that falls short, together with
  // both colours.
  for (const Pair& p : pairs)
    EXPECT_GE(GUI_ContrastRatio(p.text, p.back), 4.5)
        << p.what.toStdString() << ": " << p.text.name().toStdString() << " on " << p.back.name().toStdString();
}

// A menu's section title, as drawn: its letters against its bar.
TEST(StyleColors, MenuSectionTitleReads) {
  TEST_App();
  CMenuSeparator bar;
  bar.SetText(QStringLiteral("Debug Windows"));
  bar.resize(200, bar.height());
  // grab() paints the widget without it being on screen. RGB32 has no alpha channel, so the pixels
  // read below are opaque colours.
  const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The bar is the colour at its middle left; the letters the pixel that
  // stands out most from it.
  const QColor back = image.pixelColor(5, image.height() / 2);
  // A colour against itself gives 1, the lowest possible ratio, so this is the neutral start.
  // Taking the maximum skips the blended pixels at the edges of the letters, whose contrast is
  // lower than that of their solid parts.
  double most = 1;
  for (int y = 0; y < image.height(); y++)
    for (int x = 0; x < image.width(); x++) most = std::max(most, GUI_ContrastRatio(image.pixelColor(x, y), back));
  EXPECT_GE(most, 4.5) << "on " << back.name().toStdString();
}

TEST(StyleColors, SetResetAndPersistence) {
  TEST_App();
  CFG_Clear();
  ResetAll();
  // Markers resolve against the palette at the first reset and never show.
  for (int id = 0; id < COLOR_COUNT; ++id) {
    // Read as ARGB, the marker values are opaque near-blacks, so an unresolved one would not fail
    // anywhere; it would just be drawn as black.
    const U32 v = ColorTable[id].defaultValue;
    EXPECT_FALSE(v >= 0xFF000001u && v <= 0xFF000005u) << id;
  }

  GUI_SetColor(COLOR_PC_ACTIVE, QColor(1, 2, 3, 10), true);            // alpha dropped
  GUI_SetColor(COLOR_MATCH_HIGHLIGHT, QColor(9, 9, 9), false);        // run only
  GUI_SetColor(COLOR_COUNT, QColor(1, 1, 1), true);                   // ignored
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE), QColor(1, 2, 3));
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE).alpha(), 255);
  EXPECT_EQ(GUI_GetColor(99), QColor(0, 0, 0));
  // The PC line's colour is taken from the same table entry, so setting COLOR_PC_ACTIVE has to
  // show here as well.
  EXPECT_EQ(GUI_GetPCLineColor(true), QColor(1, 2, 3));

  GUI_SaveStyleSettings();
  const QStringList groups = {"AppData", "Preferences", "Colors"};
  // Colours are stored as #rrggbb text, two hex digits per channel: 1, 2, 3 becomes #010203. The
  // alpha of 10 passed in above leaves no trace.
  EXPECT_EQ(CFG_GetValue(groups, "COLOR_PC_ACTIVE").toString(), "#010203");
  EXPECT_FALSE(CFG_Contains(groups, "COLOR_MATCH_HIGHLIGHT"));  // never persisted
  EXPECT_FALSE(CFG_Contains(groups, "COLOR_ASM_BACKG"));

  // A stored text that is no colour keeps the default, is logged once and
  // is not written back.
  ResetAll();
  // The reset changes the tables and leaves the store alone, so COLOR_PC_ACTIVE can be 1, 2, 3
  // again further down only because the load read it back.
  const QColor defaultBackground = GUI_GetColor(COLOR_ASM_BACKG);
  CFG_SetValue(groups, "COLOR_ASM_BACKG", "not a colour");
  {
    // The capture spans both loads, so a count of 1 means the second load met the same bad text
    // and stayed silent.
    TEST_LogCapture log;
    GUI_LoadStyleSettings();
    GUI_LoadStyleSettings();
    EXPECT_EQ(log.Count("COLOR_ASM_BACKG = \"not a colour\""), 1) << log.Text();
  }
  EXPECT_EQ(GUI_GetColor(COLOR_PC_ACTIVE), QColor(1, 2, 3));
  EXPECT_EQ(GUI_GetColor(COLOR_ASM_BACKG), defaultBackground);
  // Black is what the lookup of id 99 answered above, so this tells a kept default from a colour
  // that failed to parse.
  EXPECT_NE(GUI_GetColor(COLOR_ASM_BACKG), QColor(0, 0, 0));
  // The bad text is removed by hand first; a key found after the save could then only have been
  // written by the save itself.
  CFG_RemoveKey(groups, "COLOR_ASM_BACKG");
  GUI_SaveStyleSettings();
  EXPECT_FALSE(CFG_Contains(groups, "COLOR_ASM_BACKG"));
  // The 9, 9, 9 set for this run was never stored, so after the reset and the loads the default is
  // back.
  EXPECT_EQ(GUI_GetColor(COLOR_MATCH_HIGHLIGHT), QColor(0xCC, 0, 0));

  // Set back to the default: the key goes at the next save.
  GUI_SetColor(COLOR_PC_ACTIVE, QColor::fromRgba(ColorTable[COLOR_PC_ACTIVE].defaultValue), true);
  GUI_SaveStyleSettings();
  EXPECT_FALSE(CFG_Contains(groups, "COLOR_PC_ACTIVE"));
  ResetAll();
  CFG_Clear();
}

TEST(StyleColors, SettingPcColourDropsOnlyThatArrowVariant) {
  TEST_App();
  ResetAll();
  GUI_GetPixmap("arrow-pc.png", true);
  GUI_GetPixmap("arrow-pc.png", false);
  GUI_GetPixmap("arrow-pc-12.png", true);
  // All three pixmaps have been fetched once before the count is taken, so any later rise means
  // that a cached one was dropped and had to be loaded again.
  const int loads = GUI_GetPixmapLoadCount();
  GUI_SetColor(COLOR_PC_ACTIVE, QColor(200, 0, 0), false);
  GUI_GetPixmap("arrow-pc.png", false);
  // Changing the active colour must leave the inactive arrow in the cache, hence no new load.
  EXPECT_EQ(GUI_GetPixmapLoadCount(), loads);
  GUI_GetPixmap("arrow-pc.png", true);
  GUI_GetPixmap("arrow-pc-12.png", true);
  // Both sizes of the active arrow are tinted with the changed colour, so exactly these two are
  // loaded again.
  EXPECT_EQ(GUI_GetPixmapLoadCount(), loads + 2);
  ResetAll();
}

TEST(StyleFonts, ParseFontText) {
  struct Case { const char* text; bool ok; const char* family; int size; int legacyWeight; bool italic; };
  // The text must have exactly three parts separated by commas: family, size with "pt", and style.
  // Extra blanks and enclosing quotes are accepted; two or four parts, a size of 0 or 60, or one
  // that is no number are refused. SemiBold and DemiBold end at the same 75 as Bold, while Medium
  // gives 63.
  const Case cases[] = {
    {"Courier New, 10pt, Bold", true, "Courier New", 10, 75, false},
    {"Courier New,  10pt,  Bold", true, "Courier New", 10, 75, false},
    {"\"Courier New,  9pt,  Normal\"", true, "Courier New", 9, 50, false},
    {"Arial, 12pt, SemiBold", true, "Arial", 12, 75, false},
    {"Arial, 12pt, DemiBold", true, "Arial", 12, 75, false},
    {"Arial, 12pt, Medium Italic", true, "Arial", 12, 63, true},
    {"Arial, 12pt, Light", true, "Arial", 12, 25, false},
    {"Arial, 12pt, Oblique", true, "Arial", 12, 50, true},
    {"Consolas, 10pt", false, nullptr, 0, 0, false},
    {"Consolas, 0pt, Normal", false, nullptr, 0, 0, false},
    {"Consolas, 60pt, Normal", false, nullptr, 0, 0, false},
    {"Consolas, big, Normal", false, nullptr, 0, 0, false},
    {"a,b,c,d", false, nullptr, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected result makes the test fail if the parser forgets
    // to write the flag.
    bool ok = !c.ok;
    const QFont f = GUI_FontFromString(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    // For a refused text the expected family is a null pointer and the other fields are fillers,
    // so nothing past this point may be compared.
    if (!c.ok) continue;
    EXPECT_EQ(f.family(), c.family) << c.text;
    EXPECT_EQ(f.pointSize(), c.size) << c.text;
    EXPECT_EQ(GUI_WeightToLegacy(f.weight()), c.legacyWeight) << c.text;
    EXPECT_EQ(f.italic(), c.italic) << c.text;
  }
}

TEST(StyleFonts, StyleCodes) {
  struct Case { const char* text; int code; };
  // Upper and lower case are equal, as black gives the same 300 as Bold. The cases with Italic or
  // Oblique end in 1, and an empty style counts as Normal.
  const Case cases[] = {{"Bold", 300}, {"black", 300}, {"Dark Oblique", 301}, {"Medium", 252},
                        {"Light Italic", 101}, {"Normal", 200}, {"", 200}};
  for (const Case& c : cases) EXPECT_EQ(GUI_ParseFontStyle(c.text), c.code) << c.text;
}

TEST(StyleFonts, OverridesAndDerivedDefaults) {
  TEST_App();
  ResetAll();
  GUI_SetFont(FONT_APP, GUI_GetAppDefaultFont(), false);
  EXPECT_FALSE(GUI_IsFontModified(FONT_APP));

  // A font equal to the default stores no override.
  GUI_SetFont(FONT_CONSOLE, GUI_GetDefaultFont(FONT_CONSOLE), true);
  EXPECT_FALSE(GUI_IsFontModified(FONT_CONSOLE));

  QFont big = GUI_GetAppDefaultFont();
  big.setPointSize(14);
  QFont srcFont = GUI_GetFont(FONT_SRC_CODE);
  // The source font gets 20 points while FONT_APP gets 14. The two sizes must differ, or the reads
  // below could not tell an override of its own from a derived size.
  srcFont.setPointSize(20);
  GUI_SetFont(FONT_SRC_CODE, srcFont, false);
  GUI_SetFont(FONT_APP, big, true);
  EXPECT_TRUE(GUI_IsFontModified(FONT_APP));
  EXPECT_EQ(GUI_GetFont(FONT_CONSOLE).pointSize(), 14);     // derives from FONT_APP
  EXPECT_EQ(GUI_GetFont(FONT_TABLE_HEADER).pointSize(), 14);  // via FONT_ITEM_NAME
  EXPECT_EQ(GUI_GetFont(FONT_APP_MONO).pointSize(), 14);
  EXPECT_EQ(GUI_GetFont(FONT_SRC_CODE).pointSize(), 20);     // keeps its own override
  // Line numbers derive from the source font, not from FONT_APP, so they show 20 and not 14.
  EXPECT_EQ(GUI_GetFont(FONT_LINE_NUMBERS).pointSize(), 20);
  // A size inherited from FONT_APP does not count as a change of the console font itself;
  // otherwise the save would freeze the derived value as an override.
  EXPECT_FALSE(GUI_IsFontModified(FONT_CONSOLE));
  EXPECT_EQ(GUI_GetFont(FONT_APP, true).pointSize(), 14);    // persistent
  // With true the getter reads only the persistent layer, where the 20 points set for this run do
  // not appear.
  EXPECT_NE(GUI_GetFont(FONT_SRC_CODE, true).pointSize(), 20);  // run only

  // Persistence: only the saved override is written, in its text form.
  CFG_Clear();
  GUI_SaveStyleSettings();
  const QStringList groups = {"AppData", "Preferences", "Fonts"};
  EXPECT_TRUE(CFG_Contains(groups, "FONT_APP"));
  EXPECT_FALSE(CFG_Contains(groups, "FONT_SRC_CODE"));
  EXPECT_TRUE(CFG_GetValue(groups, "FONT_APP").toString().contains(",  14pt,  "));
  // From here on only the store knows the 14 points, so the check after the load proves that they
  // were read back.
  ResetAll();
  CFG_SetValue(groups, "FONT_CONSOLE", "Consolas, 0pt, Normal");  // ignored at load
  GUI_LoadStyleSettings();
  EXPECT_EQ(GUI_GetFont(FONT_APP).pointSize(), 14);
  EXPECT_FALSE(GUI_IsFontModified(FONT_CONSOLE));

  // Ids just outside the table, one past the end and -1, measure as 0 instead of reading beyond
  // it.
  EXPECT_EQ(GUI_GetTextWidth(FONT_COUNT, "abc"), 0);
  EXPECT_EQ(GUI_GetLineHeight(-1), 0);
  EXPECT_GT(GUI_GetLineHeight(FONT_APP), 0);
  EXPECT_GT(GUI_GetAverageCharWidth(), 0);
  EXPECT_GE(GUI_GetFontStrokeWidth(GUI_GetFont(FONT_APP)), 1);
  CFG_Clear();
  ResetAll();
  GUI_SetFont(FONT_APP, GUI_GetAppDefaultFont(), false);
}

TEST(StyleFonts, FontToStringStyleWords) {
  TEST_App();
  ResetAll();
  struct Case { QFont::Weight weight; bool italic; const char* word; };
  const Case cases[] = {{QFont::Normal, false, "Normal"}, {QFont::Bold, false, "Bold"},
                        {QFont::Normal, true, "Italic"}, {QFont::Bold, true, "Bold Italic"}};
  // The first installed family is used, with "Sans" standing in when the font database is empty.
  const QString family = QFontDatabase::families().value(0, "Sans");
  for (const Case& c : cases) {
    QFont f(family, 11);
    f.setWeight(c.weight);
    f.setItalic(c.italic);
    EXPECT_EQ(GUI_FontToString(f), family + ",  11pt,  " + c.word);
  }
  // An id outside the table still yields a complete text with a size and a style word.
  EXPECT_TRUE(GUI_FontToString(FONT_COUNT).endsWith("pt,  Normal"));
}

}  // namespace
