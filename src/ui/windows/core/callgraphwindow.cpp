// callgraphwindow.cpp: the call graph window and its tree model.
#include "ui/windows/core/callgraphwindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/callgraph.h"
#include "core/corehost.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "proginfo/proginfo.h"
#include "project/sysvar.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/breakpoints/bpview.h"

namespace {

// Shows the program's call graph as a tree with stack and code sizes, and links its rows to source
// and disassembly. The nodes belong to CallGraph, not to the model: CCallGraphDataModel wraps node
// pointers in its indexes and turns node data into cell text, sort values and icons. Children are
// built on demand, when the view asks for rows or a row is expanded. The window rebuilds the tree
// when symbols or grouping change and carries expanded rows across as paths of record indexes,
// since node pointers do not last. View indexes go through the sort proxy and must be mapped
// before a node is read from them.
CCallGraphWindow* _cgInstance = nullptr;

// One entry per column in CALLGRAPH_COL order, as in the header table below; headerData hands them
// out under ROLE_COLUMN_FLAGS.
const int _cgColumnFlags[CALLGRAPH_COL_COUNT] = {1, 20, 20, 20, 20, 20, 1, 12};
const char* const _cgHeaders[CALLGRAPH_COL_COUNT] = {"Name",       "Stack Total", "Stack Local", "Code Total",
                                                      "Code Local", "Depth",       "Called From", "Call Site PC"};

// Commands the window's menu and keys use.

// Path walks stop this deep: the tree below a recursion ends in a
// recursion node, so deeper paths come only from a cyclic model.
const int _cgMaxPathLevel = 32;

// Two hex digits per address byte: an AddrSize of 4 gives 8 digits. Without a plugin, or with a
// size of 0, four bytes are assumed.
int _CgAddrDigits() {
  const CORE_STATIC_INFO* s = COREHOST_IsPluginInitialized() ? COREHOST_GetStaticInfo() : nullptr;
  return 2 * (s && s->AddrSize ? (int)s->AddrSize : 4);
}

bool _CgLocValid(const CSrcLoc& loc) { return loc.line != 0 && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu; }
bool _CgHasCalls(const CCallGraphNode& n) { return n.Info.callees.count > 0; }
// Any flag makes the totals incomplete: they are then shown with a "+" or as N/A. DepthText spells
// the flags out.
bool _CgUncertain(const CCallGraphNode& n) { return n.Info.flags != 0; }
QString _CgDec(I64 v) { return STR_FormatInt64(v, true); }

// The children of a node, made when first asked for: the view may look one
// level further down than the tree was built.
const QList<CCallGraphNode*>& _CgChildren(CCallGraphNode* n) {
  // A node without a record or without callees is a leaf and is not built. Because of this step,
  // rowCount and index can add nodes to the tree even though they are const.
  if (n->Children.isEmpty() && n->RecordIndex() >= 0 && n->Info.callees.count > 0) n->BuildChildren();
  return n->Children;
}

// The invalid index stands for the invisible root, whose rows are the top-level functions.
const QList<CCallGraphNode*>& _CgRowsOf(const QModelIndex& parent) {
  return parent.isValid() ? _CgChildren(CCallGraphDataModel::Node(parent)) : CallGraph::TopLevel();
}

}  // namespace

// ---- model -------------------------------------------------------------------------------

CCallGraphDataModel::CCallGraphDataModel(QAbstractItemView* view) : CTableModel(view) {
  setObjectName(QStringLiteral("CallGraphDataModel"));
}

// The index has to come from this model. The internal pointer of a proxy index is not a node, so
// view indexes are mapped to the source first.
CCallGraphNode* CCallGraphDataModel::Node(const QModelIndex& index) {
  return index.isValid() ? static_cast<CCallGraphNode*>(index.internalPointer()) : nullptr;
}

// Children hang below column 0 alone, as is usual for Qt tree models; any other parent column
// yields an invalid index.
QModelIndex CCallGraphDataModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= CALLGRAPH_COL_COUNT || row < 0 || (parent.isValid() && parent.column() != 0))
    return QModelIndex();
  const QList<CCallGraphNode*>& rows = _CgRowsOf(parent);
  if (row >= rows.size()) return QModelIndex();
  return createIndex(row, column, rows[row]);
}

