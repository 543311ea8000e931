// dasmexport.cpp: CDisassemblyExportDialog: its form (dasmexport.ui),
// settings record, export ranges, validation, and the CSV writer.
#include "ui/windows/code/dasmexport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/corehost.h"
#include "core/coremodule.h"
#include "core/instwalk.h"
#include "device/device.h"
#include "expr/expression.h"
#include "foundation/app/appenv.h"
#include "foundation/app/cfg.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "foundation/text/units.h"
#include "proginfo/proginfo.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/code/code_hooks.h"
#include "ui/windows/code/dasmcore.h"
#include "ui/windows/code/srclines.h"
#include "ui_dasmexport.h"

// Lets the user choose what part of the disassembly to write and in which format, checks that
// choice, and writes it out as CSV rows or hands it to the assembler export. The form's widgets
// are the working state: GetSettings reads them into one record, and GetExportRanges,
// ValidateInput and the writers work from that record or from the widgets themselves. The
// constructor builds the form and restores the format, showing the dialog fills in a default path
// and starts a repeating check, and the destructor stores the format after an accepted run.
// ExportAsCsv prepares the instruction cache before it writes a row, then sends the rows through
// one buffer, with helpers that reuse quoted instruction texts and source locations.
static const CFG_GROUP_PATH _groups = {"AppData", "DisassemblyExportDialog"};
// When set, this function takes the place of the modal exec() in Run and its return value becomes
// the dialog's result.
int (*CDisassemblyExportDialog::RunHook)(CDisassemblyExportDialog* dialog) = nullptr;

int CDisassemblyExportDialog::Run(CDisassemblyExportDialog* dialog) {
  if (RunHook) return RunHook(dialog);
  return dialog->exec();
}

// --- form ------------------------------------------------------------------------------------------------

CDisassemblyExportDialog::CDisassemblyExportDialog(QWidget* parent, Qt::WindowFlags flags)
    : CDialog(parent, flags), validateTimer(nullptr) {
  // Has to come first: it assigns the widget pointers that the connections and LoadSettings below
  // use.
  Init();
  // A change of choice toggles two buttons, the one going off and the one going on, so the slot
  // can run twice. It reads the buttons' state afresh and does not depend on which of them sent
  // the signal.
  for (QRadioButton* b : {radioButtonAllFunctions, radioButtonFunction, radioButtonAddrRange})
    connect(b, SIGNAL(toggled(bool)), this, SLOT(OnExportEntityChanged()));
  connect(buttonSelectFile, SIGNAL(clicked()), this, SLOT(OnButtonSelectFileClicked()));
  // clicked() comes from the user and not from setChecked(), so loading the settings does not run
  // this slot. That is why the constructor calls both slots itself after LoadSettings.
  connect(radioButtonCSV, SIGNAL(clicked()), this, SLOT(OnRadioButtonFormatChanged()));
  connect(radioButtonText, SIGNAL(clicked()), this, SLOT(OnRadioButtonFormatChanged()));
  LoadSettings();
  OnExportEntityChanged();
  OnRadioButtonFormatChanged();
}

CDisassemblyExportDialog::~CDisassemblyExportDialog() {
  // A value of zero or more in m_result takes precedence over QDialog's own result. Settings are
  // kept only for result 1, so a cancelled dialog leaves the stored format as it was.
  const int result = m_result >= 0 ? m_result : this->result();
  if (result == 1) SaveSettings();
}

void CDisassemblyExportDialog::SetupForm() {
  // The form object is a local holder of pointers. The widgets it creates belong to the dialog, so
  // the pointers copied below stay valid after it is gone.
  Ui::DisassemblyExportDialog f;
  f.setupUi(this);
  groupBox_2 = f.groupBox_2;
  radioButtonCSV = f.radioButtonCSV;
  radioButtonText = f.radioButtonText;
  groupBoxEntity = f.groupBoxEntity;
  radioButtonAllFunctions = f.radioButtonAllFunctions;
  radioButtonFunction = f.radioButtonFunction;
  radioButtonAddrRange = f.radioButtonAddrRange;
  groupBoxSetting = f.groupBoxSetting;
  frameComboBox = f.frameComboBox;
  comboBoxFunction = f.comboBoxFunction;
  frameEditBoxes = f.frameEditBoxes;
  editBoxStartAddr = f.editBoxStartAddr;
  label = f.label;
  editBoxEndAddr = f.editBoxEndAddr;
  groupBox_3 = f.groupBox_3;
  checkBoxFilterTrailingNOPs = f.checkBoxFilterTrailingNOPs;
  groupBox = f.groupBox;
  frameFile = f.frameFile;
  editBoxFile = f.editBoxFile;
  buttonSelectFile = f.buttonSelectFile;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the icons and the file
  // edit's frameless look inside its framed row.
  setWindowIcon(GUI_GetIcon("drive-download.png"));
  GUI_SetFrameless(editBoxFile);
  buttonSelectFile->setIcon(GUI_GetIcon("folder-horizontal-open.png"));
  // accept() is virtual, so the OK button reaches this class's override with its overwrite
  // question.
  connect(buttonBox, SIGNAL(accepted()), this, SLOT(accept()));
  connect(buttonBox, SIGNAL(rejected()), this, SLOT(reject()));
}

