// dasmasm.cpp: the export of the loaded program as assembler source for the
// GNU assembler (unified ARM/Thumb syntax): the program model (symbols,
// labels, callers, exported sections), the section, function and block
// passes, and the output text. The text grows as it is written, so nothing
// is ever cut; a section that cannot be written fails the whole export.
// GUI thread only.
#include "ui/windows/code/dasmexport.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVector>
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "elf/parser/elf_api.h"
#include "foundation/app/appenv.h"
#include "foundation/files/vxfile.h"
#include "proginfo/proginfo.h"

namespace {

// Instruction-set states: of a mapping symbol, of an instruction.
enum { _ISA_NONE = 0, _ISA_THUMB = 1, _ISA_ARM = 2 };
enum { _KIND_NOTYPE = 1, _KIND_OBJECT = 2, _KIND_FUNC = 3 };
enum { _BLOCK_CODE = 0, _BLOCK_POOL = 1, _BLOCK_TBB = 2, _BLOCK_TBH = 3, _BLOCK_WORD_TABLE = 4, _BLOCK_OBJECT = 5 };

struct DASM_SYM {
  U64 start = 0, end = 0, size = 0;
  I32 index = 0;
  I32 kind = 0;
  U16 shndx = 0;
  QByteArray name, label;
  QList<int> callers;
};

bool _Usable(const QByteArray& name) {
  return !name.isEmpty() && name[0] != '$' && name[0] != '.' && name[0] != '?';
}

QByteArray _Fmt(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return QByteArray(buf);
}

// The whole export of one program.
struct CDASM {
  ELF_FILE* file = nullptr;
  U32 options = 0;            // bit 0 drop trailing NOPs
  int maxAlign = 4;           // maximum function alignment
  QByteArray progName, outName;
  bool bigEndian = false;
  I32 vtSection = -1;
  U64 vtAddr = ~0ull, vtSize = 0;
  U32 maxMnemonic = 8, instAlign = 2, minInstLen = 2, addrSize = 4;
  QVector<DASM_SYM> syms;
  QVector<int> funcs, objects, notypes;  // symbol indexes sorted by start
  QVector<U64> labels;                    // sorted, unique
  QList<U32> sections;                    // exported, header order
  U64 exportedCode = 0, exportedData = 0;
  QByteArray out;
  QStringList errors;
  // Current function.
  int func = -1;
  bool funcFallsThrough = false, funcMayAlign = false, prevFellThrough = true;
  U64 funcCode = 0, funcData = 0;
  int poolNo = 0;
  int pendingPoolWords = 0;  // words of the next literal pool that ADRs point at
  int lastState = _ISA_THUMB;  // instruction-set state of the last instruction
  QByteArray funcText;
  int lastBlockKind = _BLOCK_CODE;

  void Error(const QByteArray& text) { errors << QString::fromLatin1(text); }

  // --- model ----------------------------------------------------------------------------------
  bool Init() {
    const CORE_STATIC_INFO* si = COREHOST_GetStaticInfo();
    if (si && si->MaxMnemonicLen) maxMnemonic = si->MaxMnemonicLen;
    if (si && si->InstAlign) instAlign = si->InstAlign;
    if (si && si->MinInstLen) minInstLen = si->MinInstLen;
    if (si && si->AddrSize) addrSize = si->AddrSize;
    bigEndian = ELFAPI_GetByteOrder(file) == 1;
    U64 a = 0, s = 0;
    if (Core::GetVectorTableRange(&a, &s) == 0) {
      for (U32 i = 1; i < file->sectionCount; ++i)
        if (file->sections[i].addr == a && file->sections[i].size) {
          vtSection = I32(i);
          vtAddr = a;
          vtSize = s;
        }
    }
    for (U32 i = 1; i < file->sectionCount; ++i) {
      const ELF_SECTION& sec = file->sections[i];
      if (sec.type != ELF_SHT_PROGBITS || !(sec.flags & ELF_SHF_ALLOC) || sec.size == 0) continue;
      bool loaded = false;
      for (U32 p = 0; p < ELFAPI_GetHeaderPhnum(file); ++p) {
        const ELF_SEGMENT* seg = ELFAPI_GetProgramHeader(file, p);
        if (seg && seg->type == ELF_PT_LOAD && seg->filesz && sec.addr >= seg->vaddr && sec.addr < seg->vaddr + seg->memsz)
          loaded = true;
      }
      if (!loaded) continue;
      sections << i;
      if (sec.flags & ELF_SHF_EXECINSTR) exportedCode += sec.size;
      else exportedData += sec.size;
    }
    BuildSymbols();
    BuildLabels();
    if (exportedCode + exportedData == 0) {
      Error("invalid program size info");
      return false;
    }
    out.reserve(int(qMin<U64>(50 * (exportedCode + exportedData), 64u << 20)));
    return true;
  }