// Relies on Row being the node's position in its parent's list. If the two differed, parent()
// would return an index that does not match the one index() made for the same node.
QModelIndex CCallGraphDataModel::IndexOf(const CCallGraphNode* node) const {
  return node ? createIndex(node->Row, 0, const_cast<CCallGraphNode*>(node)) : QModelIndex();
}

// A top-level node has no Parent, and IndexOf turns that null into the invalid root index.
QModelIndex CCallGraphDataModel::parent(const QModelIndex& index) const {
  const CCallGraphNode* n = Node(index);
  return n ? IndexOf(n->Parent) : QModelIndex();
}

int CCallGraphDataModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return _CgRowsOf(parent).size();
}

int CCallGraphDataModel::columnCount(const QModelIndex&) const { return CALLGRAPH_COL_COUNT; }

// Answers from the callee count without building anything, so the view can draw an expand arrow
// for a node whose children do not exist yet. The condition mirrors the one in _CgChildren, and
// the two must stay in step.
bool CCallGraphDataModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return true;
  if (parent.column() != 0) return false;
  const CCallGraphNode* n = Node(parent);
  return !n->Children.isEmpty() || (n->RecordIndex() >= 0 && n->Info.callees.count > 0);
}

// A node without a function symbol stands for a call through a function pointer.
QString CCallGraphDataModel::NameText(const CCallGraphNode& n) {
  if (!n.Func) return QStringLiteral("<fp-call>");
  const QString name = ELF_GetSymDisplayName(n.Func);
  return n.NameSuffix.isEmpty() ? name : name + QLatin1Char(' ') + n.NameSuffix;
}

// The key is the node's address, so an entry must not outlive its node: a new node could get the
// same address and show the old name. BeginResetModel and SetPreference empty the cache for that
// reason.
const QString& CCallGraphDataModel::CachedName(const CCallGraphNode& n) const {
  auto it = nameCache.constFind(&n);
  if (it == nameCache.constEnd()) it = nameCache.insert(&n, NameText(n));
  return *it;
}

// The names go before the reset starts, while the nodes used as keys still exist.
void CCallGraphDataModel::BeginResetModel() {
  nameCache.clear();
  CTableModel::BeginResetModel();
}

// Yields the text and, on request, the number behind it, so that sorting agrees with what is
// shown. A leaf uses its own stack. With calls, a total of 120 reads "120" if no flag is set and
// "120+" if one is; with a flag and no positive total it reads N/A and counts as -1.
QString CCallGraphDataModel::StackTotalText(const CCallGraphNode& n, I32* value) {
  I32 v = n.Info.ownStack < 0 ? -1 : n.Info.ownStack;
  QString t;
  if (!_CgHasCalls(n)) {
    t = v < 0 ? QStringLiteral("N/A") : _CgDec(v);
  } else if (!_CgUncertain(n)) {
    v = n.Info.totalStack;
    t = _CgDec(v);
  } else if (n.Info.totalStack > 0) {
    v = n.Info.totalStack;
    t = _CgDec(v) + QLatin1Char('+');
  } else {
    v = -1;
    t = QStringLiteral("N/A");
  }
  if (value) *value = v;
  return t;
}

// Follows the same scheme as the stack total, except that a leaf has its own size: start 0x100 and
// end 0x140 give 64.
QString CCallGraphDataModel::CodeTotalText(const CCallGraphNode& n, I32* value) {
  I32 v;
  QString t;
  if (!_CgHasCalls(n)) {
    v = (I32)(n.Info.end - n.Info.start);
    t = _CgDec(v);
  } else if (!_CgUncertain(n)) {
    v = (I32)n.Info.pathCodeSize;
    t = _CgDec(v);
  } else if (n.Info.pathCodeSize != 0) {
    v = (I32)n.Info.pathCodeSize;
    t = _CgDec(v) + QLatin1Char('+');
  } else {
    v = -1;
    t = QStringLiteral("N/A");
  }
  if (value) *value = v;
  return t;
}

