// dasmlines.cpp: CDisassemblyWindow: the line list, arrangement requests and
// their results, lazy extension, lookups by address, the top line and the
// scroll-bar ranges, and the initial address of a program.
#include "ui/windows/code/dasmwindow.h"

#include <QFrame>
#include <QMutexLocker>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/dasmcore.h"
#include "ui/windows/code/sidebar.h"
#include "ui/windows/code/srclines.h"

// Keeps the window's lines in step with the addresses on view. A jump or a timer tick fills
// addrBuffer with instruction addresses, BuildLineBlock turns them into lines, and
// OnDisassArangeDone replaces, prepends or appends them by the sign of arrangeMode. That sign must
// be set before ArrangeRange, and both result handlers put it back to 0. topLine, cursor.y() and
// anchor.y() index block.lines and may lie outside it for a while, until the work timer extends
// the block or pulls them back. The lines are ordered by address, which the binary search in
// GetLineOfAddr relies on.
static U32 _MaxInstLen() { return DASM_CoreInfo() ? DASM_CoreInfo()->MaxInstLen : 4; }
// A length of 0 from the core counts as missing, so the last line of a block has some size.
static U32 _MinInstLen() { return DASM_CoreInfo() && DASM_CoreInfo()->MinInstLen ? DASM_CoreInfo()->MinInstLen : 2; }
// AlignAddress divides by this, so a reported 0 must not get through.
static U32 _InstAlign() { return DASM_CoreInfo() && DASM_CoreInfo()->InstAlign ? DASM_CoreInfo()->InstAlign : 2; }
static U32 _AddrSize() { return DASM_CoreInfo() && DASM_CoreInfo()->AddrSize ? DASM_CoreInfo()->AddrSize : 4; }

// Counts the rows that fit whole. A height of 402 with 20-pixel lines and no horizontal bar gives
// 400 / 20 = 20.
int CDisassemblyWindow::GetFullRowCount() const {
  if (lineHeight <= 0) return 0;
  const int hh = frameHorizScrollBar->isVisible() ? frameHorizScrollBar->height() : 0;
  return qMax(0, (height() - 2 - hh) / lineHeight);
}

// One more than the whole rows, for the row cut off at the bottom. Tests for a line wholly in view
// therefore compare with this count minus 1.
int CDisassemblyWindow::GetVisibleRowCount() const { return lineHeight > 0 ? GetFullRowCount() + 1 : 0; }

// Small values are palette indexes. QColor::rgb() sets the alpha byte to 0xFF, so a stored RGB
// value is far above the index range.
QColor CDisassemblyWindow::ColorFromValue(U32 value) {
  if (value < COLOR_COUNT) return GUI_GetColor(int(value));
  return QColor::fromRgb(value);
}

// --- go to ------------------------------------------------------------------------------------------

U64 CDisassemblyWindow::AlignAddress(U64 addr, bool warn) const {
  // ~0 means no address and must stay so: rounded down, it would look like a real address.
  if (addr == ~0ull) return addr;
  const U32 align = _InstAlign();
  const U64 aligned = addr - addr % align;
  if (warn && aligned != addr) {
    const bool grouped = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0;
    LOG_GuiWarning("Disassembly: input address " + STR_FormatHexGrouped(addr, 2 * int(_AddrSize()), true, grouped, true) +
                   " does not point to start of an instruction or data item. Readjusted to " +
                   STR_FormatHexGrouped(aligned, 0, true, grouped, true) + ".");
  }
  return aligned;
}

