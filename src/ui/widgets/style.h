// style.h: the colour and font tables that every window draws with, their
// defaults, current and saved values, font metrics and persistence.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include "foundation/types.h"

enum COLOR_IDS {
  COLOR_ASM_BACKG = 0,
  COLOR_ASM_LABEL_BACKG,
  COLOR_CALL_SITE_ACTIVE,
  COLOR_CALL_SITE_INACTIVE,
  COLOR_CHANGE_LEVEL_1_BG,
  COLOR_CHANGE_LEVEL_2_BG,
  COLOR_CHANGE_LEVEL_3_BG,
  COLOR_CHANGE_LEVEL_1_FG,
  COLOR_CHANGE_LEVEL_2_FG,
  COLOR_CHANGE_LEVEL_3_FG,
  COLOR_EXEC_PROFILE_GOOD_INSTR,
  COLOR_EXEC_PROFILE_BAD_INSTR,
  COLOR_LOGGING_INFO,
  COLOR_LOGGING_WARNING,
  COLOR_LOGGING_ERROR,
  COLOR_LOGGING_SCRIPT,
  COLOR_LOGGING_VEXO,
  COLOR_LOGGING_APP,
  COLOR_LOGGING_APP_ERROR,
  COLOR_PC_ACTIVE,
  COLOR_PC_INACTIVE,
  COLOR_PC_BACKTRACE,
  COLOR_PROGRESS_BAR_PROGRESS,
  COLOR_PROGRESS_BAR_REMAINING,
  COLOR_SELECTION_HIGHLIGHT,
  COLOR_SELECTION_HIGHLIGHT_TEXT,
  COLOR_SELECTION_SRC_VIEWER,
  COLOR_SYNTAX_REGISTER,
  COLOR_SYNTAX_LABEL,
  COLOR_SYNTAX_MNEMONIC,
  COLOR_SYNTAX_IMMEDIATE,
  COLOR_SYNTAX_KEYWORD,
  COLOR_SYNTAX_DIRECTIVE,
  COLOR_SYNTAX_STRING,
  COLOR_SYNTAX_COMMENT,
  COLOR_SYNTAX_TEXT,
  COLOR_SYMBOL_GLOBAL_VAR,
  COLOR_SYMBOL_LOCAL_VAR,
  COLOR_SYMBOL_CONSTANT,
  COLOR_SYMBOL_MEMBER,
  COLOR_SYMBOL_FUNCTION,
  COLOR_TABLE_GRID_LINES,
  COLOR_MATCH_HIGHLIGHT,
  COLOR_COUNT  // 43
};

enum FONT_IDS {
  FONT_APP = 0,
  FONT_APP_MONO = 1,
  FONT_ASM_CODE = 2,
  FONT_CONSOLE = 3,
  FONT_EXEC_CNT_ASM = 4,
  FONT_EXEC_CNT_SRC = 5,
  FONT_ITEM_NAME = 6,
  FONT_ITEM_VALUE = 7,
  FONT_LINE_NUMBERS = 8,
  FONT_SRC_CODE = 9,
  FONT_TABLE_HEADER = 10,
  FONT_COUNT = 11
};

struct COLOR_TABLE_ROW {
  U32 id;                   // equals the row index
  const char* name;         // COLOR_ identifier, settings key and script constant
  const char* displayName;  // shown in the colour box
  const char* description;  // tool tip of the colour box
  U32 defaultValue;         // ARGB; five markers resolve against the palette
  U32 current;              // ARGB used by all drawing
  U32 saved;                // ARGB written to the settings at quit
};

struct FONT_TABLE_ROW {
  int id;                   // the font slot
  const char* name;         // FONT_ identifier and settings key
  const char* displayName;  // short label of the font box
  const char* description;  // tool tip of the font box
};

extern COLOR_TABLE_ROW ColorTable[COLOR_COUNT];
extern const FONT_TABLE_ROW FontTable[FONT_COUNT];
extern const char* const MonoFontFamilies[26];

