// exceptiondialog.cpp: the target exception dialog: its form
// (exceptiondialog.ui), the register tree set in it after the form, the
// report shown and the saved geometry.
#include "ui/dialogs/exceptiondialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <cstring>

#include "commands/cmdtable.h"
#include "device/devevt.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "ui/framework/filterheaderview.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"
#include "ui/widgets/treeview.h"
#include "ui/windows/registers/regmodel.h"
#include "ui/windows/registers/regproxy.h"
#include "ui/windows/registers/regwindow.h"
#include "ui_exceptiondialog.h"

namespace {

CTargetExceptionDialog* _excInstance = nullptr;

// The report's fields: offset and size.
enum {
  _EXC_TITLE_AT = 1,
  _EXC_TITLE_SIZE = 100,
  _EXC_TEXT_AT = 101,
  _EXC_TEXT_SIZE = 2048,
  _EXC_REGS_AT = 2149,
  _EXC_REGS_SIZE = 1024
};
enum { _EXC_VALUE_COLUMN = 2, _EXC_AUTO_COLUMN = 1 };

const char* const _excName = "TargetExceptionDialog";

// Latin-1 text of a field up to its first NUL, never past the field.
QString _ExcField(const char* field, int size) {
  const void* nul = memchr(field, 0, (size_t)size);
  const int n = nul ? int(static_cast<const char*>(nul) - field) : size;
  return QString::fromLatin1(field, n);
}

CFG_GROUP_PATH _ExcGroups() { return {QStringLiteral("AppData"), QString::fromLatin1(_excName)}; }

// The first register window's model, whose tree the dialog shares; null
// when there is none.
const CRegistersDataModel* _ExcSourceModel() {
  CRegisterWindow* w = CRegisterWindow::GetRegisterWindow(0);
  return w ? w->Model() : nullptr;
}

}  // namespace

EXCDLG_REPORT EXCDLG_ParseReport(const QByteArray& record) {
  CORE_EXCEPTION_INFO r;
  memset(&r, 0, sizeof r);
  memcpy(&r, record.constData(), (size_t)qMin<qsizetype>(record.size(), sizeof r));
  EXCDLG_REPORT out;
  out.show = r.Show != 0;
  out.title = _ExcField(r.Title, _EXC_TITLE_SIZE);
  out.text = _ExcField(r.Text, _EXC_TEXT_SIZE);
  out.registers = _ExcField(r.Regs, _EXC_REGS_SIZE).split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
  return out;
}

CTargetExceptionDialog* CTargetExceptionDialog::Instance() {
  if (!_excInstance) {
    _excInstance = new CTargetExceptionDialog(GUI_GetMainWindow());
    if (QPushButton* ok = _excInstance->buttonBox->button(QDialogButtonBox::Ok))
      connect(ok, &QPushButton::clicked, _excInstance, &CTargetExceptionDialog::OnButtonOkClicked);
  }
  return _excInstance;
}

CTargetExceptionDialog* CTargetExceptionDialog::Existing() { return _excInstance; }

void CTargetExceptionDialog::_BuildForm() {
  Ui::CTargetExceptionDialog form;
  form.setupUi(this);
  verticalLayout_2 = form.verticalLayout_2;
  splitter = form.splitter;
  textEdit = form.textEdit;
  frameBottom = form.frameBottom;
  verticalLayout_3 = form.verticalLayout_3;
  labelExceptionRegs = form.labelExceptionRegs;
  frameRegs = form.frameRegs;
  verticalLayout = form.verticalLayout;
  filterHeader = form.filterHeader;
  widget = form.widget;
  hboxLayout = form.hboxLayout;
  checkBoxDoNotShowAgain = form.checkBoxDoNotShowAgain;
  buttonBox = form.buttonBox;
}

CTargetExceptionDialog::CTargetExceptionDialog(QWidget* parent)
    : QDialog(parent), m_view(nullptr), m_model(nullptr), m_proxy(nullptr) {
  memset(&m_report, 0, sizeof m_report);
  _BuildForm();
  CMD_BindActions(this);
  GUI_InitDialog(this);
  m_view = new CTreeView(filterHeader, true);
  const CRegistersDataModel* source = _ExcSourceModel();
  m_model = source ? new CRegistersDataModel(m_view, source) : new CRegistersDataModel(m_view);
  m_model->valuesReadOnly = true;
  m_proxy = new CRegisterProxyModel(m_view, m_model);
  m_proxy->SetItemList(QStringList(), false);
  m_proxy->setSourceModel(m_model);
  m_view->setModel(m_proxy);
  m_view->setSortingEnabled(false);
  m_view->header()->setObjectName(objectName());
  m_view->setColumnHidden(_EXC_AUTO_COLUMN, true);
  m_view->setCurrentIndex(m_view->indexAt(QPoint(0, 0)));
  m_model->setHeaderData(_EXC_VALUE_COLUMN, Qt::Horizontal, false, Qt::EditRole);
  filterHeader->SetTreeView(m_view);
  filterHeader->SetFilterBarShown(false);
  filterHeader->SetTotalValueBarShown(false);
  filterHeader->UpdateTotalValueBarVisibility();
  filterHeader->setFocusProxy(m_view->viewport());
  buttonBox->clear();
  buttonBox->addButton(QDialogButtonBox::Ok);
  DEVEVT_AddListener(this);
  RestoreSettings();
}

