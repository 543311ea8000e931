// memdialog.cpp: the memory range dialogs: the shared field rules, the hex
// editor's Fill, Load and Save dialog (its form memdialog.ui) and the
// generic dialog (its form genericmemorydialog.ui).
#include "ui/windows/memory/memdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "foundation/app/cfg.h"
#include "foundation/files/vxfile.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui_genericmemorydialog.h"
#include "ui_memdialog.h"

namespace {

const char* const _memDialogKeys = "DefaultDirSave,DefaultDirOpen,Base Address,Size";
const char* const _binaryFilter = "Binary Data Files (*.bin);;All Files (*)";

QString _HomeDataFile() { return QDir::homePath() + QStringLiteral("/") + QStringLiteral("data.bin"); }

// The size of a file on disk, 0 when it is missing or cannot be opened.
U64 _DiskFileSize(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return 0;
  return (U64)f.size();
}

// The fields' frameless look, which the forms leave to the program.
void _MemSetFrameless(std::initializer_list<QLineEdit*> edits) {
  for (QLineEdit* e : edits) GUI_SetFrameless(e);
}

}  // namespace

// ---- shared form and rules ------------------------------------------------------------------

int (*CMemRangeDialog::ExecHook)(CMemRangeDialog* dialog) = nullptr;

CMemRangeDialog::CMemRangeDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags) {}

int CMemRangeDialog::Run() {
  if (ExecHook) return ExecHook(this);
  return exec();
}

bool CMemRangeDialog::ParseHexField(const QString& text, U64* value) {
  bool ok = false;
  const U64 v = text.toULongLong(&ok, 16);
  *value = ok ? v : 0;
  return ok;
}

U64 CMemRangeDialog::GetStartAddr() const {
  U64 v = 0;
  ParseHexField(pEditBoxAddr->text(), &v);
  return v;
}

U64 CMemRangeDialog::GetNumBytes() const {
  U64 v = 0;
  ParseHexField(pEditBoxSize->text(), &v);
  return v;
}

bool CMemRangeDialog::AreFieldsValid() const {
  U64 v = 0;
  return ParseHexField(pEditBoxAddr->text(), &v) && ParseHexField(editBoxEndAddr->text(), &v) &&
         ParseHexField(pEditBoxSize->text(), &v);
}

void CMemRangeDialog::SetStartAddr(U64 address) {
  pEditBoxAddr->setText(FormatAddress(address));
  OnEditboxStartAddrTextChanged(pEditBoxAddr->text());
}

void CMemRangeDialog::SetNumBytes(U64 size) {
  pEditBoxSize->setText(QString::number(size, 16));
  OnEditboxNumBytesTextChanged(pEditBoxSize->text());
}

void CMemRangeDialog::SetEndFromStartAndSize() {
  const U64 start = GetStartAddr(), size = GetNumBytes();
  if (EndFits(start, size)) editBoxEndAddr->setText(FormatAddress(start + size - 1));
  else editBoxEndAddr->clear();
}

void CMemRangeDialog::OnEditboxStartAddrTextChanged(const QString&) {
  U64 size = 0;
  if (!ParseHexField(pEditBoxSize->text(), &size) || size == 0) editBoxEndAddr->clear();
  else SetEndFromStartAndSize();
  UpdateControls();
}

void CMemRangeDialog::OnEditboxNumBytesTextChanged(const QString&) {
  U64 size = 0;
  if (!ParseHexField(pEditBoxSize->text(), &size) || size == 0) editBoxEndAddr->setText(FormatAddress(GetStartAddr()));
  else SetEndFromStartAndSize();
  UpdateControls();
}

void CMemRangeDialog::OnEditboxEndAddrTextChanged(const QString&) {
  U64 end = 0;
  ParseHexField(editBoxEndAddr->text(), &end);
  const U64 start = GetStartAddr();
  if (end < start) pEditBoxSize->clear();
  else pEditBoxSize->setText(FormatEndRuleSize(end - start + 1));
  UpdateControls();
}

void CMemRangeDialog::ShowValue() {
  if (!pEditBoxGenVal->hasFocus()) pEditBoxGenVal->setText(genericValue);
  pEditBoxGenVal->setToolTip(genericValue);
}

void CMemRangeDialog::AlignRows(const QList<QLabel*>& labels, const QList<QFrame*>& frames) {
  const QFontMetrics fm(labelFile->font());
  int widest = 0;
  for (QLabel* l : labels) widest = std::max(widest, fm.horizontalAdvance(l->text()));
  for (QLabel* l : labels) l->setMinimumWidth(widest + 10);
  int h = 0;
  for (QFrame* f : frames) h = std::max(h, f->sizeHint().height());
  for (QFrame* f : frames) f->setFixedHeight(f == pFrameGenericValue ? h + 1 : h);
  QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok);
  if (ok) ok->setDefault(true);
  pEditBoxGenVal->setFocus();
}

