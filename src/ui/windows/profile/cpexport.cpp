// cpexport.cpp: the code profile export run: which items are written and in
// which order, the CSV file at three levels and the fixed-width text report.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QtDebug>
#include <algorithm>
#include <charconv>
#include <map>

#include "core/corehost.h"
#include "core/instwalk.h"
#include "core/core_plugin_api.h"
#include "foundation/app/appenv.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/data/image.h"
#include "foundation/files/vxfile.h"
#include "elf/parser/elf_query.h"
#include "foundation/text/cutil.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "foundation/text/numparse.h"
#include "foundation/text/units.h"
#include "proginfo/proginfo.h"
#include "project/project.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"
#include "ui/windows/profile/cpexport.h"
#include "ui/windows/profile/cprof.h"

// Writes the code profile to a file, as CSV or as a text report, from the dialog's export model. A
// CSV run rebuilds the model for its options, collects the rows in scope, sorts them and writes
// them in large blocks; a report run rebuilds it the same way but walks the tree twice, for
// coverage and then for run counts. Instruction rows are small records in instRows, other rows are
// pointers into the tree kept in collected, so the tree must not be rebuilt between collecting and
// writing. The CSV field caches hold for a single run.
static const U64 _CPX_NONE = ~0ull;

static QString _CpxSpaces(int n) { return QString::fromLatin1(CUTIL_GetSpaces(n)); }

// Supplies the date printed in the report when set; null means the system date.
QDate (*CCodeProfileExportDialog::TodayHook)() = nullptr;

static QDate _CpxToday() { return CCodeProfileExportDialog::TodayHook ? CCodeProfileExportDialog::TodayHook() : QDate::currentDate(); }

static bool _CpxIsFileLevel(U32 kind) {
  return kind == CP_ITEM_FILE || kind == CP_ITEM_UNACCOUNTED || kind == CP_ITEM_NO_SOURCE;
}
// Unaccounted code belongs to the file level and the function level, so the report gives it a
// heading and then a row of figures. The CSV function list below leaves it out.
static bool _CpxIsFunctionLevel(U32 kind) {
  return kind == CP_ITEM_FUNCTION || kind == CP_ITEM_INLINED_FUNCTION || kind == CP_ITEM_UNACCOUNTED ||
         kind == CP_ITEM_NO_FUNCTION;
}
static bool _CpxIsCsvFunction(U32 kind) {
  return kind == CP_ITEM_FUNCTION || kind == CP_ITEM_INLINED_FUNCTION || kind == CP_ITEM_NO_FUNCTION;
}

// The first level bit in the order functions, lines, instructions.
static U32 _CpxFirstLevel(U32 options) {
  // With several bits set the first match decides the header and the row writer, so functions
  // together with lines yield a function table.
  if (options & CP_EXPORT_FUNCTIONS) return CP_EXPORT_FUNCTIONS;
  if (options & CP_EXPORT_LINES) return CP_EXPORT_LINES;
  if (options & CP_EXPORT_INSTRUCTIONS) return CP_EXPORT_INSTRUCTIONS;
  return 0;
}

static QString _CpxMsg(int id) {
  char buf[512];
  return QString::fromUtf8(MSG_Format(id, buf, sizeof buf));
}

// ---- options and scope ----

bool CCodeProfileExportDialog::WholeApplication() const { return radioButtonApplication->isChecked(); }

bool CCodeProfileExportDialog::PassesScope(const CCodeProfileItem& item) const {
  if (WholeApplication()) return true;
  // A range test on the enum: it relies on the exportable kinds being declared between
  // CP_ITEM_FUNCTION and CP_ITEM_ROOT.
  if (item.kind < CP_ITEM_FUNCTION || item.kind > CP_ITEM_ROOT) return false;
  // These kinds pass without a look at their check state. The walks stop at a function or file
  // that fails, so what lies below a deselected one is not reached.
  if (item.kind == CP_ITEM_LINE || item.kind == CP_ITEM_INSTRUCTION || item.kind == CP_ITEM_NO_LINE ||
      item.kind == CP_ITEM_ROOT)
    return true;
  // Any state but 0 passes, so a partly checked file is entered and its functions are judged one
  // by one.
  return model->GetItemCheckState(item) != 0;
}

// File items name themselves by the path flag they were built with.
static void _CpxSetFullPaths(CCodeProfileItem& item, bool on) {
  item.fullPath = on;
  if (item.kind == CP_ITEM_FILE) item.name.clear();
  if (item.kind == CP_ITEM_LINE || item.kind == CP_ITEM_INSTRUCTION) return;
  for (CCodeProfileItem& c : item.children) _CpxSetFullPaths(c, on);
}

