// demo_smartview.js: SmartView pages over the demo program's shape table
// (g_shapes) and linked nodes (g_nodes), read from the target each time a
// page is asked for.

var rows = [];
var nextRow = 0;

function hex(n) {
  var digits = "0123456789abcdef", s = "";
  if (n == 0) return "0x0";
  while (n > 0) {
    s = digits.charAt(n % 16) + s;
    n = Math.floor(n / 16);
  }
  return "0x" + s;
}

function shapeRows() {
  var shapes = Debug.evaluate("g_shapes");
  var out = [];
  if (typeof shapes != "object") return out;
  for (var i = 0; i < shapes.length; i++) {
    var s = shapes[i];
    // A char pointer inside a structure gives no text; asked on its own it does.
    var name = Debug.evaluate("g_shapes[" + i + "].name");
    out.push(["" + i, "" + name, "" + s.color, "(" + s.origin.x + ", " + s.origin.y + ")", "" + s.vertexCount]);
  }
  return out;
}

function nodeRows() {
  var nodes = Debug.evaluate("g_nodes");
  var out = [];
  if (typeof nodes != "object") return out;
  for (var i = 0; i < nodes.length; i++) out.push(["" + i, "" + nodes[i].value, hex(nodes[i].next)]);
  return out;
}

function init() {}
function getName() { return "Demo"; }
function getPages() { return ["Shapes", "Nodes"]; }

function getColHeaders(page) {
  if (page == "Shapes") return ["Index", "Name", "Color", "Origin", "Vertices"];
  if (page == "Nodes") return ["Index", "Value", "Next"];
  return [];
}

function getFirstRow(page) {
  rows = page == "Shapes" ? shapeRows() : page == "Nodes" ? nodeRows() : [];
  nextRow = 0;
  return getNextRow(page);
}

function getNextRow(page) {
  if (nextRow >= rows.length) return [];
  return rows[nextRow++];
}

function onTargetChanged() { rows = []; }
