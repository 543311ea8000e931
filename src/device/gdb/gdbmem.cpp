// gdbmem.cpp: memory map, memory access with m, X and M, and flash
// programming with the vFlash packets.
#include "device/gdb/gdbmem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <rapidxml/rapidxml.hpp>

#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "foundation/bytes/hexcursor.h"
#include "foundation/files/xml.h"

std::vector<GDB_MEM_REGION> GDB_MemoryMap;
std::vector<GDB_MEM_BLOCK> GDB_PendingFlashWrites;
U8 GDB_DownloadActive = 0;
GDB_WRITE_FAILURE GDB_WriteFailure = {0, 0, 0};

namespace {

// Whether the server takes X: -1 not known yet, 1 yes, 0 no (then M).
int _binaryWrites = -1;

// Why the last memory map was refused.
std::string _memoryMapError;

// Largest write chunk: both X and M of this size stay below the server's
// PacketSize (QEMU drops packets above about 4094 characters).
U32 _WriteChunk(void) {
  I32 n = GDB_PacketSize() / 2 - 20;
  return n < 1 ? 1 : (U32)n;
}

bool _ParseBasedU64(const char* text, U64* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 0);
  if (end == text || *end || errno) return false;
  *value = v;
  return true;
}

bool _InFlash(U64 x) {
  for (const GDB_MEM_REGION& r : GDB_MemoryMap) {
    if (r.type == GDB_MEM_FLASH && x >= r.start && x - r.start < r.length) return true;
  }
  return false;
}

// Reads items with one m packet. Result: leading items read, -1 an error
// reply (the range touches memory the server cannot read), -2 no exchange.
int _ReadChunk(U64 addr, U32 itemSize, U32 itemCount, U8* data, U8* status) {
  std::string reply;
  U32 n = itemSize * itemCount;
  if (GDB_Exchange(("m" + GDB_Hex(addr) + "," + GDB_Hex(n)).c_str(), &reply) != 0) return -2;
  if (GDB_ClassifyReply(reply) >= 0) return -1;
  return GDB_HexToItems(reply, itemSize, itemCount, data, status);
}

// Reads a range that failed as a whole in halves, so that the result names
// the readable items in front of the failing one. *refused is set when the
// server answered the read of that item alone with an error (not with a
// reply cut short).
int _ReadSplit(U64 addr, U32 itemSize, U32 itemCount, U8* data, U8* status, bool* refused) {
  int r = _ReadChunk(addr, itemSize, itemCount, data, status);
  if (r != -1 || itemCount == 1) {
    if (r == -1) *refused = true;
    return r;
  }
  U32 half = itemCount / 2;
  int a = _ReadSplit(addr, itemSize, half, data, status, refused);
  if (a < 0) return a == -2 ? -2 : 0;
  if ((U32)a < half) return a;
  int b = _ReadSplit(addr + (U64)half * itemSize, itemSize, itemCount - half, data + (size_t)half * itemSize,
                     status ? status + half : nullptr, refused);
  if (b == -2) return -2;
  return (int)half + (b < 0 ? 0 : b);
}

// --- memory the server refused to read --------------------------------------------------
//
// Byte ranges [first, end) the server refused to read while the target is
// stopped. A stopped target's memory map does not change by itself: the
// ranges hold until a packet other than a read goes out (a resume, a step,
// a write, a monitor command), which forgets them. Reads that reach such a
// range fail there without asking the server again.

struct _Range {
  U64 first;
  U64 end;
};
std::vector<_Range> _unreadable;  // sorted by first, not overlapping
const size_t kMaxUnreadableRanges = 1024;

U64 _End(U64 addr, U64 bytes) {
  const U64 e = addr + bytes;
  return e < addr ? ~0ull : e;
}

// The first byte of [addr, end) known to be unreadable, or end.
U64 _FirstKnownUnreadable(U64 addr, U64 end) {
  for (const _Range& r : _unreadable) {
    if (r.first >= end) break;
    if (r.end > addr) return std::max(r.first, addr);
  }
  return end;
}

