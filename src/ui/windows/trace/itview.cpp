// itview.cpp: the trace view layout: blocks, sections, heights, running
// totals, the builder that extends it from trace reads and the texts
// computed from it.
#include "ui/windows/trace/itview.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "foundation/text/units.h"
#include "proginfo/proginfo.h"
#include "trace/itrace.h"
#include "ui/windows/trace/trace_hooks.h"

namespace {

// The layout is one list of blocks, newest first, and each block holds its sections as row offsets
// that count from the block's own newest row. Three layers of derived numbers sit on top: section
// offsets and block heights inside a block, then the running totals across blocks (firstInst,
// firstSection, yOffset). A change to sections or rows must refresh the block's height first and
// the running totals after it, because lookups by section, row or pixel search those totals and
// return wrong answers while they are stale.
std::vector<ITVIEW_BLOCK> _blocks;   // block 0 the newest
I32 _headerHeight = 0;               // H
I32 _rowHeight = 0;                  // L
I64 _capacity = 0x7FFFFFFF;          // rows and pixels the layout may hold
bool _growthFaultLogged = false;     // the failed-growth message was given
bool _capacityLogged = false;        // the capacity warning was given

ITVIEW_FUNC _ElfFuncAt(U64 addr) { return ELF_GetFuncAtAddr(addr); }
void _ElfFuncRange(ITVIEW_FUNC f, U64* start, U64* size) {
  const CAddrRange r = ELF_GetSymAddrRange(f);
  *start = r.start;
  *size = r.size;
}
QString _ElfFuncName(ITVIEW_FUNC f) { return ELF_GetSymDisplayName(f); }
// Without a device the answer is all ones, the same value ITVIEW_GetInstAddr uses for a row that
// has no address.
U64 _DevicePC() {
  const CDevice* d = CDevice::Instance();
  return d ? d->GetCurrentPC() : ~0ull;
}
const ITVIEW_PROGRAM _elfProgram = {_ElfFuncAt, _ElfFuncRange, _ElfFuncName, _DevicePC};
const ITVIEW_PROGRAM* _program = &_elfProgram;

// A section stores no row count: it ends where the next one starts, or at the block's instCount if
// it is the last. With a header height of 17 and a row height of 15, a collapsed section takes 20
// pixels and an expanded one with 4 rows takes 4 * 15 + 20 + 2 = 82.
I32 _SectionHeight(const ITVIEW_BLOCK& b, size_t i) {
  const I32 f = _headerHeight + 3;
  if (!b.sections[i].expanded) return f;
  const I32 end = i + 1 < b.sections.size() ? b.sections[i + 1].firstInst : b.instCount;
  return (end - b.sections[i].firstInst) * _rowHeight + f + 2;
}

I32 _SectionRows(const ITVIEW_BLOCK& b, size_t i) {
  const I32 end = i + 1 < b.sections.size() ? b.sections[i + 1].firstInst : b.instCount;
  return end - b.sections[i].firstInst;
}

// The block whose first section is the largest not above s, -1 when none.
I32 _BlockOfSection(I32 s) {
  if (s < 0 || _blocks.empty()) return -1;
  // The search finds the first block that starts above s and steps back one. If a block without
  // sections shares its firstSection with the next block, this lands on the later of the two. The
  // size check below rejects numbers past the last section.
  auto it = std::upper_bound(_blocks.begin(), _blocks.end(), s,
                             [](I32 v, const ITVIEW_BLOCK& b) { return v < b.firstSection; });
  if (it == _blocks.begin()) return -1;
  const I32 b = (I32)(it - _blocks.begin()) - 1;
  if (s - _blocks[b].firstSection >= (I32)_blocks[b].sections.size()) return -1;
  return b;
}

// Unsaturated total height, for the capacity check.
I64 _TotalHeight() {
  I64 h = 0;
  for (const ITVIEW_BLOCK& b : _blocks) h += b.height;
  return h;
}

// Clearing discards a layout that may be half built and also gives its memory back before the
// message is composed. The message is given once per run, while the clearing happens each time.
void _GrowthFailed() {
  ITVIEW_Clear();
  if (_growthFaultLogged) return;
  _growthFaultLogged = true;
  LOG_GuiError(QStringLiteral("Instruction trace: out of memory while laying out the trace; the view was cleared"));
}

// Keeps rows and pixels within the 32-bit capacity by dropping the oldest
// rows of the layout.
void _EnforceCapacity() {
  // The row count comes from the running totals, so ITVIEW_UpdateOffsets must have run before. The
  // height is summed in 64 bits because the stored totals stop at 0x7FFFFFFF and could not show by
  // how much the limit is passed.
  I64 rows = ITVIEW_GetInstCount();
  I64 height = _TotalHeight();
  if (rows <= _capacity && height <= _capacity) return;
  if (!_capacityLogged) {
    _capacityLogged = true;
    LOG_GuiWarning(QStringLiteral("Instruction trace: the view holds at most %1 rows; older rows are not shown")
                       .arg(_capacity));
  }
  // With a capacity of 1000 and 1200 rows, n is 200 + 150 + 1 = 351 and 849 rows stay. The final 1
  // makes each pass remove something even when the layout is tiny, so the loop ends.
  while (!_blocks.empty() && (rows > _capacity || height > _capacity)) {
    // Drop at least what passes the row limit, and an eighth more so that
    // the next reads do not land here again at once.
    I64 n = std::max<I64>(rows - _capacity, 0) + rows / 8 + 1;
    // Excess pixels are turned into rows as if each row were drawn. Collapsed sections free fewer
    // pixels than that, which is why the height is measured again and the loop may take another
    // pass.
    if (height > _capacity && _rowHeight > 0) n = std::max<I64>(n, (height - _capacity) / _rowHeight + rows / 8 + 1);
    ITVIEW_DropOldest(n);
    ITVIEW_UpdateOffsets();
    rows = ITVIEW_GetInstCount();
    height = _TotalHeight();
  }
}

}  // namespace

