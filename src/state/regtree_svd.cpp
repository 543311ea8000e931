// regtree_svd.cpp: the SVD reader: a file's CPU register set and its
// peripherals into the register description tree, "derivedFrom" resolved
// against what the same pass made before and over repeated passes, arrays
// expanded, peripherals grouped and sorted.
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "state/regtree.h"
#include "state/svdvalues.h"

namespace {

// Nodes one section may make before it ends with a warning, keeping the
// last complete pass.
constexpr U64 kMaxSectionNodes = 4000000;

// Warnings already given in this section: a pass repeats the elements of
// the one before.
QSet<QString> _warned;

U64 _SubtreeSize(const CNode* node) {
  if (node->children.isEmpty()) return 1;
  U64 n = 0;
  QList<const CNode*> stack{node};
  while (!stack.isEmpty()) {
    const CNode* c = stack.takeLast();
    ++n;
    for (const CNode* k : c->children) stack.append(k);
  }
  return n;
}

// What a peripherals element holds: its "derivedFrom" attributes, field
// elements, elements that make nodes, and those of them inside peripherals
// with a group name (their subtrees are indexed under a second name).
struct SVD_ELEMENT_COUNTS {
  int derivedFrom = 0;
  size_t fields = 0;
  size_t nodes = 0;
  size_t grouped = 0;
};

SVD_ELEMENT_COUNTS _CountElements(XML_ELEMENT element) {
  SVD_ELEMENT_COUNTS out;
  // Each element with whether it lies in a peripheral with a group name.
  std::vector<std::pair<rapidxml::xml_node<char>*, bool>> stack{{element.node, false}};
  while (!stack.empty()) {
    auto [e, grouped] = stack.back();
    stack.pop_back();
    const XML_ELEMENT x(e);
    if (SVD_Attribute(x, "derivedFrom", nullptr)) ++out.derivedFrom;
    const bool field = SVD_IsNamed(x, "field");
    if (field) ++out.fields;
    if (field || SVD_IsNamed(x, "register") || SVD_IsNamed(x, "cluster")) {
      ++out.nodes;
      if (grouped) ++out.grouped;
    } else if (SVD_IsNamed(x, "peripheral")) {
      ++out.nodes;
      grouped = !SVD_Child(x, "groupName").IsNull();
    }
    for (auto* c = e->first_node(); c; c = c->next_sibling())
      if (c->type() == rapidxml::node_element) stack.emplace_back(c, grouped);
  }
  return out;
}


// The element children of an element with a name, ASCII case aside.
QList<XML_ELEMENT> _Children(XML_ELEMENT element, const char* name) {
  QList<XML_ELEMENT> out;
  if (element.IsNull()) return out;
  for (auto* c = element.node->first_node(); c; c = c->next_sibling())
    if (c->type() == rapidxml::node_element && SVD_IsNamed(XML_ELEMENT(c), name)) out.append(XML_ELEMENT(c));
  return out;
}

// The nodes the registers, clusters and fields inside an element make,
// arrays expanded, counted from the text alone (saturating past the cap).
U64 _ContentNodes(XML_ELEMENT element) {
  if (element.IsNull()) return 0;
  U64 total = 0;
  for (auto* c = element.node->first_node(); c && total <= kMaxSectionNodes; c = c->next_sibling()) {
    if (c->type() != rapidxml::node_element) continue;
    const XML_ELEMENT x(c);
    U64 inner = 0;
    if (SVD_IsNamed(x, "cluster")) inner = _ContentNodes(x);
    else if (SVD_IsNamed(x, "register")) inner = _ContentNodes(SVD_Child(x, "fields"));
    else if (!SVD_IsNamed(x, "field")) continue;
    U64 dim = 0;
    SVD_ReadNumber(&dim, x, "dim");
    dim = std::min<U64>(std::max<U64>(dim, 1), U64(REG_MAX_DIM));
    total += dim * std::min<U64>(1 + inner, kMaxSectionNodes + 1);
  }
  return std::min<U64>(total, kMaxSectionNodes + 1);
}

// Where an element stands in the reading order of its siblings: its
// document position, the position of the sibling its "derivedFrom" names
// (-1: none among them; the text is then looked up in the tree), and
// whether the chain it starts runs into a cycle.
struct SVD_DERIVE_ORDER {
  int index;
  int source;
  bool cycle;
};

// The path under the Peripherals root of the node whose children are read,
// with a dot after it ("K." for the registers of peripheral K, "K.R." for
// the fields of its register R): a "derivedFrom" text that is that path
// and a plain name names a sibling. Empty outside the peripheral section.
QString _SiblingPrefix(const CNode* parent) {
  const CNode* top = parent;
  while (top && top->parent) top = top->parent;
  if (!parent || !top || top == parent || top->kind != NODE_KIND_PERIPHERALS) return QString();
  QStringList parts;
  for (const CNode* n = parent; n != top; n = n->parent) parts.prepend(n->GetDisplayName());
  return parts.join(QLatin1Char('.')) + QLatin1Char('.');
}

// Sources before the siblings derived from them, so that a chain of any
// length resolves in one reading; each element is visited once. A plain
// name (no dot) names a sibling, and so does the path of the siblings'
// parent followed by one (`prefix`, see _SiblingPrefix). Every element has at most one
// source, so following sources from each one not yet placed either ends at
// a placed one, at one without a source, or comes back into its own path:
// those on the loop, and all that lead into it, cannot be made.
std::vector<SVD_DERIVE_ORDER> _DeriveOrder(const QList<XML_ELEMENT>& list, const QString& prefix = QString()) {
  const int n = int(list.size());
  std::vector<int> source(size_t(n), -1);
  bool any = false;
  for (int i = 0; i < n && !any; ++i) any = SVD_Attribute(list[i], "derivedFrom", nullptr);
  if (any) {
    QHash<QString, int> byName;
    byName.reserve(n);
    for (int i = 0; i < n; ++i) {
      QString name;
      if (SVD_ReadText(&name, list[i], "name") && !name.isEmpty()) byName.insert(name, i);  // the later one of a name
    }
    for (int i = 0; i < n; ++i) {
      QString from;
      if (!SVD_Attribute(list[i], "derivedFrom", &from)) continue;
      from = from.trimmed();
      if (!prefix.isEmpty() && from.startsWith(prefix)) from = from.mid(prefix.size());
      if (!from.isEmpty() && !from.contains(QLatin1Char('.'))) source[size_t(i)] = byName.value(from, -1);
    }
  }
  enum : char { NEW, ON_PATH, PLACED };
  std::vector<char> state(size_t(n), NEW);
  std::vector<char> bad(size_t(n), 0);
  std::vector<SVD_DERIVE_ORDER> order;
  order.reserve(size_t(n));
  std::vector<int> path;
  for (int start = 0; start < n; ++start) {
    path.clear();
    int at = start;
    while (at >= 0 && state[size_t(at)] == NEW) {
      state[size_t(at)] = ON_PATH;
      path.push_back(at);
      at = source[size_t(at)];
    }
    // at: -1, a placed element, or one on this path (a cycle)
    const bool cycle = at >= 0 && (state[size_t(at)] == ON_PATH || bad[size_t(at)]);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      state[size_t(*it)] = PLACED;
      bad[size_t(*it)] = cycle;
      order.push_back({*it, source[size_t(*it)], cycle});
    }
  }
  return order;
}

}  // namespace