// A span of 3 with flags 0x1 and 0x2 reads "3 + R + FP". A span of 0 is shown bare, whatever the
// flags say.
QString CCallGraphDataModel::DepthText(const CCallGraphNode& n) {
  QString t = QString::number(n.Info.levelSpan);
  if (n.Info.levelSpan == 0) return t;
  if (n.Info.flags & 0x1) t += QStringLiteral(" + R");
  if (n.Info.flags & 0x2) t += QStringLiteral(" + FP");
  if (n.Info.flags & 0x4) t += QStringLiteral(" + ?");
  return t;
}

QString CCallGraphDataModel::CallSitesText(const CCallGraphNode& n, bool display) {
  const int digits = _CgAddrDigits();
  // The digit separator preference applies to the screen; exported text is left ungrouped.
  const bool grouped = display && APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0;
  QStringList parts;
  for (U64 a : n.CallSiteAddrs) parts << STR_FormatHexGrouped(a, digits, !display, grouped, false);
  return parts.join(QStringLiteral(", "));
}

// Serves each role from the node behind the index. Roles and columns without an answer of their
// own go to CTableModel or return an empty value.
QVariant CCallGraphDataModel::data(const QModelIndex& index, int role) const {
  const CCallGraphNode* np = Node(index);
  if (!np) return QVariant();
  const CCallGraphNode& n = *np;
  const int c = index.column();
  const bool display = role == Qt::DisplayRole;
  switch (role) {
    case Qt::DisplayRole:
    case ROLE_EXPORT_TEXT:
      switch (c) {
        case CALLGRAPH_COL_NAME: return CachedName(n);
        case CALLGRAPH_COL_STACK_TOTAL: return StackTotalText(n, nullptr);
        case CALLGRAPH_COL_STACK_LOCAL: return n.Info.ownStack < 0 ? QStringLiteral("N/A") : _CgDec(n.Info.ownStack);
        case CALLGRAPH_COL_CODE_TOTAL: return CodeTotalText(n, nullptr);
        case CALLGRAPH_COL_CODE_LOCAL: return STR_FormatUInt64(n.Info.end - n.Info.start, true);
        case CALLGRAPH_COL_DEPTH: return DepthText(n);
        case CALLGRAPH_COL_CALLED_FROM: {
          QStringList parts;
          for (const CSrcLoc& loc : n.CallSiteLocs) parts << loc.ToText();
          return parts.join(QStringLiteral(", "));
        }
        case CALLGRAPH_COL_CALL_SITE_PC: return CallSitesText(n, display);
        default: return QVariant();
      }
    case ROLE_SORT_VALUE:
    case ROLE_TOTAL_VALUE: {
      I32 v = 0;
      QVariant sort;
      switch (c) {
        case CALLGRAPH_COL_NAME:
          // Each row counts as 1, so adding up the name column gives the number of rows.
          if (role == ROLE_TOTAL_VALUE) return 1.0;
          return QVariant();
        case CALLGRAPH_COL_STACK_TOTAL: StackTotalText(n, &v); sort = (qlonglong)v; break;
        // N/A is -1 as a number, so such rows sort below a function that uses no stack at all.
        case CALLGRAPH_COL_STACK_LOCAL: sort = (qlonglong)(n.Info.ownStack < 0 ? -1 : n.Info.ownStack); break;
        case CALLGRAPH_COL_CODE_TOTAL: CodeTotalText(n, &v); sort = (qlonglong)v; break;
        case CALLGRAPH_COL_CODE_LOCAL: sort = (qulonglong)(n.Info.end - n.Info.start); break;
        case CALLGRAPH_COL_DEPTH: sort = (qulonglong)(U32)n.Info.levelSpan; break;
        case CALLGRAPH_COL_CALL_SITE_PC:
          if (role == ROLE_TOTAL_VALUE) return QVariant();
          // A row with several call sites sorts by its first address. Addresses are not meant to
          // be added up, so there is no total.
          sort = (qulonglong)(n.CallSiteAddrs.isEmpty() ? 0 : n.CallSiteAddrs.first());
          break;
        default: return QVariant();
      }
      return role == ROLE_TOTAL_VALUE ? QVariant(sort.toDouble()) : sort;
    }
    case Qt::DecorationRole:
      if (c == CALLGRAPH_COL_NAME) {
        // The icon depends on the breakpoint state at the function's start address, so a node
        // without a function has none.
        return n.Func ? BPVIEW_IconAtAddr(n.Info.start, true) : QVariant();
      }
      if ((c == CALLGRAPH_COL_STACK_TOTAL || c == CALLGRAPH_COL_STACK_LOCAL) && CCallGraphNode::IsCodeMissing(&n)) {
        // data() is const, but the icon is loaded the first time it is needed and kept for the
        // rows that follow.
        CCallGraphDataModel* self = const_cast<CCallGraphDataModel*>(this);
        if (self->codeMissingIcon.isNull()) self->codeMissingIcon = GUI_GetIcon(QStringLiteral("exclamation-small.png"));
        return codeMissingIcon;
      }
      return QVariant();
    case Qt::ToolTipRole:
      if ((c == CALLGRAPH_COL_STACK_TOTAL || c == CALLGRAPH_COL_STACK_LOCAL) && CCallGraphNode::IsCodeMissing(&n))
        return QString::fromUtf8(MSG_Format(170, nullptr, 0));
      return QVariant();
    case ROLE_TOTAL_PARTIAL:
      // Marks a total as partial under the same condition that puts the "+" behind the number.
      if (c == CALLGRAPH_COL_STACK_TOTAL || c == CALLGRAPH_COL_CODE_TOTAL) return _CgUncertain(n);
      return CTableModel::data(index, role);
    case ROLE_DECORATION_POS:
    case ROLE_TOTAL_ICON:
      return c == CALLGRAPH_COL_STACK_LOCAL ? QVariant(1) : QVariant();
    default: return CTableModel::data(index, role);
  }
}