void _NoteUnreadable(U64 first, U64 end) {
  if (first >= end) return;
  auto at = std::lower_bound(_unreadable.begin(), _unreadable.end(), first,
                             [](const _Range& r, U64 a) { return r.end < a; });
  // Merged with every range it overlaps or touches.
  auto last = at;
  while (last != _unreadable.end() && last->first <= end) {
    first = std::min(first, last->first);
    end = std::max(end, last->end);
    ++last;
  }
  if (at == last && _unreadable.size() >= kMaxUnreadableRanges) return;
  at = _unreadable.erase(at, last);
  _unreadable.insert(at, _Range{first, end});
}

// Whether the server refuses the item at addr: 1 refused, 0 read (or a reply
// that is no error), -1 no exchange.
int _Refused(U64 addr, U32 itemSize) {
  U8 item[8];
  std::vector<U8> wide;
  U8* data = item;
  if (itemSize > sizeof item) {
    wide.resize(itemSize);
    data = wide.data();
  }
  const int r = _ReadChunk(addr, itemSize, 1, data, nullptr);
  return r == -2 ? -1 : (r == -1 ? 1 : 0);
}

// The item at first was refused; of the `count` items from there (the
// rest of the request, up to memory known to be unreadable) finds where
// the unreadable run ends and notes the run. Probes go out at growing distances until one reads, then the
// boundary is found by halving: a readable run at least as long as the
// unreadable one before it is never skipped, and only items the caller
// asked for are read.
void _LearnUnreadableRun(U64 first, U32 itemSize, U32 count) {
  U64 lo = 0, hi = count;  // item lo refused; item hi read, or past the request
  bool lost = false;
  for (U64 step = 1; step < hi - lo; step *= 2) {
    const int r = _Refused(first + (lo + step) * itemSize, itemSize);
    if (r < 0) {
      lost = true;
      break;
    }
    if (r == 0) {
      hi = lo + step;
      break;
    }
    lo += step;
  }
  while (!lost && hi - lo > 1) {
    const U64 mid = lo + (hi - lo) / 2;
    const int r = _Refused(first + mid * itemSize, itemSize);
    if (r < 0) lost = true;
    else if (r == 1) lo = mid;
    else hi = mid;
  }
  const U64 end = _End(first, (lost ? lo + 1 : hi) * itemSize);
  _NoteUnreadable(first, end);
  GDB_Log("Memory 0x%llx..0x%llx is not readable", (unsigned long long)first, (unsigned long long)(end - 1));
}

int _FlashReply(const std::string& reply, int exchange) {
  if (exchange != 0) return -1;
  if (reply == "OK") return 0;
  int c = GDB_ClassifyReply(reply);
  return (c == 1 || c == 2) ? -2 : -1;
}

void _LearnFlash(int result) {
  if (GDB_Feature("vFlash") != -1) return;
  GDB_Features["vFlash"] = (result == 0 || result == -2) ? 1 : 0;
}

}  // namespace

void GDB_ForgetUnreadableMemory(void) { _unreadable.clear(); }

void GDB_ResetMemoryState(void) {
  _unreadable.clear();
  _binaryWrites = -1;
  GDB_WriteFailure = GDB_WRITE_FAILURE{0, 0, 0};
  GDB_PendingFlashWrites.clear();
}

// --- memory map ---------------------------------------------------------------------

int GDB_ReadMemoryMap(std::string* text) {
  text->clear();
  if (GDB_Feature("qXfer:memory-map:read") != 1) return -1;
  const std::string chunk = GDB_Hex((U64)GDB_PacketSize());
  U64 offset = 0;
  for (;;) {
    std::string reply;
    int r = GDB_Exchange(("qXfer:memory-map:read::" + GDB_Hex(offset) + ", " + chunk).c_str(), &reply);
    if (r != 0) return offset == 0 ? -2 : 0;
    if (reply == "l") break;
    if (reply.empty() || (reply[0] != 'm' && reply[0] != 'l')) return offset == 0 ? -2 : 0;
    std::string data;
    for (size_t i = 1; i < reply.size(); i++) {
      char c = reply[i];
      if (c == '}' && i + 1 < reply.size()) c = (char)(reply[++i] ^ 0x20);
      data.push_back(c);
    }
    *text += data;
    offset += data.size();
    if (reply[0] != 'm' || data.empty() || text->size() > (4u << 20)) break;
  }
  return 0;
}