// The table is kept by pointer, so it must outlive its use here. Null goes back to the functions
// that read the ELF symbols. Sections already laid out keep the function handles they got from the
// previous table.
void ITVIEW_SetProgram(const ITVIEW_PROGRAM* program) { _program = program ? program : &_elfProgram; }
const ITVIEW_PROGRAM& ITVIEW_GetProgram() { return *_program; }

// Both metrics enter into each stored height, so all blocks are measured again before the totals
// are summed.
void ITVIEW_SetMetrics(I32 headerHeight, I32 rowHeight) {
  _headerHeight = headerHeight;
  _rowHeight = rowHeight;
  ITVIEW_UpdateAllHeights();
  ITVIEW_UpdateOffsets();
}
I32 ITVIEW_HeaderRowHeight() { return _headerHeight + 3; }
// The product is cut to whole pixels: a header height of 15 gives 1.1 * 18 = 19.8, hence 19.
I32 ITVIEW_BlockHeaderHeight() { return (I32)(1.1 * (_headerHeight + 3)); }
I32 ITVIEW_RowHeight() { return _rowHeight; }
// Zero or a negative limit restores the full 32-bit range. A lower limit trims nothing by itself;
// it takes effect at the next append.
void ITVIEW_SetCapacity(I64 limit) { _capacity = limit > 0 ? std::min<I64>(limit, 0x7FFFFFFF) : 0x7FFFFFFF; }

// An index equal to the block count appends at the old end. Insertion moves blocks and may
// reallocate the list, so block and section pointers obtained earlier must be fetched again. The
// running totals are left for the caller to refresh.
ITVIEW_BLOCK* ITVIEW_InsertBlock(I32 index, I32 kind) {
  if (index < 0 || index > (I32)_blocks.size()) return nullptr;
  ITVIEW_BLOCK b{};
  b.kind = kind;
  _blocks.insert(_blocks.begin() + index, std::move(b));
  return &_blocks[index];
}