QVariant CCallGraphDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= CALLGRAPH_COL_COUNT)
    return CTableModel::headerData(section, orientation, role);
  if (role == Qt::DisplayRole || role == ROLE_EXPORT_TEXT) return QString::fromLatin1(_cgHeaders[section]);
  if (role == ROLE_COLUMN_FLAGS) return _cgColumnFlags[section];
  return CTableModel::headerData(section, orientation, role);
}

// Freeing the tree has to happen inside the reset: between the two calls the view must not use its
// old indexes, whose pointers lead to nodes that are being deleted.
void CCallGraphDataModel::Clear() {
  BeginResetModel();
  CallGraph::FreeTree();
  ClearRowState();
  EndResetModel();
}

// ---- window ------------------------------------------------------------------------------

CCallGraphWindow::CCallGraphWindow(QWidget* parent)
    : CModelViewWindow(parent, QStringLiteral("Call Graph")),
      m_view(nullptr),
      m_model(nullptr),
      m_proxy(nullptr),
      m_groupByRoot(true) {
  // Registered first, so that Instance() and Existing() already find the window while the rest of
  // the constructor runs.
  _cgInstance = this;
  resize(220, 294);
  setMinimumSize(220, 0);
  setWindowIcon(GUI_GetIcon(QStringLiteral("node.png")));
  actionCallGraphShowCallSite =
      _MakeAction("actionCallGraphShowCallSite", "Show &Call Site", nullptr, "document-attribute-c.png", false);
  actionCallGraphShowImpl = _MakeAction("actionCallGraphShowImpl", "Show &Implementation", "Show Implementation",
                                        "document-attribute-c.png", false);
  actionCallGraphGroupCallees =
      _MakeAction("actionCallGraphGroupCallees", "&Group Callees", "Group Callees", nullptr, true);
  actionCallGraphShowMaxPath = _MakeAction("actionCallGraphShowMaxPath", "&Show path with max stack usage",
                                           "Show path with max stack usage", nullptr, false);
  actionCallGraphGroupByRootFuncs = _MakeAction("actionCallGraphGroupByRootFuncs", "Group By &Root Functions",
                                                "Show only root function on top level", nullptr, true);
  // _MakeAction creates checkable actions checked; the two grouping actions now take their real
  // state from CallGraph and the preference.
  actionCallGraphGroupCallees->setChecked(CallGraph::GroupCallees());
  m_groupByRoot = APPVAR_Get(PREF_CG_GROUP_BY_ROOT_FUNCS) != 0;
  actionCallGraphGroupByRootFuncs->setChecked(m_groupByRoot);
  CMD_BindActions(this);

  // The order matters: the model takes the view, and the proxy takes both the view and the model.
  m_view = new CTreeView(this, true);
  m_model = new CCallGraphDataModel(m_view);
  SetView(m_view, true);
  m_proxy = new CSortFilter(m_view, m_model);
  SetDataModel(m_model, m_proxy);
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetColumnVisible(CALLGRAPH_COL_CALL_SITE_PC, false, false);
  // Widths that fit the usual names, sizes and locations before any user
  // file gives its own (an unshown header's defaults do not survive a
  // save and load unchanged).
  static const int cgWidths[CALLGRAPH_COL_COUNT] = {160, 70, 70, 70, 70, 50, 100, 80};
  for (int c = 0; c < CALLGRAPH_COL_COUNT; ++c) m_view->header()->resizeSection(c, cgWidths[c]);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_DISTINCT_TOP_LEVEL_IDS, true);
  // These actions are shared with the rest of the program. Adding them to the window lets their
  // shortcuts work while it has the focus; an id without an action is skipped.
  for (int id : {CMD_CALL_GRAPH_SHOW_CALL_SITE, CMD_CALL_GRAPH_SHOW_IMPL, CMD_CALL_GRAPH_GROUP_CALLEES, CMD_CALL_GRAPH_SHOW_MAX_PATH,
                 CMD_CALL_GRAPH_GROUP_BY_ROOT_FUNCS, CMD_BP_SET, CMD_BP_CLEAR})
    if (QAction* a = CMD_GetAction(id)) addAction(a);
  addActions({actionCallGraphShowCallSite, actionCallGraphShowImpl, actionCallGraphGroupCallees,
              actionCallGraphShowMaxPath, actionCallGraphGroupByRootFuncs});
  connect(actionCallGraphShowCallSite, &QAction::triggered, this, &CCallGraphWindow::OnActionShowCallSiteTriggered);
  connect(actionCallGraphShowImpl, &QAction::triggered, this, &CCallGraphWindow::OnActionShowImplementationTriggered);
  connect(actionCallGraphShowMaxPath, &QAction::triggered, this,
          &CCallGraphWindow::OnActionShowStackUsagePathTriggered);
  connect(actionCallGraphGroupCallees, &QAction::triggered, this, &CCallGraphWindow::OnActionGroupCalleesTriggered);
  connect(actionCallGraphGroupByRootFuncs, &QAction::triggered, this, &CCallGraphWindow::OnActionViewModeTriggered);
  // Starts from an empty tree. The nodes are not owned by the window, so those of an earlier
  // window could otherwise still be there.
  m_model->Clear();
  emit ContentChanged();
}

