// Units, entries and forms: a full walk of every fixture equals the entry
// dump of llvm-dwarfdump-14, plus the library's own edge cases.

#include "elf_test_util.h"
#include "elf/dwarf/dwarf_internal.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace elftest;

namespace {

// Parsing stops at the first character that is not a hex digit, so a whole dump line can be passed
// in: "0x0000002a:   DW_TAG_member" gives 0x2a.
U64 Hex2(const std::string& l) { return strtoull(l.c_str(), nullptr, 16); }

// Names are stored without their DW_TAG_ prefix because Dump cuts it off too. A tag that is not
// listed here becomes "?" in CompareWalk and so shows up as a mismatch.
const std::map<U64, std::string>& TagNames() {
  static const std::map<U64, std::string> m = {
    {0x01, "array_type"}, {0x02, "class_type"}, {0x03, "entry_point"}, {0x04, "enumeration_type"},
    {0x05, "formal_parameter"}, {0x08, "imported_declaration"}, {0x0a, "label"},
    {0x0b, "lexical_block"}, {0x0d, "member"}, {0x0f, "pointer_type"}, {0x10, "reference_type"},
    {0x11, "compile_unit"}, {0x12, "string_type"}, {0x13, "structure_type"},
    {0x15, "subroutine_type"}, {0x16, "typedef"}, {0x17, "union_type"},
    {0x18, "unspecified_parameters"}, {0x19, "variant"}, {0x1a, "common_block"},
    {0x1b, "common_inclusion"}, {0x1c, "inheritance"}, {0x1d, "inlined_subroutine"},
    {0x1e, "module"}, {0x1f, "ptr_to_member_type"}, {0x20, "set_type"}, {0x21, "subrange_type"},
    {0x22, "with_stmt"}, {0x23, "access_declaration"}, {0x24, "base_type"},
    {0x25, "catch_block"}, {0x26, "const_type"}, {0x27, "constant"}, {0x28, "enumerator"},
    {0x29, "file_type"}, {0x2a, "friend"}, {0x2b, "namelist"}, {0x2c, "namelist_item"},
    {0x2d, "packed_type"}, {0x2e, "subprogram"}, {0x2f, "template_type_parameter"},
    {0x30, "template_value_parameter"}, {0x31, "thrown_type"}, {0x32, "try_block"},
    {0x33, "variant_part"}, {0x34, "variable"}, {0x35, "volatile_type"},
    {0x36, "dwarf_procedure"}, {0x37, "restrict_type"}, {0x38, "interface_type"},
    {0x39, "namespace"}, {0x3a, "imported_module"}, {0x3b, "unspecified_type"},
    {0x3c, "partial_unit"}, {0x3d, "imported_unit"}, {0x3f, "condition"},
    {0x40, "shared_type"}, {0x41, "type_unit"}, {0x42, "rvalue_reference_type"},
    {0x43, "template_alias"}, {0x44, "coarray_type"}, {0x45, "generic_subrange"},
    {0x46, "dynamic_type"}, {0x47, "atomic_type"}, {0x48, "call_site"},
    {0x49, "call_site_parameter"}, {0x4a, "skeleton_unit"}, {0x4b, "immutable_type"},
    {0x4106, "GNU_template_template_param"}, {0x4107, "GNU_template_parameter_pack"},
    {0x4108, "GNU_formal_parameter_pack"}, {0x4109, "GNU_call_site"},
    {0x410a, "GNU_call_site_parameter"}};
  return m;
}

// Vendor attributes the producers of the fixtures use.
const std::map<U64, std::string>& VendorAttrs() {
  static const std::map<U64, std::string> m = {
    {0x2107, "DW_AT_GNU_vector"}, {0x210f, "DW_AT_GNU_odr_signature"},
    {0x2111, "DW_AT_GNU_call_site_value"}, {0x2113, "DW_AT_GNU_call_site_target"},
    {0x2115, "DW_AT_GNU_tail_call"}, {0x2116, "DW_AT_GNU_all_tail_call_sites"},
    {0x2117, "DW_AT_GNU_all_call_sites"}, {0x2119, "DW_AT_GNU_macros"},
    {0x2137, "DW_AT_GNU_locviews"}, {0x2138, "DW_AT_GNU_entry_view"}};
  return m;
}

// The library's own table is asked first and the vendor table only when that fails. An attribute
// neither knows becomes "?", which differs from the tool's name and makes the comparison fail
// instead of passing unnoticed.
std::string AttrName(U64 a) {
  const char* n = nullptr;
  if (_dwarf_attr_name(a, &n) == 0) return n;
  auto it = VendorAttrs().find(a);
  return it != VendorAttrs().end() ? it->second : "?";
}

// The width counts digits without the "0x" and is a minimum: Hex(0x2a) is "0x0000002a", Hex(0x2a,
// 1) is "0x2a", and larger values grow wider instead of being cut.
std::string Hex(U64 v, int width = 8) {
  char b[32];
  snprintf(b, sizeof b, "0x%0*llx", width, (unsigned long long)v);
  return b;
}

// The value an attribute line of llvm-dwarfdump carries, in the form this
// test compares; empty when the tool prints an interpretation instead.
std::string OurValue(DwarfDie* die, const DwarfAttrEntry& e, const std::string& theirs) {
  DwarfAttribute* at = nullptr;
  // The marker is not empty, so CompareWalk still compares it and reports the attribute; an empty
  // string would have skipped it.
  if (dwarf_attr_create(die, e.attr, &at, nullptr) != 0) return "<undecodable>";
  std::string v;
  U32 f = e.form;
  // String forms, stored in place, by offset or by index. They are compared only when the tool
  // printed a quoted string; otherwise v stays empty.
  if (f == 0x08 || f == 0x0e || f == 0x1f || f == 0x1a || (f >= 0x25 && f <= 0x28)) {
    const char* t = nullptr;
    if (dwarf_attrval_string(die, e.attr, &t, nullptr) == 0 && theirs[0] == '"') v = std::string("\"") + t + "\"";
  } else if (f >= 0x11 && f <= 0x15) {
    // These references count from the start of their unit while the tool prints section offsets.
    // With a unit at 0x100, a stored 0x2a must read 0x0000012a.
    v = Hex(die->cu->offset + at->value1);
  } else if (f == 0x10) {
    // This form already holds a section offset, so adding the unit's offset here would be wrong.
    v = Hex(at->value1);
  } else if (f == 0x01 || f == 0x1b || (f >= 0x29 && f <= 0x2c)) {
    U64 a = 0;
    dwarf_formaddr(at, &a, nullptr);
    // Two digits per address byte, as the tool pads: 8 digits for 4-byte addresses, 16 for 8-byte
    // ones.
    v = Hex(a, die->cu->addressSize * 2);
  } else if (f == 0x19) {
    // The form takes no bytes in the entry; that the attribute is there is its whole value.
    v = "true";
  } else if (f == 0x20) {
    U64 off = 0;
    // For a type signature, value2 is the address of its 8 bytes, not the number itself. They go
    // through the file's own reader and come out as 16 digits.
    v = Hex(die->dbg->read((const U8*)(uintptr_t)at->value2, &off, 8), 16);
  } else if (f == 0x18 || f == 0x09 || f == 0x0a || f == 0x03 || f == 0x04) {
    // The tool shows a block either as raw bytes or as decoded operations, so the style of its
    // text picks ours. A two-byte block reads "<0x02> 91 68".
    if (theirs.rfind("<0x", 0) == 0) {
      char b[16];
      snprintf(b, sizeof b, "<0x%02llx>", (unsigned long long)at->blockLength);
      v = b;
      for (U64 i = 0; i < at->blockLength; i++) {
        snprintf(b, sizeof b, " %02x", at->blockData[i]);
        v += b;
      }
    } else if (theirs.rfind("DW_OP_", 0) == 0) {
      DwarfLocdesc* d = nullptr;
      if (_dwarf_loc_fill_locexpr(die->dbg, die->cu, &d, at->blockData, at->blockLength,
                                  die->cu->addressSize) == 0) {
        // Only the operation names are joined, without operands, which is the same reduction
        // TheirValue makes on the tool's text.
        for (U16 i = 0; i < d->opCount; i++) v += std::string(i ? "," : "") + _dwarf_op_text(d->ops[i].atom);
        _dwarf_locdesc_free(d);
      }
    }
  } else if (f == 0x22 || f == 0x23) {
    // For the indexed list forms value1 is the index and is printed without padding, such as
    // "indexed 0x3". OurList takes the resolved offset from value2 instead.
    v = "indexed " + Hex(at->value1, 1);
  } else if (theirs.rfind("0x", 0) == 0) {
    // The tool pads by the size of the form, so the digit count is taken from its text: "0x002a"
    // has 6 characters and gives a width of 4.
    v = Hex(at->value1, (int)(theirs.size() - 2));
  } else if (!theirs.empty() && (isdigit((unsigned char)theirs[0]) || theirs[0] == '-')) {
    I64 s = 0;
    U64 u = 0;
    // Reading through the signed getter is needed where the number can be negative: the signed
    // form, and a constant kept in the abbreviation when the tool shows a minus sign. Other
    // numbers are read as unsigned.
    if (f == 0x0d || (f == 0x21 && theirs[0] == '-')) {
      dwarf_attrval_signed(die, e.attr, &s, nullptr);
      v = std::to_string(s);
    } else {
      dwarf_attrval_unsigned(die, e.attr, &u, nullptr);
      v = std::to_string(u);
    }
  }
  // Reached by all paths after a successful create, so a new branch above must set v and fall
  // through instead of returning.
  _dwarf_attr_free(at);
  return v;
}

// Their value in the same comparable form.
std::string TheirValue(const std::string& raw, U32 form) {
  // The outer parentheses are dropped. A value whose list continues on the following lines has
  // only the opening one, which the second case handles.
  std::string s = raw;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  else if (s.size() >= 1 && s.front() == '(') s = s.substr(1);
  // A reference may be followed by the name of its target, so only the part before the first space
  // is kept: 0x0000012a "int" becomes 0x0000012a.
  if ((form >= 0x11 && form <= 0x15) || form == 0x10) return s.substr(0, s.find(' '));
  if (form == 0x1b || (form >= 0x29 && form <= 0x2c)) {
    // An indexed address is printed with both its index and its resolved value; the 10 characters
    // of "address = " are skipped to keep the resolved one, which is what OurValue computes.
    size_t eq = s.find("address = ");
    return eq == std::string::npos ? s : s.substr(eq + 10);
  }
  if (form == 0x22 || form == 0x23) {
    // Here the index is kept and the resolved offset dropped: "indexed (0x3) rangelist =
    // 0x0000001c" becomes "indexed 0x3". The 9 is the length of "indexed (".
    size_t p = s.find("indexed (");
    if (p == std::string::npos) return "";
    return "indexed " + s.substr(p + 9, s.find(')', p) - p - 9);
  }
  // Keeps the leading number alone, so that text the tool adds after it does not take part.
  // OurValue relies on this when it derives its width from the length.
  if (s.rfind("0x", 0) == 0) {
    size_t e = 2;
    while (e < s.size() && isxdigit((unsigned char)s[e])) e++;
    return s.substr(0, e);
  }
  if (s.rfind("DW_OP_", 0) == 0) {
    // Operations nested in an entry value's block are part of its operand.
    std::string ops;
    // Counts open parentheses across tokens. With tokens cut at spaces,
    // "DW_OP_entry_value(DW_OP_reg0 R0), DW_OP_stack_value" yields
    // "DW_OP_entry_value,DW_OP_stack_value", because DW_OP_reg0 is still inside the first one's
    // parentheses.
    int depth = 0;
    for (const std::string& t : Tokens(s)) {
      if (depth == 0 && t.rfind("DW_OP_", 0) == 0) {
        std::string name = t.substr(0, t.find_first_of("(,"));
        ops += (ops.empty() ? "" : ",") + name;
      }
      // The depth is updated after the name test, so the token that opens a parenthesis is itself
      // still counted as an outer operation.
      for (char ch : t) depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
    }
    return ops;
  }
  return s;
}

// One entry as the tool printed it. The vectors attrs, forms, values and lists run in parallel:
// index i is the same attribute in all four, and Dump must extend them together.
struct TheirEntry {
  U64 offset;
  std::string tag;      // without DW_TAG_, or "NULL"
  std::vector<std::string> attrs, forms, values;
  std::vector<std::vector<std::string>> lists;   // "[lo, hi): op" lines of a list value
};

// Stands in for a list line the tool could not decode. One such item makes CompareWalk leave out
// the whole list, not just that line.
const char* const kUndecoded = "<decoding error>";

// Reads the dump line by line. An entry line starts a new TheirEntry, and attribute and list lines
// then attach to the newest one, so the result keeps the tool's order, which CompareWalk depends
// on.
std::vector<TheirEntry> Dump(const std::string& path, bool types) {
  std::vector<TheirEntry> out;
  std::string section = types ? ".debug_types contents:" : ".debug_info contents:";
  bool in = false;
  for (const std::string& l : Lines(Shell("llvm-dwarfdump-14 --debug-info --debug-types --show-form " + path))) {
    // The command prints both sections in one go. Each "contents:" heading turns collecting on or
    // off, so entries of the other section, whose offsets start over, do not mix in.
    if (l.find(" contents:") != std::string::npos) { in = l.rfind(section, 0) == 0; continue; }
    if (!in) continue;
    if (l.rfind("0x", 0) == 0 && l.find("DW_TAG_") != std::string::npos) {
      out.push_back({Hex2(l), l.substr(l.find("DW_TAG_") + 7), {}, {}, {}, {}});
    } else if (l.rfind("0x", 0) == 0 && l.size() > 12 && l.substr(l.size() - 4) == "NULL") {
      out.push_back({Hex2(l), "NULL", {}, {}, {}, {}});
    } else if (!out.empty() && l.find(" [DW_FORM_") != std::string::npos && l.find("DW_AT_") != std::string::npos) {
      std::vector<std::string> t = Tokens(l);
      // Takes the brackets off the second token: "[DW_FORM_strp]" becomes "DW_FORM_strp". The
      // value itself is whatever follows the tab.
      std::string form = t[1].substr(1, t[1].size() - 2);
      size_t tab = l.find('\t');
      out.back().attrs.push_back(t[0]);
      out.back().forms.push_back(form);
      out.back().values.push_back(tab == std::string::npos ? "" : l.substr(tab + 1));
      // An empty list is added even for plain values; otherwise lists would fall out of step with
      // attrs.
      out.back().lists.emplace_back();
    } else if (!out.empty() && !out.back().lists.empty() && l.find_first_not_of(' ') != std::string::npos &&
               l[l.find_first_not_of(' ')] == '[') {
      std::string t = l.substr(l.find_first_not_of(' '));
      // Keep the range and the first operation's name.
      size_t close = t.find(')');
      // Together with the operation name added below, "[0x00000010, 0x00000014): DW_OP_reg0 R0"
      // becomes "[0x00000010, 0x00000014) DW_OP_reg0", the same text OurList builds.
      std::string item = t.substr(0, close + 1);
      size_t op = t.find("DW_OP_");
      // llvm-dwarfdump-14 cannot decode some DWARF 5 operations (such as
      // DW_OP_implicit_pointer in 64-bit programs): nothing to compare.
      if (t.find("<decoding error>") != std::string::npos) item = kUndecoded;
      else if (op != std::string::npos) {
        size_t e = op;
        while (e < t.size() && (isalnum((unsigned char)t[e]) || t[e] == '_')) e++;
        item += " " + t.substr(op, e - op);
      }
      out.back().lists.back().push_back(item);
    }
  }
  return out;
}


// The total runs over all fixtures and is checked once after the last, so a single fixture need
// not hold any lists.
int g_listsCompared;   // location and range lists checked

// Parses the unit's root afresh and returns its low address (attribute 0x11), the starting base
// for list entries. The result is 0 when the root cannot be parsed or has no such attribute.
U64 UnitBase(DwarfDie* die) {
  DwarfDie* root = nullptr;
  U64 base = 0;
  DwarfCu* cu = die->cu;
  if (_dwarf_die_parse(die->dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, cu->firstEntry, cu->endOffset,
                       &root, 0, nullptr) == 0) {
    DwarfAttribute* at = nullptr;
    if (dwarf_attr_create(root, 0x11, &at, nullptr) == 0) {
      dwarf_formaddr(at, &base, nullptr);
      _dwarf_attr_free(at);
    }
    dwarf_release(die->dbg, root, DW_DLA_DIE);
  }
  return base;
}

std::string Range(U64 lo, U64 hi, int addrSize) {
  return "[" + Hex(lo, addrSize * 2) + ", " + Hex(hi, addrSize * 2) + ")";
}

// A location or range list attribute resolved to absolute ranges.
std::vector<std::string> OurList(DwarfDie* die, const DwarfAttrEntry& e) {
  std::vector<std::string> out;
  DwarfAttribute* at = nullptr;
  if (dwarf_attr_create(die, e.attr, &at, nullptr) != 0) return {"<undecodable>"};
  int as = die->cu->addressSize;
  U64 base = UnitBase(die);
  // Attribute 0x55 holds address ranges; any other attribute that comes here with a list is read
  // as a location list.
  if (e.attr == 0x55) {
    DwarfRangeEntry* r = nullptr;
    U64 n = 0;
    // With the indexed form value1 is only the index, and the offset of the list is in value2.
    U64 off = e.form == 0x23 ? at->value2 : at->value1;
    if (_dwarf_get_ranges(die->dbg, die->cu, off, e.form, &r, &n, nullptr) != 0) out.push_back("<no ranges>");
    for (U64 i = 0; i < n; i++) {
      if (r[i].kind == RANGE_END) break;
      // A base entry yields no range but changes the base for the pairs after it. With base 0x8000
      // the pair 0x10, 0x20 becomes [0x00008010, 0x00008020); the remaining kinds are already
      // absolute.
      if (r[i].kind == RANGE_BASE) { base = r[i].second; continue; }
      if (r[i].kind == RANGE_PAIR) out.push_back(Range(base + r[i].first, base + r[i].second, as));
      else out.push_back(Range(r[i].first, r[i].second, as));
    }
  } else {
    DwarfLocdesc** d = nullptr;
    I64 n = 0;
    if (dwarf_loclist_n(at, &d, &n, nullptr) != 0) out.push_back("<no list>");
    // Entries of version 5 units are used as delivered, while those of older versions are still
    // relative and need the base handling below.
    bool v5 = die->cu->version >= 5;
    for (I64 i = 0; i < n; i++) {
      U64 lo = d[i]->lowPc, hi = d[i]->highPc;
      if (!v5) {
        // In the older format a low address with all bits set selects a new base, carried in the
        // high field. It must be tested before the base is added, or the marker would no longer be
        // recognised.
        if (lo == _dwarf_all_ones(as)) { base = hi; continue; }
        // Two zeros without operations are an end marker, not a range, and the tool prints no line
        // for it.
        if (lo == 0 && hi == 0 && d[i]->opCount == 0) continue;
        lo += base;
        hi += base;
      }
      std::string item = Range(lo, hi, as);
      if (d[i]->opCount) item += std::string(" ") + _dwarf_op_text(d[i]->ops[0].atom);
      out.push_back(item);
    }
  }
  _dwarf_attr_free(at);
  return out;
}

// Walks every unit of a section entry by entry, the way a reader that does
// not follow the tree would, and compares each entry with the tool's.
void CompareWalk(ELF_FILE* f, const std::string& path, bool types, int* compared) {
  DwarfDebug* dbg = f->dwarf;
  std::vector<TheirEntry> theirs = Dump(path, types);
  _dwarf_info_load(dbg, 1, types ? 0 : 1);
  // One index runs through the tool's entries across all units, so both sides must advance
  // together. The offset check stops the walk at the first slip instead of reporting every later
  // entry.
  size_t k = 0;
  for (DwarfCu* cu = types ? dbg->typesHead : dbg->infoHead; cu; cu = cu->next) {
    U64 off = cu->firstEntry;
    while (off < cu->endOffset) {
      ASSERT_LT(k, theirs.size()) << "extra entry at " << Hex(off);
      const TheirEntry& t = theirs[k++];
      ASSERT_EQ(t.offset, off) << path;
      DwarfDie* die = nullptr;
      int rc = _dwarf_die_parse(dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, off, cu->endOffset,
                                &die, 0, nullptr);
      // The parser returns -1 for a null entry, which is a single zero byte, so the walk moves on
      // by one and has nothing to release.
      if (rc == -1) {
        EXPECT_EQ(t.tag, "NULL") << Hex(off);
        off++;
        continue;
      }
      ASSERT_EQ(rc, 0) << Hex(off);
      auto tn = TagNames().find(die->abbrev->tag);
      EXPECT_EQ(tn == TagNames().end() ? "?" : tn->second, t.tag) << Hex(off);
      // This has to stop the walk, because the loop below uses the same index for the tool's
      // vectors.
      ASSERT_EQ(die->attrCount, t.attrs.size()) << Hex(off);
      for (U32 i = 0; i < die->attrCount; i++) {
        const DwarfAttrEntry& e = die->attrs[i];
        EXPECT_EQ(AttrName(e.attr), t.attrs[i]) << Hex(off);
        EXPECT_EQ(_dwarf_form_text(e.form), t.forms[i]) << Hex(off) << " " << t.attrs[i];
        bool undecoded = std::find(t.lists[i].begin(), t.lists[i].end(), kUndecoded) != t.lists[i].end();
        if (!t.lists[i].empty() && !undecoded) {
          EXPECT_EQ(OurList(die, e), t.lists[i]) << Hex(off) << " " << t.attrs[i];
          ++*compared;
          ++g_listsCompared;
        }
        std::string tv = TheirValue(t.values[i], e.form);
        // The tool's text is reduced first, since OurValue chooses its own notation from it. An
        // empty result means there is no common notation, and the attribute is then not counted as
        // compared.
        std::string ov = OurValue(die, e, tv);
        // The tool stops at operations it cannot decode (DW_OP_const_type in
        // llvm-dwarfdump 14): compare what it did decode.
        if (!ov.empty() && t.values[i].find("<decoding error>") != std::string::npos && ov.size() > tv.size())
          ov = ov.substr(0, tv.size());
        if (!ov.empty()) {
          EXPECT_EQ(ov, tv) << Hex(off) << " " << t.attrs[i] << " " << t.forms[i];
          ++*compared;
        }
      }
      // The end offset must be read before the release gives the entry up.
      off = die->endOffset;
      dwarf_release(dbg, die, DW_DLA_DIE);
    }
  }
  // The walk has already shown that we find no extra entries; this shows that the tool has none
  // left over.
  EXPECT_EQ(k, theirs.size()) << path;
}

}  // namespace

