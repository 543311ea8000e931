// About 60,000 small objects, made once.
var list = [];
for (var i = 0; i < 60000; i++) {
  var o = {id: i, x: i * 2, y: i % 7, name: 'n'};
  o.z = o.x + o.y;
  list[i] = o;
}
var sum = 0;
for (var i = 0; i < 60000; i++) sum += list[i].z;
sum
