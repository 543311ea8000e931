// model_threads_test.cpp: the load with units read ahead on several threads
// gives the same model as the load on one thread: every DIE record, list,
// name-index entry, line row, symbol and report, on every fixture and a
// generated program of many units.

#include "elf_test_util.h"
#include "elf/dwarf/dwarf.h"
#include "elf/parser/elf_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

using namespace elftest;

namespace {

void Put(std::ostringstream& o, const ELF_HANDLE_LIST* l) {
  o << '[';
  for (U64 k = 0; l && k < l->count; k++) o << l->items[k] << ',';
  o << ']';
}

// Everything the load makes, as text.
std::string Digest(ELF_FILE* f) {
  std::ostringstream o;
  o << "symbols " << f->symCount << '\n';
  for (U32 i = 0; i < f->symCount; i++)
    o << f->symbols[i].name << ' ' << f->symbols[i].value << ' ' << f->symbols[i].size << '\n';
  ELF_MODEL* m = ELFAPI_GetModel(f);
  if (!m) return o.str() + "no model\n";
  o << "dies " << m->dieCount << " members " << m->memberCount << " locals " << m->localCount
    << " lines " << m->lineRowCount << " lang " << m->language << " version " << m->dwarfVersion
    << " main " << (m->mainSubprogram ? m->mainSubprogram->offset : 0) << '\n';
  for (const std::vector<U64>& l : m->lists) {
    o << "list";
    for (U64 k : l) o << ' ' << k;
    o << '\n';
  }
  ELF_DIE_INDEX* index = f->dieIndex;
  for (U64 n = 0; index && n < index->count; n++) {
    ELF_DIE_INFO* r = ELFAPI_DieIndexRecordAt(index, n);
    o << "rec " << r->parent << ' ' << r->tag << ' ' << (int)r->visited << ' ' << (int)r->state;
    if (ELF_DIE_EXTRA* x = ELFAPI_DieIndexExtra(index, r)) {
      o << " decl " << x->declaration << " def " << x->definition << " locals ";
      Put(o, x->locals);
      o << " members ";
      Put(o, x->members);
      o << " bases ";
      Put(o, x->baseClasses);
    }
    o << '\n';
  }
  for (const ELF_NAME_ENTRY& e : m->nameEntries)
    o << "name " << e.name << ' ' << e.tag << ' ' << (int)e.decl << ' ' << e.dieKey << ' ' << e.next << '\n';
  ELFAPI_SetProgramFile(f);
  for (U32 i = 0; i < m->lineRowCount; i++) {
    ELF_SRC_LINE row = {};
    int rc = ELFAPI_GetSrcLine(f, i, &row);
    o << "row " << rc << ' ' << row.address << ' ' << (row.path ? row.path : "") << ' ' << row.line << ' '
      << row.column << ' ' << row.flags << ' ' << row.fileKey << '\n';
  }
  ELFAPI_SetProgramFile(nullptr);
  for (const LogRecord& r : Log()) {
    // Timings differ from run to run.
    if (r.text.find(" ms") != std::string::npos) continue;
    o << "log " << r.code << ' ' << r.flags << ' ' << r.text;
    for (const std::string& a : r.args) o << ' ' << a;
    o << '\n';
  }
  return o.str();
}

// The first line where two digests differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l1, l2;
  for (int n = 1;; n++) {
    bool m1 = (bool)std::getline(x, l1), m2 = (bool)std::getline(y, l2);
    if (!m1 && !m2) return "";
    if (!m1 || !m2 || l1 != l2) return ": line " + std::to_string(n) + ": \"" + l1 + "\" against \"" + l2 + "\"";
  }
}

std::string Load(const std::string& path, int threads) {
  ELFAPI_SetLoadThreads(threads);
  ELF_FILE* f = Open(path);
  std::string d = f ? Digest(f) : "not opened\n";
  if (f) ELFAPI_Close(f);
  ELFAPI_SetLoadThreads(0);
  return d;
}

TEST(ModelThreads, SameModelAsOneThread) {
  CoreFake core(2);
  std::vector<std::string> paths;
  for (const Fixture& fx : Fixtures())
    if (fx.dwarf) paths.push_back(fx.name);
  paths.push_back("many_units.elf");
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    std::string one = Load(p, 1);
    ASSERT_NE(one.find("\ndies "), std::string::npos);
    // Several worker counts: which unit a worker reads ahead differs.
    for (int threads : {2, 5}) {
      std::string other = Load(p, threads);
      EXPECT_TRUE(one == other) << "threads " << threads << FirstDifference(one, other);
    }
  }
  // The generated program has units enough to keep the workers busy
  // (counted with a record for every DIE, members included).
  ELFAPI_SetDeferMembers(false);
  std::string many = Load("many_units.elf", 1);
  ELFAPI_SetDeferMembers(true);
  EXPECT_GT(std::count(many.begin(), many.end(), '\n'), 100000);
}

}  // namespace

namespace {

// Two tables read from one line program (two units naming the same
// program, as a malformed file can) each keep rows of their own: the
// second cannot take the room the first has for its rows.
TEST(LineRows, TablesOfOneProgramKeepTheirOwnRows) {
  ELF_FILE* f = Open("many_units.elf");
  ASSERT_NE(f, nullptr);
  FileCloser closer{f};
  DwarfDebug* dbg = f->dwarf;
  ASSERT_NE(dbg, nullptr);
  ELF_MODEL* m = ELFAPI_GetModel(f);
  ASSERT_NE(m, nullptr);
  int checked = 0;
  for (size_t k = 0; k < m->lineUnits.size(); k++) {
    const ELF_MODEL::LineUnit& u = m->lineUnits[k];
    DwarfLineTable* lt = u.table;
    // Tables this large keep their rows in paged memory. The open gave the
    // unit's own rows back: the two reads below meet in the row region.
    U32 end = k + 1 < m->lineUnits.size() ? m->lineUnits[k + 1].firstRow : m->lineRowCount;
    if (!lt || end - u.firstRow < 1024) continue;
    EXPECT_TRUE(lt->released);
    DwarfDie* root = ELFAPI_GetDieByHandle(f, lt->unit->firstEntry | (1ULL << 48));
    U64 program = 0;
    const char* dir = nullptr;
    DwarfError err;
    ASSERT_EQ(0, dwarf_attrval_unsigned(root, DW_AT_stmt_list, &program, &err));
    ASSERT_EQ(0, dwarf_attrval_string(root, DW_AT_comp_dir, &dir, &err));
    DwarfLineTable* a = _dwarf_lineno_decode_quiet(lt->unit, program, dir);
    DwarfLineTable* b = _dwarf_lineno_decode_quiet(lt->unit, program, dir);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->rowsInPages && b->rowsInPages);
    ASSERT_EQ(a->rowCount, b->rowCount);
    EXPECT_NE(a->rowData, b->rowData);
    std::vector<DwarfLineRow> rowsA(a->rowData, a->rowData + a->rowCount);
    _dwarf_lineno_free(b);
    // Giving back the second table's rows leaves the first table's.
    EXPECT_EQ(0, memcmp(rowsA.data(), a->rowData, rowsA.size() * sizeof(DwarfLineRow)));
    _dwarf_lineno_free(a);
    checked++;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
