// regtree.h: CRegisterTreeState, the session's register and peripheral
// tree: the CPU register sets and the memory-mapped peripherals read from
// SVD files, their name indexes, and their values from the target-data
// caches, the selected call frame or the target, with writes under write
// constraints. Commands and the register windows reach the same tree; the
// windows' models show it.
// GUI thread only.
#pragma once

#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "elf/parser/elf_query.h"
#include "foundation/data/ranges.h"
#include "foundation/files/xml.h"
#include "state/regnodes.h"

// A name index: name hash -> nodes, earliest entry first. The entries of
// one hash form a chain through one flat array, so a tree of a hundred
// thousand nodes is indexed without an allocation per name.
class REG_NAME_INDEX {
 public:
  void clear();
  // `skipped`: the entry names the node as if that ancestor were not in
  // its chain (null for its own names).
  void Add(U32 key, CNode* node, const CNode* skipped = nullptr);
  // Entries added since the last clear.
  int Entries() const { return int(m_nodes.size()); }
  // Room for the keys and entries of another index, so that one filled
  // alike does not grow step by step.
  void ReserveLike(const REG_NAME_INDEX& other);
  // Room for about this many keys.
  void ReserveKeys(size_t keys);
  // The first entry of a key, -1 for none; *single: it is the key's only one.
  int Find(U32 key, bool* single) const;
  CNode* NodeAt(int entry) const { return m_nodes[size_t(entry)]; }
  const CNode* SkippedAt(int entry) const {
    return size_t(entry) < m_skipped.size() ? m_skipped[size_t(entry)] : nullptr;
  }
  // The next entry of the same key, -1 after the last.
  int NextOf(int entry) const { return m_next[size_t(entry)]; }

 private:
  struct KEY_SLOT {
    U32 key = 0;
    U32 generation = 0;   // the slot is free unless it equals m_generation
    int head = -1;        // first entry
    int tail = -1;        // last entry
  };
  bool IsUsed(const KEY_SLOT& s) const { return s.generation == m_generation; }
  size_t SlotOf(U32 key) const;
  void Grow();
  void Rehash(size_t slotCount);

  // A clear frees every slot by moving on to the next generation: the
  // readers' passes clear indexes of a million slots several times a load.
  std::vector<KEY_SLOT> m_slots;     // open addressing, a power of two long
  U32 m_generation = 1;          // of the slots in use
  size_t m_used = 0;             // slots holding a key
  std::vector<CNode*> m_nodes;   // entries in the order they were added
  std::vector<int> m_next;       // per entry: the next entry of its key
  std::vector<const CNode*> m_skipped;  // per entry: the ancestor its name leaves out; empty while none does
};

// What the tree needs from the layers above it (installed by src/app).
struct STATE_REG_SERVICES {
  // The project's SVD files, resolved, in the project's order; false while
  // the project names none yet (no device chosen).
  bool (*projectSvdFiles)(QStringList* files);
};
void STATE_SetRegServices(const STATE_REG_SERVICES* services);  // null: none
const STATE_REG_SERVICES* STATE_GetRegServices();

class CRegisterTreeState : public QObject {
  Q_OBJECT
 public:
  CRegisterTreeState();
  ~CRegisterTreeState() override;

  // The session's tree, which commands and the register windows share.
  static CRegisterTreeState* Session();

  // ---- the tree from SVD files ----
  // Reads the files not read yet (all of them again when one was dropped).
  void LoadSvdFiles(const QStringList& files);
  // The session's tree as the project names its files: read again when the
  // project's list differs from the files read; false without a list.
  bool LoadProjectFiles();
  void Clear();
  const QList<CNode*>& TopLevelGroups() const { return m_topLevel; }
  const QStringList& Files() const { return m_files; }
  bool HasCpuRegisterSet() const;
  // The core registers by identifier.
  QList<CRegister*> RegistersById(U32 id) const;

  // ---- look-ups ----
  static QStringList GetNodeNames(const CNode* node);
  CNode* FindNodeByName(const QString& name, Qt::CaseSensitivity cs) const;
  CRegister* FindRegister(const QString& name, Qt::CaseSensitivity cs) const;
  // The address ranges of the memory-mapped registers a name finds (the
  // register, or every register below a group or peripheral).
  QAddrRanges AddrRanges(const QString& name) const;
  // Where a register lives: a core register, or the first of its memory
  // ranges; no pieces for none.
  ELF_SYM_LOC Location(const QString& name) const;

