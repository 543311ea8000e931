// hexclipboard.cpp: the hex editor's commands that move memory contents:
// the four copy formats and paste through the clipboard, and fill, load and
// save through the memory range dialog. Fill, load and save report the
// equivalent script command line; large ranges move in 1 MiB chunks.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "device/device.h"
#include "foundation/files/vxfile.h"
#include "ui/windows/memory/hexeditor.h"
#include "ui/windows/memory/memdialog.h"

namespace {

const U64 _hexChunk = 1024 * 1024;          // bytes moved per host call
const U64 _hexMaxTransfer = 1000000000;     // fill, load and save refuse more, as the commands do
const U64 _hexMaxCopy = 16 * 1024 * 1024;   // copies refuse larger selections

const char* const _noDataToCopy = "Copy action could not be performed: no data to copy";

// The wait cursor for the lifetime of the object.
struct HexWaitCursor {
  HexWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~HexWaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString _HexArg(U64 v) { return QStringLiteral("0x") + QString::number(v, 16); }

bool _HexPrintable(U8 c, U8 status) {
  return status == 0 && !(c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD);
}

}  // namespace

// ---- reading the selection ------------------------------------------------------------------

// The selection's lines as the copies read them: the first line start, the
// line count and the bytes of all lines (data and status). False when there
// is nothing to build lines from.
struct HexSelectionLines {
  U64 lo = 0, hi = 0, first = 0, lines = 0;
  U32 b = 0;
  std::vector<U8> data, status;
};

static bool _ReadSelectionLines(CHexEditor* e, U32 b, HexSelectionLines* s, const std::function<I64(U64, U64, U8*, U8*)>& read) {
  if (e->selLength == 0 || b == 0 || b < e->bytesPerItem) return false;
  s->b = b;
  s->lo = std::min(e->selAnchor, e->selEnd);
  s->hi = s->lo + e->selLength - 1;
  const U64 startMod = e->buffer.start % b;
  auto lineStart = [&](U64 a) { return a - (a % b + b - startMod) % b; };
  s->first = lineStart(s->lo);
  s->lines = (lineStart(s->hi) - s->first) / b + 1;
  const U64 span = s->lines * b;
  s->data.assign(span, 0);
  s->status.assign(span, 3);
  // One read for all lines, cut at the end of the address space.
  const U64 limit = CHexEditor::Limit();
  const U64 n = s->first > limit ? 0 : std::min<U64>(span, limit - s->first + 1);
  if (n) read(s->first, n, s->data.data(), s->status.data());
  return true;
}

QString CHexEditor::GetSelectionHexText() {
  HexSelectionLines s;
  if (!_ReadSelectionLines(this, GetBytesPerLine(), &s,
                           [this](U64 a, U64 n, U8* d, U8* st) { return ReadMemory(a, n, d, st); }))
    return QString();
  const U32 b = s.b, i = bytesPerItem, items = b / i;
  const int a2 = 2 * AddressSize();
  QStringList out;
  char digits[24];
  for (U64 l = 0; l < s.lines; l++) {
    const U64 A = s.first + l * b;
    const U8* d = s.data.data() + l * b;
    const U8* st = s.status.data() + l * b;
    QString t;
    t.reserve(int(3 * b + b / 8));
    for (U32 k = 0; k < items; k++) {
      const U8* p = d + k * i;
      if (st[k * i] == 3 || st[k * i] == 1) {
        t.append(QString(int(2 * i), QLatin1Char(st[k * i] == 3 ? '.' : '-')));
      } else {
        U64 v = 0;
        for (U32 j = 0; j < i; j++) v = (v << 8) | p[bigEndian ? j : i - 1 - j];
        std::snprintf(digits, sizeof digits, "%0*llX", int(2 * i), (unsigned long long)v);
        t.append(QLatin1String(digits));
      }
      t.append(QLatin1Char(' '));
      if (k + 1 < items && ((k + 1) * i) % (U32)groupSize == 0) t.append(QLatin1Char(' '));
    }
    t.chop(1);
    // The cuts: from the first digit of the leftmost selected byte to the
    // low digit of the rightmost one.
    const U64 from = std::max(A, s.lo), to = std::min(A + b - 1, s.hi);
    if (l + 1 == s.lines) {
      int f = 0;
      for (U64 x = from; x <= to; x++) f = std::max(f, (int)GetItemColumn(x, 1));
      t.truncate(std::max(0, f - a2 - 1));
    }
    if (l == 0) {
      int c = 0x7FFFFFFF;
      for (U64 x = from; x <= to; x++) c = std::min(c, (int)GetItemColumn(x, 0));
      t.remove(0, std::max(0, c - a2 - 2));
    }
    out << t;
  }
  return out.join(QLatin1Char('\n'));
}

QString CHexEditor::GetSelectionText() {
  HexSelectionLines s;
  if (!_ReadSelectionLines(this, GetBytesPerLine(), &s,
                           [this](U64 a, U64 n, U8* d, U8* st) { return ReadMemory(a, n, d, st); }))
    return QString();
  QStringList out;
  for (U64 l = 0; l < s.lines; l++) {
    const U64 A = s.first + l * s.b;
    const U64 from = std::max(A, s.lo) - A, to = std::min(A + s.b - 1, s.hi) - A;
    QString t;
    t.reserve(int(to - from + 1));
    for (U64 k = from; k <= to; k++) {
      const U8 c = s.data[l * s.b + k];
      t.append(_HexPrintable(c, s.status[l * s.b + k]) ? QChar(QLatin1Char((char)c)) : QChar(QLatin1Char('.')));
    }
    out << t;
  }
  return out.join(QLatin1Char('\n'));
}

QByteArray CHexEditor::GetSelectionBytes() {
  if (selLength == 0) return QByteArray();
  QByteArray data((qsizetype)selLength, '\0');
  std::vector<U8> status(selLength, 3);
  ReadMemory(std::min(selAnchor, selEnd), selLength, (U8*)data.data(), status.data());
  return data;
}

// ---- copies and paste -----------------------------------------------------------------------

// Whether a copy may go ahead; warns when it may not.
static bool _CopyAllowed(CHexEditor* e, bool lineBased) {
  if (lineBased && e->selLength && (e->GetBytesPerLine() == 0 || e->GetBytesPerLine() < e->bytesPerItem)) {
    e->ReportWarning(QLatin1String(_noDataToCopy));
    return false;
  }
  if (e->selLength > _hexMaxCopy) {
    e->ReportWarning(QStringLiteral("Copy action could not be performed: the selection is larger than 16 MiB"));
    return false;
  }
  return true;
}

void CHexEditor::OnActionCopyTriggered() { OnActionCopyHexTriggered(); }

void CHexEditor::OnActionCopyHexTriggered() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard || !_CopyAllowed(this, true)) return;
  clipboard->setText(GetSelectionHexText());
  ReportInfo(QStringLiteral("Memory selection copied to the clipboard (format=hex)"));
}

