// match_test.cpp: the find dialog's matching rules as a table against
// python3 (re for regular expressions, fnmatch unanchored for wildcards):
// single steps forward and backward from a column, and Find All's
// overlapping matches of a line.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "ui/windows/search/findreplacedialog.h"

namespace {

// Checks the dialog's BuildMatcher and FindInLines against answers from a Python script and, for
// documents of several lines, against positions written out by hand. A table is turned into one
// JSON array, the script is run once on it, and its answers must come back in the same order,
// since answer i is compared with row i. The mode of a row serves twice: as an index into the
// names sent to the script and as the source of the flags for BuildMatcher.
enum MATCH_MODE { _PLAIN, _WORD, _REGEXP, _WILD };
// Indexed by MATCH_MODE, so the names must stay in the order of the enum.
const char* const _modeNames[] = {"plain", "word", "regexp", "wild"};

struct MATCH_CASE {
  const char* pattern;
  int mode;
  bool matchCase;
  const char* line;
  // May lie outside the line: the table uses -1 in both directions, and 40 on a line of four
  // characters.
  int column;      // start column of the step
  bool backward;
};

// The cases the search must agree on: whole words, case, wildcards (greedy
// in the dialog), empty matches, invalid patterns, the three start columns.
const MATCH_CASE _cases[] = {
    {"count", _WORD, true, "count = 1", 0, false},
    {"count", _WORD, true, "counter = 1", 0, false},
    {"count", _WORD, true, "counter = count", 0, false},
    {"count", _PLAIN, true, "counter = 1", 0, false},
    {"(x", _WORD, true, "f(x)", 0, false},
    {"(x", _WORD, true, "f (x)", 0, false},
    {"(x", _PLAIN, true, "f(x)", 0, false},
    {"(x", _REGEXP, true, "f(x)", 0, false},
    {"Main", _PLAIN, false, "int main(void)", 0, false},
    {"Main", _PLAIN, false, "MAIN", 0, false},
    {"Main", _PLAIN, true, "MAIN main Main", 0, false},
    {"m?in", _WILD, true, "int main", 0, false},
    {"m?in", _WILD, true, "mXin", 0, false},
    {"m?in", _WILD, true, "min", 0, false},
    {"a*b", _WILD, true, "xa1b2b3", 0, false},
    {"a*b", _WILD, true, "a/b/b", 0, false},
    {"x*", _REGEXP, true, "abxx", 0, false},
    {"x+", _REGEXP, true, "abxx", 0, false},
    {"x*", _WILD, true, "abxx", 0, false},
    {"[0-9]+", _REGEXP, true, "tick 1234 tock", 0, false},
    {"t.ck", _REGEXP, false, "TICK tock", 2, false},
    {"a[", _REGEXP, true, "a[", 0, false},
    {"*(", _REGEXP, true, "*(", 0, false},
    {"tick", _PLAIN, true, "tick tick tick", 4, false},
    {"tick", _PLAIN, true, "tick tick tick", 5, false},
    {"tick", _PLAIN, true, "tick tick tick", 4, true},
    {"tick", _PLAIN, true, "tick tick tick", 5, true},
    {"tick", _PLAIN, true, "tick tick tick", 0, true},
    {"tick", _PLAIN, true, "tick tick tick", -1, true},
    {"tick", _PLAIN, true, "tick tick tick", -1, false},
    {"ti", _PLAIN, true, "tick", 40, false},
    {"ti", _PLAIN, true, "tick", 40, true},
    {"\\bk", _REGEXP, true, "kk k", -1, true},
    {"a.*b", _REGEXP, true, "ab ab", -1, true},
    {"", _PLAIN, true, "abc", 0, false},
};

// Overlapping matches of one line as Find All counts them.
struct ALL_CASE {
  const char* pattern;
  int mode;
  bool matchCase;
  const char* line;
};
const ALL_CASE _allCases[] = {
    {"aa", _PLAIN, true, "aaaa"},
    {"x*", _REGEXP, true, "abxx x"},
    {"tick", _WORD, false, "Tick ticks tick_ tick"},
    {"a*b", _WILD, true, "ab ab ab"},
    {"(x", _REGEXP, true, "(x(x"},
    {"count", _PLAIN, false, "Count counter COUNT"},
};

// Sends all cases through one run of the script. A process that does not start and output that is
// not a JSON array both give an empty array, which the callers catch by comparing sizes.
QJsonArray _RunOracle(const QJsonArray& cases) {
  QProcess p;
  p.start(QStringLiteral("python3"), {QStringLiteral(ZELTA_SOURCE_DIR "/tests/ui/windows/search/match_oracle.py")});
  if (!p.waitForStarted()) return {};
  p.write(QJsonDocument(cases).toJson());
  // Gives the script end of input once the pending bytes are written; a script reading up to that
  // point would otherwise wait forever.
  p.closeWriteChannel();
  // -1 turns off QProcess's default limit of 30 seconds.
  p.waitForFinished(-1);
  return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Sets at most one of the three mode flags; _PLAIN leaves them all false.
QRegExp _Matcher(const char* pattern, int mode, bool matchCase) {
  return CFindReplaceDialog::BuildMatcher(QString::fromUtf8(pattern), matchCase, mode == _WORD, mode == _WILD,
                                          mode == _REGEXP);
}

}  // namespace

TEST(SearchMatching, SingleStepsEqualPythonsRe) {
  QJsonArray cases;
  for (const MATCH_CASE& c : _cases)
    cases.append(QJsonObject{{"pattern", c.pattern},
                             {"mode", _modeNames[c.mode]},
                             {"case", c.matchCase},
                             {"line", c.line},
                             {"col", c.column},
                             {"backward", c.backward}});
  const QJsonArray expected = _RunOracle(cases);
  // Must stop the test here, because the loop reads expected[i] for every case.
  ASSERT_EQ(expected.size(), cases.size()) << "python3 oracle failed";
  for (int i = 0; i < cases.size(); ++i) {
    const MATCH_CASE& c = _cases[i];
    QRegExp matcher = _Matcher(c.pattern, c.mode, c.matchCase);
    // x is the column and y the line index. FindInLines takes the start here and leaves the start
    // of the match in it.
    QPoint position(c.column, 0);
    const int length = CFindReplaceDialog::FindInLines(matcher, {QString::fromUtf8(c.line)}, position, c.backward);
    const QJsonArray e = expected[i].toArray();
    // A match of length 0 counts as none, as the dialog treats it.
    const int wantLength = e[1].toInt();
    // Both sides reduce a miss to -1, so the column reported with an empty match, such as "x*" at
    // the "a" of "abxx", does not matter.
    const int wantStart = wantLength > 0 ? e[0].toInt() : -1;
    EXPECT_EQ(length > 0 ? position.x() : -1, wantStart)
        << "pattern '" << c.pattern << "' mode " << _modeNames[c.mode] << " line '" << c.line << "' column "
        << c.column << (c.backward ? " backward" : " forward");
    EXPECT_EQ(length, wantLength) << "pattern '" << c.pattern << "' line '" << c.line << "' column " << c.column;
  }
}

// Walks the matcher directly rather than through FindInLines, so this covers what BuildMatcher
// returns.
TEST(SearchMatching, FindAllCountsOverlappingMatchesAsPython) {
  QJsonArray cases;
  for (const ALL_CASE& c : _allCases)
    cases.append(QJsonObject{{"pattern", c.pattern},
                             {"mode", _modeNames[c.mode]},
                             {"case", c.matchCase},
                             {"line", c.line},
                             {"all", true}});
  const QJsonArray expected = _RunOracle(cases);
  ASSERT_EQ(expected.size(), cases.size()) << "python3 oracle failed";
  for (int i = 0; i < cases.size(); ++i) {
    const ALL_CASE& c = _allCases[i];
    QRegExp matcher = _Matcher(c.pattern, c.mode, c.matchCase);
    QList<QPair<int, int>> got;
    const QString line = QString::fromUtf8(c.line);
    // The walk Find All makes: every start column, matches of length 0 left out.
    for (int from = 0; from <= line.size();) {
      const int at = matcher.indexIn(line, from);
      if (at < 0) break;
      if (matcher.matchedLength() > 0) got.append({at, matcher.matchedLength()});
      // One column past the start of the match, not past its end, is what lets matches overlap:
      // "aa" in "aaaa" gives (0,2), (1,2) and (2,2). It also gets the walk past empty matches:
      // "x*" in "abxx x" gives (2,2), (3,1) and (5,1).
      from = at + 1;
    }
    QList<QPair<int, int>> want;
    for (const QJsonValue& v : expected[i].toArray()) want.append({v.toArray()[0].toInt(), v.toArray()[1].toInt()});
    EXPECT_EQ(got, want) << "pattern '" << c.pattern << "' line '" << c.line << "'";
  }
}

// Steps through a document of several lines: forward from the position on,
// backward from before it, each wrapping nowhere (the dialog wraps).
TEST(SearchMatching, StepsAcrossLinesOfADocument) {
  // "alpha" starts at (0,0), (7,1) and (6,3); the empty line has to be stepped over in both
  // directions.
  const QStringList lines{"alpha", "  beta alpha", "", "gamma alpha"};
  QRegExp matcher = CFindReplaceDialog::BuildMatcher("alpha", true, false, false, false);
  struct STEP {
    QPoint from;
    bool backward;
    QPoint at;  // (-1, -1): none
  };
  // Forward includes the start column, so (7,1) finds itself; backward excludes it, so (6,3) goes
  // on to (7,1). Column -1 backward takes in the whole line, and a line index past the end, 9 or
  // 99, searches from the last line.
  const STEP steps[] = {
      {{0, 0}, false, {0, 0}},   {{1, 0}, false, {7, 1}},  {{7, 1}, false, {7, 1}},  {{8, 1}, false, {6, 3}},
      {{7, 3}, false, {-1, -1}}, {{0, 9}, false, {6, 3}},  {{-1, 3}, true, {6, 3}},  {{6, 3}, true, {7, 1}},
      {{0, 1}, true, {0, 0}},    {{0, 0}, true, {-1, -1}}, {{-1, 99}, true, {6, 3}},
  };
  for (const STEP& s : steps) {
    // A copy, as the search may move it and the start is needed again below.
    QPoint p = s.from;
    const int length = CFindReplaceDialog::FindInLines(matcher, lines, p, s.backward);
    const QPoint got = length > 0 ? p : QPoint(-1, -1);
    EXPECT_EQ(got, s.at) << "from " << s.from.x() << "," << s.from.y() << (s.backward ? " backward" : " forward");
    if (length == 0) {
      EXPECT_EQ(p, s.from) << "a failed step moves the position";
    }
  }
  // A text of 10,000 characters, NUL inside the text: searched, nothing found.
  QRegExp huge = CFindReplaceDialog::BuildMatcher(QString(10000, QLatin1Char('a')), false, true, false, false);
  // Shared by both searches: the first finds nothing and so leaves it at (0,0) for the second.
  QPoint p(0, 0);
  EXPECT_EQ(CFindReplaceDialog::FindInLines(huge, lines, p, false), 0);
  // The explicit length of 6 keeps the NUL and what follows it. Without it the text would end at
  // "al", which the first line contains.
  QRegExp nul = CFindReplaceDialog::BuildMatcher(QString::fromUtf16(u"al\0pha", 6), false, false, false, false);
  EXPECT_EQ(CFindReplaceDialog::FindInLines(nul, lines, p, false), 0);
}