// ---- the hex editor's dialog ----------------------------------------------------------------

CMemDialog::CMemDialog(QWidget* parent, Qt::WindowFlags flags, const HEX_EDITOR_API* api)
    : CMemRangeDialog(parent, flags) {
  std::memset(&host, 0, sizeof host);
  if (api) host = *api;
  setObjectName((parent ? parent->objectName() : QString()) + QStringLiteral("_MemDialog"));
  InitControls();
  connect(buttonBox->button(QDialogButtonBox::Ok), SIGNAL(clicked()), this, SLOT(OnButtonAcceptClicked()));
  connect(buttonBox->button(QDialogButtonBox::Cancel), SIGNAL(clicked()), this, SLOT(OnButtonCancelClicked()));
  connect(pButtonSelectFile, SIGNAL(clicked()), this, SLOT(OnButtonSelectFileClicked()));
  connect(pEditBoxGenVal, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxGenericValTextChanged(QString)));
  connect(pComboBoxWidth, SIGNAL(editTextChanged(QString)), this, SLOT(OnComboboxWidthTextChanged(QString)));
  connect(pEditBoxAddr, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxStartAddrTextChanged(QString)));
  connect(editBoxEndAddr, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxEndAddrTextChanged(QString)));
  connect(pEditBoxSize, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxNumBytesTextChanged(QString)));
  LoadSettings();
  resize(width(), 0);
}

CMemDialog::~CMemDialog() { SaveSettings(); }

void CMemDialog::SetupUi() {
  Ui::MemDialog f;
  f.setupUi(this);
  pVLayout = f.pVLayout;
  pFrameGenericValue = f.pFrameGenericValue;
  labelFile = f.labelFile;
  pEditBoxGenVal = f.pEditBoxGenVal;
  pButtonSelectFile = f.pButtonSelectFile;
  pFrameWidth = f.pFrameWidth;
  pLabelWidth = f.pLabelWidth;
  pComboBoxWidth = f.pComboBoxWidth;
  pFrameAddr = f.pFrameAddr;
  pLabelAddr = f.pLabelAddr;
  pEditBoxAddr = f.pEditBoxAddr;
  pFrameEndAddr = f.pFrameEndAddr;
  pLabelEndAddr = f.pLabelEndAddr;
  editBoxEndAddr = f.editBoxEndAddr;
  pFrameSize = f.pFrameSize;
  pLabelSize = f.pLabelSize;
  pEditBoxSize = f.pEditBoxSize;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the fields' frameless
  // look, the file button's icon and the widths with their numbers.
  _MemSetFrameless({pEditBoxGenVal, pEditBoxAddr, editBoxEndAddr, pEditBoxSize});
  pButtonSelectFile->setIcon(GUI_GetIcon(QStringLiteral("folder-horizontal-open.png")));
  for (int w : {1, 2, 3, 4, 8}) pComboBoxWidth->addItem(QString::number(w), w);
  pComboBoxWidth->setCurrentIndex(0);
}

void CMemDialog::InitControls() {
  SetupUi();
  setModal(true);
  resize(55 * fontMetrics().horizontalAdvance(QLatin1Char('0')), 0);
  AlignRows({labelFile, pLabelWidth, pLabelAddr, pLabelEndAddr, pLabelSize},
            {pFrameGenericValue, pFrameWidth, pFrameAddr, pFrameEndAddr, pFrameSize});
}

QString CMemDialog::FormatAddress(U64 value) const {
  char digits[24];
  const int a = CHexEditor::AddressSize();
  const U64 v = a >= 8 ? value : value & ((1ull << (8 * a)) - 1);
  std::snprintf(digits, sizeof digits, "%0*llX", 2 * a, (unsigned long long)v);
  return QLatin1String(digits);
}

bool CMemDialog::EndFits(U64 start, U64 size) const {
  const U64 limit = CHexEditor::Limit();
  // The end start + size - 1 must stay below the limit.
  return size != 0 && size <= limit && start < limit - size + 1;
}

