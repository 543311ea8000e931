// userfile.cpp: the user file's lines, their lookups and their write order.
#include "project/userfile.h"

#include <algorithm>

#include "foundation/files/vxfile.h"

CUserFile::CUserFile(const QString& path) : m_path(path) {
  QString text;
  if (!path.isEmpty() && VxFile::FileExists(path)) text = VxFile::ReadText(path);
  if (text.isEmpty()) return;
  m_lines = text.split(QLatin1Char('\n'));
  // The file is written with CR LF line ends; a line holds no CR of its own.
  for (QString& line : m_lines)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
}

QStringList CUserFile::GetLines(const QString& prefix) const {
  if (prefix.isEmpty()) return m_lines;
  QStringList out;
  for (const QString& line : m_lines)
    if (line.startsWith(prefix)) out << line;
  return out;
}

QString CUserFile::GetLineValue(int index, const QString& key) const {
  const QString line = index >= 0 && index < m_lines.size() ? m_lines[index] : QString();
  for (const QString& part : line.split(QLatin1Char(','))) {
    if (!part.contains(key)) continue;
    const QStringList pieces = part.split(QLatin1Char('='));
    return pieces.size() > 1 ? pieces[1] : QString();
  }
  return QString();
}

void CUserFile::SortLines(QStringList& lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
    return a.section(QLatin1Char('='), 0, 0) < b.section(QLatin1Char('='), 0, 0);
  });
}
