// regnodes.cpp: the register description nodes: construction, deep copies,
// array elements and names.
#include "state/regnodes.h"

#include "core/corehost.h"

// RegSize counts bytes, so 4 gives 32 and 8 gives 64. Without a usable plug-in, or with a size
// outside 1 to 8, the width falls back to 32 bits.
U32 REG_CoreRegBits() {
  if (COREHOST_IsCorePluginOK()) {
    const CORE_STATIC_INFO* s = COREHOST_GetStaticInfo();
    if (s && s->RegSize > 0 && s->RegSize <= 8) return s->RegSize * 8;
  }
  return 32;
}

// Width 0 stands for the core's register width. Widths other than 8, 16 and 32 get all 64 bits
// set, so 24 is not narrowed to 0xFFFFFF.
U64 REG_WidthMax(U32 width) {
  if (width == 0) width = REG_CoreRegBits();
  switch (width) {
    case 8: return 0xFFull;
    case 16: return 0xFFFFull;
    case 32: return 0xFFFFFFFFull;
    default: return ~0ull;
  }
}

// Width 4 at lsb 8 gives 0xF shifted to 0xF00. Bits pushed past 63 drop out.
U64 REG_BitMask(U32 width, U32 lsb) {
  if (width == 0 || lsb >= 64) return 0;
  // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for full width.
  const U64 ones = width >= 64 ? ~0ull : ((1ull << width) - 1);
  return ones << lsb;
}

// --- CNode ---------------------------------------------------------------------------

CNode::CNode(const CNode& other)
    : kind(other.kind),
      name(other.name),
      description(other.description),
      valueType(other.valueType),
      access(other.access),
      row(other.row),
      registerCount(other.registerCount),
      parent(other.parent),
      dim(other.dim),
      dimIncrement(other.dimIncrement),
      dimIndexTexts(other.dimIndexTexts) {
  // The children are cloned, not shared: each node deletes its own, so a shared pointer would be
  // deleted twice. Passing this makes the copies point to the new parent.
  children.reserve(other.children.size());
  for (const CNode* c : other.children) children.append(c->Clone(this));
}

// A node owns its children, while parent is only a back pointer. Deleting a node does not take it
// out of its parent's list, so the caller must do that first.
CNode::~CNode() { qDeleteAll(children); }

// Sets the parent pointer but does not add the copy to newParent's children; until someone does,
// the caller owns it. Derived classes have their own Clone, since this one would copy only the
// CNode part.
CNode* CNode::Clone(CNode* newParent) const {
  CNode* n = new CNode(*this);
  n->parent = newParent;
  return n;
}

// A plain node has no array form; callers must expect null here.
CNode* CNode::CloneDimElement(int) const { return nullptr; }

QString CNode::GetDisplayName() const { return name; }

QString CNode::GetQualifiedName() const {
  // Iterative: deep trees must not recurse per level.
  QStringList parts;
  // Climbs from the node to the root and prepends, so the root's name comes first in the result.
  for (const CNode* n = this; n; n = n->parent) parts.prepend(n->GetDisplayName());
  return parts.join(QLatin1Char('.'));
}

QString CNode::GetQualifiedName(const CNode* skipped) const {
  if (!skipped) return GetQualifiedName();
  QStringList parts;
  // Only the skipped node's own name is dropped, its ancestors stay: A.B.C without B reads A.C.
  for (const CNode* n = this; n; n = n->parent)
    if (n != skipped) parts.prepend(n->GetDisplayName());
  return parts.join(QLatin1Char('.'));
}

QList<CNode*> CNode::GetChildrenOfKinds(const QList<int>& kinds) const {
  QList<CNode*> out;
  for (CNode* c : children)
    if (kinds.contains(c->kind)) out.append(c);
  return out;
}

QString CNode::DimIndexText(int n) const {
  // A missing or empty text falls back to the number: with the texts "A" and "", element 0 is "A",
  // element 1 is "1" and element 5 is "5".
  if (n >= 0 && n < dimIndexTexts.size() && !dimIndexTexts.at(n).isEmpty()) return dimIndexTexts.at(n);
  return QString::number(n);
}

