// traceitem.cpp: item texts and source columns of traced instructions.
#include "ui/windows/trace/traceitem.h"

#include <QStringList>
#include <algorithm>

#include "core/corehost.h"
#include "core/instwalk.h"
#include "foundation/app/appvars.h"
#include "foundation/text/numformat.h"
#include "foundation/text/units.h"
#include "proginfo/proginfo.h"
#include "ui/windows/code/dasmwindow.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

QString _unknownText;          // the unknown-address text as last built
// Starts at -2 so that the first call finds a mismatch and builds the text. 0 would not do, since
// it is the setting for no separator.
I64 _unknownBuiltFor = -2;     // the separator preference it was built for

}  // namespace

QString TRACEITEM_GetLineText(const CSrcLoc& loc) {
  QString t;
  if (CSourceWindow* w = CSourceWindow::Existing()) t = w->GetFileTextLine(loc);
  // Blank text from the window counts as no answer, so the document is tried next.
  if (t.trimmed().isEmpty()) {
    const QString& doc = loc.GetDocumentText(true);
    // Lines counted from 1; only as far as the wanted line is split.
    int start = 0;
    for (U32 line = 1; line < loc.line && start >= 0; ++line) {
      start = doc.indexOf(QLatin1Char('\n'), start);
      if (start >= 0) ++start;
    }
    if (start >= 0 && start <= doc.size()) {
      int end = doc.indexOf(QLatin1Char('\n'), start);
      if (end < 0) end = doc.size();
      t = doc.mid(start, end - start);
    }
  }
  return t.trimmed();
}

bool TRACEITEM_ShowEncodings() { return APPVAR_Get(PREF_SHOW_ENCODINGS_ITRACE) != 0; }

I32 TRACEITEM_AddrBytes() {
  const CORE_STATIC_INFO* i = COREHOST_GetStaticInfo();
  return i && i->AddrSize ? (I32)i->AddrSize : 4;
}

I32 TRACEITEM_MaxInstLen() {
  const CORE_STATIC_INFO* i = COREHOST_GetStaticInfo();
  return i && i->MaxInstLen ? (I32)i->MaxInstLen : 4;
}

I32 TRACEITEM_InstColumn() {
  // With 4-byte addresses this is 2 * 4 + 3 = 11; shown encodings of up to 4 bytes add 2 * 4 + 4,
  // giving 23.
  return 2 * TRACEITEM_AddrBytes() + 3 + (TRACEITEM_ShowEncodings() ? 2 * TRACEITEM_MaxInstLen() + 4 : 0);
}

QString TRACEITEM_GetUnknownAddrText() {
  const I64 sep = APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR);
  if (sep != _unknownBuiltFor) {
    _unknownText = QStringLiteral("????????");
    if (sep != 0) _unknownText.insert(4, STR_HexBlockSeparator);
    _unknownBuiltFor = sep;
  }
  return _unknownText;
}

void TRACEITEM_EnsureCached(U64 addr) {
  if (addr >= TRACEITEM_FIRST_MARKER || INSTWALK_IsTextCached(addr)) return;
  // A function pass may succeed and still leave this address out, hence the second cache test
  // before the single instruction is tried.
  if (INSTWALK_DisassembleFunction(addr) < 0 || !INSTWALK_IsTextCached(addr)) INSTWALK_DisassembleInst(addr);
}

QString TRACEITEM_GetItemText(U64 addr) {
  if (addr >= TRACEITEM_FIRST_MARKER) return TRACEITEM_GetUnknownAddrText();
  TRACEITEM_EnsureCached(addr);
  const bool enc = TRACEITEM_ShowEncodings();
  QString t;
  CDisassemblyWindow* d = CDisassemblyWindow::Placed();
  if (d) t = d->GetInstLineText(addr, enc, false, false);
  if (t.isEmpty()) {
    // Without a laid-out disassembly window: the same columns, ungrouped.
    t = STR_FormatHexGrouped(addr, 2 * TRACEITEM_AddrBytes(), false, false, false);
    t = t.leftJustified(TRACEITEM_InstColumn(), QLatin1Char(' ')) + INSTWALK_GetCachedText(addr);
  }
  const QString src = TRACEITEM_GetSrcText(addr);
  if (!src.isEmpty()) {
    // The pad runs from the end of the finished instruction text to the source column; text that
    // already reaches the column gets the source appended directly.
    const int pad = TRACEITEM_GetSrcColumn(addr) - t.length();
    if (pad > 0) t += QString(pad, QLatin1Char(' '));
    t += src;
  }
  return t;
}

QString TRACEITEM_GetSrcText(U64 addr) {
  // Inside a line's run the result is empty. At its start, a missing or blank source line gives
  // way to the symbol at the address, then to the function's name.
  if (addr >= TRACEITEM_FIRST_MARKER || !ELF_IsLineStartAddr(addr)) return QString();
  const CSrcLoc loc = ELF_GetSrcLocAtAddr(addr);
  QString t;
  if (loc.line != 0 && loc.fileNo >= 1 && loc.fileNo <= 0xFFFFFFFEu && ELF_FileExists(loc.fileNo)) t = TRACEITEM_GetLineText(loc);
  if (t.isEmpty()) {
    const ELF_SYM_HANDLE sym = ELF_GetElfSymAtAddr(addr);
    if (sym) t = ELF_GetSymDisplayName(sym);
  }
  if (t.isEmpty()) {
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr);
    if (f) t = ELF_GetSymDisplayName(f);
  }
  return t;
}

I32 TRACEITEM_GetSrcColumn(U64 addr) {
  if (addr == ~0ull) return 0;
  QList<U64> addrs;
  if (addr < TRACEITEM_FIRST_MARKER) {
    for (const CSrcLoc& loc : ELF_GetSrcLocsAtAddr(addr)) {
      for (U64 a : ELF_GetSrcLineAddrs(loc)) {
        // Every instruction of the line's run, up to the next line entry.
        U64 next = ELF_GetNextLineAddr(a);
        // A next entry that is not above a, or is over 4096 bytes away, cuts the run to one byte,
        // which bounds the walk.
        if (next <= a || next - a > 4096) next = a + 1;
        U64 buf[256];
        const I32 n = INSTWALK_GetInstAddrs(a, next, 256, buf);
        if (n <= 0) addrs.append(a);
        for (I32 i = 0; i < n; ++i) addrs.append(buf[i]);
      }
    }
  }
  if (addrs.isEmpty()) addrs.append(addr);
  int longest = 0;
  for (U64 a : addrs) {
    // Markers have no cached text. A marker other than ~0 therefore gets the column for length 0,
    // 8 + 0 + 14 = 22 with 4-byte addresses and no encodings.
    if (a >= TRACEITEM_FIRST_MARKER) continue;
    TRACEITEM_EnsureCached(a);
    longest = std::max(longest, (int)INSTWALK_GetCachedText(a).length());
  }
  // Rounding down to tens keeps columns of similar lines aligned. Without encodings and with
  // 4-byte addresses, a longest text of 27 gives 8 + 20 + 14 = 42; that text starts at 11 and ends
  // at 38, so 4 blanks remain. The gap ranges from 2 to 11.
  return 2 * TRACEITEM_AddrBytes() + (TRACEITEM_ShowEncodings() ? 2 * TRACEITEM_MaxInstLen() + 4 : 0) +
         (longest / 10) * 10 + 14;
}
