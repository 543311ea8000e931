// elf_test_util.h: fixtures, external oracles and a recording log callback
// shared by the reader tests.
#pragma once

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_internal.h"
#include "elf/parser/elf_api.h"
#include "common/services_guard.h"
#include "common/shell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace elftest {

// The core facts a configured core support plug-in would give the reader,
// installed for one scope: instruction alignment (1, 2 or 4) and ARM
// register numbers.
template <U32 A>
U32 FakeInstAlignment() { return A; }
inline I32 FakeSpRegIndex() { return 13; }
inline I32 FakePcRegIndex() { return 15; }
class CoreFake {
 public:
  explicit CoreFake(U32 align) : m_guard(ELF_SetServices, ELF_GetServices) {
    m_guard->instAlignment = align == 4 ? FakeInstAlignment<4> : align == 2 ? FakeInstAlignment<2> : FakeInstAlignment<1>;
    m_guard->spRegIndex = FakeSpRegIndex;
    m_guard->pcRegIndex = FakePcRegIndex;
  }

 private:
  TEST_ServicesGuard<ELF_SERVICES> m_guard;
};

struct Fixture {
  std::string name;   // file in the fixture folder, or a full path
  bool dwarf;         // carries debugging information
};

// A fixture's file: names are looked up in the folder of this test's own
// fixtures, paths are taken as they are.
inline std::string FixturePath(const std::string& name) {
  return name.find('/') != std::string::npos ? name : std::string(ELF_FIXTURE_DIR) + "/" + name;
}

inline std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Every fixture built by tests/elf/CMakeLists.txt, and the firmware
// fixtures of the build when they are there.
inline const std::vector<Fixture>& Fixtures() {
  static std::vector<Fixture> all;
  if (!all.empty()) return all;
  all = {{"arm_dw5.elf", true}, {"arm_dw4.elf", true}, {"arm_dw2.elf", true}, {"arm_be.elf", true},
         {"arm_types.elf", true}, {"arm_cpp5.elf", true}, {"clang_dw5.elf", true}, {"rv32.elf", true},
         {"rv64.elf", true}, {"host.elf", true}};
  std::string dir = ZELTA_FIRMWARE_DIR;
  if (FILE* list = fopen((dir + "/fixtures.txt").c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, list)) {
      std::string name(line, strcspn(line, " \t\r\n"));
      std::string path = dir + "/" + name + ".elf";
      if (FILE* f = fopen(path.c_str(), "rb")) {
        fclose(f);
        all.push_back({path, true});
      }
    }
    fclose(list);
  }
  return all;
}

using testcommon::Lines;
using testcommon::Shell;

inline std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> t;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t s = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > s) t.push_back(line.substr(s, i - s));
  }
  return t;
}

// Messages the parser reported since the last Clear().
struct LogRecord {
  U32 code;
  U32 flags;
  std::string text;
  std::string function;
  std::vector<std::string> args;
};

inline std::vector<LogRecord>& Log() {
  static std::vector<LogRecord> log;
  return log;
}

inline void Record(const ELF_MESSAGE* m) {
  LogRecord r{m->code, m->flags, m->text ? m->text : "", m->function ? m->function : "", {}};
  for (U32 i = 0; i < m->argCount; i++) r.args.push_back(m->args[i] ? m->args[i] : "");
  Log().push_back(r);
}

inline bool Logged(U32 code) {
  for (const LogRecord& r : Log())
    if (r.code == code) return true;
  return false;
}

// Deterministic xorshift generator of the mutation tests.
struct Rng {
  U64 s;
  U64 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  U64 below(U64 n) { return n ? next() % n : 0; }
};

// Closes a file when the test leaves its scope.
struct FileCloser {
  ELF_FILE* f;
  ~FileCloser() { if (f) ELFAPI_Close(f); }
};

// Opens a fixture with the recording callback installed.
inline ELF_FILE* Open(const std::string& name, bool debug = true) {
  Log().clear();
  ELFAPI_SetLogCallback(Record);
  return ELFAPI_Open(FixturePath(name).c_str(), debug ? 1 : 0);
}

// Writes bytes to a temporary file and returns its path.
inline std::string WriteTemp(const std::string& tag, const std::vector<U8>& bytes) {
  std::string path = std::string(ZELTA_BINARY_DIR) + "/tests/elf/tmp_" + tag + ".elf";
  FILE* f = fopen(path.c_str(), "wb");
  if (f) {
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  return path;
}

inline std::vector<U8> ReadFile(const std::string& path) {
  std::vector<U8> d;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return d;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  d.resize(n > 0 ? (size_t)n : 0);
  if (n > 0 && fread(d.data(), 1, (size_t)n, f) != (size_t)n) d.clear();
  fclose(f);
  return d;
}

}  // namespace elftest