CTargetExceptionDialog::~CTargetExceptionDialog() {
  SaveSettings();
  delete m_proxy;
  delete m_view;
  m_proxy = nullptr;
  m_view = nullptr;
  m_model = nullptr;
  if (_excInstance == this) _excInstance = nullptr;
}

// ---- settings --------------------------------------------------------------------------

void CTargetExceptionDialog::RestoreSettings() {
  // Per-user settings are outside input: bytes that do not restore leave
  // the default size and widths.
  const QByteArray geometry = CFG_GetValue(_ExcGroups(), QStringLiteral("geometry")).toByteArray();
  if (!geometry.isEmpty() && !restoreGeometry(geometry))
    LOG_GuiWarning(QStringLiteral("Target exception dialog: the setting \"geometry\" is not readable and is ignored"));
  const QByteArray header = CFG_GetValue(_ExcGroups(), QStringLiteral("headerGeometry")).toByteArray();
  if (!header.isEmpty() && !m_view->header()->restoreState(header))
    LOG_GuiWarning(
        QStringLiteral("Target exception dialog: the setting \"headerGeometry\" is not readable and is ignored"));
  // A restored header state may show the "Auto" column again.
  m_view->setColumnHidden(_EXC_AUTO_COLUMN, true);
}

void CTargetExceptionDialog::SaveSettings() {
  CFG_SetValue(_ExcGroups(), QStringLiteral("geometry"), saveGeometry());
  if (m_view) CFG_SetValue(_ExcGroups(), QStringLiteral("headerGeometry"), m_view->header()->saveState());
}

// ---- reports ---------------------------------------------------------------------------

void CTargetExceptionDialog::ShowException(const CORE_EXCEPTION_INFO* report) {
  if (!report) return;
  ShowException(QByteArray(reinterpret_cast<const char*>(report), sizeof *report));
}

void CTargetExceptionDialog::ShowException(const QByteArray& record) {
  memset(&m_report, 0, sizeof m_report);
  memcpy(&m_report, record.constData(), (size_t)qMin<qsizetype>(record.size(), sizeof m_report));
  const EXCDLG_REPORT r = EXCDLG_ParseReport(record);
  setWindowTitle(r.title.isEmpty() ? QStringLiteral("Target Exception") : r.title);
  textEdit->setPlainText(r.text);
  textEdit->document()->setDocumentMargin(8);
  m_proxy->SetItemList(r.registers, true);
  m_view->expandAll();
  QHeaderView* h = m_view->header();
  if (h->sectionSize(0) < 27) {
    h->resizeSection(0, 200);
    for (int c = 1; c < m_proxy->columnCount(); ++c) h->resizeSection(c, 100);
  }
  _SplitHeights(r.text);
  if (isVisible()) UpdateRegisterValues();
}

void CTargetExceptionDialog::_SplitHeights(const QString& text) {
  const QFontMetrics metrics(GUI_GetFont(FONT_APP));
  const int textHeight = metrics.boundingRect(QRect(0, 0, width(), 1000), Qt::TextWordWrap, text).height() + 40;
  splitter->setSizes({textHeight, qMax(0, height() - textHeight)});
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
}

void CTargetExceptionDialog::UpdateRegisterValues() {
  for (QModelIndex i = m_view->indexAt(QPoint(0, 0)); i.isValid(); i = m_view->indexBelow(i)) {
    const QModelIndex value = m_proxy->mapToSource(i.siblingAtColumn(_EXC_VALUE_COLUMN));
    if (!value.isValid()) continue;
    m_model->ResetUpdateState(value);
    m_model->UpdateItem(value);
  }
}

// ---- events ----------------------------------------------------------------------------

void CTargetExceptionDialog::showEvent(QShowEvent*) {
  GUI_CenterOnParent(this);
  // Register sets loaded since the dialog was built are part of the shared
  // tree: the view takes it over again.
  m_model->BeginResetModel();
  m_model->EndResetModel();
  m_view->expandAll();
  UpdateRegisterValues();
}

void CTargetExceptionDialog::hideEvent(QHideEvent*) {}

void CTargetExceptionDialog::OnButtonOkClicked() { accept(); }

void CTargetExceptionDialog::OnDeviceConnectDone(CONNECT_MODES) { checkBoxDoNotShowAgain->setChecked(false); }

void CTargetExceptionDialog::OnDeviceResetDone(U64, RESET_MODES) { checkBoxDoNotShowAgain->setChecked(false); }
