// sysvardialog.cpp: CSysVarsDialog.
#include "ui/dialogs/sysvardialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>

#include "commands/cmdtable.h"
#include "project/project.h"
#include "project/sysvar.h"
#include "ui/dialogs/sysvareditor.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/style.h"

CSysVarsDialog::CSysVarsDialog(QWidget* parent) : CDialog(parent) {
  setObjectName(QStringLiteral("SysVarsDialog"));
  resize(659, 347);
  setModal(true);
  setWindowTitle(QStringLiteral("System Variables"));
  gridLayout = new QGridLayout(this);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setContentsMargins(8, 8, 8, 8);
  gridLayout->setHorizontalSpacing(8);
  tableWidget = new CSysVarsEditor(this);
  tableWidget->setObjectName(QStringLiteral("tableWidget"));
  tableWidget->setFocusPolicy(Qt::StrongFocus);
  tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  tableWidget->setFrameShape(QFrame::Box);
  tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
  tableWidget->setTextElideMode(Qt::ElideNone);
  tableWidget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tableWidget->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  tableWidget->horizontalHeader()->setDefaultSectionSize(120);
  tableWidget->horizontalHeader()->setMinimumSectionSize(32);
  gridLayout->addWidget(tableWidget, 0, 0);
  line = new QFrame(this);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  gridLayout->addWidget(line, 1, 0);
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, this);
  buttonBox->setObjectName(QStringLiteral("buttonBox"));
  gridLayout->addWidget(buttonBox, 2, 0);

  GUI_InitDialog(this);
  CMD_BindActions(this);
  tableWidget->SetVariables(GetVariables());
  resize(tableWidget->horizontalHeader()->length(), 22 * GUI_GetLineHeight(FONT_APP));
  GUI_CenterOnParent(this);
  buttonBox->button(QDialogButtonBox::Save)->setText(QStringLiteral("  Save to Project  "));
  connect(buttonBox, &QDialogButtonBox::clicked, this, &CSysVarsDialog::OnButtonClicked);
}

const QList<int>& CSysVarsDialog::GetVariables() {
  static const QList<int> ids = [] {
    QList<int> list;
    for (int id = 0; id <= SYSVAR_LAST; id++)
      if (SYSVAR_Table[id].projectSetting == 1) list << id;
    return list;
  }();
  return ids;
}

void CSysVarsDialog::OnButtonClicked(QAbstractButton* button) {
  if (button == buttonBox->button(QDialogButtonBox::Save)) {
    // Leaving the cell commits an edit in progress, which applies it.
    tableWidget->setCurrentIndex(QModelIndex());
    // A failed write is told by the project layer (message box and log);
    // the dialog closes either way.
    CProject::Instance()->SaveSysVars();
  }
  close();
}

int CSysVarsDialog::Run(QWidget* parent) {
  CSysVarsDialog* dialog = new CSysVarsDialog(parent);
  dialog->exec();
  const int result = dialog->GetResult();
  delete dialog;
  return result;
}
