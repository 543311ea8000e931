// ansi_test.cpp: the escape parser: sequences found and removed, the colour
// changes of SGR parameters, state carried between calls.
#include <gtest/gtest.h>

#include "ui/windows/console/ansi.h"

namespace {

const QChar ESC(27);

// Adds the introducer, escape and "[", and nothing at the end. The final letter has to be part of
// the argument: E("31m") is a whole sequence, E("31") an unfinished one.
QString E(const char* rest) { return QString(ESC) + QLatin1Char('[') + QLatin1String(rest); }

// Makes the table tests compare colours as text, so that a failure prints readable numbers. An
// unset colour has its own word, which keeps it apart from black, "(0,0,0)".
QString Name(const QColor& c) {
  return c.isValid() ? QStringLiteral("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue()) : QStringLiteral("invalid");
}

}  // namespace

// A "[" without the escape character before it is plain text. The run covers the 12 characters and
// takes its foreground from the state that came in, here set by hand as an earlier line would have
// left it.
TEST(Ansi, LineWithoutSequenceIsOneRun) {
  ANSI_STATE s;
  s.foreground = QColor(1, 2, 3);
  QString text = QStringLiteral("plain [text]");
  FORMAT_RANGES runs;
  ANSI_ParseLine(&s, &text, &runs);
  EXPECT_EQ(text, QStringLiteral("plain [text]"));
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].start, 0);
  EXPECT_EQ(runs[0].length, 12);
  EXPECT_EQ(runs[0].foreground, QColor(1, 2, 3));
  EXPECT_FALSE(runs[0].background.isValid());
}

// A sequence closes the run before it even when that run has no text. Run 0 therefore has length 0
// and the old, unset colour, and run 1 starts at the same position with the new one.
TEST(Ansi, RedWordGivesEmptyRunThenColouredRun) {
  ANSI_STATE s;
  QString text = E("31m") + QStringLiteral("hi");
  FORMAT_RANGES runs;
  ANSI_ParseLine(&s, &text, &runs);
  EXPECT_EQ(text, QStringLiteral("hi"));
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[0].start, 0);
  EXPECT_EQ(runs[0].length, 0);
  EXPECT_FALSE(runs[0].foreground.isValid());
  EXPECT_EQ(runs[1].start, 0);
  EXPECT_EQ(runs[1].length, 2);
  EXPECT_EQ(runs[1].foreground, QColor(128, 0, 0));
  // The colour stays in the state after the call, so the next line goes on in red until a sequence
  // changes it.
  EXPECT_EQ(s.foreground, QColor(128, 0, 0));
}

// Each case: sequences applied in turn (separate calls), then the colours.
TEST(Ansi, ColourTable) {
  struct Case {
    // Several entries are several calls on one state. {"31m", "1m"} reaches (128,0,0) in the first
    // call, and the second has to brighten that kept colour to (255,0,0). "31;1m" gets there
    // within a single call.
    std::vector<const char*> sequences;
    const char* foreground;
    const char* background;
  } cases[] = {
      {{"1;31m"}, "(255,0,0)", "invalid"},
      {{"31;1m"}, "(255,0,0)", "invalid"},
      {{"91m"}, "(255,0,0)", "invalid"},
      {{"91m", "1m"}, "(255,0,0)", "invalid"},
      {{"31m", "1m"}, "(255,0,0)", "invalid"},
      {{"31m", "1m", "1m"}, "(255,0,0)", "invalid"},
      {{"4;41m"}, "invalid", "(255,0,0)"},
      {{"4;41m", "24m"}, "invalid", "(128,0,0)"},
      {{"4;41m", "0m"}, "invalid", "invalid"},
      {{"38;5;196m"}, "(255,0,0)", "invalid"},
      {{"38;5;16m"}, "(0,0,0)", "invalid"},
      {{"38;5;232m"}, "(8,8,8)", "invalid"},
      {{"38;5;255m"}, "(238,238,238)", "invalid"},
      {{"38;5;256m"}, "invalid", "invalid"},
      {{"38;2;1;2;3m"}, "(1,2,3)", "invalid"},
      {{"38;2;1;2;300m"}, "invalid", "invalid"},
      {{"48;5;21m"}, "invalid", "(0,0,255)"},
      {{"100m"}, "invalid", "(128,128,128)"},
      {{"4;100m"}, "invalid", "(128,128,128)"},
      {{"31m", "2J"}, "(128,0,0)", "invalid"},
      {{"31m", "H"}, "(128,0,0)", "invalid"},
      {{"31m", ";32m"}, "(0,128,0)", "invalid"},
      {{"31m", "m"}, "invalid", "invalid"},
      // A short extended form changes no colour and reads nothing past the list.
      {{"31m", "38;5m"}, "(128,0,0)", "invalid"},
      {{"31m", "38m"}, "(128,0,0)", "invalid"},
      {{"41m", "48;2;10;20m"}, "invalid", "(128,0,0)"},
      {{"31m", "38;5;+;1m"}, "(0,0,0)", "invalid"},
  };
  for (const Case& c : cases) {
    // Declared outside the inner loop so that it carries over between the sequences of a case, and
    // inside the outer one so that no case sees the colours of the case before.
    ANSI_STATE s;
    QString trace;
    for (const char* seq : c.sequences) {
      // The "x" shows that exactly the sequence was cut out. This holds for "2J" and "H" too,
      // which leave the colours alone but still have to vanish from the text.
      QString text = E(seq) + QStringLiteral("x");
      FORMAT_RANGES runs;
      ANSI_ParseLine(&s, &text, &runs);
      EXPECT_EQ(text, QStringLiteral("x")) << seq;
      trace += QLatin1String(seq) + QLatin1Char(' ');
    }
    EXPECT_EQ(Name(s.foreground), QLatin1String(c.foreground)) << trace.toStdString();
    EXPECT_EQ(Name(s.background), QLatin1String(c.background)) << trace.toStdString();
  }
}

