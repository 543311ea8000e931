// style.cpp: the colour and font tables, theme colours derived from the
// application palette, per-slot font metrics and their persistence.
#include "ui/widgets/style.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <cmath>
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/text/str.h"
#include "ui/widgets/icons.h"

// Holds the program's colours and fonts and answers for them by table id and slot. A colour row
// starts with a fixed value or with one of the markers below, which GUI_ResetColor replaces with a
// palette colour; that has to happen before the row is read or loaded from the settings. Font
// slots without an override derive their font from other slots, and the derived fonts and metrics
// are cached until a font changes. Loading feeds stored texts through the same setters as a change
// at run time, and saving writes just the persistent values that differ from their defaults.
enum {
  _MARKER_BASE = 0xFF000001,
  _MARKER_TEXT = 0xFF000002,
  _MARKER_HIGHLIGHT = 0xFF000003,
  _MARKER_HIGHLIGHTED_TEXT = 0xFF000004,
  _MARKER_BASE_SHIFTED = 0xFF000005
};

// The default is written three times so that the default, current and saved values of a row start
// out equal.
#define _ROW(id, name, disp, desc, def) {id, name, disp, desc, def, def, def}

// The functions index this table by id, so a row's place must match its id. The names are also the
// settings keys: renaming one orphans the value stored under it. Defaults from 0xFF000001 to
// 0xFF000005 are markers, not near-black colours, so a real default must not use those values.
COLOR_TABLE_ROW ColorTable[COLOR_COUNT] = {
  _ROW(0, "COLOR_ASM_BACKG", "Background", "Disassembly window background color", 0xFFF8FFFF),
  _ROW(1, "COLOR_ASM_LABEL_BACKG", "Label Background", "Color used for highlighting disassembly labels", 0xFFE5F1FF),
  _ROW(2, "COLOR_CALL_SITE_ACTIVE", "Callsite Line", "Callsite highlight", 0xFFFFFCD6),
  _ROW(3, "COLOR_CALL_SITE_INACTIVE", "Callsite Line (Inactive)", "Callsite highlight, inactive window", 0xFFFFFCD6),
  _ROW(4, "COLOR_CHANGE_LEVEL_1_BG", "Change Level 1 Fill Color", "Change Level 1 background color", 0xFF000001),
  _ROW(5, "COLOR_CHANGE_LEVEL_2_BG", "Change Level 2 Fill Color", "Change Level 2 background color", 0xFF000001),
  _ROW(6, "COLOR_CHANGE_LEVEL_3_BG", "Change Level 3 Fill Color", "Change Level 3 background color", 0xFF000001),
  _ROW(7, "COLOR_CHANGE_LEVEL_1_FG", "Change Level 1 Text Color", "Change Level 1 foreground color", 0xFFD00000),
  _ROW(8, "COLOR_CHANGE_LEVEL_2_FG", "Change Level 2 Text Color", "Change Level 2 foreground color", 0xFFAA0000),
  _ROW(9, "COLOR_CHANGE_LEVEL_3_FG", "Change Level 3 Text Color", "Change Level 3 foreground color", 0xFF770000),
  _ROW(10, "COLOR_EXEC_PROFILE_GOOD_INSTR", "Execution Profile - Good Instruction", "Execution Profile - good instruction", 0xFFE3FFC1),
  _ROW(11, "COLOR_EXEC_PROFILE_BAD_INSTR", "Execution Profile - Bad Instruction", "Execution Profile - bad instruction", 0xFFFFD700),
  _ROW(12, "COLOR_LOGGING_INFO", "Console Text (Info)", "Color used for logging informative messages", 0xFF000002),
  _ROW(13, "COLOR_LOGGING_WARNING", "Console Text (Warning)", "Color used for logging warning messages", 0xFF7F0800),
  _ROW(14, "COLOR_LOGGING_ERROR", "Console Text (Error)", "Color used for logging error messages", 0xFFB22222),
  _ROW(15, "COLOR_LOGGING_SCRIPT", "Console Text (Script)", "Color used for script event logging", 0xFF008000),
  _ROW(16, "COLOR_LOGGING_VEXO", "Console Text (Vexo)", "Color used for Vexo logging", 0xFF00008B),
  _ROW(17, "COLOR_LOGGING_APP", "Console Text (External Process)", "Color used for logging output of external processes", 0xFF0070C8),
  _ROW(18, "COLOR_LOGGING_APP_ERROR", "Console Text (External Process, Error)", "Color used for logging error output of external processes", 0xFF9C6200),
  _ROW(19, "COLOR_PC_ACTIVE", "PC Line", "Program counter highlight", 0xFF77FF6D),
  _ROW(20, "COLOR_PC_INACTIVE", "PC Line (Inactive)", "Program counter highlight, inactive window", 0xFFE3FFC1),
  _ROW(21, "COLOR_PC_BACKTRACE", "PC Backtrace Highlight", "PC backtrace highlight", 0xFFFFFF00),
  _ROW(22, "COLOR_PROGRESS_BAR_PROGRESS", "Progress Bar Progress", "Color used for rendering the progress slice of a p-bar", 0xFFF7FFE4),
  _ROW(23, "COLOR_PROGRESS_BAR_REMAINING", "Progress Bar Remaining", "Color used for rendering the remaining slice of a p-bar", 0xFF000001),
  _ROW(24, "COLOR_SELECTION_HIGHLIGHT", "Selection Background", "Selection Background", 0xFF000003),
  _ROW(25, "COLOR_SELECTION_HIGHLIGHT_TEXT", "Selection Foreground", "Selection Foreground", 0xFF000004),
  _ROW(26, "COLOR_SELECTION_SRC_VIEWER", "Cursor Line", "Cursor Line Background", 0xFFE0E0E0),
  _ROW(27, "COLOR_SYNTAX_REGISTER", "Syntax Register", "Syntax color of register names in the disassembly window", 0xFF00008B),
  _ROW(28, "COLOR_SYNTAX_LABEL", "Syntax Label", "Syntax color of labels in the disassembly window", 0xFF000000),
  _ROW(29, "COLOR_SYNTAX_MNEMONIC", "Syntax Mnemonic", "Syntax color of mnemonics in the disassembly window", 0xFF8B008B),
  _ROW(30, "COLOR_SYNTAX_IMMEDIATE", "Syntax Immediate", "Syntax color of immediate values in the disassembly window", 0xFF8B0000),
  _ROW(31, "COLOR_SYNTAX_KEYWORD", "Syntax Keyword", "Syntax color of C keywords", 0xFF0000FA),
  _ROW(32, "COLOR_SYNTAX_DIRECTIVE", "Syntax Directive", "Syntax color of C directives", 0xFF0000FA),
  _ROW(33, "COLOR_SYNTAX_STRING", "Syntax String", "Syntax color of source code strings", 0xFFB22222),
  _ROW(34, "COLOR_SYNTAX_COMMENT", "Syntax Comment", "Syntax color of C comments", 0xFF007000),
  _ROW(35, "COLOR_SYNTAX_TEXT", "Syntax Text", "Source code text color", 0xFF000000),
  _ROW(36, "COLOR_SYMBOL_GLOBAL_VAR", "Symbol Icon Global Variable", "Color used for rendering icons of global variables", 0xFF64005C),
  _ROW(37, "COLOR_SYMBOL_LOCAL_VAR", "Symbol Icon Local Variable", "Color used for rendering icons of local variables", 0xFF64005C),
  _ROW(38, "COLOR_SYMBOL_CONSTANT", "Symbol Icon Constant", "Color used for rendering icons of constants", 0xFF000000),
  _ROW(39, "COLOR_SYMBOL_MEMBER", "Symbol Icon Member", "Color used for rendering icons of symbol members", 0xFF000000),
  _ROW(40, "COLOR_SYMBOL_FUNCTION", "Symbol Icon Function", "Color used for rendering icons of functions", 0xFF000000),
  _ROW(41, "COLOR_TABLE_GRID_LINES", "Table Grid Lines", "Table grid line color", 0xFF000005),
  _ROW(42, "COLOR_MATCH_HIGHLIGHT", "Text Match Highlight", "Text match highlighting color", 0xFFCC0000),
};