  // ---- register kinds, addresses and identifiers ----
  static bool IsMemoryMappedRegister(const CNode* node);
  static bool IsSystemRegister(const CRegister* reg);
  static bool IsCoreRegister(const CRegister* reg);
  static U64 GetAddress(const CNode* node, bool* valid);
  static U32 GetRegisterId(const CNode* node);
  static QList<CRegister*> CollectRegisters(CNode* node, bool recurse);
  // The register of a node: the node's register, or a field's register.
  static CRegister* RegisterOf(const CNode* node);
  // A field's value within its register's value.
  static U64 FieldValue(const CField* field, U64 regValue);

  // ---- values ----
  // From the target (the caches while not connected); 1 when read.
  U8 ReadRegister(CRegister* reg, U64* value);
  U64 GetRegisterValue(const CRegister* reg, bool* valid) const;
  U64 GetKnownValue(const CNode* node, bool* valid) const;
  U8 GetCachedValue(const CRegister* reg, U64* value) const;
  bool ReadCoreRegisterValue(const CRegister* reg, bool fromCache, U64* value) const;
  // The one way a value goes to the target; 1 when written (or scheduled).
  // RegisterWritten follows a write.
  U8 WriteRegister(CRegister* reg, U64 value);
  bool CheckWriteConstraint(const CRegister* reg, U64 value, U64 current) const;
  // Another task or call frame than the halted one is shown.
  static bool OtherContextShown();

  // Test seam: the shown task context (until the RTOS window sets it).
  static int (*TaskContextHook)();

 signals:
  // Around every change of the tree's nodes: models showing it reset.
  void AboutToBeReset();
  void WasReset();
  // The tree goes: models showing it go on with another.
  void Discarded();
  void RegisterWritten(CRegister* reg);

 private:
  void ClearNodes();
  U8 WriteTargetRegister(CRegister* reg, U64 value);
  U8 WriteCoreRegister(CRegister* reg, U64 value);
  U8 WriteSystemRegister(CRegister* reg, U64 value);

  // ---- the SVD reader (regtree_svd.cpp) ----
  // doc: the file's parse, made by the first section that opens the file.
  void LoadCpuSection(const QString& path, XML_DOCUMENT* doc);
  void LoadPeripheralSection(const QString& path, XML_DOCUMENT* doc);
  bool OpenSvd(const QString& path, XML_DOCUMENT* doc, XML_ELEMENT* root);
  void ReadGroup(CNode* parent, XML_ELEMENT element);
  void ReadGroupProperties(CGroup* node, XML_ELEMENT element);
  void ReadPeripherals(XML_ELEMENT element, CGroup* root, const CGroup* tmpl);
  void ArrangePeripheralGroups(CGroup* root);
  void ReadRegisters(CGroup* node, XML_ELEMENT element);
  void ReadRegisterList(CGroup* parent, XML_ELEMENT element);
  void ReadClusters(CGroup* parent, XML_ELEMENT element);
  void ReadRegisterProperties(CRegister* reg, XML_ELEMENT element);
  void ReadFields(CRegister* reg, XML_ELEMENT element);
  bool AddRegister(CRegister* reg, CNode* parent);
  static CNode* FindDescendantGroup(CNode* parent, const QString& name);
  static void NumberRows(CNode* node);
  static void SortNodesByName(QList<CNode*>& list);
  // An array's elements, the template kept as a temporary node; the node
  // itself when it is no array; none when the array is refused.
  // content: nodes each element gets after it is made (a cluster's
  // registers), counted toward the cap with the array before it is made.
  QList<CNode*> MakeElements(CNode* node, XML_ELEMENT element, U64 content = 0);
  // Whether MakeElements left the node itself alive (in the tree or as an
  // array's template), so that a sibling may be copied from it.
  bool Kept(const CNode* node, const QList<CNode*>& elements) const;
  CNode* Derived(XML_ELEMENT element, CNode* scope, int kind);
  bool CountNode();
  void Warn(const QString& what, XML_ELEMENT element);
  void WarnUnresolved();

