// dsampwindow.cpp: the data sampling window: its form (the frame from
// dsampwindow.ui, compiled by uic; the actions, the tool bar, the setup view
// and the sample table's model set after it), the expression rows, the
// pages, menus, status text and time selection.
#include "ui/windows/timeline/dsampwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "expr/expression.h"
#include "expr/exprparse.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/text/numformat.h"
#include "foundation/uitypes.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "state/dsampexprs.h"
#include "ui/framework/sortfilter.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/input.h"
#include "ui/widgets/inputdialog.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/widgets/tablewidget.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/timeline/dsampler.h"
#include "ui/windows/timeline/dsampmodels.h"
#include "ui/windows/timeline/dsampstore.h"
#include "ui/windows/timeline/graphseries.h"
#include "ui/windows/timeline/tlsources.h"
#include "ui/windows/timeline/tlwindow.h"
#include "ui_dsampwindow.h"

namespace {

// Set by the constructor, not by Instance(), so a window built directly is found here too. The
// destructor clears it only if it still names the window being destroyed.
CDataSamplingWindow* _dsampWindow = nullptr;


qint64 _DswNow() { return QDateTime::currentMSecsSinceEpoch(); }

QAction* _DswAction(QObject* owner, const char* name, const char* icon, const QString& text, const QString& tip,
                    const QString& status, const char* shortcut) {
  QAction* a = new QAction(GUI_GetIcon(QString::fromLatin1(icon)), text, owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(tip);
  a->setStatusTip(status);
  if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
  // With this context a key such as Del fires only while the focus is in a widget the action was
  // added to or in one of its children, so the same key stays free for other windows.
  a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return a;
}

}  // namespace

// Optional. Its only result is what it leaves behind: it has to construct the window itself, whose
// constructor then fills _dsampWindow.
void (*CDataSamplingWindow::MakeHook)() = nullptr;

// Returns the window and makes it if there is none. The pointer is tested again after the hook: if
// the hook made the window, `parent` goes unused; with no hook, or one that made nothing, the
// window is constructed here. Existing() looks without creating.
CDataSamplingWindow* CDataSamplingWindow::Instance(QWidget* parent) {
  if (!_dsampWindow && MakeHook) MakeHook();  // the owner makes it in its place
  if (!_dsampWindow) _dsampWindow = new CDataSamplingWindow(parent);
  return _dsampWindow;
}

CDataSamplingWindow* CDataSamplingWindow::Existing() { return _dsampWindow; }

// Passes null for the message, as only the yes or no is wanted here; an empty text is refused
// before the store is asked.
bool CDataSamplingWindow::IsExpressionGraphable(const QString& text) {
  if (text.isEmpty()) return false;
  return DSAMP_CheckExpression(text, nullptr);
}

// These texts are matched and parsed, not only shown. SelectFrequencyItem looks for the variable's
// own value text among them, exactly and with case, and a chosen entry goes back through
// SYSVAR_ParseValue. An entry spelled differently from the variable's text would not be found when
// that value is to be shown.
QStringList CDataSamplingWindow::FrequencyTexts() {
  return {QStringLiteral("Off"),   QStringLiteral("100 Hz"), QStringLiteral("200 Hz"),
          QStringLiteral("500 Hz"), QStringLiteral("1 kHz"),  QStringLiteral("2 kHz"),
          QStringLiteral("5 kHz"), QStringLiteral("10 kHz"), QStringLiteral("max")};
}

CDataSamplingWindow::CDataSamplingWindow(QWidget* parent, Qt::WindowFlags flags)
    : CModelViewWindow(parent, QStringLiteral("Data Sampling"), flags),
      actionDataGraphRemove(nullptr),
      actionDataGraphAdd(nullptr),
      frameTabBar(nullptr),
      tabWidget(nullptr),
      frameToolBar(nullptr),
      stackedWidget(nullptr),
      pageSetup(nullptr),
      pageSamples(nullptr),
      tableWidgetSamples(nullptr),
      comboBoxSamplFreq(nullptr),
      setupView(nullptr),
      lastColumnFit(0),
      lastRepaint(0),
      lastStatus(0),
      setupModel(nullptr),
      sampleModel(nullptr),
      freqToolBar(nullptr) {
  // Registered before the widgets are built, so code reached from CreateWidgets finds this window
  // through Existing() and Instance() does not start a second one.
  _dsampWindow = this;
  // Has to come before the connections below, because their handlers use setupModel and
  // sampleModel without testing them.
  CreateWidgets();
  // The rows and samples are the session's: a window made later shows them
  // as they are, and follows the sampler's changes of them.
  CDataSampler* sampler = CDataSampler::Instance();
  // The two signals bracket a change of the row list: the model's reset opens before the rows
  // change and closes after it, as Qt requires so that views drop their indexes in time. The begin
  // and end calls must stay paired.
  connect(sampler, &CDataSampler::ExpressionsAboutToChange, this, [this] { setupModel->BeginResetModel(); });
  connect(sampler, &CDataSampler::ExpressionsChanged, this, [this] {
    setupModel->EndResetModel();
    emit ContentChanged();
  });
  connect(sampler, &CDataSampler::SamplesReset, this, [this] {
    sampleModel->Reset();
    const int rows = setupModel->rowCount();
    // The expression rows survive a reset of the samples, so their cells (columns 0 to 8) are
    // reported as changed. A model reset here would make the view drop its selection and any open
    // editor.
    setupModel->EmitDataChanged(setupModel->index(0, 0), setupModel->index(rows - 1, 8));
    UpdateActions();
  });
  connect(sampler, &CDataSampler::ReadDone, this, [this] {
    if (const CDevice* d = CDevice::Instance()) {
      const U64 pc = d->GetCurrentPC();
      Update(pc, pc == ~0ull ? 1 : 0);
    }
  });
  connect(sampler, &CDataSampler::SamplingStarted, this, [this] { Update(0, 0); });
  connect(CDataSamplingExpressions::Instance(), &CDataSamplingExpressions::ResultsChanged, this, [this] {
    // Counts expressions, not model rows, so a row without an expression is not reported. With no
    // expressions the last row would be -1, hence the test.
    const int rows = setupModel->ExpressionCount();
    if (rows > 0) setupModel->EmitDataChanged(setupModel->index(0, 0), setupModel->index(rows - 1, 8));
  });
  // Nothing signals what the session already held before the connections were made, so the table,
  // the actions and the page are brought up to date by hand once.
  sampleModel->Reset();
  UpdateActions();
  emit ContentChanged();
  OnTabIndexChanged();
  // A timeline made before this window (which is made when first shown)
  // takes its setup from now on.
  if (CTimelineWindow* t = CTimelineWindow::Existing()) t->FollowDataSampling(this);
}

// Both views let go of their models before the models are deleted. sampleModel was made without a
// parent, so this is its only delete; setupModel is a child of the view, and deleting it first
// takes it off the view's child list, so Qt does not delete it again. The pointers are set to null
// because methods such as Repaint() test them and the base destructor still has to run.
CDataSamplingWindow::~CDataSamplingWindow() {
  if (tableWidgetSamples) tableWidgetSamples->model = nullptr;
  delete sampleModel;
  sampleModel = nullptr;
  if (view) view->setModel(nullptr);
  delete setupModel;
  setupModel = nullptr;
  dataModel = nullptr;
  if (_dsampWindow == this) _dsampWindow = nullptr;
}

// ---- the form --------------------------------------------------------------------------------

void CDataSamplingWindow::CreateWidgets() {
  if (objectName().isEmpty() || objectName() == QLatin1String("Data Sampling"))
    setObjectName(QStringLiteral("DataSamplingWindow"));
  resize(630, 388);
  setWindowIcon(GUI_GetIcon(QStringLiteral("window-symbol-trace.png")));
  actionDataGraphRemove = _DswAction(this, "actionDataGraphRemove", "cross-script.png", tr("&Remove"),
                                     tr("Remove Selected Item"), tr("Remove Symbol from Watched Data"), "Del");
  // DataGraph.Add is the main window's command (it works before this window
  // is made); a window without one makes its own.
  actionDataGraphAdd = CMD_GetAction(CMD_DATA_GRAPH_ADD);
  // Remembers who made the action, because OnGuiInitComplete connects the trigger only for an
  // action made here. The shared command's action is left to its owner; a second connection could
  // run the add twice for one click.
  ownsGraphAdd = !actionDataGraphAdd;
  if (ownsGraphAdd)
    actionDataGraphAdd = _DswAction(this, "actionDataGraphAdd", "signal-add.png", tr("&Graph"), tr("Graph Symbol"),
                                    tr("Add Symbol to Traced Data"), nullptr);

  // The frame (tab bar, tool bar frame, pages) is the designer file's; the
  // filter header, the tool bar and the sample table's model go in after it.
  QWidget* central = new QWidget(this);
  // The form object may be a local: it holds only pointers, and the widgets themselves belong to
  // `central`, so the members copied from it stay valid after it is gone.
  Ui::DataSamplingWindow form;
  form.setupUi(central);
  frameTabBar = form.frameTabBar;
  tabWidget = form.tabWidget;
  frameToolBar = form.frameToolBar;
  stackedWidget = form.stackedWidget;
  pageSetup = form.pageSetup;
  pageSamples = form.pageSamples;
  tableWidgetSamples = form.tableWidgetSamples;
  SetWindowTitle(QStringLiteral("Data Sampling"));

  setContextMenuPolicy(Qt::CustomContextMenu);
  // Adding the actions to the window itself is what makes their shortcuts work while the focus is
  // inside it; the context menus hold them only while they are open.
  for (QAction* a : {actionWinAdd, actionWinClear, actionDataGraphRemove})
    if (a) addAction(a);
  if (actionWinAdd) {
    actionWinAdd->setText(tr("Add &Expression..."));
    actionWinAdd->setIcon(GUI_GetIcon(QStringLiteral("symbol-plus.png")));
  }
  if (actionWinClear) actionWinClear->setText(tr("&Remove All"));
  // The form's two actions run their commands (the first binding wins);
  // the sample table's own actions run none.
  const QPair<I32, QAction*> bound[] = {{CMD_DATA_GRAPH_ADD, actionDataGraphAdd}, {CMD_DATA_GRAPH_REMOVE, actionDataGraphRemove}};
  for (const auto& b : bound)
    if (!CMD_GetAction(b.first)) CMD_BindAction(b.first, b.second);
  CreateToolBar();
  CreateSetupView();
  // The filter header the view came with moves onto the Setup page.
  if (QWidget* header = takeCentralWidget()) form.verticalLayout_2->addWidget(header);
  // Only after the header has been taken out: setCentralWidget deletes a central widget that is
  // still in place, and the setup view inside it would be lost.
  setCentralWidget(central);
  CreateSampleTable();
  SetFlag(WF_ENTRY_ROW, true);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetSyntaxHighlighting(true);
  setFocusProxy(setupView->viewport());
  // The focus can sit on the view or on its viewport, and a key event goes to the one that has it,
  // so both are filtered. eventFilter and OnTabKeyPressed test for the same widgets; one added
  // here must be added there.
  setupView->installEventFilter(this);
  setupView->viewport()->installEventFilter(this);
  tableWidgetSamples->installEventFilter(this);
  comboBoxSamplFreq->installEventFilter(this);
  // The connections a running program has from OnGuiInitComplete; a
  // window made later gets them here.
  OnGuiInitComplete();
}

void CDataSamplingWindow::CreateToolBar() {
  freqToolBar = new QToolBar(frameToolBar);
  freqToolBar->setStyleSheet(QStringLiteral(GUI_TOOL_BAR_RULES "QToolBar{border: 0px}"));
  QLabel* label = new QLabel(tr("Sampling Freq:  "), freqToolBar);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  freqToolBar->addWidget(label);
  comboBoxSamplFreq = new QComboBox(freqToolBar);
  comboBoxSamplFreq->setObjectName(QStringLiteral("comboBoxSamplFreq"));
  comboBoxSamplFreq->setFrame(false);
  comboBoxSamplFreq->setEditable(false);
  comboBoxSamplFreq->setMinimumWidth(0);
  comboBoxSamplFreq->addItems(FrequencyTexts());
  freqToolBar->addWidget(comboBoxSamplFreq);
  frameToolBar->layout()->addWidget(freqToolBar);
  SelectFrequencyItem(APPVAR_Get(VAR_HSS_SPEED));
  // Connected last. Adding items to the empty box moves its index from -1 to 0, the entry "Off",
  // and with the connection in place that would be handled as if the user had chosen it.
  connect(comboBoxSamplFreq, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CDataSamplingWindow::OnComboBoxSamplFreqIdxChanged);
}

// Shows `value` in the box without acting on it. Signals are blocked so that a change which is
// only displayed does not come back through OnComboBoxSamplFreqIdxChanged as an edit, and
// afterwards the former blocking state is restored rather than plain false, in case a caller had
// blocked the box itself. A value whose text is not in the list leaves the box as it is.
void CDataSamplingWindow::SelectFrequencyItem(I64 value) {
  if (!comboBoxSamplFreq) return;
  const QString text = SYSVAR_GetValueText(SYSVAR_GetByIndex(VAR_HSS_SPEED), value);
  const int i = comboBoxSamplFreq->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0 && i != comboBoxSamplFreq->currentIndex()) {
    const bool blocked = comboBoxSamplFreq->blockSignals(true);
    comboBoxSamplFreq->setCurrentIndex(i);
    comboBoxSamplFreq->blockSignals(blocked);
  }
}

