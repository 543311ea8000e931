// callgraphwindow.h: CCallGraphWindow ("Call Graph"), the static call tree of
// the loaded program with each function's stack need (own and along its worst
// call chain), code size, call depth and call sites. The tree is the core's
// (core/callgraph.h); the window shows it, keeps its expansion over rebuilds
// and follows the program file and the instruction information, not halts.
// GUI thread only.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include "ui/framework/modelview.h"
#include "ui/framework/tablemodel.h"

class QAction;
class QMouseEvent;
class CCallGraphNode;
class CTreeView;

enum CALLGRAPH_COLUMNS {
  CALLGRAPH_COL_NAME = 0,
  CALLGRAPH_COL_STACK_TOTAL = 1,
  CALLGRAPH_COL_STACK_LOCAL = 2,
  CALLGRAPH_COL_CODE_TOTAL = 3,
  CALLGRAPH_COL_CODE_LOCAL = 4,
  CALLGRAPH_COL_DEPTH = 5,
  CALLGRAPH_COL_CALLED_FROM = 6,
  CALLGRAPH_COL_CALL_SITE_PC = 7,
  CALLGRAPH_COL_COUNT = 8
};

// The tree of the core's call graph nodes; indexes carry the node.
class CCallGraphDataModel : public CTableModel {
 public:
  explicit CCallGraphDataModel(QAbstractItemView* view);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void Clear() override;
  void BeginResetModel() override;

  static CCallGraphNode* Node(const QModelIndex& index);
  // The model index of a node (column 0); invalid for none.
  QModelIndex IndexOf(const CCallGraphNode* node) const;

  // Cell texts and sort values of a node, as the columns show them.
  static QString StackTotalText(const CCallGraphNode& n, I32* value);
  static QString CodeTotalText(const CCallGraphNode& n, I32* value);
  static QString DepthText(const CCallGraphNode& n);
  static QString CallSitesText(const CCallGraphNode& n, bool display);
  static QString NameText(const CCallGraphNode& n);

  // NameText of a node, kept until the next reset: sorting, filtering and
  // the item ids ask for the names of all rows again and again.
  const QString& CachedName(const CCallGraphNode& n) const;

  QIcon codeMissingIcon;  // "exclamation-small.png", loaded once
  mutable QHash<const CCallGraphNode*, QString> nameCache;  // emptied on resets and preference changes
};

class CCallGraphWindow : public CModelViewWindow {
  Q_OBJECT
 public:
  static CCallGraphWindow* Instance(QWidget* parent = nullptr);
  static CCallGraphWindow* Existing();
  ~CCallGraphWindow() override;

  CCallGraphDataModel* GetModel() const { return m_model; }
  CTreeView* GetView() const { return m_view; }
  // The node of the view's current item; null when none.
  CCallGraphNode* CurrentNode() const;

  // Expands the record-index path in the tree and the view; with
  // makeCurrent the last element becomes the current item, centred.
  void ExpandPath(const QList<I32>& path, bool makeCurrent);
  QList<I32> FindPathToFunction(const QString& text) const;
  QList<I32> GetMaxStackPath(const CCallGraphNode* node) const;
  // The record indexes of the node and its ancestors, top-level first.
  static QList<I32> PathOf(const CCallGraphNode* node);
  const QList<QList<I32>>& SavedPaths() const { return m_savedPaths; }

  QAction* actionCallGraphShowCallSite;
  QAction* actionCallGraphShowImpl;
  QAction* actionCallGraphGroupCallees;
  QAction* actionCallGraphShowMaxPath;
  QAction* actionCallGraphGroupByRootFuncs;

  void Init() override;
  void Update(U64 pc, U8 pcStatus) override;
  void SetPreference(int id, I64 value) override;
  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  bool IsEmpty() const override;
  void UpdateActions() override;
  QList<QAction*> GetWindowActions() override;
  void OnItemClicked(const QModelIndex& index) override;
  void OnItemActivated(const QModelIndex& index) override;
  void OnViewMousePressEvent(QMouseEvent* event) override;

 public slots:
  void OnActionShowCallSiteTriggered();
  void OnActionShowImplementationTriggered();
  void OnActionShowStackUsagePathTriggered();
  void OnActionGroupCalleesTriggered();
  void OnActionViewModeTriggered();
  void OnContextMenuRequested(QPoint point) override;
  void OnMouseButtonPressed(QMouseEvent* event);
  void OnItemExpanded(const QModelIndex& index) override;

  void BackupState() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS flags) override;
  void Clear() override;
  void OnInstCacheUpdated() override;

 public:
  using CModelViewWindow::RestoreState;

 private:
  explicit CCallGraphWindow(QWidget* parent);
  QAction* _MakeAction(const char* name, const char* text, const char* tip, const char* icon, bool checkable);
  void _CollectExpandedPaths(const QModelIndex& viewIndex, int level);
  void _Rebuild();

  CTreeView* m_view;
  CCallGraphDataModel* m_model;
  CSortFilter* m_proxy;
  QList<QList<I32>> m_savedPaths;  // expanded items' record-index paths, children before parents
  bool m_groupByRoot;              // the last PREF_CG_GROUP_BY_ROOT_FUNCS seen
};