void CDisassemblyExportDialog::Init() {
  SetupForm();
  GUI_InitDialog(this);
  FillFunctionList();
  for (QFrame* f : {frameComboBox, frameEditBoxes, frameFile}) {
    // The three rows get one common height, the smallest of their size hints plus 2 pixels, so
    // exchanging the function row for the address row does not change the row height.
    const int h = qMin(qMin(frameComboBox->sizeHint().height(), frameEditBoxes->sizeHint().height()),
                       frameFile->sizeHint().height());
    f->setFixedHeight(h + 2);
  }
  validateTimer = new QTimer(this);
  validateTimer->setInterval(100);
  // Single shot, because OnValidateTimerTimeout starts it again itself. The next 100 ms thus begin
  // after a check has ended, and slow checks cannot pile up.
  validateTimer->setSingleShot(true);
  connect(validateTimer, SIGNAL(timeout()), this, SLOT(OnValidateTimerTimeout()));
}

void CDisassemblyExportDialog::FillFunctionList() {
  // A combo box that is not editable is left as it is, without items or completer from here.
  if (!comboBoxFunction->isEditable()) return;
  comboBoxFunction->clear();
  comboBoxFunction->setMinimumWidth(30);
  ELF_SYM_HANDLES funcs;
  {
    // The lock covers just the copying of the handle list; the name lookups below run on the copy
    // without holding it.
    QMutexLocker lock(&ProgramInfoMutex);
    funcs = FuncList;
  }
  // Grouping by name keeps functions that share a name as separate items, each with its own
  // handle, while the completer gets the name once. Symbols with an empty name are left out.
  QMap<QString, QList<ELF_SYM_HANDLE>> byName;
  for (ELF_SYM_HANDLE h : funcs) {
    const QString name = ELF_GetSymDisplayName(h);
    if (!name.isEmpty()) byName[name].append(h);
  }
  QStringList names = byName.keys();
  // The map's keys come in case-sensitive order. The stable sort puts them in case-insensitive
  // order and leaves names that differ only in case in the map's order.
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // The handle travels as the item's user data. GetSettings reads it back from there and
  // SetSettings searches by it, so the type stored here must stay convertible with toULongLong().
  for (const QString& name : names)
    for (ELF_SYM_HANDLE h : byName[name]) comboBoxFunction->addItem(name, QVariant::fromValue<qulonglong>(h));
  comboBoxFunction->setCompleter(new QCompleter(names, comboBoxFunction));
}

// Fits the height to the visible rows without touching the width: the width is pinned while
// adjustSize() runs, then both limits are released so that the user can resize the dialog again.
void CDisassemblyExportDialog::FitHeight() {
  setFixedWidth(width());
  adjustSize();
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
}

// --- settings ------------------------------------------------------------------------------------------

QString CDisassemblyExportDialog::GetFilePath() const {
  const QString text = editBoxFile->text();
  // An empty path is returned before macro expansion and cleaning, because callers test for it:
  // accept() then skips the overwrite question and ValidateInput lets it pass.
  if (text.isEmpty()) return text;
  return VxFile::CleanPath(CFileFinder::ExpandMacros(text));
}

// Reads hexadecimal text with or without a 0x prefix, so "0x1F" and "1f" both give 31. Empty text,
// a bare "0x", other characters and values beyond 64 bits return false.
static bool _ParseHex(const QString& text, U64* out) {
  bool ok = false;
  QString t = text.trimmed();
  if (t.startsWith("0x", Qt::CaseInsensitive)) t = t.mid(2);
  *out = t.toULongLong(&ok, 16);
  return ok && !t.isEmpty();
}

// Gives start and size, not start and end: 0x100 and 0x180 yield a size of 0x80. An end at or
// below the start gives size 0, and an unreadable field gives a zero range.
ADDR_RANGE CDisassemblyExportDialog::GetAddrRange() const {
  U64 s = 0, e = 0;
  if (!_ParseHex(editBoxStartAddr->text(), &s) || !_ParseHex(editBoxEndAddr->text(), &e)) return ADDR_RANGE{0, 0};
  return ADDR_RANGE{s, e > s ? e - s : 0};
}

DASM_EXPORT_SETTINGS CDisassemblyExportDialog::GetSettings() const {
  DASM_EXPORT_SETTINGS s;
  // 0 is the whole program, 1 a single function, 2 an address range. With no button checked the
  // result is 0 as well.
  s.entity = radioButtonAllFunctions->isChecked() ? 0
             : radioButtonFunction->isChecked()   ? 1
             : radioButtonAddrRange->isChecked()  ? 2
                                                  : 0;
  s.filePath = GetFilePath();
  s.funcHandle = comboBoxFunction->currentIndex() >= 0
                     ? comboBoxFunction->itemData(comboBoxFunction->currentIndex(), Qt::UserRole).toULongLong()
                     : 0;
  s.startAddr = GetAddrRange().start;
  U64 a = 0, b = 0;
  // The larger of the two values keeps the end from lying below the start. Entering 0x200 and
  // 0x100 gives 0x200 for both, an empty range, which the strict comparison in ValidateInput
  // rejects.
  s.endAddr = _ParseHex(editBoxStartAddr->text(), &a) && _ParseHex(editBoxEndAddr->text(), &b) ? qMax(a, b) : 0;
  // Bit 0 is the trailing NOP filter and bit 1 the CSV format, so CSV with the filter on gives 3.
  // SetSettings tests the same bits.
  s.flags = (checkBoxFilterTrailingNOPs->isChecked() ? 1u : 0u) | (radioButtonCSV->isChecked() ? 2u : 0u);
  if (s.entity == 0) {
    s.entityText = "whole program";
  } else if (s.entity == 1) {
    s.entityText = ELF_GetSymQualifiedName(s.funcHandle, false);
  } else {
    // SetSettings reads this text back to find the kind of export, so its form has to remain one
    // that STR_ParseAddressRange accepts.
    s.entityText = STR_FormatHexGrouped(s.startAddr, DASM_AddrDigits(), true, false, false) + "-" +
                   STR_FormatHexGrouped(s.endAddr, DASM_AddrDigits(), true, false, false);
  }
  return s;
}