void CHexEditor::OnActionCopyTextTriggered() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard || !_CopyAllowed(this, true)) return;
  clipboard->setText(GetSelectionText().remove(QLatin1Char('\n')));
  ReportInfo(QStringLiteral("Memory selection copied to the clipboard (format=text)"));
}

void CHexEditor::OnActionCopyBinaryTriggered() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard || !_CopyAllowed(this, false)) return;
  const QByteArray bytes = GetSelectionBytes();
  if (bytes.isEmpty()) {
    ReportWarning(QLatin1String(_noDataToCopy));
    return;
  }
  QMimeData* mime = new QMimeData;
  mime->setData(QStringLiteral("application/octet-stream"), bytes);
  clipboard->setMimeData(mime);
  ReportInfo(QStringLiteral("Memory selection copied to the clipboard (format=binary)"));
}

void CHexEditor::OnActionCopyIntListTriggered() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard || !_CopyAllowed(this, true)) return;
  const QByteArray bytes = GetSelectionBytes();
  if (bytes.isEmpty()) {
    ReportWarning(QLatin1String(_noDataToCopy));
    return;
  }
  const U32 size = bytesPerItem;
  if (size < 1 || size > 8) {
    ReportWarning(QStringLiteral("Copy action could not performed: invalid item size"));
    return;
  }
  const U64 n = (U64)bytes.size() / size, k = GetBytesPerLine() / size;
  QByteArray text;
  text.reserve(qsizetype(n * (2 * size + 4)));
  char item[24];
  const U8* p = (const U8*)bytes.constData();
  for (U64 i = 0; i < n; i++) {
    U64 v = 0;
    for (U32 j = 0; j < size; j++) v |= U64(p[i * size + j]) << (8 * j);
    std::snprintf(item, sizeof item, "0x%0*llX", int(2 * size), (unsigned long long)v);
    text.append(item);
    if ((i + 1) % k == 0) text.append(",\n");
    else if (i + 1 < n) text.append(", ");
  }
  QMimeData* mime = new QMimeData;
  mime->setData(QStringLiteral("text/plain"), text);
  clipboard->setMimeData(mime);
  ReportInfo(QStringLiteral("Memory selection copied to the clipboard (format=hex as C initializer)"));
}

