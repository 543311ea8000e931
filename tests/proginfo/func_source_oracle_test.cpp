// A function's file and line come from its defining unit, as
// llvm-symbolizer gives them, for every function of the newlib programs:
// newlib's units declare the program's system calls (_close, _read, ...)
// from their headers, and neither the function list's entry nor a search
// by name may take such a declaration for the function.
#include <QJsonArray>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "common/shell.h"
#include "proginfo/funcdef.h"
#include "proginfo_test_util.h"

using namespace pitest;

namespace {

// Without --gc-sections: the dropped functions' debug information that the
// linker moves to address 0 misleads llvm-symbolizer itself there.
const char* const kNewlibPrograms[] = {"newlibio_cm4f_O2_dw5", "newlibio_cm3_O0_dw4"};

// llvm-symbolizer's outermost function at each address, and the file and
// line there as llvm-addr2line gives them (the innermost frame's).
struct Oracle {
  std::string function, file;
  U32 line;
};

std::vector<Oracle> _Symbolize(const std::string& elf, const std::vector<U64>& addrs) {
  std::string cmd = "llvm-symbolizer-14 --output-style=JSON -e '" + elf + "'";
  for (U64 a : addrs) cmd += " 0x" + QString::number(a, 16).toStdString();
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(testcommon::Shell(cmd))).array();
  std::vector<Oracle> out;
  for (const QJsonValue& row : rows) {
    const QJsonArray frames = row.toObject().value(QStringLiteral("Symbol")).toArray();
    const QJsonObject outer = frames.isEmpty() ? QJsonObject() : frames.last().toObject();
    const QJsonObject inner = frames.isEmpty() ? QJsonObject() : frames.first().toObject();
    out.push_back({outer.value(QStringLiteral("FunctionName")).toString().toStdString(),
                   inner.value(QStringLiteral("FileName")).toString().toStdString(),
                   (U32)inner.value(QStringLiteral("Line")).toInt()});
  }
  return out;
}

// llvm-dwarfdump's declaration file and line of each function by the start
// of its code and its name (the subprogram with that DW_AT_low_pc).
std::map<std::pair<U64, std::string>, std::pair<std::string, U32>> _Declarations(const std::string& elf) {
  // Entries that take their declaration from another (an abstract origin,
  // a specification) are resolved through it.
  static const char* const script =
      "import sys,re\n"
      "dies={}; order=[]; cur=None\n"
      "for l in sys.stdin:\n"
      "  m=re.match(r'^(0x[0-9a-f]+):\\s+(DW_TAG_\\w+)', l.strip())\n"
      "  if m:\n"
      "    cur={'tag':m.group(2)}; dies[int(m.group(1),16)]=cur; order.append(cur); continue\n"
      "  a=re.match(r'\\s*(DW_AT_\\w+)\\s+\\((.*)\\)\\s*$', l)\n"
      "  if not a or cur is None: continue\n"
      "  k,v=a.groups()\n"
      "  if k=='DW_AT_low_pc': cur['low']=int(v,16)\n"
      "  elif k=='DW_AT_decl_file': cur['file']=v.strip('\"').split('/')[-1]\n"
      "  elif k=='DW_AT_decl_line': cur['line']=int(v)\n"
      "  elif k=='DW_AT_name': cur['name']=v.strip('\"')\n"
      "  elif k in ('DW_AT_abstract_origin','DW_AT_specification'): cur['from']=int(v.split()[0],16)\n"
      "for c in order:\n"
      "  if c['tag']!='DW_TAG_subprogram' or 'low' not in c: continue\n"
      "  d=c; n=0\n"
      "  while 'line' not in d and 'from' in d and n<4: d=dies.get(d['from'],{}); n+=1\n"
      "  name=c.get('name', d.get('name', ''))\n"
      "  if 'line' in d and 'file' in d: print(c['low'], d['line'], d['file'], name)\n";
  char path[] = "/tmp/zelta_decls_XXXXXX";
  const int fd = mkstemp(path);
  std::map<std::pair<U64, std::string>, std::pair<std::string, U32>> out;
  if (fd < 0) return out;
  const bool written = write(fd, script, strlen(script)) == (ssize_t)strlen(script);
  close(fd);
  if (written)
    for (const std::string& l : testcommon::Lines(testcommon::Shell("llvm-dwarfdump-14 --debug-info '" + elf +
                                                                    "' | python3 " + path))) {
      unsigned long long low = 0;
      unsigned line = 0;
      char file[256] = {}, name[256] = {};
      if (sscanf(l.c_str(), "%llu %u %255s %255s", &low, &line, file, name) == 4) out[{low, name}] = {file, line};
    }
  remove(path);
  return out;
}