// The history entry is pushed first, because it records the top line and cursor that are about to
// change. arrangeMode is expected to be 0, so that the result replaces the block.
void CDisassemblyWindow::GotoAddress(U64 addr, bool useDecodeStart, bool pushHistory) {
  if (addr == ~0ull) return;
  if (pushHistory) PushHistory();
  const U64 c = AlignAddress(addr, false);
  Core::DataSplitAddr = c;
  const U64 start = useDecodeStart ? INSTWALK_GetDecodeStart(c) : c;
  // Assumes the longest instruction in each row: 21 rows of 4 bytes ask for 84 bytes. Counting
  // from c, not from the decode start, keeps the rows below c filled.
  const U32 span = U32(GetVisibleRowCount()) * _MaxInstLen();
  const U64 end = c + span;
  // ~0 ends the address list, so entries of an earlier, longer request are not read as part of
  // this one.
  addrBuffer.fill(~0ull);
  if (INSTWALK_GetInstAddrs(start, end, 10000, addrBuffer.data()) < 0) OnDisassArangeFailed(start, end);
  else OnDisassArangeDone(start, end);
  widestText = 0;
  const int g = GetLineOfAddr(c);
  const int x = FindExtraLineAbove(g);
  // Starts the view at the nearest label or source line above the address, if one lies within a
  // screen, so that the address is shown with its context.
  topLine = GetGroupStart(x != -1 ? x : g);
  UpdateSidebar();
  UpdateVertScrollBar();
  Repaint();
  SetCursorTextPos(QPoint(0, GetLineOfAddr(c)), false, false);
}

// Works synchronously: on return the block is already updated and arrangeMode is 0 again. The
// timer relies on this when it compares line counts right after the call.
void CDisassemblyWindow::ArrangeRange(U64 start, U64 end) {
  addrBuffer.fill(~0ull);
  if (INSTWALK_GetInstAddrs(start, end, 10000, addrBuffer.data()) < 0) OnDisassArangeFailed(start, end);
  else OnDisassArangeDone(start, end);
}

// --- building lines ----------------------------------------------------------------------------------

DASM_LINE_BLOCK CDisassemblyWindow::BuildLineBlock(U64 start, U64 end, bool withExtras) {
  DASM_LINE_BLOCK out;
  if (end <= start) return out;
  const U32 textColor = GUI_GetTextColor(true).rgb();
  for (int i = 0; i < addrBuffer.size(); ++i) {
    const U64 a = addrBuffer[i];
    if (a < start || a >= end) break;
    // Labels and source lines come before their instruction and carry its address. A label at
    // 0x100 gives two lines with 0x100, and this is how IsExtraLine tells them apart.
    if (withExtras) out.lines += GetLineText(a);
    out.lines.append(DASM_LINE{" ", textColor, 0, a, CSrcLoc()});
  }
  if (out.lines.isEmpty()) return out;
  out.start = out.lines.first().addr;
  const U64 last = out.lines.last().addr;
  // The end is that of the last instruction: lines from 0x100 to 0x106 with a last length of 4
  // give a size of 10.
  const U32 len = qMax(Core::GetInstLen(last), _MinInstLen());
  const U64 blockEnd = last + len;
  // An end that wraps past the top of the address space gives size 0 instead of a huge one.
  out.size = blockEnd > out.start ? blockEnd - out.start : 0;
  return out;
}

// A local ELF symbol named with the core's mapping-symbol prefix where one
// of the core's mapping symbols starts.
static bool _IsMappingSymbol(ELF_SYM_HANDLE h, U64 addr) {
  if (!ELF_IsElfSymHandle(h)) return false;
  char prefix[64] = "$";
  const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
  // A core without the function keeps the default "$". A failing call empties the prefix, and then
  // no symbol counts as a mapping symbol.
  if (api && api->GetMappingSymbolPrefix && api->GetMappingSymbolPrefix(prefix, sizeof prefix) < 0) prefix[0] = 0;
  if (!prefix[0] || !ELF_GetSymName(h).startsWith(QString::fromLatin1(prefix))) return false;
  U64 start = ~0ull;
  return PROGINFO_CodeLabelAt(addr, &start, nullptr, nullptr) && start == addr;
}

