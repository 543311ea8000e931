// Differential runs: the same programs in this engine and in the duktape
// library give the same completion text, except where this engine's dialect
// deliberately differs (listed with both results below).
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifdef ZELTA_HAVE_DUKTAPE
#include <duktape.h>

namespace {

// Each call builds a heap of its own, so variables and changed built-ins, such as the Math.ts that
// one pinned program sets, can't reach the next program. A program that fails gives the fixed text
// "error", which is also what Ours gives, so the wording of error messages takes no part in the
// comparison.
std::string Duk(const char* program) {
  duk_context* ctx = duk_create_heap_default();
  std::string out;
  // The protected call returns nonzero for a syntax error as well as for an uncaught throw, and
  // then leaves the error object on the stack where the result would be. That object is not read.
  if (duk_peval_string(ctx, program) != 0) out = "error";
  else out = duk_safe_to_string(ctx, -1);
  // The text from duk_safe_to_string belongs to the heap, so it must be copied into out before the
  // heap goes. The safe form matters too: a result whose own toString throws is turned into text
  // instead of reaching duktape's fatal error handler.
  duk_destroy_heap(ctx);
  return out;
}

// Reduces a run to the same form as Duk: the completion value as text, or just "error". The
// programs in the tables print lengths and character codes of non-ASCII texts, not the characters,
// so the encoding of the returned string doesn't affect the comparison.
std::string Ours(const char* program) {
  QString r = ES_RunText(QString::fromUtf8(program));
  // Failure is recognised by the prefix alone. A program whose ordinary result starts with "error:
  // " would be taken for a failed one, so don't add such a program to the tables.
  if (r.startsWith(QStringLiteral("error: "))) return "error";
  return r.toStdString();
}

// Programs inside the language both engines share.
const char* const kCommon[] = {
  "1 + 2 * 3 - 4 / 2",
  "(7 % 3) + (-7 % 3) * 10",
  "1 / 0 + ' ' + -1 / 0 + ' ' + 0 / 0",
  "'a' + 1 + 2",
  "1 + 2 + 'a'",
  "'3' * '4' + true",
  "(5 & 3) + ',' + (5 | 3) + ',' + (5 ^ 3) + ',' + ~5",
  "(1 << 4) + ',' + (-16 >> 2) + ',' + (-1 >>> 28) + ',' + (1 << 33)",
  "(2147483647 + 1 | 0) + ',' + (4294967296 | 0) + ',' + (-1 >>> 0)",
  "[1 < 2, 2 <= 1, '10' < '9', '10' < 9, NaN < 1, null == undefined, null == 0, '1' == 1, true == 1].join()",
  "[typeof 1, typeof 'a', typeof null, typeof undefined, typeof {}, typeof function(){}, typeof true].join()",
  "[0 || 'b', 1 && 'b', 0 && 'b', 'a' || 'b', !0, !'', !{}].join()",
  "var x = 3; x += 2; x -= 1; x *= 10; x /= 4; x %= 3; x",
  "var x = 6; x &= 3; x |= 8; x ^= 1; x <<= 2; x >>= 1; x >>>= 0; x",
  "var x = 1; var y = x++; var z = ++x; [x, y, z].join()",
  "var a, b, c; a = b = c = 4; a + b + c",
  "var s = 0; for (var i = 0; i < 100; i++) { if (i % 3 == 0) continue; if (i > 50) break; s += i; } s",
  "var i = 0, n = 0; while (i < 10) { i++; n += i * i; } n",
  "var i = 0; do { i += 3; } while (i < 10); i",
  "var r = ''; for (var i = 0; i < 4; i++) { switch (i) { case 0: r += 'z'; break; case 1: r += 'o'; case 2: r += 't'; break; default: r += 'd'; } } r",
  "var n = 0; outer: for (var i = 0; i < 5; i++) { for (var j = 0; j < 5; j++) { if (j == 3) continue outer; if (i == 3) break outer; n++; } } n",
  "var o = {a: 1, b: 2}; var r; with (o) { r = a + b; } r",
  "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); } fib(20)",
  "function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); } fact(15)",
  "function mk(n) { return function(m) { return n * m; }; } mk(6)(7)",
  "function counter() { var c = 0; return function() { c++; return c; }; } var k = counter(); k(); k(); k()",
  "function P(x) { this.x = x; } P.prototype.get = function() { return this.x * 2; }; new P(21).get()",
  "function P() { return {y: 1}; } new P().y",
  "function f(a, b) { return typeof b; } f(1)",
  "(function (a, b) { return a * b; })(6, 7)",
  "function f() { return function () { return 'inner'; }; } f()()",
  "var o = {x: 1}; o.x++; ++o.x; o['x']--; o.x",
  "var a = [5, 6, 7]; a[1]++; a[2] += 10; a.join()",
  "var f = new Function('a', 'b', 'return a + b'); f(2, 3)",
  "eval('1 + 2') + eval(5)",
  "[1, 2, 3].length + [].length + [1, , 3].length",
  "var a = []; a[5] = 1; a.length",
  "var a = [1, 2, 3]; a.length = 1; a.join()",
  "[3, 1, 2].sort().join()",
  "[10, 9, 1].sort().join()",
  "[3, 1, 2, 5, 4].sort(function(a, b) { return b - a; }).join()",
  "var a = []; for (var i = 0; i < 50; i++) a[i] = (i * 37) % 50; a.sort(function(x, y) { return x - y; }); a.join()",
  "[1, 2, 3].slice(-2).join() + '|' + [1, 2, 3].slice(1, -1).join()",
  "var a = [1, 2, 3]; a.push(4, 5) + ':' + a.pop() + ':' + a.shift() + ':' + a.join()",
  "[1, 2, 3, 4].reverse().join()",
  "[1, 2].concat(3, [4, 5]).join()",
  "[1, [2, 3]].toString()",
  "new Array(3).length + ':' + Array(1, 2).length",
  "'abc'.length + 'hello'.charAt(1) + 'hello'.charCodeAt(1)",
  "String.fromCharCode(72, 105)",
  "'abcabc'.indexOf('c') + ',' + 'abcabc'.indexOf('c', 3) + ',' + 'abcabc'.lastIndexOf('a') + ',' + 'x'.indexOf('y')",
  "'abcdef'.slice(-3) + 'abcdef'.substring(4, 1) + 'abcdef'.slice(2, 4)",
  "'a,b,,c'.split(',').length",
  // Separators at the ends, repeated, longer than a character, overlapping, absent.
  "var c = [',a,,b,'.split(','), 'a--b----c'.split('--'), 'aaa'.split('aa'), 'abc'.split('x'), ''.split(',')];"
  " var r = []; for (var i = 0; i < c.length; i++) r.push(c[i].length + ':' + c[i].join('|')); r.join(' / ')",
  "'AbC'.toLowerCase() + 'AbC'.toUpperCase()",
  "'ab'.concat('c', 1)",
  "String(12) + Number('42') + Boolean('')",
  "(255).toString(16) + (255).toString(2) + (-255).toString(16)",
  "(3.14159).toFixed(3) + ' ' + (5).toFixed() + ' ' + (2.5).toFixed(1)",
  // toFixed rounds exact halves up in magnitude.
  "[(0.5).toFixed(0), (1.5).toFixed(0), (2.5).toFixed(0), (-0.5).toFixed(0), (-2.5).toFixed(0)].join()",
  "[(0.125).toFixed(2), (0.375).toFixed(2), (-0.125).toFixed(2), (1.25).toFixed(1), (1048576.5).toFixed(0)].join()",
  "[(4503599627370495.5).toFixed(0), (0.0625).toFixed(3), (2.5).toFixed(20), (1e15 + 0.5).toFixed(0)].join()",
  // Near halves that are not exact halves, and digits past the seventeenth.
  "[(1.005).toFixed(2), (1.045).toFixed(2), (8.345).toFixed(2), (0.07981655).toFixed(7), (2.675).toFixed(2)].join()",
  "[(0.1).toFixed(20), (123456789012345680000).toFixed(2), (1.45).toFixed(20), (-0).toFixed(2), (-0.4).toFixed(0)].join()",
  "[(0).toFixed(0), (1e-7).toFixed(10), (-1e-7).toFixed(3)].join()",
  "Math.max(1, 5, 3) + Math.min(4, 2) + Math.abs(-3) + Math.floor(2.7) + Math.ceil(2.1) + Math.round(2.5) + Math.round(-2.5)",
  "Math.sqrt(144) + Math.pow(2, 10)",
  "Math.max() + ' ' + Math.min()",
  "isNaN('abc') + ',' + isNaN('12') + ',' + isFinite(Infinity) + ',' + isFinite('12')",
  "parseInt('42') + parseInt('0x1F') + parseFloat('3.5')",
  "Number.POSITIVE_INFINITY + ' ' + Number.NEGATIVE_INFINITY",
  "new Error('x').message + new TypeError('t').name + RangeError('r').message",
  "({}).hasOwnProperty('toString') + ',' + ({toString: 1}).hasOwnProperty('toString')",
  "var o = {}; Object.prototype.isPrototypeOf(o) + ',' + o.isPrototypeOf(o)",
  "var o = {p: 1}; delete o.p; typeof o.p",
  "Object(5).valueOf() + new Number(6).valueOf() + new Boolean(true).valueOf()",
  "var o = {valueOf: function() { return 10; }}; o + 5",
  "var o = {toString: function() { return 'T'; }}; '' + o",
  "var s = ''; for (var i = 0; i < 200; i++) s += i % 10; s.length",
  "1e15 + ',' + 123456789012 + ',' + -7",
  "Math.pow(2, 53) + ',' + Math.pow(2, 52)",
  "0.5 + 0.25",
  "010 + 0x10",
  "'\\x41\\101\\u0041\\t'.length",
  "var x = 1; x\n++x",
  "var a = 0; if (a) { a = 1; } else if (!a) { a = 2; } else { a = 3; } a",
  "var t = 0; for (var i = 0; i < 3; i++) for (var j = 0; j < 3; j++) t += i * j; t",
  // The benchmark scripts.
  "var s = ''; for (var i = 0; i < 2000; i++) { s += 'item' + i + ';'; } "
  "var parts = []; for (var j = 0; j < 500; j++) parts.push('p' + j); s.length + parts.join(',').length",
  "var pts = []; for (var i = 0; i < 200; i++) pts[i] = {x: i, y: i * 2, z: 0, tag: 'p'}; "
  "var sum = 0; for (var k = 0; k < 50; k++) for (var i = 0; i < 200; i++) { var p = pts[i]; "
  "p.z = p.x + p.y; sum += p.z; p.x = p.y - k; } sum",
  "var a = []; var seed = 1; for (var i = 0; i < 1000; i++) { seed = (seed * 16807) % 2147483647; "
  "a[i] = seed % 100000; } a.sort(function (x, y) { return x - y; }); a[0] + ',' + a[999] + ',' + a[500]",
  // Texts in both forms (short 8-bit inline, long or wide in a QString) and
  // across the boundary between them.
  "var s = ''; for (var i = 0; i < 20000; i++) { var w = 'word' + i; s += w.charAt(i % 5) + (i % 10) + ';'; } "
  "[s.length, s.slice(0, 12), s.slice(-9), s.split(';').length, s.indexOf('r7;'), s.lastIndexOf('w0')].join()",
  "var a = '', k; for (var i = 0; i < 300; i++) { a += String.fromCharCode(97 + i % 26); if (i == 254) k = a; } "
  "var b = a.substring(0, 255); [k == b, k.length == b.length, a.length, k.length, a.substring(0, 256) == k + a.charAt(255), "
  "k + 'x' < a, a.slice(250, 260), b.toUpperCase().length].join()",
  "var e = '\\u00e9' + '\\u00ff'; var w = 'a' + '\\u0101'; [e.length, e.charCodeAt(0), e.charCodeAt(1), w.length, "
  "w.charCodeAt(1), w == 'a\\u0101', e + w == '\\u00e9\\u00ffa\\u0101', (w + e).toUpperCase().charCodeAt(1), "
  "e.toUpperCase().charCodeAt(1), (w + e).indexOf('\\u00ff'), e < w, w.substring(0, 1) == 'a'].join()",
  "var o = {}; o['ab' + 'c'] = 1; o['x' + 1] = 2; o[String.fromCharCode(233)] = 3; var k = []; "
  "for (var p in o) if (o.hasOwnProperty(p)) k.push(p.length); [o.abc, o.x1, o['\\u00e9'], k.join('|'), o.hasOwnProperty('ab' + 'c'), "
  "'abc' == 'a' + 'bc', 'abc' == ['a', 'b', 'c'].join('')].join()",
  "var words = []; for (var i = 0; i < 3000; i++) words[i] = ('w' + i).toUpperCase(); var j = words.join(','); "
  "var p = j.split(','); var n = 0; for (var i = 0; i < p.length; i++) if (p[i] == words[i]) n++; [n, j.length].join()",
  // Names of small indexes that a script spells before the engine names them.
  "var o = {}; o['93' + '7'] = 'x'; o[938] = 'z'; var a = []; a[937] = 'y'; a['93' + '9'] = 'w'; var k = ''; "
  "for (var p in o) if (o.hasOwnProperty(p)) k += p + ';'; delete o[937]; "
  "[o['937'], o[938], o['938'], a['937'], a[939], a.length, k, o.hasOwnProperty('937')].join()",
  "null.x",
  "undefinedFunction()",
  "var o = {}; o.f()",
  "new 5",
};

// Where this engine's dialect differs on purpose: the program, this engine's
// text and duktape's text.
struct Pinned {
  // The rows fill these fields by position, so their order must stay program, ours, duktape;
  // swapping the last two would still compile.
  const char* program;
  // Holds "error" when the program is expected to fail, since Ours drops the message.
  const char* ours;
  const char* duktape;
};

// Some rows need a little arithmetic. parseInt('017') is 1 * 8 + 7 = 15 here and decimal 17 in
// duktape. The for-in row counts 18 because the loop meets 2 indexes, length and 15 inherited
// names, 7 from Object.prototype and 8 from Array.prototype. 2^62 is 4611686018427387904 exactly;
// duktape prints the shortest digits that identify the double and pads them with zeros.
const Pinned kPinned[] = {
  {"1 / 3", "0.333333", "0.3333333333333333"},                   // six significant digits
  {"0.1 + 0.2", "0.3", "0.30000000000000004"},
  {"1e21", "1000000000000000000000", "1e+21"},                  // integers print in full
  {"(2.5).toString(2)", "2.5", "10.1"},                            // fractions ignore the radix
  {"[1, null, 2].join('-')", "1-2", "1--2"},                      // join skips null and undefined
  {"var a = new Array(2); a[1] = 7; [0].concat(a).length", "2", "3"},   // concat drops undefined
  {"'a-b-a'.replace('a', 'x')", "x-b-x", "x-b-a"},                // replace is plain and global
  {"'  a   b  '.trim()", "a b", "a   b"},                        // trim also simplifies
  {"parseInt('12px')", "undefined", "12"},                        // failed parses give undefined
  {"parseInt('ff', 16)", "undefined", "255"},                     // the radix is ignored
  {"parseInt('017')", "15", "17"},                                // C conventions: leading 0 is octal
  {"typeof eval('null.x')", "undefined", "error"},                // eval swallows errors
  {"'abc'[1]", "undefined", "b"},                                 // no index access on strings
  {"var a = [5, 6]; var n = 0; for (var k in a) n++; n", "18", "2"},   // built-ins are enumerable
  {"function f() { return typeof arguments; } f()", "undefined", "object"},   // no arguments object
  {"var d = new Date(); d.setTime(0); d.getFullYear()", "-4713", "1970"},   // time values count Julian days
  {"Object.prototype.toString.apply", "undefined", "function apply() { [native code] }"},
  {"if (1) 5", "undefined", "5"},                                 // statements complete with undefined
  {"var v = 5", "5", "undefined"},                                // var statements complete with the value
  {"String(Math.abs)", "<<function>>", "function abs() { [native code] }"},
  {"Math.ts = Object.prototype.toString; Math.ts()", "[object Object]", "[object Math]"},
  {"[2, 1].sort(null)", "error", "error"},
  {"'a.b'.search('.')", "1", "0"},                                 // texts, not patterns
  {"Math.pow(2, 62)", "4611686018427387904", "4611686018427388000"},
  {"[(NaN).toFixed(2), (1 / 0).toFixed(1), (-1 / 0).toFixed(0)].join()", "nan,inf,-inf", "NaN,Infinity,-Infinity"},
  {"1 === 1", "error", "true"},                                   // no strict equality operators
  {"'b' in {b: 1}", "error", "true"},
  {"try { 1 } catch (e) { 2 }", "error", "1"},                    // no exceptions
  // The right operand of > and the value of an assignment are evaluated first.
  {"var s = ''; function f(x) { s += x; return x; } f(1) > f(2); s", "21", "12"},
  {"var s = ''; function o() { s += 'o'; return {}; } function f() { s += 'f'; } o().x = f(); s", "fo", "of"},
  {"var x = '1'; var y = x++; typeof y", "string", "number"},   // x++ gives the value as stored
};

// A program belongs in kCommon only if its result avoids the differences pinned above. Fractions,
// for instance, must fit in six significant digits: 0.5 + 0.25 can be compared directly, while 1 /
// 3 has to be pinned.
TEST(EsDuktape, CommonSubsetAgrees) {
  // Two failures count as agreement, which is how the last four programs, from null.x to new 5,
  // pass. EXPECT lets the loop go on, so one run lists every program that differs.
  for (const char* p : kCommon) EXPECT_EQ(Ours(p), Duk(p)) << "program: " << p;
}

TEST(EsDuktape, PinnedDeviations) {
  for (const Pinned& p : kPinned) {
    // Both columns are checked. If this engine begins to give duktape's answer, the row fails
    // here, and the program then belongs in kCommon or needs a new pinned text.
    EXPECT_EQ(Ours(p.program), p.ours) << "program: " << p.program;
    // Checking duktape as well keeps the table true when the library is changed: a row whose
    // difference has gone away, or has taken another form, is reported.
    EXPECT_EQ(Duk(p.program), p.duktape) << "program: " << p.program;
  }
}

// Random integer programs: expressions over variables, closures, arrays and
// objects, forced to 32-bit integers so that both engines print them alike.
struct Gen : EsRng {
  // Returns a random expression without side effects: no assignment or ++ occurs in it, and f and
  // g only compute. That matters because this engine evaluates the right operand of > first, which
  // would show if operands changed anything. Each nested call gets depth - 1, so the recursion
  // ends; with at most three operands a node, depth 3 gives at most 27 leaves.
  std::string Expr(int depth) {
    // Intermediate values needn't be 32-bit integers: % by zero gives NaN, comparisons give
    // booleans, and products can grow large. The | 0 that Program puts around an expression whose
    // value it stores or prints turns NaN into 0 and true into 1 before any text is made.
    static const char* const kBinary[] = {"+", "-", "*", "%", "&", "|", "^", "<<", ">>", ">>>", "<", "<=", ">",
                                          ">=", "==", "!=", "&&", "||"};
    // Each name here must be declared in the prologue that Program writes, or be the i that its
    // statements set. An undeclared name would make both engines fail, and the pair would agree
    // without testing anything. The mask in arr[i & 3] keeps the index within the four elements,
    // also after a loop has left i at 4.
    static const char* const kLeaves[] = {"a", "b", "c", "o.p", "o.q", "arr[1]", "arr[i & 3]", "f(a)", "g(b, c)", "i"};
    // Depth 0 must give a leaf, as this is what stops the recursion. Higher up, one draw in four
    // also stops early, so that sizes vary.
    if (depth <= 0 || Below(4) == 0) {
      // Literals run from -10 to 29. The binary form puts spaces around its operator, so a minus
      // before a negative literal reads as "a - -3" and never as the token "--".
      if (Below(3) == 0) return std::to_string(static_cast<int>(Below(40)) - 10);
      return kLeaves[Below(sizeof(kLeaves) / sizeof(kLeaves[0]))];
    }
    // Draws 0 to 2 pick the conditional and unary forms, and the other five of eight go to the
    // binary operators. The parentheses fix the grouping, so these programs compare what operators
    // compute, not how the parsers rank them.
    switch (Below(8)) {
    case 0: return "(" + Expr(depth - 1) + " ? " + Expr(depth - 1) + " : " + Expr(depth - 1) + ")";
    case 1: return std::string(Below(2) ? "-" : "~") + "(" + Expr(depth - 1) + ")";
    case 2: return "!(" + Expr(depth - 1) + ")";
    default:
      return "(" + Expr(depth - 1) + " " + kBinary[Below(sizeof(kBinary) / sizeof(kBinary[0]))] + " " + Expr(depth - 1) + ")";
    }
  }

