// str.cpp: string utilities shared by windows, dialogs, commands and
// exporters, and the ring of UTF-8 buffers behind STR_ToUtf8.
#include "foundation/text/str.h"

#include <QRegularExpression>
#include <QTextCodec>
#include <cstring>
#include "foundation/text/cutil.h"
#include "foundation/text/numparse.h"

// Gathers the text helpers for quoting, splitting, escaping, searching, line ends and tab columns,
// and hands out short-lived UTF-8 pointers. The pointers come from a per-thread ring of this many
// buffers, the only state here that changes between calls. The other functions work on their
// arguments alone, apart from a fixed letter table, and either return a new text or rewrite the
// list passed in. Escaping and unescaping follow the same quote state and must be changed
// together.
enum { _RING_SIZE = 16 };

// Each thread has its own ring, so a pointer handed out on one thread is
// never overwritten by conversions on another.
struct _Utf8Ring {
  QByteArray buffers[_RING_SIZE];  // the converted texts
  int index = 0;                 // last slot used
};

static _Utf8Ring& _Ring() {
  thread_local _Utf8Ring ring;
  return ring;
}

const char* STR_PutInUtf8Ring(const QByteArray& bytes) {
  _Utf8Ring& r = _Ring();
  // The slot advances before it is filled, so a returned pointer keeps its text through 15 more
  // conversions on the thread; the 16th reuses its slot. Callers that need it longer must copy it.
  r.index = (r.index + 1) % _RING_SIZE;
  // Refilled in place: a slot keeps its storage, so an old pointer shows
  // the newer text instead of freed memory.
  QByteArray& slot = r.buffers[r.index];
  if (slot.capacity() < bytes.size() + 1) slot.reserve(qMax(256, (int)bytes.size() + 1));
  slot.resize(bytes.size());
  memcpy(slot.data(), bytes.constData(), (size_t)bytes.size());
  return slot.constData();
}

const char* STR_ToUtf8(const QString& text, bool nullForEmpty) {
  // An empty text takes no slot, so it does not shorten the life of earlier pointers.
  if (text.isEmpty()) return nullForEmpty ? nullptr : "";
  return STR_PutInUtf8Ring(text.toUtf8());
}

QString STR_QuoteString(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

static bool _IsEnclosed(const QString& text) {
  // The size test is needed because a lone quote both starts and ends with one.
  return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

QString STR_QuoteIfSpaces(const QString& text) {
  if (text.isEmpty()) return text;
  if (text.contains(QLatin1Char(' ')) && !_IsEnclosed(text)) return STR_QuoteString(text);
  return text;
}

QString STR_UnquoteString(const QString& text) {
  QString t = text;
  // Each end is handled on its own, so a text with only one quote loses that one. At most one
  // quote per end goes.
  if (t.startsWith(QLatin1Char('"'))) t.remove(0, 1);
  if (t.endsWith(QLatin1Char('"'))) t.chop(1);
  return t;
}

// One well-formed quoted CSV field: enclosed in double quotes with every
// inner quote doubled. A text that merely starts and ends with a quote, such
// as "a,b", "c", is not one.
static bool _IsQuotedCsvField(const QString& text) {
  if (!_IsEnclosed(text)) return false;
  const int last = text.size() - 1;
  for (int i = 1; i < last; i++) {
    if (text[i] != QLatin1Char('"')) continue;
    // The partner must lie before the closing quote. In "a,b", "c" the quote after b is followed
    // by a comma, so the text is refused; "a""b" passes.
    if (i + 1 >= last || text[i + 1] != QLatin1Char('"')) return false;
    i++;
  }
  return true;
}

QString STR_QuoteCsvField(const QString& text) {
  // Well-formed fields pass unchanged, or a second call would double their quotes again. Otherwise
  // say "hi" becomes "say ""hi""".
  if (text.isEmpty() || _IsQuotedCsvField(text) || STR_IsNumber(text, true)) return text;
  QString t = text;
  t.replace(QLatin1String("\""), QLatin1String("\"\""));
  return STR_QuoteString(t);
}

QString STR_Parenthesize(const QString& text) {
  if (text.isEmpty()) return text;
  return QLatin1Char('(') + text + QLatin1Char(')');
}

QString STR_DecodeText(const QByteArray& bytes, QString* codecName) {
  QTextCodec* codec = QTextCodec::codecForLocale();
  QTextCodec::ConverterState state;
  QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
  // remainingChars catches a multi-byte character cut off at the end, which is not counted as
  // invalid. The second attempt picks a UTF codec by byte order mark, else Latin-1, which has a
  // character for every byte.
  if (state.invalidChars > 0 || state.remainingChars > 0) {
    codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("ISO-8859-1"));
    text = codec->toUnicode(bytes);
  }
  if (codecName) *codecName = QString::fromLatin1(codec->name());
  return text;
}

const QMap<QChar, float>& STR_GetLetterFrequencies() {
  // Built on the first call and kept, so the reference stays valid. The keys are lower-case
  // letters; other characters have to be converted or handled by the caller.
  static const QMap<QChar, float> table = [] {
    static const float f[26] = {8.167f, 1.492f, 2.782f, 4.253f, 12.702f, 2.282f, 2.015f,
                                6.094f, 6.966f, 0.153f, 0.772f, 4.025f, 2.406f, 6.749f,
                                7.507f, 1.929f, 0.095f, 5.987f, 6.327f, 9.056f, 2.758f,
                                0.978f, 2.361f, 0.150f, 1.974f, 0.074f};
    QMap<QChar, float> m;
    for (int i = 0; i < 26; i++) m.insert(QChar('a' + i), f[i]);
    return m;
  }();
  return table;
}

QString STR_StripNonPrintable(const QString& text) {
  QByteArray bytes = text.toLatin1();
  QString out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    U8 u = (U8)c;
    // Latin-1 characters above 0x7E are dropped as well, so é (0xE9) does not get through.
    if ((u >= 0x20 && u <= 0x7E) || u == '\t' || u == '\n' || u == '\r') out += QLatin1Char(c);
  }
  return out;
}

