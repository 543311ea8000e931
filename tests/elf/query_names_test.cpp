// query_names_test.cpp: demangled names against c++filt -p, symbols found
// by their demangled or plain names, and members found by name through
// anonymous members and base classes.

#include "query_util.h"

#include <gtest/gtest.h>

#include <cstdlib>

using querytest::Program;

namespace {

TEST(QueryNames, DemangledNamesAgreeWithCxxfilt) {
  Program p("cxx_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  // ELFAPI_FindElfSymByName, used at the end, takes no file argument, so the file to search has to
  // be made current first.
  ELFAPI_SetCurrentFile(p.file);
  std::vector<U32> mangled;
  std::string input;
  for (U32 i = 0; i < ELFAPI_GetElfSymCount(p.file); i++) {
    const char* n = ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(p.file, i));
    if (n && n[0] == '_' && n[1] == 'Z') {
      // Indices are kept in the same order as the lines written for c++filt, so want[k] belongs to
      // mangled[k].
      mangled.push_back(i);
      input += std::string(n) + "\n";
    }
  }
  ASSERT_GT(mangled.size(), 40u);
  std::string path = std::string(ZELTA_BINARY_DIR) + "/tests/elf/tmp_query_mangled.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(input.c_str(), f);
  // Closing writes out what is still buffered; c++filt would otherwise read an incomplete list.
  fclose(f);
  // -p leaves out parameter lists, the form in which ELFAPI_GetSymDemangledName gives its names.
  std::vector<std::string> want = elftest::Lines(elftest::Shell("c++filt -p < " + path));
  // Checked before indexing: one line too few or too many would pair names with the wrong symbols.
  ASSERT_EQ(want.size(), mangled.size());
  for (size_t k = 0; k < mangled.size(); k++) {
    ELF_SYM_HANDLE h = ELFAPI_GetElfSymHandle(p.file, mangled[k]);
    const char* d = ELFAPI_GetSymDemangledName(h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d), want[k]) << ELFAPI_GetSymName(h);
  }
  // Plain C names come back as they are.
  EXPECT_STREQ(ELFAPI_GetSymDemangledName(ELFAPI_GetElfSymHandle(p.file, ELFAPI_FindElfSymByName("main"))),
               "main");
}

// Every symbol name of the programs, and names of each kind the demangler
// reads or leaves, are demangled as the demangler itself demangles them:
// passing over names without an underscore changes no answer.
extern "C" char* cplus_demangle(const char* mangled, int options);

TEST(QueryNames, DemangledAsTheDemanglerDemanglesThem) {
  std::vector<std::string> names = {"main", "func_1", "pkg__func", "Z3foov", "_Z3foov", "_ZN3foo3barE",
                                    "_RNvC3foo3bar", "_GLOBAL__sub_I_main", "_D3foo3barFZv", "_", "$t", "3foo"};
  for (const char* fixture : {"cxx_cm3_O0_dw5", "demo_cm3_O0_dw5"}) {
    Program p(fixture);
    ASSERT_NE(p.file, nullptr) << fixture;
    for (U32 i = 0; i < ELFAPI_GetElfSymCount(p.file); i++)
      if (const char* n = ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(p.file, i))) names.push_back(n);
  }
  size_t demangled = 0;
  for (const std::string& n : names) {
    // The library's own answer is the reference, so no expected text is written out here. Both
    // results are allocated strings owned by this loop, or null when the name is left alone; free
    // accepts null.
    char* want = cplus_demangle(n.c_str(), 0);
    char* got = ELFAPI_Demangle(n.c_str());
    EXPECT_EQ(std::string(got ? got : "(none)"), std::string(want ? want : "(none)")) << n;
    demangled += want ? 1 : 0;
    free(want);
    free(got);
  }
  // Without this, the comparison could pass with every name left alone by both sides.
  EXPECT_GT(demangled, 40u);
  EXPECT_EQ(ELFAPI_Demangle(""), nullptr);
  EXPECT_EQ(ELFAPI_Demangle(nullptr), nullptr);
}

TEST(QueryNames, SymbolsByDemangledOrPlainName) {
  Program p("cxx_cm3_O0_dw5");
  ASSERT_NE(p.file, nullptr);
  ELFAPI_SetCurrentFile(p.file);
  // The name is given without parameters, as demangled names are compared in this file. Template
  // arguments stay part of it.
  I32 push = ELFAPI_FindElfSymByName("zelta::RingBuffer<long, 4u>::push");
  ASSERT_GE(push, 0);
  EXPECT_STREQ(ELFAPI_GetSymName(ELFAPI_GetElfSymHandle(p.file, (U32)push)), "_ZN5zelta10RingBufferIlLj4EE4pushERKl");
  EXPECT_EQ(ELFAPI_FindElfSymByName("_ZN5zelta10RingBufferIlLj4EE4pushERKl"), -1)
      << "a mangled symbol answers to its demangled name";
  I32 loop = ELFAPI_FindElfSymByName("cxx_loop_step");
  ASSERT_GE(loop, 0);
  EXPECT_EQ(ELFAPI_FindElfSymByName("no_such_symbol"), -1);
  EXPECT_EQ(ELFAPI_FindElfSymByName(nullptr), -1);
  // The lowest index wins among equal names (the overloads of scale).
  I32 scale = ELFAPI_FindElfSymByName("zelta::scale");
  // Must hold before the loop: a failed search gives -1, and the loop would then check nothing.
  ASSERT_GE(scale, 0);
  for (I32 i = 0; i < scale; i++)
    EXPECT_STRNE(ELFAPI_GetSymDemangledName(ELFAPI_GetElfSymHandle(p.file, (U32)i)), "zelta::scale");
}

TEST(QueryNames, MembersByNameThroughAnonymousMembersAndBases) {
  Program p("query_types");
  ASSERT_NE(p.file, nullptr);
  struct Case {
    const char* type;
    const char* member;
    // The index to follow at each level: {1, 1} goes into the second entry of WithAnon and takes
    // the second one there. {3, 0} steps into entry 3 of Derived, a base class, and takes its
    // first member.
    std::vector<U32> path;
  } cases[] = {
      {"WithAnon", "head", {0}},
      {"WithAnon", "as_float", {1, 1}},
      {"Derived", "d3", {2}},
      {"Derived", "a1", {3, 0}},
      {"Derived", "b2", {4, 1}},
  };
  for (const Case& c : cases) {
    ELF_SYM_HANDLE t = p.Type(c.type);
    ASSERT_NE(t, 0u) << c.type;
    // 99 is not an index in any expected path, so a step that was never written shows up as a
    // mismatch.
    U32 path[4] = {99, 99, 99, 99};
    ELF_SYM_HANDLE m = ELFAPI_FindMemberByName(t, c.member, 4, path, 0);
    ASSERT_NE(m, 0u) << c.type << "." << c.member;
    EXPECT_STREQ(ELFAPI_GetSymName(m), c.member);
    for (size_t i = 0; i < c.path.size(); i++) EXPECT_EQ(path[i], c.path[i]) << c.type << "." << c.member << " " << i;
  }
  // The path may be null when the caller does not need it.
  EXPECT_EQ(ELFAPI_FindMemberByName(p.Type("Derived"), "nope", 4, nullptr, 0), 0u);
  EXPECT_EQ(ELFAPI_FindMemberByName(p.Type("Derived"), "d1", 4, nullptr, 10), 0u) << "depth limit";
}

}  // namespace
