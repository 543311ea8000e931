/* instwalk.cpp - instruction walks, the text cache and the count cache. */
#include "core/instwalk.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "elf/parser/elf_query.h"
#include "foundation/app/log.h"
#include "foundation/data/image.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"

namespace {

const U64 kWalkLimit = 100000000;

/* The text cache: the walks fill it with one text per instruction, so it
   keeps the texts in chunks of one arena and the addresses in an
   open-addressing table, without an allocation per text and without
   copying the arena as it grows. */
class CTextCache {
 public:
  void Clear() {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_used = 0;
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_top = kChunk;
  }
  /* Room for n more texts without growing the table. */
  void Reserve(size_t n) {
    while ((m_used + n) * 4 > m_slots.size() * 3) _Grow();
  }
  /* The text for an address; a second text replaces the first, in its place
     when it is no longer, so walking the same code again does not grow the
     arena. */
  void Put(U64 addr, const char* text, size_t len) {
    Reserve(1);
    Slot& s = m_slots[_Find(addr)];
    len = std::min<size_t>(len, kChunk);
    if (s.Len != kEmpty && len <= s.Len) {
      memcpy(_At(s.Off), text, len);
      s.Len = (U32)len;
      return;
    }
    if (s.Len == kEmpty) m_used++;
    s.Key = addr;
    s.Off = _Append(text, len);
    s.Len = (U32)len;
  }
  bool Has(U64 addr) const { return !m_slots.empty() && m_slots[_Find(addr)].Len != kEmpty; }
  bool GetBytes(U64 addr, const char** text, size_t* size) const {
    if (m_slots.empty()) return false;
    const Slot& s = m_slots[_Find(addr)];
    if (s.Len == kEmpty) return false;
    *text = _At(s.Off);
    *size = s.Len;
    return true;
  }
  QString Get(U64 addr) const {
    if (m_slots.empty()) return QString();
    const Slot& s = m_slots[_Find(addr)];
    return s.Len == kEmpty ? QString() : QString::fromUtf8(_At(s.Off), (qsizetype)s.Len);
  }

 private:
  static const U32 kEmpty = ~0u;
  static constexpr size_t kChunk = 1 << 20;  /* bytes of one arena chunk */
  struct Slot {
    U64 Key = 0;
    size_t Off = 0;
    U32 Len = kEmpty;
  };
  size_t _Find(U64 key) const {
    // Neighbouring addresses get neighbouring slots, since walks fill and
    // exports read the table in address order; 1 KB pages of code are
    // spread over the table by their hash.
    const size_t mask = m_slots.size() - 1;
    const U64 page = (((key >> 10) * 0x9E3779B97F4A7C15ull) >> 20) << 10;
    size_t i = (size_t)(page + (key & 1023)) & mask;
    while (m_slots[i].Len != kEmpty && m_slots[i].Key != key) i = (i + 1) & mask;
    return i;
  }
  void _Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.empty() ? 1024 : old.size() * 2);
    for (const Slot& s : old)
      if (s.Len != kEmpty) m_slots[_Find(s.Key)] = s;
  }
  /* Offsets count through the chunks: chunk number times kChunk plus the
     position in it; a text never spans two chunks. */
  char* _At(size_t off) const { return m_chunks[off / kChunk].get() + off % kChunk; }
  size_t _Append(const char* text, size_t len) {
    if (m_chunks.empty() || m_top + len > kChunk) {
      m_chunks.emplace_back(new char[kChunk]);
      m_top = 0;
    }
    const size_t off = (m_chunks.size() - 1) * kChunk + m_top;
    memcpy(m_chunks.back().get() + m_top, text, len);
    m_top += len;
    return off;
  }
  std::vector<Slot> m_slots;   // a power of two in size, at most 3/4 used
  size_t m_used = 0;
  std::vector<std::unique_ptr<char[]>> m_chunks;
  size_t m_top = kChunk;       // bytes used in the last chunk (kChunk: none)
};
CTextCache g_texts;
/* Instruction counts keyed by the exact range ({0, start, end}) or list of
   ranges ({1, start, end, ...}): neighbouring ranges never share an entry. */