// Puts a settings record into the form. The entity is worked out anew from entityText, not taken
// from the record's own field: empty text or "whole program" first, then an address range, and
// anything else is evaluated as an expression naming a function.
void CDisassemblyExportDialog::SetSettings(const DASM_EXPORT_SETTINGS& in) {
  DASM_EXPORT_SETTINGS s = in;
  U64 start = 0, end = 0;
  if (s.entityText.isEmpty() || s.entityText == "whole program") {
    s.entity = 0;
  } else if (STR_ParseAddressRange(s.entityText, &start, &end)) {
    s.entity = 2;
    s.startAddr = start;
    s.endAddr = end;
  } else {
    s.entity = 1;
    CExpression expr(s.entityText);
    // When the expression cannot be evaluated the handle becomes 0. The search below is then
    // skipped and the combo box ends up with no selection.
    s.funcHandle = expr.Evaluate(CSrcLoc()) >= 0 ? expr.GetResult().handle : 0;
  }
  // Without the CSV flag the export covers the whole program, since ExportAsAsm passes on no range
  // or function.
  if (!(s.flags & 2)) s.entity = 0;
  editBoxFile->setText(s.filePath);
  int index = -1;
  if (s.funcHandle != 0)
    for (int i = 0; i < comboBoxFunction->count(); ++i)
      if (comboBoxFunction->itemData(i, Qt::UserRole).toULongLong() == s.funcHandle) {
        index = i;
        break;
      }
  comboBoxFunction->setCurrentIndex(index);
  editBoxStartAddr->setText(STR_FormatHexGrouped(s.startAddr, 0, true, false, false));
  editBoxEndAddr->setText(STR_FormatHexGrouped(s.endAddr, 0, true, false, false));
  checkBoxFilterTrailingNOPs->setChecked(s.flags & 1);
  (s.flags & 2 ? radioButtonCSV : radioButtonText)->setChecked(true);
  (s.entity == 0 ? radioButtonAllFunctions : s.entity == 1 ? radioButtonFunction : radioButtonAddrRange)
      ->setChecked(true);
}

static bool _ByStart(const ADDR_RANGE& a, const ADDR_RANGE& b) { return a.start < b.start; }

// Turns the current choice into address ranges sorted by start. Overlapping or equal ranges are
// neither merged nor dropped. An empty list means there is nothing to export, and ExportAsCsv
// stops on it before opening the file.
QList<ADDR_RANGE> CDisassemblyExportDialog::GetExportRanges() const {
  const DASM_EXPORT_SETTINGS s = GetSettings();
  QList<ADDR_RANGE> out;
  if (s.entity == 0) {
    ELF_SYM_HANDLES funcs;
    {
      QMutexLocker lock(&ProgramInfoMutex);
      funcs = FuncList;
    }
    for (ELF_SYM_HANDLE h : funcs) {
      // Ranges are added unchecked here, including those of symbols without an address.
      // ExportAsCsv skips those when it reaches them.
      const CAddrRange r = ELF_GetSymAddrRange(h);
      out.append(ADDR_RANGE{r.start, r.size});
    }
  } else if (s.entity == 1) {
    if (s.funcHandle != 0) {
      CAddrRange r = ELF_GetSymAddrRange(s.funcHandle);
      // A start of all ones, or zero start with zero size, means that the function has no code
      // range of its own. The first of its inline expansions, if there is one, is used instead.
      if (r.start == ~0ull || (r.start == 0 && r.size == 0)) {
        const ELF_SYM_HANDLES inl = ELF_GetInlineExpansions(s.funcHandle);
        if (!inl.isEmpty()) r = ELF_GetSymAddrRange(inl.first());
      }
      // The error is reported here and the list stays empty, so the caller needs no message of its
      // own for this case.
      if (r.size == 0 || r.start == ~0ull) LOG_GuiError(QString::fromUtf8(MSG_Format(18, nullptr, 0)));
      else out.append(ADDR_RANGE{r.start, r.size});
    }
  } else if (s.startAddr != ~0ull && s.startAddr < s.endAddr) {
    out.append(ADDR_RANGE{s.startAddr, s.endAddr - s.startAddr});
  }
  // Stable, so ranges with the same start keep the order in which the function list gave them.
  std::stable_sort(out.begin(), out.end(), _ByStart);
  return out;
}

