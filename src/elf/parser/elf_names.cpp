// elf_names.cpp: symbol names: demangling with the C++ demangler, ELF
// symbols found by their demangled or plain names, and structure members
// found by name through base classes and anonymous members.

#include "elf/parser/elf_model.h"
#include "elf/dwarf/dwarf.h"


#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

static char _demangled[2049];   // result of the last demangling

// libiberty's demangler (its header clashes with the C library's basename).
extern "C" char* cplus_demangle(const char* mangled, int options);

// libiberty's demangler without options: names without their parameter
// lists, as the symbol lists show them.
// What it demangles (C++ and Rust names, "_GLOBAL_" constructors) starts
// with an underscore: other names, most of a C program's, are not handed
// to it.
char* ELFAPI_Demangle(const char* name) {
  if (!name || name[0] != '_') return nullptr;
  return cplus_demangle(name, 0);
}

const char* ELFAPI_GetSymDemangledName(ELF_SYM_HANDLE h) {
  const char* plain = ELFAPI_GetSymName(h);
  if (!plain) return nullptr;
  char* d = ELFAPI_Demangle(plain);
  if (!d) return plain;
  strncpy(_demangled, d, sizeof _demangled - 1);
  _demangled[sizeof _demangled - 1] = 0;
  free(d);
  return _demangled;
}

// Names of one file's ELF symbols, demangled once: symbol lookups by name
// no longer run the demangler over every symbol on every call.
struct NameCache {
  const ELF_FILE* file = nullptr;
  const U8* image = nullptr;
  U64 stamp = 0;
  std::unordered_map<std::string, U32> first;   // name -> lowest symbol index
};
static NameCache _cache;

static NameCache* _names(ELF_FILE* f) {
  if (_cache.file == f && _cache.image == f->image && _cache.stamp == f->openClock) return &_cache;
  NameCache c;
  c.file = f;
  c.image = f->image;
  c.stamp = f->openClock;
  for (U32 i = 0; i < f->symCount; i++) {
    const char* plain = ELFAPI_GetElfSymName(f, i);
    if (!plain) continue;
    char* d = ELFAPI_Demangle(plain);
    std::string key = d ? std::string(d).substr(0, 2048) : std::string(plain);
    free(d);
    c.first.emplace(key, i);
  }
  _cache = std::move(c);
  return &_cache;
}

void _elf_names_forget(const ELF_FILE* file);
void _elf_names_forget(const ELF_FILE* file) {
  if (_cache.file == file) _cache = NameCache();
}

I32 ELFAPI_FindElfSymByName(const char* text) {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (!text || !ELFAPI_IsListed(f) || !f->symbols) return -1;
  NameCache* c = _names(f);
  auto it = c->first.find(text);
  return it == c->first.end() ? -1 : (I32)it->second;
}

bool ELFAPI_HasSymbolNamed(const char* name) {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  if (!name || !*name || !ELFAPI_IsListed(f)) return false;
  if (const ELF_MODEL* m = ELFAPI_GetModel(f)) {
    static const U16 tags[] = {DW_TAG_variable,       DW_TAG_subprogram, DW_TAG_constant,
                               DW_TAG_structure_type, DW_TAG_union_type, DW_TAG_class_type,
                               DW_TAG_enumeration_type, DW_TAG_base_type};
    for (U16 tag : tags)
      for (bool decl : {false, true})
        for (I32 e = ELFAPI_NameHead(m, ELFAPI_NameKey(name, tag, decl)); e >= 0; e = m->nameEntries[(size_t)e].next) {
          const ELF_NAME_ENTRY& n = m->nameEntries[(size_t)e];
          if (n.tag == tag && n.decl == (decl ? 1 : 0) && strcmp(n.name, name) == 0) return true;
        }
  }
  return ELFAPI_HasElfSymNamed(f, name);
}

/* ---- members by name ------------------------------------------------ */

// A member's or base's type resolved to a real type, its definition, and
// the complete type of that name when it is incomplete.
static DwarfDie* _real_type(DwarfDie* d) {
  if (!d) return nullptr;
  DwarfDie* t = ELFAPI_IsRealTypeTag(ELFAPI_DieTag(d)) ? d : ELFAPI_ResolveDieType(d, false);
  if (!t) return nullptr;
  DwarfDie* def = ELFAPI_GetDieDefinition(t);
  if (def) t = def;
  if (ELFAPI_GetDieByteSize(t) == 0) {
    DwarfDie* full = ELFAPI_FindDieByNameIndex(t);
    if (full) t = full;
  }
  return t;
}

static bool _aggregate(U32 tag) {
  return tag == DW_TAG_class_type || tag == DW_TAG_enumeration_type || tag == DW_TAG_structure_type ||
         tag == DW_TAG_union_type;
}

ELF_SYM_HANDLE ELFAPI_FindMemberByName(ELF_SYM_HANDLE type, const char* name, I32 maxPath,
                                       U32* path, I32 depth) {
  if (depth >= 10 || !name) return 0;
  U32 n = ELFAPI_GetSymMemberCount(type);
  for (U32 i = 0; i < n; i++) {
    ELF_SYM_HANDLE m = ELFAPI_GetSymMember(type, i);
    const char* mn = m ? ELFAPI_GetSymDemangledName(m) : nullptr;
    if (mn && strcmp(mn, name) == 0) {
      if (path && depth < maxPath) path[depth] = i;
      return m;
    }
  }
  U32 bases = ELFAPI_GetSymBaseClassCount(type);
  for (U32 b = 0; b < bases; b++) {
    ELF_FILE* f = nullptr;
    DwarfDie* inh = ELFAPI_HandleDie(ELFAPI_GetSymBaseClass(type, b), &f);
    DwarfDie* t = _real_type(inh);
    if (!t || t == inh) continue;
    ELF_SYM_HANDLE hit = ELFAPI_FindMemberByName(ELFAPI_MakeDieHandle(t->dbg->file, t), name, maxPath,
                                                 path, depth + 1);
    if (hit) {
      if (path && depth < maxPath) path[depth] = n + b;
      return hit;
    }
  }
  for (U32 i = 0; i < n; i++) {
    ELF_SYM_HANDLE m = ELFAPI_GetSymMember(type, i);
    if (!m || ELFAPI_GetSymName(m)) continue;
    DwarfDie* md = ELFAPI_HandleDie(m, nullptr);
    DwarfDie* t = _real_type(md);
    if (!t || !_aggregate(ELFAPI_DieTag(t))) continue;
    ELF_SYM_HANDLE hit = ELFAPI_FindMemberByName(ELFAPI_MakeDieHandle(t->dbg->file, t), name, maxPath,
                                                 path, depth + 1);
    if (hit) {
      if (path && depth < maxPath) path[depth] = i;
      return hit;
    }
  }
  return 0;
}
