// dasmpaint_test.cpp: what the disassembly canvas paints, read back from
// grabs: row colours by precedence (PC over cursor, backtrace over both,
// nothing while the target runs), the selected line drawn without syntax
// colours, comments at column 45 of the disassembly text, address digits
// on a 64-bit core and the hexadecimal separator. Positions come from the
// window's character width, never fixed numbers.
#include <optional>
#include <gtest/gtest.h>

#include <QImage>
#include <QMutexLocker>
#include <cmath>

#include "common/services_guard.h"
#include "code_fixture.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/text/units.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sidebar.h"

using namespace codetest;

namespace {

// The canvas as painted now, every row repainted.
QImage Grab(CDisassemblyWindow* w) {
  w->OnSidebarStateChanged();
  QImage image = w->GetCanvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1);
  return image;
}

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// One painted row of the canvas, in logical pixels.
struct ROW {
  QImage image;
  int y0 = 0, height = 0;
  qreal dpr = 1;
  QRgb Background() const {
    return image.pixel(image.width() - 4 * int(dpr), int((y0 + height / 2) * dpr)) | 0xFF000000u;
  }
  // Whether any pixel of logical column x differs clearly from the row's background.
  bool Ink(int x) const {
    const QRgb bg = Background();
    for (int px = int(x * dpr); px < int((x + 1) * dpr) && px < image.width(); ++px)
      for (int py = int(y0 * dpr); py < int((y0 + height) * dpr); ++py)
        if (Distance(image.pixel(px, py), bg) > 90) return true;
    return false;
  }
  int FirstInk(int from, int to) const {
    for (int x = from; x < to; ++x)
      if (Ink(x)) return x;
    return -1;
  }
  int LastInk(int from, int to) const {
    for (int x = to - 1; x >= from; --x)
      if (Ink(x)) return x;
    return -1;
  }
  // Ink pixels whose colour is no blend of the background and the pen
  // (syntax colours), and all ink pixels; the caret's columns at the left
  // edge are left out.
  void CountOffBlend(QRgb pen, int* off, int* ink) const {
    const QRgb bg = Background();
    const double d[3] = {double(qRed(pen)) - qRed(bg), double(qGreen(pen)) - qGreen(bg),
                         double(qBlue(pen)) - qBlue(bg)};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    *off = *ink = 0;
    for (int px = int(3 * dpr); px < image.width() - 8 * int(dpr); ++px)
      for (int py = int(y0 * dpr); py < int((y0 + height) * dpr); ++py) {
        const QRgb p = image.pixel(px, py);
        if (Distance(p, bg) <= 90) continue;
        ++*ink;
        const double v[3] = {double(qRed(p)) - qRed(bg), double(qGreen(p)) - qGreen(bg),
                             double(qBlue(p)) - qBlue(bg)};
        const double t = dd > 0 ? (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd : 0;
        double r = 0;
        for (int i = 0; i < 3; ++i) r += (v[i] - t * d[i]) * (v[i] - t * d[i]);
        if (std::sqrt(r) > 40) ++*off;
      }
  }
};

ROW RowOf(CDisassemblyWindow* w, const QImage& image, int line) {
  ROW r;
  r.image = image;
  r.height = w->GetLineHeight();
  r.y0 = (line - w->GetTopLine()) * r.height;
  r.dpr = w->GetCanvas()->devicePixelRatioF();
  return r;
}

bool g_traceSelected = false;
U64 g_traceAddr = 0;
bool TraceSelection(U64* addr) {
  *addr = g_traceAddr;
  return g_traceSelected;
}

struct DasmPaint : ::testing::Test {
  void SetUp() override {
    services.emplace(CODE_SetServices, CODE_GetServices);
    (*services)->traceSelection = TraceSelection;
    APPVAR_Set(PREF_SHOW_ASM_LABELS, 0);
    APPVAR_Set(PREF_SHOW_ASM_SOURCE, 0);
    APPVAR_Set(PREF_SHOW_ENCODINGS_ASM, 0);
  }
  void TearDown() override {
    g_traceSelected = false;
    services.reset();
    APPVAR_Set(PREF_TRACE_SYNC_WITH_CODE, 0);
    APPVAR_Set(PREF_SHOW_ASM_LABELS, 1);
    APPVAR_Set(PREF_SHOW_ASM_SOURCE, 1);
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, 0);
    STR_SetBlockSeparators(1, 0, 0);
    if (CDisassemblyWindow* w = CDisassemblyWindow::Existing()) {
      w->SetPreference(PREF_SHOW_ASM_LABELS, 1);
      w->Clear();
    }
  }
  CDisassemblyWindow* Shown(U64 addr) {
    CDisassemblyWindow* w = Window();
    w->SetPreference(PREF_SHOW_ASM_LABELS, 0);
    w->UpdateAddrColumnWidth();
    w->GotoAddress(addr, false, false);
    Settle(w);
    return w;
  }
  std::optional<TEST_ServicesGuard<CODE_SERVICES>> services;
};