// --- loading -----------------------------------------------------------------------------

CRegisterTreeState::CRegisterTreeState() { setObjectName(QStringLiteral("RegisterTreeState")); }

CRegisterTreeState::~CRegisterTreeState() {
  emit AboutToBeReset();
  ClearNodes();
  qDeleteAll(m_tempNodes);
  qDeleteAll(m_prevTempNodes);
  ClearFieldsRead();
  emit Discarded();
}

void CRegisterTreeState::LoadSvdFiles(const QStringList& files) {
  emit AboutToBeReset();
  bool dropped = false;
  for (const QString& f : m_files)
    if (!files.contains(f)) dropped = true;
  QStringList toRead;
  if (dropped) {
    ClearNodes();
    toRead = files;
  } else {
    for (const QString& f : files)
      if (!m_files.contains(f)) toRead.append(f);
  }
  for (const QString& f : toRead) {
    // Both sections read one parse of the file.
    XML_DOCUMENT doc;
    LoadCpuSection(f, &doc);
    LoadPeripheralSection(f, &doc);
  }
  for (int i = 0; i < m_topLevel.size(); ++i) {
    m_topLevel[i]->row = i;
    m_topLevel[i]->parent = nullptr;
  }
  for (CNode* g : m_topLevel) NumberRows(g);
  m_names.clear();
  for (CNode* g : m_topLevel) IndexTree(g);
  m_files = files;
  emit WasReset();
}

void CRegisterTreeState::Clear() {
  emit AboutToBeReset();
  ClearNodes();
  emit WasReset();
}

