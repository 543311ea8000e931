// sourceheaderbar.cpp: the source window's header bar: the scopes around
// a file's functions and the functions of a scope in its two combo boxes,
// the user's choices in them, and when the bar shows (the hot zone at the
// top of the window, the lock preference).
#include "ui/windows/code/sourceheaderbar.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QMap>
#include <QMutexLocker>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "elf/dwarf/dwarf_const.h"
#include "proginfo/proginfo.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/icons.h"
#include "foundation/app/appvars.h"
#include "project/sysvar.h"
#include "ui/windows/code/sourcemouse.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/code/srcfileswindow.h"

namespace {

struct _ITEM {
  QString name;
  QString icon;
  ELF_SYM_HANDLE handle;
};

QString _IconOf(ELF_SYM_HANDLE h) {
  if (ELF_IsFunction(h)) return QStringLiteral("function-single.png");
  const U32 tag = ELFAPI_GetSymTag(h);
  if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type) return QStringLiteral("arrow-curve.png");
  if (tag == DW_TAG_namespace) return QStringLiteral("brackets.png");
  return QString();
}

}  // namespace

ELF_SYM_HANDLES SRCWIN_GetFileScopes(const ELF_SYM_HANDLES& functions) {
  static const U32 tags[] = {DW_TAG_class_type, DW_TAG_structure_type, DW_TAG_namespace};
  QMutexLocker lock(&ProgramInfoMutex);
  QSet<ELF_SYM_HANDLE> seen;
  ELF_SYM_HANDLES scopes;
  for (ELF_SYM_HANDLE f : functions) {
    // A function whose only scope is its unit (every function of a C
    // program) has none to add: its chain is not made.
    if (ELF_GetSymScopeCount(f) <= 1) continue;
    ELF_SYM_HANDLES around = ELF_GetSymScopes(f);
    if (around.size() > 64) around.resize(64);
    for (ELF_SYM_HANDLE s : ELF_FilterSymbolsByTag(around, 3, tags))
      if (!seen.contains(s)) {
        seen.insert(s);
        scopes.push_back(s);
      }
  }
  return scopes;
}

ELF_SYM_HANDLES SRCWIN_GetScopeFunctions(U32 fileNo, ELF_SYM_HANDLE scope) {
  static const U32 subprogram[] = {DW_TAG_subprogram};
  const ELF_SYM_HANDLES functions = ELF_FilterSymbolsByTag(ELF_GetFileFuncs(fileNo), 1, subprogram);
  if (scope == 0) return functions;
  const QString name = ELF_GetSymName(scope);
  ELF_SYM_HANDLES inScope;
  for (ELF_SYM_HANDLE f : functions)
    for (ELF_SYM_HANDLE s : ELF_GetSymScopes(f))
      if (ELF_GetSymName(s) == name) {
        inScope.push_back(f);
        break;
      }
  return inScope;
}

void SRCWIN_FillSymbolComboBox(QComboBox* box, const ELF_SYM_HANDLES& handles, bool keepDuplicates) {
  if (!box) return;
  box->clear();
  QMultiMap<QString, _ITEM> items;
  for (ELF_SYM_HANDLE h : handles) {
    const QString name = ELF_GetSymName(h);
    const QString key = name.toLower();
    if (!keepDuplicates) items.remove(key);
    // A new item goes before the items of the same key already there.
    items.insert(items.lowerBound(key), key, _ITEM{name, _IconOf(h), h});
  }
  // All items in one insertion: item by item, the box answers every one.
  QList<QStandardItem*> rows;
  rows.reserve(items.size());
  for (const _ITEM& item : items) {
    auto* row = new QStandardItem(item.name);
    if (!item.icon.isEmpty()) row->setData(GUI_GetIcon(item.icon), Qt::DecorationRole);
    row->setData(QVariant::fromValue<qulonglong>(item.handle), Qt::UserRole);
    rows.append(row);
  }
  auto* model = qobject_cast<QStandardItemModel*>(box->model());
  if (model && !rows.isEmpty()) {
    model->invisibleRootItem()->appendRows(rows);
  } else {
    for (QStandardItem* row : rows) {
      box->addItem(row->data(Qt::DecorationRole).value<QIcon>(), row->text(), row->data(Qt::UserRole));
      delete row;
    }
  }
  box->setMinimumWidth(20);
}

