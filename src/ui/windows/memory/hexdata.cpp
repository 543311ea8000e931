// hexdata.cpp: the hex editor's visible data (reads and their answers),
// change marks, dirty lines, cursor, selection, jumps and the merging of
// typed writes.
#include <QAction>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device/device.h"
#include "foundation/text/cutil.h"
#include "ui/windows/memory/hexeditor.h"

namespace {

// The last address of n bytes from a, cut at the limit; false when n is 0.
bool _LastByte(U64 a, U64 n, U64* last) {
  // Both tests work on the distance to the limit, because a + n itself could wrap. With a limit of
  // 0xFFFF, a = 0xFFF0 and n = 0x20 the distance 0xF is less than 0x1F, so last becomes 0xFFFF. An
  // address past the limit gives false as well, and *last is then left alone.
  if (n == 0 || a > CHexEditor::Limit()) return false;
  *last = CHexEditor::Limit() - a < n - 1 ? CHexEditor::Limit() : a + n - 1;
  return true;
}

}  // namespace

// ---- the buffer -----------------------------------------------------------------------------

void CHexEditorBuffer::Reset() {
  // The size must be set before this call; start is kept. Status 3 marks a byte that no answer has
  // filled yet.
  data.fill('\0', (int)size);
  status.fill('\3', (int)size);
}

// A positive d moves the window to higher addresses. Bytes that stay inside it are shifted and
// kept, and the uncovered part becomes zeros with status 3 until a read fills it.
void CHexEditorBuffer::Scroll(I64 d) {
  if (d == 0) return;
  // An empty buffer still moves, so that the view follows the scroll before
  // any answer came.
  const I64 n = (I64)size;
  // One call moves by at most one buffer length, start included, which also keeps the n - d and n
  // - m counts below from going negative.
  if (n && d > n) d = n;
  if (n && d < -n) d = -n;
  // The window stops at address 0: d = -0x20 with start 0x10 becomes -0x10, and with start 0 it
  // becomes 0, hence the second zero test.
  if (d < 0 && (U64)(-d) > start) d = -(I64)start;
  if (d == 0) return;
  if (d > 0) {
    start += (U64)d;
    if (!n) return;
    // Source and target overlap, so memmove is needed. With n = 64 and d = 16, 48 bytes move to
    // the front and the last 16 are blanked.
    std::memmove(data.data(), data.constData() + d, size_t(n - d));
    std::memmove(status.data(), status.constData() + d, size_t(n - d));
    std::memset(data.data() + (n - d), 0, size_t(d));
    std::memset(status.data() + (n - d), 3, size_t(d));
  } else {
    const I64 m = -d;
    start -= (U64)m;
    if (!n) return;
    std::memmove(data.data() + m, data.constData(), size_t(n - m));
    std::memmove(status.data() + m, status.constData(), size_t(n - m));
    std::memset(data.data(), 0, size_t(m));
    std::memset(status.data(), 3, size_t(m));
  }
}

// Returns 0 only when the whole range lies in the buffer. On -1 the part that does overlap is
// still copied and the rest reads as zeros with status 3, except for an oversized n, which leaves
// both outputs untouched. With start 0x100, size 0x40, a = 0x130 and n = 0x20, the first 16 bytes
// are copied and the last 16 are blank.
int CHexEditorBuffer::CopyLine(U64 a, U64 n, U8* lineData, U8* lineStatus) const {
  if (n >= 0xFFFFFFFFull) return -1;
  U64 from = std::max(a, start);
  const U64 bufEnd = size ? start + size : start;  // exclusive
  const U64 end = std::min(a + n, bufEnd);
  const bool whole = from == a && end == a + n && size;
  if (!whole) {
    std::memset(lineData, 0, size_t(n));
    std::memset(lineStatus, 3, size_t(n));
  }
  // Without any overlap from is not below end, and the unsigned end - from must not be computed.
  if (from < end) {
    std::memcpy(lineData + (from - a), data.constData() + (from - start), size_t(end - from));
    std::memcpy(lineStatus + (from - a), status.constData() + (from - start), size_t(end - from));
  }
  return whole ? 0 : -1;
}

