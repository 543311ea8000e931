// symmodel.h: CSymbolsDataModel, the tree model of the symbol windows (one
// CSymbol per top-level row, members, elements and pointer targets unfolded
// on demand, values read through the target-data cache and written back),
// and CSymbolsDataProxyModel, its sort and filter proxy. GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QModelIndex>
#include <QMultiHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <memory>
#include <unordered_map>
#include <vector>

#include "elf/dwarf/dwarf_const.h"
#include "expr/symbol.h"

class CDeviceDataListener;
#include "ui/framework/sortfilter.h"
#include "ui/framework/tablemodel.h"

class CSymbolsDataModel : public CTableModel {
 public:
  explicit CSymbolsDataModel(QAbstractItemView* view);
  ~CSymbolsDataModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  // The row's own array, or the array a pointer row points to.
  bool HasElementRows(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  bool IsMemberDisplayLimited() const override;
  int NextRowWithRoles(const QModelIndex& parent, int row, int rows) const override;
  int NextRowWithChildren(const QModelIndex& parent, int row, int rows) const override;
  void Clear() override;
  void ResetUpdateStates() override;
  void UpdateItem(const QModelIndex& index) override;
  void OnItemDataReady(CWindow* window, const QModelIndex& index, QByteArray data) override;
  void OnItemDataReady(CWindow* window, const QModelIndex& index, QByteArray data, QByteArray status) override;
  const CSymbol* SymbolAt(const QModelIndex& index) const override { return SymbolOf(index); }

  // The symbol an index carries, null for an index without one. A child
  // row's symbol is made here, when it is first asked for.
  static CSymbol* SymbolOf(const QModelIndex& index);
  // A member count within the display limit preference's own range (at
  // most 100,000): a parent never has more rows than the highest limit
  // shows, one past it.
  static U64 BoundMemberLimit(U64 count);
  // Two data locations are equal piece by piece.
  static bool SameLocation(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b);
  static bool IsPointer(const CSymbol* s) { return s && (s->typeTag == DW_TAG_pointer_type || s->typeTag == DW_TAG_reference_type); }
  // The text of a cell (display role).
  QString GetCellText(const QModelIndex& index) const;
  // Replaces the top-level list (the caller brackets the reset); the model
  // takes the symbols.
  void TakeSymbols(QList<CSymbol*> list);
  bool IsSameSymbolList(const QList<CSymbol>& list) const;
  void UpdateChildren(const QModelIndex& index);
  // Sets the rows under an expanded row (and theirs) to be read again,
  // without a change notice.
  void MarkChildrenUnread(const QModelIndex& index);
  QModelIndexList GetPointerAncestors(const QModelIndex& index) const;
  int GetChildSearchMode(const QModelIndex& index) const;
  // Why an item shows no value ("" when it has one or none is expected).
  virtual QString GetNoValueReason(const QModelIndex& index) const;

  QList<CSymbol*> symbols;  // the top-level rows; owned
  // Receives the answers of asynchronous reads (the owning window's); null:
  // reads are synchronous.
  CDeviceDataListener* dataListener = nullptr;
  // The row whose read is being asked for, while it is: an answer the
  // target-data cache gives at once is most likely its own.
  QModelIndex askingRow;
  // The rows whose reads along a data location wait for their answers, by
  // the location's first address: an answer finds its rows without walking
  // the rows on screen and evaluating each one's location.
  struct WAITING_READ {
    QPersistentModelIndex row;
    ELF_SYM_LOC loc;
    U32 size;
  };
  QMultiHash<U64, WAITING_READ> waitingReads;
  // The rows that wait for a read along `loc`, taken from the table.
  QModelIndexList TakeWaitingRows(const ELF_SYM_LOC& loc, U32 size);
  // The same for the text reads (an array's characters, the text a pointer
  // points to), by the text's first address and its byte count.
  struct WAITING_TEXT {
    QPersistentModelIndex row;
    U32 count;
  };
  QMultiHash<U64, WAITING_TEXT> waitingTexts;
  QModelIndexList TakeWaitingTextRows(U64 addr, U32 count);

 protected:
  // Drops the slots of the child rows (at every reset).
  void DropPlaceholders();
  CWindow* FindOwningWindow() const;
  bool IsReadAllowed() const;
  // Repaints a row that looks different after a read: its value cell
  // alone when nothing else of it can have changed (the same place as at
  // its last read, no children that follow the value), else the whole row.
  void MarkRowChanged(const QModelIndex& index);
  // Notes the place a row is read from: a row whose place moved since its
  // last read (a pointer's target, another frame of a recursion) is
  // repainted whole when its answer comes, even with the same value.
  void NotePlace(uint id, const ELF_SYM_LOC& loc);
  // A row with nothing to read is ready as it stands; it is repainted when
  // its place moved.
  void MarkReadyWithoutRead(const QModelIndex& index, uint id);
  QString ZoneOf(const QModelIndex& index) const;
  void ReadAheadElements(const CSymbol* s, const ELF_SYM_LOC& loc, const char* zone, U8 width, U32 flags) const;
  // The memory a row's value is read from, when it is plain memory of the
  // program: `region` tells whose (a section of the program, or the frame
  // of a local); false for any other row (registers, peripherals, memory
  // behind a pointer outside the program's sections).
  bool GetRowMemory(const QModelIndex& index, const CSymbol* s, U64* addr, U32* size, int* region) const;
  void ReadAheadRows(const QModelIndex& index, U64 addr, U32 size, int region, const QByteArray& zone, U8 width,
                     U32 flags);
  // A row whose bytes a shared block read failed on is read again on its
  // own, once: true when it was.
  bool ReadAgainAlone(const QModelIndex& index);
  // Asks for a row's text, noting the row as waiting for it until the
  // answer comes.
  void ReadTextAsync(const QModelIndex& index, U64 addr, U32 count, const char* zone, U8 width);
  // A read answered: whether the row looks different from when it was last
  // notified (its value, its text or its failure changed, or it is drawn
  // in a change colour that fades with every stop).
  bool RowLooksChanged(const QModelIndex& index, bool valueChanged, bool failureChanged) const;

 private:
  // A child row's identity: the row it shows under a parent row. Slots
  // come in blocks per parent, made as the view asks for rows, so that
  // unfolding an array of 100,000 elements allocates neither a symbol nor
  // a slot per element; a row's symbol is made when its data is first
  // asked for.
  struct CHILD_SLOT {
    CSymbol* parent;        // the row's parent row
    mutable CSymbol* made;  // the row's symbol once made (a symbol's children stay while it lives)
  };
  enum { SLOT_BLOCK = 1024 };
  struct SLOT_TABLE {
    const CHILD_SLOT* ownSlot = nullptr;  // the parent row's own slot; null at the top level
    int ownRow = 0;                       // the parent row's row, when it has a slot
    std::vector<std::unique_ptr<CHILD_SLOT[]>> blocks;  // SLOT_BLOCK slots each
  };
  static CSymbol* ChildTarget(CSymbol* s);
  // Whether the row's symbol may be made: its parent is expanded, or the
  // filter search walks into it.
  bool IsChildShown(const QModelIndex& parent0, int row) const;
  const CHILD_SLOT* SlotOf(CSymbol* parent, const QModelIndex& parentIndex, int row) const;
  // The index of a row that has children (a slot's parent).
  QModelIndex RowIndexOf(CSymbol* s, int column) const;
  mutable std::unordered_map<const CSymbol*, SLOT_TABLE> childSlots;  // parent row -> its rows' slots
  mutable QHash<uint, QString> failedReads;  // item id -> reason of a failed read
  QSet<uint> blockRows;     // rows read with others in one block, until their answer
  QHash<uint, U64> rowPlaces;  // item id -> key of the place it was last read from
  QSet<uint> movedRows;        // rows whose place moved, until they are repainted
  bool readingAlone = false;  // a row is read again on its own: no block
};

class CSymbolsDataProxyModel : public CSortFilter {
 public:
  CSymbolsDataProxyModel(QTreeView* view, CTableModel* model) : CSortFilter(view, model) {}
  bool hasChildren(const QModelIndex& parent) const override;
  void BuildMatchTable(const QModelIndex& sourceIndex, int depth) override;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  static int _HidesMember(const CSymbol* parent, int row);
};