void CDataSamplingWindow::CreateSetupView() {
  setupView = new CTreeView(this, true);
  setupView->setDragDropMode(QAbstractItemView::DragDrop);
  setupView->setAcceptDrops(true);
  setupView->setRootIsDecorated(false);
  setupView->header()->setObjectName(QStringLiteral("Data Sampling Setup"));
  setupModel = new CDataSamplingSetupModel(setupView);
  SetView(setupView, true);
  SetDataModel(setupModel);
}

void CDataSamplingWindow::CreateSampleTable() {
  sampleModel = new CDataSamplingModel(nullptr);
  // This is a plain assignment that connects nothing, so the model's two signals are wired to the
  // table by hand below.
  tableWidgetSamples->model = sampleModel;
  connect(sampleModel, &QAbstractItemModel::dataChanged, tableWidgetSamples, &CTableWidget::OnDataChanged);
  // After a reset the columns are rebuilt before the redraw, so the table does not draw with the
  // old ones. The table is the context object, which ends the connection together with the widget
  // the lambda uses.
  connect(sampleModel, &QAbstractItemModel::modelReset, tableWidgetSamples, [this] {
    tableWidgetSamples->ResetColumns();
    tableWidgetSamples->OnDataChanged();
  });
  tableWidgetSamples->setObjectName(QStringLiteral("Data Sampling Table"));
  tableWidgetSamples->progressText = QString::fromUtf8(MSG_Format(192, nullptr, 0));
  // With this policy Qt passes the request on to the parent widgets, so a right click on the table
  // ends up at the window. That is why OnContextMenuSamplesRequested maps its point from the
  // window and not from the table.
  tableWidgetSamples->setContextMenuPolicy(Qt::NoContextMenu);
  tableWidgetSamples->ResetColumns();
}