QString CDisassemblyExportDialog::GetDefaultFileName() const {
  return "Zelta_Disassembly_" + STR_FormatDateYYMMDD(QDate::currentDate()) + "." +
         (radioButtonCSV->isChecked() ? "csv" : "asm");
}

// Enables or disables the OK button to match the input. An empty path counts as valid; an address
// range also needs its start strictly below its end.
bool CDisassemblyExportDialog::ValidateInput() {
  const DASM_EXPORT_SETTINGS s = GetSettings();
  bool valid = s.filePath.isEmpty() || VxFile::IsValidFilePath(s.filePath);
  if (s.entity == 2) valid = valid && s.startAddr < s.endAddr;
  if (QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok)) ok->setEnabled(valid);
  return valid;
}

void CDisassemblyExportDialog::OnValidateTimerTimeout() {
  ValidateInput();
  // Restarting the timer makes the check repeat for as long as events run. Typing in the path and
  // address edits is noticed this way, as their text signals are not connected in this class.
  validateTimer->start();
}

// Shows the row that belongs to the checked entity. The old row is hidden before the new one
// appears, and the height is fitted last, when the visible rows are settled.
void CDisassemblyExportDialog::OnExportEntityChanged() {
  if (radioButtonAddrRange->isChecked()) {
    frameComboBox->hide();
    frameEditBoxes->show();
    groupBoxSetting->show();
    groupBoxSetting->setTitle("Address Range");
  } else {
    frameEditBoxes->hide();
    frameComboBox->show();
    // The group stays hidden for the whole program, which needs no further input.
    groupBoxSetting->setVisible(radioButtonFunction->isChecked());
    groupBoxSetting->setTitle("Function");
  }
  FitHeight();
  ValidateInput();
}

void CDisassemblyExportDialog::OnRadioButtonFormatChanged() {
  QString path = editBoxFile->text();
  if (radioButtonText->isChecked()) {
    // The assembler export takes no selection, so the choice is set back to the whole program and
    // its group disabled. This can run OnExportEntityChanged through toggled().
    radioButtonAllFunctions->setChecked(true);
    groupBoxEntity->setEnabled(false);
    groupBoxSetting->hide();
    path.replace("csv", "asm");
  } else {
    path.replace("asm", "csv");
    groupBoxEntity->setEnabled(true);
    groupBoxSetting->setVisible(!radioButtonAllFunctions->isChecked());
  }
  editBoxFile->setText(path);
  FitHeight();
}

void CDisassemblyExportDialog::OnButtonSelectFileClicked() {
  QString filter = radioButtonCSV->isChecked() ? VxFile::GetCsvFileFilter()
                                               : QString("Assembly Code Files (*.s *.asm *.arm)");
  filter += ";;" + VxFile::GetAllFilesFilter();
  QWidget* main = GUI_GetMainWindow();
  // The file dialog belongs to the main window and starts at the current path. An empty result
  // means that no file was chosen, and the edit then keeps its text.
  const QString path = GUI_GetSaveFileName(main, main, "Export Disassembly Data", GetFilePath(), filter, true);
  // Brings this dialog to the front again after the file dialog, whose parent was the main window.
  if (main != this) activateWindow();
  if (!path.isEmpty()) editBoxFile->setText(path);
  ValidateInput();
}

void CDisassemblyExportDialog::showEvent(QShowEvent* event) {
  const CDevice* d = CDevice::Instance();
  const I32 family = d ? d->GetCoreFamily() : 0;
  // The assembler format is offered for these four core families only. Without a device the family
  // is 0, which leaves the button disabled.
  radioButtonText->setEnabled(family == 1 || family == 3 || family == 6 || family == 14);
  QString path = APP_GetDefaultDir(QString()) + "/" + GetDefaultFileName();
  // When the default folder gives no valid path, the bare file name is used.
  if (!VxFile::IsValidFilePath(path)) path = GetDefaultFileName();
  editBoxFile->setText(path);
  ValidateInput();
  // The width follows the application font, at 55 times the width of a "0", and the height starts
  // at the minimum the layout needs.
  resize(55 * GUI_GetTextWidth(FONT_APP, "0"), minimumSizeHint().height());
  GUI_CenterOnParent(this);
  // Starts the repeating input check; before the first show the timer exists but does not run.
  validateTimer->start();
  CDialog::showEvent(event);
}

void CDisassemblyExportDialog::accept() {
  const QString path = GetFilePath();
  if (!path.isEmpty() && VxFile::FileExists(path) &&
      CMessageBox::ConfirmOverwrite(VxFile::GetFileName(path)) != 1) {
    reject();
    return;
  }
  QDialog::accept();
}

void CDisassemblyExportDialog::LoadSettings() {
  // The format is stored as the caption of its button, so changing the caption in the form makes
  // an older stored value stop matching.
  radioButtonCSV->setChecked(CFG_GetValue(_groups, "OutputFormat").toString() == radioButtonCSV->text());
  if (!radioButtonCSV->isChecked()) radioButtonText->setChecked(true);
}

void CDisassemblyExportDialog::SaveSettings() {
  CFG_SetValue(_groups, "OutputFormat", radioButtonCSV->isChecked() ? radioButtonCSV->text() : radioButtonText->text());
}

