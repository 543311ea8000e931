// cptree.cpp: the code profile tree: items, their identities and texts, the
// builders over the program information, ordering, the identity index and
// the profiled ranges.
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <map>
#include <tuple>
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appvars.h"
#include "foundation/data/ranges.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"
#include <unordered_map>
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"

// All ones stands for no address. It is also the value CP_SaturatedEnd stops at, so an end that
// would wrap and a missing start look alike.
static const U64 _CPT_NONE = ~0ull;
// The largest range that still becomes an item: exactly 1000000 bytes pass, one more is refused.
static const U64 _CPT_MAX_ITEM_BYTES = 1000000;

// Unsigned addition wraps, which shows as an end below the start. With start 0xFFFFFFFFFFFFFFF0
// and size 0x20 the sum is 0x10, and the result is the all-ones address instead.
U64 CP_SaturatedEnd(U64 start, U64 size) {
  const U64 e = start + size;
  return e < start ? _CPT_NONE : e;
}

// The sum is made in 64 bits and cut to 32 at the end. For start 0x1000 and size 0x10 it is 4096 *
// 31 + 22103 + 4112 = 153191. Different ranges can share a value, so it is an identity only as far
// as collisions allow.
U32 CP_RangeId(U64 start, U64 size) { return (U32)(start * 31u + 22103u + CP_SaturatedEnd(start, size)); }

// The running value is multiplied at each range, so the order of the list counts as well as its
// contents.
static U32 _CptRangeListHash(const QAddrRanges& ranges) {
  U32 h = 23;
  for (const CAddrRange& r : ranges) h = (U32)(h * 961u + r.start * 31u + CP_SaturatedEnd(r.start, r.size));
  return h;
}

// ---- items ----

CCodeProfileItem::CCodeProfileItem(CCodeProfileItem&& o) noexcept { *this = std::move(o); }

// Children keep their addresses because the vector's storage is handed over, so the pointers held
// by grandchildren stay right and one level of parents is enough. The item's own parent and row
// are taken from o: whoever puts it in another place has to call SetChildParents there.
CCodeProfileItem& CCodeProfileItem::operator=(CCodeProfileItem&& o) noexcept {
  // Moving a vector or a string onto itself may leave it empty, so self-assignment must end here.
  if (this == &o) return *this;
  for (int b = 0; b < 2; b++) stats[b] = o.stats[b];
  dataRanges = std::move(o.dataRanges);
  codeRanges = std::move(o.codeRanges);
  addr = o.addr;
  size = o.size;
  srcLoc = o.srcLoc;
  kind = o.kind;
  key = o.key;
  fileIndex = o.fileIndex;
  id = o.id;
  row = o.row;
  name = std::move(o.name);
  children = std::move(o.children);
  parent = o.parent;
  fullPath = o.fullPath;
  nameStamp = o.nameStamp;
  // The children's storage moved along; only their parent changed.
  for (CCodeProfileItem& c : children) c.parent = this;
  return *this;
}

// The copied children live at new addresses, so the parents and rows of the whole subtree are set
// again at the end.
void CCodeProfileItem::Assign(const CCodeProfileItem& o) {
  for (int b = 0; b < 2; b++) stats[b] = o.stats[b];
  dataRanges = o.dataRanges;
  codeRanges = o.codeRanges;
  addr = o.addr;
  size = o.size;
  srcLoc = o.srcLoc;
  kind = o.kind;
  key = o.key;
  fileIndex = o.fileIndex;
  // The identity is not copied: for an item without key, size or code ranges it comes from the
  // parent, and the copy may be hung under another one.
  id = 0;
  row = o.row;
  name = o.name;
  children = o.children;
  parent = o.parent;
  fullPath = o.fullPath;
  nameStamp = o.nameStamp;
  SetChildParents();
}

// Moves o's fields and children into item as a copy would put them: a list
// that fits where the old one was keeps its place, and so the items in it
// keep their addresses (model indexes point at them).
static void _CptMoveInPlace(CCodeProfileItem& item, CCodeProfileItem&& o) {
  for (int b = 0; b < 2; b++) item.stats[b] = o.stats[b];
  item.dataRanges = std::move(o.dataRanges);
  item.codeRanges = std::move(o.codeRanges);
  item.addr = o.addr;
  item.size = o.size;
  item.srcLoc = o.srcLoc;
  item.kind = o.kind;
  item.key = o.key;
  item.fileIndex = o.fileIndex;
  // The identity is worked out afresh from the new fields. The row and parent are left alone,
  // because the item stays where it is in the tree.
  item.id = 0;
  item.name = std::move(o.name);
  item.nameStamp = o.nameStamp;
  item.fullPath = o.fullPath;
  // The two functions call each other, so each level of the subtree decides for itself whether its
  // list can stay in place. Parents are not set here; TakeOver and RebuildItem do it once the
  // whole move is done.
  CP_MoveChildrenInPlace(item.children, std::move(o.children));
}

// The capacity decides, not the size. Take a list of 5 with room for 8: 3 new items overwrite
// three and drop two, 7 overwrite five and add two, and 9 replace the storage, after which
// pointers to the old items are dead.
void CP_MoveChildrenInPlace(std::vector<CCodeProfileItem>& to, std::vector<CCodeProfileItem>&& from) {
  if (from.size() > to.capacity()) {
    to = std::move(from);
    return;
  }
  // Trimmed first, so that the loop below finds a source item for each one that is left.
  if (to.size() > from.size()) to.erase(to.begin() + (std::ptrdiff_t)from.size(), to.end());
  for (size_t i = 0; i < to.size(); i++) _CptMoveInPlace(to[i], std::move(from[i]));
  // These additions cannot move the list, as the number of new items was checked against its
  // capacity above.
  for (size_t i = to.size(); i < from.size(); i++) to.push_back(std::move(from[i]));
  from.clear();
}

// The item's address, row and parent survive, so pointers to it stay good. Pointers to its
// children do so only where the new list fitted into the old storage.
void CCodeProfileItem::TakeOver(CCodeProfileItem&& o) {
  _CptMoveInPlace(*this, std::move(o));
  SetChildParents();
}

// One shared constant item. The builders return a copy of it for "nothing here", which their
// callers detect with IsContent or by the kind.
const CCodeProfileItem& CCodeProfileItem::Null() {
  static const CCodeProfileItem null;
  return null;
}