// Brings the export model, the scope and the column widths into line with the options. The order
// matters: names depend on the path flag, and widths depend on both the names and the scope.
void CCodeProfileExportDialog::ApplyOptions(U32 options, const QStringList& items) {
  const bool paths = (options & CP_EXPORT_FILE_PATHS) != 0;
  // Signals are held back so that setting the box from here does not reach the slots meant for a
  // change by the user.
  checkBoxExportFilePaths->blockSignals(true);
  checkBoxExportFilePaths->setChecked(paths);
  checkBoxExportFilePaths->blockSignals(false);
  if (paths)
    model->modelFlags |= CP_FLAG_FULL_PATHS;
  else
    model->modelFlags &= ~(U32)CP_FLAG_FULL_PATHS;
  // Only line rows read the order of a function's lines (a line's text
  // there may be its source, read for every line); other rows come in the
  // order of their functions and files, or by address.
  model->sortLines = (options & CP_EXPORT_LINES) != 0;
  // Instruction rows are written from the code of their lines: the lines
  // need no instruction items unless a load filter may mark some of them
  // (their counts are then the items').
  const CCodeProfileFilterSet& load = model->loadFilters;
  model->instItems = !(_CpxFirstLevel(options) == CP_EXPORT_INSTRUCTIONS && load.entries.isEmpty() && load.marks.isEmpty());
  // The rebuild works with the two switches set above. They go back to true right after it, so
  // that a later rebuild sorts lines and makes instruction items again.
  model->Rebuild(false, true);
  model->sortLines = true;
  model->instItems = true;
  _CpxSetFullPaths(model->root, paths);
  model->EmitDataChanged(QModelIndex(), QModelIndex());
  if (items.isEmpty() || (options & CP_EXPORT_APPLICATION)) {
    radioButtonApplication->setChecked(true);
  } else {
    // WholeApplication() reads the radio buttons, so they are set before the names are measured.
    // Everything is unselected first, or an earlier selection would add to this one.
    radioButtonSelectedFuncs->setChecked(true);
    UnselectAll();
    MarkItems(items, model->root, 0);
  }
  // Two blanks stand before a name and at least two after it: with a longest name of 30 characters
  // the column is 34 wide.
  const int w0 = GetMaxNameLength(model->root, 0) + 4;
  coverageTable.widths[0] = w0;
  coverageTable.widths[1] = coverageTable.widths[2] = 45;
  profileTable.widths[0] = w0;
  profileTable.widths[1] = profileTable.widths[2] = 30;
}

// Carries the running maximum down the recursion and back up. Items out of scope are not printed,
// so they do not widen the column.
int CCodeProfileExportDialog::GetMaxNameLength(const CCodeProfileItem& item, int length) const {
  if (!PassesScope(item)) return length;
  switch (item.kind) {
    case CP_ITEM_FUNCTION:
    case CP_ITEM_INLINED_FUNCTION:
    case CP_ITEM_FILE:
    case CP_ITEM_UNACCOUNTED:
    case CP_ITEM_NO_SOURCE:
    case CP_ITEM_NO_FUNCTION:
      length = std::max(length, (int)item.GetDisplayText().size());
      break;
    case CP_ITEM_LINE:
    case CP_ITEM_INSTRUCTION:
      return length;  // nothing below them is named in the report
    default:
      break;
  }
  for (const CCodeProfileItem& c : item.children) length = GetMaxNameLength(c, length);
  return length;
}

// ---- the run ----

int CCodeProfileExportDialog::Export(const QString& fileName, U32 options, const QStringList& items) {
  // The report applies the options itself and walks the tree directly, so it needs none of the
  // collecting and sorting below.
  if (!(options & CP_EXPORT_CSV)) return WriteReport(fileName, options, items);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ApplyOptions(options, items);
  // Only this run touches the export model while it is read: no copy.
  const CCodeProfileItem& work = model->root;
  collected.clear();
  instRows.clear();
  // A row for about every instruction counted.
  if (_CpxFirstLevel(options) == CP_EXPORT_INSTRUCTIONS) instRows.reserve(work.stats[CP_STATS_ALL].instCount);
  // Collecting, sorting, disassembling and writing have to run in this order, as each works on the
  // lists left by the step before.
  CollectItems(work, options);
  SortItems(options);
  if (options & CP_EXPORT_INSTRUCTIONS) PrepareDisassembly();
  const int r = WriteCsv(fileName, options);
  QApplication::restoreOverrideCursor();
  return r;
}

// The rows are the export model's own items: the tree stays as it is until
// the file is written (nothing rebuilds it meanwhile).
void CCodeProfileExportDialog::AddInstRow(const CAddrRange& inst, const CSrcLoc& loc, const CCodeProfileItem* item) {
  CP_INST_ROW row;
  row.addr = inst.start;
  row.size = inst.size;
  row.srcLoc = loc;
  if (item) {
    row.fetchCount = item->stats[CP_STATS_FILTERED].fetchCount;
    row.execCount = item->stats[CP_STATS_FILTERED].execCount;
  } else if (CPROF_GetTotalFetchCount() != 0 && !model->loadFilters.marks.contains(CP_RangeId(inst.start, inst.size))) {
    // As the statistics of its item would count it.
    const U64 fetches = CPROF_GetFetchCount(inst.start), skips = CPROF_GetSkipCount(inst.start);
    // Executed is fetched minus skipped, held at 0 because the difference is unsigned: 100 fetches
    // and 30 skips give 70, while 5 and 8 give 0 instead of a huge number.
    row.fetchCount = fetches;
    row.execCount = skips > fetches ? 0 : fetches - skips;
  }
  // Its row reads the instruction's text, not an item's display text: only
  // the text is made, as the display text would make it.
  if (!INSTWALK_IsTextCached(row.addr) && INSTWALK_DisassembleFunction(row.addr) >= 0)
    INSTWALK_DisassembleInst(row.addr);
  instRows.push_back(row);
}