CCallGraphWindow::~CCallGraphWindow() {
  // Compared first, so that destroying one window does not unregister another.
  if (_cgInstance == this) _cgInstance = nullptr;
  // The tree's nodes outlive the model; nothing may look at them through
  // it once it is gone.
  delete m_model;
  m_model = nullptr;
  // Cleared together with m_model, so that the base class destructor, which runs after this one,
  // finds no pointer to the deleted model.
  dataModel = nullptr;
}

// The constructor stores the new window in _cgInstance, which is why its result is not used here.
// The parent matters for the first call alone; Existing() looks the window up without creating it.
CCallGraphWindow* CCallGraphWindow::Instance(QWidget* parent) {
  if (!_cgInstance) new CCallGraphWindow(parent);
  return _cgInstance;
}

CCallGraphWindow* CCallGraphWindow::Existing() { return _cgInstance; }

QAction* CCallGraphWindow::_MakeAction(const char* name, const char* text, const char* tip, const char* icon,
                                       bool checkable) {
  QAction* a = new QAction(this);
  a->setObjectName(QString::fromLatin1(name));
  a->setText(QString::fromLatin1(text));
  if (tip) a->setToolTip(QString::fromLatin1(tip));
  if (icon) a->setIcon(GUI_GetIcon(QString::fromLatin1(icon)));
  a->setCheckable(checkable);
  if (checkable) a->setChecked(true);
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

// Null when no row is current, so the callers check the result.
CCallGraphNode* CCallGraphWindow::CurrentNode() const {
  return CCallGraphDataModel::Node(MapToSource(m_view->currentIndex()));
}

// ---- building ----------------------------------------------------------------------------

void CCallGraphWindow::Init() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CallGraph::Init();
  QApplication::restoreOverrideCursor();
}