void CDataSamplingWindow::OnGuiInitComplete() {
  // Each connection is made once, however often this runs.
  const Qt::ConnectionType unique = Qt::UniqueConnection;
  // Qt recognises a repeated connection only for member functions, so these slots must not become
  // lambdas: CreateWidgets already calls this method once, and a later call would connect them a
  // second time.
  connect(actionDataGraphRemove, &QAction::triggered, this, &CDataSamplingWindow::OnActionRemoveTriggered, unique);
  if (ownsGraphAdd)
    connect(actionDataGraphAdd, &QAction::triggered, this, &CDataSamplingWindow::OnActionDataGraphAddTriggered, unique);
  connect(tabWidget, &QTabWidget::currentChanged, this, &CDataSamplingWindow::OnTabIndexChanged, unique);
  connect(tableWidgetSamples, &CTableWidget::RowSelected, this, &CDataSamplingWindow::OnSampleListRowSelected, unique);
}

// ---- names -----------------------------------------------------------------------------------

QString CDataSamplingWindow::GetName() const { return QStringLiteral("Data Sampling"); }
QString CDataSamplingWindow::GetClearAllPostfix() const { return QStringLiteral("expressions"); }
QString CDataSamplingWindow::GetEmptyWindowText(DEBUG_STATES) const { return QStringLiteral("Not supported"); }
QString CDataSamplingWindow::GetExportFileName() const { return DSAMP_GetExportFileName(); }
QStringList CDataSamplingWindow::GetExpressionTexts() const { return setupModel->GetExpressionTexts(); }
CExpression& CDataSamplingWindow::GetExpression(int row) { return setupModel->GetExpression(row); }
QDrag* CDataSamplingWindow::CreateItemDrag(const QModelIndex& index) { return CModelViewWindow::CreateItemDrag(index); }

