// gdbregs.cpp: target description with its includes, the register list and
// the maps between GDB register numbers and debugger register indexes, and
// register access with p and P.
#include "device/gdb/gdbregs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <rapidxml/rapidxml.hpp>

#include "device/gdb/gdbpacket.h"
#include "device/gdb/gdbrun.h"
#include "device/gdb/gdbsession.h"
#include "foundation/bytes/hexcursor.h"
#include "foundation/files/xml.h"

std::vector<I32> GDB_RegList;
std::map<I32, GDB_REG_DESC> GDB_RegsByNum;
std::map<I32, I32> GDB_RegNumByIndex;
std::map<I32, I32> GDB_IndexByRegNum;
std::map<I32, I32> GDB_PartByIndex;
GDB_PC_CACHE GDB_PcCache = {0, 0};

namespace {

// Includes nest no deeper than this, and no document includes one that is
// being read: a server that includes in a circle must not recurse the
// client away.
const int kMaxIncludeDepth = 16;
// A description spread over more documents, or more text, than this is no
// target's: the read stops with an error instead of fetching on.
const int kMaxIncludes = 64;
const size_t kMaxDescription = 4u << 20;
// More registers than any core has: a longer list is refused, since every
// register read would then ask for a reply far beyond a packet.
const size_t kMaxRegisters = 10000;

// Why the last target description could not be taken; empty when it could.
std::string _descriptionError;

// The registers of one 'g' reply of the halted target, by GDB number: a
// step's reads (PC, SP, the registers shown) cost one packet instead of one
// each. Any packet that may change the target's state drops it.
struct G_CACHE {
  int usable = -1;  // -1 not tried on this connection, 0 the server's 'g' is not used, 1 used
  bool valid = false;
  std::map<I32, U64> values;  // registers the reply held in full
};
G_CACHE _g;

// Number with base prefix (0x hexadecimal, leading 0 octal, else decimal);
// false when the text is not one.
bool _ParseBased(const char* text, I64* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 0);
  if (end == text || *end || errno) return false;
  *value = v;
  return true;
}

const char* _Attr(rapidxml::xml_node<char>* node, const char* name) {
  rapidxml::xml_attribute<char>* a = node->first_attribute(name);
  return a ? a->value() : nullptr;
}

bool _Named(rapidxml::xml_node<char>* node, const char* name) {
  return node->type() == rapidxml::node_element && !strcmp(node->name(), name);
}

// The state of reading one target description with its includes.
struct DESC_READ {
  I32 running = 0;                  // the next register's GDB number
  std::vector<std::string> open;    // documents being read, outermost first
  int documents = 0;                // included documents fetched
  size_t bytes = 0;                 // text read over all documents
  std::string error;                // set: the description is refused
};

void _ParseFeature(rapidxml::xml_node<char>* feature, DESC_READ* r) {
  for (auto* reg = feature->first_node(); reg && r->error.empty(); reg = reg->next_sibling()) {
    if (!_Named(reg, "reg")) continue;
    if (GDB_RegList.size() >= kMaxRegisters) {
      r->error = "the target description lists more than " + std::to_string(kMaxRegisters) + " registers";
      return;
    }
    const char* name = _Attr(reg, "name");
    I64 bits = -1, num = 0;
    if (!_ParseBased(_Attr(reg, "bitsize"), &bits)) bits = -1;
    if (_ParseBased(_Attr(reg, "regnum"), &num)) r->running = (I32)num;
    GDB_AddRegister(r->running, name ? name : "", (I32)bits);
    r->running++;
  }
}

void _ParseDocument(const std::string& text, DESC_READ* r, bool root);

