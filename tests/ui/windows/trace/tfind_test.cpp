// tfind_test.cpp: trace text matching: the searched column ranges per
// look-in mask; forward, backward and all matches against python3's re over
// generated rows; the expression kinds; stepping from row to row over
// collapsed and expanded sections.
#include <gtest/gtest.h>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <random>

#include "foundation/app/appvars.h"
#include "trace/itrace.h"
#include "ui/windows/trace/itview.h"
#include "ui/windows/trace/tfind.h"
#include "ui/windows/trace/traceitem.h"
#include "fakeprogram.h"

namespace {

// One python3 run answers every case: for each (pattern, flags, row, column)
// the first forward match from the column, the first backward match before
// it, and all overlapping forward matches of the row.
const char* _oracle = R"PY(
import re, sys, json
cases = json.load(open(sys.argv[1]))
out = []
for c in cases:
    p = re.compile(c["pattern"], 0 if c["case"] else re.I)
    row, col = c["row"], c["column"]
    piece = row[col:]
    m = p.search(piece)
    fwd = [col + m.start(), len(m.group(0))] if m else None
    back = None
    for at in range(col - 1, -1, -1):
        m = p.match(row, at)
        if m:
            back = [at, len(m.group(0))]
            break
    alls = []
    at = 0
    while at <= len(row):
        m = p.search(row, at)
        if not m:
            break
        if len(m.group(0)) > 0 or m.start() < len(row):
            alls.append([m.start(), len(m.group(0))])
        at = m.start() + 1
    out.append({"forward": fwd, "backward": back, "all": alls})
json.dump(out, sys.stdout)
)PY";

// Each generated row is searched three ways (first match forward, nearest match backward, all
// matches), and each result must equal what Python found for the same pattern, row, column and
// case flag. All the cases go through a single Python process, so they are written out first and
// compared by index afterwards.
TEST(TraceMatching, ForwardBackwardAndAllAgreeWithPythonRe) {
  // The fixed seed makes every run generate the same 300 cases, so a failure can be reproduced.
  std::mt19937 rng(11);
  const char alphabet[] = "abcr01 ,#x_MOVmov";
  // None of these patterns can match an empty string, so the two engines are never compared on
  // empty matches. "aa" and "[a-c]{2,3}" produce overlapping matches, and "(a|ab)c" needs
  // backtracking into the second alternative.
  const QStringList patterns = {"a", "aa", "ab", "r[0-9]+", "\\bmov\\b", "(a|ab)c", "b.a", "[a-c]{2,3}", "MOV", "#0x"};
  QJsonArray cases;
  struct Case {
    QString pattern, row;
    int column;
    bool matchCase;
  };
  std::vector<Case> list;
  for (int i = 0; i < 300; ++i) {
    QString row;
    const int n = 5 + rng() % 40;
    // The - 1 leaves out the terminating NUL of the alphabet, which would otherwise end up in some
    // rows.
    for (int k = 0; k < n; ++k) row += QLatin1Char(alphabet[rng() % (sizeof(alphabet) - 1)]);
    // The column may equal n, one past the last character: a forward search then has nothing left,
    // while a backward search covers the whole row. Braced initialisers are evaluated left to
    // right, which keeps the order of the rng draws fixed.
    Case c{patterns[rng() % patterns.size()], row, (int)(rng() % (n + 1)), rng() % 2 == 0};
    list.push_back(c);
    QJsonObject o;
    o["pattern"] = c.pattern;
    o["row"] = c.row;
    o["column"] = c.column;
    o["case"] = c.matchCase;
    cases.append(o);
  }
  QTemporaryDir dir;
  const QString input = dir.filePath("cases.json");
  QFile f(input);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(cases).toJson());
  // Closing flushes the buffered JSON to disk before Python opens the file.
  f.close();
  QProcess py;
  py.start("python3", {"-c", _oracle, input});
  ASSERT_TRUE(py.waitForFinished(-1));
  const QJsonArray expected = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
  // If the script fails, its output does not parse and the array is empty. Stopping here shows
  // Python's error text instead of hundreds of mismatches.
  ASSERT_EQ(expected.size(), (int)list.size()) << py.readAllStandardError().toStdString();
  // Builds [column, length], the form in which the oracle reports a match.
  auto pair = [](const QList<TRIPLE>& p, const QList<int>& l, int i) { return QJsonArray{p[i].column, l[i]}; };
  for (size_t i = 0; i < list.size(); ++i) {
    const Case& c = list[i];
    const QRegularExpression re = TFIND_BuildExpression(c.pattern, false, true, false, c.matchCase);
    const QJsonObject e = expected[(int)i].toObject();
    const TRIPLE at{0, 0, c.column};
    QList<TRIPLE> pos;
    QList<int> len;
    // The oracle searches the slice row[col:], so a forward search must treat its start column as
    // the beginning of the text. In "xmov" from column 1, \bmov\b matches at 1 although an x
    // stands before it.
    TFIND_FindInRange(at, c.row, re, 0, c.row.length(), c.column, false, true, &pos, &len);
    // No match becomes a JSON null, which is what Python's None is written as.
    EXPECT_EQ(pos.isEmpty() ? QJsonValue() : QJsonValue(pair(pos, len, 0)), e["forward"])
        << "forward " << c.pattern.toStdString() << " in '" << c.row.toStdString() << "' from " << c.column;
    pos.clear(), len.clear();
    // A backward match has to start before the column but may run across it: "aa" in "aab" before
    // column 1 is found at 0 with length 2. Here the oracle matches against the whole row, so \b
    // does see the preceding character.
    TFIND_FindInRange(at, c.row, re, 0, c.row.length(), c.column, true, true, &pos, &len);
    EXPECT_EQ(pos.isEmpty() ? QJsonValue() : QJsonValue(pair(pos, len, 0)), e["backward"])
        << "backward " << c.pattern.toStdString() << " in '" << c.row.toStdString() << "' before " << c.column;
    pos.clear(), len.clear();
    // The search for all matches resumes one character after each match's start, not after its
    // end, so "aa" in "aaa" gives columns 0 and 1.
    TFIND_FindInRange(at, c.row, re, 0, c.row.length(), -1, false, false, &pos, &len);
    QJsonArray all;
    for (int k = 0; k < pos.size(); ++k) all.append(pair(pos, len, k));
    EXPECT_EQ(all, e["all"].toArray()) << "all " << c.pattern.toStdString() << " in '" << c.row.toStdString() << "'";
  }
}