bool CDataSamplingWindow::IsEscapeKeyOpActive() const {
  // focusWidget() is this window's own focus child, even while another window is active. The test
  // goes by class name and includes derived classes; a line edit is none of them, so the answer is
  // false while text is typed there.
  const QWidget* w = focusWidget();
  return w && (w->inherits("QToolButton") || w->inherits("QComboBox") || w->inherits("QAbstractItemView") ||
               w->inherits("QAbstractSlider"));
}

// The times come in picoseconds, so dividing by 1000000000 gives milliseconds and by 1000000
// microseconds, with the fraction cut off: 2500000000 ps reads as 2 ms and a gap of 1250000 ps as
// 1 us. Negative values become 0 before the cast to unsigned, which would otherwise turn them into
// huge numbers.
QString CDataSamplingWindow::GetStatusText() const {
  const U64 n = DSAMP_GetSampleCount();
  const I64 duration = DSAMP_GetDuration();
  const GRAPH_SERIES& s = GRAPH_GetSeries(TL_SOURCE_DATA, 0);
  const bool series = GraphSeriesCount[TL_SOURCE_DATA] > 0;
  const I64 gap = series ? s.MaxGap / 1000000 : 0;
  // Given relative to the oldest sample still held, whose own time is above 0 once the full ring
  // has dropped records. With the oldest at 4000000 ps and the gap's sample at 7000000 ps the text
  // says 3 us.
  const I64 at = series && n ? (DSAMP_GetSampleTime((U64)s.MaxGapIndex) - DSAMP_GetSampleTime(0)) / 1000000 : 0;
  return QStringLiteral("Data Sampling: ") + STR_FormatUInt64(n, true) + QStringLiteral(" samples (") +
         STR_FormatUInt64(duration > 0 ? (U64)duration / 1000000000ull : 0, true) +
         QStringLiteral("ms). Max delta: ") + STR_FormatUInt64(gap > 0 ? (U64)gap : 0, true) +
         QStringLiteral(" us @ ") + STR_FormatUInt64(at > 0 ? (U64)at : 0, true) + QStringLiteral(" us");
}