void CRegisterTreeState::ClearNodes() {
  const QList<CNode*> top = m_topLevel;
  m_topLevel.clear();
  m_byKind.clear();
  m_files.clear();
  m_byId.clear();
  m_names.clear();
  qDeleteAll(top);
  delete m_device;
  m_device = nullptr;
}

bool CRegisterTreeState::HasCpuRegisterSet() const {
  return !m_byKind.value(NODE_KIND_CPU_GROUP).isEmpty();
}

QList<CRegister*> CRegisterTreeState::RegistersById(U32 id) const { return m_byId.values(id); }

bool CRegisterTreeState::OpenSvd(const QString& path, XML_DOCUMENT* doc, XML_ELEMENT* root) {
  const I64 size =
      VxFile::IsVirtualFile(path) ? I64(VxFile::GetVirtualFileData(path).size()) : VxFile::GetFileSize(path);
  if (size < 10) {
    LOG_GuiFileOnly(QStringLiteral("SVD file %1: not an SVD file: file size too small").arg(STR_QuoteString(path)));
    return false;
  }
  // A document that parsed stays; one that failed is read again, so each
  // section reports its own error as before.
  if (doc->buffer.isEmpty()) {
    XML_LoadFile(doc, path, true);
    if (!doc->buffer.isEmpty() && !QUtf8StringView(doc->buffer).isValidUtf8())
      LOG_GuiWarning(QStringLiteral("SVD file %1: bytes that are not UTF-8 text are shown as replacement characters").arg(STR_QuoteString(path)));
  }
  *root = XML_GetRoot(doc);
  const bool ok = !root->IsNull() && ((root->node->name_size() == 6 && strncmp(root->node->name(), "device", 6) == 0) ||
                                      SVD_IsNamed(*root, "cpu"));
  if (!ok) {
    char buf[1024];
    LOG_GuiWarning(QString::fromUtf8(MSG_Format(152, buf, sizeof buf, path.toUtf8().constData())));
  }
  m_file = path;
  m_nodeCount = 0;
  m_overflow = false;
  _warned.clear();
  return ok;
}

void CRegisterTreeState::WarnUnresolved() {
  for (const XML_ELEMENT& e : m_unresolved)
    Warn(QStringLiteral("\"derivedFrom\" names no element found (or a cycle):"), e);
  m_unresolved.clear();
}

void CRegisterTreeState::Warn(const QString& what, XML_ELEMENT element) {
  QString name;
  if (!element.IsNull()) SVD_ReadText(&name, element, "name");
  const QString tag = element.IsNull() ? QString() : QString::fromUtf8(element.node->name(), int(element.node->name_size()));
  const QString text = QStringLiteral("SVD file %1: %2 <%3> %4").arg(STR_QuoteString(m_file), what, tag.left(64),
                                                                      STR_QuoteString(name.left(256)));
  if (_warned.contains(text)) return;
  _warned.insert(text);
  LOG_GuiWarning(text);
}

bool CRegisterTreeState::CountNode() {
  if (m_overflow) return false;
  if (m_nodeCount > kMaxSectionNodes) {
    m_overflow = true;
    LOG_GuiWarning(QStringLiteral("SVD file %1: more than %2 registers and fields; the rest is not read")
                       .arg(STR_QuoteString(m_file))
                       .arg(kMaxSectionNodes));
    return false;
  }
  return true;
}

void CRegisterTreeState::LoadCpuSection(const QString& path, XML_DOCUMENT* doc) {
  XML_ELEMENT root;
  if (!OpenSvd(path, doc, &root)) return;
  const XML_ELEMENT cpu = SVD_IsNamed(root, "cpu") ? root : SVD_Child(root, "cpu");
  if (cpu.IsNull()) return;
  CNode* cpuRoot = m_byKind.value(NODE_KIND_CPU).value(QStringLiteral("CPU"));
  if (!cpuRoot) {
    CGroup* g = new CGroup(NODE_KIND_CPU, QStringLiteral("CPU"));
    g->description = QStringLiteral("CPU Registers");
    m_byKind[NODE_KIND_CPU].insert(g->name, g);
    m_topLevel.prepend(g);
    cpuRoot = g;
  }
  for (const XML_ELEMENT& g : _Children(SVD_Child(cpu, "groups"), "group")) {
    if (SVD_Attribute(g, "name", nullptr)) continue;
    ReadGroup(cpuRoot, g);
  }
  WarnUnresolved();
  qDeleteAll(m_tempNodes);
  m_tempNodes.clear();
  m_temp.clear();
  ClearFieldsRead();
}