// ---- reads ----------------------------------------------------------------------------------

void CHexEditor::FillAccess(HEX_MEM_ACCESS* access, U64 a, U64 n) const {
  std::memset(access, 0, sizeof *access);
  access->Addr = a;
  access->NumBytes = n;
  access->BytesPerLine = GetBytesPerLine();
  access->AccessWidth = accessWidth;
  access->WidthChanged = widthChanged;
  // At most size - 1 characters are copied over the zeroed struct, so sZone keeps its terminating
  // zero even when the zone name fills it.
  std::memcpy(access->sZone, zone, strnlen(zone, sizeof access->sZone - 1));
}

// Asks for the visible bytes from buffer.start on. With pfRequestMem set it returns without
// touching the buffer, so callers can't count on fresh bytes afterwards; otherwise it reads at
// once and passes the result to UpdateData.
void CHexEditor::RefreshData() {
  U64 n = GetVisibleBytes();
  const U64 L = Limit();
  // A view that runs over the limit asks only for the bytes up to it: limit 0xFFFF, start 0xFFF0
  // and n = 0x40 give 0x10 bytes.
  if (buffer.start > L) n = 0;
  else if (n && L - buffer.start < n - 1) n = L - buffer.start + 1;
  if (n == 0) {
    InvalidateLines();
    UpdateDirtyLines();
    return;
  }
  HEX_MEM_ACCESS access;
  FillAccess(&access, buffer.start, n);
  if (host.pfRequestMem) {
    host.pfRequestMem(this, &access);
    return;
  }
  // Status starts at 3 and the result of ReadMemory isn't looked at, so bytes the host doesn't
  // report on simply count as not read.
  QByteArray data((int)n, '\0'), status((int)n, '\3');
  const U64 start = buffer.start;
  ReadMemory(start, n, (U8*)data.data(), (U8*)status.data());
  UpdateData(start, n, (const U8*)data.constData(), (const U8*)status.constData());
}

// Returns the host's own result, or 0 when there is no callback, no length or no data buffer.
I64 CHexEditor::ReadMemory(U64 a, U64 n, U8* data, U8* status) {
  if (!host.pfReadMem || n == 0 || !data) return 0;
  HEX_MEM_ACCESS access;
  FillAccess(&access, a, n);
  return host.pfReadMem(&access, data, status);
}

// Returns n on success, otherwise the number of bytes written. A caller that passes failedAt gets
// the failing address and handles the failure itself; with null the user sees a warning instead.
U64 CHexEditor::WriteMemory(U64 a, U64 n, const U8* data, U64* failedAt) {
  // These defaults stand when the callback is missing or fails without filling in the result:
  // nothing written, failure at the first byte.
  HEX_WRITE_RESULT result = {0, a};
  if (host.pfWriteMem && n && data) {
    HEX_MEM_ACCESS access;
    FillAccess(&access, a, n);
    if (host.pfWriteMem(&access, data, &result) >= 0) return n;
    result.Written = std::min(result.Written, n);
  }
  if (failedAt) {
    *failedAt = result.FailedAt;
    return result.Written;
  }
  ReportWarning(n ? QStringLiteral("failed to write target memory: ") +
                        QString::fromStdString(DEVICE_ShortWriteText(result.Written, n, result.FailedAt))
                  : QStringLiteral("failed to write target memory"));
  return result.Written;
}

// Compares the new bytes with those still in the buffer, so UpdateData has to call it before it
// copies them in.
void CHexEditor::MarkDifferingLinesDirty(U64 a, U64 n, const U8* data, const U8* status) {
  const U32 b = GetBytesPerLine();
  U64 last = 0, bufLast = 0;
  if (!b || !_LastByte(a, n, &last) || !_LastByte(buffer.start, buffer.size, &bufLast)) return;
  const U64 from = std::max(a, buffer.start), to = std::min(last, bufLast);
  const I32 v = GetLineCount() - 1;
  // The x >= from test ends the loop if x wraps to 0 after the highest U64 address; x <= to alone
  // would then never fail.
  for (U64 x = from; x <= to && x >= from; x++) {
    const I32 line = (I32)((x - buffer.start) / b);
    if (line > v) break;
    if (dirtyLines.count(line)) {
      // The rest of this line is dirty already.
      x = buffer.start + (U64)(line + 1) * b - 1;
      continue;
    }
    const U8 bs = (U8)buffer.status[(int)(x - buffer.start)];
    const U8 bd = (U8)buffer.data[(int)(x - buffer.start)];
    // A status that changed (a byte turning unreadable keeps its data)
    // must be redrawn too.
    if (bs == 3 || bs == 1 || bd != data[x - a] || bs != status[x - a]) dirtyLines.insert(line);
  }
}