// A rebuild that keeps the expanded paths.
void CCallGraphWindow::_Rebuild() {
  // The order is fixed: the paths are taken from the old tree, Init replaces it, and RestoreState
  // looks the same records up in the new one.
  BackupState();
  Init();
  RestoreState(VSE_ALL);
}

void CCallGraphWindow::Clear() {
  m_model->Clear();
  emit ContentChanged();
}

void CCallGraphWindow::Update(U64, U8) {}

bool CCallGraphWindow::IsEmpty() const { return CallGraph::TopLevel().isEmpty(); }

QString CCallGraphWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("no symbols"); }

void CCallGraphWindow::OnInstCacheUpdated() {
  // A hidden window or a missing program file skips the costly rebuild.
  if (IsVisible() && !programFile.isEmpty()) _Rebuild();
}

void CCallGraphWindow::SetPreference(int id, I64 value) {
  // Name prefixes and signatures follow preferences.
  m_model->nameCache.clear();
  // Comparing with the stored value avoids a rebuild when the preference is set to what it already
  // was.
  if (id == PREF_CG_GROUP_BY_ROOT_FUNCS && (value != 0) != m_groupByRoot) {
    m_groupByRoot = value != 0;
    if (IsVisible()) Init();
  } else if (id == PREF_PREFIX_FUNC_CLASS_NAMES) {
    m_view->SortByColumn(-1, -1);
  }
  CModelViewWindow::SetPreference(id, value);
}

// ---- expansion state ---------------------------------------------------------------------

QList<I32> CCallGraphWindow::PathOf(const CCallGraphNode* node) {
  // Lists record indexes from the top-level function down to the node: record 7 called by 3 called
  // by 1 gives {1, 3, 7}. Records can be found again after a rebuild, pointers cannot.
  QList<I32> path;
  for (const CCallGraphNode* n = node; n; n = n->Parent) path.prepend(n->RecordIndex());
  return path;
}

// Walks the view's own model, so it sees the rows as they are shown. It descends into expanded
// rows alone and saves each one's path after those below it; the invisible root adds none.
void CCallGraphWindow::_CollectExpandedPaths(const QModelIndex& viewIndex, int level) {
  if (level > _cgMaxPathLevel) return;
  QAbstractItemModel* shown = m_view->model();
  const int rows = shown->rowCount(viewIndex);
  for (int r = 0; r < rows; ++r) {
    const QModelIndex child = shown->index(r, 0, viewIndex);
    if (m_view->isExpanded(child)) _CollectExpandedPaths(child, level + 1);
  }
  if (viewIndex.isValid()) m_savedPaths.append(PathOf(CCallGraphDataModel::Node(MapToSource(viewIndex))));
}

void CCallGraphWindow::BackupState() {
  // An empty tree leaves the saved paths as they are, so a backup taken after a Clear does not
  // lose the last expansion.
  if (IsEmpty()) return;
  m_savedPaths.clear();
  _CollectExpandedPaths(QModelIndex(), 0);
  CModelViewWindow::BackupState();
}

void CCallGraphWindow::RestoreState(VIEW_STATE_ELEM_FLAGS) {
  // The element flags passed in are not used, and the paths are kept, so they can be applied again
  // later.
  for (const QList<I32>& path : m_savedPaths) ExpandPath(path, false);
  // The model's per-item states only: the paths above put the expansion
  // back, and the new tree's rows need not sit where the old ones did.
  CModelViewWindow::RestoreState(VSE_NO_EXPANSION | VSE_NO_COLUMN_WIDTHS | VSE_NO_SCROLL | VSE_NO_SORT |
                                 VSE_NO_CURRENT_ITEM);
}