// The first source that exists gives the identity: symbol key, own address range, code ranges,
// then kind and parent. The "[Unaccounted]" item with key 6 gets 6, and "[NoSource]", which has
// none of the first three, falls through to its parent. The parent must therefore be set before
// the first call.
U32 CCodeProfileItem::GetId() const {
  if (id) return id;
  U32 v;
  if (key != 0)
    v = (U32)(key ^ (key >> 31));
  else if (size != 0)
    v = CP_RangeId(addr, size);
  else if (!codeRanges.isEmpty())
    v = _CptRangeListHash(codeRanges);
  else if (parent)
    v = (U32)(kind + 31u * parent->GetId() + 22103u);
  else
    v = kind;
  // Kept for the next call. Zero means not yet worked out, so a value that comes to zero is simply
  // calculated again each time.
  id = v;
  return v;
}

bool CCodeProfileItem::IsContent() const {
  if (kind == CP_ITEM_NONE) return false;
  // These two stand for leftovers and count only when there is something below them. A "[NoLine]"
  // item built without instructions has no children, so its builders' callers test the kind
  // instead.
  if (kind == CP_ITEM_NO_FUNCTION || kind == CP_ITEM_NO_LINE) return HasContent();
  return true;
}

bool CCodeProfileItem::HasContent() const { return FirstChildIsContent(); }

U64 CCodeProfileItem::GetAddr() const {
  // Address 0 is a real address when the size is not 0; only both being 0 means that the item has
  // no range of its own. Line items are such a case and answer with the start of their first code
  // range.
  if (addr != _CPT_NONE && !(addr == 0 && size == 0)) return addr;
  if (!codeRanges.isEmpty()) return codeRanges.front().start;
  return _CPT_NONE;
}

CSrcLoc CCodeProfileItem::GetAddrSrcLoc() const {
  if (srcLoc.line == 0 || srcLoc.fileNo == 0 || srcLoc.fileNo == 0xFFFFFFFFu) return CSrcLoc();
  return ELF_GetSrcLocAtAddr(GetAddr());
}

// Two hex digits per address byte, so 4-byte addresses give 8. Before the plugin is initialized
// the result is 0, which GetFilterName has to handle itself.
static int _CptAddrDigits() {
  const U32 w = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo()->AddrSize : 0;
  return (int)w * 2;
}

// Empty without a source window; GetDisplayText then falls back to the location.
static QString _CptLineText(const CSrcLoc& loc) {
  loc.GetDocumentText(true);
  CSourceWindow* w = CSourceWindow::Existing();
  return w ? w->GetFileTextLine(loc) : QString();
}

// The naming preferences a function's display text is made under.
static U8 _CptNameStamp() {
  // The lowest bit is set in each stamp, so the values are 1, 3, 5 and 7 and never the 0 that
  // ClearNames writes.
  return (U8)(1 | (APPVAR_Get(PREF_PREFIX_FUNC_CLASS_NAMES) ? 2 : 0) |
              (APPVAR_Get(PREF_SHOW_FUNC_TYPE_SIGNATURES) ? 4 : 0));
}

// Texts are kept in the item on first request. Fallback texts, given while the source line or the
// disassembly is not available, are returned without being kept, so a later call can still find
// the real one.
QString CCodeProfileItem::GetDisplayText() const {
  if (kind == CP_ITEM_FUNCTION || kind == CP_ITEM_INLINED_FUNCTION) {
    // A sort asks for it at every comparison: kept while the preferences
    // that shape symbol names stay.
    const U8 stamp = _CptNameStamp();
    if (nameStamp == stamp && !name.isEmpty()) return name;
    QString t = key ? ELF_GetSymDisplayName(key) : QString();
    if (kind == CP_ITEM_INLINED_FUNCTION) t += QStringLiteral(" (always inlined)");
    name = t;
    nameStamp = stamp;
    return t;
  }
  if (!name.isEmpty()) return name;
  switch (kind) {
    case CP_ITEM_FILE:
      name = GetFileDisplayName();
      return name;
    case CP_ITEM_LINE: {
      QString text = _CptLineText(srcLoc);
      // Not stored in name: once stored, the location would hide the source text for good.
      if (text.isEmpty()) return srcLoc.ToText();
      // Line ends go first and the indentation after them, so that the text fits in one row.
      text.remove(QLatin1Char('\n'));
      text.remove(QLatin1Char('\r'));
      text = text.trimmed();
      QString n;
      // The number becomes part of the kept name, so a change of this preference shows only after
      // ClearNames.
      if (APPVAR_Get(PREF_CP_SHOW_LINE_NUMBERS)) n = STR_FormatUInt32(srcLoc.line, true) + QStringLiteral(": ");
      name = n + text;
      return name;
    }
    case CP_ITEM_INSTRUCTION: {
      QString text = INSTWALK_GetCachedText(addr);
      // The cached text is tried first, as disassembling is needed only when it is missing. The
      // function around the address has to succeed before the single instruction is asked for.
      if (text.isEmpty() && INSTWALK_DisassembleFunction(addr) >= 0) {
        INSTWALK_DisassembleInst(addr);
        text = INSTWALK_GetCachedText(addr);
      }
      const int digits = _CptAddrDigits();
      if (text.isEmpty()) return STR_FormatHexGrouped(addr, digits, true, false, false);
      // Shrinks runs of spaces to one by going from long to short. Seven spaces become 1 + 2 = 3
      // in the round for five, and the round for three makes them one.
      for (int n = 5; n >= 2; n--) text.replace(QString(n, QLatin1Char(' ')), QStringLiteral(" "));
      name = STR_FormatHexGrouped(addr, digits, false, true, true) + QStringLiteral("  ") + text;
      return name;
    }
    case CP_ITEM_UNACCOUNTED:
      name = QStringLiteral("[Unaccounted]");
      return name;
    case CP_ITEM_NO_SOURCE:
      name = QStringLiteral("[NoSource]");
      return name;
    case CP_ITEM_NO_FUNCTION:
      name = QStringLiteral("[NoFunction]");
      return name;
    case CP_ITEM_NO_LINE:
      name = QStringLiteral("[NoLine]");
      return name;
    default:
      return QString();
  }
}