TEST(TraceMatching, ExpressionKinds) {
  struct Case {
    const char* text;
    bool wildcards, regexp, wholeWord, matchCase;
    const char* row;
    int column, length;  // -1: no match
  } cases[] = {
      {"r1", false, false, true, false, "add r10, r1", 9, 2},     // whole word skips r10
      {"r1", false, false, true, false, "add r10, r11", -1, 0},
      {"a.b", false, false, false, false, "axb a.b", 4, 3},         // escaped: the dot is literal
      {"a.b", false, true, false, false, "axb a.b", 0, 3},
      {"MOV", false, false, false, false, "mov r0", 0, 3},          // case-insensitive unless asked
      {"MOV", false, false, false, true, "mov r0", -1, 0},
      {"b*r", true, false, false, false, "ldr bx, r0", 4, 5},       // wildcard: unanchored, leftmost, longest
      {"l?r", true, false, false, false, "ldr r0", 0, 3},
      {"[!l]dr", true, false, false, false, "ldr xdr", 4, 3},
      {"(a", false, true, false, false, "(a", -1, 0},               // an invalid expression finds nothing
  };
  for (const Case& c : cases) {
    const QRegularExpression re =
        TFIND_BuildExpression(QString::fromLatin1(c.text), c.wildcards, c.regexp, c.wholeWord, c.matchCase);
    QList<TRIPLE> pos;
    QList<int> len;
    const QString row = QString::fromLatin1(c.row);
    TFIND_FindInRange(TRIPLE{0, 0, 0}, row, re, 0, row.length(), -1, false, true, &pos, &len);
    if (c.column < 0) {
      EXPECT_TRUE(pos.isEmpty()) << c.text << " in " << c.row;
    } else {
      // Stops before pos[0] is read from an empty list.
      ASSERT_EQ(pos.size(), 1) << c.text << " in " << c.row;
      EXPECT_EQ(pos[0].column, c.column) << c.text;
      EXPECT_EQ(len[0], c.length) << c.text;
    }
  }
}

// The row holds no b, yet a naive backtracking matcher would try every way of splitting the run of
// a's between the two quantifiers, a number that doubles with each character. There is no timer: a
// regression shows up as a test that does not end.
TEST(TraceMatching, NestedQuantifiersDoNotFreeze) {
  const QRegularExpression re = TFIND_BuildExpression("(a+)+b", false, true, false, true);
  const QString row = QString(5000, QLatin1Char('a'));
  QList<TRIPLE> pos;
  QList<int> len;
  TFIND_FindInRange(TRIPLE{0, 0, 0}, row, re, 0, row.length(), -1, false, false, &pos, &len);
  EXPECT_TRUE(pos.isEmpty());
}

