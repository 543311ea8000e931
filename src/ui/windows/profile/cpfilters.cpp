// cpfilters.cpp: the code profile filters: the work of the four pattern
// commands, the reset and the exclusion of trailing NOP instructions over the
// session's filter state (whether or not the window is made), the window's
// following of that state, the include/exclude and show-filters dialog, the
// exclusion check actions and the removal of all filters. The dialog's form
// is cpfilters.ui.
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTreeView>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instcache.h"
#include "foundation/app/log.h"
#include "foundation/text/numformat.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/profile/cprof.h"
#include "state/profilefilters.h"
#include "ui/windows/profile/cpwindow.h"
#include "ui_cpfilters.h"

namespace {
enum : I32 {
  _CPF_PROFILE_EXCLUDE = 266,
  _CPF_PROFILE_INCLUDE = 267,
  _CPF_COVERAGE_EXCLUDE = 269,
  _CPF_COVERAGE_INCLUDE = 270,
  _CPF_COVERAGE_EXCLUDE_NOPS = 271,
};
QString _CpfInvocation(I32 id) { return CMD_FormatInvocation(CMD_GetInfo(id)); }
}  // namespace

QStringList& CCodeProfileWindow::FilterHistory() { return CProfileFilterState::Instance()->History(); }

// ---- the filter commands ----

void CP_RunPatternCommand(I32 id, bool include, int kind) {
  const QString pattern = CMD_GetSingleArg(id);
  if (pattern.isEmpty()) {
    // Asked for the pattern, with the window's current item as the proposal.
    CCodeProfileWindow* w = CCodeProfileWindow::Existing();
    CCodeProfileWindow::RunFilterDialog(include, w ? w->CurrentItem().GetFilterName() : QString());
    return;
  }
  CProfileFilterState::Instance()->Add(kind, QStringList{pattern}, include, QStringList{_CpfInvocation(id)});
}

void CP_RunProfileExclude() { CP_RunPatternCommand(_CPF_PROFILE_EXCLUDE, false, CP_FILTER_LOAD); }
void CP_RunProfileInclude() { CP_RunPatternCommand(_CPF_PROFILE_INCLUDE, true, CP_FILTER_LOAD); }
void CP_RunCoverageExclude() { CP_RunPatternCommand(_CPF_COVERAGE_EXCLUDE, false, CP_FILTER_COVERAGE); }
void CP_RunCoverageInclude() { CP_RunPatternCommand(_CPF_COVERAGE_INCLUDE, true, CP_FILTER_COVERAGE); }

void CP_RunProfileReset() {
  if (CCodeProfileDataModel* m = CCodeProfileDataModel::ProgramModel()) m->ResetProfileData();
  if (CCodeProfileWindow* w = CCodeProfileWindow::Existing())
    if (CCodeProfileDataModel* own = w->GetModel(); own != CCodeProfileDataModel::ProgramModel()) own->ResetProfileData();
  CCodeProfileWindow::ResetAcquisition();
}

void CCodeProfileWindow::OnActionProfileExcludeTriggered() { CP_RunProfileExclude(); }
void CCodeProfileWindow::OnActionProfileIncludeTriggered() { CP_RunProfileInclude(); }
void CCodeProfileWindow::OnActionCoverageExcludeTriggered() { CP_RunCoverageExclude(); }
void CCodeProfileWindow::OnActionCoverageIncludeTriggered() { CP_RunCoverageInclude(); }
void CCodeProfileWindow::OnActionExcludeDialogTriggered() { RunFilterDialog(false, CurrentItem().GetFilterName()); }
void CCodeProfileWindow::OnActionIncludeDialogTriggered() { RunFilterDialog(true, CurrentItem().GetFilterName()); }

void CCodeProfileWindow::RunFilterDialog(bool include, const QString& pattern) {
  CCodeProfileFilterDialog* dialog = new CCodeProfileFilterDialog(GUI_GetMainWindow());
  dialog->SetMode(include ? 0 : 1);
  dialog->editBoxFilter->setText(pattern);
  const bool accepted = RunDialogHook(dialog) == QDialog::Accepted;
  const QString text = dialog->editBoxFilter->text();
  const bool load = dialog->checkBoxLoad->isChecked(), coverage = dialog->checkBoxCoverage->isChecked();
  delete dialog;
  if (!accepted) return;
  if (load) CP_RunFilterCommand(include ? _CPF_PROFILE_INCLUDE : _CPF_PROFILE_EXCLUDE, text);
  if (coverage) CP_RunFilterCommand(include ? _CPF_COVERAGE_INCLUDE : _CPF_COVERAGE_EXCLUDE, text);
}