void CRegisterTreeState::ReadGroup(CNode* parent, XML_ELEMENT element) {
  if (!CountNode()) return;
  CGroup* g = new CGroup(NODE_KIND_CPU_GROUP, QString());
  ++m_nodeCount;
  g->parent = parent;
  ReadGroupProperties(g, element);
  m_byKind[NODE_KIND_CPU_GROUP].insert(g->name, g);
  parent->children.append(g);
  if (g->name.compare(QLatin1String("Peripherals"), Qt::CaseInsensitive) == 0) {
    const XML_ELEMENT p = SVD_Child(element, "peripherals");
    if (!p.IsNull()) ReadPeripherals(p, g, nullptr);
    else ArrangePeripheralGroups(g);
  }
}

void CRegisterTreeState::ReadGroupProperties(CGroup* node, XML_ELEMENT element) {
  SVD_ReadNodeProperties(node, element);
  SVD_ReadNumber(&node->size, element, "size");
  SVD_ReadNumber(&node->resetValue, element, "resetValue");
  SVD_ReadBool(&node->cpuModeItem, element, "iscpumodeitem");
  ReadRegisters(node, element);
  for (const XML_ELEMENT& g : _Children(SVD_Child(element, "groups"), "group")) ReadGroup(node, g);
}

void CRegisterTreeState::LoadPeripheralSection(const QString& path, XML_DOCUMENT* doc) {
  XML_ELEMENT root;
  if (!OpenSvd(path, doc, &root)) return;
  if (SVD_IsNamed(root, "cpu")) return;
  if (!m_device) {
    m_device = new CGroup(NODE_KIND_DEVICE, QStringLiteral("device"));
    ReadGroupProperties(m_device, root);
    m_byKind[NODE_KIND_DEVICE].insert(m_device->name, m_device);
  }
  const XML_ELEMENT peripherals = SVD_Child(root, "peripherals");
  if (peripherals.IsNull()) return;
  CNode* top = m_byKind.value(NODE_KIND_PERIPHERALS).value(QStringLiteral("Peripherals"));
  if (!top) {
    CGroup* g = new CGroup(NODE_KIND_PERIPHERALS, QStringLiteral("Peripherals"));
    g->description = QStringLiteral("Memory-Mapped Registers");
    m_byKind[NODE_KIND_PERIPHERALS].insert(g->name, g);
    m_topLevel.append(g);
    top = g;
  }
  // Each pass resolves "derivedFrom" against the tree of the pass before.
  // A chain of n references needs n + 1 passes; more never add anything.
  const SVD_ELEMENT_COUNTS counts = _CountElements(peripherals);
  const int maxPasses = counts.derivedFrom + 2;
  // Each pass indexes the whole tree (two keys for each qualified name, a
  // few shared for the plain names), grouped peripherals a second time:
  // room for them at once, and for the field reads, rather than growing
  // step by step through the first pass.
  m_names.ReserveKeys(counts.nodes * 3);
  m_temp.ReserveKeys(counts.grouped * 3);
  m_fieldsRead.reserve(counts.fields);
  CGroup* last = nullptr;
  int lastEntries = 0, lastTemp = 0;
  for (int pass = 0; pass < maxPasses; ++pass) {
    qDeleteAll(m_prevTempNodes);
    m_prevTempNodes = m_tempNodes;
    std::swap(m_prevTemp, m_temp);
    m_tempNodes.clear();
    m_temp.clear();
    m_temp.ReserveLike(m_prevTemp);
    m_unresolved.clear();
    m_lookups.clear();
    m_finished.clear();
    m_finishedNodes.clear();
    m_finished.ReserveKeys(counts.nodes * 3);
    m_noteLookups = true;
    m_nodeCount = 0;
    CGroup* root2 = new CGroup(NODE_KIND_PERIPHERALS, QStringLiteral("Peripherals"));
    ReadPeripherals(peripherals, root2, m_device);
    m_noteLookups = false;
    if (m_overflow) {
      delete root2;
      break;
    }
    m_names.clear();
    IndexTree(root2);
    // A pass that would be made again as it stands ends the passes here:
    // the next would enter as many entries and end them anyway.
    const bool repeats = pass + 1 < maxPasses && NextPassRepeats();
    delete last;
    last = root2;
    const int entries = m_names.Entries(), temp = m_temp.Entries();
    const bool more = entries > lastEntries || temp > lastTemp;
    lastEntries = entries;
    lastTemp = temp;
    if (!more || repeats) break;
  }
  m_lookups.clear();
  m_finished.clear();
  m_finishedNodes.clear();
  m_names.clear();
  WarnUnresolved();
  ClearFieldsRead();
  qDeleteAll(m_prevTempNodes);
  qDeleteAll(m_tempNodes);
  m_prevTempNodes.clear();
  m_tempNodes.clear();
  m_temp.clear();
  m_prevTemp.clear();
  if (!last) return;
  for (CNode* c : last->children) {
    c->parent = top;
    top->children.append(c);
  }
  last->children.clear();
  delete last;
}

