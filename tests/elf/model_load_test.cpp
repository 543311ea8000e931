// model_load_test.cpp: the debug-information load: collector counts against
// an independent walk with pyelftools, the log lines in their order, and
// the model's links on the fixtures.

#include "query_util.h"

#include <gtest/gtest.h>

#include <sstream>

using querytest::Program;

namespace {

// Counts what the collectors keep, walking every unit with pyelftools.
const char* kCountScript = R"PY(
import sys
from elftools.elf.elffile import ELFFile
def flag(d, a):
    at = d.attributes.get(a)
    return bool(at and at.value)
def static_loc(d):
    at = d.attributes.get('DW_AT_location')
    if not at or not (at.form == 'DW_FORM_exprloc' or at.form.startswith('DW_FORM_block')): return False
    v = at.value
    return len(v) >= 1 and v[0] in (0x03, 0xa1, 0xfb)
def count(path):
    f = ELFFile(open(path, 'rb'))
    dw = f.get_dwarf_info()
    c = dict(funcs=0, inl=0, glob=0, types=0, units=0, ns=0)
    def rec(die, ctx):
        t = die.tag
        plain = not flag(die, 'DW_AT_declaration') and not flag(die, 'DW_AT_artificial')
        if t == 'DW_TAG_subprogram' and plain: c['funcs'] += 1
        if t == 'DW_TAG_inlined_subroutine' and plain: c['inl'] += 1
        if t == 'DW_TAG_variable' and plain and (not ctx or static_loc(die)): c['glob'] += 1
        if t == 'DW_TAG_namespace': c['ns'] += 1
        if t in ('DW_TAG_typedef', 'DW_TAG_enumerator'): c['types'] += 1
        elif t in ('DW_TAG_structure_type', 'DW_TAG_class_type', 'DW_TAG_union_type',
                   'DW_TAG_enumeration_type') and plain:
            bs = die.attributes.get('DW_AT_byte_size')
            if bs and bs.value: c['types'] += 1
        nctx = ctx or t in ('DW_TAG_subprogram', 'DW_TAG_inlined_subroutine', 'DW_TAG_subroutine_type')
        for ch in die.iter_children(): rec(ch, nctx)
    for cu in dw.iter_CUs():
        c['units'] += 1
        rec(cu.get_top_DIE(), False)
    print(c['funcs'], c['inl'], c['glob'], c['types'], c['units'], c['ns'])
count(sys.argv[1])
)PY";

TEST(ModelLoad, CollectorCountsMatchAnIndependentWalk) {
  // The type-unit fixture is left out: the installed pyelftools does not
  // read .debug_types.
  const char* fixtures[] = {"demo_cm3_O0_dw5", "demo_cm3_O2_dw4", "demo_cm3_O0_dw2", "demo_cm4f_O0_dw5",
                            "demo_cm3be_O0_dw5", "demo_rv32_O0_dw5", "demo_rv64_O0_dw5",
                            "demo_cm3_clang_O0_dw5", "demo_cm3_clang_O2_dw5", "cxx_cm3_O0_dw5"};
  for (const char* name : fixtures) {
    std::istringstream oracle(querytest::Python(kCountScript, querytest::FirmwarePath(name)));
    U32 funcs = 0, inl = 0, glob = 0, types = 0, units = 0, ns = 0;
    ASSERT_TRUE(oracle >> funcs >> inl >> glob >> types >> units >> ns) << name << ": no oracle output";
    Program p(name);
    ASSERT_NE(p.file, nullptr) << name;
    EXPECT_EQ(ELFAPI_GetFuncCount(p.file), funcs) << name;
    EXPECT_EQ(ELFAPI_GetInlinedFuncCount(p.file), inl) << name;
    EXPECT_EQ(ELFAPI_GetGlobalVarCount(p.file), glob) << name;
    EXPECT_EQ(ELFAPI_GetTypeCount(p.file), types) << name;
    EXPECT_EQ(ELFAPI_GetCompUnitCount(p.file), units) << name;
    EXPECT_EQ(ELFAPI_GetNamespaceCount(p.file), ns) << name;
  }
}

}  // namespace