// --- CSV --------------------------------------------------------------------------------------------

void CDisassemblyExportDialog::PrepareInstCache() {
  // Only the CSV rows read instruction texts from the cache, so the assembler format needs no
  // walk.
  if (!radioButtonCSV->isChecked()) return;
  for (const ADDR_RANGE& r : GetExportRanges()) {
    // An end that wraps past the top of the address space is cut to all ones. For example, start
    // 0xFFFFFFFFFFFFFFF0 with size 0x20 would wrap to 0x10, which is below the start.
    const U64 end = r.start + r.size < r.start ? ~0ull : r.start + r.size;
    // No result is taken from the walk; the rows get their texts later through
    // INSTWALK_GetCachedTextBytes in COpcodeFields.
    INSTWALK_GetInstAddrs(r.start, end, 0, nullptr);
  }
}

namespace {
// Ends the progress and the wait cursor on every way out of the writer.
struct EXPORT_PROGRESS {
  bool started = false;
  ~EXPORT_PROGRESS() {
    // Nothing is undone unless started was set, so the wait cursor is restored only after the
    // writer had set it.
    if (!started) return;
    CODE_ProgressEnd();
    if (QApplication::instance()) QApplication::restoreOverrideCursor();
  }
};

// True when the text holds a character that no number text has (a source
// line, mostly), so STR_QuoteCsvField would quote it: its number test can be
// left out. Texts that start with a double quote are left to it.
static bool _AlwaysQuoted(const QString& text) {
  const qsizetype n = text.size();
  // False does not mean unquoted, only that the full test in STR_QuoteCsvField has to decide.
  if (n < 2 || text.front() == QLatin1Char('"')) return false;
  const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
  for (qsizetype i = 0; i < n; ++i)
    if (STR_IsNeverInNumbers(t[i])) return true;
  return false;
}

// The same for an ASCII text.
static bool _AlwaysQuoted(std::string_view text) {
  if (text.size() < 2 || text.front() == '"') return false;
  for (char c : text)
    if (STR_IsNeverInNumbers(char16_t(c))) return true;
  return false;
}

static QString _QuoteCsvField(const QString& text) {
  if (!_AlwaysQuoted(text)) return STR_QuoteCsvField(text);
  QString quoted = text;
  // Quotes inside the text are doubled before the outer pair is added, so say "hi" becomes "say
  // ""hi""".
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The rows go to the file through one buffer, written in large pieces.
class CCsvWriter {
 public:
  // The 4096 bytes above the flush limit leave room for the row that crosses it, so the buffer
  // seldom has to grow.
  explicit CCsvWriter(QFile& file) : m_file(file) { m_buf.reserve(_CHUNK + 4096); }
  void Append(const char* bytes, size_t size) { m_buf.append(bytes, size); }
  void Append(char c) { m_buf.push_back(c); }
  void Append(const QByteArray& bytes) { m_buf.append(bytes.constData(), size_t(bytes.size())); }
  // A text as UTF-8; plain ASCII is copied without a temporary.
  void Append(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    char16_t any = 0;
    // OR-ing the characters together finds out in one pass, without a branch per character,
    // whether one of them lies outside ASCII.
    for (qsizetype i = 0; i < n; ++i) any |= t[i];
    if (any >= 0x80) {
      Append(text.toUtf8());
      return;
    }
    const size_t at = m_buf.size();
    m_buf.resize(at + size_t(n));
    // For an empty text this is the index just past the end, which std::string permits, and the
    // loop then writes nothing.
    char* out = &m_buf[at];
    for (qsizetype i = 0; i < n; ++i) out[i] = char(t[i]);
  }
  // Latin-1 bytes as UTF-8.
  void AppendLatin1(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      if (*p < 0x80) {
        m_buf.push_back(char(*p));
      } else {
        // Values from 0x80 up become two bytes: 0xB5 gives 0xC2 (0xC0 | 2) and 0xB5 (0x80 | 0x35).
        m_buf.push_back(char(0xC0 | (*p >> 6)));
        m_buf.push_back(char(0x80 | (*p & 0x3F)));
      }
    }
  }
  // A text as STR_QuoteCsvField gives it.
  void AppendField(const QString& text) {
    if (!_AlwaysQuoted(text)) {
      Append(STR_QuoteCsvField(text));
      return;
    }
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    char16_t any = 0;
    for (qsizetype i = 0; i < n; ++i) any |= t[i];
    // Text beyond ASCII takes the slower way through QString; the byte loop below would cut its
    // characters to 8 bits.
    if (any >= 0x80) {
      Append(_QuoteCsvField(text));
      return;
    }
    m_buf.push_back('"');
    for (qsizetype i = 0; i < n; ++i) {
      if (t[i] == '"') m_buf.push_back('"');
      m_buf.push_back(char(t[i]));
    }
    m_buf.push_back('"');
  }
  // A number in decimal, right-aligned in width characters.
  void Append(U64 value, int width) {
    // A 64-bit value has at most 20 decimal digits, so they fit. They are produced from the last
    // to the first and copied out backwards: 42 in width 5 becomes three blanks and "42".
    char digits[24];
    int n = 0;
    // The loop runs at least once, so that 0 is written as "0".
    do {
      digits[n++] = char('0' + value % 10);
      value /= 10;
    } while (value);
    for (int k = n; k < width; ++k) m_buf.push_back(' ');
    while (n) m_buf.push_back(digits[--n]);
  }
  // Writes the buffer once it is large, or always; false when a write failed.
  bool Flush(bool always) {
    // A failure sticks: after one failed write m_ok stays false and later calls write nothing
    // more, so the caller may test the result at any later flush.
    if (!m_ok || m_buf.empty() || (!always && m_buf.size() < _CHUNK)) return m_ok;
    // A short write counts as a failure too, since the number of bytes written must equal the
    // buffer's size.
    m_ok = VxFile::WriteData(m_buf.data(), I64(m_buf.size()), m_file) == I32(m_buf.size());
    m_buf.clear();
    return m_ok;
  }

 private:
  enum { _CHUNK = 1 << 18 };
  // Held by reference, so the file must outlive the writer. The destructor does not flush; the
  // owner has to call Flush(true) at the end.
  QFile& m_file;
  std::string m_buf;
  bool m_ok = true;
};

// The Opcode and Operands fields of an instruction text, kept by the text's
// UTF-8 bytes as the text cache holds them: the same texts come back
// throughout a program, and quoting tests each field for a number. Texts
// and fields live in one byte store, found through an open-addressing table
// of their hashes.
class COpcodeFields {
 public:
  COpcodeFields() { _Reset(); }
  // Appends the fields of the cached text of an address (of an empty text
  // when none is cached).
  void AppendAt(U64 addr, CCsvWriter& csv) {
    const char* bytes = nullptr;
    size_t size = 0;
    if (!INSTWALK_GetCachedTextBytes(addr, &bytes, &size)) bytes = "";
    const U64 hash = _Hash(bytes, size);
    size_t i = size_t(hash) & m_mask;
    // Linear probing ends at the first free slot. There always is one, because the table is kept
    // at most half full.
    for (; m_slots[i].used; i = (i + 1) & m_mask) {
      const TEXT_SLOT& e = m_slots[i];
      // Hash and length are compared first as they are cheap; the byte comparison then rules out
      // different texts with equal hashes.
      if (e.hash == hash && e.textLen == size && memcmp(m_store.data() + e.text, bytes, size) == 0) {
        csv.Append(m_store.data() + e.fields, e.fieldsLen);
        return;
      }
    }
    // The table doubles before it gets more than half full: with 1024 slots the 513th text
    // triggers it, as 2 * 513 exceeds 1024. At 131072 texts everything is dropped and collecting
    // starts again, which bounds the memory.
    if (m_count >= _MAX_TEXTS || 2 * (m_count + 1) > m_slots.size()) {
      if (m_count >= _MAX_TEXTS) _Reset();
      else _Grow();
      // Resetting or growing changes the mask and moves the entries, so the free slot found before
      // no longer counts and the probe is repeated.
      for (i = size_t(hash) & m_mask; m_slots[i].used;) i = (i + 1) & m_mask;
    }
    const std::string fields = _Fields(bytes, size);
    TEXT_SLOT& e = m_slots[i];
    e.used = true;
    e.hash = hash;
    // Positions in the store are kept as offsets, because a growing std::string may move its bytes
    // and would leave pointers dangling.
    e.text = m_store.size();
    e.textLen = size;
    m_store.append(bytes, size);
    e.fields = m_store.size();
    e.fieldsLen = fields.size();
    m_store.append(fields);
    m_count++;
    csv.Append(fields.data(), fields.size());
  }