void CMemDialog::SetMode(int m) {
  mode = m;
  switch (m) {
    case MDM_LOAD:
      setWindowIcon(GUI_GetIcon(QStringLiteral("drive-upload.png")));
      SetGenericVal(lastLoadPath);
      setWindowTitle(QStringLiteral("Load Memory Data"));
      break;
    case MDM_SAVE:
      setWindowIcon(GUI_GetIcon(QStringLiteral("drive-download.png")));
      SetGenericVal(lastSavePath);
      setWindowTitle(QStringLiteral("Save Memory Data"));
      break;
    case MDM_FILL:
      setWindowIcon(GUI_GetIcon(QStringLiteral("document--pencil.png")));
      SetGenericVal(QStringLiteral("0"));
      setWindowTitle(QStringLiteral("Fill Memory"));
      break;
    default: break;
  }
}

void CMemDialog::SetGenericVal(const QString& text) {
  genericValue = text;
  pEditBoxGenVal->setText(text);
  if (mode == MDM_LOAD && !text.isEmpty()) SetNumBytes(_DiskFileSize(text));
  UpdateControls();
}

void CMemDialog::SetWidth(int width) {
  const int i = pComboBoxWidth->findText(QString::number(width), Qt::MatchFixedString);
  pComboBoxWidth->setCurrentIndex(i >= 0 ? i : 0);
}

int CMemDialog::GetWidth() const {
  const QString text = pComboBoxWidth->currentText();
  return pComboBoxWidth->findText(text, Qt::MatchFixedString) >= 0 ? text.toInt() : -1;
}

bool CMemDialog::FileOrFolderExists() const { return !genericValue.isEmpty() && QFileInfo::exists(genericValue); }

void CMemDialog::UpdateControls() {
  if (mode != MDM_LOAD && mode != MDM_SAVE && mode != MDM_FILL) return;
  QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok);
  pButtonSelectFile->setVisible(mode != MDM_FILL);
  ok->setText(mode == MDM_LOAD ? QStringLiteral("Load") : (mode == MDM_SAVE ? QStringLiteral("Save")
                                                                             : QStringLiteral("Fill")));
  ok->setEnabled(mode != MDM_LOAD || FileOrFolderExists());
  labelFile->setText(mode == MDM_FILL ? QStringLiteral("Fill Value:") : QStringLiteral("File:"));
  editBoxEndAddr->setEnabled(mode != MDM_LOAD);
  pEditBoxSize->setEnabled(mode != MDM_LOAD);
  pFrameWidth->setVisible(mode == MDM_FILL);
  ShowValue();
}

void CMemDialog::OnEditboxGenericValTextChanged(const QString&) {
  genericValue = pEditBoxGenVal->text();
  // A typed path sizes the load as a chosen one does: the whole file.
  if (mode == MDM_LOAD && VxFile::FileExists(genericValue)) SetNumBytes(_DiskFileSize(genericValue));
  UpdateControls();
}

void CMemDialog::OnComboboxWidthTextChanged(const QString&) { UpdateControls(); }

void CMemDialog::OnButtonSelectFileClicked() {
  if (mode == MDM_LOAD) {
    const QString path = GUI_GetOpenFileName(this, this, QStringLiteral("Load Memory Data from..."), genericValue,
                                             QLatin1String(_binaryFilter));
    pEditBoxGenVal->setFocus();
    if (path.isEmpty()) return;
    SetGenericVal(path);
    SetNumBytes(_DiskFileSize(path));
  } else if (mode == MDM_SAVE) {
    const QString path = GUI_GetSaveFileName(this, this, QStringLiteral("Save Memory Data to..."), genericValue,
                                             QLatin1String(_binaryFilter), false);
    pEditBoxGenVal->setFocus();
    if (!path.isEmpty()) SetGenericVal(path);
  }
}

void CMemDialog::OnButtonAcceptClicked() {
  if (mode == MDM_SAVE && !genericValue.isEmpty()) {
    lastSavePath = genericValue;
    SetResult(1);
    accept();
  } else if (mode == MDM_LOAD && FileOrFolderExists()) {
    lastLoadPath = genericValue;
    SetResult(1);
    accept();
  } else if (mode == MDM_FILL) {
    const int width = GetWidth();
    const QString title = QStringLiteral("Fill Memory");
    if (width < 1) {
      CMessageBox::Show(title, QStringLiteral("Invalid width specified."), 0, QString(), QDialogButtonBox::Ok, 1,
                        nullptr);
      return;
    }
    U64 value = 0;
    ParseHexField(genericValue, &value);
    const U64 most = width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
    if (value > most) {
      CMessageBox::Show(title, QStringLiteral("Width not suitable for fill value:\nFill value is wider than width."), 0,
                        QString(), QDialogButtonBox::Ok, 1, nullptr);
      return;
    }
    SetResult(1);
    accept();
  }
}

