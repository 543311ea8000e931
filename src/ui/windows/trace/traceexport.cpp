// traceexport.cpp: the export dialog (its form is traceexport.ui) and the CSV
// writer of the trace.
#include "ui/windows/trace/traceexport.h"

#include <QApplication>
#include <QHash>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>

#include "core/coremodule.h"
#include "core/instwalk.h"
#include "foundation/app/appenv.h"
#include "foundation/app/appvars.h"
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/numparse.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"
#include "trace/itrace.h"
#include "ui/widgets/helpers.h"
#include "ui/widgets/messagebox.h"
#include "ui/widgets/style.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/trace_hooks.h"
#include "ui/windows/trace/traceitem.h"
#include "ui_traceexport.h"

// Writes the trace to a CSV file and lets the user pick the file and the row count. The dialog
// offers a dated default name, checks the path every 100 ms while it is visible, and asks before
// overwriting. WriteFile reads the count from the dialog's box and the row and section totals from
// its public fields, so a caller must fill those in first. It walks the rows from the halt row on,
// works out address-dependent columns once per address, and collects the text in a buffer that
// goes to the file in blocks.
CInstTraceExportDialog::CInstTraceExportDialog(QWidget* parent, Qt::WindowFlags flags) : CDialog(parent, flags) {
  Ui::InstTraceExportDialog f;
  f.setupUi(this);
  editBoxInstCnt = f.editBoxInstCnt;
  editBoxFile = f.editBoxFile;
  buttonSelectFile = f.buttonSelectFile;
  buttonBox = f.buttonBox;
  // What the designer file leaves to the program: the file edit's frameless
  // look inside its framed row.
  GUI_SetFrameless(editBoxFile);
  connect(buttonBox, &QDialogButtonBox::accepted, this, &CInstTraceExportDialog::accept);
  connect(buttonBox, &QDialogButtonBox::rejected, this, &CInstTraceExportDialog::reject);
  GUI_InitDialog(this);
  validateTimer = new QTimer(this);
  validateTimer->setInterval(100);
  validateTimer->setSingleShot(true);
  connect(validateTimer, &QTimer::timeout, this, &CInstTraceExportDialog::OnValidateTimerTimeout);
  connect(buttonSelectFile, &QToolButton::clicked, this, &CInstTraceExportDialog::OnButtonSelectFileClicked);
}

// The path as it will be used: macros expanded, then cleaned. The validity check, the overwrite
// question and the file dialog go through here, so they judge the same path.
QString CInstTraceExportDialog::GetFilePath() const {
  return VxFile::CleanPath(CFileFinder::ExpandMacros(editBoxFile->text()));
}

QString CInstTraceExportDialog::GetDefaultFileName() {
  return QStringLiteral("Zelta_Instruction_Trace_") + STR_FormatDateYYMMDD(QDate::currentDate()) +
         QStringLiteral(".csv");
}

U64 CInstTraceExportDialog::GetMaxCount() const {
  bool ok = false;
  const double v = STR_ParseDouble(editBoxInstCnt->text().remove(QLatin1Char(',')), 1, &ok);
  // Written as !(v > 0) so that a NaN also gives 0, as negative and zero counts do.
  if (!ok || !(v > 0)) return 0;
  // Converting a double that does not fit in 64 bits is undefined in C++, so from 1.8e19, just
  // below 2^64, the largest value is returned.
  return v >= 1.8e19 ? ~0ull : (U64)v;
}

// Each showing sets a fresh default path, replacing what was typed earlier. If the default
// directory gives no valid path, the bare file name is used.
void CInstTraceExportDialog::showEvent(QShowEvent* event) {
  CDialog::showEvent(event);
  QString path = QDir(APP_GetDefaultDir(QString())).filePath(GetDefaultFileName());
  if (!VxFile::IsValidFilePath(path)) path = GetDefaultFileName();
  editBoxFile->setText(path);
  OnValidateTimerTimeout();
  resize(55 * GUI_GetTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
  GUI_CenterOnParent(this);
  validateTimer->start();
}

void CInstTraceExportDialog::hideEvent(QHideEvent* event) {
  validateTimer->stop();
  CDialog::hideEvent(event);
}

// Checks the path and rearms itself: the timer is single shot, so each run starts the next while
// the dialog is visible. An empty path leaves OK enabled.
void CInstTraceExportDialog::OnValidateTimerTimeout() {
  const QString path = GetFilePath();
  if (QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok))
    ok->setEnabled(path.isEmpty() || VxFile::IsValidFilePath(path));
  if (isVisible()) validateTimer->start();
}