int GDB_ParseMemoryMap(const std::string& text) {
  GDB_MemoryMap.clear();
  // The parser recurses once per element level: refused before parsing.
  const long long deep = XML_FindTooDeep(text.data(), text.size());
  if (deep >= 0) {
    _memoryMapError = "elements nested too deeply at position " + std::to_string(deep);
    GDB_Log("Memory map refused: %s", _memoryMapError.c_str());
    return -3;
  }
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<rapidxml::parse_non_destructive>(buf.data());
  } catch (const rapidxml::parse_error&) {
    return 0;
  }
  rapidxml::xml_node<char>* root = doc.first_node();
  while (root && root->type() != rapidxml::node_element) root = root->next_sibling();
  if (!root || strncmp(root->name(), "memory-map", root->name_size()) || root->name_size() != 10) return 0;
  int result = 0;
  for (auto* e = root->first_node(); e; e = e->next_sibling()) {
    if (e->type() != rapidxml::node_element) continue;
    GDB_MEM_REGION r{0, 0, GDB_MEM_RAM, -1};
    auto* a = e->first_attribute("start", 5);
    if (a) _ParseBasedU64(std::string(a->value(), a->value_size()).c_str(), &r.start);
    a = e->first_attribute("length", 6);
    if (a) _ParseBasedU64(std::string(a->value(), a->value_size()).c_str(), &r.length);
    a = e->first_attribute("type", 4);
    std::string type = a ? std::string(a->value(), a->value_size()) : "";
    if (type == "ram") r.type = GDB_MEM_RAM;
    else if (type == "rom") r.type = GDB_MEM_ROM;
    else if (type == "flash") r.type = GDB_MEM_FLASH;
    else {
      result = -2;
      continue;
    }
    if (r.type == GDB_MEM_FLASH) {
      auto* prop = e->first_node();
      while (prop && prop->type() != rapidxml::node_element) prop = prop->next_sibling();
      U64 bs = 0;
      if (prop && _ParseBasedU64(std::string(prop->value(), prop->value_size()).c_str(), &bs) && bs <= 0x7FFFFFFF)
        r.blockSize = (I32)bs;
      else
        r.blockSize = 0;
    }
    GDB_MemoryMap.push_back(r);
  }
  return result;
}

void GDB_ClearMemoryMap(void) { GDB_MemoryMap.clear(); }

const char* GDB_MemoryMapError(void) { return _memoryMapError.c_str(); }

void GDB_AlignToFlashBlocks(U64* start, U64* size) {
  U64 s = *start;
  for (const GDB_MEM_REGION& r : GDB_MemoryMap) {
    if (s >= r.start && s - r.start < r.length) {
      if (r.blockSize > 0) s -= (s - r.start) % (U64)r.blockSize;
      break;
    }
  }
  U64 e = *start + *size;
  if (e < *start) e = ~0ull;
  for (const GDB_MEM_REGION& r : GDB_MemoryMap) {
    if (e >= r.start && e - r.start < r.length) {
      U64 off = (e - r.start) % (U64)(r.blockSize > 0 ? r.blockSize : 1);
      if (r.blockSize > 0 && off) {
        U64 up = e + ((U64)r.blockSize - off);
        e = up < e ? ~0ull : up;
      }
      break;
    }
  }
  *start = s;
  *size = e - s;
}

// --- memory ------------------------------------------------------------------------