  void BuildSymbols() {
    const U32 n = ELFAPI_GetSymTabEntryCount(file);
    syms.resize(int(n));
    QHash<QByteArray, QList<int>> byName;
    int lastFileSym = -1;
    QVector<int> fileOf(int(n), -1);
    for (U32 i = 1; i < n; ++i) {
      const ELF_SYM* e = ELFAPI_GetSymTabEntry(file, i);
      DASM_SYM& s = syms[int(i)];
      s.index = int(i);
      if (!e) continue;
      const int type = e->info & 0xF;
      s.kind = type == 0 ? _KIND_NOTYPE : type == 1 ? _KIND_OBJECT : (type == 2 || type == 13) ? _KIND_FUNC : 0;
      if (type == ELF_STT_FILE) lastFileSym = int(i);
      fileOf[int(i)] = lastFileSym;
      s.start = ELFAPI_GetSymValueAligned(e);
      s.size = e->size;
      s.end = s.start + s.size;
      s.shndx = e->shndx;
      const char* name = ELFAPI_GetElfSymName(file, i);
      s.name = name ? QByteArray(name).left(1023) : QByteArray();
      s.label = s.name;
      if (!s.name.isEmpty()) byName[s.name] << int(i);
      if (s.kind == _KIND_FUNC && s.shndx) funcs << int(i);
      else if (s.kind == _KIND_OBJECT && s.shndx) objects << int(i);
      else if (s.kind == _KIND_NOTYPE && s.shndx && _Usable(s.name)) notypes << int(i);
    }
    // Names that stand for more than one address get the file stem in front.
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
      const QList<int>& list = it.value();
      bool ambiguous = false;
      for (int k = 1; k < list.size(); ++k) ambiguous |= syms[list[k]].start != syms[list[0]].start;
      if (!ambiguous || !_Usable(it.key())) continue;
      for (int i : list) {
        DASM_SYM& s = syms[i];
        const int f = fileOf[i];
        if (f >= 0) {
          QByteArray stem = syms[f].name;
          const int dot = stem.indexOf('.');
          if (dot >= 0) stem.truncate(dot);
          for (char& c : stem)
            if (!isalnum((unsigned char)c) && c != '$' && c != '_') c = '_';
          s.label = stem + "." + s.name;
        } else {
          s.label = s.name + "_" + QByteArray::number(s.shndx);
        }
      }
    }
    auto byStart = [this](int a, int b) { return syms[a].start < syms[b].start; };
    std::stable_sort(funcs.begin(), funcs.end(), byStart);
    std::stable_sort(objects.begin(), objects.end(), byStart);
    std::stable_sort(notypes.begin(), notypes.end(), byStart);
  }

