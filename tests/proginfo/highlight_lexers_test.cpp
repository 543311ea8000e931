// Syntax highlighting: the C, comment-only and disassembly lexers, the gap
// filler, the line-start pre-pass and comment masking, as tables of texts
// and the spans they give.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <random>

#include "proginfo/highlight.h"

namespace {

// "text of span:style" for every span, joined by " | ".
std::string Show(const QString& text, const SRCTXT_SPANS& spans, const SRCTXT_STYLES& styles) {
  QStringList out;
  for (int i = 0; i < spans.size(); i++)
    out << QStringLiteral("%1:%2").arg(text.mid(spans[i].start, spans[i].length)).arg((int)styles.value(i));
  return out.join(QStringLiteral(" | ")).toStdString();
}

struct LexCase {
  int mode;
  int stateIn;
  const char* text;
  const char* spans;
  int stateOut;
};

void RunCases(const LexCase* cases, size_t n) {
  for (size_t k = 0; k < n; k++) {
    const LexCase& c = cases[k];
    SRCTXT_SPANS spans = {{99, 1}};
    SRCTXT_STYLES styles = {SYNTAX_LABEL};
    int state = c.stateIn;
    QString text = QString::fromLatin1(c.text);
    SRCTXT_Highlight(c.mode, text, spans, styles, state);
    EXPECT_EQ(Show(text, spans, styles), c.spans) << "mode " << c.mode << ": '" << c.text << "'";
    EXPECT_EQ(state, c.stateOut) << "mode " << c.mode << ": '" << c.text << "'";
    ASSERT_EQ(spans.size(), styles.size());
    for (int i = 1; i < spans.size(); i++)   // in order, no overlap
      EXPECT_LE(spans[i - 1].start + spans[i - 1].length, spans[i].start) << c.text;
  }
}

// Host with a register window that knows r0 to r15, sp and "mixed".
U32 MaxMnemonic8() { return 8; }
bool Registers(const QString& name, ELF_SYM_LOC* loc) {
  *loc = ELF_SYM_LOC();
  static const QRegularExpression core(QStringLiteral("^(r([0-9]|1[0-5])|sp)$"));
  if (core.match(name).hasMatch()) {
    loc->count = 1;
    loc->pieces[0].kind = LOC_REG;
  } else if (name == QLatin1String("mixed")) {
    loc->count = 2;
    loc->pieces[0].kind = LOC_REG;
    loc->pieces[1].kind = LOC_ADDR;
  } else if (name == QLatin1String("periph")) {
    loc->count = 1;
    loc->pieces[0].kind = LOC_ADDR;
  }
  return true;
}
const SRCTXT_HOST kHost = {MaxMnemonic8, Registers};

}  // namespace

