// symbol.cpp: CSymbol construction, the symbol cache, copying and the
// small state operations; children and expression texts; data locations
// and values (see the header).
#include "expr/symbol.h"

#include <QHash>
#include <QSet>
#include <QMutexLocker>
#include <cstring>

#include "elf/dwarf/dwarf_const.h"
#include "elf/parser/elf_api.h"
#include "elf/parser/elf_model.h"
#include "elf/parser/elf_query.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "foundation/app/appvars.h"
#include "foundation/data/ranges.h"
#include "proginfo/proginfo.h"

/* ---- process-wide state -------------------------------------------------------------- */

namespace {

QHash<QByteArray, CSymbol>& _Cache() {
  static QHash<QByteArray, CSymbol>* cache = new QHash<QByteArray, CSymbol>();
  return *cache;
}
// Keys of cached symbols whose location depends on the address (a
// location list): a hit takes their location anew for its own address.
QSet<QByteArray>& _ByPc() {
  static QSet<QByteArray>* keys = new QSet<QByteArray>();
  return *keys;
}
U64 _cacheStamp = 0;
U64 _instanceCounter = 0;

U32 _NextInstanceId() { return (U32)(_instanceCounter++ & 0xFFFFFFFFu); }

bool _IsProgramHandle(ELF_SYM_HANDLE h) { return h != 0 && (h >> 52) == 0xB23; }
bool _IsElfSymbol(ELF_SYM_HANDLE h) { return _IsProgramHandle(h) && ((h >> 51) & 1); }

U32 _ElfClassOf(ELF_SYM_HANDLE h) {
  if (!_IsProgramHandle(h)) return 0;
  U32 file = (U32)((h >> 49) & 3);
  if (file > 1) return 0;
  ELF_FILE* f = ELFAPI_GetProgramFile();
  return f ? ELFAPI_GetElfClass(f) : 0;
}

void _AppendRaw(QByteArray& key, const void* p, size_t n) { key.append((const char*)p, (qsizetype)n); }

// The identity of a symbol made from a handle, but for the address its
// location was asked for (the same for all but location lists).
QByteArray _HandleKey(ELF_SYM_HANDLE h, int index, const CSymbol* parent) {
  QByteArray key("H");
  const U64 p = (U64)(quintptr)parent;
  _AppendRaw(key, &h, 8);
  _AppendRaw(key, &index, 4);
  _AppendRaw(key, &p, 8);
  return key;
}

// The whole identity of a symbol made from a name, a type and a location.
QByteArray _NameKey(const QString& name, const CTypeDesc& type, const ELF_SYM_LOC& loc) {
  QByteArray key("N");
  key.append(name.toUtf8());
  key.append('\0');
  key.append(type.name.toUtf8());
  key.append('\0');
  ELF_SYM_LOC z = loc;
  DATAMGR_ZeroFill(z);
  _AppendRaw(key, &z, sizeof z);
  return key;
}

// The element or pointee type of a symbol's type, memoised for the loaded
// program (children of arrays and pointers are built again and again).
ELF_SYM_HANDLE _TargetTypeOf(ELF_SYM_HANDLE h) {
  static QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> memo;
  static U64 stamp = 0;
  if (stamp != ELFAPI_GetLoadStamp()) {
    stamp = ELFAPI_GetLoadStamp();
    memo.clear();
  }
  auto it = memo.constFind(h);
  if (it != memo.constEnd()) return it.value();
  const ELF_SYM_HANDLE e = ELFAPI_GetSymResolvedType(ELFAPI_GetSymResolvedType(h, true), false);
  memo.insert(h, e);
  return e;
}

// The resolved type of a handle, memoised for the loaded program.
ELF_SYM_HANDLE _ResolvedTypeOf(ELF_SYM_HANDLE h) {
  static QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> memo;
  static U64 stamp = 0;
  if (stamp != ELFAPI_GetLoadStamp()) {
    stamp = ELFAPI_GetLoadStamp();
    memo.clear();
  }
  auto it = memo.constFind(h);
  if (it != memo.constEnd()) return it.value();
  const ELF_SYM_HANDLE t = ELFAPI_GetSymResolvedType(h, true);
  memo.insert(h, t);
  return t;
}

CSymbol* _FindInCache(const QByteArray& key) {
  const U64 stamp = ELFAPI_GetLoadStamp();
  if (stamp != _cacheStamp) {
    _cacheStamp = stamp;
    _Cache().clear();
    _ByPc().clear();
  }
  auto it = _Cache().find(key);
  return it == _Cache().end() ? nullptr : &it.value();
}

ELF_SYM_LOC _EmptyLoc() { return DATAMGR_ZeroLocation(); }

ELF_SYM_LOC _OnePiece(I32 kind, I64 offset) {
  ELF_SYM_LOC l = _EmptyLoc();
  l.count = 1;
  l.pieces[0].kind = kind;
  l.pieces[0].offset = offset;
  return l;
}

QByteArray _Le64(U64 v) { return QByteArray((const char*)&v, 8); }

}  // namespace

// The byte order of the program a symbol comes from. Caller holds ProgramInfoMutex.
static bool _IsBigEndian(ELF_SYM_HANDLE h) {
  ELF_FILE* file = nullptr;
  if (!ELFAPI_HandleDie(h, &file) || !file) file = ELFAPI_GetProgramFile();
  return file && file->header && file->header->ident[5] == 2;
}

static I64 _FieldBitOffset(DwarfDie* die, U64 bits, bool bigEndian);

/* ---- construction -------------------------------------------------------------------- */

void CSymbol::_Reset() {
  handle = 0;
  name.clear();
  expression.clear();
  allowNullTarget = false;
  tag = typeTag = 0;
  type = CTypeDesc();
  elfClass = 0;
  size = bitSize = bitOffset = 0;
  index = 0;
  memberCount = baseCount = 0;
  children.clear();
  explicitParent.clear();
  parent = nullptr;
  heldParent.reset();
  value.clear();
  constValue.clear();
  textValue.clear();
  enumNames.clear();
  userFlags = QVariant();
  location = _EmptyLoc();
}

CSymbol::CSymbol() : location(_EmptyLoc()) { instanceId = _NextInstanceId(); }

