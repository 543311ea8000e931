// proginfo_reports.cpp: the short text of a data location, and the program
// segment and data section reports written to the log.

#include <QMap>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/text/cutil.h"
#include "foundation/text/fmt.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo_hooks.h"
#include "proginfo/proginfo_store.h"

QString FormatLocationDescription(const ELF_SYM_LOC& loc, bool compact) {
  const ELF_LOC_PIECE& p = loc.pieces[0];
  const char* sign = p.offset > 0 ? "+" : p.offset < 0 ? "-" : "";
  long long mag = p.offset < 0 ? -(long long)p.offset : (long long)p.offset;
  bool off = p.offset != 0;
  U32 addrSize = PROGINFO_CoreAddrSize();
  char buf[2048];
  auto addr = [&]() {
    return STR_FormatHexGrouped(p.address, (int)(2 * addrSize), !compact,
                                compact && APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false);
  };
  auto reg = [&]() { return QString::fromLatin1(ELF_GetDwarfRegName((U32)p.reg)); };
  auto fmt = [&](const char* format) {
    FMT_Print(buf, sizeof buf, format, sign, mag);
    return QString::fromLatin1(buf);
  };
  switch (p.kind) {
    case LOC_CONST: return "const";
    case LOC_ADDR: return "[" + addr() + "]";
    case LOC_ADDR_OFFSET: return off ? "[" + addr() + "]" + sign + QString::number(mag) : "[" + addr() + "]";
    case LOC_REG: return reg();
    case LOC_REG_OFFSET: return off ? reg() + sign + QString::number(mag) : reg();
    case LOC_MEM_INNER:
      if (!off) return "[" + reg() + "]";
      FMT_Print(buf, sizeof buf, "[R%u]%s%lld", (unsigned)p.reg, sign, mag);
      return QString::fromLatin1(buf);
    case LOC_SP_OFFSET: return off ? fmt("SP%s%lld") : "SP";
    case LOC_BP_OFFSET: return off ? fmt("BP%s%lld") : "BP";
    case LOC_CFA_VALUE: return off ? fmt("CFA%s%lld") : "CFA";
    case LOC_SP_MEM: return off ? fmt("[SP%s%lld]") : "[SP]";
    case LOC_FRAME_BASE: return off ? fmt("[BP%s%lld]") : "[BP]";
    case LOC_CFA_MEM: return off ? fmt("[CFA%s%lld]") : "[CFA]";
    case LOC_PARENT_VALUE: return off ? fmt("Parent value %s %lld") : "Parent value";
    case LOC_MEMBER_OFFSET: return off ? fmt("Parent loc %s %lld") : "Parent loc";
    case LOC_ENTRY_VALUE: return "? (on entry)";
    default: return "N/A";
  }
}

static QString _Num(U64 v, int w) {
  char buf[64];
  return QString::fromLatin1(CUTIL_FormatDecimalGrouped(v, w, nullptr, buf));
}

static void _Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void _Line(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  LOG_GuiInfo(QString::fromLatin1(buf));
}

static const char* const _flagTexts[8] = {"", "  E", " W ", " WE", "R  ", "R E", "RW ", "RWE"};