// The window shows what the filter state gained: the program's model (and
// a model of the window's own) marked the items, the view sorts again.
void CCodeProfileWindow::OnFiltersAboutToBeAdded() { treeView->setSortingEnabled(false); }

void CCodeProfileWindow::OnFiltersAdded(int kind, const QStringList& patterns, bool include) {
  if (ownsModel) model->AddFilters(patterns, include, kind);
  treeView->setSortingEnabled(true);
  SortByCurrentColumn();
  UpdateActions();
}

void CCodeProfileWindow::OnFiltersCleared() {
  if (ownsModel) {
    model->loadFilters = CCodeProfileFilterSet();
    model->coverageFilters = CCodeProfileFilterSet();
    model->OnFiltersChanged();
  }
  SortByCurrentColumn();
  UpdateActions();
}

void CCodeProfileWindow::OnActionExcludeFromLoadTriggered() {
  const CCodeProfileItem& item = CurrentItem();
  if (!item.IsContent()) return;
  const bool marked = model->loadFilters.marks.contains(item.GetId());
  if (actionCPExcludeFromLoad->isChecked() != marked)
    CP_RunFilterCommand(actionCPExcludeFromLoad->isChecked() ? _CPF_PROFILE_EXCLUDE : _CPF_PROFILE_INCLUDE,
                        item.GetFilterName());
}

void CCodeProfileWindow::OnActionExcludeFromCovTriggered() {
  const CCodeProfileItem& item = CurrentItem();
  if (!item.IsContent()) return;
  const bool marked = model->coverageFilters.marks.contains(item.GetId());
  if (actionCPExcludeFromCov->isChecked() != marked)
    CP_RunFilterCommand(actionCPExcludeFromCov->isChecked() ? _CPF_COVERAGE_EXCLUDE : _CPF_COVERAGE_INCLUDE,
                        item.GetFilterName());
}

void CCodeProfileWindow::OnActionToggleFiltersTriggered() {
  model->ToggleExclusion(MapToSource(treeView->currentIndex()));
  SortByCurrentColumn();
  UpdateActions();
}

void CCodeProfileWindow::RemoveAllFiltersOf(CCodeProfileDataModel* m) {
  if (!m) return;
  if (m == CCodeProfileDataModel::ProgramModel() || m == CCodeProfileDataModel::WindowModel()) {
    // The session's filters: every model that shows them follows.
    CProfileFilterState::Instance()->Clear();
    return;
  }
  m->loadFilters = CCodeProfileFilterSet();
  m->coverageFilters = CCodeProfileFilterSet();
  m->OnFiltersChanged();
}

void CCodeProfileWindow::RemoveAllFilters() { RemoveAllFiltersOf(model); }

void CCodeProfileWindow::OnActionRemoveAllFiltersTriggered() { RemoveAllFilters(); }

// ---- trailing NOPs ----

QList<U64> CCodeProfileWindow::CollectTrailingNops() {
  QList<U64> result;
  QList<U64> funcs;
  {
    QMutexLocker lock(&ProgramInfoMutex);
    funcs = ELF_GetFuncList();
  }
  const U64 align = std::max<U32>(1, CPROF_InstAlign());
  const bool known = COREHOST_IsPluginInitialized();
  for (U64 f : funcs) {
    const CAddrRange r = ELF_GetSymAddrRange(f);
    if (r.size == 0) continue;
    const U64 end = r.start + r.size < r.start ? ~0ull : r.start + r.size;
    QList<U64> run;
    // Only the code holds instructions: between its parts, data ends a run
    // of NOPs and anything else leaves it as it is.
    U64 next = r.start;
    INSTCACHE_ForEachCodeAddr(r.start, end, align, [&](U64 a) {
      if (a > next && Core::HasDataWithin(next, a)) {
        result.append(run);
        run.clear();
      }
      next = a + align;
      // One look at the address: data, or an instruction start and its flags.
      const bool data = Core::IsDataAddr(a);
      INST_INFO info;
      if (known && !data && Core::StoreLookup(&info, a) > 0 && info.Length != 0) {
        if (info.Flags & INST_FLAG_NOP)
          run.append(a);
        else
          run.clear();
      } else if (data) {
        result.append(run);
        run.clear();
      }
    });
    result.append(run);
  }
  return result;
}

