// icons.cpp: pixmap and icon caches keyed by name hash, arrow tinting, and
// the pictures the program draws itself when no picture file is present.
#include "ui/widgets/icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStringList>
#include "foundation/data/ranges.h"
#include "ui/widgets/style.h"

// Supplies pictures by name and draws small pixmaps, markers and numbers for other widgets.
// GUI_GetIcon returns an icon that fetches its picture on first use through GUI_GetPixmap. On a
// cache miss that function calls _LoadPixmap, which tries the resources and then _DrawBuiltin,
// where the name's beginning or parts of it choose the shape. The two caches are function statics
// without a lock, and pixmaps belong to the GUI thread, so use these functions there. _HasPicture
// repeats the search order of _LoadPixmap and has to change with it.
static QHash<U32, QPixmap>& _PixmapCache() {
  static QHash<U32, QPixmap> cache;
  return cache;
}

static QHash<U32, QIcon>& _IconCache() {
  static QHash<U32, QIcon> cache;
  return cache;
}

// Counts the searches for a picture, not the requests: a cache hit and an empty name leave it
// unchanged, while a search that finds nothing counts.
static int _loadCount = 0;

int GUI_GetPixmapLoadCount() { return _loadCount; }

U32 GUI_GetPixmapKey(const QString& name, bool active) {
  const U32 h = UTIL_HashString(name);
  // Swaps the two halves of the hash and puts the active state into the lowest bit. A hash of
  // 0x12345678 gives 0x56781234 when inactive and 0x56781235 when active, so each state has its
  // own entry.
  return ((h << 16) | (h >> 16)) ^ (active ? 1u : 0u);
}

// Removes the entry of one state; the other state stays cached. An icon that GUI_GetIcon has
// already made keeps its picture, since the icon cache is not touched.
void GUI_DropPixmap(const QString& name, bool active) { _PixmapCache().remove(GUI_GetPixmapKey(name, active)); }

// Every picture name the program asks for. Each is drawn by us (below), so
// the program needs no third-party picture files; a name outside this list
// has no picture unless a resource or file of that name exists.
static const char* const _iconNames[] = {
    "Cut.png", "Paste.png",
    "address-book-open.png", "application-terminal.png", "applications.png", "block.png", "arrow-curve.png", "arrow-cursor.png",
    "application-clock.png", "application-frame.png", "arrow-down-blue.png", "arrow-down-disabled.png", "arrow-down.png", "arrow-pc-12.png", "arrow-pc-yellow-12.png",
    "arrow-pc-yellow.png", "arrow-pc.png", "arrow-refresh.png", "arrow-step-out.png", "arrow-step-over.png",
    "arrow-step.png", "arrow-stop-0.png", "arrow-stop-180.png", "arrow-up-blue.png", "arrow-up-down.png", "brackets.png",
    "breakpoint-11.png", "breakpoint-16-plus-saturate.png", "breakpoint-16.png", "breakpoint-clear.png", "breakpoint-17.png", "breakpoint-18-Triple.png",
    "breakpoint-add.png", "breakpoint-arrow-green.png", "breakpoint-arrow-yellow.png",
    "breakpoint-clear-11.png", "breakpoint-clear-16.png", "breakpoint-disabled-17.png",
    "breakpoint-disabled-18-Triple.png", "breakpoint-edit.png", "breakpoint-small-clear.png",
    "breakpoint-small-disabled.png", "breakpoint-small.png", "breakpoint_clearbroom.png", "broom-filter.png",
    "broom.png", "bug_blue.png", "checkbox-hollow.png", "clipboard-paste-document-text.png",
    "clock-frame.png", "clock-select.png", "compile.png", "control-000-small-bright.png",
    "control-000-small.png", "control-cursor-green.png", "control-green.png", "control-pause.png",
    "control-power-green.png", "control-power-red.png", "control.png", "Copy.png", "cpu2.png",
    "cross-small.png", "disk-black.png", "disks-black.png", "document--exclamation.png",
    "document--pencil.png", "document-attribute-c.png", "document-attribute-h.png",
    "document-attribute-s.png", "document-binary.png", "document-block.png", "document-copy.png",
    "document-empty.png", "document-node.png", "document-pencil-32.png", "document-regions.png",
    "document-reload.png", "document-search-result.png", "document-text.png", "document.png",
    "documents-stack-new.png", "door-open-out.png", "drive-download.png", "drive-upload.png", "edit-font.png",
    "edit-mathematics-white.png", "edit-mathematics.png", "edit-percent.png", "edit-rule.png",
    "edit-vertical-alignment-bright.png", "edit-vertical-alignment.png", "exclamation-button.png",
    "exclamation-red.png", "exclamation-small.png", "exclamation.png", "eye--minus.png", "eye--plus.png",
    "eye-lightning.png", "eye.png", "flag-small.png", "folder-horizontal-open.png",
    "folder-open-document-text.png", "folder-search.png", "folder-small-horizontal.png", "font-minus.png",
    "font-plus.png", "font-reset.png", "function.png", "function-single-bright.png", "function-single.png", "funnel--eye.png",
    "funnel--minus.png", "funnel--plus.png", "funnel-small.png", "gear.png", "go-back.png", "go-to.png", "goto-declaration.png",
    "goto-definition.png", "grey-dot-17.png", "info-48.png", "layout-header-3.png", "magnifier-32.png", "magnifier-medium-left.png",
    "marvek-logo-small.png", "memory.png", "memory2.png", "node.png", "notification-counter.png", "notification-counter-02.png", "notification-counter-04.png",
    "notification-counter-08.png", "notification-counter-blue.png", "notification-counter-02-blue.png",
    "notification-counter-04-blue.png", "notification-counter-08-blue.png", "notification-counter-0-blue.png",
    "menu-indicator-green.png", "menu-indicator-small-white.png",
    "menu-indicator-small.png", "menu-indicator.png", "minus-white.png", "paint-can-medium.png", "paint-tube-13.png",
    "paint-tube.png", "pencil.png", "play-12.png", "plug-connect.png", "plus-small-white.png", "plus-white.png", "question-48.png",
    "quill-help.png", "reset-11.png", "reset-program.png", "reset.png", "script--pencil.png", "script--plus.png",
    "script--reload.png", "set-next-statement.png", "show-pointer-dasm.png", "show-pointer-data.png",
    "show-pointer-src.png", "signal.png", "stop-12.png", "symbol-plus.png", "table-insert-row.png", "terminal.png",
    "toggle-expand.png", "toggle-small-all.png", "toggle-small-expand-all.png", "toggle.png",
    "tracepoint-12-start.png", "tracepoint-12-stop.png", "tracepoint-16-start.png", "tracepoint-16-stop.png",
    "tracepoint-12.png", "tracepoint-16-plus.png", "tracepoint-16.png", "tracepoint-17.png",
    "tracepoint-disabled-12.png", "tracepoint-disabled-16.png", "tracepoint_clearbroom.png",
    "user--pencil.png", "user-medium.png", "wand.png", "warning-48.png", "watchpoint-16.png", "watchpoint-add.png", "watchpoint-disabled-16.png", "watchpoint-small.png",
    "watchpoint_clearbroom.png", "window-breakpoints.png", "window-call-graph.png", "window-call-stack.png",
    "window-code-profile.png", "window-console.png", "window-disassembly.png", "window-find-results.png",
    "window-functions.png", "window-global-data.png", "window-instruction-trace.png", "window-local-data.png",
    "window-memory-usage.png", "window-memory.png", "window-os.png", "window-power-graph.png",
    "window-registers.png", "window-smartview.png", "window-source-files.png", "window-symbol-trace.png",
    "window-terminal.png", "window-timeline.png", "window-watched-data.png", "window-webcontrol.png",
    "wp-edit.png",
    // The quick find popup's modes, options and views.
    "arrow-left.png", "arrow-right.png", "document-search-file.png", "document-search-func.png",
    "document-search-symbol.png", "document-search-text.png", "match-case.png", "match-inline-disassembly.png",
    "match-regexp.png", "match-wildcards.png", "match-word.png", "rows.png",
    // The timeline window's actions.
    "arrow-left-small.png", "arrow-right-small.png", "colors-reset.png", "paint-brush.png",
    // The data sampling window's remove and graph actions.
    "cross-script.png", "signal-add.png",
    // The instruction trace's block moves, the memory dialogs' and regions'
    // actions, the breakpoint and register windows' own pictures.
    "double-arrow-down-slash.png", "double-arrow-down.png", "double-arrow-up-slash.png", "double-arrow-up.png",
    "folder-open-table.png", "inbox-upload.png", "table-delete-row.png", "breakpoint_win.png", "counter-reset.png",
    // Close marks the style sheets name: docks' title bars, documents' tabs.
    "titlebar-close-icon.png", "titlebar-close-icon-white.png", "titlebar-close-icon-red.png", "cross.png",
    "cross-disabled.png",
};

