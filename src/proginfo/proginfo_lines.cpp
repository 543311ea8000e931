// proginfo_lines.cpp: registration of the program's source files and the
// mapping between code addresses and source lines in both directions.

#include <QDir>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/alloc.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo_store.h"

void ELF_AddSrcFile(const char* path) {
  QMutexLocker lock(&ProgramInfoMutex);
  U32 n = ELF_GetFileNoOfCStr(path);
  if (PI.srcFilePaths.contains(n)) return;
  QString p = QDir::cleanPath(VxFile::NormalizePath(PI_Latin1(path)));
  QString name = ELF_GetPathFileName(p);
  PI.srcFilePaths[n] = p;
  PI.srcFileNames[n] = name;
}

void ELF_AddCompUnitSrcFiles() {
  QMutexLocker lock(&ProgramInfoMutex);
  if (!ELFAPI_IsFileValid(CurElfFile)) return;
  U32 units = ELFAPI_GetListedDieCount(CurElfFile, ELF_LIST_UNITS);
  for (U32 m = 0; m < units; m++) {
    ELF_AddSrcFile(QByteArray(STR_ToUtf8(ELF_GetCompUnitPath(m))).constData());
    DwarfDie* cu = ELFAPI_GetListedDie(CurElfFile, ELF_LIST_UNITS, m);
    if (!cu || !ELFAPI_HasOwnAttr(cu, AT_stmt_list)) continue;
    const char** files = nullptr;
    I64 count = 0;
    DwarfError err;
    if (dwarf_srcfiles(cu, &files, &count, &err) != 0 || !files) count = 0;
    for (I64 k = 0; k < count; k++) ELF_AddSrcFile(files[k] ? files[k] : "");
  }
}

// Makes the pages of a large array reserved for filling present at once:
// one call costs far less than a fault on each page. Advice only.
// Elements from, from + 1, ... below to; the whole array by default.
template <class T>
static void _Prefault(const std::vector<T>& v, size_t from = 0, size_t to = ~(size_t)0) {
  if (to > v.capacity()) to = v.capacity();
  if (from >= to || (to - from) * sizeof(T) < (256u << 10)) return;
  SYS_MEM_Populate(const_cast<T*>(v.data() + from), (to - from) * sizeof(T));
}

// A gathered row in 16 bytes, used while every address fits in 32 bits and
// every column in 31 (the statement flag takes the top bit).
struct PI_LINE_ROW32 {
  U32 addr, fileNo, line, columnStmt;
};

static inline U64 _Addr(const PI_LINE_ROW& r) { return r.addr; }
static inline U32 _File(const PI_LINE_ROW& r) { return r.fileNo; }
static inline U32 _Line(const PI_LINE_ROW& r) { return r.line; }
static inline U32 _Column(const PI_LINE_ROW& r) { return r.column; }
static inline bool _Stmt(const PI_LINE_ROW& r) { return r.stmt != 0; }
static inline U64 _Addr(const PI_LINE_ROW32& r) { return r.addr; }
static inline U32 _File(const PI_LINE_ROW32& r) { return r.fileNo; }
static inline U32 _Line(const PI_LINE_ROW32& r) { return r.line; }
static inline U32 _Column(const PI_LINE_ROW32& r) { return r.columnStmt & 0x7FFFFFFFu; }
static inline bool _Stmt(const PI_LINE_ROW32& r) { return (r.columnStmt >> 31) != 0; }

// A location of one address as the map takes it, with the statement flag
// of the last of its rows.
struct _GroupLoc {
  PI_LINE_LOC loc;
  bool stmt;
};

// Locations of the rows at one address, the group's rows g to e in address
// order (at gives the k-th): of several rows with one file and line the
// first is kept, placed where the last stands, with the statement flag of
// the last that does not merely repeat the row before it (a repeat adds no
// row to the line table a debugger reads).
template <class At>
static void _GroupLocs(const At& at, size_t g, size_t e, std::vector<_GroupLoc>& here) {
  here.clear();
  for (const size_t first = g; g < e; g++) {
    const auto& r = at(g);
    if (g > first && _File(at(g - 1)) == _File(r) && _Line(at(g - 1)) == _Line(r)) continue;
    bool moved = false;
    for (size_t k = 0; k < here.size() && !moved; k++)
      if (here[k].loc.fileNo == _File(r) && here[k].loc.line == _Line(r)) {
        _GroupLoc first = here[k];
        first.stmt = _Stmt(r);
        here.erase(here.begin() + (std::ptrdiff_t)k);
        here.push_back(first);
        moved = true;
      }
    if (!moved) here.push_back(_GroupLoc{PI_LINE_LOC{_File(r), _Line(r), _Column(r)}, _Stmt(r)});
  }
}