void CInstTraceExportDialog::OnButtonSelectFileClicked() {
  // The file dialog's own overwrite question is turned off because accept asks it; otherwise the
  // user would answer twice.
  const QString chosen = QFileDialog::getSaveFileName(
      GUI_GetMainWindow(), QStringLiteral("Export Instruction Trace Data"), GetFilePath(),
      VxFile::GetCsvFileFilter() + QStringLiteral(";;") + VxFile::GetAllFilesFilter(), nullptr,
      QFileDialog::DontConfirmOverwrite);
  activateWindow();
  if (!chosen.isEmpty()) editBoxFile->setText(chosen);
  OnValidateTimerTimeout();
}

// Any answer but 1 leaves the dialog open so that another name can be given.
void CInstTraceExportDialog::accept() {
  const QString path = GetFilePath();
  if (VxFile::FileExists(path) && CMessageBox::ConfirmOverwrite(VxFile::GetFileName(path)) != 1)
    return;
  CDialog::accept();
}

QString TRACEEXPORT_OperandsField(const QString& text, const QString& opcode) {
  QString operands = text;
  if (!opcode.isEmpty()) {
    // indexOf finds the first occurrence: "B loop_B" with opcode "B" leaves "loop_B", since the
    // text before the match is empty. A match that follows other text is left alone.
    const int at = operands.indexOf(opcode);
    // The opcode is the text's first word: it goes once, where it stands.
    if (at >= 0 && operands.left(at).trimmed().isEmpty()) operands.remove(at, opcode.length());
  }
  QString quoted = STR_QuoteCsvField(operands.trimmed());
  QString ascii;
  ascii.reserve(quoted.size());
  for (QChar c : quoted)
    if (c.unicode() < 0x80) ascii += c;
  return ascii;
}

namespace {

const char* _Unit() {
  switch (APPVAR_Get(PREF_TIMESTAMP_FORMAT)) {
    case 1: return "#Insts";
    case 2: return "Cycles";
    case 3: return "s";
    default: return "";
  }
}

// Ends the progress display and the wait cursor on every way out.
struct _EXPORT_BUSY {
  // Cursor overrides form a stack in Qt, so this takes back the one WriteFile set and leaves the
  // caller's in place.
  ~_EXPORT_BUSY() {
    TRACEWIN_ProgressEnd();
    QApplication::restoreOverrideCursor();
  }
};

}  // namespace

namespace {

// The columns of a row that depend on its address alone: from the comma
// after the timestamp to the comma before the label, and what the label and
// source columns need.
struct _ExportAddrInfo {
  QByteArray fixed;      // ",address,encoding,length,type,opcode,operands,"
  ELF_SYM_HANDLE sym;    // the symbol at the address
  bool funcStart;        // a function holds the address (the section's first row names it)
  CSrcLoc loc;           // the source line
  QByteArray source;     // the quoted line text, empty without a line
  _ExportAddrInfo() : sym(0), funcStart(false), loc(0, 0) {}
  _ExportAddrInfo(U64 a, int digits) : sym(0), funcStart(false), loc(0, 0) {
    // Values from the first marker up are not treated as instructions: they get length 0 and empty
    // encoding, type, opcode and operands, so the row keeps its column count.
    const bool known = a < TRACEITEM_FIRST_MARKER;
    QString line = QStringLiteral(",");
    line += QString::fromLatin1(STR_HexDigitsC(a, digits, false));
    line += QLatin1Char(',');
    char enc[513] = {0};
    if (!known || Core::GetInstText(a, enc) < 0) enc[0] = 0;
    line += QString::fromLatin1(enc).remove(QLatin1Char(' '));
    line += QLatin1Char(',');
    line += QString::number(known ? Core::GetInstLen(a) : 0);
    line += QLatin1Char(',');
    if (known) line += ELF_GetCodeLabel(a, false);
    line += QLatin1Char(',');
    // Has to come before INSTWALK_GetCachedText, which reads from the cache.
    TRACEITEM_EnsureCached(a);
    const QString text = known ? INSTWALK_GetCachedText(a) : QString();
    const QString opcode = STR_GetFirstWord(text);
    line += STR_QuoteCsvField(opcode);
    line += QLatin1Char(',');
    line += TRACEEXPORT_OperandsField(text, opcode);
    line += QLatin1Char(',');
    fixed = line.toUtf8();
    if (known) {
      sym = ELF_GetElfSymAtAddr(a);
      funcStart = ELF_GetFuncAtAddr(a, true) != 0;
      loc = ELF_GetSrcLocAtAddr(a);
      if (loc.IsValid()) source = STR_QuoteCsvField(TRACEITEM_GetLineText(loc)).toUtf8();
    }
  }
};

}  // namespace