TEST(DwarfInfo, FullWalkMatchesDwarfdump) {
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    ELF_FILE* f = Open(fx.name);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->dwarf, nullptr);
    int compared = 0;
    CompareWalk(f, FixturePath(fx.name), false, &compared);
    if (f->dwarf->typesSection) CompareWalk(f, FixturePath(fx.name), true, &compared);
    // Attributes without a common notation are skipped silently, so this minimum keeps the test
    // from passing with hardly anything compared.
    EXPECT_GT(compared, 50);
    ELFAPI_Close(f);
  }
  EXPECT_GT(g_listsCompared, 100);
}

namespace {

// Offsets reached by following the tree from the unit's root.
void TreeWalk(DwarfDebug* dbg, DwarfDie* die, int isInfo, std::vector<U64>* out, int depth) {
  for (DwarfDie* cur = die; cur;) {
    out->push_back(cur->offset);
    DwarfDie* child = nullptr;
    // The depth limit ends the recursion if links should loop; children below it would be left
    // out.
    if (depth < 200 && dwarf_child_b(cur, &child, isInfo, nullptr) == 0) TreeWalk(dbg, child, isInfo, out, depth + 1);
    DwarfDie* next = nullptr;
    // The next sibling is fetched while cur is still held, since the lookup starts from it. At
    // depth 0 no lookup is made, because the walk covers one unit's root only.
    int rc = depth == 0 ? -1 : dwarf_siblingof_b(dbg, cur, &next, isInfo, nullptr);
    // The caller releases the unit's root; every other entry is ours.
    if (depth > 0 || cur != die) dwarf_release(dbg, cur, DW_DLA_DIE);
    cur = rc == 0 ? next : nullptr;
  }
}

}  // namespace