CNode* CRegisterTreeState::Derived(XML_ELEMENT element, CNode* scope, int kind) {
  QString text;
  if (!SVD_Attribute(element, "derivedFrom", &text)) return nullptr;
  const CNode* skipped = nullptr;
  CNode* found = ResolveDerivedFrom(text, scope, &skipped);
  if (!found) {
    // A later pass may still find it; the last pass's misses are reported.
    m_unresolved.push_back(element);
    return nullptr;
  }
  if (found->kind != kind) {
    Warn(QStringLiteral("\"derivedFrom\" names no element of the same kind:"), element);
    return nullptr;
  }
  // A source that contains the element being made would copy itself into
  // itself on every pass.
  const QString q = found->GetQualifiedName(skipped), at = scope->GetQualifiedName();
  if (at == q || at.startsWith(q + QLatin1Char('.'))) {
    Warn(QStringLiteral("\"derivedFrom\" names an element that contains it:"), element);
    return nullptr;
  }
  return found;
}

QList<CNode*> CRegisterTreeState::MakeElements(CNode* node, XML_ELEMENT element, U64 content) {
  const U64 each = _SubtreeSize(node) + content;
  m_nodeCount += each;
  if (node->dim == 0 || node->dimIncrement == 0) return {node};
  if (node->dim > U64(REG_MAX_DIM)) {
    Warn(QStringLiteral("array of %1 elements refused (at most %2):").arg(node->dim).arg(int(REG_MAX_DIM)), element);
    delete node;
    return {};
  }
  // The whole array counts before any element is made: nested arrays would
  // otherwise fill the memory up to the cap before it is noticed. Only this
  // array is left out; the rest of the file is read.
  if (m_nodeCount + node->dim * each > kMaxSectionNodes) {
    Warn(QStringLiteral("array of %1 elements of %2 nodes each refused (more than %3 in the file):")
             .arg(node->dim)
             .arg(each)
             .arg(kMaxSectionNodes),
         element);
    delete node;
    return {};
  }
  QList<CNode*> out;
  for (int n = 0; n < int(node->dim); ++n) {
    if (!CountNode()) break;
    CNode* e = node->CloneDimElement(n);
    if (!e) {
      Warn(QStringLiteral("array element %1 lies beyond bit 63 and is left out:").arg(n), element);
      continue;
    }
    m_nodeCount += each;
    out.append(e);
  }
  IndexTemporaryTree(node);
  m_tempNodes.append(node);
  return out;
}

void CRegisterTreeState::ReadPeripherals(XML_ELEMENT element, CGroup* root, const CGroup* tmpl) {
  const QList<XML_ELEMENT> list = _Children(element, "peripheral");
  const std::vector<SVD_DERIVE_ORDER> order = _DeriveOrder(list);
  // Each peripheral as made (before its array is expanded), and its
  // elements, by document position.
  std::vector<CPeripheral*> made(size_t(list.size()), nullptr);
  std::vector<QList<CNode*>> elements(size_t(list.size()));
  for (const SVD_DERIVE_ORDER& o : order) {
    if (!CountNode()) break;
    const XML_ELEMENT p = list[o.index];
    if (o.cycle) {
      Warn(QStringLiteral("\"derivedFrom\" forms a cycle:"), p);
      continue;
    }
    CPeripheral* per;
    if (o.source >= 0) {
      const CPeripheral* from = made[size_t(o.source)];
      if (!from) {
        m_unresolved.push_back(p);
        continue;
      }
      per = new CPeripheral(*from);
    } else if (SVD_Attribute(p, "derivedFrom", nullptr)) {
      CNode* found = Derived(p, root, NODE_KIND_PERIPHERAL);
      if (!found) continue;
      per = new CPeripheral(*static_cast<CPeripheral*>(found));
    } else {
      per = tmpl ? new CPeripheral(*tmpl) : new CPeripheral();
    }
    per->parent = root;
    ReadGroupProperties(per, p);
    SVD_ReadText(&per->groupName, p, "groupName");
    SVD_ReadNumber(&per->baseAddress, p, "baseAddress");
    elements[size_t(o.index)] = MakeElements(per, p);
    if (Kept(per, elements[size_t(o.index)])) made[size_t(o.index)] = per;
    for (CNode* e : elements[size_t(o.index)]) IndexFinished(e);
  }
  // Grouped in document order: of two peripherals of one name the later stays.
  QHash<QString, CGroup*> groups;
  for (const QList<CNode*>& elems : elements)
    for (CNode* e : elems) {
      const QString gn = static_cast<CPeripheral*>(e)->groupName;
      CGroup* g = groups.value(gn);
      if (!g) {
        g = new CGroup(NODE_KIND_PERIPHERAL_GROUP, gn);
        g->parent = root;
        root->children.append(g);
        groups.insert(gn, g);
      }
      e->parent = g;
      g->children.append(e);
    }
  ArrangePeripheralGroups(root);
}