// The coverage patterns an exclusion of which would change nothing: those
// excluded after the list's last inclusion (an inclusion may take back an
// earlier exclusion, so only the entries past it are sure to hold).
static QSet<QString> _CpfCoverageExcludedForSure() {
  const QList<STATE_PROFILE_FILTER>& list = CProfileFilterState::Instance()->Filters(CP_FILTER_COVERAGE);
  QSet<QString> out;
  for (qsizetype i = list.size() - 1; i >= 0 && !list[i].include; i--) out.insert(list[i].pattern);
  return out;
}

void CP_RunCoverageExcludeNops() {
  const QList<U64> nops = CCodeProfileWindow::CollectTrailingNops();
  if (nops.isEmpty()) return;
  // A program opened again (or the command run again) leaves one set: an
  // address whose exclusion already holds adds no second filter and no
  // second history entry.
  const QSet<QString> held = _CpfCoverageExcludedForSure();
  QStringList texts;
  texts.reserve(nops.size());
  for (U64 a : nops) {
    const QString t = STR_FormatHexGrouped(a, 0, true, false, false);
    if (!held.contains(t)) texts.append(t);
  }
  if (texts.isEmpty()) {
    LOG_GuiInfo(_CpfInvocation(_CPF_COVERAGE_EXCLUDE_NOPS).remove(QLatin1Char(';')) +
                QStringLiteral(": the ") + QString::number(nops.size()) +
                QStringLiteral(" NOP instructions are already filtered from the code coverage statistic"));
    return;
  }
  // One history entry per address, Coverage.Exclude's echo with it. The
  // addresses' texts are alike: the first one's echo frames every text,
  // unless the last one's own echo (the arguments the command keeps) reads
  // otherwise.
  auto echo = [](const QString& t) {
    CMD_SetArgsFromVariants(_CPF_COVERAGE_EXCLUDE, CMD_VALUES{t});
    return _CpfInvocation(_CPF_COVERAGE_EXCLUDE);
  };
  QStringList entries;
  entries.reserve(texts.size());
  const QString first = echo(texts.front());
  const qsizetype at = first.indexOf(texts.front());
  if (at >= 0 && first.lastIndexOf(texts.front()) == at) {
    const QString head = first.left(at), tail = first.mid(at + texts.front().size());
    for (const QString& t : texts) entries.append(head + t + tail);
  }
  if (echo(texts.back()) != (entries.isEmpty() ? QString() : entries.back())) {
    entries.clear();
    for (const QString& t : texts) entries.append(echo(t));
  }
  CProfileFilterState::Instance()->Add(CP_FILTER_COVERAGE, texts, false, entries);
  QString invocation = _CpfInvocation(_CPF_COVERAGE_EXCLUDE_NOPS);
  invocation.remove(QLatin1Char(';'));
  LOG_GuiInfo(invocation + QStringLiteral(": filtered ") + QString::number(nops.size()) +
              QStringLiteral(" NOP instructions from the code coverage statistic"));
}

void CCodeProfileWindow::OnActionCoverageExcludeNOPsTriggered() { CP_RunCoverageExcludeNops(); }

// ---- show filters ----

static int _CpfSetTree(CCodeProfileDataModel* m, QTreeView* tree, CCodeProfileItem root) {
  if (root.children.empty()) {
    CCodeProfileItem none;
    none.kind = CP_ITEM_UNACCOUNTED;  // a named item of its own
    none.name = QStringLiteral("No filters set");
    root.children.push_back(none);
    root.SetChildParents();
    m->SetRootItem(root);
    tree->setIndentation(0);
    return 0;
  }
  bool nested = false;
  for (const CCodeProfileItem& c : root.children)
    if (c.FirstChildIsContent()) nested = true;
  m->SetRootItem(root);
  tree->setIndentation(nested ? 15 : 0);
  return (int)root.children.size();
}

void CCodeProfileWindow::OnActionShowFiltersTriggered() {
  CCodeProfileFilterDialog* dialog = new CCodeProfileFilterDialog(this);
  dialog->SetMode(2);
  dialog->textEditFilterHistory->clear();
  dialog->textEditFilterHistory->setPlainText(FilterHistory().isEmpty() ? QStringLiteral("No filter commands executed")
                                                                        : FilterHistory().join(QLatin1Char('\n')));
  _CpfSetTree(dialog->covModel, dialog->treeViewCovFilters, model->GetExcludedItems(CP_FILTER_COVERAGE));
  _CpfSetTree(dialog->loadModel, dialog->treeViewLoadFilters, model->GetExcludedItems(CP_FILTER_LOAD));
  RunDialogHook(dialog);
  delete dialog;
}

