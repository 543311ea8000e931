// csvexport.cpp: CModelViewWindow's export of what its tree shows as a
// comma-separated file: title row, filter and total rows, then one row per
// shown item with its tree depth.
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include "foundation/app/log.h"
#include "foundation/app/msgcatalog.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/str.h"
#include "ui/framework/modelview.h"
#include "ui/framework/sortfilter.h"
#include "ui/framework/tablemodel.h"
#include "ui/widgets/treeview.h"

// Characters from U+0080 up are dropped from the filter and total rows.
static QString _AsciiOnly(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar ch : text)
    if (ch.unicode() < 0x80) out += ch;
  return out;
}

// A title or total field that would break the row is quoted; every other
// one stays as it is.
static QString _QuoteIfNeeded(const QString& text) {
  if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n')) ||
      text.contains(QLatin1Char('\r')))
    return STR_QuoteCsvField(text);
  return text;
}

// Remembers the first failed write of an export.
struct CSV_SINK {
  QFile* file;  // the open file
  bool failed;  // a write did not take every byte
};

static void _Write(CSV_SINK& sink, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (VxFile::WriteData(bytes.constData(), bytes.size(), *sink.file) != bytes.size()) sink.failed = true;
}

static void _WriteRow(CSV_SINK& sink, const QString& first, const QStringList& fields) {
  QString line = first;
  for (const QString& f : fields) line += QLatin1Char(',') + f;
  // Without exported columns a row is its first field and a bare comma.
  if (fields.isEmpty())
    line += QLatin1Char(',');
  else
    line += QLatin1Char('\n');
  _Write(sink, line);
}

static QString _LevelField(const QModelIndex& index) {
  // A list whose rows have levels of their own (a call stack's frames)
  // gives them; a tree's rows are at their depth.
  const QVariant own = index.data(ROLE_EXPORT_LEVEL);
  if (own.isValid()) return own.toString();
  int d = 0;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++d;
  return QString::number(d).rightJustified(d + 1, QLatin1Char(' '));
}

// Rows are gathered into chunks of this many bytes before they are written.
enum { _CHUNK_BYTES = 1 << 16 };

static void _WriteChunk(CSV_SINK& sink, QByteArray& chunk) {
  if (chunk.isEmpty()) return;
  if (VxFile::WriteData(chunk.constData(), chunk.size(), *sink.file) != chunk.size()) sink.failed = true;
  chunk.clear();
}

static QString _CellText(const QModelIndex& cell) {
  QString text = cell.data(ROLE_EXPORT_TEXT).toString();
  if (text.isEmpty()) text = cell.data(Qt::DisplayRole).toString();
  text.replace(QChar(0x2008), QLatin1Char(' '));
  return STR_QuoteCsvField(text);
}

static QString _FormatMessage(int id) {
  char buffer[512];
  return QString::fromUtf8(MSG_Format(id, buffer, sizeof buffer));
}

void CModelViewWindow::ExportCsvRow(const QModelIndex& index, QFile& file) {
  CSV_SINK sink = {&file, false};
  QStringList fields;
  for (I32 c : GetVisibleColumns(columnHeader)) fields << _CellText(index.sibling(index.row(), c));
  _WriteRow(sink, _LevelField(index), fields);
}

bool CModelViewWindow::Export(QString path, QString&) {
  // A hidden window fills its list for the open program only when it is
  // next shown; until then it holds nothing, or an earlier program's rows.
  // The file gets what the window would show.
  ProcessPendingInit();
  UpdateAllItems();
  CTreeView* tree = qobject_cast<CTreeView*>(view);
  QAbstractItemModel* headerModel = proxy ? static_cast<QAbstractItemModel*>(proxy) : dataModel;
  const QModelIndexList rows = tree ? tree->GetAllRowIndexes() : QModelIndexList();
  const int n = int(rows.size());
  const int m = headerModel ? headerModel->columnCount(QModelIndex()) : 0;
  if (n == 0 || m == 0) return true;

  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QProgressDialog* progress = new QProgressDialog(tr("Exporting window contents as CSV..."), QString(), 0, n);
  progress->setCancelButton(nullptr);
  progress->setAutoClose(false);
  progress->setMinimumDuration(0);
  bool ok = false;
  QFile file;
  VxFile::SetFileName(path, file);
  if (!VxFile::OpenFile(QIODevice::WriteOnly | QIODevice::Text, file)) {
    LOG_GuiError(_FormatMessage(38));
  } else {
    CSV_SINK sink = {&file, false};
    const QList<I32> columns = GetVisibleColumns(columnHeader);
    QStringList titles;
    for (I32 c : columns) {
      QString t = headerModel->headerData(c, Qt::Horizontal, ROLE_EXPORT_TEXT).toString().trimmed();
      if (t.isEmpty()) t = headerModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
      titles << _QuoteIfNeeded(t);
    }
    _WriteRow(sink, QStringLiteral("Level"), titles);
    if (filterHeader && filterHeader->IsFilterBarShown()) {
      QStringList filters;
      for (int v = 0; v < columns.size(); ++v)
        filters << _AsciiOnly(STR_QuoteCsvField(filterHeader->GetColumnFilterText(v)));
      _WriteRow(sink, QStringLiteral("0"), filters);
    }
    if (filterHeader && filterHeader->IsTotalValueBarShown()) {
      QStringList totals;
      for (int v = 0; v < columns.size(); ++v) totals << _QuoteIfNeeded(_AsciiOnly(filterHeader->GetTotalValueText(v)));
      _WriteRow(sink, QStringLiteral("0"), totals);
    }
    // The same bytes as a row at a time, written in chunks; the progress bar
    // moves in steps of a hundredth.
    const int stride = qMax(1, int(rows.size()) / 100);
    QString line;
    QByteArray chunk;
    chunk.reserve(_CHUNK_BYTES + 4096);
    for (int i = 0; i < rows.size(); ++i) {
      const QModelIndex item = MapToSource(rows[i]);
      if (!item.data(ROLE_EXTRA_ROW).toBool()) {
        line.resize(0);  // keeps its room
        line += _LevelField(item);
        for (I32 c : columns) {
          line += QLatin1Char(',');
          line += _CellText(item.sibling(item.row(), c));
        }
        line += columns.isEmpty() ? QLatin1Char(',') : QLatin1Char('\n');
        chunk += line.toUtf8();
        if (chunk.size() >= _CHUNK_BYTES) _WriteChunk(sink, chunk);
      }
      if (i % stride == 0 || i == rows.size() - 1) progress->setValue(i);
    }
    _WriteChunk(sink, chunk);
    if (file.objectName() == QLatin1String("VirtualFile")) {
      ok = !sink.failed;
    } else {
      // A full disk shows only here: the file is checked after flush and close.
      if (!file.flush()) sink.failed = true;
      file.close();
      if (file.error() != QFileDevice::NoError) sink.failed = true;
      ok = !sink.failed;
    }
    if (ok)
      emit FileExported(file.fileName());
    else
      LOG_GuiError(_FormatMessage(20));
  }
  QGuiApplication::restoreOverrideCursor();
  delete progress;
  return ok;
}