void ITVIEW_RemoveBlock(I32 block) {
  if (block < 0 || block >= (I32)_blocks.size()) return;
  _blocks.erase(_blocks.begin() + block);
}

// Swapping with an empty vector releases the storage, which clear() would keep. The out-of-memory
// path depends on that.
void ITVIEW_Clear() { std::vector<ITVIEW_BLOCK>().swap(_blocks); }

I32 ITVIEW_GetBlockCount() { return (I32)_blocks.size(); }
ITVIEW_BLOCK* ITVIEW_GetBlock(I32 block) {
  return block >= 0 && block < (I32)_blocks.size() ? &_blocks[block] : nullptr;
}

ITVIEW_SECTION* ITVIEW_GetBlockSection(I32 block, I32 section) {
  ITVIEW_BLOCK* b = ITVIEW_GetBlock(block);
  if (!b || section < 0 || section >= (I32)b->sections.size()) return nullptr;
  return &b->sections[section];
}

ITVIEW_SECTION* ITVIEW_GetBlockLastSection(I32 block) {
  ITVIEW_BLOCK* b = ITVIEW_GetBlock(block);
  return b && !b->sections.empty() ? &b->sections.back() : nullptr;
}

I32 ITVIEW_GetBlockSectionInstCount(I32 block, I32 section) {
  ITVIEW_BLOCK* b = ITVIEW_GetBlock(block);
  if (!b || section < 0 || section >= (I32)b->sections.size()) return 0;
  return _SectionRows(*b, section);
}

I32 ITVIEW_GetSectionBlock(I32 section) { return _BlockOfSection(section); }

ITVIEW_SECTION* ITVIEW_GetSection(I32 s) {
  const I32 b = _BlockOfSection(s);
  return b < 0 ? nullptr : &_blocks[b].sections[s - _blocks[b].firstSection];
}

I32 ITVIEW_GetSectionCount() {
  if (_blocks.empty()) return 0;
  return _blocks.back().firstSection + (I32)_blocks.back().sections.size();
}

// The last block's start plus its own rows is the total, so no summing is needed, but the result
// is as current as the last ITVIEW_UpdateOffsets.
I32 ITVIEW_GetInstCount() {
  if (_blocks.empty()) return 0;
  return _blocks.back().firstInst + _blocks.back().instCount;
}

I32 ITVIEW_GetContentHeight() {
  if (_blocks.empty()) return 0;
  return _blocks.back().yOffset + _blocks.back().height;
}

I32 ITVIEW_GetSectionFirstInst(I32 s) {
  const I32 b = _BlockOfSection(s);
  return b < 0 ? 0 : _blocks[b].firstInst + _blocks[b].sections[s - _blocks[b].firstSection].firstInst;
}

I32 ITVIEW_GetSectionInstCount(I32 s) {
  const I32 b = _BlockOfSection(s);
  return b < 0 ? 0 : _SectionRows(_blocks[b], s - _blocks[b].firstSection);
}

I32 ITVIEW_GetSectionY(I32 s) {
  const I32 b = _BlockOfSection(s);
  return b < 0 ? 0 : _blocks[b].yOffset + _blocks[b].sections[s - _blocks[b].firstSection].yOffset;
}

I32 ITVIEW_GetSectionHeight(I32 s) {
  const I32 b = _BlockOfSection(s);
  return b < 0 ? 0 : _SectionHeight(_blocks[b], s - _blocks[b].firstSection);
}

// Rows outside the layout are clamped: a negative index gives block 0 and one past the end gives
// the last block. Only an empty layout gives -1.
I32 ITVIEW_FindBlockByInst(I64 index) {
  if (_blocks.empty()) return -1;
  auto it = std::upper_bound(_blocks.begin(), _blocks.end(), index,
                             [](I64 v, const ITVIEW_BLOCK& b) { return v < b.firstInst; });
  if (it == _blocks.begin()) return 0;
  return (I32)(it - _blocks.begin()) - 1;
}