CSymbol::CSymbol(ELF_SYM_HANDLE h, U64 pc, int idx, CSymbol* p) : location(_EmptyLoc()) {
  instanceId = _NextInstanceId();
  const QByteArray key = _HandleKey(h, idx, p);
  if (CSymbol* hit = _FindInCache(key)) {
    *this = *hit;
    instanceId = _NextInstanceId();
    if (_ByPc().contains(key)) {
      location = ELFAPI_GetSymLocation(handle, pc);
      DATAMGR_ZeroFill(location);
    }
    return;
  }
  if (_IsElfSymbol(h)) {
    elfClass = _ElfClassOf(h);
    type = CTypeDesc(elfClass, (U32)TB_UINT);
    handle = h;
    tag = DW_TAG_label;
    typeTag = DW_TAG_base_type;
    parent = p;
    index = idx;
    name = QString::fromLatin1(ELFAPI_GetSymDemangledName(h));
    size = ELFAPI_GetSymSize(h);
    location = ELFAPI_GetSymLocation(h, pc);
    DATAMGR_ZeroFill(location);
    constValue = GetConstValueBytes();
  } else {
    const ELF_SYM_HANDLE t = ELFAPI_GetSymResolvedType(h, true);
    elfClass = _ElfClassOf(h);
    const char* typeName = ELFAPI_GetSymTypeName(h);
    type = CTypeDesc(elfClass, typeName ? QString::fromLatin1(typeName) : QString(), t);
    parent = p;
    index = idx;
    handle = ELFAPI_GetSymTag(h) == DW_TAG_typedef ? t : h;
    tag = ELFAPI_GetSymTag(handle);
    typeTag = ELFAPI_GetSymTag(t);
    name = QString::fromLatin1(ELFAPI_GetSymDemangledName(handle));
    size = ELFAPI_GetSymSize(handle);
    {
      QMutexLocker lock(&ProgramInfoMutex);
      U8 found = 0;
      DwarfDie* die = ELFAPI_HandleDie(handle, nullptr);
      I64 bits = die ? ELFAPI_GetDieAttrValue(die, AT_bit_size, &found) : 0;
      bitSize = found && bits > 0 ? (U64)bits : 0;
      const I64 off = bitSize && !(ELFAPI_ConfigFlags & 1) ? _FieldBitOffset(die, bitSize, _IsBigEndian(handle))
                                                           : ELFAPI_GetSymBitOffset(handle);
      bitOffset = off < 0 ? 0 : (U64)off;
    }
    location = ELFAPI_GetSymLocation(handle, pc);
    DATAMGR_ZeroFill(location);
    constValue = GetConstValueBytes();
    if (t) InitTypeInfo(t, typeTag);
  }
  if (tag == DW_TAG_enumerator) {
    const ELF_SYM_HANDLE e = ELFAPI_GetSymParent(h);
    const char* en = ELFAPI_GetSymTypeName(e);
    type = CTypeDesc(elfClass, en ? QString::fromLatin1(en) : QString(), 0);
    typeTag = ELFAPI_GetSymTag(e);
  }
  if (tag == DW_TAG_member && bitSize != 0 &&
      (location.count == 0 || (location.count == 1 && location.pieces[0].kind == LOC_MEMBER_OFFSET)))
    _PlaceBitField();
  if (size == 0) size = type.size ? type.size : (U64)constValue.size();
  _Cache().insert(key, *this);
  // Bit-field members are placed from their offsets, never by address.
  if (tag != DW_TAG_member && ELFAPI_IsSymLocationByPc(handle)) _ByPc().insert(key);
}

CSymbol::CSymbol(const QString& n, const CTypeDesc& t, const ELF_SYM_LOC& loc) : location(_EmptyLoc()) {
  instanceId = _NextInstanceId();
  const QByteArray key = _NameKey(n, t, loc);
  if (CSymbol* hit = _FindInCache(key)) {
    *this = *hit;
    instanceId = _NextInstanceId();
    return;
  }
  name = n;
  expression = n;
  type = t;
  elfClass = t.elfClass;
  tag = typeTag = t.GetTag();
  size = t.size;
  location = loc;
  DATAMGR_ZeroFill(location);
  constValue = GetConstValueBytes();
  if (!t.declarators.isEmpty() && (t.declarators.last() == QLatin1String("*") || t.IsReference()))
    memberCount = 1;
  else if (!t.declarators.isEmpty() && t.declarators.last() == QLatin1String("["))
    memberCount = (U32)t.elemCount;
  else if (t.IsReference())
    memberCount = 1;
  _Cache().insert(key, *this);
}

CSymbol::CSymbol(const CSymbol& other) : location(_EmptyLoc()) {
  instanceId = _NextInstanceId();
  *this = other;
}

CSymbol& CSymbol::operator=(const CSymbol& o) {
  if (this == &o) return *this;
  _CopyFields(o);
  // Deep copy: the other's children may be this symbol's descendants, so
  // copy them before the old table goes.
  std::map<int, std::unique_ptr<CSymbol>> copies;
  for (const auto& c : o.children) {
    std::unique_ptr<CSymbol> child(new CSymbol());
    *child = *c.second;
    copies[c.first] = std::move(child);
  }
  children.swap(copies);
  for (auto& c : children) c.second->parent = this;
  return *this;
}

void CSymbol::_CopyFields(const CSymbol& o) {
  const std::shared_ptr<CSymbol> keep = heldParent;  // o may hang from it
  heldParent = o.heldParent;
  name = o.name;
  expression = o.expression;
  enumNames = o.enumNames;
  userFlags = o.userFlags;
  textValue = o.textValue;
  location = o.location;
  size = o.size;
  tag = o.tag;
  typeTag = o.typeTag;
  type = o.type;
  elfClass = o.elfClass;
  bitSize = o.bitSize;
  bitOffset = o.bitOffset;
  memberCount = o.memberCount;
  baseCount = o.baseCount;
  value = o.value;
  constValue = o.constValue;
  handle = o.handle;
  index = o.index;
  instanceId = o.instanceId;
  parent = o.parent;
  explicitParent = o.explicitParent;
  allowNullTarget = o.allowNullTarget;
}

void CSymbol::AdoptParent(const CSymbol& p, int depth) {
  std::shared_ptr<CSymbol> copy(new CSymbol());
  copy->_CopyFields(p);
  const CSymbol* grand = p.GetParent(true);
  if (grand && grand != &p && !p.heldParent && depth < 1000) copy->AdoptParent(*grand, depth + 1);
  heldParent = copy;
  parent = nullptr;
  explicitParent.clear();
  explicitParent.append(copy.get());
  expression.clear();
}

CSymbol::CSymbol(CSymbol&& other) noexcept : location(_EmptyLoc()) {
  instanceId = _NextInstanceId();
  *this = std::move(other);
}

CSymbol& CSymbol::operator=(CSymbol&& o) noexcept {
  // Never given a descendant of this symbol (its old children go to o).
  if (this == &o) return *this;
  heldParent.swap(o.heldParent);
  name.swap(o.name);
  expression.swap(o.expression);
  enumNames.swap(o.enumNames);
  userFlags.swap(o.userFlags);
  textValue.swap(o.textValue);
  location = o.location;
  size = o.size;
  tag = o.tag;
  typeTag = o.typeTag;
  std::swap(type, o.type);
  elfClass = o.elfClass;
  bitSize = o.bitSize;
  bitOffset = o.bitOffset;
  memberCount = o.memberCount;
  baseCount = o.baseCount;
  value.swap(o.value);
  constValue.swap(o.constValue);
  handle = o.handle;
  index = o.index;
  instanceId = o.instanceId;
  parent = o.parent;
  explicitParent.swap(o.explicitParent);
  allowNullTarget = o.allowNullTarget;
  children.swap(o.children);
  for (auto& c : children) c.second->parent = this;
  for (auto& c : o.children) c.second->parent = &o;
  return *this;
}

CSymbol::~CSymbol() = default;

bool CSymbol::IsValid() const { return !name.isEmpty() || !type.GetName(2).isEmpty(); }

CSymbol& CSymbol::GetEmptySymbol() {
  static CSymbol* empty = new CSymbol();
  return *empty;
}

void CSymbol::ClearCache() {
  _Cache().clear();
  _ByPc().clear();
}
int CSymbol::CacheSize() { return _Cache().size(); }

