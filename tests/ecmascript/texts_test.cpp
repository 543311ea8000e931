// Short 8-bit texts are held inline, texts that `+` builds share a growing
// buffer, and method calls on primitives borrow their wrapper: the same results
// as copied texts and fresh wrappers, with appends that do not copy and calls
// that make no cell.
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TextCase {
  const char* what;
  const char* script;
  const char* expected;
};

const TextCase kTexts[] = {
  {"older texts of a buffer keep their text",
   "var s = ''; var keep = []; for (var i = 0; i < 300; i++) { s += 'ab' + i; if (i % 50 == 0) keep.push(s); } keep.length + ':' + keep[1].length + ':' + keep[5].slice(-6) + ':' + s.length + ':' + s.slice(-8)",
   "6:194:9ab250:1390:298ab299"},
  {"two appends to one text",
   "var s = 'x'; s += 'y'; s += 'z'; var t = s + '1'; var u = s + '2'; s += '3'; t + u + s + ':' + (t == 'xyz1') + (u == 'xyz2')",
   "xyz1xyz2xyz3:truetrue"},
  {"a shared text as a property name",
   "var s = ''; for (var i = 0; i < 100; i++) s += i; var o = {}; o[s] = 1; s += 'more'; var k = ''; for (var p in o) k = p; k.length + ':' + o[k] + ':' + s.length",
   "190:1:194"},
  {"texts with NUL characters",
   "var a = 'p'; for (var i = 0; i < 10; i++) a += '\\u0000' + i; a.length + ':' + a.charCodeAt(1) + ':' + a.indexOf('9')",
   "21:0:20"},
  {"prepending copies",
   "var s = ''; for (var i = 0; i < 5; i++) s = s + 'q'; var r = s; s = 'z' + s; r + ':' + s",
   "qqqqq:zqqqqq"},
  {"appending converted values",
   "var s = 'a'; var n = 1; s += n; s += true; s += null; s += undefined; s += {}; s",
   "a1truenullundefined[object Object]"},
  {"length after every append",
   "var s = ''; for (var i = 0; i < 2000; i++) { s += 'w'; if (s.length != i + 1) break; } s.length + ':' + s.charAt(1999)",
   "2000:w"},
  {"appending to a copy",
   "var x = 'ab'; x += 'cd'; var y = x; x += 'ef'; y += 'gh'; x + ':' + y",
   "abcdef:abcdgh"},
  {"methods on an appended text",
   "var s = ''; for (var i = 0; i < 100; i++) s += 'a'; var parts = s.split('a'); parts.length + ':' + s.toUpperCase().length + ':' + s.substring(95) + ':' + (s < s + 'a')",
   "101:100:aaaaa:true"},
  {"a wrapper kept by script code",
   "var orig = String.prototype.toString; var kept; String.prototype.toString = function () { kept = this; return 'q'; }; var r1 = 'abc'.charAt(0); String.prototype.toString = orig; 'xyz'.charAt(1); 'zzz'.indexOf('z'); r1 + ':' + kept.toString() + ':' + kept.length",
   "q:abc:3"},
  {"methods on primitives",
   "var c = 0; for (var i = 0; i < 1000; i++) c += 'abc'.charAt(i % 3).length + (5).toFixed(1).length + (true).toString().length; c",
   "8000"},
  {"a script method returns its this",
   "String.prototype.me = function () { return this; }; var a = 'abc'.me(); var b = 'xyz'.me(); a.toString() + b.toString() + (a == b)",
   "abcxyzfalse"},
  {"replaced toString of numbers",
   "Number.prototype.toString = function () { return 'N' + this.valueOf(); }; var a = (5).toFixed(0); var b = (6).toString(); a + b",
   "5N6"},
  {"a put on a primitive is lost",
   "var s = 'abc'; s.x = 1; s.x + ':' + 'abc'.length + ':' + s.charAt(2)",
   "undefined:3:c"},
  {"joining an older text with an empty one",
   "var s = ''; for (var i = 0; i < 20; i++) s += 'a'; var x = s; var y = s + 'b'; var c = '' + x; var e = x + '';"
   " var d = c + y; var f = e + 'z'; y.charAt(20) + ':' + d.length + ':' + d.charAt(20) + d.charAt(40) + ':' + f.slice(19) + y.slice(19)",
   "b:41:ab:azab"},
  {"compound append to an element",
   "var a = []; a[0] = 'x'; a[0] += 'y'; a[0] += 'z'; var b = a[0]; a[0] += '!'; a[0] + ':' + b",
   "xyz!:xyz"},
};

TEST(EsTexts, TextTable) {
  for (const TextCase& c : kTexts)
    EXPECT_EQ(ES_RunText(QString::fromUtf8(c.script)).toStdString(), c.expected) << c.what << ": " << c.script;
}

// 50,000 appends to a text of up to a million characters: copying the text at
// every append would move 50 GB; appended in place, memory stays near the text.
TEST(EsTexts, AppendsDoNotCopyTheText) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  long before = ES_ResidentKiB();
  EXPECT_EQ(ES_RunText(QStringLiteral("var s = ''; for (var i = 0; i < 50000; i++) s += 'abcdefghijklmnopqrs' + (i % 10);"
                                      " s.length + ':' + s.slice(-3)"),
                       cx.get())
                .toStdString(),
            "1000000:rs9");
  long after = ES_ResidentKiB();
  if (before > 0 && after > 0) {
    EXPECT_LT(after - before, 64 * 1024);
  }
}

// 200,000 short texts kept in an array: inline, each costs a small block and
// its element (about 11 MiB in all); as a record beside a QString it would
// cost more than twice that.
TEST(EsTexts, ShortTextsAreHeldInline) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  long before = ES_ResidentKiB();
  EXPECT_EQ(ES_RunText(QStringLiteral("var a = []; for (var i = 0; i < 200000; i++) a[i] = 'w' + i;"
                                      " var n = 0; for (var i = 0; i < a.length; i++) n += a[i].length;"
                                      " a[7] + ':' + a[199999] + ':' + n"),
                       cx.get())
                .toStdString(),
            "w7:w199999:1288890");
  long after = ES_ResidentKiB();
  if (before > 0 && after > 0) {
    EXPECT_LT(after - before, 16 * 1024);
  }
}

// Calls of a primitive's own methods borrow a wrapper: no new cells.
TEST(EsTexts, MethodCallsOnPrimitivesMakeNoCells) {
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  const QString loop = QStringLiteral(
      "function run(n) { var c = 0; for (var i = 0; i < n; i++)"
      " c += 'abc'.charAt(i % 3).length + (i).toFixed(1).length + (i > 5).toString().length + 'a,b'.split(',').length;"
      " return c; } run(10)");
  EXPECT_EQ(ES_RunText(loop, cx.get()).toStdString(), "106");
  I64 cells = cx->objectCells;
  EXPECT_EQ(ES_RunText(QStringLiteral("run(20000)"), cx.get()).toStdString(), "268896");
  // split makes one array per call; nothing else makes a cell.
  EXPECT_LE(cx->objectCells, cells + 20000 + 64);
}

}  // namespace