// Finds the section that covers a row or a pixel; values outside the layout end at the first or
// last section. Each jump is one longer than the halved step, so with 8 sections the search starts
// at 4 and moves by 3, 2 and 1. The strip of a block header belongs to the last section of its
// block.
I32 ITVIEW_FindSection(I64 value, bool byInst) {
  const I32 count = ITVIEW_GetSectionCount();
  if (count <= 0) return -1;
  auto start = [byInst](I32 s) -> I64 { return byInst ? ITVIEW_GetSectionFirstInst(s) : ITVIEW_GetSectionY(s); };
  I32 i = count / 2;
  I32 step = (count + 1) / 4;
  for (;;) {
    const I64 v = start(i);
    if (value == v) return i;
    if (value > v) i = std::min(i + step + 1, count - 1);
    else i = std::max(i - step - 1, 0);
    if (step == 0) break;
    step /= 2;
  }
  for (int k = 0; k < 2; ++k)
    if (i > 0 && value < start(i)) --i;
  // The search above settles within a section or two of the answer; the
  // walk makes it exact for layouts whose sizes it does not halve evenly.
  while (i > 0 && value < start(i)) --i;
  while (i + 1 < count && value >= start(i + 1)) ++i;
  return i;
}

// Row 0 is the halted PC, which the trace store does not contain, so the rows after it are shifted
// by one against the store: row 5 reads store index 4. This mapping holds only while the layout
// has exactly one PC row, at its top.
U64 ITVIEW_GetInstAddr(I64 index) {
  if (index == 0) return _program->currentPC ? _program->currentPC() : ~0ull;
  if (index >= 1 && (U64)index <= ITRACE_InstCount()) return ITRACE_GetInst((U64)index - 1);
  return ~0ull;
}

// A section header (row -1) and row 0 both map to the section's first instruction. Row 3 of a
// section that starts at 10 gives 13.
I64 ITVIEW_GetPosInstIndex(const TRIPLE& p) {
  if (p.IsNone()) return -1;
  const I64 first = ITVIEW_GetSectionFirstInst(p.section);
  return p.row >= 1 ? first + p.row : first;
}

int ITVIEW_GetPosKind(const TRIPLE& p) {
  if (p.IsNone()) return 0;
  return p.row != -1 ? 1 : 2;
}

void ITVIEW_UpdateBlockHeights(I32 block) {
  ITVIEW_BLOCK* b = ITVIEW_GetBlock(block);
  if (!b) return;
  I64 s = 0;
  for (size_t i = 0; i < b->sections.size(); ++i) {
    b->sections[i].yOffset = (I32)std::min<I64>(s, 0x7FFFFFFF);
    s += _SectionHeight(*b, i);
  }
  // The block header's height is added after the sections, so it lies below them and shifts none
  // of their offsets. With header height 17 and row height 15, a collapsed section and an expanded
  // one of 4 rows get offsets 0 and 20, and the block is 20 + 82 + 22 = 124 high. A continuation
  // block has no header, so it joins the block below without a gap.
  if (b->kind != ITVIEW_KIND_CONTINUATION) s += ITVIEW_BlockHeaderHeight();
  b->height = (I32)std::min<I64>(s, 0x7FFFFFFF);
}

void ITVIEW_UpdateAllHeights() {
  for (I32 i = 0; i < (I32)_blocks.size(); ++i) ITVIEW_UpdateBlockHeights(i);
}

void ITVIEW_UpdateOffsets() {
  // The sums run in 64 bits and are capped when stored, so an oversized layout gives totals stuck
  // at the maximum instead of negative ones.
  I64 inst = 0, sect = 0, y = 0;
  for (ITVIEW_BLOCK& b : _blocks) {
    b.firstInst = (I32)std::min<I64>(inst, 0x7FFFFFFF);
    b.firstSection = (I32)std::min<I64>(sect, 0x7FFFFFFF);
    b.yOffset = (I32)std::min<I64>(y, 0x7FFFFFFF);
    inst += b.instCount;
    sect += (I64)b.sections.size();
    y += b.height;
  }
}