  // Label set: every function start and every branch target, with the
  // callers of each function.
  void BuildLabels() {
    for (int f : funcs) {
      const DASM_SYM& fs = syms[f];
      labels << fs.start;
      for (U64 a = fs.start; a < fs.end;) {
        INST_INFO info{};
        U32 len = instAlign;
        if (!Core::IsDataAddr(a) && Core::StoreLookup(&info, a) > 0 && info.Length) {
          len = info.Length;
          if ((info.Flags & INST_FLAG_TARGET) && !(info.Flags & INST_FLAG_LITERAL) && info.Target != 0 &&
              info.Target != ~0ull) {
            labels << info.Target;
            const int callee = FuncStartingAt(info.Target);
            if (callee >= 0 && callee != f && _Usable(syms[callee].name) && !syms[callee].callers.contains(f))
              syms[callee].callers << f;
          }
        } else if (Core::IsDataAddr(a)) {
          len = qMax<U32>(1, Core::GetDataItemSize(a));
        }
        a += len;
      }
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
  }

  int FuncStartingAt(U64 p) const {
    for (int f : funcs)
      if (syms[f].start == p && _Usable(syms[f].name)) return f;
    return -1;
  }
  int FuncContaining(U64 p) const {
    int best = -1;
    for (int f : funcs) {
      const DASM_SYM& s = syms[f];
      if (s.start > p) break;
      if (p < s.end || (s.size == 0 && p == s.start)) best = f;
    }
    return best >= 0 && _Usable(syms[best].name) ? best : -1;
  }
  int ObjectContaining(U64 p) const {
    int best = -1;
    for (int o : objects) {
      const DASM_SYM& s = syms[o];
      if (s.start > p) break;
      if (p < s.end || (s.size == 0 && p == s.start)) best = o;
    }
    return best >= 0 && _Usable(syms[best].name) ? best : -1;
  }
  int NotypeAt(U64 p) const {
    for (int t : notypes)
      if (syms[t].start == p) return t;
    return -1;
  }
  int NotypeAtOrBefore(U64 p) const {
    int best = -1;
    for (int t : notypes) {
      if (syms[t].start > p) break;
      best = t;
    }
    return best;
  }

  // The label text of an address (branch targets, tables, pools).
  QByteArray LabelOf(U64 p) const {
    int sym = FuncContaining(p);
    if (sym < 0) sym = NotypeAtOrBefore(p);
    if (sym < 0 || syms[sym].label.isEmpty()) return QByteArray();
    const DASM_SYM& s = syms[sym];
    if (p == s.start) return s.label;
    auto it = std::lower_bound(labels.begin(), labels.end(), p);
    int local = -1;
    if (it != labels.end() && *it == p) {
      local = 0;
      for (auto b = it; b != labels.begin() && *(b - 1) >= s.start; --b) ++local;
    }
    if (local <= 0) return s.label + _Fmt("+0x%llX", (unsigned long long)(p - s.start));
    return "_" + s.label + "_" + QByteArray::number(local);
  }

  bool InLoadImage(U64 v) const {
    for (U32 p = 0; p < ELFAPI_GetHeaderPhnum(file); ++p) {
      const ELF_SEGMENT* seg = ELFAPI_GetProgramHeader(file, p);
      if (seg && seg->type == ELF_PT_LOAD && seg->filesz && v >= seg->paddr && v <= seg->paddr + seg->filesz) return true;
    }
    return false;
  }
  bool InMemoryImage(U64 v) const {
    for (U32 p = 0; p < ELFAPI_GetHeaderPhnum(file); ++p) {
      const ELF_SEGMENT* seg = ELFAPI_GetProgramHeader(file, p);
      if (seg && seg->type == ELF_PT_LOAD && seg->filesz && v >= seg->vaddr && v <= seg->vaddr + seg->memsz) return true;
    }
    return false;
  }

  // A value written symbolically (literal values and data words).
  QByteArray ValueText(U64 v) const {
    QByteArray text;
    int sym = FuncContaining(v);
    bool data = false;
    if (sym < 0) {
      sym = ObjectContaining(v);
      data = sym >= 0;
    }
    if (sym < 0) {
      const int t = NotypeAtOrBefore(v);
      if (t >= 0 && (v == syms[t].start || v < syms[t].end)) sym = t;
    }
    if (sym >= 0 && (InLoadImage(v) || (data && InMemoryImage(v)))) {
      const DASM_SYM& s = syms[sym];
      text = v == s.start ? s.label : s.label + _Fmt("+0x%X", unsigned(v - s.start));
    }
    // A section name is no symbol of the assembler: a value that no usable
    // symbol holds is written as a number.
    if (text.isEmpty() || text[0] == '$' || text[0] == '.' || text[0] == '?')
      text = _Fmt("0x%.08llX", (unsigned long long)v);
    return text;
  }

  U64 ReadValue(U64 addr, U32 size) const {
    U64 v = 0;
    if (Core::ReadProgramValue(addr, size, &v) != 0) return 0;
    return v;
  }

  // --- instruction text -------------------------------------------------------------------------
  QByteArray AlignTab(QByteArray t) const {
    const int tab = t.indexOf('\t');
    if (tab >= 0) {
      int back = tab;
      while (back > 0 && t[back - 1] != ' ') --back;
      const int pad = qMax(1, int(maxMnemonic) - (tab - back + 1));
      t.replace(tab, 1, QByteArray(pad, ' '));
    }
    t.replace('\t', ' ');
    return t;
  }

  QByteArray InstructionText(U64 addr, INST_INFO* info, U32* len) {
    char buf[1024] = {0};
    *len = 0;
    *info = INST_INFO{};
    if (Core::DisassembleInstHooked(addr, buf, sizeof buf) < 0) {
      Error(_Fmt("disassembly of memory location %.08llX failed.", (unsigned long long)addr));
      return QByteArray();
    }
    QByteArray t(buf);
    t.replace(";", "//");
    const int w = t.indexOf(".W");
    if (w >= 0) t.remove(w, 2);
    t = AlignTab(t);
    const int opcol = int(maxMnemonic) - 1;
    for (int i = 0; i < qMin(opcol, int(t.size())); ++i) t[i] = char(tolower((unsigned char)t[i]));
    if (t.contains("//")) {
      const int open = t.indexOf('[');
      if (open >= 0 && open + 11 < t.size() && t[open + 11] == ']') {
        t.remove(open, 12);
        if (open + 1 < t.size() && t[open + 1] == '=') t.remove(open, 2);
      }
    }
    if (Core::GetInstInfo(addr, info)) *len = info->Length;
    const bool arm = Core::GetMachineAt(addr) == ELF_EM_ARM && (addr & 1) == 0 && StateAt(addr) == _ISA_ARM;
    lastState = arm ? _ISA_ARM : _ISA_THUMB;
    const bool branch = (info->Flags & INST_FLAG_TARGET) && !(info->Flags & INST_FLAG_LITERAL);
    if (branch && info->Target != 0 && info->Target != ~0ull) {
      const QByteArray label = LabelOf(info->Target);
      if (!label.isEmpty() && t.size() > opcol) {
        const int comma = t.indexOf(", ", opcol);
        const int from = comma >= 0 ? comma + 2 : opcol;
        const int comment = t.indexOf("//", from);
        t = t.left(from) + label + (comment >= 0 ? " " + t.mid(comment) : QByteArray());
      }
    }
    if ((info->Flags & INST_FLAG_LITERAL) && info->Target && !t.contains("[PC") && !t.contains("[pc")) {
      const QByteArray value = ValueText(ReadValue(info->Target, addrSize));
      const int eq = t.indexOf('=', opcol);
      if (eq >= 0) {
        const int comment = t.indexOf("//", eq);
        t = t.left(eq + 1) + value + (comment >= 0 ? " " + t.mid(comment) : QByteArray());
      }
    }
    RewriteAdrIntoPool(addr, *len, &t);
    const int c = t.indexOf("//");
    if (c >= 0) {
      QByteArray head = t.left(c);
      while (head.endsWith(' ')) head.chop(1);
      QByteArray rest = t.mid(c);
      if (rest.size() < 4) t = head;
      else t = head + QByteArray(qMax(1, 35 - int(head.size())), ' ') + rest;
    }
    while (t.endsWith(' ')) t.chop(1);
    return t;
  }

  // The encoding of the instruction at an address: a 16-bit Thumb
  // instruction's half-word, a 32-bit one's first half-word high, an ARM word.
  U32 Encoding(U64 addr, U32 len, bool arm) const {
    if (arm) return U32(ReadValue(addr, 4));
    const U32 hw = U32(ReadValue(addr, 2));
    return len == 4 ? (hw << 16) | U32(ReadValue(addr + 2, 2)) : hw;
  }

  // The address an ADR computes (its encoding's offset from the aligned PC).
  static U64 AdrTarget(U64 addr, U32 op, U32 len, bool arm) {
    if (arm) {
      const U32 rot = 2 * ((op >> 8) & 0xF), imm8 = op & 0xFF;
      const U32 imm = rot ? (imm8 >> rot) | (imm8 << (32 - rot)) : imm8;
      return (op & 0x00F00000u) == 0x00400000u ? addr + 8 - imm : addr + 8 + imm;
    }
    const U64 base = (addr + 4) & ~3ull;
    if (len == 2) return base + 4 * (op & 0xFF);
    const U32 imm = (((op >> 26) & 1) << 11) | (((op >> 12) & 7) << 8) | (op & 0xFF);
    return (op & 0x00A00000u) == 0x00A00000u ? base - imm : base + imm;
  }

  // The destination register of an ADR, -1 for any other instruction.
  static int AdrRegister(U32 op, U32 len, bool arm) {
    if (arm) return len == 4 && ((op & 0x0FFF0000u) == 0x024F0000u || (op & 0x0FFF0000u) == 0x028F0000u)
                        ? int((op >> 12) & 0xF)
                        : -1;
    if (len == 2) return (op >> 11) == 0x14 ? int((op >> 8) & 7) : -1;
    if (len == 4 && ((op & 0xFBFF8000u) == 0xF2AF0000u || (op & 0xFBFF8000u) == 0xF20F0000u))
      return int((op >> 8) & 0xF);
    return -1;
  }

  // The base register of a load or store (a literal load's is the PC),
  // -1 for any other instruction.
  static int BaseRegister(U32 op, U32 len, bool arm) {
    if (arm) {
      const bool access = (op & 0x0C000000u) == 0x04000000u || (op & 0x0E000000u) == 0x08000000u ||
                          (op & 0x0E000090u) == 0x00000090u;
      return len == 4 && access ? int((op >> 16) & 0xF) : -1;
    }
    if (len == 2) {
      if ((op >> 11) == 0x09) return 15;  // LDR Rt, [PC, #imm]
      const bool access = (op >> 12) == 0x5 || (op >> 13) == 0x3 || (op >> 12) == 0x8;
      return access ? int((op >> 3) & 7) : -1;
    }
    const bool access = (op & 0xFE000000u) == 0xF8000000u || (op & 0xFE000000u) == 0xE8000000u;
    return len == 4 && access ? int((op >> 16) & 0xF) : -1;
  }

  // An ADR that points into a literal area which a load right after it
  // reads through the ADR's register: the text names the function's next
  // pool label (with the offset of the words other ADRs took before), and
  // the pool block writes those words under that label.
  void RewriteAdrIntoPool(U64 addr, U32 len, QByteArray* t) {
    if (func < 0 || !len) return;
    const QByteArray label = syms[func].label;
    if (label.isEmpty() || label[0] == '$' || label[0] == '.' || label[0] == '?') return;
    const bool arm = lastState == _ISA_ARM;
    const U32 adr = Encoding(addr, len, arm);
    const int rd = AdrRegister(adr, len, arm);
    if (rd < 0 || AdrTarget(addr, adr, len, arm) <= addr + 8) return;
    int words = 0;
    for (U64 a = addr - addr % instAlign; a <= addr + 8 && !words;) {
      INST_INFO info{};
      const U32 n = Core::GetInstInfo(a, &info) ? info.Length : 0;
      if (!n) break;
      if (a != addr) {
        const U32 op = Encoding(a, n, arm);
        if (BaseRegister(op, n, arm) == rd) words = n == 4 && (op & 0xFE500000u) == 0xE8500000u ? 2 : 1;
      }
      a += n;
    }
    if (!words) return;
    const QByteArray pool = _Fmt("_%s_pool_%d", label.constData(), poolNo + 1);
    *t = AlignTab(pendingPoolWords ? _Fmt("adr\tR%d, %s + 0x%X", rd, pool.constData(), unsigned(4 * pendingPoolWords))
                                   : _Fmt("adr\tR%d, %s", rd, pool.constData()));
    pendingPoolWords += words;
  }

  // --- blocks -----------------------------------------------------------------------------------
  struct BLOCK {
    int kind;
    U64 start, end;
    U32 itemSize;
  };

  BLOCK Classify(U64 p, U64 sectionEnd) const {
    BLOCK b{_BLOCK_CODE, p, sectionEnd, 0};
    const I32 pos = Core::FindMappingSymbol(p);
    U64 s = 0, e = 0;
    U8 isData = 0;
    if (pos >= 0 && Core::GetMappingSymbolInfo(pos, nullptr, nullptr, &s, &e, &isData) == 0) b.end = qMin(e, sectionEnd);
    if (b.end <= p) b.end = sectionEnd;
    // A block ends where another function starts.
    for (int f : funcs) {
      const U64 fs = syms[f].start;
      if (fs > p + instAlign - 1 && fs < b.end && _Usable(syms[f].name) && f != func) {
        b.end = fs;
        break;
      }
    }
    if (!Core::IsDataAddr(p)) return b;
    const U64 size = b.end - p;
    U64 q = p;
    U32 word = 0;
    while (q >= 4) {
      const U32 hw = U32(ReadValue(q - 2, 2));
      if (hw != 0xBF00 && hw != 0x46C0) {
        word = (U32(ReadValue(q - 4, 2)) << 16) | hw;
        break;
      }
      q -= 2;
    }
    if ((word & 0xFFF0FFF0u) == 0xE8D0F000u) {
      b.kind = _BLOCK_TBB;
      b.itemSize = 1;
    } else if ((word & 0xFFF0FFF0u) == 0xE8D0F010u) {
      b.kind = _BLOCK_TBH;
      b.itemSize = 2;
    } else if ((word & 0xF000) == 0xF000 && (word & 0xFFF00FC0u) == 0xF8500000u) {
      b.kind = _BLOCK_WORD_TABLE;
      b.itemSize = U32(qMin<U64>(size, 4));
    } else {
      b.kind = _BLOCK_POOL;
      b.itemSize = U32(qMin<U64>(size, 4));
    }
    return b;
  }

  QByteArray ItemLine(U64 addr, U32 size, const QByteArray& operand) const {
    QByteArray t;
    if (size == 1) t = _Fmt(".byte\t0x%.02X", unsigned(ReadValue(addr, 1)));
    else if (size == 2) t = _Fmt(".hword\t0x%.04X", unsigned(ReadValue(addr, 2)));
    else t = _Fmt(".word\t0x%.08X", unsigned(ReadValue(addr, 4)));
    t = AlignTab(t);
    if (!operand.isEmpty()) t = t.left(int(maxMnemonic) - 1) + operand;
    return "    " + t + "\n";
  }

  // Whether the code at an address is in ARM state: its mapping symbol is
  // "$a" (a Thumb one is "$t"; none is taken for Thumb).
  static bool IsArmState(U64 addr) { return MappingState(addr) == _ISA_ARM; }

  // The state a mapping symbol gives the code at an address: ARM ("$a"),
  // Thumb ("$t"), or none.
  static int MappingState(U64 addr) {
    const I32 pos = Core::GetMappingSymbolIndex(addr);
    const CORE_MAPSYM* m = pos >= 0 ? Core::GetMappingSymbol(U32(pos)) : nullptr;
    if (!m || !m->Name || m->Name[0] != '$' || (m->Name[2] != 0 && m->Name[2] != '.')) return 0;
    return m->Name[1] == 'a' ? _ISA_ARM : m->Name[1] == 't' ? _ISA_THUMB : _ISA_NONE;
  }

  // An instruction's state: its mapping symbol's, else ARM in a program of
  // word-aligned instructions.
  int StateAt(U64 addr) const {
    const int mapped = MappingState(addr);
    return mapped ? mapped : instAlign == 4 ? _ISA_ARM : _ISA_THUMB;
  }

  // Items of a data block; each item as large as the block allows.
  bool WriteItems(const BLOCK& b, QByteArray& text) {
    U64 a = b.start;
    U32 size = b.itemSize ? b.itemSize : 4;
    while (a < b.end) {
      while (size > 1 && a + size > b.end) size /= 2;
      QByteArray operand;
      const U64 v = ReadValue(a, size);
      if (b.kind == _BLOCK_WORD_TABLE && size == 4) {
        const U64 to = v - v % instAlign;
        operand = LabelOf(to);
        if (!operand.isEmpty() && !IsArmState(to)) operand += " + 1";
      } else if ((b.kind == _BLOCK_TBB || b.kind == _BLOCK_TBH) && v != 0) {
        const QByteArray to = LabelOf(b.start + 2 * v), from = LabelOf(b.start - 4);
        if (!to.isEmpty() && !from.isEmpty()) operand = "(" + to + " - " + from + " - 4) / 2";
      } else if (b.kind != _BLOCK_TBB && b.kind != _BLOCK_TBH && size == addrSize) {
        operand = ValueText(v);
      }
      text += ItemLine(a, size, operand);
      a += size;
    }
    return true;
  }

  // --- functions --------------------------------------------------------------------------------
  static QByteArray CommentBlock(const char* kind, const QByteArray& name, U64 start, U64 size, bool longForm) {
    const QByteArray pad(qMax(0, int(strlen(kind)) - 5), ' ');
    if (size == 0)
      return _Fmt("/*********************************************************************\n*\n*       %s %s\n*/\n", kind,
                  name.constData());
    QByteArray t = _Fmt("/*********************************************************************\n*\n*       %s %s\n"
                        "*       Start:%s0x%.08X\n*       Size: %s%d\n",
                        kind, name.constData(), pad.constData(), unsigned(start), pad.constData(), int(size));
    if (longForm) t += "*\n**********************************************************************\n";
    return t + "*/\n";
  }

  bool FallsThrough(int f) const {
    if (f < 0) return false;
    const DASM_SYM& s = syms[f];
    for (U64 a = s.end; a > s.start;) {
      a -= minInstLen;
      INST_INFO info{};
      if (Core::IsDataAddr(a) || Core::StoreLookup(&info, a) <= 0 || !info.Length || (info.Flags & INST_FLAG_NOP))
        continue;
      if (a + info.Length > s.end) continue;
      return !(info.Flags & INST_FLAG_FLOW) || (info.Flags & INST_FLAG_COND);
    }
    return false;
  }

  void SelectFunction(int f) {
    prevFellThrough = func >= 0 ? funcFallsThrough : true;
    func = f;
    funcCode = funcData = 0;
    poolNo = 0;
    pendingPoolWords = 0;
    funcText.clear();
    funcFallsThrough = FallsThrough(f);
    funcMayAlign = !prevFellThrough;
    lastBlockKind = _BLOCK_CODE;
  }

  void FinishFunction(U64 start, U64 end) {
    if (start >= end && funcText.isEmpty()) return;
    QByteArray text = funcText;
    if ((options & 1) && lastBlockKind == _BLOCK_CODE) {
      while (text.size() >= 5 && text.right(5).contains("nop") && text.count('\n') > 1) {
        text.chop(1);
        text.truncate(text.lastIndexOf('\n') + 1);
        funcCode -= 2;
      }
    }
    const QByteArray label = func >= 0 ? syms[func].label : QByteArray("?");
    QByteArray head = _Fmt("/*********************************************************************\n*\n*       %s %s\n*\n"
                           "*       Start:%s0x%.08X\n*       Size: %s%d%s\n",
                           "Function", label.constData(), "   ", unsigned(start), "   ", int(funcCode),
                           funcData ? _Fmt(" + %d Pool", int(funcData)).constData() : "");
    if (funcFallsThrough) head += "*       Note:    Tail optimized - Keep with code following\n";
    if (func >= 0 && !syms[func].callers.isEmpty()) {
      QList<QByteArray> callers;
      for (int c : syms[func].callers) callers << syms[c].label;
      std::sort(callers.begin(), callers.end());
      head += "*       Callers: " + callers[0] + "\n";
      for (int i = 1; i < callers.size(); ++i) head += "*                " + callers[i] + "\n";
    }
    head += "*/\n";
    if (func >= 0 && !label.isEmpty()) {
      if (start == (ELF_GetEntryPoint() & ~1ull)) head += "    .global " + label + "\n";
      const bool thumb = lastState == _ISA_THUMB;
      head += thumb ? "    .thumb\n    .thumb_func\n" : "    .arm\n";
      if (funcMayAlign) {
        int natural = 16;
        for (int bit = 0; bit < 4; ++bit)
          if (start & (1ull << bit)) {
            natural = 1 << bit;
            break;
          }
        if (maxAlign && maxAlign < natural) natural = maxAlign;
        head += _Fmt("    .balign %d\n", natural);
      }
      head += "    .type " + label + ", %function\n" + label + ":\n";
    } else if (func >= 0) {
      Error("function with empty name encountered");
    }
    out += head + text + "\n";
  }

  // --- movw/movt pairs -------------------------------------------------------------------------
  struct ASM_LINE {
    QByteArray mnemonic;
    int reg = -1;
    QByteArray second;
  };

  static int RegisterIndex(const QByteArray& op) {
    static const char* const names[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                                          "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
    const QByteArray up = op.trimmed().toUpper();
    for (int i = 15; i >= 0; --i)
      if (up == names[i]) return i;
    return -1;
  }

  static ASM_LINE SplitLine(const QByteArray& line) {
    ASM_LINE l;
    int p = 0;
    while (p < line.size() && line[p] == ' ') ++p;
    int q = p;
    while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
    l.mnemonic = line.mid(p, q - p);
    while (q < line.size() && line[q] == ' ') ++q;
    const int comma = line.indexOf(',', q);
    if (comma < 0) return l;
    l.reg = RegisterIndex(line.mid(q, comma - q));
    int s = comma + 1;
    while (s < line.size() && line[s] == ' ') ++s;
    l.second = line.mid(s);
    return l;
  }

  // The first run of hexadecimal characters (with x), at most 16 long.
  static bool HexNumber(const QByteArray& text, U64* value) {
    int p = 0;
    auto isHex = [](char c) { return isxdigit((unsigned char)c) || c == 'x' || c == 'X'; };
    while (p < text.size() && !isHex(text[p])) ++p;
    int q = p;
    while (q < text.size() && q - p < 16 && isHex(text[q])) ++q;
    if (q == p) return false;
    bool ok = false;
    *value = text.mid(p, q - p).toULongLong(&ok, 16);
    return ok;
  }

  // The label a movw/movt pair's value is written with; empty for none.
  QByteArray MovePairLabel(U64 v) const {
    if (!InLoadImage(v)) return QByteArray();
    int sym = FuncStartingAt(v);
    if (sym < 0)
      for (int o : objects)
        if (syms[o].start == v && _Usable(syms[o].name)) sym = o;
    if (sym < 0) sym = NotypeAt(v);
    QByteArray text;
    if (sym >= 0) {
      text = syms[sym].label;
    } else {
      const int o = ObjectContaining(v);
      if (o >= 0) text = v == syms[o].start ? syms[o].label : syms[o].label + _Fmt("+0x%X", unsigned(v - syms[o].start));
    }
    if (text.isEmpty() || text[0] == '$' || text[0] == '.' || text[0] == '?') return QByteArray();
    return text;
  }

  // movw/movt pairs that build an address of the program are written with
  // the label's halves, so that the source stays right when relinked.
  void RewriteMovePairs(QByteArray& text) const {
    QList<QByteArray> lines = text.split('\n');
    QVector<ASM_LINE> parts;
    for (const QByteArray& l : lines) parts << SplitLine(l);
    static const char* const names[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                          "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
    for (int reg = 0; reg < 16; ++reg) {
      for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].reg != reg || parts[i].mnemonic.left(4).toLower() != "movt") continue;
        int w = i - 1;
        for (; w >= 0; --w) {
          const QByteArray m = parts[w].mnemonic.toLower();
          if (parts[w].reg == reg && (m.startsWith("movw") || m.startsWith("mov.w"))) break;
        }
        if (w < 0) continue;
        U64 hi = 0, lo = 0;
        if (!HexNumber(parts[i].second, &hi) || !HexNumber(parts[w].second, &lo)) continue;
        const U64 value = U32((hi << 16) | (lo & 0xFFFF));
        const QByteArray label = MovePairLabel(value);
        if (label.isEmpty()) continue;
        lines[i] = "    " + AlignTab(_Fmt("movt\t%s, #:upper16:%s", names[reg], label.constData()));
        lines[w] = "    " + AlignTab(_Fmt("movw\t%s, #:lower16:%s", names[reg], label.constData()));
        parts[i] = SplitLine(lines[i]);
        parts[w] = SplitLine(lines[w]);
      }
    }
    text = lines.join('\n');
  }