QList<QAction*> CDataSamplingWindow::GetWindowActions() {
  // Starting again at 0 lets every call reuse the same two pooled separators.
  // EnsureSeparatorAction is called for each index before the pool is read there; a further
  // separator needs the same two steps.
  separatorIndex = 0;
  EnsureSeparatorAction();
  QList<QAction*> list;
  list << separatorPool[separatorIndex];
  if (actionWinShowToolbar) list << actionWinShowToolbar;
  if (!APPVAR_Get(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar) list << actionToggleFilterBar;
  if (!APPVAR_Get(PREF_TOTAL_VALUE_BARS_DISABLED) && actionToggleTotalValueBar) list << actionToggleTotalValueBar;
  separatorIndex++;
  EnsureSeparatorAction();
  list << separatorPool[separatorIndex];
  if (actionWinExport) list << actionWinExport;
  return list;
}

// ---- expressions -----------------------------------------------------------------------------

QStringList CDataSamplingWindow::FilterNewExpressions(const QStringList& texts) const {
  // Texts are compared whole and with case, so "a+b" and "a + b" count as different expressions.
  // The order of `texts` is kept.
  const QStringList present = setupModel->GetExpressionTexts();
  QStringList fresh;
  for (const QString& t : texts)
    if (!present.contains(t)) fresh << t;
  return fresh;
}

// Brings the Setup page to the front even if nothing was added; AddExpressions alone leaves the
// page as it is.
void CDataSamplingWindow::AddItem(const QString& text) {
  AddExpressions({text});
  if (tabWidget) tabWidget->setCurrentIndex(0);
}

// The rows are the sampler's: nothing is put into setupModel here, it follows through the
// sampler's two change signals. Whether the window had the focus is noted before the call, and
// only then is the focus given to the setup view, so an add started elsewhere does not pull the
// focus here.
void CDataSamplingWindow::AddExpressions(const QStringList& texts, bool acceptedBefore) {
  const bool hadFocus = HasFocus();
  const int added = CDataSampler::Instance()->AddExpressions(texts, acceptedBefore);
  if (added <= 0) return;
  if (hadFocus && setupView) setupView->setFocus();
}

// "Display All As": every row shows the window's format.
void CDataSamplingWindow::OnDisplayFormatChanged(int format) {
  CDataSamplingExpressions::Instance()->ClearDisplayFormats();
  CModelViewWindow::OnDisplayFormatChanged(format);
}

void CDataSamplingWindow::OnActionAddTriggered() {
  CInputDialog dialog(this);
  CInputDialog::SetTitleFromActionText(&dialog, QStringLiteral("Add Expression"));
  dialog.groupBox->setTitle(tr("Expression"));
  dialog.lineEdit->setText(QString());
  dialog.setWindowIcon(GUI_GetIcon(QStringLiteral("symbol-plus.png")));
  const QString text = dialog.GetText();
  if (text.isEmpty()) return;
  // Another set of expressions empties the store (see DSAMP_SetExpressions), so the user is asked
  // while there are samples to lose. The answer 0 cancels; with an empty store no question
  // appears.
  if (DSAMP_GetSampleCount() && CMessageBox::AskClearSamplingData() == 0) return;
  CMD_Execute(CMD_WINDOW_ADD, {GetName(), text});
}

void CDataSamplingWindow::OnActionDataGraphAddTriggered() { DSAMP_RunDataGraphAdd(); }

// A free function, so the command also runs while no window exists: the add names its window by
// title, and Existing() at the end refreshes the actions without creating one. The argument is
// copied into `text` before the action's data and the invocation are cleared, and the add command
// runs with that copy.
void DSAMP_RunDataGraphAdd() {
  if (CMD_CheckNumArgs(CMD_DATA_GRAPH_ADD, -1)) {
    const QString text = CMD_GetSingleArg(CMD_DATA_GRAPH_ADD);
    if (QAction* a = CMD_GetAction(CMD_DATA_GRAPH_ADD)) a->setData(0);
    if (DSAMP_GetSampleCount() == 0 || CMessageBox::AskClearSamplingData() != 0) {
      CMD_ClearInvocation(CMD_DATA_GRAPH_ADD);
      CMD_Execute(CMD_WINDOW_ADD, {QStringLiteral("Data Sampling"), text});
    }
  }
  if (CDataSamplingWindow* w = CDataSamplingWindow::Existing()) w->UpdateActions();
}

void CDataSamplingWindow::OnDragEnter(QDragEnterEvent* event) {
  const QMimeData* m = event ? event->mimeData() : nullptr;
  if (!m || !setupView) return;
  if ((m->hasFormat(QStringLiteral(".symbol")) || m->hasFormat(QStringLiteral("text/plain"))) &&
      setupView->dragDropMode() != QAbstractItemView::NoDragDrop)
    event->acceptProposedAction();
}

void CDataSamplingWindow::OnDragDrop(QDropEvent* event) {
  const QMimeData* m = event ? event->mimeData() : nullptr;
  if (!m || !setupView) return;
  const auto mode = setupView->dragDropMode();
  // Runs the graph command instead of AddItem, so the question in DSAMP_RunDataGraphAdd about
  // samples already held covers a drop as well. Only the drag's text is used; without one the drop
  // does nothing, whichever format OnDragEnter accepted.
  if ((mode == QAbstractItemView::DropOnly || mode == QAbstractItemView::DragDrop) && !m->text().isEmpty())
    CMD_Execute(CMD_DATA_GRAPH_ADD, {m->text()});
}

void CDataSamplingWindow::OnActionRemoveTriggered() {
  if (!setupView) return;
  // The view can be sorted or filtered, so its row numbers are not the model's: the row shown
  // first may be the fourth expression. The index has to be mapped before its row is used.
  const QModelIndex current = MapToSource(setupView->currentIndex());
  if (!current.isValid()) return;
  if (DSAMP_GetSampleCount() && CMessageBox::AskClearSamplingData() == 0) return;
  // The model can have more rows than there are expressions; such a row has no text to look up,
  // and GetExpression must not be called for it.
  const QString text = current.row() < setupModel->ExpressionCount() ? setupModel->GetExpression(current.row()).text
                                                                      : QString();
  CMD_Execute(CMD_WINDOW_REMOVE, {GetName(), text});
}

// Finds the row by its exact text and does nothing for an unknown one. The removal resets the
// setup model through the sampler's signals, which costs the view its state, so that state is
// saved before and restored after.
void CDataSamplingWindow::RemoveItem(const QString& text) {
  const int row = setupModel->GetExpressionTexts().indexOf(text);
  if (row < 0) return;
  CModelViewWindow::BackupState();
  CDataSampler::Instance()->RemoveExpression(text);
  CModelViewWindow::RestoreState((VIEW_STATE_ELEM_FLAGS)1);
}

void CDataSamplingWindow::OnActionRemoveAllTriggered() {
  if (CMessageBox::ConfirmClear(actionWinClear) != 1) return;
  if (TestFlag(WF_CONFIRM_CLEAR)) {
    QAction* a = qobject_cast<QAction*>(sender());
    if (a && a != actionWinClear && CMessageBox::ConfirmClear(a) != 1) return;
  }
  CMD_Execute(CMD_WINDOW_CLEAR, {GetName()});
}

void CDataSamplingWindow::Clear() {
  setupModel->Clear();
  UpdateActions();
}

void CDataSamplingWindow::OnProgramFileOpened(QString path) { CWindow::OnProgramFileOpened(path); }

// The view's state only: the rows are the session's (the sampler brings
// them back when the program is opened again).
void CDataSamplingWindow::BackupState() { CModelViewWindow::BackupState(); }

void CDataSamplingWindow::RestoreState(VIEW_STATE_ELEM_FLAGS flags) { CModelViewWindow::RestoreState(flags); }

// ---- pages, painting, status -----------------------------------------------------------------

void CDataSamplingWindow::OnTabIndexChanged() {
  if (!tabWidget || !stackedWidget) return;
  // Read before the page changes: the switch hides the page that may hold the focus, and Qt then
  // moves the focus elsewhere.
  const bool focusedNow = HasFocus();
  if (tabWidget->currentIndex() == 0) {
    stackedWidget->setCurrentIndex(0);
    if (focusedNow && setupView) setupView->viewport()->setFocus();
  } else {
    stackedWidget->setCurrentIndex(1);
    // The scroll bar holds the first row shown and cursorOffset the cursor's place below it: with
    // 1000 and 5, row 1005 is selected. This keeps the cursor where it was, which matters because
    // this method also runs on focus changes and on cancel.
    tableWidgetSamples->SelectRow(tableWidgetSamples->verticalScrollBar->value() + tableWidgetSamples->cursorOffset,
                                  false);
    if (focusedNow) tableWidgetSamples->setFocus();
  }
  Repaint();
}

void CDataSamplingWindow::CancelOperation() { OnTabIndexChanged(); }

// Tab goes round in a circle: setup view, sample table, frequency box, and back to the setup view,
// which also takes the focus from anywhere else. setCurrentIndex raises currentChanged and so runs
// OnTabIndexChanged, which means the page is in front before its widget gets the focus.
void CDataSamplingWindow::OnTabKeyPressed() {
  QWidget* f = QApplication::focusWidget();
  const bool inSetup = f && setupView && (f == setupView || f == setupView->viewport());
  const bool inTable = f && tableWidgetSamples && (f == tableWidgetSamples || tableWidgetSamples->isAncestorOf(f));
  if (inSetup) {
    tabWidget->setCurrentIndex(1);
    tableWidgetSamples->setFocus();
  } else if (inTable) {
    comboBoxSamplFreq->setFocus();
  } else {
    tabWidget->setCurrentIndex(0);
    setupView->viewport()->setFocus();
  }
}

// Redraws only the page in front; the other one catches up when it is shown, since
// OnTabIndexChanged ends with this call. The test of the models covers calls that arrive before
// they are made or after the destructor has deleted them.
void CDataSamplingWindow::Repaint() {
  if (!setupModel || !sampleModel) return;
  if (stackedWidget && stackedWidget->currentIndex() == 1) {
    tableWidgetSamples->OnDataChanged();
    return;
  }
  // An open editor keeps its text: no repaint under it.
  if (setupView) {
    const QWidget* f = QApplication::focusWidget();
    if (f && f != setupView->viewport() && setupView->viewport()->isAncestorOf(f)) return;
  }
  const int rows = setupModel->rowCount();
  if (rows > 0) setupModel->EmitDataChanged(setupModel->index(0, 0), setupModel->index(rows - 1, 8));
}

void CDataSamplingWindow::OnContentChanged() {
  Repaint();
  CModelViewWindow::OnContentChanged();
}

// The bars and the tool-bar action follow their flags as in every
// model-view window.
void CDataSamplingWindow::OnFlagChanged(WINDOW_FLAGS flag, bool on) { CModelViewWindow::OnFlagChanged(flag, on); }

void CDataSamplingWindow::OnFocusChanged(bool focusedNow) {
  OnTabIndexChanged();
  if (focusedNow) UpdateActions();
  CModelViewWindow::OnFocusChanged(focusedNow);
}

void CDataSamplingWindow::OnActionShowToolbarTriggered() {
  if (frameTabBar && actionWinShowToolbar) frameTabBar->setVisible(actionWinShowToolbar->isChecked());
}

void CDataSamplingWindow::SetFont(int fontId, QFont& font) {
  if (fontId == 7 && tableWidgetSamples) tableWidgetSamples->SetFont(font);
  if ((fontId == 0 || fontId == 10) && tableWidgetSamples) tableWidgetSamples->ApplyHeaderFont();
  CModelViewWindow::SetFont(fontId, font);
  Repaint();
}

// A column fitted to its contents keeps room for its title: the model's
// header hint is a bare minimum, so cells still empty (no target, a value
// not read yet) would leave "Type" or "Average" cut to a few letters.
static void _DswFitColumn(CTreeView* view, int column) {
  view->resizeColumnToContents(column);
  QHeaderView* header = view->header();
  QAbstractItemModel* model = view->model();
  if (!header || !model) return;
  // A font supplied by the model for this header takes precedence over the header's own, so the
  // title is measured in that font.
  const QVariant font = model->headerData(column, Qt::Horizontal, Qt::FontRole);
  const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : header->font());
  const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  QStyle* style = header->style();
  // The title's width plus a margin on both sides, and the sort mark with one more margin if this
  // column shows it. A 48 pixel title with margins of 4 needs 56, and with a 12 pixel mark 72. The
  // column is only ever widened to this, so contents that need more keep their width.
  int room = metrics.horizontalAdvance(title) + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
    room += style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
            style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  if (header->sectionSize(column) < room) header->resizeSection(column, room);
}

