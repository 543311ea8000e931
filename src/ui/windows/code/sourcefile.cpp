// sourcefile.cpp: the record of one source document: identity and code
// figures from the program information, decoding of the file's bytes and its
// line-end format.
#include "ui/windows/code/sourcefile.h"

#include <QHash>
#include <QStringDecoder>
#include <QTextCodec>

#include "foundation/files/filefinder.h"
#include "foundation/files/vxfile.h"
#include "foundation/os/alloc.h"
#include "foundation/text/str.h"
#include "proginfo/proginfo.h"

CSourceFile::CSourceFile() = default;

CSourceFile::CSourceFile(const QString& p) {
  if (p.isEmpty()) return;
  exists = VxFile::FileExists(p);
  path = p;
  cleanPath = VxFile::CleanPath(p);
  const int no = ELF_GetFileNo(p);
  fileNo = no == -1 ? 0xFFFFFFFFu : static_cast<U32>(no);  // numbers are hashes: only -1 means none
  fileName = VxFile::GetFileName(p);
  aliasFileName = fileName;
  const QMap<QString, QString>& aliases = CFileFinder::Instance()->GetFileAliases();
  for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it) {
    if (it.value() == cleanPath || it.value() == p) {
      aliasFileName = VxFile::GetFileName(it.key());
      break;
    }
  }
  extension = VxFile::GetExtension(p).toLower();
  typeName = VxFile::GetFileTypeName(extension).toLower();
  if (no != -1) {
    const CAddrRange r = ELF_GetFileAddrRange(fileNo);
    codeStart = r.start;
    codeEnd = r.start + r.size < r.start ? ~0ull : r.start + r.size;
    codeSize = ELF_GetFileCodeSize(fileNo);
  } else {
    codeStart = 0;
    codeEnd = 0;
  }
  cursor = QPoint(0, 0);
  noCode = codeStart >= codeEnd && !VxFile::IsHeaderFile(p);
}

U64 CSourceFile::InstCount() const {
  if (!instCountKnown) {
    instCount = ELF_GetFileInstCount(fileNo);
    instCountKnown = true;
  }
  return instCount;
}

U32 CSourceFile::CodeLineCount() const {
  const I64 lines = fileNo == 0xFFFFFFFFu ? 0 : ELF_GetFileCodeLineCount(fileNo);
  return lines > 0 ? static_cast<U32>(lines) : 0;
}

U32 CSourceFile::ClassifyLineEnds(const QString& text) {
  // The kind of the first line feed after the first character decides; any
  // other line end anywhere in the text (the other kind, or a carriage
  // return alone) makes the format mixed, so that saving asks instead of
  // silently rewriting lines that were not edited.
  // Without a carriage return only line feeds can end lines.
  if (!text.contains(QLatin1Char('\r')))
    return text.indexOf(QLatin1Char('\n'), 1) > 0 ? static_cast<U32>(EOL_FORMAT_UNIX) : static_cast<U32>(EOL_FORMAT_MAC);
  int kind = -1;  // EOL_FORMAT_WIN or EOL_FORMAT_UNIX
  bool loneCr = false;
  const int n = static_cast<int>(text.size());
  for (int i = 0; i < n; i++) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r')) {
      if (i + 1 >= n || text[i + 1] != QLatin1Char('\n')) loneCr = true;
      continue;
    }
    if (c != QLatin1Char('\n') || i == 0) continue;
    const int k = text[i - 1] == QLatin1Char('\r') ? EOL_FORMAT_WIN : EOL_FORMAT_UNIX;
    if (kind < 0) kind = k;
    else if (k != kind) return EOL_FORMAT_NONE;
  }
  if (kind < 0) return EOL_FORMAT_MAC;
  return loneCr ? static_cast<U32>(EOL_FORMAT_NONE) : static_cast<U32>(kind);
}

enum { _MIB_UTF8 = 106, _LARGE_TEXT_BYTES = 1 << 20 };

// The UTF-8 bytes of a large file decoded as the UTF-8 codec decodes them,
// into a text whose pages are made present at once, in large pages where
// they come fast (a 16-bit text of many MB is otherwise made present one
// fault per page as the decoder writes it). Whether some bytes were no
// UTF-8.
static QString _DecodeLargeUtf8(const QByteArray& bytes, bool& invalid) {
  // UTF-8 never gives more 16-bit units than it has bytes.
  QString text(bytes.size(), Qt::Uninitialized);
  SYS_MEM_Populate(text.data(), size_t(bytes.size()) * sizeof(QChar));
  QStringDecoder decoder(QStringDecoder::Utf8);
  QChar* end = decoder.appendToBuffer(text.data(), bytes);
  text.truncate(end - text.constData());
  // Bytes of many-byte characters leave room that was made present: a text
  // much shorter than its bytes is copied to its own size.
  if (text.size() < bytes.size() - bytes.size() / 16) text.squeeze();
  invalid = decoder.hasError();
  return text;
}

void CSourceFile::SetTextFromBytes(const QByteArray& bytes) {
  contentHash = static_cast<I32>(qHash(bytes));
  QTextCodec* codec = QTextCodec::codecForLocale();
  QTextCodec::ConverterState state;
  QString decoded;
  bool invalid = false;
  if (codec && codec->mibEnum() == _MIB_UTF8 && bytes.size() >= _LARGE_TEXT_BYTES) {
    decoded = _DecodeLargeUtf8(bytes, invalid);
  } else if (codec) {
    decoded = codec->toUnicode(bytes.constData(), static_cast<int>(bytes.size()), &state);
    invalid = state.invalidChars > 0;
  }
  if (!codec || invalid) {
    codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("ISO-8859-1"));
    decoded = codec->toUnicode(bytes);
  }
  codecName = codec ? QString::fromLatin1(codec->name()) : QString();
  // The decoders drop a byte-order mark; the saved file gets it back.
  if (!decoded.isEmpty() && decoded[0] == QChar(0xFEFF)) decoded.remove(0, 1);
  bom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
  eolFormat = ClassifyLineEnds(decoded);
  // Text without a carriage return already has the line ends kept; a text
  // of line feeds alone has none.
  const bool cr = eolFormat != EOL_FORMAT_UNIX && decoded.contains(QLatin1Char('\r'));
  text = cr ? STR_ConvertLineEnds(decoded, STR_LINE_END_UNIX) : decoded;
  lineStarts.clear();
  lineStarts.append(-1);
  const QStringView view(text);
  for (qsizetype i = view.indexOf(u'\n'); i >= 0; i = view.indexOf(u'\n', i + 1))
    lineStarts.append(static_cast<I32>(i));
}

QString CSourceFile::GetTextLine(U32 n) const {
  // A line past the last one has no text (not the first line's).
  const qsizetype count = lineStarts.size();
  if (n == 0 || static_cast<I64>(n) - 1 >= count) return QString();
  const I64 s = lineStarts[static_cast<qsizetype>(n) - 1];
  const I64 e = static_cast<I64>(n) < count ? lineStarts[static_cast<qsizetype>(n)] : text.size();
  if (static_cast<U64>(s + 1) < static_cast<U64>(e)) return text.mid(static_cast<qsizetype>(s + 1), static_cast<qsizetype>(e - s - 1));
  return QString();
}