  bool WriteCodeBlock(const BLOCK& b, U64 funcStart) {
    QByteArray text;
    for (U64 a = b.start; a < b.end;) {
      if (a != funcStart) {
        if (std::binary_search(labels.begin(), labels.end(), a)) {
          const QByteArray l = LabelOf(a);
          if (!l.isEmpty() && !l.contains('+')) text += l + ":\n";
        } else {
          const int t = NotypeAt(a);
          if (t >= 0) text += syms[t].label + ":\n";
        }
      }
      INST_INFO info;
      U32 len = 0;
      text += "    " + InstructionText(a, &info, &len) + "\n";
      if (!len) len = instAlign;
      a += len;
      funcCode += len;
    }
    RewriteMovePairs(text);
    funcText += text;
    return true;
  }

  bool WriteSection(U32 index) {
    const ELF_SECTION& sec = file->sections[index];
    const QByteArray name = ELFAPI_GetSectionName(file, index);
    if (name.isEmpty()) {
      Error("invalid section name");
      return false;
    }
    QByteArray flags;
    if (sec.flags & ELF_SHF_ALLOC) flags += 'a';
    if (sec.flags & ELF_SHF_WRITE) flags += 'w';
    if (sec.flags & ELF_SHF_EXECINSTR) flags += 'x';
    out += CommentBlock("Section", name, sec.addr, sec.size, true);
    out += "    .section \"" + name + "\"" + (flags.isEmpty() ? QByteArray() : ", \"" + flags + "\"") + ", %progbits\n\n";
    U64 p = sec.addr;
    const U64 end = sec.addr + sec.size;
    if (I32(index) == vtSection && vtSize >= 4) p = WriteVectorTable(sec);
    if (sec.flags & ELF_SHF_EXECINSTR) return WriteCode(p, end);
    return WriteData(p, end, (sec.flags & ELF_SHF_WRITE) != 0);
  }

