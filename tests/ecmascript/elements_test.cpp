// Array elements held by number: holes, length changes, sparse and far
// indexes, elements on prototypes, array-likes and records a host makes, all
// with the same results as elements held as named properties.
#include "es_test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// One script and the exact text it must complete with. A script usually joins several observations
// with ':', so that one comparison covers length, values and hasOwnProperty together.
struct ElementCase {
  // Printed when the case fails; it plays no part in the run.
  const char* what;
  // Each script has to stand alone. Two of them put elements on Array.prototype and
  // Object.prototype, and the for-in cases after them expect lists without those elements.
  const char* script;
  // A hole shows differently by route: the array's own text writes "undefined" for it, join leaves
  // it out together with its separator, and hasOwnProperty gives false. So [1, 2, 3] with element
  // 1 deleted reads "1,undefined,3" but joins to "1-3".
  const char* expected;
};

// Writing element n raises length to n + 1 up to n = 2147483646; from 2147483647 on the number is
// just a property name and length stays. Lowering length hides elements without removing them, so
// after a.length = 1 the old a[2] still reads 3. The 2015 in the ascending for-in case is 2000
// elements plus 15 inherited names: those become NaN in k * 1, and as no comparison with NaN
// holds, they can't clear ok.
const ElementCase kElements[] = {
  {"hole from delete",
   "var a = [1, 2, 3]; delete a[1]; a.length + ':' + a[1] + ':' + a.join('-') + ':' + a.hasOwnProperty(1) + ':' + a",
   "3:undefined:1-3:false:1,undefined,3"},
  {"write past the end",
   "var a = []; a[5] = 1; a.length + ':' + a.join('-') + ':' + a.hasOwnProperty(4)",
   "6:-1:false"},
  {"new Array and holes",
   "var a = new Array(3); a[1] = 7; a.length + ':' + a + ':' + [0].concat(a)",
   "3:undefined,7,undefined:0,7"},
  {"length shrink keeps elements",
   "var a = [1, 2, 3]; a.length = 1; a[2] + ':' + a.join() + ':' + a.length + ':' + a.hasOwnProperty(2)",
   "3:1:1:true"},
  {"push after shrink",
   "var a = [1, 2, 3]; a.length = 1; a.push(9); a[1] + ':' + a[2] + ':' + a.length",
   "9:3:2"},
  {"pop after length 0",
   "var a = [1, 2, 3]; a.length = 0; a.pop(); a.length + ':' + a[2]",
   "0:3"},
  {"largest array index",
   "var a = []; a[2147483646] = 'x'; a.length + ':' + a[2147483646] + ':' + a[2147483645]",
   "2147483647:x:undefined"},
  {"first index that is not an array index",
   "var a = [1]; a[2147483647] = 'z'; a.length + ':' + a[2147483647]",
   "1:z"},
  {"index 2^32-2 is a name",
   "var a = [1]; a[4294967294] = 'y'; a.length + ':' + a[4294967294] + ':' + a['4294967294'] + ':' + a.hasOwnProperty('4294967294')",
   "1:y:y:true"},
  {"names that are not indexes",
   "var a = [1]; a[4294967295] = 'w'; a[-1] = 'v'; a[1.5] = 'u'; a['01'] = 't'; a.length + ':' + a[4294967295] + a[-1] + a[1.5] + a['01'] + ':' + a[1]",
   "1:wvut:undefined"},
  {"sparse write then dense fill",
   "var a = []; a[100000] = 1; for (var i = 0; i < 3000; i++) a[i] = i; a.length + ':' + a[2999] + ':' + a[100000] + ':' + a[3000] + ':' + a.hasOwnProperty(3000)",
   "100001:2999:1:undefined:false"},
  {"sparse element deleted",
   "var a = []; a[100000] = 1; delete a[100000]; a.length + ':' + a[100000] + ':' + a.hasOwnProperty(100000)",
   "100001:undefined:false"},
  {"filled from the top down",
   "var a = []; for (var i = 5000; i >= 0; i--) a[i] = i; var s = 0; for (var i = 0; i < a.length; i++) s += a[i]; a.length + ':' + s",
   "5001:12502500"},
  {"elements on Array.prototype",
   "Array.prototype[3] = 'p'; var a = [0]; a.length = 5; a[3] + ':' + a.join() + ':' + a + ':' + a.hasOwnProperty(3) + ':' + Array.prototype.length",
   "p:0,p:0,undefined,undefined,p,undefined:false:4"},
  {"elements on Object.prototype",
   "Object.prototype[1] = 'o'; Object.prototype[1500] = 'q'; var a = []; a.length = 1501; a[1] + a[1500] + ':' + a.slice(1, 2) + ':' + a.slice(1499).length",
   "oq:o:2"},
  {"index texts",
   "var a = []; a['7'] = 1; a['07'] = 2; a.length + ':' + a[7] + ':' + a['07'] + ':' + a[0]",
   "8:1:2:undefined"},
  {"for-in skips holes",
   "var a = [1, 2, 3]; delete a[1]; a.x = 1; var s = ''; for (var k in a) if (a.hasOwnProperty(k)) s += k + ','; s",
   "0,2,length,x,"},
  {"for-in of 2000 elements ascends",
   "var a = []; for (var i = 0; i < 2000; i++) a[i] = i; a.foo = 1; var n = 0, last = -1, ok = true; for (var k in a) { if (k == 'foo' || k == 'length') continue; if (k * 1 <= last) ok = false; last = k * 1; n++; } n + ':' + ok",
   "2015:true"},
  {"for-in of sparse elements ascends",
   "var a = []; a[3000] = 1; a[2000] = 2; a[1] = 3; var s = ''; for (var k in a) if (k != 'length') s += k + ','; s",
   "1,2000,3000,constructor,toString,toLocaleString,valueOf,hasOwnProperty,isPrototypeOf,propertyIsEnumerable,concat,join,pop,push,reverse,shift,slice,sort,"},
  {"sort with holes",
   "var a = new Array(3); a[0] = 3; a[2] = 1; a.sort(); a[0] + ':' + a[1] + ':' + a[2] + ':' + a.hasOwnProperty(2) + ':' + a.length",
   "1:3:undefined:false:3"},
  {"reverse with holes",
   "var a = new Array(4); a[0] = 1; a[3] = 4; a.reverse(); a.hasOwnProperty(0) + ':' + a[0] + ':' + a.hasOwnProperty(3) + ':' + a[3] + ':' + a.hasOwnProperty(1)",
   "true:4:true:1:false"},
  {"slice with holes",
   "var a = new Array(5); a[1] = 'b'; a[4] = 'e'; var r = a.slice(0, 3); r.length + ':' + r.hasOwnProperty(0) + ':' + r[1]",
   "2:false:b"},
  {"shift",
   "var a = [1, 2, 3]; var f = a.shift(); f + ':' + a + ':' + a.length + ':' + a.hasOwnProperty(2)",
   "1:2,3:2:false"},
  {"shift of a hole",
   "var a = new Array(2); a[0] = 1; var f = a.shift(); f + ':' + a.length + ':' + a.hasOwnProperty(0) + ':' + a[0]",
   "1:1:true:undefined"},
  {"pop down",
   "var a = []; for (var i = 0; i < 3000; i++) a.push(i); var s = 0; while (a.length > 10) s += a.pop(); s + ':' + a.length + ':' + a[2999] + ':' + a[9]",
   "4498455:10:undefined:9"},
  {"sort past a far element",
   "var a = [5, 1, 4]; a[2000] = 0; a.sort(function (x, y) { return x - y; }); a[0] + ',' + a[1] + ',' + a[3] + ',' + a[4] + ':' + a.length + ':' + a.hasOwnProperty(4)",
   "0,1,5,undefined:2001:false"},
  {"array-like join",
   "var o = {length: 2, 0: 'a', 1: 'b', join: Array.prototype.join}; o.join('-')",
   "a-b"},
  {"array-like push",
   "var o = {length: 2, 0: 'a', 1: 'b', push: Array.prototype.push}; var n = o.push('c'); n + ':' + o.length + ':' + o[2]",
   "3:2:c"},
  {"array-like reverse",
   "var o = {length: 3, 0: 'a', 2: 'c', reverse: Array.prototype.reverse}; o.reverse(); o[0] + ':' + o.hasOwnProperty(1) + ':' + o[2] + ':' + o.hasOwnProperty(2)",
   "c:false:a:true"},
  {"array-like sort",
   "var o = {length: 4, 0: 3, 1: 1, 3: 2, sort: Array.prototype.sort}; o.sort(); o[0] + ',' + o[1] + ',' + o[2] + ',' + o[3] + ':' + o.hasOwnProperty(3)",
   "1,2,3,undefined:false"},
  {"array-like slice and shift",
   "var o = {length: 1500, slice: Array.prototype.slice, shift: Array.prototype.shift}; o[1400] = 'z'; var r = o.slice(1399); var f = o.shift(); r.length + ':' + r[1] + ':' + o[1399] + ':' + o.length + ':' + f",
   "2:z:z:1499:undefined"},
  {"plain object with index names",
   "var o = {}; o[5] = 1; o[3000] = 2; o[1] = 0; var s = ''; for (var k in o) s += k + ','; s + o[3000]",
   "1,5,3000,constructor,toString,toLocaleString,valueOf,hasOwnProperty,isPrototypeOf,propertyIsEnumerable,2"},
  {"concat of an array-like",
   "var a = [1, 2]; var o = {length: 1, 0: 'x'}; a.concat(o, [3]).length + ':' + a.concat(o)[2].length",
   "4:1"},
  {"compound assignment of elements",
   "var a = []; var n = 0; for (var i = 0; i < 3000; i++) { a[i] = i; a[i] += 1; a[i]++; n += a[i]; } n + ':' + delete a[5] + ':' + a[5]",
   "4504500:true:undefined"},
  {"length from a text",
   "var a = [0, 1, 2]; a.length = '2'; a.length + ':' + a;",
   "2:0,1"},
  {"length from -1",
   "var a = [0, 1, 2]; a.length = -1; a.length",
   "4294967295"},
  {"undefined element is not a hole",
   "var a = [0, 1, 2]; a[1] = undefined; a.hasOwnProperty(1) + ':' + a + ':' + a.join('-')",
   "true:0,undefined,2:0-2"},
  {"array holding itself",
   "var a = []; a[0] = a; a[1] = 'x'; a.length + ':' + a[0][0][1]",
   "2:x"},
  {"string object index",
   "var s = new String('abc'); s[1] + ':' + s.length",
   "undefined:3"},
  {"length grown",
   "var a = [1, 2, 3]; a.length = 5; a.length + ':' + a + ':' + a.hasOwnProperty(4)",
   "5:1,2,3,undefined,undefined:false"},
  {"around the digit table",
   "var a = []; a[1024] = 1; a[1023] = 2; a.length + ':' + a[1024] + a[1023]",
   "1025:12"},
  {"nested arrays",
   "var a = [[1, 2], [3]]; a[0][1] + a[1][0] + ':' + a[0].length",
   "5:2"},
  {"array as a with scope",
   "var a = [1, 2, 3]; var r; with (a) { r = length + ':' + join('-'); } r",
   "3:1-2-3"},
};

