// The plug-ins against the cross toolchains' objdump over every firmware
// fixture's executable sections: instruction starts, lengths and branch
// targets must match exactly; texts must match after the documented format
// differences below. Also: prologue stack deltas against -fstack-usage.
#include <gtest/gtest.h>

#include "elf_mini.h"
#include "plugin_harness.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

using namespace harness;

namespace {

// One row of fixtures.txt. HasSu says that a .su stack report lies beside the ELF file, which
// selects the fixture for the StackUsage suite.
struct Fixture {
  std::string Name;
  std::string Arch;
  bool HasSu;
};

void PrintTo(const Fixture& f, std::ostream* os) { *os << f.Name; }

// Reads three blank-separated fields per row and stops at the first row that does not parse. A
// missing file gives an empty list, and the suites built from it then have no tests.
std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  std::ifstream f(std::string(ZELTA_FIRMWARE_DIR) + "/fixtures.txt");
  std::string name, arch;
  int su;
  while (f >> name >> arch >> su) out.push_back({name, arch, su != 0});
  return out;
}

bool IsRiscv(const std::string& arch) { return arch.rfind("rv", 0) == 0; }

// A name not listed here falls through to Cortex-M3, so a new architecture, above all a RISC-V
// one, needs its own row.
uint32_t CoreOf(const std::string& arch) {
  if (arch == "cm0") return CORE_ID_CORTEX_M0;
  if (arch == "rv32") return CORE_ID_RV32;
  if (arch == "rv64") return CORE_ID_RV64;
  if (arch == "rv32imafc") return CORE_ID_RV32 | CORE_ID_FLAG_FPU;
  if (arch == "rv64gc") return CORE_ID_RV64 | CORE_ID_FLAG_FPU;
  if (arch == "rv32f") return CORE_ID_RV32 | CORE_ID_FLAG_FPU;
  if (arch == "cm4f") return CORE_ID_CORTEX_M4F;
  return CORE_ID_CORTEX_M3;
}