  U64 WriteVectorTable(const ELF_SECTION& sec) {
    out += CommentBlock("Object", "Vectors", vtAddr, vtSize, false);
    QByteArray label;
    for (const char* n : {"_vectors", "__Vectors"})
      for (const DASM_SYM& s : syms)
        if (s.name == n && label.isEmpty()) label = s.label;
    if (label.isEmpty()) {
      const int t = NotypeAt(sec.addr);
      if (t >= 0) label = syms[t].label;
    }
    if (!label.isEmpty()) out += "    .global " + label + "\n" + label + ":\n";
    out += "\n";
    const CORE_PLUGIN_API* api = COREHOST_GetPluginApi();
    U64 a = vtAddr;
    for (U64 k = 0; k < vtSize / 4; ++k, a += 4) {
      const U64 v = ReadValue(a, 4);
      if (k > 0) {
        CP_I32 ok = 0;
        if (!api || !api->QueryVectorTableEntry || api->QueryVectorTableEntry(v, vtAddr, vtSize, &ok) < 0 ||
            (!ok && v != 0))
          break;
      }
      // A zero entry keeps its place, so that every later vector stays
      // at its own offset.
      const int f = k > 0 ? FuncStartingAt(v & ~1ull) : -1;
      if (f >= 0) out += "    .word " + syms[f].label + "\n";
      else out += _Fmt("    .word 0x%llX\n", (unsigned long long)v);
    }
    out += "\n";
    return a;
  }

