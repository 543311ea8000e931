// proginfo_store.h: the tables of the program information store that only
// the model's own files touch, and small helpers shared between them.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include "proginfo/proginfo.h"
#include "foundation/records.h"

// A map that keeps every value inserted under a key and yields them most
// recently inserted first; inserting a value again puts it at the front.
template <class K, class V>
class CMultiHash {
 public:
  void Insert(const K& key, const V& value) { m_map[key].prepend(value); }
  QList<V> Values(const K& key) const { return m_map.value(key); }
  bool Contains(const K& key) const { return m_map.contains(key); }
  bool IsEmpty() const { return m_map.isEmpty(); }
  void Clear() { m_map.clear(); }
  int KeyCount() const { return m_map.size(); }
  const QHash<K, QList<V>>& Map() const { return m_map; }
  V First(const K& key, const V& none) const {
    typename QHash<K, QList<V>>::const_iterator it = m_map.find(key);
    return it == m_map.end() || it->isEmpty() ? none : it->first();
  }
 private:
  QHash<K, QList<V>> m_map;
};

// Values by key in one sorted array: filled by Insert in any order and
// sorted on the first question after it. The values of one key come newest
// first, as in CMultiHash.
template <typename K, typename V>
class CSortedMultiMap {
 public:
  void Insert(const K& key, const V& value) {
    m_items.push_back({key, m_seq++, value});
    m_sorted = false;
  }
  QList<V> Values(const K& key) const {
    QList<V> out;
    for (Range r = _Range(key); r.first != r.second; ++r.first) out.append(r.first->value);
    return out;
  }
  bool Contains(const K& key) const {
    Range r = _Range(key);
    return r.first != r.second;
  }
  bool IsEmpty() const { return m_items.empty(); }
  void Reserve(size_t n) { m_items.reserve(n); }
  void Clear() {
    std::vector<Item>().swap(m_items);
    m_seq = 0;
    m_sorted = true;
  }
  V First(const K& key, const V& none) const {
    Range r = _Range(key);
    return r.first == r.second ? none : r.first->value;
  }
 private:
  struct Item {
    K key;
    U64 seq;
    V value;
  };
  typedef typename std::vector<Item>::const_iterator It;
  typedef std::pair<It, It> Range;
  Range _Range(const K& key) const {
    if (!m_sorted) {
      std::sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
        return a.key < b.key || (a.key == b.key && a.seq > b.seq);
      });
      m_sorted = true;
    }
    It lo = std::lower_bound(m_items.cbegin(), m_items.cend(), key,
                             [](const Item& a, const K& k) { return a.key < k; });
    It hi = lo;
    while (hi != m_items.cend() && hi->key == key) ++hi;
    return Range(lo, hi);
  }
  mutable std::vector<Item> m_items;
  mutable bool m_sorted = true;
  U64 m_seq = 0;
};

// One location of the line map (a CSrcLoc without its status).
struct PI_LINE_LOC {
  U32 fileNo, line, column;
};

// Addresses of the line map, kept in 32 bits above the lowest of them
// where they span less than 4 GiB (every program seen: half the room of
// whole addresses), else whole. Filled once (Reset, then PushBack).
class PI_ADDR_LIST {
 public:
  size_t size() const { return m_wide ? m_whole.size() : m_low32.size(); }
  bool empty() const { return size() == 0; }
  U64 operator[](size_t i) const { return m_wide ? m_whole[i] : m_base + m_low32[i]; }
  // Room for count addresses, all from low to high; the list emptied.
  void Reset(size_t count, U64 low, U64 high) {
    Clear();
    m_base = low;
    m_wide = count && high - low > 0xFFFFFFFFull;
    if (m_wide) m_whole.reserve(count);
    else m_low32.reserve(count);
  }
  void PushBack(U64 a) {
    if (m_wide) m_whole.push_back(a);
    else m_low32.push_back((U32)(a - m_base));
  }
  void Clear() {
    std::vector<U32>().swap(m_low32);
    std::vector<U64>().swap(m_whole);
    m_base = 0;
    m_wide = false;
  }
  // In an ascending list: the index of the first address at or above addr
  // (LowerBound), or above it (UpperBound); size() when there is none.
  size_t LowerBound(U64 addr) const {
    if (m_wide) return (size_t)(std::lower_bound(m_whole.begin(), m_whole.end(), addr) - m_whole.begin());
    if (addr <= m_base) return 0;
    if (addr - m_base > 0xFFFFFFFFull) return m_low32.size();
    return (size_t)(std::lower_bound(m_low32.begin(), m_low32.end(), (U32)(addr - m_base)) - m_low32.begin());
  }
  size_t UpperBound(U64 addr) const {
    if (m_wide) return (size_t)(std::upper_bound(m_whole.begin(), m_whole.end(), addr) - m_whole.begin());
    if (addr < m_base) return 0;
    if (addr - m_base >= 0xFFFFFFFFull) return m_low32.size();
    return (size_t)(std::upper_bound(m_low32.begin(), m_low32.end(), (U32)(addr - m_base)) - m_low32.begin());
  }
  // The list's storage, for making its pages present.
  template <class F>
  void WithStorage(const F& f) {
    if (m_wide) f(m_whole);
    else f(m_low32);
  }

