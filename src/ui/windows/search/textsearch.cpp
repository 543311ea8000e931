// textsearch.cpp: the find dialog's matching rules and its searches over
// document texts: the matcher of a find text and its options, one step
// forward or backward through a document, and every match of a list of
// documents into the find results window.
#include <QtCore5Compat/QRegExp>

#include "script/scrservices.h"
#include "ui/windows/code/sourcewindow.h"
#include "ui/windows/search/findreplacedialog.h"
#include "ui/windows/search/findresultswindow.h"

// Turns a find text and its options into a QRegExp and runs it over a document's lines. Matching
// goes line by line, so no match spans two lines. A single step starts at a given position, moves
// it to the match and returns the match's length, while the search over several documents sends
// its matches to the results window and returns their number. When the matcher is built, wildcards
// win over a regular expression, and whole word counts for plain text alone.
QRegExp CFindReplaceDialog::BuildMatcher(const QString& text, bool matchCase, bool wholeWord, bool wildcards,
                                         bool regexp) {
  QRegExp matcher;
  if (wildcards) {
    matcher = QRegExp(text, Qt::CaseSensitive, QRegExp::WildcardUnix);
  } else if (regexp) {
    matcher = QRegExp(text, Qt::CaseSensitive, QRegExp::RegExp2);
  } else {
    // Escaping keeps the typed text literal: a.b becomes a\.b and does not find axb; as a whole
    // word it becomes \b(a\.b)\b.
    const QString escaped = QRegExp::escape(text);
    matcher = QRegExp(wholeWord ? QStringLiteral("\\b(") + escaped + QStringLiteral(")\\b") : escaped,
                      Qt::CaseSensitive, QRegExp::RegExp);
  }
  matcher.setCaseSensitivity(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
  return matcher;
}

QRegExp CFindReplaceDialog::BuildMatcher() const {
  return BuildMatcher(findText, matchCase, matchWholeWord, useWildcards, useRegexp);
}

QStringList CFindReplaceDialog::GetDocumentLines(const QString& path, bool withInlineAsm) {
  if (path.isEmpty()) return {QString()};
  QStringList lines = CSourceWindow::Instance()->GetDocTextLines(path, withInlineAsm);
  // An empty document still yields one empty line, so callers have a row 0.
  if (lines.isEmpty()) lines.append(QString());
  return lines;
}

int CFindReplaceDialog::FindInLines(QRegExp& matcher, const QStringList& lines, QPoint& position, bool backward) {
  // An invalid pattern matches nothing; it is no error.
  if (!matcher.isValid() || lines.isEmpty()) return 0;
  const int count = static_cast<int>(lines.size());
  // A row outside the document is clamped to the nearest line: row 50 of 10 lines starts at row 9.
  const int first = qBound(0, position.y(), count - 1);
  const int column = position.x();
  if (!backward) {
    for (int y = first; y < count; ++y) {
      const QString& line = lines[y];
      // The column limits the first line only. A match that begins exactly at the column is
      // accepted, so searching on from a match needs a column past its start.
      const int from = y == first ? qMax(0, column) : 0;
      if (from > line.size()) continue;
      const int at = matcher.indexIn(line, from);
      if (at >= 0) {
        position = QPoint(at, y);
        return matcher.matchedLength();
      }
    }
    return 0;
  }
  for (int y = first; y >= 0; --y) {
    const QString& line = lines[y];
    int at = -1;
    // A negative column searches the whole first line. Column 0 leaves nothing before it, so the
    // search goes on in the line above; column 5 tries starts from 4 downwards.
    if (y != first || column < 0) {
      at = matcher.lastIndexIn(line, static_cast<int>(line.size()));
    } else if (column > 0) {
      // Only matches that begin strictly before the column.
      at = matcher.lastIndexIn(line, qMin(column - 1, static_cast<int>(line.size())));
    }
    if (at >= 0) {
      position = QPoint(at, y);
      return matcher.matchedLength();
    }
  }
  return 0;
}

// The matcher is taken by value because a search changes the match state inside a QRegExp; the
// caller's object stays as it was.
int CFindReplaceDialog::FindInDocument(QRegExp matcher, const QString& path, QPoint& position, bool backward,
                                       bool withInlineAsm) {
  return FindInLines(matcher, GetDocumentLines(path, withInlineAsm), position, backward);
}

int CFindReplaceDialog::FindAllInLines(QRegExp& matcher, U32 fileNo, const QStringList& lines,
                                       const QList<I32>& lineNumbers, bool showFilePaths) {
  if (!matcher.isValid()) return 0;
  CFindResultsWindow* results = CFindResultsWindow::Instance();
  int found = 0;
  for (int y = 0; y < lines.size(); ++y) {
    const QString& line = lines[y];
    // Lines beyond the end of the number list are reported with line number 0.
    const I32 lineNo = y < lineNumbers.size() ? lineNumbers[y] : 0;
    // Every start column gives its own match, so matches may overlap.
    for (int from = 0; from <= line.size();) {
      const int at = matcher.indexIn(line, from);
      if (at < 0) break;
      const int length = matcher.matchedLength();
      if (length > 0) {
        results->AddSourceResult(TRIPLE{static_cast<I32>(fileNo), lineNo, at}, QPoint(at, y),
                                 static_cast<U32>(length), line, showFilePaths);
        ++found;
      }
      // Stepping by one finds "aa" twice in "aaa", at 0 and 1, and also gets the loop past an
      // empty match.
      from = at + 1;
    }
    if (SCR_AppClosing()) break;
  }
  return found;
}

int CFindReplaceDialog::FindAllInDocuments(QRegExp matcher, const QStringList& paths, bool withInlineAsm,
                                           bool showFilePaths) {
  int found = 0;
  CSourceWindow* source = CSourceWindow::Instance();
  for (const QString& path : paths) {
    const U32 fileNo = CSourceWindow::GetFileNo(path);
    const QStringList lines = GetDocumentLines(path, withInlineAsm);
    // The numbers are requested for as many rows as were read, so that both lists can be indexed
    // by the same row.
    const QList<I32> numbers = source->GetDocSrcLineNumbers(fileNo, static_cast<U32>(lines.size()));
    found += FindAllInLines(matcher, fileNo, lines, numbers, showFilePaths);
    if (SCR_AppClosing()) break;
  }
  return found;
}