#undef _ROW

// Indexed by slot like the colour table, with the names serving as settings keys in the same way.
const FONT_TABLE_ROW FontTable[FONT_COUNT] = {
  {0, "FONT_APP", "Text", "Default text font"},
  {1, "FONT_APP_MONO", "Value", "Default mono-spaced text font"},
  {2, "FONT_ASM_CODE", "Text", "Assembly code font as used by the disassembly and instruction trace windows"},
  {3, "FONT_CONSOLE", "Text", "Console window font"},
  {4, "FONT_EXEC_CNT_ASM", "Execution Counters", "Execution counters font"},
  {5, "FONT_EXEC_CNT_SRC", "Execution Counters", "Execution counters font"},
  {6, "FONT_ITEM_NAME", "Text", "Table text font"},
  {7, "FONT_ITEM_VALUE", "Value", "Table value text font"},
  {8, "FONT_LINE_NUMBERS", "Line Numbers", "Line number font"},
  {9, "FONT_SRC_CODE", "Text", "Source code font as used by the source viewer"},
  {10, "FONT_TABLE_HEADER", "Text", "Table header font"},
};

// Families taken as monospaced without asking the font system; GUI_MakeMonoFont compares them
// without regard to case.
const char* const MonoFontFamilies[26] = {
  "Fixed", "Liberation Mono", "Monospace", "Nimbus Mono", "Nimbus Mono L", "Terminal", "Ubuntu Mono",
  "UM Typewriter", "Terminus", "ProFont", "Lucida Console", "Letter Gothic", "HyperFont", "FixedSys",
  "Everson Mono", "Droid Sans Mono", "Dejavu Sans Mono", "Courier", "Courier New", "Courier 10 Pitch",
  "Consolas", "Andale Mono", "FreeMono", "TlwgTypewriter", "Menlo", "Monaco"};

static const QStringList _colorGroups = {"AppData", "Preferences", "Colors"};
static const QStringList _fontGroups = {"AppData", "Preferences", "Fonts"};