void SRCWIN_FillScopeComboBox(QComboBox* box, U32 fileNo) {
  if (!box) return;
  SRCWIN_FillSymbolComboBox(box, SRCWIN_GetFileScopes(ELF_GetFileFuncs(fileNo)), false);
  box->insertItem(0, GUI_GetIcon(QStringLiteral("document-text.png")), QStringLiteral("File Scope"));
  box->setEnabled(box->count() > 1);
}

namespace {

// The function box's items: a search of a box whose list is due makes the
// list first.
class _FuncBoxModel : public QStandardItemModel {
 public:
  explicit _FuncBoxModel(CSrcFuncComboBox* box) : QStandardItemModel(box), m_box(box) {}
  QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                        Qt::MatchFlags flags) const override {
    if (!m_box->IsListDue()) return QStandardItemModel::match(start, role, value, hits, flags);
    // The start is taken again once the list is made (the box's list is flat).
    const int row = start.row(), column = start.column();
    m_box->CompleteList();
    return QStandardItemModel::match(index(row, column), role, value, hits, flags);
  }

 private:
  CSrcFuncComboBox* m_box;
};

}  // namespace

CSrcFuncComboBox::CSrcFuncComboBox(QWidget* parent) : QComboBox(parent) {
  auto* items = new _FuncBoxModel(this);
  setModel(items);
  // Rows removed from outside (the box cleared) drop a due list.
  connect(items, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (completing) return;
    listDue = false;
    due.clear();
  });
}

void CSrcFuncComboBox::ShowOnly(ELF_SYM_HANDLE handle) {
  completing = true;
  clear();
  const QString icon = _IconOf(handle);
  addItem(icon.isEmpty() ? QIcon() : GUI_GetIcon(icon), ELF_GetSymName(handle), QVariant::fromValue<qulonglong>(handle));
  setCurrentIndex(0);
  completing = false;
}

void CSrcFuncComboBox::SetDueList(const ELF_SYM_HANDLES& handles, const QString& text) {
  completing = true;
  clear();
  completing = false;
  listDue = false;
  due.clear();
  if (handles.isEmpty()) return;
  // The list's order (SRCWIN_FillSymbolComboBox): by lower-cased name, a
  // later function before the earlier ones of the same name.
  ELF_SYM_HANDLE first = 0, named = 0;
  QString firstKey;
  for (ELF_SYM_HANDLE h : handles) {
    const QString name = ELF_GetSymName(h);
    const QString key = name.toLower();
    if (!first || key <= firstKey) {
      first = h;
      firstKey = key;
    }
    if (name == text && !text.isEmpty()) named = h;
  }
  ShowOnly(named ? named : first);
  due = handles;
  listDue = true;
}

bool CSrcFuncComboBox::SelectDue(ELF_SYM_HANDLE handle) {
  if (!listDue || !due.contains(handle)) return false;
  ShowOnly(handle);
  return true;
}

void CSrcFuncComboBox::CompleteList() {
  if (!listDue) return;
  const ELF_SYM_HANDLE chosen = currentData(Qt::UserRole).toULongLong();
  const ELF_SYM_HANDLES handles = due;
  listDue = false;
  due.clear();
  completing = true;
  SRCWIN_FillSymbolComboBox(this, handles, true);
  completing = false;
  const int i = findData(QVariant::fromValue<qulonglong>(chosen), Qt::UserRole);
  setCurrentIndex(i < 0 ? 0 : i);
}

void CSrcFuncComboBox::showPopup() {
  CompleteList();
  QComboBox::showPopup();
}

void CSrcFuncComboBox::wheelEvent(QWheelEvent* event) {
  CompleteList();
  QComboBox::wheelEvent(event);
}

void CSrcFuncComboBox::keyPressEvent(QKeyEvent* event) {
  CompleteList();
  QComboBox::keyPressEvent(event);
}

QString SRCWIN_GetCompanionFile(const QString& documentPath, bool toHeader) {
  const QString name = VxFile::GetFileName(documentPath);
  const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
  const QString base = dot < 0 ? QString() : name.left(dot + 1);
  const QString patterns = toHeader ? QStringLiteral("*.h *.hpp *.hh *.H *.hxx") : QStringLiteral("*.c *.cpp *.cc *.C *.cxx");
  const CSourceFilesDataModel* model = CSourceFilesWindow::Files();
  for (const QString& part : patterns.split(QStringLiteral("*."))) {
    const int no = ELF_GetFileNo(base + part.trimmed());
    if (no == -1) continue;
    const QString path = model->GetFile(static_cast<U32>(no)).path;
    if (!path.isEmpty()) return path;
  }
  return QString();
}