void CCodeProfileExportDialog::CollectItems(const CCodeProfileItem& item, U32 options) {
  if (!PassesScope(item)) return;
  const U32 k = item.kind;
  // A run led by instructions fills instRows and leaves collected empty; the other levels do the
  // reverse.
  if (_CpxFirstLevel(options) == CP_EXPORT_INSTRUCTIONS) {
    if (k == CP_ITEM_INSTRUCTION) return AddInstRow(CAddrRange(item.addr, item.size), item.srcLoc, &item);
    if ((k == CP_ITEM_LINE || k == CP_ITEM_NO_LINE) && item.children.empty()) {
      // A line without instruction items: the instructions of its code.
      static std::vector<CAddrRange> insts;
      for (const CAddrRange& r : item.codeRanges) {
        // The static vector keeps its storage between calls to save allocations, so it is emptied
        // before the instructions of each range go in.
        insts.clear();
        CP_AppendInstRanges(insts, r);
        for (const CAddrRange& i : insts)
          if (!CP_IsRangeRefused(i)) AddInstRow(i, item.srcLoc, nullptr);
      }
      return;
    }
    for (const CCodeProfileItem& c : item.children) CollectItems(c, options);
    return;
  }
  // Each level bit adds its own kinds. The walk goes on below a wanted item, so with functions and
  // lines both set, a function's lines are collected as well.
  const bool wanted = ((options & CP_EXPORT_FUNCTIONS) && _CpxIsCsvFunction(k)) ||
                      ((options & CP_EXPORT_LINES) && (k == CP_ITEM_LINE || k == CP_ITEM_NO_LINE)) ||
                      ((options & CP_EXPORT_INSTRUCTIONS) && k == CP_ITEM_INSTRUCTION);
  if (wanted) {
    if (k == CP_ITEM_INSTRUCTION) {
      // Its row reads the instruction's text, not the item's display text:
      // only the text is made, as the display text would make it.
      if (!INSTWALK_IsTextCached(item.addr) && INSTWALK_DisassembleFunction(item.addr) >= 0)
        INSTWALK_DisassembleInst(item.addr);
    } else {
      item.GetDisplayText();
    }
    collected.push_back(&item);
  }
  for (const CCodeProfileItem& c : item.children) CollectItems(c, options);
}

void CCodeProfileExportDialog::SortItems(U32 options) {
  std::vector<const CCodeProfileItem*> sorted;
  sorted.reserve(collected.size());
  if (options & CP_EXPORT_FUNCTIONS) {
    // Equal names all stay; of equal keys the one collected later first.
    std::multimap<QString, size_t> byName;
    for (size_t i = 0; i < collected.size(); i++) {
      const QString key = collected[i]->GetDisplayText().toLower();
      // lower_bound() finds the first entry with this key and the hint puts the new one just
      // before it; a plain emplace would put it after its equals.
      byName.emplace_hint(byName.lower_bound(key), key, i);
    }
    for (const auto& e : byName) sorted.push_back(collected[e.second]);
  } else if (_CpxFirstLevel(options) == CP_EXPORT_INSTRUCTIONS) {
    // By address; of equal addresses the one collected last.
    std::stable_sort(instRows.begin(), instRows.end(),
                     [](const CP_INST_ROW& a, const CP_INST_ROW& b) { return a.addr < b.addr; });
    // Compacts in place: kept never runs ahead of i, so no row is overwritten before it is read.
    // For addresses 0x10, 0x10 and 0x14 the first row is skipped, the other two move to slots 0
    // and 1, and the list shrinks to 2.
    size_t kept = 0;
    for (size_t i = 0; i < instRows.size(); i++)
      if (i + 1 == instRows.size() || instRows[i + 1].addr != instRows[i].addr) instRows[kept++] = instRows[i];
    instRows.resize(kept);
    // instRows is now in its final order and collected has no part in this branch, so the move at
    // the end is skipped.
    return;
  } else if (options & CP_EXPORT_INSTRUCTIONS) {
    // By address; of equal addresses the one collected last.
    std::vector<std::pair<U64, size_t>> byAddr;
    // Reached when lines and instructions are both asked for, as instructions alone took the
    // branch above. The position travels with the address so that the item can be found again
    // after sorting.
    byAddr.reserve(collected.size());
    for (size_t i = 0; i < collected.size(); i++) byAddr.emplace_back(collected[i]->addr, i);
    std::stable_sort(byAddr.begin(), byAddr.end(),
                     [](const std::pair<U64, size_t>& a, const std::pair<U64, size_t>& b) { return a.first < b.first; });
    for (size_t i = 0; i < byAddr.size(); i++)
      if (i + 1 == byAddr.size() || byAddr[i + 1].first != byAddr[i].first) sorted.push_back(collected[byAddr[i].second]);
  } else if (options & CP_EXPORT_LINES) {
    // By the name shown, then by the whole path: two files of one name
    // (in different folders) keep their rows apart.
    std::map<std::pair<QString, QString>, std::map<U32, size_t>> byFile;
    for (size_t i = 0; i < collected.size(); i++) {
      const CCodeProfileItem& c = *collected[i];
      // Items without a line number have no place in a file's order; they go to the front of the
      // list in the order collected.
      if (c.srcLoc.line == 0) {
        sorted.push_back(collected[i]);
        continue;
      }
      const QString path = ELF_GetFilePath(c.srcLoc.fileNo);
      const QString key = ((options & CP_EXPORT_FILE_PATHS) ? path : VxFile::GetFileName(path)).toLower();
      // One row per file and line: when a line was collected more than once, for instance in two
      // functions, the later item replaces the earlier.
      byFile[{key, path}][c.srcLoc.line] = i;
    }
    for (const auto& f : byFile)
      for (const auto& l : f.second) sorted.push_back(collected[l.second]);
  } else {
    return;
  }
  collected = std::move(sorted);
}