int GDB_HexToItems(const std::string& hex, U32 itemSize, U32 itemCount, U8* data, U8* status) {
  if (itemSize == 0) return 0;
  const U64 bytes = std::min<U64>((U64)itemSize * itemCount, hex.size() / 2);
  // Item by item: a character that is no digit fails its item and every
  // later one. The bytes of a trailing part of an item are decoded too; the
  // part counts as no item.
  I64 firstFailed = -1;
  for (U64 at = 0; at < bytes; at += itemSize) {
    const U64 n = std::min<U64>(itemSize, bytes - at);
    HEX_CURSOR item(hex.data() + 2 * at, (size_t)(2 * n));
    for (U64 k = 0; k < n; k++) data[at + k] = item.Byte();
    const bool bad = item.Finish() != HEX_OK;
    if (n < itemSize) break;
    const U64 index = at / itemSize;
    if (bad && firstFailed < 0) firstFailed = (I64)index;
    if (status) status[index] = firstFailed >= 0 ? 1 : 0;
  }
  if (firstFailed >= 0) return (int)firstFailed;
  return (int)(bytes / itemSize);
}

int GDB_ReadMemory(U64 addr, U32 itemSize, U32 itemCount, U8* data, U8* status) {
  if (itemSize == 0 || !data) return -1;
  if (itemCount == 0) return 0;
  // One m reply carries (PacketSize - 5) / 2 bytes: longer reads go out in
  // several packets, each a whole number of items.
  U32 perChunk = (U32)((GDB_PacketSize() - 5) / 2) / itemSize;
  if (perChunk == 0) {
    if (status) memset(status, 1, itemCount);
    return -2;
  }
  // Of a stopped target, the items in front of the first byte known to be
  // unreadable are asked for; that byte's item and the rest fail.
  const bool stopped = !GDB_Running;
  U32 asked = itemCount;
  if (stopped && !_unreadable.empty()) {
    const U64 end = _End(addr, (U64)itemSize * itemCount);
    asked = (U32)((_FirstKnownUnreadable(addr, end) - addr) / itemSize);
  }
  U32 done = 0;
  while (done < asked) {
    U32 k = std::min(perChunk, asked - done);
    bool refused = false;
    int r = _ReadSplit(addr + (U64)done * itemSize, itemSize, k, data + (size_t)done * itemSize,
                       status ? status + done : nullptr, &refused);
    if (refused && stopped) {
      const U32 at = done + (U32)std::max(r, 0);
      _LearnUnreadableRun(addr + (U64)at * itemSize, itemSize, asked - at);
    }
    if (r < 0 && done == 0) {
      if (status && r == -1) memset(status, 1, itemCount);
      return -1;
    }
    if (r < 0 || (U32)r < k) {
      U32 good = done + (r < 0 ? 0 : (U32)r);
      if (status) memset(status + good, 1, itemCount - good);
      return (int)good;
    }
    done += k;
  }
  if (asked == 0) {
    if (status) memset(status, 1, itemCount);
    return -1;
  }
  if (asked < itemCount && status) memset(status + asked, 1, itemCount - asked);
  return (int)done;
}

