// dialog.cpp: CDialog and CFileSelectionDialog.
#include "ui/widgets/dialog.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include "foundation/app/cfg.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets_hooks.h"

// Gives dialogs a result of their own beside QDialog's, and asks the user for one file whose path
// is remembered between uses. CDialog finds the main window's export slot by name at run time; its
// keyPressEvent writes m_result and GetResult prefers that value. CFileSelectionDialog derives
// straight from QDialog, so none of this reaches it. It loads a path at construction, lets the
// chooser change only the text field, and commits that text on OK.
CDialog::CDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_result(-1) {
  QWidget* main = GUI_GetMainWindow();
  // The main window shows exported files; without one there is nobody to tell.
  if (main && main->metaObject()->indexOfSlot("OnFileExported(QString)") >= 0)
    connect(this, SIGNAL(FileExported(QString)), main, SLOT(OnFileExported(QString)));
}

// The base ignores the user file and GetUserConfigStr answers a null string, so a dialog with no
// stored state needs to override neither.
void CDialog::ConfigureUser(const CUserFile&) {}

QString CDialog::GetUserConfigStr() { return QString(); }

// QDialog's own code counts only while m_result is -1. After SetResult(0) this answers 0 even if
// accept() has put result() at 1.
int CDialog::GetResult() { return m_result != -1 ? m_result : result(); }

void CDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    // Lets GetResult tell Escape, which gives 2, from QDialog's Rejected, which is 0.
    m_result = 2;
    return;
  }
  if (!event->isAccepted()) QDialog::keyPressEvent(event);
}

// The object name is part of the configuration path and is read anew on each call, so it must be
// the same at load and at save for the stored path to come back.
static const QStringList _FileSelectionGroups(const QObject* dialog) { return {"AppData", dialog->objectName()}; }

CFileSelectionDialog::CFileSelectionDialog(QWidget* parent) : QDialog(parent) {
  // Must come before the path is loaded below, since the name picks the configuration group.
  if (objectName().isEmpty()) setObjectName("FileSelectionDialog");
  resize(329, 104);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  setWindowIcon(GUI_GetIcon("magnifier-medium-left.png"));
  setModal(true);
  setWindowTitle("About Zelta");
  QVBoxLayout* verticalLayout = new QVBoxLayout(this);
  verticalLayout->setSpacing(7);
  verticalLayout->setContentsMargins(9, 9, 6, 7);
  QFrame* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setFrameShape(QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Sunken);
  QVBoxLayout* verticalLayout_2 = new QVBoxLayout(frame);
  verticalLayout_2->setSpacing(9);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  label = new QLabel("A message here", frame);
  label->setObjectName("label");
  verticalLayout_2->addWidget(label);
  QFrame* frameFileOuter = new QFrame(frame);
  frameFileOuter->setObjectName("frameFileOuter");
  frameFileOuter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  QGridLayout* gridLayout = new QGridLayout(frameFileOuter);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setHorizontalSpacing(7);
  gridLayout->setVerticalSpacing(6);
  QFrame* frameFile = new QFrame(frameFileOuter);
  frameFile->setObjectName("frameFile");
  frameFile->setFrameShape(QFrame::StyledPanel);
  frameFile->setFrameShadow(QFrame::Sunken);
  frameFile->setLineWidth(1);
  frameFile->setMidLineWidth(0);
  frameFile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QHBoxLayout* horizontalLayout_5 = new QHBoxLayout(frameFile);
  horizontalLayout_5->setSpacing(0);
  horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
  editBoxFile = new QLineEdit(frameFile);
  editBoxFile->setObjectName("editBoxFile");
  editBoxFile->setReadOnly(true);
  editBoxFile->setFrame(false);
  editBoxFile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  editBoxFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalLayout_5->addWidget(editBoxFile);
  buttonSelectFile = new QToolButton(frameFile);
  buttonSelectFile->setObjectName("buttonSelectFile");
  buttonSelectFile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  buttonSelectFile->setIcon(GUI_GetIcon("pencil.png"));
  buttonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  buttonSelectFile->setText("...");
  buttonSelectFile->setToolTip("Choose via Dialog");
  horizontalLayout_5->addWidget(buttonSelectFile);
  gridLayout->addWidget(frameFile, 1, 0, 1, 2);
  verticalLayout_2->addWidget(frameFileOuter);
  verticalLayout->addWidget(frame);
  verticalLayout->addSpacerItem(new QSpacerItem(20, 4, QSizePolicy::Minimum, QSizePolicy::Fixed));
  buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttonBox->setObjectName("buttonBox");
  verticalLayout->addWidget(buttonBox);

  WIDGETS_BindActions(this);
  GUI_InitDialog(this);
  connect(buttonSelectFile, &QToolButton::clicked, this, &CFileSelectionDialog::OnButtonSelectFileClicked);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CFileSelectionDialog::OnAcceptButtonClicked);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CFileSelectionDialog::OnRejectButtonClicked);
  m_path = CFG_GetValue(_FileSelectionGroups(this), "LastInputFilePath", QString()).toString();
  editBoxFile->setText(m_path);
}

void CFileSelectionDialog::OnButtonSelectFileClicked() {
  const QString filter = QString(" Library Files (*.") + "so" + ")" + ";;" + VxFile::GetAllFilesFilter();
  // The chooser starts from m_path, not from the text shown, so a file picked but not yet
  // confirmed with OK does not move the starting folder.
  const QString path = GUI_GetOpenFileName(parentWidget(), parentWidget(), "Open File", VxFile::GetDirPath(m_path),
                                           filter);
  // A cancelled chooser answers an empty path: the field keeps its text.
  if (!path.isEmpty()) editBoxFile->setText(path);
}

void CFileSelectionDialog::OnAcceptButtonClicked() {
  // Must precede accept(), which ends exec() and lets the caller read GetPath(). The text is not
  // checked: an empty field is stored as an empty path.
  m_path = editBoxFile->text();
  CFG_SetValue(_FileSelectionGroups(this), "LastInputFilePath", m_path);
  accept();
}

// m_path keeps its last loaded or accepted value, so GetPath() can answer a path after a cancel
// too; callers need the dialog's result to tell.
void CFileSelectionDialog::OnRejectButtonClicked() { reject(); }