// Documented format differences between objdump's text and the plug-ins'.
// Both texts are first lower-cased, comments and "<symbol>" tails dropped,
// blanks after commas removed, tabs turned into one blank, numbers written
// in decimal, and branch targets compared as numbers rather than as text.
const char* const kFormatDifferences[] = {
  "ARM: condition names hs/lo where objdump says cs/cc",
  "ARM: ldm/stm for ldmia/stmia; push/pop for stmdb sp!/ldmia sp!",
  "ARM: bkpt, svc and udf immediates carry '#' (BKPT #0xAB); objdump writes bkpt 0x00ab",
  "ARM: udf #254, the compilers' trap, is named trap (Capstone's alias)",
  "ARM: three-operand muls for the two-operand 16-bit form",
  "ARM: VFP immediates as their value (#4.000000E+00); objdump prints the encoded imm8 (#16)",
  "ARM: rsb rd, rm, #0 for neg; lsl/lsr/asr/ror/rrx for mov with a shifted register",
  "ARM: objdump's .n suffix is not printed (16-bit encodings are the default)",
  "ARM: .w is printed where Capstone prints it; objdump prints it on more 32-bit forms",
  "ARM: literal loads print the loaded value as '=value' with the pool address in the comment;"
  " objdump prints '[pc, #offset]'",
  "ARM: ADR prints the target address; objdump prints 'add rd, pc, #imm' or 'adr'",
  "ARM: register lists are written out ({d8, d9}); objdump uses ranges ({d8-d9})",
  "ARM: r9-r12 by number; objdump calls r10-r12 sl, fp, ip",
  "ARM: shift by #0 and immediate offsets of 0 ('[r3, #0]') are left out",
  "ARM: some aliases differ (Capstone's choice): e.g. 'lsls' for 'movs ..., lsl', 'vmov' forms",
  "RISC-V: immediate forms keep their 'i' (addi, slli, andi, addiw, csrrwi, csrwi ...) as the standard and"
  " the assembler name them; objdump 2.40 prints them under the register form's name (add, sll, csrw)",
  "RISC-V: shift amounts in decimal or hex and branch targets with or without '0x' compare as numbers",
};

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for negative char values other than EOF.
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Rewrites every number token (decimal, "0x" hex, optional '#' and '-') as
// decimal so that "#0x10" and "#16" compare equal.
std::string Numbers(const std::string& s) {
  // Example: in "lw a0,-0x10(sp)" the '-' follows a comma and precedes a digit, so the token
  // becomes -16. The 0 of a0 follows a letter and is copied as it stands, which keeps register
  // names whole.
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool startTok = i == 0 || !isalnum((unsigned char)s[i - 1]) || s[i - 1] == '#';
    size_t j = i;
    bool neg = false;
    // A minus right after a letter or digit is a range or an operator rather than a sign, and is
    // copied unchanged.
    if (startTok && s[j] == '-' && j + 1 < s.size() && isdigit((unsigned char)s[j + 1]) && !(i > 0 && isalnum((unsigned char)s[i - 1]))) {
      neg = true;
      j++;
    }
    // Digits after a '.' are left alone: read as a number, the fraction of "1.05" would lose its
    // zero and the text would become "1.5".
    if (startTok && j < s.size() && isdigit((unsigned char)s[j]) && !(i > 0 && (isalpha((unsigned char)s[i - 1]) || s[i - 1] == '.'))) {
      size_t k = j;
      int base = 10;
      if (s[k] == '0' && k + 1 < s.size() && (s[k + 1] == 'x')) {
        base = 16;
        k += 2;
      }
      size_t d = k;
      while (k < s.size() && (base == 16 ? isxdigit((unsigned char)s[k]) : isdigit((unsigned char)s[k]))) k++;
      if (k < s.size() && (isalpha((unsigned char)s[k]) || s[k] == '_')) {  // a name like 2f or 0x12abz
        out += s.substr(i, k - i);
        i = k;
        continue;
      }
      unsigned long long v = strtoull(s.substr(d, k - d).c_str(), nullptr, base);
      // The step through a signed type makes 0xffffffffffffffff and -1 come out as the same text,
      // "-1".
      long long sv = neg ? -(long long)v : (long long)v;
      out += std::to_string(sv);
      i = k;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// The search goes on behind the inserted text, so b may contain a without an endless loop. The
// text a must not be empty, because an empty text is found at every position.
std::string ReplaceAll(std::string s, const std::string& a, const std::string& b) {
  size_t p = 0;
  while ((p = s.find(a, p)) != std::string::npos) {
    s.replace(p, a.size(), b);
    p += b.size();
  }
  return s;
}

// Register-list ranges "{d8-d9}" and "{r4-r7}" written out.
std::string ExpandRanges(const std::string& s) {
  // Works on the first pair of braces and expects the blanks after commas to be gone. "{r4-r6,lr}"
  // splits into "r4-r6", written out as r4,r5,r6, and "lr", which passes unchanged.
  size_t lb = s.find('{');
  size_t rb = s.find('}');
  if (lb == std::string::npos || rb == std::string::npos || rb < lb) return s;
  std::string list = s.substr(lb + 1, rb - lb - 1), out;
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    size_t dash = item.find('-');
    // A dash at position 2 or later leaves room for a letter and a digit before it; anything else
    // is no register range.
    if (dash != std::string::npos && dash > 1) {
      char k = item[0];
      // dash + 2 skips the '-' and the second register's letter: for "d8-d11" the bounds are 8 and
      // 11.
      int a = atoi(item.c_str() + 1), b = atoi(item.c_str() + dash + 2);
      for (int r = a; r <= b; r++) out += (out.empty() ? "" : ",") + std::string(1, k) + std::to_string(r);
    } else {
      out += (out.empty() ? "" : ",") + item;
    }
  }
  return s.substr(0, lb + 1) + out + s.substr(rb);
}

// Replaces whole tokens only ("sl" but not the "sl" in "lsl").
std::string ReplaceToken(const std::string& s, const std::string& a, const std::string& b) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    // A token starts where the character before is no letter or digit. '_' counts as a border too,
    // so a name next to an underscore can match.
    bool startOk = i == 0 || !isalnum((unsigned char)s[i - 1]);
    if (startOk && s.compare(i, a.size(), a) == 0 &&
        (i + a.size() == s.size() || !isalnum((unsigned char)s[i + a.size()]))) {
      out += b;
      i += a.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Splits a mnemonic into base, "s" flag and condition ("movseq" -> mov s eq).
const char* const kConds[] = {"eq", "ne", "cs", "cc", "hs", "lo", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le", "al"};

// Brings both texts to one common form, so the result is a key for comparing and need not be valid
// assembler. Expects lower case, no .n or .w suffix, and operands that keep their leading blank:
// the patterns " sp!," and substr(1, ...) below count on that blank.
std::string ArmNormalize(std::string m, std::string ops) {
  // condition names: cs/cc are hs/lo
  for (const char* c : {"cs", "cc"}) {
    // "bcs" becomes "bhs" and "bcc" becomes "blo". A mnemonic that merely ends in these letters
    // changes as well, "adcs" to "adhs", but in the same way on both sides, so the comparison
    // still holds.
    if (m.size() > 2 && m.compare(m.size() - 2, 2, c) == 0 && m != "svc" && m != "bic") {
      std::string base = m.substr(0, m.size() - 2);
      if (!base.empty()) m = base + (c[1] == 's' ? "hs" : "lo");
    }
  }
  // Conditions also stand as operands, as in "it cs".
  ops = ReplaceToken(ops, "cs", "hs");
  ops = ReplaceToken(ops, "cc", "lo");
  for (auto [a, b] : {std::pair<const char*, const char*>{"sb", "r9"}, {"sl", "r10"}, {"fp", "r11"}, {"ip", "r12"}})
    ops = ReplaceToken(ops, a, b);
  // Matches because Normalize has already removed the blank after the comma: "[r3, #0]" arrives as
  // "[r3,#0]" and leaves as "[r3]".
  ops = ReplaceAll(ops, ",#0]", "]");
  ops = ReplaceAll(ops, ",lsl #0", "");
  // ldmia/stmia are ldm/stm; stmdb sp! and ldmia sp! are push and pop
  if (m.rfind("ldmia", 0) == 0) m = "ldm" + m.substr(5);
  if (m.rfind("stmia", 0) == 0) m = "stm" + m.substr(5);
  // " sp!," is five characters long: "stmdb sp!,{r4,lr}" becomes "push {r4,lr}". What follows the
  // first five letters of the mnemonic, such as a condition, is kept.
  if (m.rfind("stmdb", 0) == 0 && ops.rfind(" sp!,", 0) == 0) { m = "push" + m.substr(5); ops = " " + ops.substr(5); }
  // Has to come after the ldmia step: "ldmia sp!,{r4,pc}" is "ldm" by now and ends as "pop
  // {r4,pc}".
  if (m.rfind("ldm", 0) == 0 && ops.rfind(" sp!,", 0) == 0) { m = "pop" + m.substr(3); ops = " " + ops.substr(5); }
  // bkpt/svc/udf immediates without '#'
  if (m == "bkpt" || m.rfind("svc", 0) == 0 || m.rfind("udf", 0) == 0) ops = ReplaceAll(ops, "#", "");
  // udf #254 is the compilers' trap instruction, which Capstone names "trap"
  if (m == "udf") {
    std::string imm = ReplaceAll(ops, " ", "");
    // The '#' is already gone at this point, so "udf #254" and "udf #0xfe" both arrive as bare
    // numbers.
    if (imm == "254" || imm == "0xfe") { m = "trap"; ops.clear(); }
  }
  // 16-bit muls rd, rm is muls rd, rm, rd
  if (m.rfind("mul", 0) == 0 && std::count(ops.begin(), ops.end(), ',') == 1) {
    // For " r0,r1" the comma is at 3, so rd is "r0" and the operands become " r0,r1,r0".
    std::string rd = ops.substr(1, ops.find(',') - 1);
    ops += "," + rd;
  }
  // msr CPSR_f is objdump's name for msr APSR_nzcvq
  if (m.rfind("msr", 0) == 0) ops = ReplaceToken(ops, "cpsr_f", "apsr_nzcvq");
  // VFP immediates: the encoded imm8 (objdump) against the value (ours)
  if (m.rfind("vmov", 0) == 0 && m.find(".f") != std::string::npos) {
    size_t h = ops.rfind(",#");
    // Both sides get the same placeholder, since one prints an encoded byte and the other a value.
    // The immediate itself is therefore not compared here; the encoding check in the Oracle test
    // still covers its bits.
    if (h != std::string::npos) ops = ops.substr(0, h) + ",#fimm";
  }
  // neg rd, rm is rsb rd, rm, #0
  if (m.rfind("neg", 0) == 0) { m = "rsb" + m.substr(3); ops += ",#0"; }
  // mov rd, rm, <shift> #n is <shift> rd, rm, #n; mov rd, rm, rrx is rrx rd, rm
  if (m.rfind("mov", 0) == 0) {
    for (const char* sh : {"lsl", "lsr", "asr", "ror"}) {
      std::string key = std::string(",") + sh + " ";
      size_t p = ops.find(key);
      if (p != std::string::npos) {
        // "movs r0,r1,lsl #2" becomes "lsls r0,r1,#2". A shift by lsl #0 was removed above, so
        // such a mov stays a mov.
        m = sh + m.substr(3);
        ops = ops.substr(0, p) + "," + ops.substr(p + key.size());
        break;
      }
    }
    size_t p = ops.find(",rrx");
    if (p != std::string::npos) {
      m = "rrx" + m.substr(3);
      ops = ops.substr(0, p);
    }
  }
  return m + ops;
}

// Applied to our text and to objdump's alike. The order counts: comments are cut while the tabs
// that mark them are still there, blanks after commas go before the operand patterns are tried,
// and numbers are rewritten last because the patterns look for literal text such as "#0]".
std::string Normalize(std::string t, bool riscv) {
  t = Lower(t);
  for (const char* c : {"\t@", " @", " ; ", "\t;"}) {
    size_t p = t.find(c);
    if (p != std::string::npos) t = t.substr(0, p);
  }
  // On RISC-V " #" opens a comment. On ARM it introduces an immediate, as in "bkpt #1", so this
  // cut must not be made there.
  if (riscv) {
    size_t h = t.find(" #");
    if (h != std::string::npos) t = t.substr(0, h);
  }
  size_t lt = t.find(" <");
  if (lt != std::string::npos) t = t.substr(0, lt);
  t = ReplaceAll(t, "\t", " ");
  t = ReplaceAll(t, ", ", ",");
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t sp = t.find(' ');
  std::string m = t.substr(0, sp), ops = sp == std::string::npos ? "" : t.substr(sp);
  if (!riscv) {
    // The whole text is expanded first, so the mnemonic and the operands have to be split again
    // afterwards.
    t = ExpandRanges(t);
    sp = t.find(' ');
    m = t.substr(0, sp);
    ops = sp == std::string::npos ? "" : t.substr(sp);
    if (m.size() > 2 && (m.compare(m.size() - 2, 2, ".n") == 0 || m.compare(m.size() - 2, 2, ".w") == 0))
      m = m.substr(0, m.size() - 2);
    t = ArmNormalize(m, ops);
  } else {
    static const std::map<std::string, std::string> alias = {
      {"add", "addi"}, {"sll", "slli"}, {"srl", "srli"}, {"sra", "srai"}, {"and", "andi"}, {"or", "ori"},
      {"xor", "xori"}, {"addw", "addiw"}, {"sllw", "slliw"}, {"srlw", "srliw"}, {"sraw", "sraiw"},
      {"slt", "slti"}, {"sltu", "sltiu"}, {"csrrw", "csrrwi"}, {"csrrs", "csrrsi"}, {"csrrc", "csrrci"},
      {"csrw", "csrwi"}, {"csrs", "csrsi"}, {"csrc", "csrci"}};
    // objdump names the immediate forms like the register ones; the last
    // operand tells which one it is.
    auto it = alias.find(m);
    // "add a0,a0,16" ends in a digit and becomes "addi"; "add a0,a0,a1" ends in a register and
    // stays. A text without a comma has no last operand to judge by and is left alone.
    if (it != alias.end()) {
      size_t lc = ops.rfind(',');
      std::string last = lc == std::string::npos ? "" : ops.substr(lc + 1);
      if (!last.empty() && (isdigit((unsigned char)last[0]) || last[0] == '-')) m = it->second;
    }
    t = m + ops;
  }
  return Numbers(t);
}

// Tells for which lines the last operand is a code address. Jumps through a register, such as jalr
// or bx, are left out because their text holds no address.
bool IsBranchMnemonic(const std::string& m, bool riscv) {
  std::string b = Lower(m);
  if (riscv) return b[0] == 'b' || b == "j" || b == "jal" || b == "c.j" || b == "c.jal";
  if (b.size() > 2 && (b.compare(b.size() - 2, 2, ".n") == 0 || b.compare(b.size() - 2, 2, ".w") == 0))
    b = b.substr(0, b.size() - 2);
  if (b == "cbz" || b == "cbnz") return true;
  // b, bl, blx with an optional condition
  for (const char* base : {"blx", "bl", "b"}) {
    size_t n = strlen(base);
    // Trying all three bases settles the ambiguous names: "bls" is no "bl" with condition "s" but
    // is "b" with "ls", while "bleq" is "bl" with "eq". "bic" leaves "ic", which is no condition,
    // so it is refused.
    if (b.compare(0, n, base) != 0) continue;
    std::string rest = b.substr(n);
    if (rest.empty()) return true;
    for (const char* c : kConds)
      if (rest == c) return true;
  }
  return false;
}

struct ObjLine {
  uint64_t Addr;
  uint32_t Len;
  std::string Text;      // mnemonic and operands
  uint64_t Target = 0;   // branch target, 0 when none
  std::string Raw;       // the encoding as objdump shows it, blanks trimmed
};

// Picks the lines of the form "address:<tab>encoding<tab>text" out of the tool's output and skips
// the rest. A tool that cannot be run gives an empty list without an error here, so callers check
// the number of lines.
std::vector<ObjLine> RunObjdump(const std::string& tool, const std::string& path, bool riscv) {
  std::vector<ObjLine> out;
  std::string cmd = tool + " -d --no-addresses --no-show-raw-insn 2>/dev/null";
  // -z: objdump would otherwise fold runs of zero bytes into "...".
  cmd = tool + " -d -z \"" + path + "\" 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t colon = s.find(":\t");
    if (colon == std::string::npos) continue;
    std::string a = s.substr(0, colon);
    size_t st = a.find_first_not_of(' ');
    if (st == std::string::npos) continue;
    a = a.substr(st);
    // Drops lines whose part before the colon is not purely a hex address.
    if (a.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    std::string rest = s.substr(colon + 2);
    size_t tab = rest.find('\t');
    std::string raw = tab == std::string::npos ? rest : rest.substr(0, tab);
    std::string text = tab == std::string::npos ? "" : rest.substr(tab + 1);
    uint32_t len = 0;
    for (char c : raw)
      if (isxdigit((unsigned char)c)) len++;
    // Two hex digits make a byte: "f7ff fffe" has eight digits and so a length of 4; the blank
    // between the halfwords is not counted.
    len /= 2;
    // A line with encoding bytes but no text makes no entry of its own.
    if (len == 0 || text.empty()) continue;
    ObjLine o{strtoull(a.c_str(), nullptr, 16), len, text, 0, raw};
    while (!o.Raw.empty() && o.Raw.back() == ' ') o.Raw.pop_back();
    size_t sp = text.find('\t');
    std::string m = sp == std::string::npos ? text : text.substr(0, sp);
    if (IsBranchMnemonic(m, riscv) && sp != std::string::npos) {
      std::string ops = text.substr(sp + 1);
      size_t lt = ops.find(" <");
      std::string head = lt == std::string::npos ? ops : ops.substr(0, lt);
      size_t comma = head.rfind(',');
      std::string tgt = comma == std::string::npos ? head : head.substr(comma + 1);
      while (!tgt.empty() && tgt[0] == ' ') tgt = tgt.substr(1);
      // "beq a0,a1,8000012c <main+0x10>" loses its tail and is cut at the last comma, which leaves
      // 8000012c. A register operand as in "blx r3" is not all hex digits, so Target stays 0.
      if (!tgt.empty() && tgt.find_first_not_of("0123456789abcdef") == std::string::npos)
        o.Target = strtoull(tgt.c_str(), nullptr, 16);
    }
    out.push_back(o);
  }
  pclose(p);
  return out;
}

struct Loaded {
  elfmini::File Elf;
  Host H;
  std::vector<std::pair<uint64_t, uint64_t>> Exec;   // executable section ranges
  // True when the mapping symbol that covers addr is a data one ("$d" or "$d.1"); next then
  // receives the end of that range. It is not written when the result is false. The lookup goes
  // through Current(), so it is pointed at this host first.
  bool IsData(uint64_t addr, uint64_t* next) {
    const char* name;
    uint64_t s, e;
    Current() = &H;
    if (GetMappingSymbolAt(addr, &name, &s, &e) == 0 && name[1] == 'd') {
      *next = e;
      return true;
    }
    return false;
  }
};

// Fills the host from the ELF file: section bytes, mapping symbols, functions and the end of the
// code. Both symbol lists end up sorted by address.
void PrepareFile(const std::string& path, Loaded* L) {
  ASSERT_TRUE(L->Elf.Load(path)) << path;
  uint64_t codeEnd = 0;
  std::set<uint16_t> execIdx;
  for (size_t i = 0; i < L->Elf.Sections.size(); i++) {
    const auto& s = L->Elf.Sections[i];
    // Takes sections that are allocated (flag 0x2), hold file data (type 1) and have bytes; debug
    // sections and .bss stay out.
    if (!(s.Flags & 0x2) || s.Type != 1 || s.Bytes.empty()) continue;
    L->H.Segments[s.Addr] = s.Bytes;
    if (s.Exec()) {
      L->Exec.push_back({s.Addr, s.Addr + s.Size});
      codeEnd = std::max(codeEnd, s.Addr + s.Size);
      // The position in Sections is the ELF section index, because Load adds one entry per header
      // in order. That lets the symbol loop compare it with Shndx.
      execIdx.insert((uint16_t)i);
    }
  }
  for (const auto& y : L->Elf.Syms) {
    // Limited to local, untyped symbols of executable sections: a "$d" that belongs to a data
    // section says nothing about code.
    if (y.Type == 0 && y.Bind == 0 && y.Name.size() >= 2 && y.Name[0] == '$' && execIdx.count(y.Shndx))
      L->H.MapSyms.push_back({y.Value, 0, y.Name});
    // Bit 0 of an ARM function symbol marks Thumb code and is not part of the address: 0x8001 is
    // stored as 0x8000.
    if (y.Type == 2 && !y.Name.empty()) L->H.Funcs.push_back({y.Value & ~1ull, y.Size, y.Name});
  }
  auto byAddr = [](const Symbol& a, const Symbol& b) { return a.Addr < b.Addr; };
  // A stable sort keeps the symbol table's order among mapping symbols at the same address.
  std::stable_sort(L->H.MapSyms.begin(), L->H.MapSyms.end(), byAddr);
  std::sort(L->H.Funcs.begin(), L->H.Funcs.end(), byAddr);
  L->H.CodeEnd = codeEnd;
}

void Prepare(const Fixture& fx, Loaded* L) {
  PrepareFile(std::string(ZELTA_FIRMWARE_DIR) + "/" + fx.Name + ".elf", L);
}

class Oracle : public ::testing::TestWithParam<Fixture> {};

// Walks the executable ranges by the plug-in's own lengths and looks up each address in objdump's
// lines. A wrong length therefore also shows up as wrong starts further on. Afterwards the lines
// that were not reached are counted, so both extra and missing instructions are found.
TEST_P(Oracle, StartsLengthsTargetsAndTextsMatchObjdump) {
  const Fixture& fx = GetParam();
  bool riscv = IsRiscv(fx.Arch);
  Loaded L;
  Prepare(fx, &L);
  Current() = &L.H;
  Plugin plugin;
  uint32_t core = CoreOf(fx.Arch);
  // ABI register names and pseudo-instructions, as objdump prints them
  const uint32_t dasmFlags = 0xCC;
  ASSERT_TRUE(plugin.Load(PluginPath(riscv ? "CorePluginRISCV" : "CorePluginARM"), core, dasmFlags)) << plugin.Error;
  // The first load uses the default byte order; the configuration is replaced as a whole, so core
  // and flags have to be given again.
  if (L.Elf.BigEndian) {
    CORE_PLUGIN_CONFIG cfg;
    memset(&cfg, 0, sizeof cfg);
    cfg.Core = core;
    cfg.DasmFlags = dasmFlags;
    cfg.DataEndian = 1;
    // BE8 images keep instructions little-endian.
    cfg.InstEndian = 0;
    ASSERT_EQ(0, plugin.Api.Reconfigure(&cfg));
  }
  Current() = &L.H;
  std::string tool = riscv ? "riscv64-unknown-elf-objdump" : "arm-none-eabi-objdump";
  std::vector<ObjLine> obj = RunObjdump(tool, std::string(ZELTA_FIRMWARE_DIR) + "/" + fx.Name + ".elf", riscv);
  // A missing objdump yields an empty list; the test stops here with a clear cause instead of
  // reporting every instruction as extra.
  ASSERT_GT(obj.size(), 100u);

  std::map<uint64_t, ObjLine> want;
  for (const ObjLine& o : obj) {
    uint64_t next;
    // Lines inside data ranges are left out by the same lookup that the walk below uses, so both
    // sides agree on what is data.
    if (L.IsData(o.Addr, &next)) continue;
    want[o.Addr] = o;
  }
  // The counters keep rising past five, but just the first five of a kind are printed in detail.
  int startErr = 0, lenErr = 0, tgtErr = 0, textErr = 0, encErr = 0, total = 0;
  std::string firstText;
  std::map<uint64_t, bool> seen;
  for (auto& r : L.Exec) {
    for (uint64_t a = r.first; a < r.second;) {
      uint64_t next;
      if (L.IsData(a, &next)) {
        // Moves on by at least 2 bytes even if the data range does not end beyond a, so the walk
        // cannot stand still.
        a = next > a ? next : a + 2;
        continue;
      }
      INST_INFO info;
      int rc = plugin.Analyze(a, &info);
      auto it = want.find(a);
      total++;
      // A word the decoder does not know (a custom opcode) is one item of
      // the length it claims, as objdump's .<n>byte line is.
      if (rc == 1 && info.Length && it != want.end() && it->second.Text.compare(0, 1, ".") == 0) {
        // Marked as seen, or the closing loop would report the item as missed.
        seen[a] = true;
        if (it->second.Len != info.Length && ++lenErr <= 5)
          ADD_FAILURE() << std::hex << "length at 0x" << a << ": " << info.Length << " vs " << it->second.Text;
        a += info.Length;
        continue;
      }
      if (rc != 0 || info.Length == 0) {
        // An error only if objdump has an instruction here; where neither side has one, the walk
        // just moves on.
        if (it != want.end() && ++startErr <= 5) ADD_FAILURE() << std::hex << "no instruction at 0x" << a << ": " << it->second.Text;
        // 2 bytes is the smallest instruction step on both architectures.
        a += riscv ? 2 : 2;
        continue;
      }
      seen[a] = true;
      if (it == want.end()) {
        if (++startErr <= 5) ADD_FAILURE() << std::hex << "extra instruction start at 0x" << a << ": " << plugin.Text(a);
      } else {
        const ObjLine& o = it->second;
        if (o.Len != info.Length && ++lenErr <= 5)
          ADD_FAILURE() << std::hex << "length at 0x" << a << ": " << info.Length << " vs " << o.Len << " " << o.Text;
        // Checked in both directions: a target that objdump prints must be there and equal, and
        // one it does not print must be absent. Table branches are exempt from the second part.
        if (o.Target) {
          if (!(info.Flags & INST_FLAG_TARGET) || info.Target != o.Target)
            if (++tgtErr <= 5) ADD_FAILURE() << std::hex << "target at 0x" << a << ": 0x" << info.Target << " vs " << o.Text;
        } else if ((info.Flags & INST_FLAG_TARGET) && !(info.Flags2 & INST_FLAG2_TABLE)) {
          if (++tgtErr <= 5) ADD_FAILURE() << std::hex << "unexpected target at 0x" << a << ": " << o.Text;
        }
        // The encoding text: objdump's raw column in upper case. After the
        // analysis, most instructions take the path that knows them without
        // decoding again; the others decode.
        char enc[64] = {0};
        int encLen = plugin.Api.DisassembleInst(0, a, (CP_U8)info.Length, enc, sizeof enc, 0, info.Length);
        std::string raw = o.Raw;
        for (char& c : raw) c = (char)toupper((unsigned char)c);
        // The length returned is compared as well as the text.
        if ((encLen != (int)o.Len || raw != enc) && ++encErr <= 5)
          ADD_FAILURE() << std::hex << "encoding at 0x" << a << ": '" << enc << "' vs '" << o.Raw << "' " << o.Text;
        std::string ours = plugin.Text(a);
        // In a text with a comment, the assembler-source export drops a
        // first bracket of ten characters as the comment's literal address:
        // one in the operands would be lost.
        size_t lb = ours.find('['), rb = ours.find(']', lb == std::string::npos ? 0 : lb);
        size_t semi = ours.find(';');
        // An address like 0x08001234 has exactly ten characters between the brackets. Without a
        // '[' lb is npos, so lb < semi fails and the distance is not tested.
        if (semi != std::string::npos && lb < semi && rb != std::string::npos && rb - lb - 1 == 10 &&
            ++textErr <= 5)
          ADD_FAILURE() << std::hex << "ten-character bracket at 0x" << a << ": " << ours;
        std::string n1 = Normalize(ours, riscv), n2 = Normalize(o.Text, riscv);
        if (IsBranchMnemonic(o.Text.substr(0, o.Text.find('\t')), riscv)) {
          // compare everything but the target operand
          size_t c1 = n1.rfind(','), c2 = n2.rfind(',');
          size_t s1 = n1.find(' '), s2 = n2.find(' ');
          // "cbz r0,8010" is cut at its last comma to "cbz r0"; "b 8010" has no comma and is cut
          // at the blank to "b". The targets were already compared as numbers above.
          n1 = n1.substr(0, c1 != std::string::npos ? c1 : s1);
          n2 = n2.substr(0, c2 != std::string::npos ? c2 : s2);
        }
        // Literal loads and ADR are written in another style on purpose, as listed above, so their
        // text is not compared; start, length and encoding have been by now.
        bool literal = !riscv && (info.Flags & INST_FLAG_LITERAL) && ours.find('=') != std::string::npos;
        bool adr = !riscv && ours.rfind("ADR", 0) == 0;
        if (n1 != n2 && !literal && !adr) {
          textErr++;
          // The collected text is capped near 4000 characters, while textErr counts on.
          if (firstText.size() < 4000) {
            std::ostringstream os;
            os << std::hex << "0x" << a << ": ours '" << ours << "' objdump '" << o.Text << "' [" << n1 << " | " << n2 << "]\n";
            firstText += os.str();
          }
        }
      }
      a += info.Length;
    }
  }
  // The other direction: lines of objdump that the walk did not land on.
  for (auto& w : want)
    if (!seen.count(w.first) && ++startErr <= 5) ADD_FAILURE() << std::hex << "missed 0x" << w.first << ": " << w.second.Text;
  EXPECT_EQ(0, startErr);
  EXPECT_EQ(0, lenErr);
  EXPECT_EQ(0, tgtErr);
  EXPECT_EQ(0, encErr);
  EXPECT_EQ(0, textErr) << textErr << " of " << total << " texts differ beyond the documented differences:\n" << firstText;
  (void)kFormatDifferences;
}

// Random bytes as code: every encoding the line walk meets, valid or not,
// against objdump on the same bytes. Instruction starts and lengths (an
// unknown encoding is one data item of the length it claims), which bytes
// are instructions at all, branch targets and texts must all agree.
struct RandomRun {
  // Lines is the sum of LenErr, ValidErr, Unknown and Decoded, since a line ends in exactly one of
  // them. Target and text errors arise among the decoded lines, and one line can add to both.
  int Lines = 0, Decoded = 0, Unknown = 0, LenErr = 0, ValidErr = 0, TgtErr = 0, TextErr = 0;
  std::string First;
};

// Writes seeded random bytes to a file, has objcopy wrap them in an ELF, disassembles that with
// objdump and puts the same bytes into a host for the plug-in. If a tool or the load fails, the
// counts stay 0 and the caller's lower limits fail too.
RandomRun CompareRandom(bool rv64, size_t size, uint64_t seed) {
  RandomRun run;
  const uint64_t base = 0x80000000;
  std::vector<uint8_t> bytes(size);
  uint64_t x = seed;
  for (auto& b : bytes) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // Takes the top byte of the state, as the low bits of this generator repeat after short
    // periods.
    b = (uint8_t)(x >> 56);
  }
  std::string dir = ::testing::TempDir();
  // The process number keeps test processes running side by side from overwriting each other's
  // files.
  std::string stem = dir + "/zelta_rv_random_" + (rv64 ? "64" : "32") + "_" + std::to_string(getpid());
  {
    std::ofstream f(stem + ".bin", std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }
  // A section of code without mapping symbols: objdump takes every byte as
  // an instruction, with the ELF class choosing XLEN and RV64GC's extensions.
  std::string cmd = std::string("riscv64-unknown-elf-objcopy -I binary -O ") +
                    (rv64 ? "elf64-littleriscv" : "elf32-littleriscv") +
                    " --rename-section .data=.text,contents,alloc,load,readonly,code --change-addresses 0x80000000 '" +
                    stem + ".bin' '" + stem + ".elf'";
  if (system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "objcopy failed: " << cmd;
    return run;
  }
  std::vector<ObjLine> obj = RunObjdump("riscv64-unknown-elf-objdump", stem + ".elf", true);
  remove((stem + ".bin").c_str());
  remove((stem + ".elf").c_str());
  // Without this an empty list would skip the loop below and leave no error behind.
  EXPECT_GT(obj.size(), size / 4);

  Host host;
  host.Segments[base] = bytes;
  host.CodeEnd = base + bytes.size();
  Current() = &host;
  Plugin plugin;
  uint32_t core = (rv64 ? CORE_ID_RV64 : CORE_ID_RV32) | CORE_ID_FLAG_FPU;
  if (!plugin.Load(PluginPath("CorePluginRISCV"), core, 0xCC)) {
    ADD_FAILURE() << plugin.Error;
    return run;
  }
  Current() = &host;
  auto note = [&](uint64_t a, const std::string& what) {
    if (run.First.size() < 4000) {
      std::ostringstream os;
      os << std::hex << "0x" << a << ": " << what << "\n";
      run.First += os.str();
    }
  };
  // Follows objdump's addresses rather than our lengths, so one wrong length does not disturb the
  // lines after it. The last line has no successor to measure against and is left out.
  for (size_t i = 0; i + 1 < obj.size(); i++) {
    const ObjLine& o = obj[i];
    // The distance to the next line is the length: 0x80000000 followed by 0x80000006 means 6
    // bytes. It holds for long encodings too, whatever the encoding column shows.
    uint32_t want = (uint32_t)(obj[i + 1].Addr - o.Addr);
    run.Lines++;
    char buf[512];
    int n = plugin.Api.DisassembleInstEx(0, o.Addr, 0, buf, sizeof buf, 0, nullptr);
    if (n != (int)want) {
      run.LenErr++;
      note(o.Addr, "length " + std::to_string(n) + " vs objdump " + std::to_string(want) + " " + o.Text);
      continue;
    }
    INST_INFO info;
    bool ours = plugin.Analyze(o.Addr, &info) == 0;
    // objdump writes bytes it cannot decode as a directive starting with '.'.
    bool theirs = o.Text[0] != '.';
    if (ours != theirs) {
      run.ValidErr++;
      note(o.Addr, std::string("ours '") + buf + "' objdump '" + o.Text + "'");
      continue;
    }
    if (!theirs) {
      run.Unknown++;
      continue;
    }
    run.Decoded++;
    std::string n1 = Normalize(buf, true), n2 = Normalize(o.Text, true);
    if (o.Target) {
      if (!(info.Flags & INST_FLAG_TARGET) || info.Target != o.Target) {
        run.TgtErr++;
        note(o.Addr, std::string("target of '") + buf + "' objdump '" + o.Text + "'");
      }
      size_t c1 = n1.rfind(','), c2 = n2.rfind(',');
      // Drops the target operand, already compared as a number, and keeps the registers before it.
      n1 = n1.substr(0, c1 != std::string::npos ? c1 : n1.find(' '));
      n2 = n2.substr(0, c2 != std::string::npos ? c2 : n2.find(' '));
    }
    if (n1 != n2) {
      run.TextErr++;
      note(o.Addr, std::string("ours '") + buf + "' objdump '" + o.Text + "' [" + n1 + " | " + n2 + "]");
    }
  }
  return run;
}

TEST(RiscvRandomBytes, LengthsValidityTargetsAndTextsMatchObjdump) {
  for (bool rv64 : {false, true}) {
    SCOPED_TRACE(rv64 ? "RV64GC" : "RV32GC");
    RandomRun r = CompareRandom(rv64, 256 * 1024, rv64 ? 0x64u : 0x32u);
    // Random bytes hold every kind: compressed, 32-bit, longer encodings.
    EXPECT_GT(r.Decoded, 50000);
    // These lower limits make sure that both kinds were really met; without them a run with few
    // comparisons could pass.
    EXPECT_GT(r.Unknown, 10000);
    EXPECT_EQ(0, r.LenErr);
    EXPECT_EQ(0, r.ValidErr);
    EXPECT_EQ(0, r.TgtErr);
    EXPECT_EQ(0, r.TextErr) << r.TextErr << " of " << r.Decoded << " texts differ:\n" << r.First;
    // First collects the notes of all four kinds of error, so this prints the details of those
    // that are not text differences.
    EXPECT_EQ("", r.First);
  }
}

// Stack deltas summed over each function against GCC's -fstack-usage for
// the functions it reports as static: the peak of the running sum is the
// frame. Returns how many functions were compared.
int CheckStackUsage(const std::string& elfPath, const std::string& suPath, const std::string& arch) {
  bool riscv = IsRiscv(arch);
  Loaded L;
  PrepareFile(elfPath, &L);
  Current() = &L.H;
  Plugin plugin;
  EXPECT_TRUE(plugin.Load(PluginPath(riscv ? "CorePluginRISCV" : "CorePluginARM"), CoreOf(arch))) << plugin.Error;
  // A plug-in without this slot has no stack deltas; the 0 then fails the callers' check of the
  // count.
  if (!plugin.Api.AnalyzeInst) return 0;
  std::ifstream su(suPath);
  EXPECT_TRUE(su.good()) << suPath;
  std::string line;
  int checked = 0;
  while (std::getline(su, line)) {
    // "file.c:12:6:name\t16\tstatic"
    std::stringstream ss(line);
    std::string where, kind;
    long bytes;
    // Just "static" frames have one fixed size to compare with; kinds such as "dynamic" are passed
    // over.
    if (!std::getline(ss, where, '\t') || !(ss >> bytes >> kind) || kind != "static") continue;
    // "file.c:12:6:name" gives "name".
    std::string name = where.substr(where.rfind(':') + 1);
    const Symbol* fn = nullptr;
    int count = 0;
    for (const Symbol& s : L.H.Funcs)
      if (s.Name == name) {
        fn = &s;
        count++;
      }
    if (!fn || count != 1 || fn->Size == 0) continue;   // static functions of the same name are ambiguous
    long sum = 0, peak = 0;
    // Runs through the function in address order without following branches. A push of 8 bytes
    // (delta -8) and a further 16 bytes of locals (delta -16) bring the sum to 24; the epilogue
    // takes it back to 0, but the peak keeps 24. A function without a frame stays at 0.
    for (uint64_t a = fn->Addr; a < fn->Addr + fn->Size;) {
      uint64_t next;
      if (L.IsData(a, &next)) {
        // Literal pools inside the function are skipped, as their words could decode as stack
        // changes.
        a = next;
        continue;
      }
      INST_INFO info;
      if (plugin.Analyze(a, &info) != 0 || info.Length == 0) {
        a += 2;
        continue;
      }
      sum -= info.StackDelta;
      peak = std::max(peak, sum);
      a += info.Length;
    }
    EXPECT_EQ(bytes, peak) << name;
    checked++;
  }
  return checked;
}

class StackUsage : public ::testing::TestWithParam<Fixture> {};

TEST_P(StackUsage, PrologueDeltasMatchGccReport) {
  const Fixture& fx = GetParam();
  std::string base = std::string(ZELTA_FIRMWARE_DIR) + "/" + fx.Name;
  // More than five functions must have been compared, so a report whose names match nothing does
  // not pass.
  EXPECT_GT(CheckStackUsage(base + ".elf", base + ".su", fx.Arch), 5);
}

// Our own fixtures: every architecture, optimised and not, with frames of
// several shapes (large arrays, 64-bit values, saved FPU registers).
TEST(StackUsageOwn, EveryArchitecture) {
  for (const char* v : {"cm4f_O2", "cm4f_O0", "cm3_Os", "cm0_O2", "cm0_O0", "rv32_O2", "rv32_O0", "rv64_O2", "rv64_O0",
                        "rv32f_O2", "rv64gc_O2", "rv64gc_O0"}) {
    SCOPED_TRACE(v);
    std::string base = std::string(ZCP_STACK_FIXTURE_DIR) + "/stack_" + v;
    // The part before '_' is the architecture: "rv64gc_O2" gives "rv64gc", which CoreOf must know.
    std::string arch = std::string(v).substr(0, std::string(v).find('_'));
    // Exactly ten functions per fixture; adding or removing one with a static frame in the fixture
    // source changes this number.
    EXPECT_EQ(10, CheckStackUsage(base + ".elf", base + ".su", arch));
  }
}

// The fixture's name becomes part of the test name, so names in fixtures.txt must be unique and
// made of letters, digits and underscores.
std::string FixtureName(const ::testing::TestParamInfo<Fixture>& i) { return i.param.Name; }

std::vector<Fixture> FixturesWithReports() {
  std::vector<Fixture> out;
  for (const Fixture& f : Fixtures())
    if (f.HasSu) out.push_back(f);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Firmware, Oracle, ::testing::ValuesIn(Fixtures()), FixtureName);
// With an empty fixture list the suite has no tests, which GoogleTest would otherwise report as a
// failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Oracle);
INSTANTIATE_TEST_SUITE_P(Firmware, StackUsage, ::testing::ValuesIn(FixturesWithReports()), FixtureName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StackUsage);

}  // namespace