  bool WriteCode(U64 p, U64 end) {
    func = -1;
    prevFellThrough = true;
    funcFallsThrough = false;
    U64 funcStart = p;
    bool started = false;
    while (p < end) {
      int sym = FuncContaining(p);
      if (sym < 0) sym = NotypeAt(p);
      if (!started || sym != func) {
        if (started) FinishFunction(funcStart, p);
        SelectFunction(sym);
        funcStart = p;
        started = true;
      }
      const BLOCK b = Classify(p, end);
      if (b.end <= b.start) {
        Error(_Fmt("failed to update information for the memory block starting at %.8llX", (unsigned long long)p));
        return false;
      }
      if (b.kind == _BLOCK_CODE) {
        WriteCodeBlock(b, funcStart);
      } else if (b.kind == _BLOCK_POOL) {
        // The words ADRs point at, under the pool label they name (never
        // past the pool's own end).
        if (pendingPoolWords > 0 && func >= 0) {
          funcText += _Fmt("_%s_pool_%d:\n", syms[func].label.constData(), poolNo + 1);
          for (U64 k = 0; k < U64(pendingPoolWords) && b.start + 4 * k + 4 <= b.end; ++k)
            funcText += ItemLine(b.start + 4 * k, 4, ValueText(ReadValue(b.start + 4 * k, 4)));
        }
        pendingPoolWords = 0;
        funcText += "    .pool\n";
        funcData += b.end - b.start;
        ++poolNo;
      } else {
        if (b.kind == _BLOCK_TBH || b.kind == _BLOCK_WORD_TABLE) funcText += _Fmt("    .balign %u\n", b.itemSize);
        WriteItems(b, funcText);
        funcData += b.end - b.start;
      }
      lastBlockKind = b.kind;
      p = b.end;
    }
    if (started) FinishFunction(funcStart, p);
    return true;
  }