namespace elftest {

// Opens every fixture with its debugging information and gives its reader
// context, the info section's units listed, to visit; closes it after.
template <class Visit>
void ForEachFixtureDwarf(const Visit& visit) {
  for (const Fixture& fx : Fixtures()) {
    SCOPED_TRACE(fx.name);
    ELF_FILE* f = Open(fx.name);
    if (!f) {
      ADD_FAILURE() << "cannot open " << fx.name;
      continue;
    }
    _dwarf_info_load(f->dwarf, 1, 1);
    visit(f->dwarf);
    ELFAPI_Close(f);
  }
}

// Visits every entry of every unit of the info section in section order, as
// a sequential read finds them (null entries passed over), each released
// after its visit. False when an entry cannot be read.
template <class Visit>
bool ForEachInfoEntry(DwarfDebug* dbg, const Visit& visit) {
  for (DwarfCu* cu = dbg->infoHead; cu; cu = cu->next) {
    dbg->curInfoCu = cu;
    for (U64 off = cu->firstEntry; off < cu->endOffset;) {
      DwarfDie* d = nullptr;
      int rc = _dwarf_die_parse(dbg, _dwarf_unit_section(cu), cu, cu->offsetSize, off, cu->endOffset, &d, 0,
                                nullptr);
      if (rc == -1) {
        off++;
        continue;
      }
      if (rc != 0) return false;
      off = d->endOffset;
      visit(d);
      dwarf_release(dbg, d, DW_DLA_DIE);
    }
  }
  return true;
}

// A debug handle over hand-made sections, for the library's edge cases.
struct Synth {
  DwarfDebug dbg;
  DwarfErrorArgs args;
  std::vector<DwarfSection> secs;
  std::vector<std::vector<U8>> data;
  std::vector<int> kinds;

  static std::vector<int>& Errors() {
    static std::vector<int> e;
    return e;
  }
  static std::vector<std::string>& ErrorArgs() {
    static std::vector<std::string> a;
    return a;
  }
  static void Handler(DwarfError e, DwarfErrorArgs* a) {
    Errors().push_back(e.number);
    ErrorArgs().push_back(a && a->count && a->arg1 ? a->arg1 : "");
    if (a) *a = DwarfErrorArgs();
  }

  Synth() {
    memset(&dbg, 0, sizeof dbg);
    args = DwarfErrorArgs();
    Errors().clear();
    ErrorArgs().clear();
  }
  ~Synth() {
    _dwarf_teardown(&dbg);
    _dwarf_arena_reset();
  }
  void Add(int kind, const std::vector<U8>& bytes) {
    data.push_back(bytes);
    kinds.push_back(kind);
  }
  DwarfDebug* Finish(bool msb = false) {
    secs.resize(data.size());
    for (size_t i = 0; i < data.size(); i++) secs[i] = {_dwarf_kind_name(kinds[i]), data[i].data(), 0, data[i].size()};
    dbg.sections = (DwarfSection*)calloc(secs.size() + 1, sizeof(DwarfSection));
    for (size_t i = 0; i < secs.size(); i++) dbg.sections[i] = secs[i];
    dbg.sectionCount = secs.size();
    for (int k = 0; k < DSK_COUNT; k++) dbg.kindMap[k] = -1;
    for (size_t i = 0; i < kinds.size(); i++) dbg.kindMap[kinds[i]] = (I64)i;
    dbg.mode = DWARF_MODE_READ;
    dbg.read = msb ? _dwarf_read_msb : _dwarf_read_lsb;
    dbg.decode = msb ? _dwarf_decode_msb : _dwarf_decode_lsb;
    dbg.pointerSize = dbg.offsetSize = 4;
    dbg.handler = Handler;
    dbg.handlerArgs = &args;
    dbg.infoSection = _dwarf_find_section(&dbg, DSK_INFO);
    dbg.typesSection = _dwarf_find_section(&dbg, DSK_TYPES);
    dbg.frameRuleTableSize = 515;
    dbg.frameRuleInitial = 1035;
    dbg.frameCfa = 1436;
    dbg.frameSameValue = 1035;
    dbg.frameUndefined = 1034;
    return &dbg;
  }
  static bool Saw(int n) {
    for (int e : Errors())
      if (e == n) return true;
    return false;
  }
};

// Little-endian byte builder.
struct Bytes {
  std::vector<U8> b;
  Bytes& u8(U64 v) { b.push_back((U8)v); return *this; }
  Bytes& u16(U64 v) { return u8(v).u8(v >> 8); }
  Bytes& u32(U64 v) { return u16(v).u16(v >> 16); }
  Bytes& u64(U64 v) { return u32(v).u32(v >> 32); }
  Bytes& uleb(U64 v) {
    do { U8 x = v & 0x7f; v >>= 7; b.push_back(x | (v ? 0x80 : 0)); } while (v);
    return *this;
  }
  Bytes& sleb(I64 v) {
    for (;;) {
      U8 x = v & 0x7f;
      v >>= 7;
      bool done = (v == 0 && !(x & 0x40)) || (v == -1 && (x & 0x40));
      b.push_back(x | (done ? 0 : 0x80));
      if (done) return *this;
    }
  }
  Bytes& str(const char* s) { while (*s) b.push_back((U8)*s++); b.push_back(0); return *this; }
  Bytes& raw(std::initializer_list<U8> l) { b.insert(b.end(), l); return *this; }
  size_t size() const { return b.size(); }
  void set32(size_t at, U32 v) { for (int i = 0; i < 4; i++) b[at + i] = (U8)(v >> (8 * i)); }
};

}  // namespace elftest
