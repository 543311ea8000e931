// warningsdialog.cpp: the diagnostics dialog: its form (warningsdialog.ui)
// and its icon set after it, the catalogue match of a diagnostic, the
// suggestions and the fix-ups, showing and placing it, and its three
// callers' set-ups.
#include "ui/dialogs/warningsdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "commands/cmdrun.h"
#include "commands/cmdtable.h"
#include "device/device.h"
#include "foundation/app/appvars.h"
#include "foundation/app/cmdids.h"
#include "foundation/app/msgcatalog.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "script/scrhost.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui_warningsdialog.h"

namespace {

const int _idRole = Qt::UserRole + 1;

QString _Tr(const char* text) { return QCoreApplication::translate("WarningsDialog", text); }

// Writes Project.SetOSPlugin with the plug-in into the project file, in
// place of earlier calls, then runs it.
void _SetOsPlugin(const QString& plugin) {
  CMD_SetArgsFromVariants(CMD_PROJECT_SET_OSPLUGIN, {plugin});
  const QStringList lines{CMD_FormatInvocation(CMD_FindInfo(CMD_PROJECT_SET_OSPLUGIN))};
  CProject::Instance()->UpdateSettings(lines, CProject::GetCommandNames(lines), false, SCR_GetProjectFilePath());
  CMD_Trigger(CMD_PROJECT_SET_OSPLUGIN);
}

void _FixupSetTovixPlugin() { _SetOsPlugin(QStringLiteral("TovixPlugin")); }

void _FixupSetFreeRTOSPlugin() {
  const CDevice* device = CDevice::Instance();
  const int family = device ? static_cast<int>((device->GetCoreId() >> 24) & 0xFF) : -1;
  _SetOsPlugin(CWarningsDialog::FreeRtosPluginName(family));
}

// A system variable in the project file, then in the program.
void _SetSysVar(int id, U64 value) {
  CProject::Instance()->SaveSysVar(id, value);
  APP_EditSysVar(id, static_cast<I64>(value), true);
}

void _FixupDownloadToVirtualAddr() { _SetSysVar(VAR_DOWNLOAD_ADDR, 1); }
void _FixupDownloadToPhysicalAddr() { _SetSysVar(VAR_DOWNLOAD_ADDR, 0); }
void _FixupUnwindByInstAnalysis() { _SetSysVar(VAR_CALLSTACK_UNWIND_INFO_SRC, 2); }
void _FixupDisableDiagnosticsDialog() { APP_EditPreference(PREF_SHOW_PROJECT_WARNINGS_DIALOG, 0, true, true); }

}  // namespace

int (*CWarningsDialog::ExecHook)(CWarningsDialog* dialog) = nullptr;

CWarningsDialog::CWarningsDialog(QWidget* parent) : CDialog(parent) {
  BuildForm();
  CMD_BindActions(this);
  listBoxWarnings->clear();
  listBoxActions->clear();
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  auto* off = new QListWidgetItem(_Tr("Do not show these diagnostics again."), listBoxActions);
  off->setData(_idRole, static_cast<int>(WARNINGS_SWITCH_OFF_ID));
  off->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  off->setCheckState(Qt::Unchecked);
  connect(buttonBox, &QDialogButtonBox::clicked, this, &CWarningsDialog::OnButtonClicked);
  connect(buttonApplyFixups, &QPushButton::pressed, this, &CWarningsDialog::OnButtonApplyFixupsPressed);
}

void CWarningsDialog::BuildForm() {
  Ui::WarningsDialog form;
  form.setupUi(this);
  splitter = form.splitter;
  frameWarnings = form.frameWarnings;
  labelWarnings = form.labelWarnings;
  listBoxWarnings = form.listBoxWarnings;
  frameSuggestedActions = form.frameSuggestedActions;
  labelSuggestedActions = form.labelSuggestedActions;
  listBoxActions = form.listBoxActions;
  frameButtonFixup = form.frameButtonFixup;
  buttonApplyFixups = form.buttonApplyFixups;
  frameButtons = form.frameButtons;
  buttonBox = form.buttonBox;
  // What the designer file leaves to the program: the icon.
  setWindowIcon(GUI_GetIcon(QStringLiteral("document--exclamation.png")));
}

int CWarningsDialog::MatchCatalogEntry(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  int best = -1, bestCount = 0;
  for (int i = 0; i < MSG_CATALOG_SIZE; ++i) {
    const char* entry = MSG_Catalog[i].text;
    int n = 0;
    while (n < bytes.size() && n < MSG_TEXT_SIZE && entry[n] && entry[n] == bytes[n]) ++n;
    if (n > bestCount) {
      bestCount = n;
      best = i;
    }
  }
  return best >= 0 && MSG_Catalog[best].id == best ? best : -1;
}

CWarningsDialog::FIXUP CWarningsDialog::GetFixup(int id) {
  switch (id) {
    case 137: return _FixupSetTovixPlugin;
    case 138: return _FixupSetFreeRTOSPlugin;
    case 178: return _FixupDownloadToVirtualAddr;
    case 179: return _FixupDownloadToPhysicalAddr;
    case 180: return _FixupUnwindByInstAnalysis;
    case WARNINGS_SWITCH_OFF_ID: return _FixupDisableDiagnosticsDialog;
    default: return nullptr;
  }
}

QString CWarningsDialog::FreeRtosPluginName(int family) {
  switch (family) {
    case 1: case 3: case 6: case 14: return QStringLiteral("FreeRTOSPlugin_Cortex-M");
    case 7: case 9: case 10: case 11: return QStringLiteral("FreeRTOSPlugin_ARM");
    case 8: case 12: case 15: return QStringLiteral("FreeRTOSPlugin_Cortex-A");
    case 19: return QStringLiteral("FreeRTOSPlugin_RISC-V");
    default: return QStringLiteral("FreeRTOSPlugin");
  }
}