// What a chunked write came to: the bytes it was to write and wrote, and
// the first address not written.
struct HexWriteOutcome {
  U64 asked = 0;
  U64 written = 0;
  U64 failedAt = ~0ull;
  bool Whole() const { return written == asked; }
  QString Text() const { return QString::fromStdString(DEVICE_ShortWriteText(written, asked, failedAt)); }
};

// Writes n bytes from a in chunks, cut at the end of the address space (with
// a warning); stops at the first chunk that falls short. The bytes come from
// get(offset, count); null stops the writes there.
static HexWriteOutcome _WriteChunked(CHexEditor* e, U64 a, U64 n, const std::function<const U8*(U64, U64)>& get) {
  const U64 limit = CHexEditor::Limit();
  if (n && (a > limit || n - 1 > limit - a)) {
    n = a > limit ? 0 : limit - a + 1;
    e->ReportWarning(QStringLiteral("the data was cut at the end of the address space"));
  }
  HexWriteOutcome out;
  out.asked = n;
  if (n == 0) {
    e->WriteMemory(a, 0, nullptr);  // reports the empty write
    return out;
  }
  for (U64 off = 0; off < n; off += _hexChunk) {
    const U64 count = std::min(_hexChunk, n - off);
    const U8* data = get(off, count);
    if (!data) {
      out.failedAt = a + off;
      return out;
    }
    U64 failedAt = ~0ull;
    const U64 written = e->WriteMemory(a + off, count, data, &failedAt);
    out.written += written;
    if (written < count) {
      out.failedAt = failedAt;
      return out;
    }
  }
  return out;
}

// A chunked write that fell short, said as the operation's failure.
static bool _ReportShort(CHexEditor* e, const char* what, const HexWriteOutcome& w) {
  if (w.Whole()) return false;
  e->ReportWarning(QLatin1String(what) + QStringLiteral(": ") + w.Text());
  return true;
}

void CHexEditor::PasteMimeData(const QString& format) {
  const QMimeData* mime = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
  if (!mime) return;
  const QByteArray data = mime->data(format);
  if (data.isEmpty()) return;
  const U64 a = textColumn ? cursorAddr : AlignToItem(cursorAddr);
  HexWaitCursor wait;
  _ReportShort(this, "failed to paste into target memory",
               _WriteChunked(this, a, (U64)data.size(),
                             [&data](U64 off, U64) { return (const U8*)data.constData() + off; }));
}

void CHexEditor::OnActionPasteTriggered() {
  if (!IsEditorEnabled()) return;
  QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  if (!mime || mime->formats().isEmpty()) return;
  QString format;
  if (mime->hasFormat(QStringLiteral("text/plain"))) format = QStringLiteral("text/plain");
  else if (mime->hasFormat(QStringLiteral("application/octet-stream")))
    format = QStringLiteral("application/octet-stream");
  if (format.isEmpty()) {
    ReportWarning(QStringLiteral("Cannot paste clipboard contents: unsupported content type"));
    return;
  }
  PasteMimeData(format);
}

void CHexEditor::OnKeyPastePressed(QKeyEvent*) { OnActionPasteTriggered(); }

// ---- fill, save and load --------------------------------------------------------------------

static bool _TransferAllowed(CHexEditor* e, U64 n) {
  if (n <= _hexMaxTransfer) return true;
  e->ReportWarning(QStringLiteral("memory operation refused: the size is larger than 1000000000 bytes"));
  return false;
}