// --- CGroup ----------------------------------------------------------------------------

CGroup::CGroup(I32 k, const QString& n) : size(REG_CoreRegBits()) {
  kind = k;
  name = n;
}

CGroup::CGroup(const CGroup& other)
    : CNode(other),
      resetValue(other.resetValue),
      resetMask(other.resetMask),
      size(other.size),
      cpuModeItem(other.cpuModeItem) {}

CNode* CGroup::Clone(CNode* newParent) const {
  CGroup* g = new CGroup(*this);
  g->parent = newParent;
  return g;
}

// --- array elements --------------------------------------------------------------------

namespace {

// The shared steps of CloneDimElement: the deep copy under the template's
// parent, no array itself, "%s" replaced by the index text.
template <class T>
T* _Element(const T* tmpl, int n) {
  // The element gets the template's parent but is not in that parent's children, so it belongs to
  // the caller.
  T* e = static_cast<T*>(tmpl->Clone(tmpl->parent));
  const QString text = tmpl->DimIndexText(n);
  // Cleared so that the element does not count as an array itself. Callers must therefore take the
  // increment from the template, not from the element.
  e->dim = 0;
  e->dimIncrement = 0;
  e->dimIndexTexts.clear();
  e->name.replace(QLatin1String("%s"), text);
  return e;
}

}  // namespace

// --- CCluster --------------------------------------------------------------------------

CCluster::CCluster() {
  kind = NODE_KIND_CLUSTER;
  // Replaces the core width set by CGroup. Zero means no size given, and a register built from
  // this owner then keeps the core's width.
  size = 0;
}

CCluster::CCluster(const CCluster& other) : CGroup(other), addressOffset(other.addressOffset) {
  kind = NODE_KIND_CLUSTER;
}

CNode* CCluster::Clone(CNode* newParent) const {
  CCluster* c = new CCluster(*this);
  c->parent = newParent;
  return c;
}

CNode* CCluster::CloneDimElement(int n) const {
  CCluster* e = _Element(this, n);
  // Uses the template's dimIncrement, the element's being zero by now. Offset 0x100 with increment
  // 0x20 puts element 3 at 0x160.
  e->addressOffset += U64(I64(n)) * dimIncrement;
  return e;
}

// --- CPeripheral -----------------------------------------------------------------------

CPeripheral::CPeripheral() {
  kind = NODE_KIND_PERIPHERAL;
  size = 0;
}

// Turns any group into a peripheral, its children deep-copied by the CNode copy. The address
// starts at 0 and has to be set afterwards.
CPeripheral::CPeripheral(const CGroup& t) : CGroup(t) {
  kind = NODE_KIND_PERIPHERAL;
  if (size == 0) size = REG_CoreRegBits();
  baseAddress = 0;
}

CPeripheral::CPeripheral(const CPeripheral& other)
    : CGroup(other), groupName(other.groupName), baseAddress(other.baseAddress) {
  kind = NODE_KIND_PERIPHERAL;
}

CNode* CPeripheral::Clone(CNode* newParent) const {
  CPeripheral* p = new CPeripheral(*this);
  p->parent = newParent;
  return p;
}

CNode* CPeripheral::CloneDimElement(int n) const {
  CPeripheral* e = _Element(this, n);
  // Base 0x40000000 with increment 0x400 puts element 2 at 0x40000800.
  e->baseAddress += U64(I64(n)) * dimIncrement;
  return e;
}

// --- CRegister -------------------------------------------------------------------------