QVector<DASM_LINE> CDisassemblyWindow::GetLineText(U64 addr) {
  QVector<DASM_LINE> out;
  const QColor base = GUI_GetBaseColor();
  const QColor text = GUI_GetTextColor(true);
  if (APPVAR_Get(PREF_SHOW_ASM_LABELS) != 0) {
    QStringList used;
    // Held while the symbol handles are looked up and named; it is released before the source
    // lines are fetched.
    QMutexLocker lock(&ProgramInfoMutex);
    const ELF_SYM_HANDLES syms = ELF_FindSymbolsByAddr(addr, false, false, true);
    for (ELF_SYM_HANDLE h : syms) {
      QString name;
      if (_IsMappingSymbol(h, addr)) {
        if (APPVAR_Get(PREF_HIDE_MAPPING_SYMBOL_LABELS) != 0) continue;
        name = ELF_GetCodeLabel(addr, true);
      } else {
        name = ELF_GetSymDisplayName(h);
      }
      // Symbols that share an address and a display name give one label.
      if (name.isEmpty() || name.startsWith('.') || used.contains(name)) continue;
      used += name;
      DASM_LINE line{name, 0, 0, addr, CSrcLoc()};
      if (base.value() > 100) {
        line.textColor = GUI_ShiftColor(GUI_GetColor(COLOR_ASM_LABEL_BACKG), 200).rgb();
        // Stored as a palette index, not as RGB; ColorFromValue accepts both.
        line.backgroundColor = COLOR_ASM_LABEL_BACKG;
      } else {
        line.textColor = GUI_ShiftColor(text, 100).rgb();
        line.backgroundColor = GUI_ShiftColor(base, 15).rgb();
      }
      out.append(line);
    }
  }
  // Source text appears only where a line-table entry starts, so a statement of several
  // instructions does not repeat it at each one.
  if (APPVAR_Get(PREF_SHOW_ASM_SOURCE) != 0 && !Core::IsDataAddr(addr) && ELF_IsLineStartAddr(addr)) {
    const CSrcLocs locs = ELF_GetSrcLocsAtAddr(addr);
    if (!locs.isEmpty() && locs.first().IsValid() && ELF_FileExists(locs.first().fileNo))
      locs.first().GetDocumentText(true);
    for (const CSrcLoc& loc : locs) {
      if (loc.line == 0) continue;
      QString lineText = CODE_GetSourceLine(loc, false).trimmed();
      if (lineText.isEmpty())
        lineText = ELF_GetPathFileName(ELF_GetFilePath(loc.fileNo)) + " , " + "Line " + QString::number(loc.line);
      out.append(DASM_LINE{lineText, GUI_ShiftColor(text, 100).rgb(),
                           GUI_ShiftColor(GUI_GetColor(COLOR_ASM_BACKG), 15).rgb(), addr, loc});
    }
  }
  return out;
}

// The first block must start lower. Where the two overlap the second wins: with a first block of
// 0x100 to 0x108 and a second from 0x106, the old lines at 0x106 and 0x108 are dropped. Without
// this, the instruction at the seam would appear twice.
DASM_LINE_BLOCK CDisassemblyWindow::MergeLineBlocks(const DASM_LINE_BLOCK& first, const DASM_LINE_BLOCK& second) {
  if (first.lines.isEmpty()) return second;
  if (second.lines.isEmpty()) return first;
  DASM_LINE_BLOCK out;
  out.start = first.start;
  const U64 end = second.start + second.size < second.start ? ~0ull : second.start + second.size;
  out.size = end > out.start ? end - out.start : 0;
  out.lines = first.lines;
  const U64 from = second.lines.first().addr;
  while (!out.lines.isEmpty() && out.lines.last().addr >= from) out.lines.removeLast();
  out.lines += second.lines;
  return out;
}

// --- arrangement results ---------------------------------------------------------------------------