// Builds the address side of the map one address at a time, the groups
// coming in address order, into arrays reserved up front (at their final
// sizes, or for the locations at most a little more).
class _AddrMapBuilder {
 public:
  // Room for the given addresses and locations, as PI_ADDR_LIST::Reset and
  // PI_LOC_LIST::Reset take them; with prefault set the arrays' pages are
  // made present at once.
  _AddrMapBuilder(size_t groups, size_t locs, U64 low, U64 high, U32 maxFileNo, U32 maxColumn, bool prefault) {
    PI.lineAddrs.Reset(groups, low, high);
    PI.lineLocStart.reserve(groups + 1);
    PI.lineLocs.Reset(locs, maxFileNo, maxColumn);
    // Without, their pages are made present a stretch at a time as they
    // fill (reserved for more than they may take, they are not made
    // present whole).
    m_ahead = !prefault;
    if (!prefault) return;
    PI.lineAddrs.WithStorage([](const auto& v) { _Prefault(v); });
    _Prefault(PI.lineLocStart);
    PI.lineLocs.WithStorage([](const auto& v) { _Prefault(v); });
  }
  // The rows g to e of one address (at gives the k-th, table order).
  template <class At>
  void Add(const At& at, size_t g, size_t e) {
    U64 a = _Addr(at(g));
    const bool repeat = e - g >= 2;
    _GroupLocs(at, g, e, m_here);
    // Lowest and highest row address per file, one file run at a time.
    for (; g < e; g++) {
      U32 f = _File(at(g));
      if (f != m_lastFile) {
        _FlushFile();
        m_lastFile = f;
        m_low = m_high = a;
      }
      if (a < m_low) m_low = a;
      if (a > m_high) m_high = a;
    }
    if (m_ahead) {
      PI.lineAddrs.WithStorage([this](const auto& v) { m_addrsAhead.Fill(v); });
      m_startsAhead.Fill(PI.lineLocStart);
      PI.lineLocs.WithStorage([this](const auto& v) { m_locsAhead.Fill(v); });
    }
    PI.lineAddrs.PushBack(a);
    if (repeat) PI.lineRepeatAddrs.push_back(a);
    PI.lineLocStart.push_back((U32)PI.lineLocs.size());
    for (const _GroupLoc& l : m_here) PI.lineLocs.PushBack(l.loc, l.stmt);
  }
  void Finish() {
    _FlushFile();
    PI.lineLocStart.push_back((U32)PI.lineLocs.size());
    if (m_ahead) {
      PI.lineAddrs.WithStorage([this](const auto& v) { m_addrsAhead.Done(v); });
      m_startsAhead.Done(PI.lineLocStart);
      PI.lineLocs.WithStorage([this](const auto& v) { m_locsAhead.Done(v); });
    }
  }

 private:
  void _FlushFile() {
    if (m_lastFile == 0xFFFFFFFFu) return;
    QHash<U32, U64>::iterator lo = PI.fileLowAddr.find(m_lastFile);
    if (lo == PI.fileLowAddr.end() || m_low < lo.value()) PI.fileLowAddr[m_lastFile] = m_low;
    if (m_high > PI.fileHighAddr.value(m_lastFile, 0)) PI.fileHighAddr[m_lastFile] = m_high;
  }
  std::vector<_GroupLoc> m_here;
  bool m_ahead = false;
  SYS_MEM_PagesAhead m_addrsAhead, m_startsAhead, m_locsAhead;
  U32 m_lastFile = 0xFFFFFFFFu;
  U64 m_low = 0, m_high = 0;
};

// The address side of the map from n rows in address order (at gives the
// k-th, table order kept among rows of one address).
template <class At>
static void _SetAddrMap(size_t n, const At& at) {
  // Sizes first, so that every array is made once at its final size.
  size_t groups = 0, locs = 0;
  U32 maxFileNo = 0, maxColumn = 0;
  std::vector<_GroupLoc> here;
  for (size_t g = 0; g < n;) {
    size_t e = g + 1;
    while (e < n && _Addr(at(e)) == _Addr(at(g))) e++;
    _GroupLocs(at, g, e, here);
    groups++;
    locs += here.size();
    for (const _GroupLoc& l : here) {
      maxFileNo = std::max(maxFileNo, l.loc.fileNo);
      maxColumn = std::max(maxColumn, l.loc.column);
    }
    g = e;
  }
  _AddrMapBuilder map(groups, locs, n ? _Addr(at(0)) : 0, n ? _Addr(at(n - 1)) : 0, maxFileNo, maxColumn, true);
  for (size_t g = 0; g < n;) {
    size_t e = g + 1;
    while (e < n && _Addr(at(e)) == _Addr(at(g))) e++;
    map.Add(at, g, e);
    g = e;
  }
  map.Finish();
}