TEST(EsElements, ElementTable) {
  // No context is passed, so a case can't rely on variables of an earlier one. EXPECT lets the
  // remaining cases run after a failure.
  for (const ElementCase& c : kElements)
    EXPECT_EQ(ES_RunText(QString::fromUtf8(c.script)).toStdString(), c.expected) << c.what << ": " << c.script;
}

// Dense elements are read, written and deleted by number: filling, copying and
// sorting large arrays makes no name at all.
TEST(EsElements, LargeArraysMakeNoNames) {
  // One context serves both runs, because the function that the first script defines is called
  // again by the second.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  // The function goes through indexed writes, push, slice, concat, sort, reverse, delete and pop,
  // so a name made for an index in any of these would raise the count checked below.
  const QString fill = QStringLiteral(
      "function fill(n) { var a = [], b; for (var i = 0; i < n; i++) a[i] = i % 977;"
      " a.push(5); b = a.slice(0).concat(a); b.sort(function (x, y) { return x - y; });"
      " b.reverse(); delete b[n - 1]; a.pop(); return a[a.length - 1] + ':' + b[0] + ':' + b.length; }"
      " fill(10)");
  // This small run comes first so that the names the script itself needs, such as its variables
  // and methods, exist before counting. For n = 10, a has 11 elements after the push and b has 22.
  // The largest value, 9, leads b after the reverse, and the pop leaves 9 as the last element of
  // a.
  EXPECT_EQ(ES_RunText(fill, cx.get()).toStdString(), "9:9:22");
  // Must be read after the first run; taken earlier, the count would also rise by the script's own
  // names.
  I32 before = ES_AtomCount();
  // Here 99999 % 977 = 345 is the last element, 976 is the largest remainder, and b has 2 * 100001
  // = 200002 elements.
  EXPECT_EQ(ES_RunText(QStringLiteral("fill(100000)"), cx.get()).toStdString(), "345:976:200002");
  EXPECT_EQ(ES_AtomCount(), before);
}