const QStringList& GUI_GetIconNames() {
  // Built once, on the first call. The comparison in contains() respects case, so a name must be
  // spelled as in the table above.
  static const QStringList names = [] {
    QStringList list;
    for (const char* n : _iconNames) list << QString::fromLatin1(n);
    return list;
  }();
  return names;
}

// A stable colour per picture family (the name up to its first "-" or "_").
static QColor _FamilyColor(const QString& name) {
  // "arrow-step.png" and "arrow-up-blue.png" both give "arrow" and so share a hue. The dot is a
  // separator too, so "eye.png" gives "eye" and not the whole file name.
  const QString family = name.section(QRegularExpression("[-_.]"), 0, 0).toLower();
  const U32 h = UTIL_HashString(family);
  return QColor::fromHsv(int(h % 360), 150, 200);
}

// The drawing for a listed name without a drawing of its own: a shape by the
// name's kind and a letter, so pictures of one family look alike.
static void _DrawGeneric(QPainter& p, const QString& name, int size) {
  const double s = size;
  // One pixel is left free on each side so that the outline is not cut off at the edge of the
  // pixmap.
  const QRectF r(1, 1, s - 2, s - 2);
  // A disabled picture is grey whatever its family. The breakpoint and tracepoint shapes below
  // test the flag again, because they would otherwise set their own red or blue.
  const bool disabled = name.contains("disabled") || name.contains("grey");
  QColor fill = _FamilyColor(name);
  if (disabled) fill = QColor(0xA0, 0xA0, 0xA0);
  p.setPen(QPen(fill.darker(140), 1));
  p.setBrush(fill);
  if (name.startsWith("breakpoint") || name.contains("dot")) {
    p.setBrush(disabled ? fill : QColor(0xD0, 0x20, 0x20));
    p.drawEllipse(r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
  } else if (name.startsWith("tracepoint")) {
    QPainterPath d;
    d.moveTo(s / 2, 1);
    d.lineTo(s - 1, s / 2);
    d.lineTo(s / 2, s - 1);
    d.lineTo(1, s / 2);
    d.closeSubpath();
    p.setBrush(disabled ? fill : QColor(0x20, 0x60, 0xD0));
    p.drawPath(d);
  } else if (name.startsWith("window-") || name.startsWith("application")) {
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.fillRect(QRectF(1, 1, s - 2, s * 0.25), fill);
  } else if (name.startsWith("double-arrow")) {
    // Two heads in the arrow's direction, with a bar beyond them for "to
    // the end" (the trace's first and last in a block).
    const bool up = name.contains("-up");
    // Upwards at size 16 the first head runs from its tip at 2.4 to its base at 8, the second from
    // 8 to 13.6, so they touch without overlapping. Downwards the same numbers are mirrored.
    for (int i = 0; i < 2; ++i) {
      const double tip = up ? s * (0.15 + 0.35 * i) : s * (0.85 - 0.35 * i);
      const double base = up ? tip + s * 0.35 : tip - s * 0.35;
      QPainterPath a;
      a.moveTo(s * 0.5, tip);
      a.lineTo(s * 0.85, base);
      a.lineTo(s * 0.15, base);
      a.closeSubpath();
      p.drawPath(a);
    }
    if (name.contains("slash")) p.drawLine(QPointF(s * 0.15, up ? 1 : s - 1), QPointF(s * 0.85, up ? 1 : s - 1));
    return;
  } else if (name.startsWith("arrow") || name.startsWith("control") || name.startsWith("play") ||
             name.startsWith("goto") || name.startsWith("set-next") || name.startsWith("show-pointer")) {
    // A head pointing the way the name says (right unless it says another).
    int turns = 0;  // quarter turns clockwise from pointing right
    // "arrow-up-blue.png" gives 3 quarter turns. A name with both "-up" and "-down", such as
    // "arrow-up-down.png", matches neither direction test and keeps pointing right.
    if (name.contains("left") || name.contains("-180")) turns = 2;
    else if (name.contains("-up") && !name.contains("-down")) turns = 3;
    else if (name.contains("-down") && !name.contains("-up")) turns = 1;
    p.save();
    // Moves the centre to the origin, turns, and moves back, so that the head turns in place.
    // Without the two translations it would swing around the top left corner and out of the
    // pixmap.
    p.translate(s / 2, s / 2);
    p.rotate(90 * turns);
    p.translate(-s / 2, -s / 2);
    QPainterPath a;
    a.moveTo(s * 0.2, s * 0.15);
    a.lineTo(s * 0.85, s * 0.5);
    a.lineTo(s * 0.2, s * 0.85);
    a.closeSubpath();
    p.drawPath(a);
    p.restore();
    if (name.startsWith("arrow")) return;  // the head says it all; a letter would hide it
  } else if (name.startsWith("folder") || name.startsWith("funnel") || name.startsWith("drive") ||
             name.startsWith("disk")) {
    p.drawRoundedRect(QRectF(1, s * 0.25, s - 2, s * 0.65), 2, 2);
  } else {
    p.drawRoundedRect(r, s * 0.2, s * 0.2);
  }
  // Modifiers a user tells apart (plus, minus, cross, the directions of a
  // transfer, reload, edit), and marks of their own for pictures that stand
  // side by side: the quick find's options, the moves of a view, the Show
  // PC targets.
  QString glyph = name.left(1).toUpper();
  // The first match decides, so "breakpoint-add.png" gets a plus, and "cross-small.png" a cross. A
  // name without any of these words keeps its first letter.
  if (name.contains("plus") || name.contains("add") || name.contains("insert")) glyph = "+";
  else if (name.contains("minus") || name.contains("delete")) glyph = QString(QChar(0x2212));
  else if (name.contains("clear") || name.contains("cross") || name.contains("stop")) glyph = QString(QChar(0x00D7));
  else if (name.contains("download")) glyph = QString(QChar(0x2193));
  else if (name.contains("upload")) glyph = QString(QChar(0x2191));
  else if (name.contains("reload")) glyph = QString(QChar(0x21BB));
  else if (name.contains("pencil")) glyph = QString(QChar(0x270E));
  else if (name.contains("lightning")) glyph = "L";
  static const struct {
    const char* name;
    const char16_t* glyph;
  } marks[] = {{"match-case.png", u"Aa"},          {"match-word.png", u"ab"},
               {"match-wildcards.png", u"*"},      {"match-regexp.png", u".*"},
               {"match-inline-disassembly.png", u"D"}, {"go-back.png", u"\u2190"},
               {"go-to.png", u"\u2192"},            {"goto-declaration.png", u"Dc"},
               {"goto-definition.png", u"Df"},     {"show-pointer-src.png", u"S"},
               {"show-pointer-dasm.png", u"A"},    {"show-pointer-data.png", u"D"}};
  // Runs after the tests above so that an exact name wins over them: "match-case.png" would
  // otherwise show "M" like the other match options, and gets "Aa".
  for (const auto& m : marks)
    if (name == QLatin1String(m.name)) glyph = QString::fromUtf16(m.glyph);
  QFont f = p.font();
  f.setBold(true);
  // At size 16 one character is 9 pixels high and two are 8, so that both fit; at size 12 it is 7
  // and 6. The minimum of 6 keeps smaller results readable.
  f.setPixelSize(qMax(6, int(s * (glyph.size() > 1 ? 0.5 : 0.6))));
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(r, Qt::AlignCenter, glyph);
}

// The run-control pictures of the debug tool bar and menus: play, pause,
// the three steps, run-to and the attach variants. False for other names.
static bool _DrawRunControl(QPainter& p, const QString& name, int size) {
  const double s = size;
  const QColor green(0x2E, 0xA0, 0x3C), blue(0x2A, 0x6F, 0xD0), red(0xD0, 0x30, 0x30);
  // Left and right are given in pixels, while the height is fixed at 15 to 85 percent, the same as
  // the bars below, so that combined marks line up.
  const auto triangle = [&](const QColor& fill, double left, double right) {
    QPainterPath path;
    path.moveTo(left, s * 0.15);
    path.lineTo(right, s * 0.5);
    path.lineTo(left, s * 0.85);
    path.closeSubpath();
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawPath(path);
  };
  const auto bar = [&](const QColor& fill, double x, double w) {
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawRect(QRectF(x, s * 0.15, w, s * 0.7));
  };
  // A step: an arrow along a path ending at its head, and the statement dot.
  const auto step = [&](const QPainterPath& path, const QPointF& tip, double angle, const QPointF& dot) {
    p.setPen(QPen(blue, qMax(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.save();
    // The head is built with its tip at the origin, pointing right. The angle then turns it about
    // the tip: 90 points down, -90 up. The painter is restored before the dot, which is given in
    // the pixmap's own coordinates.
    p.translate(tip);
    p.rotate(angle);
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-s * 0.3, -s * 0.2);
    head.lineTo(-s * 0.3, s * 0.2);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPath(head);
    p.restore();
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(QColor(0x60, 0x60, 0x60));
    p.drawEllipse(dot, s * 0.12, s * 0.12);
  };
  if (name == "control.png" || name == "control-green.png" || name == "play-12.png") {
    triangle(green, s * 0.25, s * 0.85);
  } else if (name == "control-pause.png") {
    bar(blue, s * 0.22, s * 0.2);
    bar(blue, s * 0.58, s * 0.2);
  } else if (name == "control-cursor-green.png") {
    triangle(green, s * 0.1, s * 0.6);
    // The bar beside the triangle stands for the place to run to, which tells this picture from
    // plain play.
    bar(blue, s * 0.68, s * 0.18);
  } else if (name == "arrow-step-over.png") {
    QPainterPath path;
    path.moveTo(s * 0.15, s * 0.6);
    // The curve rises from the left, passes over the statement dot and comes down on the right.
    // The head's 75 degrees continue that slope.
    path.cubicTo(s * 0.2, s * 0.05, s * 0.75, s * 0.05, s * 0.8, s * 0.45);
    step(path, QPointF(s * 0.85, s * 0.6), 75, QPointF(s * 0.5, s * 0.82));
  } else if (name == "arrow-step.png") {
    QPainterPath path;
    path.moveTo(s * 0.5, s * 0.08);
    // The shaft stops short of the tip on purpose. At size 16 the head covers 5.1 to 9.9 and the
    // shaft ends at 7.2, so its round end is hidden inside the head.
    path.lineTo(s * 0.5, s * 0.45);
    step(path, QPointF(s * 0.5, s * 0.62), 90, QPointF(s * 0.5, s * 0.84));
  } else if (name == "arrow-step-out.png") {
    QPainterPath path;
    path.moveTo(s * 0.5, s * 0.6);
    path.lineTo(s * 0.5, s * 0.3);
    step(path, QPointF(s * 0.5, s * 0.1), -90, QPointF(s * 0.5, s * 0.84));
  } else if (name == "arrow-stop-0.png" || name == "arrow-stop-180.png") {
    // Run to a place: an arrow that ends at a red stop bar.
    p.save();
    if (name == "arrow-stop-180.png") {
      // Maps x to s - x, which lets one drawing serve both directions. At size 16 a bar from 12.8
      // to 14.7 lands at 1.3 to 3.2.
      p.translate(s, 0);
      p.scale(-1, 1);
    }
    p.setPen(QPen(green.darker(120), qMax(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.5, s * 0.5));
    triangle(green, s * 0.45, s * 0.75);
    bar(red, s * 0.8, s * 0.12);
    p.restore();
  } else {
    // Reached before anything is drawn or set on the painter, so _DrawBuiltin can go on to the
    // next kind of picture with it.
    return false;
  }
  return true;
}

// The debug windows' pictures: a small window whose title stripe and mark
// tell the kinds apart. False for other names.
static bool _DrawWindowPicture(QPainter& p, const QString& name, int size) {
  struct Kind {
    const char* name;
    const char* mark;
  };
  // The marks are UTF-8 and are read with fromUtf8 below. An empty mark means a red disc in place
  // of a letter. A window name missing from this table falls through to the generic drawing.
  static const Kind kinds[] = {
      {"window-breakpoints.png", ""},        {"window-call-graph.png", "Y"},
      {"window-call-stack.png", "\u2261"},   {"window-code-profile.png", "%"},
      {"window-console.png", ">"},           {"window-disassembly.png", "D"},
      {"window-find-results.png", "?"},      {"window-functions.png", "f"},
      {"window-global-data.png", "G"},       {"window-instruction-trace.png", "T"},
      {"window-local-data.png", "L"},        {"window-memory-usage.png", "U"},
      {"window-memory.png", "M"},            {"window-os.png", "O"},
      {"window-power-graph.png", "P"},       {"window-registers.png", "R"},
      {"window-smartview.png", "S"},         {"window-source-files.png", "C"},
      {"window-symbol-trace.png", "~"},      {"window-terminal.png", "$"},
      {"window-timeline.png", "|"},          {"window-watched-data.png", "W"},
      {"window-webcontrol.png", "V"},
  };
  const Kind* kind = nullptr;
  for (const Kind& k : kinds)
    if (name == QLatin1String(k.name)) kind = &k;
  if (!kind) return false;
  const double s = size;
  // The hue comes from the whole name, not from the family, because the family "window" would give
  // all these pictures the same stripe.
  const QColor stripe = QColor::fromHsv(int(UTIL_HashString(name) % 360), 140, 190);
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 1.5, s - 1.5, s - 2.5));
  p.fillRect(QRectF(1, 2, s - 2, s * 0.22), stripe);
  // An empty mark leaves nothing to write, so the disc is drawn and the function ends before the
  // font is set.
  if (!*kind->mark) {
    p.setPen(QPen(QColor(0x90, 0x10, 0x10), 1));
    p.setBrush(QColor(0xD0, 0x20, 0x20));
    p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.22, s * 0.22);
    return true;
  }
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(qMax(6, int(s * 0.62)));
  p.setFont(f);
  // The factor 200 halves the brightness, so the mark keeps the stripe's hue and still stands out
  // on white.
  p.setPen(stripe.darker(200));
  p.drawText(QRectF(0, s * 0.24, s, s * 0.76), Qt::AlignCenter, QString::fromUtf8(kind->mark));
  return true;
}

// Our own pictures, drawn on demand for the names the program asks for.
static QPixmap _DrawBuiltin(const QString& name) {
  int size = 16;
  // The number may stand anywhere in the name, and the first match decides. "breakpoint-11.png" is
  // drawn at 12 pixels, "breakpoint-17.png" at 18, and a name without one of these numbers at 16.
  if (name.contains("-48")) size = 48;
  else if (name.contains("-32")) size = 32;
  else if (name.contains("-12") || name.contains("-11") || name.contains("-13")) size = 12;
  else if (name.contains("-17") || name.contains("-18")) size = 18;
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  // The glyph scales with the picture: 33 pixels high at size 48, 11 at size 16. An empty glyph
  // leaves a bare disc, which the power pictures use as their background.
  const auto circle = [&](const QColor& fill, const QString& glyph) {
    p.setPen(QPen(fill.darker(130), qMax(1.0, size / 24.0)));
    p.setBrush(fill);
    p.drawEllipse(r);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.7));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, glyph);
  };
  // The branches are tried in order and the first match draws, so the special beginnings must
  // stand before the wider ones. "arrow-pc" and "control-power" would otherwise reach the drawings
  // for plain arrows and controls further down.
  if (name.startsWith("titlebar-close-icon") || name == "cross.png" || name == "cross-disabled.png") {
    // The close mark of a dock's title bar and of a document's tab: a thin
    // cross, dark, white on a highlighted title, red under the pointer,
    // grey where it is not the current tab's.
    QColor color(0x50, 0x50, 0x50);
    if (name.contains("white")) color = Qt::white;
    else if (name.contains("red") || name == "cross.png") color = QColor(0xC8, 0x20, 0x20);
    else if (name.contains("disabled")) color = QColor(0xA0, 0xA0, 0xA0);
    // Wide enough that the mark keeps pixels of its full colour where a
    // title bar scales it down to 10 pixels.
    p.setPen(QPen(color, size / 6.0, Qt::SolidLine, Qt::RoundCap));
    // The inset leaves room for the thick round line ends. At size 16 the cross runs from about
    // 3.9 to 12.1 with a pen 2.7 wide.
    const QRectF x = r.adjusted(size * 0.18, size * 0.18, -size * 0.18, -size * 0.18);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
  } else if (name == "menu-indicator.png" || name == "menu-indicator-green.png") {
    // The drop-down mark of a split button: a small triangle pointing down.
    QPainterPath path;
    path.moveTo(3, 5);
    path.lineTo(10, 5);
    path.lineTo(6.5, 9);
    path.closeSubpath();
    const QColor color = name.contains("green") ? QColor(0x2E, 0xA0, 0x3C) : QColor(0x50, 0x50, 0x50);
    // This mark has a fixed size of 13 x 13 and its path is in pixels, so the pixmap begun above
    // is given up. Nothing may be drawn with p after this point.
    p.end();
    QPixmap mark(13, 13);
    mark.fill(Qt::transparent);
    QPainter mp(&mark);
    mp.setRenderHint(QPainter::Antialiasing);
    mp.setPen(QPen(color.darker(150), 0.8));
    mp.setBrush(color);
    mp.drawPath(path);
    return mark;
  } else if (name.startsWith("arrow-pc")) {
    QPainterPath path;
    const double s = size;
    path.moveTo(s * 0.1, s * 0.3);
    path.lineTo(s * 0.5, s * 0.3);
    path.lineTo(s * 0.5, s * 0.1);
    path.lineTo(s * 0.95, s * 0.5);
    path.lineTo(s * 0.5, s * 0.9);
    path.lineTo(s * 0.5, s * 0.7);
    path.lineTo(s * 0.1, s * 0.7);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    // For the names that GUI_GetPixmap tints, this colour is provisional: hue and saturation are
    // replaced there, and mainly the brightness and the transparency of the drawing survive.
    p.setBrush(name.contains("yellow") ? QColor(0xE0, 0xC0, 0x20) : QColor(0x30, 0xB0, 0x30));
    p.drawPath(path);
  } else if (name.startsWith("info")) {
    circle(QColor(0x2A, 0x6F, 0xD0), "i");
  } else if (name.startsWith("question")) {
    circle(QColor(0x2A, 0x6F, 0xD0), "?");
  } else if (name.startsWith("warning")) {
    QPainterPath path;
    path.moveTo(size / 2.0, 1);
    path.lineTo(size - 1, size - 1);
    path.lineTo(1, size - 1);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x90, 0x70, 0x00), 1));
    p.setBrush(QColor(0xF5, 0xC2, 0x18));
    p.drawPath(path);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.6));
    p.setFont(f);
    p.setPen(Qt::black);
    // The text area leaves out the top quarter, so that the mark sits in the wide part of the
    // triangle.
    p.drawText(QRectF(0, size * 0.25, size, size * 0.75), Qt::AlignCenter, "!");
  } else if (name.startsWith("control-power")) {
    circle(name.contains("green") ? QColor(0x2E, 0xA0, 0x3C) : QColor(0xD0, 0x30, 0x30), QString());
    const double s = size;
    p.setPen(QPen(Qt::white, qMax(1.5, s / 10.0), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, counter-clockwise from the right. From 120 over
    // 300 degrees it ends at 60, which leaves a gap at the top for the vertical line.
    p.drawArc(QRectF(s * 0.28, s * 0.3, s * 0.44, s * 0.44), 120 * 16, 300 * 16);
    p.drawLine(QPointF(s / 2, s * 0.22), QPointF(s / 2, s * 0.5));
  } else if (name.startsWith("exclamation")) {
    circle(QColor(0xD0, 0x30, 0x30), "!");
  } else if (name.startsWith("document") || name.startsWith("pencil") || name.startsWith("broom") ||
             name.startsWith("paint") || name.startsWith("reset") || name.startsWith("magnifier")) {
    // A sheet with a letter: good enough to tell the pictures apart.
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(size * 0.15, 1, size * 0.7, size - 2));
    QString glyph;
    // The prefix has 19 characters, so mid(19, 1) is the letter after it:
    // "document-attribute-c.png" gives "C". The exact document-search names have to be tested
    // before the general one, which gives "?". A name that matches none of the tests, such as
    // "document.png", stays a blank sheet.
    if (name.startsWith("document-attribute-")) glyph = name.mid(19, 1).toUpper();
    else if (name.startsWith("document-text")) glyph = "T";
    else if (name.startsWith("pencil") || name.startsWith("document-pencil") || name.startsWith("document--pencil"))
      glyph = QString(QChar(0x270E));
    else if (name.startsWith("document-binary")) glyph = "1";
    else if (name.startsWith("document-block")) glyph = QString(QChar(0x2261));
    else if (name.startsWith("document-node")) glyph = "Y";
    else if (name.startsWith("document-regions")) glyph = "M";
    else if (name.startsWith("document-reload")) glyph = QString(QChar(0x21BB));
    else if (name == "document-search-text.png") glyph = "T";
    else if (name == "document-search-func.png") glyph = "f";
    else if (name == "document-search-symbol.png") glyph = "G";
    else if (name == "document-search-file.png") glyph = "F";
    else if (name.startsWith("document-search")) glyph = "?";
    else if (name.startsWith("document--exclamation")) glyph = "!";
    else if (name.startsWith("document-copy")) glyph = "2";
    else if (name.startsWith("documents-stack-new")) glyph = "+";
    else if (name.startsWith("broom")) glyph = "C";
    else if (name.startsWith("paint")) glyph = "P";
    else if (name.startsWith("reset")) glyph = QString(QChar(0x21BA));
    else if (name.startsWith("magnifier")) glyph = "Q";
    QFont f = p.font();
    f.setPixelSize(qMax(6, int(size * 0.6)));
    p.setFont(f);
    p.setPen(QColor(0x30, 0x30, 0x80));
    p.drawText(r, Qt::AlignCenter, glyph);
  } else if (name.startsWith("marvek-logo")) {
    // The logo has its own proportions, so the square pixmap is given up as for the menu mark.
    // _LoadPixmap comes here when neither resource folder holds the name.
    p.end();
    QPixmap logo(240, 80);
    logo.fill(Qt::transparent);
    QPainter lp(&logo);
    lp.setRenderHint(QPainter::Antialiasing);
    QFont f = lp.font();
    f.setBold(true);
    f.setPixelSize(48);
    lp.setFont(f);
    lp.setPen(QColor(0x1C, 0x4E, 0x9A));
    lp.drawText(logo.rect(), Qt::AlignCenter, "MARVEK");
    return logo;
  } else if (_DrawRunControl(p, name, size) || _DrawWindowPicture(p, name, size)) {
    // drawn
  } else if (GUI_GetIconNames().contains(name)) {
    // The last resort for listed names. A name that is in no branch and not in the list gets a
    // null pixmap, which callers can test with isNull.
    _DrawGeneric(p, name, size);
  } else {
    return QPixmap();
  }
  return pm;
}

