// userfile.h: CUserFile, the in-memory view of a project's user file: its
// path and its lines, with the lookups the windows use to find their own
// lines, and the order in which the lines are written.
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class CUserFile {
 public:
  // Reads the file; a missing or empty file gives no lines. A final line
  // end gives a last, empty line.
  explicit CUserFile(const QString& path);

  QString GetPath() const { return m_path; }
  // All lines for an empty prefix, else the lines that start with it (case
  // counts), in file order.
  QStringList GetLines(const QString& prefix = QString()) const;
  // The value of the first item of line index whose text contains key: the
  // text between its first and second '='; empty when none.
  QString GetLineValue(int index, const QString& key) const;
  // Orders lines by the text before their first '=' (stable, case-sensitive).
  static void SortLines(QStringList& lines);

 private:
  QString m_path;       // the user file's path
  QStringList m_lines;  // its lines in file order
};
