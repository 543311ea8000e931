// srclines.cpp: documents split into lines once, keyed by file number and
// checked against the document text they came from.
#include "ui/windows/code/srclines.h"

#include <QHash>
#include <QVector>

namespace {
struct SPLIT_DOC {
  const QChar* data = nullptr;  // the document text the lines came from
  qsizetype size = -1;
  QVector<QStringView> lines;   // views into that text
};
QHash<U32, SPLIT_DOC>& _Docs() {
  static QHash<U32, SPLIT_DOC> docs;
  return docs;
}
}  // namespace

QString CODE_GetSourceLine(const CSrcLoc& loc, bool load) {
  if (!loc.IsValid()) return QString();
  const QString& text = loc.GetDocumentText(load);
  SPLIT_DOC& doc = _Docs()[loc.fileNo];
  // The program information keeps each document text in place; a text read
  // again (or a reloaded document) has another buffer and is split anew.
  if (doc.data != text.constData() || doc.size != text.size()) {
    doc.data = text.constData();
    doc.size = text.size();
    doc.lines.clear();
    qsizetype start = 0;
    while (start <= text.size()) {
      qsizetype end = text.indexOf(QLatin1Char('\n'), start);
      if (end < 0) end = text.size();
      doc.lines.append(QStringView(text).mid(start, end - start));
      start = end + 1;
    }
  }
  const qsizetype i = qsizetype(loc.line) - 1;
  return i >= 0 && i < doc.lines.size() ? doc.lines[i].toString() : QString();
}

void CODE_ClearSourceLines() { _Docs().clear(); }