void CWarningsDialog::AddWarning(const QString& text) {
  const int id = MatchCatalogEntry(text);
  auto* line = new QListWidgetItem(GUI_GetIcon(QStringLiteral("exclamation-button.png")), text, listBoxWarnings);
  line->setData(_idRole, id);
  line->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
  const MSG_ENTRY* entry = id >= 0 ? MSG_GetEntry(id) : nullptr;
  if (!entry || !entry->remedy || !entry->remedy[0]) return;
  QString remedy = QString::fromUtf8(entry->remedy);
  if (!remedy.endsWith(QLatin1Char('.'))) remedy += QLatin1Char('.');
  auto* suggestion = new QListWidgetItem(remedy);
  suggestion->setData(_idRole, id);
  if (GetFixup(id)) {
    suggestion->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    suggestion->setCheckState(Qt::Checked);
  } else {
    suggestion->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
  listBoxActions->insertItem(qMax(0, listBoxActions->count() - 1), suggestion);
}

void CWarningsDialog::ClearWarnings() {
  listBoxWarnings->clear();
  // The switch-off line stays last.
  while (listBoxActions->count() > 1) delete listBoxActions->takeItem(0);
}

int CWarningsDialog::WarningCount() const { return listBoxWarnings->count(); }

void CWarningsDialog::UpdateButtons() {
  if (QPushButton* b = buttonBox->button(QDialogButtonBox::Ignore)) b->setText(_Tr(" Continue "));
  if (QPushButton* b = buttonBox->button(QDialogButtonBox::Open)) b->setText(_Tr(" Edit Project File "));
  if (QPushButton* b = buttonBox->button(QDialogButtonBox::Retry)) b->setText(_Tr(" Reload Project "));
  bool any = false;
  for (int i = 0; i < listBoxActions->count() && !any; ++i)
    any = listBoxActions->item(i)->flags().testFlag(Qt::ItemIsEnabled);
  buttonApplyFixups->setEnabled(any);
}

void CWarningsDialog::UpdateSuggestionsVisibility() {
  frameSuggestedActions->setVisible(!suggestionsHidden && listBoxActions->count() > 0);
}

int CWarningsDialog::Exec(const QString& title, const QString& label) {
  QString shown = title;
  shown.remove(QStringLiteral("..."));
  shown.remove(QLatin1Char('&'));
  setWindowTitle(shown);
  labelWarnings->setText(label);
  UpdateButtons();
  UpdateSuggestionsVisibility();
  if (QPushButton* b = buttonBox->button(QDialogButtonBox::Ignore)) b->setFocus();
  const QWidget* active = QApplication::activeWindow();
  const QPoint centre = active ? active->mapToGlobal(active->rect().center()) : QCursor::pos();
  const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  move(centre.x() - width() / 2, centre.y() - height() / 2 - titleBar);
  m_result = -1;
  if (ExecHook) {
    const int result = ExecHook(this);
    return m_result >= 0 ? m_result : result;
  }
  // Without a screen nobody can answer: the first of Continue, OK and
  // Close does.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    for (QDialogButtonBox::StandardButton b : {QDialogButtonBox::Ignore, QDialogButtonBox::Ok, QDialogButtonBox::Close})
      if (QPushButton* button = buttonBox->button(b)) {
        OnButtonClicked(button);
        return GetResult();
      }
    return 1;
  }
  exec();
  return GetResult();
}

void CWarningsDialog::OnButtonClicked(QAbstractButton* button) {
  clickedButton = buttonBox->standardButton(button);
  switch (clickedButton) {
    case QDialogButtonBox::Cancel:
    case QDialogButtonBox::Close:
    case QDialogButtonBox::Ok:
    case QDialogButtonBox::Ignore:
      m_result = 1;
      accept();
      break;
    case QDialogButtonBox::Open:
    case QDialogButtonBox::Retry:
      m_result = 0;
      reject();
      break;
    default: break;
  }
}

void CWarningsDialog::OnButtonApplyFixupsPressed() {
  for (int i = 0; i < listBoxActions->count(); ++i) {
    QListWidgetItem* item = listBoxActions->item(i);
    if (!item->flags().testFlag(Qt::ItemIsEnabled) || item->checkState() != Qt::Checked) continue;
    // Greyed out first: a fix-up that runs a dialog cannot apply it twice.
    item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    if (FIXUP fixup = GetFixup(item->data(_idRole).toInt())) fixup();
  }
  UpdateButtons();
  UpdateSuggestionsVisibility();
  listBoxActions->viewport()->update();
}

int WARNDLG_RunProjectDiagnostics(const QStringList& lines, int* button) {
  CWarningsDialog dialog(GUI_GetMainWindow());
  dialog.buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ignore | QDialogButtonBox::Retry |
                                       QDialogButtonBox::Open);
  if (QPushButton* b = dialog.buttonBox->button(QDialogButtonBox::Ignore)) b->setDefault(true);
  for (const QString& line : lines) dialog.AddWarning(line);
  const int result = dialog.Exec(QStringLiteral("Project Load Diagnostics"), QStringLiteral("Project Load Diagnostics:"));
  if (button) *button = dialog.clickedButton;
  return result;
}

int WARNDLG_RunPlain(QWidget* parent, const QString& title, const QString& header, const QStringList& lines) {
  CWarningsDialog dialog(parent ? parent : GUI_GetMainWindow());
  dialog.buttonBox->setStandardButtons(QDialogButtonBox::Ok);
  dialog.suggestionsHidden = true;
  for (const QString& line : lines) dialog.AddWarning(line);
  return dialog.Exec(title, header);
}
