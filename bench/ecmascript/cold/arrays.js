// Arrays filled, copied, sorted and reversed.
var a = [];
var seed = 1;
for (var i = 0; i < 30000; i++) {
  seed = (seed * 16807) % 2147483647;
  a.push(seed % 100000);
}
var b = a.slice(0);
b.sort(function (x, y) { return x - y; });
var c = a.concat(b).reverse();
var t = 0;
for (var i = 0; i < c.length; i += 7) t += c[i];
t + ',' + b[0] + ',' + b[b.length - 1]