// An included document stands in the place of its include element: its
// features (or its own includes) add registers with the running number.
void _FollowInclude(rapidxml::xml_node<char>* include, DESC_READ* r) {
  const char* href = _Attr(include, "href");
  if (!r->error.empty() || !href || !*href) return;
  if (strpbrk(href, ":#$}*")) return;  // would break the request's framing
  for (const std::string& open : r->open) {
    if (open == href) {
      std::string chain;
      for (const std::string& d : r->open) chain += d + " -> ";
      r->error = "the target description includes itself (" + chain + href + ")";
      return;
    }
  }
  if ((int)r->open.size() > kMaxIncludeDepth) {
    r->error = "the target description nests includes deeper than " + std::to_string(kMaxIncludeDepth) + " documents";
    return;
  }
  if (++r->documents > kMaxIncludes) {
    r->error = "the target description includes more than " + std::to_string(kMaxIncludes) + " documents";
    return;
  }
  std::string doc;
  if (GDB_ReadFeatureDocument(href, &doc, kMaxDescription - r->bytes) < 0 || doc.empty()) return;
  r->bytes += doc.size();
  if (r->bytes > kMaxDescription) {
    r->error = "the target description is larger than " + std::to_string(kMaxDescription) + " bytes";
    return;
  }
  r->open.push_back(href);
  _ParseDocument(doc, r, false);
  r->open.pop_back();
}

void _ParseChildren(rapidxml::xml_node<char>* parent, DESC_READ* r) {
  for (auto* child = parent->first_node(); child && r->error.empty(); child = child->next_sibling()) {
    if (_Named(child, "feature")) {
      _ParseFeature(child, r);
      for (auto* inner = child->first_node(); inner; inner = inner->next_sibling()) {
        if (_Named(inner, "xi:include")) _FollowInclude(inner, r);
      }
    } else if (_Named(child, "xi:include")) {
      _FollowInclude(child, r);
    }
  }
}

void _ParseDocument(const std::string& text, DESC_READ* r, bool root) {
  // The parser recurses once per element level: a document nested deeper
  // than any description is refused before it is parsed.
  const long long deep = XML_FindTooDeep(text.data(), text.size());
  if (deep >= 0) {
    r->error = r->open.back() + ": elements nested too deeply at position " + std::to_string(deep);
    return;
  }
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<0>(buf.data());
  } catch (const rapidxml::parse_error& e) {
    const long long at = e.where<char>() ? (long long)(e.where<char>() - buf.data()) : -1;
    r->error = r->open.back() + ": not well-formed XML (" + e.what() + " at position " + std::to_string(at) + ")";
    return;
  }
  rapidxml::xml_node<char>* first = doc.first_node();
  while (first && first->type() != rapidxml::node_element) first = first->next_sibling();
  if (first && _Named(first, "target")) {
    _ParseChildren(first, r);
  } else if (first && !root && _Named(first, "feature")) {
    _ParseFeature(first, r);
    _ParseChildren(first, r);
  } else if (root) {
    r->error = r->open.back() + ": no target description (" +
               (first ? "its first element is <" + std::string(first->name()).substr(0, 64) + ">" : "no element") + ")";
  }
}

I32 _Endian(void) {
  const GDB_SERVICES* s = GDB_GetServices();
  return s->dataEndian ? s->dataEndian() : 0;
}

const GDB_REG_DESC* _Desc(I32 regNum) {
  auto it = GDB_RegsByNum.find(regNum);
  return it == GDB_RegsByNum.end() ? nullptr : &it->second;
}

int _ReadByIndex(I32 index, U64* value) {
  *value = 0;
  auto it = GDB_RegNumByIndex.find(index);
  if (it == GDB_RegNumByIndex.end()) return -1;
  U64 v = 0;
  U8 valid = 0;
  int r = GDB_ReadRegByNum(it->second, &v, &valid);
  GDB_REG_DESC& d = GDB_RegsByNum[it->second];
  if (r == 0) d.lastValue = v;
  if (d.indexCount > 1 && d.bitSize > 0) {
    I32 w = d.bitSize / d.indexCount;
    I32 k = GDB_PartByIndex[index];
    U64 mask = w >= 64 ? ~0ull : ((1ull << w) - 1);
    v = (k * w >= 64) ? 0 : (v >> (k * w)) & mask;
  }
  *value = v;
  return r;
}

int _WriteByIndex(I32 index, U64 value) {
  auto it = GDB_RegNumByIndex.find(index);
  if (it == GDB_RegNumByIndex.end()) return -1;
  auto dit = GDB_RegsByNum.find(it->second);
  if (dit == GDB_RegsByNum.end()) return -1;
  GDB_REG_DESC& d = dit->second;
  U64 v = value;
  if (d.indexCount >= 2 && d.bitSize > 0) {
    I32 w = d.bitSize / d.indexCount;
    I32 s = GDB_PartByIndex[index] * w;
    U64 mask = w >= 64 ? ~0ull : ((1ull << w) - 1);
    if (s < 64) v = (d.lastValue & ~(mask << s)) | ((value << s) & (mask << s));
    else v = d.lastValue;
  }
  if (GDB_WriteRegByNum(it->second, v) != 0) return -1;
  d.lastValue = v;
  return 0;
}

}  // namespace