// A name given with the icon folder's path is the picture's name: read from
// the resources when they hold it, drawn otherwise, as any other name.
static QString _PictureName(const QString& name) {
  static const QString folder = QStringLiteral(":/Resources/Icons/");
  // ":/Resources/Icons/gear.png" becomes "gear.png". A path with a further folder below the icon
  // folder is left whole, and _LoadPixmap then reads it as a path.
  return name.startsWith(folder) && name.indexOf('/', folder.size()) < 0 ? name.mid(folder.size()) : name;
}

static QPixmap _LoadPixmap(const QString& given) {
  const QString name = _PictureName(given);
  if (name.isEmpty()) return QPixmap();
  ++_loadCount;
  // A name with a separator is a path and is read as such. There is no drawn substitute for it, so
  // a path that cannot be read gives a null pixmap.
  if (name.contains('/') || name.contains('\\')) return QPixmap(name);
  // The resources come first, so a picture placed there replaces the drawn one without a change in
  // the code.
  QPixmap pm(":/Resources/Icons/" + name);
  if (pm.isNull()) pm = QPixmap(":/Resources/Logos/" + name);
  if (pm.isNull()) pm = _DrawBuiltin(name);
  return pm;
}

// The reference points into the cache. A later insert may move the entries and GUI_DropPixmap
// removes them, so copy the pixmap if it has to outlast another call; the copy shares its data and
// is cheap.
const QPixmap& GUI_GetPixmap(const QString& name, bool active) {
  const U32 key = GUI_GetPixmapKey(name, active);
  QHash<U32, QPixmap>& cache = _PixmapCache();
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  QPixmap pm = _LoadPixmap(name);
  if (!pm.isNull()) {
    // The tint depends on the active state, which is why that state is part of the key. It is
    // applied before the insert, so a hit returns the finished picture.
    if (name == "arrow-pc.png" || name == "arrow-pc-12.png")
      pm = GUI_RecolorPixmap(pm, GUI_GetPCLineColor(active));
    else if (name == "arrow-pc-yellow.png" || name == "arrow-pc-yellow-12.png")
      pm = GUI_RecolorPixmap(pm, GUI_GetCallSiteColor(active));
  }
  // A null pixmap is stored too, so an unknown name is searched once and not at every repaint.
  // GUI_DropPixmap makes the next request search again.
  return cache.insert(key, pm).value();
}