// Takes away the newest section of a block and moves the remaining ones up by its rows. A block
// with a single section disappears as a whole, which renumbers the blocks after it. The running
// totals are not refreshed here.
void ITVIEW_RemoveFirstSection(I32 block) {
  ITVIEW_BLOCK* b = ITVIEW_GetBlock(block);
  if (!b) return;
  if (b->sections.size() <= 1) {
    ITVIEW_RemoveBlock(block);
    return;
  }
  const I32 c = _SectionRows(*b, 0);
  b->sections.erase(b->sections.begin());
  for (ITVIEW_SECTION& s : b->sections) s.firstInst -= c;
  b->instCount -= c;
  ITVIEW_UpdateBlockHeights(block);
}

void ITVIEW_DropOldest(I64 n) {
  const I64 t = ITVIEW_GetInstCount();
  if (n <= 0) return;
  if (n >= t) {
    ITVIEW_Clear();
    return;
  }
  // Row t - n - 1 is the oldest one that stays. With blocks of 10, 20 and 30 rows and n = 35, that
  // is row 24 in block 1. Block 2 goes and leaves n = 5, then block 1 is cut to 15 rows and keeps
  // the sections that start at or before its row 14.
  const I32 f = ITVIEW_FindBlockByInst(t - n - 1);
  while ((I32)_blocks.size() - 1 > f) {
    n -= _blocks.back().instCount;
    _blocks.pop_back();
  }
  if (n <= 0) return;
  ITVIEW_BLOCK& b = _blocks[f];
  const I32 c = b.instCount;
  const I32 keepRow = c - (I32)n - 1;
  size_t keep = 0;
  while (keep + 1 < b.sections.size() && b.sections[keep + 1].firstInst <= keepRow) ++keep;
  b.sections.resize(keep + 1);
  b.instCount = c - (I32)n;
  ITVIEW_UpdateBlockHeights(f);
}

void ITVIEW_SetAllExpanded(bool expanded) {
  for (ITVIEW_BLOCK& b : _blocks)
    for (ITVIEW_SECTION& s : b.sections) s.expanded = expanded ? 1 : 0;
  ITVIEW_UpdateAllHeights();
  ITVIEW_UpdateOffsets();
}

