// regmodel_lookup.cpp: the name indexes of the register description tree:
// nodes by any of their names through 32-bit name hashes, "derivedFrom"
// texts, and the model index of a node.
#include "foundation/data/ranges.h"
#include "windows/registers/regmodel.h"

namespace {

U32 _Key(const QString& name, Qt::CaseSensitivity cs) {
  return UTIL_HashString(cs == Qt::CaseSensitive ? name : name.toLower());
}

const CNode* _Top(const CNode* n) {
  while (n->parent) n = n->parent;
  return n;
}

// A node under the Peripherals root goes only by its whole qualified name;
// others by any of their names.
bool _Matches(const CNode* n, const QString& name, Qt::CaseSensitivity cs) {
  if (_Top(n)->kind == NODE_KIND_PERIPHERALS) return n->GetQualifiedName().compare(name, cs) == 0;
  if (n->name.compare(name, cs) == 0) return true;
  if (n->kind == NODE_KIND_REGISTER) {
    const CRegister* r = static_cast<const CRegister*>(n);
    for (const QString* t : {&r->displayName, &r->aliasName, &r->id})
      if (!t->isEmpty() && t->compare(name, cs) == 0) return true;
  }
  return n->GetQualifiedName().compare(name, cs) == 0;
}

// Any of the node's names, case aside.
bool _NamedAnyCase(const CNode* n, const QString& name) {
  for (const QString& t : CRegistersDataModel::GetNodeNames(n))
    if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QStringList CRegistersDataModel::GetNodeNames(const CNode* node) {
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

void CRegistersDataModel::IndexNode(CNode* node, REG_NAME_INDEX& index) {
  for (const QString& n : GetNodeNames(node)) {
    index[UTIL_HashString(n)].append(node);
    index[UTIL_HashString(n.toLower())].append(node);
  }
}

void CRegistersDataModel::IndexTree(CNode* node) {
  if (!node) return;
  for (CNode* c : node->children) IndexTree(c);
  IndexNode(node, m_shared->names);
}

void CRegistersDataModel::IndexTemporaryTree(CNode* node) {
  if (!node) return;
  QList<CNode*> stack{node};
  while (!stack.isEmpty()) {
    CNode* n = stack.takeFirst();
    IndexNode(n, m_temp);
    for (int i = n->children.size() - 1; i >= 0; --i) stack.prepend(n->children[i]);
  }
}

// One candidate is still compared (case aside): names that merely share a
// hash must not find each other.
CNode* CRegistersDataModel::FindInIndex(const QString& name, const REG_NAME_INDEX& index, Qt::CaseSensitivity cs,
                                        bool registersOnly) {
  auto it = index.constFind(_Key(name, cs));
  if (it == index.constEnd()) return nullptr;
  const QList<CNode*>& all = it.value();
  if (all.size() == 1) {
    CNode* n = all.first();
    if (registersOnly && n->kind != NODE_KIND_REGISTER) return nullptr;
    return _NamedAnyCase(n, name) ? n : nullptr;
  }
  for (CNode* n : all) {
    if (registersOnly && n->kind != NODE_KIND_REGISTER) continue;
    if (_Matches(n, name, cs)) return n;
  }
  return nullptr;
}

CNode* CRegistersDataModel::FindNodeByName(const QString& name, Qt::CaseSensitivity cs) const {
  return FindInIndex(name, Shared().names, cs, false);
}

CRegister* CRegistersDataModel::FindRegister(const QString& name, Qt::CaseSensitivity cs) const {
  return static_cast<CRegister*>(FindInIndex(name, Shared().names, cs, true));
}

CNode* CRegistersDataModel::FindAnyIndex(const QString& name) const {
  if (CNode* n = FindInIndex(name, Shared().names, Qt::CaseSensitive, false)) return n;
  if (CNode* n = FindInIndex(name, m_temp, Qt::CaseSensitive, false)) return n;
  return FindInIndex(name, m_prevTemp, Qt::CaseSensitive, false);
}

CNode* CRegistersDataModel::ResolveDerivedFrom(const QString& text, CNode* scope) const {
  const int dot = text.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    CNode* first = FindAnyIndex(text.left(dot));
    if (!first) return nullptr;
    scope = first->parent;
  }
  if (!scope) return nullptr;
  return FindAnyIndex(scope->GetQualifiedName() + QLatin1Char('.') + text);
}

// The rows of the tree are numbered, so the index follows from the node's
// parents; a node deeper than 100 levels has none.
QModelIndex CRegistersDataModel::FindModelIndex(const QModelIndex& parent, const CNode* node, int depth) const {
  if (!node || depth > 100) return QModelIndex();
  const CNode* start = NodeOf(parent);
  QList<const CNode*> path;
  for (const CNode* n = node; n && n != start; n = n->parent) {
    path.prepend(n);
    if (path.size() + depth > 101) return QModelIndex();
  }
  if (path.isEmpty()) return QModelIndex();
  if (start && path.first()->parent != start) return QModelIndex();
  if (!start && !Shared().topLevel.contains(const_cast<CNode*>(path.first()))) return QModelIndex();
  QModelIndex at = parent;
  for (const CNode* n : path) {
    at = index(n->row, 0, at);
    if (NodeOf(at) != n) return QModelIndex();
  }
  return at;
}