namespace {

TEST(ModelLoad, LogsTheLoadLinesInOrder) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  std::vector<std::string> info;
  for (const elftest::LogRecord& r : elftest::Log())
    if (r.flags == ELF_MSG_INFO) info.push_back(r.text);
  const char* prefixes[] = {
      "parsed debug types section in ms: ", "parsed debug info section in ms: ",
      "parsed source line info in ms: ", "parsed macro info in ms: ", "parsed call frame info in ms: ",
      "File Size: ", "debug_info size: ", "debug_types size: 0", "DWARF Version: 5",
      "Data Encoding: Little Endian", "Source Language: C", " ELF symbols", " DWARF symbols", " Funcs",
      " InlineFuncs", " Global variables", " Types", " Members", " Local variables", " Compilation units",
      " SrcLines", " Namespaces", " Namespace extensions", " Macros", " FDEs", " CIEs", "Total init time: "};
  ASSERT_EQ(info.size(), sizeof prefixes / sizeof *prefixes);
  for (size_t i = 0; i < info.size(); i++) EXPECT_NE(info[i].find(prefixes[i]), std::string::npos) << info[i];
  EXPECT_EQ(info[13], "      72 Funcs");
  EXPECT_EQ(info[19], "      11 Compilation units");
  // Macros of the -g3 build (define forms only), frame entries.
  EXPECT_GT(atoi(info[23].c_str()), 100);
  EXPECT_GT(atoi(info[24].c_str()), 20);
  EXPECT_EQ(ELFAPI_GetMacroList(p.file)->count, (U64)atoi(info[23].c_str()));
}

TEST(ModelLoad, LanguageAndVersionPerFixture) {
  struct Case {
    const char* fixture;
    I32 language;
  } cases[] = {{"demo_cm3_O0_dw2", ELF_LANG_C}, {"cxx_cm3_O0_dw5", ELF_LANG_CPP},
               {"cxx_cm3_O0_dw4_types", ELF_LANG_CPP}};
  for (const Case& c : cases) {
    Program p(c.fixture);
    ASSERT_NE(p.file, nullptr);
    EXPECT_EQ(ELFAPI_GetSourceLanguage(p.file), c.language) << c.fixture;
  }
}

TEST(ModelLoad, DefinitionsDeclarationsAndMembers) {
  Program p("query_types");
  ASSERT_NE(p.file, nullptr);
  // Klass::value declared in the class, defined outside: the class's member
  // list holds the definition, and the two records name each other.
  ELF_SYM_HANDLE k = p.Type("Klass");
  ELF_SYM_HANDLE v = p.Member(k, "value");
  ASSERT_NE(v, 0u);
  DwarfDie* def = ELFAPI_HandleDie(v, nullptr);
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(ELFAPI_HasOwnAttr(def, DW_AT_specification));
  DwarfDie* decl = ELFAPI_GetDieDeclaration(def);
  ASSERT_NE(decl, nullptr);
  EXPECT_NE(decl, def);
  EXPECT_EQ(ELFAPI_GetDieDefinition(decl), def);
  // The definition has no name of its own: it reads its declaration's.
  EXPECT_STREQ(ELFAPI_GetDieName(def, 0), "value");
  EXPECT_EQ(ELFAPI_GetSymDeclLine(v), ELFAPI_GetSymDeclLine(ELFAPI_MakeDieHandle(p.file, decl)) ? ELFAPI_GetSymDeclLine(v) : 0u);
  // Locals of a function, in order, and the function as their scope.
  ELF_SYM_HANDLE c = p.Func("t_collide");
  ASSERT_EQ(ELFAPI_GetLocalSymCount(c), 1u);
  EXPECT_STREQ(ELFAPI_GetSymName(ELFAPI_GetLocalSym(c, 0)), "inu");
  EXPECT_EQ(ELFAPI_GetLocalSym(c, 1), 0u);
  EXPECT_EQ(ELFAPI_GetDieLocalCount(ELFAPI_HandleDie(c, nullptr)), 1u);
  EXPECT_EQ(ELFAPI_MapDieHandle(ELFAPI_GetDieLocalAt, c, 0), ELFAPI_GetLocalSym(c, 0));
  EXPECT_EQ(ELFAPI_GetSymParent(ELFAPI_GetLocalSym(c, 0)), c);
  EXPECT_TRUE(ELFAPI_IsInFunction(ELFAPI_HandleDie(ELFAPI_GetLocalSym(c, 0), nullptr)));
  EXPECT_FALSE(ELFAPI_IsInFunction(ELFAPI_HandleDie(p.Global("t_int"), nullptr)));
}

