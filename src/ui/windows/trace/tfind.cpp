// tfind.cpp: trace text matching.
#include "ui/windows/trace/tfind.h"

#include <QHash>
#include <algorithm>
#include <climits>

#include "ui/windows/trace/traceitem.h"

namespace {

// Turns the text to find into one expression, narrows a trace row to the character ranges the
// look-in mask selects, and collects hits as positions with a parallel list of lengths.
// TFIND_FindInLine drives a row: it takes ranges from TFIND_GetLineRanges, which reads the cached
// source column, and hands each to TFIND_FindInRange. TFIND_StepRow picks the next row and leaves
// a column that makes the following search cover that row whole. The two caches are shared by the
// whole program and keep their entries until TFIND_ClearCaches.
QHash<U64, QString> _itemTexts;   // item text per address, for one search
QHash<U64, I32> _srcColumns;      // source column per address, for one search

// A Unix wildcard pattern as an unanchored expression: * any run, ? one
// character, [...] a set ([!...] or [^...] negated), \ escapes the next.
QString _WildcardToExpression(const QString& w) {
  QString out;
  for (int i = 0; i < w.size(); ++i) {
    const QChar c = w[i];
    if (c == QLatin1Char('*')) {
      out += QStringLiteral(".*");
    } else if (c == QLatin1Char('?')) {
      out += QLatin1Char('.');
    } else if (c == QLatin1Char('\\') && i + 1 < w.size()) {
      // A backslash that ends the pattern has nothing to escape and falls to the last branch as a
      // plain character.
      out += QRegularExpression::escape(QString(w[++i]));
    } else if (c == QLatin1Char('[')) {
      int j = i + 1;
      QString set;
      if (j < w.size() && (w[j] == QLatin1Char('!') || w[j] == QLatin1Char('^'))) {
        set += QLatin1Char('^');
        ++j;
      }
      // A bracket right after the opening is a member, not the end: []a] becomes [\]a].
      if (j < w.size() && w[j] == QLatin1Char(']')) set += QStringLiteral("\\]"), ++j;
      while (j < w.size() && w[j] != QLatin1Char(']')) {
        // Inside a set a backslash is an ordinary member, and an escaped [ keeps [:alpha:] from
        // being read as a character class.
        if (w[j] == QLatin1Char('\\') || w[j] == QLatin1Char('[')) set += QLatin1Char('\\');
        set += w[j++];
      }
      if (j >= w.size()) {
        // The index stays on the bracket, so what follows is still translated: [a* becomes \[a.*.
        out += QStringLiteral("\\[");  // an unclosed set is a plain bracket
      } else {
        out += QLatin1Char('[') + set + QLatin1Char(']');
        i = j;
      }
    } else {
      out += QRegularExpression::escape(QString(c));
    }
  }
  return out;
}

// A match of the expression that begins exactly at an offset of the piece.
bool _MatchAt(const QRegularExpression& re, const QString& piece, int at, int* length) {
  const QRegularExpressionMatch m =
      re.match(piece, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  // The start is compared too, since \K in a typed expression can move it past the offset.
  if (!m.hasMatch() || m.capturedStart() != at) return false;
  *length = (int)m.capturedLength();
  return true;
}

}  // namespace

QRegularExpression TFIND_BuildExpression(const QString& text, bool wildcards, bool regexp, bool wholeWord,
                                         bool matchCase) {
  QString pattern;
  // Wildcards win over regular expression, and either one makes whole word irrelevant. A malformed
  // expression is returned invalid, and TFIND_FindInRange then finds nothing.
  if (wildcards) pattern = _WildcardToExpression(text);
  else if (regexp) pattern = text;
  else if (wholeWord) pattern = QStringLiteral("\\b(") + QRegularExpression::escape(text) + QStringLiteral(")\\b");
  else pattern = QRegularExpression::escape(text);
  QRegularExpression re(pattern, matchCase ? QRegularExpression::NoPatternOption
                                           : QRegularExpression::CaseInsensitiveOption);
  re.optimize();
  return re;
}

void TFIND_ClearCaches() {
  _itemTexts.clear();
  _srcColumns.clear();
}

QString TFIND_GetItemText(U64 addr) {
  auto it = _itemTexts.constFind(addr);
  if (it != _itemTexts.constEnd()) return *it;
  const QString t = TRACEITEM_GetItemText(addr);
  _itemTexts.insert(addr, t);
  return t;
}

I32 TFIND_GetSrcColumn(U64 addr) {
  auto it = _srcColumns.constFind(addr);
  if (it != _srcColumns.constEnd()) return *it;
  const I32 c = TRACEITEM_GetSrcColumn(addr);
  _srcColumns.insert(addr, c);
  return c;
}

QList<TFIND_RANGE> TFIND_GetLineRanges(U64 addr, const QString& text, int mask) {
  QList<TFIND_RANGE> ranges;
  const I64 L = text.length();
  // With all four column bits set the row is one range, so a match may cross columns; the header
  // bit plays no part here.
  if ((mask & 0xF) == 0xF) {
    ranges.append({0, L});
    return ranges;
  }
  const I64 A = TRACEITEM_AddrBytes(), E = TRACEITEM_MaxInstLen();
  const bool enc = TRACEITEM_ShowEncodings();
  // With A = 8, E = 4 and encodings shown, the address range is 0 to 19, the encoding range 19 to
  // 31, and S is 31. Without encodings they are 0 to 16, 16 to 19 and 19.
  const I64 S = 2 * A + 3 + (enc ? 2 * E + 4 : 0);
  const I64 B = TFIND_GetSrcColumn(addr);
  const I64 addrEnd = enc ? 2 * A + 3 : 2 * A;
  if (mask & TFIND_LOOK_ADDR) ranges.append({0, addrEnd});
  if (mask & TFIND_LOOK_ENCODING) {
    const I64 end = enc ? 2 * A + 2 * E + 7 : 2 * A + 3;
    ranges.append({addrEnd, std::max<I64>(end - addrEnd, 0)});
  }
  if (mask & TFIND_LOOK_ASM) ranges.append({S, std::max<I64>(B - S, 0)});
  if (mask & TFIND_LOOK_SOURCE) ranges.append({B, std::max<I64>(L - B, 0)});
  if (ranges.size() > 1) {
    std::sort(ranges.begin(), ranges.end(),
              [](const TFIND_RANGE& a, const TFIND_RANGE& b) { return a.start < b.start; });
    QList<TFIND_RANGE> merged;
    for (const TFIND_RANGE& r : ranges) {
      // Touching ranges join as well: {0, 19} and {19, 12} become {0, 31}, so a match may run from
      // one column into the next.
      if (!merged.isEmpty() && r.start <= merged.last().start + merged.last().length) {
        TFIND_RANGE& m = merged.last();
        m.length = std::max(m.start + m.length, r.start + r.length) - m.start;
      } else {
        merged.append(r);
      }
    }
    ranges = merged;
  }
  return ranges;
}

void TFIND_FindInRange(const TRIPLE& p, const QString& text, const QRegularExpression& re, I64 g, I64 e, I64 f,
                       bool backwards, bool firstOnly, QList<TRIPLE>* positions, QList<int>* lengths) {
  if (!re.isValid() || e <= 0 || g < 0 || g >= text.length()) return;
  e = std::min<I64>(e, text.length() - g);
  // The column is clamped into the range, so one pass works for several ranges: going forward, a
  // range after the column is searched whole and one before it yields nothing; backwards it is the
  // reverse.
  if (f != -1) f = std::clamp<I64>(f, g, g + e);
  if (!backwards) {
    const I64 from = f == -1 ? g : std::max(g, f);
    const QString piece = text.mid((int)from, (int)(g + e - from));
    int at = 0;
    while (at <= piece.length()) {
      const QRegularExpressionMatch m = re.match(piece, at);
      if (!m.hasMatch()) break;
      // An empty match counts only in front of a character, not at the end of the piece.
      if (m.capturedLength() > 0 || m.capturedStart() < piece.length()) {
        positions->append(TRIPLE{p.section, p.row, (I32)(from + m.capturedStart())});
        lengths->append((int)m.capturedLength());
        if (firstOnly) return;
      }
      // Going on one past the start, not the end, finds overlaps (aa in aaaa at 0, 1 and 2) and
      // gets past empty matches.
      at = (int)m.capturedStart() + 1;
    }
    return;
  }
  const QString piece = text.mid((int)g, (int)e);
  // Backwards a match must begin before the column: g = 10 and f = 12 try column 11 first, then
  // 10. It may still extend past the column.
  int at = f == -1 ? (int)piece.length() - 1 : (int)(f - g) - 1;
  for (; at >= 0; --at) {
    int length = 0;
    if (!_MatchAt(re, piece, at, &length)) continue;
    positions->append(TRIPLE{p.section, p.row, (I32)(g + at)});
    lengths->append(length);
    if (firstOnly) return;
  }
}

void TFIND_FindInLine(const TRIPLE& p, U64 addr, const QString& text, const QRegularExpression& re, I64 column,
                      bool backwards, bool firstOnly, int mask, QList<TRIPLE>* positions, QList<int>* lengths) {
  positions->clear();
  lengths->clear();
  QList<TFIND_RANGE> ranges;
  if (p.row == -1) {
    if (mask & TFIND_LOOK_HEADER) ranges.append({0, (I64)text.length()});
  } else {
    ranges = TFIND_GetLineRanges(addr, text, mask);
  }
  // Ranges come in ascending order; reversing them makes the first hit the one nearest the column.
  if (backwards) std::reverse(ranges.begin(), ranges.end());
  for (const TFIND_RANGE& r : ranges) {
    TFIND_FindInRange(p, text, re, r.start, r.length, column, backwards, firstOnly, positions, lengths);
    if (firstOnly && !positions->isEmpty()) return;
  }
}

void TFIND_StepRow(TRIPLE* p, bool upwards) {
  const I32 n = ITVIEW_GetSectionCount();
  if (n == 0 || p->IsNone()) {
    *p = TRIPLE{};
    return;
  }
  const I32 i = p->section;
  const ITVIEW_SECTION* sec = ITVIEW_GetSection(i);
  const bool expanded = sec && sec->expanded;
  const I32 count = ITVIEW_GetSectionInstCount(i);
  if (!upwards) {
    // Row 0 is the newest and lowest row, so going down enters a section at count - 1. With three
    // rows in expanded section 1 the order is header, 2, 1, 0, then the header of section 0.
    if (p->row == -1 && expanded && count > 0) *p = TRIPLE{i, count - 1, 0};
    else if (p->row >= 1) *p = TRIPLE{i, p->row - 1, 0};
    else if (i - 1 >= 0) *p = TRIPLE{i - 1, -1, 0};
    else *p = TRIPLE{};
    return;
  }
  if (p->row >= 0 && p->row < count - 1) {
    *p = TRIPLE{i, p->row + 1, INT_MAX};
  } else if (p->row >= 0) {
    *p = TRIPLE{i, -1, INT_MAX};
  } else if (i + 1 < n) {
    // Going up from a header reaches the next older section at its lowest shown line: row 0 when
    // expanded, otherwise its header.
    const ITVIEW_SECTION* up = ITVIEW_GetSection(i + 1);
    *p = TRIPLE{i + 1, up && up->expanded ? 0 : -1, INT_MAX};
  } else {
    *p = TRIPLE{};
  }
}