// Row colours by precedence, as painted: the right part of each row.
TEST_F(DasmPaint, RowColoursFollowPrecedence) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  CDevice device(false);
  const U64 main = ELF_GetSymAddr(ELF_GetMainFunc()) & ~1ull;
  CDisassemblyWindow* w = Shown(main);
  ASSERT_FALSE(w->IsShowingExtras());
  const U64 pc = main + 2;
  const int pcLine = w->GetLineOfAddr(pc), other = w->GetLineOfAddr(main + 8);
  ASSERT_GE(pcLine, w->GetTopLine());
  ASSERT_GT(other, pcLine);
  const QRgb window = w->GetLineBackground(-1).rgb();
  struct Case {
    const char* name;
    bool running, backtrace;
    int cursorLine;
    QRgb pcRow, otherRow;  // expected backgrounds
    int arrow;             // execution code of the PC row
  } cases[] = {
      {"PC over cursor", false, false, pcLine, GUI_GetPCLineColor(w->IsActive()).rgb(), window, 11},
      {"cursor elsewhere", false, false, other, GUI_GetPCLineColor(w->IsActive()).rgb(),
       GUI_GetSelectionColor(w->HasFocus()).rgb(), 11},
      {"backtrace over both", false, true, pcLine, GUI_GetColor(COLOR_PC_BACKTRACE).rgb(), window, 11},
      {"running: no PC colour, no arrow", true, false, other, window, GUI_GetSelectionColor(w->HasFocus()).rgb(),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.SetConnectedForTest(c.running);
    device.SetPcForTest(pc, true, !c.running, !c.running);
    g_traceSelected = c.backtrace;
    g_traceAddr = pc;
    APPVAR_Set(PREF_TRACE_SYNC_WITH_CODE, c.backtrace ? 1 : 0);
    w->SetCursorTextPos(QPoint(0, c.cursorLine), false, false);
    const QImage image = Grab(w);
    EXPECT_EQ(RowOf(w, image, pcLine).Background() & 0xFFFFFFu, c.pcRow & 0xFFFFFFu);
    EXPECT_EQ(RowOf(w, image, other).Background() & 0xFFFFFFu, c.otherRow & 0xFFFFFFu);
    w->UpdateSidebar();
    EXPECT_EQ(w->GetSideBar()->GetExecCode(pcLine - w->GetTopLine()), c.arrow);
  }
  device.SetConnectedForTest(false);
}

// The cursor line (the selection colour) is drawn with one pen; the same
// instruction elsewhere carries syntax colours.
TEST_F(DasmPaint, SelectedLineIsDrawnPlain) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const U64 main = ELF_GetSymAddr(ELF_GetMainFunc()) & ~1ull;
  CDisassemblyWindow* w = Shown(main);
  // "ADD R7, SP, #0": an immediate operand in its own colour.
  const U64 add = main + 2;
  const int line = w->GetLineOfAddr(add);
  ASSERT_GE(line, w->GetTopLine());
  ASSERT_TRUE(INSTWALK_GetCachedText(add).contains('#')) << INSTWALK_GetCachedText(add).toStdString();

  w->SetCursorTextPos(QPoint(0, line + 1), false, false);
  int off = 0, ink = 0;
  RowOf(w, Grab(w), line).CountOffBlend(w->GetLineForeground(line).rgb(), &off, &ink);
  ASSERT_GT(ink, 20);
  EXPECT_GT(off, 0) << "an unselected line has syntax colours";

  // The cursor line of the focused window: the selection colours (set to
  // plain values here; the defaults follow the desktop's palette).
  const QColor savedBg = GUI_GetColor(COLOR_SELECTION_HIGHLIGHT), savedFg = GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT, QColor(0x30, 0x60, 0xC0), false);
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT_TEXT, QColor(Qt::white), false);
  w->CWindow::OnFocusChanged(nullptr, w->GetCanvas());
  ASSERT_TRUE(w->HasFocus());
  w->SetCursorTextPos(QPoint(0, line), false, false);
  const ROW row = RowOf(w, Grab(w), line);
  w->CWindow::OnFocusChanged(w->GetCanvas(), nullptr);
  EXPECT_EQ(row.Background() & 0xFFFFFFu, GUI_GetColor(COLOR_SELECTION_HIGHLIGHT).rgb() & 0xFFFFFFu);
  row.CountOffBlend(GUI_GetColor(COLOR_SELECTION_HIGHLIGHT_TEXT).rgb(), &off, &ink);
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT, savedBg, false);
  GUI_SetColor(COLOR_SELECTION_HIGHLIGHT_TEXT, savedFg, false);
  ASSERT_GT(ink, 20);
  EXPECT_EQ(off, 0) << "the selected line has one pen";
}