void CMemDialog::OnButtonCancelClicked() {
  SetResult(0);
  reject();
}

void CMemDialog::LoadSettings() {
  const QStringList keys = QString::fromLatin1(_memDialogKeys).split(QLatin1Char(','));
  QList<QVariant> values;
  if (host.pfLoadSettings) {
    host.pfLoadSettings(objectName(), keys, &values);
  } else {
    const QList<QVariant> defaults = {_HomeDataFile(), _HomeDataFile(), QVariant(0ull), QVariant(0ull)};
    for (int i = 0; i < keys.size(); i++)
      values << CFG_GetValue({QStringLiteral("AppData"), objectName()}, keys[i], defaults[i]);
  }
  lastSavePath = values.value(0).toString();
  lastLoadPath = values.value(1).toString();
  SetStartAddr(values.value(2).toULongLong());
  SetNumBytes(values.value(3).toULongLong());
}

void CMemDialog::SaveSettings() {
  const QStringList keys = QString::fromLatin1(_memDialogKeys).split(QLatin1Char(','));
  U64 start = 0, size = 0;
  ParseHexField(pEditBoxAddr->text(), &start);
  ParseHexField(pEditBoxSize->text(), &size);
  const QList<QVariant> values = {lastSavePath, lastLoadPath, QVariant((qulonglong)start), QVariant((qulonglong)size)};
  if (host.pfSaveSettings) {
    host.pfSaveSettings(objectName(), keys, values);
    return;
  }
  for (int i = 0; i < keys.size(); i++) CFG_SetValue({QStringLiteral("AppData"), objectName()}, keys[i], values[i]);
}

void CMemDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* active = QApplication::activeWindow();
  QPoint centre;
  if (active && active != this) {
    const QRect f = active->frameGeometry();
    centre = QPoint((f.left() + f.right()) / 2, (f.top() + f.bottom()) / 2);
  } else {
    centre = mapToGlobal(mapFromParent(frameGeometry().center()));
  }
  move(centre.x() - width() / 2, centre.y() - height() / 2);
  pEditBoxGenVal->selectAll();
}

// ---- the generic dialog ---------------------------------------------------------------------

CGenericMemoryDialog::CGenericMemoryDialog(QWidget* parent, Qt::WindowFlags flags) : CMemRangeDialog(parent, flags) {
  Ui::GenericMemoryDialog f;
  f.setupUi(this);
  pVLayout = f.verticalLayout;
  pFrameGenericValue = f.frameGenericValue;
  labelFile = f.labelFile;
  pEditBoxGenVal = f.editBoxGenVal;
  pButtonSelectFile = f.buttonSelectFile;
  pFrameAddr = f.frameAddress;
  pLabelAddr = f.labelAddress;
  pEditBoxAddr = f.editBoxAddress;
  pFrameEndAddr = f.frameEndAddr;
  pLabelEndAddr = f.labelEndAddr;
  editBoxEndAddr = f.editBoxEndAddr;
  pFrameSize = f.frameSize;
  pLabelSize = f.labelSize;
  pEditBoxSize = f.editBoxSize;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the icons and the
  // fields' frameless look.
  setWindowIcon(GUI_GetIcon(QStringLiteral("inbox-upload.png")));
  _MemSetFrameless({pEditBoxGenVal, pEditBoxAddr, editBoxEndAddr, pEditBoxSize});
  pButtonSelectFile->setIcon(GUI_GetIcon(QStringLiteral("folder-horizontal-open.png")));
  InitControls();
  if (QPushButton* cancel = buttonBox->button(QDialogButtonBox::Cancel))
    connect(cancel, SIGNAL(clicked()), this, SLOT(OnButtonCancelClicked()));
  connect(buttonBox->button(QDialogButtonBox::Ok), SIGNAL(clicked()), this, SLOT(OnButtonAcceptClicked()));
  connect(pButtonSelectFile, SIGNAL(clicked()), this, SLOT(OnButtonSelectFileClicked()));
  connect(pEditBoxGenVal, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxGenericValTextChanged(QString)));
  connect(pEditBoxAddr, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxStartAddrTextChanged(QString)));
  connect(editBoxEndAddr, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxEndAddrTextChanged(QString)));
  connect(pEditBoxSize, SIGNAL(textEdited(QString)), this, SLOT(OnEditboxNumBytesTextChanged(QString)));
  LoadSettings();
  resize(width(), 0);
}

CGenericMemoryDialog::~CGenericMemoryDialog() { SaveSettings(); }