int CInstTraceExportDialog::WriteFile(CInstTraceExportDialog* dialog, const QString& path) {
  if (!dialog) return -1;
  QFile file;
  VxFile::SetFileName(path, file);
  if (!path.isEmpty() && !VxFile::IsValidFilePath(path)) {
    LOG_GuiError(QString::fromUtf8(MSG_Format(19, nullptr, 0)));
    return -1;
  }
  if (!VxFile::OpenFile(QIODevice::WriteOnly | QIODevice::Text, file)) return -1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  _EXPORT_BUSY busy;
  TRACEWIN_ProgressStart(QString::fromUtf8(MSG_Format(194, nullptr, 0)), 100);
  TRACEWIN_ProgressValue(0);
  TRACEWIN_ProgressValue(1);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  U64 maxCount = dialog->GetMaxCount();
  if (maxCount == 0) maxCount = (U64)APPVAR_Get(VAR_TRACE_MAX_INST_CNT);
  // With a count of 500 and 120 rows, N is 120; with no rows it is 0 and the file holds the header
  // line alone.
  const U64 N = std::min<U64>(maxCount, dialog->availableRows);
  QByteArray out;
  out.reserve(1 << 20);
  bool ok = true;
  // Writes in blocks of at least 256 KiB unless forced. A short write clears ok, which ends both
  // loops and makes later calls do nothing.
  auto flush = [&](bool always) {
    if (!ok || out.isEmpty() || (!always && out.size() < (1 << 18))) return;
    ok = VxFile::WriteData(out.constData(), out.size(), file) == out.size();
    out.clear();
  };
  out += "Timestamp[";
  out += _Unit();
  out += "],Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n";
  const int digits = 2 * TRACEITEM_AddrBytes();
  QHash<U64, _ExportAddrInfo> infos;
  QHash<ELF_SYM_HANDLE, QByteArray> names;
  // Counts as the trace store does: -1 is the halt row and 0 the newest stored instruction, so i +
  // 1 is the number of rows written so far.
  I64 i = -1;
  int progress = 1;
  for (I32 s = 0; s < dialog->sectionCount && (U64)(i + 1) < N && ok; ++s) {
    const I32 n = ITVIEW_GetSectionInstCount(s);
    if (n <= 0) continue;
    if (i >= 0) out += '\n';
    // Reset per section, so label and source can be written again at its start even when the
    // section before ended in the same ones.
    ELF_SYM_HANDLE prevSym = 0;
    CSrcLoc prevLoc(0, 0);
    for (I32 r = 0; r < n && (U64)(i + 1) < N && ok; ++r) {
      const U64 a = i < 0 ? ITVIEW_GetInstAddr(0) : ITRACE_GetInst((U64)i);
      // What a row shows of its address is worked out once per address: a
      // trace runs the same instructions over and over.
      auto found = infos.constFind(a);
      if (found == infos.constEnd()) found = infos.insert(a, _ExportAddrInfo(a, digits));
      // The reference holds while the row is written because nothing is inserted into infos until
      // the next row.
      const _ExportAddrInfo& info = found.value();
      out += ITVIEW_GetTimestampText(i, false, nullptr).toUtf8();
      out += info.fixed;
      // The first row of a section gets no label when no function holds its address. Later rows
      // write the label when the symbol differs from the row before: symbols 5, 5, 7 give a label,
      // an empty field and another label.
      const ELF_SYM_HANDLE sym = r == 0 && !info.funcStart ? 0 : info.sym;
      if (sym != prevSym) {
        auto name = names.constFind(sym);
        if (name == names.constEnd())
          name = names.insert(sym, STR_QuoteCsvField(ELF_GetSymDisplayName(sym)).toUtf8());
        out += name.value();
      }
      prevSym = sym;
      out += ',';
      // The source text goes out when file or line changes, so consecutive instructions of one
      // line show it once.
      if (info.loc.fileNo != prevLoc.fileNo || info.loc.line != prevLoc.line) out += info.source;
      prevLoc = info.loc;
      out += '\n';
      flush(false);
      ++i;
      const int value = N ? (int)((U64)(i + 1) * 100 / N) + 1 : 100;
      if (value != progress) {
        progress = value;
        TRACEWIN_ProgressValue(value);
        // User input stays queued here, so a click cannot start another action in the middle of
        // the file.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      }
    }
  }
  flush(true);
  if (file.objectName() != QStringLiteral("VirtualFile")) {
    // Buffered data may fail to reach the disk as late as flush or close, so the error state is
    // checked after both before success is reported.
    ok = file.flush() && ok;
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
  }
  if (!ok) {
    const QString reason = file.errorString().isEmpty() ? QString::fromLocal8Bit(strerror(errno)) : file.errorString();
    LOG_GuiError(QStringLiteral("Cannot export instruction trace data: writing %1 failed: %2")
                     .arg(file.fileName(), reason));
    return -1;
  }
  emit dialog->FileExported(file.fileName());
  return 0;
}