// --- target description ------------------------------------------------------------

int GDB_ReadFeatureDocument(const char* annex, std::string* text, size_t limit) {
  text->clear();
  if (GDB_Feature("qXfer:features:read") != 1) return -1;
  const std::string chunk = GDB_Hex((U64)GDB_PacketSize());
  U64 offset = 0;
  for (;;) {
    std::string reply;
    std::string req = std::string("qXfer:features:read:") + annex + ":" + GDB_Hex(offset) + ", " + chunk;
    if (GDB_Exchange(req.c_str(), &reply) != 0) break;
    if (reply == "l") break;
    if (reply.empty() || (reply[0] != 'm' && reply[0] != 'l')) {
      // An error reply (E00 for an unknown annex) adds nothing.
      break;
    }
    std::string data;
    for (size_t i = 1; i < reply.size(); i++) {
      char c = reply[i];
      if (c == '}' && i + 1 < reply.size()) c = (char)(reply[++i] ^ 0x20);
      data.push_back(c);
    }
    *text += data;
    offset += data.size();
    if (reply[0] != 'm' || data.empty() || text->size() > limit) break;
  }
  return 0;
}

int GDB_ReadTargetXml(std::string* text) { return GDB_ReadFeatureDocument("target.xml", text, kMaxDescription); }

int GDB_ParseTargetXml(const std::string& text) {
  GDB_ClearRegisterList();
  DESC_READ r;
  r.open.push_back("target.xml");
  if (text.size() > kMaxDescription)
    r.error = "the target description is larger than " + std::to_string(kMaxDescription) + " bytes";
  else
    _ParseDocument(text, &r, true);
  if (r.error.empty() && GDB_RegList.empty()) r.error = "the target description names no registers";
  _descriptionError = r.error;
  if (r.error.empty()) return 0;
  GDB_Log("Target description refused: %s", r.error.c_str());
  GDB_ClearRegisterList();
  return -1;
}

const char* GDB_TargetXmlError(void) { return _descriptionError.c_str(); }

void GDB_AddRegister(I32 regNum, const std::string& name, I32 bitSize) {
  GDB_REG_DESC d;
  d.name = name;
  d.bitSize = bitSize;
  d.regNum = regNum;
  d.regId = -1;
  d.indexCount = 0;
  for (I32& i : d.indexes) i = -1;
  d.lastValue = 0;
  const GDB_SERVICES* s = GDB_GetServices();
  if (s->findRegister) {
    I32 id = -1, count = 0, idx[8];
    for (I32& i : idx) i = -1;
    if (s->findRegister(name.c_str(), &id, &count, idx) == 0) {
      d.regId = id;
      d.indexCount = count < 0 ? 0 : count > 8 ? 8 : count;
      for (I32 k = 0; k < d.indexCount; k++) d.indexes[k] = idx[k];
    }
  }
  GDB_RegsByNum[regNum] = d;
  GDB_RegList.push_back(regNum);
  for (I32 k = 0; k < d.indexCount; k++) {
    GDB_RegNumByIndex[d.indexes[k]] = regNum;
    GDB_IndexByRegNum[regNum] = d.indexes[k];
    GDB_PartByIndex[d.indexes[k]] = k;
  }
}

void GDB_PrintRegisterTable(void) {
  printf(" Index | Name            | BitSize | RegNum | LogicalIdx | IdxCnt | Idx0 | Idx1 | Idx2 | Idx3\n");
  printf(" ------+-----------------+---------+--------+------------+--------+------+------+------+------\n");
  for (size_t i = 0; i < GDB_RegList.size(); i++) {
    const GDB_REG_DESC* d = _Desc(GDB_RegList[i]);
    if (!d) continue;
    printf(" %5d | %15s | %7d | %6d | %10d | %6d | %4d | %4d | %4d | %4d\n", (int)i, d->name.c_str(), d->bitSize,
           d->regNum, d->regId, d->indexCount, d->indexes[0], d->indexes[1], d->indexes[2], d->indexes[3]);
  }
  fflush(stdout);
}