// Takes bytes for any address range and stores only the part inside the buffer. It serves read
// answers as well as typed bytes, so both get the same change marks and redraws.
void CHexEditor::UpdateData(U64 a, U64 n, const U8* data, const U8* status) {
  if (n == 0 || n > 0x7FFFFFFFull || !data || !status) return;
  const U64 v = GetVisibleBytes();
  if (v == 0) {
    buffer.size = 0;
    buffer.Reset();
    ClearChangeMarks();
    return;
  }
  U64 last = 0, bufLast = 0;
  // The buffer takes its size from the view here. A changed size discards the old bytes, even if
  // this range then turns out to miss the buffer.
  if (buffer.size != v) {
    buffer.size = v;
    buffer.Reset();
  } else if (!_LastByte(a, n, &last) || !_LastByte(buffer.start, buffer.size, &bufLast) || last < buffer.start ||
             a > bufLast) {
    return;
  }
  // The range is tested again because the resize above moved the buffer's end, and last and
  // bufLast may not be set yet. A miss at this point still has to pass on the dirty lines.
  if (!_LastByte(a, n, &last) || !_LastByte(buffer.start, buffer.size, &bufLast) || last < buffer.start ||
      a > bufLast) {
    UpdateDirtyLines();
    return;
  }
  MarkDifferingLinesDirty(a, n, data, status);
  const U64 from = std::max(a, buffer.start), to = std::min(last, bufLast);
  // The index into data counts from a, the one into the buffer from start. With start 0x100, a =
  // 0xF8 and n = 0x10, data[8] to data[15] land in buffer bytes 0 to 7.
  for (U64 x = from; x <= to && x >= from; x++) {
    const int i = (int)(x - buffer.start);
    const U8 nd = data[x - a], ns = status[x - a];
    // Only a byte with status 0 before and after can count as changed. Bytes that come into view
    // through a scroll or a jump have status 3 at first, so their first fill leaves no mark.
    if (ns == 0 && buffer.status[i] == 0 && (U8)buffer.data[i] != nd) changeMarks.insert(x, 1);
    buffer.data[i] = (char)nd;
    buffer.status[i] = (char)ns;
  }
  UpdateDirtyLines();
  const U32 b = GetBytesPerLine();
  const float span = float(Limit() - (v - b));
  // The scroll bar shows start as a percentage of the highest start that leaves one line visible.
  // With limit 0xFFFF, v = 0x100 and b = 0x10 the span is 65295, so start 0x8000 gives 50.
  const int value = span > 0 ? int(float(buffer.start) / span * 100.0f) : 0;
  if (value != pScrollBar->value()) pScrollBar->setValue(value);
}

// A result of 0 may be a real value, so callers must look at available, which tells whether the
// whole item lies inside the buffer.
U64 CHexEditor::GetItemValue(U64 a, U8 size, bool* available) const {
  U64 bufLast = 0;
  *available = false;
  if (a < buffer.start || !_LastByte(buffer.start, buffer.size, &bufLast) || size == 0) return 0;
  // The second comparison catches an item whose end wraps past the highest address.
  if (a + size - 1 > bufLast || a + size - 1 < a || buffer.data.isEmpty()) return 0;
  *available = true;
  const U8* p = (const U8*)buffer.data.constData() + (a - buffer.start);
  switch (size) {
    case 1: return p[0];
    // The bytes 12 34 give 0x1234 in big-endian order and 0x3412 otherwise.
    case 2: return bigEndian ? U64(p[0]) * 256 + p[1] : U64(p[1]) * 256 + p[0];
    case 4: return CUTIL_ReadU32(p, bigEndian);
    case 8: return CUTIL_ReadU64(p, bigEndian);
    default: return 0;
  }
}