// A kept full text is used only if its stamp is current. Otherwise just the head is asked for, and
// it is not stored in name, where GetDisplayText would take it for the full text.
QString CCodeProfileItem::GetDisplayTextHead() const {
  if (kind != CP_ITEM_FUNCTION && kind != CP_ITEM_INLINED_FUNCTION) return GetDisplayText();
  if (nameStamp == _CptNameStamp() && !name.isEmpty()) return name;
  return key ? ELF_GetSymDisplayNameHead(key) : QString();
}

// The bare file name is used as long as it is unique among the program's paths. With "a/util.c"
// and "b/util.c" the second match ends the search and both items show their paths. The whole list
// may be walked, so GetDisplayText keeps the result.
QString CCodeProfileItem::GetFileDisplayName() const {
  const QString path = ELF_GetFilePath(fileIndex);
  if (fullPath) return path;
  const QString n = VxFile::GetFileName(path);
  int equal = 0;
  for (const QString& p : ELF_GetFilePaths()) {
    if (VxFile::GetFileName(p) == n && ++equal == 2) return path;
  }
  return n;
}

// Functions, lines and instructions get a text that does not depend on the source window, the
// disassembly or the line number preference, so a filter matches the same items whatever is on
// display.
QString CCodeProfileItem::GetFilterName() const {
  switch (kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION:
      return key ? ELF_GetSymQualifiedName(key, false) : QString();
    case CP_ITEM_LINE:
      return srcLoc.ToText();
    case CP_ITEM_INSTRUCTION: {
      const U64 a = GetAddr();
      int digits = _CptAddrDigits();
      // Without a known address size the number is as wide as it needs to be. With 4-byte
      // addresses 0x4F0 gives "000004F0".
      if (!digits) digits = CUTIL_CountHexDigits(a);
      return QString::number(a, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    }
    default:
      return GetDisplayText();
  }
}

// Parents are plain pointers and rows are positions in the parent's list, so both go stale when a
// list is copied, sorted or reallocated. This sets them for the whole subtree and has to follow
// each such change.
void CCodeProfileItem::SetChildParents() {
  for (size_t i = 0; i < children.size(); i++) {
    children[i].row = (U32)i;
    children[i].parent = this;
    children[i].SetChildParents();
  }
}

void CCodeProfileItem::ClearNames() {
  // Fixed names come back on the next request.
  name.clear();
  nameStamp = 0;
  // A blank child left by a lazy build is not content, so the walk stops above it.
  if (HasContent())
    for (CCodeProfileItem& c : children) c.ClearNames();
}

// ---- line and instruction builders ----

static void _CptAppendInstItems(std::vector<CCodeProfileItem>& out, const CAddrRange& range, const CSrcLoc& loc);
static bool _CptRangeRefused(U64 start, U64 size);

// Without instruction items a "[NoLine]" item stands for code when its
// first instruction would be an item: the item that list would make it
// content.
static bool _CptFirstInstIsContent(const QAddrRanges& ranges) {
  // Kept between calls for its storage only and cleared for each range. Being shared, it must not
  // be used by two threads at once.
  static std::vector<CAddrRange> insts;
  for (const CAddrRange& r : ranges) {
    insts.clear();
    CP_AppendInstRanges(insts, r);
    // The first range that yields an instruction decides; later ranges are not looked at.
    if (!insts.empty()) return !_CptRangeRefused(insts.front().start, insts.front().size);
  }
  return false;
}

static bool _CptRangeRefused(U64 start, U64 size) {
  return size == 0 || start == _CPT_NONE || size > _CPT_MAX_ITEM_BYTES;
}

namespace {
struct CptLocKey {
  U32 line, column, fileNo;
  bool operator<(const CptLocKey& o) const {
    return std::tie(line, column, fileNo) < std::tie(o.line, o.column, o.fileNo);
  }
};
}  // namespace

// The general way, one query per line range. CP_BuildLineItems comes here for more than one range
// and where its single pass declines.
std::vector<CCodeProfileItem> CP_BuildLineItemsByQueries(const QAddrRanges& ranges, const QAddrRanges& dataRanges,
                                                        bool instItems) {
  const QAddrRanges lineRanges = ELF_GetRangesCodeLines(ranges);
  std::vector<CCodeProfileItem> built;
  built.reserve((size_t)lineRanges.size());
  // A line met in two of the ranges (a loop's condition after its body,
  // split between two gaps of a file's functions, say) is one item with
  // the code of both, in address order, under its first location.
  std::unordered_map<U64, size_t> byLine;
  for (const CAddrRange& r : lineRanges) {
    CCodeProfileItem item = CP_BuildLineItem(r, instItems);
    if (!item.IsContent()) continue;
    // The file number fills the upper half and the line the lower one. The column is left out, so
    // statements in different columns of one line join in one item.
    const U64 line = (U64)item.srcLoc.fileNo << 32 | item.srcLoc.line;
    const auto found = byLine.find(line);
    if (found == byLine.end()) {
      // An index and not a pointer, because built grows in the loop. It is taken just before the
      // push, so it is the place the item is about to get.
      byLine.emplace(line, built.size());
      built.push_back(std::move(item));
      continue;
    }
    CCodeProfileItem& first = built[found->second];
    first.codeRanges += item.codeRanges;
    // The moved children still name their old parent and row. SetChildParents on the finished tree
    // corrects that.
    for (CCodeProfileItem& c : item.children) first.children.push_back(std::move(c));
  }
  std::vector<std::pair<CptLocKey, size_t>> order;
  order.reserve(built.size());
  for (size_t i = 0; i < built.size(); i++)
    order.emplace_back(CptLocKey{built[i].srcLoc.line, built[i].srcLoc.column, built[i].srcLoc.fileNo}, i);
  // Small keys are sorted and the large items moved once. No two entries share both file and line,
  // so no ties are left for the sort to order at will.
  std::sort(order.begin(), order.end(), [](const std::pair<CptLocKey, size_t>& x, const std::pair<CptLocKey, size_t>& y) {
    return x.first < y.first;
  });
  std::vector<CCodeProfileItem> result;
  result.reserve(order.size() + 1);
  const QAddrRanges rest = CP_GetUnlinedRanges(ranges, lineRanges, dataRanges);
  if (!rest.isEmpty()) {
    // Before every line, as the location it stands for is the lowest.
    CCodeProfileItem item = CP_BuildNoLineItem(rest, instItems);
    // Without instructions the item has no children and IsContent would be false, so there the
    // kind tells whether it was built.
    if (instItems ? item.IsContent() : item.kind != CP_ITEM_NONE) result.push_back(std::move(item));
  }
  for (const auto& o : order) result.push_back(std::move(built[o.second]));
  return result;
}

namespace {
// One source line of a range: where it is first met, up to where it is last
// left, the runs of its code in between and its location.
struct CptLine {
  U64 key;
  CSrcLoc loc;
  U64 start;
  U64 size;
  QAddrRanges runs;
};
}  // namespace

static U64 _CptLineKey(const CSrcLoc& loc) { return (U64)loc.fileNo << 32 | loc.line; }

// The lines of a range in one pass over the locations of its addresses, as
// the program information's line queries give them one by one: at every
// aligned address the location is none for data, else the address's own,
// else the one before; a line's run ends where the location changes or at
// the range's end (an unaligned end closes nothing). False where those
// queries decline the range. Without lines, keys gets the line key of
// every run instead (the lines are its distinct keys).
static bool _CptWalkLines(const CAddrRange& range, std::vector<CptLine>* lines, std::vector<U64>* keys = nullptr) {
  if (lines) lines->clear();
  if (keys) keys->clear();
  // The caller then falls back to the queries, which have their own way with such ranges.
  if (range.start == _CPT_NONE || range.size == 0 || range.size > ELF_RANGE_WALK_LIMIT || !PROGINFO_CoreReady())
    return false;
  // At least 1, since it is both a divisor and the step of the loop.
  const U64 align = std::max<U32>(1, PROGINFO_InstAlignment());
  const U64 end = range.End();
  // Rounded down to an instruction boundary: a start of 0x1003 with alignment 4 begins at 0x1000.
  const U64 first = range.start - range.start % align;
  const ELF_SRCLOC_RUNS runs = ELF_GetSrcLocRuns(first, end);
  std::unordered_map<U64, size_t> byKey;
  // Lives across the loop: an address that no run covers inherits the location before it, while a
  // data address resets it.
  CSrcLoc cur;
  U64 prevKey = 0;
  size_t r = 0;
  for (U64 a = first;; a += align) {
    if (a < end) {
      if (PROGINFO_IsDataAddr(a)) {
        cur = CSrcLoc();
      } else {
        while (r < runs.size() && runs[r].end <= a) r++;
        if (r < runs.size() && runs[r].start <= a && runs[r].loc.IsValid()) cur = runs[r].loc;
      }
    }
    const U64 key = _CptLineKey(cur);
    if (a == first || key != prevKey || a == end) {
      if (!lines) {
        // One key per run, so a line met twice is there twice. The caller must pass keys when it
        // passes no lines.
        if (cur.IsValid() && a < end) keys->push_back(key);
      } else {
        if (a != first) {
          const auto ended = byKey.find(prevKey);
          // There is no entry when the addresses before had no valid location, so nothing needs
          // closing.
          if (ended != byKey.end()) {
            CptLine& l = (*lines)[ended->second];
            l.size = a - l.start;
            if (!l.runs.isEmpty()) l.runs.last().size = a - l.runs.last().start;
          }
        }
        // At the end of the range a run is only closed, never opened.
        if (cur.IsValid() && a < end) {
          const auto found = byKey.find(key);
          if (found == byKey.end()) {
            byKey.emplace(key, lines->size());
            // Line and run start with size 0 and get their real size when the run is closed.
            lines->push_back(CptLine{key, cur, a, 0, QAddrRanges{CAddrRange(a, 0)}});
          } else {
            (*lines)[found->second].runs.append(CAddrRange(a, 0));
          }
        }
      }
    }
    prevKey = key;
    // The second test stops the walk at the top of the address space, where the next step would
    // wrap to low addresses.
    if (a >= end || a + align < a) break;
  }
  if (!lines) return true;
  // A run begun after the line was last left lies outside its span.
  for (CptLine& l : *lines)
    while (!l.runs.isEmpty() && l.runs.last().start >= l.start + l.size) l.runs.removeLast();
  return true;
}

I64 CP_CountCodeLines(const CAddrRange& range) {
  // Only the keys, in a buffer kept between calls: no line is made.
  static std::vector<U64> keys;
  if (!_CptWalkLines(range, nullptr, &keys)) return ELF_GetRangeCodeLineCount(range);
  // Equal keys have to be neighbours, since unique drops only adjacent ones. The runs A, B, A
  // become A, A, B and count as two lines.
  std::sort(keys.begin(), keys.end());
  return (I64)(std::unique(keys.begin(), keys.end()) - keys.begin());
}

// The quick way for a single range, such as a function: one walk finds all its lines. The result
// has the same order and the same leading "[NoLine]" item as CP_BuildLineItemsByQueries, so a
// change to one has to be made in both.
std::vector<CCodeProfileItem> CP_BuildLineItems(const QAddrRanges& ranges, const QAddrRanges& dataRanges, bool instItems) {
  std::vector<CptLine> lines;
  if (ranges.size() != 1 || !_CptWalkLines(ranges.front(), &lines))
    return CP_BuildLineItemsByQueries(ranges, dataRanges, instItems);
  QAddrRanges lineRanges;
  lineRanges.reserve(lines.size());
  std::vector<std::pair<CptLocKey, size_t>> order;
  order.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    const CptLine& l = lines[i];
    // Entered before the size test, so that the bytes of a refused line do not turn up under
    // "[NoLine]".
    lineRanges.append(CAddrRange(l.start, l.size));
    if (_CptRangeRefused(l.start, l.size)) continue;
    order.emplace_back(CptLocKey{l.loc.line, l.loc.column, l.loc.fileNo}, i);
  }
  std::sort(order.begin(), order.end(), [](const std::pair<CptLocKey, size_t>& x, const std::pair<CptLocKey, size_t>& y) {
    return x.first < y.first;
  });
  std::vector<CCodeProfileItem> result;
  result.reserve(order.size() + 1);
  const QAddrRanges rest = CP_GetUnlinedRanges(ranges, lineRanges, dataRanges);
  if (!rest.isEmpty()) {
    CCodeProfileItem item = CP_BuildNoLineItem(rest, instItems);
    if (instItems ? item.IsContent() : item.kind != CP_ITEM_NONE) result.push_back(std::move(item));
  }
  for (const auto& o : order) {
    const CptLine& l = lines[o.second];
    result.emplace_back();
    CCodeProfileItem& item = result.back();
    item.kind = CP_ITEM_LINE;
    item.srcLoc = l.loc;
    // The runs and not the span: the span may contain other lines, whose code would then be
    // counted here too.
    item.codeRanges = l.runs;
    if (item.srcLoc.line == 0) item.name = QStringLiteral("[NoLine]");
    if (instItems)
      for (const CAddrRange& r : item.codeRanges) _CptAppendInstItems(item.children, r, item.srcLoc);
  }
  return result;
}