  bool WriteData(U64 p, U64 end, bool writable) {
    bool loose = false;
    while (p < end) {
      int obj = -1;
      for (int o : objects)
        if (syms[o].start == p && syms[o].size && _Usable(syms[o].name)) obj = o;
      if (obj >= 0 && syms[obj].end <= end) {
        const DASM_SYM& s = syms[obj];
        if (p != end) out += "\n";
        out += CommentBlock("Object", s.label, s.start, s.size, false);
        out += "    .type " + s.label + ", %object\n";
        out += _Fmt("    .size %s, %llu\n", s.label.constData(), (unsigned long long)s.size);
        out += s.label + ":\n";
        WriteItems(BLOCK{_BLOCK_OBJECT, s.start, s.end, addrSize}, out);
        p = s.end;
        loose = false;
        continue;
      }
      if (!loose) {
        out += _Fmt("/*********************************************************************\n*\n*       %s %s\n*/\n",
                    writable ? "RW Data" : "RO Data", "");
        loose = true;
      }
      const int t = NotypeAt(p);
      if (t >= 0) out += syms[t].label + ":\n";
      U64 next = end;
      for (int o : objects)
        if (syms[o].start > p && syms[o].start < next) next = syms[o].start;
      U32 size = (p % 4 == 0 && p + 4 <= next) ? 4 : (p % 2 == 0 && p + 2 <= next) ? 2 : 1;
      out += ItemLine(p, size, size == addrSize ? ValueText(ReadValue(p, size)) : QByteArray());
      p += size;
    }
    return true;
  }