// Works in two passes: the nodes along the path are built below the matching top-level function,
// then the path is walked through the model, expanding row by row. The path has to start at the
// top level, as PathOf produces it.
void CCallGraphWindow::ExpandPath(const QList<I32>& path, bool makeCurrent) {
  if (path.isEmpty()) return;
  for (CCallGraphNode* top : CallGraph::TopLevel()) {
    if (top->RecordIndex() != path[0]) continue;
    // The analysis comes before the nodes are built, as it does in OnItemExpanded.
    ELFAPI_AnalyzeCallTree(path[0]);
    CallGraph::BuildPathNodes(top, path, 1);
    break;
  }
  QModelIndex current;  // source index of the walk; invalid: the root
  for (int k = 0; k < path.size(); ++k) {
    const int rows = m_model->rowCount(current);
    for (int r = 0; r < rows; ++r) {
      const QModelIndex child = m_model->index(r, 0, current);
      // The first row with the wanted record wins, even if the same callee appears in several
      // rows. If no row matches, current stays put and the next record is looked for among the
      // same rows.
      if (CCallGraphDataModel::Node(child)->RecordIndex() != path[k]) continue;
      const QModelIndex shown = MapFromSource(child);
      m_view->expand(shown);
      current = child;
      // Done for the last record alone, once the rows above it have been expanded, so that the
      // target can be scrolled into view.
      if (makeCurrent && k == path.size() - 1) {
        m_view->setCurrentIndex(shown);
        m_view->scrollTo(shown, QAbstractItemView::PositionAtCenter);
      }
      break;
    }
  }
}

QList<I32> CCallGraphWindow::FindPathToFunction(const QString& text) const {
  return CallGraph::FindPathToFunction(text);
}

QList<I32> CCallGraphWindow::GetMaxStackPath(const CCallGraphNode* node) const {
  return CallGraph::GetMaxStackPath(node);
}

// ---- actions -----------------------------------------------------------------------------

void CCallGraphWindow::OnActionShowCallSiteTriggered() {
  const CCallGraphNode* n = CurrentNode();
  if (!n) return;
  // The source line of the first call site is preferred. Without a valid one the disassembly opens
  // at the first call address, written like 0x80001F4.
  if (!n->CallSiteLocs.isEmpty() && _CgLocValid(n->CallSiteLocs.first())) {
    CMD_Execute(CMD_SHOW_SOURCE, {n->CallSiteLocs.first().ToNumberText()});
  } else if (!n->CallSiteAddrs.isEmpty()) {
    CMD_Execute(CMD_SHOW_DISASSEMBLY,
                {QStringLiteral("0x") + QString::number(n->CallSiteAddrs.first(), 16).toUpper()});
  }
}

void CCallGraphWindow::OnActionShowImplementationTriggered() {
  const CCallGraphNode* n = CurrentNode();
  if (!n) return;
  // Falls back from the source line to the function's qualified name. A function pointer node has
  // neither, and nothing happens.
  if (_CgLocValid(n->FuncLoc)) CMD_Execute(CMD_SHOW_SOURCE, {n->FuncLoc.ToNumberText()});
  else if (n->Func) CMD_Execute(CMD_SHOW_DISASSEMBLY, {ELF_GetSymQualifiedName(n->Func, false)});
}

void CCallGraphWindow::OnActionShowStackUsagePathTriggered() {
  const CCallGraphNode* n = CurrentNode();
  if (n) ExpandPath(GetMaxStackPath(n), true);
}

void CCallGraphWindow::OnActionGroupCalleesTriggered() {
  QAction* a = qobject_cast<QAction*>(sender());
  // The sender can be another action than the window's own, so its check state is read first; a
  // direct call has no sender and uses the window's action. The setting is stored even while the
  // window is hidden.
  CallGraph::SetGroupCallees(a ? a->isChecked() : actionCallGraphGroupCallees->isChecked());
  if (IsVisible()) _Rebuild();
}

void CCallGraphWindow::OnActionViewModeTriggered() {
  // Stores the preference and does not touch the tree; the rebuild for a changed value sits in
  // SetPreference.
  APP_EditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, actionCallGraphGroupByRootFuncs->isChecked() ? 1 : 0, true, true);
}