 private:
  enum { _MAX_TEXTS = 1 << 17, _FIRST_SLOTS = 1 << 10 };
  struct TEXT_SLOT {
    U64 hash = 0;
    size_t text = 0, textLen = 0, fields = 0, fieldsLen = 0;
    bool used = false;
  };
  // Leaves m_opcodes alone: its entries own their strings and do not refer to the byte store.
  void _Reset() {
    m_slots.assign(_FIRST_SLOTS, TEXT_SLOT());
    m_mask = _FIRST_SLOTS - 1;
    m_count = 0;
    m_store.clear();
  }
  void _Grow() {
    std::vector<TEXT_SLOT> old(m_slots.size() * 2);
    old.swap(m_slots);
    // Entries are placed again under the wider mask with their saved hashes. The texts need not be
    // read, and their offsets stay valid because m_store is not touched.
    m_mask = m_slots.size() - 1;
    for (const TEXT_SLOT& e : old) {
      if (!e.used) continue;
      size_t i = size_t(e.hash) & m_mask;
      while (m_slots[i].used) i = (i + 1) & m_mask;
      m_slots[i] = e;
    }
  }
  static U64 _Hash(const char* p, size_t n) {
    // The length goes into the start value, so texts that differ only in trailing zero bytes,
    // which the zero-filled last word would make look alike, still start from different values.
    U64 h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n >= 8; p += 8, n -= 8) {
      U64 w;
      // memcpy reads the word without requiring the text to be aligned.
      memcpy(&w, p, 8);
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    U64 w = 0;
    if (n) memcpy(&w, p, n);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }
  // The two fields of a text: the opcode, its first blank-separated word,
  // and the operands, the text without any occurrence of the opcode,
  // trimmed and without characters outside ASCII, both CSV-quoted.
  std::string _Fields(const char* bytes, size_t size) {
    bool ascii = true;
    for (size_t k = 0; k < size && ascii; k++) ascii = (unsigned char)bytes[k] < 0x80;
    if (!ascii) {
      const QString text = QString::fromUtf8(bytes, qsizetype(size));
      const QString opcode = STR_GetFirstWord(text);
      QString operands = text;
      if (!opcode.isEmpty()) operands.remove(opcode);
      operands = _QuoteCsvField(operands.trimmed());
      // Dropping the characters after quoting means that they still count in the decision whether
      // the field is quoted.
      operands.removeIf([](QChar c) { return c.unicode() >= 128; });
      return (_QuoteCsvField(opcode) + "," + operands).toStdString();
    }
    // ASCII, the common case, without QString: the same steps on bytes.
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const std::string_view text(bytes, size);
    size_t from = 0;
    while (from < size && space(text[from])) from++;
    std::string_view opcode;
    if (from < size) {
      // The opcode ends at a blank only, while leading and trailing space includes tabs and line
      // ends. "add r0, r1" gives the opcode "add" and, once trimmed, the operands "r0, r1".
      const size_t blank = text.find(' ', from + 1);
      opcode = text.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from);
    }
    std::string operands;
    // A text that is empty or all white space has no opcode. Searching for an empty string would
    // match everywhere without advancing, so the loop below must not run for it.
    if (opcode.empty()) {
      operands.assign(text);
    } else {
      // Copies the pieces between the matches; the last piece runs to the end of the text and ends
      // the loop.
      for (size_t at = 0;;) {
        const size_t hit = text.find(opcode, at);
        operands.append(text.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
        if (hit == std::string_view::npos) break;
        at = hit + opcode.size();
      }
    }
    size_t b = 0, e = operands.size();
    while (b < e && space(operands[b])) b++;
    while (e > b && space(operands[e - 1])) e--;
    std::string out;
    out.reserve(size + 8);
    // Quoted opcodes are kept apart from whole texts, so a new text with a known opcode does not
    // repeat the number test for it.
    auto quoted = m_opcodes.find(std::string(opcode));
    if (quoted == m_opcodes.end())
      quoted = m_opcodes.emplace(std::string(opcode), _QuoteCsvField(QString::fromLatin1(opcode.data(), qsizetype(opcode.size()))).toStdString()).first;
    out += quoted->second;
    out += ',';
    _AppendQuotedAscii(std::string_view(operands).substr(b, e - b), out);
    return out;
  }
  // _QuoteCsvField of an ASCII text.
  static void _AppendQuotedAscii(std::string_view text, std::string& out) {
    if (!_AlwaysQuoted(text)) {
      // STR_QuoteCsvField: empty and enclosed texts stay, and so do numbers;
      // only a text that starts like one can be a number.
      if (text.empty() || (text.size() >= 2 && text.front() == '"' && text.back() == '"')) {
        out.append(text);
        return;
      }
      // Only these first characters can begin a number, so just those texts pay for the conversion
      // to QString and the full test. One starting with "r" goes straight to the quoting below.
      const char c = text.front();
      if ((c >= '0' && c <= '9') || c == 'x' || c == 'X' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
          c == '-') {
        out += STR_QuoteCsvField(QString::fromLatin1(text.data(), qsizetype(text.size()))).toStdString();
        return;
      }
    }
    out += '"';
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  std::vector<TEXT_SLOT> m_slots;  // at most half used
  size_t m_mask = 0;
  size_t m_count = 0;
  std::string m_store;
  std::unordered_map<std::string, std::string> m_opcodes;  // opcode -> its quoted field
};

// The source locations of a range's addresses, read in address order.
class CSrcLocWalk {
 public:
  // Fetches the location runs for the whole range once, so that most lookups need not search. At()
  // moves forward through them and never back, hence addresses must be passed in ascending order.
  CSrcLocWalk(U64 start, U64 end) : m_runs(ELF_GetSrcLocRuns(start, end)) {}
  CSrcLoc At(U64 addr) {
    while (m_next < m_runs.size() && m_runs[m_next].end <= addr) m_next++;
    // The end of a run is exclusive. An address in a gap between runs, or behind the last one, is
    // looked up singly.
    if (m_next < m_runs.size() && m_runs[m_next].start <= addr) return m_runs[m_next].loc;
    return ELF_GetSrcLocAtAddr(addr);
  }