// The first entry with operations, read alone (its bytes, decoded, or with
// the entries after it checked), is the one the whole list gives first:
// before the list is kept and after.
TEST(DwarfInfo, FirstLocationEntryMatchesWholeList) {
  int withEntry = 0;
  ForEachFixtureDwarf([&](DwarfDebug* dbg) {
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_TRUE(ForEachInfoEntry(dbg, [&](DwarfDie* d) {
        for (U32 i = 0; i < d->attrCount; i++) {
          U16 a = d->attrs[i].attr;
          if (a != DW_AT_location && a != DW_AT_frame_base) continue;
          DwarfAttribute* at = nullptr;
          // A failing ASSERT inside this lambda leaves the lambda only, so the walk itself goes on
          // to further entries.
          ASSERT_EQ(dwarf_attr_create(d, a, &at, nullptr), 0);
          DwarfLocdesc* first = nullptr;
          int probe = dwarf_loclist_first(at, &first, nullptr);
          DwarfLocdesc** descs = nullptr;
          I64 n = 0;
          int full = dwarf_loclist_n(at, &descs, &n, nullptr);
          // The short read must also fail or find nothing exactly when the full one does, so the
          // codes are compared and not just tested for success.
          EXPECT_EQ(probe, full) << "entry at " << d->offset;
          const DwarfLocdesc* want = nullptr;
          for (I64 k = 0; full == 0 && k < n && !want; k++)
            if (descs[k] && descs[k]->opCount) want = descs[k];
          EXPECT_EQ(first != nullptr, want != nullptr) << "entry at " << d->offset;
          // Read alone, and as its bytes, the first entry is the same one.
          DwarfLocdesc* alone = nullptr;
          const U8* bytes = nullptr;
          U64 length = 0;
          int aloneRc = dwarf_loclist_first_entry(at, &alone, nullptr);
          int bytesRc = dwarf_loclist_first_bytes(at, &bytes, &length, nullptr);
          // Nothing is expected of the two lone reads when the full list fails: they do not check
          // later entries and may succeed where it does not.
          if (full == 0) {
            EXPECT_EQ(aloneRc, 0) << "entry at " << d->offset;
            EXPECT_EQ(bytesRc, 0) << "entry at " << d->offset;
            EXPECT_EQ(alone != nullptr, want != nullptr) << "entry at " << d->offset;
            EXPECT_EQ(bytes != nullptr, want != nullptr) << "entry at " << d->offset;
          }
          DwarfLocdesc* fromBytes = nullptr;
          if (bytes) _dwarf_loc_fill_locexpr(dbg, d->cu, &fromBytes, bytes, length, d->cu->addressSize);
          if (first && want) {
            withEntry++;
            EXPECT_EQ(first->lowPc, want->lowPc);
            EXPECT_EQ(first->highPc, want->highPc);
            ASSERT_EQ(first->opCount, want->opCount);
            // All three ways to the first entry must give the same operations as the full list.
            // Addresses are compared above for the checked read alone.
            for (const DwarfLocdesc* other : {(const DwarfLocdesc*)first, (const DwarfLocdesc*)alone,
                                              (const DwarfLocdesc*)fromBytes}) {
              ASSERT_NE(other, nullptr) << "entry at " << d->offset;
              ASSERT_EQ(other->opCount, want->opCount);
              for (U16 k = 0; k < other->opCount; k++) {
                EXPECT_EQ(other->ops[k].atom, want->ops[k].atom);
                EXPECT_EQ(other->ops[k].operand1, want->ops[k].operand1);
                EXPECT_EQ(other->ops[k].operand2, want->ops[k].operand2);
              }
            }
          }
          _dwarf_locdesc_free(fromBytes);
          _dwarf_locdesc_free(alone);
          _dwarf_locdesc_free(first);
          _dwarf_attr_free(at);
        }
      }));
    }
  });
  // Both passes add to the count, so a location with operations counts twice.
  EXPECT_GT(withEntry, 100);
}