int CSymbol::InitTypeInfo(ELF_SYM_HANDLE t, U32 tt) {
  switch (tt) {
    case DW_TAG_base_type:
      return 0;
    case DW_TAG_array_type: {
      const ELF_ARRAY_INFO a = ELFAPI_GetSymArrayInfo(t);
      if (a.dimCount != 0) {
        type.arrayBytes = a.totalSize;
        type.elemSize = a.elementSize;
        type.elemCount = a.elementCount;
        type.dimCount = a.dimCount > (U64)TYPEDESC_MAX_DIMS ? (U64)TYPEDESC_MAX_DIMS : a.dimCount;
        for (U64 i = 0; i < type.dimCount; i++) type.dims[i] = a.dims[i];
      }
      size = type.arrayBytes;
      // An array of more elements than a count holds (rows of rows of more
      // than four billion in all, on a 64-bit core) counts as many as it
      // can hold, not what is left above 2^32.
      memberCount = (U32)qMin<U64>(type.elemCount, 0xFFFFFFFFull);
      return 0;
    }
    case DW_TAG_structure_type:
    case DW_TAG_class_type: {
      memberCount = (U32)ELF_GetSymMemberCount(t);
      QMutexLocker lock(&ProgramInfoMutex);
      baseCount = ELFAPI_GetSymBaseClassCount(t);
      return 0;
    }
    case DW_TAG_enumeration_type: {
      if (size < 1 || size > 8) size = EXPR_GetEnumSize();
      const int n = ELF_GetSymMemberCount(t);
      for (int k = 0; k < n; k++) {
        const ELF_SYM_HANDLE m = ELFAPI_GetSymMember(t, (U32)k);
        const QString mn = ELF_GetSymName(m);
        U64 len = 0;
        QByteArray bytes;
        {
          QMutexLocker lock(&ProgramInfoMutex);
          const U8* b = ELFAPI_GetSymConstValue(m, &len);
          if (b && len) bytes = QByteArray((const char*)b, (qsizetype)len);
        }
        if (mn.isEmpty() || bytes.isEmpty()) continue;
        I64 key = 0;
        memcpy(&key, bytes.constData(), bytes.size() < 8 ? (size_t)bytes.size() : 8);
        enumNames.insert(key, mn);
      }
      return 0;
    }
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
      memberCount = 1;
      return 0;
    case DW_TAG_union_type:
      memberCount = (U32)ELF_GetSymMemberCount(t);
      return 0;
    case DW_TAG_subprogram: {
      const CAddrRange r = ELF_GetSymAddrRange(handle);
      size = r.size;
      return 0;
    }
    default:
      return -1;
  }
}

CSymbol* CSymbol::_LocationParent() const {
  if (!explicitParent.isEmpty() && explicitParent.first() != this) return explicitParent.first();
  return parent;
}

// A bit field's first bit in memory order (from the least significant bit
// of the first byte on a little-endian target, from the most significant
// on a big-endian one), counted from its member offset: DWARF's data bit
// offset as it stands, or from the older form, which counts from the most
// significant bit of a storage unit at the member offset.
static I64 _FieldBitOffset(DwarfDie* die, U64 bits, bool bigEndian) {
  if (!die) return 0;
  U8 found = 0;
  const I64 data = ELFAPI_GetDieAttrValue(die, AT_data_bit_offset, &found);
  if (found) return data;
  const I64 msb = ELFAPI_GetDieAttrValue(die, AT_bit_offset, &found);
  if (!found) return 0;
  if (bigEndian) return msb;
  const I64 unit = ELFAPI_GetDieAttrValue(die, AT_byte_size, &found);
  return found ? 8 * unit - msb - (I64)bits : msb;
}

// The storage unit of a bit field: the smallest 1-, 2-, 4- or 8-byte unit
// holding its bits, moved back when it would pass the end of the parent. A
// member offset the debug information gives (older forms) counts in. The
// unit's value is read as the target's number, so the field's lowest bit
// lies above the unit's end bits on a big-endian target, above its start
// bits on a little-endian one.
void CSymbol::_PlaceBitField() {
  ELF_SYM_LOC l = _OnePiece(LOC_MEMBER_OFFSET, 0);
  U64 bitPos = bitOffset;
  if (location.count == 1 && location.pieces[0].kind == LOC_MEMBER_OFFSET && location.pieces[0].offset > 0)
    bitPos += 8 * (U64)location.pieces[0].offset;
  const CSymbol* q = _LocationParent();
  if (!q) {
    location = l;
    return;
  }
  U64 first = bitPos / 8;
  const U64 last = (bitPos + bitSize - 1) / 8;
  const U64 span = last - first + 1;
  U64 width = span == 3 ? 4 : (span >= 5 && span <= 7) ? 8 : span;
  U64 bit = bitPos % 8;
  if (first + width > q->size && q->size >= width) {
    const U64 excess = first + width - q->size;
    first -= excess;
    bit += 8 * excess;
  }
  size = width;
  bitOffset = bit;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    if (!(ELFAPI_ConfigFlags & 1) && _IsBigEndian(handle))
      bitOffset = 8 * (first + width) - (bitPos + bitSize);
  }
  l.pieces[0].offset = (I64)first;
  location = l;
}

void CSymbol::SetName(const QString& n) {
  name = n;
  expression.clear();
}

void CSymbol::SetParent(CSymbol* s) {
  parent = nullptr;
  explicitParent.clear();
  if (s && s->IsValid()) explicitParent.append(s);
  expression.clear();
}

void CSymbol::MarkAsRoot() { userFlags = QVariant((uint)(userFlags.toUInt() | ROOT_FLAG)); }

bool CSymbol::IsRoot() const { return userFlags.isValid() && (userFlags.toUInt() & ROOT_FLAG) != 0; }

/* ---- children ------------------------------------------------------------------------ */

CSymbol& CSymbol::GetChild(U32 i, bool flatten) {
  if (i >= memberCount + baseCount && typeTag != DW_TAG_pointer_type) return GetEmptySymbol();
  // Rows of a multi-dimensional array are kept apart from its elements.
  const bool row = typeTag == DW_TAG_array_type && !flatten && type.dimCount > 1;
  const int key = row ? -(int)i - 1 : (int)i;
  auto it = children.find(key);
  if (it != children.end()) return *it->second;
  std::unique_ptr<CSymbol> child(new CSymbol());
  switch (typeTag) {
    case DW_TAG_array_type:
      _MakeArrayElement(*child, i, row);
      break;
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type:
      if (i < memberCount) {
        const ELF_SYM_HANDLE t = _ResolvedTypeOf(handle);
        *child = CSymbol(ELFAPI_GetSymMember(t, i), (U64)-1, (int)i, this);
        if (typeTag == DW_TAG_union_type) child->location = _OnePiece(LOC_MEMBER_OFFSET, 0);
      } else {
        _MakeBaseClassGroup(*child, i - memberCount);
      }
      break;
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
      _MakePointerTarget(*child, i);
      break;
    default:
      break;
  }
  if (!child->IsValid()) return GetEmptySymbol();
  child->parent = this;
  CSymbol& stored = *child;
  children[key] = std::move(child);
  return stored;
}