// A tag question answers from the DIE's record, and whether a DIE has an
// attribute of its own from its abbreviation: the DIEs of every list keep
// their tags and give their attributes without being read (and kept) for
// it, and the answers are those the DIEs give once read. The load's search
// for a main subprogram asks the abbreviations: most functions' DIEs stay
// unread.
TEST(ModelLoad, TagsComeFromTheRecordsWithoutReadingDies) {
  Program p("cxx_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  U32 asked = 0, unreadFuncs = 0;
  const U16 attrs[] = {DW_AT_name, DW_AT_low_pc, DW_AT_declaration, DW_AT_main_subprogram, DW_AT_specification};
  for (int list : {ELF_LIST_FUNCS, ELF_LIST_TYPES, ELF_LIST_GLOBALS, ELF_LIST_INLINED}) {
    for (U32 i = 0; i < ELFAPI_GetListedDieCount(p.file, list); i++) {
      ELF_SYM_HANDLE h = ELFAPI_GetListedDieHandle(p.file, list, i);
      ASSERT_NE(h, 0u);
      U64 key = h & ((1ULL << 49) - 1);   // the handle without its tag and file
      ELF_DIE_INFO* r = ELFAPI_FindDieInfo(p.file, key);
      ASSERT_NE(r, nullptr);
      if (r->state != ELF_DIE_MARKED) continue;
      if (list == ELF_LIST_FUNCS) unreadFuncs++;
      U32 tag = ELFAPI_GetSymTag(h);
      bool has[sizeof attrs / sizeof attrs[0]];
      for (size_t k = 0; k < sizeof attrs / sizeof attrs[0]; k++) has[k] = ELFAPI_KeyHasOwnAttr(p.file, h, attrs[k]);
      EXPECT_EQ(r->state, ELF_DIE_MARKED) << "list " << list << " entry " << i;
      DwarfDie* d = ELFAPI_HandleDie(h, nullptr);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(tag, ELFAPI_DieTag(d)) << "list " << list << " entry " << i;
      EXPECT_EQ(ELFAPI_GetSymTag(h), tag);
      for (size_t k = 0; k < sizeof attrs / sizeof attrs[0]; k++) {
        EXPECT_EQ(has[k], ELFAPI_HasOwnAttr(d, attrs[k]))
            << "list " << list << " entry " << i << " attr " << attrs[k];
        EXPECT_EQ(ELFAPI_KeyHasOwnAttr(p.file, h, attrs[k]), has[k]);   // read and kept now
      }
      asked++;
    }
  }
  EXPECT_GT(asked, 20u);
  EXPECT_GT(unreadFuncs * 2, ELFAPI_GetListedDieCount(p.file, ELF_LIST_FUNCS));
}

// The name index keeps entries whose keys collide apart: "inu" as a
// parameter (tag 5) and "int" as a base type (tag 0x24) share a key.
TEST(ModelLoad, NameIndexComparesNameAndTag) {
  ASSERT_EQ(ELFAPI_NameKey("inu", 0x05, false), ELFAPI_NameKey("int", 0x24, false));
  Program p("query_types");
  ASSERT_NE(p.file, nullptr);
  DwarfDie* base = ELFAPI_FindDieByName(p.file, "int", 0x24, false);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(ELFAPI_DieTag(base), 0x24u);
  EXPECT_STREQ(ELFAPI_GetOwnName(base), "int");
  DwarfDie* param = ELFAPI_FindDieByName(p.file, "inu", 0x05, false);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(ELFAPI_DieTag(param), 0x05u);
  EXPECT_EQ(ELFAPI_FindDieByName(p.file, "int", 0x05, false), nullptr);
}

// Cyclic links end: parent and declaration records that point in a circle
// (as corrupt DWARF can make them) neither hang nor overflow the stack.
TEST(ModelLoad, CyclicLinksEnd) {
  Program p("demo_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELF_SYM_HANDLE f = p.Func("shape_translate");
  ELF_SYM_HANDLE v = p.Local(f, "shape");
  DwarfDie* fd = ELFAPI_HandleDie(f, nullptr);
  DwarfDie* vd = ELFAPI_HandleDie(v, nullptr);
  ASSERT_TRUE(fd && vd);
  ELF_DIE_INFO* fi = ELFAPI_FindDieInfo(p.file, ELFAPI_GetDieKey(fd));
  ELF_DIE_INFO* vi = ELFAPI_FindDieInfo(p.file, ELFAPI_GetDieKey(vd));
  ASSERT_TRUE(fi && vi);
  fi->parent = (U32)vd->offset;          // function <-> parameter
  ELF_MODEL* m = ELFAPI_GetModel(p.file);
  ELFAPI_DieExtra(m, fi)->declaration = (U32)vd->offset;
  ELFAPI_DieExtra(m, vi)->declaration = (U32)fd->offset;
  U32 cu = 0x11;
  EXPECT_EQ(ELFAPI_FindEnclosingDie(p.file, vd->offset, true, 0, 1, &cu), 0u);
  U64 path[64];
  U32 n = ELFAPI_ScopeDepth(p.file, vd->offset, true, path, 64);
  EXPECT_LE(n, 64u);
  ELF_SYM_HANDLE scopes[64];
  EXPECT_LE(ELFAPI_GetSymScopes(v, nullptr, scopes), 64u);
  EXPECT_EQ(ELFAPI_IsInFunction(vd), 1);
  // A long chain: every DIE of the unit made the parent of the next.
  std::vector<U64> keys;
  for (U32 i = 0; i < ELFAPI_GetFuncCount(p.file); i++) keys.push_back(ELFAPI_GetFuncHandle(p.file, i));
  for (size_t i = 0; i + 1 < keys.size(); i++) {
    ELF_DIE_INFO* a = ELFAPI_FindDieInfo(p.file, keys[i] & ((1ULL << 49) - 1));
    a->parent = (U32)(keys[i + 1] & 0xFFFFFFFFFFFFULL);
  }
  ELFAPI_FindDieInfo(p.file, keys.back() & ((1ULL << 49) - 1))->parent = (U32)(keys[0] & 0xFFFFFFFFFFFFULL);
  EXPECT_EQ(ELFAPI_FindEnclosingDie(p.file, keys[0] & 0xFFFFFFFFFFFFULL, true, 0, 1, &cu), 0u);
  EXPECT_LE(ELFAPI_ScopeDepth(p.file, keys[0] & 0xFFFFFFFFFFFFULL, true, path, 64), 64u);
}

TEST(ModelLoad, TypeUnitSignaturesResolve) {
  Program p("cxx_cm3_O0_dw4_types");
  ASSERT_NE(p.file, nullptr);
  ELF_SYM_HANDLE rect = p.Global("s_rect");
  ASSERT_NE(rect, 0u);
  ELF_SYM_HANDLE t = ELFAPI_GetSymResolvedType(rect, true);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(t & (1ULL << 48), 0u) << "the type lives in .debug_types";
  EXPECT_STREQ(ELFAPI_GetSymName(t), "Rect");
  EXPECT_GT(ELFAPI_GetSymMemberCount(t), 2u);
  EXPECT_GT(ELFAPI_GetSymSize(rect), 8u);
  EXPECT_STREQ(ELFAPI_GetSymTypeName(rect), "class Rect");
  EXPECT_EQ(ELFAPI_GetSymSectionIndex(t), p.file->debugTypesIndex);
  // The same type in the DWARF 5 build, where no type units exist (one
  // file with debug information at a time).
  U64 size = ELFAPI_GetSymSize(rect);
  p.Close();
  Program q("cxx_cm3_O0_dw5");
  ASSERT_NE(q.file, nullptr);
  EXPECT_EQ(ELFAPI_GetSymSize(q.Global("s_rect")), size);
}

// Two files at once: the program with debug information and a data file
// without; closing either leaves the other whole.
TEST(ModelLoad, TwoFilesCloseIndependently) {
  Program prog("demo_cm3_O0_dw5");
  ASSERT_NE(prog.file, nullptr);
  ELF_SYM_HANDLE f = prog.Func("shape_translate");
  ASSERT_NE(f, 0u);
  U64 size = ELFAPI_GetSymSize(f);
  {
    ELF_FILE* data = ELFAPI_Open(querytest::FirmwarePath("demo_rv32_O0_dw5").c_str(), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ELFAPI_GetFuncCount(data), 0u);
    ELFAPI_ReleaseDebugModel(data);
    ELFAPI_Close(data);
  }
  ELFAPI_SetCurrentFile(prog.file);
  EXPECT_EQ(ELFAPI_GetSymSize(f), size);
  EXPECT_STREQ(ELFAPI_GetSymName(f), "shape_translate");
  EXPECT_GT(ELFAPI_GetFuncCount(prog.file), 0u);
}

}  // namespace