std::map<std::vector<U64>, U64> g_counts;
char g_buf[512];

U64 _End(U64 start, U64 size) { return start + size < start ? ~0ull : start + size; }

U32 _MinLen() {
  U32 m = COREHOST_GetStaticInfo()->MinInstLen;
  return m ? m : 1;
}

U64 _AlignDown(U64 a) {
  U32 al = COREHOST_GetStaticInfo()->InstAlign;
  return al > 1 ? a - a % al : a;
}

bool _InImage(U64 a) {
  for (U32 i = 0; i < IMG_State.segmentCount; i++) {
    const IMG_SEGMENT& s = IMG_State.segments[i];
    if (a >= s.address && a - s.address < s.size) return true;
  }
  return false;
}

/* INSTWALK_ExpandTabs on the plug-in's text as it comes, into the text
   cache: the mnemonic padded to the operand column at the first tab, a
   blank for the second. */
void _CacheExpandedText(U64 addr, const char* text) {
  const char* tab = strchr(text, '\t');
  if (!tab) {
    g_texts.Put(addr, text, strlen(text));
    return;
  }
  const int col = (int)COREHOST_GetStaticInfo()->MaxMnemonicLen;
  const int head = (int)(tab - text);
  char out[sizeof g_buf + 512];
  const int pad = std::min(std::max(col - head + 1, 1), 512);
  memcpy(out, text, (size_t)head);
  memset(out + head, ' ', (size_t)pad);
  char* o = out + head + pad;
  bool second = false;
  for (const char* q = tab + 1; *q; q++) *o++ = (*q == '\t' && !second) ? (second = true, ' ') : *q;
  g_texts.Put(addr, out, (size_t)(o - out));
}

}  // namespace

QString INSTWALK_ExpandTabs(const QString& text) {
  const int tab = text.indexOf('\t');
  if (tab < 0) return text;
  const int col = (int)COREHOST_GetStaticInfo()->MaxMnemonicLen;
  QString out = text.left(tab) + QString(std::max(col - tab + 1, 1), ' ');
  QString rest = text.mid(tab + 1);
  const int second = rest.indexOf('\t');
  if (second >= 0) rest[second] = ' ';
  return out + rest;
}

I32 INSTWALK_DisassembleInst(U64 addr) {
  g_buf[0] = 0;
  I32 rc;
  if (Core::IsDataAddr(addr)) {
    rc = Core::FormatDataItemEx(addr, Core::ClipItemLength(addr, Core::GetDataItemSize(addr)), g_buf, sizeof g_buf);
  } else {
    rc = Core::DisassembleInstHooked(addr, g_buf, sizeof g_buf);
    const U32 clip = Core::ClipItemLength(addr, (U32)rc);
    if (clip < (U32)rc) rc = Core::FormatDataItemEx(addr, clip, g_buf, sizeof g_buf);
  }
  if (rc < 1) {
    INST_INFO r;
    if (Core::StoreLookup(&r, addr) > 0 && r.Length) rc = (I32)r.Length;
    else if (Core::AnalyzeInst(Core::GetMachineAt(addr), addr, &r) >= 0 && r.Length) rc = (I32)r.Length;
  } else if (g_buf[0] && addr != ~0ull) {
    g_buf[sizeof g_buf - 1] = 0;
    _CacheExpandedText(addr, g_buf);
  }
  return std::max<I32>(rc, (I32)_MinLen());
}

