// intervaltree.cpp: build, copy and overlap query of the centred interval
// tree over function intervals.

#include "proginfo/intervaltree.h"

#include <algorithm>

// Equal starts put the longer interval first, so an enclosing function comes
// before the inline expansion that begins at its first byte.
static bool _ByStart(const FUNC_INTERVAL& a, const FUNC_INTERVAL& b) {
  return a.start != b.start ? a.start < b.start : a.end > b.end;
}

CIntervalTree::CIntervalTree(std::vector<FUNC_INTERVAL>& v, int depth) {
  std::stable_sort(v.begin(), v.end(), _ByStart);
  _Build(v, depth, false);
}

// v is sorted by start, and so is each part split off it; an owned v is
// taken (a leaf keeps it, a node frees it before its children are built).
void CIntervalTree::_Build(std::vector<FUNC_INTERVAL>& v, int depth, bool owned) {
  depth--;
  if (depth <= 0 || v.size() < 64) {
    if (owned) intervals.swap(v);
    else intervals = v;
    return;
  }
  centre = v[v.size() / 2].start;
  size_t lefts = 0, rights = 0;
  for (const FUNC_INTERVAL& i : v) {
    if (i.end < centre) lefts++;
    else if (i.start > centre) rights++;
  }
  std::vector<FUNC_INTERVAL> l, r;
  l.reserve(lefts);
  r.reserve(rights);
  intervals.reserve(v.size() - lefts - rights);
  for (const FUNC_INTERVAL& i : v) {
    if (i.end < centre) l.push_back(i);
    else if (i.start > centre) r.push_back(i);
    else intervals.push_back(i);
  }
  if (owned) std::vector<FUNC_INTERVAL>().swap(v);
  if (!l.empty()) {
    left = new CIntervalTree;
    left->_Build(l, depth, true);
  }
  if (!r.empty()) {
    right = new CIntervalTree;
    right->_Build(r, depth, true);
  }
}

CIntervalTree::CIntervalTree(const CIntervalTree& other)
    : intervals(other.intervals), centre(other.centre) {
  intervals.shrink_to_fit();
  if (other.left) left = new CIntervalTree(*other.left);
  if (other.right) right = new CIntervalTree(*other.right);
}

CIntervalTree::~CIntervalTree() {
  delete left;
  delete right;
}

void CIntervalTree::Assign(const CIntervalTree& source) {
  if (&source == this) return;
  CIntervalTree* l = source.left ? new CIntervalTree(*source.left) : nullptr;
  CIntervalTree* r = source.right ? new CIntervalTree(*source.right) : nullptr;
  delete left;
  delete right;
  left = l;
  right = r;
  centre = source.centre;
  intervals = source.intervals;
}

void CIntervalTree::Take(CIntervalTree& source) {
  if (&source == this) return;
  std::swap(intervals, source.intervals);
  std::swap(left, source.left);
  std::swap(right, source.right);
  std::swap(centre, source.centre);
}

void CIntervalTree::CollectOverlaps(U64 low, U64 high, std::vector<FUNC_INTERVAL>& out) const {
  const CIntervalTree* node = this;
  while (node) {
    if (!node->intervals.empty() && high >= node->intervals.front().start)
      for (const FUNC_INTERVAL& i : node->intervals)
        if (i.end >= low && i.start <= high) out.push_back(i);
    if (node->left && low <= node->centre) node->left->CollectOverlaps(low, high, out);
    node = node->right && high >= node->centre ? node->right : nullptr;
  }
}

int CIntervalTree::Depth() const {
  int l = left ? left->Depth() : 0, r = right ? right->Depth() : 0;
  return 1 + std::max(l, r);
}