void CGenericMemoryDialog::InitControls() {
  GUI_InitDialog(this);
  setModal(true);
  resize(55 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0")), 0);
  AlignRows({labelFile, pLabelAddr, pLabelEndAddr, pLabelSize}, {pFrameGenericValue, pFrameAddr, pFrameEndAddr, pFrameSize});
}

QString CGenericMemoryDialog::FormatAddress(U64 value) const { return QString::number(value, 16).toUpper(); }

bool CGenericMemoryDialog::EndFits(U64 start, U64 size) const {
  const U64 top = 0xFFFFFFFFFFFFFFFEull;
  return size != 0 && size < top && start < top - size;
}

void CGenericMemoryDialog::SetGenericVal(const QString& text) {
  genericValue = text;
  pEditBoxGenVal->setText(text);
  if (mode == MDM_LOAD) SetNumBytes((U64)std::max<I64>(0, VxFile::GetFileSize(text)));
  UpdateControls();
}

void CGenericMemoryDialog::UpdateControls() {
  static const char* const titles[4] = {"Load Memory Data", "Save Memory Data", "Fill Memory", "Add Memory Region"};
  static const char* const icons[4] = {"drive-upload.png", "drive-download.png", "document--pencil.png",
                                       "table-insert-row.png"};
  static const char* const okTexts[4] = {"Load", "Save", "Fill", "OK"};
  static const char* const labels[4] = {"File:", "File:", "Fill Value:", "Name:"};
  if (mode < MDM_LOAD || mode > MDM_ADD_REGION) return;
  setWindowTitle(QLatin1String(titles[mode]));
  setWindowIcon(GUI_GetIcon(QLatin1String(icons[mode])));
  pButtonSelectFile->setVisible(mode == MDM_LOAD || mode == MDM_SAVE);
  QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok);
  ok->setText(QLatin1String(okTexts[mode]));
  ok->setEnabled(AreFieldsValid() && (mode != MDM_LOAD || VxFile::FileExists(genericValue)));
  labelFile->setText(QLatin1String(labels[mode]));
  editBoxEndAddr->setEnabled(mode != MDM_LOAD);
  pEditBoxSize->setEnabled(mode != MDM_LOAD);
  ShowValue();
}

void CGenericMemoryDialog::OnEditboxGenericValTextChanged(const QString&) {
  genericValue = pEditBoxGenVal->text();
  UpdateControls();
}

void CGenericMemoryDialog::OnButtonSelectFileClicked() {
  if (mode == MDM_LOAD) {
    const QString path = GUI_GetOpenFileName(GUI_GetMainWindow(), this, QStringLiteral("Load Memory Data from..."),
                                             genericValue, QLatin1String(_binaryFilter));
    pEditBoxGenVal->setFocus();
    if (path.isEmpty()) return;
    SetGenericVal(path);
    SetNumBytes(VxFile::IsVirtualFile(path) ? (U64)VxFile::GetVirtualFileData(path).size() : _DiskFileSize(path));
  } else if (mode == MDM_SAVE) {
    const QString path = GUI_GetSaveFileName(GUI_GetMainWindow(), this, QStringLiteral("Save Memory Data to..."),
                                             genericValue, QLatin1String(_binaryFilter), true);
    pEditBoxGenVal->setFocus();
    if (!path.isEmpty()) SetGenericVal(path);
  }
}

void CGenericMemoryDialog::OnButtonAcceptClicked() {
  if (mode == MDM_SAVE && !genericValue.isEmpty()) lastSavePath = genericValue;
  if (mode == MDM_LOAD && VxFile::FileExists(genericValue)) lastLoadPath = genericValue;
  SetResult(1);
  accept();
}

void CGenericMemoryDialog::OnButtonCancelClicked() {
  SetResult(0);
  reject();
}

void CGenericMemoryDialog::LoadSettings() {
  const CFG_GROUP_PATH groups = {QStringLiteral("AppData"), objectName()};
  lastSavePath = CFG_GetValue(groups, QStringLiteral("DefaultDirSave"), _HomeDataFile()).toString();
  lastLoadPath = CFG_GetValue(groups, QStringLiteral("DefaultDirOpen"), _HomeDataFile()).toString();
}

void CGenericMemoryDialog::SaveSettings() {
  const CFG_GROUP_PATH groups = {QStringLiteral("AppData"), objectName()};
  CFG_SetValue(groups, QStringLiteral("DefaultDirSave"), lastSavePath);
  CFG_SetValue(groups, QStringLiteral("DefaultDirOpen"), lastLoadPath);
}

void CGenericMemoryDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  GUI_CenterOnParent(this);
}