void CSymbol::_MakeBaseClassGroup(CSymbol& out, U32 k) {
  out = CSymbol();
  ELF_SYM_HANDLE t = ELF_IsDieHandle(handle) ? ELFAPI_GetSymResolvedType(handle, true) : 0;
  ELF_SYM_HANDLE b;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    b = ELFAPI_GetSymBaseClass(t, k);
  }
  out = CSymbol(b, (U64)-1, (int)(k + memberCount), this);
  out.name = QStringLiteral("<inherited members>");
  out.expression.clear();
}

// A later element, row or target is a copy of the first one built.
// Elements and rows of one array each copy their own kind.
void CSymbol::_MakeSiblingCopy(CSymbol& out, U32 i) const {
  const CSymbol* from = children.begin()->second.get();
  if (typeTag == DW_TAG_array_type) {
    const bool row = out.type.dimCount > 0;
    for (const auto& c : children)
      if ((c.second->type.dimCount > 0) == row) {
        from = c.second.get();
        break;
      }
  }
  out = *from;
  out.index = (I32)i;
  out.instanceId = _NextInstanceId();
}

void CSymbol::_MakeArrayElement(CSymbol& out, U32 i, bool row) {
  out = CSymbol();
  // A sibling of the same shape is copied rather than built again from the
  // program information: a row of a multi-dimensional array, or an element
  // (no dimensions left, also the element of a one-dimensional array).
  const CSymbol* sibling = nullptr;
  for (const auto& c : children)
    if (row ? c.second->type.dimCount + 1 == type.dimCount : c.second->type.dimCount == 0) {
      sibling = c.second.get();
      break;
    }
  if (sibling) {
    out = *sibling;
    // Nothing of the sibling's own data: its members and value are its own.
    out.children.clear();
    out.value.clear();
    out.index = (I32)i;
    out.instanceId = _NextInstanceId();
  } else if (row) {
    out = *this;
    out.children.clear();
    out.type = type.GetTargetType();
    out.memberCount = (U32)out.type.elemCount;
    out.size = out.type.arrayBytes;
    out.index = (I32)i;
    out.instanceId = _NextInstanceId();
    out.handle = 0;
  } else {
    ELF_SYM_HANDLE e = _TargetTypeOf(handle);
    if (!e) e = FindSymbolHandleByName(type.bareName);
    if (e)
      out = CSymbol(e, (U64)-1, (int)i, this);
    else
      out = CSymbol(QString(), type.GetTargetType(), _EmptyLoc());
  }
  ELF_SYM_LOC l = _OnePiece(LOC_MEMBER_OFFSET, (I64)(out.size * i));
  out.SetDataLocation(l);
  if (row)
    out.name = QStringLiteral("[") + QString::number(i) + QStringLiteral("]");
  else
    out.name = GetArrayIndexText(type, (int)i);
  out.index = (I32)i;
  out.expression.clear();
}

void CSymbol::_MakePointerTarget(CSymbol& out, U32 i) {
  out = CSymbol();
  if (!children.empty()) {
    _MakeSiblingCopy(out, i);
  } else {
    ELF_SYM_HANDLE e = _TargetTypeOf(handle);
    if (!e) e = FindSymbolHandleByName(type.bareName);
    if (e)
      out = CSymbol(e, (U64)-1, (int)i, this);
    else
      out = CSymbol(QString(), type.GetTargetType(), _EmptyLoc());
  }
  // A target of void has no size of its own; it steps by one byte.
  const U64 step = out.size ? out.size : 1;
  out.SetDataLocation(_OnePiece(LOC_PARENT_VALUE, (I64)(step * i)));
  out.name = QStringLiteral("[") + QString::number(i) + QStringLiteral("]");
  out.index = (I32)i;
  out.expression.clear();
}

QString CSymbol::GetArrayIndexText(const CTypeDesc& t, int k) {
  const U64 n = t.dimCount;
  if (n == 0) return QString();
  QString s = QStringLiteral("[");
  for (U64 d = 0; d < n; d++) {
    U32 p = 1;
    for (U64 e = d + 1; e < n; e++)
      if (t.dims[e]) p *= (U32)t.dims[e];
    const U32 dim = (U32)t.dims[d];
    // A dimension of 0 (flexible) shows the index unreduced.
    const U32 c = dim ? ((U32)k / p) % dim : (U32)k / p;
    if (d) s += QStringLiteral("][");
    s += QString::number(c);
  }
  return s + QStringLiteral("]");
}

CSymbol& CSymbol::GetMemberByName(const QString& n) {
  if (n.isEmpty()) return GetEmptySymbol();
  const ELF_SYM_HANDLE t = _ResolvedTypeOf(handle);
  // The member path of a name in a type holds for the loaded program.
  struct Path {
    U32 step[10];
    bool found;
  };
  static QHash<QPair<ELF_SYM_HANDLE, QString>, Path> memo;
  static U64 stamp = 0;
  if (stamp != ELFAPI_GetLoadStamp()) {
    stamp = ELFAPI_GetLoadStamp();
    memo.clear();
  }
  const QPair<ELF_SYM_HANDLE, QString> key(t, n);
  auto it = memo.constFind(key);
  Path path;
  if (it != memo.constEnd()) {
    path = it.value();
  } else {
    for (U32& p : path.step) p = (U32)-1;
    const QByteArray u = n.toUtf8();
    path.found = ELFAPI_FindMemberByName(t, u.constData(), 10, path.step, 0) != 0;
    memo.insert(key, path);
  }
  if (!path.found) return GetEmptySymbol();
  CSymbol* s = this;
  for (int i = 0; i < 10 && path.step[i] != (U32)-1; i++) {
    s = &s->GetChild(path.step[i], true);
    if (!s->IsValid()) return GetEmptySymbol();
  }
  return *s;
}

CSymbol& CSymbol::FindByInstanceId(U64 id, int depth) {
  if (depth > 1000) return GetEmptySymbol();
  for (auto& c : children)
    if (c.second->instanceId == id) return *c.second;
  for (auto& c : children) {
    CSymbol& r = c.second->FindByInstanceId(id, depth + 1);
    if (r.IsValid()) return r;
  }
  return GetEmptySymbol();
}

CSymbol* CSymbol::GetParent(bool ignoreRoot) const {
  if (!ignoreRoot && IsRoot()) return nullptr;
  if (!explicitParent.isEmpty()) return explicitParent.first() == this ? nullptr : explicitParent.first();
  return parent;
}

const CSymbol* CSymbol::GetRoot() const {
  const CSymbol* s = this;
  for (int guard = 0; guard < 100000; guard++) {
    if (s->IsRoot()) return s;
    const CSymbol* p = s->GetParent(false);
    if (!p || p == s) return s;
    s = p;
  }
  return s;
}

bool CSymbol::IsBehindPointer() const {
  if (IsRoot()) return false;
  const CSymbol* s = GetParent(false);
  for (int guard = 0; s && guard < 100000; guard++) {
    if (s->typeTag == DW_TAG_pointer_type) return true;
    if (s->IsRoot()) return false;
    const CSymbol* p = s->GetParent(false);
    if (p == s) return false;
    s = p;
  }
  return false;
}