// One timer serves three jobs at their own pace: column widths after more than 2000 ms, the
// repaint after 50 and the status text after 200. The three stamps start at 0, so the first call
// does all of them. The timer is started again only while the sampler's read timer is active, so
// this chain ends with the sampling.
void CDataSamplingWindow::OnUpdateTimerTimeout() {
  const qint64 now = _DswNow();
  if (now - lastColumnFit > 2000) {
    if (setupView && setupModel)
      for (int c = stackedWidget->currentIndex() == 0 ? 1 : 0; c < 9; ++c) _DswFitColumn(setupView, c);
    lastColumnFit = now;
  }
  if (now - lastRepaint > 50) {
    const CDevice* d = CDevice::Instance();
    // The periodic repaint is for a connected, running target only; in other states the redraw
    // comes from the signals and handlers that report a change.
    if (d && d->IsConnected() && !d->IsHalted()) Repaint();
    lastRepaint = now;
  }
  if (now - lastStatus > 200) {
    emit StatusTextChanged();
    lastStatus = now;
  }
  if (CDataSampler::Instance()->readTimer.isActive()) updateTimer.start();
}

bool CDataSamplingWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    QKeyEvent* key = static_cast<QKeyEvent*>(event);
    const bool ours = watched == setupView || (setupView && watched == setupView->viewport()) ||
                      watched == tableWidgetSamples || watched == comboBoxSamplFreq;
    // Returning true swallows the key, so neither Qt's focus chain nor the view sees it. Shift+Tab
    // carries a modifier and passes through unchanged.
    if (ours && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
      OnTabKeyPressed();
      return true;
    }
  }
  return CModelViewWindow::eventFilter(watched, event);
}

