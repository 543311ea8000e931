// Line tables, call frames and macros of every fixture, against
// llvm-dwarfdump-14 --debug-line and readelf's frame and macro dumps.

#include "elf_test_util.h"
#include "elf/dwarf/dwarf_internal.h"
#include "elf/parser/elf_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace elftest;

namespace {

// Takes numbers with or without "0x" and stops at the first other character, so "0x00000010]"
// gives 0x10.
U64 HexOf(const std::string& s) { return strtoull(s.c_str(), nullptr, 16); }

struct Row {
  U64 address, line, column, file;
  bool stmt;
  bool operator==(const Row& o) const {
    return address == o.address && line == o.line && column == o.column && file == o.file && stmt == o.stmt;
  }
};

// Lets gtest print readable rows when two tables differ. The stream is set back to decimal after
// the address because std::hex stays in force.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << std::hex << "0x" << r.address << std::dec << " " << r.line << ":" << r.column << " f" << r.file
            << (r.stmt ? " stmt" : "");
}

// Rows of every line table by its offset, without end_sequence rows and
// without sequences that start at address 0.
std::map<U64, std::vector<Row>> TheirLines(const std::string& path, bool zeroIsCode) {
  std::map<U64, std::vector<Row>> out;
  U64 table = 0;
  std::vector<Row> seq;
  for (const std::string& l : Lines(Shell("llvm-dwarfdump-14 --debug-line " + path))) {
    // The heading "debug_line[0x00000010]" names the table's offset; 11 is the length of
    // "debug_line[".
    if (l.rfind("debug_line[", 0) == 0) {
      table = HexOf(l.substr(11));
      // The bare lookup creates an empty entry, so a table without rows is still known and can be
      // told from one the tool did not print.
      out[table];
      continue;
    }
    // The two length tests let through only full rows, whose columns begin with address, line,
    // column and file.
    if (l.rfind("0x", 0) != 0 || l.size() < 40) continue;
    std::vector<std::string> t = Tokens(l);
    if (t.size() < 6) continue;
    Row r{HexOf(t[0]), strtoull(t[1].c_str(), nullptr, 10), strtoull(t[2].c_str(), nullptr, 10),
          strtoull(t[3].c_str(), nullptr, 10), l.find("is_stmt") != std::string::npos};
    // Rows wait in seq until the sequence ends, since its first address decides whether all of
    // them are kept. The end row itself is not stored.
    if (l.find("end_sequence") != std::string::npos) {
      // Sequences of code the linker removed sit at 0, unless code is there.
      if (!seq.empty() && (seq[0].address != 0 || zeroIsCode))
        out[table].insert(out[table].end(), seq.begin(), seq.end());
      seq.clear();
      continue;
    }
    seq.push_back(r);
  }
  return out;
}

// The result stays null when parsing fails. Otherwise the caller must release the entry.
DwarfDie* Root(DwarfDebug* dbg, DwarfCu* cu) {
  DwarfDie* root = nullptr;
  _dwarf_die_parse(dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, cu->firstEntry, cu->endOffset, &root, 0,
                   nullptr);
  return root;
}

}  // namespace