U32 CSymbol::GetAnonymousNumber() const {
  const CSymbol* p = GetParent(false);
  if (IsRoot() || !p) return 0;
  U32 n = 0;
  for (int j = 0; j < index; j++) {
    auto it = p->children.find(j);
    if (it == p->children.end() || it->second->name.isEmpty()) n++;
  }
  return n;
}

QString CSymbol::GetName() const {
  if (!name.isEmpty()) return name;
  return QStringLiteral("<<anonymous>_") + QString::number(GetAnonymousNumber()) + QStringLiteral(">");
}

QString CSymbol::GetExpression() {
  if (expression.isEmpty()) expression = GetFullExpression(0);
  return expression;
}

QString CSymbol::GetFullExpression(int depth) const {
  const QString n = GetName();
  const CSymbol* p = GetParent(false);
  if (p && p->name == QLatin1String("<inherited members>")) p = p->GetParent(false);
  if (depth >= 21) return n;
  if (!p) {
    if (!handle) return n;
    // The answer per handle and name holds for the loaded program.
    static QHash<QPair<ELF_SYM_HANDLE, QString>, QString> memo;
    static U64 memoStamp = 0;
    if (memoStamp != ELFAPI_GetLoadStamp()) {
      memoStamp = ELFAPI_GetLoadStamp();
      memo.clear();
    }
    const QPair<ELF_SYM_HANDLE, QString> key(handle, n);
    auto it = memo.constFind(key);
    if (it != memo.constEnd()) return it.value();
    QString text = n;
    if (ELF_FindSymbolsByName(n, true, true, false, false, false).size() > 1) {
      QString prefix;
      {
        QMutexLocker lock(&ProgramInfoMutex);
        prefix = ELF_GetSymScopePrefix(handle);
      }
      if (!prefix.isEmpty()) text = prefix + QStringLiteral("::") + n;
    }
    memo.insert(key, text);
    return text;
  }
  const CSymbol* g = p->GetParent(false);
  auto paren = [](const QString& t) { return t.isEmpty() ? t : QStringLiteral("(") + t + QStringLiteral(")"); };
  if (g && g->typeTag == DW_TAG_pointer_type) return paren(g->GetFullExpression(depth + 1)) + QStringLiteral("->") + n;
  if (g && g->typeTag == DW_TAG_reference_type) return paren(g->GetFullExpression(depth + 1)) + QStringLiteral(".") + n;
  if ((p->typeTag == DW_TAG_pointer_type || p->typeTag == DW_TAG_reference_type || p->typeTag == DW_TAG_array_type) && n.contains(QLatin1Char('[')))
    return p->GetFullExpression(depth + 1) + n;
  if (p->typeTag == DW_TAG_pointer_type) return paren(p->GetFullExpression(depth + 1)) + QStringLiteral("->") + n;
  return paren(p->GetFullExpression(depth + 1)) + QStringLiteral(".") + n;
}

ELF_SYM_HANDLE CSymbol::FindSymbolHandleByName(const QString& n) {
  if (n.isEmpty()) return 0;
  const ELF_SYM_HANDLES list = ELF_FindSymbolsByName(n, false, false, true, false, true);
  return list.isEmpty() ? 0 : list.first();
}

/* ---- data location ------------------------------------------------------------------- */

// The variable whose place this symbol's place is a part of: the top of its
// parents, whatever row of a window marks itself the root of what it shows
// (a watched member is still a part of its variable).
const CSymbol* CSymbol::_PlaceOwner() const {
  const CSymbol* s = this;
  for (int guard = 0; guard < 100000; guard++) {
    const CSymbol* p = s->GetParent(true);
    if (!p || p == s) return s;
    s = p;
  }
  return s;
}

bool CSymbol::IsLocal() const {
  const CSymbol* r = _PlaceOwner();
  return r->name == QLatin1String("this") || EXPR_IsLocalHandle(r->handle);
}

// Whether a symbol lies in a function, asked once per handle and loaded
// program (every location and address of a symbol asks again).
bool EXPR_IsLocalHandle(ELF_SYM_HANDLE h) {
  if (!h) return false;
  static QHash<ELF_SYM_HANDLE, bool> memo;
  static U64 memoStamp = 0;
  if (memoStamp != ELFAPI_GetLoadStamp()) {
    memoStamp = ELFAPI_GetLoadStamp();
    memo.clear();
  }
  auto it = memo.constFind(h);
  if (it != memo.constEnd()) return it.value();
  const bool local = ELF_IsLocalSymbol(h);
  memo.insert(h, local);
  return local;
}

ELF_SYM_LOC CSymbol::GetDataLocation() const {
  if (handle && ELF_IsFunction(handle)) {
    const CAddrRange r = ELF_GetSymAddrRange(handle);
    if (r.start == (U64)-1) return _EmptyLoc();
    ELF_SYM_LOC l = _OnePiece(LOC_ADDR, 0);
    l.pieces[0].address = r.start;
    return l;
  }
  const EXPR_SERVICES& s = EXPR_Services();
  const int frames = s.frameCount ? s.frameCount() : 0;
  if (IsLocal()) {
    const CSymbol* r = _PlaceOwner();
    ELF_SYM_HANDLE f = 0;
    {
      static const U32 tags[2] = {DW_TAG_subprogram, DW_TAG_inlined_subroutine};
      static QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE> memo;
      static U64 memoStamp = 0;
      QMutexLocker lock(&ProgramInfoMutex);
      if (memoStamp != ELFAPI_GetLoadStamp()) {
        memoStamp = ELFAPI_GetLoadStamp();
        memo.clear();
      }
      if (r->handle) f = ELF_FindEnclosingScope(r->handle, 2, tags, memo);
    }
    if (f) {
      int chosen = -2;
      EXPR_FRAME fr;
      const int sel = s.selectedFrame ? s.selectedFrame() : -1;
      if (sel >= 0 && s.getFrame && s.getFrame(sel, &fr) && fr.func == f)
        chosen = sel;
      else if (s.execStateFunc && s.execStateFunc() == f)
        chosen = 0;
      else if (s.findFrameByFunction) {
        const int k = s.findFrameByFunction(f);
        if (k >= 0) chosen = k;
      }
      if (chosen != -2) return EvaluateLocationInFrame(chosen < frames ? chosen : -1);
    }
  }
  return EvaluateLocationInFrame(frames > 0 ? 0 : -1);
}

// A place of no piece kept: the value is optimised out.
static ELF_SYM_LOC _NoPlace() {
  ELF_SYM_LOC l = _EmptyLoc();
  l.count = 1;
  return l;
}

// An aggregate or a value over 8 bytes whose place is a composite of
// pieces keeps that place as it stands: each of its parts is computed on
// its own (the pieces it lies in), so that one optimised out leaves the
// others their values. A composite of no place at all is optimised out
// whole.
static bool _KeepsComposite(const CSymbol& s, ELF_SYM_LOC* l) {
  if (l->count != 1 || l->pieces[0].kind != LOC_EXPR) return false;
  if (s.size <= 8 && s.typeTag != DW_TAG_array_type && s.typeTag != DW_TAG_class_type && s.typeTag != DW_TAG_structure_type && s.typeTag != DW_TAG_union_type) return false;
  ELF_VALUE_EXPR ops;
  if (!ELFAPI_GetInternedValueExpr((U32)l->pieces[0].value, &ops) || !ELFAPI_CompositeSize(ops)) return false;
  if (ELFAPI_IsCompositeKeptNowhere(ops)) *l = _NoPlace();
  return true;
}