// An icon engine that makes the real icon on first use and answers with it.
// Pixmaps come from the made icon at a device pixel ratio of 1, as its own
// engine gives them; QIcon scales for the screen around this engine.
class _DeferredIconEngine : public QIconEngine {
 public:
  _DeferredIconEngine(std::function<QIcon()> make, bool picture) : m_make(std::move(make)), m_picture(picture) {}
  // A copy taken before the first use carries the function along and makes its own icon later. One
  // taken afterwards carries the icon that was made.
  _DeferredIconEngine(const _DeferredIconEngine& other)
      : QIconEngine(other), m_make(other.m_make), m_picture(other.m_picture), m_icon(other.m_icon) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // On a device with ratio 2 a 16 x 16 rectangle asks for 32 x 32 pixels. They are drawn into
    // the 16 x 16 rectangle, so the picture stays sharp.
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().isNull() ? QSize() : Icon().pixmap(size, 1.0, mode, state).size();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, 1.0, mode, state);
  }
  void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
    // Icon() makes the pending icon first. Otherwise the added pixmap would be lost when the made
    // icon is assigned later.
    Icon().addPixmap(pixmap, mode, state);
  }
  void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    Icon().addFile(fileName, size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  // While the icon is pending and a picture is known to exist, the answer is given without loading
  // it. In the other cases the real icon is asked, which makes it if needed.
  bool isNull() override { return m_make && m_picture ? false : Icon().isNull(); }
  QString key() const override { return QStringLiteral("zelta-deferred"); }
  QIconEngine* clone() const override { return new _DeferredIconEngine(*this); }

 private:
  QIcon& Icon() {
    if (m_make) {
      m_icon = m_make();
      // Clearing the function marks the icon as made, so it runs once per engine, and frees what
      // it captured.
      m_make = nullptr;
    }
    return m_icon;
  }
  std::function<QIcon()> m_make;  // makes the icon; empty once it has
  bool m_picture = false;         // make() reads a picture that is there
  QIcon m_icon;                   // the made icon
};