void CRegisterTreeState::ArrangePeripheralGroups(CGroup* root) {
  QList<CNode*> kept, loose;
  const QList<CNode*> children = root->children;
  root->children.clear();
  for (CNode* child : children) {
    if (child->kind != NODE_KIND_PERIPHERAL_GROUP) {
      delete child;
      continue;
    }
    if (child->children.size() != 1 && !child->name.isEmpty()) {
      kept.append(child);
      // "derivedFrom" texts name a grouped peripheral as if it stood among
      // the others: its subtree is indexed under those names, the group
      // left out. The tree outlives the next pass, which reads the index.
      for (CNode* m : child->children) IndexTemporaryTree(m, child);
      continue;
    }
    for (CNode* m : child->children) {
      m->parent = root;
      loose.append(m);
    }
    child->children.clear();
    delete child;
  }
  SortNodesByName(kept);
  SortNodesByName(loose);
  root->children = kept + loose;
}

void CRegisterTreeState::SortNodesByName(QList<CNode*>& list) {
  QMap<QString, CNode*> byName;
  for (CNode* n : list) {
    if (!n) continue;
    if (n->name.isEmpty()) {
      delete n;
      continue;
    }
    auto it = byName.find(n->name);
    if (it != byName.end()) {
      delete it.value();
      it.value() = n;
    } else {
      byName.insert(n->name, n);
    }
  }
  list = byName.values();
}

void CRegisterTreeState::ReadRegisters(CGroup* node, XML_ELEMENT element) {
  const XML_ELEMENT regs = SVD_Child(element, "registers");
  if (regs.IsNull()) return;
  qDeleteAll(node->children);
  node->children.clear();
  ReadRegisterList(node, regs);
  ReadClusters(node, regs);
}

bool CRegisterTreeState::Kept(const CNode* node, const QList<CNode*>& elements) const {
  return (elements.size() == 1 && elements.first() == node) || (!m_tempNodes.isEmpty() && m_tempNodes.last() == node);
}

void CRegisterTreeState::ReadRegisterList(CGroup* parent, XML_ELEMENT element) {
  const QList<XML_ELEMENT> list = _Children(element, "register");
  const std::vector<SVD_DERIVE_ORDER> order = _DeriveOrder(list, _SiblingPrefix(parent));
  // Each register as made (before its array is expanded), by document position.
  std::vector<const CRegister*> made(size_t(list.size()), nullptr);
  for (const SVD_DERIVE_ORDER& o : order) {
    if (!CountNode()) break;
    const XML_ELEMENT r = list[o.index];
    if (o.cycle) {
      Warn(QStringLiteral("\"derivedFrom\" forms a cycle:"), r);
      continue;
    }
    CRegister* reg;
    if (o.source >= 0) {
      const CRegister* from = made[size_t(o.source)];
      if (!from) {
        m_unresolved.push_back(r);
        continue;
      }
      reg = new CRegister(*from);
    } else if (SVD_Attribute(r, "derivedFrom", nullptr)) {
      CNode* found = Derived(r, parent, NODE_KIND_REGISTER);
      if (!found) continue;
      reg = new CRegister(*static_cast<CRegister*>(found));
    } else {
      reg = new CRegister(parent);
    }
    reg->parent = parent;
    ReadRegisterProperties(reg, r);
    const QList<CNode*> elements = MakeElements(reg, r);
    if (Kept(reg, elements)) made[size_t(o.index)] = reg;
    for (CNode* e : elements)
      if (!AddRegister(static_cast<CRegister*>(e), parent)) {
        if (e == reg) made[size_t(o.index)] = nullptr;
        delete e;
      } else {
        IndexFinished(e);
      }
  }
}