ELF_SYM_LOC CSymbol::EvaluateLocationInFrame(int frameIndex) const {
  const EXPR_SERVICES& s = EXPR_Services();
  EXPR_FRAME fr;
  if (frameIndex < 0 || !s.getFrame || !s.getFrame(frameIndex, &fr)) {
    fr = EXPR_FRAME();
    frameIndex = -1;
  }
  ELF_SYM_LOC l = location;
  // A member, element or pointer target lies where its parent's place puts
  // it: only a variable's own place depends on the frame's address (a
  // member's debug information holds its offset, which the symbol has
  // placed already, a bit-field's at its storage unit).
  const bool part = l.count > 0 && (l.pieces[0].kind == LOC_MEMBER_OFFSET || l.pieces[0].kind == LOC_PARENT_VALUE);
  if (handle && !part && IsLocal()) {
    l = ELFAPI_GetSymLocation(handle, fr.pcValid ? fr.pc : (U64)-1);
    DATAMGR_ZeroFill(l);
    if (l.count > 0 && l.pieces[0].kind == LOC_FRAME_BASE && fr.frameBaseUnsure)
      qWarning("%s", qPrintable(QStringLiteral("Data location of local symbol ") + GetName() +
                                QStringLiteral(" depends on unsure frame base pointer")));
    if (l.count == 0) l = location;
  }
  if (_KeepsComposite(*this, &l)) return l;
  if (s.evaluatePiece)
    for (int i = 0; i < l.count && i < 2; i++) {
      // A piece keeps the bytes it holds of the object, wherever its
      // register was found.
      const U64 bytes = l.pieces[i].size;
      l.pieces[i] = s.evaluatePiece(frameIndex, l.pieces[i]);
      if (bytes && !l.pieces[i].size) l.pieces[i].size = bytes;
    }
  if (l.count > 0 && l.pieces[0].kind == LOC_MEMBER_OFFSET) {
    const CSymbol* q = _LocationParent();
    if (!q) return l;
    return _PartAt(q->EvaluateLocationInFrame(frameIndex), l.pieces[0].offset, frameIndex);
  }
  if (l.count > 0 && l.pieces[0].kind == LOC_PARENT_VALUE) {
    const CSymbol* q = _LocationParent();
    if (!q) return _EmptyLoc();
    // A pointer the program keeps nowhere: its target is the object it
    // names, placed at this frame's address.
    const ELF_SYM_LOC p = q->EvaluateLocationInFrame(frameIndex);
    if (p.count == 1 && p.pieces[0].kind == LOC_IMPLICIT_POINTER) {
      const ELF_SYM_HANDLE object = q->handle ? ELFAPI_GetDieHandleAt(q->handle, p.pieces[0].address) : 0;
      if (!object) return _NoPlace();
      ELF_SYM_LOC o = ELFAPI_GetSymLocation(object, fr.pcValid ? fr.pc : (U64)-1);
      DATAMGR_ZeroFill(o);
      if (o.count == 0) return _NoPlace();
      ELF_VALUE_EXPR ops;
      const bool composite = o.count == 1 && o.pieces[0].kind == LOC_EXPR &&
                             ELFAPI_GetInternedValueExpr((U32)o.pieces[0].value, &ops) && ELFAPI_CompositeSize(ops);
      if (!composite && s.evaluatePiece)
        for (int i = 0; i < o.count && i < 2; i++) o.pieces[i] = s.evaluatePiece(frameIndex, o.pieces[i]);
      return _PartAt(o, p.pieces[0].offset + l.pieces[0].offset, frameIndex);
    }
    bool ok = false;
    const U64 v = q->GetValueU64(ok);
    if (!ok || (v == 0 && !allowNullTarget)) return _EmptyLoc();
    const I64 off = l.pieces[0].offset;
    l.pieces[0].kind = LOC_ADDR;
    l.pieces[0].address = v + (U64)off;
    l.pieces[0].reg = 0;
    l.pieces[0].offset = 0;
    return l;
  }
  return l;
}

ELF_SYM_LOC CSymbol::_PartAt(ELF_SYM_LOC m, I64 offset, int frameIndex) const {
  ELF_VALUE_EXPR ops, part;
  if (m.count == 1 && m.pieces[0].kind == LOC_EXPR && ELFAPI_GetInternedValueExpr((U32)m.pieces[0].value, &ops) &&
      ELFAPI_CompositeSize(ops)) {
    // A part of a composite: the pieces it lies in, computed on their own.
    if (offset < 0 || ELFAPI_SliceComposite(ops, (U64)offset, size, &part) != 0) return _NoPlace();
    m.pieces[0].value = ELFAPI_InternValueExpr(part);
    m.pieces[0].size = size;
    const EXPR_SERVICES& s = EXPR_Services();
    if (_KeepsComposite(*this, &m) || !s.evaluatePiece) return m;
    m.pieces[0] = s.evaluatePiece(frameIndex, m.pieces[0]);
    return m;
  }
  if (m.count == 1 && offset >= 0) {
    const U64 held = m.pieces[0].size;
    // A place that holds only the first bytes of the object (a piece): a
    // part past them is kept nowhere.
    if (held && (U64)offset + size > held) return _NoPlace();
    // A part of a register other than its low bytes: those bytes of it,
    // computed (a register has no place at a byte offset to read from).
    const CSymbol* q = _LocationParent();
    const U64 whole = held ? held : q ? q->size : 0;
    if (m.pieces[0].kind == LOC_REG && offset > 0 && whole && whole <= 8 && m.pieces[0].reg >= 0) {
      ELF_VALUE_EXPR reg, part;
      ELF_VALUE_OP op;
      const U32 r = (U32)m.pieces[0].reg;
      op.atom = r < 32 ? (U8)(DW_OP_reg0 + r) : (U8)DW_OP_regx;
      op.operand1 = r < 32 ? 0 : r;
      reg.append(op);
      op = ELF_VALUE_OP();
      op.atom = DW_OP_piece;
      op.operand1 = whole;
      reg.append(op);
      if (ELFAPI_SliceComposite(reg, (U64)offset, size, &part) != 0) return _NoPlace();
      m.pieces[0].kind = LOC_EXPR;
      m.pieces[0].value = ELFAPI_InternValueExpr(part);
      m.pieces[0].size = size;
      m.pieces[0].reg = 0;
      m.pieces[0].offset = 0;
      const EXPR_SERVICES& s = EXPR_Services();
      if (s.evaluatePiece) m.pieces[0] = s.evaluatePiece(frameIndex, m.pieces[0]);
      return m;
    }
    // A constant's bytes at the part's offset.
    if (m.pieces[0].kind == LOC_CONST) {
      if ((U64)offset + size > 8) return _NoPlace();
      m.pieces[0].value = offset ? m.pieces[0].value >> (8 * offset) : m.pieces[0].value;
      m.pieces[0].size = 0;
      return m;
    }
  }
  // A part of a value in two pieces: the piece it lies in wholly.
  const U64 first = m.pieces[0].size;
  if (m.count == 2 && first && offset >= 0 && m.pieces[1].size) {
    if ((U64)offset + size <= first) {
      m.count = 1;
    } else if ((U64)offset >= first && (U64)offset - first + size <= m.pieces[1].size) {
      m.pieces[0] = m.pieces[1];
      offset -= (I64)first;
      m.count = 1;
    }
    if (m.count == 1) memset(&m.pieces[1], 0, sizeof m.pieces[1]);
  }
  if (m.count == 1) {
    switch (m.pieces[0].kind) {
      case 2: case 3: m.pieces[0].address += (U64)offset; break;
      case 5: case 6: case 10: case 11: m.pieces[0].offset += offset; break;
      default: break;
    }
  }
  return m;
}