// For the range 0x100 to 0x140 with data at 0x120 to 0x130 and lines from 0x100 to 0x118, what
// remains is 0x118 to 0x120 and 0x130 to 0x140. With no line ranges the input comes back whole,
// with its data.
QAddrRanges CP_GetUnlinedRanges(const QAddrRanges& ranges, const QAddrRanges& lineRanges,
                                const QAddrRanges& dataRanges) {
  if (lineRanges.isEmpty()) return ranges;
  QAddrRanges noData, rest;
  UTIL_SubtractAddressRanges(noData, ranges, dataRanges);
  UTIL_SubtractAddressRanges(rest, noData, lineRanges);
  return rest;
}


// The location is read at the first address only, so the range has to begin with code of the line
// it is meant for.
CCodeProfileItem CP_BuildLineItem(const CAddrRange& range, bool instItems) {
  if (_CptRangeRefused(range.start, range.size)) return CCodeProfileItem::Null();
  CCodeProfileItem item;
  item.kind = CP_ITEM_LINE;
  item.srcLoc = ELF_GetSrcLocAtAddr(range.start);
  // The walk itself: the look-up of its result by a formatted key takes
  // longer, and a line's range is asked for once per build.
  item.codeRanges = ELF_GetLineRangesInRange(item.srcLoc, range);
  if (item.srcLoc.line == 0) item.name = QStringLiteral("[NoLine]");
  if (instItems)
    for (const CAddrRange& r : item.codeRanges) _CptAppendInstItems(item.children, r, item.srcLoc);
  return item;
}