// Font state of the slots; caches are emptied on every font change.
struct _FONT_STATE {
  // A change that is not persistent goes into this table alone, so savedOverride can still hold an
  // older font for the same slot. A slot in neither table follows its default.
  QHash<int, QFont> currentOverride;      // slot -> font differing from its default
  QHash<int, QFont> savedOverride;        // slot -> font to persist at quit
  QHash<int, QFont> defaultCache;         // slot -> derived default font
  QHash<int, QFontMetrics*> metricsCache; // slot -> metrics of the current font (owned)
  QHash<int, int> averageWidthCache;      // only FONT_ITEM_NAME is stored
  QFont* appDefault = nullptr;            // made on first use, deleted at quit
};

// Lives for the whole process and is never destroyed: the cached metrics
// must not outlive the font system in a static destructor.
static _FONT_STATE& _Fonts() {
  static _FONT_STATE* state = new _FONT_STATE;
  return *state;
}

static bool _ValidColor(int id) { return id >= 0 && id < COLOR_COUNT; }
static bool _ValidSlot(int slot) { return slot >= 0 && slot < FONT_COUNT; }

static QPalette _AppPalette() { return QGuiApplication::palette(); }

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

QString GUI_ColorName(const QColor& color) { return color.name(QColor::HexRgb).toLower(); }

// Moves a colour towards the middle of the lightness range: dark ones get lighter, light ones
// darker. White shifted by 40 becomes (215, 215, 215). Each channel is clamped on its own, so (20,
// 20, 240), whose lightness is 130, becomes (0, 0, 200). The result is opaque whatever the input's
// alpha.
QColor GUI_ShiftColor(const QColor& color, int amount) {
  int r = color.red(), g = color.green(), b = color.blue();
  if (color.lightness() <= 128) {
    r = qMin(r + amount, 255);
    g = qMin(g + amount, 255);
    b = qMin(b + amount, 255);
  } else {
    r = qMax(r - amount, 0);
    g = qMax(g - amount, 0);
    b = qMax(b - amount, 0);
  }
  return QColor(r, g, b);
}