void CSymbol::SetDataLocation(const ELF_SYM_LOC& loc) {
  location = loc;
  DATAMGR_ZeroFill(location);
  if (constValue.isEmpty() && location.count > 0 && location.pieces[0].kind == LOC_CONST &&
      !ELFAPI_IsMixedLocation(location))
    constValue = _Le64(location.pieces[0].value);
}

QByteArray CSymbol::GetConstValueBytes() const {
  if (location.count > 0 && location.pieces[0].kind == LOC_CONST && !ELFAPI_IsMixedLocation(location))
    return _Le64(location.pieces[0].value);
  if (handle) {
    QMutexLocker lock(&ProgramInfoMutex);
    U64 len = 0;
    const U8* b = ELFAPI_GetSymConstValue(handle, &len);
    if (b && len) return QByteArray((const char*)b, (qsizetype)len);
  }
  return QByteArray();
}

bool CSymbol::IsConstant() const {
  if (tag == DW_TAG_constant) return true;
  if (location.count > 0 && location.pieces[0].kind == LOC_CONST && !ELFAPI_IsMixedLocation(location)) return true;
  return !constValue.isEmpty();
}

U64 CSymbol::GetAddress() const {
  if (handle && ELF_IsFunction(handle)) return ELF_GetSymAddr(handle);
  const ELF_SYM_LOC l = GetDataLocation();
  if (ELFAPI_IsMemoryLocation(l)) return l.pieces[0].address;
  // A symbol-table label carries its address as a constant.
  if (tag == DW_TAG_label && l.count > 0 && l.pieces[0].kind == LOC_CONST) return l.pieces[0].value;
  return (U64)-1;
}

U64 CSymbol::GetTargetAddress() const {
  if (typeTag == DW_TAG_pointer_type) {
    bool ok = false;
    const U64 v = GetValueU64(ok);
    return ok ? v : (U64)-1;
  }
  if (typeTag == DW_TAG_array_type || size == 1) return GetAddress();
  return (U64)-1;
}

I64 CSymbol::GetLocationOffset() const {
  if (location.count == 1 && (location.pieces[0].kind == LOC_ADDR_OFFSET || location.pieces[0].kind == LOC_REG_OFFSET ||
                              location.pieces[0].kind == LOC_MEM_INNER))
    return location.pieces[0].offset;
  return 0;
}

/* ---- values ----------------------------------------------------------------------------- */

QByteArray CSymbol::ReadValue() const {
  // A place that became a value in its frame (a value on entry, a computed
  // one) has no constant bytes of its own: it is read as a place.
  if (IsConstant() && !constValue.isEmpty()) return constValue;
  if (typeTag == DW_TAG_array_type) return value.isEmpty() ? _Le64(GetAddress()) : QByteArray();
  if (IsWideBitField()) return _ReadWideUnit();
  if (typeTag == DW_TAG_structure_type || typeTag == DW_TAG_class_type || (U32)size > 8) return QByteArray();
  const ELF_SYM_LOC l = GetDataLocation();
  if (!ELFAPI_IsFrameIndependentLocation(l)) return QByteArray();
  U8 buf[8] = {};
  // A read that delivered nothing gives nothing, on- or offline.
  if (CDeviceDataManager::Instance()->ReadSymData(l, (U32)size, nullptr, buf) != 0) return QByteArray();
  return QByteArray((const char*)buf, (qsizetype)size);
}

QByteArray CSymbol::ReadValueFromBlocks(U64 a, U64 n, const EXPR_OPERAND& b) const {
  if (IsConstant() && !constValue.isEmpty()) return constValue;
  if (typeTag == DW_TAG_array_type) return value.isEmpty() ? _Le64(GetAddress()) : QByteArray();
  // A wide field's unit comes in two parts, each in the target's order.
  if (IsWideBitField()) return ReadValue();
  if (typeTag == DW_TAG_structure_type || typeTag == DW_TAG_class_type || (U32)n > 8) return QByteArray();
  if (a == (U64)-1 || b.ranges.isEmpty()) return ReadValue();
  if (!b.buffer) return QByteArray();
  const U64 m = n < b.bufferSize ? n : b.bufferSize;
  U64 before = 0;
  for (const ADDR_RANGE* r : b.ranges) {
    const U64 end = r->start + r->size < r->start ? ~0ull : r->start + r->size;
    if (r->start <= a && end >= a + m && a + m >= a) {
      const U64 at = before + (a - r->start);
      if (at + m > b.bufferSize) return QByteArray();
      return QByteArray((const char*)b.buffer + at, (qsizetype)m);
    }
    before += r->size;
  }
  return QByteArray();
}

QByteArray CSymbol::ReadTargetString() const {
  U64 addr = (U64)-1;
  if (typeTag == DW_TAG_pointer_type) {
    bool ok = false;
    const U64 v = GetValueU64(ok);
    if (ok) addr = v;
  } else if (typeTag == DW_TAG_array_type || size == 1) {
    addr = GetAddress();
  }
  if (addr == (U64)-1) return QByteArray();
  I64 len = APPVAR_Get(PREF_MAX_STRING_LEN);
  if (len <= 0) len = 32;
  if (len > 65536) len = 65536;
  QByteArray buf((qsizetype)len, '\0');
  QByteArray st((qsizetype)len, '\0');
  const EXPR_SERVICES& s = EXPR_Services();
  U32 flags = DATAMGR_FLAG_SYM_DATA;
  if (s.hasBackgroundAccess && !s.hasBackgroundAccess()) flags |= DATAMGR_FLAG_HALT;
  CDeviceDataManager::Instance()->ReadMem(addr, nullptr, (U32)len, 0, 0, flags, (U8*)buf.data(), (U8*)st.data());
  return buf;
}

bool CSymbol::SetValue(const QByteArray& bytes) {
  if (typeTag == DW_TAG_array_type || typeTag == DW_TAG_structure_type || typeTag == DW_TAG_union_type) {
    const bool changed = bytes != value;
    value = bytes;
    return changed;
  }
  const bool wide = IsWideBitField();
  if (bytes.size() > (wide ? 16 : 8)) return false;
  QByteArray b = bytes;
  const bool function = handle && ELF_IsFunction(handle);
  if (!function && !b.isEmpty() && (size <= 8 || wide)) {
    if ((U64)b.size() > size)
      b.truncate((qsizetype)size);
    else
      while ((U64)b.size() < size) b.append('\0');
  }
  const bool changed = b != value;
  value = b;
  if (changed) textValue.clear();
  return changed;
}