CCodeProfileItem CP_BuildNoLineItem(const QAddrRanges& ranges, bool instItems) {
  if (ranges.isEmpty()) return CCodeProfileItem::Null();
  if (!instItems && !_CptFirstInstIsContent(ranges)) return CCodeProfileItem::Null();
  CCodeProfileItem item;
  item.kind = CP_ITEM_NO_LINE;
  item.name = QStringLiteral("[NoLine]");
  // The file number 0xFFFFFFFF marks the absence of a file. The instruction items below get the
  // same location.
  item.srcLoc = CSrcLoc(0xFFFFFFFFu, 0, 0, 0);
  item.codeRanges = ranges;
  if (instItems)
    for (const CAddrRange& r : ranges) _CptAppendInstItems(item.children, r, item.srcLoc);
  return item;
}

bool CP_IsRangeRefused(const CAddrRange& range) { return _CptRangeRefused(range.start, range.size); }

// Each range runs from one instruction start to the next. With starts at 0x100, 0x104 and 0x10C
// and the end at 0x110 the sizes are 4, 8 and 4: whatever lies between two instructions, data
// included, goes to the earlier one. Entries already in out are left as they are.
void CP_AppendInstRanges(std::vector<CAddrRange>& out, const CAddrRange& range) {
  if (!COREHOST_IsPluginInitialized() || range.start == _CPT_NONE) return;
  const U64 align = CPROF_InstAlign();
  U64 a = range.start - range.start % align;
  INST_INFO info;
  // Nothing is appended unless the look-up succeeds at the very first address.
  if (Core::StoreLookup(&info, a) <= 0) return;
  const U64 end = CP_SaturatedEnd(range.start, range.size);
  // Within one 4 GiB page they come in that order already.
  const bool onePage = end == a || (a >> 32) == ((end - 1) >> 32);
  const size_t first = out.size();
  // The end itself is visited too, as the boundary that closes the last instruction.
  for (U64 b = a; b <= end; b += align) {
    bool boundary = b == end;
    if (!boundary && !Core::IsDataAddr(b) && Core::StoreLookup(&info, b) >= 0 && info.Length != 0) boundary = true;
    // At the first address a equals b, so there is nothing to close yet.
    if (boundary && a < b) {
      out.emplace_back(a, b - a);
      a = b;
    }
    if (b + align < b) break;
  }
  // Across a page border the order is by the low 32 bits: 0x100000010 comes before 0xFFFFFFF0.
  if (onePage) return;
  // Of two with the same low 32 bits the later one stays.
  std::map<U32, CAddrRange> byAddr;
  for (size_t i = first; i < out.size(); i++) byAddr[(U32)out[i].start] = out[i];
  // Only what this call appended is replaced by the reordered entries.
  out.resize(first);
  for (const auto& kv : byAddr) out.push_back(kv.second);
}

// Appends the instruction items of a range in the order CP_AppendInstRanges
// gives them; a null item stands for a range too large for an item.
static void _CptAppendInstItems(std::vector<CCodeProfileItem>& out, const CAddrRange& range, const CSrcLoc& loc) {
  // The ranges first (the buffer is kept between calls), so that the list
  // grows once by what it takes: items are large, and lists of many sizes
  // keep the allocator busy.
  static std::vector<CAddrRange> insts;
  insts.clear();
  CP_AppendInstRanges(insts, range);
  if (out.size() + insts.size() > out.capacity()) out.reserve(out.size() + insts.size());
  for (const CAddrRange& r : insts) {
    if (_CptRangeRefused(r.start, r.size)) {
      // Keeps the place of the refused range, so items and ranges still correspond one to one.
      out.push_back(CCodeProfileItem::Null());
      continue;
    }
    // Made in place.
    out.emplace_back();
    CCodeProfileItem& item = out.back();
    item.kind = CP_ITEM_INSTRUCTION;
    item.addr = r.start;
    item.size = r.size;
    item.srcLoc = loc;
  }
}

std::vector<CCodeProfileItem> CP_BuildInstItems(const CAddrRange& range, const CSrcLoc& loc) {
  std::vector<CCodeProfileItem> result;
  _CptAppendInstItems(result, range, loc);
  return result;
}