void CCodeProfileExportDialog::PrepareDisassembly() {
  std::vector<U64> addrs;
  addrs.reserve(collected.size() + instRows.size());
  for (const CCodeProfileItem* item : collected) addrs.push_back(item->addr);
  for (const CP_INST_ROW& row : instRows) addrs.push_back(row.addr);
  for (const U64 a : addrs) {
    if (INSTWALK_IsTextCached(a)) continue;
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(a, false);
    if (f) {
      const CAddrRange r = ELF_GetSymAddrRange(f);
      // The function is walked as a whole only if its symbol has a usable range: a start other
      // than all ones, a size above 0 and an unrelocated start not below IMG_State.low.
      if (ELFAPI_UnrelocateAddr(r.start, 1, 0) >= IMG_State.low && r.size != 0 && r.start != _CPX_NONE) {
        // A range that runs past the top of the address space ends at all ones: a start of
        // 0xFFFFFFFFFFFFFFF0 with size 0x20 would otherwise wrap round to 0x10.
        const U64 end = r.start + r.size < r.start ? _CPX_NONE : r.start + r.size;
        // A result of 0 settles this address; after any other result the single instruction is
        // disassembled below.
        if (INSTWALK_GetInstAddrs(r.start, end, 0, nullptr) == 0) continue;
      }
    }
    INSTWALK_DisassembleInst(a);
  }
}

// ---- CSV ----

QStringList CCodeProfileExportDialog::GetCsvHeader(U32 options) {
  // The field writers below address these columns by number, nine at each level, so a change of
  // order has to be made in both places. Without a level the list is empty and no header is
  // written.
  switch (_CpxFirstLevel(options)) {
    case CP_EXPORT_FUNCTIONS:
      return {"File", "Line", "Function", "Executable Source Lines", "Executable Source Lines Covered",
              "Instructions", "Instructions Covered", "Run Count", "Instructions Executed"};
    case CP_EXPORT_LINES:
      return {"File", "Line", "Function", "Content", "Instructions", "Instructions Covered",
              "Instructions Fetched", "Instructions Executed", "Instructions Not Executed"};
    case CP_EXPORT_INSTRUCTIONS:
      return {"File", "Line", "Function", "Address", "AsmCode", "Times Fetched", "Times Executed",
              "Times Not Executed", "Is Conditional"};
    default:
      return {};
  }
}

QString CCodeProfileExportDialog::GetFileField(const CCodeProfileItem& item, U32 options) {
  return GetFileField(item.srcLoc.fileNo, options);
}

QString CCodeProfileExportDialog::GetFileField(U32 f, U32 options) {
  // Both 0 and all ones stand for no file and give an empty field.
  if (f == 0 || f == 0xFFFFFFFFu) return QString();
  if (options & CP_EXPORT_FILE_PATHS) {
    // For full paths the one known to the source files window comes first; if there is no such
    // window or its path is empty, the program's own path is used.
    if (CSourceFilesDataModel* m = CSourceFilesWindow::ExistingFiles()) {
      const QString p = m->GetFile(f).path;
      if (!p.isEmpty()) return p;
    }
    return ELF_GetFilePath(f);
  }
  return VxFile::GetFileName(ELF_GetFilePath(f));
}

// The text of a source line, read from the loaded document (loaded on
// demand); empty when the file or line is not there.
static QString _CpxLineText(const CSrcLoc& loc) {
  if (CSourceWindow* w = CSourceWindow::Existing()) {
    // Called to have the document loaded before the window is asked for the line. An empty answer
    // leads on to cutting the line out of the document text.
    loc.GetDocumentText(true);
    const QString t = w->GetFileTextLine(loc);
    if (!t.isEmpty()) return t;
  }
  const QString& doc = loc.GetDocumentText(true);
  int from = 0;
  for (U32 n = 1; n < loc.line; n++) {
    from = doc.indexOf(QLatin1Char('\n'), from);
    if (from < 0) return QString();
    from++;
  }
  const int to = doc.indexOf(QLatin1Char('\n'), from);
  return doc.mid(from, to < 0 ? -1 : to - from);
}

// A CSV run asks for the same file and function once per line or
// instruction, and instruction texts repeat: their fields are made once.
QString CCodeProfileExportDialog::CsvFileField(U32 f, U32 options) const {
  // The key is the file number alone although the field also depends on the options, so entries
  // hold for one run and WriteCsv() clears them at both ends.
  auto it = csvFiles.constFind(f);
  if (it != csvFiles.constEnd()) return *it;
  const QString field = STR_QuoteCsvField(GetFileField(f, options));
  csvFiles.insert(f, field);
  return field;
}

QString CCodeProfileExportDialog::CsvFuncField(U64 addr) const {
  if (addr == _CPX_NONE) return QString();
  // Every address of the program comes once: none of them is kept.
  const ELF_SYM_HANDLE f = ELF_GetFuncAtAddrUnkept(addr, false);
  if (!f) return QString();
  // Keyed by function, not by address, so that the instructions of one function share a single
  // entry.
  auto it = csvFuncs.constFind(f);
  if (it != csvFuncs.constEnd()) return *it;
  const QString field = STR_QuoteCsvField(ELF_GetSymDisplayName(f));
  csvFuncs.insert(f, field);
  return field;
}

QString CCodeProfileExportDialog::CsvQuoted(const QString& text) const {
  auto it = csvQuoted.constFind(text);
  if (it != csvQuoted.constEnd()) return *it;
  const QString field = STR_QuoteCsvField(text);
  csvQuoted.insert(text, field);
  return field;
}