void CDisassemblyWindow::OnDisassArangeDone(U64 start, U64 end) {
  // A hidden central widget counts as empty, so ContentChanged is also sent when lines arrive
  // while it is hidden.
  const bool wasEmpty = IsEmpty() || centralWidget()->isHidden();
  const bool extras = IsShowingExtras();
  const int rows = GetVisibleRowCount();
  if (arrangeMode == 0) {
    // Line numbers mean nothing in the new block, so anchor and cursor are carried over by
    // address.
    savedAnchorAddr = GetLineAddr(anchor.y());
    savedCursorAddr = GetLineAddr(cursor.y());
    block = BuildLineBlock(start, end, extras);
    topLine = 0;
    // A short block makes topLine negative: 10 lines in 21 rows give -11, which the work timer
    // takes as a request for earlier lines.
    if (topLine + rows >= block.lines.size()) topLine = int(block.lines.size()) - rows;
    SetCursorTextPos(cursor, true, false);
    anchor.setY(GetLineOfAddr(savedAnchorAddr));
    cursor.setY(GetLineOfAddr(savedCursorAddr));
  } else if (arrangeMode < 0) {
    const DASM_LINE_BLOCK fresh = BuildLineBlock(start, end, extras);
    const int before = int(block.lines.size());
    block = MergeLineBlocks(fresh, block);
    // Lines of the old block that the new one repeats are dropped from the
    // new block's end, so the shift is what the block really grew by.
    const int n = int(block.lines.size()) - before;
    // Keeps the same text on the same row: a topLine of -5 becomes 25 when the block grew by 30
    // lines.
    topLine += n;
    if (anchor.y() >= 0) anchor.ry() += n;
    if (cursor.y() >= 0) cursor.ry() += n;
  } else {
    block = MergeLineBlocks(block, BuildLineBlock(start, end, extras));
    if (topLine + rows >= block.lines.size()) topLine = int(block.lines.size()) - rows;
  }
  arrangeMode = 0;
  if (IsEmpty() != wasEmpty) emit ContentChanged();
  UpdateActions();
  UpdateVertScrollBar();
  UpdateHorizScrollBar();
  UpdateSidebar();
  Repaint();
}

// The old lines stay; only the positions are brought back to them. The cases tell a fresh request,
// an extension below and one above apart by the range alone.
void CDisassemblyWindow::OnDisassArangeFailed(U64 start, U64 end) {
  const int rows = GetVisibleRowCount();
  if (end - start == U64(rows) * 4) {
    topLine = 0;
  } else if (start > GetFirstAddr() && GetFirstAddr() != ~0ull) {
    if (topLine + rows >= block.lines.size()) topLine = int(block.lines.size()) - rows;
    SetCursorTextPos(cursor, true, false);
  } else {
    topLine = 0;
    if (cursor.y() < 0 && cursor.x() >= 0) cursor.setY(0);
  }
  arrangeMode = 0;
  UpdateActions();
  UpdateVertScrollBar();
  UpdateHorizScrollBar();
  UpdateSidebar();
  Repaint();
}