// Without a final letter the sequence may not be removed or applied: the text keeps its escape
// character, and the one run has no colour.
TEST(Ansi, IncompleteSequenceStays) {
  ANSI_STATE s;
  QString text = QStringLiteral("a") + E("31");
  const QString before = text;
  FORMAT_RANGES runs;
  ANSI_ParseLine(&s, &text, &runs);
  EXPECT_EQ(text, before);
  ASSERT_EQ(runs.size(), 1);
  EXPECT_FALSE(s.foreground.isValid());
  // Both start at 5 so that the -1 checked below must have been written by the call.
  I32 start = 5, length = 5;
  EXPECT_FALSE(ANSI_FindSequence(text, 0, &start, &length));
  EXPECT_EQ(length, -1);
}

TEST(Ansi, RunsFollowRemovedSequences) {
  ANSI_STATE s;
  // Run positions count in the stripped text. "cd" begins at 7 in this input, after "ab" and five
  // characters of sequence, but its run starts at 2.
  QString text = QStringLiteral("ab") + E("32m") + QStringLiteral("cd") + E("0m") + QStringLiteral("e");
  FORMAT_RANGES runs;
  ANSI_ParseLine(&s, &text, &runs);
  EXPECT_EQ(text, QStringLiteral("abcde"));
  ASSERT_EQ(runs.size(), 3);
  EXPECT_EQ(runs[0].start, 0);
  EXPECT_EQ(runs[0].length, 2);
  EXPECT_EQ(runs[1].start, 2);
  EXPECT_EQ(runs[1].length, 2);
  EXPECT_EQ(runs[1].foreground, QColor(0, 128, 0));
  EXPECT_EQ(runs[2].start, 4);
  EXPECT_EQ(runs[2].length, 1);
  EXPECT_FALSE(runs[2].foreground.isValid());
}

// The entries sit at the edges of the index ranges. 17 is one blue step of 51 above the black at
// 16, 231 is the last entry before the greys, which begin at 232 with 8, and -1 and 256 lie just
// outside.
TEST(Ansi, IndexTable) {
  struct Case {
    int index;
    const char* colour;
  } cases[] = {{-1, "invalid"}, {0, "(0,0,0)"}, {7, "(192,192,192)"}, {15, "(255,255,255)"},
               {16, "(0,0,0)"}, {17, "(0,0,51)"}, {231, "(255,255,255)"}, {232, "(8,8,8)"}, {256, "invalid"}};
  for (const Case& c : cases) EXPECT_EQ(Name(ANSI_ColorFromIndex(c.index)), QLatin1String(c.colour)) << c.index;
}

// Random bytes with escape characters: no crash, the text never grows and
// every run stays inside it.
TEST(Ansi, RandomInputIsBounded) {
  // A fixed seed gives the same 2000 lines on every run, so a failure can be repeated.
  quint32 seed = 12345;
  // The unsigned product wraps at 2^32 by design. The shift takes the upper 16 bits, as the low
  // bits of such a generator repeat after short periods.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const char alphabet[] = "\x1b[;0123456789mHJ38;5;2 abc";
  for (int round = 0; round < 2000; round++) {
    QString text;
    const int n = int(next() % 40);
    // The size less one leaves out the terminating zero of the literal. Characters listed twice,
    // such as ";" and "5", come up more often.
    for (int i = 0; i < n; i++) text += QLatin1Char(alphabet[next() % (sizeof alphabet - 1)]);
    const int before = int(text.size());
    ANSI_STATE s;
    FORMAT_RANGES runs;
    ANSI_ParseLine(&s, &text, &runs);
    ASSERT_LE(text.size(), before);
    for (const FORMAT_RANGE& r : runs) {
      ASSERT_GE(r.start, 0);
      ASSERT_GE(r.length, 0);
      // Equality is allowed, since an empty run may stand at the very end of the text.
      ASSERT_LE(r.start + r.length, text.size());
    }
  }
}
