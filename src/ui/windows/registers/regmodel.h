// regmodel.h: CRegistersDataModel, the data model of the register window:
// the register description tree read from SVD files, name indexes, register
// values from the target-data caches, the call frame or the target, writes
// under write constraints, and the five columns with their item data.
// GUI thread only.
#pragma once

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "expr/datamgr.h"
#include "foundation/files/xml.h"
#include "ui/framework/tablemodel.h"
#include "state/regnodes.h"

class QAbstractItemView;

// Custom roles of this model beside the framework's.
enum REG_MODEL_ROLES { ROLE_REG_NODE_KIND = 44, ROLE_REG_ADDRESS = 53 };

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

class CRegistersDataModel : public CTableModel, public CDeviceDataListener {
  Q_OBJECT

 public:
  explicit CRegistersDataModel(QAbstractItemView* view);
  // A model for another view that shares the source's nodes and tables.
  CRegistersDataModel(QAbstractItemView* view, const CRegistersDataModel* source);
  ~CRegistersDataModel() override;
  // The tree's owner resets the models that share it with its own: their
  // indexes point into the same nodes.
  void BeginResetModel() override;
  void EndResetModel() override;

  // ---- the tree from SVD files ----
  void LoadSvdFiles(const QStringList& files);
  void Clear() override;
  void ClearNodes();
  const QList<CNode*>& TopLevelGroups() const { return Shared().topLevel; }
  bool HasCpuRegisterSet() const;
  // The core registers by identifier.
  QList<CRegister*> RegistersById(U32 id) const;

  // ---- look-ups ----
  static QStringList GetNodeNames(const CNode* node);
  CNode* FindNodeByName(const QString& name, Qt::CaseSensitivity cs) const;
  CRegister* FindRegister(const QString& name, Qt::CaseSensitivity cs) const;
  QModelIndex FindModelIndex(const QModelIndex& parent, const CNode* node, int depth) const;

  // ---- register kinds, addresses and identifiers ----
  static bool IsMemoryMappedRegister(const CNode* node);
  static bool IsSystemRegister(const CRegister* reg);
  static bool IsCoreRegister(const CRegister* reg);
  static U64 GetAddress(const CNode* node, bool* valid);
  static U32 GetRegisterId(const CNode* node);
  static QList<CRegister*> CollectRegisters(CNode* node, bool recurse);

  // ---- values ----
  U8 ReadRegister(CRegister* reg, U64* value);
  U64 GetRegisterValue(const CRegister* reg, bool* valid) const;
  U64 GetKnownValue(const CNode* node, bool* valid) const;
  U8 GetCachedValue(const CRegister* reg, U64* value) const;
  bool ReadCoreRegisterValue(const CRegister* reg, bool fromCache, U64* value) const;
  U8 WriteRegister(CRegister* reg, U64 value);
  U8 WriteMasked(const QModelIndex& regIndex, U64 value, U64 mask, U32 lsb, U64 current);
  bool CheckWriteConstraint(const CRegister* reg, U64 value, U64 current) const;
  // A field's value within its register's value.
  static U64 FieldValue(const CField* field, U64 regValue);

  // ---- item states and reads ----
  void UpdateItem(const QModelIndex& index) override;
  void ResetUpdateState(const QModelIndex& index) override;
  void SetItemStateRecursive(const QModelIndex& index, int role, uint value, bool recurse, bool apply);
  void RequestRegister(CRegister* reg);
  void ReadRegisterNow(CRegister* reg);
  void OnDeviceReadMemDone(U64 addr, U32 count, const char* zone, const U8* data, const U8* states) override;
  void OnDeviceReadRegsDone(U32 count, const U32* indexes, const U64* values, const U8* states) override;
  void OnDeviceReadSysRegDone(const char* name, U64 value) override;
  void OnDeviceReadSysRegFailed(const char* name) { OnDeviceReadSysRegDone(name, ~0ull); }
  // Memory-mapped registers asked for in one event pass are read together:
  // one block read per run of adjacent registers of one peripheral. The
  // queue goes out at the end of the pass, or here at once.
  void FlushQueuedReads();
  // While reads of an update are out, row changes are held and shown
  // together once the last answer is in.
  bool RowChangesHeld() const { return m_holding; }
  // Longest block read of one run, in bytes.
  enum { MAX_RUN_BYTES = 1024 };