QIcon GUI_MakeDeferredIcon(std::function<QIcon()> make, bool picture) {
  // QIcon takes ownership of the engine. Pass picture as true only if make is sure to give an
  // icon, because isNull relies on it before the first use.
  return QIcon(new _DeferredIconEngine(std::move(make), picture));
}

// Whether _LoadPixmap finds a picture for the name: a file, a resource or a
// drawn icon (a look in the resource tree, nothing read).
static bool _HasPicture(const QString& given) {
  const QString name = _PictureName(given);
  if (name.isEmpty()) return false;
  if (name.contains('/') || name.contains('\\')) return QFile::exists(name);
  // Follows the order of _LoadPixmap but only asks whether something exists. A listed name counts
  // as present because it can be drawn.
  return QFile::exists(":/Resources/Icons/" + name) || QFile::exists(":/Resources/Logos/" + name) ||
         GUI_GetIconNames().contains(name);
}

const QIcon& GUI_GetIcon(const QString& name) {
  const U32 key = UTIL_HashString(name);
  QHash<U32, QIcon>& cache = _IconCache();
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  // The lambda captures the name by value, since the picture may be needed long after the caller's
  // string is gone. It asks for the active variant, so tinted arrows in icons have the active
  // colour.
  return cache.insert(key, GUI_MakeDeferredIcon([name] { return QIcon(GUI_GetPixmap(name, true)); }, _HasPicture(name)))
      .value();
}