// Extends the block in one direction per tick, upwards first, and restarts itself until the view
// is filled or nothing more can be had.
void CDisassemblyWindow::OnWorkTimerTimeout() {
  if (IsEmpty() || !isVisible() || block.lines.isEmpty()) {
    workTimer->stop();
    return;
  }
  const U32 maxLen = _MaxInstLen();
  const int rows = GetVisibleRowCount();
  bool ran = false;
  const U64 f = GetFirstAddr();
  if (topLine < 0 && f == 0) {
    // Nothing lies above address 0: the view and the cursor start at line 0.
    topLine = 0;
    if (cursor.y() < 0 && cursor.x() >= 0) cursor.setY(0);
    if (anchor.y() < 0 && anchor.x() >= 0) anchor.setY(0);
  }
  if (topLine < 0 && f != ~0ull) {
    // With 5 rows missing and 4-byte instructions the request starts 20 bytes lower, or at 0 if
    // that would pass below it.
    const U32 n = U32(-topLine) * maxLen;
    const U64 s = INSTWALK_GetDecodeStart(f < n ? 0 : f - n);
    arrangeMode = -int((f - s) / maxLen);
    // The result handler looks at the sign alone. A distance shorter than one instruction would
    // round to 0 and replace the block instead of extending it.
    if (arrangeMode == 0) arrangeMode = -1;
    // A start that does not move below the first line cannot add lines:
    // the top line is raised instead, or the timer would ask forever.
    if (s >= f) {
      topLine = 0;
      arrangeMode = 0;
      if (cursor.y() < 0 && cursor.x() >= 0) cursor.setY(0);
      if (anchor.y() < 0 && anchor.x() >= 0) anchor.setY(0);
    } else {
      ArrangeRange(s, f);
      ran = true;
    }
  }
  const U64 L = block.lines.isEmpty() ? ~0ull : block.lines.last().addr;
  if (!ran && topLine + rows > block.lines.size() && L != ~0ull) {
    const U64 s = INSTWALK_GetDecodeStart(L);
    // Counts from the last line: topLine 10, 21 rows and 25 lines ask for (31 - 25 + 1) * 4 = 28
    // bytes past it.
    U64 e = L + U64(topLine + rows - block.lines.size() + 1) * maxLen;
    if (e > 0xFFFFFFFFull || e < L) e = 0xFFFFFFFFull;
    arrangeMode = int((e - L) / maxLen);
    if (arrangeMode == 0) arrangeMode = 1;
    const int before = int(block.lines.size());
    ArrangeRange(s, e);
    // A request can succeed and still add nothing, so the line count decides whether to go on.
    ran = block.lines.size() != before;
    if (!ran) {
      // Nothing more comes below (the end of the address space or of what
      // can be read): the view and the cursor stay on the lines there are.
      const int count = int(block.lines.size());
      if (topLine + rows > count) topLine = qMax(0, count - rows);
      if (cursor.y() >= count) cursor.setY(count - 1);
      if (anchor.y() >= count) anchor.setY(count - 1);
      RefreshView();
    }
  }
  if (ran) workTimer->start();
  else workTimer->stop();
}

// --- lookups -------------------------------------------------------------------------------------------

int CDisassemblyWindow::GetLineOfAddr(U64 addr) const {
  // Finds exact addresses only; one inside an instruction gives -1. The search may hit any line of
  // a group, so it walks down to the last, which is the instruction itself. In a group longer than
  // a screen it returns the line it hit.
  const QVector<DASM_LINE>& lines = block.lines;
  if (lines.isEmpty()) return -1;
  int lo = 0, hi = int(lines.size()) - 1, c = -1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const U64 a = lines[mid].addr;
    if (a == addr) {
      c = mid;
      break;
    }
    if (a < addr) lo = mid + 1;
    else hi = mid - 1;
  }
  if (c < 0) return -1;
  const int full = GetFullRowCount();
  int r = c, steps = 0;
  while (r + 1 < lines.size() && lines[r + 1].addr == addr && steps < full) {
    ++r;
    ++steps;
  }
  if (r + 1 < lines.size() && lines[r + 1].addr == addr) return c;
  return r;
}

U64 CDisassemblyWindow::GetLineAddr(int line) const {
  return line >= 0 && line < block.lines.size() ? block.lines[line].addr : ~0ull;
}

U64 CDisassemblyWindow::GetFirstAddr() const { return block.lines.isEmpty() ? ~0ull : block.lines.first().addr; }

// The last line of the block compares with ~0 and so is not taken for an extra line.
bool CDisassemblyWindow::IsExtraLine(int line) const {
  if (line < 0 || line >= block.lines.size()) return false;
  return GetLineAddr(line + 1) == block.lines[line].addr;
}

int CDisassemblyWindow::FindExtraLineAbove(int n) const {
  if (!IsShowingExtras()) return -1;
  const int full = GetFullRowCount();
  for (int i = 0; i < full; ++i) {
    const int l = n - i;
    // Skips instead of stopping, since n may lie below the block and reach it further up.
    if (l < 0 || l >= block.lines.size()) continue;
    if (block.lines[l].addr == GetLineAddr(l + 1)) return l;
  }
  return -1;
}