  // --- file --------------------------------------------------------------------------------------
  void WriteHeader() {
    const int code = APP_VERSION_MAJOR * 10000 + APP_VERSION_MINOR * 100 + (APP_VERSION_REVISION[0] - 'a' + 1);
    const int r = code % 100;
    const QByteArray version = _Fmt("V%u.%u%c", unsigned(code / 10000), unsigned((code % 10000) / 100),
                                    r ? char('a' + r - 1) : ' ');
    out += "/*********************************************************************\n";
    out += _Fmt("*            Disassembly export, generated by Zelta %s           *\n", version.constData());
    out += "*                                                                    *\n";
    out += "*                 (c) MARVEK - embedded development tools            *\n";
    out += "*                                                                    *\n";
    out += "**********************************************************************\n\n"
           "-------------------------- END-OF-HEADER -----------------------------\n\n";
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime now = QDateTime::currentDateTime();
    out += "File    : " + outName + "\n";
    out += _Fmt("%02u. %s %4u %02u:%02u\n", unsigned(now.date().day()), months[now.date().month() - 1],
                unsigned(now.date().year()), unsigned(now.time().hour()), unsigned(now.time().minute()));
    out += "Source  : " + progName + "\n\n";
    out += "Additional Information:\n\n";
    int longest = 0;
    for (U32 i : sections) longest = qMax(longest, int(qstrlen(ELFAPI_GetSectionName(file, i))));
    const int valueColumn = longest + 27;
    auto line = [&](const char* label, const QByteArray& value) {
      out += label + QByteArray(qMax(0, valueColumn - int(strlen(label))), ' ') + value + "\n";
    };
    out += "  Export Options:\n";
    line("    Export whole file:", "Yes");
    line("    Remove NOPs at end of function:", (options & 1) ? "Yes" : "No");
    line("    Demangle symbol names:", "No");
    line("    Maximum Function Alignment:", QByteArray::number(maxAlign));
    out += "\n  Application Information:\n";
    QByteArray producer = ELF_GetProducerList().value(0).toLatin1().left(2047);
    for (int i = 0; i < producer.size(); ++i) {
      const char c = producer[i];
      if (!isalnum((unsigned char)c) && c != ' ' && c != ',' && c != '.' && c != '_') {
        producer.truncate(i);
        break;
      }
    }
    line("    Producer:", producer);
    // Any section of fixed-size entries holding at least one entry.
    bool relocations = false;
    for (U32 i = 0; i < file->sectionCount && !relocations; ++i) {
      const ELF_SECTION& sec = file->sections[i];
      if (!sec.entsize) continue;
      const U64 size = sec.addr + sec.size < sec.addr ? ~0ull - sec.addr : sec.size;
      relocations = size / sec.entsize >= 1;
    }
    line("    Relocation symbols available:", relocations ? "Yes" : "No");
    out += "\n  Exported Sections:\n";
    const int b = qMin(longest, 256);
    auto padTo = [](QByteArray& s, int col) {
      if (s.size() < col) s += QByteArray(col - s.size(), ' ');
    };
    QByteArray h = "    Name";
    padTo(h, b + 5);
    h += "Start";
    padTo(h, b + 16);
    h += "Size";
    padTo(h, b + 27);
    out += h + "Flags\n";
    for (U32 i : sections) {
      const ELF_SECTION& sec = file->sections[i];
      QByteArray l = "    " + QByteArray(ELFAPI_GetSectionName(file, i)).left(b);
      padTo(l, b + 5);
      l += _Fmt("0x%.08llX", (unsigned long long)sec.addr).left(10);
      padTo(l, b + 16);
      l += _Fmt("0x%.08llX", (unsigned long long)sec.size).left(10);
      padTo(l, b + 27);
      QByteArray f;
      if (sec.flags & ELF_SHF_ALLOC) f += 'A';
      if (sec.flags & ELF_SHF_WRITE) f += 'W';
      if (sec.flags & ELF_SHF_EXECINSTR) f += 'X';
      out += l + f + "\n";
    }
    out += "*/\n    .syntax unified\n\n";
  }

  bool Export() {
    WriteHeader();
    for (U32 i : sections) {
      if (!WriteSection(i)) {
        Error("failed to print section " + QByteArray(ELFAPI_GetSectionName(file, i)));
        return false;
      }
      out += "\n";
    }
    return true;
  }
};

}  // namespace

int DASM_ExportAsm(const QString& path, bool dropTrailingNops, QString* error) {
  CDASM d;
  d.file = CurElfFile;
  if (!d.file || !COREHOST_IsPluginInitialized()) {
    if (error) *error = "Cannot export disassembly data: no program or no core support";
    return -1;
  }
  d.options = dropTrailingNops ? 1 : 0;
  d.progName = VxFile::GetFileName(ProgramFilePath).toUtf8();
  d.outName = VxFile::GetFileName(path).toUtf8();
  const bool ok = d.Init() && d.Export();
  if (!ok) {
    if (error) *error = d.errors.join("\n");
    return -1;
  }
  QFile file;
  VxFile::SetFileName(path, file);
  if (!VxFile::OpenFile(QIODevice::WriteOnly, file)) {
    if (error) *error = "Cannot export disassembly data: " + path + " cannot be written";
    return -1;
  }
  bool written = VxFile::WriteData(d.out.constData(), d.out.size(), file) == d.out.size();
  if (file.objectName() != "VirtualFile") {
    written = written && file.flush();
    file.close();
    written = written && file.error() == QFileDevice::NoError;
  }
  if (!written) {
    if (error) *error = "Cannot export disassembly data: writing " + path + " failed";
    return -1;
  }
  return 0;
}