QPixmap GUI_RecolorPixmap(const QPixmap& pixmap, const QColor& color) {
  // ARGB32 stores colours that are not multiplied by alpha, so each pixel can be read and written
  // directly as a QRgb.
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  const int hue = color.hsvHue();
  // Hue and saturation come from the target colour, so white pixels are tinted as well. A
  // saturation of 200 becomes 210, and 250 stops at 255. A grey target has hue -1 and saturation
  // 0, which gives a grey picture.
  const int sat = qMin(int(color.hsvSaturation() * 1.05), 255);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QColor px = QColor::fromRgba(line[x]);
      // Brightness is kept from the picture and raised a little, so its shading stays visible: 150
      // becomes 172, and 240 stops at 255. Alpha is passed through unchanged, which keeps the
      // smooth edges.
      const int val = qMin(int(px.value() * 1.15), 255);
      line[x] = QColor::fromHsv(hue, sat, val, qAlpha(line[x])).rgba();
    }
  }
  return QPixmap::fromImage(image);
}

QString GUI_GetFileTypeIconName(const QString& extension) {
  // The extension is expected without its leading dot, in either case: "H" gives the header
  // picture, while ".h" falls through to the empty document.
  const QString ext = extension.toLower();
  if (ext == "h" || ext == "hpp") return "document-attribute-h.png";
  if (ext == "c" || ext == "cpp") return "document-attribute-c.png";
  if (ext == "s" || ext == "asm") return "document-attribute-s.png";
  if (ext == "svd" || ext == "xml" || ext == "vexo" || ext == "js" || ext == "vxdebug" || ext == "vxdebug.user")
    return "document-text.png";
  return "document-empty.png";
}