QString STR_GetFirstWord(const QString& text) {
  int i = 0;
  while (i < text.size() && text.at(i).isSpace()) i++;
  if (i >= text.size()) return QString();
  // Any white space is skipped in front, but only a blank ends the word: a tab stays part of it.
  int end = text.indexOf(QLatin1Char(' '), i + 1);
  return end < 0 ? text.mid(i) : text.mid(i, end - i);
}

static bool _IsWordChar(QChar c) {
  ushort u = c.unicode();
  // '#' counts, so a directive such as #define is found as one word. Letters outside ASCII end a
  // word.
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '#';
}

void STR_FindWordAt(const QString& text, int position, int* start, int* length) {
  int s = position, e = position;
  // Growing both ways also finds a word that ends right at the position: "foo bar" with 3 gives
  // start 0 and length 3.
  if (position > 0 && position < text.size()) {
    while (s > 0 && _IsWordChar(text.at(s - 1))) s--;
    while (e < text.size() && _IsWordChar(text.at(e))) e++;
  }
  if (start) *start = s;
  if (length) *length = e > s ? e - s : 0;
}

void STR_FindIncludeName(const QString& text, int position, int* start, int* length) {
  if (start) *start = -1;
  if (length) *length = 0;
  if (text.isEmpty() || position < 0) return;
  // A position at or behind the end is moved onto the last character, so the search backwards
  // starts inside the text.
  int from = position < text.size() ? position : text.size() - 1;
  int lf = text.lastIndexOf(QLatin1Char('\n'), from);
  int lineStart = lf < 0 ? 0 : lf + 1;
  int open = -1;
  for (int i = lineStart; i < text.size(); i++) {
    if (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('<')) {
      open = i;
      break;
    }
  }
  if (open < 0) return;
  int close = -1;
  for (int i = open + 1; i < text.size(); i++) {
    if (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('>')) {
      close = i;
      break;
    }
  }
  if (close < 0) return;
  // The delimiters are left out: in #include <a.h> they stand at 9 and 13, giving start 10 and
  // length 3. Without a pair, start stays -1 and length 0.
  if (start) *start = open + 1;
  if (length) *length = close - open - 1;
}

QString STR_ExpandTabs(const QString& text, int tabWidth, int startColumn) {
  if (!text.contains(QLatin1Char('\t'))) return text;
  QString out;
  out.reserve(text.size() + 16);
  int column = startColumn;
  for (QChar c : text) {
    if (c == QLatin1Char('\t')) {
      // A tab fills up to the next stop: at column 5 with width 4 it gives 3 spaces, reaching 8.
      // The width test also avoids a division by zero; with width 0 tabs vanish. startColumn keeps
      // the stops right for a text cut from the middle of a line.
      int n = tabWidth > 0 ? tabWidth - (column % tabWidth) : 0;
      out += QLatin1String(CUTIL_GetSpaces(n));
      column += n;
    } else {
      out += c;
      column++;
    }
  }
  return out;
}

int STR_GetVisualColumn(const QString& line, int index, int tabWidth) {
  int n = index < line.size() ? index : line.size();
  int column = 0;
  for (int i = 0; i < n; i++) {
    if (line.at(i) == QLatin1Char('\t')) {
      // Uses the same stops as STR_ExpandTabs: column 5 with width 4 goes to 8. Both have to
      // agree, or columns would not match the expanded text.
      if (tabWidth > 0) column = (column / tabWidth + 1) * tabWidth;
    } else {
      column++;
    }
  }
  return column;
}

QList<int> STR_FindLineBreaks(const QString& text) {
  QList<int> breaks;
  if (text.isEmpty()) return breaks;
  // The -1 acts as a break before the first line, so line k, counted from 0, starts at breaks[k] +
  // 1 without a special case: "a\nb" gives -1 and 1.
  breaks.append(-1);
  for (int i = 0; i < text.size(); i++) {
    if (text.at(i) == QLatin1Char('\n')) breaks.append(i);
  }
  return breaks;
}