TEST(TraceMatching, RangesPerLookInMask) {
  // A the address width, E the longest instruction of the core in use; the
  // marker address has no source, so its source column is its own.
  APPVAR_Set(PREF_SHOW_ENCODINGS_ITRACE, 0);
  TFIND_ClearCaches();
  const I64 A = TRACEITEM_AddrBytes(), E = TRACEITEM_MaxInstLen();
  const QString row = QString(80, QLatin1Char('x'));
  // S is where the instruction text starts without encodings: two hex digits per address byte,
  // then three blanks. With A = 4 the address fills columns 0 to 7 and S is 11.
  const I64 B = TFIND_GetSrcColumn(0xFFFFFFF4), S = 2 * A + 3;
  ASSERT_GT(B, S);
  struct Case {
    int mask;
    QList<TFIND_RANGE> ranges;
  } cases[] = {
      {0xF, {{0, 80}}},
      {0x1, {{0, 2 * A}}},
      {0x2, {{2 * A, 3}}},  // without encodings: the three blanks after the address
      {0x4, {{S, B - S}}},
      {0x8, {{B, 80 - B}}},
      {0x9, {{0, 2 * A}, {B, 80 - B}}},  // separate ranges: a match cannot span the gap
      {0x3, {{0, S}}},                   // touching ranges merge
      {0x0, {}},
  };
  // A range is a start and a length, not a start and an end.
  for (const Case& c : cases) EXPECT_EQ(TFIND_GetLineRanges(0xFFFFFFF4, row, c.mask), c.ranges) << "mask " << c.mask;
  APPVAR_Set(PREF_SHOW_ENCODINGS_ITRACE, 1);
  TFIND_ClearCaches();
  // With encodings shown, the three blanks count as part of the address range, and the encoding
  // range starts right after them. With A = 4 and E = 4 the two are {0, 11} and {11, 12}.
  EXPECT_EQ(TFIND_GetLineRanges(0xFFFFFFF4, row, 0x1), (QList<TFIND_RANGE>{{0, 2 * A + 3}}));
  EXPECT_EQ(TFIND_GetLineRanges(0xFFFFFFF4, row, 0x2), (QList<TFIND_RANGE>{{2 * A + 3, 2 * E + 4}}));
  APPVAR_ResetAll();
  TFIND_ClearCaches();
  // Header rows: whole text with the header bit only.
  QList<TRIPLE> pos;
  QList<int> len;
  const QRegularExpression re = TFIND_BuildExpression("main", false, false, false, false);
  // Row -1 denotes a section header. Mask 0xF sets all four column bits but not the header bit
  // 0x10, so nothing may be found.
  TFIND_FindInLine(TRIPLE{0, -1, 0}, 0, "  main 3 ", re, -1, false, true, 0xF, &pos, &len);
  EXPECT_TRUE(pos.isEmpty());
  TFIND_FindInLine(TRIPLE{0, -1, 0}, 0, "  main 3 ", re, -1, false, true, 0x10, &pos, &len);
  ASSERT_EQ(pos.size(), 1);
  EXPECT_EQ(pos[0].column, 2);
}

// Down leads towards newer rows: a section's header, then its rows from the highest index to 0,
// then the header of the section with the next lower index. Up is the exact reverse.
TEST(TraceMatching, SteppingWalksTheShownRows) {
  ITRACE_Init();
  ITRACE_SetLimit(1000);
  fakeprog::pc = 0x40;
  ITVIEW_SetProgram(&fakeprog::program);
  ITVIEW_Clear();
  ITVIEW_SetMetrics(10, 12);
  // Sections, newest first: 0 {0x40}, 1 {0x10, 0x12}, 2 {0x20, 0x22, 0x24}.
  const U64 store[] = {0x10, 0x12, 0x20, 0x22, 0x24};
  ITRACE_AddInsts(5, store, 0, nullptr, true, false, 2, nullptr);
  // The view gets the halt row 0x40 in front of the five stored instructions.
  const U64 rows[] = {0x40, 0x10, 0x12, 0x20, 0x22, 0x24};
  ITVIEW_BUILDER b;
  ITVIEW_AppendInsts(&b, 6, rows, true, false, 2, false);
  ASSERT_EQ(ITVIEW_GetSectionCount(), 3);
  ITVIEW_GetSection(1)->expanded = 0;  // collapsed: its rows are skipped
  // Both walks rely on a step beyond the last row turning the position into none, which ends the
  // loop.
  std::vector<std::pair<I32, I32>> down, up;
  for (TRIPLE p{2, -1, 0}; !p.IsNone(); TFIND_StepRow(&p, false)) down.push_back({p.section, p.row});
  for (TRIPLE p{0, 0, 0}; !p.IsNone(); TFIND_StepRow(&p, true)) up.push_back({p.section, p.row});
  EXPECT_EQ(down, (std::vector<std::pair<I32, I32>>{{2, -1}, {2, 2}, {2, 1}, {2, 0}, {1, -1}, {0, -1}, {0, 0}}));
  EXPECT_EQ(up, (std::vector<std::pair<I32, I32>>{{0, 0}, {0, -1}, {1, -1}, {2, 0}, {2, 1}, {2, 2}, {2, -1}}));
  TRIPLE p{0, 0, 5};
  TFIND_StepRow(&p, true);
  // A step up leaves the column beyond the end of any row, so every match in the row above starts
  // before it and a backward search can find it.
  EXPECT_EQ(p.column, INT_MAX);
  ITVIEW_Clear();
  // p still names a row that existed before the clear. With no sections left, the step must give
  // none.
  TFIND_StepRow(&p, false);
  EXPECT_TRUE(p.IsNone());
  ITVIEW_SetProgram(nullptr);
  ITRACE_Clear();
}

}  // namespace