TEST(DwarfLines, RowsMatchDwarfdump) {
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    FileCloser fc{Open(fx.name)};
    ASSERT_NE(fc.f, nullptr);
    DwarfDebug* dbg = fc.f->dwarf;
    ASSERT_NE(dbg, nullptr);
    // Whether address 0 is executable is asked of the file itself, so images with real code there
    // keep those sequences.
    auto theirs = TheirLines(FixturePath(fx.name), ELFAPI_IsExecAddr(fc.f, 0));
    _dwarf_info_load(dbg, 1, 1);
    int tables = 0;
    size_t rowTotal = 0;
    for (DwarfCu* cu = dbg->infoHead; cu; cu = cu->next) {
      DwarfDie* root = Root(dbg, cu);
      ASSERT_NE(root, nullptr);
      U64 stmt = 0;
      // Attribute 0x10 is the offset of the unit's line table. A unit without one has nothing to
      // compare, but its root still has to be released before moving on.
      if (dwarf_attrval_unsigned(root, 0x10, &stmt, nullptr) != 0) {
        dwarf_release(dbg, root, DW_DLA_DIE);
        continue;
      }
      DwarfLineRow** rows = nullptr;
      I64 n = 0;
      int rc = dwarf_srclines(root, &rows, &n, nullptr);
      ASSERT_TRUE(rc == 0 || rc == -1) << "table at " << stmt;
      std::vector<Row> ours;
      for (I64 i = 0; i < n; i++)
        ours.push_back({rows[i]->address, rows[i]->line, rows[i]->column, rows[i]->file, rows[i]->isStmt != 0});
      // The presence check must come before the comparison, because operator[] would add an empty
      // table for an unknown offset and hide that the tool has none.
      ASSERT_TRUE(theirs.count(stmt)) << stmt;
      EXPECT_EQ(ours, theirs[stmt]) << "table at " << stmt;
      // File names: every entry has a name and, when relative, a full path.
      const char** files = nullptr;
      I64 fn = 0;
      ASSERT_EQ(dwarf_srcfiles(root, &files, &fn, nullptr), 0);
      // The unit's own source is among its files.
      const char* unitName = nullptr;
      ASSERT_EQ(dwarf_attrval_string(root, 0x03, &unitName, nullptr), 0);
      bool sawUnit = false;
      for (I64 i = 0; i < fn; i++) {
        ASSERT_NE(files[i], nullptr);
        // Only the base name is looked for, as the unit's name and the file entry may carry
        // different directories.
        if (strstr(files[i], BaseName(unitName).c_str())) sawUnit = true;
      }
      EXPECT_TRUE(sawUnit) << unitName;
      tables++;
      rowTotal += ours.size();
      dwarf_release(dbg, root, DW_DLA_DIE);
    }
    EXPECT_GT(tables, 0);
    EXPECT_GT(rowTotal, 10u);
  }
}

namespace {

// Register number of a column name of readelf's frame dump.
int RegOf(const std::string& name, U16 machine, U64 ra) {
  // "ra" is the return address column, whose number comes from the CIE. It is tested first, so it
  // wins over the entry of the same name in the table below.
  if (name == "ra") return (int)ra;
  if (machine == 243) {
    static const char* abi[] = {"zero", "ra", "sp", "gp", "tp", "t0", "t1", "t2", "s0", "s1", "a0",
                                "a1", "a2", "a3", "a4", "a5", "a6", "a7", "s2", "s3", "s4", "s5",
                                "s6", "s7", "s8", "s9", "s10", "s11", "t3", "t4", "t5", "t6"};
    // DWARF numbers f0..f31 32..63 (hard-float code saves fs0..fs11)
    static const char* fabi[] = {"ft0", "ft1", "ft2", "ft3", "ft4", "ft5", "ft6", "ft7", "fs0", "fs1", "fa0",
                                 "fa1", "fa2", "fa3", "fa4", "fa5", "fa6", "fa7", "fs2", "fs3", "fs4", "fs5",
                                 "fs6", "fs7", "fs8", "fs9", "fs10", "fs11", "ft8", "ft9", "ft10", "ft11"};
    for (int i = 0; i < 32; i++) {
      if (name == abi[i]) return i;
      // Floating-point registers follow the 32 integer ones: "fs0" is at index 8 and gives 40.
      if (name == fabi[i]) return 32 + i;
    }
    // "fp" is a second name for s0, register 8, and is not in the table.
    if (name == "fp") return 8;
  }
  if (name.size() > 1 && name[0] == 'r' && isdigit((unsigned char)name[1])) return atoi(name.c_str() + 1);
  return -1;
}

// The rule of one register in readelf's notation.
std::string Cell(const DwarfRegRule& r) {
  // A value saved relative to the frame address prints as "c" with a signed offset, such as "c-8".
  if (r.offsetRelevant && r.reg == 1436 && r.valueType == 0) return "c" + std::to_string(r.offsetOrBlockLen);
  // Two special register numbers mark a register without a saved place. Both give "u", so the
  // caller has to fold readelf's "s" into "u" too.
  if (!r.offsetRelevant && (r.reg == 1034 || r.reg == 1035)) return "u";
  if (!r.offsetRelevant && r.valueType == 0) return "r" + std::to_string(r.reg);
  return "?";
}

}  // namespace

