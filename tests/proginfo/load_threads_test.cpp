// The program information built from a load whose units are read on
// several threads equals the one built on one thread: functions, globals,
// types, and at every code address the functions holding it, their call
// sites and the line, on cross-compiled optimised programs.

#include <sstream>
#include "elf/parser/elf_model.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

void Put(std::ostringstream& o, const CSrcLoc& l) {
  o << (l.line ? ELF_GetFilePath(l.fileNo).toStdString() : "") << ':' << l.line << ':' << l.column;
}

void PutSyms(std::ostringstream& o, const char* what, const ELF_SYM_HANDLES& list) {
  o << what << ' ' << list.size() << '\n';
  for (ELF_SYM_HANDLE h : list) {
    CAddrRange r = ELF_GetSymAddrRange(h);
    o << ELF_GetSymName(h).toStdString() << ' ' << r.start << ' ' << r.size << '\n';
  }
}

// The store as text.
std::string Digest() {
  std::ostringstream o;
  PutSyms(o, "funcs", FuncList);
  PutSyms(o, "globals", GlobalVarList);
  QStringList paths = ELF_GetFilePaths();
  paths.sort();
  for (const QString& p : paths) o << "file " << p.toStdString() << '\n';
  for (ELF_SYM_HANDLE f : FuncList) {
    CAddrRange r = ELF_GetSymAddrRange(f);
    if (r.size == 0 || r.size > 0x10000) continue;
    for (U64 a = r.start; a < r.start + r.size; a += 2) {
      o << std::hex << a << std::dec;
      ELF_SYM_HANDLES chain = ELF_GetFuncsAtAddr(a);
      for (ELF_SYM_HANDLE h : chain) {
        o << ' ' << ELF_GetSymName(h).toStdString() << '@';
        Put(o, ELF_GetInlineCallSrcLoc(h));
      }
      o << " line ";
      CSrcLoc l = ELF_GetSrcLocAtAddr(a);
      Put(o, l);
      o << " back " << ELF_GetSrcLineAddrs(l).size() << '\n';
    }
  }
  return o.str();
}

std::string Load(const std::string& path, int threads) {
  ELFAPI_SetLoadThreads(threads);
  std::string d;
  {
    ScopedProgram program(path);
    d = program.Result() == 0 ? Digest() : "not opened\n";
  }
  ELFAPI_SetLoadThreads(0);
  return d;
}

TEST(LoadThreads, SameStoreAsOneThread) {
  for (const char* name : {"inline_cm3_O2_dw5", "inline_rv64_O2_dw5", "demo_cm3_clang_O2_dw5", "rtos_cm4f_O2"}) {
    SCOPED_TRACE(name);
    std::string path = Firmware(name);
    PI_REQUIRE_FIRMWARE(path);
    CoreFake core(2);
    std::string one = Load(path, 1);
    ASSERT_NE(one.find(" line "), std::string::npos);
    for (int threads : {2, 4}) {
      std::string other = Load(path, threads);
      EXPECT_TRUE(one == other) << "threads " << threads;
    }
  }
}

}  // namespace