// Extends the layout with addresses ordered from newest to oldest. A fresh call opens a new block
// 0; later calls with the same builder go on at currentBlock, towards older rows. It returns 0 to
// go on, 1 once the rows have joined a section that was already laid out, and -1 after running out
// of memory, when the view is empty and the next call has to be a fresh one.
int ITVIEW_AppendInsts(ITVIEW_BUILDER* st, I32 n, const U64* addresses, bool fresh, bool continuation, I32 kind,
                       bool dropHaltRow) {
  if (!fresh && st->mergedTail) return 1;
  try {
    if (fresh) {
      st->mergedTail = false;
      if (dropHaltRow && !_blocks.empty() && !_blocks[0].sections.empty()) {
        ITVIEW_BLOCK& b0 = _blocks[0];
        const I32 g = b0.sections[0].firstInst;
        const I32 h = b0.sections.size() > 1 ? b0.sections[1].firstInst : b0.instCount;
        if (h - g <= 1) {
          ITVIEW_RemoveFirstSection(0);
        } else {
          // The halted PC row leaves the block that was newest until now, since the top row of the
          // layout stands for the current PC. Sections starting at 0, 4 and 9 in a block of 12
          // rows become 0, 3 and 8 with 11 rows; the first section keeps its start and loses one
          // row.
          for (size_t i = 1; i < b0.sections.size(); ++i) b0.sections[i].firstInst -= 1;
          b0.instCount -= 1;
          ITVIEW_UpdateBlockHeights(0);
        }
      }
      st->currentBlock = 0;
      if (continuation) kind = ITVIEW_KIND_CONTINUATION;
      ITVIEW_InsertBlock(0, kind);
    }
    ITVIEW_BLOCK* b = ITVIEW_GetBlock(st->currentBlock);
    if (!b) return 0;
    kind = b->kind;
    // A fresh block, or one without sections, starts with no function and an
    // empty range so that its first address opens a section.
    bool haveFunc = !fresh && !b->sections.empty();
    ITVIEW_FUNC func = haveFunc ? b->sections.back().func : 0;
    U64 start = 0, size = 0;
    if (haveFunc) {
      _program->funcRange(func, &start, &size);
      // A range that would wrap past the top of the address space is shortened to end there.
      if (start + size < start) size = ~0ull - start;
    }
    for (I32 i = 0; i < n; ++i) {
      const U64 a = addresses[i];
      // Consecutive addresses mostly stay in one function, so the symbol lookup is skipped while
      // they fall in its range. Subtracting first avoids an overflow in start + size, and an empty
      // range fails the test, which forces a lookup.
      if (!(a >= start && a - start < size)) {
        const ITVIEW_FUNC h = _program->funcAt(a);
        start = size = 0;
        if (h) {
          _program->funcRange(h, &start, &size);
          if (start + size < start) size = ~0ull - start;
        }
        // Zero is a valid result meaning no known function, so haveFunc is what tells it from
        // having no section yet. A run of unknown addresses therefore shares one section, though
        // each of them is looked up.
        if (!haveFunc || h != func) {
          if (b->sections.size() >= ITVIEW_MAX_BLOCK_SECTIONS) {
            // A full block is split. The newer part becomes a continuation without a header, and
            // the older part takes over the original kind, so the header still appears once, below
            // the oldest rows. The pointer b is replaced because the insertion may have moved the
            // blocks.
            const I32 saved = b->kind;
            b->kind = ITVIEW_KIND_CONTINUATION;
            ITVIEW_UpdateBlockHeights(st->currentBlock);
            st->currentBlock += 1;
            b = ITVIEW_InsertBlock(st->currentBlock, saved);
            kind = saved;
          }
          b->sections.push_back(ITVIEW_SECTION{(U8)(st->newCollapsed ? 0 : 1), b->instCount, 0, h});
          func = h;
          haveFunc = true;
        }
      }
      b->instCount += 1;
    }
    // If a continuation ends in the function with which the next older block begins, the two
    // sections are one stretch of code cut in half. Raising instCount extends the last section, so
    // 3 new rows and 5 old ones become a single section of 8. mergedTail then makes further calls
    // that are not fresh return at once.
    if (kind == ITVIEW_KIND_CONTINUATION) {
      ITVIEW_BLOCK* older = ITVIEW_GetBlock(st->currentBlock + 1);
      if (older && !older->sections.empty() && haveFunc && older->sections[0].func == func) {
        b->instCount += _SectionRows(*older, 0);
        ITVIEW_RemoveFirstSection(st->currentBlock + 1);
        st->mergedTail = true;
      }
    }
    ITVIEW_UpdateBlockHeights(st->currentBlock);
    ITVIEW_UpdateOffsets();
    // The capacity check comes last because it reads the totals just computed. It may drop the
    // builder's current block, in which case the next call that is not fresh finds no block and
    // returns 0.
    _EnforceCapacity();
  } catch (const std::bad_alloc&) {
    _GrowthFailed();
    st->currentBlock = 0;
    return -1;
  }
  return 0;
}

// ---- texts ----------------------------------------------------------------

