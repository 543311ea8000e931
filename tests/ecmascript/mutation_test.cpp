// Robustness: thousands of mutated and truncated scripts go through the
// compiler and the virtual machine. Each must end in a completion, a script
// error or a compiler fault, within an instruction budget, without crashing.
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Stops a script after a fixed number of stop checks (each covers a few
// hundred instructions or one call).
class BudgetContext : public ESContext {
public:
  // Has to be set before each evaluation, because nothing refills it and a value of 0 makes the
  // first check stop the script.
  int budget = 0;
  // Counts down before comparing, so a budget of 400 lets 399 checks pass and stops at the 400th.
  bool ContinueExecution() override { return --budget > 0; }
};

// Seeds must be non-empty, since Mutate takes a random position modulo their length, and Latin-1,
// since they are read with fromLatin1.
const char* const kSeeds[] = {
  "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(12)",
  "var s = 0; for (var i = 0; i < 100; i++) { if (i % 3 == 0) continue; if (i > 50) break; s += i; } s",
  "var o = {a: 1, b: 'x', c: [1, 2, 3]}; with (o) { a = c.length + b.length; } o.a",
  "var r = ''; for (var k in {p: 1, q: 2}) r += k; switch (r.length) { case 2: r += 'two'; break; default: r = 0; } r",
  "function P(x) { this.x = x; } P.prototype.get = function () { return this.x; }; var p = new P(3); p.get() + p.x++",
  "var a = [5, 3, 9, 1]; a.sort(function (x, y) { return x - y; }); a.push(7); a.reverse(); a.slice(1, 3).join('-')",
  "var s = 'hello world'; s.indexOf('o') + s.charAt(4) + s.substring(2, 5).toUpperCase() + s.split(' ').length",
  "var d = new Date(); d.setTime(210866803200000); d.setMonth(5); d.getMonth() + d.getFullYear()",
  "var x = 1; x += 2; x <<= 3; x = x % 5 ^ 7 | 1 & 3; x >>>= 1; typeof x + void 0 + !x + ~x + -x",
  "label: do { var i = 0; while (i < 5) { i++; if (i == 3) continue label; } } while (false); i",
  "(function (a, b) { var t = a; a = b; b = t; return [a, b]; })(1, 2).toString()",
  "var f = new Function('a', 'b', 'return a * b + eval(\"a\")'); f(2, 3)",
  "Math.max(1, 2, Math.min(3, 4), Math.floor(5.5), Math.round(-0.5)) + parseInt('0x1f') + parseFloat('1.5')",
  "var o = {}; o['k' + 1] = 1; delete o.k1; o.hasOwnProperty('k1') + String(o.k1) + Object(5).valueOf()",
  "var e = new TypeError('bad'); e.message + e.name + (null == undefined) + (1 != '1')",
  "function outer() { var v = 1; function inner() { return v++; } inner(); return inner() + v; } outer()",
  "var n = 0; for (var i = 0; i < 10; i++) for (var j = 0; j < i; j++) n += (i * j) % 7; n",
  "var s = ''; for (var i = 0; i < 20; i++) s += String.fromCharCode(65 + i); s.toLowerCase().replace('a', 'Z')",
  "var a = []; a[10] = 1; a.length = 3; a.concat([1, 2], 3).join() + (0.5).toFixed(2) + (255).toString(16)",
  "function r(n) { return n ? r(n - 1) + 1 : 0; } r(50) + isNaN('x') + isFinite(1)",
};

// Includes pieces that leave the scanner in the middle of something, such as a lone quote, an open
// comment, 0x and 1e. The last entry is a two-byte UTF-8 letter, which is why tokens are read with
// fromUtf8.
const char* const kTokens[] = {
  "(", ")", "{", "}", "[", "]", ";", ",", ".", "=", "+", "++", "--", "-", "*", "/", "%", "<", "<=", "==",
  "!", "~", "&&", "||", "?", ":", "'", "\"", "\n", "/*", "//", "\\", "0x", "1e", "9", "function", "var",
  "with", "new", "delete", "typeof", "return", "break", "continue", "for", "in", "while", "do", "switch",
  "case", "default", "this", "null", "eval", "arguments", "f()", "x", "a[0]", "o.p", "===", ">>>=", "\xc3\xa9"};

// Applies one to four random edits, each working on the result of the one before. All choices come
// from the caller's generator, so the mutant depends only on the seed text and the generator's
// state.
QString Mutate(const QString& seed, EsRng* rng) {
  QString s = seed;
  int edits = 1 + rng->Below(4);
  for (int e = 0; e < edits; e++) {
    int n = s.size();
    // An earlier truncate or remove can leave the text empty, and Below(0) would divide by zero.
    // Position 0 still works for the inserting cases.
    int at = n ? static_cast<int>(rng->Below(n)) : 0;
    switch (rng->Below(6)) {
    case 0: s.truncate(at); break;
    case 1: s.remove(at, 1 + rng->Below(8)); break;
    case 2: s.insert(at, QString::fromUtf8(kTokens[rng->Below(sizeof(kTokens) / sizeof(kTokens[0]))])); break;
    // 32 plus 0 to 94 gives the printable ASCII characters 32 to 126. An empty text has no
    // character to replace, so the edit is skipped.
    case 3: if (n) s[at] = QChar(static_cast<ushort>(32 + rng->Below(95))); break;
    // Repeats up to 19 characters of the text itself. The start may equal n, which copies nothing.
    case 4: s.insert(at, s.mid(rng->Below(n + 1), rng->Below(20))); break;
    default: {
      const QString other = QString::fromLatin1(kSeeds[rng->Below(sizeof(kSeeds) / sizeof(kSeeds[0]))]);
      // Splices in up to 39 characters of some seed, possibly the same one, to mix language
      // features.
      s.insert(at, other.mid(rng->Below(other.size()), rng->Below(40)));
      break;
    }
    }
  }
  return s;
}

TEST(EsMutation, MutatedScriptsNeverCrashOrHang) {
  // The variable sets the number of mutants for shorter or longer runs. It has to be positive, as
  // the mix checks at the end cannot hold for a count of 0.
  const int count = getenv("ES_MUTATIONS") ? atoi(getenv("ES_MUTATIONS")) : 30000;
  // A fixed start state makes every run produce the same mutants, so a failure can be repeated.
  EsRng rng{0x5eed};
  int completed = 0, scriptErrors = 0, faults = 0;
  std::unique_ptr<BudgetContext> cx;
  for (int i = 0; i < count; i++) {
    // Each context serves 250 mutants, 120 contexts for the default count, so scripts also meet
    // globals and changed built-ins left by earlier ones.
    if (i % 250 == 0) {
      cx.reset(new BudgetContext);
      ES_CreateContext(cx.get());
    }
    QString text = Mutate(QString::fromLatin1(kSeeds[rng.Below(sizeof(kSeeds) / sizeof(kSeeds[0]))]), &rng);
    cx->budget = 400;
    // Taken before the run because the stack must return to this height however the script ends.
    I32 top = cx->stackTop;
    try {
      ESCompletion r = cx->Evaluate(QStringLiteral("mutant.js"), text);
      if (r.type == ES_COMPLETION_NORMAL) completed++;
      else scriptErrors++;
    } catch (const ESFatalError&) {
      // Script errors come back as completions, so only fatal errors land here. Any other
      // exception type escapes and fails the test.
      faults++;
    }
    // Stops at the first imbalance, as the context is reused and the mutants after it would start
    // from a damaged state. The message prints the mutant itself.
    ASSERT_EQ(cx->stackTop, top) << text.toStdString();
    ASSERT_EQ(cx->callDepth, 0) << text.toStdString();
  }
  // The mix shows the mutations reach both the compiler and the machine.
  EXPECT_GT(completed, count / 20);
  // For 30000 mutants this asks for more than 7500 script errors. Fatal errors have no lower bound
  // and are only recorded.
  EXPECT_GT(scriptErrors, count / 4);
  RecordProperty("completed", completed);
  RecordProperty("scriptErrors", scriptErrors);
  RecordProperty("faults", faults);
}

// Cuts every seed at each length, from the empty text to the whole program, in one shared context.
// Outcomes are ignored, since the test is about returning at all.
TEST(EsMutation, TruncatedSeedsAtEveryLength) {
  std::unique_ptr<BudgetContext> cx(new BudgetContext);
  ES_CreateContext(cx.get());
  for (const char* seed : kSeeds) {
    QString s = QString::fromLatin1(seed);
    for (int n = 0; n <= s.size(); n++) {
      cx->budget = 400;
      try {
        cx->Evaluate(QString(), s.left(n));
      } catch (const ESFatalError&) {
      }
    }
  }
  // Nothing above asserts, so reaching this line is the result.
  SUCCEED();
}

}  // namespace