// ---- the filter dialog ----

// A filter tree's model: the profile model over the view, its columns but
// the name hidden.
static void _CpfSetModel(QTreeView* t, CCodeProfileDataModel** model) {
  *model = new CCodeProfileDataModel(t);
  t->setItemDelegate(new QItemDelegate(t));
  t->setModel(*model);
  for (int c = 1; c <= 5; c++) t->setColumnHidden(c, true);
}

CCodeProfileFilterDialog::CCodeProfileFilterDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags) {
  Ui::CodeProfileFilterDialog f;
  f.setupUi(this);
  stackedWidget = f.stackedWidget;
  textEditFilterHistory = f.textEditFilterHistory;
  treeViewCovFilters = f.treeViewCovFilters;
  treeViewLoadFilters = f.treeViewLoadFilters;
  groupBoxFilter = f.groupBoxFilter;
  editBoxFilter = f.editBoxFilter;
  checkBoxLoad = f.checkBoxLoad;
  checkBoxCoverage = f.checkBoxCoverage;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the icon and the trees'
  // models.
  setWindowIcon(GUI_GetIcon(QStringLiteral("document--pencil.png")));
  _CpfSetModel(treeViewCovFilters, &covModel);
  _CpfSetModel(treeViewLoadFilters, &loadModel);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  GUI_InitDialog(this);
}

CCodeProfileFilterDialog::~CCodeProfileFilterDialog() {
  treeViewCovFilters->setModel(nullptr);
  treeViewLoadFilters->setModel(nullptr);
}

void CCodeProfileFilterDialog::SetMode(int m) {
  mode = m;
  if (m == 2) {
    setWindowTitle(tr("Code Profile Filters"));
    setWindowIcon(GUI_GetIcon(QStringLiteral("funnel--eye.png")));
    stackedWidget->setCurrentIndex(0);
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    return;
  }
  const bool include = m == 0;
  setWindowTitle(include ? tr("Include Items") : tr("Exclude Items"));
  setWindowIcon(GUI_GetIcon(include ? QStringLiteral("funnel--plus.png") : QStringLiteral("funnel--minus.png")));
  stackedWidget->setCurrentIndex(1);
  groupBoxFilter->setTitle(include ? tr("Include items matching:") : tr("Exclude items matching:"));
  checkBoxLoad->setText(include ? tr("Include in Load") : tr("Exclude from Load"));
  checkBoxCoverage->setText(include ? tr("Include in Code Coverage") : tr("Exclude from Code Coverage"));
  buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

void CCodeProfileFilterDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  if (mode == 2)
    resize(65 * GUI_GetTextWidth(0, QStringLiteral("0")), 40 * GUI_GetLineHeight(0));
  else
    resize(0, 0);
  if (QWidget* main = GUI_GetMainWindow()) GUI_CenterOnWidget(this, main);
  if (mode == 2)
    buttonBox->setFocus();
  else
    editBoxFilter->selectAll();
}

void CCodeProfileFilterDialog::ExpandAll() {
  const QAction* a = qobject_cast<const QAction*>(sender());
  (a && a->data().toBool() ? treeViewCovFilters : treeViewLoadFilters)->expandAll();
}

void CCodeProfileFilterDialog::CollapseAll() {
  const QAction* a = qobject_cast<const QAction*>(sender());
  (a && a->data().toBool() ? treeViewCovFilters : treeViewLoadFilters)->collapseAll();
}

void CCodeProfileFilterDialog::OnContextMenuRequested(QWidget* tree) {
  const bool cov = tree == treeViewCovFilters;
  QMenu* menu = new CPopupMenu(tree);
  QAction* e = menu->addAction(tr("E&xpand All"), this, &CCodeProfileFilterDialog::ExpandAll);
  QAction* c = menu->addAction(tr("C&ollapse All"), this, &CCodeProfileFilterDialog::CollapseAll);
  e->setData(cov);
  c->setData(cov);
  CPopupMenu::Exec(menu, QCursor::pos());
  delete menu;
}

void CCodeProfileFilterDialog::contextMenuEvent(QContextMenuEvent* event) {
  for (QTreeView* t : {treeViewCovFilters, treeViewLoadFilters}) {
    const QRect r(t->mapToGlobal(QPoint(0, 0)), t->size());
    if (t->isVisible() && r.contains(event->globalPos())) return OnContextMenuRequested(t);
  }
}