int GDB_WriteMemoryPacket(U64 addr, U32 count, const U8* data) {
  std::string reply;
  std::string head = GDB_Hex(addr) + "," + GDB_Hex(count) + ":";
  if (_binaryWrites != 0 && count > 0) {
    int r = GDB_SendBinaryCommand(("X" + head).c_str(), data, (I32)count, &reply);
    if (r == 0 && reply == "OK") {
      _binaryWrites = 1;
      return 0;
    }
    if (r == 0 && reply.empty() && _binaryWrites != 1) {
      // An empty reply: the server has no X (QEMU); M serves the rest of
      // the connection.
      _binaryWrites = 0;
    } else if (r != -1 || GDB_ConnectionLost) {
      return -1;
    }
    // Otherwise the server rejected the packet each time it was sent: this
    // chunk goes out as M, whose text no reader can take for framing.
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string cmd = "M" + head;
  cmd.reserve(cmd.size() + 2 * (size_t)count);
  for (U32 i = 0; i < count; i++) {
    cmd.push_back(kDigits[data[i] >> 4]);
    cmd.push_back(kDigits[data[i] & 15]);
  }
  if (GDB_Exchange(cmd.c_str(), &reply) != 0) return -1;
  return reply == "OK" ? 0 : -1;
}

int GDB_WriteMemory(U64 addr, U32 itemSize, U32 itemCount, const U8* data) {
  if (itemSize == 0) return -1;
  U64 n = (U64)itemSize * itemCount;
  if (n > 0x7FFFFFFF) return -1;
  const U32 chunk = _WriteChunk();
  U64 done = 0;
  do {
    U32 k = (U32)std::min<U64>(chunk, n - done);
    if (GDB_WriteMemoryPacket(addr + done, k, data + done) != 0) {
      GDB_Log("Writing %u bytes at 0x%llx failed", k, (unsigned long long)(addr + done));
      if (!GDB_WriteFailure.failed) GDB_WriteFailure = GDB_WRITE_FAILURE{1, addr + done, k};
      return -1;
    }
    done += k;
  } while (done < n);
  return (int)(done / itemSize);
}

int GDB_QueueDownloadWrite(U64 addr, U32 itemSize, U32 itemCount, const U8* data) {
  U64 n = (U64)itemSize * itemCount;
  U64 end = addr + n;
  bool overflow = end < addr;
  if (_InFlash(addr) || (!overflow && _InFlash(end))) {
    GDB_MEM_BLOCK b;
    b.addr = addr;
    b.size = overflow ? 0 : n;
    b.data.assign(data, data + n);
    GDB_PendingFlashWrites.push_back(std::move(b));
    return (int)itemCount;
  }
  return GDB_WriteMemory(addr, itemSize, itemCount, data);
}

// --- flash ---------------------------------------------------------------------------

int GDB_FlashErasePacket(U64 addr, U64 size) {
  std::string reply;
  int r = GDB_Exchange(("vFlashErase:" + GDB_Hex(addr) + "," + GDB_Hex(size)).c_str(), &reply);
  return _FlashReply(reply, r);
}

int GDB_FlashWritePacket(U64 addr, U32 size, const U8* data) {
  std::string reply;
  int r = GDB_SendBinaryCommand(("vFlashWrite:" + GDB_Hex(addr) + ":").c_str(), data, (I32)size, &reply);
  return _FlashReply(reply, r);
}

int GDB_FlashDonePacket(void) {
  std::string reply;
  int r = GDB_Exchange("vFlashDone", &reply);
  return _FlashReply(reply, r);
}

int GDB_EraseFlash(U64 addr, U64 size) {
  if (GDB_Feature("vFlash") == 0) return -1;
  int r = GDB_FlashErasePacket(addr, size);
  _LearnFlash(r);
  return r == 0 ? 0 : -1;
}

int GDB_WriteFlash(U64 addr, U64 size, const U8* data) {
  if (GDB_Feature("vFlash") != 0) {
    const U32 chunk = _WriteChunk();
    U64 done = 0;
    int r = 0;
    while (done < size) {
      U32 k = (U32)std::min<U64>(chunk, size - done);
      r = GDB_FlashWritePacket(addr + done, k, data + done);
      if (r != 0) break;
      done += k;
    }
    _LearnFlash(r);
    if (r == 0) return (int)done;
  }
  if (GDB_Feature("vFlash") == 0) {
    if (size > 0x7FFFFFFF) return -1;
    return GDB_WriteMemory(addr, 1, (U32)size, data);
  }
  return -1;
}

int GDB_WritePendingFlash(void) {
  std::stable_sort(GDB_PendingFlashWrites.begin(), GDB_PendingFlashWrites.end(),
                   [](const GDB_MEM_BLOCK& a, const GDB_MEM_BLOCK& b) { return a.addr < b.addr; });
  int result = 0;
  for (const GDB_MEM_BLOCK& b : GDB_PendingFlashWrites) {
    if (GDB_WriteFlash(b.addr, b.data.size(), b.data.data()) < 0) result = -1;
  }
  return result;
}

int GDB_FinishFlash(void) {
  if (GDB_Feature("vFlash") == 0) return 0;
  if (GDB_PendingFlashWrites.empty()) return 0;
  int r = GDB_FlashDonePacket();
  _LearnFlash(r);
  return r == 0 ? 0 : -1;
}