// The looks of the tool bars and tab bars throughout the program. The main
// window's bars carry them in its form's sheet; the bars of the windows and
// dialogs carry them themselves: below a sheet on a window, every widget of
// the window passes through the style-sheet engine.
#define GUI_TAB_BAR_RULES                                                                     \
  "QTabBar{qproperty-drawBase:0}\n"                                                           \
  "QTabBar::tab:bottom {padding-top:0px; padding-bottom:3px; padding-left:12px; padding-right:12px;}\n" \
  "QTabBar::tab:top {padding-top:2px; padding-bottom:3px; padding-left:12px; padding-right:12px;}\n"
#define GUI_TOOL_BAR_RULES                                                                               \
  "QToolBar {background-color:palette(window);border-top:1px solid palette(light); border-bottom:1px solid " \
  "palette(dark)}\n"
#define GUI_TAB_WIDGET_RULES "QTabWidget::tab-bar{left:0px;}"

// Colours
void GUI_SetColor(int id, const QColor& color, bool persistent);
void GUI_ResetColor(int id);
QColor GUI_GetColor(int id);  // current value; opaque black outside the table
QColor GUI_GetPCLineColor(bool active);
QColor GUI_GetCallSiteColor(bool active);
// Moves a colour by amount on each channel, darker for a light colour and
// lighter for a dark one: a background shade. For text use GUI_ReadableOn,
// since a shifted text colour may end up near its background.
QColor GUI_ShiftColor(const QColor& color, int amount);
// The contrast ratio of two opaque colours by their relative luminance,
// 1 (the same) to 21 (black on white).
double GUI_ContrastRatio(const QColor& a, const QColor& b);
// The least change of a text colour (towards black on a light background,
// towards white on a dark one) that reads against the background at the
// 4.5:1 contrast of body text; the colour itself when it already does.
QColor GUI_ReadableOn(const QColor& text, const QColor& background);
const QColor& GUI_GetBaseColor();
const QColor& GUI_GetWindowColor();
const QColor& GUI_GetTextColor(bool normal);
const QColor& GUI_GetBaseShade(int level);
const QColor& GUI_GetMidBackgroundColor();
QColor GUI_GetSelectionColor(bool active);
QColor GUI_GetSelectionTextColor(bool active);
QColor GUI_GetSyntaxColor(int style);
// "#" and six lower-case hexadecimal digits, alpha left out.
QString GUI_ColorName(const QColor& color);

// Fonts
const QFont& GUI_GetFont(int slot, bool saved = false);
const QFont& GUI_GetDefaultFont(int slot);
// Takes the font by value: a caller may pass a font this store holds
// (GUI_GetFont), which the update can move.
void GUI_SetFont(int slot, QFont font, bool persistent);
void GUI_ResetFont(int slot, bool persistent);
bool GUI_IsFontModified(int slot);
bool GUI_FontsDiffer(const QFont& a, const QFont& b);
const QFont& GUI_GetAppDefaultFont();
QFont GUI_MakeMonoFont(const QFont& font);
QFont GUI_MakeResolvedFont(const QFont& font);
void GUI_ClearFontCaches();
QString GUI_FontToString(int slot);
QString GUI_FontToString(const QFont& font);
QFont GUI_FontFromString(const QString& text, bool* ok);
int GUI_ParseFontStyle(const QString& text);
// Weights on the 0..99 scale of the settings texts (Normal 50, Bold 75).
int GUI_WeightToLegacy(int weight);
QFont::Weight GUI_WeightFromLegacy(int legacy);
// Drops the application default font and the metrics (at quit).
void GUI_ReleaseFonts();

// Font metrics
int GUI_GetTextWidth(int slot, const QString& text);
int GUI_GetLineHeight(int slot);
int GUI_GetAverageCharWidth();
int GUI_GetFontStrokeWidth(const QFont& font);

// Persistence
void GUI_LoadStyleSettings();
void GUI_SaveStyleSettings();