void CRegisterTreeState::ReadRegisterProperties(CRegister* reg, XML_ELEMENT element) {
  ReadGroupProperties(reg, element);
  SVD_ReadWriteConstraint(&reg->writeConstraint, element, U32(reg->size));
  SVD_ReadReadAction(&reg->readAction, element);
  SVD_ReadModifiedWriteValues(&reg->modifiedWriteValues, element);
  SVD_ReadText(&reg->displayName, element, "displayName");
  SVD_ReadText(&reg->groupName, element, "groupName");
  ReadFields(reg, element);
  SVD_ReadNumber(&reg->addressOffset, element, "addressOffset");
  SVD_ReadText(&reg->aliasName, element, "aliasName");
  reg->indexCount = 0;
  const XML_ELEMENT index = SVD_Child(element, "index");
  if (!index.IsNull()) {
    const U64 v = XML_GetNodeValueU64(index, SVD_NO_NUMBER);
    if (v <= 0xFFFFFFFFull) {
      reg->indexes[0] = U32(v);
      reg->indexCount++;
    } else {
      reg->indexes[0] = 0;
    }
  }
  static const char* const kIndexNames[] = {"index1", "index2", "index3", "index4", "index5", "index6", "index7"};
  for (int k = 1; k <= 7; ++k)
    if (SVD_ReadU32(&reg->indexes[k - 1], element, kIndexNames[k - 1])) reg->indexCount++;
  if (!SVD_ReadText(&reg->id, element, "id")) SVD_ReadText(&reg->id, element, "csrno");
}

void CRegisterTreeState::ReadClusters(CGroup* parent, XML_ELEMENT element) {
  const QList<XML_ELEMENT> list = _Children(element, "cluster");
  const std::vector<SVD_DERIVE_ORDER> order = _DeriveOrder(list, _SiblingPrefix(parent));
  // Each cluster as made and read (the template of an array), by document position.
  std::vector<const CCluster*> made(size_t(list.size()), nullptr);
  for (const SVD_DERIVE_ORDER& o : order) {
    if (!CountNode()) break;
    const XML_ELEMENT c = list[o.index];
    if (o.cycle) {
      Warn(QStringLiteral("\"derivedFrom\" forms a cycle:"), c);
      continue;
    }
    CCluster* cl;
    if (o.source >= 0) {
      const CCluster* from = made[size_t(o.source)];
      if (!from) {
        m_unresolved.push_back(c);
        continue;
      }
      cl = new CCluster(*from);
    } else if (SVD_Attribute(c, "derivedFrom", nullptr)) {
      CNode* found = Derived(c, parent, NODE_KIND_CLUSTER);
      if (!found) continue;
      cl = new CCluster(*static_cast<CCluster*>(found));
    } else {
      cl = new CCluster();
    }
    cl->parent = parent;
    ReadGroupProperties(cl, c);
    SVD_ReadNumber(&cl->addressOffset, c, "addressOffset");
    const bool array = cl->dim != 0 && cl->dimIncrement != 0;
    QList<CNode*> elements = MakeElements(cl, c, array ? _ContentNodes(c) : 0);
    const bool kept = Kept(cl, elements);
    if (array) {
      // The template also reads its registers, so that "derivedFrom" texts
      // can name them.
      if (!elements.isEmpty() || m_tempNodes.contains(cl)) {
        ReadRegisterList(cl, c);
        ReadClusters(cl, c);
        IndexTemporaryTree(cl);
      }
    }
    for (CNode* e : elements) {
      CCluster* ec = static_cast<CCluster*>(e);
      ReadRegisterList(ec, c);
      ReadClusters(ec, c);
      ec->parent = parent;
      parent->children.append(ec);
      IndexFinished(ec);
    }
    if (kept) made[size_t(o.index)] = cl;
  }
}