namespace {

const char* _HaltText(I32 kind) {
  switch (kind) {
    case 1: return "CPU reset";
    case 2:
    case 3: return "CPU halt at breakpoint";
    case 4: return "RunTo complete";
    case 5: return "CPU halt at semihosting trap";
    case 6: return "Single step complete";
    case 7: return "Step into complete";
    case 8: return "Step over complete";
    case 9: return "Step out complete";
    default: return "CPU halt";
  }
}

const char* _ResumeText(I32 kind) {
  switch (kind) {
    case 4: return "Running To";
    case 6: return "Single stepping";
    case 7: return "Stepping into";
    case 8: return "Stepping over";
    case 9: return "Stepping out";
    default: return "Resuming";
  }
}

int _Format() { return (int)APPVAR_Get(PREF_TIMESTAMP_FORMAT); }

// The value of a store index without a time reference.
I64 _PlainValue(I64 k, bool* estimated) {
  const int format = _Format();
  if (format == 1) {
    if (estimated) *estimated = true;
    // Instructions are numbered from the oldest: with 100 in the store, index 0 gets number 100
    // and index 99 gets 1.
    return (I64)ITRACE_InstCount() - k;
  }
  const I64 t = TRACEWIN_InstTimePs(estimated, (double)k);
  // Picoseconds become clock cycles: at 100 MHz, 50000 ps give 5. The product is formed in double
  // because it would overflow 64 bits for long recordings.
  if (format == 2) return (I64)trunc((double)ITRACE_GetClock() * (double)t / 1e12);
  return t / 1000;
}

// The sign is not counted, so -250 gives 3. Negating as unsigned also works for the smallest
// 64-bit value.
int _Digits(I64 v) {
  U64 a = v < 0 ? (U64)0 - (U64)v : (U64)v;
  int n = 1;
  while (a >= 10) {
    a /= 10;
    ++n;
  }
  return n;
}

}  // namespace

QString ITVIEW_GetBlockHeaderText(I32 block) {
  const ITVIEW_BLOCK* b = ITVIEW_GetBlock(block);
  if (!b) return QString();
  // The header stands between two stops: its first half says how this block ended, its second how
  // the newer block was started. A block of kind 2 below one of kind 6 reads "CPU halt at
  // breakpoint, Single stepping". The newest block has no successor and says "Resuming".
  const ITVIEW_BLOCK* newer = ITVIEW_GetBlock(block - 1);
  return QString::fromLatin1(_HaltText(b->kind)) + QStringLiteral(", ") +
         QString::fromLatin1(newer ? _ResumeText(newer->kind) : "Resuming");
}

QString ITVIEW_GetSectionName(I32 section) {
  const ITVIEW_SECTION* s = ITVIEW_GetSection(section);
  if (!s) return QString();
  if (s->func == 0) return QStringLiteral("<unknown>");
  return _program->funcName ? _program->funcName(s->func) : QString();
}

QString ITVIEW_GetSectionRightText(I32 section) {
  const I32 n = ITVIEW_GetSectionInstCount(section);
  const QString count = STR_FormatInt32(n, true, true);
  const int format = _Format();
  QString duration;
  if (format == 2 || format == 3) {
    const I64 s = ITVIEW_GetSectionFirstInst(section);
    // Row s is store index s - 1, so s - 2 is the instruction that ran right after the section.
    // For s = 10 and n = 4 the times of indices 8 and 12 are compared, which covers all four
    // instructions, including the newest one.
    const I64 va = _PlainValue(s - 2, nullptr), vb = _PlainValue(s + n - 2, nullptr);
    const I64 d = va > vb ? va - vb : vb - va;
    duration = STR_FormatInt64(d, true) + (format == 2 ? QStringLiteral(" cycles") : QStringLiteral(" ns"));
  }
  if (duration.isEmpty()) return count + QLatin1Char(' ');
  return duration + QStringLiteral(" (") + count + QStringLiteral(") ");
}

QString ITVIEW_GetSectionHeaderText(I32 section) {
  if (!ITVIEW_GetSection(section)) return QString();
  return ITVIEW_GetSectionName(section) + QLatin1Char(' ') + ITVIEW_GetSectionRightText(section);
}

