// query_types_test.cpp: one-line type texts of every declaration form, from
// a fixture that declares exactly those forms, and their caching.

#include "query_util.h"

#include <gtest/gtest.h>

using querytest::Program;

namespace {

// Looks up each symbol by name in one open program and compares its composed type text exactly, so
// spacing and the order of qualifiers count as part of the expected result.
TEST(QueryTypes, TextOfEveryDeclarationForm) {
  Program p("query_types");
  ASSERT_NE(p.file, nullptr);
  // Derivations are appended to the right of the base type, unlike in a C declarator: "int*[3]" is
  // an array of three pointers, "int[3]*" a pointer to an array of three ints. A qualifier in
  // front belongs to the base type, one after a star to that pointer.
  struct Case {
    const char* global;
    const char* text;
  } cases[] = {
      {"t_int", "int"},
      {"t_uint_ptr", "unsigned int*"},
      {"t_const_char_ptr", "const char*"},
      {"t_char_const_ptr", "char* const"},
      {"t_const_char_const_ptr", "const char* const"},
      {"t_const_ptr_ptr", "char* const*"},
      {"t_point_cv_ptr", "struct point* const volatile"},
      {"t_void_ptr", "void*"},
      {"t_const_void_ptr", "const void*"},
      {"t_point_ptr", "struct point*"},
      {"t_typedef_anon", "struct S_t"},
      {"t_anon", "struct"},
      {"t_u32", "unsigned int"},
      {"t_array", "int[3][4]"},
      {"t_ptr_array", "int*[3]"},
      {"t_array_ptr", "int[3]*"},
      {"t_func_ptr", "int(int, char)*"},
      {"t_color", "enum color"},
      {"t_restrict_ptr", "char* restrict"},
      {"t_klass", "struct Klass"},
  };
  for (const Case& c : cases) {
    // A zero handle ends the whole test here, while a wrong text below is only recorded and the
    // remaining rows still run.
    ELF_SYM_HANDLE h = p.Global(c.global);
    ASSERT_NE(h, 0u) << c.global;
    const char* t = ELFAPI_GetSymTypeName(h);
    ASSERT_NE(t, nullptr) << c.global;
    EXPECT_STREQ(t, c.text) << c.global;
    // Composed once: the second request returns the cached text.
    EXPECT_EQ(ELFAPI_GetSymTypeName(h), t) << c.global;
  }
  // A function symbol's text has no trailing star, unlike the pointer to a function in the table.
  ELF_SYM_HANDLE f = p.Func("t_func");
  ASSERT_NE(f, 0u);
  EXPECT_STREQ(ELFAPI_GetSymTypeName(f), "void()");
  ELF_SYM_HANDLE k = p.Type("Klass");
  ASSERT_NE(k, 0u);
  // Members are looked up through the handle of their type, so k has to be valid first. The text
  // of a static or virtual member carries that word as a prefix; a plain data member gives just
  // its type.
  ELF_SYM_HANDLE s = p.Member(k, "s_count");
  ASSERT_NE(s, 0u);
  EXPECT_STREQ(ELFAPI_GetSymTypeName(s), "static int");
  ELF_SYM_HANDLE v = p.Member(k, "value");
  ASSERT_NE(v, 0u);
  EXPECT_STREQ(ELFAPI_GetSymTypeName(v), "virtual int()");
  ELF_SYM_HANDLE m = p.Member(k, "member");
  ASSERT_NE(m, 0u);
  EXPECT_STREQ(ELFAPI_GetSymTypeName(m), "int");
}

TEST(QueryTypes, TypeTextsOfTheDemoAgreeWithTheirDeclarations) {
  struct Case {
    const char* fixture;
    const char* global;
    // Nested forms read outwards from the left: "const long int(const struct Shape*)*[2]" is a
    // function returning const long int, then a pointer to it, then an array of two such pointers.
    const char* text;
  } cases[] = {
      // arm-none-eabi's int32_t is long int.
      {"demo_cm3_O0_dw5", "g_pointer_to_pointer", "long int**"},
      {"demo_cm3_O0_dw5", "g_names", "const char*[3]"},
      {"demo_cm3_O0_dw5", "g_callback", "void(long unsigned int)*"},
      {"demo_cm3_O0_dw5", "g_loop_counter", "volatile long unsigned int"},
      {"demo_cm3_O0_dw5", "g_table", "const unsigned char[8]"},
      {"demo_cm3_O0_dw5", "g_word", "union Word"},
      {"demo_cm3_O0_dw5", "g_head", "struct Node*"},
      {"demo_cm3_O0_dw2", "g_area_fns", "const long int(const struct Shape*)*[2]"},
      {"demo_rv64_O0_dw5", "g_big", "long int"},
      {"cxx_cm3_O0_dw4_types", "g_loop_counter", "volatile long unsigned int"},
  };
  for (const Case& c : cases) {
    // The program lives for one row only, so the handle and text taken from it are used within the
    // same iteration.
    Program p(c.fixture);
    ASSERT_NE(p.file, nullptr) << c.fixture;
    ELF_SYM_HANDLE h = p.Global(c.global);
    ASSERT_NE(h, 0u) << c.fixture << " " << c.global;
    const char* t = ELFAPI_GetSymTypeName(h);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, c.text) << c.fixture << " " << c.global;
  }
}

}  // namespace