 private:
  std::vector<U32> m_low32;  // address - m_base
  std::vector<U64> m_whole;
  U64 m_base = 0;
  bool m_wide = false;
};

// Locations of the line map, in 8 bytes each where every file number and
// column fits in 16 bits, else whole. Filled once (Reset, then PushBack).
class PI_LOC_LIST {
 public:
  size_t size() const { return m_wide ? m_whole.size() : m_packed.size(); }
  PI_LINE_LOC operator[](size_t i) const {
    if (m_wide) return PI_LINE_LOC{m_whole[i].fileNo, m_whole[i].line & ~kNoStmt, m_whole[i].column};
    const Packed& p = m_packed[i];
    return PI_LINE_LOC{p.fileNo, p.line & ~kNoStmt, p.column};
  }
  // Whether the location's row (the last of its file and line at the
  // address) begins a statement.
  bool IsStmt(size_t i) const { return ((m_wide ? m_whole[i].line : m_packed[i].line) & kNoStmt) == 0; }
  // Room for count locations, none with a file number or column above the
  // ones given; the list emptied.
  void Reset(size_t count, U32 maxFileNo, U32 maxColumn) {
    Clear();
    m_wide = maxFileNo > 0xFFFFu || maxColumn > 0xFFFFu;
    if (m_wide) m_whole.reserve(count);
    else m_packed.reserve(count);
  }
  void PushBack(const PI_LINE_LOC& l, bool stmt) {
    const U32 line = l.line | (stmt ? 0 : kNoStmt);
    if (m_wide) m_whole.push_back(PI_LINE_LOC{l.fileNo, line, l.column});
    else m_packed.push_back(Packed{line, (U16)l.fileNo, (U16)l.column});
  }
  void Clear() {
    std::vector<Packed>().swap(m_packed);
    std::vector<PI_LINE_LOC>().swap(m_whole);
    m_wide = false;
  }
  // The list's storage, for making its pages present.
  template <class F>
  void WithStorage(const F& f) {
    if (m_wide) f(m_whole);
    else f(m_packed);
  }

 private:
  // The statement flag lies in the top bit of the line, which no source
  // reaches: the locations take no more room for it.
  static const U32 kNoStmt = 1u << 31;
  struct Packed {
    U32 line;
    U16 fileNo, column;
  };
  std::vector<Packed> m_packed;
  std::vector<PI_LINE_LOC> m_whole;
  bool m_wide = false;
};