static void _ClearLineMap() {
  PI.lineAddrs.Clear();
  std::vector<U32>().swap(PI.lineLocStart);
  PI.lineLocs.Clear();
  std::vector<U64>().swap(PI.lineRepeatAddrs);
  std::vector<U64>().swap(PI.lineKeys);
  std::vector<U32>().swap(PI.lineKeyStart);
  PI.lineKeyAddrs.Clear();
  PI.fileLowAddr.clear();
  PI.fileHighAddr.clear();
}

// Room for the line side at its sizes (keys, their addresses and the
// addresses' bounds), its pages made present at once.
static void _ReserveKeyMap(size_t keys, size_t addrs, U64 low, U64 high) {
  PI.lineKeys.reserve(keys);
  PI.lineKeyStart.reserve(keys + 1);
  PI.lineKeyAddrs.Reset(addrs, low, high);
  _Prefault(PI.lineKeys);
  _Prefault(PI.lineKeyStart);
  PI.lineKeyAddrs.WithStorage([](const auto& v) { _Prefault(v); });
}

template <class Row>
static void _SetKeyMap(std::vector<Row>& rows);

// Takes the rows: the statement rows are sorted in their place.
template <class Row>
static void _SetLineMap(std::vector<Row>& rows) {
  QMutexLocker lock(&ProgramInfoMutex);
  _ClearLineMap();
  // Tables of a program linked in unit order often list their rows by
  // address already: then they are taken as they stand. Else they go by
  // address through row numbers (a quarter of the rows' own size), table
  // order kept among rows of one address.
  bool sorted = std::is_sorted(rows.begin(), rows.end(),
                               [](const Row& a, const Row& b) { return _Addr(a) < _Addr(b); });
  if (sorted) {
    _SetAddrMap(rows.size(), [&rows](size_t k) -> const Row& { return rows[k]; });
  } else {
    std::vector<U32> order(rows.size());
    for (U32 i = 0; i < (U32)rows.size(); i++) order[i] = i;
    std::sort(order.begin(), order.end(), [&rows](U32 a, U32 b) {
      return _Addr(rows[a]) != _Addr(rows[b]) ? _Addr(rows[a]) < _Addr(rows[b]) : a < b;
    });
    _SetAddrMap(rows.size(), [&rows, &order](size_t k) -> const Row& { return rows[order[k]]; });
  }

  // The address order is no longer needed: the statement rows are taken
  // in the rows' own array.
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); i++)
    if (_Stmt(rows[i])) rows[kept++] = rows[i];
  rows.resize(kept);
  _SetKeyMap(rows);
}

// The line side of the map from the statement rows in line-table order:
// by (file, line) and address, repeats dropped, sorted in their array.
template <class Row>
static void _SetKeyMap(std::vector<Row>& rows) {
  auto key = [](const Row& r) { return PI_LineKey(_File(r), _Line(r)); };
  auto less = [&](const Row& a, const Row& b) {
    U64 ka = key(a), kb = key(b);
    return ka != kb ? ka < kb : _Addr(a) < _Addr(b);
  };
  auto same = [&](const Row& a, const Row& b) { return key(a) == key(b) && _Addr(a) == _Addr(b); };
  // The sorted rows as pieces of the array, in order. A unit's table lists
  // the rows of one file together: where every file's rows form one run,
  // each run is sorted on its own (small, so fast) and the runs are taken
  // by file; else the whole array is sorted.
  struct Piece {
    size_t b, e;
    U32 file;
  };
  // Tables that change file every few rows (inlined code) are sorted
  // whole at once, without first listing their many runs.
  std::vector<Piece> pieces;
  const size_t maxRuns = rows.size() / 64 + 64;
  bool runs = true;
  for (size_t i = 0; i < rows.size() && runs;) {
    size_t e = i + 1;
    while (e < rows.size() && _File(rows[e]) == _File(rows[i])) e++;
    pieces.push_back(Piece{i, e, _File(rows[i])});
    runs = pieces.size() <= maxRuns;
    i = e;
  }
  if (runs) {
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.file < b.file; });
    for (size_t k = 1; k < pieces.size() && runs; k++) runs = pieces[k].file != pieces[k - 1].file;
  }
  if (runs) {
    for (Piece& r : pieces) {
      std::sort(rows.begin() + (std::ptrdiff_t)r.b, rows.begin() + (std::ptrdiff_t)r.e, less);
      r.e = (size_t)(std::unique(rows.begin() + (std::ptrdiff_t)r.b, rows.begin() + (std::ptrdiff_t)r.e, same) -
                     rows.begin());
    }
  } else {
    std::sort(rows.begin(), rows.end(), less);
    rows.erase(std::unique(rows.begin(), rows.end(), same), rows.end());
    pieces.assign(1, Piece{0, rows.size(), 0});
  }
  // Pieces hold different files: a key never spans two.
  size_t keys = 0, addrs = 0;
  U64 low = ~0ull, high = 0;
  for (const Piece& r : pieces) {
    addrs += r.e - r.b;
    for (size_t g = r.b; g < r.e; g++) {
      if (g == r.b || key(rows[g]) != key(rows[g - 1])) keys++;
      low = std::min(low, _Addr(rows[g]));
      high = std::max(high, _Addr(rows[g]));
    }
  }
  _ReserveKeyMap(keys, addrs, low, high);
  for (const Piece& r : pieces) {
    for (size_t g = r.b; g < r.e;) {
      size_t e = g;
      U64 k = key(rows[g]);
      while (e < r.e && key(rows[e]) == k) e++;
      PI.lineKeys.push_back(k);
      PI.lineKeyStart.push_back((U32)PI.lineKeyAddrs.size());
      for (size_t x = e; x > g; x--) PI.lineKeyAddrs.PushBack(_Addr(rows[x - 1]));
      g = e;
    }
  }
  PI.lineKeyStart.push_back((U32)PI.lineKeyAddrs.size());
}

