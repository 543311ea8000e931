// The whole program information of the open program as text, for
// comparing two loads of the same file: the reader's lists (units,
// functions with their parameters and locals, inline expansions, globals,
// types with their members and base classes, namespaces), every line row,
// the store's function and global lists, source files, and at every line
// row address the functions holding it with their call sites, the lines
// there and back; name look-ups of every listed name. DIE handles are
// written as numbers: two loads must name the same entries.
#pragma once

#include <QString>
#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "elf/parser/elf_query.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_store.h"

namespace storedigest {

class Writer {
 public:
  std::string Take() { return m_out; }

  void Text(const char* s) { m_out += s ? s : "(null)"; }
  void Text(const std::string& s) { m_out += s; }
  void Num(U64 v) {
    char b[24];
    snprintf(b, sizeof b, "%llx", (unsigned long long)v);
    m_out += b;
  }
  void Sp() { m_out += ' '; }
  void Nl() { m_out += '\n'; }

  void Loc(const CSrcLoc& l) {
    Text(l.line ? ELF_GetFilePath(l.fileNo).toStdString() : std::string());
    m_out += ':';
    Num(l.line);
    m_out += ':';
    Num(l.column);
  }

  // One reader entry: handle, name, tag, type text, declaration, size,
  // address ranges.
  void Sym(ELF_SYM_HANDLE h) {
    Num(h);
    Sp();
    Text(ELFAPI_GetSymName(h));
    Sp();
    Num(ELF_GetSymTag(h));
    Sp();
    Text(ELFAPI_GetSymTypeName(h));
    Sp();
    Text(ELFAPI_GetSymDeclFile(h));
    m_out += ':';
    Num(ELFAPI_GetSymDeclLine(h));
    Sp();
    Num(ELFAPI_GetSymSize(h));
    Sp();
    Num((U64)ELFAPI_GetSymBitOffset(h));
    Sp();
    Num(ELFAPI_GetSymParent(h));
    ELF_ADDR_RANGE r[8];
    I32 n = ELFAPI_GetSymAddrRanges(h, 8, r);
    for (I32 i = 0; i < n && i < 8; i++) {
      Text(" [");
      Num(r[i].start);
      m_out += ',';
      Num(r[i].end);
      m_out += ']';
    }
  }

  void Children(ELF_SYM_HANDLE h) {
    for (U32 i = 0, n = ELFAPI_GetLocalSymCount(h); i < n; i++) {
      Text("  local ");
      Sym(ELFAPI_GetLocalSym(h, i));
      Nl();
    }
    for (U32 i = 0, n = ELFAPI_GetSymMemberCount(h); i < n; i++) {
      Text("  member ");
      Sym(ELFAPI_GetSymMember(h, i));
      Nl();
    }
    for (U32 i = 0, n = ELFAPI_GetSymBaseClassCount(h); i < n; i++) {
      Text("  base ");
      Sym(ELFAPI_GetSymBaseClass(h, i));
      Nl();
    }
  }

  void List(const char* what, U32 count, ELF_SYM_HANDLE (*at)(const ELF_FILE*, U32), const ELF_FILE* f,
            std::set<std::string>* names) {
    Text(what);
    Sp();
    Num(count);
    Nl();
    for (U32 i = 0; i < count; i++) {
      ELF_SYM_HANDLE h = at(f, i);
      Sym(h);
      Nl();
      Children(h);
      const char* n = ELFAPI_GetSymName(h);
      if (names && n && *n) names->insert(n);
    }
  }

  // A list whose order comes from a hash table is written sorted.
  void Handles(const char* what, const ELF_SYM_HANDLES& list, bool sorted = false) {
    Text(what);
    Sp();
    Num((U64)list.size());
    std::vector<ELF_SYM_HANDLE> v(list.begin(), list.end());
    if (sorted) std::sort(v.begin(), v.end());
    for (ELF_SYM_HANDLE h : v) {
      Sp();
      Num(h);
    }
    Nl();
  }