struct PROGINFO_STORE {
  bool multiPieceWarned = false;         // multi-piece warning logged for this file
  U64 skippedLineRowCount = 0;       // rows the last line mapping skipped
  QStringList producerList;         // distinct producer texts of the units
  QHash<U32, QString> srcFilePaths; // file number -> cleaned path
  QHash<U32, QString> srcFileNames; // file number -> file name
  QHash<QByteArray, U32> fileNoByRawPath;  // raw path bytes -> file number
  QHash<QString, U32> fileNoByCleanPath;   // cleaned path -> file number
  QHash<U32, QString> cleanPathByFileNo;   // file number -> cleaned path that holds it
  ELF_SYM_HANDLES elfSymList;       // kept ELF symbols, table order
  // The kept symbols by address: at the i-th address of elfSymAddrList the
  // entries elfSymAddrStart[i] up to elfSymAddrStart[i + 1] of
  // elfSymsByAddr, numbers in elfSymList in the order a look-up gives them
  // (see PI_ElfSymsAt).
  std::vector<U64> elfSymAddrList;  // distinct addresses, ascending
  std::vector<U32> elfSymAddrStart; // per address, one more at the end
  std::vector<U32> elfSymsByAddr;
  ELF_SYM_HANDLES elfFuncSymList;   // between two build steps only
  ELF_SYM_HANDLES inlinedSubroutineList, subprogramList, namespaceList, compUnitList, typeList;
  // Code the linker removed, whose debugging information it moved to
  // address 0 over the code there (ELF_FindRemovedFuncs): judged only where
  // 0 holds code and the symbol table lists functions.
  bool removedJudged = false;
  QSet<U64> removedFuncs;           // offsets of the removed functions' entries
  QSet<U64> keptAtZeroUnits;        // offsets of the units with a kept function at 0
  U64 removedEnd = 0;               // highest end of a removed function's range
  // The line map in sorted arrays (see PI_SetLineMap).
  PI_ADDR_LIST lineAddrs;           // distinct row addresses, ascending
  std::vector<U32> lineLocStart;    // per address: its first entry of lineLocs, one more at the end
  PI_LOC_LIST lineLocs;             // locations at each address, line-table order
  std::vector<U64> lineRepeatAddrs; // addresses of two or more rows (repeats too), ascending
  QHash<ELF_SYM_HANDLE, bool> unitsEntryExact;   // per unit: its functions are entered at their first address
  std::vector<U64> lineKeys;        // (file, line) keys with statement addresses, ascending
  std::vector<U32> lineKeyStart;    // per key: its first entry of lineKeyAddrs, one more at the end
  PI_ADDR_LIST lineKeyAddrs;        // statement addresses of each key, descending
  QHash<U32, U64> fileLowAddr, fileHighAddr;
  CMultiHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> inlineExpansions;
  std::vector<FUNC_INTERVAL> funcIntervals;   // while the function tree is built
  CMultiHash<U32, ELF_SYM_HANDLE> funcsByFile;
  QHash<U32, CAddrRange> fileAddrSpan;
  QHash<U32, QAddrRanges> fileAddrRanges;   // merged code ranges per file
  QHash<U32, QAddrRanges> fileFuncRanges;   // derived: ranges of the file's functions
  QHash<U32, QAddrRanges> fileNoFuncRanges; // derived: code outside its functions
  ELF_SYM_HANDLES globalSymbolList;
  /* built on first use */
  ELF_SYM_HANDLES funcsWithoutLineInfo;
  CMultiHash<U64, ELF_SYM_HANDLE> funcAtAddrCache;
  QHash<ELF_SYM_HANDLE, QString> symNameCache;
  // Names as shown, for the two name preferences in symDisplayNamePrefs
  // (bit 0 class prefix, bit 1 signature; -1 none yet).
  QHash<ELF_SYM_HANDLE, QString> symDisplayNameCache;
  int symDisplayNamePrefs = -1;
  QHash<ELF_SYM_HANDLE, QString> indexNameCache;  // demangled own names of name-index hits
  QHash<ELF_SYM_HANDLE, U32> symTagCache;
  QHash<ELF_SYM_HANDLE, U64> symSizeCache;
  QHash<ELF_SYM_HANDLE, U32> symAccessCache;
  QHash<ELF_SYM_HANDLE, QString> symScopePrefixCache, paramTypeListCache;
  QHash<ELF_SYM_HANDLE, ELF_SYM_LOC> symLocationCache;
  QHash<ELF_SYM_HANDLE, CSrcLoc> symDeclSrcLocCache, funcSrcLocCache, inlineCallSrcLocCache;
  CMultiHash<U64, ELF_SYM_HANDLE> globalSymsByDeclLine;
  ELF_NAME_INDEX globalSymsByNameHash, typesByNameHash, elfSymsByNameHash, localSymsByNameHash;
  // Answers of name look-ups that leave the local scope out, by the kinds
  // asked for (globals, types, ELF symbols, ordered: one bit each).
  QHash<QString, ELF_SYM_HANDLES> nameLookupCache[16];
  ELF_ADDR_INDEX globalSymsByAddr, localSymsByAddr;
  ELF_SYM_HANDLES localScopeSyms;
  QHash<U32, bool> fileExistsCache;
  QHash<U32, U64> fileCodeSizeCache;
  QHash<QString, I64> fileCodeLineCache;
  QHash<QString, QAddrRanges> srcLineAddrRangesCache;
  QHash<U32, U32> fileNoAliases;
  CMultiHash<QString, MACRO_DEF> macroTable;
  QHash<U32, std::vector<U32>> codeLinesByFile;  // sorted lines with code, per file
  QHash<U32, U32> maxDeclLineByFile;             // highest declaration line, per file
};
extern PROGINFO_STORE PI;