void CCallGraphWindow::UpdateActions() {
  // Static, so the two icons are loaded once and not on each mouse press.
  static const QIcon source = GUI_GetIcon(QStringLiteral("document-attribute-c.png"));
  static const QIcon noSource = GUI_GetIcon(QStringLiteral("document-block.png"));
  const CCallGraphNode* n = CurrentNode();
  const bool sites = n && !n->CallSiteAddrs.isEmpty();
  // The shared command and the window's own action are set together, so that both offer the call
  // site under the same condition.
  CMD_SetEnabledState(CMD_CALL_GRAPH_SHOW_CALL_SITE, sites, sites);
  actionCallGraphShowCallSite->setEnabled(sites);
  actionCallGraphShowCallSite->setVisible(true);
  actionCallGraphShowImpl->setEnabled(true);
  actionCallGraphShowImpl->setVisible(true);
  actionCallGraphShowImpl->setIcon(n && _CgLocValid(n->FuncLoc) ? source : noSource);
  actionCallGraphShowCallSite->setIcon(n && !n->CallSiteLocs.isEmpty() && _CgLocValid(n->CallSiteLocs.first())
                                           ? source
                                           : noSource);
  // setChecked does not emit triggered, so bringing the check mark in line with the preference
  // does not edit it again.
  actionCallGraphGroupByRootFuncs->setChecked(APPVAR_Get(PREF_CG_GROUP_BY_ROOT_FUNCS) == 1);
  CModelViewWindow::UpdateActions();
}

QList<QAction*> CCallGraphWindow::GetWindowActions() { return GetWindowActionsWithExport(); }

void CCallGraphWindow::OnContextMenuRequested(QPoint point) {
  // Runs first, so that the menu opens with states and icons that fit the current row.
  UpdateActions();
  QMenu* menu = new QMenu(this);
  for (int id : {CMD_BP_SET, CMD_BP_CLEAR})
    if (QAction* a = CMD_GetAction(id)) menu->addAction(a);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionCallGraphShowCallSite, actionCallGraphShowImpl, actionCallGraphShowMaxPath});
  AddSeparatorIfNotEmpty(menu, QString());
  AddExpandCollapseActions(menu);
  AddSeparatorIfNotEmpty(menu, QString());
  menu->addActions({actionCallGraphGroupByRootFuncs, actionCallGraphGroupCallees});
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, m_view->viewport()->mapToGlobal(point));
  // The window is the menu's parent and would keep every menu until its own end, so each one is
  // deleted after use.
  delete menu;
}

void CCallGraphWindow::OnMouseButtonPressed(QMouseEvent*) { UpdateActions(); }

void CCallGraphWindow::OnViewMousePressEvent(QMouseEvent* event) {
  // The base class handles the press first; the actions are updated after that.
  CModelViewWindow::OnViewMousePressEvent(event);
  OnMouseButtonPressed(event);
}

void CCallGraphWindow::OnItemExpanded(const QModelIndex& index) {
  CCallGraphNode* n = CCallGraphDataModel::Node(MapToSource(index));
  // Looks one level ahead: the children of the expanded row exist already, so their own children
  // are built now. The analysis runs for the top-level function of the branch, since that is the
  // record the call tree hangs from.
  if (n && !n->Children.isEmpty()) {
    const CCallGraphNode* top = n;
    while (top->Parent) top = top->Parent;
    if (top->RecordIndex() >= 0) ELFAPI_AnalyzeCallTree(top->RecordIndex());
    n->BuildGrandchildren();
  }
  CModelViewWindow::OnItemExpanded(index);
}

void CCallGraphWindow::OnItemClicked(const QModelIndex& index) {
  const CCallGraphNode* n = CCallGraphDataModel::Node(index);
  if (n) {
    const U64 a = n->Info.start;
    // Both 0 and all ones mean that the node has no code address; ~0 is then sent on to say that
    // no instruction is selected.
    if (a == 0 || a == ~0ull) {
      emit InstSelected(~0ull);
    } else {
      const CSrcLoc loc = ELF_GetSrcLocAtAddr(a);
      // A known source line is announced as a location, otherwise the start address is announced
      // as an instruction.
      if (_CgLocValid(loc)) emit SrcLocSelected(loc, 0);
      else emit InstSelected(a);
    }
  }
  CModelViewWindow::OnItemClicked(index);
}

// Ignores the index it is given and acts on the current row.
void CCallGraphWindow::OnItemActivated(const QModelIndex&) { OnActionShowImplementationTriggered(); }