QIcon GUI_GetFileTypeIcon(const QString& extension) { return GUI_GetIcon(GUI_GetFileTypeIconName(extension)); }

QPixmap GUI_CreateColorSwatchPixmap(const QColor& color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QColor(0x77, 0x77, 0x77));
  p.setBrush(color);
  // The corner radius is given in pixels by AbsoluteSize; the default mode would read it as a
  // percentage. Two pixels stay free at the left and the top.
  p.drawRoundedRect(QRect(2, 2, 11, 11), 1.0, 1.0, Qt::AbsoluteSize);
  return pm;
}

QPixmap GUI_CreateTrianglePixmap(const QColor& color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QPainterPath path;
  path.moveTo(2, 2);
  path.lineTo(14, 8);
  path.lineTo(2, 14);
  path.closeSubpath();
  p.setPen(QColor(0x77, 0x77, 0x77));
  p.setBrush(color);
  p.drawPath(path);
  return pm;
}

QPixmap GUI_CreateDiagonalSplitPixmap(const QColor& color1, const QColor& color2, int width, int height) {
  // A width or height of 0 would give a null pixmap, on which a painter cannot start, so at least
  // one pixel is made.
  QPixmap pm(qMax(1, width), qMax(1, height));
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::NoPen);
  p.setBrush(color1);
  // The two triangles share the diagonal from the top right to the bottom left corner. color1
  // fills the upper left half, color2 the lower right.
  p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(width, 0), QPoint(0, height)}));
  p.setBrush(color2);
  p.drawPolygon(QPolygon({QPoint(width, 0), QPoint(width, height), QPoint(0, height)}));
  return pm;
}