// The memoised answer for a handle: computed once, stored whatever it is.
template <class K, class V, class F>
V PI_Memo(QHash<K, V>& cache, const K& key, F compute) {
  QMutexLocker lock(&ProgramInfoMutex);
  typename QHash<K, V>::const_iterator it = cache.constFind(key);
  if (it != cache.constEnd()) return it.value();
  V value = compute();
  cache.insert(key, value);
  return value;
}

// One row of the line map as the build gathers it.
struct PI_LINE_ROW {
  U64 addr;
  U32 fileNo, line, column;
  U32 stmt;                         // the row counts for line -> address
};
// Fills the line map from rows in line-table order: the locations at each
// address (of several rows with one file and line the first is kept, placed
// where the last stands), the statement addresses of each line, and the
// lowest and highest row address of each file.
void PI_SetLineMap(const std::vector<PI_LINE_ROW>& rows);
// The path of every file number each unit's line rows name, unit by unit,
// in the order the rows first name them ("" for a number without a path);
// the rows are not read for it.
void PI_ForEachRowPath(const std::function<void(const char*)>& visit);
// Whether ELF_BuildLineMap may take rows the reader tells rise in address
// in one pass (the default); false makes it size the map first always.
void PI_SetLineMapOnePass(bool allowed);
// Rows of the line tables ELF_BuildLineMap reads ahead and gives back at a
// time; 0 (the default) chooses by the number of rows.
void PI_SetLineReadStep(U32 rows);
// Whether ELF_Open builds the line map on a thread of its own beside other
// steps (the default); false builds it on the opening thread first.
void PI_SetLineMapBeside(bool beside);
// Whether an address is a row address; its locations in line-table order.
bool PI_HasLocsAt(U64 addr);
CSrcLocs PI_LocsAt(U64 addr);
// The location shown at the i-th row address: the last of its statement
// locations, else its last one; invalid when it has none.
CSrcLoc PI_LastLocAtRow(size_t i);
// A row begins at the address and one of its locations begins a statement.
bool PI_StmtAt(U64 addr);
// Statement addresses of a (file, line) key, highest first; the highest.
bool PI_HasLineAddrs(U64 key);
QList<U64> PI_LineAddrsOf(U64 key);
U64 PI_FirstLineAddr(U64 key);      // all ones when none
// Path of row i of the program, read in place (ELFAPI_GetSrcLineRows) with
// its unit's paths, as ELFAPI_GetSrcLine gives it.
const char* PI_LineRowPath(const struct DwarfLineRow& row, const char* const* paths, U32 pathCount, U32 i);

// The kept ELF symbols at an address as entries first to last of
// PI.elfSymsByAddr (first == last when there are none): the latest in table
// order first, except that a function-like symbol among them is given once
// more in front when the latest is not one.
void PI_ElfSymsAt(U64 addr, size_t* first, size_t* last);

// Key of a (file, line) pair in the line tables.
inline U64 PI_LineKey(U32 fileNo, U32 line) { return (U64)fileNo << 32 | line; }
inline U64 PI_LineKey(const CSrcLoc& l) { return PI_LineKey(l.fileNo, l.line); }
// End of a range: start + size, all ones when that overflows.
inline U64 PI_End(U64 start, U64 size) { U64 e = start + size; return e < start ? ~0ull : e; }
// Text of a reader byte string, one character per byte.
inline QString PI_Latin1(const char* s) { return s ? QString::fromLatin1(s) : QString(); }
// The image test: the unrelocated address is not below the program image.
bool PI_PassesImageTest(U64 addr);
// Whether code may start at the address: debugging information of code the
// linker removed sits at 0, so 0 counts only inside an executable section.
bool PI_IsCodeStart(U64 addr);
// A code piece moved down to instruction alignment, size kept: assembler
// routines carry the Thumb bit in their DWARF start as in their symbol.
ELF_ADDR_RANGE PI_AlignCodePiece(const ELF_ADDR_RANGE& piece);
// Lines of a file that have code, ascending (built on first use).
const std::vector<U32>& PI_CodeLines(U32 fileNo);
// The reader is opening or closing a file: its current file is listed but
// not valid. Nothing may open or close another file then.
bool PI_ReaderBusy();
// Appends the hits under key of a name index whose own name is name, order kept.
void PI_KeepNamed(const ELF_NAME_INDEX& index, U32 key, const QString& name, ELF_SYM_HANDLES& out);
// Function-like ELF symbol: function, Thumb function or untyped weak.
bool PI_IsFunctionLikeElfSym(ELF_SYM_HANDLE h);