I64 ITVIEW_GetTimeValue(I64 k, bool relative, bool* estimated) {
  const int format = _Format();
  if (format == 1) return _PlainValue(k, estimated);
  I64 t = TRACEWIN_InstTimePs(estimated, (double)k);
  // Time references shift times but not instruction numbers, which returned above. With a
  // reference at 4000000 ps, an instruction at 5000000 ps shows 1000 ns; without an earlier
  // reference the time stays absolute.
  if (relative) {
    const I32 r = TRACEWIN_FindTimeRefAtOrBefore(t);
    if (r >= 0) t -= TRACEWIN_TimeRef(r);
  }
  if (format == 2) return (I64)trunc((double)ITRACE_GetClock() * (double)t / 1e12);
  return t / 1000;
}

QString ITVIEW_FormatTimeValue(I64 v, bool grouping) {
  QString text;
  switch (_Format()) {
    case 1:
    case 2: text = STR_FormatInt64(v, grouping); break;
    case 3: {
      // The formatter takes an unsigned time, so the minus sign is put back by hand.
      const U64 a = v < 0 ? (U64)0 - (U64)v : (U64)v;
      text = QString::fromLatin1(CUTIL_FormatTime(a, false, true, grouping));
      if (v < 0) text.prepend(QLatin1Char('-'));
      break;
    }
    default: return QString();
  }
  if (APPVAR_Get(PREF_DEC_BLOCK_SEPARATOR) == 1) text.replace(STR_DecBlockSeparator, QLatin1Char(' '));
  return text;
}

QString ITVIEW_GetTimestampText(I64 k, bool grouping, bool* estimated) {
  // The flag is cleared first so that the early returns for the PC row and for a reference leave
  // it false.
  if (estimated) *estimated = false;
  if (k < 0) return QStringLiteral("PC");
  const I64 t = TRACEWIN_InstTimePs(nullptr, (double)k);
  const I32 r = TRACEWIN_FindTimeRefAtOrBefore(t);
  if (r >= 0 && TRACEWIN_TimeRef(r) == t) return QStringLiteral("** REF **");
  return ITVIEW_FormatTimeValue(ITVIEW_GetTimeValue(k, true, estimated), grouping);
}

I32 ITVIEW_GetTimeColumnWidth(I32 a, I32 b) {
  const int format = _Format();
  if (format < 1 || format > 3) return TRACEWIN_TimeRefCount() > 0 ? 11 : 1;
  const I64 ka = std::max(a - 1, 0), kb = b - 1;
  const I64 va = ITVIEW_GetTimeValue(ka, true, nullptr), vb = ITVIEW_GetTimeValue(kb, true, nullptr);
  I32 width;
  if (format == 3) {
    const U64 ua = va < 0 ? (U64)0 - (U64)va : (U64)va, ub = vb < 0 ? (U64)0 - (U64)vb : (U64)vb;
    width = std::max(CUTIL_GetTimeTextWidth(ua), CUTIL_GetTimeTextWidth(ub)) + 2 + (va < 0 ? 1 : 0);
  } else {
    I32 w = std::max(_Digits(va), _Digits(vb));
    const I64 sep = APPVAR_Get(PREF_DEC_BLOCK_SEPARATOR);
    if (sep != 0) w += sep == 1 ? w / 8 : w / 4;
    width = w + 4 + (va < 0 ? 1 : 0);
  }
  // The text "** REF **" has 9 characters and must fit even when the times are short. With the
  // extra column below this gives at least 11, the same width as the case without a time format.
  if (TRACEWIN_TimeRefCount() > 0) width = std::max(width, 10);
  return width + 1;
}

// Level 0 is an error, 1 a warning and any other value plain information. A null text is logged as
// an empty one.
void ITVIEW_ReportStoreMessage(const char* text, int level) {
  const QString t = QString::fromUtf8(text ? text : "");
  if (level == 0) LOG_GuiError(t);
  else if (level == 1) LOG_GuiWarning(t);
  else LOG_GuiInfo(t);
}