void GDB_ClearRegisterList(void) {
  _g = G_CACHE{};
  GDB_RegsByNum.clear();
  GDB_RegNumByIndex.clear();
  GDB_PartByIndex.clear();
  GDB_IndexByRegNum.clear();
  GDB_RegList.clear();
}

// --- register access ----------------------------------------------------------------

int GDB_SwapRegValue(I32 regNum, U64* value) {
  const GDB_REG_DESC* d = _Desc(regNum);
  if (!d) return -1;
  switch (d->bitSize) {
    case 8: return 0;
    case 16: *value = __builtin_bswap16((U16)*value); return 0;
    case 32: *value = __builtin_bswap32((U32)*value); return 0;
    case 64: *value = __builtin_bswap64(*value); return 0;
    default: return -1;
  }
}

void GDB_DropRegisterCache(void) { _g.valid = false; }

namespace {

// Fills the cache from one 'g' reply. Registers lie in it by ascending GDB
// number, each in its bit size; a shorter reply leaves the later ones out,
// and 'x' digits mark a register the server cannot read. False when the
// reply is no register block.
bool _FillFromG(void) {
  _g.values.clear();
  std::string reply;
  if (GDB_Exchange("g", &reply) != 0) return false;
  if (reply.empty() || GDB_ClassifyReply(reply) > 0 || (reply.size() & 1)) return false;
  size_t at = 0;
  for (const auto& kv : GDB_RegsByNum) {
    const GDB_REG_DESC& d = kv.second;
    if (d.bitSize <= 0 || (d.bitSize & 7)) break;  // the layout beyond it is unknown
    const size_t digits = (size_t)d.bitSize / 4;
    if (at + digits > reply.size()) break;
    if (d.bitSize <= 64) {
      // Each register on its own: one the server cannot read ('x' digits)
      // leaves the others usable.
      HEX_CURSOR field(reply.data() + at, digits);
      U64 v = field.Digits(digits);
      if (field.Finish() == HEX_OK) {
        if (_Endian() == 0) GDB_SwapRegValue(kv.first, &v);
        _g.values[kv.first] = v;
      }
    }
    at += digits;
  }
  return true;
}

// A register from the cache of the halted target, filled when needed. The
// first fill of a connection is checked against the PC read alone: a server
// whose block is laid out otherwise is asked register by register.
bool _ReadCached(I32 regNum, U64* value) {
  if (GDB_Running || _g.usable == 0) return false;
  if (!_g.valid) {
    if (!_FillFromG()) {
      _g.usable = 0;
      return false;
    }
    _g.valid = true;
    if (_g.usable < 0) {
      const GDB_SERVICES* s = GDB_GetServices();
      const I32 pcIndex = s->pcRegIndex ? s->pcRegIndex() : -1;
      auto it = GDB_RegNumByIndex.find(pcIndex);
      auto got = it == GDB_RegNumByIndex.end() ? _g.values.end() : _g.values.find(it->second);
      U64 pc = 0;
      U8 ok = 0;
      _g.usable = 0;
      if (got != _g.values.end() && GDB_ReadRegByNum(it->second, &pc, &ok) == 0 && ok && pc == got->second)
        _g.usable = 1;
      if (!_g.usable) {
        _g.valid = false;
        GDB_Log("The register block of 'g' does not match the target description; registers are read one by one");
        return false;
      }
    }
  }
  auto it = _g.values.find(regNum);
  if (it == _g.values.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace

namespace {

// A register reply too short or with other than hex digits: a protocol
// error, named for the command that asked.
int _MalformedRegisterReply(I32 regNum) {
  char text[120];
  snprintf(text, sizeof text, "Protocol error: the GDB server's reply to reading register %d is malformed", (int)regNum);
  GDB_ReportProtocolError(text);
  return -1;
}

}  // namespace

int GDB_ReadRegByNum(I32 regNum, U64* value, U8* valid) {
  if (valid) *valid = 0;
  const GDB_REG_DESC* d = _Desc(regNum);
  if (!d) return -1;
  if (_ReadCached(regNum, value)) {
    if (valid) *valid = 1;
    return 0;
  }
  std::string reply;
  if (GDB_Exchange(("p" + GDB_Hex((U64)regNum)).c_str(), &reply) != 0) return -1;
  if (GDB_ClassifyReply(reply) > 0) return -1;
  I32 digits = d->bitSize / 4;
  if (d->bitSize <= 0 || d->bitSize > 64 || digits == 0) return -1;
  HEX_CURSOR hex(reply);
  U64 v = hex.Digits((size_t)digits);
  char offending = 0;
  const HEX_STATUS status = hex.Finish(&offending);
  if (status == HEX_NOT_A_DIGIT && offending == 'x') return -1;  // the server cannot read it
  if (status != HEX_OK) return _MalformedRegisterReply(regNum);
  if (_Endian() == 0) GDB_SwapRegValue(regNum, &v);
  *value = v;
  if (valid) *valid = 1;
  return 0;
}

int GDB_ReadReg(I32 index, U64* value, U8* valid) {
  U64 v = 0;
  int r = _ReadByIndex(index, &v);
  *value = v;
  if (valid) *valid = r == 0 ? 1 : 0;
  return r == 0 ? 0 : -1;
}

int GDB_ReadRegs32(const U32* indexes, U32* values, U8* status, U32 count) {
  for (U32 i = 0; i < count; i++) {
    U64 v = 0;
    int r = _ReadByIndex((I32)indexes[i], &v);
    if (values) values[i] = (U32)v;
    if (status) status[i] = r == 0 ? 0 : 1;
  }
  return 0;
}

int GDB_ReadRegs64(const U32* indexes, U64* values, U8* status, U32 count) {
  for (U32 i = 0; i < count; i++) {
    U64 v = 0;
    int r = _ReadByIndex((I32)indexes[i], &v);
    if (values) values[i] = v;
    if (status) status[i] = r == 0 ? 0 : 1;
  }
  return 0;
}

int GDB_WriteRegByNum(I32 regNum, U64 value) {
  std::string text;
  const GDB_REG_DESC* d = _Desc(regNum);
  if (d) {
    U64 v = value;
    if (_Endian() == 0) GDB_SwapRegValue(regNum, &v);
    text = GDB_Hex(v);
    I32 digits = d->bitSize / 4;
    if ((I32)text.size() < digits) text.insert(0, (size_t)(digits - (I32)text.size()), '0');
  }
  std::string reply;
  int r = GDB_Exchange(("P" + GDB_Hex((U64)regNum) + "=" + text).c_str(), &reply);
  int result = (r == 0 && reply == "OK") ? 0 : -1;
  const GDB_SERVICES* s = GDB_GetServices();
  I32 pcIndex = s->pcRegIndex ? s->pcRegIndex() : -1;
  auto it = GDB_RegNumByIndex.find(pcIndex);
  if (pcIndex >= 0 && it != GDB_RegNumByIndex.end() && it->second == regNum) {
    GDB_PcCache.valid = 0;
    GDB_ReadPC();
  }
  return result;
}

int GDB_WriteRegs32(const U32* indexes, const U32* values, U8* status, U32 count) {
  for (U32 i = 0; i < count; i++) {
    int r = _WriteByIndex((I32)indexes[i], values[i]);
    if (status) status[i] = (U8)(r == 0 ? 0 : -1);
  }
  return 0;
}

int GDB_WriteRegs64(const U32* indexes, const U64* values, U8* status, U32 count) {
  for (U32 i = 0; i < count; i++) {
    int r = _WriteByIndex((I32)indexes[i], values[i]);
    if (status) status[i] = (U8)(r == 0 ? 0 : -1);
  }
  return 0;
}

int GDB_ReadPC(void) {
  if (GDB_PcCache.valid) return 0;
  const GDB_SERVICES* s = GDB_GetServices();
  I32 pcIndex = s->pcRegIndex ? s->pcRegIndex() : -1;
  auto it = GDB_RegNumByIndex.find(pcIndex);
  if (pcIndex < 0 || it == GDB_RegNumByIndex.end() || it->second < 0) return -1;
  U64 v = 0;
  U8 valid = 0;
  if (GDB_ReadRegByNum(it->second, &v, &valid) != 0) return -1;
  GDB_PcCache.value = v;
  GDB_PcCache.valid = 1;
  return 0;
}