int CDisassemblyWindow::GetGroupStart(int x) const {
  const U64 a = GetLineAddr(x);
  if (a == ~0ull) return x;
  const int full = GetFullRowCount();
  int r = x;
  while (r - 1 >= 0 && block.lines[r - 1].addr == a) --r;
  // If the group fills a screen or more, its start would push x out of view, so x is kept.
  if (x - r >= full && full > 0) return x;
  return r;
}

void CDisassemblyWindow::EnsureLineVisible(int line) {
  const int x = FindExtraLineAbove(line);
  const int g = GetGroupStart(x != -1 ? x : line);
  const int rows = GetVisibleRowCount();
  if (g - topLine < 0 || g - topLine >= rows - 1) {
    topLine = g;
  } else if (line - topLine >= 0 && line - topLine < rows - 1) {
    return;
  } else {
    // Here the group's start is in view but the line is not. Both are shown if they fit, otherwise
    // the line goes to the top.
    topLine = line - g < rows - 2 ? g : line;
  }
  RefreshView();
}

void CDisassemblyWindow::RefreshView() {
  UpdateSidebar();
  UpdateVertScrollBar();
  Repaint();
}

// Keeps the address at the top of the view. Without lines it falls back to the PC, and without a
// device GotoAddress gets ~0 and does nothing.
void CDisassemblyWindow::Rebuild() {
  UpdateAddrColumnWidth();
  U64 a = GetLineAddr(topLine);
  if (a == ~0ull) {
    const CDevice* d = CDevice::Instance();
    a = d ? d->GetCurrentPC() : ~0ull;
  }
  GotoAddress(a, false, false);
}

void CDisassemblyWindow::UpdateVertScrollBar() {
  const int diff = int(block.lines.size()) - GetVisibleRowCount();
  scrollBar->setRange(0, diff < 2 ? 1 : diff);
  scrollBar->setPageStep(qMax(1, GetVisibleRowCount() - 1));
  scrollBar->setSingleStep(1);
  // The bar limits the value to its range, while topLine itself may stay outside the block until
  // the timer has run.
  scrollBar->setValue(topLine);
}

void CDisassemblyWindow::UpdateHorizScrollBar() {
  const int maximum = qMax(0, charWidth + widestText - canvasWidget->geometry().width() + 2);
  if (scrollBarH->maximum() != maximum) scrollBarH->setRange(0, maximum);
  frameHorizScrollBar->setVisible(maximum > 0);
  scrollBarH->setSingleStep(qMax(1, charWidth));
}

void CDisassemblyWindow::OnProgramFileOpened(QString path) {
  CODE_ClearSourceLines();
  if (path.isEmpty()) {
    Clear();
    // Makes the next CheckDasmConfig record its value without clearing anything.
    dasmConfig = -1;
  } else if (path == programFile) {
    Rebuild();
  } else {
    U64 addr = ~0ull;
    {
      QMutexLocker lock(&ProgramInfoMutex);
      const ELF_SYM_HANDLE main = ELFAPI_GetMainFuncHandle();
      if (main) addr = ELF_GetSymAddr(main);
      // An address of 0 for main counts as not found, and the entry point is taken instead.
      if (addr == ~0ull || addr == 0) addr = ELF_GetEntryPoint();
    }
    if (addr == ~0ull) {
      // The last resort is the lowest segment that is not empty.
      for (U32 i = 0; i < IMG_State.segmentCount; ++i) {
        const IMG_SEGMENT& s = IMG_State.segments[i];
        if (s.size != 0 && (addr == ~0ull || s.address < addr)) addr = s.address;
      }
    }
    GotoAddress(addr, true, false);
  }
  // The entries hold addresses of the previous program state, so they are dropped on a reload too.
  history.clear();
  historyPos = 0;
  programFile = path;
}

void CDisassemblyWindow::OnInstCacheUpdated() {
  Rebuild();
  emit ContentChanged();
}