// A statement row as the one pass keeps it for the line side: its file is
// that of the run of rows it lies in.
template <class Addr>
struct _StmtRow {
  Addr addr;
  U32 line;
};
// The gathered statement rows first to end - 1 name one file.
struct _FileRun {
  U32 first, end, file;
};

// The line side of the map, as _SetKeyMap makes it, from statement rows in
// line-table order whose files the runs give: by (file, line) and address,
// repeats dropped. Each file's rows are sorted in their place (those of a
// file named in several runs gathered, sorted and put back in turn), and
// the rows' pages go back as the line side takes them.
template <class Row>
static void _SetKeyMapRuns(std::vector<Row>& rows, std::vector<_FileRun>& runs) {
  std::stable_sort(runs.begin(), runs.end(), [](const _FileRun& a, const _FileRun& b) { return a.file < b.file; });
  auto less = [](const Row& a, const Row& b) { return a.line != b.line ? a.line < b.line : a.addr < b.addr; };
  auto from = [&rows](U32 i) { return rows.begin() + (std::ptrdiff_t)i; };
  {
    std::vector<Row> gathered;
    for (size_t g = 0; g < runs.size();) {
      size_t e = g + 1;
      while (e < runs.size() && runs[e].file == runs[g].file) e++;
      if (e - g == 1) {
        std::sort(from(runs[g].first), from(runs[g].end), less);
      } else {
        gathered.clear();
        for (size_t k = g; k < e; k++) gathered.insert(gathered.end(), from(runs[k].first), from(runs[k].end));
        std::sort(gathered.begin(), gathered.end(), less);
        typename std::vector<Row>::const_iterator at = gathered.begin();
        for (size_t k = g; k < e; k++) {
          std::copy(at, at + (runs[k].end - runs[k].first), from(runs[k].first));
          at += runs[k].end - runs[k].first;
        }
      }
      g = e;
    }
  }
  // Every row of each file in turn, repeats of one line and address
  // dropped: visit(file, row, whether it starts a key), then runDone(run).
  auto each = [&](const auto& visit, const auto& runDone) {
    bool open = false;
    U32 file = 0, line = 0;
    U64 addr = 0;
    for (const _FileRun& run : runs) {
      if (!open || run.file != file) {
        open = false;
        file = run.file;
      }
      for (U32 i = run.first; i < run.end; i++) {
        const Row& r = rows[i];
        if (open && r.line == line && (U64)r.addr == addr) continue;
        visit(file, r, !open || r.line != line);
        open = true;
        line = r.line;
        addr = r.addr;
      }
      runDone(run);
    }
  };
  size_t keys = 0, addrs = 0;
  U64 low = ~0ull, high = 0;
  each([&](U32, const Row& r, bool newKey) {
    keys += newKey ? 1 : 0;
    addrs++;
    low = std::min<U64>(low, r.addr);
    high = std::max<U64>(high, r.addr);
  }, [](const _FileRun&) {});
  _ReserveKeyMap(keys, addrs, low, high);
  // A key's addresses go in descending.
  std::vector<U64> here;
  auto flush = [&here]() {
    for (std::vector<U64>::const_reverse_iterator a = here.rbegin(); a != here.rend(); ++a)
      PI.lineKeyAddrs.PushBack(*a);
    here.clear();
  };
  SYS_MEM_PagesPassed passed(rows);
  each([&](U32 file, const Row& r, bool newKey) {
    if (newKey) {
      flush();
      PI.lineKeys.push_back(PI_LineKey(file, r.line));
      PI.lineKeyStart.push_back((U32)PI.lineKeyAddrs.size());
    }
    here.push_back(r.addr);
  }, [&passed](const _FileRun& run) { passed.Passed(run.first, run.end); });
  flush();
  PI.lineKeyStart.push_back((U32)PI.lineKeyAddrs.size());
}

