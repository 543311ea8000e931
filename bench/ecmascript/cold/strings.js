// Texts built piece by piece, split, joined and searched.
var s = '';
var words = [];
for (var i = 0; i < 20000; i++) {
  var w = 'word' + i;
  words[i] = w.toUpperCase();
  s += w.charAt(0) + ';';
}
var joined = words.join(',');
var parts = joined.split(',');
var n = 0;
for (var i = 0; i < parts.length; i++) if (parts[i].indexOf('9') >= 0) n++;
s.length + joined.length + n