// ---- menus -----------------------------------------------------------------------------------

void CDataSamplingWindow::OnContextMenuRequested(QPoint point) {
  // Done before either menu is built, so the entries appear with their current state.
  UpdateActions();
  if (stackedWidget && stackedWidget->currentIndex() == 1)
    OnContextMenuSamplesRequested(point);
  else
    OnContextMenuSetupRequested(point);
}

void CDataSamplingWindow::OnContextMenuSetupRequested(QPoint point) {
  if (IsEmpty() || !isVisible()) return;
  QMenu* menu = new QMenu(this);
  const QModelIndex current = setupView ? MapToSource(setupView->currentIndex()) : QModelIndex();
  // Remove is offered for top-level rows only: a row below an expression has a valid parent and
  // cannot be removed by itself.
  if (current.isValid() && !current.parent().isValid()) menu->addAction(actionDataGraphRemove);
  menu->addSeparator();
  if (!current.isValid())
    AddDisplayAllAsMenu(menu);
  else
    AddDisplayFormatMenu(menu);
  QMenu* freq = BuildFrequencyMenu();
  // BuildFrequencyMenu makes the menu a child of the window, and addMenu does not take ownership.
  // Moving it under the popup lets the final delete free both. The flags are passed along because
  // setParent without them clears the window type, and the submenu would stop being a popup.
  freq->setParent(menu, freq->windowFlags());
  menu->addMenu(freq);
  menu->addSeparator();
  if (actionWinAdd) menu->addAction(actionWinAdd);
  if (actionWinClear) menu->addAction(actionWinClear);
  menu->addSeparator();
  if (QAction* reset = CMD_GetAction(CMD_TIMELINE_RESET)) menu->addAction(reset);
  AddWindowActionsToMenu(menu);
  if (!menu->isEmpty()) CPopupMenu::Exec(menu, setupView ? setupView->viewport()->mapToGlobal(point) : point);
  delete menu;
}

void CDataSamplingWindow::OnContextMenuSamplesRequested(QPoint point) {
  if (IsEmpty() || !isVisible()) return;
  QMenu* menu = new QMenu(this);
  QMenu* freq = BuildFrequencyMenu();
  freq->setParent(menu, freq->windowFlags());
  menu->addMenu(freq);
  menu->addAction(tableWidgetSamples->actionGotoTime);
  menu->addAction(tableWidgetSamples->actionExport);
  if (QAction* reset = CMD_GetAction(CMD_TIMELINE_RESET)) menu->addAction(reset);
  menu->addSeparator();
  if (actionWinShowToolbar) menu->addAction(actionWinShowToolbar);
  CPopupMenu::Exec(menu, mapToGlobal(point));
  delete menu;
}