void PI_SetLineMap(const std::vector<PI_LINE_ROW>& rows) {
  std::vector<PI_LINE_ROW> own(rows);
  _SetLineMap(own);
}

static I64 _AddrIndex(U64 addr) {
  const PI_ADDR_LIST& v = PI.lineAddrs;
  size_t i = v.LowerBound(addr);
  return i < v.size() && v[i] == addr ? (I64)i : -1;
}

static I64 _KeyIndex(U64 key) {
  const std::vector<U64>& v = PI.lineKeys;
  std::vector<U64>::const_iterator it = std::lower_bound(v.begin(), v.end(), key);
  return it != v.end() && *it == key ? (I64)(it - v.begin()) : -1;
}

bool PI_HasLocsAt(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  return _AddrIndex(addr) >= 0;
}

CSrcLocs PI_LocsAt(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  CSrcLocs out;
  I64 i = _AddrIndex(addr);
  if (i < 0 || (size_t)i + 1 >= PI.lineLocStart.size()) return out;
  U32 b = PI.lineLocStart[(size_t)i], e = PI.lineLocStart[(size_t)i + 1];
  out.reserve((int)(e - b));
  for (U32 k = b; k < e; k++) {
    const PI_LINE_LOC l = PI.lineLocs[k];
    out.append(CSrcLoc(l.fileNo, l.line, l.column, 0));
  }
  return out;
}

CSrcLoc PI_LastLocAtRow(size_t i) {
  if (i + 1 >= PI.lineLocStart.size()) return CSrcLoc();
  U32 b = PI.lineLocStart[i], e = PI.lineLocStart[i + 1];
  if (b >= e || e > PI.lineLocs.size()) return CSrcLoc();
  // The last statement location, else the last one.
  U32 k = e - 1;
  while (k > b && !PI.lineLocs.IsStmt(k)) k--;
  if (!PI.lineLocs.IsStmt(k)) k = e - 1;
  const PI_LINE_LOC l = PI.lineLocs[k];
  return CSrcLoc(l.fileNo, l.line, l.column, 0);
}

bool PI_StmtAt(U64 addr) {
  QMutexLocker lock(&ProgramInfoMutex);
  const I64 i = _AddrIndex(addr);
  if (i < 0 || (size_t)i + 1 >= PI.lineLocStart.size()) return false;
  const U32 b = PI.lineLocStart[(size_t)i], e = PI.lineLocStart[(size_t)i + 1];
  for (U32 k = b; k < e && k < PI.lineLocs.size(); k++)
    if (PI.lineLocs.IsStmt(k)) return true;
  return false;
}

bool PI_HasLineAddrs(U64 key) {
  QMutexLocker lock(&ProgramInfoMutex);
  return _KeyIndex(key) >= 0;
}

QList<U64> PI_LineAddrsOf(U64 key) {
  QMutexLocker lock(&ProgramInfoMutex);
  QList<U64> out;
  I64 i = _KeyIndex(key);
  if (i < 0 || (size_t)i + 1 >= PI.lineKeyStart.size()) return out;
  U32 b = PI.lineKeyStart[(size_t)i], e = PI.lineKeyStart[(size_t)i + 1];
  out.reserve((int)(e - b));
  for (U32 k = b; k < e; k++) out.append(PI.lineKeyAddrs[k]);
  return out;
}

U64 PI_FirstLineAddr(U64 key) {
  QMutexLocker lock(&ProgramInfoMutex);
  I64 i = _KeyIndex(key);
  if (i < 0 || (size_t)i + 1 >= PI.lineKeyStart.size()) return ~0ull;
  U32 b = PI.lineKeyStart[(size_t)i], e = PI.lineKeyStart[(size_t)i + 1];
  return b < e ? PI.lineKeyAddrs[b] : ~0ull;
}

const char* PI_LineRowPath(const DwarfLineRow& row, const char* const* paths, U32 pathCount, U32 i) {
  const char* p = row.file < pathCount ? paths[row.file] : nullptr;
  if (p) return p;
  ELF_SRC_LINE one = ELF_SRC_LINE{};
  return ELFAPI_GetSrcLine(CurElfFile, i, &one) == 0 ? one.path : nullptr;
}

// One row of the line tables as the map takes it.
struct _MapRow {
  U64 addr;
  U32 fileNo, line, column;
  bool isStmt;
};

static U32 _lineReadStep;

void PI_SetLineReadStep(U32 rows) { _lineReadStep = rows; }

// Rows of the line tables read ahead and given back at a time.
static U32 _LineReleaseStep(U32 n) {
  return _lineReadStep ? _lineReadStep : std::max<U32>(ELF_SRC_LINE_FIRST_ROWS, n / 128 + 1);
}