std::string _BaseName(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return (slash < 0 ? path : path.mid(slash + 1)).toStdString();
}

TEST(FunctionSource, EveryNewlibFunctionFromItsDefiningUnit) {
  if (system("command -v llvm-symbolizer-14 >/dev/null 2>&1") != 0) GTEST_SKIP() << "llvm-symbolizer-14 missing";
  for (const char* program : kNewlibPrograms) {
    SCOPED_TRACE(program);
    const std::string elf = Firmware(program);
    ASSERT_TRUE(Exists(elf)) << elf;
    CoreFake core(2);
    ASSERT_EQ(ELF_Open(QString::fromStdString(elf)), 0);
    std::vector<ELF_SYM_HANDLE> funcs;
    std::vector<U64> starts;
    for (ELF_SYM_HANDLE h : ELF_GetFuncList()) {
      const CAddrRange r = ELF_GetSymAddrRange(h);
      if (ELF_GetSymTag(h) == 0x1d || r.start == ~0ull || r.size == 0) continue;
      funcs.push_back(h);
      starts.push_back(r.start);
    }
    const std::vector<Oracle> oracle = _Symbolize(elf, starts);
    const std::map<std::pair<U64, std::string>, std::pair<std::string, U32>> decls = _Declarations(elf);
    ASSERT_FALSE(decls.empty());
    ASSERT_EQ(oracle.size(), funcs.size());
    int compared = 0, assembler = 0;
    for (size_t i = 0; i < funcs.size(); i++) {
      const Oracle& o = oracle[i];
      const QString name = ELF_GetSymName(funcs[i]);
      // Where it knows no line (code without debug information) there is nothing to compare.
      if (o.line == 0 || o.function != name.toStdString()) continue;
      // The line: the definition's own where it declares itself in the file
      // of its code; newlib's definitions often carry their header's
      // declaration, and then the code's first line is the function's.
      // Assembler units' functions (newlib's strlen, strcmp) have no entry
      // that declares them: the code's first line is theirs too.
      const auto decl = decls.find({starts[i], name.toStdString()});
      compared++;
      if (decl == decls.end()) assembler++;
      const std::string file = _BaseName(QString::fromStdString(o.file));
      const U32 line = decl != decls.end() && decl->second.first == file ? decl->second.second : o.line;
      const std::string expected = file + ":" + std::to_string(line);
      const CSrcLoc listed = ELF_GetFuncSrcLoc(funcs[i]);
      EXPECT_EQ(_BaseName(ELF_GetFilePath(listed.fileNo)) + ":" + std::to_string(listed.line), expected)
          << name.toStdString() << ": the function list's entry";
      // By name, as the commands find a function from its name.
      const ELF_SYM_HANDLES byName = ELF_FindSymbolsByName(name, true, false, false, true, true);
      ASSERT_FALSE(byName.isEmpty()) << name.toStdString();
      const CSrcLoc named = ELF_GetSymSrcLoc(ELF_GetFuncDefinition(byName.first()));
      EXPECT_EQ(_BaseName(ELF_GetFilePath(named.fileNo)) + ":" + std::to_string(named.line), expected)
          << name.toStdString() << ": by name";
    }
    EXPECT_GT(compared, 10);
    EXPECT_GT(assembler, 0);
    ELF_Close();
  }
}

}  // namespace