I32 INSTWALK_GetInstAddrs(U64 start, U64 end, U32 count, U64* addrs) {
  if (start >= end) return -1;
  if (end - start >= kWalkLimit) {
    LOG_GuiWarning(QStringLiteral("Size of function @ ") + STR_FormatHexGrouped(start, 0, true, false, false) +
                   QStringLiteral(" exceeds limit for disassembly analysis"));
    return -1;
  }
  U32 stored = 0;
  // A long walk fills the text cache with about one text per 3 bytes.
  const U64 expect = (end - start) / 3;
  if (expect > 1024) g_texts.Reserve((size_t)std::min<U64>(expect, 1u << 19));
  for (U64 a = _AlignDown(start); a < end;) {
    const I32 len = INSTWALK_DisassembleInst(a);
    if (addrs && stored < count) addrs[stored++] = a;
    const U64 next = a + (U64)len;
    if (next <= a) break;
    a = next;
  }
  return 0;
}

I32 INSTWALK_DisassembleFunction(U64 addr) {
  ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr, false);
  if (!f) return -1;
  const CAddrRange r = ELF_GetSymAddrRange(f);
  const U64 low = IMG_State.segmentCount ? IMG_State.low : 0;
  U64 back = ELFAPI_GetRelocRangeCount() ? ELFAPI_UnrelocateAddr(r.start, 0, 0) : r.start;
  if (!r.size || r.start == ~0ull || back < low) return -1;
  return INSTWALK_GetInstAddrs(r.start, r.End(), 0, nullptr);
}

U64 INSTWALK_CountInstructions(U64 start, U64 end) {
  if (end < start) return 0;
  if (end - start >= kWalkLimit) {
    LOG_GuiWarning(QStringLiteral("Size of function @ ") + STR_FormatHexGrouped(start, 0, true, false, false) +
                   QStringLiteral(" exceeds limit for instruction count analysis"));
    return 0;
  }
  const std::vector<U64> key{0, start, end};
  auto it = g_counts.find(key);
  if (it != g_counts.end()) return it->second;
  const U32 align = std::max<U32>(COREHOST_GetStaticInfo()->InstAlign, 1);
  U64 n = 0;
  if (COREHOST_IsPluginInitialized()) {
    INST_INFO r;
    INSTCACHE_ForEachCodeAddr(_AlignDown(start), end, align, [&](U64 a) {
      if (!Core::IsDataAddr(a) && Core::StoreLookup(&r, a) > 0 && r.Length) n++;
    });
  }
  g_counts[key] = n;
  return n;
}

U64 INSTWALK_CountInstructionsInRanges(const QAddrRanges& ranges) {
  std::vector<U64> key{1};
  for (const CAddrRange& r : ranges) {
    key.push_back(r.start);
    key.push_back(_End(r.start, r.size));
  }
  auto it = g_counts.find(key);
  if (it != g_counts.end()) return it->second;
  U64 n = 0;
  for (const CAddrRange& r : ranges) n += INSTWALK_CountInstructions(r.start, _End(r.start, r.size));
  g_counts[key] = n;
  return n;
}

U64 INSTWALK_GetDecodeStart(U64 addr) {
  if (!_InImage(addr)) return addr;
  bool hasA = false, hasB = false;
  U64 a = addr, b = addr;
  I32 p = Core::GetMappingSymbolIndex(addr);
  if (p >= 0) {
    U64 s = Core::GetMappingSymbol((U32)p)->Addr;
    s = _AlignDown(s);
    a = s < addr ? s : addr;
    hasA = true;
  }
  if (ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(addr, false)) {
    U64 s = ELF_GetSymAddrRange(f).start;
    if (s != ~0ull) {
      b = s < addr ? s : addr;
      hasB = true;
    }
  }
  U64 c = hasA && hasB ? std::max(a, b) : hasA ? a : hasB ? b : addr;
  return addr - c <= 10000 ? c : addr;
}

bool INSTWALK_IsTextCached(U64 addr) { return addr != ~0ull && g_texts.Has(addr); }
QString INSTWALK_GetCachedText(U64 addr) { return addr == ~0ull ? QString() : g_texts.Get(addr); }

bool INSTWALK_GetCachedTextBytes(U64 addr, const char** text, size_t* size) {
  *text = nullptr;
  *size = 0;
  return addr != ~0ull && g_texts.GetBytes(addr, text, size);
}

void INSTWALK_ClearCaches() {
  g_texts.Clear();
  g_counts.clear();
}