 private:
  std::string m_out;
};

// The open program's information as text; empty when none is open.
inline std::string Digest() {
  ELF_FILE* f = ELFAPI_GetProgramFile();
  if (!f) return std::string();
  Writer w;
  std::set<std::string> names;
  w.List("units", ELFAPI_GetCompUnitCount(f), ELFAPI_GetCompUnitHandle, f, nullptr);
  w.List("funcs", ELFAPI_GetFuncCount(f), ELFAPI_GetFuncHandle, f, &names);
  w.List("inlined", ELFAPI_GetInlinedFuncCount(f), ELFAPI_GetInlinedFuncHandle, f, nullptr);
  w.List("globals", ELFAPI_GetGlobalVarCount(f), ELFAPI_GetGlobalVarHandle, f, &names);
  w.List("types", ELFAPI_GetTypeCount(f), ELFAPI_GetTypeHandle, f, &names);
  w.List("namespaces", ELFAPI_GetNamespaceCount(f), ELFAPI_GetNamespaceHandle, f, &names);

  U32 rows = ELFAPI_GetSrcLineCount();
  w.Text("rows ");
  w.Num(rows);
  w.Nl();
  std::set<U64> addrs;
  for (U32 i = 0; i < rows; i++) {
    ELF_SRC_LINE l = ELF_SRC_LINE{};
    if (ELFAPI_GetSrcLine(f, i, &l) != 0) {
      w.Text("-\n");
      continue;
    }
    w.Num(l.address);
    w.Sp();
    w.Num(l.line);
    w.Sp();
    w.Num(l.column);
    w.Sp();
    w.Num(l.flags);
    w.Sp();
    w.Text(l.path);
    w.Nl();
    addrs.insert(l.address);
  }

  w.Handles("FuncList", FuncList, true);
  w.Handles("GlobalVarList", GlobalVarList, true);
  w.Handles("typeList", PI.typeList, true);
  QStringList paths = ELF_GetFilePaths();
  paths.sort();
  for (const QString& p : paths) {
    w.Text("file " + p.toStdString());
    U32 no = (U32)ELF_GetFileNo(p);
    QAddrRanges r = ELF_GetFileAddrRanges(no);
    for (const CAddrRange& a : r) {
      w.Sp();
      w.Num(a.start);
      w.Text("+");
      w.Num(a.size);
    }
    w.Handles(" funcs", ELF_GetFileFuncs(no), true);
  }
  std::vector<ELF_SYM_HANDLE> funcs(FuncList.begin(), FuncList.end());
  std::sort(funcs.begin(), funcs.end());
  for (ELF_SYM_HANDLE h : funcs) {
    CAddrRange r = ELF_GetSymAddrRange(h);
    w.Text("func ");
    w.Num(h);
    w.Sp();
    w.Text(ELF_GetSymName(h).toStdString());
    w.Sp();
    w.Num(r.start);
    w.Sp();
    w.Num(r.size);
    w.Sp();
    w.Loc(ELF_GetFuncSrcLoc(h));
    w.Handles(" expansions", ELF_GetInlineExpansions(h), true);
  }
  for (U64 a : addrs) {
    w.Num(a);
    for (ELF_SYM_HANDLE h : ELF_GetFuncsAtAddr(a)) {
      w.Sp();
      w.Num(h);
      w.Text("@");
      w.Loc(ELF_GetInlineCallSrcLoc(h));
    }
    w.Text(" at");
    for (const CSrcLoc& l : ELF_GetSrcLocsAtAddr(a)) {
      w.Sp();
      w.Loc(l);
    }
    CSrcLoc l = ELF_GetSrcLocAtAddr(a);
    w.Text(" line ");
    w.Loc(l);
    w.Text(" back");
    for (U64 b : ELF_GetSrcLineAddrs(l)) {
      w.Sp();
      w.Num(b);
    }
    w.Nl();
  }
  for (const std::string& n : names) {
    w.Text("name " + n);
    w.Handles("", ELF_FindSymbolsByName(QString::fromStdString(n), true, true, true, true, true), true);
  }
  return w.Take();
}

}  // namespace storedigest