 private:
  const ELF_SRCLOC_RUNS m_runs;
  size_t m_next = 0;
};
}  // namespace

// Returns 0 after a complete export and -1 otherwise. Ranges and path are checked before the file
// is opened, so a refused export does not empty an existing file.
int CDisassemblyExportDialog::ExportAsCsv() {
  const QString path = GetFilePath();
  const QList<ADDR_RANGE> ranges = GetExportRanges();
  if (ranges.isEmpty()) return -1;
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) {
    LOG_GuiError(QString::fromUtf8(MSG_Format(17, nullptr, 0)));
    return -1;
  }
  QFile file;
  VxFile::SetFileName(path, file);
  if (!VxFile::OpenFile(QIODevice::WriteOnly | QIODevice::Text, file)) return -1;
  EXPORT_PROGRESS progress;
  // From here on the destructor ends the progress and restores the cursor on any return; the
  // returns above happen before either was started.
  progress.started = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  U64 total = 0;
  for (const ADDR_RANGE& r : ranges) total += r.size;
  CODE_ProgressStart(QString::fromUtf8(MSG_Format(191, nullptr, 0)), U32(total));
  CODE_ProgressValue(1);
  // Must run before the rows, which take their instruction texts from the cache and leave the
  // fields empty when none is found.
  PrepareInstCache();
  CCsvWriter csv(file);
  COpcodeFields opcodes;
  csv.Append(QByteArrayLiteral("Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n"));
  // Both values carry over from row to row and from range to range, so Label and Source are filled
  // in only where they change.
  ELF_SYM_HANDLE prevSym = 0;
  CSrcLoc prevLoc(0, 0);
  const int digits = DASM_AddrDigits();
  U64 done = 0;
  // Pending events (repaints, timers, the progress) run every few
  // milliseconds rather than after every row: the export stays responsive
  // and the rows are not held up by the event loop.
  enum { _EVENTS_MS = 10 };
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  int rowsSinceCheck = 0;  // the clock is read every 64 rows
  bool ok = true;
  for (int i = 0; i < ranges.size() && ok; ++i) {
    const ADDR_RANGE& r = ranges[i];
    if (r.start == ~0ull || (r.start == 0 && r.size == 0)) continue;
    // An empty line separates the ranges in the file.
    if (i >= 1) csv.Append('\n');
    const U64 end = r.start + r.size < r.start ? ~0ull : r.start + r.size;
    U64 x = r.start;
    CSrcLocWalk locs(r.start, end);
    // Limits a range to 30000 rows; the export then goes on with the next range.
    for (int j = 0; j < 30000 && ok; ++j) {
      // Every row gets its own encoding: a failed one leaves the field empty
      // rather than repeating the row before.
      char enc[513] = {0};
      if (Core::GetInstText(x, enc) < 0) enc[0] = 0;
      const U32 len = Core::GetInstLen(x);
      csv.Append(U64(j + 1), 5);
      csv.Append(',');
      const char* hex = STR_HexDigitsC(x, digits, false);
      csv.Append(hex, strlen(hex));
      csv.Append(',');
      csv.AppendLatin1(enc);
      csv.Append(',');
      csv.Append(U64(len), 0);
      csv.Append(',');
      csv.Append(ELF_GetCodeLabel(x, false));
      csv.Append(',');
      opcodes.AppendAt(x, csv);
      csv.Append(',');
      // The first row of a range asks for the function at its address; later rows, or a first row
      // without one, use the ELF symbol there.
      ELF_SYM_HANDLE sym = j == 0 ? ELF_GetFuncAtAddr(x, true) : 0;
      if (sym == 0) sym = ELF_GetElfSymAtAddr(x);
      if (sym != prevSym) csv.AppendField(ELF_GetSymDisplayName(sym));
      prevSym = sym;
      csv.Append(',');
      const CSrcLoc loc = locs.At(x);
      if (loc.fileNo != prevLoc.fileNo || loc.line != prevLoc.line)
        csv.AppendField(CODE_GetSourceLine(loc, true).trimmed());
      prevLoc = loc;
      csv.Append('\n');
      // Writes only once the buffer has reached its limit. A failed write ends both loops through
      // ok.
      ok = csv.Flush(false);
      // An unknown length of 0 counts as 2 bytes, so the walk always moves forward.
      const U64 step = len ? len : 2;
      done += step;
      if (++rowsSinceCheck >= 64) {
        rowsSinceCheck = 0;
        if (sinceEvents.elapsed() >= _EVENTS_MS) {
          CODE_ProgressValue(U32(done));
          // User input is held back so that the user cannot operate the dialog or start something
          // else in the middle of the export.
          QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
          sinceEvents.restart();
        }
      }
      // Stops at the end of the range, and also when the next address would wrap around to a low
      // one, which would otherwise pass the first test.
      if (x + step >= end || x + step < x) break;
      x += step;
    }
  }
  CODE_ProgressValue(U32(done));
  // Flush stands on the left so that it runs whatever ok holds.
  ok = csv.Flush(true) && ok;
  if (file.objectName() != "VirtualFile") {
    // Data still buffered by the file may fail to reach the disk only now, so flushing and closing
    // are both checked before success is reported. A file with the object name "VirtualFile" is
    // left open.
    ok = ok && file.flush();
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
  }
  if (!ok) {
    LOG_GuiError("Cannot export disassembly data: writing " + file.fileName() + " failed");
    return -1;
  }
  emit FileExported(file.fileName());
  return 0;
}

// --- assembler source ------------------------------------------------------------------------------

int CDisassemblyExportDialog::ExportAsAsm() {
  QString error;
  const QString path = GetFilePath();
  // Only the path and the NOP filter are passed on; the entity and address fields play no part. A
  // failure without an error text returns -1 without a message.
  const int result = DASM_ExportAsm(path, checkBoxFilterTrailingNOPs->isChecked(), &error);
  if (result < 0) {
    if (!error.isEmpty()) LOG_GuiWarning(error);
    return -1;
  }
  emit FileExported(path);
  return 0;
}