// A host that marks elements read-only or don't-delete finds them as records
// through ES_FindOwn; scripts then see a frozen array.
TEST(EsElements, ElementsAHostFreezes) {
  // The context outlives the single scripts: the array made by one script is changed through the
  // host calls and then read by the next script.
  std::unique_ptr<ESContext> cx(ES_CreateContext());
  ESContext* c = cx.get();
  ES_RunText(QStringLiteral("var a = []; for (var i = 0; i < 2000; i++) a[i] = i;"), c);
  // A top-level var is a property of the global object, so the host fetches the array by looking
  // up its name there.
  ESValue av = c->global->esClass->Get(c, c->global, ES_Intern(QStringLiteral("a")));
  // Has to be an ASSERT, as the lines below use av.object, which is meaningful only for an object
  // value.
  ASSERT_EQ(av.kind, ESV_OBJECT);
  // The choice takes in the first and last elements and two in between, while neighbours such as 6
  // and 7 stay free for comparison.
  for (U32 i : {0u, 5u, 1500u, 1999u}) {
    ESProperty* p = ES_FindOwn(av.object, c->IndexName(i));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->value.number, static_cast<double>(i));
    // The flags are set on the record itself, so it must be the one the engine consults from now
    // on, not a copy. Using |= keeps flags that are already there.
    p->flags |= ESP_READONLY | ESP_DONTDELETE;
  }
  // Writes to the frozen elements are ignored without an error, so 0, 5 and 1500 survive. Element
  // 6 swaps with the equally free 1993, and the second reverse brings 'y' back. Deleting 1999
  // gives false and deleting 7 gives true. The eight items print as seven, because join leaves out
  // a[7], now undefined, and length stays 2000.
  EXPECT_EQ(ES_RunText(QStringLiteral("a[0] = 'x'; a[5]++; a[1500] += 1; a[6] = 'y'; a.reverse(); a.reverse();"
                                      " [a[0], a[5], a[1500], a[6], delete a[1999], delete a[7], a[7], a.length].join()"),
                       c).toStdString(),
            "0,5,1500,y,false,true,2000");
  // Far elements a host appends as records keep their flags beside dense ones.
  ES_AppendProperty(av.object, c->IndexName(4000), ESP_READONLY, ES_Number(-4));
  // The ignored write leaves -4, and length covers the appended element: 4000 + 1. The slice has
  // length 2 although 3999 is a hole, because the element after it is present; it is a hole at the
  // end that shortens a slice, as in the table above.
  EXPECT_EQ(ES_RunText(QStringLiteral("a[4000] = 1; a[4000] + ':' + a.length + ':' + a.slice(3999, 4001).length"), c)
                .toStdString(),
            "-4:4001:2");
  I32 count = 0;
  // The caller owns the returned buffer and frees it with delete[]. It has one entry for each
  // index below length, holes included, hence the count of 4001.
  U32* values = c->ToUint32Array(av, &count);
  // Stops the test on a wrong count, before the buffer is indexed.
  ASSERT_EQ(count, 4001);
  EXPECT_EQ(values[5], 5u);
  EXPECT_EQ(values[7], 0u);   // the deleted element reads as undefined
  delete[] values;
}

}  // namespace
