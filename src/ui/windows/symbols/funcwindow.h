// funcwindow.h: CFunctionsWindow ("Functions"), every function of the loaded
// program in a sortable, filterable table (name, address, size, instruction
// count, class, source location), each with one child row per inline
// expansion. It reads no target memory. GUI thread only.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QString>

#include "proginfo/proginfo.h"
#include "proginfo/srcloc.h"
#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"

class CTreeView;

// Columns of the table.
enum FUNC_COLUMNS {
  FUNC_COL_NAME = 0,
  FUNC_COL_ADDRESS = 1,
  FUNC_COL_SIZE = 2,
  FUNC_COL_INSTS = 3,
  FUNC_COL_CLASS = 4,
  FUNC_COL_SOURCE = 5,
  FUNC_COL_COUNT = 6
};

// One row: a function, or an inline expansion under the function expanded.
// Its address range and expansions are known from the start; the source
// location, file and class names and the instruction count are looked up
// when first asked for (a large program's rows cost nothing until shown).
struct FUNC_ITEM {
  U64 start = 0;      // start of the first address range
  U64 size = 0;       // bytes of that range; 0: no code
  ELF_SYM_HANDLE handle = 0;
  ELF_SYM_HANDLE inlinedInto = 0;  // an expansion's containing function
  QString name;                    // the symbol's name (top-level rows)
  QList<FUNC_ITEM*> children;      // inline expansions (top-level rows only); owned
  FUNC_ITEM* parent = nullptr;     // an expansion's top-level row
  I32 row = 0;        // index under its parent
  bool inlined = false;

  FUNC_ITEM() = default;
  FUNC_ITEM(const FUNC_ITEM&) = delete;
  FUNC_ITEM& operator=(const FUNC_ITEM&) = delete;
  ~FUNC_ITEM() { qDeleteAll(children); }

  // The function's position, or an expansion's call site.
  const CSrcLoc& SrcLoc() const;
  // Last component of the source path.
  const QString& FileName() const;
  // Innermost enclosing structure, class, enumeration or union.
  const QString& ClassName() const;
  // Instructions of the first address range (an expanded function's: its
  // first expansion's).
  I32 InstCount() const;
  // Forgets the instruction count: the instruction cache changed.
  void ForgetInstCount() const { instCount = -1; }
  // Whether the details have been looked up (the row has been shown).
  bool DetailsKnown() const { return detailsKnown; }

 private:
  void LookUpDetails() const;

  mutable CSrcLoc srcLoc;
  mutable QString fileName;
  mutable QString className;
  mutable I32 instCount = -1;   // -1: not counted yet
  mutable bool detailsKnown = false;
};

class CFunctionsDataModel : public CTableModel {
 public:
  explicit CFunctionsDataModel(QAbstractItemView* view);
  ~CFunctionsDataModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void Clear() override;
  // Rows whose details were never looked up hold no roles: walks over the
  // rows (fitting a column to its texts) pass over them.
  int NextRowWithRoles(const QModelIndex& parent, int row, int count) const override;

  // Rebuilds the rows from the program's function list.
  void Fill();
  // One row for a function or inline expansion; null for an expansion
  // without code. Its details are looked up when asked for.
  static FUNC_ITEM* MakeItem(ELF_SYM_HANDLE handle);
  void UpdateInstCounts();
  QString GetItemText(const QModelIndex& index) const;
  QVariant GetItemIcon(const QModelIndex& index) const;
  static FUNC_ITEM* Item(const QModelIndex& index) { return static_cast<FUNC_ITEM*>(index.internalPointer()); }
  const QList<FUNC_ITEM*>& TopLevelRows() const { return rows; }

 private:
  // The #Insts warning: no count while start-up is incomplete or before the
  // instruction at the start has been analysed.
  static bool IsInstCountDoubtful(const FUNC_ITEM& item);

  QList<FUNC_ITEM*> rows;  // owned
};

class CFunctionsWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  // The window, constructed with the given parent on first use.
  static CFunctionsWindow* Instance(QWidget* parent = nullptr);
  static CFunctionsWindow* Existing();
  ~CFunctionsWindow() override;

  CFunctionsDataModel* GetModel() const { return model; }
  CTreeView* GetView() const { return treeView; }
  // True when no function has an inline expansion.
  bool IsFlat() const;

  void SetPreference(int id, I64 value) override;
  void SetSrcLanguage(ELF_SRC_LANG language) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  void OnInstCacheUpdated() override;
  QList<QAction*> GetWindowActions() override;

 public slots:
  void Init() override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  void OnContextMenuRequested(QPoint point) override;
  void OnActionShowSourceTriggered();

 private:
  explicit CFunctionsWindow(QWidget* parent);
  void Resort();

  CTreeView* treeView;
  CFunctionsDataModel* model;  // owned by the view
};
