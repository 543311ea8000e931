// The code profile tree on hand-built items, without a program: identities,
// content, ordering, marks and the matching of address patterns.
#include <gtest/gtest.h>

#include "ui/windows/profile/cpmodel.h"
#include "ui/windows/profile/cprof.h"

namespace {

CCodeProfileItem Inst(U64 addr, U64 size) { return CP_BuildInstItem(CAddrRange(addr, size), CSrcLoc()); }

CCodeProfileItem Special(U32 kind, const char* name) {
  CCodeProfileItem it;
  it.kind = kind;
  it.name = QString::fromLatin1(name);
  return it;
}

// root > file(x) > "[NoLine]" (two instructions), instruction
CCodeProfileItem SmallTree(U64 base) {
  CCodeProfileItem root;
  root.kind = CP_ITEM_ROOT;
  CCodeProfileItem noLine = CP_BuildNoLineItem(QAddrRanges{CAddrRange(base, 8)});
  noLine.children.push_back(Inst(base, 4));
  noLine.children.push_back(Inst(base + 4, 4));
  CCodeProfileItem nf = Special(CP_ITEM_NO_FUNCTION, "[NoFunction]");
  nf.codeRanges = QAddrRanges{CAddrRange(base, 16)};
  nf.children.push_back(noLine);
  root.children.push_back(nf);
  root.children.push_back(Special(CP_ITEM_UNACCOUNTED, "[Unaccounted]"));
  root.children.back().key = 6;
  root.SetChildParents();
  return root;
}

TEST(CodeProfileItem, Identities) {
  // A range: 31 x start + 22103 + saturated end, 32 bits; the analysis'
  // caches share it.
  EXPECT_EQ(Inst(0x1000, 4).GetId(), (U32)(0x1000 * 31 + 22103 + 0x1004));
  EXPECT_EQ(Inst(0x1000, 4).GetId(), CPROF_RangeHash(0x1000, 0x1004));
  // A range whose end overflows saturates.
  CCodeProfileItem top;
  top.kind = CP_ITEM_FUNCTION;
  top.addr = ~0ull - 1;
  top.size = 4;
  EXPECT_EQ(top.GetId(), (U32)((~0ull - 1) * 31 + 22103 + ~0ull));
  // A key wins: low 32 bits of key ^ (key >> 31).
  CCodeProfileItem fn;
  fn.key = 0x123456789ABCull;
  fn.addr = 0x1000;
  fn.size = 4;
  EXPECT_EQ(fn.GetId(), (U32)(0x123456789ABCull ^ (0x123456789ABCull >> 31)));
  // Range lists hash from 23.
  const CCodeProfileItem nl = CP_BuildNoLineItem(QAddrRanges{CAddrRange(0x10, 2), CAddrRange(0x20, 2)});
  U32 h = 23;
  h = h * 961 + 0x10 * 31 + 0x12;
  h = h * 961 + 0x20 * 31 + 0x22;
  EXPECT_EQ(nl.GetId(), h);
  // Otherwise from the parent; a root alone is its kind.
  CCodeProfileItem root = SmallTree(0x2000);
  const CCodeProfileItem& u = root.children.back();
  EXPECT_EQ(u.GetId(), (U32)(6u ^ 0u));
  CCodeProfileItem lone;
  lone.kind = CP_ITEM_ROOT;
  EXPECT_EQ(lone.GetId(), (U32)CP_ITEM_ROOT);
  CCodeProfileItem child;
  child.kind = CP_ITEM_NO_SOURCE;
  lone.children.push_back(child);
  lone.SetChildParents();
  EXPECT_EQ(lone.children[0].GetId(), (U32)(CP_ITEM_NO_SOURCE + 31 * CP_ITEM_ROOT + 22103));
}

TEST(CodeProfileItem, ContentAddressesAndCopies) {
  EXPECT_FALSE(CCodeProfileItem::Null().IsContent());
  // "[NoLine]" and "[NoFunction]" are content only with content below.
  CCodeProfileItem nl = CP_BuildNoLineItem(QAddrRanges{CAddrRange(0x10, 2)});
  EXPECT_FALSE(nl.IsContent());
  nl.children.push_back(Inst(0x10, 2));
  EXPECT_TRUE(nl.IsContent());
  CCodeProfileItem nf = Special(CP_ITEM_NO_FUNCTION, "[NoFunction]");
  nf.children.emplace_back();  // a placeholder
  EXPECT_FALSE(nf.IsContent());
  nf.children[0] = nl;
  EXPECT_TRUE(nf.IsContent());
  // Builders refuse empty, missing and oversized ranges.
  EXPECT_FALSE(CP_BuildInstItem(CAddrRange(0x10, 0), CSrcLoc()).IsContent());
  EXPECT_FALSE(CP_BuildInstItem(CAddrRange(~0ull, 2), CSrcLoc()).IsContent());
  EXPECT_FALSE(CP_BuildInstItem(CAddrRange(0, 1000001), CSrcLoc()).IsContent());
  EXPECT_TRUE(CP_BuildInstItem(CAddrRange(0, 1000000), CSrcLoc()).IsContent());
  EXPECT_FALSE(CP_BuildNoLineItem(QAddrRanges()).IsContent());
  // Addresses: own range, else the first code range, else -1.
  EXPECT_EQ(Inst(0x40, 2).GetAddr(), 0x40u);
  EXPECT_EQ(nl.GetAddr(), 0x10u);
  EXPECT_EQ(Special(CP_ITEM_UNACCOUNTED, "[Unaccounted]").GetAddr(), ~0ull);
  // A copy is deep and re-parented.
  CCodeProfileItem root = SmallTree(0x3000);
  CCodeProfileItem copy = root;
  EXPECT_EQ(copy.children[0].parent, &copy);
  EXPECT_EQ(copy.children[0].children[0].parent, &copy.children[0]);
  EXPECT_EQ(copy.children[0].children[0].children[1].addr, 0x3004u);
  // Moving keeps the links.
  std::vector<CCodeProfileItem> list;
  for (int i = 0; i < 20; i++) list.push_back(root);
  EXPECT_EQ(list[3].children[0].parent, &list[3]);
}

TEST(CodeProfileItem, NamesAndClearing) {
  CCodeProfileItem root = SmallTree(0x4000);
  EXPECT_EQ(root.children[0].GetDisplayText(), QStringLiteral("[NoFunction]"));
  EXPECT_EQ(root.children[1].GetDisplayText(), QStringLiteral("[Unaccounted]"));
  // Without disassembly an instruction shows its address; its filter name
  // is the address in upper-case digits.
  const CCodeProfileItem i = Inst(0xABC0, 2);
  EXPECT_EQ(i.GetFilterName(), QStringLiteral("ABC0"));
  root.ClearNames();
  EXPECT_TRUE(root.children[0].name.isEmpty());
  EXPECT_EQ(root.children[0].GetDisplayText(), QStringLiteral("[NoFunction]"));
  EXPECT_EQ(root.children[0].children[0].GetDisplayText(), QStringLiteral("[NoLine]"));
}

TEST(CodeProfileItem, Ordering) {
  CCodeProfileItem root;
  root.kind = CP_ITEM_ROOT;
  root.children.push_back(Special(CP_ITEM_UNACCOUNTED, "[Unaccounted]"));
  root.children.push_back(Special(CP_ITEM_NO_SOURCE, "[NoSource]"));
  CCodeProfileItem b = Special(CP_ITEM_FILE, "b.c"), a = Special(CP_ITEM_FILE, "A.c"),
                   a2 = Special(CP_ITEM_FILE, "a.c");
  root.children.push_back(b);
  root.children.push_back(a);
  root.children.push_back(a2);
  CP_SortChildren(root);
  QStringList names;
  for (const CCodeProfileItem& c : root.children) names << c.name;
  // Equal lower-case texts: the later one first; then the two specials.
  EXPECT_EQ(names, (QStringList{"a.c", "A.c", "b.c", "[NoSource]", "[Unaccounted]"}));
  EXPECT_EQ(root.children[2].row, 2u);

  // Flat lists: files, functions, lines, instructions; "[Unaccounted]" dropped.
  std::vector<CCodeProfileItem> flat;
  flat.push_back(Inst(0x20, 2));
  flat.push_back(CP_BuildNoLineItem(QAddrRanges{CAddrRange(0x10, 2)}));
  flat.push_back(Special(CP_ITEM_NO_FUNCTION, "[NoFunction]"));
  flat.push_back(Special(CP_ITEM_UNACCOUNTED, "[Unaccounted]"));
  flat.push_back(Special(CP_ITEM_FILE, "z.c"));
  flat.push_back(Inst(0x10, 2));
  const std::vector<CCodeProfileItem> sorted = CP_SortItemList(flat);
  std::vector<U32> kinds;
  for (const CCodeProfileItem& c : sorted) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<U32>{CP_ITEM_FILE, CP_ITEM_NO_FUNCTION, CP_ITEM_NO_LINE, CP_ITEM_INSTRUCTION,
                                     CP_ITEM_INSTRUCTION}));
  EXPECT_EQ(sorted[3].addr, 0x20u);
}