void CHexEditor::OnActionFillTriggered() {
  if (!IsEditorEnabled()) return;
  U64 start = 0, count = 0;
  GetFillRange(&start, &count);
  std::unique_ptr<CMemDialog> dialog(new CMemDialog(this, Qt::WindowFlags(), &host));
  dialog->SetMode(MDM_FILL);
  if (count) {
    dialog->SetStartAddr(start);
    dialog->SetNumBytes(count);
  }
  dialog->SetWidth(bytesPerItem);
  dialog->UpdateControls();
  if (dialog->Run() != 1) return;
  U64 value = 0;
  CMemRangeDialog::ParseHexField(dialog->GetGenericVal(), &value);
  const U64 size = dialog->GetNumBytes(), a = dialog->GetStartAddr();
  const int w = dialog->GetWidth();
  dialog.reset();
  if (w < 1 || !_TransferAllowed(this, size)) return;
  // The pattern: the value's w low bytes, least significant first.
  const U64 chunk = std::min(size, _hexChunk);
  std::vector<U8> buffer;
  HexWriteOutcome outcome;
  {
    HexWaitCursor wait;
    outcome = _WriteChunked(this, a, size, [&](U64 off, U64 n) {
      buffer.resize(std::max<U64>(chunk, n));
      for (U64 i = 0; i < n; i++) buffer[i] = U8(value >> (8 * ((off + i) % (U64)w)));
      return (const U8*)buffer.data();
    });
  }
  // The command line stands for a fill that was done.
  if (_ReportShort(this, "failed to fill target memory", outcome)) return;
  if (w == 1)
    ReportInfo(QStringLiteral("Target.FillMemory (") + _HexArg(a) + QStringLiteral(", ") + _HexArg(size) +
               QStringLiteral(", ") + _HexArg(value & 0xFF) + QStringLiteral(");"));
  else
    ReportInfo(QStringLiteral("Target.FillMemoryEx (") + _HexArg(a) + QStringLiteral(", ") + _HexArg(size) +
               QStringLiteral(", ") + QString::number(w) + QStringLiteral(", ") + _HexArg(value) +
               QStringLiteral(");"));
}

void CHexEditor::OnActionSaveTriggered() {
  if (!IsEditorEnabled()) return;
  U64 start = 0, count = 0;
  GetFillRange(&start, &count);
  std::unique_ptr<CMemDialog> dialog(new CMemDialog(this, Qt::WindowFlags(), &host));
  dialog->SetMode(MDM_SAVE);
  if (count) {
    dialog->SetStartAddr(start);
    dialog->SetNumBytes(count);
  }
  if (dialog->Run() != 1) return;
  const QString path = dialog->GetGenericVal();
  const U64 a = dialog->GetStartAddr(), n = dialog->GetNumBytes();
  dialog.reset();
  if (host.pfConfirmFileWrite && host.pfConfirmFileWrite(path) <= 0) return;
  SaveMemory(a, n, path);
}

void CHexEditor::OnActionLoadTriggered() {
  if (!IsEditorEnabled()) return;
  const U64 start = textColumn ? cursorAddr : AlignToItem(cursorAddr);
  std::unique_ptr<CMemDialog> dialog(new CMemDialog(this, Qt::WindowFlags(), &host));
  dialog->SetStartAddr(start);
  dialog->SetMode(MDM_LOAD);
  if (dialog->Run() != 1) return;
  const QString path = dialog->GetGenericVal();
  const U64 a = dialog->GetStartAddr(), n = dialog->GetNumBytes();
  dialog.reset();
  LoadMemory(a, n, path);
}

// Opens the file of a save; null (and a warning) when it cannot be opened.
// A failed write's warning with the system's reason ("No space left on
// device"); the old file is kept as it was.
static QString _WriteFailure(const QString& what, const VxFile::CReplacingWriter& file) {
  const QString reason = file.ErrorText();
  return reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
}

static std::unique_ptr<VxFile::CReplacingWriter> _OpenSaveFile(CHexEditor* e, const QString& path) {
  std::unique_ptr<VxFile::CReplacingWriter> file(new VxFile::CReplacingWriter(path));
  if (!file->IsInPlace()) QDir().mkpath(QFileInfo(path).absolutePath());
  if (!file->Open()) {
    e->ReportWarning(_WriteFailure(QStringLiteral("could not open file for writing"), *file));
    return nullptr;
  }
  return file;
}