void CRegisterTreeState::ReadFields(CRegister* reg, XML_ELEMENT element) {
  const QList<XML_ELEMENT> list = _Children(SVD_Child(element, "fields"), "field");
  const std::vector<SVD_DERIVE_ORDER> order = _DeriveOrder(list, _SiblingPrefix(reg));
  // Each field as made (before its array is expanded), by document position.
  std::vector<const CField*> made(size_t(list.size()), nullptr);
  auto make = [&](CField* field, int index, XML_ELEMENT f) {
    const QList<CNode*> elements = MakeElements(field, f);
    if (Kept(field, elements)) made[size_t(index)] = field;
    for (CNode* e : elements) {
      reg->children.append(e);
      IndexFinished(e);
    }
  };
  for (const SVD_DERIVE_ORDER& o : order) {
    if (!CountNode()) break;
    const XML_ELEMENT f = list[o.index];
    if (o.cycle) {
      Warn(QStringLiteral("\"derivedFrom\" forms a cycle:"), f);
      continue;
    }
    CField* field;
    FIELD_READ* read = nullptr;
    if (o.source >= 0) {
      const CField* from = made[size_t(o.source)];
      if (!from) {
        m_unresolved.push_back(f);
        continue;
      }
      field = new CField(*from);
    } else if (SVD_Attribute(f, "derivedFrom", nullptr)) {
      CNode* found = Derived(f, reg, NODE_KIND_FIELD);
      if (!found) continue;
      field = new CField(*static_cast<CField*>(found));
    } else {
      read = &m_fieldsRead[f.node];
      if (read->field && read->access == reg->access && read->readAction == reg->readAction &&
          read->modifiedWriteValues == reg->modifiedWriteValues) {
        // Read before under the same defaults; its warnings were given then.
        field = new CField(*read->field);
        field->parent = reg;
        if (reg->modifiedWriteValues == MWV_MODIFY && field->modifiedWriteValues != MWV_MODIFY)
          reg->modifiedWriteValues = field->modifiedWriteValues;
        make(field, o.index, f);
        continue;
      }
      delete read->field;
      read->field = nullptr;
      read->access = reg->access;
      read->readAction = reg->readAction;
      read->modifiedWriteValues = reg->modifiedWriteValues;
      field = new CField(reg);
    }
    field->parent = reg;
    SVD_ReadNodeProperties(field, f);
    if (!SVD_ReadBitRange(field, f) &&
        (!SVD_Child(f, "bitOffset").IsNull() || !SVD_Child(f, "lsb").IsNull() || !SVD_Child(f, "bitRange").IsNull()))
      Warn(QStringLiteral("bit position refused (beyond bit 63, wider than 64 bits or msb below lsb):"), f);
    SVD_ReadEnumeratedValues(field, f);
    SVD_ReadWriteConstraint(&field->writeConstraint, f, field->bitWidth);
    SVD_ReadReadAction(&field->readAction, f);
    SVD_ReadModifiedWriteValues(&field->modifiedWriteValues, f);
    if (read) {
      read->field = new CField(*field);
      read->field->parent = nullptr;
    }
    if (reg->modifiedWriteValues == MWV_MODIFY && field->modifiedWriteValues != MWV_MODIFY)
      reg->modifiedWriteValues = field->modifiedWriteValues;
    make(field, o.index, f);
  }
}

void CRegisterTreeState::ClearFieldsRead() {
  for (auto& r : m_fieldsRead) delete r.second.field;
  m_fieldsRead.clear();
}

bool CRegisterTreeState::AddRegister(CRegister* reg, CNode* parent) {
  if (!reg || !parent) return false;
  CNode* target = parent;
  if (!reg->groupName.isEmpty()) {
    target = FindDescendantGroup(parent, reg->groupName);
    if (!target) {
      CGroup* g = new CGroup(NODE_KIND_CPU_SUBGROUP, reg->groupName);
      g->parent = parent;
      parent->children.append(g);
      target = g;
    }
  }
  reg->parent = target;
  target->children.append(reg);
  if (target->kind == NODE_KIND_CPU_GROUP || target->kind == NODE_KIND_CPU_SUBGROUP) {
    // Only the CPU section's registers: the peripheral passes delete theirs.
    m_byKind[NODE_KIND_REGISTER].insert(reg->name, reg);
    if (IsCoreRegister(reg) && reg->indexCount != 0) {
      const U32 id = GetRegisterId(reg);
      if (!m_byId.contains(id, reg)) m_byId.insert(id, reg);
    }
  }
  return true;
}

CNode* CRegisterTreeState::FindDescendantGroup(CNode* parent, const QString& name) {
  for (CNode* c : parent->children)
    if (c->kind == NODE_KIND_CPU_SUBGROUP && c->name.compare(name, Qt::CaseInsensitive) == 0) return c;
  for (CNode* c : parent->children)
    if (CNode* found = FindDescendantGroup(c, name)) return found;
  return nullptr;
}

void CRegisterTreeState::NumberRows(CNode* node) {
  U32 count = 0;
  for (int i = 0; i < node->children.size(); ++i) {
    CNode* c = node->children[i];
    c->row = i;
    c->parent = node;
    NumberRows(c);
    count += c->registerCount;
  }
  node->registerCount = node->kind == NODE_KIND_REGISTER ? 1 : count;
}