TEST(Highlight, CLexer) {
  const LexCase cases[] = {
    {2, 0, "int x; // c", "int:3 | x:5 | // c:1", 0},
    {1, 0, "a /* b", "a:5 | /* b:1", 1},
    {1, 1, "c */ d", "c */:1 | d:5", 0},
    {1, 0, "return", "return:3", 0},
    {1, 0, "return\nx", "return:5", 0},   // a line feed is no separator
    {1, 0, "return;", "return:3", 0},
    {3, 0, "return;", "return:5 | ;:1", 0},
    {1, 0, "#include <stdio.h>", "#include:4 | stdio:5", 0},
    {1, 0, "#include<stdio.h>", "#include:4 | <stdio.h>:2", 0},
    {1, 0, "#include<stdio.h", "#include:4 | <stdio.h:2", 7},
    {1, 0, "#define X 1", "#define:4 | X:5", 0},
    {1, 0, "#pragmas once", "once:5", 0},
    {1, 0, "#endif", "#endif:4", 0},
    {1, 0, "#if defined(X)", "#if:4 | defined:5 | X:5", 0},
    {1, 0, "s = \"a\\\"b\";", "s:5 | \"a\\\"b\":2", 0},
    {1, 0, "s = \"a\\\\\" x", "s:5 | \"a\\\\\":2 | x:5", 0},
    {1, 0, "s = \"open", "s:5 | \"open:2", 5},
    {1, 5, "still\" x", "still\":2 | x:5", 0},
    {1, 0, "c = 'x';", "c:5 | 'x':2", 0},
    {1, 0, "it's", "it:5", 0},
    {1, 0, "\"a\"\"b\"", "\"a\":2 | \"b\":2", 0},
    {3, 0, "mov r0, r1 ; copy", "mov:5 | r0:5 | r1:5 | ; copy:1", 0},
    {1, 0, "mov r0 ; copy", "mov:5 | r0:5 | copy:5", 0},
    {2, 0, "a/*x*/b", "a:5 | /*x*/:1", 0},
    {2, 0, "/*/ still */ x", "/*/ still */:1 | x:5", 0},
    {2, 0, "/**/x", "/**/:1", 0},
    {2, 0, "// a\nint y", "// a\n:1 | y:5", 0},
    {2, 0, "unsigned long reinterpret_cast", "unsigned:3 | long:3 | reinterpret_cast:3", 0},
    {2, 0, "reinterpret_cast(x)", "reinterpret_cast:5 | x:5", 0},
    {2, 0, "x+y", "x:5", 0},
    {2, 0, "f(int)", "f:5 | int:3", 0},
    {2, 1, "", "", 1},
    {2, 0, "caf\xe9 \xff", "caf:5", 0},
  };
  RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(Highlight, CommentLexer) {
  const LexCase cases[] = {
    {5, 0, "x // y", "// y:1", 0},
    {5, 0, "let a = 1; /* b", "/* b:1", 13},
    {5, 13, "c */ d", "c */:1", 0},
    {5, 0, "/*/ x */", "/*/ x */:1", 0},
    {5, 0, "// a\nb /* c */", "// a\n:1 | /* c */:1", 0},
    {6, 0, "int x; // c", "", 0},
  };
  RunCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(Highlight, DisassemblyLexer) {
  SRCTXT_SetHost(&kHost);
  AsmMnemonicColumn = 0;
  const LexCase cases[] = {
    {4, 0, "ldr     r0, [r1, #0x10] <main+4>", "ldr:6 | r0:9 | r1:9 | #0x10:8 | <main+4>:7", 0},
    {4, 0, "bl      foo.part.0", "bl:6 | foo.part.0:7", 0},
    {4, 0, "ldr r0, [r1]", "ldr:6 | r0:6 | r1:9", 0},   // r0 within the mnemonic width
    {4, 0, "mov     mixed, periph", "mov:6 | mixed:7 | periph:7", 0},
    {4, 0, "b       <loop", "b:6 | <loop:7", 11},
    {4, 11, "+8> x", "+8>:7 | x:6", 0},
    {4, 0, "add     sp, #-8", "add:6 | sp:9 | #-8:8", 0},
    {4, 0, "push    {r4, lr}", "push:6 | r4:9 | lr:7", 0},
  };
  RunCases(cases, sizeof cases / sizeof cases[0]);

  // Mixed view: address and bytes before the mnemonic column.
  AsmMnemonicColumn = 11;
  const LexCase mixed[] = {
    {4, 0, "0800012A:  movs    r0, #1", "movs:6 | r0:9 | #1:8", 0},
  };
  RunCases(mixed, 1);
  AsmMnemonicColumn = 0;

  // Without a register window no word is a register name.
  SRCTXT_SetHost(nullptr);
  const LexCase none[] = {
    {4, 0, "ldr     r0, [r1, #0x10]", "ldr:7 | r0:7 | r1:7 | #0x10:8", 0},
  };
  RunCases(none, 1);
}

TEST(Highlight, IsRegisterName) {
  SRCTXT_SetHost(&kHost);
  AsmMnemonicColumn = 4;
  struct Case { int column; const char* word; bool expected; } cases[] = {
    {12, "r0", true}, {11, "r0", false}, {12, "r16", false}, {12, "mixed", false}, {12, "periph", false},
    {40, "sp", true}, {0, "sp", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SRCTXT_IsRegisterName(c.column, QString::fromLatin1(c.word)), c.expected) << c.word << " at " << c.column;
  AsmMnemonicColumn = 0;
  SRCTXT_SetHost(nullptr);
}

TEST(Highlight, FillSpanGaps) {
  struct Case {
    SRCTXT_SPANS in;
    int length;
    const char* out;   // start+length:style ...
  } cases[] = {
    {{{3, 2}}, 10, "0+3:0 3+2:1 5+5:0"},
    {{}, 7, "0+7:0"},
    {{{0, 10}}, 10, "0+10:1"},
    {{{0, 2}, {5, 1}}, 6, "0+2:1 2+3:0 5+1:1"},
    {{{0, 4}, {2, 4}}, 6, "0+4:1 2+4:1"},   // overlaps stay as they are
  };
  for (const Case& c : cases) {
    SRCTXT_SPANS spans = c.in;
    SRCTXT_STYLES styles;
    for (int i = 0; i < spans.size(); i++) styles.append(SYNTAX_COMMENT);
    SRCTXT_FillSpanGaps(spans, styles, c.length);
    QStringList out;
    for (int i = 0; i < spans.size(); i++)
      out << QStringLiteral("%1+%2:%3").arg(spans[i].start).arg(spans[i].length).arg((int)styles[i]);
    EXPECT_EQ(out.join(QLatin1Char(' ')).toStdString(), c.out) << c.out;
  }
}

TEST(Highlight, LineStartStates) {
  struct Case { int mode; const char* text; QList<int> states; } cases[] = {
    {1, "", {}},
    {1, "a\nb", {0, 0}},
    {1, "a /* b\nc\n*/ d\n", {0, 1, 1, 0}},
    {1, "x // /* y\nz", {0, 0}},
    {1, "s = \"a\\\nb\"\nc", {0, 5, 0}},
    {1, "c = 'x\ny'\n", {0, 6, 0}},
    {1, "it's\nok", {0, 0}},
    {1, "\"a\"\"\nb", {0, 5}},
    {1, "/*/\n*/", {0, 1}},
    {5, "a /* b\n c */ // d\ne", {0, 13, 0}},
    {5, "x = \"/*\"\n", {0, 13}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SRCTXT_GetLineStartStates(c.mode, QString::fromLatin1(c.text)), c.states) << c.text;

  // The states agree with highlighting the document line by line.
  const char* doc = "int a; /* one\ntwo */ char* s = \"x\";\n// c\nb = 'q'; /* \n\n */ x";
  QStringList lines = QString::fromLatin1(doc).split(QLatin1Char('\n'));
  QList<int> starts = SRCTXT_GetLineStartStates(2, QString::fromLatin1(doc));
  ASSERT_EQ(starts.size(), lines.size());
  int state = 0;
  for (int i = 0; i < lines.size(); i++) {
    EXPECT_EQ(starts[i], state) << i;
    SRCTXT_SPANS spans;
    SRCTXT_STYLES styles;
    SRCTXT_HighlightCLine(2, lines[i] + QLatin1Char('\n'), spans, styles, state);
  }
}

// The line-start states of a text beside the state the line lexer leaves
// when it runs over the text line after line: the two must agree, or a line
// is coloured one way when the window starts at it and another when it is
// reached from the top. The first line where they differ, -1 when none.
int _FirstStateMismatch(int mode, const QString& text) {
  const QList<int> starts = SRCTXT_GetLineStartStates(mode, text);
  const QStringList lines = text.split(QLatin1Char('\n'));
  if (text.isEmpty()) return starts.isEmpty() ? -1 : 0;
  if (starts.size() != lines.size()) return 0;
  int state = 0;
  for (int i = 0; i < lines.size(); i++) {
    if (starts[i] != state) return i;
    SRCTXT_SPANS spans;
    SRCTXT_STYLES styles;
    SRCTXT_HighlightCLine(mode, lines[i] + QLatin1Char('\n'), spans, styles, state);
  }
  return -1;
}

TEST(Highlight, LineStartStatesAgreeWithTheLineLexer) {
  const int modes[] = {SRCTXT_MODE_C, SRCTXT_MODE_CPP, SRCTXT_MODE_ASM};
  // Texts where a simpler scan goes wrong: an opening quote after a
  // backslash, a ";" comment in assembly, an include name holding a quote.
  const char* texts[] = {
      "x = \"abc\n/* opens = \"a\\\"b\";\nint y;\n",
      "a \\\"b\nc\n",
      "mov r0, r1 ; it's \"odd\nmov r2, r3\n",
      "#include<a\"b.h>\nint x;\n",
      "#include<a.h\n\"b>\nc\n",
      "#define<x\"\nq\n",
      "s = \"a\\\\\"\nb\n",
      "if (a<b) c = '\"';\nd\n",
  };
  for (const char* t : texts)
    for (int mode : modes) EXPECT_EQ(_FirstStateMismatch(mode, QString::fromLatin1(t)), -1) << mode << ": " << t;

  // Each Latin-1 character, and the next ones whose low byte is a Latin-1
  // one, before a comment opens and after it closes: only the characters
  // that move the lexers may change a line's start state.
  for (int c = 1; c < 0x180; c++) {
    const QString ch = QChar(char16_t(c));
    const QString text = "a" + ch + "b /* x\n" + ch + " */ " + ch + "y\n\"" + ch + "\"z\n";
    for (int mode : modes) EXPECT_EQ(_FirstStateMismatch(mode, text), -1) << mode << ": character " << c;
  }

  // Every source file of the test programs.
  int files = 0;
  for (QDirIterator it(QStringLiteral(ZELTA_SOURCE_DIR "/firmware"), {"*.c", "*.h", "*.S", "*.s", "*.cpp"},
                       QDir::Files, QDirIterator::Subdirectories);
       it.hasNext();) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    for (int mode : modes) EXPECT_EQ(_FirstStateMismatch(mode, text), -1) << mode << ": " << f.fileName().toStdString();
    files++;
  }
  EXPECT_GT(files, 20);

  // Texts made of the characters that move the lexers.
  static const char* const pieces[] = {"\"", "'", "\\", "/", "*", "<", ">", "#include", "#if", ";",
                                       "a", " ", "\n", "//", "/*", "*/"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; round++) {
    QString text;
    const int length = 1 + int(random() % 24);
    for (int k = 0; k < length; k++) text += QLatin1String(pieces[random() % (sizeof pieces / sizeof *pieces)]);
    for (int mode : modes)
      ASSERT_EQ(_FirstStateMismatch(mode, text), -1) << mode << ": " << text.toStdString();
  }
}

TEST(Highlight, CommentSpansAndMasking) {
  struct Case { const char* text; const char* masked; } cases[] = {
    {"a /* b\nc */ d", "a ####\n#### d"},
    {"x; // y\r\nz", "x; ####\r\nz"},
    {"s = \"/* no */\";", "s = \"/* no */\";"},
    {"p /* open", "p #######"},
    {"", ""},
  };
  for (const Case& c : cases) {
    QString text = QString::fromLatin1(c.text);
    SRCTXT_MaskComments(text, QLatin1Char('#'));
    EXPECT_EQ(text.toStdString(), c.masked) << c.text;
  }
  SRCTXT_SPANS spans = {{1, 1}};
  SRCTXT_GetCommentSpans(QStringLiteral("a /* b */ c // d"), spans);
  ASSERT_EQ(spans.size(), 2);
  EXPECT_EQ(spans[0].start, 2);
  EXPECT_EQ(spans[0].length, 7);
  EXPECT_EQ(spans[1].start, 12);
  EXPECT_EQ(spans[1].length, 4);
}

TEST(Highlight, WordLists) {
  EXPECT_EQ(SRCTXT_GetKeywords().size(), 92);
  EXPECT_EQ(SRCTXT_GetDirectives().size(), 14);
  EXPECT_EQ(&SRCTXT_GetKeywords(), &SRCTXT_GetKeywords());
}