static QString _SaveLine(const QString& path, U64 a, U64 n) {
  return QStringLiteral("Target.SaveMemory (\"") + path + QStringLiteral("\", ") + _HexArg(a) + QStringLiteral(", ") +
         _HexArg(n) + QStringLiteral(");");
}

void CHexEditor::SaveMemory(U64 a, U64 n, const QString& path) {
  if (!_TransferAllowed(this, n)) return;
  const QString expanded = host.pfExpandFilePath ? host.pfExpandFilePath(path) : path;
  HexWaitCursor wait;
  // Every chunk is read whole before anything is written, so a short read
  // leaves no file behind; the chunks then go to the file one by one.
  std::unique_ptr<VxFile::CReplacingWriter> file;
  std::vector<U8> data(std::min(n, _hexChunk)), status(data.size());
  for (U64 off = 0; off < n || (n == 0 && !file); off += _hexChunk) {
    const U64 count = std::min(_hexChunk, n - off);
    if (count) {
      std::fill(data.begin(), data.end(), 0);
      std::fill(status.begin(), status.end(), 3);
      if ((U64)ReadMemory(a + off, count, data.data(), status.data()) != count) {
        if (file) file->Cancel();
        ReportWarning(QStringLiteral("failed to save memory data: not all bytes were sucessfully read from the target"));
        return;
      }
    }
    if (!file && !(file = _OpenSaveFile(this, expanded))) return;
    if (count && !file->Write((const char*)data.data(), (qint64)count)) {
      const QString text = _WriteFailure(QStringLiteral("could not write file"), *file);
      file->Cancel();
      ReportWarning(text);
      return;
    }
    if (n == 0) break;
  }
  if (!file->Commit()) {
    ReportWarning(_WriteFailure(QStringLiteral("could not write file"), *file));
    return;
  }
  ReportInfo(_SaveLine(expanded, a, n));
}

void CHexEditor::WriteMemoryFile(U64 a, const QByteArray& data, const QString& path) {
  const QString expanded = host.pfExpandFilePath ? host.pfExpandFilePath(path) : path;
  std::unique_ptr<VxFile::CReplacingWriter> file = _OpenSaveFile(this, expanded);
  if (!file) return;
  if (!file->Write(data.constData(), data.size()) || !file->Commit()) {
    const QString text = _WriteFailure(QStringLiteral("could not write file"), *file);
    file->Cancel();
    ReportWarning(text);
    return;
  }
  ReportInfo(_SaveLine(expanded, a, (U64)data.size()));
}

void CHexEditor::LoadMemory(U64 a, U64 n, const QString& path) {
  const QString expanded = host.pfExpandFilePath ? host.pfExpandFilePath(path) : path;
  QFile file(expanded);
  if (!file.open(QIODevice::ReadOnly)) {
    ReportWarning(QStringLiteral("could not open file for reading"));
    return;
  }
  if (!_TransferAllowed(this, n)) return;
  // Only the file's bytes are written, however large the size asked for.
  const U64 length = file.size() > 0 ? (U64)file.size() : 0;
  if (length < n) ReportWarning(QStringLiteral("the file holds fewer bytes than the size to load"));
  const U64 count = std::min(n, length);
  HexWriteOutcome outcome;
  {
    HexWaitCursor wait;
    QByteArray chunk;
    bool readFailed = false;
    outcome = _WriteChunked(this, a, count, [&](U64, U64 want) -> const U8* {
      chunk = file.read((qint64)want);
      // A file that shrank since it was measured ends the load.
      if ((U64)chunk.size() != want) {
        readFailed = true;
        return nullptr;
      }
      return (const U8*)chunk.constData();
    });
    if (readFailed) ReportWarning(QStringLiteral("could not read file"));
    else if (_ReportShort(this, "failed to load memory data", outcome)) return;
  }
  // The command line stands for a load of the whole file: a part of it is
  // said as such.
  if (outcome.written < length) {
    ReportWarning(QStringLiteral("%1 of the file's %2 bytes were loaded").arg(outcome.written).arg(length));
    return;
  }
  ReportInfo(QStringLiteral("Target.LoadMemory (\"") + expanded + QStringLiteral("\", ") + _HexArg(a) +
             QStringLiteral(");"));
}