void GUI_PadImageLeft(QImage& image, const QColor& color) {
  // The image cannot grow in place, so a copy 10 pixels wider takes its place: 30 columns become
  // 40, with the old ones starting at column 10. The format is kept.
  QImage wider(image.width() + 10, image.height(), image.format());
  wider.fill(color);
  {
    // The inner block ends the painter before the finished image is assigned to the caller's.
    QPainter p(&wider);
    p.drawImage(10, 0, image);
  }
  image = wider;
}

void GUI_DrawExpandIndicator(const QRect& rect, QPainter* painter, bool expanded) {
  if (!painter) return;
  // Pen and brush are left changed, so a caller that needs its own again has to save the painter
  // first.
  painter->setPen(QColor(0x99, 0x99, 0x99));
  painter->setBrush(Qt::white);
  painter->drawRect(rect);
  painter->setPen(QColor(0x22, 0x22, 0x22));
  painter->setBrush(Qt::NoBrush);
  int y = (rect.top() + rect.bottom()) / 2;
  if (rect.top() > 0) ++y;
  // drawRect with a one-pixel pen reaches one pixel beyond the rectangle. For columns 0 to 8 the
  // outline ends at 9, and a line from 2 to 7 leaves one free column on each side.
  painter->drawLine(rect.left() + 2, y, rect.right() - 1, y);
  // The vertical stroke turns the minus into a plus, the sign for a collapsed item.
  if (!expanded) {
    const int x = (rect.left() + rect.right()) / 2 + 1;
    painter->drawLine(x, rect.top() + 2, x, rect.bottom() - 1);
  }
}

void GUI_DrawGroupedNumber(U64 value, QPainter* painter, const QRect& rect, int charWidth, bool bold) {
  if (!painter) return;
  const bool oldBold = painter->font().bold();
  if (oldBold != bold) {
    QFont f = painter->font();
    f.setBold(bold);
    painter->setFont(f);
  }
  int groups = 1;
  // 1234567 passes the limits 1000 and 1000000 and gives 3 groups. Seven groups hold the largest
  // 64-bit value, and stopping there keeps the loop from using a limit beyond 64 bits. 0 still has
  // one group and is drawn as "0".
  for (U64 limit = 1000; value >= limit && groups < 7; limit *= 1000) ++groups;
  // Starts just right of the rectangle and moves left group by group, so the number ends at the
  // right edge whatever its length.
  QRect work = rect.translated(rect.width(), 0);
  for (int k = 0; k < groups; ++k) {
    U64 part;
    if (k == 0) {
      part = value % 1000;
    } else {
      double div = 1.0;
      for (int i = 0; i < k; ++i) div *= 1000.0;
      part = U64(double(value) / div) % 1000;
    }
    const bool highest = k == groups - 1;
    // Lower groups are padded to three digits, so 1005 is drawn as "1" and "005"; the highest is
    // not padded.
    const QString text = highest ? QString::number(part) : QString("%1").arg(part, 3, 10, QChar('0'));
    // For 1234567 in a rectangle 100 wide with characters of 8 pixels, "567" starts at 76, "234"
    // at 48 and "1" at 36, with gaps of 4. charWidth must therefore fit the font in the weight
    // asked for, and its digits must be equally wide.
    work.translate(-int(text.length()) * charWidth, 0);
    painter->drawText(work, Qt::AlignLeft | Qt::AlignVCenter, text);
    work.translate(-(charWidth / 2), 0);
  }
  // Puts the caller's weight back, so that calls with different weights can follow each other on
  // one painter.
  if (oldBold != bold) {
    QFont f = painter->font();
    f.setBold(oldBold);
    painter->setFont(f);
  }
}
