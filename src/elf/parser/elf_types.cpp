// elf_types.cpp: one-line C-like type texts composed from a DIE's chain of
// DW_AT_type references, cached with the DIE until the file closes.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"

#include <cstdio>
#include <cstring>
#include <string>

// Turns a DIE into one line of text by following its DW_AT_type chain and putting each further
// type in front of the text so far, so a variable of type pointer to int gives "*" and then
// "int*". ELFAPI_GetDieTypeName is the caching entry: it composes on the first request, keeps a
// copy in the DIE's extra record and returns that copy afterwards. ELFAPI_ComposeTypeText does the
// walk and calls itself for function parameters, with _nesting counting the calls in progress.
static const size_t TEXT_MAX = 511;

// The composer joins this result to strings without a null check, so a tag whose case there uses
// kw must have an entry here.
const char* ELFAPI_GetTypeKeyword(DwarfDie* die) {
  if (!die || !die->cu) return nullptr;
  switch (ELFAPI_DieTag(die)) {
    case DW_TAG_class_type: return "class";
    case DW_TAG_enumeration_type: return "enum";
    case DW_TAG_pointer_type: return "*";
    case DW_TAG_reference_type: return "&";
    case DW_TAG_structure_type: return "struct";
    case DW_TAG_union_type: return "union";
    case DW_TAG_const_type: return "const";
    case DW_TAG_volatile_type: return "volatile";
    case DW_TAG_restrict_type: return "restrict";
    default: return nullptr;
  }
}

// 511 characters and the terminator fill the 512-byte buffers below. A composed type grows at the
// front, so a cut drops its outermost declarators and keeps the innermost type's name.
static void _cut(std::string& s) {
  if (s.size() > TEXT_MAX) s.resize(TEXT_MAX);
}

static std::string _name_of(DwarfDie* d) {
  const char* n = ELFAPI_GetDieName(d, 0);
  return n ? std::string(n) : std::string();
}

// Static data members and static member functions. DWARF 5 writes static
// data members as variables inside the class: those are static by nature.
static bool _is_static_member(DwarfDie* die) {
  // A definition outside the class answers for its declaration inside it.
  if (ELFAPI_HasOwnAttr(die, DW_AT_specification)) {
    // For "int S::count;" at namespace scope the parent is no class, so the parent test must run
    // on the declaration. If the reference does not resolve, the definition itself is tested.
    DwarfDie* decl = ELFAPI_GetDieAttrRef(die, DW_AT_specification);
    if (decl) die = decl;
  }
  DwarfDie* parent = ELFAPI_GetDieParent(die);
  U32 pt = ELFAPI_DieTag(parent);
  if (pt != DW_TAG_class_type && pt != DW_TAG_structure_type && pt != DW_TAG_union_type) return false;
  U32 tag = ELFAPI_DieTag(die);
  if (tag == DW_TAG_variable) return true;
  return (tag == DW_TAG_member || tag == DW_TAG_subprogram) && ELFAPI_IsStaticSym(die);
}

// Parameter lists compose their parameters' texts; corrupt information can
// make a function type its own parameter's type, so the nesting is capped.
static int _nesting;