void PrintProgramSegments() {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  U32 n = ELFAPI_GetProgramHeaderCount(f);
  if (!n) return;
  std::vector<U64> code(n), ro(n), rw(n), zi(n);
  ELF_SumSectionSizesBySegment(code.data(), ro.data(), rw.data(), zi.data());
  int a = PROGINFO_CoreAddrSize() ? (int)(2 * PROGINFO_CoreAddrSize()) : 8;
  int w = a > 9 ? a : 9;
  QByteArray dash(w, '-');
  const char* hdr = "%*s    %*s    %*s    %*s    %*s    %*s    %*s\n";
  _Line("Program segments:\n");
  _Line(hdr, w, "Address", w, "Size", w, "Code", w, "RO Data", w, "RW Data", w, "ZI Data", 3, "Flg");
  auto rule = [&]() {
    _Line(hdr, w, dash.constData(), w, dash.constData(), w, dash.constData(), w, dash.constData(), w,
          dash.constData(), w, dash.constData(), 3, "---");
  };
  rule();
  U64 tot[5] = {0, 0, 0, 0, 0};
  QByteArray pad(w - a, ' ');
  for (U32 i = 0; i < n; i++) {
    const ELF_SEGMENT* p = ELFAPI_GetProgramHeader(f, i);
    U64 vals[5] = {code[i] + ro[i] + rw[i] + zi[i], code[i], ro[i], rw[i], zi[i]};
    for (int k = 0; k < 5; k++) tot[k] += vals[k];
    _Line("%s%0*llX    %s    %s    %s    %s    %s    %*s\n", pad.constData(), a,
          (unsigned long long)(p ? p->vaddr : ~0ull), qPrintable(_Num(vals[0], w)),
          qPrintable(_Num(vals[1], w)), qPrintable(_Num(vals[2], w)), qPrintable(_Num(vals[3], w)),
          qPrintable(_Num(vals[4], w)), 3, _flagTexts[p ? (p->flags & 7) : 0]);
  }
  rule();
  _Line("%*s    %s    %s    %s    %s    %s    %*s\n", w, "Total:", qPrintable(_Num(tot[0], w)),
        qPrintable(_Num(tot[1], w)), qPrintable(_Num(tot[2], w)), qPrintable(_Num(tot[3], w)),
        qPrintable(_Num(tot[4], w)), 3, "   ");
  rule();
  _Line("For further information on ELF file data sections, execute command Elf.PrintSectionInfo(0).");
}

void PrintDataSections(bool sortByName) {
  ELF_FILE* f = ELFAPI_GetCurrentFile();
  U32 n = ELFAPI_GetSectionCount(f);
  if (!n) return;
  int m = 0;
  for (U32 i = 0; i < n; i++) {
    const char* name = ELFAPI_GetSectionName(f, i);
    if ((ELFAPI_GetSectionFlags(f, i) & ELF_SHF_ALLOC) && name) m = qMax(m, (int)strlen(name));
  }
  int as = (int)(2 * PROGINFO_CoreAddrSize());
  int w = as < 10 ? 9 : as;
  QList<U32> order;
  if (sortByName) {
    QMap<QString, U32> byName;
    for (U32 i = 0; i < n; i++) byName[PI_Latin1(ELFAPI_GetSectionName(f, i)).toLower()] = i;
    order = byName.values();
  } else {
    for (U32 i = 0; i < n; i++) order.append(i);
  }
  QByteArray mDash(m, '-'), wDash(w, '-'), blanks(w, ' '), pad(qMax(0, w - as), ' ');
  _Line("Data sections:\n");
  _Line("%-*s    %*s    %*s    %*s    %*s    %*s\n", m, "Name", w, "Address", w, "Code", w, "RO Data", w,
        "RW Data", w, "ZI Data");
  auto rule = [&]() {
    _Line("%*s    %*s    %*s    %*s    %*s    %*s\n", m, mDash.constData(), w, wDash.constData(), w,
          wDash.constData(), w, wDash.constData(), w, wDash.constData(), w, wDash.constData());
  };
  rule();
  U64 tot[4] = {0, 0, 0, 0};
  for (U32 i : order) {
    U32 fl = ELFAPI_GetSectionFlags(f, i);
    if (!(fl & 2)) continue;
    U32 t = ELFAPI_GetSectionType(f, i);
    U64 size = ELFAPI_GetSectionSize(f, i);
    const char* name = ELFAPI_GetSectionName(f, i);
    U64 v[4] = {0, 0, 0, 0};
    if (fl & 4) v[0] = size;
    else if (t == 1) v[(fl & 1) ? 2 : 1] = size;
    else if (t == 8) v[name && strstr(name, ".bss") ? 3 : 2] = size;
    for (int k = 0; k < 4; k++) tot[k] += v[k];
    _Line("%-*s    %s%0*llX    %s    %s    %s    %s\n", m, name ? name : "", pad.constData(), as,
          (unsigned long long)ELFAPI_GetSectionAddr(f, i), qPrintable(_Num(v[0], w)), qPrintable(_Num(v[1], w)),
          qPrintable(_Num(v[2], w)), qPrintable(_Num(v[3], w)));
  }
  rule();
  _Line("%*s    %*s    %s    %s    %s    %s\n", m, "Total:", w, blanks.constData(), qPrintable(_Num(tot[0], w)),
        qPrintable(_Num(tot[1], w)), qPrintable(_Num(tot[2], w)), qPrintable(_Num(tot[3], w)));
  rule();
}