QString STR_ConvertLineEnds(const QString& text, int mode) {
  const char* end;
  switch (mode) {
  case STR_LINE_END_WINDOWS: end = "\r\n"; break;
  case STR_LINE_END_UNIX: end = "\n"; break;
  case STR_LINE_END_MAC: end = "\r"; break;
  default: return text;
  }
  QString out;
  out.reserve(text.size() + 16);
  for (int i = 0; i < text.size(); i++) {
    QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      // Skipping the '\n' of a pair makes it one line end, not two. Mixed input thus comes out
      // uniform.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) i++;
      out += QLatin1String(end);
    } else if (c == QLatin1Char('\n')) {
      out += QLatin1String(end);
    } else {
      out += c;
    }
  }
  return out;
}

void STR_SortNoCase(QStringList& list) {
  QMap<QString, QString> byLower;
  // The map sorts by the lower-case key and merges entries that differ only in case, so the list
  // can get shorter: b, A, a becomes a, b.
  for (const QString& s : list) byLower.insert(s.toLower(), s);  // equal keys: the last wins
  list = byLower.values();
}

QStringList STR_WrapWords(const QString& text) {
  const int maxLine = 46;
  QStringList lines;
  QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString line;
  for (const QString& w : words) {
    if (line.isEmpty()) {
      line = w;
    } else if (line.size() + 1 + w.size() <= maxLine) {
      // The 1 in the test above is the blank added here. A word longer than the limit is not split
      // but gets a line of its own.
      line += QLatin1Char(' ') + w;
    } else {
      lines.append(line);
      line = w;
    }
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

void STR_RemoveMatching(QStringList& list, const QStringList& patterns, bool asRegExp) {
  QList<QRegularExpression> regexps;
  if (asRegExp) {
    for (const QString& p : patterns) regexps.append(QRegularExpression(p));
  }
  QStringList kept;
  for (const QString& entry : list) {
    // Only the comparison uses the trimmed text; an entry that stays keeps its blanks.
    QString t = entry.trimmed();
    bool match = false;
    if (asRegExp) {
      for (const QRegularExpression& re : regexps) {
        // An invalid expression matches nothing, so it removes no entries. A match anywhere in the
        // entry is enough.
        if (re.isValid() && re.match(t).hasMatch()) {
          match = true;
          break;
        }
      }
    } else {
      for (const QString& p : patterns) {
        if (t.contains(p, Qt::CaseSensitive)) {
          match = true;
          break;
        }
      }
    }
    if (!match) kept.append(entry);
  }
  list = kept;
}

void STR_PrependList(QStringList& list, const QStringList& other) { list = other + list; }

QStringList STR_SplitArgs(const QString& text) {
  QStringList parts;
  QString current;
  bool quoted = false;
  for (QChar c : text) {
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
      // The quotes stay in the part: a "b c" d gives three parts, the second still quoted. A quote
      // that is never closed takes in the rest of the text.
      current += c;
    } else if (c == QLatin1Char(' ') && !quoted) {
      if (!current.isEmpty()) parts.append(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) parts.append(current);
  return parts;
}

QString STR_EscapeCString(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  bool inside = false;
  for (QChar c : text) {
    if (c == QLatin1Char('"')) {
      out += QLatin1Char('\\');
      // Backslashes are doubled only outside quotes: a\b "c\d" becomes a\\b \"c\d\".
      // STR_UnescapeArg flips the same state at each \" and so gets the text back.
      inside = !inside;
    } else if (c == QLatin1Char('\\') && !inside) {
      out += QLatin1Char('\\');
    }
    out += c;
  }
  return out;
}

QString STR_UnescapeArg(const QString& text, int* errorPos, QString* errorText) {
  if (errorPos) *errorPos = -1;
  if (errorText) errorText->clear();
  bool haveError = false;
  auto report = [&](int pos, const QString& what) {
    // Only the first error is kept, while decoding goes on to the end, so the caller gets a full
    // text in any case.
    if (haveError) return;
    haveError = true;
    if (errorPos) *errorPos = pos;
    if (errorText) *errorText = what;
  };
  QString out;
  out.reserve(text.size());
  bool inside = false;
  for (int i = 0; i < text.size(); i++) {
    QChar c = text.at(i);
    if (c != QLatin1Char('\\')) {
      out += c;
      continue;
    }
    if (i + 1 >= text.size()) {
      // The position counts characters of the result, not of the input: each escape decoded before
      // it makes the two differ by one.
      report(out.size(), QStringLiteral("\\"));
      out += c;
      continue;
    }
    QChar next = text.at(i + 1);
    if (next == QLatin1Char('"')) {
      out += next;
      inside = !inside;
      i++;
    } else if (!inside && next == QLatin1Char('\\')) {
      out += next;
      i++;
    } else if (!inside) {
      report(out.size(), QString(c) + next);
      // The backslash is kept and i is not moved on, so the next character is handled by the next
      // pass as usual.
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}
