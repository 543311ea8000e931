// regmodel.h: CRegistersDataModel, the data model of the register window:
// the register tree of src/state (the session's, or one of its own) shown
// in five columns with their item data, the rows' update states, the reads
// that refresh them and the writes of edited values.
// GUI thread only.
#pragma once

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "expr/datamgr.h"
#include "state/regtree.h"
#include "ui/framework/tablemodel.h"

class QAbstractItemView;

// Custom roles of this model beside the framework's.
enum REG_MODEL_ROLES { ROLE_REG_NODE_KIND = 44, ROLE_REG_ADDRESS = 53 };

class CRegistersDataModel : public CTableModel, public CDeviceDataListener {
  Q_OBJECT

 public:
  // A model with a tree of its own.
  explicit CRegistersDataModel(QAbstractItemView* view);
  // A model for another view that shows the source's tree; its Clear
  // leaves the tree alone (the selection dialog's copy).
  CRegistersDataModel(QAbstractItemView* view, const CRegistersDataModel* source);
  // A model that shows a tree it does not own (the session's) and loads
  // and clears it.
  CRegistersDataModel(QAbstractItemView* view, CRegisterTreeState* tree);
  ~CRegistersDataModel() override;

  CRegisterTreeState* Tree() const { return m_tree; }

  // ---- the tree from SVD files ----
  void LoadSvdFiles(const QStringList& files) { m_tree->LoadSvdFiles(files); }
  void Clear() override;
  const QList<CNode*>& TopLevelGroups() const { return m_tree->TopLevelGroups(); }
  bool HasCpuRegisterSet() const { return m_tree->HasCpuRegisterSet(); }
  // The core registers by identifier.
  QList<CRegister*> RegistersById(U32 id) const { return m_tree->RegistersById(id); }

  // ---- look-ups ----
  static QStringList GetNodeNames(const CNode* node) { return CRegisterTreeState::GetNodeNames(node); }
  CNode* FindNodeByName(const QString& name, Qt::CaseSensitivity cs) const { return m_tree->FindNodeByName(name, cs); }
  CRegister* FindRegister(const QString& name, Qt::CaseSensitivity cs) const { return m_tree->FindRegister(name, cs); }
  QModelIndex FindModelIndex(const QModelIndex& parent, const CNode* node, int depth) const;

  // ---- register kinds, addresses and identifiers ----
  static bool IsMemoryMappedRegister(const CNode* node) { return CRegisterTreeState::IsMemoryMappedRegister(node); }
  static bool IsSystemRegister(const CRegister* reg) { return CRegisterTreeState::IsSystemRegister(reg); }
  static bool IsCoreRegister(const CRegister* reg) { return CRegisterTreeState::IsCoreRegister(reg); }
  static U64 GetAddress(const CNode* node, bool* valid) { return CRegisterTreeState::GetAddress(node, valid); }
  static U32 GetRegisterId(const CNode* node) { return CRegisterTreeState::GetRegisterId(node); }
  static QList<CRegister*> CollectRegisters(CNode* node, bool recurse) {
    return CRegisterTreeState::CollectRegisters(node, recurse);
  }

  // ---- values (the tree's) ----
  U8 ReadRegister(CRegister* reg, U64* value) { return m_tree->ReadRegister(reg, value); }
  U64 GetRegisterValue(const CRegister* reg, bool* valid) const { return m_tree->GetRegisterValue(reg, valid); }
  U64 GetKnownValue(const CNode* node, bool* valid) const { return m_tree->GetKnownValue(node, valid); }
  U8 GetCachedValue(const CRegister* reg, U64* value) const { return m_tree->GetCachedValue(reg, value); }
  bool ReadCoreRegisterValue(const CRegister* reg, bool fromCache, U64* value) const {
    return m_tree->ReadCoreRegisterValue(reg, fromCache, value);
  }
  U8 WriteRegister(CRegister* reg, U64 value) { return m_tree->WriteRegister(reg, value); }
  U8 WriteMasked(const QModelIndex& regIndex, U64 value, U64 mask, U32 lsb, U64 current);
  bool CheckWriteConstraint(const CRegister* reg, U64 value, U64 current) const {
    return m_tree->CheckWriteConstraint(reg, value, current);
  }
  // A field's value within its register's value.
  static U64 FieldValue(const CField* field, U64 regValue) { return CRegisterTreeState::FieldValue(field, regValue); }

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
  static CRegister* RegisterOf(const CNode* node) { return CRegisterTreeState::RegisterOf(node); }
  static CNode* NodeOf(const QModelIndex& index) { return static_cast<CNode*>(index.internalPointer()); }

  bool selectionMode = false;    // the selection dialog's copy: column 1 selects for snapshots
  bool valuesReadOnly = false;   // the value column is never editable
  U8 fieldDisplayFormat = 2;     // display format of fields without their own

 signals:
  // The held row changes were shown: answered, once every read of the
  // update was answered; otherwise the hold's time ran out first and the
  // reads still out were taken as lost.
  void RowChangesReleased(bool answered);

 private:
  void ShowTree(CRegisterTreeState* tree);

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
  QList<QModelIndex> ExpandedRows(int column) const;
  bool ViewReady() const;
  static bool OtherContextShown() { return CRegisterTreeState::OtherContextShown(); }

  // What each row shows, as far as a read can change it, kept for rows the
  // view painted whole: a read that leaves it so sends the row no change
  // notice, so a step repaints only the rows that look different.
  size_t RowSignature(const QModelIndex& index) const;
  void NotePaintedRows(const QRegion& region);
  bool ShownAsPainted(const QModelIndex& index) const;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ForgetPaintsOnReset();
  QHash<const CNode*, size_t> m_paintedRows;
  mutable QString m_coreModeText;  // the CPU mode as last read, shown while the target runs
  bool m_watchingPaints = false;

  CRegisterTreeState* m_tree;  // the tree shown
  bool m_ownsTree;             // made for this model, deleted with it
  bool m_changesTree;          // Clear clears the tree (not for a source's copy)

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
};