// ---- marks and dirty lines ------------------------------------------------------------------

void CHexEditor::InvalidateLines() {
  // While the editor isn't visible the set is left empty, not filled.
  dirtyLines.clear();
  if (!EditorVisible()) return;
  const I32 n = GetLineCount();
  for (I32 i = 0; i < n; i++) dirtyLines.insert(i);
}

// Only schedules the painting; the set itself is not cleared here.
void CHexEditor::UpdateDirtyLines() {
  if (dirtyLines.empty()) return;
  QWidget* viewport = pTextEditor->viewport();
  // Each run of dirty lines is a rectangle of its own: one rectangle over
  // two distant lines would have every line between them drawn again.
  QRegion region;
  I32 first = -1, prev = -1;
  auto run = [&] {
    if (first >= 0) region += QRect(0, first * lineHeight, viewport->width(), (prev - first + 1) * lineHeight);
  };
  for (I32 m : dirtyLines) {
    if (first < 0 || m != prev + 1) {
      run();
      first = m;
    }
    prev = m;
  }
  // The loop closes a run only when the next one begins, so the last run is added here.
  run();
  viewport->update(region);
}

void CHexEditor::RepaintAll() {
  InvalidateLines();
  UpdateDirtyLines();
}

void CHexEditor::ClearChangeMarks() {
  changeMarks.clear();
  RepaintAll();
}

// Marks bytes with age 1 whether or not their value differs. Typing needs this, since UpdateData
// leaves a byte typed over with the same value unmarked.
void CHexEditor::MarkChanged(U64 a, U64 n) {
  U64 last = 0;
  if (!_LastByte(a, n, &last)) return;
  for (U64 x = a; x <= last && x >= a; x++) changeMarks.insert(x, 1);
}

void CHexEditor::AgeChangeMarks() {
  // A mark past age 4 is never drawn again; dropping it keeps the table to
  // the bytes that changed lately. The lines of the marks left (ages 1 to
  // 4) inside the buffer are dirty; many marks share a line, so the lines
  // are collected first.
  U64 bufLast = 0;
  const U32 b = GetBytesPerLine();
  const bool inBuffer = b && _LastByte(buffer.start, buffer.size, &bufLast);
  std::vector<U8> lines(inBuffer ? (size_t)((bufLast - buffer.start) / b + 1) : 0, 0);
  changeMarks.Update([&](U64 a, U8& age) {
    if (age >= 4) {
      // Age 0 tells the table's Update to drop the entry.
      age = 0;
      return;
    }
    ++age;
    if (inBuffer && a >= buffer.start && a <= bufLast) lines[(size_t)((a - buffer.start) / b)] = 1;
  });
  // Lines come out in ascending order, which makes end() a good insertion hint; a poor hint would
  // cost only time.
  for (size_t m = 0; m < lines.size(); m++)
    if (lines[m]) dirtyLines.insert(dirtyLines.end(), (I32)m);
}

// ---- cursor, view and selection --------------------------------------------------------------