// Sets the same fields as _CptAppendInstItems does for an item of a list; the two have to stay in
// step.
CCodeProfileItem CP_BuildInstItem(const CAddrRange& range, const CSrcLoc& loc) {
  if (_CptRangeRefused(range.start, range.size)) return CCodeProfileItem::Null();
  CCodeProfileItem item;
  item.kind = CP_ITEM_INSTRUCTION;
  item.addr = range.start;
  item.size = range.size;
  item.srcLoc = loc;
  return item;
}

// ---- ordering ----

// Ascending by lower-case text; among equal texts the later one first.
static void _CptSortByText(std::vector<CCodeProfileItem>& items) {
  std::vector<std::pair<QString, size_t>> keys;
  keys.reserve(items.size());
  // Each text is fetched and lowered once here, not at each comparison.
  for (size_t i = 0; i < items.size(); i++) keys.emplace_back(items[i].GetDisplayText().toLower(), i);
  std::stable_sort(keys.begin(), keys.end(), [](const std::pair<QString, size_t>& x, const std::pair<QString, size_t>& y) {
    if (x.first != y.first) return x.first < y.first;
    return x.second > y.second;
  });
  std::vector<CCodeProfileItem> sorted;
  sorted.reserve(items.size());
  for (const auto& k : keys) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

// Leaves the list as it is when no item has the kind. The items behind the moved one close up and
// keep their order.
static void _CptMoveFirstToEnd(std::vector<CCodeProfileItem>& items, U32 kind) {
  for (size_t i = 0; i < items.size(); i++) {
    if (items[i].kind != kind) continue;
    CCodeProfileItem moved = std::move(items[i]);
    items.erase(items.begin() + (std::ptrdiff_t)i);
    items.push_back(std::move(moved));
    return;
  }
}

void CP_SortChildren(CCodeProfileItem& item, bool lines) {
  // The children of these items are lines, which the builders have already put in line order.
  // Sorting them by text happens only on request.
  if (!lines && (item.kind == CP_ITEM_FUNCTION || item.kind == CP_ITEM_NO_FUNCTION)) return;
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_FILE:
    case CP_ITEM_UNACCOUNTED:
    case CP_ITEM_NO_SOURCE:
    case CP_ITEM_NO_FUNCTION:
    case CP_ITEM_ROOT:
      _CptSortByText(item.children);
      _CptMoveFirstToEnd(item.children, CP_ITEM_NO_SOURCE);
      // Done after "[NoSource]", so "[Unaccounted]" ends up last of all.
      _CptMoveFirstToEnd(item.children, CP_ITEM_UNACCOUNTED);
      break;
    default:
      break;
  }
  for (CCodeProfileItem& c : item.children) CP_SortChildren(c, lines);
  item.SetChildParents();
}

// Mixed items come out as files, functions, lines and instructions. Only files and functions are
// sorted by text; the other two keep the order they came in. Kinds outside these groups, such as
// "[Unaccounted]", are left out.
std::vector<CCodeProfileItem> CP_SortItemList(const std::vector<CCodeProfileItem>& items) {
  std::vector<CCodeProfileItem> files, funcs, lines, insts;
  for (const CCodeProfileItem& it : items) {
    switch (it.kind) {
      case CP_ITEM_FILE:
      case CP_ITEM_NO_SOURCE:
        files.push_back(it);
        break;
      case CP_ITEM_FUNCTION:
      case CP_ITEM_INLINED_FUNCTION:
      case CP_ITEM_NO_FUNCTION:
        funcs.push_back(it);
        break;
      case CP_ITEM_LINE:
      case CP_ITEM_NO_LINE:
        lines.push_back(it);
        break;
      case CP_ITEM_INSTRUCTION:
        insts.push_back(it);
        break;
      default:
        break;
    }
  }
  _CptSortByText(files);
  _CptSortByText(funcs);
  std::vector<CCodeProfileItem> result;
  for (auto* part : {&files, &funcs, &lines, &insts})
    for (CCodeProfileItem& it : *part) result.push_back(std::move(it));
  return result;
}

// ---- the model's builders ----

void CCodeProfileDataModel::Rebuild(bool lazy, bool sort) {
  // The call is offered together with its arguments; when it is held, nothing of the tree may be
  // touched here.
  if (HoldDuringWalk([this, lazy, sort] { Rebuild(lazy, sort); })) return;
  // Read by the function builders during BuildTree only. It is set back right after, because
  // RebuildItem uses the same builders to make the real lines.
  lazyChildren = lazy;
  CTableModel::Clear();
  // Model indexes point at items of the old tree, so the tree may be replaced only between the
  // begin and the end of the reset.
  BeginResetModel();
  ClearTree();
  // Marks name items of the tree they were made on, and identities of
  // another program's items may be this one's: the entries mark the new
  // tree afresh.
  loadFilters.marks.clear();
  coverageFilters.marks.clear();
  root = BuildTree(sort);
  lazyChildren = false;
  UpdateProfiledRanges();
  // A new tree's items hold nothing but their counts: without counts the
  // statistics are already what they would be calculated to.
  if (CPROF_GetTotalFetchCount() != 0)
    RecalcStats();
  else
    statsBasis = CurrentBasis();
  EndResetModel();
  if (loadFilters.entries.isEmpty() && coverageFilters.entries.isEmpty()) return;
  // The tree was counted before the entries marked it: the filtered counts
  // follow the marks, then the statistics once.
  ApplyFilters(loadFilters, 0, false);
  ApplyFilters(coverageFilters, 0, false);
  CalcCounts(root);
  RecalcStats();
}

CCodeProfileItem CCodeProfileDataModel::BuildTree(bool sort) {
  CCodeProfileItem r;
  r.kind = CP_ITEM_ROOT;
  if (modelFlags & CP_FLAG_GROUP_BY_FILES)
    r.children = BuildFileItems();
  else
    r.children = BuildFunctionItems(ELF_GetFuncList(), 0xFFFFFFFFu);
  // A program without items gets no "[Unaccounted]" either, so the tree stays empty.
  if (!r.children.empty()) {
    CCodeProfileItem u;
    u.kind = CP_ITEM_UNACCOUNTED;
    u.name = QStringLiteral("[Unaccounted]");
    // A fixed key gives the item the same identity in each build, wherever it stands in the list.
    u.key = 6;
    r.children.push_back(std::move(u));
  }
  if (sort) CP_SortChildren(r, sortLines);
  // Needed even after sorting was skipped, because the items were moved into their lists while
  // they were being built.
  r.SetChildParents();
  // Counts now; the statistics follow once the tree is the model's.
  CalcCounts(r);
  return r;
}