  // Builds a prologue, one to four statements and a final expression whose value is the program's
  // result. Stored and printed values are kept integral, since the engines print fractions
  // differently.
  std::string Program() {
    // Here a starts in 0 to 19 and c in 0 to 6. The script itself subtracts 25 from b, which gives
    // -25 to 24, so negative operands turn up without a negative literal.
    std::string p =
        "var a = " + std::to_string(Below(20)) + ", b = " + std::to_string(Below(50)) + " - 25, c = " +
        std::to_string(Below(7)) + "; var o = {p: 3, q: -4}; var arr = [5, 6, 7, 8]; "
        "function f(x) { return (x * 3 + 1) | 0; } function g(x, y) { return x - y; } var r = 0; ";
    // At least one statement is needed: every statement form declares and sets i, and the final
    // expression may read it.
    int statements = 1 + Below(4);
    for (int k = 0; k < statements; k++) {
      switch (Below(5)) {
      // The | 0 is applied in each round, so r is back in 32 bits before the next round's
      // expression is added to it.
      case 0: p += "for (var i = 0; i < 4; i++) { r = (r + (" + Expr(3) + ")) | 0; } "; break;
      // The else branch is the one place that changes o.p. With at most four statements it ends
      // between 3 and 7, so it can be printed without being forced to an integer.
      case 1: p += "var i = 2; if (" + Expr(2) + ") { r = (r ^ (" + Expr(3) + ")) | 0; } else { o.p++; } "; break;
      case 2: p += "var i = 1; arr[" + std::to_string(Below(4)) + "] = (" + Expr(3) + ") | 0; "; break;
      case 3: p += "var i = 3; a = (" + Expr(3) + ") | 0; b += c; "; break;
      // The mask maps any value to 0 to 3, with -1 giving 3. Case 1 falls through on purpose: r--
      // and then r += 2 adds 1 in all, the same as case 0, while 2 and 3 reach the default and add
      // 2.
      default: p += "var i = 0; switch ((" + Expr(2) + ") & 3) { case 0: r++; break; case 1: r--; default: r += 2; } "; break;
      }
    }
    // The result shows the array, o.p and a next to r, so a wrong store is seen even if the last
    // expression doesn't read it. b isn't printed and shows only through expressions that use it.
    return p + "((r + (" + Expr(4) + ")) | 0) + ',' + arr.join('/') + ',' + o.p + ',' + a";
  }
};

TEST(EsDuktape, RandomIntegerProgramsAgree) {
  // ES_DIFF_SEED and ES_DIFF_PROGRAMS widen the search by hand.
  Gen gen{{getenv("ES_DIFF_SEED") ? strtoull(getenv("ES_DIFF_SEED"), nullptr, 10) : 12345}};
  // With neither variable set the run uses seed 12345 and 1500 programs, so repeated runs of one
  // build test the same programs.
  const int count = getenv("ES_DIFF_PROGRAMS") ? atoi(getenv("ES_DIFF_PROGRAMS")) : 1500;
  for (int i = 0; i < count; i++) {
    std::string p = gen.Program();
    // Stops at the first difference. The message holds the complete program, which can be run
    // alone or copied into one of the tables without the seed.
    ASSERT_EQ(Ours(p.c_str()), Duk(p.c_str())) << "program: " << p;
  }
}

// Checks 40 batches of 100 values, 4000 in all, from a fixed seed.
TEST(EsDuktape, RandomToFixedAgrees) {
  // Decimal values at and near halves of the last digit, in one program per
  // batch; the numbers are written with 17 digits so both engines read the
  // same doubles.
  EsRng rng{20261214};
  for (int batch = 0; batch < 40; batch++) {
    std::string p = "[";
    for (int i = 0; i < 100; i++) {
      int digits = static_cast<int>(rng.Below(8));
      // Dividing an integer by 1 to 10^8 gives short decimals that mostly have no exact double.
      // 1005 / 1000, for example, is stored slightly below 1.005, so toFixed(2) must give 1.00,
      // not 1.01.
      double scale = std::pow(10.0, static_cast<int>(rng.Below(9)));
      double x = static_cast<double>(rng.Below(100000000)) / scale;
      // One value in three becomes an exact half. (n + 0.5) / 2^k has exactly k + 1 decimals, the
      // last of them 5, and a double holds it without error, so it is a tie when digits equals k.
      // With n = 0 and k = 2 the value is 0.125, and toFixed(2) must round it up to 0.13.
      if (rng.Below(3) == 0) x = (static_cast<double>(rng.Below(20000)) + 0.5) / std::pow(2.0, rng.Below(6));
      if (rng.Below(4) == 0) x = -x;
      char item[64];
      // The parentheses are needed: without them a minus sign would apply to the text that toFixed
      // returns, and an integer such as 5 would swallow the dot as its decimal point. The longest
      // item takes about 40 characters, well within the buffer.
      snprintf(item, sizeof(item), "%s(%.17g).toFixed(%d)", i ? ", " : "", x, digits);
      p += item;
    }
    p += "].join()";
    ASSERT_EQ(Ours(p.c_str()), Duk(p.c_str())) << "program: " << p;
  }
}

}  // namespace

#else
// Built when ZELTA_HAVE_DUKTAPE is not defined. The empty test keeps the suite visible, listed as
// disabled, in builds that have no duktape to compare with.
TEST(EsDuktape, DISABLED_NeedsDuktape) {}
#endif