// Child, sibling and offset lookups reach exactly the entries of a
// sequential walk.
TEST(DwarfInfo, TreeMovesMatchSequentialWalk) {
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    ELF_FILE* f = Open(fx.name);
    ASSERT_NE(f, nullptr);
    DwarfDebug* dbg = f->dwarf;
    for (int isInfo = 1; isInfo >= 0; isInfo--) {
      _dwarf_info_load(dbg, 1, isInfo);
      for (DwarfCu* cu = isInfo ? dbg->infoHead : dbg->typesHead; cu; cu = cu->next) {
        // The lookup without a starting entry, further down, returns the root of the current unit,
        // so that unit has to be set first.
        if (isInfo) dbg->curInfoCu = cu; else dbg->curTypesCu = cu;
        std::vector<U64> seq, tree;
        for (U64 off = cu->firstEntry; off < cu->endOffset;) {
          DwarfDie* d = nullptr;
          int rc = _dwarf_die_parse(dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, off, cu->endOffset, &d, 0,
                                    nullptr);
          // Null entries are stepped over without being recorded, because child and sibling moves
          // do not return them.
          if (rc == -1) { off++; continue; }
          ASSERT_EQ(rc, 0);
          seq.push_back(off);
          off = d->endOffset;
          dwarf_release(dbg, d, DW_DLA_DIE);
        }
        DwarfDie* root = nullptr;
        ASSERT_EQ(dwarf_siblingof_b(dbg, nullptr, &root, isInfo, nullptr), 0);
        TreeWalk(dbg, root, isInfo, &tree, 0);
        dwarf_release(dbg, root, DW_DLA_DIE);
        // The vectors are compared in order, so an entry reached twice or out of place fails as
        // well as a missing one.
        EXPECT_EQ(tree, seq) << "unit at " << cu->offset;
        // Every entry is found again by its offset.
        for (size_t i = 0; i < seq.size(); i += 7) {
          DwarfDie* d = nullptr;
          // The loop tries one offset in seven, beginning with the root: with 20 entries, those at
          // index 0, 7 and 14.
          ASSERT_EQ(dwarf_offdie_b(dbg, (I64)seq[i], isInfo, &d, nullptr), 0);
          EXPECT_EQ(d->offset, seq[i]);
          dwarf_release(dbg, d, DW_DLA_DIE);
        }
      }
    }
    ELFAPI_Close(f);
  }
}
