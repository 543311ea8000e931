// regtree_lookup.cpp: the name indexes of the register description tree:
// nodes by any of their names through 32-bit name hashes, and "derivedFrom"
// texts.
#include <QSet>
#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/data/ranges.h"
#include "state/regtree.h"

namespace {

U32 _Key(const QString& name, Qt::CaseSensitivity cs) {
  return UTIL_HashString(cs == Qt::CaseSensitive ? name : name.toLower());
}

// The two name hashes of the index (UTIL_HashString of a text and of its
// lower case) taken together in one pass over the characters. They are
// continued character by character, so a child's qualified name hashes on
// from its parent's without the text being made. Only ASCII texts are
// hashed here: any other character sends the text to UTIL_HashString.
struct REG_NAME_HASH {
  U32 exact = 5381;
  U32 lower = 5381;
  bool ended = false;   // a NUL ended the hashed bytes
  bool ascii = true;    // false: hash the text with UTIL_HashString
};

void _RegHashFeed(REG_NAME_HASH& h, QStringView text) {
  for (const QChar ch : text) {
    const U32 u = ch.unicode();
    if (u >= 0x80) {
      h.ascii = false;
      return;
    }
    if (h.ended) continue;
    if (u == 0) {
      h.ended = true;
      continue;
    }
    h.exact = h.exact * 33 + u;
    h.lower = h.lower * 33 + (u >= 'A' && u <= 'Z' ? u + 32 : u);
  }
}

REG_NAME_HASH _RegHashOf(QStringView text) {
  REG_NAME_HASH h;
  _RegHashFeed(h, text);
  return h;
}

// The hash of a child's qualified name from its parent's.
REG_NAME_HASH _RegChildHash(const REG_NAME_HASH& parent, const CNode* parentNode, const CNode* child,
                            const CNode* skipped = nullptr) {
  if (child->parent != parentNode) return _RegHashOf(child->GetQualifiedName(skipped));
  REG_NAME_HASH h = parent;
  _RegHashFeed(h, u".");
  _RegHashFeed(h, child->GetDisplayName());
  return h;
}

void _RegIndexText(REG_NAME_INDEX& index, CNode* node, const QString& text, const REG_NAME_HASH& h,
                   const CNode* skipped) {
  if (h.ascii) {
    index.Add(h.exact, node, skipped);
    index.Add(h.lower, node, skipped);
  } else {
    index.Add(UTIL_HashString(text), node, skipped);
    index.Add(UTIL_HashString(text.toLower()), node, skipped);
  }
}

// Enters every name of GetNodeNames, in its order, under both hashes; q is
// the hash of the node's qualified name (leaving `skipped` out).
void _RegIndexNode(REG_NAME_INDEX& index, CNode* node, const REG_NAME_HASH& q, const CNode* skipped = nullptr) {
  _RegIndexText(index, node, node->name, _RegHashOf(node->name), skipped);
  if (q.ascii) _RegIndexText(index, node, QString(), q, skipped);
  else _RegIndexText(index, node, node->GetQualifiedName(skipped), q, skipped);
  if (node->kind != NODE_KIND_REGISTER) return;
  const CRegister* r = static_cast<const CRegister*>(node);
  for (const QString* t : {&r->displayName, &r->aliasName, &r->id})
    if (!t->isEmpty()) _RegIndexText(index, node, *t, _RegHashOf(*t), skipped);
}

// Children first, then the node.
void _RegIndexPostOrder(REG_NAME_INDEX& index, CNode* node, const REG_NAME_HASH& q) {
  for (CNode* c : node->children) _RegIndexPostOrder(index, c, _RegChildHash(q, node, c));
  _RegIndexNode(index, node, q);
}

// The node, then its children.
void _RegIndexPreOrder(REG_NAME_INDEX& index, CNode* node, const REG_NAME_HASH& q, const CNode* skipped) {
  _RegIndexNode(index, node, q, skipped);
  for (CNode* c : node->children) _RegIndexPreOrder(index, c, _RegChildHash(q, node, c, skipped), skipped);
}

const CNode* _Top(const CNode* n) {
  while (n->parent) n = n->parent;
  return n;
}

// A node under the Peripherals root goes only by its whole qualified name;
// others by any of their names.
bool _Matches(const CNode* n, const QString& name, Qt::CaseSensitivity cs, const CNode* skipped) {
  if (_Top(n)->kind == NODE_KIND_PERIPHERALS) return n->GetQualifiedName(skipped).compare(name, cs) == 0;
  if (n->name.compare(name, cs) == 0) return true;
  if (n->kind == NODE_KIND_REGISTER) {
    const CRegister* r = static_cast<const CRegister*>(n);
    for (const QString* t : {&r->displayName, &r->aliasName, &r->id})
      if (!t->isEmpty() && t->compare(name, cs) == 0) return true;
  }
  return n->GetQualifiedName(skipped).compare(name, cs) == 0;
}

// Any of the node's names, case aside.
bool _NamedAnyCase(const CNode* n, const QString& name, const CNode* skipped) {
  QStringList names = CRegisterTreeState::GetNodeNames(n);
  // The second is the qualified name.
  if (skipped) names[1] = n->GetQualifiedName(skipped);
  for (const QString& t : names)
    if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QStringList CRegisterTreeState::GetNodeNames(const CNode* node) {
  QStringList names;
  if (!node) return names;
  names << node->name << node->GetQualifiedName();
  if (node->kind == NODE_KIND_REGISTER) {
    const CRegister* r = static_cast<const CRegister*>(node);
    for (const QString* t : {&r->displayName, &r->aliasName, &r->id})
      if (!t->isEmpty()) names << *t;
  }
  return names;
}

// --- REG_NAME_INDEX ------------------------------------------------------------------------

void REG_NAME_INDEX::clear() {
  if (m_used && ++m_generation == 0) {
    // Stamps from 2^32 clears ago would look current.
    std::fill(m_slots.begin(), m_slots.end(), KEY_SLOT());
    m_generation = 1;
  }
  m_used = 0;
  m_nodes.clear();
  m_next.clear();
  m_skipped.clear();
}

size_t REG_NAME_INDEX::SlotOf(U32 key) const {
  const size_t mask = m_slots.size() - 1;
  size_t i = size_t((key * 2654435761u) ^ (key >> 15)) & mask;
  while (IsUsed(m_slots[i]) && m_slots[i].key != key) i = (i + 1) & mask;
  return i;
}

void REG_NAME_INDEX::Grow() { Rehash(m_slots.empty() ? 256 : m_slots.size() * 2); }

void REG_NAME_INDEX::Rehash(size_t slotCount) {
  std::vector<KEY_SLOT> old;
  old.swap(m_slots);
  m_slots.assign(slotCount, KEY_SLOT());
  const U32 was = m_generation;
  m_generation = 1;
  for (const KEY_SLOT& s : old) {
    if (s.generation != was) continue;
    KEY_SLOT& d = m_slots[SlotOf(s.key)];
    d = s;
    d.generation = 1;
  }
}

void REG_NAME_INDEX::ReserveLike(const REG_NAME_INDEX& other) {
  m_nodes.reserve(other.m_nodes.size());
  m_next.reserve(other.m_next.size());
  if (m_slots.size() < other.m_slots.size()) Rehash(other.m_slots.size());
}

void REG_NAME_INDEX::ReserveKeys(size_t keys) {
  size_t want = m_slots.empty() ? 256 : m_slots.size();
  while (want < keys * 2) want *= 2;
  if (want > m_slots.size()) Rehash(want);
}

void REG_NAME_INDEX::Add(U32 key, CNode* node, const CNode* skipped) {
  if ((m_used + 1) * 2 > m_slots.size()) Grow();
  const int entry = int(m_nodes.size());
  m_nodes.push_back(node);
  m_next.push_back(-1);
  if (skipped || !m_skipped.empty()) {
    m_skipped.resize(size_t(entry), nullptr);
    m_skipped.push_back(skipped);
  }
  KEY_SLOT& s = m_slots[SlotOf(key)];
  if (!IsUsed(s)) {
    s.key = key;
    s.generation = m_generation;
    s.head = entry;
    ++m_used;
  } else {
    m_next[size_t(s.tail)] = entry;
  }
  s.tail = entry;
}

int REG_NAME_INDEX::Find(U32 key, bool* single) const {
  *single = false;
  if (m_slots.empty()) return -1;
  const KEY_SLOT& s = m_slots[SlotOf(key)];
  if (!IsUsed(s)) return -1;
  *single = s.head == s.tail;
  return s.head;
}

// --- the model's indexes ---------------------------------------------------------------------

void CRegisterTreeState::IndexTree(CNode* node) {
  if (!node) return;
  _RegIndexPostOrder(m_names, node, _RegHashOf(node->GetQualifiedName()));
}

void CRegisterTreeState::IndexTemporaryTree(CNode* node, const CNode* skipped) {
  if (!node) return;
  _RegIndexPreOrder(m_temp, node, _RegHashOf(node->GetQualifiedName(skipped)), skipped);
}

// The subtree's nodes in pre-order; a node entered before brings its
// subtree with it, so its subtree is passed over.
void CRegisterTreeState::IndexFinished(CNode* node) {
  if (!node || !m_noteLookups) return;
  // Each node with the hash of its qualified name.
  std::vector<std::pair<CNode*, REG_NAME_HASH>> stack{{node, _RegHashOf(node->GetQualifiedName())}};
  while (!stack.empty()) {
    const auto [n, q] = stack.back();
    stack.pop_back();
    if (!m_finishedNodes.insert(n).second) continue;
    _RegIndexNode(m_finished, n, q);
    for (int i = int(n->children.size()) - 1; i >= 0; --i) {
      CNode* c = n->children[i];
      stack.emplace_back(c, _RegChildHash(q, n, c));
    }
  }
}

// One candidate is still compared (case aside): names that merely share a
// hash must not find each other.
CNode* CRegisterTreeState::FindInIndex(const QString& name, const REG_NAME_INDEX& index, Qt::CaseSensitivity cs,
                                        bool registersOnly, const CNode** skipped) {
  bool single = false;
  int entry = index.Find(_Key(name, cs), &single);
  if (entry < 0) return nullptr;
  if (single) {
    CNode* n = index.NodeAt(entry);
    if (registersOnly && n->kind != NODE_KIND_REGISTER) return nullptr;
    if (!_NamedAnyCase(n, name, index.SkippedAt(entry))) return nullptr;
    if (skipped) *skipped = index.SkippedAt(entry);
    return n;
  }
  for (; entry >= 0; entry = index.NextOf(entry)) {
    CNode* n = index.NodeAt(entry);
    if (registersOnly && n->kind != NODE_KIND_REGISTER) continue;
    if (!_Matches(n, name, cs, index.SkippedAt(entry))) continue;
    if (skipped) *skipped = index.SkippedAt(entry);
    return n;
  }
  return nullptr;
}

CNode* CRegisterTreeState::FindNodeByName(const QString& name, Qt::CaseSensitivity cs) const {
  return FindInIndex(name, m_names, cs, false);
}

CRegister* CRegisterTreeState::FindRegister(const QString& name, Qt::CaseSensitivity cs) const {
  return static_cast<CRegister*>(FindInIndex(name, m_names, cs, true));
}

CNode* CRegisterTreeState::FindAnyIndex(const QString& name, const CNode** skipped) const {
  *skipped = nullptr;
  // A node this pass finished comes before the tree of the pass before,
  // whose copy of it may still lack what this pass resolved.
  int where = 4;
  CNode* n = m_noteLookups ? FindInIndex(name, m_finished, Qt::CaseSensitive, false) : nullptr;
  if (!n && !(where = 0)) n = FindInIndex(name, m_names, Qt::CaseSensitive, false);
  if (!n && (where = 1)) n = FindInIndex(name, m_temp, Qt::CaseSensitive, false, skipped);
  if (!n && (where = 2)) n = FindInIndex(name, m_prevTemp, Qt::CaseSensitive, false, skipped);
  if (!n) where = 3;
  if (m_noteLookups) m_lookups.push_back({name, n, *skipped, where});
  return n;
}

namespace {

bool _SameConstraint(const WRITE_CONSTRAINT& a, const WRITE_CONSTRAINT& b) {
  return a.writeAsRead == b.writeAsRead && a.useEnumeratedValues == b.useEnumeratedValues &&
         a.minimum == b.minimum && a.maximum == b.maximum;
}

// Everything a copy of the node takes over, its own class's members too.
bool _SameNodeData(const CNode* a, const CNode* b) {
  if (typeid(*a) != typeid(*b)) return false;
  if (a->kind != b->kind || a->name != b->name || a->description != b->description || a->valueType != b->valueType ||
      a->access != b->access || a->row != b->row || a->registerCount != b->registerCount || a->dim != b->dim ||
      a->dimIncrement != b->dimIncrement || a->dimIndexTexts != b->dimIndexTexts ||
      a->children.size() != b->children.size())
    return false;
  if (const CGroup* ga = dynamic_cast<const CGroup*>(a)) {
    const CGroup* gb = static_cast<const CGroup*>(b);
    if (ga->resetValue != gb->resetValue || ga->resetMask != gb->resetMask || ga->size != gb->size ||
        ga->cpuModeItem != gb->cpuModeItem)
      return false;
  }
  if (const CCluster* ca = dynamic_cast<const CCluster*>(a))
    return ca->addressOffset == static_cast<const CCluster*>(b)->addressOffset;
  if (const CPeripheral* pa = dynamic_cast<const CPeripheral*>(a)) {
    const CPeripheral* pb = static_cast<const CPeripheral*>(b);
    return pa->groupName == pb->groupName && pa->baseAddress == pb->baseAddress;
  }
  if (const CRegister* ra = dynamic_cast<const CRegister*>(a)) {
    const CRegister* rb = static_cast<const CRegister*>(b);
    return ra->displayName == rb->displayName && ra->groupName == rb->groupName && ra->aliasName == rb->aliasName &&
           ra->id == rb->id && ra->addressOffset == rb->addressOffset && ra->indexCount == rb->indexCount &&
           std::equal(ra->indexes, ra->indexes + 8, rb->indexes) && ra->updateWhileRunning == rb->updateWhileRunning &&
           ra->selectedForSnapshot == rb->selectedForSnapshot &&
           _SameConstraint(ra->writeConstraint, rb->writeConstraint) &&
           ra->modifiedWriteValues == rb->modifiedWriteValues && ra->readAction == rb->readAction;
  }
  if (const CField* fa = dynamic_cast<const CField*>(a)) {
    const CField* fb = static_cast<const CField*>(b);
    if (fa->mask != fb->mask || fa->bitWidth != fb->bitWidth || fa->lsb != fb->lsb ||
        fa->enumValueTexts != fb->enumValueTexts || !_SameConstraint(fa->writeConstraint, fb->writeConstraint) ||
        fa->modifiedWriteValues != fb->modifiedWriteValues || fa->readAction != fb->readAction ||
        fa->enumValues.size() != fb->enumValues.size())
      return false;
    for (auto i = fa->enumValues.cbegin(), j = fb->enumValues.cbegin(); i != fa->enumValues.cend(); ++i, ++j)
      if (i.key() != j.key() || i->value != j->value || i->name != j->name || i->description != j->description)
        return false;
  }
  return true;
}

// Two found nodes a pass would copy alike: the same names in their trees
// (as found and whole) and deep-equal subtrees.
bool _SameFind(const CNode* a, const CNode* skippedA, const CNode* b, const CNode* skippedB) {
  if (!a || !b) return a == b;
  if ((skippedA != nullptr) != (skippedB != nullptr) || (a->parent == skippedA) != (b->parent == skippedB) ||
      a->GetQualifiedName(skippedA) != b->GetQualifiedName(skippedB) || a->GetQualifiedName() != b->GetQualifiedName())
    return false;
  std::vector<std::pair<const CNode*, const CNode*>> stack{{a, b}};
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (!_SameNodeData(x, y)) return false;
    for (int i = 0; i < x->children.size(); ++i) stack.emplace_back(x->children[i], y->children[i]);
  }
  return true;
}

}  // namespace

// The next pass reads its own finished nodes, the tree index of this pass's
// tree, its own temporary nodes (both made as this pass made them, as long
// as every look-up before finds the same) and this pass's temporary nodes.
// Each look-up of this pass is asked again of what the next pass would ask
// at its stage.
bool CRegisterTreeState::NextPassRepeats() const {
  // The tree index and the last pass's temporary nodes do not change
  // during a pass, so a name found in the same place again (the first part
  // of every dotted text of a peripheral's registers) found the same node:
  // its subtree is compared once.
  QSet<QPair<QString, int>> checked;
  for (const LOOKUP_NOTE& l : m_lookups) {
    if (l.where == 4) continue;
    if (l.where != 1 && checked.contains({l.name, l.where})) continue;
    CNode* inTree = FindInIndex(l.name, m_names, Qt::CaseSensitive, false);
    if (l.where == 0) {
      if (!_SameFind(l.found, l.skipped, inTree, nullptr)) return false;
      checked.insert({l.name, l.where});
      continue;
    }
    if (inTree) return false;
    if (l.where == 1) continue;
    const CNode* skipped = nullptr;
    CNode* inTemp = FindInIndex(l.name, m_temp, Qt::CaseSensitive, false, &skipped);
    if (!_SameFind(l.found, l.skipped, inTemp, skipped)) return false;
    checked.insert({l.name, l.where});
  }
  return true;
}

CNode* CRegisterTreeState::ResolveDerivedFrom(const QString& text, CNode* scope, const CNode** skipped) const {
  *skipped = nullptr;
  // The ancestor the scope's name leaves out, when it was found by such a name.
  const CNode* scopeSkipped = nullptr;
  const int dot = text.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    CNode* first = FindAnyIndex(text.left(dot), &scopeSkipped);
    if (!first) return nullptr;
    scope = first->parent;
    if (scope && scope == scopeSkipped) {
      scope = scope->parent;
      scopeSkipped = nullptr;
    }
  }
  if (!scope) return nullptr;
  return FindAnyIndex(scope->GetQualifiedName(scopeSkipped) + QLatin1Char('.') + text, skipped);
}
