// Many small closures made and called.
function counter(start) {
  var n = start;
  return function (step) { n += step; return n; };
}
function adder(k) { return function (x) { return x + k; }; }
var fs = [];
for (var i = 0; i < 20000; i++) fs[i] = counter(i);
var total = 0;
for (var r = 0; r < 3; r++)
  for (var i = 0; i < 20000; i++) total += fs[i](r);
for (var i = 0; i < 20000; i++) total += adder(i)(1);
total