TEST(DwarfFrames, RulesMatchReadelf) {
  int rowsChecked = 0;
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    FileCloser fc{Open(fx.name)};
    ASSERT_NE(fc.f, nullptr);
    DwarfDebug* dbg = fc.f->dwarf;
    DwarfCie** cies = nullptr;
    DwarfFde** fdes = nullptr;
    I64 nc = 0, nf = 0;
    // Counted without being kept (as the load checks them), then read.
    I64 countedCies = -1, countedFdes = -1;
    // Starts at a value no real register has, so the later comparison with the first CIE also
    // proves that the count filled it in.
    U64 ra = ~0ULL;
    int counted = dwarf_count_fde_list(dbg, &countedCies, &countedFdes, &ra, nullptr);
    int rc = dwarf_get_fde_list(dbg, &cies, &nc, &fdes, &nf, nullptr);
    EXPECT_EQ(counted, rc);
    // Without the section both calls must report -1, and there are no rows to compare.
    if (!_dwarf_find_section(dbg, DSK_FRAME)) {
      EXPECT_EQ(rc, -1);
      continue;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(countedCies, nc);
    EXPECT_EQ(countedFdes, nf);
    EXPECT_EQ(ra, cies[0]->raReg);
    U16 machine = fc.f->header->machine;
    bool inFrame = false;
    DwarfFde* fde = nullptr;
    std::vector<std::string> cols;
    std::vector<std::vector<std::string>> rows;
    // Checks the rows gathered for one FDE. It runs when the next header appears and once after
    // the last line, and does nothing while no FDE is open.
    auto check = [&]() {
      if (!fde) return;
      for (size_t i = 0; i < rows.size(); i++) {
        const std::vector<std::string>& r = rows[i];
        U64 loc = HexOf(r[0]);
        // A row holds up to the address of the next one, and the last row up to the end of the
        // FDE.
        U64 end = i + 1 < rows.size() ? HexOf(rows[i + 1][0]) : fde->initialLocation + fde->addressRange;
        // A row at the FDE's end covers nothing but its own address.
        for (U64 pc : {loc, end > loc ? end - 1 : loc}) {
          // Both ends of a row are looked up: for rows at 0x8000 and 0x8004 these are 0x8000 and
          // 0x8003, so a rule that changes too early is noticed.
          DwarfRegTable* t = nullptr;
          U64 row = 0;
          ASSERT_EQ(_dwarf_frame_get_internal_table(fde, pc, &t, &row, nullptr), 0);
          // Splits the CFA column at its sign: "r13+8" gives register 13 and offset 8, "r11-4"
          // gives 11 and -4. The sign stays with the number for atoll.
          size_t plus = r[1].find('+') != std::string::npos ? r[1].find('+') : r[1].find('-');
          int cfaReg = RegOf(r[1].substr(0, plus), machine, fde->cie->raReg);
          EXPECT_EQ(t->cfa.reg, cfaReg) << std::hex << pc;
          EXPECT_EQ(t->cfa.offsetOrBlockLen, atoll(r[1].c_str() + plus)) << std::hex << pc;
          // Columns 0 and 1 are the address and the CFA, so register rules start at 2.
          for (size_t k = 2; k < r.size() && k < cols.size(); k++) {
            int reg = RegOf(cols[k], machine, fde->cie->raReg);
            ASSERT_GE(reg, 0) << cols[k];
            std::string want = r[k] == "s" ? "u" : r[k];
            EXPECT_EQ(Cell(t->rules[reg]), want) << std::hex << pc << " " << cols[k];
          }
          rowsChecked++;
        }
      }
    };
    for (const std::string& l : Lines(Shell("readelf --debug-dump=frames-interp " + FixturePath(fx.name)))) {
      if (l.find("Contents of the") != std::string::npos) {
        // readelf dumps .eh_frame in the same layout; its rows must not be matched with FDEs read
        // from .debug_frame.
        inFrame = l.find(".debug_frame") != std::string::npos;
        continue;
      }
      if (!inFrame) continue;
      std::vector<std::string> t = Tokens(l);
      if (t.size() >= 4 && t[3] == "FDE") {
        // The previous FDE is checked before its rows and columns are cleared for the new one.
        check();
        rows.clear();
        cols.clear();
        fde = nullptr;
        // The sixth token reads like "pc=00008000..00008020"; dropping 3 characters and cutting at
        // the first dot leaves the start address.
        std::string pc = t[5].substr(3);
        U64 lo = HexOf(pc.substr(0, pc.find('.')));
        for (I64 i = 0; i < nf && !fde; i++)
          if (fdes[i]->offset == HexOf(t[0])) fde = fdes[i];
        ASSERT_NE(fde, nullptr) << l;
        EXPECT_EQ(fde->initialLocation, lo);
      } else if (t.size() >= 4 && t[3] == "CIE") {
        check();
        rows.clear();
        cols.clear();
        // With no FDE open, the rows printed under a CIE are not collected.
        fde = nullptr;
      } else if (!t.empty() && t[0] == "LOC") {
        cols = t;
      } else if (fde && !t.empty() && isxdigit((unsigned char)t[0][0]) && !cols.empty()) {
        rows.push_back(t);
      }
    }
    // The last FDE has no header after it to trigger its check.
    check();
  }
  EXPECT_GT(rowsChecked, 100);
}