// A comment starts at column 45 of the disassembly text: blanks before it,
// its first character in that column.
TEST_F(DasmPaint, CommentsStartAtColumn45) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const U64 main = ELF_GetSymAddr(ELF_GetMainFunc()) & ~1ull;
  CDisassemblyWindow* w = Shown(main);
  // The first instruction in view whose text has a comment.
  int line = -1, codeLength = 0;
  for (int l = w->GetTopLine(); l < w->GetTopLine() + w->GetVisibleRowCount() - 1 && line < 0; ++l) {
    if (l >= w->GetBlock().lines.size() || w->IsExtraLine(l)) continue;
    const QString t = INSTWALK_GetCachedText(w->GetLineAddr(l));
    int a = t.indexOf("//");
    if (a < 0) a = t.indexOf(';');
    if (a <= 0 || a >= 40) continue;
    line = l;
    codeLength = int(t.left(a).trimmed().length());
  }
  ASSERT_GE(line, 0) << "no instruction with a comment in view";
  const int cw = w->GetCharWidth();
  const int text = w->GetAddrColumnWidth() * cw;  // the text column, no encodings, no indent
  w->SetCursorTextPos(QPoint(0, line + 1), false, false);
  const ROW row = RowOf(w, Grab(w), line);
  // The comment's first character is drawn inside the same text as the
  // code before it: every character advances by the window's width.
  const int comment = text + 45 * cw;
  EXPECT_EQ(row.FirstInk(text + (codeLength + 1) * cw, comment), -1) << "blanks between the code and its comment";
  const int first = row.FirstInk(comment, comment + 2 * cw);
  EXPECT_GE(first, comment);
  EXPECT_LT(first, comment + cw) << "the comment's first character in column 45";
}

// Addresses on a 64-bit core: 8 digits below 4 GiB, 16 at or above; the
// text column leaves room for 16 digits and 3 blanks either way.
TEST_F(DasmPaint, SixtyFourBitAddressDigits) {
  PROGRAM program("far_rv64_O0_dw5", CORE_ID_RV64);
  if (!program.up) GTEST_SKIP() << "no RV64 core support plug-in";
  const U64 main = ELF_GetSymAddr(ELF_GetMainFunc());
  U64 far = 0;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    for (ELF_SYM_HANDLE f : FuncList)
      if (ELF_GetSymName(f) == QLatin1String("far_twice")) far = ELF_GetSymAddr(f);
  }
  ASSERT_GE(far, 0x100000000ull);
  ASSERT_LT(main, 0x100000000ull);
  CDisassemblyWindow* w = Shown(main);
  EXPECT_EQ(w->GetAddrColumnWidth(), 16 + 3);
  EXPECT_EQ(w->FormatAddress(main).length(), 8);
  EXPECT_EQ(w->FormatAddress(far).length(), 16);
  const int cw = w->GetCharWidth();
  const int text = w->GetAddrColumnWidth() * cw;
  // The last ink of the address and the first of the instruction text.
  struct Seen {
    int addressEnd, textStart;
  };
  auto seen = [&](U64 addr) {
    w->GotoAddress(addr, false, false);
    Settle(w);
    const int line = w->GetLineOfAddr(addr);
    EXPECT_GE(line, w->GetTopLine());
    w->SetCursorTextPos(QPoint(0, line + 1), false, false);
    const ROW row = RowOf(w, Grab(w), line);
    return Seen{row.LastInk(2, text - 1), row.FirstInk(text - 1, text + 10 * cw)};
  };
  const Seen low = seen(main), high = seen(far);
  EXPECT_GE(low.addressEnd, 7 * cw);
  EXPECT_LT(low.addressEnd, 8 * cw) << "8 digits below 4 GiB";
  EXPECT_GE(high.addressEnd, 15 * cw);
  EXPECT_LT(high.addressEnd, 16 * cw) << "16 digits at 4 GiB and above";
  EXPECT_LT(high.addressEnd, text);
  EXPECT_GE(low.textStart, text - 1);
  EXPECT_LE(std::abs(low.textStart - high.textStart), 1) << "one text column for both";
}

// The hexadecimal separator in the address column: half space gives none,
// underscore one between the two groups of four digits.
TEST_F(DasmPaint, AddressSeparators) {
  PROGRAM program("demo_cm3_O0_dw5", CORE_ID_CORTEX_M3);
  ASSERT_TRUE(program.up);
  const U64 main = ELF_GetSymAddr(ELF_GetMainFunc()) & ~1ull;
  CDisassemblyWindow* w = Shown(main);
  const int cw = w->GetCharWidth();
  struct Case {
    int separator;
    int digits;  // characters of the address text
  } cases[] = {{0, 8}, {1, 8}, {5, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separator);
    APPVAR_Set(PREF_HEX_BLOCK_SEPARATOR, c.separator);
    STR_SetBlockSeparators(c.separator, 0, 0);
    w->UpdateAddrColumnWidth();
    const int line = w->GetLineOfAddr(main);
    ASSERT_GE(line, w->GetTopLine());
    w->SetCursorTextPos(QPoint(0, line + 1), false, false);
    EXPECT_EQ(w->FormatAddress(main).length(), c.digits);
    EXPECT_EQ(w->GetAddrColumnWidth(), c.digits + 3);
    const ROW row = RowOf(w, Grab(w), line);
    const int end = row.LastInk(2, w->GetAddrColumnWidth() * w->GetCharWidth() - 1);
    EXPECT_GE(end, (c.digits - 1) * cw);
    EXPECT_LT(end, c.digits * cw);
  }
}

}  // namespace