void CCodeProfileExportDialog::ClearCsvFields() const {
  csvFiles.clear();
  csvFuncs.clear();
  csvQuoted.clear();
  csvFileBytes.clear();
  csvFuncBytes.clear();
  csvLastFile = 0;
  // A null array marks that no row has set the last file yet. The number cannot tell, since 0 may
  // also be the file number of a row.
  csvLastFileField = QByteArray();
}

QString CCodeProfileExportDialog::GetFunctionCsvField(const CCodeProfileItem& item, int column, U32 options) const {
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  switch (column) {
    case 0:
      return CsvFileField(item.srcLoc.fileNo, options);
    case 1:
      return QString::number(item.srcLoc.line);
    case 2:
      return STR_QuoteCsvField(item.GetDisplayText());
    case 3:
      return QString::number(s.lineCount);
    case 4:
      return QString::number(s.coveredLines);
    case 5:
      return QString::number(s.instCount);
    case 6:
      return QString::number(s.coveredInsts);
    case 7:
      return QString::number(s.runCount);
    case 8:
      return QString::number(s.execCount);
    default:
      return QString();
  }
}

QString CCodeProfileExportDialog::GetLineCsvField(const CCodeProfileItem& item, int column, U32 options) const {
  const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
  switch (column) {
    case 0:
      return CsvFileField(item.srcLoc.fileNo, options);
    case 1:
      return QString::number(item.srcLoc.line);
    case 2: {
      U64 a = item.addr;
      // Address 0 is taken as no address of the item's own: the start of its first code range is
      // used, and without ranges the all-ones value makes CsvFuncField() return an empty field.
      if (a == 0) a = item.codeRanges.isEmpty() ? _CPX_NONE : item.codeRanges.front().start;
      return CsvFuncField(a);
    }
    case 3: {
      QString t;
      if (item.srcLoc.IsValid()) t = _CpxLineText(item.srcLoc);
      // A source line must not break its CSV row. Text with CR LF endings still has the CR at its
      // end after being cut at the LF.
      t.remove(QLatin1Char('\n'));
      t.remove(QLatin1Char('\r'));
      return STR_QuoteCsvField(t);
    }
    case 4:
      return QString::number(s.instCount);
    case 5:
      return QString::number(s.coveredInsts);
    case 6:
      return QString::number(s.fetchCount);
    case 7:
      return QString::number(s.execCount);
    case 8:
      return QString::number(s.fetchCount - s.execCount);
    default:
      return QString();
  }
}

// Gives one at a time, as strings, the same nine fields in the same order as AppendInstCsvRow()
// writes as bytes; a change to one belongs in the other too.
QString CCodeProfileExportDialog::GetInstCsvField(const CP_INST_ROW& row, int column, U32 options) const {
  switch (column) {
    case 0:
      return CsvFileField(row.srcLoc.fileNo, options);
    case 1:
      return QString::number(row.srcLoc.line);
    case 2:
      return CsvFuncField(row.addr);
    case 3: {
      // The filter name of its item: the address in upper-case hexadecimal
      // digits, to the core's address width.
      const int digits = COREHOST_IsPluginInitialized() ? (int)COREHOST_GetStaticInfo()->AddrSize * 2 : 0;
      return QString::number(row.addr, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    }
    case 4:
      return CsvQuoted(INSTWALK_GetCachedText(row.addr).simplified());
    case 5:
      return QString::number(row.fetchCount);
    case 6:
      return QString::number(row.execCount);
    case 7:
      // AddInstRow() holds executed at or below fetched where it works out the counts itself, so
      // the unsigned difference does not wrap for those rows.
      return QString::number(row.fetchCount - row.execCount);
    case 8:
      if (row.addr == _CPX_NONE || (row.addr == 0 && row.size == 0)) return QStringLiteral("0");
      return (CPROF_InstFlags(row.addr) & INST_FLAG_COND) ? QStringLiteral("1") : QStringLiteral("0");
    default:
      return QString();
  }
}

static void _CpxAppendNumber(QByteArray& out, U64 v) {
  // A 64-bit number has at most 20 decimal digits, so the conversion has room enough.
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
  out.append(digits, (int)(r.ptr - digits));
}

// An instruction's filter name written in place: its address in upper-case
// hexadecimal digits, with leading zeros to the core's address width (none
// without core support).
static void _CpxAppendInstAddress(QByteArray& out, U64 addr, int digits) {
  char hex[24];
  const std::to_chars_result r = std::to_chars(hex, hex + sizeof hex, addr, 16);
  const int n = (int)(r.ptr - hex);
  // Pads but does not cut: with 8 digits, 0x8A gives two characters and six leading zeros,
  // 0000008A. std::to_chars writes lower-case letters, hence the change to upper case.
  for (int i = n; i < digits; i++) out += '0';
  for (int i = 0; i < n; i++) out += (hex[i] >= 'a' && hex[i] <= 'f') ? char(hex[i] - 'a' + 'A') : hex[i];
}

static bool _CpxIsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }


// The CSV field of an instruction text as STR_QuoteCsvField gives it for the
// text with its blanks simplified, written straight into out; false (and
// nothing written) for a text that this short way does not cover: one with
// bytes beyond ASCII, or one that may be a number or a quoted field.
static bool _CpxAppendQuotedAscii(QByteArray& out, const char* text, size_t size) {
  size_t from = 0, to = size;
  while (from < to && _CpxIsAsciiSpace(text[from])) from++;
  while (to > from && _CpxIsAsciiSpace(text[to - 1])) to--;
  // The refusals all come before the first byte is appended: on false the caller makes the field
  // another way, and a part already written would stay in the row.
  if (from == to) return false;
  const char c = text[from];
  if (c == '"') return false;
  for (size_t i = from; i < to; i++)
    if ((unsigned char)text[i] >= 0x80) return false;
  // A first character that a number may start with ("ADDS R1, #0x48"): a
  // number only without a character that none holds.
  if ((c >= '0' && c <= '9') || c == 'x' || c == 'X' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
      c == '-') {
    // One character that STR_IsNeverInNumbers() accepts rules out a number. Without one the text
    // goes the slower way, where STR_QuoteCsvField() decides.
    bool never = false;
    for (size_t i = from; i < to && !never; i++) never = STR_IsNeverInNumbers(_CpxIsAsciiSpace(text[i]) ? u' ' : char16_t((unsigned char)text[i]), true);
    if (!never) return false;
  }
  out += '"';
  // A run of blanks is remembered and written as one blank before the next character, and a quote
  // is doubled: LDR   "x" comes out as "LDR ""x""".
  bool blank = false;
  for (size_t i = from; i < to; i++) {
    const char b = text[i];
    if (_CpxIsAsciiSpace(b)) {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    if (b == '"') out += '"';
    out += b;
  }
  out += '"';
  return true;
}

// Half a million rows of a large program: the fields that repeat (file,
// function, instruction text) are made once in UTF-8 and copied, the numbers
// written in place.
void CCodeProfileExportDialog::AppendInstCsvRow(const CP_INST_ROW& row, U32 options, QByteArray& out) const {
  // Rows come by address: most share the file of the row before.
  const U32 fileNo = row.srcLoc.fileNo;
  if (fileNo != csvLastFile || csvLastFileField.isNull()) {
    auto file = csvFileBytes.constFind(fileNo);
    if (file == csvFileBytes.constEnd()) file = csvFileBytes.insert(fileNo, CsvFileField(fileNo, options).toUtf8());
    csvLastFile = fileNo;
    csvLastFileField = *file;
  }
  out += csvLastFileField;
  out += ',';
  _CpxAppendNumber(out, row.srcLoc.line);
  out += ',';
  // Without an address or a function the field stays empty, but the comma after it is written all
  // the same, which keeps the columns in place.
  if (row.addr != _CPX_NONE) {
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddrUnkept(row.addr, false);
    if (f) {
      auto func = csvFuncBytes.constFind(f);
      if (func == csvFuncBytes.constEnd()) func = csvFuncBytes.insert(f, CsvFuncField(row.addr).toUtf8());
      out += *func;
    }
  }
  out += ',';
  const int digits = COREHOST_IsPluginInitialized() ? (int)COREHOST_GetStaticInfo()->AddrSize * 2 : 0;
  _CpxAppendInstAddress(out, row.addr, digits);
  out += ',';
  // The bytes are tried first. If there are none cached or the text is refused, nothing has been
  // appended yet and the string path makes the whole field.
  const char* text = nullptr;
  size_t size = 0;
  if (!INSTWALK_GetCachedTextBytes(row.addr, &text, &size) || !text || !_CpxAppendQuotedAscii(out, text, size))
    out += CsvQuoted(INSTWALK_GetCachedText(row.addr).simplified()).toUtf8();
  out += ',';
  _CpxAppendNumber(out, row.fetchCount);
  out += ',';
  _CpxAppendNumber(out, row.execCount);
  out += ',';
  _CpxAppendNumber(out, row.fetchCount - row.execCount);
  out += ',';
  // A row without a real address gets 0, and its flags are not looked up.
  const bool noInst = row.addr == _CPX_NONE || (row.addr == 0 && row.size == 0);
  out += !noInst && (CPROF_InstFlags(row.addr) & INST_FLAG_COND) ? '1' : '0';
  out += '\n';
}

bool CCodeProfileExportDialog::WriteLine(QFile& file, const QString& line) {
  const QByteArray bytes = line.toUtf8();
  return VxFile::WriteData(bytes.constData(), bytes.size(), file) == (I32)bytes.size();
}

// A file on disk is checked once flushed and closed: a write error there
// fails the run, and nothing is announced.
static bool _CpxFinishFile(QFile& file) {
  // A file with this object name is neither flushed nor closed here and counts as finished.
  if (file.objectName() == QLatin1String("VirtualFile")) return true;
  // The error state is read before the flush and again after closing, so that neither an earlier
  // nor a late failure is lost. The flush stands first in its expression and runs even when ok is
  // already false.
  bool ok = file.error() == QFileDevice::NoError;
  ok = file.flush() && ok;
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

int CCodeProfileExportDialog::WriteCsv(const QString& fileName, U32 options) {
  QFile file;
  VxFile::SetFileName(fileName, file);
  if (!VxFile::OpenFile(QIODevice::WriteOnly | QIODevice::Text, file)) return -1;
  QElapsedTimer clock;
  clock.start();
  ClearCsvFields();
  const QStringList header = GetCsvHeader(options);
  bool ok = true;
  // Rows go out in blocks of about a megabyte.
  QByteArray block;
  // A short write only clears ok. The run goes on to its end, so the progress is closed and the
  // caches are cleared before the failure is returned.
  auto writeBlock = [&] {
    if (!block.isEmpty() && VxFile::WriteData(block.constData(), block.size(), file) != (I32)block.size()) ok = false;
    block.clear();
  };
  if (!header.isEmpty()) block += (header.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
  const U32 level = _CpxFirstLevel(options);
  if (level == CP_EXPORT_INSTRUCTIONS) {
    StartProgress((int)instRows.size());
    for (size_t i = 0; i < instRows.size(); i++) {
      AppendInstCsvRow(instRows[i], options, block);
      if (block.size() >= (1 << 20)) writeBlock();
      // Progress moves on after each 256 rows, at i = 255, 511 and so on, and once more at the
      // last row so that it ends on the full count.
      if ((i & 255) == 255 || i + 1 == instRows.size()) SetProgress((int)i + 1);
    }
  } else {
    StartProgress((int)collected.size());
  }
  QString line;
  // The level test keeps out instruction runs, whose rows were written above, and options without
  // a level, which have no row format.
  for (size_t i = 0; i < collected.size() && level && level != CP_EXPORT_INSTRUCTIONS; i++) {
    const CCodeProfileItem& item = *collected[i];
    line.resize(0);  // keeps the room the rows before took
    for (int c = 0; c < 9; c++) {
      if (c) line += QLatin1Char(',');
      line += level == CP_EXPORT_FUNCTIONS ? GetFunctionCsvField(item, c, options) : GetLineCsvField(item, c, options);
    }
    line += QLatin1Char('\n');
    block += line.toUtf8();
    if (block.size() >= (1 << 20)) writeBlock();
    if ((i & 255) == 255 || i + 1 == collected.size()) SetProgress((int)i + 1);
  }
  // Rows that did not fill a block are still waiting here; without this call the end of the file
  // would be missing.
  writeBlock();
  EndProgress();
  ClearCsvFields();
  // Finishing stands first in the expression, so the file is flushed and closed even after a
  // failed write.
  ok = _CpxFinishFile(file) && ok;
  // Printed as whole milliseconds and then the remaining microseconds in three digits: 1234567 ns
  // gives 1.234 ms.
  const qint64 ns = clock.nsecsElapsed();
  qDebug().noquote() << QString::asprintf("Exported code profile data to CSV: %lld.%03lld ms", ns / 1000000,
                                          (ns / 1000) % 1000);
  if (!ok) return -1;
  emit FileExported(file.fileName());
  return 0;
}

// ---- report ----

QString CCodeProfileExportDialog::GetDashes(int n) { return n > 0 ? QString(n, QLatin1Char('-')) : QString(); }

QString CCodeProfileExportDialog::GetReportHeadingLine(const REPORT_TABLE& table, const QString t[3]) {
  QString line;
  for (int c = 0; c < 3; c++) {
    if (c) line += QLatin1Char('|');
    const int pad = table.widths[c] - (int)t[c].size();
    // A text wider than its column is written whole and ends the line, since the columns after it
    // could no longer line up.
    if (pad < 0) {
      line += t[c];
      break;
    }
    // The first column is left-aligned, the others are centred with the odd blank on the right: 20
    // characters in a width of 45 leave 25 blanks, split into 12 and 13.
    if (c == 0)
      line += t[c] + _CpxSpaces(pad);
    else
      line += _CpxSpaces(pad / 2) + t[c] + _CpxSpaces(pad - pad / 2);
  }
  return line + QLatin1Char('\n');
}

QString CCodeProfileExportDialog::GetReportRuleLine(const REPORT_TABLE& table) {
  return GetDashes(table.widths[0]) + QLatin1Char('+') + GetDashes(table.widths[1]) + QLatin1Char('+') +
         GetDashes(table.widths[2]) + QLatin1Char('\n');
}

static QString _CpxNum(U64 v) { return STR_FormatUInt64(v, true, QLatin1Char(' ')); }
static QString _CpxPct(U64 part, U64 whole) {
  // A whole of 0 gives 0.0% instead of a division by zero; 3 of 8 gives 37.5%.
  const float p = whole ? (float)part * 100.0f / (float)whole : 0.0f;
  return QString::number((double)p, 'f', 1) + QLatin1Char('%');
}
static QString _CpxRight(const QString& text, int width) { return text.rightJustified(width, QLatin1Char(' ')); }
static QString _CpxName(const QString& name, int w0) { return QStringLiteral("  ") + name + _CpxSpaces(w0 - (int)name.size() - 2); }

QString CCodeProfileExportDialog::GetCoverageRow(const REPORT_TABLE& table, const QString& name, U64 coveredLines,
                                                 U64 lineCount, U64 coveredInsts, U64 instCount) {
  const int w1 = table.widths[1], w2 = table.widths[2];
  // Splits a column so that its parts add up to the width. For 45, t is 13: the covered count with
  // its slash takes 15, the total 13, the percentage 15 and the closing blanks 2. The last column
  // leaves out the closing blanks.
  const int t = (w1 - 6) / 3, u = (w2 - 6) / 3;
  QString row = _CpxName(name, table.widths[0]) + QLatin1Char('|');
  row += _CpxRight(_CpxNum(coveredLines) + QStringLiteral(" /"), t + 2) + _CpxRight(_CpxNum(lineCount), t) +
         _CpxRight(_CpxPct(coveredLines, lineCount), w1 - 4 - 2 * t) + QStringLiteral("  |");
  row += _CpxRight(_CpxNum(coveredInsts) + QStringLiteral(" /"), u + 2) + _CpxRight(_CpxNum(instCount), u) +
         _CpxRight(_CpxPct(coveredInsts, instCount), w2 - 4 - 2 * u) + QLatin1Char('\n');
  return row;
}

QString CCodeProfileExportDialog::GetProfileRow(const REPORT_TABLE& table, const QString& name, U64 runCount,
                                                U64 fetchCount) {
  // Two blanks close each number column, so a number is set right in the width less 2: 28 and 2
  // for a width of 30.
  return _CpxName(name, table.widths[0]) + QLatin1Char('|') + _CpxRight(_CpxNum(runCount), table.widths[1] - 2) +
         QStringLiteral("  |") + _CpxRight(_CpxNum(fetchCount), table.widths[2] - 2) + QStringLiteral("  \n");
}

void CCodeProfileExportDialog::WriteReportRows(const CCodeProfileItem& item, REPORT_TABLE& table, int depth,
                                               bool coverage, QFile& file) {
  if (!PassesScope(item)) return;
  if (item.kind == CP_ITEM_LINE || item.kind == CP_ITEM_INSTRUCTION) return;
  const QString name = item.GetDisplayText();
  if (_CpxIsFileLevel(item.kind)) {
    const QString t[3] = {name, QString(), QString()};
    WriteLine(file, GetReportHeadingLine(table, t));
  }
  if (_CpxIsFunctionLevel(item.kind)) {
    const CCodeProfileStats& s = item.stats[CP_STATS_FILTERED];
    if (coverage) {
      // The slots are instructions, lines, covered instructions and covered lines. The Total row
      // in WriteReport() reads them back by these positions, in another order.
      table.totals[0] += s.instCount;
      table.totals[1] += s.lineCount;
      table.totals[2] += s.coveredInsts;
      table.totals[3] += s.coveredLines;
      WriteLine(file, GetCoverageRow(table, name, s.coveredLines, s.lineCount, s.coveredInsts, s.instCount));
    } else {
      table.totals[0] += s.runCount;
      table.totals[1] += s.fetchCount;
      table.totals[2] += s.execCount;
      WriteLine(file, GetProfileRow(table, name, s.runCount, s.fetchCount));
    }
  }
  SetProgress(depth + 1);
  for (const CCodeProfileItem& c : item.children) WriteReportRows(c, table, depth + 1, coverage, file);
}

static QString _CpxLabel(const char* label) { return QString::fromLatin1(label).leftJustified(15, QLatin1Char(' ')); }

int CCodeProfileExportDialog::WriteReport(const QString& fileName, U32 options, const QStringList& items) {
  if (!model) return -1;
  QFile file;
  VxFile::SetFileName(fileName, file);
  if (!VxFile::OpenFile(QIODevice::WriteOnly | QIODevice::Text, file)) return -1;
  StartProgress(100000);
  // Sets the column widths, so it has to come before the tables are copied below. The file is
  // opened earlier, so a failure there leaves the model as it was.
  ApplyOptions(options, items);
  QString head = QStringLiteral("Zelta Code Profile Report\n\n");
  head += _CpxLabel("Project:") + APP_GetProjectFilePath() + QLatin1Char('\n');
  head += _CpxLabel("Application:") + CProject::Instance()->GetProgramFile() + QLatin1Char('\n');
  head += _CpxLabel("Date:") + QLocale(QLocale::English).toString(_CpxToday(), QStringLiteral("dd MMM yyyy")) +
          QLatin1Char('\n');
  head += QStringLiteral("\n\nCode Coverage Summary\n\n");
  WriteLine(file, head);
  const CCodeProfileItem& work = model->root;
  // The walk adds up its totals in this copy, so the sums of this run do not stay in the member
  // table for the next report.
  REPORT_TABLE cov = coverageTable;
  WriteLine(file, GetReportHeadingLine(cov, cov.titles));
  WriteLine(file, GetReportRuleLine(cov));
  WriteReportRows(work, cov, 0, true, file);
  WriteLine(file, GetReportRuleLine(cov));
  WriteLine(file, GetCoverageRow(cov, QStringLiteral("Total"), cov.totals[3], cov.totals[1], cov.totals[2],
                                 cov.totals[0]));
  WriteLine(file, QStringLiteral("\n\nCode Profile Summary\n\n"));
  REPORT_TABLE prof = profileTable;
  WriteLine(file, GetReportHeadingLine(prof, prof.titles));
  WriteLine(file, GetReportRuleLine(prof));
  WriteReportRows(work, prof, 0, false, file);
  WriteLine(file, GetReportRuleLine(prof));
  WriteLine(file, GetProfileRow(prof, QStringLiteral("Total"), prof.totals[0], prof.totals[1]));
  const bool ok = _CpxFinishFile(file);
  if (ok) emit FileExported(file.fileName());
  EndProgress();
  return ok ? 0 : -1;
}

// ---- progress ----

void CCodeProfileExportDialog::StartProgress(int maximum) {
  // A negative maximum is raised to 0 before the cast, which would otherwise turn it into a huge
  // unsigned value.
  CODE_ProgressStart(_CpxMsg(190), (U32)std::max(0, maximum));
  CODE_ProgressValue(1);
  // Lets the progress display repaint during the run. User input is held back, so a click cannot
  // start another action in the middle of an export.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
}

void CCodeProfileExportDialog::SetProgress(int value) {
  CODE_ProgressValue((U32)std::max(0, value));
  // Repaints and timers go on about 50 times a second, not once per row.
  static QElapsedTimer last;
  // The timer is static and carries over between exports; on the very first call it is invalid and
  // events are handled at once. The value above is set on each call, and what is rationed is the
  // event handling.
  if (last.isValid() && last.elapsed() < 20) return;
  last.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
}

void CCodeProfileExportDialog::EndProgress() {
  CODE_ProgressEnd();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
}
