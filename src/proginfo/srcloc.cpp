// srcloc.cpp: parsing, resolving and printing source locations, and the
// text of a location's document.

#include "proginfo/srcloc.h"

#include "foundation/app/log.h"
#include "proginfo/proginfo.h"
#include "proginfo/proginfo_hooks.h"

bool PI_ReadHexAddress(const QString& text, U64* value);

namespace {
const int _registered = qRegisterMetaType<CSrcLoc>("CSrcLoc");

// An unsigned number with a C-style prefix, white space around it allowed.
bool _ReadNumber(const QString& text, U64 max, U64* value) {
  bool ok = false;
  U64 v = text.trimmed().toULongLong(&ok, 0);
  if (!ok || v > max) return false;
  *value = v;
  return true;
}
}  // namespace

CSrcLoc CSrcLoc::Parse(const QString& input, int& status) {
  (void)_registered;
  QString text = input;
  text.replace(QLatin1String("::"), QLatin1String("#"));
  text = text.trimmed();
  QStringList pieces = text.split(QLatin1Char(':'));
  U64 v = 0;
  // A drive letter needs a path and a line after it; "main.c:ab" is a bad
  // line, not a drive "main.c" without one.
  bool plain = pieces.size() < 3 || _ReadNumber(pieces[1], 0xFFFFFFFFull, &v);
  int lineIndex = plain ? 1 : 2;
  if (pieces.size() <= lineIndex) return CSrcLoc();
  for (QString& p : pieces) p.replace(QLatin1String("#"), QLatin1String("::"));
  U64 line = 0;
  if (!_ReadNumber(pieces[lineIndex], 0xFFFFFFFFull, &line)) {
    status = SRCLOC_ERROR_LINE;
    return CSrcLoc();
  }
  U64 column = 0;
  if (pieces.size() > lineIndex + 1 && !_ReadNumber(pieces[lineIndex + 1], 0xFFFFFFFFull, &column)) {
    LOG_GuiWarning("invalid column number in source location descriptor: " + input);
    column = 0;
  }
  QString filePiece = plain ? pieces[0] : pieces[1];
  U64 fileNo = 0;
  if (!_ReadNumber(filePiece, 0xFFFFFFFFull, &fileNo)) {
    QString fileText = plain ? pieces[0] : pieces[0] + ":" + pieces[1];
    int n = ELF_LookupFileNo(fileText);
    if (n == -1) {
      status = SRCLOC_ERROR_FILE;
      return CSrcLoc();
    }
    fileNo = (U32)n;
  }
  return CSrcLoc((U32)fileNo, (U32)line, (U32)column, 0);
}

CSrcLoc CSrcLoc::Resolve(const QString& text, bool evaluateExpression) {
  int status = 0;
  CSrcLoc parsed = Parse(text, status);
  if (parsed.IsValid()) return parsed;
  if (status != 0) return CSrcLoc(0, 0, 0, status);
  CSrcLoc addrLoc;
  I32 addrStatus = 0;
  U64 addr = 0;
  if (PI_ReadHexAddress(text, &addr)) {
    addrLoc = ELF_GetSrcLocAtAddr(addr);
    if (!addrLoc.IsValid()) addrLoc = ELF_GetSymSrcLoc(ELF_GetFuncAtAddr(addr, true));
    addrStatus = addrLoc.IsValid() ? 0 : SRCLOC_ERROR_ADDR_NO_LINE;
  }
  CSrcLoc exprLoc;
  I32 exprStatus = 0;
  if (evaluateExpression) {
    ELF_SYM_HANDLE h = PROGINFO_ExpressionSymbol(text);
    exprLoc = ELF_GetSymSrcLoc(h);
    exprStatus = exprLoc.IsValid() ? 0 : SRCLOC_ERROR_SYM_NO_LINE;
  }
  if (exprLoc.IsValid()) { exprLoc.status = 0; return exprLoc; }
  if (addrLoc.IsValid()) { addrLoc.status = 0; return addrLoc; }
  return CSrcLoc(0, 0, 0, evaluateExpression ? exprStatus : addrStatus);
}

QString CSrcLoc::ToNumberText() const {
  return QString("%1: %2: %3").arg(fileNo).arg(line).arg(column);
}

QString CSrcLoc::FormatWithFile(const QString& fileText) const {
  QString t = fileText + ":" + QString::number(line);
  if (column) t += ":" + QString::number(column);
  return t;
}

static QString _NamePart(const QString& path) {
  int i = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return i < 0 ? path : path.mid(i + 1);
}

QString CSrcLoc::ToFileNameText() const {
  return IsValid() ? FormatWithFile(_NamePart(ELF_GetFilePath(fileNo))) : QString();
}

QString CSrcLoc::ToFilePathText() const { return IsValid() ? FormatWithFile(ELF_GetFilePath(fileNo)) : QString(); }

QString CSrcLoc::ToText() const {
  int n = ELF_GetFileNameCount(_NamePart(ELF_GetFilePath(fileNo)));
  if (n == 0) return QString();
  return n == 1 ? ToFileNameText() : ToFilePathText();
}

const QString& CSrcLoc::GetDocumentText(bool load) const {
  QString path = ELF_GetFilePath(fileNo);
  return PROGINFO_DocumentText(path, load && ELF_FileExists(fileNo));
}

int CSrcLoc::GetTextOffset() const {
  const QString& text = GetDocumentText(false);
  if (line == 0) return -1;
  int start = 0;
  for (U32 i = 1; i < line; i++) {
    int hit = text.indexOf(QLatin1Char('\n'), i == 1 ? 0 : start);
    if (hit < 0) return -1;
    start = hit + 1;
  }
  // start is one past the preceding "\n": the line's first character.
  I64 offset = (I64)start + (I64)column - 1;
  if (offset < 0) offset = 0;
  I64 maxOff = (I64)text.size() - 1;
  return (int)(offset < maxOff ? offset : maxOff);
}