// Reads the rows of the units that start in first to end - 1 on a thread
// of its own while the rows before first are visited; one thread for the
// whole pass (starting one for each step took longer than its reading).
class _RowsAhead {
 public:
  ~_RowsAhead() {
    {
      std::lock_guard<std::mutex> l(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  // False when no thread could be started: the rows are then left unread.
  bool Start(U32 first, U32 end) {
    Wait();
    if (first >= end) return true;
    if (!m_thread.joinable()) {
      try {
        m_thread = std::thread(&_RowsAhead::_Run, this);
      } catch (...) {
        return false;
      }
    }
    std::lock_guard<std::mutex> l(m_mutex);
    m_first = first;
    m_end = end;
    m_busy = true;
    m_cv.notify_all();
    return true;
  }
  void Wait() {
    std::unique_lock<std::mutex> l(m_mutex);
    m_cv.wait(l, [this] { return !m_busy; });
  }

 private:
  void _Run() {
    std::unique_lock<std::mutex> l(m_mutex);
    for (;;) {
      m_cv.wait(l, [this] { return m_stop || m_busy; });
      if (m_stop) return;
      U32 first = m_first, end = m_end;
      l.unlock();
      ELFAPI_ReadSrcLinesAhead(CurElfFile, first, end);
      l.lock();
      m_busy = false;
      m_cv.notify_all();
    }
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::thread m_thread;
  U32 m_first = 0, m_end = 0;
  bool m_busy = false, m_stop = false;
};

// Offers the rows of the line tables, in table order, as the map takes
// them (see ELF_BuildLineMap) to visit; the rows it passes over are counted
// when count is set. The reader reads the units' rows a step ahead of the
// visit, on a thread of its own; with release set, they are given back
// as they are passed, 32,768 at a time (a hundred-and-twenty-eighth of them
// in the largest programs), and onRelease() is called after each step.
// *anyStmt (when given) tells whether any row of the tables, taken or not,
// is a statement row.
template <class Visit, class OnRelease>
static void _VisitLineRows(U32 n, bool count, bool release, bool* anyStmt, const Visit& visit,
                           const OnRelease& onRelease) {
  const bool relocated = ELFAPI_GetRelocRangeCount() != 0;
  U32 prevFile = 0, prevLine = 0;
  const char* lastPath = nullptr;
  U32 lastFileNo = ELF_GetFileNoOfCStr("");
  const U32 releaseStep = _LineReleaseStep(n);
  U32 nextRelease = release ? releaseStep : ~0u;
  auto skip = [&]() {
    if (count) PI.skippedLineRowCount++;
  };
  // The rows of three steps at most are held at a time (a unit's rows
  // that run past a step go back with the next): their pages are used
  // again from step to step.
  if (release) ELFAPI_RecycleSrcLineRows(CurElfFile, (U32)std::min<U64>(~0u, 3ull * releaseStep + (1u << 14)));
  ELFAPI_ReadSrcLines(CurElfFile, 0, std::min(n, nextRelease));
  // While a step is visited the next one is read; the rows of two steps at
  // most are held at a time.
  _RowsAhead ahead;
  bool readAhead = !release || ahead.Start(nextRelease, std::min<U64>(n, (U64)nextRelease + releaseStep));
  for (U32 i = 0; i < n;) {
    if (i == nextRelease) {
      ELFAPI_ReleaseSrcLines(CurElfFile, i);
      onRelease();
      ahead.Wait();
      nextRelease = (U32)std::min<U64>(~0u, (U64)nextRelease + releaseStep);
      // Read here what no thread read ahead (a unit that runs past the
      // step before was read with it).
      if (!readAhead) ELFAPI_ReadSrcLines(CurElfFile, i, std::min(n, nextRelease));
      readAhead = ahead.Start(nextRelease, std::min<U64>(n, (U64)nextRelease + releaseStep));
    }
    // A unit's rows read in place, up to the next release.
    const DwarfLineRow* rows = nullptr;
    const char* const* paths = nullptr;
    U32 pathCount = 0;
    U32 got = ELFAPI_GetSrcLineRows(CurElfFile, i, &rows, &paths, &pathCount);
    if (got > nextRelease - i) got = nextRelease - i;
    if (!got) {
      i++;
      continue;
    }
    U32 at = i;
    i += got;
    // Rows of sequences the linker moved to 0 with the code it removed,
    // in a unit that keeps no function at 0.
    const bool dropAtZero =
        PI.removedJudged && !PI.keptAtZeroUnits.contains(ELFAPI_GetSrcLineUnitOffset(CurElfFile, at));
    for (U32 k = 0; k < got; k++) {
      const DwarfLineRow& raw = rows[k];
      if (anyStmt && raw.isStmt) *anyStmt = true;
      if ((dropAtZero && raw.atZero) || raw.empty) { skip(); continue; }
      const char* path = PI_LineRowPath(raw, paths, pathCount, at + k);
      U64 a = raw.address;
      if (a == ~0ull) { skip(); continue; }
      if (relocated) {
        a = ELFAPI_RelocateAddr(a, 1, 1);
        if (a == ~0ull) { skip(); continue; }
      }
      if (a < LowestFuncSymAddr) { skip(); continue; }
      // Rows of one sequence share their path text: number it once.
      if (path != lastPath) {
        lastPath = path;
        lastFileNo = ELF_GetFileNoOfCStr(path ? path : "");
      }
      U32 f = lastFileNo;
      U32 l = raw.line;
      if (l == 0 && f == prevFile) l = prevLine;
      prevLine = l;
      prevFile = f;
      visit(_MapRow{a, f, l, raw.column, raw.isStmt != 0});
    }
  }
  if (release) {
    ELFAPI_ReleaseSrcLines(CurElfFile, n);
    ELFAPI_RecycleSrcLineRows(CurElfFile, 0);
  }
}

// Rows of the same address, file and line one after the other count as one
// location; statement rows the same, for the line side.
static bool _SameSpot(const _MapRow& a, const _MapRow& b) {
  return a.addr == b.addr && a.fileNo == b.fileNo && a.line == b.line;
}

static bool _onePassAllowed = true;

void PI_SetLineMapOnePass(bool allowed) { _onePassAllowed = allowed; }

void PI_ForEachRowPath(const std::function<void(const char*)>& visit) {
  U32 rows = ELFAPI_GetSrcLineCount();
  for (U32 i = 0; i < rows;) {
    const U32* numbers = nullptr;
    U32 numberCount = 0;
    const char* const* paths = nullptr;
    U32 pathCount = 0;
    U32 got = ELFAPI_GetSrcLineFiles(CurElfFile, i, &numbers, &numberCount, &paths, &pathCount);
    if (!got) {
      i++;
      continue;
    }
    // A number without a path names no file, as a row of it reads.
    for (U32 k = 0; k < numberCount; k++)
      visit(numbers[k] < pathCount && paths[numbers[k]] ? paths[numbers[k]] : "");
    i += got;
  }
}

// The highest file number a row can have: that of the path of any file
// number a unit's rows name.
static U32 _MaxLineFileNo() {
  U32 top = ELF_GetFileNoOfCStr("");
  PI_ForEachRowPath([&top](const char* path) { top = std::max(top, ELF_GetFileNoOfCStr(path)); });
  return top;
}

// Address to line takes every row, as a profiler or a disassembly needs the
// line of each instruction, including code between statements of inlined
// functions. Line to address takes statement rows only (when the table
// marks any), since a breakpoint belongs where a statement begins.
//
// A first pass over the reader's rows sizes the map, unless the reader
// tells that they rise in address as they are numbered. Rows that come in
// address order (tables of a program linked in unit order often do) are
// then taken into it as they come, the statement rows alone gathered for
// the line side; others are gathered whole and sorted.
void ELF_BuildLineMap() {
  QMutexLocker lock(&ProgramInfoMutex);
  U32 n = ELFAPI_GetSrcLineCount();
  PI.skippedLineRowCount = 0;
  _ClearLineMap();

  // Sizes and order of the rows taken. A location of the map is a row
  // that is not at the address, file and line of the row before (so the
  // count of those is room enough for them), and the same goes for the
  // statement rows.
  bool stmtFilter = false, sorted = true, isNarrow = true;
  size_t kept = 0, groups = 0, plainRows = 0, stmtRows = 0;
  U64 low = ~0ull, high = 0;
  U32 maxFileNo = 0, maxColumn = 0;
  ELF_SRC_LINE_BOUNDS bounds;
  if (_onePassAllowed && ELFAPI_GetRelocRangeCount() == 0 && ELFAPI_GetSrcLineBounds(CurElfFile, &bounds) &&
      bounds.ascending) {
    // The reader's rows rise in address as they are numbered, so the rows
    // taken do too: no first pass. The arrays get room for every row (the
    // pages never written take no memory), their forms chosen from the
    // bounds of all rows and of the file numbers the rows name.
    stmtFilter = bounds.anyStmt;
    isNarrow = bounds.highAddr <= 0xFFFFFFFFull && bounds.maxColumn <= 0x7FFFFFFFu;
    kept = groups = plainRows = stmtRows = n;
    low = bounds.lowAddr;
    high = bounds.highAddr;
    maxColumn = bounds.maxColumn;
    maxFileNo = _MaxLineFileNo();
  } else {
    _MapRow prev{}, prevStmt{};
    bool hasStmt = false;
    _VisitLineRows(n, false, true, &stmtFilter, [&](const _MapRow& r) {
      if (kept && r.addr < prev.addr) sorted = false;
      if (r.addr > 0xFFFFFFFFull || r.column > 0x7FFFFFFFu) isNarrow = false;
      low = std::min(low, r.addr);
      high = std::max(high, r.addr);
      maxFileNo = std::max(maxFileNo, r.fileNo);
      maxColumn = std::max(maxColumn, r.column);
      if (!kept || r.addr != prev.addr) groups++;
      if (!kept || !_SameSpot(r, prev)) plainRows++;
      if (r.isStmt) {
        if (!hasStmt || !_SameSpot(r, prevStmt)) stmtRows++;
        prevStmt = r;
        hasStmt = true;
      }
      prev = r;
      kept++;
    }, []() {});
  }
  // Every row is a statement row where the tables mark none.
  if (!stmtFilter) stmtRows = plainRows;

  // Rows gathered in 16 bytes while they fit (32-bit targets), else in the
  // full form.
  std::vector<PI_LINE_ROW32> narrow;
  std::vector<PI_LINE_ROW> wide;
  auto reserve = [&](size_t count) {
    if (isNarrow) narrow.reserve(count);
    else wide.reserve(count);
  };
  auto gather = [&](const _MapRow& r, U32 stmt) {
    if (isNarrow) narrow.push_back(PI_LINE_ROW32{(U32)r.addr, r.fileNo, r.line, r.column | (stmt << 31)});
    else wide.push_back(PI_LINE_ROW{r.addr, r.fileNo, r.line, r.column, stmt});
  };
  if (!sorted) {
    // Every row gathered; the reader's rows go back as the gathered ones
    // grow.
    reserve(kept);
    // The gathered rows' pages are made present a step ahead.
    const U32 step = _LineReleaseStep(n);
    _Prefault(narrow, 0, step);
    _VisitLineRows(n, true, true, nullptr, [&](const _MapRow& r) { gather(r, !stmtFilter || r.isStmt ? 1u : 0u); }, [&]() {
      if (isNarrow) _Prefault(narrow, narrow.size(), narrow.size() + step);
    });
    if (isNarrow) _SetLineMap(narrow);
    else _SetLineMap(wide);
    return;
  }

  // In address order: each address's rows go into the map as the next
  // address comes; only the statement rows are kept, for the line side,
  // with their address and line (their files as runs of them).
  _AddrMapBuilder map(groups, plainRows, low, high, maxFileNo, maxColumn, false);
  const bool narrowAddr = high <= 0xFFFFFFFFull;
  std::vector<_StmtRow<U32>> stmt32;
  std::vector<_StmtRow<U64>> stmt64;
  std::vector<_FileRun> runs;
  if (narrowAddr) stmt32.reserve(stmtRows);
  else stmt64.reserve(stmtRows);
  SYS_MEM_PagesAhead gatheredAhead;
  std::vector<PI_LINE_ROW> group;
  auto at = [&group](size_t k) -> const PI_LINE_ROW& { return group[k]; };
  _MapRow prevStmt{};
  bool hasStmt = false;
  _VisitLineRows(n, true, true, nullptr, [&](const _MapRow& r) {
    if (!group.empty() && r.addr != group.front().addr) {
      map.Add(at, 0, group.size());
      group.clear();
    }
    group.push_back(PI_LINE_ROW{r.addr, r.fileNo, r.line, r.column, !stmtFilter || r.isStmt ? 1u : 0u});
    if (stmtFilter && !r.isStmt) return;
    // The line side drops repeats of one address and line anyway.
    if (hasStmt && _SameSpot(r, prevStmt)) return;
    prevStmt = r;
    hasStmt = true;
    U32 count = (U32)(narrowAddr ? stmt32.size() : stmt64.size());
    if (runs.empty() || runs.back().file != r.fileNo) {
      if (!runs.empty()) runs.back().end = count;
      runs.push_back(_FileRun{count, count, r.fileNo});
    }
    if (narrowAddr) {
      gatheredAhead.Fill(stmt32);
      stmt32.push_back(_StmtRow<U32>{(U32)r.addr, r.line});
    } else {
      gatheredAhead.Fill(stmt64);
      stmt64.push_back(_StmtRow<U64>{r.addr, r.line});
    }
  }, []() {});
  if (!group.empty()) map.Add(at, 0, group.size());
  map.Finish();
  if (!runs.empty()) runs.back().end = (U32)(narrowAddr ? stmt32.size() : stmt64.size());
  if (narrowAddr) {
    gatheredAhead.Done(stmt32);
    _SetKeyMapRuns(stmt32, runs);
  } else {
    gatheredAhead.Done(stmt64);
    _SetKeyMapRuns(stmt64, runs);
  }
}