  // ---- columns and item data ----
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QString GetValueText(const QModelIndex& index, bool grouping) const;
  QString GetAddressText(const QModelIndex& index, bool display) const;
  QString GetFlagLetters(const CRegister* reg) const;
  bool ParseValueText(const QModelIndex& index, const QString& text, U64* value) const;
  QVariant GetCheckState(const QModelIndex& index) const;
  bool SetCheckState(const QModelIndex& index, bool ticked);
  bool IsCheckable(const QModelIndex& index) const;
  bool IsReadOnlyItem(const QModelIndex& index) const;
  QString GetRegisterToolTip(CRegister* reg);
  QString GetFieldToolTip(CField* field);
  QString GetPeripheralToolTip(const CPeripheral* peripheral);
  // The register of a row: the row's register, or a field's register.
  static CRegister* RegisterOf(const CNode* node);
  static CNode* NodeOf(const QModelIndex& index) { return static_cast<CNode*>(index.internalPointer()); }

  bool selectionMode = false;    // the selection dialog's copy: column 1 selects for snapshots
  bool valuesReadOnly = false;   // the value column is never editable
  U8 fieldDisplayFormat = 2;     // display format of fields without their own

  // Test seam: the shown task context (until the RTOS window sets it).
  static int (*TaskContextHook)();

 signals:
  // The held row changes were shown: answered, once every read of the
  // update was answered; otherwise the hold's time ran out first and the
  // reads still out were taken as lost.
  void RowChangesReleased(bool answered);

 private:
  // What copies of the model share: the tree, its tables and indexes.
  struct SHARED {
    QList<CNode*> topLevel;                           // owned by the window's model
    QMap<int, QMultiHash<QString, CNode*>> byKind;    // kind -> name -> nodes
    QMultiHash<U32, CRegister*> byId;                 // core registers by identifier
    REG_NAME_INDEX names;                             // every node of the tree
    QStringList files;                                // loaded SVD files, as given
    QList<CRegistersDataModel*> sharers;              // other models showing this tree, reset with it
  };
  const SHARED& Shared() const { return *m_shared; }

  // ---- the SVD reader (regmodel_svd.cpp) ----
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

  // ---- name indexes (regmodel_lookup.cpp) ----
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

  // ---- reads (regmodel_values.cpp) ----
  I32 CollectRegisterIndexes(const QList<CRegister*>& regs) const;
  bool GroupReadAllowed(const CNode* group) const;
  void RequestGroupRegisters(CNode* group);
  void ReadGroupRegisters(CNode* group);
  void MarkRowsAtAddress(U64 addr, U32 size, const U8* data);
  void RowChanged(const QModelIndex& index);
  void HoldRowChanges();
  void ReleaseRowChanges(bool answered = true);
  void ReleaseWhenAnswered();
  void DropOutstandingReads();
  void SetUpReadTimers();
  void MarkGroupRowsRead(U32 count, const U32* indexes);
  U8 WriteCoreRegister(CRegister* reg, U64 value);
  U8 WriteSystemRegister(CRegister* reg, U64 value);
  QList<QModelIndex> ExpandedRows(int column) const;
  bool ViewReady() const;
  static bool OtherContextShown();

  // What each row shows, as far as a read can change it, kept for rows the
  // view painted whole: a read that leaves it so sends the row no change
  // notice, so a step repaints only the rows that look different.
  size_t RowSignature(const QModelIndex& index) const;
  void NotePaintedRows(const QRegion& region);
  bool ShownAsPainted(const QModelIndex& index) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ForgetPaintsOnReset();
  QHash<const CNode*, size_t> m_paintedRows;
  bool m_watchingPaints = false;

  SHARED* m_shared;           // the window model's own, or the source's
  bool m_ownsShared;          // true for the window's model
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
  // Reads of one event pass and the row changes they hold back.
  struct MEM_RUN {
    U64 addr;    // first byte of the block read
    U32 bytes;   // its length
  };
  QList<QPersistentModelIndex> m_queued;   // memory-mapped rows waiting for the flush
  std::vector<MEM_RUN> m_runs;             // block reads sent, not answered yet
  QList<QByteArray> m_groupReads;          // index lists of group reads not answered yet
  bool m_holding = false;                  // row changes wait in m_heldRows
  bool m_flushing = false;                 // FlushQueuedReads is sending
  // Rows changed while holding, each once, by node: a node's index is its
  // row under its parent, and the list is dropped when rows move or go.
  std::vector<const CNode*> m_heldRows;
  QSet<const CNode*> m_heldSet;            // the nodes in m_heldRows
  QTimer m_flushTimer;                     // the end of the event pass
  QTimer m_holdTimer;                      // shows held changes when an answer is lost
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