std::vector<CCodeProfileItem> CCodeProfileDataModel::BuildFileItems() {
  QList<U32> numbers;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    const QList<U32> all = ELF_GetCodeFileNumbers();
    // Removes repeated file numbers. A set has no fixed order, so the files come in a dependable
    // order only after sorting.
    const QSet<U32> unique(all.begin(), all.end());
    numbers = QList<U32>(unique.begin(), unique.end());
  }
  std::vector<CCodeProfileItem> result;
  // Two more than the files, for "[NoSource]" here and "[Unaccounted]" in BuildTree.
  result.reserve((size_t)numbers.size() + 2);
  for (U32 f : numbers) {
    CCodeProfileItem item = BuildFileItem(f);
    if (item.IsContent()) result.push_back(std::move(item));
  }
  if (!result.empty()) {
    CCodeProfileItem ns = BuildNoSourceItem();
    if (ns.IsContent()) result.push_back(std::move(ns));
  }
  return result;
}

CCodeProfileItem CCodeProfileDataModel::BuildFileItem(U32 fileNo) {
  const CAddrRange span = ELF_GetFileAddrRange(fileNo);
  if (span.size == 0 || span.start == _CPT_NONE) return CCodeProfileItem::Null();
  CCodeProfileItem item;
  // The address and size describe the span from the file's first code to its last; codeRanges
  // holds the pieces that belong to it.
  item.addr = span.start;
  item.size = span.size;
  item.codeRanges = ELF_GetFileAddrRanges(fileNo);
  item.fullPath = (modelFlags & CP_FLAG_FULL_PATHS) != 0;
  item.srcLoc = CSrcLoc(fileNo, 0, 0, 0);
  item.kind = CP_ITEM_FILE;
  item.fileIndex = fileNo;
  item.children = BuildFunctionItems(ELF_GetFileFuncs(fileNo), fileNo);
  return item;
}

CCodeProfileItem CCodeProfileDataModel::BuildNoSourceItem() {
  CCodeProfileItem item;
  item.kind = CP_ITEM_NO_SOURCE;
  item.name = QStringLiteral("[NoSource]");
  item.fileIndex = 0xFFFFFFFFu;
  item.children = BuildFunctionItems(ELF_GetFuncsWithoutLineInfo(), 0xFFFFFFFFu);
  return item;
}

std::vector<CCodeProfileItem> CCodeProfileDataModel::BuildFunctionItems(const QList<U64>& symbols, U32 fileNo) {
  // Items are large and a program has tens of thousands of functions: the
  // list is made once, with room for "[NoFunction]" and "[Unaccounted]",
  // instead of being moved to larger places as it grows.
  std::vector<CCodeProfileItem> result;
  result.reserve((size_t)symbols.size() + 2);
  for (U64 s : symbols) {
    CCodeProfileItem item = BuildFunctionItem(s);
    if (item.IsContent()) result.push_back(std::move(item));
  }
  CCodeProfileItem nf = BuildNoFunctionItem(fileNo);
  if (nf.IsContent()) result.push_back(std::move(nf));
  return result;
}

CCodeProfileItem CCodeProfileDataModel::BuildFunctionItem(U64 sym) {
  if (sym == 0) return CCodeProfileItem::Null();
  CCodeProfileItem item;
  const CAddrRange r = ELF_GetSymAddrRange(sym);
  item.dataRanges = ELF_GetDataRanges(r);
  item.srcLoc = ELF_GetFuncSrcLoc(sym);
  item.key = sym;
  item.addr = r.start;
  item.size = r.size;
  // A function without an address range has no code of its own and exists only where it was
  // inlined.
  item.kind = (r.start == _CPT_NONE || (r.start == 0 && r.size == 0)) ? CP_ITEM_INLINED_FUNCTION : CP_ITEM_FUNCTION;
  // Symbols with this pattern in their top bits are functions by definition here: their tag is not
  // asked for, and the kind chosen above is overruled.
  if ((sym >> 52) == 0xB23 && (sym & (1ull << 51))) {
    item.kind = CP_ITEM_FUNCTION;
  } else {
    const U32 tag = ELFAPI_GetSymTag(sym);
    if (tag == DW_TAG_compile_unit)
      item.kind = CP_ITEM_FILE;
    else if (tag != DW_TAG_subprogram)
      return CCodeProfileItem::Null();
  }
  // Must come before the range test, which would refuse the item for its missing range.
  if (item.kind == CP_ITEM_INLINED_FUNCTION) return item;
  if (_CptRangeRefused(r.start, r.size)) return CCodeProfileItem::Null();
  // One blank child makes the item expandable. NeedsPopulation sees that it is not content, and
  // PopulateItem puts the lines in its place.
  if (lazyChildren)
    item.children.emplace_back();
  else
    item.children = CP_BuildLineItems(QAddrRanges{r}, item.dataRanges, instItems);
  return item;
}

CCodeProfileItem CCodeProfileDataModel::BuildNoFunctionItem(U32 fileNo) {
  CCodeProfileItem item;
  item.kind = CP_ITEM_NO_FUNCTION;
  item.name = QStringLiteral("[NoFunction]");
  item.fileIndex = 0xFFFFFFFFu;
  // The file is remembered in the location only, as fileIndex says that there is none. RebuildItem
  // therefore asks the parent for the number.
  item.srcLoc = CSrcLoc(fileNo, 0, 0, 0);
  item.codeRanges = ELF_GetFileNoFuncRanges(fileNo);
  if (item.codeRanges.isEmpty()) return CCodeProfileItem::Null();
  if (lazyChildren)
    item.children.emplace_back();
  else
    item.children = CP_BuildLineItems(item.codeRanges, QAddrRanges(), instItems);
  return item;
}