void CSymbol::ClearValues() {
  SetValue(QByteArray());
  SetTextValue(QByteArray());
  for (auto& c : children) c.second->ClearValues();
}

QByteArray CSymbol::_Bytes() const { return value.isEmpty() ? constValue : value; }

/* ---- bit-fields ---------------------------------------------------------------------- */

U64 EXPR_BitFieldValue(U64 unit, U64 bitOffset, U64 bitSize, bool isSigned) {
  if (bitSize == 0 || bitSize > 64 || bitOffset >= 64) return unit;
  U64 v = unit >> bitOffset;
  if (bitSize < 64) {
    v &= (1ull << bitSize) - 1;
    if (isSigned && ((v >> (bitSize - 1)) & 1)) v |= ~0ull << bitSize;
  }
  return v;
}

U64 EXPR_BitFieldInsert(U64 unit, U64 bitOffset, U64 bitSize, U64 value) {
  if (bitSize == 0 || bitSize > 64 || bitOffset >= 64) return unit;
  const U64 mask = (bitSize >= 64 ? ~0ull : (1ull << bitSize) - 1) << bitOffset;
  return (unit & ~mask) | ((value << bitOffset) & mask);
}

U64 EXPR_BitFieldValueWide(U64 lo, U64 hi, U64 bitOffset, U64 bitSize, bool isSigned) {
  if (bitSize == 0 || bitSize > 64 || bitOffset >= 128) return lo;
  const U64 v = bitOffset == 0 ? lo : bitOffset < 64 ? (lo >> bitOffset) | (hi << (64 - bitOffset)) : hi >> (bitOffset - 64);
  return EXPR_BitFieldValue(v, 0, bitSize, isSigned);
}

void EXPR_BitFieldInsertWide(U64* lo, U64* hi, U64 bitOffset, U64 bitSize, U64 value) {
  if (!lo || !hi || bitSize == 0 || bitSize > 64 || bitOffset >= 128) return;
  const U64 field = bitSize >= 64 ? ~0ull : (1ull << bitSize) - 1;
  value &= field;
  // The field's mask and value in each half of the unit.
  U64 mlo = 0, mhi = 0, vlo = 0, vhi = 0;
  if (bitOffset < 64) {
    mlo = field << bitOffset;
    vlo = value << bitOffset;
    if (bitOffset > 0) {
      mhi = field >> (64 - bitOffset);
      vhi = value >> (64 - bitOffset);
    }
  } else {
    mhi = field << (bitOffset - 64);
    vhi = value << (bitOffset - 64);
  }
  *lo = (*lo & ~mlo) | vlo;
  *hi = (*hi & ~mhi) | vhi;
}

bool CSymbol::IsWideBitField() const { return bitSize != 0 && size > 8 && size <= 16; }

// A wide field's unit from memory, as the target's number of its width in
// the order of the host (its low 8 bytes, then the rest): read in two parts
// through the target-data cache. Empty where the unit is no place in memory.
QByteArray CSymbol::_ReadWideUnit() const {
  const ELF_SYM_LOC l = GetDataLocation();
  if (l.count != 1 || !ELFAPI_IsMemoryLocation(l) || !ELFAPI_IsFrameIndependentLocation(l)) return QByteArray();
  const U32 rest = (U32)size - 8;
  ELF_SYM_LOC tail = l;
  tail.pieces[0].address += 8;
  U64 a = 0, b = 0;
  CDeviceDataManager* dm = CDeviceDataManager::Instance();
  if (dm->ReadSymData(l, 8, nullptr, &a) != 0 || dm->ReadSymData(tail, rest, nullptr, &b) != 0) return QByteArray();
  bool bigEndian = false;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    bigEndian = !(ELFAPI_ConfigFlags & 1) && _IsBigEndian(handle);
  }
  U64 lo = a, hi = b;
  if (bigEndian) {
    // Each part came as a number of its own: the first is the unit's high
    // part.
    lo = rest >= 8 ? b : (a << (8 * rest)) | b;
    hi = rest >= 8 ? a : a >> (64 - 8 * rest);
  }
  QByteArray out((const char*)&lo, 8);
  out.append((const char*)&hi, 8);
  out.truncate((qsizetype)size);
  return out;
}

// A field's value from the unit's bytes held, of any width.
U64 CSymbol::_FieldBits(bool& ok, bool isSigned) const {
  if (!IsWideBitField()) {
    const U64 r = _UnitBits(ok);
    return ok ? EXPR_BitFieldValue(r, bitOffset, bitSize, isSigned) : 0;
  }
  const QByteArray b = _Bytes();
  ok = (U64)b.size() >= size;
  if (!ok) return 0;
  U64 lo = 0, hi = 0;
  memcpy(&lo, b.constData(), 8);
  memcpy(&hi, b.constData() + 8, (size_t)size - 8);
  return EXPR_BitFieldValueWide(lo, hi, bitOffset, bitSize, isSigned);
}

// The bytes of the value as the target's number of their width (a
// bit-field: its whole storage unit).
U64 CSymbol::_UnitBits(bool& ok) const {
  const QByteArray b = _Bytes();
  const U64 width = (handle && ELF_IsFunction(handle)) ? 8 : size;
  ok = false;
  if ((U64)b.size() < width || (width != 1 && width != 2 && width != 4 && width != 8)) return 0;
  U64 r = 0;
  memcpy(&r, b.constData(), (size_t)width);
  ok = true;
  return r;
}

U64 CSymbol::GetValueU64(bool& ok) const {
  if (typeTag == DW_TAG_array_type) {
    ok = true;
    return GetAddress();
  }
  if (bitSize != 0) return _FieldBits(ok, false);
  const U64 r = _UnitBits(ok);
  if (!ok) return 0;
  if (size == 1 && type.baseType == TB_BOOL && type.declarators.isEmpty()) return r != 0;
  return r;
}

I64 CSymbol::GetValueI64(bool& ok) const {
  if (typeTag == DW_TAG_array_type) {
    ok = true;
    return (I64)GetAddress();
  }
  const bool isSigned = type.isSigned != 0 && type.declarators.isEmpty();
  if (bitSize != 0) return (I64)_FieldBits(ok, isSigned);
  const U64 r = _UnitBits(ok);
  if (!ok) return 0;
  const U64 width = (handle && ELF_IsFunction(handle)) ? 8 : size;
  if (width == 1 && type.baseType == TB_BOOL && type.declarators.isEmpty()) return r != 0;
  if (!isSigned || width == 8) return (I64)r;
  return (I64)EXPR_BitFieldValue(r, 0, 8 * width, true);
}

double CSymbol::GetValueDouble(bool& ok) const {
  if (typeTag == DW_TAG_array_type) return (double)GetAddress();
  const QByteArray b = _Bytes();
  if ((I32)b.size() >= (I32)size && size >= 4) {
    ok = true;
    if (size >= 8) {
      double d;
      memcpy(&d, b.constData(), 8);
      return d;
    }
    float f;
    memcpy(&f, b.constData(), 4);
    return f;
  }
  ok = false;
  return 0.0;
}

/* ---- registration --------------------------------------------------------------------- */

namespace {
const int _symbolMetaType = qRegisterMetaType<CSymbol>("CSymbol");
}