TEST(DwarfMacros, DefinesMatchReadelf) {
  for (const char* name : {"arm_dw5.elf", "arm_dw4.elf", "arm_dw2.elf", "rv32.elf"}) {
    SCOPED_TRACE(name);
    FileCloser fc{Open(name)};
    ASSERT_NE(fc.f, nullptr);
    DwarfDebug* dbg = fc.f->dwarf;
    ASSERT_EQ(_dwarf_macinfo_init(dbg), 0);
    I64 nu = 0;
    // The call takes no handle, so the init for this file has to come before it.
    DwarfMacroUnit** units = _dwarf_macinfo_units(&nu);
    std::vector<std::string> ours, theirs;
    for (I64 u = 0; u < nu; u++)
      for (I64 i = 0; i < units[u]->count; i++) {
        const DwarfMacroEntry& e = units[u]->entries[i];
        // The type codes differ in how the text is stored, not in meaning; each group is folded
        // into one letter, "D" or "U".
        bool def = e.type == 1 || e.type == 5 || e.type == 8 || e.type == 11;
        bool undef = e.type == 2 || e.type == 6 || e.type == 9 || e.type == 12;
        if (def || undef) {
          ours.push_back(std::string(def ? "D " : "U ") + std::to_string(e.line) + " " + (e.text ? e.text : "?"));
        }
      }
    for (const std::string& l : Lines(Shell("readelf --debug-dump=macro " + FixturePath(name)))) {
      size_t ln = l.find("lineno : "), mc = l.find("macro : ");
      if (ln == std::string::npos || mc == std::string::npos) continue;
      bool def = l.find("_define") != std::string::npos;
      theirs.push_back(std::string(def ? "D " : "U ") + std::to_string(atoll(l.c_str() + ln + 9)) + " " +
                       l.substr(mc + 8));
    }
    EXPECT_GT(theirs.size(), 100u);
    // Order counts here: units and their entries must come in the sequence readelf prints them.
    EXPECT_EQ(ours, theirs);
    // The older macro section reports version 4, and without it the version must be 5.
    EXPECT_EQ(dbg->macroVersion, fc.f->dwarf && _dwarf_find_section(dbg, DSK_MACINFO) ? 4 : 5);
  }
}