void CHexEditor::SetCursor(U64 a, U8 nibble) {
  // The old line is worked out before cursorAddr changes, since both the line the cursor leaves
  // and the one it enters must be redrawn.
  const I32 oldLine = GetLineOf(cursorAddr), newLine = GetLineOf(a);
  cursorAddr = a;
  cursorNibble = nibble;
  // Lines that an answer made dirty and no paint drew yet stay dirty.
  const I32 v = GetLineCount() - 1;
  if (EditorVisible()) {
    if (oldLine >= 0 && oldLine <= v) dirtyLines.insert(oldLine);
    if (newLine >= 0 && newLine <= v) dirtyLines.insert(newLine);
  }
  UpdateDirtyLines();
  // The actions depend on the item under the cursor, so this has to follow the new cursorAddr.
  UpdateActions();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::ShowFrom(U64 a) {
  buffer.start = a > Limit() ? Limit() + 1 : a;
  // The old bytes belong to another start. With status 3 everywhere, the next answer isn't
  // compared with them and marks no false changes.
  buffer.Reset();
  RefreshData();
  UpdateWindowTitle();
}

void CHexEditor::GotoAddress(U64 a, bool setCursor, bool pushHistory) {
  if (a > Limit()) a = Limit() + 1;
  HideEditOverlay();
  if (setCursor) SetCursor(a, 0);
  if (pushHistory) {
    // The start being left must be saved before ShowFrom replaces it. The same start isn't stored
    // twice in a row.
    if (history.empty() || history.back() != buffer.start) history.push_back(buffer.start);
    UpdateActions();
  }
  ShowFrom(a);
}

// A negative n moves to higher addresses, a positive one to lower. The cursor moves by the same
// number of bytes and so keeps its place on screen: n = -3 at 16 bytes per line adds 0x30 to both.
void CHexEditor::ScrollLines(I32 n) {
  if (!EditorVisible() || GetVisibleBytes() == 0) return;
  HideEditOverlay();
  const U64 f = (U64)std::abs((I64)n) * GetBytesPerLine();
  const U64 L = Limit();
  if (n < 0) {
    // The min keeps L - f from wrapping below 0 when the step is larger than the whole address
    // range.
    if (buffer.start >= L - std::min(f, L)) return;
    buffer.Scroll((I64)f);
    cursorAddr = L - cursorAddr < f ? L : cursorAddr + f;
  } else {
    buffer.Scroll(-(I64)f);
    cursorAddr = cursorAddr < f ? 0 : cursorAddr - f;
  }
  // Every row now shows another address. This only fills the set; UpdateData passes it to the
  // viewport when bytes arrive.
  InvalidateLines();
  RefreshData();
  UpdateWindowTitle();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::SetCursorAt(const QPoint& p) {
  I32 line = 0, column = 0;
  GetCellAt(p, &line, &column);
  SetCursor(GetAddressAt(line, column), GetNibbleAt(column));
  if (host.pfStatusChanged) host.pfStatusChanged();
}

// An address aligned down to the line grid.
static U64 _AlignToLine(U64 x, U64 start, U32 b) { return b ? x - ((x - (start % b)) % b) : x; }

void CHexEditor::SetDataRange(U64 a, U64 n) {
  if (n == 0) return;
  const U32 b = GetBytesPerLine();
  selAnchor = a;
  selEnd = a + n - 1;
  selLength = n;
  // The line grid starts at buffer.start, not at a multiple of b. With start 0x1004, b = 16 and a
  // selection from 0x1017 to 0x1026, the first line begins at 0x1014 and the last one ends at
  // 0x1033.
  selFirstLine = _AlignToLine(a, buffer.start, b);
  selLastLine = _AlignToLine(selEnd, buffer.start, b) + (b ? b - 1 : 0);
  selDrag = false;
  RepaintAll();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::ClearDataRange() {
  // A selLength of 0 means that nothing is selected; GetFillRange tests exactly that.
  selAnchor = selEnd = selLength = selFirstLine = selLastLine = 0;
  selDrag = false;
  pressPoint = QPoint();
  RepaintAll();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

// The cell 0, 0 stands for "leave this end as it is", which is how SetSelectionEndAt moves the end
// without touching the anchor.
void CHexEditor::SetSelectionCells(I32 anchorLine, I32 anchorColumn, I32 endLine, I32 endColumn) {
  if (anchorLine != 0 || anchorColumn != 0) selAnchor = GetAddressAt(anchorLine, anchorColumn);
  if (endLine != 0 || endColumn != 0) selEnd = GetAddressAt(endLine, endColumn);
  // Both ends belong to the selection and either may be the lower one: anchor 0x20 and end 0x18
  // give 9 bytes.
  selLength = (selEnd > selAnchor ? selEnd - selAnchor : selAnchor - selEnd) + 1;
  RepaintAll();
  if (host.pfStatusChanged) host.pfStatusChanged();
}

void CHexEditor::SetSelectionEndAt(const QPoint& p) {
  I32 line = 0, column = 0;
  GetCellAt(p, &line, &column);
  SetSelectionCells(0, 0, line, column);
}

// Widens the selection to whole items and keeps its direction. With 4-byte items starting at
// 0x1000, anchor 0x1009 and end 0x1002 become 0x100B and 0x1000, a length of 12.
void CHexEditor::NormalizeSelection() {
  const U64 i = bytesPerItem;
  if (selEnd < selAnchor) {
    selAnchor = AlignToItem(selAnchor) + i - 1;
    selEnd = AlignToItem(selEnd);
  } else {
    selEnd = AlignToItem(selEnd) + i - 1;
    selAnchor = AlignToItem(selAnchor);
  }
  const U64 lo = std::min(selAnchor, selEnd), hi = std::max(selAnchor, selEnd);
  selLength = hi - lo + 1;
  const U32 b = GetBytesPerLine();
  selFirstLine = _AlignToLine(lo, buffer.start, b);
  selLastLine = _AlignToLine(hi, buffer.start, b) + (b ? b - 1 : 0);
}

void CHexEditor::GetFillRange(U64* start, U64* count) const {
  // A selection goes first, then the part of the view from the cursor on, then the whole view.
  if (selLength) {
    *start = std::min(selAnchor, selEnd);
    *count = selLength;
    return;
  }
  const U64 v = GetVisibleBytes();
  // With start 0x100, 0x80 visible bytes and the cursor at 0x120, the range is 0x60 bytes long.
  if (cursorAddr >= buffer.start && cursorAddr - buffer.start < v) {
    *start = cursorAddr;
    *count = v - (cursorAddr - buffer.start);
    return;
  }
  *start = buffer.start;
  *count = v;
}

U64 CHexEditor::CursorItemValue(bool* available) const {
  // The address is cut down to a multiple of the item size, 0x1006 to 0x1004 for 4-byte items, so
  // bytesPerItem must not be 0.
  return GetItemValue(cursorAddr - cursorAddr % bytesPerItem, bytesPerItem, available);
}

void CHexEditor::UpdateActions() {
  bool available = false;
  const U64 value = CursorItemValue(&available);
  pActionMemoryCopy->setEnabled(available);
  pActionMemoryGoBack->setEnabled(!history.empty());
  pActionMemoryShowData->setVisible(available);
  pActionMemoryShowDasm->setVisible(available);
  // The host is asked about the value stored in the item, not about the cursor's address.
  pActionMemoryShowSrc->setVisible(available && host.pfHasSourceLine && host.pfHasSourceLine(value) != 0);
}

QList<HEX_PENDING_WRITE> CHexEditor::MergePendingWrites(const QList<HEX_PENDING_WRITE>& writes) {
  // Runs form in address order; within a run the bytes are copied in the
  // order the edits were queued, so the latest edit of a byte wins.
  QList<int> order;
  for (int i = 0; i < writes.size(); i++) order << i;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return writes[x].addr < writes[y].addr; });
  QList<HEX_PENDING_WRITE> merged;
  for (int k = 0; k < order.size();) {
    const U64 s = writes[order[k]].addr;
    U64 e = s + writes[order[k]].count;
    QList<int> members{order[k]};
    // The <= also joins edits that only touch. Single bytes at 0x10, 0x11 and 0x20 become a run of
    // two bytes at 0x10 and a run of one at 0x20.
    for (k++; k < order.size() && writes[order[k]].addr <= e; k++) {
      e = std::max(e, writes[order[k]].addr + writes[order[k]].count);
      members << order[k];
    }
    // Back to queue order. If 0x12 was typed first and the 4-byte item at 0x10 later, copying by
    // address would put the older byte over the newer item.
    std::sort(members.begin(), members.end());
    HEX_PENDING_WRITE run;
    run.addr = s;
    run.count = e - s;
    run.data = QByteArray((int)run.count, '\0');
    run.status = QByteArray((int)run.count, '\0');
    for (int m : members) {
      const HEX_PENDING_WRITE& w = writes[m];
      std::memcpy(run.data.data() + (w.addr - s), w.data.constData(),
                  size_t(std::min<U64>(w.count, (U64)w.data.size())));
    }
    merged << run;
  }
  return merged;
}