// ---- the window's header bar ------------------------------------------------------------------

QList<ELF_SYM_HANDLE> CSourceWindow::GetFileScopes(const QList<ELF_SYM_HANDLE>& functions) {
  return SRCWIN_GetFileScopes(functions);
}

void CSourceWindow::FillSymbolComboBox(QComboBox* box, const QList<ELF_SYM_HANDLE>& handles, bool keepDuplicates) {
  SRCWIN_FillSymbolComboBox(box, handles, keepDuplicates);
}

namespace {

// The pace of the header bar's test while the bar follows the pointer: the
// interval a mouse move over a shown bar sets.
const int _HEADER_BAR_POLL_MS = 10;

// The item of a combo box with a text; 0 when none has it.
int _IndexOfText(const QComboBox* box, const QString& text) {
  const int i = box->findText(text, Qt::MatchExactly);
  return i < 0 ? 0 : i;
}

}  // namespace

void CSourceWindow::InitHeaderBar(U32 fileNo) {
  const QString path = ELF_GetFilePath(fileNo);
  if (headerBarTimer) headerBarTimer->start();
  const CSourceFile doc = GetFile(path);
  if (doc.tabIndex < 0 || path.isEmpty()) return;
  if (frameHeaderBar && frameHeaderBar->isHidden()) {
    // A large file lists thousands of functions: the lists wait until the
    // bar shows.
    headerBarDueFileNo = static_cast<I32>(fileNo);
    headerBarDueSelection = 0;
    return;
  }
  headerBarDueFileNo = -1;
  SRCWIN_FillScopeComboBox(comboBoxScope, fileNo);
  comboBoxScope->setCurrentIndex(_IndexOfText(comboBoxScope, doc.scopeText));
  auto* functions = dynamic_cast<CSrcFuncComboBox*>(comboBoxSymbols);
  if (functions) {
    // The functions are listed once the list is looked into; the box shows
    // the document's function meanwhile.
    const ELF_SYM_HANDLE scope = comboBoxScope->currentData(Qt::UserRole).toULongLong();
    auto it = documents.find(fileNo);
    if (it != documents.end()) it->scopeText = comboBoxScope->currentText();
    functions->SetDueList(SRCWIN_GetScopeFunctions(fileNo, scope), doc.symbolText);
  } else {
    OnComboBoxScopeIndexChanged();
    comboBoxSymbols->setCurrentIndex(_IndexOfText(comboBoxSymbols, doc.symbolText));
  }
  comboBoxScope->setEnabled(comboBoxScope->count() > 1);
  comboBoxSymbols->setEnabled((functions ? functions->ListCount() : comboBoxSymbols->count()) > 1);
}

void CSourceWindow::SetHeaderBarSelection(ELF_SYM_HANDLE handle) {
  if (!comboBoxSymbols || !ELF_IsFunction(handle)) return;
  if (headerBarDueFileNo >= 0) {
    headerBarDueSelection = handle;
    return;
  }
  auto* functions = dynamic_cast<CSrcFuncComboBox*>(comboBoxSymbols);
  if (functions && functions->IsListDue()) {
    if (!functions->SelectDue(handle)) return;
  } else {
    const int i = comboBoxSymbols->findData(QVariant::fromValue<qulonglong>(handle), Qt::UserRole);
    if (i < 0) return;
    comboBoxSymbols->setCurrentIndex(i);
  }
  // Kept with the document, so that its tab shows the function again.
  auto it = documents.find(GetActiveFile().fileNo);
  if (it != documents.end()) it->symbolText = comboBoxSymbols->currentText();
}

void CSourceWindow::OnComboBoxScopeIndexChanged() {
  const U32 n = GetActiveFile().fileNo;
  const QString scopeText = comboBoxScope->currentText();
  const ELF_SYM_HANDLE scope = comboBoxScope->currentData(Qt::UserRole).toULongLong();
  auto it = documents.find(n);
  if (it != documents.end()) it->scopeText = scopeText;
  SRCWIN_FillSymbolComboBox(comboBoxSymbols, SRCWIN_GetScopeFunctions(n, scope), true);
}