int ELFAPI_ComposeTypeText(DwarfDie* die, char* out, int size) {
  if (!die || !out || size <= 0) return -1;
  // Tested before the count goes up: eight calls can be active, and a ninth gives an empty text
  // but still reports success.
  if (_nesting >= 8) {
    out[0] = 0;
    return 0;
  }
  struct Nest {
    Nest() { _nesting++; }
    ~Nest() { _nesting--; }
  } nest;
  std::string result, part, qualifier, typedefName, suffix;
  DwarfDie* d = die;
  // The bound ends a chain that refers back to itself; the starting DIE counts as one of the 25.
  for (int level = 0; d && level < 25; level++) {
    bool stop = false;
    if (d->cu) {
      U32 tag = ELFAPI_DieTag(d);
      const char* kw = ELFAPI_GetTypeKeyword(d);
      bool isInfo = ELFAPI_DieIsInfo(d);
      switch (tag) {
        case DW_TAG_array_type: {
          part.clear();
          bool first = true;
          for (DwarfDie* c = ELFAPI_GetFirstChild(d); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
            U32 ct = ELFAPI_DieTag(c);
            char num[16];
            if (ct == DW_TAG_subrange_type) {
              // For int a[2][3] part grows from "2" to "2][3", and the outer brackets make it
              // "[2][3]".
              if (!first) part += "][";
              snprintf(num, sizeof num, "%u", ELFAPI_GetSubrangeCount(c));
              part += num;
              first = false;
            } else if (ct == DW_TAG_generic_subrange) {
              U8 found = 0;
              I64 rank = ELFAPI_GetDieAttrValue(c, DW_AT_rank, &found);
              snprintf(num, sizeof num, "%u", ELFAPI_GetSubrangeCount(c));
              // One DIE stands for all dimensions, so its count is repeated: rank 2 with count 5
              // gives "5][5". The 64 bounds a corrupt rank.
              for (I64 r = 0; found && r < rank && r < 64; r++) {
                if (r) part += "][";
                part += num;
              }
            }
            _cut(part);
          }
          result = "[" + part + "]" + result;
          break;
        }
        case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_structure_type: case DW_TAG_union_type: {
          std::string n = _name_of(d);
          if (!n.empty()) result = n + result;
          else if (!typedefName.empty()) result = typedefName + result;
          result = std::string(kw) + (result.empty() ? "" : " ") + result;
          // An enumeration may refer to its underlying integer type; following that would put
          // "int" before "enum Color".
          stop = tag == DW_TAG_enumeration_type;
          break;
        }
        case DW_TAG_pointer_type: case DW_TAG_reference_type:
          result = kw + result;
          break;
        case DW_TAG_subroutine_type: case DW_TAG_inlined_subroutine: case DW_TAG_subprogram: {
          std::string list;
          for (DwarfDie* c = ELFAPI_GetFirstChild(d); c; c = ELFAPI_GetNextSibling(c, isInfo)) {
            if (ELFAPI_DieTag(c) != DW_TAG_formal_parameter) continue;
            U8 found = 0;
            if (ELFAPI_GetDieAttrValue(c, DW_AT_artificial, &found) != 0) continue;
            char text[512];
            if (ELFAPI_ComposeTypeText(c, text, sizeof text) != 0) continue;
            if (!list.empty()) list += ", ";
            list += text;
            _cut(list);
          }
          result = "(" + list + ")" + result;
          // DWARF marks a void return by leaving the type out. Otherwise the walk goes on and
          // "(char)" becomes "int(char)".
          if (!ELFAPI_GetDieAttrRef(d, DW_AT_type)) {
            result = "void" + result;
            stop = true;
          }
          break;
        }
        case DW_TAG_typedef:
          // A typedef is seen through; its name serves only an unnamed type further on, so
          // "typedef struct {...} Rect;" gives "struct Rect".
          typedefName = _name_of(d);
          break;
        case DW_TAG_base_type: case DW_TAG_unspecified_type: {
          std::string n = _name_of(d);
          if (!n.empty()) result = n + result;
          break;
        }
        case DW_TAG_const_type: case DW_TAG_volatile_type: {
          // C declarator order: a qualified pointer carries its qualifier
          // after the '*' ("struct Rect* const"); any other type before
          // its name ("const char").
          DwarfDie* t = ELFAPI_GetDieAttrRef(d, DW_AT_type);
          // Looks past stacked qualifiers to what they qualify: const, volatile, pointer to int
          // gives " const", " volatile const" and finally "int* volatile const".
          for (int k = 0; k < 4 && (ELFAPI_DieTag(t) == DW_TAG_const_type || ELFAPI_DieTag(t) == DW_TAG_volatile_type); k++)
            t = ELFAPI_GetDieAttrRef(t, DW_AT_type);
          U32 target = ELFAPI_DieTag(t);
          if (target == DW_TAG_pointer_type || target == DW_TAG_reference_type ||
              target == DW_TAG_rvalue_reference_type || target == DW_TAG_ptr_to_member_type)
            result = std::string(" ") + kw + result;
          else if (qualifier.find(kw) == std::string::npos)
            qualifier += std::string(kw) + " ";
          break;
        }
        case DW_TAG_restrict_type:
          suffix = "restrict";
          break;
        default:
          break;
      }
      _cut(result);
    }
    if (stop) break;
    d = ELFAPI_GetDieAttrRef(d, DW_AT_type);
  }
  // A void target has no DIE, so the text still starts with '*'. For const void* the qualifier
  // "const " becomes "const void" before it is joined.
  if (!result.empty() && result[0] == '*') qualifier += "void";
  if (!qualifier.empty()) result = qualifier + result;
  _cut(result);
  if (_is_static_member(die))
    result = "static " + result;
  U8 found = 0;
  // Read from the starting DIE, not from its type; 1 is virtual and 2 pure virtual.
  I64 virt = ELFAPI_GetDieAttrValue(die, DW_AT_virtuality, &found);
  if (found && (virt == 1 || virt == 2)) result = "virtual " + result;
  if (!suffix.empty()) result += " " + suffix;
  _cut(result);
  snprintf(out, (size_t)size, "%s", result.c_str());
  return 0;
}

const char* ELFAPI_GetDieTypeName(DwarfDie* die) {
  if (!die || !die->cu || !die->dbg) return nullptr;
  ELF_DIE_INFO* info = ELFAPI_GetDieInfo(die->dbg->file, ELFAPI_GetDieKey(die));
  if (!info) return "";
  ELF_DIE_EXTRA* kept = ELFAPI_InfoExtra(die->dbg->file, info);
  // An empty text is kept too, as a non-null pointer, so it is not composed again.
  if (kept && kept->typeText) return kept->typeText;
  char text[512];
  if (ELFAPI_ComposeTypeText(die, text, sizeof text) != 0) return "";
  size_t n = strlen(text);
  char* copy = (char*)ELFAPI_ModelCalloc(ELFAPI_DieModel(die), n + 1);
  if (!copy) return "";
  memcpy(copy, text, n + 1);
  ELF_DIE_EXTRA* x = ELFAPI_DieExtra(ELFAPI_DieModel(die), info);
  // Without an extra record the copy is still returned, but the next call composes anew.
  if (x) x->typeText = copy;
  return copy;
}