// Makes lines anew without moving the item itself. Containers hand the work to their children;
// functions and "[NoFunction]" items are built again. Counts are not calculated here, so the
// caller has to do that afterwards, as PopulateItem does.
void CCodeProfileDataModel::RebuildItem(CCodeProfileItem& item) {
  CCodeProfileItem rebuilt;
  if (item.kind == CP_ITEM_FUNCTION && item.key != 0 && !lazyChildren &&
      !_CptRangeRefused(item.addr, item.size)) {
    // The function's own fields are what a new build would give (the
    // symbol's range, data and location): only its lines are made, and its
    // statistics start again as a new item's.
    CP_MoveChildrenInPlace(item.children,
                           CP_BuildLineItems(QAddrRanges{CAddrRange(item.addr, item.size)}, item.dataRanges,
                                             instItems));
    for (CCodeProfileStats& s : item.stats) s = CCodeProfileStats();
    item.id = 0;
    item.SetChildParents();
    return;
  }
  if (item.kind == CP_ITEM_FUNCTION) {
    rebuilt = BuildFunctionItem(item.key);
  } else if (item.kind == CP_ITEM_NO_FUNCTION) {
    rebuilt = BuildNoFunctionItem(item.parent ? item.parent->fileIndex : item.fileIndex);
  } else {
    for (CCodeProfileItem& c : item.children) RebuildItem(c);
    return;
  }
  // When nothing comes out of the new build, the old contents stay.
  if (!rebuilt.IsContent()) return;
  item.TakeOver(std::move(rebuilt));
}

bool CCodeProfileDataModel::NeedsPopulation(const CCodeProfileItem& item) {
  if (!item.IsContent()) return false;
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_NO_FUNCTION:
      return !item.FirstChildIsContent();
    case CP_ITEM_FILE:
    case CP_ITEM_NO_SOURCE:
      // A container is judged by its first child alone.
      return item.children.empty() || !item.children.front().HasContent();
    default:
      return false;
  }
}

// Returns true only if the item was changed. The lines and counts are made on a copy, and the item
// takes them over in one step, so it never shows lines without counts.
bool CCodeProfileDataModel::PopulateItem(CCodeProfileItem& item, bool reindex) {
  if (!NeedsPopulation(item)) return false;
  treeSerial++;
  CCodeProfileItem copy = item;
  RebuildItem(copy);
  CalcCounts(copy);
  item.TakeOver(std::move(copy));
  // The identity index holds pointers to items, and the children may have new addresses now. A
  // caller that passes false, to fill several items in a row, has to do both steps itself at the
  // end.
  if (reindex) {
    root.SetChildParents();
    RebuildIdIndex();
  }
  return true;
}

void CCodeProfileDataModel::SetRootItem(const CCodeProfileItem& item) {
  CTableModel::Clear();
  BeginResetModel();
  ClearTree();
  root = item;
  // The given item may come from the middle of another tree; as a root it has nothing above it.
  root.parent = nullptr;
  RecalcStats();
  EndResetModel();
}

// Searches the program model's tree, whichever model it is called on. The index is filled at the
// first search after a change. An unknown identity gives the null item, so the result can be used
// without a test for a pointer.
const CCodeProfileItem& CCodeProfileDataModel::FindItemById(U32 id) const {
  CCodeProfileDataModel* m = ProgramModel();
  if (!m) return CCodeProfileItem::Null();
  if (m->idIndexStale) {
    m->idIndexStale = false;
    m->itemsById.reserve(m->idIndexSize);
    m->IndexItems(m->root);
  }
  CCodeProfileItem* item = m->itemsById.value(id, nullptr);
  return item ? *item : CCodeProfileItem::Null();
}

void CCodeProfileDataModel::RebuildIdIndex() {
  // The size is remembered as room for the next filling. An index that is already empty does not
  // overwrite it, so two calls in a row do no harm.
  if (!itemsById.isEmpty()) idIndexSize = itemsById.size();
  itemsById.clear();
  idIndexStale = true;
}

void CCodeProfileDataModel::IndexItems(CCodeProfileItem& item) {
  // Of several items with one identity the last one visited stays, as an insert replaces the
  // earlier entry.
  itemsById.insert(item.GetId(), &item);
  for (CCodeProfileItem& c : item.children) IndexItems(c);
}

static void _CptAddQualifying(QAddrRanges& list, const CAddrRange& r) {
  // Accepts just what _CptRangeRefused would let through, so the profiled ranges follow the same
  // limits as the items.
  if (r.size != 0 && r.start != _CPT_NONE && r.size <= _CPT_MAX_ITEM_BYTES) list.append(r);
}

// Only marks the ranges as stale; the work is put off until ProfiledRanges is next called.
void CCodeProfileDataModel::UpdateProfiledRanges() {
  profiledRangesKept.clear();
  profiledRangesStale = true;
}

// The reference is to the kept list, whose contents are cleared by the next UpdateProfiledRanges;
// copy it to keep it longer.
const QAddrRanges& CCodeProfileDataModel::ProfiledRanges() {
  if (!profiledRangesStale) return profiledRangesKept;
  profiledRangesStale = false;
  QAddrRanges list;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    for (U32 f : ELF_GetCodeFileNumbers())
      for (const CAddrRange& r : ELF_GetFileAddrRanges(f)) _CptAddQualifying(list, r);
  }
  {
    QMutexLocker lock(&ProgramInfoMutex);
    for (U64 s : ELF_GetFuncList()) _CptAddQualifying(list, ELF_GetSymAddrRange(s));
  }
  for (const CAddrRange& r : GetDocRanges()) _CptAddQualifying(list, r);
  // Ranges of files, functions and documents can overlap, since a function's code usually lies in
  // its file's ranges too.
  UTIL_MergeAddressRanges(list, 512);
  profiledRangesKept = list;
  return profiledRangesKept;
}

QAddrRanges CCodeProfileDataModel::GetDocRanges() const {
  QAddrRanges all;
  for (auto it = docRanges.begin(); it != docRanges.end(); ++it) all += it.value();
  return all;
}

// The owner serves only as a key and is not dereferenced. A new list replaces the owner's old one
// and an empty list removes it. The ranges ProfiledRanges has kept do not change until
// UpdateProfiledRanges is called.
void CCodeProfileDataModel::SetDocRanges(const void* owner, const QAddrRanges& ranges) {
  if (ranges.isEmpty())
    docRanges.remove(owner);
  else
    docRanges.insert(owner, ranges);
}