// Relative luminance as the WCAG contrast formula uses it: each sRGB channel is made linear before
// it is weighted, from 0 for black to 1 for white.
static double _Luminance(const QColor& c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black on white (1.05 / 0.05), and the added 0.05 keeps the divisor above zero.
double GUI_ContrastRatio(const QColor& a, const QColor& b) {
  const double la = _Luminance(a), lb = _Luminance(b);
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Returns the text colour unchanged when it reaches 4.5:1, the WCAG minimum for normal text, and
// otherwise the first passing colour on the way to black or white. That keeps the result as close
// to the wanted colour as the 64 steps allow.
QColor GUI_ReadableOn(const QColor& text, const QColor& background) {
  static const double minimum = 4.5;
  if (GUI_ContrastRatio(text, background) >= minimum) return text;
  // The end that contrasts more with the background; every colour between
  // the text and that end is tried from the text outwards.
  const QColor end = GUI_ContrastRatio(Qt::black, background) >= GUI_ContrastRatio(Qt::white, background)
                         ? QColor(Qt::black)
                         : QColor(Qt::white);
  // Step 64 is the end colour itself. The contrasts of black and of white with one background
  // multiply to 21, so the better of the two is at least the root of 21, about 4.58, and passes.
  for (int step = 1; step <= 64; step++) {
    const double t = step / 64.0;
    const QColor c(qRound(text.red() + (end.red() - text.red()) * t),
                   qRound(text.green() + (end.green() - text.green()) * t),
                   qRound(text.blue() + (end.blue() - text.blue()) * t));
    if (GUI_ContrastRatio(c, background) >= minimum) return c;
  }
  return end;
}

// Values other than markers come back unchanged, so a default that has already been resolved can
// be passed through again. Resolved colours get full alpha.
static U32 _ResolveMarker(U32 value) {
  const QPalette pal = _AppPalette();
  QColor c;
  switch (value) {
    case _MARKER_BASE: c = pal.color(QPalette::Base); break;
    case _MARKER_TEXT: c = pal.color(QPalette::Text); break;
    case _MARKER_HIGHLIGHT: c = pal.color(QPalette::Highlight); break;
    case _MARKER_HIGHLIGHTED_TEXT: c = pal.color(QPalette::HighlightedText); break;
    case _MARKER_BASE_SHIFTED: c = GUI_ShiftColor(pal.color(QPalette::Base), 40); break;
    default: return value;
  }
  return c.rgb() | 0xFF000000u;
}

// The platform style's selection colour may not read with its selected
// text (white on Fusion's blue is 3.7:1): the highlight of every colour
// group is darkened (or lightened) until it does.
static void _MakeSelectionReadable() {
  // QApplication::setPalette belongs to a widget application; under a plain core or GUI
  // application, or with none at all, the palette is left alone.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QPalette pal = _AppPalette();
  bool changed = false;
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    const QColor highlight = pal.color(g, QPalette::Highlight);
    // Contrast is symmetric, so the highlight can take the text's part here: the background is
    // adjusted and the selected text keeps its colour.
    const QColor readable = GUI_ReadableOn(highlight, pal.color(g, QPalette::HighlightedText));
    if (readable == highlight) continue;
    pal.setColor(g, QPalette::Highlight, readable);
    changed = true;
  }
  // Setting the palette makes Qt notify the widgets, so it is done once, and only when a group
  // really changed.
  if (changed) QApplication::setPalette(pal);
}

void GUI_ResetColor(int id) {
  if (!_ValidColor(id)) return;
  // This must come before the marker is resolved, because the row takes its value from the
  // palette's highlight, which this call may change.
  if (id == COLOR_SELECTION_HIGHLIGHT) _MakeSelectionReadable();
  COLOR_TABLE_ROW& row = ColorTable[id];
  // The resolved colour replaces the marker for good. Later resets return to the palette colour
  // found at the first one, even if the palette has changed since.
  row.defaultValue = _ResolveMarker(row.defaultValue);
  row.current = row.defaultValue;
  row.saved = row.defaultValue;
}

// Changes the current colour, and the saved one only when persistent. The two selection colours
// also go into the active group of the application palette, so that widgets drawn by Qt match; the
// inactive group keeps its own. An id out of range is ignored.
void GUI_SetColor(int id, const QColor& color, bool persistent) {
  if (!_ValidColor(id)) return;
  if (id == COLOR_SELECTION_HIGHLIGHT || id == COLOR_SELECTION_HIGHLIGHT_TEXT) {
    QPalette pal = _AppPalette();
    pal.setColor(QPalette::Active,
                 id == COLOR_SELECTION_HIGHLIGHT ? QPalette::Highlight : QPalette::HighlightedText, color);
    QApplication::setPalette(pal);
  }
  // The program-counter arrows are tinted with these colours when loaded.
  switch (id) {
    case COLOR_PC_ACTIVE:
    case COLOR_PC_INACTIVE: {
      const bool active = id == COLOR_PC_ACTIVE;
      // Dropping the pixmaps makes the next use load them again and so pick up the new tint. Only
      // the variant for the matching active state is dropped.
      GUI_DropPixmap("arrow-pc.png", active);
      GUI_DropPixmap("arrow-pc-12.png", active);
      break;
    }
    case COLOR_CALL_SITE_ACTIVE:
    case COLOR_CALL_SITE_INACTIVE: {
      const bool active = id == COLOR_CALL_SITE_ACTIVE;
      GUI_DropPixmap("arrow-pc-yellow.png", active);
      GUI_DropPixmap("arrow-pc-yellow-12.png", active);
      break;
    }
    default: break;
  }
  // Alpha is forced to full, so a translucent colour is stored as opaque.
  const U32 value = color.rgb() | 0xFF000000u;
  ColorTable[id].current = value;
  if (persistent) ColorTable[id].saved = value;
}

QColor GUI_GetColor(int id) {
  if (!_ValidColor(id)) return QColor(0, 0, 0);
  return QColor::fromRgba(ColorTable[id].current);
}

QColor GUI_GetPCLineColor(bool active) { return GUI_GetColor(active ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE); }

QColor GUI_GetCallSiteColor(bool active) {
  return GUI_GetColor(active ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
}

// A theme colour not yet computed is the transparent colour.
static const QColor& _Theme(QColor& cache, const QColor& computed) {
  // The cache is a static of the calling getter, so the returned reference stays valid for the
  // process. Once filled it is not recomputed, and a later palette change does not show in it.
  if (cache == QColor(Qt::transparent)) cache = computed;
  return cache;
}

const QColor& GUI_GetBaseColor() {
  static QColor c(Qt::transparent);
  return _Theme(c, _AppPalette().color(QPalette::Base));
}

const QColor& GUI_GetWindowColor() {
  static QColor c(Qt::transparent);
  return _Theme(c, _AppPalette().color(QPalette::Window));
}

const QColor& GUI_GetTextColor(bool normal) {
  static QColor text(Qt::transparent);
  static QColor dimmed(Qt::transparent);
  if (normal) return _Theme(text, _AppPalette().color(QPalette::Text));
  // Dimmed text is drawn on the base and on the window colour alike.
  const QPalette pal = _AppPalette();
  const QColor shifted = GUI_ShiftColor(pal.color(QPalette::Text), 120);
  // The second adjustment starts from the result of the first. Black text shifted by 120 is grey
  // 120, about 4.4:1 on white and just too weak; the first step towards black gives grey 118,
  // about 4.54:1, which is kept.
  return _Theme(dimmed, GUI_ReadableOn(GUI_ReadableOn(shifted, pal.color(QPalette::Base)), pal.color(QPalette::Window)));
}

const QColor& GUI_GetBaseShade(int level) {
  static QColor shades[3] = {QColor(Qt::transparent), QColor(Qt::transparent), QColor(Qt::transparent)};
  // The three shades are filled together, so testing the first is enough.
  if (shades[0] == QColor(Qt::transparent)) {
    const QColor base = _AppPalette().color(QPalette::Base);
    shades[0] = GUI_ShiftColor(base, 20);
    shades[1] = GUI_ShiftColor(base, 30);
    const QColor tint = GUI_ShiftColor(base, 5);
    // Only the brightness comes from the palette; hue 0.14 (about 50 degrees, yellow) and the low
    // saturation are fixed, which gives a faint warm tint. A white base shifted by 5 is 250, so
    // the brightness is 250 / 255. Levels other than 0 and 1 get this shade.
    shades[2] = QColor::fromHsvF(0.14f, 0.05f, tint.valueF(), 1.0f);
  }
  if (level == 0) return shades[0];
  if (level == 1) return shades[1];
  return shades[2];
}

const QColor& GUI_GetMidBackgroundColor() {
  static QColor c(Qt::transparent);
  if (c == QColor(Qt::transparent)) {
    const QPalette pal = _AppPalette();
    const QColor a = pal.color(QPalette::Base), b = pal.color(QPalette::Window);
    c = QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
  }
  return c;
}

// The active colour comes from the table and follows GUI_SetColor; the inactive one is read from
// the palette at each call. GUI_GetSelectionTextColor splits the same way.
QColor GUI_GetSelectionColor(bool active) {
  if (active) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT);
  return _AppPalette().color(QPalette::Inactive, QPalette::Highlight);
}

QColor GUI_GetSelectionTextColor(bool active) {
  if (active) return GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  return _AppPalette().color(QPalette::Inactive, QPalette::HighlightedText);
}

// Codes without a case, 5 among them, get the palette's text colour.
QColor GUI_GetSyntaxColor(int style) {
  switch (style) {
    case 1: return GUI_GetColor(COLOR_SYNTAX_COMMENT);
    case 2: return GUI_GetColor(COLOR_SYNTAX_STRING);
    case 3: return GUI_GetColor(COLOR_SYNTAX_KEYWORD);
    case 4: return GUI_GetColor(COLOR_SYNTAX_DIRECTIVE);
    case 6: return GUI_GetColor(COLOR_SYNTAX_MNEMONIC);
    case 7: return GUI_GetColor(COLOR_SYNTAX_LABEL);
    case 8: return GUI_GetColor(COLOR_SYNTAX_IMMEDIATE);
    case 9: return GUI_GetColor(COLOR_SYNTAX_REGISTER);
    default: return GUI_GetTextColor(true);
  }
}

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

// Qt 6 weights (100..900) against the 0..99 scale that the stored font texts
// and the style codes use.
static const struct { int legacy; QFont::Weight weight; } _weightMap[] = {
  {0, QFont::Thin},      {12, QFont::ExtraLight}, {25, QFont::Light},     {50, QFont::Normal}, {57, QFont::Medium},
  {63, QFont::DemiBold}, {75, QFont::Bold},       {81, QFont::ExtraBold}, {87, QFont::Black},
};

// Takes the nearest entry of the table. The comparison is strict, so a tie goes to the lighter
// entry: 450 lies midway between Normal (400) and Medium (500) and gives 50.
int GUI_WeightToLegacy(int weight) {
  int best = 50, bestDist = 1 << 30;
  for (const auto& e : _weightMap) {
    const int d = qAbs(int(e.weight) - weight);
    if (d < bestDist) { bestDist = d; best = e.legacy; }
  }
  return best;
}

// The same search in the other direction: 72 is 9 away from 63 and 3 away from 75, so it gives
// Bold.
QFont::Weight GUI_WeightFromLegacy(int legacy) {
  QFont::Weight best = QFont::Normal;
  int bestDist = 1 << 30;
  for (const auto& e : _weightMap) {
    const int d = qAbs(e.legacy - legacy);
    if (d < bestDist) { bestDist = d; best = e.weight; }
  }
  return best;
}

// QFontInfo reports the font the system really matched, so the result names an existing family and
// a real size instead of a request that may have been substituted.
QFont GUI_MakeResolvedFont(const QFont& font) {
  const QFontInfo info(font);
  QFont f(info.family());
  f.setPointSize(info.pointSize());
  f.setWeight(QFont::Weight(info.weight()));
  f.setItalic(info.italic());
  return f;
}

// Compares what the fonts resolve to, not what they ask for: two requests that end in the same
// family, size, weight and slant count as equal. Other attributes, such as underline, are not
// looked at.
bool GUI_FontsDiffer(const QFont& a, const QFont& b) {
  const QFontInfo ia(a), ib(b);
  return ia.family() != ib.family() || ia.pointSize() != ib.pointSize() || ia.weight() != ib.weight() ||
         ia.italic() != ib.italic();
}

const QFont& GUI_GetAppDefaultFont() {
  _FONT_STATE& s = _Fonts();
  if (!s.appDefault) {
    // Built from the application font at the time of the first call and kept until
    // GUI_ReleaseFonts, so later changes of the application font do not move the default. The size
    // is set to 8 points whatever the platform uses.
    s.appDefault = new QFont(GUI_MakeResolvedFont(QGuiApplication::font()));
    s.appDefault->setPointSize(8);
    s.appDefault->setStyleName("Normal");
  }
  return *s.appDefault;
}

QFont GUI_MakeMonoFont(const QFont& font) {
  for (const char* family : MonoFontFamilies)
    if (font.family().compare(QLatin1String(family), Qt::CaseInsensitive) == 0) return font;
  QFont probe(font);
  // A family that should not exist leaves the font system nothing to match by name, so the
  // typewriter hint decides. The result is then built from the family that was found.
  probe.setFamily("unknown");
  probe.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  probe.setStyleStrategy(QFont::PreferDefault);  // Qt 6 always uses integer metrics for these
  const QFontInfo info(probe);
  QFont result(info.family());
  result.setPointSize(info.pointSize());
  result.setWeight(QFont::Weight(info.weight()));
  result.setItalic(info.italic());
  result.setStyleName(info.styleName());
  result.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  result.setStyleStrategy(QFont::PreferDefault);
  return result;
}

// Defaults form a chain over the current fonts of other slots: the application font leads to the
// mono font, that one to the code fonts, and those to counters and line numbers. No slot leads
// back to itself, so the recursion ends. An override in one slot thus reaches the slots that
// derive from it, unless they have their own. The reference points into a cache; copy the font if
// it must outlast a font change.
const QFont& GUI_GetDefaultFont(int slot) {
  static const QFont none;
  if (!_ValidSlot(slot)) return none;
  _FONT_STATE& s = _Fonts();
  auto it = s.defaultCache.constFind(slot);
  if (it != s.defaultCache.constEnd()) return it.value();
  // A copy, because GUI_GetFont returns a reference into a hash that the insert below may
  // rearrange.
  QFont f;
  switch (slot) {
    case FONT_APP: f = GUI_GetAppDefaultFont(); break;
    case FONT_APP_MONO: f = GUI_MakeMonoFont(GUI_GetFont(FONT_APP)); break;
    case FONT_ASM_CODE: f = GUI_GetFont(FONT_APP_MONO); break;
    case FONT_CONSOLE: f = GUI_GetFont(FONT_APP); break;
    case FONT_EXEC_CNT_ASM: f = GUI_GetFont(FONT_ASM_CODE); break;
    case FONT_EXEC_CNT_SRC: f = GUI_GetFont(FONT_SRC_CODE); break;
    case FONT_ITEM_NAME: f = GUI_GetFont(FONT_APP); break;
    case FONT_ITEM_VALUE: f = GUI_GetFont(FONT_APP_MONO); break;
    case FONT_LINE_NUMBERS: f = GUI_GetFont(FONT_SRC_CODE); break;
    case FONT_SRC_CODE: f = GUI_GetFont(FONT_APP_MONO); break;
    case FONT_TABLE_HEADER: f = GUI_GetFont(FONT_ITEM_NAME); break;
  }
  return s.defaultCache.insert(slot, f).value();
}

// With saved set, overrides that are not persistent are passed over, but a slot without a saved
// override still gets the default derived from the current fonts. A bad slot finds no override and
// yields the empty font of GUI_GetDefaultFont.
const QFont& GUI_GetFont(int slot, bool saved) {
  _FONT_STATE& s = _Fonts();
  const QHash<int, QFont>& overrides = saved ? s.savedOverride : s.currentOverride;
  auto it = overrides.constFind(slot);
  if (it != overrides.constEnd()) return it.value();
  return GUI_GetDefaultFont(slot);
}

// Empties the caches of every slot, because a change in one slot can alter the defaults of others.
// The metrics are owned by the cache, so pointers obtained from _Metrics are dead afterwards.
void GUI_ClearFontCaches() {
  _FONT_STATE& s = _Fonts();
  qDeleteAll(s.metricsCache);
  s.metricsCache.clear();
  s.defaultCache.clear();
  s.averageWidthCache.clear();
}

void GUI_ResetFont(int slot, bool persistent) {
  if (!_ValidSlot(slot)) return;
  _FONT_STATE& s = _Fonts();
  if (persistent) s.savedOverride.remove(slot);
  s.currentOverride.remove(slot);
  s.defaultCache.remove(slot);
  // take returns null when the slot has no metrics yet, and deleting null does nothing.
  delete s.metricsCache.take(slot);
}

// The font is taken by value because a caller may pass a reference from GUI_GetFont, whose storage
// is emptied or changed here before the last use of the font.
void GUI_SetFont(int slot, QFont font, bool persistent) {
  if (!_ValidSlot(slot)) return;
  _FONT_STATE& s = _Fonts();
  // A font equal to the default is not stored, so the slot goes back to following its default. For
  // FONT_APP this comparison also creates the default before setFont below replaces the
  // application font it is taken from.
  if (GUI_FontsDiffer(font, GUI_GetDefaultFont(slot))) {
    s.currentOverride.insert(slot, font);
    if (persistent) s.savedOverride.insert(slot, font);
  } else {
    GUI_ResetFont(slot, persistent);
  }
  GUI_ClearFontCaches();
  if (slot == FONT_APP && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::setFont(font);
}

bool GUI_IsFontModified(int slot) {
  if (!_ValidSlot(slot)) return false;
  return GUI_FontsDiffer(GUI_GetFont(slot), GUI_GetDefaultFont(slot));
}

static QString _StyleWord(const QFont& font) {
  const QFontInfo info(font);
  // Anything heavier than Normal counts as bold here, so Medium (57) is written as Bold too.
  const bool bold = GUI_WeightToLegacy(info.weight()) > 50;
  if (info.italic() && bold) return "Bold Italic";
  if (info.italic()) return "Italic";
  if (bold) return "Bold";
  return "Normal";
}

// Writes the form that GUI_FontFromString reads: family, size and style word separated by commas,
// for example "Courier,  10pt,  Bold Italic".
QString GUI_FontToString(const QFont& font) {
  return font.family() + ",  " + QString::number(font.pointSize()) + "pt,  " + _StyleWord(font);
}

QString GUI_FontToString(int slot) {
  const QFont& f = GUI_GetFont(slot);
  if (!_ValidSlot(slot)) return f.family() + ",  " + QString::number(f.pointSize()) + "pt,  Normal";
  return GUI_FontToString(f);
}

// Packs weight and slant into one number: four times the weight on the 0..99 scale, plus 1 for a
// slanted font. Normal is 4 x 50 = 200, Bold 4 x 75 = 300, and "Bold Italic" gives 301. The weight
// words are tried in order, so a text holding both "Bold" and "Light" counts as bold.
int GUI_ParseFontStyle(const QString& text) {
  int code = 200;
  if (text.contains("Bold", Qt::CaseInsensitive) || text.contains("Black", Qt::CaseInsensitive) ||
      text.contains("Dark", Qt::CaseInsensitive))
    code = 300;
  else if (text.contains("Medium", Qt::CaseInsensitive))
    code = 252;
  else if (text.contains("Light", Qt::CaseInsensitive))
    code = 100;
  if (text.contains("Italic", Qt::CaseInsensitive) || text.contains("Oblique", Qt::CaseInsensitive)) code += 1;
  return code;
}

// Needs exactly three parts. "Courier,  10pt,  Bold Italic" gives size 10 and code 301, so weight
// 301 / 4 = 75 and remainder 1, italic. A size that is not a whole number, such as 10.5pt, is read
// as 0 and fails the range check. The font is filled in even when ok is false, so callers have to
// look at ok.
QFont GUI_FontFromString(const QString& text, bool* ok) {
  if (ok) *ok = false;
  QStringList parts = text.split(',', Qt::KeepEmptyParts);
  if (parts.size() != 3) return QFont();
  for (QString& p : parts) p = p.trimmed().remove('"');
  const QString family = parts[0];
  QString sizeText = parts[1];
  sizeText.remove("pt");
  bool numOk = false;
  uint size = sizeText.toUInt(&numOk, 10);
  if (!numOk) size = 0;
  const int code = GUI_ParseFontStyle(parts[2]);
  const int weight = code / 4;
  const bool italic = code % 4 != 0;
  if (ok) *ok = weight <= 100 && size >= 1 && size <= 59;
  QFont f(family);
  if (size > 0) f.setPointSize(int(size));
  f.setWeight(GUI_WeightFromLegacy(weight));
  f.setItalic(italic);
  f.setStyleName(parts[2]);
  return f;
}

// The overrides stay, so saving still finds them, and defaults and metrics are built again on
// demand. References to the default font are dead after this call.
void GUI_ReleaseFonts() {
  GUI_ClearFontCaches();
  _FONT_STATE& s = _Fonts();
  delete s.appDefault;
  s.appDefault = nullptr;
}

// ---------------------------------------------------------------------------
// Metrics
// ---------------------------------------------------------------------------

static QFontMetrics* _Metrics(int slot) {
  _FONT_STATE& s = _Fonts();
  auto it = s.metricsCache.constFind(slot);
  if (it != s.metricsCache.constEnd()) return it.value();
  // The slot is not checked here; callers pass a valid one. The cache owns the object until a font
  // change deletes it.
  QFontMetrics* m = new QFontMetrics(GUI_GetFont(slot));
  s.metricsCache.insert(slot, m);
  return m;
}

int GUI_GetTextWidth(int slot, const QString& text) {
  if (!_ValidSlot(slot)) return 0;
  return _Metrics(slot)->horizontalAdvance(text);
}

int GUI_GetLineHeight(int slot) {
  if (!_ValidSlot(slot)) return 0;
  const QFontMetrics* m = _Metrics(slot);
  // Line spacing is height plus leading, and a font may have negative leading; the larger value
  // keeps glyphs from being cut off.
  return qMax(m->height(), m->lineSpacing());
}

// Averages the widths of the letters in the item name font, weighted by how often they occur, with
// both cases of a letter counting alike. If only e (frequency 3, 10 wide) and i (frequency 1, 4
// wide) had an entry, the average would be 68 / 8 = 8.5, and with 3 percent added, 8.755 is cut to
// 8.
int GUI_GetAverageCharWidth() {
  _FONT_STATE& s = _Fonts();
  auto it = s.averageWidthCache.constFind(FONT_ITEM_NAME);
  if (it != s.averageWidthCache.constEnd()) return it.value();
  const QFontMetrics* m = _Metrics(FONT_ITEM_NAME);
  const QMap<QChar, float>& freq = STR_GetLetterFrequencies();
  float sum = 0.0f, weighted = 0.0f;
  for (int i = 0; i < 26; ++i) {
    for (QChar c : {QChar('A' + i), QChar('a' + i)}) {
      const float f = freq.value(c.toLower(), 0.0f);
      sum += f;
      weighted += f * float(m->horizontalAdvance(c));
    }
  }
  // With no frequencies the sum is zero, and the result is 0 instead of a division by zero.
  const int result = sum > 0.0f ? int(weighted * 1.03f / sum) : 0;
  s.averageWidthCache.insert(FONT_ITEM_NAME, result);
  return result;
}

// Measures the stem thickness by drawing an "I" into a white square as wide as the digit 0 and
// counting the dark pixels along its middle row.
int GUI_GetFontStrokeWidth(const QFont& font) {
  const QFontMetrics m(font);
  const int w = qMax(1, m.horizontalAdvance('0'));
  QImage image(w, w, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own block so that painting has ended before the pixels are read.
    QPainter p(&image);
    p.setFont(font);
    p.drawText(QRect(0, 0, w, w), Qt::AlignCenter, "I");
  }
  int count = 0;
  const int y = w / 2;
  for (int x = 0; x < w; ++x) {
    const QRgb px = image.pixel(x, y);
    // The weights add up to 32, so this is a grey value from 0 to 255. Pixels at 100 or above,
    // such as the pale edges left by smoothing, do not count.
    if ((11 * qRed(px) + 16 * qGreen(px) + 5 * qBlue(px)) / 32 < 100) ++count;
  }
  // At least 1, even when the stem is so thin or pale that no pixel is dark enough.
  return qMax(1, count);
}

// ---------------------------------------------------------------------------
// Persistence
// ---------------------------------------------------------------------------

void GUI_LoadStyleSettings() {
  for (int id = 0; id < COLOR_COUNT; ++id) {
    const COLOR_TABLE_ROW& row = ColorTable[id];
    // The fallback comes from the default as it stands, so a row still holding a marker would load
    // as a near-black such as #000001; GUI_ResetColor has to have run for the colours first.
    const QString fallback = GUI_ColorName(QColor::fromRgba(row.defaultValue));
    const QString text = CFG_GetValue(_colorGroups, row.name, fallback).toString();
    QColor c = QColor::fromString(text);
    if (!c.isValid()) {
      // Keep the default, so the bad text is not written back either; say
      // so once per entry and text.
      static QSet<QString> reported;
      const QString key = QString::fromLatin1(row.name) + QLatin1Char('=') + text;
      if (!reported.contains(key)) {
        reported.insert(key);
        LOG_GuiWarning(QStringLiteral("Ignoring stored colour %1 = \"%2\": not a colour; using the default")
                           .arg(QString::fromLatin1(row.name), text));
      }
      GUI_ResetColor(id);   // resolves a palette marker into the default
      c = QColor::fromRgba(row.defaultValue);
    }
    // Persistent, so that the loaded value also becomes the saved one and the next save writes it
    // again. For a bad text that value is the default, and the save removes the key.
    GUI_SetColor(id, c, true);
  }
  // The application font has slot 0 and is loaded first, so the later slots are compared with
  // defaults that already derive from it.
  for (int slot = 0; slot < FONT_COUNT; ++slot) {
    // A missing key leaves the slot following its default; storing the derived font instead would
    // cut it off from changes in the slots it derives from.
    if (!CFG_Contains(_fontGroups, FontTable[slot].name)) continue;
    bool ok = false;
    const QFont f = GUI_FontFromString(CFG_GetValue(_fontGroups, FontTable[slot].name).toString(), &ok);
    if (ok) GUI_SetFont(slot, f, true);
  }
}

void GUI_SaveStyleSettings() {
  for (int id = 0; id < COLOR_COUNT; ++id) {
    const COLOR_TABLE_ROW& row = ColorTable[id];
    // A key is kept only for a value that differs from the default, so an untouched colour takes
    // up a new default later. Comparing the saved value keeps temporary colours out of the
    // settings.
    if (row.saved == row.defaultValue)
      CFG_RemoveKey(_colorGroups, row.name);
    else
      CFG_SetValue(_colorGroups, row.name, GUI_ColorName(QColor::fromRgba(row.saved)));
  }
  _FONT_STATE& s = _Fonts();
  for (int slot = 0; slot < FONT_COUNT; ++slot) {
    auto it = s.savedOverride.constFind(slot);
    // Only persistent overrides are written; for the other slots the key is removed, so they
    // derive their font again after the next load.
    if (it != s.savedOverride.constEnd())
      CFG_SetValue(_fontGroups, FontTable[slot].name, GUI_FontToString(it.value()));
    else
      CFG_RemoveKey(_fontGroups, FontTable[slot].name);
  }
}
