// regnames.cpp: the published core register name table: built from the
// register description tree, read under a mutex by any thread.
#include "state/regnames.h"

#include <mutex>

#include "expr/datamgr.h"
#include "state/regtree.h"

namespace {

// Guards the pointer alone. The tables are const once published, so a reader needs the lock only
// to copy the shared_ptr.
std::mutex _lock;                                   // guards _current
std::shared_ptr<const CCoreRegisterNames> _current; // the table in use

// Storing and looking up must both go through this function, or names differing in case would stop
// matching: "PC" and "Pc" both become "pc".
std::string _Key(const QString& name) { return name.toLower().toStdString(); }

// Depth first, parents' children in list order. This order matters: FromTree lets the earliest
// register keep a contested name or identifier.
void _Collect(const CNode* node, QList<const CRegister*>& out) {
  if (node->kind == NODE_KIND_PERIPHERALS) return;
  if (node->kind == NODE_KIND_REGISTER) {
    const CRegister* r = static_cast<const CRegister*>(node);
    if (r->indexCount > 0 && CRegisterTreeState::IsCoreRegister(r)) out.append(r);
    return;
  }
  for (const CNode* c : node->children) _Collect(c, out);
}

}  // namespace

std::shared_ptr<const CCoreRegisterNames> CCoreRegisterNames::FromTree(const CRegisterTreeState& tree) {
  auto table = std::make_shared<CCoreRegisterNames>();
  QList<const CRegister*> regs;
  for (const CNode* top : tree.TopLevelGroups()) _Collect(top, regs);
  for (const CRegister* r : regs) {
    REG_CORE_NAME e;
    e.id = CRegisterTreeState::GetRegisterId(r);
    // Clamped to the eight slots of indexes, so the copy loop cannot run past the array; a
    // register with 10 parts keeps its first 8.
    e.indexCount = r->indexCount > 8 ? 8 : r->indexCount;
    for (U32 i = 0; i < e.indexCount; ++i) e.indexes[i] = r->indexes[i];
    e.name = r->name.toStdString();
    e.aliasName = r->aliasName.toStdString();
    // The maps hold positions, not pointers, because m_entries may move its elements as it grows.
    const size_t at = table->m_entries.size();
    table->m_entries.push_back(std::move(e));
    for (const QString& n : CRegisterTreeState::GetNodeNames(r))
      if (!n.isEmpty()) table->m_byName.emplace(_Key(n), at);
    // Registers still carrying the default identifier stay out of m_byId, so looking up 0xFFFFFFFF
    // finds nothing; they remain reachable by name.
    if (table->m_entries[at].id != 0xFFFFFFFFu) table->m_byId.emplace(table->m_entries[at].id, at);
  }
  return table;
}

// An empty path gives an empty table, not null. The tree may die on return because FromTree copies
// the strings and indexes it needs.
std::shared_ptr<const CCoreRegisterNames> CCoreRegisterNames::FromFile(const QString& path) {
  CRegisterTreeState tree;
  if (!path.isEmpty()) tree.LoadSvdFiles({path});
  return FromTree(tree);
}

// The result points into this table, so the caller must keep its shared_ptr for as long as it uses
// the entry.
const REG_CORE_NAME* CCoreRegisterNames::Find(const char* name) const {
  if (!name || !*name) return nullptr;
  auto it = m_byName.find(_Key(QString::fromUtf8(name)));
  return it == m_byName.end() ? nullptr : &m_entries[it->second];
}

const REG_CORE_NAME* CCoreRegisterNames::FindById(U32 id) const {
  auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : &m_entries[it->second];
}

QStringList CCoreRegisterNames::Names(U32 id) const {
  QStringList names;
  const REG_CORE_NAME* e = FindById(id);
  if (!e) return names;
  if (!e->name.empty()) names << QString::fromStdString(e->name);
  if (!e->aliasName.empty()) names << QString::fromStdString(e->aliasName);
  return names;
}

// Readers holding the previous table keep it alive until they drop it; they do not see the
// replacement until they call REGNAMES_Current again.
void REGNAMES_Publish(std::shared_ptr<const CCoreRegisterNames> table) {
  std::lock_guard<std::mutex> guard(_lock);
  _current = std::move(table);
}

std::shared_ptr<const CCoreRegisterNames> REGNAMES_Current() {
  std::lock_guard<std::mutex> guard(_lock);
  return _current;
}

bool REGNAMES_Find(const QString& name, U32 id, REG_CORE_NAME* out) {
  const std::shared_ptr<const CCoreRegisterNames> t = REGNAMES_Current();
  // Only a null name selects the identifier; an empty but non-null one goes to Find, which returns
  // nothing for it.
  const REG_CORE_NAME* r = !t ? nullptr : name.isNull() ? t->FindById(id) : t->Find(name.trimmed().toUtf8().constData());
  // Registers of several parts are refused because REGNAMES_Read and REGNAMES_Write pass on only
  // indexes[0].
  if (!r || r->indexCount != 1) return false;
  *out = *r;
  return true;
}

int REGNAMES_Read(const REG_CORE_NAME& reg, U64* value) {
  U8 state = CS_INVALID;
  U64 v = 0;
  // The call must succeed and the value must also be marked valid; otherwise *value keeps what the
  // caller had in it.
  if (CDeviceDataManager::Instance()->ReadRegs(1, &reg.indexes[0], &v, &state) != 0 || state != CS_VALID) return 0;
  *value = v;
  return 1;
}

int REGNAMES_Write(const REG_CORE_NAME& reg, U64 value) {
  U64 v = value;
  return CDeviceDataManager::Instance()->WriteRegs(1, &reg.indexes[0], &v) == 0 ? 1 : 0;
}