  // ---- name indexes (regtree_lookup.cpp) ----
  void IndexTree(CNode* node);
  // The subtree under the temporary names; with `skipped` (an ancestor of
  // node) named as if that ancestor were not in the chain.
  void IndexTemporaryTree(CNode* node, const CNode* skipped = nullptr);
  // The node a name finds; *skipped (when asked) gets the ancestor its
  // matching name leaves out.
  static CNode* FindInIndex(const QString& name, const REG_NAME_INDEX& index, Qt::CaseSensitivity cs,
                            bool registersOnly, const CNode** skipped = nullptr);
  // Enters a node this pass has finished, with the parts of its subtree not
  // entered yet, into the index of this pass's finished nodes (only while
  // the peripheral section's passes note their look-ups).
  void IndexFinished(CNode* node);
  CNode* ResolveDerivedFrom(const QString& text, CNode* scope, const CNode** skipped) const;
  CNode* FindAnyIndex(const QString& name, const CNode** skipped) const;
  // After a pass of the peripheral section, its tree and temporary nodes
  // indexed: true when the next pass would make the same tree again, as
  // every "derivedFrom" look-up of this pass would find the same (or no)
  // element in the indexes the next pass reads.
  bool NextPassRepeats() const;

  // The tree, its tables and indexes.
  QList<CNode*> m_topLevel;                           // owned
  QMap<int, QMultiHash<QString, CNode*>> m_byKind;    // kind -> name -> nodes
  QMultiHash<U32, CRegister*> m_byId;                 // core registers by identifier
  REG_NAME_INDEX m_names;                             // every node of the tree
  QStringList m_files;                                // loaded SVD files, as given
  CGroup* m_device = nullptr; // template of new peripherals; owned

  // Reader state of one section load.
  REG_NAME_INDEX m_temp;          // temporary nodes of this pass
  REG_NAME_INDEX m_prevTemp;      // temporary nodes of the pass before
  // The nodes this pass has finished: a "derivedFrom" text finds its source
  // made earlier in the same pass, so a chain in reading order resolves in
  // one pass whatever its form (a dotted path, another peripheral's
  // register or field).
  REG_NAME_INDEX m_finished;
  std::unordered_set<const CNode*> m_finishedNodes;  // the nodes entered in m_finished
  QList<CNode*> m_tempNodes;      // owned temporary nodes of this pass
  QList<CNode*> m_prevTempNodes;  // and of the pass before
  // Fields read in an earlier pass of this section, by element: a pass
  // reads each field element as the one before did, unless it derives from
  // another or its register hands it other defaults.
  struct FIELD_READ {
    I32 access = 0;          // the register defaults it was read under
    U32 readAction = 0;
    U32 modifiedWriteValues = 0;
    CField* field = nullptr; // owned; no parent
  };
  std::unordered_map<const void*, FIELD_READ> m_fieldsRead;
  void ClearFieldsRead();
  std::vector<XML_ELEMENT> m_unresolved;  // "derivedFrom" elements this pass could not resolve
  // The look-ups of "derivedFrom" texts in one pass of the peripheral
  // section, for NextPassRepeats.
  struct LOOKUP_NOTE {
    QString name;                    // the name looked up
    const CNode* found;              // null: none
    const CNode* skipped;            // the ancestor the found name leaves out
    int where;                       // 0 the tree index, 1 this pass's, 2 the last pass's temporary nodes, 3 none,
                                     // 4 this pass's finished nodes
  };
  mutable std::vector<LOOKUP_NOTE> m_lookups;
  bool m_noteLookups = false;     // FindAnyIndex notes its look-ups
  QString m_file;                 // the file being read, for warnings
  U64 m_nodeCount = 0;            // nodes made in this section
  bool m_overflow = false;        // the section made too many nodes
};

// ---- commands on the session's tree (no window needed) ----
// A register by name (core, system or peripheral register; names case
// aside, surrounding blanks ignored), null when the tree has none.
CRegister* STATE_FindRegister(const QString& name);
// A register of the tree, or a core register of the published core register
// names (regnames.h) where the tree lists none by that name.
bool STATE_HasRegister(const QString& name);
// Either kind read: 1 when read, 0 when not (no such register, or the read
// failed).
int STATE_ReadRegister(const QString& name, U64* value);
// Either kind written: 1 when written, 0 when not.
int STATE_WriteRegister(const QString& name, U64 value);
// The address ranges of a register, group or peripheral by name.
QAddrRanges STATE_RegisterAddrRanges(const QString& name);
// A register's field by "register.field" (or the field's qualified name),
// null when none.
CField* STATE_FindField(const QString& name);
// The field's value read from the target; 1 when read.
int STATE_ReadField(const QString& name, U64* value);