CRegister::CRegister(const CNode* owner) {
  kind = NODE_KIND_REGISTER;
  size = REG_CoreRegBits();
  // All ones, so that a slot nobody fills does not read as core register index 0.
  for (U32& i : indexes) i = 0xFFFFFFFFu;
  writeConstraint.maximum = REG_WidthMax(0);
  // From here on the owner only supplies defaults; parent is not set, so the caller still has to
  // link the register into the tree.
  if (!owner) return;
  name = owner->name;
  description = owner->description;
  valueType = owner->valueType;
  access = owner->access;
  const CGroup* g = nullptr;
  // Fields and plain nodes are not CGroups, so casting them would be invalid. A new node kind that
  // does not derive from CGroup needs a case here too.
  switch (owner->kind) {
    case NODE_KIND_FIELD:
    case NODE_KIND_NONE: break;
    default: g = static_cast<const CGroup*>(owner); break;
  }
  if (g) {
    resetValue = g->resetValue;
    resetMask = g->resetMask;
    // An owner without a size leaves the core width assigned above.
    if (g->size != 0) size = g->size;
  }
}

CRegister::CRegister(const CRegister& other)
    : CGroup(other),
      displayName(other.displayName),
      groupName(other.groupName),
      aliasName(other.aliasName),
      id(other.id),
      addressOffset(other.addressOffset),
      indexCount(other.indexCount),
      updateWhileRunning(other.updateWhileRunning),
      selectedForSnapshot(other.selectedForSnapshot),
      writeConstraint(other.writeConstraint),
      modifiedWriteValues(other.modifiedWriteValues),
      readAction(other.readAction) {
  kind = NODE_KIND_REGISTER;
  if (size == 0) size = REG_CoreRegBits();
  // The CNode copy brought the source's row along; a copied register starts again at 0.
  row = 0;
  for (int i = 0; i < 8; ++i) indexes[i] = other.indexes[i];
}

CNode* CRegister::Clone(CNode* newParent) const {
  CRegister* r = new CRegister(*this);
  r->parent = newParent;
  return r;
}

CNode* CRegister::CloneDimElement(int n) const {
  CRegister* e = _Element(this, n);
  // The display name may hold its own "%s"; left alone, it would show in qualified names, which
  // prefer it to name.
  e->displayName.replace(QLatin1String("%s"), DimIndexText(n));
  e->addressOffset += U64(I64(n)) * dimIncrement;
  return e;
}

QString CRegister::GetDisplayName() const { return displayName.isEmpty() ? name : displayName; }

// --- CField ----------------------------------------------------------------------------

CField::CField(const CRegister* reg) {
  kind = NODE_KIND_FIELD;
  if (!reg) return;
  access = reg->access;
  readAction = reg->readAction;
  modifiedWriteValues = reg->modifiedWriteValues;
  writeConstraint = reg->writeConstraint;
}

CField::CField(const CField& other)
    : CNode(other),
      mask(other.mask),
      bitWidth(other.bitWidth),
      lsb(other.lsb),
      enumValues(other.enumValues),
      enumValueTexts(other.enumValueTexts),
      writeConstraint(other.writeConstraint),
      modifiedWriteValues(other.modifiedWriteValues),
      readAction(other.readAction) {
  kind = NODE_KIND_FIELD;
}

CNode* CField::Clone(CNode* newParent) const {
  CField* f = new CField(*this);
  f->parent = newParent;
  return f;
}

// An element keeps the template's width (a field array spaced wider than
// its fields must not write the gaps); one past bit 63 is no element.
CNode* CField::CloneDimElement(int n) const {
  // Settles wide spacings before the multiplication, whose product then stays far inside 64 bits.
  // Element 0 is allowed with any increment, as it sits at the template's own lsb.
  if (n < 0 || (n > 0 && dimIncrement >= 64)) return nullptr;
  // With lsb 4 and increment 8, element 3 starts at bit 28; element 8 would start at 68 and is
  // refused.
  const I64 bit = I64(lsb) + I64(n) * I64(dimIncrement);
  if (bit >= 64) return nullptr;
  CField* e = _Element(this, n);
  e->lsb = U8(bit);
  // The clone still has the template's mask, so it is rebuilt for the new position: width 4 at bit
  // 28 gives 0xF0000000.
  e->mask = REG_BitMask(bitWidth, e->lsb);
  return e;
}
