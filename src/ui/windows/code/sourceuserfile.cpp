// sourceuserfile.cpp: the open source documents in the project's user file
// (one "OpenDocument" line each, written on save and reopened in the
// background when the project opens) and the tool tip of a source file.
#include <QStringList>

#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numformat.h"
#include "foundation/text/str.h"
#include "ui/widgets/tooltip.h"
#include "ui/windows/code/sourcefile.h"
#include <QScrollBar>
#include "project/userfile.h"
#include "ui/windows/code/sourcewindow.h"

namespace {

const char* const _keys[] = {"OpenDocument", "FilePath", "Line"};

// One "key=value" item of a document line starting at pos; pos moves past
// the item's comma. A value whose first character after "=" (blanks
// allowed) is a double quote runs to the next double quote that a comma or
// the line end follows, so a path may hold commas; other values end at the
// next comma, and anything after a second "=" is dropped.
void _NextItem(const QString& line, int& pos, QString* key, QString* value) {
  const int n = line.size();
  const int comma = line.indexOf(QLatin1Char(','), pos);
  const int end = comma < 0 ? n : comma;
  const int eq = line.indexOf(QLatin1Char('='), pos);
  if (eq < 0 || eq >= end) {
    *key = line.mid(pos, end - pos).trimmed();
    value->clear();
    pos = end + 1;
    return;
  }
  *key = line.mid(pos, eq - pos).trimmed();
  int v = eq + 1;
  while (v < n && (line.at(v) == QLatin1Char(' ') || line.at(v) == QLatin1Char('\t'))) ++v;
  if (v < n && line.at(v) == QLatin1Char('"')) {
    for (int q = line.indexOf(QLatin1Char('"'), v + 1); q >= 0; q = line.indexOf(QLatin1Char('"'), q + 1)) {
      int after = q + 1;
      while (after < n && (line.at(after) == QLatin1Char(' ') || line.at(after) == QLatin1Char('\t'))) ++after;
      if (after >= n || line.at(after) == QLatin1Char(',')) {
        *value = line.mid(v, q + 1 - v);
        pos = after + 1;
        return;
      }
    }
  }
  QString text = line.mid(eq + 1, end - eq - 1);
  const int second = text.indexOf(QLatin1Char('='));
  if (second >= 0) text.truncate(second);
  *value = text.trimmed();
  pos = end + 1;
}

}  // namespace

int CSourceFile::GetUserKeyId(const QString& key) {
  for (int i = 0; i < 3; ++i)
    if (key == QLatin1String(_keys[i])) return i;
  return 3;
}

QString CSourceFile::ToUserLine(const CSourceFile* file) {
  QString line;
  for (int id = 0; id < 3; ++id) {
    QString value;
    if (file) {
      if (id == 0) value = STR_QuoteString(file->fileName);
      else if (id == 1) value = STR_QuoteString(VxFile::CleanPath(file->path));
      else value = QString::number(file->scrollValue);
    }
    if (value.isEmpty()) continue;
    if (!line.isEmpty()) line += QLatin1String(", ");
    line += QLatin1String(_keys[id]) + QLatin1Char('=') + value;
  }
  return line;
}

int CSourceFile::ParseUserLine(CSourceFile* file, const QString& line) {
  if (!line.startsWith(QLatin1String("OpenDocument"))) return 0;
  int items = 0;
  int pos = 0;
  while (pos < line.size()) {
    QString key, value;
    _NextItem(line, pos, &key, &value);
    if (key.isEmpty() || !file) continue;
    switch (GetUserKeyId(key)) {
      case 1:
        file->path = VxFile::CleanPath(STR_UnquoteString(value));
        file->cleanPath = file->path;
        file->exists = VxFile::FileExists(file->path);
        items++;
        break;
      case 2: {
        bool ok = false;
        const int n = value.toInt(&ok, 10);
        file->scrollValue = ok && n > 0 ? n : 0;
        items++;
        break;
      }
      default: break;
    }
  }
  return items;
}

QVariant CSourceFile::GetToolTipData(const CSourceFile& file, I32 openLineCount) {
  const bool code = file.codeStart != file.codeEnd;
  QStringList names, values;
  names << QStringLiteral("Type") << QStringLiteral("Status");
  values << file.typeName
         << (!file.exists ? QStringLiteral("missing") : code ? QStringLiteral("compiled") : QStringLiteral("included"));
  if (openLineCount > 0) {
    names << QStringLiteral("Lines");
    values << QString::number(openLineCount);
  }
  if (code) {
    names << QStringLiteral("Size") << QStringLiteral("Instructions");
    values << STR_FormatHexGrouped(file.codeSize, 0, true, APPVAR_Get(PREF_HEX_BLOCK_SEPARATOR) != 0, false) +
                  QStringLiteral(" (") + QString::number(file.codeSize) + QLatin1Char(')')
           << STR_FormatUInt64(file.InstCount(), true);
  }
  CToolTip* tip = CToolTip::Instance();
  tip->Clear();
  tip->SetDescription(file.fileName);
  tip->SetItems(names, values);
  return QVariant();
}

// ---- the source window's document lines ----------------------------------------------------

QList<int> CSourceWindow::GetUserSettings() const { return QList<int>(); }

QStringList CSourceWindow::GetOpenDocumentLines() const {
  QStringList lines;
  const QList<CSourceFile> docs = GetOpenDocs();
  lines.reserve(docs.size());
  for (CSourceFile doc : docs) {
    // The active document's record holds the view of its last tab switch;
    // the editor knows where it stands now.
    if (static_cast<I32>(doc.fileNo) == activeFileNo && verticalScrollBar) doc.scrollValue = verticalScrollBar->value();
    lines << CSourceFile::ToUserLine(&doc);
  }
  return lines;
}

QString CSourceWindow::GetUserConfigStr(const CUserFile& file) const {
  QStringList lines = (APPVAR_Get(PREF_SESSION_SAVE_FLAGS) & 4) ? file.GetLines(QStringLiteral("OpenDocument"))
                                                                 : GetOpenDocumentLines();
  const QString own = CWindow::GetUserConfigStr(file);
  if (!own.isEmpty()) lines << own;
  return lines.join(QLatin1Char('\n'));
}

void CSourceWindow::ConfigureUser(const CUserFile& file) {
  const QStringList lines = file.GetLines();
  for (const QString& line : lines) {
    CSourceFile doc;
    if (CSourceFile::ParseUserLine(&doc, line) < 1 || !doc.exists) continue;
    if (GetFile(doc.path).tabIndex != -1) continue;
    Open(doc.path, DOC_OPEN_BACKGROUND, doc.scrollValue, QPoint(0, 0));
  }
  const int own = GetUserConfigLineNo(file);
  if (own >= 0) SetUserSettings(lines.value(own));
}