TEST(CodeProfileItem, Marks) {
  CCodeProfileItem root = SmallTree(0x5000);
  CCodeProfileFilterSet set;
  CCodeProfileItem& nf = root.children[0];
  CCodeProfileItem& nl = nf.children[0];
  EXPECT_TRUE(root.NoLeafMarked(set));
  EXPECT_FALSE(root.AllLeavesMarked(set));
  nf.MarkSubtree(set);
  EXPECT_TRUE(nf.AllLeavesMarked(set));
  EXPECT_FALSE(root.AllLeavesMarked(set));  // "[Unaccounted]" is a leaf too
  EXPECT_FALSE(root.NoLeafMarked(set));
  // Unmarking an instruction unmarks its parent, not the grandparent.
  nl.children[0].UnmarkSubtree(set);
  EXPECT_FALSE(nl.children[0].IsMarked(set));
  EXPECT_FALSE(nl.IsMarked(set));
  EXPECT_TRUE(nf.IsMarked(set));
  EXPECT_TRUE(nl.children[1].IsMarked(set));
  EXPECT_FALSE(nf.AllLeavesMarked(set));
  EXPECT_FALSE(nf.NoLeafMarked(set));
}

// Address patterns are read as 64-bit numbers, "0x" or not: an instruction
// above 4 GiB is matched.
TEST(CodeProfileModel, AddressPatternsAbove4GiB) {
  CCodeProfileDataModel model(nullptr);
  CCodeProfileItem root = SmallTree(0x100001000ull);
  model.SetRootItem(root);
  struct Case {
    const char* pattern;
    U64 marked;  // instruction address, 0: none
  } cases[] = {
      {"0x100001004", 0x100001004ull},
      {"100001000", 0x100001000ull},
      {"0x1001000", 0},
      {"0x1234567890ABCDEF12", 0},  // beyond 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    model.coverageFilters = CCodeProfileFilterSet();
    model.AddFilters(QStringList{QString::fromLatin1(c.pattern)}, false, CP_FILTER_COVERAGE);
    const CCodeProfileItem& nl = model.root.children[0].children[0];
    for (const CCodeProfileItem& i : nl.children) EXPECT_EQ(i.IsMarked(model.coverageFilters), i.addr == c.marked);
    EXPECT_EQ(model.coverageFilters.entries[0].addr == c.marked, c.marked != 0);
  }
  // Suffix and prefix patterns on texts; "[Unaccounted]" by name.
  model.coverageFilters = CCodeProfileFilterSet();
  model.AddFilters(QStringList{QStringLiteral("[Unacc*")}, false, CP_FILTER_COVERAGE);
  EXPECT_TRUE(model.root.children[1].IsMarked(model.coverageFilters));
  EXPECT_FALSE(model.root.children[0].IsMarked(model.coverageFilters));
  // The excluded list holds it.
  const CCodeProfileItem ex = model.GetExcludedItems(CP_FILTER_COVERAGE);
  EXPECT_TRUE(ex.children.empty());  // "[Unaccounted]" is left out of the lists
  model.AddFilters(QStringList{QStringLiteral("*Function]")}, false, CP_FILTER_COVERAGE);
  EXPECT_EQ(model.GetExcludedItems(CP_FILTER_COVERAGE).children.size(), 1u);
}

TEST(CodeProfileModel, EmptyProgram) {
  CCodeProfileDataModel model(nullptr);
  model.modelFlags = CP_FLAG_GROUP_BY_FILES;
  model.Rebuild(true, true);
  EXPECT_TRUE(model.root.children.empty());
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 6);
  EXPECT_TRUE(model.ProfiledRanges().isEmpty());
  model.modelFlags = 0;
  model.Rebuild(false, false);
  EXPECT_TRUE(model.root.children.empty());
  EXPECT_EQ(model.root.stats[CP_STATS_ALL].fetchCount, 0u);
}

}  // namespace