void CSourceWindow::OnComboBoxSymbolsIndexChanged() {
  const U32 n = GetActiveFile().fileNo;
  const ELF_SYM_HANDLE handle = comboBoxSymbols->currentData(Qt::UserRole).toULongLong();
  const CSrcLoc loc = ELF_GetFuncSrcLoc(handle);
  auto it = documents.find(n);
  if (it != documents.end()) it->symbolText = comboBoxSymbols->currentText();
  if (loc.line != 0 && loc.fileNo != 0 && loc.fileNo != 0xFFFFFFFFu) {
    SelectSrcLoc(loc, 0, true, true);
    OnHeaderBarUpdateTimerTimeout();
  }
}

void CSourceWindow::OnHeaderBarUpdateTimerTimeout() {
  if (!HasFocus() || !frameHeaderBar || !tabWidget || !centralwidget) return;
  const int w = width();
  const int ht = tabWidget->height();
  const int hh = frameHeaderBar->height();
  // The zone at the top of the window, without its rightmost 49 pixels.
  const QPoint a = centralwidget->mapToGlobal(QPoint(0, 0));
  const QPoint b = centralwidget->mapToGlobal(QPoint(w - 50, ht + hh - 1));
  const QRect zone(QPoint(a.x() - 2, a.y() + 2), QPoint(b.x() + 1, b.y() + 1));
  const bool hover = zone.contains(SRCWIN_Input.cursorPos());
  const bool listOpen = (comboBoxScope && comboBoxScope->view() && comboBoxScope->view()->isVisible()) ||
                        (comboBoxSymbols && comboBoxSymbols->view() && comboBoxSymbols->view()->isVisible());
  const bool inProgram = activeFileNo != -1 && !ELF_GetFilePath(static_cast<U32>(activeFileNo)).isEmpty();
  const bool locked = APPVAR_Get(PREF_LOCK_HEADER_BAR) != 0;
  const bool show = inProgram && (hover || locked || listOpen);
  if (show != frameHeaderBar->isVisible()) SetHeaderBarVisible(show);
  // A bar shown for the pointer or an open list is tested again, since no
  // event tells when the pointer leaves the zone or the list closes; a
  // locked bar changes only with the document, which starts the timer
  // itself. The next test waits at least the pointer's pace: a timer of
  // 0 ms started again from its own timeout keeps the GUI thread busy.
  if (show && !locked && headerBarTimer)
    headerBarTimer->start(std::max(headerBarTimer->interval(), _HEADER_BAR_POLL_MS));
}

void CSourceWindow::SetHeaderBarVisible(bool visible) {
  if (!frameHeaderBar) return;
  frameHeaderBar->setVisible(visible);
  if (lineHeaderBarTop) lineHeaderBarTop->setVisible(visible);
  if (visible && headerBarDueFileNo >= 0) {
    const U32 fileNo = static_cast<U32>(headerBarDueFileNo);
    const ELF_SYM_HANDLE selection = headerBarDueSelection;
    headerBarDueFileNo = -1;
    headerBarDueSelection = 0;
    if (activeFileNo == static_cast<I32>(fileNo)) InitHeaderBar(fileNo);
    if (selection) SetHeaderBarSelection(selection);
  }
}

void CSourceWindow::SetHeaderBarLocked(bool locked) {
  if (headerBarTimer) headerBarTimer->stop();
  SetHeaderBarVisible(locked);
  AdjustHeaderBarLeftMargin();
}

void CSourceWindow::AdjustHeaderBarLeftMargin() {
  if (!spacerWidget) return;
  const int lh = textEditor ? textEditor->GetLineHeight() : 0;
  spacerWidget->setFixedWidth(APPVAR_Get(PREF_LOCK_HEADER_BAR) != 0 ? 0 : (lh > 0 ? lh + 1 : 2));
}

void CSourceWindow::OnActionLockHeaderBarTriggered() {
  if (actionSrcLockHeaderBar) APP_EditPreference(PREF_LOCK_HEADER_BAR, actionSrcLockHeaderBar->isChecked() ? 1 : 0, true, true);
}