// ---- time selection --------------------------------------------------------------------------

void CDataSamplingWindow::OnSampleListRowSelected(U64 row) {
  // A table row is a sample index. The store's times leave out the common offset, so it is added
  // here and taken off again in OnTimeSelected: with an offset of 5000000 ps, a sample at 2000000
  // is announced as 7000000 and found again at 2000000.
  emit TimeSelected(DSAMP_GetSampleTime(row) + DSAMP_TimeOffset);
}

void CDataSamplingWindow::OnTimeSelected(I64 time) {
  const I64 t = time - DSAMP_TimeOffset;
  // A time before the first sample gives a negative difference and is looked up as 0.
  const U64 row = DSAMP_FindSampleAtTime(t > 0 ? t : 0);
  if (DSAMP_GetSampleCount() == 0) return;
  const I64 current = tableWidgetSamples->verticalScrollBar->value() + tableWidgetSamples->cursorOffset;
  // Nothing moves if the cursor is already on that row, so a time this window announced itself
  // does not scroll the table when it comes back.
  if ((I64)row == current) return;
  tableWidgetSamples->ScrollToRow((I64)row);
  tableWidgetSamples->SelectRow((I64)row, false);
}

// ---- sampling --------------------------------------------------------------------------------

bool CDataSamplingWindow::IsUpdating() const { return CDataSampler::Instance()->IsUpdating(); }

int CDataSamplingWindow::GetRefreshRate() const { return (int)APPVAR_Get(VAR_HSS_SPEED); }

// Changes the variable only; the box follows through OnSysVarChanged. Unlike a choice made in the
// box, this does not itself save the value in the project.
void CDataSamplingWindow::SetRefreshRate(int rate) { APP_EditSysVar(VAR_HSS_SPEED, rate, false); }

void CDataSamplingWindow::OnDeviceConnectDone(CONNECT_MODES mode) {
  CModelViewWindow::OnDeviceConnectDone(mode);
  Repaint();
  UpdateActions();
}

void CDataSamplingWindow::OnDeviceResetDone(U64 pc, RESET_MODES mode) {
  ResetUpdateStates();
  ClearChangeHistory();
  CModelViewWindow::OnDeviceResetDone(pc, mode);
}

// The entry's text is turned into a value by the variable's own parser, so the box needs no table
// of numbers. A text that does not parse, or a value already in force, stops here before the
// project or the variable is touched.
void CDataSamplingWindow::OnComboBoxSamplFreqIdxChanged(int) {
  if (!comboBoxSamplFreq) return;
  bool ok = false;
  const QByteArray text = comboBoxSamplFreq->currentText().toUtf8();
  const I64 value = SYSVAR_ParseValue(SYSVAR_GetByIndex(VAR_HSS_SPEED), text.constData(), &ok);
  if (!ok || value == APPVAR_Get(VAR_HSS_SPEED)) return;
  if (CProject* p = CProject::Instance()) p->SaveSysVar(VAR_HSS_SPEED, (U64)value);
  APP_EditSysVar(VAR_HSS_SPEED, value, true);
}

// The sampler restarts at the new frequency; the window shows it.
void CDataSamplingWindow::OnSysVarChanged(int id, I64 value) {
  CModelViewWindow::OnSysVarChanged(id, value);
  // Also covers changes made outside this window. The box is set with its signals blocked, so
  // showing the value does not start another edit.
  if (id == VAR_HSS_SPEED) SelectFrequencyItem(value);
  Repaint();
}

// Built anew for each popup from the box's entries, in the same order, so an entry's position in
// the menu is its index in the box. OnSamplingFreqMenuActionTriggered depends on that: a separator
// or heading added here would shift the choice. The caller has to see that the menu is freed.
QMenu* CDataSamplingWindow::BuildFrequencyMenu() {
  QMenu* menu = new QMenu(tr("Sampling Fre&quency"), this);
  const int current = comboBoxSamplFreq ? comboBoxSamplFreq->currentIndex() : -1;
  for (int i = 0; comboBoxSamplFreq && i < comboBoxSamplFreq->count(); ++i) {
    QAction* a = menu->addAction(comboBoxSamplFreq->itemText(i));
    a->setCheckable(true);
    a->setChecked(i == current);
  }
  connect(menu, &QMenu::triggered, this, &CDataSamplingWindow::OnSamplingFreqMenuActionTriggered);
  return menu;
}

void CDataSamplingWindow::OnSamplingFreqMenuActionTriggered(QAction* action) {
  // QMenu::addAction(text) makes the action a child of its menu, which is how the menu is found
  // again. The fourth entry has position 3, which is "500 Hz" in the box.
  QMenu* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
  const int i = menu ? menu->actions().indexOf(action) : -1;
  // Signals stay on here on purpose: the box's index change runs OnComboBoxSamplFreqIdxChanged,
  // which saves the value and sets the variable, so a choice in the menu and one in the box take
  // the same path.
  if (comboBoxSamplFreq) comboBoxSamplFreq->setCurrentIndex(i);
}
